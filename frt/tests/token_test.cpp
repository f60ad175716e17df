// The one-token look-back of the parsers.
#include "frt/tests/harness.h"

namespace {

std::string cur() { return std::string(wd->wdtext, (size_t)wd->wdlen); }

TEST(Tokens, OneTokenPushBack) {
  FeRun r("a b c\n");
  get_tk();
  get_tk();
  EXPECT_EQ(cur(), "b");
  bak_tk();
  EXPECT_EQ(cur(), "a");
  bak_tk();  // a second push is not possible and changes nothing
  get_tk();
  EXPECT_EQ(cur(), "b");
  get_tk();
  EXPECT_EQ(cur(), "c");
  get_tk();
  EXPECT_TRUE(wd->wdeof);
}

}  // namespace

// The one-token look-back of the parsers.
#include "frt/tests/harness.h"

namespace {

std::string cur() { return std::string(wd->wdtext, (size_t)wd->wdlen); }

// A read overwrites the slot of the token before the previous one: whoever
// reads tokens gives their spellings back first.
void read_next() {
  tok_release(wd_prev);
  get_tk();
}

TEST(Tokens, OneTokenPushBack) {
  FeRun r("a b c\n");
  read_next();
  read_next();
  EXPECT_EQ(cur(), "b");
  bak_tk();
  EXPECT_EQ(cur(), "a");
  bak_tk();  // a second push is not possible and changes nothing
  get_tk();  // the pushed-back token: no read
  EXPECT_EQ(cur(), "b");
  read_next();
  EXPECT_EQ(cur(), "c");
  read_next();
  EXPECT_TRUE(wd->wdeof);
  tok_release(wd);
  tok_release(wd_prev);
}

}  // namespace

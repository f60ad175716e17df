// The front end's message layer: the change-message overrides, the
// information option, the error-seen bit and the insertion buffer.
#include "frt/tests/harness.h"

namespace {

TEST(Messages, OverridesAndInformationOption) {
  struct Case {
    int no;
    uint8_t information;
    std::vector<FeChangeMsg> list;
    bool reported;
    int warnings, errors;
  } cases[] = {
      {900, 0, {}, false, 0, 0},
      {900, 1, {}, true, 0, 0},
      {900, 0, {{900, 900, 2, 0}}, true, 1, 0},
      {1500, 0, {{1500, 1500, 1, 0}}, false, 0, 0},
      {1500, 1, {{1500, 1500, 1, 0}}, true, 0, 0},
      {1500, 0, {}, true, 1, 0},
      // The later of two entries that cover the number wins.
      {1500, 0, {{1500, 1500, 1, 0}, {1400, 1600, 2, 0}}, true, 1, 0},
      {1500, 0, {{1400, 1600, 2, 0}, {1500, 1500, 1, 0}}, false, 0, 0},
      // An entry that does not cover the number applies its level for all numbers.
      {1500, 0, {{1, 2, 0, 1}}, false, 0, 0},
      // Errors are not subject to the list.
      {2500, 0, {{2500, 2500, 1, 0}}, true, 0, 1},
  };
  for (const Case& c : cases) {
    FeRun r("int a;\n", [&](FeCominf& f) {
      f.information = c.information;
      f.change_message = 1;
      f.change_message_list = c.list;
    });
    frt_errseen = 0;
    frt_msg(1, 3, c.no, nullptr);
    EXPECT_EQ(r.msg_numbers().size(), c.reported ? 1u : 0u) << c.no;
    EXPECT_EQ(fe_cominf->warning, c.warnings) << c.no;
    EXPECT_EQ(fe_cominf->error, c.errors) << c.no;
    EXPECT_EQ(frt_errseen, c.no >= 2000 ? 2 : 0) << c.no;
  }
}

TEST(Messages, InsertionsAndUnknownFiles) {
  FeRun r("int a;\n");
  frt_msgs(1, 1, 1500, "spelling", 5);
  frt_msgs(1, 1, 1500, "spelling", 0);
  frt_msgs(1, 1, 1500, nullptr, 3);
  ASSERT_EQ(fe_msgs().size(), 3u);
  EXPECT_EQ(fe_msgs()[0].ins, "spell");
  EXPECT_EQ(fe_msgs()[1].ins, "");
  EXPECT_EQ(fe_msgs()[2].ins, "");
  // A file number the record does not know is an internal error (status 11).
  frt_state = 4;
  EXPECT_EXIT(frt_msg(99, 1, 1500, nullptr), ::testing::ExitedWithCode(11), "");
  frt_state = 0;
}

}  // namespace

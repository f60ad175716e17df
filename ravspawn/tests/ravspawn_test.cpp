// The launcher's command list, command-line words and messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "ravspawn.h"

const AfxStringEntry *rs_string_table();

namespace {

TEST(RavspawnSplit, Words) {
  struct Case {
    const char *line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"\"/opt/kx bin/ravbind\" -subcommand=\"my link.sub\"", {"/opt/kx bin/ravbind", "-subcommand=my link.sub"}},
      {"  /bin/tool  -a\t-b ", {"/bin/tool", "-a", "-b"}},
      {"tool \"\" x", {"tool", "", "x"}},
      {"tool a\\\"b", {"tool", "a\"b"}},
      {"tool $(rm -rf x);echo `y` | z", {"tool", "$(rm", "-rf", "x);echo", "`y`", "|", "z"}},
      {"", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(rs_split(c.line), c.words) << c.line;
}

TEST(RavspawnMessage, TextsAndPlaceholder) {
  AfxSetStringTable(rs_string_table());
  testing::internal::CaptureStdout();
  rs_message(IDS_CANNOT_EXECUTE, "tool %d -x");
  rs_message(IDS_CANNOT_OPEN, nullptr);
  rs_message(IDS_BAD_ARGUMENT, "-bad");
  rs_message(IDS_ERROR_NONE, " more");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "** S1005 (F) Cannot execute tool %d -x.\n"
            "** S1003 (F) Cannot open.\n"
            "** S1000 (I) Error none. more");
}

TEST(RavspawnList, FilesInOrderWithTheirCommands) {
  AfxSetStringTable(rs_string_table());
  char pattern[] = "/tmp/ravspawn_listXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::ofstream(root + "/One.sub") << "input a.obj\n;COMMAND Tool -X\n; command no\n;commandXrest\r\n";
  std::ofstream(root + "/two.sub") << ";command other\n";
  std::string prog = "/opt/kx/bin/ravspawn";
  std::string a1 = "-SUBCOMMAND=" + root + "/One.sub", a2 = "-subcommand=" + root + "/two.sub";
  char *argv[] = {prog.data(), a1.data(), a2.data(), nullptr};
  CStringArray list;
  ASSERT_TRUE(ravspawn_run(list, 3, argv));
  ASSERT_EQ(list.GetSize(), 5);
  EXPECT_EQ(list[0].str(), "\"/opt/kx/bin/ravbind\" -subcommand=\"" + root + "/One.sub\"");
  EXPECT_EQ(list[1].str(), "/opt/kx/bin/tool -x");
  EXPECT_EQ(list[2].str(), "/opt/kx/bin/rest");
  EXPECT_EQ(list[3].str(), "\"/opt/kx/bin/ravbind\" -subcommand=\"" + root + "/two.sub\"");
  EXPECT_EQ(list[4].str(), "/opt/kx/bin/other");

  // An argument without the prefix is refused silently; a file that cannot
  // be opened prints its message.
  CStringArray bad;
  std::string wrong = "-sub=" + root + "/two.sub", missing = "-subcommand=" + root + "/none.sub";
  char *argv2[] = {prog.data(), wrong.data(), nullptr};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ravspawn_run(bad, 2, argv2));
  char *argv3[] = {prog.data(), missing.data(), nullptr};
  EXPECT_FALSE(ravspawn_run(bad, 2, argv3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "** S1003 (F) Cannot open.\n");
  std::system(("rm -rf " + root).c_str());
}

}  // namespace

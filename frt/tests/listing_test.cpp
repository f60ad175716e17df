// The source listing from the listing-information file: columns, continuation
// lines, tabs, file names, object-listing tags, skipped include files and the
// diagnostics counted from the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "cmn/bytes.h"
#include "frt/frt.h"
#include "frt/tests/harness.h"
#include "frt/lst_listing.h"

namespace {

// Message numbers in the order the hook received them. SetUp empties the list, so a test sees only
// what its own runs reported.
std::vector<int> g_msgs;
void hook(const char*, int32_t, int no, const char*) { g_msgs.push_back(no); }

// Gives each test a fresh fe_cominf and its own records file. The hooks turn messages into entries
// of g_msgs and a fatal exit into an FeExit exception, which a test can catch.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_cominf->filename = "dir/main.c";
    fe_msg_hook = hook;
    frt_exit_hook = fe_test_exit;
    g_msgs.clear();
    char tmpl[] = "/tmp/lst_testXXXXXX";
    int fd = mkstemp(tmpl);
    // mkstemp is used only to reserve a unique name; run() reopens the file by that name.
    close(fd);
    info_ = tmpl;
    // lst_read takes no path, so the records file reaches it through this field.
    fe_cominf->cpp_listing_info = info_;
  }
  void TearDown() override {
    std::remove(info_.c_str());
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
  // Lists `records` and returns the output; `result` receives lst_read's answer.
  std::string run(const std::string& records, uint16_t options, bool* result = nullptr) {
    // Mode "wb" truncates, so a test may call run() repeatedly and each listing sees only its own
    // records.
    FILE* f = fopen(info_.c_str(), "wb");
    fwrite(records.data(), 1, records.size(), f);
    fclose(f);
    FILE* out = tmpfile();
    bool r = lst_read(out, options);
    if (result) *result = r;
    std::string s;
    rewind(out);
    // c is an int so that a 0xFF byte stays distinct from EOF; object-mode output holds binary tag
    // bytes.
    for (int c; (c = fgetc(out)) != EOF;) s += (char)c;
    fclose(out);
    return s;
  }
  // The lines after the column header.
  static std::vector<std::string> body(const std::string& s) {
    std::vector<std::string> lines;
    size_t at = s.find("       Seq       File       Line");
    if (at == std::string::npos) return lines;
    at = s.find('\n', at) + 1;
    while (at < s.size()) {
      size_t nl = s.find('\n', at);
      lines.push_back(s.substr(at, nl - at));
      at = nl + 1;
    }
    return lines;
  }
  std::string info_;
};

TEST_F(Listing, ColumnsAndContinuationLines) {
  std::string text(200, 'a');
  auto lines = body(run("L 1 \"dir/main.c\"\nN" + text + "\nNint x;\n", 0x01));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 132u);
  EXPECT_EQ(lines[0].substr(0, 36), "         1     main.c          1    ");
  EXPECT_EQ(lines[0].substr(36), std::string(96, 'a'));
  // The 36 prefix columns leave 96 of 132 for text, so 104 of the 200 characters move to the
  // continuation line, behind 25 blanks and a "+".
  EXPECT_EQ(lines[1], std::string(25, ' ') + "+" + std::string(104, 'a'));
  // Both counters advance per source record: the continuation line used up neither a sequence nor
  // a line number.
  EXPECT_EQ(lines[2].substr(0, 36), "         2     main.c          2    ");
  EXPECT_EQ(lines[2].substr(36), "int x;");
}

TEST_F(Listing, TabsStopAtTheirColumns) {
  fe_cominf->list_file_width = 60;
  // 36 prefix columns plus 22 characters make 58, two short of the width of 60.
  std::string pad(22, 'b');  // fills the first line to 58 columns
  auto lines = body(run("L 1 \"main.c\"\nN\tx\nN" + pad + "\ty\n", 0x01));
  ASSERT_EQ(lines.size(), 3u);
  // The tab goes from column 36 to 42; stops are 8 apart (42, 50, 58, 66).
  EXPECT_EQ(lines[0].substr(36), std::string(6, ' ') + "x");
  // the tab from column 58 reaches 66: 2 spaces here, 6 on the next line
  EXPECT_EQ(lines[1].size(), 60u);
  EXPECT_EQ(lines[2], std::string(25, ' ') + "+" + std::string(6, ' ') + "y");
}

TEST_F(Listing, FileNamesAndMarkers) {
  // A long name is cut to the width, a short one is right-aligned in it, and a backslash separates
  // directories as well as a slash.
  EXPECT_EQ(lst_basename("x/abcdefghijklmn.c", 10), "abcdefghij");
  EXPECT_EQ(lst_basename("a\\b\\m.c", 10), "       m.c");
  // The width is a minimum: a longer number keeps all its digits.
  EXPECT_EQ(itoa_r(123456, 3), "123456");
  auto lines = body(run("L 7 \"main.c\"\nNA\nXexpanded\nSdead\n", 0x11));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(21, 15), "          7  E ");
  EXPECT_EQ(lines[0].substr(36), "expanded");
  EXPECT_EQ(lines[1].substr(32, 4), " X  ");
  EXPECT_EQ(lines[1].substr(21, 11), "          8");
}

TEST_F(Listing, ObjectModeTagsEveryLine) {
  std::string s = run("L 3 \"main.c\"\nNa\nNb\n", 0x02 | 0x01);
  EXPECT_EQ(s.find("SOURCE LISTING"), std::string::npos);
  // 7 tag bytes, 36 prefix columns and one source character.
  ASSERT_GE(s.size(), 7u + 36 + 1);
  EXPECT_EQ(s[0], '0');
  EXPECT_EQ(Bytes_Get16((const uint8_t*)s.data() + 1), 1u);
  // The tag is '0', a 16-bit value, then the 32-bit source line number at offset 3.
  EXPECT_EQ(Bytes_Get32((const uint8_t*)s.data() + 3), 3u);
  EXPECT_EQ(s.substr(7, 10), std::string(10, ' '));
  // Searching for the newline works because none of the tag values here contains a 0x0A byte.
  const size_t second = s.find('\n') + 1;
  EXPECT_EQ(Bytes_Get32((const uint8_t*)s.data() + second + 3), 4u);
}

TEST_F(Listing, IncludedFilesSkippedUnlessAsked) {
  // A trailing 1 enters an include file and 2 returns from one. The return to inc.h still lies
  // inside an include, so only the second return resumes the listing.
  const std::string recs =
      "L 1 \"main.c\"\nNa\nL 1 \"inc.h\" 1\nNinside\nL 1 \"deep.h\" 1\nNdeeper\nL 2 \"inc.h\" 2\n"
      "L 2 \"main.c\" 2\nNb\n";
  auto lines = body(run(recs, 0x01));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 10), "         2");   // sequence continues
  EXPECT_EQ(lines[1].substr(21, 11), "          2");  // line of the including file
  lines = body(run(recs, 0x09));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(11, 10), "     inc.h");
  EXPECT_EQ(lines[2].substr(11, 10), "    deep.h");
}

TEST_F(Listing, CountsDiagnosticsAndStops) {
  bool failed = false;
  // The E and C records both count as errors, giving 2; the lower-case w record adds nothing to
  // the warning count.
  run("L 1 \"main.c\"\nNa\nRnote\nWwarn\nwmore\nEerr\nCcrit\n", 0x01, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(fe_cominf->info_message_number, 1);
  EXPECT_EQ(fe_cominf->warning, 1);
  EXPECT_EQ(fe_cominf->error, 2);
  EXPECT_TRUE(g_msgs.empty());

  // Counts accumulate in fe_cominf across runs, so the 2 from above must be cleared first.
  fe_cominf->error = 0;
  // The overlong file name ends the reading quietly: the E record after it is not counted and no
  // message is issued.
  std::string longl = "L 5 \"" + std::string(1030, 'n') + "\"\n";
  auto lines = body(run("L 1 \"main.c\"\nNa\n" + longl + "Nnever\nEerr\n", 0x01, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(fe_cominf->error, 0);
  EXPECT_TRUE(g_msgs.empty());

  // An unknown record type is fatal instead: message 4099, then exit level 5.
  try {
    run("L 1 \"main.c\"\nQ?\n", 0x01);
    FAIL();
  } catch (const FeExit& e) {
    EXPECT_EQ(e.level, 5);
  }
  ASSERT_EQ(g_msgs.size(), 1u);
  EXPECT_EQ(g_msgs[0], 4099);
}

TEST_F(Listing, ContinuedLinesAreSkippedWithTheMacroOption) {
  // The first N record ends in a backslash, so the record after it is dropped and four records
  // give three lines.
  auto lines = body(run("L 1 \"main.c\"\nN#define A \\\nN  1\nNnext\nNlast\n", 0x11));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(36), "next");
  EXPECT_EQ(lines[1].substr(21, 11), "          2");
  EXPECT_EQ(lines[2].substr(21, 11), "          4");  // the skipped line is counted after "next"
}

}  // namespace

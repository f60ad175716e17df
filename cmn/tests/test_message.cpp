// The message reporter: which messages reach the message file, at which level
// they are counted, and the exact bytes of a record.
#include "cmn/message.h"

#include <cstring>

#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "cmn/tmpfile.h"
#include "test_util.h"

namespace {

// An entry with from and to both 0 applies to all messages and gives its level in all_level;
// otherwise level holds it. The levels used are 1 for information, 2 for warning and 3 for error.
struct ChangeEntry {
  int from, to, level, all_level;
};

// One run of the reporter: option settings, the numbers issued, and what must reach the file and
// the counters. Written and counted are checked apart, since a message can be written without
// being counted.
struct FilterCase {
  const char *what;
  bool cpp;
  bool information;
  uint32_t extra_c;
  std::vector<ChangeEntry> changes;
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> numbers;   // issued in order
  std::vector<int> written;   // numbers that reach the file
  int warnings, errors, infos;
};

// Filtering works on the level after re-levelling. In the second case 1005 and 1200 drop to
// information and vanish because that option is off, while 5001 and 2001 keep their levels. In the
// fourth, 1005 becomes an error and joins 2100 for a count of 2; 3001 and 4001 are written but not
// counted. Nomessage ranges include both ends, so {5, 9} removes 5, 7 and 9 but not 10. They act
// on information messages only: 1006 survives {1000, 1999} as a warning, whereas 1005, lowered to
// level 1, does not.
const FilterCase filter_cases[] = {
    {"C++ drops non-listed numbers below 2000", true, true, 0, {}, {}, {1005, 1008, 2500, 101, 12},
     {1008, 2500, 101}, 1, 1, 1},
    {"all-messages entry at information level removes warnings", false, false, 0,
     {{0, 0, 0, 1}}, {}, {1005, 1200, 5001, 2001}, {5001, 2001}, 1, 1, 0},
    {"later entry for the same number wins", false, false, 0,
     {{1005, 1005, 2, 0}, {1005, 1005, 3, 0}}, {}, {1005}, {1005}, 0, 1, 0},
    {"error re-levelling leaves 2000 and up alone", false, false, 0, {{0, 0, 0, 3}}, {},
     {1005, 2100, 3001, 4001}, {1005, 2100, 3001, 4001}, 0, 2, 0},
    {"nomessage ranges suppress information messages", false, true, 0, {},
     {{5, 9}, {12, 12}}, {5, 7, 9, 10, 12, 13}, {10, 13}, 0, 0, 2},
    {"nomessage never suppresses a warning", false, true, 0, {}, {{1000, 1999}}, {1005},
     {1005}, 1, 0, 0},
    {"nomessage suppresses a warning re-levelled to information", false, true, 0,
     {{1005, 1005, 1, 0}}, {{1000, 1999}}, {1005, 1006}, {1006}, 1, 0, 0},
    {"information messages need the message option", false, false, 0, {}, {}, {12}, {}, 0, 0,
     0},
    {"extra bit 3 shows information messages", false, false, 8, {}, {}, {12}, {12}, 0, 0, 1},
    {"information message re-levelled to warning is written", false, false, 0,
     {{12, 12, 2, 0}}, {}, {12}, {12}, 1, 0, 0},
    {"information message re-levelled to error is written", false, false, 0,
     {{12, 12, 3, 0}}, {}, {12}, {12}, 0, 1, 0},
    {"fatal and internal messages change no count", false, true, 0, {}, {}, {3300, 4801},
     {3300, 4801}, 0, 0, 0},
    {"5000 range counts as warnings", false, false, 0, {}, {}, {5100}, {5100}, 1, 0, 0},
    {"change_message byte off ignores the list", false, false, 0, {}, {}, {1005}, {1005}, 1, 0,
     0},
};

class MessageFilter : public CmnTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MessageFilter, WrittenAndCounted) {
  const FilterCase &c = GetParam();
  record->compiler = c.cpp ? 1 : 0;
  record->information = c.information ? 1 : 0;
  record->extra_option_c = c.extra_c;
  // Entries are appended in table order, which matters where two of them cover the same number:
  // the later one decides.
  for (const ChangeEntry &e : c.changes)
    Cominf_AppendChangeMessage(&record->change_message_list, e.from, e.to,
                               static_cast<uint16_t>(e.level), static_cast<uint16_t>(e.all_level));
  record->change_message = c.changes.empty() ? 0 : 1;
  for (auto [lo, hi] : c.ranges)
    Cominf_AppendRange(&record->nomessage, lo, hi);
  // The result is 0 for suppressed and written messages alike, so a caller cannot tell from it
  // whether a record was made.
  for (int n : c.numbers)
    EXPECT_EQ(Msg_Output("src.c", 1, n, nullptr), 0);
  // Compares order as well as content: records must appear in the order in which they were issued.
  EXPECT_EQ(MessageNumbers(), c.written) << c.what;
  EXPECT_EQ(record->warning, c.warnings) << c.what;
  EXPECT_EQ(record->error, c.errors) << c.what;
  EXPECT_EQ(record->info_message_number, c.infos) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageFilter, ::testing::ValuesIn(filter_cases));

class Message : public CmnTest {};

// A record is a 16-byte header followed directly by its text: number at 0, line at 2, a zero word
// at 6, file number at 10 and text length at 12.
TEST_F(Message, RecordBytes) {
  Cominf_AppendFileNo(&record->file_name_no_list, 1, "src.c");
  Cominf_AppendFileNo(&record->file_name_no_list, 7, "inc/a.h");
  Msg_Output("inc/a.h", -5, 2345, "name");
  Msg_Output("other.h", 3, 2001, nullptr);
  std::vector<uint8_t> b = ReadAll(msg_file);
  // The text "name" takes 5 bytes with its terminator, so the second record starts at 16 + 5 = 21
  // and the file is 37 bytes long.
  ASSERT_EQ(b.size(), 16u + 5u + 16u);
  EXPECT_EQ(Bytes_Get16(&b[0]), 2345);
  // The line number is signed and must come back negative from its four bytes.
  EXPECT_EQ(static_cast<int32_t>(Bytes_Get32(&b[2])), -5);
  EXPECT_EQ(Bytes_Get32(&b[6]), 0u);
  EXPECT_EQ(Bytes_Get16(&b[10]), 7);
  EXPECT_EQ(Bytes_Get32(&b[12]), 5u);
  EXPECT_EQ(std::memcmp(&b[16], "name", 5), 0);
  // There is no padding between records, so this one starts at an odd offset and its fields are
  // fetched through the byte helpers.
  const uint8_t *second = &b[21];
  EXPECT_EQ(Bytes_Get16(second), 2001);
  EXPECT_EQ(Bytes_Get16(second + 10), 0);  // unknown name
  EXPECT_EQ(Bytes_Get32(second + 12), 0u);  // no text
}

// A null name takes the number of the first list entry, here 4. An empty name does not count as
// null and gives 0, like a name that is not in the list.
TEST_F(Message, FileNumberOfNullNameIsFirstEntry) {
  Cominf_AppendFileNo(&record->file_name_no_list, 4, "src.c");
  Cominf_AppendFileNo(&record->file_name_no_list, 9, "b.h");
  Msg_Output(nullptr, 0, 2001, nullptr);
  Msg_Output("", 0, 2001, nullptr);
  Msg_Output("B.h", 0, 2001, nullptr);  // case matters
  Msg_Output("b.h", 0, 2001, nullptr);
  std::vector<MessageRecord> r = ReadMessages(msg_file);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].file_number, 4);
  EXPECT_EQ(r[1].file_number, 0);
  EXPECT_EQ(r[2].file_number, 0);
  EXPECT_EQ(r[3].file_number, 9);
}

// The limit of 8192 bytes includes the terminator. A text of 10000 is cut to 8192 characters with
// no terminator left, so a reader must go by text_length and not look for a zero byte.
TEST_F(Message, LongTextIsCut) {
  std::string text(10000, 'x');
  Msg_Output(nullptr, 0, 2001, text.c_str());
  std::vector<MessageRecord> r = ReadMessages(msg_file);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].text_length, 8192u);
  EXPECT_EQ(r[0].text, std::string(8192, 'x'));
  // A text that just fits keeps its terminator.
  std::string fits(8191, 'y');
  Msg_Output(nullptr, 0, 2001, fits.c_str());
  // Reads the whole file again: the second message was appended, so the cut one is still the first
  // record.
  r = ReadMessages(msg_file);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].text_length, 8192u);
  EXPECT_EQ(r[1].text.back(), '\0');
}

TEST_F(Message, NoRecordLoadedDoesNothing) {
  Cominf_SetCurrent(nullptr);
  EXPECT_EQ(Msg_Output(nullptr, 0, 2001, "x"), 0);
  // The message file comes into being with the first message written, so its absence shows that
  // nothing was output.
  EXPECT_FALSE(Exists(msg_file));
  Cominf_SetCurrent(record);
}

// The byte holds the new level only for the message just handled. The next one, which matches no
// entry, sets it back to 0, so a level does not carry over.
TEST_F(Message, LevelWorkByteFollowsRelevelling) {
  Cominf_AppendChangeMessage(&record->change_message_list, 1005, 1005, 3, 0);
  record->change_message = 1;
  Msg_Output(nullptr, 0, 1005, nullptr);
  EXPECT_EQ(record->message_level_work, 3);
  Msg_Output(nullptr, 0, 2001, nullptr);
  EXPECT_EQ(record->message_level_work, 0);
}

TEST_F(Message, UnwritableMessageFileEndsWith41) {
  // The record owns this string as heap memory, so the old name is freed before a new copy takes
  // its place.
  std::free(record->message_file_name);
  record->message_file_name = Cominf_StrDup((dir + "/no/such/dir/x.msg").c_str());
  // A message file that cannot be opened cannot take the report either, so the text goes to
  // standard error and the process ends.
  EXPECT_EXIT(Msg_Output(nullptr, 0, 2001, nullptr), ::testing::ExitedWithCode(41),
              "\n  src.c\\(0\\) : C3300 \\(F\\) Cannot open internal file\n");
}

// On a full disk the record's bytes fit the stream's buffer and it is the
// write at the close that fails: the output message, not the close's.
TEST_F(Message, FullMessageFileIsTheOutputError) {
  // The device accepts an open and then refuses the data, which is what separates 3303 here from
  // 3300 above. Systems without it skip the test.
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::free(record->message_file_name);
  record->message_file_name = Cominf_StrDup("/dev/full");
  // The anchors at both ends make this check that nothing else is printed, such as a second
  // message for the close.
  EXPECT_EXIT(Msg_Output(nullptr, 0, 2001, nullptr), ::testing::ExitedWithCode(41),
              "^\n  src.c\\(0\\) : C3303 \\(F\\) Cannot output internal file\n$");
}

// What runs on the way out after the first failure (the exit handlers of a
// program that put its record right) may fail the same way: one message.
TEST_F(Message, SecondInternalFileErrorIsSilent) {
  // The handler is registered inside the child process, so it runs at the child's exit and not at
  // the end of the test program. The first call's status, 41, must survive the second call.
  EXPECT_EXIT(
      {
        std::atexit([] { Msg_InternalFileError(3303); });
        Msg_InternalFileError(3303);
      },
      ::testing::ExitedWithCode(41), "^\n  src.c\\(0\\) : C3303 \\(F\\) Cannot output internal file\n$");
}

// The text is the tail of a regular expression, which is why its parentheses are escaped and it
// ends in $.
struct InternalCase {
  int number;
  int status;
  const char *text;
};

class InternalFileError : public CmnTest, public ::testing::WithParamInterface<InternalCase> {};

TEST_P(InternalFileError, StandardErrorAndStatus) {
  const InternalCase &c = GetParam();
  // For 3300 this yields a pattern for a line break, two blanks and "src.c(0) : C3300 (F) Cannot
  // open internal file", with the start anchored so that no output may come before it.
  std::string expected = "^\n  src\\.c\\(0\\) : C" + std::to_string(c.number) + " " + c.text;
  EXPECT_EXIT(Msg_InternalFileError(c.number), ::testing::ExitedWithCode(c.status), expected);
}

// 3300 to 3303 have their own texts. 3304 falls back to "Internal error" but keeps status 41,
// while 4098 shares that text and ends with 43.
INSTANTIATE_TEST_SUITE_P(
    Cases, InternalFileError,
    ::testing::Values(InternalCase{3300, 41, "\\(F\\) Cannot open internal file\n$"},
                      InternalCase{3301, 41, "\\(F\\) Cannot close internal file\n$"},
                      InternalCase{3302, 41, "\\(F\\) Cannot input internal file\n$"},
                      InternalCase{3303, 41, "\\(F\\) Cannot output internal file\n$"},
                      InternalCase{3304, 41, "Internal error\n$"},
                      InternalCase{4098, 43, "Internal error\n$"}));

TEST_F(Message, InternalFileErrorRemovesTemporaryFiles) {
  EXPECT_EXIT(
      {
        Tmp_Create();
        std::string name = Tmp_EntryName(0);
        // The child leaves the name behind for the parent to check.
        std::FILE *marker = std::fopen((dir + "/name").c_str(), "w");
        std::fputs(name.c_str(), marker);
        std::fclose(marker);
        Msg_InternalFileError(3302);
      },
      ::testing::ExitedWithCode(41), "C3302");
  // Memory changed in the child is lost to the parent, so the temporary file's name has to travel
  // through a file in the test directory.
  std::vector<uint8_t> n = ReadAll(dir + "/name");
  std::string name(n.begin(), n.end());
  // Without this, a child that failed to record the name would let the next check pass without
  // proving anything.
  ASSERT_FALSE(name.empty());
  EXPECT_FALSE(Exists(name));
}

}  // namespace

// The patch list file: lines parsed into per-file defect sets, the checks that
// reject an inconsistent file, command-line entries, and the writer.
#include "cmn/patch.h"

#include "test_util.h"

namespace {

// Gives each test a list file name in its own directory, without creating the file, and the
// built-in defect table. Tests may swap that table, a global pointer, so it is put back on both
// sides of a test.
class Patch : public CmnTest {
protected:
  void SetUp() override {
    CmnTest::SetUp();
    list_file = Path("patch.txt");
    record->patchlist_file = Cominf_StrDup(list_file.c_str());
    Patch_DefectTable = Patch_BuiltinDefects;
  }
  void TearDown() override {
    // Runs while the test's own defect table is still selected; the built-in one comes back only
    // afterwards.
    Patch_FreeTables();
    Patch_DefectTable = Patch_BuiltinDefects;
    CmnTest::TearDown();
  }
  // Tries the numbers in ascending order, so the result is sorted however the defects were set. A
  // file without a record gives an empty list.
  std::vector<int> Defects(const char *file) {
    std::vector<int> out;
    if (PatchRecord *r = Patch_FindRecord(file))
      for (int n = 0; n < PATCH_DEFECT_COUNT; ++n)
        if (Patch_IsSet(r, n))
          out.push_back(n);
    return out;
  }
  std::string list_file;
};

struct ReadCase {
  const char *what;
  const char *content;
  bool ok;
  std::vector<std::pair<const char *, std::vector<int>>> expect;
};

// A line is number, level and an optional file name; without a name it belongs to the file of the
// line before, so the first line must have one. Levels 1 and 2 are valid, taken from the low byte:
// 257 is 0x101 and counts as 1. Numbers end at 1023. A failing case ends the run with 4899, and
// that includes a repeated line and a last line without its newline.
const ReadCase read_cases[] = {
    {"line without name continues the file", "KXC-0005,1,a.c\nKXC-0007,2\n", true,
     {{"a.c", {5, 7}}}},
    {"blanks are dropped", "KXC- 0005 , 1 , a.c\n", true, {{"a.c", {5}}}},
    {"comment lines", "# made by hand\nKXC-0005,1,a.c\n#KXC-0006,1,a.c\n", true,
     {{"a.c", {5}}}},
    {"two files", "KXC-0001,1,a.c\nKXC-0002,1,b.c\nKXC-0003,1\n", true,
     {{"a.c", {1}}, {"b.c", {2, 3}}}},
    {"only the level's low byte counts", "KXC-0009,257,a.c\n", true, {{"a.c", {9}}}},
    {"highest number", "KXC-1023,2,dir\\x.c\n", true, {{"dir\\x.c", {1023}}}},
    {"empty file", "", true, {}},
    {"first line without a name", "KXC-0005,1\n", false, {}},
    {"level 3", "KXC-0005,3,a.c\n", false, {}},
    {"level 0", "KXC-0005,0,a.c\n", false, {}},
    {"number 1024", "KXC-1024,1,a.c\n", false, {}},
    {"repeated line", "KXC-0005,1,a.c\nKXC-0005,1,a.c\n", false, {}},
    {"last line without newline", "KXC-0005,1,a.c", false, {}},
    {"no comma after the number", "KXC-0005;1,a.c\n", false, {}},
    {"nothing after the level", "KXC-0005,1x\n", false, {}},
    {"no number", "KXC-,1,a.c\n", false, {}},
    {"short line", "KX\n", false, {}},
};

class PatchRead : public Patch, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PatchRead, Parse) {
  const ReadCase &c = GetParam();
  WriteText(list_file, c.content);
  // Needed for Patch_LoadEntries to read the list file; the command-line tests leave it unset and
  // work without the file.
  record->patch_pass_value = 1;
  Patch_InitTables();
  if (!c.ok) {
    EXPECT_EXIT(Patch_LoadEntries(), ::testing::ExitedWithCode(9), "") << c.what;
    EXPECT_EQ(MessageNumbers(), std::vector<int>{4899}) << c.what;
    return;
  }
  Patch_LoadEntries();
  int records = 0;
  for (PatchRecord *r = Patch_FirstRecord(); r; r = r->next)
    ++records;
  // Counting the records catches a file that the parser added by mistake, which the loop below
  // would not look for.
  EXPECT_EQ(records, static_cast<int>(c.expect.size())) << c.what;
  for (auto &[file, defects] : c.expect)
    EXPECT_EQ(Defects(file), defects) << c.what << " " << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchRead, ::testing::ValuesIn(read_cases));

TEST_F(Patch, MissingFileIs3300AndMissingNameIs4899) {
  Patch_InitTables();
  EXPECT_EXIT(Patch_ReadFile(), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3300});
  std::free(record->patchlist_file);
  record->patchlist_file = nullptr;
  EXPECT_EXIT(Patch_ReadFile(), ::testing::ExitedWithCode(9), "");
  // The message file is appended to, so the 3300 from the first child is still there before the
  // new 4899.
  EXPECT_EQ(MessageNumbers(), (std::vector<int>{3300, 4899}));
}

// A duplicate is the same number for the same file, so 5 for b.c is not one. Unlike a repeated
// line in the list file, it only warns with 1300, and the entry after it is still taken.
TEST_F(Patch, CommandLineEntriesWarnOnceForDuplicates) {
  Cominf_AppendPatch(&record->avoid_bug_number, "a.c", 5);
  Cominf_AppendPatch(&record->avoid_bug_number, "b.c", 5);
  Cominf_AppendPatch(&record->avoid_bug_number, "a.c", 5);
  Cominf_AppendPatch(&record->avoid_bug_number, "a.c", 6);
  Patch_InitTables();
  Patch_LoadEntries();  // the file is not read: it does not even exist
  EXPECT_EQ(Defects("a.c"), (std::vector<int>{5, 6}));
  EXPECT_EQ(Defects("b.c"), (std::vector<int>{5}));
  EXPECT_EQ(MessageNumbers(), std::vector<int>{1300});
  EXPECT_EQ(record->warning, 1);
  EXPECT_STREQ(Patch_FirstRecord()->file_name, "a.c");
}

// 1024 is one past the highest number. This ends the run, where a duplicate on the command line
// would not.
TEST_F(Patch, CommandLineEntryOutOfRangeIs4899) {
  Cominf_AppendPatch(&record->avoid_bug_number, "a.c", 1024);
  Patch_InitTables();
  EXPECT_EXIT(Patch_LoadEntries(), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{4899});
}

// The first write creates an empty file; the second leaves the existing line as it was, since the
// writer appends and does not truncate.
TEST_F(Patch, CheckPassWithoutDefectsAppendsNothing) {
  Patch_InitTables();
  Patch_WriteFile();
  EXPECT_TRUE(Exists(list_file));
  EXPECT_TRUE(ReadAll(list_file).empty());
  WriteText(list_file, "KXC-0001,1,old.c\n");
  Patch_WriteFile();
  std::vector<uint8_t> b = ReadAll(list_file);
  EXPECT_EQ(std::string(b.begin(), b.end()), "KXC-0001,1,old.c\n");
}

// The writer takes a line's level from the defect table, and the built-in table has no entry for
// 5, so no line can be formed.
TEST_F(Patch, UnknownDefectCannotBeWritten) {
  Patch_InitTables();
  Patch_Set(Patch_GetRecord(Cominf_StrDup("a.c")), 5);
  EXPECT_EXIT(Patch_WriteFile(), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{4899});
}

TEST_F(Patch, WriterLinesAndReadBack) {
  // Entries need not be in number order. The table is static because TearDown frees the patch
  // tables while the global pointer still refers to it.
  static DefectEntry table[PATCH_DEFECT_COUNT] = {
      {"MIN_NUM ", 0, 0}, {"DEF_A", 5, 1}, {"DEF_B", 1023, 2}, {"DEF_C", 7, 1}};
  Patch_DefectTable = table;
  Patch_InitTables();
  PatchRecord *a = Patch_GetRecord(Cominf_StrDup("a.c"));
  // Set in descending order on purpose: the lines must still come out as 5, then 1023.
  Patch_Set(a, 1023);
  Patch_Set(a, 5);
  // A record with an empty name is written without the name field, as "KXC-0007,1". Read back,
  // such a line would count towards the file before it.
  Patch_Set(Patch_GetRecord(Cominf_StrDup("")), 7);
  WriteText(list_file, "# earlier run\n");
  Patch_WriteFile();
  std::vector<uint8_t> b = ReadAll(list_file);
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "# earlier run\nKXC-0005,1,a.c\nKXC-1023,2,a.c\nKXC-0007,1\n");
  // Drops the defects set above, so that what is found afterwards can only come from the list
  // file.
  Patch_FreeTables();
  WriteText(list_file, "KXC-0005,1,a.c\nKXC-1023,2,a.c\n");
  Patch_InitTables();
  Patch_ReadFile();
  EXPECT_EQ(Defects("a.c"), (std::vector<int>{5, 1023}));
}

// The table itself is checked when the patch tables are set up, before a list file is touched.
// Number 5 is accepted in the writer test, so it is level 4 that is refused here.
TEST_F(Patch, BadDefectTableIs4899) {
  static DefectEntry table[PATCH_DEFECT_COUNT] = {{"MIN_NUM ", 0, 0}, {"BAD", 5, 4}};
  Patch_DefectTable = table;
  EXPECT_EXIT(Patch_InitTables(), ::testing::ExitedWithCode(9), "");
}

TEST(StrHash, HashAndTable) {
  EXPECT_EQ(StrHash_Hash(""), 0);
  EXPECT_EQ(StrHash_Hash("a"), 97);
  EXPECT_EQ(StrHash_Hash("ab"), 126);
  EXPECT_EQ(StrHash_Hash("\xff"), 128);  // bytes count as signed
  // The result is 1 for equal strings, the opposite sense of strcmp, and null equals nothing, not
  // even another null.
  EXPECT_EQ(StrHash_Compare("x", "x"), 1);
  EXPECT_EQ(StrHash_Compare("x", nullptr), 0);
  EXPECT_EQ(StrHash_Compare(nullptr, nullptr), 0);
  StrHash *t = StrHash_New();
  int one = 1, two = 2;
  StrHashNode *n = StrHash_Insert(t, "key", &one, StrHash_Hash, StrHash_Compare);
  ASSERT_NE(n, nullptr);
  // Null here does not mean that nothing happened: the key exists, so no node is added, but its
  // value is replaced, as the lookup below shows.
  EXPECT_EQ(StrHash_Insert(t, "key", &two, StrHash_Hash, StrHash_Compare), nullptr);
  EXPECT_EQ(StrHash_Find(t, "key", StrHash_Hash, StrHash_Compare)->value, &two);
  EXPECT_EQ(StrHash_Find(t, "other", StrHash_Hash, StrHash_Compare), nullptr);
  // Only one node was made, and it is freed separately from the table. The values are locals and
  // are not freed.
  std::free(n);
  std::free(t);
}

// Blanks and tabs are dropped while the newline is kept, which lets the caller tell a complete
// line from one cut short. The result is 1 for a line and 0 when the file is empty.
TEST(PatchReadLine, Lines) {
  FILE *f = tmpfile();
  std::fputs("a b\tc\nlast", f);
  std::rewind(f);
  char buf[16];
  EXPECT_EQ(Patch_ReadLine(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "abc\n");
  std::fclose(f);
  f = tmpfile();
  EXPECT_EQ(Patch_ReadLine(f, buf, sizeof buf), 0);
  std::fclose(f);
}

}  // namespace

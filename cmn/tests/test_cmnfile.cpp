// The .cmn file: a record written, read back and written again gives the same
// bytes; the layout is the documented one; bad files end in the numbered
// message and status of the reader, never a crash.
#include "cmn/cmnfile.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>

#include "cmn/bytes.h"
#include "cmn/product.h"
#include "cmn/tmpfile.h"
#include "test_util.h"

namespace {

// Checks the record file from both ends: Fill builds a record in memory, Cominf_Write stores it,
// tests alter the bytes where needed, and Cominf_Read or Cominf_Peek takes the file back. The
// writer has no record argument and uses the current record, so which record is current, and which
// was read last, decides what reaches the file. The library also holds the raw image and trailer
// of the last file read, and several tests follow how long these live. Fatal cases run as death
// tests that check the exit status and usually the message number.
void Strings(CominfString **list, std::initializer_list<const char *> items) {
  for (const char *s : items)
    Cominf_AppendString(list, s);
}

// Gives every part of a record a distinct value.
void Fill(COMINF *r) {
  // The reader compares these two texts and ends the program on a mismatch, so a record meant to
  // be read back needs both. Strings are heap copies because the record owns them; some tests
  // release one with std::free.
  r->version = Cominf_StrDup(CMN_VERSION_TEXT);
  r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  r->list_file_name = Cominf_StrDup("src.lst");
  r->object_file_name = Cominf_StrDup("src.obj");
  r->p_section_name = Cominf_StrDup("P");
  r->extra_option_t = Cominf_StrDup("temp.txt");
  r->original_list_file = Cominf_StrDup("orig.lst");
  r->unit_file_name = Cominf_StrDup("src.cif");
  r->map_file = Cominf_StrDup("prev.bls");
  r->misra_option = Cominf_StrDup("rules");
  r->patchlist_file = Cominf_StrDup("patch.txt");
  r->prepass_target = Cominf_StrDup("target");
  r->prepass_source = Cominf_StrDup("orig.c");
  r->optimize = 1;
  r->list_file_width = 128;
  r->label = 1234;
  r->warning = 2;
  r->stack_size = -1;
  r->division = -3;
  r->extra_option_c = 0xdeadbeef;
  r->restrain_copy_prop = 1;
  Cominf_FormatStartTime(r->compile_start_time, 0);

  // calloc leaves unset fields zero, so next is null and ends the list. The length and count
  // fields are filled by hand and must match: name_length 5 for "mysec", section_name_num 2 for
  // two nodes.
  CominfSection *s1 = static_cast<CominfSection *>(calloc(1, sizeof(CominfSection)));
  s1->number = 3;
  s1->name = Cominf_StrDup("mysec");
  s1->name_length = 5;
  s1->size[0] = 10;
  s1->second[1] = 20;
  s1->third[2] = 30;
  s1->align[3] = 4;
  s1->flag = 1;
  CominfSection *s2 = static_cast<CominfSection *>(calloc(1, sizeof(CominfSection)));
  s2->number = -2;  // no name
  s1->next = s2;
  r->section_name_list = s1;
  r->section_name_num = 2;

  Strings(&r->macro, {"A=1", "B"});
  Strings(&r->include_dir, {"inc", "/usr/kx/include"});
  CominfPreInclude *pi = static_cast<CominfPreInclude *>(calloc(1, sizeof(CominfPreInclude)));
  pi->string = Cominf_StrDup("pre.h");
  pi->length = 5;
  r->pre_include_file_name = pi;
  Cominf_AppendFileNo(&r->file_name_no_list, 1, "src.c");
  Cominf_AppendFileNo(&r->file_name_no_list, 2, "a.h");
  CominfInlineOffset *io = static_cast<CominfInlineOffset *>(calloc(1, sizeof(CominfInlineOffset)));
  io->offset = 100;
  io->second = -7;
  io->flags = 1;
  io->symbol = 42;
  r->inline_offset_list = io;
  CominfInlineOffset *ia = static_cast<CominfInlineOffset *>(calloc(1, sizeof(CominfInlineOffset)));
  ia->offset = 5;
  r->inline_asm_offset_list = ia;
  CominfSwitchTable *sw = static_cast<CominfSwitchTable *>(calloc(1, sizeof(CominfSwitchTable)));
  sw->number = 9;
  sw->offset = 64;
  sw->label = 17;
  r->switch_table_list = sw;
  // r->cpp has to exist already; Fill writes into the C++ record and does not allocate it.
  r->cpp->ecpp = 1;
  r->cpp->flag = 0x5a;
  r->cpp->template_mode = 3;
  r->cpp->tkn_file = Cominf_StrDup("x.tkn");
  r->cpp->td_file = Cominf_StrDup("x.td");
  Strings(&r->cpp->cpp_front_end_options, {"--fe"});
  Strings(&r->back_end_options, {"-Pback,time=1"});
  Cominf_AppendRange(&r->nomessage, 5, 9);
  Cominf_AppendRange(&r->nomessage, -1, 12);
  Cominf_AppendChangeMessage(&r->change_message_list, 1005, 1010, 3, 0);
  Cominf_AppendChangeMessage(&r->change_message_list, 0, 0, 0, 1);
  CominfFileInline *fi = static_cast<CominfFileInline *>(calloc(1, sizeof(CominfFileInline)));
  fi->name = Cominf_StrDup("f.c");
  fi->second = Cominf_StrDup("g");
  fi->value = -5;
  r->file_inline = fi;
  CominfTbr *tbr = static_cast<CominfTbr *>(calloc(1, sizeof(CominfTbr)));
  tbr->kind = 4;
  tbr->text = Cominf_StrDup("func1");
  tbr->length = 5;
  r->tbr_list = tbr;
  Strings(&r->rule_checker_options, {"-r1", "-r2"});
  Cominf_AppendPatch(&r->avoid_bug_number, "a.c", 5);
  Strings(&r->prepass_options, {"-x"});
  Strings(&r->prepass_macro, {"M=2"});
  r->dependency_file = Cominf_StrDup("obj/src.d");
  Strings(&r->prefix_map, {"/w/build=build", "/w=."});
}

// Adds to the fixture a shortcut that writes the current record. Each call in one test uses the
// same a.cmn, so a test that needs a second file has to name that one itself.
class CmnFile : public CmnTest {
protected:
  std::string Written() {
    std::string p = Path("a.cmn");
    EXPECT_EQ(Cominf_Write(CMN_PHASE_DRIVER, p.c_str()), 0);
    return p;
  }
};

// Status predicate: exited with one of the library's failure statuses.
bool ReaderFailure(int status) {
  // WEXITSTATUS has meaning only after WIFEXITED, and a child killed by a signal yields false,
  // which makes a crash fail the test. In these tests 9 goes with file errors and 11 with the 48xx
  // internal errors.
  return WIFEXITED(status) && (WEXITSTATUS(status) == 9 || WEXITSTATUS(status) == 11);
}

TEST_F(CmnFile, RoundTripIsByteIdentical) {
  Fill(record);
  std::string a = Written();
  COMINF *r = Read(CMN_PHASE_BACK_END, a);
  // Reading makes the new record current and remembers the file name; the write below uses that
  // record and forgets the name.
  EXPECT_EQ(Cominf_GetCurrent(), r);
  EXPECT_EQ(r->phase, 9);
  EXPECT_STREQ(Cominf_ReadName(), a.c_str());
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_BACK_END, b.c_str());
  EXPECT_EQ(Cominf_ReadName(), nullptr);
  std::vector<uint8_t> A = ReadAll(a), B = ReadAll(b);
  // An empty vector must stop the test here, since the next step writes at index 290: 2 bytes of
  // size word plus image offset 288, the phase.
  ASSERT_FALSE(A.empty());
  // The phase is set by the reader; everything else must be as written.
  Bytes_Put32(&A[2 + 288], 9);
  EXPECT_EQ(A, B);
}

TEST_F(CmnFile, ValuesReadBack) {
  Fill(record);
  std::string a = Written();
  COMINF *r = Read(CMN_PHASE_FRONT_END, a);
  // Fill sets neither of these two names; they come from the fixture's record.
  EXPECT_STREQ(r->filename, "src.c");
  EXPECT_STREQ(r->message_file_name, msg_file.c_str());
  EXPECT_EQ(r->label, 1234);
  EXPECT_EQ(r->stack_size, -1);
  EXPECT_EQ(r->division, -3);
  EXPECT_EQ(r->extra_option_c, 0xdeadbeefu);
  EXPECT_EQ(r->phase, 0);
  EXPECT_STREQ(r->unit_file_name, "src.cif");
  EXPECT_EQ(r->log_file_name, nullptr);
  // ASSERT ends the test on a null list, where EXPECT would go on to dereference it. The second
  // node checks that a missing name comes back as null and not as an empty string.
  ASSERT_NE(r->section_name_list, nullptr);
  EXPECT_STREQ(r->section_name_list->name, "mysec");
  EXPECT_EQ(r->section_name_list->third[2], 30);
  ASSERT_NE(r->section_name_list->next, nullptr);
  EXPECT_EQ(r->section_name_list->next->name, nullptr);
  EXPECT_EQ(r->section_name_list->next->number, -2);
  EXPECT_STREQ(r->macro->next->string, "B");
  EXPECT_STREQ(r->include_dir->next->string, "/usr/kx/include");
  EXPECT_EQ(r->pre_include_file_name->length, 5);
  EXPECT_EQ(r->file_name_no_list->next->number, 2);
  EXPECT_EQ(r->file_name_no_list->next->second, 4);  // "a.h" with its NUL
  EXPECT_EQ(r->inline_offset_list->second, -7);
  EXPECT_EQ(r->inline_offset_list->symbol, 42);
  EXPECT_EQ(r->switch_table_list->label, 17);
  ASSERT_NE(r->cpp, nullptr);
  EXPECT_EQ(r->cpp->flag, 0x5a);
  EXPECT_STREQ(r->cpp->td_file, "x.td");
  EXPECT_STREQ(r->cpp->cpp_front_end_options->string, "--fe");
  EXPECT_EQ(r->nomessage->next->min, -1);
  EXPECT_EQ(r->change_message_list->next->all_level, 1);
  EXPECT_EQ(r->file_inline->value, -5);
  EXPECT_STREQ(r->tbr_list->text, "func1");
  EXPECT_EQ(r->tbr_list->length, 5);
  EXPECT_STREQ(r->avoid_bug_number->name, "a.c");
  EXPECT_EQ(r->avoid_bug_number->number, 5);
  EXPECT_STREQ(r->prepass_macro->string, "M=2");
  // the toolchain's additions after the design's sections
  EXPECT_STREQ(r->dependency_file, "obj/src.d");
  ASSERT_NE(r->prefix_map, nullptr);
  EXPECT_STREQ(r->prefix_map->string, "/w/build=build");
  ASSERT_NE(r->prefix_map->next, nullptr);
  EXPECT_STREQ(r->prefix_map->next->string, "/w=.");
}

TEST_F(CmnFile, EmptyRecordLayout) {
  // The fixture's record already has a file name and a message file, so a new empty one replaces
  // it; Cominf_New also makes it current for Written.
  Cominf_Free(record);
  record = Cominf_New();
  std::string a = Written();
  std::vector<uint8_t> b = ReadAll(a);
  // size word, image, count 30 and 30 empty strings, then the 23 sections
  // of an empty record with its (empty) C++ record, then the empty
  // dependency-file name and prefix-map list (two bytes each).
  ASSERT_EQ(b.size(), 848u);
  // Offsets follow from the sizes: 2 + 608 puts the count at 610, strings start at 612, and thirty
  // empty two-byte entries end at 672.
  EXPECT_EQ(Bytes_Get16(&b[0]), 608);
  EXPECT_EQ(Bytes_Get16(&b[610]), 30);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(Bytes_Get16(&b[612 + 2 * i]), 0);
  // Section 9: size 64, image, the number 5.
  size_t cpp = 672 + 2 + 2 + 2 + 2 + 2 + 4 + 4 + 2;
  EXPECT_EQ(Bytes_Get16(&b[cpp]), 64);
  EXPECT_EQ(Bytes_Get16(&b[cpp + 66]), 5);
}

TEST_F(CmnFile, FieldsAtTheirFileOffsets) {
  record->label = 0x01020304;
  record->compiler = 1;
  std::vector<uint8_t> b = ReadAll(Written());
  // Image offsets count from after the size word, hence the 2 in front. The label is four
  // little-endian bytes at 180, the compiler a single byte at 358.
  EXPECT_EQ(Bytes_Get32(&b[2 + 180]), 0x01020304u);
  EXPECT_EQ(b[2 + 358], 1);
  // filename "src.c" is the first string: length 6, then the text with NUL.
  EXPECT_EQ(Bytes_Get16(&b[612]), 6);
  EXPECT_EQ(std::memcmp(&b[614], "src.c", 6), 0);
}

TEST_F(CmnFile, NoCppRecordWritesEmptySection) {
  Fill(record);
  // The C++ record goes with its strings and list, through a record of its own.
  COMINF *holder = static_cast<COMINF *>(calloc(1, sizeof(COMINF)));
  // Moves the C++ record to a holder so that Cominf_Free releases it with its strings. Clearing
  // record->cpp first keeps one owner; otherwise the record would point to freed memory.
  holder->cpp = record->cpp;
  record->cpp = nullptr;
  Cominf_Free(holder);
  std::string a = Written();
  COMINF *r = Read(CMN_PHASE_BACK_END, a);
  EXPECT_EQ(r->cpp, nullptr);
  (void)r;
}

TEST_F(CmnFile, LongestString) {
  std::string longest(COMINF_STRING_MAX, 'a');
  record->version = Cominf_StrDup(CMN_VERSION_TEXT);
  record->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  record->log_file_name = Cominf_StrDup(longest.c_str());
  COMINF *r = Read(CMN_PHASE_BACK_END, Written());
  EXPECT_EQ(std::string(r->log_file_name), longest);
}

TEST_F(CmnFile, TooLongStringFailsTheWrite) {
  std::string too_long(COMINF_STRING_MAX + 1, 'a');
  record->log_file_name = Cominf_StrDup(too_long.c_str());
  // The call ends the process, so the death test runs it in a child and the parent keeps its
  // record. One character past COMINF_STRING_MAX is enough to be refused, while the test above
  // shows that the limit itself fits.
  EXPECT_EXIT(Cominf_Write(CMN_PHASE_DRIVER, Path("x.cmn").c_str()),
              ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3303});
}

TEST_F(CmnFile, TrailerCarriedUnlessPhase5) {
  Fill(record);
  std::string a = Written();
  std::vector<uint8_t> bytes = ReadAll(a);
  size_t plain = bytes.size();
  const std::vector<uint8_t> trailer = {0xaa, 0x00, 0x55, 0x10};
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  WriteAll(a, bytes);

  // The same file is read twice: as the back end, whose write must append the four extra bytes
  // unchanged, and as the driver, phase 5, whose write must drop them.
  Read(CMN_PHASE_BACK_END, a);
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_BACK_END, b.c_str());
  std::vector<uint8_t> B = ReadAll(b);
  ASSERT_EQ(B.size(), plain + trailer.size());
  EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), B.end() - 4));

  Read(CMN_PHASE_DRIVER, a);
  std::string c = Path("c.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, c.c_str());
  EXPECT_EQ(ReadAll(c).size(), plain);
}

TEST_F(CmnFile, TrailerWriteKeepsOtherTemporaryFiles) {
  Fill(record);
  std::string a = Written();
  std::vector<uint8_t> bytes = ReadAll(a);
  bytes.push_back(0x42);
  WriteAll(a, bytes);
  // This file is entry 0 of the temporary-file table. Reading and writing a record with a trailer
  // must neither add an entry nor close this one, so count, stream and name on disk are all
  // compared.
  FILE *own = Tmp_Create();
  ASSERT_NE(own, nullptr);
  std::string own_name = Tmp_EntryName(0);
  Read(CMN_PHASE_BACK_END, a);
  EXPECT_EQ(Tmp_Count(), 1);  // the trailer is held without a temporary file
  Cominf_Write(CMN_PHASE_BACK_END, Path("b.cmn").c_str());
  EXPECT_EQ(Tmp_Count(), 1);
  EXPECT_EQ(Tmp_EntryStream(0), own);
  EXPECT_TRUE(Exists(own_name));
  Tmp_CloseAll();
}

// A front end closes its temporary files before it writes the record back;
// the trailer read with the record must still reach the file.
TEST_F(CmnFile, TrailerSurvivesClosingTheTemporaryFiles) {
  Fill(record);
  std::string a = Written();
  std::vector<uint8_t> bytes = ReadAll(a);
  // These bytes would be cut or changed by C string handling, a char compared with EOF, or a
  // text-mode stream.
  const std::vector<uint8_t> trailer = {0x01, 0x00, 0xff, 0x1a, 0x0a, 0x0d};
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  WriteAll(a, bytes);
  ASSERT_NE(Tmp_Create(), nullptr);  // a temporary file of the program's own

  Cominf_Free(record);
  record = Cominf_Read(CMN_PHASE_FRONT_END, a.c_str());
  // Closing between the read and the write is the order under test: a trailer kept in a temporary
  // file would be gone by now.
  Tmp_CloseAll();
  EXPECT_EQ(Tmp_Count(), 0);
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_FRONT_END, b.c_str());
  std::vector<uint8_t> B = ReadAll(b);
  Bytes_Put32(&bytes[2 + 288], CMN_PHASE_FRONT_END);
  EXPECT_EQ(B, bytes);

  // The write hands the trailer on once: a second write has none.
  std::string c = Path("c.cmn");
  Cominf_Write(CMN_PHASE_FRONT_END, c.c_str());
  EXPECT_EQ(ReadAll(c).size(), bytes.size() - trailer.size());
}

// Freeing the record read last: the writer must neither look at it again nor
// lay its image under a record that later takes its place in memory.
TEST_F(CmnFile, FreeingTheRecordReadLastForgetsIt) {
  Fill(record);
  std::string a = Written();
  std::vector<uint8_t> bytes = ReadAll(a);
  bytes[2 + 34] = 0x77;  // padding: travels only with the image read
  WriteAll(a, bytes);

  // The driver's order: a record of its own stays current while it reads a
  // copy, takes what it needs from it and frees it.
  COMINF *copy = Cominf_Read(CMN_PHASE_DRIVER, a.c_str());
  // Cominf_Read made the copy current, so the own record has to be put back before the copy is
  // freed; otherwise no record would be left to write.
  Cominf_SetCurrent(record);
  Cominf_Free(copy);
  EXPECT_EQ(Cominf_GetCurrent(), record);
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, b.c_str());
  std::vector<uint8_t> B = ReadAll(b);
  ASSERT_GT(B.size(), 2u + 34u);
  EXPECT_EQ(B[2 + 34], 0);

  // Freeing the current record leaves none; a record allocated afterwards
  // (commonly at the freed address) is written from its own fields.
  COMINF *read = Cominf_Read(CMN_PHASE_DRIVER, a.c_str());
  Cominf_Free(record);
  record = nullptr;
  Cominf_Free(read);
  EXPECT_EQ(Cominf_GetCurrent(), nullptr);
  COMINF *fresh = static_cast<COMINF *>(calloc(1, sizeof(COMINF)));
  fresh->cpp = static_cast<CominfCpp *>(calloc(1, sizeof(CominfCpp)));
  fresh->version = Cominf_StrDup(CMN_VERSION_TEXT);
  // A record from calloc is not current by itself, unlike one from Cominf_New, and the writer
  // needs a current record.
  Cominf_SetCurrent(fresh);
  record = fresh;
  std::string c = Path("c.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, c.c_str());
  std::vector<uint8_t> C = ReadAll(c);
  ASSERT_GT(C.size(), 2u + 34u);
  EXPECT_EQ(C[2 + 34], 0);
}

// Another compilation's record looked at: its names come back, and the
// program's own record is written back from its own image and trailer as if
// nothing had been read; a file that is no whole record of this version is
// none, without a message or an exit.
TEST_F(CmnFile, PeekLeavesTheOwnRecordAlone) {
  // the other compilation's records, written before the own one is read
  COMINF other_fields{};
  other_fields.version = Cominf_StrDup(CMN_VERSION_TEXT);
  other_fields.copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  other_fields.unit_file_name = Cominf_StrDup("units/u.cif");
  other_fields.initial_file_name = Cominf_StrDup("values/u.int");
  Cominf_SetCurrent(&other_fields);
  std::string other = Path("other.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, other.c_str());
  std::free(other_fields.version);
  other_fields.version = Cominf_StrDup("KX SERIES C/C++ Compiler V.9.04.02.000");
  std::string mismatch = Path("mismatch.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, mismatch.c_str());
  // other_fields lives on the stack and is not passed to Cominf_Free, so its strings are released
  // one by one.
  for (char **s : {&other_fields.version, &other_fields.copyright, &other_fields.unit_file_name,
                   &other_fields.initial_file_name})
    std::free(*s);
  const std::vector<uint8_t> good = ReadAll(other);
  // Two zero bytes are put in at offset 610, the end of the image, and the size word rises from
  // 608 to 610 to match. The strings and sections behind move along unchanged.
  std::vector<uint8_t> longer(good.begin(), good.begin() + 2 + 608);
  longer.push_back(0);
  longer.push_back(0);
  longer.insert(longer.end(), good.begin() + 2 + 608, good.end());
  Bytes_Put16(&longer[0], 610);
  const std::vector<uint8_t> cut(good.begin(), good.end() - 5);

  // Must come before Written, which would otherwise write other_fields, whose strings are freed by
  // now.
  Cominf_SetCurrent(record);
  Fill(record);
  std::string own = Written();
  std::vector<uint8_t> bytes = ReadAll(own);
  bytes[2 + 34] = 0x77;  // padding: travels only with the image read
  const std::vector<uint8_t> trailer = {0x01, 0x02, 0x03};
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  WriteAll(own, bytes);
  Cominf_Free(record);
  // Reading the own file back gives the library an image with 0x77 and a trailer to hold; only
  // then can a peek be seen to disturb them.
  record = Read(CMN_PHASE_BACK_END, own);

  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    bool found;
  } const cases[] = {
      {"whole", good, true},
      {"longer image", longer, true},
      {"cut short", cut, false},
      {"short image", {0x10, 0x00, 1, 2, 3}, false},
      {"empty", {}, false},
      {"other version", ReadAll(mismatch), false},
  };
  for (const Case &c : cases) {
    std::string name = Path("peek.cmn");
    WriteAll(name, c.file);
    COMINF *peeked = Cominf_Peek(name.c_str());
    EXPECT_EQ(peeked != nullptr, c.found) << c.name;
    if (peeked) {
      EXPECT_STREQ(peeked->unit_file_name, "units/u.cif") << c.name;
      EXPECT_STREQ(peeked->initial_file_name, "values/u.int") << c.name;
    }
    // Also reached with null for the files that are refused. Freeing a peeked record must leave
    // the own one current.
    Cominf_Free(peeked);
    EXPECT_EQ(Cominf_GetCurrent(), record) << c.name;
  }
  EXPECT_EQ(Cominf_Peek(Path("none.cmn").c_str()), nullptr);
  EXPECT_TRUE(MessageNumbers().empty());
  // The peek at the longer image met size 610, but the size kept for the own record stays 608.
  EXPECT_EQ(Cominf_RecordSize(), 608);

  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_BACK_END, b.c_str());
  Bytes_Put32(&bytes[2 + 288], CMN_PHASE_BACK_END);
  EXPECT_EQ(ReadAll(b), bytes);
}

TEST_F(CmnFile, UninterpretedImageBytesSurvive) {
  Fill(record);
  std::string a = Written();
  std::vector<uint8_t> bytes = ReadAll(a);
  bytes[2 + 34] = 0x77;   // padding
  bytes[2 + 40] = 0x99;   // list slot
  WriteAll(a, bytes);
  Read(CMN_PHASE_DRIVER, a);
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, b.c_str());
  std::vector<uint8_t> B = ReadAll(b);
  Bytes_Put32(&bytes[2 + 288], 5);
  EXPECT_EQ(B, bytes);
}

TEST_F(CmnFile, LongerImageIsKept) {
  Fill(record);
  std::vector<uint8_t> bytes = ReadAll(Written());
  // The split at 610 lies just behind the image, so the two extra bytes lengthen it without moving
  // a known field; the label still reads 1234.
  std::vector<uint8_t> longer(bytes.begin(), bytes.begin() + 610);
  longer.push_back(0x12);
  longer.push_back(0x34);
  longer.insert(longer.end(), bytes.begin() + 610, bytes.end());
  Bytes_Put16(&longer[0], 610);
  std::string a = Path("long.cmn");
  WriteAll(a, longer);
  COMINF *r = Read(CMN_PHASE_DRIVER, a);
  EXPECT_EQ(r->label, 1234);
  EXPECT_EQ(Cominf_RecordSize(), 610);
  std::string b = Path("b.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, b.c_str());
  Bytes_Put32(&longer[2 + 288], 5);
  EXPECT_EQ(ReadAll(b), longer);
}

TEST_F(CmnFile, VersionMismatchIs3307) {
  Fill(record);
  std::free(record->version);
  record->version = Cominf_StrDup("KX SERIES C/C++ Compiler V.9.04.02.000");
  std::string a = Written();
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, a.c_str()), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3307});
}

TEST_F(CmnFile, MissingCopyrightIsAMismatch) {
  Fill(record);
  std::free(record->copyright);
  record->copyright = nullptr;
  std::string a = Written();
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, a.c_str()), ::testing::ExitedWithCode(9), "");
}

TEST_F(CmnFile, VersionMismatchAcceptedForPreprocessOnly) {
  Fill(record);
  std::free(record->version);
  record->version = nullptr;
  // The flag travels in the C++ section, behind the version string in the file, and excuses the
  // missing version.
  record->cpp->preprocess_only = 1;
  COMINF *r = Read(CMN_PHASE_BACK_END, Written());
  EXPECT_EQ(r->cpp->preprocess_only, 1);
}

TEST_F(CmnFile, MissingFileIs3300) {
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, Path("none.cmn").c_str()),
              ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3300});
}

TEST_F(CmnFile, UnwritableFileIs3300) {
  EXPECT_EXIT(Cominf_Write(CMN_PHASE_DRIVER, Path("no/dir/x.cmn").c_str()),
              ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3300});
}

TEST_F(CmnFile, NoMessageFileYetReportsOnStandardError) {
  Cominf_Free(record);
  record = nullptr;
  // With no current record there is no message file, so the text goes to standard error, where the
  // last argument is matched as a regular expression; hence the escaped brackets.
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, Path("none.cmn").c_str()),
              ::testing::ExitedWithCode(9), "C3300 \\(F\\) Cannot open internal file");
}

TEST_F(CmnFile, TruncatedFilesAre3302) {
  Fill(record);
  std::vector<uint8_t> bytes = ReadAll(Written());
  // 1 cuts inside the size word, 100 inside the image and 609 one byte before the image ends; the
  // last case drops a single byte from the end of the file.
  for (size_t cut : {size_t(1), size_t(100), size_t(609), size_t(700), bytes.size() / 2,
                     bytes.size() - 1}) {
    std::string p = Path("cut.cmn");
    WriteAll(p, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, p.c_str()), ::testing::ExitedWithCode(9), "")
        << "cut at " << cut;
  }
  // Once the strings are in, the record's own message file gets the number.
  std::vector<int> n = MessageNumbers();
  // The loop below would pass on an empty list, so at least one number is required first.
  ASSERT_FALSE(n.empty());
  for (int x : n)
    EXPECT_EQ(x, 3302);
}

TEST_F(CmnFile, ShortImageIsRejected) {
  std::vector<uint8_t> bytes = ReadAll(Written());
  // The file is whole, but its size word claims 100, below the record's 608; the reader must
  // refuse it instead of filling the record partly.
  Bytes_Put16(&bytes[0], 100);
  std::string p = Path("short.cmn");
  WriteAll(p, bytes);
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, p.c_str()), ::testing::ExitedWithCode(9), "");
}

TEST_F(CmnFile, StringCountOtherThan30) {
  Fill(record);
  std::vector<uint8_t> bytes = ReadAll(Written());
  // The count sits at 2 + 608 = 610. A wrong count is an internal error, status 11, unlike the
  // status 9 of a short file.
  Bytes_Put16(&bytes[610], 31);
  std::string p = Path("count.cmn");
  WriteAll(p, bytes);
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, p.c_str()), ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{4801});
}

// One way to damage a filled record: spoil frees and nulls one string that a list element needs,
// and number is the message the reader must then give. The lambdas in the table capture nothing,
// which lets them convert to plain function pointers.
struct EmptyElementCase {
  const char *what;
  void (*spoil)(COMINF *);
  int number;
};

const EmptyElementCase empty_cases[] = {
    {"string list", [](COMINF *r) { std::free(r->macro->string); r->macro->string = nullptr; },
     4802},
    {"file-inline list",
     [](COMINF *r) { std::free(r->file_inline->second); r->file_inline->second = nullptr; },
     4802},
    {"include list",
     [](COMINF *r) { std::free(r->include_dir->string); r->include_dir->string = nullptr; },
     4803},
    {"pre-include list",
     [](COMINF *r) {
       std::free(r->pre_include_file_name->string);
       r->pre_include_file_name->string = nullptr;
     },
     4803},
    {"file-number list",
     [](COMINF *r) { std::free(r->file_name_no_list->name); r->file_name_no_list->name = nullptr; },
     4804},
    {"patch list",
     [](COMINF *r) { std::free(r->avoid_bug_number->name); r->avoid_bug_number->name = nullptr; },
     4805},
};

class CmnEmptyElement : public CmnFile, public ::testing::WithParamInterface<EmptyElementCase> {};

TEST_P(CmnEmptyElement, IsAnInternalError) {
  Fill(record);
  GetParam().spoil(record);
  // The writer accepts the null string and returns 0 as usual; the error is found by the reader.
  std::string a = Written();
  EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, a.c_str()), ::testing::ExitedWithCode(11), "")
      << GetParam().what;
  EXPECT_EQ(MessageNumbers(), std::vector<int>{GetParam().number}) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CmnEmptyElement, ::testing::ValuesIn(empty_cases));

TEST_F(CmnFile, ForeignFilesNeverCrash) {
  // Files that are no .cmn at all: every one must end in a reader failure.
  const std::vector<std::vector<uint8_t>> foreign = {
      {},
      {0x7f, 'E', 'L', 'F', 2, 1, 1, 0},
      std::vector<uint8_t>(700, 0xff),
      [] {
        // A generator with a fixed seed gives the same bytes on each run. The first two are then
        // set to 0x0260 = 608, so the size passes and the noise reaches the parsing behind it.
        std::vector<uint8_t> v(2000);
        uint32_t x = 12345;
        for (uint8_t &b : v) {
          x = x * 1103515245u + 12345u;
          b = static_cast<uint8_t>(x >> 16);
        }
        v[0] = 0x60;
        v[1] = 0x02;  // N = 608
        return v;
      }(),
  };
  for (size_t i = 0; i < foreign.size(); ++i) {
    std::string p = Path("foreign.cmn");
    WriteAll(p, foreign[i]);
    EXPECT_EXIT(Cominf_Read(CMN_PHASE_BACK_END, p.c_str()), ReaderFailure, "") << "file " << i;
  }
}

TEST_F(CmnFile, BackslashPathsAreAccepted) {
  Fill(record);
  std::string a = Path("sub");
  mkdir(a.c_str(), 0777);
  // On a POSIX system a backslash is an ordinary character in a name, so finding w.cmn inside sub
  // shows that the path was converted, not taken as one odd file name.
  std::string win = dir + "\\sub\\w.cmn";
  EXPECT_EQ(Cominf_Write(CMN_PHASE_DRIVER, win.c_str()), 0);
  EXPECT_TRUE(Exists(a + "/w.cmn"));
  COMINF *r = Read(CMN_PHASE_DRIVER, win);
  EXPECT_EQ(r->label, 1234);
}

}  // namespace

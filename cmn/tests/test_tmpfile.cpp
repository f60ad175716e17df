// Temporary files, stream and path routines, page titles and the signal
// handlers.  The temporary-name counter lives for the whole process, so the
// tests that depend on the first names run in a child process.
#include "cmn/tmpfile.h"

#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include "cmn/cmnfile.h"
#include "cmn/fileio.h"
#include "cmn/path.h"
#include "cmn/product.h"
#include "cmn/signals.h"
#include "cmn/title.h"
#include "test_util.h"

namespace {

// A test body here starts with KXC_TMP pointing at its own scratch directory and with a fresh
// current record. The table of open temporary files is not reset by the fixture, so tests that
// fill it in this process empty it with Tmp_CloseAll before they end.
class TmpFile : public CmnTest {};

// Runs `body` in a child process: the child exits 0 when the body returns
// true.  The "threadsafe" style re-runs the test program for the one test, so
// the child's name counter starts from zero whatever ran before.
#define EXPECT_IN_CHILD(body)                                                     \
  EXPECT_EXIT(                                                                    \
      {                                                                          \
        bool ok_ = (body);                                                       \
        std::error_code ec_;                                                     \
        std::filesystem::remove_all(dir, ec_);                                   \
        std::exit(ok_ ? 0 : 1);                                                  \
      },                                                                         \
      ::testing::ExitedWithCode(0), "")

TEST_F(TmpFile, FirstNamesByPhase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The re-run child goes through SetUp again and gets a scratch directory of its own, so `d` is
  // the child's path. std::exit skips TearDown, which is why the macro removes `dir` itself.
  std::string d = dir + "/";
  EXPECT_IN_CHILD([&] {
    // The name is the directory, the phase in two digits and the counter in four: phase 0 gives
    // "00" + "0001", and phase 9 below gives "09" + "0001".
    record->phase = 0;
    char *n = Tmp_MakeName();
    bool ok = std::string(n) == d + "000001";
    if (!ok) std::fprintf(stderr, "got %s\n", n);
    return ok;
  }());
  EXPECT_IN_CHILD([&] {
    record->phase = 9;
    FILE *f = Tmp_Create();
    return f != nullptr && std::string(Tmp_EntryName(0)) == d + "090001.tmp" &&
           Exists(d + "090001.tmp");
  }());
  EXPECT_IN_CHILD([&] {
    // With no current record there is no phase to put in the name, so just the four-digit counter
    // remains. Making a name advances the counter even though no file is created.
    Cominf_SetCurrent(nullptr);
    char *n = Tmp_MakeName();
    char *m = Tmp_MakeName();
    return std::string(n) == d + "0001" && std::string(m) == d + "0002";
  }());
}

TEST_F(TmpFile, DirectoryFromKxcTmp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_IN_CHILD([&] {
    // The value already ends in a backslash, so no slash is added before the name.
    setenv("KXC_TMP", "C:\\TMP\\", 1);
    Cominf_SetCurrent(nullptr);
    return std::string(Tmp_MakeName()) == "C:\\TMP\\0001";
  }());
  EXPECT_IN_CHILD([&] {
    // An empty value is accepted and gives a bare name, relative to the working directory; an
    // unset variable ends the run instead, as the next test shows.
    setenv("KXC_TMP", "", 1);
    Cominf_SetCurrent(nullptr);
    return std::string(Tmp_MakeName()) == "0001";
  }());
}

TEST_F(TmpFile, UnsetKxcTmpIs3321) {
  unsetenv("KXC_TMP");
  EXPECT_EXIT(Tmp_MakeName(), ::testing::ExitedWithCode(9), "");
  // The message was written by the child. The parent can read it because the "fast" style forks
  // without repeating SetUp, so both use the same scratch directory; a "threadsafe" child would
  // write into another one.
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3321});
}

TEST_F(TmpFile, NinthCreateFailsAndCloseAllRemoves) {
  std::vector<std::string> names;
  for (int i = 0; i < TMP_MAX_FILES; ++i) {
    FILE *f = Tmp_Create();
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    // Entry i matches the i-th creation only while the table was empty at the start of the test.
    names.push_back(Tmp_EntryName(i));
  }
  EXPECT_EQ(Tmp_Count(), 8);
  // The table holds eight entries. A refused ninth call returns null and leaves the count and the
  // eight existing files as they were.
  EXPECT_EQ(Tmp_Create(), nullptr);
  EXPECT_EQ(Tmp_Count(), 8);
  for (const std::string &n : names)
    EXPECT_TRUE(Exists(n));
  Tmp_CloseAll();
  EXPECT_EQ(Tmp_Count(), 0);
  for (const std::string &n : names)
    EXPECT_FALSE(Exists(n));
  Tmp_CloseAll();  // nothing left: nothing happens
}

TEST_F(TmpFile, RemoveOneEntry) {
  FILE *a = Tmp_Create();
  FILE *b = Tmp_Create();
  // The names are copied before the removal, because removing an entry moves the later ones down.
  std::string na = Tmp_EntryName(0), nb = Tmp_EntryName(1);
  EXPECT_EQ(Tmp_Remove(a), 0);
  EXPECT_FALSE(Exists(na));
  EXPECT_TRUE(Exists(nb));
  EXPECT_EQ(Tmp_Count(), 1);
  // Entry 1 has moved into slot 0, so an index is not a lasting handle to a file; the stream is.
  EXPECT_EQ(Tmp_EntryStream(0), b);
  // The stream is no longer in the table, which is reported as -1 and does not end the run.
  EXPECT_EQ(Tmp_Remove(a), -1);
  Tmp_CloseAll();
}

// ---------------------------------------------------------------------------

struct ReadLineCase {
  std::string content;
  // Counts the terminating null: size 5 leaves room for four characters, newline included.
  int size;
  // Length of the line with its newline, 0 at the end of the input, or -2 when the line does not
  // fit.
  int result;
  std::string line;
};

class ReadLine : public TmpFile, public ::testing::WithParamInterface<ReadLineCase> {};

TEST_P(ReadLine, Result) {
  const ReadLineCase &c = GetParam();
  std::string p = Path("lines");
  WriteText(p, c.content);
  FILE *f = std::fopen(p.c_str(), "rb");
  std::vector<char> buf(static_cast<size_t>(c.size) + 1, '#');
  int r = File_ReadLine(buf.data(), c.size, f);
  EXPECT_EQ(r, c.result) << c.content;
  if (r > 0) {
    EXPECT_EQ(std::string(buf.data()), c.line);
  }
  std::fclose(f);
}

// A carriage return before the newline is dropped, a missing final newline is added, and byte 0x1a
// ends the input like the end of the file. With size 5, "abc" becomes "abc\n" plus the null,
// exactly 5 bytes, while "abcd" would need 6 and gives -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    ::testing::Values(ReadLineCase{"abc\r\nnext\n", 80, 4, "abc\n"},
                      ReadLineCase{"abc\n", 80, 4, "abc\n"},
                      ReadLineCase{"abc", 80, 4, "abc\n"},
                      ReadLineCase{"\x1a", 80, 0, ""},
                      ReadLineCase{"ab\x1a", 80, 3, "ab\n"},
                      ReadLineCase{"", 80, 0, ""},
                      ReadLineCase{"abcdefgh\n", 5, -2, ""},
                      ReadLineCase{"abcd", 5, -2, ""},   // no room for the added newline
                      ReadLineCase{"abc", 5, 4, "abc\n"}));

TEST_F(TmpFile, ReadAndWriteResults) {
  std::string p = Path("rw");
  FILE *f = std::fopen(p.c_str(), "wb+");
  char buf[8];
  EXPECT_EQ(File_Write(f, "hello", 5), 5);
  // A length of zero counts as an error when writing, not as an empty success.
  EXPECT_EQ(File_Write(f, "x", 0), -1);
  EXPECT_EQ(File_Write(nullptr, "x", 1), -1);
  // C requires a repositioning call between writing and reading on the same update stream.
  EXPECT_EQ(File_Seek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(File_Read(f, buf, 8), 5);
  EXPECT_EQ(File_Read(f, buf, 8), 0);  // end of file is 0, not -1
  EXPECT_EQ(File_Read(f, buf, -1), -1);
  EXPECT_EQ(File_Read(f, nullptr, 1), -1);
  std::fclose(f);
}

TEST_F(TmpFile, FailedSeekIs3303) {
  std::string p = Path("seek");
  WriteText(p, "abc");
  FILE *f = std::fopen(p.c_str(), "rb");
  EXPECT_EXIT(File_Seek(f, -100, SEEK_SET), ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{3303});
  std::fclose(f);
}

// ---------------------------------------------------------------------------

TEST(Path, Equal) {
  // The lengths come first and limit the comparison. Slash and backslash count as equal, but
  // letter case matters.
  EXPECT_EQ(Path_Equal(5, 5, "a/b.c", "a\\b.c"), 1);
  EXPECT_EQ(Path_Equal(5, 5, "A/b.c", "a/b.c"), 0);
  EXPECT_EQ(Path_Equal(5, 4, "a/b.c", "a/b."), 0);
  EXPECT_EQ(Path_Equal(0, 0, "", ""), 1);
  EXPECT_EQ(Path_Equal(3, 3, "abX", "abY"), 0);
  // Same strings as above: with length 2 the differing third character is never reached.
  EXPECT_EQ(Path_Equal(2, 2, "abX", "abY"), 1);
}

TEST(Path, StripDirectoryAndOffset) {
  struct {
    const char *path;
    const char *file;
    // 0 when a directory or drive part was removed, 1 when the path had none.
    int result;
  } cases[] = {
      {"dir\\file.c", "file.c", 0}, {"file.c", "file.c", 1}, {"a/b/c.h", "c.h", 0},
      {"c:x.c", "x.c", 0},          {"\\x.c", "x.c", 0},     {"dir/", "", 0},
      // 0x95 0x5c is one double-byte character whose second byte is a backslash.
      {"d\\\x95\x5c.c", "\x95\x5c.c", 0},
      // 0x95 0x95 0x5c: the second 0x95 is itself a second byte, so the
      // backslash separates.
      {"\x95\x95\\x.c", "x.c", 0},
  };
  for (auto &c : cases) {
    char out[64];
    EXPECT_EQ(Path_StripDirectory(out, c.path), c.result) << c.path;
    EXPECT_STREQ(out, c.file) << c.path;
  }
  EXPECT_EQ(Path_StripDirectory(nullptr, "x"), -1);
  EXPECT_EQ(Path_FileNameOffset("abc"), 0);
  EXPECT_EQ(Path_FileNameOffset("a\\bc"), 2);
}

// Unlike Path_StripDirectory, this scan ignores double-byte characters: for the same bytes 0x95
// 0x5c the one keeps the whole character and the other returns what follows its second byte.
TEST(Path, BaseName) {
  struct {
    const char *path;
    const char *base;
  } cases[] = {
      {"file.c", "file.c"}, {"a/b/c.h", "c.h"}, {"dir\\file.c", "file.c"}, {"dir/", ""},
      {"a\\b/c", "c"},
      // a drive letter stays, and a backslash byte always separates
      {"c:x.c", "c:x.c"}, {"d\\\x95\x5c.c", ".c"},
  };
  for (auto &c : cases)
    EXPECT_STREQ(Path_BaseName(c.path), c.base) << c.path;
  EXPECT_EQ(Path_BaseName(nullptr), nullptr);
}

TEST(Path, StrCopy) {
  char out[8];
  EXPECT_EQ(Str_Copy(out, sizeof out, "abc"), 0);
  EXPECT_STREQ(out, "abc");
  // Exactly full, one too long (cut, still terminated), far too long.
  EXPECT_EQ(Str_Copy(out, sizeof out, "1234567"), 0);
  EXPECT_STREQ(out, "1234567");
  // Eight characters need nine bytes, so the copy keeps seven and reports the cut with -1.
  EXPECT_EQ(Str_Copy(out, sizeof out, "12345678"), -1);
  EXPECT_STREQ(out, "1234567");
  // 40000 is above 32767, a length that a signed 16-bit count cannot hold.
  std::string big(40000, 'x');
  EXPECT_EQ(Str_Copy(out, sizeof out, big.c_str()), -1);
  EXPECT_STREQ(out, "xxxxxxx");
  EXPECT_EQ(Str_Copy(out, 0, "a"), -1);
  EXPECT_EQ(Str_Copy(nullptr, 4, "a"), -1);
}

TEST(Path, EnvGetDirectory) {
  setenv("KX_TEST_DIR", "/tmp/x", 1);
  EXPECT_STREQ(Env_GetDirectory("KX_TEST_DIR"), "/tmp/x/");
  setenv("KX_TEST_DIR", "C:\\TMP\\", 1);
  EXPECT_STREQ(Env_GetDirectory("KX_TEST_DIR"), "C:\\TMP\\");
  setenv("KX_TEST_DIR", "", 1);
  EXPECT_STREQ(Env_GetDirectory("KX_TEST_DIR"), "");
  // The limit is 1000 characters including the separator: 999 plus the added slash just fits, 1000
  // without a separator would become 1001 and gives null, and 999 plus its own slash is taken
  // unchanged.
  setenv("KX_TEST_DIR", std::string(999, 'a').c_str(), 1);
  EXPECT_EQ(std::strlen(Env_GetDirectory("KX_TEST_DIR")), 1000u);
  setenv("KX_TEST_DIR", std::string(1000, 'a').c_str(), 1);
  EXPECT_EQ(Env_GetDirectory("KX_TEST_DIR"), nullptr);
  setenv("KX_TEST_DIR", (std::string(999, 'a') + "/").c_str(), 1);
  EXPECT_NE(Env_GetDirectory("KX_TEST_DIR"), nullptr);
  setenv("KX_TEST_DIR", std::string(1001, 'a').c_str(), 1);
  EXPECT_EQ(Env_GetDirectory("KX_TEST_DIR"), nullptr);
  unsetenv("KX_TEST_DIR");
  EXPECT_EQ(Env_GetDirectory("KX_TEST_DIR"), nullptr);
}

// ---------------------------------------------------------------------------

class Title : public CmnTest {};

TEST_F(Title, DefaultWidthLine) {
  record->list_file_width = 128;
  std::strcpy(record->compile_start_time, " 5-Mar-2026 01:02:03");
  char buf[256];
  int n = Title_PrintHeader(buf, 7);
  // The count leaves out the newline. The tail takes 31 columns: 20 for the time, 2 spaces,
  // "PAGE", a space and a page number of at least 4 columns. The title is therefore padded to 128
  // - 31 = 97.
  EXPECT_EQ(n, 128);
  std::string line(buf);
  EXPECT_EQ(line.substr(0, 40), CMN_PRODUCT_TITLE);
  EXPECT_EQ(line.substr(40, 57), std::string(57, ' '));
  EXPECT_EQ(line.substr(97), " 5-Mar-2026 01:02:03  PAGE    7\n");
}

TEST_F(Title, WidthsAndPageNumbers) {
  std::strcpy(record->compile_start_time, " 5-Mar-2026 01:02:03");
  char buf[256];
  record->list_file_width = 80;
  Title_PrintHeader(buf, 12345);
  std::string line(buf);
  // 80 - 31 = 49.
  EXPECT_EQ(line.find(" 5-Mar"), 49u);
  EXPECT_NE(line.find("PAGE 12345\n"), std::string::npos);
  record->list_file_width = 60;  // narrower than the title: neither padded nor cut
  Title_PrintHeader(buf, 1);
  EXPECT_EQ(std::string(buf).find(" 5-Mar"), 40u);
  record->list_file_width = 0;   // 0 means the default padding of 97
  EXPECT_EQ(Title_PrintHeader(buf, 1), 128);
}

TEST_F(Title, NegativePageIs4873) {
  char buf[256];
  EXPECT_EXIT(Title_PrintHeader(buf, -1), ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(MessageNumbers(), std::vector<int>{4873});
}

TEST(TitleNumber, Width) {
  EXPECT_EQ(Title_NumberWidth(0), 1);
  // Title_NumberText returns the digits left by the latest Title_NumberWidth call, so the order of
  // these pairs matters.
  EXPECT_STREQ(Title_NumberText(), "0");
  EXPECT_EQ(Title_NumberWidth(-45), 3);
  EXPECT_STREQ(Title_NumberText(), "-45");
  EXPECT_EQ(Title_NumberWidth(2147483647), 10);
  // Written as a subtraction because 2147483648 does not fit an int. The width of 11 includes the
  // sign.
  EXPECT_EQ(Title_NumberWidth(-2147483647 - 1), 11);
  EXPECT_STREQ(Title_NumberText(), "-2147483648");
}

// ---------------------------------------------------------------------------

class Signals : public CmnTest {};

// The interrupt, the break (the quit signal), a hang-up and a termination
// request all end the run as interrupted.
TEST_F(Signals, InterruptRemovesTemporaryFilesAndEndsWith13) {
  // The child's table of temporary files is out of the parent's reach, so the child passes the
  // file name through this marker file.
  std::string marker = Path("name");
  for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    EXPECT_EXIT(
        {
          Sig_Install(0);
          Tmp_Create();
          WriteText(marker, Tmp_EntryName(0));
          std::raise(s);
          std::exit(0);
        },
        ::testing::ExitedWithCode(13), "")
        << "signal " << s;
    std::vector<uint8_t> n = ReadAll(marker);
    // An empty name would make the Exists check below pass without proving anything.
    ASSERT_FALSE(n.empty());
    EXPECT_FALSE(Exists(std::string(n.begin(), n.end()))) << "signal " << s;
  }
}

TEST_F(Signals, FaultEndsWith15) {
  EXPECT_EXIT(
      {
        Sig_Install(0);
        std::raise(SIGSEGV);
        std::exit(0);
      },
      ::testing::ExitedWithCode(15), "");
  // std::abort raises SIGABRT; the handler exits with 15 before abort can kill the process by
  // signal.
  EXPECT_EXIT(
      {
        Sig_Install(0);
        std::abort();
      },
      ::testing::ExitedWithCode(15), "");
}

TEST_F(Signals, SkipFlagInstallsNothing) {
  // SIGINT is first set to its default action, since a test run may inherit it as ignored. With no
  // handler installed the signal itself kills the child, where the handler would have exited with
  // 13.
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);
        Sig_Install(1);
        std::raise(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(Signals, CppFrontEndWithErrorsWritesRecordBackAndEndsWith7) {
  record->version = Cominf_StrDup(CMN_VERSION_TEXT);
  record->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  std::string p = Path("a.cmn");
  Cominf_Write(CMN_PHASE_DRIVER, p.c_str());
  EXPECT_EXIT(
      {
        COMINF *r = Cominf_Read(CMN_PHASE_FRONT_END, p.c_str());
        r->compiler = 1;
        r->error = 3;
        Sig_Install(0);
        std::raise(SIGILL);
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  // The error count was set only in the child's memory, so finding it in the file shows that the
  // handler wrote the record back before exiting.
  COMINF *back = Read(CMN_PHASE_DRIVER, p);
  EXPECT_EQ(back->error, 3);
  EXPECT_EQ(back->compiler, 1);
  // Without errors, or with extra bit 0, the fault status is 15.
  EXPECT_EXIT(
      {
        COMINF *r = Cominf_Read(CMN_PHASE_FRONT_END, p.c_str());
        r->compiler = 1;
        r->error = 3;
        r->extra_option_c = 1;
        Sig_Install(0);
        std::raise(SIGILL);
        std::exit(0);
      },
      ::testing::ExitedWithCode(15), "");
}

}  // namespace

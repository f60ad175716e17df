// The host layer: child processes and their environment, directory scans,
// paths, signals with a resumable context, and the CP932 conversion.
#include "platform/platform.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

TEST(PlatRun, ExitStatusOfChild) {
  EXPECT_EQ(Plat_Run({"/bin/sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(Plat_Run({"true"}), 0);  // searched in PATH
  EXPECT_EQ(Plat_Run({"\\bin\\sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(Plat_Run({"/bin/sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
  EXPECT_EQ(Plat_Run({"/no/such/program"}), PLAT_RUN_NOT_STARTED);
  EXPECT_EQ(Plat_Run(std::vector<std::string>{}), PLAT_RUN_NOT_STARTED);
}

// A child that asks to end with its parent gets the signal when the parent
// ends, or at once when the parent is gone already.  The grandchild holds the
// write end of a pipe: the read here sees the end of file once it is gone,
// and an alarm bounds a read that would wait for ever.
TEST(PlatRun, ChildEndsWithItsParent) {
  for (bool gone_before : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
      const long self = static_cast<long>(getpid());
      int ready[2];
      if (pipe(ready) != 0) _exit(2);
      if (fork() == 0) {
        close(fds[0]);
        // the request comes after the parent has ended, or before it ends
        while (gone_before && static_cast<long>(getppid()) == self) usleep(1000);
        Plat_EndWithParent(self, SIGTERM);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (;;) pause();
      }
      char c;
      if (!gone_before && read(ready[0], &c, 1) != 1) _exit(4);
      _exit(0);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(middle, &status, 0), middle);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gone before: " << gone_before;
    alarm(30);  // fail-safe: a grandchild that runs on ends the test here
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 0) << "gone before: " << gone_before;
    alarm(0);
    close(fds[0]);
  }
}

TEST(PlatRun, ArgumentsArePassedUnchanged) {
  // A shell would split or expand these; the vector reaches the child as is.
  EXPECT_EQ(Plat_Run({"/bin/sh", "-c", "test \"$1\" = 'a b;*' && test $# = 1", "sh", "a b;*"}),
            0);
}

namespace {
volatile int g_child = 0;
volatile int g_seen = -1;
void noteChild(int) { g_seen = g_child; }
}  // namespace

// A handler that passes signals on to the child finds the child's id, even for a
// signal the child sends the moment it starts; the child itself starts with none
// of the signals blocked that were held back for that.
TEST(PlatRun, SignalsMeetTheChildsId) {
  struct sigaction on = {}, old = {};
  on.sa_handler = noteChild;
  sigemptyset(&on.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &on, &old), 0);
  Plat_SpawnOptions options;
  options.search_path = false;
  options.child_pid = &g_child;
  const char *term[] = {"/bin/sh", "-c", "kill -TERM $PPID", nullptr};
  EXPECT_EQ(Plat_Spawn("/bin/sh", term, options), 0);
  EXPECT_GT(g_seen, 0);
  EXPECT_EQ(g_child, 0);
  // SigBlk of the child: no signal blocked.
  const char *mask[] = {"/bin/sh", "-c", "grep -q '^SigBlk:[[:space:]]*0*$' /proc/self/status", nullptr};
  EXPECT_EQ(Plat_Spawn("/bin/sh", mask, options), 0);
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGTERM));  // the hold ends with the start
  sigaction(SIGTERM, &old, nullptr);
}

TEST(PlatEnv, ChildrenInherit) {
  ASSERT_EQ(Plat_SetEnv("KX_PLAT_TEST", "42"), 0);
  EXPECT_STREQ(Plat_GetEnv("KX_PLAT_TEST"), "42");
  EXPECT_EQ(Plat_Run({"/bin/sh", "-c", "test \"$KX_PLAT_TEST\" = 42"}), 0);
  ASSERT_EQ(Plat_PutEnv("KX_PLAT_TEST=x=y"), 0);
  EXPECT_STREQ(Plat_GetEnv("KX_PLAT_TEST"), "x=y");
  EXPECT_EQ(Plat_PutEnv("=bad"), -1);
  EXPECT_EQ(Plat_PutEnv("novalue"), -1);
  EXPECT_EQ(Plat_SetEnv("A=B", "1"), -1);
  EXPECT_EQ(Plat_UnsetEnv("KX_PLAT_TEST"), 0);
  EXPECT_EQ(Plat_GetEnv("KX_PLAT_TEST"), nullptr);
}

TEST(PlatProcess, SelfPath) {
  std::string self = Plat_SelfPath();
  EXPECT_TRUE(Plat_FileExists(self.c_str()));
  EXPECT_NE(self.find("platform_tests"), std::string::npos);
  EXPECT_GT(Plat_ProcessId(), 0);
}

TEST(PlatWild, Match) {
  struct {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.c", "a.c", true},     {"*.c", "a.cpp", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},     {"*", "", true},         {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxbc", false}, {"A.c", "a.c", false},  {"**.h", "x.h", true},
      {"f?o*", "foo.txt", true}, {"", "", true},         {"", "x", false},
  };
  for (auto &c : cases)
    EXPECT_EQ(Plat_WildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class PlatDir : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kxplat_test_XXXXXX";
    dir = mkdtemp(tmpl);
    for (const char *n : {"b.c", "a.c", "c.h", "a10.c", "a2.c"})
      Touch(dir + "/" + n);
    mkdir((dir + "/sub.c").c_str(), 0777);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static void Touch(const std::string &p) { std::fclose(std::fopen(p.c_str(), "w")); }
  std::string dir;
};

TEST_F(PlatDir, ListIsSortedAndFiltered) {
  std::vector<std::string> got = Plat_ListFiles(dir + "/*.c");
  std::vector<std::string> want = {dir + "/a.c", dir + "/a10.c", dir + "/a2.c", dir + "/b.c"};
  EXPECT_EQ(got, want);
  got = Plat_ListFiles(dir + "\\a?.c");
  EXPECT_EQ(got, std::vector<std::string>{dir + "\\a2.c"});
  got = Plat_ListFiles(dir + "/*.c", true);
  EXPECT_EQ(got.size(), 5u);
  EXPECT_EQ(Plat_ListFiles(dir + "/c.h"), std::vector<std::string>{dir + "/c.h"});
  EXPECT_TRUE(Plat_ListFiles(dir + "/none.h").empty());
  EXPECT_TRUE(Plat_ListFiles(dir + "/nodir/*.c").empty());
}

TEST_F(PlatDir, ExistenceAndPaths) {
  EXPECT_TRUE(Plat_FileExists((dir + "/a.c").c_str()));
  EXPECT_TRUE(Plat_FileExists((dir + "\\a.c").c_str()));
  EXPECT_FALSE(Plat_FileExists((dir + "/zz").c_str()));
  EXPECT_FALSE(Plat_FileExists(nullptr));
  EXPECT_TRUE(Plat_IsDirectory((dir + "/sub.c").c_str()));
  EXPECT_EQ(Plat_AbsolutePath("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(Plat_AbsolutePath("\\a\\b"), "/a/b");
  char *cwd = getcwd(nullptr, 0);
  EXPECT_EQ(Plat_AbsolutePath("x/y"), std::string(cwd) + "/x/y");
  std::free(cwd);
  EXPECT_EQ(Plat_HostPath("a\\b/c"), "a/b/c");
}

TEST_F(PlatDir, UniqueFilesAndRename) {
  std::string a = Plat_UniqueFile(dir, "kx", ".tmp");
  std::string b = Plat_UniqueFile(dir, "kx", ".tmp");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(Plat_FileExists(a.c_str()));
  EXPECT_EQ(Plat_RenameFile(a.c_str(), (dir + "/final").c_str()), 0);
  EXPECT_FALSE(Plat_FileExists(a.c_str()));
  EXPECT_EQ(Plat_RemoveFile((dir + "/final").c_str()), 0);
  EXPECT_EQ(Plat_RemoveFile((dir + "/final").c_str()), -1);
  EXPECT_TRUE(Plat_UniqueFile(dir + "/nodir", "kx", "").empty());
}

// A regular file is mapped; what cannot be mapped (an empty file, a pipe) is
// read; what cannot be read is refused, with nothing held.
TEST_F(PlatDir, FileContents) {
  std::string text(200000, 'x');
  text += "\nend";
  std::string path = dir + "/big.src";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  Plat_FileContents c;
  ASSERT_TRUE(c.load((dir + "\\big.src").c_str()));
  EXPECT_TRUE(c.mapped());
  EXPECT_EQ(std::string(c.data(), c.size()), text);
  // the part given back reads the same when it is touched again
  c.doneBefore(150000);
  c.doneBefore(text.size() + 5000);
  EXPECT_EQ(std::string(c.data(), c.size()), text);

  // a missing file never opened; a directory opens but cannot be read
  EXPECT_FALSE(c.load((dir + "/no-such-file").c_str()));
  EXPECT_FALSE(c.opened());
  EXPECT_FALSE(c.load(dir.c_str()));
  EXPECT_TRUE(c.opened());

  ASSERT_TRUE(c.load((dir + "/a.c").c_str()));  // empty: nothing to map
  EXPECT_FALSE(c.mapped());
  EXPECT_EQ(c.size(), 0u);

  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // a writer of 100000 bytes, more than one read gets from a pipe
  std::FILE *w = popen(("head -c 100000 /dev/zero | tr '\\0' p >" + fifo).c_str(), "r");
  ASSERT_TRUE(w);
  ASSERT_TRUE(c.load(fifo.c_str()));
  pclose(w);
  EXPECT_FALSE(c.mapped());
  EXPECT_EQ(std::string(c.data(), c.size()), std::string(100000, 'p'));

  EXPECT_FALSE(c.load((dir + "/sub.c").c_str()));
  EXPECT_EQ(c.size(), 0u);
  EXPECT_FALSE(c.load((dir + "/none").c_str()));
  EXPECT_FALSE(c.load(nullptr));
}

TEST(PlatClock, Advances) {
  int64_t w0 = Plat_WallClockMs();
  int64_t c0 = Plat_CpuClockMs();
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i)
    x = x + i * 0.5;
  EXPECT_GE(Plat_WallClockMs(), w0);
  EXPECT_GE(Plat_CpuClockMs(), c0);
  EXPECT_GE(c0, 0);
}

TEST(PlatClock, TimeOfDayIsHoursMinutesSecondsAndMilliseconds) {
  char text[9];
  unsigned ms = 1000;
  Plat_TimeOfDay(text, &ms);
  ASSERT_EQ(std::strlen(text), 8u) << text;
  for (int i : {0, 1, 3, 4, 6, 7})
    EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  EXPECT_LT(ms, 1000u);
}

Plat_Context guard;
volatile int caught = 0;

void Resume(int signal_number) {
  caught = signal_number;
  Plat_ResumeContext(guard, 1);
}

TEST(PlatSignal, ResumeAtSavedContextTwice) {
  ASSERT_EQ(Plat_SignalInstall(SIGFPE, Resume), 0);
  for (int round = 0; round < 2; ++round) {
    caught = 0;
    if (PLAT_SAVE_CONTEXT(guard) == 0) {
      std::raise(SIGFPE);
      FAIL() << "handler did not resume";
    }
    // The second round proves the signal is not left blocked.
    EXPECT_EQ(caught, SIGFPE);
  }
  EXPECT_EQ(Plat_SignalDefault(SIGFPE), 0);
}

TEST(PlatSignal, IgnoreAndDefault) {
  ASSERT_EQ(Plat_SignalIgnore(SIGUSR1), 0);
  std::raise(SIGUSR1);  // ignored: still here
  EXPECT_EXIT(
      {
        Plat_SignalDefault(SIGUSR1);
        std::raise(SIGUSR1);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGUSR1), "");
  Plat_SignalDefault(SIGUSR1);
  EXPECT_GE(Plat_SignalMax(), 31);
  EXPECT_EQ(Plat_SignalInstall(SIGUSR1, nullptr), -1);
}

TEST(PlatMbcs, LeadBytes) {
  int leads = 0;
  for (int c = 0; c < 256; ++c)
    leads += Plat_IsLeadByte(static_cast<unsigned char>(c));
  EXPECT_EQ(leads, (0x9f - 0x81 + 1) + (0xfc - 0xe0 + 1));
  EXPECT_TRUE(Plat_IsLeadByte(0x81));
  EXPECT_FALSE(Plat_IsLeadByte(0xa0));
  EXPECT_FALSE(Plat_IsLeadByte('\\'));
}

TEST(PlatMbcs, SourceLeadBytesAreTheNarrowerRange) {
  // sources take 0x81-0x9f and 0xe0-0xef; 0xf0-0xfc lead only in listings
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    bool source = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xef);
    EXPECT_EQ(Plat_IsSourceLeadByte(static_cast<unsigned char>(c)), source);
    if (source) {
      EXPECT_TRUE(Plat_IsLeadByte(static_cast<unsigned char>(c)));
    }
  }
  EXPECT_TRUE(Plat_IsLeadByte(0xfc));
  EXPECT_FALSE(Plat_IsSourceLeadByte(0xf0));
}

TEST(PlatPath, PartsOfANameWithEitherSeparator) {
  struct Case {
    const char *path, *base, *directory;
    size_t extension;  // npos: none
  };
  const size_t none = std::string::npos;
  const Case cases[] = {
      {"a.obj", "a.obj", "", 1},
      {"dir/a.obj", "a.obj", "dir/", 5},
      {"dir\\sub\\a.b.c", "a.b.c", "dir\\sub\\", 11},
      {"d.x/name", "name", "d.x/", none},  // a dot in a directory is no extension
      {"/abs/", "", "/abs/", none},
      {"", "", "", none},
      {"C:\\w/.hidden", ".hidden", "C:\\w/", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Plat_BaseName(c.path), c.base);
    EXPECT_EQ(Plat_DirectoryOf(c.path), c.directory);
    EXPECT_EQ(Plat_ExtensionStart(c.path), c.extension);
    EXPECT_STREQ(Plat_FileNamePart(c.path), c.base);
    EXPECT_EQ(Plat_FileNameStart(c.path), std::string(c.directory).size());
  }
  EXPECT_EQ(Plat_WithSeparator("tmp"), "tmp/");
  EXPECT_EQ(Plat_WithSeparator("tmp\\"), "tmp\\");
  EXPECT_EQ(Plat_WithSeparator(""), "/");
  for (const char *rooted : {"/x", "\\x", "c:\\x", "Z:/x"}) EXPECT_TRUE(Plat_IsRootedPath(rooted)) << rooted;
  for (const char *relative : {"x/y", "c:x", "1:/x", ":/x", ""}) EXPECT_FALSE(Plat_IsRootedPath(relative)) << relative;
}

TEST(PlatMbcs, ShiftJisConversion) {
  EXPECT_EQ(Plat_ToShiftJis("abc"), "abc");
  EXPECT_EQ(Plat_ToShiftJis("日本語"), "\x93\xfa\x96\x7b\x8c\xea");
  EXPECT_EQ(Plat_ToShiftJis("表"), "\x95\x5c");  // second byte is a backslash
  EXPECT_EQ(Plat_ToShiftJis("a\xf0\x9f\x98\x80z"), "a?z");  // no CP932 form
  EXPECT_EQ(Plat_ToShiftJis("a\xffz"), "a\xffz");          // not UTF-8: kept
  EXPECT_EQ(Plat_FromShiftJis("\x93\xfa\x96\x7b\x8c\xea"), "日本語");
  std::string big;
  for (int i = 0; i < 500; ++i)
    big += "メモリ";
  EXPECT_EQ(Plat_ToShiftJis(big).size(), 3000u);
}

TEST(PlatMbcs, WriteShiftJis) {
  FILE *f = tmpfile();
  EXPECT_EQ(Plat_PrintShiftJis(f, "%s = %d\n", "時間", 5), 9);
  std::rewind(f);
  char buf[32] = {};
  size_t n = std::fread(buf, 1, sizeof buf, f);
  EXPECT_EQ(std::string(buf, n), "\x8e\x9e\x8a\xd4 = 5\n");
  std::fclose(f);
  EXPECT_EQ(Plat_WriteShiftJis(nullptr, "x"), -1);
}

}  // namespace

// SOURCE_DATE_EPOCH: only a decimal count of seconds (to the end of the year
// 9999) is taken, shown in UTC; anything else is refused with the clock kept.
TEST(PlatBuildTime, SourceDateEpoch) {
  struct Case {
    const char *value;
    bool accepted;
    std::time_t when;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"1700000000", true, 1700000000},
      {"0001700000000", false, 0},  // longer than the largest count's 12 digits
      {"253402300799", true, 253402300799},
      {"253402300800", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"12ab", false, 0},
      {"1e9", false, 0},
      {"0x10", false, 0},
  };
  const char *saved = std::getenv("SOURCE_DATE_EPOCH");
  const std::string old = saved ? saved : "";
  for (const Case &c : cases) {
    setenv("SOURCE_DATE_EPOCH", c.value, 1);
    std::time_t when = 0;
    bool utc = false;
    EXPECT_EQ(Plat_BuildTime(&when, &utc), c.accepted) << "'" << c.value << "'";
    if (c.accepted) {
      EXPECT_EQ(when, c.when) << c.value;
      EXPECT_TRUE(utc) << c.value;
    } else {
      EXPECT_FALSE(utc) << c.value;
    }
  }
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  std::time_t when;
  bool utc;
  ASSERT_TRUE(Plat_BuildTime(&when, &utc));
  std::tm parts{};
  ASSERT_TRUE(Plat_BuildTimeParts(when, utc, &parts));
  // 2023-11-14 22:13:20 UTC, whatever the local zone
  EXPECT_EQ(parts.tm_year, 123);
  EXPECT_EQ(parts.tm_mon, 10);
  EXPECT_EQ(parts.tm_mday, 14);
  EXPECT_EQ(parts.tm_hour, 22);
  EXPECT_EQ(parts.tm_min, 13);
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_TRUE(Plat_BuildTime(&when, &utc));
  EXPECT_FALSE(utc);
  if (saved) setenv("SOURCE_DATE_EPOCH", old.c_str(), 1);
}

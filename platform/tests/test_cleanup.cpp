// The registry of files to remove, outputs through a temporary and the ending
// signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/cleanup.h"
#include "platform/dir.h"
#include "platform/fs.h"

namespace {

std::string Scratch(const char *leaf) {
  return Plat_TempDirectory() + "/plat_cleanup_" + std::to_string(getpid()) + "_" + leaf;
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Files whose names start with `prefix` in the scratch directory.
size_t Leftovers(const std::string &prefix) { return Plat_ListFiles(prefix + "*").size(); }

TEST(Cleanup, RegistryRemovesWhatIsRegisteredOnly) {
  std::string kept = Scratch("kept"), gone = Scratch("gone"), forgotten = Scratch("forgotten");
  for (const std::string &p : {kept, gone, forgotten}) WriteAll(p, "x");
  int a = Plat_CleanupAdd(gone.c_str());
  int b = Plat_CleanupAdd(forgotten.c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Plat_CleanupForget(b);
  EXPECT_EQ(Plat_CleanupCount(), 1);
  Plat_CleanupRemoveAll();
  EXPECT_EQ(Plat_CleanupCount(), 0);
  EXPECT_TRUE(Plat_FileExists(kept.c_str()));
  EXPECT_FALSE(Plat_FileExists(gone.c_str()));
  EXPECT_TRUE(Plat_FileExists(forgotten.c_str()));
  Plat_RemoveFile(kept.c_str());
  Plat_RemoveFile(forgotten.c_str());
}

// A work directory goes with what is in it, one level of sub-directories
// too (many entries, so that the directory is read in several pieces while
// it is emptied); a forgotten one stays.
TEST(Cleanup, RegistryRemovesWorkDirectories) {
  std::string dir = Scratch("workdir"), kept = Scratch("keptdir");
  ASSERT_EQ(Plat_MakeDirectory(dir.c_str()), 0);
  ASSERT_EQ(Plat_MakeDirectory((dir + "/sub").c_str()), 0);
  ASSERT_EQ(Plat_MakeDirectory(kept.c_str()), 0);
  for (int i = 0; i < 300; ++i) WriteAll(dir + "/file-with-a-longer-name-" + std::to_string(i), "x");
  WriteAll(dir + "/sub/inner", "x");
  WriteAll(kept + "/k", "x");
  int a = Plat_CleanupAddDirectory((dir + "/").c_str());
  int b = Plat_CleanupAddDirectory(kept.c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Plat_CleanupForgetDirectory(b);
  Plat_CleanupRemoveAll();
  EXPECT_FALSE(Plat_FileExists(dir.c_str()));
  EXPECT_TRUE(Plat_FileExists((kept + "/k").c_str()));
  Plat_RemoveFile((kept + "/k").c_str());
  Plat_RemoveDirectory(kept.c_str());
  std::string huge(5000, 'a');
  EXPECT_EQ(Plat_CleanupAddDirectory(huge.c_str()), -1);
}

TEST(Cleanup, RegistryRefusesWhenFullOrTooLong) {
  std::string huge(5000, 'a');
  EXPECT_EQ(Plat_CleanupAdd(huge.c_str()), -1);
  EXPECT_EQ(Plat_CleanupAdd(nullptr), -1);
  std::vector<int> slots;
  for (int i = 0; i < PLAT_CLEANUP_MAX; ++i) slots.push_back(Plat_CleanupAdd("/nonexistent/x"));
  EXPECT_EQ(Plat_CleanupAdd("/nonexistent/y"), -1);
  for (int s : slots) Plat_CleanupForget(s);
  EXPECT_EQ(Plat_CleanupCount(), 0);
}

// The earlier output stays as it was until the new one is complete; a failed
// or abandoned output leaves it and no temporary.
TEST(Cleanup, OutputReplacesOnlyWhenCommitted) {
  std::string target = Scratch("out.obj");
  WriteAll(target, "old");
  struct Case {
    const char *name;
    bool commit;
    const char *expected;
  } cases[] = {{"abandoned", false, "old"}, {"committed", true, "new"}};
  for (const Case &c : cases) {
    WriteAll(target, "old");
    Plat_Output out;
    std::FILE *f = Plat_OutputOpen(&out, target.c_str(), "wb");
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(Plat_CleanupCount(), 1) << c.name;
    std::fputs("new", f);
    std::fflush(f);
    EXPECT_EQ(ReadAll(target), "old") << c.name;
    if (c.commit) EXPECT_TRUE(Plat_OutputCommit(&out, f)) << c.name;
    else Plat_OutputAbandon(&out, f);
    EXPECT_EQ(ReadAll(target), c.expected) << c.name;
    EXPECT_EQ(Plat_CleanupCount(), 0) << c.name;
    EXPECT_EQ(Leftovers(target + "."), 0u) << c.name;
  }
  Plat_RemoveFile(target.c_str());
}

// A file set aside comes back as it was; a missing file or a device is not
// moved.
TEST(Cleanup, SetAsideAndPutBack) {
  std::string target = Scratch("aside.obj");
  WriteAll(target, "old");
  std::string aside = Plat_SetAside(target.c_str());
  ASSERT_FALSE(aside.empty());
  EXPECT_FALSE(Plat_FileExists(target.c_str()));
  WriteAll(target, "new");
  EXPECT_TRUE(Plat_PutBack(aside, target.c_str()));
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(Plat_FileExists(aside.c_str()));
  Plat_RemoveFile(target.c_str());
  EXPECT_EQ(Plat_SetAside(target.c_str()), "");
  EXPECT_EQ(Plat_SetAside("/dev/null"), "");
  EXPECT_TRUE(Plat_FileExists("/dev/null"));
  EXPECT_FALSE(Plat_PutBack("", target.c_str()));
}

// A device is written in place, never renamed over.
TEST(Cleanup, OutputToDeviceIsWrittenInPlace) {
  Plat_Output out;
  std::FILE *f = Plat_OutputOpen(&out, "/dev/null", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(out.direct);
  EXPECT_EQ(Plat_CleanupCount(), 0);
  std::fputs("x", f);
  EXPECT_TRUE(Plat_OutputCommit(&out, f));
  EXPECT_TRUE(Plat_FileExists("/dev/null"));
}

TEST(Cleanup, OutputInMissingDirectoryFails) {
  Plat_Output out;
  EXPECT_EQ(Plat_OutputOpen(&out, "/nonexistent_dir_kx/a.obj", "wb"), nullptr);
  EXPECT_EQ(Plat_CleanupCount(), 0);
  EXPECT_EQ(Plat_OutputOpen(&out, "", "wb"), nullptr);
}

// An ending signal in the middle of a write: the handler removes the
// temporary, the earlier output stays and the run ends with its status.
int g_status_on_signal = 0;
void EndRun(int) {
  Plat_CleanupRemoveAll();
  _exit(g_status_on_signal);
}

TEST(Cleanup, EndingSignalMidWriteLeavesEarlierOutput) {
  std::string target = Scratch("mid.obj");
  for (int s : PLAT_ENDING_SIGNALS) {
    WriteAll(target, "old");
    EXPECT_EXIT(
        {
          g_status_on_signal = 13;
          Plat_InstallEndingHandler(EndRun);
          Plat_Output out;
          std::FILE *f = Plat_OutputOpen(&out, target.c_str(), "wb");
          if (f == nullptr) _exit(1);
          std::fputs("partial", f);
          std::fflush(f);
          raise(s);
          _exit(2);
        },
        ::testing::ExitedWithCode(13), "")
        << "signal " << s;
    EXPECT_EQ(ReadAll(target), "old") << "signal " << s;
    EXPECT_EQ(Leftovers(target + "."), 0u) << "signal " << s;
  }
  Plat_RemoveFile(target.c_str());
}

// After a hold a request is dropped with the process.
TEST(Cleanup, HeldSignalsEndNothing) {
  EXPECT_EXIT(
      {
        g_status_on_signal = 13;
        Plat_InstallEndingHandler(EndRun);
        Plat_HoldEndingSignals();
        raise(SIGINT);
        raise(SIGQUIT);
        _exit(Plat_EndingSignalsHeld() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // Released again, a request that came while held is taken at once.
  EXPECT_EXIT(
      {
        g_status_on_signal = 13;
        Plat_InstallEndingHandler(EndRun);
        Plat_HoldEndingSignals();
        raise(SIGHUP);
        Plat_ReleaseEndingSignals();
        _exit(Plat_EndingSignalsHeld() ? 4 : 5);
      },
      ::testing::ExitedWithCode(13), "");
  EXPECT_TRUE(Plat_IsEndingSignal(SIGQUIT));
  EXPECT_FALSE(Plat_IsEndingSignal(SIGSEGV));
}

}  // namespace

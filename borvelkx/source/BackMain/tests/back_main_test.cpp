// Start-up services: unit-file names, the guarded evaluation through the
// signal handler, the message-file snapshot, the configuration-file set-up
// and the internal-error routine's ends.
#include "BackMain/back_main.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(BackMain, CifFileNames) {
    struct { const char* name; int is_cif; } cases[] = {
        {"a.cif", 1}, {".cif", 1}, {"cif", 0}, {"a.CIF", 0}, {"a.cif.o", 0}, {"dir/x.cif", 1}, {"", 0}};
    for (auto& c : cases) EXPECT_EQ(IsCifFileName(c.name), c.is_cif) << c.name;
}

TEST(BackMain, GuardedEvaluationResumesAtTheJumpPoint) {
    Sig_InstallAll();
    volatile int resumed = 0;
    Sig_MarkCaught(SIGFPE);
    if (PLAT_SAVE_CONTEXT(signal_guard) == 0) {
        std::raise(SIGFPE);
    } else {
        resumed = 1;
    }
    Sig_RestoreHandler(SIGFPE);
    EXPECT_EQ(resumed, 1);
    Sig_ResetAll();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BackMain, MessageFileSnapshotRestoresTheFileAsAFunctionFoundIt) {
    if (!retryMemSection) CreateMemSection(&retryMemSection, "&retryMemSection");
    std::string path = ::testing::TempDir() + "snapshot_bef.txt";
    std::string before(1234, 'x');
    before += "\nP1 -  -  1 \"3\"\n";
    std::ofstream(path) << before;
    LogicalMsg_FileName = path.c_str();
    SaveMessageFile();
    std::ofstream(path, std::ios::app) << "l1L3 -  -  half a rec";
    RestoreMessageFile();
    EXPECT_EQ(ReadFile(path), before);
    // an empty file leaves an empty snapshot, which is not written back
    std::ofstream(path, std::ios::trunc).close();
    SaveMessageFile();
    std::ofstream(path, std::ios::app) << "kept\n";
    RestoreMessageFile();
    EXPECT_EQ(ReadFile(path), "kept\n");
    LogicalMsg_FileName = nullptr;
    std::remove(path.c_str());
}

TEST(BackMainDeathTest, ConfigurationFileSetUp) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            unsetenv("KXC_LIB");
            SetupCommandConfigFile();
        },
        ::testing::ExitedWithCode(9), "");
    EXPECT_EXIT(
        {
            setenv("KXC_LIB", "/tmp", 1);
            setenv("ORVEL_CMD_CONFIGFILE_C", "/nonexistent/x.acf", 1);
            SetupCommandConfigFile();
        },
        ::testing::ExitedWithCode(9), "");
    EXPECT_EXIT(
        {
            setenv("KXC_LIB", "/some/lib", 1);
            unsetenv("ORVEL_CMD_CONFIGFILE_C");
            SetupCommandConfigFile();
            std::exit(std::string(std::getenv("ORVEL_CMD_CONFIGFILE_C")) == "/some/lib/borvelkx.acf" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BackMainDeathTest, InternalErrorsEndWith11) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(LogicalError("x/y/z.cpp", 3, 9, "bad level", nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(LogicalError("x/y/z.cpp", 3, 4, "level four", "extra"), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(
        {
            opt_back_print_error = 1;
            LogicalError("src/Dir/file.cpp", 42, 1, "t", nullptr);
        },
        ::testing::ExitedWithCode(11), "Internal Error: <Dir:42>");
}

}  // namespace

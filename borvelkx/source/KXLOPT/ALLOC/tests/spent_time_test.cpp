/* The allocator's phase timers on a clock that the test moves by hand, and the
 * report's layout for a known set of labels. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "KXLOPT/ALLOC/alloc_main.h"
#include "MD/register_table.h"
#include "KXLOPT/ALLOC/spent_time.h"
#include "Option/kx_option.h"

namespace {

// Time in milliseconds, which the tests set directly; the timers report seconds, so an interval of
// 1500 counts as 1.5.
int64_t fake_now;
int64_t fake_clock(void) { return fake_now; }

// Puts the fake clock behind SpentTime_Clock and turns the timing option on before SpentTime_Init,
// so that no test depends on real time. The saved clock goes back in TearDown because the pointer
// is global.
struct SpentTime : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        saved_clock = SpentTime_Clock;
        SpentTime_Clock = fake_clock;
        fake_now = 0;
        opt_lopt_alloc_time = 1;
        SpentTime_Init();
    }
    int64_t (*saved_clock)(void) = nullptr;
    void TearDown() override
    {
        SpentTime_Clock = saved_clock;
        opt_lopt_alloc_time = 0;
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
    }
    static void run(const char* label, int64_t from, int64_t to)
    {
        fake_now = from;
        SpentTime_Start(label);
        fake_now = to;
        SpentTime_Stop(label);
    }
};

TEST_F(SpentTime, IntervalsAddUpPerLabelAndInTheTotals)
{
    // ControlFlow gets 1.5 + 0.5 = 2.0 from two intervals. All four add up to 3.25, and the real
    // total drops the 1.0 of _inner.
    run("ControlFlow", 0, 1500);
    run("DataFlow", 2000, 2250);
    run("ControlFlow", 3000, 3500);
    run("_inner", 4000, 5000);
    ASSERT_NE(SpentTime_Find("ControlFlow"), nullptr);
    EXPECT_FLOAT_EQ(SpentTime_Find("ControlFlow")->spent, 2.0f);
    EXPECT_FLOAT_EQ(SpentTime_Find("DataFlow")->spent, 0.25f);
    EXPECT_FLOAT_EQ(SpentTime_Total(), 3.25f);
    EXPECT_FLOAT_EQ(SpentTime_RealTotal(), 2.25f) << "a label with '_' stays out of the real total";

    /* a second start wins; a second stop adds the time since that start again */
    fake_now = 10000;
    SpentTime_Start("DataFlow");
    fake_now = 11000;
    SpentTime_Start("DataFlow");
    // The start at 10000 is lost. This stop adds 11500 - 11000 = 0.5, and the next one 12000 -
    // 11000 = 1.0.
    fake_now = 11500;
    SpentTime_Stop("DataFlow");
    fake_now = 12000;
    SpentTime_Stop("DataFlow");
    EXPECT_FLOAT_EQ(SpentTime_Find("DataFlow")->spent, 0.25f + 0.5f + 1.0f);
    EXPECT_DEATH(SpentTime_Stop("never"), "");
}

TEST_F(SpentTime, TableGrowsByThirtyTwoAndKeepsEarlierTimes)
{
    // Each label keeps its own buffer until the lookups are done, so the names stay valid and
    // distinct even if the table holds only pointers.
    char label[40][16];
    for (int i = 0; i < 33; ++i) {
        std::snprintf(label[i], sizeof label[i], "phase%02d", i);
        // Every length differs, so a time that landed in the wrong entry would show. From i = 10
        // on an interval ends after the next one starts (11100 against 11000), which does no harm
        // as each label is timed from its own start.
        run(label[i], i * 1000, i * 1000 + 100 * (i + 1));
    }
    EXPECT_EQ(SpentTime_Capacity(), 64);
    for (int i = 0; i < 33; ++i)
        EXPECT_FLOAT_EQ(SpentTime_Find(label[i])->spent, 0.1f * (float)(i + 1)) << label[i];
}

TEST_F(SpentTime, ReportLayout)
{
    char dir[] = "/tmp/spent_time_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    /* the folder the process is in, which the shell's PWD need not name */
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The report goes to a relative path built from RA_FunctionScopeName, so the test works inside
    // its own temporary folder.
    ASSERT_EQ(chdir(dir), 0);
    std::snprintf(RA_FunctionScopeName, sizeof RA_FunctionScopeName, "%s", "main_1");
    run("DataFlow", 0, 1000);  /* 8 characters: the longest */
    run("Cntl", 1000, 1500);
    SpentTime_Report();
    std::ifstream in("SPENT_TIME_main_1");
    std::stringstream text;
    text << in.rdbuf();
    const std::string rule = "\t" + std::string(22, '-') + "\n";
    // Labels are padded to the longest phase name, 8 here, so Cntl gets four blanks and Total
    // three. RealTotal has 9 characters and pushes its value one column right.
    const std::string expected = rule + "\tPhaseName  SpentTime\n" + rule + /* */
                                 "\tDataFlow" + "    " + "   1.00\n" +   /* */
                                 "\tCntl    " + "    " + "   0.50\n" + rule + /* */
                                 "\tTotal" + std::string(3, ' ') + "    " + "   1.50\n" + /* */
                                 "\tRealTotal" + "    " + "   1.50\n" + rule;
    EXPECT_EQ(text.str(), expected);
    // The report must be deleted first, since rmdir removes only an empty folder.
    std::remove("SPENT_TIME_main_1");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

} // namespace

// The pipeliner's loop-range lists, the preload-latency reduction and its
// edges, the reports and the dump-file names.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string captured(void (*print)())
{
    char* buf = nullptr;
    size_t size = 0;
    Swpl_DumpFile = open_memstream(&buf, &size);
    print();
    std::fclose(Swpl_DumpFile);
    Swpl_DumpFile = nullptr;
    std::string s(buf, size);
    std::free(buf);
    return s;
}

struct SwplReportTest : ::testing::Test {
    SwplStatistics saved{};
    void SetUp() override
    {
        saved = Swpl_Statistics;
        std::memset(static_cast<void*>(&Swpl_Statistics), 0, sizeof Swpl_Statistics);
        Swpl_ClearLoopRecord();
    }
    void TearDown() override
    {
        Swpl_Statistics = saved;
        Swpl_ClearLoopRecord();
    }
};

TEST(SwplRangeList, MatchesNumbersAndRanges)
{
    const struct { int32_t n; const char* list; int32_t in; } cases[] = {
        {2, "2", 1},       {1, "2", 0},         {3, "1-3:7", 1},     {7, "1-3:7", 1},      {5, "1-3:7", 0},
        {4, "3:5-9:12", 0}, {9, "3:5-9:12", 1}, {12, "3:5-9:12", 1}, {13, "3:5-9:12", 0}, {10, "10", 1},
        /* the first matching item decides before the rest is read */
        {1, "1:x", 1}};
    for (const auto& c : cases) EXPECT_EQ(Swpl_IsInRangeList(c.n, c.list), c.in) << c.n << " in " << c.list;
}

TEST(SwplRangeList, MalformedListsAreInternalErrors)
{
    EXPECT_EXIT(Swpl_IsInRangeList(1, "3-3"), ::testing::ExitedWithCode(11), "Illegal range of region");
    EXPECT_EXIT(Swpl_IsInRangeList(1, "5-2"), ::testing::ExitedWithCode(11), "Illegal range of region");
    for (const char* bad : {"a1", "1,2", "1:", "-3", "1--3", "1:x", "", "2-"})
        EXPECT_EXIT(Swpl_IsInRangeList(99, bad), ::testing::ExitedWithCode(11), "unexpected character") << bad;
}

TEST_F(SwplReportTest, StatisticsWithoutLoops)
{
    Swpl_Statistics.maxFR = 3;
    Swpl_Statistics.sumFR = 3;
    Swpl_Statistics.regAllocs = 2;
    const std::string s = captured([] { Swpl_PrintStatistics(Swpl_Dump()); });
    EXPECT_NE(s.find("Modulo Schedule Info.:<<\n  Number of Loops:   0[Success   0/Fail   0/Not Applicable   0]\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("  II-MinII:            Min  0/Max  0/Avg  0.00\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  Number of FR: Max  1.50/Avg  0.75\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  Number of DAG Node: Max   0/Avg  0.00\n  Number of MPYXXX created   :  0\n>>\n"),
              std::string::npos)
        << s;
}

TEST_F(SwplReportTest, LoopReportLists)
{
    Swpl_LoopRecord.status = SWPL_STAT_EXPAND_FAIL;
    Swpl_LoopRecord.bodyBlock = 7;
    Swpl_LoopRecord.MII = 2;
    Swpl_LoopRecord.II = 3;
    Swpl_LoopRecord.maxII = 9;
    for (int32_t b : {12, 13, 14}) Swpl_RecordBlock(&Swpl_LoopRecord.REM, b);
    Swpl_RecordBlock(&Swpl_LoopRecord.K, 5);
    Swpl_RecordBlock(&Swpl_LoopRecord.K, 6);
    Swpl_Statistics.loops = 4;
    const std::string s = captured(Swpl_PrintLoopReport);
    EXPECT_EQ(s.rfind("SWPL 04/BB07/DO 0/Line 0/L0<<[Predict LEN=0/Expand Fail]\n", 0), 0u) << s;
    EXPECT_NE(s.find("  II:     <2-3-9>\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  LOOP:   <P={}/ K={BB05, BB06}/ E={}\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  REM:    <BB12, BB13, BB14>\n  SHORT:  <>\n"), std::string::npos) << s;
    Swpl_LoopRecord.status = 9;
    EXPECT_EXIT(Swpl_PrintLoopReport(), ::testing::ExitedWithCode(11), "Unknown loop stat");
}

// The PVP latency reduction: 10 gives 7, 40 gives 28 and then 19; it ends
// at 0, and a ratio of 1 or more (or none) cannot lower the latency at all.
TEST(SwplPreloadLatency, Reduction)
{
    const struct { int32_t L; double ratio; int32_t reduced; } cases[] = {
        {10, 0.7, 7}, {40, 0.7, 28}, {28, 0.7, 19}, {1, 0.7, 0}, {0, 0.7, 0}, {3, 0.5, 1}, {10, 1.0, 10}, {10, 1.5, 10},
        {10, 0.0, 10}, {10, -0.5, 10}, {2, 0.9, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Swpl_ReducedPreloadLatency(c.L, c.ratio), c.reduced) << c.L << " x " << c.ratio;
}

// Lowering the raised edges from a preload latency of 10 to 7: above the
// new latency they lose 3, at or below it they stay.
TEST(SwplRaisedLatencies, Lowering)
{
    DAG* dag = DAG_New();
    DAGNode* p = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* a = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* b = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAGNode* c = DAG_NewNode(dag, nullptr, 0, 0, 0);
    DAG_AddEdge(dag, p, a, 12, 0, DEP_FLOW);
    DAG_AddEdge(dag, p, b, 10, 0, DEP_FLOW);
    DAG_AddEdge(dag, p, c, 7, 0, DEP_FLOW);
    BAG* raised = BAG_Create(4);
    for (DAGEdge* e = p->succEdges; e; e = e->next) BAG_Add(raised, e);
    Swpl_AdjustRaisedLatencies(raised, 7 - 10, 7);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(p->succEdges, a)), 9);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(p->succEdges, b)), 7);
    EXPECT_EQ(DAGEdge_Latency(DAGNode_FindEdge(p->succEdges, c)), 7);
    EXPECT_EQ(DAGEdge_Kinds(DAGNode_FindEdge(p->succEdges, a)), static_cast<uint32_t>(DEP_FLOW));
    EXPECT_EXIT(Swpl_AdjustRaisedLatencies(raised, -20, 0), ::testing::ExitedWithCode(11), "negative latency");
    SwplMem_ReleaseAll();
}

TEST(SwplDumpPoint, FileNames)
{
    char name[200];
    Swpl_DumpFileName(name, sizeof name, "LOPT_AfterBBMerge", "f", 3);
    EXPECT_STREQ(name, "LOPT_AfterBBMerge_f_3");
    // a name never names a folder
    Swpl_DumpFileName(name, sizeof name, "LOPT_BeforeMoveInvIF", "../a/b\\c:d", 12);
    EXPECT_STREQ(name, "LOPT_BeforeMoveInvIF_.._a_b_c_d_12");
    const std::string longName(2000, 'x');
    char big[1200];
    Swpl_DumpFileName(big, sizeof big, "P", longName.c_str(), 1);
    EXPECT_EQ(std::strlen(big), 2u + 1024u + 2u);
}

} // namespace

#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

namespace {

// The driver's outcomes on a hand-made loop x = @p; s = s + x; p = p + 4
// counted by n: each failure leaves the loop's code, its counters, its
// per-loop status and its result code.
struct SwplDriverTest : SwplLoopFixture {
    SwplStatistics saved{};
    void SetUp() override
    {
        SwplLoopFixture::SetUp();
        saved = Swpl_Statistics;
        std::memset(static_cast<void*>(&Swpl_Statistics), 0, sizeof Swpl_Statistics);
    }
    void TearDown() override
    {
        Swpl_Statistics = saved;
        opt_lopt_modulo_schedule_max_node_count = 60;
        opt_lopt_modulo_schedule_target_loops = nullptr;
        SwplLoopFixture::TearDown();
    }
    Loop* build(bool counted)
    {
        body({load('x', 'p', 8), add('s', 's', 'x'), addImm('p', 'p', 4)}, 'n', "s");
        Loop* l = loop();
        if (counted) {
            l->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT | LOOP_IS_LOOP_LENGTH_FIXED_AT_ENTRY;
            l->PredictedLoopLength = 100;
        }
        Swpl_Statistics.loops = 1;
        return l;
    }
    int32_t code(Loop* l) { return l->LowLevelLoopInfo_->Swpl->SwplStatus; }
};

// The verdict of each outcome code: pipelined for 1 and 2, otherwise not,
// the code its reason; codes outside 1 to 18 leave the record alone.
TEST(SwplPvResult, VerdictOfEachCode)
{
    struct Case {
        int32_t code, result, reason;
    };
    const Case cases[] = {{1, LOOP_PV_VECTORIZED, 1}, {2, LOOP_PV_VECTORIZED, 2},   {3, LOOP_PV_NOT_VECTORIZED, 3},
                          {14, LOOP_PV_NOT_VECTORIZED, 14}, {18, LOOP_PV_NOT_VECTORIZED, 18}, {0, LOOP_PV_NONE, 0},
                          {19, LOOP_PV_NONE, 0},        {-1, LOOP_PV_NONE, 0}};
    for (const Case& c : cases) {
        Loop l{};
        Swpl_StorePvResult(&l, c.code);
        EXPECT_EQ(l.PvResult, c.result) << "code " << c.code;
        EXPECT_EQ(l.PvReason, c.reason) << "code " << c.code;
    }
    Swpl_StorePvResult(nullptr, 1);
}

TEST_F(SwplDriverTest, WithoutTripCount)
{
    Loop* l = build(false);
    const std::string before = blockText(l->BBlockList->block);
    EXPECT_EQ(Swpl_PipelineLoop(l, 0, 'D'), 0);
    EXPECT_EQ(code(l), SWPL_RESULT_NO_TRIP_COUNT);
    // the STF file reads the verdict from the loop's own record
    EXPECT_EQ(l->PvResult, LOOP_PV_NOT_VECTORIZED);
    EXPECT_EQ(l->PvReason, SWPL_RESULT_NO_TRIP_COUNT);
    EXPECT_EQ(Swpl_Statistics.naBct, 1);
    EXPECT_EQ(Swpl_Statistics.notApplicable, 1);
    EXPECT_EQ(Swpl_LoopRecord.status, SWPL_STAT_UNAPPLICABLE);
    EXPECT_EQ(blockText(l->BBlockList->block), before);
}

TEST_F(SwplDriverTest, TooManyNodes)
{
    Loop* l = build(true);
    opt_lopt_modulo_schedule_max_node_count = 2;
    EXPECT_EQ(Swpl_PipelineLoop(l, 0, 'D'), 0);
    EXPECT_EQ(code(l), SWPL_RESULT_TOO_LARGE);
    EXPECT_EQ(l->PvResult, LOOP_PV_NOT_VECTORIZED);
    EXPECT_EQ(l->PvReason, SWPL_RESULT_TOO_LARGE);
    EXPECT_EQ(Swpl_Statistics.naNode, 1);
    EXPECT_EQ(Swpl_Statistics.dags, 1);
    EXPECT_GT(Swpl_LoopRecord.dagNodes, 2);
}

TEST_F(SwplDriverTest, OutsideTheTargetLoops)
{
    Loop* l = build(true);
    char list[] = "2-5";
    opt_lopt_modulo_schedule_target_loops = list;
    EXPECT_EQ(Swpl_PipelineLoop(l, 0, 'D'), 0);
    EXPECT_EQ(Swpl_Statistics.naExp, 1);
    EXPECT_EQ(Swpl_Statistics.notApplicable, 1);
    EXPECT_EQ(Swpl_Statistics.dags, 0);
    EXPECT_EQ(code(l), 0); // no result code for a loop the options leave out
    EXPECT_EQ(l->PvResult, LOOP_PV_NONE);
}

// Without a machine model no instruction holds a resource and no latency
// is known: MII is 0 and no schedule is searched.
TEST_F(SwplDriverTest, NoScheduleWithoutModel)
{
    Loop* l = build(true);
    const std::string before = blockText(l->BBlockList->block);
    EXPECT_EQ(Swpl_PipelineLoop(l, 0, 'D'), 0);
    EXPECT_EQ(code(l), SWPL_RESULT_NO_GAIN);
    EXPECT_EQ(l->PvReason, SWPL_RESULT_NO_GAIN);
    EXPECT_EQ(Swpl_Statistics.failKernel, 1);
    EXPECT_EQ(Swpl_Statistics.fail, 1);
    EXPECT_EQ(Swpl_LoopRecord.status, SWPL_STAT_KERNEL_FAIL);
    // the prefetch pass reads the loop's II: the maximum II of the failed search
    EXPECT_GT(l->SwplLoopWord, 0);
    EXPECT_EQ(l->SwplLoopWord, l->LowLevelLoopInfo_->Swpl->PredictedII);
    EXPECT_EQ(blockText(l->BBlockList->block), before);
}

} // namespace

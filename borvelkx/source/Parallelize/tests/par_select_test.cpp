/*
 * Tests the choice of loops to run in parallel on hand-built loops: whether a loop pays, how its
 * iterations are divided and whether a nest is tested at all. A test writes its inputs into the
 * records Par_LoopInfo returns, calls the selection functions and reads the verdict from the
 * return value and the flag bits. The options are globals, so the fixture saves them before a test
 * and restores them after it. The last test covers the global distribution state instead.
 */
#include <gtest/gtest.h>

#include "Option/kx_option.h"
#include "IPS_Parallelize/ips_queries.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_distribute.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_select.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

// The expected rows below rest on the values SetUp gives the options: threshold 100, fork 500,
// minimum length 4 and no cyclic option.
struct ParSelectTest : ParFixture {
    double saved_granularity = 0, saved_fork = 0;
    int32_t saved_min_length = 0, saved_depth = 0, saved_cyclic = 0;
    ParallelDirective directive{};

    void SetUp() override
    {
        ParFixture::SetUp();
        saved_granularity = opt_par_min_granularity_of_loop;
        saved_fork = opt_par_fork_overhead;
        saved_min_length = opt_par_min_loop_length;
        // Saved but not set here: the nest depth test picks its own limit and relies on TearDown
        // to put the old one back.
        saved_depth = opt_par_max_nest_depth;
        saved_cyclic = opt_par_cyclic;
        opt_par_min_granularity_of_loop = 100.0;
        opt_par_fork_overhead = 500.0;
        opt_par_min_loop_length = 4;
        opt_par_cyclic = 0;
    }
    void TearDown() override
    {
        opt_par_min_granularity_of_loop = saved_granularity;
        opt_par_fork_overhead = saved_fork;
        opt_par_min_loop_length = saved_min_length;
        opt_par_max_nest_depth = saved_depth;
        opt_par_cyclic = saved_cyclic;
        ParFixture::TearDown();
    }
    static uint32_t flags(const Loop* l) { return Par_LoopInfo(l)->flags; }
};

// Granularity is held against threshold plus overhead, so 100 + 50 = 150 refuses 149. Passing that
// alone returns true with no flag; is_effective needs the fork covered too, 100 + 500 = 600, so
// 599 stays unflagged. A directive or a call in the region settles the verdict even at granularity
// 1.
TEST_F(ParSelectTest, EffectivenessWeighsGranularityAgainstOverheadAndFork)
{
    const uint32_t verdict = IntraParLoopInfo::is_effective | IntraParLoopInfo::no_effective;
    struct Case {
        const char* name;
        int32_t directive;
        uint32_t kinds;
        double overhead, granularity;
        bool effective;
        uint32_t flags;
    } cases[] = {
        {"below the threshold", 0, 0, 0.0, 99.0, false, IntraParLoopInfo::no_effective},
        {"overhead raises it", 0, 0, 50.0, 149.0, false, IntraParLoopInfo::no_effective},
        {"at the threshold", 0, 0, 0.0, 100.0, true, 0},
        {"just short of the fork", 0, 0, 0.0, 599.0, true, 0},
        {"pays the fork", 0, 0, 0.0, 600.0, true, IntraParLoopInfo::is_effective},
        {"PARALLEL directive", 2, 0, 0.0, 1.0, true, IntraParLoopInfo::is_effective},
        {"NOPARALLEL directive", 1, 0, 0.0, 1.0, false, IntraParLoopInfo::no_effective},
        {"library call", 0, PAR_STMT_LIB_CALL, 0.0, 1.0, true, IntraParLoopInfo::is_effective},
        {"other call", 0, PAR_STMT_CALL, 0.0, 1.0, false, IntraParLoopInfo::no_effective},
    };
    for (const Case& c : cases) {
        Loop* region = loop();
        Loop* candidate = loop(region);
        ParallelDirective d{};
        d.ParallelDirectiveType = c.directive;
        candidate->ParallelDirective_ = &d;
        // The overhead is read from the candidate, the granularity and statement kinds from the
        // region, and the verdict goes to the candidate alone.
        Par_LoopInfo(candidate)->overhead = c.overhead;
        Par_LoopInfo(region)->granularity = c.granularity;
        Par_LoopInfo(region)->stmt_kinds = c.kinds;
        EXPECT_EQ(Par_IsEffective(candidate, region), c.effective) << c.name;
        EXPECT_EQ(flags(candidate) & verdict, c.flags) << c.name;
        EXPECT_EQ(flags(region) & verdict, 0u) << c.name;
        // d ends with this pass, so the loop must not keep pointing at it.
        candidate->ParallelDirective_ = nullptr;
    }
}

// A length of 3 is under the minimum of 4 and is refused unless directive type 2 forces it.
// Schedule 1 asks for cyclic, yet an induction variable or a location reduction turns the loop
// back to block instead of refusing it.
TEST_F(ParSelectTest, DivisionNeedsLengthUnlessForcedAndGoesCyclicOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        int32_t length, directive, schedule, var_class;
        bool chosen;
        int32_t division;
    } cases[] = {
        {"ten iterations", 10, 0, 0, -1, true, PAR_DIVISION_BLOCK},
        {"at the minimum", 4, 0, 0, -1, true, PAR_DIVISION_BLOCK},
        {"too short", 3, 0, 0, -1, false, -1},
        {"too short but forced", 3, 2, 0, -1, true, PAR_DIVISION_BLOCK},
        {"cyclic schedule", 100, 0, 1, SHARED, true, PAR_DIVISION_CYCLIC},
        {"cyclic schedule, induction", 100, 0, 1, INDUCTION, true, PAR_DIVISION_BLOCK},
        {"cyclic schedule, location reduction", 100, 0, 1, REDUCTION_MAX_MIN_LOC, true, PAR_DIVISION_BLOCK},
    };
    for (const Case& c : cases) {
        Loop* l = loop();
        ParallelDirective d{};
        d.ParallelDirectiveType = c.directive;
        d.IterationScheduleType = c.schedule;
        l->ParallelDirective_ = &d;
        IntraParLoopInfo* r = Par_LoopInfo(l);
        r->predicted_loop_length = c.length;
        // Preset to -1 so that a refusal can be seen to leave the division as it was.
        r->division_type = -1;
        ParVarInfo v{};
        v.var_type = c.var_class;
        if (c.var_class >= 0)
            r->variables = &v;
        EXPECT_EQ(Par_ChooseDivision(l), c.chosen) << c.name;
        EXPECT_EQ(r->division_type, c.division) << c.name;
        EXPECT_EQ((r->flags & IntraParLoopInfo::no_effective) != 0, !c.chosen) << c.name;
        r->variables = nullptr;
        l->ParallelDirective_ = nullptr;
    }
}

TEST_F(ParSelectTest, APrivateNeedingAConditionalFinalValueForbidsCyclic)
{
    Loop* l = loop();
    ParallelDirective d{};
    d.IterationScheduleType = 1;
    l->ParallelDirective_ = &d;
    ParVarInfo v{};
    v.var_type = PRIVATE;
    Par_LoopInfo(l)->variables = &v;
    EXPECT_TRUE(Par_PrefersCyclic(l));
    v.flags = ParVarInfo::need_final_value;
    // A plain final value does not stand in the way; the conditional one turns the same private
    // variable against cyclic.
    EXPECT_TRUE(Par_PrefersCyclic(l));
    v.flags = ParVarInfo::need_conditional_final_value;
    EXPECT_FALSE(Par_PrefersCyclic(l));
    d.IterationScheduleType = 0;
    v.flags = 0;
    EXPECT_FALSE(Par_PrefersCyclic(l)) << "block without the cyclic option";
    Par_LoopInfo(l)->variables = nullptr;
    l->ParallelDirective_ = nullptr;
}

TEST_F(ParSelectTest, ANestTooDeepIsRefusedAtItsRootAndItsInnerLoopsAreTestedAlone)
{
    // The depth counts the loop itself: outer, middle and inner make 3, over the limit of 2, while
    // middle alone has depth 2 and is within it.
    opt_par_max_nest_depth = 2;
    Loop* outer = loop();
    Loop* middle = loop(outer);
    Loop* inner = loop(middle);
    Loop* next = loop();
    outer->NextLoop = next;
    EXPECT_EQ(Par_NestDepth(outer), 3);
    // The return value is the loop to go on with, here the sibling after the whole nest and not a
    // loop inside it.
    EXPECT_EQ(Par_TestLoopNest(outer), next);
    EXPECT_TRUE(flags(outer) & IntraParLoopInfo::no_parallel);
    EXPECT_EQ(Par_LoopInfo(outer)->reasons, (uint32_t)IntraParLoopInfo::exceed_max_nest_depth);
    /* Without DO form the inner loops are no candidates, but not too deep. */
    for (Loop* l : {middle, inner}) {
        EXPECT_TRUE(flags(l) & IntraParLoopInfo::no_parallel);
        EXPECT_EQ(Par_LoopInfo(l)->reasons, 0u);
    }
}

// Within PAR_IPS_PPT a loop is left alone when it has no record or its record shows a call,
// whether or not it is already parallel. Being permuted or split brings a loop with a call back to
// the local test.
TEST_F(ParSelectTest, InTheLastInterproceduralPassALoopWithACallIsLeftToThatSide)
{
    /* None of the loops has DO form: one tested here becomes no_parallel. */
    struct Case {
        const char* name;
        int32_t pass;
        bool has_record;
        uint32_t record_flags, loop_flags;
        bool tested_here;
    } cases[] = {
        {"call, parallel", PAR_IPS_PPT, true, IPS_Has_Call_In_Loop, IntraParLoopInfo::is_parallel, false},
        {"call, serial", PAR_IPS_PPT, true, IPS_Has_Call_In_Loop, 0, false},
        {"no record", PAR_IPS_PPT, false, 0, 0, false},
        {"no call", PAR_IPS_PPT, true, 0, 0, true},
        {"call, permuted", PAR_IPS_PPT, true, IPS_Has_Call_In_Loop, IntraParLoopInfo::is_permuted, true},
        {"call, split", PAR_IPS_PPT, true, IPS_Has_Call_In_Loop, IntraParLoopInfo::is_splitted, true},
        {"call, outside the pass", PAR_IPS_NONE, true, IPS_Has_Call_In_Loop, 0, true},
    };
    for (const Case& c : cases) {
        Par_IpsPass = c.pass;
        Loop* l = loop();
        Loop* next = loop();
        l->NextLoop = next;
        IPS_ParLoop record{};
        record.flags = c.record_flags;
        Par_LoopInfo(l)->ips_loop = c.has_record ? &record : nullptr;
        Par_LoopInfo(l)->flags = c.loop_flags;
        // The next sibling comes back in either case, so a walk advances whether or not the loop
        // was tested.
        EXPECT_EQ(Par_TestLoopNest(l), next) << c.name;
        EXPECT_EQ((flags(l) & IntraParLoopInfo::no_parallel) != 0, c.tested_here) << c.name;
        // The bit records a local test made during the pass; outside it the loop is tested but the
        // bit stays clear.
        EXPECT_EQ((flags(l) & IntraParLoopInfo::tested_locally) != 0, c.tested_here && c.pass == PAR_IPS_PPT) << c.name;
        EXPECT_EQ(IPS_IsDecidedByIPS(l), !c.tested_here) << c.name;
    }
}

TEST_F(ParSelectTest, TheDistributionStateIsResetOnlyUnderItsOption)
{
    const int32_t saved = opt_par_distribution;
    CreateMemSection(&DIST_MemSection, "&DIST_MemSection");
    DG word{};
    for (int32_t on : {0, 1}) {
        opt_par_distribution = on;
        Par_DistState = {1, loop(), loop(), &word, nullptr, nullptr, 0, nullptr, nullptr};
        void* taken = AllocSectionMemZero(DIST_MemSection, 64);
        ASSERT_NE(taken, nullptr);
        Par_ResetDistribution();
        EXPECT_EQ(Par_DistState.built, on ? 0 : 1) << on;
        EXPECT_EQ(Par_DistState.graph, on ? nullptr : &word) << on;
        EXPECT_EQ(Par_DistState.nest_root == nullptr, on == 1) << on;
    }
    opt_par_distribution = saved;
    // Zeroed so that no pointer to word or to this test's loops stays behind in the global.
    Par_DistState = {};
    DeleteMemSection(DIST_MemSection);
    DIST_MemSection = nullptr;
}

} // namespace

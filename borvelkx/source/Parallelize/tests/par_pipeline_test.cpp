/*
 * Checks the block size, lag, cost and refusal of running an outer loop as a pipeline over its
 * inner loop. The tests write lengths, flags and dependence vectors straight into the records of
 * two nested loops, so no program has to be analysed first. The expected block sizes rest on the
 * option values that SetUp stores, and TearDown puts the old ones back.
 */
#include <gtest/gtest.h>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Parallelize/par_pipeline.h"
#include "Parallelize/par_vars.h"
#include "par_fixture.h"

namespace {

struct PipelineTest : ParFixture {
    Loop* outer = nullptr;
    Loop* inner = nullptr;
    // Each slot belongs to one option, and SetUp and TearDown must use the same index for it.
    // opt_par_pipeline has a slot although SetUp leaves its value alone, since the refusal test
    // changes it.
    int32_t saved[5] = {};

    void SetUp() override
    {
        ParFixture::SetUp();
        saved[0] = opt_par_pipeline_min_stage_num;
        saved[1] = opt_par_pipeline_satisfactory_stage_num;
        saved[2] = opt_par_pipeline_block_size;
        saved[3] = opt_par_pipeline;
        saved[4] = opt_par_pipeline_max_distance;
        /* the defaults: the test binary reads no options */
        opt_par_pipeline_min_stage_num = 16;
        opt_par_pipeline_satisfactory_stage_num = 128;
        opt_par_pipeline_block_size = 4;
        opt_par_pipeline_max_distance = 0;
        outer = loop();
        inner = loop(outer);
    }
    void TearDown() override
    {
        opt_par_pipeline_min_stage_num = saved[0];
        opt_par_pipeline_satisfactory_stage_num = saved[1];
        opt_par_pipeline_block_size = saved[2];
        opt_par_pipeline = saved[3];
        opt_par_pipeline_max_distance = saved[4];
        ParFixture::TearDown();
    }
    void inner_length(int32_t n, bool known)
    {
        IntraParLoopInfo* r = Par_LoopInfo(inner);
        r->predicted_loop_length = n;
        // flags is assigned whole, so the inner loop keeps no other mark.
        r->flags = known ? (uint32_t)IntraParLoopInfo::trip_count_known : 0u;
    }
};

// A known length under 16 gives 0. From there the expected block is length / 128, at least 1 and,
// above that, brought down to an even number: 511 / 128 = 3 gives 2, 1000 / 128 = 7 gives 6. An
// unknown length gives the option's 4, whatever number is stored.
TEST_F(PipelineTest, BlockSizeFollowsTheInnerLength)
{
    struct Case {
        int32_t length;
        bool known;
        int32_t block;
    } cases[] = {
        {15, true, 0},  {16, true, 1},  {200, true, 1},  {255, true, 1}, {256, true, 2},
        {511, true, 2}, {512, true, 4}, {1000, true, 6}, {15, false, 4}, {100000, false, 4},
    };
    for (const Case& c : cases) {
        inner_length(c.length, c.known);
        EXPECT_EQ(Par_PipelineBlockSize(outer), c.block) << "length " << c.length << (c.known ? "" : " unknown");
    }
}

/* A dependence vector of up to three levels, each with its distance range
 * and its loop. */
struct Vec {
    DEP_Vector v;
    DEP_Vector_Element more[2];
};

// The lag is the backward inner distance per outer step, rounded up: outer 2 with inner -3 gives 3
// / 2, so 2. A forward or zero inner distance needs no lag, nor does a vector with a non-zero
// distance at the other loop. A distance that is a range or unknown gives
// PAR_PIPELINE_NO_DISTANCE.
TEST_F(PipelineTest, DistanceIsTheLargestLagOfTheSerialArrays)
{
    Loop* other = loop();
    struct Case {
        const char* name;
        int32_t dimension;
        int32_t low[3], high[3];
        int which[3]; /* 0 the outer loop, 1 the inner, 2 another */
        int32_t distance;
    } cases[] = {
        {"no lag", 2, {1, 0}, {1, 0}, {0, 1}, 0},
        {"outer 1 inner -1", 2, {1, -1}, {1, -1}, {0, 1}, 1},
        {"outer 2 inner -3", 2, {2, -3}, {2, -3}, {0, 1}, 2},
        {"outer 2 inner -4", 2, {2, -4}, {2, -4}, {0, 1}, 2},
        {"inner positive", 2, {1, 3}, {1, 3}, {0, 1}, 0},
        {"range", 2, {1, -1}, {2, -1}, {0, 1}, PAR_PIPELINE_NO_DISTANCE},
        {"unknown low", 2, {INT32_MIN, -1}, {INT32_MIN, -1}, {0, 1}, PAR_PIPELINE_NO_DISTANCE},
        {"carried further out", 3, {1, 1, -1}, {1, 1, -1}, {0, 2, 1}, 0},
        {"zero further out", 3, {1, 0, -1}, {1, 0, -1}, {0, 2, 1}, 1},
    };
    Object array{};
    array.Kind = OBJ_ARRAY;
    for (const Case& c : cases) {
        // The record of the case before points at a cell and a vector that have gone out of scope,
        // so it must go first.
        Par_ResetLoop(outer);
        Vec vec{};
        vec.v.Dimension = c.dimension;
        Loop* const loops[3] = {outer, inner, other};
        for (int k = 0; k < c.dimension; ++k) {
            DEP_Vector_Element& e = vec.v.Element[k];
            e.Min_Distance = c.low[k];
            e.Max_Distance = c.high[k];
            e.Loop = loops[c.which[k]];
        }
        ParVectorCell cell{&vec.v, nullptr, 0};
        ParVarInfo* v = Par_NewVarInfo(&array, outer);
        v->var_type = SERIAL;
        v->dep_set = &cell;
        EXPECT_EQ(Par_PipelineDistance(outer), c.distance) << c.name;
    }
}

TEST_F(PipelineTest, SerialScalarOrUnknownObjectHasNoDistance)
{
    Object scalar{}, shared_scalar{};
    scalar.Kind = OBJ_SCALAR;
    shared_scalar.Kind = OBJ_SCALAR;
    Par_NewVarInfo(&shared_scalar, outer)->var_type = SHARED;
    EXPECT_EQ(Par_PipelineDistance(outer), 0) << "only SERIAL variables count";
    Par_NewVarInfo(&scalar, outer)->var_type = SERIAL;
    EXPECT_EQ(Par_PipelineDistance(outer), PAR_PIPELINE_NO_DISTANCE);
}

// The cost is (blocks + processors) * barrier overhead + lag * granularity: (166 + 8) * 200 =
// 34800, and a lag of 2 at 50.0 adds 100.
TEST_F(PipelineTest, CostIsBarriersPerBlockAndTheLag)
{
    inner_length(1000, true);
    Par_LoopInfo(outer)->granularity = 50.0;
    // TearDown does not cover these two options, so the test restores them itself; EXPECT checks
    // let it get there even after a failure.
    const float saved_overhead = opt_par_barrier_overhead;
    const int32_t saved_procs = opt_par_proc_num;
    opt_par_barrier_overhead = 200;
    opt_par_proc_num = 8;
    /* 1000 / 6 = 166 blocks, 8 processors */
    EXPECT_DOUBLE_EQ(Par_PipelineCost(outer, 6, 0), (166 + 8) * 200.0);
    EXPECT_DOUBLE_EQ(Par_PipelineCost(outer, 6, 2), (166 + 8) * 200.0 + 100.0);
    opt_par_barrier_overhead = saved_overhead;
    opt_par_proc_num = saved_procs;
}

TEST_F(PipelineTest, RefusedWithoutTheOptionOrForANoParallelLoop)
{
    inner_length(1000, true);
    // A refusal must leave the caller's two results untouched, which the -1 values show at the
    // end.
    int32_t d = -1, b = -1;
    opt_par_pipeline = 0;
    EXPECT_EQ(Par_TestPipeline(outer, &d, &b), 0);
    opt_par_pipeline = 1;
    Par_LoopInfo(outer)->flags = IntraParLoopInfo::no_parallel;
    EXPECT_EQ(Par_TestPipeline(outer, &d, &b), 0);
    Par_LoopInfo(outer)->flags = 0;
    /* no DO form: not a perfect DO nest */
    EXPECT_EQ(Par_TestPipeline(outer, &d, &b), 0);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(Par_LoopInfo(outer)->overhead, 0.0);
}

} // namespace

// The shapes of a nest dealt out in turn and of a pipeline, run: the code
// is interpreted for every processor number, each run of the body recorded
// with the barriers its processor had passed, and what every processor ran
// is checked against the serial nest: each iteration once, the processor
// of the last one, the same barrier count everywhere, and every dependence
// of a pipeline's nest from an iteration of an earlier barrier interval or
// of the same processor before.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/LOOP/par_const.h"
#include "Dict/dict_builders.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/tests/par_gen_fixture.h"
#include "Parallelize/tests/par_gen_machine.h"

namespace {

// Builders of small trees over 4-byte signed TEMPs, and the probe that ties the generated code to
// ParGenMachine: the body stores an iteration's name in a watched TEMP, and the machine's events
// then tell which iterations a processor ran, in what order and after how many barriers.
struct ParShapes : ParGenFixture {
    static ILNode* temp() { return Par_NewTempNode(Par_TypePairOfAttr(ATTR_SIGNED_INT_4)); }
    static ILNode* add(ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(IL_ADD, a, b); }
    static ILNode* mul(ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(IL_MUL, a, b); }
    static void put(BBlock* b, ILNode* target, ILNode* value)
    {
        BBlock_InsertStmt(nullptr, Par_NewTypedBinaryNode(IL_ASSIGN, target, value), b, 0);
    }
    /* A body that names its iteration in a probe TEMP: outer * 1000 + inner. */
    static BBlock* probe_body(ILNode* probe, const ILNode* outer, const ILNode* inner)
    {
        // The name can be taken apart again by / 1000 and % 1000 only while the inner index stays
        // within 0..999: row 9, column 19 gives 9019. The trees are copied because the caller goes
        // on using the originals and frees them itself.
        BBlock* b = BBlock_New();
        put(b, IL_CopyTree(probe), add(mul(IL_CopyTree(outer), k(1000)), IL_CopyTree(inner)));
        return b;
    }
    // A fresh machine for each processor, as TEMPs, events and barrier count belong to one run.
    // The limit counts blocks entered, and reaching it fails the test, so it is raised well above
    // the default of 10000.
    ParGenMachine machine(int64_t p, const ILNode* probe)
    {
        ParGenMachine m{proc_no, p, {}};
        m.watched = ParGenMachine::temp_no(probe);
        m.step_limit = 1000000;
        return m;
    }
    /* The iterations of an increasing or decreasing loop from first to last. */
    static std::vector<int64_t> range(int64_t first, int64_t last, int64_t step)
    {
        std::vector<int64_t> v;
        // The sign of the step picks the end test, so 10 down to 1 by -1 gives ten values. A step
        // of 0 must not be passed: x would stay where it is.
        for (int64_t x = first; step > 0 ? x <= last : x >= last; x += step)
            v.push_back(x);
        return v;
    }
};

/* ---- a nest dealt out in turn -------------------------------------------------- */

TEST_F(ParShapes, NestDealtOutInTurnRunsEachInnermostIterationOnItsCountsProcessor)
{
    struct Case {
        const char* what;
        int32_t procs;
        /* each loop's first and last value, step 1, the outermost first */
        std::vector<std::pair<int64_t, int64_t>> loops;
        // The processor that runs the last innermost iteration, which is (iterations - 1) % procs:
        // 3 by 4 iterations on 3 processors gives 11 % 3 = 2.
        int64_t final_proc;
    } cases[] = {
        {"7 innermost iterations on 3 processors: the 7th, count 6, went to 0", 3, {{0, 0}, {1, 7}}, 0},
        {"7 outer iterations of one inner one each", 3, {{0, 6}, {5, 5}}, 0},
        {"2 by 3 on 4", 4, {{0, 1}, {0, 2}}, 1},
        {"3 by 4 on 3", 3, {{2, 4}, {0, 3}}, 2},
        {"three deep, 2 by 2 by 2 on 3", 3, {{0, 1}, {0, 1}, {0, 1}}, 1},
        {"fewer iterations than processors", 8, {{0, 0}, {0, 4}}, 4},
    };
    for (const Case& c : cases) {
        opt_par_proc_num = c.procs;
        const int32_t depth = (int32_t)c.loops.size();
        std::vector<ILNode*> index;
        for (int32_t i = 0; i < depth; ++i)
            index.push_back(temp());
        /* the probe numbers the iteration by its indices, the outermost first */
        ILNode* probe = temp();
        BBlock* body = BBlock_New();
        // Two decimal digits for each inner level, so those indices must stay within 0..99.
        // Indices 1, 0, 1 of a nest three deep give (1 * 100 + 0) * 100 + 1 = 10001. The serial
        // walk below must use the same formula, or the two lists could not be compared.
        ILNode* name = IL_CopyTree(index[0]);
        for (int32_t i = 1; i < depth; ++i)
            name = add(mul(name, k(100)), IL_CopyTree(index[(size_t)i]));
        put(body, IL_CopyTree(probe), name);
        std::vector<Par_LoopBounds> loops;
        // The generator takes the innermost loop first, the reverse of the case table, hence the
        // loop downwards. Comparison code 5 is evaluated by the machine as <=, so the last value
        // is itself run.
        for (int32_t i = depth - 1; i >= 0; --i)
            loops.push_back({IL_CopyTree(index[(size_t)i]), k(c.loops[(size_t)i].first),
                             k(c.loops[(size_t)i].second), k(1), 5, nullptr});
        BBlock *f = nullptr, *x = nullptr;
        Par_GenCyclicNestLoopOf(loops.data(), depth, true, body, body, &f, &x);
        ASSERT_NE(Par_Division.final_proc_temp, nullptr) << c.what;

        /* the serial order of the innermost iterations */
        std::vector<int64_t> serial;
        std::vector<int64_t> at(depth, 0);
        // The nest's depth varies by case, so the loops are walked by recursion, one level a call.
        // The lambda receives itself as an argument because it cannot name itself in its own body.
        auto walk = [&](auto& self, int32_t level) -> void {
            if (level == depth) {
                int64_t n = at[0];
                for (int32_t i = 1; i < depth; ++i)
                    n = n * 100 + at[(size_t)i];
                serial.push_back(n);
                return;
            }
            for (int64_t v = c.loops[(size_t)level].first; v <= c.loops[(size_t)level].second; ++v) {
                at[(size_t)level] = v;
                self(self, level + 1);
            }
        };
        walk(walk, 0);
        for (int32_t p = 0; p < c.procs; ++p) {
            ParGenMachine m = machine(p, probe);
            m.run(f, x);
            std::vector<int64_t> expected;
            // Iterations are dealt by their count in the whole nest, not by any one index: with 7
            // on 3 processors, processor 0 gets counts 0, 3 and 6. The vectors are compared whole,
            // so the order within a processor matters too.
            for (size_t n = 0; n < serial.size(); ++n)
                if ((int64_t)n % c.procs == p)
                    expected.push_back(serial[n]);
            std::vector<int64_t> ran;
            for (const auto& e : m.events)
                ran.push_back(e.value);
            EXPECT_EQ(ran, expected) << c.what << ", processor " << p;
            // Asked of a processor without iterations as well, such as 5 to 7 when 5 iterations
            // meet 8 processors. The machine fails on a TEMP read before it is set, so the code
            // must set this one on every path.
            EXPECT_EQ(m.value(Par_Division.final_proc_temp), c.final_proc) << c.what << ", processor " << p;
            EXPECT_EQ(m.barriers, 0) << c.what;
        }
        for (ILNode* n : index)
            IL_FreeTree(n);
        IL_FreeTree(probe);
    }
}

TEST_F(ParShapes, NestDealtOutInTurnTestsTheProcessorOnceAndLeavesNoFinalProcessorUnasked)
{
    opt_par_proc_num = 3;
    ILNode* i = temp();
    ILNode* probe = temp();
    BBlock* body = probe_body(probe, i, i);
    Par_LoopBounds loops[] = {{IL_CopyTree(i), k(0), k(5), k(1), 5, nullptr}};
    // The division state is global. It is cleared first so that a TEMP from an earlier generation
    // cannot be taken for one made by this call.
    Par_Division = Par_DivisionState{};
    BBlock *f = nullptr, *x = nullptr;
    Par_GenCyclicNestLoopOf(loops, 1, false, body, body, &f, &x);
    EXPECT_EQ(Par_Division.final_proc_temp, nullptr) << "no variable needs the last processor";
    /* the processor test is marked as the generator's own */
    int tests = 0;
    // Blocks already seen are skipped: the loop's back edge would otherwise keep the walk going
    // forever and count the same test again.
    std::set<BBlock*> seen;
    std::vector<BBlock*> work = {f};
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        if (!seen.insert(b).second)
            continue;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            work.push_back(e->BBlock_);
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            // Index and probe are TEMPs and the bounds constants, so a named variable on the left
            // of a condition can only be the process number.
            if (IL_Kind(s) == IL_IF && IL_Kind(IL_Op(IL_Op(s, 1), 1)) == IL_ID) {
                ++tests;
                EXPECT_EQ((int64_t)IL_Word32(s, IL_WORD_ATTRIBUTE), 2);
            }
        }
    }
    EXPECT_EQ(tests, 1);
    IL_FreeTree(i);
    IL_FreeTree(probe);
}

/* ---- the pipeline ------------------------------------------------------------- */

TEST_F(ParShapes, PipelineRunsEveryIterationOnceAfterWhatItDependsOn)
{
    struct Case {
        const char* what;
        int32_t procs;
        int64_t outer_first, outer_last, inner_first, inner_last, step;
        // Distance is how many columns ahead, in the direction of the step, a row depends on the
        // row before it; block is how many inner iterations one stage runs for a row.
        int64_t distance, block;
    } cases[] = {
        {"no lag (the stage index is the block's start): blocks of 4 over 1..19, 9 rows on 4", 4, 1, 9, 1, 19, 1,
         0, 4},
        {"a lag of one column per row, blocks of 3", 4, 1, 12, 0, 15, 1, 1, 3},
        {"a lag of two, blocks of 5, fewer rows than processors", 4, 0, 2, 0, 20, 1, 2, 5},
        {"rows and columns walked downwards, a lag of one", 3, 10, 1, 9, 0, -1, 1, 2},
        {"downwards without a lag", 3, 7, 0, 11, 0, -1, 0, 4},
        {"one processor", 1, 0, 5, 0, 9, 1, 1, 2},
        {"blocks wider than the inner loop", 4, 0, 7, 0, 3, 1, 0, 8},
    };
    for (const Case& c : cases) {
        opt_par_proc_num = c.procs;
        ILNode* v = temp();
        ILNode* w = temp();
        ILNode* z = temp();
        ILNode* probe = temp();
        BBlock* body = probe_body(probe, v, w);
        /* each processor's share of the outer loop, by block division */
        const int64_t count = (c.outer_last - c.outer_first) * c.step + 1;
        BBlock *df = nullptr, *dl = nullptr;
        // Must come before the shape is filled in, since the saved lower, upper and step
        // expressions read below are those of this division.
        Par_GenBlockDivisionOf(k(c.outer_first), k(c.outer_last), k(c.step), k(count),
                               Par_TypePairOfAttr(ATTR_SIGNED_INT_4), c.step > 0, false, false, &df, &dl);
        Par_PipelineShape shape{};
        const int32_t code = c.step > 0 ? 5 : 4;
        shape.outer = {IL_CopyTree(v), k(c.outer_first), k(c.outer_last), k(c.step), code, nullptr};
        shape.share_lower = Par_SavedLowerExp();
        shape.share_upper = Par_SavedUpperExp();
        shape.share_step = Par_SavedStepExp();
        shape.inner = {IL_CopyTree(w), k(c.inner_first), k(c.inner_last), k(c.step), code, nullptr};
        shape.stage = IL_CopyTree(z);
        shape.inner_step = c.step;
        shape.distance = c.distance;
        shape.block_size = c.block;
        BBlock *f = nullptr, *x = nullptr;
        Par_GenPipelineLoopOf(&shape, body, body, &f, &x);
        // Joins the division to the pipeline, so that one run computes the share and then uses it.
        // Without the edge the machine would find no successor after dl and report a range that
        // does not end.
        BBlock_Connect(dl, f, EDGE_UNCOND);

        /* who ran each iteration, in which barrier interval, in which turn */
        struct Run {
            // Intervals can be compared between processors, because all of them meet at each
            // barrier. Turns restart at 0 for each processor and order only its own iterations.
            int32_t proc;
            int64_t interval, turn;
        };
        std::map<std::pair<int64_t, int64_t>, Run> runs;
        std::set<int64_t> totals;
        // How far the stage index moves per row. With a lag of 1, row 2 column 5 and row 3 column
        // 4 both add up to 7, so an iteration and the farthest one it depends on share a
        // column-plus-skew sum.
        const int64_t skew = c.distance * (c.step < 0 ? -c.step : c.step);
        for (int32_t p = 0; p < c.procs; ++p) {
            ParGenMachine m = machine(p, probe);
            m.with = {ParGenMachine::temp_no(z)};
            m.run(df, x);
            totals.insert(m.barriers);
            int64_t turn = 0;
            for (const auto& e : m.events) {
                const std::pair<int64_t, int64_t> it{e.value / 1000, e.value % 1000};
                /* the block runs from the stage index less the skew of
                 * its row, b inner iterations on */
                const int64_t start = e.with[0] - it.first * skew;
                // Multiplying by the step counts iterations in the walking direction, so the
                // offset is positive downwards too. Stage index 7 at row 3 with a skew of 1 starts
                // at column 4, and a block of 3 then allows columns 4 to 6.
                const int64_t offset = (it.second - start) * c.step;
                EXPECT_TRUE(offset >= 0 && offset < c.block)
                    << c.what << ": " << it.first << "," << it.second << " in the stage of " << e.with[0];
                EXPECT_GE(e.barriers, p) << c.what << ": processor " << p << " starts before its turn";
                // The insertion fails if an earlier processor or turn already ran this iteration,
                // which is how a doubled one is caught.
                EXPECT_TRUE(runs.emplace(it, Run{p, e.barriers, turn++}).second)
                    << c.what << ": " << it.first << "," << it.second << " runs twice";
            }
        }
        // Each barrier needs every processor, so a processor with fewer of them, even one with no
        // rows, would leave the others waiting.
        EXPECT_EQ(totals.size(), 1u) << c.what << ": the processors pass different numbers of barriers";
        /* every iteration of the nest once; what it reads (the row before
         * at its column and up to the lag beyond, its own row's column
         * before) ran before it */
        const std::vector<int64_t> rows = range(c.outer_first, c.outer_last, c.step);
        const std::vector<int64_t> cols = range(c.inner_first, c.inner_last, c.step);
        EXPECT_EQ(runs.size(), rows.size() * cols.size()) << c.what;
        // Two processors within the same barrier interval have no order between them, so the
        // interval must be strictly smaller. On one processor the order of execution is enough.
        auto before = [&](const Run& a, const Run& b) {
            return a.proc == b.proc ? a.turn < b.turn : a.interval < b.interval;
        };
        for (int64_t i : rows)
            for (int64_t j : cols) {
                auto sink = runs.find({i, j});
                if (sink == runs.end()) {
                    ADD_FAILURE() << c.what << ": " << i << "," << j << " never runs";
                    continue;
                }
                // For step 1 and a lag of 1, iteration 3,4 needs 3,3 from its own row and 2,4 and
                // 2,5 from the row before.
                std::vector<std::pair<int64_t, int64_t>> sources = {{i, j - c.step}};
                for (int64_t lag = 0; lag <= c.distance; ++lag)
                    sources.push_back({i - c.step, j + lag * c.step});
                for (const auto& s : sources) {
                    auto src = runs.find(s);
                    // A source outside the nest, such as the column before the first, has no run
                    // and sets no condition.
                    if (src != runs.end()) {
                        EXPECT_TRUE(before(src->second, sink->second))
                            << c.what << ": " << i << "," << j << " runs before " << s.first << "," << s.second;
                    }
                }
            }
        for (ILNode* n : {v, w, z, probe})
            IL_FreeTree(n);
    }
}

TEST_F(ParShapes, PipelineWaitsItsNumberOfBarriersFirstAndTheRestLast)
{
    opt_par_proc_num = 5;
    BBlock *sf = nullptr, *sl = nullptr, *df = nullptr, *dl = nullptr;
    Par_GenPipelineSkew(&sf, &sl);
    Par_GenPipelineDrain(&df, &dl);
    for (int32_t p = 0; p < 5; ++p) {
        ParGenMachine skew{proc_no, p, {}};
        skew.run(sf, sl);
        // Processor p starts p barriers late and waits 5 - p at the end, so the two parts add up
        // to 5 for each: processor 3 waits 3 times, then twice.
        EXPECT_EQ(skew.barriers, p) << "skew of processor " << p;
        ParGenMachine drain{proc_no, p, {}};
        drain.run(df, dl);
        EXPECT_EQ(drain.barriers, 5 - p) << "drain of processor " << p;
    }
}

TEST_F(ParShapes, PipelineRefusesStagesThatDoNotAdvance)
{
    // One bad value at a time: a step of 0 with a good block, then a block of 0 with a good step.
    for (const auto& [step, block] : {std::pair<int64_t, int64_t>{0, 4}, {1, 0}}) {
        Par_PipelineShape shape{};
        shape.outer = {temp(), k(0), k(3), k(1), 5, nullptr};
        shape.inner = {temp(), k(0), k(3), k(1), 5, nullptr};
        // Plain constants serve as the share here, as no block division is generated beforehand.
        shape.share_lower = k(0);
        shape.share_upper = k(3);
        shape.share_step = k(1);
        shape.stage = temp();
        shape.inner_step = step;
        shape.block_size = block;
        BBlock* body = BBlock_New();
        BBlock *f = nullptr, *x = nullptr;
        // The call runs in a child process that must end with exit code 11, so the test itself
        // survives and goes on to the second pair.
        EXPECT_EXIT(Par_GenPipelineLoopOf(&shape, body, body, &f, &x), ::testing::ExitedWithCode(11), "")
            << "step " << step << ", block " << block;
    }
}

} // namespace

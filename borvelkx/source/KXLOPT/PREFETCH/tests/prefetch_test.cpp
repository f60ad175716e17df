// The prefetch pass on hand-built loops: the streams a loop has, the unroll
// count and line spacing they ask for, where the prefetches of each stream
// land among the unrolled copies, the iteration distance of a stream whose
// step is not a constant, the loop-number lists and the penalty triangle of
// the spreading schedule.
#include "KXLOPT/PREFETCH/prefetch.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct PrefetchLoop : SwplLoopFixture {
    /* two loads whose bases move by the given steps once per iteration */
    PrefetchLoopInfo* twoStreams(int32_t a, int32_t b)
    {
        body({load('x', 'p', 0), load('y', 'q', 0), addImm('p', 'p', a), addImm('q', 'q', b)}, 'n', "xy");
        return PrefetchLoopInfo_Create(1, loop());
    }
    static MemoryAccessInfo* access(PrefetchLoopInfo* R, int32_t i) { return static_cast<MemoryAccessInfo*>(BAG_At(R->accesses, i)); }
    static int32_t prefetches(BBlock* b)
    {
        int32_t n = 0;
        for (ILNode* s : IL_Stmts(b)) n += Prefetch_IsPrefetchStmt(s) ? 1 : 0;
        return n;
    }
};

TEST_F(PrefetchLoop, StreamsOfEightAndSixteenBytesUnrollFourTimes)
{
    PrefetchLoopInfo* R = twoStreams(8, 16);
    ASSERT_EQ(BAG_Size(R->accesses), 2);
    EXPECT_EQ(SwplLil_GetConstValue(access(R, 0)->update), 8);
    EXPECT_EQ(access(R, 0)->B, 32);
    EXPECT_EQ(access(R, 0)->L, 30);
    EXPECT_EQ(Prefetch_DesirableUnrollCount(R), 4);
    Prefetch_SetStreamDistances(R);
    EXPECT_EQ(access(R, 0)->LS, 4);
    EXPECT_EQ(access(R, 1)->LS, 2);
    /* 30 cycles are ceil(30 / II) iterations of each stream's step ahead */
    const int32_t ahead = (30 + R->II - 1) / R->II;
    EXPECT_EQ(access(R, 0)->PO, ahead * 8);
    EXPECT_EQ(access(R, 1)->PO, ahead * 16);
}

TEST_F(PrefetchLoop, EachStreamGetsOnePrefetchPerLineInDifferentCopies)
{
    PrefetchLoopInfo* R = twoStreams(8, 16);
    BAG* maps = ILMap_CreateForAccesses(R->accesses, 4);
    UnrollInfo* u = Prefetch_UnrollLoop(R->loop, 4, 0, maps);
    ASSERT_EQ(u->n, 4);
    Prefetch_SetStreamDistances(R);
    Prefetch_PlaceInLoop(R, u, maps, nullptr, 0);
    /* the first stream in copy 0, the second in copies 1 and 3 */
    const std::vector<int32_t> expected{1, 1, 0, 1};
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(prefetches(UnrollInfo_Head(u, k)), expected[static_cast<size_t>(k)]) << "copy " << k;
    /* every copy still tests the loop condition and leaves to the exit */
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(BBlock_NumSucc(UnrollInfo_Tail(u, k)), 2) << "copy " << k;
}

TEST_F(PrefetchLoop, BaseThatDoesNotMoveDividesNothing)
{
    PrefetchLoopInfo* R = twoStreams(0, 8);
    EXPECT_EQ(Prefetch_DesirableUnrollCount(R), 4);
    Prefetch_SetStreamDistances(R);
    for (int32_t i = 0; i < BAG_Size(R->accesses); ++i)
        if (SwplLil_GetConstValue(access(R, i)->update) == 0) {
            EXPECT_EQ(access(R, i)->LS, 0);
            EXPECT_EQ(access(R, i)->PO, 0);
        }
}

/* Under the data flow's save_memory mode a RefBlock of a block where only
 * calls touch a variable keeps no table: it stands for a DEFINE_AND_USE
 * dummy on each call reference of its RefBlockOfDummy.  Here the table of v
 * in block b stands for the references of `calls` in the loop. */
struct PrefetchOmitted : PrefetchLoop {
    void omit(char v, char b, char calls)
    {
        Object* o = RP(var(v))->Object;
        RefBlock* dummies = Get_RefBlock_In_BBlock(block('H'), RP(var(calls))->Object);
        ASSERT_NE(dummies, nullptr);
        RefBlock* rb = Get_RefBlock_In_BBlock(block(b), o);
        if (!rb) {
            Mark_RefBlock_Omitted(New_RefBlock(o, block(b)), dummies);
            return;
        }
        rb->RefBlockOfDummy = dummies;
        rb->RefBlockFlags |= RBF_RefPointIsOmitted;
    }
};

TEST_F(PrefetchOmitted, CallsMakeAVariableChangedInTheLoop)
{
    /* c is defined before the loop only: invariant until a call in the
     * loop may change it */
    put('P', addImm('c', 'c', 4));
    body({load('x', 'p', 0), load('y', 'q', 0), addImm('p', 'p', 8), add('q', 'q', 'c')}, 'n', "xy");
    int32_t second = 0;
    ASSERT_TRUE(Prefetch_IsLoopInvariant(loop(), use('c'), 5, &second));
    ASSERT_NE(Prefetch_GetControlVariable(loop()), nullptr);
    /* a call before the loop: the count has a definition other than its
     * decrement */
    omit('n', 'P', 'x');
    EXPECT_EQ(Prefetch_GetControlVariable(loop()), nullptr);
    omit('c', 'H', 'x');
    EXPECT_FALSE(Prefetch_IsLoopInvariant(loop(), use('c'), 5, &second));
    omit('p', 'H', 'x');
    PrefetchLoopInfo* R = PrefetchLoopInfo_Create(1, loop());
    EXPECT_EQ(BAG_Size(R->accesses), 0) << "p moved by a call, q by a step a call changes";
}

TEST(PrefetchDistance, InvariantStepsReachTheLatencyInIterations)
{
    struct Case {
        int32_t L, II, distance, rounded;
    } cases[] = {{30, 4, 9, 16}, {30, 5, 7, 8}, {8, 8, 2, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(Prefetch_IterationDistance(c.L, c.II), c.distance) << c.L << "/" << c.II;
        EXPECT_EQ(Prefetch_NextPowerOfTwo(Prefetch_IterationDistance(c.L, c.II)), c.rounded) << c.L << "/" << c.II;
    }
    EXPECT_EQ(Prefetch_NextPowerOfTwo(0), 1);
}

TEST(PrefetchLists, RangesAndItems)
{
    for (int32_t n : {3, 7, 8, 9}) EXPECT_TRUE(Prefetch_IsLoopInList(n, "3:7-9")) << n;
    for (int32_t n : {1, 4, 6, 10}) EXPECT_FALSE(Prefetch_IsLoopInList(n, "3:7-9")) << n;
    EXPECT_DEATH(Prefetch_IsLoopInList(5, "5-5"), "Illegal range of loop No.");
    EXPECT_DEATH(Prefetch_IsLoopInList(3, "3,4"), "unexpected character");
    EXPECT_DEATH(Prefetch_IsLoopInList(3, "-3"), "unexpected character");
}

TEST(PrefetchSpreading, PenaltyTriangleWrapsAroundTheBlock)
{
    int32_t a[8] = {};
    PFSchedule_AddPenalty(a, 3, 8, 4);
    EXPECT_EQ(std::vector<int32_t>(a, a + 8), (std::vector<int32_t>{1, 2, 3, 4, 3, 2, 1, 0}));
    int32_t b[5] = {};
    PFSchedule_AddPenalty(b, 0, 5, 8);
    EXPECT_EQ(std::vector<int32_t>(b, b + 5), (std::vector<int32_t>{14, 13, 12, 12, 13}));
    EXPECT_EQ(PFSchedule_NextCycle(b, 0, 5), 2);
    EXPECT_EQ(PFSchedule_NextCycle(b, 5, 5), -1);
}

} // namespace

namespace {

struct PrefetchNest : PrefetchLoop {};

ILNode* exprOf(ILNode* s) { return IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s; }

TEST_F(PrefetchNest, ShortTripsGoStraightToTheLatterLoop)
{
    body({load('x', 'p', 0), addImm('p', 'p', 8)}, 'n', "x");
    Loop* l = loop();
    ExtendedLoopHopt* h = Hopt_ExtendedLoop(l);
    ASSERT_NE(h, nullptr);
    PrefetchTable table{};
    table.nextLoop = l;
    h->PrefetchTable = &table;
    BBlock* preheader = l->LoopPreheader;
    PrefetchLoopInfo* R = PrefetchLoopInfo_Create(1, l);
    ASSERT_TRUE(Prefetch_HasNestedStreams(R));
    const int32_t L = Prefetch_LatterLength(R);
    ASSERT_GE(L, 1);
    PrefetchNestedLoops(R, nullptr);
    h = Hopt_ExtendedLoop(l);
    /* the preheader leads to the length test, whose compare sends a count
     * above L to the former loop and the rest to the latter loop */
    ASSERT_EQ(BBlock_NumSucc(preheader), 1);
    BBlock* test = preheader->HeadSuccList->BBlock_;
    ASSERT_EQ(BBlock_NumSucc(test), 2);
    ILNode* compare = nullptr;
    for (ILNode* s : IL_Stmts(test)) {
        ILNode* e = exprOf(s);
        if (IL_Kind(e) == IL_LIL_ASSIGN && IL_Kind(IL_Op(e, 2)) == IL_INT_COMP) compare = IL_Op(e, 2);
    }
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(Lil_GetField(compare, LF_IntCompType), 4); /* ">", not "==" */
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(compare, 2)), L);
    int32_t taken = 0, notTaken = 0;
    for (BBlockEdge* e = test->HeadSuccList; e; e = e->Next) {
        taken += e->Kind == EDGE_TAKEN;
        notTaken += e->Kind == EDGE_NOT_TAKEN;
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(notTaken, 1);
}

struct PrefetchSpread : PrefetchLoop {
    const char* edges() const override { return "A>X"; }
    ILNode* prefetch(char base, int32_t displacement)
    {
        ILNode* b = use(base);
        ILNode* d = imm(displacement);
        ILNode* pf = SwplLil_MakePrefetchStmt(b, d);
        IL_FreeTree(b);
        IL_FreeTree(d);
        return pf;
    }
    std::string shape()
    {
        std::string s;
        for (ILNode* st : IL_Stmts(block('A'))) {
            ILNode* e = exprOf(st);
            if (IL_Kind(e) == IL_PREFETCH) s += 'P';
            else if (IL_Kind(e) == IL_LIL_RETURN) s += 'R';
            else s += Prefetch_StmtUnitClass(st) == 'M' ? 'L' : 'O';
        }
        return s;
    }
};

TEST_F(PrefetchSpread, PrefetchesAlternateWithMemoryStatements)
{
    put('A', prefetch('p', 64));
    put('A', prefetch('q', 64));
    put('A', load('x', 'p', 0));
    put('A', addImm('y', 'y', 1));
    put('A', load('z', 'q', 0));
    return_and_analyse('A');
    EXPECT_EQ(shape(), "PPLOLR");
    Prefetch_SpreadInBlock(block('A'));
    EXPECT_EQ(shape(), "LPOLPR");
}

TEST_F(PrefetchSpread, ThePenaltyScheduleMovesPrefetchesAwayFromTheLoads)
{
    put('A', prefetch('p', 64));
    put('A', prefetch('q', 64));
    put('A', load('x', 'p', 0));
    put('A', load('z', 'q', 0));
    put('A', addImm('y', 'y', 1));
    put('A', addImm('w', 'w', 1));
    put('A', addImm('v', 'v', 1));
    return_and_analyse('A');
    Prefetch_ScheduleByPenalty(block('A'));
    const std::string after = shape();
    EXPECT_EQ(std::count(after.begin(), after.end(), 'P'), 2) << after;
    EXPECT_EQ(after.size(), 8u) << after;
    EXPECT_NE(after.substr(0, 2), "PP") << after;
}

TEST_F(PrefetchSpread, ABlockOfPrefetchesAloneKeepsThem)
{
    put('A', prefetch('p', 64));
    put('A', prefetch('q', 32));
    Init_Dflow_For_Scope_On_Low();
    Prefetch_SpreadInBlock(block('A'));
    EXPECT_EQ(shape(), "PP");
}

} // namespace

namespace {

int32_t prefetchesIn(BBlock* b)
{
    int32_t n = 0;
    for (ILNode* s : IL_Stmts(b)) n += Prefetch_IsPrefetchStmt(s) ? 1 : 0;
    return n;
}

struct PrefetchPreheader : PrefetchLoop {
    void TearDown() override
    {
        opt_lopt_prefetch_rearrange_in_preheader = 0;
        opt_lopt_prefetch_shave_pattern = nullptr;
        opt_lopt_prefetch_max_count_in_preheader = -1;
        PrefetchLoop::TearDown();
    }
};

TEST_F(PrefetchPreheader, TheShaveKeepsThePrefetchesItDidNotMake)
{
    put('P', SwplLil_MakePrefetchStmt(use('r'), imm(0)));
    PrefetchLoopInfo* R = twoStreams(8, 16);
    BBlock* P = R->loop->LoopPreheader;
    ASSERT_EQ(prefetchesIn(P), 1);
    Prefetch_SetStreamDistances(R);
    /* without a pattern nothing is shaved, also not the prefetch that was there */
    opt_lopt_prefetch_rearrange_in_preheader = 1;
    Prefetch_InsertInPreheader(R, P, R->accesses, 4, 0);
    const int32_t all = prefetchesIn(P);
    EXPECT_GT(all, 1);
    /* with the tail pattern and a limit of 1 one made prefetch stays, and the old one */
    static char tail[] = "tail";
    opt_lopt_prefetch_shave_pattern = tail;
    opt_lopt_prefetch_max_count_in_preheader = 1;
    const int32_t before = prefetchesIn(P);
    Prefetch_InsertInPreheader(R, P, R->accesses, 4, 0);
    EXPECT_EQ(prefetchesIn(P), before + 1);
}

} // namespace

namespace {

struct PrefetchShort : PrefetchLoop {
    void TearDown() override
    {
        opt_lopt_prefetch_spread_in_loop = 0;
        PrefetchLoop::TearDown();
    }
    /* the counter starts at `count` in the preheader */
    PrefetchLoopInfo* counted(int32_t count)
    {
        ILNode* c = imm(count);
        put('P', SwplLil_MakeLoadConst(def('n'), c));
        IL_FreeTree(c);
        return twoStreams(8, 16);
    }
};

TEST_F(PrefetchShort, AShortLoopGetsItsPrefetchesBeforeTheLoopOnly)
{
    PrefetchLoopInfo* R = counted(2);
    ASSERT_NE(R->control, nullptr);
    ASSERT_NE(R->length, nullptr);
    EXPECT_EQ(SwplLil_GetConstValue(R->length), 2);
    int32_t required = 0;
    ASSERT_TRUE(Prefetch_IsShortLoop(R, &required));
    EXPECT_EQ(required, 30 / R->II);
    BBlock* header = R->loop->LoopHeader;
    BBlock* preheader = R->loop->LoopPreheader;
    PrefetchApplyToLoop(R, nullptr);
    EXPECT_EQ(prefetchesIn(header), 0);
    EXPECT_EQ(BBlock_NumSucc(header), 2); /* not unrolled: the loop still closes on itself */
    /* two iterations ahead at most, plus one step: 24 bytes of the first
     * stream (one line) and 48 of the second (two) */
    EXPECT_EQ(prefetchesIn(preheader), 3);
}

TEST_F(PrefetchShort, AShuffleUnrolledLoopIsNotSpread)
{
    PrefetchLoopInfo* R = counted(1000);
    ASSERT_FALSE(Prefetch_IsShortLoop(R, nullptr));
    Hopt_ExtendedLoop(R->loop)->Nest.ShuffleUnrollApplied = 1;
    opt_lopt_prefetch_spread_in_loop = 1;
    BBlock* header = R->loop->LoopHeader;
    PrefetchApplyToLoop(R, nullptr);
    /* the copy's prefetch stays at its head, in front of the loads */
    ASSERT_GE(prefetchesIn(header), 1);
    EXPECT_TRUE(Prefetch_IsPrefetchStmt(IL_ListFirst(header->Stmt)));
}

} // namespace

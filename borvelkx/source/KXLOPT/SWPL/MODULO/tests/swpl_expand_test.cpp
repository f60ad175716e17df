// Modulo variable expansion: the stage and expansion counts, the kernel
// counter and remainder of a trip count, the cycle ranges of the expansion,
// and a hand-scheduled loop rebuilt as prologue, kernel and epilogue.
#include "ANALYZE/LOOP/loop_records.h"
#include "KXLOPT/PREFETCH/prefetch.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "MD/md.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_split_dep.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

#include <map>
#include <vector>
#include <string>

namespace {

TEST(SwplExpansionCounts, StageAndExpansionCount)
{
    const int32_t keepReduce = opt_lopt_modulo_schedule_reduce_expansion;
    opt_lopt_modulo_schedule_reduce_expansion = 1;
    // II 2 over cycles 0-5: SC 3; a max live of 3 gives ceil(4 / 2) = 2, raised to 3, which divides SC
    EXPECT_EQ(Swpl_StageCount(0, 5, 2), 3);
    const struct { int32_t SC, II, maxLive, EC; } cases[] = {{3, 2, 3, 3}, {3, 2, 1, 1}, {4, 2, 3, 2}, {4, 1, 4, 5}, {2, 4, 9, 3}};
    // an EC above SC stays as it is
    for (const auto& c : cases) EXPECT_EQ(Swpl_ExpansionCount(c.SC, c.II, c.maxLive, 0), c.EC) << c.SC << "/" << c.II << "/" << c.maxLive;
    // with prefetching on "marlow": at least 16, then the first multiple of SC
    const int32_t keepPrefetch = opt_lopt_reduce_prefetch_expansion;
    opt_lopt_reduce_prefetch_expansion = 1;
    const char* keepModel = opt_md_machine_model;
    opt_md_machine_model = const_cast<char*>("marlow");
    EXPECT_EQ(Swpl_ExpansionCount(3, 2, 3, 1), 18);
    opt_md_machine_model = nullptr;
    EXPECT_EQ(Swpl_ExpansionCount(3, 2, 3, 1), 6); // a 32-byte line: 4, then 6
    opt_lopt_reduce_prefetch_expansion = 0; // the least common multiples instead
    opt_md_machine_model = const_cast<char*>("marlow");
    EXPECT_EQ(Swpl_ExpansionCount(3, 2, 3, 1), 48);
    opt_lopt_reduce_prefetch_expansion = keepPrefetch;
    opt_md_machine_model = const_cast<char*>(keepModel);
    opt_lopt_modulo_schedule_reduce_expansion = 0;
    EXPECT_EQ(Swpl_ExpansionCount(3, 2, 1, 0), 3); // no reduction: EC = SC
    opt_lopt_modulo_schedule_reduce_expansion = keepReduce;
    EXPECT_EQ(Swpl_MinLoopCount(3, 2), 4);
}

TEST(SwplExpansionCounts, KernelCounterOfATripCount)
{
    SwplKernelCount k;
    // SC 3, EC 2, N 10: no remainder, t = (10 - 0 - 3 + 1) / 2 = 4 passes counted by -1
    ASSERT_EQ(Swpl_KernelCountOf(10, 3, 2, &k), 1);
    EXPECT_EQ(k.minLoopCount, 4);
    EXPECT_EQ(k.remainder, 0);
    EXPECT_EQ(k.counter, 4);
    EXPECT_EQ(k.step, -1);
    // N 3 is below M: the loop is left as it is
    EXPECT_EQ(Swpl_KernelCountOf(3, 3, 2, &k), 0);
    // every N from M on: SC - 1 + EC * t + remainder = N, t >= 1
    for (int32_t SC = 2; SC <= 4; ++SC)
        for (int32_t EC = 1; EC <= 4; ++EC)
            for (int32_t N = SC + EC - 1; N < 40; ++N) {
                ASSERT_EQ(Swpl_KernelCountOf(N, SC, EC, &k), 1);
                EXPECT_GE(k.counter, 1);
                EXPECT_EQ(SC - 1 + EC * k.counter + k.remainder, N) << SC << "/" << EC << "/" << N;
            }
    // unknown: the kernel counts the trip count down by EC
    ASSERT_EQ(Swpl_KernelCountOf(-1, 3, 2, &k), 1);
    EXPECT_EQ(k.step, -2);
}

TEST(SwplExpansionCounts, CycleRanges)
{
    // II 4, SC 3, EC 2, top-down: prologue -8..-1, kernel 0..7, epilogue 8..15
    const ExpandRanges r = Expand_Ranges(4, 3, 2, 'D');
    EXPECT_EQ(r.pStart, -8);
    EXPECT_EQ(r.kStart, 0);
    EXPECT_EQ(r.eStart, 8);
    EXPECT_EQ(r.eEnd, 15);
    const ExpandRanges u = Expand_Ranges(4, 3, 2, 'U');
    EXPECT_EQ(u.kStart, -11);
    EXPECT_EQ(u.eStart - u.kStart, 8);
}

int32_t noCycles(DAGNode*) { return 1; }
int32_t noEntries(DAGNode*, int32_t, int32_t*, int32_t*, int32_t) { return 0; }
int32_t oneUnit(int32_t) { return 1; }
int32_t noUse(DAGNode*, int32_t, int32_t) { return 0; }
const ScheduleResourceModel freeModel = {noCycles, noEntries, oneUnit, noUse};

struct SwplExpandLoopTest : SwplLoopFixture {
    void SetUp() override
    {
        SwplLoopFixture::SetUp();
        Schedule_SetResourceModel(&freeModel);
    }
    void TearDown() override
    {
        Schedule_SetResourceModel(nullptr);
        SwplLoopFixture::TearDown();
    }
    static int32_t roleOf(const BBlock* b) { return b->Ext && b->Ext->Ext_Vectorize ? b->Ext->Ext_Vectorize->Role : 0; }
    static int32_t count(const BBlock* b) { return b->Stmt ? IL_ListLength(b->Stmt) : 0; }
};

// x = @p; p = p + 4; s = s + x; n = n - 1 at cycles 0, 1, 2, 1 of II 2 (the
// compare T = n > 0 that closes the body is the branch's and gets no node):
// SC 2, the longest lifetime 3 gives EC 2; a trip count of 10 leaves one
// iteration for a remainder block and 4 kernel passes.
TEST_F(SwplExpandLoopTest, AHandScheduledLoopBecomesPrologueKernelAndEpilogue)
{
    body({load('x', 'p', 0), addImm('p', 'p', 4), add('s', 's', 'x')}, 'n', "s");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    l->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT;
    l->PredictedLoopLength = 10;
    BBlock* H = block('H');
    ASSERT_EQ(l->LoopPreheader, block('P'));
    DAG* dag = DAG_Create(H, DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    ASSERT_EQ(dag->nodeCount, 4);
    VarInfoTable* info = VarInfoTable_Build(l);
    ASSERT_NE(info, nullptr);
    Schedule* S = Schedule_Create('D', 0);
    Schedule_SetII(S, 2);
    const int32_t cycles[] = {0, 1, 2, 1};
    DAGNode* n = dag->first;
    for (int32_t i = 0; i < 4; ++i, n = n->next) ASSERT_TRUE(Schedule_AddNode(S, cycles[i], n)) << i;
    const int32_t blocksBefore = BBlock_NumberCounter;
    ASSERT_EQ(Swpl_ModuloExpand(S, 'D', dag, l, info, 0, 0, nullptr, nullptr, 0, nullptr, nullptr), 1)
        << Swpl_LastExpansion.status << "/" << Swpl_LastExpansion.code;
    EXPECT_EQ(Swpl_LastExpansion.SC, 2);
    EXPECT_EQ(Swpl_LastExpansion.EC, 2);
    EXPECT_EQ(Swpl_LastExpansion.maxLive, 3);
    // the body block is gone; the preheader leads through the remainder to the prologue
    std::map<int32_t, BBlock*> byRole;
    BBlock* remainder = nullptr;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) {
        EXPECT_NE(b, H);
        if (b->Number > blocksBefore) {
            if (roleOf(b)) byRole[roleOf(b)] = b;
            else remainder = b;
        }
    }
    ASSERT_EQ(byRole.size(), 3u);
    BBlock* A = byRole[SWPL_ROLE_PROLOGUE];
    BBlock* B = byRole[SWPL_ROLE_KERNEL];
    BBlock* C = byRole[SWPL_ROLE_EPILOGUE];
    ASSERT_NE(remainder, nullptr);
    EXPECT_TRUE(BBlock_HasEdge(block('P'), remainder));
    EXPECT_TRUE(BBlock_HasEdge(remainder, A));
    EXPECT_TRUE(BBlock_HasEdge(A, B));
    EXPECT_TRUE(BBlock_HasEdge(B, B));
    EXPECT_TRUE(BBlock_HasEdge(B, C));
    EXPECT_TRUE(BBlock_HasEdge(C, block('E')));
    const std::string kernel = blockText(B);
    // one remainder iteration: the body without its compare and branch
    EXPECT_EQ(count(remainder), 4) << blockText(remainder);
    // the prologue: the first stage of one iteration and the kernel counter
    EXPECT_EQ(count(A), 4) << blockText(A);
    EXPECT_NE(blockText(A).find("load_constant[si4][i](immediate[4])"), std::string::npos) << blockText(A);
    // the kernel: two iterations' worth of the four statements, the counter step, the compare and the branch
    EXPECT_EQ(count(B), 11) << kernel;
    EXPECT_NE(kernel.find("immediate[-1]"), std::string::npos) << kernel;
    // the pass counter is tested with the condition the branch selection reads
    EXPECT_NE(kernel.find("int_comp[>][si4][i]("), std::string::npos) << kernel;
    EXPECT_NE(kernel.find("conditional"), std::string::npos) << kernel;
    // the epilogue: the last accumulation (the last compare is not needed)
    EXPECT_EQ(count(C), 1) << blockText(C);
    VarInfoTable_Delete(info);
    DAG_Delete(dag);
    Schedule_Delete(S);
}

// The loop-nest optimizer's prefetch table of the loop goes with it to the
// kernel's new loop, and a sibling's table that prefetches for the loop as
// its next loop names the new loop instead.
TEST_F(SwplExpandLoopTest, ThePrefetchTablesFollowThePipelinedLoop)
{
    body({load('x', 'p', 0), addImm('p', 'p', 4), add('s', 's', 'x')}, 'n', "s");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    l->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT;
    l->PredictedLoopLength = 10;
    PrefetchTable own{}, sibling{};
    Hopt_ExtendedLoop(l)->PrefetchTable = &own;
    Loop* before = Create_Dummy_Loop(l->ParentLoop);
    Hopt_ExtendedLoop(before)->PrefetchTable = &sibling;
    sibling.nextLoop = l;
    DAG* dag = DAG_Create(block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    VarInfoTable* info = VarInfoTable_Build(l);
    ASSERT_NE(info, nullptr);
    Schedule* S = Schedule_Create('D', 0);
    Schedule_SetII(S, 2);
    const int32_t cycles[] = {0, 1, 2, 1};
    DAGNode* n = dag->first;
    for (int32_t i = 0; i < 4; ++i, n = n->next) ASSERT_TRUE(Schedule_AddNode(S, cycles[i], n)) << i;
    ASSERT_EQ(Swpl_ModuloExpand(S, 'D', dag, l, info, 0, 0, nullptr, nullptr, 0, nullptr, nullptr), 1);
    BBlock* kernel = nullptr;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
        if (roleOf(b) == SWPL_ROLE_KERNEL) kernel = b;
    ASSERT_NE(kernel, nullptr);
    Loop* fresh = kernel->Ext->BelongingLoop;
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, l);
    EXPECT_EQ(Hopt_ExtendedLoop(fresh)->PrefetchTable, &own);
    EXPECT_EQ(sibling.nextLoop, fresh);
    VarInfoTable_Delete(info);
    DAG_Delete(dag);
    Schedule_Delete(S);
}

// The same loop with a virtual prefetch node for the load's stream: the
// expansion grows to a cache line of iterations (EC 4 of 4-byte steps in a
// 32-byte line), and the kernel copies take the prefetch table's entries in
// turn: the first becomes a PREFETCH of p ahead of the load, the other three
// place nothing; the prologue and the epilogue get none.
TEST_F(SwplExpandLoopTest, KernelCopiesOfAVirtualPrefetchBecomeTheTablesPrefetches)
{
    body({load('x', 'p', 0), addImm('p', 'p', 4), add('s', 's', 'x')}, 'n', "s");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    l->LoopFlags |= LOOP_IS_LOOP_LENGTH_CONSTANT;
    l->PredictedLoopLength = 10;
    DAG* dag = DAG_Create(block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    ASSERT_EQ(dag->nodeCount, 4);
    DAGNode* loadNode = dag->first;
    dag->memoryAccesses = loadNode;
    loadNode->accessLink = nullptr;
    DAGNode* v = DAG_NewNode(dag, SwplLil_MakePrefetchFromAccess(nullptr), -1, 0, 0);
    v->kind = 'V';
    v->flags |= DN_VIRTUAL_PREFETCH | DN_VIRTUAL_PREFETCH_AUX;
    ASSERT_EQ(DAG_CountVirtualPrefetchNodes(dag), 1);
    VarInfoTable* info = VarInfoTable_Build(l);
    ASSERT_NE(info, nullptr);
    Schedule* S = Schedule_Create('D', 0);
    Schedule_SetII(S, 2);
    const int32_t cycles[] = {0, 1, 2, 1};
    DAGNode* n = dag->first;
    for (int32_t i = 0; i < 4; ++i, n = n->next) ASSERT_TRUE(Schedule_AddNode(S, cycles[i], n)) << i;
    ASSERT_TRUE(Schedule_AddNode(S, 0, v));
    const int32_t blocksBefore = BBlock_NumberCounter;
    ASSERT_EQ(Swpl_ModuloExpand(S, 'D', dag, l, info, 1, 0, nullptr, nullptr, 0, nullptr, nullptr), 1)
        << Swpl_LastExpansion.status << "/" << Swpl_LastExpansion.code;
    ASSERT_EQ(Swpl_LastExpansion.EC, 4);
    std::map<int32_t, BBlock*> byRole;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
        if (b->Number > blocksBefore && roleOf(b)) byRole[roleOf(b)] = b;
    ASSERT_EQ(byRole.size(), 3u);
    auto prefetches = [](BBlock* b) {
        int32_t k = 0;
        for (ILNode* s : IL_Stmts(b))
            if (IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_PREFETCH) ++k;
        return k;
    };
    BBlock* B = byRole[SWPL_ROLE_KERNEL];
    EXPECT_EQ(prefetches(B), 1) << blockText(B);
    EXPECT_EQ(prefetches(byRole[SWPL_ROLE_PROLOGUE]), 0);
    EXPECT_EQ(prefetches(byRole[SWPL_ROLE_EPILOGUE]), 0);
    // the prefetch reads ahead of the load: a cache line and the distance in increments of 4
    for (ILNode* s : IL_Stmts(B))
        if (IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_PREFETCH) {
            const int64_t offset = SwplLil_GetConstValue(IL_Op(IL_Op(s, 1), 2));
            EXPECT_EQ(offset, Vpf_PrefetchOffset(0, 4, Vpf_Distance(MD_GetMemoryLatency(), 2)));
            EXPECT_GE(offset, 32 + 4);
        }
    VarInfoTable_Delete(info);
    DAG_Delete(dag);
    Schedule_Delete(S);
}

} // namespace

namespace {

// A trip count that is not known needs an expansion count of a power of
// two: with EC 3 the loop keeps its code and says why (too many expansions).
TEST_F(SwplExpandLoopTest, AnUnknownTripCountWithAnExpansionOfThreeKeepsTheLoop)
{
    body({load('x', 'p', 0), addImm('p', 'p', 4), add('s', 's', 'x')}, 'n', "s");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    l->LoopLengthObject = RP(var('n'))->Object;
    BBlock* H = block('H');
    DAG* dag = DAG_Create(H, DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    VarInfoTable* info = VarInfoTable_Build(l);
    ASSERT_NE(info, nullptr);
    Schedule* S = Schedule_Create('D', 0);
    Schedule_SetII(S, 2);
    // x lives from cycle 0 to 4: EC = ceil(6 / 2) = 3, SC = 3
    ASSERT_EQ(dag->nodeCount, 4);
    const int32_t cycles[] = {0, 1, 4, 1};
    DAGNode* n = dag->first;
    for (int32_t i = 0; i < 4; ++i, n = n->next) ASSERT_TRUE(Schedule_AddNode(S, cycles[i], n)) << i;
    const int32_t statements = count(H);
    EXPECT_EQ(Swpl_ModuloExpand(S, 'D', dag, l, info, 0, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Swpl_LastExpansion.EC, 3);
    EXPECT_EQ(Swpl_LastExpansion.status, 3);
    EXPECT_EQ(Swpl_LastExpansion.code, 5);
    EXPECT_EQ(Swpl_LastExpansion.detail, 3);
    EXPECT_STREQ(Swpl_LastExpansion.counter, "EXP");
    EXPECT_EQ(count(H), statements);
    EXPECT_TRUE(BBlock_HasEdge(H, H));
    VarInfoTable_Delete(info);
    DAG_Delete(dag);
    Schedule_Delete(S);
}

// Renaming before pipelining: two definitions of x that each reach their own
// uses become two new temporaries; a variable with a single definition stays.
// d = s + 1 is read by nobody, in the loop or after it: the epilogue of
// the last exit may drop it, unless the flow of d into the next iteration
// was split, which leaves the next iteration reading d's temporary.
TEST_F(SwplExpandLoopTest, TheEpilogueKeepsADefinitionWhoseFlowWasSplit)
{
    body({load('x', 'p', 0), addImm('p', 'p', 4), add('s', 's', 'x'), addImm('d', 's', 1)}, 'n', "s");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    DAG* dag = DAG_Create(block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    DAGNode* d = dag->first->next->next->next;
    ASSERT_EQ(BAG_Size(d->defs), 1);
    const int32_t keepTrace = opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence_trace_level;
    const struct {
        const char* name;
        std::vector<char> split; /* the variables of the record's pairs */
        int32_t needed;
    } cases[] = {
        {"no record", {}, 0},
        {"another variable split", {'x'}, 0},
        {"the variable split", {'x', 'd'}, 1},
    };
    for (const auto& c : cases) {
        SplitDependenceRecord r{BAG_Create(5)};
        if (!c.split.empty()) {
            auto* node = static_cast<NodeDepInfo*>(SwplMem_Alloc(sizeof(NodeDepInfo), "NodeDepInfoImplementation"));
            *node = NodeDepInfo{dag->first, BAG_Create(5)};
            for (char v : c.split) {
                auto* dep = static_cast<VarDepInfo*>(SwplMem_Alloc(sizeof(VarDepInfo), "VarDepInfoImplementation"));
                *dep = VarDepInfo{def(v), nullptr, 10, nullptr};
                BAG_Add(node->Vars, dep);
            }
            BAG_Add(r.nodes, node);
        }
        opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence_trace_level = 6;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Expand_NeededInEpilogue(d, l, 1, &r), c.needed) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.needed ? " is splitted.\n" : " is not splitted.\n"), std::string::npos) << c.name << out;
        opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence_trace_level = keepTrace;
    }
    DAG_Delete(dag);
}

TEST_F(SwplExpandLoopTest, RenamingGivesEachDefinitionItsOwnTemporary)
{
    body({load('x', 'p', 0), addImm('y', 'x', 1), load('x', 'p', 4), addImm('z', 'x', 2), add('w', 'y', 'z'),
          addImm('p', 'p', 8)},
         'n', "w");
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    Object* x = RP(var('x'))->Object;
    Object* y = RP(var('y'))->Object;
    Swpl_RenameVariables(l);
    BBlock* H = block('H');
    std::vector<ILNode*> assigns;
    for (ILNode* s : IL_Stmts(H)) assigns.push_back(IL_Op(s, 1));
    ASSERT_GE(assigns.size(), 6u);
    auto defined = [&](int32_t i) { return RP(IL_Op(assigns[i], 1))->Object; };
    auto firstUse = [&](int32_t i) { return RP(IL_Op(IL_Op(assigns[i], 2), 1))->Object; };
    // x = ...; y = x + 1; x = ...; z = x + 2: the two x are now two others
    EXPECT_NE(defined(0), x);
    EXPECT_NE(defined(2), x);
    EXPECT_NE(defined(0), defined(2));
    EXPECT_EQ(defined(1), y);
    // each use reads its own definition's temporary
    EXPECT_EQ(firstUse(1), defined(0));
    EXPECT_EQ(firstUse(3), defined(2));
}

} // namespace

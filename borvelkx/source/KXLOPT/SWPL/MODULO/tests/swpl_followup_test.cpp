// The transformations that follow the expansion of a pipelined loop, on
// hand-built blocks and records: base-update merging, the prefetch table's
// distances and offsets, the access-method marks of copies, the removal of
// redundant requests in the kernel and the correction of uses of commoned
// bases.
#include "KXLOPT/SWPL/MODULO/swpl_base_segregation.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_eliminate_slide.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_merge_update.h"
#include "KXLOPT/SWPL/MODULO/swpl_multi_exit.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_split_dep.h"
#include "KXLOPT/SWPL/MODULO/swpl_swsw_init.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <string>
#include <vector>

namespace {

struct FollowUp : SwplLoopFixture {
    RefPoint refs[8]{};
    int32_t used = 0;
    /* d = load(p + offset) whose memory reference carries the access method */
    ILNode* loadWith(char d, char p, int32_t offset, uint32_t method)
    {
        ILNode* s = load(d, p, offset);
        RefPoint& r = refs[used++];
        r.AccessMethod = method;
        IL_SetWordPtr(IL_Op(IL_Op(s, 2), 3), IL_WORD_REFPOINT, &r);
        return s;
    }
    static uint32_t method(ILNode* stmt)
    {
        ILNode* a = IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
        return RP(IL_Op(IL_Op(a, 2), 3))->AccessMethod;
    }
    std::vector<ILNode*> stmts(char b)
    {
        std::vector<ILNode*> v;
        for (ILNode* s : IL_Stmts(block(b))) v.push_back(IL_Op(s, 1));
        return v;
    }
    /* the constant of an update x = x + c, or the displacement of a load */
    void segregation(int32_t latency, bool segregated);
    void swswSettings(int32_t first, int32_t second, size_t left);
    void prefetchTable(int32_t accesses, bool built);
    static int64_t constantOf(ILNode* a)
    {
        ILNode* s = IL_Op(a, 2);
        return SwplLil_GetConstValue(IL_Op(s, 2));
    }
};

TEST_F(FollowUp, BaseUpdatesMergeIntoDisplacements)
{
    // x = x + 4; y = load(x + 0); x = x + 4; z = load(x + 0): the first update goes, the first load
    // reads at 4 and the second update adds 8
    put('H', addImm('x', 'x', 4));
    put('H', load('y', 'x', 0));
    put('H', addImm('x', 'x', 4));
    put('H', load('z', 'x', 0));
    Swpl_MergeUpdates(block('H'));
    std::vector<ILNode*> s = stmts('H');
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(constantOf(s[0]), 4);
    EXPECT_EQ(IL_Kind(IL_Op(s[1], 2)), IL_INT_ADD);
    EXPECT_EQ(constantOf(s[1]), 8);
    EXPECT_EQ(constantOf(s[2]), 0);
}

TEST_F(FollowUp, BaseUpdatesThatCannotMergeStay)
{
    const struct {
        const char* name;
        int32_t first, disp, second;
        bool splitByCopy;
        size_t statements;
    } cases[] = {
        {"one update", 4, 8, 0, false, 2},
        // 12 + 12 has no small immediate on this target: no operand may be left empty
        {"sum out of range", 12, 0, 12, false, 3},
        // 8 + 4 fits, but the load between would need displacement 8 + 8 = 16
        {"displacement out of range", 8, 8, 4, false, 3},
        {"a copy between", 4, 0, 4, true, 4},
    };
    for (const auto& c : cases) {
        for (ILNode* s : stmts('H')) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
        put('H', addImm('x', 'x', c.first));
        put('H', load('y', 'x', c.disp));
        if (c.splitByCopy) put('H', binary(IL_LIL_ASSIGN, def('x'), typed(unary(IL_INT_COPY, use('w')))));
        if (c.second) put('H', addImm('x', 'x', c.second));
        Swpl_MergeUpdates(block('H'));
        std::vector<ILNode*> s = stmts('H');
        ASSERT_EQ(s.size(), c.statements) << c.name;
        EXPECT_EQ(constantOf(s[0]), c.first) << c.name;
        EXPECT_EQ(constantOf(s[1]), c.disp) << c.name;
        EXPECT_EQ(constantOf(s.back()), c.second ? c.second : c.disp) << c.name;
    }
}

TEST_F(FollowUp, PrefetchDistanceAndOffset)
{
    // II 3: a latency of 10 is 4 iterations rounded up, plus 1; 9 is exactly 3, plus 1
    EXPECT_EQ(Vpf_Distance(10, 3), 5);
    EXPECT_EQ(Vpf_Distance(9, 3), 4);
    // a 32-byte line off "marlow": 0 + 32 + 5 * 8, and the mirror image for a stream moving down
    const char* keep = opt_md_machine_model;
    opt_md_machine_model = nullptr;
    EXPECT_EQ(Swpl_CacheLine(), 32);
    EXPECT_EQ(Vpf_PrefetchOffset(0, 8, 5), 72);
    EXPECT_EQ(Vpf_PrefetchOffset(0, -8, 5), -72);
    opt_md_machine_model = const_cast<char*>("marlow");
    EXPECT_EQ(Swpl_CacheLine(), 128);
    EXPECT_EQ(Vpf_PrefetchOffset(0, 8, 5), 168);
    opt_md_machine_model = const_cast<char*>(keep);
}

TEST_F(FollowUp, AccessMethodMarks)
{
    const struct { uint32_t before, copied, removed; } cases[] = {
        {0x88, 0x220, 0x110}, {0x08, 0x20, 0x10}, {0x80, 0x200, 0x100}, {0x40, 0x40, 0x40}, {0x8C, 0x224, 0x114}};
    for (const auto& c : cases) {
        ILNode* a = loadWith('y', 'p', 0, c.before);
        AccessMethod_MarkCopiedStmt(a);
        EXPECT_EQ(method(a), c.copied) << std::hex << c.before;
        ILNode* b = loadWith('y', 'p', 0, c.before);
        AccessMethod_MarkRemovedInKernel(SwplLil_MakeStmtHead(b));
        EXPECT_EQ(method(b), c.removed) << std::hex << c.before;
        if (used == 8) used = 0;
    }
}

TEST_F(FollowUp, AccessMethodMarksReachTheAccessesOfACombinedStatement)
{
    // an update fused with a load, as the combining passes make them: the load's request is dropped
    ILNode* c = IL_NewNode(IL_COMBINE);
    IL_ListAppend(c, addImm('p', 'p', 8));
    ILNode* l = loadWith('y', 'p', 0, 0x88);
    IL_ListAppend(c, l);
    AccessMethod_MarkRemovedInKernel(SwplLil_MakeStmtHead(c));
    EXPECT_EQ(method(l), 0x110u);
    int64_t inc = 0;
    ASSERT_EQ(AccessMethod_DefIncrement(c, var('p'), &inc), 1);
    EXPECT_EQ(inc, 8);
}

TEST_F(FollowUp, KernelCopiesKeepOneRequestPerCacheLine)
{
    // the 32-byte line, EC 8: K = 0 always asks; an increment of 8 keeps every fourth copy's request
    const char* keep = opt_md_machine_model;
    opt_md_machine_model = nullptr;
    VarInfoTable entry{};
    entry.ref = use('p');
    DAGNode node{};
    node.stmt = SwplLil_MakeStmtHead(loadWith('y', 'p', 0, 0x08));
    const struct { int32_t inc; const char* kept; } cases[] = {
        {8, "10001000"}, {16, "10101010"}, {64, "11111111"}, {-8, "10001000"}, {0, "11111111"}};
    for (const auto& c : cases) {
        entry.constInc = imm(c.inc);
        std::string kept;
        for (int32_t K = 0; K < 8; ++K) kept += AccessMethod_NotNeededInCopy(&node, K, 8, &entry) ? '0' : '1';
        EXPECT_EQ(kept, c.kept) << c.inc;
    }
    // without a request every copy is needed
    DAGNode plain{};
    plain.stmt = SwplLil_MakeStmtHead(loadWith('y', 'p', 0, 0x40));
    entry.constInc = imm(8);
    EXPECT_EQ(AccessMethod_NotNeededInCopy(&plain, 1, 8, &entry), 0);
    opt_md_machine_model = const_cast<char*>(keep);
}

TEST_F(FollowUp, CommonedBaseUseTakesTheDistanceMoved)
{
    // II 2: the base's update at cycle 0 slot 0, a load at cycle 5 slot 1 with displacement 4 and an
    // increment of 8; in stage iteration 0 of 2 the base has moved on twice: 4 - 16 = -12
    Schedule* S = Schedule_Create('D', 0);
    Schedule_SetII(S, 2);
    DAG* dag = DAG_New();
    ILNode* update = SwplLil_MakeStmtHead(addImm('b', 'b', 8));
    DAGNode* D = DAG_NewNode(dag, update, 0, 0, 0);
    D->defs = BAG_Create(2);
    BAG_Add(D->defs, IL_Op(IL_Op(update, 1), 1));
    D->cycle = 0;
    D->entryIndex = 0;
    VarInfoTable V{};
    V.constInc = imm(8);
    opt_lopt_dump_modulo_inter_iteration_base_commonning = 1;
    const struct { int32_t stage, last; int64_t after; bool replaced; } cases[] = {{0, 2, -12, true}, {2, 2, 4, false}};
    for (const auto& c : cases) {
        ILNode* l = SwplLil_MakeStmtHead(load('y', 'b', 4));
        DAGNode* N = DAG_NewNode(dag, l, 0, 0, 0);
        N->cycle = 5;
        N->entryIndex = 1;
        ASSERT_EQ(Schedule_AddNodeNoResource(S, 0, D), 1);
        Expand_Context.stageIteration = c.stage;
        Expand_Context.lastStageIteration = c.last;
        ILNode* loadNode = IL_Op(IL_Op(l, 1), 2);
        testing::internal::CaptureStdout();
        BaseCommon_AdjustUse(N, S, IL_Op(loadNode, 1), &V);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(SwplLil_GetConstValue(IL_Op(loadNode, 2)), c.after) << c.stage;
        EXPECT_EQ(out.find("# Replace: 4 => -12\n") != std::string::npos, c.replaced) << out;
        EXPECT_NE(out.find("# Apply/BaseCommonning<<II=2/"), std::string::npos) << out;
        Schedule_RemoveNode(S, D);
    }
    // the base's own update is never changed
    Expand_Context.stageIteration = 0;
    ASSERT_EQ(Schedule_AddNodeNoResource(S, 0, D), 1);
    testing::internal::CaptureStdout();
    BaseCommon_AdjustUse(D, S, IL_Op(IL_Op(IL_Op(update, 1), 2), 1), &V);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(IL_Op(update, 1), 2), 2)), 8);
    opt_lopt_dump_modulo_inter_iteration_base_commonning = 0;
    Expand_Context = ExpandContext{};
    Schedule_Delete(S);
}

TEST_F(FollowUp, MultiExitPhasesAndExits)
{
    // SC 3, EC 2, N 6: the kernel's second copy leaves, exit 3, after the counter that starts at 4 reaches 0
    EXPECT_EQ(Swpl_MultiExitIndex(6, 3, 2), 2);
    EXPECT_EQ(Swpl_MultiExitCounterStart(6, 3), 4);
    EXPECT_EQ(Swpl_MultiExitIndex(7, 3, 2), 1);
    EXPECT_EQ(Swpl_MultiExitIndex(-1, 3, 2), -1);
    const struct { int32_t SC, EC, N; const char* kept; } cases[] = {
        {3, 2, 6, "0001"}, {3, 2, 7, "0010"}, {3, 2, -1, "1111"}, {4, 2, 2, "01000"}, {2, 1, 100, "01"}};
    for (const auto& c : cases) {
        Vector* v = Swpl_NewEpilogueVector('D', c.SC, c.EC, c.N);
        std::string kept;
        for (int32_t e = 0; e < Vector_Size(v); ++e) {
            auto* phases = static_cast<Vector*>(Vector_At(v, e));
            kept += phases ? '1' : '0';
            if (!phases) continue;
            EXPECT_EQ(Vector_Size(phases), c.SC - 1);
            for (int32_t q = 0; q < c.SC - 1; ++q) EXPECT_EQ(static_cast<PhaseScheduleInfo*>(Vector_At(phases, q))->Exit, e);
        }
        EXPECT_EQ(kept, c.kept) << c.SC << "/" << c.EC << "/" << c.N;
    }
    // the phase table: slot i the prologue phase, SC - 1 + j the kernel copies, e + 1 + q the epilogue phases
    Vector* P = Swpl_NewPhaseVector(PHASE_PROLOGUE, 'D', 2, 2);
    Vector* K = Swpl_NewPhaseVector(PHASE_KERNEL, 'D', 2, 2);
    Vector* E = Swpl_NewEpilogueVector('D', 3, 2, -1);
    Vector* T = Swpl_BuildPhaseTable(3, 2, -1, P, K, E);
    ASSERT_EQ(Vector_Size(T), 6);
    const int32_t sizes[] = {1, 2, 3, 3, 2, 1};
    for (int32_t t = 0; t < 6; ++t) EXPECT_EQ(BAG_Size(static_cast<BAG*>(Vector_At(T, t))), sizes[t]) << t;
    int32_t phase = 0, slot = 0;
    Swpl_PhaseOfCycle(5, 2, 1, &phase, &slot);
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(slot, 1);
}

TEST_F(FollowUp, SlidesWithoutSlideRegistersAfterThemGo)
{
    // a prologue of slide, add, slide: both slides rise to the top and, with no slide-register
    // operand after them, are deleted; a mode without a register base leaves the block alone
    const struct { int32_t mode; size_t left; } cases[] = {{0, 1}, {3, 1}, {7, 3}, {-1, 3}};
    VectorizeRecord record{};
    for (const auto& c : cases) {
        for (ILNode* s : stmts('H')) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
        put('H', IL_NewNode(IL_INC_SWBASE));
        put('H', addImm('x', 'x', 4));
        put('H', IL_NewNode(IL_INC_SWBASE));
        record.Kind = c.mode;
        block('H')->Ext->Ext_Vectorize = c.mode >= 0 ? &record : nullptr;
        EliminateSlideInstructions(block('H'), 2, 1);
        std::vector<ILNode*> s = stmts('H');
        ASSERT_EQ(s.size(), c.left) << c.mode;
        if (c.left == 1) {
            EXPECT_EQ(IL_Kind(s[0]), IL_LIL_ASSIGN);
        }
    }
    // a block without slides is never asked for its mode
    for (ILNode* s : stmts('H')) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
    put('H', addImm('x', 'x', 4));
    record.Kind = 9;
    block('H')->Ext->Ext_Vectorize = &record;
    EliminateSlideInstructions(block('H'), 2, 0);
    EXPECT_EQ(stmts('H').size(), 1u);
    block('H')->Ext->Ext_Vectorize = nullptr;
}

// An epilogue of slide, x, copy out, y, slide, z, copy out, w, slide: each
// slide sinks to the copy or slide below it; adjoined, the middle one rises
// again to the first slide's copy, so that the two wait at one copy.  The
// order shows in the statement trace before the slides are deleted.
TEST_F(FollowUp, AdjoinedSlidesOfAnEpilogueGatherAtTheFirstSlide)
{
    const int32_t keepAdjoin = opt_lopt_modulo_schedule_adjoin_slide_instruction;
    const int32_t keepTrace = opt_lopt_modulo_schedule_trace_eliminate_slide_instruction;
    const struct { int32_t adjoin; const char* after; } cases[] = {{0, "O+=OO+=O+"}, {1, "O+=+OO=O+"}};
    VectorizeRecord record{};
    for (const auto& c : cases) {
        for (ILNode* s : stmts('H')) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
        auto copyOut = [&](char d) {
            ILNode* r = def(d);
            SwplLil_SetRegNo(r, KXREG_FR0 + 2);
            return binary(IL_LIL_ASSIGN, r, typed(unary(IL_SPECIAL_COPY, use('q'))));
        };
        put('H', IL_NewNode(IL_INC_SWBASE));
        put('H', addImm('x', 'x', 4));
        put('H', copyOut('r'));
        put('H', addImm('y', 'y', 4));
        put('H', IL_NewNode(IL_INC_SWBASE));
        put('H', addImm('z', 'z', 4));
        put('H', copyOut('t'));
        put('H', addImm('w', 'w', 4));
        put('H', IL_NewNode(IL_INC_SWBASE));
        record.Kind = 0;
        block('H')->Ext->Ext_Vectorize = &record;
        opt_lopt_modulo_schedule_adjoin_slide_instruction = c.adjoin;
        opt_lopt_modulo_schedule_trace_eliminate_slide_instruction = 5;
        testing::internal::CaptureStdout();
        EliminateSlideInstructions(block('H'), 2, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        opt_lopt_modulo_schedule_adjoin_slide_instruction = keepAdjoin;
        opt_lopt_modulo_schedule_trace_eliminate_slide_instruction = keepTrace;
        const size_t at = out.find("; Stmts After Move :<<\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find("; Stmts Before Move :<<\n;   0: [+-] : {}\n;   1: [O-] : {}\n;   2: [=-] : {}\n"),
                  std::string::npos)
            << out;
        std::string kinds;
        for (size_t p = out.find(": [", at); p != std::string::npos; p = out.find(": [", p + 1)) kinds += out[p + 3];
        EXPECT_EQ(kinds, c.after) << c.adjoin << out;
        // without slide registers every slide goes
        EXPECT_EQ(stmts('H').size(), 6u) << c.adjoin;
        block('H')->Ext->Ext_Vectorize = nullptr;
    }
}

/* y = p[0]; z = p[8]; p = p + 16, with a flow path of the latency from the
 * first load to the second: above the limit of 10 the second load reads a
 * private copy of p, set in the preheader and stepped with p */
void FollowUp::segregation(int32_t latency, bool segregated)
{
    body({load('y', 'p', 0), load('z', 'p', 8), addImm('p', 'p', 16)}, 'n', "yzp");
    std::vector<ILNode*> heads;
    for (ILNode* h : IL_Stmts(block('H'))) heads.push_back(h);
    DAG* dag = DAG_New();
    DAGNode* first = DAG_NewNode(dag, heads[0], 0, 0, 0);
    DAGNode* second = DAG_NewNode(dag, heads[1], 0, 0, 0);
    DAG_NewNode(dag, heads[2], 0, 0, 0);
    DAG_AddEdge(dag, first, second, latency, 0, DEP_FLOW);
    const size_t preheader = stmts('P').size();
    EXPECT_EQ(Swpl_SegregateBases(block('H'), dag, loop()), segregated ? 1 : 0);
    std::vector<ILNode*> s = stmts('H');
    Object* p = Get_Object_Of_Node(var('p'));
    ILNode* secondBase = nullptr;
    for (ILNode* a : s)
        if (IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD && SwplLil_GetConstValue(IL_Op(IL_Op(a, 2), 2)) == 8)
            secondBase = IL_Op(IL_Op(a, 2), 1);
    ASSERT_NE(secondBase, nullptr);
    EXPECT_EQ(Get_Object_Of_Node(secondBase) != p, segregated);
    int32_t updates = 0;
    for (ILNode* a : s) {
        int64_t v = 0;
        if (IL_Kind(a) == IL_LIL_ASSIGN && Swpl_IsBaseIncrement(IL_Op(a, 1), &v) && v == 16) ++updates;
    }
    EXPECT_EQ(updates, segregated ? 2 : 1);
    EXPECT_EQ(stmts('P').size(), preheader + (segregated ? 1u : 0u));
}

TEST_F(FollowUp, BaseSegregationGivesTheLaterAccessItsOwnBase) { segregation(12, true); }
TEST_F(FollowUp, BaseSegregationNeedsAPathAboveTheLimit) { segregation(10, false); }

TEST_F(FollowUp, LongLoopCarriedFlowOfAPreloadIsSplitByACopy)
{
    // f = load(p + 0), a double; g = -f reads it in the next iteration with latency 12
    ILNode* f = SwplLil_NewFloatTemp(1);
    auto ref = [](ILNode* leaf, int32_t kind) {
        ILNode* n = IL_CopyTree(leaf);
        Set_RefPoint_Kind_Only(n, kind);
        return n;
    };
    ILNode* l = typed(binary(IL_LOAD, use('p'), imm(0)), ATTR_FLOAT_8);
    ILNode* producer = SwplLil_MakeStmtHead(binary(IL_LIL_ASSIGN, ref(f, REF_DEFINE), l));
    ILNode* consumer = SwplLil_MakeStmtHead(
        binary(IL_LIL_ASSIGN, SwplLil_NewFloatTemp(1), typed(unary(IL_FLOAT_NEG, ref(f, REF_USE)), ATTR_FLOAT_8)));
    DAG* dag = DAG_New();
    DAGNode* n = DAG_NewNode(dag, producer, 0, 0, 0);
    DAGNode* s = DAG_NewNode(dag, consumer, 0, 0, 0);
    DAGNode_RefreshRefs(n);
    DAGNode_RefreshRefs(s);
    DAG_AddEdge(dag, n, s, 12, 1, DEP_FLOW);
    // this target has no rotating registers for the temporary: nothing is split
    SplitDependenceRecord* none = Swpl_SplitFlowDependences(dag);
    EXPECT_EQ(BAG_Size(none->nodes), 0);
    ASSERT_NE(DAGNode_FindEdge(n->succCarried, s), nullptr);
    Swpl_DeleteSplitDependences(none);

    SplitDependenceRecord* r = Swpl_SplitFlowDependences(dag);
    Swpl_RecordSplitCandidate(r, n, s, 12);
    ASSERT_EQ(BAG_Size(r->nodes), 1);
    auto* info = static_cast<NodeDepInfo*>(BAG_At(r->nodes, 0));
    ASSERT_EQ(BAG_Size(info->Vars), 1);
    Swpl_SplitNode(dag, info);
    auto* v = static_cast<VarDepInfo*>(BAG_At(info->Vars, 0));
    DAGNode* c = v->CopyNode;
    ASSERT_NE(c, nullptr);
    // the preload writes the temporary; the copy carries the latency; the carried edge leaves from the copy
    EXPECT_NE(Get_Object_Of_Node(IL_Op(IL_Op(producer, 1), 1)), Get_Object_Of_Node(f));
    DAGEdge* toCopy = DAGNode_FindEdge(n->succEdges, c);
    ASSERT_NE(toCopy, nullptr);
    EXPECT_EQ(DAGEdge_Latency(toCopy), 12);
    DAGEdge* carried = DAGNode_FindEdge(c->succCarried, s);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(DAGEdge_Latency(carried), 0);
    EXPECT_EQ(DAGEdge_Distance(carried), 1);
    DAGEdge* left = DAGNode_FindEdge(n->succCarried, s);
    EXPECT_TRUE(!left || !(DAGEdge_Kinds(left) & DEP_FLOW) || DAGEdge_Latency(left) < 12);
    // an abandoned attempt gets the preload's own destination back
    Swpl_UndoSplitDependences(r);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(IL_Op(producer, 1), 1)), Get_Object_Of_Node(f));
    Swpl_DeleteSplitDependences(r);
}

/* Two settings of the slide window outside the pipelined loop, in the
 * preheader and after the loop: one of them is enough when both set the same
 * constant; different constants both stay. */
void FollowUp::swswSettings(int32_t first, int32_t second, size_t left)
{
    ILNode* a = SwplLil_MakeSpecialCopy(def('w'), imm(first));
    ILNode* b = SwplLil_MakeSpecialCopy(def('w'), imm(second));
    put('P', a);
    put('E', b);
    body({addImm('x', 'x', 4)}, 'n', "x");
    BAG* list = BAG_Create(4);
    BAG_Add(list, IL_GetStmtHead(a));
    BAG_Add(list, IL_GetStmtHead(b));
    Swpl_MoveSwswInits(CflowRootLoop(), list);
    EXPECT_EQ((size_t)BAG_Size(list), left);
    size_t settings = 0;
    for (char c : std::string("PE"))
        for (ILNode* s : stmts(c))
            if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_SPECIAL_COPY) ++settings;
    EXPECT_EQ(settings, left);
}

TEST_F(FollowUp, OneSlideWindowSettingOfTheSameConstantStays) { swswSettings(5, 5, 1); }
TEST_F(FollowUp, SlideWindowSettingsOfDifferentConstantsStay) { swswSettings(5, 6, 2); }

/* The prefetch table of a DAG with two virtual prefetch nodes and an
 * expansion of 8 off "marlow" (four iterations per 32-byte line): each access
 * takes the lowest free entry and the one 8 after it; nine accesses would
 * need entry 24 of 18, and the loop then gets no table. */
void FollowUp::prefetchTable(int32_t accesses, bool built)
{
    const char* keep = opt_md_machine_model;
    opt_md_machine_model = nullptr;
    DAG* dag = DAG_New();
    for (int32_t v = 0; v < 2; ++v) DAG_NewNode(dag, nullptr, 0, 0, 0)->flags |= DN_VIRTUAL_PREFETCH;
    DAGNode* last = nullptr;
    std::vector<DAGNode*> nodes;
    for (int32_t i = 0; i < accesses; ++i) {
        DAGNode* m = DAG_NewNode(dag, SwplLil_MakeStmtHead(load('y', 'p', 4 * i)), 0, 0, 0);
        if (last) last->accessLink = m;
        else dag->memoryAccesses = m;
        last = m;
        nodes.push_back(m);
    }
    VarInfoTable entry{};
    entry.ref = use('p');
    entry.constInc = imm(8);
    VirtualPrefetchTable* t = Vpf_BuildTable(dag, 3, 2, 8, &entry);
    ASSERT_EQ(t != nullptr, built) << accesses;
    if (t) {
        ASSERT_EQ(t->count, 18);
        for (int32_t i = 0; i < accesses; ++i) {
            EXPECT_EQ(t->entries[i].accessNode, nodes[(size_t)i]) << i;
            EXPECT_EQ(t->entries[i + 8].accessNode, nodes[(size_t)i]) << i;
            // offset 4i, pushed a line and d iterations of 8 ahead for the model's memory latency
            DAGNode* pf = Vpf_GetPrefetch(t, i);
            ASSERT_NE(pf, nullptr);
            const int32_t d = Vpf_Distance(MD_GetMemoryLatency(), 3);
            EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(pf->stmt, 1), 2)), 4 * i + 32 + 8 * d) << i;
        }
        for (int32_t e = accesses; e < 8; ++e) EXPECT_EQ(Vpf_GetPrefetch(t, e), nullptr) << e;
        Vpf_DeleteTable(t);
    }
    opt_md_machine_model = const_cast<char*>(keep);
}

TEST_F(FollowUp, PrefetchTableDealsAccessesOverItsEntries) { prefetchTable(4, true); }
TEST_F(FollowUp, PrefetchTableRefusesAccessesBeyondItsEntries) { prefetchTable(9, false); }

} // namespace

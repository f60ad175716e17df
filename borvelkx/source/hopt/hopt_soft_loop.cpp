/*
 * Software loop control (see hopt_soft_loop.h).
 *
 * The control loop is built around the loop's preheader P, header H and
 * exit X:
 *
 *     C:  (P's statements but the initialization)
 *         t1 = N % length;  t2 = I;  t3 = 0;
 *     B:  if (t3 <= N / length)  -> P, else -> X
 *     P:  i = t2;
 *     H:  if (i <= t2 + t1 - 1)  (i >= t2 - t1 + 1 when counting down)
 *     D:  t2 = t2 + t1 (t2 - t1);  t1 = length;  t3 = t3 + 1;  -> B
 *
 * with N the trip count built on the initial value I.
 */
#include "hopt/hopt_soft_loop.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_simplify.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_soft_loop", line, 1, text, nullptr); }

ILNode* use_of(Object* o) { return Hopt_MakeTrueRefOfObject(o, REF_USE); }

/* o = value at the end of the block, simplified in place. */
void append_assign(BBlock* block, Object* o, ILNode* value, bool simplify)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, Hopt_MakeTrueRefOfObject(o, REF_DEFINE));
    IL_SetOperand(assign, 2, value);
    Hopt_AppendStmtToBBlock(assign, block);
    if (simplify) {
        ILNode* simple = Hopt_SimplifyExp(IL_Op(assign, 2));
        if (simple && simple != IL_Op(assign, 2))
            Hopt_AttachOperand(assign, simple, 2);
    }
}

ILNode* int_const(const ILNode* like, int64_t v) { return MakeConstNodeOfAttr(Hopt_NodeAttrCode(like), v); }

/* One back edge, into the header from a block of the body: a header that
 * is its own latch would hold the body beside the test.  The body may be
 * any number of blocks, as the strip-mining only rewires the blocks around
 * the header. */
bool one_latch(const Loop* loop)
{
    const EdgeListNode* back = loop->BackEdgeList;
    return back && !back->next && !loop->FirstChildLoop && back->second != loop->LoopHeader;
}

} // namespace

BBlock* Hopt_InsertBlockBefore(BBlock* block)
{
    if (!block)
        fail(__LINE__, "前に置くブロックがない");
    BBlock* b = BBlock_New();
    BBlock_MovePredEdges(block, b);
    BBlock_Connect(b, block, EDGE_UNCOND);
    return b;
}

int32_t Hopt_IsSoftLoopCandidate(Loop* loop, int32_t* may_be_long, int64_t* length)
{
    *may_be_long = 0;
    *length = 0;
    int64_t s = 0;
    if (!loop || !Hopt_IsDoFormLoop(loop) || !Hopt_CheckLoopControlVarUse(loop) || !Hopt_IsSimpleInductionLoop(loop) ||
        !Hopt_IsInitialValueInvariant(loop) || !Hopt_IsLoopLengthComputable(loop) ||
        Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(loop)) || !Hopt_GetLoopConstStep(loop, &s) ||
        (s != 1 && s != -1) || !one_latch(loop) || Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1)
        return 0;
    const int64_t control = opt_hopt_control_loop_length;
    int64_t n = -1;
    if (Hopt_IsLoopLengthConst(loop))
        n = Hopt_GetConstLoopLength(loop);
    else if (const int32_t v = Hopt_GetDirectiveLoopValue(loop); v >= 1)
        n = v;
    if (n >= 0 && n <= control && (n >= 1 || Hopt_IsLoopLengthConst(loop))) {
        *length = n;
        return 1;
    }
    *may_be_long = 1;
    *length = control + 3;
    return 1;
}

void Hopt_StripMineSoftLoop(Loop* loop, Loop* outer)
{
    int64_t s = 0;
    if (!Hopt_GetLoopConstStep(loop, &s))
        fail(__LINE__, "増分値が定数ではない");
    BBlock* h = loop->LoopHeader;
    BBlock* p = Hopt_GetLoopEntryBBlock(loop);
    BBlock* x = Hopt_GetLoopExitBBlock(loop);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!h || !p || !x || !init || !test || !parts.control)
        fail(__LINE__, "ソフトループ制御の対象ループの形が不正");
    /* the test's taken edge stays in the loop, or leaves it */
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(h, EDGE_TAKEN);
    const bool taken_stays = taken && Hopt_IsBBlockInLoop(taken, loop);
    const int64_t control_length = opt_hopt_control_loop_length;
    ILNode* count = Hopt_MakeLoopCountExp(loop, IL_CopyTree(IL_Op(init, 2)), 0, 0);
    if (!count)
        fail(__LINE__, "ループ長の式が作れない");

    /* the blocks */
    BBlock* c = Hopt_InsertBlockBefore(p);
    BBlock* b = BBlock_InsertOnEdge(c, p);
    BBlock_DeleteEdge(b, p);
    Hopt_RedirectEdge(h, x, b);
    BBlock* d = BBlock_InsertOnEdge(h, b);
    BBlock_Connect(b, p, EDGE_TAKEN);
    BBlock_Connect(b, x, EDGE_NOT_TAKEN);

    /* what P computes before the initialization goes first */
    std::vector<ILNode*> moving;
    for (ILNode* head : IL_Stmts(p))
        if (IL_Op(head, 1) != init)
            moving.push_back(IL_Op(head, 1));
    for (ILNode* st : moving)
        Hopt_AppendStmtToBBlock(BBLOCK_NODE_EXTRACT(st), c);

    const TypePair type = IL_GetNodeType(parts.control);
    Object* t1 = Create_Temp_Object(type, 1);
    Object* t2 = Create_Temp_Object(type, 1);
    Object* t3 = Create_Temp_Object(type, 1);
    append_assign(c, t1, Hopt_MakeBinaryNode(IL_MOD, IL_CopyTree(count), int_const(parts.control, control_length)),
                  true);
    append_assign(c, t2, IL_CopyTree(IL_Op(init, 2)), false);
    append_assign(c, t3, int_const(parts.control, 0), false);

    ILNode* passes = IL_NewNode(IL_IF);
    IL_SetOperand(passes, 1,
                  Hopt_MakeCompNode(use_of(t3), Hopt_MakeBinaryNode(IL_DIV, count, int_const(parts.control, control_length)),
                                    COND_LE));
    Hopt_AppendStmtToBBlock(passes, b);
    if (ILNode* simple = Hopt_SimplifyExp(IL_Op(IL_Op(passes, 1), 2)); simple && simple != IL_Op(IL_Op(passes, 1), 2))
        Hopt_AttachOperand(IL_Op(passes, 1), simple, 2);

    append_assign(d, t2, Hopt_MakeBinaryNode(s < 0 ? IL_SUB : IL_ADD, use_of(t2), use_of(t1)), false);
    append_assign(d, t1, int_const(parts.control, control_length), false);
    append_assign(d, t3, Hopt_MakeBinaryNode(IL_ADD, use_of(t3), int_const(parts.control, 1)), false);

    /* each pass runs from t2 over t1 iterations */
    ILNode* limit = s < 0 ? Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeBinaryNode(IL_SUB, use_of(t2), use_of(t1)),
                                                int_const(parts.control, 1))
                          : Hopt_MakeBinaryNode(IL_SUB, Hopt_MakeBinaryNode(IL_ADD, use_of(t2), use_of(t1)),
                                                int_const(parts.control, 1));
    int32_t condition = s < 0 ? COND_GE : COND_LE;
    if (!taken_stays)
        condition = condition == COND_GE ? COND_LT : COND_GT;
    ILNode* comp = Hopt_MakeCompNode(IL_CopyTree(parts.control), limit, condition);
    IL_FreeTree(IL_Op(test, 1));
    Hopt_AttachOperand(test, comp, 1);
    IL_FreeTree(IL_Op(init, 2));
    Hopt_AttachOperand(init, use_of(t2), 2);
    Register_RefPoints_Of_Tree(test);
    Register_RefPoints_Of_Tree(init);

    /* what the loop's records knew no longer holds */
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_InvalidateLoopLength(loop);
    Hopt_SetLoopLengthConst(loop, 0);
    Hopt_FreeNestDepVectorSets(loop);
    Hopt_FreeUniformSets(loop);
    Hopt_SetSubscriptInfoUsable(loop, 0);
    Hopt_SetUnimodularApplicable(loop, 0);
    if (outer)
        CflowUpdateLoop(outer, 16);
    Register_All_Objects_To_Reanalyze();
}

void Hopt_ApplySoftLoopControl(Loop* loop)
{
    Hopt_StripMineSoftLoop(loop, Hopt_GetOuterLoopCoveringBackEdges(loop));
    Hopt_ReportTransformation("ソフトループ制御", true, loop, nullptr);
}

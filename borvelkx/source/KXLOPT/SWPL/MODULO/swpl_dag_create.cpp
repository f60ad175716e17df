/*
 * DAG_Create: the dependence DAG of one basic block, built in a fixed order
 * (nodes, reference links, reference points, edges, the optional R0 order and
 * load/store sequencing) under an option word that names which ordering rules
 * the caller wants.  Bits that earlier clients asked for and that nothing
 * here implements are refused outright, so a caller never gets a DAG that is
 * silently missing the edges it asked for.
 */
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

struct Rejected {
    uint32_t bit;
    const char* text;
};
const Rejected kRejected[] = {
    {DAG_OPT_OP_NOT_DEPEND_ON_BRANCH, "DAG_OPT_OP_NOT_DEPEND_ON_BRANCHには未対応"},
    {DAG_OPT_IGNORE_LIVE_INFO, "DAG_OPT_IGNORE_LIVE_INFOには未対応"},
    {DAG_OPT_IGNORE_CALL_TO_COMP, "DAG_OPT_IGNORE_CALL_TO_COMPには未対応"},
    {DAG_OPT_CREATE_RECURRENCE_FOR_MODULO, "DAG_OPT_CREATE_RECURRENCE_FOR_MODULOには未対応"},
    {DAG_OPT_RECOGNIZE_IMPLICIT_DEPENDENCE, "DAG_OPT_RECOGNIZE_IMPLICIT_DEPENDENCEには未対応"},
    {DAG_OPT_TREAT_ALIAS_AS_WALL, "DAG_OPT_TREAT_ALIAS_AS_WALLは不要のはず"},
    {DAG_OPT_CHECK_ALL_REFPOINTS, "DAG_OPT_CHECK_ALL_REFPOINTSは不要のはず"},
    {DAG_OPT_LAST_OP_DEPEND_ON_PREVIOUS_OP, "DAG_OPT_LAST_OP_DEPEND_ON_PREVIOUS_OPには未対応"},
    {DAG_OPT_PROTECT_GR1, "DAG_OPT_PROTECT_GR1には未対応"},
    {DAG_OPT_TREAT_GR1_AS_WALL, "DAG_OPT_TREAT_GR1_AS_WALLには未対応"},
    {DAG_OPT_DONT_DECREASE_LATENCY, "DAG_OPT_DONT_DECREASE_LATENCYには未対応"},
};

ILNode* exprOfStmt(ILNode* s) { return s && IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s; }

/* The block's terminating statement: its branch, or a return. */
ILNode* branchStatement(BBlock* block)
{
    ILNode* last = BBlock_GetEndStmt(block, 0);
    if (!last) return nullptr;
    last = IL_GetStmtHead(last);
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->Kind != 4) return last;
    ILNode* x = exprOfStmt(last);
    return x && IL_Kind(x) == IL_LIL_RETURN ? last : nullptr;
}

/* The statement that computes the condition of the block's closing
 * CONDITIONAL: the LIL_ASSIGN of an INT_COMP or FLOAT_COMP just before it.
 * KX, like the other target, tests a condition that a statement of its own
 * set (the T bit), so the branch's compare is always a separate statement. */
ILNode* compareStatement(BBlock* block)
{
    ILNode* last = BBlock_GetEndStmt(block, 0);
    if (!last) return nullptr;
    last = IL_GetStmtHead(last);
    ILNode* c = exprOfStmt(last);
    if (!c || IL_Kind(c) != IL_CONDITIONAL) return nullptr;
    ILNode* before = IL_PrevElement(last);
    ILNode* a = exprOfStmt(before);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || !IL_Op(a, 2)) return nullptr;
    const int32_t k = IL_Kind(IL_Op(a, 2));
    if (k != IL_INT_COMP && k != IL_FLOAT_COMP) return nullptr;
    /* it must set what the branch tests */
    ILNode* tested = IL_Op(c, 1);
    ILNode* set = IL_Op(a, 1);
    if (!tested || !set || !SwplLil_IsVariableLeaf(tested) || !SwplLil_IsVariableLeaf(set)) return nullptr;
    if (Get_Object_Of_Node(tested) != Get_Object_Of_Node(set)) return nullptr;
    return before;
}

/* The one statement that updates a loop counter nothing outside the block
 * reads: the compare closing the block tests it and nothing else uses it.
 * The count-down test of KX compares the counter with itself (TST Rn,Rn,
 * or DT Rn once combined), so two leaves of one variable count as one. */
ILNode* counterUpdate(BBlock* block, ILNode* compare)
{
    if (!compare) return nullptr;
    ILNode* x = IL_Op(exprOfStmt(compare), 2);
    if (!x || IL_Kind(x) != IL_INT_COMP) return nullptr;
    ILNode* a = IL_Op(x, 1);
    ILNode* b = IL_Op(x, 2);
    const bool va = a && SwplLil_IsVariableLeaf(a), vb = b && SwplLil_IsVariableLeaf(b);
    Object* v = nullptr;
    if (va && vb) {
        v = Get_Object_Of_Node(a);
        if (v != Get_Object_Of_Node(b)) return nullptr;
    } else if (va != vb) {
        v = Get_Object_Of_Node(va ? a : b);
    }
    if (!v) return nullptr;
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != block && Is_Object_Live_At_BBlock_Entry(e->BBlock_, v)) return nullptr;
    RefBlock* rb = Get_RefBlock_In_BBlock(block, v);
    if (!rb) return nullptr;
    if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
    ILNode* found = nullptr;
    int32_t definitions = 0;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        ILNode* s = IL_GetStmtHead(r);
        if (s == compare) continue;
        if (found && s != found) return nullptr;
        found = s;
        const int32_t k = RP_Kind(RP(r));
        if ((k == REF_DEFINE || k == REF_DEFINE_AND_USE) && ++definitions > 1) return nullptr;
    }
    return found;
}

bool skippedEntryInfo(ILNode* stmt)
{
    ILNode* x = exprOfStmt(stmt);
    if (!x || IL_Kind(x) != IL_ENTRY_INFO) return false;
    ILNode* second = IL_Op(x, 2);
    return !second || !IL_IsLilRefLeafKind(IL_Kind(second));
}

} // namespace

DAG* DAG_Create(BBlock* block, uint32_t options, const DAGExtraArgs& extra)
{
    DAG* dag = DAG_New();
    if (!dag) fail("can not create DAG");
    for (const Rejected& r : kRejected)
        if (options & r.bit) fail(r.text);
    int32_t looseness = (options & DAG_OPT_LOOSENESS) ? extra.looseness : 0;
    int32_t intPenalty = 0, floatPenalty = 0;
    if (options & DAG_OPT_LOAD_PENALTY) intPenalty = floatPenalty = extra.loadPenalty;
    if (options & DAG_OPT_INT_LOAD_PENALTY) intPenalty = extra.intLoadPenalty;
    if (options & DAG_OPT_FLOAT_LOAD_PENALTY) floatPenalty = extra.floatLoadPenalty;
    DAG_SetLatencySettings(looseness, intPenalty, floatPenalty);

    /* the nodes, one per statement */
    ILNode* branch = branchStatement(block);
    ILNode* compare = compareStatement(block);
    ILNode* omitted = (options & DAG_OPT_OMIT_COUNTER_UPDATE) ? counterUpdate(block, compare) : nullptr;
    for (ILNode* stmt : IL_Stmts(block)) {
        if (skippedEntryInfo(stmt) || stmt == omitted) continue;
        if ((options & DAG_OPT_EXCLUDE_BRANCH) && (stmt == branch || (compare && stmt == compare))) continue;
        DAG_NewNode(dag, stmt, 0, stmt == branch, options);
    }
    DAG_LinkReferences(dag);
    DAG_CollectRefPoints(dag);
    DAG_BuildEdges(dag, block, options);
    /* The floating-point register tables are kept only for blocks whose
     * low-level record carries a rotation; no block here has one. */
    if (options & DAG_OPT_R0_ORDER) DAG_AddR0OrderEdges(dag);
    DAG_AddVirtualPrefetchNodes(block->Ext ? block->Ext->BelongingLoop : nullptr, dag, options);
    const int32_t mode = (options & DAG_OPT_SEQUENCING) ? extra.sequencing : 0;
    if (mode & 3) DAG_SequenceLoadStores(dag, mode & 1, (mode >> 1) & 1, (mode >> 2) & 1, (mode >> 3) & 1);
    DAG_SetLatencySettings(0, intPenalty, floatPenalty);
    return dag;
}

/*
 * The loop queries of the loop optimizer that the middle-level optimizer asks
 * about a block or an expression of a loop.
 */
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/source_position.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

bool Hopt_IsDefinedInBBlock(const Object* object, const BBlock* block)
{
    if (!object || !block)
        return false;
    const RefBlock* rb = Get_RefBlock_In_BBlock(const_cast<BBlock*>(block), object);
    return rb && RB_IsDefinition(rb);
}

bool Hopt_IsLoopInvariantExp(const ILNode* e, const Loop* loop)
{
    if (!e || !loop)
        return false;
    const int32_t k = IL_Kind(e);
    if (k == IL_CONST || k == IL_ARRAY_BASE)
        return true;
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        Object* o = RP(e) ? RP(e)->Object : nullptr;
        if (!o || o->AnalysisLevel != FULL_DEPENDENCE || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
            return false;
        return !Is_Object_Defined_In_Loop(o, const_cast<Loop*>(loop));
    }
    /* a memory read, a call, a register or another kind of leaf: not known */
    if (k == IL_CALL || k == IL_INDIRECT || k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_SUBSCRIPT_INDEX ||
        IL_IsLilKind(k) || !IL_KindTable[k].typed)
        return false;
    if (IL_Shape(e) < IL_SHAPE_UNARY || IL_Shape(e) > IL_SHAPE_TERNARY)
        return false;
    return !IL_AnyChild(e, [&](const ILNode* c) { return c && !Hopt_IsLoopInvariantExp(c, loop); });
}

bool Hopt_IsSWPLAssumed(const Loop* loop)
{
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop);
    return h && h->SWPLAssumed != 0;
}

void Hopt_SetSWPLAssumed(Loop* loop, int32_t value)
{
    if (ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop))
        h->SWPLAssumed = value;
}

bool Hopt_IsArrayReductionSuspended(const Loop* loop)
{
    const ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop);
    return h && h->ArrayReductionSuspended != 0;
}

void Hopt_SetArrayReductionSuspended(Loop* loop, int32_t value)
{
    if (ExtendedLoopHopt* h = Hopt_ExtendedLoop(loop))
        h->ArrayReductionSuspended = value;
}

BBlock* Hopt_GetLoopBodyFirstBBlock(const Loop* loop)
{
    BBlock* h = loop ? loop->LoopHeader : nullptr;
    if (!h)
        LogicalError(__FILE__, __LINE__, 1, "ループ本体の先頭ブロックがない", nullptr);
    bool tests_at_top = false;
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second == h)
            tests_at_top = true;
    /* a loop that tests at its bottom, or whose header does work of the
     * iteration before its test, begins its body in the header */
    if (!tests_at_top || Hopt_CountStmtsInBBlock(h) > 1)
        return h;
    for (const BBlockEdge* e = h->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop))
            return e->BBlock_;
    LogicalError(__FILE__, __LINE__, 1, "ループ本体の先頭ブロックがない", nullptr);
}

int32_t Hopt_LoopSourceLine(const Loop* loop) { return loop ? SourcePosition_LineOf(loop->StatementNum) : 0; }

int32_t Hopt_StmtSourceLine(const ILNode* stmt)
{
    const ILNode* head = stmt ? IL_GetStmtHead(stmt) : nullptr;
    return head ? SourcePosition_LineOf(IL_Word32(head, IL_WORD_STMT_NO)) : 0;
}

/*
 * Edge and statement questions of one block, and moving an edge to another
 * target.  LIL branches name no label of their own: the successor edges are
 * the targets, so moving an edge retargets the branch; only a switch table
 * names its cases by label.
 */
#include "ANALYZE/LOOP/loop_edges.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_edges", line, 1, text, nullptr); }

} // namespace

BBlock* Hopt_GetSuccOfEdgeKind(const BBlock* block, int32_t edge_kind)
{
    for (const BBlockEdge* e = block ? block->HeadSuccList : nullptr; e; e = e->Next)
        if (e->Kind == edge_kind)
            return e->BBlock_;
    fail(__LINE__, "指定された種別のエッジは出ていない");
}

int32_t Hopt_GetBBlockExitKind(const BBlock* block)
{
    for (const BBlockEdge* e = block ? block->HeadSuccList : nullptr; e; e = e->Next)
        switch (e->Kind) {
        case EDGE_OTHER: return HOPT_EXIT_OTHER;
        case EDGE_TAKEN:
        case EDGE_NOT_TAKEN: return HOPT_EXIT_BRANCH;
        case EDGE_SWITCH: return HOPT_EXIT_SWITCH;
        case EDGE_UNCOND: return HOPT_EXIT_UNCOND;
        default: break;
        }
    return HOPT_EXIT_NONE;
}

int32_t Hopt_GetEdgeKindBetween(const BBlock* from, const BBlock* to)
{
    for (const BBlockEdge* e = from ? from->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ == to)
            return e->Kind;
    fail(__LINE__, "指定されたＢＢ間にエッジがない");
}

int32_t Hopt_CountStmtsInBBlock(const BBlock* block)
{
    int32_t n = 0;
    if (block && block->Stmt)
        for (const ILNode* h = IL_ListFirst(block->Stmt); h; h = IL_NextElement(h))
            ++n;
    return n;
}

int32_t Hopt_StmtIndexInBBlock(const BBlock* block, const ILNode* statement)
{
    int32_t i = 0;
    for (ILNode* head : IL_Stmts(block)) {
        if (IL_Op(head, 1) == statement)
            return i;
        ++i;
    }
    return -1;
}

ILNode* Hopt_GetNthStmtFromEnd(const BBlock* block, int32_t n)
{
    if (!block || !block->Stmt || n < 1)
        return nullptr;
    ILNode* h = IL_ListLast(block->Stmt);
    for (int32_t i = 1; h && i < n; ++i)
        h = IL_PrevElement(h);
    return h ? IL_Op(h, 1) : nullptr;
}

ILNode* Hopt_GetNthStmtFromStart(const BBlock* block, int32_t n)
{
    if (!block || !block->Stmt || n < 1)
        return nullptr;
    ILNode* h = IL_ListFirst(block->Stmt);
    for (int32_t i = 1; h && i < n; ++i)
        h = IL_NextElement(h);
    return h ? IL_Op(h, 1) : nullptr;
}

void Hopt_RedirectEdge(BBlock* block, BBlock* old_target, BBlock* new_target)
{
    if (!block || !old_target || !new_target)
        fail(__LINE__, "エッジの付け替え先が指定されていない");
    if (old_target == new_target)
        return;
    BBlockEdge* pred = nullptr;
    for (BBlockEdge* e = old_target->HeadPredList; e && !pred; e = e->Next)
        if (e->BBlock_ == block)
            pred = e;
    if (!pred)
        fail(__LINE__, "指定されたＢＢ間にエッジがない");
    BBlock_MovePredEdge(pred, old_target, new_target);
    ILNode* last = BBlock_GetEndStmt(block, 0);
    if (last && (IL_Kind(last) == IL_BRANCH_TABLE || IL_Kind(last) == IL_SWITCH))
        BBlock_RetargetCaseLabels(last, old_target, new_target);
}

bool Hopt_Dominates(const BBlock* a, const BBlock* b)
{
    if (!Cflow_DominatorsValid)
        CflowUpdateScope(8);
    return CflowIsDominator(a, b) != 0;
}

/*
 * After allocation the frame code wants a prolog block that ends with its
 * stack-pointer update and an epilog block that begins with its own: the
 * save and restore code goes in next to them, and what else allocation left
 * there (parameter copies, the return value's copy, reloads) belongs to the
 * neighbouring block.  Where the edge between the two blocks is the only way
 * in and out of both, those statements move across it, in their order:
 * after a prolog's update to the start of its one successor, before an
 * epilog's update to the end of its one predecessor.  Only the records made
 * by the current run of the allocation are handled.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/BRANCH/loptbranch.h"

namespace {

ILNode* stmt_of(ILNode* head) { return head ? IL_Op(head, 1) : nullptr; }

bool has_flag(const BBlock* b, uint32_t flag) { return b->Ext && (b->Ext->BlockFlags & flag); }

bool is_goto(const ILNode* s) { return s && IL_Kind(s) == IL_GOTO; }

/* A statement that transfers control (or sets the T bit a branch reads)
 * stays where it is; so does everything when one stands among the
 * statements to move, except a block's closing jump. */
bool is_branch(const ILNode* s)
{
    if (!s)
        return false;
    if (IL_Kind(s) == IL_COMBINE) {
        for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            if (nodeIsBranch(e))
                return true;
        return false;
    }
    return nodeIsBranch(s) != 0 || IL_Kind(s) == IL_LIL_RETURN;
}

/* The statement keeps its source line, and so does the one it goes in front
 * of (an insertion in front hands the next statement's line over). */
void move_to(ILNode* s, BBlock* to, ILNode* position, bool before)
{
    if (Analyze_RefPointsActive)
        Detach_RefPoints_Of_Tree(s);
    const int32_t line = IL_Word32(IL_GetStmtHead(s), IL_WORD_STMT_NO);
    ILNode* next = before ? (position ? position : BBlock_GetEndStmt(to, 1)) : nullptr;
    ILNode* next_head = next ? IL_GetStmtHead(next) : nullptr;
    const int32_t next_line = next_head ? IL_Word32(next_head, IL_WORD_STMT_NO) : 0;
    ILNode* moved = BBLOCK_NODE_EXTRACT(s);
    BBlock_InsertStmt(position, moved, to, before ? 1 : 0);
    IL_SetWord32(IL_GetStmtHead(moved), IL_WORD_STMT_NO, line);
    if (next_head)
        IL_SetWord32(next_head, IL_WORD_STMT_NO, next_line);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(moved);
}

BBlock* only_successor(const BBlock* b)
{
    return BBlock_NumSucc(b) == 1 ? b->HeadSuccList->BBlock_ : nullptr;
}

BBlock* only_predecessor(const BBlock* b)
{
    return BBlock_NumPred(b) == 1 ? b->HeadPredList->BBlock_ : nullptr;
}

/* The statements after the marker go to the start of the successor; a
 * closing jump stays. */
void empty_prolog(const RA_PrologEpilog* r)
{
    BBlock* b = r->block;
    BBlock* s = only_successor(b);
    if (!s || s == b || only_predecessor(s) != b || has_flag(s, EXT_BB_SCOPE_EXIT))
        return;
    ILNode* marker_head = IL_GetStmtHead(r->marker);
    ILNode* last = IL_ListLast(b->Stmt);
    for (ILNode* h = IL_NextElement(marker_head); h; h = IL_NextElement(h))
        if (is_branch(stmt_of(h)) && !(h == last && is_goto(stmt_of(h))))
            return;
    ILNode* stop = is_goto(stmt_of(last)) ? last : nullptr;
    /* from the last backwards, each to the front: they keep their order */
    for (ILNode* h = stop ? IL_PrevElement(stop) : last; h && h != marker_head;) {
        ILNode* prev = IL_PrevElement(h);
        move_to(stmt_of(h), s, nullptr, true);
        h = prev;
    }
}

/* The statements before the marker go to the end of the predecessor, before
 * its closing jump if it has one. */
void empty_epilog(const RA_PrologEpilog* r)
{
    BBlock* b = r->block;
    BBlock* p = only_predecessor(b);
    if (!p || p == b || only_successor(p) != b || has_flag(p, EXT_BB_SCOPE_ENTRY))
        return;
    ILNode* marker_head = IL_GetStmtHead(r->marker);
    for (ILNode* h = IL_ListFirst(b->Stmt); h && h != marker_head; h = IL_NextElement(h))
        if (is_branch(stmt_of(h)))
            return;
    ILNode* p_last = p->Stmt ? stmt_of(IL_ListLast(p->Stmt)) : nullptr;
    if (is_branch(p_last) && !is_goto(p_last))
        return;
    ILNode* jump = is_goto(p_last) ? p_last : nullptr;
    for (ILNode* h = IL_ListFirst(b->Stmt); h && h != marker_head;) {
        ILNode* next = IL_NextElement(h);
        move_to(stmt_of(h), p, jump, jump != nullptr);
        h = next;
    }
}

} // namespace

void moveStmtFromPrologEpilog(void* list_head)
{
    const auto* saved = static_cast<const RA_PrologEpilog*>(list_head);
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r && r != saved; r = r->next) {
        if (!r->block || !r->block->Stmt || !r->marker || IL_GetBBlockOfNode(r->marker) != r->block)
            continue;
        if (r->kind == RA_PE_PROLOG)
            empty_prolog(r);
        else if (r->kind == RA_PE_EPILOG)
            empty_epilog(r);
    }
}

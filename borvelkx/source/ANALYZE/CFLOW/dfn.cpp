/*
 * Depth-first numbering of the current scope, and the removal of blocks that no
 * longer can be reached, within the scope and across scope boundaries.
 *
 * The order is a reverse post-order from the scope's entries in which, at each
 * branch, the successor standing last in the edge list is explored first; the
 * unreachable function-end blocks hang behind the numbered blocks.  The walks use
 * an explicit stack, so a long straight path does not deepen the host stack.
 * A dead scope exit takes the entry it leads to with it, and a scope whose last
 * entry dies is dissolved; the numbering's counter and cursor stay consistent
 * through all of it.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_walk.h"

// Renumbers a scope in two walks: the first counts and chains what the entries reach, after which
// the rest is deleted or appended, and the second hands out numbers from that count downwards.
// Deleting a dead scope exit can run on into other scopes and back into the one being numbered, so
// the removal functions call each other recursively. They share g_cursor, which points at a
// caller's loop variable, and Cflow_NumberedScope, which tells them whose chain and counter need
// correcting. reAnalyzeFlowCFLOW sets that pointer around the numbering and marks the result valid
// afterwards.
Scope* Cflow_NumberedScope;

namespace {

/* Cursor of the numbering over the function's block chain: every deletion moves
 * it past the deleted block. */
BBlock** g_cursor;
/* Block counter of the numbering in progress. */
int32_t* g_counter;

// Blocks of these kinds outlive the loss of every path to them: the numbering appends them behind
// the reached blocks, and a dissolved scope other than the first hands them to the function's
// first scope.
bool is_end_kind(const BBlock* b) { return b->Kind == BB_END || b->Kind == BB_FUNC_EPI || b->Kind == BB_ENTRY_EPI; }

void delete_block(BBlock* b)
{
    // Must come before the deletion, while b's Sequence link can still be read; otherwise the loop
    // that owns the cursor would go on from a deleted block.
    if (g_cursor && *g_cursor == b)
        *g_cursor = b->Sequence;
    // Saved and put back rather than cleared, so a permission already granted by a caller survives
    // nested deletions.
    const int32_t saved = Cflow_DeletionPermitted;
    Cflow_DeletionPermitted = 1;
    BBlock_Delete(b);
    Cflow_DeletionPermitted = saved;
}

// The neighbours are found through b's own links, so those are cleared last. The block count is
// left to the caller.
void unlink_dfn(Scope* s, BBlock* b)
{
    ExtendedBBlock* x = b->Ext;
    if (s->DFN_LastBB == b)
        s->DFN_LastBB = x->DFN_Prev;
    if (s->DFN_FirstBB == b)
        Cflow_SetDfnFirst(s, x->DFN_Next);
    if (x->DFN_Prev) Cflow_SetDfnNext(x->DFN_Prev, x->DFN_Next);
    if (x->DFN_Next) x->DFN_Next->Ext->DFN_Prev = x->DFN_Prev;
    Cflow_SetDfnNext(b, nullptr);
    x->DFN_Prev = nullptr;
}

// b must not be in a chain already, since its old links are overwritten; callers test for that or
// call unlink_dfn first.
void append_dfn(Scope* s, BBlock* b)
{
    if (s->DFN_LastBB) {
        Cflow_SetDfnNext(s->DFN_LastBB, b);
        b->Ext->DFN_Prev = s->DFN_LastBB;
    } else {
        Cflow_SetDfnFirst(s, b);
        b->Ext->DFN_Prev = nullptr;
    }
    Cflow_SetDfnNext(b, nullptr);
    s->DFN_LastBB = b;
}

// Drops the first matching cell and tells whether there was one, so that callers lower the list's
// count only for a real removal. The saved list tail is judged by that count.
bool remove_from_list(BBlockListNode** head, const BBlock* b)
{
    for (BBlockListNode** p = head; *p; p = &(*p)->next)
        if ((*p)->block == b) {
            *p = (*p)->next;
            return true;
        }
    return false;
}

struct Frame {
    BBlock* block;
    BBlockEdge* edge; /* next successor edge to look at, going towards the head */
};

/* Depth-first walk from root over unmarked successors of scope s, last edge
 * first; pre is called when a block is entered, post when it is finished. */
template <class Pre, class Post> void walk(BBlock* root, const Scope* s, Pre pre, Post post)
{
    // The callbacks may rewrite the depth-first links, which the walk does not read, but must not
    // delete blocks: the frames hold pointers into their edge lists.
    std::vector<Frame> stack;
    root->Ext->BlockFlags |= EXT_BB_VISITED;
    pre(root);
    stack.push_back({root, root->TailSuccList});
    while (!stack.empty()) {
        Frame& f = stack.back();
        BBlock* next = nullptr;
        while (f.edge) {
            BBlock* t = f.edge->BBlock_;
            // Advanced before the successor is stacked, so the block later resumes behind that
            // edge. Pushing may move the stack's storage and invalidate f, hence the fresh
            // reference on each turn.
            f.edge = f.edge->Prev;
            if (Cflow_InScope(t, s) && !(t->Ext->BlockFlags & EXT_BB_VISITED)) {
                next = t;
                break;
            }
        }
        if (next) {
            next->Ext->BlockFlags |= EXT_BB_VISITED;
            pre(next);
            stack.push_back({next, next->TailSuccList});
        } else {
            BBlock* done = f.block;
            stack.pop_back();
            post(done);
        }
    }
}

// Returns the number of blocks reached from the entries, or 0 if the scope lost its last entry on
// the way. The chain it leaves is in pre-order and only temporary; CflowMakeDFN relinks it.
int32_t collect_scope_blocks(Scope* S)
{
    FunctionRecord* f = current_function;
    // Has to be read before the chain is reset below. It lets the deletion loop notice a BB_END
    // that became the last block during this pass.
    const bool end_fix = f->FirstScope == S && S->DFN_LastBB && S->DFN_LastBB->Kind != BB_END;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
        if (!b->Ext->BelongingScope)
            CflowScopeOfNewBBlock(b);
        if (b->Ext->BelongingScope == S) {
            Cflow_SetDfnNext(b, nullptr);
            b->Ext->DFN_Prev = nullptr;
        }
    }
    Cflow_SetDfnFirst(S, nullptr);
    S->DFN_LastBB = nullptr;
    int32_t n = 0;
    for (BBlockListNode* e = S->EntryList; e; e = e->next) {
        BBlock* entry = e->block;
        if (!S->DFN_FirstBB) {
            Cflow_SetDfnFirst(S, entry);
            S->DFN_LastBB = entry;
        }
        // An entry can also be reached from an earlier entry; walking it again would count its
        // blocks twice.
        if (entry->Ext->BlockFlags & EXT_BB_VISITED)
            continue;
        walk(
            entry, S,
            [&](BBlock* b) {
                // False only for the first entry, which was made both first and last above;
                // linking it would make it its own successor.
                if (S->DFN_LastBB != b) {
                    Cflow_SetDfnNext(S->DFN_LastBB, b);
                    b->Ext->DFN_Prev = S->DFN_LastBB;
                    S->DFN_LastBB = b;
                }
                ++n;
            },
            [](BBlock*) {});
    }
    int32_t extra = 0;
    bool end_fix_counted = false;
    BBlock* cursor = f->FirstBBlock;
    BBlock** saved_cursor = g_cursor;
    int32_t* saved_counter = g_counter;
    g_cursor = &cursor;
    g_counter = &n;
    while (cursor) {
        BBlock* b = cursor;
        // Moved on before b is handled, because b may be deleted. Removing an exit can delete the
        // block the cursor now names as well, and delete_block then advances it through g_cursor.
        cursor = b->Sequence;
        if (!Cflow_InScope(b, S) || (b->Ext->BlockFlags & EXT_BB_VISITED))
            continue;
        if (is_end_kind(b)) {
            /* a block handed over by a dissolved scope is chained already */
            const bool chained = S->DFN_LastBB == b || b->Ext->DFN_Prev || S->DFN_FirstBB == b;
            if (chained)
                continue;
            append_dfn(S, b);
            if (b->Kind == BB_END)
                Cflow_SetDfnNext(b, nullptr);
            ++extra;
        } else if (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT) {
            CflowRemoveDeadScopeExit(b, &n, &cursor);
            // The removal came back round to this scope and took its last entry, so the scope is
            // already dissolved and nothing is left to number.
            if (!S->EntryList) {
                g_cursor = saved_cursor;
                g_counter = saved_counter;
                S->NumOfBBlocks = 0;
                return 0;
            }
            if (end_fix && !end_fix_counted && S->DFN_LastBB && S->DFN_LastBB->Kind == BB_END) {
                extra += 2;
                end_fix_counted = true;
            }
        } else {
            delete_block(b);
        }
    }
    g_cursor = saved_cursor;
    g_counter = saved_counter;
    // Replaces whatever CflowDissolveScope added to the count meanwhile. With 5 reached blocks and
    // 2 appended end blocks this stores 7, while 5 is returned as the starting number of the
    // second walk.
    S->NumOfBBlocks = n + extra;
    return n;
}

} // namespace

void CflowMakeDFN(void)
{
    Scope* S = current_scope;
    const int32_t n = collect_scope_blocks(S);
    if (!S->EntryList)
        return;
    BBlock *first_extra = nullptr, *last_extra = nullptr;
    int32_t position = 0;
    for (BBlock* b : IL_DfnBlocks(S)) {
        ++position;
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
        // The first n blocks of the chain are the reached ones, so with n = 5 the end blocks get
        // 6, 7 and so on. The reached blocks only lose their mark here, ready for the second walk.
        if (position > n) {
            Cflow_SetDfnNo(b, position);
            if (!first_extra)
                first_extra = b;
            last_extra = b;
        }
    }
    BBlock *head = nullptr, *tail = nullptr;
    int32_t c = n;
    // Take A with successors B and C in that edge order, both leading to D. C is explored first,
    // so the blocks finish as D, C, B, A and get 4, 3, 2, 1; the chain reads A, B, C, D. With
    // several entries, a later one finishes later and so stands in front of the earlier ones.
    for (BBlockListNode* e = S->EntryList; e; e = e->next) {
        if (e->block->Ext->BlockFlags & EXT_BB_VISITED)
            continue;
        walk(
            e->block, S, [](BBlock*) {},
            [&](BBlock* b) {
                Cflow_SetDfnNo(b, c--);
                if (!tail) {
                    tail = head = b;
                    Cflow_SetDfnNext(b, nullptr);
                } else {
                    head->Ext->DFN_Prev = b;
                    Cflow_SetDfnNext(b, head);
                    head = b;
                }
            });
    }
    // Fails when the removals corrected the counter by a different amount than the blocks they
    // took from the walk.
    if (c != 0)
        CFLOW_ERROR("スコープ内ブロック数とDFN番号が合わない");
    Cflow_SetDfnFirst(S, head);
    S->DFN_LastBB = tail;
    if (head)
        head->Ext->DFN_Prev = nullptr;
    // The end blocks kept their links among themselves, since the second walk did not touch them;
    // only the joint and the two ends of the chain need setting.
    if (first_extra) {
        if (tail) {
            Cflow_SetDfnNext(tail, first_extra);
            first_extra->Ext->DFN_Prev = tail;
        } else {
            Cflow_SetDfnFirst(S, first_extra);
            first_extra->Ext->DFN_Prev = nullptr;
        }
        S->DFN_LastBB = last_extra;
        Cflow_SetDfnNext(last_extra, nullptr);
    }
    for (BBlock* b : IL_DfnBlocks(S)) b->Ext->BlockFlags &= ~EXT_BB_VISITED;
}

void reAnalyzeFlowCFLOW(void)
{
    // Set before the numbering so that removals reaching this scope from another one correct its
    // chain and counter; outside the numbering it is null.
    Cflow_NumberedScope = current_scope;
    CflowMakeDFN();
    Cflow_NumberedScope = nullptr;
    Cflow_DfnValid = 1;
}

// Follows edges across scope boundaries but not into blocks without a control-flow record. The
// marks are left set for the caller to read.
void CflowMarkReachable(FunctionRecord* f)
{
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Ext)
            b->Ext->BlockFlags &= ~EXT_BB_VISITED;
    if (!f->FirstBBlock || !f->FirstBBlock->Ext)
        return;
    /* Marks from the head of each successor list: a pre-order walk. */
    std::vector<BBlock*> stack{f->FirstBBlock};
    f->FirstBBlock->Ext->BlockFlags |= EXT_BB_VISITED;
    while (!stack.empty()) {
        BBlock* b = stack.back();
        stack.pop_back();
        for (BBlockEdge* e = b->TailSuccList; e; e = e->Prev) {
            BBlock* t = e->BBlock_;
            if (t->Ext && !(t->Ext->BlockFlags & EXT_BB_VISITED)) {
                t->Ext->BlockFlags |= EXT_BB_VISITED;
                stack.push_back(t);
            }
        }
    }
}

void CflowDeleteUnreachableBBlocks(void)
{
    FunctionRecord* f = current_function;
    CflowMarkReachable(f);
    for (BBlock* b = f->FirstBBlock; b;) {
        BBlock* next = b->Sequence;
        // A block without a record carries no mark and is kept. An unreachable BB_ENTRY_EPI is
        // deleted here, unlike in the numbering.
        if (b->Ext && !(b->Ext->BlockFlags & EXT_BB_VISITED) && b->Kind != BB_FUNC_EPI && b->Kind != BB_END)
            delete_block(b);
        b = next;
    }
}

Scope* CflowScopeOfNewBBlock(BBlock* block)
{
    /* Follows first predecessors until one of the predecessors has a scope; every
     * block on the way takes that scope.  A path longer than the function's block
     * count runs in a cycle of unscoped blocks. */
    std::vector<BBlock*> path;
    Scope* found = nullptr;
    BBlock* x = block;
    for (int32_t steps = 0; x && steps <= BBlock_NumberCounter + 1; ++steps) {
        // All predecessors are searched for a scope, but the climb goes on through the first one
        // only. If N follows M, M follows P, and only P has a scope, N and M both take P's scope.
        for (BBlockEdge* e = x->HeadPredList; e; e = e->Next)
            if (e->BBlock_->Ext && e->BBlock_->Ext->BelongingScope) {
                found = e->BBlock_->Ext->BelongingScope;
                break;
            }
        path.push_back(x);
        if (found || !x->HeadPredList)
            break;
        x = x->HeadPredList->BBlock_;
        if (!x->Ext)
            break;
    }
    if (!found)
        CFLOW_ERROR("新規BBに対してスコープが決まらない");
    for (BBlock* b : path)
        Cflow_SetScopeOf(b, found);
    return found;
}

/* --- dead blocks across scopes ------------------------------------------------ */

void CflowRemoveDeadScopeExit(BBlock* x, int32_t* counter, BBlock** cursor)
{
    BBlock** saved = g_cursor;
    if (cursor) g_cursor = cursor;
    Scope* s = current_scope;
    if (remove_from_list(&s->ExitList, x))
        --s->NumOfScopeExits;
    // Read before the deletion, which takes the block's edges with it.
    BBlock* succ = x->HeadSuccList ? x->HeadSuccList->BBlock_ : nullptr;
    Cflow_SetBoundaryFlags(x->Ext, EXT_BB_SCOPE_EXIT, false);
    delete_block(x);
    if (succ)
        CflowRemoveDeadScopeEntry(succ, counter, g_cursor);
    g_cursor = saved;
}

void CflowRemoveDeadScopeEntry(BBlock* e, int32_t* counter, BBlock** cursor)
{
    BBlock** saved = g_cursor;
    if (cursor) g_cursor = cursor;
    Scope* T = e->Ext->BelongingScope;
    if (T && remove_from_list(&T->EntryList, e))
        --T->NumOfScopeEntries;
    // Only the scope being numbered has a chain and counter to correct. The entry was counted by
    // the first walk, so the counter drops by one for it.
    if (T && T == Cflow_NumberedScope) {
        if (counter) --*counter;
        unlink_dfn(T, e);
        // Runs while e still exists: a successor reached only from e then shows exactly one
        // predecessor, which is what CflowRemoveDeadChain tests for.
        if (e->HeadSuccList)
            CflowRemoveDeadChain(e->HeadSuccList->BBlock_, counter);
    }
    Cflow_SetBoundaryFlags(e->Ext, EXT_BB_SCOPE_ENTRY, false);
    delete_block(e);
    if (T && !T->EntryList)
        CflowDissolveScope(T, counter, g_cursor);
    g_cursor = saved;
}

// Removes a block only if its single predecessor is the one being removed; another predecessor may
// still keep it alive. In a diamond where b leads to c and d and both lead to j, the first arm
// leaves j alone because it has two predecessors, and the second arm, finding one, removes it.
void CflowRemoveDeadChain(BBlock* b, int32_t* counter)
{
    if (is_end_kind(b) || !Cflow_InScope(b, Cflow_NumberedScope) || BBlock_NumPred(b) != 1)
        return;
    if (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT) {
        CflowRemoveDeadScopeExit(b, counter, nullptr);
        return;
    }
    // Copied first, because the recursion deletes blocks and with them edges of this list.
    std::vector<BBlock*> succs;
    for (BBlockEdge* e = b->TailSuccList; e; e = e->Prev)
        succs.push_back(e->BBlock_);
    for (BBlock* s : succs)
        if (s != b)
            CflowRemoveDeadChain(s, counter);
    if (counter) --*counter;
    unlink_dfn(Cflow_NumberedScope, b);
    delete_block(b);
}

void CflowDissolveScope(Scope* S, int32_t* counter, BBlock** cursor)
{
    BBlock** saved = g_cursor;
    if (cursor) g_cursor = cursor;
    FunctionRecord* f = current_function;
    Scope* first = f->FirstScope;
    for (BBlock* b = f->FirstBBlock; b;) {
        BBlock* next = b->Sequence;
        if (Cflow_InScope(b, S)) {
            // If the first scope itself is dissolved there is no scope to hand the end blocks to,
            // and they are deleted with the rest.
            if (is_end_kind(b) && first != S) {
                // Unlinked while b still belongs to S; append_dfn then starts from clean links in
                // the first scope's chain.
                unlink_dfn(S, b);
                /* the MIL optimizer's block record exists only while a scope is worked on */
                if (first == Cflow_NumberedScope && !b->Ext->Ext_Mopt && CflowScopeMemSection && Analyze_RefPointsActive)
                    b->Ext->Ext_Mopt = AllocSectionMemZero(CflowScopeMemSection, 16);
                Cflow_SetScopeOf(b, first);
                if (b->Kind == BB_END) {
                    bool listed = false;
                    for (BBlockListNode* e = first->ExitList; e; e = e->next)
                        listed = listed || e->block == b;
                    if (!listed)
                        CflowAddScopeExit(first, b);
                }
                append_dfn(first, b);
                ++first->NumOfBBlocks;
            } else {
                if (g_cursor && *g_cursor == b)
                    *g_cursor = next;
                next = b->Sequence;
                delete_block(b);
            }
        }
        b = next;
    }
    S->EntryList = S->ExitList = nullptr;
    S->NumOfBBlocks = S->NumOfScopeEntries = S->NumOfScopeExits = 0;
    Cflow_SetDfnFirst(S, nullptr);
    S->DFN_LastBB = nullptr;
    Scope* saved_scope = current_scope;
    // The deletions above may have left entries of other scopes without a predecessor. These die
    // too, which can dissolve further scopes; BB_START needs no predecessor and stays.
    for (Scope* T = f->FirstScope; T; T = T->NextScope) {
        current_scope = T;
        for (BBlockListNode* e = T->EntryList; e && T->EntryList;) {
            BBlockListNode* next = e->next;
            BBlock* b = e->block;
            if (Cflow_NumberedScope && T != Cflow_NumberedScope && b->Kind != BB_START && !b->HeadPredList) {
                CflowRemoveDeadScopeEntry(b, counter, g_cursor);
                // The nested removals may have changed this list, so the saved cell is dropped and
                // the scan restarts at the head. It ends because each restart follows the loss of
                // an entry.
                next = T->EntryList;
            }
            e = next;
        }
    }
    current_scope = saved_scope;
    g_cursor = saved;
}

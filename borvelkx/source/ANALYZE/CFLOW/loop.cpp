/*
 * The loop tree of the current scope: natural loops found with the dominator
 * trees, each given a preheader and dedicated exit blocks by editing the graph,
 * with its back edges and exit edges recorded, its header's directives read, and
 * numbered in tree pre-order.
 *
 * A header is a block that dominates a predecessor whose depth-first number is
 * not smaller than its own; a retreating edge from a block the header does not
 * dominate is irreducible flow and only marks the enclosing loop.  Headers are
 * met in depth-first order, so an outer loop is made before the loops nested in
 * it and collects their blocks first; the inner loop then takes them over.  The
 * body walk of one loop only touches the loop's blocks (a stamp marks them), so
 * a build costs the sum of the loop sizes rather than blocks times loops.
 * Re-analysis keeps the Loop of every header found again, with its numbers,
 * directives and the optimizers' records.
 */
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

// Walks the scope in depth-first order and makes loops at headers that dominate the source of a
// retreating edge, editing the graph as it goes. The loop around a header is read from its block's
// BelongingLoop, so all blocks searched must point to the root, or to the parent of the loop being
// redone, before the search starts. Re-analysis detaches the old loops into a table by header
// number and takes them back when their headers turn up again. Block lists are rebuilt last, after
// the scope update. A full build restarts this counter at 0.
int32_t Cflow_LoopNumberCounter;
// Not reset by a full build, unlike the loop number, so serial numbers go on counting from one
// scope to the next.
int32_t Cflow_LoopSerialCounter;

namespace {

// Null outside re-analysis, and then CflowMakeLoop creates every loop afresh.
HashTable* g_reanalyze_table; /* header number -> detached Loop, during re-analysis */
MemSection* g_loop_work;      /* "&loopDummyMemSection" while loops are found */
// The first loop made since this was last set to null. Outer loops are made first, so
// CflowReanalyzeLoop can use it as the start of the chain that replaces the old loop.
Loop* g_first_made;
// Raised by one for each loop body. A block belongs to the current walk only if its stamp equals
// this value, so old stamps never need clearing.
uint32_t g_body_stamp;

uint32_t block_flag_word(const BBlock* b) { return (uint32_t)b->Words[0]; }

void update_quietly(int32_t mask)
{
    const StretchSetting::Hold quiet(Cflow_QuietUpdates);
    CflowUpdateScope(mask);
}

// Takes b out of the chain and links it in front of pos. A block without neighbours, such as a new
// one, is handled by the null tests. If b already stands there nothing changes; relinking would
// make b point to itself.
void chain_move_before(BBlock* b, BBlock* pos)
{
    if (b == pos || b->Sequence == pos)
        return;
    if (b->BackSequence) b->BackSequence->Sequence = b->Sequence;
    if (b->Sequence) b->Sequence->BackSequence = b->BackSequence;
    b->BackSequence = pos->BackSequence;
    b->Sequence = pos;
    if (pos->BackSequence) pos->BackSequence->Sequence = b;
    pos->BackSequence = b;
}

/* Appends at the tail kept in *tail (lists built here keep their tail). */
void append_edge(EdgeListNode** head, EdgeListNode** tail, BBlock* first, BBlock* second)
{
    EdgeListNode* n = CflowMakeEdgeListNode(first, second, CflowLoopMemSection);
    if (*tail) (*tail)->next = n; else *head = n;
    *tail = n;
}

// Gives null for an empty list, which append_edge understands as "set the head".
EdgeListNode* last_edge(EdgeListNode* head)
{
    while (head && head->next)
        head = head->next;
    return head;
}

// Numbers a loop before its children, which gives tree pre-order. Only loops with number 0 get
// one, so a loop kept over re-analysis holds on to its old number and new loops continue from the
// counter.
void number_subtree(Loop* l)
{
    if (l->LoopNumber == 0 && !CflowIsDummyLoop(l)) {
        l->LoopNumber = ++Cflow_LoopNumberCounter;
        l->SerialNumber = ++Cflow_LoopSerialCounter;
    }
    if (Loop* c = l->FirstChildLoop) {
        l->LoopFlags &= ~LOOP_IS_INNER_MOST_LOOP;
        for (Loop* k = c; k; k = k->NextLoop)
            number_subtree(k);
        l->LoopFlags |= c->LoopFlags & (LOOP_CONTAINS_NONREDUCIBLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP);
    } else {
        l->LoopFlags |= LOOP_IS_INNER_MOST_LOOP;
    }
}

// Visits the loop, its later siblings and everything below them. The sibling link is read after f
// has run, so f must not unlink the loop.
void for_each_loop(Loop* l, void (*f)(Loop*))
{
    for (; l; l = l->NextLoop) {
        f(l);
        for_each_loop(l->FirstChildLoop, f);
    }
}

// Walks the depth-first order backwards and puts each block at the front of its loop's list, so
// the lists end up in forward order. A block that has no loop yet falls to the root. All lists are
// emptied first, as blocks may have changed loops.
void rebuild_bblock_lists(Scope* S)
{
    for_each_loop(S->RootLoop, [](Loop* l) { l->BBlockList = nullptr; });
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_DfnBlocks(S)) blocks.push_back(b);
    for (size_t i = blocks.size(); i-- > 0;) {
        BBlock* b = blocks[i];
        if (!b->Ext->BelongingLoop)
            b->Ext->BelongingLoop = S->RootLoop;
        BBlockListNode* n = CflowMakeBBlockListNode(b, CflowLoopMemSection);
        n->next = b->Ext->BelongingLoop->BBlockList;
        b->Ext->BelongingLoop->BBlockList = n;
    }
}

void detach_one(Loop* l);

void detach_chain(Loop* first)
{
    for (Loop* l = first; l;) {
        // Read beforehand, because detach_one clears the link.
        Loop* next = l->NextLoop;
        detach_one(l);
        l = next;
    }
}

void detach_one(Loop* l)
{
    // Children go first, while FirstChildLoop still leads to them.
    detach_chain(l->FirstChildLoop);
    if (!CflowIsDummyLoop(l)) {
        // Only reducible loops with a header go into the table, keyed by the header block's
        // number.
        if (!(l->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) && l->LoopHeader && g_reanalyze_table)
            HashInsert(g_reanalyze_table, (HashWord)l->LoopHeader->Number, (HashWord)l);
        // The flags must go before the pointers to these blocks are cleared. CflowFindLoops skips
        // blocks with an entry or exit flag, so a header still flagged would not be found again.
        for (BBlockListNode* e = l->LoopExitList; e; e = e->next)
            e->block->Ext->BlockFlags &= ~EXT_BB_LOOP_EXIT;
        if (l->LoopHeader && l->LoopHeader->Ext)
            l->LoopHeader->Ext->BlockFlags &= ~EXT_BB_LOOP_ENTRY;
        if (l->LoopPreheader && l->LoopPreheader->Ext)
            l->LoopPreheader->Ext->BlockFlags &= ~EXT_BB_LOOP_PREHEADER;
    }
    l->PreviousLoop = l->NextLoop = l->ParentLoop = l->FirstChildLoop = l->LastChildLoop = nullptr;
    l->BBlockList = l->LoopExitList = nullptr;
    l->LoopPreheader = nullptr;
    l->ExitEdgeList = l->BackEdgeList = nullptr;
    l->NestLevelInScope = l->NumOfBackEdge = 0;
    l->ContainingScope = nullptr;
    l->LoopFlags &= ~(LOOP_CONTAINS_NONREDUCIBLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP | LOOP_IS_INNER_MOST_LOOP |
                      LOOP_IS_NONOPTIMIZABLE_LOOP);
}

// Marks the loop the block belongs to at this moment. It is called before a loop is made for h, so
// the mark lands on the enclosing loop.
void mark_nonreducible(BBlock* h) { h->Ext->BelongingLoop->LoopFlags |= LOOP_CONTAINS_NONREDUCIBLE_LOOP; }

bool enters_by_assigned_goto(const BBlock* h)
{
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (Cflow_EndsInAssignedGoto(e->BBlock_))
            return true;
    return false;
}

/* Under cflow,parallel_message every outermost loop of the scope gets its H17
 * record (the writer decides by the function's flags whether it is written). */
void write_parallel_messages(Scope* S)
{
    if (!opt_cflow_parallel_message)
        return;
    // A scope without an owner function uses the current one, and if there is none either the
    // flags are passed as 0.
    const FunctionRecord* f = S->OwnerFunction ? S->OwnerFunction : current_function;
    for (BBlock* b : IL_DfnBlocks(S)) {
        // The three tests leave only a loop-head block that is the header of a loop directly below
        // the root.
        const Loop* l = b->Kind == BB_LOOP_HEAD ? b->Ext->BelongingLoop : nullptr;
        if (!l || l->ParentLoop != S->RootLoop || l->LoopHeader != b)
            continue;
        LoopMessageInfo info{};
        info.serial = l->SerialNumber;
        info.do_label = l->DoLoopNumber;
        info.statement_num = l->StatementNum;
        info.is_innermost = CflowIsInnerMostLoop(l) ? 1 : 0;
        info.is_copied = (l->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
        LogicalMsg_WriteH17(&info, f ? f->Flags1 : 0);
    }
}

void finish_tree(Scope* S, bool backward)
{
    // The update comes before the lists, because the lists follow the scope's depth-first order
    // and making loops has put new blocks into the graph.
    update_quietly(9);
    rebuild_bblock_lists(S);
    if (backward)
        CflowComputeBackwardBBlocks();
}

} // namespace

void CflowFindLoops(Loop* enclosing, BBlock* first, BBlock* last)
{
    Scope* S = current_scope;
    CreateMemSection(&g_loop_work, "&loopDummyMemSection");
    // Both ends are included. A block flagged as entry or exit during this search is passed over,
    // so a header is not handled twice.
    for (BBlock* h = first; h; h = h == last ? nullptr : h->Ext->DFN_Next) {
        if (h->Ext->BlockFlags & (EXT_BB_LOOP_ENTRY | EXT_BB_LOOP_EXIT))
            continue;
        bool nonreducible = false;
        BBlock* latch = nullptr;
        for (BBlockEdge* e = h->HeadPredList; e; e = e->Next) {
            BBlock* p = e->BBlock_;
            // Only retreating edges matter here. The comparison lets an equal number through, so a
            // block that is its own predecessor counts as its own latch.
            if (!Cflow_InScope(p, S) || p->Ext->DFN_No < h->Ext->DFN_No)
                continue;
            if (!CflowIsDominator(h, p))
                nonreducible = true;
            else if (!latch || p->Ext->DFN_No > latch->Ext->DFN_No)
                latch = p;
            else
                nonreducible = true;
        }
        bool made = false;
        if (nonreducible)
            mark_nonreducible(h);
        if (latch) {
            // No loop is made for such a header, as its entries cannot be led through a preheader;
            // the enclosing loop is marked instead.
            if (enters_by_assigned_goto(h))
                mark_nonreducible(h);
            else {
                CflowMakeLoop(h, latch);
                made = true;
            }
        }
        if (h->Kind == BB_LOOP_HEAD && !made && (block_flag_word(h) & (1u << 4)))
            CflowDropPseudoVecDirective(6, h);
    }
    // Numbering waits until the whole range has been searched, since tree pre-order is known only
    // when all nested loops are linked.
    number_subtree(enclosing);
    DeleteMemSection(g_loop_work);
    g_loop_work = nullptr;
}

// h must dominate the latch, and its BelongingLoop must be the loop that will enclose the new one.
// The steps depend on each other: the tree link needs the old BelongingLoop, the body walk needs
// the preheader as its wall, and the exits need the finished body.
Loop* CflowMakeLoop(BBlock* h, BBlock* latch)
{
    if (!h) CFLOW_ERROR("可約なループのヘッダがNULL");
    if (!latch) CFLOW_ERROR("可約なループの出口がNULL");
    Scope* S = current_scope;
    Loop* loop = nullptr;
    if (g_reanalyze_table) {
        loop = reinterpret_cast<Loop*>(HashLookup(g_reanalyze_table, (HashWord)h->Number));
        // Taken out on use, so one old Loop cannot be handed to two headers.
        if (loop)
            HashRemove(g_reanalyze_table, (HashWord)h->Number);
    }
    if (!loop) {
        loop = CflowNewLoop();
        if (block_flag_word(h) & (1u << 1))
            loop->LoopFlags |= LOOP_IS_CONVERTED_TO_POSTTEST;
    }
    if (!g_first_made)
        g_first_made = loop;
    loop->LoopHeader = h;
    loop->ContainingScope = S;
    // The record moves from the header block to the loop once. The block keeps its pointer too
    // when opt_back_ipo_available is set and walk_pass is not 2.
    if (!loop->DoLoop) {
        loop->DoLoop = h->Ext->DoLoop;
        if (!(opt_back_ipo_available && walk_pass != 2))
            h->Ext->DoLoop = nullptr;
    }
    if (!loop->LoopOptimizeOptions_)
        CflowReadLoopOptions(loop, h, g_loop_work);
    if (!loop->PseudoVecDirective_) {
        loop->PseudoVecDirective_ = CflowNewPseudoVecDirective();
        if (h->Stmt)
            for (ILNode* s = IL_ListFirst(h->Stmt); s;) {
                // Fetched before the statement may be deleted.
                ILNode* next = IL_NextElement(s);
                ILNode* stmt = IL_Op(s, 1);
                if (stmt && IL_Kind(stmt) == IL_PRAGMA && !(IL_Header(stmt) & (1u << 10))) {
                    if (const char* kw = Cflow_PragmaKeyword(stmt))
                        CflowReadPseudoVecDirective(loop->PseudoVecDirective_, stmt, kw);
                    BBlock_DeleteStmt(stmt, 1);
                }
                PseudoVecDirective* p = loop->PseudoVecDirective_;
                if (opt_cflow_voption_vec && !p->Novec)
                    p->Vec = p->VecEquiv = p->VecList = p->VecData = p->VecForced = 1;
                s = next;
            }
    }
    if (!loop->ParallelDirective_) {
        loop->ParallelDirective_ =
            static_cast<ParallelDirective*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(ParallelDirective)));
        if (h->Stmt)
            for (ILNode* s = IL_ListFirst(h->Stmt); s;) {
                ILNode* next = IL_NextElement(s);
                ILNode* stmt = IL_Op(s, 1);
                if (stmt && IL_Kind(stmt) == IL_PRAGMA && (IL_Header(stmt) & (1u << 10))) {
                    if (const char* kw = Cflow_PragmaKeyword(stmt))
                        CflowReadParallelDirective(loop->ParallelDirective_, stmt, kw, loop);
                    BBlock_DeleteStmt(stmt, 1);
                }
                s = next;
            }
    }

    /* the tree */
    Loop* parent = h->Ext->BelongingLoop;
    loop->ParentLoop = parent;
    loop->NestLevelInScope = parent->NestLevelInScope + 1;
    if (!parent->FirstChildLoop) {
        parent->FirstChildLoop = parent->LastChildLoop = loop;
    } else {
        // LastChildLoop can be null while children exist, as CflowReanalyzeLoop clears it; the
        // search then starts at the first child. The tests against loop cover a re-made loop that
        // its neighbour or parent still points to, which must not be linked behind itself.
        Loop* k = parent->LastChildLoop ? parent->LastChildLoop : parent->FirstChildLoop;
        while (k != loop && k->NextLoop)
            k = k->NextLoop;
        if (k != loop) {
            k->NextLoop = loop;
            loop->PreviousLoop = k;
        }
        parent->LastChildLoop = loop;
    }

    /* the preheader */
    static std::vector<BBlockEdge*> entries;
    entries.clear();
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next) {
        BBlock* p = e->BBlock_;
        // Everything that is not a back edge enters from outside, including a retreating edge from
        // a block that h does not dominate.
        if (p->Ext->DFN_No < h->Ext->DFN_No || !CflowIsDominator(h, p))
            entries.push_back(e);
    }
    BBlock* pre = nullptr;
    // A single entering block can serve as preheader if h is its only successor, so code placed
    // there runs only on the way into the loop. A function prologue, a scope entry or exit and
    // another loop's header are not used for this.
    if (entries.size() == 1) {
        BBlock* p = entries[0]->BBlock_;
        if (p->Kind != BB_FUNC_PRO &&
            !(p->Ext->BlockFlags & (EXT_BB_LOOP_ENTRY | EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)) &&
            BBlock_NumSucc(p) == 1)
            pre = p;
    }
    if (!pre) {
        pre = BBlock_New();
        chain_move_before(pre, h);
        // All entering edges are moved, so from here on the header's other predecessors are back
        // edges only.
        for (BBlockEdge* e : entries)
            BBlock_MovePredEdge(e, h, pre);
        BBlock_Connect(pre, h, EDGE_UNCOND);
        pre->Ext->BelongingLoop = parent;
        // A switch or branch table also names its targets in its own statement, so those labels
        // must follow the moved edge.
        for (BBlockEdge* e = pre->HeadPredList; e; e = e->Next) {
            ILNode* last = Cflow_EndStmt(e->BBlock_, 0);
            if (last && (IL_Kind(last) == IL_SWITCH || IL_Kind(last) == IL_BRANCH_TABLE))
                BBlock_RetargetCaseLabels(last, h, pre);
        }
    }
    if (BBlock_NumSucc(pre) != 1)
        CFLOW_ERROR("プリヘッダのサクセッサが一つでない");
    pre->Ext->BlockFlags |= EXT_BB_LOOP_PREHEADER;
    loop->LoopPreheader = pre;
    h->Ext->BelongingLoop = loop;
    h->Ext->BlockFlags |= EXT_BB_LOOP_ENTRY;

    /* the body: every block that reaches a latch without passing the preheader */
    const uint32_t stamp = ++g_body_stamp;
    // Stamping the preheader in advance makes the walk treat it as visited. Starting at h and
    // going backwards, the walk therefore collects the blocks of all latches at once and cannot
    // leak into the code before the loop.
    pre->Ext->WalkStamp = stamp;
    static std::vector<BBlock*> body, stack, succs;
    body.clear();
    stack.assign(1, h);
    h->Ext->WalkStamp = stamp;
    while (!stack.empty()) {
        BBlock* b = stack.back();
        stack.pop_back();
        // Overwrites the enclosing loop, which is how an inner loop takes its blocks over.
        b->Ext->BelongingLoop = loop;
        body.push_back(b);
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            BBlock* p = e->BBlock_;
            if (p->Ext && p->Ext->WalkStamp != stamp) {
                p->Ext->WalkStamp = stamp;
                stack.push_back(p);
            }
        }
    }
    /* the edges leaving the body are now this loop's, no longer the parent's */
    if (parent) {
        static std::vector<const BBlock*> gone;
        gone.clear();
        // An edge from an inner block out of both loops is recorded in the innermost loop only. If
        // the parent holds the exit edge X from b and b is now in the new body, the edge and X
        // leave the parent's lists, and the loop below adds them to the new loop's own.
        EdgeListNode** p = &parent->ExitEdgeList;
        while (*p) {
            if ((*p)->second->Ext->BelongingLoop == loop) {
                gone.push_back((*p)->first);
                *p = (*p)->next;
            } else {
                p = &(*p)->next;
            }
        }
        if (!gone.empty())
            for (BBlockListNode** q = &parent->LoopExitList; *q;) {
                if (std::find(gone.begin(), gone.end(), (*q)->block) != gone.end())
                    *q = (*q)->next;
                else
                    q = &(*q)->next;
            }
    }
    EdgeListNode* back_tail = last_edge(loop->BackEdgeList);
    EdgeListNode* exit_tail = last_edge(loop->ExitEdgeList);
    BBlockListNode* exit_list_tail = loop->LoopExitList;
    while (exit_list_tail && exit_list_tail->next)
        exit_list_tail = exit_list_tail->next;
    /* the provisional list holds the body with the last collected block first */
    for (size_t i = body.size(); i-- > 0;) {
        BBlock* b = body[i];
        // Copied, because putting a block on an edge changes the successor list being read.
        succs.clear();
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            succs.push_back(e->BBlock_);
        for (BBlock* s : succs) {
            if (s->Ext->BelongingLoop == loop && s->Ext->WalkStamp == stamp) {
                if (s == h) {
                    append_edge(&loop->BackEdgeList, &back_tail, h, b);
                    ++loop->NumOfBackEdge;
                }
                continue;
            }
            // The copy may name an edge that an earlier insertion has already replaced.
            if (!BBlock_HasEdge(b, s))
                continue;
            BBlock* x = s;
            // An exit block must belong to this exit alone, so that code put there runs only when
            // the loop is left by this edge. A block with other predecessors, or one with a
            // special role, therefore gets a new block in front.
            if (s->Kind == BB_FUNC_EPI ||
                (s->Ext->BlockFlags & (EXT_BB_LOOP_ENTRY | EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)) ||
                BBlock_NumPred(s) > 1) {
                x = BBlock_InsertOnEdge(b, s);
                // The split edge may be the back edge of an enclosing loop. If b jumps to the
                // outer header s, the outer record (s, b) has to become (s, x), since x is now the
                // block that jumps there.
                for (Loop* l = loop; l; l = l->ParentLoop)
                    for (EdgeListNode* be = l->BackEdgeList; be; be = be->next)
                        if (be->first == s && be->second == b)
                            be->second = x;
            }
            x->Ext->BlockFlags |= EXT_BB_LOOP_EXIT;
            // The exit block lies in the loop it leads to, so an exit into the outer loop's body
            // stays part of the outer loop.
            x->Ext->BelongingLoop = s->Ext->BelongingLoop;
            append_edge(&loop->ExitEdgeList, &exit_tail, x, b);
            BBlockListNode* n = CflowMakeBBlockListNode(x, CflowLoopMemSection);
            if (exit_list_tail) exit_list_tail->next = n; else loop->LoopExitList = n;
            exit_list_tail = n;
        }
    }
    return loop;
}

void CflowBuildLoopTree(void)
{
    Scope* S = current_scope;
    Loop* root = CflowNewLoop();
    root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
    root->ContainingScope = S;
    S->RootLoop = root;
    // With no table every loop is created anew.
    g_reanalyze_table = nullptr;
    Cflow_LoopNumberCounter = 0;
    // CflowMakeLoop reads a header's parent from here, so the first loops found hang below the
    // root.
    for (BBlock* b : IL_DfnBlocks(S)) b->Ext->BelongingLoop = root;
    g_first_made = nullptr;
    CflowFindLoops(root, S->DFN_FirstBB, S->DFN_LastBB);
    update_quietly(9);
    rebuild_bblock_lists(S);
    // Precedes the messages, which write out each loop's DoLoopNumber.
    CflowSetDoLoopNumbers();
    write_parallel_messages(S);
    /* Backward blocks are not needed by the interprocedural per-procedure pass. */
    if (!(opt_back_ipo_available && ipa_pass == 4))
        CflowComputeBackwardBBlocks();
    Cflow_LoopsValid = 1;
}

void CflowReanalyzeAllLoops(void)
{
    Scope* S = current_scope;
    if (!S->RootLoop) {
        CflowBuildLoopTree();
        return;
    }
    MemSection* section = nullptr;
    CreateMemSection(&section, "&hash_for_reanalyze");
    g_reanalyze_table = HashCreate(10, section);
    Loop* root = S->RootLoop;
    // Puts every reducible loop into the table and strips the root as well, so the root's scope
    // has to be set again below. Old loops whose headers are not found again simply stay out of
    // the new tree.
    detach_one(root);
    root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
    root->ContainingScope = S;
    for (BBlock* b : IL_DfnBlocks(S)) b->Ext->BelongingLoop = root;
    g_first_made = nullptr;
    CflowFindLoops(root, S->DFN_FirstBB, S->DFN_LastBB);
    // Cleared before the section holding the table is deleted, so that no later build looks into
    // freed memory.
    g_reanalyze_table = nullptr;
    DeleteMemSection(section);
    finish_tree(S, true);
    Cflow_LoopsValid = 1;
}

void CflowReanalyzeLoop(Loop* L)
{
    if (CflowIsDummyLoop(L)) {
        CflowReanalyzeAllLoops();
        return;
    }
    Scope* S = current_scope;
    // The siblings, the parent and the set of nested loops must all be read before detach_one
    // clears the links.
    Loop* old_prev = L->PreviousLoop;
    Loop* old_next = L->NextLoop;
    g_first_made = nullptr;
    BBlock* H = L->LoopHeader;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&mem_for_reanalyze");
    g_reanalyze_table = HashCreate(10, section);
    Loop* P = L->ParentLoop;
    std::unordered_set<const Loop*> nested;
    std::vector<const Loop*> todo{L};
    while (!todo.empty()) {
        const Loop* l = todo.back();
        todo.pop_back();
        nested.insert(l);
        for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            todo.push_back(c);
    }
    BBlock* E = H;
    for (BBlock* b : IL_DfnBlocks(S))
        if (!b->Ext->BelongingLoop || nested.count(b->Ext->BelongingLoop)) {
            // The blocks of the old subtree go back to the parent, because the search has to find
            // them as if the loop had never been made. E ends as the last of them in depth-first
            // order and bounds the search.
            b->Ext->BelongingLoop = P;
            E = b;
        }
    const bool was_first = P->FirstChildLoop == L;
    // Makes CflowMakeLoop search the chain from the first child instead of linking new loops
    // behind the last sibling.
    P->LastChildLoop = nullptr;
    detach_one(L);
    CflowFindLoops(L, H, E);
    Loop* F = g_first_made;
    if (!F) {
        // No loop is left at this place, so the two neighbours are joined directly.
        if (old_prev) old_prev->NextLoop = old_next; else P->FirstChildLoop = old_next;
        if (old_next) old_next->PreviousLoop = old_prev;
    } else {
        if (F != L) {
            if (was_first) {
                P->FirstChildLoop = F;
                F->PreviousLoop = nullptr;
            } else {
                // CflowMakeLoop may have linked the new loop behind the detached one, so the link
                // to the old neighbour is set again here.
                F->PreviousLoop = old_prev;
                if (old_prev) old_prev->NextLoop = F;
            }
        } else {
            L->PreviousLoop = old_prev;
            if (old_prev) old_prev->NextLoop = L; else P->FirstChildLoop = L;
        }
        // More than one loop can replace the old one. If the chain was A, L, C and the search made
        // M and N, this runs from M to N and then ties N to C, giving A, M, N, C.
        Loop* last = F;
        while (last->NextLoop && last->NextLoop != old_next)
            last = last->NextLoop;
        last->NextLoop = old_next;
        if (old_next) old_next->PreviousLoop = last;
    }
    /* Loops that took the old loop's place lie outside its subtree: number them
     * and settle their flags like every other new loop. */
    number_subtree(P);
    // The value left by CflowMakeLoop is the last loop made, which is not the last child when
    // old_next exists. Null makes the next user search from the first child.
    P->LastChildLoop = nullptr;
    g_reanalyze_table = nullptr;
    DeleteMemSection(section);
    finish_tree(S, true);
}

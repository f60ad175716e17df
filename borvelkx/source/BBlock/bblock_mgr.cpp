/*
 * The basic-block graph of the current function: blocks, edges, the block chain,
 * and the statement and label lists of each block.  Each edge is two records, one
 * in the source's successor list and one in the target's predecessor list; the
 * kind and probability of an edge are those of its successor record.  Writing an
 * edge record's links marks the control-flow analyses out of date.
 */
#include "BBlock/bblock_mgr.h"

#include <unordered_map>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

// Builds and edits the control-flow graph, keeping the two records of each edge, the block chain
// and the statement and label lists in step. Small static helpers change one list at a time, and
// the BBlock_ functions combine them so that both ends of an edge agree when they return; a
// disagreement found on the way is a logical error. Blocks and edges come from the block memory
// section, while block extensions and statement order records come from the control-flow sections
// and exist only while the analyses run. The clean-up pass first removes empty blocks and then
// folds branches and merges blocks.
int32_t BBlock_NumberCounter;
uint64_t BBlock_GraphChanges;
int32_t BBlock_ControlFlowChanged;

namespace {

// Never returns, so callers go on without handling the failed case.
[[noreturn]] void bb_error(int line, const char* text)
{
    LogicalError(__FILE__, line, 1, text, nullptr);
}

bool is_entry_kind(const BBlock* b) { return b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI; }
// Valid only for blocks of the two entry kinds, whose Func field holds an EntryRecord; test with
// is_entry_kind first.
EntryRecord* entry_of(const BBlock* b) { return reinterpret_cast<EntryRecord*>(b->Func); }

/* --- edge lists --- */
void list_append(BBlockEdge** head, BBlockEdge** tail, BBlockEdge* e)
{
    // The links of e are overwritten, so e must already be off any other list.
    e->Next = nullptr;
    e->Prev = *tail;
    if (*tail)
        (*tail)->Next = e;
    else
        *head = e;
    *tail = e;
    // A changed edge list makes dominators, loops and other derived flow facts stale, hence the
    // cleared flags here and in the unlink below.
    BBlock_NoteGraphChange();
    Cflow_ClearValidityFlags();
}

void list_unlink(BBlockEdge** head, BBlockEdge** tail, BBlockEdge* e)
{
    if (e->Prev) e->Prev->Next = e->Next; else *head = e->Next;
    if (e->Next) e->Next->Prev = e->Prev; else *tail = e->Prev;
    // Both links must be cleared: other_record takes a record without neighbours that is not a
    // list head as being off its list.
    e->Next = e->Prev = nullptr;
    BBlock_NoteGraphChange();
    Cflow_ClearValidityFlags();
}

// These four touch one end of an edge only; the caller has to make the matching change at the
// other block.
void succ_append(BBlock* b, BBlockEdge* e) { list_append(&b->HeadSuccList, &b->TailSuccList, e); }
void pred_append(BBlock* b, BBlockEdge* e) { list_append(&b->HeadPredList, &b->TailPredList, e); }
void succ_unlink(BBlock* b, BBlockEdge* e) { list_unlink(&b->HeadSuccList, &b->TailSuccList, e); }
void pred_unlink(BBlock* b, BBlockEdge* e) { list_unlink(&b->HeadPredList, &b->TailPredList, e); }

int32_t count_edges(const BBlockEdge* head)
{
    int32_t n = 0;
    for (const BBlockEdge* e = head; e; e = e->Next)
        ++n;
    return n;
}

// Moves every edge of one list; the next edge is read first, as each move
// takes the edge off the list.
void move_all_edges(BBlockEdge* head, BBlock* from, BBlock* to, void (*move)(BBlockEdge*, BBlock*, BBlock*))
{
    for (BBlockEdge* e = head; e;) {
        BBlockEdge* next = e->Next;
        move(e, from, to);
        e = next;
    }
}

// Returns the first record that names the block. Two blocks can be joined by several edges, as
// with cases sharing a target, so further matches may follow it.
BBlockEdge* find_edge(BBlockEdge* head, const BBlock* to)
{
    for (BBlockEdge* e = head; e; e = e->Next)
        if (e->BBlock_ == to)
            return e;
    return nullptr;
}

void pair_records(BBlockEdge* a, BBlockEdge* b)
{
    a->Mate = b;
    b->Mate = a;
}

/* The other record of the edge whose record `e` lies in the list of `owner`:
 * the record naming `owner` in the list that starts at `head`.  The mate is
 * taken when the two still name each other and it is linked (a record taken
 * off its list has no neighbours and is no head); otherwise the list is
 * searched, and the records found become each other's mates.  A block with
 * thousands of predecessors (the join after a switch) is not searched for
 * every edge moved into it. */
BBlockEdge* other_record(BBlockEdge* e, BBlockEdge* head, const BBlock* owner)
{
    BBlockEdge* m = e->Mate;
    if (m && m->Mate == e && m->BBlock_ == owner && (m->Prev || m == head))
        return m;
    m = find_edge(head, owner);
    if (m)
        pair_records(e, m);
    return m;
}

/* A list of exactly one record. */
bool single(const BBlockEdge* head) { return head && !head->Next; }

/* --- chain --- */
void chain_unlink(BBlock* b)
{
    // A block that is not on the chain passes through unchanged. The function's first and last
    // block pointers are not updated here.
    if (b->BackSequence) b->BackSequence->Sequence = b->Sequence;
    if (b->Sequence) b->Sequence->BackSequence = b->BackSequence;
    b->Sequence = b->BackSequence = nullptr;
}

// The links of b are overwritten, so b has to be off the chain before either insertion.
void chain_insert_before(BBlock* b, BBlock* pos)
{
    b->BackSequence = pos->BackSequence;
    b->Sequence = pos;
    if (pos->BackSequence) pos->BackSequence->Sequence = b;
    pos->BackSequence = b;
}

void chain_insert_after(BBlock* b, BBlock* pos)
{
    b->Sequence = pos->Sequence;
    b->BackSequence = pos;
    if (pos->Sequence) pos->Sequence->BackSequence = b;
    pos->Sequence = b;
}

/* --- statements --- */
bool is_head_kind(int32_t k) { return k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD; }
bool is_stmt_list_kind(int32_t k) { return k == IL_STMT_LIST || k == IL_LIL_STMT_LIST; }
bool is_label_kind(int32_t k) { return k == IL_LABEL_DEF || k == IL_LIL_LABEL_DEF; }
bool is_label_list_kind(int32_t k) { return k == IL_LABEL_DEF_LIST || k == IL_LIL_LABEL_DEF_LIST; }

ILNode* new_list(int32_t kind, BBlock* b)
{
    // The list node records its block, which is how a statement or label later finds the block
    // whose Stmt or Label pointer must be cleared.
    ILNode* l = IL_NewNode(kind);
    IL_SetWordPtr(l, IL_WORD_BBLOCK, b);
    return l;
}

StmtNumber* order_of(const ILNode* head) { return IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER); }

// Attaches the record that holds a statement's position number. The memory is zeroed, so Order
// stays 0, meaning not numbered yet, until BBlock_InsertStmt sets it.
void give_order_record(ILNode* head)
{
    if (order_of(head))
        return;
    auto* o = static_cast<StmtNumber*>(AllocSectionMemZero(CflowScopeMemSection, (int32_t)sizeof(StmtNumber)));
    o->Head = head;
    IL_SetWordPtr(head, IL_WORD_STMT_ORDER, o);
}

// Returns 0 both for no head and for a head without a record, so 0 can serve as the lower bound in
// front of the first statement.
int32_t order_number(const ILNode* head) { return head && order_of(head) ? order_of(head)->Order : 0; }

/* The block's first (or last) statement head, or none. */
ILNode* end_head(const BBlock* b, bool first)
{
    if (!b->Stmt)
        return nullptr;
    return first ? IL_ListFirst(b->Stmt) : IL_ListLast(b->Stmt);
}

// A block can have a list node that is empty, so the pointer alone does not answer the question.
bool has_statements(const BBlock* b) { return b->Stmt && IL_ListFirst(b->Stmt); }

/* Puts a statement's operand in the statement's place and frees the statement. */
void replace_stmt_by_operand(ILNode* stmt)
{
    ILNode* op = IL_Op(stmt, 1);
    if (!op)
        return;
    // The operand is detached first, since freeing the statement's tree would otherwise free it
    // too. The swap then puts it in the statement's position, so the expression is still evaluated
    // there.
    IL_DetachNode(op);
    IL_SwapNodes(stmt, op);
    IL_FreeTree(stmt);
}

// Appends the labels, statements and successors of b2 to b1 and deletes b2. Returns 1 on success,
// or 0 with nothing changed when the pair may not be joined. The low flag lets b1 be a function
// prologue or epilogue; b2 may never be one.
int32_t merge_with_succ(BBlock* b1, BBlock* b2, bool low)
{
    // While the analyses run, a merge must not cross a scope border or remove a block that a scope
    // uses as its entry or exit.
    if (function_analysis_active) {
        if (!b1->Ext || !b2->Ext || b1->Ext->BelongingScope != b2->Ext->BelongingScope)
            return 0;
        if ((b1->Ext->BlockFlags | b2->Ext->BlockFlags) & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT))
            return 0;
    }
    if (b1 == b2)
        return 0;
    auto fixed = [](const BBlock* b, bool allow_pro_epi) {
        switch (b->Kind) {
        case BB_START: case BB_END: case BB_ENTRY_PRO: case BB_ENTRY_EPI: return true;
        case BB_FUNC_PRO: case BB_FUNC_EPI: return !allow_pro_epi;
        default: return false;
        }
    };
    if (fixed(b1, low) || fixed(b2, false))
        return 0;
    // The edge must be the sole way out of b1 and the sole way into b2; otherwise the code of b2
    // would also run, or fail to run, on other paths.
    if (!single(b1->HeadSuccList) || !single(b2->HeadPredList) || !BBlock_HasEdge(b1, b2))
        return 0;
    // Without optimization a labelled block stays separate.
    if (b2->Label && IL_ListFirst(b2->Label) && !opt_back_is_optimize)
        return 0;
    if (b1->HeadSuccList->BBlock_ != b2)
        bb_error(__LINE__, "サクセッサがおかしい");
    if (b2->HeadPredList->BBlock_ != b1)
        bb_error(__LINE__, "プリディセッサがおかしい");
    // Done while b2 still exists, since the call takes the block itself.
    if (b2->Kind == BB_LOOP_HEAD)
        CflowDropPseudoVecDirective(6, b2);
    if (b2->Label) {
        ILNode* l = IL_ListFirst(b2->Label);
        while (l) {
            // Detaching clears the way for the label to join b1, so the next element has to be
            // read beforehand.
            ILNode* next = IL_NextElement(l);
            IL_DetachNode(l);
            BBlock_AddLabel(l, b1, 0);
            l = next;
        }
        IL_FreeTree(b2->Label);
        b2->Label = nullptr;
    }
    if (b2->Stmt) {
        ILNode* h = IL_ListFirst(b2->Stmt);
        while (h) {
            ILNode* next = IL_NextElement(h);
            IL_DetachNode(h);
            // With no position and before = 0 each statement goes to the end of b1, so the order
            // is kept. The emptied list node of b2 is freed when the block is deleted.
            BBlock_InsertStmt(nullptr, h, b1, 0);
            h = next;
        }
    }
    // The successors must move before the deletion, which removes whatever edges b2 still has; by
    // then that is just the edge from b1.
    BBlock_MoveSuccEdges(b2, b1);
    BBlock_Delete(b2);
    return 1;
}

} // namespace

BBlockEdge* BBlock_AllocEdge(void)
{
    return static_cast<BBlockEdge*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(BBlockEdge)));
}

// Starts as an unconditional edge with probability -1, a value no real probability has.
BBlockEdge* BBlock_NewEdge(void)
{
    BBlockEdge* e = BBlock_AllocEdge();
    e->Kind = EDGE_UNCOND;
    e->BranchProb = -1.0f;
    return e;
}

// Appends to a list known by its head alone and returns the head of the result. An empty list
// gives back the edge itself, without marking the graph as changed. No block's tail pointer is
// updated here.
BBlockEdge* BBlock_AppendEdge(BBlockEdge* head, BBlockEdge* edge)
{
    if (!head)
        return edge;
    /* the list appended to last, and its last record: a list that grows by
     * one record at a time (the breaks of a switch of thousands of cases) is
     * not walked for every record.  The record is taken while it still ends
     * a list (a record taken off its list has no neighbours) and the head
     * still starts one. */
    static BBlockEdge* cached_head = nullptr;
    static BBlockEdge* cached_last = nullptr;
    // Without a usable cache the walk starts at the head; with one, the loop below ends at once.
    BBlockEdge* last = head;
    if (head == cached_head && !head->Prev && cached_last && !cached_last->Next &&
        (cached_last == head || cached_last->Prev))
        last = cached_last;
    while (last->Next)
        last = last->Next;
    last->Next = edge;
    edge->Prev = last;
    // The appended record may bring followers of its own, so the real end is looked up before it
    // is cached.
    BBlockEdge* tail = edge;
    while (tail->Next)
        tail = tail->Next;
    cached_head = head;
    cached_last = tail;
    BBlock_NoteGraphChange();
    Cflow_ClearValidityFlags();
    return head;
}

// Creates a block without edges. While a function is being analysed the block also gets an
// extension that places it in the current scope.
BBlock* BBlock_New(void)
{
    BBlock* b = static_cast<BBlock*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(BBlock)));
    if (function_analysis_active) {
        auto* x = static_cast<ExtendedBBlock*>(AllocSectionMemZero(CflowFuncMemSection, (int32_t)sizeof(ExtendedBBlock)));
        x->BelongingScope = current_scope;
        x->Ext_Lopt = AllocSectionMemZero(CflowFuncMemSection, 16);
        // This part comes from the scope section, unlike the rest of the extension, and is made
        // only while reference points are kept.
        if (Analyze_RefPointsActive)
            x->Ext_Mopt = AllocSectionMemZero(CflowScopeMemSection, 16);
        BBlock_SetExt(b, x);
    }
    b->Kind = BB_OTHER;
    b->TripCount = -1.0f;
    b->Number = ++BBlock_NumberCounter;
    b->Func = current_function;
    // The block is chained just before the function epilogue, found among the predecessors of the
    // last block. If there is no last block or no such predecessor, it stays off the chain until
    // BBlock_Connect places it.
    if (current_function && current_function->LastBBlock) {
        for (BBlockEdge* e = current_function->LastBBlock->HeadPredList; e; e = e->Next)
            if (e->BBlock_->Kind == BB_FUNC_EPI) {
                chain_insert_before(b, e->BBlock_);
                break;
            }
    }
    return b;
}

// Adds an edge with both records, paired as mates, and returns the successor record. Calling it
// twice for the same blocks gives two parallel edges.
BBlockEdge* BBlock_Connect(BBlock* b1, BBlock* b2, int32_t kind)
{
    // Entry blocks are exempt, because their Func field holds an entry record and cannot be
    // compared with a function.
    if (!is_entry_kind(b1) && !is_entry_kind(b2) && b1->Func != b2->Func)
        bb_error(__LINE__, "違う関数のBBを接続してはいけない");
    // Read before the new records are added; afterwards both blocks would have an edge and the
    // test below could never succeed.
    const bool had1 = b1->HeadSuccList || b1->HeadPredList;
    const bool had2 = b2->HeadSuccList || b2->HeadPredList;
    BBlockEdge* s = BBlock_NewEdge();
    s->Kind = kind;
    BBlock_SetEdgeBlock(s, b2);
    succ_append(b1, s);
    BBlockEdge* p = BBlock_NewEdge();
    BBlock_SetEdgeBlock(p, b1);
    pred_append(b2, p);
    pair_records(s, p);
    // If one of the blocks had no edges before, b2 is placed right after b1, so that a freshly
    // built path also lies together in the chain. Epilogues keep their place.
    if (b1 != b2 && current_function && current_function->LastBBlock && (!had1 || !had2) &&
        b2->Kind != BB_FUNC_EPI && b2->Kind != BB_ENTRY_EPI && b1->Sequence != b2) {
        chain_unlink(b2);
        chain_insert_after(b2, b1);
    }
    return s;
}

// Returns 1 if at least one edge leads from b1 to b2, and checks on the way that the predecessor
// record exists too.
int32_t BBlock_HasEdge(BBlock* b1, BBlock* b2)
{
    BBlockEdge* s = find_edge(b1->HeadSuccList, b2);
    if (!s)
        return 0;
    if (!other_record(s, b2->HeadPredList, b1))
        bb_error(__LINE__, "サクセッサに対応するプリディセッサがない");
    return 1;
}

int32_t BBlock_NumSucc(const BBlock* b)
{
    return count_edges(b->HeadSuccList);
}

int32_t BBlock_NumPred(const BBlock* b)
{
    return count_edges(b->HeadPredList);
}

// Makes an edge that enters one block enter another. The source's successor record stays where it
// is and just names the new target, so kind, probability and position among the successors are
// kept.
void BBlock_MovePredEdge(BBlockEdge* edge, BBlock* from, BBlock* to)
{
    if (from == to)
        bb_error(__LINE__, "同じBB間でプリディセッサエッジの移動はできない");
    // The partner is looked up by the name of the old target, so this has to come before that name
    // is changed.
    BBlockEdge* s = other_record(edge, edge->BBlock_->HeadSuccList, from);
    if (!s)
        bb_error(__LINE__, "プリディセッサに対応するサクセッサがない");
    BBlock_SetEdgeBlock(s, to);
    pred_unlink(from, edge);
    pred_append(to, edge);
}

// Makes an edge that leaves one block leave another. The successor record itself moves to the end
// of the new list and takes its kind and probability along.
void BBlock_MoveSuccEdge(BBlockEdge* edge, BBlock* from, BBlock* to)
{
    if (from == to)
        bb_error(__LINE__, "同じBB間でサクセッサエッジの移動はできない");
    BBlockEdge* p = other_record(edge, edge->BBlock_->HeadPredList, from);
    if (!p)
        bb_error(__LINE__, "サクセッサに対応するプリディセッサがない");
    BBlock_SetEdgeBlock(p, to);
    succ_unlink(from, edge);
    succ_append(to, edge);
}

void BBlock_MovePredEdges(BBlock* from, BBlock* to)
{
    if (from == to)
        bb_error(__LINE__, "同じBB間でプリディセッサエッジの移動はできない");
    move_all_edges(from->HeadPredList, from, to, BBlock_MovePredEdge);
}

void BBlock_MoveSuccEdges(BBlock* from, BBlock* to)
{
    if (from == to)
        bb_error(__LINE__, "同じBB間でサクセッサエッジの移動はできない");
    move_all_edges(from->HeadSuccList, from, to, BBlock_MoveSuccEdge);
}

// Removes parallel edges too, by repeating until no record names b2. Without such an edge it does
// nothing.
void BBlock_DeleteEdge(BBlock* b1, BBlock* b2)
{
    while (BBlockEdge* s = find_edge(b1->HeadSuccList, b2)) {
        BBlockEdge* p = other_record(s, b2->HeadPredList, b1);
        if (!p)
            bb_error(__LINE__, "bblock2のサクセッサがおかしい");
        succ_unlink(b1, s);
        pred_unlink(b2, p);
    }
}

void BBlock_DeleteSuccEdges(BBlock* B)
{
    while (BBlockEdge* s = B->HeadSuccList) {
        // The target is read first, since its predecessor list must lose the partner record as
        // well. A block that is its own successor passes through the same steps.
        BBlock* to = s->BBlock_;
        BBlockEdge* p = other_record(s, to->HeadPredList, B);
        if (!p)
            bb_error(__LINE__, "サクセッサに対応するプリディセッサがない");
        pred_unlink(to, p);
        succ_unlink(B, s);
    }
}

// Returns the statement below the head node, or null for a block without statements.
ILNode* BBlock_GetEndStmt(const BBlock* b, int32_t first)
{
    ILNode* h = end_head(b, first != 0);
    return h ? IL_Op(h, 1) : nullptr;
}

// Puts a new empty block on the edge from b1 to b2 and returns it. If the edge touched the start
// or end block, the new block takes over the prologue or epilogue role.
BBlock* BBlock_InsertOnEdge(BBlock* b1, BBlock* b2)
{
    if (!BBlock_HasEdge(b1, b2))
        bb_error(__LINE__, "指定したBBとBBの間のエッジがない");
    ILNode* last = BBlock_GetEndStmt(b1, 0);
    if (last && (IL_Kind(last) == IL_ASSIGNED_GOTO || IL_Kind(last) == IL_LIL_ASSIGNED_GOTO))
        bb_error(__LINE__, "ASSIGNED_GOTOのサクセッサにBBは作成できない");
    BBlockEdge* S = find_edge(b1->HeadSuccList, b2);
    BBlockEdge* P = other_record(S, b2->HeadPredList, b1);
    BBlock* N = BBlock_New();
    // This call is used for its placement of N behind b1 in the chain; its two edge records are
    // taken off again just below.
    BBlockEdge* e1 = BBlock_Connect(b1, N, EDGE_UNCOND);
    /* The first edge to b2 now leads to N, keeping its kind, probability and
     * place; P becomes N's predecessor record; N leads on to b2. */
    succ_unlink(b1, e1);
    BBlock_SetEdgeBlock(S, N);
    pred_unlink(N, N->HeadPredList);
    pred_unlink(b2, P);
    pred_append(N, P);
    BBlock_Connect(N, b2, EDGE_UNCOND);
    /* The edges are rearranged through a transient block, so numbers advance by two. */
    BBlock_Delete(BBlock_New());
    // The block right after the start is the prologue, so N takes that role, and for an entry also
    // the entry record, while b2 becomes an ordinary block of the function.
    if (b1->Kind == BB_START) {
        if (b2->Kind == BB_ENTRY_PRO) {
            N->Func = b2->Func;
            entry_of(N)->PrologueBBlock = N;
            N->Kind = BB_ENTRY_PRO;
        } else {
            N->Kind = BB_FUNC_PRO;
        }
        b2->Kind = BB_OTHER;
        b2->Func = b1->Func;
    }
    // The mirror case at the end: N becomes the epilogue and b1 an ordinary block.
    if (b2->Kind == BB_END) {
        if (b1->Kind == BB_ENTRY_EPI) {
            N->Func = b1->Func;
            entry_of(N)->EpilogueBBlock = N;
            N->Kind = BB_ENTRY_EPI;
        } else {
            N->Kind = BB_FUNC_EPI;
        }
        b1->Kind = BB_OTHER;
        b1->Func = b2->Func;
    }
    // A switch reaches b2 through labels in its table, so changing the edge alone would leave the
    // table pointing at b2.
    if (last && (IL_Kind(last) == IL_SWITCH || IL_Kind(last) == IL_BRANCH_TABLE)) {
        if (!b2->Label || !IL_ListFirst(b2->Label))
            bb_error(__LINE__, "caseラベルのBBにラベルが無い");
        BBlock_RetargetCaseLabels(last, b2, N);
        // Other cases may have had edges of their own to b2; they now go to N as well. The edge
        // from N itself is not matched, because its source is N.
        for (BBlockEdge* e = b2->HeadPredList; e;) {
            BBlockEdge* next = e->Next;
            if (e->BBlock_ == b1)
                BBlock_MovePredEdge(e, b2, N);
            e = next;
        }
    }
    return N;
}

// Gives the table entries that lead to the old target fresh label numbers and defines those labels
// in the new block. The old labels stay where they are for other jumps. With old label 5, the next
// free number 20 and entries 5, 7, 5, the entries become 20, 7, 21, and a default of 5 becomes 22.
void BBlock_RetargetCaseLabels(ILNode* sw, BBlock* old_target, BBlock* new_block)
{
    ILNode* table = IL_Op(sw, 2);
    // The middle-level and low-level tables differ in label node kind and in the word that holds
    // the default.
    const bool lil = IL_Kind(table) == IL_BRANCH_ENTRY_LIST;
    const int32_t label_kind = lil ? IL_LIL_LABEL_DEF : IL_LABEL_DEF;
    const int default_word = lil ? IL_WORD_BRANCH_DEFAULT : IL_WORD_CASE_DEFAULT;
    auto new_label = [&](int32_t n) {
        ILNode* l = IL_NewNode(label_kind);
        IL_SetWord32(l, IL_WORD_LABEL_NO, n);
        BBlock_AddLabel(l, new_block, 0);
    };
    if (!old_target->Label)
        return;
    for (ILNode* L = IL_ListFirst(old_target->Label); L; L = IL_NextElement(L))
        for (ILNode* c = IL_ListFirst(table); c; c = IL_NextElement(c))
            if (IL_Word32(c, IL_WORD_LABEL_NO) == IL_Word32(L, IL_WORD_LABEL_NO)) {
                const int32_t n = current_function->LabelCounter++;
                IL_SetWord32(c, IL_WORD_LABEL_NO, n);
                new_label(n);
            }
    // A default of -1 means that the switch has none.
    if (IL_Word32(table, default_word) == -1)
        return;
    for (ILNode* L = IL_ListFirst(old_target->Label); L; L = IL_NextElement(L))
        if (IL_Word32(L, IL_WORD_LABEL_NO) == IL_Word32(table, default_word)) {
            const int32_t n = current_function->LabelCounter++;
            IL_SetWord32(table, default_word, n);
            new_label(n);
        }
}

// Moves S and the statements after it to a new block, together with the successors, and returns
// that block. With a null S the statements stay in B and the new block is empty.
BBlock* BBlock_Split(BBlock* B, ILNode* S)
{
    ILNode* H = nullptr;
    if (S) {
        if (IL_GetBBlockOfNode(S) != B)
            bb_error(__LINE__, "分割点が指定BB内の文ではない");
        H = IL_GetStmtHead(S);
        if (!H || !IL_Op(H, 1))
            bb_error(__LINE__, "分割点のノードがSTMT_HEADをもたない");
    }
    BBlock* N = BBlock_New();
    // The new block now comes last, so it inherits the epilogue role, and B becomes an ordinary
    // block.
    if (B->Kind == BB_FUNC_EPI) {
        N->Kind = BB_FUNC_EPI;
        B->Kind = BB_OTHER;
    } else if (B->Kind == BB_ENTRY_EPI) {
        N->Kind = BB_ENTRY_EPI;
        N->Func = B->Func;
        entry_of(N)->EpilogueBBlock = N;
        B->Kind = BB_OTHER;
        B->Func = current_function;
    }
    BBlockEdge* keep = BBlock_Connect(B, N, EDGE_UNCOND);
    // The old successors follow the branch at the end of the list into N; the new edge from B to N
    // is skipped, or N would become its own successor.
    for (BBlockEdge* e = B->HeadSuccList; e;) {
        BBlockEdge* next = e->Next;
        if (e != keep)
            BBlock_MoveSuccEdge(e, B, N);
        e = next;
    }
    if (!S)
        return N;
    ILNode* list = B->Stmt;
    N->Stmt = new_list(IL_Kind(list), N);
    /* The tail of the list is handed over as a whole, so that its statements
     * keep their reference records; while the analyses run, the references
     * leave the old block's RefBlocks first and join the new block's after. */
    if (function_analysis_active)
        for (ILNode* h = H; h; h = IL_NextElement(h))
            Detach_RefPoints_Of_Tree(h);
    // Read before the links are cut. It is null when S is the first statement, in which case B
    // keeps nothing.
    ILNode* prev = IL_PrevElement(H);
    IL_SetListFirst(N->Stmt, H);
    IL_SetListLast(N->Stmt, IL_ListLast(list));
    IL_SetListLast(list, prev);
    if (prev) IL_SetLinkNext(IL_LinkOf(prev), nullptr); else IL_SetListFirst(list, nullptr);
    IL_SetLinkPrev(IL_LinkOf(H), nullptr);
    // Each head also names its list, and through it the block, so these links must be changed for
    // the statements to belong to N.
    for (ILNode* h = H; h; h = IL_NextElement(h))
        IL_SetLinkList(IL_LinkOf(h), N->Stmt);
    if (function_analysis_active && Analyze_RefPointsActive)
        for (ILNode* h = H; h; h = IL_NextElement(h))
            Register_RefPoints_Of_Tree(h);
    // An empty list node must not stay behind: BBlock_InsertStmt treats one as an error.
    if (!IL_ListFirst(list)) {
        IL_FreeTree(list);
        B->Stmt = nullptr;
    }
    return N;
}

int32_t BBlock_MergeWithSucc(BBlock* b1, BBlock* b2) { return merge_with_succ(b1, b2, false); }
int32_t BBlock_MergeWithSuccLow(BBlock* b1, BBlock* b2) { return merge_with_succ(b1, b2, true); }

// Takes a block off the chain, removes its edges at both ends and frees its statements.
// Predecessors are not joined to successors, so a caller who wants the path kept must move the
// edges first. The block's own memory is not released here.
void BBlock_Delete(BBlock* B)
{
    // While a function is analysed, scope entries and exits may be deleted only when
    // Cflow_DeletionPermitted is set.
    if (function_analysis_active && !function_analysis_ended && !Cflow_DeletionPermitted && B->Ext &&
        (B->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)))
        bb_error(__LINE__, "スコープ入口か出口は削除できない");
    chain_unlink(B);
    /* each edge through its own two records: a neighbour of thousands of
     * edges (the block of a switch) is not searched for every block deleted */
    while (BBlockEdge* p = B->HeadPredList) {
        BBlock* from = p->BBlock_;
        BBlockEdge* s = other_record(p, from->HeadSuccList, B);
        if (!s)
            bb_error(__LINE__, "プリディセッサに対応するサクセッサがない");
        succ_unlink(from, s);
        pred_unlink(B, p);
    }
    BBlock_DeleteSuccEdges(B);
    if (B->Stmt) {
        IL_FreeTree(B->Stmt);
        B->Stmt = nullptr;
    }
    if (!B->Label)
        return;
    // Labels marked as kept survive the block: they move to the first successor of the block that
    // follows the function's first block. The others are deleted.
    BBlock* target = nullptr;
    bool target_found = false;
    ILNode* l = IL_ListFirst(B->Label);
    while (l) {
        ILNode* next = IL_NextElement(l);
        if (BBlock_LabelIsKept(l)) {
            if (!target_found) {
                target_found = true;
                // An entry block has no function in Func, so its function is reached through the
                // entry record.
                FunctionRecord* f = is_entry_kind(B) ? entry_of(B)->Function : B->Func;
                BBlock* after_start = f && f->FirstBBlock ? f->FirstBBlock->Sequence : nullptr;
                if (after_start && after_start->HeadSuccList)
                    target = after_start->HeadSuccList->BBlock_;
            }
            // Without a target, or if the target is the block being deleted, even a kept label has
            // nowhere to go and is deleted.
            if (target && target != B) {
                IL_DetachNode(l);
                // Moving the last label away leaves an empty list node, which is freed here just
                // as BBlock_label_node_delete does.
                if (!B->Label || !IL_ListFirst(B->Label)) {
                    if (B->Label)
                        IL_FreeTree(B->Label);
                    B->Label = nullptr;
                }
                BBlock_AddLabel(l, target, 0);
            } else {
                BBlock_label_node_delete(l);
            }
        } else {
            BBlock_label_node_delete(l);
        }
        l = next;
    }
}

bool BBlock_LabelIsKept(const ILNode* label)
{
    // The mark is bit 11 of the header in a middle-level label and bit 10 in a low-level one; the
    // setter below must use the same bits.
    return IL_Header(label) & (IL_Kind(label) == IL_LABEL_DEF ? (1u << 11) : (1u << 10));
}

void BBlock_SetLabelKept(ILNode* label)
{
    IL_SetHeader(label, IL_Header(label) | (IL_Kind(label) == IL_LABEL_DEF ? (1u << 11) : (1u << 10)));
}

// Inserts the bare statement S next to P, or at the start or end of B when P is null, with before
// choosing the side. S is wrapped in a head node if it has none, and while reference points are
// kept it also gets an order number that lies between those of its neighbours.
void BBlock_InsertStmt(ILNode* P, ILNode* S, BBlock* B, int32_t before)
{
    if (!S)
        bb_error(__LINE__, "NULLノードは挿入できない");
    // A node that still belongs to a block must be detached first, or two lists would hold it.
    if (IL_GetBBlockOfNode(S))
        bb_error(__LINE__, "挿入ノードがベアノードでない");
    ILNode* H = IL_GetStmtHead(S);
    if (!H) {
        H = IL_NewNode(IL_IsLilKind(IL_Kind(S)) ? IL_LIL_STMT_HEAD : IL_STMT_HEAD);
        IL_SetOp(H, 1, S);
        IL_SetParent(S, H);
    }
    const bool mil = IL_Kind(H) == IL_STMT_HEAD;
    if (Analyze_RefPointsActive)
        give_order_record(H);
    // Remembered here because P may be filled in just below, and the flag is passed on only for a
    // position the caller chose.
    const bool given = P != nullptr;
    if (!P)
        P = BBlock_GetEndStmt(B, before);
    if (!P) {
        if (B->Stmt && IL_ListFirst(B->Stmt) == nullptr)
            bb_error(__LINE__, "BB内の文が存在しないのにSTMT_LISTがある");
        if (!B->Stmt)
            B->Stmt = new_list(mil ? IL_STMT_LIST : IL_LIL_STMT_LIST, B);
        IL_ListAppend(B->Stmt, H);
        // The first statement starts at 10000, which leaves room for insertions on both sides.
        if (Analyze_RefPointsActive)
            order_of(H)->Order = 10000;
    } else {
        ILNode* Q = IL_GetStmtHead(P);
        if (!Q)
            bb_error(__LINE__, "挿入位置指定ノードがベアノードである");
        int32_t lo = 0, hi = 0;
        bool has_hi = false;
        if (before) {
            IL_ListInsertBefore(Q, H);
            // The statement number moves to the new first statement and the old holder gets 0, so
            // the number still stands at the front of its group.
            IL_SetWord32(H, IL_WORD_STMT_NO, IL_Word32(Q, IL_WORD_STMT_NO));
            IL_SetWord32(Q, IL_WORD_STMT_NO, 0);
            ILNode* prev = IL_PrevElement(H);
            if (mil && given && prev && IL_Word32(prev, IL_WORD_MIL_STMT_FLAG) != 0)
                IL_SetWord32(H, IL_WORD_MIL_STMT_FLAG, 1);
            // With no statement in front this is 0, the lower bound for the new number.
            lo = order_number(prev);
            hi = order_number(Q);
            has_hi = true;
        } else {
            IL_ListInsertAfter(Q, H);
            if (mil && given && IL_Word32(Q, IL_WORD_MIL_STMT_FLAG) != 0)
                IL_SetWord32(H, IL_WORD_MIL_STMT_FLAG, 1);
            lo = order_number(Q);
            ILNode* next = IL_NextElement(H);
            // A following statement without a number gives no upper bound and is treated like the
            // end of the list.
            if (next && order_number(next) != 0) {
                hi = order_number(next);
                has_hi = true;
            }
        }
        if (Analyze_RefPointsActive) {
            if (has_hi) {
                // The midpoint is taken: between 10000 and 20000 the new statement gets 15000.
                // With a gap below 2, as between 7 and 8, no number is free and the block is
                // renumbered.
                if (hi - lo < 2) CflowNumberStmts(B); else order_of(H)->Order = lo + (hi - lo) / 2;
            } else {
                // The limit is the largest int32_t minus 10000, so the addition cannot overflow.
                // After 20000 the next number is 30000.
                if (lo > 2147473647) CflowNumberStmts(B); else order_of(H)->Order = lo + 10000;
            }
        }
    }
    // Comes last, once the statement is linked into the block and has its order number.
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(S);
}

// Deletes the statement that N belongs to if whole is set or if N is a statement or its head. For
// a node deeper inside a statement, with whole not set, just that subtree is freed.
void BBlock_DeleteStmt(ILNode* N, int32_t whole)
{
    ILNode* parent = IL_Parent(N);
    const bool is_stmt = parent && is_head_kind(IL_Kind(parent));
    if (!(whole || is_stmt || is_head_kind(IL_Kind(N)))) {
        IL_FreeTree(N);
        return;
    }
    ILNode* H = IL_GetStmtHead(N);
    if (!H) {
        IL_FreeTree(N);
        return;
    }
    ILNode* list = IL_ParentThroughLinks(H);
    if (!list || !is_stmt_list_kind(IL_Kind(list)))
        bb_error(__LINE__, "STMT_HEADの親がSTMT_LISTでない");
    // The last statement takes the list node with it, so that a block without statements has a
    // null Stmt. The block is read from the list before the list is freed.
    if (IL_ListFirst(list) == H && IL_ListLast(list) == H) {
        BBlock* b = IL_WordPtr<BBlock>(list, IL_WORD_BBLOCK);
        IL_FreeTree(list);
        if (b)
            b->Stmt = nullptr;
        return;
    }
    ILNode* next = IL_NextElement(H);
    // A following statement with number 0 shares the number of the one before it, so it inherits
    // it: 12, 0, 15 becomes 12, 15 when the first goes.
    if (next && IL_Word32(next, IL_WORD_STMT_NO) == 0)
        IL_SetWord32(next, IL_WORD_STMT_NO, IL_Word32(H, IL_WORD_STMT_NO));
    IL_FreeTree(H);
}

// Takes a statement out of its block without freeing it and returns it to the caller. If N lies
// deep inside a statement, the whole statement is returned and not N alone.
ILNode* BBLOCK_NODE_EXTRACT(ILNode* N)
{
    if (is_head_kind(IL_Kind(N)))
        bb_error(__LINE__, "BBLOCK_NODE_EXTRACTの引数に(LIL_)STMT_HEADノードが渡された");
    ILNode* H = IL_GetStmtHead(N);
    if (!H)
        return IL_DetachNode(N);
    ILNode* T = IL_Op(H, 1);
    if (!T)
        bb_error(__LINE__, "");
    ILNode* list = IL_ParentThroughLinks(H);
    if (!list || !is_stmt_list_kind(IL_Kind(list)))
        bb_error(__LINE__, "STMT_HEADの親がSTMT_LISTでない");
    if (IL_ListFirst(list) == H && IL_ListLast(list) == H) {
        BBlock* b = IL_WordPtr<BBlock>(list, IL_WORD_BBLOCK);
        // Detached before the list is freed, since freeing the list would take the statement with
        // it.
        IL_DetachNode(T);
        IL_FreeTree(list);
        if (b)
            b->Stmt = nullptr;
        return T;
    }
    ILNode* next = IL_NextElement(H);
    if (next && IL_Word32(next, IL_WORD_STMT_NO) == 0)
        IL_SetWord32(next, IL_WORD_STMT_NO, IL_Word32(H, IL_WORD_STMT_NO));
    IL_DetachNode(T);
    IL_FreeTree(H);
    return T;
}

// The label must be detached from any earlier list. The first label decides whether the block gets
// a middle-level or low-level list.
void BBlock_AddLabel(ILNode* label, BBlock* b, int32_t front)
{
    if (!is_label_kind(IL_Kind(label)))
        bb_error(__LINE__, "LABEL_DEF_LISTのこどもにはLABEL_DEFノードしか接続できない");
    if (!b->Label)
        b->Label = new_list(IL_Kind(label) == IL_LABEL_DEF ? IL_LABEL_DEF_LIST : IL_LIL_LABEL_DEF_LIST, b);
    if (front)
        IL_ListPrepend(b->Label, label);
    else
        IL_ListAppend(b->Label, label);
}

// Labels move one at a time, so with front set their order is reversed: 1, 2 moved in front of 3
// gives 2, 1, 3.
void BBlock_MoveLabels(BBlock* from, BBlock* to, int32_t front)
{
    if (!from->Label)
        return;
    for (ILNode* l = IL_ListFirst(from->Label); l;) {
        ILNode* next = IL_NextElement(l);
        IL_DetachNode(l);
        BBlock_AddLabel(l, to, front);
        l = next;
    }
    IL_FreeTree(from->Label);
    from->Label = nullptr;
}

void BBlock_label_node_delete(ILNode* label)
{
    if (!is_label_kind(IL_Kind(label)))
        bb_error(__LINE__, "BBlock_label_node_deleteの引数が不正");
    // The list and its block are found before the label is freed, because they are reached through
    // the label's links.
    ILNode* list = IL_ParentThroughLinks(label);
    BBlock* b = list && is_label_list_kind(IL_Kind(list)) ? IL_WordPtr<BBlock>(list, IL_WORD_BBLOCK) : nullptr;
    if (!b)
        bb_error(__LINE__, "指定されたラベルは、BBに接続されていない");
    IL_FreeTree(label);
    if (!IL_ListFirst(list)) {
        IL_FreeTree(list);
        b->Label = nullptr;
    }
}

void BBlock_Check(FunctionRecord* f)
{
    // Empty blocks go first: once the empty arms of an if are gone, both its edges lead to the
    // same block, and the second pass can fold them.
    BBlock_DeleteEmptyBlocks(f);
    BBlock_SimplifyBranches(f);
}

// Removes blocks without statements by sending their predecessors straight to the successor.
// Start, end and loop border blocks stay even when empty, and so do labelled blocks when not
// optimizing.
void BBlock_DeleteEmptyBlocks(FunctionRecord* f)
{
    for (BBlock* B = f->FirstBBlock; B;) {
        BBlock* next = B->Sequence;
        const int32_t k = B->Kind;
        if (k == BB_START || k == BB_END || k == BB_LOOP_HEAD || k == BB_LOOP_TAIL || has_statements(B)) {
            B = next;
            continue;
        }
        // Choosing between successors takes a branch statement, so an empty block can have one
        // successor at most.
        if (BBlock_NumSucc(B) > 1)
            bb_error(__LINE__, "ILがないのにサクセッサが複数ある");
        const bool labelled = B->Label && IL_ListFirst(B->Label);
        if (labelled && !opt_back_is_optimize) {
            B = next;
            continue;
        }
        if (k == BB_FUNC_PRO || k == BB_FUNC_EPI || k == BB_ENTRY_PRO || k == BB_ENTRY_EPI) {
            if (!B->BackSequence || !B->Sequence)
                bb_error(__LINE__, "PROLOGかEPILOGのBBのsequenceチェインがNULL");
            // An empty prologue or epilogue is removed only if a neighbour in the chain has the
            // same kind and can stand in for it.
            if (B->BackSequence->Kind != k && B->Sequence->Kind != k) {
                B = next;
                continue;
            }
        }
        BBlock* S = B->HeadSuccList ? B->HeadSuccList->BBlock_ : nullptr;
        // An empty block that loops to itself is an endless loop and has to stay.
        if (S == B) {
            B = next;
            continue;
        }
        if (S) {
            // Done before the deletion, which would otherwise cut the predecessors off.
            BBlock_MovePredEdges(B, S);
            if (labelled) {
                ILNode* l = IL_ListFirst(B->Label);
                while (l) {
                    ILNode* ln = IL_NextElement(l);
                    IL_DetachNode(l);
                    BBlock_AddLabel(l, S, 1);
                    l = ln;
                }
                IL_FreeTree(B->Label);
                B->Label = nullptr;
            }
        }
        BBlock_Delete(B);
        B = next;
    }
}

// Reduces parallel edges to one, turns a branch with a single target into its operand, and merges
// a block with its successor where that is allowed.
void BBlock_SimplifyBranches(FunctionRecord* f)
{
    for (BBlock* B = f->FirstBBlock; B;) {
        const int32_t k = B->Kind;
        if (k == BB_START || k == BB_END || k == BB_LOOP_TAIL) {
            B = B->Sequence;
            continue;
        }
        /* later records of a target met before go: one pass with the
         * targets seen, not a search of the rest of the list per record */
        std::unordered_map<const BBlock*, bool> seen;
        if (B->HeadSuccList && B->HeadSuccList->Next)
            for (BBlockEdge* g = B->HeadSuccList; g;) {
                BBlockEdge* gn = g->Next;
                // The stored flag is false for a target met once and becomes true when a later
                // record for it is removed.
                auto [at, fresh] = seen.emplace(g->BBlock_, false);
                if (!fresh) {
                    succ_unlink(B, g);
                    at->second = true;
                }
                g = gn;
            }
        // So far just the successor side has been thinned out. Here the surplus predecessor
        // records go too, keeping the first; until this is done the two lists do not match.
        for (BBlockEdge* e = B->HeadSuccList; e; e = e->Next) {
            auto at = seen.find(e->BBlock_);
            if (at != seen.end() && at->second) {
                at->second = false;
                BBlock* t = e->BBlock_;
                bool first = true;
                for (BBlockEdge* p = t->HeadPredList; p;) {
                    BBlockEdge* pn = p->Next;
                    if (p->BBlock_ == B) {
                        if (!first)
                            pred_unlink(t, p);
                        first = false;
                    }
                    p = pn;
                }
            }
        }
        // With one successor left there is nothing to decide, so the branch is replaced by its
        // operand, which keeps any side effect of the condition.
        if (BBlock_NumSucc(B) == 1) {
            BBlockEdge* e = B->HeadSuccList;
            ILNode* last = BBlock_GetEndStmt(B, 0);
            switch (e->Kind) {
            case EDGE_OTHER:
                if (last && IL_Kind(last) == IL_ASSIGNED_GOTO)
                    replace_stmt_by_operand(last);
                break;
            case EDGE_TAKEN:
            case EDGE_NOT_TAKEN:
                if (!last || IL_Kind(last) != IL_IF)
                    bb_error(__LINE__, "taken、not_takenを持つBBの最後がif文でない");
                replace_stmt_by_operand(last);
                break;
            case EDGE_SWITCH:
                if (last)
                    replace_stmt_by_operand(last);
                break;
            case EDGE_UNCOND:
                break;
            default:
                bb_error(__LINE__, "分岐種別が不正");
            }
            e->Kind = EDGE_UNCOND;
        }
        // After a merge B has the successors of the block it took in, so it is examined again
        // before moving on; a straight run of blocks thus folds into its first.
        if (B->HeadSuccList && B->HeadSuccList->BBlock_->Kind != BB_MILGEN_DIVIDED &&
            BBlock_MergeWithSucc(B, B->HeadSuccList->BBlock_))
            continue; /* handle B again */
        B = B->Sequence;
    }
}

// Numbers the blocks from 1 in chain order and sets the counter to the last number, so that the
// next new block continues the sequence.
void BBlock_RenumberFunction(FunctionRecord* f)
{
    int32_t n = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) b->Number = ++n;
    BBlock_NumberCounter = n;
}

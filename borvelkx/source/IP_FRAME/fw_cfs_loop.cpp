/*
 * Walks over a procedure's loop tree with a callback, the tests whether an IL
 * tree or a loop contains a call, and the loop nodes of the control-flow
 * structure: one CFS_LOOP node per loop in the region that encloses it, its
 * body a region of its own between a loop entry and a loop exit, the loop
 * test last before a dummy tail.
 */
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_cfs.h"

// Children and later siblings are handled before the loop itself, so a callback may rely on the
// inner loops being done. For a loop P with children A and B the calls come as B, A, P. Siblings
// of the loop passed in are walked too, and a null loop ends the recursion.
void FW_Walk_Loops_PostOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b)
{
    if (!loop) return;
    FW_Walk_Loops_PostOrder(Loop_First_Child(loop), callback, a, b);
    FW_Walk_Loops_PostOrder(Loop_Next_Sibling(loop), callback, a, b);
    callback(loop, a, b);
}

// Here a loop is reported before its children and siblings run from first to last, so P with
// children A and B gives P, A, B. The child and sibling links are read after the callback, which
// must therefore leave them usable.
void FW_Walk_Loops_PreOrder(Loop* loop, void (*callback)(Loop* loop, void* a, void* b), void* a, void* b)
{
    for (Loop* l = loop; l; l = Loop_Next_Sibling(l)) {
        callback(l, a, b);
        FW_Walk_Loops_PreOrder(Loop_First_Child(l), callback, a, b);
    }
}

int FW_IL_Has_Call(const ILNode* tree)
{
    bool found = false;
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        // The visitor returns nothing, so the walk is not cut short at the first call; the or
        // keeps a hit from being lost when later nodes are no calls.
        found = found || k == IL_CALL || k == IL_LIB_CALL;
    });
    return found ? 1 : 0;
}

int FW_Loop_Has_Call(const Loop* loop)
{
    for (const BBlockListNode* c = Loop_Blocks(loop); c; c = c->next) {
        if (!c->block || !c->block->Stmt) continue;
        for (ILNode* head : IL_Stmts(c->block))
            if (FW_IL_Has_Call(head)) return 1;
    }
    return 0;
}

/* ---- loop nodes and bodies ---- */

namespace {

const char* const kLoop = "IP_FRAME/fw_cfs_loop";
const char* const kLoopUtil = "IP_FRAME/fw_cfs_loop_util";

Loop* loop_of_block(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

bool in_list(const BBlockListNode* list, const BBlock* b)
{
    for (const BBlockListNode* c = list; c; c = c->next)
        if (c->block == b) return true;
    return false;
}

/* The node a block stands as in a walk: the loop node of a loop it heads,
 * else its block node (made when missing). */
CFS_NODE* node_of(BBlock* b, CFSInfo* cfs)
{
    // Once its loop is built a header block has two nodes, the loop node in loop_node_hash and a
    // block node in node_hash. Asking for the loop node first makes edges to or from the header
    // land on the loop as a whole; pass_close later moves those that belong inside.
    if (CFS_NODE* l = FW_CFS_Find_LoopNode(b, cfs)) return l;
    CFS_NODE* n = FW_CFS_Find_Node_By_BBlock(b, cfs);
    return n ? n : FW_CFS_New_Node(b, cfs);
}

/* A node of its own for the loop node `owner`, standing for no block. */
CFS_NODE* loop_piece(int32_t type, CFS_NODE* owner, BBlock* ref, CFSInfo* cfs)
{
    // Without a block the node is hashed under its creation number, so a lookup of ref_block does
    // not find it; ref_block only lets FW_CFS_Node_BBlock name a block for it. The mark is copied
    // here once, so the owner has to be marked first.
    CFS_NODE* p = FW_CFS_New_Node(nullptr, cfs);
    p->type = type;
    p->loop_owner = owner;
    p->part->ref_block = ref;
    p->flags |= owner->flags & CFSN_MARKED;
    return p;
}

// Counts the enclosing loops, leaving out the root with LoopNumber 0. An outermost loop gets 0 and
// a loop directly inside it 1, which fits the -1 that level_of gives for the procedure.
int32_t depth_of(const Loop* l)
{
    int32_t d = 0;
    for (const Loop* p = l->ParentLoop; p && p->LoopNumber != 0; p = p->ParentLoop) ++d;
    return d;
}

// Callers disconnect edges while they go through the result, and FW_CFS_Disconnect clears the
// entry and puts it on the free list, next link included. Hence the copy.
std::vector<CFS_NODE*> succs_of(const CFS_NODE* n)
{
    std::vector<CFS_NODE*> v;
    for (const CFS_NODELIST* e = n->succ; e; e = e->next) v.push_back(e->CFSNode);
    return v;
}

std::vector<CFS_NODE*> preds_of(const CFS_NODE* n)
{
    std::vector<CFS_NODE*> v;
    for (const CFS_NODELIST* e = n->pred; e; e = e->next) v.push_back(e->CFSNode);
    return v;
}

bool has_succ(const CFS_NODE* n, const CFS_NODE* s)
{
    for (const CFS_NODELIST* e = n->succ; e; e = e->next)
        if (e->CFSNode == s) return true;
    return false;
}

/* A loop without a marked header is entered at its first block. */
BBlock* header_of(const Loop* loop)
{
    if (loop->LoopHeader) return loop->LoopHeader;
    const BBlockListNode* blocks = Loop_Blocks(loop);
    return blocks ? blocks->block : nullptr;
}

} // namespace

CFS_NODE* FW_CFS_Find_LoopNode(const BBlock* header, const CFSInfo* cfs)
{
    const uintptr_t key = (uintptr_t)header;
    return static_cast<CFS_NODE*>(FW_GetHashTable(&key, cfs->table->loop_node_hash));
}

// Gives 1 for a reducible loop whose header ends in an IF without a call and has one target in the
// loop and one in the exit list. A header 2 branching to 3 inside and 4 outside qualifies; with
// both targets inside the answer is 0.
int FW_CFS_Is_Top_Tested_Loop(const Loop* loop)
{
    if (!loop || (loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP)) return 0;
    BBlock* h = header_of(loop);
    if (!h || !h->Stmt) return 0;
    ILNode* last = nullptr;
    for (ILNode* head : IL_Stmts(h)) last = head;
    ILNode* stmt = last ? IL_Op(last, 1) : nullptr;
    if (!stmt || IL_Kind(stmt) != IL_IF || FW_IL_Has_Call(stmt)) return 0;
    BBlock* then_b = nullptr;
    BBlock* else_b = nullptr;
    for (BBlockEdge* e = h->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN && !then_b)
            then_b = e->BBlock_;
        else if (e->Kind == EDGE_NOT_TAKEN && !else_b)
            else_b = e->BBlock_;
    }
    if (!then_b) LogicalError(kLoopUtil, __LINE__, 1, "then節の基本ブロックがない", nullptr);
    if (!else_b) LogicalError(kLoopUtil, __LINE__, 1, "else節の基本ブロックがない", nullptr);
    const bool inside = in_list(Loop_Blocks(loop), then_b) || in_list(Loop_Blocks(loop), else_b);
    const bool leaves = in_list(loop->LoopExitList, then_b) || in_list(loop->LoopExitList, else_b);
    return inside && leaves ? 1 : 0;
}

void FW_CFS_Build_Loop(BBlock* h, CFSInfo* cfs, CFS_NODE** entry, CFS_NODE** exit)
{
    (void)entry;
    (void)exit;
    Loop* L = loop_of_block(h);
    if (!L) LogicalError(kLoop, __LINE__, 1, "!No Loop...", nullptr);
    CFSTable* t = cfs->table;
    CFS_LOOPINFO* info = FW_CFS_New_LoopInfo(L, L->LoopNumber, t);
    // A node that already stands for h becomes the loop node, so edges made to it earlier now lead
    // to the loop. It must move from node_hash to loop_node_hash before the new block node for h
    // is made below, or two nodes would answer to h in node_hash.
    CFS_NODE* ln = FW_CFS_Find_Node_By_BBlock(h, cfs);
    if (!ln) ln = FW_CFS_New_Node(h, cfs);
    if (L->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) ln->flags |= CFSN_IRREDUCIBLE;
    ln->part->loop_depth = depth_of(L);
    const uintptr_t key = (uintptr_t)h;
    FW_UnsetHashTable(&key, ln, t->node_hash);
    FW_SetHashTable(&key, ln, t->loop_node_hash);
    if (FW_Loop_Has_Call(L)) ln->flags |= CFSN_MARKED;
    ln->type = CFS_LOOP;
    ln->loop_info = info;
    info->node = ln;
    info->chain_prev = t->last_loop;
    if (t->last_loop)
        t->last_loop->chain_next = info;
    else
        t->first_loop = info;
    t->last_loop = info;

    CFS_NODE* le = loop_piece(CFS_LOOP_VIRTUAL_ENTRY, ln, h, cfs);
    CFS_NODE* lx = loop_piece(CFS_LOOP_VIRTUAL_EXIT, ln, h, cfs);
    ln->loop_entry = le;
    ln->loop_exit = lx;
    CFS_NODE* hn = FW_CFS_New_Node(h, cfs);
    hn->loop_owner = ln;
    /* A loop of one block tests and branches back in that block whichever
     * end its test is at: it has no body apart from its header, and is
     * built like a loop tested at the bottom. */
    int32_t loop_blocks = 0;
    for (BBlockListNode* c = Loop_Blocks(L); c; c = c->next)
        if (c->block) ++loop_blocks;
    const bool top = FW_CFS_Is_Top_Tested_Loop(L) != 0 && loop_blocks > 1;
    CFS_NODE* header;
    if (top) {
        hn->type = CFS_LOOP_HEADER;
        hn->flags = (hn->flags & ~CFSN_MARKED) | (ln->flags & CFSN_MARKED);
        header = hn;
    } else {
        // In this shape the header block opens the body, so a generated node without a block takes
        // the part of the test at the end.
        header = loop_piece(CFS_LOOP_HEADER, ln, h, cfs);
        header->flags |= CFSN_GENERATED;
        FW_CFS_Connect(header, hn);
    }
    ln->loop_header = header;
    CFS_NODE* tail = FW_CFS_New_Node(nullptr, cfs);
    tail->flags |= CFSN_DUMMY_TAIL;
    tail->loop_owner = ln;
    ln->part->dummy_tail = tail;

    CFS_NODE* last = hn;
    CFS_NODE* body_start = nullptr;
    int32_t blocks = 0;
    for (BBlockListNode* c = Loop_Blocks(L); c; c = c->next) {
        if (!c->block) continue;
        ++blocks;
        CFS_NODE* n = node_of(c->block, cfs);
        // A node that has an owner keeps it. With inner loops built first, their blocks stay
        // theirs, while an inner loop's own node, still without owner, comes under this loop.
        if (n != ln && !n->loop_owner) n->loop_owner = ln;
        for (BBlockEdge* e = c->block->HeadSuccList; e; e = e->Next)
            if (e->BBlock_) FW_CFS_Connect(n, node_of(e->BBlock_, cfs));
        if (top && !body_start && n != hn && n != ln) body_start = n;
        last = n;
    }
    // Drops the edges from the test back to plain blocks of the body. The region runs forward from
    // entry to exit, and the repetition is expressed by the loop node instead of a back edge.
    for (CFS_NODE* s : succs_of(header))
        if (s->type == CFS_ENTIRE_BBLOCK && s->loop_owner == ln) FW_CFS_Disconnect(header, s);
    if (!top) {
        FW_CFS_Connect(le, hn);
        if (blocks == 1) {
            FW_CFS_Connect(hn, header);
            if (has_succ(hn, hn)) {
                FW_CFS_Connect(le, hn);
                FW_CFS_Connect(hn, header);
                FW_CFS_Disconnect(hn, hn);
            }
        } else {
            FW_CFS_Connect(last, header);
        }
    } else {
        if (!body_start) LogicalError(kLoop, __LINE__, 1, "ループヘッダーの後続ノードがない", nullptr);
        FW_CFS_Connect(le, body_start);
    }
    FW_CFS_Connect(header, tail);
    FW_CFS_Connect(tail, lx);
    tail->part->ref_block = FW_CFS_Node_BBlock(last);
    lx->part->ref_block = FW_CFS_Node_BBlock(last);
}

namespace {

void build_loop_of(Loop* loop, void* a, void*) { FW_CFS_Build_Loop_Of(loop, static_cast<CFSInfo*>(a)); }

} // namespace

void FW_CFS_Build_Loop_If_Missing(BBlock* header, CFSInfo* cfs, CFS_NODE** entry, CFS_NODE** exit)
{
    if (!FW_CFS_Find_LoopNode(header, cfs)) FW_CFS_Build_Loop(header, cfs, entry, exit);
}

void FW_CFS_Build_Loop_Of(Loop* loop, CFSInfo* cfs)
{
    // The root, numbered 0, gets no loop node and so no CFS_LOOPINFO; info_of relies on that to
    // end the ownership chain at the outermost loops.
    if (!loop || loop->LoopNumber == 0) return;
    BBlock* h = header_of(loop);
    if (!h) return;
    FW_CFS_Build_Loop_If_Missing(h, cfs, &cfs->table->entry, &cfs->table->exit);
}

void FW_CFS_Print_Loop(FILE* f, const Loop* L)
{
    if (!L) return;
    std::fprintf(f, "<Loop(%0lx):No(%d)>\n", (unsigned long)(uintptr_t)L, L->LoopNumber);
    const std::pair<const char*, const Loop*> near[] = { { "parent", L->ParentLoop },
        { "first_child", Loop_First_Child(L) }, { "prev", L->PreviousLoop }, { "next", Loop_Next_Sibling(L) } };
    for (const auto& n : near)
        if (n.second)
            std::fprintf(f, "\t-%s(%0lx,%d)\n", n.first, (unsigned long)(uintptr_t)n.second, n.second->LoopNumber);
    if (L->LoopPreheader) std::fprintf(f, "\t-preheader(#%d)\n", L->LoopPreheader->Number);
    if (L->LoopHeader) std::fprintf(f, "\t-header(#%d)\n", L->LoopHeader->Number);
    std::fputs("\t BBlocks in loop...\n", f);
    int k = 0;
    for (const BBlockListNode* c = Loop_Blocks(L); c; c = c->next) {
        std::fprintf(f, "#(%d)", c->block ? c->block->Number : 0);
        if (++k % 8 == 0) std::fputs("\n", f);
    }
    std::fputs("\n\t BBlocks in loop End...\n", f);
    std::fputs("\t Exit BBlocks in loop...\n", f);
    for (const BBlockListNode* c = L->LoopExitList; c; c = c->next) std::fprintf(f, "#(%d)", c->block ? c->block->Number : 0);
    std::fputs("\n\t Exit BBlocks in loop End...\n", f);
}

// The order matters: an inner loop must claim its blocks before the loop around it goes over its
// own list.
void FW_CFS_Build_All_Loops(Loop* root, CFSInfo* cfs) { FW_Walk_Loops_PostOrder(root, build_loop_of, cfs, nullptr); }

// Leads the tail's predecessors straight to the loop exit, so p, tail, exit becomes p, exit,
// however many predecessors there are. Without a tail nothing happens. The body is ordered again
// afterwards because the tail was part of it.
void FW_CFS_Drop_DummyTail(CFS_NODE* loop_exit)
{
    CFS_NODE* ln = loop_exit ? loop_exit->loop_owner : nullptr;
    if (!ln || !ln->part || !ln->part->dummy_tail) return;
    CFS_NODE* tail = ln->part->dummy_tail;
    for (CFS_NODE* p : preds_of(tail)) {
        FW_CFS_Disconnect(p, tail);
        FW_CFS_Connect(p, loop_exit);
    }
    FW_CFS_Disconnect(tail, loop_exit);
    FW_CFS_Delete_Node(tail);
    ln->part->dummy_tail = nullptr;
    if (ln->loop_entry) {
        ln->loop_entry->flags &= ~CFSN_ORDERED;
        FW_CFS_Order_DFN(ln->loop_entry, loop_exit);
    }
}

/* ---- the passes over the loop tree ---- */

namespace {

struct PassArgs {
    CFSInfo* cfs;
    int pass;
};

CFS_LOOPINFO* info_of(Loop* loop, const CFSInfo* cfs)
{
    void* key = loop;
    return static_cast<CFS_LOOPINFO*>(FW_GetHashTable(&key, cfs->table->loop_info_hash));
}

/* The loop depth of the region a node lies in: -1 for the procedure. */
int32_t level_of(const CFS_NODE* n)
{
    const CFS_NODE* o = n->loop_owner;
    return o && o->part ? o->part->loop_depth : -1;
}

// Works only while the tail exists, which is why the pass that deletes tails comes after those
// that lead edges to them.
CFS_NODE* tail_of(CFS_NODE* ln)
{
    CFS_NODE* t = ln && ln->part ? ln->part->dummy_tail : nullptr;
    if (!t) LogicalError(kLoopUtil, __LINE__, 1, "No DummyTail...", nullptr);
    return t;
}

/* Connects `from` (inside its region) to `to` (inside its region), through
 * dummy tails on the side that is deeper and loop entries on the other,
 * until both sides lie in one region. */
void connect_across(CFS_NODE* from, CFS_NODE* to)
{
    // Take two sibling outermost loops A and B, both at depth 0. The source goes first: it is tied
    // to A's tail and replaced by A, now at level -1. Then B's entry is tied to the target, which
    // is replaced by B. Both now lie in the procedure, and A is connected to B.
    for (int guard = 0; from->loop_owner != to->loop_owner; ++guard) {
        if (guard > 1000) LogicalError(kLoopUtil, __LINE__, 1, "!Loop...", nullptr);
        if (level_of(from) >= level_of(to) && from->loop_owner) {
            FW_CFS_Connect(from, tail_of(from->loop_owner));
            from = from->loop_owner;
        } else if (to->loop_owner) {
            if (to->type != CFS_LOOP_HEADER && to->loop_owner->loop_entry)
                FW_CFS_Connect(to->loop_owner->loop_entry, to);
            to = to->loop_owner;
        } else {
            break;
        }
    }
    FW_CFS_Connect(from, to);
}

// Hangs the loop under its parent. New children go to the front of the list, and since the walk
// takes later siblings first, children A and B end up as A, B. The mark climbs one level per call;
// as children precede parents, one pass carries it to the outermost loop.
void pass_owners(Loop* L, CFS_NODE* ln, const CFSInfo* cfs)
{
    Loop* parent = L->ParentLoop;
    CFS_LOOPINFO* pi = parent ? info_of(parent, cfs) : nullptr;
    if (!pi || !pi->node) return;
    ln->loop_owner = pi->node;
    CFS_LOOPINFO* info = ln->loop_info;
    if (info && !info->parent) {
        info->parent = pi;
        info->next = pi->child;
        if (pi->child) pi->child->prev = info;
        pi->child = info;
    }
    if (ln->flags & CFSN_MARKED) pi->node->flags |= CFSN_MARKED;
}

// Removes the cycles from the body. For a header 2 tested at the top, a body block 3 and an exit
// to 4, the edge 3 to loop becomes 3 to header, and loop to 3 is dropped because the entry already
// leads to 3. What remains is entry, 3, header, tail, exit, with the edge to 4 on the loop node.
void pass_close(Loop* L, CFS_NODE* ln, CFSInfo* cfs)
{
    if (!ln) LogicalError(kLoop, __LINE__, 1, "所有者のループノードがない", nullptr);
    BBlock* h = FW_CFS_Node_BBlock(ln);
    CFS_NODE* hn = h ? FW_CFS_Find_Node_By_BBlock(h, cfs) : nullptr;
    if (!hn) LogicalError(kLoop, __LINE__, 1, "!No LoopHeader...", nullptr);
    CFS_NODE* header = ln->loop_header;
    if (header != hn)
        for (CFS_NODE* p : preds_of(hn))
            if (p->type == CFS_ENTIRE_BBLOCK && p->loop_owner == ln) {
                FW_CFS_Disconnect(p, hn);
                FW_CFS_Connect(p, header);
            }
    FW_CFS_Disconnect(ln, ln);
    for (CFS_NODE* p : preds_of(ln))
        if (p->loop_owner == ln) {
            FW_CFS_Disconnect(p, ln);
            FW_CFS_Connect(p, header);
        }
    for (CFS_NODE* s : succs_of(ln))
        if (s->loop_owner == ln) {
            FW_CFS_Disconnect(ln, s);
            if (hn->type != CFS_LOOP_HEADER) FW_CFS_Connect(hn, s);
        }
    // A loop without exits can hold nodes that lead nowhere; tying them to the tail lets them
    // reach the loop exit.
    if (!L->LoopExitList)
        for (BBlockListNode* c = Loop_Blocks(L); c; c = c->next) {
            CFS_NODE* n = c->block ? node_of(c->block, cfs) : nullptr;
            if (n && n != ln && !n->succ) FW_CFS_Connect(n, tail_of(ln));
        }
    if (hn->type == CFS_LOOP_HEADER)
        for (CFS_NODE* s : succs_of(hn))
            if (s->loop_owner == ln && s != ln->part->dummy_tail) FW_CFS_Disconnect(hn, s);
}

void pass_entries(Loop* L, CFS_NODE* ln, CFSInfo* cfs)
{
    for (BBlockListNode* c = Loop_Blocks(L); c; c = c->next) {
        CFS_NODE* n = c->block ? FW_CFS_Find_Node_By_BBlock(c->block, cfs) : nullptr;
        if (!n || !n->loop_owner) continue;
        // Looks for edges that enter the loop from outside at a block node instead of at the loop
        // node. Such an edge is taken out and rebuilt level by level. Edges within one region,
        // from the owning loop node or from deeper nodes are left alone.
        for (CFS_NODE* p : preds_of(n)) {
            if (p->loop_owner == ln || p == n->loop_owner || level_of(p) > ln->part->loop_depth) continue;
            if (p->loop_owner == n->loop_owner) continue;
            FW_CFS_Disconnect(p, n);
            connect_across(p, n);
        }
    }
}

void pass_exits(Loop* L, CFS_NODE* ln, CFSInfo* cfs)
{
    for (BBlockListNode* c = L->LoopExitList; c; c = c->next) {
        CFS_NODE* x = c->block ? node_of(c->block, cfs) : nullptr;
        if (!x || x->loop_owner == ln || x == ln) continue;
        for (CFS_NODE* p : preds_of(x)) {
            if (p == ln) {
                /* the header's own exit edge sits on the loop node; one
                 * that leaves the loops around it too goes out through
                 * their tails */
                if (x->loop_owner == ln->loop_owner) continue;
                FW_CFS_Disconnect(ln, x);
                connect_across(ln, x);
                continue;
            }
            // A body block 3 that leaves for 4 is split in two: 3 goes to the tail inside, and the
            // loop node goes to 4 outside, so no edge crosses the region's border.
            if (p->loop_owner != ln) continue;
            FW_CFS_Disconnect(p, x);
            FW_CFS_Connect(p, tail_of(ln));
            connect_across(ln, x);
        }
    }
    // A loop that is never left would cut the procedure's exit off. The edge is marked fixed, so
    // FW_CFS_Number passes over it and then removes it.
    if (!ln->succ && cfs->table->exit) FW_CFS_Connect_Fixed(ln, cfs->table->exit);
    FW_CFS_Order_DFN(ln->loop_entry, ln->loop_exit);
}

void pass_tails(CFS_NODE* ln)
{
    CFS_NODE* tail = ln->part ? ln->part->dummy_tail : nullptr;
    // A tail is worth keeping only as a meeting point of several edges. With exactly one
    // predecessor q the chain q, tail, exit shrinks to q, exit; with none or several it stays.
    if (!tail || !tail->pred || tail->pred->next) return;
    CFS_NODE* q = tail->pred->CFSNode;
    FW_CFS_Disconnect(q, tail);
    FW_CFS_Disconnect(tail, ln->loop_exit);
    FW_CFS_Connect(q, ln->loop_exit);
    FW_CFS_Delete_Node(tail);
    ln->part->dummy_tail = nullptr;
    /* the body's order must not keep the deleted tail */
    FW_CFS_Order_DFN(ln->loop_entry, ln->loop_exit);
}

void loop_pass(Loop* L, void* a, void* b)
{
    CFSInfo* cfs = static_cast<CFSInfo*>(a);
    const int pass = *static_cast<int*>(b);
    CFS_LOOPINFO* info = info_of(L, cfs);
    if (!info) return;
    CFS_NODE* ln = info->node;
    // Pass 2 is let through without a node so that pass_close can report the error; the other
    // passes skip such a loop.
    if (pass != 2 && !ln) return;
    switch (pass) {
    case 1:
        pass_owners(L, ln, cfs);
        break;
    case 2:
        pass_close(L, ln, cfs);
        break;
    case 3:
        pass_entries(L, ln, cfs);
        break;
    case 4:
        pass_exits(L, ln, cfs);
        break;
    default:
        pass_tails(ln);
        break;
    }
}

} // namespace

void FW_CFS_Loop_Passes(Loop* root, CFSInfo* cfs)
{
    // Each pass covers the whole tree before the next starts. Owners from pass 1 tell the later
    // ones what lies inside a loop, back edges are gone before entries and exits are routed, and
    // tails go last.
    for (int pass = 1; pass <= 5; ++pass) FW_Walk_Loops_PostOrder(root, loop_pass, cfs, &pass);
}

CFS_LOOPINFO* FW_Find_CFS_LoopInfo(const Loop* loop, const CFSInfo* cfs)
{
    if (!loop || !cfs || !cfs->table || !cfs->table->loop_info_hash)
        return nullptr;
    const void* key = loop;
    return static_cast<CFS_LOOPINFO*>(FW_GetHashTable(&key, cfs->table->loop_info_hash));
}

/*
 * Building the control-flow structure of a call-graph node from its
 * function's blocks: one node per block, virtual entry and exit, entry nodes
 * for prologs, a loop node and body per loop of the function's loop tree,
 * every call split out of its block as a node of its own, the
 * depth-first order of the region and the removal of its back edges.
 */
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_cfs.h"

namespace {

// Builds the flow graph of one procedure and, on request, shrinks it to its marked nodes.
// FW_Build_CFS turns blocks into nodes and edges, sets up the loops, and hands first the loop
// bodies and then the procedure to build_region. A region is ordered, cut at its calls, rid of
// back edges and, when condensed, reduced so that an edge between marked nodes carries the
// unmarked path it replaces. The steps share the dfn numbers, flags and part records of the nodes,
// so FW_CFS_Order_DFN has to run again after a step that adds nodes or moves edges.
const char* const kBuild = "IP_FRAME/fw_cfs";
const char* const kSplit = "IP_FRAME/fw_cfs_split";

bool is_block_node(const CFS_NODE* n)
{
    return n->type == CFS_ENTIRE_BBLOCK || n->type == CFS_BBLOCK_HEAD || n->type == CFS_BBLOCK_TAIL
        || n->type == CFS_BBLOCK_PART;
}

CFS_NODE* node_of_block(BBlock* b, CFSInfo* cfs)
{
    CFS_NODE* n = FW_CFS_Find_Node_By_BBlock(b, cfs);
    return n ? n : FW_CFS_New_Node(b, cfs);
}

/* A node that stands for no block of its own, attached to the block of n. */
CFS_NODE* new_piece(const CFS_NODE* n, int32_t type, CFSInfo* cfs)
{
    // Without a block of its own the piece is passed over by split_node, so the result of a split
    // is not split again. ref_block still ties it to the block it came from.
    CFS_NODE* p = FW_CFS_New_Node(nullptr, cfs);
    p->type = type;
    p->loop_owner = n->loop_owner;
    p->part->ref_block = FW_CFS_Node_BBlock(n);
    return p;
}

/* The nodes of every block reached from the first block, forwards and
 * backwards, typed by block kind, with the edges of the blocks. */
void build_graph(CG_Node* cg, CFSInfo* cfs, BBlock* first)
{
    CFSTable* t = cfs->table;
    std::vector<BBlock*> order;
    std::vector<BBlock*> work { first };
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        // The test is made when a block leaves the stack, so a block pushed by several neighbours
        // still gets one node. Null neighbours are dropped here too.
        if (!b || FW_CFS_Find_Node_By_BBlock(b, cfs)) continue;
        CFS_NODE* n = FW_CFS_New_Node(b, cfs);
        order.push_back(b);
        switch (b->Kind) {
        case BB_START:
            n->type = CFS_VIRTUAL_ENTRY;
            n->flags |= CFSN_MARKED;
            t->entry = n;
            break;
        case BB_END:
            n->type = CFS_VIRTUAL_EXIT;
            n->flags |= CFSN_MARKED;
            t->exit = n;
            break;
        case BB_FUNC_PRO:
            n->type = CFS_ENTRY;
            n->flags |= CFSN_MARKED;
            if (b->Func && b->Func != cg->func) LogicalError(kBuild, __LINE__, 1, "!Func unmatch...", nullptr);
            n->cg_node = cg;
            break;
        case BB_ENTRY_PRO:
            n->type = CFS_ENTRY;
            n->flags |= CFSN_MARKED;
            // A further entry belongs to another call-graph node on the chain, the one with the
            // same function record. When none matches, cg_node is not set here.
            for (CG_Node* e = cg->next_entry; e; e = e->next_entry)
                if (e->func == b->Func) {
                    n->cg_node = e;
                    break;
                }
            break;
        default:
            break;
        }
        // Both directions are followed, so a block that flows into the graph without being reached
        // from the first block gets a node as well. Pushing in reverse makes the first successor
        // the next one taken: successors A and B and predecessor P are pushed as P, B, A, and A is
        // popped first.
        std::vector<BBlock*> next;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) next.push_back(e->BBlock_);
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) next.push_back(e->BBlock_);
        for (auto it = next.rbegin(); it != next.rend(); ++it) work.push_back(*it);
    }
    // Edges are made once all nodes exist. The successor lists are enough, since connecting two
    // nodes enters the edge on both sides.
    for (BBlock* b : order) {
        CFS_NODE* n = FW_CFS_Find_Node_By_BBlock(b, cfs);
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->BBlock_) FW_CFS_Connect(n, node_of_block(e->BBlock_, cfs));
    }
}

/* The call site of the node for an IL call, or of the next nodes on its
 * chain of entries.  A call of a named procedure without one is warned
 * about, or, when the framework is asked to, gets a dynamic call site of
 * its own on the edge to its callee. */
CGCallSite* call_site_of(CG_Node* cg, ILNode* call)
{
    for (CG_Node* n = cg; n; n = n->next_entry)
        if (CGCallSite* s = FW_Find_CallSite(n, call)) return s;
    ILNode* callee = IL_Op(call, 2);
    // A call through anything but a plain name gives no procedure to look up, so it stays without
    // a call site and without a warning.
    if (!callee || IL_Kind(callee) != IL_ID) return nullptr;
    char name[FW_NAME_MAX + 1];
    const DictSymbol* sym = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    const char* callee_name = sym ? FW_SymbolName(name, sym) : "";
    if (!FW_COMMON_PART.create_callsite_if_not_exist) {
        std::fprintf(stderr, "警告! この手続呼出ノード(%lx)[(%s)->(%s)]に対応するCGコールサイトは存在しない\n",
            (unsigned long)(uintptr_t)call, cg->name, callee_name);
        return nullptr;
    }
    CG_Node* target = FW_Find_CGNode(callee_name);
    if (!target) LogicalError(kSplit, __LINE__, 1, "呼出先手続がCGノードとして登録されていない", nullptr);
    // FW_Build_CFS sets this counter back to 0, so the same unmatched calls met in the same order
    // get the same numbers in a later build. The second such call is number 2 both times, and the
    // search below finds its earlier site on the edge by that number instead of making another.
    const int32_t no = ++cg->dynamic_site_count;
    CGEdge* edge = FW_AddEdge(cg, target);
    for (FW_Cell* c = edge->callsites; c; c = c->next) {
        auto* site = static_cast<CGCallSite*>(c->value);
        if (!(site->flags & CGS_DYNAMIC) || site->site_no != no) continue;
        // Sites are looked up by their IL call, so this one is taken out of the hash while Mil
        // changes and entered again under the new call.
        FW_Hash_Remove_CallSite(site);
        site->Mil = call;
        site->flags &= ~CGS_INVALID;
        FW_Hash_Enter_CallSite(site);
        std::fprintf(stderr, "お知らせ:存在する動的コールサイト(%lx)[(%s)->(%s)]の中間語(%lx)を更新しました\n",
            (unsigned long)(uintptr_t)site, cg->name, target->name, (unsigned long)(uintptr_t)call);
        return site;
    }
    CGCallSite* site = FW_CreateCallSite(nullptr, edge, no);
    site->flags |= CGS_DYNAMIC;
    FW_LinkCallSite(site, edge);
    site->Mil = call;
    FW_Hash_Enter_CallSite(site);
    std::fprintf(stderr, "お知らせ:手続呼出ノード(%lx)に対する動的コールサイト(%lx)[(%s)->(%s)]を生成しました\n",
        (unsigned long)(uintptr_t)call, (unsigned long)(uintptr_t)site, cg->name, target->name);
    IPD_Register_Dynamic_CallSite(site);
    return site;
}

ILNode* args_of(ILNode* call)
{
    // The argument list may be the first or the second operand. A call without one gives null, and
    // its USE_POINT entry then has no IL.
    for (int i = 1; i <= 2; ++i) {
        ILNode* op = IL_Op(call, i);
        if (op && IL_Kind(op) == IL_ARG_LIST) return op;
    }
    return nullptr;
}

CFS_STMTLIST* stmt_entry(ILNode* head, ILNode* il, int32_t type, CFSInfo* cfs)
{
    // The entry is made from the head of the whole statement, then il is narrowed to the part it
    // is about, such as the callee, the arguments or the assignee.
    CFS_STMTLIST* s = FW_CFS_New_StmtList(head, cfs);
    s->il = il;
    s->type = type;
    return s;
}

/* Cuts one node at the calls of its block's statements; true when it was. */
bool split_node(CFS_NODE* n, CG_Node* cg, CFSInfo* cfs)
{
    // A node without a block of its own has no statements to cut, and a loop node stands for a
    // body that is split in its own region.
    if (!n->part || !n->part->block || n->type == CFS_LOOP) return false;
    BBlock* b = n->part->block;
    CFS_NODE* c = n;
    std::vector<CFS_NODE*> pieces { n };
    for (ILNode* head : IL_Stmts(b)) {
        ILNode* stmt = IL_Op(head, 1);
        ILNode* assignee = nullptr;
        std::vector<ILNode*> calls;
        IL_VisitPreOrder(stmt, [&](ILNode* x) {
            const int32_t k = IL_Kind(x);
            // When a statement holds several assignments, the last one met in pre-order is kept.
            if (k == IL_ASSIGN || k == IL_BIT_ASSIGN || k == IL_STR_ASSIGN) assignee = IL_Op(x, 1);
        });
        /* operands before the call that uses them: the order of evaluation */
        IL_VisitPostOrder(stmt, [&](ILNode* x) {
            const int32_t k = IL_Kind(x);
            if (k == IL_CALL || k == IL_LIB_CALL) calls.push_back(x);
        });
        if (calls.empty()) {
            FW_CFS_Append_Stmt(c, stmt_entry(head, stmt, NON_CALL, cfs));
            continue;
        }
        for (size_t i = 0; i < calls.size(); ++i) {
            // Each call adds a call node k and a part p behind it, and c moves on to p. For a =
            // f(g(x)) the calls come as g, f and the pieces as n, call g, part, call f, part. The
            // arguments of g are a use in n, those of f a use in the first part, and a is defined
            // in the last part.
            ILNode* call = calls[i];
            const bool last = i + 1 == calls.size();
            CGCallSite* site = call_site_of(cg, call);
            CFS_NODE* k = new_piece(n, CFS_CALL, cfs);
            k->flags |= CFSN_MARKED;
            k->call_stmt_no = IL_Word32(head, IL_WORD_STMT_NO);
            k->callsite = site;
            k->dummy_ref = IL_Op(call, 2);
            CFS_STMTLIST* se = stmt_entry(head, IL_Op(call, 2), SIDE_EFFECT, cfs);
            // The assigned value comes from the call evaluated last, so in a = f(g(x)) the entry
            // of g gets no assignee.
            se->assignee = last ? assignee : nullptr;
            se->callsite = site;
            se->call = call;
            FW_CFS_Append_Stmt(k, se);
            CFS_STMTLIST* use = stmt_entry(head, args_of(call), USE_POINT, cfs);
            use->callsite = site;
            use->call = call;
            FW_CFS_Append_Stmt(c, use);
            c->part->split_succ = k;
            CFS_NODE* p = new_piece(n, CFS_BBLOCK_PART, cfs);
            k->part->split_succ = p;
            if (last && assignee) {
                CFS_STMTLIST* def = stmt_entry(head, assignee, DEF_POINT, cfs);
                def->assignee = assignee;
                def->callsite = site;
                def->call = call;
                FW_CFS_Append_Stmt(p, def);
            }
            pieces.push_back(k);
            pieces.push_back(p);
            c = p;
        }
    }
    // The first call sets split_succ on n, so null here means that the block had no call. The node
    // then stays as it is, with its statements entered.
    if (!n->part->split_succ) return false;
    const bool was_entry = n->type == CFS_ENTRY;
    if (n->type != CFS_LOOP_HEADER) n->type = CFS_BBLOCK_HEAD;
    // What is left of the node is plain code, so it gives up its mark; a procedure entry gets a
    // marked node of its own below.
    n->flags &= ~CFSN_MARKED;
    c->type = CFS_BBLOCK_TAIL;
    // The targets are copied first, because disconnecting changes the list being walked. They move
    // to the last piece, since control leaves the block after its last call.
    std::vector<CFS_NODE*> succs;
    for (CFS_NODELIST* e = n->succ; e; e = e->next) {
        if (!e->opposite) LogicalError(kSplit, __LINE__, 1, "!Error...", nullptr);
        succs.push_back(e->CFSNode);
    }
    for (CFS_NODE* s : succs) {
        FW_CFS_Disconnect(n, s);
        FW_CFS_Connect(c, s);
    }
    // Each call adds two pieces to the first one, so 499 calls in a block give 999 and pass, while
    // 500 give 1001 and are reported.
    if (pieces.size() > 1000) LogicalError(kSplit, __LINE__, 1, "!Loop...", nullptr);
    // The pieces are joined only after the old successors have moved. Done earlier, the edge from
    // n to its first call would have been moved to the last piece with the rest.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) FW_CFS_Connect(pieces[i], pieces[i + 1]);
    if (was_entry) {
        // A split entry becomes two nodes. The new marked one takes over the predecessors and
        // cg_node, and n follows it as the head of the code.
        CFS_NODE* e = new_piece(n, CFS_ENTRY, cfs);
        e->flags |= CFSN_MARKED;
        e->cg_node = n->cg_node;
        std::vector<CFS_NODE*> preds;
        for (CFS_NODELIST* l = n->pred; l; l = l->next) preds.push_back(l->CFSNode);
        for (CFS_NODE* p : preds) {
            FW_CFS_Disconnect(p, n);
            FW_CFS_Connect(p, e);
        }
        FW_CFS_Connect(e, n);
        n->cg_node = nullptr;
    }
    return true;
}

std::vector<CFS_NODE*> dfn_list(CFS_NODE* first)
{
    // The list is a copy because its callers add nodes, cut edges and renumber as they go, which
    // would upset a walk along dfn_next.
    std::vector<CFS_NODE*> v;
    for (CFS_NODE* n = first; n; n = n->dfn_next) v.push_back(n);
    return v;
}

/* Blocks that no path from the region's start reaches (the body of a loop
 * whose test is false on entry, code after a jump) keep edges into the
 * ordered part.  Their stale order numbers make a later node look like an
 * earlier one and they have no marked node before them, so marking and
 * condensing would treat them as paths of the region; control never comes
 * from them, and their edges go. */
void drop_unreached_preds(CFS_NODE* first)
{
    // The order just made holds exactly the nodes reached from first, so membership in it is the
    // test for being reached.
    const std::vector<CFS_NODE*> order = dfn_list(first);
    const std::unordered_set<const CFS_NODE*> reached(order.begin(), order.end());
    for (CFS_NODE* n : order) {
        std::vector<CFS_NODE*> gone;
        for (CFS_NODELIST* e = n->pred; e; e = e->next)
            if (!reached.count(e->CFSNode)) gone.push_back(e->CFSNode);
        for (CFS_NODE* p : gone) FW_CFS_Disconnect(p, n);
    }
}

bool split_calls(CFS_NODE* first, CFS_NODE* last, CG_Node* cg, CFSInfo* cfs)
{
    bool any = false;
    // The |= runs split_node on the whole list even after one node was split.
    for (CFS_NODE* n : dfn_list(first)) any |= split_node(n, cg, cfs);
    // The new pieces have no place in the order yet, and the removal of back edges compares dfn
    // values, so the region is numbered again.
    if (any) FW_CFS_Order_DFN(first, last);
    return any;
}

const char* owner_text(const CFS_NODE* n)
{
    // Picks the word for the back-edge message: virtual for a node outside loops, otherwise
    // irreducible or reducible by the flag of the owning loop.
    if (!n->loop_owner) return "仮想";
    return (n->loop_owner->flags & CFSN_IRREDUCIBLE) ? "非可約" : "可約";
}

void remove_back_edges(CFS_NODE* first, CFS_NODE* last, CG_Node* cg)
{
    bool found = false;
    for (CFS_NODE* n : dfn_list(first)) {
        std::vector<CFS_NODE*> preds;
        for (CFS_NODELIST* e = n->pred; e; e = e->next) preds.push_back(e->CFSNode);
        for (CFS_NODE* p : preds) {
            if (!FW_CFS_Node_BBlock(p) || !FW_CFS_Node_BBlock(n) || n->type == CFS_LOOP_HEADER) continue;
            // Edges from dummy tails, dummy forks and the virtual entry of a loop stay, like those
            // into a loop header above.
            if ((p->flags & (CFSN_DUMMY_TAIL | CFSN_DUMMY_FORK)) || p->type == CFS_LOOP_VIRTUAL_ENTRY) continue;
            // Edges along the order go from a lower number to a higher one, so a node numbered
            // below its predecessor is the target of an edge that runs back.
            if (!(n->dfn < p->dfn)) continue;
            found = true;
            if (is_block_node(p) && is_block_node(n) && !(n->flags & (CFSN_DUMMY_TAIL | CFSN_GENERATED))
                && !(p->flags & CFSN_GENERATED)) {
                const int32_t pl = p->loop_owner && p->loop_owner->loop_info ? p->loop_owner->loop_info->No : 0;
                const int32_t nl = n->loop_owner && n->loop_owner->loop_info ? n->loop_owner->loop_info->No : 0;
                std::fprintf(stderr,
                    "info:%sループでバックエッジを検出しました (%s) cfs_key(%s)\n\t  BB%d@Loop#%d->BB%d@Loop#%d\n",
                    owner_text(n), cg->name, FW_CFS_TypeName(n), FW_CFS_Node_BBlock(p)->Number, pl,
                    FW_CFS_Node_BBlock(n)->Number, nl);
            }
            FW_CFS_Disconnect(p, n);
            // The edge is replaced by edges to the ends of this one region, which makes no sense
            // if the two nodes belong to different loops.
            if (p->loop_owner != n->loop_owner) {
                FW_CFS_Trace_Node(stdout, "??node_pred", p);
                FW_CFS_Trace_Node(stdout, "??node", n);
                LogicalError(kBuild, __LINE__, 1, "ループ所有者が異なる", nullptr);
            }
            // The cut edge becomes two, so that n keeps a way in and p a way out. With first 1, a
            // 2, b 3 and last 4, the edge from b to a gives one from first to a and one from b to
            // last.
            FW_CFS_Connect(first, n);
            CFS_NODE* to = last;
            // In a loop body the replacement edge ends at the dummy tail in front of the loop
            // exit, if there is one.
            if (last->loop_owner)
                for (CFS_NODELIST* e = last->pred; e; e = e->next)
                    if (e->CFSNode->flags & CFSN_DUMMY_TAIL) {
                        to = e->CFSNode;
                        break;
                    }
            FW_CFS_Connect(p, to);
        }
    }
    if (!found) return;
    if (!first->loop_owner) {
        std::fputs("warn:バックエッジが検出されたのに対応するループテーブルが存在しない\n", stderr);
    } else if (auto* L = static_cast<Loop*>(first->loop_owner->loop_info ? first->loop_owner->loop_info->loop : nullptr)) {
        // The ordering passes over a node whose CFSN_VISITED is set, so a flag left on a block of
        // the loop would drop that block from the new order.
        for (BBlockListNode* c = Loop_Blocks(L); c; c = c->next)
            if (CFS_NODE* b = c->block ? FW_CFS_Find_Node_By_BBlock(c->block, first->part->cfs) : nullptr)
                b->flags &= ~CFSN_VISITED;
    }
    FW_CFS_Order_DFN(first, last);
}

/* The root of the loop tree the blocks of the structure belong to, when the
 * control-flow analysis gave them loops. */
Loop* root_loop(const CFSTable* t)
{
    // One block with a loop is enough, since climbing ParentLoop from it ends at the root. Null
    // means that no block on the chain has a loop, and FW_Build_CFS then skips the loop steps.
    for (const CFS_NODE* n = t->node_chain; n; n = n->part ? n->part->chain_next : nullptr) {
        const BBlock* b = n->part ? n->part->block : nullptr;
        Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
        if (!l) continue;
        while (l->ParentLoop) l = l->ParentLoop;
        return l;
    }
    return nullptr;
}

/* ---- the condensed structure: marking and condensing a region ---- */

std::vector<CFS_NODE*> preds_of(const CFS_NODE* n)
{
    // A copy of the neighbours, so that callers may cut and join edges while they go through it.
    std::vector<CFS_NODE*> v;
    for (CFS_NODELIST* e = n->pred; e; e = e->next) v.push_back(e->CFSNode);
    return v;
}

std::vector<CFS_NODE*> succs_of(const CFS_NODE* n)
{
    std::vector<CFS_NODE*> v;
    for (CFS_NODELIST* e = n->succ; e; e = e->next) v.push_back(e->CFSNode);
    return v;
}

bool marked(const CFS_NODE* n) { return n && (n->flags & CFSN_MARKED); }

CFS_NODE* generated_node(const CFS_NODE* n, CFSInfo* cfs)
{
    CFS_NODE* g = new_piece(n, CFS_BBLOCK_PART, cfs);
    g->flags |= CFSN_GENERATED;
    return g;
}

/* A generated node that takes over every successor edge of n. */
CFS_NODE* generated_after(CFS_NODE* n, CFSInfo* cfs)
{
    CFS_NODE* g = generated_node(n, cfs);
    for (CFS_NODE* s : succs_of(n)) {
        FW_CFS_Disconnect(n, s);
        FW_CFS_Connect(g, s);
    }
    FW_CFS_Connect(n, g);
    return g;
}

/* A generated node that takes over every predecessor edge of n. */
CFS_NODE* generated_before(CFS_NODE* n, CFSInfo* cfs)
{
    CFS_NODE* g = generated_node(n, cfs);
    for (CFS_NODE* p : preds_of(n)) {
        FW_CFS_Disconnect(p, n);
        FW_CFS_Connect(p, g);
    }
    FW_CFS_Connect(g, n);
    return g;
}

int count(const CFS_NODELIST* l)
{
    int k = 0;
    for (; l; l = l->next) ++k;
    return k;
}

bool fans_normalised(int32_t type)
{
    // A marked node of these types is to end up with one way in and one way out; marking_pass
    // moves its fans to generated nodes behind and before it.
    return type == CFS_ENTRY || type == CFS_CALL || type == CFS_LOOP || type == CFS_LOOP_VIRTUAL_ENTRY
        || type == CFS_LOOP_VIRTUAL_EXIT || type == CFS_LOOP_HEADER;
}

void test_control_point(CFS_NODE* n)
{
    // This marks just the joins with a predecessor later in the order and the forks with a
    // successor earlier in it. Other joins and forks are left to settle, which marks them when
    // their sides lead to different marked nodes.
    const int np = count(n->pred), ns = count(n->succ);
    if (np >= 2) {
        bool later = false;
        for (CFS_NODE* p : preds_of(n)) later |= p->dfn > n->dfn;
        if (!later) return;
        if (marked(n)) LogicalError(kBuild, __LINE__, 1, "すでにマーク付である", nullptr);
        n->type = CFS_CONTROL;
        n->flags |= CFSN_MARKED | CFSN_MERGE;
    } else if (!marked(n) && ns >= 2) {
        bool earlier = false;
        for (CFS_NODE* s : succs_of(n)) earlier |= s->dfn < n->dfn;
        if (!earlier) return;
        n->type = CFS_CONTROL;
        n->flags |= CFSN_MARKED;
        n->flags &= ~CFSN_MERGE;
    }
}

/* One pass over the region; true when it changed the graph. */
bool marking_pass(CFS_NODE* first, CFSInfo* cfs)
{
    bool changed = false;
    for (CFS_NODE* n : dfn_list(first)) {
        const int np = count(n->pred), ns = count(n->succ);
        if (marked(n)) {
            if (fans_normalised(n->type)) {
                // One side is handled per pass. A call with two predecessors and two successors
                // gets the node behind it now and the node before it in the next pass, which
                // setting changed asks for.
                if (ns >= 2) {
                    generated_after(n, cfs);
                    changed = true;
                } else if (np >= 2) {
                    generated_before(n, cfs);
                    changed = true;
                }
            } else if (n->type == CFS_CONTROL && (n->flags & CFSN_MERGE) && ns >= 2) {
                // A merge point keeps its joining edges and gives its fork to a generated node. A
                // fork point does the reverse below, so a control node has one role.
                generated_after(n, cfs);
                changed = true;
            } else if (n->type == CFS_CONTROL && !(n->flags & CFSN_MERGE) && np >= 2) {
                generated_before(n, cfs);
                changed = true;
            }
        }
        // The counts are taken again because the insertions above may have changed them.
        if (count(n->pred) < 2 || count(n->succ) < 2) {
            test_control_point(n);
        } else {
            // A node that still both joins and forks is cut in two: n keeps the predecessors and g
            // takes the successors, and each is then tested for its one role.
            CFS_NODE* g = generated_after(n, cfs);
            test_control_point(n);
            test_control_point(g);
            changed = true;
        }
    }
    return changed;
}

/* One sweep settling the marked neighbour on one side of every node; a
 * generated node before or after an unmarked loop node that its neighbours
 * do not agree on asks for the marking to start again.  The values of the
 * sweep are kept in val, indexed by node. */
enum class Sweep { Changed, Same, Restart };

// The value of a node is the dfn of the nearest marked node on the side looked at, which is its
// successors in a backward sweep and its predecessors in a forward one. A marked node has its own
// dfn, and 0 means not settled yet.
Sweep settle(CFS_NODE* first, CFS_NODE* last, bool backward, std::vector<std::pair<CFS_NODE*, int32_t>>& val,
    CFSInfo* cfs)
{
    auto value_of = [&](const CFS_NODE* n) -> int32_t {
        for (auto& v : val)
            if (v.first == n) return v.second;
        return 0;
    };
    auto set_value = [&](CFS_NODE* n, int32_t x) -> bool {
        for (auto& v : val)
            if (v.first == n) {
                const bool diff = v.second != x;
                v.second = x;
                return diff;
            }
        val.push_back({ n, x });
        return true;
    };
    bool changed = false;
    for (CFS_NODE* n = backward ? last : first; n; n = backward ? n->dfn_prev : n->dfn_next) {
        if (marked(n)) {
            changed |= set_value(n, n->dfn);
            if (backward) n->part->cf_val = n->dfn;
            continue;
        }
        const std::vector<CFS_NODE*> side = backward ? succs_of(n) : preds_of(n);
        if (side.empty()) continue;
        bool agree = true;
        int32_t seen = 0;
        for (CFS_NODE* m : side) {
            const int32_t x = value_of(m);
            // A neighbour not settled yet has no say in whether the sides agree.
            if (!x) continue;
            if (seen && x != seen) agree = false;
            seen = x;
        }
        if (side.size() < 2 || agree) {
            CFS_NODE* m = side.front();
            changed |= set_value(n, value_of(m));
            if (backward) {
                // The marked node itself is handed on along with its number, because condensing
                // later needs the node a path leads to or comes from.
                n->part->cf_val = value_of(m);
                n->part->marked_succ = marked(m) ? m : m->part->marked_succ;
            } else {
                n->part->marked_pred = marked(m) ? m : m->part->marked_pred;
            }
            continue;
        }
        if (n->type == CFS_LOOP) {
            // A loop node has to keep its type and cannot become a control point, so a generated
            // node takes over its fork or join. That node has no order number yet, so the sweep is
            // given up and mark_region starts again.
            if (backward) generated_after(n, cfs);
            else generated_before(n, cfs);
            return Sweep::Restart;
        }
        // Neighbours with different marked nodes make n a control point. Take nodes 1 to 6 in
        // order with edges 1-2, 2-3, 2-4, 3-5, 4-5 and 5-6, where 1, the call 4 and 6 are marked.
        // Backwards, 3 has value 6 and 4 has 4, so 2 becomes a marked fork. Forwards, 3 has value
        // 2 and 4 has 4, so 5 becomes a marked merge. Were 4 not marked, both sides would agree
        // and neither node would be marked.
        n->type = CFS_CONTROL;
        n->flags |= CFSN_MARKED;
        if (backward) n->flags &= ~CFSN_MERGE;
        else n->flags |= CFSN_MERGE;
        n->part->cf_val = n->dfn;
        n->part->marked_pred = n->part->marked_succ = nullptr;
        set_value(n, n->dfn);
        changed = true;
    }
    return changed ? Sweep::Changed : Sweep::Same;
}

void mark_region(CFS_NODE* first, CFS_NODE* last, CFSInfo* cfs)
{
    for (;;) {
        // The bound on passes grows with the region: at least 10, and otherwise the highest order
        // number of the last node seen so far. Reaching it is reported as an endless loop.
        int32_t limit = 10;
        for (int32_t passes = 0;; ++passes) {
            if (passes >= limit) LogicalError(kBuild, __LINE__, 1, "無限ループしている", nullptr);
            FW_CFS_Order_DFN(first, last);
            if (last->dfn > limit) limit = last->dfn;
            if (!marking_pass(first, cfs)) break;
        }
        FW_CFS_Order_DFN(first, last);
        // The values are order numbers, so both lists start empty after a restart, which renumbers
        // the region.
        std::vector<std::pair<CFS_NODE*, int32_t>> back, fore;
        Sweep a = Sweep::Changed, b = Sweep::Changed;
        // A node marked by one sweep changes what the other finds, so both repeat until neither
        // changes anything. In the example in settle, marking 5 makes the next backward sweep give
        // 3 the value 5 instead of 6.
        while (a == Sweep::Changed || b == Sweep::Changed) {
            a = settle(first, last, true, back, cfs);
            if (a == Sweep::Restart) break;
            b = settle(first, last, false, fore, cfs);
            if (b == Sweep::Restart) break;
        }
        if (a != Sweep::Restart && b != Sweep::Restart) return;
    }
}

bool block_dominates(const BBlock* a, const BBlock* b)
{
    // A block counts as dominating itself. The climb stops at a block without Ext and at one
    // recorded as its own dominator, which it could not get past.
    for (const BBlock* x = b; x; x = x->Ext ? x->Ext->ImmdForwardDominator : nullptr) {
        if (x == a) return true;
        if (!x->Ext || x->Ext->ImmdForwardDominator == x) break;
    }
    return false;
}

/* Unmarked neighbours of m on one side that share their marked node on the
 * far side go through one generated node; true when any did. */
bool share_paths(CFS_NODE* m, bool succ_side, CFSInfo* cfs)
{
    const std::vector<CFS_NODE*> side = succ_side ? succs_of(m) : preds_of(m);
    // Suppose m leads to unmarked x, y and z, where x and y go on to marked F and z to marked G.
    // Then x and y are put behind a generated node, and m keeps two successors, z and that node,
    // each leading to a different marked node.
    for (size_t i = 0; i < side.size(); ++i) {
        CFS_NODE* a = side[i];
        if (marked(a)) continue;
        CFS_NODE* far = succ_side ? a->part->marked_succ : a->part->marked_pred;
        std::vector<CFS_NODE*> same { a };
        for (size_t j = i + 1; j < side.size(); ++j) {
            CFS_NODE* b = side[j];
            if (!marked(b) && (succ_side ? b->part->marked_succ : b->part->marked_pred) == far) same.push_back(b);
        }
        if (same.size() < 2) continue;
        CFS_NODE* g = generated_node(m, cfs);
        for (CFS_NODE* x : same) {
            if (succ_side) {
                FW_CFS_Disconnect(m, x);
                FW_CFS_Connect(g, x);
            } else {
                FW_CFS_Disconnect(x, m);
                FW_CFS_Connect(x, g);
            }
        }
        if (succ_side) {
            // The marked neighbours of g are set by hand, because settle does not run again once
            // condensing has begun.
            g->part->marked_pred = m;
            g->part->marked_succ = far;
            FW_CFS_Connect(m, g);
        } else {
            g->part->marked_succ = m;
            g->part->marked_pred = far;
            FW_CFS_Connect(g, m);
        }
        // side still lists the neighbours from before the change, so one group is handled per call
        // and the caller repeats until nothing is left to share.
        return true;
    }
    return false;
}

void condense_region(CFS_NODE* first, CFSInfo* cfs)
{
    // The marked nodes are collected first, since the dfn links are cut and rebuilt below. Sharing
    // paths inserts unmarked nodes only, so the list stays complete.
    std::vector<CFS_NODE*> chain;
    for (CFS_NODE* n = first; n; n = n->dfn_next)
        if (marked(n)) chain.push_back(n);
    // Paths are shared before any is cut out, so that the search for the last node of a path below
    // meets one candidate between two marked nodes.
    for (CFS_NODE* m : chain)
        while (share_paths(m, false, cfs) || share_paths(m, true, cfs)) {}
    for (CFS_NODE* m : chain) {
        for (CFS_NODE* s : succs_of(m)) {
            if (marked(s)) continue;
            if (!marked(m)) LogicalError(kBuild, __LINE__, 1, "前者ノードがマーク付でない", nullptr);
            CFS_NODE* ms = s->part->marked_succ;
            if (!ms) LogicalError(kBuild, __LINE__, 1, "マーク付後者ノードがない", nullptr);
            if (!marked(ms)) LogicalError(kBuild, __LINE__, 1, "後者ノードがマーク付でない", nullptr);
            // The path ends at the unmarked predecessor of ms that was reached from m. For a path
            // of one node this is s itself.
            CFS_NODE* t = nullptr;
            for (CFS_NODE* p : preds_of(ms))
                if (!marked(p) && p->part->marked_pred == m) t = p;
            if (!t) {
                std::fputs("Error......\n", stdout);
                FW_CFS_Trace_Node(stdout, "#node_marked_pred=", m);
                FW_CFS_Trace_Node(stdout, "#node_marked_succ=", ms);
                FW_CFS_Trace_Node(stdout, "#node_succ=", s);
                LogicalError(kBuild, __LINE__, 1, "パスの最後ノードがない", nullptr);
            }
            if (marked(t)) LogicalError(kBuild, __LINE__, 1, "パス最後がマーク付である", nullptr);
            const BBlock* target = FW_CFS_Node_BBlock(ms);
            if (!target) LogicalError(kBuild, __LINE__, 1, "マーク付後者ノードの基本ブロックがない", nullptr);
            // The path is cut off at both ends and replaced by one edge, whose entries on both
            // sides remember its head and tail. In the example in settle, node 3 becomes head and
            // tail of the edge from 2 to 5.
            FW_CFS_Disconnect(m, s);
            FW_CFS_Disconnect(t, ms);
            s->dfn_prev = nullptr;
            t->dfn_next = nullptr;
            CFS_NODELIST* e = FW_CFS_Connect(m, ms);
            e->HeadCFSNode = s;
            e->TailCFSNode = t;
            if (e->opposite) {
                e->opposite->HeadCFSNode = s;
                e->opposite->TailCFSNode = t;
            }
            // The detached path gets an order of its own, numbered from 1 at s.
            FW_CFS_Order_DFN(s, t);
            for (CFS_NODE* x = s; x; x = x->dfn_next) {
                const BBlock* b = FW_CFS_Node_BBlock(x);
                // The flag tells that the node's block dominates the block of the marked node the
                // path leads to.
                if (b && block_dominates(b, target)) x->flags |= CFSN_DOMINATES;
                if (x == t) break;
            }
        }
    }
    CFS_NODE* prev = nullptr;
    int32_t dfn = 0;
    // The marked nodes are numbered from 1 and linked to each other alone. In the example in
    // settle, nodes 1, 2, 4, 5 and 6 get the numbers 1 to 5.
    for (CFS_NODE* m : chain) {
        m->dfn = ++dfn;
        m->dfn_prev = prev;
        m->dfn_next = nullptr;
        m->part->next_marked = nullptr;
        if (prev) {
            prev->dfn_next = m;
            prev->part->next_marked = m;
        }
        prev = m;
    }
    // FW_CFS_Order_DFN returns at once for a first node with this flag, so a later call from it
    // cannot undo the condensed order.
    first->flags |= CFSN_ORDERED;
}

/* One region, the procedure or a loop body: ordered, split at its calls,
 * without back edges, and condensed when asked. */
void build_region(CFS_NODE* first, CFS_NODE* last, bool summarize, CG_Node* cg, CFSInfo* cfs)
{
    // The steps depend on this sequence: unreached predecessors are told by the order, back edges
    // by the numbers made after the split, and marking works on what is left once they are gone.
    FW_CFS_Order_DFN(first, last);
    drop_unreached_preds(first);
    split_calls(first, last, cg, cfs);
    remove_back_edges(first, last, cg);
    if (summarize) {
        mark_region(first, last, cfs);
        condense_region(first, cfs);
    } else if (last->type == CFS_LOOP_VIRTUAL_EXIT) {
        // The dummy tail goes only now, because the removal of back edges may have used it as the
        // end of the edges it cut.
        FW_CFS_Drop_DummyTail(last);
    }
}

CFS_LOOPINFO* loop_info_of(Loop* L, const CFSTable* t)
{
    // A null loop gives null, so callers can pass a parent or sibling without testing it.
    if (!L) return nullptr;
    void* key = L;
    return static_cast<CFS_LOOPINFO*>(FW_GetHashTable(&key, t->loop_info_hash));
}

struct RegionWalk {
    CFSInfo* cfs;
    CG_Node* cg;
};

/* The marks of a loop and the build of its body, outer loops first. */
void loop_region(Loop* L, void* a, void*)
{
    auto* w = static_cast<RegionWalk*>(a);
    CFS_LOOPINFO* info = loop_info_of(L, w->cfs->table);
    CFS_NODE* ln = info ? info->node : nullptr;
    // A loop without a node, entry or exit has no body to build and is passed over.
    if (!ln || !ln->loop_entry || !ln->loop_exit) return;
    if (marked(ln) && ln->loop_owner) {
        CFS_NODE* o = ln->loop_owner;
        o->flags |= CFSN_MARKED;
        if (o->loop_entry) o->loop_entry->flags |= CFSN_MARKED;
        if (o->loop_exit) o->loop_exit->flags |= CFSN_MARKED;
    }
    /* A loop marked after its pieces were made (a call only in a loop
     * nested in it) has its entry and exit marked with it: the condensed
     * body runs from one marked node to another. */
    if (marked(ln)) {
        ln->loop_entry->flags |= CFSN_MARKED;
        ln->loop_exit->flags |= CFSN_MARKED;
    }
    // The header's mark follows the loop node's: the bit is cleared and then taken from ln. Header
    // flags of 0x12 become 0x10 when the loop is not marked.
    if (ln->loop_header) ln->loop_header->flags = (ln->loop_header->flags & ~CFSN_MARKED) | (ln->flags & CFSN_MARKED);
    /* the loop node keeps a header of its own, apart from its body's graph
     * (deleting the loop node deletes it): a copy without block or edges */
    if (CFS_NODE* h = ln->loop_header) {
        CFS_NODE* copy = FW_CFS_New_Node(nullptr, w->cfs);
        copy->type = h->type;
        // Flags such as CFSN_VISITED and CFSN_ORDERED describe walks over the body's graph, so
        // they are not carried over to a copy that stands outside it.
        copy->flags = h->flags & (CFSN_MARKED | CFSN_LOOP_HEADER | CFSN_GENERATED | CFSN_IRREDUCIBLE);
        copy->loop_owner = h->loop_owner;
        copy->part->ref_block = h->part ? h->part->ref_block : nullptr;
        copy->part->loop_depth = h->part ? h->part->loop_depth : 0;
        /* its statements are entries of its own: the body's are split later */
        for (CFS_STMTLIST* st = h->part ? h->part->first_stmt : nullptr; st; st = st->next) {
            CFS_STMTLIST* c = FW_CFS_New_StmtList(st->il, w->cfs);
            c->type = st->type;
            c->stmt_no = st->stmt_no;
            c->assignee = st->assignee;
            c->callsite = st->callsite;
            c->call = st->call;
            FW_CFS_Append_Stmt(copy, c);
        }
        ln->loop_header = copy;
    }
    // Even in a condensed structure, a loop that is not marked keeps its body uncondensed.
    build_region(ln->loop_entry, ln->loop_exit, marked(ln) && w->cfs->IsSummarize, w->cg, w->cfs);
}

void collect_loop(Loop* L, void* a, void*) { static_cast<std::vector<Loop*>*>(a)->push_back(L); }

/* The loop infos in pre-order over the loop tree, numbered, with their
 * tables and the counts. */
void number_loop_infos(Loop* root, CFSTable* t)
{
    std::vector<Loop*> loops;
    // Pre-order gives a loop a lower number than the loops inside it. Loops without a loop info
    // are skipped and use up no number, so the serial numbers have no gaps.
    FW_Walk_Loops_PreOrder(root, collect_loop, &loops, nullptr);
    CFS_LOOPINFO* prev = nullptr;
    t->first_loop = t->last_loop = nullptr;
    int32_t k = 0, marked_loops = 0;
    for (Loop* L : loops) {
        CFS_LOOPINFO* l = loop_info_of(L, t);
        if (!l) continue;
        l->chain_prev = prev;
        l->chain_next = nullptr;
        if (prev) prev->chain_next = l;
        else t->first_loop = l;
        t->last_loop = prev = l;
        l->serial_no = l->dfn = ++k;
        t->loop_table[k] = l;
        t->loop_dfn_table[k] = l;
        if (marked(l->node)) {
            // Marked loops have a second numbering without gaps: if loops 1 and 3 of three are
            // marked, loop 3 gets marked_no 2.
            l->marked_no = ++marked_loops;
            t->marked_loop_table[marked_loops] = l;
        }
        l->prev = nullptr;
    }
    t->Number_Of_CFSLoopInfos = k;
    t->Number_Of_Marked_CFSLoopNodes = marked_loops;
}

/* Parent, child and siblings of every loop info from its loop. */
void link_loop_infos(CFSTable* t)
{
    // This follows the chain made by number_loop_infos and so has to come after it.
    for (CFS_LOOPINFO* l = t->first_loop; l; l = l->chain_next) {
        auto* L = static_cast<Loop*>(l->loop);
        if (!L) continue;
        l->parent = loop_info_of(L->ParentLoop, t);
        l->child = loop_info_of(Loop_First_Child(L), t);
        l->next = loop_info_of(Loop_Next_Sibling(L), t);
        l->prev = loop_info_of(L->PreviousLoop, t);
    }
}

} // namespace

void FW_CFS_Order_DFN(CFS_NODE* first, CFS_NODE* stop)
{
    if (!first || (first->flags & CFSN_ORDERED)) return;
    // Numbers the nodes in reverse postorder, with a stack of its own instead of recursion. With
    // edges 1-2, 1-3, 2-4 and 3-4, the nodes finish as 4, 2, 3, 1 and are numbered in the order 1,
    // 3, 2, 4, so both branches come before their join.
    std::vector<CFS_NODE*> post;
    std::vector<std::pair<CFS_NODE*, CFS_NODELIST*>> stack;
    first->flags |= CFSN_VISITED;
    // The successors of stop are not followed, here or below, which keeps the walk inside the
    // region.
    stack.push_back({ first, first == stop ? nullptr : first->succ });
    while (!stack.empty()) {
        auto& top = stack.back();
        if (!top.second) {
            post.push_back(top.first);
            stack.pop_back();
            continue;
        }
        CFS_NODE* s = top.second->CFSNode;
        // The position in the list is moved on before the push below, because push_back may move
        // the stack's elements and leave top invalid.
        top.second = top.second->next;
        if (!s || (s->flags & CFSN_VISITED)) continue;
        s->flags |= CFSN_VISITED;
        stack.push_back({ s, s == stop ? nullptr : s->succ });
    }
    CFS_NODE* prev = nullptr;
    int32_t dfn = 0;
    for (auto it = post.rbegin(); it != post.rend(); ++it) {
        CFS_NODE* n = *it;
        // Cleared again so that the next ordering can visit the node.
        n->flags &= ~CFSN_VISITED;
        n->dfn = ++dfn;
        n->dfn_prev = prev;
        n->dfn_next = nullptr;
        if (prev) prev->dfn_next = n;
        prev = n;
    }
}

void FW_Build_CFS(CG_Node* cg, CFSInfo* cfs)
{
    auto* func = static_cast<FunctionRecord*>(cg->func);
    if (!func) LogicalError(kBuild, __LINE__, 1, "仮想入口ノードがない", nullptr);
    if (FW_COMMON_PART.dump_mil) FW_DumpMilOfFunction(func, "_cfsdump");
    cg->dynamic_site_count = 0;
    CFSTable* t = cfs->table;
    build_graph(cg, cfs, func->FirstBBlock);
    if (!t->entry) LogicalError(kBuild, __LINE__, 1, "仮想入口ノードがない", nullptr);
    if (!t->exit) {
        // The end block has no node when no edges connect it to the first block, as in a procedure
        // that does not return. It gets one here, because the region below needs a last node.
        CFS_NODE* x = FW_CFS_New_Node(func->LastBBlock, cfs);
        x->type = CFS_VIRTUAL_EXIT;
        x->flags |= CFSN_MARKED;
        t->exit = x;
    }
    Loop* root = root_loop(t);
    if (root) {
        // Loops are set up and their bodies built before the procedure's own region, which then
        // holds a loop node in place of a body.
        FW_CFS_Build_All_Loops(root, cfs);
        FW_CFS_Loop_Passes(root, cfs);
        RegionWalk w { cfs, cg };
        FW_Walk_Loops_PreOrder(root, loop_region, &w, nullptr);
    }
    build_region(t->entry, t->exit, cfs->IsSummarize != 0, cg, cfs);
    // The tables are sized from the created counts, so they are made after the last step that adds
    // nodes, and before the numbering that fills them.
    FW_CFS_Alloc_Tables(t);
    if (root) number_loop_infos(root, t);
    FW_CFS_Number(cfs);
    link_loop_infos(t);
}

/*
 * Dominators, post-dominators and backward blocks of the current scope.
 *
 * Both dominator trees are computed with the Lengauer-Tarjan algorithm (path
 * compression, O(m log n)) over the scope's blocks: the forward tree from a
 * virtual root above the scope entries and the blocks without predecessors, the
 * backward tree from a virtual exit below the scope exits and the pseudo exits
 * (blocks from which no exit can be reached: the last block, in depth-first
 * order, of each endless region).  A walk of each tree numbers its blocks with
 * entry and leave times, so "a dominates b" is an interval test.  The dominator
 * bit sets of the blocks (bit DFN_No - 1) and the backward-block sets are also
 * built while the scope has at most CFLOW_BITSET_BLOCK_LIMIT blocks; above that
 * their n-squared bits would outgrow the memory, and the queries answer from the
 * trees (dominance) or by a search (backward blocks).
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "IL_Tree/il_walk.h"

namespace {

uint32_t g_dom_stamp;

/* A graph over nodes 0..n (0 the virtual root) in compressed adjacency form. */
struct Graph {
    std::vector<int32_t> succ_start, succ, pred_start, pred;
};

void build_csr(int32_t nodes, const std::vector<std::pair<int32_t, int32_t>>& edges, std::vector<int32_t>& start,
               std::vector<int32_t>& out, bool by_target)
{
    start.assign((size_t)nodes + 2, 0);
    for (const auto& e : edges)
        ++start[(size_t)(by_target ? e.second : e.first) + 1];
    for (int32_t i = 0; i <= nodes; ++i)
        start[(size_t)i + 1] += start[(size_t)i];
    out.assign(edges.size(), 0);
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (const auto& e : edges) {
        const int32_t from = by_target ? e.second : e.first;
        out[(size_t)fill[(size_t)from]++] = by_target ? e.first : e.second;
    }
}

Graph make_graph(int32_t nodes, const std::vector<std::pair<int32_t, int32_t>>& edges)
{
    Graph g;
    build_csr(nodes, edges, g.succ_start, g.succ, false);
    build_csr(nodes, edges, g.pred_start, g.pred, true);
    return g;
}

/* Immediate dominators from node 0; -1 for nodes that 0 does not reach. */
std::vector<int32_t> lengauer_tarjan(int32_t nodes, const Graph& g)
{
    const size_t N = (size_t)nodes + 1;
    std::vector<int32_t> semi(N, -1), vertex, parent(N, -1), label(N), ancestor(N, -1), idom(N, -1);
    vertex.reserve(N);
    /* depth-first numbering */
    std::vector<std::pair<int32_t, int32_t>> stack;
    semi[0] = 0;
    vertex.push_back(0);
    stack.push_back({0, g.succ_start[0]});
    while (!stack.empty()) {
        auto& top = stack.back();
        const int32_t v = top.first;
        if (top.second < g.succ_start[(size_t)v + 1]) {
            const int32_t w = g.succ[(size_t)top.second++];
            if (semi[(size_t)w] < 0) {
                semi[(size_t)w] = (int32_t)vertex.size();
                vertex.push_back(w);
                parent[(size_t)w] = v;
                stack.push_back({w, g.succ_start[(size_t)w]});
            }
        } else {
            stack.pop_back();
        }
    }
    for (size_t i = 0; i < N; ++i)
        label[i] = (int32_t)i;
    std::vector<int32_t> path;
    auto eval = [&](int32_t v) {
        if (ancestor[(size_t)v] < 0)
            return v;
        path.clear();
        int32_t x = v;
        while (ancestor[(size_t)ancestor[(size_t)x]] >= 0) {
            path.push_back(x);
            x = ancestor[(size_t)x];
        }
        /* x's ancestor is a tree root of the forest: compress the path below it */
        for (size_t i = path.size(); i-- > 0;) {
            const int32_t y = path[i];
            const int32_t a = ancestor[(size_t)y];
            if (semi[(size_t)label[(size_t)a]] < semi[(size_t)label[(size_t)y]])
                label[(size_t)y] = label[(size_t)a];
            ancestor[(size_t)y] = ancestor[(size_t)a];
        }
        return label[(size_t)v];
    };
    std::vector<std::vector<int32_t>> bucket(N);
    for (size_t i = vertex.size(); i-- > 1;) {
        const int32_t w = vertex[i];
        for (int32_t k = g.pred_start[(size_t)w]; k < g.pred_start[(size_t)w + 1]; ++k) {
            const int32_t v = g.pred[(size_t)k];
            if (semi[(size_t)v] < 0)
                continue; /* not reached */
            const int32_t u = eval(v);
            if (semi[(size_t)u] < semi[(size_t)w])
                semi[(size_t)w] = semi[(size_t)u];
        }
        bucket[(size_t)vertex[(size_t)semi[(size_t)w]]].push_back(w);
        const int32_t p = parent[(size_t)w];
        ancestor[(size_t)w] = p;
        for (int32_t v : bucket[(size_t)p]) {
            const int32_t u = eval(v);
            idom[(size_t)v] = semi[(size_t)u] < semi[(size_t)v] ? u : p;
        }
        bucket[(size_t)p].clear();
    }
    for (size_t i = 1; i < vertex.size(); ++i) {
        const int32_t w = vertex[i];
        if (idom[(size_t)w] != vertex[(size_t)semi[(size_t)w]])
            idom[(size_t)w] = idom[(size_t)idom[(size_t)w]];
    }
    return idom;
}

/* Entry and leave times of a walk of the tree given by idom; order receives the
 * nodes in pre-order (parents before children). */
void number_tree(const std::vector<int32_t>& idom, std::vector<int32_t>& pre, std::vector<int32_t>& post,
                 std::vector<int32_t>& order)
{
    const size_t N = idom.size();
    std::vector<int32_t> child_start(N + 1, 0), children;
    for (size_t v = 1; v < N; ++v)
        if (idom[v] >= 0)
            ++child_start[(size_t)idom[v] + 1];
    for (size_t i = 0; i < N; ++i)
        child_start[i + 1] += child_start[i];
    children.assign((size_t)child_start[N], 0);
    std::vector<int32_t> fill(child_start.begin(), child_start.end() - 1);
    for (size_t v = 1; v < N; ++v)
        if (idom[v] >= 0)
            children[(size_t)fill[(size_t)idom[v]]++] = (int32_t)v;
    pre.assign(N, 0);
    post.assign(N, 0);
    order.clear();
    int32_t clock = 0;
    std::vector<std::pair<int32_t, int32_t>> stack{{0, child_start[0]}};
    pre[0] = ++clock;
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second < child_start[(size_t)top.first + 1]) {
            const int32_t c = children[(size_t)top.second++];
            pre[(size_t)c] = ++clock;
            order.push_back(c);
            stack.push_back({c, child_start[(size_t)c]});
        } else {
            post[(size_t)top.first] = ++clock;
            stack.pop_back();
        }
    }
}

bool is_entry(const BBlock* b) { return b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY; }

bool current(const BBlock* b) { return b && b->Ext && b->Ext->DomStamp == g_dom_stamp && g_dom_stamp != 0; }

/* The sets of every block of the function live in one section that each scope
 * makes anew: a block of another scope must not keep a set of the section just
 * deleted (the block dump of -Pcflow,dump=2 prints every block's sets). */
void forget_dominator_sets(void)
{
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Ext)
            b->Ext->ForwardDominators = b->Ext->BackwardDominators = nullptr;
}

void forget_backward_sets(void)
{
    if (!current_function)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Ext)
            b->Ext->BackwardBBlocks = nullptr;
}

} // namespace

void CflowComputeDominators(void)
{
    Scope* S = current_scope;
    if (CflowDominatorMemSection)
        DeleteMemSection(CflowDominatorMemSection);
    forget_dominator_sets();
    CflowDominatorMemSection = nullptr;
    CreateMemSection(&CflowDominatorMemSection, "&CflowDominatorMemSection");
    ++g_dom_stamp;
    std::vector<BBlock*> blocks{nullptr};
    for (BBlock* b : IL_DfnBlocks(S)) {
        Cflow_SetDfnNo(b, (int32_t)blocks.size()); /* the chain's positions are the DFN numbers */
        b->Ext->DomStamp = g_dom_stamp;
        b->Ext->ImmdForwardDominator = b->Ext->ImmdBackwardDominator = nullptr;
        b->Ext->ForwardDominators = b->Ext->BackwardDominators = nullptr;
        blocks.push_back(b);
    }
    const int32_t n = (int32_t)blocks.size() - 1;
    auto index = [&](const BBlock* b) -> int32_t {
        return b->Ext && b->Ext->DomStamp == g_dom_stamp && b->Ext->BelongingScope == S ? b->Ext->DFN_No : 0;
    };
    const bool keep_sets = n <= CFLOW_BITSET_BLOCK_LIMIT;

    /* forward tree */
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int32_t i = 1; i <= n; ++i) {
        BBlock* b = blocks[(size_t)i];
        bool has_pred = false;
        if (!is_entry(b))
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                if (const int32_t p = index(e->BBlock_)) {
                    edges.push_back({p, i});
                    has_pred = true;
                }
        if (!has_pred)
            edges.push_back({0, i});
    }
    {
        const std::vector<int32_t> idom = lengauer_tarjan(n, make_graph(n, edges));
        std::vector<int32_t> pre, post, order;
        number_tree(idom, pre, post, order);
        for (int32_t i = 1; i <= n; ++i) {
            ExtendedBBlock* x = blocks[(size_t)i]->Ext;
            x->DomPre = pre[(size_t)i];
            x->DomPost = post[(size_t)i];
            if (idom[(size_t)i] > 0)
                x->ImmdForwardDominator = blocks[(size_t)idom[(size_t)i]];
        }
        if (keep_sets) {
            for (int32_t v : order) {
                ExtendedBBlock* x = blocks[(size_t)v]->Ext;
                const int32_t d = idom[(size_t)v];
                x->ForwardDominators = d > 0 ? BitSet_Copy(blocks[(size_t)d]->Ext->ForwardDominators,
                                                           CflowDominatorMemSection)
                                             : BitSet_New((uint32_t)n, CflowDominatorMemSection);
                BitSet_Add(x->ForwardDominators, (uint32_t)v - 1);
            }
            for (int32_t i = 1; i <= n; ++i)
                if (!blocks[(size_t)i]->Ext->ForwardDominators) {
                    blocks[(size_t)i]->Ext->ForwardDominators = BitSet_New((uint32_t)n, CflowDominatorMemSection);
                    BitSet_Add(blocks[(size_t)i]->Ext->ForwardDominators, (uint32_t)i - 1);
                }
        }
    }

    /* backward tree: the exits, then the pseudo exits found in reverse order */
    std::vector<char> root(n + 1, 0), marked(n + 1, 0);
    std::vector<int32_t> stack;
    auto mark_from = [&](int32_t i) {
        marked[(size_t)i] = 1;
        stack.push_back(i);
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            for (BBlockEdge* e = blocks[(size_t)v]->HeadPredList; e; e = e->Next) {
                const int32_t p = index(e->BBlock_);
                if (p && !marked[(size_t)p]) {
                    marked[(size_t)p] = 1;
                    stack.push_back(p);
                }
            }
        }
    };
    for (BBlockListNode* e = S->ExitList; e; e = e->next) {
        const int32_t i = index(e->block);
        if (i) {
            root[(size_t)i] = 1;
            if (!marked[(size_t)i])
                mark_from(i);
        }
    }
    for (int32_t i = n; i >= 1; --i)
        if (!marked[(size_t)i]) {
            root[(size_t)i] = 1;
            mark_from(i);
        }
    /* reverse graph: exit -> block for every edge block -> exit of a non-root block */
    edges.clear();
    for (int32_t i = 1; i <= n; ++i) {
        if (root[(size_t)i]) {
            edges.push_back({0, i});
            continue;
        }
        for (BBlockEdge* e = blocks[(size_t)i]->HeadSuccList; e; e = e->Next)
            if (const int32_t s = index(e->BBlock_))
                edges.push_back({s, i});
    }
    {
        const std::vector<int32_t> ipdom = lengauer_tarjan(n, make_graph(n, edges));
        std::vector<int32_t> pre, post, order;
        number_tree(ipdom, pre, post, order);
        for (int32_t i = 1; i <= n; ++i) {
            ExtendedBBlock* x = blocks[(size_t)i]->Ext;
            x->PostDomPre = pre[(size_t)i];
            x->PostDomPost = post[(size_t)i];
            if (ipdom[(size_t)i] > 0)
                x->ImmdBackwardDominator = blocks[(size_t)ipdom[(size_t)i]];
        }
        if (keep_sets)
            for (int32_t v : order) {
                ExtendedBBlock* x = blocks[(size_t)v]->Ext;
                const int32_t d = ipdom[(size_t)v];
                x->BackwardDominators = d > 0 ? BitSet_Copy(blocks[(size_t)d]->Ext->BackwardDominators,
                                                            CflowDominatorMemSection)
                                              : BitSet_New((uint32_t)n, CflowDominatorMemSection);
                BitSet_Add(x->BackwardDominators, (uint32_t)v - 1);
            }
    }
    Cflow_DominatorsValid = 1;
}

int CflowIsDominator(const BBlock* a, const BBlock* b)
{
    if (!current(a) || !current(b))
        return 0;
    const ExtendedBBlock *x = a->Ext, *y = b->Ext;
    return x->DomPre && y->DomPre && x->DomPre <= y->DomPre && y->DomPost <= x->DomPost;
}

int CflowIsPostDominator(const BBlock* a, const BBlock* b)
{
    if (!current(a) || !current(b))
        return 0;
    const ExtendedBBlock *x = a->Ext, *y = b->Ext;
    return x->PostDomPre && y->PostDomPre && x->PostDomPre <= y->PostDomPre && y->PostDomPost <= x->PostDomPost;
}

BBlock* CflowImmdForwardDominator(const BBlock* b) { return b->Ext->ImmdForwardDominator; }
BBlock* CflowImmdBackwardDominator(const BBlock* b) { return b->Ext->ImmdBackwardDominator; }

/* --- backward blocks ---------------------------------------------------------- */

namespace {

bool g_backward_sets; /* the scope's backward-block sets exist */
uint32_t g_search_stamp;

/* Whether block a lies in the loop of header h or in a loop nested in it. */
bool in_loop_of(const BBlock* a, const BBlock* h)
{
    const Loop* target = h->Ext->BelongingLoop;
    for (const Loop* l = a->Ext->BelongingLoop; l; l = l->ParentLoop)
        if (l == target)
            return true;
    return false;
}

bool forward_pred(const BBlock* p, const BBlock* b)
{
    return Cflow_InScope(p, current_scope) && p->Ext->DFN_No < b->Ext->DFN_No;
}

bool header_of_other_loop(const BBlock* p, const BBlock* b)
{
    return (p->Ext->BlockFlags & EXT_BB_LOOP_ENTRY) && p->Ext->BelongingLoop != b->Ext->BelongingLoop;
}

} // namespace

void CflowComputeBackwardBBlocks(void)
{
    Scope* S = current_scope;
    if (CflowBackwardBBlocksMemSection)
        DeleteMemSection(CflowBackwardBBlocksMemSection);
    forget_backward_sets();
    CflowBackwardBBlocksMemSection = nullptr;
    CreateMemSection(&CflowBackwardBBlocksMemSection, "&CflowBackwardBBlocksMemSection");
    int32_t n = 0;
    for (BBlock* b : IL_DfnBlocks(S)) {
        b->Ext->BackwardBBlocks = nullptr;
        ++n;
    }
    g_backward_sets = n <= CFLOW_BITSET_BLOCK_LIMIT;
    if (!g_backward_sets)
        return;
    /* Forward edges go from lower to higher numbers, so one pass in depth-first
     * order reaches the fixed point. */
    for (BBlock* b : IL_DfnBlocks(S)) {
        BitSet* set = BitSet_New((uint32_t)n, CflowBackwardBBlocksMemSection);
        if (!(b->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY))
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
                BBlock* p = e->BBlock_;
                if (!forward_pred(p, b) || !p->Ext->BackwardBBlocks)
                    continue;
                BitSet_Add(set, (uint32_t)p->Ext->DFN_No - 1);
                BitSet_Union(set, p->Ext->BackwardBBlocks);
                if (header_of_other_loop(p, b))
                    for (BBlock* x : IL_DfnBlocks(S))
                        if (in_loop_of(x, p))
                            BitSet_Add(set, (uint32_t)x->Ext->DFN_No - 1);
            }
        b->Ext->BackwardBBlocks = set;
    }
}

int CflowIsBackwardBBlock(const BBlock* a, const BBlock* b)
{
    if (a == b)
        return 0;
    if (g_backward_sets) {
        const BitSet* set = b->Ext->BackwardBBlocks;
        return set && a->Ext->DFN_No >= 1 && (uint32_t)a->Ext->DFN_No <= BitSet_Size(set) &&
               BitSet_Contains(set, (uint32_t)a->Ext->DFN_No - 1);
    }
    /* Search backwards from b along forward edges. */
    ++g_search_stamp;
    std::vector<const BBlock*> stack{b};
    const_cast<BBlock*>(b)->Ext->WalkStamp = g_search_stamp;
    while (!stack.empty()) {
        const BBlock* x = stack.back();
        stack.pop_back();
        if (x->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY)
            continue;
        for (BBlockEdge* e = x->HeadPredList; e; e = e->Next) {
            BBlock* p = e->BBlock_;
            if (!forward_pred(p, x))
                continue;
            if (p == a || (header_of_other_loop(p, x) && in_loop_of(a, p)))
                return 1;
            if (p->Ext->WalkStamp != g_search_stamp) {
                p->Ext->WalkStamp = g_search_stamp;
                stack.push_back(p);
            }
        }
    }
    return 0;
}

int CflowNodePrecedes(const ILNode* node1, const ILNode* node2)
{
    const BBlock* b1 = IL_GetBBlockOfNode(node1);
    if (!b1) CFLOW_ERROR("node1がBBにつながってない");
    const BBlock* b2 = IL_GetBBlockOfNode(node2);
    if (!b2) CFLOW_ERROR("node2がBBにつながってない");
    if (b1 != b2)
        return CflowIsBackwardBBlock(b1, b2);
    const ILNode* h1 = IL_GetStmtHead(node1);
    const ILNode* h2 = IL_GetStmtHead(node2);
    if (!h1 || !h2 || h1 == h2)
        return 0;
    const auto* o1 = IL_WordPtr<StmtNumber>(h1, IL_WORD_STMT_ORDER);
    const auto* o2 = IL_WordPtr<StmtNumber>(h2, IL_WORD_STMT_ORDER);
    return o1 && o2 && o1->Order < o2->Order;
}

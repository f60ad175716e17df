/*
 * The sparse bit-vector solver of a scope (see sparse_flow.h).  Node 0 is a
 * root above every block that receives nothing (a scope boundary, a block
 * without predecessors in the scope, a block the boundaries do not reach):
 * its output is the empty set, so an edge from it never changes a union and
 * the answers are those of the graph without it.  Dominators follow Cooper,
 * Harvey and Kennedy's iteration in reverse post-order; a kept block's input
 * is read from the kept block nearest above each of its predecessors in the
 * dominator tree, found by a climb of the tree that notes its answer on the
 * nodes it passes.
 */
#include "ANALYZE/DFLOW/sparse_flow.h"

#include <algorithm>

#include "Option/kx_option.h"

struct SparseFlowMarks {
    std::vector<uint64_t> mark;
    std::vector<int32_t> slot_of;
    std::vector<uint64_t> above_mark; /* the window whose answer above_slot is */
    std::vector<int32_t> above_slot;
};

namespace {

bool in_scope(const BBlock* b) { return b && b->Ext && b->Ext->BelongingScope == current_scope && b->Ext->DFN_No > 0; }

int32_t node_in(const std::vector<BBlock*>& block, const BBlock* b)
{
    const int32_t v = b->Ext->DFN_No;
    return v > 0 && (size_t)v < block.size() && block[(size_t)v] == b ? v : -1;
}

/* All that a graph is made from: the scope's blocks by number and the inputs
 * of each in the problem's direction (a boundary block has none). */
void read_scope(bool backward, std::vector<BBlock*>& block, std::vector<int32_t>& edge)
{
    int32_t n = 0;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
        n = b->Ext->DFN_No > n ? b->Ext->DFN_No : n;
    block.assign((size_t)n + 1, nullptr);
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
        if (b->Ext->DFN_No > 0)
            block[(size_t)b->Ext->DFN_No] = b;
    edge.clear();
    const uint32_t boundary = backward ? EXT_BB_SCOPE_EXIT : EXT_BB_SCOPE_ENTRY;
    for (int32_t v = 1; v <= n; ++v) {
        const BBlock* b = block[(size_t)v];
        if (b && !(b->Ext->BlockFlags & boundary))
            for (const BBlockEdge* e = backward ? b->HeadSuccList : b->HeadPredList; e; e = e->Next)
                if (in_scope(e->BBlock_) && node_in(block, e->BBlock_) > 0)
                    edge.push_back(e->BBlock_->Ext->DFN_No);
        edge.push_back(-1);
    }
}

void dominators(SparseFlowGraph& g, const std::vector<int32_t>& order)
{
    g.idom.assign(g.rpo.size(), -1);
    g.idom[0] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 1; k < order.size(); ++k) {
            const int32_t v = order[k];
            int32_t d = -1;
            for (int32_t i = g.pred_start[(size_t)v]; i < g.pred_start[(size_t)v + 1]; ++i) {
                int32_t p = g.preds[(size_t)i];
                if (g.idom[(size_t)p] < 0)
                    continue;
                if (d < 0) {
                    d = p;
                    continue;
                }
                while (p != d) {
                    while (g.rpo[(size_t)p] > g.rpo[(size_t)d])
                        p = g.idom[(size_t)p];
                    while (g.rpo[(size_t)d] > g.rpo[(size_t)p])
                        d = g.idom[(size_t)d];
                }
            }
            if (d != g.idom[(size_t)v]) {
                g.idom[(size_t)v] = d;
                changed = true;
            }
        }
    }
}

std::shared_ptr<SparseFlowGraph> make_graph(bool backward, std::vector<BBlock*> block_by_node, std::vector<int32_t> edges)
{
    auto graph = std::make_shared<SparseFlowGraph>();
    SparseFlowGraph& g = *graph;
    g.backward = backward;
    g.block = std::move(block_by_node);
    g.edge = std::move(edges);
    const int32_t n = (int32_t)g.block.size() - 1;

    std::vector<std::vector<int32_t>> in((size_t)n + 1), out((size_t)n + 1);
    size_t at = 0;
    for (int32_t v = 1; v <= n; ++v) {
        for (; g.edge[at] >= 0; ++at)
            in[(size_t)v].push_back(g.edge[at]);
        ++at;
        if (!g.block[(size_t)v])
            continue;
        if (in[(size_t)v].empty())
            in[(size_t)v].push_back(0);
        for (int32_t p : in[(size_t)v])
            out[(size_t)p].push_back(v);
    }

    /* post-order from the root; what it does not reach hangs from the root too */
    std::vector<int32_t> post;
    post.reserve((size_t)n + 1);
    std::vector<char> seen((size_t)n + 1, 0);
    std::vector<std::pair<int32_t, size_t>> stack;
    const auto walk = [&](int32_t from) {
        seen[(size_t)from] = 1;
        stack.push_back({from, 0});
        while (!stack.empty()) {
            auto& [v, i] = stack.back();
            if (i < out[(size_t)v].size()) {
                const int32_t w = out[(size_t)v][i++];
                if (!seen[(size_t)w]) {
                    seen[(size_t)w] = 1;
                    stack.push_back({w, 0});
                }
            } else {
                post.push_back(v);
                stack.pop_back();
            }
        }
    };
    seen[0] = 1;
    for (int32_t v : out[0])
        if (!seen[(size_t)v])
            walk(v);
    for (int32_t v = 1; v <= n; ++v)
        if (g.block[(size_t)v] && !seen[(size_t)v]) {
            in[(size_t)v].push_back(0);
            out[0].push_back(v);
            walk(v);
        }
    post.push_back(0);
    std::vector<int32_t> order(post.rbegin(), post.rend());
    g.rpo.assign((size_t)n + 1, -1);
    for (size_t i = 0; i < order.size(); ++i)
        g.rpo[(size_t)order[i]] = (int32_t)i;

    g.pred_start.assign((size_t)n + 2, 0);
    for (int32_t v = 0; v <= n; ++v) {
        g.pred_start[(size_t)v] = (int32_t)g.preds.size();
        if (v > 0 && g.block[(size_t)v])
            g.preds.insert(g.preds.end(), in[(size_t)v].begin(), in[(size_t)v].end());
    }
    g.pred_start[(size_t)n + 1] = (int32_t)g.preds.size();
    dominators(g, order);

    g.frontier.assign((size_t)n + 1, {});
    for (int32_t v = 1; v <= n; ++v) {
        if (g.pred_start[(size_t)v + 1] - g.pred_start[(size_t)v] < 2)
            continue;
        for (int32_t i = g.pred_start[(size_t)v]; i < g.pred_start[(size_t)v + 1]; ++i)
            for (int32_t r = g.preds[(size_t)i]; r != g.idom[(size_t)v]; r = g.idom[(size_t)r]) {
                std::vector<int32_t>& f = g.frontier[(size_t)r];
                if (f.empty() || f.back() != v)
                    f.push_back(v);
            }
    }

    /* pre-order intervals of the dominator tree */
    std::vector<int32_t> child_start((size_t)n + 2, 0), children((size_t)n + 1, 0);
    for (int32_t v = 1; v <= n; ++v)
        if (g.block[(size_t)v])
            ++child_start[(size_t)g.idom[(size_t)v] + 1];
    for (int32_t v = 0; v <= n; ++v)
        child_start[(size_t)v + 1] += child_start[(size_t)v];
    std::vector<int32_t> fill(child_start.begin(), child_start.end() - 1);
    for (int32_t v = 1; v <= n; ++v)
        if (g.block[(size_t)v])
            children[(size_t)fill[(size_t)g.idom[(size_t)v]]++] = v;
    g.pre.assign((size_t)n + 1, -1);
    g.last.assign((size_t)n + 1, -1);
    int32_t counter = 0;
    std::vector<std::pair<int32_t, int32_t>> dfs{{0, child_start[0]}};
    g.pre[0] = counter++;
    while (!dfs.empty()) {
        auto& [v, i] = dfs.back();
        if (i < child_start[(size_t)v + 1]) {
            const int32_t w = children[(size_t)i++];
            g.pre[(size_t)w] = counter++;
            dfs.push_back({w, child_start[(size_t)w]});
        } else {
            g.last[(size_t)v] = counter - 1;
            dfs.pop_back();
        }
    }
    return graph;
}

/* The kept graph of each direction (forward, backward), the scope it was
 * read from and the block graph's change count at that read. */
std::shared_ptr<const SparseFlowGraph> kept_graph[2];
const Scope* kept_scope[2];
uint64_t kept_changes[2];
int32_t hold_depth = 0;
bool read_in_hold[2]; /* the kept graph of the direction is the scope's, in this hold */

/* Marks of solvers that ended, for the next ones; every window of every
 * solver has a stamp of its own. */
std::vector<std::unique_ptr<SparseFlowMarks>> spare_marks;
uint64_t window_stamp;

/* Set pools of solvers that ended: their words are zero outside each set's
 * range, which the next window's clearing takes back to nothing. */
std::vector<std::vector<BlockSets>> spare_pools;

void clear_words(BitSet* set, std::vector<uint32_t>& at, uint32_t& lo, uint32_t& hi)
{
    for (uint32_t w : at)
        set[1 + w] = 0u;
    at.clear();
    lo = hi = 0;
}

/* A pool entry ready for sets of the given width: empty, no kills. */
void prepare(BlockSets& s, uint32_t width)
{
    const uint32_t words = (width + 31) / 32;
    if (s.words.size() < 3 * ((size_t)words + 1)) {
        s.words.assign(3 * ((size_t)words + 1), 0u);
        s.GEN = s.words.data();
        s.RIN = s.GEN + words + 1;
        s.ROUT = s.RIN + words + 1;
        s.gen_lo = s.gen_hi = s.rin_lo = s.rin_hi = s.rout_lo = s.rout_hi = 0;
        s.gen_at.clear();
        s.rin_at.clear();
        s.rout_at.clear();
    } else {
        clear_words(s.GEN, s.gen_at, s.gen_lo, s.gen_hi);
        clear_words(s.RIN, s.rin_at, s.rin_lo, s.rin_hi);
        clear_words(s.ROUT, s.rout_at, s.rout_lo, s.rout_hi);
    }
    s.GEN[0] = s.RIN[0] = s.ROUT[0] = width;
    s.kills.clear();
}

void widen(uint32_t& lo, uint32_t& hi, uint32_t word)
{
    if (lo >= hi) {
        lo = word;
        hi = word + 1;
    } else {
        lo = word < lo ? word : lo;
        hi = word + 1 > hi ? word + 1 : hi;
    }
}

} // namespace

uint64_t SparseFlow::reused_builds;
uint64_t SparseFlow::counted_builds;
uint64_t SparseFlow::held_builds;

SparseFlowHold::SparseFlowHold()
{
    if (hold_depth++ == 0)
        read_in_hold[0] = read_in_hold[1] = false;
}

SparseFlowHold::~SparseFlowHold()
{
    if (--hold_depth == 0)
        read_in_hold[0] = read_in_hold[1] = false;
}

void SparseFlow::forget_graphs()
{
    kept_graph[0].reset();
    kept_graph[1].reset();
    spare_marks.clear();
    spare_pools.clear();
}

void SparseFlow::gen(BlockSets& s, uint32_t bit)
{
    BitSet_Add(s.GEN, bit);
    const uint32_t w = bit / 32;
    widen(s.gen_lo, s.gen_hi, w);
    if (s.gen_at.empty() || s.gen_at.back() < w) {
        s.gen_at.push_back(w);
    } else {
        const auto at = std::lower_bound(s.gen_at.begin(), s.gen_at.end(), w);
        if (*at != w)
            s.gen_at.insert(at, w);
    }
}

void SparseFlow::ungen(BlockSets& s, uint32_t bit) { BitSet_Remove(s.GEN, bit); }

void SparseFlow::kill(BlockSets& s, uint32_t first, uint32_t last)
{
    if (first <= last)
        s.kills.push_back({first, last});
}

bool SparseFlow::survives(const BlockSets& s, uint32_t bit)
{
    for (const auto& [first, last] : s.kills)
        if (first <= bit && bit <= last)
            return false;
    return true;
}

int32_t SparseFlow::node_of(const BBlock* b) const { return node_in(graph->block, b); }

void SparseFlow::build(bool backward_problem, uint32_t set_width, MemSection* set_section)
{
    backward = backward_problem;
    width = set_width;
    section = set_section;
    if (pool.empty() && !spare_pools.empty()) {
        pool = std::move(spare_pools.back());
        spare_pools.pop_back();
    }
    static std::vector<BBlock*> block;
    static std::vector<int32_t> edge;
    const int d = backward ? 1 : 0;
    std::shared_ptr<const SparseFlowGraph>& kept = kept_graph[d];
    bool& read = read_in_hold[d];
    const bool held = hold_depth > 0 && read && kept;
    const bool counted = !held && kept && kept_scope[d] == current_scope && kept_changes[d] == BBlock_GraphChanges;
    if ((!held && !counted) || opt_dflow_test)
        read_scope(backward, block, edge);
    if (held) {
        ++held_builds;
        if (opt_dflow_test && !(*make_graph(backward, block, edge) == *kept))
            DFLOW_ERROR("保持中のフローグラフが作り直したものと違う");
    } else if (counted) {
        ++reused_builds;
        ++counted_builds;
        if (opt_dflow_test && !(kept->block == block && kept->edge == edge))
            DFLOW_ERROR("変更数に数えられないフローグラフの変更がある");
        if (opt_dflow_test && !(*make_graph(backward, block, edge) == *kept))
            DFLOW_ERROR("再利用したフローグラフが作り直したものと違う");
    } else if (kept && kept->block == block && kept->edge == edge) {
        ++reused_builds;
        if (opt_dflow_test && !(*make_graph(backward, block, edge) == *kept))
            DFLOW_ERROR("再利用したフローグラフが作り直したものと違う");
    } else {
        kept = make_graph(backward, block, edge);
    }
    if (!held) {
        kept_scope[d] = current_scope;
        kept_changes[d] = BBlock_GraphChanges;
    }
    read = hold_depth > 0;
    graph = kept;
    const size_t nodes_count = graph->block.size();
    if (!marks) {
        if (spare_marks.empty()) {
            marks = std::make_unique<SparseFlowMarks>();
        } else {
            marks = std::move(spare_marks.back());
            spare_marks.pop_back();
        }
    }
    if (marks->mark.size() < nodes_count) {
        marks->mark.resize(nodes_count, 0);
        marks->slot_of.resize(nodes_count, -1);
        marks->above_mark.resize(nodes_count, 0);
        marks->above_slot.resize(nodes_count, -1);
    }
    stamp = ++window_stamp; /* no window yet */
}

SparseFlow::SparseFlow() = default;

SparseFlow::~SparseFlow()
{
    if (marks)
        spare_marks.push_back(std::move(marks));
    if (!pool.empty())
        spare_pools.push_back(std::move(pool));
}

void SparseFlow::begin()
{
    stamp = ++window_stamp;
    nodes.clear();
}

void SparseFlow::keep(const BBlock* b)
{
    const int32_t v = in_scope(b) ? node_of(b) : -1;
    if (v > 0 && marks->mark[(size_t)v] != stamp) {
        marks->mark[(size_t)v] = stamp;
        nodes.push_back(v);
    }
}

void SparseFlow::keep_all()
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
        keep(b);
}

void SparseFlow::close()
{
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int32_t y : graph->frontier[(size_t)nodes[i]])
            if (marks->mark[(size_t)y] != stamp) {
                marks->mark[(size_t)y] = stamp;
                nodes.push_back(y);
            }
    std::sort(nodes.begin(), nodes.end(), [this](int32_t a, int32_t b) { return graph->rpo[(size_t)a] < graph->rpo[(size_t)b]; });
    if (pool.size() < nodes.size())
        pool.resize(nodes.size());
    kept_sets.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
        marks->slot_of[(size_t)nodes[i]] = (int32_t)i;
        BlockSets& s = pool[i];
        s.block = graph->block[(size_t)nodes[i]];
        prepare(s, width);
        kept_sets.push_back(&s);
    }

    /* each predecessor outside the window is answered by the kept block
     * nearest above it in the dominator tree (none: the root's empty set),
     * found by a climb that notes its answer on every node it passes, so
     * that each node is climbed through once per window; a block's sources
     * are then each slot once, in slot order */
    sources.clear();
    source_start.assign(nodes.size() + 1, 0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        source_start[i] = (int32_t)sources.size();
        const int32_t v = nodes[i];
        for (int32_t k = graph->pred_start[(size_t)v]; k < graph->pred_start[(size_t)v + 1]; ++k) {
            const int32_t p = graph->preds[(size_t)k];
            if (p == 0)
                continue;
            const int32_t from = marks->mark[(size_t)p] == stamp ? marks->slot_of[(size_t)p] : kept_above(p);
            if (from >= 0)
                sources.push_back(from);
        }
        const auto first = sources.begin() + source_start[i];
        std::sort(first, sources.end());
        sources.erase(std::unique(first, sources.end()), sources.end());
    }
    source_start[nodes.size()] = (int32_t)sources.size();
}

int32_t SparseFlow::kept_above(int32_t p)
{
    climb.clear();
    int32_t answer = -1;
    for (int32_t v = p; v != 0; v = graph->idom[(size_t)v]) {
        if (marks->mark[(size_t)v] == stamp) {
            answer = marks->slot_of[(size_t)v];
            break;
        }
        if (marks->above_mark[(size_t)v] == stamp) {
            answer = marks->above_slot[(size_t)v];
            break;
        }
        climb.push_back(v);
    }
    for (int32_t v : climb) {
        marks->above_mark[(size_t)v] = stamp;
        marks->above_slot[(size_t)v] = answer;
    }
    return answer;
}

BlockSets* SparseFlow::find(const BBlock* b)
{
    const int32_t v = in_scope(b) ? node_of(b) : -1;
    return v > 0 && marks->mark[(size_t)v] == stamp ? &pool[(size_t)marks->slot_of[(size_t)v]] : nullptr;
}

int32_t SparseFlow::solve()
{
    /* A block is computed again only when the output of one of its sources
     * changed after it was last computed: its transfer is fixed, so the same
     * input would give the same output.  The passes and their answers are
     * those of recomputing every block, without the work of the passes that
     * only confirm.  Each set is worked on at its listed words alone. */
    const uint32_t words = (width + 31) / 32;
    next.assign((size_t)words, 0u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto& k = pool[i].kills;
        if (k.size() > 1) {
            std::sort(k.begin(), k.end());
            size_t out = 0;
            for (size_t j = 1; j < k.size(); ++j)
                if (k[j].first <= k[out].second + 1) {
                    if (k[j].second > k[out].second)
                        k[out].second = k[j].second;
                } else {
                    k[++out] = k[j];
                }
            k.resize(out + 1);
        }
    }
    changed_at.assign(nodes.size(), 0);
    computed_at.assign(nodes.size(), 0);
    uint32_t step = 0;
    int32_t passes = 0;
    for (bool changed = true; changed;) {
        changed = false;
        ++passes;
        for (size_t i = 0; i < nodes.size(); ++i) {
            bool stale = passes == 1;
            for (int32_t k = source_start[i]; k < source_start[i + 1] && !stale; ++k)
                stale = sources[(size_t)k] >= 0 && changed_at[(size_t)sources[(size_t)k]] > computed_at[i];
            if (!stale)
                continue;
            computed_at[i] = ++step;
            BlockSets& s = pool[i];
            BitSet* input = backward ? s.ROUT : s.RIN;
            BitSet* output = backward ? s.RIN : s.ROUT;
            std::vector<uint32_t>& in_at = backward ? s.rout_at : s.rin_at;
            std::vector<uint32_t>& out_at = backward ? s.rin_at : s.rout_at;
            uint32_t& in_lo = backward ? s.rout_lo : s.rin_lo;
            uint32_t& in_hi = backward ? s.rout_hi : s.rin_hi;
            uint32_t& out_lo = backward ? s.rin_lo : s.rout_lo;
            uint32_t& out_hi = backward ? s.rin_hi : s.rout_hi;
            clear_words(input, in_at, in_lo, in_hi);
            bool ascending = true;
            for (int32_t k = source_start[i]; k < source_start[i + 1]; ++k)
                if (sources[(size_t)k] >= 0) {
                    const BlockSets& from = pool[(size_t)sources[(size_t)k]];
                    const BitSet* set = backward ? from.RIN : from.ROUT;
                    for (uint32_t w : backward ? from.rin_at : from.rout_at) {
                        const uint32_t x = set[1 + w];
                        if (!x)
                            continue;
                        if (!input[1 + w]) {
                            ascending = ascending && (in_at.empty() || in_at.back() < w);
                            in_at.push_back(w);
                        }
                        input[1 + w] |= x;
                    }
                }
            if (!ascending)
                std::sort(in_at.begin(), in_at.end());
            if (!in_at.empty()) {
                in_lo = in_at.front();
                in_hi = in_at.back() + 1;
            }
            /* next = (input less the kills) | GEN, at the words of either */
            next_at.clear();
            for (size_t a = 0, g = 0; a < in_at.size() || g < s.gen_at.size();) {
                if (g == s.gen_at.size() || (a < in_at.size() && in_at[a] < s.gen_at[g]))
                    next_at.push_back(in_at[a++]);
                else if (a == in_at.size() || s.gen_at[g] < in_at[a])
                    next_at.push_back(s.gen_at[g++]);
                else {
                    next_at.push_back(in_at[a++]);
                    ++g;
                }
            }
            auto k = s.kills.begin();
            for (uint32_t w : next_at) {
                uint32_t x = input[1 + w];
                if (x && k != s.kills.end()) {
                    const uint32_t first_bit = w * 32, last_bit = first_bit + 31;
                    while (k != s.kills.end() && k->second < first_bit)
                        ++k;
                    for (auto r = k; r != s.kills.end() && r->first <= last_bit; ++r) {
                        uint32_t m = 0xFFFFFFFFu;
                        if (r->first > first_bit)
                            m &= 0xFFFFFFFFu << (r->first - first_bit);
                        if (r->second < last_bit)
                            m &= 0xFFFFFFFFu >> (last_bit - r->second);
                        x &= ~m;
                    }
                }
                next[w] = x;
            }
            for (uint32_t w : s.gen_at)
                next[w] |= s.GEN[1 + w];
            size_t kept_words = 0;
            for (uint32_t w : next_at)
                if (next[w])
                    next_at[kept_words++] = w;
                else
                    next[w] = 0u;
            next_at.resize(kept_words);
            bool same = true;
            for (size_t j = 0; j < next_at.size() && same; ++j)
                same = output[1 + next_at[j]] == next[next_at[j]];
            if (same) {
                size_t nonzero = 0;
                for (uint32_t w : out_at)
                    nonzero += output[1 + w] != 0u;
                same = nonzero == next_at.size();
            }
            if (!same) {
                for (uint32_t w : out_at)
                    output[1 + w] = 0u;
                for (uint32_t w : next_at)
                    output[1 + w] = next[w];
                out_at = next_at;
                out_lo = out_at.empty() ? 0 : out_at.front();
                out_hi = out_at.empty() ? 0 : out_at.back() + 1;
                changed_at[i] = ++step; /* after its own reading: a block may be its own source */
                changed = true;
            }
            for (uint32_t w : next_at)
                next[w] = 0u;
        }
    }
    return passes;
}

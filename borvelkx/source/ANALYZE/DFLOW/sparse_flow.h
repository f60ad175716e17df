/*
 * Sparse solution of the bit-vector problems of one scope (reaching
 * references, the outside marks, variables read before they are defined).
 *
 * A block that holds no reference of the Objects being solved passes its input
 * on unchanged, so its answer is the answer of the nearest block above it in
 * the dominator tree of the problem's direction that changes something or
 * where differing answers meet.  Each window therefore keeps sets only for the
 * blocks it is given (those with a reference of its Objects, and the blocks
 * the caller will ask about) and for the iterated dominance frontier of those,
 * and passes over them in reverse post-order until nothing changes.  The
 * graph, its dominators and frontiers are built once per solution; a window
 * then costs time in proportion to the blocks it keeps (and a sort of them),
 * not to the size of the scope, and the answers are those of the classic
 * solution over every block.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_SPARSE_FLOW_H
#define BORVELKX_ANALYZE_DFLOW_SPARSE_FLOW_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"

/* The sets of one kept block.  GEN, RIN and ROUT are bit sets whose words
 * outside [lo, hi) (counted from the first data word) are zero, and whose
 * words that may be nonzero are listed, ascending, in gen_at, rin_at and
 * rout_at: a set of an Object defined in every block of a long chain holds a
 * bit near its start and one near its own block, and working on its whole
 * range would cost the chain's length at every block.  The bits that do not
 * survive the block are kept as ranges of bits (kills), so that a block that
 * kills a long range of one Object costs one entry, not the range's words.
 * The sets are written through SparseFlow::gen, ungen and kill, which keep
 * the ranges and lists.  Forward problems flow RIN -> ROUT, backward ones
 * ROUT -> RIN. */
struct BlockSets {
    BBlock* block = nullptr;
    BitSet* GEN = nullptr;
    BitSet* RIN = nullptr;
    BitSet* ROUT = nullptr;
    uint32_t gen_lo = 0, gen_hi = 0, rin_lo = 0, rin_hi = 0, rout_lo = 0, rout_hi = 0;
    std::vector<uint32_t> gen_at, rin_at, rout_at; /* the words that may be nonzero */
    std::vector<std::pair<uint32_t, uint32_t>> kills; /* first and last bit */
    std::vector<uint32_t> words;                      /* the three sets' storage */
};

/* The graph of one scope in one direction, with its dominator tree and
 * frontiers.  It is a function of the scope's numbered blocks and of each
 * block's flow inputs alone (edge) and is reused while those stay the same. */
struct SparseFlowGraph {
    bool backward = false;
    std::vector<BBlock*> block;                 /* by node; node 0 is the root */
    std::vector<int32_t> edge;                  /* each block's inputs, then -1 */
    std::vector<int32_t> pred_start, preds;     /* problem-direction predecessors */
    std::vector<int32_t> rpo;                   /* position in reverse post-order */
    std::vector<int32_t> idom, pre, last;       /* dominator tree and its intervals */
    std::vector<std::vector<int32_t>> frontier; /* dominance frontiers */

    bool operator==(const SparseFlowGraph&) const = default;
};

/* An analysis that changes no block, edge, number, scope boundary or scope
 * while it runs holds one: within the outermost hold, the scope read (or
 * found unchanged) by one build in a direction serves every later build in
 * that direction, which takes the kept graph without reading the scope
 * again.  Under dflow,test such a build is also compared with a fresh one. */
class SparseFlowHold {
public:
    SparseFlowHold();
    ~SparseFlowHold();
    SparseFlowHold(const SparseFlowHold&) = delete;
    SparseFlowHold& operator=(const SparseFlowHold&) = delete;
};

struct SparseFlowMarks;

class SparseFlow {
public:
    /* The blocks of the current scope and their flow edges: a scope entry
     * (forward) or exit (backward) receives nothing from outside the scope.
     * The graph of the last build in each direction is kept and taken again
     * when the scope's blocks, their numbers and their edges are unchanged:
     * each re-analysis builds the sets of the same graph, and the dominators
     * cost most of a build.  While the block graph's change count
     * (BBlock_GraphChanges) is the one the kept graph was read at, in the
     * same scope, the graph is taken without reading the scope.  Under
     * dflow,test every reused graph is compared with a fresh build. */
    SparseFlow();
    ~SparseFlow();
    SparseFlow(const SparseFlow&) = delete;
    SparseFlow& operator=(const SparseFlow&) = delete;
    void build(bool backward, uint32_t width, MemSection* section);

    /* Builds that reused a kept graph, for the tests of the reuse. */
    static uint64_t reused_builds;
    /* Those of them that took it by the change count, without a read. */
    static uint64_t counted_builds;
    /* Builds that took a kept graph without reading the scope (in a hold). */
    static uint64_t held_builds;
    /* Drops the kept graphs (their memory). */
    static void forget_graphs();

    /* A window: keep() the blocks that matter, then close() adds the meeting
     * blocks and gives every kept block empty GEN, RIN and ROUT and no
     * kills.  The sets' storage outlives the solver, and a window clears
     * only the words the last use of each wrote. */
    void begin();
    void keep(const BBlock* b);
    void keep_all();
    void close();
    BlockSets* find(const BBlock* b);
    /* GEN gets (loses) a bit; the bits first..last do not survive the block. */
    static void gen(BlockSets& s, uint32_t bit);
    static void ungen(BlockSets& s, uint32_t bit);
    static void kill(BlockSets& s, uint32_t first, uint32_t last);
    /* Whether the bit survives the block (after solve(), which sorts the kills). */
    static bool survives(const BlockSets& s, uint32_t bit);
    const std::vector<BlockSets*>& kept() const { return kept_sets; }
    /* Passes until nothing changes; returns their count. */
    int32_t solve();

private:
    bool backward = false;
    uint32_t width = 0;
    MemSection* section = nullptr;
    std::shared_ptr<const SparseFlowGraph> graph;

    /* The window marks by node, taken from a store that outlives the solver
     * (a solver is made per analysis, and clearing marks as long as the
     * scope at each would cost the scope's size per re-analysis): a stamp
     * that grows over all solvers marks the kept nodes of a window, and a
     * node's slot counts only where its mark is the current stamp. */
    std::unique_ptr<SparseFlowMarks> marks;
    uint64_t stamp = 0;
    std::vector<int32_t> nodes;       /* kept nodes of the window */
    std::vector<BlockSets> pool;      /* reused from window to window and solver to solver */
    std::vector<uint32_t> next;       /* the transfer's result, zero outside next_at */
    std::vector<uint32_t> next_at;    /* its words that are nonzero, ascending */
    std::vector<BlockSets*> kept_sets;
    std::vector<int32_t> source_start, sources; /* slots whose output flows in */
    std::vector<int32_t> climb; /* work list of kept_above() */
    std::vector<uint32_t> changed_at, computed_at; /* steps of solve() */

    int32_t node_of(const BBlock* b) const;
    /* The slot of the kept node nearest above p (not kept) in the dominator
     * tree, or -1. */
    int32_t kept_above(int32_t p);
};

#endif

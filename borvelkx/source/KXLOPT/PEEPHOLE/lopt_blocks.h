/*
 * The blocks that the passes on physical registers visit while one scope is
 * optimized.
 *
 * What such a pass finds in a block of another scope stays as it was until
 * the block, its record (lopt_regs.h) or what is live at its end changes, so
 * the table numbers the function's blocks in their sequence and keeps, for
 * each pass, the blocks it has settled since.  A pass visits the blocks of
 * the scope, the prologue and epilogue blocks and the blocks it has not
 * settled, in their sequence, and does not look at the others: a scope's
 * optimization costs what the scope holds and what changed around it, not
 * what the whole function holds.  The table is made again whenever the chain
 * of blocks, an edge, a block's kind or its scope is not the one it was made
 * from; every block is then unsettled.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_BLOCKS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_BLOCKS_H

#include <cstdint>
#include <vector>

struct BBlock;
struct Scope;

enum LoptVisitor : int32_t {
    LOPT_VISIT_DEAD_CODE,
    LOPT_VISIT_COPIES,
    LOPT_VISIT_SELF_COPIES,
    LOPT_VISIT_LOAD_STORE,
    LOPT_VISITORS
};

struct LoptBlockTable {
    std::vector<BBlock*> blocks; /* the function's blocks in sequence */
    /* the successors of block i are succ[succ_start[i]] .. succ[succ_start[i + 1] - 1],
     * -1 for a block outside the chain */
    std::vector<int32_t> succ, succ_start;
    uint64_t made = 0; /* distinct for each table made */
    /* the number of a block, or -1 */
    int32_t index(const BBlock* b) const;
};

/* The table, brought up to date with the function's blocks; null where no
 * scope is being optimized (a pass then visits every block). */
const LoptBlockTable* LoptBlocks(void);
/* The blocks whose statements may have changed since the last call (those
 * of the scope, the prologue and epilogue blocks, those a pass changed and
 * those of the scopes whose optimization began or ended since), in
 * sequence; every block of a new table. */
std::vector<int32_t> LoptTakeChangedBlocks(void);
/* The blocks every pass visits: the scope's, the prologue and epilogue
 * blocks, in sequence. */
const std::vector<int32_t>& LoptOwnBlocks(void);
/* The blocks pass v visits, in sequence. */
std::vector<int32_t> LoptBlocksToVisit(LoptVisitor v);
/* Pass v found nothing to do in block i: it passes over it until the block
 * is unsettled. */
void LoptSettleBlock(int32_t i, LoptVisitor v);
/* What is live at the end of block i changed: every pass visits it again. */
void LoptUnsettleBlock(int32_t i);
/* Pass v visits every block again. */
void LoptUnsettleAll(LoptVisitor v);

/* Hooks of the block records (lopt_regs.cpp). */
void LoptBlocksRecordMade(const BBlock* b);
void LoptBlocksRecordChanged(const BBlock* b);
void LoptBlocksScopeBegins(const Scope* s, bool first_of_function);
void LoptBlocksScopeEnds(void);

#endif

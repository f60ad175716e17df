/*
 * The working state that the allocation data flow shares with the live-range
 * builder: the chunk width, the scope's block order with its in-scope edges
 * (by BBNo), the two working sections and the chunk's bit helpers.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_DATAFLOW_STATE_H
#define BORVELKX_KXLOPT_ALLOC_RA_DATAFLOW_STATE_H

#include <cstdint>
#include <vector>

#include "KXLOPT/ALLOC/ra_dataflow.h"

namespace raDataFlowState {
extern int32_t width;
extern std::vector<int32_t> order;
extern std::vector<std::vector<int32_t>> successors, predecessors;
extern MemSection *bitset_section, *bbset_section;

bool localMode(void);
bool isAliased(int32_t var_no);
bool inChunk(int32_t var_no);
uint32_t bitOf(int32_t var_no);
bool has(const BitSet* set, int32_t var_no);
void add(BitSet* set, int32_t var_no);
void remove(BitSet* set, int32_t var_no);
/* The scope's block order and edges from the block map. */
void buildGraph(void);
bool blockFlag(int32_t block, uint32_t flag);
/* The blocks of the order, in order, at whose entry the chunk's variable
 * reaches and at whose exit it is live, as the last liveness solution left
 * ReachIn and LiveOut (empty for a variable outside the chunk).  Made for the
 * whole chunk at the first question after a solution, so that a variable's
 * live range costs the blocks it flows through rather than every block. */
const std::vector<int32_t>& throughBlocks(int32_t var_no);
} // namespace raDataFlowState

#endif

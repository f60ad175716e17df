/*
 * The allocation driver's entries that have no module of their own: the
 * division of a variable that found no register (within its block, or block
 * by block, through the allocator's own division; at its dummy references it
 * stays as it is), and the question whether a store was combined with its
 * update, which no pass of this back end does, so never.
 */
#include "KXLOPT/ALLOC/alloc_phases.h"

#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "BackMain/logical_error.h"

/* No store has been combined with its update before the combining passes exist. */
int isPredecrementStoreValue(const ILNode*) { return 0; }

/* A variable that found no register is divided within its block, or block by
 * block; its division at its dummy references is not built: it stays as it
 * is. */
void divideLocalVariable(int32_t var_no) { RA_DivideAfterAllocation(var_no); }
void divideLiveRange(int32_t var_no) { RA_DivideByBlocks(var_no); }
void divideAtDummyReferences(int32_t) {}

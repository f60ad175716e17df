/*
 * Folding additions of two loaded constants after allocation.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTLOADCONST_H
#define BORVELKX_KXLOPT_COMBINE_LOPTLOADCONST_H

#include <cstdint>

struct ILNode;

/* x := x + b, x last set by a constant load read only here and b by
 * another in the block, becomes one load of the sum. */
int32_t foldLoadConstAdd(ILNode* stmt);

#endif

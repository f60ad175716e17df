/*
 * Bit-field regions of the MIL: a BITFIELD node whose region flag is set
 * stands for the whole storage unit (1, 2 or 4 bytes) that holds the bit
 * field below it.  The data-flow analysis gives each such unit an Object of
 * its own and asks here where the unit lies.
 */
#ifndef BORVELKX_MILGEN_BIT_REGION_H
#define BORVELKX_MILGEN_BIT_REGION_H

#include <cstdint>

#include "IL_Tree/node_mgr.h"

/* The region word of a BITFIELD node: bit 0 the region flag, bits 1 to 4 its
 * size in bytes. */
enum { BITFIELD_REGION_WORD = 3, BITFIELD_IS_REGION = 1u, BITFIELD_REGION_SIZE_SHIFT = 1 };

/* 1 when the node is a BITFIELD marked as a region, else 0. */
int IsBitRegion(const ILNode* node);
/* The region's size: 1, 2 or 4 bytes. */
int32_t GetBitRegionSize(const ILNode* node);
/* The region's byte offset within the outermost variable that holds it. */
int32_t GetBitRegionOffset(const ILNode* node);

#endif

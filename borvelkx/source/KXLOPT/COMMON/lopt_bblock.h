/*
 * The low-level optimizer's record of a basic block: the zero-filled record
 * that the block's ExtendedBBlock points to (Ext_Lopt), made with the
 * extension by the control-flow set-up and by the block constructor.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPT_BBLOCK_H
#define BORVELKX_KXLOPT_COMMON_LOPT_BBLOCK_H

#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"

struct LoptBBlockRecord {
    /* The node-sequence mark: 1 asks the node-sequence peephole after the
     * block layout to rewrite the block, which clears it afterwards; the
     * peephole inside the blocks clears it when it changes the block, and a
     * block merged into its predecessor hands it over. */
    int32_t NodeSequenceMark;
};

/* The record is allocated 16 bytes wide, zero-filled. */
static_assert(sizeof(LoptBBlockRecord) <= 16, "the low-level record of a block outgrew its allocation");

/* The block's record, or null for a block without an extension. */
inline LoptBBlockRecord* Lopt_BBlockRecord(const BBlock* b)
{
    return b && b->Ext ? static_cast<LoptBBlockRecord*>(b->Ext->Ext_Lopt) : nullptr;
}

#endif

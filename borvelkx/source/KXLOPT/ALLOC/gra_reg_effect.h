/*
 * The register effect of a call as global register allocation describes it:
 * the registers the call reads, those it writes, and a third set, each a bit
 * set indexed by register number (below 102).  The sets are shared: callers
 * may add registers to them in place.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_GRA_REG_EFFECT_H
#define BORVELKX_KXLOPT_ALLOC_GRA_REG_EFFECT_H

#include "BackMain/bit_set.h"
#include "IL_Tree/node_mgr.h"

struct GraRegEffect {
    BitSet* Read;
    BitSet* Written;
    BitSet* Third;
};

GraRegEffect* graGetCallRegEffect(const ILNode* call);
struct FunctionRecord;
/* Registers a register effect of a function (kind 1: its result register). */
void graGetRoutineRegEffect(FunctionRecord* function, int32_t kind, int32_t reg);

#endif

/*
 * The register effects that data flow asks of the register allocator once
 * registers are physical: for a call, the registers it reads, writes and
 * destroys (bit sets over register codes, 102 bits); for a function, the
 * registers live at its exit.  Both are cached for the compilation unit in
 * "&GRA_MemSection": one record per distinct callee, one set per function.
 * The sets are the cached ones: callers may add registers to them in place.
 */
#ifndef BORVELKX_MD_GRA_REG_EFFECT_H
#define BORVELKX_MD_GRA_REG_EFFECT_H

#include "BackMain/bit_set.h"
#include "IL_Tree/node_mgr.h"

/* Read is the use set, Written the definition set, Third the kill set. */
struct GraRegEffect {
    BitSet* Read;
    BitSet* Written;
    BitSet* Third;
};

enum { GRA_REG_SET_BITS = 102 };

/* The unit's section of the caches, made by the unit driver. */
extern MemSection* GRA_MemSection;

/* Set by the allocation driver once the registers of the scope are final;
 * until then every call touches no physical register. */
extern int32_t RA_AllocationDone;

void graResetRegEffects(void);
GraRegEffect* graGetCallRegEffect(const ILNode* call);
/* Whether the call may destroy the register of code (a register table code),
 * whatever RA_AllocationDone says and without entering the cache; *reads
 * tells whether the call reads it.  Every argument must have its register. */
bool graCallMayDestroy(const ILNode* call, uint32_t code, bool* reads);
struct FunctionRecord;
/* The return-register set of a function: R15, plus code when add is nonzero. */
BitSet* graGetReturnRegSet(FunctionRecord* function, int32_t add, int32_t code);
/* LIL generation's name for graGetReturnRegSet (kind 1: add the register). */
void graGetRoutineRegEffect(FunctionRecord* function, int32_t kind, int32_t reg);

#endif

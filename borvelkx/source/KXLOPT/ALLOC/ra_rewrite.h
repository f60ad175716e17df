/*
 * The rewrites of allocated LIL that make every statement fit the target:
 * the two-address and fixed-register fix-up, and the splitting of double and
 * accumulator memory accesses into their register halves.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_REWRITE_H
#define BORVELKX_KXLOPT_ALLOC_RA_REWRITE_H

#include <cstdint>

#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"

struct BBlock;

/* Small builders of the rewrites. */
inline void raSetOp(ILNode* n, int i, ILNode* child)
{
    IL_SetOp(n, i, child);
    if (child)
        IL_SetParent(child, n);
}
inline ILNode* raAssign(ILNode* dest, ILNode* src)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    raSetOp(a, 1, dest);
    raSetOp(a, 2, src);
    return a;
}
inline void raTypeOf(ILNode* n, const TypePair& t) { IL_SetNodeType(n, t.Attribute, t.TypeCode); }
inline ILNode* raTypedOp(int32_t kind, const TypePair& t, ILNode* a, ILNode* b = nullptr)
{
    ILNode* n = IL_NewNode(kind);
    raTypeOf(n, t);
    raSetOp(n, 1, a);
    if (b)
        raSetOp(n, 2, b);
    return n;
}
inline ILNode* raImmediate(int64_t v)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(n, v);
    return n;
}
inline bool raIsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
/* A register leaf as the allocator's builder makes it: the code of the row
 * (a single half is its FR register), the class field for floating and DSP
 * registers. */
ILNode* raRowRegLeaf(int32_t reg_no, int32_t identifier);
/* B = INT_ADD(B, k) on a copy of the base leaf; an update of R15 records its stack change. */
ILNode* raAddToBase(const ILNode* base, int32_t k);
/* Marks a block rewritten by the allocator's fix-ups. */
void raMarkBlockChanged(BBlock* block);

/* The register (number, identifier) a leaf carries or requires; false when none. */
bool raRegOfAnyLeaf(const ILNode* leaf, int32_t* reg_no, int32_t* identifier);
/* A copy of one register into another, with the copy kind the two register
 * files need; the new use and definition leaves through the pointers. */
ILNode* raRegCopyStmt(int32_t from_no, int32_t from_id, int32_t to_no, int32_t to_id, ILNode** src_leaf,
                      ILNode** dst_leaf);
void makeTwoAddress(ILNode* stmt);
void moveReturnValueToR0(ILNode* ret);
/* The fix-up of one statement, as checkRegForPower does it for each. */
void raFixStatementForPower(ILNode* stmt);

/* Splitting of double and accumulator accesses into halves. */
extern int32_t RA_DoubleWordSwap;
void splitDoubleLoad(ILNode* stmt);
void splitDoubleLoadFromSP(ILNode* stmt, ILNode* load, ILNode* dest);
void splitDoubleStore(ILNode* stmt);
enum { RA_SPLIT_LOAD = 0, RA_SPLIT_STORE = 1 };
void splitDoubleUpdateCombine(ILNode* stmt, int32_t which);
void splitAccumLoad(ILNode* stmt);
void splitAccumStore(ILNode* stmt);
void splitAccumAccessesOfFunction(void);
/* R0 = an access's offset: a copy of its index register, or its displacement
 * as a constant (an immediate when it fits the move, else a literal). */
ILNode* raOffsetIntoR0(const ILNode* offset);
/* The stack-pointer change in force at the statement the memory rewrite is at:
 * negative while a call's arguments are pushed, 0 outside the rewrite walk.
 * The stack-pointer pass after allocation rebases every frame offset by it, so
 * a frame offset v ends as the displacement v minus this change. */
int32_t raRewriteSpChange(void);

/* Double accesses to members of structures packed to bytes: byte by byte
 * through R0, R1, R3 and FPUL, or pushed and popped around the runtime
 * routine's transfer. */
int32_t isPack1Access(const ILNode* ref, int32_t is_store);
void storePackedDouble(ILNode* stmt);
void storePackedDoubleConst(ILNode* stmt, ILNode* constant);
void loadPackedDouble(ILNode* stmt);
void pushDoubleForRuntime(ILNode* stmt);
void popDoubleFromRuntime(ILNode* stmt);
ILNode* makeStackPushPop(int32_t reg_no, int32_t identifier, int32_t is_pop);

/* The post-allocation rewrite of registers and memory accesses. */
struct RA_CallArgRecord {
    ILNode* stmt;      /* a MACHINE_CALL, or a MACHINE_CODE node */
    int32_t position;  /* 1-based argument position */
    RA_CallArgRecord* next;
};
void legalizeMemDisplacement(ILNode* stmt, int32_t is_load);
void loadThroughR0(ILNode* stmt);
bool raIsPicAddressLoad(ILNode* stmt);
void markPicAddressLoad(ILNode* stmt);
void storeThroughR0(ILNode* stmt);
void splitDoubleCopy(ILNode* stmt, int32_t mode);
void rewriteHalfRegLeaves(ILNode* tree);
/* Step 1 of the rewrite for one statement, with the walk's state. */
/* With `pending`, a double constant load into a register the data flow
 * follows waits there until something flushes it (see ChangeDRtoFRforKX). */
void raChangeDRtoFRStatement(ILNode* stmt, ILNode** last_address_load, bool* changed, ILNode** pending = nullptr);

/* On a processor without FPU, every double temporary left for the block-local
 * allocator becomes two word temporaries of general registers. */
void raSplitWordPairDoubles(void);

#endif

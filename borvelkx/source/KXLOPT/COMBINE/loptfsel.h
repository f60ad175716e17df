/*
 * Moves from the T bit in place of branches (the pass entries are in
 * lopt_passes.h): the statement builders and the per-block workers.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTFSEL_H
#define BORVELKX_KXLOPT_COMBINE_LOPTFSEL_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* d = SPECIAL_COPY(use): MOVT, not yet in a block. */
ILNode* makeFselStmt(ILNode* d, ILNode* use);
/* PAIR(d, def) = SPECIAL_COPY[Not](use): SUBC of d with itself; d is
 * detached from its old place. */
ILNode* zx_makeSubcStmt(ILNode* d, ILNode* def, ILNode* use);

/* The block's only statement loads the constant value (1, 0 or -1) into an
 * integer variable, which goes to dest. */
int32_t blockHasOnlyFloatCopy(BBlock* bb, ILNode** dest, int32_t value);
int32_t makeFsel(BBlock* bb);
int32_t zx_makeMovtOrSubc(BBlock* bb);
int32_t hasEntrySense(BBlock* bb, int32_t sense);
int32_t hasEnoughConstPredsOfJoin(BBlock* bb);
int32_t blockHasOnlyBitAccsess(BBlock* bb, ILNode** dest, int32_t* bit, int32_t set);
int32_t zx_isSameLilmem(const ILNode* m1, const ILNode* m2);
int32_t zx_makeFselForCmod(BBlock* bb);
int32_t zx_makeFselExtForCmod(BBlock* bb);

#endif

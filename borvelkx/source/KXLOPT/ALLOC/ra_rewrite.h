/*
 * The rewrites of allocated LIL that make every statement fit the target:
 * the two-address and fixed-register fix-up, and the splitting of double and
 * accumulator memory accesses into their register halves.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_REWRITE_H
#define BORVELKX_KXLOPT_ALLOC_RA_REWRITE_H

#include <cstdint>

struct ILNode;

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

#endif

/*
 * Integral constants as immediate nodes: the phase entry,
 * useImmediateForIntegralConst, is declared with the other phases in
 * alloc_phases.h.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_IMMEDIATE_CONSTS_H
#define BORVELKX_KXLOPT_ALLOC_IMMEDIATE_CONSTS_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* The value and byte size of a LIL_CONST of an integral or pointer type
 * (1- and 2-byte values extended by their signedness); false for any other
 * type. */
bool getIntegralConstValue(const ILNode* leaf, int64_t* value, int32_t* size);
/* Rewrites the plain integral constants of one statement tree of a block. */
void replaceIntegralConst(BBlock* block, ILNode* tree);

#endif

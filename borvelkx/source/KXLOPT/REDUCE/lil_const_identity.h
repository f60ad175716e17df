/*
 * When two LIL leaves hold the same value, and a hashing key of an IMMEDIATE.
 * Wide values (field selector 3) that differ only in what the 13-bit low part
 * of a split constant absorbs count as equal.
 */
#ifndef BORVELKX_KXLOPT_REDUCE_LIL_CONST_IDENTITY_H
#define BORVELKX_KXLOPT_REDUCE_LIL_CONST_IDENTITY_H

#include <cstdint>

struct ILNode;

bool isSameLilNode(const ILNode* a, const ILNode* b);
uint32_t ImmediateKey(const ILNode* n);

#endif

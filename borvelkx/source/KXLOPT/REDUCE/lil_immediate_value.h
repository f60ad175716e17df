/*
 * The value of a LIL IMMEDIATE leaf, for the passes that key or compare
 * constants (the redundancy engine among them).
 */
#ifndef BORVELKX_KXLOPT_REDUCE_LIL_IMMEDIATE_VALUE_H
#define BORVELKX_KXLOPT_REDUCE_LIL_IMMEDIATE_VALUE_H

#include <cstdint>

struct ILNode;

/* The 64-bit value of an IMMEDIATE; any other node is an internal error. */
int64_t getImmediateValue(const ILNode* node);

#endif

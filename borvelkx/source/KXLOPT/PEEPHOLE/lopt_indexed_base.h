/*
 * The indirect indexed register addressing after allocation, and the
 * constant setter the folding passes share.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_INDEXED_BASE_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_INDEXED_BASE_H

#include <cstdint>

struct ILNode;

/* A run of R0 := #k; @(R0,Rb) from the statement on becomes Rf := #B;
 * Rf := Rf + Rb and @(k-B,Rf) when it pays. */
int32_t foldIndexedRun(ILNode* stmt, ILNode** next);
/* A statement strictly between the two nodes' statements holds a call. */
int32_t hasCallBetween(const ILNode* from, const ILNode* to);
/* The integer IMMEDIATE or LIL_CONST takes the value. */
void setConstantValue(ILNode* constant, int64_t value);

#endif

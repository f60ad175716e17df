/*
 * The rules of the T-bit patterns after allocation (MOVRT, NOTT, BLD).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_TBIT_AFTER_GRA_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_TBIT_AFTER_GRA_H

#include <cstdint>

struct ILNode;

/* Each answers 1 when it rewrote, and sets *next to the statement to visit
 * after the given one when it did. */
int32_t useReverseMovt(ILNode* stmt, ILNode** next);
int32_t movtXorToNottMovt(ILNode* stmt, ILNode** next);
int32_t deleteNottPair(ILNode* stmt, ILNode** next);
int32_t deleteMovtBld(ILNode* stmt, ILNode** next);

#endif

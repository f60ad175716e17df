/*
 * The rules of the pattern match before global register allocation: the
 * T-bit test chains and the stack-offset addresses of one access.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_BEFORE_GRA_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_BEFORE_GRA_H

#include <cstdint>

struct ILNode;

/* Each sets *next to the statement to visit after the given one. */
int32_t collapseTbitTestChain(ILNode* stmt, ILNode** next);
int32_t isStackOffsetAdd(const ILNode* stmt);
int32_t foldStackOffsetIntoAccess(ILNode* stmt, ILNode** next);

#endif

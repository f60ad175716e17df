/*
 * Sixteen-bit multiply forming: the question it shares with the folding of
 * constant additions.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTMUL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTMUL_H

#include <cstdint>

struct ILNode;

/* The use's single definition lies earlier in its block and has the use as
 * its single use: 1 and its LIL_ASSIGN in *out; else 0 and null. */
int32_t getUniqDefineStmtInBB(ILNode* use, ILNode** out);
/* The multiply of two 16-bit extensions into MACL becomes a 16-bit
 * multiply of the unextended operands. */
int32_t changeMulToMul16(ILNode* stmt);

#endif

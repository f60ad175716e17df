/*
 * NOPs between slide instructions (Insert_Nop's work on one block).
 */
#ifndef BORVELKX_KXLOPT_REDUCE_NOP_INSERTION_H
#define BORVELKX_KXLOPT_REDUCE_NOP_INSERTION_H

#include <cstdint>

struct BBlock;

/* Puts NOP statements in front of each slide of the block that follows the
 * previous slide too closely; answers how many went in. */
int32_t Lopt_InsertNopsInBlock(BBlock* b);

#endif

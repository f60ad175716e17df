/*
 * The function's block sequence as the final-order passes see it: a list they
 * permute and write back.  Any order is sound, since the output places the
 * jumps from the edges and the order; the blocks of the fixed kinds (START,
 * the prologues and epilogues, END) keep their places, which the output and
 * the epilogue placement rely on.
 */
#ifndef BORVELKX_KXLOPT_REDUCE_BLOCK_SEQUENCE_H
#define BORVELKX_KXLOPT_REDUCE_BLOCK_SEQUENCE_H

#include <vector>

#include "BBlock/bblock_mgr.h"

struct FunctionRecord;

bool Reduce_IsFixedBlock(const BBlock* b);
std::vector<BBlock*> Reduce_Sequence(const FunctionRecord* f);
/* Relinks the sequence in the given order, which holds every block once. */
void Reduce_SetSequence(FunctionRecord* f, const std::vector<BBlock*>& order);

#endif

/*
 * Return-block copy (the pass entries are in lopt_passes.h).
 */
#ifndef BORVELKX_KXLOPT_BRANCH_LOPTRETURN_H
#define BORVELKX_KXLOPT_BRANCH_LOPTRETURN_H

#include <cstdint>

struct BBlock;

/* Copies the epilogue into its fall-through predecessors; with reg the
 * copies are entered in the data flow.  1 when some copy was made. */
int32_t returnOptimize(BBlock* epilogue, int32_t reg);

#endif

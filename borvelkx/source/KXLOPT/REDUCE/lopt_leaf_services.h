/*
 * Leaf services of the low-level passes.
 */
#ifndef BORVELKX_KXLOPT_REDUCE_LOPT_LEAF_SERVICES_H
#define BORVELKX_KXLOPT_REDUCE_LOPT_LEAF_SERVICES_H

#include <cstdint>

struct ILNode;

/* 1 when the new leaf may stand in the old one's place in its statement
 * (a query: the caller puts it there).  Today this takes a whole general
 * register R1 to R14 for another, outside the operands whose register the
 * instruction fixes; everything else is refused. */
int32_t replaceOperandInStmt(ILNode* old_leaf, ILNode* new_leaf);
/* An OPT_REG of a whole general register R1 to R14 that no plain register
 * leaf of the scope also names (LoptScanRegLeaves). */
bool LoptIsPlainGeneralRegister(const ILNode* leaf);

#endif

/*
 * The vector expansion's per-unit state, cleared before a driver that keeps
 * several units in memory lowers the next one: the work-array reuse list and
 * the walk's insertion state, the library-call, array-constant and array-name
 * records.  The expansion keeps its other records per function.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_RESET_H
#define BORVELKX_VECTOREXPAND_VEXP_RESET_H

void VectorExpand_Reset(void);
void VectorExpand_ResetLibCall(void);
void VectorExpand_ResetArrayConst(void);
void VectorExpand_ResetArrayId(void);
/* All of them, in that order: what a unit load clears. */
void VectorExpand_ResetUnit(void);

#endif

/*
 * The rule of the add/load folding before allocation.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADD_LOAD_FOLD_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADD_LOAD_FOLD_H

#include <cstdint>

struct ILNode;

/* a := a + c folded into the displacements and addends of all its uses. */
int32_t foldAddIntoUses(ILNode* stmt);

#endif

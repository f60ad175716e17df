/*
 * Zero-extension removal after allocation: the questions of its use-side
 * and source-side tests.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_REMOVAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_REMOVAL_H

#include <cstdint>

struct ILNode;
struct HashTable;

/* The zero extension S becomes a copy because no use reads the bits above
 * its field (deleteSignExtend), or because the definition of its operand
 * leaves them zero (zx_deleteZeroExtendBySource). */
int32_t deleteSignExtend(ILNode* stmt);
int32_t zx_deleteZeroExtendBySource(ILNode* stmt);
/* The zero-extension removal's use-side test would take S's extension out
 * (without changing it). */
int32_t zx_isRemovableByUse(ILNode* stmt);
/* The use, and all that its value feeds, ignores the bits above e's field;
 * shift is the left shift accumulated on the way, table the statements
 * already visited. */
int32_t zx_checkUseOfZeroExtend(ILNode* use, const ILNode* e, int32_t shift, HashTable* table);
/* The value that the definition gives has no bits above e's field. */
int32_t zx_checkDefineOfZeroExtend(ILNode* def, const ILNode* e, HashTable* table);
/* 0 when the T-bit element of a PAIR destination is used. */
int32_t zx_isCarryOfPairUnused(ILNode* dest);

#endif

/*
 * The rules of the index-register folding after allocation.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_INDEX_FOLD_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_INDEX_FOLD_H

#include <cstdint>

struct ILNode;

/* R0 := #k; @(R0,Rn) of a 4-byte integer access becomes @(k,Rn). */
int32_t foldIndexConstant(ILNode* stmt);
/* The same for every size (bytes and words through R0), and on the KX-M
 * models in the 12-bit form. */
int32_t foldIndexConstantDisp12(ILNode* stmt);

#endif

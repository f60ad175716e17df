/*
 * The rule of the address-load folding after allocation.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADDRESS_FOLD_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADDRESS_FOLD_H

#include <cstdint>

struct ILNode;

/* x := LOAD_CONSTANT of a whole symbol address. */
int32_t isSymbolAddressLoad(const ILNode* stmt);
/* x := &sym + off; x := x + k becomes x := &sym + (off + k). */
int32_t foldAddAfterAddressLoad(ILNode* stmt);

#endif

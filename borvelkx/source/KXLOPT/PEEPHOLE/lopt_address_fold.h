/*
 * The rule of the address-load folding after allocation.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADDRESS_FOLD_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_ADDRESS_FOLD_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

/* x := LOAD_CONSTANT of a whole symbol address. */
int32_t isSymbolAddressLoad(const ILNode* stmt);
/* x := &sym + off; x := x + k becomes x := &sym + (off + k). */
int32_t foldAddAfterAddressLoad(ILNode* stmt);
/* The symbol lies in one of the compiler's own literal sections (float,
 * integer, string, aggregate), whose addresses are not rebased. */
bool isInLiteralSection(const DictSymbol* s);

#endif

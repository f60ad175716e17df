/* The entries of pseudo-code generation that the drivers call. */
#ifndef BORVELKX_KXPSEUDOGEN_PG_MAIN_H
#define BORVELKX_KXPSEUDOGEN_PG_MAIN_H

#include <cstdint>

void PseudoGen_BeginUnit(void);
/* Without optimization, whether the current function's LIL needs the
 * allocator's block-local assignment before its pseudo-code. */
int32_t PseudoGen_NeedsLocalAllocation(void);
void PseudoGen_Function(void);

#endif

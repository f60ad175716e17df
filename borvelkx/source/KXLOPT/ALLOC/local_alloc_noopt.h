/*
 * Register allocation of a function compiled without optimization: the
 * allocator's block-local allocation run on its own, so that the code
 * selectors receive allocated LIL.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_NOOPT_H
#define BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_NOOPT_H

#include <cstdint>

/* Set once the current function's LIL has been allocated this way. */
extern int32_t RA_FunctionAllocatedWithoutOptimization;

void localAllocateWithoutOptimization(void);

#endif

/* _freeptX: the free list of the heap in X memory, built from _freeptr.c. */
#define _XYD 1

#include "_xymem.h"
#include "_freeptr.c"

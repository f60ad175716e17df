/* _freeptY: the free list of the heap in Y memory, built from _freeptr.c. */
#define _XYD 2

#include "_xymem.h"
#include "_freeptr.c"

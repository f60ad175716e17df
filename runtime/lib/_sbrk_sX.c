/* _sbrk_sX: sbrk of the heap in X memory, from an area in X memory, built from _sbrk_si.c. */
#define _XYD 1

#include "_xymem.h"
#include "_sbrk_si.c"

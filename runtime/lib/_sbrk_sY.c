/* _sbrk_sY: sbrk of the heap in Y memory, from an area in Y memory, built from _sbrk_si.c. */
#define _XYD 2

#include "_xymem.h"
#include "_sbrk_si.c"

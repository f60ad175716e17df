/* mallocY: malloc on the heap in Y memory, built from malloc.c. */
#define _XYD 2

#include "_xymem.h"
#include "malloc.c"

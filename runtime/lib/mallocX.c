/* mallocX: malloc on the heap in X memory, built from malloc.c. */
#define _XYD 1

#include "_xymem.h"
#include "malloc.c"

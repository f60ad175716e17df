/* callocX: calloc on the heap in X memory, built from calloc.c. */
#define _XYD 1

#include "_xymem.h"
#include "calloc.c"

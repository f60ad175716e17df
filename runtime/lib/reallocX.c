/* reallocX: realloc on the heap in X memory, built from realloc.c. */
#define _XYD 1

#include "_xymem.h"
#include "realloc.c"

/* reallocY: realloc on the heap in Y memory, built from realloc.c. */
#define _XYD 2

#include "_xymem.h"
#include "realloc.c"

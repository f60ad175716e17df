/* callocY: calloc on the heap in Y memory, built from calloc.c. */
#define _XYD 2

#include "_xymem.h"
#include "calloc.c"

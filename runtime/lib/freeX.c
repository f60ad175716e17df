/* freeX: free on the heap in X memory, built from free.c. */
#define _XYD 1

#include "_xymem.h"
#include "free.c"

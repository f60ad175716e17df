/* freeY: free on the heap in Y memory, built from free.c. */
#define _XYD 2

#include "_xymem.h"
#include "free.c"

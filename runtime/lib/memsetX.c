/* memsetX: memset in X memory, built from memset.c. */
#define _XYD 1

#include "_xymem.h"
#include "memset.c"

/* memsetY: memset in Y memory, built from memset.c. */
#define _XYD 2

#include "_xymem.h"
#include "memset.c"

/* memcpyXY: memcpy from Y memory to X memory, built from memcpy.c. */
#define _XYD 1
#define _XYS 2
#include "_xymem.h"
#include "memcpy.c"

/* memcpyXX: memcpy from X memory to X memory, built from memcpy.c. */
#define _XYD 1
#define _XYS 1
#include "_xymem.h"
#include "memcpy.c"

/* memcpyYX: memcpy from X memory to Y memory, built from memcpy.c. */
#define _XYD 2
#define _XYS 1
#include "_xymem.h"
#include "memcpy.c"

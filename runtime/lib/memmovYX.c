/* memmovYX: memmove from X memory to Y memory, built from memmove.c. */
#define _XYD 2
#define _XYS 1
#include "_xymem.h"
#include "memmove.c"

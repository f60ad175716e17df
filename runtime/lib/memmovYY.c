/* memmovYY: memmove from Y memory to Y memory, built from memmove.c. */
#define _XYD 2
#define _XYS 2
#include "_xymem.h"
#include "memmove.c"

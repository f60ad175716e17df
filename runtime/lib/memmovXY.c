/* memmovXY: memmove from Y memory to X memory, built from memmove.c. */
#define _XYD 1
#define _XYS 2
#include "_xymem.h"
#include "memmove.c"

/* memmovXX: memmove from X memory to X memory, built from memmove.c. */
#define _XYD 1
#define _XYS 1
#include "_xymem.h"
#include "memmove.c"

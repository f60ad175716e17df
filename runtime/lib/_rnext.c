/* _rnext: the state of rand. */
#include "_libc.h"

unsigned long _rnext = 1;

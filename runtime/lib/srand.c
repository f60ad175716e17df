/* srand: starts a new sequence of rand. */
#include <stdlib.h>
#include "_libc.h"

void srand(unsigned int seed) { _rnext = seed; }

/* _nfiles: the number of streams in _iob. */
#include "_libc.h"

const int _nfiles = FOPEN_MAX;

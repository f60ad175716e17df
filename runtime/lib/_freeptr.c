/* _freeptr: the free list of the heap, a ring of free blocks in address
   order that starts and ends at the empty block _freebase. */
#include "_libc.h"

_HDR _MEM _freebase;
_HDR _MEM *_freeptr;

/* _sbrk_si: sbrk, the heap's source of memory: hands out pieces of one
   static area from its start upward and returns (char *)-1 when the area
   is used up.  A program that needs another size or place defines its own
   sbrk (docs/lowlevel.md); this member is then not linked.  The pieces
   start on an 8-byte boundary, which the area itself (an array of longs)
   need not have, so that the heap's blocks are aligned for any type. */
#include "_libc.h"

#define _SBRK_AREA 0x4000

static long _MEM _sbrk_area[(_SBRK_AREA + 8) / sizeof(long)];
static size_t _sbrk_used;

char _MEM *sbrk(size_t size) {
  char _MEM *start = (char _MEM *)_sbrk_area + (-(unsigned long)_sbrk_area & 7);
  char _MEM *p;
  size = (size + 7) & ~(size_t)7;
  if (size > _SBRK_AREA - _sbrk_used) return (char _MEM *)-1;
  p = start + _sbrk_used;
  _sbrk_used += size;
  return p;
}

/* free: puts a block back on the free list in address order and merges it
   with the free blocks next to it. */
#include <stdlib.h>
#include "_libc.h"

void free(void _MEM *ptr) {
  _HDR _MEM *b, *p;
  if (ptr == NULL) return;
  b = (_HDR _MEM *)ptr - 1;
  if (_freeptr == NULL) {
    _freebase.next = _freeptr = &_freebase;
    _freebase.size = 0;
  }
  for (p = _freeptr; !(b > p && b < p->next); p = p->next)
    if (p >= p->next && (b > p || b < p->next)) break; /* at the end of the ring */
  if (b + b->size == p->next && p->next != &_freebase) {
    b->size += p->next->size;
    b->next = p->next->next;
  } else {
    b->next = p->next;
  }
  if (p + p->size == b && p != &_freebase) {
    p->size += b->size;
    p->next = b->next;
  } else {
    p->next = b;
  }
  _freeptr = p;
}

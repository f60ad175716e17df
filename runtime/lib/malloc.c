/* malloc: first fit on the free list; a request that no free block meets
   grows the heap by sbrk, by at least 1 KB at a time.  A block is a header
   (the next pointer and the size in header units) followed by the user's
   bytes, so that every block is aligned for any type: blocks start on an
   8-byte boundary also when sbrk's pieces do not. */
#include <errno.h>
#include <stdlib.h>
#include "_libc.h"

#define _GROW_UNITS 128

/* the end of the last piece that sbrk gave */
static char _MEM *_heapend;

static _HDR _MEM *_morecore(size_t units) {
  char _MEM *p;
  _HDR _MEM *h;
  size_t want = units < _GROW_UNITS ? _GROW_UNITS : units;
  if (units > ((size_t)-1) / sizeof(_HDR)) return NULL;
  p = sbrk(want * sizeof(_HDR));
  if (p == (char _MEM *)-1 && want > units) {
    /* the exact size may still fit */
    want = units;
    p = sbrk(want * sizeof(_HDR));
  }
  if (p == (char _MEM *)-1) return NULL;
  units = want;
  {
    /* a piece that continues the one before starts with the bytes that
       piece left below its last boundary; any other is cut to its first */
    char _MEM *end = p + want * sizeof(_HDR);
    unsigned long off = (unsigned long)p & 7;
    if (off && p == _heapend) {
      p -= off;
    } else if (off) {
      if (units < 2) return NULL;
      p += 8 - off;
      units--;
    }
    _heapend = end;
  }
  h = (_HDR _MEM *)p;
  h->size = units;
  free((void _MEM *)(h + 1));
  return _freeptr;
}

void _MEM *malloc(size_t size) {
  _HDR _MEM *prev, *p;
  size_t units;
  if (size == 0) return NULL;
  if (size > ((size_t)-1) - 2 * sizeof(_HDR)) {
    errno = ENOMEM;
    return NULL;
  }
  units = (size + sizeof(_HDR) - 1) / sizeof(_HDR) + 1;
  if ((prev = _freeptr) == NULL) {
    _freebase.next = _freeptr = prev = &_freebase;
    _freebase.size = 0;
  }
  for (p = prev->next;; prev = p, p = p->next) {
    if (p->size >= units) {
      if (p->size == units) {
        prev->next = p->next;
      } else {
        /* the tail of the block goes to the user */
        p->size -= units;
        p += p->size;
        p->size = units;
      }
      _freeptr = prev;
      p->next = NULL;
      return (void _MEM *)(p + 1);
    }
    if (p == _freeptr) {
      if ((p = _morecore(units)) == NULL) {
        errno = ENOMEM;
        return NULL;
      }
    }
  }
}

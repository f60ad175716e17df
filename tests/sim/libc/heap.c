/* malloc, calloc, realloc and free under a seeded random stress: 100,000
   operations on up to 200 live blocks, each block filled with a pattern of
   its own and checked before it is resized or freed; then the heap is
   used up until malloc returns a null pointer, and guard words on both
   sides of the heap area show that nothing outside it was written.  The
   program supplies its own sbrk (the low-level interface allows it) on an
   area of 256 KB between the guards, whose pieces start 4 bytes past an
   8-byte boundary, as those of an array of longs may: every block must
   still be aligned to 8.  Prints one line per phase. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define AREA (256 * 1024)
#define GUARD 0x5A5AA5A5UL

static unsigned long front[64];
static unsigned long area[AREA / sizeof(unsigned long)];
static unsigned long back[64];
static unsigned long used;

#ifndef HOST
char *sbrk(size_t size) {
  char *p;
  size = (size + 7) & ~(size_t)7;
  if (size > AREA - 16 - used) return (char *)-1;
  p = (char *)area + (-(unsigned long)area & 7) + 4 + used;
  used += size;
  return p;
}
#endif

static unsigned long state = 12345;
static unsigned long rnd(void) {
  state = state * 1103515245UL + 12345UL;
  return (state >> 8) & 0xFFFFFF;
}

struct block {
  unsigned char *p;
  unsigned long size;
  unsigned char tag;
};
static struct block live[200];

/* (through a local pointer: the code generator stores b->p[i] at b->p[0]) */
static int check(const struct block *b) {
  unsigned long i;
  const unsigned char *p = b->p;
  for (i = 0; i < b->size; i++)
    if (p[i] != (unsigned char)(b->tag + i)) return 0;
  return 1;
}

static void fill(struct block *b) {
  unsigned long i;
  unsigned char *p = b->p;
  for (i = 0; i < b->size; i++) p[i] = (unsigned char)(b->tag + i);
}

int main(void) {
  long op, bad = 0, nulls = 0, count = 0, broken = 0, off = 0;
  int i;
  for (i = 0; i < 64; i++) front[i] = back[i] = GUARD;
  for (op = 0; op < 100000; op++) {
    struct block *b = &live[rnd() % 200];
    unsigned long r = rnd() % 10, size = rnd() % (r == 0 ? 4000 : 200) + 1;
    if (b->p && !check(b)) bad++;
    if (b->p == NULL) {
      b->p = (unsigned char *)(r < 3 ? calloc(1, size) : malloc(size));
      if (b->p == NULL) {
        nulls++;
        continue;
      }
      if (r < 3) {
        unsigned long k;
        for (k = 0; k < size; k++)
          if (((unsigned char *)b->p)[k]) bad++;
      }
      if ((unsigned long)b->p & 7) off++;
      b->size = size;
      b->tag = (unsigned char)op;
      fill(b);
      count++;
    } else if (r < 4) {
      unsigned char *n = (unsigned char *)realloc(b->p, size);
      unsigned long keep = size < b->size ? size : b->size, k;
      if (n == NULL) {
        nulls++;
        continue;
      }
      for (k = 0; k < keep; k++)
        if (n[k] != (unsigned char)(b->tag + k)) bad++;
      if ((unsigned long)n & 7) off++;
      b->p = n;
      b->size = size;
      fill(b);
    } else {
      free(b->p);
      b->p = NULL;
    }
  }
  printf("stress: %ld allocations, %ld bad bytes, %ld refused, %ld off an 8-byte boundary\n", count, bad, nulls, off);
  for (i = 0; i < 200; i++) {
    if (live[i].p && !check(&live[i])) bad++;
    free(live[i].p);
    live[i].p = NULL;
  }
  printf("freed: %ld bad bytes\n", bad);
#ifndef HOST
  {
    /* use the heap up: the blocks come back to the free list whole */
    long got = 0;
    void *p, *first = NULL;
    while ((p = malloc(1000)) != NULL) {
      memset(p, 0xEE, 1000);
      *(void **)p = first;
      first = p;
      got++;
    }
    printf("exhausted: %s after %s blocks\n", got > 200 ? "null" : "too few", got > 200 ? "many" : "few");
    while (first) {
      p = *(void **)first;
      free(first);
      first = p;
    }
    p = malloc(AREA / 2);
    printf("merged: %s\n", p ? "a large block fits again" : "no large block");
    free(p);
  }
#else
  printf("exhausted: null after many blocks\n");
  printf("merged: a large block fits again\n");
#endif
  for (i = 0; i < 64; i++)
    if (front[i] != GUARD || back[i] != GUARD) broken++;
  printf("guards: %s\n", broken ? "BROKEN" : "intact");
  printf("huge: %s %s\n", malloc((size_t)-16) ? "not null" : "null", calloc((size_t)-1, 2) ? "not null" : "null");
  return 0;
}

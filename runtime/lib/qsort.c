/* qsort: sorts an array: quicksort on the median of three, the smaller
   part first so that the depth stays logarithmic, insertion sort for short
   runs. */
#include <stdlib.h>

static void _qswap(char *a, char *b, size_t size) {
  while (size--) {
    char t = *a;
    *a++ = *b;
    *b++ = t;
  }
}

void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *)) {
  char *lo = (char *)base;
  while (nmemb > 7) {
    char *mid = lo + (nmemb >> 1) * size, *hi = lo + (nmemb - 1) * size;
    char *i, *j;
    size_t left, right;
    if (compar(mid, lo) < 0) _qswap(mid, lo, size);
    if (compar(hi, mid) < 0) {
      _qswap(hi, mid, size);
      if (compar(mid, lo) < 0) _qswap(mid, lo, size);
    }
    /* the pivot goes to the start; i and j meet on the partition */
    _qswap(lo, mid, size);
    i = lo;
    j = hi + size;
    for (;;) {
      do i += size; while (i <= hi && compar(i, lo) < 0);
      do j -= size; while (compar(j, lo) > 0);
      if (i >= j) break;
      _qswap(i, j, size);
    }
    _qswap(lo, j, size);
    left = (size_t)(j - lo) / size;
    right = nmemb - left - 1;
    if (left < right) {
      qsort(lo, left, size, compar);
      lo = j + size;
      nmemb = right;
    } else {
      qsort(j + size, right, size, compar);
      nmemb = left;
    }
  }
  {
    char *p, *q, *end = lo + nmemb * size;
    for (p = lo + size; p < end; p += size)
      for (q = p; q > lo && compar(q - size, q) > 0; q -= size) _qswap(q - size, q, size);
  }
}

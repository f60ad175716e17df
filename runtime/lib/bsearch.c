/* bsearch: binary search of a sorted array. */
#include <stdlib.h>

/* Halves the range of nmemb elements from lo until compar gives 0 or none remain; which of several
   equal elements is found is unspecified. */
void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
              int (*compar)(const void *, const void *)) {
  const char *lo = (const char *)base;
  while (nmemb) {
    const char *mid = lo + (nmemb >> 1) * size;
    int c = compar(key, mid);
    if (c == 0) return (void *)mid;
    if (c > 0) {
      lo = mid + size;
      /* Drops mid as well as the lower half: of 5 elements, 2 remain. */
      nmemb -= (nmemb >> 1) + 1;
    } else {
      nmemb >>= 1;
    }
  }
  return NULL;
}

/* fwrite: writes nmemb items of size bytes. */
#include "_libc.h"

size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *fp) {
  const unsigned char *p = (const unsigned char *)ptr;
  size_t total, i;
  if (!_fstream(fp, _IOWRT) || size == 0 || nmemb == 0) return 0;
  total = size * nmemb;
  for (i = 0; i < total; i++)
    if (fputc(p[i], fp) == EOF) break;
  return i / size;
}

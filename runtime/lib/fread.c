/* fread: reads nmemb items of size bytes. */
#include "_libc.h"

/* Fetches each byte through fgetc, so a pushed-back byte comes first. */
size_t fread(void *ptr, size_t size, size_t nmemb, FILE *fp) {
  unsigned char *p = (unsigned char *)ptr;
  size_t total, i;
  if (!_fstream(fp, _IOREAD) || size == 0 || nmemb == 0) return 0;
  total = size * nmemb;
  for (i = 0; i < total; i++) {
    int c = fgetc(fp);
    if (c == EOF) break;
    p[i] = (unsigned char)c;
  }
  /* An incomplete last item is stored but not counted: 10 bytes at size 4 give 2. */
  return i / size;
}

/* strncpy: copies at most n bytes of a string and pads with zeros to n;
   strxfrm, the "C" locale's transformation, copies the string. */
#include <string.h>

char *strncpy(char *s1, const char *s2, size_t n) {
  char *d = s1;
  while (n && *s2) {
    *d++ = *s2++;
    n--;
  }
  while (n) {
    *d++ = 0;
    n--;
  }
  return s1;
}

size_t strxfrm(char *s1, const char *s2, size_t n) {
  size_t len = strlen(s2);
  if (len < n) strcpy(s1, s2);
  return len;
}

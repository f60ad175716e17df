/* strcpy: copies a string with its terminating zero. */
#include <string.h>

char *strcpy(char *s1, const char *s2) {
  char *d = s1;
  while ((*d++ = *s2++) != 0) {
  }
  return s1;
}

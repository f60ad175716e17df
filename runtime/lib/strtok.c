/* strtok: splits a string into tokens separated by bytes of s2; the
   position is kept between calls. */
#include <string.h>

static char *_strtok_next;

char *strtok(char *s1, const char *s2) {
  char *tok;
  if (s1 == NULL) s1 = _strtok_next;
  if (s1 == NULL) return NULL;
  s1 += strspn(s1, s2);
  if (*s1 == 0) {
    _strtok_next = NULL;
    return NULL;
  }
  tok = s1;
  s1 += strcspn(s1, s2);
  if (*s1) {
    *s1 = 0;
    _strtok_next = s1 + 1;
  } else {
    _strtok_next = NULL;
  }
  return tok;
}

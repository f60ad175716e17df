/* The string and memory functions on 1 KB of aligned data, a hundred calls
   of the one that WHICH names (0 none: the base line the others are
   measured against). */
#include <string.h>

static unsigned long a[256], b[256];

int main(void) {
  int i, r = 0;
  char *s = (char *)a, *t = (char *)b;
  memset(a, 'x', sizeof a);
  memset(b, 'x', sizeof b);
  s[1023] = t[1023] = 0;
  for (i = 0; i < 100; i++) {
#if WHICH == 1
    memcpy(b, a, 1024);
#elif WHICH == 2
    memset(a, 'x', 1024);
#elif WHICH == 3
    r += (int)strlen(s);
#elif WHICH == 4
    r += strcmp(s, t);
#endif
  }
  return r & 1;
}

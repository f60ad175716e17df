/* _stf: the text of a floating number as a float, rounded once (not
   through double), for scanf's conversions into float. */
#include <errno.h>
#include "_libc.h"

float _stf(const char *s, char **end) {
  _DECIMAL d;
  const char *e;
  float v = 0;
  if (!_stx(s, &d, &e)) {
    if (end) *end = (char *)s;
    return 0;
  }
  if (end) *end = (char *)e;
  if (_packx(&d, &_fmt_single, &v)) errno = ERANGE;
  return v;
}

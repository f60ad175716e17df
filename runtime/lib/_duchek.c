/* _duchek: the class of a double: 0 zero, 1 finite, 2 infinity, 3 NaN. */
#include "_libc.h"

int _duchek(double value) {
  _UNPACKED u;
  _unpackd(value, &u);
  return u.kind;
}

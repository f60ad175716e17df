/* _xtostr: the decimal digits of a float, for the library whose double is
   the single format: correctly rounded like those of a double. */
#include "_libc.h"

int _xtostr(float value, int ndigits, char *digits, int max, int *dexp) {
  _UNPACKED u;
  _unpack(&value, &_fmt_single, &u);
  if (u.kind != 1) {
    *dexp = 0;
    return 0;
  }
  return _dtostr(&u, 'e', ndigits, digits, max, dexp);
}

/* _fmtsize: the length modifier of a printf or scanf directive, shared by
   both engines.  C99's modifiers are read to the sizes the C89 ones name
   here (char 'H', short 'h', long 'l', long long 'q', long double 'L'), so
   that a directive such as %zu or %hhx takes exactly its own argument:
   size_t and ptrdiff_t are long, intmax_t is long long. */
#include "_libc.h"

const char *_fmtsize(const char *f, int *size) {
  *size = 0;
  switch (*f) {
    case 'h':
      *size = 'h';
      if (*++f == 'h') {
        *size = 'H';
        f++;
      }
      break;
    case 'l':
      *size = 'l';
      if (*++f == 'l') {
        *size = 'q';
        f++;
      }
      break;
    case 'j': *size = 'q'; f++; break;
    case 'z':
    case 't': *size = 'l'; f++; break;
    case 'L': *size = 'L'; f++; break;
    default: break;
  }
  return f;
}

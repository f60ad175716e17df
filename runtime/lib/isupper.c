/* isupper: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isupper

int isupper(int c) { return (_ctype + 1)[c] & _UPPER; }

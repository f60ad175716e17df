/* islower: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef islower

int islower(int c) { return (_ctype + 1)[c] & _LOWER; }

/* ispunct: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef ispunct

int ispunct(int c) { return (_ctype + 1)[c] & _PUNCT; }

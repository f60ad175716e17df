/* isgraph: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isgraph

int isgraph(int c) { return (_ctype + 1)[c] & (_UPPER | _LOWER | _DIGIT | _PUNCT); }

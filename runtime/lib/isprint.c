/* isprint: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isprint

int isprint(int c) { return (_ctype + 1)[c] & (_UPPER | _LOWER | _DIGIT | _PUNCT | _BLANK); }

/* isxdigit: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isxdigit

int isxdigit(int c) { return (_ctype + 1)[c] & (_DIGIT | _XDIGIT); }

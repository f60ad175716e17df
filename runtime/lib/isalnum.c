/* isalnum: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isalnum

int isalnum(int c) { return (_ctype + 1)[c] & (_UPPER | _LOWER | _DIGIT); }

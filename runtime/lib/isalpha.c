/* isalpha: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isalpha

int isalpha(int c) { return (_ctype + 1)[c] & (_UPPER | _LOWER); }

/* isdigit: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isdigit

int isdigit(int c) { return (_ctype + 1)[c] & _DIGIT; }

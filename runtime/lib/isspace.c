/* isspace: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef isspace

int isspace(int c) { return (_ctype + 1)[c] & _SPACE; }

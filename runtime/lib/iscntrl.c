/* iscntrl: a character class of the "C" locale, as a function. */
#include <ctype.h>
#undef iscntrl

int iscntrl(int c) { return (_ctype + 1)[c] & _CNTRL; }

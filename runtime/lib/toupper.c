/* toupper: the upper-case letter of a lower-case one. */
#include <ctype.h>
#undef toupper

int toupper(int c) { return ((_ctype + 1)[c] & _LOWER) ? c - 'a' + 'A' : c; }

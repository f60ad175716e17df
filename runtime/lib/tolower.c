/* tolower: the lower-case letter of an upper-case one. */
#include <ctype.h>
#undef tolower

int tolower(int c) { return ((_ctype + 1)[c] & _UPPER) ? c - 'A' + 'a' : c; }

/* _calcint2: a long __accum as a double (exact). */
#include "_libc.h"

double _calcint2(long __accum v) { return (double)v; }

/* _fdtob: a long __fixed as a double (exact). */
#include "_libc.h"

double _fdtob(long __fixed v) { return (double)v; }

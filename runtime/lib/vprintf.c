/* vprintf: formatted output to stdout. */
#include "_libc.h"

int vprintf(const char *format, va_list ap) { return vfprintf(stdout, format, ap); }

/* The output routines of the test programs, built by the host's compiler. */
#include <stdio.h>
#include "out.h"

void put_str(const char *s) { fputs(s, stdout); }
void put_hex(unsigned int v) { printf("%08X\n", v); }

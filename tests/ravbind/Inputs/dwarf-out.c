/* The output routines of the test programs, without the C library: the
 * debug tables of a link need no run. */
#include "out.h"

void put_str(const char *s) { (void)s; }
void put_hex(unsigned int v) { (void)v; }

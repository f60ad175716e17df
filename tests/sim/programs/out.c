/* The output routines of the test programs, through the C library: built by
 * the host's compiler for the host run, and by kxc, linked with the library
 * that kxstdgen builds, for the simulator.  Both write the same bytes. */
#include <stdio.h>
#include "out.h"

/* A model whose unit rounds toward zero is compared with a host run in that
 * mode, set before main. */
#ifdef KX_HOST_TOWARDZERO
#include <fenv.h>
__attribute__((constructor)) static void toward_zero(void) { fesetround(FE_TOWARDZERO); }
#endif

void put_str(const char *s) { fputs(s, stdout); }
void put_hex(unsigned int v) { printf("%08X\n", v); }

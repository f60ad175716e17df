// The inline-assembly preparation hook of LIL generation: the bodies reach
// the assembly source through the front end's side file, so the framework
// has nothing to gather first.
#include "IP_DFLOW/ipd_inline_asm.h"

void InlineAsm_Prepare(void) {}

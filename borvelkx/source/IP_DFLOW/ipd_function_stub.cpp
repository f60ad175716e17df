/*
 * Stand-in of the interprocedural data flow's function hook until that phase is
 * built: without interprocedural results there is nothing to bring in.
 */
#include "IP_DFLOW/ipd_function_stub.h"

void IPD_Initiate_For_Function(void) {}

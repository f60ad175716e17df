/*
 * Stand-ins of the array data-flow analysis until it is built: no array
 * information is kept, so its set-up and tear-down have nothing to do.
 */
#include "ANALYZE/AFLOW/aflow_stub.h"

void Init_Aflow_For_Function(void) {}
void Terminate_Aflow_For_Function(void) {}
void Init_Aflow_For_Scope_On_Middle(void) {}
void Terminate_Aflow_For_Scope_On_Middle(void) {}
void Init_Aflow_For_Scope_On_Low(void) {}
void Terminate_Aflow_For_Scope_On_Low(void) {}

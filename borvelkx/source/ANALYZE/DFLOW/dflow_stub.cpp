/*
 * Stand-ins of the data-flow analysis (DFLOW) until it is built: the set-up and
 * tear-down steps of the analysis manager do nothing, so every block keeps zero
 * reference points and calls, and the updates around LIL generation have
 * nothing to update.
 */
#include "ANALYZE/DFLOW/dflow_stub.h"

#include "BackMain/phase_entries.h"

void Init_Dflow_For_Module(void) {}
void Terminate_Dflow_For_Module(void) {}
void Init_Dflow_For_Function(void) {}
void Terminate_Dflow_For_Function(void) {}
void Init_Dflow_For_Scope_On_Middle(void) {}
void Terminate_Dflow_For_Scope_On_Middle(void) {}
void Init_Dflow_For_Scope_On_Low(void) {}
void Terminate_Dflow_For_Scope_On_Low(void) {}
void Analyze_Live_Vars_For_Function(void) {}
void Init_Undefined_Objects_For_Function(void) {}
void Collect_Undefined_Objects_For_Scope(void) {}
void Report_Undefined_Objects_For_Function(void) {}
void Update_Dflow_Before_LilGen(void) {}
void Update_Dflow_After_LilGen(void) {}

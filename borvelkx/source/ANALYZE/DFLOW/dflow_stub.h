/*
 * Entry points of the data-flow analysis (DFLOW) that the analysis manager and
 * the drivers call.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_DFLOW_STUB_H
#define BORVELKX_ANALYZE_DFLOW_DFLOW_STUB_H

void Init_Dflow_For_Module(void);
void Terminate_Dflow_For_Module(void);
void Init_Dflow_For_Function(void);
void Terminate_Dflow_For_Function(void);
void Init_Dflow_For_Scope_On_Middle(void);
void Terminate_Dflow_For_Scope_On_Middle(void);
void Init_Dflow_For_Scope_On_Low(void);
void Terminate_Dflow_For_Scope_On_Low(void);
void Analyze_Live_Vars_For_Function(void);
void Init_Undefined_Objects_For_Function(void);
void Collect_Undefined_Objects_For_Scope(void);
void Report_Undefined_Objects_For_Function(void);

#endif

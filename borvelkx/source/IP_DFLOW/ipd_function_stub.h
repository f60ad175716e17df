/*
 * The interprocedural data flow's function hook, called by the analysis
 * manager when dflow,interproc_info is on.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_FUNCTION_STUB_H
#define BORVELKX_IP_DFLOW_IPD_FUNCTION_STUB_H

void IPD_Initiate_For_Function(void);

#endif

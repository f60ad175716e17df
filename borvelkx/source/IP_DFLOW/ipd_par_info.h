/*
 * Usage lists of variables: those whose values steer array subscripts,
 * loops and branches, per procedure (local summary) and with what the
 * callees' lists reach through the calls (global summary).
 */
#ifndef BORVELKX_IP_DFLOW_IPD_PAR_INFO_H
#define BORVELKX_IP_DFLOW_IPD_PAR_INFO_H

/* the lists of the current procedure's own code; its local summary open */
void IPD_Par_Info_For_Scope(void);
/* the lists of every procedure extended bottom-up over the call graph */
void IPD_Par_Info_Propagation(void);

#endif

/*
 * The entries of interprocedural parallelization support, not built:
 * stand-ins in ips_entry.cpp.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H
#define BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H

void IPS_Initialize(void);
void IPS_Terminate(void);
void IPS_ScopeStep(void);
void IPS_SetPassFlags(void);
void IPS_DecidePass(void);
void IPS_Trace(const char* text);

#endif

/*
 * The entries of interprocedural parallelization support, not built:
 * stand-ins in ips_entry.cpp.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H
#define BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H

void IPS_Initialize(void);
void IPS_Terminate(void);
/* The driver's step for the current scope: IPS_ScopeEntry. */
void IPS_ScopeStep(void);
/* The per-procedure work of the current interprocedural pass.  Its analyses
 * are not made yet, so it decides nothing and every loop stays serial. */
void IPS_ScopeEntry(void);
void IPS_SetPassFlags(void);
void IPS_DecidePass(void);
void IPS_Trace(const char* text);

#endif

/*
 * The entries of interprocedural array-region analysis, not built: stand-ins
 * in ipa_entry.cpp.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_ENTRY_H
#define BORVELKX_IP_AFLOW_IPA_ENTRY_H

void IPA_Initialize(void);
void IPA_Terminate(void);
void IPA_FreeGlobalSection(void);
void IPA_ScalarSummary(void);
void IPA_ArraySummary(void);

#endif

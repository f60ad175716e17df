/*
 * The entries of interprocedural array-region analysis, not built: stand-ins
 * in ipa_entry.cpp.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_ENTRY_H
#define BORVELKX_IP_AFLOW_IPA_ENTRY_H

#include <cstdint>

void IPA_Initialize(void);
void IPA_Terminate(void);
void IPA_FreeGlobalSection(void);
void IPA_ScalarSummary(void);
void IPA_ArraySummary(void);

/* The phase switches, all set by the start-up when ip_aflow,exec is TRUE: the
 * per-procedure scalar and region steps, their propagations over the call
 * graph, and the post-pass of the parallelizer. */
extern int32_t IPA_PPA_Scalar_Switch;
extern int32_t IPA_IPP_Scalar_Switch;
extern int32_t IPA_PPA_Region_Switch;
extern int32_t IPA_IPP_Region_Switch;
extern int32_t IPA_PPT_Switch;
/* The propagations over the call graph; not there yet: each stops the run. */
void IPA_IPP_Scalar(void);
void IPA_IPP_Region(void);
/* The post-pass transformation of the current procedure, run at the start of
 * each procedure of the interprocedural parallelization's passes; not there
 * yet: with its switch on it stops the run. */
void IPA_PPT(void);
/* The end of a procedure: its loop region information is forgotten. */
void IPA_EndProcedure(void);

#endif

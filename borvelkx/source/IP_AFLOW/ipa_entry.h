/*
 * The entries of the interprocedural array-region analysis: start and end,
 * the per-procedure steps, the propagations over the call graph and the
 * dumps.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_ENTRY_H
#define BORVELKX_IP_AFLOW_IPA_ENTRY_H

#include <cstdint>

void IPA_Init(void);
void IPA_Terminate(void);
void IPA_FreeGlobalSection(void);

/* The phase switches, all set by the start-up when ip_aflow,exec is TRUE: the
 * per-procedure scalar and region steps, their propagations over the call
 * graph, and the post-pass of the parallelizer. */
extern int32_t IPA_PPA_Scalar_Switch;
extern int32_t IPA_IPP_Scalar_Switch;
extern int32_t IPA_PPA_Region_Switch;
extern int32_t IPA_IPP_Region_Switch;
extern int32_t IPA_PPT_Switch;
/* The self-test of the summaries on the current function's loops (the
 * ip_aflow option ppa_test), printed on the output stream. */
void IPA_PPA_PreTest(void);
/* The per-procedure steps, run while the procedure is compiled. */
void IPA_PPA_Scalar(void);
void IPA_PPA_Region(void);
/* The propagations over the call graph, callees first. */
void IPA_IPP_Scalar(void);
void IPA_IPP_Region(void);
struct CG_Node;
void IPA_IPP_Scalar_For_CG_Node_Bottom_Up(CG_Node* node);
void IPA_IPP_Region_For_CG_Node_Bottom_Up(CG_Node* node);
/* Closes every structure the phases left open. */
void IPA_Close_All_Info(void);
/* The call tree with each procedure's loops. */
void IPA_Dump_Program_Structure(void);
struct CFSInfo;
/* The structure of a CFS with its consistency checks (title may be null). */
void ipa_dump_cfs(CFSInfo* cfs, const char* title);
/* The post-pass of the current procedure, run at the start of each
 * procedure of the interprocedural parallelization's passes: its loops'
 * region information over the procedure's own structure, in the context
 * its callers give it and with its callees' summaries, for the queries of
 * ipa_loop_regions.h.  Nothing for a copy of a procedure or with the
 * switch off. */
void IPA_PPT(void);
/* The parallelizer is done with the procedure: what the post-pass and the
 * queries built goes. */
void IPA_PPT_End(void);
/* The end of a procedure (IPA_PPT_End). */
void IPA_EndProcedure(void);
/* Every loop record of the post-pass with its carried and private regions. */
void IPA_Dump_All_IPA_Info(void);

#endif

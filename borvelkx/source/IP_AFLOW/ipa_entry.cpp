/*
 * Entry points of the interprocedural array-region analysis.  The start-up
 * sets the phase switches and runs the interactive region-operation test when
 * asked; the phases themselves are not there yet: the propagations stop the
 * run with an internal error that names them.
 */
#include "IP_AFLOW/ipa_entry.h"

#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "Option/kx_option.h"

int32_t IPA_PPA_Scalar_Switch;
int32_t IPA_IPP_Scalar_Switch;
int32_t IPA_PPA_Region_Switch;
int32_t IPA_IPP_Region_Switch;
int32_t IPA_PPT_Switch;

void IPA_Initialize(void)
{
    const int32_t on = opt_ip_aflow_exec ? 1 : 0;
    IPA_PPA_Scalar_Switch = IPA_IPP_Scalar_Switch = IPA_PPA_Region_Switch = IPA_IPP_Region_Switch = IPA_PPT_Switch = on;
    if (opt_ip_aflow_rgnexp_test) ipa::ar_rgnexp_test();
}

void IPA_IPP_Scalar(void)
{
    LogicalError("IP_AFLOW/IPA_mgr", __LINE__, 1, "interprocedural scalar propagation is not available", nullptr);
}

void IPA_IPP_Region(void)
{
    LogicalError("IP_AFLOW/IPA_mgr", __LINE__, 1, "interprocedural region propagation is not available", nullptr);
}
void IPA_PPT(void)
{
    if (IPA_PPT_Switch)
        LogicalError("IP_AFLOW/IPA_mgr", __LINE__, 1, "interprocedural post-pass transformation is not available", nullptr);
}

void IPA_EndProcedure(void) { IPA_Set_Loop_Info_Chain(nullptr); }
void IPA_Terminate(void) {}
void IPA_FreeGlobalSection(void) {}
void IPA_ScalarSummary(void) {}
void IPA_ArraySummary(void) {}

/*
 * Entry points of the interprocedural array-region analysis.  The start-up
 * runs the interactive region-operation test when asked; the phases
 * themselves are not there yet, so the drivers run them as no-ops.
 */
#include "IP_AFLOW/ipa_entry.h"

#include "IP_AFLOW/ar_region.h"
#include "Option/kx_option.h"

void IPA_Initialize(void)
{
    if (opt_ip_aflow_rgnexp_test) ipa::ar_rgnexp_test();
}
void IPA_Terminate(void) {}
void IPA_FreeGlobalSection(void) {}
void IPA_ScalarSummary(void) {}
void IPA_ArraySummary(void) {}

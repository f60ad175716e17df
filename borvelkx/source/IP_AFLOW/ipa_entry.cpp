/*
 * Stand-in entry points of interprocedural array-region analysis until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "IP_AFLOW/ipa_entry.h"

void IPA_Initialize(void) {}
void IPA_Terminate(void) {}
void IPA_FreeGlobalSection(void) {}
void IPA_ScalarSummary(void) {}
void IPA_ArraySummary(void) {}

// The one set-up step of the link-time optimizer that has nothing to do in this
// build: in_Init_Opt_Globals frees the call-information lists first, and no
// pass keeps such lists (the register pass's call pairs are freed by
// in_PRO_Free_CallPairs), so the step is empty and only keeps its place.
#pragma once
#include <cstdint>

// Set-up steps (in_main).
void in_Free_Call_Information_Lists();

/*
 * Stand-ins for the pass driver's loop diagnosis and call debug numbering
 * until they are built: each changes nothing.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void LOPT_LoopDiagnosis(void) {}
void LoptCall_Debug_Information_Added(void) {}

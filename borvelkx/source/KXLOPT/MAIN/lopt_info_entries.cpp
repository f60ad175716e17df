/*
 * Stand-ins for the pass driver's block and loop information, call debug
 * numbering and stack-pointer change passes until they are built: each changes
 * nothing.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void LOPT_LoopDiagnosis(void) {}
void LoptAlign_4byte_Information_Added(void) {}
void LOPT_SetInnerMostLoopInfo(void) {}
void LoptCall_Debug_Information_Added(void) {}
void LOPT_AllocSpchangeUpdate(void) {}
void LOPT_ClearSpchangeMarks(void) {}

/*
 * Stand-ins for the instruction-combining and branch passes of the low-level
 * optimizer until they are built: each changes no code (and says so where the
 * pass reports a change), so the pass driver already runs its whole order.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void CombineForGBR(void) {}
void OptimizeForMAC(void) {}
void PatternMatchForBitopBeforeGRA(void) {}
void ChangeSubToNeg(void) {}
void PreDecrement_MACL(void) {}
void RestoreFmaddAfterSWPL(void) {}
void CombineContinuousLoadIntoPostIncrementLoad(void) {}
void LoptCombinationAfterALLOC(void) {}
void DivideAddInstructionBeforeGRA(void) {}
void LoptCombineIntAddAfterGRA(void) {}
void PatternMatchForBitopConvOR(void) {}
void ChangeBaseForLoadConstantAfterGRA(void) {}
void OptimizeForLOADCONST(void) {}
void CombineAndOrXorMemDirectAfterGRA(void) {}

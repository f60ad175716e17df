/*
 * Stand-ins for the low-level local optimizations (literal reuse, load folding,
 * extension removal, pattern matching, the other copy propagation variants, the
 * node-sequence peephole) until they are built: each changes no code, so the pass
 * driver already runs its whole order.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void ReuseAddressLiteral(void) {}
void ReuseDataLiteralAggressive(void) {}
void ReuseDataLiteral(void) {}
void ZeroExtendRemovalGRA(void) {}
void SignExtendRemoval(void) {}
void LoptDeleteSameAssign(void) {}
void ZeroExtendRemoval(void) {}
void OptimizeForMUL(void) {}
void PatternMatchForComp(void) {}
void LoptCopyPropagationForDSP(void) {}
void LoptDeleteCopyInstructionForDSP(void) {}
void LoptGlobalDeleteSameAssign(void) {}
void LOPT_ReuseDataLiteralAfterGRA(void) {}
void DeleteUselessDMULandMUL(void) {}
void DeleteZeroExtendHavingSomeDependenceForCompare(void) {}
void LOPT_ChangeEXTU(void) {}
void LoptPatternMatchForImmediateOp(void) {}

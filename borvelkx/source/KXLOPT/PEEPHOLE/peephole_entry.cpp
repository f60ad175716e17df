/*
 * Stand-ins for the low-level local optimizations (literal reuse, load folding,
 * extension removal, pattern matching, the other copy propagation variants, the
 * node-sequence peephole) until they are built: each changes no code, so the pass
 * driver already runs its whole order.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void AddLoadFolding(void) {}
void PatternMatchBeforeGRA(void) {}
void LoptPatternMatchForIndexRegFolding(void) {}
void PatternMatchForCompForBitop(void) {}
void LoptCopyPropagationForDSP(void) {}
void LoptDeleteCopyInstructionForDSP(void) {}
void LoptPatternMatchForDSPZeroRound(void) {}
void LoptAddressLoadFolding(void) {}
void PatternMatchForIndirectIndexedRegAddressing(void) {}
void PatternMatchForDeleteNottNott(void) {}
void PatternMatchForReverseTbit(void) {}
void PatternMatchForTbit(void) {}
void PatternMatchForIndexRegFoldingForDisp12(void) {}
void PatternMatchFor4byteInstruction(void) {}

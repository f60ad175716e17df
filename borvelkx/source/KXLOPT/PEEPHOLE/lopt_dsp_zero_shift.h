/*
 * The removal of DSP shifts by zero that feed a 16-bit fixed-point store.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_DSP_ZERO_SHIFT_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_DSP_ZERO_SHIFT_H

#include <cstdint>

struct ILNode;

ILNode* getDspZeroShiftOperand(ILNode* def);
/* STORE.16 := d with d := PSHL(b, #0) its sole definition: the store takes b. */
int32_t deleteDspZeroShift(ILNode* stmt);

#endif

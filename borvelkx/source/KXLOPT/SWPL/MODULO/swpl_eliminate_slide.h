/*
 * Slide-instruction elimination in the prologue and epilogue blocks of a
 * loop pipelined on slide registers.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_ELIMINATE_SLIDE_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_ELIMINATE_SLIDE_H

#include <cstdint>

struct BBlock;

/* The register number of slide register 0 in a slide mode, -1 for a mode
 * without slide registers. */
int32_t Swpl_SlideRegisterBase(int32_t mode);
void EliminateSlideInstructions(BBlock* block, int32_t pitch, int32_t prologue);

#endif

/*
 * The aggressive local copy propagation on reference points (optimizable
 * register leaves).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_REFS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_REFS_H

void LoptAggressiveCopyPropagationOnRefs(void);

#endif

/*
 * Copies between DSP data registers inside a block, after allocation: a
 * PCOPY of the DSP unit whose uses read its source instead (forward), or
 * whose source's single definition writes its destination directly
 * (backward).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_DSP_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTCOPY_DSP_H

#include <cstdint>

struct ILNode;

/* 1 for dst := PCOPY(src) between two DSP data registers (X0, X1, Y0, Y1,
 * M0, M1; not the accumulators, whose guard parts the data flow does not
 * follow) whose flags result (the DSR beside the destination) nothing
 * reads, no saturation, both sides analysed references that no plain
 * register leaf of the scope shadows; dst, src and the LIL_DSP node are
 * returned. */
int32_t isDspCopyStmt(ILNode* stmt, ILNode** dst, ILNode** src, ILNode** copy);
/* The forward and backward step of one copy statement: 1 when it went. */
int32_t dspCopyPropagationForStmt(ILNode* stmt);
int32_t deleteDspCopyInstruction(ILNode* stmt);
/* 1 when the tree uses the variable of the reference leaf r, directly or
 * through an alias. */
int32_t treeUsesVariableOf(const ILNode* r, const ILNode* tree);

#endif

/*
 * Which compare sets the flag that a conditional branch tests, asked in the
 * branch's own block.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTCOM_BRANCH_H
#define BORVELKX_KXLOPT_COMBINE_LOPTCOM_BRANCH_H

struct ILNode;

/* getUniqUseRefPoint, kept only when the use lies in the definition's block. */
ILNode* zx_getUniqUseRefPointInBB(ILNode* def);
/* The compare (INT_COMP, FLOAT_COMP, BIT_OP, or a memory-direct TST or TAS)
 * whose result the CONDITIONAL tests, defined in its block and read only by
 * it; null otherwise. */
ILNode* loptcomGetCompFromConditionalInBB(ILNode* cond);

#endif

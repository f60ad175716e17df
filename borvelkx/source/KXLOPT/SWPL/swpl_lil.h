/*
 * LIL builders of the software pipeliner that the low-level passes share:
 * whether a leaf names a variable, and a new bare assignment whose
 * destination references are definitions.
 */
#ifndef BORVELKX_KXLOPT_SWPL_SWPL_LIL_H
#define BORVELKX_KXLOPT_SWPL_SWPL_LIL_H

#include <cstdint>

struct ILNode;

/* 1 for LIL_ID, LIL_TEMP, LIL_OPT_ID, LIL_OPT_TEMP and OPT_REG leaves. */
int32_t SwplLil_IsVariableLeaf(const ILNode* leaf);
/* A new LIL_ASSIGN(destination, source), in no statement list; the
 * destination's reference (each element's for a PAIR) becomes a DEFINE. */
ILNode* SwplLil_MakeAssign(ILNode* destination, ILNode* source);

#endif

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

/* A step of a plan for multiplying by a constant: applied to the running
 * value from the last step back to the first. */
struct MpyPath {
    MpyPath* parent;
    int32_t kind;  /* 0 t+x, 1 t-x, 2 0-t, 3 t<<value, 4 x-t, 5 multiply by value */
    int32_t depth;
    int32_t value;
};

/* The last step of the cheapest plan for factor n (null for 1). */
MpyPath* SwplLil_FindMpyPath(int32_t n);
void SwplLil_FreeMpyPath(MpyPath* last);
void SwplLil_SplitPowerOfTwo(int32_t n, int32_t* shift, int32_t* odd);
int32_t SwplLil_Lcm(int32_t a, int32_t b);

#endif

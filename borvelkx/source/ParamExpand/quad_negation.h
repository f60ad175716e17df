/* Negation of 16-byte reals, which the quad-precision library has no routine
 * for: -x becomes (-0.0) - x, a subtraction that the library lowers. */
#ifndef BORVELKX_PARAMEXPAND_QUAD_NEGATION_H
#define BORVELKX_PARAMEXPAND_QUAD_NEGATION_H

struct ILNode;

/* A MINUS of a 16-byte real is replaced by a SUB of the same type and freed;
 * the SUB is returned.  Any other node is left alone and null is returned. */
ILNode* ExpandQuadNegation(ILNode* node);

#endif

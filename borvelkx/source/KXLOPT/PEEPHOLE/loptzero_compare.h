/*
 * Zero-extension removal in front of compares.  An unsigned byte or
 * halfword reaches a compare as a narrow load (sign-extending) followed by
 * a zero extension; sign extension keeps the unsigned order of narrow
 * values, so the extensions can go when the compare is made unsigned.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_COMPARE_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_COMPARE_H

#include <cstdint>

struct ILNode;

/* The earliest leaf of the chain of single-use copies in the use's block
 * that ends at the use: for r2 := r1; r3 := r2; use(r3) the leaf r1 of the
 * first copy.  The use itself when its in-block definition is no such copy. */
ILNode* zx_skipCopyChain(ILNode* use);

#endif

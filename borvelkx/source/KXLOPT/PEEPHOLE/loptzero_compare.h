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
struct HashTable;

/* The earliest leaf of the chain of single-use copies in the use's block
 * that ends at the use: for r2 := r1; r3 := r2; use(r3) the leaf r1 of the
 * first copy.  The use itself when its in-block definition is no such copy. */
ILNode* zx_skipCopyChain(ILNode* use);

/* A compare operand that is a zero-extended narrow load: k the narrow
 * width in bytes, E the extension statement x := BITFIELD_GET(w), L the
 * destination of the statement that loads w. */
struct ZxExtendedLoad {
    int32_t k = 0;
    ILNode* E = nullptr;
    ILNode* L = nullptr;
    ILNode* w = nullptr;
    ILNode* x = nullptr;
};

/* The pre-pass of the zero-extension removal: every compare of the
 * function in the three forms below. */
void zx_deleteZeroExtendForCompare(void);
int32_t zx_deleteZeroExtendForRegCompare(ILNode* stmt);
int32_t zx_deleteZeroExtendForImmCompare(ILNode* stmt);
int32_t zx_changeCompareConstToSigned(ILNode* stmt);
int32_t zx_deleteZeroExtendForCompareWithDependence(ILNode* stmt);
/* The operand is an extended load, seen through copies (InBB: directly). */
int32_t zx_findExtendOfLoad(ILNode* operand, ZxExtendedLoad* out);
int32_t zx_findExtendOfLoadInBB(ILNode* operand, ZxExtendedLoad* out);
/* E's extension of w becomes INT_COPY(w). */
void zx_changeExtendToCopy(ILNode* E, ILNode* L, ILNode* w);
int32_t zx_isSmallImmOperand(ILNode* operand);
int32_t zx_isPlainIntConst(const ILNode* node, int32_t* value);
/* The single certain use of the definition x that is not in the table. */
int32_t zx_getOtherUniqUse(ILNode* x, HashTable* table, ILNode** out);

#endif

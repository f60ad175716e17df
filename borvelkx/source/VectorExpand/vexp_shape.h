/*
 * Shapes of array-valued expressions: rank, bounds, extents, element count
 * and, for views of existing arrays, multipliers, as a transient array record
 * of the phase section.  Values known at compile time are folded; the others
 * are integer temporaries assigned before an anchor statement (none are
 * assigned without an anchor).
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_SHAPE_H
#define BORVELKX_VECTOREXPAND_VEXP_SHAPE_H

#include <cstdint>

struct ArrayDict;
struct ILNode;

ArrayDict* VectorExpand_ShapeOf(ILNode* expression, ILNode* anchor);
ArrayDict* VectorExpand_SectionShape(ILNode* reference, ILNode* anchor);
/* Record k of a section from subscript position j (source record j). */
void VectorExpand_TripletDim(ArrayDict* section, int32_t k, const ArrayDict* source, int32_t j, ILNode* triplet,
                             ILNode* anchor);
ArrayDict* VectorExpand_ConstructorShape(ILNode* items);
/* The element count of an array constructor's items, -1 when not known. */
int64_t VectorExpand_ConstructorCount(ILNode* items);

/* MUL(stride, multiplier of source record j). */
/* True for an operation applied element by element; *unary tells whether it
 * has one operand. */
bool VectorExpand_IsElementalOperation(int32_t kind, bool* unary);
ILNode* VectorExpand_MulByMultiplier(const ArrayDict* source, int32_t j, ILNode* stride);
/* A constant count as it is; any other count through t = MAX(count, 0). */
ILNode* VectorExpand_NonNegativeCount(ILNode* count, ILNode* anchor);
void VectorExpand_CopyDimsInsert(ArrayDict* destination, const ArrayDict* source, ILNode* count, int32_t k);
/* A transient record of the rank in the phase section. */
ArrayDict* VectorExpand_NewTransientRecord(int32_t rank);

#endif

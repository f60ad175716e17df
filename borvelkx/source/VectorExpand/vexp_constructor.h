/*
 * Array constructors: an assignment of a constructor becomes the stores of
 * its items one by one into consecutive elements of the target, implied DOs
 * counted loops and array-valued items loops over their elements.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_CONSTRUCTOR_H
#define BORVELKX_VECTOREXPAND_VEXP_CONSTRUCTOR_H

struct ArrayDict;
struct DictSymbol;
struct ILNode;

/* VectorExpand_ExpandConstructorAssign: vexp_handoff.h. */
void VectorExpand_FillItems(ILNode* stmt, ILNode* items, ILNode* index, DictSymbol* realloc_target);
void VectorExpand_FillArrayItem(ILNode* stmt, ILNode* item, ILNode* index, DictSymbol* realloc_target);
void VectorExpand_FillImpliedDo(ILNode* stmt, ILNode* implied_do, ILNode* index, DictSymbol* realloc_target);
/* variable = start of an implied DO. */
ILNode* VectorExpand_ImpliedDoStart(const ILNode* implied_do);
/* n = trip count of a DO_PARAM range, n a new temporary. */
ILNode* VectorExpand_ImpliedDoTripCount(const ILNode* range);
ILNode* VectorExpand_MakeAutoRealloc(DictSymbol* array, const ILNode* index);
ILNode* VectorExpand_ReallocByteSize(const ArrayDict* type, const ILNode* index);
/* IF (index > -Pvexp,extent). */
ILNode* VectorExpand_MakeExtentTest(const ILNode* index);

#endif

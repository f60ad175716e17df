/*
 * Whether an array assignment may read storage that it writes before the read
 * (then its right side is first evaluated into a temporary), and which
 * array-valued calls need a result target of their own.  Anything that is not
 * proved disjoint overlaps.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_OVERLAP_H
#define BORVELKX_VECTOREXPAND_VEXP_OVERLAP_H

struct DictSymbol;
struct FunctionRecord;
struct ILNode;

/* Whether the left side of the assignment being prepared is complex, or a
 * string; set before each test. */
extern bool VectorExpandLeftIsComplex;
extern bool VectorExpandLeftIsString;

bool VectorExpand_AssignOverlaps(ILNode* assignment);
bool VectorExpand_RhsNeedsTemp(const ILNode* assignment);
/* The symbol of the array that a reference designates. */
DictSymbol* VectorExpand_BaseSymbol(const ILNode* reference);

/* A function declared inside another function (the current one, its host or a
 * sibling under the host): a call of it may store into the host's variables. */
bool VectorExpand_IsContainedFunction(const FunctionRecord* f);

/* The parts of the test. */
bool VectorExpand_RhsOverlaps(const ILNode* expression);
bool VectorExpand_LeafOverlaps(const ILNode* leaf);
bool VectorExpand_SubscriptsOverlap(const ILNode* right);
bool VectorExpand_SubscriptsDiffer(const ILNode* a, const ILNode* b);
bool VectorExpand_SameOperand(const ILNode* a, const ILNode* b);
bool VectorExpand_SameScaledTerm(const ILNode* a, const ILNode* b);
bool VectorExpand_SameTriplet(const ILNode* a, const ILNode* b);

#endif

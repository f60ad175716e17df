/*
 * The tests behind the array subsets of the induction-variable reduction:
 * the subset element of an indexed access, whether two accesses address one
 * array, whether two accesses can share one pointer (the displacement the
 * access reaches), the order of two accesses in an iteration, and small
 * tests on subsets and steps.
 */
#ifndef BORVELKX_MOPT_REDUC_SUBSET_H
#define BORVELKX_MOPT_REDUC_SUBSET_H

#include <cstdint>

struct BasePoint;
struct ILNode;

/* The subset element of a BP_ARRAY base: its displacement and the class of
 * its base (0 an ARRAY_BASE or a variable, an Object the offset temporary of
 * an array address plus a temporary, -1 unclassified). */
struct SubsetElement {
    BasePoint* Base;
    SubsetElement* Next;
    int64_t Displacement;
    intptr_t BaseClass;
    SubsetElement* NextInSubset;
    SubsetElement* Head;
    SubsetElement* Tail;
    int32_t Count;
    int32_t CanHost;
};

SubsetElement* NewSubsetElement(BasePoint* base);
bool IsSameArray(const BasePoint* a, const BasePoint* b);
bool CanShareBase(const SubsetElement* head, const SubsetElement* e);
/* The advanced subset routine's displacement limits, by the access's type. */
bool IsSubsetDisplacementInRange(int64_t d, const ILNode* node);
bool IsElementAlwaysExecuted(const SubsetElement* e);
/* Whether a is evaluated after b in an iteration. */
bool IsEvaluatedAfter(const BasePoint* a, const BasePoint* b);
bool IsElementBefore(const SubsetElement* e1, const SubsetElement* e2);
bool SubsetHasIntegerStore(const SubsetElement* e);
/* Whether the update's step cannot serve as a displacement of the base's
 * access. */
bool IsStepNotDisplacement(const BasePoint* update, const BasePoint* base);

#endif

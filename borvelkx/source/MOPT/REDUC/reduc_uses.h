/*
 * The further use kinds of the induction-variable reduction: quadratic forms
 * A*v*v + B*v + C, conversions of v to another type and sums v + w of two
 * induction variables.  Each is classified from a reference of v and reduced
 * to a new variable that holds the use's value at every point of the loop:
 * assigned at the end of the preheader and advanced right after v's updates.
 */
#ifndef BORVELKX_MOPT_REDUC_USES_H
#define BORVELKX_MOPT_REDUC_USES_H

#include <cstdint>

#include "Dict/attr_mgr.h"
#include "MOPT/REDUC/reduction.h"

struct BBlock;
struct ILNode;
struct Object;

/* How a shape walk tells the variable's references and invariant operands. */
struct ReducShape {
    bool (*IsVariable)(const ILNode* node, const void* context);
    bool (*IsInvariant)(const ILNode* node, const void* context);
    const void* Context;
    int32_t Code; /* the ATTR code every node of the form has */
};

/* A*v*v + B*v + C found from a reference of v: the top of the form and the
 * coefficients A and B (integer constants or invariant leaves). */
struct QuadraticForm {
    ILNode* Expression;
    ReducTerm A, B;
};

/* Walks up from the reference r through the arithmetic over it; true when a
 * quadratic form of v is found (v*v, k*v*v, (-v)*v, POW(v, 2), plus B*v, v
 * and invariant addends). */
bool MatchQuadratic(ILNode* r, const ReducShape& shape, QuadraticForm* form);
/* Whether a conversion of an int or unsigned int induction variable to the
 * type of ATTR code `to` can be carried by a variable of that type advanced
 * by the converted step: the integers of 4 and 8 bytes and double (a float
 * would round once its value passes 2^24). */
bool IsReducibleConversion(int32_t from, int32_t to);

/* The loop's trip count when it is a known constant: the loop's own, or the
 * count of a post-test loop whose test compares a variable of the list that
 * starts at a constant with a constant limit. */
bool ReducConstantLoopLength(const InductionVar* list, int64_t* trips);
/* Whether the value of v after the loop may leave v's type: false only for a
 * variable that starts at a constant and makes a known number of one
 * constant step. */
bool MayLeaveTypeRange(const InductionVar* v, const InductionVar* list);

/* Classification (the pass's current loop and variable list). */
void ClassifyQuadraticUses(InductionVar* iv);
bool IsInsideQuadraticUse(const InductionVar* iv, const ILNode* node);
BasePoint* ClassifyConversionUse(ILNode* r);
BasePoint* ClassifySumUse(ILNode* r, InductionVar* iv, InductionVar* list);
/* Whether two bases of these kinds compute the same value (one new variable
 * serves both). */
bool IsSameOtherUse(const BasePoint* a, const BasePoint* b);
/* Reduces a base of kind BP_QUADRATIC, BP_CONVERSION or BP_SUM with its
 * members; false for other kinds.  A base that cannot be reduced leaves its
 * uses as they are and counts them as v's unreduced uses. */
bool ReduceOtherUse(InductionVar* iv, BasePoint* head);
/* Every use the base and its members stand for reads the new variable n. */
void ReducRewriteUses(BasePoint* head, Object* n);

/* Services of the pass (MOPT/Reduction.cpp) for the use kinds. */
void ReducTouchObject(Object* object);
void ReducTouchTree(ILNode* tree);
BasePoint* ReducNewBasePoint(int32_t kind);
/* A new base point of the kind for the use r inside the expression, in the
 * expression's block. */
BasePoint* ReducNewUsePoint(int32_t kind, ILNode* r, ILNode* expression);
InductionVar* ReducNewDerivedVar(InductionVar* v, Object* n, BasePoint* origin);
/* The pass's questions for the address hoisting (MOPT/ReducHoist.cpp): an
 * integer of 4 bytes, a block of the loop being reduced, an indexed address
 * whose value is the element's, an index on the indexed-address list. */
bool ReducIsInt4(TypePair t);
bool ReducInThisLoop(const BBlock* b);
bool ReducIsAccessedValue(const ILNode* x);
bool ReducOnAddressList(const ILNode* index);
/* Whether the loop-count branch of this loop was made from v's test. */
bool ReducHasCountFrom(const InductionVar* v);

#endif

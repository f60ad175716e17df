/*
 * Scalar expansion for loop distribution: a scalar that one statement of
 * the body assigns and a later one reads would carry only its last value
 * into a later loop of the distribution; it becomes a work array with one
 * element per iteration.  The candidates of the loop being distributed, the
 * dependences their expansion removes, and the rewrite.
 */
#ifndef BORVELKX_HOPT_HOPT_SCALAR_EXPAND_H
#define BORVELKX_HOPT_HOPT_SCALAR_EXPAND_H

#include <cstdint>

struct BBlock;
struct DistPoint;
struct ILNode;
struct Loop;
struct Object;

void Hopt_CollectExpansionCandidates(Loop* loop, BBlock* body);
/* made: a temporary the distribution itself split off, which exists only
 * to be expanded and is expandable whatever option scalar_expansion says. */
void Hopt_AddExpansionCandidate(Object* object, ILNode* last_stmt, bool made = false);
bool Hopt_IsExpansionCandidate(const Object* object);
/* a in an earlier partition, b in a later one: expanding their scalar
 * removes the dependence (the candidate is then marked needed). */
bool Hopt_IsDependenceExpandable(const ILNode* a, const ILNode* b, const BBlock* body);
void Hopt_OnDistPointCancelled(DistPoint* point, BBlock* body);
bool Hopt_AnyExpansionNeeded(void);
/* The work length the arrays get (elements), set before the size test. */
void Hopt_SetWorkLength(int64_t length);
bool Hopt_WorkArraysTooLarge(void);
/* Expands every needed candidate; the number expanded.  dynamic: the work
 * arrays get their storage at run time, registered for the allocation
 * calls (prepared for the loop first). */
int32_t Hopt_ExpandScalars(Loop* loop, BBlock* body, bool dynamic = false);
void Hopt_FreeExpansionCandidates(void);

struct DictSymbol;
/* The work array of a scalar with the given number of elements, in the
 * frame or (option put_on_static) in static storage, and the element of the
 * loop's current iteration in it, typed as the scalar (a new tree each
 * call).  Used by the vector-library transformation too. */
DictSymbol* Hopt_NewWorkArrayVariable(const Object* scalar, int64_t length);
/* dynamic: the array is one of run-time storage, reached through its
 * pointer. */
ILNode* Hopt_MakeWorkArrayElement(Loop* loop, DictSymbol* array, const Object* scalar, bool dynamic = false);

#endif

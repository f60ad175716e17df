/*
 * Copies of induction variables in the loop being reduced: x = v, where
 * the copy is x's only definition in the loop (a follower of v).
 */
#ifndef BORVELKX_MOPT_REDUC_COPIES_H
#define BORVELKX_MOPT_REDUC_COPIES_H

#include <cstdint>

struct BasePoint;
struct ILNode;
struct InductionVar;
struct Object;

/* The uses of the followers of v whose value is v's (or v's less the step
 * of an update between the copy and the use) join v's uses, so that they
 * are reduced with v's.  Returns the number of uses that joined. */
int32_t ClassifyFollowerUses(InductionVar* v);

/* After v's uses are reduced: the copies of v whose destination nothing
 * reads any more are deleted (each was a use of v left unreduced).  Returns
 * their number. */
int32_t DeleteDeadFollowerCopies(InductionVar* v);

/* Services of the reduction (MOPT/Reduction.cpp). */
/* The use r of the object x as the index of an element address, or as an
 * operand of a product: its record with x standing for the variable. */
BasePoint* ReducClassifyCopiedUse(ILNode* r, Object* x);
/* A record for the follower x of v, appended to the list without counting a
 * register (the copy's destination already has one). */
InductionVar* ReducNewFollower(Object* x, InductionVar* v);
/* A new base point of the kind. */
BasePoint* ReducNewCopyRecord(int32_t kind);

#endif

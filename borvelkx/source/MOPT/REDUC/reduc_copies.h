/*
 * Copies of induction variables in the loop being reduced: x = v, where
 * the copy is x's only definition in the loop (a follower of v).
 */
#ifndef BORVELKX_MOPT_REDUC_COPIES_H
#define BORVELKX_MOPT_REDUC_COPIES_H

#include <cstdint>

struct BBlock;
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

/* After v's uses are reduced: the uses of v's copies that do not read v's
 * value where they stand (kept aside by ClassifyFollowerUses) are reduced in
 * groups, each through a pair of variables: S advanced with v, and N = S
 * right after the copy x = v, so that N equals the group's value of x at
 * every point of the loop (N starts from x's value on entry where a use may
 * see it).  Returns the number of groups reduced. */
int32_t ReduceSecondValueUses(InductionVar* v);

/* Services of the reduction (MOPT/Reduction.cpp). */
/* The uses on f's list in groups (the heads, linked through Next). */
BasePoint* ReducGroupUses(InductionVar* f);
/* The group's value with the variable x read at the end of the preheader
 * (taken before the group is rewritten). */
ILNode* ReducStartValueOf(Object* x, const BasePoint* head);
/* Reduces the group through a new variable of v (assigned in the preheader,
 * advanced with v, the group's uses reading it); returns its Object. */
Object* ReducReduceGroupOf(InductionVar* v, BasePoint* head);
/* The use r of the object x as the index of an element address, or as an
 * operand of a product: its record with x standing for the variable. */
BasePoint* ReducClassifyCopiedUse(ILNode* r, Object* x);
/* A record for the follower x of v, appended to the list without counting a
 * register (the copy's destination already has one). */
InductionVar* ReducNewFollower(Object* x, InductionVar* v);
/* The block whose last statement tests whether the loop goes on (null when
 * the loop has none). */
BBlock* ReducPostTestBlock();
/* Whether the reference of x is the side of the loop test's comparison
 * whose other side is a limit the reduction can rewrite. */
bool ReducIsLoopTestOperand(ILNode* r, Object* x);
/* The induction variable x made of a converted copy: its update x = x +- 1
 * in the loop and its initial assignment in the preheader; appended to the
 * list (one register more).  Null when the update is not one. */
InductionVar* ReducNewConvertedCopy(Object* x, ILNode* update, ILNode* initial);
/* The pass's list of changed objects. */
void ReducTouchCopiedObject(Object* o);

#endif

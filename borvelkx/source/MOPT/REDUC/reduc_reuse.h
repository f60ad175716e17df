/*
 * A temporary that code motion left in the preheader of an inner loop,
 * t = k * i for the index i of the loop being reduced, can itself become the
 * new variable of that product: it is assigned k * i once before the loop
 * and advanced with i, and the assignment in the inner loop's preheader goes.
 */
#ifndef BORVELKX_MOPT_REDUC_REUSE_H
#define BORVELKX_MOPT_REDUC_REUSE_H

struct BasePoint;
struct ILNode;
struct InductionVar;
struct Object;

/* The temporary t of an assignment t = (a use of the group head) that can
 * carry the group's value in place of a new variable, and the assignment
 * (in *assign); null when there is none.  t is assigned there only, nothing
 * reads it after the loop, and every read of t in the loop sees that
 * assignment with v unchanged since, so t == the value at each of them
 * however t is kept. */
Object* ReducReusableTemp(const InductionVar* v, const BasePoint* head, ILNode** assign);
/* After the group is rewritten: the assignment, now t = t, is deleted, and
 * t's reads in the loop depend on t's new definitions. */
void ReducDeleteReusedAssign(Object* t, ILNode* assign);

#endif

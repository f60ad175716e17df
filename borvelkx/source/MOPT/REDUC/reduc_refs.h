/*
 * References for the statements the induction-variable reduction builds
 * outside the loop body (initial values in the preheader, final values at the
 * exits): each new reference gets the flow dependences the data-flow
 * analysis would give it, wired from the loop's existing definitions.
 */
#ifndef BORVELKX_MOPT_REDUC_REFS_H
#define BORVELKX_MOPT_REDUC_REFS_H

struct ILNode;
struct InductionVar;
struct Object;
struct RefPointList;

/* The pass's list of new uses of aliased Objects (null: none kept). */
extern RefPointList* ReducAliasedRefs;

/* Flow dependences to the reference from v's initial definition and from
 * every update of v. */
void AddDepsFromInductionDefs(InductionVar* v, ILNode* reference);
/* A new use of the Object as read at the end of the loop's preheader. */
ILNode* MakeUseAtPreheaderExit(Object* object);
/* A new use of v reading its value on entry to the loop. */
ILNode* MakeInitialValueUse(InductionVar* v);
/* A new definition of v standing for its value after the loop: it reaches
 * what v's updates reached outside the loop. */
ILNode* MakeExitDefinition(InductionVar* v);

#endif

/*
 * The parallelizer's second look at one array in one loop of an analysed
 * nest: the loop's own nest analysed afresh, so that the indices of the
 * loops around it count as fixed.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_PAR_UPDATE_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_PAR_UPDATE_H

struct DEP_Vector_Set;
struct Loop;
struct Object;

/* The dependence vectors of the Object's references in the loop and below
 * it, the loop at level 1; null when there is none.  A nest the test cannot
 * take (no loop information, no subscript forms, a loop without a control
 * variable, references it cannot analyse) gives one vector unbounded at every
 * level.  The caller frees the set (Free_DEP_Vector_Set); the dependence
 * test's context is as it was before the call. */
DEP_Vector_Set* Update_DEP_Vector_Set_Of_Loop_For_Parallelize(Object* object, Loop* loop);

#endif

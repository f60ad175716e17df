/*
 * The value ranges of the array data-flow analysis for its range test: the
 * nonlinear forms of linear forms and of loop bounds, the range record of
 * each loop's control variable, and the range context of a chain of loops.
 * Every form is a tree of the nonlinear engine under a head node.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_RANGE_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_RANGE_H

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/nonlinear.h"

/* The form of an integer expression tree (an invariant term's): the
 * unknown node where a part cannot be expressed. */
NL_Tree* NL_Of_Node(const ILNode* n);
NL_Tree* NL_Of_ENF(const ENF* e);
/* The form of a single-entry bound, divided by its divisor; the unknown
 * node for any other bound. */
NL_Tree* NL_Of_Bound(const Loop_Bound_Exp* b);
/* The monotonicity of a limit of the loop of the current work over the
 * loops around it up to the top loop (0 when it is the top loop). */
int32_t Increment_Direction(const NL_Tree* x);
/* The range record of a filled loop record's control variable, with its
 * summary record when both bounds are invariant; none without a control
 * variable. */
void Set_Loop_Range_Info(Loop* loop, Loop_Info_Of_AFLOW* li);
/* A second record for x when upper - lower is a * x + c (a != 0): the
 * values of x for which the loop runs. */
void Make_Range_Summary(NL_Range_Entry* record);
/* Copies of the range records of the loops from inner out to outer; none
 * when either is absent or outer is deeper than inner. */
NL_Range_Entry* Collect_Loop_Ranges(const Loop* inner, const Loop* outer);
void Free_Range_Info(Loop_Info_Of_AFLOW* li);

/* The nonlinear form of a subscript: its tree and, per loop from the
 * reference's loop out to the top loop, the tree's monotonicity in the
 * loop's control variable. */
struct NL_Loop_Monotonicity {
    struct Loop* Loop;
    int32_t Monotonicity;
};
struct NonLinear_Exp {
    NL_Tree* Exp;
    int32_t Count;
    NL_Loop_Monotonicity Entry[1];
};
/* Gives a subscript form built with a nonlinear term its nonlinear form
 * (the loop of the current work and the top loop as the analysis set). */
void Attach_NL_Range_Record(ENF* e);

struct DEP_Vector;
struct SNF_Vector;
bool Range_Test_May_Help(const DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2);
/* Narrows the vector by the value ranges of the subscripts; true when the
 * pair is independent. */
bool RangeTest_Dep_Vector(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2);
/* The largest (smallest) value of a form over the loops from the reference
 * loop out to the upper loop; with no upper loop, out to the child of the
 * common loop on the reference loop's path. */
NL_Tree* Max_Over_Inner_Loops(const NonLinear_Exp* f, const Loop* reference, const Loop* upper);
NL_Tree* Min_Over_Inner_Loops(const NonLinear_Exp* f, const Loop* reference, const Loop* upper);

#endif

/*
 * The loop optimizer's queries that the array data-flow analysis reads and
 * that the loop optimizer does not offer yet, under their own names.  Until
 * the loop optimizer's DO-loop analysis is there, no loop has a control
 * variable, bounds or a step, and every Object's data flow is as valid as
 * its flags say.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H

struct Loop;
struct Object;
struct ILNode;

bool Hopt_EnsureObjectAnalyzed(Object* object);
/* The loop optimizer marks no statement or Object to be left out yet. */
bool Hopt_IsRefInMarkedSets(const ILNode* reference);
Object* Hopt_GetLoopControlVar(const Loop* loop);
ILNode* Hopt_GetLoopInitStmt(const Loop* loop);
ILNode* Hopt_GetLoopUpdateStmt(const Loop* loop);
ILNode* Hopt_GetLoopInitialValue(const Loop* loop);
bool Hopt_IsSimpleInductionLoop(const Loop* loop);
bool Hopt_IsInitialValueInvariant(const Loop* loop);
/* The inclusive limit of the loop's test, a new tree; none when unknown. */
ILNode* Hopt_MakeLoopLimitExp(Loop* loop, int flag);
/* The step of an update statement, a new tree negated for a subtracting
 * update; none when unknown. */
ILNode* Hopt_MakeStepExp(const ILNode* update, int flag);
bool Hopt_IsLoopLengthConst(const Loop* loop);
long Hopt_GetConstLoopLength(const Loop* loop);
bool Hopt_NeedsPreCondition(const Loop* loop);
/* Nonzero when the termination test ascends (index <= limit). */
int Hopt_AnalyzeLoopTerminationTest(const Loop* loop);

#endif

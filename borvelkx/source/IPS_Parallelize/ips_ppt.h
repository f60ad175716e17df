/*
 * The last pass: the control flow and the parallelizer's records are made
 * anew for this compilation, so the IPS records are bound to the new loops
 * and what the first pass found and the decision chose is copied into the
 * new records; the loops the decision leaves to the parallelizer are tested
 * afresh.  Then the parallelizer selects, forms regions and generates.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_PPT_H
#define BORVELKX_IPS_PARALLELIZE_IPS_PPT_H

struct Loop;
struct IPS_ParLoop;
struct ParVarInfo;

void IPS_PPTScope(void);
void IPS_RebindLoops(Loop* loop);
void IPS_PPTLoop(Loop* loop);
/* No variable of the loop's record is yet matched by a variable of the
 * new analysis. */
void IPS_ClearHasParVarInfo(const Loop* loop);
void IPS_CarryLoopInfo(Loop* loop);
void IPS_CarryParVarInfo(Loop* loop, ParVarInfo* var);
/* The reductions, and the private variables with a value to carry in or
 * out, that the interprocedural records know and the new analysis of the
 * loop did not collect (a variable only a callee reduces) get their
 * parallelizer records. */
void IPS_AddIPSOnlyVars(Loop* loop);
/* The parallelizer decides the loop afresh in this pass. */
bool IPS_RedecideInPPT(const Loop* loop, const IPS_ParLoop* record);

#endif

/*
 * The decision over the call graph: which loop of each call chain runs in
 * parallel.  Callers are decided before callees, so the outermost profitable
 * parallelizable loop wins and every loop inside it, in this procedure or in
 * the procedures it calls, stays serial.  Sweeps repeat while a sweep makes
 * some loop non-parallelizable; the final sweep alone writes the
 * parallelizer's loop flags.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_DECISION_H
#define BORVELKX_IPS_PARALLELIZE_IPS_DECISION_H

#include <cstdint>
#include <vector>

struct CG_Node;
struct CGCallSite;
struct CFS_NODE;
struct IPD_List;
struct IP_Object;
struct IPS_CallerLoop;
struct IPS_CallSiteListTable;
struct IPS_MappedObjectTable;
struct IPS_ParVarInfo;
struct MemSection;
struct IPS_ParLoop;
struct IPS_PrivComOffset;
struct IntraParLoopInfo;
struct ParProc;

void IPS_ClearChangedFlags(void);
/* The last sweep made a loop non-parallelizable (through a variable it
 * passes, a callee's common unknown to it, a call it cannot see through) or
 * found a common block private under some callers only. */
bool IPS_SweepChanged(void);

/* One sweep over the procedures in call-graph order (callers first). */
void IPS_DecisionSweep(int final);
void IPS_DecisionSweepOver(const std::vector<CG_Node*>& order, int final);
void IPS_FinalDecisionSweep(void);
/* The procedures in call-graph order, all of them. */
std::vector<CG_Node*> IPS_NumberedNodes(void);
/* The decision pass over the procedures in that order: sweeps until one
 * changes nothing and the private-common checks pass, then the final sweep
 * and the layout; the number of sweeps made. */
int32_t IPS_RunDecisionSweeps(const std::vector<CG_Node*>& order);

IPS_ParLoop* IPS_SelectCallerParLoop(CG_Node* node);
bool IPS_IsPrivComMixed(const ParProc* proc, const IPS_PrivComOffset* entry);
void IPS_DecideProcedureLoop(CG_Node* node, IPS_ParLoop* caller_loop, int final);
void IPS_DecideScopeRoots(CG_Node* node, IPS_ParLoop* caller_loop, int final);
void IPS_DecideLoop(CG_Node* node, IPS_ParLoop* loop, int final);
/* The procedure's part of a sweep after its procedure loop: every loop
 * decided, enclosing loops first, then every call of its CFS recorded at
 * the callee.  The procedure must have its loop records. */
struct CFSTable;
void IPS_WalkCFSNodes(CG_Node* node, const CFSTable* table, int final);
void IPS_SetLoopDecision(IPS_ParLoop* loop, IntraParLoopInfo* info, IPS_ParLoop* governing, int final);
void IPS_PropagateParVars(CG_Node* node, IPS_ParLoop* target, IPS_ParLoop* source, int is_procedure_loop, int final);
/* The loop's own record of the variable's object needs a conditional final
 * value; none: false.  Null arguments are internal errors. */
/* A new run: no unit defines a private global's copy yet. */
void IPS_ForgetCopyUnits(void);
bool IPS_NeedsCondFinalValue(IPS_ParLoop* parloop, const IPS_ParVarInfo* var);
/* The variable is a member of a common block (null: internal error). */
bool IPS_IsCommonParVar(const IPS_ParVarInfo* var);
/* A call of the procedure: recorded at the callee under the loop that runs
 * in parallel around it, with the maps of that loop's variables into the
 * callee. */
void IPS_RecordCallSite(CG_Node* node, const CFS_NODE* call, int final);
/* The callee's element for the loop around the call (made when missing),
 * or none for a callee without a ParProc. */
IPS_CallerLoop* IPS_RecordCall(CG_Node* node, CG_Node* callee, IPS_ParLoop* owner, int final);
/* The call site's table under the element, with a map per variable of the
 * governing loop G: G's own variables when G is in the caller, else the
 * maps that brought G's variables into the caller, carried one call
 * further.  Partial: the callee objects reached are not all of the
 * variable's own size (once partial, partial further down).  Nothing
 * without G. */
void IPS_MapCallSiteObjects(CGCallSite* site, CG_Node* caller, IPS_ParLoop* G, IPS_CallerLoop* element, int final);
IPS_MappedObjectTable* IPS_NewMappedObjectTable(IPS_CallSiteListTable* table, IPD_List* intersection,
                                                IPD_List* union_list, IP_Object* object, int partial);
/* The callee objects no larger than the object (or than the list's
 * objects). */
IPD_List* IPS_MapObjectBySize(IPS_ParVarInfo* var, IP_Object* object, CG_Node* callee, CGCallSite* site,
                              MemSection* section);
IPD_List* IPS_MapListBySize(const IPD_List* list, CG_Node* callee, CGCallSite* site, MemSection* section);
bool IPS_IsPartialInCallee(const IPS_ParLoop* loop, const void* object, const CG_Node* node);

#endif

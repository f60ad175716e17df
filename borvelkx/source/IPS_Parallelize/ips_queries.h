/*
 * What the parallelizer asks of the interprocedural parallelization about a
 * loop: whether its interprocedural loop record says it contains a call, and
 * whether the loop's decision belongs to the interprocedural side; and
 * whether two array regions overlap.
 *
 * The records are made by the interprocedural passes, which are not made
 * yet.  A loop without a record is taken to contain a call, so that its
 * decision is left to the interprocedural side, which has made none: the
 * loop stays serial.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_QUERIES_H
#define BORVELKX_IPS_PARALLELIZE_IPS_QUERIES_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"

struct ILNode;
struct Loop;
struct Object;

/* The interprocedural record of a loop, and of a whole procedure as if it
 * were a loop around its body (the procedure loop). */
struct IPS_ParVarGroup;
struct CG_Node;
struct CFS_LOOPINFO;
struct IntraParLoopInfo;
struct IPS_ParLoop {
    /* the loop's number; for a procedure loop the count of records made so
     * far in the run */
    int32_t IPS_ParLoopNumber;
    Loop* Loop_; /* none for a procedure loop; re-bound in the last pass */
    IntraParLoopInfo* IntraParLoopInfo_;
    CFS_LOOPINFO* CFS_LoopTable;
    uint32_t flags;
    int32_t restriction; /* 0 none, 1 to 3 the restriction that stopped the loop */
    /* the loop that runs in parallel around this one, or none */
    IPS_ParLoop* IPS_ParallelizedLoopInfo;
    int32_t IPS_LineNumber;   /* the loop's statement number; -1 for a procedure */
    int32_t SourceLineNumber; /* its source line; -1 for a procedure */
    int32_t IPS_CFS_Serial_No_In_DFN;
    IPS_ParVarGroup* IPS_ParObjectList; /* the loop's variables by class */
    /* the loop's own list while the final decision lends it another's */
    IPS_ParVarGroup* IPS_SavedParObjectList;
    CG_Node* IPS_CG_node; /* the procedure */
    IPS_ParLoop* IPS_DummyLoopChain; /* procedure loop: its scope roots */
    IPS_ParLoop* IPS_NextDummyLoop;
    IPS_ParLoop* IPS_NextLoopInFunc; /* creation order within the procedure */
    /* the record of the enclosing loop, or the procedure loop at the top
     * (the loop tree goes with the compilation; the decision needs it) */
    IPS_ParLoop* IPS_OuterLoop;
};
enum : uint32_t {
    IPS_IsDummyLoop = 1u << 0,
    IPS_IsInMain = 1u << 1,
    IPS_Has_Call_In_Loop = 1u << 2,
    IPS_IsParallelizable = 1u << 3,
    IPS_ParallelizeLoop = 1u << 4,
    IPS_ParallelizeOuterLoop = 1u << 5,
    HasMultipleParLoopInfo = 1u << 6,
    HasEquivalence = 1u << 7,
    DifferentGPCLength = 1u << 8,
    GPCsOverlap = 1u << 9,
    HasMixedCallerAttr = 1u << 10,
    /* what stopped the loop across calls; only the log reads them */
    IPS_CalleeNotAnalysed = 1u << 11,
    IPS_CondFinalValueInCallee = 1u << 12,
    IPS_CommonNotInCaller = 1u << 14,
    IPS_CallReductionMismatch = 1u << 15,
    IPS_CallNonReductionRef = 1u << 16,
    IPS_CalleeNoParallelStmt = 1u << 17,
    IPS_CalleeAllNoParallelStmt = 1u << 18,
};

/* The interprocedural parallelization is on (one of its passes runs). */
bool IPS_IsOn(void);
/* An internal error for a null loop. */
bool IPS_LoopHasCall(const Loop* loop);
bool IPS_IsDecidedByIPS(const Loop* loop);
/* The loop's restriction number becomes n (nothing without a record). */
void IPS_SetRestriction(const Loop* loop, int32_t n);
/* The classes of a variable that are reductions (sum to max-min-loc), of a
 * class number, a Parallelize variable and a group of a loop's record; two
 * kinds are the same reduction. */
struct ParVarInfo;
bool IPS_IsReductionType(int32_t var_type);
bool IPS_IsReductionVar(const ParVarInfo* par_var_info);
bool IPS_IsReductionGroup(const IPS_ParVarGroup* group);
bool IPS_SameReductionKind(int32_t a, int32_t b);
/* A missing region is as empty as one the region analysis finds empty. */
bool IPS_RegionIsEmpty(ipa::rgnwid* region);
/* The target takes the PowerPC's access kinds (option ips,ppc). */
bool IPS_IsPPC(void);
/* The procedure being compiled runs inside a loop a caller runs in
 * parallel; false with the interprocedural parallelization off.  A null
 * function is an internal error. */
struct FunctionRecord;
bool IPS_IsCalledInParLoop(const FunctionRecord* function);
/* Neither region is empty and their intersection is not; a missing region
 * may overlap anything. */
bool IPS_RegionsOverlap(ipa::rgnwid* a, ipa::rgnwid* b);

/* What a call in the loop does to a variable.  The answers come from the
 * callee's summaries of the interprocedural passes; without them they are
 * the cautious ones. */
/* The callee of the CALL can be optimized (no callee summary: it cannot). */
bool IPS_CalleeIsOptimizable(const ILNode* call);
/* The call that holds the reference may reference the object in the manner
 * asked (2: define it, 4: use it, 6: kill it, ...), as the callee's summary
 * says through the call site; without a summary it may, except kill.  A null
 * object or reference, or a reference under no call, is an internal error. */
bool IPS_CallMayReference(const Object* object, int32_t manner, const ILNode* reference);
/* The same for a library call, by the routine's name: only the file
 * routines write their arguments, and only they do not read them. */
bool IPS_LibCallMayReference(int32_t manner, const ILNode* reference, const ILNode* call);
/* Every reference of the object in the loop's nest is a call's dummy
 * reference, a call argument or a subscript inside one, and none is an
 * alias reference through a may, must or static alias.  A null loop or
 * object is an internal error. */
bool IPS_RefsOnlyAsArguments(const Loop* loop, const Object* object);
/* An alias reference whose chain reaches an Object whose first alias is a
 * may, must or static one. */
bool IPS_IsFlaggedAliasRef(const ILNode* reference);
/* No alias reference of the variable, and every reference of it in the
 * loop's nest is a call's dummy reference or takes its address. */
bool IPS_RefsAreDummyOrAddress(const ParVarInfo* var, const Loop* loop);
/* Every call of the loop's nest that touches the variable reduces it by one
 * common kind: 1 with that kind at *kind_in_out (0 when no call decided
 * one, or the kind at *kind_in_out on entry for a variable the loop itself
 * reduces), else 0 with 0 there.  Only in the analysis pass. */
int IPS_CallReductionKind(ParVarInfo* var, const Loop* loop, int32_t* kind_in_out);
/* A variable that keeps its value between calls: a static of procedure
 * scope.  A null object is an internal error. */
struct IP_Object;
bool IPS_IsSaveVariable(const IP_Object* object);
/* The callee of the CALL keeps the loop from running in parallel: it has no
 * interprocedural record, or a no-parallel statement, or one that forbids
 * every loop around it; the reason goes on the loop's record. */
bool IPS_CheckCalleeBlocks(const ILNode* call, const Loop* loop);
/* The callee of the call reduces the loop's variable (an interprocedural
 * object of the caller) by one kind only, and references it nowhere else:
 * the kind goes to *kind_in_out.  Summaries of two kinds mark the loop and
 * the variable with the mismatch; another reference marks them with it and
 * leaves *kind_in_out as it was.  Either record may be absent.  The call
 * must lie in a loop and have its call site. */
struct CGCallSite;
struct IPS_ParVarInfo;
bool IPS_CallReducesSameKind(IP_Object* object, const ILNode* call, int32_t* kind_in_out, IPS_ParLoop* parloop,
                             IPS_ParVarInfo* var);
/* The same through the call site. */
bool IPS_SiteReducesSameKind(IP_Object* object, CGCallSite* site, int32_t* kind_in_out, IPS_ParLoop* parloop,
                             IPS_ParVarInfo* var);

#endif

/*
 * The middle-level optimizer (MOPT): the scope driver, its shared flags, the
 * per-loop option queries and the passes it calls.  Every pass works on the
 * current function and scope and takes no arguments unless it works on one
 * loop.
 */
#ifndef BORVELKX_MOPT_MOPTCOM_H
#define BORVELKX_MOPT_MOPTCOM_H

#include <cstdint>
#include <cstdio>

#include "ConstFold/loop_options.h"

struct ILNode;
struct Loop;
struct MemSection;

/* --- flags shared by the passes ---------------------------------------- */
extern int32_t InMoptPhase;            /* set by MoptInScope, cleared by the loop optimizer */
extern int32_t ReductionApplied;       /* set by Reduction when it ran for a loop */
extern int32_t MoptComplexPrepass;     /* the loop walk before complex expansion */
extern int32_t MoptLoopWalkActive;     /* 1 during a loop walk */
extern MemSection* MemVarListInLoop;   /* "&MemVarListInLoop", during a loop walk */
extern int32_t DataSizeRetry;          /* 0 before the first data-size pass of a scope */
extern int32_t DataSizeChanged;        /* the comparison narrowing changed a node */
extern int32_t AfterGlobalRegisterAllocation;
extern int32_t KeepPropagatedAssignments;

/* --- the scope driver (MoptMain) ---------------------------------------- */
void MoptInScope(void);
void MoptBegin(void);
void MoptEnd(void);
void MoptLoopWalk(Loop* loop);
void MoptLoopOptimizations(Loop* loop);
void InvalidateDoLoopInductionInfo(Loop* loop);
void DataSizeOptimization(void);
void DataSizeOptimizationOfTree(ILNode* node);


/* --- dumps (MoptDump) ---------------------------------------------------- */
FILE* MOPT_DumpToFile(int32_t number);
void MOPT_DumpScope(FILE* stream);
void MOPT_DumpFunctionBanner(FILE* stream, int32_t before);
void MOPT_DumpFunctionBeforeAfter(FILE* stream, int32_t before);
void MOPT_DumpLoop(Loop* loop, const char* pass_name);
void MOPT_DumpLoopHeader(Loop* loop, const char* pass_name);
/* Forgets the open dump files (closing them): the next use creates them anew. */
void MOPT_CloseDumpFiles(void);

/* --- passes of the driver ------------------------------------------------ */
void ConstantPropagationInScope(void);
void ConditionalElimination(void);
void BlankConditionalElimination(void);
void CopyPropagation(void);
void PropagateCopies(void);
/* The copies that CopyPropagation recorded, propagated into their uses
 * (indirect references among them). */
void CopyPropagationForIndirect(void);
/* What copy propagation recorded is spent: the statements it read have
 * changed. */
void ClearCopyPropagationChanged(void);
void InvalidateCopyStack(void);
void Variablization(void);
void Drain(void);
void ApplyAlgebra(void);
void DeadCodeElimination(void);
void SubexpressionElimination(void);
void CodeMotion(Loop* loop);
/* The passes the low-level pass driver runs on LIL.  PR_Redundancy answers
 * whether it rewrote a subexpression. */
bool PR_Redundancy(void);
void ClearLoopMoptInfo(Loop* root);
void Reduction(Loop* loop);
void MoveConditionallyDefinedOperation(Loop* loop);
void MergeStoreForLoop(Loop* loop);
void ResetMotionCounts(Loop* loop);
void ChangeIndexToIndirectAfterReduction(Loop* root);
void ChangeAllIndexToIndirect(void);
void MergeIndexOperandsIntoAdd(void);
void UnmergeIndexAddOperands(void);
void BundleMulOutside(void);
void Def_Use_Commonning(void);
void HoistingFloatCast(void);
void Commonning_for_POW_in_Scope(void);
void IndirectAddressFolding(void);
void Combine_Reciprocal(void);
void Combine_LIB_CALL(void);
void TreeHeightReduction(void);
/* The same for one statement, outside the middle-level optimizer's scope walk. */
void TreeHeightReductionOfStmt(ILNode* stmt);
void ReorderMultiplyAdd(void);
void DeleteUnnecessaryStmt(void);
void ChangeEvaluationOrder(void);
void CheckEndlessFunction(void);
/* Comparison narrowing of one node: 1 when it changed the node. */
int32_t NarrowComparisonDataSize(ILNode* node);
int32_t NarrowComparison(ILNode* node);
/* The MAX/MIN/ABS conversion that the scope passes run (with the flag, also
 * the conditionals it makes unnecessary) is the loop optimizer's, which
 * stands beside this one and is built on it: it installs the conversion when
 * the back end starts, and a run that reaches the pass without it stops with
 * an internal error. */
void Mopt_SetMaxConversionHook(void (*hook)(int32_t delete_blocks));

#endif

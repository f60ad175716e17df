/*
 * The choice of the parallel loops of a scope: for every loop nest, which
 * loop runs in parallel, how far out its region reaches and how its
 * iterations are shared out, with the per-loop analysis it rests on.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_SELECT_H
#define BORVELKX_PARALLELIZE_PAR_SELECT_H

#include <cstdint>

struct ILNode;
struct Loop;

/* What the cost pass records of one costed statement. */
struct Par_StmtInfo {
    ILNode* statement;
    double cost;
    uint32_t kinds;
    uint32_t flags;
};

/* Tests every nest of the current scope. */
void Par_TestScope(void);
/* Decides the nest rooted at the loop; the loop to go on with (null: stop). */
Loop* Par_TestLoopNest(Loop* loop);
void Par_TestLoopList(Loop* loop);
bool Par_IsCandidateLoop(const Loop* loop);
/* The block whose test leaves the loop: the header, or the latch of a DO
 * loop that tests at its end. */
struct BBlock;
const BBlock* Par_LoopTestBlock(const Loop* loop);
/* An exit edge of the loop leaves from a block other than the loop's test
 * block, or an exit of an inner loop leads out of the loop. */
bool Par_HasSideExit(const Loop* loop);
bool Par_IsEffective(Loop* candidate, const Loop* region_loop);
bool Par_ChooseDivision(Loop* loop);
bool Par_TryCoalescing(Loop* loop, bool* one_index);
bool Par_PrefersCyclic(const Loop* loop);
/* Some variable of the loop rules out cyclic division. */
bool Par_ForbidsCyclic(const Loop* loop);
/* 1 plus the depth of the deepest inner loop. */
int32_t Par_NestDepth(const Loop* loop);

/* The per-loop analysis: dependences, costs, trip count and verdict. */
void Par_AnalyzeLoop(Loop* loop);
void Par_PrepareDependences(Loop* loop);
void Par_ComputeLoopCost(Loop* loop);
Par_StmtInfo* Par_NewStmtInfo(ILNode* statement, Loop* loop);
int32_t Par_PredictLoopLength(const Loop* loop);
struct ParVarInfo;
/* Elements of a per-processor copy of the variable (1 for a scalar). */
double Par_VarCopySize(const ParVarInfo* var);
void Par_ComputeOverhead(Loop* loop);
/* The outermost nest level at which the loop's region may open. */
int32_t Par_ComputeSyncLevel(const Loop* loop);

#endif

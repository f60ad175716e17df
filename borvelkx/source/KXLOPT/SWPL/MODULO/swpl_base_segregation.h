/*
 * Base segregation of a loop body before pipelining: accesses that a long
 * flow path ties to an earlier access through the same base get a private
 * copy of the base.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_BASE_SEGREGATION_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_BASE_SEGREGATION_H

#include <cstdint>

struct BBlock;
struct DAGNode;
struct ILNode;

/* The base, displacement and direction of the statement's load or store: 1 when it has one. */
int32_t Swpl_FindMemoryAccess(ILNode* stmt, ILNode** base, ILNode** disp, int32_t* isLoad);
int32_t Swpl_HasLongPath(DAGNode* a, DAGNode* b, int32_t limit, int32_t* budget);
int32_t Swpl_MaxPathLatency(DAGNode* a, DAGNode* b);
int32_t Swpl_InRecurrence(DAGNode* a, DAGNode* b, int32_t* budget);
int32_t Swpl_ReachesForward(DAGNode* x, DAGNode* b, int32_t* budget);
void Swpl_AppendBeforeBranch(BBlock* block, ILNode* stmt);

#endif

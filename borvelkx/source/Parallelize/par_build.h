/*
 * Small constructors of the IL nodes that the parallelizer builds (one node
 * each, operands linked both ways), and the deferred freeing of the trees a
 * run stops using.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_BUILD_H
#define BORVELKX_PARALLELIZE_PAR_BUILD_H

#include <cstdint>

#include "Parallelize/par_const.h"

struct ILNode;

ILNode* Par_NewUnaryNode(int32_t kind, ILNode* op1);
ILNode* Par_NewBinaryNode(int32_t kind, ILNode* op1, ILNode* op2);
/* As above, the new node carrying the type of op1. */
ILNode* Par_NewTypedUnaryNode(int32_t kind, ILNode* op1);
ILNode* Par_NewTypedBinaryNode(int32_t kind, ILNode* op1, ILNode* op2);
/* A BARRIER with the code (3 bits) in header bits 12-14, flag a as bit 11 and
 * flag b as bit 10. */
ILNode* Par_NewBarrierNode(int32_t code, bool flag_a, bool flag_b);

/* Puts the tree on the run's deferred-free list (at most once per tree). */
void Par_DeferFreeTree(ILNode* tree);
/* Detaches and frees every tree of the list, then empties it. */
void Par_FreeDeferredTrees(void);

#endif

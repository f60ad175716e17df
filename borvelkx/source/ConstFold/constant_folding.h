/*
 * Constant folding: the walks over a scope or a function, the per-tree entry
 * that many passes call on a tree they have just rewritten, the dispatcher
 * that sends each node kind to its evaluator, and the condition query.
 */
#ifndef BORVELKX_MOPT_CONSTANT_FOLDING_H
#define BORVELKX_MOPT_CONSTANT_FOLDING_H

#include <cstdint>

#include "Option/stretch_setting.h"

struct ILNode;

/* Set by the passes that fold overflowing constants for their duration. */
extern int32_t FoldOverflowingConstants;
/* 1 while the tree being folded hangs in no statement. */
extern int32_t FoldTreeDetached;
/* Set by an evaluator that restructured a tree (not only made a constant). */
extern int32_t FoldTreeChanged;
/* The reassociation that the folding and the algebra may do
 * (mopt,permutation_level: 0 none, 1 of integers, 2 of every type), of
 * integers only while FoldIntegerPermutationOnly is held (the folding of
 * what a propagation step has just put together). */
int32_t FoldPermutationLevel(void);
extern StretchSetting FoldIntegerPermutationOnly;

void ConstantFoldingInScope(void);
void ConstantFoldingInFunction(void);
/* Folds a statement or expression tree in place; returns the node that now
 * stands in its place (the statement itself for statement kinds). */
ILNode* ConstantFoldingOfTree(ILNode* tree);
/* As ConstantFoldingOfTree, leaving whole every subtree (the root too) for
 * which settled answers true: one the caller folded before and left as the
 * fold made it, so that a tree grown a node at a time over folded parts
 * costs its new nodes only.  A settled node must be of a kind the folder
 * only walks through (no evaluator of its own). */
ILNode* ConstantFoldingOfTreeAbove(ILNode* tree, bool (*settled)(const ILNode*));
/* Folds the expression in the slot (which may receive a new node); returns
 * its evaluation code (1 constant, 2 or 4 rewritten with a constant part,
 * 8 not constant). */
int32_t ConstantFoldingOfExpression(ILNode** slot);
/* 1 when the condition's truth value is known (stored in *truth), else 0. */
int32_t ConstantFoldingOfCondition(ILNode* condition, int32_t* truth);

#endif

/*
 * Constant folding of one MIL tree, as the expansions that build address
 * arithmetic ask of the middle-level optimizer.
 */
#ifndef BORVELKX_MOPT_CONSTANT_FOLDING_H
#define BORVELKX_MOPT_CONSTANT_FOLDING_H

struct ILNode;

/* Folds the constant integer sub-expressions of the tree in place and returns
 * its root, which may be a new node. */
ILNode* ConstantFoldingOfTree(ILNode* tree);

#endif

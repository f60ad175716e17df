/*
 * What the copy-propagation checks ask of the low-level optimizer: whether a
 * callee-saved register is already in the function's save mask, whether a leaf
 * is the stored value of a pre-decrement store combination, and whether the
 * running pass is one of the last copy propagations.  Until the register
 * allocator and the pass driver exist these answer no, which is the truth for a
 * function that no allocation has touched.
 */
#ifndef BORVELKX_MD_MD_NEIGHBOURS_H
#define BORVELKX_MD_MD_NEIGHBOURS_H

#include <cstdint>

struct ILNode;

int isCalleeSavedRegUsed(int32_t lil_register);
int isPredecrementStoreValue(const ILNode* leaf);
extern int32_t Lopt_InLastCopyPropagation;
/* Set once global register allocation of the current scope has finished. */
extern int32_t Lopt_AfterGRA;

/* The leaf and block tests of the low-level local optimizations (the
 * branch-table walk is the tree query of the low-level passes). */
int isR0Leaf(const ILNode* leaf);
int isR0orR1Leaf(const ILNode* leaf);
int treeHasMemoryAccess(const ILNode* statement_list);
int treeHasBranchTable(const ILNode* statement_list);
int treeHasReviseImmediate(const ILNode* tree);
int treeHasCall(const ILNode* tree);
/* Whether a plain REG leaf (one the data flow does not follow) of the
 * register reg stands in the tree. */
int treeHasPlainRegLeaf(const ILNode* tree, int32_t reg);

#endif

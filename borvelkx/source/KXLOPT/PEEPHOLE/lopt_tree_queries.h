/*
 * Tree and leaf questions of the copy, load/store and extension passes:
 * immediates still to be revised, branch tables, the register a leaf is
 * bound to, and whether two leaves are bound to one register.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_TREE_QUERIES_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_TREE_QUERIES_H

#include <cstdint>

struct ILNode;

/* Some IMMEDIATE of the tree (may be null) still has its value revised. */
int32_t treeHasReviseImmediate(const ILNode* tree);
/* The tree (may be null; a statement list walks every statement) holds a
 * BRANCH_TABLE. */
int32_t treeHasBranchTable(const ILNode* tree);
/* The register a LIL leaf is bound to, 0 when none. */
int32_t getRegNoOfLilLeaf(const ILNode* leaf);
/* Both leaves are bound, to different registers. */
int32_t isDifferentRegNo(const ILNode* a, const ILNode* b);
/* Either reference leaf is unbound, or both require one register and part. */
int32_t isSameRequiredReg(const ILNode* a, const ILNode* b);
/* The demanded precision of the operation, asked with no extension. */
int32_t demandedPrecisionOf(const ILNode* op, int32_t* compare);

#endif

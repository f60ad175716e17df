/*
 * The rest of the low-level passes' toolbox: exclusive definition-use pairs,
 * plain integer constants, bit widths of integer types, the TST of a value
 * with itself, add-constant updates, the compare of a branch, required
 * register parts, searches of a block or a statement range with a match
 * callback, and small statement edits (the loop questions are in
 * loptcom_loop).
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPTCOM_STMT_H
#define BORVELKX_KXLOPT_COMMON_LOPTCOM_STMT_H

#include <cstdint>

struct BBlock;
struct ILNode;

ILNode* getLastChild(const ILNode* list);
/* getUniqUseRefPoint, kept only when the use lies in the definition's block. */
ILNode* zx_getUniqUseRefPointInBB(ILNode* def);
/* The use and its definition are each other's only partners, in two
 * statements of one block, the definition first. */
int32_t getUniqDefineRefPointOfUniqUse(ILNode* use, ILNode** def);
/* A plain integer constant operand (no stack or GBR offset, no symbol). */
int32_t getUnsignedConstOrImmediate(const ILNode* node, uint64_t* value);
/* 8, 16, 32 or 64 for the integer ATTR codes, 2147483647 for the others. */
int32_t getIntTypeBitWidth(int32_t attr);
/* The tested operand of TST(x, x) (a LIL_ASSIGN of it or the compare). */
ILNode* isCompareWithZero(const ILNode* node);
/* The source operand of x := x + k or x := x - k (k the step, added or
 * subtracted, when check is set). */
ILNode* isDecrementStmt(const ILNode* stmt, int32_t step, int32_t check);
/* The compare in the block that sets the flag the conditional tests. */
ILNode* loptcomGetCompFromConditionalInBB(const ILNode* conditional);
/* With set 0 the required register part of the leaf; with set 1 it is set. */
int32_t setRequiredRegPart(ILNode* leaf, int32_t part, int32_t set);

/* A match callback, called on every node of a visited statement; it calls
 * setMatchFound on a hit. */
typedef void (*LoptMatchFunc)(ILNode* node);
int32_t nodeIsContiainedInBB(BBlock* block, LoptMatchFunc match);
/* The statements after `before`, before `after`, or strictly between the
 * two (in either order). */
int32_t nodeIsContainedBetween(ILNode* before, ILNode* after, LoptMatchFunc match);
void setMatchFound(void);
/* A statement from first's to last's, both included, defines GBR. */
int32_t isGBRDefinedBetween(const ILNode* first, const ILNode* last);

/* The statement in a new head, after the position statement. */
void insertStmtWithHead(ILNode* stmt, ILNode* position, ILNode** head);
/* Detaches the node and frees what is left of its parent's tree. */
void removeParentKeepNode(ILNode* node);
/* The new tree in the old one's place; the old one is freed. */
void replaceTreeAndFree(ILNode* old_tree, ILNode* new_tree);
/* Removes the block's statement heads that hold no statement. */
void deleteEmptyStmtHeads(BBlock* block);

#endif

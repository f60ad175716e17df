/*
 * Drain, hoisting and merging of common code across branches and joins (the
 * pass entries are in lopt_passes.h): the tree comparisons and reference
 * questions they share, and the work list that the loop optimizer's drain
 * and hoisting use too.
 */
#ifndef BORVELKX_KXLOPT_BRANCH_LOPTDRAIN_H
#define BORVELKX_KXLOPT_BRANCH_LOPTDRAIN_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct MemSection;
struct Object;

/* One cell of a drain work list. */
struct DrainWork {
    DrainWork* next;
    BBlock* block;
};

/* The section the work-list cells of one run come from ("&drainMemSection"). */
extern MemSection* drainMemSection;
/* Set whenever a move leaves some block without statements. */
extern int32_t drainEmptiedBlock;

/* Pushes a zeroed cell for the block at the head of the list. */
void drainAllocWork(DrainWork** head, BBlock* block);

/* Equal nodes: reference leaves of the same variable, register and part;
 * any other node with the same header and payload. */
int32_t isSameNode(const ILNode* a, const ILNode* b);
/* Equal trees (two empty trees are equal). */
int32_t isSameTree(const ILNode* a, const ILNode* b);
void registerTreeObjectsToReanalyze(ILNode* tree);
/* The tree names R3: a REG leaf, or an OPT_REG leaf that reads it (use set)
 * or writes it (use clear). */
int32_t treeRefersToReg4(const ILNode* tree, int32_t use);
int32_t treeDefinesObject(const Object* object, const ILNode* tree);
/* The statement defines the Object of some variable of the branch tree (or
 * of one of its alias references). */
int32_t branchReadsObjectDefinedBy(const ILNode* branch, const ILNode* stmt);
int32_t treeRefersToGlobalObject(const ILNode* tree);

/* The test-and-assign patterns on the if-then-else that block b opens: 1
 * when b was rewritten. */
int32_t testAndAssign(BBlock* b);
int32_t testAndAssignExtended(BBlock* b);
int32_t testAndAssignExtended2(BBlock* b);
int32_t isTestAndAssignPair(const ILNode* st, const ILNode* sf, const ILNode* cond);
int32_t isSpeculableCopy(const ILNode* s);
int32_t isSpeculableOperation(const ILNode* s);
/* The single statement of one arm that may run before the branch, because
 * the other arm overwrites its variable before reading it. */
int32_t findSpeculableAssign(BBlock* t, BBlock* f, const ILNode* cond, ILNode** out);

/* The load/store drain: the single loads (or stores) of the two arms that
 * b opens become one R0-indexed access in their join; 1 when merged. */
int32_t drainLoadStore(BBlock* b, Object* r0);
/* A load (or store) the drain can take: its value leaf, access node, base,
 * displacement and memory leaf, and the displacement's value. */
int32_t analyzeLoadStmt(ILNode* s, ILNode** value, ILNode** access, ILNode** base, ILNode** disp, ILNode** mem,
                        uint64_t* disp_value);
int32_t analyzeStoreStmt(ILNode* s, ILNode** value, ILNode** access, ILNode** base, ILNode** disp, ILNode** mem,
                         uint64_t* disp_value);
ILNode* makeLoadConstantStmt(ILNode* d, ILNode* v);
/* The load/store drain over the current scope, with R0's Object. */
void drainLoadStoreInScope(void);

int32_t isSameBBlockContents(const BBlock* a, const BBlock* b);
int32_t blockHasUnoptimizableRef(const BBlock* block);
void deleteUselessBranches(void);

#endif

/*
 * The CIL optimizer: rewrites of the CIL of one function body just before it
 * is lowered to MIL.  It turns flag tests and comparisons that embedded C
 * writes in several steps into fewer, narrower operations.  It runs only with
 * mil_gen,cilopt_exec; every rule has its own option.  A body whose rewrite
 * meets an inconsistency, or loses a volatile access, goes back to the CIL it
 * had before.
 */
#ifndef BORVELKX_MILGEN_BITFOLD_H
#define BORVELKX_MILGEN_BITFOLD_H

#include <cstdint>

struct CILNode;

/* Optimizes the statement list of a function body (an OPLST) and returns the
 * list that stands in its place afterwards. */
CILNode* cu_OptimizeCIL(CILNode* list);

/* The passes; each takes and returns the statement list. */
CILNode* cu_PreTransform(CILNode* list);
CILNode* cu_PatternMatchOptimization(CILNode* list);

/* The walk: each callback takes a node and returns the node that now stands
 * in its place (null callbacks are skipped). */
typedef CILNode* (*CuWalkFn)(CILNode* node);
struct CuWalkTable {
    CuWalkFn beforeList;
    CuWalkFn afterList;
    CuWalkFn beforeStmt;
    CuWalkFn afterStmt;
    CuWalkFn expression;
    CuWalkFn condition;
};
CILNode* cu_WalkCIL(CILNode* list, const CuWalkTable* table);

/* Shared predicates and builders. */
int32_t cu_AttributeCodeOfCILNode(const CILNode* node); /* ATTR code; OTHER without a node */
void cu_SetAttributeCodeOfCILNode(CILNode* node, int32_t code);
bool cu_IsIntegerCode(int32_t code);
int32_t cu_IntCodeSize(int32_t code);
bool cu_IntCodeSigned(int32_t code);
bool cu_Fits(int32_t a, int32_t b);
int32_t cu_StatementNumber(const CILNode* node);
bool cu_IsSameTree(const CILNode* a, const CILNode* b);
int32_t cu_ReverseLogicalOp(int32_t op);
CILNode* cu_CreateConstNode(int64_t value, int32_t code);
int64_t cu_CountVolatileNodes(const CILNode* tree);
bool cu_IsExcludedSymbol(const struct DictSymbol* symbol);

/* The run-wide error flag and the volatile adjustment of the body in work. */
extern bool cu_ErrorFlag;
extern int64_t cu_VolatileAdjust;

/* A trace line to dump file `file` (0 to 9) at `level`. */
void CilOpt_DumpPrintf(int file, int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* The tree of a node, one node per line, into dump file `file`. */
void CilOpt_DumpTree(int file, int level, const CILNode* node);
/* Closes the dump files (end of the run, and tests). */
void CilOpt_CloseDumps(void);

/* The comparison operator of a CIL comparison node (bits 20-23 of word 1),
 * and its setting. */
int32_t cu_CompareOp(const CILNode* node);
void cu_SetCompareOp(CILNode* node, int32_t op);
/* A rule's trace line and the rewritten tree, into the first dump file. */
void cu_TraceRewrite(const CILNode* node, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* Puts `repl` in the slot of `old` and frees the old tree. */
void cu_ReplaceAndFree(CILNode* old, CILNode* repl);

/* The condition pipeline of the pattern-match pass (condition rules). */
CILNode* cu_OptimizeCondition(CILNode* cond);

#endif

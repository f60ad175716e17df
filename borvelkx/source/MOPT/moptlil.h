/*
 * Partial-redundancy elimination on LIL: the four calls by which a
 * low-level pass lends the common-subexpression engine (start, submit
 * candidate operation nodes, run, end) and the tests it shares.
 */
#ifndef BORVELKX_MOPT_MOPTLIL_H
#define BORVELKX_MOPT_MOPTLIL_H

struct ILNode;
struct BBlock;

void initialPREinLIL(void);
void putSubexpToPRE(ILNode* node);
/* True when at least one subexpression was rewritten. */
bool runPREinLIL(void);
void terminatePREinLIL(void);

/* A branch statement; *call is set for a conditional call. */
bool isBranchStmt(const ILNode* stmt, bool* call);
bool insertPossibleAtBlockEndInLIL(const BBlock* block);

#endif

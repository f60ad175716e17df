/*
 * Accumulators of innermost loops: scalars (or one array element at a
 * subscript that stays put) that every iteration updates from their own old
 * value, as a running sum or a running maximum or minimum.  The unrolling
 * decision asks which treatment suits a loop; after unrolling, every copy
 * of an accumulating statement gets a temporary of its own, set before the
 * loop and combined after it.
 */
#ifndef BORVELKX_HOPT_HOPT_ACCUMULATOR_H
#define BORVELKX_HOPT_HOPT_ACCUMULATOR_H

#include <cstdint>
#include <utility>
#include <vector>

struct BBlock;
struct ILNode;
struct Loop;
struct UnrollDecision;

enum {
    HOPT_ACC_SUM = 0,
    HOPT_ACC_MAX = 1,
    HOPT_ACC_MIN = 2,
    HOPT_ACC_MAX_OR_EQUAL = 3,
    HOPT_ACC_MIN_OR_EQUAL = 4
};

struct AccumulatorStmt {
    AccumulatorStmt* next;
    ILNode* statement;       /* the ASSIGN, or the IF of a comparison form */
    ILNode* target;          /* the accumulator the statement assigns */
    ILNode* use;             /* where the statement reads its old value */
    ILNode* index_statement; /* the assignment of the index, or null */
};

struct AccumulatorGroup {
    AccumulatorGroup* next;
    ILNode* variable;       /* the target as first matched */
    ILNode* index_variable; /* assigned beside a maximum or minimum, or null */
    int32_t kind;           /* HOPT_ACC_SUM ... HOPT_ACC_MIN_OR_EQUAL */
    AccumulatorStmt* statements;
};

/* For every copy 1 .. n-1 of an unrolled body, the statements of the body
 * paired with their copies. */
using HoptCopyMap = std::vector<std::pair<const ILNode*, ILNode*>>;

/* The treatment (HOPT_ACC_NONE, HOPT_ACC_EXPANSION, HOPT_ACC_ADDITIVE);
 * when it scans the loop, the groups found (possibly none) are stored
 * through groups. */
int32_t Hopt_DecideAccumulatorMode(Loop* loop, AccumulatorGroup** groups);
AccumulatorGroup* Hopt_CollectAccumulators(Loop* loop);
/* Mode and groups of the decision again, for so many copies. */
void Hopt_RefreshAccumulatorMode(UnrollDecision* decision, int32_t copies);
/* Records of the statements of the copies (maps[t - 1] for copy t). */
void Hopt_AddUnrolledAccumulatorStmts(UnrollDecision* decision, const std::vector<HoptCopyMap>& maps);
/* A temporary per record, set before the loop and combined after it. */
void Hopt_ExpandAccumulators(UnrollDecision* decision);
/* The same with the temporaries set at the end of entry, the block in
 * front of the header (which the caller knows when the header's
 * predecessors include new copies of the body). */
void Hopt_ExpandAccumulatorsFrom(UnrollDecision* decision, BBlock* entry);
void Hopt_FreeAccumulatorGroups(AccumulatorGroup* groups);
void Hopt_FreeAccumulatorStmts(AccumulatorStmt* statements);

/* The leftmost addend of a chain of ADD and SUB, or null for another
 * node. */
ILNode* Hopt_LeftmostAddend(ILNode* expression);

#endif

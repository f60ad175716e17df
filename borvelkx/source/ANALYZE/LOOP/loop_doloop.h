/*
 * DO-loop recognition: the control variable of a loop with its
 * initialization, update and test statements, the step and limit, the trip
 * count, and the cached items of the loop's record that hold them.
 *
 * A loop has DO form when it has one back edge and one exit, the exit leaves
 * from its header or its latch through a two-way test that compares a scalar
 * integer variable v with an expression that does not change in the loop,
 * the loop's one definition of v is "v = v + s" or "v = v - s" (s invariant)
 * in the latch, after which an iteration reaches the test only at the next
 * header (test at the top) or the test itself (test at the bottom), and the
 * straight-line code in front of the loop ends its definitions of v with
 * "v = init".  It is a simple induction loop when s is a nonzero integer
 * constant that moves v towards the limit.
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_DOLOOP_H
#define BORVELKX_ANALYZE_LOOP_LOOP_DOLOOP_H

#include <cstdint>
#include <vector>

#include "ANALYZE/LOOP/loop_records.h"

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

/* Bits of the cached items, for Hopt_InvalidateLoopInfoExcept. */
enum {
    HOPT_ITEM_DO_FORM = 1u << 0,
    HOPT_ITEM_CONTROL_VAR = 1u << 1,
    HOPT_ITEM_CONTROL_VAR_CHECK = 1u << 2,
    HOPT_ITEM_INIT_STMT = 1u << 3,
    HOPT_ITEM_UPDATE_STMT = 1u << 4,
    HOPT_ITEM_TEST_STMT = 1u << 5,
    HOPT_ITEM_INITIAL_VALUE_INVARIANT = 1u << 6,
    HOPT_ITEM_LENGTH_CONST = 1u << 7,
    HOPT_ITEM_LENGTH_COMPUTABLE = 1u << 8,
    HOPT_ITEM_PERFECTLY_NESTED = 1u << 9,
    HOPT_ITEM_PRE_REMAINDER_INIT = 1u << 10,
    HOPT_ITEM_PRE_CONDITION = 1u << 11,
    HOPT_ITEM_SIMPLE_INDUCTION = 1u << 12,
    /* what an induction rewrite makes stale */
    HOPT_ITEMS_INDUCTION = HOPT_ITEM_CONTROL_VAR | HOPT_ITEM_CONTROL_VAR_CHECK | HOPT_ITEM_INIT_STMT |
                           HOPT_ITEM_INITIAL_VALUE_INVARIANT | HOPT_ITEM_SIMPLE_INDUCTION | HOPT_ITEM_LENGTH_CONST |
                           HOPT_ITEM_LENGTH_COMPUTABLE | HOPT_ITEM_PRE_REMAINDER_INIT,
    HOPT_ITEMS_ALL = (1u << 13) - 1
};

/* The parts of a loop's termination test, v compared with the limit, read
 * as the condition under which the loop goes on. */
struct HoptLoopTest {
    ILNode* control;    /* the control variable's leaf in the test */
    ILNode* limit;      /* the other operand */
    int32_t condition;  /* COND_LT, COND_LE, COND_GT or COND_GE: v condition limit */
    int32_t ascending;  /* nonzero for COND_LT and COND_LE */
};

/* --- recognition and the statements ---------------------------------------- */
/* The statements are the statement trees (an ASSIGN, the IF), null when the
 * loop has no DO form. */
Object* Hopt_GetLoopControlVar(const Loop* loop);
void Hopt_SetLoopControlVar(Loop* loop, Object* object);
ILNode* Hopt_GetLoopInitStmt(const Loop* loop);
ILNode* Hopt_GetLoopUpdateStmt(const Loop* loop);
ILNode* Hopt_GetLoopTestStmt(const Loop* loop);
void Hopt_SetLoopInitStmt(Loop* loop, ILNode* statement);
void Hopt_SetLoopUpdateStmt(Loop* loop, ILNode* statement);
void Hopt_SetLoopTestStmt(Loop* loop, ILNode* statement);
void Hopt_InvalidateLoopUpdateStmt(Loop* loop);
/* The control variable is fit for the nest transformations: nothing but the
 * loop's statements can change it (no alias, not global or static), and the
 * loop changes it only in its update. */
bool Hopt_CheckLoopControlVarUse(const Loop* loop);
void Hopt_SetLoopControlVarUseChecked(Loop* loop, int32_t value);
/* The right-hand side of the initialization. */
ILNode* Hopt_GetLoopInitialValue(const Loop* loop);
/* The limit operand of the termination test. */
ILNode* Hopt_GetLoopTerminationTest(const Loop* loop);
/* 1 for an inclusive test (<= or >=), 0 for a strict one. */
int32_t Hopt_GetLoopTerminationCond(const Loop* loop);
/* The test's parts; its answer is the ascending flag.  A loop without DO
 * form is an internal error. */
int32_t Hopt_AnalyzeLoopTerminationTest(const Loop* loop, HoptLoopTest* out);
/* The control variable's leaf in a copy of the loop's test: either operand
 * of its comparison, or under hopt,loop_term_cond_permit_conv the operand of
 * a CONV there that keeps every value of its type.  A test that is no IF,
 * and one without the variable, are internal errors. */
ILNode* Hopt_FindTestControlOperand(ILNode* test, const Object* control);
bool Hopt_IsSimpleInductionLoop(const Loop* loop);
bool Hopt_IsControlVarInduction(const Loop* loop);
bool Hopt_IsInitialValueInvariant(const Loop* loop);
void Hopt_SetInitialValueInvariant(Loop* loop, int32_t value);

/* --- steps, limits and trip counts ------------------------------------------- */
/* The update adds or subtracts an integer constant: its signed step. */
bool Hopt_GetConstStepOfUpdate(const ILNode* update, int64_t* step);
bool Hopt_GetLoopConstStep(const Loop* loop, int64_t* step);
/* The update's step operand (*subtracts set for "v = v - s"), or null. */
ILNode* Hopt_GetUpdateStepExp(const ILNode* update, int32_t* subtracts);
/* A new step expression, negated for a subtracting update (flag unused). */
ILNode* Hopt_MakeStepExp(const ILNode* update, int32_t flag);
/* A new inclusive limit: the limit, less 1 for "<" and plus 1 for ">"
 * (flag unused), simplified. */
ILNode* Hopt_MakeLoopLimitExp(const Loop* loop, int32_t flag);
/* A new trip-count expression (limit - init + step) / step over the inclusive
 * limit, taking the tree init (which the caller copied) into it; with flags
 * bit HOPT_COUNT_AT_LEAST_ZERO it is MAX'ed against 0.  The copy mode is
 * unused: the limit and step are always copied.  Null when the loop is not a
 * simple induction loop. */
enum { HOPT_COUNT_AT_LEAST_ZERO = 1 };
ILNode* Hopt_MakeLoopCountExp(const Loop* loop, ILNode* init, int32_t flags, int32_t copy_mode);
bool Hopt_IsLoopLengthConst(const Loop* loop);
/* The constant trip count; an internal error when it is not constant. */
int64_t Hopt_GetConstLoopLength(const Loop* loop);
void Hopt_SetLoopLengthConst(Loop* loop, int32_t flag);
/* The loop's trip count is now the constant (0 when below). */
void Hopt_SetConstLoopLength(Loop* loop, int64_t length);
void Hopt_InvalidateLoopLength(Loop* loop);
bool Hopt_IsLoopLengthComputable(const Loop* loop);

/* --- the cache ---------------------------------------------------------------- */
void Hopt_InvalidateLoopInfoExcept(Loop* loop, uint32_t mask);
void Hopt_InvalidateLoopInfo(Loop* loop);
/* Every item of every loop of the current scope, inner loops first. */
void Hopt_ComputeAllLoopInfo(void);
/* Drops every loop's cached loop-optimizer information of the scope. */
void Hopt_ResetAllLoopInfo(void);

/* --- folding ---------------------------------------------------------------- */
/* Folds the IF statement when its condition, with the constants that reach
 * it along the straight line in front, is constant: its block then goes to
 * the successor the value picks, and the IF is removed. */
bool Hopt_FoldConstantIf(ILNode* statement);
/* The value the IF's condition has there, when it is constant. */
bool Hopt_GetConstantIfValue(const ILNode* statement, int32_t* truth);
/* A simple induction loop whose test, on the initial value, is constant:
 * the first run of the test needs no check. */
bool Hopt_IsZeroTripCheckUnnecessary(const Loop* loop);

/* --- loop shape ----------------------------------------------------------------- */
/* The header's first predecessor that is not the source of a back edge; an
 * internal error when there is none. */
BBlock* Hopt_GetLoopEntryBBlock(const Loop* loop);
/* The loop has more than one back edge, or its latch is not its header. */
bool Hopt_IsMultiBlockLoop(const Loop* loop);

/* --- induction variables and data flow -------------------------------------------- */
/* The variable is a scalar that only the function's own statements change,
 * and its one definition in the loop (inner loops included) is the update
 * "v = v + c", "v = c + v" or "v = v - c" with c invariant in the loop, in
 * the latch of a loop of one back edge: it runs once an iteration. */
bool Hopt_FindInductionUpdate(const Object* object, const Loop* loop, ILNode** update);
/* Every definition of the variable in the nest is such an update (c
 * invariant in the nest): true, with the updates in block order of the
 * nest's loops (outer loop first).  False, the list empty, when some other
 * definition changes it. */
bool Hopt_FindInductionUpdates(const Object* object, const Loop* nest, std::vector<ILNode*>* updates);
/* Every definition of the variable in the loop (inner loops included) is a
 * step "v = v + e", "v = e + v" or "v = v - e" (e free of v, not
 * necessarily invariant) in the latch of a loop of one back edge: true, with
 * the steps in their order there. */
bool Hopt_FindLatchUpdates(const Object* object, const Loop* loop, std::vector<ILNode*>* updates);
/* The assignment "v = value" that reaches the loop's entry, found last on the
 * straight line of blocks ending in the entry block, whose value has the
 * variable's type; null when another definition comes first or there is
 * none. */
ILNode* Hopt_GetReachingInitDef(const Object* object, const Loop* loop);
/* The variable is live at none of the blocks the loop exits to. */
bool Hopt_IsDeadAfterLoop(const Object* object, const Loop* loop);
/* The loop (inner loops included) holds exactly one definition of the
 * variable, which only the function's own statements change. */
bool Hopt_HasUniqueDefInLoop(const Object* object, const Loop* loop);
/* The RefBlock's Object may have a copy of its own in every iteration of
 * the loop: a scalar that only the function's own statements change, whose
 * first reference in the RefBlock (a block of the loop) is a killing
 * definition, which is live neither where the loop's header starts (no
 * iteration reads a value from before it) nor after the loop. */
struct RefBlock;
bool Hopt_IsPrivatizableInLoop(const RefBlock* ref_block, const Loop* loop);

/* The expression holds a MAX, or a division by a constant other than 2. */
bool Hopt_HasMaxOrOddDivision(const ILNode* expression);
/* Off unless hopt,induction_for_multiply_nested_loops: the step is the
 * loop's control variable combined only through negation, sums and
 * differences with expressions invariant in the loop, and products with
 * integer constants. */
bool Hopt_IsStepInductionIn(const ILNode* step, const Loop* loop);

/* A cell of a loop's induction-variable list; the cells are linked through
 * their first word; whoever takes the list frees it (Hopt_FreeCellList). */
struct HoptInductionCell {
    HoptInductionCell* next;
    Object* object;
    ILNode* update; /* the statement tree of its update */
};
/* The loop's induction variables other than its control variable
 * (Hopt_FindInductionUpdate), in the order of their updates; a new list, or
 * null. */
HoptInductionCell* Hopt_GetInductionVariableList(const Loop* loop);

#endif

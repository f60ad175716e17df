/*
 * The loop toolkit that the loop optimizer, the middle-level optimizer, the
 * parallelizer and the array data flow share: the loop optimizer's timers,
 * the tree predicates and the loop queries.  The DO-form and nest queries are
 * answered by the DO-loop analysis and the nest model beside it
 * (loop_doloop.cpp, loop_nest.cpp).
 */
#ifndef BORVELKX_ANALYZE_LOOP_LOOP_SERVICES_H
#define BORVELKX_ANALYZE_LOOP_LOOP_SERVICES_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Loop;
struct Object;
struct BBlock;

/* --- timers: one accumulator per label, in the order of first use -------- */
void Hopt_Timer_Reset(void);
void Hopt_Timer_Start(const char* label);
void Hopt_Timer_Stop(const char* label);
void Hopt_Timer_Print(FILE* stream);
/* The number of labels with an accumulator (for the tests). */
int32_t Hopt_Timer_Count(void);

/* --- loops ----------------------------------------------------------------- */
/* The loop has DO form (loop_doloop.h tells which loops have it). */
int Hopt_IsDoFormLoop(const Loop* loop);
/* A DO-form loop that tests at its header, before its latch. */
int Hopt_IsPretestDoLoop(const Loop* loop);
/* Clears the cached control-variable, initial-value and length items. */
void Hopt_InvalidateInductionInfo(Loop* loop);
/* The expression does not change inside the loop.  No invariance information
 * is kept yet: only constants and scalar variables that nothing in the loop
 * defines count; every memory read, call and other leaf may change. */
bool Hopt_IsLoopInvariantExp(const ILNode* expression, const Loop* loop);
/* The Object's references in the block define it (DEF_ONLY, DEF_THEN_USE,
 * USE_THEN_DEF). */
bool Hopt_IsDefinedInBBlock(const Object* object, const BBlock* block);

/* The loop optimizer marked the loop for later phases to leave alone. */
bool Hopt_IsLoopOptSuppressed(const Loop* loop);
/* Every loop on the nest's deepest path is perfectly nested in its parent
 * (the nest model, loop_nest.h, answers it); going
 * down through first inner loops, no loop has a sibling after it. */
bool Hopt_IsPerfectNest(const Loop* nest);
bool Hopt_IsSingleChainNest(const Loop* nest);
/* The statement of the reference is in the loop optimizer's excluded set, or
 * its Object in the reduction set. */
bool Hopt_IsRefInMarkedSets(const ILNode* reference);
/* Makes the loop's subscript vectors current unless the loop heads a nest
 * whose vectors are. */
void Hopt_UpdateSNFVectorsOfLoop(Loop* loop);
/* The first block of a loop's body: the header's first successor inside the
 * loop when the header holds nothing but the test for the exit (the header
 * itself for a loop of one block), else the header.  A loop without one is an
 * internal error. */
BBlock* Hopt_GetLoopBodyFirstBBlock(const Loop* loop);
/* Source line of a loop / of a statement, 0 when it has none. */
int32_t Hopt_LoopSourceLine(const Loop* loop);
int32_t Hopt_StmtSourceLine(const ILNode* stmt);
/* Set while the loop optimizer's phase list runs: the middle-level passes it
 * calls time themselves under their own names, and Variablization builds the
 * subscript vectors and array dependences of each loop it works on. */
extern int32_t Hopt_PhaseListActive;
struct PassRunner;
/* The timers of the passes the phase list calls, which run while it is active. */
extern const PassRunner Hopt_Runner;

/* --- tree predicates -------------------------------------------------------- */
bool Hopt_IsOptVarNode(const ILNode* node);
bool Hopt_IsIntegerTypeKind(int32_t attr_code);
bool Hopt_HasIntegerType(const ILNode* node);
bool Hopt_HasFloatType(const ILNode* node);
/* An integer CONST whose value fits its type: its value. */
bool Hopt_GetIntConstValue(const ILNode* node, int64_t* value);
/* A finite floating constant (neither NaN nor infinite). */
bool Hopt_GetConstNodeAsDouble(const ILNode* node, double* value = nullptr);
bool Hopt_IsFiniteFloatConst(const ILNode* node);
/* Two nodes that match apart from their operands; two equal trees. */
bool Hopt_IsSameNode(const ILNode* a, const ILNode* b);
bool Hopt_IsSameExp(const ILNode* a, const ILNode* b);
/* The same expression, or the same array element: the subscripts pair off
 * as the same expressions. */
bool Hopt_IsSameAccess(const ILNode* a, const ILNode* b);
/* A reference leaf that defines (DEFINE, DEFINE_AND_USE); also one whose
 * Object is unoptimizable when hopt,volatile_is_side_effect holds. */
bool Hopt_TreeHasDefNode(const ILNode* tree);
bool Hopt_TreeHasDefOrUnoptVar(const ILNode* tree);
bool Hopt_TreeHasNodeWith(const ILNode* tree, bool (*predicate)(const ILNode*));
/* An expression node of a fixed-point or accumulator type. */
bool Hopt_IsFixedPointExpNode(const ILNode* node);

/* The Object has no alias (an alias is not examined further: the answer is
 * false then). */
bool Hopt_IsAliasFreeInLoop(const Object* object, const Loop* loop);
/* Puts the Object of every variable of the tree on the re-analysis chain. */
void Hopt_RegisterTreeToReanalyze(const ILNode* tree);

/* The condition of an IF statement, or null. */
ILNode* Hopt_GetIfCondition(const ILNode* statement);
int32_t Hopt_CountListElements(const ILNode* list);
/* The tree is made of constants and variables, none of which is defined
 * between the node and the end of the block. */
bool Hopt_IsExpUnchangedBetween(const ILNode* tree, ILNode* node, int32_t mode, BBlock* block);
/* The tree is made of constants and variables, none of which is defined
 * from the tree's own statement on up to the node to (not including its
 * statement), or to the end of the block when to is null. */
bool Hopt_IsExpUnchangedUntil(const ILNode* tree, ILNode* to, BBlock* block);
/* A new four-byte signed temporary. */
Object* Hopt_NewIntTemp(void);

/* The ATTR code by which the optimizers type a node: a pointer, a structure,
 * else the code of its attribute kind and word. */
int32_t Hopt_NodeAttrCode(const ILNode* node);

#endif

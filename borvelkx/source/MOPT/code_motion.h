/*
 * Loop-invariant code motion: the per-loop record of the middle-level
 * optimizer (a loop's variable list and motion counts), the work lists of the
 * pass, the invariance codes of the invariant-expression search and the moves
 * it makes into a loop's preheader.
 *
 * CodeMotion classifies the variables of a loop, puts every statement that
 * reads an invariant variable on the invariant search list and hands the
 * statements one by one to FindInvariantExpression, which gives each node an
 * invariance code bottom-up and moves the largest invariant subtrees (or whole
 * invariant assignments) to the preheader.  A move can make more statements
 * invariant; they go back on the list until it is empty.
 */
#ifndef BORVELKX_MOPT_CODE_MOTION_H
#define BORVELKX_MOPT_CODE_MOTION_H

#include <cstdint>
#include <cstdio>

struct BBlock;
struct ILNode;
struct Loop;
struct MemSection;
struct Object;

/* Kinds of a variable in a loop. */
enum { VAR_INVARIANT = 1, VAR_ARRAY = 2, VAR_VARIANT = 255 };

/* Invariance codes: powers of two, so that two pack into one byte (the first
 * operand's in the high nibble). */
enum { INV_INVARIANT = 1, INV_ADD_INVARIANT = 2, INV_MUL_INVARIANT = 4, INV_VARIANT = 8 };

struct LoopVariableCell {
    int32_t Kind;
    Object* Object_;
    LoopVariableCell* Next;
};

/* The middle-level optimizer's record of a loop (its ExtendedLoopMopt). */
struct ExtendedLoopMopt {
    LoopVariableCell* VariableList; /* newest first */
    void* CandidateList;            /* induction-variable candidates of the reduction */
    int32_t IntegerMotionCount;     /* integer expressions moved out of the loops nested in it */
    int32_t FloatMotionCount;       /* the same for any other type */
};
ExtendedLoopMopt* LoopMopt(const Loop* loop);

/* A statement tree waiting for the invariant-expression search. */
struct InvSearchCell {
    ILNode* Tree;
    InvSearchCell* Next;
};
/* A preheader assignment made or moved for the current loop. */
struct UnifiedCell {
    ILNode* Destination;
    ILNode* Expression;
    UnifiedCell* Next;
};

/* Pass-wide state of CodeMotion (one loop at a time). */
extern InvSearchCell* InvSearchHead;
extern InvSearchCell* InvSearchTail;
extern UnifiedCell* UnifiedHead;
extern UnifiedCell* UnifiedTail;
extern MemSection* MemInvSearchList;
extern MemSection* MemUnifiedList;
extern MemSection* MemBaseArrayList;
extern int32_t IntegerMotionStart, IntegerMotionCurrent;
extern int32_t FloatMotionStart, FloatMotionCurrent;

/* Whether a loop walk of the middle-level or the low-level optimizer is on:
 * the loops' variable lists are then the authority on invariance. */
bool LoopWalkActive(void);

/* --- the pass (CodeMotion) ------------------------------------------------ */
void CodeMotion(Loop* loop);
void ResetMotionCounts(Loop* loop);
void ClassifyLoopReferences(Loop* loop);
int32_t GetVariableKindInLoop(Object* object, Loop* loop);
bool IsDefinedInLoopForMotion(Object* object, Loop* loop);
/* Does the loop store a structure or union member that overlaps the member
 * object, or its whole structure? */
bool IsOverlapDefinedInLoop(const Object* object, Loop* loop);
/* Does the loop change an Object that an alias reference of the reference
 * names (other bytes the same access reads)? */
bool IsAliasDefinedInLoop(const ILNode* ref, Loop* loop);
bool IsDefinedInInnerLoops(Object* object, Loop* loop);
void AddToInvSearchList(ILNode* tree);
void PruneLoopVariableList(Loop* loop);
void CollectConstantLoads(Loop* loop);
bool IsArrayRefInvariantInLoop(ILNode* ref, Loop* loop);
bool IsNodeInLoop(const ILNode* ref, const Loop* loop);
void DumpMotionInformation(Loop* loop);
/* The statement tree that holds a node (the operand of its statement head). */
ILNode* StmtTreeOfNode(const ILNode* node);

/* --- base arrays in code motion (CodeMotionBaseArray) --------------------- */
struct DictSymbol;
struct RefBlock;
struct BaseArrayEntry {
    DictSymbol* Structure;      /* the structure type that holds the members */
    DictSymbol* Representative; /* the member of lowest location */
    int32_t Location;           /* the representative's location */
    BaseArrayEntry* Next;
};
extern BaseArrayEntry* BaseArrayHead;
extern BaseArrayEntry* BaseArrayTail;
void BuildBaseArrayList(Loop* loop);
bool IsBaseArrayCandidate(const Object* object);
void RegisterBaseArray(DictSymbol* structure, DictSymbol* member);
bool HaveSameDimensionCount(const DictSymbol* a, const DictSymbol* b);
BaseArrayEntry* FindBaseArray(const DictSymbol* member);
RefBlock* GetBaseArrayRefBlock(Object* object, BBlock* block);
void RebaseToBaseArray(ILNode* ref, Loop* loop);
void MoveRefsToBaseArray(RefBlock* target, RefBlock* source);
void DiscardBaseArrayList(void);
void DumpBaseArrayList(FILE* f, Loop* loop);
bool IsInInlineCall(const ILNode* node);

/* --- invariant expressions (FindInvariantExpression) ----------------------- */
void FindInvariantExpression(ILNode* tree, Loop* loop);
int32_t IsInvariantExpression(ILNode** slot, Loop* loop);
int32_t FindInvariantNode(ILNode** slot, Loop* loop, bool move);
bool IsInvariantVariable(const ILNode* ref, Loop* loop);
bool IsMovableNode(const ILNode* node, Loop* loop);
bool IsBitTestCondition(const ILNode* node);
bool IsSmallConstant(const ILNode* node);
bool HasFloatOperation(const ILNode* tree);
bool TreeUsesFPSCR(const ILNode* tree);
bool LoopUsesFPSCR(const Loop* loop);
bool IsMovableAssignment(const ILNode* assign, Loop* loop);
bool AreLoopUsesOnlyFrom(ILNode* def, Loop* loop);
bool IsExecutedBeforeEveryExit(const ILNode* stmt, const Loop* loop);
/* The always-executed flag of the statement under analysis. */
extern bool StmtIsAlwaysExecuted;
/* The loop's expression-motion and division-motion settings (its directive,
 * else the options). */
bool LoopAllowsExpMove(const Loop* loop);
bool LoopAllowsDivMove(const Loop* loop);

/* --- per-kind rules (FindInvariantNode) ------------------------------------ */
int32_t findInvariant_ADD(ILNode** slot, Loop* loop, bool move);
int32_t findInvariant_SUB(ILNode** slot, Loop* loop, bool move);
int32_t findInvariant_MUL(ILNode** slot, Loop* loop, bool move);
int32_t findInvariant_DIV(ILNode** slot, Loop* loop, bool move);
int32_t findInvariant_ADDRESS(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_CALL(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_LIB_CALL(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_COMP(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_INDIRECT(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_INDEX(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_SUBSCRIPT_INDEX(ILNode* node, Loop* loop, bool move);
int32_t findInvariant_ARG_LIST(ILNode* list, Loop* loop, bool move);
int32_t findInvariant_PARAM_LIST(ILNode* list, Loop* loop, bool move);
int32_t findInvariant_ARG(ILNode* arg, Loop* loop, bool move);
int32_t findInvariant_SUBSCRIPT_LIST(ILNode* list, Loop* loop, bool move);
int32_t findInvariant_TRIPLET(ILNode* triplet, Loop* loop, bool move);
int32_t getVariableKindOfLoop(Object* object, Loop* loop);
bool isLvalueNode(const ILNode* node);
ILNode* makeNegation(ILNode* expression);
ILNode* makeReciprocal(ILNode* expression);

/* --- the moves (MoveInvariantExpression) ----------------------------------- */
void MoveByInvarianceCode(ILNode* node, int32_t code, Loop* loop);
void MoveInvariantExpression(ILNode* node, Loop* loop);
bool CommonMovedExpression(ILNode* expression);
void MarkVariableInvariant(Object* object, Loop* loop);
void AddToUnifiedList(ILNode* assign);
void RequeueUsesOfDefinition(ILNode* def, Loop* loop);
/* An expression that the subexpression elimination places itself (an
 * integer operation of local scalars) and that the block the loop's guard
 * skips to computes again: moved to the preheader it would leave that
 * computation redundant on one way in only, so it stays for the elimination
 * to compute once above the guard. */
bool PlacedByEliminationAboveGuard(const ILNode* expression, const Loop* loop);
/* Whether CodeMotion changed the loop it ran on. */
extern int32_t CodeMotionChanged;

#endif

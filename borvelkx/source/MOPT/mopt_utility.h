/*
 * Questions the middle-level passes ask about a MIL tree before they move,
 * substitute, delete or duplicate it: is a variable it reads redefined between
 * two points or inside a statement, does it touch a global, are two trees the
 * same, is a block rarely executed.
 */
#ifndef BORVELKX_MOPT_MOPT_UTILITY_H
#define BORVELKX_MOPT_MOPT_UTILITY_H

#include <cstdint>

struct BBlock;
struct Loop;
struct ILNode;
struct MemSection;
struct Object;
struct RefBlock;

bool IsTreeKilledBetween(ILNode* p, ILNode* q, const ILNode* tree);
/* Whether the tree may change from the statement from (included) up to to
 * (excluded) of one block; statements of two blocks count as a change. */
bool IsTreeChangedBetween(ILNode* from, ILNode* to, const ILNode* tree);
bool IsObjectKilledBetween(ILNode* p, ILNode* q, ILNode* ref);
bool AreDisjointElements(const ILNode* a, const ILNode* b);
bool IsExpKilledInStatement(const ILNode* e, const ILNode* n);
bool TreeHasVarDefinedInside(const ILNode* e, const ILNode* n);
bool TreeHasVarDefinedInsideNotBelow(const ILNode* e, const ILNode* n, const ILNode* bound);
bool IsObjectDefinedInsideNode(const Object* object, const ILNode* n);
bool IsObjectDefinedInsideNodeNotBelow(const Object* object, const ILNode* n, const ILNode* bound);
bool TreeHasGlobalObjectRef(const ILNode* tree);
bool RefBlockHasRealRef(const RefBlock* rb);
bool IsSameTreeStrict(const ILNode* a, const ILNode* b);
bool IsSameNodeBody(const ILNode* a, const ILNode* b);
bool IsRarelyExecutedBlock(const BBlock* block);
bool IsNodeInFrequentBlock(const ILNode* node);

/* A new statement: value assigned to a new defining reference of object. */
ILNode* MakeAssignToObject(Object* object, ILNode* value);

/* A list of 8-byte cells {value, next} in a memory section. */
struct MoptListCell {
    void* Value;
    MoptListCell* Next;
};
/* The list with the value added once: in front when at_front, else at the end. */
MoptListCell* AddUniqueListCell(void* value, MoptListCell* head, MemSection* section, int32_t at_front);

/* --- questions of loop-invariant code motion ------------------------------ */
/* An expression kind of integer, floating or complex type. */
bool IsArithmeticIntNode(const ILNode* node);
/* A DIV or MOD whose divisor is not a constant, or is zero. */
bool MayRaiseDivisionException(const ILNode* node);
/* The Object's symbol is marked as defined in a loop's header. */
bool IsDefinedInLoopHeader(const Object* object);
/* An 8-byte integer MUL of two widening CONVs of the same signedness. */
bool IsDmulCandidate(const ILNode* node);

/* --- structure statements, LIL flags, pairs, non-finite constants --------- */
bool IsStructExpKilledInStatement(const ILNode* e, const ILNode* n);
/* The LIL operation defines or uses the carry/borrow or defines the overflow. */
bool IsFlagSettingLilOp(const ILNode* node);
/* An element access whose parent ASSIGN has a MIL_PAIR side. */
bool IsPairAssignAccess(const ILNode* node);
bool TreeHasNonFiniteFloatConst(const ILNode* tree);
/* A new ASSIGN to a new temporary of the type, its operand 2 left empty. */
struct TypePair;
ILNode* MakeAssignToNewTemp(TypePair type, Object** object_out, ILNode** ref_out);

/* --- floating-register pressure: the registers a loop body's floating
 * memory reads need, each distinct read counted once (up to 64 reads, after
 * which every read counts) until the next reset ------------------------------ */
void ResetFloatRefCount(int32_t* counter);
void CountFloatRegisterRefs(int32_t* counter, const Loop* loop, ILNode* tree);
bool RecordFloatRef(const ILNode* expression);

/* --- the stack-pointer and GBR variables of the current scope -------------- */
ILNode* FindStackPointerRef(ILNode* tree);
Object* GetStackPointerObject(void);
bool IsStackPointerDefined(void);
bool IsStackPointerDefinedInLoop(const Loop* loop);
Object* GetGbrObject(void);
bool IsGbrDefined(void);
bool IsGbrDefinedInLoop(const Loop* loop);
/* A LIL_CONST or IMMEDIATE that is an offset from the stack pointer; a
 * LIL_CONST relative to the GBR. */
bool TreeHasSPOffsetConst(const ILNode* tree);
bool TreeHasGbrRelativeConst(const ILNode* tree);

#endif

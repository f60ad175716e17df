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
bool HasSideEffectLILOperation(const ILNode* node);
/* An 8-byte integer MUL of two widening CONVs of the same signedness. */
bool IsDmulCandidate(const ILNode* node);
bool TreeUsesSPRelativeConst(const ILNode* tree);
bool TreeUsesGBRRelativeConst(const ILNode* tree);
bool LoopDefinesStackPointerVar(const Loop* loop);
bool LoopDefinesGBRVar(const Loop* loop);

#endif

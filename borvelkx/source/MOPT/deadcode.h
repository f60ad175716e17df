/*
 * Dead-code elimination and forward substitution: the per-block entry that
 * variablization, the loop optimizations and the CSE engine call, and the
 * tests the pass is made of.
 */
#ifndef BORVELKX_MOPT_DEADCODE_H
#define BORVELKX_MOPT_DEADCODE_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Object;

void DeadCodeInBBlock(BBlock* block);
/* The assignment's value may take the place of its one use. */
bool CanForwardSubstitute(ILNode* assignment, ILNode* use);
/* The value to put in the use's place: the value itself, or a CONV of it to
 * the variable's type. */
ILNode* ConvertForSubstitution(ILNode* value, const ILNode* target, const ILNode* use);
/* Deletes v = v, the uses it reached keeping their reaching definitions. */
void DeleteSelfAssign(ILNode* assignment);
/* A store that changes o's bytes lies between the nodes a and b: to o, to a
 * structure or union that holds it, or to a member that overlaps it. */
bool BytesDefinedBetween(Object* o, ILNode* a, ILNode* b);
bool TreeHasCall(const ILNode* tree);
bool IsSameSimpleType(const ILNode* a, const ILNode* b);
/* A variable the tree reads may be redefined between start and use. */
bool IsTreeKilledBeforeUse(ILNode* start, ILNode* use, const ILNode* tree);
bool IsLowBitPreservingOp(int32_t kind);

#endif

/*
 * Multiply-accumulate forming in innermost loops and the unrolling of the
 * loops it formed.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTMAC_H
#define BORVELKX_KXLOPT_COMBINE_LOPTMAC_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;

void walkLoopsForMAC(Loop* loop);
void optimizeLoopForMAC(Loop* loop);
int32_t isMacLoop(Loop* loop, int32_t* single_block);
int32_t treeRefersToMACH(const ILNode* node);
int32_t makeMacStatement(ILNode* stmt, ILNode** next, ILNode** first_init, ILNode** last_final);
int32_t getLoadAndStepOfOperand(ILNode* operand, ILNode** load, ILNode** step_add);
int32_t hoistMacAccumulator(ILNode* init, ILNode* final_copy, Loop* loop, int32_t single_block);
void adjustPointerStep(ILNode* step_add, int32_t size);
ILNode* makeIntOperand(int32_t value, int32_t attr);
/* One memory reference for two places: a reference of the given kind to
 * the dummy variable whose alias members are both memory references and
 * their aliases.  The memory use of a LIL_MAC is its REF_USE form. */
ILNode* makeTwoPlaceMemoryRef(ILNode* m1, ILNode* m2, int32_t kind);
ILNode* makeMacMemoryUse(ILNode* m1, ILNode* m2);
void linkAliasRef(ILNode* M, ILNode* ref);

void unrollMacLoop(Loop* loop);
int32_t getMacUnrollAmount(Loop* loop);
int32_t getMacLoopControl(Loop* loop, ILNode** dec, ILNode** cmp, ILNode** br);
BBlock* makeRemainderLoop(Loop* loop);

#endif

/*
 * Integer add combining, the division of additions too large for one
 * immediate, and the folding of logical operations with immediates and of
 * GBR-relative memory ANDs.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTADDCOM_H
#define BORVELKX_KXLOPT_COMBINE_LOPTADDCOM_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* The INT_ADD of x = x + c (c a plain constant, its value in *value; a
 * symbol's address constant in *sym), or null. */
ILNode* getIntAddNode(ILNode* assign, int32_t* value, ILNode** sym);
/* The plain use that directly follows a definition in its block, or null. */
ILNode* getUseRefPointInBB(ILNode* def);
int32_t isMachineCallBetween(ILNode* first, ILNode* second);
int32_t isStackPointerAdjust(ILNode* stmt);
int32_t makeAddCombine(ILNode* assign);

int32_t divideAddInstruction(ILNode* assign, BBlock* block);

ILNode* get_AndOrXor_Node(ILNode* assign, int32_t* value);
int32_t combine_AndOrXor_instruction(ILNode* assign);
int32_t combineMemDirectInstruction(ILNode* memdirect);
int32_t checkMemDirect(ILNode* memdirect);

#endif

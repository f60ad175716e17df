/*
 * Short-circuit expansion of logical AND, OR and NOT, for a whole function
 * (the non-optimizing driver) and for one scope (the middle-level optimizer's
 * scope driver).  SC_FlowChanged tells the scope driver that blocks were made.
 */
#ifndef BORVELKX_SHORTCIRCUITEXPAND_SHORT_CIRCUIT_H
#define BORVELKX_SHORTCIRCUITEXPAND_SHORT_CIRCUIT_H

#include <cstdint>

struct BBlock;
struct ILNode;

extern int32_t SC_FlowChanged;

void ShortCircuitExpand(void);
void ShortCircuitExpandInScope(void);
void SC_ExpandBlock(BBlock* block);
bool SC_NeedsExpansion(ILNode* node, bool condition);
void SC_MakeCondition(ILNode* node);
void SC_ExpandLogical(ILNode* node, bool condition);
ILNode* SC_PushNot(ILNode* node, bool negate);

#endif

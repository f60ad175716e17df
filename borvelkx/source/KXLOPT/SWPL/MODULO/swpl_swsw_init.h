/*
 * SWSW-init motion of the slide-window settings of pipelined loops.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SWSW_INIT_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_SWSW_INIT_H

#include <cstdint>

struct BAG;
struct ILNode;
struct Loop;

int32_t Swpl_MoveSwswInitsOfLoop(Loop* loop, BAG* list, ILNode** out, int32_t depth);
int32_t Swpl_SameSwswValue(ILNode* a, ILNode* b);
int32_t Swpl_MoveToPreheader(ILNode* stmt, Loop* loop);
int32_t Swpl_LoopHasCall(Loop* loop);
/* The SWSW-init list of the motion under way. */
BAG* Swpl_CurrentSwswList(void);

#endif

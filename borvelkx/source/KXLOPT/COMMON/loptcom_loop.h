/*
 * Loop questions of the low-level passes: the block that closes an innermost
 * loop, and a walk that offers every optimisable innermost loop of a loop
 * tree to a predicate, children before parents.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPTCOM_LOOP_H
#define BORVELKX_KXLOPT_COMMON_LOPTCOM_LOOP_H

#include <cstdint>

struct BBlock;
struct Loop;

/* The latch of an innermost loop with exactly one back edge, or null. */
BBlock* getBackEdgeBBlock(const Loop* loop);
/* The predicate is called on every innermost loop of the subtree that is
 * neither a dummy loop nor holds a non-optimisable loop, with no early stop;
 * 1 when it answered nonzero for some loop. */
int32_t selectInnermostLoopInChild(Loop* loop, int32_t (*predicate)(Loop*));

#endif

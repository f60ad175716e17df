/*
 * Loop replication: further copies of a loop with all its inner loops,
 * chained behind it, each re-initializing the control variable, for the
 * transformations that then strip each copy down to its share.
 */
#ifndef BORVELKX_HOPT_HOPT_REPLICATE_H
#define BORVELKX_HOPT_HOPT_REPLICATE_H

#include <cstdint>

struct Loop;

/* The loop's flags, line index, directive records and cached DO-loop items
 * onto another loop (the flag is not used).  The items that name statements
 * are left to be found again in the other loop's own code, and what the
 * record owns (dependence vectors, uniform sets, prefetch and remainder
 * records) is not shared: the other loop starts without them. */
void Hopt_CopyLoopInfo(const Loop* from, Loop* to, int32_t flag);

/* n copies of the loop, which must test at its header and have an
 * initialization statement; they run after it in the order copy n, copy
 * n - 1, ..., copy 1, each behind a new block holding a copy of the
 * initialization, and then the loop's old exit.  The loop tree is brought up
 * to date and the copies' loops follow the loop as its next siblings in that
 * order.  False, with nothing changed, when the loop does not fit or a block
 * of it cannot be copied. */
bool Hopt_ReplicateLoop(Loop* loop, int32_t n);

#endif

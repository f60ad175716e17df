/*
 * Fusion of loops: two adjacent loop nests, the second nest's iterations run
 * in the first's, level by level from the outermost.
 */
#ifndef BORVELKX_HOPT_HOPT_FUSION_H
#define BORVELKX_HOPT_HOPT_FUSION_H

#include <cstdint>

struct Loop;

/* Two loops may be fused when the second follows the first straight away
 * (the blocks from the first's exit to the second's header have no other
 * entry and hold only the second's initialization), both are simple
 * induction loops with the same constant start, step and trip count, of
 * one shape: tested at the top, a header holding its test and one body
 * block ending in its update; or tested at the bottom, one block ending in
 * its update and its test.  The two bodies must be independent: no call,
 * no Object of unknown aliasing or one reached from outside, and nothing
 * that one writes is referenced by the other (an element or a member
 * counting as its whole variable).  A second control variable of its own
 * must be dead after its loop. */
bool Hopt_CanFuseLoops(const Loop* first, const Loop* second);

/* When both are perfect nests, fuses them level by level from the
 * outermost while each pair of loops may be fused; the second's body then
 * runs at the end of the first's, reading the first's control variable,
 * and the second loop is left unreachable.  With hopt,diag each fusion
 * prints "loops are fused, line = %d and %d.\n"; it is reported.  Outer
 * loops are fused when each holds one inner loop whose start and limit
 * they leave alone, both tested at the top (the header holding only the
 * test) or both at the bottom (one latch holding only the update and the
 * test), and the nests are independent.  The number of levels fused. */
int32_t Hopt_FuseAdjacentNests(Loop* first, Loop* second);

#endif

/*
 * Fusion of two adjacent loop nests: the second nest's iterations run in the
 * first's, level by level from the outermost.
 */
#ifndef BORVELKX_HOPT_HOPT_FUSION_H
#define BORVELKX_HOPT_HOPT_FUSION_H

#include <cstdint>

struct Loop;

/* Two loops may be fused when the second follows the first straight away
 * (the block the first exits to holds only the second's initialization and
 * leads to its header), both are simple induction loops tested at the top
 * with the same constant start, step and trip count, each a header holding
 * its test and one body block ending in its update, and the two bodies are
 * independent: no call, no Object of unknown aliasing, and no Object that
 * one writes is referenced by the other.  A second control variable of its
 * own must be dead after its loop. */
bool Hopt_CanFuseLoops(const Loop* first, const Loop* second);

/* When both are perfect nests, fuses them level by level from the
 * outermost while each pair of loops may be fused; the second's body then
 * runs at the end of the first's, reading the first's control variable,
 * and the second loop is left unreachable.  With hopt,diag each fusion
 * prints "loops are fused, line = %d and %d.\n"; it is reported.  Only the
 * innermost level can be fused: a pair holding inner loops ends the
 * fusion.  The number of levels fused. */
int32_t Hopt_FuseAdjacentNests(Loop* first, Loop* second);

#endif

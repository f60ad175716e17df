/*
 * Unroll and jam: an outer loop unrolled by a number of copies whose bodies
 * run side by side in its inner loops, for the unrolling phase's decisions
 * on outer levels and for the outer unrolling of non-linear nests; and the
 * copy of a nest tested at its end that runs the iterations such an
 * unrolling leaves over.
 */
#ifndef BORVELKX_HOPT_HOPT_UNROLL_JAM_H
#define BORVELKX_HOPT_HOPT_UNROLL_JAM_H

#include <cstdint>
#include <vector>

struct BBlock;
struct Loop;
struct Object;
struct UnrollDecision;

/* The outer loop's copies can be jammed into its inner loops: every loop of
 * the nest is a simple induction loop of a constant step, tested at its top
 * (a header holding only its test) or at its end (a latch ending in its
 * update and its test); the inner loops' starts, limits and steps do not
 * change in the outer loop; each innermost loop is one body block (tested
 * at the top) or one block (tested at the end); every other statement of
 * the nest is a loop's own, a test in front of an inner loop that does not
 * change in the outer loop, or an assignment without a label or a call; no
 * access the optimizer may not move; and every scalar the repeated
 * statements write is one of the listed ones (each copy gets its own, and
 * they must be dead after the nest), an accumulator of the nest, or one
 * that an innermost body sets before it reads it in every iteration and
 * that is dead after that loop.  The iterations left over need a remainder
 * the loop's form allows: with a trip not known, or a constant one the
 * copies do not divide, a loop tested at its end needs the test in front
 * of it that skips it when it would run no iteration. */
bool Hopt_CanUnrollAndJam(Loop* outer, int32_t copies, const std::vector<Object*>& scalars);

/* Outer unrolling of a non-linear nest: the remainder of the trip count in
 * a copy of the nest behind it, then the copies jammed (in an innermost body
 * at its end, elsewhere behind the statements they repeat), copy k reading
 * the outer control variable as v + k * step and the listed scalars through
 * temporaries of its own; the outer step multiplied by the copies, and the
 * scope's control flow and data flow brought up to date.  Whether it was
 * done; whether the dependences allow it is the caller's question. */
bool Hopt_UnrollAndJamLoop(Loop* outer, int32_t copies, const std::vector<Object*>& scalars);

/* The unrolling phase's decision on an outer loop: its remainder as the
 * unrolling of any loop makes it (Hopt_UnrollRemainder), then the copies
 * jammed; the control flow is rebuilt after the nest. */
void Hopt_UnrollOuterLoop(UnrollDecision* decision);

/* For a loop tested at its end, unrolled by the amount: a copy of its nest
 * behind it, entered through a copy of its test, runs the iterations the
 * unrolled loop leaves over (at most one when once); the loop itself, and
 * the test in front of it that skips it, now ask that amount - 1 more steps
 * stay within the limit, and when that bound may leave its type a test in
 * front sends the whole loop to the copy.  The copy's first block, or null
 * when the loop does not have that form. */
BBlock* Hopt_MakeRemainderBehindAtEnd(Loop* loop, int32_t amount, bool once, BBlock** copied_child);
/* The loop has that form: its test in front, or a constant trip of at least
 * the amount. */
bool Hopt_CanMakeRemainderBehindAtEnd(const Loop* loop, int32_t amount);

#endif

/*
 * Non-perfect nests made perfect by distribution: an outer loop whose body
 * holds statements in front of its inner loop and/or behind it becomes up
 * to three loops with the same control, one running the statements in
 * front, one the now perfect nest, one the statements behind.  Legal when
 * no dependence carried by the outer loop links the parts.
 */
#ifndef BORVELKX_HOPT_HOPT_PERFECT_NEST_H
#define BORVELKX_HOPT_HOPT_PERFECT_NEST_H

#include <cstdint>

struct Loop;

enum { HOPT_PERFECT_NOTHING = 1, HOPT_PERFECT_BY_DISTRIBUTION = 2, HOPT_PERFECT_IGNORED = 3 };

/* The loop that now heads the perfect nest; first and last are the loops
 * made for the statements in front and behind (none when not made). */
Loop* Hopt_MakePerfectNest(Loop* loop, int32_t kind, Loop** first, Loop** last);
/* 1 when the nest below the loop can be made perfect by distribution. */
int NonPerfect_Distribution_Condition_Test(Loop* loop);
/* The distribution itself; the loop holding the perfect nest. */
Loop* NonPerfect_Distribution(Loop* loop, Loop** first, Loop** last);
/* For the nests that carry a DISTRIBUTE directive: 1 when a nest below
 * the loop was made perfect. */
int Hopt_DistributeForPerfectNest(Loop* loop);
/* The nest driver's sub-phase under option nonperfect_distribution. */
int Loop_NonPerfect_Distribution(Loop* nest, Loop** result);
/* Whether a distribution left blocks that only the scope's next control
 * flow update takes away (the flag is cleared). */
bool Hopt_TakePerfectNestRemovals(void);

#endif

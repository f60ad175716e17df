/*
 * Loop skewing: an innermost loop whose bounds both read "a - v", v the
 * control variable of an enclosing loop, runs from a to a' instead, and its
 * body reads j - v for its control variable j, so that its bounds no longer
 * depend on the enclosing loop.
 */
#ifndef BORVELKX_HOPT_HOPT_SKEW_H
#define BORVELKX_HOPT_HOPT_SKEW_H

struct Loop;

/* Under hopt,skewing: 1 when the nest's deepest inner loop was skewed;
 * *result is the nest. */
int Loop_Skewing(Loop* nest, Loop** result);

#endif

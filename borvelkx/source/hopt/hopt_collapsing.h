/*
 * Loop collapsing: a perfect nest of up to 8 counted loops becomes one loop,
 * long enough for the software pipeliner or the pseudo-vectorizer.
 *
 * The contiguous form keeps the innermost loop and lets its control
 * variable run over the whole collapsed range, the outer control variables
 * replaced by their initial values; it needs every array reference of the
 * body to walk its array's rows exactly as the loops do.  The non-contiguous
 * form (hopt,collapsing_discontinuous) runs a new counter over the product
 * of the constant trip counts and recomputes every control variable from it
 * at the top of the body.
 *
 * Both need the nest's loops to test at their end (one block for the
 * innermost loop), the outer loops' blocks to hold nothing but the loops'
 * own control statements, and every collapsed control variable to be dead
 * after the nest: its final value changes.
 */
#ifndef BORVELKX_HOPT_HOPT_COLLAPSING_H
#define BORVELKX_HOPT_HOPT_COLLAPSING_H

struct Loop;

/* 1 when the nest was collapsed; result is then the remaining innermost
 * loop, otherwise the nest. */
int Loop_Collapsing(Loop* nest, Loop** result);

#endif

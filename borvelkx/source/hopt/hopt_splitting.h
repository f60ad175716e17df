/*
 * Loop splitting: the innermost loop of a nest cut where two references to
 * one array, one moving forward with the loop and one backward, cross, so
 * that neither half carries a dependence between them.
 *
 * The crossing search is not made yet: the pass answers that nothing was
 * split, and the loop stays as it is.
 */
#ifndef BORVELKX_HOPT_HOPT_SPLITTING_H
#define BORVELKX_HOPT_HOPT_SPLITTING_H

struct Loop;

/* 1 when the innermost loop was split; result is set to the nest. */
int Loop_Splitting(Loop* nest, Loop** result);

#endif

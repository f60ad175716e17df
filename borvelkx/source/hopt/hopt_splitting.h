/*
 * Loop splitting: the innermost loop of a nest cut where two references to
 * one array, one moving forward with the loop and one backward, cross (a[i]
 * and a[n - i]), so that neither half carries a dependence between them.
 *
 * The loop must test at its header, which holds the test alone, and run one
 * body block that goes back to it; its control variable starts at an integer
 * constant and moves by 1 or -1.  With a constant trip count the crossing
 * must be a constant inside the range; with a variable one the crossing must
 * be the middle of the range, written as an expression.  The first half
 * keeps the loop and ends at the crossing (its test made inclusive); a copy
 * after it runs the rest.
 */
#ifndef BORVELKX_HOPT_HOPT_SPLITTING_H
#define BORVELKX_HOPT_HOPT_SPLITTING_H

struct Loop;

/* 1 when the innermost loop was split; result is set to the nest.  The
 * halves one split makes are not split again in the same scope. */
int Loop_Splitting(Loop* nest, Loop** result);

#endif

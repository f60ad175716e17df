/*
 * Removal of loop nests without effect (option loop_removal of group hopt).
 */
#ifndef BORVELKX_HOPT_HOPT_LOOP_REMOVAL_H
#define BORVELKX_HOPT_HOPT_LOOP_REMOVAL_H

struct Loop;

/* Removes the outermost loop of the nest, level by level from the top, that
 * has no effect; result becomes its parent inside the nest (null for the
 * nest itself).  1 when a loop was removed. */
int Loop_Removal(Loop* nest, Loop** result);
/* A loop of the scope was removed since the last call: the control flow is
 * to be brought up to date. */
bool Hopt_TakeLoopRemovals(void);

#endif

/*
 * Rerolling of an innermost loop unrolled by hand: a counting loop of step
 * s > 1 whose body holds s copies of the same statements, each copy the one
 * before with the control variable advanced by one, becomes the loop of step
 * 1 over one copy.
 */
#ifndef BORVELKX_HOPT_HOPT_REROLL_H
#define BORVELKX_HOPT_HOPT_REROLL_H

struct Loop;

/* The nest driver's sub-phase; the nest stays the one given, and the answer
 * is 0, as the loops are rerolled in place. */
int Loop_Rerolling(Loop* nest, Loop** out);
/* 1 when the loop of the nest whose top loop is top was rerolled. */
int Hopt_RerollLoop(Loop* top, Loop* loop);

#endif

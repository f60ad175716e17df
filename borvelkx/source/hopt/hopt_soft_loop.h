/*
 * Software loop control: a loop whose trip count may exceed the control-loop
 * length (option control_loop_length) is wrapped in a control loop, so that
 * one pass of the loop itself runs at most that many iterations.  The first
 * pass runs the remainder N mod length, every later pass the full length.
 */
#ifndef BORVELKX_HOPT_HOPT_SOFT_LOOP_H
#define BORVELKX_HOPT_HOPT_SOFT_LOOP_H

#include <cstdint>

struct BBlock;
struct Loop;

/* 1 when the loop can be strip-mined: DO form, a simple induction with an
 * invariant, clean initial value, a computable trip count, step 1 or -1, one
 * back edge, no inner loop and a header holding its test alone (the body
 * may be of any blocks).  may_be_long tells whether the trip count may
 * exceed the control-loop length; length is the trip
 * count (constant, or the LOOP directive's value) when it does not, else
 * the length plus 3. */
int32_t Hopt_IsSoftLoopCandidate(Loop* loop, int32_t* may_be_long, int64_t* length);

/* Strip-mines the loop under the outer loop whose loop tree is recomputed
 * afterwards. */
void Hopt_StripMineSoftLoop(Loop* loop, Loop* outer);

/* Strip-mines the loop under its outer covering loop and reports it. */
void Hopt_ApplySoftLoopControl(Loop* loop);

/* A new block that takes over every edge into the block and falls through
 * into it. */
BBlock* Hopt_InsertBlockBefore(BBlock* block);

#endif

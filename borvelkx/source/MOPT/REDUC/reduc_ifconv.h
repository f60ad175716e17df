/*
 * The blocks of a loop that run in every iteration, in execution order, and
 * the test the reduction asks with reduction_expect_if_conv: can a block run
 * only on some iterations still host a pointer's update, because a later
 * if-conversion will make it straight-line code with the always-executed
 * block before it.
 */
#ifndef BORVELKX_MOPT_REDUC_IFCONV_H
#define BORVELKX_MOPT_REDUC_IFCONV_H

struct BBlock;
struct Loop;
struct ReducBlockCell;

/* The block list of the current loop (work memory kind 6), null when not
 * built. */
extern ReducBlockCell* ReducBlockList;

/* The loop header and the blocks the header dominates that post-dominate it,
 * by ascending depth-first number. */
void MakeReducBlockList(Loop* loop);
/* The cell of the nearest always-executed block before b (by depth-first
 * number; the list head when none lies before it). */
ReducBlockCell* NearestAlwaysExecutedCell(const BBlock* b);
/* Whether b can be if-converted into the always-executed block before it:
 * when an always-executed block follows that one, b lies within
 * reduction_if_conv_max_distance of it and, with mopt_if_conv_exclude_call,
 * no block between the two calls. */
bool IsIfConvertibleBlock(const BBlock* b);

#endif

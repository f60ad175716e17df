/*
 * Resolution of a loop that holds inner loops: its iterations laid out one
 * after the other, each a copy of its blocks and of those of its inner
 * loops, in which the control variable reads as its value in that
 * iteration.
 */
#pragma once

struct Loop;

/* The loop holds inner loops and its iterations can be laid out: a
 * counting loop of constant trip (at most resolve_max_amount) from a
 * top test that its header holds alone, one way in, one back edge from the
 * block that ends in its update, no way out but the header's, and blocks
 * that can be copied. */
bool Hopt_CanResolveOuterLoop(const Loop* loop);

/* Lays the loop's iterations out in place of the loop; the loop's header
 * and the loop's blocks as a loop are left unreachable for the control
 * flow's rebuilding.  The loop must pass Hopt_CanResolveOuterLoop. */
void Hopt_ResolveOuterLoop(Loop* loop);

/*
 * The loop optimizer's own questions of a loop; its record and the loop
 * questions of the other phases are the loop toolkit's
 * (ANALYZE/LOOP/loop_records.h).
 */
#ifndef BORVELKX_HOPT_HOPT_LOOPS_H
#define BORVELKX_HOPT_HOPT_LOOPS_H

#include <cstdint>

struct Loop;

/* The loop-nest phases take the loop as the top of a nest: a loop of DO
 * form that no directive or earlier phase keeps from loop optimization. */
bool Hopt_IsNestCandidateLoop(const Loop* loop);

/* A per-loop list option names the loop: an element "line=number" whose
 * line is the loop's source line gives the number (decimal, the sign
 * allowed), as in -Phopt,unroll:12=4,30=2: .  Elements of another form name
 * no loop.  The flag is unused. */
bool Hopt_LookupListOption(const Loop* loop, char** list, int32_t flag, int32_t* value);

#endif

/*
 * The state loop distribution keeps between the calls the nest test makes
 * for one nest: whether its dependence graph is built, for which nest and
 * which innermost loop.  The graph and its working records live in
 * DIST_MemSection until the next reset.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_DISTRIBUTE_H
#define BORVELKX_PARALLELIZE_PAR_DISTRIBUTE_H

#include <cstdint>

struct Loop;

struct Par_DistStateRecord {
    int32_t built;      /* the graph of the current nest exists */
    Loop* nest_root;    /* the loop it was built for */
    Loop* innermost;    /* the loop whose body it describes */
    void* graph;
};
extern Par_DistStateRecord Par_DistState;

/* Under par,distribution: forgets the graph and empties DIST_MemSection;
 * the nest test calls it before it analyses a loop.  Without the option
 * nothing changes. */
void Par_ResetDistribution(void);

#endif

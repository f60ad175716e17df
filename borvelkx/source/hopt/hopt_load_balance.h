/*
 * Load-balanced distribution for pseudo-vectorization: the target keeps only
 * a limited number of preloaded values in flight, so a body that loads more
 * floating-point values than that is cut into pieces of similar load, each
 * within the limit, with a bounded number of floating-point operations.
 */
#ifndef BORVELKX_HOPT_HOPT_LOAD_BALANCE_H
#define BORVELKX_HOPT_HOPT_LOAD_BALANCE_H

#include <cstdint>

struct BBlock;
struct DistList;
struct ILNode;
struct Loop;

struct LoadCount {
    int32_t loads = 0;
    int32_t invariant_loads = 0;
    int32_t operations = 0;
};

/* Adds the loads and operations of the statement or expression; an
 * expression already seen in the current piece is not counted again. */
void Hopt_CountLoads(LoadCount* count, Loop* loop, const ILNode* node);
/* The seen expressions are forgotten: a new piece starts. */
void Hopt_ResetSeenLoads(void);
bool Hopt_ExceedsLoadLimit(const LoadCount* count, bool loads_only);
/* The load limit: option max_preload less 8. */
int32_t Hopt_LoadLimit(void);
/* The cuts for the distribution; the number of points added.  *changed is
 * set when a statement was divided. */
int32_t Hopt_AddLoadBalancedPoints(DistList* list, Loop* loop, BBlock* body, bool* changed);
/* Would the bodies of the two nests' innermost loops, as one, load or
 * compute too much. */
bool Hopt_FusionExceedsLoadLimit(Loop* nest1, Loop* nest2);

#endif

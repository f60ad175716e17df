/*
 * Loop tiling: a rectangular perfect nest whose arrays do not fit in the
 * data cache gets an order and a band of inner loops that is cut into
 * square tiles of edge S, so that the elements one tile touches stay in the
 * cache.  The tile loops stand outside the band's outermost loop, which is
 * not strip-mined; each element loop runs from MAX(tv, start) to
 * MIN(tv + S - 1, limit), or from tv to tv + S - 1 when it starts at a
 * constant and S divides its constant trip count.
 */
#ifndef BORVELKX_HOPT_HOPT_TILING_H
#define BORVELKX_HOPT_HOPT_TILING_H

#include <cstdint>
#include <vector>

struct Loop;

/* 1 when the nest was tiled; result is the nest, or the outermost tile loop
 * when the band covers the whole nest. */
int Loop_Tiling(Loop* nest, Loop** result);

/* The tile edge after the divisor adjustment: from the first loop (in
 * order) of constant trip count on, the first e from s0 down to s0 / 2 that
 * divides the constant trip counts of it and of every later loop; s0 when
 * none does.  trips holds the loops' trip counts, -1 for one not constant. */
int32_t Hopt_AdjustTileEdge(int32_t s0, const std::vector<int64_t>& trips);

/* The largest edge of a tile of an array (extents e, outermost first, and
 * spans w of the references in the tile) for which no element that maps to
 * the same cache place as the tile's first lies within the tile's footprint;
 * cache the number of elements the cache holds. */
int32_t Hopt_ConflictFreeEdge(const std::vector<int64_t>& e, const std::vector<int64_t>& w, int64_t cache);

#endif

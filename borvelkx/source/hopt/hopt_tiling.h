/*
 * Loop tiling: a rectangular nest whose arrays do not fit in the data
 * cache gets an order and a band of inner loops that is cut into square
 * tiles of edge S, so that the elements one tile touches stay in the
 * cache.  The band's outermost loop may hold statements before and after
 * its inner loop: they run in the tile that holds the inner loop's first
 * (or last) value only.  The tile loops stand outside the band's outermost loop, which is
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

/* What a part of a band reads and writes: the objects, and whether it
 * holds anything whose object is not known (a call, an indirect or
 * volatile access). */
struct TileAccesses {
    std::vector<const void*> defs, uses;
    bool opaque = false;
};

/* The statements before and after an inner loop of a band run, once tiled,
 * only in the tile that holds that loop's first or last value, so they move
 * across the iterations of the inner loops and of each other: they may when
 * no group (nor the rest of the band) writes what another reads or writes. */
bool Hopt_GuardedStmtsMayMove(const std::vector<TileAccesses>& groups, const TileAccesses& rest);

#endif

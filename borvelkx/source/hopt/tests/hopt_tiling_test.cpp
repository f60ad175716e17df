// The tile edge of loop tiling: the divisor adjustment of the conflict-free
// edge to the constant trip counts, and the conflict-free edge of one array,
// with the answers worked out by hand; and when the statements around a
// band's inner loop may be guarded.
#include "hopt/hopt_tiling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TileEdge, DivisorAdjustment)
{
    const struct {
        const char* name;
        int32_t s0;
        std::vector<int64_t> trips;
        int32_t edge;
    } cases[] = {
        {"40 divides 1000 and 400", 40, {1000, 400}, 40},
        /* 40 does not divide 500: 25 is the first that divides both */
        {"40 and 1000 and 500", 40, {1000, 500}, 25},
        {"37 down to 25 divides 1000", 37, {1000}, 25},
        {"nothing from 37 to 18 divides a prime", 37, {997}, 37},
        {"a trip that is not constant is passed over", 37, {-1, 1000}, 25},
        {"none fits 7 and 1000, then 1000 alone", 37, {7, 1000}, 25},
        {"no constant trip", 37, {-1, -1}, 37},
        {"the lower end s0 / 2 is tried", 20, {10}, 10},
        {"below s0 / 2 is not", 23, {10}, 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hopt_AdjustTileEdge(c.s0, c.trips), c.edge) << c.name;
}

TEST(TileEdge, ConflictFreeEdgeOfAnArray)
{
    const struct {
        const char* name;
        std::vector<int64_t> extents, spans;
        int64_t cache;
        int32_t edge;
    } cases[] = {
        /* the start 500; 66036 is (66, 464) from the centre, 131572 is
         * (131, 72), and no later one comes closer in both */
        {"1000 x 1000 walked whole", {1000, 1000}, {1000, 1000}, 65536, 131},
        /* no conflicting element lies inside a tile one row high */
        {"one row of 1000", {1000, 1000}, {1, 1000}, 65536, 1000},
        {"neither span whole", {1000, 1000}, {1, 1}, 65536, 65536},
        /* one dimension: the next conflict lies beyond the span */
        {"a vector shorter than the cache", {100}, {10}, 64, 64},
        {"a vector walked whole", {100}, {100}, 64, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hopt_ConflictFreeEdge(c.extents, c.spans, c.cache), c.edge) << c.name;
}

} // namespace

namespace {

/* The statements around a tiled band's inner loop run in its first or last
 * tile only: they may when no part writes what another reads or writes. */
TEST(TileGuards, StatementsMayMoveWhenNoPartTouchesAnotherPartsWrites)
{
    static const int a = 0, b = 0, c = 0, j = 0;
    const TileAccesses none{};
    const struct {
        const char* name;
        std::vector<TileAccesses> groups;
        TileAccesses rest;
        bool may;
    } cases[] = {
        {"disjoint parts", {{{&a}, {&b}}, {{&c}, {&b}}}, {{&j}, {&j}}, true},
        {"both read one array", {{{&a}, {&b}}}, {{&j}, {&b, &j}}, true},
        {"before writes what the inner loop reads", {{{&a}, {}}}, {{&j}, {&a}}, false},
        {"after reads what the inner loop writes", {{{}, {&a}}}, {{&a}, {}}, false},
        {"both write one array", {{{&a}, {}}}, {{&a}, {}}, false},
        {"after reads the inner index", {{{&c}, {&j}}}, {{&j}, {&j}}, false},
        {"before writes what after reads", {{{&a}, {}}, {{&c}, {&a}}}, {{&j}, {&j}}, false},
        {"after writes what before reads", {{{&c}, {&a}}, {{&a}, {}}}, {{&j}, {&j}}, false},
        {"a group reads and writes its own array", {{{&a}, {&a}}}, {{&j}, {&j}}, true},
        {"an opaque group", {{{}, {}, true}}, none, false},
        {"an opaque inner loop", {{{&a}, {}}}, {{}, {}, true}, false},
        {"no group", {}, none, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hopt_GuardedStmtsMayMove(c.groups, c.rest), c.may) << c.name;
}

} // namespace

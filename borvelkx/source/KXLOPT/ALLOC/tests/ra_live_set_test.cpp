/* Live sets held over the words of their points, against whole bit sets
 * built by the same steps. */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BackMain/bit_set.h"
#include "KXLOPT/ALLOC/ra_live_set.h"
#include "MEM/mem_mgr.h"

namespace {

struct RaLiveSet : ::testing::Test {
    MemSection* section = nullptr;
    void SetUp() override { CreateMemSection(&section, "&RaLiveSetTest"); }
    void TearDown() override { DeleteMemSection(section); }

    /* Every reading of the set agrees with the whole set. */
    static void expectSame(const RA_LiveSet* s, const BitSet* whole, const char* step)
    {
        SCOPED_TRACE(step);
        ASSERT_EQ(RA_LiveSetSize(s), BitSet_Size(whole));
        ASSERT_EQ(RA_LiveSetWordCount(s), BitSet_WordCount(whole));
        int32_t count = 0;
        for (uint32_t w = 0; w < BitSet_WordCount(whole) + 2; ++w)
            ASSERT_EQ(RA_LiveSetWord(s, w), w < BitSet_WordCount(whole) ? whole[1 + w] : 0u) << "word " << w;
        for (uint32_t p = 0; p < BitSet_Size(whole) + 40; ++p) {
            const bool in = p < BitSet_Size(whole) && BitSet_Contains(whole, p);
            ASSERT_EQ(RA_LiveSetContains(s, p), in) << "point " << p;
            count += in;
        }
        EXPECT_EQ(RA_LiveSetCount(s), count);
        EXPECT_EQ(RA_LiveSetIsEmpty(s), BitSet_IsEmpty(whole) != 0);
        const BitSet* view = RA_LiveSetView(s, 0);
        EXPECT_TRUE(BitSet_Equal(view, whole));
    }
};

/* Points and spans in the orders the allocator adds them (from the end
 * back, from the start on, scattered), on widths around a word's end. */
TEST_F(RaLiveSet, AgreesWithTheWholeSet)
{
    std::mt19937 random(163);
    for (uint32_t size : {0u, 1u, 31u, 32u, 33u, 64u, 200u, 5000u}) {
        for (int order = 0; order < 3; ++order) {
            RA_LiveSet* s = RA_LiveSetNew(size, section);
            BitSet* whole = BitSet_New(size, section);
            expectSame(s, whole, "new");
            if (size == 0)
                continue;
            for (int step = 0; step < 60; ++step) {
                uint32_t p = (uint32_t)(random() % size);
                if (order == 0)
                    p = size - 1 - std::min(size - 1, (uint32_t)step * 7);
                else if (order == 1)
                    p = std::min(size - 1, (uint32_t)step * 7);
                if (step % 3 == 0) {
                    const uint32_t q = std::min(size - 1, p + (uint32_t)(random() % 70));
                    RA_LiveSetAddRange(s, p, q);
                    BitSet_AddRange(whole, p, q);
                } else {
                    RA_LiveSetAdd(s, p);
                    BitSet_Add(whole, p);
                }
                expectSame(s, whole, "add");
            }
            RA_LiveSetClear(s);
            BitSet_Clear(whole);
            expectSame(s, whole, "clear");
            RA_LiveSetAdd(s, size / 2);
            BitSet_Add(whole, size / 2);
            expectSame(s, whole, "add after clear");
        }
    }
}

/* A point past the size inside the last word stays, as in the whole set;
 * a span reaching past the last word stops at it; an empty span adds none. */
TEST_F(RaLiveSet, EdgesOfTheWidth)
{
    RA_LiveSet* s = RA_LiveSetNew(40, section);
    RA_LiveSetAddRange(s, 9, 8);
    EXPECT_TRUE(RA_LiveSetIsEmpty(s));
    RA_LiveSetAdd(s, 45);
    EXPECT_FALSE(RA_LiveSetContains(s, 45));
    EXPECT_EQ(RA_LiveSetWord(s, 1), 1u << 13);
    EXPECT_EQ(RA_LiveSetCount(s), 0);
    RA_LiveSetAdd(s, 64);
    RA_LiveSetAddRange(s, 38, 200);
    EXPECT_EQ(RA_LiveSetWord(s, 1), 0xFFFFFFC0u);
    EXPECT_EQ(RA_LiveSetWord(s, 2), 0u);
    EXPECT_EQ(RA_LiveSetCount(s), 2);
}

/* The tests against a whole set read only the words both have. */
TEST_F(RaLiveSet, MeetsUnionAndAssignOverTheWholeSet)
{
    struct Case {
        uint32_t size, other_size;
        std::vector<uint32_t> points, other_points;
        bool meets;
    };
    const Case cases[] = {
        {300, 300, {5}, {5}, true},
        {300, 300, {5}, {6}, false},
        {300, 300, {290}, {0, 289, 291}, false},
        {300, 300, {100, 290}, {290}, true},
        {300, 64, {100}, {63}, false},
        {300, 64, {63, 100}, {63}, true},
        {64, 300, {10}, {10, 200}, true},
        {300, 300, {}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size * 1000 + c.other_size);
        RA_LiveSet* s = RA_LiveSetNew(c.size, section);
        BitSet* whole = BitSet_New(c.size, section);
        for (uint32_t p : c.points) {
            RA_LiveSetAdd(s, p);
            BitSet_Add(whole, p);
        }
        BitSet* other = BitSet_New(c.other_size, section);
        for (uint32_t p : c.other_points)
            BitSet_Add(other, p);
        EXPECT_EQ(RA_LiveSetMeets(other, s), c.meets);
        BitSet* expect = BitSet_Copy(other, section);
        const uint32_t words = std::min(BitSet_WordCount(other), BitSet_WordCount(whole));
        for (uint32_t w = 0; w < words; ++w)
            expect[1 + w] |= whole[1 + w];
        RA_LiveSetUnionInto(other, s);
        EXPECT_TRUE(BitSet_Equal(other, expect));
        RA_LiveSetAssignTo(other, s);
        for (uint32_t w = 0; w < BitSet_WordCount(other); ++w)
            EXPECT_EQ(other[1 + w], w < BitSet_WordCount(whole) ? whole[1 + w] : 0u);
    }
}

} // namespace

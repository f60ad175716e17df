#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackMain/bit_set.h"
#include "BackMain/hash_mgr.h"

namespace {

struct SectionFixture : ::testing::Test {
    MemSection* section = nullptr;
    void SetUp() override { CreateMemSection(&section, "&HashMemSection"); }
    void TearDown() override { DeleteMemSection(section); }
};

using HashTest = SectionFixture;
using BitSetTest = SectionFixture;

TEST_F(HashTest, BucketCountsAndIndexes)
{
    const int32_t n[] = {-5, 1, 149, 150, 499, 500, 1499, 1500, 4999, 5000, 14999, 15000};
    const uint32_t b[] = {31, 31, 31, 127, 127, 307, 307, 997, 997, 3001, 3001, 10007};
    for (size_t i = 0; i < sizeof n / sizeof n[0]; ++i)
        EXPECT_EQ(HashCreate(n[i], section)->bucket_count, b[i]) << n[i];
    HashTable* t = HashCreate(10, section);
    EXPECT_EQ(Hash_BucketIndex(t, 1000), 11u);
    EXPECT_EQ(Hash_BucketIndex(t, 256), 9u);
    EXPECT_EQ(Hash_BucketIndex(t, 31), 0u);
}

TEST_F(HashTest, InsertReplaceRemoveKeepChainOrder)
{
    HashTable* t = HashCreate(10, section);
    HashInsert(t, 31, 1);
    HashInsert(t, 62, 2); /* same bucket as 31 */
    HashInsert(t, 31, 3); /* replaces without a new entry */
    HashEntry* head = static_cast<HashEntry*>(t->buckets[0]);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->key, 31u);
    EXPECT_EQ(head->value, 3u);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->key, 62u);
    EXPECT_EQ(head->next->next, nullptr);
    HashEntry* pred = nullptr;
    EXPECT_EQ(HashLookupEntry(t, 93, &pred), nullptr);
    EXPECT_EQ(pred, head->next); /* absent key: the chain's last entry */
    HashRemove(t, 1234);         /* absent: nothing */
    HashRemove(t, 31);
    EXPECT_EQ(HashLookup(t, 31), 0u);
    EXPECT_EQ(HashLookup(t, 62), 2u);
    EXPECT_EQ(t->buckets[0], static_cast<void*>(head->next));
}

TEST_F(HashTest, PairKeysShareChainAndAreToldApart)
{
    HashTable* t = PairHashCreate(100, section);
    PairHashInsert(t, 7, 1, 10);
    PairHashInsert(t, 7, 2, 20);
    EXPECT_EQ(PairHashLookup(t, 7, 1), 10u);
    EXPECT_EQ(PairHashLookup(t, 7, 2), 20u);
    PairHashRemove(t, 7, 1);
    EXPECT_EQ(PairHashLookup(t, 7, 1), 0u);
    EXPECT_EQ(PairHashLookup(t, 7, 2), 20u);
}

uint32_t string_hash(HashWord k)
{
    uint32_t h = 0;
    for (const char* p = reinterpret_cast<const char*>(k); *p; ++p)
        h = h * 31 + (unsigned char)*p;
    return h;
}
int string_equal(HashWord a, HashWord b)
{
    return std::string(reinterpret_cast<const char*>(a)) == reinterpret_cast<const char*>(b);
}

TEST_F(HashTest, CustomFunctions)
{
    HashTable* t = HashCreate(10, section);
    std::string a = "alpha", a2 = "alpha";
    HashInsertCustom(t, reinterpret_cast<HashWord>(a.c_str()), 5, string_hash, string_equal);
    EXPECT_EQ(HashLookupCustom(t, reinterpret_cast<HashWord>(a2.c_str()), string_hash, string_equal), 5u);
}

TEST_F(HashTest, MisuseIsAnInternalError)
{
    EXPECT_EXIT(HashCreate(0, section), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(HashInsert(nullptr, 1, 1), ::testing::ExitedWithCode(11), "");
    HashTable* t = HashCreate(10, section);
    HashDestroy(t);
    EXPECT_EQ(t->section, nullptr);
    EXPECT_EXIT(HashLookup(t, 1), ::testing::ExitedWithCode(11), "");
}

TEST_F(HashTest, ManyKeysSurvive)
{
    HashTable* t = HashCreate(20000, section);
    for (uint32_t k = 0; k < 200000; ++k)
        HashInsert(t, k * 7919u, k + 1);
    for (uint32_t k = 0; k < 200000; k += 3)
        HashRemove(t, k * 7919u);
    for (uint32_t k = 0; k < 200000; ++k)
        ASSERT_EQ(HashLookup(t, k * 7919u), k % 3 == 0 ? 0u : k + 1);
}

std::string printed(const BitSet* a)
{
    char buf[4096] = {0};
    FILE* f = fmemopen(buf, sizeof buf, "w");
    BitSet_Print(a, f);
    std::fclose(f);
    return buf;
}

TEST_F(BitSetTest, EmptySetIsEmptyAndEqual)
{
    BitSet* a = BitSet_New(0, section);
    BitSet* b = BitSet_New(0, section);
    EXPECT_EQ(BitSet_WordCount(a), 0u);
    EXPECT_EQ(BitSet_IsEmpty(a), 1);
    EXPECT_EQ(BitSet_Equal(a, b), 1);
    EXPECT_EQ(BitSet_IsSubset(a, b), 1);
    EXPECT_EQ(BitSet_IsDisjoint(a, b), 1);
    BitSet_Fill(a);
    EXPECT_EQ(printed(a), "\n");
}

TEST_F(BitSetTest, FillKeepsPaddingClearSoComparisonsHold)
{
    BitSet* full = BitSet_New(33, section);
    BitSet* range = BitSet_New(33, section);
    BitSet_Fill(full);
    BitSet_AddRange(range, 0, 32);
    EXPECT_EQ(BitSet_Equal(full, range), 1);
    BitSet_Not(full);
    EXPECT_EQ(BitSet_IsEmpty(full), 1);
    BitSet* c = BitSet_New(33, section);
    BitSet_NotTo(full, c);
    EXPECT_EQ(BitSet_Equal(c, range), 1);
    EXPECT_EQ(BitSet_Words(c)[1], 1u);
}

TEST_F(BitSetTest, MeetsRangeLooksOnlyAtTheRange)
{
    /* elements 3, 31, 32 and 95 of 100 */
    BitSet* a = BitSet_New(100, section);
    for (uint32_t i : {3u, 31u, 32u, 95u})
        BitSet_Add(a, i);
    struct Case {
        uint32_t from, to;
        int meets;
    } cases[] = {
        {0, 2, 0},   {0, 3, 1},   {3, 3, 1},   {4, 30, 0},  {4, 31, 1},  {32, 32, 1},
        {33, 94, 0}, {33, 95, 1}, {96, 99, 0}, {10, 5, 0},  {0, 99, 1},  {33, 63, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitSet_MeetsRange(a, c.from, c.to), c.meets) << c.from << ".." << c.to;
}

TEST_F(BitSetTest, RangesAndAlgebra)
{
    BitSet* a = BitSet_New(100, section);
    BitSet_AddRange(a, 5, 70);
    EXPECT_EQ(BitSet_Words(a)[0], 0xFFFFFFE0u);
    EXPECT_EQ(BitSet_Words(a)[1], 0xFFFFFFFFu);
    EXPECT_EQ(BitSet_Words(a)[2], 0x7Fu);
    BitSet* before = BitSet_Copy(a, section);
    BitSet_AddRange(a, 40, 10);
    EXPECT_EQ(BitSet_Equal(a, before), 1);
    BitSet_RemoveRange(a, 10, 65);
    EXPECT_EQ(printed(a), "5 6 7 8 9 66 67 68 69 70 \n");

    BitSet* b = BitSet_New(100, section);
    BitSet_Add(b, 7);
    BitSet_Add(b, 99);
    BitSet* c = BitSet_New(100, section);
    BitSet_IntersectTo(a, b, c);
    EXPECT_EQ(printed(c), "7 \n");
    BitSet_UnionTo(a, b, c);
    EXPECT_EQ(BitSet_Contains(c, 99), 1);
    BitSet_DifferenceTo(c, b, c);
    EXPECT_EQ(BitSet_Equal(c, a), 0); /* bit 7 left */
    EXPECT_EQ(BitSet_IsSubset(c, a), 1);
    EXPECT_EQ(BitSet_IsDisjoint(c, b), 1);
    BitSet_Union(c, b);
    BitSet_Difference(c, b);
    BitSet_Intersect(c, a);
    BitSet_Remove(c, 5);
    EXPECT_EQ(printed(c), "6 8 9 66 67 68 69 70 \n");
    BitSet_Assign(c, b);
    EXPECT_EQ(BitSet_Equal(c, b), 1);
    BitSet_Clear(c);
    EXPECT_EQ(BitSet_IsEmpty(c), 1);
}

void collect(int32_t bit, void* arg) { static_cast<std::vector<int>*>(arg)->push_back(bit); }

void clear_next(int32_t bit, void* arg)
{
    BitSet* s = static_cast<BitSet*>(arg);
    if (bit == 3)
        BitSet_Remove(s, 4);
}

TEST_F(BitSetTest, IterationInRangeRereadsTheWord)
{
    BitSet* a = BitSet_New(64, section);
    BitSet_Add(a, 3);
    BitSet_Add(a, 40);
    std::vector<int> got;
    BitSet_ForEachInRange(a, 0, 31, collect, &got);
    EXPECT_EQ(got, std::vector<int>({3}));
    got.clear();
    BitSet_ForEachInRange(a, 4, 63, collect, &got);
    EXPECT_EQ(got, std::vector<int>({40}));
    BitSet_Add(a, 4);
    BitSet_ForEachInRange(a, 0, 63, clear_next, a);
    EXPECT_EQ(BitSet_Contains(a, 4), 0);
}

} // namespace

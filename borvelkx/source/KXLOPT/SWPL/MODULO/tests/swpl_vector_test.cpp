// Pipeliner containers: vector growth and bounds, BAG slot reuse and
// removal, four-bit bit-vector words, stack bounds, hash bucket order and
// the quicksort.
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks the containers with small integers cast to pointers, so nothing pointed to needs
// allocating or freeing. The fixture's TearDown releases the pipeliner memory after each test,
// which covers the containers a test leaves undeleted. Broken bounds are expected to end the
// process with code 11 and a message; these checks run in a child process, so the parent's
// container keeps its state for the lines that follow.
struct SwplContainerTest : ::testing::Test {
    void TearDown() override { SwplMem_ReleaseAll(); }
};

void* P(intptr_t i) { return reinterpret_cast<void*>(i); }

TEST_F(SwplContainerTest, VectorGrowsByIndexPlusTwenty)
{
    Vector* v = Vector_Create(20);
    Vector_Put(v, 3, P(3));
    Vector_Put(v, 25, P(25));
    // Index 3 fits the initial 20 slots; index 25 does not, so the capacity becomes 25 + 20 = 45.
    // The skipped slots 20 to 24 must read as null.
    EXPECT_EQ(v->capacity, 45);
    EXPECT_EQ(Vector_Size(v), 26);
    for (int i = 20; i < 25; ++i) EXPECT_EQ(Vector_At(v, i), nullptr);
    EXPECT_EQ(Vector_At(v, 3), P(3));
    EXPECT_EQ(Vector_At(v, 25), P(25));
    Vector_SetSize(v, 2);
    EXPECT_EQ(Vector_Size(v), 2);
    // Reads are bounded by the size, now 2, not by the capacity: slot 3 was written earlier and is
    // still refused. SetSize itself is bounded by the capacity, so 46 fails against 45.
    EXPECT_EXIT(Vector_At(v, 3), ::testing::ExitedWithCode(11), "vector index out of range");
    EXPECT_EXIT(Vector_Put(v, -1, nullptr), ::testing::ExitedWithCode(11), "vector index out of range");
    EXPECT_EXIT(Vector_SetSize(v, 46), ::testing::ExitedWithCode(11), "Vector size out of range");
    EXPECT_EXIT(Vector_Extend(v, 10), ::testing::ExitedWithCode(11), "Not extend");
    Vector_Delete(v);
}

// The difference is narrowed to 32 bits, so its sign is reliable only for values as close together
// as these.
int32_t compareInts(void* a, void* b) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b)); }

TEST_F(SwplContainerTest, VectorSortAscends)
{
    // Includes duplicates and a 0, which is stored as a null pointer and must sort like any other
    // element.
    const int values[] = {5, 3, 9, 1, 3, 7, 0, 8, 2, 6, 4, 9};
    Vector* v = Vector_Create(4);
    for (int i = 0; i < 12; ++i) Vector_Put(v, i, P(values[i]));
    Vector_Sort(v, compareInts);
    const int sorted[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 9};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Vector_At(v, i), P(sorted[i])) << i;
}

TEST_F(SwplContainerTest, BagAddFillsHolesAndRemoveMovesTheLast)
{
    BAG* bag = BAG_Create(2);
    BAG_Add(bag, P(1));
    BAG_Add(bag, P(2));
    BAG_Add(bag, P(3));
    EXPECT_EQ(BAG_Size(bag), 3);
    EXPECT_EQ(BAG_Remove(bag, P(1), nullptr), 1);
    EXPECT_EQ(BAG_Size(bag), 2);
    // The last element, 3, drops into the freed slot 0, giving {3, 2}; removal does not preserve
    // order.
    EXPECT_EQ(BAG_At(bag, 0), P(3));
    EXPECT_EQ(BAG_At(bag, 1), P(2));
    EXPECT_EQ(BAG_Remove(bag, P(9), nullptr), 0);
    // Punches a hole behind the bag's back; the next Add takes slot 0 instead of appending, so the
    // size stays 2.
    Vector_Put(bag->vector, 0, nullptr);
    BAG_Add(bag, P(4));
    EXPECT_EQ(BAG_At(bag, 0), P(4));
    EXPECT_EQ(BAG_Size(bag), 2);
    EXPECT_EQ(BAG_Find(bag, P(2), nullptr), P(2));
    BAG* copy = BAG_Copy(bag);
    EXPECT_EQ(BAG_Size(copy), 2);
    EXPECT_EQ(BAG_At(copy, 1), P(2));
    BAG_Clear(bag);
    EXPECT_EQ(BAG_Size(bag), 0);
    BAG_Delete(copy);
    BAG_Delete(bag);
}

TEST_F(SwplContainerTest, BitVectorKeepsFourBitsToAWord)
{
    BitVector* b = BitVector_Create(10);
    EXPECT_EQ(b->words, 3);
    BitVector_Set(b, 9);
    // Bit 9 is bit 1 of word 2 (9 = 2 * 4 + 1), hence the value 2.
    EXPECT_EQ(b->word[2], 2u);
    BitVector_Set(b, 0);
    BitVector_Set(b, 4);
    EXPECT_EQ(BitVector_Count(b), 3);
    BitVector_Reset(b, 4);
    EXPECT_EQ(BitVector_Test(b, 4), 0);
    BitVector* c = BitVector_Create(10);
    BitVector_Set(c, 5);
    BitVector* d = BitVector_Create(10);
    BitVector_Or(d, b, c);
    EXPECT_EQ(BitVector_Count(d), 3);
    BitVector_Copy(c, d);
    EXPECT_EQ(BitVector_Test(c, 9), 1);
    EXPECT_EXIT(BitVector_Set(b, 10), ::testing::ExitedWithCode(11), "BitVector index out of range");
    // 10 and 11 bits both need three words, so the lengths are compared in bits.
    EXPECT_EXIT(BitVector_Or(d, b, BitVector_Create(11)), ::testing::ExitedWithCode(11), "bit vector length mismatch");
}

TEST_F(SwplContainerTest, StackBoundsAreTheCapacity)
{
    Stack* s = Stack_Create(3);
    Stack_Push(s, P(1));
    EXPECT_EQ(Stack_At(s, 2), Stack_At(s, 2)); // beyond the depth, within the capacity
    Stack_Push(s, P(2));
    EXPECT_EQ(Stack_Pop(s), P(2));
    EXPECT_EQ(Stack_Depth(s), 1);
    EXPECT_EXIT(Stack_At(s, 3), ::testing::ExitedWithCode(11), "stack index out of range");
    EXPECT_EXIT(Stack_Pop(Stack_Create(1)), ::testing::ExitedWithCode(11), "Stack under flow");
    // One element is left after the pop, so two pushes fill the capacity of 3 and the next must
    // fail.
    Stack_Push(s, P(2));
    Stack_Push(s, P(3));
    EXPECT_EXIT(Stack_Push(s, P(4)), ::testing::ExitedWithCode(11), "Stack over flow");
}

int releases = 0;
void countRelease(void*) { ++releases; }
int32_t hashTens(void* key) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(key) / 10); }

TEST_F(SwplContainerTest, HashTableIteratesBucketsNewestFirst)
{
    releases = 0;
    MSHashTable* t = MSHashTable_Create(4, hashTens, nullptr, countRelease);
    MSHashTable_Insert(t, P(11)); // bucket 1
    MSHashTable_Insert(t, P(12)); // bucket 1
    MSHashTable_Insert(t, P(3));  // bucket 0
    MSHashTable_Insert(t, P(-25)); // hash -2: bucket 2
    EXPECT_EQ(MSHashTable_Find(t, P(12)), P(12));
    // 13 hashes to bucket 1 like 11 and 12, so a matching bucket alone is not a hit.
    EXPECT_EQ(MSHashTable_Find(t, P(13)), nullptr);
    MSHashIterator it;
    MSHashIterator_Init(&it, t);
    const intptr_t order[] = {3, 12, 11, -25};
    for (intptr_t x : order) EXPECT_EQ(MSHashIterator_Next(&it), P(x));
    EXPECT_EQ(MSHashIterator_Next(&it), nullptr);
    // An exhausted iterator keeps returning null.
    EXPECT_EQ(MSHashIterator_Next(&it), nullptr);
    MSHashTable_Delete(t);
    EXPECT_EQ(releases, 4);
}

} // namespace

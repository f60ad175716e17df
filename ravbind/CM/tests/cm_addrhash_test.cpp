// The address-keyed hash table: duplicate chains, the no-duplicates answer,
// the sorted bucket chains and the bucket of key 0.
#include <gtest/gtest.h>

#include <vector>

#include "CM/cm_addrhash.h"

namespace {
std::vector<uint32_t> keysOfBucket(const CMAddrHashTable& t, uint32_t bucket) {
    std::vector<uint32_t> keys;
    const CMAddrHashEntry* prev = nullptr;
    for (const CMAddrHashEntry* e = t.head(bucket); e; prev = e, e = e->m_next) {
        EXPECT_EQ(e->m_prev, prev) << "back link of key " << e->m_key;
        keys.push_back(e->m_key);
    }
    return keys;
}
std::vector<uint32_t> valuesOfKey(const CMAddrHashTable& t, uint32_t key) {
    std::vector<uint32_t> values;
    for (const CMAddrHashEntry* e = t.find(key); e; e = e->m_older) values.push_back(e->m_value);
    return values;
}
}  // namespace

TEST(CMAddrHash, SeveralEntriesOfOneKeyNewestFirst) {
    CMAddrHashTable t(1024, 1, 0);
    // 5, 1029 and 2053 share bucket 5; 1029 is given three times.
    CMAddrHashEntry* a = t.insert(5, 50);
    t.insert(1029, 1);
    CMAddrHashEntry* second = t.insert(1029, 2);
    CMAddrHashEntry* third = t.insert(1029, 3);
    t.insert(2053, 7);
    ASSERT_TRUE(a && second && third);
    EXPECT_EQ(t.m_count, 5u);
    EXPECT_EQ(keysOfBucket(t, 5), (std::vector<uint32_t>{5, 1029, 2053}));
    EXPECT_EQ(valuesOfKey(t, 1029), (std::vector<uint32_t>{3, 2, 1}));
    // The replaced entries leave the bucket chain: back link to the newer, no next.
    EXPECT_EQ(second->m_prev, third);
    EXPECT_EQ(second->m_next, nullptr);
    EXPECT_EQ(a->m_next, third);
    // A newer entry at the head of a bucket takes the head's place.
    t.insert(5, 51);
    EXPECT_EQ(keysOfBucket(t, 5), (std::vector<uint32_t>{5, 1029, 2053}));
    EXPECT_EQ(valuesOfKey(t, 5), (std::vector<uint32_t>{51, 50}));
}

TEST(CMAddrHash, WithoutDuplicatesThePresentEntryIsReturned) {
    CMAddrHashTable t(16, 0, 0);
    CMAddrHashEntry* first = t.insert(0, 9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(t.insert(0, 10), first);
    EXPECT_EQ(t.m_count, 1u);
    EXPECT_EQ(first->m_value, 9u);
    EXPECT_EQ(t.head(0), first) << "key 0 goes to bucket 0";
}

TEST(CMAddrHash, SortedChainsAscend) {
    CMAddrHashTable t(4, 1, 1);
    for (uint32_t k : {20u, 4u, 12u, 28u, 0u, 12u}) t.insert(k, k + 1);
    EXPECT_EQ(keysOfBucket(t, 0), (std::vector<uint32_t>{0, 4, 12, 20, 28}));
    EXPECT_EQ(valuesOfKey(t, 12), (std::vector<uint32_t>{13, 13}));
    EXPECT_EQ(t.m_count, 6u);
}

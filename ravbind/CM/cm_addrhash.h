// A small chained hash table keyed by a 32-bit value (as a rule an address)
// whose entries carry one 32-bit value.  It may keep several entries of one
// key: the newest stands in the bucket chain and the older ones hang behind
// it on its duplicate chain.  Lookup is the caller's: bucket = key modulo
// the bucket count, then the bucket chain, then the duplicate chain.
#pragma once
#include <cstdint>

struct CMAddrHashEntry {
    uint32_t m_key = 0;
    uint32_t m_value = 0;
    CMAddrHashEntry* m_prev = nullptr;
    CMAddrHashEntry* m_next = nullptr;
    CMAddrHashEntry* m_older = nullptr;  // the older entry of the same key
};

class CMAddrHashTable {
public:
    CMAddrHashTable(uint32_t buckets, uint8_t duplicates, uint8_t sorted);
    ~CMAddrHashTable();
    CMAddrHashTable(const CMAddrHashTable&) = delete;
    CMAddrHashTable& operator=(const CMAddrHashTable&) = delete;
    // The new entry; the present one when duplicates is 0 and the key is
    // there; null when memory is exhausted.
    CMAddrHashEntry* insert(uint32_t key, uint32_t value);
    uint32_t bucketOf(uint32_t key) const { return m_bucketCount ? key % m_bucketCount : 0; }
    CMAddrHashEntry* head(uint32_t bucket) const { return bucket < m_bucketCount ? m_buckets[bucket] : nullptr; }
    // The newest entry of a key (walk m_older for the rest), or null.
    CMAddrHashEntry* find(uint32_t key) const;

    uint32_t m_count = 0;
    uint32_t m_bucketCount = 0;
    CMAddrHashEntry** m_buckets = nullptr;
    uint8_t m_duplicates = 1;
    uint8_t m_sorted = 0;
};

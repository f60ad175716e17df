// The address-keyed hash table: chained buckets, optionally kept in key
// order, with the entries of one key on a duplicate chain behind the newest.
#include "CM/cm_addrhash.h"

#include <new>

CMAddrHashTable::CMAddrHashTable(uint32_t buckets, uint8_t duplicates, uint8_t sorted)
    : m_bucketCount(buckets), m_duplicates(duplicates), m_sorted(sorted) {
    if (buckets) m_buckets = new (std::nothrow) CMAddrHashEntry*[buckets]();
    if (!m_buckets) m_bucketCount = 0;
}

CMAddrHashTable::~CMAddrHashTable() {
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        for (CMAddrHashEntry* e = m_buckets[b]; e;) {
            CMAddrHashEntry* next = e->m_next;
            for (CMAddrHashEntry* d = e->m_older; d;) {
                CMAddrHashEntry* older = d->m_older;
                delete d;
                d = older;
            }
            delete e;
            e = next;
        }
    }
    delete[] m_buckets;
}

CMAddrHashEntry* CMAddrHashTable::find(uint32_t key) const {
    for (CMAddrHashEntry* e = head(bucketOf(key)); e; e = e->m_next)
        if (e->m_key == key) return e;
    return nullptr;
}

CMAddrHashEntry* CMAddrHashTable::insert(uint32_t key, uint32_t value) {
    if (!m_bucketCount) return nullptr;
    uint32_t bucket = bucketOf(key);
    CMAddrHashEntry* last = nullptr;
    CMAddrHashEntry* stop = m_buckets[bucket];
    for (; stop; stop = stop->m_next) {
        if (stop->m_key == key) {
            if (!m_duplicates) return stop;
            break;
        }
        if (m_sorted && stop->m_key > key) break;
        last = stop;
    }
    auto* e = new (std::nothrow) CMAddrHashEntry;
    if (!e) return nullptr;
    e->m_key = key;
    e->m_value = value;
    ++m_count;
    if (!stop) {
        // An empty bucket, or the walk ran past the last entry.
        e->m_prev = last;
        if (last) last->m_next = e;
        else m_buckets[bucket] = e;
        return e;
    }
    // Before `stop`: in its place when it has the same key, else in front of it.
    e->m_prev = stop->m_prev;
    if (stop->m_prev) stop->m_prev->m_next = e;
    else m_buckets[bucket] = e;
    if (stop->m_key == key) {
        e->m_next = stop->m_next;
        if (stop->m_next) stop->m_next->m_prev = e;
        e->m_older = stop;
        stop->m_prev = e;
        stop->m_next = nullptr;
    } else {
        e->m_next = stop;
        stop->m_prev = e;
    }
    return e;
}

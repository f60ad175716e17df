// OBSymbolHash: symbol names to symbol-list positions, 293 chained buckets whose
// entries carry name offsets into a string table, never copies.  All symbols of one
// name hang below one head entry in the order they were entered, so the head is the
// symbol of that name from the earliest input.  The buckets keep the order of the
// dumps and walks; lookups go through an open-addressed index of the name-group
// heads by a 32-bit key of the name, so that a name is found without walking a
// bucket.
//
// Every symbol has an entry, so entries are small and addressed by 32-bit numbers
// into chunked arrays owned by the hash: a head record (24 bytes) holds the name,
// key, position, the next head of its bucket and the last member of its group; a
// member record (16 bytes) holds the name, position and the next member, the last
// member pointing back to the first (marked), so that the group is appended to and
// walked from its head alone.  When a head leaves, its first member moves into the
// head record, which keeps its bucket place and index slot.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_list.h"

class OBString;
class OBSymbolHash;

// The fields that head and member records share, at the same places in both, so
// that an entry's position and name are read without asking which it is.
struct OBSymbolHashRecord {
    uint32_t m_name;
    union {
        uint32_t m_next;  // a member: the next member, the first with kTail in the last; the free chain
        uint32_t m_key;   // a head: nameKey of the name
    };
    CMPosition m_position;
};

// One entry of a name group as the hash's users see it: the hash, the entry's
// record and its number.  It is a value, good until the hash changes; a default
// one is no entry.
class OBSymbolHashSub {
public:
    OBSymbolHashSub() = default;
    explicit operator bool() const { return m_hash != nullptr; }
    bool operator==(const OBSymbolHashSub& other) const = default;
    CMPosition position() const { return m_record->m_position; }
    uint32_t name() const { return m_record->m_name; }
    // The next entry of the same name, in entry order.
    OBSymbolHashSub next() const;
    // Of a head: the next name group of its bucket.
    OBSymbolHashSub nextInBucket() const;
    // Of a head, a hint for walks over a bucket, whose groups lie far apart in the
    // tables: the record of the group after the next one and the symbol of the next
    // one are fetched while this group is worked on.  Nothing is read for it that
    // the walk would not read anyway, and nothing is changed.
    void prefetchFollowing() const;

private:
    friend class OBSymbolHash;
    OBSymbolHashSub(const OBSymbolHash* hash, const OBSymbolHashRecord* record, uint32_t index)
        : m_hash(hash), m_record(record), m_index(index) {}
    const OBSymbolHash* m_hash = nullptr;
    const OBSymbolHashRecord* m_record = nullptr;
    uint32_t m_index = 0;  // a head number, or a member number with kMember set
};

class OBSymbolHash {
public:
    enum { BUCKETS = 293 };
    explicit OBSymbolHash(OBString* table);
    ~OBSymbolHash();
    OBSymbolHash(const OBSymbolHash&) = delete;
    OBSymbolHash& operator=(const OBSymbolHash&) = delete;

    OBSymbolHashSub setSymbol(uint32_t name, CMPosition position);
    // The name is read in the table's last block at blockOffset (the object being
    // loaded); the entry records name.
    OBSymbolHashSub setSymbol(uint32_t name, uint32_t blockOffset, CMPosition position);
    OBSymbolHashSub findSymbol(const char* name) const;
    static CMPosition findNext(OBSymbolHashSub& entry);
    static uint32_t calcHash(const char* name);
    static uint32_t nameKey(const char* name);
    void dump() const;
    // The first name group of a bucket (the rest by nextInBucket) for walks in hash order.
    OBSymbolHashSub getBucket(uint32_t index) const {
        return index < BUCKETS && m_buckets[index] != kNone ? headEntry(m_buckets[index]) : OBSymbolHashSub();
    }
    // Every name group by its head, bucket by bucket, polling for an interrupt and
    // fetching ahead as it goes.  The next group is taken before f sees this one, so
    // that f may take this one's entries out.  An f that returns bool stops the walk
    // with false, which the walk then returns.
    template <class F>
    bool forEachGroup(F f) const;
    bool isEmpty() const;
    // Takes the entry of a position out of its name group (a symbol leaving the hash).
    bool removeSymbol(const char* name, CMPosition position);
    // A number that no other state of any hash has had: a table built over the
    // hash's entries holds while the hash's stamp is the one it was built at.
    uint64_t stamp() const { return m_stamp; }

private:
    friend class OBSymbolHashSub;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kMember = 0x80000000u;  // in a handle: a member number
    static constexpr uint32_t kTail = 0x80000000u;    // in a member's next: the last, pointing at the first
    static constexpr uint32_t kRemoved = 0xFFFFFFFEu;  // an index slot of a removed head
    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
    using Member = OBSymbolHashRecord;
    struct Head : OBSymbolHashRecord {
        uint32_t m_nextHead;  // in the bucket; the free chain of released heads
        uint32_t m_last;      // the last member, kNone without members
    };
    static_assert(sizeof(Member) == 16 && sizeof(Head) == 24, "every symbol has an entry");
    // Records in chunks of 256 addressed by number, small enough that a hash of few
    // names wastes little; released ones are reused first.
    template <class T>
    struct Pool {
        std::vector<std::unique_ptr<T[]>> m_chunks;
        uint32_t m_used = 0;  // numbers handed out, released ones included
        uint32_t m_free = kNone;
        T& operator[](uint32_t i) const { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
        uint32_t allocate(uint32_t T::*link);
        void release(uint32_t i, uint32_t T::*link) {
            (*this)[i].*link = m_free;
            m_free = i;
        }
    };
    OBSymbolHashSub enter(uint32_t name, const char* text, CMPosition position);
    OBSymbolHashSub headEntry(uint32_t h) const { return OBSymbolHashSub(this, &m_heads[h], h); }
    OBSymbolHashSub memberEntry(uint32_t m) const { return OBSymbolHashSub(this, &m_members[m], m | kMember); }
    // The number of the head of the name group of text, or kNone.
    uint32_t findHead(const char* text, uint32_t key) const;
    // The index slot of a head, or of the first free slot for its key.
    size_t findSlot(const char* text, uint32_t key) const;
    bool indexHead(uint32_t head, const char* text);  // text: the head's name
    void replaceHead(uint32_t head);  // marks a removed head's slot removed
    // Takes member m, after prev (kNone: m is the first), out of the group of head.
    void unlinkMember(Head& head, uint32_t prev, uint32_t m);
    uint32_t firstMember(const Head& head) const {
        return head.m_last == kNone ? kNone : m_members[head.m_last].m_next & ~kTail;
    }
    void changed() { m_stamp = ++s_stamps; }
    static inline uint64_t s_stamps = 0;
    uint64_t m_stamp = ++s_stamps;
    OBString* m_table;
    uint32_t m_buckets[BUCKETS];
    uint32_t m_tails[BUCKETS];
    std::vector<uint32_t> m_index;  // head numbers; kNone free, kRemoved a removed head
    size_t m_indexUsed = 0;          // slots not free
    Pool<Head> m_heads;
    Pool<Member> m_members;
};

inline OBSymbolHashSub OBSymbolHashSub::next() const {
    uint32_t n;
    if (m_index & OBSymbolHash::kMember) {
        n = m_record->m_next;
        if (n & OBSymbolHash::kTail) return OBSymbolHashSub();
    } else {
        uint32_t last = static_cast<const OBSymbolHash::Head*>(m_record)->m_last;
        if (last == OBSymbolHash::kNone) return OBSymbolHashSub();
        n = m_hash->m_members[last].m_next & ~OBSymbolHash::kTail;
    }
    return m_hash->memberEntry(n);
}

inline OBSymbolHashSub OBSymbolHashSub::nextInBucket() const {
    if (m_index & OBSymbolHash::kMember) return OBSymbolHashSub();
    uint32_t n = static_cast<const OBSymbolHash::Head*>(m_record)->m_nextHead;
    return n == OBSymbolHash::kNone ? OBSymbolHashSub() : m_hash->headEntry(n);
}

template <class F>
bool OBSymbolHash::forEachGroup(F f) const {
    for (uint32_t b = 0; b < BUCKETS; ++b)
        for (OBSymbolHashSub head = getBucket(b); head;) {
            cm_pollInterrupt();
            OBSymbolHashSub next = head.nextInBucket();
            head.prefetchFollowing();
            if constexpr (std::is_void_v<decltype(f(head))>) f(head);
            else if (!f(head)) return false;
            head = next;
        }
    return true;
}

inline void OBSymbolHashSub::prefetchFollowing() const {
    OBSymbolHashSub next = nextInBucket();
    if (!next) return;
    if (OBSymbolHashSub after = next.nextInBucket()) __builtin_prefetch(after.m_record);
    __builtin_prefetch(next.m_record->m_position);
}

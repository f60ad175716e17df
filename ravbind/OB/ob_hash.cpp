// OBSymbolHash implementation.
#include "OB/ob_hash.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_str.h"

// The index stays empty until the first name is entered, so lookups must test for that before
// probing. The string table is kept by pointer and read at each name compare, so it has to outlive
// the hash's use.
OBSymbolHash::OBSymbolHash(OBString* table) : m_table(table) {
    for (uint32_t b = 0; b < BUCKETS; ++b) m_buckets[b] = m_tails[b] = kNone;
}

OBSymbolHash::~OBSymbolHash() {}

// kNone when the numbers are used up or no chunk can be had.
template <class T>
uint32_t OBSymbolHash::Pool<T>::allocate(uint32_t T::*link) {
    // A reused record still holds its old contents, the free-chain number among them, and a fresh
    // chunk is not zeroed, so the caller must set each field.
    if (m_free != kNone) {
        uint32_t i = m_free;
        m_free = (*this)[i].*link;
        return i;
    }
    if (m_used >= kMember) return kNone;  // member numbers and the marks share 32 bits
    // A chunk is added when the next number is a multiple of 256: number 255 still fits in chunk
    // 0, number 256 opens chunk 1. Existing chunks never move, so references to records stay good
    // across later allocations.
    if ((m_used & kChunkMask) == 0) {
        T* chunk = new (std::nothrow) T[kChunkMask + 1];
        if (!chunk) return kNone;
        try {
            m_chunks.emplace_back(chunk);
        } catch (...) {
            // The vector could not grow and did not take ownership, so the chunk is freed here.
            // m_used is unchanged, and a later call can try again.
            delete[] chunk;
            return kNone;
        }
    }
    return m_used++;
}

// FNV-1a over the name's bytes.
uint32_t OBSymbolHash::nameKey(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

// Linear probing; the index must not be empty, its size must be a power of two for the mask, and
// one slot must be kNone or an absent name would loop forever. For an absent name the first
// removed slot on the path is returned, so that an insertion reuses it.
size_t OBSymbolHash::findSlot(const char* text, uint32_t key) const {
    size_t mask = m_index.size() - 1;
    size_t firstRemoved = SIZE_MAX;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        uint32_t h = m_index[i];
        if (h == kNone) return firstRemoved != SIZE_MAX ? firstRemoved : i;
        if (h == kRemoved) {
            if (firstRemoved == SIZE_MAX) firstRemoved = i;
            continue;
        }
        const Head& head = m_heads[h];
        // Different names can share a key, so an equal key only admits the string compare.
        if (head.m_key != key) continue;
        const char* s = m_table->getStringPtr(head.m_name);
        if (s && strcmp(s, text) == 0) return i;
    }
}

uint32_t OBSymbolHash::findHead(const char* text, uint32_t key) const {
    if (m_index.empty()) return kNone;
    uint32_t h = m_index[findSlot(text, key)];
    return h == kRemoved ? kNone : h;
}

// The index stays at most three quarters full, removed heads counted, so that every
// probe ends at a free slot; the keys are compared before any name, so the longer
// probes of a fuller index cost little, and the index takes half the room.
bool OBSymbolHash::indexHead(uint32_t head, const char* text) {
    if (!text) return true;  // a head without a readable name is never found
    // With 1024 slots, 768 may be in use; the next name doubles the index to 2048.
    if ((m_indexUsed + 1) * 4 > m_index.size() * 3) {
        std::vector<uint32_t> old;
        try {
            old.swap(m_index);
            m_index.assign(old.empty() ? 1024 : old.size() * 2, kNone);
        } catch (const std::bad_alloc&) {
            // The old slots go back, so the names entered so far can still be found after the
            // failure.
            m_index.swap(old);
            return false;
        }
        m_indexUsed = 0;
        size_t mask = m_index.size() - 1;
        for (uint32_t h : old) {
            if (h == kNone || h == kRemoved) continue;
            // Slots depend on the mask, so each head is placed anew from its stored key. No names
            // are compared, as the heads are already distinct, and removed marks are dropped here.
            size_t i = m_heads[h].m_key & mask;
            while (m_index[i] != kNone) i = (i + 1) & mask;
            m_index[i] = h;
            ++m_indexUsed;
        }
    }
    size_t i = findSlot(text, m_heads[head].m_key);
    // A reused removed slot is already in the count.
    if (m_index[i] == kNone) ++m_indexUsed;
    m_index[i] = head;
    return true;
}

void OBSymbolHash::replaceHead(uint32_t head) {
    if (m_index.empty()) return;
    size_t mask = m_index.size() - 1;
    for (size_t i = m_heads[head].m_key & mask; m_index[i] != kNone; i = (i + 1) & mask) {
        if (m_index[i] != head) continue;
        // Writing kNone here would end probes early and hide heads placed beyond this slot. The
        // slot therefore stays counted in m_indexUsed until the index is rebuilt.
        m_index[i] = kRemoved;
        return;
    }
}

// With members 4, 7, 9, the last one (9) holds 4 with kTail. Taking out 9 hands that marked link
// to 7, which becomes the last; taking out 4 instead makes 9 hold 7 with kTail.
void OBSymbolHash::unlinkMember(Head& head, uint32_t prev, uint32_t m) {
    uint32_t next = m_members[m].m_next;
    if (m == head.m_last) {
        if (prev == kNone) head.m_last = kNone;
        else {
            m_members[prev].m_next = next;  // the first, marked
            head.m_last = prev;
        }
    } else if (prev == kNone) {
        m_members[head.m_last].m_next = next | kTail;
    } else {
        m_members[prev].m_next = next;
    }
    // Release overwrites m_next with the free chain, so it must come after the relinking.
    m_members.release(m, &Member::m_next);
}

// Bytes count as signed 8-bit numbers, so that names above 0x7F hash as they always have.
uint32_t OBSymbolHash::calcHash(const char* name) {
    uint32_t h = 0;
    // For "ab": 2 * 97 = 194, then 2 * (194 + 98) = 584, and 584 % 293 gives bucket 291. Each step
    // doubles the sum modulo 2^32, so only the last 31 bytes of a name count.
    for (const char* p = name; p && *p; ++p) h = 2 * (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p))));
    return h % BUCKETS;
}

OBSymbolHashSub OBSymbolHash::enter(uint32_t name, const char* text, CMPosition position) {
    if (!text || !position) {
        CMMessage::instance().internalError("7001", "OB/ob_hash", __LINE__, "Null Pointer", "OBSymbolHash::setSymbol()");
        return OBSymbolHashSub();
    }
    changed();
    uint32_t key = nameKey(text);
    uint32_t h = findHead(text, key);
    if (h != kNone) {
        uint32_t m = m_members.allocate(&Member::m_next);
        if (m == kNone) {
            CMMessage::instance().putMessage(3320);
            return OBSymbolHashSub();
        }
        Member& member = m_members[m];
        member.m_name = name;
        member.m_position = position;
        Head& head = m_heads[h];
        if (head.m_last == kNone) member.m_next = m | kTail;
        else {
            Member& tail = m_members[head.m_last];
            // The new member takes over the marked link to the first member before the old tail is
            // pointed at it.
            member.m_next = tail.m_next;
            tail.m_next = m;
        }
        head.m_last = m;
        return memberEntry(m);
    }
    h = m_heads.allocate(&Head::m_nextHead);
    if (h == kNone) {
        CMMessage::instance().putMessage(3320);
        return OBSymbolHashSub();
    }
    Head& head = m_heads[h];
    head.m_name = name;
    head.m_key = key;
    head.m_position = position;
    head.m_nextHead = kNone;
    head.m_last = kNone;
    if (!indexHead(h, text)) {
        // The head is not yet chained into a bucket, so releasing its record undoes everything.
        m_heads.release(h, &Head::m_nextHead);
        CMMessage::instance().putMessage(3320);
        return OBSymbolHashSub();
    }
    // A new name goes to the end of its bucket.
    uint32_t bucket = calcHash(text);
    if (m_tails[bucket] != kNone) m_heads[m_tails[bucket]].m_nextHead = h;
    else m_buckets[bucket] = h;
    m_tails[bucket] = h;
    return headEntry(h);
}

OBSymbolHashSub OBSymbolHash::setSymbol(uint32_t name, CMPosition position) {
    return enter(name, m_table->getStringPtr(name), position);
}

OBSymbolHashSub OBSymbolHash::setSymbol(uint32_t name, uint32_t blockOffset, CMPosition position) {
    return enter(name, m_table->getStringPtrFromLastBlock(blockOffset), position);
}

OBSymbolHashSub OBSymbolHash::findSymbol(const char* name) const {
    if (!name) return OBSymbolHashSub();
    uint32_t h = findHead(name, nameKey(name));
    return h == kNone ? OBSymbolHashSub() : headEntry(h);
}

// Returns the entry's position and steps the caller's entry to the next of the same name; after
// the last one the entry is empty and the next call returns null.
CMPosition OBSymbolHash::findNext(OBSymbolHashSub& entry) {
    if (!entry) return nullptr;
    CMPosition p = entry.position();
    entry = entry.next();
    return p;
}

void OBSymbolHash::dump() const {
    for (uint32_t b = 0; b < BUCKETS; ++b) {
        if (m_buckets[b] == kNone) continue;
        printf("  Hash value = %d\n", b);
        for (OBSymbolHashSub head = getBucket(b); head; head = head.nextInBucket()) {
            const char* s = m_table->getStringPtr(head.name());
            printf("    string index = %#x, %s\n", head.name(), s ? s : "");
            for (OBSymbolHashSub e = head; e; e = e.next())
                printf("    symbol list position = %#x\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.position())));
            printf("\n");
        }
    }
}

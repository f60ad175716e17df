// OBSymbolHash implementation.
#include "OB/ob_hash.h"

#include <new>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_str.h"

OBSymbolHash::~OBSymbolHash() {}

namespace {
const uint32_t kChunk = 1024;
}

OBSymbolHashSub* OBSymbolHash::allocate() {
    if (m_free) {
        OBSymbolHashSub* e = m_free;
        m_free = e->m_next;
        *e = OBSymbolHashSub();
        return e;
    }
    if (m_chunks.empty() || m_chunkUsed == kChunk) {
        OBSymbolHashSub* chunk = new (std::nothrow) OBSymbolHashSub[kChunk];
        if (!chunk) return nullptr;
        try {
            m_chunks.emplace_back(chunk);
        } catch (...) {
            delete[] chunk;
            return nullptr;
        }
        m_chunkUsed = 0;
    }
    return &m_chunks.back()[m_chunkUsed++];
}

void OBSymbolHash::release(OBSymbolHashSub* entry) {
    entry->m_next = m_free;
    m_free = entry;
}

// FNV-1a over the name's bytes.
uint32_t OBSymbolHash::nameKey(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

OBSymbolHashSub OBSymbolHash::s_removed;

size_t OBSymbolHash::findSlot(const char* text, uint32_t key) const {
    size_t mask = m_index.size() - 1;
    size_t firstRemoved = SIZE_MAX;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        OBSymbolHashSub* head = m_index[i];
        if (!head) return firstRemoved != SIZE_MAX ? firstRemoved : i;
        if (head == &s_removed) {
            if (firstRemoved == SIZE_MAX) firstRemoved = i;
            continue;
        }
        if (head->m_key != key) continue;
        const char* s = m_table->getStringPtr(head->m_name);
        if (s && strcmp(s, text) == 0) return i;
    }
}

OBSymbolHashSub* OBSymbolHash::findHead(const char* text, uint32_t key) const {
    if (m_index.empty()) return nullptr;
    OBSymbolHashSub* head = m_index[findSlot(text, key)];
    return head == &s_removed ? nullptr : head;
}

// The index stays at most three quarters full, removed heads counted, so that every
// probe ends at a free slot; the keys are compared before any name, so the longer
// probes of a fuller index cost little, and the index takes half the room.
bool OBSymbolHash::indexHead(OBSymbolHashSub* head, const char* text) {
    if (!text) return true;  // a head without a readable name is never found
    if ((m_indexUsed + 1) * 4 > m_index.size() * 3) {
        std::vector<OBSymbolHashSub*> old;
        try {
            old.swap(m_index);
            m_index.assign(old.empty() ? 1024 : old.size() * 2, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_indexUsed = 0;
        size_t mask = m_index.size() - 1;
        for (OBSymbolHashSub* h : old) {
            if (!h || h == &s_removed) continue;
            size_t i = h->m_key & mask;
            while (m_index[i]) i = (i + 1) & mask;
            m_index[i] = h;
            ++m_indexUsed;
        }
    }
    size_t i = findSlot(text, head->m_key);
    if (!m_index[i]) ++m_indexUsed;
    m_index[i] = head;
    return true;
}

void OBSymbolHash::replaceHead(OBSymbolHashSub* head, OBSymbolHashSub* heir) {
    if (m_index.empty()) return;
    size_t mask = m_index.size() - 1;
    for (size_t i = head->m_key & mask; m_index[i]; i = (i + 1) & mask) {
        if (m_index[i] != head) continue;
        m_index[i] = heir ? heir : &s_removed;
        return;
    }
}

// Bytes count as signed 8-bit numbers, so that names above 0x7F hash as they always have.
uint32_t OBSymbolHash::calcHash(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; p && *p; ++p) h = 2 * (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p))));
    return h % BUCKETS;
}

OBSymbolHashSub* OBSymbolHash::enter(uint32_t name, const char* text, CMPosition position) {
    if (!text || !position) {
        CMMessage::instance().internalError("7001", "OB/ob_hash", __LINE__, "Null Pointer", "OBSymbolHash::setSymbol()");
        return nullptr;
    }
    OBSymbolHashSub* entry = allocate();
    if (!entry) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    entry->m_name = name;
    entry->m_position = position;
    entry->m_key = nameKey(text);
    if (OBSymbolHashSub* head = findHead(text, entry->m_key)) {
        OBSymbolHashSub* tail = head->m_lastSameName;
        if (!tail)
            for (tail = head; tail->m_nextSameName;) tail = tail->m_nextSameName;
        tail->m_nextSameName = entry;
        entry->m_previous = tail;
        head->m_lastSameName = entry;
        return entry;
    }
    // A new name goes to the end of its bucket.
    uint32_t bucket = calcHash(text);
    OBSymbolHashSub** at = &m_buckets[bucket];
    OBSymbolHashSub* last = m_tails[bucket];
    if (!indexHead(entry, text)) {
        release(entry);
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    entry->m_previous = last;
    entry->m_lastSameName = entry;
    if (last) last->m_next = entry;
    else *at = entry;
    m_tails[bucket] = entry;
    return entry;
}

OBSymbolHashSub* OBSymbolHash::setSymbol(uint32_t name, CMPosition position) {
    return enter(name, m_table->getStringPtr(name), position);
}

OBSymbolHashSub* OBSymbolHash::setSymbol(uint32_t name, uint32_t blockOffset, CMPosition position) {
    return enter(name, m_table->getStringPtrFromLastBlock(blockOffset), position);
}

OBSymbolHashSub* OBSymbolHash::findSymbol(const char* name) const {
    if (!name) return nullptr;
    return findHead(name, nameKey(name));
}

CMPosition OBSymbolHash::findNext(OBSymbolHashSub*& entry) {
    if (!entry) return nullptr;
    CMPosition p = entry->m_position;
    entry = entry->m_nextSameName;
    return p;
}

void OBSymbolHash::dump() const {
    for (uint32_t b = 0; b < BUCKETS; ++b) {
        if (!m_buckets[b]) continue;
        printf("  Hash value = %d\n", b);
        for (OBSymbolHashSub* head = m_buckets[b]; head; head = head->m_next) {
            const char* s = m_table->getStringPtr(head->m_name);
            printf("    string index = %#x, %s\n", head->m_name, s ? s : "");
            for (OBSymbolHashSub* e = head; e; e = e->m_nextSameName)
                printf("    symbol list position = %#x\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->m_position)));
            printf("\n");
        }
    }
}

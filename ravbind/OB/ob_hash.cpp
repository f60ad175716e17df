// OBSymbolHash implementation.
#include "OB/ob_hash.h"

#include <new>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CM/cm_message.h"
#include "OB/ob_str.h"

OBSymbolHash::~OBSymbolHash() {
    for (OBSymbolHashSub* head : m_buckets) {
        while (head) {
            OBSymbolHashSub* next = head->m_next;
            for (OBSymbolHashSub* e = head->m_nextSameName; e;) {
                OBSymbolHashSub* n = e->m_nextSameName;
                delete e;
                e = n;
            }
            delete head;
            head = next;
        }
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
    OBSymbolHashSub* entry = new (std::nothrow) OBSymbolHashSub;
    if (!entry) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    entry->m_name = name;
    entry->m_position = position;
    OBSymbolHashSub** at = &m_buckets[calcHash(text)];
    OBSymbolHashSub* last = nullptr;
    for (OBSymbolHashSub* head = *at; head; last = head, head = head->m_next) {
        const char* s = m_table->getStringPtr(head->m_name);
        if (!s || strcmp(s, text) != 0) continue;
        OBSymbolHashSub* tail = head->m_lastSameName;
        if (!tail)
            for (tail = head; tail->m_nextSameName;) tail = tail->m_nextSameName;
        tail->m_nextSameName = entry;
        entry->m_previous = tail;
        head->m_lastSameName = entry;
        return entry;
    }
    entry->m_previous = last;
    entry->m_lastSameName = entry;
    if (last) last->m_next = entry;
    else *at = entry;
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
    for (OBSymbolHashSub* head = m_buckets[calcHash(name)]; head; head = head->m_next) {
        const char* s = m_table->getStringPtr(head->m_name);
        if (s && strcmp(s, name) == 0) return head;
    }
    return nullptr;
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

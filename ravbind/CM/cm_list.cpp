// Lists, block chains and growable arrays.
#include "CM/cm_list.h"

#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"

namespace {
void* g_nullAt = nullptr;
void* g_nullNext = nullptr;
void* g_nullPrev = nullptr;
}  // namespace

void* cm_newBlock(void*& first, void*& last, uint32_t count, uint32_t elementSize) {
    size_t bytes = sizeof(void*) + static_cast<size_t>(count) * elementSize;
    void** block = static_cast<void**>(malloc(bytes));
    if (!block) return nullptr;
    block[0] = nullptr;
    if (!first) first = block;
    else static_cast<void**>(last)[0] = block;
    last = block;
    return block;
}

void cm_freeChain(void* first) {
    while (first) {
        void* next = static_cast<void**>(first)[0];
        free(first);
        first = next;
    }
}

CMPosition CMListBase::addHead(void* data) {
    CMListNode* n = newNode(nullptr, m_head);
    if (!n) return nullptr;
    n->m_data = data;
    if (m_head) m_head->m_prev = n; else m_tail = n;
    m_head = n;
    return n;
}

CMPosition CMListBase::addTail(void* data) {
    CMListNode* n = newNode(m_tail, nullptr);
    if (!n) { printf("Memory over flow\n"); return nullptr; }
    n->m_data = data;
    if (m_tail) m_tail->m_next = n; else m_head = n;
    m_tail = n;
    return n;
}

CMPosition CMListBase::insertAfter(CMPosition pos, void* data) {
    if (!pos || pos == m_tail || m_count == 1) return addTail(data);
    CMListNode* n = newNode(pos, pos->m_next);
    if (!n) return nullptr;
    n->m_data = data;
    pos->m_next->m_prev = n;
    pos->m_next = n;
    return n;
}

CMPosition CMListBase::insertBefore(CMPosition pos, void* data) {
    if (!pos || pos == m_head || m_count == 1) return addHead(data);
    CMListNode* n = newNode(pos->m_prev, pos);
    if (!n) return nullptr;
    n->m_data = data;
    pos->m_prev->m_next = n;
    pos->m_prev = n;
    return n;
}

void CMListBase::addHeadList(const CMListBase& other) {
    CMPosition before = nullptr;
    for (CMPosition p = other.m_head; p; p = p->m_next) {
        before = before ? insertAfter(before, p->m_data) : addHead(p->m_data);
    }
}

void CMListBase::addTailList(const CMListBase& other) {
    for (CMPosition p = other.m_head; p; p = p->m_next) addTail(p->m_data);
}

void* CMListBase::unlinkNode(CMListNode* n) {
    void* data = n->m_data;
    if (n->m_prev) n->m_prev->m_next = n->m_next; else m_head = n->m_next;
    if (n->m_next) n->m_next->m_prev = n->m_prev; else m_tail = n->m_prev;
    freeNode(n);
    return data;
}

void* CMListBase::removeHead() { return m_head ? unlinkNode(m_head) : nullptr; }

void* CMListBase::removeTail() { return m_tail ? unlinkNode(m_tail) : nullptr; }

void CMListBase::removeAt(CMPosition pos) {
    if (!pos || m_count == 0) return;
    unlinkNode(pos);
}

void CMListBase::freeAllData() {
    for (CMPosition p = m_head; p; p = p->m_next) {
        free(p->m_data);
        p->m_data = nullptr;
    }
}

CMPosition CMListBase::find(const void* data, CMPosition start) const {
    for (CMPosition p = start ? start : m_head; p; p = p->m_next)
        if (p->m_data == data) return p;
    return nullptr;
}

CMPosition CMListBase::findIndex(uint32_t index) const {
    CMPosition p = m_head;
    while (p && index--) p = p->m_next;
    return p;
}

void*& CMListBase::getAt(CMPosition pos) {
    if (!pos || m_count == 0) { g_nullAt = nullptr; return g_nullAt; }
    return pos->m_data;
}

void*& CMListBase::getNext(CMPosition& pos) {
    if (!pos || m_count == 0) { g_nullNext = nullptr; pos = nullptr; return g_nullNext; }
    void*& ref = pos->m_data;
    pos = pos->m_next;
    return ref;
}

void*& CMListBase::getPrev(CMPosition& pos) {
    if (!pos || m_count == 0) { g_nullPrev = nullptr; pos = nullptr; return g_nullPrev; }
    void*& ref = pos->m_data;
    pos = pos->m_prev;
    return ref;
}

void* CMListBase::getNextValue(CMPosition& pos) {
    if (!pos || m_count == 0) { pos = nullptr; return nullptr; }
    void* v = pos->m_data;
    pos = pos->m_next;
    return v;
}

void* CMListBase::getAtIndex(uint32_t index) const {
    CMPosition p = findIndex(index);
    return p ? p->m_data : nullptr;
}

// Quicksort over the index range with the first element as pivot.  Moving an
// element re-creates its node (insert beside the hole, remove the old node), so
// positions held before the sort are no longer valid afterwards.
void CMListBase::sortRange(CompareFn compare, int32_t lo, int32_t hi) {
    while (lo < hi) {
        // Work on an array of the range's data pointers; write them back in order.
        int32_t n = hi - lo + 1;
        void** items = static_cast<void**>(malloc(sizeof(void*) * static_cast<size_t>(n)));
        if (!items) throw CMBlockErr(3320);
        CMPosition first = findIndex(static_cast<uint32_t>(lo));
        CMPosition p = first;
        for (int32_t i = 0; i < n; ++i, p = p->m_next) items[i] = p->m_data;
        void* pivot = items[0];
        int32_t l = 0, r = n - 1;
        while (l < r) {
            while (l < r) { cm_pollInterrupt(); if (compare(items[r], pivot) < 0) break; --r; }
            if (l < r) items[l++] = items[r];
            while (l < r) { cm_pollInterrupt(); if (compare(items[l], pivot) > 0) break; ++l; }
            if (l < r) items[r--] = items[l];
        }
        items[l] = pivot;
        // Replace the nodes of the range: new node after each old one, old one removed.
        p = first;
        for (int32_t i = 0; i < n; ++i) {
            CMPosition next = p->m_next;
            CMPosition nn = insertAfter(p, items[i]);
            if (!nn) { free(items); throw CMBlockErr(3320); }
            removeAt(p);
            p = next;
        }
        free(items);
        int32_t mid = lo + l;
        if (mid - lo < hi - mid) { sortRange(compare, lo, mid - 1); lo = mid + 1; }
        else { sortRange(compare, mid + 1, hi); hi = mid - 1; }
    }
}

void CMListBase::sort(CompareFn compare) {
    if (m_count < 2 || !compare) return;
    sortRange(compare, 0, static_cast<int32_t>(m_count) - 1);
}

CMListNode* CMList::newNode(CMListNode* prev, CMListNode* next) {
    CMListNode* n = static_cast<CMListNode*>(malloc(sizeof(CMListNode)));
    if (!n) return nullptr;
    n->m_prev = prev;
    n->m_next = next;
    n->m_data = nullptr;
    ++m_count;
    return n;
}

void CMList::freeNode(CMListNode* node) {
    free(node);
    --m_count;
}

void CMList::removeAll() {
    CMListNode* n = m_head;
    while (n) {
        CMListNode* next = n->m_next;
        free(n);
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

CMListNode* CMPoolList::newNode(CMListNode* prev, CMListNode* next) {
    if (!m_free) {
        void* block = cm_newBlock(m_firstBlock, m_lastBlock, m_blockSize, sizeof(CMListNode));
        if (!block) return nullptr;
        CMListNode* nodes = reinterpret_cast<CMListNode*>(static_cast<void**>(block) + 1);
        // Threaded from the last node down so that the first node is handed out first.
        for (int32_t i = static_cast<int32_t>(m_blockSize) - 1; i >= 0; --i) {
            nodes[i].m_next = m_free;
            m_free = &nodes[i];
        }
    }
    CMListNode* n = m_free;
    m_free = n->m_next;
    n->m_prev = prev;
    n->m_next = next;
    n->m_data = nullptr;
    ++m_count;
    return n;
}

void CMPoolList::freeNode(CMListNode* node) {
    node->m_next = m_free;
    m_free = node;
    --m_count;
}

void CMPoolList::removeAll() {
    m_head = m_tail = nullptr;
    m_count = 0;
    m_free = nullptr;
    cm_freeChain(m_firstBlock);
    m_firstBlock = m_lastBlock = nullptr;
}

uint32_t CMPoolList::getBlockCount() const {
    uint32_t n = 0;
    for (void* b = m_firstBlock; b; b = static_cast<void**>(b)[0]) ++n;
    return n;
}

CMByteArray::~CMByteArray() { free(m_data); }

uint32_t CMByteArray::setSize(uint32_t n) {
    if (n == m_size) return m_size;
    uint8_t* nb = static_cast<uint8_t*>(calloc(n ? n : 1, 1));
    if (!nb) throw CMBlockErr(3320);
    uint32_t keep = m_size < n ? m_size : n;
    if (keep) memcpy(nb, m_data, keep);
    free(m_data);
    m_data = nb;
    m_size = n;
    return m_size;
}

uint32_t CMByteArray::growToIndex(uint32_t index) {
    uint64_t size = m_size ? m_size : 1;
    do size = size + size / 2 + 1; while (size <= index);
    if (size > 0xFFFFFFFFull) throw CMBlockErr(3320);
    return setSize(static_cast<uint32_t>(size));
}

void CMByteArray::setBuffer(uint8_t* buffer, uint32_t size) {
    uint32_t keep = m_size < size ? m_size : size;
    if (keep && buffer != m_data) memmove(buffer, m_data, keep);
    if (size > keep) memset(buffer + keep, 0, size - keep);
    if (buffer != m_data) free(m_data);
    m_data = buffer;
    m_size = size;
}

void CMByteArray::assign(const uint8_t* source, uint32_t n) {
    if (!m_data) return;
    uint32_t copy = n < m_size ? n : m_size;
    if (copy && source) memmove(m_data, source, copy);
    if (n < m_size) memset(m_data + n, 0, m_size - n);
}

void CMByteArray::reserveScratch(uint32_t n) {
    if (m_size >= n) return;
    free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_data = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (!m_data) throw CMBlockErr(3320);
    m_size = n;
}

CMRecordArray::~CMRecordArray() { free(m_records); }

uint32_t CMRecordArray::setSize(uint32_t n) {
    if (n == m_count) return m_count;
    CMRecord* nr = static_cast<CMRecord*>(calloc(n ? n : 1, sizeof(CMRecord)));
    if (!nr) throw CMBlockErr(3320);
    uint32_t keep = m_count < n ? m_count : n;
    if (keep) memcpy(nr, m_records, keep * sizeof(CMRecord));
    free(m_records);
    m_records = nr;
    m_count = n;
    return m_count;
}

void CMRecordArray::clearRecords(uint32_t start, uint32_t count) {
    if (start >= m_count) return;
    if (count > m_count - start) count = m_count - start;
    memset(m_records + start, 0, count * sizeof(CMRecord));
}

int cm_intersectRange(uint32_t s1, uint32_t e1, uint32_t s2, uint32_t e2, uint32_t& start,
                      uint32_t& end, uint32_t& size) {
    start = end = size = 0;
    if (e1 < s1 || e2 < s2) return 3;
    uint32_t s = s1 > s2 ? s1 : s2;
    uint32_t e = e1 < e2 ? e1 : e2;
    if (s <= e) {
        start = s;
        end = e;
        size = e - s + 1;
        return 0;
    }
    return s1 >= s2 ? 1 : 2;
}

#include "OB/ob_rellistex.h"

#include <algorithm>
#include <new>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"

namespace {
const uint32_t kNoBase = 0xFFFFFFFFu;
}

// A piece met for the first time takes the keys after the last piece's; keys
// that would pass 32 bits leave the index unusable (the callers then walk).
uint32_t xxRelocationListEx::baseOf(CMPosition piece) {
    auto it = m_base.find(piece);
    if (it != m_base.end()) return it->second;
    const OBSectionSub* sub = OBSectionSubList::at(piece);
    // A field lies inside its piece; the margin keeps a field at the very end
    // apart from the next piece's first.
    uint64_t size = (sub ? sub->m_size : 0) + 4;
    if (m_nextBase + size > 0xFFFFFFFFu) return kNoBase;
    uint32_t base = static_cast<uint32_t>(m_nextBase);
    m_base[piece] = base;
    m_nextBase += size;
    return base;
}

bool xxRelocationListEx::enter(uint32_t index) {
    OBRelocation r = m_list->get(index);
    uint32_t base = baseOf(r.piece());
    if (base == kNoBase || r.offset() > 0xFFFFFFFFu - base) {
        m_usable = false;
        return true;
    }
    if (!m_table.insert(base + r.offset(), index, reinterpret_cast<uintptr_t>(r.piece()))) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    return true;
}

OBRelocationList* xxRelocationListEx::replaceOriginalRelList(OBRelocationList& list, const CMList& pieces) {
    m_list = &list;
    m_table.freePages();
    m_base.clear();
    m_nextBase = 0;
    m_indexed = 0;
    m_usable = true;
    std::unordered_map<CMPosition, uint32_t> rank;
    uint32_t n = 0;
    for (CMPosition p = pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        rank.emplace(p, n++);
    }
    struct Place {
        uint32_t m_rank, m_offset, m_index;
    };
    std::vector<Place> places;
    try {
        places.reserve(list.getCount());
        for (uint32_t i = 0; i < list.getCount(); ++i) {
            if ((i & 0xFFF) == 0) cm_pollInterrupt();
            OBRelocation r = list.get(i);
            auto it = rank.find(r.piece());
            places.push_back({it == rank.end() ? n : it->second, r.offset(), i});
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    // Relocations of a piece outside the list keep their places at the end.
    std::stable_sort(places.begin(), places.end(), [n](const Place& a, const Place& b) {
        if (a.m_rank != b.m_rank) return a.m_rank < b.m_rank;
        return a.m_rank != n && a.m_offset < b.m_offset;
    });
    std::vector<uint32_t> order;
    try {
        order.reserve(places.size());
        for (const Place& p : places) order.push_back(p.m_index);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    places.clear();
    if (list.reorderInMemory(order) != 0) return nullptr;
    // The pieces take their keys in list order, so that key order is list order.
    for (CMPosition p = pieces.getHeadPosition(); p; p = p->m_next)
        if (baseOf(p) == kNoBase) m_usable = false;
    return indexAdded() ? &list : nullptr;
}

bool xxRelocationListEx::indexAdded() {
    if (!m_list) return true;
    for (uint32_t n = m_list->getCount(); m_indexed < n; ++m_indexed) {
        if ((m_indexed & 0xFFF) == 0) cm_pollInterrupt();
        if (!enter(m_indexed)) return false;
    }
    return true;
}

const CMPagedTable::Leaf* xxRelocationListEx::findOffsetEntry(uint32_t key) const { return m_table.findFloor(key); }

bool xxRelocationListEx::keyOf(CMPosition piece, uint32_t offset, uint32_t& key) const {
    auto it = m_base.find(piece);
    if (it == m_base.end() || offset > 0xFFFFFFFFu - it->second) return false;
    key = it->second + offset;
    return true;
}

uint32_t xxRelocationListEx::firstOfPiece(CMPosition piece) {
    if (!indexAdded()) return 0;
    auto it = m_base.find(piece);
    if (it == m_base.end()) return 0;
    const CMPagedTable::Leaf* leaf = it->second ? findOffsetEntry(it->second - 1) : nullptr;
    leaf = leaf ? m_table.next(leaf) : m_table.first();
    if (!leaf || reinterpret_cast<CMPosition>(leaf->m_data[1]) != piece) return 0;
    // Of equal keys the table finds the last: the first is the one that the
    // list holds first.
    uint32_t index = static_cast<uint32_t>(leaf->m_data[0]);
    while (index > 0 && m_list->get(index - 1).piece() == piece) --index;
    return index + 1;
}

uint32_t xxRelocationListEx::findAt(CMPosition piece, uint32_t offset) {
    if (!indexAdded()) return 0;
    uint32_t key;
    if (!keyOf(piece, offset, key)) return 0;
    const CMPagedTable::Leaf* leaf = findOffsetEntry(key);
    if (!leaf || leaf->m_key != key || reinterpret_cast<CMPosition>(leaf->m_data[1]) != piece) return 0;
    uint32_t index = static_cast<uint32_t>(leaf->m_data[0]);
    while (index > 0) {
        OBRelocation before = m_list->get(index - 1);
        if (before.piece() != piece || before.offset() != offset) break;
        --index;
    }
    return index + 1;
}

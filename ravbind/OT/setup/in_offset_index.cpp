// The offset index of a piece, a table addressed by the offset itself: pages
// of consecutive even offsets (the offsets an instruction can start at), one
// entry each, made as the first offset of a page is indexed.  The records of
// code lie a few bytes apart, so the pages of a piece fill, and an entry
// costs a word: a hashed index's chains cost an entry of six words per
// record, a walk or a search per look-up and, for an insertion in the middle
// of a chain, a move of what stands behind it.  An odd offset, or one far
// beyond any piece's size (a damaged unit's), is kept aside in a tree, so
// that no stray key sizes the table or doubles it.
// The pages are carved from blocks of their own, each as large as all the
// pages made before it, up to a bound: the readers make them between their
// records, and a page made alone would leave, once the index goes, a hole of
// a kilobyte between records that stay, which the records made after it (the
// base tables', in blocks of 64 KB) cannot take.  A block given back is room
// they can take.
#include "OT/setup/in_offset_index.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {

constexpr uint32_t kPageBits = 7;
constexpr uint32_t kPageSize = 1u << kPageBits;
// Offsets from here on go to the tree.
constexpr uint32_t kTableLimit = 1u << 24;

// Whether the table holds the offset's entry: an even one below the limit.
inline bool inTable(uint32_t offset) { return offset < kTableLimit && !(offset & 1); }
// The offset's page and its entry there.
inline uint32_t pageOf(uint32_t offset) { return offset >> (kPageBits + 1); }
inline uint32_t slotOf(uint32_t offset) { return (offset >> 1) & (kPageSize - 1); }

// Which entries of the page the index holds: an entry may be held without a
// record, and a search must find it as it was made.
struct INOffsetPage {
    INOffsetEntry entry[kPageSize];
    uint64_t held[kPageSize / 64];
};

// The pages of a block: 256 are 260 KB, room for four of the pools' blocks.
constexpr uint32_t kMostBlockPages = 256;

struct INOffsetIndex {
    uint32_t count = 0;
    std::vector<INOffsetPage*> pages;
    std::map<uint32_t, INOffsetEntry> aside;
    std::vector<INOffsetPage*> blocks;  // where the pages lie, each one calloc's
    INOffsetPage* next = nullptr;       // the newest block's next page
    uint32_t left = 0;                  // the pages left in the newest block
    uint32_t made = 0;                  // the pages carved so far
};

// A zero-filled page of the newest block, or of a new block when it is full;
// null when no memory is left.
INOffsetPage* makePage(INOffsetIndex* index) {
    if (!index->left) {
        const uint32_t count = std::min(kMostBlockPages, std::max<uint32_t>(1, index->made));
        // Room for the block's entry first, grown by doubling: the calloc's
        // block is not lost to a failed push, nor the list moved at each block.
        if (index->blocks.size() == index->blocks.capacity())
            index->blocks.reserve(std::max<size_t>(4, 2 * index->blocks.capacity()));
        auto* block = static_cast<INOffsetPage*>(std::calloc(count, sizeof(INOffsetPage)));
        if (!block) return nullptr;
        index->blocks.push_back(block);
        index->next = block;
        index->left = count;
    }
    --index->left;
    ++index->made;
    return index->next++;
}

INOffsetIndex* indexOf(const SCT_SUB_OPT* sub) {
    return sub ? static_cast<INOffsetIndex*>(sub->sub_opt_offhashp) : nullptr;
}

inline bool held(const INOffsetPage* page, uint32_t slot) { return (page->held[slot / 64] >> (slot % 64)) & 1; }

inline INOffsetEntry* hold(INOffsetIndex* index, INOffsetPage* page, uint32_t slot) {
    if (!held(page, slot)) {
        page->held[slot / 64] |= uint64_t(1) << (slot % 64);
        ++index->count;
    }
    return &page->entry[slot];
}

// The insertion of an offset kept aside, or into a page not made yet.
[[gnu::noinline]] INOffsetEntry* insertElsewhere(INOffsetIndex* index, uint32_t offset) {
    try {
        if (!inTable(offset)) {
            auto [at, made] = index->aside.try_emplace(offset, INOffsetEntry{nullptr});
            if (made) {
                ++index->count;
                oc_usedSize() += sizeof(INOffsetEntry);
            }
            return &at->second;
        }
        uint32_t number = pageOf(offset);
        if (number >= index->pages.size()) index->pages.resize(number + 1, nullptr);
        INOffsetPage*& page = index->pages[number];
        if (!page) {
            page = makePage(index);
            if (!page) return nullptr;
            oc_usedSize() += sizeof(INOffsetPage);
        }
        return hold(index, page, slotOf(offset));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void freeIndex(INOffsetIndex* index) {
    if (!index) return;
    for (INOffsetPage* block : index->blocks) std::free(block);
    delete index;
}

}  // namespace

bool in_Offset_Index_Make(SCT_SUB_OPT* sub) {
    if (sub->sub_opt_offhashp) return true;
    auto* index = new (std::nothrow) INOffsetIndex;
    if (!index) return false;
    oc_usedSize() += sizeof(INOffsetIndex);
    sub->sub_opt_offhashp = index;
    return true;
}

void in_Offset_Index_Free(SCT_SUB_OPT* sub) {
    freeIndex(indexOf(sub));
    sub->sub_opt_offhashp = nullptr;
}

void in_Offset_Index_Free_All(const OBLinkModel* model) {
    if (!model) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) in_Offset_Index_Free(r);
    }
}

void in_Offset_Index_Rebuild(SCT_SUB_OPT* sub) {
    if (!sub->sub_opt_offhashp) return;
    in_Offset_Index_Free(sub);
    if (!in_Offset_Index_Make(sub)) return;
    for (OFFINF_KX* p = sub->sub_opt_offinftopp; p; p = p->next) {
        INOffsetEntry* e = in_Offset_Find_Insert(sub, p->secoffset);
        if (!e) return;
        if (!e->value) e->value = p;
    }
}

uint32_t in_Offset_Index_Count(const SCT_SUB_OPT* sub) {
    const INOffsetIndex* index = indexOf(sub);
    return index ? index->count : 0;
}

INOffsetEntry* in_Offset_Find(const SCT_SUB_OPT* sub, uint32_t offset) {
    INOffsetIndex* index = indexOf(sub);
    if (!index) return nullptr;
    if (!inTable(offset)) {
        auto found = index->aside.find(offset);
        return found == index->aside.end() ? nullptr : &found->second;
    }
    uint32_t number = pageOf(offset);
    if (number >= index->pages.size()) return nullptr;
    INOffsetPage* page = index->pages[number];
    uint32_t slot = slotOf(offset);
    return page && held(page, slot) ? &page->entry[slot] : nullptr;
}

INOffsetEntry* in_Offset_Find_Insert(SCT_SUB_OPT* sub, uint32_t offset) {
    INOffsetIndex* index = indexOf(sub);
    if (!index) return nullptr;
    // Mostly the page is made already: that way calls nothing, so it keeps
    // no registers aside.
    if (inTable(offset) && pageOf(offset) < index->pages.size())
        if (INOffsetPage* page = index->pages[pageOf(offset)]) return hold(index, page, slotOf(offset));
    return insertElsewhere(index, offset);
}

// The family tree utilities: what an edit does to the code of one symbol and
// how a symbol's new size follows from its edits.  The KX family keeps the
// literals of a pool on 4-byte boundaries and the end of a function in the
// alignment phase it had, inserting or removing alignment and filler records
// as the edits move them; VN keeps sections in their absolute areas; WZ and
// PQ move offsets by the code-change records of a function.
#pragma once
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "OT/update/ot_udtree.h"

struct OFFINF_KX;
struct SCT_SUB_OPT;

// What the edits of a symbol ahead of an offset add and remove: the new sizes
// of its inserted items and the old sizes of its deleted items, each list
// taken in its order up to its first item at (deleted) or past (inserted) the
// offset, and whether that deleted item at the offset removes bytes.
struct OTUdShiftSums {
    uint32_t inserted = 0;
    uint32_t deleted = 0;
    bool atDeletion = false;
};
OTUdShiftSums otUdShiftSumsByWalk(const OTURUdTreeSymNode* node, uint32_t offset);

// The same sums from tables of one node's two lists (the greatest position so
// far and the sizes before each item), for a node asked about many times while
// its items stay as they are: a binary search instead of a walk.
class OTUdShiftIndex {
public:
    void build(const OTURUdTreeSymNode* node);
    // Whether the tables are the node's: the node, its lists and their lengths.
    bool holds(const OTURUdTreeSymNode* node) const {
        auto same = [](const Table& t, const CMPoolList* list) {
            return t.list == list && t.count == (list ? list->getCount() : 0);
        };
        return m_node == node && same(m_inserted, node->insertedItems) && same(m_deleted, node->deletedItems);
    }
    void clear() { m_node = nullptr; }
    OTUdShiftSums sums(uint32_t offset) const {
        OTUdShiftSums z;
        z.inserted = m_inserted.sizeBefore[m_inserted.firstPast(offset, false)];
        size_t d = m_deleted.firstPast(offset, true);
        z.deleted = m_deleted.sizeBefore[d];
        if (d < m_deleted.items.size()) {
            const OTUdEditItem* item = m_deleted.items[d];
            z.atDeletion = item->oldPosition == offset && item->oldSize;
        }
        return z;
    }
    // The offsets around one asked of whose sums are the same and meet no
    // deletion that removes bytes at them: from the items either side of the
    // answers the two tables give for the offset.  False when such a deletion
    // stands at the offset itself.
    bool stretch(uint32_t offset, uint32_t& from, uint32_t& to) const {
        const std::vector<uint32_t>& inserted = m_inserted.highest;
        const std::vector<uint32_t>& deleted = m_deleted.highest;
        const size_t i = m_inserted.firstPast(offset, false), d = m_deleted.firstPast(offset, true);
        from = i ? inserted[i - 1] : 0;
        to = i < inserted.size() ? inserted[i] - 1 : UINT32_MAX;
        if (d) from = std::max(from, deleted[d - 1] + 1);
        if (d < deleted.size()) {
            // The first item at or past the offset stands at the greatest
            // position so far: a deletion of bytes there ends the stretch.
            uint32_t last = deleted[d];
            if (m_deleted.items[d]->oldSize) {
                if (last == offset) return false;
                --last;
            }
            to = std::min(to, last);
        }
        return true;
    }

private:
    struct Table {
        std::vector<uint32_t> highest;     // the greatest old position up to each item
        std::vector<uint32_t> sizeBefore;  // the sizes of the items ahead of each, and of all
        std::vector<const OTUdEditItem*> items;
        const CMPoolList* list = nullptr;
        size_t count = 0;
        // The answers last given: the update asks of offsets that mostly climb
        // a little from one question to the next.
        mutable size_t pastHint = 0, atHint = 0;
        void build(const CMPoolList* from, bool newSizes);
        // the first item whose old position is past (or, with atToo, at) the offset
        size_t firstPast(uint32_t offset, bool atToo) const {
            // The walk stops at the first item past the offset; the greatest
            // position so far first passes it there, and it never falls.  The
            // search starts at the answer to the question before: a few steps
            // on from it when the offset climbed, a few steps back when it
            // fell (the update asks of a load, then of its literal ahead, then
            // of the next load), and halves the rest only beyond those steps.
            auto before = [&](uint32_t high) { return atToo ? high < offset : high <= offset; };
            size_t& hint = atToo ? atHint : pastHint;
            const size_t n = highest.size();
            size_t lo = 0, hi = n;
            if (hint <= n && (hint == 0 || before(highest[hint - 1]))) {
                lo = hint;
                const size_t walk = n < lo + 8 ? n : lo + 8;
                while (lo < walk && before(highest[lo])) ++lo;
                if (lo < walk || lo == n) return hint = lo;
            } else if (hint <= n) {
                // The answer is at or below hi; the item below the answer is before.
                hi = hint - 1;
                const size_t stop = hi > 8 ? hi - 8 : 0;
                while (hi > stop && !before(highest[hi - 1])) --hi;
                if (hi > stop || hi == 0) return hint = hi;
            }
            return searchPast(offset, atToo, lo, hi);
        }
        // the binary search of firstPast between lo and hi
        size_t searchPast(uint32_t offset, bool atToo, size_t lo, size_t hi) const;
    };
    const OTURUdTreeSymNode* m_node = nullptr;
    Table m_inserted, m_deleted;
};

class OTUdTreeUtilityKX : public OTUdTreeUtility {
public:
    int refineShift(OTURUdTreeSymNode* node, int32_t& direction, uint32_t& magnitude, uint32_t offset) override;
    // The offsets of the node around one refineShift just answered 1 for
    // that it answers the same for: behind the node's end, or while the items
    // are frozen, from the node's index.  False when it cannot tell.
    bool shiftStretch(const OTURUdTreeSymNode* node, uint32_t offset, uint32_t& from, uint32_t& to) const;
    void itemsFrozen(bool on) override {
        m_frozen = on;
        m_shiftIndex.clear();
    }
    // Turns a node's pending padding into an offset record behind its code.
    void finishSymbol(void* node) override { materializePadding(static_cast<OTURUdTreeSymNode*>(node)); }
    // A symbol followed by an alignment record at its end takes the padding in.
    void fillSymbolNode(OTURUdTreeSymNode* node) override;
    void materializePadding(OTURUdTreeSymNode* node);
    // Padding that gives the end of another object file's contribution, in
    // front of or behind a node, the alignment phase it had.
    void padBeforeNode(OTUdTree& tree, OTTablePos node);
    void padAfterNode(OTUdTree& tree, OTTablePos node);
    // The new size of a node from its edits, its literal pools and its end.
    void recalcSymbolNode(OTUdTree& tree, OTURUdTreeSymNode* node);
    // The bytes removed from and added to a symbol by its edits, the pool
    // repairs included; both outs start at 0.
    void computeEditSizes(OTUdTree& tree, OTURUdTreeSymNode* node, uint32_t& deleted, uint32_t& inserted);
    uint32_t settleChangeItems(OTURUdTreeSymNode* node, uint32_t align, uint32_t deleted, uint32_t inserted);

private:
    // Nodes with fewer edits than this are walked even while items are frozen.
    static constexpr size_t kIndexedEdits = 16;
    bool m_frozen = false;
    OTUdShiftIndex m_shiftIndex;
    struct Sizes {
        OTUdTree* tree;
        OTURUdTreeSymNode* node;
        SCT_SUB_OPT* owner;
        uint32_t objectOffset;
        uint32_t align;
        uint32_t deleted;
        uint32_t inserted;
        uint32_t settledTo;  // the offset in the symbol up to which the pass's changes are counted
        CMPosition passed;   // the last deleted item the walk has gone past
        std::unordered_set<const OTUdEditItem*> placed;  // the deleted items placed as the walk deleted them
    };
    void settleRun(Sizes& z, OFFINF_KX* run, OFFINF_KX* before, OFFINF_KX* stop, bool head);
    void settleItems(Sizes& z, const OFFINF_KX* upTo);
    uint32_t newPosition(const Sizes& z, const OFFINF_KX* r) const;
    OTUdEditItem* deleteRecord(Sizes& z, OFFINF_KX* r, uint32_t at);
    OTUdEditItem* insertRecord(Sizes& z, OFFINF_KX* r, uint32_t at, uint32_t oldPosition);
};

class OTUdTreeUtilityVN : public OTUdTreeUtility {
public:
    void init() override;
    // Keeps a section of the 16-bit or 8-bit absolute area from moving below
    // the area's start.
    void sectionPlaced(OTTablePos& secNode) override;
    int refineShift(OTURUdTreeSymNode*, int32_t&, uint32_t&, uint32_t) override { return 1; }
    // Given by the set-up: the address mask of the output's address mode, the
    // target word and the sbr option's value when it was given.
    uint32_t m_addressMask = 0xFFFFFFFFu;
    uint32_t m_targetKind = 0;
    bool m_sbrGiven = false;
    uint32_t m_sbr = 0;
    uint32_t m_abs16Start = 0;
    uint32_t m_abs8Start = 0;
};

class OTUdTreeUtilityWZ : public OTUdTreeUtility {
public:
    void init() override { m_current = nullptr; }
    void setCurrentRecord(void* record) override { m_current = record; }
    void clearCurrentRecord() override { m_current = nullptr; }
    void* getCurrentRecord() override { return m_current; }

protected:
    void* m_current = nullptr;
};

class OTUdTreeUtilityPQ : public OTUdTreeUtilityWZ {};

// The WZ utility of the unused-symbol pass: a node whose head gap is to be
// recomputed moves its offsets by its change list.
class OTURUdTreeUtilityWZ : public OTUdTreeUtilityWZ {
public:
    int refineShift(OTURUdTreeSymNode* node, int32_t& direction, uint32_t& magnitude, uint32_t offset) override;
};

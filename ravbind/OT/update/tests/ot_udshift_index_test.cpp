// The shift of an offset inside a KX symbol sums the symbol's inserted and
// deleted items ahead of it.  While the items are frozen the sums come from an
// index of the node's two lists; these cases hold it against the walk while
// the lists grow between questions: deletions kept in order (some of no
// size), insertions appended at any old position, a second node.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/update/ot_udsecphase.h"
#include "OT/update/ot_udtree.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/update/ot_udtree_util.h"
#include "OT/update/ur_opt.h"

namespace {
struct Records {
    std::vector<std::unique_ptr<OFFINF_KX>> made;
    OFFINF_KX* make(uint32_t secoffset, uint16_t kind, uint8_t skip) {
        made.push_back(std::make_unique<OFFINF_KX>());
        OFFINF_KX* r = made.back().get();
        r->secoffset = secoffset;
        r->off_inst_kind = kind;
        r->off_skip = skip;
        return r;
    }
};

void expectSame(OTUdShiftIndex& index, OTURUdTreeSymNode& node, uint32_t upTo, const char* step) {
    SCOPED_TRACE(step);
    if (!index.holds(&node)) index.build(&node);
    for (uint32_t offset = 0; offset <= upTo; ++offset) {
        OTUdShiftSums want = otUdShiftSumsByWalk(&node, offset);
        OTUdShiftSums got = index.sums(offset);
        ASSERT_EQ(got.inserted, want.inserted) << "offset " << offset;
        ASSERT_EQ(got.deleted, want.deleted) << "offset " << offset;
        ASSERT_EQ(got.atDeletion, want.atDeletion) << "offset " << offset;
    }
}

TEST(OTUdShiftIndexTest, SumsAsTheWalkWhileTheListsGrow) {
    std::mt19937 random(5);
    Records records;
    OTURUdTreeSymNode node(nullptr, ot_testTables()), other(nullptr, ot_testTables());
    ASSERT_EQ(node.createEditLists(), 1);
    ASSERT_EQ(other.createEditLists(), 1);
    OTUdShiftIndex index;
    expectSame(index, node, 40, "no edits");
    for (uint32_t step = 0; step < 60; ++step) {
        uint32_t at = (random() % 200) * 2;
        switch (random() % 4) {
        case 0:  // a deleted instruction, or an alignment of some size
            node.addDeletedItem(records.make(at, random() % 2 ? INST_LABEL : INST_ALIGN, random() % 3));
            break;
        case 1: {  // a deletion that removes no bytes, at the place of another
            OTUdEditItem* item = node.addDeletedItem(records.make(at, INST_LABEL, 0));
            item->oldSize = 0;
            node.addDeletedItem(records.make(at, INST_LABEL, 0));
            break;
        }
        default: {  // an insertion, its old position anywhere
            OTUdEditItem* item = node.addInsertedItem(records.make(at, INST_ALIGN, 1 + random() % 3));
            item->oldPosition = (random() % 200) * 2;
            break;
        }
        }
        expectSame(index, node, 420, "after an edit");
        if (step % 10 == 9) {
            // Another node asked between: the index is its, then this one's again.
            other.addInsertedItem(records.make(at, INST_LABEL, 0));
            expectSame(index, other, 420, "another node");
            expectSame(index, node, 420, "back to the node");
        }
    }
    node.freeEditLists();
    other.freeEditLists();
}

// The index starts each search from its answer before: questions that climb by
// a step, jump far ahead, fall back and repeat themselves get the walk's sums.
TEST(OTUdShiftIndexTest, SumsAsTheWalkWhateverTheOrderOfTheQuestions) {
    std::mt19937 random(11);
    Records records;
    OTURUdTreeSymNode node(nullptr, ot_testTables());
    ASSERT_EQ(node.createEditLists(), 1);
    for (uint32_t k = 0; k < 300; ++k) {
        node.addDeletedItem(records.make(k * 6, k % 4 ? INST_LABEL : INST_ALIGN, k % 3));
        OTUdEditItem* item = node.addInsertedItem(records.make(k * 6 + 2, INST_ALIGN, 1 + k % 2));
        // old positions that stall and step back now and then
        item->oldPosition = k % 7 == 3 ? k * 6 - 10 : k * 6 + (k % 5 ? 2 : 0);
    }
    OTUdShiftIndex index;
    index.build(&node);
    uint32_t offset = 0;
    for (int step = 0; step < 4000; ++step) {
        switch (random() % 6) {
        case 0: offset = random() % 1900; break;                     // anywhere
        case 1: offset = offset > 40 ? offset - random() % 40 : 0; break;  // back a little
        case 2: break;                                               // the same again
        default: offset += random() % 9; break;                      // on a little
        }
        OTUdShiftSums want = otUdShiftSumsByWalk(&node, offset);
        OTUdShiftSums got = index.sums(offset);
        ASSERT_EQ(got.inserted, want.inserted) << "step " << step << " offset " << offset;
        ASSERT_EQ(got.deleted, want.deleted) << "step " << step << " offset " << offset;
        ASSERT_EQ(got.atDeletion, want.atDeletion) << "step " << step << " offset " << offset;
    }
    node.freeEditLists();
}

// The update asks of a load, then of its literal some way ahead, then of the
// next load: two climbing series of questions taken in turn, the literal a
// few items ahead, just beyond the steps the search takes back, or far.
TEST(OTUdShiftIndexTest, SumsAsTheWalkForALoadAndItsLiteralInTurn) {
    Records records;
    OTURUdTreeSymNode node(nullptr, ot_testTables());
    ASSERT_EQ(node.createEditLists(), 1);
    for (uint32_t k = 0; k < 300; ++k) {
        node.addDeletedItem(records.make(k * 6, k % 4 ? INST_LABEL : INST_ALIGN, k % 3));
        OTUdEditItem* item = node.addInsertedItem(records.make(k * 6 + 2, INST_ALIGN, 1));
        item->oldPosition = k * 6 + 2;
    }
    // the literal's distance, in items of the deleted list (one each 6 bytes)
    for (uint32_t ahead : {1u, 7u, 8u, 9u, 10u, 40u}) {
        SCOPED_TRACE(ahead);
        OTUdShiftIndex index;
        index.build(&node);
        for (uint32_t load = 0; load + 6 * ahead < 1800; load += 2) {
            for (uint32_t offset : {load, load + 6 * ahead}) {
                OTUdShiftSums want = otUdShiftSumsByWalk(&node, offset);
                OTUdShiftSums got = index.sums(offset);
                ASSERT_EQ(got.inserted, want.inserted) << "offset " << offset;
                ASSERT_EQ(got.deleted, want.deleted) << "offset " << offset;
                ASSERT_EQ(got.atDeletion, want.atDeletion) << "offset " << offset;
            }
        }
    }
    node.freeEditLists();
}

// A node's deleted items stand in old position, at one position in old size,
// and items that equal each other in the order they came.
TEST(OTUdShiftIndexTest, DeletedItemsStandInOldPositionThenSize) {
    struct Arrival {
        uint32_t at;
        uint16_t kind;
        uint8_t skip;  // an alignment's old size is twice its skip, an instruction's 2
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<int> wantOrder;  // the arrivals' indices from the head
    } cases[] = {
        {"in the order of the code", {{0, INST_LABEL, 0}, {2, INST_LABEL, 0}, {6, INST_LABEL, 0}}, {0, 1, 2}},
        {"one ahead of all", {{4, INST_LABEL, 0}, {8, INST_LABEL, 0}, {2, INST_LABEL, 0}}, {2, 0, 1}},
        {"one between two", {{2, INST_LABEL, 0}, {10, INST_LABEL, 0}, {6, INST_LABEL, 0}}, {0, 2, 1}},
        {"equal ones keep their arrival", {{4, INST_LABEL, 0}, {4, INST_LABEL, 0}, {4, INST_LABEL, 0}}, {0, 1, 2}},
        {"at one position the smaller first",
         {{4, INST_ALIGN, 2}, {4, INST_LABEL, 0}, {4, INST_ALIGN, 0}, {4, INST_ALIGN, 1}, {6, INST_LABEL, 0}},
         {2, 1, 3, 0, 4}},
        {"a larger one behind equal smaller ones", {{4, INST_LABEL, 0}, {4, INST_LABEL, 0}, {4, INST_ALIGN, 2}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records records;
        OTURUdTreeSymNode node(nullptr, ot_testTables());
        ASSERT_EQ(node.createEditLists(), 1);
        std::vector<const OTUdEditItem*> items;
        for (const Arrival& a : c.arrivals) items.push_back(node.addDeletedItem(records.make(a.at, a.kind, a.skip)));
        std::vector<int> order;
        for (CMPosition p = node.deletedItems->getHeadPosition(); p; p = p->m_next)
            order.push_back(int(std::find(items.begin(), items.end(), p->m_data) - items.begin()));
        EXPECT_EQ(order, c.wantOrder);
        node.freeEditLists();
    }
}

// refineShift answers the same with the items frozen as with the walk.
TEST(OTUdShiftIndexTest, FrozenRefineShiftAnswersAsTheWalk) {
    Records records;
    OTURUdTreeSymNode node(nullptr, ot_testTables());
    ASSERT_EQ(node.createEditLists(), 1);
    node.oldSize = node.newSize = 0x400;
    for (uint32_t k = 0; k < 30; ++k) {
        node.addDeletedItem(records.make(k * 12, k % 3 ? INST_LABEL : INST_ALIGN, 1));
        OTUdEditItem* item = node.addInsertedItem(records.make(k * 12 + 4, INST_ALIGN, 2));
        item->oldPosition = k * 12 + (k % 5 == 0 ? 0 : 6);
    }
    OTUdTreeUtilityKX walked, frozen;
    frozen.itemsFrozen(true);
    for (uint32_t offset = 0; offset < 0x410; ++offset) {
        int32_t wantDirection = 0, gotDirection = 0;
        uint32_t wantMagnitude = 0, gotMagnitude = 0;
        int want = walked.refineShift(&node, wantDirection, wantMagnitude, offset);
        int got = frozen.refineShift(&node, gotDirection, gotMagnitude, offset);
        ASSERT_EQ(got, want) << "offset " << offset;
        ASSERT_EQ(gotDirection, wantDirection) << "offset " << offset;
        ASSERT_EQ(gotMagnitude, wantMagnitude) << "offset " << offset;
    }
    node.freeEditLists();
}
}  // namespace

namespace {
// The stretch of an offset: every offset in it sums as the offset does and
// meets no deletion of bytes; an offset at such a deletion has none.
void expectStretchesHold(OTUdShiftIndex& index, OTURUdTreeSymNode& node, uint32_t upTo) {
    for (uint32_t offset = 0; offset <= upTo; ++offset) {
        OTUdShiftSums want = otUdShiftSumsByWalk(&node, offset);
        index.sums(offset);
        uint32_t from = 0, to = 0;
        if (!index.stretch(offset, from, to)) {
            ASSERT_TRUE(want.atDeletion) << "offset " << offset;
            continue;
        }
        ASSERT_LE(from, offset);
        ASSERT_GE(to, offset);
        for (uint32_t x = from; x <= std::min(to, upTo + 8); ++x) {
            OTUdShiftSums got = otUdShiftSumsByWalk(&node, x);
            ASSERT_EQ(got.inserted, want.inserted) << "offset " << offset << " at " << x;
            ASSERT_EQ(got.deleted, want.deleted) << "offset " << offset << " at " << x;
            ASSERT_FALSE(got.atDeletion) << "offset " << offset << " at " << x;
        }
    }
}
}  // namespace

// A stretch around a deleted instruction, a deletion of no bytes and an
// insertion, its bounds written out, then the stretches of a node whose
// positions stall, step back and repeat.
TEST(OTUdShiftIndexTest, AStretchEndsAtTheItemsEitherSide) {
    Records records;
    OTURUdTreeSymNode node(nullptr, ot_testTables());
    ASSERT_EQ(node.createEditLists(), 1);
    node.addDeletedItem(records.make(0x20, INST_LABEL, 0));
    OTUdEditItem* none = node.addDeletedItem(records.make(0x30, INST_LABEL, 0));
    none->oldSize = 0;
    node.addInsertedItem(records.make(0x40, INST_ALIGN, 2));
    OTUdShiftIndex index;
    index.build(&node);
    struct Case {
        uint32_t offset;
        bool want;
        uint32_t wantFrom, wantTo;
    } cases[] = {
        {0x00, true, 0x00, 0x1F},  {0x1F, true, 0x00, 0x1F},  // up to the deleted instruction
        {0x20, false, 0, 0},                                   // at it
        {0x21, true, 0x21, 0x30},  {0x30, true, 0x21, 0x30},  // a deletion of no bytes ends it, itself in
        {0x31, true, 0x31, 0x3F},  {0x3F, true, 0x31, 0x3F},  // up to the insertion
        {0x40, true, 0x40, UINT32_MAX},                        // from the insertion on
    };
    for (const Case& c : cases) {
        index.sums(c.offset);
        uint32_t from = 0, to = 0;
        ASSERT_EQ(index.stretch(c.offset, from, to), c.want) << c.offset;
        if (!c.want) continue;
        EXPECT_EQ(from, c.wantFrom) << c.offset;
        EXPECT_EQ(to, c.wantTo) << c.offset;
    }
    expectStretchesHold(index, node, 0x50);
    node.freeEditLists();

    OTURUdTreeSymNode mixed(nullptr, ot_testTables());
    ASSERT_EQ(mixed.createEditLists(), 1);
    for (uint32_t k = 0; k < 60; ++k) {
        OTUdEditItem* d = mixed.addDeletedItem(records.make(k * 6, k % 4 ? INST_LABEL : INST_ALIGN, k % 3));
        if (k % 5 == 1) d->oldSize = 0;
        if (k % 7 == 2) mixed.addDeletedItem(records.make(k * 6, INST_LABEL, 0));
        OTUdEditItem* item = mixed.addInsertedItem(records.make(k * 6 + 2, INST_ALIGN, 1 + k % 2));
        item->oldPosition = k % 7 == 3 ? k * 6 - 10 : k * 6 + (k % 5 ? 2 : 0);
    }
    OTUdShiftIndex other;
    other.build(&mixed);
    expectStretchesHold(other, mixed, 380);
    mixed.freeEditLists();
}

namespace {
// One section P at 0x1000 of one piece of 0x100 bytes, under the pass's tree
// with the KX utility.
OBSectionInfo placed(uint32_t address, uint32_t size) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = 4;
    return i;
}

struct KxPiece {
    OBSection P{placed(0x1000, 0x100)};
    OBSectionSub a{placed(0, 0x100)};
    OBStartList starts;
    OTUdTreeUtilityKX utility;
    std::unique_ptr<OTURUdTree> tree;
    KxPiece() {
        a.m_owner = &P;
        P.m_pieces.addTail(&a);
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G1", 0x1000, 0, 0));
        OBStartManage::at(g->addTailData("P", 0x1000, 0x100))->m_section = &P;
        tree = std::make_unique<OTURUdTree>(ot_testPassContext(), &utility);
        tree->build(starts);
    }
    ~KxPiece() {
        tree.reset();
        P.m_pieces.removeAll();
    }
    OTTablePos piece() { return tree->findSubNode(tree->findSectionNode(&P).as<OTUdTreeSecNode>(), &a); }
    OTURUdTreeSymNode* addSym(uint32_t value, uint32_t size) {
        OBSymbol sym;
        sym.m_value = value;
        sym.m_size = size;
        return tree->insertSymbolNode(sym, nullptr, piece().as<OTUdTreeSubNode>()).as<OTURUdTreeSymNode>();
    }
    // f of 0x60 bytes at 0x10 that loses 20 labels (40 bytes), g behind it
    // deleted and h moved up to g's new place, the edits frozen: f, whose
    // edit lists the test frees, or null when they cannot be made.
    OTURUdTreeSymNode* deletedStretches(Records& records) {
        OTURUdTreeSymNode* f = addSym(0x10, 0x60);
        if (f->createEditLists() != 1) return nullptr;
        for (uint32_t i = 0; i < 20; ++i) f->addDeletedItem(records.make(0x12 + i * 4, INST_LABEL, 0));
        f->newSize = f->oldSize - 40;
        OTURUdTreeSymNode* g = addSym(0x80, 0x20);
        g->flags |= UDSYM_DELETED;
        g->newOffset = 0x48;
        g->newSize = 0;
        addSym(0xA0, 0x20)->newOffset = 0x48;
        utility.itemsFrozen(true);
        return f;
    }
};
}  // namespace

// The update carries a shift over the stretch the tree gives for the record
// asked afresh: every offset in it shifts as the record's does.  Around a
// function of many edits, at its edges, behind it up to the next function,
// inside a deleted one, at a key two nodes share, and under the end rule.
TEST(OTUdShiftIndexTest, TheTreesStretchShiftsAsTheOffsetAskedAfresh) {
    KxPiece k;
    Records records;
    OTURUdTreeSymNode* f = k.addSym(0x10, 0x60);
    ASSERT_EQ(f->createEditLists(), 1);
    for (uint32_t i = 0; i < 20; ++i) {  // enough edits for the index
        f->addDeletedItem(records.make(0x12 + i * 4, INST_LABEL, 0));
        OTUdEditItem* item = f->addInsertedItem(records.make(0x14 + i * 4, INST_ALIGN, 1));
        item->oldPosition = 0x14 + i * 4;
    }
    f->newSize = f->oldSize;
    OTURUdTreeSymNode* g = k.addSym(0x80, 0x20);
    g->flags |= UDSYM_DELETED;
    g->newOffset = 0x70;
    g->newSize = 0;
    OTURUdTreeSymNode* h = k.addSym(0xC0, 0);
    OTURUdTreeSymNode* h2 = k.addSym(0xC0, 0x10);
    h->newOffset = h2->newOffset = 0xB0;
    k.utility.itemsFrozen(true);

    const OTTablePos p = k.piece();
    auto fresh = [&](uint32_t offset, int32_t& direction, uint32_t& magnitude) {
        OTTablePos q = p;
        direction = 0;
        magnitude = 0;
        return k.tree->getShift(q, direction, magnitude, offset);
    };
    uint32_t carried = 0;
    for (uint32_t offset = 0; offset <= 0x101; ++offset) {
        int32_t direction;
        uint32_t magnitude;
        if (fresh(offset, direction, magnitude) != 1) continue;
        uint32_t from = 0, to = 0;
        if (!k.tree->shiftStretch(p, offset, from, to)) continue;
        ++carried;
        ASSERT_LE(from, offset);
        ASSERT_GE(to, offset);
        for (uint32_t x = from; x <= std::min(to, 0x108u); ++x) {
            int32_t d;
            uint32_t m;
            ASSERT_EQ(fresh(x, d, m), 1) << "offset " << offset << " at " << x;
            ASSERT_EQ(d, direction) << "offset " << offset << " at " << x;
            ASSERT_EQ(m, magnitude) << "offset " << offset << " at " << x;
        }
    }
    // All but the function's 20 deleted instructions, the bytes before it,
    // the deleted function's and those from the shared key on.
    EXPECT_EQ(carried, 0x50u - 20 + 0x20 + 0x20);

    struct Case {
        const char* what;
        uint16_t endInclusive;
        uint32_t offset;
        bool want;
        uint32_t wantFrom, wantTo;
    } cases[] = {
        {"before any function", 0, 0x04, false, 0, 0},
        {"the function's first byte", 0, 0x10, true, 0x10, 0x11},
        {"just behind a deleted instruction", 0, 0x13, true, 0x13, 0x13},
        {"the function's last byte", 0, 0x6F, true, 0x60, 0x6F},
        {"at the function's end", 0, 0x70, true, 0x70, 0x7F},
        {"up to the deleted function", 0, 0x7F, true, 0x70, 0x7F},
        {"inside the deleted function", 0, 0x85, false, 0, 0},
        {"behind the deleted function", 0, 0xA0, true, 0xA0, 0xBF},
        {"at a key two nodes share", 0, 0xC4, false, 0, 0},
        {"under the end rule", 1, 0x40, false, 0, 0},
        {"behind the piece", 0, 0x101, false, 0, 0},
    };
    for (const Case& c : cases) {
        k.utility.m_endInclusive = c.endInclusive;
        uint32_t from = 0, to = 0;
        EXPECT_EQ(k.tree->shiftStretch(p, c.offset, from, to), c.want) << c.what;
        if (c.want) {
            EXPECT_EQ(from, c.wantFrom) << c.what;
            EXPECT_EQ(to, c.wantTo) << c.what;
        }
    }
    k.utility.m_endInclusive = 0;
    k.utility.itemsFrozen(false);
    f->freeEditLists();
}

// The translations of a piece's loads and branches carry the shifts of two
// stretches: a place asked back and forth between a pool ahead and a label
// behind, over deleted instructions and a deleted function, translates as
// when asked afresh, and the third stretch kept takes the older one's slot.
TEST(OTUdShiftIndexTest, ACarriedTranslationAnswersAsOneAskedAfresh) {
    KxPiece k;
    Records records;
    OTURUdTreeSymNode* f = k.deletedStretches(records);
    ASSERT_NE(f, nullptr);

    const OTTablePos p = k.piece();
    OTUdCarriedShift carried;
    struct Ask {
        uint32_t base;
        int32_t displacement;
    };
    std::vector<Ask> asks;
    for (uint32_t at = 0; at < 0x100; at += 2) {
        asks.push_back({at, 0});                          // a label behind
        asks.push_back({at, int32_t((at * 7) % 0x40)});  // a pool ahead
        asks.push_back({at, -int32_t(at % 0x30)});
    }
    for (const Ask& a : asks) {
        int32_t wantDirection = 0, gotDirection = 0;
        uint32_t wantMagnitude = 0, gotMagnitude = 0;
        OTTablePos q = p, r = p;
        int want = k.tree->translateAddress(q, wantDirection, wantMagnitude, a.base, a.displacement);
        int got = k.tree->translateAddress(r, gotDirection, gotMagnitude, a.base, a.displacement, &carried);
        ASSERT_EQ(got, want) << a.base << " " << a.displacement;
        ASSERT_EQ(gotDirection, wantDirection) << a.base << " " << a.displacement;
        ASSERT_EQ(gotMagnitude, wantMagnitude) << a.base << " " << a.displacement;
        ASSERT_EQ(r, q) << a.base << " " << a.displacement;
    }
    k.utility.itemsFrozen(false);
    f->freeEditLists();

    const OTUdTreeSubNode* a = p.as<OTUdTreeSubNode>();
    OTUdCarriedShift two;
    two.keep({a, 0x10, 0x1F, 1, 2});
    two.keep({a, 0x40, 0x4F, -1, 4});
    struct Find {
        uint32_t offset;
        int32_t wantDirection;  // 0: none found
    } before[] = {{0x0F, 0}, {0x10, 1}, {0x1F, 1}, {0x20, 0}, {0x3F, 0}, {0x40, -1}, {0x4F, -1}, {0x50, 0}};
    for (const Find& c : before) {
        const OTUdCarriedShift::Stretch* s = two.find(p, c.offset);
        EXPECT_EQ(s ? s->direction : 0, c.wantDirection) << c.offset;
    }
    two.keep({a, 0x60, 0x6F, 1, 8});  // over the first kept
    EXPECT_EQ(two.find(p, 0x10), nullptr);
    ASSERT_NE(two.find(p, 0x40), nullptr);
    ASSERT_NE(two.find(p, 0x60), nullptr);
    EXPECT_EQ(two.find(p, 0x60)->magnitude, 8u);
    OTUdTreeSubNode other = *a;
    OTTablePos elsewhere(&other);
    EXPECT_EQ(two.find(elsewhere, 0x40), nullptr);  // another piece's offset
}

namespace {
// Sections of pieces under the pass's tree with the KX utility, a start group
// per row with the row's overlay group.  A row that names an earlier one
// lists that row's section again: the tree has two section nodes of one
// section then, over the same pieces.  In every piece node a function over
// the whole piece loses its first two bytes, two at 0x10 and its last two
// (deletions at the edges of its stretches and of the piece), and the items
// are frozen.
struct Layout {
    struct Row {
        uint32_t address, size, overlayGroup;
        int again;                     // -1, or the row whose section this one lists again
        std::vector<uint32_t> pieces;  // offsets; a piece ends where the next starts
    };
    // An answer written out: the row and the piece the search from the
    // asker's first piece ends in (a row of -1: in no section, of -2: in
    // another overlay group).
    struct Expect {
        int askerRow;
        uint32_t address;
        int wantRow, wantPiece;
    };
    const char* what;
    std::vector<Row> rows;
    std::vector<Expect> expects;
};

struct LaidOut {
    std::deque<OBSection> sections;
    std::deque<OBSectionSub> pieces;
    std::vector<OBSection*> rowSection;
    OBStartList starts;
    OTUdTreeUtilityKX utility;
    std::unique_ptr<OTURUdTree> tree;
    Records records;
    std::vector<OTTablePos> rowNode;  // the section node of each row
    explicit LaidOut(const Layout& layout) {
        for (const Layout::Row& row : layout.rows) {
            if (row.again >= 0) {
                rowSection.push_back(rowSection[static_cast<size_t>(row.again)]);
            } else {
                OBSection& section = sections.emplace_back(placed(row.address, row.size));
                for (size_t k = 0; k < row.pieces.size(); ++k) {
                    uint32_t end = k + 1 < row.pieces.size() ? row.pieces[k + 1] : row.size;
                    OBSectionSub& piece = pieces.emplace_back(placed(row.pieces[k], end - row.pieces[k]));
                    piece.m_owner = &section;
                    section.m_pieces.addTail(&piece);
                }
                rowSection.push_back(&section);
            }
            OBStartManage* g = OBStartList::groupAt(starts.addTail("G", row.address, row.overlayGroup, 0));
            g->m_overlayGroup = row.overlayGroup;
            OBStartManage::at(g->addTailData("S", row.address, row.size))->m_section = rowSection.back();
        }
        tree = std::make_unique<OTURUdTree>(ot_testPassContext(), &utility);
        tree->build(starts);
        for (OTTablePos s = tree->sections().getHeadPosition(); s; s = tree->sections().getNextPosition(s)) {
            rowNode.push_back(s);
            const CMPagedTable* subs = s.as<OTUdTreeSecNode>()->subTable;
            for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p)) {
                OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
                OBSymbol sym;
                sym.m_size = sub->oldSize;
                OTURUdTreeSymNode* f = tree->insertSymbolNode(sym, nullptr, sub).as<OTURUdTreeSymNode>();
                if (f->createEditLists() != 1) continue;
                for (uint32_t at : {0u, 0x10u, sub->oldSize - 2}) f->addDeletedItem(records.make(at, INST_LABEL, 0));
                f->newSize = f->oldSize - 6;
            }
        }
        utility.itemsFrozen(true);
    }
    ~LaidOut() {
        utility.itemsFrozen(false);
        tree.reset();
        for (OBSection& section : sections) section.m_pieces.removeAll();
    }
};
}  // namespace

// A translation asked from a piece takes the section and piece its search
// found for the last address when the address lies in the stretch of the
// first node of the asker's section that the piece covers, and else searches
// again: asked back and forth over every address of every layout, from every
// piece node, with one carried record for all of them, each answers as when
// asked afresh.  Layouts of one node per section with a hole between them, of
// two nodes of one section with a section over a stretch of the second (whose
// addresses the search from the first finds in the other section), and of
// overlay groups.
TEST(OTUdShiftIndexTest, ATranslationsCarriedPlaceAnswersAsOneAskedAfresh) {
    const std::vector<uint32_t> two = {0, 0x40}, one = {0};
    const Layout layouts[] = {
        {"one node per section",
         {{0x1000, 0x80, 0, -1, two}, {0x1080, 0x40, 0, -1, one}, {0x10E0, 0x60, 0, -1, {0, 0x20, 0x40}}},
         {{0, 0x1044, 0, 1}, {2, 0x1094, 1, 0}, {0, 0x10A4, 1, 0}, {0, 0x10C8, -1, 0}}},
        {"two nodes of one section",
         {{0x1000, 0x80, 0, -1, two}, {0x1140, 0x20, 0, -1, one}, {0x1100, 0x80, 0, 0, two}},
         {{0, 0x1154, 1, 0}, {0, 0x1164, 2, 1}, {2, 0x1014, 0, 0}, {2, 0x1114, 2, 0}, {2, 0x1148, 1, 0}}},
        {"overlay groups",
         {{0x1000, 0x80, 0, -1, two}, {0x1100, 0x40, 1, -1, one}, {0x1100, 0x40, 2, -1, one}},
         {{0, 0x1114, -2, 0}, {1, 0x1114, 1, 0}, {2, 0x1114, 2, 0}, {1, 0x1054, 0, 1}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        LaidOut l(layout);
        for (const Layout::Expect& e : layout.expects) {
            const OTTablePos asker = l.rowNode[static_cast<size_t>(e.askerRow)];
            OTTablePos q = asker.as<OTUdTreeSecNode>()->subTable->getHeadPosition();
            const uint32_t from = q.as<OTUdTreeSubNode>()->secNode->oldAddress;
            int32_t d = 0;
            uint32_t m = 0;
            int answer = l.tree->translateAddress(q, d, m, 0, int32_t(e.address - from));
            ASSERT_EQ(answer, e.wantRow >= 0 ? 1 : e.wantRow == -2 ? -2 : 0) << std::hex << e.address;
            if (answer != 1) continue;
            const OTTablePos want = l.rowNode[static_cast<size_t>(e.wantRow)];
            EXPECT_EQ(q.as<OTUdTreeSubNode>()->secNode, want.as<OTUdTreeSecNode>()) << std::hex << e.address;
            OTTablePos piece = want.as<OTUdTreeSecNode>()->subTable->getHeadPosition();
            for (int k = 0; k < e.wantPiece; ++k) piece = want.as<OTUdTreeSecNode>()->subTable->getNextPosition(piece);
            EXPECT_EQ(q, piece) << std::hex << e.address;
        }
        uint32_t low = UINT32_MAX, high = 0;
        for (const Layout::Row& row : layout.rows) {
            low = std::min(low, row.address);
            high = std::max(high, row.address + row.size);
        }
        std::vector<uint32_t> rising;
        for (uint32_t a = low - 4; a <= high + 4; a += 2) rising.push_back(a);
        std::vector<uint32_t> addresses(rising);
        addresses.insert(addresses.end(), rising.rbegin(), rising.rend());
        for (size_t i = 0; i < rising.size(); ++i) addresses.push_back(rising[(i * 37) % rising.size()]);
        OTUdCarriedShift carried;
        uint32_t own = 0, placed = 0;
        for (OTTablePos s : l.rowNode) {
            const CMPagedTable* subs = s.as<OTUdTreeSecNode>()->subTable;
            for (OTTablePos p = subs->getHeadPosition(); p; p = subs->getNextPosition(p)) {
                const OTUdTreeSubNode* sub = p.as<OTUdTreeSubNode>();
                const uint32_t from = sub->secNode->oldAddress + sub->oldOffset;
                for (size_t i = 0; i < addresses.size(); ++i) {
                    const uint32_t base = uint32_t(i * 6) % sub->oldSize & ~1u;
                    const int32_t displacement = int32_t(addresses[i] - from - base);
                    const OTUdTreeSecNode* sec = sub->secNode;
                    if (l.tree->findSectionNode(sec->section) == s && addresses[i] >= sec->oldAddress &&
                        addresses[i] < sec->oldAddress + sec->oldSize)
                        ++own;
                    if (carried.findPlace(sec, addresses[i])) ++placed;
                    int32_t wantDirection = 0, gotDirection = 0;
                    uint32_t wantMagnitude = 0, gotMagnitude = 0;
                    OTTablePos q = p, r = p;
                    int want = l.tree->translateAddress(q, wantDirection, wantMagnitude, base, displacement);
                    int got = l.tree->translateAddress(r, gotDirection, gotMagnitude, base, displacement, &carried);
                    ASSERT_EQ(got, want) << std::hex << from << " " << addresses[i];
                    ASSERT_EQ(gotDirection, wantDirection) << std::hex << from << " " << addresses[i];
                    ASSERT_EQ(gotMagnitude, wantMagnitude) << std::hex << from << " " << addresses[i];
                    ASSERT_EQ(r, q) << std::hex << from << " " << addresses[i];
                }
            }
        }
        // The asks into the first node of the asker's own section mostly take
        // the carried place, as its pieces' addresses come many in turn.
        EXPECT_GT(placed, own / 2) << placed << " of " << own;
    }
}

namespace {
// The pass's tree, counting the shifts asked of it.
struct CountingTree : OTURUdTree {
    using OTURUdTree::OTURUdTree;
    int getShift(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset) override {
        ++m_asked;
        return OTURUdTree::getShift(sub, direction, magnitude, offset);
    }
    uint32_t m_asked = 0;
};
}  // namespace

// The constants of a pool translate their places all at once in rising order
// of offset, carrying the shift: around deleted instructions and a deleted
// function, in falling, rising and mixed order, each answers as when asked
// afresh, and the vector keeps its order.
TEST(OTUdShiftIndexTest, PlacesTranslatedTogetherAnswerAsEachAskedAfresh) {
    KxPiece k;
    k.tree = std::make_unique<CountingTree>(ot_testPassContext(), &k.utility);
    k.tree->build(k.starts);
    auto& counting = static_cast<CountingTree&>(*k.tree);
    Records records;
    OTURUdTreeSymNode* f = k.deletedStretches(records);
    ASSERT_NE(f, nullptr);
    const OTTablePos p = k.piece();
    const OTUdTreeSubNode* s = p.as<OTUdTreeSubNode>();
    auto fresh = [&](int32_t offset, OTUdPlace& want) {
        int32_t d = 0;
        uint32_t m = 0;
        OTTablePos q = p;
        want = {offset, k.tree->translateAddress(q, d, m, 0, offset)};
        if (want.answer != 1) return;
        uint32_t old = s->secNode->oldAddress + s->oldOffset + static_cast<uint32_t>(offset);
        want.offset = static_cast<int32_t>((d < 0 ? old - m : old + m) - (s->secNode->newAddress + s->newOffset));
    };
    std::vector<int32_t> rising;
    for (int32_t o = -8; o <= 0x108; o += 2) rising.push_back(o);
    std::vector<int32_t> falling(rising.rbegin(), rising.rend()), mixed;
    for (size_t i = 0; i < rising.size(); ++i) mixed.push_back(rising[(i * 37) % rising.size()]);
    struct Case {
        const char* what;
        std::vector<int32_t> offsets;
    } cases[] = {{"rising", rising}, {"falling", falling}, {"mixed", mixed},
                 {"one stretch's ends", {0x14, 0x13, 0x6F, 0x70, 0x7F, 0x80, 0x9F, 0xA0}}};
    for (const Case& c : cases) {
        std::vector<OTUdPlace> places;
        for (int32_t o : c.offsets) places.push_back({o, 0});
        counting.m_asked = 0;
        translatePlaces(*k.tree, p, places);
        // In any order the same 83 of the 141 places ask the tree; the
        // carried shift answers the others.
        if (c.offsets.size() > 100) {
            EXPECT_EQ(counting.m_asked, 83u) << c.what;
        }
        for (size_t i = 0; i < places.size(); ++i) {
            OTUdPlace want;
            fresh(c.offsets[i], want);
            ASSERT_EQ(places[i].answer, want.answer) << c.what << " " << c.offsets[i];
            ASSERT_EQ(places[i].offset, want.offset) << c.what << " " << c.offsets[i];
        }
    }
    k.utility.itemsFrozen(false);
    f->freeEditLists();
}

// The one carry of the section phase's offset records, relocations and
// translations: every offset of the piece, asked rising, falling and mixed
// with one carried record, answers as the tree's own getShift asked afresh,
// or the root's when the caller asks the root; the root's is asked then,
// never the tree's own.  Under the end rule each is asked afresh, though the
// offset was just carried without it, and leaves no stretch behind.
TEST(OTUdShiftIndexTest, TheCarriedShiftAnswersAsTheShiftAskedAfresh) {
    KxPiece k;
    k.tree = std::make_unique<CountingTree>(ot_testPassContext(), &k.utility);
    k.tree->build(k.starts);
    auto& counting = static_cast<CountingTree&>(*k.tree);
    Records records;
    OTURUdTreeSymNode* f = k.deletedStretches(records);
    ASSERT_NE(f, nullptr);
    const OTTablePos p = k.piece();
    // f four bytes up from its old place: at f's first byte the end rule
    // answers with the shift in front of f, not f's.
    f->newOffset = f->oldOffset + 4;
    std::vector<uint32_t> rising;
    for (uint32_t o = 0; o <= 0x104; ++o) rising.push_back(o);
    std::vector<uint32_t> falling(rising.rbegin(), rising.rend()), mixed;
    for (size_t i = 0; i < rising.size(); ++i) mixed.push_back(rising[(i * 37) % rising.size()]);
    struct Case {
        const char* what;
        const std::vector<uint32_t>& offsets;
        bool rootShift;
        uint16_t endInclusive;
    } cases[] = {
        {"rising, the tree's own", rising, false, 0}, {"rising, the root's", rising, true, 0},
        {"falling, the root's", falling, true, 0},    {"mixed, the tree's own", mixed, false, 0},
        {"under the end rule", mixed, true, 1},
    };
    for (const Case& c : cases) {
        OTUdCarriedShift carried;
        uint32_t asked = 0;
        for (uint32_t offset : c.offsets) {
            if (c.endInclusive) {
                int32_t d = 0;
                uint32_t m = 0;
                OTTablePos r = p;
                k.utility.m_endInclusive = 0;
                k.tree->carriedShift(r, d, m, offset, carried, c.rootShift);
                k.utility.m_endInclusive = c.endInclusive;
            }
            int32_t wantDirection = 0, gotDirection = 0;
            uint32_t wantMagnitude = 0, gotMagnitude = 0;
            OTTablePos q = p, r = p;
            const int want = k.tree->OTUdTree::getShift(q, wantDirection, wantMagnitude, offset);
            counting.m_asked = 0;
            const int got = k.tree->carriedShift(r, gotDirection, gotMagnitude, offset, carried, c.rootShift);
            if (c.rootShift) {
                ASSERT_EQ(counting.m_asked, 0u) << c.what << " " << offset;
            } else {
                asked += counting.m_asked;
            }
            ASSERT_EQ(got, want) << c.what << " " << offset;
            ASSERT_EQ(gotDirection, wantDirection) << c.what << " " << offset;
            ASSERT_EQ(gotMagnitude, wantMagnitude) << c.what << " " << offset;
            if (c.endInclusive) {
                OTUdCarriedShift none;
                OTTablePos r2 = p;
                k.tree->carriedShift(r2, gotDirection, gotMagnitude, offset, none, c.rootShift);
                ASSERT_EQ(none.find(p, offset), nullptr) << c.what << " " << offset;
            }
        }
        // Asked rising, the tree's own is asked afresh only where no stretch
        // held the offset: far fewer times than there are offsets.
        if (!c.rootShift && &c.offsets == &rising) {
            EXPECT_LT(asked, c.offsets.size() / 2) << c.what << " " << asked;
        }
    }
    k.utility.m_endInclusive = 0;
    k.utility.itemsFrozen(false);
    f->freeEditLists();
}

// A translation the carried place and stretch answer is taken in the
// asker's loop only without the end rule: every place of the piece, carried
// first without the rule, then asked under it, answers as asked afresh
// under it (f four bytes up from its old place, so that at f's first byte
// the rule answers with the shift in front of f).
TEST(OTUdShiftIndexTest, ATranslationUnderTheEndRuleIsNotTakenFromTheCarriedStretch) {
    KxPiece k;
    Records records;
    OTURUdTreeSymNode* f = k.deletedStretches(records);
    ASSERT_NE(f, nullptr);
    f->newOffset = f->oldOffset + 4;
    const OTTablePos p = k.piece();
    OTUdCarriedShift carried;
    uint32_t differ = 0;
    for (uint32_t place = 0; place < 0x100; place += 2) {
        int32_t d = 0;
        uint32_t m = 0;
        OTTablePos q = p;
        k.tree->translateAddress(q, d, m, 0, int32_t(place), &carried);
        const int32_t plainDirection = d;
        const uint32_t plainMagnitude = m;
        k.utility.m_endInclusive = 1;
        int32_t wantDirection = 0, gotDirection = 0;
        uint32_t wantMagnitude = 0, gotMagnitude = 0;
        OTTablePos w = p, g = p;
        const int want = k.tree->translateAddress(w, wantDirection, wantMagnitude, 0, int32_t(place));
        const int got = k.tree->translateAddress(g, gotDirection, gotMagnitude, 0, int32_t(place), &carried);
        k.utility.m_endInclusive = 0;
        ASSERT_EQ(got, want) << place;
        ASSERT_EQ(gotDirection, wantDirection) << place;
        ASSERT_EQ(gotMagnitude, wantMagnitude) << place;
        differ += want == 1 && (wantDirection != plainDirection || wantMagnitude != plainMagnitude);
    }
    // The rule changes the answer somewhere, or the test shows nothing.
    EXPECT_GT(differ, 0u);
    k.utility.itemsFrozen(false);
    f->freeEditLists();
}

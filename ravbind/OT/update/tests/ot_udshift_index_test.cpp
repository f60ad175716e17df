// The shift of an offset inside a KX symbol sums the symbol's inserted and
// deleted items ahead of it.  While the items are frozen the sums come from an
// index of the node's two lists; these cases hold it against the walk while
// the lists grow between questions: deletions kept in order (some of no
// size), insertions appended at any old position, a second node.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/update/ot_udtree.h"
#include "OT/update/ot_udtree_util.h"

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

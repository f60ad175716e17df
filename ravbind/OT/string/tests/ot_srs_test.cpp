// The string pass's constant merge: whether the bytes of a constant hold a
// relocation, and the marks of the merge tree (survivors, deleted members,
// aligned copies).
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/string/srs_opt.h"

#include <memory>

#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class OTSRSRelocationTest : public OTUdTreeLinkTest {};

// A [0x10, 0x20), B [0x20, 0x30) and C [0x30, 0x40) of the fixture's piece;
// its relocations lie at 0x24 and, after one of another piece, at 0x30: two
// runs of the piece's relocations, each with its own first relocation.
TEST_F(OTSRSRelocationTest, ConstantsWithRelocationsInTheirBytes) {
    OBSectionInfo info;
    info.m_size = 0x10;
    CMPosition otherPos = model.m_pieces.create(info);
    for (auto [piece, offset] : {std::pair{subPos, 0x24u}, std::pair{otherPos, 0x04u}, std::pair{subPos, 0x30u}}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        relocations.add(piece, &t, 1);
    }
    const std::vector<OTSRConstRelocation> firsts = {{subPos, 0}, {otherPos, 1}, {subPos, 2}};
    OTSRRelocationCursor cursor;
    struct Case {
        int symbol;
        uint16_t holds;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {0, 0}, {2, 1}};
    for (const Case& c : cases) EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[c.symbol], firsts), c.holds) << c.symbol;
    // A list without the piece: none, whatever the cursor held before.
    const std::vector<OTSRConstRelocation> other = {{otherPos, 1}};
    EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[1], other), 0);
    cursor.reset();
    EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[2], firsts), 1);
}
}  // namespace

// The merge marks over the fixture's piece, on the KX family's tree.
namespace {
class OTSRMergeTreeTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        merge = std::make_unique<OTSRUdTree>(ot_testPassContext(), &kxTree);
        merge->build(starts);
    }
    void TearDown() override {
        merge.reset();
        OTUdTreeLinkTest::TearDown();
    }
    OTTablePos nodeOf(int k) const { return OTUtility::findEntryForObject(*merge, sub, pos[k]); }
    OTUdTreeUtilityKX kxTree;
    std::unique_ptr<OTSRUdTree> merge;
};

// A survivor keeps its node and bytes and carries the mark, whether its node
// is made by the mark or was there before; a deleted member goes to its
// survivor, and nothing else is redirected.
TEST_F(OTSRMergeTreeTest, TheSurvivorIsMarkedAndTheMembersGoToIt) {
    struct Case {
        const char* what;
        bool nodeBefore;
    } cases[] = {{"node made by the mark", false}, {"node there before", true}};
    for (const Case& c : cases) {
        merge = std::make_unique<OTSRUdTree>(ot_testPassContext(), &kxTree);
        merge->build(starts);
        OTTablePos before = c.nodeBefore ? merge->addSymbolNode(pos[0]) : OTTablePos();
        if (before) {
            ASSERT_EQ(at(before)->createEditLists(), 1) << c.what;
        }
        OTTablePos kept = merge->markKept(pos[0]);
        ASSERT_TRUE(kept) << c.what;
        if (c.nodeBefore) {
            EXPECT_EQ(kept, before) << c.what;
        }
        EXPECT_EQ(nodeOf(0), kept) << c.what;
        EXPECT_EQ(at(kept)->flags & OTSRUdTree::kSurvivorMark, OTSRUdTree::kSurvivorMark) << c.what;
        EXPECT_EQ(at(kept)->flags & UDSYM_DELETED, 0u) << c.what;
        EXPECT_EQ(at(kept)->newSize, 0x10u) << c.what;
        OTTablePos gone = merge->markDeleted(pos[2], pos[0]);
        ASSERT_TRUE(gone) << c.what;
        EXPECT_EQ(at(gone)->flags & (UDSYM_DELETED | OTSRUdTree::kSurvivorMark), uint32_t(UDSYM_DELETED)) << c.what;
        EXPECT_EQ(merge->redirectOf(pos[2]), pos[0]) << c.what;
        EXPECT_EQ(merge->redirectOf(pos[0]), nullptr) << c.what;
        EXPECT_EQ(merge->redirectOf(pos[1]), nullptr) << c.what;
        // Marking the survivor again leaves one node with the one mark.
        EXPECT_EQ(merge->markKept(pos[0]), kept) << c.what;
    }
}

// A copy of A behind the piece's end (0x60) after B, made 0x0E bytes long,
// is deleted: the nodes before it end at 0x52, and the copy lands on the
// next multiple of its alignment with the bytes between as its fill.  A
// piece whose alignment is not a multiple of the copy's gets no copy.
TEST_F(OTSRMergeTreeTest, ACopyIsPlacedOnItsAlignment) {
    // A constant of the unit, as the members of a group are.
    opt[0].sym_opt_attr = SYM_VARIABLE;
    sym[1].m_size = 0x0E;
    struct Case {
        uint32_t align, fill;
    } cases[] = {{1, 0}, {2, 0}, {4, 2}, {8, 6}, {16, 0x0E}};
    for (const Case& c : cases) {
        merge = std::make_unique<OTSRUdTree>(ot_testPassContext(), &kxTree);
        merge->build(starts);
        OTTablePos b = merge->markDeleted(pos[1]);
        ASSERT_TRUE(b) << c.align;
        CMPosition copy = nullptr;
        OTTablePos n = merge->addAlignedCopy(pos[0], c.align, copy);
        ASSERT_TRUE(n) << c.align;
        ASSERT_NE(copy, nullptr) << c.align;
        merge->recalcSymbolNode(b);
        merge->recalcSymbolNode(n);
        const OTSRCopy* made = merge->copyOf(at(n));
        ASSERT_NE(made, nullptr) << c.align;
        EXPECT_EQ(made->member, pos[0]) << c.align;
        EXPECT_EQ(made->fill, c.fill) << c.align;
        EXPECT_EQ(at(n)->oldOffset, 0x60u) << c.align;
        EXPECT_EQ(at(n)->newOffset, 0x52u + c.fill) << c.align;
        EXPECT_EQ(at(n)->newOffset % c.align, 0u) << c.align;
        EXPECT_EQ(at(n)->newSize, 0x10u) << c.align;
        EXPECT_EQ(at(n)->flags & UDSYM_CREATED, uint32_t(UDSYM_CREATED)) << c.align;
        EXPECT_EQ(merge->copyOf(at(b)), nullptr) << c.align;
    }
    CMPosition copy = nullptr;
    EXPECT_FALSE(merge->addAlignedCopy(pos[0], 32, copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(merge->addAlignedCopy(pos[0], 3, copy));
}
}  // namespace

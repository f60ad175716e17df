// Relocations that the optimizer inserts: each goes into its piece's run in
// offset order (before or after equal offsets as asked) while relocations of
// other pieces keep their places, its terms are chained, and it gets a zeroed
// REL_OPT; the list keeps every record where it is stored, so handles, second
// symbols and records hung on relocations survive insertions before them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_reloc.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_access.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTReltblTest : public RBTest {};

CMListNode g_pieceA{nullptr, nullptr, nullptr}, g_pieceB{nullptr, nullptr, nullptr};
CMListNode g_module{nullptr, nullptr, nullptr};
CMPosition A = &g_pieceA, B = &g_pieceB;

// A relocation named by its piece and offset, and a type that tells it apart.
struct Rel {
    CMPosition piece;
    uint32_t offset;
    uint8_t type;
    bool operator==(const Rel& o) const { return piece == o.piece && offset == o.offset && type == o.type; }
};

void fill(OBRelocationList& list, const std::vector<Rel>& rels) {
    for (const Rel& r : rels) {
        OBRelocationTerm t;
        t.m_type = r.type;
        t.m_offset = r.offset;
        ASSERT_EQ(list.add(r.piece, &t, 1), 0u);
    }
}

std::vector<Rel> contents(const OBRelocationList& list) {
    std::vector<Rel> v;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        OBRelocation r = list.get(i);
        v.push_back({r.piece(), r.offset(), r.term(0).m_type});
    }
    return v;
}

TEST_F(OTReltblTest, InsertionPlaces) {
    const std::vector<Rel> start = {{A, 4, 1}, {B, 0, 2}, {A, 8, 3}};
    struct Case {
        const char* name;
        CMPosition piece;
        uint32_t offset;
        uint8_t afterEqual;
        uint32_t position;
    } cases[] = {
        {"between, after the smaller one before B's", A, 6, 0, 1},
        {"equal offset, before: after B's", A, 8, 0, 2},
        {"equal offset, after", A, 8, 1, 3},
        {"below the first", A, 2, 0, 0},
        {"above the last", A, 12, 0, 3},
        {"equal to the first, before", A, 4, 0, 0},
        {"equal to the first, after", A, 4, 1, 1},
        {"piece with no relocation: the head", &g_module, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBRelocationList list;
        fill(list, start);
        OBRelocationTerm t;
        t.m_type = 9;
        OCRelPos at = oc_make_reltbl_in(ot_testTables(), list, &g_module, c.piece, c.offset, &t, 1, c.afterEqual);
        ASSERT_NE(at, OC_NOREL);
        ASSERT_EQ(list.indexOfSlot(at - 1), c.position);
        std::vector<Rel> expected = start;
        expected.insert(expected.begin() + c.position, Rel{c.piece, c.offset, 9});
        EXPECT_EQ(contents(list), expected);
        const REL_OPT* opt = oc_getRelOpt(list, at);
        ASSERT_NE(opt, nullptr);
        EXPECT_EQ(opt->rel_srchtbl_posp, 0u);
        EXPECT_EQ(opt->rel_opt_sconstptr, nullptr);
        EXPECT_EQ(opt->rel_opt_accinf, 0u);
        for (uint32_t i = 0; i < list.getCount(); ++i)
            if (list.slotAt(i) + 1 != at) {
                EXPECT_EQ(oc_getRelOpt(list, list.slotAt(i) + 1), nullptr);
            }
        oc_freeRecordData(list);
        EXPECT_EQ(oc_getRelOpt(list, at), nullptr);
    }
}

TEST_F(OTReltblTest, TermsAreChainedAndTheFirstHoldsTheOffset) {
    OBRelocationList list;
    CMListNode sym{nullptr, nullptr, nullptr};
    OBRelocationTerm terms[3];
    for (int k = 0; k < 3; ++k) {
        terms[k].m_type = static_cast<uint8_t>(0x80 + k);
        terms[k].m_addend = 10 * k;
        terms[k].m_offset = 0x77;
        terms[k].m_more = 7;
    }
    terms[1].m_symbol = &sym;
    OCRelPos at = oc_make_reltbl_in(ot_testTables(), list, &g_module, A, 0x20, terms, 3, 0);
    ASSERT_EQ(at, 1u);
    OBRelocation r = list.get(at - 1);
    ASSERT_EQ(r.termCount(), 3u);
    EXPECT_EQ(r.offset(), 0x20u);
    for (uint32_t k = 0; k < 3; ++k) {
        OBRelocationTerm t = r.term(k);
        EXPECT_EQ(t.m_type, 0x80 + k);
        EXPECT_EQ(t.m_addend, static_cast<int32_t>(10 * k));
        EXPECT_EQ(t.m_more, k < 2 ? 1 : 0);
        EXPECT_EQ(t.m_symbol, k == 1 ? &sym : nullptr);
    }
    EXPECT_EQ(r.term(1).m_offset, 0x77u);
}

TEST_F(OTReltblTest, BadArgumentsAreInternalErrors) {
    OBRelocationList list;
    OBRelocationTerm t;
    struct Case {
        const char* name;
        CMPosition module, piece;
        const OBRelocationTerm* terms;
        uint32_t count;
    } cases[] = {
        {"no module", nullptr, A, &t, 1},
        {"no piece", &g_module, nullptr, &t, 1},
        {"no terms", &g_module, A, nullptr, 1},
        {"no term count", &g_module, A, &t, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            oc_make_reltbl_in(ot_testTables(), list, c.module, c.piece, 0, c.terms, c.count, 0);
        } catch (const RBExit&) {
            ended = true;
        }
        CMMessage::instance().flushMessage();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        EXPECT_NE(out.find("(8899)"), std::string::npos) << out;
        EXPECT_EQ(list.getCount(), 0u);
    }
}

// What an insertion must leave alone: a handle taken before it, the second
// symbols and optimizer records of the relocations after it, and a rollback
// of the list's tail after it.
TEST_F(OTReltblTest, InsertionKeepsRecordsInPlace) {
    CMListNode s1{nullptr, nullptr, nullptr}, s2{nullptr, nullptr, nullptr};
    OBRelocationList list;
    fill(list, {{A, 0, 1}, {A, 4, 2}});
    OBRelocationTerm second[2];
    second[0].m_type = 0x2D;
    second[0].m_more = 1;
    second[0].m_offset = 8;
    second[0].m_symbol2 = &s1;
    second[1].m_type = 3;
    second[1].m_symbol2 = &s2;
    ASSERT_EQ(list.add(A, second, 2), 0u);
    int marker = 0;
    list.setOptimizeInfo(2, &marker);
    OBRelocation before = list.get(2);
    OBRelocationTerm t;
    t.m_type = 9;
    t.m_offset = 2;
    ASSERT_EQ(list.insert(1, A, &t, 1), 0u);
    ASSERT_EQ(list.getCount(), 4u);
    EXPECT_EQ(before.offset(), 8u);
    EXPECT_EQ(before.term(1).m_symbol2, &s2);
    OBRelocation moved = list.get(3);
    EXPECT_EQ(moved.offset(), 8u);
    EXPECT_EQ(moved.term(0).m_symbol2, &s1);
    EXPECT_EQ(moved.term(1).m_symbol2, &s2);
    EXPECT_EQ(list.getOptimizeInfo(3), &marker);
    EXPECT_EQ(list.getOptimizeInfo(1), nullptr);
    list.setOptimizeInfo(3, nullptr);
    // Edits go to the relocation at the position asked, in the list's order.
    list.setOffset(1, 3);
    list.drop(1);
    EXPECT_EQ(list.get(1).offset(), 3u);
    EXPECT_TRUE(list.get(1).dropped());
    EXPECT_FALSE(list.get(2).dropped());
    // Appending after an insertion goes to the end of the order.
    fill(list, {{B, 0, 5}});
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 3, 9}, {A, 4, 2}, {A, 8, 0x2D}, {B, 0, 5}}));
    list.removeAfter(3);
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 3, 9}, {A, 4, 2}}));
    fill(list, {{B, 4, 6}});
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 3, 9}, {A, 4, 2}, {B, 4, 6}}));
}

// The place oc_make_reltbl answers is the one the searches and oc_getRelOpt
// take (no caller adds or takes away one), and a place keeps naming its
// relocation while others are inserted and removed around it; a removal
// leaves the handles of the others valid.
TEST_F(OTReltblTest, PlacesSurviveInsertionsAndRemovals) {
    OBRelocationList list;
    fill(list, {{A, 0, 1}, {A, 8, 2}, {B, 0, 3}});
    OCRelPos eight = list.slotAt(1) + 1;
    OBRelocation other = list.get(2);
    OBRelocationTerm t;
    t.m_type = 9;
    OCRelPos four = oc_make_reltbl_in(ot_testTables(), list, &g_module, A, 4, &t, 1, 0);
    ASSERT_NE(four, OC_NOREL);
    EXPECT_EQ(list.indexOfSlot(four - 1), 1u);
    EXPECT_EQ(list.indexOfSlot(eight - 1), 2u);
    EXPECT_NE(oc_getRelOpt(list, four), nullptr);
    EXPECT_EQ(oc_getRelOpt(list, eight), nullptr);
    // another insertion before both
    OCRelPos two = oc_make_reltbl_in(ot_testTables(), list, &g_module, A, 2, &t, 1, 0);
    EXPECT_EQ(list.get(list.indexOfSlot(four - 1)).offset(), 4u);
    EXPECT_EQ(list.get(list.indexOfSlot(eight - 1)).offset(), 8u);
    // removals: what is left keeps its place, the removed one has none
    list.remove(list.indexOfSlot(two - 1));
    list.remove(list.indexOfSlot(eight - 1));
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 4, 9}, {B, 0, 3}}));
    EXPECT_EQ(list.indexOfSlot(eight - 1), list.getCount());
    EXPECT_EQ(list.indexOfSlot(four - 1), 1u);
    EXPECT_NE(oc_getRelOpt(list, four), nullptr);
    EXPECT_EQ(other.piece(), B);
    EXPECT_EQ(other.offset(), 0u);
    // a relocation appended after the removals comes last
    fill(list, {{B, 8, 4}});
    EXPECT_EQ(contents(list).back(), (Rel{B, 8, 4}));
    EXPECT_EQ(list.indexOfSlot(list.slotAt(3)), 3u);
}

// The place of every slot, as the walk of the order gives it, through runs
// of removals between look-ups (which the list answers without making its
// table again), insertions and appends; a slot removed has none.
TEST_F(OTReltblTest, PlacesOfSlotsAgreeWithTheOrderThroughRunsOfRemovals) {
    OBRelocationList list;
    std::vector<Rel> start;
    for (uint32_t k = 0; k < 300; ++k) start.push_back({A, 4 * k, static_cast<uint8_t>(1 + k % 3)});
    fill(list, start);
    OBRelocationTerm t;
    t.m_type = 9;
    std::mt19937 rnd(9);
    uint32_t offset = 2;
    for (int step = 0; step < 3000; ++step) {
        uint32_t what = rnd() % 20;
        if (what == 0) {
            ASSERT_NE(oc_make_reltbl_in(ot_testTables(), list, &g_module, A, offset, &t, 1, 0), OC_NOREL) << "step " << step;
            offset += 4;
        } else if (what == 1) {
            fill(list, {{B, offset, 7}});
            offset += 4;
        } else if (list.getCount() && what < 12) {
            list.remove(rnd() % list.getCount());
        }
        // every slot the store has held: its position in the order, or none
        uint32_t slots = 300;  // past every slot the store has held
        for (uint32_t i = 0; i < list.getCount(); ++i) slots = std::max(slots, list.slotAt(i) + 50);
        std::vector<uint32_t> want(slots, list.getCount());
        for (uint32_t i = 0; i < list.getCount(); ++i) want[list.slotAt(i)] = i;
        if (step % 7 == 0 || what >= 12) {
            for (uint32_t slot = 0; slot < want.size(); ++slot)
                ASSERT_EQ(list.indexOfSlot(slot), want[slot]) << "step " << step << ", slot " << slot;
        } else if (list.getCount()) {
            uint32_t slot = list.slotAt(rnd() % list.getCount());
            ASSERT_EQ(list.indexOfSlot(slot), want[slot]) << "step " << step << ", slot " << slot;
        }
    }
}

// Removing every relocation leaves an empty list, whether or not one was
// inserted first; what is appended then is the only one.
TEST_F(OTReltblTest, RemovingTheLastRelocationEmptiesTheList) {
    for (bool inserted : {false, true}) {
        SCOPED_TRACE(inserted ? "after an insertion" : "in reading order");
        OBRelocationList list;
        fill(list, {{A, 0, 1}, {A, 8, 2}});
        if (inserted) {
            OBRelocationTerm t;
            t.m_type = 9;
            ASSERT_NE(oc_make_reltbl_in(ot_testTables(), list, &g_module, A, 4, &t, 1, 0), OC_NOREL);
        }
        while (list.getCount()) list.remove(0);
        EXPECT_TRUE(contents(list).empty());
        fill(list, {{B, 4, 6}});
        EXPECT_EQ(contents(list), (std::vector<Rel>{{B, 4, 6}}));
    }
}

// A list of memory=low keeps a table the optimizer edits in memory; an
// insertion moves the positions of the tables after it.
TEST_F(OTReltblTest, InsertionIntoAListKeptOnFile) {
    OBPagedRelocationStore list;
    fill(list, {{A, 0, 1}, {A, 8, 2}, {B, 0, 3}});
    OBRelocationTerm t;
    t.m_type = 9;
    OCRelPos at = oc_make_reltbl_in(ot_testTables(), list, &g_module, A, 4, &t, 1, 0);
    ASSERT_EQ(at, 2u);  // a list kept on file names a relocation by its position
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 4, 9}, {A, 8, 2}, {B, 0, 3}}));
    EXPECT_NE(oc_getRelOpt(list, 2), nullptr);
    EXPECT_EQ(oc_getRelOpt(list, 3), nullptr);
    list.remove(1);
    EXPECT_EQ(contents(list), (std::vector<Rel>{{A, 0, 1}, {A, 8, 2}, {B, 0, 3}}));
    EXPECT_EQ(oc_getRelOpt(list, 2), nullptr);
    // Released with the list (a leak-checking build sees it).
}

// The release at the link's end gives back every record hung on the list's
// relocations and leaves none for the list to give back again when it goes
// (a second free would stop the run): in a list as loaded, one that took
// insertions and removals (a removed relocation's record stays in its slot
// until a release), and one kept on file.
TEST_F(OTReltblTest, TheReleaseGivesBackEveryRecordHungOnTheListOnce) {
    struct Case {
        const char* name;
        bool onFile;
        bool edited;
    } cases[] = {{"as loaded", false, false}, {"after insertions and removals", false, true},
                 {"kept on file", true, false}, {"kept on file, after insertions and removals", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OBRelocationList> owned =
            c.onFile ? std::unique_ptr<OBRelocationList>(new OBPagedRelocationStore())
                     : std::make_unique<OBRelocationList>();
        OBRelocationList& list = *owned;
        std::vector<Rel> start;
        for (uint32_t k = 0; k < 40; ++k) start.push_back({k % 3 ? A : B, 8 * k, 1});
        fill(list, start);
        for (uint32_t i = 0; i < list.getCount(); i += 2) list.setOptimizeInfo(i, std::calloc(1, 16));
        if (c.edited) {
            OBRelocationTerm t;
            t.m_type = 9;
            for (uint32_t offset : {4u, 60u, 124u, 300u})
                ASSERT_NE(oc_make_reltbl_in(ot_testTables(), list, &g_module, A, offset, &t, 1, 0), OC_NOREL);
            for (uint32_t i : {7u, 0u, 20u}) list.remove(i);
        }
        for (uint32_t i = 1; i < list.getCount(); i += 4)
            if (!list.getOptimizeInfo(i)) list.setOptimizeInfo(i, std::calloc(1, 24));
        oc_freeRecordData(list);
        for (uint32_t i = 0; i < list.getCount(); ++i) EXPECT_EQ(list.getOptimizeInfo(i), nullptr) << "relocation " << i;
        // Nothing is left to give back twice, now or when the list goes.
        oc_freeRecordData(list);
        list.deleteAll();
        EXPECT_EQ(list.getCount(), 0u);
    }
}
}  // namespace

namespace {
// The relocation search of the access readers: a place (index + 1) per
// piece and offset, found again at a lower offset after a higher one; and the
// access record that the relocation-access block hangs on it.
TEST_F(OTReltblTest, RelocationSearchAndAccessRecord) {
    OBRelocationList list;
    fill(list, {{A, 4, 1}, {B, 4, 2}, {A, 8, 3}, {A, 12, 4}});
    OCLinkTables saved = ot_testTables();
    ot_testTables().m_relocations = &list;
    in_Clear_Reloc_Search(ot_testPassContext().reader);
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), A, 8), 3u);
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), A, 12), 4u);
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), A, 4), 1u);  // below the last hit: from the head
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), B, 4), 2u);
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), A, 6), 0u);
    EXPECT_EQ(in_Search_Reloc_Pos(ot_testPassContext(), &g_module, 4), 0u);
    in_Make_Rel_Opt(ot_testPassContext(), 3, 0);
    const REL_OPT* first = oc_getRelOpt(list, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rel_srchtbl_posp, 3u);
    EXPECT_EQ(first->rel_opt_accinf, 0u);
    // A second record replaces the first; the flags give the access bits.
    in_Make_Rel_Opt(ot_testPassContext(), 3, 0x80 | 0x40);
    const REL_OPT* second = oc_getRelOpt(list, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rel_opt_accinf, static_cast<uint32_t>(ABS8_CNT | SABS_CNT));
    in_Make_Rel_Opt(ot_testPassContext(), 1, 0x20);
    EXPECT_EQ(oc_getRelOpt(list, 1)->rel_opt_accinf, static_cast<uint32_t>(REL_CALL_CNT));
    in_Clear_Reloc_Search(ot_testPassContext().reader);
    ot_testTables() = saved;
}
}  // namespace

// The section phase over a linked unit: offset records take their new
// offsets, KX literal loads and branches their new displacements in the code,
// relocations move with their code or go with deleted code, and emptied
// object pieces, pieces and sections are marked so.
#include <iterator>
#include <set>
#include <vector>

#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udsecphase.h"
#include "OT/update/ot_util.h"
#include "OT/update/ur_opt.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class TestSecPhase : public OTUdSecPhase {
public:
    using OTUdSecPhase::OTUdSecPhase;
    void updateLabelRecord(OTTablePos node, void* record, uint32_t base) override {
        m_tree->walkNodes(node, static_cast<OFFINF_KX*>(record), base);
    }
    OTUdTree* m_tree = nullptr;
};

class OTSecPhaseTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        mdl.mdl_inf = MDL_IOPINC;
        oc_setMdlOpt(file.get(), &mdl);
        code();
        tree = std::make_unique<KxTree>(&kxTree);
        tree->build(starts);
        phase.m_tree = tree.get();
    }
    void TearDown() override {
        oc_setMdlOpt(file.get(), nullptr);
        OTUdTreeLinkTest::TearDown();
    }
    OTTablePos piece() { return tree->findSubNode(tree->findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub); }
    // The three stretches the carried-shift tests walk: A (symbol 0) loses
    // its first and last two bytes, B (symbol 1) two inside, and C (symbol 2),
    // grown to the piece's end, takes an insertion at every two bytes of its
    // first half and two deletions behind them; the edits are held in edits
    // and the tree's items are frozen.
    void arrangeThreeStretches(std::vector<OFFINF_KX>& edits) {
        sym[2].m_size = 0x30;
        edits.assign(19, OFFINF_KX{});
        size_t made = 0;
        auto edit = [&](int symbol, uint32_t place, bool insert) {
            OFFINF_KX& r = edits[made++];
            r.secoffset = place - 0x10;  // in the object piece
            r.off_inst_kind = insert ? INST_ALIGN : INST_LABEL;
            r.off_skip = insert ? 1 : 0;
            OTTablePos n = OTUtility::findEntryForObject(*tree, sub, pos[symbol]);
            if (!n) n = node(symbol);
            if (insert) at(n)->addInsertedItem(&r);
            else at(n)->addDeletedItem(&r);
            return at(n);
        };
        OTURUdTreeSymNode* a = edit(0, 0x10, false);
        edit(0, 0x1E, false);
        OTURUdTreeSymNode* b = edit(1, 0x24, false);
        for (uint32_t k = 0; k < 14; ++k) edit(2, 0x32 + 2 * k, true);
        OTURUdTreeSymNode* c = edit(2, 0x50, false);
        edit(2, 0x58, false);
        a->newSize = 0x0C;
        b->newOffset = 0x1C;
        b->newSize = 0x0E;
        c->newOffset = 0x2A;
        c->newSize = 0x30 + 28 - 4;
        kxTree.itemsFrozen(true);
    }
    // Two bytes of alignment inserted at 0x08 of the first symbol (a piece
    // of 0x14 bytes then), and the piece's offset records updated (by the
    // fixture's phase, or by the one a test gives).
    void insertTwoBytesAt8() { insertTwoBytesAt8(phase); }
    void insertTwoBytesAt8(TestSecPhase& by) {
        OTURUdTreeSymNode* a = at(tree->addSymbolNode(pos[0]));
        ASSERT_EQ(a->createEditLists(), 1);
        OFFINF_KX pad{};
        pad.secoffset = 0x08;
        pad.off_inst_kind = INST_ALIGN;
        pad.off_skip = 2;
        a->addInsertedItem(&pad);
        a->newSize = 0x14;
        by.updateOffinf(*tree, piece(), subPos);
    }
    // The piece's shared constants as one chain, each of the flags and
    // addend given, with a relocation of that addend at 0x50 + 4k, and the
    // phase's update of them run.
    void updateConstants(std::vector<SCONST>& constants, const std::vector<std::pair<uint8_t, int32_t>>& made) {
        constants.assign(made.size(), SCONST{});
        for (size_t k = 0; k < constants.size(); ++k) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = 0x50 + 4 * static_cast<uint32_t>(k);
            t.m_addend = made[k].second;
            ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
            constants[k].sc_flg = made[k].first;
            constants[k].sc_addend = made[k].second;
            constants[k].sc_relpos = oc_relPosAt(ot_testPassContext(), relocations.getCount() - 1);
            constants[k].sc_next = k + 1 < constants.size() ? &constants[k + 1] : nullptr;
        }
        record.sub_opt_sconstptr = &constants[0];
        phase.updateShortConstants(*tree, piece());
        record.sub_opt_sconstptr = nullptr;
    }
    MDL_OPT mdl{};
    OTUdTreeUtilityKX kxTree;
    OTUdSecPhaseUtilityKX kx;
    TestSecPhase phase{&kx, &starts};
};

// A MOV.L at piece offset 0x12 loads the literal at 0x1C; 4 bytes inserted
// at 0x18 move the literal, not the load.
TEST_F(OTSecPhaseTest, ALiteralLoadFollowsItsLiteral) {
    freeChain();
    chain({{0x00, 0, INST_LABEL, 0}, {0x02, 0, INST_MOV, 0}, {0x0C, 0, 0, 0, ADDR4}});
    MOVINF mov{};
    mov.mov_secoffset = 0x02;
    mov.mov_kind = 1;
    mov.mov_disp = 2;
    rec[1]->off_infptr = &mov;
    insertTwoBytesAt8();
    EXPECT_EQ(rec[1]->secoffset, 0x02u);
    EXPECT_EQ(mov.mov_disp, 3);
    EXPECT_EQ(bytes()[0x13], 3);     // the displacement byte of a big-endian load
    EXPECT_EQ(bytes()[0x12], 0x12);  // the rest of the instruction stays
    EXPECT_EQ(rec[2]->secoffset, 0x10u);
    EXPECT_EQ(static_cast<LITRINF*>(rec[2]->off_infptr)->litr_secoffset, 0x10u);
    rec[1]->off_infptr = nullptr;
}

// Loads at 0x12 and 0x16 read A's literal at 0x1C, the load at 0x14 B's at
// 0x20; 4 bytes inserted at 0x18 move both literals.  The loads of one
// literal share its translation, each writes the displacement of its own
// place: 2, 2 and 1 become 3, 3 and 2.
TEST_F(OTSecPhaseTest, LoadsOfOneLiteralEachTakeTheirOwnDisplacement) {
    freeChain();
    chain({{0x00, 0, INST_LABEL, 0},
           {0x02, 0, INST_MOV, 0},
           {0x04, 0, INST_MOV, 0},
           {0x06, 0, INST_MOV, 0},
           {0x0C, 0, 0, 0, ADDR4},
           {0x10, 0, 0, 0, ADDR4}});
    MOVINF mov[3] = {};
    const uint8_t before[3] = {2, 2, 1}, after[3] = {3, 3, 2};
    for (int k = 0; k < 3; ++k) {
        mov[k].mov_secoffset = 2 + 2 * k;
        mov[k].mov_kind = 1;
        mov[k].mov_disp = before[k];
        rec[1 + k]->off_infptr = &mov[k];
    }
    insertTwoBytesAt8();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mov[k].mov_disp, after[k]);
        EXPECT_EQ(bytes()[0x13 + 2 * k], after[k]);
        rec[1 + k]->off_infptr = nullptr;
    }
    EXPECT_EQ(rec[4]->secoffset, 0x10u);
    EXPECT_EQ(rec[5]->secoffset, 0x14u);
}

TEST_F(OTSecPhaseTest, ABranchOutOfItsReachEndsTheRun) {
    freeChain();
    chain({{0x02, 0, INST_JSR, 0}});
    JSRINF j{};
    j.jsr_kind = JSR_BT;
    j.jsr_disp = 0x0E;  // 0x12 + 4 + 0x1C = 0x32, in C
    rec[0]->off_infptr = &j;
    OTURUdTreeSymNode* c = at(tree->addSymbolNode(pos[2]));
    c->newOffset = 0x30 + 0x100;
    auto r = runCaptured([&] { phase.updateOffinf(*tree, piece(), subPos); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8152)"), std::string::npos) << r.first;
    EXPECT_NE(r.first.find("MIN_DISP8"), std::string::npos) << r.first;
    rec[0]->off_infptr = nullptr;
}

// 4 bytes inserted at 0x18 move a branch at 0x1C to 0x20 and leave its
// target at 0x14 in place: a branch by displacement takes the new distance,
// one through a register (or the JSR/N form) keeps its field as it was; both
// take their new offset.
TEST_F(OTSecPhaseTest, OnlyABranchByDisplacementTakesANewOne) {
    struct Case {
        const char* what;
        uint32_t kind;
        int16_t disp;  // after the move
    } cases[] = {
        {"BT", JSR_BT, -8},   {"BF", JSR_BF, -8},   {"BT/S", JSR_BTS, -8},  {"BF/S", JSR_BFS, -8},
        {"BSR", JSR_BSR, -8}, {"BRA", JSR_BRA, -8}, {"BSRF", JSR_BSRF, -6}, {"BRAF", JSR_BRAF, -6},
        {"JSR", JSR_JSR, -6}, {"JMP", JSR_JMP, -6}, {"JSR/N", JSR_JSRN, -6},
    };
    // The displacement is the decision here, not the word's encoding.
    delete sub->m_object;
    sub->m_object = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree = std::make_unique<KxTree>(&kxTree);
        tree->build(starts);
        phase.m_tree = tree.get();
        freeChain();
        chain({{0x00, 0, INST_LABEL, 0}, {0x04, 0, INST_LABEL, 0}, {0x0C, 0, INST_JSR, 0}});
        JSRINF j{};
        j.jsr_kind = c.kind;
        j.jsr_secoffset = 0x0C;
        j.jsr_disp = -6;  // 0x1C + 4 - 12: the label at 0x14 (object 0x04)
        rec[2]->secoffset = 0x0C;
        rec[2]->off_infptr = &j;
        auto r = runCaptured([&] { insertTwoBytesAt8(); });
        EXPECT_EQ(r.first, "");
        EXPECT_EQ(j.jsr_secoffset, 0x10u);
        EXPECT_EQ(j.jsr_disp, c.disp);
        rec[2]->off_infptr = nullptr;
    }
    freeChain();
    code();
}

// A utility of its own in a KX link is handed each record that has a linked
// record, with its old and new offsets, and no other.
TEST_F(OTSecPhaseTest, AUtilityOfItsOwnIsHandedEveryLinkedRecord) {
    struct Handed : OTUdSecPhaseUtility {
        bool acceptUnresolvedOffset(OTUdTree&, OTTablePos, void*, uint32_t, int) override { return false; }
        void updateLinkedRecord(OTUdLinkedPiece&, void* record, uint32_t newOffset, uint32_t oldOffset) override {
            seen.push_back({record, newOffset, oldOffset});
        }
        struct Seen {
            void* record;
            uint32_t now, was;
        };
        std::vector<Seen> seen;
    } handed;
    TestSecPhase own{&handed, &starts};
    own.m_tree = tree.get();
    freeChain();
    chain({{0x00, 0, INST_LABEL, 0}, {0x02, 0, INST_MOV, 0}, {0x06, 0, INST_LABEL, 0}, {0x0C, 0, 0, 0, ADDR4}});
    MOVINF mov{};
    rec[1]->off_infptr = &mov;
    insertTwoBytesAt8(own);
    ASSERT_EQ(handed.seen.size(), 2u);
    EXPECT_EQ(handed.seen[0].record, rec[1]);
    EXPECT_EQ(handed.seen[0].was, 0x12u);
    EXPECT_EQ(handed.seen[0].now, 0x12u);
    EXPECT_EQ(handed.seen[1].record, rec[3]);
    EXPECT_EQ(handed.seen[1].was, 0x1Cu);
    EXPECT_EQ(handed.seen[1].now, 0x20u);
    EXPECT_EQ(mov.mov_secoffset, 0u);  // the KX utility's update is not made
    rec[1]->off_infptr = nullptr;
}

// A WZ gap record at B's start, where A ends, after A grew by 4 bytes: marked
// as at a function's end it belongs to A and keeps its place (A's start does
// not move), and the mark goes; unmarked it moves with B.
TEST_F(OTSecPhaseTest, AWZGapAtAFunctionsEndTakesThatFunctionsShift) {
    OTUtility::release(ot_testPassContext());
    OTUtility::getInstanceWZ(ot_testPassContext());
    OTUdSecPhaseUtilityWZ wz;
    TestSecPhase wzPhase{&wz, &starts};
    tree = std::make_unique<OTUdTree>(ot_testPassContext(), &treeUtility);
    tree->build(starts);
    wzPhase.m_tree = tree.get();
    at(tree->addSymbolNode(pos[0]))->newSize = 0x14;
    at(tree->addSymbolNode(pos[1]))->newOffset = 0x24;
    freeChain();
    const struct {
        const char* what;
        uint8_t flags;
        uint32_t secoffset;  // after, in the object piece
    } cases[] = {{"at a function's end", ORAL_AT_FUNCTION_END, 0x10}, {"unmarked", 0, 0x14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OFFINF_WZ gap{};
        OR_A_GAP_INF info{};
        gap.off_kind = OFFWZ_GAP;
        gap.off_infptr = &info;
        gap.secoffset = 0x10;
        info.record = &gap;
        info.ubytOrAlKind = ORAL_ALIGN;
        info.value = 4;
        info.flags = c.flags;
        record.sub_opt_offinftopp = record.sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(&gap);
        auto r = runCaptured([&] { wzPhase.updateOffinf(*tree, piece(), subPos); });
        record.sub_opt_offinftopp = record.sub_opt_offinfendp = nullptr;
        EXPECT_EQ(r.first, "");
        EXPECT_EQ(gap.secoffset, c.secoffset);
        EXPECT_EQ(info.flags & ORAL_AT_FUNCTION_END, 0);
        EXPECT_EQ(treeUtility.m_endInclusive, 0);
    }
}

// B loses 2 bytes at 0x24: a relocation there goes, the ones behind move.
TEST_F(OTSecPhaseTest, RelocationsMoveOrGo) {
    for (uint32_t offset : {0x14u, 0x24u, 0x26u, 0x34u}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
        relocations.setInstructionTop(relocations.getCount() - 1, offset);
    }
    OTTablePos bp = tree->addSymbolNode(pos[1]);
    ASSERT_EQ(at(bp)->createEditLists(), 1);
    OFFINF_KX cut{};
    cut.secoffset = 0x14;
    at(bp)->addDeletedItem(&cut);
    at(bp)->newSize = 0x0E;
    OTTablePos cp = tree->addSymbolNode(pos[2]);
    at(cp)->newOffset = 0x2E;
    phase.removeRelocations(*tree, piece(), subPos);
    std::vector<std::pair<uint32_t, uint32_t>> left;
    for (uint32_t i = 0; i < relocations.getCount(); ++i)
        left.push_back({relocations.get(i).offset(), relocations.getInstructionTop(i)});
    EXPECT_EQ(left, (std::vector<std::pair<uint32_t, uint32_t>>{{0x14, 0x14}, {0x24, 0x24}, {0x32, 0x32}}));
}

namespace {
// The pass's tree, counting the shifts asked of its symbol nodes.
struct CountingURTree : OTURUdTree {
    using OTURUdTree::OTURUdTree;
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override {
        ++m_asked;
        return OTURUdTree::refineShiftInSymbol(sub, direction, magnitude, offset, node);
    }
    uint32_t m_asked = 0;
};
}  // namespace

// A piece's relocations, in offset order, carry the shift of the stretch the
// one asked afresh found: a relocation every two bytes over A, which loses its
// first and last two bytes, B, which loses two inside, and C, grown to the
// piece's end, with an insertion at every two bytes of its first half and
// two deletions behind them, moves or goes as its offset asked alone says.
TEST_F(OTSecPhaseTest, RelocationsCarryTheShiftOfTheirStretch) {
    auto counting = std::make_unique<CountingURTree>(ot_testPassContext(), &kxTree);
    CountingURTree& t = *counting;
    tree = std::move(counting);
    tree->build(starts);
    std::vector<OFFINF_KX> edits;
    arrangeThreeStretches(edits);
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (uint32_t offset = 0; offset < 0x60; offset += 2) {
        OBRelocationTerm term;
        term.m_type = 1;
        term.m_offset = offset;
        ASSERT_EQ(relocations.add(subPos, &term, 1), 0u);
        relocations.setInstructionTop(relocations.getCount() - 1, offset);
        OTTablePos q = piece();
        int32_t direction = 0;
        uint32_t magnitude = 0;
        if (tree->OTUdTree::getShift(q, direction, magnitude, offset) != 1) continue;
        uint32_t now = direction < 0 ? offset - magnitude : offset + magnitude;
        want.push_back({now, now});
    }
    t.m_asked = 0;
    phase.removeRelocations(*tree, piece(), subPos);
    kxTree.itemsFrozen(false);
    sym[2].m_size = 0x10;
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (uint32_t i = 0; i < relocations.getCount(); ++i)
        got.push_back({relocations.get(i).offset(), relocations.getInstructionTop(i)});
    EXPECT_EQ(got, want);
    // Each stretch asks once: fewer questions than the 40 relocations over
    // the three nodes.
    EXPECT_LT(t.m_asked, 40u);
}

// The loads of a piece take the displacements a fresh translation of their
// literals' places gives, whatever carried place and stretch answered them:
// over A, which loses its first and last two bytes, B, which loses two
// inside, and C, grown to the piece's end, with an insertion at every two
// bytes of its first half and two deletions behind them, a load at every
// live two bytes of the object piece reads a place ahead, of each
// arrangement's distance and kind: the next words, across the next edits,
// or as far as the piece's end, MOV.W and MOV.L.
TEST_F(OTSecPhaseTest, LoadsTakeTheDisplacementsOfAFreshTranslation) {
    struct Arrangement {
        const char* what;
        uint8_t kind;  // 0 MOV.W, 1 MOV.L
        uint32_t (*disp)(uint32_t place);
    } arrangements[] = {
        {"the next words", 0, [](uint32_t) { return 0u; }},
        {"across the next edits", 0, [](uint32_t place) { return (place * 3) % 11; }},
        {"aligned longs", 1, [](uint32_t place) { return (place / 2) % 5; }},
        {"to the piece's end", 1, [](uint32_t place) { return (0x5C - ((place + 4) & ~3u)) / 4; }},
    };
    const std::set<uint32_t> deleted = {0x10, 0x11, 0x1E, 0x1F, 0x24, 0x25, 0x50, 0x51, 0x58, 0x59};
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.what);
        tree = std::make_unique<CountingURTree>(ot_testPassContext(), &kxTree);
        tree->build(starts);
        std::vector<OFFINF_KX> edits;
        arrangeThreeStretches(edits);

        freeChain();
        std::vector<MOVINF> loads(0x18);
        std::vector<uint8_t> want;
        std::vector<OFFINF_KX*> asked;
        const OTUdTreeSubNode* s = piece().as<OTUdTreeSubNode>();
        const uint32_t oldBase = s->secNode->oldAddress + s->oldOffset, newBase = s->secNode->newAddress + s->newOffset;
        auto fresh = [&](uint32_t base, int32_t displacement, uint32_t& now) {
            OTTablePos q = piece();
            int32_t d = 0;
            uint32_t m = 0;
            if (tree->translateAddress(q, d, m, base, displacement) != 1) return false;
            const uint32_t was = oldBase + base + uint32_t(displacement);
            now = d < 0 ? was - m : was + m;
            return true;
        };
        for (uint32_t place = 0x10; place < 0x40; place += 2) {
            MOVINF& m = loads[asked.size()];
            m.mov_kind = a.kind;
            m.mov_disp = static_cast<uint8_t>(a.disp(place));
            const uint32_t target = a.kind == 0 ? place + 4 + 2u * m.mov_disp : ((place + 4) & ~3u) + 4u * m.mov_disp;
            uint32_t newPC = 0, newTarget = 0;
            if (deleted.count(place) || deleted.count(target) || target >= 0x60 || !fresh(place, 0, newPC) ||
                !fresh(place, int32_t(target - place), newTarget))
                continue;
            newPC -= newBase;
            newTarget -= newBase;
            const uint32_t from = a.kind == 0 ? newPC + 4 : (newPC + 4) & ~3u;
            // A literal the edits bring behind its load, or out of its reach,
            // is the phase's internal error, not a case of this test.
            if (newTarget < from || ((newTarget - from) >> (a.kind == 0 ? 1 : 2)) > 255) continue;
            want.push_back(static_cast<uint8_t>((newTarget - from) >> (a.kind == 0 ? 1 : 2)));
            chain({{place - 0x10, 0, INST_MOV, 0}});
            rec.back()->off_infptr = &m;
            asked.push_back(rec.back());
        }
        ASSERT_GT(asked.size(), 12u);
        phase.updateOffinf(*tree, piece(), subPos);
        kxTree.itemsFrozen(false);
        sym[2].m_size = 0x10;
        for (size_t k = 0; k < asked.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "load " << k << " at " << std::hex << asked[k]->secoffset);
            EXPECT_EQ(static_cast<MOVINF*>(asked[k]->off_infptr)->mov_disp, want[k]);
            asked[k]->off_infptr = nullptr;
        }
        freeChain();
    }
}

// A load or branch whose target lies in the stretch the walk carried for it
// keeps its displacement untranslated; every other one is translated.  Over
// the three stretches' edits C, 0x30 bytes from 0x30, moves up 22 by 0x50,
// where two bytes go, and two more go at 0x58: its stretches 0x52..0x57 (up
// 20) and 0x5A..0x5F (up 18).  Each case walks a first load at 0x52, which
// leaves the translations' carried place and the walk's stretch there, and
// the case's record in offset order with it, and must give the displacement
// of a fresh translation of both ends, or the phase's internal error for a
// target in deleted bytes or out of the displacement's reach (a MOV.L whose
// move of 2 mod 4 puts its literal behind the load's new word).
TEST_F(OTSecPhaseTest, LoadsAndBranchesTakeTheDisplacementsOfAFreshTranslationOfBothEnds) {
    enum Kind { MOVW, MOVL, BRA };
    struct Case {
        const char* what;
        Kind kind;
        uint32_t place, target;  // in the section piece
    } cases[] = {
        {"a MOV.W, both ends in one stretch", MOVW, 0x52, 0x56},
        {"a MOV.W to the next stretch, over a deletion", MOVW, 0x52, 0x5C},
        {"a MOV.W to the deleted word just behind its stretch", MOVW, 0x52, 0x58},
        {"a MOV.W over C's insertions", MOVW, 0x3A, 0x44},
        {"a MOV.L in one stretch moved by 20", MOVL, 0x52, 0x54},
        {"a MOV.L over a deletion", MOVL, 0x52, 0x5C},
        {"a MOV.L to the next stretch", MOVL, 0x56, 0x5C},
        {"a MOV.L and its literal in one stretch under a shift of 2 mod 4", MOVL, 0x5A, 0x5C},
        {"a branch back in its stretch", BRA, 0x5E, 0x5A},
        {"a branch forward to its stretch's last word", BRA, 0x52, 0x56},
        {"a branch back over a deletion", BRA, 0x5E, 0x54},
        {"a branch to the deleted word just before its stretch", BRA, 0x5C, 0x58},
        {"a branch back over C's insertions", BRA, 0x52, 0x34},
        {"a branch forward from A to C", BRA, 0x14, 0x54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree = std::make_unique<CountingURTree>(ot_testPassContext(), &kxTree);
        tree->build(starts);
        std::vector<OFFINF_KX> edits;
        arrangeThreeStretches(edits);
        const OTUdTreeSubNode* s = piece().as<OTUdTreeSubNode>();
        const uint32_t oldBase = s->secNode->oldAddress + s->oldOffset, newBase = s->secNode->newAddress + s->newOffset;
        // A fresh translation's new place of an old one of the piece; false
        // when it has none (deleted code).
        auto fresh = [&](uint32_t place, uint32_t& now) {
            OTTablePos q = piece();
            int32_t d = 0;
            uint32_t m = 0;
            if (tree->translateAddress(q, d, m, place, 0) != 1) return false;
            now = (d < 0 ? oldBase + place - m : oldBase + place + m) - newBase;
            return true;
        };
        freeChain();
        MOVINF first{}, load{};
        first.mov_kind = 0;
        first.mov_disp = 0;  // 0x52 reads 0x56, both in the stretch
        JSRINF branch{};
        branch.jsr_kind = JSR_BRA;
        const bool firstAhead = c.place >= 0x52;
        auto chainFirst = [&] {
            chain({{0x52 - 0x10, 0, INST_MOV, 0}});
            rec.back()->off_infptr = &first;
        };
        if (firstAhead) chainFirst();
        uint32_t newPlace = 0, newTarget = 0;
        // Refused: the target deleted, or its fresh displacement out of reach.
        bool refused = !fresh(c.target, newTarget);
        ASSERT_TRUE(fresh(c.place, newPlace));
        int want = 0;
        if (c.kind == BRA) {
            branch.jsr_disp = static_cast<int16_t>((int32_t(c.target) - int32_t(c.place + 4)) / 2);
            want = (int32_t(newTarget) - int32_t(newPlace + 4)) / 2;
            chain({{c.place - 0x10, 0, INST_JSR, 0}});
            rec.back()->off_infptr = &branch;
            // The displacement is the decision here, not the word's encoding.
            delete sub->m_object;
            sub->m_object = nullptr;
        } else {
            load.mov_kind = c.kind == MOVL ? 1 : 0;
            const uint32_t from = c.kind == MOVL ? (c.place + 4) & ~3u : c.place + 4;
            const uint32_t newFrom = c.kind == MOVL ? (newBase + newPlace + 4) & ~3u : newBase + newPlace + 4;
            load.mov_disp = static_cast<uint8_t>((c.target - from) >> (c.kind == MOVL ? 2 : 1));
            ASSERT_EQ(from + (uint32_t(load.mov_disp) << (c.kind == MOVL ? 2 : 1)), c.target);
            const uint32_t reach = (newBase + newTarget - newFrom) >> (c.kind == MOVL ? 2 : 1);
            refused = refused || newBase + newTarget < newFrom || reach > 255;
            want = static_cast<int>(reach);
            chain({{c.place - 0x10, 0, INST_MOV, 0}});
            rec.back()->off_infptr = &load;
        }
        if (!firstAhead) chainFirst();
        const int before = c.kind == BRA ? branch.jsr_disp : load.mov_disp;
        auto r = runCaptured([&] { phase.updateOffinf(*tree, piece(), subPos); });
        kxTree.itemsFrozen(false);
        sym[2].m_size = 0x10;
        const int got = c.kind == BRA ? branch.jsr_disp : load.mov_disp;
        if (refused) {
            EXPECT_NE(r.first.find(c.kind == BRA ? "(8152)" : "(8151)"), std::string::npos) << r.first;
            EXPECT_EQ(got, before);
        } else {
            EXPECT_EQ(r.first, "");
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(first.mov_disp, 0);
        for (OFFINF_KX* k : rec) k->off_infptr = nullptr;
        freeChain();
        if (!sub->m_object) code();
    }
}

// Constants written as the piece's start plus an offset keep naming their
// places, and their relocations' addends follow: B deleted moves C's bytes
// 0x10 down, a place in A stays where it is.
TEST_F(OTSecPhaseTest, SectionConstantsFollowTheirPlaces) {
    at(tree->addSymbolNode(pos[1]))->newSize = 0;
    at(tree->addSymbolNode(pos[2]))->newOffset = 0x20;
    struct Case {
        int32_t before, after;
    } cases[] = {{0x14, 0x14}, {0x34, 0x24}, {0x3E, 0x2E}};
    std::vector<std::pair<uint8_t, int32_t>> made;
    for (const auto& c : cases) made.push_back({SC_MADE, c.before});
    std::vector<SCONST> constants;
    updateConstants(constants, made);
    if (HasFatalFailure()) return;
    for (size_t k = 0; k < constants.size(); ++k) {
        SCOPED_TRACE(cases[k].before);
        EXPECT_EQ(constants[k].sc_addend, cases[k].after);
        EXPECT_EQ(relocations.get(static_cast<uint32_t>(k)).term(0).m_addend, cases[k].after);
        EXPECT_EQ(constants[k].sc_flg & SC_NOPIECE, 0);
    }
}

// The piece's constants are translated together and written each in turn:
// a lone constant moves, one already done or without a piece stays as it
// is, and one whose place lies in no section loses its piece.
TEST_F(OTSecPhaseTest, SectionConstantsAskedTogetherEachTakeTheirOwnAnswer) {
    at(tree->addSymbolNode(pos[1]))->newSize = 0;
    at(tree->addSymbolNode(pos[2]))->newOffset = 0x20;
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, int32_t>> before;  // flags, offset
        std::vector<std::pair<uint8_t, int32_t>> after;
    } cases[] = {
        {"a lone constant", {{SC_MADE, 0x34}}, {{SC_MADE, 0x24}}},
        {"done, without a piece, moved",
         {{SC_MADE | SC_DONE, 0x34}, {SC_MADE | SC_NOPIECE, 0x34}, {SC_MADE, 0x3E}},
         {{SC_MADE | SC_DONE, 0x34}, {SC_MADE | SC_NOPIECE, 0x34}, {SC_MADE, 0x2E}}},
        {"in no section, then in C",
         {{SC_MADE, -0x100000}, {SC_MADE, 0x34}},
         {{SC_MADE | SC_NOPIECE, -0x100000}, {SC_MADE, 0x24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SCONST> constants;
        updateConstants(constants, c.before);
        if (HasFatalFailure()) return;
        for (size_t k = 0; k < constants.size(); ++k) {
            EXPECT_EQ(constants[k].sc_flg, c.after[k].first) << k;
            EXPECT_EQ(constants[k].sc_addend, c.after[k].second) << k;
            uint32_t index = relocations.getCount() - static_cast<uint32_t>(constants.size() - k);
            EXPECT_EQ(relocations.get(index).term(0).m_addend, c.after[k].second) << k;
        }
    }
}

// Every function deleted: the object piece is marked deleted, the piece and
// the section are empty and the section becomes one without bits.
TEST_F(OTSecPhaseTest, AnEmptiedSection) {
    freeChain();
    for (int k = 0; k < 3; ++k) {
        OTURUdTreeSymNode* n = at(tree->addSymbolNode(pos[k]));
        n->newOffset = 0x10;
        n->newSize = 0;
    }
    OTTablePos p = piece();
    p.as<OTUdTreeSubNode>()->newSize = 0;
    p.as<OTUdTreeSubNode>()->secNode->newSize = 0;
    section->m_type = 1;
    phase.run(*tree);
    EXPECT_EQ(record.sub_opt_inf & SUBINF_DELETED, SUBINF_DELETED);
    EXPECT_EQ(sub->m_size, 0u);
    EXPECT_EQ(section->m_size, 0u);
    EXPECT_EQ(section->m_type, 8u);
    EXPECT_EQ(OBStartManage::at(OBStartList::groupAt(starts.m_groups.getHeadPosition())->m_records.getHeadPosition())
                  ->m_size,
              0u);
}

// A record an optimizer made takes its place from its edit item.
TEST_F(OTSecPhaseTest, AMadeRecordTakesItsItemsPlace) {
    OTURUdTreeSymNode* b = at(tree->addSymbolNode(pos[1]));
    ASSERT_EQ(b->createEditLists(), 1);
    rec[2]->off_inst_kind = INST_ALIGN;
    OTUdEditItem* item = b->addChangedItem(rec[2]);  // the made record at 0x10
    item->newPosition = 0x2A;
    item->newSize = 6;
    phase.updateOffinf(*tree, piece(), subPos);
    EXPECT_EQ(rec[2]->secoffset, 0x2Au - 0x10);
    EXPECT_EQ(rec[2]->off_skip, 3);
    EXPECT_EQ(rec[2]->off_inf & OFF_MAKE_ON, 0);
}
}  // namespace

// The first update phase over a linked unit: gap sizes and the changes made
// for them, the families' fill bytes, the KX repairs that keep 4-byte
// literals aligned, the KX node writer, runs of deleted nodes and the code of
// a piece rebuilt without a deleted function.
#include <cstring>

#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/update/oc_updat.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
// Builds an update tree over the fixture's linked unit, gives its functions nodes, and checks what
// the first phase and the KX, WZ, VN and PQ utilities make of them: fill bytes, change lists, node
// sizes and rebuilt code. Most tests call one step directly, so they set the flags, sizes and edit
// lists that step reads beforehand; one test sends a deletion through the whole run. Functions A,
// B and C are entries 0, 1 and 2 of the fixture's pos, sym, opt and fn arrays, and an edit to
// these or to the shared test tables lasts until it is put back. Cases that loop build a new tree
// each time, because nodes keep their edits.
class OTPhase1Test : public OTUdTreeLinkTest {};

// A first phase whose per-symbol hook deletes the deleted nodes and writes
// the others with the KX node writer.
class TestPhase1 : public OTUdPhase1 {
public:
    // The utility goes to the base and is also kept under its KX type, since updateObjDepOnOpt
    // needs writeNodeCode. The tests declare the utility before the phase, so it outlives the
    // phase.
    explicit TestPhase1(OTUdPhase1UtilityKX* u) : OTUdPhase1(ot_testTables(), u), m_kx(u) {}
    // The flag is read once, before the run is handled: deleteDeletedRun can take UDSYM_DELETED
    // off a node it keeps as padding, and freeSymOpt has to follow for that node too.
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override {
        if (node.as<OTURUdTreeSymNode>()->flags & UDSYM_DELETED) {
            deleteDeletedRun(tree, node);
            freeSymOpt(node);
        }
    }
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override {
        m_kx->writeNodeCode(tree, node, out, oldCode, newCode);
    }
    OTUdPhase1UtilityKX* m_kx;
};

// Half-open, and each byte is its own offset cut to 8 bits. The fixture's code() fills the piece
// the same way, so range(0x26, 0x30) stands for the old code at those offsets, wherever it ends
// up.
std::vector<uint8_t> range(uint32_t from, uint32_t to) {
    std::vector<uint8_t> v;
    for (uint32_t k = from; k < to; ++k) v.push_back(uint8_t(k));
    return v;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
// The KX fill in the byte order that m_cpulittle 0 gives; expected bytes built from it hold only
// while the tables are big-endian.
const std::vector<uint8_t> kNop = {0x00, 0x09};

TEST_F(OTPhase1Test, FillPatternsOfTheFamilies) {
    OTUdPhase1UtilityKX kx;
    kx.initFillPattern(ot_testTables());
    EXPECT_EQ(std::vector<uint8_t>(kx.fillPattern(), kx.fillPattern() + 4), (std::vector<uint8_t>{0, 9, 0, 9}));
    // The byte order is read from the tables when the pattern is initialized, so the switch shows
    // only after another initFillPattern. The tables are shared, so the flag is set back to 0
    // below before other code uses them.
    ot_testTables().m_cpulittle = 1;
    kx.initFillPattern(ot_testTables());
    EXPECT_EQ(std::vector<uint8_t>(kx.fillPattern(), kx.fillPattern() + 4), (std::vector<uint8_t>{9, 0, 9, 0}));
    ot_testTables().m_cpulittle = 0;
    OTUdPhase1UtilityVN vn;
    OTUdPhase1UtilityWZ wz;
    OTUdPhase1UtilityPQ pq;
    vn.initFillPattern(ot_testTables());
    wz.initFillPattern(ot_testTables());
    pq.initFillPattern(ot_testTables());
    EXPECT_EQ(vn.fillPattern()[127], 0x00);
    EXPECT_EQ(wz.fillPattern()[127], 0x03);
    EXPECT_EQ(pq.fillPattern()[127], 0x04);
    // The instruction-alignment fill depends on its length: 3 bytes open with 0x0B and go on with
    // 0x03, while 2 bytes open with 0xEF. Plain alignment gets the common pattern itself, which
    // the pointer comparison further down checks.
    EXPECT_EQ(std::vector<uint8_t>(wz.getFillPattern(3, ORAL_INSTALIGN), wz.getFillPattern(3, ORAL_INSTALIGN) + 3),
              (std::vector<uint8_t>{0x0B, 0x03, 0x03}));
    EXPECT_EQ(wz.getFillPattern(2, ORAL_INSTALIGN)[0], 0xEF);
    EXPECT_EQ(wz.getFillPattern(3, ORAL_ALIGN), wz.fillPattern());
    // A fill longer than the KX pattern's 64 bytes repeats it.
    code();
    // Initialized again because the last call for kx was made with the little-endian setting.
    kx.initFillPattern(ot_testTables());
    kx.writeFill(sub->m_object, 0, 0x50);
    auto b = bytes();
    // 0x50 is 80 bytes, 16 more than the pattern holds, so the loop covers the point where it
    // starts over. The byte at 0x50 is the first behind the fill and must keep its old value.
    for (int k = 0; k < 0x50; ++k) ASSERT_EQ(b[k], k % 2 ? 0x09 : 0x00) << k;
    EXPECT_EQ(b[0x50], 0x50);
}

// WZ gap records of function B: a gap's new size from the code moved in
// front of it, and the changes that give it that size.
class OTPhase1GapTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        // The context's utility instance is released first so that getInstanceWZ can put a WZ one
        // in its place; the tests then reach it through OTUtility::instance.
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceWZ(ot_testPassContext());
        head.off_kind = OFFWZ_FUNCTION_HEAD;
        head.secoffset = 0x20;
        head.next = &gap;
        gap.off_kind = OFFWZ_GAP;
        gap.off_infptr = &info;
        gap.secsub_posp = subPos;
        info.record = &gap;
        // The gaps of B are found from this label record along next, so head must lead to gap. The
        // info record points back at its gap as well.
        opt[1].sym_lbl_offinfp = &head;
        wz.initFillPattern(ot_testTables());
    }
    // Writes the shared gap and info records before it asks, so the values of one call stay in
    // them for the next. A negative delta, for code removed in front of the gap, is passed as a
    // wrapped unsigned number.
    uint32_t size(uint8_t kind, uint32_t value, uint32_t offset, uint32_t delta, uint8_t next = 0) {
        info.ubytOrAlKind = kind;
        info.value = value;
        info.nextInstSize = next;
        gap.secoffset = offset;
        return wz.calcGapSize(OTUtility::instance(ot_testPassContext()), &gap, delta);
    }
    OFFINF_WZ head{}, gap{};
    OR_A_GAP_INF info{};
    OTUdPhase1UtilityWZ wz;
};

TEST_F(OTPhase1GapTest, GapSizes) {
    // Plain alignment rounds the moved offset up: 8 - 3 is 5, and 3 bytes lead to 8; 0x21 needs 15
    // to reach 0x30. Kind 2 fills up to an absolute offset: 0x30 + 4 is 0x34, and 0x0C bytes lead
    // to 0x40.
    struct Case {
        uint8_t kind;
        uint32_t value, offset, delta;
        uint8_t next;
        uint32_t want;
    } cases[] = {
        {ORAL_ALIGN, 4, 8, 0, 0, 0},    {ORAL_ALIGN, 4, 8, uint32_t(-3), 0, 3}, {ORAL_ALIGN, 16, 0x21, 0, 0, 15},
        {2, 0x40, 0x30, 4, 0, 0x0C},    {ORAL_INSTALIGN, 8, 6, 0, 3, 2},       {ORAL_INSTALIGN, 8, 5, 0, 3, 0},
        {ORAL_INSTALIGN, 4, 3, 0, 2, 1}, {ORAL_INSTALIGN, 4, 3, 0, 6, 1},       {ORAL_INSTALIGN, 8, 7, 0, 0, 0},
    };
    // Instruction alignment fills only when the next instruction would cross a boundary. With
    // value 8, 3 bytes at 6 would end at 9, so 2 bytes are put in; at 5 they end exactly at 8 and
    // need none. An instruction longer than the unit, 6 bytes against 4, still starts on a
    // boundary, and a next size of 0 asks for no fill.
    for (const Case& c : cases)
        EXPECT_EQ(size(c.kind, c.value, c.offset, c.delta, c.next), c.want)
            << int(c.kind) << " " << c.value << " " << c.offset;
    // Values that calcGapSize refuses with internal error 8161 and a text naming the reason. The
    // last one asks for offset 0x10 when the gap is already at 0x20, which would need a negative
    // size.
    struct Bad {
        uint8_t kind;
        uint32_t value;
        const char* text;
    } bad[] = {{ORAL_ALIGN, 0, "Align value is 0"},
               {ORAL_INSTALIGN, 2, "Illegal Align value"},
               {7, 4, "Illegal type ubytOrAlKind"},
               {2, 0x10, "Origin is passed"}};
    for (const Bad& b : bad) {
        auto r = runCaptured([&] { size(b.kind, b.value, 0x20, 0); });
        EXPECT_TRUE(r.second) << b.text;
        EXPECT_NE(r.first.find("(8161)"), std::string::npos) << r.first;
        EXPECT_NE(r.first.find(b.text), std::string::npos) << r.first;
    }
}

TEST_F(OTPhase1GapTest, ChangesForTheGapsOfAFunction) {
    // B is [0x20, 0x50) here, and each case first loses 2 bytes at 0x24. A gap at 0x28 then sits
    // at 0x26 and needs 2 bytes for alignment 4; one at 0x2A sits at 0x28 and needs none. The long
    // gap moves from 0x44 to 0x42 and needs 30 bytes up to 0x60, made as additions of 14, 14 and
    // 2.
    sym[1].m_size = 0x30;
    struct Case {
        const char* name;
        uint32_t align, gapOffset, gapSize;
        std::vector<std::pair<uint8_t, uint32_t>> want;  // generated changes {kind, size}
        uint32_t wantSize;
    } cases[] = {
        {"the gap opens", 4, 0x28, 0, {{COD_ADD, 2}}, 0x30},
        {"the gap keeps its size", 4, 0x28, 2, {}, 0x2E},
        {"the gap closes", 4, 0x2A, 2, {{COD_DEL, 2}}, 0x2C},
        {"a long gap in parts", 32, 0x44, 0, {{COD_ADD, 14}, {COD_ADD, 14}, {COD_ADD, 2}}, 0x30 - 2 + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new utility for each case, because m_removed is compared as a total and must not hold
        // the bytes of the case before.
        OTUdPhase1UtilityWZ fresh;
        fresh.initFillPattern(ot_testTables());
        info.ubytOrAlKind = ORAL_ALIGN;
        info.value = c.align;
        gap.secoffset = c.gapOffset;
        gap.off_gapsize = c.gapSize;
        gap.off_flg = 0;
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        OTTablePos b = t.addSymbolNode(pos[1]);
        CODCH cut{};
        cut.chg_flg = COD_DEL;
        cut.chg_ob_off = 0x24;
        cut.chg_old_sz = 2;
        CMPoolList changes(50);
        changes.addTail(&cut);
        EXPECT_EQ(fresh.updateGapsOfFunction(b, &changes), c.wantSize);
        std::vector<std::pair<uint8_t, uint32_t>> made;
        for (CMPosition p = changes.getHeadPosition(); p; p = p->m_next) {
            CODCH* ch = static_cast<CODCH*>(p->m_data);
            if (ch == &cut) {
                EXPECT_TRUE(made.empty());  // the generated ones follow the counted change
                continue;
            }
            // A generated change is marked as such, names its gap record and keeps the gap's old
            // offset, not the moved one; the parts of a long gap therefore share one offset.
            EXPECT_EQ(ch->chg_genflg & CHG_GEN_GAP, CHG_GEN_GAP);
            EXPECT_EQ(ch->chg_gaprecp, &gap);
            EXPECT_EQ(ch->chg_ob_off, c.gapOffset);
            made.push_back({ch->chg_flg, ch->chg_flg == COD_ADD ? ch->chg_new_sz : ch->chg_old_sz});
            if (ch->chg_flg == COD_ADD) {
                EXPECT_EQ(ch->chg_code[0], 0x03);
            }
            // Generated changes are heap blocks that the test has to free. The counted one lives
            // on the stack and is skipped above, so it never gets here.
            std::free(ch);
        }
        EXPECT_EQ(made, c.want);
        // The 2 bytes of the cut count in every case, and a gap that closes adds its own: 2 + 2
        // makes 4 there. Bytes added to a gap do not lower the total.
        EXPECT_EQ(fresh.m_removed, 2u + (c.want.empty() || c.want[0].first == COD_ADD ? 0 : c.want[0].second));
    }
    // A function without gaps: its own changes only, and still counted.
    gap.off_kind = 0;
    // With the kind cleared, the record behind the head no longer counts as a gap. The 4 added
    // bytes take B from 0x30 to 0x34, and the list keeps its single change.
    OTUdPhase1UtilityWZ fresh;
    OTUdTree t(ot_testPassContext(), &treeUtility);
    t.build(starts);
    CODCH grow{};
    grow.chg_flg = COD_ADD;
    grow.chg_ob_off = 0x22;
    grow.chg_new_sz = 4;
    CMPoolList changes(50);
    changes.addTail(&grow);
    EXPECT_EQ(fresh.updateGapsOfFunction(t.addSymbolNode(pos[1]), &changes), 0x34u);
    EXPECT_EQ(fresh.m_added, 4u);
    EXPECT_EQ(changes.getCount(), 1u);
}

TEST_F(OTPhase1GapTest, InstructionAlignmentChanges) {
    info.ubytOrAlKind = ORAL_INSTALIGN;
    gap.off_gapsize = 0;
    // A gap that appears is an addition and one that vanishes a deletion. From 1 to 3 bytes the
    // gap is replaced as a whole, since the fill's first byte depends on its length and bytes put
    // behind the old ones would not do.
    struct Case {
        uint32_t was, now;
        uint8_t kind;
    } cases[] = {{0, 3, COD_ADD}, {3, 0, COD_DEL}, {1, 3, COD_CHG}};
    for (const Case& c : cases) {
        gap.off_gapsize = c.was;
        CODCH* ch = wz.makeInstAlignChange(OTUtility::instance(ot_testPassContext()), &gap, &unitNode, c.now);
        ASSERT_TRUE(ch) << c.was;
        EXPECT_EQ(ch->chg_flg, c.kind) << c.was;
        EXPECT_EQ(ch->chg_old_sz, c.was);
        EXPECT_EQ(ch->chg_new_sz, c.now);
        if (c.now) {
            EXPECT_EQ(ch->chg_code[0], 0x0B);
        }
        std::free(ch);
    }
    // No change is made when the size stays the same, nor for a plain alignment gap, even though
    // that one would go from 2 to 3.
    gap.off_gapsize = 2;
    EXPECT_EQ(wz.makeInstAlignChange(OTUtility::instance(ot_testPassContext()), &gap, &unitNode, 2), nullptr);
    info.ubytOrAlKind = ORAL_ALIGN;
    EXPECT_EQ(wz.makeInstAlignChange(OTUtility::instance(ot_testPassContext()), &gap, &unitNode, 3), nullptr);
    info.ubytOrAlKind = ORAL_INSTALIGN;
    // The 2-byte gap at 0x20 stands directly in front of code at 0x22; an offset equal to the
    // gap's own is not behind it.
    gap.secoffset = 0x20;
    EXPECT_TRUE(wz.isGapBeforeCode(OTUtility::instance(ot_testPassContext()), &gap, 0x22));
    EXPECT_FALSE(wz.isGapBeforeCode(OTUtility::instance(ot_testPassContext()), &gap, 0x20));
}

// The size of the instruction an alignment gap goes in front of: that of
// the code a change puts there, or, behind deleted code, the instruction
// decoded from the piece.
TEST_F(OTPhase1GapTest, TheInstructionBehindTheGap) {
    const uint8_t add[] = {0x71, 0x11, 0x05}, unknown[] = {0x45, 0x00};
    const struct {
        const char* name;
        uint32_t deleted;   // two 2-byte deletions from here on, 0 none
        uint32_t count;     // 1 or 2 of them
        bool replaced;      // a 3-to-5-byte change behind them
        const uint8_t* put;  // bytes behind them, null none
        uint32_t putCount;
        uint8_t size;
        bool fails;
    } cases[] = {
        {"a change puts its own code there", 0, 0, true, nullptr, 0, 5, false},
        {"deleted code in front of a change", 0x20, 2, true, nullptr, 0, 5, false},
        {"deleted code in front of an instruction", 0x20, 2, false, add, 3, 3, false},
        {"deleted code up to the piece's end", 0x5C, 2, false, nullptr, 0, 0, false},
        {"bytes no form decodes", 0x20, 2, false, unknown, 2, 0, true},
        {"an instruction longer than the piece holds", 0x5A, 2, false, add, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        code();
        CODCH del[2]{}, repl{};
        CMPoolList changes(50);
        // Each deletion starts where the last one ended, so end finishes behind them: 0x20 becomes
        // 0x24, and 0x5C becomes 0x60, the end of the piece, where the size is 0. From 0x5A it
        // becomes 0x5E, which leaves 2 bytes for a 3-byte instruction and must fail.
        uint32_t end = c.deleted ? c.deleted : 0x24;
        for (uint32_t k = 0; k < c.count; ++k, end += 2) {
            del[k].chg_flg = COD_DEL, del[k].chg_ob_off = end, del[k].chg_old_sz = 2;
            changes.addTail(&del[k]);
        }
        if (c.replaced) {
            // Old and new size differ so that the expected 5 shows that the code put in is
            // measured, not the 3 bytes it replaces.
            repl.chg_flg = COD_CHG, repl.chg_ob_off = end, repl.chg_old_sz = 3, repl.chg_new_sz = 5;
            changes.addTail(&repl);
        }
        if (c.put) sub->m_object->setAt(end, c.put, c.putCount);
        // A value no case expects, so that a result of 0 can be told from a call that returned
        // nothing.
        uint8_t size = 0xEE;
        auto r = runCaptured([&] { size = wz.getNextCodeSizeOfInstAlign(changes.getHeadPosition(), &record, &changes); });
        EXPECT_EQ(r.second, c.fails) << r.first;
        if (c.fails) {
            EXPECT_NE(r.first.find("(8161)"), std::string::npos) << r.first;
        } else {
            EXPECT_EQ(size, c.size);
        }
    }
}

// --- The KX node writer over B [0x20, 0x30) of the piece's code.
TEST_F(OTPhase1Test, TheKxNodeWriter) {
    struct Case {
        const char* name;
        int edit;  // 0 a deletion at 0x24, 1 a gap literal at 0x28, 2 padding only
        uint32_t newSize;
        std::vector<uint8_t> want;
    } cases[] = {
        {"a deletion", 0, 0x0E, cat({range(0x20, 0x24), range(0x26, 0x30)})},
        {"an inserted gap literal", 1, 0x12, cat({range(0x20, 0x28), kNop, range(0x28, 0x30)})},
        {"padding", 2, 0x12, cat({range(0x20, 0x30), kNop})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeChain();
        standardChain();
        code();
        OTUdPhase1UtilityKX kx;
        kx.initFillPattern(ot_testTables());
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        OTTablePos bp = t.addSymbolNode(pos[1]);
        OTURUdTreeSymNode* b = at(bp);
        ASSERT_EQ(b->createEditLists(), 1);
        // Record offsets count within the object, which starts at 0x10 in the piece: 0x14 is piece
        // offset 0x24 and 0x18 is 0x28.
        OFFINF_KX cut{}, lit{};
        cut.secoffset = 0x14;
        lit.secoffset = 0x18;
        lit.off_inst_kind = INST_LITR;
        // A record made by the optimizer has no bytes in the old code, so the writer puts the fill
        // there: the 2 bytes of kNop, in front of the old code from 0x28 on.
        lit.off_inf = OFF_MAKE_ON;
        if (c.edit == 0) b->addDeletedItem(&cut);
        if (c.edit == 1) b->addInsertedItem(&lit);
        if (c.edit == 2) b->padding = 2;
        // The writer runs outside a phase here, so the test supplies the size that goes with the
        // edit: 0x10 less 2 for the deletion, 0x10 plus 2 for the literal or the padding. The
        // offset moves on by this size.
        b->newSize = c.newSize;
        std::vector<uint8_t> none(0x60, 0xEE);
        OBObject out(none.data(), uint32_t(none.size()));
        // This variable hides the fixture's at() for the rest of the loop body, so b has to be
        // fetched before it.
        uint32_t at = 0x20;
        kx.writeNodeCode(t, bp, at, sub->m_object, &out);
        EXPECT_EQ(at, 0x20 + c.newSize);
        std::vector<uint8_t> got(c.newSize);
        out.getAt(0x20, got.data(), c.newSize);
        EXPECT_EQ(got, c.want);
        // Without old code the offset moves all the same.
        uint32_t blind = 0x20;
        kx.writeNodeCode(t, bp, blind, nullptr, &out);
        EXPECT_EQ(blind, 0x20 + c.newSize);
    }
}

// --- Runs of deleted nodes in a piece aligned to 4.
TEST_F(OTPhase1Test, RunsOfDeletedNodes) {
    // B starts at 0x20. With 6 bytes it ends at 0x26, and when C at 0x28 is seen the run takes in
    // the 2 bytes between them, 8 in all, and nothing stays. When C is not seen only 6 bytes are
    // known, so 2 stay as padding and the code behind moves by 4, a multiple of the piece's
    // alignment.
    struct Case {
        const char* name;
        uint32_t bSize;
        bool cLinked;  // C is a symbol the walks see
        uint32_t wantOldSize, wantNewSize, wantFlags;
        bool wantRemoval;
    } cases[] = {
        {"reaches the next symbol", 6, true, 8, 0, UDSYM_CREATED | UDSYM_DELETED, false},
        {"no next symbol: padding", 6, false, 6, 2, UDSYM_CREATED | UDSYM_KEPT_PAD, true},
        {"a multiple of the alignment", 8, true, 8, 0, UDSYM_CREATED | UDSYM_DELETED, false},
    };
    sub->m_align = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeChain();
        standardChain();
        // The list is emptied so that the new term gets index 0, which the setOptimizeInfo calls
        // rely on. Its offset 0x22 lies inside B.
        relocations.deleteAll();
        OBRelocationTerm term;
        term.m_type = 1;
        term.m_offset = 0x22;
        ASSERT_EQ(relocations.add(subPos, &term, 1), 0u);
        // Only the case that leaves padding marks the relocation here. The record lives on this
        // case's stack, so it is detached again at the end of the loop body.
        REL_OPT relOpt{};
        relocations.setOptimizeInfo(0, &relOpt);
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceKX(ot_testPassContext());
        sym[1].m_size = c.bSize;
        sym[2].m_value = 0x28;
        // Status 0x01 hides C from the walks while its record and its offset stay as they are.
        sym[2].m_status = c.cLinked ? 0 : 0x01;
        OTUdPhase1UtilityKX kx;
        TestPhase1 phase(&kx);
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        OTTablePos bp = t.addSymbolNode(pos[1]);
        at(bp)->flags |= UDSYM_DELETED;  // as the pass marks it: no bytes left
        at(bp)->newSize = 0;
        // Called directly and not through onSymbolNode, so freeSymOpt does not run and the checks
        // see the work of this step alone.
        phase.deleteDeletedRun(t, bp);
        EXPECT_EQ(at(bp)->oldSize, c.wantOldSize);
        EXPECT_EQ(at(bp)->newSize, c.wantNewSize);
        EXPECT_EQ(at(bp)->flags & (UDSYM_CREATED | UDSYM_DELETED | UDSYM_KEPT_PAD), c.wantFlags);
        EXPECT_EQ((relOpt.rel_opt_accinf & 0x20) != 0, c.wantRemoval);
        EXPECT_EQ((rec[3]->off_inf & DEL_ON) != 0, true);  // B's code is gone either way
        relocations.setOptimizeInfo(0, nullptr);
    }
    sym[2].m_status = 0;
}

// A deleted function's calls of an operating-system service, as the call
// graph lists them, give back their references; other calls do not.
TEST_F(OTPhase1Test, ADeletedFunctionGivesBackItsServiceCalls) {
    SNI_OWN service{};
    // This mark is what makes a call to C count as a service call; A has none, so its count of 1
    // must stay although B calls it too.
    service.sni_own_rtos_info = 1;
    fn[2].sni_own_p = &service;  // C is the service
    const struct {
        const char* name;
        uint32_t refs;
        uint32_t want;
        bool fails;
    } cases[] = {{"a referenced service", 2, 1, false}, {"a service without references", 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From 2 the count drops to 1. From 0 the call must stop with internal error 8161 and
        // leave the count at 0, not wrap it round.
        opt[2].ref_cnt = c.refs;
        opt[0].ref_cnt = 1;
        PQ_OWN own{};
        PQ_CALL toService{}, toA{};
        toService.pq_call_sym_pos = pos[2];
        toA.pq_call_sym_pos = pos[0];
        own.pq_own_calls.addTail(&toA);
        own.pq_own_calls.addTail(&toService);
        opt[1].pq_ownp = &own;
        OTUdPhase1UtilityKX kx;
        TestPhase1 phase(&kx);
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        OTTablePos bp = t.addSymbolNode(pos[1]);
        at(bp)->flags |= UDSYM_DELETED;
        auto r = runCaptured([&] { phase.freeSymOpt(bp); });
        EXPECT_EQ(r.second, c.fails) << r.first;
        if (c.fails) {
            EXPECT_NE(r.first.find("(8161)"), std::string::npos) << r.first;
        }
        EXPECT_EQ(opt[2].ref_cnt, c.want);
        EXPECT_EQ(opt[0].ref_cnt, 1u);
        EXPECT_EQ(own.pq_own_calls.getCount(), 2u);
        // The owner record and its two calls live on this case's stack, so the symbol lets go of
        // them and the list is emptied before they disappear. The phase itself leaves both calls
        // in the list.
        opt[1].pq_ownp = nullptr;
        own.pq_own_calls.removeAll();
    }
    // The service record is local to this test, so the fixture must not keep its address.
    fn[2].sni_own_p = nullptr;
}

// A deleted function is cut out of the piece's code, the piece and the
// section shrink, and a piece without nodes keeps its size.
TEST_F(OTPhase1Test, ThePieceIsRebuiltWithoutADeletedFunction) {
    code();
    sub->m_align = 4;
    OTUdPhase1UtilityKX kx;
    TestPhase1 phase(&kx);
    OTUdTreeUtilityKX kxTree;
    KxTree t(&kxTree);
    t.build(starts);
    OTTablePos bp = t.addSymbolNode(pos[1]);
    ASSERT_EQ(at(bp)->createEditLists(), 1);
    at(bp)->flags |= UDSYM_DELETED;
    // A deleted node must carry size 0: the phase places what follows by the new sizes, which is
    // how C comes to 0x20.
    at(bp)->newSize = 0;
    OTTablePos cp = t.addSymbolNode(pos[2]);
    ASSERT_EQ(at(cp)->createEditLists(), 1);
    // Taken from the heap because the phase removes it from the deleted symbol; the pointer must
    // be null after the run.
    LCONST* lc = static_cast<LCONST*>(std::calloc(1, sizeof(LCONST)));
    opt[1].lconstptr = lc;
    // The whole path: the hook handles the deleted node, the writer builds the code of the others,
    // and the sizes pass up to the piece and the section. 0x10 bytes go, a multiple of the
    // alignment, so no padding stays and 0x60 becomes 0x50.
    phase.run(t);
    OTUdTreeSubNode* p = at(bp)->subNode;
    EXPECT_EQ(p->newSize, 0x50u);
    EXPECT_EQ(p->secNode->newSize, 0x50u);
    EXPECT_EQ(at(cp)->newOffset, 0x20u);
    EXPECT_EQ(bytes(), cat({range(0, 0x20), range(0x30, 0x60)}));
    EXPECT_EQ(opt[1].sym_opt_showinf & SHOWINF_DEL_SYM, SHOWINF_DEL_SYM);
    EXPECT_EQ(opt[1].lconstptr, nullptr);
    EXPECT_EQ(p->secNode->spare, 1);
}

// --- Literals of the function behind a shrunk one.  A [0x10, 0x20) loses 2
// bytes; B's first 4-byte literal sits at object 0x18 (piece 0x28).
class OTLiteralRepairTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        sub->m_align = 4;
    }
    // Both forms have five records, so rec[2] is the one at 0x16 and rec[3] the literal either
    // way. With gapBefore, rec[2] is a 2-byte fill that can be taken out; otherwise it is a label
    // and a fill has to be put in.
    void pool(bool gapBefore) {
        freeChain();
        chain({{0x00, 0, INST_LABEL, 0}, {0x10, 0, INST_LABEL, 0}});
        if (gapBefore) chain({{0x16, 0, 0, 0, FILL}});
        else chain({{0x16, 0, INST_LABEL, 0}});
        chain({{0x18, 0, 0, 0, ADDR4}, {0x20, 0, INST_LABEL, 0}});
    }
    OTURUdTreeSymNode* repair(OTUdTree& t, uint32_t shrink) {
        OTTablePos ap = t.addSymbolNode(pos[0]);
        EXPECT_EQ(at(ap)->createEditLists(), 1);
        // A's size is set by hand instead of through edits, as the repair needs only the shift
        // that the functions behind A get. The edit lists must exist all the same, since A itself
        // may take a change.
        at(ap)->newSize = 0x10 - shrink;
        kx.initFillPattern(ot_testTables());
        kx.keepLiteralAlignment(t, ap);
        return at(ap);
    }
    OTUdPhase1UtilityKX kx;
};

TEST_F(OTLiteralRepairTest, AGapLiteralComesOrGoes) {
    for (bool gapBefore : {false, true}) {
        SCOPED_TRACE(gapBefore);
        pool(gapBefore);
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        repair(t, 2);
        OTTablePos bp = OTUtility::findEntryByKey(subNode(), pos[1]);
        // The repair gives B a node behind A's, so B is the last one in the table; the symbol
        // check below confirms it.
        bp = t.findSubNode(t.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub)
                 .as<OTUdTreeSubNode>()
                 ->symTable->getTailPosition();
        ASSERT_FALSE(bp.isNull());
        OTURUdTreeSymNode* b = at(bp);
        EXPECT_EQ(b->symbol, pos[1]);
        EXPECT_EQ(b->newOffset, 0x1Eu);
        // The shift of 2 would take the literal from 0x28 to 0x26. Without the fill it lands on
        // 0x24, and with a new one at 0x26 it is back at 0x28; both are multiples of 4.
        if (gapBefore) {
            ASSERT_EQ(b->deletedItems->getCount(), 1u);
            EXPECT_EQ(rec[2]->off_inf & DEL_ON, DEL_ON);
            EXPECT_EQ(static_cast<const OTUdEditItem*>(b->deletedItems->getHeadPosition()->m_data)->newPosition,
                      0x26u - 2);
        } else {
            ASSERT_EQ(b->insertedItems->getCount(), 1u);
            auto* item = static_cast<const OTUdEditItem*>(b->insertedItems->getHeadPosition()->m_data);
            EXPECT_EQ(item->newPosition, 0x26u);
            EXPECT_EQ(item->oldPosition, 0x28u);
            EXPECT_EQ(item->record, rec[2]->next);  // in front of the literal
            EXPECT_EQ(item->record->next, rec[3]);
        }
    }
}

// A 4-byte literal that opens its function has no record before it: the
// gap literal goes in front of it all the same.
TEST_F(OTLiteralRepairTest, ALiteralThatOpensItsFunction) {
    freeChain();
    chain({{0x00, 0, INST_LABEL, 0}, {0x10, 0, 0, 0, ADDR4}, {0x14, 0, INST_LABEL, 0}, {0x20, 0, INST_LABEL, 0}});
    OTUdTree t(ot_testPassContext(), &treeUtility);
    t.build(starts);
    repair(t, 2);
    OTTablePos bp = OTUtility::findEntryForObject(t, sub, pos[1]);
    ASSERT_FALSE(bp.isNull());
    ASSERT_EQ(at(bp)->insertedItems->getCount(), 1u);
    auto* item = static_cast<const OTUdEditItem*>(at(bp)->insertedItems->getHeadPosition()->m_data);
    // B now starts at 0x1E, so the fill takes that place and the literal behind it returns to
    // 0x20. The new record has the literal's own object offset 0x10, and only its place in the
    // chain puts it first.
    EXPECT_EQ(item->newPosition, 0x1Eu);
    EXPECT_EQ(item->oldPosition, 0x20u);
    EXPECT_EQ(rec[0]->next, item->record);  // between A's code and the literal
    EXPECT_EQ(item->record->next, rec[1]);
    EXPECT_EQ(item->record->secoffset, 0x10u);
}

TEST_F(OTLiteralRepairTest, WhatIsLeftAlone) {
    // A shift by 4 keeps the literal aligned, so B gets no node and A stays at 0x0C. A node that B
    // already has is not repaired here: the count of 2 includes it, and A stays at 0x0E. If B is
    // forbidden, A takes the 2 bytes of fill itself and is 0x10 long again, which cancels the
    // shift.
    struct Case {
        const char* name;
        uint32_t shrink;
        bool bNode, forbid;
        uint32_t wantNodes, wantASize;
    } cases[] = {
        {"a shift by 4", 4, false, false, 1, 0x0C},
        {"B has a node already", 2, true, false, 2, 0x0E},
        {"B may not be edited: A grows", 2, false, true, 1, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool(false);
        opt[1].sym_opt_forbid = c.forbid ? 1 : 0;
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        if (c.bNode) t.addSymbolNode(pos[1]);
        OTURUdTreeSymNode* a = repair(t, c.shrink);
        EXPECT_EQ(a->subNode->symTable->getCount(), c.wantNodes);
        EXPECT_EQ(a->newSize, c.wantASize);
        if (c.forbid) {
            ASSERT_EQ(a->changedItems->getCount(), 1u);
            auto* item = static_cast<const OTUdEditItem*>(a->changedItems->getHeadPosition()->m_data);
            // The fill goes to A's new end, 0x10 + 0x0E, which is 0x1E, and is listed among A's
            // changed items, not its inserted ones.
            EXPECT_EQ(item->newPosition, 0x10u + 0x0E);
            EXPECT_EQ(item->record->off_inst_kind, INST_LITR);
        }
    }
    opt[1].sym_opt_forbid = 0;
}
}  // namespace

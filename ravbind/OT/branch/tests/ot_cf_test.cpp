// The branch pass's form decision: a KX jump through a register takes the
// PC-relative form only where the displacement reaches with room for the
// alignment fill that the edits may add in front of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "OB/ob_sect.h"
#include "OT/branch/cf_main.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/string/sr_main.h"
#include "OT/update/oc_updat.h"

namespace {
TEST(OTCFKindCheck, TheReachLeavesRoomForTheLargestAlignment) {
    struct Case {
        uint32_t kind;
        int32_t d;
        uint32_t align;
        uint16_t form;
        uint32_t newKind;
    } cases[] = {
        {JSR_JSR | JSR_FUNCTION_CALL, 4092, 4, 1, JSR_BSR | JSR_FUNCTION_CALL},
        {JSR_JSR, 4094, 4, 0, JSR_JSR},
        {JSR_JSR, -4094, 4, 1, JSR_BSR},
        {JSR_JSR, -4096, 4, 0, JSR_JSR},
        {JSR_JMP, 0, 4, 2, JSR_BRA},
        {JSR_JMP, 4080, 16, 2, JSR_BRA},
        {JSR_JMP, 4082, 16, 0, JSR_JMP},
        {JSR_JSR, -4082, 16, 1, JSR_BSR},
        {JSR_JSR, -4084, 16, 0, JSR_JSR},
        {JSR_JSR, 100, 1, 0, JSR_JSR},
        {JSR_JSR, 100, 4096, 0, JSR_JSR},
        {JSR_BSR, 100, 4, 0, JSR_BSR},
        {JSR_JSRN, 100, 4, 0, JSR_JSRN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " d " << c.d << " align " << c.align);
        uint32_t kind = 0;
        EXPECT_EQ(cf_kindchk_prs_2(c.kind, c.d, c.align, kind), c.form);
        EXPECT_EQ(kind, c.newKind);
    }
}
}  // namespace

#include "OB/ob_reloc.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/update/ot_udsymphase.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
// A calls C through a literal: MOV.L @(disp,PC),R1; JSR @R1; NOP; RTS; NOP,
// the literal, holding C's address, at 0x0C of the object piece.  The rest
// of the piece is NOP.
class OTCFTest : public OTUdTreeLinkTest {
protected:
    // Whether a description of the piece walks its code, which a kept state
    // spares: the codec's current record is set to a BRA, which no walk here
    // reads, and a walk leaves its last word's record there instead.
    // The chain's load, jump and literal word, the code's word at 0x1E made
    // 0x1030 for the tests of the records' order.
    std::array<OFFINF_KX*, 3> loadJumpWord() {
        const uint8_t low[] = {0x10, 0x30};
        sub->m_object->setAt(0x1E, low, 2);
        return {rec[0], rec[1], rec[2]};
    }
    // The piece's chain laid anew in the given order (for each case of a
    // table: the records a description made go with it).
    void relink(const std::vector<OFFINF_KX*>& order) {
        record.sub_opt_offinftopp = order.front();
        for (size_t k = 0; k + 1 < order.size(); ++k) order[k]->next = order[k + 1];
        order.back()->next = nullptr;
        record.sub_opt_offinfendp = order.back();
    }
    // The live records of the piece's chain.
    uint32_t liveRecords() const {
        uint32_t n = 0;
        for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next) n += (r->off_inf & DEL_ON) ? 0 : 1;
        return n;
    }
    // The walk's answer and the records it would make, then the
    // description's answer and the records it made.
    void expectDescription(const OTPassContext& cx, bool answer, uint32_t made) {
        uint32_t wouldMake = 99;
        EXPECT_EQ(cf_describePieceWalk(cx, &record, wouldMake), answer);
        if (answer) {
            EXPECT_EQ(wouldMake, made);
        }
        const uint32_t before = liveRecords();
        EXPECT_EQ(cf_describePiece(cx, &record), answer);
        EXPECT_EQ(liveRecords(), before + (answer ? made : 0));
    }
    bool describeWalks(const OTPassContext& cx) {
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));
        EXPECT_TRUE(cf_describePiece(cx, &record));
        return oc_lastKxRecord(ot_testTables()).kx_op != oc_narrowRecord_kx(0xA000)->kx_op;
    }
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        ot_testTables().m_cpulittle = 0;
        savedCpu = ot_testTables().m_cpumod;
        ot_testTables().m_cpumod = 0x120;  // the codec decodes KX code
        filePos = model.m_objectFiles.m_files.addTail(file.get());
        sub->m_module = modulePos;
        mdl.mdl_inf = MDL_IOPINC;
        oc_setMdlOpt(file.get(), &mdl);
        record.sub_opt_inf = SUBINF_COMPILER;
        freeChain();
        chain({{0x00, 0, INST_MOV, 2}, {0x02, 0, INST_JSR, 4}, {0x0C, 0, 0, 0, ADDR4}});
        for (OFFINF_KX* r : rec) {
            r->objfil_posp = &unitNode;
            r->obsecsub_posp = record.sub_opt_obobsub_posp;
            r->secsub_posp = subPos;
        }
        mov.mov_kind = 1;
        mov.mov_disp = 2;  // (0x12 & ~3) + 4 + 8 = 0x1C
        mov.mov_jmprefcnt = 1;
        mov.mov_litroffp = rec[2];
        rec[0]->off_infptr = &mov;
        call.jsr_kind = call.jsr_kindc = JSR_JSR | JSR_FUNCTION_CALL;
        call.jsr_secoffset = 0x02;
        call.jsr_movoffp = rec[0];
        rec[1]->off_infptr = &call;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = pos[2];
        literal()->litr_reltbl_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x1C, &t, 1, 0);
        uint16_t words[0x60 / 2];
        for (uint16_t& w : words) w = 0x0009;
        const uint16_t a[] = {0xD102, 0x410B, 0x0009, 0x000B, 0x0009, 0x0009, 0x0000, 0x1030};
        for (size_t k = 0; k < sizeof a / sizeof a[0]; ++k) words[0x10 / 2 + k] = a[k];
        uint8_t bytes[0x60];
        for (int k = 0; k < 0x30; ++k) {
            bytes[2 * k] = uint8_t(words[k] >> 8);
            bytes[2 * k + 1] = uint8_t(words[k]);
        }
        delete sub->m_object;
        sub->m_object = new OBObject(bytes, sizeof bytes);
        cfTree = std::make_unique<OTCFUdTreeKX>(ot_testPassContext(), &kxTree);
        cfTree->build(starts);
    }
    void TearDown() override {
        ot_testTables().m_cpumod = savedCpu;
        model.m_objectFiles.m_files.removeAt(filePos);
        sub->m_module = nullptr;
        oc_setMdlOpt(file.get(), nullptr);
        cfTree.reset();
        for (OFFINF_KX* r : rec)
            if (!(r->off_inst_kind & INST_LITR)) r->off_infptr = nullptr;
        OTUdTreeLinkTest::TearDown();
    }
    // The piece made ADD #1,R0; BRA to the next; ADD #2,R0; RTS; NOP, the
    // BRA's record (bra) the chain's one.
    void braToTheNext(JSRINF& bra) {
        freeChain();
        chain({{0x02, 0, INST_JSR, 4}});
        rec[0]->objfil_posp = &unitNode;
        rec[0]->obsecsub_posp = record.sub_opt_obobsub_posp;
        rec[0]->secsub_posp = subPos;
        bra.jsr_kind = bra.jsr_kindc = JSR_BRA;
        bra.jsr_secoffset = 0x02;
        rec[0]->off_infptr = &bra;
        const uint8_t code[] = {0x70, 0x01, 0xA0, 0x00, 0x70, 0x02, 0x00, 0x0B, 0x00, 0x09};
        sub->m_object->setAt(0x10, code, sizeof code);
        sub->m_object->setAt(0x1C, reinterpret_cast<const uint8_t*>("\x00\x09\x00\x09"), 4);
    }
    LITRINF* literal() { return static_cast<LITRINF*>(rec[2]->off_infptr); }
    uint16_t wordAt(uint32_t at) {
        uint8_t b[2] = {};
        sub->m_object->getAt(at, b, 2);
        return uint16_t(b[0] << 8 | b[1]);
    }
    void runPhases() {
        OTUdPhase1UtilityKX phase1Utility;
        OTUdSymPhaseUtilityKX symUtility;
        OTUdSecPhaseUtilityKX secUtility;
        OTURUdPhase1KX phase1(ot_testTables(), &phase1Utility, &kxTree);
        OTUdSymPhase symbols(&symUtility);
        OTURUdSecPhase sections(&secUtility, &starts);
        sections.m_treeForLabels = cfTree.get();
        phase1.run(*cfTree);
        for (int k = 0; k < 3; ++k) symbols.updateDefinedSymbol(*cfTree, &sym[k], pos[k]);
        sections.run(*cfTree);
    }
    MOVINF mov{};
    JSRINF call{};
    uint32_t savedCpu = 0;
    MDL_OPT mdl{};
    CMPosition filePos = nullptr;
    OTUdTreeUtilityKX kxTree;
    std::unique_ptr<OTCFUdTreeKX> cfTree;
};

// The call becomes a BSR; its load and its literal go with the literal's
// relocation, and the BSR reaches C where the update put it.
TEST_F(OTCFTest, ACallWithinReachBecomesABsrAndItsLoadAndLiteralGo) {
    OTCFOptKX o(ot_testPassContext());
    o.optimizeDepOnCpu_inOBS(*cfTree, &record);
    EXPECT_EQ(o.shortenedCount(), 1u);
    EXPECT_EQ(o.deletedBytes(), 6u);
    EXPECT_EQ(call.jsr_kind, JSR_BSR | JSR_FUNCTION_CALL);
    EXPECT_EQ(call.jsr_symtbl_posp, pos[2]);
    EXPECT_EQ(call.jsr_movoffp, nullptr);
    EXPECT_EQ(rec[0]->off_inf & DEL_ON, DEL_ON);
    EXPECT_EQ(rec[2]->off_inf & DEL_ON, DEL_ON);
    runPhases();
    EXPECT_EQ(relocations.getCount(), 0u);
    EXPECT_EQ(sym[2].m_value, 0x30u - 6);
    EXPECT_EQ(wordAt(0x10), 0xB000 | ((0x30 - 6 - 0x14) / 2));
    EXPECT_EQ(wordAt(0x12), 0x0009);
    EXPECT_EQ(wordAt(0x14), 0x000B);
}

// A call that another jump shares the load with keeps the load; a call to
// a target beyond reach, or out of a function that forbids the pass's
// changes, stays as it is.
TEST_F(OTCFTest, WhatKeepsACallOrItsLoad) {
    struct Case {
        const char* name;
        bool shortened, loadGoes;
    } cases[] = {
        {"the load serves another jump", true, false},
        {"the target lies beyond reach", false, false},
        {"the caller forbids branch changes", false, false},
    };
    // The load's cells: the call's in front of the other jump's, which stays.
    OFFINF_KX otherJump{};
    OFFINF_CELL otherCell{}, callCell{};
    otherCell.offinfp = &otherJump;
    callCell.offinfp = rec[1];
    callCell.next = &otherCell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTCFOptKX o(ot_testPassContext());
        switch (&c - cases) {
        case 0:
            mov.mov_jmprefcnt = 2;
            mov.mov_jmpoffp = &callCell;
            break;
        case 1: sym[2].m_value = 0x30 + 0x2000; break;
        default: opt[0].sym_opt_forbid = SYM_BRA_FORBID; break;
        }
        o.optimizeDepOnCpu_inOBS(*cfTree, &record);
        EXPECT_EQ(o.shortenedCount(), c.shortened ? 1u : 0u);
        EXPECT_EQ((rec[0]->off_inf & DEL_ON) != 0, c.loadGoes);
        EXPECT_EQ(wordAt(0x12), c.shortened ? 0xB000 | ((0x30 - 0x16) / 2) : 0x410B);
        if (&c == cases) {
            EXPECT_EQ(static_cast<OFFINF_CELL*>(mov.mov_jmpoffp), &otherCell);
            EXPECT_EQ(otherCell.next, nullptr);
        }
        // back to the first state
        mov.mov_jmpoffp = nullptr;
        mov.mov_jmprefcnt = 1;
        sym[2].m_value = 0x30;
        opt[0].sym_opt_forbid = 0;
        call.jsr_kind = JSR_JSR | JSR_FUNCTION_CALL;
        call.jsr_movoffp = rec[0];
        sub->m_object->setAt(0x12, reinterpret_cast<const uint8_t*>("\x41\x0B"), 2);
    }
}

// A BRA whose target is the instruction behind its delay slot goes; the
// delay-slot instruction stays and runs as before.
TEST_F(OTCFTest, ABraToTheNextInstructionIsDeleted) {
    JSRINF bra{};
    braToTheNext(bra);
    OTCFOptKX o(ot_testPassContext());
    o.optimizeDepOnCpu_inOBS(*cfTree, &record);
    EXPECT_EQ(o.deletedBytes(), 2u);
    EXPECT_EQ(rec[0]->off_inf & DEL_ON, DEL_ON);
    runPhases();
    EXPECT_EQ(wordAt(0x10), 0x7001);
    EXPECT_EQ(wordAt(0x12), 0x7002);
    EXPECT_EQ(wordAt(0x14), 0x000B);
    rec[0]->off_infptr = nullptr;
}

// The word a change writes for a jump in its kind, in either byte order: the
// displacement goes into the low byte, for BSR and BRA its high bits into
// the low nibble of the high byte; a kind without a template is an internal
// error and fills nothing.
TEST_F(OTCFTest, TheChangeRecordCarriesTheJumpWordInTheLinksByteOrder) {
    struct Case {
        uint32_t kind;
        int32_t d;
        uint8_t big[2];
        bool filled;
    } cases[] = {
        {JSR_BRA, 0x1FFE, {0xAF, 0xFF}, true},   {JSR_BSR | JSR_FUNCTION_CALL, -4, {0xBF, 0xFE}, true},
        {JSR_BSR, 0x200, {0xB1, 0x00}, true},    {JSR_BT, 0x10, {0x89, 0x08}, true},
        {JSR_BF, -2, {0x8B, 0xFF}, true},        {JSR_BTS, 6, {0x8D, 0x03}, true},
        {JSR_BFS, 0, {0x8F, 0x00}, true},        {JSR_BSRF, 0x40, {0x00, 0x03}, true},
        {JSR_BRAF, 0x40, {0x00, 0x23}, true},    {JSR_JSR, 0x40, {0x00, 0x00}, false},
    };
    for (uint8_t little : {0, 1}) {
        ot_testTables().m_cpulittle = little;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " d " << c.d << " little " << int(little));
            call.jsr_kind = c.kind;
            CODCH change{};
            uint16_t filled = 0;
            auto run = runCaptured([&] { filled = cf_codtblmk1_2(ot_testPassContext(), 0, 0, rec[1], c.d, change); });
            EXPECT_EQ(filled != 0, c.filled);
            EXPECT_EQ(run.second, !c.filled);
            EXPECT_EQ(run.first.find("(8713)") != std::string::npos, !c.filled) << run.first;
            if (!c.filled) continue;
            EXPECT_EQ(change.chg_code[0], little ? c.big[1] : c.big[0]);
            EXPECT_EQ(change.chg_code[1], little ? c.big[0] : c.big[1]);
            EXPECT_EQ(change.chg_flg, COD_CHG);
            EXPECT_EQ(change.chg_new_sz, 2u);
            EXPECT_EQ(change.chg_old_sz, 2u);
            EXPECT_EQ(change.chg_ob_off, 0x12u);
            EXPECT_EQ(change.obf_pos, &unitNode);
        }
    }
    ot_testTables().m_cpulittle = 0;
    // A deletion takes the jump's two bytes; a literal is never deleted so.
    CODCH del{};
    EXPECT_EQ(cf_codtblmk2_2(3, rec[1], del), 1);
    EXPECT_EQ(del.chg_flg, COD_DEL);
    EXPECT_EQ(del.chg_old_sz, 2u);
    EXPECT_EQ(del.chg_new_sz, 0u);
    EXPECT_EQ(del.chg_ob_off, 0x12u);
    CODCH none{};
    auto run = runCaptured([&] { cf_codtblmk2_2(3, rec[2], none); });
    EXPECT_TRUE(run.second);
    EXPECT_NE(run.first.find("(8757)"), std::string::npos) << run.first;
    EXPECT_EQ(none.chg_flg, 0);
}
}  // namespace

namespace {
// A piece whose load or branch is at the edge of its reach is not to be
// edited: asked of a piece walked anew, of one found as kept (its bytes and
// records' places unchanged, only the displacements), and of a branch that
// the description itself records.
TEST_F(OTCFTest, APieceAtItsReachLimitIsNotEditable) {
    struct Case {
        const char* name;
        int32_t movDisp;
        uint32_t movMarks;  // off_inf of the load's record
        uint32_t callKind;
        int32_t callDisp;
        bool editable;
    } cases[] = {
        {"as read", 2, 0, JSR_JSR | JSR_FUNCTION_CALL, 0, true},
        {"load 253", 253, 0, JSR_JSR, 0, true},
        {"load 254", 254, 0, JSR_JSR, 0, false},
        {"load 254, its record going", 254, OFF_DEL_ON, JSR_JSR, 0, true},
        {"register jump far", 2, 0, JSR_JSR, 5000, true},
        {"BT 125", 2, 0, JSR_BT, 125, true},
        {"BT 126", 2, 0, JSR_BT, 126, false},
        {"BF -126", 2, 0, JSR_BF, -126, true},
        {"BFS -127", 2, 0, JSR_BFS, -127, false},
        {"BRA 2045", 2, 0, JSR_BRA, 2045, true},
        {"BSR 2046", 2, 0, JSR_BSR, 2046, false},
        {"BRA -2046", 2, 0, JSR_BRA, -2046, true},
        {"BRA -2047", 2, 0, JSR_BRA, -2047, false},
    };
    const uint8_t low[] = {0x10, 0x30};
    sub->m_object->setAt(0x1E, low, 2);
    const OTPassContext cx = ot_testPassContext();
    for (const Case& c : cases) {
        for (bool keptFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (keptFirst ? ", kept first" : ", walked anew"));
            cf_forgetDescriptions(cx);
            if (keptFirst) {
                ASSERT_TRUE(cf_describeEditablePiece(cx, &record));
            }
            mov.mov_disp = c.movDisp;
            rec[0]->off_inf = uint8_t(c.movMarks);
            call.jsr_kind = c.callKind;
            call.jsr_disp = c.callDisp;
            EXPECT_EQ(cf_describeEditablePiece(cx, &record), c.editable);
            mov.mov_disp = 2;
            rec[0]->off_inf = 0;
            call.jsr_kind = JSR_JSR | JSR_FUNCTION_CALL;
            call.jsr_disp = 0;
        }
    }
    // A BT where a NOP was gets its record from the description.
    for (uint16_t bt : {uint16_t(0x897D), uint16_t(0x897E), uint16_t(0x8981), uint16_t(0x8982)}) {
        SCOPED_TRACE(testing::Message() << "BT word " << std::hex << bt);
        const bool editable = bt == 0x897D || bt == 0x8982;
        const uint8_t word[] = {uint8_t(bt >> 8), uint8_t(bt)};
        sub->m_object->setAt(0x1A, word, 2);
        cf_forgetDescriptions(cx);
        EXPECT_EQ(cf_describeEditablePiece(cx, &record), editable);
        EXPECT_EQ(cf_describeEditablePiece(cx, &record), editable);  // now recorded
        for (OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
            if (r->secoffset == 0x0A) r->off_inf |= DEL_ON;
    }
    cf_forgetDescriptions(cx);
}
}  // namespace

namespace {
// The literal records the string pass works on come from the description's
// walk of the chain, a piece walked anew or found as kept: those of the
// chain in its order, a deleted one (which the description skips) too.
TEST_F(OTCFTest, TheDescriptionTakesTheLiteralRecords) {
    const uint8_t low[] = {0x10, 0x30};
    sub->m_object->setAt(0x1E, low, 2);
    chain({{0x20, DEL_ON, 0, 0, ADDR4}, {0x10, 0, INST_LITR, 0}});
    const OTPassContext cx = ot_testPassContext();
    for (bool keptFirst : {false, true}) {
        SCOPED_TRACE(keptFirst ? "kept first" : "walked anew");
        cf_forgetDescriptions(cx);
        if (keptFirst) {
            ASSERT_TRUE(cf_describeEditablePiece(cx, &record));
        }
        std::vector<OFFINF_KX*> literals{rec[0], rec[0]};  // what an earlier piece left
        ASSERT_TRUE(cf_describeEditablePiece(cx, &record, &literals));
        EXPECT_EQ(literals, sr_literalRecords(&record));
        EXPECT_EQ(literals, (std::vector<OFFINF_KX*>{rec[2], rec[3]}));
    }
    cf_forgetDescriptions(cx);
}
}  // namespace

namespace {
// The records of A's load, call and literal, in the chain's order and with
// the literal first (an edit leaves a record's offset behind the code that
// moved): the piece is described as the same three records either way, and
// the load gains no second record nor its literal a second load.
TEST_F(OTCFTest, AChainOutOfOffsetOrderIsDescribedAsInOrder) {
    for (bool literalFirst : {false, true}) {
        SCOPED_TRACE(literalFirst ? "literal first" : "in order");
        if (literalFirst) {
            record.sub_opt_offinftopp = rec[2];
            rec[2]->next = rec[0];
            rec[0]->next = rec[1];
            rec[1]->next = nullptr;
            record.sub_opt_offinfendp = rec[1];
        }
        ASSERT_TRUE(cf_describePiece(ot_testPassContext(), &record));
        uint32_t count = 0;
        for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next) ++count;
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(literal()->litr_refcnt, 1u);
    }
}
}  // namespace

namespace {
// A piece found complete is not walked again while its records, bytes and
// model are as they were.  After each change the answer and the records made
// must be the walk's: none, a second load of the literal where a NOP was, the
// load's record gone, the literal two bytes long (its low half then read as
// an instruction), the call no longer a jump record, the other byte order.
class OTCFDescribedTest : public OTCFTest {
protected:
    // Places a chain made afresh on the fixture's piece, ties its first
    // three records to the load, the call and the literal as the fixture
    // does, and makes the literal's relocation again.
    void linkChain() {
        for (OFFINF_KX* r : rec) {
            r->objfil_posp = &unitNode;
            r->obsecsub_posp = record.sub_opt_obobsub_posp;
            r->secsub_posp = subPos;
        }
        rec[0]->off_infptr = &mov;
        rec[1]->off_infptr = &call;
        mov.mov_litroffp = rec[2];
        call.jsr_movoffp = rec[0];
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = pos[2];
        relocations.deleteAll();
        literal()->litr_reltbl_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x1C, &t, 1, 0);
    }

    template <class Change>
    void afterChange(Change change, uint16_t literalLow = 0x1030) {
        // The literal's low half, which a walk taking the literal for two
        // bytes decodes as an instruction.
        const uint8_t low[] = {uint8_t(literalLow >> 8), uint8_t(literalLow)};
        sub->m_object->setAt(0x1E, low, 2);
        cf_forgetDescriptions(ot_testPassContext());
        ASSERT_TRUE(cf_describePiece(ot_testPassContext(), &record));  // complete: kept
        change();
        uint32_t wouldMake = 0;
        bool walked = cf_describePieceWalk(ot_testPassContext(), &record, wouldMake);
        uint32_t before = liveRecords();
        EXPECT_EQ(cf_describePiece(ot_testPassContext(), &record), walked);
        // Complete now, and kept again: asked once more, nothing to make.
        if (walked) {
            EXPECT_EQ(liveRecords(), before + wouldMake);
            EXPECT_TRUE(cf_describePiece(ot_testPassContext(), &record));
            EXPECT_EQ(liveRecords(), before + wouldMake);
        }
        ot_testTables().m_cpulittle = 0;
        cf_forgetDescriptions(ot_testPassContext());
    }
};

// The decode leaves the record of the last word it read as the codec's
// current one: so does the walk, whether it reads the piece to its end or
// stops at a word the codec does not know.
TEST_F(OTCFTest, TheWalkLeavesTheLastWordItReadCurrent) {
    const OBObjectSectionSub* objectPiece = oc_getObObSub(&record, "test");
    ASSERT_NE(objectPiece, nullptr);
    const uint32_t end = objectPiece->m_offset + objectPiece->m_size;
    uint32_t unknown = 0;
    while (unknown < 0x10000 && oc_narrowRecord_kx(unknown)) ++unknown;
    ASSERT_LT(unknown, 0x10000u);
    struct Case {
        const char* name;
        uint32_t at;       // where the word goes
        uint16_t word;
        bool answer;
        uint16_t lastRead;  // the word whose record is current after the walk
    } cases[] = {
        {"to the end", end - 2, 0x000B, true, 0x000B},
        {"stopped at an unknown word", end - 4, uint16_t(unknown), false, 0x0009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t b[] = {uint8_t(c.word >> 8), uint8_t(c.word)};
        sub->m_object->setAt(c.at, b, 2);
        cf_forgetDescriptions(ot_testPassContext());
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));  // a BRA, read by no walk here
        uint32_t wouldMake = 0;
        EXPECT_EQ(cf_describePieceWalk(ot_testPassContext(), &record, wouldMake), c.answer);
        EXPECT_EQ(oc_lastKxRecord(ot_testTables()).kx_op, oc_narrowRecord_kx(c.lastRead)->kx_op);
        EXPECT_EQ(cf_describePiece(ot_testPassContext(), &record), c.answer);
        EXPECT_EQ(oc_lastKxRecord(ot_testTables()).kx_op, oc_narrowRecord_kx(c.lastRead)->kx_op);
    }
    cf_forgetDescriptions(ot_testPassContext());
}

TEST_F(OTCFDescribedTest, NothingChanged) {
    afterChange([] {});
}
TEST_F(OTCFDescribedTest, ANopBecomesALoad) {
    afterChange([&] {
        const uint8_t load[] = {0xD1, 0x00};  // MOV.L @(0,PC),R1 at 0x1A: the literal at 0x1C
        sub->m_object->setAt(0x1A, load, 2);
    });
}
TEST_F(OTCFDescribedTest, TheLoadLosesItsRecord) {
    afterChange([&] { rec[0]->off_inf |= DEL_ON; });
}
// The records left are the first ones kept, in their order: one fewer.
TEST_F(OTCFDescribedTest, TheLastRecordLosesItsRecord) {
    afterChange([&] {
        OFFINF_KX* last = nullptr;
        for (OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next) last = r;
        ASSERT_NE(last, nullptr);
        last->off_inf |= DEL_ON;
    });
}
TEST_F(OTCFDescribedTest, TheLiteralIsTwoBytes) {
    afterChange([&] { literal()->litr_size4 = 0; });
}
TEST_F(OTCFDescribedTest, TheLiteralIsTwoBytesAndItsLowHalfABranch) {
    afterChange([&] { literal()->litr_size4 = 0; }, 0xAFFE);  // BRA, without a record
}
TEST_F(OTCFDescribedTest, TheCallIsNoJumpRecord) {
    afterChange([&] { rec[1]->off_inst_kind = 0; });
}
TEST_F(OTCFDescribedTest, TheOtherByteOrder) {
    afterChange([&] { ot_testTables().m_cpulittle = 1; });
}
// The load's record a whole 1 GB further on and without its load record:
// the kept state folds the literal marks above the offset, and this record,
// taken as it is, would fold to what the load's record was.
TEST_F(OTCFDescribedTest, TheLoadsRecordMovesBeyondAGigabyte) {
    afterChange([&] {
        rec[0]->secoffset |= 1u << 30;
        rec[0]->off_infptr = nullptr;
    });
}

// What the description keeps lives from a link's first description to the
// control's forgetting: the branch pass clearing its own state at its entry
// keeps it, and another link's states start without any.
TEST_F(OTCFDescribedTest, KeptFromTheFirstDescriptionUntilForgotten) {
    const uint8_t low[] = {0x10, 0x30};
    sub->m_object->setAt(0x1E, low, 2);
    const OTPassContext cx = ot_testPassContext();
    cf_forgetDescriptions(cx);
    EXPECT_FALSE(cx.descriptions.kept);
    ASSERT_TRUE(cf_describePiece(cx, &record));
    EXPECT_TRUE(cx.descriptions.kept);
    cf_clear_state(cx);
    EXPECT_TRUE(cx.descriptions.kept);
    OTPassStates other;
    INReaderState reader;
    EXPECT_FALSE(ot_passContext(ot_testTables(), ot_testGlobals(), other, reader).descriptions.kept);
    cf_forgetDescriptions(cx);
    EXPECT_FALSE(cx.descriptions.kept);
}

// The kept places are a stream of steps from the offset before, a step of
// 255 or more written whole, and numbers of the places' distinct marks.
// Records that name nothing lie behind the piece's end, where no walk reads,
// at steps on either side of that bound and one far beyond, each of marks
// of its own: kept, they are found kept again as they were, and not once a
// record on an edge of the stream's forms moves or changes its marks.  The
// answer and the records made are then the walk's.  Of more distinct marks
// than a byte numbers no state is kept.
TEST_F(OTCFDescribedTest, TheKeptStreamMatchesOnlyThePlacesAsTheyWere) {
    const uint8_t low[] = {0x10, 0x30};
    sub->m_object->setAt(0x1E, low, 2);
    const OTPassContext cx = ot_testPassContext();
    // Whether asking walks the piece: a walk leaves its last word's record
    // as the codec's current one, where a kept state leaves the BRA.
    auto walks = [&](bool& answer) {
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));
        uint32_t wouldMake = 0;
        const bool walked = cf_describePieceWalk(cx, &record, wouldMake);
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));
        const uint32_t before = liveRecords();
        answer = cf_describePiece(cx, &record);
        EXPECT_EQ(answer, walked);
        if (walked) {
            EXPECT_EQ(liveRecords(), before + wouldMake);
        }
        return oc_lastKxRecord(ot_testTables()).kx_op != oc_narrowRecord_kx(0xA000)->kx_op;
    };
    // Behind the piece (0x30 bytes): steps of 254, 255, 256 and 70,000.
    const uint32_t far[] = {0x40 + 254, 0x40 + 254 + 255, 0x40 + 254 + 255 + 256, 0x40 + 254 + 255 + 256 + 70000};
    struct Case {
        const char* name;
        size_t record;  // of the records behind the piece; 4: the last one before them
        int32_t move;
        uint32_t marks;  // off_skip given
        bool walked;
    } cases[] = {
        {"nothing changed", 0, 0, 0, false},
        {"the step of 254 one longer", 0, 1, 0, true},
        {"the step of 254 one shorter", 0, -1, 0, true},
        {"the step of 255 one shorter", 1, -1, 0, true},
        {"the step of 256 one shorter", 2, -1, 0, true},
        {"the far step 256 longer", 3, 256, 0, true},
        {"the far step 65,536 shorter", 3, -65536, 0, true},
        {"the first far place's marks", 1, 0, 0x77, true},
        {"the last place's marks", 3, 0, 0x77, true},
        {"the last place's marks those of the one before", 3, 0, 12, true},
        {"the place before them one on", 4, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeChain();
        chain({{0x00, 0, INST_MOV, 2}, {0x02, 0, INST_JSR, 4}, {0x0C, 0, 0, 0, ADDR4}, {0x40, 0, 0, 10}});
        for (size_t k = 0; k < 4; ++k) chain({{far[k], 0, 0, uint32_t(11 + k)}});
        linkChain();
        cf_forgetDescriptions(cx);
        bool answer = false;
        ASSERT_TRUE(walks(answer));
        ASSERT_TRUE(answer);
        OFFINF_KX* r = rec[c.record == 4 ? 3 : 4 + c.record];
        r->secoffset = uint32_t(int32_t(r->secoffset) + c.move);
        if (c.marks) r->off_skip = uint8_t(c.marks);
        EXPECT_EQ(walks(answer), c.walked);
        EXPECT_TRUE(answer);
        // As it now stands it is kept.
        EXPECT_FALSE(walks(answer));
    }
    // 256 distinct marks are kept, 257 are not.
    for (uint32_t behind : {253u, 254u}) {
        SCOPED_TRACE(testing::Message() << behind << " records behind the piece");
        freeChain();
        chain({{0x00, 0, INST_MOV, 2}, {0x02, 0, INST_JSR, 4}, {0x0C, 0, 0, 0, ADDR4}});
        for (uint32_t k = 0; k < behind; ++k) chain({{0x40 + 2 * k, 0, 0, k}});
        rec[0]->off_infptr = &mov;
        rec[1]->off_infptr = &call;
        mov.mov_litroffp = rec[2];
        call.jsr_movoffp = rec[0];
        relocations.deleteAll();
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = pos[2];
        literal()->litr_reltbl_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x1C, &t, 1, 0);
        for (OFFINF_KX* q : rec) {
            q->objfil_posp = &unitNode;
            q->obsecsub_posp = record.sub_opt_obobsub_posp;
            q->secsub_posp = subPos;
        }
        cf_forgetDescriptions(cx);
        bool answer = false;
        ASSERT_TRUE(walks(answer));
        EXPECT_EQ(walks(answer), behind == 254);
        EXPECT_TRUE(answer);
        // The last record takes the marks of the first (a load's): of 256
        // distinct marks now, kept once walked.
        OFFINF_KX* last = rec.back();
        last->off_inst_kind = INST_MOV;
        last->off_skip = 2;
        last->off_infptr = &mov;
        EXPECT_EQ(walks(answer), true);
        EXPECT_FALSE(walks(answer));
        last->off_infptr = nullptr;
    }
    cf_forgetDescriptions(cx);
}

// A state kept later is written within the stream length the description
// took, or not kept: given a length its places do not fill, or one they
// overrun (the last place a far step of six bytes), the later keep keeps
// nothing and the next ask walks; given the length taken, it keeps.
TEST_F(OTCFDescribedTest, AStateKeptLaterIsWrittenWithinTheLengthTaken) {
    const uint8_t low[] = {0x10, 0x30};
    sub->m_object->setAt(0x1E, low, 2);
    const OTPassContext cx = ot_testPassContext();
    freeChain();
    chain({{0x00, 0, INST_MOV, 2}, {0x02, 0, INST_JSR, 4}, {0x0C, 0, 0, 0, ADDR4}, {0x40, 0, 0, 10}});
    chain({{0x40 + 70000, 0, 0, 11}});
    linkChain();
    cf_forgetDescriptions(cx);
    CFKeptLater later;
    ASSERT_TRUE(cf_describeEditablePiece(cx, &record, nullptr, &later));
    ASSERT_TRUE(later.keeps);
    ASSERT_TRUE(later.inOrder);
    ASSERT_EQ(later.live, 5u);
    ASSERT_EQ(later.length, 4 * 2 + 6u);
    auto walks = [&] {
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));  // a BRA, read by no walk here
        EXPECT_TRUE(cf_describePiece(cx, &record));
        return oc_lastKxRecord(ot_testTables()).kx_op != oc_narrowRecord_kx(0xA000)->kx_op;
    };
    // Shorter by 1 to 5 the far place finds two to five bytes of room, by 6
    // none; by 7 the place before it does not fit either.
    for (int shorter : {-2, -1, 1, 2, 4, 5, 6, 7, int(later.length), 0}) {
        SCOPED_TRACE(testing::Message() << "the length " << shorter << " short");
        cf_forgetDescriptions(cx);
        CFKeptLater given = later;
        given.length = size_t(int(later.length) - shorter);
        cf_keepDescription(cx, &record, given);
        EXPECT_EQ(walks(), shorter != 0);
    }
    cf_forgetDescriptions(cx);
}

// The walk and the kept state read the live records in offset order: from
// the chain when they stand so, else from a copy sorted by offset.  A deleted
// record marked as data in the code, at A's third word, is passed over at the
// chain's head, in its middle and at its end, with the live records in order
// and with the literal's first; the piece is complete as it is, and found
// kept when asked again.
TEST_F(OTCFTest, TheDescriptionReadsTheLiveRecordsInOffsetOrder) {
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    auto walks = [&] { return describeWalks(cx); };
    chain({{0x04, DEL_ON | OFF_DATAINCODE, 0, 0}});
    OFFINF_KX* const deleted = rec[3];
    for (bool literalFirst : {false, true}) {
        for (size_t at : {0u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message()
                         << (literalFirst ? "the literal first" : "in order") << ", the deleted record at " << at);
            std::vector<OFFINF_KX*> order =
                literalFirst ? std::vector<OFFINF_KX*>{word, load, jump} : std::vector<OFFINF_KX*>{load, jump, word};
            order.insert(order.begin() + at, deleted);
            record.sub_opt_offinftopp = order.front();
            for (size_t k = 0; k + 1 < order.size(); ++k) order[k]->next = order[k + 1];
            order.back()->next = nullptr;
            record.sub_opt_offinfendp = order.back();
            cf_forgetDescriptions(cx);
            EXPECT_TRUE(walks());
            EXPECT_EQ(liveRecords(), 3u);
            EXPECT_EQ(literal()->litr_refcnt, 1u);
            EXPECT_FALSE(walks());
        }
    }
    cf_forgetDescriptions(cx);
}

// A description asked to keep its state later keeps none itself: it says
// whether it would, and what it took is what cf_keepDescription keeps, found
// kept at the next ask.  A piece already kept asks nothing later; a stale
// state goes; a place beyond 1 GB is never kept; a piece at its reach limit,
// which no pass edits, is kept at once.  In order and with the literal first.
TEST_F(OTCFTest, AStateKeptLaterIsTheOneTheDescriptionWouldHaveKept) {
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    auto walks = [&] { return describeWalks(cx); };
    enum class Before { Nothing, Kept, Stale };
    struct Case {
        const char* name;
        Before before;
        bool farPlace;    // the jump's record beyond 1 GB
        bool nearLimit;   // the load at the edge of its reach
        bool editable;    // the answer
        bool keeps;       // later.keeps
        bool keptAtOnce;  // a state kept by the ask itself
    } cases[] = {
        {"nothing kept", Before::Nothing, false, false, true, true, false},
        {"kept as it stands", Before::Kept, false, false, true, false, true},
        {"a stale state", Before::Stale, false, false, true, true, false},
        {"a place beyond 1 GB", Before::Nothing, true, false, true, false, false},
        {"at the reach limit", Before::Nothing, false, true, false, false, true},
    };
    for (bool literalFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (literalFirst ? "the literal first, " : "in order, ") << c.name);
            std::vector<OFFINF_KX*> order =
                literalFirst ? std::vector<OFFINF_KX*>{word, load, jump} : std::vector<OFFINF_KX*>{load, jump, word};
            record.sub_opt_offinftopp = order.front();
            for (size_t k = 0; k + 1 < order.size(); ++k) order[k]->next = order[k + 1];
            order.back()->next = nullptr;
            record.sub_opt_offinfendp = order.back();
            cf_forgetDescriptions(cx);
            if (c.before != Before::Nothing) {
                ASSERT_TRUE(walks());
            }
            // Stale: the load's record a word on, then back where the state has it.
            const uint8_t skip = load->off_skip;
            if (c.before == Before::Stale) load->off_skip = uint8_t(skip + 2);
            if (c.farPlace) jump->secoffset |= 1u << 30;
            if (c.nearLimit) mov.mov_disp = 254;
            CFKeptLater later;
            later.keeps = !c.keeps;
            EXPECT_EQ(cf_describeEditablePiece(cx, &record, nullptr, &later), c.editable);
            EXPECT_EQ(later.keeps, c.keeps);
            load->off_skip = skip;
            jump->secoffset &= ~(1u << 30);
            mov.mov_disp = 2;
            if (c.farPlace) continue;
            // What the ask left kept, then what the later keep makes.
            EXPECT_EQ(walks(), !c.keptAtOnce);
            if (!c.keeps) continue;
            cf_forgetDescriptions(cx);
            ASSERT_TRUE(cf_describeEditablePiece(cx, &record, nullptr, &later));
            ASSERT_TRUE(later.keeps);
            cf_keepDescription(cx, &record, later);
            EXPECT_FALSE(walks());
        }
    }
    cf_forgetDescriptions(cx);
}

// A note of the string pass holds the state its description would keep: the
// state is made once the run edits (its first merge) and, after that, as a
// piece is noted; a note forgotten before was never made.
TEST_F(OTCFTest, AStringNoteMakesItsStateOnlyOnceTheRunEdits) {
    const OTPassContext cx = ot_testPassContext();
    struct Case {
        const char* name;
        bool editedBefore;  // the run edited before the piece was noted
        bool nextRun;       // the notes forgotten as the next run starts
        bool editedAfter;   // the run edits after the note
        bool walks;         // a description now walks the piece
    } cases[] = {
        {"held, the run edits nothing", false, false, false, true},
        {"held, then the run edits", false, false, true, false},
        {"noted once the run edited", true, false, false, false},
        {"held, forgotten as the next run starts", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cf_forgetDescriptions(cx);
        CFKeptLater later;
        ASSERT_TRUE(cf_describeEditablePiece(cx, &record, nullptr, &later));
        ASSERT_TRUE(later.keeps);
        // Once the run has edited the scan keeps the state at once, noting nothing.
        if (c.editedBefore) cf_keepDescription(cx, &record, later);
        else cf_noteUnedited(cx, &record, later);
        if (c.nextRun) cf_forgetUnedited(cx);
        if (c.editedAfter) cf_keepNoted(cx);
        EXPECT_EQ(describeWalks(cx), c.walks);
    }
    cf_forgetDescriptions(cx);
}

// The branch pass's first run takes the notes: a taken piece is not
// described, and its state is made before the run's first edit (the call
// shortened or a BRA to the next deleted here: with the code and records
// put back the state is found), once a run
// that edited nothing is to be followed by another, or as it is taken once
// the run has edited; a run that edits nothing makes none.
TEST_F(OTCFTest, ABranchRunMakesTheNotedStatesBeforeItsFirstEdit) {
    const OTPassContext cx = ot_testPassContext();
    struct Case {
        const char* name;
        bool shortens;      // the call is within reach
        bool editedBefore;  // the run edited before it took the note
        bool anotherRun;    // the run edited nothing and another follows
        bool walks;
    } cases[] = {
        {"the run edits nothing", false, false, false, true},
        {"the run edits nothing, another follows", false, false, true, false},
        {"the call shortened", true, false, false, false},
        {"taken once the run edited", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cf_forgetDescriptions(cx);
        CFKeptLater later;
        ASSERT_TRUE(cf_describeEditablePiece(cx, &record, nullptr, &later));
        ASSERT_TRUE(later.keeps);
        CFUneditedPieces notes;
        OTCFOptKX o(cx, &notes);
        if (c.editedBefore) o.keepNoted();
        notes[&record] = later;
        if (!c.shortens) sym[2].m_value = 0x30 + 0x2000;
        oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0xA000));
        o.optimizeDepOnCpu_inOBS(*cfTree, &record);
        // taken as described: no walk
        EXPECT_EQ(oc_lastKxRecord(ot_testTables()).kx_op, oc_narrowRecord_kx(0xA000)->kx_op);
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(o.shortenedCount(), c.shortens ? 1u : 0u);
        if (c.anotherRun) o.keepNoted();
        // The call, its load and its literal put back as they were described.
        sub->m_object->setAt(0x12, reinterpret_cast<const uint8_t*>("\x41\x0B"), 2);
        for (OFFINF_KX* r : rec) r->off_inf &= ~DEL_ON;
        EXPECT_EQ(describeWalks(cx), c.walks);
        sym[2].m_value = 0x30;
        call.jsr_kind = JSR_JSR | JSR_FUNCTION_CALL;
        call.jsr_movoffp = rec[0];
        mov.mov_jmprefcnt = 1;
        mov.mov_jmpoffp = nullptr;
    }
    // The BRA deleted: its record marked before the update moves the code.
    SCOPED_TRACE("a BRA to the next deleted");
    cf_forgetDescriptions(cx);
    JSRINF bra{};
    braToTheNext(bra);
    CFKeptLater later;
    ASSERT_TRUE(cf_describeEditablePiece(cx, &record, nullptr, &later));
    ASSERT_TRUE(later.keeps);
    CFUneditedPieces notes{{&record, later}};
    OTCFOptKX o(cx, &notes);
    o.optimizeDepOnCpu_inOBS(*cfTree, &record);
    EXPECT_EQ(o.deletedBytes(), 2u);
    rec[0]->off_inf &= ~(DEL_ON | OFF_DEL_ON);
    EXPECT_FALSE(describeWalks(cx));
    rec[0]->off_infptr = nullptr;
    cf_forgetDescriptions(cx);
}

// One word among instructions no record names, at 0x1A in A (the literal
// behind it at 0x1C) or at 0x34 in C: a word that neither loads from the pool
// nor branches by a displacement asks for nothing; a load of the literal
// and a branch get a record each; a MOVA, a load whose literal the records
// do not name and a word the codec does not know leave the piece
// undescribed.  The literal's words are data whatever they read as.
TEST_F(OTCFTest, AWordAmongUnrecordedInstructionsIsDescribedByItsKind) {
    uint32_t unknown = 0;
    while (unknown < 0x10000 && oc_narrowRecord_kx(unknown)) ++unknown;
    ASSERT_LT(unknown, 0x10000u);
    struct Case {
        const char* name;
        uint32_t at;
        uint16_t word;
        bool answer;
        uint32_t made;
        uint16_t literalLow = 0x1030;
    } cases[] = {
        {"NOP", 0x1A, 0x0009, true, 0},
        {"ADD #1,R0", 0x1A, 0x7001, true, 0},
        {"RTS", 0x1A, 0x000B, true, 0},
        {"MOV.L @(0,PC),R1 of the literal", 0x1A, 0xD100, true, 1},
        {"MOV.W @(0,PC),R1 of no literal", 0x1A, 0x9100, false, 0},
        {"MOVA @(0,PC),R0", 0x1A, 0xC700, false, 0},
        {"BRA", 0x1A, 0xA000, true, 1},
        {"BT", 0x1A, 0x8900, true, 1},
        {"BSR in C", 0x34, 0xB000, true, 1},
        {"BF in C", 0x34, 0x8B00, true, 1},
        {"a word the codec does not know", 0x1A, uint16_t(unknown), false, 0},
        {"a literal that reads as a NOP and a BRA", 0x1C, 0x0009, true, 0, 0xA000},
    };
    const OTPassContext cx = ot_testPassContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t low[] = {uint8_t(c.literalLow >> 8), uint8_t(c.literalLow)};
        sub->m_object->setAt(0x1E, low, 2);
        const uint8_t b[] = {uint8_t(c.word >> 8), uint8_t(c.word)};
        sub->m_object->setAt(c.at, b, 2);
        cf_forgetDescriptions(cx);
        expectDescription(cx, c.answer, c.made);
        // back to a NOP and to the records as read
        const uint8_t nop[] = {0x00, 0x09};
        sub->m_object->setAt(c.at, nop, 2);
        for (OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
            if (r->secoffset == c.at - 0x10 && !(r->off_inst_kind & INST_LITR)) r->off_inf |= DEL_ON;
    }
    cf_forgetDescriptions(cx);
}

// The walk passes a run of plain words up to the next record's offset or to
// the first word it must check, and checks that word with the answer the run
// asked of it: a word at a record is read as itself, not as the run's last
// one, in the chain (in offset order) and in the sorted copy (the record
// appended behind the literal).  A run that starts at the word, one that
// ends at the piece's end and one behind the call's delay slot too.
TEST_F(OTCFTest, TheWordARunStopsAtIsCheckedAsItself) {
    struct Case {
        const char* name;
        uint32_t at;  // where the word goes
        uint16_t word;
        bool loadRecord;  // a load's record at the word
        bool answer;
        uint32_t made;
    } cases[] = {
        {"a recorded load behind RTS and NOP", 0x18, 0xD101, true, true, 0},
        {"a load's record at a NOP behind RTS", 0x18, 0x0009, true, false, 0},
        {"a load's record at an RTS behind NOP", 0x16, 0x000B, true, false, 0},
        {"a BRA behind RTS", 0x18, 0xA000, false, true, 1},
        {"a BRA in the call's delay slot, where a run starts", 0x14, 0xA000, false, true, 1},
        {"a BRA as the piece's last word", 0x3E, 0xA000, false, true, 1},
        {"a BT behind NOPs in B", 0x26, 0x8900, false, true, 1},
    };
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    for (bool inOrder : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (inOrder ? "in order, " : "the record last, ") << c.name);
            uint8_t was[2] = {};
            sub->m_object->getAt(c.at, was, 2);
            const uint8_t b[] = {uint8_t(c.word >> 8), uint8_t(c.word)};
            sub->m_object->setAt(c.at, b, 2);
            std::vector<OFFINF_KX*> order = {load, jump, word};
            if (c.loadRecord) {
                chain({{c.at - 0x10, 0, INST_MOV, 2}});
                order.insert(inOrder ? order.begin() + 2 : order.end(), rec.back());
            }
            relink(order);
            cf_forgetDescriptions(cx);
            expectDescription(cx, c.answer, c.made);
            sub->m_object->setAt(c.at, was, 2);
        }
    }
    relink({load, jump, word});
    cf_forgetDescriptions(cx);
}

// An alignment record's words are data for as many units as its skip
// names (one for a skip of 0): behind it, an unknown word in its last unit
// is passed and a BRA in the first word beyond it gets a record.  Read from
// the chain (in offset order) and from the sorted copy (the record placed
// in front of the jump).
TEST_F(OTCFTest, AnAlignmentIsPassedByTheUnitsItsSkipNames) {
    uint32_t unknown = 0;
    while (unknown < 0x10000 && oc_narrowRecord_kx(unknown)) ++unknown;
    ASSERT_LT(unknown, 0x10000u);
    constexpr uint32_t kAt = 0x20;  // the alignment's place in the code
    struct Case {
        uint32_t skip;   // off_skip
        uint32_t units;  // the half-words it covers
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {5, 5}};
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    const uint8_t nop[] = {0x00, 0x09}, bra[] = {0xA0, 0x00};
    const uint8_t odd[] = {uint8_t(unknown >> 8), uint8_t(unknown)};
    for (bool inOrder : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (inOrder ? "in order, " : "in front of the jump, ") << "skip "
                                            << c.skip);
            const uint32_t last = kAt + 2 * (c.units - 1), behind = kAt + 2 * c.units;
            sub->m_object->setAt(last, odd, 2);
            sub->m_object->setAt(behind, bra, 2);
            chain({{kAt - 0x10, 0, INST_ALIGN, c.skip}});
            OFFINF_KX* align = rec.back();
            align->objfil_posp = load->objfil_posp;
            align->obsecsub_posp = load->obsecsub_posp;
            align->secsub_posp = load->secsub_posp;
            relink(inOrder ? std::vector<OFFINF_KX*>{load, jump, word, align}
                           : std::vector<OFFINF_KX*>{load, align, jump, word});
            cf_forgetDescriptions(cx);
            expectDescription(cx, true, 1);
            sub->m_object->setAt(last, nop, 2);
            sub->m_object->setAt(behind, nop, 2);
        }
    }
    relink({load, jump, word});
    cf_forgetDescriptions(cx);
}

// On a model with 32-bit forms no word is read by its kept shape: each is
// decoded from the bytes of the piece.  A 32-bit form is passed whole; one
// whose second half lies beyond the piece's end is a word the codec does
// not know there, whatever the object code holds behind the piece.
TEST_F(OTCFTest, OnAModelWith32BitFormsAWordIsDecodedWithinThePiece) {
    const uint32_t machine = ot_testGlobals().m_machine, flags = ot_testGlobals().m_elfFlags;
    ot_testGlobals().m_machine = 42;
    ot_testGlobals().m_elfFlags = 4;  // a KX-M model
    struct Case {
        const char* name;
        uint32_t at;  // where the 32-bit form goes (its second half may lie beyond the piece)
        bool answer;
    } cases[] = {
        {"in B, among its NOPs", 0x24, true},
        {"as the piece's last two words", 0x3C, true},
        {"its second half beyond the piece's end", 0x3E, false},
    };
    const OTPassContext cx = ot_testPassContext();
    const uint8_t wide[] = {0x30, 0x01, 0x20, 0x10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t was[4] = {};
        sub->m_object->getAt(c.at, was, 4);
        sub->m_object->setAt(c.at, wide, 4);
        cf_forgetDescriptions(cx);
        expectDescription(cx, c.answer, 0);
        sub->m_object->setAt(c.at, was, 4);
    }
    cf_forgetDescriptions(cx);
    ot_testGlobals().m_machine = machine;
    ot_testGlobals().m_elfFlags = flags;
}

// The records a description makes go into the chain from the live record
// in front of their place that the walk passed, or from the one made before
// it: with a deleted record of a lower offset at the chain's head, behind
// the jump and at its end, a BRA in A (before the literal) and a BT in B
// (behind it) get their records where the chain's live ones stay in offset
// order.
TEST_F(OTCFTest, TheRecordsMadeStandInTheChainInOffsetOrder) {
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    chain({{0x04, DEL_ON, 0, 0}});
    OFFINF_KX* const deleted = rec.back();
    const uint8_t bra[] = {0xA0, 0x00}, bt[] = {0x89, 0x00}, nop[] = {0x00, 0x09};
    for (size_t at : {0u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "the deleted record at " << at);
        std::vector<OFFINF_KX*> order = {load, jump, word};
        order.insert(order.begin() + at, deleted);
        record.sub_opt_offinftopp = order.front();
        for (size_t k = 0; k + 1 < order.size(); ++k) order[k]->next = order[k + 1];
        order.back()->next = nullptr;
        record.sub_opt_offinfendp = order.back();
        sub->m_object->setAt(0x1A, bra, 2);
        sub->m_object->setAt(0x26, bt, 2);
        cf_forgetDescriptions(cx);
        ASSERT_TRUE(cf_describePiece(cx, &record));
        std::vector<uint32_t> live;
        const OFFINF_KX* last = nullptr;
        for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next) {
            last = r;
            if (!(r->off_inf & DEL_ON)) live.push_back(r->secoffset);
        }
        EXPECT_EQ(live, (std::vector<uint32_t>{0x00, 0x02, 0x0A, 0x0C, 0x16}));
        EXPECT_EQ(record.sub_opt_offinfendp, last);
        sub->m_object->setAt(0x1A, nop, 2);
        sub->m_object->setAt(0x26, nop, 2);
    }
    record.sub_opt_offinftopp = load;
    load->next = jump;
    jump->next = word;
    word->next = nullptr;
    record.sub_opt_offinfendp = word;
    cf_forgetDescriptions(cx);
}

// A load the reader left without a record goes on the piece's list of loads
// at its place, in front of the loads behind it, which stay on the list: a
// MOV.L of A's literal at 0x08 and one with its record at 0x0A.
TEST_F(OTCFTest, ALoadMadeByTheDescriptionKeepsTheLoadsBehindItOnTheList) {
    const OTPassContext cx = ot_testPassContext();
    const uint8_t loads[] = {0xD2, 0x00, 0xD3, 0x00};  // both load the literal at 0x1C
    sub->m_object->setAt(0x18, loads, 4);
    chain({{0x0A, 0, INST_MOV, 2}});
    OFFINF_KX* const laterRecord = rec.back();
    laterRecord->objfil_posp = &unitNode;
    laterRecord->obsecsub_posp = record.sub_opt_obobsub_posp;
    laterRecord->secsub_posp = subPos;
    rec[1]->next = laterRecord;
    laterRecord->next = rec[2];
    rec[2]->next = nullptr;
    record.sub_opt_offinfendp = rec[2];
    MOVINF later{};
    later.mov_secoffset = 0x0A;
    later.mov_kind = 1;
    later.mov_litroffp = rec[2];
    laterRecord->off_infptr = &later;
    mov.mov_nexttblp = &later;
    record.sub_opt_movtopp = &mov;
    record.sub_opt_movendp = &later;
    cf_forgetDescriptions(cx);
    ASSERT_TRUE(cf_describePiece(cx, &record));
    std::vector<uint32_t> listed;
    const MOVINF* last = nullptr;
    for (const auto* m = static_cast<const MOVINF*>(record.sub_opt_movtopp); m && listed.size() < 8; m = m->mov_nexttblp) {
        listed.push_back(m->mov_secoffset);
        last = m;
    }
    EXPECT_EQ(listed, (std::vector<uint32_t>{0x00, 0x08, 0x0A}));
    EXPECT_EQ(record.sub_opt_movendp, last);
    EXPECT_EQ(last, &later);
    // What the description made goes: its load record and the literal's cell.
    MOVINF* made = mov.mov_nexttblp;
    if (made && made != &later) {
        mov.mov_nexttblp = &later;
        oc_freeRecord(made);
    }
    for (OFFINF_CELL* c = literal()->litr_movoffp; c;) {
        OFFINF_CELL* next = c->next;
        oc_freeRecord(c);
        c = next;
    }
    literal()->litr_movoffp = nullptr;
    laterRecord->off_infptr = nullptr;
    record.sub_opt_movtopp = record.sub_opt_movendp = nullptr;
    mov.mov_nexttblp = nullptr;
    cf_forgetDescriptions(cx);
}

// A branch the description records takes its kind and displacement from the
// word the walk read, not from a second decode: the record is the one
// oc_jsranal makes of the word afresh, in either byte order, and the codec's
// current record is the word's, as the decode leaves it.
TEST_F(OTCFTest, ABranchRecordedFromTheWalksWordIsTheDecodesOwn) {
    const OTPassContext cx = ot_testPassContext();
    const uint16_t words[] = {0x897D, 0x8980, 0x8B7F, 0x8D01, 0x8FFE, 0xA000, 0xA7FF, 0xA800, 0xBFFE};
    // The code in the other byte order: each half-word's bytes swapped.
    auto swapCode = [&] {
        uint8_t bytes[0x60];
        sub->m_object->getAt(0, bytes, sizeof bytes);
        for (size_t k = 0; k < sizeof bytes; k += 2) std::swap(bytes[k], bytes[k + 1]);
        sub->m_object->setAt(0, bytes, sizeof bytes);
    };
    for (uint32_t little : {0u, 1u}) {
        ot_testTables().m_cpulittle = little;
        if (little) swapCode();
        for (uint16_t w : words) {
            SCOPED_TRACE(testing::Message() << "word " << std::hex << w << (little ? ", little-endian" : ""));
            uint8_t was[2] = {};
            sub->m_object->getAt(0x1A, was, 2);
            const uint8_t b[] = {uint8_t(little ? w : w >> 8), uint8_t(little ? w >> 8 : w)};
            sub->m_object->setAt(0x1A, b, 2);
            cf_forgetDescriptions(cx);
            oc_setLastKxRecord(ot_testTables(), *oc_narrowRecord_kx(0x0009));
            cf_describePiece(cx, &record);
            const OFFINF_KX* made = nullptr;
            for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
                if (!(r->off_inf & DEL_ON) && r->secoffset == 0x0A) made = r;
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(oc_lastKxRecord(ot_testTables()).kx_op, oc_narrowRecord_kx(w)->kx_op);
            OFFINF_KX fresh = *made;
            JSRINF jump{};
            fresh.next = nullptr;
            fresh.off_infptr = &jump;
            oc_jsranal(cx, &fresh, oc_narrowShape_kx(w).jumpKind);
            const auto* j = static_cast<const JSRINF*>(made->off_infptr);
            EXPECT_EQ(j->jsr_kind, jump.jsr_kind);
            EXPECT_EQ(j->jsr_disp, jump.jsr_disp);
            EXPECT_EQ(j->jsr_kindc, jump.jsr_kind);
            EXPECT_EQ(j->jsr_dispc, jump.jsr_disp);
            sub->m_object->setAt(0x1A, was, 2);
            for (OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
                if (r->secoffset == 0x0A) r->off_inf |= DEL_ON;
        }
    }
    swapCode();
    ot_testTables().m_cpulittle = 0;
    cf_forgetDescriptions(cx);
}

// A branch word without a record gets one unless a relocation is at it (the
// link fills its displacement in).  The walk asks the relocation of each such
// word as it reaches it, from one cursor: the records made must be those a
// fresh search of each word leaves, with relocations at the first and the
// last branch, at neighbouring ones, at all, at a word of no branch, twice at
// one word, and made out of offset order, besides the literal's.
TEST_F(OTCFTest, ABranchIsRecordedWhereAFreshSearchFindsNoRelocation) {
    const std::vector<uint32_t> branches = {0x1A, 0x22, 0x24, 0x2A, 0x30, 0x3E};
    struct Case {
        const char* name;
        std::vector<uint32_t> relocated;  // in the order they are made
    } cases[] = {
        {"none", {}},
        {"the first", {0x1A}},
        {"the last", {0x3E}},
        {"two neighbours", {0x22, 0x24}},
        {"every other", {0x1A, 0x24, 0x30}},
        {"all", {0x1A, 0x22, 0x24, 0x2A, 0x30, 0x3E}},
        {"a word of no branch and the one behind it", {0x28, 0x2A}},
        {"falling", {0x3E, 0x2A, 0x22}},
        {"mixed", {0x30, 0x1A, 0x3E, 0x24}},
        {"twice at one word", {0x2A, 0x2A}},
    };
    const auto [load, jump, word] = loadJumpWord();
    const OTPassContext cx = ot_testPassContext();
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = pos[2];
    auto relocate = [&](const std::vector<uint32_t>& at) {
        relocations.deleteAll();
        literal()->litr_reltbl_posp =
            oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x1C, &t, 1, 0);
        for (uint32_t a : at) oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, a, &t, 1, 0);
    };
    auto relink = [&] {
        record.sub_opt_offinftopp = load;
        load->next = jump;
        jump->next = word;
        word->next = nullptr;
        record.sub_opt_offinfendp = word;
    };
    const uint8_t bra[] = {0xA0, 0x00}, nop[] = {0x00, 0x09};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t b : branches) sub->m_object->setAt(b, bra, 2);
        relocate(c.relocated);
        relink();
        std::vector<uint32_t> fresh, unrelocated;
        for (uint32_t b : branches) {
            if (oc_search_reltbl(cx, record.sub_opt_objfil_posp, subPos, b) == OC_NOREL) fresh.push_back(b);
            if (std::find(c.relocated.begin(), c.relocated.end(), b) == c.relocated.end()) unrelocated.push_back(b);
        }
        EXPECT_EQ(fresh, unrelocated);
        cf_forgetDescriptions(cx);
        uint32_t wouldMake = 99;
        EXPECT_TRUE(cf_describePieceWalk(cx, &record, wouldMake));
        EXPECT_EQ(wouldMake, fresh.size());
        ASSERT_TRUE(cf_describePiece(cx, &record));
        std::vector<uint32_t> made;
        for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
            if (r != jump && !(r->off_inf & DEL_ON) && (r->off_inst_kind & INST_JSR)) made.push_back(0x10 + r->secoffset);
        EXPECT_EQ(made, fresh);
        for (uint32_t b : branches) sub->m_object->setAt(b, nop, 2);
    }
    relink();
    relocate({});
    cf_forgetDescriptions(cx);
}
}  // namespace

#include "OT/string/sr_main.h"

namespace {
// The string pass on the same unit: A, B and C each load the constant
// 0x12345678 from a literal behind their code (MOV.L @(disp,PC),R0; RTS;
// NOP; NOP; the literal; NOP; NOP).
// The pass reads what decides each entry's merge once per entry: B's other
// constant must keep its own entry between the two equal ones.
struct SRLCase {
    uint8_t middleLow;  // the last byte of B's constant
    uint32_t merged;
    uint16_t keptCount;  // loads of the entry kept for A and C
    uint16_t loads[3];   // then the loads of A's, B's and C's entries
    uint32_t align = 4;  // the group's largest alignment, which narrows the reach
    // Offsets in the code of relocations made, in this order, before the scan:
    // an entry whose word the link still relocates has no key and merges with
    // none.
    std::vector<uint32_t> relocated = {};
    // Where the section and the piece stand (a load counts from its address
    // + 4 rounded down to a multiple of 4).
    uint32_t sectionAt = 0x1000, pieceAt = 0;
    // A's entry loaded a second time from A's word at 0x14 (in place of a NOP).
    bool secondLoadOfA = false;
    // A's entry counts this many loads, of which one is listed: above 1 not
    // every load of it is a record that names it.
    uint16_t countOfA = 1, countOfB = 1;
    // B's entry as an earlier merge leaves it: marked deleted (DEL_ON), or
    // with no load counted (its count 0).
    uint8_t offOfB = 0;
    bool emptiedB = false;
};
class OTSRLTest : public OTCFTest {
protected:
    void mergeThree(const SRLCase& c);
    void checkMergedThree(const SRLCase& c);
};

TEST_F(OTSRLTest, OneConstantLoadedByThreeFunctionsKeepsOneEntry) { mergeThree({0x78, 2, 3, {0, 0, 3}}); }
TEST_F(OTSRLTest, AnotherConstantBetweenKeepsItsEntry) { mergeThree({0x79, 1, 2, {0, 1, 2}}); }
// With room for an alignment of 1,000 bytes a load reaches 22 bytes on: A's
// entry goes to B's, and C's is out of the reach of A's load, so the window
// of A's entry ends before it.
TEST_F(OTSRLTest, TheWindowEndsAtTheFirstEntryOutOfReach) { mergeThree({0x78, 1, 0, {0, 2, 1}, 1000}); }
// With room for an alignment of 1,024 bytes no load reaches past its own
// entry: nothing merges, and the piece's state is kept.
TEST_F(OTSRLTest, NoEntryWithinReachMergesNothing) { mergeThree({0x78, 0, 0, {1, 1, 1}, 1024}); }
// With room for an alignment of 1,001 bytes a load reaches 21 bytes on.
// Standing at a multiple of 4, A's load counts from 4 bytes past its own
// address and B's entry is 20 bytes on: A's entry goes to it.  Standing at
// 2 past one, by the section's address or the piece's, it counts from 2
// bytes past it and the entry is 22 bytes on: nothing merges.
// With room for an alignment of 988 bytes a load reaches 34 bytes on.  A's
// entry has a second load two words behind its own, listed before it: the
// window counts from the load in front, whose count starts 4 bytes before the
// other's.  From it B's entry is 20 bytes on and C's 36: A's entry goes to
// B's, and the three loads B's entry then holds do not all reach C's.
// Counted from the load behind, C's would join and be the survivor, which
// the load in front cannot reach.
TEST_F(OTSRLTest, TheWindowOfAnEntryCountsFromItsLoadInFront) {
    mergeThree({0x78, 1, 0, {0, 3, 1}, 988, {}, 0x1000, 0, true});
}

// With room for an alignment of 1,002 bytes a load reaches 20 bytes on,
// where B's entry stands from A's load: it is within the window and A's entry
// goes to it; with room for 1,003 the window ends a byte before it.
TEST_F(OTSRLTest, AnEntryAtTheWindowsEndIsWithinIt) {
    const SRLCase cases[] = {{0x78, 1, 0, {0, 2, 1}, 1002}, {0x78, 0, 0, {1, 1, 1}, 1003}};
    for (const SRLCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.align);
        mergeThree(c);
    }
}

TEST_F(OTSRLTest, TheWindowIsMeasuredAtThePiecesAddress) {
    const SRLCase cases[] = {
        {0x78, 1, 0, {0, 2, 1}, 1001, {}, 0x1000, 0},    {0x78, 0, 0, {1, 1, 1}, 1001, {}, 0x1002, 0},
        {0x78, 0, 0, {1, 1, 1}, 1001, {}, 0x1000, 2},    {0x78, 1, 0, {0, 2, 1}, 1001, {}, 0x1002, 2},
        {0x78, 0, 0, {1, 1, 1}, 1001, {}, 0x0FFE, 0x104}, {0x78, 1, 0, {0, 2, 1}, 1001, {}, 0x0FFC, 0x104},
    };
    for (const SRLCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "section at " << c.sectionAt << ", piece at " << c.pieceAt);
        mergeThree(c);
    }
}

// The keys are taken in the entries' order and asked again, from the first,
// for the entries of a hash that another entry has too: the relocation at
// each entry's word is asked of a cursor in rising and then in falling
// offset.  The entries the relocated ones leave merge as a fresh search of
// each word would leave them, with relocations made in either order, at
// neighbouring entries and beside an entry's word.
TEST_F(OTSRLTest, AnEntryTheLinkStillRelocatesMergesWithNone) {
    const SRLCase cases[] = {
        {0x78, 1, 2, {1, 0, 2}, 4, {0x18}},
        {0x78, 1, 2, {0, 1, 2}, 4, {0x28}},
        {0x78, 1, 2, {0, 2, 1}, 4, {0x38}},
        {0x78, 0, 0, {1, 1, 1}, 4, {0x38, 0x18}},
        {0x78, 0, 0, {1, 1, 1}, 4, {0x28, 0x38}},
        {0x78, 2, 3, {0, 0, 3}, 4, {0x10, 0x1A, 0x2C}},
    };
    for (const SRLCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "relocated " << std::hex << c.relocated.front() << " and "
                                        << c.relocated.size() - 1 << " more");
        mergeThree(c);
    }
}

// An entry's search asks its own marks only once an equal entry in its
// window could join it, and a piece's scan enters no search from an entry
// without a later equal one: what merges is what the marks asked first
// gave.  A's entry whose loads are not all named merges with none, and B's
// still goes to C's; with B's entry deleted or emptied before, A's goes to
// C's past it, unless A's loads are not all named, and so it does past B's
// whose loads are not all named; with B's constant another and C out of reach of A's load,
// A's window holds no equal entry and its marks refuse nothing; the last
// entry, C's, searches nothing.
TEST_F(OTSRLTest, AnEntrysOwnMarksAreAskedOnceAnEqualEntryCouldJoin) {
    const SRLCase cases[] = {
        {.middleLow = 0x78, .merged = 1, .keptCount = 0, .loads = {2, 0, 2}, .countOfA = 2},
        {.middleLow = 0x79, .merged = 0, .keptCount = 0, .loads = {2, 1, 1}, .countOfA = 2},
        {.middleLow = 0x78, .merged = 1, .keptCount = 0, .loads = {0, 2, 2}, .countOfB = 2},
        {.middleLow = 0x78, .merged = 1, .keptCount = 0, .loads = {0, 1, 2}, .offOfB = DEL_ON},
        {.middleLow = 0x78, .merged = 1, .keptCount = 0, .loads = {0, 0, 2}, .emptiedB = true},
        {.middleLow = 0x78, .merged = 0, .keptCount = 0, .loads = {2, 0, 1}, .countOfA = 2, .emptiedB = true},
        {.middleLow = 0x79, .merged = 0, .keptCount = 0, .loads = {2, 1, 1}, .align = 1000, .countOfA = 2},
        {.middleLow = 0x78, .merged = 0, .keptCount = 0, .loads = {1, 0, 1}, .align = 1000, .emptiedB = true},
    };
    for (const SRLCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "counts of A and B " << c.countOfA << ", " << c.countOfB << ", B "
                                        << std::hex << unsigned(c.middleLow)
                                        << (c.offOfB ? " deleted" : "") << (c.emptiedB ? " emptied" : "")
                                        << ", alignment " << std::dec << c.align);
        mergeThree(c);
    }
}

void OTSRLTest::mergeThree(const SRLCase& c) {
    freeChain();
    chain({{0x00, 0, INST_MOV, 2}, {0x08, 0, 0, 0, ADDR4}, {0x10, 0, INST_MOV, 2}, {0x18, 0, 0, 0, ADDR4},
           {0x20, 0, INST_MOV, 2}, {0x28, 0, 0, 0, ADDR4}});
    MOVINF loads[3] = {};
    OFFINF_CELL cells[3] = {};
    for (int k = 0; k < 3; ++k) {
        OFFINF_KX* m = rec[2 * k];
        OFFINF_KX* l = rec[2 * k + 1];
        for (OFFINF_KX* r : {m, l}) {
            r->objfil_posp = &unitNode;
            r->obsecsub_posp = record.sub_opt_obobsub_posp;
            r->secsub_posp = subPos;
        }
        loads[k].mov_kind = 1;
        loads[k].mov_disp = 1;
        loads[k].mov_jmprefcnt = 0;
        loads[k].mov_litroffp = l;
        m->off_infptr = &loads[k];
        cells[k].offinfp = m;
        static_cast<LITRINF*>(l->off_infptr)->litr_movoffp = &cells[k];
        const uint8_t code[] = {0xD0, 0x01, 0x00, 0x0B, 0x00, 0x09, 0x00, 0x09,
                                0x12, 0x34, 0x56, k == 1 ? c.middleLow : uint8_t(0x78), 0x00, 0x09, 0x00, 0x09};
        sub->m_object->setAt(0x10 + 0x10 * k, code, sizeof code);
    }
    MOVINF second = {};
    OFFINF_CELL secondCell = {};
    if (c.secondLoadOfA) {
        chain({{0x04, 0, INST_MOV, 2}});
        OFFINF_KX* m = rec.back();
        m->objfil_posp = &unitNode;
        m->obsecsub_posp = record.sub_opt_obobsub_posp;
        m->secsub_posp = subPos;
        rec[5]->next = nullptr;
        record.sub_opt_offinfendp = rec[5];
        m->next = rec[1];
        rec[0]->next = m;
        second.mov_kind = 1;
        second.mov_litroffp = rec[1];
        m->off_infptr = &second;
        // first in the entry's list of loads, though not the nearer
        secondCell.offinfp = m;
        secondCell.next = &cells[0];
        static_cast<LITRINF*>(rec[1]->off_infptr)->litr_movoffp = &secondCell;
        static_cast<LITRINF*>(rec[1]->off_infptr)->litr_refcnt = 2;
        const uint8_t load[] = {0xD0, 0x00};  // MOV.L @(0,PC),R0: (0x14 + 4) & ~3 = A's entry
        sub->m_object->setAt(0x14, load, 2);
    }
    static_cast<LITRINF*>(rec[1]->off_infptr)->litr_refcnt += uint16_t(c.countOfA - 1);
    static_cast<LITRINF*>(rec[3]->off_infptr)->litr_refcnt += uint16_t(c.countOfB - 1);
    rec[3]->off_inf |= c.offOfB;
    if (c.emptiedB) static_cast<LITRINF*>(rec[3]->off_infptr)->litr_refcnt = 0;
    relocations.deleteAll();
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = pos[2];
    for (uint32_t at : c.relocated) oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, at, &t, 1, 0);
    record.sub_opt_sctinf = SCTINF_PROGRAM;
    const OTPassContext cx = ot_testPassContext();
    cf_forgetDescriptions(cx);
    OTSRLOpt o(cx);
    const uint32_t sectionWas = section->m_address, pieceWas = sub->m_address;
    section->m_address = c.sectionAt;
    sub->m_address = c.pieceAt;
    o.scanPiece(*cfTree, &record, c.align);
    section->m_address = sectionWas;
    sub->m_address = pieceWas;
    EXPECT_EQ(o.mergedCount(), c.merged);
    // A scan that merged keeps no state of the piece; one that merged nothing
    // notes it with the state its description found, made once the run
    // edits, and the next ask walks nothing.
    EXPECT_EQ(cx.descriptions.kept != nullptr, c.merged == 0);
    if (!c.merged) {
        cf_keepNoted(cx);
        EXPECT_FALSE(describeWalks(cx));
    }
    cf_forgetDescriptions(cx);
    // Once the run has merged, a piece it scans and merges nothing in keeps
    // its state at once (no note is taken, for none would be read): the
    // next ask walks nothing.  The piece scanned again stands for it.
    if (c.merged) {
        section->m_address = c.sectionAt;
        sub->m_address = c.pieceAt;
        o.scanPiece(*cfTree, &record, c.align);
        section->m_address = sectionWas;
        sub->m_address = pieceWas;
        EXPECT_EQ(o.mergedCount(), c.merged);
        EXPECT_FALSE(describeWalks(cx));
        cf_forgetDescriptions(cx);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<LITRINF*>(rec[2 * k + 1]->off_infptr)->litr_refcnt, c.loads[k]) << "entry " << k;
    if (c.align == 4 && c.relocated.empty() && c.countOfA == 1 && c.countOfB == 1 && !c.offOfB && !c.emptiedB) checkMergedThree(c);
    for (OFFINF_KX* r : rec)
        if (!(r->off_inst_kind & INST_LITR)) r->off_infptr = nullptr;
        else static_cast<LITRINF*>(r->off_infptr)->litr_movoffp = nullptr;
}

void OTSRLTest::checkMergedThree(const SRLCase& c) {
    runPhases();
    // The entry of 0x12345678 kept is the last, and every load of it reaches
    // it; B's other constant stays B's.
    std::vector<OFFINF_KX*> left;
    for (OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next)
        if (!(r->off_inf & DEL_ON) && (r->off_inst_kind & INST_LITR) && static_cast<LITRINF*>(r->off_infptr)->litr_refcnt)
            left.push_back(r);
    ASSERT_EQ(left.size(), 4u - c.keptCount);
    EXPECT_EQ(static_cast<LITRINF*>(left.back()->off_infptr)->litr_refcnt, c.keptCount);
    const uint32_t entry = 0x10 + left.back()->secoffset;
    EXPECT_EQ(wordAt(entry), 0x1234);
    EXPECT_EQ(wordAt(entry + 2), 0x5678);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        uint32_t at = 0x10 + rec[2 * k]->secoffset;
        uint16_t op = wordAt(at);
        EXPECT_EQ(op & 0xFF00, 0xD000);
        uint32_t loaded = ((at + 4) & ~3u) + 4u * (op & 0xFF);
        if (k == 1 && c.middleLow != 0x78) EXPECT_EQ(wordAt(loaded + 2), 0x5600u | c.middleLow);
        else EXPECT_EQ(loaded, entry);
    }
}

// The pass asks for every piece whether it or a piece at or behind its
// address in its section starts with a record of absolute accesses; the
// answer taken from one look at each section must be the walk's, for pieces
// listed out of address order, at one address, without records, with records
// of other marks, and for a piece of no section.
TEST(OTCFAbsoluteReach, AnswersAsTheWalkOfTheSection) {
    auto walk = [](const OBSectionSub* piece) {
        const OBSection* section = piece ? piece->m_owner : nullptr;
        if (!section) return true;
        for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
            const OBSectionSub* other = static_cast<const OBSectionSub*>(p->m_data);
            if (!other || other->m_address < piece->m_address) continue;
            const SCT_SUB_OPT* first = oc_subOptHead(other);
            if (first && (first->sub_opt_inf & SUBINF_ABSOLUTE_ACCESS)) return true;
        }
        return false;
    };
    std::mt19937 random(7);
    for (uint32_t round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<std::unique_ptr<OBSection>> sections;
        std::vector<std::unique_ptr<OBSectionSub>> pieces;
        std::vector<std::unique_ptr<SCT_SUB_OPT>> records;
        for (uint32_t k = 0; k < 3; ++k) sections.push_back(std::make_unique<OBSection>(OBSectionInfo{}));
        for (uint32_t k = 0; k < 30; ++k) {
            OBSectionInfo info;
            info.m_address = random() % 12 * 4;
            info.m_size = 4;
            pieces.push_back(std::make_unique<OBSectionSub>(info));
            OBSection* owner = sections[random() % 3].get();
            pieces.back()->m_owner = owner;
            owner->m_pieces.addTail(pieces.back().get());
            uint32_t kind = random() % 8;  // mostly unmarked; some without records
            if (kind == 0) continue;
            records.push_back(std::make_unique<SCT_SUB_OPT>());
            records.back()->sub_opt_inf = kind == 1 ? SUBINF_ABSOLUTE_ACCESS : kind == 2 ? SUBINF_FORBID : 0;
            if (kind == 3) {  // a marked record behind the first one does not count
                records.push_back(std::make_unique<SCT_SUB_OPT>());
                records.back()->sub_opt_inf = SUBINF_ABSOLUTE_ACCESS;
                records[records.size() - 2]->sub_opt_nexttblp = records.back().get();
                oc_setSubOptHead(pieces.back().get(), records[records.size() - 2].get());
                continue;
            }
            oc_setSubOptHead(pieces.back().get(), records.back().get());
        }
        OBSectionSub alone{OBSectionInfo{}};
        pieces.push_back(std::unique_ptr<OBSectionSub>(&alone));
        OTCFAbsoluteReach reach;
        uint32_t marked = 0;
        for (const auto& p : pieces) {
            EXPECT_EQ(reach.behind(p.get()), walk(p.get())) << "address " << p->m_address;
            marked += walk(p.get()) ? 1 : 0;
        }
        EXPECT_GT(marked, 1u);
        (void)pieces.back().release();
        pieces.pop_back();
        for (const auto& p : pieces) oc_setSubOptHead(p.get(), nullptr);
        for (const auto& s : sections) s->m_pieces.removeAll();
    }
}
}  // namespace

namespace {
// The search for an equal entry walks the piece's literal records instead of
// its chain: from each literal record, the live entries behind it must be the
// chain walk's, in its order, while the pass marks entries deleted (DEL_ON,
// OFF_DEL_ON) and leaves records without a literal record or of other kinds
// between them.
TEST(OTSRLLiteralRecords, FollowTheChainWhileEntriesGo) {
    auto liveEntry = [](const OFFINF_KX* r) {
        return !(r->off_inf & (DEL_ON | OFF_DEL_ON)) && (r->off_inst_kind & INST_LITR) && r->off_infptr;
    };
    std::mt19937 random(11);
    for (uint32_t round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const uint32_t count = 1 + random() % 40;
        std::vector<OFFINF_KX> records(count);
        std::vector<LITRINF> entries(count);
        SCT_SUB_OPT record{};
        for (uint32_t k = 0; k < count; ++k) {
            OFFINF_KX& r = records[k];
            r.secoffset = 2 * k;
            r.next = k + 1 < count ? &records[k + 1] : nullptr;
            switch (random() % 6) {
            case 0: r.off_inst_kind = INST_MOV; break;
            case 1: r.off_inst_kind = INST_JSR; break;
            case 2: r.off_inst_kind = INST_ALIGN; break;
            case 3: r.off_inst_kind = INST_LITR; break;  // a literal record without its entry
            default:
                r.off_inst_kind = INST_LITR;
                r.off_infptr = &entries[k];
                break;
            }
            if (random() % 8 == 0) r.off_inf |= DEL_ON;
        }
        record.sub_opt_offinftopp = &records[0];
        const std::vector<OFFINF_KX*> literals = sr_literalRecords(&record);
        for (int edit = 0; edit < 4; ++edit) {
            for (size_t at = 0; at < literals.size(); ++at) {
                std::vector<const OFFINF_KX*> walked, listed;
                for (const OFFINF_KX* q = literals[at]->next; q; q = q->next)
                    if (liveEntry(q)) walked.push_back(q);
                for (size_t k = at + 1; k < literals.size(); ++k)
                    if (liveEntry(literals[k])) listed.push_back(literals[k]);
                EXPECT_EQ(listed, walked) << "edit " << edit << ", from literal " << at;
            }
            // The pass deletes entries as it merges them.
            for (OFFINF_KX& r : records)
                if (random() % 5 == 0) r.off_inf |= random() % 2 ? DEL_ON : OFF_DEL_ON;
        }
        uint32_t held = 0;
        for (const OFFINF_KX& r : records) held += (r.off_inst_kind & INST_LITR) && r.off_infptr ? 1 : 0;
        EXPECT_EQ(literals.size(), held);
    }
}
}  // namespace

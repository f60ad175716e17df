// Moving placed variables into a new short-area section: the section's name
// and message, the message of each move, the initial bytes copied in records
// of at most 14 bytes behind the variables moved before, and the old place
// emptied.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"

namespace {
// A unit of a VN/3H link whose constant piece holds v (2 bytes) and w (20
// bytes); a start group at 0x1000 holds it.
class VAMoveTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables();
        savedGlobals = ot_testGlobals();
        savedCpu = ot_testTables().m_cpumod;
        // The processor mode is kept in the globals and in the tables, and both must agree; a test
        // that changes it has to set both again.
        ot_testGlobals().m_cpuMode = ot_testTables().m_cpumod = 0x104;
        ot_testGlobals().m_machine = 47;
        ot_testGlobals().m_spaceLimit = 0xFFFFFF;
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        // With the counter at 0, the first section made gets the suffix 1, which the expected
        // names ABS16C_OPT1 and ABS8C_OPT1 rely on.
        oc_sctNameCounter(ot_testTables()) = 0;
        // No section or piece made by an earlier test may be taken up again, and the lookup caches
        // below could hold positions of a model that no longer exists.
        oc_madeSectionPiece(ot_testTables()) = nullptr;
        oc_bsecSection(ot_testTables()) = nullptr;
        oc_clearLookupCaches(ot_testTables());
        mp = model.m_modules.add(new OBModule("m"));
        // The module's own symbol has no piece. It is inserted first and counts as one of the
        // three symbols the module covers, in front of v and w.
        CMPosition first = model.m_symbols.insertBeforeSymbol(nullptr, "m", 0x11, mp, nullptr, false);
        filePos = model.m_objectFiles.add(0);
        OBObjectFile* file = OBObjectFileList::at(filePos);
        file->m_module = mp;
        file->m_optimizeKind = 1;
        auto* mdl = oc_make<MDL_OPT>();
        mdl->mdl_inf = OBJ_C | MDL_IOPINC;
        mdl->mdl_module_posp = mp;
        oc_setMdlOpt(file, mdl);
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString("C"));
        info.m_type = 1;
        // 22 bytes: v takes offsets 0 and 1, w takes 2 to 21. The size is repeated in the unit's
        // part of the piece and in the start group, and the three must match.
        info.m_size = 22;
        CMPosition sectionPos = model.m_sections.create(info, nullptr);
        OBSection* section = OBSectionList::at(sectionPos);
        section->m_address = 0x1000;
        piecePos = model.m_pieces.create(info);
        OBSectionSub* piece = SUB_AT(piecePos);
        section->m_pieces.addTail(piece);
        piece->m_owner = section;
        piece->m_module = mp;
        // v holds AB CD and w holds 0x30 to 0x43, all different, so a lost, doubled or swapped
        // byte shows up in the comparison after the move.
        std::vector<uint8_t> bytes = {0xAB, 0xCD};
        for (uint8_t k = 0; k < 20; ++k) bytes.push_back(uint8_t(0x30 + k));
        piece->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        auto* r = oc_make<SCT_SUB_OPT>();
        r->sub_opt_objfil_posp = filePos;
        r->sub_opt_obobsub_posp = file->setSectSub(piecePos, 0, 22);
        r->sub_opt_obsecsub_posp = piecePos;
        r->sub_opt_sctinf = 0x4000;
        r->sub_opt_inf = SUBINF_COMPILER;
        oc_setSubOptHead(piece, r);
        CMPosition g = ob_startList().addTailData("C", 0x1000, 0, 0);
        OBStartManage::at(OBStartList::groupAt(g)->m_records.getHeadPosition())->m_size = 22;
        OBStartManage::at(OBStartList::groupAt(g)->m_records.getHeadPosition())->m_section = section;
        OBStartList::groupAt(g)->m_size = 22;
        v = variable("v", 0, 2, 0);
        w = variable("w", 2, 20, 1);
        // The module reaches its symbols through the first position and a count, so the count has
        // to include the module symbol as well as v and w.
        OBModuleList::at(mp)->m_firstSymbol = first;
        OBModuleList::at(mp)->m_symbolCount = 3;
    }
    CMPosition variable(const char* name, uint32_t value, uint32_t size, int k) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, 0x11, mp, piecePos, true);
        OBSymbol* s = OBSymbolList::at(p);
        s->m_value = value;
        s->m_size = size;
        s->m_sectionIndex = 1;
        opt[k].objfil_posp = filePos;
        // Marks the symbol as a variable and ties it to the k-th records of the fixture. These are
        // plain members, not heap blocks.
        opt[k].sym_opt_attr = SYM_VARIABLE;
        opt[k].persymp = &var[k];
        oc_symOptOf(s) = &opt[k];
        return p;
    }
    void TearDown() override {
        // The symbols' links to the fixture's own records are cut before anything else is taken
        // down, so the model does not meet them when it is destroyed.
        oc_symOptOf(OBSymbolList::at(v)) = nullptr;
        oc_symOptOf(OBSymbolList::at(w)) = nullptr;
        ob_startList().removeAllGroups();
        ot_testTables() = saved;
        ot_testGlobals() = savedGlobals;
        ot_testTables().m_cpumod = savedCpu;
        // Done after the tables are restored, so that neither the restored tables nor the caches
        // lead to this test's model.
        oc_madeSectionPiece(ot_testTables()) = nullptr;
        oc_clearLookupCaches(ot_testTables());
        RBTest::TearDown();
    }
    static std::vector<uint8_t> code(const OBSectionSub* piece) {
        // A missing piece or object gives an empty vector, which lets a test treat an emptied
        // piece like any other. getAt is skipped for a length of 0.
        std::vector<uint8_t> out(piece && piece->m_object ? piece->m_object->getSize() : 0);
        if (!out.empty()) piece->m_object->getAt(0, out.data(), uint32_t(out.size()));
        return out;
    }
    OBLinkModel model;
    OBRelocationList relocations;
    OCLinkTables saved;
    INOptGlobals savedGlobals;
    uint32_t savedCpu = 0;
    CMPosition mp = nullptr, filePos = nullptr, piecePos = nullptr, v = nullptr, w = nullptr;
    SYM_OPT opt[2] = {};
    PVARI_OPT var[2] = {};
};
}  // namespace

TEST_F(VAMoveTest, TheAreaBecomesASectionThatHoldsTheVariables) {
    ASSINF2 area{};
    area.ass2_stadr = 0x2000;
    area.ass2_endadr = 0x20FF;
    // The free bytes as they stand after placement: 0x100 less the 2 bytes of v and the 20 of w.
    area.ass2_size = 0x100 - 22;
    REFCNT* ev = oc_make<REFCNT>();
    REFCNT* ew = oc_make<REFCNT>();
    ev->ref_symtbl_posp = v;
    ev->ref_sctinf = ew->ref_sctinf = REF_CSECT | REF_ABS16;
    // Only the head of the chain carries the flag and an address. w has neither and must get its
    // place from the size of what was moved before it.
    ev->ref_st_flag = 1;
    ev->ref_stadr = 0x2000;
    ev->ref_nexttblp = ew;
    ew->ref_symtbl_posp = w;
    area.ass2_reftblp = ev;
    auto [printed, ended] = runCaptured([&] { va_mk_area_sct(ot_testPassContext(), &area); });
    ASSERT_FALSE(ended) << printed;
    EXPECT_NE(printed.find("L0001 (I) Section \"ABS16C_OPT1\" created by optimization \"variable_access\""),
              std::string::npos)
        << printed;
    // The positions of the two messages are compared below: the moves have to be reported in chain
    // order, v before w.
    const size_t first = printed.find("\"-\"v\" moved to \"ABS16C_OPT1\" by optimization");
    const size_t second = printed.find("\"-\"w\" moved to \"ABS16C_OPT1\" by optimization");
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_NE(second, std::string::npos) << printed;
    EXPECT_LT(first, second) << "in chain order";
    const OBSymbol* sv = OBSymbolList::at(v);
    const OBSymbol* sw = OBSymbolList::at(w);
    // Both variables end up in the same piece, and the next check makes sure that it is a new one
    // rather than the one they came from.
    ASSERT_EQ(sv->m_piece.get(), sw->m_piece.get()) << "one piece of the unit";
    ASSERT_NE(sv->m_piece.get(), piecePos);
    const OBSectionSub* moved = SUB_AT(sv->m_piece.get());
    EXPECT_STREQ(model.m_sectionNames.getStringPtr(moved->m_owner->m_name), "ABS16C_OPT1");
    EXPECT_EQ(moved->m_owner->m_address, 0x2000u);
    EXPECT_EQ(moved->m_order, 0x7FFF) << "marked as the optimizer's";
    EXPECT_EQ(SUB_AT(piecePos)->m_order, 0) << "the unit's own piece is not";
    EXPECT_EQ(sv->m_value, 0u);
    // v fills offsets 0 and 1, so w follows at 2 without a filler byte.
    EXPECT_EQ(sw->m_value, 2u);
    EXPECT_EQ(sv->m_size, 2u);
    EXPECT_EQ(sw->m_size, 20u);
    std::vector<uint8_t> want = {0xAB, 0xCD};
    for (uint8_t k = 0; k < 20; ++k) want.push_back(uint8_t(0x30 + k));
    EXPECT_EQ(code(moved), want) << "w's 20 bytes in records of 14 and 6";
    EXPECT_EQ(code(SUB_AT(piecePos)).size(), 0u) << "the old place is emptied";
    EXPECT_EQ(opt[0].sym_opt_showinf, SYM_MOVED_VARIABLE | ABS16_INF);
    EXPECT_EQ(opt[1].sym_opt_showinf, SYM_MOVED_VARIABLE | ABS16_INF);
    // The area is a local object, so its link is dropped before the chain is freed; ew goes with
    // ev through ref_nexttblp.
    area.ass2_reftblp = nullptr;
    va_free_refcnt(ev);
}

// The second argument picks the memory kind. 1 works on the constant lists, as the next test
// shows; 3 is not a known kind and ends the run with message 8314.
TEST_F(VAMoveTest, AControlOfAnotherMemoryKindIsAnInternalError) {
    auto [printed, ended] = runCaptured([] { va_control(ot_testPassContext(), 3); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8314"), std::string::npos) << printed;
    EXPECT_NE(printed.find("mem_flg(ROM/RAM Flag) is not Correct"), std::string::npos) << printed;
}

TEST_F(VAMoveTest, NormalModePlacesTheEightBitCandidatesOnly) {
    ot_testGlobals().m_cpuMode = ot_testTables().m_cpumod = 0x04;  // VN/3H, Normal
    auto* free = oc_make<ASSINF2>();
    // 0x180 free bytes that begin 0x100 below the 8-bit window. The window clips them, so v lands
    // at 0xFFFF00 and not at 0xFFFE00, the start of the area.
    free->ass2_stadr = 0xFFFE00;
    free->ass2_endadr = 0xFFFF7F;
    free->ass2_size = 0x180;
    oc_constAreaList(ot_testTables()) = free;
    REFCNT* ev = oc_make<REFCNT>();
    REFCNT* ew = oc_make<REFCNT>();
    ev->ref_symtbl_posp = v;
    ew->ref_symtbl_posp = w;
    // The entries have a class but no short-area kind yet, unlike in the test above; choosing it
    // is part of the placement under test.
    ev->ref_sctinf = ew->ref_sctinf = REF_CSECT;
    va_lists(ot_testPassContext()).rom8 = ev;
    va_lists(ot_testPassContext()).rom16 = ew;
    // The count has to match the rom8 list, which holds the single entry ev.
    va_lists(ot_testPassContext()).count8Rom = 1;
    auto [printed, ended] = runCaptured([] { va_control(ot_testPassContext(), 1); });
    ASSERT_FALSE(ended) << printed;
    EXPECT_NE(printed.find("Section \"ABS8C_OPT1\" created by optimization \"variable_access\""), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("\"w\" moved"), std::string::npos) << "no 16-bit placement in Normal mode";
    const OBSectionSub* moved = SUB_AT(OBSymbolList::at(v)->m_piece.get());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_owner->m_address, 0xFFFF00u) << "the start of the 8-bit window";
    EXPECT_EQ(OBSymbolList::at(w)->m_piece.get(), piecePos);
    EXPECT_EQ(oc_constAreaList(ot_testTables()), nullptr) << "the map table is freed";
    EXPECT_EQ(va_lists(ot_testPassContext()).rom8, nullptr);
    EXPECT_EQ(va_lists(ot_testPassContext()).rom16, ew) << "w waits in its list";
    // w was never placed, so its entry still belongs to the candidate list and is freed here. The
    // lists are then reset so that no freed entry stays reachable.
    va_free_refcnt(va_lists(ot_testPassContext()).rom16);
    va_lists(ot_testPassContext()) = VACandidateLists();
}

TEST_F(VAMoveTest, AnEvenVariableBehindAnOddOneGetsAFillerByteFirst) {
    OBSymbol* sv = OBSymbolList::at(v);
    OBSymbol* sw = OBSymbolList::at(w);
    // v shrinks to the byte AB and w becomes the two bytes behind it, CD 30, at the odd offset 1.
    // In the new section w must start even: v takes 0, a zero byte fills 1, and w takes 2 and 3.
    sv->m_size = 1;  // AB
    sw->m_value = 1;  // CD 30
    sw->m_size = 2;
    ASSINF2 area{};
    area.ass2_stadr = 0x2000;
    area.ass2_endadr = 0x20FF;
    REFCNT* ev = oc_make<REFCNT>();
    REFCNT* ew = oc_make<REFCNT>();
    ev->ref_symtbl_posp = v;
    ev->ref_sctinf = ew->ref_sctinf = REF_CSECT | REF_ABS16;
    ev->ref_st_flag = 1;
    ev->ref_stadr = 0x2000;
    ev->ref_nexttblp = ew;
    ew->ref_symtbl_posp = w;
    area.ass2_reftblp = ev;
    auto [printed, ended] = runCaptured([&] { va_mk_area_sct(ot_testPassContext(), &area); });
    ASSERT_FALSE(ended) << printed;
    const OBSectionSub* moved = SUB_AT(sv->m_piece.get());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(sv->m_value, 0u);
    EXPECT_EQ(sw->m_value, 2u);
    // Four bytes for three bytes of data. The filler is written into the contents as 0, not merely
    // skipped in the symbol's offset.
    EXPECT_EQ(code(moved), (std::vector<uint8_t>{0xAB, 0x00, 0xCD, 0x30}));
    area.ass2_reftblp = nullptr;
    va_free_refcnt(ev);
}

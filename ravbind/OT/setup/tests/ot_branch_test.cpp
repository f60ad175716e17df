// Branch reach: the KX displacements that alignment gaps could push out of
// reach, over hand-made call and jump records, the WZ and PQ limit tables (a
// PQ size code outside the table is never at a limit) and the WZ and PQ
// branches of a piece measured to their targets.
#include <deque>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records_wz.h"
#include "OT/setup/in_devtb_branch.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

// The tests build a small link by hand, run one of the branch reach checks and compare its answer
// with a table of expected results. Two tests go through an optimizer record: the branch records
// hang from it, and the check reports an unreachable branch by setting SUBINF_FORBID in
// sub_opt_inf. The middle test calls the limit functions directly, with no link behind them. The
// record tests share the global tables, so they copy them first, point them at their own locals
// and put the copy back at the end.
TEST(OTBranchReach, KxDisplacementsNearTheirLimits) {
    OBLinkModel model;
    OCLinkTables saved = ot_testTables();
    ot_testTables().m_model = &model;
    struct Case {
        // The alignment decides how much of the range is lost to gaps: 127 passes at 2, is refused
        // at 4, and at 8 the refusal already starts at 125.
        uint32_t align;
        uint32_t kind;
        // Signed, because the backward ends are tested too: -128 is refused at alignment 4 while
        // -127 passes.
        int16_t disp;
        bool forbidden;
    } cases[] = {
        {4, JSR_BT, 127, true},   {4, JSR_BT, 126, false},  {4, JSR_BF, -128, true},  {4, JSR_BFS, -127, false},
        {4, JSR_BRA, -2048, true}, {4, JSR_BSR, -2047, false}, {4, JSR_BRA, 2047, true}, {4, JSR_BRA, 2046, false},
        {8, JSR_BT, 125, true},   {8, JSR_BT, 124, false},  {2, JSR_BT, 127, false},  {2, JSR_BRA, -2048, false},
        {4, JSR_JSR, 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " kind " << c.kind << " disp " << c.disp);
        OBSectionInfo info;
        info.m_align = c.align;
        CMPosition at = model.m_pieces.create(info);
        JSRINF near{}, branch{};
        // A harmless branch with displacement 3 heads the chain and the tested one comes second,
        // so the check has to follow jsr_nexttblp to find it.
        near.jsr_kind = JSR_BT;
        near.jsr_disp = 3;
        near.jsr_nexttblp = &branch;
        branch.jsr_kind = c.kind;
        branch.jsr_disp = c.disp;
        // The record starts zeroed, so a SUBINF_FORBID bit found later was set by the check.
        SCT_SUB_OPT record{};
        record.sub_opt_obsecsub_posp = at;
        record.sub_opt_jsrtopp = &near;
        in_Check_Branch_Reach_KX(&record);
        EXPECT_EQ((record.sub_opt_inf & SUBINF_FORBID) != 0, c.forbidden);
    }
    // The model is a local of this test; without the restore the global tables would keep pointing
    // at it after it is gone.
    ot_testTables() = saved;
}

TEST(OTBranchReach, WzAndPqLimitTables) {
    struct Wz {
        int backward;
        // The distance is a magnitude and the direction is given apart, so a displacement of -128
        // is written as backward 1, distance 128.
        uint32_t distance;
        uint8_t code;
        // Alignment 1 leaves the full range: 128 back with code 2 is in reach there and out of
        // reach at 2.
        uint32_t align;
        uint16_t out;
    } wz[] = {{0, 127, 2, 2, 1}, {0, 126, 2, 2, 0}, {1, 128, 2, 1, 0}, {1, 127, 2, 2, 0}, {1, 128, 2, 2, 1},
              {0, 10, 1, 2, 1},  {0, 9, 1, 2, 0},   {0, 1000, 5, 2, 0}, {0, 1000, 0, 2, 0}};
    for (const Wz& c : wz) {
        SCOPED_TRACE(testing::Message() << c.distance << " code " << int(c.code) << " align " << c.align);
        EXPECT_EQ(in_Out_Of_Reach_WZ(c.backward, c.distance, c.code, c.align), c.out);
    }
    // These rows take no alignment, as the question is whether a branch sits exactly on its limit.
    // Code 1 has unequal ends, 9 forward and 0 backward.
    struct Pq {
        int backward;
        uint32_t distance;
        uint8_t code;
        uint16_t at;
    } pq[] = {{1, 128, 2, 1}, {1, 127, 2, 0}, {0, 127, 2, 1}, {0, 9, 1, 1}, {1, 0, 1, 1},
              {0, 32767, 3, 1}, {0, 0, 0, 0}, {1, 0, 4, 0}, {0, 127, 255, 0}};
    for (const Pq& c : pq) {
        SCOPED_TRACE(testing::Message() << c.distance << " code " << int(c.code));
        EXPECT_EQ(in_At_Reach_Limit_PQ(c.backward, c.distance, c.code), c.at);
    }
}

// A WZ branch in a code piece aligned to 2, to a symbol of its own piece: out
// of reach once gaps open forbids the piece; a PQ branch forbids it exactly
// at its limit.  Branches to another piece are not measured.
TEST(OTBranchReach, WzAndPqBranchesOfAPiece) {
    OBLinkModel model;
    OCLinkTables saved = ot_testTables();
    OBRelocationList relocations;
    ot_testTables().m_model = &model;
    ot_testTables().m_relocations = &relocations;
    OBSectionInfo info;
    info.m_align = 2;
    info.m_type = 1;
    info.m_attribute = 6;
    info.m_size = 0x200;
    CMPosition piecePos = model.m_pieces.create(info), otherPos = model.m_pieces.create(info);
    OBSectionSub* piece = OBSectionSubList::at(piecePos);
    // The section is declared after the model and so destroyed before it, which is why the pieces'
    // owner pointers are cleared at the end.
    OBSection section(info);
    section.m_address = 0x1000;
    piece->m_owner = &section;
    OBSectionSubList::at(otherPos)->m_owner = &section;
    OBObjectFile file(0);
    CMListNode unitNode{nullptr, nullptr, &file};
    struct Case {
        const char* name;
        bool pq, otherPiece;
        uint32_t target;
        bool forbidden;
    } cases[] = {
        {"WZ 126 forward", false, false, 0x10 + 126, false}, {"WZ 127 forward", false, false, 0x10 + 127, true},
        {"WZ 127 back", false, false, 0x10 - 0x0F, false},   {"WZ to another piece", false, true, 0x10 + 127, false},
        {"PQ 128 back", true, false, 0x90 - 128, true},      {"PQ 127 back", true, false, 0x90 - 127, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the list gives the new relocation index 0, the index looked up below for the
        // branch record.
        relocations.deleteAll();
        OBSymbol target;
        target.m_info = 0x12;
        target.m_sectionIndex = 1;
        target.m_value = c.target;
        // The target's piece is the sole difference between the two cases aiming at 0x10 + 127.
        target.m_piece = c.otherPiece ? otherPos : piecePos;
        CMListNode symbolNode{nullptr, nullptr, &target};
        // The PQ branch sits at 0x90 so that a target 128 back, at 0x10, still lies inside the
        // piece.
        const uint32_t at = c.pq ? 0x90 : 0x10;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = at;
        t.m_symbol = &symbolNode;
        ASSERT_EQ(relocations.add(piecePos, &t, 1), 0u);
        SCT_SUB_OPT record{};
        record.sub_opt_objfil_posp = &unitNode;
        record.sub_opt_obobsub_posp = file.setSectSub(piecePos, 0, 0x200);
        record.sub_opt_obsecsub_posp = piecePos;
        OFFINF_WZ branch{};
        branch.secoffset = at;
        branch.off_kind = OFFWZ_BRANCH;
        JSRINF_WZ wz{};
        wz.jsr_code = 1;
        wz.jsr_size = 2;
        // The position can be taken once the relocation has been added, since index 0 names
        // nothing in an empty list.
        wz.jsr_reltbl_posp = oc_relPosAt(ot_testPassContext(), 0);
        JSRINF_QC pq{};
        pq.jsr_code = 1;
        pq.jsr_attribute = 2;
        pq.jsr_reltbl_posp = oc_relPosAt(ot_testPassContext(), 0);
        if (c.pq) {
            *in_PQ_JSR_List(&record).head = &pq;
            in_Check_Branch_Reach_PQ(ot_testPassContext(), &record);
        } else {
            branch.off_infptr = &wz;
            // The field is typed for KX entries, so the WZ entry needs a cast to be hung there.
            record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&branch);
            *in_WZ_JSR_List(&record).head = &wz;
            in_Check_Branch_Reach_WZ(ot_testPassContext(), &record);
        }
        EXPECT_EQ((record.sub_opt_inf & SUBINF_FORBID) != 0, c.forbidden);
    }
    relocations.deleteAll();
    piece->m_owner = nullptr;
    OBSectionSubList::at(otherPos)->m_owner = nullptr;
    ot_testTables() = saved;
}

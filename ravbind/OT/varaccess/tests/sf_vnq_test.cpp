// The short-format decisions of the VNQ model: the operand pattern of an
// instruction, the field width each operand's value needs, the packed change
// code with the MOV rule, the new widths written back and the relocation
// types of the changed fields.
#include <memory>
#include <vector>

#include <cstdlib>
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_udtree_util.h"

#include "CM/tests/rb_test_util.h"
#include "OT/setup/in_devtb.h"
#include "OT/varaccess/sf_main_vn.h"
#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "OT/update/ot_util.h"
#include <string>

namespace {
// Operation and operand kind numbers as psd_op and ea_type hold them. The tables below also use
// bare kinds: 9, 10 and 11 stand in the displacement rows beside DISP2, while 30 and 33 give
// patterns 4 and 3 even with a register as the second operand.
constexpr uint16_t MOV = 53, ADD = 0, CMP = 37, SHLL = 73, BSR = 32;
constexpr uint16_t REG = 1, IMM = 2, DISP2 = 8, ABS8 = 12;

// Fixture for tests that drive an optimizer by hand. Several of them write m_spaceLimit into the
// shared globals, so SetUp keeps a copy and TearDown puts it back; otherwise the limit of the last
// case would still hold in the next test.
class SFVnqTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testGlobals();
    }
    void TearDown() override {
        ot_testGlobals() = saved;
        RBTest::TearDown();
    }
    // An optimizer of the model whose space ends at top, with a working entry.
    void entry(OTSFOptVN& o, uint16_t op, int8_t size, uint16_t k1, uint8_t w1, uint32_t v1, uint16_t k2 = 0,
               uint8_t w2 = 0, uint32_t v2 = 0) {
        o.m_psd.psd_op = op;
        o.m_psd.psd_size = size;
        // The operand count follows from k2: a second kind of 0 means a one-operand instruction,
        // as in the SHLL rows, so 0 cannot be used as the kind of a real second operand.
        o.m_psd.psd_eacnt = k2 ? 2 : 1;
        // Both operand entries are cleared first, so fields not filled below keep their defaults
        // and nothing depends on how the optimizer was constructed.
        o.m_ea[0] = EA_TBL_VN{};
        o.m_ea[1] = EA_TBL_VN{};
        o.m_ea[0].ea_type = k1;
        o.m_ea[0].ea_cdisp = w1;
        // The cast keeps the 32 bits: 0xFFFF9000 is stored as a negative number, which is how an
        // address in the top 32 KB of the 4 GB space reaches the entry.
        o.m_ea[0].ea_value = int32_t(v1);
        o.m_ea[1].ea_type = k2;
        o.m_ea[1].ea_cdisp = w2;
        o.m_ea[1].ea_value = int32_t(v2);
    }
    INOptGlobals saved;
};
}  // namespace

// The rows fix the pattern numbers: 1 is an immediate to a register, 2 a displacement as first or
// sole operand, 3 a register to a displacement, 4 displacements on both sides, 5 an immediate to a
// displacement, and 0 no candidate. An immediate alone is not enough: SHLL with one gives 0, and
// so does BSR with operands that give 5 for ADD.
TEST_F(SFVnqTest, OperandPatterns) {
    struct Case {
        const char* name;
        uint16_t op, k1, k2, pattern;
    } cases[] = {
        {"an immediate to a register", MOV, IMM, REG, 1},
        {"an immediate to a displacement", ADD, IMM, DISP2, 5},
        {"a displacement to a register", MOV, DISP2, REG, 2},
        {"displacements on both sides", MOV, 9, 11, 4},
        {"a register to a displacement", CMP, REG, 10, 3},
        {"a one-operand operation on a displacement", SHLL, DISP2, 0, 2},
        {"a one-operand operation with an immediate is no candidate", SHLL, IMM, 0, 0},
        {"kinds 29 to 32", MOV, 30, REG, 4},
        {"kinds 24 to 28 and 33", MOV, 33, REG, 3},
        {"registers only", MOV, REG, REG, 0},
        {"another operation", BSR, IMM, DISP2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTSFOptVN o(ot_testPassContext());
        // Widths and values stay 0 and the access size is fixed at 2, so the rows differ only in
        // operation and operand kinds, and the pattern has to come from those.
        entry(o, c.op, 2, c.k1, 0, 0, c.k2);
        EXPECT_EQ(o.sf_classify(), c.pattern);
    }
}

// The change code names the old and the new width together. In these rows 1, 2 and 4 shrink 32
// bits to 16, 8 and the 2-bit form, 7 shrinks 16 bits to the 2-bit form, 6 and 8 reach 4 bits from
// 16 and 8, 9 and 10 widen the 2-bit form to 16 and 32, 14 and 15 widen 8 bits to 16 and 32, 16
// widens 16 bits to 32, and 0 keeps the field.
TEST_F(SFVnqTest, FieldWidthForTheFinalValue) {
    struct Case {
        const char* name;
        // The last address of the space decides what a sign-extended 16-bit field reaches. 0x9000
        // extends to 0xFFFF9000; in a 64 KB space that is address 0x9000 again, so 16 bits do, but
        // in the 4 GB space it is a different address and 0x9000 needs 32 bits.
        uint32_t top;
        uint16_t op;
        int8_t size;
        uint16_t kind;
        uint8_t width;
        // The scaled form depends on the value measured in access sizes: 4 with MOV.W and 8 with
        // MOV.L are both twice the size and fit the 2-bit field. The same 4 with a register kind
        // gets the plain 16-bit form.
        uint32_t value;
        // The second operand matters when the first is an immediate: #0x80 from 32 bits becomes 8
        // bits when it goes to kind 12, but 16 bits when it goes to a register.
        uint16_t k2;
        uint8_t w2;
        uint8_t change;
    } cases[] = {
        {"MOV.W #5 through a 16-bit immediate into kind 12: the 4-bit form", 0xFFFFFF, MOV, 2, IMM, SFW_16, 5, ABS8,
         SFW_16, 6},
        {"MOV.B #5 through an 8-bit immediate into kind 12", 0xFFFFFF, MOV, 1, IMM, SFW_8, 5, ABS8, SFW_16, 8},
        {"an immediate already 4 bits wide", 0xFFFFFF, MOV, 2, IMM, SFW_4, 5, ABS8, SFW_16, 0},
        {"MOV #0x80 through 32 bits into memory: 8 bits", 0xFFFFFF, MOV, 4, IMM, SFW_32, 0x80, ABS8, SFW_8, 2},
        {"MOV #0x80 through 32 bits into a register: 16 bits", 0xFFFFFF, MOV, 4, IMM, SFW_32, 0x80, REG, 0, 1},
        {"ADD.W #0x1234 through 8 bits widens to 16", 0xFFFFFF, ADD, 2, IMM, SFW_8, 0x1234, REG, 0, 14},
        {"ADD.L #0x12345 through 16 bits widens to 32", 0xFFFFFF, ADD, 4, IMM, SFW_16, 0x12345, REG, 0, 16},
        {"ADD.L #0x12345 through 8 bits widens to 32", 0xFFFFFF, ADD, 4, IMM, SFW_8, 0x12345, REG, 0, 15},
        {"twice the access size through 32 bits: the scaled 2-bit form", 0xFFFFFF, MOV, 4, DISP2, SFW_32, 8, REG, 0, 4},
        {"twice the access size through 16 bits", 0xFFFFFF, MOV, 2, DISP2, SFW_16, 4, REG, 0, 7},
        {"a register operand takes no scaled form", 0xFFFFFF, MOV, 2, REG, SFW_32, 4, REG, 0, 1},
        {"0x7FF0 through 32 bits: 16 bits", 0xFFFFFFFF, MOV, 2, ABS8, SFW_32, 0x7FF0, REG, 0, 1},
        {"0x7FF0 through a 2-bit field widens to 16", 0xFFFFFFFF, MOV, 2, DISP2, SFW_2, 0x7FF0, REG, 0, 9},
        {"the top 32 KB of the 4 GB space", 0xFFFFFFFF, MOV, 2, ABS8, SFW_32, 0xFFFF9000, REG, 0, 1},
        {"the top 32 KB of the 64 KB space", 0xFFFF, MOV, 2, ABS8, SFW_32, 0x9000, REG, 0, 1},
        {"0x9000 in the 4 GB space through 16 bits widens", 0xFFFFFFFF, MOV, 2, ABS8, SFW_16, 0x9000, REG, 0, 16},
        {"out of 16-bit reach through a 2-bit field", 0xFFFFFF, MOV, 2, DISP2, SFW_2, 0x123456, REG, 0, 10},
        {"zero through 32 bits", 0xFFFFFF, MOV, 2, ABS8, SFW_32, 0, REG, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the optimizer is constructed, so the case's limit holds whether it is read in
        // the constructor or in the call.
        ot_testGlobals().m_spaceLimit = c.top;
        OTSFOptVN o(ot_testPassContext());
        entry(o, c.op, c.size, c.kind, c.width, c.value, c.k2, c.w2);
        // Kind, width and value of the first operand are passed as arguments, while the operation,
        // the access size and the second operand can reach the call only through the entry filled
        // above.
        EXPECT_EQ(o.sf_selectWidth(c.kind, c.width, c.value), c.change);
    }
}

// sf_makeChangeCode packs the change codes of an instruction into one word: the immediate's in
// bits 16 to 23, the first operand's displacement in bits 8 to 15, the second operand's in bits 0
// to 7. It also applies rules that sf_selectWidth alone does not, so a field may get another code
// here than its width and value suggest.
TEST_F(SFVnqTest, ChangeCodesAndTheirWidths) {
    struct Case {
        const char* name;
        uint16_t op;
        int8_t size;
        uint16_t k1;
        uint8_t w1;
        uint32_t v1;
        uint16_t k2;
        uint8_t w2;
        uint32_t v2;
        // Worked example, the last row: MOV.L from 0x200 to 12, both through 32 bits. The first
        // field shrinks to 16 bits, code 1, and the second holds three times the access size and
        // takes the 2-bit form, code 4. Packed, that is 0x0104, and the widths written back are
        // SFW_16 and SFW_2.
        uint32_t code;
        uint8_t newW1, newW2;
    } cases[] = {
        {"an immediate in bits 16-23", ADD, 4, IMM, SFW_32, 0x40, REG, 0, 0, 0x10000, SFW_16, 0},
        {"MOV.W from a displacement of twice the size into a register: 16 bits, not 2", MOV, 2, DISP2, SFW_32, 4,
         REG, 0, 0, 0x100, SFW_16, 0},
        {"MOV.W through 16 bits keeps them", MOV, 2, DISP2, SFW_16, 4, REG, 0, 0, 0, SFW_16, 0},
        {"MOV.L from the same displacement takes the 2-bit form", MOV, 4, DISP2, SFW_32, 8, REG, 0, 0, 0x400, SFW_2,
         0},
        {"a widening below 0x10000 of an unrelocated field is dropped", MOV, 2, 9, SFW_16, 0x9000, REG, 0, 0, 0,
         SFW_16, 0},
        {"the second operand in bits 0-7", CMP, 2, REG, 0, 0, 10, SFW_32, 0x100, 0x01, 0, SFW_16},
        {"both displacements", MOV, 4, 9, SFW_32, 0x200, 11, SFW_32, 12, 0x0104, SFW_16, SFW_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 GB limit holds for all rows. It puts 0x9000 out of reach of a 16-bit field, so
        // without the rule for unrelocated fields that row would ask for a widening instead of 0.
        ot_testGlobals().m_spaceLimit = 0xFFFFFFFF;
        OTSFOptVN o(ot_testPassContext());
        entry(o, c.op, c.size, c.k1, c.w1, c.v1, c.k2, c.w2, c.v2);
        // The pattern has to be computed first, because it tells sf_makeChangeCode which operands
        // carry a field to change.
        const uint32_t code = o.sf_makeChangeCode(o.sf_classify());
        EXPECT_EQ(code, c.code);
        // Applied to the same entry, so the new widths can be read back from ea_cdisp. With a code
        // of 0 both widths stay as they were, as the MOV.W row through 16 bits shows.
        o.sf_applyChange(code);
        EXPECT_EQ(o.m_ea[0].ea_cdisp, c.newW1);
        EXPECT_EQ(o.m_ea[1].ea_cdisp, c.newW2);
    }
}

// The type follows from the width the change code ends in, not from the width it starts from:
// codes 1 and 9 both give a 16-bit field, 4 and 7 both a scaled one. For 16-bit displacements the
// address space decides further: 17 at 64 KB, 21 at 16 MB, 19 at 4 GB.
TEST_F(SFVnqTest, RelocationTypesOfTheNewFields) {
    struct Case {
        const char* name;
        uint32_t top;
        int8_t size;
        bool displacement;
        // bitPosition tells which half of a byte holds a narrow field: 0 the low bits, 4 the high
        // bits. The 4-bit immediate is type 34 in the low and 35 in the high half. The expected
        // type 0 means that no relocation type exists, as for a scaled field with access size 0.
        uint8_t change, bitPosition, type;
    } cases[] = {
        {"16 bits in the 64 KB model", 0xFFFF, 2, true, 1, 0, 17},
        {"16 bits in the 4 GB model", 0xFFFFFFFF, 2, true, 1, 0, 19},
        {"16 bits in the 16 MB model", 0xFFFFFF, 2, true, 9, 0, 21},
        {"a scaled word displacement in the high bits", 0xFFFFFF, 2, true, 4, 4, 40},
        {"a scaled byte displacement in the low bits", 0xFFFFFF, 1, true, 7, 0, 36},
        {"a scaled long displacement in the low bits", 0xFFFFFF, 4, true, 4, 0, 38},
        {"a scaled displacement of no access size", 0xFFFFFF, 0, true, 4, 0, 0},
        {"32 bits in the 1 MB model", 0xFFFFF, 2, true, 16, 0, 4},
        {"32 bits in the 4 GB model", 0xFFFFFFFF, 2, true, 10, 0, 1},
        {"an immediate of 16 bits", 0xFFFFFF, 2, false, 14, 0, 17},
        {"an immediate of 8 bits", 0xFFFFFF, 2, false, 5, 0, 24},
        {"a 4-bit immediate in the low bits", 0xFFFFFF, 2, false, 6, 0, 34},
        {"a 4-bit immediate in the high bits", 0xFFFFFF, 2, false, 8, 4, 35},
        {"an immediate of 32 bits", 0xFFFFFF, 4, false, 15, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testGlobals().m_spaceLimit = c.top;
        OTSFOptVN o(ot_testPassContext());
        // The access size is the one entry field set here. It selects among the scaled types: size
        // 1 gives 36 and size 4 gives 38, both in the low bits.
        o.m_psd.psd_size = c.size;
        EXPECT_EQ(c.displacement ? o.sf_dispRelType(c.change, c.bitPosition) : o.sf_immRelType(c.change, c.bitPosition),
                  c.type);
    }
}

namespace {
OBSectionInfo sectionAt(uint32_t address, uint32_t size) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    return i;
}

// A piece of 0x20 bytes at 0x1000 with three relocations, a symbol over the
// whole piece and a VN tree over it.
struct TwoRelocationLink {
    OBLinkModel model;
    OBRelocationList relocations;
    // Copied while the members are initialized, that is before the constructor body points the
    // shared tables at this object's own model and relocations.
    OCLinkTables saved = ot_testTables();
    CMPosition piecePos;
    OBSection section{sectionAt(0x1000, 0x20)};
    OBStartList starts;
    OTUdTreeUtilityVN utility;
    std::unique_ptr<OTUdTreeVN> tree;
    OBSymbol symbol;
    CMListNode symbolNode{};
    // Positions of the three relocations, in list order; their offsets are 0x06, 0x08 and 0x0A.
    OCRelPos rel[3] = {};
    CODCH record{};
    TwoRelocationLink() {
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        // The piece starts at offset 0 of its section, while the section lies at 0x1000.
        // Relocation and edit offsets count from the piece, not from the address space.
        OBSectionInfo info = sectionAt(0, 0x20);
        piecePos = model.m_pieces.create(info);
        OBSectionSub* piece = OBSectionSubList::at(piecePos);
        piece->m_owner = &section;
        section.m_pieces.addTail(piece);
        for (int k = 0; k < 3; ++k) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = 0x06 + 2u * uint32_t(k);
            relocations.add(piecePos, &t, 1);
            rel[k] = oc_relPosAt(ot_testPassContext(), uint32_t(k));
        }
        OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x1000, 0, 0));
        // The record must name the section before build runs, since the tree is made from this
        // start list and sub() later looks the section up in it.
        OBStartManage::at(g->addTailData("P", 0x1000, 0x20))->m_section = &section;
        tree = std::make_unique<OTUdTreeVN>(ot_testPassContext(), &utility);
        tree->build(starts);
        symbol.m_value = 0;
        symbol.m_size = 0x20;
        symbolNode.m_data = &symbol;
        // The symbol covers offsets 0 to 0x1F, so the edit at 4 and all three relocations fall
        // into its node.
        OTTablePos node = tree->insertSymbolNode(symbol, &symbolNode, sub().as<OTUdTreeSubNode>());
        // The edit lists are created before fileEdit below puts a record into the node.
        node.as<OTURUdTreeSymNode>()->createEditLists();
        // A 6-byte instruction at 4 with operands at 6 and 8 becomes 4 bytes.
        record.chg_flg = COD_CHG;
        record.chg_ob_off = 4;
        record.chg_old_sz = 6;
        record.chg_new_sz = 4;
        // The record names one relocation, the first of its instruction. A second one belongs to
        // it only when CHG_SECOND_REL is set, which the tests do themselves.
        record.chg_rel_posp = rel[0];
        // The tree keeps the address of the record, not a copy: recordCarrying hands back &record.
        // Tests may therefore change sizes and flags after construction, and the record must
        // outlive the tree.
        tree->fileEdit(node, &record);
    }
    // The tree goes first, while the section, symbol and record it refers to still exist. The
    // shared tables are restored before the model they point to is destroyed with the members.
    ~TwoRelocationLink() {
        tree.reset();
        section.m_pieces.removeAll();
        relocations.deleteAll();
        ot_testTables() = saved;
    }
    OTTablePos sub() {
        return tree->findSubNode(tree->findSectionNode(&section).as<OTUdTreeSecNode>(), SUB_AT(piecePos));
    }
};
}  // namespace

TEST_F(SFVnqTest, ARecordCarriesBothRelocationsOfItsInstruction) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "marked for two relocations" : "one relocation");
        TwoRelocationLink l;
        // Set after the record was filed, which works because the tree refers to this very object.
        if (both) l.record.chg_genflg |= CHG_SECOND_REL;
        EXPECT_EQ(l.tree->recordCarrying(l.sub(), l.rel[0]), &l.record);
        EXPECT_EQ(l.tree->recordCarrying(l.sub(), l.rel[1]), both ? &l.record : nullptr);
        EXPECT_EQ(l.tree->recordCarrying(l.sub(), l.rel[2]), nullptr);
        // The second operand's relocation, already at its place in the new
        // form, stays with the record; without the mark it goes with the old code.
        uint32_t moved = 0;
        // Offset 0x08 lies inside the old instruction (4 to 9) but just behind the new one (4 to
        // 7). Being carried by the record is what saves the relocation; by position alone it would
        // count as removed code.
        EXPECT_EQ(l.tree->relocationFate(l.sub(), 0x08, l.rel[1], moved), both ? 1 : -1);
        if (both) {
            EXPECT_EQ(moved, 0x08u);
        }
        // Behind the instruction everything moves up by the 2 bytes it lost.
        EXPECT_EQ(l.tree->relocationFate(l.sub(), 0x0A, l.rel[2], moved), 1);
        EXPECT_EQ(moved, 0x08u);
    }
    TwoRelocationLink l;
    // The record names the first of the two in the list, whichever operand
    // it relocates.
    const struct {
        // The two must be neighbours in the list, in either order, and the earlier one is the
        // head: {2, 1} gives 1. With a gap, as in {0, 2}, or with one of them missing, there is no
        // head.
        int first, second, head;  // -1: none
    } pairs[] = {{0, 1, 0}, {1, 0, 0}, {1, 2, 1}, {2, 1, 1}, {0, 2, -1}, {2, 0, -1}, {-1, 0, -1}, {2, -1, -1}};
    auto at = [&](int k) { return k < 0 ? uint32_t(OC_NOREL) : l.rel[k]; };
    for (const auto& p : pairs)
        EXPECT_EQ(OTSFOptVN::sf_pairHead(ot_testPassContext(), at(p.first), at(p.second)), at(p.head))
            << p.first << " " << p.second;
}

// Bit 0x200 governs the short format in both words, with opposite sense: set in mdl_opt_forbid it
// forbids, missing from mdl_support_opt it refuses. 0x1FF sets just the bits below it, and 0xFDFF
// is 0xFFFF without it. A file with no unit record is refused.
TEST_F(SFVnqTest, TheUnitsForbidWordAndSupportedKindsDecide) {
    struct Case {
        const char* name;
        bool record;
        uint16_t forbid, support;
        bool allowed;
    } cases[] = {
        {"all allowed", true, 0, 0xFFFF, true},
        {"other forbid bits", true, 0x1FF, 0xFFFF, true},
        {"short format forbidden", true, 0x200, 0xFFFF, false},
        {"short format not among the supported kinds", true, 0, 0xFDFF, false},
        {"no unit record", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBLinkModel model;
        // Saved in each round because the model is local to the round; the tables must not point
        // to it after it is gone.
        const OCLinkTables saved = ot_testTables();
        ot_testTables().m_model = &model;
        CMPosition filePos = model.m_objectFiles.add(0);
        OBObjectFile* file = OBObjectFileList::at(filePos);
        MDL_OPT* m = nullptr;
        if (c.record) {
            m = oc_make<MDL_OPT>();
            m->mdl_opt_forbid = c.forbid;
            m->mdl_support_opt = c.support;
            oc_setMdlOpt(file, m);
        }
        EXPECT_EQ(OTSFOptVN::sf_moduleAllows(filePos), c.allowed);
        // The file's link to the record is cut before the record is freed. Without a record m is
        // null, and free accepts that.
        oc_setMdlOpt(file, nullptr);
        std::free(m);
        ot_testTables() = saved;
    }
}

// Relocations in a rewritten instruction: one its record carries keeps its
// place in the new form, also behind the old instruction's end when the new
// form is longer; one no record carries goes with the old bytes instead of
// landing on the next instruction; one behind moves by the growth.
TEST_F(SFVnqTest, TheSectionPhasePlacesRelocationsOfRewrittenCode) {
    struct Case {
        const char* name;
        uint32_t oldSize, newSize;
        bool both;
        // Offsets expected after the phase, from 0x06, 0x08 and 0x0A before it. Going from 6 to 4
        // bytes moves 0x0A to 0x08, where it meets the carried second operand, so 0x08 appears
        // twice. Going from 4 to 6 bytes moves it to 0x0C, while 0x08 stays although the old
        // instruction ended there.
        std::vector<uint32_t> left;
    } cases[] = {
        {"6 bytes become 4, second operand not carried", 6, 4, false, {0x06, 0x08}},
        {"6 bytes become 4, both carried", 6, 4, true, {0x06, 0x08, 0x08}},
        {"4 bytes become 6, both carried", 4, 6, true, {0x06, 0x08, 0x0C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoRelocationLink l;
        l.record.chg_old_sz = c.oldSize;
        l.record.chg_new_sz = c.newSize;
        if (c.both) l.record.chg_genflg |= CHG_SECOND_REL;
        OTUdSecPhaseUtilityVN secUtility;
        OTUdPhase1UtilityVN phase1Utility;
        OTTablePos sub = l.sub();
        // The first phase visits the piece's symbol node before the section phase runs on the same
        // tree, so the second works on nodes the first has already handled.
        OTUdPhase1VN first(ot_testTables(), &phase1Utility);
        first.onSymbolNode(*l.tree, sub.as<OTUdTreeSubNode>()->symTable->getHeadPosition());
        // The utility instance is obtained before the phase object is built and released after the
        // run, also when the run ended early, because runCaptured returns in both cases.
        OTUtility::getInstanceVN(ot_testPassContext());
        OTSFUdSecPhase phase(&secUtility, l.tree.get(), ot_testPassContext());
        auto r = runCaptured([&] { phase.removeRelocations(*l.tree, sub, l.piecePos); });
        OTUtility::release(ot_testPassContext());
        EXPECT_FALSE(r.second) << r.first;
        std::vector<uint32_t> left;
        for (uint32_t i = 0; i < l.relocations.getCount(); ++i) left.push_back(l.relocations.get(i).offset());
        EXPECT_EQ(left, c.left);
    }
}

// The pass's section phase: a piece entry without nodes is left alone; one
// with edits loses the relocations inside the removed code, and with trace 40
// every relocation left of the piece's module is dumped, no other.
TEST_F(SFVnqTest, TheSectionPhaseRemovesAndTracesTheModulesRelocations) {
    OBModule mine{"mine"}, other{"other"};
    CMListNode mineNode{}, otherNode{};
    mineNode.m_data = &mine;
    otherNode.m_data = &other;
    for (bool traced : {false, true}) {
        for (bool edited : {false, true}) {
            SCOPED_TRACE(std::string(edited ? "edited" : "no nodes") + (traced ? ", traced" : ""));
            CDCommandExecutor exec;
            if (traced) {
                CDArgument a;
                a.m_value = "OPT_SHORT_FORMAT=40";
                a.m_fromSubcommand = 1;
                a.m_commandID = CD_CMD_INVESTIGATE;
                CMList added;
                ASSERT_EQ(getCommandByID(CD_CMD_INVESTIGATE)->onStore(a, added), 0);
            }
            TwoRelocationLink l;
            // The 6-byte instruction at 4 goes, with the relocations at 6 and 8.
            l.record.chg_flg = COD_DEL;
            // With a new size of 0 and no carried relocation, the 6 bytes from 4 to 9 vanish: 0x06
            // and 0x08 go with them, and 0x0A moves to 0x04.
            l.record.chg_new_sz = 0;
            l.record.chg_rel_posp = OC_NOREL;
            OBSectionSub* piece = SUB_AT(l.piecePos);
            piece->m_module = &mineNode;
            // A second piece, owned by the other module. Its relocation shows that neither the
            // removal nor the trace reaches beyond the piece that is passed in.
            CMPosition elsewhere = l.model.m_pieces.create(sectionAt(0x20, 0x10));
            SUB_AT(elsewhere)->m_module = &otherNode;
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = 0x0C;
            l.relocations.add(elsewhere, &t, 1);
            OTUdSecPhaseUtilityVN secUtility;
            OTUdPhase1UtilityVN phase1Utility;
            // An entry of the piece that holds no nodes.
            OTUdTreeSubNode bare{};
            bare.piece = piece;
            // The bare entry has no symbol table, which is also why the first phase below runs
            // only in the edited case.
            OTTablePos sub = edited ? l.sub() : OTTablePos(&bare);
            if (edited) {
                OTUdPhase1VN first(ot_testTables(), &phase1Utility);
                first.onSymbolNode(*l.tree, sub.as<OTUdTreeSubNode>()->symTable->getHeadPosition());
            }
            OTUtility::getInstanceVN(ot_testPassContext());
            OTSFUdSecPhase phase(&secUtility, l.tree.get(), ot_testPassContext());
            auto r = runCaptured([&] { phase.removeRelocations(*l.tree, sub, l.piecePos); });
            OTUtility::release(ot_testPassContext());
            EXPECT_FALSE(r.second) << r.first;
            std::vector<uint32_t> left;
            for (uint32_t i = 0; i < l.relocations.getCount(); ++i) left.push_back(l.relocations.get(i).offset());
            const std::vector<uint32_t> want =
                edited ? std::vector<uint32_t>{0x04, 0x0C} : std::vector<uint32_t>{0x06, 0x08, 0x0A, 0x0C};
            EXPECT_EQ(left, want);
            const std::string dumped = r.first;
            size_t count = 0;
            // Counts the dumped relocations by their heading, searching on from one character
            // behind the last hit.
            for (size_t at = dumped.find("pRel("); at != std::string::npos; at = dumped.find("pRel(", at + 1)) ++count;
            EXPECT_EQ(count, traced && edited ? 1u : 0u) << dumped;
            if (traced && edited) {
                // The survivor is dumped under number 3, its place among the relocations as they
                // were created, although two before it are gone. Its offset is already the new
                // one, 4.
                EXPECT_NE(dumped.find("pRel(0x00000003)"), std::string::npos) << dumped;
                EXPECT_NE(dumped.find("rel_offset   = 0x00000004"), std::string::npos) << dumped;
                EXPECT_NE(dumped.find("Module Name [Sec Name] = mine["), std::string::npos) << dumped;
                EXPECT_EQ(dumped.find("other"), std::string::npos) << dumped;
            }
        }
    }
}

// The VNQ pattern codec: each form the tables hold decodes from bytes written
// by hand to its entry and encodes back to the same bytes; code outside the
// tables is unknown without an error; the encoder's refusals; the register
// lists; and the text of an entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_serch.h"

namespace {

// An instruction table together with the two operands it points at, so that the case lists below
// can write a whole entry in braces.
struct NqEntry {
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    NqEntry(uint16_t op, int8_t size, uint8_t count, EA_TBL_VN a = {}, EA_TBL_VN b = {}) {
        t.psd_op = op;
        t.psd_size = size;
        t.psd_eacnt = count;
        ea[0] = a;
        ea[1] = b;
        // The table points into this same object, which is why it cannot be copied member by
        // member.
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
    }
    // Goes through the main constructor so that the copy points at its own operands. A default
    // copy would keep pointing at the source, often a temporary. Only the operation, size, count
    // and operands are carried over.
    NqEntry(const NqEntry& o) : NqEntry(o.t.psd_op, o.t.psd_size, o.t.psd_eacnt, o.ea[0], o.ea[1]) {}
    NqEntry& operator=(const NqEntry&) = delete;
};

// The register byte holds the number in its low three bits and the part above them: 0x08 is RnL,
// 0x10 RnH, 0x20 Rn, 0x40 En and 0x80 ERn. cdisp is a width class, not a count of bits: 6 stands
// for 8 bits, 7 for 16 and 9 for 32.
EA_TBL_VN kind(uint16_t type, uint8_t reg = 0, int32_t value = 0, uint8_t cdisp = 0) {
    EA_TBL_VN e{};
    e.ea_type = type;
    e.ea_reg = reg;
    e.ea_value = value;
    e.ea_cdisp = cdisp;
    return e;
}
// Control registers have a field of their own in the operand: 0 is CCR and 1 is EXR.
EA_TBL_VN creg(uint8_t n) {
    EA_TBL_VN e = kind(14);
    e.ea_creg = n;
    return e;
}

// The bit number and the address of a bit test on @aa.
EA_TBL_VN bit(uint8_t number, int32_t address, uint8_t cdisp) {
    // Here ea_value is taken by the address, so the bit number goes into ea_imm8. The bit tests on
    // @ERn (kind 19) have no address and keep the bit number in ea_value.
    EA_TBL_VN e = kind(18, 0, address, cdisp);
    e.ea_imm8 = number;
    return e;
}

// The tests reach the codec in two ways: directly through the member, and through the shared test
// tables that the free functions are handed.
class NqCodec : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // The mode is kept because the tables are shared with other tests; TearDown puts it back.
        saved = ot_testTables().m_cpumod;
        ot_testTables().m_cpumod = CPUMOD_VNQ;
        ot_testTables().m_nqCodec = &codec;
    }
    void TearDown() override {
        // The codec dies with the fixture while the tables live on, so the pointer must be cleared
        // here.
        ot_testTables().m_nqCodec = nullptr;
        ot_testTables().m_cpumod = saved;
        RBTest::TearDown();
    }
    uint32_t saved = 0;
    // Built with the fixture, and so before SetUp has set the mode.
    OTOCChangeObjNQ codec{ot_testPassContext()};
};

// A codec reads the relocations of the link it is made for: the address of
// a MOV.B @aa:8 at 0x0A has its relocation at 0x0B in that link's list.
TEST_F(NqCodec, TheRelocationsAreThoseOfItsOwnLink) {
    OBLinkModel model;
    OBSectionInfo info;
    info.m_size = 0x10;
    CMPosition piece = model.m_pieces.create(info);
    OBRelocationList own;
    OBRelocationTerm t;
    t.m_type = 1;
    // The instruction starts at 0x0A and its address is the second byte, hence 0x0B.
    t.m_offset = 0x0B;
    own.add(piece, &t, 1);
    // A copy of the shared tables in which only the relocation list is replaced, so a different
    // answer can come only from that list.
    OCLinkTables tables = ot_testTables();
    tables.m_relocations = &own;
    const OTPassContext link = ot_testPassContext();
    OTOCChangeObjNQ mine(
        OTPassContext{tables, link.globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility});
    const uint8_t bytes[] = {0x2A, 0x34};
    ASSERT_EQ(mine.searchPattbl(bytes, 2), 2);
    EXPECT_EQ(mine.getRelInfo(0x0A, 1, 0), 0x90);
    EXPECT_EQ(mine.getRelInfo(0x0A, 0, 0), 0x00);
}

TEST_F(NqCodec, EveryFormDecodesToItsEntryAndEncodesBack) {
    struct Form {
        const char* name;
        std::vector<uint8_t> bytes;
        // The values are those after decoding. In 0x01 0x03 0x69 0x12 the displacement bits hold
        // 3, and times the word size of 2 that gives the 6 in the entry; 0x12 names ER1 and R2.
        NqEntry entry;
    } forms[] = {
        {"MOV.B @aa:8,RnL", {0x2A, 0x34}, {53, 1, 2, kind(12, 0, 0x34, 6), kind(1, 0x08 | 2)}},
        {"MOV.B @aa:8,RnH", {0x25, 0xFF}, {53, 1, 2, kind(12, 0, 0xFF, 6), kind(1, 0x10 | 5)}},
        {"ADD.B #xx:8", {0x8B, 0x05}, {0, 1, 2, kind(2, 0, 5, 6), kind(1, 0x08 | 3)}},
        {"ADDX.B #xx:8, the pattern of ADD", {0x93, 0x80}, {2, 1, 2, kind(2, 0, 0x80, 6), kind(1, 0x10 | 3)}},
        {"STC CCR", {0x02, 0x09}, {76, 1, 2, creg(0), kind(1, 0x08 | 1)}},
        {"STC EXR", {0x02, 0x19}, {76, 1, 2, creg(1), kind(1, 0x08 | 1)}},
        {"MOV.W @(d:2,ERn), scaled by the size", {0x01, 0x03, 0x69, 0x12}, {53, 2, 2, kind(8, 0x80 | 1, 6, 1), kind(1, 0x20 | 2)}},
        {"MOV.W @ERn as @(0:2,ERn)", {0x01, 0x00, 0x69, 0x7A}, {53, 2, 2, kind(8, 0x80 | 7, 0, 1), kind(1, 0x40 | 2)}},
        {"BRA/S d:8", {0x40, 0x11}, {86, 0, 1, kind(16, 0, 0x11, 6)}},
        {"BRA/BC #5,@ER3,d:8", {0x7C, 0x30, 0x45, 0x12}, {87, 0, 2, kind(19, 0x80 | 3, 5, 2), kind(16, 0, 0x12, 6)}},
        {"BRA/BS #6,@ER2,d:16", {0x7C, 0x20, 0x58, 0xE0, 0x12, 0x34},
         {88, 0, 2, kind(19, 0x80 | 2, 6, 2), kind(16, 0, 0x1234, 7)}},
        {"BSR/BS #1,@aa:8,d:16", {0x7E, 0x40, 0x5C, 0x90, 0x00, 0x10},
         {90, 0, 2, bit(1, 0x40, 6), kind(16, 0, 0x10, 7)}},
        {"BRA/BC #7,@aa:16,d:8", {0x6A, 0x10, 0x12, 0x34, 0x47, 0xFE},
         {87, 0, 2, bit(7, 0x1234, 7), kind(16, 0, 0xFE, 6)}},
        {"BSR/BC #3,@aa:32,d:16", {0x6A, 0x30, 0x00, 0x01, 0x02, 0x03, 0x5C, 0x30, 0x01, 0x00},
         {89, 0, 2, bit(3, 0x10203, 9), kind(16, 0, 0x100, 7)}},
        {"BRA/BS #0,@aa:32,d:8", {0x6A, 0x30, 0x00, 0xFF, 0x00, 0x00, 0x48, 0x7F},
         {88, 0, 2, bit(0, 0xFF0000, 9), kind(16, 0, 0x7F, 6)}},
    };
    for (Form& f : forms) {
        SCOPED_TRACE(f.name);
        // No form has these three values, so a field the decoder fails to write shows up as a
        // difference.
        NqEntry back(0xFFFF, -1, 9);
        ASSERT_EQ(
            oc_obtopse_without_eatbl__noopt(ot_testPassContext(), uint32_t(f.bytes.size()), f.bytes.data(), 0, &back.t),
            f.bytes.size());
        EXPECT_EQ(oc_inst_size(ot_testTables(), f.bytes.data(), uint32_t(f.bytes.size()), 0), f.bytes.size());
        EXPECT_EQ(back.t.psd_op, f.entry.t.psd_op);
        EXPECT_EQ(back.t.psd_size, f.entry.t.psd_size);
        EXPECT_EQ(back.t.psd_eacnt, f.entry.t.psd_eacnt);
        // Both operands are compared even for forms with one: the second must then still be all
        // zero, as in the expected entry.
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const EA_TBL_VN &got = back.ea[k], &want = f.entry.ea[k];
            EXPECT_EQ(got.ea_type, want.ea_type);
            // The casts make a failure print numbers; byte-sized values would be printed as
            // characters.
            EXPECT_EQ(int(got.ea_reg), int(want.ea_reg));
            EXPECT_EQ(int(got.ea_creg), int(want.ea_creg));
            EXPECT_EQ(got.ea_value, want.ea_value);
            EXPECT_EQ(int(got.ea_cdisp), int(want.ea_cdisp));
            EXPECT_EQ(int(got.ea_imm8), int(want.ea_imm8));
        }
        OBJCODE out{};
        // Encodes the entry written by hand, not the decoded one, so an error in decoding cannot
        // cancel out one in encoding.
        ASSERT_EQ(oc_psetoob(ot_testTables(), &f.entry.t, &out), 0);
        EXPECT_EQ(std::vector<uint8_t>(out.objdata, out.objdata + out.objlen), f.bytes);
    }
}

TEST_F(NqCodec, CodeOutsideTheTablesIsUnknownWithoutAnError) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // May be smaller than the number of bytes listed. The last case holds a full four-byte
        // form of which only three bytes are offered.
        uint32_t available;
    } cases[] = {
        {"an inner node without forms", {0x50, 0x00}, 2},
        {"a BRA d:8 is no BRA/S", {0x40, 0x10}, 2},
        {"a bit test's control byte of no branch", {0x7C, 0x30, 0x73, 0x12}, 4},
        {"no node of the root list", {0xF0, 0x00}, 2},
        {"one byte", {0x20}, 1},
        {"a prefix without forms", {0x01, 0x10, 0x69, 0x00}, 4},
        {"the second test fails", {0x01, 0x00, 0x69, 0x80}, 4},
        {"the form runs past the bytes", {0x01, 0x00, 0x69, 0x00}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unknown code must come back as an answer, -1 here and 0xFFFF from oc_inst_size, without
        // ending the run. Some cases miss a form by one bit: 0x40 0x11 is BRA/S, but 0x40 0x10 is
        // not.
        auto [printed, ended] = runCaptured([&] { EXPECT_EQ(codec.searchPattbl(c.bytes.data(), c.available), -1); });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(oc_inst_size(ot_testTables(), c.bytes.data(), c.available, 0), 0xFFFF);
    }
}

TEST_F(NqCodec, EncoderRefusals) {
    struct Case {
        const char* name;
        // A word displacement counts units of 2 in a two-bit field, so 0, 2, 4 and 6 can be
        // written. 5 falls between two units and 8 would need a count of 4.
        NqEntry entry;
        const char* code;
        const char* text;
    } cases[] = {
        {"a word displacement that is not a multiple of 2", {53, 2, 2, kind(8, 0x80 | 1, 5, 1), kind(1, 0x20 | 2)},
         "8961", "psetblptr->ea2tbl->ea_const is invalid"},
        {"a word displacement beyond three units", {53, 2, 2, kind(8, 0x80 | 1, 8, 1), kind(1, 0x20 | 2)},
         "8961", "psetblptr->ea2tbl->ea_const is invalid"},
        {"an operation above 112", {113, 1, 0}, "8961", "psetblptr->psd_op is invalid"},
        {"size 3", {53, 3, 0}, "8961", "psetblptr->psd_size is invalid"},
        {"a kind above 33", {53, 1, 2, kind(34), kind(1)}, "8961", "psetblptr->ea1tbl->ea_type is invalid"},
        {"a width class of 10", {53, 1, 2, kind(12), kind(1, 0, 0, 10)}, "8961", "psetblptr->ea2tbl->ea_cdisp is invalid"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJCODE out{};
        auto [printed, ended] = runCaptured([&] { oc_psetoob(ot_testTables(), &c.entry.t, &out); });
        // These entries are errors in the caller's table and end the run, unlike a well-formed
        // entry that merely has no pattern.
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(c.code), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
        // The message object is shared, so it is reset before the next case runs.
        CMMessage::instance().reset();
    }
}

TEST_F(NqCodec, AFormWithoutAPatternIsDeclinedWithoutAnError) {
    // A 16-bit address where the tables hold only the 8-bit form.
    NqEntry entry{53, 1, 2, kind(12, 0, 0x1234, 7), kind(1, 0x08 | 2)};
    OBJCODE out{};
    // Starts at 0, the encoder's answer for success, so a call that never returned could not pass
    // for a refusal.
    uint16_t answer = 0;
    auto [printed, ended] = runCaptured([&] { answer = oc_psetoob(ot_testTables(), &entry.t, &out); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(answer, 0xFFFF);
    EXPECT_EQ(out.objlen, 0u);
}

TEST_F(NqCodec, RegisterListsAndWidthClasses) {
    int rows = 0;
    // The list has no count of its own; key 255 ends it.
    for (const REGLIST_NQ* r = oc_nq_reglist(); r->key != 255; ++r) ++rows;
    EXPECT_EQ(rows, 44);
    struct Case {
        // Bit n of the mask stands for ERn. With keys 2 to 4 the field names the last register, so
        // key 3 with field 6 is ER4 to ER6, 0x70. With keys 5 and 7 it names the first: key 5 with
        // field 6 is ER6 and ER7, 0xC0.
        uint8_t key, field, mask;
    } lists[] = {{1, 0, 0x01}, {1, 7, 0x80}, {2, 1, 0x03}, {3, 6, 0x70}, {4, 7, 0xF0}, {5, 6, 0xC0}, {7, 4, 0xF0}};
    for (const Case& c : lists) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.field));
        EXPECT_EQ(OTOCChangeObjNQ::getRegList(c.key, c.field), c.mask);
        EXPECT_EQ(OTOCChangeObjNQ::setRegList(c.key, c.mask), c.field);
    }
    EXPECT_EQ(OTOCChangeObjNQ::getRegList(2, 0), 0);  // no list ends at ER0
    // ER0 and ER2 are not neighbours, so no field fits; 8 lies outside the register numbers 0 to
    // 7.
    EXPECT_EQ(OTOCChangeObjNQ::setRegList(2, 0x05), 8);
    const uint8_t widths[] = {0, 2, 3, 4, 5, 7, 8, 16, 24, 32};
    for (uint8_t c = 0; c < 10; ++c) EXPECT_EQ(OTOCChangeObjNQ::widthClass(widths[c]), c);
    // A width outside the list gives class 0, the same answer as width 0, so the result alone does
    // not tell them apart.
    EXPECT_EQ(OTOCChangeObjNQ::widthClass(6), 0);
}

TEST_F(NqCodec, EntryText) {
    // The codec prints straight to standard output, so the text has to be captured around the
    // call.
    auto text = [&](const NqEntry& e) {
        testing::internal::CaptureStdout();
        codec.printPsdtbl(&e.t);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(text({53, 1, 2, kind(12, 0, 0x34, 6), kind(1, 0x08 | 2)}), "\n\tMOV.B\t@0x34:8,R2L");
    // A displacement of 0 is left out of the text; the next case shows the full form with 4.
    EXPECT_EQ(text({53, 2, 2, kind(8, 0x80 | 3, 0, 1), kind(1, 0x40 | 2)}), "\n\tMOV.W\t@ER3,E2");
    EXPECT_EQ(text({53, 2, 2, kind(8, 0x80 | 3, 4, 1), kind(1, 0x20 | 2)}), "\n\tMOV.W\t@(0x04:2,ER3),R2");
    EXPECT_EQ(text({76, 1, 2, creg(1), kind(1, 0x10 | 7)}), "\n\tSTC.B\tEXR,R7H");
    NqEntry list(50, 4, 2, kind(7, 0x80 | 7), kind(15));
    // Bits 1 to 3 print as the range ER1-ER3 in brackets, while the single bit of 0x10 below
    // prints as plain ER4.
    list.ea[1].ea_reglist = 0x0E;
    EXPECT_EQ(text(list), "\n\tLDM.L\t@ER7+,(ER1-ER3)");
    list.ea[1].ea_reglist = 0x10;
    EXPECT_EQ(text(list), "\n\tLDM.L\t@ER7+,ER4");
    // The kind is printed in hexadecimal: 34 appears as 22.
    EXPECT_EQ(text({59, 0, 1, kind(34)}), "\n\tNOP  \tIllegal EA-type=(22)");
    EXPECT_EQ(text({59, 0, 1, kind(0)}), "\n\tNOP  \tIllegal EA-type=(00)");
    // The displacement 0x10 and its width come from the second operand, although the entry counts
    // only one.
    EXPECT_EQ(text({102, 2, 1, kind(24, 0x80 | 1, 0, 0), kind(1, 0x80 | 1, 0x10, 6)}), "\n\tMOVA/W.L\t@(0x10:8,ER1.L)");
    // Class 11 is past the last width class, 9, so the address is printed with eight digits and
    // question marks in place of a width.
    EXPECT_EQ(text({53, 0, 1, kind(12, 0, 0x12, 11)}), "\n\tMOV  \t@0x00000012???");
}

}  // namespace

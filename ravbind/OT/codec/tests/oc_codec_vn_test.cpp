// The VN codec: every form the table holds is encoded from a table entry to
// the bytes written here by hand from the instruction layout, and decoded
// back to the same entry; code of a form the table lacks decodes as unknown
// and is declined by the encoder.  Then the classifiers, the operation check,
// the instruction sizes and the changers' refusals, each as a table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"

namespace {

constexpr uint32_t VN3L = CPUMOD_VN3L, VN3 = CPUMOD_VN3, VN3H = CPUMOD_VN3H, VNS6 = CPUMOD_VNS6, VNS2 = CPUMOD_VNS2;

EA_TBL_VN reg(uint8_t cls, uint8_t n) { return {VNEA_REG, uint8_t(cls | n), 0, 0, 0, 0, 0, 0}; }
EA_TBL_VN ind(uint16_t kind, uint8_t cls, uint8_t n) { return {kind, uint8_t(cls | n), 0, 0, 0, 0, 0, 0}; }
EA_TBL_VN imm(uint8_t width, int32_t v) { return {VNEA_IMM, 0, 0, 0, width, v, 0, 0}; }
EA_TBL_VN abs(uint8_t width, int32_t v) { return {VNEA_ABS, 0, 0, 0, width, v, 0, 0}; }
EA_TBL_VN pcrel(uint8_t width, int32_t v) { return {VNEA_PCREL, 0, 0, 0, width, v, 0, 0}; }
EA_TBL_VN disp(uint8_t cls, uint8_t n, uint8_t width, int32_t v) { return {VNEA_DISP, uint8_t(cls | n), 0, 0, width, v, 0, 0}; }
EA_TBL_VN creg(uint8_t n) { return {VNEA_CREG, 0, n, 0, 0, 0, 0, 0}; }
EA_TBL_VN rlist(uint8_t mask) { return {VNEA_RLIST, 0, 0, mask, 0, 0, 0, 0}; }
const EA_TBL_VN kNo{};

struct Entry {
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    Entry(uint16_t op, int8_t size, uint8_t count, EA_TBL_VN a = kNo, EA_TBL_VN b = kNo) {
        t.psd_op = op;
        t.psd_size = size;
        t.psd_eacnt = count;
        ea[0] = a;
        ea[1] = b;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
    }
    // A copy points at its own operands.
    Entry(const Entry& o) : t(o.t) {
        ea[0] = o.ea[0];
        ea[1] = o.ea[1];
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
    }
    Entry& operator=(const Entry&) = delete;
};

bool sameEa(const EA_TBL_VN& a, const EA_TBL_VN& b) {
    return a.ea_type == b.ea_type && a.ea_reg == b.ea_reg && a.ea_creg == b.ea_creg && a.ea_reglist == b.ea_reglist &&
           a.ea_width == b.ea_width && a.ea_value == b.ea_value;
}

class VnCodec : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        m_saved = ot_testTables().m_cpumod;
    }
    void TearDown() override {
        ot_testTables().m_cpumod = m_saved;
        RBTest::TearDown();
    }
    uint32_t m_saved = 0;
};

struct Form {
    const char* name;
    uint32_t model;
    Entry entry;
    std::vector<uint8_t> bytes;
};

std::vector<Form> forms() {
    const uint8_t B = VNR_BL, H = VNR_BH, W = VNR_W, E = VNR_E, L = VNR_L;
    return {
        {"mov.b #imm,RnL", VN3, {53, 1, 2, imm(VNW_8, 0x5A), reg(B, 3)}, {0xF3, 0x5A}},
        {"mov.b #imm,RnH", VNS2, {53, 1, 2, imm(VNW_8, 0x80), reg(H, 3)}, {0xFB, 0x80}},
        {"mov.b RnH,RnL", VN3L, {53, 1, 2, reg(H, 1), reg(B, 2)}, {0x0C, 0x92}},
        {"mov.w En,Rn 4-bit fields", VN3H, {53, 2, 2, reg(E, 1), reg(W, 2)}, {0x0D, 0x92}},
        {"mov.w Rn,Rn 3-bit fields", VN3, {53, 2, 2, reg(W, 1), reg(W, 2)}, {0x0D, 0x12}},
        {"mov.b @aa:8", VN3, {53, 1, 2, abs(VNW_8, 0x34), reg(B, 5)}, {0x25, 0x34}},
        {"mov.b @aa:16", VN3, {53, 1, 2, abs(VNW_16, 0x1234), reg(B, 5)}, {0x6A, 0x05, 0x12, 0x34}},
        {"mov.b @aa:32", VNS2, {53, 1, 2, abs(VNW_32, 0x00FF1234), reg(H, 5)}, {0x6A, 0x2D, 0x00, 0xFF, 0x12, 0x34}},
        {"mov.b @aa:24", VN3H, {53, 1, 2, abs(VNW_24, 0xFF1234), reg(B, 5)}, {0x6A, 0x25, 0x00, 0xFF, 0x12, 0x34}},
        {"mov.l @(d:32,ERn)", VNS6, {53, 4, 2, disp(L, 2, VNW_32, 0x12345678), reg(L, 3)},
         {0x01, 0x00, 0x78, 0x20, 0x6B, 0x23, 0x12, 0x34, 0x56, 0x78}},
        {"mov.w @ERn 4-bit", VN3H, {53, 2, 2, ind(VNEA_IND, L, 2), reg(E, 1)}, {0x69, 0x29}},
        {"mov.w @Rn 3-bit", VN3, {53, 2, 2, ind(VNEA_IND, W, 2), reg(W, 1)}, {0x69, 0x21}},
        {"mov.w @ERn+", VNS6, {53, 2, 2, ind(VNEA_POSTINC, L, 7), reg(W, 0)}, {0x6D, 0x70}},
        {"mov.w @Rn+ 3-bit", VN3L, {53, 2, 2, ind(VNEA_POSTINC, W, 7), reg(W, 6)}, {0x6D, 0x76}},
        {"mov.w Rn,@ERn", VNS2, {53, 2, 2, reg(E, 1), ind(VNEA_IND, L, 2)}, {0x69, 0xA9}},
        {"mov.w Rn,@Rn 3-bit", VN3, {53, 2, 2, reg(W, 1), ind(VNEA_IND, W, 2)}, {0x69, 0xA1}},
        {"mov.w Rn,@-ERn", VN3H, {53, 2, 2, reg(W, 3), ind(VNEA_PREDEC, L, 7)}, {0x6D, 0xF3}},
        {"mov.w Rn,@-Rn 3-bit", VN3, {53, 2, 2, reg(W, 3), ind(VNEA_PREDEC, W, 7)}, {0x6D, 0xF3}},
        {"mov.w #imm", VN3H, {53, 2, 2, imm(VNW_16, 0xBEEF), reg(E, 4)}, {0x79, 0x0C, 0xBE, 0xEF}},
        {"mov.w #imm 3-bit", VN3, {53, 2, 2, imm(VNW_16, 0x1234), reg(W, 4)}, {0x79, 0x04, 0x12, 0x34}},
        {"mov.w @aa:16", VNS6, {53, 2, 2, abs(VNW_16, 0xFF00), reg(W, 1)}, {0x6B, 0x01, 0xFF, 0x00}},
        {"mov.w @aa:16 3-bit", VN3, {53, 2, 2, abs(VNW_16, 0xFF00), reg(W, 1)}, {0x6B, 0x01, 0xFF, 0x00}},
        {"mov.w @aa:32", VNS6, {53, 2, 2, abs(VNW_32, 0x00123456), reg(E, 1)}, {0x6B, 0x29, 0x00, 0x12, 0x34, 0x56}},
        {"mov.w Rn,@aa:16", VN3H, {53, 2, 2, reg(W, 1), abs(VNW_16, 0x8000)}, {0x6B, 0x81, 0x80, 0x00}},
        {"mov.w Rn,@aa:16 3-bit", VN3, {53, 2, 2, reg(W, 1), abs(VNW_16, 0x8000)}, {0x6B, 0x81, 0x80, 0x00}},
        {"mov.w Rn,@aa:24", VN3H, {53, 2, 2, reg(W, 1), abs(VNW_24, 0xFFFE00)}, {0x6B, 0xA1, 0x00, 0xFF, 0xFE, 0x00}},
        {"mov.w @(d:16,ERn)", VNS2, {53, 2, 2, disp(L, 6, VNW_16, -4), reg(W, 2)}, {0x6F, 0x62, 0xFF, 0xFC}},
        {"mov.w @(d:16,Rn) 3-bit", VN3, {53, 2, 2, disp(W, 6, VNW_16, 8), reg(W, 2)}, {0x6F, 0x62, 0x00, 0x08}},
        {"mov.w Rn,@(d:16,ERn)", VN3H, {53, 2, 2, reg(E, 2), disp(L, 6, VNW_16, 2)}, {0x6F, 0xEA, 0x00, 0x02}},
        {"mov.w Rn,@(d:16,Rn) 3-bit", VN3, {53, 2, 2, reg(W, 2), disp(W, 6, VNW_16, 2)}, {0x6F, 0xE2, 0x00, 0x02}},
        {"mov.w @(d:32,ERn)", VNS6, {53, 2, 2, disp(L, 1, VNW_32, 0x10000), reg(W, 2)},
         {0x78, 0x10, 0x6B, 0x22, 0x00, 0x01, 0x00, 0x00}},
        {"mov.w Rn,@(d:24,ERn)", VN3H, {53, 2, 2, reg(E, 2), disp(L, 1, VNW_24, -0x10000)},
         {0x78, 0x10, 0x6B, 0xAA, 0xFF, 0xFF, 0x00, 0x00}},
        {"bra d:8", VN3, {6, 0, 1, pcrel(VNW_8, -2)}, {0x40, 0xFE}},
        {"blt d:8", VNS2, {13, 0, 1, pcrel(VNW_8, 0x10)}, {0x47, 0x10}},
        {"ble d:8", VN3H, {21, 0, 1, pcrel(VNW_8, -128)}, {0x4F, 0x80}},
        {"bra d:16", VN3H, {6, 0, 1, pcrel(VNW_16, 0x1234)}, {0x58, 0x00, 0x12, 0x34}},
        {"blt d:16", VN3H, {13, 0, 1, pcrel(VNW_16, -0x100)}, {0x58, 0x70, 0xFF, 0x00}},
        {"ble d:16", VNS6, {21, 0, 1, pcrel(VNW_16, 4)}, {0x58, 0xF0, 0x00, 0x04}},
        {"adds #1,ERn", VNS2, {1, 4, 2, imm(0, 1), reg(L, 3)}, {0x0B, 0x03}},
        {"adds #1,Rn", VN3, {1, 2, 2, imm(0, 1), reg(W, 3)}, {0x0B, 0x03}},
        {"no-operand form of VNS/6", VNS6, {36, 0, 0}, {0x01, 0xA0}},
    };
}

TEST_F(VnCodec, EveryFormEncodesToItsBytesAndDecodesBack) {
    for (Form& f : forms()) {
        SCOPED_TRACE(f.name);
        ot_testTables().m_cpumod = f.model;
        OBJCODE out{};
        ASSERT_EQ(oc_psetoob(ot_testTables(), &f.entry.t, &out), 0);
        ASSERT_EQ(size_t(out.objlen), f.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(out.objdata, out.objdata + out.objlen), f.bytes);

        Entry back(0xFFFF, -1, 9);
        // Decoding reads no byte past the instruction.
        EXPECT_EQ(oc_obtopse_without_eatbl__noopt(ot_testPassContext(), uint32_t(f.bytes.size()), f.bytes.data(), 0x40,
                                                  &back.t),
                  f.bytes.size());
        EXPECT_EQ(back.t.psd_op, f.entry.t.psd_op);
        EXPECT_EQ(back.t.psd_size, f.entry.t.psd_size);
        EXPECT_EQ(back.t.psd_eacnt, f.entry.t.psd_eacnt);
        EXPECT_EQ(back.t.psd_sec_off, 0x40u);
        for (int i = 0; i < f.entry.t.psd_eacnt; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameEa(back.ea[i], f.entry.ea[i]))
                << back.ea[i].ea_type << " " << int(back.ea[i].ea_reg) << " " << int(back.ea[i].ea_width) << " "
                << back.ea[i].ea_value;
        }
    }
}

TEST_F(VnCodec, CodeOutsideTheTableIsUnknownAndItsFormsAreDeclined) {
    struct Case {
        const char* name;
        uint32_t model;
        std::vector<uint8_t> bytes;
    } unknown[] = {
        {"add.b Rn,Rn", VNS2, {0x08, 0x12}},
        {"bsr d:16", VN3H, {0x5C, 0x00, 0x12, 0x34}},
        {"bsr d:8", VN3, {0x55, 0x10}},
        {"mov.w 4-bit fields on VN/3", VN3, {0x0D, 0x9A}},
        {"mov.b @aa:32 on VN/3", VN3, {0x6A, 0x25, 0x00, 0xFF}},
        {"the VNS/6 form on VNS/2", VNS2, {0x01, 0xA0}},
        {"bra d:16 cut short", VN3H, {0x58, 0x00, 0x12}},
        {"one byte", VNS2, {0x40}},
        {"a VNQ link", CPUMOD_VNQ, {0x40, 0xFE}},
    };
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.model;
        Entry back(0, 0, 0);
        EXPECT_EQ(
            oc_obtopse_without_eatbl__noopt(ot_testPassContext(), uint32_t(c.bytes.size()), c.bytes.data(), 0, &back.t),
            0xFFFF);
    }
    // Forms that exist but whose rows are not held: nothing is written.
    struct Declined {
        const char* name;
        uint32_t model;
        Entry entry;
    } declined[] = {
        {"add.b Rn,Rn", VNS2, {0, 1, 2, reg(VNR_BL, 1), reg(VNR_BL, 2)}},
        {"bsr d:8", VN3, {32, 0, 1, pcrel(VNW_8, 4)}},
        {"mov.l ERn,ERn", VNS6, {53, 4, 2, reg(VNR_L, 1), reg(VNR_L, 2)}},
        {"ldm of two registers", VNS2, {50, 4, 2, ind(VNEA_POSTINC, VNR_L, 7), rlist(3)}},
    };
    for (Declined& d : declined) {
        SCOPED_TRACE(d.name);
        ot_testTables().m_cpumod = d.model;
        OBJCODE out{};
        out.objlen = 7;
        EXPECT_EQ(oc_psetoob(ot_testTables(), &d.entry.t, &out), 0xFFFF);
        EXPECT_EQ(out.objlen, 0);
    }
}

TEST_F(VnCodec, ChangersRefuseWhatNoFormFits) {
    struct Case {
        const char* name;
        uint32_t model;
        Entry entry;
        const char* code;
        const char* text;
    } cases[] = {
        {"long move on VN/3", VN3, {53, 4, 2, reg(VNR_L, 1), reg(VNR_L, 2)}, "8962", "oc_chgobjmovl()"},
        {"long move on VN/3L", VN3L, {53, 4, 2, imm(VNW_32, 1), reg(VNR_L, 2)}, "8962", "oc_chgobjmovl()"},
        {"ldm with list mask 5", VNS2, {50, 4, 2, ind(VNEA_POSTINC, VNR_L, 7), rlist(5)}, "8962", "oc_chgobjldm()"},
        {"ldm on VN/3H", VN3H, {50, 4, 2, ind(VNEA_POSTINC, VNR_L, 7), rlist(3)}, "8962", "invalid parameter"},
        {"16-bit branch on VN/3", VN3, {6, 0, 1, pcrel(VNW_16, 0x100)}, "8962", "invalid pattern"},
        {"move of size 3", VNS2, {53, 3, 2, reg(VNR_BL, 1), reg(VNR_BL, 2)}, "8966", "oc_psetoob()"},
        {"operand count the operation lacks", VNS6, {36, 0, 1, reg(VNR_BL, 1)}, "8961", "oc_psetoob()"},
        {"operation above 85", VNS6, {86, 0, 0}, "8961", "oc_psetoob()"},
        {"two-operand increment on VN/3", VN3, {46, 2, 2, imm(0, 1), reg(VNR_W, 1)}, "8961", "oc_psetoob()"},
        {"VNS/6 form on VNS/2", VNS2, {36, 0, 0}, "8952", "cpumod is invalid"},
        {"andc with control register 1 on VN/3H", VN3H, {4, 1, 2, imm(VNW_8, 0x7F), creg(1)}, "8962",
         "invalid pattern"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.model;
        OBJCODE out{};
        auto [printed, ended] = runCaptured([&] { oc_psetoob(ot_testTables(), &c.entry.t, &out); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(c.code), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
        CMMessage::instance().reset();
    }
    // The one-register byte increment passes on VN/3 (its row is not held).
    ot_testTables().m_cpumod = VN3;
    Entry inc(46, 1, 1, reg(VNR_BL, 1));
    OBJCODE out{};
    auto [printed, ended] = runCaptured([&] { oc_psetoob(ot_testTables(), &inc.t, &out); });
    EXPECT_FALSE(ended) << printed;
}

TEST_F(VnCodec, ClassifiersGiveTheFormOfTheModel) {
    using Fn = int16_t (*)(uint32_t, const PSDTBL*);
    struct Case {
        const char* name;
        Fn fn;
        uint32_t model;
        Entry entry;
        int16_t form;
    } cases[] = {
        {"byte, 24-bit address on VN/3H", oc_vnform_rn_abs, VN3H, {53, 1, 2, reg(VNR_BL, 1), abs(VNW_24, 0)}, 4},
        {"byte, 24-bit address on VNS/2", oc_vnform_rn_abs, VNS2, {53, 1, 2, reg(VNR_BL, 1), abs(VNW_24, 0)}, -1},
        {"byte, 32-bit address on VNS/2", oc_vnform_rn_abs, VNS2, {53, 1, 2, reg(VNR_BL, 1), abs(VNW_32, 0)}, 3},
        {"byte, 32-bit address on VN/3H", oc_vnform_rn_abs, VN3H, {53, 1, 2, reg(VNR_BL, 1), abs(VNW_32, 0)}, -1},
        {"long, 16-bit address", oc_vnform_abs_rn, VNS6, {53, 4, 2, abs(VNW_16, 0), reg(VNR_L, 1)}, 8},
        {"word, 32-bit displacement", oc_vnform_disp_rn, VNS6, {53, 2, 2, disp(VNR_L, 1, VNW_32, 0), reg(VNR_W, 1)}, 5},
        {"long displacement on VN/3", oc_vnform_rn_disp, VN3, {53, 4, 2, reg(VNR_L, 1), disp(VNR_W, 1, VNW_16, 0)}, -1},
        {"quick 4 on a word register", oc_vnform_quick_rn, VNS2, {1, 2, 2, imm(0, 4), reg(VNR_W, 1)}, -1},
        {"quick 2 on a byte register, VN/3", oc_vnform_quick_rn, VN3, {71, 1, 2, imm(0, 2), reg(VNR_BL, 1)}, 3},
        {"quick 2 on a byte register, VNS/6", oc_vnform_quick_rn, VNS6, {71, 1, 2, imm(0, 2), reg(VNR_BH, 1)}, 3},
        {"quick 4 on a long register", oc_vnform_quick_rn, VNS2, {1, 4, 2, imm(0, 4), reg(VNR_L, 1)}, 6},
        {"control register 1 on VN/3H", oc_vnform_imm_cr, VN3H, {4, 1, 2, imm(VNW_8, 0), creg(1)}, -1},
        {"control register 1 on VNS/6", oc_vnform_imm_cr, VNS6, {4, 1, 2, imm(VNW_8, 0), creg(1)}, 2},
        {"16-bit branch on VN/3", oc_vnform_pcrel, VN3, {6, 0, 1, pcrel(VNW_16, 0)}, -1},
        {"16-bit branch on VN/3L", oc_vnform_pcrel, VN3L, {6, 0, 1, pcrel(VNW_16, 0)}, -1},
        {"16-bit branch on VN/3H", oc_vnform_pcrel, VN3H, {6, 0, 1, pcrel(VNW_16, 0)}, 2},
        {"8-bit branch on VN/3", oc_vnform_pcrel, VN3, {6, 0, 1, pcrel(VNW_8, 0)}, 1},
        {"kinds of another pair, sizes unread", oc_vnform_rn_rn, VNS2, {53, 1, 2, imm(VNW_8, 0), reg(VNR_BL, 1)}, -1},
        {"byte source, word destination", oc_vnform_rn_rn, VN3, {56, 1, 2, reg(VNR_BL, 1), reg(VNR_W, 2)}, 4},
        {"word source, long destination on VN/3", oc_vnform_rn_rn, VN3, {56, 2, 2, reg(VNR_W, 1), reg(VNR_L, 2)}, -1},
        {"bit number, register indirect", oc_vnform_bit_rn, VNS2, {22, 1, 2, imm(VNW_BIT, 3), ind(VNEA_IND, VNR_L, 1)}, 2},
        {"bit number, extended register", oc_vnform_bit_rn, VNS2, {22, 1, 2, imm(VNW_BIT, 3), ind(VNEA_IND, VNR_E, 1)}, -1},
        {"multiply-accumulate register 3", oc_vnform_rn_cr, VNS6, {51, 4, 2, reg(VNR_L, 1), creg(3)}, 4},
        {"multiply-accumulate on VNS/2", oc_vnform_cr_rn, VNS2, {78, 4, 2, creg(3), reg(VNR_L, 1)}, -1},
        {"control register 1, 32-bit displacement", oc_vnform_disp_cr, VNS2, {49, 2, 2, disp(VNR_L, 1, VNW_32, 0), creg(1)}, 5},
        {"control register, memory on VN/3", oc_vnform_ind_cr, VN3, {49, 2, 2, ind(VNEA_IND, VNR_L, 1), creg(0)}, -1},
        {"a null entry", nullptr, VNS2, {0, 0, 0}, -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fn ? c.fn(c.model, &c.entry.t) : oc_vnform_rn(c.model, nullptr), c.form);
    }
}

TEST_F(VnCodec, OperationCheckByOperandCountAndModel) {
    struct Case {
        uint16_t op;
        uint8_t count;
        uint32_t model;
        int16_t valid;
    } cases[] = {
        {36, 0, VNS6, 0}, {36, 1, VNS6, -1}, {46, 2, VN3H, 0}, {46, 2, VN3, -1}, {46, 2, VN3L, -1},
        {46, 1, VN3, 0},  {46, 1, VNS2, 0},  {53, 2, VN3, 0},  {53, 1, VN3, -1}, {6, 1, VN3, 0},
        {6, 2, VN3, -1},  {85, 2, VNS2, 0},  {86, 2, VNS2, -1}, {53, 3, VNS2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + "/" + std::to_string(c.count) + "/" + std::to_string(c.model));
        Entry e(c.op, 0, c.count);
        EXPECT_EQ(oc_chkop_vn(c.model, &e.t), c.valid);
    }
    EXPECT_EQ(oc_chkop_vn(VNS2, nullptr), -1);
}

TEST_F(VnCodec, InstructionSizesFromTheFirstBytes) {
    struct Case {
        const char* name;
        uint32_t model;
        std::vector<uint8_t> bytes;
        uint32_t available;
        uint16_t size;
    } cases[] = {
        {"prefix 01 80 on VN/3", VN3, {0x01, 0x80}, 2, 2},
        {"prefix 01 80 on VNS/2", VNS2, {0x01, 0x80}, 2, 2},
        {"prefix 01 80, one byte left", VNS2, {0x01, 0x80}, 1, 0xFFFF},
        {"prefixed 6B with bit 0x20, 8 left", VN3H, {0x01, 0x00, 0x6B, 0x20, 0, 0, 0, 0}, 8, 8},
        {"prefixed 6B with bit 0x20, 7 left", VN3H, {0x01, 0x00, 0x6B, 0x20, 0, 0, 0, 0}, 7, 0xFFFF},
        {"prefixed 6B without bit 0x20", VNS6, {0x01, 0x00, 0x6B, 0x00, 0, 0}, 6, 6},
        {"prefixed 78", VNS6, {0x01, 0x00, 0x78, 0x00, 0, 0, 0, 0, 0, 0}, 10, 10},
        {"prefix 01 41 .. 04 on VNS/2", VNS2, {0x01, 0x41, 0x04, 0x00}, 4, 4},
        {"prefix 01 Dx", VN3H, {0x01, 0xD0, 0, 0}, 4, 4},
        {"prefix on VN/3 is 2 bytes", VN3, {0x01, 0x00, 0x78, 0x00}, 4, 2},
        {"58 on VN/3H", VN3H, {0x58, 0x00, 0, 0}, 4, 4},
        {"6A 10 on VNS/6", VNS6, {0x6A, 0x10, 0, 0, 0, 0}, 6, 6},
        {"6A 30 on VNS/2", VNS2, {0x6A, 0x30, 0, 0, 0, 0, 0, 0}, 8, 8},
        {"6A 20 on VN/3H", VN3H, {0x6A, 0x20, 0, 0, 0, 0}, 6, 6},
        {"6A 20 on VN/3", VN3, {0x6A, 0x20, 0, 0}, 4, 4},
        {"6B 30 on VN/3L", VN3L, {0x6B, 0x30, 0, 0}, 4, 4},
        {"78 on VNS/2", VNS2, {0x78, 0, 0, 0, 0, 0, 0, 0}, 8, 8},
        {"7A on VNS/2", VNS2, {0x7A, 0, 0, 0, 0, 0}, 6, 6},
        {"7F", VN3, {0x7F, 0, 0, 0}, 4, 4},
        {"80 to FF", VN3, {0xFF, 0}, 2, 2},
        {"00", VNS6, {0x00, 0}, 2, 2},
        {"02 to 4F", VN3H, {0x4F, 0}, 2, 2},
        {"a VNQ link", CPUMOD_VNQ, {0x00, 0x00}, 2, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.model;
        EXPECT_EQ(oc_inst_size(ot_testTables(), c.bytes.data(), c.available, 0), c.size);
    }
    struct Bad {
        const char* name;
        uint32_t model;
        std::vector<uint8_t> bytes;
        const char* text;
    } bad[] = {
        {"58 on VN/3", VN3, {0x58, 0, 0, 0}, "cpu is VN_3L or VN_3"},
        {"6A 10 on VN/3H", VN3H, {0x6A, 0x10, 0, 0, 0, 0}, "cpu is VN_3H"},
        {"6A 30 on VN/3H", VN3H, {0x6A, 0x30, 0, 0, 0, 0, 0, 0}, "cpu is VN_3H"},
        {"prefix 01 41 on VN/3H", VN3H, {0x01, 0x41, 0x69, 0}, "cpu is VN_3H"},
        {"prefix 01 5x", VNS2, {0x01, 0x50, 0, 0}, "ob_2nd is invalid"},
        {"prefix 01 00 with another third byte", VNS2, {0x01, 0x00, 0x11, 0}, "ob_tmp is invalid"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        ot_testTables().m_cpumod = b.model;
        auto [printed, ended] =
            runCaptured([&] { oc_inst_size(ot_testTables(), b.bytes.data(), uint32_t(b.bytes.size()), 0); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("8897"), std::string::npos) << printed;
        EXPECT_NE(printed.find(b.text), std::string::npos) << printed;
        CMMessage::instance().reset();
    }
}

TEST_F(VnCodec, CallRelocationTypeByModelAndAddressSpace) {
    struct Case {
        uint32_t model, limit;
        uint8_t type;
    } cases[] = {
        {VN3L, 0xFFFFFFFF, 18},
        {VN3, 0xFFFF, 18},
        {CPUMOD_VNQ | CPUMOD_MAXIMUM, 0xFFFFFFFF, 6},
        {CPUMOD_VNQ | CPUMOD_MAXIMUM, 0xFFFFFFF, 7},
        {CPUMOD_VNQ | CPUMOD_MAXIMUM, 0xFFFFFF, 7},
        {CPUMOD_VNQ | 0x100, 0xFFFF, 16},
        {VN3H, 0xFFFF, 16},
        {VN3H, 0xFFFFF, 15},
        {VN3H, 0xFFFFFF, 14},
        {VNS2, 0xFFFFFFFF, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.limit));
        ot_testTables().m_cpumod = c.model;
        INOptGlobals globals;
        globals.m_spaceLimit = c.limit;
        EXPECT_EQ(oc_absCallRelType(ot_testTables(), globals), c.type);
    }
}

}  // namespace

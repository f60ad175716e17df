// The stack-access fix-up of the VN register pass: a displacement from the
// stack pointer after the save area grew or shrank (kept, widened, or the
// pass refused), an instruction that carries the stack constant, and the
// copy of the stack pointer with its additions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_stack_vn.h"

namespace {

constexpr uint32_t VN3L = CPUMOD_VN3L, VN3 = CPUMOD_VN3, VN3H = CPUMOD_VN3H, VNS2 = CPUMOD_VNS2, VNS6 = CPUMOD_VNS6,
                   ADV = CPUMOD_ADV;
constexpr uint16_t ADD = 0x00, ADDS = 0x01, INC = 0x2E, MOV = 0x35;

EA_TBL_VN reg(uint8_t cls, uint8_t n) { return {VNEA_REG, uint8_t(cls | n), 0, 0, 0, 0, 0, 0}; }
EA_TBL_VN imm(uint8_t width, int32_t v) { return {VNEA_IMM, 0, 0, 0, width, v, 0, 0}; }

struct Entry {
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    Entry(uint16_t op, int8_t size, EA_TBL_VN a, EA_TBL_VN b) {
        t.psd_op = op;
        t.psd_size = size;
        t.psd_eacnt = 2;
        ea[0] = a;
        ea[1] = b;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
    }
};

class OTRgStackVNTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        saved = ot_testTables().m_cpumod;
        rg_clear_state(ot_testPassContext());
    }
    void TearDown() override {
        ot_testTables().m_cpumod = saved;
        rg_clear_state(ot_testPassContext());
        RBTest::TearDown();
    }
    uint32_t saved = 0;
};

TEST_F(OTRgStackVNTest, AStackDisplacementFollowsTheSaveArea) {
    struct Case {
        const char* name;
        uint32_t cpu;
        uint8_t width;
        int32_t value;
        uint16_t direction;
        int16_t delta;
        uint16_t widened, go;
        int32_t newValue;
        uint8_t newWidth;
    } cases[] = {
        {"16 bits that still fit", VN3H | ADV, VNW_16, 0x7FF0, 1, 14, 0, 1, 0x7FF0, VNW_16},
        {"16 bits widened to 24 on VN/3H", VN3H | ADV, VNW_16, 0x7FF0, 1, 16, 1, 1, 0x8000, VNW_24},
        {"16 bits widened to 32 on VNS", VNS2 | ADV, VNW_16, 0x7FF0, 1, 16, 1, 1, 0x8000, VNW_32},
        {"no wider form on VN/3", VN3, VNW_16, 0x7FF0, 1, 16, 0, 0, 0x7FF0, VNW_16},
        {"nor on VN/3L in advanced mode", VN3L | ADV, VNW_16, 0x7FF0, 1, 16, 0, 0, 0x7FF0, VNW_16},
        {"nor on VN/3H in normal mode", VN3H, VNW_16, 0x7FF0, 1, 16, 0, 0, 0x7FF0, VNW_16},
        {"down to the least 16-bit value", VN3, VNW_16, int16_t(0x8010), 0, 16, 0, 1, int16_t(0x8010), VNW_16},
        {"below it", VN3H | ADV, VNW_16, int16_t(0x8010), 0, 17, 1, 1, -0x8001, VNW_24},
        {"24 bits that fit", VN3H | ADV, VNW_24, 0x7FFFF0, 1, 14, 0, 1, 0x7FFFF0, VNW_24},
        {"24 bits are never widened", VN3H | ADV, VNW_24, 0x7FFFF0, 1, 15, 0, 0, 0x7FFFF0, VNW_24},
        {"a negative 24-bit field", VN3H | ADV, VNW_24, 0xFFFFFF, 0, 5, 0, 1, 0xFFFFFF, VNW_24},
        {"32 bits that fit", VNS2 | ADV, VNW_32, 0x7FFFFFF0, 1, 14, 0, 1, 0x7FFFFFF0, VNW_32},
        {"32 bits are never widened", VNS2 | ADV, VNW_32, 0x7FFFFFF0, 1, 15, 0, 0, 0x7FFFFFF0, VNW_32},
        {"32 bits down to the least value", VNS2 | ADV, VNW_32, INT_MIN + 4, 0, 4, 0, 1, INT_MIN + 4, VNW_32},
        {"32 bits below it", VNS2 | ADV, VNW_32, INT_MIN + 3, 0, 4, 0, 0, INT_MIN + 3, VNW_32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.cpu;
        EA_TBL_VN e{VNEA_DISP, uint8_t(VNR_L | 7), 0, 0, c.width, c.value, 0, 0};
        uint16_t go = 1;
        EXPECT_EQ(rg_AdjustRegDisp_vn(ot_testPassContext(), &e, c.direction, c.delta, &go), c.widened);
        EXPECT_EQ(go, c.go);
        EXPECT_EQ(e.ea_value, c.newValue);
        EXPECT_EQ(e.ea_width, c.newWidth);
    }
    EA_TBL_VN odd{VNEA_DISP, 0, 0, 0, VNW_8, 4, 0, 0};
    uint16_t go = 1;
    auto bad = runCaptured([&] { rg_AdjustRegDisp_vn(ot_testPassContext(), &odd, 1, 2, &go); });
    EXPECT_NE(bad.first.find("EA DISP is not Correct"), std::string::npos) << bad.first;
}

TEST_F(OTRgStackVNTest, AnInstructionThatCarriesTheConstant) {
    const uint8_t W = VNR_W, L = VNR_L, B = VNR_BL, H = 0x08;
    struct Case {
        const char* name;
        Entry entry;
        int16_t delta;
        uint16_t direction;
        uint16_t result;
        uint16_t op;
        int32_t value;
        uint8_t width;
    } cases[] = {
        {"MOV.W #c stays a move", {MOV, 2, imm(VNW_16, 0x10), reg(W, 0)}, 4, 1, 1, MOV, 0x14, VNW_16},
        {"ADDS.L becomes ADD.L", {ADDS, 4, imm(0, 4), reg(L, 0)}, 4, 1, 1, ADD, 8, VNW_32},
        {"INC.W becomes ADD.W", {INC, 2, imm(0, 1), reg(W, 3)}, 2, 1, 1, ADD, 3, VNW_16},
        {"the other direction", {ADD, 2, imm(VNW_16, 0x20), reg(W, 0)}, 4, 0, 1, ADD, 0x1C, VNW_16},
        {"a byte up to its largest value", {ADD, 1, imm(VNW_8, 0xFD), reg(H, 0)}, 2, 1, 1, ADD, 0xFF, VNW_8},
        {"a byte beyond it", {ADD, 1, imm(VNW_8, 0xFE), reg(H, 0)}, 2, 0, 0, ADD, 0xFE, VNW_8},
        {"MOV.B to a high byte", {MOV, 1, imm(VNW_8, 0x10), reg(B, 0)}, 2, 1, 0, MOV, 0x10, VNW_8},
        {"not an immediate", {MOV, 2, reg(W, 1), reg(W, 0)}, 2, 1, 2, MOV, 0, 0},
        {"not an addition", {0x25, 2, imm(VNW_16, 1), reg(W, 0)}, 2, 1, 2, 0x25, 1, VNW_16},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rg_stack_imm_vn(c.entry.t, c.delta, c.direction), c.result);
        EXPECT_EQ(c.entry.t.psd_op, c.op);
        EXPECT_EQ(c.entry.ea[0].ea_value, c.value);
        EXPECT_EQ(c.entry.ea[0].ea_width, c.width);
    }
}

TEST_F(OTRgStackVNTest, TheCopyOfTheStackPointerAndItsAdditions) {
    const uint8_t W = VNR_W, L = VNR_L, H = 0x10;
    // VN/3: MOV.W R7,R0; ADDS #2,R0 with delta 2 -> MOV.W #4,R0; ADD.W R7,R0.
    Entry copy(MOV, 2, reg(W, 7), reg(W, 0)), add(ADDS, 2, imm(0, 2), reg(W, 0));
    ASSERT_EQ(rg_stack_move_vn3(copy.t, add.t, 2), 1);
    EXPECT_EQ(copy.t.psd_op, MOV);
    EXPECT_EQ(copy.ea[0].ea_type, VNEA_IMM);
    EXPECT_EQ(copy.ea[0].ea_value, 4);
    EXPECT_EQ(copy.ea[0].ea_width, VNW_16);
    EXPECT_EQ(add.t.psd_op, ADD);
    EXPECT_EQ(add.t.psd_size, 2);
    EXPECT_EQ(add.ea[0].ea_type, VNEA_REG);
    EXPECT_EQ(add.ea[0].ea_reg, uint8_t(W | 7));
    EXPECT_EQ(add.ea[1].ea_reg, uint8_t(W | 0));
    // A word constant that would pass 0xFFFF.
    Entry copy2(MOV, 2, reg(W, 7), reg(W, 0)), add2(ADDS, 2, imm(0, 0xFFFE), reg(W, 0));
    EXPECT_EQ(rg_stack_move_vn3(copy2.t, add2.t, 2), 0);

    // MOV.L ER7,ER0; ADDS #4,ER0; ADDS #2,ER0 with delta 4 -> ADD.L #10,ER0.
    Entry first(ADDS, 4, imm(0, 4), reg(L, 0)), second(ADDS, 4, imm(0, 2), reg(L, 0));
    ASSERT_EQ(rg_stack_add_vn(first.t, &second.t, 4), 1);
    EXPECT_EQ(first.t.psd_op, ADD);
    EXPECT_EQ(first.ea[0].ea_type, VNEA_IMM);
    EXPECT_EQ(first.ea[0].ea_value, 10);
    EXPECT_EQ(first.ea[0].ea_width, VNW_32);
    Entry one(INC, 2, imm(0, 2), reg(W, 0));
    ASSERT_EQ(rg_stack_add_vn(one.t, nullptr, 6), 1);
    EXPECT_EQ(one.ea[0].ea_value, 8);
    EXPECT_EQ(one.ea[0].ea_width, VNW_16);
    // A byte addition to a high byte, and one past 0xFF, refuse.
    Entry high(ADD, 1, imm(VNW_8, 2), reg(H, 0));
    EXPECT_EQ(rg_stack_add_vn(high.t, nullptr, 2), 0);
    Entry full(ADD, 1, imm(VNW_8, 0xFE), reg(0x08, 0));
    EXPECT_EQ(rg_stack_add_vn(full.t, nullptr, 2), 0);
}

}  // namespace

#include "OT/iop/in_cainf_function.h"
#include "OT/update/oc_updat.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {

// Function A of the update-frame unit (at 0x10) reads the stack at 0x14:
// MOV.W @(0x7FF0:16,ER7),R2.
class OTRgStackVNLinkTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        freeChain();
        savedCpu = ot_testTables().m_cpumod;
        rg_clear_state(ot_testPassContext());
        std::vector<uint8_t> bytes(0x60, 0);
        const uint8_t load[] = {0x6F, 0x72, 0x7F, 0xF0};
        std::memcpy(&bytes[0x14], load, sizeof load);
        delete sub->m_object;
        sub->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        access.stkacc_offset = 4;
        access.stkacc_cmdsize = 4;
        access.stkacc_reg = 1;
        fn[0].stkacctopp = &access;
    }
    void TearDown() override {
        for (auto* c = static_cast<CODCH*>(record.sub_opt_codchgtopp); c;) {
            CODCH* next = c->chg_nexttblp;
            std::free(c);
            c = next;
        }
        record.sub_opt_codchgtopp = nullptr;
        fn[0].stkacctopp = nullptr;
        ot_testTables().m_cpumod = savedCpu;
        rg_clear_state(ot_testPassContext());
        OTUdTreeLinkTest::TearDown();
    }
    STKACC access{};
    uint32_t savedCpu = 0;
};

TEST_F(OTRgStackVNLinkTest, ADisplacementOutOfReachIsWidenedOrRefusesThePass) {
    struct Case {
        const char* name;
        uint32_t cpu;
        int16_t delta;
        int32_t sum;
        uint16_t go;
        std::vector<uint8_t> code;
    } cases[] = {
        {"within reach: the update patches it", VNS6 | ADV, 14, 0, 1, {}},
        {"widened to 32 bits", VNS6 | ADV, 16, 4, 1, {0x78, 0x70, 0x6B, 0x22, 0x00, 0x00, 0x80, 0x00}},
        {"no wider form", VNS6, 16, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = c.cpu;
        rg_clear_state(ot_testPassContext());
        access.stkacc_chg = 0;
        EXPECT_EQ(rg_chspcode_vn(ot_testPassContext(), pos[0], subPos, c.delta, 1), c.sum);
        EXPECT_EQ(ot_testPassContext().registers.go, c.go);
        const auto* change = static_cast<const CODCH*>(record.sub_opt_codchgtopp);
        if (c.code.empty()) {
            EXPECT_EQ(change, nullptr);
            EXPECT_EQ(access.stkacc_chg, 0);
            continue;
        }
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->chg_ob_off, 0x14u);
        EXPECT_EQ(change->chg_old_sz, 4u);
        EXPECT_EQ(change->chg_flg, COD_CHG);
        EXPECT_EQ(change->chg_rg_flg, RG_NORMAL);
        EXPECT_EQ(std::vector<uint8_t>(change->chg_code, change->chg_code + change->chg_new_sz), c.code);
        EXPECT_EQ(access.stkacc_chg, 1);
        std::free(record.sub_opt_codchgtopp);
        record.sub_opt_codchgtopp = nullptr;
    }
}

}  // namespace

namespace {

EA_TBL_VN nq(uint16_t kind, uint8_t cdisp, int32_t value) { return {kind, 7, 0, 0, 0, value, cdisp, 0}; }

TEST_F(OTRgStackVNTest, VnqOperandsTakeAWiderFormWhenTheyLeaveTheirOwn) {
    struct Case {
        const char* name;
        uint32_t mode;
        int8_t size;
        EA_TBL_VN first, second;
        int16_t delta;
        uint16_t widened, go;
        int32_t value;
        uint8_t cdisp;
    } cases[] = {
        {"a scaled displacement that stays scaled", 0, 4, nq(0x09, 1, 4), {}, 4, 0, 1, 4, 1},
        {"one that leaves its steps", 0, 4, nq(0x09, 1, 4), {}, 16, 1, 1, 20, 7},
        {"a word step", 0, 2, nq(0x09, 1, 2), {}, 4, 0, 1, 2, 1},
        {"no size: only 0 stays", 0, 0, nq(0x09, 1, 0), {}, 2, 1, 1, 2, 7},
        {"a 3-bit constant that stays", 0, 2, nq(0x11, 2, 5), {}, 2, 0, 1, 5, 2},
        {"a 3-bit constant that leaves it", 0, 2, nq(0x11, 2, 6), {}, 2, 1, 1, 8, 7},
        {"a 16-bit displacement that fits", 0, 2, nq(0x0A, 7, 0x7FF0), {}, 14, 0, 1, 0x7FF0, 7},
        {"one past 32766 in advanced mode", 0x100, 2, nq(0x0A, 7, 0x7FF0), {}, 16, 1, 1, 0x8000, 9},
        {"one past 32766 in normal mode", 0, 2, nq(0x0A, 7, 0x7FF0), {}, 16, 0, 0, 0x7FF0, 7},
        {"a word constant past 32766", 0x100, 2, nq(0x02, 7, 0x7FF0), {}, 16, 0, 0, 0x7FF0, 7},
        {"a long constant past 32766", 0x100, 4, nq(0x02, 7, 0x7FF0), {}, 16, 1, 1, 0x8000, 9},
        {"the value in the second operand", 0x100, 2, nq(0x18, 0, 0), nq(0x0A, 7, 0x7FF0), 16, 1, 1, 0x8000, 9},
        {"a byte constant within its range", 0, 1, nq(0x02, 6, 0xFD), {}, 2, 0, 1, 0xFD, 6},
        {"a byte constant beyond it", 0, 1, nq(0x02, 6, 0xFE), {}, 2, 0, 0, 0xFE, 6},
        {"a 32-bit displacement at its end", 0, 4, nq(0x0A, 9, 0x7FFFFFF0), {}, 14, 0, 1, 0x7FFFFFF0, 9},
        {"a 32-bit displacement past it", 0, 4, nq(0x0A, 9, 0x7FFFFFF0), {}, 15, 0, 0, 0x7FFFFFF0, 9},
        {"an 8-bit displacement below its range", 0, 1, nq(0x0A, 6, -126), {}, -3, 0, 0, -126, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ot_testTables().m_cpumod = CPUMOD_VNQ | c.mode;
        Entry e(0x35, c.size, c.first, c.second);
        uint16_t go = 1;
        EXPECT_EQ(rg_AdjustRegDisp_vnq(ot_testPassContext(), e.t, &e.ea[0], 1, c.delta, &go), c.widened);
        EXPECT_EQ(go, c.go);
        const EA_TBL_VN& v = c.first.ea_type == 0x18 ? e.ea[1] : e.ea[0];
        EXPECT_EQ(v.ea_value, c.value);
        EXPECT_EQ(v.ea_cdisp, c.cdisp);
    }
}

TEST_F(OTRgStackVNTest, VnqConstantsAndAddressSequences) {
    Entry inc(INC, 2, nq(0x11, 2, 2), nq(0x01, 0, 0));
    ASSERT_EQ(rg_stack_imm_vnq(inc.t, 4), 1);
    EXPECT_EQ(inc.t.psd_op, ADD);
    EXPECT_EQ(inc.ea[0].ea_type, 0x02);
    EXPECT_EQ(inc.ea[0].ea_cdisp, 7);
    EXPECT_EQ(inc.ea[0].ea_value, 6);
    Entry mov(MOV, 1, nq(0x02, 6, 3), nq(0x01, 0, 0));
    ASSERT_EQ(rg_stack_imm_vnq(mov.t, 2), 1);
    EXPECT_EQ(mov.t.psd_op, MOV);
    EXPECT_EQ(mov.ea[0].ea_cdisp, 6);
    EXPECT_EQ(mov.ea[0].ea_value, 5);
    Entry copy(MOV, 4, nq(0x01, 0, 0), nq(0x01, 0, 0));
    EXPECT_EQ(rg_stack_imm_vnq(copy.t, 2), 0);
    // ADDS #4; ADDS #2 with delta 4: ADD.L #10 (32 bits).
    Entry add(ADDS, 4, nq(0x11, 2, 4), nq(0x01, 0, 0)), next(ADDS, 4, nq(0x11, 2, 2), nq(0x01, 0, 0));
    rg_stack_add_vnq(add.t, &next.t, 4);
    EXPECT_EQ(add.t.psd_op, ADD);
    EXPECT_EQ(add.ea[0].ea_type, 0x02);
    EXPECT_EQ(add.ea[0].ea_cdisp, 9);
    EXPECT_EQ(add.ea[0].ea_value, 10);
}

}  // namespace

#include "OB/ob_reloc.h"
#include "OT/codec/oc_chgob_nq.h"

namespace {

// A VNQ instruction re-encoded for the stack carries the relocation of its
// other operand to where that operand's extension lies in the new form.
TEST_F(OTRgStackVNLinkTest, AVnqRelocationFollowsItsOperandIntoTheNewForm) {
    OTOCChangeObjNQ codec{ot_testPassContext()};
    ot_testTables().m_nqCodec = &codec;
    ot_testTables().m_cpumod = CPUMOD_VNQ;
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // the new form
        uint8_t eainf;              // the operand that reaches the stack
        uint32_t relocated;         // the relocation's new offset, 0: fault 8440
    } cases[] = {
        {"the stack in the second operand: the first's extension", {0x2A, 0x34}, 2, 0x15},
        {"the stack in the first operand: the second has none", {0x2A, 0x34}, 1, 0},
        {"both operands: the relocation stays", {0x2A, 0x34}, 3, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relocations.deleteAll();
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = 0x30;
        t.m_symbol = pos[1];
        ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
        CODCH change{};
        std::memcpy(change.chg_code, c.code.data(), c.code.size());
        change.chg_new_sz = uint32_t(c.code.size());
        change.chg_ob_off = 0x14;
        change.chg_rel_posp = 1;
        STKACC k{};
        k.stkacc_eainf = c.eainf;
        auto run = runCaptured([&] { rg_UpdateRelocation_vnq(ot_testPassContext(), &change, &unitNode, subPos, &k); });
        if (c.relocated) {
            EXPECT_FALSE(run.second) << run.first;
            EXPECT_EQ(relocations.get(0).offset(), c.relocated);
        } else {
            EXPECT_TRUE(run.second);
            EXPECT_NE(run.first.find("8440"), std::string::npos) << run.first;
        }
    }
    // New code that does not decode to its own length is refused.
    CODCH bad{};
    bad.chg_code[0] = 0x2A;
    bad.chg_new_sz = 4;
    STKACC k{};
    auto run = runCaptured([&] { rg_UpdateRelocation_vnq(ot_testPassContext(), &bad, &unitNode, subPos, &k); });
    EXPECT_NE(run.first.find("8407"), std::string::npos) << run.first;
    ot_testTables().m_nqCodec = nullptr;
}

}  // namespace

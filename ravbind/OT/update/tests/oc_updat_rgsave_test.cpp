// The register lists the frame information is told of for every save and
// restore form the register pass reads, including the long ones, and the
// stack offsets of its records, which are refused rather than cut when they
// outgrow the record.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CM/cm_message.h"
#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"
#include "OT/update/oc_updat_rgsave.h"

namespace {
using Regs = std::vector<std::pair<uint32_t, uint32_t>>;

// Reads the list in table order, because saves and restores differ only in the order of their
// entries. The bound on RG_REGTBL_MAX keeps a regcnt that is too large from reading past the
// table; the count itself has to be compared separately.
Regs regs(const REGSAVE& s) {
    Regs v;
    for (uint32_t k = 0; k < s.regcnt && k < RG_REGTBL_MAX; ++k) v.push_back({s.REGTBL[k].regNo, s.REGTBL[k].regSiz});
    return v;
}
// Builds an expected list in the order given, with one size for every entry. The 16-bit model case
// passes 2 instead of the default 4.
Regs run4(std::initializer_list<uint32_t> numbers, uint32_t size = 4) {
    Regs v;
    for (uint32_t n : numbers) v.push_back({n, size});
    return v;
}

class OCRegisterSaveTest : public RBTest {
protected:
    // The link tables are shared between tests, so the mode, the byte order and the running
    // offsets are put back to zero here. Without this a later test would decode with the settings
    // of the last case run.
    void TearDown() override {
        ot_testTables().m_cpumod = 0;
        ot_testTables().m_cpulittle = 0;
        oc_updateContext(ot_testTables()).runningStackOffsets = OCRunningStackOffsets{};
        RBTest::TearDown();
    }
};

// The low four bits of the byte holding 4 are the first register n. A push lists Rn to R14 upwards
// and then 65, the number PR has here; a pop lists the same set backwards. With n = 10 that is
// five registers and PR, so six entries and 24 bytes. On a little-endian link the two code bytes
// are swapped, as in F0 4C.
TEST_F(OCRegisterSaveTest, KxMultipleMovesListEveryRegister) {
    struct Case {
        const char* name;
        uint32_t little;
        uint16_t op;
        uint8_t bytes[2];
        uint16_t restore;
        Regs want;
    } cases[] = {
        {"push from R10", 0, 119, {0x4A, 0xF0}, 0, run4({10, 11, 12, 13, 14, 65})},
        {"pop to R10", 0, 119, {0x4A, 0xF4}, 1, run4({65, 14, 13, 12, 11, 10})},
        {"little-endian push from R12", 1, 119, {0xF0, 0x4C}, 0, run4({12, 13, 14, 65})},
        {"push from R15 saves PR alone", 0, 119, {0x4F, 0xF0}, 0, run4({65})},
        {"push from R0: all seventeen", 0, 119, {0x40, 0xF0}, 0,
         run4({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 65})},
        {"pop to R3", 0, 119, {0x43, 0xF4}, 1, run4({65, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3})},
        {"STS.L PR", 0, 68, {0x4F, 0x22}, 0, run4({65})},
        {"LDS.L PR", 0, 32, {0x4F, 0x26}, 1, run4({65})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ot_testTables().m_cpulittle = k.little;
        REGSAVE s;
        oc_Set_Reg_Save_Rec_Info_kxm(ot_testPassContext().tables, k.op, k.bytes, &s, k.restore);
        EXPECT_EQ(regs(s), k.want);
        EXPECT_EQ(s.regcnt, k.want.size());
        EXPECT_EQ(s.regsize, 4 * k.want.size());
    }
    // An operation the KX reader has no form for ends the run with message 8957 instead of giving
    // back an empty list.
    auto [printed, ended] = runCaptured([] {
        REGSAVE s;
        const uint8_t b[2] = {0x2F, 0x86};
        oc_Set_Reg_Save_Rec_Info_kxm(ot_testPassContext().tables, 12, b, &s, 0);
    });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8957"), std::string::npos) << printed;
}

// The count is 16 - n: R10 gives 6 and R0 gives 16. The last argument is the direction, 0 for a
// push and 1 for a pop. An instruction of the other direction returns 0 and leaves the count
// alone, which the starting value 99 makes visible.
TEST_F(OCRegisterSaveTest, MovmuCountTakesOnlyItsDirection) {
    uint8_t n = 99;
    const uint8_t push[2] = {0x4A, 0xF0};
    EXPECT_EQ(oc_rg_movmu_count(ot_testPassContext().tables, push, &n, 0), 1);
    EXPECT_EQ(n, 6);
    n = 99;
    EXPECT_EQ(oc_rg_movmu_count(ot_testPassContext().tables, push, &n, 1), 0);
    EXPECT_EQ(n, 99);
    ot_testTables().m_cpulittle = 1;
    const uint8_t pop[2] = {0xF4, 0x40};
    EXPECT_EQ(oc_rg_movmu_count(ot_testPassContext().tables, pop, &n, 1), 1);
    EXPECT_EQ(n, 16);
}

// For STM and LDM the high four bits of the second byte hold the count less one, so 0x20 means
// three. STM lists upwards from the register in the last byte, LDM downwards from it: 6D 06 gives
// 6, 5, 4. In a word PUSH, register bits 0xB mean E3, listed as 32 + 3 = 35; R3 is listed as 3 by
// the VN reader but as 24 + 3 = 27 by the VNQ one.
TEST_F(OCRegisterSaveTest, VnAndVnqForms) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool vnq;
        uint16_t op;
        int8_t size;
        uint8_t optimize, rgpar3;
        uint8_t bytes[4];
        Regs want;
        uint32_t count, regsize;
    } cases[] = {
        {"VN/3H save routine", 0x04, false, 48, 0, 1, 0, {}, run4({2, 3, 4, 5, 6}), 5, 20},
        {"the same unoptimized", 0x04, false, 48, 0, 0, 0, {}, run4({2, 3, 4, 5}), 4, 16},
        {"16-bit model restore routine", 0, false, 47, 0, 1, 1, {}, run4({6, 5, 4, 3}, 2), 4, 8},
        {"STM of three from ER4", 0, false, 77, 0, 0, 0, {0x01, 0x20, 0x6D, 0x04}, run4({4, 5, 6}), 3, 12},
        {"LDM of four to ER7", 0, false, 50, 0, 0, 0, {0x01, 0x30, 0x6D, 0x07}, run4({7, 6, 5, 4}), 4, 16},
        {"LDM of three to ER6", 0, false, 50, 0, 0, 0, {0x01, 0x20, 0x6D, 0x06}, run4({6, 5, 4}), 3, 12},
        {"STM from a misaligned register", 0, false, 77, 0, 0, 0, {0x01, 0x20, 0x6D, 0x05},
         {{0, 0}, {0, 0}, {0, 0}}, 3, 12},
        {"PUSH of E3", 0, false, 64, 2, 0, 0, {0x6D, 0xFB}, {{35, 2}}, 1, 2},
        {"PUSH of R3 on VN/3", 0x01, false, 64, 2, 0, 0, {0x6D, 0xF3}, {{3, 2}}, 1, 2},
        {"PUSH.L of ER5", 0, false, 64, 4, 0, 0, {0x01, 0x00, 0x6D, 0xF5}, {{5, 4}}, 1, 4},
        {"VNQ PUSH of R3", 0x800, true, 64, 0, 0, 0, {0x6D, 0xF3}, {{27, 2}}, 1, 2},
        {"VNQ PUSH of E3", 0x800, true, 64, 0, 0, 0, {0x6D, 0xFB}, {{35, 2}}, 1, 2},
        {"VNQ PUSH.L of ER2", 0x800, true, 64, 0, 0, 0, {0x01, 0x00, 0x6D, 0xF2}, {{2, 4}}, 1, 4},
        {"VNQ STM of sixteen", 0x800, true, 77, 0, 0, 0, {0x01, 0xF0, 0x6D, 0x00},
         run4({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 16, 64},
        {"VNQ RTS/L of three", 0x800, true, 111, 0, 0, 0, {0x54, 0x26}, run4({6, 5, 4}), 3, 12},
        {"VNQ RTS", 0x800, true, 70, 0, 0, 0, {0x54, 0x70}, {}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ot_testTables().m_cpumod = k.mode;
        REGSAVE s;
        if (k.vnq)
            oc_Set_Reg_Save_Rec_Info_vnq(k.op, k.bytes, &s);
        else
            oc_rg_reginf_get_vn(ot_testPassContext().tables, k.op, k.size, k.optimize, k.rgpar3, k.bytes, &s);
        // Read over the expected count, not regcnt, so that a wrong regcnt fails in its own check.
        // The misaligned STM relies on this: its three entries stay zero while the count and size
        // are still set.
        Regs got;
        for (uint32_t i = 0; i < k.count; ++i) got.push_back({s.REGTBL[i].regNo, s.REGTBL[i].regSiz});
        EXPECT_EQ(got, k.want);
        EXPECT_EQ(s.regcnt, k.count);
        EXPECT_EQ(s.regsize, k.regsize);
    }
    // Two refusals are kept apart: 8956 for a known operation whose bytes do not fit its form,
    // 8957 for an operation that is not known. The mode is not set again, so these rows run with
    // the 0x800 left by the last case above.
    const struct {
        const char* name;
        bool vnq;
        uint16_t op;
        uint8_t bytes[4];
        const char* code;
    } bad[] = {
        {"VN push without the register bits", false, 64, {0x6D, 0x83}, "8956"},
        {"VN unknown operation", false, 12, {}, "8957"},
        {"VNQ push of neither form", true, 64, {0x6C, 0xF3}, "8956"},
        {"VNQ unknown operation", true, 12, {}, "8957"},
    };
    for (const auto& k : bad) {
        SCOPED_TRACE(k.name);
        auto [printed, ended] = runCaptured([&] {
            REGSAVE s;
            if (k.vnq)
                oc_Set_Reg_Save_Rec_Info_vnq(k.op, k.bytes, &s);
            else
                oc_rg_reginf_get_vn(ot_testPassContext().tables, k.op, 2, 0, 0, k.bytes, &s);
        });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(k.code), std::string::npos) << printed;
    }
}

// A push lowers the running offset first and records the result: -8 becomes -12 for one register,
// and 0 becomes -24 for a MOVMU.L of six. A pop records the offset before it moves: 4 is recorded
// and 8 carried on. Old and new code are counted separately, so an insertion moves only the new
// side and a deletion only the old one; a pop replaced by a no-operation word leaves the new side
// where it was.
TEST_F(OCRegisterSaveTest, StackOffsetsOfTheRecords) {
    struct Case {
        const char* name;
        uint8_t flags;
        int16_t restore;
        uint8_t oldCode[2], newCode[2];
        int32_t oldRun, newRun;
        int16_t wantOld, wantNew;
        int32_t afterOld, afterNew;
    } cases[] = {
        {"a single push", RG_SAVE, 0, {0x2F, 0x86}, {}, -8, 0, -12, 0, -12, 0},
        {"an old push changed", RG_SAVE | RG_CHANGE, 0, {0x2F, 0x86}, {0x2F, 0x96}, -4, -8, -8, -12, -8, -12},
        {"a push inserted", RG_SAVE | RG_INSERT, 0, {}, {0x2F, 0xA6}, -4, -8, 0, -12, -4, -12},
        {"a pop deleted", RG_RECOVER | RG_DELETE, 1, {0x69, 0xF6}, {}, 4, 8, 4, 0, 8, 8},
        {"a pop become a no-operation word", RG_RECOVER | RG_CHANGE | RG_CHGNOP, 1, {0x69, 0xF6}, {0x00, 0x09}, 4, 8,
         4, 0, 8, 8},
        {"a MOVMU.L push of six", RG_SAVE, 0, {0x4A, 0xF0}, {}, 0, 0, -24, 0, -24, 0},
        {"a restore of the old code", RG_SAVE, 1, {0x4A, 0xF4}, {}, 8, 0, 8, 0, 32, 0},
        {"new code alone, pushing", 0, 0, {}, {0x4C, 0xF0}, 0, -4, 0, -20, 0, -20},
        {"new code alone, popping", 0, 1, {}, {0x6F, 0xF6}, 0, 12, 0, 12, 0, 16},
        {"a restore changes both", RG_RECOVER, 1, {0x6F, 0xF6}, {0x4E, 0xF4}, 4, 8, 4, 8, 8, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        oc_updateContext(ot_testTables()).runningStackOffsets = {k.oldRun, k.newRun};
        CODCH c{};
        c.chg_rg_flg = k.flags;
        // The value 77 shows that a side the change does not involve is written as 0, not left as
        // it was.
        c.rg_oldstackoff = c.rg_newstackoff = 77;
        std::memcpy(c.chg_code_old, k.oldCode, 2);
        std::memcpy(c.chg_code, k.newCode, 2);
        oc_rg_set_stackoff(ot_testTables(), &c, k.restore);
        EXPECT_EQ(c.rg_oldstackoff, k.wantOld);
        EXPECT_EQ(c.rg_newstackoff, k.wantNew);
        // The running offsets carry over to the next record, so the records of a function have to
        // be passed in code order.
        EXPECT_EQ(oc_updateContext(ot_testTables()).runningStackOffsets.oldOffset, k.afterOld);
        EXPECT_EQ(oc_updateContext(ot_testTables()).runningStackOffsets.newOffset, k.afterNew);
    }
    // A frame deeper than the record's 16 bits is refused, not wrapped.
    oc_updateContext(ot_testTables()).runningStackOffsets = {0, -0x7FFE};
    CODCH c{};
    // With no flags set only the new code counts. This push of 4 bytes takes -32766 to -32770,
    // below the -32768 a 16-bit field can hold.
    c.chg_code[0] = 0x2F, c.chg_code[1] = 0x86;
    auto [printed, ended] = runCaptured([&] { oc_rg_set_stackoff(ot_testTables(), &c, 0); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("8899"), std::string::npos) << printed;
    // The field keeps its initial zero; a wrapped store would have left 32766 here.
    EXPECT_EQ(c.rg_newstackoff, 0);
}
}  // namespace

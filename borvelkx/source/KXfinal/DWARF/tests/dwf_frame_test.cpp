// Tests of the call frame information: the encoding of frame instructions,
// the common information entry, and the frame description that an ordinary
// prologue gives.  Expected bytes are worked out by hand from DWARF 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXfinal/DWARF/dwf_frame.h"
#include "KXfinal/insn_table.h"
#include "cmn/cominf.h"

namespace {

std::vector<uint8_t> op(int32_t opcode, int32_t a, int32_t b = 0)
{
    std::vector<uint8_t> out;
    DwfCfaOp(out, opcode, a, b);
    return out;
}

PseudoCode record(uint16_t code, uint16_t a, uint16_t b, int32_t imm = 0)
{
    PseudoCode p{};
    p.Code = code;
    p.Reg1 = a;
    p.Reg2 = b;
    p.Reg3 = PS_NO_REG;
    p.Imm = imm;
    return p;
}

} // namespace

TEST(DwfFrame, FrameInstructionsAreEncodedByTheirOperands)
{
    EXPECT_EQ(op(CFA_ADVANCE, 35), (std::vector<uint8_t>{0x63}));  // 70 bytes
    EXPECT_EQ(op(CFA_ADVANCE, 100), (std::vector<uint8_t>{2, 100}));  // 200 bytes
    EXPECT_EQ(op(CFA_OFFSET, CFA_COLUMN_PR, -4), (std::vector<uint8_t>{5, 65, 1}));
    EXPECT_EQ(op(CFA_OFFSET, 14, -8), (std::vector<uint8_t>{0x8E, 2}));
    // the CFA lies 4 bytes above R15: an unsigned, unfactored offset
    EXPECT_EQ(op(CFA_DEF_CFA_OFFSET, -4), (std::vector<uint8_t>{14, 4}));
    EXPECT_EQ(op(CFA_DEF_CFA_OFFSET, -200), (std::vector<uint8_t>{14, 0xC8, 1}));
    EXPECT_EQ(op(CFA_OFFSET, 8, -256), (std::vector<uint8_t>{0x88, 0x40}));
    EXPECT_EQ(op(CFA_RESTORE, 14), (std::vector<uint8_t>{0xCE}));
    EXPECT_EQ(op(CFA_RESTORE, CFA_COLUMN_PR), (std::vector<uint8_t>{6, 65}));
    EXPECT_EQ(op(CFA_DEF_CFA, 15, 0), (std::vector<uint8_t>{12, 15, 0}));
    EXPECT_EQ(op(CFA_REGISTER, 64, 65), (std::vector<uint8_t>{9, 64, 65}));
    EXPECT_EQ(op(CFA_SET_LOC, 0x1234), (std::vector<uint8_t>{1, 0, 0, 0x12, 0x34}));
    EXPECT_EQ(DwfFrameColumn(PSR_FR0 + 3), 70);
    EXPECT_EQ(DwfFrameColumn(PSR_X1), 138);
    EXPECT_EQ(DwfFrameColumn(PSR_MACH), CFA_COLUMN_NONE);
}

TEST(DwfFrame, AnOrdinaryPrologueMovesTheCfaAndSavesItsRegisters)
{
    COMINF* saved_current = Cominf_GetCurrent();
    COMINF* cominf = Cominf_New();
    COMINF* saved = KX_Cominf;
    KX_Cominf = cominf;
    DwfFrame_Reset();
    DwfBeginFunction(0, 0);
    auto show = [](uint16_t code, uint16_t a, uint16_t b, int32_t imm, uint32_t at) {
        const PseudoCode r = record(code, a, b, imm);
        DwfFrameInstruction(r, orv_insn_table[code - 1], at, true);
    };
    show(154, PSR_PR, PSR_R15, 0, 0);   // STS.L PR,@-R15
    show(92, PSR_R14, PSR_R15, 0, 2);   // MOV.L R14,@-R15
    show(2, PSR_R15, PS_NO_REG, -8, 4); // ADD #-8,R15
    show(83, PSR_R14, PSR_R15, 0, 6);   // MOV R15,R14: no change of R15
    DwfBeginFunction(40, 0);            // a leaf: no instructions
    DwfFinishFrames(44);
    const std::vector<uint8_t>& f = DwfFrame_Contents();
    // the entry of the ordinary style: 48 bytes after its length, once
    ASSERT_GE(f.size(), 52u + 32u + 16u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 17),
              (std::vector<uint8_t>{0, 0, 0, 48, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0x7C, 64, 12, 15, 0, 7}));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 46, f.begin() + 52), (std::vector<uint8_t>{8, 15, 9, 64, 65, 0}));
    // the description: length, CIE pointer, location, range 40, then the program
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 52, f.begin() + 68),
              (std::vector<uint8_t>{0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40}));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 68, f.begin() + 84),
              (std::vector<uint8_t>{5, 65, 1, 14, 4, 0x41, 0x8E, 2, 14, 8, 0x41, 14, 16, 0, 0, 0}));
    // the leaf's description holds no instruction; its range is 4
    EXPECT_EQ(f.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 84, f.end()),
              (std::vector<uint8_t>{0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}));
    KX_Cominf = saved;
    Cominf_Free(cominf);
    Cominf_SetCurrent(saved_current);
}

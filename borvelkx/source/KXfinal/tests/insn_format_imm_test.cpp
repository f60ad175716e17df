// The 20-bit immediate forms: the form chosen for a value, the checks, the
// operand texts, and the words against asmkx's encoding of the same MOVI20,
// MOVI20S and pair statements in both byte orders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXfinal/tests/emit_bytes.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/orv_objout.h"
#include "asmkx.h"
#include "cmn/cominf.h"

namespace {

// Puts a zeroed compiler record behind the global KX_Cominf for the length of one test.
// advance_mode 2 matters here: it opens the 20-bit forms, and the first test sets it to 0 half-way
// to close them again.
struct ImmFixture : ::testing::Test {
    COMINF cominf{};
    COMINF* saved = nullptr;
    void SetUp() override
    {
        saved = KX_Cominf;
        KX_Cominf = &cominf;
        cominf.cpu_type = 1;
        cominf.advance_mode = 2;
        cominf.object_code = OUTPUT_MACHINE;
    }
    void TearDown() override { KX_Cominf = saved; }
};

PseudoCode record(uint16_t code, int32_t imm, uint16_t reg = PSR_R5)
{
    PseudoCode p{};
    p.Code = code;
    p.Imm = imm;
    p.Reg1 = reg;
    p.Reg2 = p.Reg3 = PS_NO_REG;
    return p;
}

// The sink is called with bytes only, so they have to land in a variable at namespace scope.
// collect appends, hence the clear before each emission.
std::vector<uint8_t> collected;
void collect(const uint8_t* b, int32_t n) { collected.insert(collected.end(), b, b + n); }

using emit_test::hex;

} // namespace

TEST_F(ImmFixture, TheShortestFormIsChosen)
{
    // Values sit on both sides of each limit. 0x123400 is past 20 signed bits but ends in a zero
    // byte, so 435 takes it. 0x123456 splits into 0x123400 plus 0x56, form 437. 0x7FFFF80 cannot
    // use that split: its low byte counts as -128 in an ADD, which would need 0x8000000 above it.
    // OR does not sign-extend, so 436 works, but only for R0; with R5 the answer is 0.
    const struct { int32_t value; uint32_t reg; uint16_t code; } cases[] = {
        {100, PSR_R5, 102},        {1000, PSR_R5, 434},      {0x12300, PSR_R5, 434},
        {0x123400, PSR_R5, 435},   {0x123456, PSR_R0, 437},  {0x7FFFFF90, PSR_R5, 0},
        {0x7FFFF80, PSR_R0, 436},  {0x7FFFF80, PSR_R5, 0},   {-128, PSR_R5, 102},
        {-129, PSR_R5, 434},       {-0x80000, PSR_R5, 434},  {-0x80001, PSR_R5, 437},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv_pseudo_code_of_operand(nullptr, c.value, c.reg), c.code) << c.value;
    // without the 20-bit forms only the 8-bit form is ever chosen
    cominf.advance_mode = 0;
    EXPECT_EQ(orv_imm_range_forms(-128, 127), (uint32_t)IMM_FORM_MOV8);
    // The whole interval must fit a form: 0 alone would, but -129 is one below the 8-bit minimum,
    // so no bit remains.
    EXPECT_EQ(orv_imm_range_forms(-129, 0), 0u);
    EXPECT_EQ(orv_pseudo_code_of_operand(nullptr, 1000, PSR_R5), 0);
}

TEST_F(ImmFixture, ChecksTextsAndBits)
{
    PseudoCode m = record(434, -1);
    std::string operand, comment;
    orv_imm20_operand_strings(&m, &operand, &comment);
    EXPECT_EQ(operand, "#-1");
    EXPECT_EQ(comment, " H'FFFFFFFF");
    // The 20 bits of -1 are split: the top four go to bits 20-23, the other sixteen to bits 0-15,
    // and bits 16-19 stay clear for the opcode word.
    EXPECT_EQ(orv_imm20_operand_bits(&m), 0x00F0FFFFu);
    PseudoCode s = record(435, 0x123401);
    EXPECT_EQ(orv_check_imm20_operand(&s), 0);
    EXPECT_NE(std::string(orv_imm20_check_text()).find("low 8 bits"), std::string::npos);
    // One more than 0x7FFFF, the largest signed 20-bit value.
    PseudoCode big = record(434, 0x80000);
    EXPECT_EQ(orv_check_imm20_operand(&big), 0);
    EXPECT_NE(std::string(orv_imm20_check_text()).find("KXMOVI20:"), std::string::npos);
    EXPECT_EXIT(orv_imm20_operand_bits(&big), ::testing::ExitedWithCode(11), "");
    // 0x100 needs nine bits, one more than the OR immediate has.
    PseudoCode low = record(436, 0x100, PSR_R0);
    EXPECT_EQ(orv_check_imm20_operand(&low), 0);
    // The lowest value ADD can take; its low byte in two's complement is 0x80.
    PseudoCode add = record(437, -0x80);
    EXPECT_EQ(orv_check_imm20_operand(&add), 1);
    EXPECT_EQ(orv_imm20_operand_bits(&add), 0x80u);
}

TEST_F(ImmFixture, WordsMatchTheAssembler)
{
    const struct { uint16_t code; int32_t imm; uint16_t reg; const char* statement; } cases[] = {
        {434, 74565, PSR_R5, "MOVI20 #74565,R5"},
        {434, -1, PSR_R3, "MOVI20 #-1,R3"},
        {434, -0x80000, PSR_R9, "MOVI20 #-524288,R9"},
        {435, 19088640, PSR_R5, "MOVI20S #19088640,R5"},
        {435, -0x8000000, PSR_R2, "MOVI20S #-134217728,R2"},
        {436, 0xF0, PSR_R0, "OR #240,R0"},
        {437, -5, PSR_R7, "ADD #-5,R7"},
    };
    for (bool little : {false, true}) {
        cominf.endian = little ? 1 : 0;
        for (const auto& c : cases) {
            // obj_emit_operands takes no arguments: it reads the instruction from Final.record and
            // its row from ObjEmit.format_index, so both must name the same code before the call.
            Final.record = record(c.code, c.imm, c.reg);
            ObjEmit.format_index = orv_find_format(c.code);
            ObjEmit.pass = 1;
            collected.clear();
            const ObjCodeSink saved_sink = obj_code_sink;
            obj_code_sink = collect;
            obj_emit_operands();
            // Restored before the assertions, since a failing ASSERT leaves the test at once.
            obj_code_sink = saved_sink;
            asmkx::BufferResult r = asmkx::As_runBuffer(std::string(" .SECTION P,CODE,ALIGN=4\n ") + c.statement +
                                                            "\n .END\n",
                                                        {"-cpu=kxm", little ? "-endian=little" : "-endian=big"});
            ASSERT_EQ(r.errors, 0u) << c.statement << r.output;
            EXPECT_EQ(hex(collected), hex(r.code)) << c.statement << (little ? " little" : " big");
        }
    }
}

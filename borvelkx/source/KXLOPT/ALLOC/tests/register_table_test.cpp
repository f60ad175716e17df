/* The physical register table and the machine description's register queries,
 * checked against the register set as the calling convention and the
 * instruction set describe it: which codes a number and part name, which
 * registers are preserved, reserved or never allocated, and the row layout. */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BackMain/back_cominf.h"
#include "MD/register_table.h"
#include "MD/md_reg_query.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

// Checks the machine description's queries, which answer without a built table, and then the
// RegTable rows that regTableBuild fills. The fixture swaps a zeroed COMINF into KX_Cominf and
// sets the allocator options and the RA_MemFunction section before each test, because the code
// under test reads them as globals. Tests that look at rows, or at what is left after allocation,
// call regTableBuild first; TearDown forgets the table and puts the pointer and options back.
struct RegisterTable : ::testing::Test {
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    void SetUp() override
    {
        saved_cominf = KX_Cominf;
        KX_Cominf = &cominf;
        opt_lopt_allocate_r3_aggressively = 0;
        opt_lopt_number_of_reserved_GR = 3;
        opt_lopt_number_of_reserved_FR = 2;
        opt_lopt_number_of_reserved_DSP = 1;
        opt_lopt_not_create_macl_copy = 0;
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
    }
    void TearDown() override
    {
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        KX_Cominf = saved_cominf;
        opt_lopt_number_of_reserved_GR = 3;
        opt_lopt_number_of_reserved_FR = 2;
        opt_lopt_number_of_reserved_DSP = 1;
        opt_lopt_allocate_r3_aggressively = 0;
    }
    // Goes from code to number and part, then to the row, so it needs a built table. It reads the
    // usage the build stored, which can differ from mdRegUsageOf once registers are reserved.
    static uint8_t usage_of(int32_t code)
    {
        int32_t id = 0;
        const int32_t n = regTableRegNoOfCode(code, &id);
        return RegTable[regTableIndex(n, id)].usage;
    }
};

/* Register codes from their names: R0-R15 are 1-16, DR0-DR14 60-67,
 * FR0-FR15 68-83, X0 84 ... TBR 101. */
int32_t R(int i) { return 1 + i; }
int32_t FR(int i) { return 68 + i; }
// i is the even number of the pair's first single: DR(14) is 60 + 7 = 67.
int32_t DR(int i) { return 60 + i / 2; }

TEST_F(RegisterTable, NumbersAndPartsNameTheirCodes)
{
    // Numbers 0 to 58 have one code each, number + 1. Numbers 59 to 66 are float pairs, where part
    // 4 is the first single, 8 the second and 16 the double: 60/4 is 68 + 2 * (60 - 59) = 70, FR2.
    // From 67 on the code is number + 17, so 72 gives 89.
    struct Case {
        int32_t n, id, code;
    } cases[] = {
        {-1, 2, 0}, {0, 2, R(0)}, {15, 2, R(15)}, {16, 2, 17}, {58, 2, 59},
        {59, 4, FR(0)}, {59, 8, FR(1)}, {59, 16, DR(0)}, {60, 4, FR(2)}, {66, 8, FR(15)}, {66, 16, DR(14)},
        {67, 2, 84}, {72, 0x50, 89}, {84, 2, 101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mdRegCodeOf(c.n, c.id), c.code) << c.n << "/" << c.id;
    // The count includes code 0, which stands for no register; real codes run from 1 to 101.
    EXPECT_EQ(mdRegCodeCount(), 102);
    // A pair number needs a float part, so part 2 is refused here although it fits 58 and 67.
    EXPECT_DEATH(mdRegCodeOf(59, 2), "");
    EXPECT_DEATH(mdRegCodeOf(85, 2), "");
}

TEST_F(RegisterTable, UsageAndRegisterFileOfEveryCode)
{
    // The ranges join without gaps from 1 to 101. Usage 8 marks the preserved registers, and the
    // doubles 66 and 67 agree with their halves 80 to 83. Attribute 1 is the general file, 2 the
    // singles and 4 the doubles.
    struct Case {
        int32_t first, last;
        uint8_t usage;
        uint16_t attribute;
    } cases[] = {
        {R(0), R(0), 3, 1},     {R(1), R(7), 0x10, 1},   {R(8), R(14), 8, 1},     {R(15), R(15), 5, 1},
        {17, 18, 5, 0x80},      {19, 20, 3, 1},          {21, 21, 8, 0x10},       {22, 22, 5, 1},
        {23, 23, 5, 0x10},      {24, 59, 5, 0x10},       {60, 65, 0x10, 4},       {66, 67, 8, 4},
        {68, 79, 0x10, 2},      {80, 83, 8, 2},          {84, 87, 0x10, 0x200},   {88, 89, 0x10, 0x400},
        {90, 91, 0x10, 0x200},  {92, 95, 5, 0x10},       {96, 97, 0x10, 0x400},   {98, 101, 5, 0x10},
    };
    for (const Case& c : cases)
        for (int32_t code = c.first; code <= c.last; ++code) {
            EXPECT_EQ(mdRegUsageOf(code), c.usage) << "code " << code;
            EXPECT_EQ(mdRegAttributeOf(code), c.attribute) << "code " << code;
        }
    // The queries read the option and the global register mask at each call, so the changes below
    // show at once. Codes 19 and 20 go from usage 3 to 5.
    opt_lopt_not_create_macl_copy = 1;
    EXPECT_EQ(mdRegUsageOf(19), 5);
    EXPECT_EQ(mdRegUsageOf(20), 5);
    /* a preserved register claimed as a global register variable */
    cominf.global_register = 1u << 9; /* R9 */
    EXPECT_EQ(mdRegUsageOf(R(9)), 5);
    EXPECT_EQ(mdRegUsageOf(R(10)), 8);
    EXPECT_DEATH(mdRegUsageOf(0), "");
    EXPECT_DEATH(mdRegAttributeOf(102), "");
}

TEST_F(RegisterTable, RowsCodesAndUnits)
{
    regTableBuild();
    ASSERT_TRUE(RegTableBuilt);
    // Each float pair takes three rows, in the order double, first single, second single: 66/8 is
    // row 59 + 3 * 7 + 2 = 82. Units count singles, so a double has the unit of its first half:
    // DR0 and FR0 share 59, FR1 has 60. After the pairs the unit is number + 8.
    struct Case {
        int32_t n, id, row, code, unit;
    } cases[] = {
        {0, 2, 0, R(0), 0},        {15, 2, 15, R(15), 15},  {58, 2, 58, 59, 58},
        {59, 16, 59, DR(0), 59},   {59, 4, 60, FR(0), 59},  {59, 8, 61, FR(1), 60},
        {60, 16, 62, DR(2), 61},   {66, 16, 80, DR(14), 73}, {66, 8, 82, FR(15), 74},
        {67, 2, 83, 84, 75},       {67, 0x48, 83, 84, 75},  {84, 2, 100, 101, 92},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regTableIndex(c.n, c.id), c.row) << c.n << "/" << c.id;
        EXPECT_EQ(regTableCodeOfIndex(c.row), c.code) << c.row;
        EXPECT_EQ(regTableValueOf(c.n, c.id), c.unit) << c.n << "/" << c.id;
    }
    // Number -1, row -1 and code 0 all mean no register and are accepted here, while
    // regTableRegNoOfCode dies on code 0.
    EXPECT_EQ(regTableIndex(-1, 2), -1);
    EXPECT_EQ(regTableCodeOfIndex(-1), 0);
    EXPECT_DEATH(regTableIndex(59, 2), "");
    EXPECT_DEATH(regTableIndex(85, 2), "");

    /* every code maps back to a row that carries it (SR_T is part 4 of SR) */
    for (int32_t code = 1; code <= 101; ++code) {
        int32_t id = 0;
        const int32_t n = regTableRegNoOfCode(code, &id);
        // Code 17 comes back as number 17, part 4, although 16/2 also names it, so the round trip
        // below does not apply to it.
        if (code == 17) {
            EXPECT_EQ(n, 17);
            EXPECT_EQ(id, 4);
            continue;
        }
        EXPECT_EQ(regTableCodeOfIndex(regTableIndex(n, id)), code) << "code " << code;
    }
    int32_t id = 0;
    EXPECT_EQ(regTableRegNoOfCode(FR(1), &id), 59);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(regTableRegNoOfCode(DR(0), &id), 59);
    EXPECT_EQ(id, 16);
    EXPECT_DEATH(regTableRegNoOfCode(0, &id), "");
    EXPECT_DEATH(regTableRegNoOfCode(102, &id), "");
}

TEST_F(RegisterTable, ReservedRegistersFollowTheOptions)
{
    // Floats are reserved as whole pairs, three codes each: a count of 1 takes DR2, FR2 and FR3. A
    // DSP count of 1 takes A1, and 2 adds A0. R3 stays free when it is allocated aggressively or
    // when the GR count is 0.
    struct Case {
        int r3_aggressive, gr, fr, dsp;
        std::vector<int32_t> reserved; /* codes whose usage becomes 3 besides R0 and MACH/MACL */
    } cases[] = {
        {0, 3, 2, 1, {R(3), R(1), R(7), DR(2), FR(2), FR(3), DR(10), FR(10), FR(11), 89 /* A1 */}},
        {1, 1, 0, 0, {R(1)}},
        {0, 0, 1, 2, {DR(2), FR(2), FR(3), 88, 89}},
        {0, 12, 2, 8, {R(3), R(1), R(7), R(2), R(4), R(5), R(6), R(8), R(9), R(10), R(11), DR(2), FR(2), FR(3),
                       DR(10), FR(10), FR(11), 84, 85, 86, 87, 88, 89, 90, 91}},
    };
    for (const Case& c : cases) {
        opt_lopt_allocate_r3_aggressively = c.r3_aggressive;
        opt_lopt_number_of_reserved_GR = c.gr;
        opt_lopt_number_of_reserved_FR = c.fr;
        opt_lopt_number_of_reserved_DSP = c.dsp;
        // Each build must start afresh from the options: the second case reserves R1, and the
        // third expects it back at its natural usage.
        regTableBuild();
        for (int32_t code = 1; code <= 101; ++code) {
            const bool listed = std::find(c.reserved.begin(), c.reserved.end(), code) != c.reserved.end();
            const uint8_t natural = mdRegUsageOf(code);
            EXPECT_EQ(usage_of(code), listed ? 3 : natural) << "code " << code << ", GR " << c.gr;
        }
    }
    // This reads the list left by the last case, so it must follow the loop. Number 68 is code 85,
    // X1.
    EXPECT_EQ(ReservedDSPList[0].reg_no, 68) << "with all eight reserved the list starts at X1";
}

/* Every code has the name the assembler gives its register. */
TEST_F(RegisterTable, NamesOfCodes)
{
    struct Case {
        int32_t code;
        const char* name;
    } cases[] = {{0, ""},       {R(0), "R0"},  {R(15), "R15"},  {17, "SR_T"},   {21, "PR"},      {23, "FPUL"},
                 {24, "FV0"},   {28, "XF0"},   {43, "XF15"},    {44, "XD0"},    {51, "XD14"},    {52, "XMTRX"},
                 {56, "GBR"},   {59, "DBR"},   {DR(0), "DR0"},  {DR(14), "DR14"}, {FR(0), "FR0"}, {FR(15), "FR15"},
                 {84, "X0"},    {88, "A0"},    {91, "M1"},      {92, "DSR"},    {97, "A1G"},     {100, "KXSR_CS"},
                 {101, "TBR"}};
    for (const Case& c : cases)
        EXPECT_STREQ(regTableNameOfCode(c.code), c.name) << c.code;
    // Unlike the usage and attribute queries, the name lookup accepts code 0; only codes past 101
    // are tested as refused.
    EXPECT_DEATH(regTableNameOfCode(102), "");
}

// regTableAttributeAfterAlloc takes a register file's attribute and returns the highest preserved
// code not yet handed to regTableIsUsableAfterAlloc, or 0 when none is left.
TEST_F(RegisterTable, PreservedRegisterAfterAllocation)
{
    regTableBuild();
    EXPECT_EQ(regTableAttributeAfterAlloc(2), FR(15));
    regTableIsUsableAfterAlloc(FR(15));
    EXPECT_EQ(regTableAttributeAfterAlloc(2), FR(14));
    EXPECT_EQ(regTableAttributeAfterAlloc(1), R(14));
    // Marking FR15 leaves its double alone: DR14 is still offered.
    EXPECT_EQ(regTableAttributeAfterAlloc(4), DR(14));
    EXPECT_EQ(regTableAttributeAfterAlloc(0x80), 0);
    for (int i = 8; i <= 14; ++i)
        regTableIsUsableAfterAlloc(R(i));
    EXPECT_EQ(regTableAttributeAfterAlloc(1), 0) << "PR is not a general register";
    // A file without preserved registers gives 0, as 0x80 does above, but attribute 0x200 is
    // refused outright.
    EXPECT_DEATH(regTableAttributeAfterAlloc(0x200), "");
    regTableForget();
    EXPECT_DEATH(regTableAttributeAfterAlloc(1), "");
}

TEST_F(RegisterTable, ClaimedGlobalRegistersAndIdentifiers)
{
    // Bits 8 to 14 stand for R8 to R14, and bit 16 + n for FRn from FR12 up, so bit 29 is FR13.
    // Either half claims a double: bits 28 and 29 both claim DR12. Registers that are not
    // preserved are never claimed, even with their bit set, as R7 and R15 show.
    struct Case {
        uint32_t mask;
        int32_t code;
        bool claimed;
    } cases[] = {
        {1u << 8, R(8), true},     {1u << 8, R(9), false},   {1u << 14, R(14), true},  {1u << 15, R(15), false},
        {1u << 7, R(7), false},    {1u << 29, DR(12), true}, {1u << 28, DR(12), true}, {1u << 29, FR(13), true},
        {1u << 29, FR(12), false}, {1u << 31, DR(14), true}, {1u << 29, DR(14), false}, {~0u, R(0), false},
    };
    for (const Case& c : cases) {
        cominf.global_register = c.mask;
        EXPECT_EQ(isCalleeSavedRegClaimed(c.code), c.claimed) << std::hex << c.mask << " code " << std::dec << c.code;
    }
    // The field does not follow from the lowest bit alone: 0x44 goes with 4 to field 0, but 0x48
    // goes to field 4 and not with 8 to field 1.
    struct IdCase {
        int32_t id, field;
    } ids[] = {{4, 0}, {0x44, 0}, {8, 1}, {0x80, 2}, {0x100, 3}, {2, 4}, {0x10, 4}, {0x20, 4}, {0x40, 4},
               {0x48, 4}, {0x50, 4}};
    for (const IdCase& c : ids)
        EXPECT_EQ(regTableCheckId(c.id), c.field) << c.id;
    EXPECT_DEATH(regTableCheckId(1), "");
    // The argument is a code, not a register number: 16 is R15 and 15 is R14.
    EXPECT_TRUE(isStackPointerReg(16));
    EXPECT_FALSE(isStackPointerReg(15));
}

} // namespace

/* Add combining, the division of large additions and the folding of logical
 * immediates on allocated LIL built by hand: each case is a few statements
 * of one block and the block as it stands after the pass's worker. */
#include <string>

#include "KXLOPT/COMBINE/loptaddcom.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

// Each test builds register updates by constants in block A, calls one worker on the first
// statement and compares the text made by shape() with an expected string. The expected strings
// are the specification: they show which constants were joined or split and which statements
// stayed as copies. The workers change the trees in place, so the tests run
// Reanalyze_Registered_Objects() before they ask for definitions and uses again. The parameter
// tables put accepted values beside refused ones, so a shifted limit shows up as a failing row.
// Register constants are one above the number printed, so R4 is 5 and prints as "r4".
constexpr int32_t R0 = 1, R1 = 2, R4 = 5, R15 = 16, GBR = 56;

// The builders return detached trees; the statements only become part of block A when a test hands
// them to statements().
struct AddCombine : AllocatedLilFixture {
    /* r = r op c */
    static ILNode* op(int32_t kind, int32_t reg, ILNode* c)
    {
        // The destination and the source are two separate leaves of the same register, one marked
        // as a definition and one as a use, because the data flow links them separately.
        return binary(IL_LIL_ASSIGN, ref(true, reg), typed(binary(kind, ref(false, reg), c)));
    }
    static ILNode* add(int32_t reg, int32_t c) { return op(IL_INT_ADD, reg, imm(c)); }
    static ILNode* copy(int32_t to, int32_t from)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), typed(unary(IL_INT_COPY, ref(false, from))));
    }
    static ILNode* mem_direct(int32_t code, int32_t value, int32_t base = GBR)
    {
        // The address is base plus R0. The code picks the operation by the order of the string in
        // shape(): 0 is AND, 1 is OR and 2 is XOR.
        ILNode* m = typed(binary(IL_MEM_DIRECT, ref(false, base), ref(false, R0)), ATTR_SIGNED_INT_1);
        Lil_SetField(m, LF_MemDirectCode, code);
        Lil_SetField(m, LF_MemDirectValue, value);
        return m;
    }
    static std::string leaf(const ILNode* n)
    {
        // The cast to a signed 32-bit value makes negative constants print as such, which gives
        // "r4+-128" and not a large unsigned number.
        if (IL_Kind(n) == IL_IMMEDIATE)
            return std::to_string((int32_t)Lil_ImmediateValue(n));
        if (IL_Kind(n) == IL_LIL_CONST)
            return "k";
        // Anything that is not a constant is taken to be an optimizer register, so other leaf
        // kinds must not reach this line.
        return "r" + std::to_string(Lil_OptRegNo(n) - 1);
    }
    /* The block's statements before its return: "r4+127", "r4&48",
     * "r5=r4" (a copy), "md&12" (a memory AND). */
    std::string shape()
    {
        std::string out;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) == IL_LIL_RETURN)
                break;
            if (!out.empty())
                out += ' ';
            // A memory operation stands as a statement by itself with no assignment around it, so
            // it has to be handled before operand 2 is read as a source. The base register is not
            // printed.
            if (IL_Kind(s) == IL_MEM_DIRECT) {
                static const char* ops = "&|^";
                out += std::string("md") + ops[Lil_GetField(s, LF_MemDirectCode)] +
                       std::to_string(Lil_GetField(s, LF_MemDirectValue) & 0xFF);
                continue;
            }
            ILNode* src = IL_Op(s, 2);
            // For the two-operand kinds the text shows the source register and not the
            // destination. That is enough here because op() uses the same register for both.
            switch (IL_Kind(src)) {
            case IL_INT_COPY: out += leaf(IL_Op(s, 1)) + "=" + leaf(IL_Op(src, 1)); break;
            case IL_INT_ADD: out += leaf(IL_Op(src, 1)) + "+" + leaf(IL_Op(src, 2)); break;
            case IL_AND: out += leaf(IL_Op(src, 1)) + "&" + leaf(IL_Op(src, 2)); break;
            case IL_OR: out += leaf(IL_Op(src, 1)) + "|" + leaf(IL_Op(src, 2)); break;
            case IL_EXCLUSIVE_OR: out += leaf(IL_Op(src, 1)) + "^" + leaf(IL_Op(src, 2)); break;
            default: out += "?"; break;
            }
        }
        return out;
    }
    /* Runs the worker on the first statement until it reports no change. */
    template <class F> void repeat(ILNode* s, F worker)
    {
        // The analysis is renewed after each change, so the next call sees the current definitions
        // and uses. The loop ends only if the worker eventually returns 0.
        while (worker(s))
            Reanalyze_Registered_Objects();
    }
};

struct AddCase {
    const char* name;
    int32_t c1, c2;
    const char* after;
};
// The limit is a signed 8-bit immediate: 100 + 27 = 127 merges, 100 + 28 = 128 does not, and -100
// - 28 = -128 still does. A sum of 0 removes both statements.
const AddCase add_cases[] = {
    {"two 8-bit immediates whose sum fits", 100, 27, "r4+127"},
    {"a sum that would need a literal", 100, 28, "r4+100 r4+28"},
    {"additions that cancel", 3, -3, ""},
    {"a negative sum", -100, -28, "r4+-128"},
    {"a zero first addition goes alone", 0, 28, "r4+28"},
};
struct ConstantAdditions : AddCombine, ::testing::WithParamInterface<AddCase> {};
TEST_P(ConstantAdditions, ToOneVariableMerge)
{
    const AddCase& c = GetParam();
    ILNode* a = add(R4, c.c1);
    // The closing copy reads R4, so the result of the additions stays in use.
    statements({a, add(R4, c.c2), copy(R0, R4)});
    makeAddCombine(a);
    Reanalyze_Registered_Objects();
    // The separating blank is added only when something is left of the additions; for 3 and -3 the
    // whole text is just "r0=r4".
    EXPECT_EQ(shape(), std::string(c.after) + (*c.after ? " " : "") + "r0=r4") << c.name;
}
INSTANTIATE_TEST_SUITE_P(Table, ConstantAdditions, ::testing::ValuesIn(add_cases));

TEST_F(AddCombine, AnotherReferenceBetweenStopsTheMerge)
{
    ILNode* a = add(R4, 100);
    // 100 + 27 would fit, so the read of R4 by the copy is the only obstacle. Merging would make
    // R1 receive either 127 or the value before both additions.
    statements({a, copy(R1, R4), add(R4, 27), copy(R0, R4)});
    EXPECT_EQ(makeAddCombine(a), 0);
    EXPECT_EQ(shape(), "r4+100 r1=r4 r4+27 r0=r4");
}

TEST_F(AddCombine, StackPointerAdjustmentsKeepTheirStackChange)
{
    ILNode* a = add(R15, 8);
    ILNode* b = add(R15, 4);
    // The stack change is kept in a word of the addition node, apart from its immediate operand,
    // so a merge has to add up both: 8 + 4 = 12 in each place.
    IL_SetWord32(IL_Op(a, 2), LIL_WORD_INT_ADD_STACK_SIZE, 8);
    IL_SetWord32(IL_Op(b, 2), LIL_WORD_INT_ADD_STACK_SIZE, 4);
    statements({a, b, add(R4, 1), copy(R0, R4)});
    EXPECT_EQ(makeAddCombine(a), 1);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(shape(), "r15+12 r4+1 r0=r4");
    // The first statement survives and carries the sum. If this word were left at 8, the immediate
    // and the recorded stack change would disagree.
    EXPECT_EQ(IL_Word32(IL_Op(a, 2), LIL_WORD_INT_ADD_STACK_SIZE), 12);
    EXPECT_EQ(isStackPointerAdjust(a), 1);
}

/* A plain register leaf of the stack pointer (the copy a runtime call's
 * result address is made from) is a reference the data flow does not see:
 * two adjustments merge only when nothing stands between them. */
struct HiddenCase {
    const char* name;
    bool between; /* the copy of the plain leaf between the adjustments */
    int32_t changed;
    size_t left; /* statements before the return */
};
// Adjacent, 8 and -8 cancel and only the copy remains, hence 1. With the copy between them both
// adjustments and the copy remain, hence 3.
const HiddenCase hidden_cases[] = {
    {"adjacent adjustments that cancel go", false, 1, 1},
    {"a plain leaf between keeps both", true, 0, 3},
};
struct HiddenStackPointer : AddCombine, ::testing::WithParamInterface<HiddenCase> {};
TEST_P(HiddenStackPointer, MergesOnlyAdjacentAdjustments)
{
    const HiddenCase& c = GetParam();
    ILNode* a = add(R15, 8);
    ILNode* b = add(R15, -8);
    IL_SetWord32(IL_Op(a, 2), LIL_WORD_INT_ADD_STACK_SIZE, 8);
    IL_SetWord32(IL_Op(b, 2), LIL_WORD_INT_ADD_STACK_SIZE, -8);
    // The leaf is made as IL_REG and not through ref(), which is what keeps it out of the
    // definition and use chains.
    ILNode* sp = IL_NewNode(IL_REG);
    lilSetNodeRegister(sp, R15);
    lilSetNodeAttr(sp, ATTR_SIGNED_INT_4);
    ILNode* plain = binary(IL_LIL_ASSIGN, ref(true, R4), typed(unary(IL_INT_COPY, sp)));
    statements(c.between ? std::vector<ILNode*>{a, plain, b} : std::vector<ILNode*>{a, b, plain});
    // The scan runs after the statements are in the block and before the worker is called, so that
    // it covers the plain leaf.
    LoptScanRegLeaves();
    EXPECT_EQ(makeAddCombine(a), c.changed) << c.name;
    Reanalyze_Registered_Objects();
    size_t n = 0;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h && IL_Kind(IL_Op(h, 1)) != IL_LIL_RETURN; h = IL_NextElement(h))
        ++n;
    EXPECT_EQ(n, c.left) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Table, HiddenStackPointer, ::testing::ValuesIn(hidden_cases));

TEST_F(AddCombine, AFrameAdjustmentStaysUntilTheFrameIsKnown)
{
    /* the prologue's R15 = R15 + 0 becomes the frame size at the end */
    ILNode* a = add(R15, 0);
    ILNode* k = IL_Op(IL_Op(a, 2), 2);
    // The mark sits on the immediate and is added to the word's other bits. Without it, 0 + 4
    // would merge like the zero case in add_cases.
    IL_SetWord(k, LIL_WORD_IMM_MARKS, IL_Word(k, LIL_WORD_IMM_MARKS) | (1u << IMM_STACK_ADJUST_SHIFT));
    statements({a, add(R15, 4), copy(R0, R4)});
    EXPECT_EQ(makeAddCombine(a), 0);
    EXPECT_EQ(shape(), "r15+0 r15+4 r0=r4");
}

TEST_F(AddCombine, AnAdditionThatUsesTheCarryIsNoConstantAddition)
{
    ILNode* a = add(R4, 1);
    // This bit on the addition node is the only thing that sets the pair apart from a mergeable
    // one, since 1 + 2 = 3 fits easily.
    IL_SetWord(IL_Op(a, 2), 3, IL_Word(IL_Op(a, 2), 3) | (1u << 7));
    statements({a, add(R4, 2), copy(R0, R4)});
    EXPECT_EQ(makeAddCombine(a), 0);
    EXPECT_EQ(shape(), "r4+1 r4+2 r0=r4");
}

struct SplitCase {
    int32_t reg, c;
    const char* after;
};
// The first half takes the extreme value and the second the rest: 200 = 127 + 73 and -200 = -128 -
// 72. The reach is therefore 254 down to -256; 255 would leave 128, which no longer fits. 127 and
// -128 need no split, and R15 is refused even for 200.
const SplitCase split_cases[] = {
    {R4, 200, "r4+127 r4+73"},     {R4, -200, "r4+-128 r4+-72"}, {R4, 254, "r4+127 r4+127"},
    {R4, -256, "r4+-128 r4+-128"}, {R4, 127, "r4+127"},          {R4, -128, "r4+-128"},
    {R4, 255, "r4+255"},           {R4, -257, "r4+-257"},        {R15, 200, "r15+200"},
};
struct LargeAdditions : AddCombine, ::testing::WithParamInterface<SplitCase> {};
TEST_P(LargeAdditions, SplitIntoTwoImmediates)
{
    const SplitCase& c = GetParam();
    ILNode* a = add(c.reg, c.c);
    statements({a, copy(R0, c.reg)});
    // The return value is not checked because the table mixes split and refused cases; the shape
    // tells them apart.
    divideAddInstruction(a, block('A'));
    Reanalyze_Registered_Objects();
    EXPECT_EQ(shape(), std::string(c.after) + " r0=r" + std::to_string(c.reg - 1)) << c.c;
}
INSTANTIATE_TEST_SUITE_P(Table, LargeAdditions, ::testing::ValuesIn(split_cases));

TEST_F(AddCombine, TheSecondHalfFeedsTheLaterUse)
{
    ILNode* a = add(R4, 200);
    ILNode* use = copy(R0, R4);
    statements({a, use});
    ASSERT_EQ(divideAddInstruction(a, block('A')), 1);
    Reanalyze_Registered_Objects();
    // The new addition is expected directly after the original, which keeps the first half.
    ILNode* second = IL_Op(IL_NextElement(IL_GetStmtHead(a)), 1);
    // The chain must run from the copy to the second addition and from there to the first. If the
    // copy still pointed at the first, later passes would take 127 for the whole change.
    EXPECT_EQ(getUniqDefineRefPoint(IL_Op(IL_Op(use, 2), 1)), IL_Op(second, 1));
    EXPECT_EQ(getUniqDefineRefPoint(IL_Op(IL_Op(second, 2), 1)), IL_Op(a, 1));
}

struct LogicCase {
    const char* name;
    int32_t k1, k2;
    int32_t c1, c2;
    const char* after;
};
// A fold puts the combined constant in the first statement and turns the second into a copy of the
// register to itself: 0xF0 & 0x3C = 0x30 = 48, and 0x01 | 0x80 = 0x81 = 129. Different operations
// do not fold, nor does 0x100, which needs more than eight bits.
const LogicCase logic_cases[] = {
    {"two ANDs", IL_AND, IL_AND, 0xF0, 0x3C, "r4&48 r4=r4"},
    {"an OR then an AND", IL_OR, IL_AND, 0x80, 0x7F, "r4|128 r4&127"},
    {"two XORs cancel", IL_EXCLUSIVE_OR, IL_EXCLUSIVE_OR, 0x0F, 0x0F, "r4^0 r4=r4"},
    {"two ORs", IL_OR, IL_OR, 0x01, 0x80, "r4|129 r4=r4"},
    {"an OR beyond a byte", IL_OR, IL_OR, 0x100, 0x01, "r4|256 r4|1"},
};
struct LogicalImmediates : AddCombine, ::testing::WithParamInterface<LogicCase> {};
TEST_P(LogicalImmediates, Fold)
{
    const LogicCase& c = GetParam();
    ILNode* a = op(c.k1, R4, imm(c.c1));
    statements({a, op(c.k2, R4, imm(c.c2)), copy(R0, R4)});
    repeat(a, combine_AndOrXor_instruction);
    EXPECT_EQ(shape(), std::string(c.after) + " r0=r4") << c.name;
}
INSTANTIATE_TEST_SUITE_P(Table, LogicalImmediates, ::testing::ValuesIn(logic_cases));

struct RunOfThree : AddCombine, ::testing::WithParamInterface<int32_t> {};
TEST_P(RunOfThree, FoldsWholeOnlyThroughTheCopies)
{
    // The option is global, so the old value is put back at the end. The checks between are EXPECT
    // and not ASSERT, because an ASSERT that fails would return before the restore.
    const int32_t keep = opt_lopt_skip_int_copy_for_combine_and_or_xor_optimize;
    opt_lopt_skip_int_copy_for_combine_and_or_xor_optimize = GetParam();
    ILNode* a = op(IL_AND, R4, imm(0xFE));
    statements({a, op(IL_AND, R4, imm(0x7F)), op(IL_AND, R4, imm(0x3F)), copy(R0, R4)});
    repeat(a, combine_AndOrXor_instruction);
    // 0xFE & 0x7F = 0x7E = 126 leaves a copy in second place. With the option on, the worker looks
    // past it and folds 0x3F too, giving 0x3E = 62; with it off, the copy ends the run.
    EXPECT_EQ(shape(), GetParam() ? "r4&62 r4=r4 r4=r4 r0=r4" : "r4&126 r4=r4 r4&63 r0=r4");
    opt_lopt_skip_int_copy_for_combine_and_or_xor_optimize = keep;
}
INSTANTIATE_TEST_SUITE_P(CopyOption, RunOfThree, ::testing::Values(0, 1));

struct MemCase {
    const char* name;
    int32_t code, base;
    const char* after;
};
// The second operation is an AND of 0x3C on GBR in every row, so the rows vary only the first one.
// 0x0F & 0x3C = 0x0C = 12, and the merged pair leaves one statement.
const MemCase mem_cases[] = {
    {"two ANDs", 0, GBR, "md&12"},
    {"an OR first", 1, GBR, "md|15 md&60"},
    {"another base", 0, R4, "md&15 md&60"},
};
struct MemoryAnds : AddCombine, ::testing::WithParamInterface<MemCase> {};
TEST_P(MemoryAnds, AdjacentOnesOfGbrMerge)
{
    const MemCase& c = GetParam();
    ILNode* m = mem_direct(c.code, 0x0F, c.base);
    statements({m, mem_direct(0, 0x3C)});
    combineMemDirectInstruction(m);
    EXPECT_EQ(shape(), c.after) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Table, MemoryAnds, ::testing::ValuesIn(mem_cases));

} // namespace

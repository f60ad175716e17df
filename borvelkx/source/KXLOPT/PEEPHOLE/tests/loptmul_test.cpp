/* Sixteen-bit multiply forming and the folding of two loaded constants, on
 * allocated LIL built by hand. */
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptloadconst.h"
#include "KXLOPT/PEEPHOLE/loptmul.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

/* R3 := ext(R1); R4 := ext(R2); into := R3 * R4; R0 := into */
struct MulCase {
    const char* name;
    // A true flag builds a sign extension, a false one a zero extension that keeps the low 16
    // bits.
    bool sign_a, sign_b; /* sign extensions, else halfword zero extensions */
    int32_t bytes_a;     /* of the first sign extension */
    int32_t into;
    int32_t attr; /* the multiply's type after the pass; 0: unchanged */
};

const MulCase mul_cases[] = {
    {"signed halfwords", true, true, 2, KXREG_MACL, ATTR_SIGNED_INT_2},
    {"unsigned halfwords", false, false, 2, KXREG_MACL, ATTR_UNSIGNED_INT_2},
    {"signed times unsigned", true, false, 2, KXREG_MACL, 0},
    {"a byte extension", true, true, 1, KXREG_MACL, 0},
    {"into a general register", true, true, 2, R6 + 1, 0},
};

struct Mul16 : ExtensionLil, ::testing::WithParamInterface<MulCase> {};

TEST_P(Mul16, TwoHalfwordExtensionsOfOneKindMakeAHalfwordMultiply)
{
    const MulCase& c = GetParam();
    ILNode* ea = c.sign_a ? sext(R3, R1, c.bytes_a) : zext(R3, R1, 16, 16);
    ILNode* eb = c.sign_b ? sext(R4, R2, 2) : zext(R4, R2, 16, 16);
    ILNode* mul = assign(def(c.into), typed(binary(IL_INT_MPY, use(R3), use(R4))));
    // R1 and R2 are word sums computed in the block, so each extension has a full register to
    // narrow and is not redundant from the start.
    run({op(IL_INT_ADD, R1, use(R5), use(R6)), op(IL_INT_ADD, R2, use(R5), use(R6)), ea, eb, mul, copy(R0, c.into)});
    // The pass reports 1 for a change and 0 for a refusal. It retypes the multiply node under the
    // assignment, so the checks read operand 2 of `mul`.
    EXPECT_EQ(changeMulToMul16(mul), c.attr ? 1 : 0);
    EXPECT_EQ(lilGetNodeAttr(IL_Op(mul, 2)), c.attr ? c.attr : ATTR_SIGNED_INT_4);
    // Both extensions turn into plain copies when the halfword multiply is formed, since it reads
    // only the low halves. A refusal must leave both as they were: the word multiply still needs
    // the extended values.
    EXPECT_EQ(source_kind(ea) == IL_INT_COPY, c.attr != 0);
    EXPECT_EQ(source_kind(eb) == IL_INT_COPY, c.attr != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mul16, ::testing::ValuesIn(mul_cases), [](const ::testing::TestParamInfo<MulCase>& i) {
    std::string n;
    // Test names may hold only letters, digits and underscores, so "a byte extension" becomes
    // "a_byte_extension".
    for (const char* c = i.param.name; *c; ++c)
        n += isalnum((unsigned char)*c) ? *c : '_';
    return n;
});

struct LoadConstFold : ExtensionLil {
    ILNode* first = nullptr;
    ILNode* add = nullptr;
    /* R2 := k1; R3 := k2; [R2 stored]; R2 := R2 + R3; R0 := R2 */
    void block_of(int32_t k1, int32_t k2, bool second_use = false)
    {
        first = load_const(R2, imm(k1));
        add = op(IL_INT_ADD, R2, use(R2), use(R3));
        std::vector<ILNode*> stmts = {first, load_const(R3, imm(k2))};
        // The store sits between the load of R2 and the add, so R2 has a reader besides the add.
        if (second_use)
            stmts.push_back(store(R5, 4, R2));
        stmts.push_back(add);
        stmts.push_back(copy(R0, R2));
        run(stmts);
    }
    int32_t folded_value() const
    {
        // Call this only after a successful fold: the add node must have been replaced by the
        // constant load under the same assignment.
        int32_t v = 0;
        const ILNode* lc = IL_Op(add, 2);
        EXPECT_EQ(IL_Kind(lc), IL_LOAD_CONSTANT);
        EXPECT_EQ(isIntConstOrImmediate(IL_Op(lc, 1), &v), 1);
        return v;
    }
    bool first_present()
    {
        // Only addresses are compared, so `first` is never read through after the fold has deleted
        // it.
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            if (IL_Op(h, 1) == first)
                return true;
        return false;
    }
};

TEST_F(LoadConstFold, TheSumOfTwoSmallConstantsIsOneLoad)
{
    // 100 + 27 = 127 is the largest value of a signed byte.
    block_of(100, 27);
    ASSERT_EQ(foldLoadConstAdd(add), 1);
    EXPECT_EQ(folded_value(), 127);
    EXPECT_FALSE(first_present());
}

TEST_F(LoadConstFold, ASumBeyondTheImmediateMoveStaysExceptOnKxm)
{
    // 100 + 28 = 128 is one past the signed byte. The refused call leaves the block intact, which
    // is why the same add can be tried again once the option is set.
    block_of(100, 28);
    EXPECT_EQ(foldLoadConstAdd(add), 0);
    EXPECT_TRUE(first_present());
    OptionSetting kxm(&opt_back_kx_cpu, 14);
    ASSERT_EQ(foldLoadConstAdd(add), 1);
    EXPECT_EQ(folded_value(), 128);
}

TEST_F(LoadConstFold, OnKxmTheTwentyBitRangeIsTheLimit)
{
    OptionSetting kxm(&opt_back_kx_cpu, 14);
    // 524280 + 8 = 524288, one more than 524287, the largest signed twenty-bit value.
    block_of(524280, 8);
    EXPECT_EQ(foldLoadConstAdd(add), 0);
    EXPECT_TRUE(first_present());
}

TEST_F(LoadConstFold, ASecondUseOfTheFirstValueStopsTheFold)
{
    // Deleting the first load would leave the store without its value of 100.
    block_of(100, 27, true);
    EXPECT_EQ(foldLoadConstAdd(add), 0);
    EXPECT_TRUE(first_present());
}

} // namespace

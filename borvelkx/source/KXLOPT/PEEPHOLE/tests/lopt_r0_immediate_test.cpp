/* The pattern matches for immediate operations through R0, on allocated LIL
 * built by hand. */
#include <algorithm>
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

struct R0Lil : ExtensionLil {
    /* the statements with their data flow, and the register tables that the
     * pass driver fills before the rules run */
    void run(const std::vector<ILNode*>& stmts)
    {
        ExtensionLil::run(stmts);
        LoptScanRegLeaves();
        makeGeneralRegisterTable();
    }
    static int32_t reg_of(const ILNode* leaf) { return getRequiredRegNoOfOptLeaf(leaf); }
    static ILNode* dest(const ILNode* s) { return IL_Op(s, 1); }
    static ILNode* operand(const ILNode* s, int32_t i) { return IL_Op(IL_Op(s, 2), i); }
    /* the statements of block A, from the first */
    std::vector<ILNode*> block_statements()
    {
        std::vector<ILNode*> v;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    static ILNode* movt(int32_t to, bool inverted = false)
    {
        ILNode* c = typed(unary(IL_SPECIAL_COPY, ref(false, KXREG_SR, 0)));
        Lil_SetField(c, LF_SpecialCopyInvertsResult, inverted ? 1 : 0);
        return assign(def(to), c);
    }
    static ILNode* branch(bool on_false)
    {
        ILNode* br = unary(IL_CONDITIONAL, ref(false, KXREG_SR, 0));
        Lil_SetField(br, LF_IsBranchFalse, on_false ? 1 : 0);
        return br;
    }
    static std::string name_of(const char* text)
    {
        std::string n;
        for (const char* c = text; *c; ++c)
            n += isalnum((unsigned char)*c) ? *c : '_';
        return n;
    }
};

/* R0 := R1; R0 := R0 <op> #k; <back> := R0; R0 := R1 (so that the value
 * returned in R0 is no use of the operation). */
struct LogicalCase {
    const char* name;
    int32_t kind;
    int32_t k;
    int32_t back; /* the register the result is copied to */
    bool r0_read_after; /* the operation's R0 is read again after the copy back */
    bool rewritten;
};

const LogicalCase logical_cases[] = {
    {"and of 0x7f moves the immediate into R0", IL_AND, 0x7F, R1, false, true},
    {"or of a negative immediate", IL_OR, -3, R1, false, true},
    {"xor", IL_EXCLUSIVE_OR, 1, R1, false, true},
    {"128 is no 8 bit immediate", IL_AND, 128, R1, false, false},
    {"a copy back to another register", IL_AND, 0x7F, R2, false, false},
    {"the result in R0 is read again", IL_AND, 0x7F, R1, true, false},
};

struct LogicalOp : R0Lil, ::testing::WithParamInterface<LogicalCase> {};

TEST_P(LogicalOp, TheImmediateGoesToR0AndTheOperationToTheRegister)
{
    const LogicalCase& c = GetParam();
    ILNode* s1 = copy(R0, R1);
    ILNode* s0 = op(c.kind, R0, use(R0), imm(c.k));
    ILNode* s2 = copy(c.back, R0);
    ILNode* last = c.r0_read_after ? op(IL_INT_ADD, R3, use(R0), imm(1)) : copy(R0, R1);
    run({s1, s0, s2, last});
    ILNode* next = nullptr;
    ASSERT_EQ(logicalOpThroughR0(s0, &next), c.rewritten ? 1 : 0);
    if (!c.rewritten) {
        EXPECT_EQ(next, s2);
        EXPECT_EQ(block_statements().size(), 5u);
        EXPECT_EQ(source_kind(s1), IL_INT_COPY);
        return;
    }
    EXPECT_EQ(next, last);
    ASSERT_EQ(block_statements(), (std::vector<ILNode*>{s1, s0, last, block_statements().back()}));
    ASSERT_EQ(source_kind(s1), IL_LOAD_CONSTANT);
    int32_t v = 0;
    ASSERT_TRUE(isIntConstOrImmediate(operand(s1, 1), &v));
    EXPECT_EQ(v, c.k);
    EXPECT_EQ(reg_of(dest(s1)), R0);
    EXPECT_EQ(source_kind(s0), c.kind);
    EXPECT_EQ(reg_of(dest(s0)), R1);
    EXPECT_EQ(reg_of(operand(s0, 1)), R1);
    EXPECT_EQ(reg_of(operand(s0, 2)), R0);
    /* the data flow sees the new reads: R0's comes from the constant */
    Reanalyze_Registered_Objects();
    EXPECT_EQ(getUniqDefineRefPoint(operand(s0, 2)), dest(s1));
    EXPECT_EQ(getUniqUseRefPoint(dest(s0)), operand(last, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogicalOp, ::testing::ValuesIn(logical_cases),
                         [](const ::testing::TestParamInfo<LogicalCase>& i) { return R0Lil::name_of(i.param.name); });

/* R0 := R1; R0 := R0 & #0x7f; <steps on R0>; <back> := R0; R0 := R1 */
struct ChainCase {
    const char* name;
    int32_t step_kind;
    bool step_reads_x; /* the step's second operand is R1 itself */
    int32_t back;
    bool rewritten;
};

const ChainCase chain_cases[] = {
    {"an add of another register", IL_INT_ADD, false, R1, true},
    {"an or of another register", IL_OR, false, R1, true},
    {"a step that reads the register of the chain", IL_INT_ADD, true, R1, false},
    {"a copy back to another register", IL_INT_ADD, false, R3, false},
    {"a multiply is no step", IL_INT_MPY, false, R1, false},
};

struct LogicalChain : R0Lil, ::testing::WithParamInterface<ChainCase> {};

TEST_P(LogicalChain, TheWholeChainMovesToTheRegister)
{
    const ChainCase& c = GetParam();
    OptionSetting message(&opt_back_logical_message, 1);
    OptionSetting level(&opt_back_logical_message_level, 1);
    ILNode* s1 = copy(R0, R1);
    ILNode* s0 = op(IL_AND, R0, use(R0), imm(0x7F));
    ILNode* step = op(c.step_kind, R0, use(R0), use(c.step_reads_x ? R1 : R2));
    ILNode* back = copy(c.back, R0);
    ILNode* last = copy(R0, R1);
    run({s1, s0, step, back, last});
    ILNode* next = nullptr;
    testing::internal::CaptureStdout();
    const int32_t done = logicalOpChainThroughR0(s0, &next);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(done, c.rewritten ? 1 : 0);
    EXPECT_EQ(out.find("#06.18") != std::string::npos, c.rewritten);
    if (!c.rewritten) {
        EXPECT_EQ(source_kind(s1), IL_INT_COPY);
        EXPECT_EQ(block_statements().size(), 6u);
        return;
    }
    EXPECT_NE(out.find("R0を介した論理演算の最適化(拡張版)"), std::string::npos);
    EXPECT_EQ(next, last);
    ASSERT_EQ(block_statements(), (std::vector<ILNode*>{s1, s0, step, last, block_statements().back()}));
    EXPECT_EQ(source_kind(s1), IL_LOAD_CONSTANT);
    EXPECT_EQ(reg_of(dest(s0)), R1);
    EXPECT_EQ(reg_of(operand(s0, 1)), R1);
    EXPECT_EQ(reg_of(operand(s0, 2)), R0);
    EXPECT_EQ(reg_of(dest(step)), R1);
    EXPECT_EQ(reg_of(operand(step, 1)), R1);
    EXPECT_EQ(reg_of(operand(step, 2)), R2);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(getUniqDefineRefPoint(operand(step, 1)), dest(s0));
    EXPECT_EQ(getUniqDefineRefPoint(operand(last, 1)), dest(step));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogicalChain, ::testing::ValuesIn(chain_cases),
                         [](const ::testing::TestParamInfo<ChainCase>& i) { return R0Lil::name_of(i.param.name); });

/* R0 := R6; R2 := R0; R0 := R4; [between]; R5 := LOAD(R2 + R0); [after];
 * R0 := R5 */
struct ExchangeCase {
    const char* name;
    bool base_read_after;
    bool value_redefined;
    bool rewritten;
};

const ExchangeCase exchange_cases[] = {
    {"the copied base and index change places", false, false, true},
    {"a base read again stays", true, false, false},
    {"a new base value redefined before the access stays", false, true, false},
};

struct BaseIndex : R0Lil, ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(BaseIndex, TheAccessReadsTheCopiedRegistersThemselves)
{
    const ExchangeCase& c = GetParam();
    ILNode* s1 = copy(R2, R0);
    ILNode* s2 = copy(R0, R4);
    ILNode* access = load(R5, R2, 4, true, ATTR_SIGNED_INT_4);
    ILNode* m = IL_Op(access, 2);
    IL_SetOp(m, 2, use(R0));
    IL_SetParent(IL_Op(m, 2), m);
    std::vector<ILNode*> stmts = {copy(R0, R6), s1, s2};
    if (c.value_redefined)
        stmts.push_back(op(IL_INT_ADD, R4, use(R4), imm(1)));
    stmts.push_back(access);
    if (c.base_read_after)
        stmts.push_back(op(IL_INT_ADD, R6, use(R2), imm(1)));
    stmts.push_back(copy(R0, R5));
    run(stmts);
    ILNode* next = nullptr;
    ASSERT_EQ(exchangeBaseAndIndex(access, &next, block('A')), c.rewritten ? 1 : 0);
    std::vector<ILNode*> all = block_statements();
    EXPECT_EQ(std::find(all.begin(), all.end(), s1) == all.end(), c.rewritten);
    EXPECT_EQ(std::find(all.begin(), all.end(), s2) == all.end(), c.rewritten);
    EXPECT_EQ(reg_of(IL_Op(m, 1)), c.rewritten ? R4 : R2);
    EXPECT_EQ(reg_of(IL_Op(m, 2)), R0);
    if (c.rewritten) {
        Reanalyze_Registered_Objects();
        EXPECT_EQ(getUniqDefineRefPoint(IL_Op(m, 2)), dest(all.front()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseIndex, ::testing::ValuesIn(exchange_cases),
                         [](const ::testing::TestParamInfo<ExchangeCase>& i) { return R0Lil::name_of(i.param.name); });

TEST_F(R0Lil, TheDriverRunsTheLogicalRuleOnlyUnderItsOption)
{
    ILNode* s1 = copy(R0, R1);
    ILNode* s0 = op(IL_AND, R0, use(R0), imm(0x7F));
    run({s1, s0, copy(R1, R0), copy(R0, R1)});
    LoptPatternMatchForImmediateOp();
    EXPECT_EQ(source_kind(s1), IL_INT_COPY);
    OptionSetting on(&opt_lopt_pattern_match_of_logical_operation, 1);
    LoptPatternMatchForImmediateOp();
    EXPECT_EQ(source_kind(s1), IL_LOAD_CONSTANT);
    EXPECT_EQ(block_statements().size(), 4u);
}

/* T := R4 == R5; R2 := MOVT; R2 := R2 + -1; R3 := 0 - R2; R0 := R3 and
 * variants. */
struct SubcCase {
    const char* name;
    bool inverted;  /* the copy of T is MOVRT */
    bool r0_read;   /* R0 is read between the statements */
    int32_t addend; /* the step of the second statement */
    bool rewritten;
};

const SubcCase subc_cases[] = {
    {"movt add minus one and negate", false, false, -1, true},
    {"movrt is left alone", true, false, -1, false},
    {"R0 read in between", false, true, -1, false},
    {"an addend other than minus one", false, false, 1, false},
};

struct Subc : R0Lil, ::testing::WithParamInterface<SubcCase> {};

TEST_P(Subc, MovtArithmeticBecomesSubcThroughR0)
{
    const SubcCase& c = GetParam();
    ILNode* cmp = compare(2, use(R4), use(R5));
    ILNode* s0 = movt(R2, c.inverted);
    ILNode* s1 = op(IL_INT_ADD, R2, use(R2), imm(c.addend));
    ILNode* mid = op(IL_INT_ADD, R6, c.r0_read ? use(R0) : use(R4), imm(1));
    ILNode* s2 = op(IL_INT_SUB, R3, imm(0), use(R2));
    ILNode* after = copy(R0, R3);
    run({copy(R0, R6), cmp, s0, s1, mid, s2, after});
    ILNode* next = nullptr;
    ASSERT_EQ(movtArithmeticToSubc(s0, &next), c.rewritten ? 1 : 0);
    if (!c.rewritten) {
        EXPECT_EQ(next, s1);
        EXPECT_EQ(block_statements()[2], s0);
        return;
    }
    EXPECT_EQ(next, after);
    std::vector<ILNode*> all = block_statements();
    ASSERT_EQ(all.size(), 8u);
    ILNode* subc = all[2];
    ASSERT_EQ(IL_Kind(dest(subc)), IL_PAIR);
    EXPECT_EQ(source_kind(subc), IL_SPECIAL_COPY);
    EXPECT_EQ(Lil_GetField(IL_Op(subc, 2), LF_SpecialCopyInvertsResult), 1);
    EXPECT_EQ(all[3], s1);
    EXPECT_EQ(reg_of(dest(s1)), R0);
    EXPECT_EQ(reg_of(operand(s1, 1)), R0);
    EXPECT_TRUE(isPlainImmediateOf(operand(s1, 2), 1));
    EXPECT_EQ(source_kind(s2), IL_INT_COPY);
    EXPECT_EQ(reg_of(dest(s2)), R3);
    EXPECT_EQ(reg_of(operand(s2, 1)), R0);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(getUniqDefineRefPoint(operand(s2, 1)), dest(s1));
}

INSTANTIATE_TEST_SUITE_P(Cases, Subc, ::testing::ValuesIn(subc_cases),
                         [](const ::testing::TestParamInfo<SubcCase>& i) { return R0Lil::name_of(i.param.name); });

/* R1 := R1 & mask; R0 := R1; T := R0 == value; branch on T */
struct TstCase {
    const char* name;
    int32_t mask, value;
    bool copy_in_between;
    bool rewritten;
};

const TstCase tst_cases[] = {
    {"bit 4 through a copy", 4, 4, true, true},
    {"bit 128 compared directly", 128, 128, false, true},
    {"mask and value differ", 4, 8, true, false},
    {"two bits are no single bit", 6, 6, true, false},
};

struct MaskCompare : R0Lil, ::testing::WithParamInterface<TstCase> {};

TEST_P(MaskCompare, BecomesTstWithTheBranchInverted)
{
    const TstCase& c = GetParam();
    const int32_t r = c.copy_in_between ? R1 : R0;
    ILNode* s1 = op(IL_AND, r, use(r), imm(c.mask));
    ILNode* cp = copy(R0, R1);
    ILNode* s0 = compare(2, use(R0), imm(c.value));
    ILNode* br = branch(false);
    std::vector<ILNode*> stmts = {s1};
    if (c.copy_in_between)
        stmts.push_back(cp);
    stmts.insert(stmts.end(), {s0, br, copy(R0, R3)});
    run(stmts);
    ILNode* next = nullptr;
    ASSERT_EQ(maskCompareToTst(s0, &next), c.rewritten ? 1 : 0);
    EXPECT_EQ(next, br);
    EXPECT_EQ(Lil_GetField(IL_Op(s0, 2), LF_IntCompType), c.rewritten ? 8 : 2);
    EXPECT_EQ(Lil_GetField(br, LF_IsBranchFalse), c.rewritten ? 1 : 0);
    EXPECT_EQ(block_statements().front() == s1, !c.rewritten);
    if (c.rewritten) {
        EXPECT_EQ(reg_of(c.copy_in_between ? operand(cp, 1) : IL_Op(IL_Op(s0, 2), 1)), r);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskCompare, ::testing::ValuesIn(tst_cases),
                         [](const ::testing::TestParamInfo<TstCase>& i) { return R0Lil::name_of(i.param.name); });

TEST_F(R0Lil, AMaskWhoseValueIsReadElsewhereStays)
{
    ILNode* s1 = op(IL_AND, R1, use(R1), imm(4));
    ILNode* s0 = compare(2, use(R0), imm(4));
    run({s1, copy(R0, R1), s0, branch(false), copy(R0, R1)});
    ILNode* next = nullptr;
    EXPECT_EQ(maskCompareToTst(s0, &next), 0);
    EXPECT_EQ(Lil_GetField(IL_Op(s0, 2), LF_IntCompType), 2);
}

} // namespace

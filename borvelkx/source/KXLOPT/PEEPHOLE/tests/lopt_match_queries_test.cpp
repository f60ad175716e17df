/* The pattern-match passes' shared questions on allocated LIL built by hand
 * over two blocks A > B: immediates, the general register table and the
 * free-register searches, the statement range between two points, the TST of
 * a value with itself, chains of copies, and whether a register Object may be
 * overwritten from a statement on. */
#include <string>
#include <vector>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6, R6 = 7, R7 = 8, R8 = 9, R9 = 10, R14 = 15, R15 = 16;

struct MatchQueries : AllocatedLilFixture {
    const char* edges() const override { return "A>B B>X"; }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, a), ref(false, b)));
    }
    /* reg := a + #imm, the immediate still to be revised when asked */
    static ILNode* add_imm(int32_t reg, int32_t a, int32_t imm, bool revise)
    {
        ILNode* i = lilMakeImmediate((uint32_t)imm, imm < 0 ? 0xFFFFFFFFu : 0u);
        if (revise) Lil_SetField(i, LF_NeedRevise, 2);
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, a), i));
    }
    static ILNode* copy(int32_t dst, int32_t src)
    {
        ILNode* c = unary(IL_INT_COPY, ref(false, src));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    /* T := TST(a, b) */
    static ILNode* tst(int32_t a, int32_t b)
    {
        ILNode* c = op(IL_INT_COMP, ref(false, a), ref(false, b));
        Lil_SetField(c, LF_IntCompType, COND_TST);
        return binary(IL_LIL_ASSIGN, ref(true, KXREG_SR, 0), c);
    }
    /* A's and B's statements; B ends with the return that reads R0 */
    void code(std::vector<ILNode*> a, std::vector<ILNode*> b)
    {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        b.push_back(ret);
        for (auto [name, stmts] : { std::pair { 'A', a }, std::pair { 'B', b } })
            for (ILNode* s : stmts) {
                BBlock_InsertStmt(nullptr, s, block(name), 0);
                Register_RefPoints_Of_Tree(s);
            }
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
        makeGeneralRegisterTable();
    }
    static ILNode* dst(ILNode* assign) { return IL_Op(assign, 1); }
    static ILNode* src(ILNode* assign, int i) { return IL_Op(IL_Op(assign, 2), i); }
    static Object* reg(int32_t code) { return Get_Object_Of_Register(code, DFLOW_WHOLE_REGISTER); }
    static int32_t code_of(const Object* o) { return o ? Obj_Reg(o) : 0; }
};

TEST_F(MatchQueries, ImmediateForms)
{
    struct Case {
        int32_t value;
        int32_t signed8;
    } cases[] = { { -128, 1 }, { 127, 1 }, { -129, 0 }, { 128, 0 }, { 0, 1 } };
    for (const Case& c : cases) {
        ILNode* i = lilMakeImmediate((uint32_t)c.value, c.value < 0 ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(isSigned8BitImmediate(i), c.signed8) << c.value;
        EXPECT_EQ(isPlainImmediateOf(i, c.value), 1) << c.value;
        Lil_SetField(i, LF_NeedRevise, 1);
        EXPECT_EQ(isPlainImmediateOf(i, c.value), 0) << "revised " << c.value;
    }
    code({}, {});
    ILNode* k = lilMakeLilConst((uint32_t)-5, 0xFFFFFFFFu, ATTR_SIGNED_INT_4);
    Lil_SetField(k, LF_LilConstIsOffsetFromSP, 1);
    ILNode* i = makeImmediateFromLilConst(k);
    ASSERT_EQ(IL_Kind(i), IL_IMMEDIATE);
    EXPECT_EQ(Lil_ImmediateValue(i), -5);
    EXPECT_EQ(Lil_GetField(i, LF_ImmediateIsOffsetFromSP), 1);
    EXPECT_EXIT(makeImmediateFromLilConst(i), ::testing::ExitedWithCode(11), "LIL_CONST");
}

/* The range starts with leaf a itself and ends before b's statement. */
TEST_F(MatchQueries, ReviseImmediateBetweenTwoLeaves)
{
    /* A: s0 r1 := r2 + r3; s1 r4 := r5 + #8'; s2 r6 := r1 + #8; s3 r7 := r6 + #8' (' revised) */
    std::vector<ILNode*> s { add(R1, R2, R3), add_imm(R4, R5, 8, true), add_imm(R6, R1, 8, false),
        add_imm(R7, R6, 8, true) };
    code(s, {});
    EXPECT_EQ(hasReviseImmediateBetween(dst(s[0]), src(s[2], 1)), 1) << "s1 between";
    EXPECT_EQ(hasReviseImmediateBetween(dst(s[0]), src(s[1], 1)), 0) << "only b's statement";
    EXPECT_EQ(hasReviseImmediateBetween(dst(s[2]), src(s[3], 1)), 0) << "only b's statement";
    EXPECT_EQ(hasReviseImmediateBetween(dst(s[1]), src(s[1], 1)), 0) << "two leaves of one statement";
    EXPECT_EQ(hasReviseImmediateBetween(src(s[2], 1), dst(s[0])), 0) << "out of order";
}

/* R0..R7 are taken whenever free; R8..R14 only when the function already
 * uses them and they are not saved yet; R15 never; R0 not in a block with an
 * immediate still to be revised. */
struct FreeRegisterCase {
    const char* name;
    bool low_taken; /* A references R1..R7 */
    bool r0_taken; /* A references R0 */
    bool revise_in_a; /* A holds a revised immediate */
    bool r9_used; /* B defines R9, then reads it */
    bool all_saved; /* every callee-saved register is in the save mask */
    int32_t expected;
};

struct FreeRegister : MatchQueries, testing::WithParamInterface<FreeRegisterCase> { };

TEST_P(FreeRegister, OfABlock)
{
    const FreeRegisterCase& c = GetParam();
    std::vector<ILNode*> a;
    if (c.low_taken) a = { add(R1, R2, R3), add(R4, R5, R6), add(R7, R2, R15) };
    if (c.r0_taken) a.push_back(add(R0, R0, R15));
    if (c.revise_in_a) a.push_back(add_imm(R15, R15, 8, true));
    std::vector<ILNode*> b;
    if (c.r9_used)
        b = { add(R9, R1, R1), add(R0, R9, R8) };
    else
        b = { add(R0, R1, R8) };
    code(a, b);
    if (c.all_saved) func.SavedRegMask[0] = func.SavedRegMask[1] = ~0u;
    EXPECT_EQ(code_of(findFreeRegisterInBB(block('A'))), c.expected);
    func.SavedRegMask[0] = func.SavedRegMask[1] = 0;
}

INSTANTIATE_TEST_SUITE_P(MatchQueries, FreeRegister,
    testing::Values(FreeRegisterCase { "R0First", true, false, false, false, false, R0 },
        FreeRegisterCase { "NotR0BesideARevisedImmediate", true, false, true, false, false, 0 },
        FreeRegisterCase { "R2WhenR0IsTakenAndR1ReadInB", false, true, false, false, false, R2 },
        FreeRegisterCase { "R9UsedInTheFunction", true, true, false, true, false, R9 },
        FreeRegisterCase { "R9AlreadySaved", true, true, false, true, true, 0 },
        FreeRegisterCase { "NoHighRegisterInUse", true, true, false, false, false, 0 }),
    [](const testing::TestParamInfo<FreeRegisterCase>& i) { return std::string(i.param.name); });

TEST_F(MatchQueries, RegisterFreeBetweenTwoStatements)
{
    /* A: s0 r1 := r2 + r3; s1 r4 := r5 + r6; s2 r7 := r4 + r1; s3 r8 := r7 + r2
     * B: r9 := r5 + r5; r0 := r8 + r14 */
    std::vector<ILNode*> s { add(R1, R2, R3), add(R4, R5, R6), add(R7, R4, R1), add(R8, R7, R2) };
    code(s, { add(R9, R5, R5), add(R0, R8, R14) });
    struct Case {
        const char* name;
        int from, to;
        int32_t code;
        int32_t expected;
    } cases[] = {
        { "defined whole after the range", 0, 1, R7, 1 },
        { "defined at the range's end", 0, 1, R4, 0 },
        { "read inside the range", 1, 3, R1, 0 },
        { "defined inside the range", 0, 2, R4, 0 },
        { "from after to", 2, 1, R9, 0 },
        { "not referenced in the block, dead at its exit", 0, 3, R9, 1 },
        { "read in the next block", 0, 3, R14, 0 },
    };
    for (const Case& c : cases) {
        Object* o = nullptr;
        EXPECT_EQ(isRegisterFreeBetween(s[(size_t)c.from], s[(size_t)c.to], c.code, &o), c.expected) << c.name;
        if (c.from < c.to) {
            EXPECT_EQ(o, reg(c.code)) << c.name;
        }
    }
}

TEST_F(MatchQueries, TreeModifiedBetween)
{
    /* A: s0 r1 := r2 + r3; s1 r4 := r1 + r5; s2 r6 := r4 + r5; s3 r7 := r2 + r6 */
    std::vector<ILNode*> s { add(R1, R2, R3), add(R4, R1, R5), add(R6, R4, R5), add(R7, R2, R6) };
    code(s, { add(R0, R7, R5) });
    ILNode* t = op(IL_INT_ADD, ref(false, R1), ref(false, R3));
    EXPECT_EQ(treeIsModifiedBetween(t, s[1], s[2]), 1) << "r1 only read in the range";
    EXPECT_EQ(treeIsModifiedBetween(t, s[2], s[3]), 0) << "neither referenced";
    EXPECT_EQ(treeIsModifiedBetween(ref(false, R6), s[2], s[3]), 1) << "r6 defined in the range";
    EXPECT_EQ(treeIsModifiedBetween(lilMakeImmediate(3, 0), s[0], s[3]), 0) << "a constant";
}

TEST_F(MatchQueries, UseOfADefinitionInATestWithItself)
{
    /* d1 r1 := ..; T := TST(r1, r1); d2 r2 := ..; T := TST(r2, r3);
     * d3 r4 := ..; T := TST(r4, r4); r5 := r4 + r6 */
    std::vector<ILNode*> s { add(R1, R2, R3), tst(R1, R1), add(R2, R6, R3), tst(R2, R3), add(R4, R6, R7), tst(R4, R4),
        add(R5, R4, R6) };
    code(s, {});
    struct Case {
        const char* name;
        int def;
        int32_t expected;
        int test; /* statement of the TST whose first operand is given */
    } cases[] = {
        { "both operands of one TST", 0, 1, 1 },
        { "the only use is a TST's first operand", 2, 1, 3 },
        { "another use beside the TST", 4, 0, -1 },
    };
    for (const Case& c : cases) {
        ILNode* u = s[0];
        EXPECT_EQ(getUniqTstUseRefPoint(dst(s[(size_t)c.def]), &u), c.expected) << c.name;
        EXPECT_EQ(u, c.test < 0 ? nullptr : src(s[(size_t)c.test], 1)) << c.name;
    }
}

TEST_F(MatchQueries, ForwardCopyChain)
{
    /* r5 := r1 + r2; r6 := r5; r7 := r6 | r8 := r1 + r2; r9 := r8; r3 := r8 + r1 */
    std::vector<ILNode*> s { add(R5, R1, R2), copy(R6, R5), copy(R7, R6), add(R8, R1, R2), copy(R9, R8),
        add(R3, R8, R1) };
    code(s, { add(R0, R7, R9), add(R0, R0, R3) });
    EXPECT_EQ(forwardCopyChainEnd(dst(s[0])), dst(s[2])) << "two exclusive copies";
    EXPECT_EQ(forwardCopyChainEnd(dst(s[1])), dst(s[2])) << "from the middle";
    EXPECT_EQ(forwardCopyChainEnd(dst(s[3])), dst(s[3])) << "a second use ends it at the definition";
}

TEST_F(MatchQueries, RegisterObjectFreeAfterAStatement)
{
    /* A: s0 r1 := r2 + r3; s1 r4 := r1 + r5; s2 r1 := r4 + r5; B: r0 := r1 + r6 */
    std::vector<ILNode*> s { add(R1, R2, R3), add(R4, R1, R5), add(R1, R4, R5) };
    code(s, { add(R0, R1, R6) });
    EXPECT_EQ(isRegisterObjectFreeAfter(reg(R1), s[1]), 0) << "read by s1";
    EXPECT_EQ(isRegisterObjectFreeAfter(reg(R1), s[2]), 1) << "s2 writes r1 without reading it";
    EXPECT_EQ(isRegisterObjectFreeAfter(reg(R4), s[2]), 0) << "read by s2";
    EXPECT_EQ(isRegisterObjectFreeAfter(reg(R2), s[1]), 1) << "not read again";
    EXPECT_EQ(isRegisterObjectFreeAfter(reg(R6), s[2]), 0) << "read in B, and the return takes R0";
    EXPECT_EXIT(
        isRegisterObjectFreeAfter(Get_Object_Of_Register(KXREG_SR, 0), s[0]), ::testing::ExitedWithCode(11), "R0");
}

TEST_F(MatchQueries, RegisterObjectByCode)
{
    code({ add(R5, R1, R2) }, { add(R0, R5, R14) });
    EXPECT_EQ(findRegisterObject(R5, DFLOW_WHOLE_REGISTER), reg(R5));
    EXPECT_EQ(generalRegisterEntry(R5)->object, reg(R5));
    EXPECT_EQ(generalRegisterEntry(R5)->has_use, 1);
    EXPECT_EQ(generalRegisterEntry(R0)->has_use, 1) << "the return reads R0";
    EXPECT_EXIT(findRegisterObject(102, DFLOW_WHOLE_REGISTER), ::testing::ExitedWithCode(11), "");
}

} // namespace

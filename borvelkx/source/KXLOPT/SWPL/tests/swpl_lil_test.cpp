// The LIL builders on hand-made allocated LIL with its data flow: the
// statements of a multiplication (a plan of shifts and additions, and the
// doubling table of the KX target), the constants and their ranges, the
// reference kinds the builders leave, and the basic-induction test.
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the builders by turning each generated statement into a short text such as R2=R4+R4 and
// comparing lists of these texts. Register codes are one above the register number, so the code 3
// stands for R2. Statements come either from a bag or from block X, which is emptied before each
// factor. The tests switch global options that choose the target, and TearDown puts them back to 0
// for the next test.
constexpr int32_t R2 = 3, R4 = 5, R5 = 6;

struct SwplLilTest : AllocatedLilFixture {
    void TearDown() override
    {
        // These settings outlive a single test, so a value left behind would change the target of
        // the next one. The pipeliner's memory is released before the fixture takes down its own
        // state.
        opt_md_ppc = 0;
        opt_lopt_modulo_schedule_use_64bit_immediate = 0;
        SwplMem_ReleaseAll();
        AllocatedLilFixture::TearDown();
    }
    static std::string text(const ILNode* stmt)
    {
        char buf[1024] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        LIL_DumpNode(f, stmt);
        std::fclose(f);
        return buf;
    }
    /* the kinds of the statements' sources, with their operands' registers ("R2" or "t" for a temporary) */
    static std::string shape(const ILNode* s)
    {
        // A constant is printed as its value, a pair only as a mark, and a leaf whose register
        // code is 0 as t. For the rest one is taken off the code, so 5 prints R4.
        auto leaf = [](const ILNode* n) -> std::string {
            if (!n) return "?";
            if (SwplLil_IsConstLeaf(n)) return std::to_string(SwplLil_GetConstValue(n));
            if (IL_Kind(n) == IL_PAIR) return "(pair)";
            const int32_t r = Lil_OptRegNo(n);
            return r ? "R" + std::to_string(r - 1) : "t";
        };
        const ILNode* src = IL_Op(s, 2);
        std::string op;
        switch (IL_Kind(src)) {
        // A copy is printed from its single operand and returns here, before the two-operand form
        // below would read operand 2.
        case IL_INT_COPY: return leaf(IL_Op(s, 1)) + "=" + leaf(IL_Op(src, 1));
        case IL_INT_ADD: op = "+"; break;
        case IL_INT_SUB: op = "-"; break;
        case IL_LEFT_SHIFT: op = "<<"; break;
        default: op = "?";
        }
        return leaf(IL_Op(s, 1)) + "=" + leaf(IL_Op(src, 1)) + op + leaf(IL_Op(src, 2));
    }
    void clear(char b)
    {
        // The statements are collected first, because deleting them while walking the list would
        // disturb the walk.
        std::vector<ILNode*> heads;
        for (ILNode* h : IL_Stmts(block(b))) heads.push_back(h);
        for (ILNode* h : heads) BBlock_DeleteStmt(h, 0);
    }
    std::vector<std::string> blockShapes(char b)
    {
        std::vector<std::string> v;
        for (ILNode* h : IL_Stmts(block(b))) v.push_back(shape(IL_Op(h, 1)));
        return v;
    }
};

TEST_F(SwplLilTest, MultiplyPlanStatements)
{
    statements({});
    opt_md_ppc = 1; // the plan is the PowerPC form; the KX target takes the doubling table
    // Factor 6 carries x through 4x and 3x to 6x. Its final shift by one shows a pair as
    // destination, since that shift sets the T bit as well.
    const struct { int32_t n; std::vector<std::string> stmts; } cases[] = {
        {1, {"R2=R4"}},
        {3, {"R2=R4", "R2=R2<<2", "R2=R2-R4"}},
        {6, {"R2=R4", "R2=R2<<2", "R2=R2-R4", "(pair)=R2<<1"}},
        {-1, {"R2=R4", "R2=0-R2"}},
        {-3, {"R2=R4", "R2=R2<<2", "R2=R4-R2"}},
    };
    for (const auto& c : cases) {
        BAG* bag = BAG_Create(10);
        SwplLil_MakeMpyPathStmts(bag, ref(true, R2), ref(false, R4), c.n);
        std::vector<std::string> got;
        for (int32_t i = 0; i < BAG_Size(bag); ++i) got.push_back(shape(static_cast<ILNode*>(BAG_At(bag, i))));
        EXPECT_EQ(got, c.stmts) << "factor " << c.n;
        BAG_Delete(bag);
    }
}

TEST_F(SwplLilTest, DoublingTable)
{
    statements({});
    // opt_md_ppc is 0 here, so the doubling table is used. For 5 the texts stand for 2x, 4x and
    // 5x; a factor of -2 builds 2x in a temporary and subtracts it from 0.
    const struct { char block; int32_t n; std::vector<std::string> stmts; } cases[] = {
        {'X', 5, {"t=R4+R4", "t=t+t", "R2=t+R4"}},
        {'X', 6, {"t=R4+R4", "t=t+R4", "R2=t+t"}},
        {'X', -2, {"t=R4+R4", "R2=0-t"}},
        {'X', -1, {"R2=0-R4"}},
        /* a factor of 1 or 0 still writes the destination */
        {'X', 1, {"R2=R4"}},
        {'X', 0, {"R2=0"}},
    };
    for (const auto& c : cases) {
        clear('X');
        SwplLil_MakeMultiply(block('X'), ref(true, R2), ref(false, R4), c.n);
        EXPECT_EQ(blockShapes('X'), c.stmts) << "factor " << c.n;
    }
    clear('X');
    // A constant operand is folded, so one copy of -21 is expected and no addition.
    ILNode* seven = SwplLil_MakeIntConst(7);
    SwplLil_MakeMultiply(block('X'), ref(true, R2), seven, -3);
    EXPECT_EQ(blockShapes('X'), std::vector<std::string>{"R2=-21"});
}

TEST_F(SwplLilTest, ConstantsAndReferenceKinds)
{
    statements({});
    // Each row gives the value, the PowerPC flag, the 64-bit immediate option and whether a node
    // is expected. The rows sit on both sides of the limits: 15 and 16, -16 and -17 on the KX
    // target, 127 and 128 on PowerPC.
    for (const auto& [v, ppc, wide, made] : std::vector<std::tuple<int64_t, int, int, bool>>{
             {15, 0, 0, true}, {16, 0, 0, false}, {-16, 0, 0, true}, {-17, 0, 0, false}, {127, 1, 0, true},
             {-128, 1, 0, true}, {128, 1, 0, false}, {1000000, 0, 1, true}}) {
        opt_md_ppc = ppc;
        opt_lopt_modulo_schedule_use_64bit_immediate = wide;
        EXPECT_EQ(SwplLil_MakeSmallImmediate(v) != nullptr, made) << v;
    }
    opt_md_ppc = 0;
    opt_lopt_modulo_schedule_use_64bit_immediate = 0;
    EXPECT_EQ(SwplLil_GetConstValue(lilMakeImmediate(0x80000000u, 1)), INT64_C(-2147483648)); // low word, sign-extended
    EXPECT_EQ(SwplLil_GetConstValue(SwplLil_MakeConst64(INT64_C(0x123456789))), INT64_C(0x123456789));
    EXPECT_EQ(SwplLil_GetConstValue(SwplLil_MakeIntConst(-5)), -5);
    // Asking a variable leaf for a constant ends the process with code 11, so the call runs in a
    // child process.
    EXPECT_EXIT(SwplLil_GetConstValue(ref(false, R4)), ::testing::ExitedWithCode(11), "");
    // copies of operands are uses, the destination (each element of a pair) a definition
    ILNode* add = SwplLil_MakeAdd(ref(false, R2), ref(true, R4), ref(true, R5));
    // The leaves go in with the opposite kinds, R2 as a use, R4 and R5 as definitions, so these
    // checks show that the builder sets the kinds itself.
    EXPECT_EQ(RP_Kind(RP(IL_Op(add, 1))), REF_DEFINE);
    EXPECT_EQ(RP_Kind(RP(IL_Op(IL_Op(add, 2), 1))), REF_USE);
    EXPECT_EQ(RP_Kind(RP(IL_Op(IL_Op(add, 2), 2))), REF_USE);
    ILNode* pair = SwplLil_MakePair(ref(false, R2), ref(false, R5));
    SwplLil_MakeAssign(pair, typed(unary(IL_INT_COPY, ref(false, R4))));
    for (ILNode* e = IL_ListFirst(pair); e; e = IL_NextElement(e)) EXPECT_EQ(RP_Kind(RP(e)), REF_DEFINE);
    // a constant goes into a register of any class; a variable of another class does not
    ILNode* f = typed(ref(true, R4), ATTR_FLOAT_4);
    EXPECT_EQ(IL_Kind(IL_Op(SwplLil_MakeCopy(f, SwplLil_MakeIntConst(1)), 2)), IL_FLOAT_COPY);
    EXPECT_EXIT(SwplLil_MakeCopy(typed(ref(true, R4), ATTR_FLOAT_4), ref(false, R5)), ::testing::ExitedWithCode(11), "");
}

TEST_F(SwplLilTest, BasicInduction)
{
    ILNode* add4 = binary(IL_LIL_ASSIGN, ref(true, R2), typed(binary(IL_INT_ADD, ref(false, R2), imm(4))));
    ILNode* add4again = binary(IL_LIL_ASSIGN, ref(true, R2), typed(binary(IL_INT_ADD, ref(false, R2), imm(4))));
    ILNode* add8 = binary(IL_LIL_ASSIGN, ref(true, R5), typed(binary(IL_INT_ADD, ref(false, R5), imm(8))));
    ILNode* add1 = binary(IL_LIL_ASSIGN, ref(true, R5), typed(binary(IL_INT_ADD, ref(false, R5), imm(1))));
    statements({add4, add4again, add8, add1});
    // Starts at -1 so that the 0 written by the function can be told from an untouched value.
    int32_t no = -1;
    // Both updates add 4 to R2, so they agree and the later one is returned.
    EXPECT_EQ(SwplLil_FindBasicInduction(Get_Object_Of_Node(IL_Op(add4, 1)), block('A'), &no), add4again);
    EXPECT_EQ(no, 0);
    EXPECT_EQ(SwplLil_FindBasicInduction(Get_Object_Of_Node(IL_Op(add8, 1)), block('A'), &no), nullptr);
    EXPECT_EQ(no, 1); // two different increments
    EXPECT_TRUE(SwplLil_IsUnchangedInBlock(imm(3), block('A')));
    EXPECT_FALSE(SwplLil_IsUnchangedInBlock(IL_Op(add4, 1), block('A')));
}

} // namespace

/* The parallel expansion's node builders: shapes, links and the integer type
 * that follows pexp,mode64bit. */
#include "../../BBlock/tests/ir_fixture.h"
#include "Dict/attr_mgr.h"
#include "ParallelExpand/pexp_build.h"

namespace {

struct PexpBuildTest : IrFixture {
    int32_t saved_wide = 0, saved_par_wide = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_wide = opt_pexp_mode64bit;
        saved_par_wide = opt_par_64bit_mode;
    }
    void TearDown() override
    {
        opt_pexp_mode64bit = saved_wide;
        opt_par_64bit_mode = saved_par_wide;
        IrFixture::TearDown();
    }
    static int32_t code(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }
};

TEST_F(PexpBuildTest, IntegerNodesFollowTheirOwnWidthOption)
{
    /* the parallelizer's option set the other way must not leak in */
    for (int32_t wide : {0, 1}) {
        SCOPED_TRACE(wide);
        opt_pexp_mode64bit = wide;
        opt_par_64bit_mode = !wide;
        const int32_t want = wide ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        EXPECT_EQ(Pexp_IntAttrCode(), want);
        ILNode* a = leaf();
        ILNode* b = leaf();
        struct Case {
            ILNode* node;
            int kind;
        } cases[] = {{Pexp_NewAdd(a, b), IL_ADD}, {Pexp_NewSub(leaf(), leaf()), IL_SUB},
                     {Pexp_NewMul(leaf(), leaf()), IL_MUL}, {Pexp_NewIntConst(7), IL_CONST},
                     {Pexp_NewArg(leaf()), IL_ARG}};
        for (const Case& c : cases) {
            EXPECT_EQ(IL_Kind(c.node), c.kind);
            EXPECT_EQ(code(c.node), want) << IL_KindName(c.kind);
        }
        EXPECT_EQ(IL_Op(cases[0].node, 1), a);
        EXPECT_EQ(IL_Op(cases[0].node, 2), b);
        EXPECT_EQ(IL_Parent(a), cases[0].node);
        EXPECT_EQ(IL_Parent(b), cases[0].node);
        ILNode* k = Pexp_NewIntConst(-2);
        const Csym* value = IL_WordPtr<Csym>(k, IL_WORD_SYMBOL);
        EXPECT_EQ(Csym_Low(value), 0xFFFFFFFEu);
        EXPECT_EQ(Csym_High(value), wide ? 0xFFFFFFFFu : 0u);
    }
}

TEST_F(PexpBuildTest, IfHoldsATypedComparisonWithItsCode)
{
    for (int32_t cmp = 0; cmp <= 5; ++cmp) {
        ILNode* a = leaf();
        ILNode* b = leaf();
        ILNode* i = Pexp_NewIf(a, b, cmp);
        ASSERT_EQ(IL_Kind(i), IL_IF);
        ILNode* c = IL_Op(i, 1);
        ASSERT_EQ(IL_Kind(c), IL_COMP);
        EXPECT_EQ(IL_Parent(c), i);
        EXPECT_EQ(IL_Op(c, 1), a);
        EXPECT_EQ(IL_Op(c, 2), b);
        EXPECT_EQ(IL_Word32(c, 3) & 0xF, (uint32_t)cmp);
        EXPECT_EQ(code(c), ATTR_SIGNED_INT_4);
    }
}

TEST_F(PexpBuildTest, AssignmentsListsAndSymbols)
{
    ILNode* t = Pexp_NewTempNode(ATTR_FLOAT_8);
    EXPECT_EQ(IL_Kind(t), IL_TEMP);
    EXPECT_EQ(code(t), ATTR_FLOAT_8);
    ILNode* v = leaf();
    ILNode* as = Pexp_NewAssign(t, v);
    EXPECT_EQ(IL_Kind(as), IL_ASSIGN);
    EXPECT_EQ(IL_Parent(t), as);
    EXPECT_EQ(IL_Op(as, 2), v);
    EXPECT_EQ(IL_Kind(Pexp_NewStrAssign(leaf(), leaf())), IL_STR_ASSIGN);
    ILNode* e = Pexp_NewArg(leaf());
    ILNode* list = Pexp_NewArgList(e);
    EXPECT_EQ(IL_Kind(list), IL_ARG_LIST);
    ASSERT_NE(IL_ListFirst(list), nullptr);
    EXPECT_EQ(IL_ListFirst(list), e);
    EXPECT_EQ(IL_NextElement(IL_ListFirst(list)), nullptr);
    ILNode* s = Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_2, leaf(), list);
    EXPECT_EQ(IL_Kind(s), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(code(s), ATTR_SIGNED_INT_2);
    EXPECT_EQ(IL_Op(s, 2), list);

    DictSymbol sym{};
    for (int kind : {IL_ID, IL_ARRAY_BASE, IL_TEMP}) {
        ILNode* n = IL_NewNode(kind);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, &sym);
        EXPECT_EQ(Pexp_SymbolOfNode(n), kind == IL_TEMP ? nullptr : &sym) << IL_KindName(kind);
    }
    EXPECT_EQ(Pexp_SymbolOfNode(nullptr), nullptr);
}

} // namespace

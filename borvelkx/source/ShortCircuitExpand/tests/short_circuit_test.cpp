/* Short-circuit expansion of logical operators in conditions and values. */
#include "BBlock/tests/ir_fixture.h"
#include "ShortCircuitExpand/short_circuit.h"

namespace {

struct ShortCircuitTest : IrFixture {
    static TypePair int_type()
    {
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
        return t;
    }
    static ILNode* typed(int kind)
    {
        ILNode* n = IL_NewNode(kind);
        const TypePair t = int_type();
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* var() { return typed(IL_TEMP); }
    static ILNode* cmp(int condition)
    {
        ILNode* c = binary(IL_COMP, var(), var());
        const TypePair t = int_type();
        IL_SetNodeType(c, t.Attribute, t.TypeCode);
        IL_SetWord32(c, 3, condition);
        return c;
    }
    static ILNode* op(int kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        const TypePair t = int_type();
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* lnot(ILNode* a, bool logical = true)
    {
        ILNode* n = unary(IL_BIT_NOT, a);
        const TypePair t = int_type();
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        IL_SetWord32(n, 3, logical ? 1 : 0);
        return n;
    }
    /* pro: IF(cond), TAKEN to body (x), NOT_TAKEN to join (y). */
    BBlock *body = nullptr, *join = nullptr;
    ILNode* if_block(ILNode* condition)
    {
        BBlock_DeleteEdge(pro, epi);
        body = BBlock_New();
        join = BBlock_New();
        ILNode* test = unary(IL_IF, condition);
        BBlock_InsertStmt(nullptr, test, pro, 0);
        BBlock_InsertStmt(nullptr, IL_NewNode(IL_RETURN), body, 0);
        BBlock_InsertStmt(nullptr, IL_NewNode(IL_RETURN), join, 0);
        BBlock_Connect(pro, body, EDGE_TAKEN);
        BBlock_Connect(pro, join, EDGE_NOT_TAKEN);
        BBlock_Connect(body, epi, EDGE_UNCOND);
        BBlock_Connect(join, epi, EDGE_UNCOND);
        return test;
    }
    static BBlock* succ(BBlock* b, int kind)
    {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->Kind == kind)
                return e->BBlock_;
        return nullptr;
    }
    static ILNode* last(BBlock* b) { return BBlock_GetEndStmt(b, 0); }
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_short_exec = 1;
        opt_short_predump = opt_short_postdump = 0;
    }
    void TearDown() override
    {
        opt_short_exec = 1;
        IrFixture::TearDown();
    }
};

TEST_F(ShortCircuitTest, AndInAnIfBecomesTwoTests)
{
    ILNode* a = cmp(1);
    ILNode* b = cmp(1);
    if_block(op(IL_BIT_AND, a, b));
    ShortCircuitExpand();
    ASSERT_EQ(IL_Kind(last(pro)), IL_IF);
    EXPECT_EQ(IL_Op(last(pro), 1), a);
    BBlock* second = succ(pro, EDGE_TAKEN);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, body);
    EXPECT_EQ(succ(pro, EDGE_NOT_TAKEN), join);
    ASSERT_EQ(IL_Kind(last(second)), IL_IF);
    EXPECT_EQ(IL_Op(last(second), 1), b);
    EXPECT_EQ(succ(second, EDGE_TAKEN), body);
    EXPECT_EQ(succ(second, EDGE_NOT_TAKEN), join);
    EXPECT_EQ(SC_FlowChanged, 1);
}

TEST_F(ShortCircuitTest, OrOnPlainOperandsTestsThemAsTheyAre)
{
    ILNode* a = var();
    ILNode* b = var();
    if_block(op(IL_BIT_OR, a, b));
    ShortCircuitExpand();
    EXPECT_EQ(IL_Op(last(pro), 1), a);
    EXPECT_EQ(succ(pro, EDGE_TAKEN), body);
    BBlock* second = succ(pro, EDGE_NOT_TAKEN);
    ASSERT_NE(second, join);
    EXPECT_EQ(IL_Op(last(second), 1), b);
    EXPECT_EQ(succ(second, EDGE_TAKEN), body);
    EXPECT_EQ(succ(second, EDGE_NOT_TAKEN), join);
    /* the taken edge stands first on an IF block */
    EXPECT_EQ(second->HeadSuccList->Kind, EDGE_TAKEN);
}

TEST_F(ShortCircuitTest, ValuesAndBitwiseNegationsStayWhereNoBranchIsNeeded)
{
    ILNode* value = op(IL_BIT_AND, cmp(1), cmp(0));
    ILNode* target = var();
    BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, target, value), pro, 0);
    ILNode* bitwise = lnot(op(IL_BIT_AND, cmp(1), cmp(1)), false);
    BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, var(), bitwise), pro, 0);
    SC_FlowChanged = 0;
    ShortCircuitExpand();
    EXPECT_EQ(IL_Kind(IL_Op(BBlock_GetEndStmt(pro, 1), 2)), IL_BIT_AND);
    EXPECT_EQ(IL_Kind(IL_Op(last(pro), 2)), IL_BIT_NOT);
    EXPECT_EQ(pro->HeadSuccList->BBlock_, epi);
    EXPECT_EQ(SC_FlowChanged, 0);
}

TEST_F(ShortCircuitTest, NegatedAndIsComputedByBranches)
{
    /* x = !(a < b && c < d): t = 1; if ((a<b) == 0) join; if ((c<d) == 0) join; t = 0 */
    ILNode* a = cmp(1);
    ILNode* b = cmp(1);
    ILNode* target = var();
    ILNode* stmt = binary(IL_ASSIGN, target, lnot(op(IL_BIT_AND, a, b)));
    BBlock_InsertStmt(nullptr, stmt, pro, 0);
    ShortCircuitExpand();
    ILNode* t = IL_Op(stmt, 2);
    EXPECT_EQ(IL_Kind(t), IL_TEMP);
    ILNode* s1 = BBlock_GetEndStmt(pro, 1);
    ASSERT_EQ(IL_Kind(s1), IL_ASSIGN);
    ILNode* first_test = last(pro);
    ASSERT_EQ(IL_Kind(first_test), IL_IF);
    ILNode* c1 = IL_Op(first_test, 1);
    ASSERT_EQ(IL_Kind(c1), IL_COMP);
    EXPECT_EQ(IL_Word32(c1, 3) & 0xF, 3); /* == 0 */
    EXPECT_EQ(IL_Op(c1, 1), a);
    EXPECT_EQ(IL_Word32(a, 3) & 0xF, 1); /* the inner comparison keeps its operator */
    BBlock* rest = succ(pro, EDGE_TAKEN);
    BBlock* second = succ(pro, EDGE_NOT_TAKEN);
    ASSERT_NE(rest, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(IL_GetBBlockOfNode(stmt), rest);
    EXPECT_EQ(IL_Op(IL_Op(last(second), 1), 1), b);
    EXPECT_EQ(succ(second, EDGE_TAKEN), rest);
    BBlock* set0 = succ(second, EDGE_NOT_TAKEN);
    ASSERT_NE(set0, nullptr);
    EXPECT_EQ(IL_Kind(last(set0)), IL_ASSIGN);
    EXPECT_EQ(succ(set0, EDGE_UNCOND), rest);
}

TEST_F(ShortCircuitTest, PushNotAppliesDeMorgansRules)
{
    const struct {
        int kind, condition, expected;
    } cases[] = {{IL_COMP, 0, 5}, {IL_COMP, 1, 4}, {IL_COMP, 2, 3}, {IL_COMP, 3, 2},
                 {IL_COMP, 4, 1}, {IL_COMP, 5, 0}, {IL_BIT_COMP, 0, 1}, {IL_BIT_COMP, 1, 0}};
    for (const auto& c : cases) {
        ILNode* n = binary(c.kind, var(), var());
        IL_SetWord32(n, 3, c.condition);
        ILNode* holder = unary(IL_IF, lnot(n));
        SC_PushNot(IL_Op(holder, 1), false);
        EXPECT_EQ(IL_Op(holder, 1), n);
        EXPECT_EQ(IL_Word32(n, 3) & 0xF, c.expected) << c.kind << " " << c.condition;
    }
    ILNode* s = binary(IL_STR_COMP, var(), var());
    IL_SetWord32(s, 3, (1 << 1) | 1);
    ILNode* h = unary(IL_IF, lnot(s));
    SC_PushNot(IL_Op(h, 1), false);
    EXPECT_EQ(IL_Word32(s, 3), (4 << 1) | 1);
    /* AND and OR exchange under a negation; a double negation cancels */
    ILNode* inner = op(IL_BIT_AND, cmp(1), cmp(0));
    ILNode* h2 = unary(IL_IF, lnot(inner));
    ILNode* now = SC_PushNot(IL_Op(h2, 1), false);
    EXPECT_EQ(IL_Kind(now), IL_BIT_OR);
    EXPECT_EQ(IL_Op(h2, 1), now);
    EXPECT_EQ(IL_Word32(IL_Op(now, 1), 3) & 0xF, 4);
    EXPECT_EQ(IL_Word32(IL_Op(now, 2), 3) & 0xF, 5);
    ILNode* twice = op(IL_BIT_OR, cmp(2), cmp(3));
    ILNode* h3 = unary(IL_IF, lnot(lnot(twice)));
    EXPECT_EQ(SC_PushNot(IL_Op(h3, 1), false), twice);
    EXPECT_EQ(IL_Op(h3, 1), twice);
    EXPECT_EQ(IL_Word32(IL_Op(twice, 1), 3) & 0xF, 2);
    ILNode* bad = unary(IL_IF, lnot(var()));
    EXPECT_EXIT(SC_PushNot(IL_Op(bad, 1), false), ::testing::ExitedWithCode(11), "");
}

TEST_F(ShortCircuitTest, NothingChangesWhenTheExpansionIsOff)
{
    ILNode* cond = op(IL_BIT_AND, cmp(1), cmp(1));
    if_block(cond);
    opt_short_exec = 0;
    ShortCircuitExpand();
    EXPECT_EQ(IL_Op(last(pro), 1), cond);
    EXPECT_EQ(succ(pro, EDGE_TAKEN), body);
}

} // namespace

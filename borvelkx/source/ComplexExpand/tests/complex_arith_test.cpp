/* Complex multiplication, division and powers: the expanded MIL is run over
 * double values and compared with the mathematical result. */
#include "ComplexExpand/tests/complex_fixture.h"

namespace {

using cd = std::complex<double>;

// Holds the four operands that the tests share, three complex variables and one double, and the
// helpers that run an expression and compare the result. SetUp makes the variables anew, so a test
// may call TearDown and SetUp inside a loop; an expression tree has to be built after that,
// because it names the current symbols.
struct ComplexArithTest : ComplexFixture {
    DictSymbol *x = nullptr, *y = nullptr, *z = nullptr, *d = nullptr;
    void SetUp() override
    {
        ComplexFixture::SetUp();
        x = cvar("x");
        y = cvar("y");
        z = cvar("z");
        d = dvar("d");
    }
    /* Expands z = expr, sets x, y and d, runs the body and gives back z. */
    cd evaluate(ILNode* expr, cd xv, cd yv, double dv = 0)
    {
        // Expansion comes before the values are stored and the body is run: the statements that
        // run name real_x and imag_x, and those symbols exist only after the split.
        assign(id(z), expr);
        expand();
        set(x, xv);
        set(y, yv);
        vars[d] = dv;
        run();
        return get(z);
    }
    // Compares one part of a result, treating two NaNs as equal although NaN == NaN is false in
    // C++. The tolerance is relative, so for 1.2 it is about 1.2e-12, while an expected zero has
    // to be met exactly.
    static bool same(double a, double b)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        // The equality test comes first because equal infinities differ by inf - inf, which is NaN
        // and would fail the tolerance test.
        return a == b || std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
    }
};

// Operand forms of a product: NEG wraps the operand in a MINUS, and D is the double variable
// converted to complex.
enum Shape { XY, NEG_X_Y, X_NEG_Y, NEG_X_NEG_Y, D_Y, X_D, D_D };

TEST_F(ComplexArithTest, ProductsMatchTheFormula)
{
    struct Case {
        Shape shape;
        cd xv, yv;
        double dv;
    };
    const Case cases[] = {
        {XY, {1, 2}, {3, 4}, 0},        {XY, {-1.5, 0.25}, {2, -8}, 0}, {NEG_X_Y, {1, 2}, {3, 4}, 0},
        {X_NEG_Y, {1, 2}, {3, 4}, 0},   {NEG_X_NEG_Y, {1, 2}, {3, 4}, 0}, {D_Y, {0, 0}, {3, 4}, 2.5},
        {X_D, {3, -4}, {0, 0}, -2},     {D_D, {0, 0}, {0, 0}, 3},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp once before the test body, so each pass tears
        // down first; the last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        auto neg = [](ILNode* n) { return cx(IL_MINUS, n); };
        ILNode* a = nullptr;
        ILNode* b = nullptr;
        cd expect;
        // The unary minus binds before the product, so NEG_X_Y with (1,2) and (3,4) expects
        // -(1+2i) * (3+4i) = 5-10i, and NEG_X_NEG_Y gives -5+10i like XY. D_Y with 2.5 expects
        // 7.5+10i.
        switch (c.shape) {
        case XY: a = id(x), b = id(y), expect = c.xv * c.yv; break;
        case NEG_X_Y: a = neg(id(x)), b = id(y), expect = -c.xv * c.yv; break;
        case X_NEG_Y: a = id(x), b = neg(id(y)), expect = c.xv * -c.yv; break;
        case NEG_X_NEG_Y: a = neg(id(x)), b = neg(id(y)), expect = -c.xv * -c.yv; break;
        case D_Y: a = to_complex(id(d)), b = id(y), expect = c.dv * c.yv; break;
        case X_D: a = id(x), b = to_complex(id(d)), expect = c.xv * c.dv; break;
        case D_D: a = to_complex(id(d)), b = to_complex(id(d)), expect = cd(c.dv * c.dv, 0); break;
        }
        const cd got = evaluate(cx(IL_MUL, a, b), c.xv, c.yv, c.dv);
        EXPECT_TRUE(same(got.real(), expect.real()) && same(got.imag(), expect.imag()))
            << "shape " << c.shape << ": " << got << " want " << expect;
    }
}

TEST_F(ComplexArithTest, ProductShapes)
{
    /* Two complex operands: four temporaries, then the two part products. */
    assign(id(z), cx(IL_MUL, id(x), id(y)));
    expand();
    // The temporaries are numbered in the order of these moves: t1 = re x, t2 = re y, t3 = im x,
    // t4 = im y. All four are read, and both products finished, before a part of z is written.
    const std::vector<std::string> want = {
        "ASSIGN(t,real_x)", "ASSIGN(t,real_y)", "ASSIGN(t,imag_x)", "ASSIGN(t,imag_y)",
        "ASSIGN(t,SUB(MUL(t,t),MUL(t,t)))", "ASSIGN(t,ADD(MUL(t,t),MUL(t,t)))",
        "ASSIGN(real_z,t)", "ASSIGN(imag_z,t)"};
    EXPECT_EQ(body_text(), want);
    /* A negated operand folds into the signs: the real part t3*t4 - t1*t2 needs
     * no MINUS, the imaginary part -(t1*t4) - t3*t2 one. */
    TearDown();
    SetUp();
    assign(id(z), cx(IL_MUL, cx(IL_MINUS, id(x)), id(y)));
    expand();
    const auto negated = body_text();
    ASSERT_EQ(negated.size(), 8u);
    EXPECT_EQ(negated[0], "ASSIGN(t,real_x)") << "the MINUS is stripped from the operands";
    EXPECT_EQ(negated[4], "ASSIGN(t,SUB(MUL(t,t),MUL(t,t)))");
    EXPECT_EQ(negated[5], "ASSIGN(t,SUB(MINUS(MUL(t,t)),MUL(t,t)))");
    // The text prints each temporary as t, so the real part reads the same with or without the
    // MINUS. Comparing temporary numbers proves that the operands of the SUB were exchanged: its
    // first product has to begin with t3, the target of the third move.
    ILNode* real_sub = IL_Op(statements(body)[4], 2);
    ILNode* t3 = IL_Op(statements(body)[2], 1);
    EXPECT_EQ(IL_Word32(IL_Op(IL_Op(real_sub, 1), 1), IL_WORD_TEMP), IL_Word32(t3, IL_WORD_TEMP))
        << "SUB(t3*t4, t1*t2)";
    /* A real operand: three temporaries and no product of imaginary parts. */
    TearDown();
    SetUp();
    assign(id(z), cx(IL_MUL, to_complex(id(d)), id(y)));
    expand();
    const std::vector<std::string> real_times = {"ASSIGN(t,d)", "ASSIGN(t,real_y)", "ASSIGN(t,imag_y)",
                                                 "ASSIGN(t,MUL(t,t))", "ASSIGN(t,MUL(t,t))", "ASSIGN(real_z,t)",
                                                 "ASSIGN(imag_z,t)"};
    EXPECT_EQ(body_text(), real_times);
}

TEST_F(ComplexArithTest, QuotientsByAComplexValueAreScaled)
{
    // One division a / b under the given value of opt_complex_div_pattern.
    struct Case {
        int pattern;
        cd a, b;
        cd expect;
    };
    const double inf = INFINITY, nan = NAN;
    // The special values can be traced by hand. For (inf,0) / (1,0) the ratio of the divisor's
    // parts is 0 and the scaled divisor 1, so the real part is inf and the imaginary part 0 - inf
    // * 0 = NaN. In the overflow cases 1e300 squared would exceed the range of a double.
    const Case cases[] = {
        {1, {1, 2}, {3, 4}, cd(1, 2) / cd(3, 4)},
        {0, {1, 2}, {3, 4}, cd(1, 2) / cd(3, 4)},
        {1, {7, -3}, {0.5, -9}, cd(7, -3) / cd(0.5, -9)}, /* |re b| < |im b|: the other branch */
        {0, {7, -3}, {0.5, -9}, cd(7, -3) / cd(0.5, -9)},
        {1, {1, 0}, {0, 2}, cd(0, -0.5)},
        /* the textbook formula overflows in c*c + d*d here; the scaled one does not */
        {1, {1e300, 1e300}, {1e300, 1e300}, cd(1, 0)},
        {0, {1e300, -1e300}, {1e-300, 1e300}, cd(-1, -1)},
        /* division by zero and infinities follow the formula through IEEE arithmetic */
        {1, {1, 1}, {0, 0}, cd(nan, nan)},
        {1, {inf, 0}, {1, 0}, cd(inf, nan)},
        {0, {1, 1}, {inf, 0}, cd(0, 0)},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        opt_complex_div_pattern = c.pattern;
        const cd got = evaluate(cx(IL_DIV, id(x), id(y)), c.a, c.b);
        EXPECT_TRUE(same(got.real(), c.expect.real()) && same(got.imag(), c.expect.imag()))
            << c.a << " / " << c.b << " pattern " << c.pattern << ": " << got << " want " << c.expect;
    }
}

// Checks the control flow a quotient leaves behind, block by block, and how the work is shared
// among the blocks for each pattern.
TEST_F(ComplexArithTest, QuotientBlocksByPattern)
{
    for (int pattern : {0, 1}) {
        TearDown();
        SetUp();
        opt_complex_div_pattern = pattern;
        ILNode* s = assign(id(z), cx(IL_DIV, id(x), id(y)));
        expand();
        /* head (ending with the IF), the two branches, then the join */
        BBlock* b1 = body->Sequence;
        ASSERT_NE(b1, nullptr);
        BBlock* b2 = b1->Sequence;
        ASSERT_NE(b2, nullptr);
        BBlock* join = b2->Sequence;
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(join->Sequence, epi);
        const auto head = statements(body);
        ASSERT_FALSE(head.empty());
        EXPECT_EQ(text(head.back()), "IF(COMP(ABS(real_y),ABS(imag_y)))");
        EXPECT_EQ(head.size(), pattern == 1 ? 5u : 1u);
        EXPECT_TRUE(BBlock_HasEdge(body, b1) && BBlock_HasEdge(body, b2) && !BBlock_HasEdge(body, join));
        // The block next in sequence after the head is the target of the taken edge; the other
        // successor has to carry EDGE_NOT_TAKEN.
        for (BBlockEdge* e = body->HeadSuccList; e; e = e->Next)
            EXPECT_EQ(e->Kind, e->BBlock_ == b1 ? EDGE_TAKEN : EDGE_NOT_TAKEN);
        EXPECT_TRUE(BBlock_HasEdge(b1, join) && BBlock_HasEdge(b2, join));
        const auto join_stmts = statements(join);
        ASSERT_FALSE(join_stmts.empty());
        EXPECT_EQ(text(join_stmts.back()), "ASSIGN(imag_z,t)");
        // The assignment was first put into body, so its nodes have to report join as their block
        // once it ends up there.
        EXPECT_EQ(IL_GetBBlockOfNode(IL_Op(IL_GetStmtHead(join_stmts.back()), 1)), join);
        (void)s;
        // Pattern 0 lets both branches arrange the operands and computes the quotient once,
        // 1+4+4+6 = 15 statements in all. Pattern 1 repeats the quotient in both branches,
        // 5+4+10+2 = 21 statements.
        if (pattern == 0) {
            EXPECT_EQ(statements(b1).size(), 4u) << "operand moves only";
            EXPECT_EQ(statements(b2).size(), 4u);
            EXPECT_EQ(join_stmts.size(), 6u) << "quotient once after the join, then z";
        } else {
            EXPECT_EQ(statements(b1).size(), 4u) << "no operand moves, the quotient";
            EXPECT_EQ(statements(b2).size(), 10u) << "six moves and the quotient";
            EXPECT_EQ(join_stmts.size(), 2u);
        }
    }
}

TEST_F(ComplexArithTest, RealOverComplexAndPartsOfQuotients)
{
    /* d / y: the real numerator's imaginary part is zero */
    cd got = evaluate(cx(IL_DIV, to_complex(id(d)), id(y)), 0, cd(3, -4), 10);
    // 10 / (3-4i) = 10 * (3+4i) / 25 = 1.2+1.6i.
    EXPECT_TRUE(same(got.real(), 1.2) && same(got.imag(), 1.6)) << got;
    /* only the imaginary part wanted: d = imag(x / y) computes no real quotient */
    TearDown();
    SetUp();
    // The call is typed as a real value because it yields one part, while its argument stays
    // complex.
    ILNode* c = IL_NewNode(IL_LIB_CALL);
    IL_SetNodeType(c, 1, ATTR_KIND_FLOAT);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    ILNode* a = unary(IL_ARG, cx(IL_DIV, id(x), id(y)));
    IL_SetNodeType(a, 1, ATTR_KIND_COMPLEX);
    IL_ListAppend(list, a);
    IL_SetOp(c, 1, list);
    IL_SetParent(list, c);
    DictSymbol templ{};
    DictSymbol* f = Dict_NewSymbol(&templ);
    f->Ident = Dict_NewIdent("_tk_imag");
    ILNode* callee = IL_NewNode(IL_ID);
    IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
    IL_SetOp(c, 2, callee);
    IL_SetParent(callee, c);
    assign(id(d), c);
    expand();
    set(x, cd(1, 2));
    set(y, cd(3, 4));
    run();
    EXPECT_TRUE(same(vars[d], (cd(1, 2) / cd(3, 4)).imag())) << vars[d];
    int assignments = 0;
    for (BBlock* b = body; b != epi; b = b->Sequence)
        assignments += (int)statements(b).size();
    // The sum is 18, against 21 for the whole quotient: each branch saves the real quotient, and d
    // takes one store where z takes two.
    EXPECT_EQ(assignments, (4 + 1) + 3 + (6 + 3) + 1) << "moves and IF; T7, T8, ri; moves and the same; d";
}

TEST_F(ComplexArithTest, QuotientByARealValueMakesNoBlocks)
{
    // Dividing by a real value needs no comparison of the divisor's parts, hence no branch: (3-6i)
    // / 1.5 = 2-4i, which doubles hold exactly.
    const cd got = evaluate(cx(IL_DIV, id(x), to_complex(id(d))), cd(3, -6), 0, 1.5);
    EXPECT_EQ(got, cd(2, -4));
    EXPECT_EQ(body->Sequence, epi);
}

TEST_F(ComplexArithTest, PowersExpandIntoRepeatedSquaring)
{
    for (int n = 2; n <= 7; ++n) {
        TearDown();
        SetUp();
        // The option equals the largest exponent of the loop, so each power from 2 to 7 has to
        // become products without a library call.
        opt_complex_pow_to_mul = 7;
        const cd base(1.25, -0.5);
        const cd got = evaluate(cx(IL_POW, id(x), iconst(n)), base, 0);
        const cd expect = std::pow(base, n);
        // An absolute tolerance is enough here, since the magnitude of the base is about 1.35 and
        // its seventh power only about 8.
        EXPECT_NEAR(got.real(), expect.real(), 1e-12) << n;
        EXPECT_NEAR(got.imag(), expect.imag(), 1e-12) << n;
        for (const std::string& s : body_text())
            EXPECT_EQ(s.find("LIB_CALL"), std::string::npos) << s;
    }
}

TEST_F(ComplexArithTest, AbsSquareNeedsNoCall)
{
    opt_complex_pow_abs_opt = 1;
    ILNode* abs = unary(IL_ABS, id(x));
    IL_SetNodeType(abs, 1, ATTR_KIND_FLOAT);
    ILNode* pow = binary(IL_POW, abs, iconst(2));
    IL_SetNodeType(pow, 1, ATTR_KIND_FLOAT);
    assign(id(d), pow);
    expand();
    // The square of the absolute value is the sum of the squared parts, so no root is taken: for
    // 3+4i it is 9+16 = 25.
    EXPECT_EQ(body_text(), std::vector<std::string>{"ASSIGN(d,ADD(MUL(real_x,real_x),MUL(imag_x,imag_x)))"});
    set(x, cd(3, 4));
    run();
    EXPECT_EQ(vars[d], 25);
}

} // namespace

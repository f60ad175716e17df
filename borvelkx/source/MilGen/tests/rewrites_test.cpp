/*
 * The rewrites of the lowering under their mil_gen options, on the MIL text
 * of a lowered function: a conditional expression of 1 and 0 becomes its
 * condition, a floating-point power becomes _tk_exp and _tk_log, and a call
 * through the declaration of a function the unit defines reaches the
 * definition.
 */
#include "IL_Tree/il_walk.h"
#include "MilGen/tests/lowering_fixture.h"

#include "MilGen/mil_walk.h"

namespace {

#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)
#define EXPECT_LACKS(text, part) EXPECT_EQ((text).find(part), std::string::npos) << (text)

class Rewrites : public Lowering {
protected:
    T cond(T c, T a, T e) { return T{CILC_COND, {0, kInt}, ATTR_KIND_INTEGER, {c, a, e}}; }
    T dbl(const std::string& name) { return id(name, kDouble, ATTR_KIND_FLOAT); }
    T pow(T a, T e, uint32_t attribute = kDouble, uint32_t kind = ATTR_KIND_FLOAT)
    {
        return op2(CILC_POW, a, e, attribute, kind);
    }
    /* A fresh unit for the next case of a table. */
    void next_unit()
    {
        release_unit();
        CmdLine_OptionState = saved_option_state;
        CmdLine_ResetAllOptions();
        syms.clear();
        b = CifBuilder();
        SetUp();
    }
    /* The function symbols named so in the dictionary. */
    int count_functions(const char* name)
    {
        int n = 0;
        for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
            if (Sym_Kind(s) == KIND_FUNCTION && s->Ident && std::string(s->Ident->text) == name)
                ++n;
        return n;
    }
};

/* Which conditional expressions are folded into their condition: only 1 and
 * 0 in that order, and only when the condition is itself 1 or 0. */
TEST_F(Rewrites, ConditionOfOneAndZeroStandsForTheValue)
{
    struct Case {
        const char* what;
        int then_value, else_value;
        bool comparison;
        bool folded;
    } cases[] = {
        {"1 : 0 of a comparison", 1, 0, true, true},
        {"0 : 1 of a comparison", 0, 1, true, false},
        {"1 : 1 of a comparison", 1, 1, true, false},
        {"1 : 0 of a plain value", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        var("a");
        var("c");
        opt_mil_gen_optimize_cond_exp = 1;
        T test = c.comparison ? comp(CIF_REL_GT, id("c"), cnst(3)) : id("c");
        const std::string mil = lower(stmth(1, {asgn(id("a"), cond(test, cnst(c.then_value), cnst(c.else_value)))}));
        if (c.folded) {
            EXPECT_CONTAINS(mil, "    a = (c > 3);\n");
            EXPECT_LACKS(mil, "t1 = ");
        } else {
            EXPECT_CONTAINS(mil, "t1 = ");
        }
        next_unit();
    }
}

TEST_F(Rewrites, FloatingPowerBecomesExpOfProductWithLog)
{
    var("x", kDouble, ATTR_KIND_FLOAT);
    var("y", kDouble, ATTR_KIND_FLOAT);
    var("z", kDouble, ATTR_KIND_FLOAT);
    var("n");
    opt_mil_gen_power_convert_exp = 1;
    const std::string mil = lower(oplst({
        stmth(1, {asgn(dbl("z"), pow(dbl("x"), dbl("y")))}),
        stmth(2, {asgn(dbl("z"), pow(dbl("y"), dbl("x")))}),
        /* an integer exponent: left to the power itself */
        stmth(3, {asgn(dbl("z"), pow(dbl("x"), id("n")))}),
    }));
    /* the inner call is taken out of the argument like any call */
    EXPECT_CONTAINS(mil, "    t1 = _tk_log(x);\n    z = _tk_exp((y * t1));\n"
                         "    t1 = _tk_log(y);\n    z = _tk_exp((x * t1));\n");
    /* each expansion makes its own two routine symbols */
    EXPECT_EQ(count_functions("_tk_exp"), 2);
    EXPECT_EQ(count_functions("_tk_log"), 2);
    EXPECT_CONTAINS(mil, "    z = POW(x, n);\n");
}

TEST_F(Rewrites, PowerIsLeftWithoutTheOption)
{
    var("x", kDouble, ATTR_KIND_FLOAT);
    var("y", kDouble, ATTR_KIND_FLOAT);
    const std::string mil = lower(stmth(1, {asgn(dbl("x"), pow(dbl("x"), dbl("y")))}));
    EXPECT_CONTAINS(mil, "    x = POW(x, y);\n");
    EXPECT_EQ(count_functions("_tk_log"), 0);
}

/* A call through a declaration named like the unit's function f is bound to
 * f itself with ppc, and stays the declaration's without it or when no
 * function of the unit has the name. */
TEST_F(Rewrites, CallsThroughADeclarationReachTheDefinition)
{
    struct Case {
        const char* what;
        const char* callee;
        bool ppc;
        bool bound;
    } cases[] = {
        {"declared f with ppc", "f", true, true},
        {"declared f without ppc", "f", false, false},
        {"declared g with ppc", "g", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        extern_function(c.callee);
        var("a");
        opt_mil_gen_ppc = c.ppc ? 1 : 0;
        lower(stmth(1, {asgn(id("a"), call(c.callee, {cnst(1)}))}));
        DictSymbol* called = nullptr;
        for (BBlock* blk : IL_SequenceBlocks(function))
            for (ILNode* h = blk->Stmt ? IL_ListFirst(blk->Stmt) : nullptr; h; h = IL_NextElement(h)) {
                ILNode* s = IL_Op(h, 1);
                if (s && IL_Kind(s) == IL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_CALL)
                    called = IL_WordPtr<DictSymbol>(IL_Op(IL_Op(s, 2), 2), IL_WORD_SYMBOL);
            }
        ASSERT_NE(called, nullptr);
        EXPECT_EQ(called == function->Symbol, c.bound);
        EXPECT_EQ(Sym_Class(called), c.bound ? CLASS_EXTERN_DEF : CLASS_EXTERN_DECL);
        next_unit();
    }
}

} // namespace

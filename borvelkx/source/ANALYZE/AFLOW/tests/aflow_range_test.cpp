// The value ranges of the range test: the nonlinear forms of linear forms
// and bounds, each loop's range record with the summary of a loop whose
// bounds the nest keeps, and the range context of a chain of loops.  Each
// form is checked by its value at i = 4, n = 5; expected values by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_range.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/node_mgr.h"

namespace {

// Builds small linear forms, bounds and loop records by hand, passes them to the conversion and
// range functions, and compares the resulting trees as short strings. form() makes an expression,
// info() wraps two of them as the bounds of a record, and value() puts numbers in for the objects
// and prints what is left. The objects i, n and j serve as identities: trees and range entries
// refer to them by address. Where a form uses a loop's index, the loop's record is attached before
// the conversion, and the tests that attach records detach them at their end.
struct AflowRangeTest : AflowLoopFixture {
    Object i {}, n {}, j {};
    RefPoint n_ref {};
    Invariant_Term n_term {}, n_squared {};

    void SetUp() override
    {
        AflowLoopFixture::SetUp();
        NL_Init();
        // Leaves hold the address of n_ref, so this link is what makes a term built from them
        // depend on the object n that value() replaces by 5.
        n_ref.Object = &n;
        n_term.Tree = n_leaf();
        // At n = 5 this term is worth 25; each operand gets a leaf of its own, so the product
        // shares no node.
        n_squared.Tree = binary(IL_MUL, n_leaf(), n_leaf());
    }
    void TearDown() override
    {
        NL_Term();
        AflowLoopFixture::TearDown();
    }
    ILNode* n_leaf()
    {
        ILNode* x = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(x, IL_WORD_REFPOINT, &n_ref);
        return x;
    }
    /* c + k * i + t * term */
    ENF* form(int32_t c, int32_t k, int32_t t = 0, Invariant_Term* term = nullptr)
    {
        // Both branches start with a constant of 0, which the next statement overwrites with c.
        ENF* e = k ? ENF_Add_Multiple(k, ENF_Of_Loop_Index(&loop), ENF_Zero) : Create_ENF_Constant(0);
        e->Constant = c;
        // With t = 0 the form stays purely linear and term is not looked at; a nonzero t needs a
        // term.
        if (t) {
            e->Nonlinear_Part = Create_ENF_Nonlinear_Part(1, 1);
            ENF_Term_List* l = Create_ENF_Term_List(1);
            l->Entry[0].Coefficient = t;
            l->Entry[0].Term = term;
            e->Nonlinear_Part->Entry[0] = l;
        }
        return e;
    }
    /* the value of a form at i = 4, n = 5 (j = 7) */
    std::string value(const NL_Tree* h)
    {
        if (!h)
            return "none";
        // The substitution changes the tree in place, so it works on a copy and the caller can
        // evaluate the same record again.
        NL_Tree* x = NL_Copy_Tree(h);
        for (auto [o, v] : std::vector<std::pair<Object*, int32_t>> { { &i, 4 }, { &n, 5 }, { &j, 7 } }) {
            NL_Tree* c = NL_New_Const(v);
            NL_Substitute(x, o, c);
            NL_Free_Tree(c);
        }
        NL_Simplify(x, nullptr, NOT_APPROX);
        // The expression hangs below a head node. If it did not fold to a single constant,
        // infinity or unknown, the result is "?".
        const NL_Tree* t = x->op1;
        // A constant's number is its value times its coefficient, and an infinity takes its sign
        // from the coefficient.
        std::string s = !t                             ? "none"
                        : NL_Kind_Of(t) == NL_CONST    ? std::to_string((int32_t)(intptr_t)t->value * t->coeff)
                        : NL_Kind_Of(t) == NL_INFINITY ? (t->coeff > 0 ? "+inf" : "-inf")
                        : NL_Kind_Of(t) == NL_UNKNOWN  ? "unknown"
                                                       : "?";
        NL_Free_Tree(x);
        return s;
    }
    /* a record of the loop with its control variable i and the bounds */
    Loop_Info_Of_AFLOW* info(ENF* lower, ENF* upper, bool invariant, int32_t condition = INDEX_IS_GE_THAN)
    {
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Control_Variable = &i;
        // The increment is 1 even for the row that counts down; there only the conditions tell the
        // direction.
        li->Increment = Create_ENF_Constant(1);
        li->Lower_Bound = Make_Single_Bound(lower, 1);
        li->Upper_Bound = Make_Single_Bound(upper, 1);
        li->Lower_Bound_Condition = condition;
        // The conditions mirror each other: GE below goes with LE above, LE with GE. Any other
        // condition, such as CONDITION_UNKNOWN, is given to both bounds.
        li->Upper_Bound_Condition = condition == INDEX_IS_GE_THAN   ? INDEX_IS_LE_THAN
                                    : condition == INDEX_IS_LE_THAN ? INDEX_IS_GE_THAN
                                                                    : condition;
        if (invariant)
            li->Flags |= LI_Lower_Bound_Is_INV | LI_Final_Value_Is_INV;
        return li;
    }
};

TEST_F(AflowRangeTest, FormsOfLinearFormsAndBounds)
{
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    // The forms name the loop's index while value() replaces the object i; the control variable
    // connects the two, so that -i comes out as -4.
    li->Control_Variable = &i;
    Set_Loop_Info(&loop, li);
    struct Case {
        const char* name;
        ENF* e;
        const char* value;
    };
    // Worked at i = 4, n = 5: 1 + 8 + 15 = 24, and 2 * 25 - 4 = 46.
    const Case cases[] = {
        { "1 + 2i + 3n", form(1, 2, 3, &n_term), "24" },
        { "-i", form(0, -1), "-4" },
        { "7", form(7, 0), "7" },
        { "2n*n - i", form(0, -1, 2, &n_squared), "46" },
        { "unknown", ENF_Unknown, "unknown" },
    };
    for (const Case& c : cases) {
        NL_Tree* h = NL_Of_ENF(c.e);
        EXPECT_EQ(value(h), c.value) << c.name;
        NL_Free_Tree(h);
    }
    struct BoundCase {
        const char* name;
        Loop_Bound_Exp* b;
        const char* value;
    };
    // Both entries are known, 4 and 1 at i = 4, yet a bound of two entries is expected to convert
    // to unknown, not to their maximum.
    Loop_Bound_Exp* two = Create_Loop_Bound_Exp(2);
    two->Bound_OP_Kind = MAX_ENF;
    two->Entry[0] = { form(0, 1), 1 };
    two->Entry[1] = { form(1, 0), 1 };
    // In the first row 2 divides both coefficients, leaving i + 1 = 5. In the second, 9 / 2 does
    // not fold to a constant, hence "?".
    const BoundCase bounds[] = {
        { "(2i + 2) / 2", Make_Single_Bound(form(2, 2), 2), "5" },
        { "(2i + 1) / 2 stays a quotient", Make_Single_Bound(form(1, 2), 2), "?" },
        { "n - 1", Make_Single_Bound(form(-1, 0, 1, &n_term), 1), "4" },
        { "max(i, 1)", two, "unknown" },
        { "unknown", Loop_Bound_Exp_Unknown, "unknown" },
    };
    for (const BoundCase& c : bounds) {
        NL_Tree* h = NL_Of_Bound(c.b);
        EXPECT_EQ(value(h), c.value) << c.name;
        NL_Free_Tree(h);
    }
    Set_Loop_Info(&loop, nullptr);
}

TEST_F(AflowRangeTest, RecordsOfControlVariables)
{
    struct Case {
        const char* name;
        ENF* lower;
        ENF* upper;
        bool invariant;
        int32_t condition;
        const char* limits;  /* the loop's record: lower upper step */
        const char* summary; /* the second record's: lower upper, or "" */
    };
    // The summary follows from lower <= upper. 1 <= n gives n the range 1 to +inf; 0 <= 6 - 2n
    // gives n <= 3; 0 <= 5 - 2n gives n <= 2.5, cut to 2. The limits are plain values at n = 5, so
    // 6 - 2n shows as -4. Counting down from n to 1 swaps the bounds, giving the limits 1 and 5.
    const Case cases[] = {
        { "0 .. 9", form(0, 0), form(9, 0), true, INDEX_IS_GE_THAN, "0 9 1", "" },
        { "1 .. n", form(1, 0), form(0, 0, 1, &n_term), true, INDEX_IS_GE_THAN, "1 5 1", "1 +inf" },
        { "0 .. 6 - 2n", form(0, 0), form(6, 0, -2, &n_term), true, INDEX_IS_GE_THAN, "0 -4 1", "-inf 3" },
        { "0 .. 5 - 2n: the quotient toward zero", form(0, 0), form(5, 0, -2, &n_term), true, INDEX_IS_GE_THAN,
          "0 -5 1", "-inf 2" },
        { "1 .. n, not invariant", form(1, 0), form(0, 0, 1, &n_term), false, INDEX_IS_GE_THAN, "1 5 1", "" },
        { "1 .. n, bounds of unknown conditions", form(1, 0), form(0, 0, 1, &n_term), true, CONDITION_UNKNOWN,
          "-inf +inf 1", "" },
        { "n .. 1, counting down", form(0, 0, 1, &n_term), form(1, 0), true, INDEX_IS_LE_THAN, "1 5 1", "1 +inf" },
    };
    for (const Case& c : cases) {
        Loop_Info_Of_AFLOW* li = info(c.lower, c.upper, c.invariant, c.condition);
        Set_Loop_Range_Info(&loop, li);
        auto* r = static_cast<NL_Range_Entry*>(li->Range_Info);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->variable, &i) << c.name;
        EXPECT_EQ(value(r->lower) + " " + value(r->upper) + " " + value(r->step), c.limits) << c.name;
        // The entry for the control variable comes first; a summary of n, if there is one, is
        // linked behind it.
        const NL_Range_Entry* s = r->next;
        EXPECT_EQ(s ? value(s->lower) + " " + value(s->upper) : std::string(), c.summary) << c.name;
        if (s) {
            EXPECT_EQ(s->variable, &n) << c.name;
            EXPECT_EQ(s->prev, r) << c.name;
        }
        Free_Range_Info(li);
        EXPECT_EQ(li->Range_Info, nullptr) << c.name;
    }
    /* no control variable, no record */
    Loop_Info_Of_AFLOW* li = info(form(0, 0), form(9, 0), true);
    // The bounds are those of the first row, so the absent control variable alone accounts for the
    // missing record.
    li->Control_Variable = nullptr;
    Set_Loop_Range_Info(&loop, li);
    EXPECT_EQ(li->Range_Info, nullptr);
}

TEST_F(AflowRangeTest, ContextOfAChainOfLoops)
{
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    inner.NestLevelInScope = 2;
    Loop_Info_Of_AFLOW* outer_li = info(form(0, 0), form(9, 0), true);
    // The inner upper bound is the outer index, which changes from one outer iteration to the
    // next, so the bounds are not marked invariant.
    Loop_Info_Of_AFLOW* inner_li = info(form(0, 0), form(0, 1), false);
    // info() fills in i, so j has to replace it before the range records are made.
    inner_li->Control_Variable = &j;
    Set_Loop_Info(&loop, outer_li);
    Set_Loop_Info(&inner, inner_li);
    Set_Loop_Range_Info(&loop, outer_li);
    Set_Loop_Range_Info(&inner, inner_li);
    // The list runs from the innermost loop outward: j first, then i, then the end.
    NL_Range_Entry* c = Collect_Loop_Ranges(&inner, &loop);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->variable, &j);
    EXPECT_EQ(value(c->upper), "4") << "j runs up to i";
    ASSERT_NE(c->next, nullptr);
    EXPECT_EQ(c->next->variable, &i);
    EXPECT_EQ(c->next->next, nullptr);
    NL_Free_Range_List(c);
    /* the copies leave the records as they were */
    EXPECT_EQ(value(static_cast<NL_Range_Entry*>(inner_li->Range_Info)->upper), "4");
    // With the ends swapped, the walk outward from the outer loop does not meet the inner one, and
    // the result is null, as it is for a null start.
    EXPECT_EQ(Collect_Loop_Ranges(&loop, &inner), nullptr);
    EXPECT_EQ(Collect_Loop_Ranges(nullptr, &loop), nullptr);
    Set_Loop_Info(&inner, nullptr);
    Set_Loop_Info(&loop, nullptr);
    // inner is a local while loop belongs to the fixture, so the link must go before inner does.
    loop.FirstChildLoop = nullptr;
}

TEST_F(AflowRangeTest, ExtremesOverInnerLoops)
{
    /* for (i = 0; i <= 9; i++) for (j = 0; j <= n - 1; j++): the form
     * i * n + j, increasing in both; at i = 4, n = 5 */
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    inner.NestLevelInScope = 2;
    Loop_Info_Of_AFLOW* outer_li = info(form(0, 0), form(9, 0), true);
    // At n = 5 the inner upper bound is 4. A loop that runs has 0 <= n - 1, so n >= 1, and i * n
    // then grows with i.
    Loop_Info_Of_AFLOW* inner_li = info(form(0, 0), form(-1, 0, 1, &n_term), true);
    inner_li->Control_Variable = &j;
    Set_Loop_Info(&loop, outer_li);
    Set_Loop_Info(&inner, inner_li);
    Set_Loop_Range_Info(&loop, outer_li);
    Set_Loop_Range_Info(&inner, inner_li);
    // The fixture's context knows one loop; here the nest has inner as its common loop and loop as
    // its top. TearDown clears the context, so nothing is restored here.
    AFLOW_Context.Common_Loop = &inner;
    AFLOW_Context.Top_Loop = &loop;
    NonLinear_Exp f {};
    NL_Tree* product = NL_New_Node(NL_MUL);
    NL_Set_Op1(product, NL_New_ID(&i));
    NL_Set_Op2(product, NL_New_ID(&n));
    f.Exp = NL_Add(NL_Wrap_Head(product), NL_Wrap_Head(NL_New_ID(&j)));
    struct Case {
        const char* name;
        bool largest;
        Loop* upper;
        const char* value;
    };
    // The third argument is the outermost loop whose variable is replaced by a limit. Over j
    // alone, i stays 4: 20 + 4 = 24 and 20 + 0 = 20. Over both, 45 + 4 = 49 and 0. With null
    // nothing is replaced, and j = 7 gives 20 + 7 = 27.
    const Case cases[] = {
        { "largest over j: i * n + n - 1", true, &inner, "24" },
        { "smallest over j: i * n", false, &inner, "20" },
        { "largest over j and i: 9 * n + n - 1", true, &loop, "49" },
        { "smallest over j and i: 0", false, &loop, "0" },
        { "over nothing from the common loop: the form", true, nullptr, "27" },
    };
    for (const Case& c : cases) {
        NL_Tree* x = c.largest ? Max_Over_Inner_Loops(&f, &inner, c.upper) : Min_Over_Inner_Loops(&f, &inner, c.upper);
        EXPECT_EQ(value(x), c.value) << c.name;
        NL_Free_Tree(x);
    }
    /* a loop without a range record: nothing is known of its variable */
    Free_Range_Info(outer_li);
    NL_Tree* x = Max_Over_Inner_Loops(&f, &inner, &loop);
    EXPECT_EQ(value(x), "unknown");
    NL_Free_Tree(x);
    Set_Loop_Info(&inner, nullptr);
    Set_Loop_Info(&loop, nullptr);
    loop.FirstChildLoop = nullptr;
}

} // namespace

// The records of the array data-flow analysis: printed forms, linear-form
// arithmetic, loop bounds and their normalisation, dependence vectors.  The
// expected values are worked out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

// Fixture with a small loop tree, the memory sections the records are allocated from, and one loop
// info: inner is controlled by i. The other loops start without any info, which some tests rely on
// and others change for themselves.
struct AflowDataTest : IrFixture {
    Loop outer {}, inner {}, sibling {}, root {};
    Object i_var {};

    void SetUp() override
    {
        IrFixture::SetUp();
        // The sections must exist before Create_Default_Loop_Info is called further down. TearDown
        // deletes them and clears the pointers before it hands over to the base class.
        for (MemSection** s : { &SNF_Vector_Mem, &DEP_Vector_Mem, &CflowScopeMemSection })
            CreateMemSection(s, "&AflowTestMem");
        AFLOW_Dump_Stream = nullptr;
        /* root (level 0) > outer (1) > inner (2); sibling (1) beside outer */
        root.FirstChildLoop = &outer;
        outer.ParentLoop = &root;
        outer.NextLoop = &sibling;
        sibling.ParentLoop = &root;
        outer.FirstChildLoop = &inner;
        inner.ParentLoop = &outer;
        root.NestLevelInScope = 0;
        outer.NestLevelInScope = sibling.NestLevelInScope = 1;
        inner.NestLevelInScope = 2;
        outer.LoopNumber = 1;
        inner.LoopNumber = 2;
        sibling.LoopNumber = 3;
        inner.LoopFlags = sibling.LoopFlags = 1u << 4; /* innermost */
        DictSymbol tmpl {};
        tmpl.Ident = Dict_NewName("i");
        i_var.Kind = OBJ_SCALAR;
        i_var.Symbol = Dict_NewSymbol(&tmpl);
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Control_Variable = &i_var;
        Set_Loop_Info(&inner, li);
    }
    void TearDown() override
    {
        for (MemSection** s : { &SNF_Vector_Mem, &DEP_Vector_Mem, &CflowScopeMemSection }) {
            DeleteMemSection(*s);
            *s = nullptr;
        }
        IrFixture::TearDown();
    }

    // Captures what a print function writes. Some of them write to AFLOW_Dump_Stream and others
    // take a stream, so the memory stream is installed globally and also passed to f.
    template <class F> static std::string printed(F f)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* s = open_memstream(&text, &size);
        FILE* saved = AFLOW_Dump_Stream;
        AFLOW_Dump_Stream = s;
        f(s);
        AFLOW_Dump_Stream = saved;
        // The text and size of a memory stream are settled by closing it, so the string is built
        // after this and the buffer is then freed by hand.
        std::fclose(s);
        std::string r(text, size);
        std::free(text);
        return r;
    }

    /* c + k * (the index of the loop) */
    ENF* linear(int32_t c, int32_t k, Loop* loop)
    {
        ENF* index = ENF_Of_Loop_Index(loop);
        // ENF_Add_Multiple(k, x, y) is k * x + y, so this gives k times the index with a constant
        // of 0, which is filled in next.
        ENF* e = ENF_Add_Multiple(k, index, ENF_Zero);
        e->Constant = c;
        Free_ENF(index);
        return e;
    }
};

TEST_F(AflowDataTest, PrintedForms)
{
    // The unknown value is an object of its own and prints differently from a null pointer.
    EXPECT_EQ(printed([](FILE*) { Print_ENF(ENF_Unknown); }), "不定");
    EXPECT_EQ(printed([](FILE*) { Print_SNF_Vector(SNF_Vector_Unknown); }), "(不定)");
    EXPECT_EQ(printed([](FILE*) { Print_SNF_Vector(nullptr); }), "(NULL)");
    EXPECT_EQ(printed([](FILE*) { Print_ENF(ENF_Zero); }), "0");
    SNF_Vector* v = Create_SNF_Vector(2);
    v->Element[0] = linear(1, 2, &inner);
    v->Element[1] = linear(0, -1, &inner);
    // A coefficient of 1 or -1 is not written out, and a constant of 0 is left off when a term
    // follows.
    EXPECT_EQ(printed([&](FILE*) { Print_SNF_Vector(v); }), "(1+2*i, -i)");
    /* a loop without control variable prints as "%" and its number */
    ENF* e = linear(-3, 1, &outer);
    EXPECT_EQ(printed([&](FILE*) { Print_ENF(e); }), "-3+%1");
    Loop_Bound_Exp* b = Create_Loop_Bound_Exp(2);
    b->Bound_OP_Kind = MAX_ENF;
    // Entries are pairs of form and divisor; a divisor of 1 is not printed.
    b->Entry[0] = { Create_ENF_Constant(4), 1 };
    b->Entry[1] = { linear(0, 1, &inner), 3 };
    EXPECT_EQ(printed([&](FILE* s) { Print_Loop_Bound_Exp(s, b); }), "max(4, (i)/3)");
    EXPECT_EQ(printed([&](FILE* s) { Print_Loop_Bound_Exp(s, Loop_Bound_Exp_Unknown); }), "不定");
    EXPECT_EQ(printed([&](FILE* s) { Print_Loop_Bound_Exp(s, nullptr); }), "NULL");
}

TEST_F(AflowDataTest, LinearFormArithmetic)
{
    ENF* a = linear(1, 2, &inner);
    ENF* b = linear(5, 2, &inner);
    /* terms that cancel leave no linear part at all */
    ENF* d = ENF_Add_Multiple(-1, a, b);
    EXPECT_EQ(d->Linear_Part, nullptr);
    EXPECT_EQ(d->Constant, 4);
    int32_t difference = 0;
    // The linear parts are equal, so the difference is the constant 5 - 1 = 4. The depth 3 covers
    // the index at level 2.
    EXPECT_TRUE(ENF_Constant_Difference(b, a, 3, &difference));
    EXPECT_EQ(difference, 4);
    EXPECT_FALSE(ENF_Constant_Difference(b, a, 2, &difference)); /* the level is not below the depth */
    // The form has no term for outer, and a missing level reads as coefficient 0.
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(a, 1), 0);
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(a, 2), 2);
    // The index sits at level 2 and the result is one more than that.
    EXPECT_EQ(ENF_Max_Level(a), 3);
    EXPECT_EQ(ENF_Max_Level(ENF_Unknown), 126);
    /* (2i + 1) * 3, and exact division only when every part divides */
    ENF* three = Create_ENF_Constant(3);
    ENF* p = ENF_Multiply(a, three);
    EXPECT_EQ(p->Constant, 3);
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(p, 2), 6);
    // Divides in place: 3 + 6i becomes 1 + 2i. The next attempt, by 2, fails on the constant 1.
    EXPECT_TRUE(ENF_Divide_Exact(p, 3));
    EXPECT_EQ(p->Constant, 1);
    EXPECT_FALSE(ENF_Divide_Exact(p, 2));
    // A product of two loop indices is not a linear form.
    EXPECT_EQ(ENF_Multiply(a, b), ENF_Unknown);
    ENF* big = Create_ENF_Constant(INT_MIN);
    EXPECT_FALSE(ENF_Divide_Exact(big, -1)); /* the quotient leaves 32 bits */
    ENF* copy = Copy_ENF(a);
    EXPECT_NE(copy, a);
    Free_ENF(copy);
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(a, 2), 2);
    // The unknown form is a shared object that copies to itself, so tests for it can compare
    // pointers.
    EXPECT_EQ(Copy_ENF(ENF_Unknown), ENF_Unknown);
}

TEST_F(AflowDataTest, TermListsOverflowToUnknown)
{
    // The terms have the same contents yet count as different ones, so a term is identified by its
    // address.
    Invariant_Term terms[16384] {};
    // Builds a list of n terms with coefficient 1, starting at terms[first]. Lists with
    // overlapping ranges therefore share terms.
    auto list = [&](int32_t n, int32_t first) {
        ENF_Term_List* l = Create_ENF_Term_List(n);
        for (int32_t k = 0; k < n; ++k)
            l->Entry[k] = { 1, &terms[first + k] };
        return l;
    };
    /* counted before equal terms merge: 16380 + 3 is too many even when the
     * three occur in the first list */
    EXPECT_EQ(Combine_Term_Lists(1, list(16380, 0), list(3, 0)), ENF_Term_List_Unknown);
    // 16379 + 3 = 16382 is still accepted. The three shared terms merge, so 16379 entries remain
    // and the first has coefficient 1 + 1 = 2.
    ENF_Term_List* r = Combine_Term_Lists(1, list(16379, 0), list(3, 0));
    ASSERT_NE(r, ENF_Term_List_Unknown);
    EXPECT_EQ(r->Count, 16379);
    EXPECT_EQ(r->Entry[0].Coefficient, 2);
    // When every term cancels the result is a null pointer, not an empty list.
    EXPECT_EQ(Combine_Term_Lists(-1, list(2, 5), list(2, 5)), nullptr);

    // The same limit seen from above: one list that is too long makes the whole sum unknown, not
    // just its nonlinear part.
    ENF* a = Create_ENF();
    a->Nonlinear_Part = Create_ENF_Nonlinear_Part(1, 1);
    a->Nonlinear_Part->Entry[0] = list(16380, 0);
    ENF* b = Create_ENF();
    b->Nonlinear_Part = Create_ENF_Nonlinear_Part(1, 1);
    b->Nonlinear_Part->Entry[0] = list(3, 0);
    EXPECT_EQ(ENF_Add_Multiple(1, a, b), ENF_Unknown);
}

TEST_F(AflowDataTest, BoundsAndTheirNormalisation)
{
    /* for i = 10 down to 0 by -2: (0 - 10) + (-2) = -12 divides by -2, giving
     * 6 - 1 = 5 as the last normalised index */
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(&inner);
    li->Lower_Bound = Make_Single_Bound(Create_ENF_Constant(10), 1);
    li->Upper_Bound = Make_Single_Bound(Create_ENF_Constant(0), 1);
    li->Increment = Create_ENF_Constant(-2);
    // The flags describe the increment and are set again after each change of it in this test.
    Set_Increment_Flags(li);
    EXPECT_TRUE(LI_Is(li, LI_Increment_Is_Negative));
    EXPECT_FALSE(LI_Is(li, LI_Already_Normalized));
    Normalize_Loop_Info(&inner, li);
    ENF* upper = Single_ENF_Of_Bound(li->Upper_Bound);
    ASSERT_TRUE(ENF_Is_Constant(upper));
    // The loop runs through 10, 8, 6, 4, 2, 0, which is six rounds, numbered 0 to 5.
    EXPECT_EQ(upper->Constant, 5);
    EXPECT_EQ(Single_ENF_Of_Bound(li->Lower_Bound)->Constant, 0);
    EXPECT_EQ(li->Increment->Constant, 1);
    EXPECT_TRUE(LI_Is(li, LI_Loop_Length_Is_Positive));
    /* the index is now 10 - 2 * (the normalised index) */
    EXPECT_EQ(li->ENF_Of_RefPoint->Constant, 10);
    // At the last normalised index the value is 10 - 2 * 5 = 0, the old upper bound.
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(li->ENF_Of_RefPoint, 2), -2);

    /* a step of 0 is no constant step; a step of 1 is already normalised */
    li->Increment = Create_ENF_Constant(0);
    Set_Increment_Flags(li);
    EXPECT_FALSE(LI_Is(li, LI_Increment_Is_Const));
    li->Increment = Create_ENF_Constant(1);
    Set_Increment_Flags(li);
    EXPECT_TRUE(LI_Is(li, LI_Already_Normalized));

    /* {e, 4} moves by the divisor minus 1 towards its condition */
    Loop_Bound_Exp* b = Make_Single_Bound(linear(0, 1, &inner), 4);
    Adjust_Bound_For_Condition(b, INDEX_IS_LE_THAN);
    EXPECT_EQ(b->Entry[0].Enf->Constant, 3);
    Adjust_Bound_For_Condition(b, INDEX_IS_GE_THAN);
    // The form stood at i + 3 after the first adjustment; two moves of -3 take it to i and then to
    // i - 3.
    Adjust_Bound_For_Condition(b, INDEX_IS_GE_THAN);
    EXPECT_EQ(b->Entry[0].Enf->Constant, -3);
    Loop_Bound_Exp* one = Make_Single_Bound(linear(7, 1, &inner), 1);
    Adjust_Bound_For_Condition(one, INDEX_IS_LE_THAN);
    // With divisor 1 the move is 1 - 1 = 0, so the constant stays 7.
    EXPECT_EQ(one->Entry[0].Enf->Constant, 7);
    /* {2, 1} + {i, 3} = {3*2 + i, 3} */
    Loop_Bound_Exp* s = Add_Single_Bound(Make_Single_Bound(Create_ENF_Constant(2), 1), b);
    // By now b is {i - 3, 4}, so the sum is {4 * 2 + i - 3, 4} with the constant 5.
    EXPECT_EQ(s->Entry[0].Divisor, 4);
    EXPECT_EQ(s->Entry[0].Enf->Constant, 2 * 4 - 3);
}

TEST_F(AflowDataTest, DependenceVectors)
{
    DEP_Vector* v = Create_DEP_Vector(3);
    // The setter counts levels from 1, while the Element array is indexed from 0: level 1 is
    // Element[0].
    Set_DEP_Vector_Element(v, 1, 1, DEP_Distance_Plus_Infinity);
    Set_DEP_Vector_Element(v, 2, 3, 7);
    Set_DEP_Vector_Element(v, 3, DEP_Distance_Minus_Infinity, 5);
    v->Element[0].Loop = &outer;
    // A range from 1 to infinity has the short form "+"; others print as low:high.
    EXPECT_EQ(printed([&](FILE*) { Print_DEP_Vector(v); }), "(+\t,3:7\t,-∞:5)");
    // The copy takes over the loops but not the link. The sets chain vectors through Next, so a
    // copy has to start unlinked.
    DEP_Vector* c = Copy_DEP_Vector(v);
    EXPECT_EQ(c->Element[0].Loop, &outer);
    EXPECT_EQ(c->Next, nullptr);
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    Add_DEP_Vector_To_Set(v, set);
    Add_DEP_Vector_To_Set(c, set);
    EXPECT_EQ(printed([&](FILE*) { Print_DEP_Vector_Set(set); }),
              "*** 依存ベクトル集合 ***\n依存ベクトルの数 = 2\n(+\t,3:7\t,-∞:5)\n(+\t,3:7\t,-∞:5)\n");
    // Removal takes a vector out of the chain without destroying it: c is used again below. After
    // the last one both ends of the set must be null.
    Remove_DEP_Vector_From_Set(v, set);
    Remove_DEP_Vector_From_Set(c, set);
    EXPECT_EQ(set->First, nullptr);
    EXPECT_EQ(set->Last, nullptr);

    /* the identity keeps every range; a zero column makes its level [0, 0] */
    IntMatrix* m = Hopt_IdentityMatrix(3);
    Multiply_Matrix_On_DEP_Vector(m, c);
    EXPECT_EQ(printed([&](FILE*) { Print_DEP_Vector(c); }), "(+\t,3:7\t,-∞:5)");
    // The matrix is indexed from 1, so this clears the diagonal entry of the second level, whose
    // range 3:7 becomes 0.
    Hopt_MatrixAt(m, 2, 2) = 0;
    Multiply_Matrix_On_DEP_Vector(m, c);
    EXPECT_EQ(printed([&](FILE*) { Print_DEP_Vector(c); }), "(+\t,0\t,-∞:5)");
}

TEST_F(AflowDataTest, LoopTreeWalks)
{
    // A loop without children has height 1, so root > outer > inner gives 3.
    EXPECT_EQ(Loop_Height(&root), 3);
    EXPECT_EQ(Loop_Height(&inner), 1);
    // Static because the visitors are lambdas without captures, and such a lambda can still reach
    // a variable of static storage.
    static std::string seen;
    seen.clear();
    // Height 1 selects the loops without children, 2 and 3. The walk from height 2 upwards then
    // gives the other two, root first; root has number 0.
    Walk_Loops_Up_To_Height(&root, [](Loop* l) { seen += std::to_string(l->LoopNumber); }, 1);
    EXPECT_EQ(seen, "23");
    seen.clear();
    Walk_Loops_From_Height(&root, [](Loop* l) { seen += std::to_string(l->LoopNumber); }, 2);
    EXPECT_EQ(seen, "01");
    seen.clear();
    Walk_Loops_Post_Order(&root, [](Loop* l) { seen += std::to_string(l->LoopNumber); });
    // Children come before their parent: inner 2, outer 1, sibling 3, root 0.
    EXPECT_EQ(seen, "2130");
    int32_t same = -1;
    EXPECT_EQ(Common_Outer_Loop(&inner, &sibling, &same), &root);
    // The last argument tells whether both loops are the same one. It starts at -1 so that a
    // missing store would show.
    EXPECT_EQ(same, 0);
    EXPECT_EQ(Common_Outer_Loop(&inner, &inner, &same), &inner);
    EXPECT_EQ(same, 1);
    EXPECT_TRUE(Loop_Is_Within(&inner, &root));
    EXPECT_FALSE(Loop_Is_Within(&sibling, &outer));
    EXPECT_FALSE(Loop_Is_Within(nullptr, &outer));
    // The result is not negative whatever the signs, and a zero operand gives the absolute value
    // of the other.
    EXPECT_EQ(Gcd(-12, 18), 6);
    EXPECT_EQ(Gcd(-7, 0), 7);
}

TEST_F(AflowDataTest, OutOfRangeRequestsAreInternalErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Each statement runs in a child process, which must exit with code 11; the text is matched
    // against its error output, and an empty pattern accepts anything. The levels 127 and -1 lie
    // beyond the two ends of the range.
    EXPECT_EXIT(Create_ENF_Linear_Part(0, 127), ::testing::ExitedWithCode(11), "Requested nest levels are out of range.");
    EXPECT_EXIT(Create_ENF_Nonlinear_Part(-1, 3), ::testing::ExitedWithCode(11), "Requested nest levels are out of range.");
    EXPECT_EXIT(Create_SNF_Vector(127), ::testing::ExitedWithCode(11), "Requested dimension is out of range.");
    // The lower end 2 is above the upper end 1, which is refused.
    EXPECT_EXIT(
        {
            DEP_Vector* v = Create_DEP_Vector(1);
            Set_DEP_Vector_Element(v, 1, 2, 1);
        },
        ::testing::ExitedWithCode(11), "");
    // This loop has no parent, so climbing from it cannot meet the tree of inner.
    Loop orphan {};
    orphan.NestLevelInScope = 1;
    int32_t same = 0;
    EXPECT_EXIT(Common_Outer_Loop(&inner, &orphan, &same), ::testing::ExitedWithCode(11), "");
}

} // namespace

namespace {

TEST_F(AflowDataTest, FormsBackToIL)
{
    // Starts from the type of an ordinary node and overwrites code and attribute with those of a
    // 4-byte signed integer, so that i_var has a complete type before nodes are built from it.
    i_var.Type = IL_GetNodeType(IrFixture::leaf(IL_TEMP));
    uint32_t attribute = 0;
    i_var.Type.TypeCode = (uint32_t)Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
    i_var.Type.Attribute = attribute;
    // The expected tree for 1 + 2i is an addition with the product on the left and the constant on
    // the right; inside the product the index is the second operand.
    ILNode* n = Make_Node_Of_ENF(linear(1, 2, &inner));
    ASSERT_EQ(IL_Kind(n), IL_ADD);
    EXPECT_EQ(IL_Kind(IL_Op(n, 1)), IL_MUL);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(n, 1), 2)), IL_ID);
    EXPECT_EQ(IL_Kind(IL_Op(n, 2)), IL_CONST);
    ILNode* zero = Make_Node_Of_ENF(ENF_Zero);
    // Starts at -1 so that the 0 read back must have been stored by the call.
    int64_t v = -1;
    EXPECT_EQ(IL_Kind(zero), IL_CONST);
    EXPECT_TRUE(Hopt_GetIntConstValue(zero, &v));
    EXPECT_EQ(v, 0);
}

} // namespace

#include "ANALYZE/AFLOW/aflow_snf.h"

namespace {

TEST_F(AflowDataTest, SubscriptsLocalisedToTheirLoop)
{
    DictSymbol tmpl {};
    tmpl.Ident = Dict_NewName("k");
    Object k_var {};
    k_var.Kind = OBJ_SCALAR;
    k_var.Symbol = Dict_NewSymbol(&tmpl);
    // outer needs a control variable here so that its index has a name once it turns into a term.
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Control_Variable = &k_var;
    Set_Loop_Info(&outer, li);
    /* 1 + k + 2i in the inner loop: k becomes a term of the inner loop */
    ENF* e = linear(1, 2, &inner);
    ENF* k = ENF_Of_Loop_Index(&outer);
    ENF* sum = ENF_Add_Multiple(1, k, e);
    ENF* local = Localize_ENF_To_Loop(sum, &inner);
    ASSERT_NE(local, nullptr);
    // In the printed form k now follows the linear part, and the coefficient at level 1 reads 0:
    // the index of outer has moved to the nonlinear part.
    EXPECT_EQ(printed([&](FILE*) { Print_ENF(local); }), "1+2*i+k");
    EXPECT_EQ(ENF_Coeff_Of_Loop_Var(local, 1), 0);
    /* the same sum again reuses the term */
    ENF* again = Localize_ENF_To_Loop(sum, &inner);
    // Equal terms must be the same object, because term lists merge by address.
    EXPECT_EQ(again->Nonlinear_Part->Entry[0]->Entry[0].Term, local->Nonlinear_Part->Entry[0]->Entry[0].Term);
    /* a form that starts at the loop's own level stays */
    EXPECT_EQ(Localize_ENF_To_Loop(e, &inner), nullptr);
    // A null result means that there was nothing to change, which also holds for the unknown form.
    EXPECT_EQ(Localize_ENF_To_Loop(ENF_Unknown, &inner), nullptr);
}

} // namespace

namespace {

/* Products of forms inside the nest outer > inner: n is a term of outer,
 * m one of inner, v a term that varies in inner; a product of two
 * symbolic terms is one term of the deeper loop. */
TEST_F(AflowDataTest, ProductsOfTwoSymbolicTerms)
{
    Loop_Info_Of_AFLOW* outer_info = Create_Default_Loop_Info();
    Set_Loop_Info(&outer, outer_info);
    Loop_Info_Of_AFLOW* inner_info = Loop_Info_Of(&inner);
    // Makes an identifier node with a symbol and a 4-byte signed integer type, to stand as the
    // expression of a term.
    auto named_leaf = [](const char* name) {
        DictSymbol tmpl {};
        tmpl.Ident = Dict_NewName(name);
        ILNode* leaf = IL_NewNode(IL_ID);
        IL_SetWordPtr(leaf, IL_WORD_SYMBOL, Dict_NewSymbol(&tmpl));
        uint32_t attribute = 0;
        const uint32_t code = (uint32_t)Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
        IL_SetNodeType(leaf, attribute, code);
        return leaf;
    };
    Invariant_Term n { nullptr, named_leaf("n"), nullptr }, m { nullptr, named_leaf("m"), nullptr };
    // stray is put on no loop's list, unlike the other three, so a search along the nest cannot
    // find it.
    Invariant_Term v { nullptr, named_leaf("v"), nullptr }, stray { nullptr, named_leaf("s"), nullptr };
    outer_info->Invariant_Terms = &n;
    inner_info->Invariant_Terms = &m;
    inner_info->Varying_Terms = &v;
    // The current loop decides where products may be stored. The state is shared, so it is put
    // back at the end of the test.
    const SNF_Work_State saved = SNF_Work;
    SNF_Work.Current_Loop = &inner;
    AFLOW_Context.Top_Loop = &outer;
    // Levels are counted from outer, the top of the nest, which stands at level 1.
    AFLOW_Context.Base_Level = 1;
    /* c + k * term at the level */
    auto term = [&](int32_t c, int32_t k, Invariant_Term* t, int32_t level) {
        ENF* e = Create_ENF();
        e->Constant = c;
        e->Nonlinear_Part = Create_ENF_Nonlinear_Part(level, level);
        ENF_Term_List* l = Create_ENF_Term_List(1);
        l->Entry[0] = { k, t };
        e->Nonlinear_Part->Entry[0] = l;
        return e;
    };
    // The symbolic part is multiplied out and the product term goes to the deeper level:
    // (1+2n)*(3m) gives 3m + 6nm at level 2. The first four cases succeed and the rest must be
    // unknown; in the last, 65536 * 65536 is 2^32.
    struct Case {
        const char* what;
        ENF *a, *b;
        const char* product; /* null: ENF_Unknown */
        int32_t level;       /* of the product term */
    } cases[] = {
        { "(1+2n)*(3m)", term(1, 2, &n, 1), term(0, 3, &m, 2), "3*m+6*(n * m)", 2 },
        { "(2n)*(4+3n)", term(0, 2, &n, 1), term(4, 3, &n, 1), "8*n+6*(n * n)", 1 },
        { "m*n", term(0, 1, &m, 2), term(0, 1, &n, 1), "(m * n)", 2 },
        { "(-1-m)*(-n)", term(-1, -1, &m, 2), term(0, -1, &n, 1), "n+(m * n)", 2 },
        { "a varying factor", term(0, 1, &n, 1), term(2, 1, &v, 3), nullptr, 0 },
        { "a term of no loop on the way", term(0, 1, &stray, 1), term(0, 1, &m, 2), nullptr, 0 },
        { "a term at another level", term(0, 1, &n, 2), term(0, 1, &m, 2), nullptr, 0 },
        { "a linear factor", linear(0, 1, &inner), term(0, 1, &m, 2), nullptr, 0 },
        { "coefficients beyond 32 bits", term(0, 65536, &n, 1), term(0, 65536, &m, 2), nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ENF* p = ENF_Multiply(c.a, c.b);
        if (!c.product) {
            EXPECT_EQ(p, ENF_Unknown);
            continue;
        }
        ASSERT_NE(p, ENF_Unknown);
        EXPECT_EQ(printed([&](FILE*) { Print_ENF(p); }), c.product);
        // The product must be recorded at the level of the deeper of the two loops.
        EXPECT_EQ(p->Nonlinear_Part->High_Level, c.level);
        EXPECT_EQ(p->Linear_Part, nullptr);
    }
    /* the product term is kept once, in the deeper loop's list */
    int32_t inner_terms = 0, outer_terms = 0;
    for (const Invariant_Term* t = inner_info->Invariant_Terms; t; t = t->Next)
        ++inner_terms;
    for (const Invariant_Term* t = outer_info->Invariant_Terms; t; t = t->Next)
        ++outer_terms;
    // Factor order matters, so n * m and m * n are separate terms. The third and fourth case both
    // need m * n and share it, which keeps the count at 3.
    EXPECT_EQ(inner_terms, 3); /* m, n*m, m*n */
    EXPECT_EQ(outer_terms, 2); /* n, n*n */
    /* outside a nest there is no loop to hold a product */
    SNF_Work.Current_Loop = nullptr;
    EXPECT_EQ(ENF_Multiply(term(0, 1, &n, 1), term(0, 1, &m, 2)), ENF_Unknown);
    SNF_Work = saved;
}

} // namespace

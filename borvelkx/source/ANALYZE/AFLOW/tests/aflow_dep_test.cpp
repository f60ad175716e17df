// The dependence test's narrowing of a vector by the subscripts of two
// references in one loop, the levels of a vector kept lexicographically
// non-negative, the saturated distance arithmetic, and the size limit and
// merging of a dependence vector set.  Expected values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

struct AflowDepTest : AflowLoopFixture {
    /* c + k * i; a constant when k is 0 */
    SNF_Vector* subscript(int32_t k, int32_t c)
    {
        SNF_Vector* v = Create_SNF_Vector(1);
        if (k == 0)
            v->Element[0] = Create_ENF_Constant(c);
        else {
            ENF* index = ENF_Of_Loop_Index(&loop);
            v->Element[0] = ENF_Add_Multiple(k, index, ENF_Zero);
            v->Element[0]->Constant = c;
        }
        return v;
    }

    static DEP_Vector* vector_of(std::initializer_list<std::pair<int32_t, int32_t>> levels)
    {
        DEP_Vector* v = Create_DEP_Vector((int32_t)levels.size());
        int32_t k = 0;
        for (auto [lo, hi] : levels) {
            v->Element[k].Min_Distance = lo;
            v->Element[k].Max_Distance = hi;
            ++k;
        }
        return v;
    }
};

TEST_F(AflowDepTest, SubscriptNarrowingInOneLoop)
{
    struct Case {
        const char* name;
        int32_t step, k1, c1, k2, c2;
        bool independent, exact;
        const char* level;
        bool moving_start = false; /* the start changes within the nest */
    };
    const Case cases[] = {
        { "a[2i] / a[2i+1]", 1, 2, 0, 2, 1, true, false, "" },
        { "a[2i] / a[2i+1], a start that moves", 1, 2, 0, 2, 1, true, false, "", true },
        { "step 2, a start that moves: a[i] / a[i-1]", 2, 1, 0, 1, -1, false, false, "[-inf,+inf]", true },
        { "step 2, a start that moves: a[i] / a[i-2]", 2, 1, 0, 1, -2, false, false, "[-inf,+inf]", true },
        { "a start that moves: a[i] / a[i-1]", 1, 1, 0, 1, -1, false, true, "[1,1]", true },
        { "step 2: a[i] / a[i-1]", 2, 1, 0, 1, -1, true, false, "" },
        { "step 2: a[i] / a[i-2]", 2, 1, 0, 1, -2, false, true, "[1,1]" },
        { "a[5] / a[7]", 1, 0, 5, 0, 7, true, false, "" },
        { "a[5] / a[5]", 1, 0, 5, 0, 5, false, true, "[-inf,+inf]" },
        { "a[i] / a[i-1]", 1, 1, 0, 1, -1, false, true, "[1,1]" },
        { "a[i] / a[i+1]: negative distance", 1, 1, 0, 1, 1, true, false, "" },
        { "a[i] / a[i]", 1, 1, 0, 1, 0, false, true, "[0,0]" },
        { "a[2i] / a[i]: other coefficients", 1, 2, 0, 1, 0, false, false, "[-inf,+inf]" },
        { "a[i] / a[10]: beyond the upper bound", 1, 1, 0, 0, 10, true, false, "" },
        { "a[i] / a[9]: within the bounds", 1, 1, 0, 0, 9, false, false, "[-inf,+inf]" },
        { "a[-1] / a[i]: below the lower bound", 1, 0, -1, 1, 0, true, false, "" },
        { "a[i+3] / a[2]: below the lower bound", 1, 1, 3, 0, 2, true, false, "" },
        { "a[i+3] / a[4]: within the bounds", 1, 1, 3, 0, 4, false, false, "[-inf,+inf]" },
        { "a[-i] / a[1]: beyond the negated bound", 1, -1, 0, 0, 1, true, false, "" },
    };
    for (const Case& c : cases) {
        set_loop(c.step);
        if (c.moving_start)
            Loop_Info_Of(&loop)->Flags &= ~LI_Lower_Bound_Is_INV;
        AFLOW_Context.Dependence_Possible = 1;
        DEP_Vector* v = New_Unbounded_DEP_Vector(1, &loop);
        bool independent = false, improvable = false, exact = false;
        Narrow_By_Subscripts(v, subscript(c.k1, c.c1), subscript(c.k2, c.c2), &independent, &improvable, &exact);
        EXPECT_EQ(independent, c.independent) << c.name;
        if (!c.independent) {
            EXPECT_EQ(exact, c.exact) << c.name;
            EXPECT_EQ(range(v, 1), c.level) << c.name;
        }
    }
}

TEST_F(AflowDepTest, TriangularNest)
{
    /* for (i = 0; i <= 9; i++) for (j = i + 1; j <= 9; j++): a[j] against a[i] */
    set_loop(1);
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    loop.LoopFlags = 0;
    inner.NestLevelInScope = 2;
    inner.LoopNumber = 2;
    inner.LoopFlags = 1u << 4;
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Increment = Create_ENF_Constant(1);
    li->Flags |= LI_Increment_Is_Const | LI_Increment_Is_Positive;
    ENF* i_plus_1 = ENF_Of_Loop_Index(&loop);
    i_plus_1->Constant = 1;
    li->Lower_Bound = Make_Single_Bound(i_plus_1, 1);
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound = Make_Single_Bound(Create_ENF_Constant(9), 1);
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    Set_Loop_Info(&inner, li);
    AFLOW_Context.Innermost_Loop = AFLOW_Context.Common_Loop = AFLOW_Context.Loop1 = AFLOW_Context.Loop2 = &inner;
    AFLOW_Context.Innermost_Level = AFLOW_Context.Common_Level = 2;
    AFLOW_Context.Vector_Levels = 2;
    auto index_of = [](Loop* l) {
        SNF_Vector* v = Create_SNF_Vector(1);
        v->Element[0] = ENF_Of_Loop_Index(l);
        return v;
    };
    bool independent = false, improvable = false, exact = false;
    DEP_Vector* v = New_Unbounded_DEP_Vector(2, &inner);
    Narrow_By_Subscripts(v, index_of(&inner), index_of(&loop), &independent, &improvable, &exact);
    EXPECT_FALSE(independent);
    EXPECT_FALSE(exact);
    EXPECT_EQ(range(v, 1), "[1,+inf]");
    EXPECT_EQ(range(v, 2), "[1,+inf]");
    /* the other order would run backwards in i: no dependence this way */
    DEP_Vector* w = New_Unbounded_DEP_Vector(2, &inner);
    Narrow_By_Subscripts(w, index_of(&loop), index_of(&inner), &independent, &improvable, &exact);
    EXPECT_TRUE(independent);
    Set_Loop_Info(&inner, nullptr);
    loop.FirstChildLoop = nullptr;
}

TEST_F(AflowDepTest, VectorsStayLexicographicallyNonNegative)
{
    AFLOW_Context.Vector_Levels = 2;
    /* level 2 wholly negative under a level 1 that may be positive: level 1
     * must be, the pair stays dependent */
    DEP_Vector* v = vector_of({ { 0, DEP_Distance_Plus_Infinity }, { DEP_Distance_Minus_Infinity, 5 } });
    EXPECT_FALSE(Narrow_DEP_Level(v, 2, -3, -1, true));
    EXPECT_EQ(range(v, 1), "[1,+inf]");
    EXPECT_EQ(range(v, 2), "[-3,-1]");
    EXPECT_EQ(v->Element[1].Flags & (Level_Exact | Level_Narrowed), Level_Exact | Level_Narrowed);
    /* under a level 1 that is [0, 0] it is no dependence in this order */
    DEP_Vector* w = vector_of({ { 0, 0 }, { DEP_Distance_Minus_Infinity, 5 } });
    EXPECT_TRUE(Narrow_DEP_Level(w, 2, -2, -2, true));
    /* a range that misses the level's */
    DEP_Vector* x = vector_of({ { 2, 4 } });
    EXPECT_TRUE(Narrow_DEP_Level(x, 1, 5, 7, false));
    /* a loop around the nest runs both references in one iteration */
    EXPECT_FALSE(Narrow_DEP_Level(x, 0, 0, 0, true));
    EXPECT_EQ(AFLOW_Context.Dependence_Possible, 1);
    EXPECT_TRUE(Narrow_DEP_Level(x, 0, 1, 1, true));
    EXPECT_EQ(AFLOW_Context.Dependence_Possible, 0);
    /* a second request of another range clears the exact mark */
    DEP_Vector* y = vector_of({ { DEP_Distance_Minus_Infinity, DEP_Distance_Plus_Infinity } });
    EXPECT_FALSE(Narrow_DEP_Level(y, 1, 0, 3, true));
    EXPECT_NE(y->Element[0].Flags & Level_Exact, 0);
    EXPECT_FALSE(Narrow_DEP_Level(y, 1, 1, 3, true));
    EXPECT_EQ(y->Element[0].Flags & Level_Exact, 0);
    EXPECT_EQ(range(y, 1), "[1,3]");
}

TEST_F(AflowDepTest, SaturatedDistances)
{
    const int32_t P = DEP_Distance_Plus_Infinity, M = DEP_Distance_Minus_Infinity;
    EXPECT_EQ(Saturated_Multiply(0, P), 0);
    EXPECT_EQ(Saturated_Multiply(-2, P), M);
    EXPECT_EQ(Saturated_Multiply(3, M), M);
    EXPECT_EQ(Saturated_Multiply(-3, 7), -21);
    EXPECT_EQ(Saturated_Multiply(2, 600000000), P);
    EXPECT_EQ(Saturated_Add(P, M, M), M);
    EXPECT_EQ(Saturated_Add(M, P, P), P);
    EXPECT_EQ(Saturated_Add(5, -7, P), -2);
    EXPECT_EQ(Saturated_Add(1073741821, 1, P), P);
    DEP_Range acc { 1, 2 };
    Add_Scaled_Distance_Range(-2, DEP_Range { 1, 3 }, &acc);
    EXPECT_EQ(acc.Min, -5);
    EXPECT_EQ(acc.Max, 0);
    Add_Scaled_Distance_Range(1, DEP_Range { 0, P }, &acc);
    EXPECT_EQ(acc.Max, P);
}

TEST_F(AflowDepTest, SetLimitAndMerging)
{
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    /* (k, k) for k = 1 .. 124: no two merge, since they differ at both levels */
    for (int32_t k = 1; k <= 124; ++k)
        Insert_DEP_Vector_Into_Set(vector_of({ { k, k }, { k, k } }), set);
    EXPECT_EQ(set->Count, DEP_Vector_Set_Limit);
    EXPECT_EQ(set->Flags & 1, 1);
    EXPECT_EQ(range(set->First, 1), "[1,124]");
    EXPECT_EQ(range(set->First, 2), "[1,124]");
    EXPECT_EQ(range(set->Last, 1), "[123,123]");

    /* one level apart merge into their hull; other directions stay apart */
    DEP_Vector_Set* s = Create_DEP_Vector_Set();
    Insert_DEP_Vector_Into_Set(vector_of({ { 1, 2 }, { 0, 0 } }), s);
    Insert_DEP_Vector_Into_Set(vector_of({ { 4, 5 }, { 0, 0 } }), s);
    EXPECT_EQ(s->Count, 1);
    EXPECT_EQ(range(s->First, 1), "[1,5]");
    Insert_DEP_Vector_Into_Set(vector_of({ { 1, 2 }, { 1, 3 } }), s);
    EXPECT_EQ(s->Count, 2);
    /* one inside the other */
    Insert_DEP_Vector_Into_Set(vector_of({ { 2, 2 }, { 2, 3 } }), s);
    EXPECT_EQ(s->Count, 2);
    EXPECT_EQ(range(s->Last, 2), "[1,3]");
}

TEST_F(AflowDepTest, DirectionSplitDropsZeroVectors)
{
    /* the single loop is the common loop: a zero distance needs the first
     * reference before the second, which two absent references are not */
    AFLOW_Context.Ref1 = AFLOW_Context.Ref2 = nullptr;
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    Add_DEP_Vector_By_Ranges(vector_of({ { 0, 0 } }), set);
    EXPECT_EQ(set->Count, 0);
    Add_DEP_Vector_By_Ranges(vector_of({ { -2, 3 } }), set);
    ASSERT_EQ(set->Count, 1);
    EXPECT_EQ(range(set->First, 1), "[1,3]");
}

/* c + k * i + t * n, with i the index of the loop and n an invariant term
 * of the level */
ENF* symbolic(Loop* loop, Invariant_Term* n, int32_t k, int32_t t, int32_t c, int32_t level = 1)
{
    ENF* e = k ? ENF_Add_Multiple(k, ENF_Of_Loop_Index(loop), ENF_Zero) : Create_ENF_Constant(0);
    e->Constant = c;
    if (t) {
        e->Nonlinear_Part = Create_ENF_Nonlinear_Part(level, level);
        ENF_Term_List* l = Create_ENF_Term_List(1);
        l->Entry[0].Coefficient = t;
        l->Entry[0].Term = n;
        e->Nonlinear_Part->Entry[0] = l;
    }
    return e;
}

SNF_Vector* vector_of_enf(ENF* e)
{
    SNF_Vector* v = Create_SNF_Vector(1);
    v->Element[0] = e;
    return v;
}

TEST_F(AflowDepTest, LoopSteppingByAnInvariantTerm)
{
    /* for (i = 0; i <= 9; i += u * n): subscripts k * i + t * n + c */
    Invariant_Term n {}, m {};
    struct Case {
        const char* name;
        int32_t u; /* the step's multiple of n */
        int32_t k1, t1, c1;
        Invariant_Term* other; /* the term of the second subscript */
        int32_t k2, t2, c2;
        bool independent, exact;
        const char* level;
    };
    const Case cases[] = {
        { "a[i+n] / a[i], step n: one iteration", 1, 1, 1, 0, &n, 1, 0, 0, false, true, "[1,1]" },
        { "a[i+2n] / a[i], step n", 1, 1, 2, 0, &n, 1, 0, 0, false, true, "[2,2]" },
        { "a[i] / a[i+n], step n: backwards", 1, 1, 0, 0, &n, 1, 1, 0, true, false, "" },
        { "a[i+n] / a[i], step 2n: between iterations", 2, 1, 1, 0, &n, 1, 0, 0, true, false, "" },
        { "a[2i+2n] / a[2i], step n", 1, 2, 2, 0, &n, 2, 0, 0, false, true, "[1,1]" },
        { "a[2i+n] / a[2i], step n: odd multiple", 1, 2, 1, 0, &n, 2, 0, 0, true, false, "" },
        { "a[i+4n] / a[i+2n], step 2n", 2, 1, 4, 0, &n, 1, 2, 0, false, true, "[1,1]" },
        { "a[i] / a[i+m], step n: another term", 1, 1, 0, 0, &m, 1, 1, 0, false, false, "[-inf,+inf]" },
        { "a[i+n+1] / a[i], step n: other constants", 1, 1, 1, 1, &n, 1, 0, 0, false, false, "[-inf,+inf]" },
        { "a[i+n] / a[2i], step n: other coefficients", 1, 1, 1, 0, &n, 2, 0, 0, false, false, "[-inf,+inf]" },
    };
    for (const Case& c : cases) {
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Increment = symbolic(&loop, &n, 0, c.u, 0);
        Set_Loop_Info(&loop, li);
        AFLOW_Context.Dependence_Possible = 1;
        DEP_Vector* v = New_Unbounded_DEP_Vector(1, &loop);
        bool independent = false, improvable = false, exact = false;
        /* the first subscript's term is n; the second's is the case's */
        ENF* e1 = symbolic(&loop, &n, c.k1, c.t1, c.c1);
        ENF* e2 = symbolic(&loop, c.other, c.k2, c.t2, c.c2);
        Narrow_By_Subscripts(v, vector_of_enf(e1), vector_of_enf(e2), &independent, &improvable, &exact);
        EXPECT_EQ(independent, c.independent) << c.name;
        if (!c.independent) {
            EXPECT_EQ(exact, c.exact) << c.name;
            EXPECT_EQ(range(v, 1), c.level) << c.name;
        }
    }
}

TEST_F(AflowDepTest, InnerStepChangedByTheOuterLoop)
{
    /* for (i = 0; i <= 9; i++) { n = ...; for (j = 0; j <= 9; j += n) ... }
     * with a[j+n] against a[j]: n is a term of the inner level only, so the
     * inner distance is not one iteration in every pair of outer iterations */
    set_loop(1);
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    inner.NestLevelInScope = 2;
    inner.LoopNumber = 2;
    Invariant_Term n {};
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Increment = symbolic(&inner, &n, 0, 1, 0, 2);
    Set_Loop_Info(&inner, li);
    AFLOW_Context.Innermost_Loop = AFLOW_Context.Common_Loop = AFLOW_Context.Loop1 = AFLOW_Context.Loop2 = &inner;
    AFLOW_Context.Innermost_Level = AFLOW_Context.Common_Level = 2;
    AFLOW_Context.Vector_Levels = 2;
    bool independent = false, improvable = false, exact = false;
    DEP_Vector* v = New_Unbounded_DEP_Vector(2, &inner);
    SNF_Vector* j_plus_n = vector_of_enf(symbolic(&inner, &n, 1, 1, 0, 2));
    SNF_Vector* j = vector_of_enf(symbolic(&inner, &n, 1, 0, 0, 2));
    Narrow_By_Subscripts(v, j_plus_n, j, &independent, &improvable, &exact);
    EXPECT_FALSE(independent);
    EXPECT_FALSE(exact);
    EXPECT_EQ(range(v, 2), "[-inf,+inf]");
    /* the same term set before the nest: one iteration apart */
    Free_ENF(li->Increment);
    li->Increment = symbolic(&inner, &n, 0, 1, 0, 1);
    DEP_Vector* w = New_Unbounded_DEP_Vector(2, &inner);
    j_plus_n = vector_of_enf(symbolic(&inner, &n, 1, 1, 0, 1));
    Narrow_By_Subscripts(w, j_plus_n, j, &independent, &improvable, &exact);
    EXPECT_FALSE(independent);
    EXPECT_TRUE(exact);
    EXPECT_EQ(range(w, 2), "[1,1]");
    Set_Loop_Info(&inner, nullptr);
    loop.FirstChildLoop = nullptr;
}

struct AflowDirectiveTest : AflowDepTest {
    MemSection* section = nullptr;
    Object object {};
    DictSymbol symbol {}, other {};
    PseudoVecDirective vec {};
    ParallelDirective par {};
    Invariant_Term n {}, m {};

    void SetUp() override
    {
        AflowDepTest::SetUp();
        CreateMemSection(&section, "&AflowDirectiveTestMem");
        object.Symbol = &symbol;
        AFLOW_Context.Pair_Object = &object;
        opt_aflow_directive = 1;
    }
    void TearDown() override
    {
        opt_aflow_directive = 0;
        loop.PseudoVecDirective_ = nullptr;
        loop.ParallelDirective_ = nullptr;
        DeleteMemSection(section);
        AflowDepTest::TearDown();
    }
    HashTable* set_of(DictSymbol* s)
    {
        HashTable* t = HashCreate(4, section);
        HashInsert(t, reinterpret_cast<HashWord>(s), reinterpret_cast<HashWord>(s));
        return t;
    }
};

TEST_F(AflowDirectiveTest, IndependenceDeclaredByDirectives)
{
    struct Case {
        const char* name;
        bool option;
        int directive; /* 1 indep (all), 2 indep of the pair's array, 3 indep of another, 4 vector, 5 parallel indep */
        int32_t lo, hi;
        bool other_terms; /* the subscripts' nonlinear parts differ */
        int32_t term_level; /* 2: a term that varies in the loop */
        bool independent;
        const char* level;
    };
    const int32_t P = DEP_Distance_Plus_Infinity, M = DEP_Distance_Minus_Infinity;
    const Case cases[] = {
        { "option off", false, 1, M, P, false, 1, false, "[-inf,+inf]" },
        { "no directive", true, 0, M, P, false, 1, false, "[-inf,+inf]" },
        { "indep: a range becomes the same iteration", true, 1, M, P, false, 1, false, "[0,0]" },
        { "indep: one distance, equal terms, stays", true, 1, 2, 2, false, 1, false, "[2,2]" },
        { "indep: one distance, other terms", true, 1, 1, 1, true, 1, true, "" },
        { "indep of the pair's array", true, 2, 0, 3, false, 1, false, "[0,0]" },
        { "indep of another array", true, 3, 0, 3, false, 1, false, "[0,3]" },
        { "vector: the level narrows, never independent", true, 4, 1, 1, true, 1, false, "[1,1]" },
        { "vector: a range becomes the same iteration", true, 4, 1, 3, false, 1, false, "[0,0]" },
        { "parallel indep of the pair's array", true, 5, 1, 1, true, 1, true, "" },
        { "indep: one distance, the same varying term", true, 1, 1, 1, false, 2, false, "[1,1]" },
    };
    for (const Case& c : cases) {
        opt_aflow_directive = c.option;
        vec = {};
        par = {};
        loop.PseudoVecDirective_ = c.directive >= 1 && c.directive <= 4 ? &vec : nullptr;
        loop.ParallelDirective_ = c.directive == 5 ? &par : nullptr;
        if (c.directive == 1)
            vec.IndepAllSymbol = 1;
        if (c.directive == 2)
            vec.IndepSpecified = set_of(&symbol);
        if (c.directive == 3)
            vec.IndepSpecified = set_of(&other);
        if (c.directive == 4)
            vec.Vec = 1;
        if (c.directive == 5)
            par.IndepSet = set_of(&symbol);
        DEP_Vector* v = New_Unbounded_DEP_Vector(1, &loop);
        v->Element[0].Min_Distance = c.lo;
        v->Element[0].Max_Distance = c.hi;
        SNF_Vector* s1 = vector_of_enf(symbolic(&loop, &n, 1, 1, 0, c.term_level));
        SNF_Vector* s2 = vector_of_enf(symbolic(&loop, c.other_terms ? &m : &n, 1, 1, 0, c.term_level));
        EXPECT_EQ(Narrow_By_Directive(v, s1, s2), c.independent) << c.name;
        if (!c.independent) {
            EXPECT_EQ(range(v, 1), c.level) << c.name;
        }
    }
}

TEST_F(AflowDepTest, SubscriptsTellADistanceFromOneFixedBase)
{
    /* elements base[i] of named arrays and of pointers */
    DictSymbol a {}, b {};
    auto array_base = [](DictSymbol* s) {
        ILNode* n = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    };
    auto pointer = [](DictSymbol* s) {
        ILNode* n = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    };
    /* the pointer as an array of ints */
    DictSymbol ints {}, shorts {};
    auto cast = [](ILNode* p, DictSymbol* type) {
        ILNode* n = IL_NewNode(IL_ARRAY_CAST);
        ILNode* t = IL_NewNode(IL_ID);
        IL_SetWordPtr(t, IL_WORD_SYMBOL, type);
        IL_SetOp(n, 1, p);
        IL_SetParent(p, n);
        IL_SetOp(n, 2, t);
        IL_SetParent(t, n);
        return n;
    };
    /* the reference node of an element base[i] */
    auto element = [](ILNode* base) {
        ILNode* n = IL_NewNode(IL_SUBSCRIPT_INDEX);
        ILNode* ref = IL_NewNode(IL_OPT_ID);
        IL_SetOp(n, 1, base);
        IL_SetParent(base, n);
        IL_SetOp(n, 2, IL_NewNode(IL_CONST));
        IL_SetParent(IL_Op(n, 2), n);
        IL_SetOp(n, 3, ref);
        IL_SetParent(ref, n);
        return ref;
    };
    struct Case {
        const char* name;
        ILNode* ref1;
        ILNode* ref2;
        Loop* nest;
        bool same;
    };
    ILNode* a_elem = element(array_base(&a));
    const Case cases[] = {
        { "a[i] / a[i-1]", element(array_base(&a)), element(array_base(&a)), &loop, true },
        { "one reference with itself", a_elem, a_elem, &loop, true },
        { "a[i] / b[i-1]: two arrays of one Object", element(array_base(&a)), element(array_base(&b)), &loop, false },
        { "p[i] / q[i-1]: two pointers", element(pointer(&a)), element(pointer(&b)), &loop, false },
        { "p[i] / p[i-1]: a pointer the analysis cannot follow", element(pointer(&a)), element(pointer(&a)), &loop,
          false },
        { "a[i] / p[i-1]: an array and a pointer", element(array_base(&a)), element(pointer(&a)), &loop, false },
        { "no nest", element(array_base(&a)), element(array_base(&a)), nullptr, false },
        { "((int *)a)[i] / ((int *)a)[i-1]", element(cast(array_base(&a), &ints)),
          element(cast(array_base(&a), &ints)), &loop, true },
        { "((int *)a)[i] / ((short *)a)[i-1]", element(cast(array_base(&a), &ints)),
          element(cast(array_base(&a), &shorts)), &loop, false },
        { "((int *)a)[i] / ((int *)b)[i-1]", element(cast(array_base(&a), &ints)),
          element(cast(array_base(&b), &ints)), &loop, false },
        { "((int *)p)[i] / ((int *)q)[i-1]", element(cast(pointer(&a), &ints)), element(cast(pointer(&b), &ints)),
          &loop, false },
        { "((int *)a)[i] / a[i-1]", element(cast(array_base(&a), &ints)), element(array_base(&a)), &loop, false },
        { "a reference outside an element", element(array_base(&a)), IL_NewNode(IL_OPT_ID), &loop, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element_Bases_Are_Same(c.ref1, c.ref2, c.nest), c.same) << c.name;
}

TEST_F(AflowDepTest, TripletDummyLoopsGoWithTheirTable)
{
    /* two references with chains of one and two dummy loops */
    MemSection* section = nullptr;
    CreateMemSection(&section, "&AflowTripletTestMem");
    AFLOW_Hash_Table = HashCreate(4, section);
    Loop d1 {}, d2 {}, d3 {};
    ILNode* r1 = IL_NewNode(IL_OPT_ID);
    ILNode* r2 = IL_NewNode(IL_OPT_ID);
    auto chain = [](std::initializer_list<Loop*> loops) {
        Triplet_Cell* head = nullptr;
        Triplet_Cell** tail = &head;
        for (Loop* l : loops) {
            Set_Loop_Info(l, Create_Default_Loop_Info());
            *tail = Create_Triplet_Cell();
            (*tail)->Dummy_Loop = l;
            tail = &(*tail)->Next;
        }
        return head;
    };
    HashInsert(AFLOW_Hash_Table, reinterpret_cast<HashWord>(r1), reinterpret_cast<HashWord>(chain({ &d1 })));
    HashInsert(AFLOW_Hash_Table, reinterpret_cast<HashWord>(r2), reinterpret_cast<HashWord>(chain({ &d2, &d3 })));
    Free_Triplet_Dummy_Loops(&loop);
    for (Loop* l : { &d1, &d2, &d3 })
        EXPECT_EQ(Loop_Info_Of(l), nullptr);
    EXPECT_EQ(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(r1)), 0u);
    EXPECT_EQ(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(r2)), 0u);
    EXPECT_EQ(AFLOW_Context.Top_Loop, nullptr);
    AFLOW_Hash_Table = nullptr;
    DeleteMemSection(section);
}

TEST_F(AflowDepTest, SetUpdateFromAChainOfRefBlocks)
{
    /* the fixture's loop with one inner loop; an Object referenced in the
     * loop, in the inner loop and in the scope's root */
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    inner.NestLevelInScope = 2;
    BBlock b_loop {}, b_inner {}, b_root {};
    ExtendedBBlock x_loop {}, x_inner {}, x_root {};
    b_loop.Ext = &x_loop;
    b_inner.Ext = &x_inner;
    b_root.Ext = &x_root;
    x_loop.BelongingLoop = &loop;
    x_inner.BelongingLoop = &inner;
    x_root.BelongingLoop = &root;
    Object o {};
    o.Kind = OBJ_ARRAY;
    RefBlock r_root {}, r_loop {}, r_inner {};
    for (auto [rb, b] : { std::pair { &r_root, &b_root }, { &r_loop, &b_loop }, { &r_inner, &b_inner } }) {
        rb->Object = &o;
        rb->BBlock = b;
        /* only read, and with its references omitted: no pair to test */
        rb->RefBlockFlags = RBF_RefPointIsOmitted;
        RB_SetKind(rb, USE_ONLY);
    }
    r_root.NextRefBlockOfObject = &r_loop;
    r_loop.NextRefBlockOfObject = &r_inner;

    DEP_Object_Record* records = Collect_Referenced_Objects_Of_RefBlocks(&loop, &r_root);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->Next, nullptr);
    ASSERT_NE(records->RefBlocks, nullptr);
    EXPECT_EQ(records->RefBlocks->RefBlock, &r_inner) << "newest first";
    ASSERT_NE(records->RefBlocks->Next, nullptr);
    EXPECT_EQ(records->RefBlocks->Next->RefBlock, &r_loop);
    EXPECT_EQ(records->RefBlocks->Next->Next, nullptr) << "the root's RefBlock lies outside the loop";
    EXPECT_EQ(records->Outer_Loop, &loop);
    EXPECT_EQ(records->Deepest_Loop, &inner);
    Free_Object_Records(records);

    /* both loops name a control variable: nothing to test, no vector */
    Object i {}, j {};
    set_loop(1);
    Loop_Info_Of(&loop)->Control_Variable = &i;
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Control_Variable = &j;
    Set_Loop_Info(&inner, li);
    DEP_Vector_Set* set = Update_DEP_Vector_Set(&r_root, &loop);
    EXPECT_EQ(set->Count, 0);
    EXPECT_EQ(AFLOW_Context.HOPT_Mode, 0);
    EXPECT_EQ(AFLOW_Context.Vector_Levels, 2);
    /* the inner loop names none: every pair may depend at any distance */
    li->Control_Variable = nullptr;
    set = Update_DEP_Vector_Set(&r_root, &loop);
    ASSERT_EQ(set->Count, 1);
    EXPECT_TRUE(DEP_Vector_Is_Unbounded(set->First));
    EXPECT_EQ(set->First->Dimension, 2);
    Set_Loop_Info(&inner, nullptr);
    loop.FirstChildLoop = nullptr;
}

TEST_F(AflowDepTest, DistancesOfReferencesAroundAnInnerLoop)
{
    /* the level of a loop below the common loop, from the places of the two
     * references: lower (final): the loop's first (last) index is settled */
    enum { I = POSITION_INSIDE, B = POSITION_BEFORE, A = POSITION_AFTER };
    struct Case {
        const char* name;
        int32_t p1, p2;
        bool lower, final, runs;
        const char* level;
    };
    const Case cases[] = {
        { "inside, inside", I, I, true, true, true, "[-inf,+inf]" },
        { "inside, before", I, B, true, false, false, "[-inf,0]" },
        { "inside, before, first index unsettled", I, B, false, true, true, "[-inf,+inf]" },
        { "inside, after", I, A, false, true, false, "[0,+inf]" },
        { "before, inside", B, I, true, false, false, "[0,+inf]" },
        { "before, before", B, B, true, false, false, "[0,0]" },
        { "before, after", B, A, false, true, false, "[0,+inf]" },
        { "before, after, the loop runs", B, A, false, true, true, "[1,+inf]" },
        { "before, after, last index unsettled", B, A, true, false, true, "[-inf,+inf]" },
        { "after, inside", A, I, false, true, false, "[-inf,0]" },
        { "after, before", A, B, false, true, false, "[-inf,0]" },
        { "after, before, the loop runs", A, B, false, true, true, "[-inf,-1]" },
        { "after, after", A, A, false, true, false, "[0,0]" },
        { "after, after, last index unsettled", A, A, true, false, true, "[-inf,+inf]" },
    };
    for (const Case& c : cases) {
        int32_t lo = 0, hi = 0;
        Location_Distance_Range(c.p1, c.p2, c.lower, c.final, c.runs, &lo, &hi);
        DEP_Vector* v = vector_of({ { lo, hi } });
        EXPECT_EQ(range(v, 1), c.level) << c.name;
    }
}

TEST_F(AflowDepTest, ObjectsIndependentInAnOuterLoopsModel)
{
    /* the fixture's loop (level 1) with an inner loop (level 2); the pair is
     * one reference with itself, so it never comes before itself */
    Loop inner {};
    inner.ParentLoop = &loop;
    loop.FirstChildLoop = &inner;
    inner.NestLevelInScope = 2;
    Object o {}, other {};
    ILNode* r = IL_NewNode(IL_OPT_ID);
    AFLOW_Context.Ref1 = AFLOW_Context.Ref2 = r;
    AFLOW_Context.Pair_Object = &o;
    struct Level {
        int32_t lo, hi;
        bool used;
    };
    struct Case {
        const char* name;
        Object* listed;   /* null: nothing listed */
        bool inner_entry; /* the entry names the inner loop */
        std::vector<Level> levels;
        bool independent;
        const char* ranges;
    };
    const int32_t inf = DEP_Distance_Plus_Infinity, ninf = DEP_Distance_Minus_Infinity;
    const Case cases[] = {
        { "nothing listed", nullptr, false, { { 1, 1, true } }, false, "[1,1]" },
        { "another Object listed", &other, false, { { 1, 1, true } }, false, "[1,1]" },
        { "the loop's level not used", &o, false, { { 1, 1, false } }, false, "[1,1]" },
        { "one level, now zero", &o, false, { { 1, inf, true } }, true, "[0,0]" },
        { "an inner level still open", &o, false, { { 0, inf, true }, { ninf, inf, true } }, false, "[0,0][-inf,+inf]" },
        { "the inner loop listed", &o, true, { { 0, 0, true }, { 1, 1, true } }, true, "[0,0][0,0]" },
        { "the inner loop listed, outer open", &o, true, { { 0, 3, true }, { 1, 1, true } }, false, "[0,3][0,0]" },
    };
    for (const Case& c : cases) {
        Begin_Independent_Objects();
        if (c.listed)
            Add_Independent_Object(c.listed, c.inner_entry ? &inner : &loop);
        DEP_Vector* v = Create_DEP_Vector((int32_t)c.levels.size());
        for (size_t k = 0; k < c.levels.size(); ++k) {
            v->Element[k].Min_Distance = c.levels[k].lo;
            v->Element[k].Max_Distance = c.levels[k].hi;
            v->Element[k].Loop = k == 0 ? &loop : &inner;
            v->Element[k].Flags = c.levels[k].used ? Level_Used : 0;
        }
        EXPECT_EQ(Narrow_By_Independent_Objects(v, nullptr, nullptr), c.independent) << c.name;
        std::string ranges;
        for (int32_t k = 1; k <= v->Dimension; ++k)
            ranges += range(v, k);
        EXPECT_EQ(ranges, c.ranges) << c.name;
        End_Independent_Objects();
        EXPECT_EQ(Independent_Objects, nullptr) << c.name;
    }
}

TEST_F(AflowDepTest, CopiedEdgeInfoLeavesTheVectorBehind)
{
    /* the parallelizer's vector belongs to its edge: a copy of the edge's
     * marks onto another edge (and its reverse) takes the carrier and its
     * distance, never the vector, nor keeps a vector it had before */
    DEP_Vector* v = vector_of({ { 1, 1 } });
    DEP_Vector* stale = vector_of({ { 2, 2 } });
    Dependence from {}, to {}, to_rvs {};
    from.DependFlagWord = (uint32_t)FLOW_DEPENDENCE | DF_IsSetByAflow | DF_IsCertain | DF_Is_Uniform;
    from.AflowWord1 = reinterpret_cast<uintptr_t>(&loop);
    from.AflowWord2 = 1;
    from.AflowVector = v;
    to.DependFlagWord = (uint32_t)FLOW_DEPENDENCE | DF_IsSetByDflow;
    to.Rvs = &to_rvs;
    to.AflowVector = stale;
    to_rvs.DependFlagWord = (uint32_t)REVERSE_FLOW_DEPENDENCE | DF_IsSetByDflow;
    to_rvs.AflowVector = stale;
    EXPECT_EQ(Edge_DEP_Vector_Of(&from), v);
    EXPECT_EQ(Edge_DEP_Vector_Of(&to), nullptr) << "not the analysis's edge yet";
    Copy_AFLOW_Info_Of_Dependence(&from, &to);
    for (const Dependence* d : { &to, &to_rvs }) {
        EXPECT_TRUE(d->DependFlagWord & DF_IsSetByAflow);
        EXPECT_EQ(Carrier_Loop_Of(d), &loop);
        EXPECT_EQ(Carrier_Min_Distance_Of(d), 1);
        EXPECT_EQ(Edge_DEP_Vector_Of(d), nullptr);
    }
    EXPECT_EQ(Edge_DEP_Vector_Of(&from), v);
}

} // namespace

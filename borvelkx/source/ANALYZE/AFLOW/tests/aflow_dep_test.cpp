// The dependence test's narrowing of a vector by the subscripts of two
// references in one loop, the levels of a vector kept lexicographically
// non-negative, the saturated distance arithmetic, and the size limit and
// merging of a dependence vector set.  Expected values worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "MEM/mem_mgr.h"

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
    };
    const Case cases[] = {
        { "a[2i] / a[2i+1]", 1, 2, 0, 2, 1, true, false, "" },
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

} // namespace

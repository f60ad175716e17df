// The integer problem of a pair of references in one loop (index 0..9):
// which pairs it proves independent, the distance ranges it reads back, the
// conversion of index units to iterations, the split of a vector into
// directions for a nest's set, and the variable limit.  Expected values
// worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/CFLOW/loop.h"
#include "MEM/mem_mgr.h"

namespace {

struct AflowOmegaDepTest : AflowLoopFixture {
    Invariant_Term terms[60] {};

    void SetUp() override
    {
        AflowLoopFixture::SetUp();
        Init_Omega_Test();
        Set_Loop_Info(&root, Create_Default_Loop_Info());
    }
    void TearDown() override
    {
        Term_Omega_Test();
        AflowLoopFixture::TearDown();
    }

    /* c + k * i plus the first n invariant terms */
    SNF_Vector* subscript(int32_t k, int32_t c, int32_t n = 0)
    {
        SNF_Vector* v = Create_SNF_Vector(1);
        ENF* index = ENF_Of_Loop_Index(&loop);
        v->Element[0] = ENF_Add_Multiple(k, index, ENF_Zero);
        v->Element[0]->Constant = c;
        if (n > 0) {
            ENF_Nonlinear_Part* p = Create_ENF_Nonlinear_Part(1, 1);
            p->Entry[0] = Create_ENF_Term_List(n);
            for (int32_t j = 0; j < n; ++j)
                p->Entry[0]->Entry[j] = { 1, &terms[j] };
            v->Element[0]->Nonlinear_Part = p;
        }
        return v;
    }

    /* The problem of the pair, simplified; null when it has no solution. */
    Omega_Problem* solved(SNF_Vector* s1, SNF_Vector* s2)
    {
        Omega_Problem* p = Build_Omega_Problem_Of_Refs(s1, s2);
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        int32_t result = 0;
        Simplify_Problem(p, &result);
        if (!result || !Problem_Has_Solution(p)) {
            Free_Omega_Problem(p);
            return nullptr;
        }
        return p;
    }
};

TEST_F(AflowOmegaDepTest, PairsAndDistances)
{
    struct Case {
        const char* name;
        int32_t step, k1, c1, k2, c2;
        const char* level; /* "" : independent */
    };
    const Case cases[] = {
        { "a[2i] / a[2i+1]", 1, 2, 0, 2, 1, "" },
        { "a[i] / a[i+20]: beyond the bounds", 1, 1, 0, 1, 20, "" },
        { "step 2: a[i] / a[i-1]", 2, 1, 0, 1, -1, "" },
        { "a[i] / a[i-1]", 1, 1, 0, 1, -1, "[1,1]" },
        { "a[i] / a[i]", 1, 1, 0, 1, 0, "[0,0]" },
        /* d = 2 * i1 - 10: the distance stays coupled to its parity and
         * keeps all three directions */
        { "a[i] / a[10-i]: coupled", 1, 1, 0, -1, 10, "[-inf,+inf]" },
        { "a[2i] / a[i]: i0 in 0..4", 1, 2, 0, 1, 0, "[0,4]" },
        { "step 2: a[i] / a[i-2]: one iteration", 2, 1, 0, 1, -2, "[1,1]" },
        { "step 3: a[i] / a[i-6]", 3, 1, 0, 1, -6, "[2,2]" },
        { "step not constant: a[i] / a[i-1]", 0, 1, 0, 1, -1, "[-1,1]" },
    };
    for (const Case& c : cases) {
        set_loop(c.step);
        Omega_Problem* p = solved(subscript(c.k1, c.c1), subscript(c.k2, c.c2));
        if (!*c.level) {
            EXPECT_EQ(p, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.name;
        DEP_Vector* v = New_Unbounded_DEP_Vector(1, &loop);
        EXPECT_TRUE(Unprotect_And_Narrow(v, p)) << c.name;
        EXPECT_EQ(range(v), c.level) << c.name;
        Free_DEP_Vector(v);
        Free_Omega_Problem(p);
    }
}

TEST_F(AflowOmegaDepTest, IndexUnitsBecomeIterations)
{
    struct Case {
        const char* name;
        int32_t step, min, max, lo, hi;
        bool contradiction;
        const char* level;
    };
    const int32_t inf = DEP_Distance_Plus_Infinity;
    const Case cases[] = {
        { "step 2: [3,5] -> [1,3]", 2, -inf, inf, 3, 5, false, "[1,3]" },
        { "step 2: [-5,-3] -> [-3,-1]", 2, -inf, inf, -5, -3, false, "[-3,-1]" },
        { "step not constant: [-2,5] -> [-5,5]", 0, -inf, inf, -2, 5, false, "[-5,5]" },
        { "step -1: [2,4] -> [-4,-2]", -1, -inf, inf, 2, 4, false, "[-4,-2]" },
        { "unbounded both ways: unchanged", 1, 0, 3, -inf, inf, false, "[0,3]" },
        { "clamped: [2, beyond] -> [2,+inf]", 1, -inf, inf, 2, 2147483647, false, "[2,+inf]" },
        { "intersected with the level", 1, 0, 3, 2, 8, false, "[2,3]" },
        { "outside the level", 1, 0, 0, 3, 5, true, "" },
        { "empty range", 1, -inf, inf, 5, 3, true, "" },
    };
    for (const Case& c : cases) {
        set_loop(c.step);
        Omega_Problem* p = Build_Omega_Problem_Of_Refs(subscript(1, 0), subscript(1, 0));
        ASSERT_NE(p, nullptr) << c.name;
        DEP_Vector* v = New_Unbounded_DEP_Vector(1, &loop);
        v->Element[0].Min_Distance = c.min;
        v->Element[0].Max_Distance = c.max;
        EXPECT_EQ(Narrow_Level_By_Omega_Bounds(v, 1, c.lo, c.hi), c.contradiction) << c.name;
        if (!c.contradiction) {
            EXPECT_EQ(range(v), c.level) << c.name;
        }
        Free_DEP_Vector(v);
        Free_Omega_Problem(p);
    }
}

TEST_F(AflowOmegaDepTest, DirectionSplitForTheSet)
{
    /* the loop is not the pair's common one here, so the zero direction does
     * not depend on the order of the references */
    AFLOW_Context.Common_Level = 0;
    struct Case {
        const char* name;
        int32_t k1, c1, k2, c2;
        const char* vectors;
    };
    const Case cases[] = {
        { "a[i] / a[i-1]", 1, 0, 1, -1, "[1,1]" },
        { "a[i] / a[i]: all zero, nothing carried", 1, 0, 1, 0, "" },
        { "a[2i] / a[i]: zero piece dropped", 2, 0, 1, 0, "[1,4]" },
        /* negative refused at the first level, zero is all zero: the
         * positive piece alone */
        { "a[i] / a[10-i]: positive piece", 1, 0, -1, 10, "[1,+inf]" },
        { "a[i] / a[i+1]: negative only", 1, 0, 1, 1, "" },
    };
    for (const Case& c : cases) {
        set_loop(1);
        Omega_Problem* p = solved(subscript(c.k1, c.c1), subscript(c.k2, c.c2));
        ASSERT_NE(p, nullptr) << c.name;
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        Add_DEP_Vector_By_Omega(New_Unbounded_DEP_Vector(1, &loop), set, p);
        std::string got;
        for (const DEP_Vector* e = set->First; e; e = e->Next)
            got += range(e);
        EXPECT_EQ(got, c.vectors) << c.name;
        EXPECT_EQ(set->Count, *c.vectors ? 1 : 0) << c.name;
        Free_DEP_Vector_Set(set);
        Free_Omega_Problem(p);
    }
}

TEST_F(AflowOmegaDepTest, FiftyVariablesAtMost)
{
    /* distance, two indexes and the enclosing loop's index: 4 variables before the
     * invariant terms */
    set_loop(1);
    Omega_Problem* p = Build_Omega_Problem_Of_Refs(subscript(1, 0, 46), subscript(1, -1, 46));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->max_var, 50);
    EXPECT_EQ(p->max_protected_var, 1);
    Free_Omega_Problem(p);
    EXPECT_EQ(Build_Omega_Problem_Of_Refs(subscript(1, 0, 47), subscript(1, -1, 47)), nullptr);
}

} // namespace

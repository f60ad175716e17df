/* The unimodular transformation's checks of its matrices, and the nest that
 * it leaves as it is with the option off, on a hand-made 2-deep and 3-deep
 * chain of loops; the new bounds projected from the old ones, the moved
 * dependence vectors and the permutation matrix of an order, worked out by
 * hand. */
#include "hopt/hopt_unimodular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

/* loops 0 holds 1, which holds 2: the nest of depth 3 is 0, of depth 2 is 1 */
struct Unimodular : ::testing::Test {
    Loop loops[3] = {};
    ExtendedLoopHopt records[3] = {};
    void SetUp() override
    {
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        for (int i = 0; i < 3; ++i) {
            loops[i].LoopNumber = i;
            loops[i].ExtendedLoopHopt = &records[i];
        }
        for (int i = 1; i < 3; ++i) {
            loops[i].ParentLoop = &loops[i - 1];
            loops[i - 1].FirstChildLoop = &loops[i];
        }
    }
    void TearDown() override
    {
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    static IntMatrix* matrix(int rows, int columns, std::initializer_list<int> values)
    {
        IntMatrix* m = Hopt_NewMatrix(rows, columns);
        int k = 0;
        for (int v : values)
            m->Element[k++] = v;
        return m;
    }
    bool tree_unchanged() const
    {
        return !loops[0].ParentLoop && loops[0].FirstChildLoop == &loops[1] && loops[1].ParentLoop == &loops[0] &&
               loops[1].FirstChildLoop == &loops[2] && loops[2].ParentLoop == &loops[1] && !loops[2].FirstChildLoop &&
               !loops[0].NextLoop && !loops[1].NextLoop && !loops[2].NextLoop;
    }
};

TEST_F(Unimodular, SoundMatricesLeaveTheNestAsItIs)
{
    struct Case {
        const char* name;
        int nest;  /* the nest's outer loop */
        int order; /* of the matrices */
        std::initializer_list<int> u, inverse;
    };
    const Case cases[] = {
        {"identity", 1, 2, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"interchange", 1, 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"reversal", 1, 2, {1, 0, 0, -1}, {1, 0, 0, -1}},
        {"skew", 1, 2, {1, 0, 1, 1}, {1, 0, -1, 1}},
        {"determinant -1", 1, 2, {2, 1, 1, 0}, {0, 1, 1, -2}},
        {"3-deep rotation", 0, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop* result = nullptr;
        EXPECT_EQ(Unimodular_Transformation(&loops[c.nest], &result, matrix(c.order, c.order, c.u),
                                            matrix(c.order, c.order, c.inverse)),
                  0);
        EXPECT_EQ(result, &loops[c.nest]);
        EXPECT_TRUE(tree_unchanged());
    }
    /* the place for the result may be left out */
    EXPECT_EQ(Unimodular_Transformation(&loops[1], nullptr, matrix(2, 2, {1, 0, 0, 1}), matrix(2, 2, {1, 0, 0, 1})),
              0);
}

TEST_F(Unimodular, BrokenMatricesAreInternalErrors)
{
    struct Case {
        const char* name;
        int rows_u, columns_u;
        std::initializer_list<int> u;
        int rows_v, columns_v;
        std::initializer_list<int> inverse;
    };
    const Case cases[] = {
        {"not square", 2, 3, {1, 0, 0, 0, 1, 0}, 2, 2, {1, 0, 0, 1}},
        {"inverse not square", 2, 2, {1, 0, 0, 1}, 3, 2, {1, 0, 0, 1, 0, 0}},
        {"order beyond the depth", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"order below the depth", 1, 1, {1}, 1, 1, {1}},
        {"not the inverse", 2, 2, {1, 0, 1, 1}, 2, 2, {1, 0, 1, 1}},
        {"determinant 2", 2, 2, {2, 0, 0, 1}, 2, 2, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(Unimodular_Transformation(&loops[1], nullptr, matrix(c.rows_u, c.columns_u, c.u),
                                              matrix(c.rows_v, c.columns_v, c.inverse)),
                    ::testing::ExitedWithCode(11), "");
    }
    IntMatrix* one = matrix(2, 2, {1, 0, 0, 1});
    EXPECT_EXIT(Unimodular_Transformation(nullptr, nullptr, one, one), ::testing::ExitedWithCode(11), "");
}

/* A caller without its matrices (the permutation's unimodular class when no
 * matrix is at hand) gets the nest back untouched, never a read of them. */
TEST_F(Unimodular, MissingMatricesAreRefused)
{
    IntMatrix* one = matrix(2, 2, {1, 0, 0, 1});
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Loop* result = nullptr;
        EXPECT_EQ(Unimodular_Transformation(&loops[1], &result, which & 1 ? one : nullptr, which & 2 ? one : nullptr),
                  0);
        EXPECT_EQ(result, &loops[1]);
        EXPECT_TRUE(tree_unchanged());
    }
}

/* --- the projected bounds ---------------------------------------------------------- */

struct Projection : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        if (!DEP_Vector_Mem)
            CreateMemSection(&DEP_Vector_Mem, "&HoptUnimodularTestMem");
        Init_Omega_Test();
    }
    void TearDown() override
    {
        Term_Omega_Test();
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
    }
    /* index coefficients, then atom coefficients, then the constant */
    static UnimodularBound row(std::vector<int32_t> index, std::vector<int32_t> atom, int32_t constant)
    {
        UnimodularBound b;
        b.index = std::move(index);
        b.atom = std::move(atom);
        b.constant = constant;
        return b;
    }
    /* "j2 >= j1 + 1" style texts of a level's bounds, sorted */
    static std::string text(const std::vector<UnimodularBound>& list, int32_t level, bool lower)
    {
        std::vector<std::string> parts;
        for (const UnimodularBound& b : list) {
            const int32_t a = b.index[level - 1];
            std::string t = "j" + std::to_string(level) + (lower ? " >= " : " <= ");
            const int32_t s = lower ? -1 : 1;
            std::string rest;
            auto term = [&rest](int32_t c, const std::string& name) {
                if (c == 0)
                    return;
                rest += (c < 0 ? (rest.empty() ? "-" : " - ") : (rest.empty() ? "" : " + "));
                const int32_t m = c < 0 ? -c : c;
                rest += (m == 1 ? "" : std::to_string(m) + "*") + name;
            };
            for (int32_t l = 1; l < level; ++l)
                term(s * b.index[l - 1], "j" + std::to_string(l));
            for (size_t k = 0; k < b.atom.size(); ++k)
                term(s * b.atom[k], std::string(1, (char)('N' + k)));
            const int32_t k = s * b.constant;
            if (k != 0 && rest.empty())
                rest = std::to_string(k);
            else if (k != 0)
                rest += (k < 0 ? " - " : " + ") + std::to_string(k < 0 ? -k : k);
            else if (rest.empty())
                rest = "0";
            t += rest;
            if (a != 1 && a != -1)
                t += " (/" + std::to_string(a < 0 ? -a : a) + ")";
            parts.push_back(t);
        }
        std::sort(parts.begin(), parts.end());
        std::string all;
        for (const std::string& p : parts)
            all += (all.empty() ? "" : ", ") + p;
        return all;
    }
    static IntMatrix* matrix(int n, std::initializer_list<int> values)
    {
        IntMatrix* m = Hopt_NewMatrix(n, n);
        int k = 0;
        for (int v : values)
            m->Element[k++] = v;
        return m;
    }
};

TEST_F(Projection, NewBoundsOfTheNest)
{
    struct Case {
        const char* name;
        std::vector<UnimodularBound> space; /* over i1, i2 and the atoms N, O */
        std::initializer_list<int> inverse;
        int32_t atoms;
        const char* lower1;
        const char* upper1;
        const char* lower2;
        const char* upper2;
    };
    const Case cases[] = {
        /* i = 1..N, j = 1..O exchanged: j1 = j over 1..O, j2 = i over 1..N */
        {"interchange",
         {row({1, 0}, {0, 0}, -1), row({-1, 0}, {1, 0}, 0), row({0, 1}, {0, 0}, -1), row({0, -1}, {0, 1}, 0)},
         {0, 1, 1, 0}, 2, "j1 >= 1", "j1 <= O", "j2 >= 1", "j2 <= N"},
        /* skew [[1,0],[1,1]]: j1 = i over 1..N, j2 = i + j over j1 + 1 .. j1 + O */
        {"skew",
         {row({1, 0}, {0, 0}, -1), row({-1, 0}, {1, 0}, 0), row({0, 1}, {0, 0}, -1), row({0, -1}, {0, 1}, 0)},
         {1, 0, -1, 1}, 2, "j1 >= 1", "j1 <= N", "j2 >= j1 + 1", "j2 <= j1 + O"},
        /* i = 0..N-1, j = 0..i exchanged: j outer over 0..N-1, i from j
         * (i >= 0 follows from j1 >= 0 and is dropped) */
        {"triangle",
         {row({1, 0}, {0}, 0), row({-1, 0}, {1}, -1), row({0, 1}, {0}, 0), row({1, -1}, {0}, 0)},
         {0, 1, 1, 0}, 1, "j1 >= 0", "j1 <= N - 1", "j2 >= j1", "j2 <= N - 1"},
        /* the same with j from 2 and the row j <= i given twice: j2 >= j1
         * stays once (of two equal bounds one is kept) */
        {"duplicate",
         {row({1, 0}, {0}, 0), row({-1, 0}, {1}, -1), row({0, 1}, {0}, -2), row({1, -1}, {0}, 0),
          row({1, -1}, {0}, 0)},
         {0, 1, 1, 0}, 1, "j1 >= 2", "j1 <= N - 1", "j2 >= j1", "j2 <= N - 1"},
        /* i = 1..10, j = 1..10 under [[1,1],[0,1]] (j1 = i + j): the outer
         * bounds are projected, the inner ones keep the new index */
        {"constant square, j1 = i + j",
         {row({1, 0}, {}, -1), row({-1, 0}, {}, 10), row({0, 1}, {}, -1), row({0, -1}, {}, 10)},
         {1, -1, 0, 1}, 0, "j1 >= 2", "j1 <= 20", "j2 >= 1, j2 >= j1 - 10", "j2 <= 10, j2 <= j1 - 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<UnimodularBound>> lower, upper;
        ASSERT_TRUE(Hopt_ProjectUnimodularBounds(c.space, matrix(2, c.inverse), c.atoms, &lower, &upper));
        EXPECT_EQ(text(lower[1], 1, true), c.lower1);
        EXPECT_EQ(text(upper[1], 1, false), c.upper1);
        EXPECT_EQ(text(lower[2], 2, true), c.lower2);
        EXPECT_EQ(text(upper[2], 2, false), c.upper2);
    }
}

TEST_F(Projection, AnEmptySpaceIsRefused)
{
    /* 1 <= j <= 0 under the interchange: nothing is left once j goes */
    const std::vector<UnimodularBound> space = {row({1, 0}, {}, -1), row({-1, 0}, {}, 5), row({0, 1}, {}, -1),
                                                row({0, -1}, {}, 0)};
    std::vector<std::vector<UnimodularBound>> lower, upper;
    EXPECT_FALSE(Hopt_ProjectUnimodularBounds(space, matrix(2, {1, 0, 0, 1}), 0, &lower, &upper));
}

TEST_F(Projection, DependencesMoveWithTheMatrix)
{
    struct Case {
        const char* name;
        std::initializer_list<int> u;
        std::vector<int32_t> before;
        bool legal;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {"(0, 1) exchanged", {0, 1, 1, 0}, {0, 1}, true, {1, 0}},
        {"(1, -1) exchanged", {0, 1, 1, 0}, {1, -1}, false, {}},
        {"(1, -1) skewed", {1, 0, 1, 1}, {1, -1}, true, {1, 0}},
        {"(0, 0) stays", {0, 1, 1, 0}, {0, 0}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        DEP_Vector* v = Create_DEP_Vector(2);
        for (int32_t l = 1; l <= 2; ++l)
            Set_DEP_Vector_Element(v, l, c.before[l - 1], c.before[l - 1]);
        Add_DEP_Vector_To_Set(v, set);
        DEP_Vector_Set* moved = Hopt_TransformDepVectors(set, matrix(2, c.u));
        ASSERT_EQ(moved != nullptr, c.legal);
        if (!moved)
            continue;
        ASSERT_TRUE(moved->First);
        for (int32_t l = 1; l <= 2; ++l) {
            int32_t lo = 0, hi = 0;
            Get_DEP_Vector_Element(moved->First, l, &lo, &hi);
            EXPECT_EQ(lo, c.after[l - 1]) << "level " << l;
            EXPECT_EQ(hi, c.after[l - 1]) << "level " << l;
        }
    }
}

TEST_F(Projection, PermutationMatrixOfAnOrder)
{
    /* level 1 to 2, 2 to 3, 3 to 1: j2 = i1, j3 = i2, j1 = i3 */
    IntVector* order = Hopt_NewVector(3);
    Hopt_VectorAt(order, 1) = 2;
    Hopt_VectorAt(order, 2) = 3;
    Hopt_VectorAt(order, 3) = 1;
    IntMatrix* u = Hopt_MakePermutationMatrix(order);
    EXPECT_TRUE(Hopt_EqualMatrix(u, matrix(3, {0, 0, 1, 1, 0, 0, 0, 1, 0})));
    EXPECT_TRUE(Hopt_EqualMatrix(Hopt_MulMatrix(u, Hopt_TransposeMatrix(u)), Hopt_IdentityMatrix(3)));
}

TEST_F(Unimodular, TwoLevelFormCornersOfEachSignCase)
{
    /* one row per sign case of U's first row, each with a determinant of
     * either sign; the extreme corners are also checked against j1 = a x + b y
     * evaluated at the corners of 1..10 x 1..7 */
    struct Case {
        int a, b, c, d, maximum, minimum, k;
    };
    const Case cases[] = {
        {-1, 0, 0, 1, 1, 3, 2},  {-1, 0, 0, -1, 1, 3, 1}, {0, -1, 1, 0, 1, 3, 1}, {-1, 1, 0, 1, 4, 2, 1},
        {-1, 1, -1, 0, 4, 2, 2}, {1, -1, 0, 1, 2, 4, 2},  {1, -1, 0, -1, 2, 4, 1}, {1, 0, 1, 1, 3, 1, 1},
        {0, 1, 1, 0, 3, 1, 2},   {1, 1, 0, 1, 3, 1, 1},
    };
    const int x[5] = {0, 1, 10, 10, 1}, y[5] = {0, 1, 1, 7, 7};
    for (const Case& c : cases) {
        const std::string name = "U = [[" + std::to_string(c.a) + "," + std::to_string(c.b) + "],[" +
                                 std::to_string(c.c) + "," + std::to_string(c.d) + "]]";
        const UnimodularParaCorners r = Hopt_ClassifyUnimodularCorners(c.a, c.b, c.c, c.d);
        EXPECT_EQ(r.maximum, c.maximum) << name;
        EXPECT_EQ(r.minimum, c.minimum) << name;
        EXPECT_EQ(r.k, c.k) << name;
        for (int q = 1; q <= 4; ++q) {
            EXPECT_LE(c.a * x[q] + c.b * y[q], c.a * x[r.maximum] + c.b * y[r.maximum]) << name << " corner " << q;
            EXPECT_GE(c.a * x[q] + c.b * y[q], c.a * x[r.minimum] + c.b * y[r.minimum]) << name << " corner " << q;
        }
    }
}

TEST_F(Unimodular, TwoLevelFormTakesOnlyMatricesOfTheOuterTwoLevels)
{
    struct Case {
        int order;
        std::vector<int> u;
        bool taken;
    };
    const Case cases[] = {
        {2, {1, 0, 1, 1}, true},
        {2, {-1, 1, -1, 0}, true},
        {2, {0, 1, 1, 0}, false}, /* U(1,1) = 0: a plain interchange */
        {3, {1, 0, 0, 1, 1, 0, 0, 0, 1}, true},
        {3, {1, 0, 0, 0, 1, 1, 0, 0, 1}, false}, /* level 3 skewed into level 2 */
        {3, {1, 0, 0, 0, 1, 0, 1, 0, 1}, false}, /* level 1 skewed into level 3 */
        {3, {1, 0, 0, 0, 1, 0, 0, 0, -1}, false}, /* level 3 reversed */
        {1, {1}, false},
    };
    for (const Case& c : cases) {
        IntMatrix* u = Hopt_NewMatrix(c.order, c.order);
        for (size_t k = 0; k < c.u.size(); ++k)
            u->Element[k] = c.u[k];
        std::string name;
        for (int v : c.u)
            name += std::to_string(v) + " ";
        EXPECT_EQ(Hopt_UnimodularParaShape(u), c.taken) << name;
    }
}

} // namespace

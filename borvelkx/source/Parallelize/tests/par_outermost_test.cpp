/*
 * Checks the search for a direction that the dependence vectors at two loops share, and the 2x2
 * matrix that turns such a direction onto the inner level. The fixture builds three nested loops,
 * and array() hangs hand-made distance vectors on a SERIAL variable of the outermost one, where
 * Par_CommonDirection finds them. The matrix test works on plain numbers and needs no variables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "Parallelize/par_outermost.h"
#include "Parallelize/par_vars.h"
#include "par_fixture.h"

namespace {

struct OutermostTest : ParFixture {
    Loop* outer = nullptr;
    Loop* inner = nullptr;
    Loop* third = nullptr;
    int32_t saved_option = 0;

    /* A dependence vector of up to three levels, each with its distance
     * range and its loop. */
    struct Vec {
        // The levels after the first take their room from the elements behind v. The loops table
        // in array() has three entries too, so three levels are the limit.
        DEP_Vector v;
        DEP_Vector_Element more[2];
    };
    // These two lists own what array() allocates; dep_set merely points at it, so the entries must
    // live until TearDown deletes them.
    std::vector<Vec*> vectors;
    std::vector<ParVectorCell*> cells;

    void SetUp() override
    {
        ParFixture::SetUp();
        /* the matrices come from the scope's section */
        CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
        saved_option = opt_par_outermost;
        outer = loop();
        inner = loop(outer);
        third = loop(inner);
    }
    void TearDown() override
    {
        opt_par_outermost = saved_option;
        for (Vec* v : vectors)
            delete v;
        for (ParVectorCell* c : cells)
            delete c;
        DeleteMemSection(CflowScopeMemSection);
        CflowScopeMemSection = nullptr;
        ParFixture::TearDown();
    }
    /* An array variable of the outer loop with one vector per entry:
     * {low, high} at the outer, inner and third loops in turn. */
    void array(Object* o, std::vector<std::vector<std::pair<int32_t, int32_t>>> distances)
    {
        o->Kind = OBJ_ARRAY;
        ParVarInfo* v = Par_NewVarInfo(o, outer);
        v->var_type = SERIAL;
        // Each new cell goes to the front, so dep_set lists the vectors in reverse: (2, 4), (1, 2)
        // is walked as (1, 2), (2, 4).
        ParVectorCell* chain = nullptr;
        Loop* const loops[3] = {outer, inner, third};
        for (auto& levels : distances) {
            Vec* vec = new Vec{};
            vec->v.Dimension = (int32_t)levels.size();
            for (size_t k = 0; k < levels.size(); ++k) {
                vec->v.Element[k].Min_Distance = levels[k].first;
                vec->v.Element[k].Max_Distance = levels[k].second;
                vec->v.Element[k].Loop = loops[k];
            }
            vectors.push_back(vec);
            cells.push_back(new ParVectorCell{&vec->v, chain, 0});
            chain = cells.back();
        }
        v->dep_set = chain;
    }
    static std::string rows(const IntMatrix* m)
    {
        std::string s;
        for (int32_t i = 1; i <= m->Rows; ++i) {
            s += i > 1 ? " / " : "";
            for (int32_t j = 1; j <= m->Columns; ++j)
                s += (j > 1 ? " " : "") + std::to_string(Hopt_MatrixAt(m, i, j));
        }
        return s;
    }
};

TEST_F(OutermostTest, MatrixTurnsTheDirectionOntoTheInnerLevel)
{
    struct Case {
        int32_t a, b;
        const char* u;
    } cases[] = {
        /* reversal of level 2, skew by -1, interchange */
        {1, -1, "-1 -1 / 1 0"},
        {1, 0, "0 1 / 1 0"},
        {1, 2, "-2 1 / 1 0"},
        {2, 1, "1 -2 / 0 1"},
        {3, 2, "-2 3 / 1 -1"},
    };
    for (const Case& c : cases) {
        IntMatrix* u = Hopt_NewIdentityMatrix(2);
        IntMatrix* v = Hopt_NewIdentityMatrix(2);
        Par_BuildOutermostMatrix(c.a, c.b, u, v);
        EXPECT_EQ(rows(u), c.u) << "(" << c.a << ", " << c.b << ")";
        // An identity product shows that v is the exact integer inverse of u, which also means
        // that u has determinant 1 or -1.
        IntMatrix* product = Hopt_MulMatrix(u, v);
        EXPECT_EQ(rows(product), "1 0 / 0 1") << "inverse of (" << c.a << ", " << c.b << ")";
        /* U d: the direction is carried by level 2 alone, forward */
        const int32_t d1 = Hopt_MatrixAt(u, 1, 1) * c.a + Hopt_MatrixAt(u, 1, 2) * c.b;
        const int32_t d2 = Hopt_MatrixAt(u, 2, 1) * c.a + Hopt_MatrixAt(u, 2, 2) * c.b;
        // For (3, 2) the rows give -2*3 + 3*2 = 0 and 1*3 - 1*2 = 1, so level 1 no longer carries
        // the dependence.
        EXPECT_EQ(d1, 0) << "(" << c.a << ", " << c.b << ")";
        EXPECT_GT(d2, 0) << "(" << c.a << ", " << c.b << ")";
    }
}

// A direction is the pair of distances at the two loops without their common factor, and the
// vectors must agree on it: (2, 4) reduces to (1, 2) and matches (1, 2), while (1, 1) does not. A
// level whose low and high distance differ has no single direction and is refused.
TEST_F(OutermostTest, DirectionsMustAgreeOnceReduced)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int32_t, int32_t>>> distances;
        bool found;
        int32_t a, b;
    } cases[] = {
        {"one vector", {{{1, 1}, {-1, -1}}}, true, 1, -1},
        {"(2, 4) and (1, 2)", {{{2, 2}, {4, 4}}, {{1, 1}, {2, 2}}}, true, 1, 2},
        {"(1, 1) and (1, 2)", {{{1, 1}, {1, 1}}, {{1, 1}, {2, 2}}}, false, 0, 0},
        {"a range at the outer loop", {{{1, 2}, {0, 0}}}, false, 0, 0},
        {"a range at the inner loop", {{{1, 1}, {0, 3}}}, false, 0, 0},
        {"no distance", {{{0, 0}, {0, 0}}}, true, 0, 0},
        {"carried by the inner loop only", {{{0, 0}, {1, 1}}}, true, 0, 1},
    };
    for (const Case& c : cases) {
        // The object below lives for one case, so its record must leave the loop before the next;
        // a refused vector left behind would also refuse later cases.
        Par_ResetLoop(outer);
        Object o{};
        array(&o, c.distances);
        // No case expects 9, so a result of (0, 0) is known to have been stored.
        int32_t a = 9, b = 9;
        ASSERT_EQ(Par_CommonDirection(outer, inner, &a, &b), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(a, c.a) << c.name;
            EXPECT_EQ(b, c.b) << c.name;
        }
    }
    /* at the third loop, the levels between are not looked at */
    Par_ResetLoop(outer);
    Object o{};
    array(&o, {{{1, 1}, {0, 5}, {-2, -2}}});
    int32_t a = 0, b = 0;
    // The middle range 0 to 5 would refuse the pair (outer, inner), as {0, 3} does above; here the
    // answer comes from 1 and -2.
    ASSERT_TRUE(Par_CommonDirection(outer, third, &a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -2);
}

// The array alone has the direction (1, -1), so the change from true to false comes from the
// SERIAL scalar.
TEST_F(OutermostTest, SerialScalarRejectsEveryPair)
{
    Object o{}, s{}, shared{};
    array(&o, {{{1, 1}, {-1, -1}}});
    shared.Kind = OBJ_SCALAR;
    Par_NewVarInfo(&shared, outer)->var_type = SHARED;
    int32_t a = 0, b = 0;
    EXPECT_TRUE(Par_CommonDirection(outer, inner, &a, &b)) << "a shared scalar is ignored";
    s.Kind = OBJ_SCALAR;
    Par_NewVarInfo(&s, outer)->var_type = SERIAL;
    EXPECT_FALSE(Par_CommonDirection(outer, inner, &a, &b));
}

TEST_F(OutermostTest, RefusedWithoutTheOptionOrForAMarkedLoop)
{
    // TearDown puts the saved option back, also after a failed check.
    opt_par_outermost = 0;
    EXPECT_EQ(Par_Outermost(outer), 0);
    opt_par_outermost = 1;
    Par_LoopInfo(outer)->flags = IntraParLoopInfo::no_effective;
    EXPECT_EQ(Par_Outermost(outer), 0);
    Par_LoopInfo(outer)->flags = 0;
    /* not a DO loop */
    EXPECT_EQ(Par_Outermost(outer), 0);
}

} // namespace

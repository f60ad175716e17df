// Section regions: the algebra of pieces of constant and symbolic triplets
// and the evaluation and check of guard conditions.  The expected regions
// are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/CFLOW/loop.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

struct AflowRegionTest : ::testing::Test {
    Loop loop {};

    void SetUp() override
    {
        for (MemSection** s : { &SNF_Vector_Mem, &ArrayRegion_Mem, &DEP_Vector_Mem })
            CreateMemSection(s, "&AflowRegionTestMem");
        AFLOW_Dump_Stream = nullptr;
        loop.NestLevelInScope = 1;
        loop.LoopNumber = 1;
    }
    void TearDown() override
    {
        for (MemSection** s : { &SNF_Vector_Mem, &ArrayRegion_Mem, &DEP_Vector_Mem }) {
            DeleteMemSection(*s);
            *s = nullptr;
        }
    }

    /* a region of one piece, a triplet l : u : s per dimension */
    static Triplet_Region* box(std::initializer_list<std::array<int32_t, 3>> dims)
    {
        Triplet_Region* p = TR_New_Element((int32_t)dims.size());
        int32_t d = 0;
        for (const auto& t : dims)
            p->Dims[d++] = TR_Constant_Triplet(t[0], t[1], t[2]);
        return p;
    }
    static Triplet_Region* both(Triplet_Region* a, Triplet_Region* b)
    {
        a->Next = b;
        b->Prev = a;
        return a;
    }
    /* the index of the loop plus c, as a point */
    Triplet_Region* point(int32_t c)
    {
        Triplet_Region* p = TR_New_Element(1);
        ENF* e = ENF_Of_Loop_Index(&loop);
        e->Constant = c;
        Triplet* t = TR_Constant_Triplet(0, 0, 1);
        t->Lower = t->Upper = Make_Single_Bound(e, 1);
        t->Loop = &loop;
        p->Dims[0] = t;
        return p;
    }
    static std::string text(const Triplet_Region* r)
    {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        TR_Print_Region_To_File(f, r);
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        return s;
    }
};

TEST_F(AflowRegionTest, ConstantPiecesCombine)
{
    enum Op { UNION, DIFFERENCE, INTERSECTION };
    struct Case {
        const char* name;
        Op op;
        std::initializer_list<std::array<int32_t, 3>> a, b;
        const char* expected;
    };
    const Case cases[] = {
        { "adjacent ranges join", UNION, { { 1, 5, 1 } }, { { 6, 10, 1 } }, "( TRUE::1 : 10 )" },
        { "a gap keeps two pieces", UNION, { { 1, 5, 1 } }, { { 7, 10, 1 } }, "( TRUE::7 : 10 )( TRUE::1 : 5 )" },
        { "aligned strides overlap", UNION, { { 1, 9, 2 } }, { { 3, 7, 2 } }, "( TRUE::1 : 9 : 2 )" },
        { "a hole splits the range", DIFFERENCE, { { 1, 10, 1 } }, { { 4, 6, 1 } }, "( TRUE::7 : 10 )( TRUE::1 : 3 )" },
        { "a range minus itself", DIFFERENCE, { { 1, 10, 1 } }, { { 1, 10, 1 } }, "(φ)\n" },
        { "odd indices minus all", DIFFERENCE, { { 1, 9, 2 } }, { { 1, 9, 1 } }, "(φ)\n" },
        { "disjoint ranges stay", DIFFERENCE, { { 1, 5, 1 } }, { { 8, 9, 1 } }, "( TRUE::1 : 5 )" },
        { "a row band leaves two bands", DIFFERENCE, { { 1, 10, 1 }, { 1, 10, 1 } }, { { 1, 10, 1 }, { 4, 6, 1 } },
          "( TRUE::1 : 10, 7 : 10 )( TRUE::1 : 10, 1 : 3 )" },
        { "odd and even do not meet", INTERSECTION, { { 1, 9, 2 } }, { { 2, 10, 2 } }, "(φ)\n" },
        { "strides 2 and 3 are unknown", INTERSECTION, { { 1, 9, 2 } }, { { 1, 9, 3 } }, "(不明)\n" },
        { "overlap of ranges", INTERSECTION, { { 1, 6, 1 } }, { { 4, 10, 1 } }, "( TRUE::4 : 6 )" },
        { "disjoint ranges", INTERSECTION, { { 1, 3, 1 } }, { { 4, 10, 1 } }, "(φ)\n" },
    };
    for (const Case& c : cases) {
        Triplet_Region* a = box(c.a);
        Triplet_Region* b = box(c.b);
        Triplet_Region* r = c.op == UNION ? TR_Union(a, b) : c.op == DIFFERENCE ? TR_Difference(a, b) : TR_Intersection(a, b);
        EXPECT_EQ(text(r), c.expected) << c.name;
    }
}

TEST_F(AflowRegionTest, UnknownAndEmptyRegionsAbsorb)
{
    Triplet_Region* r = box({ { 1, 5, 1 } });
    EXPECT_EQ(TR_Union(TR_UNKNOWN, r), TR_UNKNOWN);
    EXPECT_EQ(TR_Intersection(r, TR_UNKNOWN), TR_UNKNOWN);
    EXPECT_EQ(TR_Intersection(TR_EMPTY, r), TR_EMPTY);
    EXPECT_EQ(text(TR_Difference(r, TR_EMPTY)), "( TRUE::1 : 5 )");
    EXPECT_EQ(TR_Difference(TR_UNKNOWN, r), TR_UNKNOWN);
    EXPECT_EQ(text(TR_Union(TR_EMPTY, both(box({ { 1, 2, 1 } }), box({ { 5, 6, 1 } })))), "( TRUE::5 : 6 )( TRUE::1 : 2 )");
}

TEST_F(AflowRegionTest, SymbolicPointsOfOneIteration)
{
    /* i and i+1 never meet; i minus i is nothing; i minus i-1 is i */
    EXPECT_EQ(TR_Intersection(point(0), point(1)), TR_EMPTY);
    EXPECT_EQ(TR_Difference(point(0), point(0)), TR_EMPTY);
    Triplet_Region* d = TR_Difference(point(0), point(-1));
    ASSERT_NE(d, TR_EMPTY);
    ASSERT_NE(d, TR_UNKNOWN);
    EXPECT_TRUE(TR_Elements_Equal(d, point(0)));
    EXPECT_EQ(d->Next, TR_EMPTY);
    Triplet_Region* u = TR_Union(point(0), point(0));
    EXPECT_TRUE(TR_Regions_Equal(u, point(0)));
}

/* A loop writes a[i] (and a[i][0]); which exposed reads may find a value
 * of some earlier iteration.  Two iterations back is found though the
 * previous iteration alone misses it. */
TEST_F(AflowRegionTest, WritesOfEveryEarlierIteration)
{
    EXPECT_EQ(TR_Intersection(point(-1), point(-2)), TR_EMPTY);
    const struct {
        const char* name;
        int32_t step;
        Triplet_Region* exposed;
        bool meets;
    } cases[] = {
        { "i-2, step 1", 1, point(-2), true },
        { "i-1, step 1", 1, point(-1), true },
        { "i, step 1", 1, point(0), false },
        { "i+1, step 1", 1, point(1), false },
        { "i+2, step -1", -1, point(2), true },
        { "i-1, step -1", -1, point(-1), false },
        { "i-1, step 2", 2, point(-1), false },
        { "i-2, step 2", 2, point(-2), true },
        { "5, step 1", 1, box({ { 5, 5, 1 } }), true },
        { "i-3, step unknown", 0, point(-3), true },
        { "empty", 1, TR_EMPTY, false },
        { "unknown", 1, TR_UNKNOWN, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TR_Earlier_Writes_Meet(point(0), c.exposed, 1, c.step), c.meets) << c.name;
    /* a[i][0] never meets a[i-2][1] */
    auto row = [this](int32_t c, int32_t column) {
        Triplet_Region* p = TR_New_Element(2);
        p->Dims[0] = point(c)->Dims[0];
        p->Dims[1] = TR_Constant_Triplet(column, column, 1);
        return p;
    };
    EXPECT_FALSE(TR_Earlier_Writes_Meet(row(0, 0), row(-2, 1), 1, 1));
    EXPECT_TRUE(TR_Earlier_Writes_Meet(row(0, 0), row(-2, 0), 1, 1));
}

TEST_F(AflowRegionTest, ConditionsEvaluateAndCheck)
{
    auto constant = [](int32_t c) { return Make_Single_Bound(Create_ENF_Constant(c), 1); };
    auto index = [this](int32_t c) {
        ENF* e = ENF_Of_Loop_Index(&loop);
        e->Constant = c;
        return Make_Single_Bound(e, 1);
    };
    auto cond = [](Loop_Bound_Exp* l, int32_t kind, Loop_Bound_Exp* r) {
        Region_Cond* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
        c->Lhs = l;
        c->Rhs = r;
        c->Kind = kind;
        return c;
    };
    struct Case {
        const char* name;
        Region_Cond* c;
        int expected; /* 1 true, 0 false, -1 undecided */
    };
    const Case cases[] = {
        { "3 < 5", cond(constant(3), COND_LT, constant(5)), 1 },
        { "5 <= 3", cond(constant(5), COND_LE, constant(3)), 0 },
        { "5 = 3", cond(constant(5), COND_EQ, constant(3)), 0 },
        { "3 = 5", cond(constant(3), COND_EQ, constant(5)), -1 },
        { "3 != 5", cond(constant(3), COND_NE, constant(5)), -1 },
        { "i+1 <= i", cond(index(1), COND_LE, index(0)), 0 },
        { "i <= i+1", cond(index(0), COND_LE, index(1)), 1 },
    };
    for (const Case& c : cases) {
        Region_Cond* r = Cond_Evaluate(c.c);
        EXPECT_EQ(r == COND_TRUE ? 1 : r == COND_FALSE ? 0 : -1, c.expected) << c.name;
    }
    /* i = 2 and i = 3 together have no solution; one condition alone is kept */
    Region_Cond* list = cond(index(0), COND_EQ, constant(2));
    Cond_Append(&list, cond(index(0), COND_EQ, constant(3)));
    EXPECT_EQ(TR_Check_Conditions(list), COND_FALSE);
    Region_Cond* one = cond(index(0), COND_LE, constant(3));
    Region_Cond* kept = TR_Check_Conditions(one);
    ASSERT_NE(kept, COND_FALSE);
    EXPECT_TRUE(Cond_Equal(kept, one));
    /* the negation of [x = y, a < b] is the two alternatives x != y and b <= a */
    Region_Cond* pair = cond(index(0), COND_EQ, constant(2));
    Region_Cond* second = cond(constant(1), COND_LT, constant(4));
    pair->Next = second;
    second->Prev = pair;
    Region_Cond* n = Cond_Not(pair);
    ASSERT_TRUE(n && n->Next);
    EXPECT_EQ(n->Kind, COND_NE);
    EXPECT_EQ(n->Next->Kind, COND_LE);
    EXPECT_EQ(Cond_Evaluate(n->Next), COND_FALSE); /* 4 <= 1 */
}

/* Where an answer of the algebra cannot be shown exact it must be the
 * cautious one.  A region that an earlier iteration writes (M) meeting an
 * exposed read (D) makes the array not private, so an intersection must
 * never come out empty by a guess; a kill (an intersection over the paths)
 * must never hold elements that one path leaves unwritten; a guard must
 * not be dropped by reading != as <.  Each row gives the unknown or exact
 * answer, and with it "not private" where the exact answer is not known. */
TEST_F(AflowRegionTest, ShortcutsThatCannotBeToldStayCautious)
{
    Loop other {};
    other.NestLevelInScope = 2;
    other.LoopNumber = 2;
    other.ParentLoop = &loop;
    /* l : l+8 step 2, l an index of the given loop plus c */
    auto strided = [](Loop* l, int32_t c) {
        Triplet_Region* p = TR_New_Element(1);
        Triplet* t = TR_Constant_Triplet(0, 0, 2);
        ENF* lo = ENF_Of_Loop_Index(l);
        lo->Constant = c;
        ENF* hi = ENF_Of_Loop_Index(l);
        hi->Constant = c + 8;
        t->Lower = Make_Single_Bound(lo, 1);
        t->Upper = Make_Single_Bound(hi, 1);
        p->Dims[0] = t;
        return p;
    };
    enum Op { UNION, INTERSECTION };
    struct Case {
        const char* name;
        Op op;
        Triplet_Region* a;
        Triplet_Region* b;
        const char* expected;
        bool not_private; /* as the meet of M and D decides it */
    };
    const Case cases[] = {
        /* i and the index j of an inner loop: whether i - j is even is not known */
        { "lattices of unknown offset", INTERSECTION, strided(&loop, 0), strided(&other, 0), "(不明)\n", true },
        { "lattices one apart", INTERSECTION, strided(&loop, 0), strided(&loop, 1), "(φ)\n", false },
        { "lattices two apart", INTERSECTION, strided(&loop, 0), strided(&loop, 2), nullptr, true },
        /* 2, 6 lie within 1..9 but not on its odd lattice */
        { "coarser inside the finer's bounds, off its lattice", INTERSECTION, box({ { 2, 8, 4 } }), box({ { 1, 9, 2 } }),
          "(φ)\n", false },
        { "coarser inside the finer's bounds, on its lattice", INTERSECTION, box({ { 1, 9, 4 } }), box({ { 1, 9, 2 } }),
          "( TRUE::1 : 9 : 4 )", true },
        /* the finer range does not hold the coarser: both stay */
        { "union of different steps", UNION, box({ { 1, 10, 1 } }), box({ { 1, 21, 2 } }), nullptr, true },
    };
    for (const Case& c : cases) {
        Triplet_Region* r = c.op == UNION ? TR_Union(c.a, c.b) : TR_Intersection(c.a, c.b);
        if (c.expected) {
            EXPECT_EQ(text(r), c.expected) << c.name;
        }
        EXPECT_EQ(r != TR_EMPTY, c.not_private) << c.name;
    }
    /* the union keeps every element of both */
    Triplet_Region* u = TR_Union(box({ { 1, 10, 1 } }), box({ { 1, 21, 2 } }));
    EXPECT_EQ(TR_Difference(box({ { 1, 21, 2 } }), u), TR_EMPTY);
    EXPECT_EQ(TR_Difference(box({ { 1, 10, 1 } }), u), TR_EMPTY);

    /* i != 3 together with 3 <= i holds for i = 4: the guard stays */
    auto index = [this](int32_t k) {
        ENF* e = ENF_Of_Loop_Index(&loop);
        e->Constant = k;
        return Make_Single_Bound(e, 1);
    };
    auto cond = [](Loop_Bound_Exp* l, int32_t kind, Loop_Bound_Exp* r) {
        Region_Cond* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
        c->Lhs = l;
        c->Rhs = r;
        c->Kind = kind;
        return c;
    };
    auto constant = [](int32_t k) { return Make_Single_Bound(Create_ENF_Constant(k), 1); };
    Region_Cond* ne = cond(index(0), COND_NE, constant(3));
    Cond_Append(&ne, cond(constant(3), COND_LE, index(0)));
    EXPECT_NE(TR_Check_Conditions(ne), COND_FALSE);
    /* while i < 3 with 3 <= i has no solution */
    Region_Cond* lt = cond(index(0), COND_LT, constant(3));
    Cond_Append(&lt, cond(constant(3), COND_LE, index(0)));
    EXPECT_EQ(TR_Check_Conditions(lt), COND_FALSE);
}

/* Pieces whose dimensions move together (approximate guards) are taken from
 * each other only when they move together alike. */
TEST_F(AflowRegionTest, ApproximateGuardsMustCorrespond)
{
    Loop inner {};
    inner.NestLevelInScope = 2;
    inner.LoopNumber = 2;
    inner.ParentLoop = &loop;
    auto form = [](Loop* l, int32_t c) {
        ENF* e = ENF_Of_Loop_Index(l);
        e->Constant = c;
        return Make_Single_Bound(e, 1);
    };
    /* j kind i + c, approximate */
    auto guard = [&](int32_t kind, int32_t c, bool swap = false, int32_t approximate = COND_APPROX_COUPLING) {
        Region_Cond* g = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
        g->Lhs = swap ? form(&loop, c) : form(&inner, 0);
        g->Rhs = swap ? form(&inner, 0) : form(&loop, c);
        g->Kind = kind;
        g->Approximate = approximate;
        return g;
    };
    auto piece = [&](Region_Cond* g) {
        Triplet_Region* p = box({ { 1, 5, 1 }, { 1, 5, 1 } });
        p->Cond = g;
        return p;
    };
    struct Case {
        const char* name;
        Triplet_Region* a;
        Triplet_Region* b;
        bool match;
    };
    Region_Cond* two = guard(COND_EQ, 0);
    two->Next = guard(COND_LE, 3);
    two->Next->Prev = two;
    const Case cases[] = {
        { "an exact piece taken away", piece(guard(COND_EQ, 0)), piece(COND_TRUE), true },
        { "a coupled piece taken from an exact one", piece(COND_TRUE), piece(guard(COND_EQ, 0)), true },
        { "a bound inequality taken from an exact one", piece(COND_TRUE),
          piece(guard(COND_LE, 0, false, COND_APPROX_BOUND)), false },
        { "a bound inequality taken away", piece(guard(COND_LE, 0, false, COND_APPROX_BOUND)),
          piece(guard(COND_LE, 0, false, COND_APPROX_BOUND)), false },
        { "the same coupling", piece(guard(COND_EQ, 0)), piece(guard(COND_EQ, 0)), true },
        { "an equality read the other way", piece(guard(COND_EQ, 0)), piece(guard(COND_EQ, 0, true)), true },
        { "another offset", piece(guard(COND_EQ, 0)), piece(guard(COND_EQ, 1)), false },
        { "another kind", piece(guard(COND_EQ, 0)), piece(guard(COND_LE, 0)), false },
        { "different counts", piece(guard(COND_EQ, 0)), piece(two), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Approximations_Match(c.a, c.b), c.match) << c.name;
    /* nothing is taken from a piece whose coupling the other does not share */
    Triplet_Region* a = piece(guard(COND_EQ, 0));
    Triplet_Region* d = TR_Difference(a, piece(guard(COND_EQ, 1)));
    ASSERT_FALSE(d == TR_EMPTY || d == TR_UNKNOWN);
    EXPECT_EQ(d->Next, TR_EMPTY);
    EXPECT_TRUE(TR_Elements_Equal(d, a));
}

/* Constant triplets of random bounds and steps (and unions of two), checked
 * point by point:
 * a union and an intersection must be exact or unknown (a kill is both, a
 * grown kill or a shrunk meet would claim privacy), a difference exact,
 * larger or unknown (an exposed read may only grow). */
TEST_F(AflowRegionTest, ConstantTripletsAgreeWithTheirPoints)
{
    uint32_t seed = 12345;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    constexpr int32_t kPoints = 40;
    /* the points 0..39 of a region, or "?" when a piece is not constant */
    auto points = [](const Triplet_Region* r) {
        std::string s(kPoints, '0');
        if (r == TR_UNKNOWN)
            return std::string("unknown");
        for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            if (p->Cond != COND_TRUE && p->Cond != nullptr)
                return std::string("guarded");
            const Triplet* t = p->Dims[0];
            if (t == Triplet_None)
                continue;
            const Loop_Bound_Entry& l = t->Lower->Entry[0];
            const Loop_Bound_Entry& u = t->Upper->Entry[0];
            if (!ENF_Is_Constant(l.Enf) || !ENF_Is_Constant(u.Enf) || !ENF_Is_Constant(t->Step))
                return std::string("symbolic");
            const int32_t lo = l.Enf->Constant / l.Divisor, hi = u.Enf->Constant / u.Divisor;
            const int32_t step = t->Step->Constant;
            for (int32_t x = lo; x <= hi && step > 0; x += step)
                if (x >= 0 && x < kPoints)
                    s[(size_t)x] = '1';
        }
        return s;
    };
    auto one = [&]() {
        const int32_t lo = next(20), len = next(20), step = 1 + next(4);
        return box({ { lo, lo + len, step } });
    };
    /* one triplet, or now and then the union of two */
    auto triplet = [&]() { return next(3) ? one() : TR_Union(one(), one()); };
    for (int32_t n = 0; n < 3000; ++n) {
        Triplet_Region* a = triplet();
        Triplet_Region* b = triplet();
        const std::string pa = points(a), pb = points(b);
        std::string u(kPoints, '0'), m(kPoints, '0'), d(kPoints, '0');
        for (int32_t x = 0; x < kPoints; ++x) {
            const bool in_a = pa[(size_t)x] == '1', in_b = pb[(size_t)x] == '1';
            u[(size_t)x] = in_a || in_b ? '1' : '0';
            m[(size_t)x] = in_a && in_b ? '1' : '0';
            d[(size_t)x] = in_a && !in_b ? '1' : '0';
        }
        const std::string name = text(a) + " and " + text(b);
        const std::string ru = points(TR_Union(a, b)), rm = points(TR_Intersection(a, b));
        EXPECT_TRUE(ru == u || ru == "unknown") << "union of " << name << ": " << ru << " for " << u;
        EXPECT_TRUE(rm == m || rm == "unknown") << "meet of " << name << ": " << rm << " for " << m;
        const std::string rd = points(TR_Difference(a, b));
        bool covers = rd == "unknown";
        if (!covers && rd.size() == d.size()) {
            covers = true;
            for (int32_t x = 0; x < kPoints; ++x)
                covers = covers && (d[(size_t)x] == '0' || rd[(size_t)x] == '1');
        }
        EXPECT_TRUE(covers) << "difference of " << name << ": " << rd << " for " << d;
    }
}

/* The same for pieces of two dimensions (and unions of two) over a grid of
 * 12 by 12 points. */
TEST_F(AflowRegionTest, ConstantBoxesAgreeWithTheirPoints)
{
    uint32_t seed = 777;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    constexpr int32_t kSide = 12;
    auto range_of = [](const Triplet* t, int32_t* lo, int32_t* hi, int32_t* step) {
        const Loop_Bound_Entry& l = t->Lower->Entry[0];
        const Loop_Bound_Entry& u = t->Upper->Entry[0];
        if (!ENF_Is_Constant(l.Enf) || !ENF_Is_Constant(u.Enf) || !ENF_Is_Constant(t->Step))
            return false;
        *lo = l.Enf->Constant / l.Divisor;
        *hi = u.Enf->Constant / u.Divisor;
        *step = t->Step->Constant;
        return *step > 0;
    };
    auto points = [&](const Triplet_Region* r) {
        std::string s(kSide * kSide, '0');
        if (r == TR_UNKNOWN)
            return std::string("unknown");
        for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            if (p->Cond != COND_TRUE && p->Cond != nullptr)
                return std::string("guarded");
            if (p->Dims[0] == Triplet_None || p->Dims[1] == Triplet_None)
                continue;
            int32_t l1, h1, s1, l2, h2, s2;
            if (!range_of(p->Dims[0], &l1, &h1, &s1) || !range_of(p->Dims[1], &l2, &h2, &s2))
                return std::string("symbolic");
            for (int32_t x = l1; x <= h1; x += s1)
                for (int32_t y = l2; y <= h2; y += s2)
                    if (x >= 0 && x < kSide && y >= 0 && y < kSide)
                        s[(size_t)(x * kSide + y)] = '1';
        }
        return s;
    };
    auto piece = [&]() {
        const int32_t a = next(8), b = next(8), s1 = 1 + next(3), s2 = 1 + next(2);
        return box({ { a, a + next(5), s1 }, { b, b + next(5), s2 } });
    };
    auto operand = [&]() { return next(3) ? piece() : TR_Union(piece(), piece()); };
    for (int32_t n = 0; n < 1500; ++n) {
        Triplet_Region* a = operand();
        Triplet_Region* b = operand();
        const std::string pa = points(a), pb = points(b);
        std::string u(pa.size(), '0'), m(pa.size(), '0'), d(pa.size(), '0');
        for (size_t x = 0; x < pa.size(); ++x) {
            u[x] = pa[x] == '1' || pb[x] == '1' ? '1' : '0';
            m[x] = pa[x] == '1' && pb[x] == '1' ? '1' : '0';
            d[x] = pa[x] == '1' && pb[x] != '1' ? '1' : '0';
        }
        const std::string name = text(a) + " and " + text(b);
        const std::string ru = points(TR_Union(a, b)), rm = points(TR_Intersection(a, b));
        EXPECT_TRUE(ru == u || ru == "unknown") << "union of " << name;
        EXPECT_TRUE(rm == m || rm == "unknown") << "meet of " << name;
        const std::string rd = points(TR_Difference(a, b));
        bool covers = rd == "unknown";
        if (!covers && rd.size() == d.size()) {
            covers = true;
            for (size_t x = 0; x < d.size(); ++x)
                covers = covers && (d[x] == '0' || rd[x] == '1');
        }
        EXPECT_TRUE(covers) << "difference of " << name << ": " << rd;
    }
}

/* Triplets (and unions of two) whose bounds are the loop's index plus a
 * constant or constants, checked point by point for the index at 0..5: the
 * guards a result carries are read at each value.  A range that may be
 * empty does not continue another. */
TEST_F(AflowRegionTest, SymbolicTripletsAgreeWithTheirPoints)
{
    uint32_t seed = 99;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    constexpr int32_t kPoints = 40;
    bool readable = true;
    auto form_at = [&](const ENF* e, int32_t i) {
        if (!e || e == ENF_Unknown || TR_Has_Invariant_Terms(e)) {
            readable = false;
            return 0;
        }
        return e->Constant + ENF_Coeff_Of_Loop_Var(e, 1) * i;
    };
    auto bound_at = [&](const Loop_Bound_Exp* b, int32_t i) {
        if (!b || b == Loop_Bound_Exp_Unknown) {
            readable = false;
            return 0;
        }
        int32_t v = 0;
        for (int32_t k = 0; k < b->Count; ++k) {
            const int32_t x = form_at(b->Entry[k].Enf, i) / b->Entry[k].Divisor;
            v = k == 0 ? x : b->Bound_OP_Kind == MAX_ENF ? std::max(v, x) : std::min(v, x);
        }
        return v;
    };
    auto holds = [&](const Region_Cond* g, int32_t i) {
        if (g == COND_FALSE)
            return false;
        for (const Region_Cond* c = g == COND_TRUE ? nullptr : g; c; c = c->Next) {
            const int32_t l = bound_at(c->Lhs, i), r = bound_at(c->Rhs, i);
            const bool ok = c->Kind == COND_EQ ? l == r : c->Kind == COND_NE ? l != r : c->Kind == COND_LT ? l < r : l <= r;
            if (!ok)
                return false;
        }
        return true;
    };
    auto points = [&](const Triplet_Region* r, int32_t i) {
        std::string s(kPoints, '0');
        if (r == TR_UNKNOWN)
            return std::string("unknown");
        readable = true;
        for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            const Triplet* t = p->Dims[0];
            if (t == Triplet_None || !holds(p->Cond, i))
                continue;
            const int32_t lo = bound_at(t->Lower, i), hi = bound_at(t->Upper, i);
            const int32_t step = ENF_Is_Constant(t->Step) ? t->Step->Constant : 0;
            if (step <= 0)
                readable = false;
            for (int32_t x = lo; x <= hi && step > 0; x += step)
                if (x >= 0 && x < kPoints)
                    s[(size_t)x] = '1';
        }
        return readable ? s : std::string("unreadable");
    };
    /* lower and upper each the index plus a constant or a constant */
    auto one = [&]() {
        Triplet_Region* p = TR_New_Element(1);
        const int32_t lo = next(12), len = next(12), step = 1 + next(3);
        Triplet* t = TR_Constant_Triplet(lo, lo + len, step);
        auto symbolic = [&](int32_t c) {
            ENF* e = ENF_Of_Loop_Index(&loop);
            e->Constant = c;
            return Make_Single_Bound(e, 1);
        };
        const int32_t shape = next(4);
        if (shape & 1)
            t->Lower = symbolic(lo);
        if (shape & 2)
            t->Upper = symbolic(lo + len);
        t->Loop = shape ? &loop : nullptr;
        p->Dims[0] = t;
        return p;
    };
    auto operand = [&]() { return next(3) ? one() : TR_Union(one(), one()); };
    for (int32_t n = 0; n < 1000; ++n) {
        Triplet_Region* a = operand();
        Triplet_Region* b = operand();
        Triplet_Region* results[3] = { TR_Union(a, b), TR_Intersection(a, b), TR_Difference(a, b) };
        const char* const ops[3] = { "union", "meet", "difference" };
        const std::string name = text(a) + " and " + text(b);
        for (int32_t i = 0; i <= 5; ++i) {
            const std::string pa = points(a, i), pb = points(b, i);
            std::string exact[3] = { pa, pa, pa };
            for (int32_t x = 0; x < kPoints; ++x) {
                const bool in_a = pa[(size_t)x] == '1', in_b = pb[(size_t)x] == '1';
                exact[0][(size_t)x] = in_a || in_b ? '1' : '0';
                exact[1][(size_t)x] = in_a && in_b ? '1' : '0';
                exact[2][(size_t)x] = in_a && !in_b ? '1' : '0';
            }
            for (int32_t k = 0; k < 3; ++k) {
                const std::string got = points(results[k], i);
                if (got == "unknown")
                    continue;
                if (k < 2) {
                    EXPECT_EQ(got, exact[k]) << ops[k] << " of " << name << " at i = " << i << ": " << text(results[k]);
                    continue;
                }
                bool covers = got.size() == exact[k].size();
                for (int32_t x = 0; covers && x < kPoints; ++x)
                    covers = exact[k][(size_t)x] == '0' || got[(size_t)x] == '1';
                EXPECT_TRUE(covers) << ops[k] << " of " << name << " at i = " << i << ": " << text(results[k]);
            }
        }
    }
}

/* Random guards of two or three conditions over the index, first of a
 * loop without known bounds, then of a loop from 1 to 10: a guard found
 * impossible has no value of the index that meets it, and a guard handed
 * back simplified holds at exactly the values of the index (inside the
 * loop) where the given one holds. */
TEST_F(AflowRegionTest, ImpossibleGuardsHaveNoSolution)
{
    uint32_t seed = 2024;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    /* a side: k*i + c with k in 0..2 */
    struct Side {
        int32_t k, c;
    };
    auto bound = [this](Side x) {
        ENF* e = x.k ? ENF_Add_Multiple(x.k, ENF_Of_Loop_Index(&loop), Create_ENF_Constant(x.c)) : Create_ENF_Constant(x.c);
        return Make_Single_Bound(e, 1);
    };
    /* a side of a checked guard at i: its linear part is over this loop only */
    auto value_at = [](const Loop_Bound_Exp* b, int32_t i) {
        const ENF* e = b->Entry[0].Enf;
        int64_t v = e->Constant;
        if (const ENF_Linear_Part* p = e->Linear_Part)
            for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
                v += (int64_t)p->Entry[l - p->Low_Level].Coefficient * i;
        EXPECT_EQ(e->Nonlinear_Part, nullptr);
        return v / b->Entry[0].Divisor;
    };
    auto holds = [](int32_t kind, int64_t a, int64_t b) {
        return kind == COND_EQ ? a == b : kind == COND_NE ? a != b : kind == COND_LT ? a < b : a <= b;
    };
    const int32_t kinds[] = { COND_EQ, COND_NE, COND_LT, COND_LE };
    struct Setting {
        const char* name;
        bool bounded;
        int32_t low, high; /* the values of the index looked at */
    };
    const Setting settings[] = { { "no bounds", false, -60, 60 }, { "loop 1..10", true, 1, 10 } };
    for (const Setting& setting : settings) {
        if (setting.bounded) {
            Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
            li->Lower_Bound = Make_Single_Bound(Create_ENF_Constant(1), 1);
            li->Upper_Bound = Make_Single_Bound(Create_ENF_Constant(10), 1);
            li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
            li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
            Set_Loop_Info(&loop, li);
        }
        int32_t impossible = 0, simplified = 0;
        for (int32_t n = 0; n < 2000; ++n) {
            const int32_t count = 2 + next(2);
            Side l[3], r[3];
            int32_t kind[3];
            Region_Cond* list = nullptr;
            for (int32_t x = 0; x < count; ++x) {
                l[x] = { next(3), next(11) - 5 };
                r[x] = { next(3), next(11) - 5 };
                kind[x] = kinds[next(4)];
                Region_Cond* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
                c->Lhs = bound(l[x]);
                c->Rhs = bound(r[x]);
                c->Kind = kind[x];
                if (!list)
                    list = c;
                else {
                    c->Next = list;
                    list->Prev = c;
                    list = c;
                }
            }
            Region_Cond* checked = TR_Check_Conditions(list);
            if (checked != COND_FALSE && checked != COND_TRUE && !checked)
                ADD_FAILURE() << setting.name << ": guard " << n << " checks to an absent guard";
            impossible += checked == COND_FALSE;
            for (int32_t i = setting.low; i <= setting.high; ++i) {
                bool all = true;
                for (int32_t x = 0; x < count && all; ++x)
                    all = holds(kind[x], l[x].k * i + l[x].c, r[x].k * i + r[x].c);
                bool got = checked != COND_FALSE;
                if (checked != COND_FALSE && checked != COND_TRUE)
                    for (const Region_Cond* c = checked; c && got; c = c->Next)
                        got = holds(c->Kind, value_at(c->Lhs, i), value_at(c->Rhs, i));
                EXPECT_EQ(got, all) << setting.name << ": guard " << n << " at i = " << i;
            }
            bool same = true;
            for (const Region_Cond *c = checked, *d = list; same && (c || d); c = c ? c->Next : c, d = d ? d->Next : d)
                same = c && d && c != COND_TRUE && c != COND_FALSE && Cond_Equal(c, d);
            simplified += !same;
        }
        EXPECT_GT(impossible, 0) << setting.name;
        EXPECT_GT(simplified, 0) << setting.name;
    }
}

/* A guard comes back as the rows the Omega test leaves: two bounds that
 * meet become one equality, a bound the others imply goes, a guard that
 * always holds inside its loop becomes TRUE, != stays beside the rows as
 * it was, and a term of the loop's bound takes part as its own column. */
TEST_F(AflowRegionTest, CheckedGuardsComeBackSimplified)
{
    Invariant_Term n_term {};
    ENF* n = Create_ENF();
    n->Nonlinear_Part = Create_ENF_Nonlinear_Part(0, 0);
    n->Nonlinear_Part->Entry[0] = Create_ENF_Term_List(1);
    n->Nonlinear_Part->Entry[0]->Entry[0] = { 1, &n_term };
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Lower_Bound = Make_Single_Bound(Create_ENF_Constant(1), 1);
    li->Upper_Bound = Make_Single_Bound(n, 1);
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    Set_Loop_Info(&loop, li);
    auto constant = [](int32_t c) { return Make_Single_Bound(Create_ENF_Constant(c), 1); };
    auto index = [this](int32_t c) {
        ENF* e = ENF_Of_Loop_Index(&loop);
        e->Constant = c;
        return Make_Single_Bound(e, 1);
    };
    auto term = [&](int32_t c) { return Make_Single_Bound(ENF_Add_Multiple(1, n, Create_ENF_Constant(c)), 1); };
    auto list = [](std::initializer_list<std::array<void*, 3>> conds) {
        Region_Cond* head = nullptr;
        for (const auto& x : conds) {
            Region_Cond* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
            c->Lhs = static_cast<Loop_Bound_Exp*>(x[0]);
            c->Kind = (int32_t)(intptr_t)x[1];
            c->Rhs = static_cast<Loop_Bound_Exp*>(x[2]);
            Cond_Append(&head, c);
        }
        return head;
    };
    auto k = [](int32_t kind) { return (void*)(intptr_t)kind; };
    auto print = [](const Region_Cond* c) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        Triplet_Region* p = TR_New_Element(0);
        p->Cond = const_cast<Region_Cond*>(c);
        TR_Print_Region_To_File(f, p);
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        return s;
    };
    /* inside a loop from 1 to n, i < 0 cannot hold */
    EXPECT_EQ(TR_Check_Conditions(list({ { index(0), k(COND_LT), constant(0) }, { constant(1), k(COND_LE), term(0) } })),
              COND_FALSE);
    li->Upper_Bound = constant(10);
    struct Case {
        const char* name;
        Region_Cond* guard;
        const char* expected;
    };
    const Case cases[] = {
        { "two bounds that meet", list({ { index(0), k(COND_LE), constant(3) }, { constant(3), k(COND_LE), index(0) } }),
          "( 0=3-%1:: )" },
        { "a bound the loop implies", list({ { constant(0), k(COND_LE), index(0) }, { index(0), k(COND_LE), constant(5) } }),
          "( 0<=5-%1, 0<=-1+%1:: )" },
        { "the loop's own bounds", list({ { constant(1), k(COND_LE), index(0) }, { index(0), k(COND_LE), constant(10) } }),
          "( 0<=10-%1, 0<=-1+%1:: )" },
        { "!= kept beside the rows", list({ { index(0), k(COND_NE), constant(3) }, { index(0), k(COND_LE), constant(3) } }),
          "( %1!=3, 0<=3-%1, 0<=-1+%1:: )" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(print(TR_Check_Conditions(c.guard)), c.expected) << c.name;
}

/* An exact equality of a guard rewrites the bounds it occurs in as a
 * whole multiple; an approximate one, or one that does not divide, leaves
 * them.  Two guarded points become one only where the guarded point is the
 * other point wherever its guard holds: kept apart, the region is still
 * the union, while the point dropped by a guess would be an element
 * written that the analysis no longer sees. */
TEST_F(AflowRegionTest, GuardEqualitiesAndGuardedPointsStayExact)
{
    auto constant = [](int32_t c) { return Make_Single_Bound(Create_ENF_Constant(c), 1); };
    auto index = [this](int32_t a, int32_t c) {
        ENF* e = ENF_Add_Multiple(a, ENF_Of_Loop_Index(&loop), Create_ENF_Constant(c));
        return Make_Single_Bound(e, 1);
    };
    auto cond = [](Loop_Bound_Exp* l, int32_t kind, Loop_Bound_Exp* r, int32_t approximate = 0) {
        Region_Cond* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
        c->Lhs = l;
        c->Rhs = r;
        c->Kind = kind;
        c->Approximate = approximate;
        return c;
    };
    auto at = [this](Loop_Bound_Exp* b) {
        Triplet_Region* p = TR_New_Element(1);
        Triplet* t = TR_Constant_Triplet(0, 0, 1);
        t->Lower = t->Upper = b;
        p->Dims[0] = t;
        return p;
    };
    struct Substitution {
        const char* name;
        Loop_Bound_Exp* bound;
        Region_Cond* guard;
        bool changed;
        const char* printed;
    };
    const Substitution substitutions[] = {
        { "i+2 under i = 3", index(1, 2), cond(index(1, 0), COND_EQ, constant(3)), true, "( ::5 : 5 )" },
        { "2i+1 under 2i = 6", index(2, 1), cond(index(2, 0), COND_EQ, constant(6)), true, "( ::7 : 7 )" },
        { "i+2 under 2i = 6 (no whole multiple)", index(1, 2), cond(index(2, 0), COND_EQ, constant(6)), false, "" },
        { "i+2 under an approximate i = 3", index(1, 2), cond(index(1, 0), COND_EQ, constant(3), 1), false, "" },
        { "i+2 under i <= 3", index(1, 2), cond(index(1, 0), COND_LE, constant(3)), false, "" },
    };
    for (const Substitution& c : substitutions) {
        Triplet_Region* p = at(c.bound);
        const Triplet* before = p->Dims[0];
        EXPECT_EQ(TR_Substitute_Equality(p, c.guard), c.changed) << c.name;
        if (c.changed) {
            p->Cond = nullptr;
            EXPECT_EQ(text(p), c.printed) << c.name;
        } else
            EXPECT_EQ(p->Dims[0], before) << c.name;
    }
    struct Pair {
        const char* name;
        Triplet_Region* p;
        Triplet_Region* q;
        bool merged;
    };
    auto guarded = [&](Loop_Bound_Exp* b, Region_Cond* g) {
        Triplet_Region* p = at(b);
        p->Cond = g;
        return p;
    };
    /* the points 0..9 a one-dimensional region holds at i */
    auto value = [](const Loop_Bound_Exp* b, int32_t i) {
        const ENF* e = b->Entry[0].Enf;
        return (e->Constant + ENF_Coeff_Of_Loop_Var(e, 1) * i) / b->Entry[0].Divisor;
    };
    auto points_at = [&](const Triplet_Region* r, int32_t i) {
        std::string s(10, '0');
        for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            bool holds = p->Cond != COND_FALSE;
            for (const Region_Cond* g = p->Cond == COND_TRUE ? nullptr : p->Cond; g && holds; g = g->Next) {
                const int32_t l = value(g->Lhs, i), r2 = value(g->Rhs, i);
                holds = g->Kind == COND_EQ ? l == r2 : g->Kind == COND_NE ? l != r2 : g->Kind == COND_LT ? l < r2 : l <= r2;
            }
            for (int32_t x = value(p->Dims[0]->Lower, i); holds && x <= value(p->Dims[0]->Upper, i); ++x)
                if (x >= 0 && x < 10)
                    s[(size_t)x] = '1';
        }
        return s;
    };
    const Pair pairs[] = {
        { "i under i < 5 and 5 under i = 5", guarded(index(1, 0), cond(index(1, 0), COND_LT, constant(5))),
          guarded(constant(5), cond(index(1, 0), COND_EQ, constant(5))), true },
        { "i under i < 5 and 6 under i = 5", guarded(index(1, 0), cond(index(1, 0), COND_LT, constant(5))),
          guarded(constant(6), cond(index(1, 0), COND_EQ, constant(5))), false },
        { "i under i < 5 and 3 under i = 3 (i = 5 would be added)",
          guarded(index(1, 0), cond(index(1, 0), COND_LT, constant(5))),
          guarded(constant(3), cond(index(1, 0), COND_EQ, constant(3))), false },
        { "i under i <= 5 and 3 under i = 3", guarded(index(1, 0), cond(index(1, 0), COND_LE, constant(5))),
          guarded(constant(3), cond(index(1, 0), COND_EQ, constant(3))), true },
        { "i under i < 5 and 5 under an approximate i = 5",
          guarded(index(1, 0), cond(index(1, 0), COND_LT, constant(5))),
          guarded(constant(5), cond(index(1, 0), COND_EQ, constant(5), 1)), false },
    };
    Triplet_Region* both_before[5];
    for (const Pair& c : pairs)
        both_before[&c - pairs] = both(TR_Copy_Element(c.p), TR_Copy_Element(c.q));
    for (const Pair& c : pairs) {
        Triplet_Region* w = both(c.p, c.q);
        EXPECT_EQ(TR_Merge_Guarded_Pair(&w), c.merged) << c.name;
        int32_t pieces = 0;
        for (const Triplet_Region* x = w; x != TR_EMPTY; x = x->Next)
            ++pieces;
        EXPECT_EQ(pieces, c.merged ? 1 : 2) << c.name;
        /* a read of the guarded point under its guard still meets what is
         * written, so the array is not taken as private */
        Triplet_Region* read = guarded(both_before[&c - pairs]->Next->Dims[0]->Upper,
                                       Copy_Cond_List(both_before[&c - pairs]->Next->Cond));
        EXPECT_NE(TR_Intersection(w, read), TR_EMPTY) << c.name << ": the read no longer meets the writes";
        /* point by point over i = 0..9 the region is still the union */
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(points_at(w, i), points_at(both_before[&c - pairs], i)) << c.name << " at i = " << i;
    }
}
} // namespace

namespace {
/* A loop of the nest under the analysed one, from low to high by step
 * (a negative step counts down from low); a bound given as a form over
 * a divisor. */
struct Inner_Loop {
    Loop loop {};
    Inner_Loop(Loop* parent, Loop_Bound_Exp* low, Loop_Bound_Exp* high, int32_t step)
    {
        loop.NestLevelInScope = 2;
        loop.LoopNumber = 2;
        loop.ParentLoop = parent;
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Lower_Bound = low;
        li->Upper_Bound = high;
        li->Increment = Create_ENF_Constant(step);
        li->Lower_Bound_Condition = step > 0 ? INDEX_IS_GE_THAN : INDEX_IS_LE_THAN;
        li->Upper_Bound_Condition = step > 0 ? INDEX_IS_LE_THAN : INDEX_IS_GE_THAN;
        Set_Loop_Info(&loop, li);
    }
};
} // namespace

/* The triplet of one subscript a*x + c over the analysed loop i (1 to 10)
 * and an inner loop j: an inner index spans its loop's range scaled, the
 * analysed index stays symbolic, and what cannot be said is null (the
 * reference then touches an unknown part). */
TEST_F(AflowRegionTest, SubscriptsGiveTheirTriplets)
{
    auto constant = [](int32_t c, int32_t divisor = 1) { return Make_Single_Bound(Create_ENF_Constant(c), divisor); };
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Lower_Bound = constant(1);
    li->Upper_Bound = constant(10);
    li->Increment = Create_ENF_Constant(1);
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    Set_Loop_Info(&loop, li);
    TR_Set_Loop_And_Object(&loop, nullptr);
    Invariant_Term n_term {};
    ENF* n = Create_ENF();
    n->Nonlinear_Part = Create_ENF_Nonlinear_Part(0, 0);
    n->Nonlinear_Part->Entry[0] = Create_ENF_Term_List(1);
    n->Nonlinear_Part->Entry[0]->Entry[0] = { 1, &n_term };

    Inner_Loop up(&loop, constant(1), constant(10), 1);
    Inner_Loop down(&loop, constant(10), constant(1), -1);
    Inner_Loop by3(&loop, constant(1), constant(11), 3);
    Inner_Loop halves(&loop, constant(3, 2), constant(7, 2), 1);
    Inner_Loop symbolic_half(&loop, Make_Single_Bound(n, 2), constant(7), 1);
    Inner_Loop to_i(&loop, constant(1), Make_Single_Bound(ENF_Of_Loop_Index(&loop), 1), 1);
    Inner_Loop unknown_bound(&loop, constant(1), Loop_Bound_Exp_Unknown, 1);
    Inner_Loop down3(&loop, constant(10), constant(2), -3);
    Inner_Loop by2(&loop, constant(0), constant(5), 2);
    /* a*x + c */
    auto sub = [](Loop* x, int32_t a, int32_t c) { return ENF_Add_Multiple(a, ENF_Of_Loop_Index(x), Create_ENF_Constant(c)); };
    struct Case {
        const char* name;
        const ENF* subscript;
        const char* expected; /* null: not expressible */
    };
    const Case cases[] = {
        { "a(i)", sub(&loop, 1, 0), "( TRUE::%1 : %1 )" },
        { "a(2i+1)", sub(&loop, 2, 1), "( TRUE::1+2*%1 : 1+2*%1 )" },
        { "a(5)", Create_ENF_Constant(5), "( TRUE::5 : 5 )" },
        { "a(2j+1), j 1..10", sub(&up.loop, 2, 1), "( TRUE::3 : 21 : 2 )" },
        { "a(-j), j 1..10", sub(&up.loop, -1, 0), "( TRUE::-10 : -1 )" },
        { "a(j), j 10 down to 1", sub(&down.loop, 1, 0), "( TRUE::1 : 10 )" },
        { "a(-2j), j 10 down to 1", sub(&down.loop, -2, 0), "( TRUE::-20 : -2 : 2 )" },
        { "a(j), j 1..11 by 3", sub(&by3.loop, 1, 0), "( TRUE::1 : 10 : 3 )" },
        /* j runs over 3/2 .. 7/2, that is 1 .. 3: the elements 2, 4, 6 */
        { "a(2j), j 3/2..7/2", sub(&halves.loop, 2, 0), "( TRUE::2 : 6 : 2 )" },
        { "a(j), j 3/2..7/2", sub(&halves.loop, 1, 0), "( TRUE::1 : 3 )" },
        { "a(2j), j n/2..7", sub(&symbolic_half.loop, 2, 0), nullptr },
        { "a(j), j n/2..7", sub(&symbolic_half.loop, 1, 0), "( TRUE::(-)/2 : 7 )" },
        { "a(i+j)", ENF_Add_Multiple(1, ENF_Of_Loop_Index(&loop), ENF_Of_Loop_Index(&up.loop)), nullptr },
        { "a(j), j 1..i (triangular under the analysed loop)", sub(&to_i.loop, 1, 0), "( TRUE::1 : %1 )" },
        { "a(j), j of an unknown bound", sub(&unknown_bound.loop, 1, 0), nullptr },
        /* the lattice starts at an index the loop reaches */
        { "a(j), j 10 down to 2 by 3", sub(&down3.loop, 1, 0), "( TRUE::4 : 10 : 3 )" },
        { "a(-j), j 0..5 by 2", sub(&by2.loop, -1, 0), "( TRUE::-4 : 0 : 2 )" },
        { "a(-2j), j 1..i", sub(&to_i.loop, -2, 0), nullptr },
        { "a(?)", ENF_Unknown, nullptr },
    };
    for (const Case& c : cases) {
        Triplet* t = TR_Triplet_Of_Subscript(c.subscript);
        if (!c.expected) {
            EXPECT_EQ(t, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.name;
        Triplet_Region* p = TR_New_Element(1);
        p->Dims[0] = t;
        TR_Normalize_Triplets(p);
        TR_Exact_Upper_Bounds(p);
        std::string got = text(p);
        EXPECT_EQ(got.substr(0, got.find("\n")), c.expected) << c.name;
    }
    /* scaling a quotient: 2 * (7 / 2) is 6, never (2 * 7) / 2 */
    Loop_Bound_Exp* s = TR_Scale_Bound(constant(7, 2), 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Entry[0].Enf->Constant / s->Entry[0].Divisor, 6);
    s = TR_Scale_Bound(constant(7, 2), -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Entry[0].Enf->Constant / s->Entry[0].Divisor, -3);
    TR_Set_Loop_And_Object(nullptr, nullptr);
}

namespace {
/* The value of a guard form at the dimension values x[0], x[1]; false when
 * the form holds anything but the dimension variables and a constant. */
bool value_at(const ENF* e, const int32_t* x, int64_t* value)
{
    if (!e || e == ENF_Unknown || e->Linear_Part)
        return false;
    int64_t v = e->Constant;
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            for (int32_t j = 0; p->Entry[k] && j < p->Entry[k]->Count; ++j) {
                const ENF_Term& t = p->Entry[k]->Entry[j];
                int32_t d = 0;
                for (int32_t c = 1; c <= 2 && !d; ++c)
                    if (TR_Dimension_Variable(c)->Nonlinear_Part->Entry[0]->Entry[0].Term == t.Term)
                        d = c;
                if (!d)
                    return false;
                v += (int64_t)t.Coefficient * x[d - 1];
            }
    *value = v;
    return true;
}
} // namespace

/* Two subscripts a1*j + c1 and a2*j + c2 of one inner loop j touch the
 * elements of a line, not the rectangle of their triplets: the coupling
 * equality over the dimension variables says which.  Read point by point,
 * a coupled piece is exactly the elements touched, and a union, meet or
 * difference of such pieces and plain rectangles holds at least the
 * elements the exact answer holds (a difference that took a coupled piece
 * away as its whole rectangle would lose elements really read). */
TEST_F(AflowRegionTest, CoupledSubscriptsAgreeWithTheirPoints)
{
    /* the dimension variables are nodes */
    CreateMemSection(&IL_TreeMemSection, "&IL_TreeMemSection");
    IL_ClearNodeFreeLists();
    auto constant = [](int32_t c) { return Make_Single_Bound(Create_ENF_Constant(c), 1); };
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Lower_Bound = constant(1);
    li->Upper_Bound = constant(10);
    li->Increment = Create_ENF_Constant(1);
    li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
    li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
    Set_Loop_Info(&loop, li);
    TR_Set_Loop_And_Object(&loop, nullptr);
    uint32_t seed = 4242;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    using Points = std::set<std::pair<int32_t, int32_t>>;
    /* the elements a region holds; false when it cannot be read so */
    auto points = [](const Triplet_Region* r, Points* out) {
        if (r == TR_UNKNOWN)
            return false;
        for (const Triplet_Region* p = r; p != TR_EMPTY; p = p->Next) {
            int32_t lo[2], hi[2], st[2];
            for (int32_t d = 0; d < 2; ++d) {
                const Triplet* t = p->Dims[d];
                if (t == Triplet_None)
                    return true;
                const Loop_Bound_Entry& l = t->Lower->Entry[0];
                const Loop_Bound_Entry& u = t->Upper->Entry[0];
                if (!ENF_Is_Constant(l.Enf) || !ENF_Is_Constant(u.Enf) || !ENF_Is_Constant(t->Step) || t->Step->Constant < 1)
                    return false;
                lo[d] = l.Enf->Constant / l.Divisor;
                hi[d] = u.Enf->Constant / u.Divisor;
                st[d] = t->Step->Constant;
            }
            for (int32_t x = lo[0]; x <= hi[0]; x += st[0])
                for (int32_t y = lo[1]; y <= hi[1]; y += st[1]) {
                    const int32_t at[2] = { x, y };
                    bool holds = p->Cond != COND_FALSE;
                    for (const Region_Cond* c = p->Cond; holds && c && c != COND_TRUE && c != COND_FALSE; c = c->Next) {
                        int64_t a = 0, b = 0;
                        if (!value_at(c->Lhs->Entry[0].Enf, at, &a) || !value_at(c->Rhs->Entry[0].Enf, at, &b))
                            return false;
                        a /= c->Lhs->Entry[0].Divisor;
                        b /= c->Rhs->Entry[0].Divisor;
                        holds = c->Kind == COND_EQ ? a == b : c->Kind == COND_NE ? a != b : c->Kind == COND_LT ? a < b : a <= b;
                    }
                    if (holds)
                        out->insert({ x, y });
                }
        }
        return true;
    };
    std::vector<std::unique_ptr<Inner_Loop>> loops;
    SNF_Vector* v = static_cast<SNF_Vector*>(AllocMemZero(SNF_Vector_Mem, (int32_t)(sizeof(SNF_Vector) + sizeof(ENF*))));
    v->Dimension = 2;
    /* a coupled piece (or, one time in four, a plain rectangle) and the
     * elements it really touches */
    auto operand = [&](Points* real, std::string* name) -> Triplet_Region* {
        if (!next(4)) {
            const int32_t a = next(6), b = next(6), w = next(5), h = next(5);
            Triplet_Region* p = box({ { a, a + w, 1 }, { b, b + h, 1 } });
            for (int32_t x = a; x <= a + w; ++x)
                for (int32_t y = b; y <= b + h; ++y)
                    real->insert({ x, y });
            *name = text(p);
            return p;
        }
        const int32_t lo = next(4), hi = lo + next(6), step = 1 + next(2);
        loops.push_back(std::make_unique<Inner_Loop>(&loop, constant(lo), constant(hi), step));
        Loop* j = &loops.back()->loop;
        static const int32_t kFactors[] = { 1, 2, -1, 0 };
        const int32_t a1 = kFactors[next(3)], a2 = kFactors[next(4)], c1 = next(5), c2 = next(5);
        v->Element[0] = ENF_Add_Multiple(a1, ENF_Of_Loop_Index(j), Create_ENF_Constant(c1));
        v->Element[1] = ENF_Add_Multiple(a2, ENF_Of_Loop_Index(j), Create_ENF_Constant(c2));
        Triplet_Region* p = TR_New_Element(2);
        for (int32_t d = 1; d <= 2; ++d)
            p->Dims[d - 1] = TR_Triplet_Of_Subscript(SNF_Vector_Element(v, d));
        p->Cond = TR_Coupling_Conditions(v, p);
        TR_Normalize_Triplets(p);
        TR_Exact_Upper_Bounds(p);
        for (int32_t x = lo; x <= hi; x += step)
            real->insert({ a1 * x + c1, a2 * x + c2 });
        *name = "a(" + std::to_string(a1) + "j+" + std::to_string(c1) + ", " + std::to_string(a2) + "j+" +
                std::to_string(c2) + "), j " + std::to_string(lo) + ".." + std::to_string(hi) + " by " +
                std::to_string(step);
        return p;
    };
    auto covers = [](const Points& got, const Points& want) {
        return std::includes(got.begin(), got.end(), want.begin(), want.end());
    };
    for (int32_t n = 0; n < 600; ++n) {
        Points ra, rb;
        std::string na, nb;
        Triplet_Region* a = operand(&ra, &na);
        Triplet_Region* b = operand(&rb, &nb);
        Points pa;
        ASSERT_TRUE(points(a, &pa)) << na;
        EXPECT_EQ(pa, ra) << na;
        Points d, m, u = ra;
        u.insert(rb.begin(), rb.end());
        std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(d, d.begin()));
        std::set_intersection(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(m, m.begin()));
        const std::string name = na + " and " + nb;
        Points got;
        if (points(TR_Difference(TR_Copy_Region(a), b), &got)) {
            EXPECT_TRUE(covers(got, d)) << "difference of " << name;
        }
        got.clear();
        if (points(TR_Intersection(TR_Copy_Region(a), TR_Copy_Region(b)), &got)) {
            EXPECT_TRUE(covers(got, m)) << "meet of " << name;
        }
        got.clear();
        if (points(TR_Union(TR_Copy_Region(a), TR_Copy_Region(b)), &got)) {
            EXPECT_TRUE(covers(got, u)) << "union of " << name;
        }
    }
    /* a(i, j) with j = 0..i: the bound inequality made for the nest reads
     * D1 <= D2, which the element (5, 2) touched at i = 5 breaks; a guard
     * holding it would lose that element, so a reference's guard leaves it
     * off and no difference takes such a piece away */
    Inner_Loop to_i(&loop, constant(0), Make_Single_Bound(ENF_Of_Loop_Index(&loop), 1), 1);
    v->Element[0] = ENF_Of_Loop_Index(&loop);
    v->Element[1] = ENF_Of_Loop_Index(&to_i.loop);
    Triplet_Region* p = TR_New_Element(2);
    for (int32_t d = 1; d <= 2; ++d)
        p->Dims[d - 1] = TR_Triplet_Of_Subscript(SNF_Vector_Element(v, d));
    Region_Cond* g = TR_Coupling_Conditions(v, p);
    ASSERT_TRUE(g != COND_TRUE && g != COND_FALSE);
    EXPECT_EQ(g->Next, nullptr);
    EXPECT_EQ(g->Approximate, COND_APPROX_BOUND);
    const int32_t at[2] = { 5, 2 };
    int64_t lhs = 0, rhs = 0;
    ASSERT_TRUE(value_at(g->Lhs->Entry[0].Enf, at, &lhs) && value_at(g->Rhs->Entry[0].Enf, at, &rhs));
    EXPECT_GT(lhs, rhs / g->Rhs->Entry[0].Divisor);
    Triplet_Region* bounded = box({ { 0, 9, 1 }, { 0, 9, 1 } });
    bounded->Cond = g;
    Points left;
    ASSERT_TRUE(points(TR_Difference(box({ { 5, 5, 1 }, { 2, 2, 1 } }), bounded), &left));
    EXPECT_EQ(left.count({ 5, 2 }), 1u);
    TR_Set_Loop_And_Object(nullptr, nullptr);
    IL_ClearNodeFreeLists();
    DeleteMemSection(IL_TreeMemSection);
    IL_TreeMemSection = nullptr;
}

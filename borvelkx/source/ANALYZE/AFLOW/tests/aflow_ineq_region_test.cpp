// Inequality regions: the set operations checked point by point against
// hand answers, the sentinels and the piece limit, containment, the
// readable form of a piece, and the iterations of a reference that touch
// a region.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "hopt/hopt_dump.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

struct AflowIneqRegionTest : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&ArrayRegion_Mem, "&AflowIneqRegionTestMem");
        opt_aflow_region_analysis_limit = 100;
    }
    void TearDown() override
    {
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = nullptr;
    }

    /* one piece over R1 (and an alpha when stride > 1): lo <= R1 <= hi,
     * R1 = stride * alpha + offset */
    static ArrayRegion* range(int32_t lo, int32_t hi, int32_t stride = 1, int32_t offset = 0)
    {
        const int32_t n = stride > 1 ? 2 : 1;
        ArrayRegion* p = New_Region(n);
        p->Ndims = 1;
        p->Vars[1] = New_Variable();
        p->Vars[1]->Kind = RV_DIMENSION;
        p->Vars[1]->Value = 1;
        Region_Constraint* low = New_Constraint(n);
        low->Coef[0] = -lo;
        low->Coef[1] = 1;
        Region_Constraint* high = New_Constraint(n);
        high->Coef[0] = hi;
        high->Coef[1] = -1;
        Add_Region_Constraint(p, false, low);
        Add_Region_Constraint(p, false, high);
        if (stride > 1) {
            p->Vars[2] = New_Variable();
            p->Vars[2]->Kind = RV_ALPHA;
            p->Vars[2]->Value = New_Alpha_Number();
            Region_Constraint* e = New_Constraint(n);
            e->Coef[0] = -offset;
            e->Coef[1] = 1;
            e->Coef[2] = -stride;
            Add_Region_Constraint(p, true, e);
        }
        return p;
    }
    static ArrayRegion* list(std::initializer_list<ArrayRegion*> pieces)
    {
        ArrayRegion* head = nullptr;
        for (ArrayRegion* p : pieces)
            head = Append_Region_List(head, p);
        return head;
    }
    /* the points 0..20 of R1 that the region holds, as a string of 0/1 */
    static std::string points(const ArrayRegion* r)
    {
        if (r == AR_UNKNOWN)
            return "unknown";
        std::string s;
        for (int32_t x = 0; x <= 20; ++x) {
            bool in = false;
            for (const ArrayRegion* p = r == AR_EMPTY ? nullptr : r; p && !in; p = p->Next) {
                ArrayRegion* q = Copy_Region(p);
                Region_Constraint* e = New_Constraint(q->Nvars);
                e->Coef[0] = -x;
                e->Coef[1] = 1;
                Add_Region_Constraint(q, true, e);
                Omega_Problem* o = Region_To_Omega_Problem(q, true);
                in = Problem_Has_Solution(o) != 0;
                Free_Omega_Problem(o);
                Free_Region(q);
            }
            s += in ? '1' : '0';
        }
        return s;
    }
    static bool any_approximate(const ArrayRegion* r)
    {
        for (const ArrayRegion* p = AR_Is_Sentinel(r) ? nullptr : r; p; p = p->Next)
            if (p->Approximate)
                return true;
        return false;
    }
    static std::string printed(const ArrayRegion* r)
    {
        char buf[512] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Print_Region_List(f, r);
        std::fclose(f);
        return buf;
    }
};

TEST_F(AflowIneqRegionTest, SetOperationsPointByPoint)
{
    enum Op { UNION, INTERSECT, DIFFERENCE };
    struct Case {
        const char* name;
        Op op;
        ArrayRegion* (*a)();
        ArrayRegion* (*b)();
        const char* expected; /* points 0..20 */
        bool approximate;
    };
    const Case cases[] = {
        { "overlapping union", UNION, [] { return range(0, 5); }, [] { return range(3, 9); }, "111111111100000000000",
          false },
        { "disjoint union", UNION, [] { return range(0, 3); }, [] { return range(6, 9); }, "111100111100000000000",
          false },
        { "meet", INTERSECT, [] { return range(0, 5); }, [] { return range(3, 9); }, "000111000000000000000", false },
        { "no meet", INTERSECT, [] { return range(0, 2); }, [] { return range(5, 9); }, "000000000000000000000",
          false },
        { "evens meet a range", INTERSECT, [] { return range(0, 10, 2); }, [] { return range(3, 7); },
          "000010100000000000000", false },
        { "hole", DIFFERENCE, [] { return range(0, 9); }, [] { return range(3, 5); }, "111000111100000000000",
          false },
        { "all taken", DIFFERENCE, [] { return range(0, 9); }, [] { return range(0, 9); }, "000000000000000000000",
          false },
        { "disjoint taken", DIFFERENCE, [] { return range(0, 9); }, [] { return range(12, 15); },
          "111111111100000000000", false },
        { "two pieces taken", DIFFERENCE, [] { return range(0, 20); },
          [] { return list({ range(2, 4), range(10, 18) }); }, "110001111100000000011", false },
        { "evens less a range", DIFFERENCE, [] { return range(0, 10, 2); }, [] { return range(0, 4); },
          "000000101010000000000", false },
        /* a piece with an alpha is never taken away */
        { "less the evens", DIFFERENCE, [] { return range(0, 9); }, [] { return range(0, 10, 2); },
          "111111111100000000000", true },
    };
    for (const Case& c : cases) {
        ArrayRegion* a = c.a();
        ArrayRegion* b = c.b();
        ArrayRegion* r = c.op == UNION       ? Union_Regions(a, b)
                         : c.op == INTERSECT ? Intersect_Regions(a, b)
                                             : Difference_Regions(a, b);
        EXPECT_EQ(points(r), c.expected) << c.name;
        EXPECT_EQ(any_approximate(r), c.approximate) << c.name;
        if (std::string(c.expected) == "000000000000000000000") {
            EXPECT_EQ(r, AR_EMPTY) << c.name;
        }
    }
}

TEST_F(AflowIneqRegionTest, SentinelsAndPieceLimit)
{
    ArrayRegion* r = range(2, 4);
    EXPECT_EQ(Union_Regions(AR_UNKNOWN, r), AR_UNKNOWN);
    ArrayRegion* m = Intersect_Regions(AR_UNKNOWN, r);
    EXPECT_EQ(points(m), points(r));
    EXPECT_TRUE(any_approximate(m));
    ArrayRegion* d = Difference_Regions(r, AR_UNKNOWN);
    EXPECT_EQ(points(d), points(r));
    EXPECT_TRUE(any_approximate(d));
    EXPECT_EQ(Difference_Regions(AR_EMPTY, r), AR_EMPTY);
    EXPECT_EQ(Intersect_Regions(AR_EMPTY, r), AR_EMPTY);
    EXPECT_EQ(Copy_Region_List(AR_EMPTY), AR_EMPTY);
    Free_Region_List(AR_EMPTY);

    /* 10 x 10 pieces are computed, 10 x 11 exceed the limit of 100 */
    auto pieces = [](int32_t n) {
        ArrayRegion* h = nullptr;
        for (int32_t k = 0; k < n; ++k)
            h = Append_Region_List(h, range(3 * k, 3 * k));
        return h;
    };
    ArrayRegion* ten = pieces(10);
    EXPECT_EQ(Count_Region_List(ten), 10);
    EXPECT_NE(Intersect_Regions(ten, pieces(10)), AR_UNKNOWN);
    EXPECT_EQ(Intersect_Regions(ten, pieces(11)), AR_UNKNOWN);
}

TEST_F(AflowIneqRegionTest, Containment)
{
    EXPECT_TRUE(Region_Is_Contained(range(2, 3), range(0, 9)));
    EXPECT_FALSE(Region_Is_Contained(range(0, 9), range(2, 3)));
    EXPECT_TRUE(Region_List_Is_Contained(list({ range(0, 1), range(5, 6) }), range(0, 9)));
    EXPECT_FALSE(Region_List_Is_Contained(list({ range(0, 1), range(9, 10) }), range(0, 9)));
    /* the evens are inside the range, but nothing is inside the evens by
     * refutation of their constraints */
    EXPECT_TRUE(Region_List_Is_Contained(range(0, 8, 2), range(0, 9)));
    EXPECT_FALSE(Region_List_Is_Contained(range(4, 4), range(0, 8, 2)));
}

TEST_F(AflowIneqRegionTest, ReadableForm)
{
    EXPECT_EQ(printed(range(2, 9)), "{[2:9]}\n");
    ArrayRegion* odd = range(2, 9, 2, 1);
    odd->Vars[2]->Value = 0;
    EXPECT_EQ(printed(odd), "{[2*α+1] | R1-2>=0, -R1+9>=0}\n");
    odd->Approximate = 1;
    EXPECT_EQ(printed(list({ range(0, 0), odd })), "{[0:0]}\n\tAPROX{[2*α+1] | R1-2>=0, -R1+9>=0}\n");
    /* a dimension without a lower bound */
    ArrayRegion* p = range(0, 5);
    p->GE = p->GE->Next;
    p->GE->Prev = nullptr;
    EXPECT_EQ(printed(p), "{[:5]}\n");
    EXPECT_EQ(printed(AR_EMPTY), "Φ\n");
    EXPECT_EQ(printed(AR_UNKNOWN), "不明\n");
}

/* The loop's index i runs 0..9 (level 1); a reference a[k*i+c]. */
struct AflowRegionTripletTest : AflowLoopFixture {
    RefPoint point {};
    ILNode* reference = nullptr;

    void SetUp() override
    {
        AflowLoopFixture::SetUp();
        CreateMemSection(&ArrayRegion_Mem, "&AflowRegionTripletTestMem");
        opt_aflow_region_analysis_limit = 100;
        Init_Omega_Test();
        set_loop(1);
        Set_Region_Loop(&loop, nullptr);
        reference = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(reference, IL_WORD_REFPOINT, &point);
    }
    void TearDown() override
    {
        Set_Region_Loop(nullptr, nullptr);
        Term_Omega_Test();
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = nullptr;
        AflowLoopFixture::TearDown();
    }
    void subscript(int32_t k, int32_t c)
    {
        SNF_Vector* v = Create_SNF_Vector(1);
        v->Element[0] = k ? ENF_Add_Multiple(k, ENF_Of_Loop_Index(&loop), ENF_Zero) : Create_ENF_Constant(0);
        v->Element[0]->Constant = c;
        point.SNF_Vector = v;
    }
    /* "unknown", "empty", or per record its entries "level:lower:upper:step" */
    static std::string shown(const Region_Triplet* t)
    {
        if (t == Region_Triplet_Unknown)
            return "unknown";
        if (t == Region_Triplet_Empty)
            return "empty";
        std::string s;
        for (; t; t = t->Next) {
            s += "(";
            for (int32_t k = 0; k < t->Count; ++k) {
                char buf[128] = {};
                FILE* f = fmemopen(buf, sizeof buf - 1, "w");
                std::fprintf(f, "%s%d:", k ? " " : "", t->Entry[k].Dimension);
                for (int32_t op = 1; op <= 3; ++op) {
                    Hopt_DumpExp(f, IL_Op(t->Entry[k].Triplet, op));
                    std::fputs(op < 3 ? ":" : "", f);
                }
                std::fclose(f);
                s += buf;
            }
            s += ")";
        }
        return s;
    }
};

TEST_F(AflowRegionTripletTest, IterationsTouchingARegion)
{
    struct Case {
        const char* name;
        int32_t k, c, lo, hi, stride, offset;
        const char* expected;
    };
    const Case cases[] = {
        { "a[i] inside 0..20: every iteration", 1, 0, 0, 20, 1, 0, "(1:0:9:1)" },
        { "a[2i+1] inside 5..9", 2, 1, 5, 9, 1, 0, "(1:2:4:1)" },
        { "a[2i+1] at 4: no odd element", 2, 1, 4, 4, 1, 0, "empty" },
        { "a[i] inside 15..40: beyond the loop", 1, 0, 15, 40, 1, 0, "empty" },
        { "a[-i+9] inside 0..3", -1, 9, 0, 3, 1, 0, "(1:6:9:1)" },
        { "a[2i] among the odd elements", 2, 0, 0, 20, 2, 1, "empty" },
        { "a[5] inside 0..9: no index", 0, 5, 0, 9, 1, 0, "()" },
    };
    for (const Case& c : cases) {
        subscript(c.k, c.c);
        Region_Triplet* t = Region_To_Triplets(AflowIneqRegionTest::range(c.lo, c.hi, c.stride, c.offset), reference);
        EXPECT_EQ(shown(t), c.expected) << c.name;
        Free_Region_Triplets(t);
    }

    subscript(2, 1);
    EXPECT_EQ(Region_To_Triplets(AR_EMPTY, reference), Region_Triplet_Empty);
    EXPECT_EQ(Region_To_Triplets(AR_UNKNOWN, reference), Region_Triplet_Unknown);
    /* one dimension's entries, moved into nodes of their own */
    Region_Triplet* d = Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(5, 9), reference, 1);
    EXPECT_EQ(shown(d), "(1:2:4:1)");
    Free_Region_Triplets(d);
    EXPECT_EQ(Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(5, 9), reference, 2), Region_Triplet_Unknown);
    EXPECT_EQ(Region_Triplets_Of_Dimension(AR_EMPTY, reference, 1), Region_Triplet_Unknown);
    subscript(0, 5);
    EXPECT_EQ(Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(0, 9), reference, 1), Region_Triplet_Unknown);
    /* a reference without subscript forms */
    point.SNF_Vector = SNF_Vector_Unknown;
    EXPECT_EQ(Region_To_Triplets(AflowIneqRegionTest::range(0, 9), reference), Region_Triplet_Unknown);
    point.SNF_Vector = nullptr;
    EXPECT_EQ(Region_To_Triplets(AflowIneqRegionTest::range(0, 9), reference), Region_Triplet_Unknown);
}

/* Pieces over R1 and the index i as sections: a condition on i alone keeps
 * the piece in a region of elements that may be touched, and in one of
 * elements surely touched only when it follows from the piece being
 * non-empty. */
TEST_F(AflowRegionTripletTest, ConditionsOnIndicesAloneInSurelyTouchedSections)
{
    /* lo <= R1 <= hi + hi_i*i, and the conditions {c0 + ci*i >= 0} (eq: == 0) */
    struct Guard {
        int32_t c0, ci;
        bool eq;
    };
    Object i_var {};
    DictSymbol tmpl {};
    tmpl.Ident = Dict_NewName("i");
    i_var.Kind = OBJ_SCALAR;
    i_var.Symbol = Dict_NewSymbol(&tmpl);
    i_var.Type = IL_GetNodeType(IrFixture::leaf(IL_TEMP));
    Loop_Info_Of(&loop)->Control_Variable = &i_var;
    auto piece = [this](int32_t lo, int32_t hi, int32_t hi_i, std::initializer_list<Guard> guards) {
        ArrayRegion* p = New_Region(2);
        p->Ndims = 1;
        p->Vars[1] = New_Variable();
        p->Vars[1]->Kind = RV_DIMENSION;
        p->Vars[1]->Value = 1;
        p->Vars[2] = New_Variable();
        p->Vars[2]->Kind = RV_LOOP;
        p->Vars[2]->Value = reinterpret_cast<intptr_t>(&loop);
        const int32_t rows[][3] = { { -lo, 1, 0 }, { hi, -1, hi_i } };
        for (const auto& row : rows) {
            Region_Constraint* c = New_Constraint(2);
            for (int32_t k = 0; k < 3; ++k)
                c->Coef[k] = row[k];
            Add_Region_Constraint(p, false, c);
        }
        for (const Guard& g : guards) {
            Region_Constraint* c = New_Constraint(2);
            c->Coef[0] = g.c0;
            c->Coef[2] = g.ci;
            Add_Region_Constraint(p, g.eq, c);
        }
        return p;
    };
    auto text = [](Triplet_Array* a) {
        char buf[256] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Print_Triplet_Arrays(f, a);
        std::fclose(f);
        Free_Triplet_Arrays(a);
        return std::string(buf);
    };
    /* the last field: 0, the upper bound varies with i */
    const std::string all = " ( 0 : i : 0 )\n", none = "φ\n";
    const struct {
        const char* name;
        ArrayRegion* region;
        std::string may, must;
    } cases[] = {
        { "no condition", piece(0, 0, 1, {}), all, all },
        { "i >= 0: the piece is not empty", piece(0, 0, 1, { { 0, 1, false } }), all, all },
        { "i >= -2: weaker than not empty", piece(0, 0, 1, { { 2, 1, false } }), all, all },
        { "i >= 3", piece(0, 0, 1, { { -3, 1, false } }), all, none },
        { "i <= 5", piece(0, 0, 1, { { 5, -1, false } }), all, none },
        { "i == 4", piece(0, 0, 1, { { -4, 1, true } }), " ( 0 : 4 : 1 )\n", none },
        { "one of two pieces under i >= 3",
          AflowIneqRegionTest::list({ piece(0, 0, 1, {}), piece(0, 0, 1, { { -3, 1, false } }) }),
          " ( 0 : i : 0 ) ( 0 : i : 0 )\n", all },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(Region_List_To_Triplet_Arrays(c.region, 1)), c.may) << c.name << " (may)";
        EXPECT_EQ(text(Region_List_To_Triplet_Arrays(c.region, 1, true)), c.must) << c.name << " (must)";
    }
}

} // namespace

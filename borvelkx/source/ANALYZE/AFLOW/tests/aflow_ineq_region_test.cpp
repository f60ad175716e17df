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
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "Dict/dict_builders.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/tests/aflow_loop_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Regions are written as rows c0 + c1*R1 + c2*alpha, either >= 0 or = 0, and judged by membership
// of the points 0..20. Comparing points and not constraints lets an operation choose a different
// but equivalent description. The static helpers are also used by the triplet tests below, which
// set up the region section themselves.
struct AflowIneqRegionTest : ::testing::Test {
    void SetUp() override
    {
        // Regions, variables and constraints are allocated from this section, so it must exist
        // before a helper is called. What a test leaves unfreed goes with the section in TearDown.
        CreateMemSection(&ArrayRegion_Mem, "&AflowIneqRegionTestMem");
        // SentinelsAndPieceLimit counts on exactly this value, and the coalescing test lowers it
        // for one of its cases.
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
        // As an example, range(2, 9, 2, 1) gives -2 + R1 >= 0, 9 - R1 >= 0 and -1 + R1 - 2*alpha =
        // 0, which hold for 3, 5, 7 and 9. The bounds need not lie on the lattice themselves. A
        // stride of 1 gets no alpha column, so the two kinds of piece have tables of different
        // widths.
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
        // Constraints are appended, so the lower bound comes first in GE and the upper bound
        // second. Tests that drop or compare bounds by position depend on that order.
        Add_Region_Constraint(p, false, low);
        Add_Region_Constraint(p, false, high);
        if (stride > 1) {
            p->Vars[2] = New_Variable();
            p->Vars[2]->Kind = RV_ALPHA;
            // A new number makes the alphas of two pieces distinct variables. A test that wants
            // them to be one column of a common table has to overwrite the number.
            p->Vars[2]->Value = New_Alpha_Number();
            Region_Constraint* e = New_Constraint(n);
            e->Coef[0] = -offset;
            e->Coef[1] = 1;
            e->Coef[2] = -stride;
            Add_Region_Constraint(p, true, e);
        }
        return p;
    }
    // The pieces are linked, not copied, and keep the order in which they are written. A piece
    // must not be put into two lists.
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
        // The unknown region is answered before the list is walked, as it has no pieces to test.
        // An empty or null region simply yields zeros.
        if (r == AR_UNKNOWN)
            return "unknown";
        std::string s;
        for (int32_t x = 0; x <= 20; ++x) {
            bool in = false;
            for (const ArrayRegion* p = r == AR_EMPTY ? nullptr : r; p && !in; p = p->Next) {
                // The equality that fixes R1 goes into a copy, so the region under test stays
                // usable for further operations and comparisons.
                ArrayRegion* q = Copy_Region(p);
                Region_Constraint* e = New_Constraint(q->Nvars);
                // The row -x + R1 = 0 pins column 1, and the point is in the piece when the system
                // still has an integer solution. Other variables are free: for the evens and x = 3
                // there is no integer alpha with 3 = 2*alpha, so the digit is 0. The dimension R1
                // has to be column 1 of the table.
                e->Coef[0] = -x;
                e->Coef[1] = 1;
                Add_Region_Constraint(q, true, e);
                Omega_Problem* o = Region_To_Omega_Problem(q, true);
                in = Problem_Has_Solution(o) != 0;
                // Both the problem and the copy are made anew for each point, so they are released
                // inside the loop.
                Free_Omega_Problem(o);
                Free_Region(q);
            }
            s += in ? '1' : '0';
        }
        return s;
    }
    // A sentinel counts as not approximate here. Callers that need to treat the unknown region as
    // inexact test for it separately.
    static bool any_approximate(const ArrayRegion* r)
    {
        for (const ArrayRegion* p = AR_Is_Sentinel(r) ? nullptr : r; p; p = p->Next)
            if (p->Approximate)
                return true;
        return false;
    }
    static std::string printed(const ArrayRegion* r)
    {
        // The stream gets one byte less than the buffer, so the text always ends in a zero byte.
        // Output longer than that is cut, which limits how large a region can be compared through
        // its text.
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
        // The operands are functions, so each case builds its own pieces when it runs and no case
        // can see what an earlier operation did to them.
        ArrayRegion* (*a)();
        ArrayRegion* (*b)();
        const char* expected; /* points 0..20 */
        // Set where the expected points are more than the exact answer and the result has to say
        // so by its mark.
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
        /* a stride is taken away through the other remainders */
        { "less the evens", DIFFERENCE, [] { return range(0, 9); }, [] { return range(0, 10, 2); },
          "010101010100000000000", false },
        { "less every third from 1", DIFFERENCE, [] { return range(0, 12); }, [] { return range(0, 20, 3, 1); },
          "101101101101100000000", false },
        { "the evens less the multiples of 4", DIFFERENCE, [] { return range(0, 12, 2); },
          [] { return range(0, 20, 4); }, "001000100010000000000", false },
        /* bounds on the alpha are bounds on R1 */
        { "less the evens of alpha 0..2", DIFFERENCE, [] { return range(0, 9); },
          [] {
              // The added row 2 - alpha >= 0 limits R1 = 2*alpha to 0, 2 and 4, although the bound
              // on R1 itself goes up to 20. Taking these from 0..9 leaves 1, 3 and 5..9.
              ArrayRegion* p = range(0, 20, 2);
              Region_Constraint* g = New_Constraint(2);
              g->Coef[0] = 2;
              g->Coef[2] = -1;
              Add_Region_Constraint(p, false, g);
              return p;
          },
          "010101111100000000000", false },
        /* two alphas in one equality are no stride: what they meet is only
         * marked */
        { "less R1 = 2 alpha + 3 beta", DIFFERENCE, [] { return range(0, 9); },
          [] {
              // With two free integers 2*alpha + 3*beta reaches every integer, so the exact
              // difference would be empty. The subtraction cannot use such an equality as a
              // stride, keeps all of 0..9 and marks the result approximate, which errs towards
              // holding too much.
              ArrayRegion* p = New_Region(3);
              p->Ndims = 1;
              for (int32_t k = 1; k <= 3; ++k)
                  p->Vars[k] = New_Variable();
              p->Vars[1]->Kind = RV_DIMENSION;
              p->Vars[1]->Value = 1;
              for (int32_t k = 2; k <= 3; ++k) {
                  p->Vars[k]->Kind = RV_ALPHA;
                  p->Vars[k]->Value = New_Alpha_Number();
              }
              Region_Constraint* e = New_Constraint(3);
              e->Coef[1] = 1;
              e->Coef[2] = -2;
              e->Coef[3] = -3;
              Add_Region_Constraint(p, true, e);
              Region_Constraint* low = New_Constraint(3);
              low->Coef[1] = 1;
              Region_Constraint* high = New_Constraint(3);
              high->Coef[0] = 20;
              high->Coef[1] = -1;
              Add_Region_Constraint(p, false, low);
              Add_Region_Constraint(p, false, high);
              return p;
          },
          "111111111100000000000", true },
    };
    for (const Case& c : cases) {
        ArrayRegion* a = c.a();
        ArrayRegion* b = c.b();
        ArrayRegion* r = c.op == UNION       ? Union_Regions(a, b)
                         : c.op == INTERSECT ? Intersect_Regions(a, b)
                                             : Subtract_Regions(a, b);
        EXPECT_EQ(points(r), c.expected) << c.name;
        // Right points are not enough: an exact result that carries the mark would make later
        // steps more cautious than needed, and an inexact one without it would be trusted as
        // exact.
        EXPECT_EQ(any_approximate(r), c.approximate) << c.name;
        if (std::string(c.expected) == "000000000000000000000") {
            // An empty result has to be the sentinel and not a list of pieces without solutions,
            // because callers compare the pointer.
            EXPECT_EQ(r, AR_EMPTY) << c.name;
        }
    }
}

/* A union keeps one piece for two that differ only in one range that
 * they share or continue; the points stay those of both. */
TEST_F(AflowIneqRegionTest, UnionMergesPieces)
{
    /* lo1 <= R1 <= hi1, lo2 <= R2 <= hi2 */
    auto box = [](int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
        // Two dimensions share one table, so a bound on one has a zero in the column of the other.
        // Merging may join two boxes along one dimension when they agree on the other.
        ArrayRegion* p = New_Region(2);
        p->Ndims = 2;
        for (int32_t d = 1; d <= 2; ++d) {
            p->Vars[d] = New_Variable();
            p->Vars[d]->Kind = RV_DIMENSION;
            p->Vars[d]->Value = d;
        }
        const int32_t bounds[2][2] = { { lo1, hi1 }, { lo2, hi2 } };
        for (int32_t d = 1; d <= 2; ++d) {
            Region_Constraint* low = New_Constraint(2);
            low->Coef[0] = -bounds[d - 1][0];
            low->Coef[d] = 1;
            Region_Constraint* high = New_Constraint(2);
            high->Coef[0] = bounds[d - 1][1];
            high->Coef[d] = -1;
            Add_Region_Constraint(p, false, low);
            Add_Region_Constraint(p, false, high);
        }
        return p;
    };
    auto approximate = [](ArrayRegion* p) {
        p->Approximate = 1;
        return p;
    };
    /* R1 = 3 */
    auto point3 = [] {
        ArrayRegion* p = range(0, 0);
        // The bounds made by range are dropped, so the piece is fixed by its equality alone. It
        // shows that a point given as R1 = 3 joins a neighbouring range just as one given by two
        // bounds would.
        p->GE = nullptr;
        Region_Constraint* e = New_Constraint(1);
        e->Coef[0] = -3;
        e->Coef[1] = 1;
        Add_Region_Constraint(p, true, e);
        return p;
    };
    struct Case {
        const char* name;
        ArrayRegion *a, *b;
        // A null here means that the printed list is not compared and the number of pieces alone
        // decides.
        const char* expected; /* points 0..20 of R1, or the printed list for two dimensions */
        int32_t pieces;
        // Ranges join when the second starts one stride after the end of the first or earlier. For
        // the evens of [0:8] the next element is 10, so [10:14] joins and [12:14] does not. The
        // bounds need not be elements: [1:6] with odd elements ends at 5, and [8:9] starts at 9,
        // so 7 is missing and two pieces stay.
        bool approximate;
    } cases[] = {
        { "[1:5] and [6:9] touch", range(1, 5), range(6, 9), "011111111100000000000", 1, false },
        { "[1:5] and [7:9] leave 6 out", range(1, 5), range(7, 9), "011111011100000000000", 2, false },
        { "[1:5] and [3:9] overlap", range(1, 5), range(3, 9), "011111111100000000000", 1, false },
        { "[3] and [4:9]", point3(), range(4, 9), "000111111100000000000", 1, false },
        { "the evens of [0:8] and of [6:14]", range(0, 8, 2), range(6, 14, 2), "101010101010101000000", 1, false },
        { "the evens of [0:8] and of [10:14]: one step apart", range(0, 8, 2), range(10, 14, 2),
          "101010101010101000000", 1, false },
        { "the evens of [0:8] and of [12:14]: 10 is missing", range(0, 8, 2), range(12, 14, 2),
          "101010101000101000000", 2, false },
        { "the odds of [1:6] and of [8:9]: 7 is missing", range(1, 6, 2, 1), range(8, 9, 2, 1),
          "010101000100000000000", 2, false },
        { "the evens and the odds: every remainder", range(0, 8, 2), range(1, 9, 2, 1), "111111111100000000000", 1,
          false },
        { "the evens of [0:8] and the odds of [1:7]", range(0, 8, 2), range(1, 7, 2, 1), "111111111000000000000", 1,
          false },
        { "the odds start late: 1 is missing", range(0, 8, 2), range(3, 9, 2, 1), "101111111100000000000", 2,
          false },
        { "two remainders of 3", range(0, 9, 3), range(1, 10, 3, 1), "110110110110000000000", 2, false },
        { "an approximate piece keeps its mark", approximate(range(0, 3)), range(4, 6), "111111100000000000000", 1,
          true },
        { "two dimensions, one range continued", box(0, 3, 0, 3), box(4, 6, 0, 3), "{[0:6, 0:3]}\n", 1, false },
        { "two dimensions, both ranges differ", box(0, 3, 0, 3), box(4, 6, 4, 6), nullptr, 2, false },
    };
    /* the three remainders of 3, one union after the other */
    ArrayRegion* two = Union_Regions(range(0, 9, 3), range(1, 10, 3, 1));
    // The remainders 0 and 1 stay two pieces, as a case above shows. The third union must
    // therefore look at the whole list again to find that all classes are present and make one
    // range 0..11 of them.
    ArrayRegion* three = Union_Regions(two, range(2, 11, 3, 2));
    EXPECT_EQ(points(three), "111111111111000000000");
    EXPECT_EQ(Count_Region_List(three), 1);
    for (const Case& c : cases) {
        ArrayRegion* r = Union_Regions(c.a, c.b);
        // The point string fixes R1 alone, so two dimensional results are compared through the
        // printed form.
        if (c.a->Ndims == 1) {
            EXPECT_EQ(points(r), c.expected) << c.name;
        } else if (c.expected) {
            EXPECT_EQ(printed(r), c.expected) << c.name;
        }
        EXPECT_EQ(Count_Region_List(r), c.pieces) << c.name;
        EXPECT_EQ(any_approximate(r), c.approximate) << c.name;
    }
}

/* Coalescing rewrites a list over one variable table in place. */
TEST_F(AflowIneqRegionTest, CoalescePiecesOfOneList)
{
    /* the alpha of every strided piece is the same column of the list */
    auto lattice = [](int32_t lo, int32_t hi, int32_t stride, int32_t offset) {
        ArrayRegion* p = range(lo, hi, stride, offset);
        // With the same number in each piece the alpha is the same variable everywhere, which
        // gives the list the common table that coalescing needs. The case with differing tables
        // shows that a list without one is returned as it came.
        p->Vars[2]->Value = 0;
        return p;
    };
    struct Case {
        const char* name;
        ArrayRegion* list;
        // In the last case [0:3] and [4:6] would join, but two pieces already reach a limit of 2
        // and the list is left alone.
        int32_t limit;
        const char* expected; /* points 0..20 of R1 */
        int32_t pieces;
    } cases[] = {
        { "[0:3], [4:6] and [8:9]", list({ range(0, 3), range(8, 9), range(4, 6) }), 100, "111111101100000000000",
          2 },
        { "the three remainders of 3", list({ lattice(0, 9, 3, 0), lattice(2, 11, 3, 2), lattice(1, 10, 3, 1) }), 100,
          "111111111111000000000", 1 },
        { "two remainders of 3 stay", list({ lattice(0, 9, 3, 0), lattice(1, 10, 3, 1) }), 100,
          "110110110110000000000", 2 },
        { "the evens of [0:8] and the odds of [1:7]", list({ lattice(1, 7, 2, 1), lattice(0, 8, 2, 0) }), 100,
          "111111111000000000000", 1 },
        { "tables differ: left alone", list({ range(0, 3), lattice(4, 8, 2, 0) }), 100, "111110101000000000000", 2 },
        { "as many pieces as the limit: left alone", list({ range(0, 3), range(4, 6) }), 2, "111111100000000000000",
          2 },
    };
    for (Case& c : cases) {
        opt_aflow_region_analysis_limit = c.limit;
        // The address is passed because the first piece may be replaced. The head that comes back
        // must have no predecessor, whichever pieces were merged or removed.
        Coalesce_Region_Pieces(&c.list);
        EXPECT_EQ(points(c.list), c.expected) << c.name;
        EXPECT_EQ(Count_Region_List(c.list), c.pieces) << c.name;
        EXPECT_EQ(c.list->Prev, nullptr) << c.name;
    }
    // The limit was changed by the last case and is put back before the empty region is tried.
    opt_aflow_region_analysis_limit = 100;
    ArrayRegion* empty = AR_EMPTY;
    Coalesce_Region_Pieces(&empty);
    EXPECT_EQ(empty, AR_EMPTY);
}

/* Pieces whose dimension is tied to a loop variable, R1 = s*i + c with
 * lo <= i <= hi: the union keeps the tie. */
TEST_F(AflowIneqRegionTest, UnionOfPiecesTiedToALoop)
{
    auto tied = [](int32_t s, int32_t c, int32_t lo, int32_t hi) {
        ArrayRegion* p = New_Region(2);
        p->Ndims = 1;
        p->Vars[1] = New_Variable();
        p->Vars[1]->Kind = RV_DIMENSION;
        p->Vars[1]->Value = 1;
        p->Vars[2] = New_Variable();
        p->Vars[2]->Kind = RV_LOOP;
        // The value is no pointer here, so nothing may follow it to a loop. It merely has to be
        // equal in both pieces, so that their columns are taken as one variable.
        p->Vars[2]->Value = 1; /* stands for one loop; never printed */
        // The row is -c + R1 - s*i = 0. With s = 2, c = 1 and i in 0..4 the piece holds 1, 3, 5, 7
        // and 9, one element for each iteration.
        Region_Constraint* e = New_Constraint(2);
        e->Coef[0] = -c;
        e->Coef[1] = 1;
        e->Coef[2] = -s;
        Add_Region_Constraint(p, true, e);
        Region_Constraint* low = New_Constraint(2);
        low->Coef[0] = -lo;
        low->Coef[2] = 1;
        Region_Constraint* high = New_Constraint(2);
        high->Coef[0] = hi;
        high->Coef[2] = -1;
        Add_Region_Constraint(p, false, low);
        Add_Region_Constraint(p, false, high);
        return p;
    };
    /* the points of R1 in the iteration i = 2 */
    auto at_two = [](const ArrayRegion* r) {
        // Column 2 is the loop variable, and the row -2 + i = 0 is added to a copy of each piece
        // before the points of R1 are taken.
        ArrayRegion* head = nullptr;
        for (const ArrayRegion* p = AR_Is_Sentinel(r) ? nullptr : r; p; p = p->Next) {
            ArrayRegion* q = Copy_Region(p);
            q->Next = q->Prev = nullptr;
            Region_Constraint* e = New_Constraint(q->Nvars);
            e->Coef[0] = -2;
            e->Coef[2] = 1;
            Add_Region_Constraint(q, true, e);
            head = Append_Region_List(head, q);
        }
        return points(head ? head : AR_EMPTY);
    };
    struct Case {
        const char* name;
        ArrayRegion *a, *b;
        const char* all;   /* points 0..20 of R1 over every i */
        // This catches a union that forgets the tie. For 2i and 2i+1 a plain range 0..9 has the
        // same points over all iterations, yet in iteration 2 the right answer is 4 and 5 and not
        // all ten.
        const char* in_two; /* and for i = 2 */
        // Offsets 0 and 1 follow each other and become one piece, s*i <= R1 <= s*i + 1. With
        // offsets 0 and 2 the element 2i+1 would be added wrongly, and with different iteration
        // ranges one piece would claim an element for i = 4 that is not there, so both stay two
        // pieces.
        int32_t pieces;
    } cases[] = {
        { "2i and 2i+1", tied(2, 0, 0, 4), tied(2, 1, 0, 4), "111111111100000000000", "000011000000000000000", 1 },
        { "2i and 2i+2: the evens", tied(2, 0, 0, 4), tied(2, 2, 0, 4), "101010101010000000000",
          "000010100000000000000", 2 },
        { "3i and 3i+1", tied(3, 0, 0, 4), tied(3, 1, 0, 4), "110110110110110000000", "000000110000000000000", 1 },
        { "2i and 2i+1 over other iterations", tied(2, 0, 0, 4), tied(2, 1, 0, 3), "111111111000000000000",
          "000011000000000000000", 2 },
    };
    for (const Case& c : cases) {
        ArrayRegion* r = Union_Regions(c.a, c.b);
        EXPECT_EQ(points(r), c.all) << c.name;
        EXPECT_EQ(at_two(r), c.in_two) << c.name;
        EXPECT_EQ(Count_Region_List(r), c.pieces) << c.name;
    }
}

/* Coordinates become marked unnamed variables in every piece, the
 * constraints and the other variables untouched. */
TEST_F(AflowIneqRegionTest, RenamingIndexVariables)
{
    // The first piece has an alpha and the second has none, so the renaming is checked on two
    // tables of different widths in one list.
    ArrayRegion* two = Append_Region_List(range(2, 4, 3, 1), range(7, 9));
    Rename_Index_Variables(two);
    int32_t pieces = 0;
    for (ArrayRegion* x = two; x; x = x->Next, ++pieces) {
        EXPECT_EQ(x->Ndims, 0) << "piece " << pieces;
        EXPECT_EQ(x->Vars[1]->Kind, RV_OBJECT) << "piece " << pieces;
        EXPECT_EQ(x->Vars[1]->Value, 0) << "piece " << pieces;
        // The extra field is the mark that tells the former coordinate from a named variable,
        // since its value no longer says which dimension it was.
        EXPECT_EQ(x->Vars[1]->Extra, 1) << "piece " << pieces;
        for (int32_t k = 2; k <= x->Nvars; ++k) EXPECT_NE(x->Vars[k]->Kind, RV_OBJECT) << "piece " << pieces;
    }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(two->Nvars, 2);
    // The stride coefficient is still -3: the variable changes its meaning, but the column it
    // stands in does not move.
    EXPECT_EQ(two->EQ->Coef[2], -3);
    Free_Constraint_Set(two);
}

TEST_F(AflowIneqRegionTest, SentinelsAndPieceLimit)
{
    ArrayRegion* r = range(2, 4);
    // A union with the unknown region may hold anything, so nothing better than unknown can be
    // said.
    EXPECT_EQ(Union_Regions(AR_UNKNOWN, r), AR_UNKNOWN);
    // The meet with an unknown region lies inside the known operand. That operand is therefore
    // returned as an upper estimate and marked approximate.
    ArrayRegion* m = Intersect_Regions(AR_UNKNOWN, r);
    EXPECT_EQ(points(m), points(r));
    EXPECT_TRUE(any_approximate(m));
    // An unknown amount is taken away, so the whole left operand is kept as the largest possible
    // answer, again with the mark.
    ArrayRegion* d = Subtract_Regions(r, AR_UNKNOWN);
    EXPECT_EQ(points(d), points(r));
    EXPECT_TRUE(any_approximate(d));
    EXPECT_EQ(Subtract_Regions(AR_EMPTY, r), AR_EMPTY);
    EXPECT_EQ(Intersect_Regions(AR_EMPTY, r), AR_EMPTY);
    EXPECT_EQ(Copy_Region_List(AR_EMPTY), AR_EMPTY);
    Free_Region_List(AR_EMPTY);
    // The loop hands the sentinels and null to the routines that rewrite or release pieces in
    // place, which have to return without touching them.
    for (ArrayRegion* sentinel : {AR_EMPTY, AR_UNKNOWN, static_cast<ArrayRegion*>(nullptr)}) {
        Rename_Index_Variables(sentinel);
        Free_Constraint_Set(sentinel);
    }
    EXPECT_EQ(AR_EMPTY->Ndims, 0);

    /* 10 x 10 pieces are computed, 10 x 11 exceed the limit of 100 */
    auto pieces = [](int32_t n) {
        ArrayRegion* h = nullptr;
        // The pieces are the single points 0, 3, 6 and so on. They neither touch nor overlap, so
        // the count is exactly n and the product of two counts is easy to steer.
        for (int32_t k = 0; k < n; ++k)
            h = Append_Region_List(h, range(3 * k, 3 * k));
        return h;
    };
    ArrayRegion* ten = pieces(10);
    EXPECT_EQ(Count_Region_List(ten), 10);
    EXPECT_NE(Intersect_Regions(ten, pieces(10)), AR_UNKNOWN);
    // The product of the piece counts is compared with the limit: 10 * 11 = 110 is above 100 and
    // gives unknown, while 10 * 10 = 100 is still computed. The list ten is used in both calls, so
    // an intersection must leave its operands alone.
    EXPECT_EQ(Intersect_Regions(ten, pieces(11)), AR_UNKNOWN);
}

/* Copies and unified copies list pieces and constraints in reverse; the
 * conjunction takes the first piece of b's unified copy, b's last piece. */
TEST_F(AflowIneqRegionTest, CopiesListInReverse)
{
    EXPECT_EQ(Copy_Region_List(AR_UNKNOWN), AR_UNKNOWN);
    EXPECT_EQ(Copy_Region_List(nullptr), nullptr);
    // A plain piece followed by a strided one: their printed forms differ, so a change in the
    // order of pieces or of constraints shows in the text.
    ArrayRegion* a = list({ range(2, 4), range(10, 18, 2) });
    const std::string before = printed(a);
    EXPECT_EQ(before, "{[2:4]}\n\t{[2*α] | R1-10>=0, -R1+18>=0}\n");

    // The source is the second element of a list, which shows that a single copy takes one piece
    // and comes back unlinked on both sides.
    ArrayRegion* c = Copy_Region(a->Next);
    EXPECT_EQ(c->Prev, nullptr);
    EXPECT_EQ(c->Next, nullptr);
    EXPECT_EQ(printed(c), "{[2*α] | -R1+18>=0, R1-10>=0}\n");
    EXPECT_NE(c->Vars, a->Next->Vars);
    EXPECT_NE(c->GE, a->Next->GE);

    // Here the order of the pieces is turned round as well as the order of the constraints in
    // each. Code that walks a copy beside its original must allow for this.
    ArrayRegion* l = Copy_Region_List(a);
    EXPECT_EQ(printed(l), "{[2*α] | -R1+18>=0, R1-10>=0}\n\t{[2:4]}\n");
    EXPECT_EQ(l->Prev, nullptr);
    EXPECT_EQ(l->Next->Prev, l);
    EXPECT_EQ(l->Next->Next, nullptr);
    /* twice reversed is the original order, and the original is untouched */
    EXPECT_EQ(printed(Copy_Region_List(l)), before);
    EXPECT_EQ(printed(a), before);

    ArrayRegion *a2 = nullptr, *b2 = nullptr;
    // Both results are copies over one common table, with a's pieces reversed. So a2 is the
    // strided piece 10..18 and a2->Next is [2:4].
    Unify_Region_Variables(a, range(0, 1), &a2, &b2);
    ASSERT_NE(a2, AR_UNKNOWN);
    EXPECT_EQ(points(a2->Next), "001110000000000000000");
    // The head has a successor, so a lone copy is taken. Otherwise the points of both pieces would
    // be shown.
    EXPECT_EQ(points(Copy_Region(a2)), "000000000010101010100");
    // The original starts with -2 + R1 >= 0. After the reversal the upper bound 4 - R1 >= 0 comes
    // first, so its constant is 4.
    EXPECT_EQ(a2->Next->GE->Coef[0], 4) << "the constraints of a piece reversed";

    /* [0:20] conjoined with b = [3:5], [8:9]: only [8:9] joins */
    ArrayRegion* b = list({ range(3, 5), range(8, 9) });
    // An intersection would keep both [3:5] and [8:9]. A conjunction is meant for operands of one
    // piece, and a caller with a longer list has to know that just one of its pieces takes part.
    ArrayRegion* j = Conjoin_Regions(range(0, 20), b);
    EXPECT_EQ(points(j), "000000001100000000000");
    EXPECT_EQ(points(b), "000111001100000000000");
}

/* The complement of a list: per piece the points failing one constraint
 * after meeting the ones before it, a stride's other remainders, the
 * pieces' complements intersected. */
TEST_F(AflowIneqRegionTest, ComplementOfAList)
{
    struct Case {
        const char* name;
        // The list [2:4], [10:18] shows the steps. The first piece leaves R1 <= 1 or R1 >= 5, the
        // second R1 <= 9 or R1 >= 19. Of the four meets R1 <= 1 with R1 >= 19 is empty, and R1 <=
        // 1, 5..9 and R1 >= 19 remain.
        ArrayRegion* r;
        const char* expected; /* points 0..20, or "unknown" */
        // The count includes pieces outside the points shown. For [0:9] with [5:20] both remaining
        // pieces, below 0 and above 20, have no point in 0..20. A zero stands for the empty or the
        // unknown sentinel.
        int32_t pieces;
    } cases[] = {
        { "outside [1:9]", range(1, 9), "100000000011111111111", 2 },
        { "the odds", [] {
              ArrayRegion* p = range(0, 0, 2);
              // Without the bounds the piece is R1 = 2*alpha alone, all even numbers, so its
              // complement is a single other class and has no part below or above.
              p->GE = nullptr;
              return p;
          }(), "010101010101010101010", 1 },
        { "outside every third from 1", [] {
              ArrayRegion* p = range(0, 0, 3, 1);
              // A stride of 3 has two other remainders. With offset 1 these are 0 and 2, one piece
              // for each.
              p->GE = nullptr;
              return p;
          }(), "101101101101101101101", 2 },
        { "outside the evens of [0:10]", range(0, 10, 2), "010101010101111111111", 3 },
        { "outside [2:4] and [10:18]", list({ range(2, 4), range(10, 18) }), "110001111100000000011", 3 },
        { "outside [0:9] and [5:20]", list({ range(0, 9), range(5, 20) }), "000000000000000000000", 2 },
        { "outside every point", [] {
              ArrayRegion* p = range(0, 0);
              // A piece with no constraint holds everything and has nothing to negate, so the
              // complement must be the empty sentinel.
              p->GE = nullptr;
              return p;
          }(), "000000000000000000000", 0 },
        /* an alpha bounded in an inequality is not fixed by the point */
        { "alpha not a stride of its own", [] {
              // The further row 2 - alpha >= 0 bounds the alpha itself. A point then no longer
              // belongs to the piece by its remainder and bounds on R1 alone, and the complement
              // is given up as unknown.
              ArrayRegion* p = range(0, 20, 2);
              Region_Constraint* g = New_Constraint(2);
              g->Coef[0] = 2;
              g->Coef[2] = -1;
              Add_Region_Constraint(p, false, g);
              return p;
          }(), "unknown", 0 },
    };
    for (const Case& c : cases) {
        // The text is taken before the call, because the complement works through the same pieces
        // that are compared afterwards.
        const std::string before = printed(c.r);
        ArrayRegion* r = Complement_Region_List(c.r);
        EXPECT_EQ(points(r), c.expected) << c.name;
        if (c.pieces == 0 && std::string(c.expected) != "unknown") {
            EXPECT_EQ(r, AR_EMPTY) << c.name;
        } else if (c.pieces > 0) {
            EXPECT_EQ(Count_Region_List(r), c.pieces) << c.name;
        }
        // A complement is either exact or the unknown region. It does not come back as an
        // approximate list, as a region that is too large could not be used as a complement.
        EXPECT_FALSE(any_approximate(r)) << c.name;
        /* the argument stays as it was */
        EXPECT_EQ(printed(c.r), before) << c.name;
    }
    // The unknown region also stands for everything, so the complement of nothing is that same
    // sentinel.
    EXPECT_EQ(Complement_Region_List(AR_EMPTY), AR_UNKNOWN);
    EXPECT_EQ(Complement_Region_List(AR_UNKNOWN), AR_UNKNOWN);
}

TEST_F(AflowIneqRegionTest, Containment)
{
    EXPECT_TRUE(Region_Is_Contained(range(2, 3), range(0, 9)));
    EXPECT_FALSE(Region_Is_Contained(range(0, 9), range(2, 3)));
    // For a list on the left each piece has to lie in the right side, so [9:10], which reaches one
    // past 9, makes the whole answer no.
    EXPECT_TRUE(Region_List_Is_Contained(list({ range(0, 1), range(5, 6) }), range(0, 9)));
    EXPECT_FALSE(Region_List_Is_Contained(list({ range(0, 1), range(9, 10) }), range(0, 9)));
    /* the evens are inside the range, but nothing is inside the evens by
     * refutation of their constraints */
    EXPECT_TRUE(Region_List_Is_Contained(range(0, 8, 2), range(0, 9)));
    // The point 4 is an even number in 0..8, and still the answer is no. A yes is a proof, whereas
    // a no just means that none was found, so callers must not conclude that points lie outside.
    EXPECT_FALSE(Region_List_Is_Contained(range(4, 4), range(0, 8, 2)));
}

/* Inclusion of whole systems: a piece may be covered only by several
 * pieces together, and the sentinels are the empty set and everything. */
TEST_F(AflowIneqRegionTest, ConstraintSetInclusion)
{
    struct Case {
        const char* name;
        ArrayRegion *a, *b;
        // Covering by several pieces is what sets this apart from the containment test. 0..4 is in
        // neither [0:2] nor [3:9], yet in both together, while with [0:1] in place of [0:2] the 2
        // is left out.
        int included;
    } cases[] = {
        {"inside one piece", range(2, 3), range(0, 9), 1},
        {"reaching out of it", range(0, 9), range(2, 3), 0},
        {"covered by two pieces together", range(0, 4), list({ range(0, 2), range(3, 9) }), 1},
        {"a gap between the pieces", range(0, 4), list({ range(0, 1), range(3, 9) }), 0},
        {"the evens inside two ranges", range(0, 8, 2), list({ range(0, 4), range(5, 9) }), 1},
        {"a range inside the evens", range(0, 9), range(0, 8, 2), 0},
        {"two pieces inside one", list({ range(0, 1), range(6, 7) }), range(0, 9), 1},
        {"the empty system", AR_EMPTY, range(0, 1), 1},
        {"into the unknown one", range(0, 9), AR_UNKNOWN, 1},
        {"the unknown one", AR_UNKNOWN, range(0, 9), 0},
        {"into the empty system", range(0, 1), AR_EMPTY, 0},
    };
    for (const Case& c : cases) {
        const std::string a = AR_Is_Sentinel(c.a) ? "" : printed(c.a), b = AR_Is_Sentinel(c.b) ? "" : printed(c.b);
        // The result is an integer of which just zero or not zero matters, so both sides are
        // reduced to that before they are compared.
        EXPECT_EQ(Constraint_Set_Included(c.a, c.b) != 0, c.included != 0) << c.name;
        /* neither system is changed */
        EXPECT_EQ(AR_Is_Sentinel(c.a) ? "" : printed(c.a), a) << c.name;
        EXPECT_EQ(AR_Is_Sentinel(c.b) ? "" : printed(c.b), b) << c.name;
    }
}

/* A copy that stands in for the original: the same pieces and
 * constraints in the same order, the same auxiliary variables, all of it
 * new and in the current section. */
TEST_F(AflowIneqRegionTest, ConstraintSetCopyKeepsOrder)
{
    for (ArrayRegion* sentinel : { AR_EMPTY, AR_UNKNOWN, static_cast<ArrayRegion*>(nullptr) })
        EXPECT_EQ(Copy_Constraint_Set(sentinel), sentinel);
    ArrayRegion* a = list({ range(2, 4), range(10, 18, 2), range(30, 31) });
    // The middle piece is marked, so a copy that drops the mark or puts it on another piece is
    // noticed.
    a->Next->Approximate = 1;
    const std::string before = printed(a);
    MemSection* elsewhere = nullptr;
    CreateMemSection(&elsewhere, "&AflowIneqRegionCopyMem");
    MemSection* saved = ArrayRegion_Mem;
    // New pieces come from whichever section the global names at the time. It is switched for the
    // one call and put back at once, so that copies can be told from everything else by their
    // section.
    ArrayRegion_Mem = elsewhere;
    ArrayRegion* c = Copy_Constraint_Set(a);
    ArrayRegion_Mem = saved;
    EXPECT_EQ(printed(c), before);
    // Each allocation has its MemElement header directly before the address handed out, and the
    // header names the owning section. The pointer must therefore be the start of an allocation,
    // as it is for pieces, variables and coefficient arrays.
    auto owner = [](const void* p) { return (static_cast<const MemElement*>(p) - 1)->section; };
    int32_t pieces = 0;
    const ArrayRegion* x = a;
    // The walk carries the last piece seen, so the backward links of the copy are checked along
    // with the forward ones.
    const ArrayRegion* prev = nullptr;
    for (const ArrayRegion* y = c; y; y = y->Next, x = x->Next, ++pieces) {
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(y->Prev, prev) << "piece " << pieces;
        prev = y;
        EXPECT_NE(y, x);
        EXPECT_EQ(owner(y), elsewhere) << "piece " << pieces;
        EXPECT_EQ(y->Nvars, x->Nvars);
        EXPECT_EQ(y->Ndims, x->Ndims);
        EXPECT_EQ(y->Approximate, x->Approximate) << "piece " << pieces;
        for (int32_t k = 1; k <= y->Nvars; ++k) {
            EXPECT_NE(y->Vars[k], x->Vars[k]);
            EXPECT_EQ(owner(y->Vars[k]), elsewhere);
            EXPECT_EQ(y->Vars[k]->Kind, x->Vars[k]->Kind);
            // An alpha keeps its number in this copy. If it got a new one, the copy would no
            // longer share the variable with the regions around the original.
            EXPECT_EQ(y->Vars[k]->Value, x->Vars[k]->Value) << "piece " << pieces << " variable " << k;
            EXPECT_EQ(y->Vars[k]->Extra, x->Vars[k]->Extra);
        }
        for (bool equality : { true, false }) {
            const Region_Constraint* q = equality ? y->EQ : y->GE;
            const Region_Constraint* qprev = nullptr;
            for (const Region_Constraint* p = equality ? x->EQ : x->GE; p; p = p->Next, q = q->Next) {
                ASSERT_NE(q, nullptr) << "piece " << pieces;
                EXPECT_NE(q, p);
                // The constraint lists are doubly linked too, and their order has to be that of
                // the source, unlike in Copy_Region.
                EXPECT_EQ(q->Prev, qprev);
                qprev = q;
                EXPECT_EQ(owner(q->Coef), elsewhere);
                for (int32_t k = 0; k <= p->N; ++k)
                    EXPECT_EQ(q->Coef[k], p->Coef[k]) << "piece " << pieces << " coefficient " << k;
            }
            // The inner loop runs over the source, so this is where constraints too many in the
            // copy would show.
            EXPECT_EQ(q, nullptr) << "piece " << pieces;
        }
    }
    // The outer loop runs over the copy, so a copy that ends early leaves x on a piece that was
    // not copied.
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(printed(a), before);
    // The copy goes with its section, and c must not be used from here on.
    DeleteMemSection(elsewhere);
}

/* Containment is refuted through every constraint of the larger piece, its
 * equalities included, whether or not they name a dimension: a piece with
 * nothing but an equality does not hold everything, and a scalar fixed
 * differently keeps two pieces apart.  A wrong yes would let a union drop a
 * piece, a smaller written region and a wrong "private". */
TEST_F(AflowIneqRegionTest, ContainmentTestsEqualitiesToo)
{
    /* R1 = c, no inequality */
    auto point = [](int32_t c) {
        ArrayRegion* p = range(0, 0);
        // The inequalities made by range are removed. With no inequality left a test that refutes
        // just those would find nothing to refute and accept any piece.
        p->GE = nullptr;
        Region_Constraint* e = New_Constraint(1);
        e->Coef[0] = -c;
        e->Coef[1] = 1;
        Add_Region_Constraint(p, true, e);
        return p;
    };
    /* 0 <= R1 <= 9 with the scalar x = c */
    auto with_scalar = [](int32_t c) {
        ArrayRegion* p = New_Region(2);
        p->Ndims = 1;
        p->Vars[1] = New_Variable();
        p->Vars[1]->Kind = RV_DIMENSION;
        p->Vars[1]->Value = 1;
        p->Vars[2] = New_Variable();
        p->Vars[2]->Kind = RV_OBJECT;
        // Both pieces name the scalar by the same kind, value and extra field, so the columns fall
        // together and the fixed values 5 and 6 can contradict each other.
        p->Vars[2]->Extra = 7;
        // The rows are R1 >= 0, 9 - R1 >= 0 and -c + x = 0. The last one, added as an equality,
        // does not mention R1 at all.
        const int32_t rows[3][3] = { { 0, 1, 0 }, { 9, -1, 0 }, { -c, 0, 1 } };
        for (int32_t r = 0; r < 3; ++r) {
            Region_Constraint* x = New_Constraint(2);
            for (int32_t k = 0; k < 3; ++k)
                x->Coef[k] = rows[r][k];
            Add_Region_Constraint(p, r == 2, x);
        }
        return p;
    };
    struct Case {
        const char* name;
        ArrayRegion *a, *b;
        bool contained;
    } cases[] = {
        { "a point in another point", point(3), point(4), false },
        { "a point in itself", point(3), point(3), true },
        { "a range in a point", range(3, 4), point(3), false },
        { "the scalar fixed otherwise", with_scalar(5), with_scalar(6), false },
        { "the scalar fixed alike", with_scalar(5), with_scalar(5), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Region_List_Is_Contained(c.a, c.b), c.contained) << c.name;
    /* so the union keeps both points */
    EXPECT_EQ(points(Union_Regions(point(3), point(4))), "000110000000000000000");
}

/* Ranges and lattices of random bounds (and unions of two), checked point
 * by point: a result without an approximate piece is exact, an
 * approximate or unknown one holds at least the exact points (a
 * difference may hold more; approximate pieces of the subtrahend are never
 * taken away). */
TEST_F(AflowIneqRegionTest, RandomRegionsAgreeWithTheirPoints)
{
    // The start value is fixed, so a failure can be repeated. Unsigned arithmetic wraps without
    // harm, and the upper half of the state is used because the low bits of such a generator
    // repeat after few steps.
    uint32_t seed = 4242;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    auto one = [&]() {
        // lo is at most 11 and hi at most 20, so all elements lie in the window that points can
        // see. Comparing strings then compares the whole sets.
        const int32_t lo = next(12), hi = lo + next(10), stride = 1 + next(3);
        return range(lo, hi, stride, stride > 1 ? next(stride) : 0);
    };
    // Two operands in three are a single piece, the others a union of two. The order in which the
    // two arguments are drawn is left to the compiler, which merely swaps the operands of that
    // union.
    auto operand = [&]() { return next(3) ? one() : Union_Regions(one(), one()); };
    auto covers = [](const std::string& big, const std::string& small) {
        // The unknown region covers whatever the exact answer is. Its text is shorter than the
        // point strings and must not be indexed.
        if (big == "unknown")
            return true;
        for (size_t x = 0; x < small.size(); ++x)
            if (small[x] == '1' && big[x] != '1')
                return false;
        return true;
    };
    for (int32_t n = 0; n < 400; ++n) {
        ArrayRegion* a = operand();
        ArrayRegion* b = operand();
        // The operands' points are taken before an operation runs. They are the base of the
        // expected strings, which are then worked out digit by digit without any region code.
        const std::string pa = points(a), pb = points(b);
        std::string u(pa.size(), '0'), m(pa.size(), '0'), d(pa.size(), '0');
        for (size_t x = 0; x < pa.size(); ++x) {
            u[x] = pa[x] == '1' || pb[x] == '1' ? '1' : '0';
            m[x] = pa[x] == '1' && pb[x] == '1' ? '1' : '0';
            d[x] = pa[x] == '1' && pb[x] != '1' ? '1' : '0';
        }
        const std::string name = printed(a) + " and " + printed(b);
        struct {
            const char* op;
            ArrayRegion* r;
            // A reference to u, m or d, all of which live until the end of this round.
            const std::string& exact;
            // The difference may keep points of the subtrahend, so it is tested for covering the
            // exact points even when no piece is marked.
            bool may_grow;
        } results[] = { { "union", Union_Regions(a, b), u, false },
                        { "meet", Intersect_Regions(a, b), m, false },
                        { "difference", Subtract_Regions(a, b), d, true } };
        /* the complement holds exactly the other points */
        ArrayRegion* c = Complement_Region_List(a);
        // Unknown is a permitted answer, as the complement gives up on some pieces. Any other
        // answer has to be exact.
        if (c != AR_UNKNOWN) {
            std::string other(pa);
            for (char& x : other)
                x = x == '1' ? '0' : '1';
            EXPECT_EQ(points(c), other) << "complement of " << printed(a);
        }
        /* two pieces meet exactly when some point lies in both; wider
         * tables and split equalities keep the points */
        if (!AR_Is_Sentinel(a) && !AR_Is_Sentinel(b) && a->Next == nullptr && b->Next == nullptr) {
            // The equivalence holds because both operands lie within 0..20: a common point outside
            // the window cannot exist. It is asked for single pieces, as the function takes one
            // piece on each side.
            EXPECT_EQ(Regions_Overlap(a, b), m.find('1') != std::string::npos) << "overlap of " << name;
        }
        /* a merge of two pieces is their union or nothing */
        if (!AR_Is_Sentinel(a) && !AR_Is_Sentinel(b) && a->Next == nullptr && b->Next == nullptr) {
            ArrayRegion *a2, *b2;
            // Merging compares columns by position, so the two pieces first have to be brought
            // over one table. Where that fails, a2 is the unknown sentinel and neither result may
            // be used as a piece.
            Unify_Region_Variables(a, b, &a2, &b2);
            ArrayRegion* merged = a2 == AR_UNKNOWN ? AR_UNKNOWN : Merge_Two_Regions(a2, b2);
            // An unknown result says that the pieces stay apart, which is no error. A piece that
            // is returned has to be the exact union, without a point too many in a gap.
            if (merged != AR_UNKNOWN) {
                EXPECT_EQ(points(merged), u) << "merge of " << name;
            }
            /* the strided merge and the whole coalescing of the two pieces
             * as one list keep their points */
            if (a2 != AR_UNKNOWN) {
                for (int32_t way = 0; way < 2; ++way) {
                    // Both merges rewrite their list in place, so each way starts from copies of
                    // its own.
                    ArrayRegion* l = Copy_Region(a2);
                    l->Next = l->Prev = nullptr;
                    ArrayRegion* r = Copy_Region(b2);
                    r->Next = r->Prev = nullptr;
                    // The two copies share the table made by the unification, which both kinds of
                    // merge expect of a list.
                    l = Append_Region_List(l, r);
                    if (way)
                        Coalesce_Region_Pieces(&l);
                    else
                        Merge_Strided_Regions(&l);
                    EXPECT_EQ(points(l), u) << (way ? "coalescing of " : "strided merge of ") << name;
                }
            }
        }
        /* a piece through a problem and back keeps its points */
        for (const ArrayRegion* x = AR_Is_Sentinel(a) ? nullptr : a; x; x = x->Next) {
            // The round trip is made for one piece at a time, since a problem holds a single
            // system of constraints.
            ArrayRegion* alone = Copy_Region(x);
            alone->Next = nullptr;
            Omega_Problem* o = Region_To_Omega_Problem(alone, false);
            // The problem has columns but no names for them, so the piece's own variables and its
            // number of dimensions are passed in again.
            ArrayRegion* back = Omega_Problem_To_Region(o, alone->Vars, alone->Ndims);
            Free_Omega_Problem(o);
            EXPECT_EQ(points(back), points(alone)) << "problem of " << printed(alone);
        }
        if (!AR_Is_Sentinel(a)) {
            ArrayRegion* wide = Copy_Region(a);
            wide->Next = nullptr;
            // New columns go to the end of the table and the index of the first is returned. With
            // an alpha in column 2 that is 3, and the constraints present before keep their
            // columns.
            const int16_t first = Add_Wildcard_Variables(wide, 2);
            EXPECT_EQ(first, a->Nvars + 1);
            EXPECT_EQ(wide->Nvars, a->Nvars + 2);
            // wide holds the first piece alone, so it is compared with a just where a has no
            // second piece. A variable that no constraint names must not change the points.
            EXPECT_EQ(points(wide), points(a->Next ? wide : a)) << "wildcards added to " << name;
            // The lenient form leaves an equality with an alpha in place, so it gives an answer
            // for strided pieces as well.
            ArrayRegion* split = Split_Equalities_Of_Dimension(wide, 1, true);
            EXPECT_EQ(points(split), points(a->Next ? split : a)) << "lenient split of " << name;
        }
        for (const auto& r : results) {
            const std::string got = points(r.r);
            // Exactness is demanded of a result that claims it. One that is unknown, marked or a
            // difference may be larger, but a point missing from it would be an error.
            if (r.r == AR_UNKNOWN || any_approximate(r.r) || r.may_grow)
                EXPECT_TRUE(covers(got, r.exact)) << r.op << " of " << name << ": " << got << " for " << r.exact;
            else
                EXPECT_EQ(got, r.exact) << r.op << " of " << name;
        }
    }
}

/* Two pieces merge only into one piece that is exactly their union; the
 * complement of a stride equality holds the other residue classes. */
TEST_F(AflowIneqRegionTest, MergesAndStrideComplements)
{
    /* a second upper bound R1 <= cap */
    auto capped = [](ArrayRegion* p, int32_t cap) {
        // The piece then has two upper bounds, such as 9 and 5, of which the smaller holds. This
        // form cannot be laid beside another range bound by bound, so a merge has to come from
        // containment.
        Region_Constraint* c = New_Constraint(p->Nvars);
        c->Coef[0] = cap;
        c->Coef[1] = -1;
        Add_Region_Constraint(p, false, c);
        return p;
    };
    struct Merge {
        const char* name;
        ArrayRegion* a;
        ArrayRegion* b;
        // With three bounds [1:9] under 5 and [2:7] have the union 1..7, but neither holds the
        // other and they stay apart. The evens and odds stay apart here too, although a union of
        // them gives one piece: that is the work of the strided merge.
        const char* points; /* "unknown" when they stay apart */
    };
    const Merge merges[] = {
        { "[1:5] and [6:9] follow each other", range(1, 5), range(6, 9), "011111111100000000000" },
        { "[1:5] and [7:9] leave 6 out", range(1, 5), range(7, 9), "unknown" },
        { "[1:5] and [3:9] overlap", range(1, 5), range(3, 9), "011111111100000000000" },
        { "[0:8] even and [1:9] odd are two lattices", range(0, 8, 2, 0), range(1, 9, 2, 1), "unknown" },
        /* ranges that cannot be laid side by side merge when one holds the other */
        { "[1:9] under 5 inside [0:7]", capped(range(1, 9), 5), range(0, 7), "111111110000000000000" },
        { "[0:7] holding [1:9] under 5", range(0, 7), capped(range(1, 9), 5), "111111110000000000000" },
        { "[1:9] under 5 beside [2:7]", capped(range(1, 9), 5), range(2, 7), "unknown" },
        { "[0:8] even inside [0:9]", range(0, 8, 2, 0), range(0, 9), "111111111100000000000" },
        { "[0:8] even beside [3:9]", range(0, 8, 2, 0), range(3, 9), "unknown" },
    };
    for (const Merge& c : merges) {
        ArrayRegion *a2, *b2;
        // The merge requires both pieces over one table, and this step provides it even where the
        // variables are the same.
        Unify_Region_Variables(c.a, c.b, &a2, &b2);
        ASSERT_NE(a2, AR_UNKNOWN) << c.name;
        ArrayRegion* m = Merge_Two_Regions(a2, b2);
        EXPECT_EQ(points(m), c.points) << c.name;
    }
    /* R1 = 2a with nothing else known: its complement is the odd values */
    ArrayRegion* even = range(0, 20, 2, 0);
    const Region_Constraint* e = even->EQ;
    // The header has the variables without any constraint, so the complement is formed within
    // everything. With the bounds 0..20 left out, the result is R1 = 2a + 1 for any a.
    ArrayRegion* prefix = Copy_Region_Header(even);
    ArrayRegion* odd = Complement_Stride_Equality(e, prefix);
    EXPECT_EQ(points(odd), "010101010101010101010");
    /* a stride of 1 leaves no other class */
    ArrayRegion* all = range(0, 20, 2, 0);
    // The equality becomes R1 = a. Each integer has remainder 0 for a stride of 1, hence the empty
    // answer.
    all->EQ->Coef[2] = -1;
    EXPECT_EQ(Complement_Stride_Equality(all->EQ, Copy_Region_Header(all)), AR_EMPTY);
}

/* The small steps of the algebra, each with the answer its rule gives. */
TEST_F(AflowIneqRegionTest, HeadersWildcardsSplitsAndPairProblems)
{
    ArrayRegion* strided = range(1, 9, 2, 1); /* R1 = 2a + 1, 1 <= R1 <= 9 */
    const Region_Constraint* e1 = strided->EQ;
    // The equality is -1 + R1 - 2a = 0, and its negation is the row 1, -1, 2. Both describe the
    // same set, but the comparison goes coefficient by coefficient, so a row and its multiple are
    // not equal.
    Region_Constraint* minus = Copy_Constraint(e1, -1);
    const struct {
        const char* name;
        const Region_Constraint* c;
        const Region_Constraint* d;
        bool equal;
    } equalities[] = {
        { "both null", nullptr, nullptr, true },
        { "one null", e1, nullptr, false },
        { "a copy", e1, Copy_Constraint(e1, 1), true },
        { "a multiple", e1, Copy_Constraint(e1, 2), false },
        { "negated twice", e1, Copy_Constraint(minus, -1), true },
    };
    for (const auto& c : equalities)
        EXPECT_EQ(Constraints_Are_Equal(c.c, c.d), c.equal) << c.name;
    EXPECT_EQ(minus->Coef[0], 1);
    EXPECT_EQ(minus->Coef[2], 2);
    /* a problem back over its piece keeps the piece's approximate mark */
    ArrayRegion* rough = range(2, 4);
    rough->Approximate = 1;
    Omega_Problem* rp = Region_To_Omega_Problem(rough, true);
    // Unlike the plain way back, this form takes the old piece as its model, so the mark, which a
    // problem cannot hold, is carried over from there.
    ArrayRegion* back = Omega_Problem_To_Region_Like(rp, rough);
    Free_Omega_Problem(rp);
    EXPECT_EQ(back->Approximate, 1);
    EXPECT_EQ(points(back), "001110000000000000000");
    // Later steps add constraints to a header and may release it, so its descriptors are not
    // shared with the piece it came from.
    ArrayRegion* header = Copy_Region_Header(strided);
    EXPECT_EQ(header->Nvars, 2);
    EXPECT_EQ(header->Ndims, 1);
    EXPECT_EQ(header->EQ, nullptr);
    EXPECT_EQ(header->GE, nullptr);
    EXPECT_EQ(header->Vars[2]->Kind, RV_ALPHA);
    EXPECT_NE(header->Vars[2], strided->Vars[2]) << "a header owns its descriptors";
    struct Split {
        const char* name;
        ArrayRegion* piece;
        bool lenient;
        const char* points; /* "unknown" for AR_UNKNOWN */
        int equalities_left;
    };
    // The row -4 + R1 = 0 is added to the bounds 0 and 20. Split into R1 >= 4 and R1 <= 4 it
    // leaves no equality and the same single point.
    ArrayRegion* fixed = range(0, 20);
    Region_Constraint* e = New_Constraint(1);
    e->Coef[0] = -4;
    e->Coef[1] = 1; /* R1 = 4 */
    Add_Region_Constraint(fixed, true, e);
    // Each case works on a copy, as the split may change the piece it is given.
    const Split splits[] = {
        { "R1 = 4 becomes two bounds", Copy_Region(fixed), false, "000010000000000000000", 0 },
        { "a stride stays in the lenient form", Copy_Region(strided), true, "010101010100000000000", 1 },
        { "a stride is unknown in the strict form", Copy_Region(strided), false, "unknown", 0 },
    };
    for (const Split& c : splits) {
        // A stride cannot be written as two bounds on R1. The strict form then has no answer, and
        // the lenient one keeps the equality and counts on the caller to deal with it.
        ArrayRegion* r = Split_Equalities_Of_Dimension(c.piece, 1, c.lenient);
        EXPECT_EQ(points(r), c.points) << c.name;
        int eqs = 0;
        for (const Region_Constraint* q = r == AR_UNKNOWN ? nullptr : r->EQ; q; q = q->Next)
            ++eqs;
        EXPECT_EQ(eqs, c.equalities_left) << c.name;
    }
    /* the pair's problem: a's then b's inequalities and equalities, every
     * column protected, b's alpha a column of its own */
    Region_Variable** table = nullptr;
    int32_t n = 0;
    ArrayRegion* other = range(3, 12, 2, 1);
    Omega_Problem* p = Make_Omega_Problem_Of_Two_Regions(strided, other, &table, &n);
    ASSERT_NE(p, nullptr);
    // R1 is shared, and the two alphas are different variables, which makes three columns. If the
    // alphas fell together, both strides would be forced to the same a.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(p->num_protected_col, 3);
    EXPECT_EQ(table[3]->Kind, RV_ALPHA);
    int32_t eq = 0, ge = 0;
    for (const Omega_Constraint* c = p->EQ; c; c = c->Next)
        ++eq;
    for (const Omega_Constraint* c = p->GE; c; c = c->Next)
        ++ge;
    // Each piece brings one stride equality and two bounds.
    EXPECT_EQ(eq, 2);
    EXPECT_EQ(ge, 4);
    // The odds of 1..9 and of 3..12 have 3 in common, among others.
    EXPECT_NE(Problem_Has_Solution(p), 0);
    Free_Omega_Problem(p);
    /* more than 50 variables in a table: no problem */
    ArrayRegion* big = New_Region(51);
    // One variable more than a problem may hold, all alphas but the first. No constraint is
    // needed, as the size of the table alone decides.
    big->Ndims = 1;
    for (int32_t k = 1; k <= 51; ++k) {
        big->Vars[k] = New_Variable();
        big->Vars[k]->Kind = k == 1 ? RV_DIMENSION : RV_ALPHA;
        big->Vars[k]->Value = k == 1 ? 1 : New_Alpha_Number();
    }
    EXPECT_EQ(Make_Omega_Problem_Of_Two_Regions(big, strided, &table, &n), nullptr);
    // Saying that two pieces are apart allows a caller to reorder or drop accesses, so without a
    // test the answer has to be yes.
    EXPECT_TRUE(Regions_Overlap(big, strided)) << "an overlap is assumed when it cannot be tested";
}

/* Constraint lists and multiples, agreement on a dimension, and the
 * elimination of a column by an equality, each with its hand answer. */
TEST_F(AflowIneqRegionTest, ConstraintListsAgreementAndElimination)
{
    /* copies of a list by a factor come out in reverse order */
    ArrayRegion* three = range(1, 9, 2, 1);
    // The row 7 - a >= 0 names no dimension. As the last one added it comes first in the copy.
    Region_Constraint* extra = New_Constraint(2);
    extra->Coef[0] = 7;
    extra->Coef[2] = -1;
    Add_Region_Constraint(three, false, extra); /* GE: R1-1, -R1+9, -a+7 */
    Region_Constraint* copy = Copy_Constraint_List(three->GE, 2);
    // The doubled rows are 7 - a, 9 - R1 and R1 - 1, from the last to the first.
    const int32_t expected[3][3] = { { 14, 0, -2 }, { 18, -2, 0 }, { -2, 2, 0 } };
    int32_t k = 0;
    for (const Region_Constraint* c = copy; c; c = c->Next, ++k) {
        ASSERT_LT(k, 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(c->Coef[i], expected[k][i]) << "copy " << k << " column " << i;
        EXPECT_EQ(c->Next ? c->Next->Prev : c, c) << "the copy is linked both ways";
    }
    EXPECT_EQ(k, 3);
    EXPECT_EQ(Copy_Constraint_List(nullptr, 3), nullptr);
    EXPECT_TRUE(Add_Constraint_Multiple(copy, three->EQ, 3)); /* (14, 0, -2) + 3 * (-1, 1, -2) */
    // The multiple is added in place to the first row alone: 14 - 3 = 11, 0 + 3 = 3 and -2 - 6 =
    // -8.
    EXPECT_EQ(copy->Coef[0], 11);
    EXPECT_EQ(copy->Coef[1], 3);
    EXPECT_EQ(copy->Coef[2], -8);
    /* a multiple that leaves 32 bits changes nothing */
    EXPECT_FALSE(Add_Constraint_Multiple(copy, three->EQ, 1 << 30));
    // With the factor 2 to the 30th the alpha column would become -8 minus 2 to the 31st, one step
    // out of range, while the first two columns would fit. The row must not be left half changed,
    // so all three are checked.
    EXPECT_EQ(copy->Coef[0], 11);
    EXPECT_EQ(copy->Coef[1], 3);
    EXPECT_EQ(copy->Coef[2], -8);

    /* two-dimensional boxes over one table: lo1..hi1 x lo2..hi2 */
    auto box = [](int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
        // The order in which a dimension's bounds are added differs between the two dimensions, so
        // agreement cannot rest on a lower bound being first. Both boxes of a case are made alike.
        ArrayRegion* p = New_Region(2);
        p->Ndims = 2;
        for (int32_t d = 1; d <= 2; ++d) {
            p->Vars[d] = New_Variable();
            p->Vars[d]->Kind = RV_DIMENSION;
            p->Vars[d]->Value = d;
            Region_Constraint* lo = New_Constraint(2);
            lo->Coef[0] = -(d == 1 ? lo1 : lo2);
            lo->Coef[d] = 1;
            Region_Constraint* hi = New_Constraint(2);
            hi->Coef[0] = d == 1 ? hi1 : hi2;
            hi->Coef[d] = -1;
            Add_Region_Constraint(p, false, d == 1 ? hi : lo);
            Add_Region_Constraint(p, false, d == 1 ? lo : hi);
        }
        return p;
    };
    const struct {
        const char* name;
        ArrayRegion* a;
        ArrayRegion* b;
        // Agreement means that both pieces say the same about the dimension. The added bound R1 <=
        // 4 is enough to break it, although it leaves most of the range as it was.
        bool on1, on2;
        // Boxes join along the one dimension on which they differ. With the first equal, 2..3 and
        // 4..6 continue each other and dimension 1 stays 1:5; with the second equal, 1..5 and 6..8
        // give 1:8.
        const char* merged; /* "unknown", "same", or "d1 lo:hi" */
    } agreements[] = {
        { "equal boxes", box(1, 5, 2, 3), box(1, 5, 2, 3), true, true, "1:5" },
        { "the second dimension differs", box(1, 5, 2, 3), box(1, 5, 4, 6), true, false, "1:5" },
        { "the first dimension differs", box(1, 5, 2, 3), box(6, 8, 2, 3), false, true, "1:8" },
        { "both differ", box(1, 5, 2, 3), box(6, 8, 4, 6), false, false, "unknown" },
        { "one more bound on the first", box(1, 5, 2, 3), [&]() {
              ArrayRegion* p = box(1, 5, 2, 3);
              Region_Constraint* c = New_Constraint(2);
              c->Coef[0] = 4;
              c->Coef[1] = -1;
              Add_Region_Constraint(p, false, c);
              return p;
          }(), false, true, "1:5" }, /* the second lies in the first */
    };
    for (const auto& c : agreements) {
        EXPECT_EQ(Regions_Agree_On_Dimension(c.a, c.b, 1), c.on1) << c.name;
        EXPECT_EQ(Regions_Agree_On_Dimension(c.a, c.b, 2), c.on2) << c.name;
        // The boxes are passed directly, since the lambda gives both the same two columns.
        ArrayRegion* m = Merge_Two_Regions(c.a, c.b);
        if (std::string(c.merged) == "unknown") {
            EXPECT_EQ(m, AR_UNKNOWN) << c.name;
            continue;
        }
        ASSERT_NE(m, AR_UNKNOWN) << c.name;
        /* the hull along dimension 1: its constant bounds */
        int32_t lo = 0, hi = 0;
        // A row R1 + c0 >= 0 is the lower bound -c0, and c0 - R1 >= 0 the upper bound c0. Of
        // several, the largest lower and the smallest upper one count. A zero in hi means that
        // none has been seen, which works because the boxes here end above zero.
        for (const Region_Constraint* g = m->GE; g; g = g->Next)
            if (g->Coef[1] == 1 && !g->Coef[2])
                lo = std::max(lo, -g->Coef[0]);
            else if (g->Coef[1] == -1 && !g->Coef[2])
                hi = hi ? std::min(hi, g->Coef[0]) : g->Coef[0];
        EXPECT_EQ(std::to_string(lo) + ":" + std::to_string(hi), c.merged) << c.name;
    }

    const struct {
        int32_t a, b, lcm;
    } lcms[] = { { 4, 6, 12 }, { -4, 6, -12 }, { 6, -4, -12 }, { 3, 1, 3 }, { 5, 5, 5 } };
    // The size is the least common multiple, and one negative operand makes the result negative.
    // The elimination below has to mind such signs when it scales a row.
    for (const auto& c : lcms)
        EXPECT_EQ(Lcm(c.a, c.b), c.lcm) << c.a << " and " << c.b;

    /* columns: 0 constant, 1 R1, 2 alpha; e: R1 - 2a - 1 = 0 */
    Omega_Problem* p = Create_Omega_Problem(2, 2);
    // The equality says 2a = R1 - 1. Eliminating the alpha means to scale both rows until their
    // alpha terms cancel.
    Omega_Constraint* e = New_Omega_Constraint(p, OMEGA_EQ);
    e->Coef[0] = -1;
    e->Coef[1] = 1;
    e->Coef[2] = -2;
    /* the same equality negated: -R1 + 2a + 1 = 0 */
    Omega_Constraint* en = New_Omega_Constraint(p, OMEGA_EQ);
    // The same fact with all signs turned. The elimination must give the same kind of result for
    // it, so no sign of the equality may be taken for granted.
    for (int32_t i = 0; i < 3; ++i)
        en->Coef[i] = -e->Coef[i];
    const struct {
        const char* name;
        // An inequality may be multiplied by a positive number alone, or it would change
        // direction. For 3a - 2 >= 0 twice the row is 6a - 4, and with 6a = 3*R1 - 3 it becomes
        // 3*R1 - 7 >= 0.
        int32_t g[3];
        // False covers two outcomes, a row without the column and a row that would overflow. In
        // both the row is unchanged, so a caller has to look at the column to tell them apart.
        bool changed;
        int32_t result[3];
        bool negated = false;
    } eliminations[] = {
        { "a >= 0 with the negated equality", { 0, 0, 1 }, true, { -1, 1, 0 }, true },
        { "-3a + 20 >= 0 with the negated equality", { 20, 0, -3 }, true, { 43, -3, 0 }, true },
        { "a >= 0 gives R1 - 1 >= 0", { 0, 0, 1 }, true, { -1, 1, 0 } },
        { "2a >= 0, opposite coefficients", { 0, 0, 2 }, true, { -1, 1, 0 } },
        { "3a - 2 >= 0 scales both sides", { -2, 0, 3 }, true, { -7, 3, 0 } },
        { "-2a + 9 >= 0, equal coefficients", { 9, 0, -2 }, true, { 10, -1, 0 } },
        { "no alpha: nothing to do", { 4, -1, 0 }, false, { 4, -1, 0 } },
    };
    for (const auto& c : eliminations) {
        Omega_Constraint* g = New_Omega_Constraint(p, OMEGA_GE);
        for (int32_t i = 0; i < 3; ++i)
            g->Coef[i] = c.g[i];
        EXPECT_EQ(Eliminate_Column_By_Equality(g, c.negated ? en : e, 2, 2), c.changed) << c.name;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(g->Coef[i], c.result[i]) << c.name << " column " << i;
    }
    /* a row that would leave 32 bits stays as it was */
    Omega_Constraint* g = New_Omega_Constraint(p, OMEGA_GE);
    g->Coef[0] = INT32_MAX;
    // To cancel 3a against 2a the row is doubled, and twice INT32_MAX does not fit. The check has
    // to come before any column is stored.
    g->Coef[2] = 3;
    EXPECT_FALSE(Eliminate_Column_By_Equality(g, e, 2, 2));
    EXPECT_EQ(g->Coef[0], INT32_MAX);
    Free_Omega_Problem(p);

    /* bounds on a strided dimension's alpha come back as bounds of the
     * dimension, the points unchanged */
    ArrayRegion* lattice = range(0, 20, 2, 1);
    // What remains is R1 = 2a + 1 with no bound, and the limits are then put on the alpha and not
    // on R1.
    lattice->GE = nullptr;
    // The constant 0 gives a >= 0 and the constant 4 gives 4 - a >= 0. Through the equality this
    // means 1 <= R1 <= 9.
    for (int32_t c0 : { 0, 4 }) {
        Region_Constraint* b = New_Constraint(2);
        b->Coef[0] = c0;
        b->Coef[2] = c0 ? -1 : 1; /* 0 <= a <= 4 */
        Add_Region_Constraint(lattice, false, b);
    }
    Omega_Problem* lp = Region_To_Omega_Problem(lattice, false);
    ArrayRegion* back = Omega_Problem_To_Region(lp, lattice->Vars, 1);
    Free_Omega_Problem(lp);
    // Each remaining inequality must name R1, because later steps read the range of a dimension
    // from its own bounds and treat a bounded alpha as something they cannot convert.
    for (const Region_Constraint* b = back->GE; b; b = b->Next) {
        EXPECT_NE(b->Coef[1], 0) << "a bound left on the alpha alone";
    }
    EXPECT_EQ(points(back), "010101010100000000000");
}

TEST_F(AflowIneqRegionTest, ReadableForm)
{
    EXPECT_EQ(printed(range(2, 9)), "{[2:9]}\n");
    ArrayRegion* odd = range(2, 9, 2, 1);
    // The number is set to 0, but a single alpha is printed without a number in any case, as the
    // strided pieces of other tests show.
    odd->Vars[2]->Value = 0;
    EXPECT_EQ(printed(odd), "{[2*α+1] | R1-2>=0, -R1+9>=0}\n");
    odd->Approximate = 1;
    // The pieces stand on lines of their own, from the second on after a tab, and the mark is
    // printed for the piece it belongs to. A range with a stride lists its bounds behind the bar
    // and not in the brackets.
    EXPECT_EQ(printed(list({ range(0, 0), odd })), "{[0:0]}\n\tAPROX{[2*α+1] | R1-2>=0, -R1+9>=0}\n");
    /* a dimension without a lower bound */
    ArrayRegion* p = range(0, 5);
    // The lower bound was added first, so taking the second row as the head leaves the upper
    // bound. Its backward link is cut as well, so that the list stays well formed.
    p->GE = p->GE->Next;
    p->GE->Prev = nullptr;
    EXPECT_EQ(printed(p), "{[:5]}\n");
    EXPECT_EQ(printed(AR_EMPTY), "Φ\n");
    EXPECT_EQ(printed(AR_UNKNOWN), "不明\n");
    /* a step counter prints as an auxiliary variable */
    ArrayRegion* step = range(2, 9, 2, 1);
    // The kind alone is changed, and the text has to stay the same as for an alpha.
    step->Vars[2]->Kind = RV_LOOP_STEP;
    EXPECT_EQ(printed(step), "{[2*α+1] | R1-2>=0, -R1+9>=0}\n");
}

/* The loop's index i runs 0..9 (level 1); a reference a[k*i+c]. */
struct AflowRegionTripletTest : AflowLoopFixture {
    // The leaf made in SetUp points at this member, so a test changes the subscript by giving the
    // point another vector while the reference stays the same.
    RefPoint point {};
    ILNode* reference = nullptr;

    void SetUp() override
    {
        // The order matters: the loop must have its information before it becomes the current
        // region loop, and the section and the solver must be ready before regions are built.
        // TearDown first clears the current loop, so nothing refers to it when its information
        // goes.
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
        // For k = 0 a constant form is made, because the next line writes into the element.
        // Writing there to ENF_Zero itself would change the zero for all its users.
        v->Element[0] = k ? ENF_Add_Multiple(k, ENF_Of_Loop_Index(&loop), ENF_Zero) : Create_ENF_Constant(0);
        v->Element[0]->Constant = c;
        point.SNF_Vector = v;
    }
    /* "unknown", "empty", or per record its entries "level:lower:upper:step" */
    static std::string shown(const Region_Triplet* t)
    {
        // The sentinels are compared first, since they are not records whose entries could be
        // printed.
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
                // An entry without a triplet says nothing about its loop and is shown as a dash,
                // so that the positions of the other entries remain visible.
                if (!t->Entry[k].Triplet) {
                    std::fprintf(f, "%s-", k ? " " : "");
                    std::fclose(f);
                    s += buf;
                    continue;
                }
                std::fprintf(f, "%s%d:", k ? " " : "", CflowNestLevelInScope(t->Entry[k].Loop_));
                // Operands 1 to 3 of the triplet node are the lower bound, the upper bound and the
                // step, all IL expressions.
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
        // For a[2i+1] inside 5..9 the condition 5 <= 2i + 1 <= 9 gives i from 2 to 4. With -i + 9
        // inside 0..3 the sign turns the bounds round and i runs from 6 to 9.
        int32_t k, c, lo, hi, stride, offset;
        // The empty brackets of a[5] differ from the word empty: the element is touched, but no
        // index limits when, so there is a record without entries.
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
        // Some of the cases return the empty sentinel, so the release has to accept it.
        Free_Loop_Triplets(t);
    }

    subscript(2, 1);
    EXPECT_EQ(Region_To_Triplets(AR_EMPTY, reference), Region_Triplet_Empty);
    EXPECT_EQ(Region_To_Triplets(AR_UNKNOWN, reference), Region_Triplet_Unknown);
    /* one dimension's entries, moved into nodes of their own */
    Region_Triplet* d = Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(5, 9), reference, 1);
    EXPECT_EQ(shown(d), "(1:2:4:1)");
    Free_Loop_Triplets(d);
    // The reference has one subscript, and there is nothing to say about a second dimension.
    EXPECT_EQ(Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(5, 9), reference, 2), Region_Triplet_Unknown);
    // Asked for one dimension, the empty region gives unknown, whereas Region_To_Triplets above
    // keeps empty and unknown apart. Callers of the two must not treat the answers alike.
    EXPECT_EQ(Region_Triplets_Of_Dimension(AR_EMPTY, reference, 1), Region_Triplet_Unknown);
    /* projected on a loop of nest level 1: its one entry; none at all for the
     * empty region, the whole range for the unknown one */
    Loop level1 {};
    // This is not the loop the region was built over. The entry is found by the nest level, so a
    // loop of the same level is enough.
    level1.NestLevelInScope = 1;
    Region_Triplet* p = Project_Region_On_Loop(AflowIneqRegionTest::range(5, 9), reference, &level1);
    EXPECT_EQ(shown(p), "(1:2:4:1)");
    Free_Projection(p);
    EXPECT_EQ(Project_Region_On_Loop(AR_EMPTY, reference, &level1), Region_Triplet_Empty);
    EXPECT_EQ(Project_Region_On_Loop(AR_UNKNOWN, reference, &level1), Region_Triplet_Unknown);
    subscript(0, 5);
    // Without an index in the subscript there is no entry to hand out, and the answer is unknown
    // rather than a record without entries.
    EXPECT_EQ(Region_Triplets_Of_Dimension(AflowIneqRegionTest::range(0, 9), reference, 1), Region_Triplet_Unknown);
    /* a reference without subscript forms */
    point.SNF_Vector = SNF_Vector_Unknown;
    // The unknown vector and the missing one both mean that the subscript was not analysed, and
    // neither may be read as touching nothing.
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
    // The index gets a named variable, because bounds that depend on it are built as IL and
    // compared as text.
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
        // The rows are R1 >= lo and hi + hi_i*i - R1 >= 0. With the values used below this is 0 <=
        // R1 <= i, which has an element exactly when i >= 0.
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
    // The arrays are released after printing, so each call needs a result of its own.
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
        // The conditions i >= 0 and i >= -2 follow from 0 <= i, so the piece stays in both
        // answers. i >= 3 or i <= 5 says more: the elements may be touched, but for some i they
        // are not, and the sure answer drops the piece. An equality i == 4 goes into the bound as
        // well, which then reads 0 to 4.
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
        /* a single piece without equalities (which the list simplifies
         * first) converts the same on its own */
        if (!c.region->Next && !c.region->EQ) {
            EXPECT_EQ(text(Region_To_Dimension_Triplets(c.region, 1)), c.may) << c.name << " (piece)";
        }
        EXPECT_EQ(text(Region_List_To_Triplet_Arrays(c.region, 1)), c.may) << c.name << " (may)";
        // In the sure form a dropped piece makes the answer smaller and never wrong, whereas the
        // other form may not lose a piece. The last case shows both on one list.
        EXPECT_EQ(text(Region_List_To_Triplet_Arrays(c.region, 1, true)), c.must) << c.name << " (must)";
    }
}

/* A constraint turned into the IL of the bound it gives: the constant,
 * then every term times its coefficient added on the left, over the
 * index i (level 1), the index j of an inner loop (level 2) and a term n;
 * a step count or an auxiliary variable has no IL.  The ranges of two
 * loop indices come out the outer loop first, whatever their columns. */
TEST_F(AflowRegionTripletTest, BoundsOfConstraintsAsIL)
{
    // A name and a type are all that the building and printing of IL needs from these variables.
    auto scalar = [](const char* name, Object* o) {
        DictSymbol tmpl {};
        tmpl.Ident = Dict_NewName(name);
        o->Kind = OBJ_SCALAR;
        o->Symbol = Dict_NewSymbol(&tmpl);
        o->Type = IL_GetNodeType(IrFixture::leaf(IL_TEMP));
    };
    Object i_var {}, j_var {}, n_var {};
    scalar("i", &i_var);
    scalar("j", &j_var);
    scalar("n", &n_var);
    Loop_Info_Of(&loop)->Control_Variable = &i_var;
    // The nest level 2 and the parent make this loop the inner one. The order of the resulting
    // ranges depends on it.
    Loop inner {};
    inner.NestLevelInScope = 2;
    inner.LoopNumber = 2;
    inner.ParentLoop = &loop;
    Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
    li->Control_Variable = &j_var;
    Set_Loop_Info(&inner, li);
    Invariant_Term n_term {};
    n_term.Tree = IL_NewNode(IL_ID);
    // Unlike a general term this one is a single variable, so its tree can appear in a bound as it
    // is.
    IL_SetWordPtr(n_term.Tree, IL_WORD_SYMBOL, n_var.Symbol);
    IL_SetNodeType(n_term.Tree, n_var.Type.Attribute, n_var.Type.TypeCode);
    /* columns: 1 j, 2 i, 3 n, 4 alpha, 5 a step count of i */
    Region_Variable* vars[6] = {};
    // The inner index stands before the outer one on purpose, so that an answer in column order
    // would be noticed.
    const std::pair<int32_t, intptr_t> kinds[] = { { RV_LOOP, reinterpret_cast<intptr_t>(&inner) },
                                                   { RV_LOOP, reinterpret_cast<intptr_t>(&loop) },
                                                   { RV_INVARIANT, reinterpret_cast<intptr_t>(&n_term) },
                                                   { RV_ALPHA, 7 },
                                                   { RV_LOOP_STEP, reinterpret_cast<intptr_t>(&loop) } };
    for (int32_t k = 1; k <= 5; ++k) {
        vars[k] = New_Variable();
        vars[k]->Kind = kinds[k - 1].first;
        vars[k]->Value = kinds[k - 1].second;
    }
    // The tree is freed here. Trees that belong to a triplet are therefore passed as copies.
    auto il = [](ILNode* e) {
        if (!e)
            return std::string("null");
        char buf[256] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Hopt_DumpExp(f, e);
        std::fclose(f);
        IL_FreeTree(e);
        return std::string(buf);
    };
    struct Case {
        const char* name;
        std::array<int32_t, 6> coef; /* constant, then columns 1..5 */
        // The sign is the one the bounded variable has in its row. From c + rest - R >= 0 follows
        // R <= c + rest and the terms are taken as they are; from c + rest + R >= 0 follows R >=
        // -(c + rest) and all are negated.
        int32_t sign;
        // The constant comes first and each term is put to its left in column order: 3, then (2 *
        // j) + 3, then n + that. The text shows the shape of the tree, so a different order of
        // building would fail although the value is equal.
        const char* expected;
    };
    const Case cases[] = {
        { "a constant", { 4, 0, 0, 0, 0, 0 }, -1, "4" },
        { "nothing at all", { 0, 0, 0, 0, 0, 0 }, 1, "0" },
        { "i - 1 as an upper bound", { -1, 0, 1, 0, 0, 0 }, -1, "(i + -1)" },
        { "the same as a lower bound", { -1, 0, 1, 0, 0, 0 }, 1, "((-1 * i) + 1)" },
        { "2j + n + 3", { 3, 2, 0, 1, 0, 0 }, -1, "(n + ((2 * j) + 3))" },
        { "an auxiliary variable", { 0, 0, 1, 0, 1, 0 }, -1, "null" },
        { "a step count", { 0, 0, 0, 0, 0, 1 }, -1, "null" },
    };
    for (const Case& c : cases) {
        Region_Constraint* r = New_Constraint(5);
        for (int32_t k = 0; k <= 5; ++k)
            r->Coef[k] = c.coef[(size_t)k];
        EXPECT_EQ(il(Make_Bound_Expr_Of_Region_Constraint(r, vars, 5, c.sign)), c.expected) << c.name;
    }
    /* 0 <= i <= 9 and 1 <= j <= n + 5, j's column first */
    Omega_Problem* q = Create_Omega_Problem(3, 3);
    // The columns are the constant, j, i and n, so the rows read i >= 0, i <= 9, j >= 1 and j <= n
    // + 5.
    const int32_t rows[][4] = { { 0, 0, 1, 0 }, { 9, 0, -1, 0 }, { -1, 1, 0, 0 }, { 5, -1, 0, 1 } };
    for (const auto& row : rows) {
        Omega_Constraint* g = New_Omega_Constraint(q, OMEGA_GE);
        for (int32_t k = 0; k < 4; ++k)
            g->Coef[k] = row[k];
        // The row joins the problem after its coefficients have been filled in.
        Omega_Push_Constraint(q, g);
    }
    Region_Triplet* t = Omega_Problem_To_Loop_Triplets(q, vars, 3);
    Free_Omega_Problem(q);
    ASSERT_NE(t, Region_Triplet_Unknown);
    // The term n has a column but is no loop index, so it gets no entry and appears merely inside
    // a bound.
    ASSERT_EQ(t->Count, 2);
    EXPECT_EQ(t->Entry[0].Loop_, &loop);
    EXPECT_EQ(t->Entry[1].Loop_, &inner);
    std::string ranges;
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t op = 1; op <= 2; ++op)
            ranges += il(IL_CopyTree(IL_Op(t->Entry[k].Triplet, op))) + (op == 1 ? ":" : " ");
    // The bound of j holds the symbolic term, which is allowed because n does not change in the
    // nest.
    EXPECT_EQ(ranges, "0:9 1:(5 + n) ");
    Free_Loop_Triplets(t);

    /* problems over all five columns, each row {equality, constant, j, i, n, alpha, step} */
    using Row = std::array<int32_t, 7>;
    auto ranges_of = [&](const std::vector<Row>& rows) {
        Omega_Problem* q = Create_Omega_Problem(5, 5);
        for (const Row& row : rows) {
            Omega_Constraint* g = New_Omega_Constraint(q, row[0] ? OMEGA_EQ : OMEGA_GE);
            for (int32_t k = 0; k <= 5; ++k)
                g->Coef[k] = row[(size_t)k + 1];
            Omega_Push_Constraint(q, g);
        }
        Region_Triplet* r = Omega_Problem_To_Loop_Triplets(q, vars, 5);
        // The ranges are read after the problem is gone, so they must not point into it.
        Free_Omega_Problem(q);
        if (r == Region_Triplet_Unknown)
            return std::string("unknown");
        std::string text;
        for (int32_t k = 0; k < r->Count; ++k) {
            text += k ? " " : "";
            // A missing triplet is shown as a dash, as in the printed form of the fixture.
            if (!r->Entry[k].Triplet) {
                text += "-";
                continue;
            }
            text += std::to_string(CflowNestLevelInScope(r->Entry[k].Loop_)) + "=";
            for (int32_t op = 1; op <= 3; ++op)
                text += il(IL_CopyTree(IL_Op(r->Entry[k].Triplet, op))) + (op < 3 ? ":" : "");
        }
        Free_Loop_Triplets(r);
        return text;
    };
    struct Shape {
        const char* name;
        std::vector<Row> rows;
        // A range may use constants and the term n, but not another index. That is why j >= i and
        // j = i give unknown, as does a missing bound. For 2j <= 9 no rounding to 4 is tried.
        const char* expected;
    };
    const Row i_from_0 = { 0, 0, 0, 1, 0, 0, 0 }, i_to_9 = { 0, 9, 0, -1, 0, 0, 0 };
    const Row j_from_1 = { 0, -1, 1, 0, 0, 0, 0 }, j_to_5 = { 0, 5, -1, 0, 0, 0, 0 };
    // The two cases with i = 2a + 1 differ in the lower bound alone. From 1 the bound is on the
    // lattice and the step is 2. From 0 a step of 2 would give 0, 2, 4, so the step becomes 1 and
    // the range holds more than the odd indices, which is still correct for iterations that may
    // touch the region.
    const Shape shapes[] = {
        { "i fixed by an equality", { { 1, -4, 0, 1, 0, 0, 0 }, j_from_1, j_to_5 }, "1=4:4:1 2=1:5:1" },
        { "two upper bounds of i: the smaller", { i_from_0, i_to_9, { 0, 0, 0, -1, 1, 0, 0 }, j_from_1, j_to_5 },
          "1=0:min(n, 9):1 2=1:5:1" },
        { "i = 2a + 1 from 1: odd indices", { { 1, -1, 0, 1, 0, -2, 0 }, { 0, -1, 0, 1, 0, 0, 0 }, i_to_9, j_from_1, j_to_5 },
          "1=1:9:2 2=1:5:1" },
        /* from 0 the lattice of the stride is not the one of the bounds */
        { "i = 2a + 1 from 0: every index", { { 1, -1, 0, 1, 0, -2, 0 }, i_from_0, i_to_9, j_from_1, j_to_5 },
          "1=0:9:1 2=1:5:1" },
        { "j bounded by i", { i_from_0, i_to_9, { 0, 0, 1, -1, 0, 0, 0 }, j_to_5 }, "unknown" },
        { "j tied to i by an equality", { i_from_0, i_to_9, { 1, 0, 1, -1, 0, 0, 0 } }, "unknown" },
        { "no lower bound of j", { i_from_0, i_to_9, j_to_5 }, "unknown" },
        { "2j <= 9: not a bound of coefficient 1", { i_from_0, i_to_9, j_from_1, { 0, 9, -2, 0, 0, 0, 0 } }, "unknown" },
    };
    for (const Shape& c : shapes)
        EXPECT_EQ(ranges_of(c.rows), c.expected) << c.name;
}

/* A strided piece R1 = s*alpha + r within lo..hi is the triplet lo:hi:s
 * when lo lies on the stride's lattice; a lattice the bounds do not start
 * on, or an alpha bounded elsewhere, gives no triplet (the unknown
 * region), never a triplet of other elements. */
TEST_F(AflowRegionTripletTest, StridedPiecesAsTriplets)
{
    auto text = [](Triplet_Array* a) {
        char buf[256] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        Print_Triplet_Arrays(f, a);
        std::fclose(f);
        Free_Triplet_Arrays(a);
        return std::string(buf);
    };
    auto bounded_alpha = [] {
        // The row a >= 0 changes nothing in the points of 1..9, but the alpha now appears outside
        // its stride equality. The conversion decides by that form and gives up.
        ArrayRegion* p = AflowIneqRegionTest::range(1, 9, 2, 1);
        Region_Constraint* c = New_Constraint(2);
        c->Coef[2] = 1;
        Add_Region_Constraint(p, false, c);
        return p;
    };
    // The expected texts are produced by the same printer from the sentinel and from no array at
    // all, so they do not depend on how these are spelled.
    const std::string unknown = text(Triplet_Array_Unknown);
    /* a region of elements surely touched leaves out a piece held under a
     * condition of its own */
    const std::string left_out = text(nullptr);
    const struct {
        const char* name;
        ArrayRegion* piece;
        // For the threes from 4 the first element is 6, and 4:21:3 would name 4, 7 and 10 instead.
        // Such a piece is unknown in both forms, while the piece with the bounded alpha is simply
        // left out of the sure one.
        std::string may, must;
    } cases[] = {
        { "odd from 1", AflowIneqRegionTest::range(1, 9, 2, 1), " ( 1 : 9 : 2 )\n", " ( 1 : 9 : 2 )\n" },
        { "threes from 3", AflowIneqRegionTest::range(3, 21, 3, 0), " ( 3 : 21 : 3 )\n", " ( 3 : 21 : 3 )\n" },
        { "odd from 0", AflowIneqRegionTest::range(0, 9, 2, 1), unknown, unknown },
        { "threes from 4", AflowIneqRegionTest::range(4, 21, 3, 0), unknown, unknown },
        { "an alpha bounded elsewhere", bounded_alpha(), unknown, left_out },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(Region_To_Dimension_Triplets(c.piece, 1)), c.may) << c.name;
        EXPECT_EQ(text(Region_To_Dimension_Triplets(c.piece, 1, true)), c.must) << c.name << " (must)";
    }
}

/* Regions in the interprocedural form.  Pieces are written as rows over
 * the variables R1, R2 (dimensions), n (a named variable), t (a term of no
 * single variable) and α; each row is {equality, constant, coefficients}. */
struct AflowIpaFormTest : AflowRegionTripletTest {
    // The only variable of these pieces that has a name and can thus appear in a bound of the
    // interprocedural form.
    Object n_var {};
    Invariant_Term t_term {};

    void SetUp() override
    {
        AflowRegionTripletTest::SetUp();
        DictSymbol tmpl {};
        tmpl.Ident = Dict_NewName("n");
        n_var.Kind = OBJ_SCALAR;
        n_var.Symbol = Dict_NewSymbol(&tmpl);
        // The tree is a product and not a single variable, so there is no symbol that could stand
        // for this term in another function.
        t_term.Tree = IL_NewNode(IL_MUL);
    }
    struct Row {
        bool eq;
        // The defaults let a case write just the leading coefficients: { false, 9, -1 } is 9 - R1
        // >= 0.
        int32_t c = 0, r1 = 0, r2 = 0, n = 0, t = 0, alpha = 0;
    };
    ArrayRegion* piece(int32_t dims, std::initializer_list<Row> rows, bool approximate = false)
    {
        // The table is always as wide as the dimensions plus three, whether or not n, t and the
        // alpha are used. Unused columns hold zeros and must not disturb the result.
        ArrayRegion* p = New_Region(dims + 3);
        p->Ndims = dims;
        for (int32_t k = 1; k <= dims + 3; ++k)
            p->Vars[k] = New_Variable();
        for (int32_t d = 1; d <= dims; ++d) {
            p->Vars[d]->Kind = RV_DIMENSION;
            p->Vars[d]->Value = d;
        }
        p->Vars[dims + 1]->Kind = RV_OBJECT;
        p->Vars[dims + 1]->Value = reinterpret_cast<intptr_t>(&n_var);
        p->Vars[dims + 2]->Kind = RV_INVARIANT;
        p->Vars[dims + 2]->Value = reinterpret_cast<intptr_t>(&t_term);
        p->Vars[dims + 3]->Kind = RV_ALPHA;
        p->Vars[dims + 3]->Value = New_Alpha_Number();
        for (const Row& r : rows) {
            Region_Constraint* c = New_Constraint(dims + 3);
            c->Coef[0] = r.c;
            c->Coef[1] = r.r1;
            // In a piece of one dimension column 2 belongs to n, so writing R2 there would be
            // overwritten or taken for a coefficient of n.
            if (dims > 1)
                c->Coef[2] = r.r2;
            c->Coef[dims + 1] = r.n;
            c->Coef[dims + 2] = r.t;
            c->Coef[dims + 3] = r.alpha;
            Add_Region_Constraint(p, r.eq, c);
        }
        p->Approximate = approximate;
        return p;
    }
    static std::string bound(const IPA_Region_Bound& b)
    {
        // A zero constant is printed when there are no terms and left out otherwise. The bound n -
        // 1 reads -1+n and the bound 2n + 3 reads 3+2*n.
        std::string s = b.Count == 0 || b.Constant ? std::to_string(b.Constant) : "";
        for (int32_t k = 0; k < b.Count; ++k) {
            const int32_t c = b.Term[k].Coefficient;
            // The plus is omitted for the first thing printed, and the minus is kept in any
            // position.
            s += c < 0 ? "-" : s.empty() ? "" : "+";
            if (c != 1 && c != -1)
                s += std::to_string(c < 0 ? -c : c) + "*";
            s += Dflow_Name_Of_Sym_Entry(b.Term[k].Identifier);
        }
        return s;
    }
    /* "empty", "unknown", or per box its ranges and "=" (exact) or "~" */
    static std::string shown(const IPA_Region* r)
    {
        if (r == IPA_Region_Empty)
            return "empty";
        if (r == IPA_Region_Unknown)
            return "unknown";
        std::string s;
        for (; r; r = r->Next) {
            s += s.empty() ? "" : " ";
            for (int32_t d = 0; d < r->Dimensions; ++d)
                s += "[" + bound(r->Range[d].Lower) + ":" + bound(r->Range[d].Upper) + "]";
            // A box is exact when it holds the elements of the piece and no others.
            s += r->Exact ? "=" : "~";
        }
        return s;
    }
};

TEST_F(AflowIpaFormTest, PiecesAsBoxes)
{
    struct Case {
        const char* name;
        ArrayRegion* region;
        // A box can hold bounds in constants and named variables and nothing more. So a constraint
        // with t either leaves a dimension without a bound, which makes the region unknown, or is
        // dropped where other bounds exist, which makes the box larger and inexact. For 0 <= 2*R1
        // <= 9 the upper bound is rounded down to 4 and stays exact. The odd elements of 2..9 give
        // 3..9, with the evens between them held too.
        const char* expected;
    } cases[] = {
        { "2 <= R1 <= 9", piece(1, { { false, -2, 1 }, { false, 9, -1 } }), "[2:9]=" },
        { "0 <= R1 <= n-1", piece(1, { { false, 0, 1 }, { false, -1, -1, 0, 1 } }), "[0:-1+n]=" },
        { "R1 = 2n+3", piece(1, { { true, 3, -1, 0, 2 } }), "[3+2*n:3+2*n]=" },
        { "0 <= R1 <= 4, R2 = 7", piece(2, { { false, 0, 1 }, { false, 4, -1 }, { true, -7, 0, 1 } }),
          "[0:4][7:7]=" },
        { "0 <= 2 R1 <= 9", piece(1, { { false, 0, 2 }, { false, 9, -2 } }), "[0:4]=" },
        { "odd R1 in 2..9: the box holds the even ones too",
          piece(1, { { false, -2, 1 }, { false, 9, -1 }, { true, -1, 1, 0, 0, 0, -2 } }), "[3:9]~" },
        { "R1 <= t: no name for t, so no upper bound", piece(1, { { false, 0, 1 }, { false, 0, -1, 0, 0, 1 } }),
          "unknown" },
        { "0 <= R1 <= 5, R1 <= t: t only thins the box",
          piece(1, { { false, 0, 1 }, { false, 5, -1 }, { false, 0, -1, 0, 0, 1 } }), "[0:5]~" },
        { "0 <= R1 <= 5, n >= 3: a tie of the other variables",
          piece(1, { { false, 0, 1 }, { false, 5, -1 }, { false, -3, 0, 0, 1 } }), "[0:5]~" },
        { "0 <= R1 <= 3 approximate", piece(1, { { false, 0, 1 }, { false, 3, -1 } }, true), "[0:3]~" },
        { "0 <= R1: no upper bound", piece(1, { { false, 0, 1 } }), "unknown" },
        { "5 <= R1 <= 4: no element", piece(1, { { false, -5, 1 }, { false, 4, -1 } }), "empty" },
        { "two pieces, the last first", AflowIneqRegionTest::list({ AflowIneqRegionTest::range(0, 3), AflowIneqRegionTest::range(10, 12) }), "[10:12]= [0:3]=" },
        { "an empty piece adds nothing", AflowIneqRegionTest::list({ AflowIneqRegionTest::range(0, 3), piece(1, { { false, -5, 1 }, { false, 4, -1 } }) }),
          "[0:3]=" },
        { "a piece without form makes all unknown", AflowIneqRegionTest::list({ AflowIneqRegionTest::range(0, 3), piece(1, { { false, 0, 1 } }) }), "unknown" },
        { "the empty region", AR_EMPTY, "empty" },
        { "the unknown region", AR_UNKNOWN, "unknown" },
    };
    for (const Case& c : cases) {
        IPA_Region* r = Region_To_IPA_Form(c.region);
        EXPECT_EQ(shown(r), c.expected) << c.name;
        // The sentinels also pass through here, since some of the cases yield them.
        Free_IPA_Region_List(r);
    }
    EXPECT_EQ(Region_Piece_To_IPA(AR_UNKNOWN), IPA_Region_Unknown);
    // No piece means no element, so null is read as the empty region and not as a failure.
    EXPECT_EQ(Region_Piece_To_IPA(nullptr), IPA_Region_Empty);
    Free_IPA_Region_List(IPA_Region_Unknown);
    Free_IPA_Region_List(nullptr);
}

} // namespace

/* The regions cached for a loop hang on its loop information and go with
 * it. */
TEST_F(AflowRegionTripletTest, CacheLivesOnTheLoopInformation)
{
    int tag[2] = {};
    // The addresses serve as keys for the cache and nothing more. They are no real objects, so a
    // cache that read through them would fail here.
    Object* object = reinterpret_cast<Object*>(&tag[0]);
    Object* other = reinterpret_cast<Object*>(&tag[1]);
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(&loop);
    ASSERT_EQ(li->Region_Info, nullptr);
    ArrayRegion* r = AflowIneqRegionTest::range(0, 9);
    Cache_EUSE_Region(r, &loop, object);
    ASSERT_NE(li->Region_Info, nullptr);
    // The pointer that comes back is the one that was put in. The cache keeps the region itself
    // and not a copy, so r must not be used once the tables are freed.
    EXPECT_EQ(Get_EUSE_Region(&loop, object), r);
    /* the tables of the loop go, and with them what they held */
    Free_Region_Cache_Of_Loop(&loop);
    EXPECT_EQ(li->Region_Info, nullptr);
    /* freeing the loop information detaches its tables, so the function's
     * tear-down does not reach them */
    Cache_EUSE_Region(AflowIneqRegionTest::range(0, 3), &loop, other);
    ASSERT_NE(li->Region_Info, nullptr);
    // The loop lets go of its information before that is freed, so no stale pointer stays behind.
    Set_Loop_Info(&loop, nullptr);
    Free_Loop_Info_Of_AFLOW(li);
    // If the freed tables were still on the function's list, this call would release them a second
    // time.
    Free_All_Region_Tables();
    // The loop gets new information, which the fixture needs for its own tear-down, and it starts
    // without cached regions.
    set_loop(1);
    EXPECT_EQ(Loop_Info_Of(&loop)->Region_Info, nullptr);
}

/* Summaries of one object are a chain in the order they were made; the
 * one-step shift moves the index inside the subscript, not only the
 * bounds. */
TEST_F(AflowRegionTripletTest, CacheEntriesAndTheOneStepShift)
{
    int tag = 0;
    Object* object = reinterpret_cast<Object*>(&tag);
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_MOD, 0), nullptr);
    // The first and the last entry have the same kind and subkind but different regions. The
    // lookup finds the one made first, so a later summary of the same sort does not replace an
    // earlier one.
    const struct {
        int32_t kind, subkind;
        int32_t hi;
    } entries[] = { { REGION_MOD, 0, 3 }, { REGION_MOD, 2, 4 }, { REGION_USE, 0, 5 }, { REGION_MOD, 0, 6 } };
    ArrayRegion* made[4];
    for (int32_t k = 0; k < 4; ++k) {
        // An entry is needed for each summary because it becomes a link of the object's chain.
        Region_Cache_Entry* e = New_Region_Cache_Entry();
        e->Kind = entries[k].kind;
        e->Subkind = entries[k].subkind;
        e->Region = made[k] = AflowIneqRegionTest::range(0, entries[k].hi);
        Cache_Region_Of_Loop(&loop, object, e);
    }
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_MOD, 0), made[0]) << "the first entry of a kind";
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_MOD, 2), made[1]);
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_USE, 0), made[2]);
    // A kind that was not stored gives null, even though the object has a chain.
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_KILL, 0), nullptr);
    Free_Region_Cache_Of_Loop(&loop);
    EXPECT_EQ(Lookup_Cached_Region_Of_Loop(&loop, object, REGION_MOD, 0), nullptr);

    /* R1 = 2i + 1, i the current loop's index (step 3): the iteration
     * before i writes 2(i - 3) + 1 */
    set_loop(3);
    Set_Region_Loop(&loop, object);
    ArrayRegion* p = New_Region(2);
    p->Ndims = 1;
    p->Vars[1] = New_Variable();
    p->Vars[1]->Kind = RV_DIMENSION;
    p->Vars[1]->Value = 1;
    p->Vars[2] = New_Variable();
    p->Vars[2]->Kind = RV_LOOP;
    p->Vars[2]->Value = reinterpret_cast<intptr_t>(&loop);
    // The row is -1 + R1 - 2i = 0. Both this equality and the bound i >= 0 name the index, so
    // replacing i has to reach each of them.
    Region_Constraint* e = New_Constraint(2);
    e->Coef[0] = -1;
    e->Coef[1] = 1;
    e->Coef[2] = -2;
    Add_Region_Constraint(p, true, e);
    Region_Constraint* lo = New_Constraint(2);
    lo->Coef[2] = 1; /* i >= 0 */
    Add_Region_Constraint(p, false, lo);
    // With i replaced by i - 3 the piece reads R1 = 2(i - 3) + 1 and i - 3 >= 0. At i = 9 this
    // gives 2 * 6 + 1 = 13. At i = 2 the previous iteration would be -1, which does not exist, so
    // nothing is left.
    ArrayRegion* shifted = Shift_Region_By_Step(p);
    ASSERT_FALSE(AR_Is_Sentinel(shifted));
    /* at i = 9 the shifted piece holds R1 = 13 only, and nothing at i = 2 */
    for (const auto& c : { std::pair<int32_t, int32_t> { 9, 13 }, { 2, -1 } }) {
        std::string got;
        for (int32_t x = 0; x <= 20; ++x) {
            ArrayRegion* q = Copy_Region(shifted);
            // Both columns are pinned, R1 to x and the index to the iteration asked for, before
            // the solver is called.
            for (int32_t col : { 1, 2 }) {
                Region_Constraint* f = New_Constraint(2);
                f->Coef[0] = -(col == 1 ? x : c.first);
                f->Coef[col] = 1;
                Add_Region_Constraint(q, true, f);
            }
            Omega_Problem* o = Region_To_Omega_Problem(q, true);
            if (Problem_Has_Solution(o))
                got += std::to_string(x) + " ";
            Free_Omega_Problem(o);
        }
        EXPECT_EQ(got, c.second < 0 ? std::string() : std::to_string(c.second) + " ") << "at i = " << c.first;
    }
    EXPECT_EQ(Shift_Region_By_Step(AR_EMPTY), AR_EMPTY);
    EXPECT_EQ(Shift_Region_By_Step(AR_UNKNOWN), AR_UNKNOWN);
}

namespace {
/* One list of strided ranges lo..hi of R = stride * alpha + offset over
 * one table (R, then an alpha per piece); a negated piece says its
 * equality the other way round (-R + stride * alpha + offset = 0). */
struct Strided_Piece {
    // The bounds are those on R and need not lie on the lattice. The offset may be any member of
    // its class.
    int32_t lo, hi, stride, offset;
    bool negated;
};
ArrayRegion* strided_list(const std::vector<Strided_Piece>& pieces)
{
    // All pieces get the full table, with a column for the alpha of each, although a piece uses
    // just one of them. This is the common table that the merge of a list expects.
    const int32_t n = 1 + (int32_t)pieces.size();
    ArrayRegion* head = nullptr;
    ArrayRegion* tail = nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Strided_Piece& s = pieces[i];
        ArrayRegion* p = New_Region(n);
        p->Ndims = 1;
        for (int32_t k = 1; k <= n; ++k) {
            p->Vars[k] = New_Variable();
            p->Vars[k]->Kind = k == 1 ? RV_DIMENSION : RV_ALPHA;
            // The numbers depend on the column and not on the piece, so the descriptors of
            // different pieces stand for the same variables.
            p->Vars[k]->Value = k == 1 ? 1 : 1000 + k;
        }
        Region_Constraint* low = New_Constraint(n);
        low->Coef[0] = -s.lo;
        low->Coef[1] = 1;
        Region_Constraint* high = New_Constraint(n);
        high->Coef[0] = s.hi;
        high->Coef[1] = -1;
        Add_Region_Constraint(p, false, low);
        Add_Region_Constraint(p, false, high);
        Region_Constraint* e = New_Constraint(n);
        // Multiplying by -1 keeps the set and changes the written row: R - 3a - 1 = 0 becomes -R +
        // 3a + 1 = 0, with the constant 1 in place of -1.
        const int32_t sign = s.negated ? -1 : 1;
        e->Coef[0] = -s.offset * sign;
        e->Coef[1] = sign;
        e->Coef[2 + (int32_t)i] = -s.stride * sign;
        Add_Region_Constraint(p, true, e);
        // Linked by hand in both directions and in the order given, so a test can reach a certain
        // piece by following Next.
        p->Prev = tail;
        if (tail)
            tail->Next = p;
        else
            head = p;
        tail = p;
    }
    return head;
}
} // namespace

/* The strided merge: groups described by their stride equalities and
 * bounds, their offsets and upper bounds runs of consecutive integers, and
 * the residues every class of the stride. */
TEST_F(AflowIneqRegionTest, StridedPiecesMergeByTheirOffsets)
{
    struct Case {
        const char* name;
        std::vector<Strided_Piece> pieces;
        // Evens of 0..8 and odds of 1..9 have lower bounds 0 and 1, upper bounds 8 and 9 and both
        // classes of 2, so together they are 0..9. If both end at 9, the upper bounds are equal
        // and no run, and the pieces stay apart although their union has no gap.
        int32_t count; /* pieces left */
    };
    const Case cases[] = {
        { "evens of 0..8 and odds of 1..9", { { 0, 8, 2, 0, false }, { 1, 9, 2, 1, false } }, 1 },
        { "the odds said the other way round", { { 0, 8, 2, 0, false }, { 1, 9, 2, 1, true } }, 1 },
        { "both up to 9: the upper bounds are no run", { { 0, 9, 2, 0, false }, { 1, 9, 2, 1, false } }, 2 },
        { "two remainders of 3", { { 0, 9, 3, 0, false }, { 1, 10, 3, 1, false } }, 2 },
        { "three remainders of 3", { { 0, 9, 3, 0, false }, { 1, 10, 3, 1, false }, { 2, 11, 3, 2, false } }, 1 },
        /* offsets 0, 1 and -1 as written, yet the classes 0, 1 and 1 */
        { "a class twice, one said the other way round",
          { { 0, 9, 3, 0, false }, { 1, 10, 3, 1, true }, { 1, 10, 3, 1, false } }, 3 },
        { "the odds start late", { { 0, 8, 2, 0, false }, { 3, 9, 2, 1, false } }, 2 },
    };
    for (const Case& c : cases) {
        ArrayRegion* l = strided_list(c.pieces);
        // The expected points are worked out from the numbers of the case alone. Adding the stride
        // before the second remainder keeps the result from being negative when x is below the
        // offset.
        std::string want(21, '0');
        for (const Strided_Piece& s : c.pieces)
            for (int32_t x = s.lo; x <= s.hi; ++x)
                if ((((x - s.offset) % s.stride) + s.stride) % s.stride == 0)
                    want[(size_t)x] = '1';
        Merge_Strided_Regions(&l);
        // The count and the points are both needed: a merge that does nothing keeps the points,
        // and one that fills a gap may reach the count.
        EXPECT_EQ(Count_Region_List(l), c.count) << c.name;
        EXPECT_EQ(points(l), want) << c.name;
    }
    /* the run of offsets alone would take the doubled class for the third */
    ArrayRegion* l = strided_list({ { 0, 9, 3, 0, false }, { 1, 10, 3, 1, true }, { 1, 10, 3, 1, false } });
    // The constants as written are 0, 1 and -1, three consecutive integers, so the run test says
    // yes. The classes are 0, 1 and 1, and a merge that stopped at this test would add the
    // elements of class 2. That is why the residues are checked as well.
    Region_Constraint* eqs[] = { l->EQ, l->Next->EQ, l->Next->Next->EQ };
    EXPECT_TRUE(Offsets_Form_Complete_Run(eqs, 3, l));
    struct Run {
        const char* name;
        std::vector<int32_t> constants;
        bool run;
    };
    // The order of the constants does not matter, but there may be no gap and no repetition: 2 0 1
    // is a run, 0 2 and 0 0 are not.
    const Run runs[] = {
        { "0 1 2", { 0, 1, 2 }, true },   { "2 0 1", { 2, 0, 1 }, true },  { "-1 0", { -1, 0 }, true },
        { "0 2", { 0, 2 }, false },       { "0 0", { 0, 0 }, false },      { "0 1 3", { 0, 1, 3 }, false },
    };
    for (const Run& r : runs) {
        std::vector<Region_Constraint*> c;
        for (int32_t k : r.constants) {
            Region_Constraint* x = New_Constraint(l->Nvars);
            x->Coef[0] = k;
            x->Coef[1] = 1;
            // The alpha coefficients differ from row to row, which the comparison has to overlook,
            // as each piece may use a column of its own.
            x->Coef[2] = 5 * k; /* an alpha: not compared */
            c.push_back(x);
        }
        EXPECT_EQ(Offsets_Form_Complete_Run(c.data(), (int32_t)c.size(), l), r.run) << r.name;
    }
    /* a variable other than an alpha must agree */
    Region_Constraint* a = New_Constraint(l->Nvars);
    Region_Constraint* b = New_Constraint(l->Nvars);
    a->Coef[1] = b->Coef[1] = 1;
    b->Coef[0] = 1;
    // Column 3 changes from an alpha to a step counter. The constants 0 and 1 are a run, but now
    // the coefficient of column 3 counts, and it is 0 in one row and 1 in the other.
    l->Vars[3]->Kind = RV_LOOP_STEP;
    b->Coef[3] = 1;
    Region_Constraint* ab[] = { a, b };
    EXPECT_FALSE(Offsets_Form_Complete_Run(ab, 2, l));

    /* bounds whose constants differ by a multiple of the stride */
    struct Multiple {
        const char* name;
        // The constants -1 and -5 are 4 apart, a multiple of 2 and not of 3. Equal constants
        // differ by 0, which is a multiple of any stride.
        int32_t c1, c2, other, m;
        bool differ;
    };
    const Multiple multiples[] = {
        { "1 and 5 by 2", -1, -5, 0, 2, true },
        { "1 and 5 by 3", -1, -5, 0, 3, false },
        { "a later column named", -1, -5, 1, 2, false },
        { "equal", 4, 4, 0, 7, true },
    };
    for (const Multiple& m : multiples) {
        Region_Constraint* x = New_Constraint(l->Nvars);
        Region_Constraint* y = New_Constraint(l->Nvars);
        x->Coef[0] = m.c1;
        y->Coef[0] = m.c2;
        x->Coef[1] = y->Coef[1] = 1;
        // A further variable in one of the two rows means that their distance is not constant, so
        // the constants may not be compared.
        y->Coef[2] = m.other;
        EXPECT_EQ(Constraints_Differ_By_Multiple(x, y, m.m, 1), m.differ) << m.name;
    }
    EXPECT_FALSE(Constraints_Differ_By_Multiple(New_Constraint(2), New_Constraint(3), 1, 0)) << "two widths";

    /* a piece described: the equality turned round, its stride and bounds */
    ArrayRegion* p = strided_list({ { 1, 9, 2, 1, true } });
    // Slots count from 1, so arrays of two entries hold a single piece and entry 0 is not used.
    std::vector<ArrayRegion*> member(2);
    std::vector<Region_Constraint*> stride(2), loop(2), lower(2), upper(2);
    // The group borrows the arrays of the vectors, which have to outlive it. Its count of 1 is
    // what makes slot 2 a refusal in the check further down.
    Stride_Group g { 1, member.data(), stride.data(), loop.data(), lower.data(), upper.data() };
    int32_t sc = 0, scoef = 0, lc = 0, lcoef = 0;
    ASSERT_TRUE(Get_Stride_Constraints_Of_Dimension(p, 1, &g, 1, &sc, &scoef, &lc, &lcoef));
    // The stride is described by its alpha column and coefficient, here column 2 and -2. Zeros for
    // the loop part mean that no loop variable is tied to the dimension.
    EXPECT_EQ(sc, 2);
    EXPECT_EQ(scoef, -2);
    EXPECT_EQ(lc, 0);
    // The piece was written as -R + 2a + 1 = 0. It is stored as R - 2a - 1 = 0, with coefficient 1
    // for the dimension, so that the offsets of different pieces can be compared.
    EXPECT_EQ(g.Stride[1]->Coef[1], 1);
    EXPECT_EQ(g.Stride[1]->Coef[0], -1);
    EXPECT_EQ(g.Lower[1]->Coef[0], -1);
    EXPECT_EQ(g.Upper[1]->Coef[0], 9);
    EXPECT_FALSE(Get_Stride_Constraints_Of_Dimension(p, 1, &g, 2, &sc, &scoef, &lc, &lcoef)) << "a slot past the arrays";
    /* without an upper bound, or with a second stride equality */
    ArrayRegion* open = strided_list({ { 1, 9, 2, 1, false } });
    // The lower bound is kept wherever it stands in the list, and the links are cut so that it is
    // the only inequality. A range open at one end cannot take part in a merge.
    open->GE = open->GE->Coef[1] < 0 ? open->GE->Next : open->GE;
    open->GE->Prev = nullptr;
    open->GE->Next = nullptr;
    EXPECT_FALSE(Get_Stride_Constraints_Of_Dimension(open, 1, &g, 1, &sc, &scoef, &lc, &lcoef)) << "one bound";
    ArrayRegion* twice = strided_list({ { 1, 9, 2, 1, false }, { 1, 9, 3, 1, false } });
    Region_Constraint* second = twice->Next->EQ;
    // The equality is taken out of the second piece before it is added to the first, because a
    // constraint can be linked into one list alone. The first piece then says R = 2a + 1 and R =
    // 3b + 1 at once.
    twice->Next->EQ = nullptr;
    Add_Region_Constraint(twice, true, second);
    EXPECT_FALSE(Get_Stride_Constraints_Of_Dimension(twice, 1, &g, 1, &sc, &scoef, &lc, &lcoef)) << "two strides";
}

/* Random groups of strided ranges (strides 2 and 3, repeated classes,
 * equalities either way round) merged as one list keep their points. */
TEST_F(AflowIneqRegionTest, RandomStridedGroupsAgreeWithTheirPoints)
{
    // A fixed start value again, so the same groups are tried in each run.
    uint32_t seed = 99;
    auto next = [&seed](int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 16) % (uint32_t)n);
    };
    int32_t merged = 0;
    for (int32_t n = 0; n < 300; ++n) {
        /* one time in two the classes of the stride over one range, their
         * bounds moved by one now and then */
        const int32_t stride = 2 + next(2), whole = next(2), k = whole ? stride : 2 + next(3);
        // top is at most 16, and with i up to 2 and a bound moved up by one hi reaches 19 at most,
        // which stays in the window of the points.
        const int32_t base = next(4), top = base + 6 + next(8);
        std::vector<Strided_Piece> pieces;
        std::string want(21, '0'), name;
        for (int32_t i = 0; i < k; ++i) {
            // In a whole group offset i + base gives each class of the stride once, and the lower
            // bound base + i lies on its own class. This is the shape that can merge; the other
            // groups take offsets at random and often repeat one.
            const int32_t offset = whole ? (i + base) % stride : next(stride);
            // The lower bound can become -1 when base and i are 0. The offset is 0 then, and -1 is
            // no multiple of 2 or 3, so the loop below does not write in front of the string.
            const int32_t lo = whole ? base + i - (next(6) == 0) : next(4);
            const int32_t hi = whole ? top + i + (next(6) == 0) : lo + 4 + next(12);
            pieces.push_back({ lo, hi, stride, offset, next(2) == 1 });
            for (int32_t x = lo; x <= hi && x <= 20; ++x)
                if ((((x - offset) % stride) + stride) % stride == 0)
                    want[(size_t)x] = '1';
            name += std::to_string(lo) + ".." + std::to_string(hi) + " by " + std::to_string(stride) + " + " +
                    std::to_string(offset) + (pieces.back().negated ? " (turned)" : "") + "; ";
        }
        ArrayRegion* l = strided_list(pieces);
        Merge_Strided_Regions(&l);
        // Counts the groups that came back with fewer pieces than they had. The check after the
        // loop needs it, since a merge that leaves all groups alone would pass the comparison of
        // the points.
        merged += Count_Region_List(l) < k;
        EXPECT_EQ(points(l), want) << name;
    }
    /* the groups are not all kept apart */
    EXPECT_GT(merged, 10);
}

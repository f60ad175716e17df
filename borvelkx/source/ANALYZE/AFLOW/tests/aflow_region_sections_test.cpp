// Regions handed to the parallelizer as lists of sections: a region of
// elements that may be touched keeps every piece, one of elements surely
// touched keeps only the pieces that hold whatever their guards say.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"

namespace {

// Runs each test inside an analysed one-block function. The graph, the code and the analysis come
// before Init_Aflow_For_Function, and TearDown undoes the two layers in reverse order.
struct AflowRegionSectionsTest : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
        Init_Aflow_For_Function();
    }
    void TearDown() override
    {
        Terminate_Aflow_For_Function();
        DflowFixture::TearDown();
    }
    static Triplet_Region* piece(int32_t lower, int32_t upper, Region_Cond* guard)
    {
        Triplet_Region* p = TR_New_Element(1);
        p->Dims[0] = TR_Constant_Triplet(lower, upper, 1);
        p->Cond = guard;
        return p;
    }
    // Overwrites a->Next and b->Prev, so it is meant for two single pieces. The result starts at
    // a, which is why 1 : 5 prints before 7 : 9.
    static Triplet_Region* both(Triplet_Region* a, Triplet_Region* b)
    {
        a->Next = b;
        b->Prev = a;
        return a;
    }
    /* 3 <= 5 left undecided as a guard, exact or approximate */
    static Region_Cond* guard(int32_t approximate)
    {
        // Zeroed memory leaves Next and Prev null, so the guard is a list of one condition.
        auto* c = static_cast<Region_Cond*>(AllocMemZero(ArrayRegion_Mem, sizeof(Region_Cond)));
        c->Lhs = Make_Single_Bound(Create_ENF_Constant(3), 1);
        c->Rhs = Make_Single_Bound(Create_ENF_Constant(5), 1);
        c->Kind = COND_LE;
        c->Approximate = approximate;
        return c;
    }
    // Consumes its argument: the array is freed here, so a caller must not use it afterwards.
    static std::string text(Triplet_Array* a)
    {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        Print_Triplet_Arrays(f, a);
        // The stream sets buffer and size on a flush or close, so closing must precede the copy.
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        Free_Triplet_Arrays(a);
        return s;
    }
};

TEST_F(AflowRegionSectionsTest, GuardedPiecesAreNotSurelyTouched)
{
    // The may column ignores an exact guard, even COND_FALSE, but one approximate guard makes the
    // whole answer unknown, including the unconditional 1 : 5. The must column drops just the
    // guarded piece and still gives 1 : 5.
    const struct {
        const char* name;
        Triplet_Region* region;
        const char* may;
        const char* must;
    } cases[] = {
        { "unconditional", piece(1, 5, COND_TRUE), " ( 1 : 5 : 1 )\n", " ( 1 : 5 : 1 )\n" },
        { "guarded", piece(1, 5, guard(0)), " ( 1 : 5 : 1 )\n", "φ\n" },
        { "one of two guarded", both(piece(1, 5, COND_TRUE), piece(7, 9, guard(0))), " ( 1 : 5 : 1 ) ( 7 : 9 : 1 )\n",
          " ( 1 : 5 : 1 )\n" },
        { "never holds", piece(1, 5, COND_FALSE), " ( 1 : 5 : 1 )\n", "φ\n" },
        { "approximate guard", both(piece(1, 5, COND_TRUE), piece(7, 9, guard(1))), "不明\n", " ( 1 : 5 : 1 )\n" },
        { "empty", TR_EMPTY, "φ\n", "φ\n" },
        { "unknown", TR_UNKNOWN, "不明\n", "不明\n" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(TR_Region_To_Triplet_Array(c.region)), c.may) << c.name;
        // Converts the same region a second time, so the first conversion has to leave its pieces
        // and guards intact.
        EXPECT_EQ(text(TR_Region_To_Triplet_Array(c.region, true)), c.must) << c.name;
    }
}

} // namespace

/* Folding of section extents, array layout and origin, descriptor layout and
 * MAXLOC / MINLOC positions, each over a table of cases. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "VectorExpand/vexp_fold.h"

namespace {

/* An ArrayDict of constant dimensions given in declared order as (lower, upper). */
struct Array {
    std::vector<unsigned char> bytes;
    ArrayDict* d;
    explicit Array(std::vector<std::pair<int64_t, int64_t>> declared)
    {
        int32_t r = (int32_t)declared.size();
        bytes.assign(sizeof(ArrayDict) + sizeof(ArrayDimension) * (size_t)(r > 0 ? r - 1 : 0), 0);
        d = reinterpret_cast<ArrayDict*>(bytes.data());
        d->NumOfDims = r;
        d->Flags = VEXP_ARRAY_ADJ_ORIGIN | VEXP_ARRAY_ADJ_COUNT;
        for (int32_t j = 0; j < r; ++j) {
            ArrayDimension* rec = &d->Dims[r - 1 - j]; /* record 1 is the last declared */
            rec->LowerBound = (intptr_t)declared[j].first;
            rec->UpperBound = (intptr_t)declared[j].second;
            rec->ExtentSize = (intptr_t)(declared[j].second - declared[j].first + 1);
            rec->Flags = VEXP_DIM_ADJ_MULTIPLIER;
        }
    }
};

VexpTriplet T(const char* form, int64_t lo = 0, int64_t up = 0, int64_t st = 0)
{
    /* form: which parts are present, e.g. "lus", "l-s", "--s" */
    return VexpTriplet{form[0] == 'l', form[1] == 'u', form[2] == 's', lo, up, st};
}

TEST(VectorExpandFold, TripletExtents)
{
    Array a({{1, 10}});
    Array b({{-3, 4}});
    struct Case {
        const char* name;
        const ArrayDimension* dim;
        VexpTriplet t;
        VexpFold status;
        int64_t extent;
    } cases[] = {
        {"A(2:10:3)", &a.d->Dims[0], T("lus", 2, 10, 3), VEXP_FOLDED, 3},
        {"A(10:1)", &a.d->Dims[0], T("lu-", 10, 1), VEXP_FOLDED, 0},
        {"A(10:1:-1)", &a.d->Dims[0], T("lus", 10, 1, -1), VEXP_FOLDED, 10},
        {"A(:)", &a.d->Dims[0], T("---"), VEXP_FOLDED, 10},
        {"A(::2)", &a.d->Dims[0], T("--s", 0, 0, 2), VEXP_FOLDED, 5},
        {"A(::-1)", &a.d->Dims[0], T("--s", 0, 0, -1), VEXP_FOLDED, 0},
        {"A(3:)", &a.d->Dims[0], T("l--", 3), VEXP_FOLDED, 8},
        {"A(:4)", &a.d->Dims[0], T("-u-", 0, 4), VEXP_FOLDED, 4},
        {"A(1:10:4)", &a.d->Dims[0], T("lus", 1, 10, 4), VEXP_FOLDED, 3},
        {"A(10:2:-3)", &a.d->Dims[0], T("lus", 10, 2, -3), VEXP_FOLDED, 3},
        {"A(5:5)", &a.d->Dims[0], T("lu-", 5, 5), VEXP_FOLDED, 1},
        {"B(:)", &b.d->Dims[0], T("---"), VEXP_FOLDED, 8},
        {"B(-3::3)", &b.d->Dims[0], T("l-s", -3, 0, 3), VEXP_FOLDED, 3},
        {"B(0:-3:-2)", &b.d->Dims[0], T("lus", 0, -3, -2), VEXP_FOLDED, 2},
        {"A(1:10:0)", &a.d->Dims[0], T("lus", 1, 10, 0), VEXP_ZERO_STRIDE, -1},
        {"A(::0)", &a.d->Dims[0], T("--s", 0, 0, 0), VEXP_ZERO_STRIDE, -1},
        {"overflowing bounds", &a.d->Dims[0], T("lus", INT64_MIN, INT64_MAX, 1), VEXP_RUNTIME, -1},
    };
    for (const Case& c : cases) {
        int64_t extent = -1;
        EXPECT_EQ(VectorExpand_TripletExtent(c.dim, &c.t, &extent), c.status) << c.name;
        EXPECT_EQ(extent, c.extent) << c.name;
    }
}

TEST(VectorExpandFold, SectionDimensionRecords)
{
    Array a({{1, 10}});
    a.d->Dims[0].Multiplier = 8;
    a.d->Dims[0].Flags = 0;
    struct Case {
        const char* name;
        uint32_t source_flags;
        VexpTriplet t;
        VexpFold status;
        int64_t multiplier, extent;
        uint32_t flags;
    } cases[] = {
        {"A(2:10:3)", 0, T("lus", 2, 10, 3), VEXP_FOLDED, 24, 3, 0},
        {"A(10:1:-1)", 0, T("lus", 10, 1, -1), VEXP_FOLDED, -8, 10, 0},
        {"A(3:7)", 0, T("lu-", 3, 7), VEXP_FOLDED, 8, 5, 0},
        {"A(3:7) of a run-time multiplier", VEXP_DIM_ADJ_MULTIPLIER, T("lu-", 3, 7), VEXP_FOLDED, 8, 5,
         VEXP_DIM_ADJ_MULTIPLIER},
        {"A(::2) of a run-time multiplier", VEXP_DIM_ADJ_MULTIPLIER, T("--s", 0, 0, 2), VEXP_RUNTIME, 0, 0, 0},
        {"A(1:9:0)", 0, T("lus", 1, 9, 0), VEXP_ZERO_STRIDE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        a.d->Dims[0].Flags = c.source_flags;
        ArrayDimension n{77u, 77, 77, 77, 77};
        ASSERT_EQ(VectorExpand_TripletDimConst(&n, &a.d->Dims[0], &c.t), c.status) << c.name;
        if (c.status != VEXP_FOLDED) {
            EXPECT_EQ(n.Flags, 77u) << c.name << ": record untouched";
            EXPECT_EQ((int64_t)n.Multiplier, 77) << c.name << ": record untouched";
            continue;
        }
        EXPECT_EQ(n.Flags, c.flags) << c.name;
        EXPECT_EQ((int64_t)n.Multiplier, c.multiplier) << c.name;
        EXPECT_EQ((int64_t)n.LowerBound, 1) << c.name;
        EXPECT_EQ((int64_t)n.UpperBound, c.extent) << c.name;
        EXPECT_EQ((int64_t)n.ExtentSize, c.extent) << c.name;
    }
}

TEST(VectorExpandFold, TripletOfRunTimeBoundsIsLeftToRunTime)
{
    Array a({{1, 10}});
    struct Case {
        const char* name;
        uint32_t flags;
        VexpTriplet t;
        VexpFold status;
    } cases[] = {
        {"A(:) of run-time upper", VEXP_DIM_ADJ_UPPER, T("---"), VEXP_RUNTIME},
        {"A(2:) of run-time upper", VEXP_DIM_ADJ_UPPER, T("l--", 2), VEXP_RUNTIME},
        {"A(:5) of run-time lower", VEXP_DIM_ADJ_LOWER, T("-u-", 0, 5), VEXP_RUNTIME},
        {"A(2:5) of run-time bounds", VEXP_DIM_ADJ_LOWER | VEXP_DIM_ADJ_UPPER, T("lu-", 2, 5), VEXP_FOLDED},
        {"A(::0) of run-time bounds", VEXP_DIM_ADJ_UPPER, T("--s", 0, 0, 0), VEXP_ZERO_STRIDE},
    };
    for (const Case& c : cases) {
        a.d->Dims[0].Flags = c.flags;
        int64_t extent = -1;
        EXPECT_EQ(VectorExpand_TripletExtent(&a.d->Dims[0], &c.t, &extent), c.status) << c.name;
        if (c.status == VEXP_FOLDED) {
            EXPECT_EQ(extent, 4) << c.name;
        }
    }
}

TEST(VectorExpandFold, ReductionAlongDimDropsItsRecord)
{
    /* A(2:3, 4:6, 7:11): record 1 is (7:11), record 3 is (2:3) */
    struct Case {
        int64_t dim;
        bool ok;
        int32_t record;
        std::vector<int64_t> kept_lowers; /* record order of the reduced shape */
    } cases[] = {
        {1, true, 3, {7, 4}}, {2, true, 2, {7, 2}}, {3, true, 1, {4, 2}},
        {0, false, 0, {}},    {4, false, 0, {}},    {-1, false, 0, {}},
    };
    Array a({{2, 3}, {4, 6}, {7, 11}});
    a.d->Dims[1].Flags = VEXP_DIM_ADJ_MULTIPLIER | VEXP_DIM_ADJ_UPPER | 8u; /* bits above the three stay behind */
    for (const Case& c : cases) {
        int32_t record = 0;
        ASSERT_EQ(VectorExpand_DimRecord(3, c.dim, &record), c.ok) << "DIM " << c.dim;
        if (!c.ok)
            continue;
        EXPECT_EQ(record, c.record) << "DIM " << c.dim;
        Array r({{0, 0}, {0, 0}});
        VectorExpand_CopyDimsExcept(r.d, a.d, record);
        for (int32_t i = 0; i < 2; ++i) {
            const ArrayDimension* got = &r.d->Dims[i];
            EXPECT_EQ((int64_t)got->LowerBound, c.kept_lowers[(size_t)i]) << "DIM " << c.dim << " record " << i + 1;
            EXPECT_EQ((int64_t)got->ExtentSize, (int64_t)got->UpperBound - (int64_t)got->LowerBound + 1)
                << "DIM " << c.dim;
            uint32_t flags = VEXP_DIM_ADJ_MULTIPLIER | (got->LowerBound == 4 ? (uint32_t)VEXP_DIM_ADJ_UPPER : 0u);
            EXPECT_EQ(got->Flags, flags) << "DIM " << c.dim;
        }
    }
}

TEST(VectorExpandFold, ImpliedDoTripCounts)
{
    struct Case {
        const char* name;
        int64_t start, end;
        bool has_step;
        int64_t step;
        VexpFold status;
        int64_t trips;
    } cases[] = {
        {"(i, i=1,10)", 1, 10, false, 0, VEXP_FOLDED, 10},
        {"(i, i=1,10,3)", 1, 10, true, 3, VEXP_FOLDED, 4},
        {"(i, i=10,1,-2)", 10, 1, true, -2, VEXP_FOLDED, 5},
        {"(i, i=5,4)", 5, 4, false, 0, VEXP_FOLDED, 0},
        {"(i, i=1,10,-1)", 1, 10, true, -1, VEXP_FOLDED, 0},
        {"(i, i=3,3,7)", 3, 3, true, 7, VEXP_FOLDED, 1},
        {"(i, i=1,10,0)", 1, 10, true, 0, VEXP_ZERO_STRIDE, -1},
        {"overflowing bounds", INT64_MIN, INT64_MAX, false, 0, VEXP_RUNTIME, -1},
    };
    for (const Case& c : cases) {
        int64_t trips = -1;
        EXPECT_EQ(VectorExpand_ImpliedDoTrips(c.start, c.end, c.has_step, c.step, &trips), c.status) << c.name;
        EXPECT_EQ(trips, c.trips) << c.name;
    }
}

TEST(VectorExpandFold, LayoutOriginAndElementOffsets)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> declared;
        int64_t element_size;
        std::vector<int64_t> multipliers; /* declared order */
        int64_t count, byte_size, origin;
        std::vector<int64_t> subscripts;
        int64_t offset;
    } cases[] = {
        {"(2:5,3) of 4 bytes, element (3,2)", {{2, 5}, {1, 3}}, 4, {4, 16}, 12, 48, 24, {3, 2}, 20},
        {"(2:5,3) of 4 bytes, element (2,1)", {{2, 5}, {1, 3}}, 4, {4, 16}, 12, 48, 24, {2, 1}, 0},
        {"(2:5,3) of 4 bytes, element (5,3)", {{2, 5}, {1, 3}}, 4, {4, 16}, 12, 48, 24, {5, 3}, 44},
        {"(10,20) of 4 bytes", {{1, 10}, {1, 20}}, 4, {4, 40}, 200, 800, 44, {10, 20}, 796},
        {"(0:9) of 8 bytes", {{0, 9}}, 8, {8}, 10, 80, 0, {9}, 72},
        {"(-1:1,2,0:1) of 2 bytes", {{-1, 1}, {1, 2}, {0, 1}}, 2, {2, 6, 12}, 12, 24, 4, {0, 2, 1}, 20},
        {"empty (5:4,3) of 4 bytes", {{5, 4}, {1, 3}}, 4, {4, 0}, 0, 0, 20, {5, 1}, 0},
    };
    for (const Case& c : cases) {
        Array a(c.declared);
        int64_t size = -1;
        ASSERT_EQ(VectorExpand_LayoutConst(a.d, c.element_size, &size), VEXP_FOLDED) << c.name;
        int32_t r = a.d->NumOfDims;
        for (int32_t j = 0; j < r; ++j) {
            EXPECT_EQ((int64_t)a.d->Dims[r - 1 - j].Multiplier, c.multipliers[j]) << c.name << " dim " << j + 1;
            EXPECT_EQ(a.d->Dims[r - 1 - j].Flags & VEXP_DIM_ADJ_MULTIPLIER, 0u) << c.name;
        }
        EXPECT_EQ((int64_t)a.d->TotalNumOfElems, c.count) << c.name;
        EXPECT_EQ(a.d->Flags & VEXP_ARRAY_ADJ_COUNT, 0u) << c.name;
        EXPECT_EQ(size, c.byte_size) << c.name;
        int64_t offset = -1;
        EXPECT_EQ(VectorExpand_ElementOffset(a.d, c.subscripts.data(), &offset), VEXP_RUNTIME)
            << c.name << ": the origin is still pending";
        ASSERT_EQ(VectorExpand_ComputeOriginConst(a.d), VEXP_FOLDED) << c.name;
        EXPECT_EQ((int64_t)a.d->RelativeVirtualOrigin, c.origin) << c.name;
        EXPECT_EQ(a.d->Flags & VEXP_ARRAY_ADJ_ORIGIN, 0u) << c.name;
        ASSERT_EQ(VectorExpand_ElementOffset(a.d, c.subscripts.data(), &offset), VEXP_FOLDED) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
    }
}

TEST(VectorExpandFold, RunTimeDimensionsLeaveTheRecordAlone)
{
    struct Case {
        const char* name;
        int32_t record; /* 0-based record index made adjustable */
        uint32_t flag;
        bool layout_folds, origin_folds;
    } cases[] = {
        {"run-time extent of the first declared dimension", 1, VEXP_DIM_ADJ_UPPER, false, true},
        {"run-time lower bound of the last declared dimension", 0, VEXP_DIM_ADJ_LOWER, false, false},
    };
    for (const Case& c : cases) {
        Array a({{1, 10}, {1, 20}});
        ASSERT_EQ(VectorExpand_ComputeOriginConst(a.d), VEXP_RUNTIME) << c.name << ": multipliers unknown";
        a.d->Dims[c.record].Flags |= c.flag;
        int64_t size = -7;
        EXPECT_EQ(VectorExpand_LayoutConst(a.d, 4, &size), c.layout_folds ? VEXP_FOLDED : VEXP_RUNTIME) << c.name;
        EXPECT_EQ(size, -7) << c.name;
        EXPECT_EQ(a.d->Dims[0].Flags & VEXP_DIM_ADJ_MULTIPLIER, VEXP_DIM_ADJ_MULTIPLIER) << c.name;
        EXPECT_NE(a.d->Flags & VEXP_ARRAY_ADJ_COUNT, 0u) << c.name;
        /* with constant multipliers only the lower bounds decide the origin */
        a.d->Dims[0].Multiplier = 40;
        a.d->Dims[1].Multiplier = 4;
        a.d->Dims[0].Flags &= ~VEXP_DIM_ADJ_MULTIPLIER;
        a.d->Dims[1].Flags &= ~VEXP_DIM_ADJ_MULTIPLIER;
        EXPECT_EQ(VectorExpand_ComputeOriginConst(a.d), c.origin_folds ? VEXP_FOLDED : VEXP_RUNTIME) << c.name;
        EXPECT_EQ(a.d->Flags & VEXP_ARRAY_ADJ_ORIGIN, c.origin_folds ? 0u : VEXP_ARRAY_ADJ_ORIGIN) << c.name;
    }
}

TEST(VectorExpandFold, DescriptorLayouts)
{
    struct Case {
        const char* name;
        int32_t rank;
        bool argument_form;
        int32_t W, P;
        bool ok;
        int32_t size, origin;
        std::vector<int32_t> multipliers, extents, lowers;
    } cases[] = {
        {"rank 3 full, 4/4", 3, false, 4, 4, true, 44, 4, {8, 12, 16}, {20, 24, 28}, {32, 36, 40}},
        {"rank 1 full, 4/4", 1, false, 4, 4, true, 20, 4, {8}, {12}, {16}},
        {"rank 2 full, 8/8", 2, false, 8, 8, true, 64, 8, {16, 24}, {32, 40}, {48, 56}},
        {"rank 3 argument, 4/4", 3, true, 4, 4, true, 32, -1, {8, 12, 16}, {20, 24, 28}, {-1, -1, -1}},
        {"rank 2 argument, 8/8", 2, true, 8, 8, true, 48, -1, {16, 24}, {32, 40}, {-1, -1}},
        {"index 8, pointer 4", 2, false, 8, 4, false, 0, 0, {}, {}, {}},
        {"index 4, pointer 8", 2, true, 4, 8, false, 0, 0, {}, {}, {}},
        {"rank 0", 0, false, 4, 4, false, 0, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        VexpDescriptorLayout l{};
        ASSERT_EQ(VectorExpand_DescriptorLayout(c.rank, c.argument_form, c.W, c.P, &l), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(l.ByteSize, c.size) << c.name;
        EXPECT_EQ(l.Boundary, c.W) << c.name;
        EXPECT_EQ(l.BaseOffset, 0) << c.name;
        EXPECT_EQ(l.OriginOffset, c.origin) << c.name;
        for (int32_t j = 1; j <= c.rank; ++j) {
            EXPECT_EQ(VectorExpand_DescMultiplierOffset(&l, j), c.multipliers[j - 1]) << c.name << " j " << j;
            EXPECT_EQ(VectorExpand_DescExtentOffset(&l, j), c.extents[j - 1]) << c.name << " j " << j;
            EXPECT_EQ(VectorExpand_DescLowerBoundOffset(&l, j), c.lowers[j - 1]) << c.name << " j " << j;
        }
        /* every member fits inside the structure */
        int32_t last = c.argument_form ? VectorExpand_DescExtentOffset(&l, c.rank)
                                       : VectorExpand_DescLowerBoundOffset(&l, c.rank);
        EXPECT_EQ(last + c.W, l.ByteSize) << c.name;
    }
}

TEST(VectorExpandFold, ExtremeLocations)
{
    struct Case {
        const char* name;
        bool is_max;
        std::vector<int64_t> values;
        std::vector<bool> mask; /* empty: no mask */
        std::vector<int64_t> extents;
        int32_t width;
        std::vector<int64_t> position;
    } cases[] = {
        {"MAXLOC((3,7,7))", true, {3, 7, 7}, {}, {3}, 4, {2}},
        {"MINLOC((3,1,1))", false, {3, 1, 1}, {}, {3}, 4, {2}},
        {"MAXLOC of all least values", true, {INT32_MIN, INT32_MIN}, {}, {2}, 4, {1}},
        {"MINLOC of all greatest values", false, {INT32_MAX, INT32_MAX}, {}, {2}, 4, {1}},
        {"MAXLOC with an all-false mask", true, {3, 9}, {false, false}, {2}, 4, {1}},
        {"MAXLOC with a mask", true, {3, 9, 5}, {true, false, true}, {3}, 4, {3}},
        {"MAXLOC of int8 -128s then -1", true, {-128, -128, -1}, {}, {3}, 1, {3}},
        {"MAXLOC of a 2x3 array", true, {1, 2, 3, 9, 5, 9}, {}, {2, 3}, 4, {2, 2}},
        {"MINLOC of a 2x3 array", false, {4, 2, 3, 0, 5, 0}, {}, {2, 3}, 4, {2, 2}},
        {"MAXLOC of an empty array", true, {}, {}, {0, 3}, 4, {1, 1}},
        {"MAXLOC of int64", true, {INT64_MIN, INT64_MIN + 1}, {}, {2}, 8, {2}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> position(c.extents.size(), -1);
        std::unique_ptr<bool[]> mask;
        if (!c.mask.empty()) {
            mask.reset(new bool[c.mask.size()]);
            for (size_t i = 0; i < c.mask.size(); ++i)
                mask[i] = c.mask[i];
        }
        VectorExpand_ExtremeLocConst(c.values.data(), mask.get(), c.extents.data(), (int32_t)c.extents.size(),
                                     c.width, c.is_max, position.data());
        EXPECT_EQ(position, c.position) << c.name;
    }
}

} // namespace

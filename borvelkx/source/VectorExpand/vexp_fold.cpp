/*
 * Constant folding of section extents, array layout, descriptor layout and
 * extreme-element positions.  Arithmetic is done in 64 bits with overflow
 * checks: a value that does not fit is left to run time rather than folded
 * wrongly.
 */
#include "VectorExpand/vexp_fold.h"

namespace {

// Takes one flag or several ORed together and holds when none of them is set.
bool Fixed(const ArrayDimension* r, uint32_t flag) { return (r->Flags & flag) == 0; }

} // namespace

// Works on D = upper - lower and adds the stride before dividing. 2:9:3 gives D = 7 and (7 + 3) /
// 3 = 3, the elements 2, 5 and 8; 9:2:-3 gives (-7 - 3) / -3 = 3.
VexpFold VectorExpand_TripletExtent(const ArrayDimension* S, const VexpTriplet* t, int64_t* extent)
{
    // Tested first, so that a zero stride is reported even when the bounds are run-time values and
    // the division below has a nonzero divisor.
    if (t->HasStride && t->Stride == 0)
        return VEXP_ZERO_STRIDE;
    bool lower_fixed = Fixed(S, VEXP_DIM_ADJ_LOWER);
    bool upper_fixed = Fixed(S, VEXP_DIM_ADJ_UPPER);
    if (!t->HasLower && !lower_fixed)
        return VEXP_RUNTIME;
    int64_t L = t->HasLower ? t->Lower : (int64_t)S->LowerBound;
    bool at_declared_lower = !t->HasLower || (lower_fixed && L == (int64_t)S->LowerBound);
    int64_t D;
    // A section that runs from the declared lower bound to the declared end takes D from the
    // record's extent; one that starts elsewhere needs UpperBound. With bounds 1:10 and extent 10,
    // D is 9; starting at 4 it is 10 - 4 = 6.
    if (!t->HasUpper && at_declared_lower && lower_fixed && upper_fixed) {
        if (__builtin_sub_overflow((int64_t)S->ExtentSize, (int64_t)1, &D))
            return VEXP_RUNTIME;
    } else if (!t->HasUpper) {
        if (!upper_fixed || __builtin_sub_overflow((int64_t)S->UpperBound, L, &D))
            return VEXP_RUNTIME;
    } else if (__builtin_sub_overflow(t->Upper, L, &D)) {
        return VEXP_RUNTIME;
    }
    int64_t n;
    if (t->HasStride) {
        if (__builtin_add_overflow(D, t->Stride, &n))
            return VEXP_RUNTIME;
        // INT64_MIN / -1 has no 64-bit result, so this quotient has to be caught before the
        // division.
        if (t->Stride == -1 && n == INT64_MIN)
            return VEXP_RUNTIME;
        n /= t->Stride; /* truncates toward zero */
    } else if (__builtin_add_overflow(D, (int64_t)1, &n)) {
        return VEXP_RUNTIME;
    }
    *extent = n > 0 ? n : 0;
    return VEXP_FOLDED;
}

VexpFold VectorExpand_TripletDimConst(ArrayDimension* N, const ArrayDimension* S, const VexpTriplet* t)
{
    int64_t extent = 0;
    VexpFold status = VectorExpand_TripletExtent(S, t, &extent);
    if (status != VEXP_FOLDED)
        return status;
    int64_t multiplier = (int64_t)S->Multiplier;
    // A stride is multiplied in here and so needs a constant multiplier. Without one, a run-time
    // multiplier is acceptable: it is copied together with its flag. Every test comes before the
    // first write to N.
    if (t->HasStride && (!Fixed(S, VEXP_DIM_ADJ_MULTIPLIER) || __builtin_mul_overflow(t->Stride, multiplier, &multiplier)))
        return VEXP_RUNTIME;
    N->Flags = t->HasStride ? 0u : (S->Flags & VEXP_DIM_ADJ_MULTIPLIER);
    N->Multiplier = (intptr_t)multiplier;
    N->LowerBound = 1;
    N->UpperBound = (intptr_t)extent;
    N->ExtentSize = (intptr_t)extent;
    return VEXP_FOLDED;
}

bool VectorExpand_DimRecord(int32_t rank, int64_t d, int32_t* record)
{
    // The test is made on the 64-bit d, before the narrowing below could wrap a large value into
    // the range. For rank 3, d = 1 gives record 3.
    if (d < 1 || d > rank)
        return false;
    *record = (int32_t)(rank - d + 1);
    return true;
}

void VectorExpand_CopyDimsExcept(ArrayDict* dest, const ArrayDict* src, int32_t k)
{
    // With three records and k = 2, records 1 and 3 become dest's records 1 and 2. A k outside 1
    // ... NumOfDims skips nothing, and dest would then need one record more.
    int32_t out = 0;
    for (int32_t i = 1; i <= src->NumOfDims; ++i) {
        if (i == k)
            continue;
        const ArrayDimension* from = &src->Dims[i - 1];
        ArrayDimension* to = &dest->Dims[out++];
        to->Flags = from->Flags & (VEXP_DIM_ADJ_MULTIPLIER | VEXP_DIM_ADJ_UPPER | VEXP_DIM_ADJ_LOWER);
        to->Multiplier = from->Multiplier;
        to->UpperBound = from->UpperBound;
        to->LowerBound = from->LowerBound;
        to->ExtentSize = from->ExtentSize;
    }
}

// 1, 10 with step 4 gives (9 + 4) / 4 = 3 trips (1, 5, 9); 10, 1 without a step gives -8, clamped
// to 0.
VexpFold VectorExpand_ImpliedDoTrips(int64_t start, int64_t end, bool has_step, int64_t step, int64_t* trips)
{
    if (!has_step)
        step = 1;
    if (step == 0)
        return VEXP_ZERO_STRIDE;
    int64_t n;
    if (__builtin_sub_overflow(end, start, &n) || __builtin_add_overflow(n, step, &n) || (step == -1 && n == INT64_MIN))
        return VEXP_RUNTIME;
    n /= step;
    *trips = n > 0 ? n : 0;
    return VEXP_FOLDED;
}

// For two records of extents 3 and 4 and 8-byte elements, the loop from the last record down gives
// multipliers 32 and 8, a count of 12 and a size of 3 * 32 = 96 bytes. A multiplier flagged as
// run-time is no obstacle, since it is computed anew and its flag cleared.
VexpFold VectorExpand_LayoutConst(ArrayDict* d, int64_t element_size, int64_t* byte_size)
{
    int32_t r = d->NumOfDims;
    if (r < 1 || element_size < 0)
        return VEXP_RUNTIME;
    for (int32_t k = 0; k < r; ++k)
        if (!Fixed(&d->Dims[k], VEXP_DIM_ADJ_UPPER | VEXP_DIM_ADJ_LOWER))
            return VEXP_RUNTIME;
    /* Compute everything first so that a run-time answer leaves d alone. */
    int64_t multiplier = element_size, count = 1;
    int64_t mult[64];
    if (r > 64)
        return VEXP_RUNTIME;
    for (int32_t k = r - 1; k >= 0; --k) {
        int64_t extent = (int64_t)d->Dims[k].ExtentSize;
        if (extent < 0)
            extent = 0;
        mult[k] = multiplier;
        if (__builtin_mul_overflow(count, extent, &count))
            return VEXP_RUNTIME;
        // The product with the extent of record 1 is no multiplier but the byte size, which is
        // formed after the loop.
        if (k > 0 && __builtin_mul_overflow(multiplier, extent, &multiplier))
            return VEXP_RUNTIME;
    }
    int64_t size;
    int64_t first_extent = (int64_t)d->Dims[0].ExtentSize;
    if (__builtin_mul_overflow(first_extent < 0 ? 0 : first_extent, mult[0], &size))
        return VEXP_RUNTIME;
    for (int32_t k = 0; k < r; ++k) {
        d->Dims[k].Multiplier = (intptr_t)mult[k];
        d->Dims[k].Flags &= ~VEXP_DIM_ADJ_MULTIPLIER;
    }
    d->TotalNumOfElems = (intptr_t)count;
    d->Flags &= ~VEXP_ARRAY_ADJ_COUNT;
    *byte_size = size;
    return VEXP_FOLDED;
}

// Reads the multipliers, so the layout has to be set first. Lower bounds of 1 with multipliers 32
// and 8 give 40.
VexpFold VectorExpand_ComputeOriginConst(ArrayDict* d)
{
    int64_t c = 0;
    for (int32_t k = 0; k < d->NumOfDims; ++k) {
        const ArrayDimension* rec = &d->Dims[k];
        if (!Fixed(rec, VEXP_DIM_ADJ_LOWER | VEXP_DIM_ADJ_MULTIPLIER))
            return VEXP_RUNTIME;
        int64_t term;
        if (__builtin_mul_overflow((int64_t)rec->LowerBound, (int64_t)rec->Multiplier, &term) ||
            __builtin_add_overflow(c, term, &c))
            return VEXP_RUNTIME;
    }
    d->RelativeVirtualOrigin = (intptr_t)c;
    d->Flags &= ~VEXP_ARRAY_ADJ_ORIGIN;
    return VEXP_FOLDED;
}

// With multipliers 32 and 8 and origin 40, subscripts (2, 3) give 2 * 8 + 3 * 32 - 40 = 72.
VexpFold VectorExpand_ElementOffset(const ArrayDict* d, const int64_t* subscripts, int64_t* offset)
{
    if (d->Flags & VEXP_ARRAY_ADJ_ORIGIN)
        return VEXP_RUNTIME;
    int32_t r = d->NumOfDims;
    int64_t sum = 0;
    for (int32_t j = 0; j < r; ++j) {
        const ArrayDimension* rec = &d->Dims[r - 1 - j]; /* declared j+1 is record r-j */
        if (!Fixed(rec, VEXP_DIM_ADJ_MULTIPLIER))
            return VEXP_RUNTIME;
        int64_t term;
        if (__builtin_mul_overflow(subscripts[j], (int64_t)rec->Multiplier, &term) ||
            __builtin_add_overflow(sum, term, &sum))
            return VEXP_RUNTIME;
    }
    if (__builtin_sub_overflow(sum, (int64_t)d->RelativeVirtualOrigin, &sum))
        return VEXP_RUNTIME;
    *offset = sum;
    return VEXP_FOLDED;
}

bool VectorExpand_DescriptorLayout(int32_t rank, bool argument_form, int32_t index_width, int32_t pointer_size,
                                   VexpDescriptorLayout* layout)
{
    // The offset routines count pointers and indexes as slots of one width, which holds only when
    // the two are equal.
    if (index_width != pointer_size || (index_width != 4 && index_width != 8) || rank < 1)
        return false;
    int32_t W = index_width, P = pointer_size;
    layout->Rank = rank;
    layout->ArgumentForm = argument_form;
    layout->IndexWidth = W;
    layout->PointerSize = P;
    // For rank 2 and 8-byte slots the argument form takes 48 bytes and the full form 64. Both have
    // multipliers at 16 and 24 and extents at 32 and 40; the full form adds lower bounds at 48 and
    // 56.
    layout->ByteSize = argument_form ? 2 * (W * rank + P) : 3 * W * rank + 2 * P;
    layout->Boundary = W;
    layout->BaseOffset = 0;
    layout->OriginOffset = argument_form ? -1 : P;
    return true;
}

int32_t VectorExpand_DescMultiplierOffset(const VexpDescriptorLayout* layout, int32_t j)
{
    return layout->PointerSize + layout->IndexWidth * j;
}

int32_t VectorExpand_DescExtentOffset(const VexpDescriptorLayout* layout, int32_t j)
{
    return layout->IndexWidth * (layout->Rank + 1 + j);
}

int32_t VectorExpand_DescLowerBoundOffset(const VexpDescriptorLayout* layout, int32_t j)
{
    return layout->ArgumentForm ? -1 : layout->IndexWidth * (2 * layout->Rank + 1 + j);
}

void VectorExpand_ExtremeLocConst(const int64_t* values, const bool* mask, const int64_t* extents, int32_t rank,
                                  int32_t element_width, bool is_max, int64_t* position)
{
    int64_t total = 1;
    for (int32_t k = 0; k < rank; ++k) {
        position[k] = 1;
        // An extent of 0 or less makes the total 0, so the loop below does not run and its
        // divisions by the extents never meet a zero.
        total *= extents[k] > 0 ? extents[k] : 0;
    }
    int32_t bits = element_width * 8;
    int64_t least = bits >= 64 ? INT64_MIN : -((int64_t)1 << (bits - 1));
    int64_t greatest = bits >= 64 ? INT64_MAX : ((int64_t)1 << (bits - 1)) - 1;
    int64_t m = is_max ? least : greatest;
    for (int64_t e = 0; e < total; ++e) {
        if (mask && !mask[e])
            continue;
        if (is_max ? values[e] > m : values[e] < m) {
            m = values[e];
            // With extents 3 and 4, element 7 gives 7 % 3 + 1 = 2, then 2 % 4 + 1 = 3: position
            // (2, 3).
            int64_t rest = e; /* the first declared dimension varies fastest */
            for (int32_t k = 0; k < rank; ++k) {
                position[k] = rest % extents[k] + 1;
                rest /= extents[k];
            }
        }
    }
}

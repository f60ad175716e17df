/*
 * The compile-time side of the vector expansion's array arithmetic: section
 * extents, the storage layout of an array record (multipliers, element count,
 * origin offset), the array descriptor's member layout, and the position of
 * the first extreme element that MAXLOC and MINLOC select.  Each routine
 * folds what is constant and says so when a value is known only at run time,
 * so that the caller builds the computing statements instead.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_FOLD_H
#define BORVELKX_VECTOREXPAND_VEXP_FOLD_H

#include <cstdint>

#include "Dict/dict_mgr.h"

/* Flags of an ArrayDimension record. */
enum : uint32_t {
    VEXP_DIM_ADJ_MULTIPLIER = 1u << 0,
    VEXP_DIM_ADJ_UPPER = 1u << 1,
    VEXP_DIM_ADJ_LOWER = 1u << 2,
};
/* Flags of an ArrayDict record. */
enum : uint32_t {
    VEXP_ARRAY_ADJ_ORIGIN = 1u << 0,
    VEXP_ARRAY_ADJ_COUNT = 1u << 1,
};

enum VexpFold {
    VEXP_FOLDED = 0,     /* the value is a constant */
    VEXP_RUNTIME = 1,    /* the value is known only at run time */
    VEXP_ZERO_STRIDE = 2 /* a section with stride 0: the caller reports it */
};

/* One TRIPLET lower:upper:stride of a section, each part possibly absent. */
struct VexpTriplet {
    bool HasLower, HasUpper, HasStride;
    int64_t Lower, Upper, Stride;
};

/* Extent of the section dimension that the triplet selects from dimension
 * record S: (upper - lower + stride) / stride, truncated toward zero and
 * clamped to 0; absent bounds are S's declared ones. */
VexpFold VectorExpand_TripletExtent(const ArrayDimension* S, const VexpTriplet* t, int64_t* extent);

/* Fills section dimension record N from source record S when everything is
 * constant: lower bound 1, multiplier stride times S's (S's own without a
 * stride), upper bound and extent from VectorExpand_TripletExtent.  N is left
 * unchanged unless the result is VEXP_FOLDED. */
VexpFold VectorExpand_TripletDimConst(ArrayDimension* N, const ArrayDimension* S, const VexpTriplet* t);

/* Dimension record that DIM d of an array of the given rank selects,
 * rank - d + 1; false when d is outside 1..rank. */
bool VectorExpand_DimRecord(int32_t rank, int64_t d, int32_t* record);

/* Copies every dimension record of src except record k (1-based) into dest,
 * closing the gap; dest holds src's rank - 1 records. */
void VectorExpand_CopyDimsExcept(ArrayDict* dest, const ArrayDict* src, int32_t k);

/* Trip count of an implied-DO item list, (end - start + step) / step with
 * step 1 when absent, clamped to 0; step 0 is VEXP_ZERO_STRIDE. */
VexpFold VectorExpand_ImpliedDoTrips(int64_t start, int64_t end, bool has_step, int64_t step, int64_t* trips);

/* Multipliers, element count and byte size of a record whose extents and
 * lower bounds are set, for elements of element_size bytes; record NumOfDims
 * (the first declared dimension) varies fastest.  VEXP_RUNTIME, with the
 * record unchanged, when any multiplier or extent is not constant. */
VexpFold VectorExpand_LayoutConst(ArrayDict* d, int64_t element_size, int64_t* byte_size);

/* RelativeVirtualOrigin = the sum of lower bound times multiplier over the
 * records; VEXP_RUNTIME, with the record unchanged, when a term is not
 * constant. */
VexpFold VectorExpand_ComputeOriginConst(ArrayDict* d);

/* Byte offset from the array's base of the element with the given subscripts
 * in declared order (subscripts[0] is the first declared dimension). */
VexpFold VectorExpand_ElementOffset(const ArrayDict* d, const int64_t* subscripts, int64_t* offset);

/* Member layout of an array descriptor of rank r; declared dimension j runs
 * from 1 to r.  The argument form has no origin and no lower bounds. */
struct VexpDescriptorLayout {
    int32_t Rank;
    bool ArgumentForm;
    int32_t IndexWidth, PointerSize;
    int32_t ByteSize, Boundary;
    int32_t BaseOffset, OriginOffset; /* OriginOffset -1 in the argument form */
};
/* False when the index width and the pointer size differ: the two 64-bit
 * options must agree for a descriptor to be laid out. */
bool VectorExpand_DescriptorLayout(int32_t rank, bool argument_form, int32_t index_width, int32_t pointer_size,
                                   VexpDescriptorLayout* layout);
int32_t VectorExpand_DescMultiplierOffset(const VexpDescriptorLayout* layout, int32_t j);
int32_t VectorExpand_DescExtentOffset(const VexpDescriptorLayout* layout, int32_t j);
int32_t VectorExpand_DescLowerBoundOffset(const VexpDescriptorLayout* layout, int32_t j); /* -1 in argument form */

/* MAXLOC (is_max) or MINLOC of signed integer elements of element_width
 * bytes, given in array element order with extents in declared order; mask
 * may be null.  The running extreme starts at the type's least (greatest)
 * value and is replaced only by a strictly greater (less) element, so the
 * first extreme in element order wins, and when none passes every position
 * stays 1.  position[k] is the 1-based index of declared dimension k. */
void VectorExpand_ExtremeLocConst(const int64_t* values, const bool* mask, const int64_t* extents, int32_t rank,
                                  int32_t element_width, bool is_max, int64_t* position);

#endif

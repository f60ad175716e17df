/*
 * Bit-field accesses for the CIL optimizer: the description of one access,
 * masks and constants over its storage unit, and the bit region (the aligned
 * 1-, 2- or 4-byte part of the unit) that one rewritten access reads or
 * writes in place of several.  Bits of a unit are counted from its most
 * significant bit; the code generator places the region in memory for the
 * target's byte order.
 */
#ifndef BORVELKX_MILGEN_BITFOLD_BITS_H
#define BORVELKX_MILGEN_BITFOLD_BITS_H

#include <cstdint>

struct CILNode;
struct DictSymbol;

/* Member queries (internal error on a symbol that is not a bit-field). */
int32_t cu_GetBitfieldDeclaredOffset(const DictSymbol* member);
int32_t cu_GetBitfieldDeclaredSize(const DictSymbol* member);
int32_t cu_GetBitfieldBitOffset(const DictSymbol* member);
int32_t cu_GetBitfieldBitSize(const DictSymbol* member);
/* The byte of the unit where a region of `size` bytes holding `bit_offset` starts. */
int32_t cu_CalculateBitRegionOffset(int32_t bit_offset, int32_t size);

/* One bit-field access. */
struct CuBitfield {
    CILNode* access = nullptr; /* the access node */
    CILNode* id = nullptr;     /* the member's ID */
    const DictSymbol* member = nullptr;
    const DictSymbol* owner = nullptr;
    int32_t declOffset = 0, declSize = 0, code = 0, bitOffset = 0, bitSize = 0, nest = 0;
};

/* A description with a mask and a constant over the 32 bits of the unit. */
struct CuBitfieldExt {
    CuBitfield head;
    uint8_t mask[32] = {};
    uint8_t cnst[32] = {};
};

/* Bit arrays: every entry 0 or 1 (an other value is an internal error). */
void cu_BitArrayMerge(uint8_t* to, const uint8_t* from);
void cu_BitArrayComplement(uint8_t* a);
int32_t cu_BitArrayCount(const uint8_t* a);
/* The value of bytes first .. first+n-1, most significant bit first. */
uint32_t cu_BitArrayValue(const uint8_t* a, int32_t first, int32_t n);

/* Describes a bit-field access; false when the node is none. */
bool cu_DescribeBitfield(CILNode* node, bool allow_volatile, CuBitfield* out);
bool cu_SameStorageUnit(const CuBitfield& a, const CuBitfield& b);
bool cu_DisjointBitfields(const CuBitfieldExt& a, const CuBitfieldExt& b);
/* The description with the field's mask and the value's bits; false (error
 * flag set) when they disagree with the field. */
bool cu_ExtendBitfield(const CuBitfield& d, int64_t value, CuBitfieldExt* out);
/* Merges b into a (both arrays; the header of the lower bit offset). */
void cu_MergeBitfield(CuBitfieldExt* a, const CuBitfieldExt& b);

/* The region access for the merged description, a new tree; null when none
 * fits.  *size gets its size, *first its first byte in the unit. */
CILNode* cu_MakeBitRegion(const CuBitfieldExt& e, int32_t* size, int32_t* first);
/* (R & M) op constant, constant kind 0: 0, 1: M, 2: the constant bits. */
CILNode* cu_MakeRegionComparison(const CuBitfieldExt& e, int32_t op, int kind);
/* R op= constant (ABOR, ABAND, ABXOR), kind 0: 0, 1: 1, 2: M, 3: ~M. */
CILNode* cu_MakeRegionAssignment(const CuBitfieldExt& e, int32_t op, int kind);

/* Rules on bit-fields; each returns the node now in the slot of its argument. */
CILNode* cu_PreTransformCondition(CILNode* cond);          /* 1.5, bottom-up */
CILNode* cu_TransformBitfieldChains(CILNode* cond);        /* 30.4, three kinds of chain */
CILNode* cu_TransformBitfieldComparison(CILNode* comp);    /* 30.8, 30.16 */
CILNode* cu_TransformBitfieldAssignment(CILNode* stmt);    /* 30.2, 30.14, 30.22, 30.21 */
/* b = (x ? c1 : c2) with b a 1-bit field and c1, c2 each 0 or 1, directly
 * under its statement: if (x) b = c1; else b = c2. */
CILNode* cu_Transform_ConditionalConstAssign_To_Bitfield(CILNode* asgn);
CILNode* cu_TransformStatementRuns(CILNode* list);
/* The data-size pass over a function body (an OPLST). */
CILNode* cu_DataShrink(CILNode* list);          /* 30.13, 5.40 on a statement list */

#endif

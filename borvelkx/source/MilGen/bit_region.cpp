/*
 * Where the storage unit of a bit-field region lies.  The unit is an aligned
 * piece of the field's declared integer that holds the field's bits; its
 * offset is the declared integer's offset plus the byte index of the field's
 * bits, rounded down to the unit's size.
 */
#include "MilGen/bit_region.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

namespace {

constexpr const char* kFile = "MilGen/bit_region";

/* The member symbol whose bits the region holds: the ID below the BITFIELD,
 * or the member of an access s[i].m or p->m. */
const DictSymbol* member_of_region(const ILNode* node)
{
    const ILNode* op = IL_Op(node, 1);
    if (!op)
        LogicalError(kFile, __LINE__, 1, "GetBitRegionOffset: no symbol", nullptr);
    switch (IL_Kind(op)) {
    case IL_ID: return IL_WordPtr<DictSymbol>(op, IL_WORD_SYMBOL);
    case IL_INDIRECT:
    case IL_MEMBER: {
        const ILNode* m = IL_Op(op, 2);
        const DictSymbol* s = m && IL_Kind(m) == IL_ID ? IL_WordPtr<DictSymbol>(m, IL_WORD_SYMBOL) : nullptr;
        if (!s)
            LogicalError(kFile, __LINE__, 1, "型symbolがない。", nullptr);
        return s;
    }
    default: LogicalError(kFile, __LINE__, 1, "不当なノードが現われた。", nullptr);
    }
}

} // namespace

int IsBitRegion(const ILNode* node)
{
    if (!node)
        LogicalError(kFile, __LINE__, 1, "IsBitRegion: called by NULL", nullptr);
    return IL_Kind(node) == IL_BITFIELD && (IL_Word32(node, BITFIELD_REGION_WORD) & BITFIELD_IS_REGION) ? 1 : 0;
}

int32_t GetBitRegionSize(const ILNode* node)
{
    if (!node)
        LogicalError(kFile, __LINE__, 1, "GetBitRegionSize: called by NULL", nullptr);
    const int32_t size = (IL_Word32(node, BITFIELD_REGION_WORD) >> BITFIELD_REGION_SIZE_SHIFT) & 0xF;
    if (size != 1 && size != 2 && size != 4)
        LogicalError(kFile, __LINE__, 1, "BitfieldRegionSizeの値が1,2,4以外である", nullptr);
    return size;
}

int32_t GetBitRegionOffset(const ILNode* node)
{
    if (!node)
        LogicalError(kFile, __LINE__, 1, "GetBitRegionOffset: called by NULL", nullptr);
    if (IL_Kind(node) != IL_BITFIELD)
        LogicalError(kFile, __LINE__, 1, "GetBitRegionOffset: not BITFIELD", nullptr);
    if (!IsBitRegion(node))
        LogicalError(kFile, __LINE__, 1, "GetBitRegionOffset: not bit region", nullptr);
    const int32_t size = GetBitRegionSize(node);
    const DictSymbol* m = member_of_region(node);
    if (!m)
        LogicalError(kFile, __LINE__, 1, "GetBitRegionOffset: no symbol", nullptr);
    /* the members of a static aggregate are placed from the aggregate's place */
    int32_t base = 0;
    if (Sym_Class(m) == CLASS_STATIC) {
        const DictSymbol* outer = m;
        while (outer->Parent)
            outer = outer->Parent;
        base = outer->Location;
    }
    const int32_t declared_size = Attr_IntByteSize(Dict_GetSymbolType(&m->Attribute).Attribute);
    if (declared_size <= 0)
        LogicalError(kFile, __LINE__, 1, "バウンダリの値がおかしい", nullptr);
    /* the declared integer's offset, rounded towards minus infinity */
    const int32_t relative = m->Location - base;
    int32_t declared = relative - relative % declared_size;
    if (relative < 0 && relative % declared_size)
        declared -= declared_size;
    const int32_t bit_offset = m->BitOffset + 8 * (relative - declared);
    int32_t offset = bit_offset / 8 / size * size;
    /* bits are counted from the unit's most significant byte, which a
     * little-endian target keeps at the unit's end */
    if (opt_mil_gen_cilopt_revise_by_endian && KX_Option_Is_EndianLittle() == 1)
        offset = declared_size - offset - size;
    if (offset < 0 || offset > 3)
        LogicalError(kFile, __LINE__, 1, "invalid offset", nullptr);
    return declared + offset;
}

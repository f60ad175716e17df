/*
 * Bit-field descriptions and bit regions of the CIL optimizer, and the rules
 * that turn tests and stores of several bit-fields of one storage unit into
 * one masked access of a region of that unit.
 */
#include "MilGen/bitfold_bits.h"

#include <cstdarg>
#include <cstdio>

#include "BackMain/logical_error.h"
#include "MilGen/bitfold.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

constexpr const char* kFile = "MilGen/bitfold";

enum { OP_NE = 2, OP_EQ = 3 };

int32_t code_of(const CILNode* n)
{
    return cu_AttributeCodeOfCILNode(n);
}

bool is_region_marked(const CILNode* id)
{
    return (Cw(id, 1) >> 20) & 1;
}

void need_bitfield(const DictSymbol* s, int null_line, const char* null_text, int line, const char* text)
{
    if (!s)
        LogicalError(kFile, null_line, 1, null_text, nullptr);
    if (!Sym_Is(s, TI_IS_BIT_FIELD))
        LogicalError(kFile, line, 1, text, nullptr);
}

int32_t member_code(const DictSymbol* s)
{
    return Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute));
}

void check_bits(const uint8_t* a)
{
    for (int i = 0; i < 32; ++i)
        if (a[i] > 1)
            LogicalError(kFile, __LINE__, 1, "bit_arrayの要素値がおかしい", nullptr);
}

/* The value of a CNST of an integer code, extended by that code. */
bool cnst_value(const CILNode* n, int64_t* value)
{
    if (!n || CIL_Code(n) != CIL_CNST || !CConst(n) || !cu_IsIntegerCode(code_of(n)))
        return false;
    const uint32_t lo = Csym_Low(CConst(n));
    switch (code_of(n)) {
    case ATTR_SIGNED_INT_1: *value = (int8_t)lo; break;
    case ATTR_UNSIGNED_INT_1: *value = (uint8_t)lo; break;
    case ATTR_SIGNED_INT_2: *value = (int16_t)lo; break;
    case ATTR_UNSIGNED_INT_2: *value = (uint16_t)lo; break;
    case ATTR_SIGNED_INT_4: *value = (int32_t)lo; break;
    default: *value = lo; break;
    }
    return true;
}

/* A constant expression: an SI4 or UI4 constant value (a CNST or the MINUS
 * of an SI2 or SI4 CNST), alone (form 1) or, when not negative, under one
 * CONV (form 2). */
struct ConstExp {
    CILNode* node = nullptr;
    int64_t value = 0;
    int32_t code = 0, inner = 0;
    int form = 0;
};

bool const_value(const CILNode* n, int64_t* v)
{
    if (n && CIL_Code(n) == CIL_MINUS && cu_IsIntegerCode(code_of(n))) {
        const CILNode* k = CIL_Op(n, 1);
        const int32_t kc = code_of(k);
        if ((kc == ATTR_SIGNED_INT_2 || kc == ATTR_SIGNED_INT_4) && cnst_value(k, v)) {
            *v = -*v;
            return true;
        }
        return false;
    }
    return cnst_value(n, v);
}

bool const_exp(CILNode* n, ConstExp* out)
{
    if (!n)
        return false;
    int64_t v;
    const int32_t c = code_of(n);
    if ((c == ATTR_SIGNED_INT_4 || c == ATTR_UNSIGNED_INT_4) && const_value(n, &v)) {
        *out = ConstExp{n, v, c, c, 1};
        return true;
    }
    if (CIL_Code(n) == CIL_CONV && cu_IsIntegerCode(c)) {
        const int32_t kc = code_of(CIL_Op(n, 1));
        if ((kc == ATTR_SIGNED_INT_4 || kc == ATTR_UNSIGNED_INT_4) && const_value(CIL_Op(n, 1), &v) && v >= 0) {
            *out = ConstExp{n, v, c, kc, 2};
            return true;
        }
    }
    return false;
}

int32_t int_code(int32_t size, bool is_signed)
{
    switch (size) {
    case 1: return is_signed ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1;
    case 2: return is_signed ? ATTR_SIGNED_INT_2 : ATTR_UNSIGNED_INT_2;
    case 4: return is_signed ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    default: return ATTR_OTHER;
    }
}

bool region_size_and_first(const CuBitfieldExt& e, int32_t* size, int32_t* first);

} // namespace

/* --- member queries ---------------------------------------------------------- */

int32_t cu_GetBitfieldDeclaredOffset(const DictSymbol* member)
{
    need_bitfield(member, 15345, "cu_GetBitfieldDeclaredOffset: called by NULL", 15346,
                  "cu_GetBitfieldDeclaredOffset: not bitfield");
    int32_t base = 0;
    if (Sym_Class(member) == CLASS_STATIC) {
        const DictSymbol* last = member;
        while (last->Parent)
            last = last->Parent;
        base = last->Location;
    }
    const int32_t size = cu_IntCodeSize(member_code(member));
    if (size <= 0)
        LogicalError(kFile, 15516, 1, "バウンダリの値がおかしい", nullptr);
    const int32_t relative = member->Location - base;
    int32_t declared = relative - relative % size;
    if (relative < 0 && relative % size)
        declared -= size;
    if (declared > relative || relative - declared >= size)
        LogicalError(kFile, 15529, 1, "ビットフィールドの宣言領域のオフセットがおかしい", nullptr);
    return declared;
}

int32_t cu_GetBitfieldDeclaredSize(const DictSymbol* member)
{
    need_bitfield(member, 15412, "cu_GetBitfieldDeclaredSize: called by NULL", 15413,
                  "cu_GetBitfieldDeclaredSize: not bitfield");
    const int32_t code = member_code(member);
    return cu_IsIntegerCode(code) ? cu_IntCodeSize(code) : -1;
}

int32_t cu_GetBitfieldBitOffset(const DictSymbol* member)
{
    need_bitfield(member, 15450, "cu_GetBitfieldBitOffset: called by NULL", 15451,
                  "cu_GetBitfieldBitOffset: not bitfield");
    if (member->BitOffset > 7)
        LogicalError(kFile, 15455, 1, "cu_GetBitfieldBitOffset: invalid bitoffset", nullptr);
    const int32_t into = member->Location - cu_GetBitfieldDeclaredOffset(member);
    if (into < 0)
        LogicalError(kFile, 15459, 1, "cu_GetBitfieldBitOffset: byteoffset is negative", nullptr);
    return member->BitOffset + 8 * into;
}

int32_t cu_GetBitfieldBitSize(const DictSymbol* member)
{
    need_bitfield(member, 15482, "cu_GetBitfieldBitSize: called by NULL", 15483, "cu_GetBitfieldBitSize: not bitfield");
    if (member->ByteOrBitSize < 1 || member->ByteOrBitSize > 64)
        LogicalError(kFile, 15487, 1, "ビットフィールドのビットサイズがおかしい", nullptr);
    return member->ByteOrBitSize;
}

int32_t cu_CalculateBitRegionOffset(int32_t bit_offset, int32_t size)
{
    if (size != 1 && size != 2 && size != 4)
        LogicalError(kFile, 15560, 1, "cu_CalculateBitRegionOffset: invalid bit_region_size", nullptr);
    if (bit_offset < 0)
        LogicalError(kFile, 15562, 1, "cu_CalculateBitRegionOffset: invalid bit offset", nullptr);
    const int32_t offset = bit_offset / 8 / size * size;
    if (offset < 0 || offset > 3)
        LogicalError(kFile, 15566, 1, "bit regionのオフセット値がおかしい", nullptr);
    return offset;
}

/* --- bit arrays -------------------------------------------------------------- */

void cu_BitArrayMerge(uint8_t* to, const uint8_t* from)
{
    check_bits(to);
    check_bits(from);
    for (int i = 0; i < 32; ++i)
        to[i] = (uint8_t)(to[i] | from[i]);
}

void cu_BitArrayComplement(uint8_t* a)
{
    check_bits(a);
    for (int i = 0; i < 32; ++i)
        a[i] = (uint8_t)(1 - a[i]);
}

int32_t cu_BitArrayCount(const uint8_t* a)
{
    check_bits(a);
    int32_t n = 0;
    for (int i = 0; i < 32; ++i)
        n += a[i];
    return n;
}

uint32_t cu_BitArrayValue(const uint8_t* a, int32_t first, int32_t n)
{
    check_bits(a);
    uint32_t v = 0;
    for (int i = 8 * first; i < 8 * (first + n) && i < 32; ++i)
        v = v << 1 | a[i];
    return v;
}

/* --- descriptions ------------------------------------------------------------ */

namespace {

/* The member ID of a field access: the ID itself, or the member operand of
 * p->m (PPNT) or s[k].m (DOT). */
CILNode* member_id_of(CILNode* access)
{
    if (!access)
        return nullptr;
    const int32_t c = CIL_Code(access);
    if (c == CIL_PPNT || c == CIL_DOT)
        return CIL_Op(access, 2);
    return c == CIL_ID ? access : nullptr;
}

/* A variable that a store through a field access cannot change: an ID of
 * its own (no member of an aggregate) whose address is never taken. */
bool unchanged_by_stores(const CILNode* n)
{
    const DictSymbol* s = n && CIL_Code(n) == CIL_ID ? CSym(n) : nullptr;
    return s && !s->Parent && !Sym_Is(s, TI_ADDRESS_IS_TAKEN);
}

/* A subscript whose value no field store changes: simple variables and
 * constants, or a sum, difference or product of two of them. */
bool simple_constant_expression(const CILNode* n)
{
    if (!n)
        return false;
    switch (CIL_Code(n)) {
    case CIL_CNST: return true;
    case CIL_ID: return unchanged_by_stores(n) && cu_IsIntegerCode(code_of(n)) && !Sym_Is(CSym(n), TI_IS_BIT_FIELD);
    case CIL_ADD:
    case CIL_SUB:
    case CIL_MUL: {
        const CILNode* a = CIL_Op(n, 1);
        const CILNode* b = CIL_Op(n, 2);
        const auto leaf = [](const CILNode* x) {
            return x && (CIL_Code(x) == CIL_CNST || CIL_Code(x) == CIL_ID) && simple_constant_expression(x);
        };
        return leaf(a) && leaf(b);
    }
    default: return false;
    }
}

/* The base of p->m: a pointer variable of its own whose address is not
 * taken and that is no array, or with level 4 and more a constant address. */
bool pointer_base(const CILNode* p)
{
    if (!p)
        return false;
    if (CIL_Code(p) == CIL_ID)
        return code_of(p) == ATTR_POINTER && unchanged_by_stores(p) && !Sym_Is(CSym(p), TI_IS_ARRAY);
    return opt_mil_gen_cilopt_bitfield_level > 3 && CIL_Code(p) == CIL_CONV && CIL_Op(p, 1) &&
           CIL_Code(CIL_Op(p, 1)) == CIL_CNST;
}

/* The base of s[k].m: one element, of an array variable of its own, at a
 * subscript that no field store changes. */
bool element_base(const CILNode* e)
{
    if (!e || CIL_Code(e) != CIL_HINDX)
        return false;
    const CILNode* array = CIL_Op(e, 1);
    const CILNode* subscripts = CIL_Op(e, 2);
    if (!array || CIL_Code(array) != CIL_ID || !CSym(array) || CSym(array)->Parent || !subscripts ||
        CIL_Arity(subscripts) != CIL_LIST)
        return false;
    const CILNode* k = CIL_ListFirst(subscripts);
    return k && !CIL_Next(k) && simple_constant_expression(k);
}

/* Step of a member named by an ID (alone, or as the member of p->m, s[k].m). */
bool describe_member(CILNode* id, bool allow_volatile, CuBitfield* out)
{
    if (!id || CIL_Code(id) != CIL_ID)
        return false;
    const int32_t code = code_of(id);
    if (!cu_IsIntegerCode(code))
        return false;
    const DictSymbol* s = CSym(id);
    if (is_region_marked(id) || !s || !Sym_Is(s, TI_IS_BIT_FIELD) || !Sym_Is(s, TI_IS_STRUCT_MEMBER) || !s->Parent ||
        s->Location < 0)
        return false;
    if (!allow_volatile && cu_IsExcludedSymbol(s))
        return false;
    const DictSymbol* outer = s;
    while (outer->Parent)
        outer = outer->Parent;
    if (Sym_Class(s) != CLASS_STATIC && outer->Location != 0)
        return false;
    if (member_code(s) != code)
        return false;
    const int32_t size = cu_IntCodeSize(code);
    if (cu_GetBitfieldDeclaredSize(s) != size)
        return false;
    const int32_t declared = cu_GetBitfieldDeclaredOffset(s);
    if (declared % size != 0)
        return false;
    const int32_t bit_offset = cu_GetBitfieldBitOffset(s);
    const int32_t bit_size = cu_GetBitfieldBitSize(s);
    /* a field that leaves its declared unit (a packed layout) has no region */
    if (bit_size > 32 || bit_offset + bit_size > 8 * size)
        return false;
    *out = CuBitfield{};
    out->id = id;
    out->member = s;
    out->owner = s->Parent;
    out->declOffset = declared;
    out->declSize = size;
    out->code = code;
    out->bitOffset = bit_offset;
    out->bitSize = bit_size;
    out->nest = s->StructNestLevel;
    return true;
}

} // namespace

bool cu_DescribeBitfield(CILNode* node, bool allow_volatile, CuBitfield* out)
{
    if (!node)
        return false;
    if (!allow_volatile && cu_CountVolatileNodes(node) != 0)
        return false;
    if (!cu_IsIntegerCode(code_of(node)))
        return false;
    CuBitfield d;
    switch (CIL_Code(node)) {
    case CIL_ID:
        if (!describe_member(node, allow_volatile, &d))
            return false;
        break;
    case CIL_PPNT:
    case CIL_DOT: {
        if (opt_mil_gen_cilopt_bitfield_level < 1)
            return false;
        const CILNode* base = CIL_Op(node, 1);
        if (!(CIL_Code(node) == CIL_PPNT ? pointer_base(base) : element_base(base)))
            return false;
        if (!describe_member(CIL_Op(node, 2), allow_volatile, &d) || d.nest != 1)
            return false;
        break;
    }
    default: return false;
    }
    if (code_of(node) != d.code)
        return false;
    d.access = node;
    *out = d;
    return true;
}

bool cu_SameStorageUnit(const CuBitfield& a, const CuBitfield& b)
{
    if (!a.access || !b.access || code_of(a.access) != code_of(b.access) || CIL_Code(a.access) != CIL_Code(b.access))
        return false;
    /* p->m and q->n, s[i].m and s[j].n: one unit only through one base */
    if (CIL_Code(a.access) != CIL_ID && !cu_IsSameTree(CIL_Op(a.access, 1), CIL_Op(b.access, 1)))
        return false;
    return a.owner == b.owner && a.declOffset == b.declOffset && a.declSize == b.declSize && a.code == b.code;
}

bool cu_DisjointBitfields(const CuBitfieldExt& a, const CuBitfieldExt& b)
{
    check_bits(a.mask);
    check_bits(b.mask);
    for (int i = 0; i < 32; ++i)
        if (a.mask[i] && b.mask[i])
            return false;
    return true;
}

bool cu_ExtendBitfield(const CuBitfield& d, int64_t value, CuBitfieldExt* out)
{
    *out = CuBitfieldExt{};
    out->head = d;
    for (int i = d.bitOffset; i < d.bitOffset + d.bitSize && i < 32; ++i)
        out->mask[i] = 1;
    for (int k = 0; k < d.bitSize && k < 64; ++k)
        if (((uint64_t)value >> k) & 1) {
            const int i = d.bitOffset + d.bitSize - 1 - k;
            if (i >= 0 && i < 32)
                out->cnst[i] = 1;
        }
    bool ok = cu_BitArrayCount(out->mask) == d.bitSize;
    for (int i = 8 * cu_IntCodeSize(d.code); i < 32; ++i)
        ok = ok && !out->mask[i];
    if (!ok) {
        CilOpt_DumpPrintf(0, 0, "WARNING:bitmaskの値がおかしいので最適化をキャンセル");
        cu_ErrorFlag = true;
        return false;
    }
    for (int i = 0; i < 32; ++i)
        if (out->cnst[i] && !out->mask[i]) {
            CilOpt_DumpPrintf(0, 0, "WARNING:bitconstの値がおかしいので最適化をキャンセル");
            cu_ErrorFlag = true;
            return false;
        }
    return true;
}

void cu_MergeBitfield(CuBitfieldExt* a, const CuBitfieldExt& b)
{
    const auto complete = [](const CuBitfield& h) {
        return h.access && h.id && h.member && h.owner && h.declSize >= 1 && cu_IsIntegerCode(h.code);
    };
    if (!complete(a->head))
        LogicalError(kFile, 14630, 1, "called by invalid bitfield-norm", nullptr);
    if (!complete(b.head))
        LogicalError(kFile, 14631, 1, "called by invalid bitfield-norm", nullptr);
    cu_BitArrayMerge(a->mask, b.mask);
    cu_BitArrayMerge(a->cnst, b.cnst);
    if (b.head.bitOffset < a->head.bitOffset)
        a->head = b.head;
}

/* --- regions ----------------------------------------------------------------- */

namespace {

bool region_size_and_first(const CuBitfieldExt& e, int32_t* size, int32_t* first)
{
    const int32_t unit = e.head.declSize;
    int32_t s = unit;
    if (cu_CountVolatileNodes(e.head.access) == 0 && !cu_IsExcludedSymbol(e.head.member)) {
        int a = -1, b = -1;
        for (int i = 0; i < 32; ++i)
            if (e.mask[i]) {
                if (a < 0)
                    a = i / 8;
                b = i / 8;
            }
        if (a < 0)
            return false;
        if (a == b)
            s = 1;
        else if (unit == 2)
            s = 2;
        else if (unit == 4)
            s = (a == 0 && b == 1) || (a == 2 && b == 3) ? 2 : 4;
        else
            return false;
    }
    if (s != 1 && s != 2 && s != 4)
        return false;
    const int32_t f = cu_CalculateBitRegionOffset(e.head.bitOffset, s);
    if (f < 0 || f > 3 || f + s > unit)
        return false;
    /* every bit of the mask must lie inside the region */
    for (int i = 0; i < 32; ++i)
        if (e.mask[i] && (i < 8 * f || i >= 8 * (f + s)))
            return false;
    *size = s;
    *first = f;
    return true;
}

/* The mask bits of the region taken as a constant of `code`, or of the
 * unsigned code of the region's size when a signed code cannot hold them. */
int32_t mask_code(uint32_t mask, int32_t code, int32_t size)
{
    if (cu_IntCodeSigned(code) && size < 4 && mask > (uint32_t)((1u << (8 * size - 1)) - 1))
        return int_code(size, false);
    return code;
}

} // namespace

CILNode* cu_MakeBitRegion(const CuBitfieldExt& e, int32_t* size, int32_t* first)
{
    if (!region_size_and_first(e, size, first))
        return nullptr;
    const int32_t code = int_code(*size, cu_IntCodeSigned(e.head.code));
    if (!cu_IsIntegerCode(code) || cu_IntCodeSize(code) != *size)
        return nullptr;
    CILNode* r = CIL_CopyTree(e.head.access);
    if (!r)
        return nullptr;
    CILNode* id = member_id_of(r);
    if (!id) {
        MilGen_FreeTree(r);
        return nullptr;
    }
    CwSet(id, 1, (Cw(id, 1) & ~(0x1Fu << 20)) | 1u << 20 | (uint32_t)*size << 21);
    cu_SetAttributeCodeOfCILNode(id, code);
    if (r != id)
        cu_SetAttributeCodeOfCILNode(r, code);
    return r;
}

CILNode* cu_MakeRegionComparison(const CuBitfieldExt& e, int32_t op, int kind)
{
    int32_t size = 0, first = 0;
    CILNode* r = cu_MakeBitRegion(e, &size, &first);
    if (!r)
        return nullptr;
    const int32_t c = code_of(r);
    const uint32_t m = cu_BitArrayValue(e.mask, first, size);
    const uint32_t k = kind == 0 ? 0 : kind == 1 ? m : cu_BitArrayValue(e.cnst, first, size);
    const int32_t mc = mask_code(m, c, size);
    CILNode* mask = cu_CreateConstNode(m, mc);
    CILNode* value = cu_CreateConstNode(k, mc);
    CILNode* band = CIL_NewNode(CIL_BAND);
    CILNode* comp = CIL_NewNode(CIL_COMP);
    if (!mask || !value || !band || !comp) {
        MilGen_FreeTree(r);
        return nullptr;
    }
    cu_SetAttributeCodeOfCILNode(band, c);
    MilGen_SetOperand(band, 1, r);
    MilGen_SetOperand(band, 2, mask);
    cu_SetAttributeCodeOfCILNode(comp, ATTR_SIGNED_INT_4);
    cu_SetCompareOp(comp, op);
    MilGen_SetOperand(comp, 1, band);
    MilGen_SetOperand(comp, 2, value);
    return comp;
}

CILNode* cu_MakeRegionAssignment(const CuBitfieldExt& e, int32_t op, int kind)
{
    int32_t size = 0, first = 0;
    CILNode* r = cu_MakeBitRegion(e, &size, &first);
    if (!r)
        return nullptr;
    const int32_t c = code_of(r);
    const uint32_t all = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
    const uint32_t m = cu_BitArrayValue(e.mask, first, size);
    uint32_t k = 0;
    switch (kind) {
    case 0: k = 0; break;
    case 1: k = 1; break;
    case 2: k = m; break;
    default: k = ~m & all; break;
    }
    int32_t code = op;
    if (op == CIL_ABAND && k == 0)
        code = CIL_ASGN;
    else if (op == CIL_ABOR && k == all)
        code = CIL_ASGN;
    CILNode* value = cu_CreateConstNode(cu_IntCodeSigned(c) && k == all ? -1 : (int64_t)k, c);
    CILNode* n = CIL_NewNode(code);
    if (!value || !n) {
        MilGen_FreeTree(r);
        return nullptr;
    }
    cu_SetAttributeCodeOfCILNode(n, c);
    MilGen_SetOperand(n, 1, r);
    MilGen_SetOperand(n, 2, value);
    return n;
}

/* --- rules ------------------------------------------------------------------- */

namespace {

/* Demands a rule makes of a bit-field comparison. */
enum { NEED_ONE_BIT = 1, NEED_UNSIGNED = 2, NEED_ZERO = 4, NEED_ONE = 8 };

struct BitfieldComp {
    CuBitfield field;
    ConstExp k;
    int fieldSide = 0;  /* operand of the COMP holding the field */
    CILNode* fieldExp = nullptr; /* the field, or the CONV above it */
};

/* cu_IsBitfieldComp: field (alone or under one CONV) op constant, in either
 * order, op "!=" or "==" as asked. */
bool bitfield_comparison(CILNode* comp, int32_t op, int needs, bool allow_volatile, BitfieldComp* out)
{
    if (!comp || CIL_Code(comp) != CIL_COMP || code_of(comp) != ATTR_SIGNED_INT_4 || cu_CompareOp(comp) != op)
        return false;
    for (int side = 1; side <= 2; ++side) {
        CILNode* fexp = CIL_Op(comp, side);
        ConstExp k;
        if (!fexp || !const_exp(CIL_Op(comp, 3 - side), &k))
            continue;
        CILNode* access = fexp;
        const bool conv = CIL_Code(fexp) == CIL_CONV;
        if (conv)
            access = CIL_Op(fexp, 1);
        CuBitfield f;
        if (!cu_DescribeBitfield(access, allow_volatile, &f))
            continue;
        const int32_t fc = f.code;
        int pattern = 0;
        const bool plain_si4 = k.form == 1 && k.code == ATTR_SIGNED_INT_4;
        if (conv && code_of(fexp) == ATTR_SIGNED_INT_4 && cu_IntCodeSize(fc) <= 2 && plain_si4)
            pattern = 1;
        else if (!conv && fc == ATTR_SIGNED_INT_4 && plain_si4)
            pattern = 2;
        else if (plain_si4 && k.value == 0 && (!conv || code_of(fexp) == ATTR_SIGNED_INT_4))
            pattern = 3;
        else if (!conv && fc == ATTR_UNSIGNED_INT_4 && k.form == 2 && k.code == ATTR_UNSIGNED_INT_4 &&
                 k.inner == ATTR_SIGNED_INT_4)
            pattern = 4;
        if (!pattern)
            continue;
        const bool is_unsigned = !cu_IntCodeSigned(fc);
        if (((needs & NEED_ONE_BIT) && f.bitSize != 1) || ((needs & NEED_UNSIGNED) && !is_unsigned) ||
            ((needs & NEED_ZERO) && k.value != 0) || ((needs & NEED_ONE) && k.value != 1))
            continue;
        const int value_bits = is_unsigned ? f.bitSize : f.bitSize - 1;
        if (k.value < 0 || (value_bits < 63 && k.value >= ((int64_t)1 << value_bits)))
            continue;
        if (f.bitSize == 1 && k.value != 0 && !(is_unsigned && k.value == 1))
            continue;
        out->field = f;
        out->k = k;
        out->fieldSide = side;
        out->fieldExp = fexp;
        CilOpt_DumpPrintf(0, 3, "cu_IsBitfieldComp: pattern:%dに適合した", pattern);
        return true;
    }
    return false;
}

/* 1.5: b == 1 for an unsigned 1-bit field becomes b != 0. */
CILNode* comp_bitfield_with_one(CILNode* comp)
{
    const int option = opt_mil_gen_cilopt_transform_comp_bitfield_with_one;
    if (!option || !CIL_Op(comp, 1) || !CIL_Op(comp, 2))
        return comp;
    BitfieldComp bc;
    if (!bitfield_comparison(comp, OP_EQ, NEED_ONE_BIT | NEED_UNSIGNED | NEED_ONE, true, &bc) ||
        bc.k.code != code_of(bc.fieldExp))
        return comp;
    CILNode* zero = cu_CreateConstNode(0, ATTR_SIGNED_INT_4);
    if (!zero)
        return comp;
    if (bc.k.code != ATTR_SIGNED_INT_4) {
        CILNode* conv = CIL_NewNode(CIL_CONV);
        if (!conv) {
            MilGen_FreeTree(zero);
            return comp;
        }
        cu_SetAttributeCodeOfCILNode(conv, bc.k.code);
        MilGen_SetOperand(conv, 1, zero);
        zero = conv;
    }
    cu_ReplaceAndFree(bc.k.node, zero);
    cu_SetCompareOp(comp, OP_NE);
    int form = 1;
    CILNode* result = comp;
    CILNode* parent = CIL_Parent(comp);
    /* the value of the test is the field's own value (0 or 1) */
    if (option == 2 && parent && (CIL_Code(parent) == CIL_CONV || CIL_Code(parent) == CIL_ASGN) &&
        code_of(bc.fieldExp) == code_of(comp)) {
        CILNode* field = CIL_DetachNode(bc.fieldExp);
        cu_ReplaceAndFree(comp, field);
        result = field;
        form = 2;
    }
    cu_TraceRewrite(result, "cu_PreTransform_COMP_Bitfield_With_One(1.5)(%d,%d): stmt:%dを変換した", option, form,
                  (int)cu_StatementNumber(result));
    return result;
}

CILNode* pre_visit(CILNode* n)
{
    if (!n)
        return n;
    const int32_t arity = CIL_Arity(n);
    if (arity == CIL_LIST) {
        for (CILNode* e = CIL_ListFirst(n); e;) {
            CILNode* next = CIL_Next(e);
            pre_visit(e);
            e = next;
        }
    } else {
        for (int i = 1; i < arity; ++i)
            pre_visit(CIL_Op(n, i));
    }
    if (CIL_Code(n) == CIL_COMP)
        n = comp_bitfield_with_one(n);
    return n;
}

/* A comparison list (leftmost leaf, then the right operands going up) of the
 * logical operator `logical` whose top is n. */
int chain_of(CILNode* n, int32_t logical, CILNode** out, int most)
{
    CILNode* tops[32];
    int depth = 0;
    CILNode* x = n;
    while (x && CIL_Code(x) == logical && depth < 32) {
        tops[depth++] = x;
        x = CIL_Op(x, 1);
    }
    if (depth == 0 || depth + 1 > most || !x || (x && CIL_Code(x) == logical))
        return 0;
    int count = 0;
    out[count++] = x;
    for (int i = depth - 1; i >= 0; --i)
        out[count++] = CIL_Op(tops[i], 2);
    return count;
}

bool same_unit_disjoint(CuBitfieldExt* all, int count)
{
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < i; ++j)
            if (!cu_SameStorageUnit(all[j].head, all[i].head) || !cu_DisjointBitfields(all[j], all[i]))
                return false;
    return true;
}

/* 30.4 on one chain at n; returns the node in n's slot. */
CILNode* chain_at(CILNode* n, int32_t logical, int32_t op)
{
    const int option = opt_mil_gen_cilopt_transform_consecutive_comp_bitfield_with_const;
    const int least = option == 1 ? 2 : 3;
    CILNode* comps[33];
    const int count = chain_of(n, logical, comps, 32);
    if (count < least)
        return n;
    const bool one_bit_forms = !(logical == CIL_SCOR && op == OP_NE);
    if (logical == CIL_SCOR && op != OP_NE)
        return n;
    CuBitfieldExt all[32];
    for (int i = 0; i < count; ++i) {
        BitfieldComp bc;
        const int needs = (op == OP_NE ? NEED_ZERO : 0) | (one_bit_forms ? NEED_ONE_BIT : 0);
        if (!bitfield_comparison(comps[i], op, needs, false, &bc) || !cu_ExtendBitfield(bc.field, bc.k.value, &all[i]))
            return n;
    }
    if (!same_unit_disjoint(all, count))
        return n;
    CuBitfieldExt merged = all[0];
    for (int i = 1; i < count; ++i)
        cu_MergeBitfield(&merged, all[i]);
    char form;
    CILNode* repl;
    if (logical == CIL_SCOR) {
        form = 'a';
        repl = cu_MakeRegionComparison(merged, OP_NE, 0);
    } else if (op == OP_NE) {
        form = 'b';
        repl = cu_MakeRegionComparison(merged, OP_EQ, 1);
    } else {
        form = 'c';
        repl = cu_MakeRegionComparison(merged, OP_EQ, 2);
    }
    if (!repl)
        return n;
    CIL_SetNodeType(repl, CType(n));
    cu_ReplaceAndFree(n, repl);
    cu_TraceRewrite(repl, "cu_Transform_Consecutive_COMP_Bitfield_With_Const(30.4)(%c): stmt:%dを変換した", form,
                  (int)cu_StatementNumber(repl));
    return repl;
}

/* Looks for chains from the top of the condition down through its logical
 * nodes; a rewritten chain is not looked into again. */
CILNode* chains_in(CILNode* n, int32_t logical, int32_t op)
{
    if (!n || (CIL_Code(n) != CIL_SCAND && CIL_Code(n) != CIL_SCOR))
        return n;
    if (CIL_Code(n) == logical) {
        CILNode* r = chain_at(n, logical, op);
        if (r != n)
            return r;
    }
    for (int i = 1; i <= 2; ++i)
        chains_in(CIL_Op(n, i), logical, op);
    return n;
}

/* 30.8: a test of one field against a constant becomes a masked test of its
 * region. */
CILNode* comp_bitfield_with_const(CILNode* comp)
{
    const int option = opt_mil_gen_cilopt_transform_comp_bitfield_with_const;
    if (!option)
        return comp;
    BitfieldComp bc;
    CILNode* repl = nullptr;
    const int one_bit = opt_mil_gen_cilopt_suppress_optimize_1bitfield ? 0 : 1;
    auto suppressed = [&](const BitfieldComp& b) { return !one_bit && b.field.bitSize == 1; };
    CuBitfieldExt e;
    if (bitfield_comparison(comp, OP_NE, NEED_ZERO, true, &bc)) {
        if (suppressed(bc) || !cu_ExtendBitfield(bc.field, 0, &e))
            return comp;
        repl = cu_MakeRegionComparison(e, OP_NE, 0);
    } else if (option == 1 && bitfield_comparison(comp, OP_EQ, NEED_ZERO, true, &bc)) {
        if (suppressed(bc) || !cu_ExtendBitfield(bc.field, 0, &e))
            return comp;
        repl = cu_MakeRegionComparison(e, OP_EQ, 0);
    } else if (option == 2 && bitfield_comparison(comp, OP_EQ, NEED_UNSIGNED, true, &bc)) {
        if (suppressed(bc) || !cu_ExtendBitfield(bc.field, bc.k.value, &e))
            return comp;
        repl = cu_MakeRegionComparison(e, OP_EQ, 2);
    }
    if (!repl)
        return comp;
    cu_ReplaceAndFree(comp, repl);
    cu_TraceRewrite(repl, "cu_Transform_COMP_Bitfield_With_Const(30.8): stmt:%dを変換した", (int)cu_StatementNumber(repl));
    return repl;
}

/* The 1-bit fields combined by the bit operation `op` (each alone or under
 * a CONV) below n. */
bool bitop_fields(CILNode* n, int32_t op, CuBitfieldExt* all, int* count)
{
    if (!n)
        return false;
    if (CIL_Code(n) == op && cu_IsIntegerCode(code_of(n)))
        return bitop_fields(CIL_Op(n, 1), op, all, count) && bitop_fields(CIL_Op(n, 2), op, all, count);
    CILNode* access = CIL_Code(n) == CIL_CONV ? CIL_Op(n, 1) : n;
    CuBitfield f;
    if (*count >= 32 || !cu_DescribeBitfield(access, false, &f) || f.bitSize != 1)
        return false;
    return cu_ExtendBitfield(f, 0, &all[(*count)++]);
}

/* 30.16: (b1 | b2 | ...) != 0 and, with 2, (b1 & b2 & ...) != 0. */
CILNode* comp_bitop_bitfield_with_zero(CILNode* comp, int32_t op)
{
    const int option = opt_mil_gen_cilopt_transform_comp_bitop_bitfield_with_zero;
    if (!option || (op == CIL_BAND && option < 2))
        return comp;
    if (CIL_Code(comp) != CIL_COMP || code_of(comp) != ATTR_SIGNED_INT_4 || cu_CompareOp(comp) != OP_NE)
        return comp;
    for (int side = 1; side <= 2; ++side) {
        CILNode* x = CIL_Op(comp, side);
        ConstExp k;
        if (!x || !const_exp(CIL_Op(comp, 3 - side), &k) || k.value != 0)
            continue;
        if (CIL_Code(x) == CIL_CONV)
            x = CIL_Op(x, 1);
        if (!x || CIL_Code(x) != op)
            continue;
        CuBitfieldExt all[32];
        int count = 0;
        if (!bitop_fields(x, op, all, &count) || count < 2 || !same_unit_disjoint(all, count))
            continue;
        CuBitfieldExt merged = all[0];
        for (int i = 1; i < count; ++i)
            cu_MergeBitfield(&merged, all[i]);
        CILNode* repl = op == CIL_BOR ? cu_MakeRegionComparison(merged, OP_NE, 0)
                                      : cu_MakeRegionComparison(merged, OP_EQ, 1);
        if (!repl)
            return comp;
        cu_ReplaceAndFree(comp, repl);
        cu_TraceRewrite(repl, "cu_Transform_COMP_BitOpBitfield_With_Zero(30.16)(%d): stmt:%dを変換した",
                      op == CIL_BOR ? 1 : 2, (int)cu_StatementNumber(repl));
        return repl;
    }
    return comp;
}

/* 30.22: b1 = b2 = ... = c (0 or 1) on 1-bit fields of one unit. */
CILNode* const_assign_to_many_bitfields(CILNode* n)
{
    const int option = opt_mil_gen_cilopt_transform_const_assign_to_many_bitfields;
    if (option != 1 && option != 2)
        return n;
    const int least = option == 1 ? 2 : 3;
    const int32_t code = code_of(n);
    CuBitfieldExt all[32];
    int count = 0;
    CILNode* x = n;
    while (x && CIL_Code(x) == CIL_ASGN && code_of(x) == code && count < 32) {
        CuBitfield f;
        if (!cu_DescribeBitfield(CIL_Op(x, 1), false, &f) || f.bitSize != 1 || !cu_ExtendBitfield(f, 0, &all[count]))
            return n;
        ++count;
        x = CIL_Op(x, 2);
    }
    ConstExp k;
    if (count < least || !const_exp(x, &k) || k.code != code || (k.value != 0 && k.value != 1) ||
        !same_unit_disjoint(all, count))
        return n;
    CuBitfieldExt merged = all[0];
    for (int i = 1; i < count; ++i)
        cu_MergeBitfield(&merged, all[i]);
    CILNode* repl = k.value == 0 ? cu_MakeRegionAssignment(merged, CIL_ABAND, 3)
                                 : cu_MakeRegionAssignment(merged, CIL_ABOR, 2);
    if (!repl)
        return n;
    cu_ReplaceAndFree(n, repl);
    cu_TraceRewrite(repl, "cu_Transform_ConstAssign_To_ManyBitfields(30.22)(%d): stmt:%dを変換した", (int)k.value,
                  (int)cu_StatementNumber(repl));
    return repl;
}

/* 30.21: b |= 1 and b &= 0 on a 1-bit field become b = 1 and b = 0. */
CILNode* bitop_const_assign_to_bitfield(CILNode* n)
{
    if (!opt_mil_gen_cilopt_transform_bitop_const_assign_to_bitfield)
        return n;
    const int32_t code = CIL_Code(n);
    if (code != CIL_ABOR && code != CIL_ABAND)
        return n;
    CuBitfield f;
    if (!cu_DescribeBitfield(CIL_Op(n, 1), false, &f) || f.bitSize != 1 || f.code != code_of(n))
        return n;
    ConstExp k;
    if (!const_exp(CIL_Op(n, 2), &k) || k.value != (code == CIL_ABOR ? 1 : 0))
        return n;
    int form = 0;
    if (k.form == 1 && k.code == ATTR_SIGNED_INT_4 && f.code != ATTR_UNSIGNED_INT_4)
        form = 1;
    else if (k.form == 2 && f.code == ATTR_UNSIGNED_INT_4 && k.code == ATTR_UNSIGNED_INT_4 &&
             k.inner == ATTR_SIGNED_INT_4)
        form = 2;
    if (!form)
        return n;
    CILNode* value = cu_CreateConstNode(k.value, f.code);
    CILNode* asgn = CIL_NewNode(CIL_ASGN);
    if (!value || !asgn)
        return n;
    CILNode* target = CIL_DetachNode(CIL_Op(n, 1));
    cu_SetAttributeCodeOfCILNode(asgn, f.code);
    MilGen_SetOperand(asgn, 1, target);
    MilGen_SetOperand(asgn, 2, value);
    cu_ReplaceAndFree(n, asgn);
    cu_TraceRewrite(asgn, "cu_Transform_BitOpConstAssign_To_Bitfield(30.21)(%d)(%d): stmt:%dを変換した",
                  code == CIL_ABOR ? 1 : 2, form, (int)cu_StatementNumber(asgn));
    return asgn;
}


/* 30.14: b = ~b becomes the region store R ^= M. */
CILNode* bitnot_bitfield_assign(CILNode* n)
{
    const int option = opt_mil_gen_cilopt_transform_bitnot_bitfield_assign_to_bitfield;
    if ((option != 1 && option != 2) || CIL_Code(n) != CIL_ASGN)
        return n;
    CuBitfield target;
    if (!cu_DescribeBitfield(CIL_Op(n, 1), true, &target) || (option == 1 && target.bitSize == 1))
        return n;
    CILNode* x = CIL_Op(n, 2);
    if (x && CIL_Code(x) == CIL_CONV && cu_IsIntegerCode(code_of(x)))
        x = CIL_Op(x, 1);
    if (!x || CIL_Code(x) != CIL_BNOT)
        return n;
    CILNode* operand = CIL_Op(x, 1);
    if (operand && CIL_Code(operand) == CIL_CONV)
        operand = CIL_Op(operand, 1);
    CuBitfield source;
    if (!cu_DescribeBitfield(operand, true, &source) || !cu_SameStorageUnit(target, source) ||
        source.member != target.member || !cu_IsSameTree(target.access, source.access))
        return n;
    CuBitfieldExt e;
    if (!cu_ExtendBitfield(target, 0, &e))
        return n;
    CILNode* repl = cu_MakeRegionAssignment(e, CIL_ABXOR, 2);
    if (!repl)
        return n;
    const int64_t before = cu_CountVolatileNodes(n);
    cu_ReplaceAndFree(n, repl);
    cu_VolatileAdjust += cu_CountVolatileNodes(repl) - before;
    cu_TraceRewrite(repl, "cu_Transform_BitNotBitfieldAssign_To_Bitfield(30.14)(%d): stmt:%dを変換した", option,
                  (int)cu_StatementNumber(repl));
    return repl;
}

} // namespace

CILNode* cu_PreTransformCondition(CILNode* cond)
{
    return pre_visit(cond);
}

CILNode* cu_TransformBitfieldChains(CILNode* cond)
{
    const int option = opt_mil_gen_cilopt_transform_consecutive_comp_bitfield_with_const;
    if (option != 1 && option != 2)
        return cond;
    cond = chains_in(cond, CIL_SCOR, OP_NE);
    cond = chains_in(cond, CIL_SCAND, OP_NE);
    return chains_in(cond, CIL_SCAND, OP_EQ);
}

CILNode* cu_TransformBitfieldComparison(CILNode* comp)
{
    comp = comp_bitfield_with_const(comp);
    if (CIL_Code(comp) != CIL_COMP)
        return comp;
    comp = comp_bitop_bitfield_with_zero(comp, CIL_BOR);
    return comp_bitop_bitfield_with_zero(comp, CIL_BAND);
}

CILNode* cu_TransformBitfieldAssignment(CILNode* stmt)
{
    stmt = cu_Transform_ConditionalConstAssign_To_Bitfield(stmt);
    stmt = bitnot_bitfield_assign(stmt);
    stmt = const_assign_to_many_bitfields(stmt);
    return bitop_const_assign_to_bitfield(stmt);
}

/* --- statement runs ---------------------------------------------------------- */

namespace {

/* The one expression of a STMTH, or null. */
CILNode* only_expression(CILNode* stmt)
{
    if (!stmt || CIL_Code(stmt) != CIL_STMTH)
        return nullptr;
    CILNode* e = CIL_ListFirst(stmt);
    return e && !CIL_Next(e) ? e : nullptr;
}

bool simple_variable(const CILNode* n)
{
    return n && CIL_Code(n) == CIL_ID && CSym(n) && cu_IsIntegerCode(code_of(n)) && !is_region_marked(n) &&
           !Sym_Is(CSym(n), TI_IS_BIT_FIELD) && !CHeaderBit(n, 13) && !cu_IsExcludedSymbol(CSym(n));
}

uint32_t all_ones(int32_t size)
{
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

/* Detaches the expressions of the statements after `first` up to `last`. */
void empty_run(CILNode* first, CILNode* last)
{
    if (!first || !last || CIL_Code(first) != CIL_STMTH || CIL_Code(last) != CIL_STMTH) {
        cu_ErrorFlag = true;
        return;
    }
    for (CILNode* s = CIL_Next(first); s; s = CIL_Next(s)) {
        if (CIL_Code(s) != CIL_STMTH) {
            cu_ErrorFlag = true;
            return;
        }
        while (CILNode* e = CIL_ListFirst(s))
            MilGen_FreeTree(CIL_DetachNode(e));
        if (s == last)
            break;
    }
}

/* cu_IsBitOpAssignToSimpleVar: v |= c, c within v's bits. */
bool bitop_assign(CILNode* e, ConstExp* k)
{
    if (!e || CIL_Code(e) != CIL_ABOR || !cu_IsIntegerCode(code_of(e)))
        return false;
    CILNode* v = CIL_Op(e, 1);
    if (!simple_variable(v) || code_of(v) != code_of(e) || !const_exp(CIL_Op(e, 2), k))
        return false;
    const int32_t size = cu_IntCodeSize(code_of(v));
    if (k->value < 0 || (uint64_t)k->value > all_ones(size))
        return false;
    CilOpt_DumpPrintf(0, 3, "cu_IsBitOpAssignToSimpleVar: pattern:%dに適合した", k->form);
    return true;
}

/* 30.13: v |= c1; v |= c2; ... becomes one v |= (c1 | c2 | ...). */
CILNode* consecutive_bitop_assign(CILNode* list)
{
    if (!opt_mil_gen_cilopt_transform_consecutive_bitop_assign_to_simple_var)
        return list;
    for (CILNode* first = CIL_ListFirst(list); first; first = CIL_Next(first)) {
        CILNode* e = only_expression(first);
        ConstExp k;
        if (!bitop_assign(e, &k))
            continue;
        uint64_t value = (uint64_t)k.value;
        CILNode* last = first;
        int count = 1;
        for (CILNode* s = CIL_Next(first); s; s = CIL_Next(s)) {
            CILNode* x = only_expression(s);
            ConstExp kx;
            if (!bitop_assign(x, &kx) || code_of(x) != code_of(e) || !cu_IsSameTree(CIL_Op(x, 1), CIL_Op(e, 1)))
                break;
            value |= (uint64_t)kx.value;
            last = s;
            ++count;
        }
        if (count < 2)
            continue;
        const int32_t code = code_of(CIL_Op(e, 1));
        const uint32_t ones = all_ones(cu_IntCodeSize(code));
        if (value == 0 || value > ones)
            continue;
        CILNode* c = cu_CreateConstNode(cu_IntCodeSigned(code) && value == ones ? -1 : (int64_t)value, code);
        if (!c)
            continue;
        cu_ReplaceAndFree(CIL_Op(e, 2), c);
        if (value == ones) {
            CILNode* asgn = CIL_NewNode(CIL_ASGN);
            if (asgn) {
                CIL_SetNodeType(asgn, CType(e));
                MilGen_SetOperand(asgn, 1, CIL_DetachNode(CIL_Op(e, 1)));
                MilGen_SetOperand(asgn, 2, CIL_DetachNode(CIL_Op(e, 2)));
                cu_ReplaceAndFree(e, asgn);
                e = asgn;
            }
        }
        empty_run(first, last);
        cu_TraceRewrite(e, "cu_Transform_Consecutive_BitOpAssign_To_SimpleVar(30.13): stmt:%d-%dを変換した",
                      (int)cu_StatementNumber(first), (int)cu_StatementNumber(last));
        first = last;
    }
    return list;
}

/* v &= c with v unsigned; the constant side and its value. */
bool bitand_assign(CILNode* e, int64_t* value)
{
    if (!e || CIL_Code(e) != CIL_ABAND || !cu_IsIntegerCode(code_of(e)) || CHeaderBit(e, 17))
        return false;
    CILNode* v = CIL_Op(e, 1);
    CILNode* k = CIL_Op(e, 2);
    if (!simple_variable(v) || CHeaderBit(v, 17) || !k || CHeaderBit(k, 17))
        return false;
    const int32_t vc = code_of(v);
    if (vc != ATTR_UNSIGNED_INT_1 && vc != ATTR_UNSIGNED_INT_2 && vc != ATTR_UNSIGNED_INT_4)
        return false;
    const int32_t kc = code_of(k);
    if (!cu_Fits(code_of(e), kc) || !cu_Fits(kc, ATTR_UNSIGNED_INT_4))
        return false;
    if (CIL_Code(k) == CIL_CNST)
        return cnst_value(k, value);
    if (CIL_Code(k) == CIL_CONV && CIL_Op(k, 1) && CIL_Code(CIL_Op(k, 1)) == CIL_CNST &&
        cu_Fits(code_of(CIL_Op(k, 1)), kc))
        return cnst_value(CIL_Op(k, 1), value);
    return false;
}

/* 5.40: v &= c1; v &= c2; ... becomes one v &= (c1 & c2 & ...). */
CILNode* consecutive_bitand_assign(CILNode* list)
{
    if (!opt_mil_gen_cilopt_transform_consecutive_bitand_assign_to_simple_var)
        return list;
    for (CILNode* first = CIL_ListFirst(list); first; first = CIL_Next(first)) {
        CILNode* e = only_expression(first);
        int64_t v0;
        if (!bitand_assign(e, &v0))
            continue;
        uint32_t value = (uint32_t)v0;
        CILNode* last = first;
        int count = 1;
        for (CILNode* s = CIL_Next(first); s; s = CIL_Next(s)) {
            CILNode* x = only_expression(s);
            int64_t vx;
            if (!bitand_assign(x, &vx) || !cu_IsSameTree(CIL_Op(x, 1), CIL_Op(e, 1)))
                break;
            value &= (uint32_t)vx;
            last = s;
            ++count;
        }
        if (count < 2)
            continue;
        const int32_t side = code_of(CIL_Op(e, 2));
        CILNode* c = cu_CreateConstNode((int64_t)value, ATTR_UNSIGNED_INT_4);
        CILNode* conv = CIL_NewNode(CIL_CONV);
        if (!c || !conv)
            continue;
        cu_SetAttributeCodeOfCILNode(conv, side);
        MilGen_SetOperand(conv, 1, c);
        cu_ReplaceAndFree(CIL_Op(e, 2), conv);
        empty_run(first, last);
        cu_TraceRewrite(e, "cu_Transform_Consecutive_BitAndAssign_To_SimpleVar(5.40): stmt:%d-%dを変換した",
                      (int)cu_StatementNumber(first), (int)cu_StatementNumber(last));
        first = last;
    }
    return list;
}


/* A statement of a run of 30.9: one store of 0 or 1 to a field. */
bool run_store(CILNode* stmt, int option, CuBitfieldExt* out, int64_t* value)
{
    CILNode* e = only_expression(stmt);
    if (!e || CIL_Code(e) != CIL_ASGN || !cu_IsIntegerCode(code_of(e)))
        return false;
    CuBitfield f;
    ConstExp k;
    if (!cu_DescribeBitfield(CIL_Op(e, 1), false, &f) || !const_exp(CIL_Op(e, 2), &k) ||
        (k.value != 0 && k.value != 1))
        return false;
    const bool zero_wide = (option == 1 || option == 3) && k.value == 0;
    if (f.bitSize != 1 && !zero_wide)
        return false;
    *value = k.value;
    return cu_ExtendBitfield(f, 0, out);
}

/* 30.9: consecutive stores of 0 and 1 to fields of one unit become one
 * masked store setting the 1s and one clearing the 0s. */
CILNode* consecutive_const_assign_to_bitfield(CILNode* list)
{
    const int option = opt_mil_gen_cilopt_transform_consecutive_const_assign_to_bitfield;
    if (option < 1 || option > 4)
        return list;
    const int least = option == 1 ? 2 : option == 4 ? 3 : 1;
    for (CILNode* first = CIL_ListFirst(list); first; first = CIL_Next(first)) {
        CuBitfieldExt all[32];
        int64_t values[32];
        int count = 0;
        CILNode* last = nullptr;
        for (CILNode* s = first; s && count < 32; s = CIL_Next(s)) {
            if (!run_store(s, option, &all[count], &values[count]))
                break;
            bool fits = true;
            for (int j = 0; j < count && fits; ++j)
                fits = cu_SameStorageUnit(all[0].head, all[count].head) && cu_DisjointBitfields(all[j], all[count]);
            if (!fits)
                break;
            last = s;
            ++count;
        }
        if (!count)
            continue;
        CuBitfieldExt set, clear;
        int sets = 0, clears = 0;
        for (int i = 0; i < count; ++i) {
            CuBitfieldExt& group = values[i] ? set : clear;
            int& n = values[i] ? sets : clears;
            if (n++ == 0)
                group = all[i];
            else
                cu_MergeBitfield(&group, all[i]);
        }
        if (sets < least && clears < least)
            continue;
        if (sets && clears && count < 2)
            continue;
        CILNode* a = sets ? cu_MakeRegionAssignment(set, CIL_ABOR, 2) : cu_MakeRegionAssignment(clear, CIL_ABAND, 3);
        CILNode* b = sets && clears ? cu_MakeRegionAssignment(clear, CIL_ABAND, 3) : nullptr;
        if (!a || (sets && clears && !b)) {
            if (a)
                MilGen_FreeTree(a);
            if (b)
                MilGen_FreeTree(b);
            continue;
        }
        cu_ReplaceAndFree(only_expression(first), a);
        if (last != first)
            empty_run(first, last);
        if (b)
            CIL_ListAppend(CIL_Next(first), b);
        CilOpt_DumpPrintf(0, 1, "cu_Transform_Consecutive_ConstAssign_To_Bitfield(30.9): stmt:%d-%dを変換した",
                          (int)cu_StatementNumber(first), (int)cu_StatementNumber(last));
        CilOpt_DumpTree(0, 2, a);
        if (b)
            CilOpt_DumpTree(0, 2, b);
        first = last;
    }
    return list;
}
} // namespace

CILNode* cu_TransformStatementRuns(CILNode* list)
{
    if (!list || CIL_Code(list) != CIL_OPLST)
        return list;
    list = consecutive_const_assign_to_bitfield(list);
    list = consecutive_bitop_assign(list);
    return consecutive_bitand_assign(list);
}

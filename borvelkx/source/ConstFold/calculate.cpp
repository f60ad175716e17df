/*
 * Constant arithmetic of the middle-level optimizer, and the type and
 * constant utilities it rests on.  Floating values are computed by the
 * target constant arithmetic (integers only, honouring the target's rounding
 * and denormal settings), so no host floating-point exception can arise and
 * a folded value is bit for bit what the target computes.
 */
#include "ConstFold/calculate.h"

#include <cstring>

#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/arith.h"

// Nonzero lets CalculateBinary fold some integer results that wrap around. ConstantFoldingInScope
// sets it for the length of its walk; signed four-byte and all 8-byte arithmetic ignore it.
int32_t FoldOverflowingConstants;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/calculate", line, 1, text, nullptr); }

// The constant readers below go through this check, so a null node, a node of another kind or a
// missing dictionary entry ends in a logical error and never returns a null pointer.
const Csym* csym_of(const ILNode* c)
{
    if (!c)
        fail(__LINE__, "入力が NULLである。");
    if (IL_Kind(c) != IL_CONST)
        fail(__LINE__, "CONSTノードでない。");
    const Csym* k = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
    if (!k)
        fail(__LINE__, "辞書に定数値がない。");
    return k;
}

bool is_signed_code(int32_t code)
{
    return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 ||
           code == ATTR_SIGNED_INT_8;
}

// The bytes are joined with the lowest first, by shifts, so the host's byte order plays no part:
// bytes 01 02 of a two-byte constant give 0x0201. Missing high bytes read as zero, and only the
// first eight bytes of a wider constant are taken.
uint64_t raw_of(const Csym* k)
{
    unsigned char b[8] = {0};
    std::memcpy(b, k->ConstValue, k->ByteSize < 8 ? (size_t)k->ByteSize : 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

/* The constant's integer value extended by its own signedness. */
int64_t int_value(const Csym* k)
{
    const int32_t code = Csym_AttrCode(k);
    uint64_t v = raw_of(k);
    const int bits = 8 * (k->ByteSize < 8 ? k->ByteSize : 8);
    // The test keeps the shifts below 64, where they would be undefined. A one-byte 0xFF has bit 7
    // set: as a signed constant the upper bits are filled and it gives -1, as an unsigned one it
    // gives 255.
    if (bits < 64) {
        v &= (1ull << bits) - 1;
        if (is_signed_code(code) && ((v >> (bits - 1)) & 1))
            v |= ~((1ull << bits) - 1);
    }
    return (int64_t)v;
}

uint32_t float_bits(const Csym* k) { return (uint32_t)raw_of(k); }
uint64_t double_bits(const Csym* k) { return raw_of(k); }

/* The target arithmetic keeps a double as two words, most significant first. */
void to_cell(uint64_t d, uint32_t cell[2])
{
    cell[0] = (uint32_t)(d >> 32);
    cell[1] = (uint32_t)d;
}
uint64_t from_cell(const uint32_t cell[2]) { return ((uint64_t)cell[0] << 32) | cell[1]; }

int32_t const_code(const ILNode* c) { return NodeAttrCode(c); }

bool node_is_pointer(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

int32_t node_size(const ILNode* n) { return Attr_ByteSize(IL_GetNodeType(n)); }

// Only the signed attribute is tested, not the kind, so a type without that attribute counts as
// unsigned whatever else it is.
bool node_is_unsigned_int(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    return (t.Attribute & ATTRIB_IS_SIGNED) == 0;
}

// MakeCsymOfValue brings v into the form kept for the code, so callers may pass a value with
// either sign or zero extension.
ILNode* int_result(int32_t code, int64_t v) { return MakeConstNodeOfCsym(MakeCsymOfValue(code, (uint64_t)v), code); }

/* Unsigned arithmetic of the target's width: false where the result is not
 * folded (a division by zero, an overflow unless `wrap`, a remainder unless
 * `with_mod`, another operation). */
template <typename U>
bool unsigned_arith(int32_t op, U x, U y, bool wrap, bool with_mod, U* r)
{
    switch (op) {
    case IL_ADD:
        *r = x + y;
        // A sum that wrapped is smaller than its operands: in 32 bits 4294967295 + 1 gives 0,
        // which fails both tests.
        return wrap || (*r >= x && *r >= y);
    case IL_SUB:
        *r = x - y;
        // The difference is below zero, and so wraps, exactly when x is less than y.
        return wrap || x >= y;
    case IL_MUL:
        *r = x * y;
        // Dividing the product back exposes a wrap: in 32 bits 65536 * 65536 gives 0, and 0 /
        // 65536 is not 65536. Testing y == 0 first keeps this check from dividing by zero.
        return wrap || y == 0 || *r / y == x;
    case IL_DIV:
        if (y == 0)
            return false;
        *r = x / y;
        return true;
    case IL_MOD:
        if (!with_mod || y == 0)
            return false;
        *r = x % y;
        return true;
    default: return false;
    }
}

} // namespace

// Depends on the numbering of the codes: 1 to 6 and the two 8-byte codes. Code 7 is not accepted
// here, though IsIntTypeUpTo4Bytes accepts it.
bool IsIntegerAttrCode(int32_t code) { return (code >= 1 && code <= 6) || code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8; }

int32_t NodeAttrCode(const ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    // The pointer flag is tested before anything else, so a pointer gets ATTR_POINTER whatever the
    // remaining type bits say.
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
}

int32_t AttrByteSize(int32_t code)
{
    static const int32_t sizes[ATTR_CODE_COUNT] = {0, 1, 1, 2, 2, 4, 4, 4, 8, 4, 8, 16, 8, 16, 32, 0, 0, 16, 8, 2, 4, 4, 8, 0};
    // The pointer's size comes from PointerSize at run time and not from the table. A code outside
    // the table gives 0, as does one whose entry is 0.
    if (code == ATTR_POINTER)
        return PointerSize;
    return code >= 0 && code < ATTR_CODE_COUNT ? sizes[code] : 0;
}

bool IsIntTypeUpTo4Bytes(int32_t code) { return code >= 1 && code <= 7; }

// Gives the type in which a and b are combined. The operands must already have the same kind, and
// floating or complex ones the same code; otherwise the compiler stops, because a conversion node
// should have been placed before.
int32_t DecideResultType(const ILNode* a, const ILNode* b)
{
    const TypePair ta = IL_GetNodeType(a), tb = IL_GetNodeType(b);
    const int32_t ka = Attr_KindOfTypeCode(ta.TypeCode), kb = Attr_KindOfTypeCode(tb.TypeCode);
    if (ka != kb)
        fail(__LINE__, "これらの演算には，型変換が必要である。");
    if (ka == ATTR_KIND_INTEGER) {
        const bool pa = node_is_pointer(a), pb = node_is_pointer(b);
        // Two pointers combine to a signed integer of the pointer's size, while a pointer with an
        // integer remains a pointer. CalculateNegate passes the same node twice, so a pointer
        // there comes out as an integer as well.
        if (pa && pb)
            return node_size(a) == 8 ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        if (pa || pb)
            return ATTR_POINTER;
        const int32_t sa = node_size(a), sb = node_size(b);
        // With promotion on, no type narrower than four bytes leaves this function for integers.
        if (sa < 4 && sb < 4 && opt_mopt_integral_promotion)
            return ATTR_SIGNED_INT_4;
        // The wider operand decides, and at equal width an unsigned one wins. Signed and unsigned
        // four-byte operands give unsigned four-byte, while signed 8-byte with unsigned four-byte
        // gives signed 8-byte.
        const ILNode* d = sa > sb ? a : sb > sa ? b : (node_is_unsigned_int(a) ? a : b);
        return NodeAttrCode(d);
    }
    if (ka == ATTR_KIND_FLOAT || ka == ATTR_KIND_COMPLEX) {
        const int32_t ca = NodeAttrCode(a), cb = NodeAttrCode(b);
        if (ca != cb)
            fail(__LINE__, "これらの演算には，型変換が必要である。");
        return ca;
    }
    fail(__LINE__, "この型の演算は，未サポートである。");
}

// Chooses the deciding operand as DecideResultType does. Below four bytes the answer is signed
// whatever the attribute, since every such value fits a signed four-byte integer.
int32_t WiderOperandIsSigned(const ILNode* a, const ILNode* b)
{
    const int32_t sa = node_size(a), sb = node_size(b);
    const ILNode* d = sa > sb ? a : sb > sa ? b : (node_is_unsigned_int(a) ? a : b);
    if (node_size(d) < 4)
        return 1;
    return node_is_unsigned_int(d) ? 0 : 1;
}

// Unlike DecideResultType, this does not stop on mismatched kinds: ATTR_OTHER makes
// CalculateCompare decline.
int32_t DecideCompareType(const ILNode* a, const ILNode* b)
{
    const int32_t ka = Attr_KindOfTypeCode(IL_GetNodeType(a).TypeCode), kb = Attr_KindOfTypeCode(IL_GetNodeType(b).TypeCode);
    if (ka == ATTR_KIND_INTEGER && kb == ATTR_KIND_INTEGER) {
        const int32_t sa = node_size(a), sb = node_size(b);
        const ILNode* d = sa > sb ? a : sb > sa ? b : (node_is_unsigned_int(a) ? a : b);
        if (node_is_pointer(d))
            return ATTR_POINTER;
        // Both operands are then narrower than four bytes, and signed four-byte holds all their
        // values, so this does not depend on the promotion option.
        if (node_size(d) < 4)
            return ATTR_SIGNED_INT_4;
        return NodeAttrCode(d);
    }
    // A mixed pair of float and double is compared as double; CalculateCompare widens the float
    // operand.
    if (ka == ATTR_KIND_FLOAT && kb == ATTR_KIND_FLOAT)
        return NodeAttrCode(a) == ATTR_FLOAT_4 && NodeAttrCode(b) == ATTR_FLOAT_4 ? ATTR_FLOAT_4 : ATTR_FLOAT_8;
    return ATTR_OTHER;
}

int32_t GetIntValueOfConst(const ILNode* c)
{
    const Csym* k = csym_of(c);
    if (Csym_Type(k) != ATTR_KIND_INTEGER)
        fail(__LINE__, "整数のCONSTノードでない。");
    if (k->ByteSize > 8)
        fail(__LINE__, "8バイトより大きい定数である。");
    // Only the low 32 bits are returned. An unsigned 4294967295 therefore comes back as -1, and
    // callers that want the unsigned value cast the result to uint32_t.
    return (int32_t)int_value(k);
}

int32_t GetInt4ValueOfConst(const ILNode* c) { return GetIntValueOfConst(c); }

// The value keeps its full width: an unsigned four-byte 4294967295 stays positive here, unlike in
// GetIntValueOfConst.
int64_t GetInt8ValueOfConst(const ILNode* c)
{
    const Csym* k = csym_of(c);
    if (Csym_Type(k) != ATTR_KIND_INTEGER)
        fail(__LINE__, "整数のCONSTノードでない。");
    return int_value(k);
}

// Accepts only the integer codes up to four bytes; any other code is a logical error and not a
// false, so callers must sort out the type first.
bool IsValueInIntRange(int64_t v, int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return v >= -128 && v <= 127;
    case ATTR_UNSIGNED_INT_1: return v >= 0 && v <= 255;
    case ATTR_SIGNED_INT_2: return v >= -32768 && v <= 32767;
    case ATTR_UNSIGNED_INT_2: return v >= 0 && v <= 65535;
    case ATTR_SIGNED_INT_4: return v >= INT32_MIN && v <= INT32_MAX;
    case ATTR_UNSIGNED_INT_4: return v >= 0 && v <= (int64_t)UINT32_MAX;
    default: fail(__LINE__, "4バイト以下の整数型以外の入力である。");
    }
}

ILNode* MakeConstNodeOfCsym(const Csym* k, int32_t code)
{
    ILNode* n = IL_NewNode(IL_CONST);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, k);
    // The node takes its type from the dictionary constant, not from code. The code matters only
    // for a pointer, whose flag is added because its constant is kept as a plain integer.
    const TypePair t = Dict_GetAttr(&k->Attribute);
    uint32_t tc = t.TypeCode;
    if (code == ATTR_POINTER)
        tc |= TYPECODE_IS_POINTER;
    IL_SetNodeType(n, t.Attribute, tc);
    return n;
}

namespace {

/* An integer code's value in the form its constant keeps: the types up to four
 * bytes but the unsigned one as a signed 32-bit value widened, the unsigned one
 * as its 32 bits, the 8-byte types whole.  False for another code. */
bool int_bits_of(int32_t code, uint64_t raw, uint64_t* bits)
{
    // With raw 0x80000000 a signed four-byte code gives 0xFFFFFFFF80000000, and the unsigned one
    // gives 0x80000000. One form for each value matters because these bits are the key of the
    // dictionary lookup.
    if (code >= 1 && code <= 5)
        *bits = (uint64_t)(int64_t)(int32_t)(uint32_t)raw;
    else if (code == ATTR_UNSIGNED_INT_4)
        *bits = (uint32_t)raw;
    else if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
        *bits = raw;
    else
        return false;
    return true;
}

} // namespace

ILNode* MakeIntConstNode(int32_t code, uint64_t bits, IntConstType type)
{
    /* an address constant is kept as the unsigned integer of the pointer's width */
    const int32_t lookup = code == ATTR_POINTER ? (PointerSize == 8 ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4) : code;
    Csym* c = Dict_LookupIntConst(lookup, (uint32_t)bits, (uint32_t)(bits >> 32));
    // The two modes differ only in where the node's type comes from: the dictionary constant here,
    // PE_TypeOfCode(code) below.
    if (type == INT_CONST_TYPE_OF_CONSTANT)
        return MakeConstNodeOfCsym(c, code);
    ILNode* n = IL_NewNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

ILNode* MakeConstNodeOfAttr(int32_t code, int64_t value)
{
    if (uint64_t bits; int_bits_of(code, (uint64_t)value, &bits))
        return MakeIntConstNode(code, bits, INT_CONST_TYPE_OF_CONSTANT);
    return int_result(code, value); /* a floating code: the value is its pattern */
}

bool IsDisplacementInRangeForAttr(int32_t code, int64_t d)
{
    // The range starts out empty, so a code that no branch names rejects every displacement, even
    // 0.
    int64_t low = 0, high = -1;
    // The limits depend on the type as well as on the target: without the ppc option, 8190 is
    // accepted for code 5 but refused for an 8-byte integer, whose limit is 8187.
    if (!opt_mopt_ppc) {
        if (code >= 1 && code <= 4)
            low = -16, high = 15;
        else if (code == 5 || code == 6)
            low = -8192, high = 8191;
        else if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
            low = -8188, high = 8187;
        else if (code >= 9 && code <= 14)
            opt_mopt_pa20 ? (low = -8192, high = 8191) : (low = -16, high = 15);
    } else {
        // The strict setting narrows the range, down to 0 alone for codes 9 to 14. For the 8-byte
        // integers the 64-bit instruction option is tested first and overrides it.
        if (code >= 1 && code <= 6)
            opt_mopt_strict_kxe_disp ? (low = 0, high = 60) : (low = -32768, high = 32767);
        else if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
            opt_mopt_64bit_inst ? (low = -32768, high = 32767)
                                : opt_mopt_strict_kxe_disp ? (low = 0, high = 60) : (low = -32764, high = 32763);
        else if (code >= 9 && code <= 14)
            opt_mopt_strict_kxe_disp ? (low = 0, high = 0) : (low = -32768, high = 32767);
    }
    return low <= d && d <= high;
}

/* --- the dictionary constants of results ----------------------------------- */

Csym* MakeCsymOfValue(int32_t code, uint64_t raw)
{
    // Integers of every width are normalised and looked up, so the upper bits of raw need no
    // preparation by the caller.
    if (uint64_t bits; int_bits_of(code, raw, &bits))
        return Dict_LookupIntConst(code, (uint32_t)bits, (uint32_t)(bits >> 32));
    if (code == ATTR_FLOAT_4) {
        // The dictionary takes a double; every finite float is exactly representable as one, so
        // widening it loses nothing. The pattern is copied with memcpy because a cast of the
        // integer would convert its value.
        float f;
        const uint32_t bits = (uint32_t)raw;
        std::memcpy(&f, &bits, 4);
        return Dict_LookupFloatConst(code, (double)f);
    }
    if (code == ATTR_FLOAT_8) {
        double d;
        std::memcpy(&d, &raw, 8);
        return Dict_LookupFloatConst(code, d);
    }
    static const int32_t sizes[ATTR_CODE_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 8, 16, 32, 0, 0, 0, 0, 2, 4, 4, 8, 0};
    // A zero entry marks a code that this function cannot build. The check also keeps a code
    // outside the table from being used as an index.
    if (code < 0 || code >= ATTR_CODE_COUNT || !sizes[code])
        fail(__LINE__, "対象外の型が指定された。");
    /* never looked up: a new constant every time */
    Csym* k = Dict_NewCsym(code, sizes[code]);
    // At most eight bytes can come from raw, so the rest of a wider constant stays as Dict_NewCsym
    // left it. A two-byte code copies just its two low bytes.
    const size_t copy = code == ATTR_FLOAT_16 ? 8 : (code == ATTR_COMPLEX_32 ? 16 : (size_t)sizes[code]);
    unsigned char bytes[8];
    // The bytes are laid out lowest first, the order in which raw_of reads them back.
    for (int i = 0; i < 8; ++i)
        bytes[i] = (unsigned char)(raw >> (8 * i));
    std::memcpy(k->ConstValue, bytes, copy < 8 ? copy : 8);
    LinkCsym(k);
    return k;
}

// Puts k at the head of its chain without looking for it there. A constant that is already linked
// must not be passed: if it were the head, its Next would point to itself and the chain would
// never end. RegisterCsym makes that check.
void LinkCsym(Csym* k)
{
    const int32_t kind = Csym_Type(k);
    if (kind == ATTR_KIND_INTEGER || kind == ATTR_KIND_FIXED || kind == ATTR_KIND_ACCUM) {
        k->Next = Dict_CurrentUnit->int_csym_chain;
        Dict_CurrentUnit->int_csym_chain = k;
        // Only integers of four and 8 bytes are entered in the hash, which is why RegisterCsym
        // searches the hash for these and the chain for the rest.
        if (kind == ATTR_KIND_INTEGER && (k->ByteSize == 4 || k->ByteSize == 8))
            Dict_MoveCsymHash(k);
    } else {
        k->Next = Dict_CurrentUnit->float_csym_chain;
        Dict_CurrentUnit->float_csym_chain = k;
    }
}

// The result may be another constant than k, so callers must go on with the returned pointer.
Csym* RegisterCsym(Csym* k)
{
    const int32_t kind = Csym_Type(k);
    if (kind == ATTR_KIND_INTEGER && (k->ByteSize == 4 || k->ByteSize == 8)) {
        if (Dict_IsCsymHashed(k))
            return k;
        // An equal constant found in the dictionary takes the place of k, which is then left
        // unlinked.
        if (Csym* same = Dict_FindCsym(k))
            return same;
        LinkCsym(k);
        return k;
    }
    Csym* chain = (kind == ATTR_KIND_INTEGER || kind == ATTR_KIND_FIXED || kind == ATTR_KIND_ACCUM)
                      ? Dict_CurrentUnit->int_csym_chain
                      : Dict_CurrentUnit->float_csym_chain;
    // Here k is recognised by its address and not by its value. That prevents a second linking,
    // but constants of equal value can stand in the chain side by side.
    for (Csym* c = chain; c; c = c->Next)
        if (c == k)
            return k;
    LinkCsym(k);
    return k;
}

/* --- floating arithmetic ---------------------------------------------------- */

int32_t CalculateFloat(uint32_t a, uint32_t b, int32_t op, uint32_t* r)
{
    // A nonzero status tells the callers in this file to leave the operation unfolded; an
    // operation not listed returns 1 and does not write *r. Negation ignores b.
    switch (op) {
    case IL_ADD: return Cns_AddFloat(&a, &b, r);
    case IL_SUB: return Cns_SubFloat(&a, &b, r);
    case IL_MUL: return Cns_MulFloat(&a, &b, r);
    case IL_DIV: return Cns_DivFloat(&a, &b, r);
    case IL_MINUS: return Cns_NegFloat(&a, r);
    default: return 1;
    }
}

// Works as CalculateFloat does, with the operands split into two words for the target routines.
// For a listed operation *r is written even when the status is nonzero, so the status has to be
// tested first.
int32_t CalculateDouble(uint64_t a, uint64_t b, int32_t op, uint64_t* r)
{
    uint32_t ca[2], cb[2], cr[2] = {0, 0};
    to_cell(a, ca);
    to_cell(b, cb);
    int32_t status;
    switch (op) {
    case IL_ADD: status = Cns_AddDouble(ca, cb, cr); break;
    case IL_SUB: status = Cns_SubDouble(ca, cb, cr); break;
    case IL_MUL: status = Cns_MulDouble(ca, cb, cr); break;
    case IL_DIV: status = Cns_DivDouble(ca, cb, cr); break;
    case IL_MINUS: status = Cns_NegDouble(ca, cr); break;
    default: return 1;
    }
    *r = from_cell(cr);
    return status;
}

// Each relation has its own target routine instead of one three-way result, because unordered
// operands such as NaN are neither less, equal nor greater. *result is brought to 0 or 1 and is
// valid only with status 0.
int32_t CompareFloat(uint32_t a, uint32_t b, int32_t condition, int32_t* result)
{
    int64_t r = 0;
    int32_t status;
    switch (condition) {
    case COND_GT: status = Cns_GtFloat(&a, &b, &r); break;
    case COND_LT: status = Cns_LtFloat(&a, &b, &r); break;
    case COND_NE: status = Cns_NeFloat(&a, &b, &r); break;
    case COND_EQ: status = Cns_EqFloat(&a, &b, &r); break;
    case COND_GE: status = Cns_GeFloat(&a, &b, &r); break;
    case COND_LE: status = Cns_LeFloat(&a, &b, &r); break;
    default: return 1;
    }
    *result = r != 0;
    return status;
}

// Both values must already be double patterns; CalculateCompare widens a float operand before it
// calls this.
int32_t CompareDouble(uint64_t a, uint64_t b, int32_t condition, int32_t* result)
{
    uint32_t ca[2], cb[2];
    to_cell(a, ca);
    to_cell(b, cb);
    int64_t r = 0;
    int32_t status;
    switch (condition) {
    case COND_GT: status = Cns_GtDouble(ca, cb, &r); break;
    case COND_LT: status = Cns_LtDouble(ca, cb, &r); break;
    case COND_NE: status = Cns_NeDouble(ca, cb, &r); break;
    case COND_EQ: status = Cns_EqDouble(ca, cb, &r); break;
    case COND_GE: status = Cns_GeDouble(ca, cb, &r); break;
    case COND_LE: status = Cns_LeDouble(ca, cb, &r); break;
    default: return 1;
    }
    *result = r != 0;
    return status;
}

// s must be exactly -1, 0 or 1, since the tests compare with these values: 2 would not satisfy
// COND_GT. GE and LE are written as the negation of the opposite order.
bool ConditionHolds(int32_t condition, int32_t s)
{
    switch (condition) {
    case COND_GT: return s == 1;
    case COND_LT: return s == -1;
    case COND_NE: return s != 0;
    case COND_EQ: return s == 0;
    case COND_GE: return s != -1;
    case COND_LE: return s != 1;
    default: fail(__LINE__, "不正な条件コードが入力された。");
    }
}

/* --- the operations --------------------------------------------------------- */

ILNode* CalculateBinary(int32_t n, int32_t op, const ILNode* a, const ILNode* b)
{
    // n is the type code of the node being folded and t the type its operands call for. They must
    // agree, or be reconciled by an option below; a null result means that the operation stays in
    // the tree.
    int32_t t = DecideResultType(a, b);
    const int32_t ca = const_code(a), cb = const_code(b);
    if (opt_mopt_pointer_is_unsigned_4byte &&
        ((t == ATTR_UNSIGNED_INT_4 && n == ATTR_POINTER) || (t == ATTR_POINTER && n == ATTR_UNSIGNED_INT_4))) {
        // An address and an unsigned four-byte integer are calculated as the integer, so the
        // constant made is an integer and not a pointer.
        t = ATTR_UNSIGNED_INT_4;
    } else if (opt_mopt_folding_for_signed_unsigned_int &&
               ((t == ATTR_SIGNED_INT_4 || t == ATTR_UNSIGNED_INT_4) && (n == ATTR_SIGNED_INT_4 || n == ATTR_UNSIGNED_INT_4) &&
                (t == ATTR_UNSIGNED_INT_4 || n == ATTR_UNSIGNED_INT_4))) {
        // Signed and unsigned four-byte types differ only in how the same 32 bits are read, so
        // with this option a pair containing an unsigned one is calculated as unsigned.
        t = ATTR_UNSIGNED_INT_4;
    } else if (opt_mopt_folding_for_signed_unsigned_long_long &&
               ((t == ATTR_SIGNED_INT_8 || t == ATTR_UNSIGNED_INT_8) && (n == ATTR_SIGNED_INT_8 || n == ATTR_UNSIGNED_INT_8) &&
                (t == ATTR_UNSIGNED_INT_8 || n == ATTR_UNSIGNED_INT_8))) {
        t = ATTR_UNSIGNED_INT_8;
    } else if (t != n) {
        return nullptr;
    }
    // Consulted only for the types below four bytes; the unsigned cases work out their own wrap
    // rule, and the signed four-byte and 8-byte cases never accept an overflow.
    const bool wrap_allowed = opt_mopt_folding_for_overflow_exp || FoldOverflowingConstants;
    switch (t) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: {
        if (!opt_mopt_folding_for_char_short)
            return nullptr;
        // Reached only with integral promotion off, as DecideResultType otherwise gives a
        // four-byte type.
        const int32_t x = GetIntValueOfConst(a), y = GetIntValueOfConst(b);
        int64_t r;
        switch (op) {
        case IL_ADD: r = (int32_t)((uint32_t)x + (uint32_t)y); break;
        case IL_SUB: r = (int32_t)((uint32_t)x - (uint32_t)y); break;
        // Multiplying as unsigned avoids undefined signed overflow: 65535 * 65535 exceeds a signed
        // 32-bit value and becomes -131071, which the range check below then refuses for the
        // unsigned two-byte type.
        case IL_MUL: r = (int32_t)((uint32_t)x * (uint32_t)y); break;
        case IL_DIV:
        case IL_MOD:
            // Division by zero and INT32_MIN / -1 are undefined in C++ and would fail in the
            // compiler itself, so they are kept out before the division.
            if (y == 0 || (x == INT32_MIN && y == -1))
                return nullptr;
            r = op == IL_DIV ? x / y : x % y;
            break;
        default: return nullptr;
        }
        // The arithmetic was done in 32 bits, so the result is checked against the narrow type:
        // 100 + 100 gives 200, outside a signed byte, and is folded only if wrapping is allowed.
        if (!wrap_allowed && !IsValueInIntRange(r, t))
            return nullptr;
        return int_result(t, r);
    }
    case ATTR_SIGNED_INT_4: {
        const int32_t x = GetInt4ValueOfConst(a), y = GetInt4ValueOfConst(b);
        int32_t flag = 0, r = 0;
        switch (op) {
        case IL_ADD: Ovf_AddInt(&flag, &r, x, y); break;
        case IL_SUB: Ovf_SubInt(&flag, &r, x, y); break;
        case IL_MUL: Ovf_MulInt(&flag, &r, x, y); break;
        case IL_DIV: Ovf_DivInt(&flag, &r, x, y); break;
        case IL_MOD: Ovf_ModInt(&flag, &r, x, y); break;
        default: return nullptr;
        }
        // A raised flag stops the fold whatever the overflow options say.
        if (flag)
            return nullptr;
        return int_result(t, r);
    }
    case ATTR_UNSIGNED_INT_4: {
        if (!opt_mopt_folding_for_unsigned_int)
            return nullptr;
        // The result type alone is not enough: unless the option mixes signedness, both operands
        // must themselves be unsigned four-byte, so a narrower or signed operand prevents the
        // fold.
        if (!opt_mopt_folding_for_signed_unsigned_int && (ca != ATTR_UNSIGNED_INT_4 || cb != ATTR_UNSIGNED_INT_4))
            return nullptr;
        // The cast restores the unsigned value that GetIntValueOfConst returned as negative:
        // 4294967295 arrives as -1 and becomes 4294967295 again.
        const uint32_t x = (uint32_t)GetIntValueOfConst(a), y = (uint32_t)GetIntValueOfConst(b);
        // The scope walk's flag is not sufficient by itself here; a second option must agree
        // before a wrapped unsigned result is accepted.
        const bool wrap = opt_mopt_folding_for_overflow_exp ||
                          (FoldOverflowingConstants && opt_mopt_constant_folding_in_scope_for_overflow_unsigned_int_exp);
        uint32_t r;
        if (!unsigned_arith(op, x, y, wrap, true, &r))
            return nullptr;
        return int_result(t, (int64_t)r);
    }
    case ATTR_SIGNED_INT_8: {
        const int64_t x = GetInt8ValueOfConst(a), y = GetInt8ValueOfConst(b);
        int32_t flag = 0;
        int64_t r = 0;
        switch (op) {
        case IL_ADD: Ovf_AddInt64(&flag, &r, x, y); break;
        case IL_SUB: Ovf_SubInt64(&flag, &r, x, y); break;
        case IL_MUL: Ovf_MulInt64(x, y, &flag, nullptr, &r); break;
        case IL_DIV: Ovf_DivInt64(x, y, &flag, nullptr, &r); break;
        default: return nullptr; /* MOD included */
        }
        if (flag)
            return nullptr;
        return int_result(t, r);
    }
    case ATTR_UNSIGNED_INT_8: {
        if (!opt_mopt_folding_for_unsigned_long_long)
            return nullptr;
        if (!opt_mopt_folding_for_signed_unsigned_long_long && (ca != ATTR_UNSIGNED_INT_8 || cb != ATTR_UNSIGNED_INT_8))
            return nullptr;
        const uint64_t x = (uint64_t)GetInt8ValueOfConst(a), y = (uint64_t)GetInt8ValueOfConst(b);
        // The scope walk's flag is not looked at for this type, so only the general overflow
        // option allows a wrap.
        const bool wrap = opt_mopt_folding_for_overflow_exp;
        uint64_t r;
        // The remainder is switched off by the fourth argument, so MOD stays unfolded as it does
        // for the signed 8-byte type.
        if (!unsigned_arith(op, x, y, wrap, false, &r))
            return nullptr;
        return int_result(t, (int64_t)r);
    }
    case ATTR_FLOAT_4: {
        uint32_t r = 0;
        // The operands pass as bit patterns and never as host floats; a nonzero status leaves the
        // operation for run time.
        if (CalculateFloat(float_bits(csym_of(a)), float_bits(csym_of(b)), op, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    case ATTR_FLOAT_8: {
        uint64_t r = 0;
        if (CalculateDouble(double_bits(csym_of(a)), double_bits(csym_of(b)), op, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    default:
        return nullptr;
    }
}

// Returns whether the comparison could be decided. *out is written only on the way to true, so on
// false the caller's value is untouched.
bool CalculateCompare(const ILNode* a, const ILNode* b, int32_t condition, int32_t* out)
{
    const int32_t t = DecideCompareType(a, b);
    int32_t s;
    switch (t) {
    case ATTR_SIGNED_INT_4: {
        const int32_t x = GetInt4ValueOfConst(a), y = GetInt4ValueOfConst(b);
        // The order comes from two comparisons and not from x - y, which could overflow for
        // operands far apart.
        s = x > y ? 1 : x < y ? -1 : 0;
        break;
    }
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: {
        if (!opt_mopt_conditional_elimination_for_unsigned_int)
            return false;
        // The casts decide the order: 4294967295 is read as -1 and would otherwise sort below 1.
        const uint32_t x = (uint32_t)GetInt4ValueOfConst(a), y = (uint32_t)GetInt4ValueOfConst(b);
        s = x > y ? 1 : x < y ? -1 : 0;
        break;
    }
    case ATTR_SIGNED_INT_8: {
        const int64_t x = GetInt8ValueOfConst(a), y = GetInt8ValueOfConst(b);
        s = x > y ? 1 : x < y ? -1 : 0;
        break;
    }
    case ATTR_UNSIGNED_INT_8: {
        if (!opt_mopt_conditional_elimination_for_unsigned_long_long)
            return false;
        const uint64_t x = (uint64_t)GetInt8ValueOfConst(a), y = (uint64_t)GetInt8ValueOfConst(b);
        s = x > y ? 1 : x < y ? -1 : 0;
        break;
    }
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8: {
        const Csym* ka = csym_of(a);
        const Csym* kb = csym_of(b);
        int32_t r = 0;
        int32_t status;
        if (t == ATTR_FLOAT_4) {
            status = CompareFloat(float_bits(ka), float_bits(kb), condition, &r);
        } else {
            /* a float operand of a double comparison is widened first */
            uint64_t x = double_bits(ka), y = double_bits(kb);
            uint32_t cell[2];
            // The dictionary constant's own type is tested, for each operand separately, as either
            // may be the float. The pattern read above as a double is meaningless for a float and
            // must be replaced before CompareDouble sees it.
            if (Csym_AttrCode(ka) == ATTR_FLOAT_4) {
                const uint32_t f = float_bits(ka);
                if (Cns_FloatToDouble(&f, cell) != 0)
                    return false;
                x = from_cell(cell);
            }
            if (Csym_AttrCode(kb) == ATTR_FLOAT_4) {
                const uint32_t f = float_bits(kb);
                if (Cns_FloatToDouble(&f, cell) != 0)
                    return false;
                y = from_cell(cell);
            }
            status = CompareDouble(x, y, condition, &r);
        }
        // A status from the target routine leaves the comparison undecided, and r is not passed
        // on.
        if (status != 0)
            return false;
        *out = r;
        return true;
    }
    default:
        return false;
    }
    *out = ConditionHolds(condition, s) ? 1 : 0;
    return true;
}

// Returns the negated constant of type n, or null if the negation has to stay in the tree.
ILNode* CalculateNegate(int32_t n, const ILNode* c)
{
    if (!c)
        fail(__LINE__, "入力が NULLである。");
    int32_t t = DecideResultType(c, c);
    if (t != n) {
        // A narrower integer may be negated directly in the wider type n. With promotion off, a
        // signed two-byte -32768 and a signed four-byte n give 32768, which the two-byte type
        // could not hold. The pointer test looks at the node because DecideResultType has already
        // turned a pointer into an integer type.
        if (opt_mopt_folding_for_minus && !node_is_pointer(c) && IsIntegerAttrCode(t) && IsIntegerAttrCode(n) &&
            node_size(c) < AttrByteSize(n))
            t = n;
        else
            return nullptr;
    }
    switch (t) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2: {
        if (!opt_mopt_folding_for_char_short)
            return nullptr;
        const int64_t r = -(int64_t)GetIntValueOfConst(c);
        // Negation leaves a signed narrow type for its lowest value only: -128 gives 128 in one
        // byte, -32768 gives 32768 in two.
        if ((t == ATTR_SIGNED_INT_1 && r == 128) || (t == ATTR_SIGNED_INT_2 && r == 32768))
            return nullptr;
        return int_result(t, r);
    }
    case ATTR_SIGNED_INT_4: {
        int32_t flag = 0, r = 0;
        Ovf_NegInt(&flag, &r, GetIntValueOfConst(c));
        // The flag is raised when the result does not fit, as for the lowest four-byte value,
        // whose negation has no signed four-byte form.
        return flag ? nullptr : int_result(t, r);
    }
    case ATTR_SIGNED_INT_8: {
        int32_t flag = 0;
        int64_t r = 0;
        Ovf_NegInt64(&flag, &r, GetInt8ValueOfConst(c));
        return flag ? nullptr : int_result(t, r);
    }
    case ATTR_FLOAT_4: {
        uint32_t r = 0;
        if (CalculateFloat(float_bits(csym_of(c)), 0, IL_MINUS, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    case ATTR_FLOAT_8: {
        uint64_t r = 0;
        if (CalculateDouble(double_bits(csym_of(c)), 0, IL_MINUS, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    // Unsigned integers end here, so their negation is not folded.
    default:
        return nullptr;
    }
}

ILNode* CalculateReciprocal(int32_t n, const ILNode* c)
{
    if (!c)
        fail(__LINE__, "入力が NULLである。");
    const int32_t t = DecideResultType(c, c);
    if (t != n)
        return nullptr;
    if (t == ATTR_FLOAT_4) {
        uint32_t r = 0;
        // The numerator is the IEEE single-precision pattern of 1.0. A zero divisor is not tested
        // here; the status of the target division decides whether a constant is made.
        if (CalculateFloat(0x3F800000u, float_bits(csym_of(c)), IL_DIV, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    if (t == ATTR_FLOAT_8) {
        uint64_t r = 0;
        if (CalculateDouble(0x3FF0000000000000ull, double_bits(csym_of(c)), IL_DIV, &r) != 0)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, r), t);
    }
    // Integers have no folded reciprocal, even for a divisor of 1.
    return nullptr;
}

// Converts constant c to type code t, or returns null to keep the conversion in the tree. Source
// and target types are both restricted: a pointer source is never folded, and an 8-byte integer
// source only when it is zero and the target is a fixed or accumulator type.
ILNode* CalculateConversion(int32_t t, const ILNode* c)
{
    if (!c)
        fail(__LINE__, "入力が NULLである。");
    const Csym* k = csym_of(c);
    const int32_t node_code = const_code(c);
    const int32_t s = Csym_AttrCode(k);
    /* a pointer constant's dictionary constant is its unsigned word */
    if (node_code != s && !(node_code == ATTR_POINTER && s == ATTR_UNSIGNED_INT_4 && PointerSize == 4))
        fail(__LINE__, "nodeとcsymbolの型が合わない");
    if (node_code == ATTR_POINTER)
        return nullptr;
    const bool narrow_ok = opt_mopt_folding_for_char_short;
    // The 8-byte integers are left out, so below they match neither the integer nor the floating
    // source branches.
    const bool small_int_source = s >= 1 && s <= 6;
    switch (t) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_1:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_UNSIGNED_INT_4: {
        // Within this case list the comparison selects the types below four bytes, so it rests on
        // their codes coming before the four-byte ones.
        if ((t <= ATTR_UNSIGNED_INT_2) && !narrow_ok)
            return nullptr;
        const bool to_signed = t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2 || t == ATTR_SIGNED_INT_4;
        const int bits = 8 * AttrByteSize(t);
        int64_t v;
        if (small_int_source) {
            if (!opt_mopt_calculate_conv_integer_from_integer)
                return nullptr;
            // The value arrives extended by the source's signedness. It is not range-checked, as
            // an integer conversion simply cuts to the target's width below.
            v = GetIntValueOfConst(c);
        } else if (s == ATTR_FLOAT_4 || s == ATTR_FLOAT_8) {
            uint32_t cell[2];
            uint32_t f = float_bits(k);
            // The float routines read one word and the double routines two, so src points at the
            // single pattern or at the split cell.
            const uint32_t* src = &f;
            if (s == ATTR_FLOAT_8) {
                to_cell(double_bits(k), cell);
                src = cell;
            }
            if (to_signed) {
                int64_t r = 0;
                // The routines deliver 64 bits, so the result is also held to the signed 32-bit
                // range before it is narrowed.
                if ((s == ATTR_FLOAT_4 ? Cns_FloatToInt(src, &r) : Cns_DoubleToInt(src, &r)) != 0 || r < INT32_MIN ||
                    r > INT32_MAX)
                    return nullptr;
                v = r;
            } else {
                uint64_t r = 0;
                if (s == ATTR_FLOAT_4) {
                    if (Cns_FloatToUInt(src, &r) != 0)
                        return nullptr;
                } else {
                    // A double goes through the signed routine even for an unsigned target. Its
                    // 64-bit result covers the whole unsigned 32-bit range, so only negative
                    // values have to be refused.
                    int64_t sr = 0;
                    if (Cns_DoubleToInt(src, &sr) != 0 || sr < 0)
                        return nullptr;
                    r = (uint64_t)sr;
                }
                if (r > UINT32_MAX)
                    return nullptr;
                v = (int64_t)r;
            }
            /* the conversion's result must be a value of the target */
            if (bits < 32 && !IsValueInIntRange(v, t))
                return nullptr;
        } else {
            return nullptr;
        }
        uint64_t u = (uint64_t)v;
        // Cuts to the target's width and extends by its signedness. An integer 300 converted to
        // unsigned one-byte gives 300 & 0xFF = 44; 200 converted to signed one-byte is 0xC8 with
        // bit 7 set and gives -56.
        if (bits < 64) {
            u &= (1ull << bits) - 1;
            if (to_signed && ((u >> (bits - 1)) & 1))
                u |= ~((1ull << bits) - 1);
        }
        return int_result(t, (int64_t)u);
    }
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8: {
        uint32_t cell[2] = {0, 0};
        int32_t status;
        if (small_int_source) {
            const bool from_signed = is_signed_code(s);
            // An unsigned four-byte source above INT32_MAX comes back negative, so it is cast to
            // uint32_t first; otherwise 4294967295 would be converted as -1.
            const int64_t v = from_signed ? (int64_t)GetIntValueOfConst(c) : (int64_t)(uint32_t)GetIntValueOfConst(c);
            const uint64_t u = (uint64_t)v;
            if (t == ATTR_FLOAT_4)
                status = from_signed ? Cns_IntToFloat(&v, cell) : Cns_UIntToFloat(&u, cell);
            else
                status = from_signed ? Cns_IntToDouble(&v, cell) : Cns_UIntToDouble(&u, cell);
        } else if (t == ATTR_FLOAT_4 && s == ATTR_FLOAT_8) {
            uint32_t src[2];
            to_cell(double_bits(k), src);
            status = Cns_DoubleToFloat(src, cell);
        } else if (t == ATTR_FLOAT_8 && s == ATTR_FLOAT_4) {
            const uint32_t f = float_bits(k);
            status = Cns_FloatToDouble(&f, cell);
        } else {
            // A floating source of the target's own type arrives here too, so a conversion that
            // changes nothing is not folded by this function.
            return nullptr;
        }
        if (status != 0)
            return nullptr;
        // A float result occupies only the first word of the cell, a double both.
        const uint64_t raw = t == ATTR_FLOAT_4 ? cell[0] : from_cell(cell);
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, raw), t);
    }
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8: {
        bool zero;
        // Only zero is folded to these types, since its pattern needs no scaling. A source already
        // of type t is reported as not zero and so left alone.
        if (IsIntegerAttrCode(s) || (s >= ATTR_SIGNED_FIXED_2 && s <= ATTR_SIGNED_ACCUM_8))
            zero = s == t ? false : raw_of(k) == 0 || (IsIntegerAttrCode(s) && int_value(k) == 0);
        else if (s == ATTR_FLOAT_4)
            zero = (float_bits(k) & 0x7FFFFFFFu) == 0;
        else if (s == ATTR_FLOAT_8)
            zero = (double_bits(k) & 0x7FFFFFFFFFFFFFFFull) == 0;
        else
            return nullptr;
        if (!zero)
            return nullptr;
        return MakeConstNodeOfCsym(MakeCsymOfValue(t, 0), t);
    }
    default:
        return nullptr;
    }
}

// Rebuilds an integer constant in type t by truncation, without range checks or options. A code
// that is not one of the listed integer types is a logical error.
ILNode* MakeIntConstOfType(int32_t t, const ILNode* c, bool promote)
{
    const int32_t v = GetIntValueOfConst(c);
    int64_t r;
    switch (t) {
    case ATTR_SIGNED_INT_1: r = (int8_t)v; break;
    case ATTR_SIGNED_INT_2: r = (int16_t)v; break;
    case ATTR_UNSIGNED_INT_1: r = (uint8_t)v; break;
    case ATTR_UNSIGNED_INT_2: r = (uint16_t)v; break;
    case ATTR_SIGNED_INT_4: r = v; break;
    case ATTR_UNSIGNED_INT_4: r = (uint32_t)v; break;
    case ATTR_SIGNED_INT_8:
    // The source's signedness decides the extension, not the target's: signed -1 becomes all ones
    // even for an unsigned 8-byte target, while unsigned 4294967295 keeps its upper half zero.
    case ATTR_UNSIGNED_INT_8: r = is_signed_code(const_code(c)) ? (int64_t)v : (int64_t)(uint32_t)v; break;
    default: fail(__LINE__, "型属性が不正。");
    }
    int32_t result = t;
    // The value has already been cut to the narrow type; only the label changes. With promote, 300
    // for unsigned one-byte becomes 44 and is stored as a signed four-byte constant.
    if (promote && t >= ATTR_SIGNED_INT_1 && t <= ATTR_UNSIGNED_INT_2)
        result = ATTR_SIGNED_INT_4;
    return MakeConstNodeOfCsym(Dict_LookupIntConst(result, (uint32_t)r, (uint32_t)((uint64_t)r >> 32)), result);
}

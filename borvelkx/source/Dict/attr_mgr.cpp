/*
 * Type pairs reduced to ATTR codes and byte sizes.  The conversions are pure
 * functions of the two type words, apart from the target's pointer size.
 */
#include "Dict/attr_mgr.h"

#include "BackMain/logical_error.h"

int32_t PointerSize = 4;

namespace {

// Declared noreturn so that switch defaults ending in it need no return value; this relies on
// LogicalError not coming back.
[[noreturn]] void attr_error(int line, const char* text)
{
    LogicalError(__FILE__, line, 1, text, nullptr);
}

/* Byte size and signedness of the integer ATTR codes; 0 for the others. */
struct IntCodeShape {
    int32_t code;
    int32_t size;
    bool is_signed;
};

// Searched by code, so the order of rows is free. ATTR_POINTER has no row because its size depends
// on PointerSize.
const IntCodeShape kIntCodes[] = {
    {ATTR_SIGNED_INT_1, 1, true},   {ATTR_UNSIGNED_INT_1, 1, false}, {ATTR_SIGNED_INT_2, 2, true},
    {ATTR_UNSIGNED_INT_2, 2, false}, {ATTR_SIGNED_INT_4, 4, true},   {ATTR_UNSIGNED_INT_4, 4, false},
    {ATTR_SIGNED_INT_8, 8, true},   {ATTR_UNSIGNED_INT_8, 8, false}, {ATTR_SIGNED_INT_16, 16, true},
};

uint32_t with_byte_size(uint32_t attribute, int32_t size)
{
    // The old size is cleared before the new one is or-ed in, and the mask keeps an oversized
    // value out of bits 28 and up. Size 4 becomes 0x00400000.
    return (attribute & ~(uint32_t)ATTRIB_BYTE_SIZE_MASK) | (((uint32_t)size & 0xFF) << ATTRIB_BYTE_SIZE_SHIFT);
}

uint32_t with_float_class(uint32_t attribute, int32_t cls)
{
    // The class shares its three low bits with the scaled and signed flags of integer words, so
    // this suits only float and complex words.
    return (attribute & ~7u) | ((uint32_t)cls & 7u);
}

} // namespace

int32_t Attr_ToAttrCode(int32_t kind, uint32_t attribute)
{
    const bool is_signed = (attribute & ATTRIB_IS_SIGNED) != 0;
    // Both values mean something only for integer, fixed and accumulator words; the other cases
    // ignore them.
    const int32_t size = Attr_IntByteSize(attribute);
    switch (kind) {
    case ATTR_KIND_VOID:
        return ATTR_VOID;
    case ATTR_KIND_INTEGER:
        // A scaled integer has no machine class whatever its size; Attr_ByteSize raises an error
        // for the same word.
        if (attribute & ATTRIB_IS_SIZED_AND_SCALED)
            return ATTR_OTHER;
        switch (size) {
        case 1: return is_signed ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1;
        case 2: return is_signed ? ATTR_SIGNED_INT_2 : ATTR_UNSIGNED_INT_2;
        case 4: return is_signed ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
        case 8: return is_signed ? ATTR_SIGNED_INT_8 : ATTR_UNSIGNED_INT_8;
        case 16: return is_signed ? ATTR_SIGNED_INT_16 : ATTR_OTHER;
        default: return ATTR_OTHER;
        }
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX: {
        const int32_t cls = Attr_FloatClass(attribute);
        // Attr_FloatClass sign-extends three bits, so it yields -4 to 3 and both ends need the
        // check.
        if (cls < 0 || cls > 2)
            return ATTR_OTHER;
        // Relies on the three float codes and the three complex codes being consecutive: complex
        // class 1 gives 12 + 1 = ATTR_COMPLEX_16.
        return (kind == ATTR_KIND_FLOAT ? ATTR_FLOAT_4 : ATTR_COMPLEX_8) + cls;
    }
    case ATTR_KIND_STRING:
        return ATTR_STRING;
    case ATTR_KIND_FIXED:
        if (size != 2 && size != 4)
            attr_error(__LINE__, "fixed型サイズ不正");
        if (!is_signed)
            attr_error(__LINE__, "fixed型signed不正");
        return size == 2 ? ATTR_SIGNED_FIXED_2 : ATTR_SIGNED_FIXED_4;
    case ATTR_KIND_ACCUM:
        if (size != 4 && size != 8)
            attr_error(__LINE__, "accum型サイズ不正");
        if (!is_signed)
            attr_error(__LINE__, "accum型signed不正");
        return size == 4 ? ATTR_SIGNED_ACCUM_4 : ATTR_SIGNED_ACCUM_8;
    default: /* decimals, bit strings, unknown kinds */
        return ATTR_OTHER;
    }
}

int32_t Attr_KindOfType(TypePair type)
{
    return Attr_KindOfTypeCode(type.TypeCode);
}

int32_t Attr_CodeOfType(TypePair type)
{
    // The pointer test comes first, so a pair with both bits set is ATTR_POINTER. Either bit
    // overrides the kind.
    if (type.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (type.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Attr_KindOfType(type), type.Attribute);
}

// Rewrites only the size, sign, scale or class bits and returns the kind, which the caller has to
// put into the TypeCode itself. The trip back is not exact: ATTR_POINTER becomes an unsigned
// integer, which Attr_ToAttrCode reads as ATTR_UNSIGNED_INT_4 when PointerSize is 4.
int32_t Attr_FromAttrCode(uint32_t* attribute, int32_t code)
{
    for (const IntCodeShape& s : kIntCodes) {
        if (s.code != code)
            continue;
        // A leftover scaled flag would make Attr_ToAttrCode answer ATTR_OTHER.
        uint32_t a = with_byte_size(*attribute, s.size) & ~(uint32_t)ATTRIB_IS_SIZED_AND_SCALED;
        a = s.is_signed ? (a | ATTRIB_IS_SIGNED) : (a & ~(uint32_t)ATTRIB_IS_SIGNED);
        *attribute = a;
        return ATTR_KIND_INTEGER;
    }
    switch (code) {
    case ATTR_POINTER:
        *attribute = with_byte_size(*attribute, PointerSize) & ~(uint32_t)(ATTRIB_IS_SIGNED | ATTRIB_IS_SIZED_AND_SCALED);
        return ATTR_KIND_INTEGER;
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8: {
        // Indexed by distance from ATTR_SIGNED_FIXED_2, so the four codes must stay adjacent:
        // ATTR_SIGNED_ACCUM_4 is 21 - 19 = 2, size 4.
        static const int32_t sizes[] = {2, 4, 4, 8};
        *attribute = with_byte_size(*attribute, sizes[code - ATTR_SIGNED_FIXED_2]) | ATTRIB_IS_SIGNED;
        return code <= ATTR_SIGNED_FIXED_4 ? ATTR_KIND_FIXED : ATTR_KIND_ACCUM;
    }
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_FLOAT_16:
        *attribute = with_float_class(*attribute, code - ATTR_FLOAT_4);
        return ATTR_KIND_FLOAT;
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
    case ATTR_COMPLEX_32:
        *attribute = with_float_class(*attribute, code - ATTR_COMPLEX_8);
        return ATTR_KIND_COMPLEX;
    case ATTR_VOID:
        return ATTR_KIND_VOID;
    // The word is left alone, since for strings all of it is the byte size.
    case ATTR_STRING:
    case ATTR_STRUCTURE:
        return ATTR_KIND_STRING;
    default:
        attr_error(__LINE__, "変換できない属性である");
    }
}

int32_t Attr_ByteSize(TypePair type)
{
    const uint32_t a = type.Attribute;
    // Only the kind counts here; unlike Attr_CodeOfType, the pointer and structure bits are not
    // consulted.
    switch (Attr_KindOfType(type)) {
    case ATTR_KIND_INTEGER:
        if (a & ATTRIB_IS_SIZED_AND_SCALED)
            attr_error(__LINE__, "属性エラー");
        return Attr_IntByteSize(a);
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return Attr_IntByteSize(a);
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX: {
        const int32_t cls = Attr_FloatClass(a);
        if (cls < 0 || cls > 2)
            attr_error(__LINE__, "属性エラー");
        // Classes 0, 1 and 2 give 4, 8 and 16 bytes; a complex value holds two such parts, so
        // class 2 takes 32.
        const int32_t size = 4 << cls;
        return Attr_KindOfType(type) == ATTR_KIND_FLOAT ? size : 2 * size;
    }
    case ATTR_KIND_STRING:
        // May be negative: ATTR_ADJUSTABLE_SIZE and ATTR_VARIABLE_SIZE pass through as -1 and -2,
        // so test before using it as a length.
        return (int32_t)a;
    default:
        attr_error(__LINE__, "属性エラー");
    }
}

int32_t Attr_AcceptAll(intptr_t, intptr_t, int32_t)
{
    /* The combiner asks whether two values may be combined under a flag; every
     * pair is acceptable at this level. */
    return 1;
}

const char* Attr_KindName(int32_t kind)
{
    static const char* const names[] = {"VOID",   "INTEGER", "IN-DEC",  "EX-DEC", "BIT_STRING",
                                        "FLOAT",  "STRING",  "COMPLEX", "FIXED",  "ACCUM"};
    // Kinds are sign-extended from five bits and can be negative, hence the lower bound. Unknown
    // kinds give an empty string, not null.
    return kind >= 0 && kind <= 9 ? names[kind] : "";
}

const char* Attr_CodeName(int32_t code)
{
    // Must follow the numeric order of AttrCode, where ATTR_UNSIGNED_INT_8 (18) comes after
    // ATTR_SIGNED_INT_16 (17). A missing entry would shift later names and leave a null at the
    // end.
    static const char* const names[ATTR_CODE_COUNT] = {
        "ATTR_VOID",          "ATTR_SIGNED_INT_1",   "ATTR_UNSIGNED_INT_1", "ATTR_SIGNED_INT_2",
        "ATTR_UNSIGNED_INT_2", "ATTR_SIGNED_INT_4",  "ATTR_UNSIGNED_INT_4", "ATTR_POINTER",
        "ATTR_SIGNED_INT_8",  "ATTR_FLOAT_4",        "ATTR_FLOAT_8",        "ATTR_FLOAT_16",
        "ATTR_COMPLEX_8",     "ATTR_COMPLEX_16",     "ATTR_COMPLEX_32",     "ATTR_STRING",
        "ATTR_STRUCTURE",     "ATTR_SIGNED_INT_16",  "ATTR_UNSIGNED_INT_8", "ATTR_SIGNED_FIXED_2",
        "ATTR_SIGNED_FIXED_4", "ATTR_SIGNED_ACCUM_4", "ATTR_SIGNED_ACCUM_8", "ATTR_OTHER"};
    return code >= 0 && code < ATTR_CODE_COUNT ? names[code] : "";
}

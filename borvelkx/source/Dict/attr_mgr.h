/*
 * Type pairs and ATTR codes.
 *
 * Every value of the back end carries its type as a TypePair: an Attribute word
 * (sizes, signedness, digit counts; its layout depends on the kind) and a TypeCode
 * word (the attribute kind and the qualifier and shape bits).  Most phases reduce a
 * pair to one of 24 machine-level classes, the ATTR code, and ask for its byte
 * size; this module holds those conversions.
 */
#ifndef BORVELKX_DICT_ATTR_MGR_H
#define BORVELKX_DICT_ATTR_MGR_H

#include <cstdint>

/* Attribute kinds (TypeCode bits 0-4, signed 5 bits). */
enum AttrKind {
    ATTR_KIND_VOID = 0,
    ATTR_KIND_INTEGER = 1,
    ATTR_KIND_IN_DEC = 2,
    ATTR_KIND_EX_DEC = 3,
    ATTR_KIND_BIT_STRING = 4,
    ATTR_KIND_FLOAT = 5,
    ATTR_KIND_STRING = 6,
    ATTR_KIND_COMPLEX = 7,
    ATTR_KIND_FIXED = 8,
    ATTR_KIND_ACCUM = 9
};

/* ATTR codes. */
enum AttrCode {
    ATTR_VOID = 0,
    ATTR_SIGNED_INT_1 = 1,
    ATTR_UNSIGNED_INT_1 = 2,
    ATTR_SIGNED_INT_2 = 3,
    ATTR_UNSIGNED_INT_2 = 4,
    ATTR_SIGNED_INT_4 = 5,
    ATTR_UNSIGNED_INT_4 = 6,
    ATTR_POINTER = 7,
    ATTR_SIGNED_INT_8 = 8,
    ATTR_FLOAT_4 = 9,
    ATTR_FLOAT_8 = 10,
    ATTR_FLOAT_16 = 11,
    ATTR_COMPLEX_8 = 12,
    ATTR_COMPLEX_16 = 13,
    ATTR_COMPLEX_32 = 14,
    ATTR_STRING = 15,
    ATTR_STRUCTURE = 16,
    ATTR_SIGNED_INT_16 = 17,
    ATTR_UNSIGNED_INT_8 = 18,
    ATTR_SIGNED_FIXED_2 = 19,
    ATTR_SIGNED_FIXED_4 = 20,
    ATTR_SIGNED_ACCUM_4 = 21,
    ATTR_SIGNED_ACCUM_8 = 22,
    ATTR_OTHER = 23,
    ATTR_CODE_COUNT = 24
};

/* Fields of the Attribute word of integer, decimal, fixed and accumulator kinds. */
enum {
    ATTRIB_IS_SIZED_AND_SCALED = 1u << 0,
    ATTRIB_IS_SIGNED = 1u << 1,
    ATTRIB_HAS_LEFT_SIGN = 1u << 2,
    ATTRIB_HAS_SEPARATE_SIGN = 1u << 3,
    ATTRIB_DIGITS_SHIFT = 4,       /* NumOfDigits, 8 bits unsigned */
    ATTRIB_FRACTION_SHIFT = 12,    /* NumFractionDigits, 8 bits signed */
    ATTRIB_BYTE_SIZE_SHIFT = 20,   /* byte size, 8 bits */
    ATTRIB_BYTE_SIZE_MASK = 0xFFu << 20
};

/* Size of string kinds that is not fixed. */
enum { ATTR_ADJUSTABLE_SIZE = -1, ATTR_VARIABLE_SIZE = -2 };

/* TypeCode bits. */
enum {
    TYPECODE_KIND_MASK = 0x1F,
    TYPECODE_IS_VOLATILE = 1u << 5,
    TYPECODE_IS_CONSTANT = 1u << 6,
    TYPECODE_CAST_IS_DELETED = 1u << 7,
    TYPECODE_IS_ARRAY = 1u << 8,
    TYPECODE_IS_POINTER = 1u << 9,
    TYPECODE_PARENTHESIZED = 1u << 10,
    TYPECODE_IS_STRUCTURE = 1u << 11,
    TYPECODE_IS_XMEMORY = 1u << 13,
    TYPECODE_IS_YMEMORY = 1u << 14,
    TYPECODE_IS_SATURATE = 1u << 15,
    TYPECODE_IS_CIRCULAR = 1u << 16
};

struct TypePair {
    uint32_t Attribute;
    uint32_t TypeCode;
};

/* The target's pointer size in bytes: 4, or 8 under back,mode64bit (set by the
 * unit driver before the dictionary is used). */
extern int32_t PointerSize;

/* Attribute-word field access. */
inline int32_t Attr_IntByteSize(uint32_t attribute) { return (int32_t)((attribute >> ATTRIB_BYTE_SIZE_SHIFT) & 0xFF); }
inline int32_t Attr_FloatClass(uint32_t attribute) { return (int32_t)((int32_t)(attribute << 29) >> 29); }
inline int32_t Attr_KindOfTypeCode(uint32_t type_code) { return (int32_t)((int32_t)(type_code << 27) >> 27); }

int32_t Attr_ToAttrCode(int32_t kind, uint32_t attribute);
int32_t Attr_CodeOfType(TypePair type);
int32_t Attr_FromAttrCode(uint32_t* attribute, int32_t code);
int32_t Attr_ByteSize(TypePair type);
int32_t Attr_KindOfType(TypePair type);
int32_t Attr_AcceptAll(intptr_t a, intptr_t b, int32_t flag);

/* Names printed by the dumps. */
const char* Attr_KindName(int32_t kind);      /* object-dump spelling, "IN-DEC" */
const char* Attr_CodeName(int32_t code);      /* "ATTR_SIGNED_INT_4" ... */

#endif

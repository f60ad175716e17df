/*
 * Checks the conversions between a type, held as a kind and an attribute word, and the single
 * attribute code that stands for both. The tests build attribute words with a small helper,
 * convert them to a code and back, and ask for byte sizes. Combinations with no code of their own
 * must give ATTR_OTHER, while a few others must end the process with status 11. Apart from
 * PointerSize, which one test changes and puts back, the tests share no state.
 */
#include <gtest/gtest.h>

#include "Dict/attr_mgr.h"

namespace {

// Packs an integer's attribute word: the byte size shifted into its field, with the sign and
// scaled bits or'ed in. Float and complex kinds don't use this layout, so the tests give them a
// bare number such as 0, 1 or 2.
uint32_t int_attr(int size, bool is_signed, bool scaled = false)
{
    return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | (is_signed ? (uint32_t)ATTRIB_IS_SIGNED : 0u) |
           (scaled ? (uint32_t)ATTRIB_IS_SIZED_AND_SCALED : 0u);
}

TEST(AttrMgr, ToAttrCodeTable)
{
    // The table holds near misses beside the hits: 16 bytes has a code when signed but gives
    // ATTR_OTHER when unsigned, and the scaled bit alone turns a signed 4-byte integer into
    // ATTR_OTHER. Kinds -1 and 12 must also give ATTR_OTHER rather than fail.
    struct Case { int kind; uint32_t attribute; int code; };
    const Case cases[] = {
        {ATTR_KIND_VOID, 0, ATTR_VOID},
        {ATTR_KIND_INTEGER, int_attr(1, true), ATTR_SIGNED_INT_1},
        {ATTR_KIND_INTEGER, int_attr(1, false), ATTR_UNSIGNED_INT_1},
        {ATTR_KIND_INTEGER, int_attr(2, false), ATTR_UNSIGNED_INT_2},
        {ATTR_KIND_INTEGER, int_attr(4, true), ATTR_SIGNED_INT_4},
        {ATTR_KIND_INTEGER, int_attr(8, true), ATTR_SIGNED_INT_8},
        {ATTR_KIND_INTEGER, int_attr(8, false), ATTR_UNSIGNED_INT_8},
        {ATTR_KIND_INTEGER, int_attr(16, true), ATTR_SIGNED_INT_16},
        {ATTR_KIND_INTEGER, int_attr(16, false), ATTR_OTHER},
        {ATTR_KIND_INTEGER, int_attr(3, true), ATTR_OTHER},
        {ATTR_KIND_INTEGER, int_attr(4, true, true), ATTR_OTHER},
        {ATTR_KIND_IN_DEC, int_attr(4, true), ATTR_OTHER},
        {ATTR_KIND_BIT_STRING, 12, ATTR_OTHER},
        {ATTR_KIND_FLOAT, 0, ATTR_FLOAT_4},
        {ATTR_KIND_FLOAT, 2, ATTR_FLOAT_16},
        {ATTR_KIND_FLOAT, 3, ATTR_OTHER},
        {ATTR_KIND_COMPLEX, 1, ATTR_COMPLEX_16},
        {ATTR_KIND_STRING, 100, ATTR_STRING},
        {ATTR_KIND_FIXED, int_attr(2, true), ATTR_SIGNED_FIXED_2},
        {ATTR_KIND_ACCUM, int_attr(8, true), ATTR_SIGNED_ACCUM_8},
        {-1, 0, ATTR_OTHER},
        {12, 0, ATTR_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Attr_ToAttrCode(c.kind, c.attribute), c.code) << c.kind << " " << std::hex << c.attribute;
}

TEST(AttrMgr, CodeOfTypePrefersPointerThenStructure)
{
    // Both flags are set here, so the result shows which is tested first; the integer kind below
    // them must not matter.
    EXPECT_EQ(Attr_CodeOfType({int_attr(4, true), (uint32_t)ATTR_KIND_INTEGER | TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE}),
              ATTR_POINTER);
    EXPECT_EQ(Attr_CodeOfType({int_attr(4, true), (uint32_t)ATTR_KIND_FLOAT | TYPECODE_IS_STRUCTURE}), ATTR_STRUCTURE);
}

TEST(AttrMgr, FromAttrCodeRoundTripsAndRespectsPointerSize)
{
    for (int code : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22}) {
        uint32_t a = 0;
        const int kind = Attr_FromAttrCode(&a, code);
        EXPECT_EQ(Attr_ToAttrCode(kind, a), code) << code;
    }
    // A string or structure code carries no size, so the caller's attribute word must come back
    // untouched.
    uint32_t keep = 0x1234;
    EXPECT_EQ(Attr_FromAttrCode(&keep, ATTR_STRING), ATTR_KIND_STRING);
    EXPECT_EQ(Attr_FromAttrCode(&keep, ATTR_STRUCTURE), ATTR_KIND_STRING);
    EXPECT_EQ(keep, 0x1234u);

    const int32_t saved = PointerSize;
    PointerSize = 8;
    // Starting with the sign bit set shows that the pointer case clears it, and that the size
    // comes from PointerSize.
    uint32_t p = ATTRIB_IS_SIGNED;
    EXPECT_EQ(Attr_FromAttrCode(&p, ATTR_POINTER), ATTR_KIND_INTEGER);
    EXPECT_EQ(Attr_ByteSize({p, ATTR_KIND_INTEGER}), 8);
    EXPECT_EQ(p & ATTRIB_IS_SIGNED, 0u);
    PointerSize = saved;
}

TEST(AttrMgr, ByteSizes)
{
    EXPECT_EQ(Attr_ByteSize({int_attr(2, true), ATTR_KIND_INTEGER}), 2);
    EXPECT_EQ(Attr_ByteSize({2, ATTR_KIND_FLOAT}), 16);
    // The same size number 2 means 16 bytes for a float and 32 for a complex, which holds two
    // parts.
    EXPECT_EQ(Attr_ByteSize({2, ATTR_KIND_COMPLEX}), 32);
    EXPECT_EQ(Attr_ByteSize({(uint32_t)ATTR_VARIABLE_SIZE, ATTR_KIND_STRING}), -2);
    EXPECT_EQ(Attr_ByteSize({int_attr(4, true), ATTR_KIND_ACCUM}), 4);
    EXPECT_EQ(Attr_AcceptAll(1, 2, 3), 1);
}

TEST(AttrMgr, ConversionErrorsAreInternalErrors)
{
    // Each statement runs in a child process, so the exit with status 11 doesn't end the test
    // program.
    EXPECT_EXIT(Attr_ByteSize({int_attr(4, true, true), ATTR_KIND_INTEGER}), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Attr_ByteSize({3, ATTR_KIND_FLOAT}), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Attr_ToAttrCode(ATTR_KIND_FIXED, int_attr(2, false)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Attr_ToAttrCode(ATTR_KIND_ACCUM, int_attr(2, true)), ::testing::ExitedWithCode(11), "");
    uint32_t a = 0;
    EXPECT_EXIT(Attr_FromAttrCode(&a, ATTR_OTHER), ::testing::ExitedWithCode(11), "");
}

} // namespace

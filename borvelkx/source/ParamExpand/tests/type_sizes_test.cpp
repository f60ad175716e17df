/* Byte sizes and alignments of node and symbol types. */
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_mgr.h"
#include "ParamExpand/expand_tools.h"

namespace {

// Checks the sizes and alignments that the back end derives from a type code and its attribute
// word, for IL nodes, attribute codes and dictionary symbols. The fixture builds the inputs:
// sized() packs an integer-like attribute and typed() puts it on a fresh node. The results also
// depend on two globals, the pointer size and the boundary option for 8-byte integers, so a test
// that changes them relies on TearDown to put them back.
constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

struct TypeSizesTest : IrFixture {
    void TearDown() override
    {
        // SettingsOfTheRun leaves these at 8 and 1, while the other tests expect 4-byte pointers
        // and 4-byte alignment of long long.
        PointerSize = 4;
        opt_param_doubleWordBoundaryForInt8 = 0;
        IrFixture::TearDown();
    }
    static uint32_t sized(int size, bool is_signed = true)
    {
        return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | (is_signed ? (uint32_t)ATTRIB_IS_SIGNED : 0u);
    }
    static ILNode* typed(uint32_t attribute, uint32_t type_code)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetNodeType(n, attribute, type_code);
        return n;
    }
};

TEST_F(TypeSizesTest, NodeSizesAndAlignments)
{
    // The type code decides how the attribute is read. Integers carry a shifted byte count, floats
    // a precision index (0, 1, 2 give 4, 8, 16 bytes, doubled for complex), and strings and
    // structures the plain byte count.
    const struct {
        const char* what;
        uint32_t attribute, type_code;
        int size, alignment;
    } cases[] = {
        {"void", 0, ATTR_KIND_VOID, 0, 0},
        {"char", sized(1), ATTR_KIND_INTEGER, 1, 1},
        {"unsigned short", sized(2, false), ATTR_KIND_INTEGER, 2, 2},
        {"int", sized(4), ATTR_KIND_INTEGER, 4, 4},
        {"long long", sized(8), ATTR_KIND_INTEGER, 8, 4},
        {"unsigned long long", sized(8, false), ATTR_KIND_INTEGER, 8, 4},
        {"16-byte integer", sized(16), ATTR_KIND_INTEGER, 16, 4},
        {"pointer", sized(4, false), kInteger | TYPECODE_IS_POINTER, 4, 4},
        {"float", 0, ATTR_KIND_FLOAT, 4, 4},
        {"double", 1, ATTR_KIND_FLOAT, 8, 8},
        {"16-byte real", 2, ATTR_KIND_FLOAT, 16, 8},
        {"complex float", 0, ATTR_KIND_COMPLEX, 8, 4},
        {"complex double", 1, ATTR_KIND_COMPLEX, 16, 8},
        {"16-byte complex", 2, ATTR_KIND_COMPLEX, 32, 8},
        {"character of length 80", 80, ATTR_KIND_STRING, 80, 1},
        {"12-byte structure", 12, kInteger | TYPECODE_IS_STRUCTURE, 12, 8},
        {"bit string", 37, ATTR_KIND_BIT_STRING, 37, 4},
        {"internal decimal", sized(6), ATTR_KIND_IN_DEC, 6, 4},
        {"fixed 2", sized(2), ATTR_KIND_FIXED, 2, 2},
        {"fixed 4", sized(4), ATTR_KIND_FIXED, 4, 4},
        {"accumulator 8", sized(8), ATTR_KIND_ACCUM, 8, 8},
    };
    for (const auto& c : cases) {
        ILNode* n = typed(c.attribute, c.type_code);
        EXPECT_EQ(IL_NodeByteSize(n), c.size) << c.what;
        EXPECT_EQ(IL_NodeBoundary(n), c.alignment) << c.what;
    }
}

TEST_F(TypeSizesTest, SettingsOfTheRun)
{
    ILNode* pointer = typed(sized(4, false), kInteger | TYPECODE_IS_POINTER);
    ILNode* wide = typed(sized(8), ATTR_KIND_INTEGER);
    // Both nodes exist before the globals change, so the sizes must be worked out at each query:
    // the pointer's attribute still says 4, yet 8 is expected.
    PointerSize = 8;
    EXPECT_EQ(IL_NodeByteSize(pointer), 8);
    EXPECT_EQ(IL_NodeBoundary(pointer), 8);
    EXPECT_EQ(IL_NodeBoundary(wide), 4);
    opt_param_doubleWordBoundaryForInt8 = 1;
    EXPECT_EQ(IL_NodeBoundary(wide), 8);
    EXPECT_EQ(IL_NodeBoundary(typed(2, ATTR_KIND_FLOAT)), 8);
}

TEST_F(TypeSizesTest, CodeSizesAndTheirErrors)
{
    EXPECT_EQ(AttrCodeByteSize(ATTR_SIGNED_INT_8), 8);
    EXPECT_EQ(AttrCodeByteSize(ATTR_COMPLEX_32), 32);
    EXPECT_EQ(AttrCodeByteSize(ATTR_STRING), 1);
    EXPECT_EQ(AttrCodeByteSize(ATTR_POINTER), 4);
    // The exit ends only the death test's child process, which must return code 11 and print
    // "Attribute" on stderr.
    EXPECT_EXIT(AttrCodeByteSize(ATTR_STRUCTURE), ::testing::ExitedWithCode(11), "Attribute");
    EXPECT_EXIT(AttrCodeByteSize(ATTR_OTHER), ::testing::ExitedWithCode(11), "Attribute");
    EXPECT_EXIT(AttrCodeByteSize(ATTR_CODE_COUNT), ::testing::ExitedWithCode(11), "Attribute");
}

TEST_F(TypeSizesTest, SymbolSizes)
{
    DictSymbol s{};
    s.Attribute = sized(2);
    Sym_SetType(&s, ATTR_KIND_INTEGER);
    EXPECT_EQ(Dict_SymbolByteSize(&s), 2);
    // The declared pointer type wins over the 2-byte integer attribute, which is still in place.
    Sym_SetDeclaredType(&s, DT_POINTER);
    EXPECT_EQ(Dict_SymbolByteSize(&s), 4);
    Sym_SetDeclaredType(&s, DT_OTHER);
    s.TypeInfo |= TI_IS_UNION;
    s.Attribute = 24;
    EXPECT_EQ(Dict_SymbolByteSize(&s), 24);
    DictSymbol text{};
    Sym_SetType(&text, ATTR_KIND_STRING);
    text.Attribute = 80;
    EXPECT_EQ(Dict_SymbolByteSize(&text), 80);
}

TEST_F(TypeSizesTest, NodeAttributesDescribeACompilerSymbol)
{
    DictSymbol s{};
    // Kind and declared type start out different from the expected results, which shows that the
    // copy overwrites them.
    Sym_SetKind(&s, KIND_PARAMETER);
    Sym_SetDeclaredType(&s, DT_POINTER);
    ILNode* n = typed(24, kInteger | TYPECODE_IS_STRUCTURE | TYPECODE_IS_VOLATILE | TYPECODE_IS_ARRAY |
                              TYPECODE_IS_YMEMORY | TYPECODE_IS_CIRCULAR);
    PE_CopyNodeAttrsToSymbol(n, &s);
    EXPECT_EQ(Sym_Kind(&s), KIND_OBJECT);
    EXPECT_EQ(Sym_DeclaredType(&s), DT_OTHER);
    EXPECT_TRUE(Sym_Is(&s, TI_IS_VOLATILE_QUALIFIED));
    EXPECT_FALSE(Sym_Is(&s, TI_IS_CONST_QUALIFIED));
    EXPECT_TRUE(Sym_Is(&s, TI_IS_STRUCT));
    EXPECT_TRUE(Sym_Is(&s, TI_IS_ARRAY));
    // The shift binds tighter than the mask, so this compares a four-bit field with binary 1010.
    EXPECT_EQ(s.ExtraFlags >> EF_DSP_SHIFT & 0xF, 0xAu); /* Y memory and circular */
    EXPECT_EQ(s.Boundary, 8);
    EXPECT_EQ(s.ByteOrBitSize, 24);
    EXPECT_FALSE(s.SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
    DictSymbol text{};
    // An all-ones attribute on a string stands for a length not fixed at compile time, not a byte
    // count.
    PE_CopyNodeAttrsToSymbol(typed(0xFFFFFFFFu, ATTR_KIND_STRING), &text);
    EXPECT_TRUE(text.SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
}

} // namespace

/* Lengths of character values. */
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"

namespace {

// Checks how PE_StringLength, PE_StringArrayElementLength and PE_LengthOfSymbol turn a
// character-typed node or a symbol into a node for its length. A length written in the node's type
// comes back as an integer constant, while the all-ones value kAdjustable marks one known only at
// run time, which has to be fetched from a symbol, a substring operand or a call's return-type
// argument. The fixture's helpers build bare nodes of these shapes, and the tests look at the
// answer's kind, its constant or its symbol. Shapes that offer no length must end the process.
constexpr uint32_t kAdjustable = 0xFFFFFFFFu;
constexpr uint32_t kString = ATTR_KIND_STRING;

struct StringLengthsTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
    }
    void TearDown() override
    {
        // The mode is a global that one test switches to 1; left set, it would turn the length
        // constants of later tests into 8-byte ones.
        opt_param_mode64bit = 0;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static ILNode* text(int kind, uint32_t length, uint32_t flags = 0)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, length, kString | flags);
        return n;
    }
    DictSymbol* symbol()
    {
        DictSymbol* s = PE_NewCompilerSymbol(CLASS_AUTO, PE_CHAIN_AUTO);
        Sym_SetType(s, ATTR_KIND_INTEGER);
        s->Attribute = (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
        return s;
    }
    /* An ID of a character symbol whose length is held in length_symbol. */
    ILNode* adjustable_id(DictSymbol* length_symbol, uint32_t flags = 0)
    {
        ILNode* id = text(IL_ID, kAdjustable, flags);
        DictSymbol* s = symbol();
        // The node's type only says that the length is adjustable; the holder is found in two
        // steps, from the node to its symbol and from there to StringLengthSymbol.
        s->StringLengthSymbol = length_symbol;
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        return id;
    }
    static int64_t constant(const ILNode* n)
    {
        EXPECT_EQ(IL_Kind(n), IL_CONST);
        const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
        // The halves are joined as unsigned 64-bit values before the cast, so the shift never
        // touches a sign bit: high 0 and low 80 give 80.
        return (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
    }
    /* A call whose argument list ends in a return-type argument of the given child. */
    static ILNode* call_returning(uint32_t length, uint32_t flags, ILNode* return_type_child)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
        IL_ListAppend(list, unary(IL_ARG, return_type_child));
        ILNode* call = text(IL_CALL, length, flags);
        IL_SetOp(call, 1, list);
        IL_SetParent(list, call);
        return call;
    }
};

TEST_F(StringLengthsTest, FixedLengthsAreConstants)
{
    const ILNode* n = PE_StringLength(text(IL_ID, 80));
    EXPECT_EQ(constant(n), 80);
    // The constant's type follows the addressing mode, not the value: 80 is a signed 4-byte
    // integer here and a signed 8-byte one once opt_param_mode64bit is 1.
    EXPECT_EQ(PE_NodeAttrCode(n), ATTR_SIGNED_INT_4);
    opt_param_mode64bit = 1;
    n = PE_StringLength(text(IL_TEMP, 80));
    EXPECT_EQ(constant(n), 80);
    EXPECT_EQ(PE_NodeAttrCode(n), ATTR_SIGNED_INT_8);
    EXPECT_EQ(constant(PE_StringArrayElementLength(text(IL_ID, 12, TYPECODE_IS_ARRAY))), 12);
}

TEST_F(StringLengthsTest, AdjustableLengthsComeFromTheirHolders)
{
    DictSymbol* length = symbol();
    ILNode* id = adjustable_id(length);
    EXPECT_EQ(PE_SymbolOfName(PE_StringLength(id)), length);
    /* a substring's length is a copy of its length operand */
    ILNode* n = IL_NewNode(IL_ID);
    IL_SetNodeType(n, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    ILNode* substr = text(IL_SUBSTR, kAdjustable);
    ILNode* ops[3] = {adjustable_id(length), IL_NewNode(IL_ID), n};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(substr, i + 1, ops[i]);
        IL_SetParent(ops[i], substr);
    }
    ILNode* copy = PE_StringLength(substr);
    // The operand still hangs under the substring, so handing it out itself would give one node
    // two parents.
    EXPECT_NE(copy, n);
    EXPECT_EQ(IL_Kind(copy), IL_ID);
    /* a call with an adjustable result answers a copy of its return-type argument */
    ILNode* holder = IL_NewNode(IL_ID);
    IL_SetWordPtr(holder, IL_WORD_SYMBOL, length);
    ILNode* result = PE_StringLength(call_returning(kAdjustable, 0, holder));
    EXPECT_EQ(IL_Kind(result), IL_ID);
    EXPECT_NE(result, holder);
    /* a character-array call: adjustable element length from the return-type symbol */
    ILNode* element_holder = adjustable_id(length, TYPECODE_IS_ARRAY);
    EXPECT_EQ(PE_SymbolOfName(PE_StringArrayElementLength(call_returning(kAdjustable, TYPECODE_IS_ARRAY,
                                                                          element_holder))),
              length);
    // A fixed length on the call wins over the argument: the call says 20, its return-type
    // argument says adjustable, and the answer is the constant 20.
    EXPECT_EQ(constant(PE_StringArrayElementLength(call_returning(20, TYPECODE_IS_ARRAY, adjustable_id(length)))),
              20);
    /* a symbol whose total length is adjustable names the symbol that holds it */
    DictSymbol* total = symbol();
    total->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    total->SymbolForTotalSize = length;
    EXPECT_EQ(PE_SymbolOfName(PE_LengthOfSymbol(total)), length);
}

TEST_F(StringLengthsTest, ShapesWithoutALengthAreInternalErrors)
{
    ILNode* integer = IL_NewNode(IL_ID);
    IL_SetNodeType(integer, 4u << ATTRIB_BYTE_SIZE_SHIFT, ATTR_KIND_INTEGER);
    // Each EXPECT_EXIT body runs in a child process, so the exit with status 11 does not end this
    // test.
    EXPECT_EXIT(PE_StringLength(integer), ::testing::ExitedWithCode(11), "");
    // A length of 12 is present, but without TYPECODE_IS_ARRAY there is no element to ask about.
    EXPECT_EXIT(PE_StringArrayElementLength(text(IL_ID, 12)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(PE_StringLength(text(IL_CONST, kAdjustable)), ::testing::ExitedWithCode(11), "");
    // A temporary of fixed length 80 is accepted above; an adjustable one is refused, as it names
    // no symbol that could hold the length.
    EXPECT_EXIT(PE_StringLength(text(IL_TEMP, kAdjustable)), ::testing::ExitedWithCode(11), "");
    // The node kind counts as well: an addition is refused although its type carries the fixed
    // length 8.
    EXPECT_EXIT(PE_StringLength(text(IL_ADD, 8)), ::testing::ExitedWithCode(11), "");
    /* an adjustable result without its return-type argument */
    ILNode* call = text(IL_CALL, kAdjustable);
    EXPECT_EXIT(PE_StringLength(call), ::testing::ExitedWithCode(11), "");
}

} // namespace

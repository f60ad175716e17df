/*
 * Builds IL nodes through the parallelizer's helper functions and reads them back through the
 * general IL accessors, checking kinds, operands, parent links, types and header bits. Two tests
 * cover state that outlives a single call: the list of trees waiting to be freed, and the
 * statement table, which is created before records are added and destroyed afterwards. The others
 * work on fresh leaves and symbols, and the one that changes a global option puts it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

using ParBuildTest = ParFixture;

TEST_F(ParBuildTest, OperandsAreLinkedBothWaysAndTypedNodesTakeTheFirstOperandsType)
{
    /* A typed node carries the ATTR code of its operand's type: the
     * operand's qualifier bits stay behind. */
    const TypePair int4 = Par_TypePairOfAttr(ATTR_SIGNED_INT_4);
    const TypePair float8 = Par_TypePairOfAttr(ATTR_FLOAT_8);
    ILNode* b = leaf();
    IL_SetNodeType(b, float8.Attribute, float8.TypeCode | TYPECODE_IS_VOLATILE);
    for (bool typed : { false, true }) {
        // New leaves are made for each pass because a node has a single parent link, and the
        // previous pass has already tied its leaves to another node.
        ILNode* x = leaf();
        ILNode* y = leaf();
        // The constant qualifier is added so that a plain copy of the operand's type code would
        // fail the comparison below.
        IL_SetNodeType(x, int4.Attribute, int4.TypeCode | TYPECODE_IS_CONSTANT);
        ILNode* n = typed ? Par_NewTypedBinaryNode(IL_ADD, x, y) : Par_NewBinaryNode(IL_ADD, x, y);
        EXPECT_EQ(IL_Kind(n), IL_ADD);
        EXPECT_EQ(IL_Op(n, 1), x);
        EXPECT_EQ(IL_Op(n, 2), y);
        EXPECT_EQ(IL_Parent(x), n);
        EXPECT_EQ(IL_Parent(y), n);
        const TypePair t = IL_GetNodeType(n);
        // The untyped builder leaves both halves of the type at zero, so a caller that needs a
        // type has to set it.
        EXPECT_EQ(t.TypeCode, typed ? int4.TypeCode : 0u) << "typed=" << typed;
        EXPECT_EQ(t.Attribute, typed ? int4.Attribute : 0u) << "typed=" << typed;
    }
    ILNode* u = Par_NewTypedUnaryNode(IL_ABS, b);
    EXPECT_EQ(IL_Op(u, 1), b);
    EXPECT_EQ(IL_Parent(b), u);
    EXPECT_EQ(IL_GetNodeType(u).TypeCode, float8.TypeCode);
    EXPECT_EQ(IL_GetNodeType(u).Attribute, float8.Attribute);
}

TEST_F(ParBuildTest, BarrierHeaderCarriesCodeAndFlags)
{
    struct Case {
        int32_t code;
        bool a, b;
        // The low bit is b, the next is a, and the code sits above them. Code 5 with only a set
        // gives 5 * 4 + 2 = 22. Code 9 is 1001 in binary and keeps only 001, which gives 4.
        uint32_t bits; /* header bits 10 to 14 */
    } cases[] = {
        { 3, true, true, (3u << 2) | 3u },
        { 0, false, false, 0u },
        { 7, false, true, (7u << 2) | 1u },
        { 5, true, false, (5u << 2) | 2u },
        { 9, false, false, 1u << 2 }, /* the code keeps its 3 bits */
    };
    for (const Case& c : cases) {
        ILNode* n = Par_NewBarrierNode(c.code, c.a, c.b);
        EXPECT_EQ(IL_Kind(n), IL_BARRIER) << c.code;
        EXPECT_EQ((IL_Header(n) >> 10) & 0x1Fu, c.bits) << "code " << c.code << " a " << c.a << " b " << c.b;
    }
}

TEST_F(ParBuildTest, DeferredTreesAreDetachedAndFreedOnceAndTheListEmptied)
{
    Par_FreeDeferredTrees(); /* an empty list stays empty */
    ILNode* x = leaf();
    ILNode* y = leaf();
    ILNode* keep = leaf();
    ILNode* sum = Par_NewBinaryNode(IL_ADD, x, y);
    ILNode* stmt = Par_NewBinaryNode(IL_ASSIGN, keep, sum);
    // The whole subtree goes, including x and y, so none of the three may be used after the
    // freeing call.
    Par_DeferFreeTree(sum);
    Par_FreeDeferredTrees();
    // The statement survives with an empty second operand, so code that walks it afterwards must
    // accept null there.
    EXPECT_EQ(IL_Op(stmt, 2), nullptr) << "the freed tree is detached from its parent";
    EXPECT_EQ(IL_Op(stmt, 1), keep);
    Par_FreeDeferredTrees(); /* nothing is freed twice */
}

TEST_F(ParBuildTest, StatementInformationIsFoundByItsStatement)
{
    // The table is given only the record's address, so it has to take the key from the record
    // itself. Keep the statement pointer as the first member.
    struct Info {
        ILNode* stmt;
        int32_t value;
    };
    Par_CreateStmtInfoTable();
    ILNode* s1 = leaf();
    ILNode* s2 = leaf();
    Info i1 { s1, 1 }, i2 { s2, 2 };
    Par_AddStmtInfo(&i1);
    Par_AddStmtInfo(&i2);
    // The lookup returns the very address that was added, not a copy, so a record must stay alive
    // as long as it can be looked up.
    EXPECT_EQ(Par_GetStmtInfo(s1), &i1);
    EXPECT_EQ(Par_GetStmtInfo(s2), &i2);
    EXPECT_EQ(Par_GetStmtInfo(leaf()), nullptr);
    Par_DestroyStmtInfoTable();
    // A lookup is still allowed once the table is gone and gives null, just as for an unknown
    // statement.
    EXPECT_EQ(Par_GetStmtInfo(s1), nullptr);
}


TEST_F(ParBuildTest, NodesOfAnAttrCodeCarryThatCodeAndItsHeaderFlags)
{
    const uint32_t pointer_bit = 1u << 19, structure_bit = 1u << 21;
    struct Case {
        int32_t code;
        uint32_t flags;
    } cases[] = {
        {ATTR_SIGNED_INT_4, 0},
        {ATTR_UNSIGNED_INT_2, 0},
        {ATTR_FLOAT_8, 0},
        {ATTR_POINTER, pointer_bit},
        {ATTR_STRUCTURE, structure_bit},
    };
    for (const Case& c : cases) {
        const TypePair t = Par_TypePairOfAttr(c.code);
        // The round trip from code to type pair and back must lose nothing.
        EXPECT_EQ(Attr_CodeOfType(t), c.code) << c.code;
        ILNode* n = Par_NewTempNode(t);
        EXPECT_EQ(IL_Kind(n), IL_TEMP);
        // The mask limits the check to the pointer and structure bits; other header bits are free
        // to differ.
        EXPECT_EQ(IL_Header(n) & (pointer_bit | structure_bit), c.flags) << c.code;
    }
    // Both builders yield a pointer whatever the operand's type is, and the array cast accepts
    // null as its second argument.
    for (ILNode* p : {Par_NewAddressNode(leaf()), Par_NewArrayCastNode(leaf(), nullptr)})
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(p)), ATTR_POINTER);
    // All 32 bits are set, so the check covers the top bit, which would be the sign in a signed
    // constant.
    ILNode* k = Par_MakeUnsignedConstNode(0xFFFFFFFFu, ATTR_UNSIGNED_INT_4);
    const Csym* value = IL_WordPtr<Csym>(k, IL_WORD_SYMBOL);
    EXPECT_EQ(Csym_Low(value), 0xFFFFFFFFu);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(k)), ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(Par_MakeFloatConstNode(2.5, ATTR_FLOAT_8))), ATTR_FLOAT_8);
}

TEST_F(ParBuildTest, ComparisonsAreOfTheIndexTypeAndHoldTheirCode)
{
    // The option is global to the process and would otherwise leak into later tests.
    const int32_t saved = opt_par_64bit_mode;
    for (int32_t wide : {0, 1}) {
        opt_par_64bit_mode = wide;
        ILNode* a = leaf();
        ILNode* b = leaf();
        ILNode* c = Par_NewCompNode(a, b, 5);
        EXPECT_EQ(IL_Kind(c), IL_COMP);
        EXPECT_EQ(IL_Parent(a), c);
        EXPECT_EQ(IL_Op(c, 2), b);
        // The comparison code occupies the low four bits of word 3; the mask ignores the rest of
        // the word.
        EXPECT_EQ(IL_Word(c, 3) & 0xFu, 5u);
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(c)), wide ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4);
    }
    opt_par_64bit_mode = saved;
}

TEST_F(ParBuildTest, SymbolTypesAndTheElementOfAnArrayAtItsLowerBounds)
{
    DictSymbol templ{};
    DictSymbol* z = Dict_NewSymbol(&templ);
    Dict_SetSymbolType(&z->Attribute, Par_TypePairOfAttr(ATTR_COMPLEX_16));
    // A complex value of 16 bytes is two 8-byte floats, so the pair describes one part and not the
    // whole symbol.
    EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(z)), ATTR_FLOAT_8) << "a complex symbol's component";

    DictSymbol* a = Dict_NewSymbol(&templ);
    Dict_SetSymbolType(&a->Attribute, Par_TypePairOfAttr(ATTR_SIGNED_INT_2));
    EXPECT_EQ(Attr_CodeOfType(Par_SymbolTypePair(a)), ATTR_SIGNED_INT_2);
    ILNode* id = Par_NewIdNode(a);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL), a);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(id)), ATTR_SIGNED_INT_2);

    // The extra dimension gives the second entry room behind the structure, and the vector fills
    // the storage with zeros. It also owns the memory, so the symbol may refer to it only within
    // this test.
    std::vector<unsigned char> raw(sizeof(ArrayDict) + sizeof(ArrayDimension));
    auto* dims = reinterpret_cast<ArrayDict*>(raw.data());
    dims->NumOfDims = 2;
    // Different bounds, one of them negative, reveal swapped dimensions and a lost sign.
    dims->Dims[0].LowerBound = 1;
    dims->Dims[1].LowerBound = -3;
    a->Array = dims;
    ILNode* e = binary(IL_ADD, leaf(IL_ID), leaf(IL_CONST));
    ILNode* el = Par_NewArrayElementNode(a, e);
    EXPECT_EQ(IL_Kind(el), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(el)), ATTR_SIGNED_INT_2);
    EXPECT_EQ(IL_Kind(IL_Op(el, 1)), IL_ARRAY_BASE);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(el, 1), IL_WORD_SYMBOL), a);
    std::vector<int64_t> bounds;
    // The second operand is a list of constant subscripts, so the node denotes element (1, -3),
    // the first one of the array.
    for (ILNode* b : IL_Elements(IL_Op(el, 2))) {
        int64_t v = 0;
        EXPECT_TRUE(Hopt_GetIntConstValue(b, &v));
        bounds.push_back(v);
    }
    EXPECT_EQ(bounds, (std::vector<int64_t>{1, -3})) << "one bound per dimension, in order";
    ILNode* copy = IL_Op(el, 3);
    // The expression is copied into the node, so the caller keeps e and may pass it again, as the
    // last check does.
    EXPECT_NE(copy, e);
    EXPECT_EQ(IL_Kind(copy), IL_ADD);
    EXPECT_EQ(IL_Parent(copy), el);
    // This drops the pointer into the local buffer and also sets up the final check: a symbol
    // without array information ends the process with exit code 11.
    a->Array = nullptr;

    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(Par_NewArrayElementNode(a, e), ::testing::ExitedWithCode(11), "");
}

} // namespace

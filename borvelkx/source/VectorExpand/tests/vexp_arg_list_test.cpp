/* Arguments of calls: copies, whole sections, contiguity and absent descriptors. */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_arg_list.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_services.h"

namespace {

// Checks what happens to the arguments of a call before it is made: whether one needs a temporary,
// whether a section can be passed as its array, and where the copies go. call() builds a call with
// its ARG nodes, usually as a statement of body, from values made by id() or section(). The tests
// then hand an ARG and its statement to the expansion and look at the ARG's new operand and at the
// first and last statement of the block. Options and the refusal flag are globals, so the fixture
// resets them around a test.
struct VexpArgList : IrFixture {
    BBlock* body = nullptr;
    // Backing store of the array records. Symbols point into the inner buffers, which keep their
    // place when the outer vector grows.
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        body = BBlock_New();
        // The flag is global and CopyOutInsideAConditionIsRefused sets it, so a stale value would
        // make a later check pass or fail wrongly.
        VectorExpandRefused = false;
    }
    void TearDown() override
    {
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        opt_vexp_compati = 0;
        opt_vexp_strict_vector_subscript = 1;
        VectorExpandRefused = false;
        IrFixture::TearDown();
    }
    /* An array of 4-byte elements; per record {multiplier, lower, upper}, record 1
     * (the last declared dimension) first. */
    DictSymbol* array(std::vector<std::array<intptr_t, 3>> dims, int32_t declared = DT_OTHER)
    {
        // The bytes start at zero, so record fields that are not filled in below read as 0.
        records.emplace_back(sizeof(ArrayDict) + dims.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)dims.size();
        // The multiplier is taken as given and not derived from the extents, which lets a test
        // describe gaps. {4, 1, 10} gives multiplier 4, bounds 1 and 10, and extent 10 - 1 + 1 =
        // 10.
        for (size_t k = 0; k < dims.size(); ++k)
            a->Dims[k] = {0, dims[k][0], dims[k][2], dims[k][1], dims[k][2] - dims[k][1] + 1};
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        s->TypeInfo |= TI_IS_ARRAY;
        Sym_SetDeclaredType(s, declared);
        s->Array = a;
        return s;
    }
    // Sets the type to a 4-byte integer array whatever it was before. The array bit in the type
    // code is what makes a node array-valued here.
    static ILNode* arrayed(ILNode* n)
    {
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
        return n;
    }
    static ILNode* id(DictSymbol* s) { return arrayed(PE_MakeIdOfSymbol(s)); }
    // A null child leaves the operand empty, which is how an absent argument is expressed.
    // Otherwise both links are set, down to the child and up to the parent.
    static ILNode* set(ILNode* n, int i, ILNode* c)
    {
        if (c) {
            IL_SetOp(n, i, c);
            IL_SetParent(c, n);
        }
        return n;
    }
    /* A(lower:upper:stride) over the first record; -1 leaves a part out. */
    static ILNode* section(DictSymbol* a, std::vector<std::array<int64_t, 3>> triplets)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (const auto& tr : triplets) {
            ILNode* t = IL_NewNode(IL_TRIPLET);
            // Any negative number counts as left out, so a section built here cannot have a
            // negative bound or stride.
            for (int i = 0; i < 3; ++i)
                if (tr[(size_t)i] >= 0)
                    set(t, i + 1, VectorExpand_IndexConst(tr[(size_t)i]));
            IL_ListAppend(list, t);
        }
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, a);
        return set(set(arrayed(IL_NewNode(IL_SUBSCRIPT_INDEX)), 1, base), 2, list);
    }
    /* A call statement kind(callee; values) in the body; its ARG nodes. */
    std::vector<ILNode*> call(int32_t kind, const char* callee, std::vector<ILNode*> values, ILNode** stmt = nullptr,
                              bool as_statement = true)
    {
        DictSymbol templ{};
        DictSymbol* r = Dict_NewSymbol(&templ);
        r->Ident = Dict_NewIdent(callee);
        Sym_SetKind(r, KIND_FUNCTION);
        ILNode* c = IL_NewNode(kind);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        std::vector<ILNode*> args;
        for (ILNode* v : values) {
            ILNode* a = IL_NewNode(IL_ARG);
            // The ARG takes over the type of its value. An absent value leaves it untyped, and the
            // caller has to set the type, as AbsentArrayPointerArgument does.
            if (v)
                IL_CopyNodeType(a, v);
            set(a, 1, v);
            IL_ListAppend(list, a);
            args.push_back(a);
        }
        set(c, 1, list);
        ILNode* cid = IL_NewNode(IL_ID);
        IL_SetWordPtr(cid, IL_WORD_SYMBOL, r);
        set(c, 2, cid);
        // With as_statement false the call stays outside the block and the caller must put it into
        // another statement.
        if (as_statement)
            BBlock_InsertStmt(nullptr, c, body, 0);
        if (stmt)
            *stmt = c;
        return args;
    }
    static uint32_t flags(const ILNode* a) { return (uint32_t)IL_Word32(a, PE_WORD_ARG_FLAGS); }
};

TEST_F(VexpArgList, WhichArgumentsNeedATemporary)
{
    DictSymbol* a = array({{4, 1, 10}});
    // which is the zero-based index of the ARG that is asked about. The two transfer rows show
    // that the answer depends on the position as well as on the routine.
    const struct {
        const char* what;
        int32_t kind;
        const char* callee;
        int arguments;
        int which;
        bool array_valued;
        bool expected;
    } cases[] = {
        {"array argument of a user routine", IL_CALL, "sub", 1, 0, true, true},
        {"scalar argument of a user routine", IL_CALL, "sub", 1, 0, false, false},
        {"transfer: its source", IL_LIB_CALL, "_tk_transfer", 2, 0, true, true},
        {"transfer: its mold", IL_LIB_CALL, "_tk_transfer", 2, 1, true, false},
        {"date_and_time: always", IL_LIB_CALL, "_tk_date_and_time", 1, 0, true, true},
        {"sum of a variable", IL_LIB_CALL, "_tk_sum", 1, 0, true, false},
        {"a routine of no rule", IL_LIB_CALL, "_tk_len", 1, 0, true, false},
    };
    for (const auto& c : cases) {
        // New value nodes are made for each argument, because a node carries a single parent link
        // and cannot stand in two lists.
        std::vector<ILNode*> values;
        for (int i = 0; i < c.arguments; ++i)
            values.push_back(c.array_valued ? id(a) : VectorExpand_IndexConst(1));
        std::vector<ILNode*> args = call(c.kind, c.callee, values);
        EXPECT_EQ(VectorExpand_ArgNeedsTemp(args[(size_t)c.which]), c.expected) << c.what;
    }
    /* a sum of an expression is computed into a temporary first */
    ILNode* plus = arrayed(IL_NewNode(IL_ADD));
    set(set(plus, 1, id(a)), 2, VectorExpand_IndexConst(1));
    EXPECT_TRUE(VectorExpand_ArgNeedsTemp(call(IL_LIB_CALL, "_tk_sum", {plus})[0]));
}

TEST_F(VexpArgList, WholeSectionsAndContiguity)
{
    DictSymbol* a = array({{4, 1, 10}});
    /* m(3, 5): record 1 is the last declared dimension */
    DictSymbol* m = array({{12, 1, 5}, {4, 1, 3}});
    // The triplets come in record order, so {1, 2}, {1, 3} on m is m(1:3, 1:2). It is whole
    // because the full first dimension is taken and the columns follow each other in memory, while
    // m(1:2, 1:5) leaves a gap in each column.
    const struct {
        const char* what;
        DictSymbol* array;
        std::vector<std::array<int64_t, 3>> triplets;
        bool whole;
    } cases[] = {
        {"a(1:10)", a, {{1, 10, -1}}, true},
        {"a(1:4): the last declared upper bound is not compared", a, {{1, 4, -1}}, true},
        {"a(1:10:1)", a, {{1, 10, 1}}, true},
        {"a(2:10)", a, {{2, 10, -1}}, false},
        {"a(1:10:2)", a, {{1, 10, 2}}, false},
        {"m(1:3, 1:2): the last declared dimension is free", m, {{1, 2, -1}, {1, 3, -1}}, true},
        {"m(1:2, 1:5)", m, {{1, 5, -1}, {1, 2, -1}}, false},
    };
    for (const auto& c : cases) {
        ILNode* s = section(c.array, c.triplets);
        EXPECT_EQ(VectorExpand_IsWholeSection(IL_Op(s, 2), c.array), c.whole) << c.what;
    }
    /* contiguous: multipliers that follow the element size; a gap makes an
     * array that a pointer designates non-contiguous, a plain array stays */
    EXPECT_TRUE(VectorExpand_IsContiguous(id(m)));
    // Elements of 4 bytes at a distance of 8 leave 4 unused bytes between neighbours.
    DictSymbol* gap = array({{8, 1, 10}}, DT_ARRAY_POINTER);
    EXPECT_FALSE(VectorExpand_IsContiguous(id(gap)));
    EXPECT_TRUE(VectorExpand_IsContiguous(id(array({{8, 1, 10}}))));
}

// A section that covers its array needs no copy: the ARG's operand is replaced by the plain name,
// and the call stays the first statement of the block.
TEST_F(VexpArgList, WholeSectionIsPassedAsItsArray)
{
    DictSymbol* a = array({{4, 1, 10}});
    ILNode* stmt = nullptr;
    std::vector<ILNode*> args = call(IL_CALL, "sub", {section(a, {{1, 10, -1}})}, &stmt);
    VectorExpand_GetOutArg(args[0], stmt);
    ILNode* x = IL_Op(args[0], 1);
    ASSERT_EQ(IL_Kind(x), IL_ID);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL), a);
    EXPECT_EQ(BBlock_GetEndStmt(body, 1), stmt) << "nothing is put before the call";
}

TEST_F(VexpArgList, StridedSectionIsCopiedInAndBack)
{
    DictSymbol* a = array({{4, 1, 10}});
    ILNode* stmt = nullptr;
    std::vector<ILNode*> args = call(IL_CALL, "sub", {section(a, {{1, 10, 2}})}, &stmt);
    // Bit 2 of the argument flags asks for the copy back after the call. Without it there would be
    // no reason for a statement behind the call.
    IL_SetWord32(args[0], PE_WORD_ARG_FLAGS, 1u << 2);
    VectorExpand_GetOutArg(args[0], stmt);
    ILNode* x = IL_Op(args[0], 1);
    ASSERT_NE(IL_Kind(x), IL_SUBSCRIPT_INDEX) << "the call gets a temporary";
    // The second parameter picks the end of the block: 1 is the first statement, here the copy in,
    // and 0 is the last, here the copy back. The call lies between them.
    ILNode* in = BBlock_GetEndStmt(body, 1);
    ILNode* out = BBlock_GetEndStmt(body, 0);
    ASSERT_NE(in, stmt);
    ASSERT_NE(out, stmt);
    ASSERT_EQ(IL_Kind(in), IL_ASSIGN);
    ASSERT_EQ(IL_Kind(out), IL_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(in, 2)), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(IL_Kind(IL_Op(out, 1)), IL_SUBSCRIPT_INDEX) << "copied back into the section";
    EXPECT_EQ(IL_Kind(IL_Op(out, 2)), IL_Kind(IL_Op(in, 1)));
}

TEST_F(VexpArgList, CopyOutInsideAConditionIsRefused)
{
    DictSymbol* a = array({{4, 1, 10}});
    ILNode* c = nullptr;
    // The call is not a statement of its own but the condition of the IF, so no place in the block
    // lies after the call and before the branch.
    std::vector<ILNode*> args = call(IL_CALL, "f", {section(a, {{1, 10, 2}})}, &c, false);
    IL_SetWord32(args[0], PE_WORD_ARG_FLAGS, 1u << 2);
    ILNode* test = IL_NewNode(IL_IF);
    set(test, 1, c);
    BBlock_InsertStmt(nullptr, test, body, 0);
    // The refusal is reported through the global flag. The argument must be left as it was,
    // without half of a copy in place.
    VectorExpand_GetOutArg(args[0], test);
    EXPECT_TRUE(VectorExpandRefused);
    EXPECT_EQ(IL_Kind(IL_Op(args[0], 1)), IL_SUBSCRIPT_INDEX) << "the section stays";
}

TEST_F(VexpArgList, AbsentArrayPointerArgument)
{
    for (const bool compati : {false, true}) {
        opt_vexp_compati = compati;
        std::vector<ILNode*> args = call(IL_CALL, "sub", {nullptr});
        ILNode* g = args[0];
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        // The ARG has no operand, so its type alone says that an array pointer is expected there.
        IL_SetNodeType(g, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY | TYPECODE_IS_POINTER);
        VectorExpand_GetOutArg(g, g);
        ILNode* x = IL_Op(g, 1);
        if (compati) {
            EXPECT_EQ(x, nullptr) << "the older interface leaves it absent";
            continue;
        }
        ASSERT_NE(x, nullptr);
        const DictSymbol* z = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
        EXPECT_EQ(Sym_Class(z), CLASS_STATIC);
        EXPECT_EQ(Sym_DeclaredType(z), DT_ARRAY_DESCRIPTOR);
        EXPECT_EQ(z->ByteOrBitSize, 2 * PointerSize);
        EXPECT_EQ(flags(g) & 0xF, 3u) << "passed by address, no copy-out, no descriptor flag";
    }
}

} // namespace

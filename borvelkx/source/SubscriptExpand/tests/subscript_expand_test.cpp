/* Subscript expansion into BYTE_INDEX / SCALE_INDEX forms, and bound checks. */
#include <array>

#include "BBlock/tests/ir_fixture.h"
#include "SubscriptExpand/subscript_expand.h"

namespace {

// Each test builds an assignment around a hand-made array reference, runs SubscriptExpand over it
// and inspects the tree and the block edges that result. array() makes the symbol with its
// dimension records, and reference() wraps it in a statement placed in pro. The tests keep the
// statement pointer and read operand 2 again afterwards, because the expansion puts a new node
// there. The opt_subscript_ switches are globals, so a test sets them before the call and TearDown
// puts them back.
struct SubscriptTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        SubscriptExpand_ResetUnit(); /* the _tk_subck symbol of an earlier test's dictionary */
    }
    // The type comes back in two halves: Attr_FromAttrCode returns the type code and writes the
    // attribute through its pointer argument.
    static TypePair type_of(int32_t code)
    {
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        return t;
    }
    static ILNode* typed(int kind, int32_t code)
    {
        ILNode* n = IL_NewNode(kind);
        const TypePair t = type_of(code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* int_const(int32_t v)
    {
        ILNode* n = typed(IL_CONST, ATTR_SIGNED_INT_4);
        // The constant is looked up as two 32-bit halves, the high one being the sign extension:
        // -1 gives ~0 and ~0, while 3 gives 3 and 0.
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, v < 0 ? ~0u : 0));
        return n;
    }
    static int32_t const_of(const ILNode* n)
    {
        // Reads the low half only, which is enough for the small non-negative multipliers and
        // bounds compared here.
        return (int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL));
    }
    /* An array symbol with fixed dimension records (record 1 first). */
    static DictSymbol* array(int32_t cls, std::initializer_list<std::array<int64_t, 3>> dims, int64_t origin,
                             uint8_t boundary = 4, bool named = true)
    {
        auto* s = static_cast<DictSymbol*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol)));
        if (named)
            s->Ident = Dict_NewIdent("a");
        Sym_SetClass(s, cls);
        Sym_SetKind(s, KIND_OBJECT);
        s->TypeInfo |= TI_IS_ARRAY;
        s->Boundary = boundary;
        const int32_t n = (int32_t)dims.size();
        // The dimension records trail the ArrayDict in one allocation, so the size grows with
        // their number. Zeroed memory leaves their Flags clear, which marks multipliers and bounds
        // as plain constants.
        auto* r = static_cast<ArrayDict*>(
            AllocSectionMemZero(DictMemSection, (int32_t)(sizeof(ArrayDict) + sizeof(ArrayDimension) * n)));
        r->NumOfDims = n;
        // The origin is not derived from the dimensions, so the caller must pass a matching one:
        // multiplier 4 with lower bound 1 needs origin 4, so that element 1 lies at 1*4 - 4 = 0.
        r->RelativeVirtualOrigin = origin;
        int i = 0;
        for (const auto& d : dims) {
            r->Dims[i].Multiplier = d[0];
            r->Dims[i].LowerBound = d[1];
            r->Dims[i].UpperBound = d[2];
            ++i;
        }
        s->Array = r;
        return s;
    }
    /* ASSIGN(x, SUBSCRIPT_INDEX(ARRAY_BASE(a), (subscripts))) in pro; returns the statement. */
    ILNode* reference(DictSymbol* a, std::initializer_list<ILNode*> subscripts, int32_t element = ATTR_SIGNED_INT_4,
                      bool check = false)
    {
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, a);
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (ILNode* s : subscripts)
            IL_ListAppend(list, s);
        ILNode* s = binary(IL_SUBSCRIPT_INDEX, base, list);
        const TypePair t = type_of(element);
        IL_SetNodeType(s, t.Attribute, t.TypeCode);
        ILNode* stmt = binary(IL_ASSIGN, typed(IL_TEMP, element), s);
        BBlock_InsertStmt(nullptr, stmt, pro, 0);
        if (check)
            IL_SetWord32(IL_GetStmtHead(stmt), IL_WORD_MIL_STMT_FLAG, 1);
        return stmt;
    }
    void TearDown() override
    {
        opt_subscript_fold = opt_subscript_subcheck = 0;
        // Scaling is on by default, unlike the other two switches; a test that turned it off would
        // otherwise change the forms later tests get.
        opt_subscript_scale_index = 1;
        IrFixture::TearDown();
    }
};

// The scale is the element size, and it is used only if it divides each multiplier: 4 and 40 over
// 4 leave 1 and 10, but 6 over 4 leaves a remainder, so the plain byte form is kept. One-byte
// elements have nothing to scale.
TEST_F(SubscriptTest, IntegerArraysAreScaledWhenEveryMultiplierDivides)
{
    const struct {
        const char* what;
        std::vector<std::array<int64_t, 3>> dims;
        int32_t element;
        int scale_index;
        int expected_kind;
        // Zero stands for a BYTE_INDEX result, which has no shift size to compare.
        int32_t shift;
    } cases[] = {
        {"int[3][10]", {{4, 0, 9}, {40, 0, 2}}, ATTR_SIGNED_INT_4, 1, IL_SCALE_INDEX, 4},
        {"multiplier 6", {{4, 0, 9}, {6, 0, 2}}, ATTR_SIGNED_INT_4, 1, IL_BYTE_INDEX, 0},
        {"scaling off", {{4, 0, 9}, {40, 0, 2}}, ATTR_SIGNED_INT_4, 0, IL_BYTE_INDEX, 0},
        {"short", {{2, 0, 9}, {20, 0, 2}}, ATTR_SIGNED_INT_2, 1, IL_SCALE_INDEX, 2},
        {"double", {{8, 0, 9}, {80, 0, 2}}, ATTR_FLOAT_8, 1, IL_SCALE_INDEX, 8},
        {"char", {{1, 0, 9}, {10, 0, 2}}, ATTR_SIGNED_INT_1, 1, IL_BYTE_INDEX, 0},
    };
    for (const auto& c : cases) {
        opt_subscript_scale_index = c.scale_index;
        DictSymbol* a = array(CLASS_STATIC, {c.dims[0], c.dims[1]}, 0);
        ILNode* i = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        ILNode* j = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        ILNode* stmt = reference(a, {i, j}, c.element);
        SubscriptExpand();
        ILNode* r = IL_Op(stmt, 2);
        ASSERT_EQ(IL_Kind(r), c.expected_kind) << c.what;
        if (c.shift) {
            EXPECT_EQ(IL_Word32(r, SUBSCRIPT_WORD_FLAGS), c.shift) << c.what;
        }
        EXPECT_EQ(IL_Kind(IL_Op(r, 1)), IL_ARRAY_BASE) << c.what;
        /* i*m1 + j*m2 with the multipliers divided by the scale (1 disappears) */
        ILNode* index = IL_Op(r, 2);
        ASSERT_EQ(IL_Kind(index), IL_ADD) << c.what;
        // In the byte form the multipliers stay whole, so they are divided by 1. For the double
        // case 8/8 = 1 leaves the bare subscript and 80/8 = 10 stays as a multiplication.
        const int64_t unit = c.shift ? c.shift : 1;
        if (c.dims[0][0] / unit == 1) {
            // Compares node pointers: the subscript's own node is reused in the index, not a copy
            // of it.
            EXPECT_EQ(IL_Op(index, 1), i) << c.what;
        } else {
            EXPECT_EQ(const_of(IL_Op(IL_Op(index, 1), 2)), c.dims[0][0] / unit) << c.what;
        }
        EXPECT_EQ(const_of(IL_Op(IL_Op(index, 2), 2)), c.dims[1][0] / unit) << c.what;
        // Removes the statement so that the next case's expansion meets only its own reference.
        BBlock_DeleteStmt(stmt, 1);
    }
}

// With t = subscript*4 - origin, a folded case has no index operand and holds t as its
// displacement. Without the fold switch the cases fold at t = -8, 0 and, for static, -4096, and
// keep the index at t = 8 and -4097.
TEST_F(SubscriptTest, ConstantSubscriptsMoveIntoTheDisplacement)
{
    /* int a[10] with origin 0 and int b[10] with origin 4 (lower bound 1) */
    const struct {
        const char* what;
        int32_t cls;
        int fold;
        int32_t subscript;
        // The last static case needs origin 1, since -4097 is no multiple of 4: -1024*4 - 1 =
        // -4097. Its neighbour gives -1023*4 - 4 = -4096.
        int64_t origin;
        bool index_left;
        int32_t offset;
    } cases[] = {
        {"fold: 3*4 - origin", CLASS_AUTO, 1, 3, 4, false, 8},
        {"auto, t = 8 > 0 keeps its index", CLASS_AUTO, 0, 3, 4, true, 0},
        {"auto, t = -8 is folded", CLASS_AUTO, 0, -1, 4, false, -8},
        {"static, t = -4096 is folded", CLASS_STATIC, 0, -1023, 4, false, -4096},
        {"static, t = -4097 is not", CLASS_STATIC, 0, -1024, 1, true, 0},
        {"zero index with zero origin disappears", CLASS_AUTO, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        opt_subscript_fold = c.fold;
        // Keeps each case in the byte form, where word 3 holds the boundary; in a SCALE_INDEX the
        // same word is the shift size.
        opt_subscript_scale_index = 0;
        DictSymbol* a = array(c.cls, {{4, 1, 10}}, c.origin);
        ILNode* stmt = reference(a, {int_const(c.subscript)});
        SubscriptExpand();
        ILNode* r = IL_Op(stmt, 2);
        ASSERT_EQ(IL_Kind(r), IL_BYTE_INDEX) << c.what;
        EXPECT_EQ(IL_Op(r, 2) != nullptr, c.index_left) << c.what;
        EXPECT_EQ(IL_Word32(r, SUBSCRIPT_WORD_OFFSET), c.offset) << c.what;
        // The mask drops the coalesced bit, which lies just above the boundary byte.
        EXPECT_EQ(IL_Word32(r, SUBSCRIPT_WORD_FLAGS) & 0xFF, 4) << c.what;
        BBlock_DeleteStmt(stmt, 1);
    }
}

TEST_F(SubscriptTest, BoundaryIsTheSmallerOfSymbolAndElement)
{
    // Multiplier 8 would suit a scale of 8, and word 3 would then read 8 as a shift size instead
    // of the boundary.
    opt_subscript_scale_index = 0;
    DictSymbol* a = array(CLASS_STATIC, {{8, 0, 9}}, 0, 4);
    ILNode* stmt = reference(a, {typed(IL_TEMP, ATTR_SIGNED_INT_4)}, ATTR_FLOAT_8);
    SubscriptExpand();
    EXPECT_EQ(IL_Word32(IL_Op(stmt, 2), SUBSCRIPT_WORD_FLAGS) & 0xFF, 4);
}

// One subscript with bounds 1 to 10, both inclusive: 0 and 11 lead to the report, 1 and 10 do not.
TEST_F(SubscriptTest, BoundChecksGoBeforeTheStatement)
{
    opt_subscript_subcheck = 1;
    DictSymbol* a = array(CLASS_STATIC, {{4, 1, 10}}, 4);
    ILNode* i = typed(IL_TEMP, ATTR_SIGNED_INT_4);
    ILNode* stmt = reference(a, {i}, ATTR_SIGNED_INT_4, true);
    SubscriptExpand();
    /* pro ends in IF(i < 1 | i > 10); TAKEN to the call block, NOT_TAKEN to the statement */
    ILNode* test = BBlock_GetEndStmt(pro, 0);
    ASSERT_EQ(IL_Kind(test), IL_IF);
    ILNode* cond = IL_Op(test, 1);
    ASSERT_EQ(IL_Kind(cond), IL_BIT_OR);
    // Word 3 of a comparison is its code, 1 for less than and 0 for greater than, so each half is
    // checked by code and by constant.
    EXPECT_EQ(IL_Word32(IL_Op(cond, 1), 3), 1);
    EXPECT_EQ(const_of(IL_Op(IL_Op(cond, 1), 2)), 1);
    EXPECT_EQ(IL_Word32(IL_Op(cond, 2), 3), 0);
    EXPECT_EQ(const_of(IL_Op(IL_Op(cond, 2), 2)), 10);
    BBlock* call_block = nullptr;
    BBlock* rest = nullptr;
    // Sorts the two successors by edge kind, so the order of the list does not matter.
    for (BBlockEdge* e = pro->HeadSuccList; e; e = e->Next)
        (e->Kind == EDGE_TAKEN ? call_block : rest) = e->BBlock_;
    ASSERT_NE(call_block, nullptr);
    EXPECT_EQ(IL_GetBBlockOfNode(stmt), rest);
    ILNode* call = BBlock_GetEndStmt(call_block, 0);
    ASSERT_EQ(IL_Kind(call), IL_LIB_CALL);
    const DictSymbol* callee = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
    EXPECT_EQ(std::string(callee->Ident->text, (size_t)callee->Ident->length), "_tk_subck");
    // The arguments are the name, the count and one value for the single subscript.
    EXPECT_EQ(IL_ListLength(IL_Op(call, 1)), 3);
    /* after the report the checked statement does not run: the call block
     * goes on where the statement's own block goes */
    ASSERT_NE(call_block->HeadSuccList, nullptr);
    EXPECT_NE(call_block->HeadSuccList->BBlock_, rest);
    ASSERT_NE(rest->HeadSuccList, nullptr);
    EXPECT_EQ(call_block->HeadSuccList->BBlock_, rest->HeadSuccList->BBlock_);
    /* a statement whose check word is zero gets none */
    ILNode* plain = reference(array(CLASS_STATIC, {{4, 1, 10}}, 4), {typed(IL_TEMP, ATTR_SIGNED_INT_4)});
    // The block is noted before the second run; a check would split it and move the statement. The
    // subcheck switch is still on, so only the zero word keeps the check away.
    BBlock* before = IL_GetBBlockOfNode(plain);
    SubscriptExpand();
    EXPECT_EQ(IL_GetBBlockOfNode(plain), before);
}

// With a statement behind the checked one, the block has to be cut on both sides of it: pro ends
// in the test, the checked statement stands at the end of its own block, and that block and the
// report both continue at the following statement.
TEST_F(SubscriptTest, AFailedCheckSkipsTheStatementButNotTheNextOne)
{
    opt_subscript_subcheck = 1;
    DictSymbol* a = array(CLASS_STATIC, {{4, 1, 10}}, 4);
    ILNode* stmt = reference(a, {typed(IL_TEMP, ATTR_SIGNED_INT_4)}, ATTR_SIGNED_INT_4, true);
    ILNode* next = binary(IL_ASSIGN, typed(IL_TEMP, ATTR_SIGNED_INT_4), int_const(7));
    BBlock_InsertStmt(nullptr, next, pro, 0);
    SubscriptExpand();
    BBlock* call_block = nullptr;
    for (BBlockEdge* e = pro->HeadSuccList; e; e = e->Next)
        if (e->Kind == EDGE_TAKEN)
            call_block = e->BBlock_;
    ASSERT_NE(call_block, nullptr);
    BBlock* checked = IL_GetBBlockOfNode(stmt);
    BBlock* following = IL_GetBBlockOfNode(next);
    ASSERT_NE(checked, following);
    EXPECT_EQ(BBlock_GetEndStmt(checked, 0), stmt);
    // A single successor shows that the report cannot lead back to the checked statement.
    ASSERT_EQ(BBlock_NumSucc(call_block), 1);
    EXPECT_EQ(call_block->HeadSuccList->BBlock_, following);
    ASSERT_EQ(BBlock_NumSucc(checked), 1);
    EXPECT_EQ(checked->HeadSuccList->BBlock_, following);
}

TEST_F(SubscriptTest, MemberOfAnExpandedElementFoldsIntoItsDisplacement)
{
    opt_subscript_scale_index = 0;
    DictSymbol* a = array(CLASS_STATIC, {{8, 0, 9}}, 0);
    auto* m = static_cast<DictSymbol*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol)));
    // The member lies 4 bytes into an 8-byte element, and with origin 0 this is the whole
    // displacement expected below.
    m->Location = 4;
    m->Boundary = 4;
    Sym_SetType(m, ATTR_KIND_INTEGER);
    m->Attribute = type_of(ATTR_SIGNED_INT_4).Attribute;
    ILNode* stmt = reference(a, {typed(IL_TEMP, ATTR_SIGNED_INT_4)}, ATTR_STRUCTURE);
    // The subscript must leave the assignment before it becomes the first operand of the MEMBER,
    // as a node has one parent.
    ILNode* sub = IL_DetachNode(IL_Op(stmt, 2));
    ILNode* mid = typed(IL_ID, ATTR_SIGNED_INT_4);
    IL_SetWordPtr(mid, IL_WORD_SYMBOL, m);
    ILNode* member = binary(IL_MEMBER, sub, mid);
    const TypePair t = type_of(ATTR_SIGNED_INT_4);
    IL_SetNodeType(member, t.Attribute, t.TypeCode);
    IL_SetOp(stmt, 2, member);
    // The link down and the link up are both set, so that the walk can replace the member in its
    // parent.
    IL_SetParent(member, stmt);
    SubscriptExpand();
    ILNode* r = IL_Op(stmt, 2);
    ASSERT_EQ(IL_Kind(r), IL_BYTE_INDEX);
    EXPECT_EQ(IL_Word32(r, SUBSCRIPT_WORD_OFFSET), 4);
    // The merged node takes the member's integer type, not the structure type of the element it
    // was built from.
    EXPECT_EQ(IL_GetNodeType(r).Attribute, t.Attribute);
}

} // namespace

/* Shapes of sections and array constructors. */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_work_array.h"
#include "Option/kx_option.h"

namespace {

// Builds small IL trees by hand and checks the array records that VectorExpand_ShapeOf,
// VectorExpand_ConstructorShape and VectorExpand_NewWorkArray give for them. The fixture starts
// with one block holding a single statement, the anchor, which the tests pass as the place where
// run-time extents are to be computed. A test therefore looks at two results: the record returned,
// and the statements or branches that appeared around the anchor. Constant shapes must leave the
// block untouched, while variable ones put a symbol into the record and an assignment before the
// anchor. SetUp has to run first, since the helpers rely on the dictionary, the IL sections and
// the phase's own memory section.
struct VexpShape : IrFixture {
    BBlock* body = nullptr;
    ILNode* anchor = nullptr;
    // Owns the bytes behind the ArrayDict pointers stored in symbols. When the outer vector grows,
    // the inner vectors are moved and keep their buffers, so pointers handed out earlier stay
    // valid until the fixture is destroyed.
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        body = BBlock_New();
        anchor = IL_NewNode(IL_ASSIGN);
        // The anchor is the block's one statement, so statements() starts at 1 and whatever
        // exceeds that was inserted by the code under test.
        BBlock_InsertStmt(nullptr, anchor, body, 0);
    }
    void TearDown() override
    {
        DeleteMemSection(VectorExpandPhaseWork);
        // The section pointer is a global that outlives the fixture; clearing it keeps the next
        // test from seeing a deleted section.
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    /* A rank-1 array of 4-byte elements: {flags, multiplier, upper, lower, extent}. */
    DictSymbol* array(std::vector<intptr_t> dim)
    {
        // The buffer is zeroed, so fields that are not set below, such as the descriptor symbol,
        // read as null or 0.
        records.emplace_back(sizeof(ArrayDict), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = 1;
        // The argument needs five entries. They are intptr_t because a bound or extent slot can
        // hold a DictSymbol pointer instead of a number; {0, 4, 10, 1, 10} describes A(1:10).
        a->Dims[0] = {(uint32_t)dim[0], dim[1], dim[2], dim[3], dim[4]};
        a->TotalNumOfElems = dim[4];
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        return s;
    }
    // Gives the node the type INTEGER*4 with the array bit set, replacing whatever type it had; a
    // value of another type must be retyped afterwards.
    static ILNode* arrayed(ILNode* n)
    {
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
        return n;
    }
    static ILNode* opt(std::optional<int64_t> v) { return v ? VectorExpand_IndexConst(*v) : nullptr; }
    /* A(lower:upper:stride) */
    static ILNode* section(DictSymbol* a, std::optional<int64_t> lower, std::optional<int64_t> upper,
                           std::optional<int64_t> stride)
    {
        ILNode* t = IL_NewNode(IL_TRIPLET);
        ILNode* ops[] = {opt(lower), opt(upper), opt(stride)};
        // Operands 1, 2 and 3 are lower bound, upper bound and stride. An omitted one is left
        // unset, which is how the expansion sees A(:10) or A(2:). Setting an operand and setting
        // its parent are separate steps, and both links are needed for a consistent tree.
        for (int i = 0; i < 3; ++i)
            if (ops[i]) {
                IL_SetOp(t, i + 1, ops[i]);
                IL_SetParent(ops[i], t);
            }
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, t);
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, a);
        // The section node carries the array name as operand 1 and the subscript list as operand
        // 2; the tests reach the triplet through that second operand.
        ILNode* s = arrayed(IL_NewNode(IL_SUBSCRIPT_INDEX));
        IL_SetOp(s, 1, base);
        IL_SetParent(base, s);
        IL_SetOp(s, 2, list);
        IL_SetParent(list, s);
        return s;
    }
    /* An array of 4-byte elements whose records have the extents, record 1 first. */
    DictSymbol* shaped(std::vector<intptr_t> extents)
    {
        // Reserves room for as many dimension records as there are extents; writing Dims[k] for a
        // higher rank would otherwise run past the buffer.
        records.emplace_back(sizeof(ArrayDict) + extents.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)extents.size();
        // The records get the bounds 1 ... extent and the same multiplier, so they differ in their
        // extents alone, which is what the intrinsic tests compare.
        for (size_t k = 0; k < extents.size(); ++k)
            a->Dims[k] = {0, 4, extents[k], 1, extents[k]};
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        return s;
    }
    static ILNode* lib_call(const char* routine, std::vector<ILNode*> args)
    {
        DictSymbol templ{};
        DictSymbol* r = Dict_NewSymbol(&templ);
        r->Ident = Dict_NewIdent(routine);
        ILNode* c = arrayed(IL_NewNode(IL_LIB_CALL));
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* v : args) {
            ILNode* a = IL_NewNode(IL_ARG);
            if (v) { /* an absent argument: an empty ARG */
                IL_SetOp(a, 1, v);
                IL_SetParent(v, a);
            }
            // The ARG is appended even when it is empty, because arguments are known by position:
            // leaving out a null SIZE or VECTOR would shift those that follow.
            IL_ListAppend(list, a);
        }
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        // The routine is identified by the name of the symbol in operand 2, so the spelling passed
        // by the test selects the shape rule.
        ILNode* id = IL_NewNode(IL_ID);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, r);
        IL_SetOp(c, 2, id);
        IL_SetParent(id, c);
        return c;
    }
    static std::vector<intptr_t> extents(const ArrayDict* r)
    {
        std::vector<intptr_t> v;
        for (int32_t k = 0; k < r->NumOfDims; ++k)
            v.push_back(r->Dims[k].ExtentSize);
        return v;
    }
    // Counts the statements of body alone. Once the expansion has split the block, statements
    // moved to other blocks are no longer included.
    int statements() const { return IL_ListLength(body->Stmt); }
};

TEST_F(VexpShape, ExtentsOfConstantSections)
{
    DictSymbol* a = array({0, 4, 10, 1, 10});
    struct Case {
        std::optional<int64_t> lower, upper, stride;
        intptr_t extent, multiplier;
    } cases[] = {
        {2, 10, 3, 3, 12}, {10, 1, {}, 0, 4}, {1, 10, -1, 0, -4}, {10, 1, -1, 10, -4}, {{}, {}, {}, 10, 4}, {4, {}, 2, 4, 8},
    };
    // The extent is (upper - lower + stride) / stride, and not below 0. For 2:10:3 that is 11 / 3
    // = 3, with multiplier 4 * 3 = 12; 10:1 without a stride gives -8 and so 0; 10:1:-1 gives -10
    // / -1 = 10 with multiplier -4; 4::2 takes the declared upper bound 10 and gives 8 / 2 = 4.
    for (const Case& k : cases) {
        ILNode* s = section(a, k.lower, k.upper, k.stride);
        const ArrayDict* r = VectorExpand_ShapeOf(s, anchor);
        ASSERT_EQ(r->NumOfDims, 1);
        EXPECT_EQ(r->Dims[0].ExtentSize, k.extent) << k.extent;
        // A section's shape is rebased to start at 1, so its upper bound equals its extent, also
        // for an empty section, where the bounds are 1 and 0.
        EXPECT_EQ(r->Dims[0].UpperBound, k.extent);
        EXPECT_EQ(r->Dims[0].LowerBound, 1);
        EXPECT_EQ(r->Dims[0].Multiplier, k.multiplier);
        EXPECT_EQ(r->Dims[0].Flags, 0u);
        EXPECT_EQ(r->TotalNumOfElems, k.extent);
    }
    // Six constant sections have been shaped and the anchor is still alone: constant bounds are
    // folded and need no code.
    EXPECT_EQ(statements(), 1);
    /* an omitted lower bound is written into the triplet */
    ILNode* whole = section(a, {}, {}, {});
    VectorExpand_ShapeOf(whole, anchor);
    EXPECT_EQ(IL_Kind(IL_Op(IL_ListFirst(IL_Op(whole, 2)), 1)), IL_CONST);
    // The call runs in a child process, so the exit with code 11 leaves this test's trees and
    // sections as they were.
    EXPECT_EXIT(VectorExpand_ShapeOf(section(a, 1, 10, 0), anchor), ::testing::ExitedWithCode(11), "stride of 0");
}

/* A(L:) of an adjustable array at its declared lower bound takes the extent
 * symbol E (t = E); with a stride the count goes through MAX. */
TEST_F(VexpShape, AdjustableSections)
{
    DictSymbol* e = VectorExpand_NewIntTemp();
    DictSymbol* lower = VectorExpand_NewIntTemp();
    // The lower bound and the extent are symbols here, stored as pointers in the numeric slots;
    // the flags tell the expansion to read them that way.
    DictSymbol* a = array({6, 4, 0, (intptr_t)lower, (intptr_t)e});
    // Makes a new ID node per call, since a node has one parent link and cannot hang in two trees.
    auto lower_id = [&] { return PE_MakeIdOfSymbol(lower); };
    for (bool with_stride : {false, true}) {
        // A new block for each pass brings the statement count back to 1 and makes the first
        // statement the one generated in this pass.
        body = BBlock_New();
        anchor = IL_NewNode(IL_ASSIGN);
        BBlock_InsertStmt(nullptr, anchor, body, 0);
        ILNode* s = section(a, {}, {}, with_stride ? std::optional<int64_t>(2) : std::nullopt);
        ILNode* t = IL_ListFirst(IL_Op(s, 2));
        ILNode* l = lower_id();
        // section() left the lower bound empty; it is filled with the array's own lower-bound
        // symbol. With the upper bound omitted too, the section covers the whole dimension, which
        // is why its count can be taken from E without arithmetic.
        IL_SetOp(t, 1, l);
        IL_SetParent(l, t);
        const ArrayDict* r = VectorExpand_ShapeOf(s, anchor);
        // With bit 2 set in the flags, ExtentSize holds a symbol pointer rather than a number, as
        // the comparison with the assignment's target below shows.
        ASSERT_TRUE(r->Dims[0].Flags & 2);
        ASSERT_EQ(statements(), 2);
        // The elements of a block's statement list are heads; the statement itself is operand 1 of
        // its head.
        const ILNode* assign = IL_Op(IL_ListFirst(body->Stmt), 1);
        EXPECT_EQ(IL_WordPtr<void>(IL_Op(assign, 1), IL_WORD_SYMBOL), (void*)r->Dims[0].ExtentSize);
        if (with_stride) {
            EXPECT_EQ(IL_Kind(IL_Op(assign, 2)), IL_MAX);
        } else {
            ASSERT_EQ(IL_Kind(IL_Op(assign, 2)), IL_ID);
            EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(assign, 2), IL_WORD_SYMBOL), e);
        }
    }
}

/* (/ 1, 2, (I, I = 1, 3), B /) with B of 4 elements: 9; a step of 0 is refused. */
TEST_F(VexpShape, ConstructorCounts)
{
    auto value = [](int64_t v) { return VectorExpand_IndexConst(v); };
    // Builds the loop with one constant as its item, so its contribution to the count equals its
    // trip count. The DO variable, operand 1 of the head, is left out because counting needs the
    // three loop parameters alone.
    auto implied_do = [&](int64_t start, int64_t end, int64_t step) {
        ILNode* param = IL_NewNode(IL_DO_PARAM);
        ILNode* ops[] = {value(start), value(end), value(step)};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(param, i + 1, ops[i]);
            IL_SetParent(ops[i], param);
        }
        ILNode* head = IL_NewNode(IL_DO_HEAD);
        IL_SetOp(head, 2, param);
        IL_SetParent(param, head);
        ILNode* items = IL_NewNode(IL_ITEM_LIST);
        IL_ListAppend(items, value(0));
        ILNode* d = IL_NewNode(IL_IMPLIED_DO);
        IL_SetOp(d, 1, head);
        IL_SetParent(head, d);
        IL_SetOp(d, 2, items);
        IL_SetParent(items, d);
        return d;
    };
    DictSymbol* b = array({0, 4, 4, 1, 4});
    ILNode* whole_b = arrayed(PE_MakeIdOfSymbol(b));
    ILNode* items = IL_NewNode(IL_ITEM_LIST);
    // The two scalars count 1 each, the loop (3 - 1 + 1) / 1 = 3 and the whole array 4, together 1
    // + 1 + 3 + 4 = 9.
    for (ILNode* i : {value(1), value(2), implied_do(1, 3, 1), whole_b})
        IL_ListAppend(items, i);
    EXPECT_EQ(VectorExpand_ConstructorCount(items), 9);
    const ArrayDict* r = VectorExpand_ConstructorShape(items);
    EXPECT_EQ(r->Dims[0].ExtentSize, 9);
    ILNode* none = IL_NewNode(IL_ITEM_LIST);
    // From 3 to 1 with step 1 the loop makes no trip, so a constructor may validly have 0
    // elements.
    IL_ListAppend(none, implied_do(3, 1, 1));
    EXPECT_EQ(VectorExpand_ConstructorCount(none), 0);
    ILNode* zero = IL_NewNode(IL_ITEM_LIST);
    IL_ListAppend(zero, implied_do(1, 3, 0));
    EXPECT_EXIT(VectorExpand_ConstructorCount(zero), ::testing::ExitedWithCode(11), "implied-DO step of 0");
}

/* SUM(A, DIM=1) of a rank-3 array drops record 3; MATMUL of a (3,4) and a
 * (4,5) array gives records (5, 3); SPREAD(V, 1, -2) adds record 2 of extent
 * 0, and with a variable NCOPIES N record 2 is t = MAX(N, 0). */
TEST_F(VexpShape, ShapesOfIntrinsics)
{
    auto whole = [](DictSymbol* a) { return arrayed(PE_MakeIdOfSymbol(a)); };
    // Records run from the last Fortran dimension to the first: {2, 3, 4} is an array of shape (4,
    // 3, 2), and DIM=1 names the record with extent 4. Dropping it leaves {2, 3}.
    const ArrayDict* sum = VectorExpand_ShapeOf(
        lib_call("_tk_sum", {whole(shaped({2, 3, 4})), VectorExpand_IndexConst(1)}), anchor);
    EXPECT_EQ(extents(sum), (std::vector<intptr_t>{2, 3}));
    // The operands are written as records, {4, 3} for the (3,4) array and {5, 4} for the (4,5)
    // one. The result takes the columns of the second and the rows of the first.
    const ArrayDict* product = VectorExpand_ShapeOf(
        lib_call("_tk_matmul", {whole(shaped({4, 3})), whole(shaped({5, 4}))}), anchor);
    EXPECT_EQ(extents(product), (std::vector<intptr_t>{5, 3}));
    // DIM=1 puts the new dimension first in Fortran order, hence last among the records; the
    // negative NCOPIES is clamped to 0 at expansion time.
    const ArrayDict* spread = VectorExpand_ShapeOf(
        lib_call("_tk_spread", {whole(shaped({7})), VectorExpand_IndexConst(1), VectorExpand_IndexConst(-2)}), anchor);
    EXPECT_EQ(extents(spread), (std::vector<intptr_t>{7, 0}));
    // Three intrinsics with constant arguments have added no statement, so the next count of 2
    // belongs to the variable NCOPIES.
    EXPECT_EQ(statements(), 1);
    DictSymbol* n = VectorExpand_NewIntTemp();
    const ArrayDict* copies = VectorExpand_ShapeOf(
        lib_call("_tk_spread", {whole(shaped({7})), VectorExpand_IndexConst(1), PE_MakeIdOfSymbol(n)}), anchor);
    ASSERT_TRUE(copies->Dims[1].Flags & 2);
    ASSERT_EQ(statements(), 2);
    const ILNode* assign = IL_Op(IL_ListFirst(body->Stmt), 1);
    EXPECT_EQ(IL_WordPtr<void>(IL_Op(assign, 1), IL_WORD_SYMBOL), (void*)copies->Dims[1].ExtentSize);
    EXPECT_EQ(IL_Kind(IL_Op(assign, 2)), IL_MAX);
    // DIM=2 lies outside the rank 1 of the argument. The empty pattern accepts whatever text is
    // reported; the exit code is what counts.
    EXPECT_EXIT(VectorExpand_ShapeOf(lib_call("_tk_sum", {whole(shaped({2})), VectorExpand_IndexConst(2)}), anchor),
                ::testing::ExitedWithCode(11), "");
}

/* Work arrays: laid out from 1 with the value's extent, entered in the
 * function, and shared by later statements only. */
TEST_F(VexpShape, WorkArraysAndTheirReuse)
{
    DictSymbol* a = array({0, 4, 10, 1, 10});
    ILNode* second = IL_NewNode(IL_ASSIGN);
    BBlock_InsertStmt(anchor, second, body, 1);
    // Builds a fresh section of (10 - 2 + 3) / 3 = 3 elements for each request and returns the
    // symbol, so that comparing pointers tells a shared work array from a new one.
    auto request = [&](ILNode* at) {
        ILNode* id = VectorExpand_NewWorkArray(section(a, 2, 10, 3), at);
        EXPECT_EQ(IL_Kind(id), IL_ID);
        EXPECT_TRUE(IL_GetNodeType(id).TypeCode & TYPECODE_IS_ARRAY);
        return IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
    };
    const struct {
        bool reuse;
        bool shared_across, shared_within; /* second statement / same statement */
    } cases[] = {{true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reuse);
        opt_vexp_reuse_work_array = c.reuse;
        // Arrays offered for reuse outlast a single request; without this the second case could be
        // handed one made in the first.
        VectorExpand_ClearReuseList();
        DictSymbol* w = request(anchor);
        const ArrayDict* t = w->Array;
        // The work array needs a descriptor of its own, because the source's describes 10 elements
        // and not the 3 of the section.
        ASSERT_NE(t, a->Array);
        ASSERT_EQ(t->NumOfDims, 1);
        EXPECT_EQ(t->Dims[0].LowerBound, 1);
        EXPECT_EQ(t->Dims[0].UpperBound, 3);
        EXPECT_EQ(t->Dims[0].ExtentSize, 3);
        // The multiplier is the element size 4, not the section's 12: the elements lie packed in
        // the work array, which makes it 3 * 4 = 12 bytes long.
        EXPECT_EQ(t->Dims[0].Multiplier, 4);
        EXPECT_EQ(t->TotalNumOfElems, 3);
        EXPECT_EQ(t->ArrayDescriptorSymbol, nullptr);
        EXPECT_EQ(w->ByteOrBitSize, 12);
        EXPECT_EQ(w->Boundary, 8);
        EXPECT_EQ(Sym_Class(w), CLASS_AUTO);
        EXPECT_TRUE(w->TypeInfo & TI_IS_COMPILER_GENERATED);
        EXPECT_EQ(func.AutoSymbolList, w);
        DictSymbol* later = request(second);
        EXPECT_EQ(later == w, c.shared_across);
        // The second request from the same statement must get different storage, since both values
        // may be needed while that statement is evaluated.
        DictSymbol* same = request(second);
        EXPECT_EQ(same == w || same == later, c.shared_within);
        int in_function = 0;
        // The || yields 1 for a list entry even if it matches several of the three names, so the
        // sum counts distinct symbols: with reuse w and later coincide and 2 remain, without it 3.
        for (DictSymbol* s = func.AutoSymbolList; s; s = s->Next)
            in_function += s == w || s == later || s == same;
        EXPECT_EQ(in_function, c.reuse ? 2 : 3) << "a shared array is entered once";
    }
    // The loop ended with reuse switched off. The option is global, so it is set back for the
    // checks below and for later tests.
    opt_vexp_reuse_work_array = 1;
    VectorExpand_ClearReuseList();

    /* characters of run-time length: the work array gets the value's length */
    DictSymbol* c = array({0, 4, 10, 1, 10});
    TypePair st = PE_TypeOfCode(ATTR_STRING);
    // This length word marks a character value whose length is not a constant; the length is then
    // found in StringLengthSymbol.
    st.Attribute = 0xFFFFFFFFu;
    Dict_SetSymbolType(&c->Attribute, st);
    c->TypeInfo |= TI_IS_ARRAY;
    c->StringLengthSymbol = VectorExpand_NewIntTemp();
    ILNode* value = section(c, 1, 10, 1);
    // section() typed the node as INTEGER*4, so it gets the open-length character type here;
    // otherwise the work array would be made for 4-byte integers.
    IL_SetNodeType(value, st.Attribute, st.TypeCode | TYPECODE_IS_ARRAY);
    DictSymbol* w = IL_WordPtr<DictSymbol>(VectorExpand_NewWorkArray(value, anchor), IL_WORD_SYMBOL);
    EXPECT_EQ(w->StringLengthSymbol, c->StringLengthSymbol);
    // An integer request at the same anchor must not inherit the length symbol of the character
    // array made just before.
    EXPECT_EQ(request(anchor)->StringLengthSymbol, nullptr);
    VectorExpand_ClearReuseList();
}

} // namespace

namespace {

/* SUM(A, DIM=K) with K a variable on a rank-3 array: a branch on K with three
 * descriptor fills before the statement and a rank-2 descriptor-based record;
 * a K outside 1 ... 3 is reported and skips the statement. */
TEST_F(VexpShape, ReductionAlongARunTimeDim)
{
    auto whole = [](DictSymbol* a) { return arrayed(PE_MakeIdOfSymbol(a)); };
    DictSymbol* k = VectorExpand_NewIntTemp();
    ILNode* after = IL_NewNode(IL_ASSIGN);
    // Gives control a place to go on when the anchor is skipped; the last check compares the
    // report's successor with this statement's block.
    BBlock_InsertStmt(anchor, after, body, 0);
    const ArrayDict* sum =
        VectorExpand_ShapeOf(lib_call("_tk_sum", {whole(shaped({2, 3, 4})), PE_MakeIdOfSymbol(k)}), anchor);
    // Whichever dimension K removes, the result has rank 3 - 1 = 2. Its extents depend on K, so
    // they come from a descriptor and not from constants.
    ASSERT_EQ(sum->NumOfDims, 2);
    EXPECT_NE(sum->ArrayDescriptorSymbol, nullptr);
    BBlock* head = body;
    ILNode* sw = BBlock_GetEndStmt(head, 0);
    ASSERT_EQ(IL_Kind(sw), IL_SWITCH);
    EXPECT_EQ(BBlock_NumSucc(head), 4) << "three DIM values and the default";
    BBlock* report = nullptr;
    // The anchor's block is looked up after the expansion, because the branch has split the
    // original block and the anchor no longer follows the switch in it.
    BBlock* anchor_block = IL_GetBBlockOfNode(anchor);
    // The edges are not assumed to come in a certain order: the default is recognised by its block
    // beginning with a library call, the report.
    for (BBlockEdge* e = head->HeadSuccList; e; e = e->Next) {
        ILNode* first = BBlock_GetEndStmt(e->BBlock_, 1);
        if (IL_Kind(first) == IL_LIB_CALL)
            report = e->BBlock_;
    }
    ASSERT_NE(report, nullptr) << "the default reports the DIM";
    ASSERT_EQ(BBlock_NumSucc(report), 1);
    EXPECT_NE(report->HeadSuccList->BBlock_, anchor_block) << "the statement does not run";
    EXPECT_EQ(report->HeadSuccList->BBlock_, IL_GetBBlockOfNode(after));
}

} // namespace

namespace {

/* SPREAD(V, DIM=K, NCOPIES=3) of a rank-1 V with K a variable: a branch on K
 * with two layouts and the default, and a rank-2 descriptor-based record. */
TEST_F(VexpShape, SpreadAlongARunTimeDim)
{
    DictSymbol* k = VectorExpand_NewIntTemp();
    ILNode* source = arrayed(PE_MakeIdOfSymbol(shaped({4})));
    const ArrayDict* r = VectorExpand_ShapeOf(
        lib_call("_tk_spread", {source, PE_MakeIdOfSymbol(k), VectorExpand_IndexConst(3)}), anchor);
    // SPREAD adds a dimension to the rank 1 source, so the new one can be placed at DIM 1 or 2.
    // That gives the two layouts, and with the default three successors.
    ASSERT_EQ(r->NumOfDims, 2);
    EXPECT_NE(r->ArrayDescriptorSymbol, nullptr);
    ILNode* sw = BBlock_GetEndStmt(body, 0);
    ASSERT_EQ(IL_Kind(sw), IL_SWITCH);
    EXPECT_EQ(BBlock_NumSucc(body), 3) << "two DIM values and the default";
}

} // namespace

namespace {

/* TRANSFER(X, 1.0D0) of a 10-byte X has (10 + 7) / 8 = 2 elements, with
 * SIZE=K a MAX(K, 0); PACK(A, M) counts M through _tk_count, a scalar M
 * chooses between A's count and 0, and VECTOR gives its own shape; RESHAPE
 * takes its dimensions from the elements of SHAPE, the first one last. */
TEST_F(VexpShape, ShapesOfTransferPackAndReshape)
{
    auto whole = [](DictSymbol* a) { return arrayed(PE_MakeIdOfSymbol(a)); };
    DictSymbol* x = VectorExpand_NewIntTemp();
    // The size is overridden so that it is not a multiple of 8: (10 + 7) / 8 = 17 / 8 = 2 shows
    // that a partly filled last element counts.
    x->ByteOrBitSize = 10;
    ILNode* mold = IL_NewNode(IL_CONST);
    const TypePair f8 = PE_TypeOfCode(ATTR_FLOAT_8);
    IL_SetNodeType(mold, f8.Attribute, f8.TypeCode);
    const ArrayDict* t = VectorExpand_ShapeOf(lib_call("_tk_transfer", {PE_MakeIdOfSymbol(x), mold, nullptr}), anchor);
    EXPECT_EQ(extents(t), (std::vector<intptr_t>{2}));
    EXPECT_EQ(statements(), 1);
    DictSymbol* k = VectorExpand_NewIntTemp();
    const ArrayDict* sized = VectorExpand_ShapeOf(
        lib_call("_tk_transfer", {PE_MakeIdOfSymbol(x), IL_CopyTree(mold), PE_MakeIdOfSymbol(k)}), anchor);
    EXPECT_TRUE(sized->Flags & 2);
    ASSERT_EQ(statements(), 2);
    EXPECT_EQ(IL_Kind(IL_Op(IL_ListFirst(body->Stmt), 1)), IL_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(IL_ListFirst(body->Stmt), 1), 2)), IL_MAX);

    const ArrayDict* vector = VectorExpand_ShapeOf(
        lib_call("_tk_pack", {whole(shaped({6})), whole(shaped({6})), whole(shaped({9}))}), anchor);
    EXPECT_EQ(extents(vector), (std::vector<intptr_t>{9}));
    EXPECT_EQ(statements(), 2);
    VectorExpand_ShapeOf(lib_call("_tk_pack", {whole(shaped({6})), whole(shaped({6})), nullptr}), anchor);
    ASSERT_EQ(statements(), 3);
    // The anchor is last in the block, so the element before it is the newest insertion; operand 2
    // of that assignment is the value assigned to the count.
    const ILNode* count = IL_Op(IL_Op(IL_PrevElement(IL_ListLast(body->Stmt)), 1), 2);
    ASSERT_EQ(IL_Kind(count), IL_LIB_CALL);
    const DictSymbol* routine = IL_WordPtr<DictSymbol>(IL_Op(count, 2), IL_WORD_SYMBOL);
    EXPECT_EQ(std::string(routine->Ident->text, (size_t)routine->Ident->length), "_tk_count");
    VectorExpand_ShapeOf(lib_call("_tk_pack", {whole(shaped({6})), PE_MakeIdOfSymbol(k), nullptr}), anchor);
    // The test of the mask splits the block, so body now ends in a two-way branch and its
    // statement count is not used from here on.
    EXPECT_EQ(BBlock_NumSucc(body), 2) << "the scalar mask's test";

    DictSymbol* shape = shaped({3});
    const ArrayDict* reshaped = VectorExpand_ShapeOf(lib_call("_tk_reshape", {whole(shaped({6})), whole(shape), nullptr, nullptr}), anchor);
    // The rank of the result is the extent of SHAPE, 3, while the element values are known at run
    // time only; hence the three extents are symbols.
    ASSERT_EQ(reshaped->NumOfDims, 3);
    for (int32_t d = 0; d < 3; ++d)
        EXPECT_TRUE(reshaped->Dims[d].Flags & 2) << d;
    // Bit 2 in the record of this SHAPE says that its extent is not a constant. The rank cannot be
    // fixed during expansion then, and the request ends with exit code 11.
    EXPECT_EXIT(VectorExpand_ShapeOf(lib_call("_tk_reshape", {whole(shaped({6})), whole(array({2, 4, 0, 1, 0})), nullptr,
                                                               nullptr}),
                                     anchor),
                ::testing::ExitedWithCode(11), "");
}

} // namespace

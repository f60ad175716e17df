/* The middle-level questions on trees built by hand: the flag effects of LIL
 * operations, stack-pointer and GBR offsets, pair accesses, non-finite
 * constants, the floating-read count of a loop body and the stack-pointer
 * reference of a tree. */
#include <deque>
#include <limits>
#include <map>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "MD/md_lil_fields.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"

namespace {

// Builds small trees and asks the query functions about them, often replacing one operand between
// two questions so that the changed answer can be traced to it. Reference nodes hold raw pointers
// to a RefPoint, which in turn points to an Object; the fixture owns both, so they live as long as
// the test. The counting test also depends on state kept between calls of CountFloatRegisterRefs,
// which ResetFloatRefCount clears.
struct QueryTest : IrFixture {
    std::deque<RefPoint> points;
    std::deque<Object> objects;
    std::map<int64_t, Csym*> constants; /* one dictionary constant per index */
    Loop loop{};

    static ILNode* typed(int kind, int32_t code)
    {
        ILNode* n = IL_NewNode(kind);
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static void hang(ILNode* parent, int i, ILNode* child)
    {
        IL_SetOp(parent, i, child);
        if (child)
            IL_SetParent(child, parent);
    }
    /* A reference leaf of the kind with a RefPoint of its own. */
    ILNode* leaf(int kind, int32_t code, int32_t ref_kind, uintptr_t symbol_word = 0)
    {
        // A kind that the table marks as untyped gets no type and its code argument is ignored.
        ILNode* n = IL_KindTable[kind].typed ? typed(kind, code) : IL_NewNode(kind);
        // Adding at the end of a deque leaves the addresses of earlier elements valid. A vector
        // could move them when it grows, and the pointers already stored in nodes would dangle.
        points.push_back(RefPoint{});
        objects.push_back(Object{});
        objects.back().AnalysisLevel = FULL_DEPENDENCE;
        points.back().Object = &objects.back();
        points.back().SymbolWord = symbol_word;
        RP_SetKind(&points.back(), ref_kind);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &points.back());
        return n;
    }
    /* x[k]: a BYTE_INDEX read of a floating element k with its reference node. */
    ILNode* element(int32_t code, int64_t k)
    {
        ILNode* index = typed(IL_BYTE_INDEX, code);
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        ILNode* c = typed(IL_CONST, ATTR_SIGNED_INT_4);
        // A reference to the map slot: the first call for k fills it and later calls reuse the
        // symbol. Two trees for the same k are therefore separate nodes over one constant symbol.
        // The high word is passed as 0, so k has to be non-negative.
        Csym*& sym = constants[k];
        if (!sym)
            sym = Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)k, 0);
        IL_SetWordPtr(c, IL_WORD_SYMBOL, sym);
        hang(index, 1, base);
        hang(index, 2, c);
        // A new RefPoint is made on every call, so a repeated element has to be recognised by the
        // shape of the access and not by its RefPoint.
        hang(index, 3, leaf(IL_OPT_ID, code, REF_USE));
        return index;
    }
    ILNode* float_const(double v)
    {
        ILNode* c = typed(IL_CONST, ATTR_FLOAT_8);
        IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupFloatConst(ATTR_FLOAT_8, v));
        return c;
    }
};

TEST_F(QueryTest, FlagEffectsOfLilOperations)
{
    // Which bits count depends on the operation. Bit 10 sets flags for INT_ADD and INT_SUB but not
    // for SHIFT_ADD, and bit 1 counts for RIGHT_SHIFT while bit 0 does not.
    struct Case {
        int kind;
        uint32_t word;
        bool sets;
    } const cases[] = {
        {IL_INT_ADD, 0, false},      {IL_INT_ADD, 1u << 6, true},    {IL_INT_ADD, 1u << 7, true},
        {IL_INT_ADD, 1u << 10, true}, {IL_INT_ADD, 1u << 9, false},  {IL_INT_SUB, 1u << 10, true},
        {IL_SHIFT_ADD, 1u << 7, true}, {IL_SHIFT_ADD, 1u << 10, false}, {IL_UNIT_XOR, 1u << 6, true},
        {IL_RIGHT_SHIFT, 1u << 1, true}, {IL_RIGHT_SHIFT, 1u << 0, false}, /* the logical flag */
        {IL_INT_MPY, 1u << 0, false}, /* the register-target field, no flag */
        {IL_INT_DIV, 1u << 0, false}, /* the unsigned field */
    };
    for (const Case& c : cases) {
        ILNode* n = IL_NewNode(c.kind);
        // The whole word is overwritten, so a case has no other bit set than the one it names.
        IL_SetWord(n, 3, c.word);
        EXPECT_EQ(IsFlagSettingLilOp(n), c.sets) << IL_KindName(c.kind) << " word " << c.word;
    }
    EXPECT_FALSE(IsFlagSettingLilOp(nullptr));
}

TEST_F(QueryTest, StackPointerAndGbrOffsets)
{
    ILNode* sp = IL_NewNode(IL_LIL_CONST);
    ILNode* gbr = IL_NewNode(IL_LIL_CONST);
    ILNode* imm = IL_NewNode(IL_IMMEDIATE);
    ILNode* plain = IL_NewNode(IL_LIL_CONST);
    Lil_SetField(sp, LF_LilConstIsOffsetFromSP, 1);
    Lil_SetField(gbr, LF_LilConstIsOffsetFromGBR, 1);
    Lil_SetField(imm, LF_ImmediateIsOffsetFromSP, 1);
    ILNode* add = IL_NewNode(IL_INT_ADD);
    // The plain constant stays as operand 1 throughout, so the answers come from operand 2.
    // Swapping gbr for imm there turns both of them round.
    hang(add, 1, plain);
    hang(add, 2, gbr);
    EXPECT_FALSE(TreeHasSPOffsetConst(add));
    EXPECT_TRUE(TreeHasGbrRelativeConst(add));
    hang(add, 2, imm);
    EXPECT_TRUE(TreeHasSPOffsetConst(add)) << "an IMMEDIATE offset from SP under the add";
    EXPECT_FALSE(TreeHasGbrRelativeConst(add));
    EXPECT_TRUE(TreeHasSPOffsetConst(sp));
    EXPECT_FALSE(TreeHasSPOffsetConst(nullptr));
}

TEST_F(QueryTest, TheStackPointerReferenceIsFoundChildrenFirst)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    // The symbol word is one more than the number in the variable's name: 16 is recognised as the
    // stack pointer, and 15, its neighbour, is passed over.
    ILNode* r14 = leaf(IL_OPT_REG, 0, REF_USE, 15);
    ILNode* r15 = leaf(IL_OPT_REG, 0, REF_USE, 16);
    hang(add, 1, r14);
    hang(add, 2, r15);
    EXPECT_EQ(FindStackPointerRef(add), r15);
    // With r15 replaced, neither the remaining register 15 nor a temporary with word 5 may be
    // taken for the stack pointer.
    hang(add, 2, leaf(IL_LIL_OPT_TEMP, ATTR_SIGNED_INT_4, REF_USE, 5));
    EXPECT_EQ(FindStackPointerRef(add), nullptr);
}

TEST_F(QueryTest, PairAssignAccessAndNonFiniteConstants)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    ILNode* pair = IL_NewNode(IL_MIL_PAIR);
    ILNode* index = element(ATTR_SIGNED_INT_4, 1);
    hang(assign, 1, pair);
    hang(assign, 2, index);
    EXPECT_TRUE(IsPairAssignAccess(index));
    // Replaces the pair on the other side of the same assignment, so the access itself is
    // unchanged and its answer depends on its sibling.
    hang(assign, 1, leaf(IL_OPT_ID, ATTR_SIGNED_INT_4, REF_DEFINE));
    EXPECT_FALSE(IsPairAssignAccess(index)) << "no MIL_PAIR side";
    EXPECT_FALSE(IsPairAssignAccess(IL_Op(assign, 1))) << "not an element access";

    ILNode* sum = typed(IL_ADD, ATTR_FLOAT_8);
    hang(sum, 1, float_const(1.5));
    hang(sum, 2, float_const(2.0));
    EXPECT_FALSE(TreeHasNonFiniteFloatConst(sum));
    // Operand 1 stays finite here and below, so one non-finite leaf is enough for the whole tree.
    hang(sum, 2, float_const(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(TreeHasNonFiniteFloatConst(sum));
    hang(sum, 2, float_const(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(TreeHasNonFiniteFloatConst(sum));
}

/* A repeated read counts once until the table holds 64 reads; from then on
 * every read counts, repeats included.  Integer reads never count. */
TEST_F(QueryTest, FloatingReadsOfALoopBody)
{
    // A start value other than 0 shows that the reset writes the counter as well as emptying the
    // table.
    int32_t count = 7;
    ResetFloatRefCount(&count);
    EXPECT_EQ(count, 0);
    CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, 0));
    CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, 0));
    CountFloatRegisterRefs(&count, &loop, element(ATTR_SIGNED_INT_4, 1));
    EXPECT_EQ(count, 1) << "one distinct floating read";
    // Index 0 is already in the table, so the 63 new indices from 1 to 63 bring it to exactly 64.
    for (int k = 1; k < 64; ++k)
        CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, k));
    EXPECT_EQ(count, 64);
    CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, 0));
    EXPECT_EQ(count, 65) << "a repeat after 64 distinct reads counts";
    ResetFloatRefCount(&count);
    CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, 0));
    CountFloatRegisterRefs(&count, &loop, element(ATTR_FLOAT_8, 0));
    EXPECT_EQ(count, 1) << "the reset empties the table";
}

TEST_F(QueryTest, DefinedInLoopHeaderTestsTheSymbolFlag)
{
    DictSymbol symbol{};
    Object o{};
    EXPECT_FALSE(IsDefinedInLoopHeader(&o)) << "no symbol";
    o.Symbol = &symbol;
    EXPECT_FALSE(IsDefinedInLoopHeader(&o));
    // The flag belongs to the symbol and not to the Object, so setting it after the two were
    // linked changes the answer.
    symbol.SymbolFlags |= SF_IS_DEFINED_IN_LOOP_HEADER;
    EXPECT_TRUE(IsDefinedInLoopHeader(&o));
}

} // namespace

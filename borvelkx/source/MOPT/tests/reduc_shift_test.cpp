/* Shifts of an induction variable rewritten as products, (unsigned)v * K as a
 * linear use, and the range test that keeps a variable made from either form
 * from replacing the index's comparisons, on trees and records built by hand. */
#include "MOPT/REDUC/reduc_shift.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"

namespace {

// The base-point memory is created after the IR fixture is up and deleted before it goes down. The
// member v stands for the induction variable whose uses the rewriting tests pass in.
struct ReducShiftTest : IrFixture, MoptTreeBuilders {
    Object v{};
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateReducMemory(MEM_BASE_POINT);
    }
    void TearDown() override
    {
        DeleteReducMemory(MEM_BASE_POINT);
        IrFixture::TearDown();
    }
};

// A shift by n becomes a product with 2 to the n, provided n is at least 0 and below the width of
// the shifted type: 15 passes for a short and 16 does not. The long long row is refused even with
// a count of 2.
TEST_F(ReducShiftTest, AConstantCountInsideTheWidthBecomesAFactor)
{
    struct Case {
        const char* name;
        int32_t code;       /* of the value and the shift */
        int64_t count;
        int32_t count_code;
        bool rewritten;
        int64_t factor;     /* the factor's value as its type reads it */
    } const cases[] = {
        {"int << 2", ATTR_SIGNED_INT_4, 2, ATTR_SIGNED_INT_4, true, 4},
        {"int << 0", ATTR_SIGNED_INT_4, 0, ATTR_SIGNED_INT_4, true, 1},
        {"int << 31", ATTR_SIGNED_INT_4, 31, ATTR_SIGNED_INT_4, true, INT32_MIN},
        {"int << 32", ATTR_SIGNED_INT_4, 32, ATTR_SIGNED_INT_4, false, 0},
        {"int << -1", ATTR_SIGNED_INT_4, -1, ATTR_SIGNED_INT_4, false, 0},
        {"unsigned << 31", ATTR_UNSIGNED_INT_4, 31, ATTR_SIGNED_INT_4, true, INT32_MIN},
        {"unsigned << unsigned 3", ATTR_UNSIGNED_INT_4, 3, ATTR_UNSIGNED_INT_4, true, 8},
        {"short << 15", ATTR_SIGNED_INT_2, 15, ATTR_SIGNED_INT_4, true, -32768},
        {"short << 16", ATTR_SIGNED_INT_2, 16, ATTR_SIGNED_INT_4, false, 0},
        {"long long << 2", ATTR_SIGNED_INT_8, 2, ATTR_SIGNED_INT_4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ILNode* r = typed(IL_TEMP, c.code);
        ILNode* count = k(c.count, c.count_code);
        ILNode* shift = op(IL_LSHIFT, r, count, c.code);
        // Only the leaf r is passed, so the shift above it has to be found through r's parent
        // link.
        ASSERT_EQ(ReducRewriteShiftUse(r, &v), c.rewritten);
        // A refused shift must stay as it was, down to the same count node.
        if (!c.rewritten) {
            EXPECT_EQ(IL_Kind(shift), IL_LSHIFT);
            EXPECT_EQ(IL_Op(shift, 2), count);
            continue;
        }
        // The shift node is changed in place, so whatever points to it now sees the product.
        EXPECT_EQ(IL_Kind(shift), IL_MUL);
        EXPECT_EQ(NodeAttrCode(shift), c.code);
        EXPECT_EQ(IL_Op(shift, 1), r);
        const ILNode* factor = IL_Op(shift, 2);
        ASSERT_EQ(IL_Kind(factor), IL_CONST);
        // The factor takes the type of the shift, not of the count: the unsigned row with an int
        // count still gets an unsigned factor.
        EXPECT_EQ(NodeAttrCode(factor), c.code);
        // The factor is read back sign-extended, so 1 << 31 is expected as INT32_MIN in the
        // unsigned row too. The product still agrees modulo 2 to the 32: 3 times that factor
        // leaves 0x80000000, the same bits as 3 << 31.
        EXPECT_EQ(GetIntValueOfConst(factor), c.factor);
        EXPECT_EQ(IL_Parent(factor), shift);
    }
}

TEST_F(ReducShiftTest, OnlyTheShiftedValueOfOneTypeIsRewritten)
{
    /* 2 << v: v is the count */
    ILNode* r = typed(IL_TEMP, ATTR_SIGNED_INT_4);
    // With v as the count the value doubles at each step of 1 instead of growing by a fixed
    // amount, so no constant factor can express it.
    ILNode* s = op(IL_LSHIFT, k(2), r);
    EXPECT_FALSE(ReducRewriteShiftUse(r, &v));
    EXPECT_EQ(IL_Kind(s), IL_LSHIFT);
    /* an unsigned value under an int shift */
    r = typed(IL_TEMP, ATTR_UNSIGNED_INT_4);
    s = op(IL_LSHIFT, r, k(2));
    EXPECT_FALSE(ReducRewriteShiftUse(r, &v));
    /* a count that is not a leaf */
    r = typed(IL_TEMP, ATTR_SIGNED_INT_4);
    // The sum 1 + 2 is not folded on the way; the count has to be a constant node already.
    s = op(IL_LSHIFT, r, op(IL_ADD, k(1), k(2)));
    EXPECT_FALSE(ReducRewriteShiftUse(r, &v));
    EXPECT_EQ(IL_Kind(s), IL_LSHIFT);
    /* a right shift */
    r = typed(IL_TEMP, ATTR_SIGNED_INT_4);
    // A right shift drops bits, so it is no product with an integer: 5 >> 2 is 1.
    s = op(IL_RSHIFT, r, k(2));
    EXPECT_FALSE(ReducRewriteShiftUse(r, &v));
    EXPECT_EQ(IL_Kind(s), IL_RSHIFT);
}

// The product is accepted only with the option on, an int index, and an unsigned 4-byte type for
// the conversion, the product and the constant alike. Each later row breaks one of these
// conditions, or several at once for long long.
TEST_F(ReducShiftTest, AnUnsignedProductOfAConvertedIntIsLinearUnderItsOption)
{
    const int32_t saved = opt_mopt_reduction_for_mul_conv;
    struct Case {
        const char* name;
        bool option;
        int32_t from, to, mul, constant;
        bool linear;
    } const cases[] = {
        {"(unsigned)i * 12u", true, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4,
         true},
        {"option off", false, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, false},
        {"an unsigned index", true, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4,
         false},
        {"to long long", true, ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_8, ATTR_SIGNED_INT_8, ATTR_SIGNED_INT_8, false},
        {"an int constant", true, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4, false},
        {"an int product", true, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_mopt_reduction_for_mul_conv = c.option;
        ILNode* r = typed(IL_OPT_TEMP, c.from);
        ILNode* conv = op(IL_CONV, r, nullptr, c.to);
        // The constant is the first operand here, so the match must not depend on the converted
        // index coming first.
        ILNode* mul = op(IL_MUL, k(0xFFFFFFF0u, c.constant), conv, c.mul);
        BasePoint* bp = ReducClassifyMulConv(r);
        ASSERT_EQ(bp != nullptr, c.linear);
        if (!bp)
            continue;
        EXPECT_EQ(bp->Kind, BP_LINEAR);
        EXPECT_EQ(bp->Expression, mul);
        EXPECT_EQ(bp->Use, r);
        EXPECT_TRUE(bp->B.IsIntConst);
        // 0xFFFFFFF0 read as a signed 32-bit number is -16, the step of the product for each step
        // of 1 in the index.
        EXPECT_EQ((int32_t)bp->B.Value, -16);
        EXPECT_TRUE(bp->C.IsIntConst && bp->C.Value == 0);
        // The mark makes ReducDerivedMayWrap test the range later: as i goes from 0 to 1 the
        // unsigned product jumps from 0 to 4294967280, and an order comparison on it would no
        // longer match one on i.
        EXPECT_TRUE(bp->Flags & REDUC_BP_WRAPS);
    }
    /* a shift count is no product: (unsigned)i << 2u */
    opt_mopt_reduction_for_mul_conv = 1;
    ILNode* r = typed(IL_OPT_TEMP, ATTR_SIGNED_INT_4);
    op(IL_LSHIFT, op(IL_CONV, r, nullptr, ATTR_UNSIGNED_INT_4), k(2, ATTR_UNSIGNED_INT_4), ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(ReducClassifyMulConv(r), nullptr);
    opt_mopt_reduction_for_mul_conv = saved;
}

TEST(ReducWrap, AVariableFromAShiftStandsForTheIndexOnlyWhenItsValuesFit)
{
    Loop loop{};
    Loop* saved = ReducCurrentLoop;
    // ReducDerivedMayWrap is not given the loop, so the trip count set below reaches it through
    // this global.
    ReducCurrentLoop = &loop;
    Object o{}, n{};
    o.Type.TypeCode = (uint32_t)Attr_FromAttrCode(&o.Type.Attribute, ATTR_SIGNED_INT_4);
    BasePoint init{};
    init.Kind = BP_COPY;
    BasePoint update{};
    update.Kind = BP_UPDATE;
    BasePoint origin{};
    origin.Kind = BP_LINEAR;
    InductionVar iv{};
    iv.Object_ = &o;
    iv.Initial = &init;
    iv.Updates = &update;
    InductionVar d{};
    d.Object_ = &n;
    d.Origin = &origin;
    d.Parent = &iv;
    // The derived value is b * i + c. The expected results leave room for one step past the exit
    // value. With factor 4, addend INT32_MAX - 39 and 9 trips, i = 9 still fits, but i = 10 gives
    // INT32_MAX + 1, so the row may wrap; with INT32_MAX - 40 it ends exactly at the top. Likewise
    // two trips down from -6 exit at -8, which gives INT32_MIN, and the next step falls below it.
    struct Case {
        const char* name;
        bool wraps_flag;
        int32_t code; /* of the derived variable */
        int64_t b, c, start, step, trips;
        bool known;
        bool may_wrap;
    } const cases[] = {
        {"no flag: never", false, ATTR_SIGNED_INT_4, 1 << 28, 0, 0, 1, 20, true, false},
        {"i << 2 over 20 trips", true, ATTR_SIGNED_INT_4, 4, 0, 0, 1, 20, true, false},
        {"i << 28 over 20 trips", true, ATTR_SIGNED_INT_4, 1 << 28, 0, 0, 1, 20, true, true},
        {"i << 28 over 6 trips", true, ATTR_SIGNED_INT_4, 1 << 28, 0, 0, 1, 6, true, false},
        {"i << 28 from 7 over 1 trip", true, ATTR_SIGNED_INT_4, 1 << 28, 0, 7, 1, 1, true, true},
        {"down from -6, 1 trip", true, ATTR_SIGNED_INT_4, 1 << 28, 0, -6, -1, 1, true, false},
        {"down from -6, 2 trips", true, ATTR_SIGNED_INT_4, 1 << 28, 0, -6, -1, 2, true, true},
        {"an unknown count", true, ATTR_SIGNED_INT_4, 4, 0, 0, 1, 20, false, true},
        {"unsigned from 0 up", true, ATTR_UNSIGNED_INT_4, 12, 0, 0, 1, 100, true, false},
        {"unsigned from -1 up", true, ATTR_UNSIGNED_INT_4, 12, 0, -1, 1, 100, true, true},
        {"an addend past the top", true, ATTR_SIGNED_INT_4, 4, INT32_MAX - 39, 0, 1, 9, true, true},
        {"an addend up to it", true, ATTR_SIGNED_INT_4, 4, INT32_MAX - 40, 0, 1, 9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the mark the answer is false whatever the numbers: the first row has the same
        // factor and trips as the i << 28 row that wraps.
        origin.Flags = c.wraps_flag ? REDUC_BP_WRAPS : 0;
        origin.B = ReducTerm{1, 0, (intptr_t)c.b};
        origin.C = ReducTerm{1, 0, (intptr_t)c.c};
        init.C = ReducTerm{1, 0, (intptr_t)c.start};
        update.C = ReducTerm{1, 0, (intptr_t)c.step};
        n.Type.TypeCode = (uint32_t)Attr_FromAttrCode(&n.Type.Attribute, c.code);
        // When the count is not known to be constant the answer is true, even though the 20 trips
        // stored with it would fit.
        CflowSetLoopLengthConstant(&loop, c.known);
        CflowSetPredictedLoopLength(&loop, (int32_t)c.trips);
        EXPECT_EQ(ReducDerivedMayWrap(&iv, &d, nullptr), c.may_wrap);
    }
    /* a flag on a member of the group counts; a start not a constant wraps */
    origin.Flags = 0;
    // The copy is taken before origin.Members is set, so the member's own list stays empty and the
    // group ends there.
    BasePoint member = origin;
    member.Flags = REDUC_BP_WRAPS;
    origin.Members = &member;
    origin.B = ReducTerm{1, 0, 1 << 28};
    origin.C = ReducTerm{1, 0, 0};
    CflowSetLoopLengthConstant(&loop, 1);
    CflowSetPredictedLoopLength(&loop, 20);
    init.C = ReducTerm{1, 0, 0};
    update.C = ReducTerm{1, 0, 1};
    EXPECT_TRUE(ReducDerivedMayWrap(&iv, &d, nullptr));
    // The mark on the member only calls for the range test; with factor 4 the values stay far
    // below the limit and the variable may still stand for the index.
    origin.B = ReducTerm{1, 0, 4};
    EXPECT_FALSE(ReducDerivedMayWrap(&iv, &d, nullptr));
    // The numbers that just passed are unchanged; a start that is not constant is enough to turn
    // the answer.
    init.Kind = BP_NONCONST_INIT;
    EXPECT_TRUE(ReducDerivedMayWrap(&iv, &d, nullptr));
    ReducCurrentLoop = saved;
}

} // namespace

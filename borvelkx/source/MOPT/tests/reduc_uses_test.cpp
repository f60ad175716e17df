/* The quadratic forms the reduction finds above a reference of the index,
 * the conversions it carries in a variable of their own, and the range test
 * of a variable's value after the loop, on trees and records built by hand. */
#include "MOPT/REDUC/reduc_uses.h"

#include <set>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/tests/tree_builders.h"

namespace {

struct ReducUsesTest : IrFixture, MoptTreeBuilders {
    std::set<const ILNode*> variable, invariant;
    ILNode* v()
    {
        ILNode* n = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        variable.insert(n);
        return n;
    }
    ILNode* n()
    {
        ILNode* x = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        invariant.insert(x);
        return x;
    }
    static bool is_variable(const ILNode* x, const void* self)
    {
        return static_cast<const ReducUsesTest*>(self)->variable.count(x) != 0;
    }
    static bool is_invariant(const ILNode* x, const void* self)
    {
        return IL_Kind(x) == IL_CONST || static_cast<const ReducUsesTest*>(self)->invariant.count(x) != 0;
    }
    ReducShape shape() const { return ReducShape{is_variable, is_invariant, this, ATTR_SIGNED_INT_4}; }
};

TEST_F(ReducUsesTest, QuadraticFormsAboveAReference)
{
    struct Case {
        const char* name;
        ILNode* from;       /* the reference the walk starts at */
        ILNode* expression; /* the top of the form, null: no form */
        int64_t a;          /* the coefficient A when it is a constant */
        const ILNode* a_leaf;
        int64_t b;
    };
    ILNode* r[16];
    ILNode* top[16];
    ILNode* leaf[4];
    /* v * v */
    r[0] = v();
    top[0] = op(IL_MUL, r[0], v());
    /* (3 * v) * v */
    r[1] = v();
    top[1] = op(IL_MUL, op(IL_MUL, k(3), r[1]), v());
    /* ((v * v) + 2 * v) + 5 */
    r[2] = v();
    top[2] = op(IL_ADD, op(IL_ADD, op(IL_MUL, r[2], v()), op(IL_MUL, k(2), v())), k(5));
    /* v * v + v */
    r[3] = v();
    top[3] = op(IL_ADD, op(IL_MUL, r[3], v()), v());
    /* n * (v * v), n invariant */
    r[4] = v();
    leaf[0] = n();
    top[4] = op(IL_MUL, leaf[0], op(IL_MUL, r[4], v()));
    /* POW(v, 2); POW(v, 3) is none */
    r[5] = v();
    top[5] = op(IL_POW, r[5], k(2));
    r[6] = v();
    op(IL_POW, r[6], k(3));
    /* v + v, v * w of a varying w: none */
    r[7] = v();
    op(IL_ADD, r[7], v());
    r[8] = v();
    op(IL_MUL, r[8], typed(IL_TEMP, ATTR_SIGNED_INT_4));
    /* the index v * v + 3 of a scaled access: the addend stays the index's */
    r[9] = v();
    top[9] = op(IL_MUL, r[9], v());
    ILNode* index = typed(IL_SCALE_INDEX, ATTR_SIGNED_INT_4);
    ILNode* sum = op(IL_ADD, top[9], k(3));
    IL_SetOp(index, 2, sum);
    IL_SetParent(sum, index);
    /* (v * v) - 4 is taken, 4 - v * v stops at the square */
    r[10] = v();
    top[10] = op(IL_SUB, op(IL_MUL, r[10], v()), k(4));
    r[11] = v();
    top[11] = op(IL_MUL, r[11], v());
    op(IL_SUB, k(4), top[11]);
    /* ((v * v) * 3) * 2: the second factor is not taken */
    r[12] = v();
    top[12] = op(IL_MUL, op(IL_MUL, r[12], v()), k(3));
    op(IL_MUL, top[12], k(2));
    /* an unsigned square under an int shape: none */
    r[13] = typed(IL_TEMP, ATTR_UNSIGNED_INT_4);
    variable.insert(r[13]);
    ILNode* other = typed(IL_TEMP, ATTR_UNSIGNED_INT_4);
    variable.insert(other);
    op(IL_MUL, r[13], other, ATTR_UNSIGNED_INT_4);
    /* (v * n) * v, n invariant */
    r[14] = v();
    leaf[1] = n();
    top[14] = op(IL_MUL, op(IL_MUL, r[14], leaf[1]), v());

    /* (-v) * v */
    r[15] = v();
    top[15] = op(IL_MUL, op(IL_MINUS, r[15]), v());

    const Case cases[] = {
        {"v*v", r[0], top[0], 1, nullptr, 0},
        {"3*v*v", r[1], top[1], 3, nullptr, 0},
        {"v*v+2*v+5", r[2], top[2], 1, nullptr, 2},
        {"v*v+v", r[3], top[3], 1, nullptr, 1},
        {"n*(v*v)", r[4], top[4], 0, leaf[0], 0},
        {"pow(v,2)", r[5], top[5], 1, nullptr, 0},
        {"pow(v,3)", r[6], nullptr, 0, nullptr, 0},
        {"v+v", r[7], nullptr, 0, nullptr, 0},
        {"v*w", r[8], nullptr, 0, nullptr, 0},
        {"index v*v+3", r[9], top[9], 1, nullptr, 0},
        {"v*v-4", r[10], top[10], 1, nullptr, 0},
        {"4-v*v", r[11], top[11], 1, nullptr, 0},
        {"(v*v*3)*2", r[12], top[12], 3, nullptr, 0},
        {"unsigned", r[13], nullptr, 0, nullptr, 0},
        {"(v*n)*v", r[14], top[14], 0, leaf[1], 0},
        {"(-v)*v", r[15], top[15], -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadraticForm form{};
        const bool found = MatchQuadratic(c.from, shape(), &form);
        ASSERT_EQ(found, c.expression != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(form.Expression, c.expression);
        if (c.a_leaf) {
            EXPECT_FALSE(form.A.IsIntConst);
            EXPECT_EQ(form.A.Value, reinterpret_cast<intptr_t>(c.a_leaf));
        } else {
            EXPECT_TRUE(form.A.IsIntConst);
            EXPECT_EQ((int64_t)form.A.Value, c.a);
        }
        EXPECT_TRUE(form.B.IsIntConst);
        EXPECT_EQ((int64_t)form.B.Value, c.b);
    }
}

TEST(ReducConversion, TheTypesAVariableCanCarry)
{
    struct Case {
        int32_t from, to;
        bool reducible;
    } const cases[] = {
        {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_8, true},    {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_8, true},
        {ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_8, true}, {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, true},
        {ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4, true},  {ATTR_SIGNED_INT_4, ATTR_FLOAT_8, true},
        /* a float rounds once the value passes 2^24: the sum of its steps drifts */
        {ATTR_SIGNED_INT_4, ATTR_FLOAT_4, false},        {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_1, false},
        {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_2, false}, {ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4, false},
        {ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, false},   {ATTR_SIGNED_INT_8, ATTR_SIGNED_INT_4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReducibleConversion(c.from, c.to), c.reducible) << c.from << " -> " << c.to;
}

TEST(ReducRange, TheValueAfterTheLoopStaysInTheTypeOnlyForAKnownCount)
{
    Loop loop{};
    Loop* saved = ReducCurrentLoop;
    ReducCurrentLoop = &loop;
    Object o{};
    o.Type.TypeCode = (uint32_t)Attr_FromAttrCode(&o.Type.Attribute, ATTR_SIGNED_INT_2);
    BasePoint init{};
    init.Kind = BP_COPY;
    init.C = ReducTerm{1, 0, 0};
    BasePoint update{};
    update.Kind = BP_UPDATE;
    update.C = ReducTerm{1, 0, 1};
    InductionVar iv{};
    iv.Object_ = &o;
    iv.Initial = &init;
    iv.Updates = &update;
    struct Case {
        bool known;
        int32_t trips;
        bool may_leave;
    } const cases[] = {{true, 40000, true}, {true, 1000, false}, {true, 32767, false}, {true, 32768, true},
                       {false, 10, true}};
    for (const Case& c : cases) {
        CflowSetLoopLengthConstant(&loop, c.known);
        CflowSetPredictedLoopLength(&loop, c.trips);
        EXPECT_EQ(MayLeaveTypeRange(&iv, nullptr), c.may_leave) << c.trips << (c.known ? "" : " unknown");
    }
    /* a follower, two updates or a start that is not a constant: always */
    CflowSetLoopLengthConstant(&loop, 1);
    CflowSetPredictedLoopLength(&loop, 10);
    iv.Flags = IV_FOLLOWS;
    EXPECT_TRUE(MayLeaveTypeRange(&iv, nullptr));
    iv.Flags = 0;
    BasePoint second = update;
    update.Next = &second;
    EXPECT_TRUE(MayLeaveTypeRange(&iv, nullptr));
    update.Next = nullptr;
    init.Kind = BP_NONCONST_INIT;
    EXPECT_TRUE(MayLeaveTypeRange(&iv, nullptr));
    ReducCurrentLoop = saved;
}

} // namespace

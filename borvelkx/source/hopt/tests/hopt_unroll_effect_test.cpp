/* The amounts of the effect-based unroll decision from a body's counts, the
 * cost of each value type, and the fitting of an amount to a trip count. */
#include <climits>
#include <vector>
#include <gtest/gtest.h>

#include "Dict/attr_mgr.h"
#include "MD/md.h"
#include "Option/kx_option.h"
#include "hopt/hopt_back_subst.h"
#include "hopt/hopt_unroll_effect.h"

namespace {

using B = UnrollBodyInfo;

/* The options the amounts read, at their defaults for the test and put back
 * after it; ten general and 32 float registers whatever the model. */
struct SavedOptions {
    struct Int {
        int32_t* at;
        int32_t value;
    };
    struct Real {
        float* at;
        float value;
    };
    std::vector<Int> ints;
    std::vector<Real> reals;
    void set(int32_t& o, int32_t v)
    {
        ints.push_back({&o, o});
        o = v;
    }
    void set(float& o, float v)
    {
        reals.push_back({&o, o});
        o = v;
    }
    SavedOptions()
    {
        set(opt_hopt_number_of_reserved_register_for_unroll, MD_GetNumOfIntRegisters() - 10);
        set(opt_hopt_unroll_max_fregs, 32);
        set(opt_hopt_max_fregs_for_op, 8);
        set(opt_hopt_max_gregs_for_op, 4);
        set(opt_hopt_max_xregs_for_op, 4);
        set(opt_hopt_allow_dsp_unrolling, 0);
        set(opt_hopt_no_assuming_scheduling_at_unrolling, 0);
        set(opt_hopt_unroll_loopbody_size, 30);
        set(opt_hopt_unroll_max_amount, 16);
        set(opt_hopt_unroll_reasonable_max_amount, 32);
        set(opt_hopt_unroll_factor_for_simple_loop, 1.2f);
        set(opt_hopt_unroll_factor_for_store_only, 1.5f);
        set(opt_hopt_unroll_amount_with_remainder_is_power_of_2, 1);
        set(opt_hopt_unroll_amount_divisor_factor, 1.5f);
        set(opt_hopt_unroll_amount_loop_needs_back_substitution, 8);
        set(opt_hopt_back_substitution_factor, 1.4f);
    }
    ~SavedOptions()
    {
        /* newest first, so that a cell set twice gets its first value back */
        for (auto i = ints.rbegin(); i != ints.rend(); ++i)
            *i->at = i->value;
        for (auto r = reals.rbegin(); r != reals.rend(); ++r)
            *r->at = r->value;
    }
};

/* x[i] = y[i] * 2.0 of doubles as the count leaves it: the two elements
 * (two float registers each, two bases), the constant and the product, one
 * load, one store, one operation, and the control variable i. */
B scaled_copy()
{
    B b{};
    b.w[B::ARRAY_USE_FR] = 2;
    b.w[B::ARRAY_DEF_FR] = 2;
    b.w[B::CONST_FR] = 2;
    b.w[B::OP_FR] = 2;
    b.w[B::SCALAR_GR] = 1;
    b.w[B::ARRAY_BASE] = 2;
    b.w[B::FLD] = 1;
    b.w[B::FST] = 1;
    b.w[B::FLOP] = 1;
    b.w[B::BYTES] = 16;
    return b;
}

TEST(UnrollBody, AmountsOfAScaledCopy)
{
    SavedOptions saved;
    const B b = scaled_copy();
    /* (32 - 2 - 2) / 4 float registers per copy */
    EXPECT_EQ(Hopt_RegisterBoundAmount(b, true), 7);
    /* a body of one block: 30 x 1.2 = 36 instructions, 3 per copy */
    EXPECT_EQ(Hopt_BodySizeAmount(b, 1), 12);
    /* two body blocks keep the plain size: 30 / 3 */
    EXPECT_EQ(Hopt_BodySizeAmount(b, 2), 10);
}

TEST(UnrollBody, RegisterBoundsPerClass)
{
    SavedOptions saved;
    struct Case {
        const char* name;
        void (*edit)(B&);
        bool const_step;
        int32_t amount;
    } const cases[] = {
        {"operations above their cap count as the cap", [](B& b) { b.w[B::OP_FR] = 40; }, true, 5},
        {"fixed demand filling the class leaves one copy", [](B& b) { b.w[B::CONST_FR] = 28; }, true, 1},
        {"no per-copy demand is no bound", [](B& b) { b.w[B::ARRAY_USE_FR] = b.w[B::ARRAY_DEF_FR] = 0; }, true, 8},
        {"no per-copy demand in any class is no bound",
         [](B& b) { b.w[B::ARRAY_USE_FR] = b.w[B::ARRAY_DEF_FR] = b.w[B::SCALAR_GR] = 0; }, true, 200},
        {"bases move with a varying step", [](B& b) { b.w[B::SCALAR_GR] = 2; }, false, 2},
        {"an accumulator value needs 200 X registers", [](B& b) { b.w[B::SCALAR_X] = 200; }, true, 1},
        {"one X register per copy without DSP unrolling", [](B& b) { b.w[B::SCALAR_X] = 1; }, true, 1},
    };
    for (const Case& c : cases) {
        B b = scaled_copy();
        c.edit(b);
        EXPECT_EQ(Hopt_RegisterBoundAmount(b, c.const_step), c.amount) << c.name;
    }
    B b = scaled_copy();
    b.w[B::SCALAR_X] = 1;
    opt_hopt_allow_dsp_unrolling = 1;
    EXPECT_EQ(Hopt_RegisterBoundAmount(b, true), 6) << "X: (6 - 0) / 1, the float bound 7 below it";
    opt_hopt_no_assuming_scheduling_at_unrolling = 1;
    EXPECT_EQ(Hopt_RegisterBoundAmount(b, true), 200) << "every register fixed leaves no per-copy demand";
    b.w[B::CONST_FR] = 26;
    EXPECT_EQ(Hopt_RegisterBoundAmount(b, true), 1) << "fixed 26 + 2 + 4 of the 32 float registers";
}

TEST(UnrollBody, BodySizeOfStoresAndEmptyBodies)
{
    SavedOptions saved;
    B store{};
    store.w[B::FST] = 1;
    /* 36 x 1.5 = 54 instructions for a body that only stores */
    EXPECT_EQ(Hopt_BodySizeAmount(store, 1), 32) << "capped by unroll_reasonable_max_amount";
    store.w[B::FST] = 2;
    EXPECT_EQ(Hopt_BodySizeAmount(store, 1), 27);
    const B empty{};
    EXPECT_EQ(Hopt_BodySizeAmount(empty, 1), opt_hopt_unroll_max_amount);
    B big{};
    big.w[B::IOP] = 37;
    EXPECT_EQ(Hopt_BodySizeAmount(big, 1), 1);
}

TEST(UnrollBody, SizeFactorsOutsideTheIntRangeAreClamped)
{
    SavedOptions saved;
    B b{};
    b.w[B::FLOP] = 3;
    opt_hopt_unroll_factor_for_simple_loop = 1e12f;
    EXPECT_EQ(Hopt_BodySizeAmount(b, 1), 32) << "a size above INT_MAX is INT_MAX";
    opt_hopt_unroll_factor_for_simple_loop = -1e12f;
    EXPECT_EQ(Hopt_BodySizeAmount(b, 1), 1) << "a size below INT_MIN is INT_MIN";
    opt_hopt_unroll_factor_for_simple_loop = 1.2f;
    B store{};
    store.w[B::FST] = 1;
    opt_hopt_unroll_factor_for_store_only = 1e30f;
    EXPECT_EQ(Hopt_BodySizeAmount(store, 1), 32);
}

TEST(UnrollBody, CostOfEachType)
{
    SavedOptions saved;
    struct Case {
        int32_t code;
        int32_t gr, fr, x, bytes;
    } const cases[] = {
        {ATTR_VOID, 0, 0, 0, 0},           {ATTR_SIGNED_INT_1, 1, 0, 0, 1},   {ATTR_UNSIGNED_INT_2, 1, 0, 0, 2},
        {ATTR_POINTER, 1, 0, 0, 4},        {ATTR_SIGNED_INT_8, 1, 0, 0, 8},   {ATTR_STRUCTURE, 1, 0, 0, 16},
        {ATTR_FLOAT_4, 0, 1, 0, 4},        {ATTR_FLOAT_8, 0, 2, 0, 8},        {ATTR_FLOAT_16, 0, 4, 0, 16},
        {ATTR_COMPLEX_8, 0, 2, 0, 8},      {ATTR_COMPLEX_32, 0, 8, 0, 32},    {ATTR_SIGNED_FIXED_2, 0, 0, 1, 2},
        {ATTR_SIGNED_ACCUM_8, 0, 0, 200, 8}, {ATTR_OTHER, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t fr = -1, x = -1, bytes = -1;
        EXPECT_EQ(Hopt_AttrCost(c.code, &fr, &x, &bytes), c.gr) << Attr_CodeName(c.code);
        EXPECT_EQ(fr, c.fr) << Attr_CodeName(c.code);
        EXPECT_EQ(x, c.x) << Attr_CodeName(c.code);
        EXPECT_EQ(bytes, c.bytes) << Attr_CodeName(c.code);
    }
}

TEST(UnrollBody, FittingToTheTripCount)
{
    SavedOptions saved;
    struct Case {
        int32_t amount;
        int64_t trip;
        bool even;
        int32_t fitted;
    } const cases[] = {
        {6, 100, false, 5},  /* the divisor 5 is not below the power of two 4 */
        {6, 100, true, 4},   /* an odd divisor does not serve an even amount */
        {8, -1, false, 8},   /* no constant trip: the power of two */
        {7, -1, false, 4},
        {8, 12, false, 6},   /* at most half the trip, a divisor of it */
        {3, 7, false, 2},    /* 7 has no divisor but 1 */
        {16, 3, false, 1},   /* a trip of 3 allows one copy */
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hopt_FitAmountToTrip(c.amount, c.trip, c.even, false), c.fitted)
            << c.amount << " copies, trip " << c.trip << (c.even ? ", even" : "");
}

} // namespace

namespace {

/* One recurrence of the type with multiplications, additions, constant and
 * varying operands per extra copy. */
BackSubstChain chain_of(int32_t attr, int32_t muls, int32_t adds, int32_t constants, int32_t varying)
{
    BackSubstChain c{};
    c.entry_count = 1;
    c.cost.attr_code = attr;
    c.cost.count[0] = muls;
    c.cost.count[1] = adds;
    c.cost.count[2] = constants;
    c.cost.count[3] = varying;
    return c;
}

/* x[i] = x[i-1] * c + b[i] over ints as the count leaves it: two loads, one
 * store, two operations, two bases. */
B int_recurrence()
{
    B b{};
    b.w[B::ILD] = 2;
    b.w[B::IST] = 1;
    b.w[B::IOP] = 2;
    b.w[B::OP_GR] = 2;
    b.w[B::ARRAY_USE_GR] = 1;
    b.w[B::ARRAY_DEF_GR] = 1;
    b.w[B::ARRAY_BASE] = 2;
    b.w[B::MAX_AMOUNT] = 3;
    b.w[B::REASONABLE_AMOUNT] = 3;
    return b;
}

} // namespace

TEST(UnrollBody, AmountsUnderBackSubstitution)
{
    SavedOptions saved;
    struct Case {
        const char* name;
        B body;
        BackSubstChain chain;
        int32_t most, reasonable;
    } cases[] = {
        /* GR: fixed 2 bases + min(2 + 2, 4); per copy 2 + 0.5; (10 - 6) / 2;
         * size 42 + 2 over 2 + 2 + 4 + 2; a scalar more per copy halves 8 */
        {"an int multiply-add", int_recurrence(), chain_of(ATTR_SIGNED_INT_4, 1, 1, 0, 1), 2, 2},
        /* FR: fixed 2 + min(4 + 2, 8), per copy 4: (32 - 8) / 4 below the
         * maximum of 7; size 44 over 5 is 8, above 6 */
        {"a double multiply-add by a constant", scaled_copy(), chain_of(ATTR_FLOAT_8, 1, 1, 1, 0), 6, 6},
        {"a maximum of one copy stays", int_recurrence(), chain_of(ATTR_SIGNED_INT_4, 1, 1, 0, 1), 1, 1},
    };
    cases[1].body.w[B::MAX_AMOUNT] = 7;
    cases[1].body.w[B::REASONABLE_AMOUNT] = 7;
    cases[2].body.w[B::MAX_AMOUNT] = 1;
    cases[2].body.w[B::REASONABLE_AMOUNT] = 1;
    for (Case& c : cases) {
        Hopt_SetBackSubstitutionAmounts(&c.chain, &c.body);
        EXPECT_EQ(c.body.w[B::BS_MAX_AMOUNT], c.most) << c.name;
        EXPECT_EQ(c.body.w[B::BS_REASONABLE_AMOUNT], c.reasonable) << c.name;
    }
    EXPECT_EQ(cases[0].body.w[B::BS_IOP], 2);
    EXPECT_EQ(cases[0].body.w[B::BS_SCALAR_GR], 1);
    EXPECT_EQ(cases[0].body.w[B::BS_OP_GR], 2);
    EXPECT_EQ(cases[1].body.w[B::BS_FLOP], 2);
    EXPECT_EQ(cases[1].body.w[B::BS_CONST_FR], 2);
    EXPECT_EQ(cases[1].body.w[B::BS_OP_FR], 4);

    /* A body of many operations is held to one copy by its size; told to
     * ignore the operations, only its registers bound it. */
    struct Ignore {
        const char* name;
        int32_t flop, reasonable_before;
        int32_t ignore, reasonable;
    } const ignored[] = {
        {"a large body by its size", 20, 7, 0, 1},
        {"a large body ignoring its operations", 20, 7, 1, 6},
        {"a body that fits ignoring its operations", 1, 7, 1, 6},
        {"no second copy before substitution stays one", 20, 1, 1, 1},
    };
    for (const Ignore& c : ignored) {
        saved.set(opt_hopt_back_substitution_ignore_num_of_operations, c.ignore);
        B b = scaled_copy();
        b.w[B::FLOP] = c.flop;
        b.w[B::MAX_AMOUNT] = 7;
        b.w[B::REASONABLE_AMOUNT] = c.reasonable_before;
        BackSubstChain chain = chain_of(ATTR_FLOAT_8, 1, 1, 1, 0);
        Hopt_SetBackSubstitutionAmounts(&chain, &b);
        EXPECT_EQ(b.w[B::BS_MAX_AMOUNT], 6) << c.name;
        EXPECT_EQ(b.w[B::BS_REASONABLE_AMOUNT], c.reasonable) << c.name;
    }

    B none = int_recurrence();
    Hopt_SetBackSubstitutionAmounts(nullptr, &none);
    EXPECT_EQ(none.w[B::BS_MAX_AMOUNT], 0) << "no chains: not computed";

    struct Ops {
        int32_t attr;
        int32_t flop, iop, xop;
    } const ops[] = {
        {ATTR_COMPLEX_16, 6 * 2 + 2 * 3, 0, 0},
        {ATTR_FLOAT_4, 5, 0, 0},
        {ATTR_POINTER, 0, 5, 0},
        {ATTR_SIGNED_FIXED_4, 0, 0, 5},
    };
    for (const Ops& o : ops) {
        B b = int_recurrence();
        BackSubstChain c = chain_of(o.attr, 2, 3, 0, 0);
        Hopt_SetBackSubstitutionAmounts(&c, &b);
        EXPECT_EQ(b.w[B::BS_FLOP], o.flop) << o.attr;
        EXPECT_EQ(b.w[B::BS_IOP], o.iop) << o.attr;
        EXPECT_EQ(b.w[B::BS_XOP], o.xop) << o.attr;
    }
}

/* The expression operators checked by running what they emit: a small
 * interpreter of the integer LIL (the KX semantics of each shift, rotation,
 * T-bit and MACH/MACL form) evaluates the lowered statements, and the answer
 * is compared with host arithmetic on many operand values.  So a constant
 * shift, a product by a constant or a magic-number quotient is right when it
 * computes the right numbers, whichever sequence was chosen; the tables add
 * the choices that the target's cost rules fix (no multiply for x*10, the
 * compare-into-T form of x/2, the runtime routine for a variable shift). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int32_t SI1 = ATTR_SIGNED_INT_1, UI1 = ATTR_UNSIGNED_INT_1, SI2 = ATTR_SIGNED_INT_2,
                  UI2 = ATTR_UNSIGNED_INT_2, SI4 = ATTR_SIGNED_INT_4, UI4 = ATTR_UNSIGNED_INT_4;

uint32_t truncate(uint32_t v, int32_t attr)
{
    switch (attr) {
    case SI1: return (uint32_t)(int32_t)(int8_t)v;
    case UI1: return v & 0xFF;
    case SI2: return (uint32_t)(int32_t)(int16_t)v;
    case UI2: return v & 0xFFFF;
    default: return v;
    }
}

/* Runs the LIL statements of the blocks from `first`, following the branch
 * that each CONDITIONAL takes, until a block without LIL statements. */
struct Machine {
    std::map<int32_t, uint32_t> reg; /* by temporary number; T, MACH and MACL too */
    int32_t t_no = -1, mach_no = -1, macl_no = -1;
    std::vector<std::string> calls;

    uint32_t& at(const ILNode* temp) { return reg[lilTempNumber(temp)]; }
    bool is_t(const ILNode* n) const { return IL_Kind(n) == IL_LIL_TEMP && lilTempNumber(n) == t_no; }

    uint32_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_LIL_TEMP: {
            auto it = reg.find(lilTempNumber(n));
            EXPECT_NE(it, reg.end()) << "temporary #" << lilTempNumber(n) << " read before it is written";
            return it == reg.end() ? 0 : it->second;
        }
        case IL_IMMEDIATE: return (uint32_t)Lil_ImmediateValue(n);
        case IL_LIL_CONST: return (uint32_t)lilGetSignedIntConst(n);
        default: ADD_FAILURE() << "no value for " << IL_KindName(IL_Kind(n)); return 0;
        }
    }
    static bool logical(const ILNode* n) { return (IL_Word(n, 3) & 1u) != 0; }
    uint32_t t() { return reg[t_no] & 1u; }

    /* The value of an operation; `t_out` receives the T bit it writes. */
    uint32_t eval(const ILNode* n, uint32_t* t_out)
    {
        const int32_t k = IL_Kind(n);
        const int32_t attr = IL_KindTable[k].typed ? lilGetNodeAttr(n) : SI4;
        auto a = [&] { return value(IL_Op(n, 1)); };
        auto b = [&] { return value(IL_Op(n, 2)); };
        const bool reads_t = IL_Shape(n) >= IL_SHAPE_TERNARY && IL_Op(n, 3) && is_t(IL_Op(n, 3));
        switch (k) {
        case IL_LIL_TEMP: case IL_IMMEDIATE: case IL_LIL_CONST: return value(n);
        case IL_LOAD_CONSTANT: return truncate(a(), attr);
        case IL_INT_COPY: return truncate(a(), attr);
        case IL_INT_ADD: {
            const uint64_t s = (uint64_t)a() + b() + (reads_t ? t() : 0);
            *t_out = (uint32_t)(s >> 32) & 1u;
            return truncate((uint32_t)s, attr);
        }
        case IL_INT_SUB: {
            const uint64_t x = a(), y = (uint64_t)b() + (reads_t ? t() : 0);
            *t_out = x < y;
            return truncate((uint32_t)(x - y), attr);
        }
        case IL_AND: return a() & b();
        case IL_OR: return a() | b();
        case IL_EXCLUSIVE_OR: return a() ^ b();
        case IL_NOT: return ~a();
        case IL_SWAP: return (a() << 16) | (a() >> 16);
        case IL_XTRCT: return (b() << 16) | (a() >> 16);
        case IL_SIGN_EXTEND:
            return (IL_Word(n, 3) & 0xFF) == 1 ? (uint32_t)(int32_t)(int8_t)a() : (uint32_t)(int32_t)(int16_t)a();
        case IL_BITFIELD_GET: {
            const uint32_t pos = IL_Word(n, 3) & 0xFF, len = (IL_Word(n, 3) >> 8) & 0xFF;
            return (a() >> (32 - pos - len)) & (uint32_t)((1ull << len) - 1);
        }
        case IL_SPECIAL_COPY:
            if (is_t(IL_Op(n, 1)) && (IL_Word(n, 3) & 0x10u))
                return 0u - t(); /* the T mask */
            return a();
        case IL_LEFT_SHIFT: {
            const ILNode* c = IL_Op(n, 2);
            const int32_t count = (int32_t)value(c);
            const bool fixed = IL_Kind(c) == IL_IMMEDIATE && (count == 1 || count == 2 || count == 8 || count == 16);
            if (fixed) {
                *t_out = a() >> 31;
                return a() << count;
            }
            if (count >= 0)
                return a() << (count & 31); /* SHAD/SHLD */
            const int32_t r = -count;
            if (logical(n))
                return r >= 32 ? 0 : a() >> r;
            return (uint32_t)((int32_t)a() >> (r >= 32 ? 31 : r));
        }
        case IL_RIGHT_SHIFT: {
            const int32_t count = (int32_t)value(IL_Op(n, 2));
            *t_out = a() & 1u;
            if (count == 1 && !logical(n))
                return (uint32_t)((int32_t)a() >> 1); /* SHAR */
            return a() >> count;                      /* SHLR, SHLR2, SHLR8, SHLR16 */
        }
        case IL_LEFT_ROTATE: {
            const uint32_t x = a();
            *t_out = x >> 31;
            return (x << 1) | (reads_t ? t() : x >> 31);
        }
        case IL_RIGHT_ROTATE: {
            const uint32_t x = a();
            *t_out = x & 1u;
            return (x >> 1) | ((reads_t ? t() : x & 1u) << 31);
        }
        case IL_INT_COMP: {
            const uint32_t x = a(), y = b();
            const bool u = Lil_GetField(n, LF_IntCompIsLogical) != 0;
            switch (Lil_GetField(n, LF_IntCompType)) {
            case COND_EQ: return x == y;
            case COND_GE: return u ? x >= y : (int32_t)x >= (int32_t)y;
            case COND_GT: return u ? x > y : (int32_t)x > (int32_t)y;
            case COND_TST: return (x & y) == 0;
            default: ADD_FAILURE() << "comparison"; return 0;
            }
        }
        case IL_INT_DIV: {
            const uint32_t x = a(), y = b();
            if (y == 0 || (!Lil_GetField(n, LF_IntDivIsLogical) && x == 0x80000000u && y == 0xFFFFFFFFu))
                return 0;
            return Lil_GetField(n, LF_IntDivIsLogical) ? x / y : (uint32_t)((int32_t)x / (int32_t)y);
        }
        case IL_INT_MPY: {
            if (attr == SI2)
                return (uint32_t)((int32_t)(int16_t)a() * (int32_t)(int16_t)b());
            if (attr == UI2)
                return (a() & 0xFFFF) * (b() & 0xFFFF);
            return a() * b();
        }
        default: ADD_FAILURE() << "cannot run " << IL_KindName(k); return 0;
        }
    }

    void assign(const ILNode* s)
    {
        const ILNode* target = IL_Op(s, 1);
        const ILNode* v = IL_Op(s, 2);
        if (IL_Kind(v) == IL_MACHINE_CALL) {
            const DictSymbol* f = IL_WordPtr<DictSymbol>(v, LIL_WORD_CALL_SYMBOL);
            calls.push_back(f && f->Ident ? std::string(f->Ident->text, f->Ident->length) : "?");
            at(target) = 0;
            return;
        }
        uint32_t new_t = reg[t_no];
        if (IL_Kind(target) == IL_PAIR) {
            const ILNode* first = IL_ListFirst(target);
            const ILNode* second = IL_NextElement(first);
            if (IL_Kind(v) == IL_INT_MPY) { /* DMULS.L/DMULU.L into MACH:MACL */
                const uint32_t x = value(IL_Op(v, 1)), y = value(IL_Op(v, 2));
                const uint64_t p = lilGetNodeAttr(v) == UI4 ? (uint64_t)x * y
                                                            : (uint64_t)((int64_t)(int32_t)x * (int32_t)y);
                at(first) = (uint32_t)(p >> 32);
                at(second) = (uint32_t)p;
                return;
            }
            const uint32_t r = eval(v, &new_t);
            at(first) = r;
            at(second) = new_t;
            return;
        }
        const uint32_t r = eval(v, &new_t);
        at(target) = r;
    }

    void run(BBlock* block)
    {
        for (int guard = 0; block && block->Stmt && guard < 16; guard++) {
            BBlock* next = nullptr;
            for (ILNode* h : IL_Stmts(block)) {
                const ILNode* s = IL_Op(h, 1);
                if (IL_Kind(s) == IL_LIL_ASSIGN) {
                    assign(s);
                } else if (IL_Kind(s) == IL_CONDITIONAL) {
                    const bool negated = (IL_Header(s) >> 16) & 1u;
                    const bool taken = negated ? !t() : t();
                    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
                        if (e->Kind == (taken ? EDGE_TAKEN : EDGE_NOT_TAKEN))
                            next = e->BBlock_;
                } else {
                    ADD_FAILURE() << "statement " << IL_KindName(IL_Kind(s));
                }
            }
            if (!next)
                for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
                    if (e->Kind == EDGE_UNCOND)
                        next = e->BBlock_;
            block = next;
        }
    }
};

struct LilGenExpr : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options);
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        opt_back_kx_cpu = 1;
        opt_lilgen_kxc_division = 4;
        lilOpenBlock(pro);
    }
    void TearDown() override
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        lilTempFinish();
        lilResetRuntimeCallees();
        Dict_TermCsymHash();
        opt_back_kx_cpu = 0;
        IrFixture::TearDown();
    }

    /* A MIL statement of the prologue block whose expression is `e`, so that
     * a lowering may split the block after it. */
    void place_statement(ILNode* e)
    {
        ILNode* list = IL_NewNode(IL_STMT_LIST);
        IL_SetWordPtr(list, IL_WORD_BBLOCK, pro);
        ILNode* head = IL_NewNode(IL_STMT_HEAD);
        IL_SetOp(head, 1, e);
        IL_SetParent(e, head);
        IL_ListAppend(list, head);
        pro->Stmt = list;
    }
    static ILNode* temp(int32_t number, int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_TEMP);
        lilSetNodeAttr(n, attr);
        IL_SetWord32(n, IL_WORD_TEMP, number);
        return n;
    }
    static ILNode* constant(int32_t v, int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_CONST);
        lilSetNodeAttr(n, attr);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(attr, (uint32_t)v, (uint32_t)(v >> 31)));
        return n;
    }
    static ILNode* op(int kind, int32_t attr, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = b ? binary(kind, a, b) : unary(kind, a);
        lilSetNodeAttr(n, attr);
        return n;
    }
    /* Closes what was emitted and runs it with the inputs; the value of `out`. */
    uint32_t run(const ILNode* out, const std::map<int32_t, uint32_t>& inputs, Machine* m = nullptr)
    {
        Machine local;
        Machine& mc = m ? *m : local;
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        mc.t_no = lilTempNumber(lilGetConventionTemp(CONV_SR_T));
        mc.mach_no = lilTempNumber(lilGetConventionTemp(8));
        mc.macl_no = lilTempNumber(lilGetConventionTemp(9));
        for (auto& [k, v] : inputs)
            mc.reg[k] = v;
        mc.run(pro);
        return mc.value(out);
    }
    /* The statements emitted into the prologue, by kind of value. */
    std::vector<int> kinds()
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        std::vector<int> v;
        for (BBlock* b = pro; b && b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST; b = b->Sequence)
            for (ILNode* h : IL_Stmts(b)) {
                const ILNode* s = IL_Op(h, 1);
                v.push_back(IL_Kind(s) == IL_LIL_ASSIGN ? IL_Kind(IL_Op(s, 2)) : IL_Kind(s));
            }
        return v;
    }
    static bool has(const std::vector<int>& v, int kind)
    {
        for (int k : v)
            if (k == kind)
                return true;
        return false;
    }
    /* Fresh blocks for the next case. */
    void reset()
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        pro->Stmt = nullptr;
        lilOpenBlock(pro);
    }
};

std::vector<uint32_t> samples(uint32_t seed, int random = 24)
{
    std::vector<uint32_t> v = {0u, 1u, 2u, 3u, 7u, 8u, 9u, 10u, 100u, 127u, 128u, 255u, 256u, 0x7FFFu, 0x8000u,
                               0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                               0xFFFFFFF9u, 0xFFFFFFF6u, 0xFFFF8000u, 0xFFFFFF80u};
    std::mt19937 rng(seed);
    for (int i = 0; i < random; i++)
        v.push_back(rng());
    return v;
}

} // namespace

/* Every constant shift of a 4-byte value, on a model with SHAD/SHLD (3) and,
 * with every expansion allowed, on one without (1): the values agree with
 * host shifts for every count 0..31. */
TEST_F(LilGenExpr, ConstantShiftsComputeHostShifts)
{
    struct Model {
        int32_t cpu;
        bool expand_all, dmul;
    };
    const Model models[] = {{3, false, false}, {1, true, false}, {1, true, true}, {0, true, true}};
    const std::vector<uint32_t> xs = samples(7, 6); /* the edge values and a few random ones */
    for (const Model& md : models)
        for (int right = 0; right < 2; right++)
            for (int is_unsigned = 0; is_unsigned < 2; is_unsigned++)
                for (int32_t n = 0; n <= 31; n++) {
                    opt_back_kx_cpu = md.cpu;
                    opt_lilgen_kxc_shift = md.expand_all;
                    opt_lilgen_kxc_dmul = md.dmul;
                    if (md.cpu != 3 && n == 0)
                        continue; /* a count of 0 calls _sta_sftl0 there */
                    const int32_t attr = is_unsigned ? UI4 : SI4;
                    for (uint32_t x : xs) {
                        reset();
                        ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, attr);
                        const int32_t in = lilTempNumber(v);
                        ILNode* r = lilGenConstShift(lilCopyOperand(v), lilMakeCountConst(n, SI4), attr, right, is_unsigned);
                        Machine m;
                        const uint32_t got = run(r, {{in, x}}, &m);
                        ASSERT_TRUE(m.calls.empty()) << m.calls[0];
                        uint32_t want;
                        if (!right)
                            want = x << n;
                        else if (is_unsigned)
                            want = x >> n;
                        else
                            want = (uint32_t)((int32_t)x >> n);
                        ASSERT_EQ(got, want) << "cpu " << md.cpu << (right ? " >> " : " << ") << n
                                             << (is_unsigned ? " unsigned" : " signed") << " of " << x;
                    }
                }
}

/* The choices the cost rules fix on a model without a dynamic shifter. */
TEST_F(LilGenExpr, ConstantShiftRoutinesWhereExpansionIsTooLong)
{
    struct Case {
        bool right, is_unsigned;
        int32_t n;
        const char* routine; /* null: expanded */
    };
    const Case cases[] = {
        {true, false, 7, "_sta_sftra7"}, {false, false, 15, nullptr}, {true, true, 15, nullptr},
        {true, false, 3, nullptr},       {false, false, 0, "_sta_sftl0"}, {true, true, 0, "_sta_sftrl0"},
        {true, false, 40, "_sftra"},     {false, false, 32, "_sftl"},
    };
    opt_back_kx_cpu = 1;
    for (const Case& c : cases) {
        reset();
        ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
        ILNode* r = lilGenConstShift(lilCopyOperand(v), lilMakeCountConst(c.n, SI4), c.is_unsigned ? UI4 : SI4, c.right,
                                     c.is_unsigned);
        Machine m;
        run(r, {{lilTempNumber(v), 5}}, &m);
        if (c.routine) {
            ASSERT_EQ(m.calls.size(), 1u) << c.n;
            EXPECT_EQ(m.calls[0], c.routine);
        } else {
            EXPECT_TRUE(m.calls.empty()) << c.n;
        }
    }
}

/* Magic-number quotients against host division, for divisors of both signs
 * and of every size of the magic (with and without the add indicator). */
TEST_F(LilGenExpr, MagicDivisionComputesHostQuotients)
{
    const int32_t signed_divisors[] = {3, 5, 6, 7, 9, 10, 11, 12, 25, 100, 125, 641, 1000, 7919, 65537,
                                       0x7FFFFFFF, -3, -5, -7, -10, -641, -1000, (int32_t)0x80000001};
    const uint32_t unsigned_divisors[] = {3, 5, 6, 7, 10, 11, 19, 100, 641, 1000, 0x7FFFFFFF, 0x80000001u,
                                          0xFFFFFFFFu, 0xFFFFFFFEu};
    const std::vector<uint32_t> xs = samples(11);
    opt_lilgen_kxc_shift = 1; /* every shift expanded: nothing is left to a routine */
    for (int32_t cpu : {1, 3}) {
        opt_back_kx_cpu = cpu;
        for (int32_t d : signed_divisors)
            for (uint32_t x : xs) {
                reset();
                ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
                ILNode* div = op(IL_DIV, SI4, temp(1, SI4), temp(2, SI4));
                ILNode* q = lilGenDivMagic(d, lilCopyOperand(v), div);
                const int32_t n = (int32_t)x;
                if (n == INT32_MIN && d == -1)
                    continue;
                Machine m;
                ASSERT_EQ((int32_t)run(q, {{lilTempNumber(v), x}}, &m), n / d) << n << " / " << d << " cpu " << cpu;
                ASSERT_TRUE(m.calls.empty());
            }
        for (uint32_t d : unsigned_divisors)
            for (uint32_t x : xs) {
                reset();
                ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, UI4);
                ILNode* div = op(IL_DIV, UI4, temp(1, UI4), temp(2, UI4));
                ILNode* q = lilGenDivMagic((int32_t)d, lilCopyOperand(v), div);
                Machine m;
                ASSERT_EQ(run(q, {{lilTempNumber(v), x}}, &m), x / d) << x << " / " << d << " cpu " << cpu;
                ASSERT_TRUE(m.calls.empty());
            }
    }
}

/* The quotient of one word for the 64-bit division: magic numbers where
 * the model multiplies, DIVU on KXM when the division setting rules them out,
 * an internal error on KXA, which has neither. */
TEST_F(LilGenExpr, WordQuotientForWideDivision)
{
    opt_lilgen_kxc_shift = 1;
    struct Case {
        int32_t cpu, division;
    };
    for (const Case& k : {Case{1, 4}, Case{3, 4}, Case{14, 0}}) {
        opt_back_kx_cpu = k.cpu;
        opt_lilgen_kxc_division = k.division;
        for (uint32_t x : samples(17, 4)) {
            reset();
            ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, UI4);
            ILNode* q = lilGenDivConst32(1000, lilCopyOperand(v), CONTEXT_DEFAULT, op(IL_DIV, UI4, temp(1, UI4), temp(2, UI4)));
            Machine m;
            ASSERT_EQ(run(q, {{lilTempNumber(v), x}}, &m), x / 1000) << x << " cpu " << k.cpu;
            ASSERT_TRUE(m.calls.empty());
        }
    }
    opt_back_kx_cpu = 0;
    reset();
    ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, UI4);
    EXPECT_EXIT(lilGenDivConst32(10, lilCopyOperand(v), CONTEXT_DEFAULT, op(IL_DIV, UI4, temp(1, UI4), temp(2, UI4))),
                ::testing::ExitedWithCode(11), "");
}

/* Products by constants against host multiplication; the multiply
 * instruction appears only where the shift costs rule the expansion out. */
TEST_F(LilGenExpr, ProductsByConstants)
{
    const std::vector<uint32_t> xs = samples(3);
    for (int32_t cpu : {1, 3}) {
        opt_back_kx_cpu = cpu;
        for (int32_t c = -70; c <= 70; c++)
            for (uint32_t x : {0u, 1u, 5u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 123456789u}) {
                reset();
                ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
                ILNode* p = lilGenMulConst(lilMakeCountConst(c, SI4), lilCopyOperand(v), SI4, CONTEXT_DEFAULT);
                ASSERT_EQ(run(p, {{lilTempNumber(v), x}}), x * (uint32_t)c) << x << " * " << c << " cpu " << cpu;
            }
    }
    /* the bit-scanning expansion of the two-term multipliers, with room for
     * long expansions: still the host's products */
    opt_lilgen_kx_mul_bit_const = 1;
    opt_lilgen_kxc_mul_max_cost = 25;
    for (int32_t cpu : {1, 3}) {
        opt_back_kx_cpu = cpu;
        for (int32_t c : {3, 5, 6, 7, 9, 10, 12, 14, 15, 17, 24, 28, 30, 31, 48, 62, 65, 96, 127, 129, 255, 257,
                          0x3F0, 0x7FFF, 0x10001, -3, -7, -10, -62, -255})
            for (uint32_t x : xs) {
                reset();
                ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
                ILNode* p = lilGenMulConst(lilMakeCountConst(c, SI4), lilCopyOperand(v), SI4, CONTEXT_DEFAULT);
                Machine m;
                ASSERT_EQ(run(p, {{lilTempNumber(v), x}}, &m), x * (uint32_t)c) << x << " * " << c << " cpu " << cpu;
                ASSERT_TRUE(m.calls.empty());
            }
    }
    /* 23 has no two-term form: the bit scan is not tried */
    reset();
    ILNode* v23 = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
    lilGenMulConst(lilMakeCountConst(23, SI4), lilCopyOperand(v23), SI4, CONTEXT_DEFAULT);
    EXPECT_TRUE(has(kinds(), IL_INT_MPY));
    opt_lilgen_kx_mul_bit_const = 0;
    opt_lilgen_kxc_mul_max_cost = 6;

    struct Case {
        int32_t cpu, c;
        bool multiplies;
    };
    const Case cases[] = {
        {1, 10, false}, {1, 8, false}, {1, -3, false}, {1, 14, true}, {3, 14, false}, {14, 10, true},
        {14, 8, false}, {1, 0, true},  {1, 23, true},  {1, 1 << 30, false},
    };
    for (const Case& k : cases) {
        opt_back_kx_cpu = k.cpu;
        reset();
        ILNode* v = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
        lilGenMulConst(lilMakeCountConst(k.c, SI4), lilCopyOperand(v), SI4, CONTEXT_DEFAULT);
        EXPECT_EQ(has(kinds(), IL_INT_MPY), k.multiplies) << "cpu " << k.cpu << " * " << k.c;
    }
}

/* MIL trees through lilGenExpr: folding, immediates, the operators of every
 * Part on 1-, 2- and 4-byte types, evaluated against host arithmetic, and
 * the branching forms of signed division and remainder by powers of two. */
TEST_F(LilGenExpr, OperatorTreesAgainstHost)
{
    using F = std::function<uint32_t(uint32_t, uint32_t)>;
    struct Case {
        const char* name;
        int kind;
        int32_t attr;
        bool constant; /* second operand the constant k */
        int32_t k;
        F host;
    };
    auto s = [](uint32_t v) { return (int32_t)v; };
    const Case cases[] = {
        {"x+y", IL_ADD, SI4, false, 0, [](uint32_t x, uint32_t y) { return x + y; }},
        {"x+100", IL_ADD, SI4, true, 100, [](uint32_t x, uint32_t) { return x + 100; }},
        {"x+1000", IL_ADD, SI4, true, 1000, [](uint32_t x, uint32_t) { return x + 1000; }},
        {"x-y", IL_SUB, SI4, false, 0, [](uint32_t x, uint32_t y) { return x - y; }},
        {"x-128", IL_SUB, SI4, true, 128, [](uint32_t x, uint32_t) { return x - 128; }},
        {"x-(-128)", IL_SUB, SI4, true, -128, [](uint32_t x, uint32_t) { return x + 128; }},
        {"x&y", IL_BIT_AND, UI4, false, 0, [](uint32_t x, uint32_t y) { return x & y; }},
        {"x&0xffffff", IL_BIT_AND, UI4, true, 0xffffff, [](uint32_t x, uint32_t) { return x & 0xffffff; }},
        {"x&0", IL_BIT_AND, SI4, true, 0, [](uint32_t, uint32_t) { return 0u; }},
        {"x|y", IL_BIT_OR, SI4, false, 0, [](uint32_t x, uint32_t y) { return x | y; }},
        {"x^y", IL_BIT_XOR, SI4, false, 0, [](uint32_t x, uint32_t y) { return x ^ y; }},
        {"x<<5", IL_LSHIFT, SI4, true, 5, [](uint32_t x, uint32_t) { return x << 5; }},
        {"x>>13", IL_RSHIFT, SI4, true, 13, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) >> 13); }},
        {"x>>13u", IL_RSHIFT, UI4, true, 13, [](uint32_t x, uint32_t) { return x >> 13; }},
        {"x*y", IL_MUL, SI4, false, 0, [](uint32_t x, uint32_t y) { return x * y; }},
        {"x*10", IL_MUL, SI4, true, 10, [](uint32_t x, uint32_t) { return x * 10; }},
        {"x*-3", IL_MUL, SI4, true, -3, [](uint32_t x, uint32_t) { return x * (uint32_t)-3; }},
        {"x/2", IL_DIV, SI4, true, 2, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) / 2); }},
        {"x/8", IL_DIV, SI4, true, 8, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) / 8); }},
        {"x/256", IL_DIV, SI4, true, 256, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) / 256); }},
        {"x/8u", IL_DIV, UI4, true, 8, [](uint32_t x, uint32_t) { return x / 8; }},
        {"x/10", IL_DIV, SI4, true, 10, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) / 10); }},
        {"x/1", IL_DIV, SI4, true, 1, [](uint32_t x, uint32_t) { return x; }},
        {"x%2", IL_MOD, SI4, true, 2, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) % 2); }},
        {"x%16", IL_MOD, SI4, true, 16, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) % 16); }},
        {"x%128", IL_MOD, SI4, true, 128, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) % 128); }},
        {"x%8u", IL_MOD, UI4, true, 8, [](uint32_t x, uint32_t) { return x % 8; }},
        {"x%10", IL_MOD, SI4, true, 10, [s](uint32_t x, uint32_t) { return (uint32_t)(s(x) % 10); }},
        {"x%10u", IL_MOD, UI4, true, 10, [](uint32_t x, uint32_t) { return x % 10; }},
        {"x%1", IL_MOD, SI4, true, 1, [](uint32_t, uint32_t) { return 0u; }},
    };
    opt_lilgen_not_use_integral_const = 0;
    opt_lilgen_kxc_shift = 1;
    const std::vector<uint32_t> xs = samples(5);
    for (int32_t cpu : {1, 3}) {
        opt_back_kx_cpu = cpu;
        for (const Case& c : cases)
            for (size_t i = 0; i < xs.size(); i++) {
                const uint32_t x = xs[i], y = xs[(i * 7 + 3) % xs.size()];
                reset();
                ILNode* e = op(c.kind, c.attr, temp(901, c.attr), c.constant ? constant(c.k, c.attr) : temp(902, c.attr));
                place_statement(e);
                ILNode* r = lilGenExpr(e, CONTEXT_DEFAULT).part[0];
                Machine m;
                const uint32_t got = run(r, {{901, x}, {902, y}}, &m);
                ASSERT_TRUE(m.calls.empty()) << c.name << " calls " << m.calls[0];
                ASSERT_EQ(got, c.host(x, y)) << c.name << " of " << x << ", " << y << " cpu " << cpu;
            }
    }
}

/* The forms the target's rules fix, by the kinds of the statements: x*10 and
 * x/2 without a multiply or a branch, x/10 through MACH, a variable shift by
 * its routine on the constant-shift models and by SHAD elsewhere. */
TEST_F(LilGenExpr, OperatorForms)
{
    struct Case {
        const char* name;
        int32_t cpu;
        int kind;
        int32_t attr;
        bool constant;
        int32_t k;
        int must, must_not; /* kinds of statement values; 0 none */
        const char* routine;
        bool splits;
    };
    const Case cases[] = {
        {"x*10 KXB", 1, IL_MUL, SI4, true, 10, IL_INT_ADD, IL_INT_MPY, nullptr, false},
        {"x*y KXA", 0, IL_MUL, SI4, false, 0, 0, IL_INT_MPY, "_muli", false},
        {"x*y KXM", 14, IL_MUL, SI4, false, 0, IL_INT_MPY, IL_SPECIAL_COPY, nullptr, false},
        {"x/2", 1, IL_DIV, SI4, true, 2, IL_INT_COMP, IL_CONDITIONAL, nullptr, false},
        {"x/8", 1, IL_DIV, SI4, true, 8, IL_CONDITIONAL, 0, nullptr, true},
        {"x/10", 1, IL_DIV, SI4, true, 10, IL_SPECIAL_COPY, IL_MACHINE_CALL, nullptr, false},
        {"x/10 KXA", 0, IL_DIV, SI4, true, 10, 0, IL_INT_MPY, "_divls", false},
        {"x/y KXM", 14, IL_DIV, SI4, false, 0, IL_INT_DIV, IL_MACHINE_CALL, nullptr, false},
        {"x/y KXB", 1, IL_DIV, UI4, false, 0, 0, 0, "_divlu", false},
        {"x%y KXB", 1, IL_MOD, SI4, false, 0, 0, 0, "_modls", false},
        {"x%y KXM", 14, IL_MOD, SI4, false, 0, IL_INT_DIV, IL_MACHINE_CALL, nullptr, false},
        {"x<<y KXB", 1, IL_LSHIFT, SI4, false, 0, 0, IL_LEFT_SHIFT, "_sftl", false},
        {"x>>y KXB", 1, IL_RSHIFT, SI4, false, 0, 0, IL_LEFT_SHIFT, "_sftra", false},
        {"x>>y u KXB", 1, IL_RSHIFT, UI4, false, 0, 0, 0, "_sftrl", false},
        {"x>>y KXD", 2, IL_RSHIFT, SI4, false, 0, IL_LEFT_SHIFT, IL_MACHINE_CALL, nullptr, false},
        {"x%16", 1, IL_MOD, SI4, true, 16, IL_NOT, 0, nullptr, true},
    };
    opt_lilgen_not_use_integral_const = 0;
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        reset();
        const int32_t blocks_before = BBlock_NumberCounter;
        ILNode* e = op(c.kind, c.attr, temp(901, c.attr), c.constant ? constant(c.k, c.attr) : temp(902, c.attr));
        place_statement(e);
        ILNode* r = lilGenExpr(e, CONTEXT_DEFAULT).part[0];
        Machine m;
        run(r, {{901, 40}, {902, 3}}, &m);
        const std::vector<int> v = kinds();
        if (c.must) {
            EXPECT_TRUE(has(v, c.must)) << c.name;
        }
        if (c.must_not) {
            EXPECT_FALSE(has(v, c.must_not)) << c.name;
        }
        if (c.routine) {
            ASSERT_EQ(m.calls.size(), 1u) << c.name;
            EXPECT_EQ(m.calls[0], c.routine) << c.name;
        } else {
            EXPECT_TRUE(m.calls.empty()) << c.name;
        }
        EXPECT_EQ(BBlock_NumberCounter > blocks_before, c.splits) << c.name;
    }
}

/* Truncation of constants and narrowing of operands to the operation's type. */
TEST_F(LilGenExpr, ConstantTruncation)
{
    struct Case {
        int32_t attr, value, expected;
    };
    const Case cases[] = {
        {UI1, 511, 255}, {SI1, 200, -56}, {SI2, 0x18000, -32768}, {UI2, -1, 0xFFFF}, {SI4, -7, -7}, {UI4, 9, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lilTruncConst(c.attr, c.value), c.expected) << c.attr << " " << c.value;
    /* a 4-byte operand is converted for a 2-byte division, a 1-byte one is not */
    ILNode* wide = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
    EXPECT_EQ(IL_Kind(lilNarrowOperand(SI2, lilCopyOperand(wide))), IL_LIL_TEMP);
    const std::vector<int> v = kinds();
    EXPECT_TRUE(has(v, IL_INT_COPY));
    reset();
    ILNode* narrow = lilNewTemp(TEMP_KIND_GLOBAL, SI1);
    ILNode* same = lilCopyOperand(narrow);
    EXPECT_EQ(lilNarrowOperand(SI2, same), same);
}

/* A product of two 4-byte values converted to long long is one DMULS.L or
 * DMULU.L, its words in memory order; mixed signedness does not qualify. */
TEST_F(LilGenExpr, WideProductOfConvertedWords)
{
    const std::vector<uint32_t> xs = samples(13);
    const int32_t SI8 = ATTR_SIGNED_INT_8, UI8 = ATTR_UNSIGNED_INT_8;
    opt_lilgen_kxc_i64_genexp = 0; /* the product itself, not the 64-bit family before it */
    for (int32_t a : {SI8, UI8})
        for (size_t i = 0; i < xs.size(); i++) {
            const int32_t w = a == SI8 ? SI4 : UI4;
            const uint32_t x = xs[i], y = xs[(i * 5 + 1) % xs.size()];
            reset();
            ILNode* e = op(IL_MUL, a, op(IL_CONV, a, temp(901, w)), op(IL_CONV, a, temp(902, w)));
            place_statement(e);
            const Result r = lilGenExpr(e, CONTEXT_DEFAULT);
            ASSERT_NE(r.part[1], nullptr);
            Machine m;
            const uint64_t first = run(r.part[0], {{901, x}, {902, y}}, &m);
            const uint64_t second = m.value(r.part[1]);
            const uint64_t got = lilTargetIsBigEndian() ? (first << 32 | second) : (second << 32 | first);
            const uint64_t want = a == SI8 ? (uint64_t)((int64_t)(int32_t)x * (int32_t)y) : (uint64_t)x * y;
            ASSERT_EQ(got, want) << x << " * " << y;
        }
    /* mixed signedness does not qualify: the product is _mul64's */
    reset();
    ILNode* mixed = op(IL_MUL, SI8, op(IL_CONV, SI8, temp(901, UI4)), op(IL_CONV, SI8, temp(902, SI4)));
    place_statement(mixed);
    lilGenExpr(mixed, CONTEXT_DEFAULT);
    const std::vector<int> k = kinds();
    EXPECT_NE(std::find(k.begin(), k.end(), IL_MACHINE_CALL), k.end());
    EXPECT_EQ(std::find(k.begin(), k.end(), IL_INT_MPY), k.end());
}

/* The remainders expanded into instructions (the magic quotient multiplied
 * back, DIVS/DIVU with MULR by a variable and by a power of two) pass the
 * context check with kxc_context_check on, computed into a new temporary and
 * into their first operand, and compute the host's remainder either way. */
TEST_F(LilGenExpr, RemainderExpansionsPassTheContextCheck)
{
    struct Case {
        const char* name;
        int32_t cpu, attr;
        bool constant;
        int32_t k;
        int32_t division; /* 4: the quotient inline */
        bool speed_div;
    };
    const Case cases[] = {
        {"x%10 KXB", 1, SI4, true, 10, 4, true},      {"x%10u KXB", 1, UI4, true, 10, 4, true},
        {"x%y KXM", 14, SI4, false, 0, 4, true},      {"x%y u KXM", 14, UI4, false, 0, 4, true},
        {"x%y short KXM", 14, SI2, false, 0, 4, true}, {"x%8 KXM", 14, SI4, true, 8, 0, false},
    };
    opt_lilgen_not_use_integral_const = 0;
    opt_lilgen_kxc_context_check = 1;
    const std::vector<uint32_t> xs = samples(17, 8);
    for (const Case& c : cases)
        for (EvalContext context : {CONTEXT_DEFAULT, CONTEXT_TARGET_1ST_OPERAND})
            for (size_t i = 0; i < xs.size(); i++) {
                opt_back_kx_cpu = c.cpu;
                opt_lilgen_kxc_speed_div = c.speed_div;
                opt_lilgen_kxc_division = c.division;
                const uint32_t x = truncate(xs[i], c.attr), y = truncate(xs[(i * 3 + 1) % xs.size()], c.attr) | 1u;
                if (!lilIsUnsignedAttr(c.attr) && !c.constant && (int32_t)y == -1)
                    continue; /* the one quotient that overflows */
                reset();
                ILNode* e = op(IL_MOD, c.attr, temp(901, c.attr), c.constant ? constant(c.k, c.attr) : temp(902, c.attr));
                place_statement(e);
                ILNode* r = lilGenExpr(e, context).part[0];
                Machine m;
                const uint32_t got = truncate(run(r, {{901, x}, {902, y}}, &m), c.attr);
                ASSERT_TRUE(m.calls.empty()) << c.name << " calls " << m.calls[0];
                const uint32_t d = c.constant ? (uint32_t)c.k : y;
                const uint32_t want = lilIsUnsignedAttr(c.attr) ? x % d : (uint32_t)((int32_t)x % (int32_t)d);
                ASSERT_EQ(got, truncate(want, c.attr)) << c.name << " of " << x << ", " << d << " context " << context;
            }
}

/* lilCheckContext: only a result computed into its first operand is checked,
 * and it must be the operand that the statement just emitted assigns. */
TEST_F(LilGenExpr, ContextCheckOfAResultComputedIntoItsFirstOperand)
{
    enum Shape { ASSIGNED, OTHER_TEMP, NO_RESULT_NODE, NOT_AN_ASSIGNMENT };
    struct Case {
        EvalContext context;
        Shape shape;
        bool fails;
    };
    const Case cases[] = {
        {CONTEXT_TARGET_1ST_OPERAND, ASSIGNED, false},
        {CONTEXT_TARGET_1ST_OPERAND, OTHER_TEMP, true},
        {CONTEXT_TARGET_1ST_OPERAND, NO_RESULT_NODE, true},
        {CONTEXT_TARGET_1ST_OPERAND, NOT_AN_ASSIGNMENT, true},
        {CONTEXT_DEFAULT, OTHER_TEMP, false},
        {(EvalContext)(CONTEXT_TARGET_1ST_OPERAND | CONTEXT_NO_RESULT), OTHER_TEMP, false},
        {(EvalContext)(CONTEXT_TARGET_1ST_OPERAND | CONTEXT_TO_STACK_ARGS), NO_RESULT_NODE, false},
        {(EvalContext)(CONTEXT_TARGET_1ST_OPERAND | CONTEXT_RESULT_IN_T), NOT_AN_ASSIGNMENT, false},
    };
    for (const Case& c : cases) {
        reset();
        ILNode* x = lilNewTemp(TEMP_KIND_GLOBAL, SI4);
        ILNode* ignored = nullptr;
        ILNode* sum = lilMakeNode(IL_INT_ADD, lilCopyOperand(x), lilMakeImmediate(1, 0), SI4, &ignored,
                                  CONTEXT_TARGET_1ST_OPERAND);
        Result r = lilResultOf(sum);
        if (c.shape == OTHER_TEMP)
            r = lilResultOf(lilNewTemp(TEMP_KIND_GLOBAL, SI4));
        else if (c.shape == NO_RESULT_NODE)
            r = Result{};
        else if (c.shape == NOT_AN_ASSIGNMENT)
            lilAppendStmt(IL_NewNode(IL_GOTO));
        if (c.fails)
            EXPECT_EXIT(lilCheckContext(r, c.context), ::testing::ExitedWithCode(11), "") << c.shape;
        else
            lilCheckContext(r, c.context);
    }
}

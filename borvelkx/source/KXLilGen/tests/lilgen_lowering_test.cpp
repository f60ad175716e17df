/* Lowering decisions on hand-built operands: the block-copy form by length and
 * alignment, the rewriting of comparisons, the runtime comparison of floats
 * on a processor without FPU, and the runtime-call argument registers. */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "platform/mbcs.h"

namespace {

struct LilGenLowering : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options); /* the defaults */
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        lilOpenBlock(pro);
    }
    void TearDown() override
    {
        lilCloseBlock(pro);
        lilTempFinish();
        lilResetRuntimeCallees();
        Dict_TermCsymHash();
        IrFixture::TearDown();
    }
    /* the statements emitted so far, closed into the block */
    std::vector<ILNode*> stmts()
    {
        lilCloseBlock(pro);
        std::vector<ILNode*> v;
        if (pro->Stmt)
            for (ILNode* h : IL_Stmts(pro)) v.push_back(IL_Op(h, 1));
        ILNode* keep = pro->Stmt;
        pro->Stmt = nullptr;
        lilOpenBlock(pro);
        (void)keep;
        return v;
    }
    static MemOperand block(int32_t size)
    {
        ILNode* base = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_POINTER);
        return MemOperand{base, lilMakeImmediate(0, 0), nullptr, (uintptr_t)size, MEMOP_IN_MEMORY};
    }
    static std::string callee(const ILNode* call)
    {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL);
        return s && s->Ident ? std::string(s->Ident->text, s->Ident->length) : "";
    }
    static const ILNode* find(const std::vector<ILNode*>& v, int kind)
    {
        for (const ILNode* s : v)
            if (IL_Kind(s) == kind)
                return s;
        return nullptr;
    }
    static int count_assign_of(const std::vector<ILNode*>& v, int target_kind, int value_kind)
    {
        int n = 0;
        for (const ILNode* s : v)
            if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == target_kind &&
                IL_Kind(IL_Op(s, 2)) == value_kind)
                n++;
        return n;
    }
};

} // namespace

TEST_F(LilGenLowering, BlockCopyForms)
{
    struct Case {
        int32_t size, alignment;
        const char* routine; /* null: no runtime call */
        int stores;          /* STORE statements of an inline copy */
    };
    const Case cases[] = {
        {100, 4, "_quick_mvn", 0}, {40, 4, "_quick_evn_mvn", 0}, {44, 4, "_quick_odd_mvn", 0},
        {40, 2, "_slow_mvn", 0},   {8, 4, nullptr, 2},            {4, 4, nullptr, 1},
        {2, 1, nullptr, 2},        {65, 4, "_slow_mvn", 0},
    };
    for (const Case& c : cases) {
        lilGenBlockCopy(block(c.size), block(c.size), c.alignment);
        const std::vector<ILNode*> v = stmts();
        const ILNode* call = find(v, IL_MACHINE_CALL);
        if (c.routine) {
            ASSERT_NE(call, nullptr) << c.size << "/" << c.alignment;
            EXPECT_EQ(callee(call), c.routine) << c.size << "/" << c.alignment;
            /* length, destination, source in R0, R1, R2 */
            const ILNode* list = IL_Op(call, 1);
            std::vector<int> regs;
            for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a))
                regs.push_back(lilGetNodeRegister(IL_Op(a, 1)));
            EXPECT_EQ(regs, (std::vector<int>{1, 2, 3}));
        } else {
            EXPECT_EQ(call, nullptr) << c.size << "/" << c.alignment;
            EXPECT_EQ(count_assign_of(v, IL_STORE, IL_LIL_TEMP), c.stores) << c.size << "/" << c.alignment;
        }
    }
    /* a 4-byte word copy is one LOAD/STORE of ATTR 6 */
    lilGenBlockCopy(block(4), block(4), 4);
    const std::vector<ILNode*> v = stmts();
    for (const ILNode* s : v)
        if (IL_Kind(IL_Op(s, 1)) == IL_STORE) {
            EXPECT_EQ(lilGetNodeAttr(IL_Op(s, 1)), ATTR_UNSIGNED_INT_4);
        }
    /* sizes that differ copy the smaller one */
    lilGenBlockCopy(block(100), block(40), 4);
    EXPECT_EQ(callee(find(stmts(), IL_MACHINE_CALL)), "_quick_evn_mvn");
}

TEST_F(LilGenLowering, IntegerComparisons)
{
    struct Case {
        int32_t condition;
        bool is_unsigned, constant_first, zero;
        int32_t expected_condition, negated;
    };
    const Case cases[] = {
        {COND_LT, false, false, true, COND_GE, 1},  /* a < 0: >=, negated */
        {COND_LT, true, false, false, COND_GT, 0},  /* unsigned a < b: b > a */
        {COND_GE, true, false, false, COND_GE, 0},
        {COND_LE, false, false, false, COND_GE, 0}, /* a <= b: b >= a */
        {COND_NE, false, false, false, COND_EQ, 1},
        {COND_LT, false, true, false, COND_GT, 0},  /* 5 < x becomes x > 5 */
        {COND_EQ, false, false, true, COND_TST, 0}, /* x == 0: TST x, x */
        {COND_NE, false, false, true, COND_TST, 1},
    };
    for (const Case& c : cases) {
        ILNode* x = lilNewTemp(TEMP_KIND_LOCAL, c.is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4);
        ILNode* k = c.zero ? lilMakeImmediate(0, 0) : c.constant_first ? lilMakeImmediate(5, 0) : nullptr;
        ILNode* y = k ? k : lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
        const int32_t negated = c.constant_first
                                    ? lilGenCompare(y, x, c.is_unsigned, c.condition, ATTR_SIGNED_INT_4, false)
                                    : lilGenCompare(x, y, c.is_unsigned, c.condition, ATTR_SIGNED_INT_4, false);
        const std::vector<ILNode*> v = stmts();
        ASSERT_EQ(v.size() >= 1, true);
        const ILNode* assign = v.back();
        const ILNode* comp = IL_Op(assign, 2);
        ASSERT_EQ(IL_Kind(comp), IL_INT_COMP);
        EXPECT_EQ(Lil_GetField(comp, LF_IntCompType), c.expected_condition) << c.condition;
        EXPECT_EQ(negated, c.negated) << c.condition;
        EXPECT_EQ(Lil_GetField(comp, LF_IntCompIsLogical), c.is_unsigned ? 1 : 0);
        EXPECT_EQ(lilGetNodeAttr(comp), c.is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4);
        if (c.constant_first) {
            EXPECT_EQ(IL_Kind(IL_Op(comp, 2)), IL_IMMEDIATE);
        }
        /* two values of < and <= are compared the other way round: the
         * second value is the compare's first operand */
        if (!k && (c.condition == COND_LT || c.condition == COND_LE)) {
            EXPECT_EQ(IL_Op(comp, 1), y) << c.condition;
            EXPECT_EQ(IL_Op(comp, 2), x) << c.condition;
        }
        /* the T bit is the target */
        EXPECT_EQ(lilGetNodeRegister(IL_Op(assign, 1)), KXREG_SR);
    }
}

TEST_F(LilGenLowering, FloatComparisons)
{
    /* with an FPU: FLOAT_COMP, operands swapped for <, negated for >= */
    opt_back_kx_cpu = 4;
    ILNode* a = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
    ILNode* b = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
    const int32_t na = lilTempNumber(a), nb = lilTempNumber(b);
    EXPECT_EQ(lilGenCompare(a, b, false, COND_LT, ATTR_FLOAT_4, true), 0);
    std::vector<ILNode*> v = stmts();
    const ILNode* comp = IL_Op(v.back(), 2);
    EXPECT_EQ(IL_Kind(comp), IL_FLOAT_COMP);
    EXPECT_EQ(Lil_GetField(comp, LF_IntCompType), COND_GT);
    EXPECT_EQ(lilTempNumber(IL_Op(comp, 1)), nb);
    EXPECT_EQ(lilTempNumber(IL_Op(comp, 2)), na);
    EXPECT_EQ(lilGenCompare(lilNewTemp(TEMP_KIND_LOCAL, 9), lilNewTemp(TEMP_KIND_LOCAL, 9), false, COND_GE, 9, true), 1);
    stmts();

    /* without an FPU: _gts with the operands reversed, tested against zero */
    opt_back_kx_cpu = 0;
    Result x = lilResultOf(lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4));
    Result y = lilResultOf(lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4));
    const int32_t nx = lilTempNumber(x.part[0]), ny = lilTempNumber(y.part[0]);
    lilGenCondition(x, y, false, COND_GT, ATTR_FLOAT_4);
    v = stmts();
    const ILNode* call = nullptr;
    for (const ILNode* s : v)
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL)
            call = IL_Op(s, 2);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(callee(call), "_gts");
    const ILNode* first_arg = IL_Op(IL_ListFirst(IL_Op(call, 1)), 1);
    EXPECT_EQ(lilTempNumber(first_arg), ny);
    EXPECT_EQ(lilGetNodeRegister(first_arg), KXREG_R0);
    const ILNode* second_arg = IL_Op(IL_ListLast(IL_Op(call, 1)), 1);
    EXPECT_EQ(lilTempNumber(second_arg), nx);
    EXPECT_EQ(lilGetNodeRegister(second_arg), KXREG_R1);
    /* the value comes back in R0 as an int, compared == 0, then the condition */
    EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_Parent(call), 1)), KXREG_R0);
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(IL_Kind(v.back()), IL_CONDITIONAL);
    EXPECT_EQ(IL_Kind(IL_Op(v[v.size() - 2], 2)), IL_INT_COMP);
}

TEST_F(LilGenLowering, RuntimeCallArguments)
{
    /* _divls: two ints in R0 and R1, value in a temporary bound to R0 */
    Result r = lilGenRuntimeCall(lilFindRuntimeRoutine("_divls"), nullptr, CONTEXT_DEFAULT,
                                 lilNewTemp(TEMP_KIND_LOCAL, 5), lilNewTemp(TEMP_KIND_LOCAL, 5), nullptr, nullptr);
    ASSERT_NE(r.part[0], nullptr);
    std::vector<ILNode*> v = stmts();
    const ILNode* call = IL_Op(v.back(), 2);
    ASSERT_EQ(IL_Kind(call), IL_MACHINE_CALL);
    EXPECT_EQ(lilGetNodeAttr(call), ATTR_SIGNED_INT_4);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(v.back(), 1)), KXREG_R0);
    /* first argument absent: the second goes to R1 */
    lilGenRuntimeCall(lilFindRuntimeRoutine("_divls"), nullptr, CONTEXT_NO_RESULT, nullptr,
                      lilNewTemp(TEMP_KIND_LOCAL, 5), nullptr, nullptr);
    v = stmts();
    EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_ListFirst(IL_Op(v.back(), 1)), 1)), KXREG_R1);
    /* a short argument is widened into an int temporary first */
    ILNode* s = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_2);
    lilGenRuntimeCall(lilFindRuntimeRoutine("_sftl"), nullptr, CONTEXT_NO_RESULT, s, nullptr, nullptr, nullptr);
    v = stmts();
    const ILNode* arg = IL_Op(IL_ListFirst(IL_Op(v.back(), 1)), 1);
    EXPECT_NE(lilTempNumber(arg), lilTempNumber(s));
    EXPECT_EQ(lilGetNodeAttr(arg), ATTR_SIGNED_INT_4);
    /* _add64 returns through memory: a statement, no value */
    Result none = lilGenRuntimeCall(lilFindRuntimeRoutine("_add64"), nullptr, CONTEXT_DEFAULT,
                                    lilNewTemp(TEMP_KIND_LOCAL, 7), nullptr, nullptr, nullptr);
    EXPECT_EQ(none.part[0], nullptr);
    v = stmts();
    EXPECT_EQ(IL_Kind(v.back()), IL_MACHINE_CALL);
    /* the routine's symbol is made once */
    const DictSymbol* first = RuntimeRoutineTable[17].callee;
    lilGenRuntimeCall(17, nullptr, CONTEXT_NO_RESULT, lilNewTemp(TEMP_KIND_LOCAL, 5), nullptr, nullptr, nullptr);
    EXPECT_EQ(RuntimeRoutineTable[17].callee, first);
    stmts();
}

TEST_F(LilGenLowering, PackedMembers)
{
    /* on a kind with the unaligned 4-byte load a packed int is one such load */
    opt_back_kx_cpu = 12;
    MemOperand m = block(4);
    m.offset = lilMakeImmediate(3, 0);
    m.flags |= MEMOP_PACKED;
    Result r = lilPackedLoad(m, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    ASSERT_NE(r.part[0], nullptr);
    std::vector<ILNode*> v = stmts();
    int loads = 0;
    for (const ILNode* s : v)
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_LOAD) {
            const ILNode* load = IL_Op(s, 2);
            loads++;
            EXPECT_EQ(Lil_GetField(load, LF_LoadByteSize), 4);
            EXPECT_EQ(Lil_GetField(load, LF_LoadIsUnaligned), 1);
            int32_t d = -1;
            EXPECT_TRUE(lilGetImmediateValue(IL_Op(load, 2), &d));
            EXPECT_EQ(d, 0); /* from the member's exact address */
        }
    EXPECT_EQ(loads, 1);
    /* the address is base + 3 */
    bool added = false;
    for (const ILNode* s : v)
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_INT_ADD) {
            int32_t d = -1;
            added = lilGetImmediateValue(IL_Op(IL_Op(s, 2), 2), &d) && d == 3;
        }
    EXPECT_TRUE(added);
    /* a packed char is an ordinary byte load */
    MemOperand c = block(1);
    c.flags |= MEMOP_PACKED;
    lilPackedLoad(c, ATTR_SIGNED_INT_1, CONTEXT_DEFAULT);
    v = stmts();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(Lil_GetField(IL_Op(v[0], 2), LF_LoadByteSize), 1);
    EXPECT_EQ(Lil_GetField(IL_Op(v[0], 2), LF_LoadIsUnaligned), 0);
    opt_back_kx_cpu = 0;
}

namespace {
/* The byte accesses of statements in order, COMBINEs opened: L/S, the
 * displacement, and + (post-increment) or - (pre-decrement) for a combined
 * one; "R" for each right shift, "C" for each byte constant stored. */
void trace_packed(const ILNode* s, std::string* out, const char* mark)
{
    if (IL_Kind(s) == IL_COMBINE) {
        const ILNode* first = IL_ListFirst(s);
        const bool post = first && IL_Kind(IL_Op(first, 2)) == IL_LOAD;
        for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            if (IL_Kind(IL_Op(e, 1)) == IL_STORE || IL_Kind(IL_Op(e, 2)) == IL_LOAD)
                trace_packed(e, out, post ? "+" : "-");
        return;
    }
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    const ILNode* d = IL_Op(s, 1);
    const ILNode* v = IL_Op(s, 2);
    int32_t k = -1;
    if (IL_Kind(v) == IL_RIGHT_SHIFT)
        *out += "R ";
    if (IL_Kind(v) == IL_LOAD_CONSTANT && IL_Kind(IL_Op(v, 1)) == IL_LIL_CONST)
        *out += "C ";
    if (IL_Kind(v) == IL_LOAD && Lil_GetField(v, LF_LoadByteSize) == 1 && lilGetImmediateValue(IL_Op(v, 2), &k))
        *out += "L" + std::to_string(k) + mark + " ";
    if (IL_Kind(d) == IL_STORE && Lil_GetField(d, LF_StoreByteSize) == 1 && lilGetImmediateValue(IL_Op(d, 2), &k))
        *out += "S" + std::to_string(k) + mark + " ";
}
} // namespace

TEST_F(LilGenLowering, PackedByteForms)
{
    struct Case {
        bool little, no_offset, store, constant;
        int32_t attr, offset;
        const char* trace;
    };
    const Case cases[] = {
        /* the offset form: every byte at its own displacement, the most significant first */
        {false, false, false, false, ATTR_SIGNED_INT_4, 3, "L3 L4 L5 L6 "},
        {true, false, false, false, ATTR_SIGNED_INT_4, 3, "L3 L4 L5 L6 "},
        /* the address form walks the bytes with post-increment loads */
        {false, true, false, false, ATTR_SIGNED_INT_4, 3, "L0+ L0+ L0+ L0 "},
        {true, true, false, false, ATTR_UNSIGNED_INT_2, 1, "L0+ L0 "},
        /* stores: the least significant byte first */
        {false, false, true, false, ATTR_SIGNED_INT_4, 3, "S6 R S5 R S4 R S3 "},
        {true, false, true, false, ATTR_SIGNED_INT_4, 2, "S2 R S3 R S4 R S5 "},
        {true, true, true, false, ATTR_SIGNED_INT_4, 2, "S2 R S3 R S4 R S5 "},
        {false, true, true, false, ATTR_UNSIGNED_INT_2, 0, "S0- R S0- "},
        /* a constant's bytes are constants, no shifts */
        {false, false, true, true, ATTR_SIGNED_INT_4, 0, "C S3 C S2 C S1 C S0 "},
        /* a long long: two words of four bytes */
        {false, false, false, false, ATTR_SIGNED_INT_8, 1, "L1 L2 L3 L4 L5 L6 L7 L8 "},
    };
    for (const Case& c : cases) {
        opt_lilgen_kx_endian_little = c.little;
        opt_lilgen_kxc_pack_no_offset = c.no_offset;
        MemOperand m = block(lilGetTypeSize(c.attr));
        m.offset = lilMakeImmediate((uint32_t)c.offset, 0);
        m.flags |= MEMOP_PACKED;
        if (c.store) {
            Result value = {};
            value.part[0] = c.constant ? lilMakeLilConst(0x11223344u, 0, ATTR_SIGNED_INT_4)
                                       : lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
            lilPackedStore(m, value, c.attr, CONTEXT_DEFAULT);
        } else {
            const Result r = lilPackedLoad(m, c.attr, CONTEXT_DEFAULT);
            EXPECT_NE(r.part[0], nullptr);
            EXPECT_EQ(r.part[1] != nullptr, c.attr == ATTR_SIGNED_INT_8);
        }
        std::string trace;
        for (const ILNode* s : stmts())
            trace_packed(s, &trace, "");
        EXPECT_EQ(trace, c.trace) << "little " << c.little << " no_offset " << c.no_offset << " store " << c.store
                                  << " attr " << c.attr;
    }
    /* a stored constant's bytes, from the least significant */
    opt_lilgen_kx_endian_little = 0;
    opt_lilgen_kxc_pack_no_offset = 0;
    MemOperand m = block(4);
    m.flags |= MEMOP_PACKED;
    Result value = {};
    value.part[0] = lilMakeLilConst(0x11223344u, 0, ATTR_SIGNED_INT_4);
    lilPackedStore(m, value, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
    std::vector<int32_t> bytes;
    for (const ILNode* s : stmts())
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_LOAD_CONSTANT) {
            int32_t k = 0;
            EXPECT_TRUE(lilGetIntConstValue(IL_Op(IL_Op(s, 2), 1), &k));
            bytes.push_back(k);
        }
    EXPECT_EQ(bytes, (std::vector<int32_t>{0x44, 0x33, 0x22, 0x11}));
    /* with the runtime setting a long long load calls _pack1_ld64 and comes back as two words */
    opt_lilgen_kxc_pack_runtime = 1;
    MemOperand w = block(8);
    w.flags |= MEMOP_PACKED;
    const Result r = lilPackedLoad(w, ATTR_SIGNED_INT_8, CONTEXT_DEFAULT);
    const std::vector<ILNode*> v = stmts();
    const ILNode* call = find(v, IL_MACHINE_CALL);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(callee(call), "_pack1_ld64");
    EXPECT_EQ(r.flags & RESULT_LOW_WORD_ONLY, (uint32_t)RESULT_LOW_WORD_ONLY);
    EXPECT_NE(r.part[1], nullptr);
    opt_lilgen_kxc_pack_runtime = 0;
    opt_lilgen_kxc_pack_no_offset = 1;
}

TEST_F(LilGenLowering, PackedOffsetReach)
{
    ILNode* reg = lilNewTemp(TEMP_KIND_LOCAL, ATTR_POINTER);
    ILNode* gbr = lilGetConventionTemp(CONV_GBR);
    struct Case {
        ILNode* base;
        int32_t offset, attr;
        bool fits;
    };
    const Case cases[] = {
        {reg, 14, 3, true}, {reg, 15, 3, false}, {reg, 12, 5, true}, {reg, 13, 5, false}, {reg, -1, 3, false},
        {reg, 8, 8, true},  {reg, 9, 22, false}, {gbr, 254, 4, true}, {gbr, 255, 4, false}, {gbr, 248, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lilPackedOffsetFits(c.base, c.offset, c.attr), c.fits) << c.offset << " attr " << c.attr;
}

namespace {
ILNode* mil_const(int32_t attr, uint32_t low, uint32_t high = 0)
{
    ILNode* n = IL_NewNode(IL_CONST);
    lilSetNodeAttr(n, attr);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(attr, low, high));
    return n;
}
} // namespace

TEST_F(LilGenLowering, ConstantQueries)
{
    int32_t v = 0;
    EXPECT_TRUE(lilGetIntConstValue(mil_const(ATTR_SIGNED_INT_1, 0xFF), &v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(lilGetIntConstValue(mil_const(ATTR_UNSIGNED_INT_1, 0xFF), &v));
    EXPECT_EQ(v, 255);
    EXPECT_FALSE(lilGetIntConstValue(mil_const(ATTR_SIGNED_INT_8, 5), &v));
    EXPECT_TRUE(lilGetConstValueKind(mil_const(ATTR_SIGNED_INT_8, 5)));
    EXPECT_FALSE(lilGetConstValueKind(mil_const(ATTR_SIGNED_INT_8, 0, 1)));
    EXPECT_TRUE(lilGetShortConstValue(mil_const(ATTR_SIGNED_INT_4, (uint32_t)-32768), &v));
    EXPECT_FALSE(lilGetShortConstValue(mil_const(ATTR_SIGNED_INT_4, 32768), &v));
    EXPECT_EQ(lilGetUnsignedIntConst(mil_const(ATTR_SIGNED_INT_2, 0xFFFF)), -1);
    EXPECT_EQ(lilGetUnsignedIntConst(mil_const(ATTR_UNSIGNED_INT_4, 0xFFFFFFFFu)), 0xFFFFFFFFll);

    /* an integer operand is an IMMEDIATE by default, and 0 always */
    EXPECT_EQ(IL_Kind(lilMakeIntOperand(0, 5)), IL_IMMEDIATE);
    EXPECT_EQ(IL_Kind(lilMakeIntOperand(7, 5)), IL_IMMEDIATE);
    opt_lilgen_not_use_integral_const = 0;
    EXPECT_EQ(IL_Kind(lilMakeIntOperand(0, 5)), IL_IMMEDIATE);
    ILNode* c = lilMakeIntOperand(7, 5);
    EXPECT_EQ(IL_Kind(c), IL_LIL_CONST);
    /* 1-byte types widen to 4 bytes, pointers to unsigned words; one constant per value */
    EXPECT_EQ(lilGetNodeAttr(lilMakeConstNode(3, 0, ATTR_SIGNED_INT_1)), ATTR_SIGNED_INT_4);
    EXPECT_EQ(lilGetNodeAttr(lilMakeConstNode(3, 0, ATTR_POINTER)), ATTR_UNSIGNED_INT_4);
    EXPECT_EQ(IL_Word(lilMakeLilConst(9, 0, 5), LIL_WORD_CONST_CSYM), IL_Word(lilMakeLilConst(9, 0, 5), LIL_WORD_CONST_CSYM));
    opt_lilgen_not_use_integral_const = 1;
    /* with the default, a constant is a LOAD_CONSTANT of an IMMEDIATE into a global temporary */
    ILNode* t = lilMakeConstNode(1000, 0, ATTR_SIGNED_INT_4);
    EXPECT_EQ(IL_Kind(t), IL_LIL_TEMP);
    const std::vector<ILNode*> v2 = stmts();
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_EQ(IL_Kind(IL_Op(v2[0], 2)), IL_LOAD_CONSTANT);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(v2[0], 2), 1)), IL_IMMEDIATE);

    /* the halves of a 64-bit constant in memory order */
    ILNode* wide = mil_const(ATTR_SIGNED_INT_8, 2, 1);
    for (int little = 0; little <= 1; little++) {
        opt_lilgen_kx_endian_little = little;
        Result r;
        lilSplitWideConst(&r, wide);
        stmts();
        EXPECT_EQ(r.flags, RESULT_LOW_WORD_ONLY);
        /* each half is loaded by a LOAD_CONSTANT of its IMMEDIATE: find the values */
        auto value_of = [](ILNode* temp) { return temp ? lilTempNumber(temp) : -1; };
        EXPECT_NE(value_of(r.part[0]), value_of(r.part[1]));
    }
    opt_lilgen_kx_endian_little = 0;
}

namespace {

/* The internal error's text as the message reaches the console (Shift-JIS),
 * as a pattern: a second byte may be a pattern character. */
std::string console_pattern(const char* utf8)
{
    std::string out;
    for (const char ch : Plat_ToShiftJis(utf8)) {
        if (std::ispunct((unsigned char)ch))
            out += '\\';
        out += ch;
    }
    return out;
}

ILNode* mil_typed(int kind, int32_t attr)
{
    ILNode* n = IL_NewNode(kind);
    lilSetNodeAttr(n, attr);
    return n;
}

} // namespace

/* A structure assignment of a complex value, to a complex target or from a
 * call marked as returning one, is an assignment of a value: it is typed as
 * an ASSIGN is (whose typing has no register form for a complex value), not
 * copied as bytes, and a call on its right is no misplaced call. */
TEST_F(LilGenLowering, ComplexStructureAssignmentsAreAssignments)
{
    struct Case {
        const char* name;
        int32_t target_attr;
        int source_kind;
        int32_t source_attr;
        bool complex_call; /* a LIB_CALL marked as returning a complex value */
        const char* message;
    };
    const Case cases[] = {
        {"complex from complex", ATTR_COMPLEX_16, IL_TEMP, ATTR_COMPLEX_16, false, "ASSIGNの型がおかしい"},
        {"complex from a call", ATTR_COMPLEX_8, IL_LIB_CALL, ATTR_COMPLEX_8, false, "ASSIGNの型がおかしい"},
        {"structure from a complex call", ATTR_STRUCTURE, IL_LIB_CALL, ATTR_STRUCTURE, true, "ASSIGNの型がおかしい"},
        {"structure from a call", ATTR_STRUCTURE, IL_LIB_CALL, ATTR_STRUCTURE, false, "STR_ASSIGNにCALLが出現"},
    };
    for (const Case& c : cases) {
        ILNode* s = mil_typed(c.source_kind, c.source_attr);
        if (c.complex_call) {
            TypePair t = IL_GetNodeType(s);
            IL_SetNodeType(s, 16u, t.TypeCode | TYPECODE_IS_STRUCTURE);
            IL_SetWord32(s, 3, 4);
            ASSERT_TRUE(lilIsComplexCall(s)) << c.name;
        }
        ILNode* stmt = binary(IL_STR_ASSIGN, mil_typed(IL_TEMP, c.target_attr), s);
        EXPECT_DEATH(lilGenStmt(stmt), console_pattern(c.message)) << c.name;
    }
}

namespace {

ILNode* mil_temp(int32_t number, int32_t attr)
{
    ILNode* t = mil_typed(IL_TEMP, attr);
    IL_SetWord32(t, IL_WORD_TEMP, number);
    return t;
}

int32_t temp_number(const ILNode* n)
{
    return n && IL_Kind(n) == IL_LIL_TEMP ? IL_Word32(n, IL_WORD_LIL_TEMP) : -1;
}

} // namespace

/* A substring is found from its string's address: the start index moves a
 * copy of that address on, the constant offset stays the displacement, and a
 * length operand becomes the size of the access. A pair of names is the
 * register list of their locations in the pair's order. */
TEST_F(LilGenLowering, SubstringAndPairLocations)
{
    struct Case {
        const char* name;
        bool start, length;
    };
    const Case cases[] = {{"whole", false, false}, {"from an index", true, false}, {"with a length", true, true}};
    for (const Case& c : cases) {
        ILNode* string = mil_typed(IL_INDIRECT, ATTR_SIGNED_INT_4);
        IL_SetOp(string, 1, mil_temp(11, ATTR_POINTER));
        ILNode* sub = mil_typed(IL_SUBSTR, ATTR_SIGNED_INT_4);
        IL_SetOp(sub, 1, string);
        if (c.start)
            IL_SetOp(sub, 2, mil_temp(12, ATTR_SIGNED_INT_4));
        if (c.length)
            IL_SetOp(sub, 3, mil_temp(13, ATTR_SIGNED_INT_4));
        IL_SetWord32(sub, IL_WORD_BYTE, 6);
        const MemOperand m = lilGenName(sub, CONTEXT_DEFAULT);
        const std::vector<ILNode*> v = stmts();
        int32_t d = -1;
        EXPECT_TRUE(lilGetImmediateValue(m.offset, &d)) << c.name;
        EXPECT_EQ(d, 6) << c.name;
        EXPECT_TRUE(m.flags & MEMOP_IN_MEMORY) << c.name;
        if (!c.start) {
            EXPECT_EQ(temp_number(m.base), 11) << c.name;
            EXPECT_TRUE(v.empty()) << c.name;
        } else {
            /* the pointer copied, then the index added into a new temporary */
            ASSERT_EQ(v.size(), 2u) << c.name;
            EXPECT_EQ(IL_Kind(IL_Op(v[0], 2)), IL_INT_COPY) << c.name;
            EXPECT_EQ(temp_number(IL_Op(IL_Op(v[0], 2), 1)), 11) << c.name;
            const ILNode* add = IL_Op(v[1], 2);
            ASSERT_EQ(IL_Kind(add), IL_INT_ADD) << c.name;
            EXPECT_EQ(temp_number(IL_Op(add, 1)), temp_number(IL_Op(v[0], 1))) << c.name;
            EXPECT_EQ(temp_number(IL_Op(add, 2)), 12) << c.name;
            EXPECT_EQ(temp_number(m.base), temp_number(IL_Op(v[1], 1))) << c.name;
        }
        if (c.length) {
            EXPECT_TRUE(m.flags & MEMOP_SIZE_IS_NODE) << c.name;
            EXPECT_EQ(temp_number((const ILNode*)m.size), 13) << c.name;
        } else {
            EXPECT_FALSE(m.flags & MEMOP_SIZE_IS_NODE) << c.name;
            EXPECT_EQ(m.size, 4u) << c.name;
        }
    }

    ILNode* pair = IL_NewNode(IL_MIL_PAIR);
    IL_ListAppend(pair, mil_temp(21, ATTR_SIGNED_INT_4));
    IL_ListAppend(pair, mil_temp(22, ATTR_SIGNED_INT_4));
    const MemOperand p = lilGenName(pair, CONTEXT_DEFAULT);
    ASSERT_EQ(IL_Kind(p.base), IL_PAIR);
    std::vector<int32_t> numbers;
    for (const ILNode* e : IL_Elements(p.base))
        numbers.push_back(temp_number(e));
    EXPECT_EQ(numbers, (std::vector<int32_t>{21, 22}));
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.offset, nullptr);
}

namespace {

/* The stores of statements in order, COMBINEs opened. */
std::vector<const ILNode*> stores_of(const std::vector<ILNode*>& v)
{
    std::vector<const ILNode*> out;
    auto visit = [&](const ILNode* s) {
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_STORE)
            out.push_back(s);
    };
    for (const ILNode* s : v) {
        if (IL_Kind(s) == IL_COMBINE)
            for (const ILNode* e : IL_Elements(s))
                visit(e);
        else
            visit(s);
    }
    return out;
}

/* The source of the assignment that gave a temporary its value. */
const ILNode* definition_of(const std::vector<ILNode*>& v, const ILNode* temp)
{
    for (const ILNode* s : v)
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_LIL_TEMP &&
            lilTempNumber(IL_Op(s, 1)) == lilTempNumber(temp))
            return IL_Op(s, 2);
    return nullptr;
}

} // namespace

/* Without dsp_reg_to_stack an accumulator is pushed as its integer words, the
 * word first in memory (the high one on a big-endian target) pushed last, so
 * that the slot holds what the register's own 8-byte store would. */
TEST_F(LilGenLowering, AccumulatorPushes)
{
    struct Case {
        const char* name;
        int32_t attr;
        bool reg_to_stack, little;
        size_t stores;
    };
    const Case cases[] = {
        {"long accumulator in words, big-endian", ATTR_SIGNED_ACCUM_8, false, false, 2},
        {"long accumulator in words, little-endian", ATTR_SIGNED_ACCUM_8, false, true, 2},
        {"accumulator in a word", ATTR_SIGNED_ACCUM_4, false, false, 1},
        {"long accumulator as a register", ATTR_SIGNED_ACCUM_8, true, false, 1},
    };
    for (const Case& c : cases) {
        opt_lilgen_dsp_reg_to_stack = c.reg_to_stack;
        opt_lilgen_kx_endian_little = c.little;
        ILNode* v = lilNewTemp(TEMP_KIND_LOCAL, c.attr);
        lilPushValue(v);
        const std::vector<ILNode*> stmts_made = stmts();
        const std::vector<const ILNode*> stores = stores_of(stmts_made);
        ASSERT_EQ(stores.size(), c.stores) << c.name;
        if (c.reg_to_stack) {
            EXPECT_EQ(Lil_GetField(IL_Op(stores[0], 1), LF_StoreByteSize), 8) << c.name;
            EXPECT_EQ(lilTempNumber(IL_Op(stores[0], 2)), lilTempNumber(v)) << c.name;
            continue;
        }
        for (const ILNode* s : stores) {
            EXPECT_EQ(lilGetNodeAttr(IL_Op(s, 1)), ATTR_SIGNED_INT_4) << c.name;
            EXPECT_EQ(Lil_GetField(IL_Op(s, 1), LF_StoreByteSize), 4) << c.name;
        }
        if (c.attr != ATTR_SIGNED_ACCUM_8)
            continue;
        /* the low word is a plain copy of the register, the high one a copy
         * of the register shifted down */
        auto is_low = [&](const ILNode* word) {
            const ILNode* d = definition_of(stmts_made, word);
            return d && IL_Kind(d) == IL_SPECIAL_COPY && IL_Kind(IL_Op(d, 1)) == IL_LIL_TEMP &&
                   lilTempNumber(IL_Op(d, 1)) == lilTempNumber(v);
        };
        EXPECT_EQ(is_low(IL_Op(stores[1], 2)), c.little) << c.name;
        EXPECT_EQ(is_low(IL_Op(stores[0], 2)), !c.little) << c.name;
    }
    opt_lilgen_dsp_reg_to_stack = 1;
    opt_lilgen_kx_endian_little = 0;
}

/* The optional rewrites of a single-register access, each at the edge of
 * its rule: a displacement that is no multiple of the access size goes into
 * a register (kxc_offset_check, where the access would keep it), a stack displacement past the short form
 * too (kxc_disp12_to_reg), a constant stored goes through a temporary
 * unless a byte or halfword store reaches it with the short form
 * (kxc_const_store_to_temp), and a fixed-point access takes its address in
 * its base (dsp_load_store_offset0). */
TEST_F(LilGenLowering, AccessOptions)
{
    enum Op { LOAD, STORE_CONST };
    struct Case {
        const char* name;
        int32_t* option;
        Op op;
        int32_t attr;
        bool sp_base;
        int32_t disp;
        bool disp_in_register, base_copied, value_in_register;
    };
    const Case cases[] = {
        {"misaligned stack word", &opt_lilgen_kxc_offset_check, LOAD, ATTR_SIGNED_INT_4, true, 6, true, false, false},
        {"aligned stack word", &opt_lilgen_kxc_offset_check, LOAD, ATTR_SIGNED_INT_4, true, 8, false, false, false},
        {"any stack byte", &opt_lilgen_kxc_offset_check, LOAD, ATTR_SIGNED_INT_1, true, 3, false, false, false},
        {"stack word past the short form", &opt_lilgen_kxc_disp12_to_reg, LOAD, ATTR_SIGNED_INT_4, true, 64, true, true, false},
        {"stack word in the short form", &opt_lilgen_kxc_disp12_to_reg, LOAD, ATTR_SIGNED_INT_4, true, 60, false, false, false},
        {"short byte constant", &opt_lilgen_kxc_const_store_to_temp, STORE_CONST, ATTR_SIGNED_INT_1, false, 15, false, false, false},
        {"byte constant at no displacement", &opt_lilgen_kxc_const_store_to_temp, STORE_CONST, ATTR_SIGNED_INT_1, false, 0, false, false, true},
        {"word constant", &opt_lilgen_kxc_const_store_to_temp, STORE_CONST, ATTR_SIGNED_INT_4, false, 4, false, false, true},
        {"fixed at a displacement", &opt_lilgen_dsp_load_store_offset0, LOAD, ATTR_SIGNED_FIXED_4, false, 8, false, true, false},
    };
    for (const Case& c : cases) {
        for (int on = 0; on <= 1; on++) {
            *c.option = on;
            ILNode* base = c.sp_base ? lilGetConventionTemp(CONV_SP) : lilNewTemp(TEMP_KIND_GLOBAL, ATTR_POINTER);
            const int32_t base_no = lilTempNumber(base);
            MemOperand m{base, lilMakeImmediate((uint32_t)c.disp, 0), nullptr, (uintptr_t)lilGetTypeSize(c.attr),
                         MEMOP_IN_MEMORY};
            const ILNode* access = nullptr;
            const ILNode* value = nullptr;
            if (c.op == LOAD) {
                lilGenLoad(m, c.attr, CONTEXT_DEFAULT);
            } else {
                Result r{};
                r.part[0] = lilMakeLilConst(5, 0, c.attr);
                lilGenStore(m, r, c.attr);
            }
            const std::vector<ILNode*> v = stmts();
            for (const ILNode* s : v) {
                if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_LOAD) {
                    access = IL_Op(s, 2);
                } else if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_STORE) {
                    access = IL_Op(s, 1);
                    value = IL_Op(s, 2);
                }
            }
            ASSERT_NE(access, nullptr) << c.name;
            const bool want = on != 0;
            EXPECT_EQ(IL_Kind(IL_Op(access, 2)) == IL_LIL_TEMP, want && c.disp_in_register) << c.name << " on=" << on;
            EXPECT_EQ(lilTempNumber(IL_Op(access, 1)) != base_no, want && c.base_copied) << c.name << " on=" << on;
            int32_t d = -1;
            if (c.base_copied && want && !c.disp_in_register) {
                EXPECT_TRUE(lilGetImmediateValue(IL_Op(access, 2), &d) && d == 0) << c.name;
            }
            if (value) {
                EXPECT_EQ(IL_Kind(value) == IL_LIL_TEMP, want && c.value_in_register) << c.name << " on=" << on;
            }
        }
        *c.option = 0;
    }
}

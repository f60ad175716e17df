/* The calling convention's parameter walk: which register each incoming
 * parameter arrives in, by CPU kind, with the float back-fill after a double
 * and the limit of a variable-argument function. */
#include <gtest/gtest.h>

#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "KXLilGen/lil_gen.h"

namespace {

enum { I = 5, F = 9, D = 10, LL = 8, P = 7 };

DictSymbol* param(int attr, bool by_value = true)
{
    DictSymbol templ = {};
    Sym_SetKind(&templ, KIND_PARAMETER);
    Sym_SetClass(&templ, CLASS_AUTO);
    if (by_value)
        templ.SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    DictSymbol* s = Dict_NewSymbol(&templ);
    TypePair t{};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, attr);
    if (attr == P)
        t.TypeCode |= TYPECODE_IS_POINTER;
    Dict_SetSymbolType(&s->Attribute, t);
    return s;
}

struct WalkCase {
    const char* what;
    int cpu;
    std::vector<int> attrs;
    std::vector<int> regs; /* register codes: R4 = 5, FR4 = 72, DR4 = 62 */
    int first_stack = 0;
    int by_address = -1; /* index of a parameter passed by address */
};

struct LilGenConvention : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options); /* the defaults */
    }
};

} // namespace

TEST_F(LilGenConvention, IncomingParameterRegisters)
{
    const WalkCase cases[] = {
        {"five ints", 0, {I, I, I, I, I}, {5, 6, 7, 8, 0}},
        {"nine floats on an FPU kind", 3, {F, F, F, F, F, F, F, F, F}, {72, 73, 74, 75, 76, 77, 78, 79, 0}},
        {"float double float", 4, {F, D, F}, {72, 63, 73}},
        {"back-fill example", 4, {F, D, F, F}, {72, 63, 73, 76}},
        {"double on a single-precision kind", 3, {D, I}, {0, 5}},
        {"double on kind 5", 5, {D, I}, {0, 5}},
        {"float without FPU", 0, {F, I}, {5, 6}},
        {"long long takes nothing", 0, {LL, I}, {0, 5}},
        {"pointer", 0, {P, I}, {5, 6}},
        {"variable arguments, first stack position 3", 0, {I, I, I, I}, {5, 6, 0, 0}, 3},
        {"an address parameter moves the limit", 0, {I, I, I, I}, {5, 0, 6, 0}, 3, 1},
    };
    for (const WalkCase& c : cases) {
        opt_back_kx_cpu = c.cpu;
        std::vector<DictSymbol*> params;
        for (size_t i = 0; i < c.attrs.size(); i++)
            params.push_back(param(c.attrs[i], (int)i != c.by_address));
        std::vector<int32_t> regs(params.size(), -1);
        lilAssignParamRegisters(params.data(), (int32_t)params.size(), c.first_stack, regs.data());
        EXPECT_EQ(std::vector<int>(regs.begin(), regs.end()), c.regs) << c.what;
    }
    opt_back_kx_cpu = 0;
}

TEST_F(LilGenConvention, Tables)
{
    EXPECT_EQ(lilConventionRegister(CONV_SP), 16);
    EXPECT_EQ(lilConventionRegisterType(CONV_SP), ATTR_POINTER);
    EXPECT_EQ(lilConventionRegisterType(CONV_INT_RESULT), ATTR_SIGNED_INT_4);
    EXPECT_EQ(lilConventionRegister(CONV_TBR), 101);
    EXPECT_EQ(lilConventionRegister(19), 0);
    EXPECT_EQ(lilDoubleArgRegister(6), 65);
    EXPECT_EQ(lilDoubleArgRegister(1), 0);
    EXPECT_EQ(lilIntArgRegister(4), 0);
    EXPECT_EQ(lilRuntimeArgRegister(2), 3);
    EXPECT_EQ(lilRuntimeArgRegister(3), 0);
    EXPECT_EQ(lilFloatResultRegister(1), 60);
    EXPECT_EQ(lilIntResultRegister(0), 1);
}

TEST_F(LilGenConvention, NodeBuilderAndTemporaries)
{
    lilTempInit();
    lilOpenBlock(pro);
    ILNode* where = nullptr;
    /* default context: an assignment to a new local temporary, and a marked use of it */
    ILNode* use = lilMakeNode(IL_INT_ADD, lilMakeImmediate(1, 0), lilMakeImmediate(2, 0), ATTR_SIGNED_INT_4, &where,
                              CONTEXT_DEFAULT);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(IL_Kind(use), IL_LIL_TEMP);
    EXPECT_TRUE(lilIsLastUse(use));
    ILNode* copy = lilCopyOperand(use);
    EXPECT_FALSE(lilIsLastUse(use));
    EXPECT_TRUE(lilIsLastUse(copy));
    EXPECT_EQ(lilTempNumber(copy), lilTempNumber(use));
    /* not-requires-leaf: the bare node, nothing emitted; no-result: the node itself emitted */
    ILNode* bare = lilMakeNode(IL_INT_ADD, nullptr, nullptr, ATTR_SIGNED_INT_4, &where, CONTEXT_NOT_REQUIRES_LEAF);
    EXPECT_EQ(bare, where);
    EXPECT_EQ(lilMakeNode(IL_GOTO, nullptr, nullptr, ATTR_VOID, &where, CONTEXT_NO_RESULT), nullptr);
    /* a list holds op2 first and op1 last */
    ILNode* a = lilMakeImmediate(1, 0);
    ILNode* b = lilMakeImmediate(2, 0);
    ILNode* list = lilMakeNode(IL_ARG_REG_LIST, a, b, ATTR_VOID, &where, CONTEXT_NOT_REQUIRES_LEAF);
    EXPECT_EQ(IL_ListFirst(list), b);
    EXPECT_EQ(IL_ListLast(list), a);
    /* the convention index 4 and 5 share one temporary bound to SR parts 0 and 1 */
    ILNode* t = lilGetConventionTemp(CONV_SR_T);
    ILNode* s = lilGetConventionTemp(CONV_KXSR_S);
    EXPECT_EQ(lilTempNumber(t), lilTempNumber(s));
    EXPECT_EQ(lilGetNodeRegister(t), KXREG_SR);
    EXPECT_EQ(lilGetNodeRegisterPart(t), 0);
    EXPECT_EQ(lilGetNodeRegisterPart(s), 1);
    /* FR5 is placed as DR4 (code 62) part 1; R3 keeps its code with part 4 */
    ILNode* x = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
    lilSetNodeRegister(x, KXREG_FR0 + 5);
    EXPECT_EQ(lilGetNodeRegister(x), 62);
    EXPECT_EQ(lilGetNodeRegisterPart(x), 1);
    lilSetNodeRegister(x, 4);
    EXPECT_EQ(lilGetNodeRegister(x), 4);
    EXPECT_EQ(lilGetNodeRegisterPart(x), 4);
    /* every new temporary has a new number without duplicate_temp */
    EXPECT_NE(lilTempNumber(lilNewTemp(TEMP_KIND_LOCAL, 5)), lilTempNumber(lilNewTemp(TEMP_KIND_LOCAL, 5)));
    lilCloseBlock(pro);
    EXPECT_NE(pro->Stmt, nullptr);
    EXPECT_EQ(IL_ListLength(pro->Stmt), 2); /* the first assignment and the GOTO */
    lilTempFinish();
}

TEST_F(LilGenConvention, DuplicateTempPools)
{
    opt_lilgen_duplicate_temp = 1;
    lilTempInit();
    std::vector<int> first, second;
    for (int block = 0; block < 2; block++) {
        std::vector<int>& v = block == 0 ? first : second;
        v.push_back(lilTempNumber(lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4)));
        lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4); /* its own pool */
        v.push_back(lilTempNumber(lilNewTemp(TEMP_KIND_LOCAL, ATTR_POINTER)));
        v.push_back(lilTempNumber(lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_2)));
        lilTempResetPools();
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
    /* global temporaries are never pooled */
    EXPECT_NE(lilTempNumber(lilNewTemp(TEMP_KIND_GLOBAL, 5)), first[0]);
    lilTempFinish();
    opt_lilgen_duplicate_temp = 0;
}

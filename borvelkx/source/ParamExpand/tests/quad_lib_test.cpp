/* The quad-precision routine table and the test of which nodes need a routine. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "ParamExpand/quad_lib.h"

namespace {

struct QuadLib : IrFixture {
    static ILNode* typed(ILNode* n, int32_t code)
    {
        const TypePair t = PE_TypeOfCode(code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* value(int32_t code) { return typed(IL_NewNode(IL_TEMP), code); }
};

TEST(QuadLibTable, EveryNameIsFoundAndOthersAreNot)
{
    const char* names[] = {"_U_Qfabs", "_U_Qfcmp", "_U_Qfcnvff_dbl_to_quad", "_U_Qfcnvfxt_quad_to_quad",
                           "_U_Qfcnvxf_sgl_to_quad", "_U_Qfsub", "tk_$xmax5", "tk_$xmin5"};
    DictSymbol marks[std::size(names)]{};
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_TRUE(SetQuadLibSymbol(names[i], &marks[i])) << names[i];
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(LookupQuadLibSymbol(names[i]), &marks[i]) << names[i];
    for (const char* other : {"_U_Qf", "_U_Qfneg", "tk_$xmax", "", "zzz"}) {
        EXPECT_FALSE(SetQuadLibSymbol(other, &marks[0])) << other;
        EXPECT_EQ(LookupQuadLibSymbol(other), nullptr) << other;
    }
    EXPECT_EQ(LookupQuadLibSymbol(nullptr), nullptr);
    for (const char* n : names)
        SetQuadLibSymbol(n, nullptr);
}

TEST_F(QuadLib, WhichNodesNeedARoutine)
{
    const struct {
        int kind;
        int32_t type, a, b; /* b 0: one operand */
        bool needed;
    } cases[] = {
        {IL_ADD, ATTR_FLOAT_16, ATTR_FLOAT_16, ATTR_FLOAT_16, true},
        {IL_ABS, ATTR_FLOAT_16, ATTR_FLOAT_16, 0, true},
        {IL_ADD, ATTR_FLOAT_8, ATTR_FLOAT_8, ATTR_FLOAT_8, false},
        {IL_MOD, ATTR_FLOAT_16, ATTR_FLOAT_16, ATTR_FLOAT_16, false},
        {IL_COMP, ATTR_SIGNED_INT_4, ATTR_FLOAT_16, ATTR_FLOAT_16, true},
        {IL_COMP, ATTR_SIGNED_INT_4, ATTR_FLOAT_8, ATTR_FLOAT_8, false},
        {IL_CONV, ATTR_FLOAT_16, ATTR_SIGNED_INT_4, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_4, ATTR_FLOAT_16, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_16, ATTR_FLOAT_8, 0, true},
        {IL_CONV, ATTR_FLOAT_4, ATTR_UNSIGNED_INT_8, 0, true},
        {IL_CONV, ATTR_SIGNED_INT_8, ATTR_FLOAT_8, 0, false},
        {IL_CONV, ATTR_SIGNED_INT_16, ATTR_SIGNED_INT_4, 0, false},
    };
    for (const auto& c : cases) {
        ILNode* n = typed(IL_NewNode(c.kind), c.type);
        IL_SetOp(n, 1, value(c.a));
        if (c.b)
            IL_SetOp(n, 2, value(c.b));
        EXPECT_EQ(NeedsQuadLibCall(n), c.needed) << IL_KindName(c.kind) << " " << Attr_CodeName(c.type) << " "
                                                 << Attr_CodeName(c.a);
    }
    /* mixed operands of a 16-byte operation, and a redundant conversion */
    ILNode* mixed = typed(IL_NewNode(IL_MUL), ATTR_FLOAT_16);
    IL_SetOp(mixed, 1, value(ATTR_FLOAT_16));
    IL_SetOp(mixed, 2, value(ATTR_FLOAT_8));
    EXPECT_DEATH(NeedsQuadLibCall(mixed), "");
    ILNode* comp = typed(IL_NewNode(IL_COMP), ATTR_SIGNED_INT_4);
    IL_SetOp(comp, 1, value(ATTR_FLOAT_8));
    IL_SetOp(comp, 2, value(ATTR_FLOAT_16));
    EXPECT_DEATH(NeedsQuadLibCall(comp), "");
    ILNode* same = typed(IL_NewNode(IL_CONV), ATTR_FLOAT_16);
    IL_SetOp(same, 1, value(ATTR_FLOAT_16));
    EXPECT_DEATH(NeedsQuadLibCall(same), "");
}

} // namespace

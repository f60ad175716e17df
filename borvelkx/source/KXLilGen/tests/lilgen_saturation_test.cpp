/* The saturation-mode switches around saturating DSP operations: a block of
 * hand-built LIL statements goes through the switching pass and comes back
 * as a line of tokens, the inserted S-bit statements included. */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"

namespace {

struct LilGenSaturation : IrFixture {
    int32_t saved_cpu = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options); /* the defaults */
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        saved_cpu = opt_back_kx_cpu;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        lilTempFinish();
        Dict_TermCsymHash();
        IrFixture::TearDown();
    }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b, int32_t attr)
    {
        ILNode* ignored = nullptr;
        return lilMakeNode(kind, a, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    }
    /* a PADD of long __fixed values into a temporary paired with DSR */
    static void dsp(bool saturating)
    {
        ILNode* add = op(IL_LIL_DSP, lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_FIXED_4),
                         lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_FIXED_4), ATTR_SIGNED_FIXED_4);
        IL_SetWord32(add, 3, 2);
        if (saturating) {
            const TypePair t = IL_GetNodeType(add);
            IL_SetNodeType(add, t.Attribute, t.TypeCode | TYPECODE_IS_SATURATE);
        }
        ILNode* pair = op(IL_PAIR, lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_FIXED_4), lilGetConventionTemp(CONV_DSR),
                          ATTR_VOID);
        lilAppendStmt(op(IL_LIL_ASSIGN, pair, add, ATTR_VOID));
    }
    /* S saturating DSP operation, P other DSP operation, M MAC step, C call,
     * I integer add */
    void build(const std::string& program)
    {
        lilOpenBlock(pro);
        for (char c : program) {
            switch (c) {
            case 'S': dsp(true); break;
            case 'P': dsp(false); break;
            case 'M': lilAppendStmt(IL_NewNode(IL_LIL_MAC)); break;
            case 'C': lilAppendStmt(IL_NewNode(IL_MACHINE_CALL)); break;
            case 'I':
                lilAppendStmt(op(IL_LIL_ASSIGN, lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4),
                                 op(IL_INT_ADD, lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4),
                                    lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4),
                                 ATTR_VOID));
                break;
            default: FAIL() << c;
            }
        }
        lilCloseBlock(pro);
    }
    static bool is_conv(const ILNode* n, int32_t index)
    {
        const ILNode* c = lilGetConventionTemp(index);
        return n && IL_Kind(n) == IL_LIL_TEMP && lilGetNodeRegister(n) == lilGetNodeRegister(c) &&
               lilGetNodeRegisterPart(n) == lilGetNodeRegisterPart(c);
    }
    static std::string token(const ILNode* s)
    {
        switch (IL_Kind(s)) {
        case IL_MACHINE_CALL: return "C";
        case IL_LIL_MAC: return "M";
        case IL_LIL_ASSIGN: break;
        default: return "?";
        }
        const ILNode* target = IL_Op(s, 1);
        const ILNode* v = IL_Op(s, 2);
        switch (IL_Kind(v)) {
        case IL_LIL_DSP: return (IL_GetNodeType(v).TypeCode & TYPECODE_IS_SATURATE) ? "S" : "P";
        case IL_SPECIAL_COPY: {
            if (is_conv(target, CONV_KXSR_S)) {
                int32_t value = -1;
                return lilGetImmediateValue(IL_Op(v, 1), &value) ? (value == 1 ? "on" : value == 0 ? "off" : "?")
                                                                 : "?";
            }
            if (is_conv(IL_Op(v, 1), CONV_SR))
                return "get";
            return is_conv(target, CONV_SR) ? "set" : "copy";
        }
        case IL_OR: case IL_AND: {
            int32_t mask = 0;
            const ILNode* k = IL_Op(v, 2);
            if (!lilGetIntConstValue(k, &mask) && !lilGetImmediateValue(k, &mask))
                return "?";
            return std::string(IL_Kind(v) == IL_OR ? "or" : "and") + std::to_string(mask);
        }
        case IL_INT_ADD: return "I";
        default: return "?";
        }
    }
    std::string block_text() const
    {
        std::ostringstream out;
        if (pro->Stmt)
            for (ILNode* h : IL_Stmts(pro)) out << (out.tellp() > 0 ? " " : "") << token(IL_Op(h, 1));
        return out.str();
    }
};

} // namespace

TEST_F(LilGenSaturation, SwitchesAroundSaturatingOperations)
{
    struct Case {
        int32_t cpu;
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        /* no saturating operation: nothing is switched */
        {12, "PPIC", "P P I C"},
        /* one switch on before the first of two, one off after the second */
        {12, "SS", "on S S off"},
        /* the off switch follows the last saturating operation, not the block end */
        {12, "SSI", "on S S off I"},
        /* a MAC step and a call run without saturation, the next operation switches on again */
        {12, "SMS", "on S off M on S off"},
        {12, "SCI", "on S off C I"},
        {12, "SPS", "on S off P on S off"},
        /* without the S field the bit is changed through SR: on sets bit 1, off clears it */
        {8, "SI", "get or2 set S get and-3 set I"},
        {9, "PSM", "P get or2 set S get and-3 set M"},
        {10, "S", "on S off"},
    };
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        pro->Stmt = nullptr;
        build(c.program);
        lilGenSaturationSwitch();
        EXPECT_EQ(block_text(), c.expected) << "cpu " << c.cpu << " " << c.program;
    }
}

TEST_F(LilGenSaturation, EachBlockStartsWithSaturationOff)
{
    /* a saturating operation in the epilogue after one in the prologue gets
     * its own switch on: the prologue switched off at its end */
    opt_back_kx_cpu = 12;
    build("S");
    lilOpenBlock(epi);
    dsp(true);
    lilCloseBlock(epi);
    lilGenSaturationSwitch();
    EXPECT_EQ(block_text(), "on S off");
    std::string epilogue;
    for (ILNode* h : IL_Stmts(epi)) epilogue += (epilogue.empty() ? "" : " ") + token(IL_Op(h, 1));
    EXPECT_EQ(epilogue, "on S off");
}

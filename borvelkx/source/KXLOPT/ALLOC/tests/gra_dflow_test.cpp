/* The register effects of calls and the return-register sets, on calls built
 * as LIL generation builds them: the argument registers in an ARG_REG list,
 * the callee symbol, the runtime-routine flag, and the value register as the
 * destination of the assignment whose source is the call.  The expected sets
 * are the calling convention's: R8-R14, FR12-FR15, R15 and PR survive an
 * ordinary call; a runtime routine touches only its own registers. */
#include <gtest/gtest.h>

#include <set>

#include "BBlock/tests/ir_fixture.h"
#include "KXLOPT/ALLOC/tests/call_nodes.h"
#include "MD/gra_reg_effect.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"

namespace {

struct CallEffects : IrFixture {
    DictSymbol symbols[6] = {};
    DictIdent* names[6] = {};

    void SetUp() override
    {
        IrFixture::SetUp();
        graResetRegEffects();
        RA_AllocationDone = 0;
        const char* texts[6] = {"_g", "_h", "_divls", "_quick_strcmp1", "_divlu", "__BB_exec_countup"};
        for (int i = 0; i < 6; ++i)
            symbols[i].Ident = Dict_NewIdent(texts[i]);
    }
    void TearDown() override
    {
        graResetRegEffects();
        RA_AllocationDone = 0;
        IrFixture::TearDown();
    }
    static ILNode* reg(int32_t code)
    {
        ILNode* n = IL_NewNode(IL_REG);
        lilSetNodeRegister(n, code);
        return n;
    }
    /* A call of symbol s with arguments in the given registers; runtime marks
     * the call of a runtime routine; result != 0 makes it the source of an
     * assignment to that register. */
    ILNode* call(DictSymbol* s, std::initializer_list<int32_t> args, bool runtime, int32_t result = 0)
    {
        std::vector<ILNode*> values;
        for (int32_t a : args)
            values.push_back(reg(a));
        ILNode* c = machineCallOf(values);
        IL_SetWord(c, LIL_WORD_CALL_FLAGS, runtime ? 1u << 11 : 0u);
        IL_SetWordPtr(c, LIL_WORD_CALL_SYMBOL, s);
        if (result) {
            ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
            ILNode* destination = reg(result);
            IL_SetOp(assign, 1, destination);
            IL_SetParent(destination, assign);
            IL_SetOp(assign, 2, c);
            IL_SetParent(c, assign);
        }
        return c;
    }
    static std::set<int> members(const BitSet* s)
    {
        std::set<int> out;
        for (int i = 0; i < GRA_REG_SET_BITS; ++i)
            if (BitSet_Contains(s, (uint32_t)i))
                out.insert(i);
        return out;
    }
};

constexpr int R(int i) { return 1 + i; }
constexpr int FR(int i) { return 68 + i; }
constexpr int DR0 = 60, SR_T = 17, SR = 18, MACH = 19, MACL = 20, PR = 21, FPSCR = 22, FPUL = 23;

TEST_F(CallEffects, NoPhysicalRegisterBeforeAllocationIsDone)
{
    GraRegEffect* a = graGetCallRegEffect(call(&symbols[0], {R(4)}, false));
    GraRegEffect* b = graGetCallRegEffect(call(&symbols[1], {R(5)}, true, R(0)));
    EXPECT_EQ(a, b) << "one shared empty record";
    for (const BitSet* s : {a->Read, a->Written, a->Third})
        EXPECT_TRUE(members(s).empty());
}

TEST_F(CallEffects, OrdinaryCallDestroysWhatTheConventionDoesNotPreserve)
{
    RA_AllocationDone = 1;
    GraRegEffect* e = graGetCallRegEffect(call(&symbols[0], {R(4), R(5)}, false));
    EXPECT_EQ(members(e->Read), (std::set<int>{R(4), R(5), R(15)}));
    for (int i = 0; i <= 7; ++i)
        EXPECT_TRUE(BitSet_Contains(e->Third, R(i))) << "R" << i;
    for (int code : {R(8), R(9), R(14), R(15), PR, FR(12), FR(15), 66, 67})
        EXPECT_FALSE(BitSet_Contains(e->Third, code)) << "code " << code;
    for (int code : {MACH, MACL, FPSCR, FPUL, SR_T, FR(0), FR(11), DR0, 101})
        EXPECT_TRUE(BitSet_Contains(e->Third, code)) << "code " << code;
    EXPECT_FALSE(BitSet_Contains(e->Third, 0));
    EXPECT_EQ(members(e->Written), members(e->Third));
    EXPECT_NE(e->Written, e->Third) << "two sets, not one";

    EXPECT_EQ(graGetCallRegEffect(call(&symbols[0], {R(6)}, false)), e) << "one record per callee";
    EXPECT_NE(graGetCallRegEffect(call(&symbols[1], {R(4), R(5)}, false)), e);
}

TEST_F(CallEffects, RuntimeRoutineTouchesOnlyItsOwnRegistersAndTheCallsWorkRegister)
{
    RA_AllocationDone = 1;
    GraRegEffect* e = graGetCallRegEffect(call(&symbols[2], {FR(0), R(5)}, true, R(0)));
    EXPECT_EQ(members(e->Read), (std::set<int>{R(15), FR(0), DR0, R(5)}));
    /* R3: the JSR's address is loaded into it */
    EXPECT_EQ(members(e->Written), (std::set<int>{FR(0), DR0, R(5), R(0), R(3), SR_T, SR, FPSCR, FPUL}));
    EXPECT_EQ(members(e->Third), members(e->Written));

    /* the string-compare routines have the general effect */
    GraRegEffect* s = graGetCallRegEffect(call(&symbols[3], {R(4), R(5)}, true, R(0)));
    EXPECT_TRUE(BitSet_Contains(s->Third, R(7)));
    EXPECT_FALSE(BitSet_Contains(s->Third, R(8)));

    EXPECT_DEATH(graGetCallRegEffect(call(&symbols[4], {0}, true)), "");
    EXPECT_DEATH(graGetCallRegEffect(call(&symbols[4], {R(4)}, true, R(3))), "");

    /* the same flag on a call of another routine marks it free of side
     * effects only: its callee may change every caller-saved register */
    GraRegEffect* c = graGetCallRegEffect(call(&symbols[5], {R(4), R(5)}, true));
    for (int i = 0; i <= 7; ++i)
        EXPECT_TRUE(BitSet_Contains(c->Written, R(i))) << "R" << i;
    EXPECT_FALSE(BitSet_Contains(c->Written, R(8)));
}

TEST_F(CallEffects, ReturnRegistersOfAFunction)
{
    FunctionRecord other{};
    EXPECT_EQ(members(graGetReturnRegSet(&func, 0, 0)), (std::set<int>{R(15)}));
    graGetRoutineRegEffect(&func, 1, R(0));
    EXPECT_EQ(members(graGetReturnRegSet(&func, 0, 0)), (std::set<int>{R(15), R(0)}));
    EXPECT_EQ(members(graGetReturnRegSet(&other, 1, FR(0))), (std::set<int>{R(15), FR(0)}));
    EXPECT_EQ(members(graGetReturnRegSet(&func, 0, 0)), (std::set<int>{R(15), R(0)}));
    for (int i = 0; i < 40; ++i) /* growth keeps the sets apart */
        graGetReturnRegSet(new (AllocMem(BackMainMemSection, sizeof(FunctionRecord))) FunctionRecord{}, 1, R(1));
    EXPECT_EQ(members(graGetReturnRegSet(&other, 0, 0)), (std::set<int>{R(15), FR(0)}));
}

} // namespace

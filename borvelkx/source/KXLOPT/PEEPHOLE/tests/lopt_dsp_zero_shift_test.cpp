/* The DSP shift by zero before a 16-bit fixed-point store, on hand-made
 * allocated LIL: (r5, DSR) := PSHL(r5, #0); STORE.W(r4) := r5 loses the
 * shift and stores the shifted operand; a shift by one or a 4-byte store
 * keeps the code. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"

namespace {

constexpr int32_t R4 = 5, R5 = 6, R6 = 7;

struct ShiftCase {
    const char* name;
    int32_t count, store_size;
    bool removed;
};

struct DspZeroShift : AllocatedLilFixture, testing::WithParamInterface<ShiftCase> {
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_FIXED_2)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
};

TEST_P(DspZeroShift, BeforeAFixedPointStore)
{
    const ShiftCase& c = GetParam();
    ILNode* init = binary(IL_LIL_ASSIGN, typed(ref(true, R5)), typed(unary(IL_INT_COPY, typed(ref(false, R6)))));
    ILNode* shift = typed(binary(IL_LIL_DSP, typed(ref(false, R5)), lilMakeImmediate((uint32_t)c.count, 0)));
    Lil_SetField(shift, LF_LilDspCode, 15);
    IL_SetWord(shift, 4, 2);
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, typed(ref(true, R5)));
    IL_ListAppend(pair, ref(true, KXREG_DSR));
    ILNode* s1 = binary(IL_LIL_ASSIGN, pair, shift);
    ILNode* st = IL_NewNode(IL_STORE);
    ILNode* place = typed(Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(typed(ref(false, R4)))), REF_DEFINE));
    ILNode* ops[3] = {ref(false, R4), lilMakeImmediate(0, 0), place};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(st, i + 1, ops[i]);
        IL_SetParent(ops[i], st);
    }
    typed(st);
    Lil_SetField(st, LF_StoreByteSize, c.store_size);
    ILNode* value = typed(ref(false, R5));
    ILNode* s2 = binary(IL_LIL_ASSIGN, st, value);
    statements({init, s1, s2});
    LoptPatternMatchForDSPZeroRound();
    bool kept = false;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        kept = kept || IL_Op(h, 1) == s1;
    EXPECT_EQ(kept, !c.removed);
    if (c.removed) {
        ILNode* v = IL_Op(s2, 2);
        ILNode* d = nullptr;
        ASSERT_TRUE(Get_Flow_Dep_Chain(v, &d));
        EXPECT_EQ(d, IL_Op(init, 1)) << "the store reads what the shift read";
    } else {
        EXPECT_EQ(IL_Op(s2, 2), value);
    }
}

INSTANTIATE_TEST_SUITE_P(MatchQueries, DspZeroShift,
                         testing::Values(ShiftCase{"ByZero", 0, 2, true}, ShiftCase{"ByOne", 1, 2, false},
                                         ShiftCase{"IntoAFourByteStore", 0, 4, false}),
                         [](const testing::TestParamInfo<ShiftCase>& i) { return std::string(i.param.name); });

} // namespace

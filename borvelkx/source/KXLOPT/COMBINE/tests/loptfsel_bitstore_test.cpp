/* The bit store from T on hand-built allocated LIL: a branch on T whose two
 * arms set and clear one bit of one register (A > B, A > C, B > D, C > D)
 * becomes one BST of T into that bit at the end of A, on the KXM models
 * only; arms the other way round first negate T, which is refused where T is
 * read after the join; arms on two bits stay. */
#include <string>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMBINE/loptfsel.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R4 = 5, R5 = 6, R6 = 7, SR = 18;
constexpr int32_t BCLR = 4, BSET = 5, BST = 6;

struct BitStore : AllocatedLilFixture {
    const char* edges() const override { return "A>B A>C B>D C>D D>X"; }
    int32_t keep_cpu = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        keep_cpu = opt_back_kx_cpu;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = keep_cpu;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* bit_op(int32_t code, int32_t bit)
    {
        ILNode* op = binary(IL_BIT_OP, ref(false, R6), lilMakeImmediate((uint32_t)bit, 0));
        lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
        Lil_SetField(op, LF_BitOpCode, code);
        return binary(IL_LIL_ASSIGN, ref(true, R6), op);
    }
    /* A: T = R4 == R5; branch on T to B (taken), else C */
    void build(int32_t on_set, int32_t on_clear, int32_t set_bit, int32_t clear_bit, bool t_read_after)
    {
        ILNode* cmp = binary(IL_INT_COMP, ref(false, R4), ref(false, R5));
        lilSetNodeAttr(cmp, ATTR_SIGNED_INT_4);
        Lil_SetField(cmp, LF_IntCompType, 2);
        put('A', binary(IL_LIL_ASSIGN, ref(true, SR, 0), cmp));
        ILNode* br = unary(IL_CONDITIONAL, ref(false, SR, 0));
        Lil_SetField(br, LF_CompCondition, 2);
        put('A', br);
        put('B', bit_op(on_set, set_bit));
        put('C', bit_op(on_clear, clear_bit));
        if (t_read_after) {
            ILNode* t = unary(IL_SPECIAL_COPY, ref(false, SR, 0));
            lilSetNodeAttr(t, ATTR_SIGNED_INT_4);
            put('D', binary(IL_LIL_ASSIGN, ref(true, R1), t));
        }
        ILNode* out = unary(IL_INT_COPY, ref(false, R6));
        lilSetNodeAttr(out, ATTR_SIGNED_INT_4);
        put('D', binary(IL_LIL_ASSIGN, ref(true, R0), out));
        return_and_analyse('X');
    }
};

struct Case {
    const char* name;
    int32_t cpu, on_set, on_clear, set_bit, clear_bit;
    bool t_read_after;
    int32_t formed;
    bool negated;
};
const Case cases[] = {
    {"set on T, clear otherwise (KXM)", 14, BSET, BCLR, 3, 3, false, 1, false},
    {"the same on KXB", 0, BSET, BCLR, 3, 3, false, 0, false},
    {"clear on T: T is negated first", 15, BCLR, BSET, 3, 3, false, 1, true},
    {"clear on T with T read after the join", 15, BCLR, BSET, 3, 3, true, 0, false},
    {"two bits", 14, BSET, BCLR, 3, 4, false, 0, false},
};

struct BitStoreCase : BitStore, testing::WithParamInterface<Case> {};

TEST_P(BitStoreCase, ArmsThatSetAndClearOneBitBecomeOneBitStoreFromT)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.name);
    opt_back_kx_cpu = c.cpu;
    build(c.on_set, c.on_clear, c.set_bit, c.clear_bit, c.t_read_after);
    BBlock* a = block('A');
    ASSERT_EQ(zx_makeFselForCmod(a), c.formed);
    int32_t bst = 0, nots = 0, branches = 0;
    for (ILNode* h : IL_Stmts(a)) {
        ILNode* s = IL_Op(h, 1);
        branches += IL_Kind(s) == IL_CONDITIONAL;
        if (IL_Kind(s) != IL_LIL_ASSIGN)
            continue;
        ILNode* src = IL_Op(s, 2);
        nots += IL_Kind(src) == IL_NOT;
        if (IL_Kind(src) == IL_BIT_OP && Lil_GetField(src, LF_BitOpCode) == BST) {
            ++bst;
            EXPECT_EQ(Lil_ImmediateValue(IL_Op(src, 2)), 3);
        }
    }
    EXPECT_EQ(bst, c.formed);
    EXPECT_EQ(branches, c.formed ? 0 : 1);
    EXPECT_EQ(nots, c.negated ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Arms, BitStoreCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

} // namespace

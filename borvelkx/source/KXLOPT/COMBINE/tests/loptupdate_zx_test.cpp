/* The formers of the address-update combining's second walk on allocated
 * LIL built by hand: a word load at offset 0 and the step of its base by 4
 * become one update combination, a step of another size does not, and the
 * R0 forms of the KXM models never run on another model. */
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R4 = 5;

struct UpdateFormers : AllocatedLilFixture {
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
    ILNode* mem(int32_t kind)
    {
        ILNode* m = typed(binary(kind, ref(false, R4), imm(0)));
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        IL_SetOp(m, 3, typed(p));
        IL_SetParent(p, m);
        if (kind == IL_LOAD) {
            Lil_SetField(m, LF_LoadByteSize, 4);
            Lil_SetField(m, LF_IsSignExtended, 1);
        } else {
            Lil_SetField(m, LF_StoreByteSize, 4);
        }
        return m;
    }
    static ILNode* step(int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, R4), typed(binary(IL_INT_ADD, ref(false, R4), imm(k))));
    }
    void run(std::initializer_list<ILNode*> stmts)
    {
        statements(stmts);
    }
    int32_t combines()
    {
        int32_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            n += IL_Kind(IL_Op(h, 1)) == IL_COMBINE;
        return n;
    }
};

TEST_F(UpdateFormers, AWordLoadAndTheStepOfItsBaseByFourCombine)
{
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R1), mem(IL_LOAD));
    ILNode* use = binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R4))));
    run({load, step(4), use});
    ILNode* next = nullptr;
    EXPECT_EQ(zx_makePostIncLoad(load, &next), 1);
    EXPECT_EQ(combines(), 1);
    EXPECT_EQ(next, use); /* past the step it took away */
}

TEST_F(UpdateFormers, AStepOfAnotherSizeKeepsTheLoad)
{
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R1), mem(IL_LOAD));
    run({load, step(2), binary(IL_LIL_ASSIGN, ref(true, R0), typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R4))))});
    ILNode* next = nullptr;
    EXPECT_EQ(zx_makePostIncLoad(load, &next), 0);
    EXPECT_EQ(combines(), 0);
}

TEST_F(UpdateFormers, AStoreAfterTheStepBackCombinesAsAPreDecrement)
{
    ILNode* store = binary(IL_LIL_ASSIGN, mem(IL_STORE), ref(false, R1));
    run({step(-4), store, binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R4))))});
    ILNode* next = nullptr;
    EXPECT_EQ(zx_makePreDecStore(store, &next), 1);
    EXPECT_EQ(combines(), 1);
}

TEST_F(UpdateFormers, TheR0FormsRunOnTheKxmModelsOnly)
{
    ILNode* store = binary(IL_LIL_ASSIGN, mem(IL_STORE), ref(false, R0));
    run({store, step(4)});
    ILNode* next = nullptr;
    opt_back_kx_cpu = 11;
    EXPECT_EQ(zx_makePostIncStore(store, &next), 0);
    EXPECT_EQ(combines(), 0);
    opt_back_kx_cpu = 14;
    EXPECT_EQ(zx_makePostIncStore(store, &next), 1);
    EXPECT_EQ(combines(), 1);
}

/* The step member's normal form b = b + c: a subtraction becomes the
 * addition of the negated constant; a constant first changes places with
 * the base; the normal form stays. */
TEST_F(UpdateFormers, TheStepIsRewrittenToAddItsConstantToTheBase)
{
    ILNode* sub = binary(IL_LIL_ASSIGN, ref(true, R4), typed(binary(IL_INT_SUB, ref(false, R4), imm(4))));
    ILNode* swapped = binary(IL_LIL_ASSIGN, ref(true, R4), typed(binary(IL_INT_ADD, imm(8), ref(false, R4))));
    ILNode* plain = step(12);
    run({sub, swapped, plain});
    EXPECT_EQ(reconstructAddressIncrement(sub), 1);
    const ILNode* op = IL_Op(sub, 2);
    ASSERT_EQ(IL_Kind(op), IL_INT_ADD);
    ASSERT_EQ(IL_Kind(IL_Op(op, 2)), IL_IMMEDIATE);
    EXPECT_EQ(Lil_ImmediateValue(IL_Op(op, 2)), -4);
    EXPECT_EQ(reconstructAddressIncrement(swapped), 1);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(swapped, 2), 1)), IL_OPT_REG);
    EXPECT_EQ(Lil_ImmediateValue(IL_Op(IL_Op(swapped, 2), 2)), 8);
    EXPECT_EQ(reconstructAddressIncrement(plain), 0);
}

} // namespace

/* Load and store deletion after allocation, on allocated LIL built by hand
 * (register leaves are OPT_REG references of the registers, as under
 * lopt,opt_reg): repeated loads of one place become copies or go, a narrow
 * load after a store becomes the load's extension of the stored register,
 * a store of what the place holds goes, and a store overwritten unread goes;
 * whatever may change the place, its base or the register in between keeps
 * the code. */
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/PEEPHOLE/loptmem.h"
#include "KXLOPT/PEEPHOLE/tests/loadstore_listing.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

struct LoadStoreDeletion : AllocatedLilFixture {
    int32_t keep_opt_reg = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        keep_opt_reg = opt_lopt_opt_reg;
        opt_lopt_opt_reg = 1;
    }
    void TearDown() override
    {
        opt_lopt_opt_reg = keep_opt_reg;
        AllocatedLilFixture::TearDown();
    }
    static ILNode* typed(ILNode* n, int32_t attr)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    /* the memory node of `size` bytes at disp(base); its memory leaf names
     * one variable M, which none of the rewrites looks at */
    ILNode* mem(int32_t kind, int32_t base, int32_t disp, int32_t size, bool sign = true)
    {
        const int32_t attr = size == 1 ? (sign ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1)
                             : size == 2 ? (sign ? ATTR_SIGNED_INT_2 : ATTR_UNSIGNED_INT_2)
                                         : ATTR_SIGNED_INT_4;
        ILNode* m = typed(binary(kind, ref(false, base), imm(disp)), attr);
        ILNode* place = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(place, IL_WORD_SYMBOL, symbol('M'));
        IL_SetOp(m, 3, typed(place, attr));
        IL_SetParent(place, m);
        if (kind == IL_LOAD) {
            Lil_SetField(m, LF_LoadByteSize, size);
            Lil_SetField(m, LF_IsSignExtended, sign ? 1 : 0);
        } else {
            Lil_SetField(m, LF_StoreByteSize, size);
        }
        return m;
    }
    ILNode* load(int32_t reg, int32_t base, int32_t disp, int32_t size = 4, bool sign = true)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), mem(IL_LOAD, base, disp, size, sign));
    }
    ILNode* store(int32_t base, int32_t disp, int32_t reg, int32_t size = 4)
    {
        return binary(IL_LIL_ASSIGN, mem(IL_STORE, base, disp, size), ref(false, reg));
    }
    static ILNode* add_imm(int32_t reg, int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), typed(binary(IL_INT_ADD, ref(false, reg), imm(k)), ATTR_SIGNED_INT_4));
    }
    /* reg := reg + k, with k an offset from the stack pointer that the frame
     * layout revises (its expanded form may borrow R0) */
    static ILNode* add_frame_offset(int32_t reg, int32_t k)
    {
        ILNode* s = add_imm(reg, k);
        Lil_SetField(IL_Op(IL_Op(s, 2), 2), LF_ImmediateIsOffsetFromSP, 1);
        return s;
    }
    void run(std::initializer_list<ILNode*> stmts, void (*pass)() = [] { DeleteLoadStoreAtEnd(0); })
    {
        statements(stmts);
        pass();
    }
    static std::string reg(const ILNode* n) { return loadStoreRegName(n); }
    static std::string place(const ILNode* m)
    {
        int32_t d = 0;
        lilGetImmediateValue(IL_Op(m, 2), &d);
        const int32_t size = IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
        return std::to_string(size) + "@(" + std::to_string(d) + "," + reg(IL_Op(m, 1)) + ")";
    }
    std::vector<std::string> listing() { return loadStoreListing(block('A'), place); }
};

using V = std::vector<std::string>;

TEST_F(LoadStoreDeletion, ARepeatedWordLoadBecomesACopyOrGoes)
{
    run({load(R1, R4, 8), load(R2, R4, 8), load(R1, R4, 8)});
    EXPECT_EQ(listing(), (V{"r1=load 4@(8,r4)", "r2=copy r1"}));
}

TEST_F(LoadStoreDeletion, ARepeatedNarrowLoadIntoItsRegisterIsACopyOfItself)
{
    run({load(R1, R4, 0, 1), load(R1, R4, 0, 1), load(R2, R4, 0, 1)});
    EXPECT_EQ(listing(), (V{"r1=load 1@(0,r4)", "r1=copy r1", "r2=copy r1"}));
}

TEST_F(LoadStoreDeletion, LoadsThatExtendOtherwiseAreNotOnePlace)
{
    run({load(R1, R4, 0, 1, true), load(R2, R4, 0, 1, false)});
    EXPECT_EQ(listing(), (V{"r1=load 1@(0,r4)", "r2=loadu 1@(0,r4)"}));
}

/* a store keeps the low bytes of its register: the load after it extends
 * them as it would have */
TEST_F(LoadStoreDeletion, ANarrowLoadAfterAStoreExtendsTheStoredRegister)
{
    run({store(R4, 0, R1, 1), load(R1, R4, 0, 1, true)});
    EXPECT_EQ(listing(), (V{"store 1@(0,r4)=r1", "r1=sext1 r1"}));
}

TEST_F(LoadStoreDeletion, AZeroExtendingLoadAfterAStoreTakesTheLowBytes)
{
    run({store(R4, 2, R1, 2), load(R2, R4, 2, 2, false), store(R4, 0, R3, 1), load(R3, R4, 0, 1, false)});
    EXPECT_EQ(listing(), (V{"store 2@(2,r4)=r1", "r2=zext16,16 r1", "store 1@(0,r4)=r3", "r3=zext24,8 r3"}));
}

TEST_F(LoadStoreDeletion, AStoreOfWhatThePlaceHoldsGoes)
{
    run({load(R1, R4, 4, 1), store(R4, 4, R1, 1), store(R4, 8, R2), store(R4, 8, R2)});
    EXPECT_EQ(listing(), (V{"r1=load 1@(4,r4)", "store 4@(8,r4)=r2"}));
}

TEST_F(LoadStoreDeletion, AStoreOverwrittenUnreadGoes)
{
    run({store(R4, 0, R1, 2), store(R4, 0, R2, 2)});
    EXPECT_EQ(listing(), (V{"store 2@(0,r4)=r2"}));
}

TEST_F(LoadStoreDeletion, AStoreReadBeforeTheNextStoreStays)
{
    /* the byte load reads a part of the halfword */
    run({store(R4, 0, R1, 2), load(R3, R4, 1, 1), store(R4, 0, R2, 2)});
    EXPECT_EQ(listing(), (V{"store 2@(0,r4)=r1", "r3=load 1@(1,r4)", "store 2@(0,r4)=r2"}));
}

TEST_F(LoadStoreDeletion, AStoreThatOverlapsThePlaceForgetsIt)
{
    run({load(R1, R4, 0), store(R4, 3, R2, 1), load(R3, R4, 0), store(R4, 4, R2, 1), load(R1, R4, 0)});
    EXPECT_EQ(listing(), (V{"r1=load 4@(0,r4)", "store 1@(3,r4)=r2", "r3=load 4@(0,r4)", "store 1@(4,r4)=r2",
                            "r1=copy r3"}));
}

TEST_F(LoadStoreDeletion, AChangedBaseOrRegisterKeepsTheLoad)
{
    run({load(R1, R4, 0), add_imm(R4, 4), load(R2, R4, 0), add_imm(R2, 1), load(R3, R4, 0)});
    EXPECT_EQ(listing(), (V{"r1=load 4@(0,r4)", "r4=op", "r2=load 4@(0,r4)", "r2=op", "r3=load 4@(0,r4)"}));
}

/* a literal loaded again into the register that holds it goes: a literal
 * is a word, never a narrow place */
TEST_F(LoadStoreDeletion, ALiteralLoadedAgainIntoItsRegisterGoes)
{
    auto literal = [](int32_t reg) {
        ILNode* c = IL_NewNode(IL_LIL_CONST);
        IL_SetWord32(c, 3, 77);
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, reg), typed(unary(IL_LOAD_CONSTANT, c), ATTR_SIGNED_INT_4));
    };
    run({literal(R1), literal(R1), literal(R2)});
    EXPECT_EQ(listing(), (V{"r1=op", "r2=copy r1"}));
}

/* R0 holds a value across plain statements only: the expanded form of a
 * revised offset may borrow it */
TEST_F(LoadStoreDeletion, AValueInR0IsFollowedAcrossPlainStatementsOnly)
{
    run({load(R0, R4, 1, 1), add_imm(R2, 1), load(R0, R4, 1, 1), add_frame_offset(R3, 64), load(R0, R4, 1, 1)});
    EXPECT_EQ(listing(), (V{"r0=load 1@(1,r4)", "r2=op", "r0=copy r0", "r3=op", "r0=load 1@(1,r4)"}));
}

/* The same questions asked of the memory Objects' reference lists (the
 * variable M that every access names) */
void on_references() { DeleteUnnecessaryLoadStore(); }

TEST_F(LoadStoreDeletion, OnReferencesARepeatedLoadBecomesACopyOrGoes)
{
    run({load(R1, R4, 8), load(R2, R4, 8), load(R1, R4, 8), add_imm(R0, 0), binary(IL_LIL_ASSIGN, ref(true, R3),
        typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R2)), ATTR_SIGNED_INT_4))},
        on_references);
    /* the first load's value nothing reads: it goes, and the last load
     * finds the place in r2 */
    EXPECT_EQ(listing(), (V{"r2=load 4@(8,r4)", "r1=copy r2", "r0=op", "r3=op"}));
}

TEST_F(LoadStoreDeletion, OnReferencesANarrowLoadIsExtendedNeverDeleted)
{
    auto copy = [](int32_t d, int32_t r) {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(unary(IL_INT_COPY, ref(false, r)), ATTR_SIGNED_INT_4));
    };
    run({load(R1, R4, 1, 1, false), copy(R3, R1), load(R1, R4, 1, 1, false), copy(R0, R1), load(R2, R4, 1, 1, true),
         copy(R0, R2)},
        on_references);
    EXPECT_EQ(listing(), (V{"r1=loadu 1@(1,r4)", "r3=copy r1", "r1=zext24,8 r1", "r0=copy r1", "r2=load 1@(1,r4)",
                            "r0=copy r2"}));
}

TEST_F(LoadStoreDeletion, OnReferencesAStoreBetweenKeepsTheLoad)
{
    /* the store of another register changes the place; the store of the
     * register that holds it goes */
    run({load(R1, R4, 0), store(R4, 0, R1), store(R4, 0, R2), load(R3, R4, 0), binary(IL_LIL_ASSIGN, ref(true, R0),
        typed(binary(IL_INT_ADD, ref(false, R1), ref(false, R3)), ATTR_SIGNED_INT_4))},
        on_references);
    EXPECT_EQ(listing(), (V{"r1=load 4@(0,r4)", "store 4@(0,r4)=r2", "r3=copy r2", "r0=op"}));
}

TEST_F(LoadStoreDeletion, OnReferencesALoadNothingReadsGoes)
{
    run({load(R1, R4, 0), load(R2, R4, 4), binary(IL_LIL_ASSIGN, ref(true, R0),
        typed(unary(IL_INT_COPY, ref(false, R2)), ATTR_SIGNED_INT_4))},
        on_references);
    EXPECT_EQ(listing(), (V{"r2=load 4@(4,r4)", "r0=copy r2"}));
}

/* The slide fields go only to a leaf of a variable or a temporary: a
 * register leaf has none, and asking for them is an internal error. */
TEST_F(LoadStoreDeletion, SlideFieldsGoOnlyToVariableLeaves)
{
    ILNode* temp = IL_NewNode(IL_LIL_OPT_TEMP);
    copySwplInfo(temp, IL_NewNode(IL_LIL_OPT_TEMP));
    EXPECT_DEATH(copySwplInfo(ref(true, R1), ref(true, R2)), "");
}

/* A block of another scope (B, while A's scope is optimized) is taken the
 * first time as a block of the scope is, and again only after a pass
 * changed it: its record says it has nothing left to delete.  A block of
 * another scope that changes behind its record is found under dflow,test. */
struct OtherScopeBlock : LoadStoreDeletion {
    const char* edges() const override { return "A>B B>X"; }
    Scope other{};
    void SetUp() override
    {
        LoadStoreDeletion::SetUp();
        other.ScopeNumber = current_scope->ScopeNumber + 1;
    }
    BBlock* prev = nullptr;
    BBlock* next = nullptr;
    /* B goes to the other scope: out of this scope's depth-first chain */
    void move_b()
    {
        ExtendedBBlock* x = block('B')->Ext;
        prev = x->DFN_Prev;
        next = x->DFN_Next;
        (prev ? prev->Ext->DFN_Next : current_scope->DFN_FirstBB) = next;
        (next ? next->Ext->DFN_Prev : current_scope->DFN_LastBB) = prev;
        x->BelongingScope = &other;
    }
    void TearDown() override
    {
        LoptEndScopeBlocks();
        if (block('B')->Ext->BelongingScope == &other) {
            (prev ? prev->Ext->DFN_Next : current_scope->DFN_FirstBB) = block('B');
            (next ? next->Ext->DFN_Prev : current_scope->DFN_LastBB) = block('B');
            block('B')->Ext->BelongingScope = current_scope;
        }
        LoadStoreDeletion::TearDown();
    }
    std::vector<std::string> listing_of(char b) { return loadStoreListing(block(b), place); }
};

TEST_F(OtherScopeBlock, IsTakenAgainOnlyAfterItChanged)
{
    for (ILNode* s : {load(R1, R4, 8), load(R2, R4, 8)})
        put('A', s);
    for (ILNode* s : {load(R1, R5, 8), load(R2, R5, 8), load(R1, R5, 8)})
        put('B', s);
    return_and_analyse('B');
    move_b();
    first_scope = 1;
    LoptBeginScopeBlocks();
    EXPECT_EQ(LoptMemoOf(block('A'), true), nullptr);
    LoptBlockMemo* m = LoptMemoOf(block('B'), true);
    ASSERT_NE(m, nullptr);
    const uint64_t gen = m->gen;
    EXPECT_EQ(LoptMemoOf(block('B'), true), m);

    DeleteLoadStoreAtEnd(0);
    EXPECT_EQ(listing_of('A'), (V{"r1=load 4@(8,r4)", "r2=copy r1"}));
    EXPECT_EQ(listing_of('B'), (V{"r1=load 4@(8,r5)", "r2=copy r1"}));
    /* the change dropped the record; the next run finds nothing and says so */
    m = LoptMemoOf(block('B'), true);
    EXPECT_NE(m->gen, gen);
    EXPECT_FALSE(m->load_store_settled);
    DeleteLoadStoreAtEnd(0);
    EXPECT_TRUE(LoptMemoOf(block('B'), true)->load_store_settled);
    EXPECT_EQ(listing_of('B'), (V{"r1=load 4@(8,r5)", "r2=copy r1"}));

    /* a statement put into B behind the pass's back */
    put('B', load(R3, R5, 12));
    const int saved = opt_dflow_test;
    opt_dflow_test = 1;
    EXPECT_DEATH(LoptMemoOf(block('B'), true), "outside the scope changed");
    opt_dflow_test = saved;
}

} // namespace

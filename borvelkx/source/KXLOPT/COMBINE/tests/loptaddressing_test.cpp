/* Folding access offsets into loaded address constants on allocated LIL
 * built by hand: r = &M + 4 used only as the base of mem(r + 8) is loaded
 * with &M + 12 and the access offset becomes 0; the index register form
 * loses its load of R0; a second use, a zero offset or a literal's address
 * are left alone. */
#include "Dict/dict_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

// Address loads and memory accesses are paired in block A, and the tests read both constants back
// to see whether the offset moved from one to the other. The sum of the two must stay the same,
// since it is the address accessed. Most tests call the function on one address load, while the
// index register test runs the whole pass, because a dead load has to disappear as well. The fold
// relies on definition and use chains, so the statements must be registered and analysed before
// the call.
int32_t changeBaseForLoadConstant(ILNode* stmt);

namespace {

constexpr int32_t R0 = 1, R1 = 2, R3 = 4;

struct ChangeBase : AllocatedLilFixture {
    ILNode* address(int32_t reg, DictSymbol* s, int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg),
                      typed(unary(IL_LOAD_CONSTANT, lilMakeAddressConst(s, (uint32_t)k, 0)), ATTR_POINTER));
    }
    ILNode* load(int32_t to, int32_t base, ILNode* offset)
    {
        ILNode* m = typed(binary(IL_LOAD, ref(false, base), offset));
        ILNode* p = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
        // Operand 3 names the symbol accessed. It is M for every load built here, whatever address
        // the base register holds.
        IL_SetOp(m, 3, typed(p));
        IL_SetParent(p, m);
        Lil_SetField(m, LF_LoadByteSize, 4);
        Lil_SetField(m, LF_IsSignExtended, 1);
        // The mark starts as set so that a test can see it being cleared.
        Lil_SetField(m, LF_LoadIsDisp12, 1);
        return binary(IL_LIL_ASSIGN, ref(true, to), m);
    }
    static int32_t offset_of(ILNode* address_load)
    {
        return (int32_t)Csym_Low(IL_WordPtr<Csym>(IL_Op(IL_Op(address_load, 2), 1), LIL_WORD_CONST_CSYM));
    }
    static int32_t access_offset(ILNode* load_stmt)
    {
        ILNode* off = IL_Op(IL_Op(load_stmt, 2), 2);
        // The -1 stands for an offset that is still a register, so a test must not use -1 as a
        // real displacement.
        return IL_Kind(off) == IL_IMMEDIATE ? (int32_t)Lil_ImmediateValue(off) : -1;
    }
    int32_t count()
    {
        int32_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            ++n;
        return n;
    }
};

TEST_F(ChangeBase, TheOffsetMovesIntoTheAddressConstant)
{
    ILNode* a = address(R3, symbol('M'), 4);
    ILNode* l = load(R0, R3, imm(8));
    statements({a, l});
    EXPECT_EQ(changeBaseForLoadConstant(a), 1);
    // 4 + 8 = 12 moves into the constant and 0 stays in the access, so the address is still &M +
    // 12.
    EXPECT_EQ(offset_of(a), 12);
    EXPECT_EQ(access_offset(l), 0);
}

TEST_F(ChangeBase, TheIndexRegisterLoadGoesAtTheEnd)
{
    ILNode* r0 = binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_LOAD_CONSTANT, imm(100))));
    ILNode* a = address(R3, symbol('M'), 0);
    ILNode* l = load(R1, R3, ref(false, R0));
    // This copy overwrites R0, so once the access no longer uses the index nothing reads the 100
    // and its load can go.
    ILNode* out = binary(IL_LIL_ASSIGN, ref(true, R0), typed(unary(IL_INT_COPY, ref(false, R1))));
    statements({r0, a, l, out});
    ChangeBaseForLoadConstantAfterGRA();
    EXPECT_EQ(offset_of(a), 100);
    EXPECT_EQ(access_offset(l), 0);
    EXPECT_EQ(count(), 4); /* the address, the load, the copy and the return */
}

TEST_F(ChangeBase, TheDisplacementMarkGoesOnTheKxmModelsOnly)
{
    const int32_t keep = opt_back_kx_cpu;
    for (int32_t cpu : {11, 14}) {
        opt_back_kx_cpu = cpu;
        ILNode* a = address(R3, symbol('M'), 0);
        ILNode* l = load(R0, R3, imm(8));
        // The second round appends to the same block, after the statements of the first. Its
        // address load defines R3 anew, so that load still has one use only.
        BBlock_InsertStmt(nullptr, a, block('A'), 0);
        BBlock_InsertStmt(nullptr, l, block('A'), 0);
        Register_RefPoints_Of_Tree(a);
        Register_RefPoints_Of_Tree(l);
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
        EXPECT_EQ(changeBaseForLoadConstant(a), 1) << cpu;
        // The displacement becomes 0 in both rounds, but only for 14 is the mark cleared.
        EXPECT_EQ(Lil_GetField(IL_Op(l, 2), LF_LoadIsDisp12), cpu == 14 ? 0 : 1) << cpu;
    }
    opt_back_kx_cpu = keep;
}

TEST_F(ChangeBase, RefusedShapesStayUnchanged)
{
    DictSymbol* literal = symbol('L');
    // The old section kind is cleared first, as the kinds share one bit field and would otherwise
    // mix.
    literal->StorageFlags = (literal->StorageFlags & ~SYM_SECTION_KIND_MASK) | SK_STRING_LITERAL;
    ILNode* twice = address(R3, symbol('M'), 4);
    ILNode* zero = address(R1, symbol('M'), 4);
    ILNode* lit = address(R0, literal, 0);
    // Both accesses use the base in R3. Moving 8 into the constant would fix this one but shift
    // the next from &M + 16 to &M + 24.
    ILNode* l1 = load(R1, R3, imm(8));
    ILNode* l2 = load(R1, R3, imm(12));
    // The access through the literal has an offset of 4, so only the kind of the symbol can cause
    // that refusal.
    statements({twice, l1, l2, zero, load(R1, R1, imm(0)), lit, load(R0, R0, imm(4))});
    EXPECT_EQ(changeBaseForLoadConstant(twice), 0);
    EXPECT_EQ(changeBaseForLoadConstant(zero), 0);
    EXPECT_EQ(changeBaseForLoadConstant(lit), 0);
    EXPECT_EQ(offset_of(twice), 4);
    EXPECT_EQ(access_offset(l1), 8);
}

} // namespace

// The blocks of a loop pipelined on slide registers, after the registers
// are in their leaves: base offsets normalized after load removal, and pair
// accesses split where their registers do not form an aligned pair.  KX has
// no slide registers, so both run here on hand-built blocks.
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp_fixups.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

#include <string>
#include <vector>

namespace {

struct PvpFixups : SwplLoopFixture {
    /* the update form: b = b + inc; d = load(b + disp), fused */
    ILNode* updateForm(char d, char b, int32_t inc, int32_t disp)
    {
        ILNode* c = IL_NewNode(IL_COMBINE);
        IL_ListAppend(c, addImm(b, b, inc));
        IL_ListAppend(c, load(d, b, disp));
        return c;
    }
    std::vector<ILNode*> stmts(char b)
    {
        std::vector<ILNode*> v;
        for (ILNode* s : IL_Stmts(block(b))) v.push_back(IL_Op(s, 1));
        return v;
    }
    static int64_t dispOf(ILNode* assign) { return SwplLil_GetConstValue(IL_Op(IL_Op(assign, 2), 2)); }
};

TEST_F(PvpFixups, DisplacementsOfAnUpdatedBaseBecomeRelativeToItsUpdate)
{
    // each block: b = b + 16 fused with x = load(b + 16); and a plain load from b + 24
    for (char c : std::string("PHE")) {
        put(c, updateForm('x', 'b', 16, 16));
        put(c, load('y', 'b', 24));
    }
    return_and_analyse('E');
    LoadRemovalInfoSet* gate = nullptr;
    LoadRemoval_NormalizeOffsets(block('P'), block('H'), block('E'), gate);
    // the displacements drop by 16; P starts with b = b + 16, E ends with b = b + -16
    for (char c : std::string("PHE")) {
        SCOPED_TRACE(std::string(1, c));
        std::vector<ILNode*> s = stmts(c);
        const size_t at = c == 'P' ? 1 : 0;
        ASSERT_GE(s.size(), at + 2);
        ASSERT_EQ(IL_Kind(s[at]), IL_COMBINE);
        ILNode* fusedLoad = IL_NextElement(IL_ListFirst(s[at]));
        EXPECT_EQ(dispOf(fusedLoad), 0);
        EXPECT_EQ(dispOf(s[at + 1]), 8);
    }
    ILNode* first = stmts('P').front();
    ASSERT_EQ(IL_Kind(IL_Op(first, 2)), IL_INT_ADD);
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(first, 2), 2)), 16);
    std::vector<ILNode*> e = stmts('E');
    ILNode* last = e.back();
    ASSERT_EQ(IL_Kind(IL_Op(last, 2)), IL_INT_ADD);
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(last, 2), 2)), -16);
}

TEST_F(PvpFixups, ABaseOutOfThePatternHasItsUpdateFormsSplit)
{
    // the same fused statements, but the kernel also doubles b: nothing is normalized
    put('P', updateForm('x', 'b', 16, 16));
    put('H', updateForm('y', 'b', 16, 16));
    put('H', binary(IL_LIL_ASSIGN, def('b'), typed(binary(IL_INT_MPY, use('b'), imm(2)))));
    return_and_analyse('E');
    LoadRemoval_NormalizeOffsets(block('P'), block('H'), block('E'), nullptr);
    for (char c : std::string("PH")) {
        SCOPED_TRACE(std::string(1, c));
        std::vector<ILNode*> s = stmts(c);
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(IL_Kind(s[0]), IL_LIL_ASSIGN);
        EXPECT_EQ(IL_Kind(IL_Op(s[0], 2)), IL_INT_ADD);
        EXPECT_EQ(dispOf(s[1]), 16);
    }
    EXPECT_EQ(stmts('P').size(), 2u);
}

struct PairPartition : SwplLoopFixture {
    ILNode* reg(char c, int32_t r)
    {
        ILNode* n = IL_CopyTree(var(c));
        Swpl_SetLeafRegNo(n, r);
        return n;
    }
    /* store(base + address) = PAIR(a, b) of registers ra and rb */
    ILNode* pairStore(ILNode* address, int32_t ra, int32_t rb)
    {
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, reg('a', ra));
        IL_ListAppend(pair, reg('b', rb));
        ILNode* s = typed(binary(IL_STORE, use('p'), address), ATTR_FLOAT_8);
        ILNode* mem = memref('M');
        IL_SetOp(s, 3, mem);
        IL_SetParent(mem, s);
        Lil_SetField(s, LF_StoreByteSize, 0);
        return binary(IL_LIL_ASSIGN, s, pair);
    }
    /* the block H holds only the pair store; its memory reference marks a pair */
    void putPair(ILNode* address, int32_t ra, int32_t rb)
    {
        while (ILNode* x = BBlock_GetEndStmt(block('H'), 0)) BBlock_DeleteStmt(IL_GetStmtHead(x), 0);
        ILNode* a = pairStore(address, ra, rb);
        put('H', a);
        if (RefPoint* r = RP(IL_Op(IL_Op(a, 1), 3)))
            r->RefFlagWord = (r->RefFlagWord & ~RF_CoalescingMask) | (2u << RF_CoalescingShift);
    }
    std::vector<ILNode*> stmts()
    {
        std::vector<ILNode*> v;
        for (ILNode* s : IL_Stmts(block('H'))) v.push_back(IL_Op(s, 1));
        return v;
    }
};

TEST_F(PairPartition, PairsOfUnalignedRegistersAreSplit)
{
    const int32_t F = LILREG_FR0;
    const struct {
        int32_t ra, rb;
        bool split;
    } cases[] = {{F + 4, F + 5, false}, {F + 5, F + 6, true}, {F + 4, F + 7, true}, {F + 4, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ra - F) + "," + std::to_string(c.rb - F));
        putPair(imm(16), c.ra, c.rb);
        PVPAlloc_PartitionBlock(block('H'));
        std::vector<ILNode*> s = stmts();
        ASSERT_EQ(s.size(), c.split ? 2u : 1u);
        if (!c.split) {
            EXPECT_EQ(IL_Kind(IL_Op(s[0], 2)), IL_PAIR);
            continue;
        }
        // the statement keeps the first register at 16, its copy stores the second at 24, both 8 bytes
        EXPECT_EQ(Swpl_RegisterOfLeaf(IL_Op(s[0], 2)), c.ra);
        EXPECT_EQ(Swpl_RegisterOfLeaf(IL_Op(s[1], 2)), c.rb);
        EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(s[0], 1), 2)), 16);
        EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(s[1], 1), 2)), 24);
        EXPECT_EQ(Lil_GetField(IL_Op(s[0], 1), LF_StoreByteSize), 8);
        EXPECT_EQ(Lil_GetField(IL_Op(s[1], 1), LF_StoreByteSize), 8);
    }
}

TEST_F(PairPartition, TheSecondHalfsAddressMovesOnByEight)
{
    const int32_t F = LILREG_FR0;
    // a constant past the 32-bit range becomes a 64-bit constant
    putPair(SwplLil_MakeIntConst(2147483640), F + 5, F + 6);
    PVPAlloc_PartitionBlock(block('H'));
    std::vector<ILNode*> s = stmts();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(s[1], 1), 2)), 2147483648LL);
    // an address in a variable: t = q + 8 between the two stores, the copy stores at t
    putPair(use('q'), F + 5, F + 6);
    PVPAlloc_PartitionBlock(block('H'));
    s = stmts();
    ASSERT_EQ(s.size(), 3u);
    ASSERT_EQ(IL_Kind(IL_Op(s[1], 2)), IL_INT_ADD);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(IL_Op(s[1], 2), 1)), Get_Object_Of_Node(var('q')));
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(s[1], 2), 2)), 8);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(IL_Op(s[2], 1), 2)), Get_Object_Of_Node(IL_Op(s[1], 1)));
}

TEST_F(PairPartition, APairLoadSplitsAndItsFirstHalfAsksNoPrefetch)
{
    const int32_t F = LILREG_FR0;
    // PAIR(a, b) = load(p + 16) of F + 5 and F + 6, its reference asking for a prefetch
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, reg('a', F + 5));
    IL_ListAppend(pair, reg('b', F + 6));
    ILNode* l = typed(binary(IL_LOAD, use('p'), imm(16)), ATTR_FLOAT_8);
    ILNode* mem = memref('M');
    IL_SetOp(l, 3, mem);
    IL_SetParent(mem, l);
    Lil_SetField(l, LF_LoadByteSize, 0);
    put('H', binary(IL_LIL_ASSIGN, pair, l));
    RefPoint* r = RP(IL_Op(l, 3));
    ASSERT_NE(r, nullptr);
    r->RefFlagWord = (r->RefFlagWord & ~RF_CoalescingMask) | (2u << RF_CoalescingShift);
    r->AccessMethod = 0x88;
    PVPAlloc_PartitionBlock(block('H'));
    std::vector<ILNode*> s = stmts();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(Swpl_RegisterOfLeaf(IL_Op(s[0], 1)), F + 5);
    EXPECT_EQ(Swpl_RegisterOfLeaf(IL_Op(s[1], 1)), F + 6);
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(s[1], 2), 2)), 24);
    EXPECT_EQ(Lil_GetField(IL_Op(s[0], 2), LF_LoadByteSize), 8);
    EXPECT_EQ(RP(IL_Op(IL_Op(s[0], 2), 3))->AccessMethod & 0x88u, 0u);
    EXPECT_EQ(RP(IL_Op(IL_Op(s[1], 2), 3))->AccessMethod & 0x88u, 0x88u);
}

} // namespace

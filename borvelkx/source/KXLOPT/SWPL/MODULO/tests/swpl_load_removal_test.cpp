// Load removal's rewrite of the DAG and the finalization of the coalesced
// loads' pairs, on a hand-built loop over an array of doubles.  KX has no
// slide registers, so the analysis never marks an array removable there;
// the tests mark it as the slide-register targets would.
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

#include <map>
#include <string>
#include <vector>

namespace {

struct LoadRemovalRewrite : SwplLoopFixture {
    std::map<char, ILNode*> doubles;
    ILNode* dvar(char c)
    {
        auto it = doubles.find(c);
        if (it == doubles.end()) it = doubles.emplace(c, SwplLil_NewFloatTemp(1)).first;
        return it->second;
    }
    ILNode* dref(char c, int32_t kind)
    {
        ILNode* n = IL_CopyTree(dvar(c));
        Set_RefPoint_Kind_Only(n, kind);
        return n;
    }
    /* d = the double at p + offset of the array A */
    ILNode* dload(char d, char p, int32_t offset)
    {
        ILNode* l = typed(binary(IL_LOAD, use(p), imm(offset)), ATTR_FLOAT_8);
        ILNode* mem = typed(memref('A'), ATTR_FLOAT_8);
        IL_SetOp(l, 3, mem);
        IL_SetParent(mem, l);
        Lil_SetField(l, LF_LoadByteSize, 8);
        return binary(IL_LIL_ASSIGN, dref(d, REF_DEFINE), l);
    }
    ILNode* dadd(char d, char a, char b)
    {
        return binary(IL_LIL_ASSIGN, dref(d, REF_DEFINE),
                      typed(binary(IL_FLOAT_ADD, dref(a, REF_USE), dref(b, REF_USE)), ATTR_FLOAT_8));
    }
    /* the base stepping by inc, the loads of the offsets from it, s += each loaded value */
    LoadRemovalInfo* loop(const std::vector<int32_t>& offsets, int32_t inc)
    {
        std::vector<ILNode*> stmts{addImm('p', 'p', inc)};
        const std::string names = "xyzw";
        for (size_t i = 0; i < offsets.size(); ++i) stmts.push_back(dload(names[i], 'p', offsets[i]));
        for (size_t i = 0; i < offsets.size(); ++i) stmts.push_back(dadd('s', 's', names[i]));
        for (ILNode* s : stmts) put('H', s);
        control('n');
        return_and_analyse('E');
        set = LoadRemoval_BuildSet(block('H'));
        EXPECT_EQ(BAG_Size(set->infos), 1);
        if (BAG_Size(set->infos) != 1) return nullptr;
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, 0));
        /* the slide-register targets make the window removable */
        LoadRemoval_SetRemovable(info);
        return info;
    }
    static int32_t loads(DAG* dag)
    {
        int32_t k = 0;
        DAGNode* n = dag->first;
        do {
            ILNode* a = n->stmt ? IL_Op(n->stmt, 1) : nullptr;
            if (a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD) ++k;
            n = n->next;
        } while (n != dag->first);
        return k;
    }
    static ILNode* assignOf(const CoalescedLoadInfo* c) { return IL_Op(c->Node->stmt, 1); }
    LoadRemovalInfoSet* set = nullptr;
};

TEST_F(LoadRemovalRewrite, ThreeNeighboursBecomeOneLoadOfTheNewElement)
{
    // a[i], a[i+1], a[i+2] with the base stepping by 8: one 8-byte load of a[i+2] at 16
    LoadRemovalInfo* info = loop({0, 8, 16}, 8);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Flags & LRI_REMOVABLE);
    DAG* dag = DAG_Create(block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    ASSERT_EQ(loads(dag), 3);
    LoadRemoval_UpdateDAG(dag, set);
    EXPECT_EQ(loads(dag), 1);
    ASSERT_NE(info->Coalesced, nullptr);
    ASSERT_EQ(BAG_Size(info->Coalesced), 1);
    auto* c = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, 0));
    EXPECT_EQ(c->Offset, 16);
    EXPECT_EQ(c->Flags & 1u, 0u);
    EXPECT_EQ(IL_ListLength(c->Pair), 3);
    // the new load feeds the accumulations the removed ones fed
    EXPECT_NE(c->Node->succEdges, nullptr);
    LoadRemoval_FinalizePairs(set);
    ILNode* a = assignOf(c);
    ASSERT_EQ(IL_Kind(a), IL_LIL_ASSIGN);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(a, 1)), Get_Object_Of_Node(dvar('z')));
    EXPECT_EQ(Lil_GetField(IL_Op(a, 2), LF_LoadByteSize), 8);
    EXPECT_EQ(SwplLil_GetConstValue(IL_Op(IL_Op(a, 2), 2)), 16);
    DAG_Delete(dag);
    LoadRemovalInfoSet_Delete(set);
}

// Increments of two and three slots.
struct Wider {
    int32_t inc;
    std::vector<int32_t> offsets;
    std::vector<int64_t> displacements;
    std::vector<int32_t> indices;
};

void LoadRemovalRewrite_wider(LoadRemovalRewrite& t, const Wider& k)
{
    LoadRemovalInfo* info = t.loop(k.offsets, k.inc);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Flags & LRI_REMOVABLE);
    DAG* dag = DAG_Create(t.block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    LoadRemoval_UpdateDAG(dag, t.set);
    ASSERT_NE(info->Coalesced, nullptr);
    ASSERT_EQ(BAG_Size(info->Coalesced), (int32_t)k.displacements.size());
    for (size_t i = 0; i < k.displacements.size(); ++i) {
        auto* c = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, (int32_t)i));
        EXPECT_EQ(c->Offset, k.displacements[i]) << i;
        EXPECT_EQ(c->Index, k.indices[i]) << i;
    }
    LoadRemoval_FinalizePairs(t.set);
    // the 16-byte load keeps both its registers
    auto* first = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, 0));
    EXPECT_EQ(first->Flags & 1u, 1u);
    EXPECT_EQ(IL_ListLength(first->Pair), 2);
    if (k.displacements.size() > 1) {
        // the 8-byte load loads one register, and the last load made comes first in every iteration
        auto* last = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, 1));
        EXPECT_NE(DAGNode_FindEdge(last->Node->succEdges, first->Node), nullptr);
        EXPECT_NE(IL_Kind(IL_Op(LoadRemovalRewrite::assignOf(last), 1)), IL_PAIR);
    }
    DAG_Delete(dag);
    LoadRemovalInfoSet_Delete(t.set);
}

// One 16-byte load at the top of the window.
TEST_F(LoadRemovalRewrite, AnIncrementOfTwoSlotsTakesASixteenByteLoad) { LoadRemovalRewrite_wider(*this, {16, {0, 8, 16, 24}, {24}, {0}}); }
// A 16-byte load at the top and an 8-byte one 16 below it.
TEST_F(LoadRemovalRewrite, AnIncrementOfThreeSlotsTakesAWideAndANarrowLoad)
{
    LoadRemovalRewrite_wider(*this, {24, {0, 8, 16, 24}, {24, 8}, {0, 2}});
}

} // namespace

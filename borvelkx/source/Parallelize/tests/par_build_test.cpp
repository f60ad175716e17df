#include <gtest/gtest.h>

#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

using ParBuildTest = ParFixture;

TEST_F(ParBuildTest, OperandsAreLinkedBothWaysAndTypedNodesTakeTheFirstOperandsType)
{
    ILNode* a = leaf();
    ILNode* b = leaf();
    IL_SetNodeType(a, 4, 0x0C2u);
    IL_SetNodeType(b, 8, 0x0E4u);
    for (bool typed : { false, true }) {
        ILNode* x = leaf();
        ILNode* y = leaf();
        IL_SetNodeType(x, 4, 0x0C2u);
        ILNode* n = typed ? Par_NewTypedBinaryNode(IL_ADD, x, y) : Par_NewBinaryNode(IL_ADD, x, y);
        EXPECT_EQ(IL_Kind(n), IL_ADD);
        EXPECT_EQ(IL_Op(n, 1), x);
        EXPECT_EQ(IL_Op(n, 2), y);
        EXPECT_EQ(IL_Parent(x), n);
        EXPECT_EQ(IL_Parent(y), n);
        const TypePair t = IL_GetNodeType(n);
        EXPECT_EQ(t.TypeCode, typed ? IL_GetNodeType(x).TypeCode : 0u) << "typed=" << typed;
        EXPECT_EQ(t.Attribute, typed ? 4u : 0u) << "typed=" << typed;
    }
    ILNode* u = Par_NewTypedUnaryNode(IL_ABS, b);
    EXPECT_EQ(IL_Op(u, 1), b);
    EXPECT_EQ(IL_Parent(b), u);
    EXPECT_EQ(IL_GetNodeType(u).TypeCode, IL_GetNodeType(b).TypeCode);
    EXPECT_EQ(IL_GetNodeType(u).Attribute, 8u);
}

TEST_F(ParBuildTest, BarrierHeaderCarriesCodeAndFlags)
{
    struct Case {
        int32_t code;
        bool a, b;
        uint32_t bits; /* header bits 10 to 14 */
    } cases[] = {
        { 3, true, true, (3u << 2) | 3u },
        { 0, false, false, 0u },
        { 7, false, true, (7u << 2) | 1u },
        { 5, true, false, (5u << 2) | 2u },
        { 9, false, false, 1u << 2 }, /* the code keeps its 3 bits */
    };
    for (const Case& c : cases) {
        ILNode* n = Par_NewBarrierNode(c.code, c.a, c.b);
        EXPECT_EQ(IL_Kind(n), IL_BARRIER) << c.code;
        EXPECT_EQ((IL_Header(n) >> 10) & 0x1Fu, c.bits) << "code " << c.code << " a " << c.a << " b " << c.b;
    }
}

TEST_F(ParBuildTest, DeferredTreesAreDetachedAndFreedOnceAndTheListEmptied)
{
    Par_FreeDeferredTrees(); /* an empty list stays empty */
    ILNode* x = leaf();
    ILNode* y = leaf();
    ILNode* keep = leaf();
    ILNode* sum = Par_NewBinaryNode(IL_ADD, x, y);
    ILNode* stmt = Par_NewBinaryNode(IL_ASSIGN, keep, sum);
    Par_DeferFreeTree(sum);
    Par_FreeDeferredTrees();
    EXPECT_EQ(IL_Op(stmt, 2), nullptr) << "the freed tree is detached from its parent";
    EXPECT_EQ(IL_Op(stmt, 1), keep);
    Par_FreeDeferredTrees(); /* nothing is freed twice */
}

TEST_F(ParBuildTest, StatementInformationIsFoundByItsStatement)
{
    struct Info {
        ILNode* stmt;
        int32_t value;
    };
    Par_CreateStmtInfoTable();
    ILNode* s1 = leaf();
    ILNode* s2 = leaf();
    Info i1 { s1, 1 }, i2 { s2, 2 };
    Par_AddStmtInfo(&i1);
    Par_AddStmtInfo(&i2);
    EXPECT_EQ(Par_GetStmtInfo(s1), &i1);
    EXPECT_EQ(Par_GetStmtInfo(s2), &i2);
    EXPECT_EQ(Par_GetStmtInfo(leaf()), nullptr);
    Par_DestroyStmtInfoTable();
    EXPECT_EQ(Par_GetStmtInfo(s1), nullptr);
}

} // namespace

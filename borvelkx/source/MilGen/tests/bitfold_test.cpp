#include <gtest/gtest.h>

#include "CIL_Tree/cil_mgr.h"
#include "MilGen/bitfold.h"
#include "MilGen/mil_walk.h"

namespace {

struct CilOptPredicates : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
        CIL_ClearNodeFreeLists();
        cu_ErrorFlag = false;
    }
    void TearDown() override
    {
        CIL_ClearNodeFreeLists();
        DeleteMemSection(CIL_TreeMemSection);
        cu_ErrorFlag = false;
    }
    static CILNode* comp(int32_t op, uint32_t header_bits)
    {
        CILNode* c = CIL_NewNode(CIL_COMP);
        CwSet(c, 0, CHeader(c) | header_bits);
        CwSet(c, 1, (uint32_t)op << 20);
        return c;
    }
};

TEST_F(CilOptPredicates, FitsOrdersCodesBySizeAndSignedness)
{
    struct Case {
        int32_t a, b;
        bool fits;
    };
    const Case cases[] = {
        {ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_2, true},  {ATTR_SIGNED_INT_2, ATTR_UNSIGNED_INT_1, false},
        {ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, true},  {ATTR_UNSIGNED_INT_4, ATTR_SIGNED_INT_4, false},
        {ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_2, true}, {ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cu_Fits(c.a, c.b), c.fits) << c.a << " into " << c.b;
    EXPECT_EQ(cu_IntCodeSize(ATTR_UNSIGNED_INT_2), 2);
    EXPECT_FALSE(cu_IsIntegerCode(ATTR_POINTER));
}

TEST_F(CilOptPredicates, NegationPairsOperatorsAndRefusesOthers)
{
    const int32_t negated[6] = {5, 4, 3, 2, 1, 0};
    for (int32_t op = 0; op < 6; ++op)
        EXPECT_EQ(cu_ReverseLogicalOp(op), negated[op]);
    EXPECT_FALSE(cu_ErrorFlag);
    EXPECT_EQ(cu_ReverseLogicalOp(9), 9);
    EXPECT_TRUE(cu_ErrorFlag);
}

TEST_F(CilOptPredicates, TreesDifferByOperatorAndVolatileNodesAreCounted)
{
    CILNode* stmt = CIL_NewNode(CIL_STMTH);
    CwSet(stmt, 1, 42);
    CILNode* a = comp(3, 0);
    MilGen_SetOperand(a, 1, comp(2, 1u << 13));
    CIL_ListAppend(stmt, a);
    CILNode* b = CIL_CopyTree(a);
    EXPECT_TRUE(cu_IsSameTree(a, b));
    CwSet(CIL_Op(b, 1), 1, 3u << 20);
    EXPECT_FALSE(cu_IsSameTree(a, b));
    EXPECT_FALSE(cu_IsSameTree(a, nullptr));
    EXPECT_EQ(cu_CountVolatileNodes(stmt), 1);
    EXPECT_EQ(cu_StatementNumber(CIL_Op(a, 1)), 42);
    EXPECT_EQ(cu_StatementNumber(b), -1);
}

} // namespace

/* The branch on a DIM known only at run time, and its out-of-range default. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "SubscriptExpand/subscript_expand.h"
#include "VectorExpand/vexp_dim_switch.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpDimSwitch : IrFixture {
    void TearDown() override
    {
        SubscriptExpand_ResetUnit();
        IrFixture::TearDown();
    }
    ILNode* statement(int32_t value)
    {
        ILNode* s = IL_NewNode(IL_ASSIGN);
        IL_SetOperand(s, 1, IL_NewNode(IL_TEMP));
        IL_SetOperand(s, 2, VectorExpand_IndexConst(value));
        BBlock_InsertStmt(nullptr, s, pro, 0);
        return s;
    }
    static BBlock* successor(const BBlock* b, int32_t kind)
    {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->Kind == kind)
                return e->BBlock_;
        return nullptr;
    }
};

TEST_F(VexpDimSwitch, EachValueReachesItsCaseAndOthersAreReported)
{
    ILNode* dim = IL_NewNode(IL_TEMP);
    ILNode* sw = IL_NewNode(IL_SWITCH);
    IL_SetOperand(sw, 1, dim);
    IL_SetOperand(sw, 2, IL_NewNode(IL_CASE_LIST));
    BBlock_InsertStmt(nullptr, sw, pro, 0);
    ILNode* cases[3] = {statement(1), statement(2), statement(3)};
    ILNode* report = VectorExpand_DimOutOfRange(dim);
    BBlock_InsertStmt(nullptr, report, pro, 0);
    ILNode* join = statement(9);
    ILNode* after = statement(10);
    BBlock* after_block = BBlock_Split(pro, after);
    VectorExpand_BuildDimSwitch(sw, cases, 3, report, join, after_block);

    BBlock* join_block = IL_GetBBlockOfNode(join);
    EXPECT_EQ(BBlock_GetEndStmt(join_block, 1), join);
    EXPECT_EQ(BBlock_NumSucc(pro), 4) << "three cases and the default";
    /* value v reaches case 3 - v + 1; every case then joins */
    ILNode* list = IL_Op(sw, 2);
    int32_t k = 0;
    for (ILNode* c = IL_ListFirst(list); c; c = IL_NextElement(c), ++k) {
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(IL_Op(c, 1), IL_WORD_SYMBOL)), (uint32_t)(3 - k)) << k;
        BBlock* b = IL_GetBBlockOfNode(cases[k]);
        ASSERT_NE(b->Label, nullptr) << k;
        EXPECT_EQ(IL_Word32(IL_ListFirst(b->Label), IL_WORD_LABEL_NO), IL_Word32(c, IL_WORD_LABEL_NO)) << k;
        EXPECT_EQ(successor(b, EDGE_UNCOND), join_block) << k;
    }
    EXPECT_EQ(k, 3);
    EXPECT_EQ(IL_Word32(list, 2), 3);
    EXPECT_EQ(IL_Word32(list, 5), 3);
    EXPECT_EQ(IL_Word32(list, 7), 1);
    /* a DIM outside 1 ... 3 is reported and the statement it selects for does not run */
    BBlock* d = IL_GetBBlockOfNode(report);
    EXPECT_EQ(successor(d, EDGE_UNCOND), after_block);
    EXPECT_EQ(IL_Kind(report), IL_LIB_CALL);
    const DictSymbol* callee = IL_WordPtr<DictSymbol>(IL_Op(report, 2), IL_WORD_SYMBOL);
    EXPECT_EQ(std::string(callee->Ident->text, (size_t)callee->Ident->length), "_tk_subck");
    ILNode* last = IL_ListLast(IL_Op(report, 1));
    EXPECT_EQ(IL_Kind(IL_Op(last, 1)), IL_TEMP) << "the DIM value is passed";
}

} // namespace

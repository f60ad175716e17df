/* The end label of a repeat loop moves onto the statement before the closing
 * decrement-and-branch, on hand-built blocks: a latch that holds only the
 * closing statement gets a nop, a longer latch is split so that the
 * statement before the closing one starts the labelled block, and a latch
 * whose first statement precedes the closing one is only labelled. */
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

namespace {

struct RepeatEndLabel : CflowFixture {
    ILNode* repeat = nullptr;
    void setup(int latch_statements)
    {
        graph("A>B B>C C>B C>D D>X");
        ILNode* r = IL_NewNode(IL_DSP_REPEAT);
        ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
        IL_SetOp(a, 2, r);
        IL_SetParent(r, a);
        BBlock_InsertStmt(nullptr, a, block('A'), 0);
        repeat = r;
        Lil_SetField(r, LF_DspRepeatStartLabelNo, newLabelForBlock(block('B'), 1));
        Lil_SetField(r, LF_DspRepeatEndLabelNo, newLabelForBlock(block('C'), 0));
        for (int i = 0; i < latch_statements; ++i)
            BBlock_InsertStmt(nullptr, IL_NewNode(IL_LIL_ASSIGN), block('C'), 0);
        BBlock_InsertStmt(nullptr, IL_NewNode(IL_COMBINE), block('C'), 0);
        analyse();
    }
    /* the block whose labels hold the repeat's end label */
    BBlock* end_block()
    {
        const int32_t no = Lil_GetField(repeat, LF_DspRepeatEndLabelNo);
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            for (ILNode* l = b->Label ? IL_ListFirst(b->Label) : nullptr; l; l = IL_NextElement(l))
                if (IL_Word32(l, IL_WORD_LABEL_NO) == no)
                    return b;
        return nullptr;
    }
};

TEST_F(RepeatEndLabel, TheEndLabelStandsOnTheStatementBeforeTheClosingOne)
{
    struct Case {
        const char* title;
        int latch_statements;
        int end_block_statements; /* in the block that carries the new end label */
        bool nop;
        bool split;
    } const cases[] = {
        {"only the closing statement", 0, 2, true, false},
        {"one statement before it", 1, 2, false, false},
        {"two statements before it", 2, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        setup(c.latch_statements);
        const int32_t old_label = Lil_GetField(repeat, LF_DspRepeatEndLabelNo);
        LoptCombineRepeatDivideEndLabel();
        const int32_t label = Lil_GetField(repeat, LF_DspRepeatEndLabelNo);
        EXPECT_NE(label, old_label);
        BBlock* e = end_block();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e == block('C'), !c.split);
        EXPECT_EQ(numOfStmtInBB(e), c.end_block_statements);
        EXPECT_EQ(IL_Kind(BBlock_GetEndStmt(e, 0)), IL_COMBINE);
        const ILNode* first = BBlock_GetEndStmt(e, 1);
        EXPECT_EQ(IL_Kind(first), c.nop ? IL_MACHINE_CODE : IL_LIL_ASSIGN);
        if (c.nop) {
            EXPECT_EQ(Lil_GetField(first, LF_MachineCodeOpCode), 2);
        }
        if (c.split) {
            EXPECT_EQ(numOfStmtInBB(block('C')), 1);
            EXPECT_EQ(getUniqSuccBBlock(block('C')), e);
            EXPECT_EQ(IL_Word(repeat, LIL_WORD_DSP_REPEAT_END_BLOCK), reinterpret_cast<uintptr_t>(e));
        }
    }
}

TEST_F(RepeatEndLabel, ALatchWithoutTheClosingStatementIsAnInternalError)
{
    graph("A>B B>X");
    ILNode* r = IL_NewNode(IL_DSP_REPEAT);
    Lil_SetField(r, LF_DspRepeatEndLabelNo, newLabelForBlock(block('B'), 0));
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 2, r);
    IL_SetParent(r, a);
    BBlock_InsertStmt(nullptr, a, block('A'), 0);
    analyse();
    EXPECT_EXIT(LoptCombineRepeatDivideEndLabel(), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(findBlockOfLabel(9999), ::testing::ExitedWithCode(11), "");
}

} // namespace

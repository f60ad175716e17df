/* Branch prediction from edge probabilities and the gluing of fall-through
 * blocks into a predicted block, on hand-built flow graphs: the side the
 * probabilities favour, a block split where a statement that is no simple
 * assignment begins, a block left whole when that statement comes first,
 * and no gluing into a loop nested deeper. */
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptglue.h"
#include "MD/md_lil_fields.h"

namespace {

struct Glue : CflowFixture {
    /* 'a' a simple assignment, 'm' a machine-code statement (no gluing operation) */
    void put(char b, const char* kinds)
    {
        for (const char* k = kinds; *k; ++k) {
            ILNode* s = IL_NewNode(*k == 'a' ? IL_LIL_ASSIGN : IL_MACHINE_CODE);
            if (*k == 'a') {
                ILNode* x = IL_NewNode(IL_IMMEDIATE);
                IL_SetOp(s, 1, x);
                IL_SetParent(x, s);
            }
            BBlock_InsertStmt(nullptr, s, block(b), 0);
        }
    }
    std::string kinds(char b)
    {
        std::string s;
        for (const ILNode* h = block(b)->Stmt ? IL_ListFirst(block(b)->Stmt) : nullptr; h; h = IL_NextElement(h))
            s += IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN ? 'a' : 'm';
        return s;
    }
};

TEST_F(Glue, ThePredictionFollowsTheLargerProbability)
{
    struct Case {
        float taken, not_taken;
        int32_t prediction;
    } const cases[] = {{0.8f, 0.2f, PREDICT_TAKEN}, {0.3f, 0.7f, PREDICT_NOT_TAKEN}, {0.5f, 0.5f, PREDICT_DEFAULT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>C B>D C>D D>X");
        ILNode* cond = IL_NewNode(IL_CONDITIONAL);
        Lil_SetField(cond, LF_Prediction, 3);
        BBlock_InsertStmt(nullptr, cond, block('A'), 0);
        block('A')->HeadSuccList->BranchProb = c.taken;
        block('A')->TailSuccList->BranchProb = c.not_taken;
        EXPECT_EQ(setPredictionBit(block('A')), 1);
        EXPECT_EQ(Lil_GetField(cond, LF_Prediction), c.prediction);
    }
    /* a block without a conditional is left alone */
    EXPECT_EQ(setPredictionBit(block('B')), 0);
}

TEST_F(Glue, FallThroughBlocksAreGluedUpToTheFirstOtherStatement)
{
    struct Case {
        const char* title;
        const char* c; /* the statements of the fall-through block C */
        int32_t glued;
        const char *b, *next; /* B afterwards, and the block it then falls into */
    } const cases[] = {
        {"split before the third statement", "aam", 1, "aaa", "m"},
        {"the first statement is no gluing operation", "maa", 0, "a", "maa"},
        {"all glued, and the next block too", "aa", 1, "aaaa", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        /* B, the predicted block, falls through into C, which falls into D */
        graph("A>B A>E B>C C>D E>D D>X");
        put('B', "a");
        put('C', c.c);
        put('D', "a");
        analyse();
        std::vector<const ILNode*> glue(2, nullptr); /* the compare sequence */
        EXPECT_EQ(gluingNextBBlock(block('B'), &glue), c.glued);
        EXPECT_EQ(kinds('B'), c.b);
        const BBlock* next = getUniqSuccBBlock(block('B'));
        ASSERT_NE(next, nullptr);
        if (*c.next) {
            named['N'] = const_cast<BBlock*>(next);
            EXPECT_EQ(kinds('N'), c.next);
        } else {
            /* C and D went into B, and the empty epilogue after them */
            EXPECT_TRUE(next == epi || next == end);
        }
    }
}

TEST_F(Glue, NoGluingIntoADeeperLoop)
{
    /* B falls into the header C of a loop */
    graph("A>B A>E B>C C>D D>C D>F E>F F>X");
    put('B', "a");
    put('C', "a");
    analyse();
    std::vector<const ILNode*> glue;
    EXPECT_EQ(gluingNextBBlock(block('B'), &glue), 0);
    EXPECT_EQ(kinds('B'), "a");
    EXPECT_EQ(kinds('C'), "a");
}

} // namespace

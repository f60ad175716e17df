/* Drain, hoisting and the merging of identical blocks on hand-built flow
 * graphs: common tails sink into the join once, a tail shared by three of
 * four predecessors gets a block of its own, common heads rise above the
 * branch, and statements that touch R3 or branch never move; identical
 * fall-through blocks become one and a branch whose two edges meet goes. */
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptdrain.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int32_t LIL_R3 = 4;

struct CommonCode : CflowFixture {
    /* statement v: a tree that only statements of the same v equal; a
     * negative v names R3 */
    static ILNode* stmt(int v)
    {
        ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
        ILNode* x;
        if (v < 0) {
            x = IL_NewNode(IL_REG);
            Lil_SetField(x, LF_RegNo, LIL_R3);
        } else {
            x = IL_NewNode(IL_IMMEDIATE);
            Lil_SetImmediateValue(x, v);
        }
        IL_SetOp(s, 1, x);
        IL_SetParent(x, s);
        return s;
    }
    void put(char b, std::initializer_list<int> values)
    {
        for (int v : values)
            BBlock_InsertStmt(nullptr, v == 1000 ? IL_NewNode(IL_GOTO) : stmt(v), block(b), 0);
    }
    void branch(char b) { BBlock_InsertStmt(nullptr, IL_NewNode(IL_CONDITIONAL), block(b), 0); }
    /* the values of a block's statements, "g" for a GOTO, "r3", "c" for the conditional */
    std::string code(const BBlock* b) const
    {
        std::string s;
        for (const ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            const ILNode* n = IL_Op(h, 1);
            std::string item = IL_Kind(n) == IL_GOTO ? "g" : IL_Kind(n) == IL_CONDITIONAL ? "c"
                               : IL_Kind(IL_Op(n, 1)) == IL_REG                           ? "r3"
                                                                 : std::to_string(Lil_ImmediateValue(IL_Op(n, 1)));
            s += (s.empty() ? "" : " ") + item;
        }
        return s;
    }
    std::string code(char b) { return code(block(b)); }
};

TEST_F(CommonCode, ACommonTailSinksIntoTheJoinOnce)
{
    struct Case {
        const char* title;
        std::vector<int> b, c, d; /* the three predecessors of J */
        const char *j, *left;     /* J afterwards, and what B keeps */
    } const cases[] = {
        {"two common statements", {1, 7, 8}, {2, 7, 8}, {7, 8}, "7 8 9", "1"},
        {"one common statement", {1, 7, 8}, {2, 6, 8}, {8}, "8 9", "1 7"},
        {"nothing common", {1, 7}, {2, 8}, {7}, "9", "1 7"},
        {"a statement that reads R3", {1, -1}, {2, -1}, {-1}, "9", "1 r3"},
        {"a GOTO", {1, 1000}, {2, 1000}, {1000}, "9", "1 g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>E E>C E>D B>J C>J D>J J>X");
        for (int v : c.b) put('B', {v});
        for (int v : c.c) put('C', {v});
        for (int v : c.d) put('D', {v});
        put('J', {9});
        analyse();
        opt_lopt_partial_drain = 0;
        LoptDrain();
        EXPECT_EQ(code('J'), c.j);
        EXPECT_EQ(code('B'), c.left);
    }
}

TEST_F(CommonCode, ATailOfThreeOfFourPredecessorsGetsABlockOfItsOwn)
{
    for (int sharing : {3, 2}) {
        SCOPED_TRACE(sharing);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>E E>C E>G G>D G>F B>J C>J D>J F>J J>X");
        put('B', {1, 7});
        put('C', {2, 7});
        put('D', {3, sharing == 3 ? 7 : 6});
        put('F', {4, 5});
        put('J', {9});
        analyse();
        LoptDrain();
        EXPECT_EQ(code('J'), "9");
        EXPECT_EQ(code('F'), "4 5");
        if (sharing == 2) {
            EXPECT_EQ(code('B'), "1 7");
            EXPECT_EQ(BBlock_NumPred(block('J')), 4);
            continue;
        }
        EXPECT_EQ(code('B'), "1");
        EXPECT_EQ(code('C'), "2");
        EXPECT_EQ(code('D'), "3");
        /* B, C and D now reach J through one new block that holds the tail */
        BBlock* common = getUniqSuccBBlock(block('B'));
        ASSERT_NE(common, block('J'));
        EXPECT_EQ(getUniqSuccBBlock(block('C')), common);
        EXPECT_EQ(getUniqSuccBBlock(block('D')), common);
        EXPECT_EQ(getUniqSuccBBlock(block('F')), block('J'));
        EXPECT_EQ(code(common), "7");
        EXPECT_EQ(getUniqSuccBBlock(common), block('J'));
        EXPECT_EQ(BBlock_NumPred(block('J')), 2);
    }
}

TEST_F(CommonCode, ACommonHeadRisesAboveTheBranch)
{
    struct Case {
        const char* title;
        std::vector<int> b, c;
        const char *a, *left;
    } const cases[] = {
        {"two common statements", {7, 8, 1}, {7, 8, 2}, "5 7 8 c", "1"},
        {"a statement that writes R3", {-1, 1}, {-1, 2}, "5 c", "r3 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>C B>D C>D D>X");
        put('A', {5});
        branch('A');
        for (int v : c.b) put('B', {v});
        for (int v : c.c) put('C', {v});
        analyse();
        Hoisting();
        EXPECT_EQ(code('A'), c.a);
        EXPECT_EQ(code('B'), c.left);
    }
}

TEST_F(CommonCode, IdenticalBlocksBecomeOneAndTheBranchGoes)
{
    struct Case {
        const char* title;
        std::vector<int> b, c;
        bool label;
        bool merged;
    } const cases[] = {
        {"identical", {1, 2}, {1, 2}, false, true},
        {"different", {1, 2}, {1, 3}, false, false},
        {"identical, one with a label", {1, 2}, {1, 2}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B A>C B>D C>D D>X");
        put('A', {5});
        branch('A');
        for (int v : c.b) put('B', {v});
        for (int v : c.c) put('C', {v});
        if (c.label) {
            ILNode* l = IL_NewNode(IL_LIL_LABEL_DEF);
            IL_SetWord32(l, IL_WORD_LABEL_NO, 3);
            BBlock_AddLabel(l, block('C'), 0);
        }
        analyse();
        opt_back_logical_message = 1;
        ::testing::internal::CaptureStdout();
        MergeSameBBlock();
        const std::string said = ::testing::internal::GetCapturedStdout();
        opt_back_logical_message = 0;
        /* the merge (02) and the branch it made useless (03), each once */
        EXPECT_EQ(said.find("#06.68 , ID: 02") != std::string::npos, c.merged) << said;
        EXPECT_EQ(said.find("#06.68 , ID: 03") != std::string::npos, c.merged) << said;
        if (c.merged) {
            /* C (the later block) went; A falls through into B */
            EXPECT_EQ(code('A'), "5");
            EXPECT_EQ(BBlock_NumSucc(block('A')), 1);
            EXPECT_EQ(getUniqSuccBBlock(block('A')), block('B'));
            EXPECT_EQ(block('A')->HeadSuccList->Kind, EDGE_UNCOND);
            EXPECT_EQ(BBlock_NumPred(block('D')), 1);
        } else {
            EXPECT_EQ(code('A'), "5 c");
            EXPECT_EQ(BBlock_NumPred(block('D')), 2);
        }
    }
}

TEST_F(CommonCode, TreesDifferInARegisterPart)
{
    ILNode* x = stmt(-1);
    ILNode* y = stmt(-1);
    EXPECT_EQ(isSameTree(x, y), 1);
    Lil_SetField(IL_Op(y, 1), LF_RegPart, 1);
    EXPECT_EQ(isSameTree(x, y), 0);
    EXPECT_EQ(isSameTree(nullptr, nullptr), 1);
    EXPECT_EQ(isSameTree(x, nullptr), 0);
    ILNode* a = stmt(1);
    ILNode* b = stmt(1);
    EXPECT_EQ(isSameTree(a, b), 1);
    Lil_SetImmediateValue(IL_Op(b, 1), 2);
    EXPECT_EQ(isSameTree(a, b), 0);
}

} // namespace

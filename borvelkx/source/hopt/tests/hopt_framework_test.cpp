/* The loop optimizer's framework services on hand-built loops: copies of a
 * loop's records, list options, the block merges, node and array queries and
 * the initializer print.  The loops are "A>B B>C B>X C>B" (the test at the
 * top in B, the body and update in C) unless a case says otherwise. */
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_rewrite.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_dump.h"
#include "hopt/hopt_edges.h"
#include "hopt/hopt_loops.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_services.h"
#include "hopt/hopt_unroll_rules.h"
#include "hopt/int_matrix.h"

namespace {

struct HoptFramework : DflowFixture, MoptTreeBuilders {
    void put(char b, ILNode* s) { statement_tree(b, s); }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* for (i = 0; i < limit; i++) s = s + i; */
    void counted(int64_t limit, ILNode* init = nullptr)
    {
        graph("A>B B>C B>X C>B");
        put('A', set('i', init ? init : k(0)));
        put('B', test(t('i'), COND_LT, k(limit)));
        put('C', set('s', op(IL_ADD, t('s'), t('i'))));
        put('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
    }
};

TEST_F(HoptFramework, ACopiedDoLoopRecordOwnsCopiesOfItsTrees)
{
    EXPECT_EQ(Hopt_CopyDoLoopInfo(nullptr), nullptr);
    ILNode* trees[HOPT_DO_LOOP_INFO_TREES] = {t('i'), k(1), nullptr, op(IL_ADD, t('n'), k(2)), k(1)};
    auto** copy = static_cast<ILNode**>(Hopt_CopyDoLoopInfo(trees));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(static_cast<void*>(copy), static_cast<void*>(trees));
    for (int i = 0; i < HOPT_DO_LOOP_INFO_TREES; ++i) {
        SCOPED_TRACE(i);
        if (!trees[i]) {
            EXPECT_EQ(copy[i], nullptr);
            continue;
        }
        ASSERT_NE(copy[i], nullptr);
        EXPECT_NE(copy[i], trees[i]);
        EXPECT_EQ(Hopt_TreeText(copy[i]), Hopt_TreeText(trees[i]));
    }
}

TEST_F(HoptFramework, TheSiblingOperandOfANode)
{
    ILNode* a = t('a');
    ILNode* b = t('b');
    op(IL_ADD, a, b);
    ILNode* x = t('x');
    ILNode* y = t('y');
    ILNode* z = t('z');
    ILNode* index = IL_NewNode(IL_BYTE_INDEX);
    IL_SetOperand(index, 1, x);
    IL_SetOperand(index, 2, y);
    IL_SetOperand(index, 3, z);
    ILNode* minus = t('m');
    op(IL_MINUS, minus);
    struct Case {
        const char* name;
        ILNode* node;
        ILNode* sibling;
        int32_t position;
    } const cases[] = {
        {"first of two", a, b, 2}, {"second of two", b, a, 1}, {"first of three", x, y, 2},
        {"second of three", y, x, 1}, {"third of three", z, nullptr, 0}, {"only operand", minus, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t position = -1;
        EXPECT_EQ(Hopt_GetSiblingOperand(c.node, &position), c.sibling);
        EXPECT_EQ(position, c.position);
    }
    EXPECT_EXIT(Hopt_GetSiblingOperand(nullptr, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Hopt_GetSiblingOperand(t('p'), nullptr), ::testing::ExitedWithCode(11), "");
}

TEST_F(HoptFramework, AConstantStartIsCopiedAndAnyOtherCapturedAtTheEntry)
{
    counted(100);
    ILNode* zero = Hopt_GetControlVarInitValue(loop(), block('A'));
    EXPECT_EQ(Hopt_TreeText(zero), "0");
    EXPECT_NE(zero, Hopt_GetLoopInitialValue(loop()));
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('A')), 1);

    TearDown();
    named.clear();
    SetUp();
    counted(100, t('n'));
    ILNode* start = Hopt_GetControlVarInitValue(loop(), block('A'));
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(Hopt_CountStmtsInBBlock(block('A')), 2);
    ILNode* capture = Hopt_GetNthStmtFromEnd(block('A'), 1);
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    ASSERT_TRUE(Hopt_GetAssignOperands(capture, &left, &right));
    EXPECT_EQ(Hopt_TreeText(right), Hopt_TreeText(t('i')));
    EXPECT_EQ(Hopt_TreeText(start), Hopt_TreeText(left));
    EXPECT_NE(Hopt_TreeText(start), Hopt_TreeText(t('i')));
    EXPECT_EXIT(Hopt_GetControlVarInitValue(nullptr, block('A')), ::testing::ExitedWithCode(11), "");
}

/* a loop B..D whose body C, D is one straight line */
TEST_F(HoptFramework, StraightLineBlocksOfALoopAreJoined)
{
    graph("A>B B>C B>X C>D D>E E>B");
    put('A', set('i', k(0)));
    put('B', test(t('i'), COND_LT, k(10)));
    put('C', set('s', op(IL_ADD, t('s'), t('i'))));
    put('D', set('u', t('s')));
    put('E', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
    struct Case {
        char block;
        bool merged;
    } const refused[] = {{'B', false}, {'C', false}, {'X', false}, {'A', false}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.block);
        BBlock* into = block('Z');
        EXPECT_EQ(Hopt_MergeIntoPredecessor(block(c.block), &into), c.merged);
        EXPECT_EQ(into, nullptr);
    }
    BBlock* into = nullptr;
    ASSERT_TRUE(Hopt_MergeIntoPredecessor(block('D'), &into));
    EXPECT_EQ(into, block('C'));
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 2);
    /* the rest through the scope's merge: E joins C, and the loop is its
     * header and one body block again */
    ASSERT_TRUE(Hopt_MergeBBlocksOfScope());
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3);
    EXPECT_EQ(Hopt_CountBBlocksInLoopNest(loop()), 2);
    EXPECT_TRUE(Hopt_IsDoFormLoop(loop()));
    EXPECT_FALSE(Hopt_MergeBBlocksOfScope());
}

TEST_F(HoptFramework, ASavedRecordComesBackAndAListOptionNamesALoopByItsLine)
{
    counted(100);
    Loop* l = loop();
    ASSERT_TRUE(Hopt_IsDoFormLoop(l));
    ASSERT_TRUE(Hopt_IsLoopLengthConst(l));
    ExtendedLoopHopt* saved = Hopt_SaveLoopInfo(l);
    ASSERT_NE(saved, nullptr);
    Hopt_InvalidateLoopInfo(l);
    EXPECT_EQ(Hopt_ExtendedLoop(l)->LengthConst.valid, 0);
    Hopt_RestoreLoopInfo(l, saved);
    EXPECT_NE(Hopt_ExtendedLoop(l)->LengthConst.valid, 0);
    EXPECT_EQ(Hopt_ExtendedLoop(l)->ConstLength, 100);
    Hopt_FreeSavedLoopInfo(saved);
    EXPECT_EQ(Hopt_SaveLoopInfo(nullptr), nullptr);

    EXPECT_TRUE(Hopt_IsNestCandidateLoop(l));
    EXPECT_FALSE(Hopt_IsNestCandidateLoop(current_scope->RootLoop));
    Hopt_SetLoopOptSuppressed(l, 1);
    EXPECT_FALSE(Hopt_IsNestCandidateLoop(l));
    Hopt_SetLoopOptSuppressed(l, 0);

    const std::string line = std::to_string(Hopt_LoopSourceLine(l));
    const std::string other = std::to_string(Hopt_LoopSourceLine(l) + 7);
    struct Case {
        std::vector<std::string> list;
        bool named;
        int32_t value;       /* the list's number */
        int32_t directive;   /* the unroll amount it gives, -1 none */
    } const cases[] = {
        {{line + ":6"}, true, 6, 6},
        {{other + ":6", line + ":1"}, true, 1, 0},
        {{line + ":0"}, true, 0, -1},
        {{other + ":6"}, false, 0, -1},
        {{line}, false, 0, -1},
        {{line + ":"}, false, 0, -1},
        {{line + ":4x"}, false, 0, -1},
        {{"x" + line + ":4"}, false, 0, -1},
        {{}, false, 0, -1},
    };
    char** const saved_option = opt_hopt_unroll;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.empty() ? "(empty)" : c.list.back());
        std::vector<char*> texts;
        for (const std::string& e : c.list)
            texts.push_back(const_cast<char*>(e.c_str()));
        texts.push_back(nullptr);
        int32_t value = 0;
        EXPECT_EQ(Hopt_LookupListOption(l, texts.data(), 0, &value), c.named);
        if (c.named) {
            EXPECT_EQ(value, c.value);
        }
        opt_hopt_unroll = texts.data();
        int32_t amount = 0;
        EXPECT_EQ(Hopt_GetUnrollDirective(l, &amount), c.directive >= 0 ? 1 : 0);
        EXPECT_EQ(amount, c.directive);
        opt_hopt_unroll = saved_option;
    }
    EXPECT_FALSE(Hopt_LookupListOption(l, nullptr, 0, nullptr));
}

TEST_F(HoptFramework, AnInitializerTreePrintsAsItsText)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ILNode* tree = op(IL_ADD, k(2), k(3));
    Hopt_PrintInitTree(f, tree);
    std::rewind(f);
    char text[64] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), Hopt_TreeText(tree));
    EXPECT_EQ(Hopt_GetPermutationMatrix(), nullptr);
}

} // namespace

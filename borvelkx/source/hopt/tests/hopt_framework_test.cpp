/* The loop optimizer's framework services on hand-built loops: copies of a
 * loop's records, list options, the block merges, node and array queries and
 * the initializer print.  The loops are "A>B B>C B>X C>B" (the test at the
 * top in B, the body and update in C) unless a case says otherwise. */
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "MEM/mem_mgr.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_fusion.h"
#include "hopt/hopt_unroll_jam.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "hopt/hopt_loops.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_unroll_rules.h"
#include "hopt/hopt_veclib.h"
#include "ANALYZE/LOOP/int_matrix.h"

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
        {{line + "=6"}, true, 6, 6},
        {{other + "=6", line + "=1"}, true, 1, 0},
        {{line + "=0"}, true, 0, -1},
        {{other + "=6"}, false, 0, -1},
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

    /* an element that is not <line>=<n> is refused with its position in the
     * value as written, also after the element that names the loop */
    struct Bad {
        std::vector<std::string> list;
        int32_t position;
    } const bad[] = {
        {{line}, 0},
        {{line + "="}, 0},
        {{line + "=4x"}, 0},
        {{line + ":4"}, 0},
        {{"x" + line + "=4"}, 0},
        {{"=4"}, 0},
        {{line + "=99999999999"}, 0},
        {{other + "=6", line + "="}, (int32_t)other.size() + 3},
        {{line + "=6", "7=x"}, (int32_t)line.size() + 3},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.list.back());
        std::vector<char*> texts;
        for (const std::string& e : c.list)
            texts.push_back(const_cast<char*>(e.c_str()));
        texts.push_back(nullptr);
        const std::string expected = "<hopt>[^0-9]*" + std::to_string(c.position) + "[^0-9]";
        EXPECT_DEATH(Hopt_LookupListOption(l, texts.data(), 0, nullptr), expected);
    }
}

/* t is set before it is read in every iteration; s carries a value from
 * one iteration to the next; u is read after the loop; w is read before it
 * is set in the block */
TEST_F(HoptFramework, AScalarSetFirstInEveryIterationAndDeadAfterIsPrivate)
{
    graph("A>B B>C B>X C>B");
    put('A', set('i', k(0)));
    put('B', test(t('i'), COND_LT, k(10)));
    put('C', set('t', op(IL_MUL, t('i'), k(2))));
    put('C', set('s', op(IL_ADD, t('s'), t('t'))));
    put('C', set('u', t('t')));
    put('C', set('v', t('w')));
    put('C', set('w', t('i')));
    put('C', set('i', op(IL_ADD, t('i'), k(1))));
    put('X', set('r', op(IL_ADD, t('s'), t('u'))));
    analyse();
    struct Case {
        char var;
        bool privatizable;
    } const cases[] = {{'t', true}, {'s', false}, {'u', false}, {'w', false}, {'i', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.var));
        const RefBlock* rb = Get_RefBlock_In_BBlock(block('C'), obj(c.var));
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(Hopt_IsPrivatizableInLoop(rb, loop()), c.privatizable);
    }
    /* the RefBlock must lie in the loop */
    EXPECT_FALSE(Hopt_IsPrivatizableInLoop(Get_RefBlock_In_BBlock(block('X'), obj('r')), loop()));
    EXPECT_FALSE(Hopt_IsPrivatizableInLoop(nullptr, loop()));
    /* nothing but an array element along the loop */
    EXPECT_FALSE(Hopt_IsLoopIndexedArrayElement(t('t'), loop()));
    EXPECT_FALSE(Hopt_IsLoopIndexedArrayElement(nullptr, loop()));
}

/* x = a[i] / c, y = 1.0 / x, z = pow(c, x), w = (x / c) + c over doubles:
 * x and y change in the loop, c does not */
TEST_F(HoptFramework, DivisionsReciprocalsAndPowersAsTheirOptionsSelect)
{
    auto d = [](char c) {
        ILNode* n = typed(IL_TEMP, ATTR_FLOAT_8);
        IL_SetWord32(n, IL_WORD_TEMP, 2000 + c);
        return n;
    };
    auto let = [&](char c, ILNode* value) { return IrFixture::binary(IL_ASSIGN, d(c), value); };
    graph("A>B B>C B>X C>B");
    put('A', set('i', k(0)));
    put('B', test(t('i'), COND_LT, k(10)));
    ILNode* conv = op(IL_CONV, t('i'), nullptr, ATTR_FLOAT_8);
    ILNode* x = op(IL_DIV, conv, d('c'), ATTR_FLOAT_8);
    put('C', let('x', x));
    ILNode* y = op(IL_DIV, f(1.0, ATTR_FLOAT_8), d('x'), ATTR_FLOAT_8);
    put('C', let('y', y));
    ILNode* z = op(IL_POW, d('c'), d('x'), ATTR_FLOAT_8);
    put('C', let('z', z));
    ILNode* inner = op(IL_DIV, d('x'), d('c'), ATTR_FLOAT_8);
    put('C', let('w', op(IL_ADD, inner, d('c'), ATTR_FLOAT_8)));
    ILNode* sum = op(IL_ADD, d('x'), d('c'), ATTR_FLOAT_8);
    put('C', let('v', sum));
    put('C', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    const int32_t saved[] = {opt_hopt_vec_lib_div, opt_hopt_vec_lib_recp, opt_hopt_vec_lib_pow};
    struct Case {
        const char* name;
        ILNode* node;
        int32_t div, recp, pow; /* the options */
        bool classified;
        ILNode* first;
        ILNode* second;
        int32_t first_vector, second_vector, statement;
    } const cases[] = {
        {"division", x, 1, 0, 0, true, conv, IL_Op(x, 2), 1, 0, 1},
        {"division, option off", x, 0, 1, 1, false, nullptr, nullptr, 0, 0, 0},
        {"reciprocal", y, 0, 1, 0, true, IL_Op(y, 2), nullptr, 1, 0, 1},
        {"reciprocal is no division", y, 1, 0, 0, false, nullptr, nullptr, 0, 0, 0},
        {"power", z, 0, 0, 1, true, IL_Op(z, 1), IL_Op(z, 2), 0, 1, 1},
        {"inside an expression", inner, 1, 0, 0, true, IL_Op(inner, 1), IL_Op(inner, 2), 1, 0, 0},
        {"a sum", sum, 1, 1, 1, false, nullptr, nullptr, 0, 0, 0},
        {"an integer", IL_Op(conv, 1), 1, 1, 1, false, nullptr, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_hopt_vec_lib_div = c.div;
        opt_hopt_vec_lib_recp = c.recp;
        opt_hopt_vec_lib_pow = c.pow;
        HoptVecLibOperation parts {};
        parts.statement_form = 7;
        EXPECT_EQ(Hopt_ClassifyVecLibOperation(c.node, loop(), &parts), c.classified);
        EXPECT_EQ(parts.first, c.first);
        EXPECT_EQ(parts.second, c.second);
        EXPECT_EQ(parts.first_is_vector, c.first_vector);
        EXPECT_EQ(parts.second_is_vector, c.second_vector);
        EXPECT_EQ(parts.statement_form, c.statement);
    }
    opt_hopt_vec_lib_div = saved[0];
    opt_hopt_vec_lib_recp = saved[1];
    opt_hopt_vec_lib_pow = saved[2];
}

/* The adjacent pairs the fusion tests below build:
 * i = 0; loop { a = a + i; i++; }  j = 0; loop { b = b + j; j++; }  r = a + b;
 * with one thing changed a case at a time. */
struct FusionCase {
    const char* name;
    int64_t second_limit;
    bool reads_a;  /* the second body reads what the first writes */
    bool j_after;  /* j is read after the second loop */
    bool between;  /* another statement stands beside the second's initialization */
    bool fused;
    bool reads_i;  /* the second body reads i, past the first loop */
};

/* The cases, the second loop running other_limit times in the one that
 * changes its trip count. */
std::vector<FusionCase> fusion_cases(int64_t other_limit)
{
    return {
        {"fused", 10, false, false, false, true, false},
        {"other trip count", other_limit, false, false, false, false, false},
        {"dependent bodies", 10, true, false, false, false, false},
        {"second control variable live after", 10, false, true, false, false, false},
        {"not adjacent", 10, false, false, true, false, false},
        {"first control variable read past its loop", 10, false, false, false, false, true},
    };
}

struct HoptFusion : HoptFramework {
    /* b = b + j, or what the case reads instead of j */
    ILNode* second_body(const FusionCase& c)
    {
        return set('b', op(IL_ADD, t('b'), c.reads_a ? t('a') : c.reads_i ? t('i') : t('j')));
    }
    /* r = a + b, or a + j where j is read after the loops */
    ILNode* after(const FusionCase& c) { return set('r', op(IL_ADD, t('a'), c.j_after ? t('j') : t('b'))); }

    /* Analyses the pair and fuses it as far as the case allows.  The first
     * body, in block body, holds body_stmts statements; fused, it holds the
     * second body's statement second from its start, the first's update
     * update_from_end from its end, and leaves for X, block gone no longer
     * reached. */
    void check_fusion(const FusionCase& c, char body, int32_t body_stmts, int32_t update_from_end, char gone)
    {
        analyse();
        Loop* first = loop();
        ASSERT_NE(first, nullptr);
        Loop* second = first->NextLoop;
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Hopt_CanFuseLoops(first, second), c.fused);
        EXPECT_EQ(Hopt_FuseAdjacentNests(first, second), c.fused ? 1 : 0);
        if (!c.fused) {
            EXPECT_EQ(Hopt_CountStmtsInBBlock(block(body)), body_stmts);
            return;
        }
        /* the second body reads i, ahead of i's update */
        ASSERT_EQ(Hopt_CountStmtsInBBlock(block(body)), body_stmts + 1);
        EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromStart(block(body), 2)),
                  Hopt_TreeText(set('b', op(IL_ADD, t('b'), t('i')))));
        EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromEnd(block(body), update_from_end)),
                  Hopt_TreeText(set('i', op(IL_ADD, t('i'), k(1)))));
        /* the fused loop leaves for where the second left to */
        const BBlock* out = Hopt_GetLoopExitBBlock(loop());
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out == block('X') || (BBlock_NumSucc(out) == 1 && out->HeadSuccList->BBlock_ == block('X')));
        EXPECT_EQ(BBlock_NumPred(block(gone)), 0);
        ASSERT_NE(loop(), nullptr);
        EXPECT_EQ(loop()->NextLoop, nullptr);
    }
};

/* The pair tested at their bottom, their guards folded away, with an
 * empty block on either side of the second's initialization; the test
 * follows the update in the first body, and the blocks between the loops
 * are not reached any more once fused. */
TEST_F(HoptFusion, AdjacentLoopsTestedAtTheirBottomAreFused)
{
    for (const FusionCase& c : fusion_cases(11)) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>B B>C C>D D>E E>F F>F F>X");
        put('A', set('i', k(0)));
        put('B', set('a', op(IL_ADD, t('a'), t('i'))));
        put('B', set('i', op(IL_ADD, t('i'), k(1))));
        put('B', test(t('i'), COND_LT, k(10)));
        put('D', set('j', k(0)));
        if (c.between)
            put('D', set('q', k(3)));
        put('F', second_body(c));
        put('F', set('j', op(IL_ADD, t('j'), k(1))));
        put('F', test(t('j'), COND_LT, k(c.second_limit)));
        put('X', after(c));
        check_fusion(c, 'B', 3, 2, 'C');
    }
}

/* The pair tested at their top (for loops); the second is not reached any
 * more once fused, and the fused loop keeps the form of a do loop. */
TEST_F(HoptFusion, AdjacentIndependentLoopsOfOneTripAreFused)
{
    for (const FusionCase& c : fusion_cases(9)) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>D C>B D>E E>F E>X F>E");
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(10)));
        put('C', set('a', op(IL_ADD, t('a'), t('i'))));
        put('C', set('i', op(IL_ADD, t('i'), k(1))));
        if (c.between)
            put('D', set('q', k(3)));
        put('D', set('j', k(0)));
        put('E', test(t('j'), COND_LT, k(c.second_limit)));
        put('F', second_body(c));
        put('F', set('j', op(IL_ADD, t('j'), k(1))));
        put('X', after(c));
        check_fusion(c, 'C', 2, 1, 'D');
        if (c.fused && !HasFatalFailure()) {
            EXPECT_TRUE(Hopt_IsDoFormLoop(loop()));
        }
    }
}

/* for (i = 0; i < 4; i++) for (j = 0; j < 3; j++) a = a + i * j;
 * for (m = 0; m < 4; m++) for (j = 0; j < 3; j++) b = b + m + j;
 * fused at both levels: the second inner body reads i and runs in the
 * first inner loop; a second nest of another trip, a second body that
 * reads a, or a second inner limit that reads m fuse nothing */
TEST_F(HoptFramework, AdjacentPerfectNestsAreFusedLevelByLevel)
{
    struct Case {
        const char* name;
        int64_t outer_limit, inner_limit;
        bool reads_a, inner_reads_m;
        int32_t levels;
    } const cases[] = {
        {"both levels", 4, 3, false, false, 2},
        {"the outer level only", 4, 5, false, false, 1},
        {"other outer trip", 5, 3, false, false, 0},
        {"dependent bodies", 4, 3, true, false, 0},
        {"a triangular second nest", 4, 3, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>G C>D D>E D>F E>D F>B G>H H>I H>X I>J J>K J>L K>J L>H");
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(4)));
        put('C', set('j', k(0)));
        put('D', test(t('j'), COND_LT, k(3)));
        put('E', set('a', op(IL_ADD, t('a'), op(IL_MUL, t('i'), t('j')))));
        put('E', set('j', op(IL_ADD, t('j'), k(1))));
        put('F', set('i', op(IL_ADD, t('i'), k(1))));
        put('G', set('m', k(0)));
        put('H', test(t('m'), COND_LT, k(c.outer_limit)));
        put('I', set('j', k(0)));
        put('J', test(t('j'), COND_LT, c.inner_reads_m ? t('m') : k(c.inner_limit)));
        put('K', set('b', op(IL_ADD, t('b'), op(IL_ADD, c.reads_a ? t('a') : t('m'), t('j')))));
        put('K', set('j', op(IL_ADD, t('j'), k(1))));
        put('L', set('m', op(IL_ADD, t('m'), k(1))));
        put('X', set('r', op(IL_ADD, t('a'), t('b'))));
        analyse();
        Loop* first = loop();
        Loop* second = first->NextLoop;
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Hopt_FuseAdjacentNests(first, second), c.levels);
        if (c.levels == 0) {
            EXPECT_EQ(Hopt_CountStmtsInBBlock(block('K')), 2);
            EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromEnd(block('L'), 1)),
                      Hopt_TreeText(set('m', op(IL_ADD, t('m'), k(1)))));
            continue;
        }
        /* one nest left, the second's outer update gone, the first's at
         * the end of the fused body */
        ASSERT_NE(loop(), nullptr);
        EXPECT_EQ(loop()->NextLoop, nullptr);
        EXPECT_TRUE(Hopt_IsDoFormLoop(loop()));
        EXPECT_EQ(Hopt_TreeText(Hopt_GetLoopUpdateStmt(loop())), Hopt_TreeText(set('i', op(IL_ADD, t('i'), k(1)))));
        const BBlock* kb = c.levels == 2 ? block('E') : block('K');
        const std::string second_body = Hopt_TreeText(set('b', op(IL_ADD, t('b'), op(IL_ADD, t('i'), t('j')))));
        bool found = false;
        for (ILNode* head : IL_Stmts(kb))
            found = found || Hopt_TreeText(IL_Op(head, 1)) == second_body;
        EXPECT_TRUE(found) << "b = b + (i + j) in the fused inner body";
        int32_t inner = 0;
        for (const Loop* l = loop()->FirstChildLoop; l; l = l->NextLoop)
            ++inner;
        EXPECT_EQ(inner, c.levels == 2 ? 1 : 2);
    }
}

/* for (i = 0; i < 4; i++) for (j = 0; j < 3; j++) { t = i * 10 + j; s = s + t; }
 * unrolled and jammed, t a scalar of each copy's own; a trip the copies do
 * not divide leaves its last iterations to a copy of the nest behind, and a
 * statement in front of the inner loop is repeated there per copy */
TEST_F(HoptFramework, AnOuterLoopIsUnrolledAndJammedIntoItsInnerLoop)
{
    struct Case {
        const char* name;
        int32_t copies;
        bool triangular; /* the inner limit reads i */
        bool extra;      /* another statement in front of the inner loop */
        bool t_after;    /* t is read after the nest */
        bool done;
        int64_t outer_trip; /* of the unrolled loop */
    } const cases[] = {
        {"twice", 2, false, false, false, true, 2},
        {"copies not dividing the trip", 3, false, false, false, true, 1},
        {"one copy", 1, false, false, false, false, 0},
        {"more copies than iterations", 5, false, false, false, false, 0},
        {"triangular nest", 2, true, false, false, false, 0},
        {"not perfect", 2, false, true, false, true, 2},
        {"the scalar live after", 2, false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>D D>E D>F E>D F>B");
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(4)));
        if (c.extra)
            put('C', set('q', op(IL_ADD, t('q'), t('i'))));
        put('C', set('j', k(0)));
        put('D', test(t('j'), COND_LT, c.triangular ? t('i') : k(3)));
        put('E', set('t', op(IL_ADD, op(IL_MUL, t('i'), k(10)), t('j'))));
        put('E', set('s', op(IL_ADD, t('s'), t('t'))));
        put('E', set('j', op(IL_ADD, t('j'), k(1))));
        put('F', set('i', op(IL_ADD, t('i'), k(1))));
        put('X', set('r', c.t_after ? t('t') : t('s')));
        analyse();
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        const std::vector<Object*> scalars = {obj('t')};
        EXPECT_EQ(Hopt_UnrollAndJamLoop(loop(), c.copies, scalars), c.done);
        if (!c.done) {
            EXPECT_EQ(Hopt_CountStmtsInBBlock(block('E')), 3);
            continue;
        }
        /* two statements per copy, then the update */
        ASSERT_EQ(Hopt_CountStmtsInBBlock(block('E')), 2 * c.copies + 1);
        ILNode* left = nullptr;
        ILNode* right = nullptr;
        ASSERT_TRUE(Hopt_GetAssignOperands(Hopt_GetNthStmtFromStart(block('E'), 3), &left, &right));
        EXPECT_EQ(Hopt_TreeText(right), Hopt_TreeText(op(IL_ADD, op(IL_MUL, op(IL_ADD, t('i'), k(1)), k(10)), t('j'))));
        EXPECT_NE(Hopt_TreeText(left), Hopt_TreeText(t('t')));
        ILNode* sum_left = nullptr;
        ILNode* sum = nullptr;
        ASSERT_TRUE(Hopt_GetAssignOperands(Hopt_GetNthStmtFromStart(block('E'), 4), &sum_left, &sum));
        EXPECT_EQ(Hopt_TreeText(sum), Hopt_TreeText(op(IL_ADD, t('s'), left)));
        EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromEnd(block('E'), 1)), Hopt_TreeText(set('j', op(IL_ADD, t('j'), k(1)))));
        EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromEnd(block('F'), 1)),
                  Hopt_TreeText(set('i', op(IL_ADD, t('i'), k(c.copies)))));
        if (c.extra) {
            /* q = q + i, then q = q + (i + 1), in front of the inner loop */
            ASSERT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3);
            EXPECT_EQ(Hopt_TreeText(Hopt_GetNthStmtFromStart(block('C'), 2)),
                      Hopt_TreeText(set('q', op(IL_ADD, t('q'), op(IL_ADD, t('i'), k(1))))));
        }
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        EXPECT_EQ(Hopt_GetConstLoopLength(loop()), c.outer_trip);
        /* the remainder: a nest of its own behind, with the original body */
        const Loop* rest = loop()->NextLoop;
        EXPECT_EQ(rest != nullptr, c.outer_trip * c.copies != 4);
    }
}

/* a[sub] with its subscript vector made by hand: along the loop, constant,
 * unknown; and an array whose dimension is adjustable */
TEST_F(HoptFramework, AnArrayElementIndexedAlongTheLoop)
{
    counted(10);
    MemSection* saved = SNF_Vector_Mem;
    CreateMemSection(&SNF_Vector_Mem, "&HoptFrameworkSNF");
    ArrayDict fixed{}, adjustable{};
    fixed.NumOfDims = adjustable.NumOfDims = 1;
    adjustable.Dims[0].Flags = 2;
    DictSymbol a{};
    a.TypeInfo |= TI_IS_ARRAY;
    Object array{};
    array.Kind = OBJ_ARRAY;
    array.Symbol = &a;
    RefPoint point{};
    point.Object = &array;
    ILNode* ref = IL_NewNode(IL_OPT_ID);
    IL_SetWordPtr(ref, IL_WORD_REFPOINT, &point);
    ILNode* element = IL_NewNode(IL_SUBSCRIPT_INDEX);
    IL_SetOperand(element, 1, k(0));
    IL_SetOperand(element, 3, ref);
    auto vector_of = [](ENF* e) {
        SNF_Vector* v = Create_SNF_Vector(1);
        v->Element[0] = e;
        return v;
    };
    struct Case {
        const char* name;
        const ArrayDict* shape;
        SNF_Vector* subscripts;
        bool along;
    } const cases[] = {
        {"a[i]", &fixed, vector_of(ENF_Of_Loop_Index(loop())), true},
        {"a[3]", &fixed, vector_of(Create_ENF_Constant(3)), false},
        {"a[?]", &fixed, vector_of(ENF_Unknown), false},
        {"no vector", &fixed, nullptr, false},
        {"adjustable a[i]", &adjustable, vector_of(ENF_Of_Loop_Index(loop())), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.Array = const_cast<ArrayDict*>(c.shape);
        point.SNF_Vector = c.subscripts;
        EXPECT_EQ(Hopt_IsLoopIndexedArrayElement(element, loop()), c.along);
    }
    DeleteMemSection(SNF_Vector_Mem);
    SNF_Vector_Mem = saved;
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

/* an access's memory reference tells how it reaches memory behind the
 * access, only under hopt,access_method_dump */
TEST_F(HoptFramework, AnAccessPrintsItsAccessMethodUnderItsDumpOption)
{
    const int32_t saved = opt_hopt_access_method_dump;
    RefPoint point{};
    ILNode* ref = IL_NewNode(IL_OPT_TEMP);
    IL_SetWordPtr(ref, IL_WORD_REFPOINT, &point);
    point.SymbolWord = 1000 + 'm';
    ILNode* access = op(IL_INDIRECT, t('p'));
    IL_SetOperand(access, 3, ref);
    ILNode* sum = op(IL_ADD, access, k(1));
    struct Case {
        const char* name;
        bool option;
        uint32_t method;
        int16_t id, length;
        const char* text;
    } const cases[] = {
        {"option off", false, 1, 2, 4, "(*t1112 + 1)"},
        {"no method", true, 0, 0, 0, "(*t1112 + 1)"},
        {"L1 load", true, 1, 0, 0, "(*t1112[L1_Ld] + 1)"},
        {"modulo-scheduled load with its number", true, 3, 2, 0, "(*t1112[MS_Ld,ID:2] + 1)"},
        {"modulo-scheduled preload with its length", true, 5, 0, 8, "(*t1112[MS_PreLd,Len8] + 1)"},
        {"prefetch load, number and length", true, 9, -3, 4, "(*t1112[L1_PreF-Ld,ID:-3,Len4] + 1)"},
        {"the bits above the tenth are not the method's", true, 0x409, 0, 0, "(*t1112[L1_PreF-Ld] + 1)"},
        {"a method without a name", true, 0x89, 0, 0, "(*t1112[0x89] + 1)"},
        {"a number without a method", true, 0, 7, 0, "(*t1112[ID:7] + 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_hopt_access_method_dump = c.option;
        point.AccessMethod = c.method;
        point.AccessId = c.id;
        point.AccessLength = c.length;
        EXPECT_EQ(Hopt_TreeText(sum), c.text);
    }
    /* the pointer operand is a value, not the access's memory reference */
    point.AccessMethod = 1;
    opt_hopt_access_method_dump = 1;
    IL_SetOperand(access, 3, nullptr);
    EXPECT_EQ(Hopt_TreeText(op(IL_INDIRECT, ref)), "*t1109");
    opt_hopt_access_method_dump = saved;
}

} // namespace

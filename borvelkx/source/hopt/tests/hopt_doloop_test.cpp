/* DO-loop recognition, steps and trip counts on hand-built loops, and what
 * post-test conversion makes of their zero-trip guard.  The loops are
 * "A>B B>C B>X C>B" (the test at the top in B, the body and update in C)
 * unless a case says otherwise; i, n and s are int temporaries. */
#include <functional>
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "BackMain/hash_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_induction.h"
#include "hopt/hopt_forward.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "hopt/hopt_posttest.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "platform/mbcs.h"

namespace {

struct DoLoopForm : DflowFixture, MoptTreeBuilders {
    /* i = i + k, i = i - k */
    static ILNode* step(char c, int kind, int64_t k) { return set(c, op(kind, t(c), MoptTreeBuilders::k(k))); }
    void put(char b, ILNode* s) { statement_tree(b, s); }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* for (i = init; i condition limit; i += step) s = s + i; */
    void counted(int64_t init, int32_t condition, int64_t limit, int kind, int64_t by)
    {
        graph("A>B B>C B>X C>B");
        put('A', set('i', k(init)));
        put('B', test(t('i'), condition, k(limit)));
        put('C', set('s', op(IL_ADD, t('s'), t('i'))));
        put('C', step('i', kind, by));
        analyse();
    }
};

TEST_F(DoLoopForm, ForUpToAHundredHasConstantTripAHundred)
{
    counted(0, COND_LT, 100, IL_ADD, 1);
    Loop* l = loop();
    ASSERT_TRUE(Hopt_IsDoFormLoop(l));
    EXPECT_TRUE(Hopt_IsPretestDoLoop(l));
    EXPECT_TRUE(Hopt_IsSimpleInductionLoop(l));
    EXPECT_EQ(Hopt_GetLoopControlVar(l), obj('i'));
    EXPECT_TRUE(Hopt_CheckLoopControlVarUse(l));
    EXPECT_EQ(Hopt_GetLoopTestStmt(l), Hopt_GetNthStmtFromEnd(block('B'), 1));
    EXPECT_EQ(Hopt_GetLoopUpdateStmt(l), Hopt_GetNthStmtFromEnd(block('C'), 1));
    EXPECT_EQ(Hopt_GetLoopInitStmt(l), Hopt_GetNthStmtFromEnd(block('A'), 1));
    EXPECT_EQ(Hopt_TreeText(Hopt_GetLoopInitialValue(l)), "0");
    EXPECT_TRUE(Hopt_IsInitialValueInvariant(l));
    int64_t s = 0;
    EXPECT_TRUE(Hopt_GetLoopConstStep(l, &s));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(Hopt_GetLoopTerminationCond(l), 0);
    EXPECT_EQ(Hopt_TreeText(Hopt_GetLoopTerminationTest(l)), "100");
    HoptLoopTest parts{};
    EXPECT_EQ(Hopt_AnalyzeLoopTerminationTest(l, &parts), 1);
    EXPECT_EQ(parts.condition, COND_LT);
    EXPECT_EQ(Hopt_TreeText(Hopt_MakeLoopLimitExp(l, 0)), "99");
    ASSERT_TRUE(Hopt_IsLoopLengthConst(l));
    EXPECT_EQ(Hopt_GetConstLoopLength(l), 100);
    EXPECT_TRUE(Hopt_IsLoopLengthComputable(l));
    EXPECT_FALSE(Hopt_IsMultiBlockLoop(l) && !Hopt_IsBBlockInLoop(block('C'), l));
    EXPECT_EQ(Hopt_GetLoopEntryBBlock(l), block('A'));
}

TEST_F(DoLoopForm, StepMinusTwoFromTenToZero)
{
    counted(10, COND_GE, 0, IL_SUB, 2);
    Loop* l = loop();
    ASSERT_TRUE(Hopt_IsDoFormLoop(l));
    int64_t s = 0;
    EXPECT_TRUE(Hopt_GetLoopConstStep(l, &s));
    EXPECT_EQ(s, -2);
    int32_t subtracts = 0;
    EXPECT_EQ(Hopt_TreeText(Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(l), &subtracts)), "2");
    EXPECT_EQ(subtracts, 1);
    EXPECT_EQ(Hopt_GetLoopTerminationCond(l), 1);
    /* 10, 8, 6, 4, 2, 0 */
    EXPECT_EQ(Hopt_GetConstLoopLength(l), 6);
    /* (limit - init + step) / step on an unknown start n */
    const std::string count = "(((0 - t" + std::to_string(1000 + 'n') + ") + -2) / -2)";
    EXPECT_EQ(Hopt_TreeText(Hopt_MakeLoopCountExp(l, t('n'), 0, 0)), count);
    EXPECT_EQ(Hopt_TreeText(Hopt_MakeLoopCountExp(l, t('n'), HOPT_COUNT_AT_LEAST_ZERO, 0)), "max(" + count + ", 0)");
}

TEST_F(DoLoopForm, TripCountsOfTheTestForms)
{
    struct Case {
        const char* name;
        int64_t init;
        int32_t condition;
        int64_t limit;
        int kind;
        int64_t by;
        int64_t trips; /* -1: not constant */
    } const cases[] = {
        {"i <= 9 by 1", 0, COND_LE, 9, IL_ADD, 1, 10},
        {"i < 10 by 3", 0, COND_LT, 10, IL_ADD, 3, 4},
        {"i > 0 by -2 from 10", 10, COND_GT, 0, IL_SUB, 2, 5},
        {"never entered", 5, COND_LT, 0, IL_ADD, 1, 0},
        {"to the largest int", 0, COND_LE, 2147483647, IL_ADD, 1, -1},
        {"stepping away from the limit", 0, COND_LT, 10, IL_SUB, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        counted(c.init, c.condition, c.limit, c.kind, c.by);
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        EXPECT_EQ(Hopt_IsLoopLengthConst(loop()), c.trips >= 0);
        if (c.trips >= 0) {
            EXPECT_EQ(Hopt_GetConstLoopLength(loop()), c.trips);
        }
    }
}

TEST_F(DoLoopForm, LoopsWithoutDoForm)
{
    struct Case {
        const char* name;
        std::function<void(DoLoopForm&)> build;
    } const cases[] = {
        {"update is not a step", [](DoLoopForm& f) { f.put('C', f.set('i', op(IL_MUL, t('i'), k(2)))); }},
        {"two updates",
         [](DoLoopForm& f) {
             f.put('C', f.step('i', IL_ADD, 1));
             f.put('C', f.step('i', IL_ADD, 1));
         }},
        {"limit changes in the loop",
         [](DoLoopForm& f) {
             f.put('C', f.step('i', IL_ADD, 1));
             f.put('C', f.step('n', IL_ADD, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, t('n')));
        c.build(*this);
        analyse();
        EXPECT_FALSE(Hopt_IsDoFormLoop(loop()));
        EXPECT_EQ(Hopt_GetLoopControlVar(loop()), nullptr);
        EXPECT_FALSE(Hopt_IsLoopLengthConst(loop()));
    }
    /* without the initialization in front */
    TearDown();
    named.clear();
    SetUp();
    graph("A>B B>C B>X C>B");
    put('B', test(t('i'), COND_LT, k(10)));
    put('C', step('i', IL_ADD, 1));
    analyse();
    EXPECT_FALSE(Hopt_IsDoFormLoop(loop()));
}

TEST_F(DoLoopForm, ATestAtTheBottomRunsTheBodyOnce)
{
    graph("A>B B>B B>X");
    put('A', set('i', k(0)));
    put('B', step('i', IL_ADD, 1));
    put('B', test(t('i'), COND_LT, k(0)));
    analyse();
    ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
    EXPECT_FALSE(Hopt_IsPretestDoLoop(loop()));
    EXPECT_EQ(Hopt_GetConstLoopLength(loop()), 1);
}

TEST_F(DoLoopForm, TheCacheHoldsUntilInvalidated)
{
    counted(0, COND_LT, 100, IL_ADD, 1);
    Loop* l = loop();
    ASSERT_TRUE(Hopt_IsLoopLengthConst(l));
    Hopt_SetLoopLengthConst(l, 0);
    EXPECT_FALSE(Hopt_IsLoopLengthConst(l));
    Hopt_InvalidateInductionInfo(l);
    EXPECT_TRUE(Hopt_IsLoopLengthConst(l));
    EXPECT_FALSE(Hopt_IsLoopOptSuppressed(l));
    Hopt_SetLoopOptSuppressed(l, 1);
    EXPECT_TRUE(Hopt_IsLoopOptSuppressed(l));
    Hopt_ResetAllLoopInfo();
    EXPECT_TRUE(Hopt_IsLoopOptSuppressed(l)); /* not a cached item */
    EXPECT_TRUE(Hopt_IsDoFormLoop(l));
}

/* post-test conversion: with post_test_only_when_no_zero_length_check only a
 * loop whose test on the initial value folds is converted; the guard of a
 * converted loop that is always entered goes */
TEST_F(DoLoopForm, ZeroTripCheckAndGuardFolding)
{
    opt_hopt_logdump_to_stdout = 1;
    opt_hopt_post_test_only_when_no_zero_length_check = 1;
    auto converted = [] {
        testing::internal::CaptureStdout();
        const int n = PostTest_Loop_Conversion();
        return std::make_pair(n, Plat_FromShiftJis(testing::internal::GetCapturedStdout()));
    };
    graph("A>B B>C B>X C>B");
    put('A', set('i', k(0)));
    put('B', test(t('i'), COND_LT, t('n')));
    put('C', step('i', IL_ADD, 1));
    analyse();
    auto [n, text] = converted();
    EXPECT_EQ(n, 0);
    EXPECT_NE(text.find("コードサイズが増えるのでループの後判定化を行わなかった。"), std::string::npos) << text;

    TearDown();
    named.clear();
    SetUp();
    opt_hopt_logdump_to_stdout = 1;
    opt_hopt_post_test_only_when_no_zero_length_check = 1;
    counted(0, COND_LT, 100, IL_ADD, 1);
    std::tie(n, text) = converted();
    EXPECT_EQ(n, 1) << text;
    /* the guard lost its test and falls into the body */
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('B')), 0);
    EXPECT_EQ(BBlock_NumSucc(block('B')), 1);
    EXPECT_EQ(Hopt_GetBBlockExitKind(block('B')), HOPT_EXIT_UNCOND);
    EXPECT_TRUE(BBlock_HasEdge(block('B'), block('C')));
    /* the new loop tests at the bottom and is still a DO loop of 100 trips */
    Loop* l = loop();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Hopt_IsDoFormLoop(l));
    EXPECT_FALSE(Hopt_IsPretestDoLoop(l));
    EXPECT_EQ(Hopt_GetConstLoopLength(l), 100);
}

} // namespace

namespace {

/* The reference questions on the statements of a counted loop. */
TEST_F(DoLoopForm, ReferencesOfTheControlVariable)
{
    counted(0, COND_LT, 100, IL_ADD, 1);
    Loop* l = loop();
    const ILNode* update = Hopt_GetLoopUpdateStmt(l);
    ASSERT_NE(update, nullptr);
    const ILNode* def = IL_Op(update, 1);
    const ILNode* use = IL_Op(IL_Op(update, 2), 1);
    EXPECT_TRUE(Hopt_IsDefNode(def));
    EXPECT_TRUE(Hopt_IsPureDefRefPoint(def));
    EXPECT_FALSE(Hopt_IsDefNode(use));
    EXPECT_EQ(Hopt_GetStmtOfRef(def), update);
    EXPECT_EQ(Hopt_GetStmtOfRef(nullptr), nullptr);
    /* C reads i twice and writes it once */
    EXPECT_EQ(Hopt_CountRefsInBBlock(obj('i'), block('C')), 3);
    EXPECT_EQ(Hopt_CountRefsInBBlock(obj('i'), block('X')), 0);
    EXPECT_FALSE(Hopt_HasDummyRefInLoop(obj('i'), l));
    EXPECT_FALSE(Hopt_HasDummyDefInLoop(obj('i'), l));
    EXPECT_TRUE(Hopt_EnsureObjectAnalyzed(obj('i')));
    EXPECT_FALSE(Hopt_IsAddressRefOutsideCall(def));
}

} // namespace

TEST_F(DoLoopForm, FirstBlockOfTheBody)
{
    struct Case {
        const char* graph;
        int header_work; /* statements in the header in front of its test */
        char header;
        char body;       /* expected first block of the body */
    } const cases[] = {
        {"A>B B>C B>X C>B", 0, 'B', 'C'},     /* test at the top */
        {"A>B B>X B>C C>D D>B", 0, 'B', 'C'}, /* the exit edge listed first */
        {"A>B B>C B>X C>B", 1, 'B', 'B'},     /* the header works before it tests */
        {"A>B B>C C>B C>X", 0, 'B', 'B'},     /* test at the bottom */
        {"A>B B>B B>X", 0, 'B', 'B'},         /* one block */
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        SetUp();
        graph(c.graph);
        for (int n = 0; n < c.header_work; ++n)
            put('B', set('s', op(IL_ADD, t('s'), k(1))));
        put('B', test(t('i'), COND_LT, k(10)));
        analyse();
        Loop* l = loop();
        ASSERT_NE(l, nullptr) << c.graph;
        EXPECT_EQ(l->LoopHeader, block(c.header)) << c.graph;
        EXPECT_EQ(Hopt_GetLoopBodyFirstBBlock(l), block(c.body)) << c.graph;
    }
}

/* "for (i = 0; i < 100; i++) { s = s + j; j = j + 3; k = k + n; m = m * 2;
 * w = 1; w = w + 1; }" with j = 5 and k = 0 in front and s used after. */
struct Induction : DoLoopForm {
    /* more statements in front of the loop (put by extra) */
    void build(const std::function<void()>& extra = nullptr)
    {
        graph("A>B B>C B>X C>B");
        put('A', set('j', k(5)));
        put('A', set('k', k(0)));
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(100)));
        put('C', set('s', op(IL_ADD, t('s'), t('j'))));
        put('C', step('j', IL_ADD, 3));
        put('C', set('k', op(IL_ADD, t('n'), t('k'))));
        put('C', set('m', op(IL_MUL, t('m'), k(2))));
        put('C', set('w', k(1)));
        put('C', step('w', IL_ADD, 1));
        put('C', step('i', IL_ADD, 1));
        put('X', set('r', t('s')));
        if (extra)
            extra();
        analyse();
    }
};

TEST_F(Induction, UpdatesDefinitionsAndLiveness)
{
    build();
    Loop* l = loop();
    ASSERT_TRUE(Hopt_IsDoFormLoop(l));
    struct Case {
        char var;
        bool induction, unique, dead;
        const char* init; /* the reaching "v = value", or null */
    } const cases[] = {
        {'j', true, true, true, "5"},
        {'k', true, true, true, "0"},
        {'i', true, true, true, "0"},
        {'s', false, true, false, nullptr}, /* its step j changes in the loop */
        {'m', false, true, true, nullptr},  /* not a sum */
        {'w', false, false, true, nullptr}, /* two definitions */
        {'n', false, false, true, nullptr}, /* not defined at all */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.var));
        ILNode* update = nullptr;
        EXPECT_EQ(Hopt_FindInductionUpdate(obj(c.var), l, &update), c.induction);
        EXPECT_EQ(update != nullptr, c.induction);
        std::vector<ILNode*> updates;
        EXPECT_EQ(Hopt_FindInductionUpdates(obj(c.var), l, &updates), c.induction);
        if (c.induction) {
            ASSERT_EQ(updates.size(), 1u);
            EXPECT_EQ(updates[0], update);
        }
        EXPECT_EQ(Hopt_HasUniqueDefInLoop(obj(c.var), l), c.unique);
        EXPECT_EQ(Hopt_IsDeadAfterLoop(obj(c.var), l), c.dead);
        ILNode* init = Hopt_GetReachingInitDef(obj(c.var), l);
        EXPECT_EQ(init ? Hopt_TreeText(IL_Op(init, 2)) : std::string("none"), c.init ? c.init : "none");
    }
    /* the list names j and k, in the order of their updates, and not i */
    std::string names;
    HoptInductionCell* list = Hopt_GetInductionVariableList(l);
    for (HoptInductionCell* c = list; c; c = c->next)
        names += c->object == obj('j') ? "j" : c->object == obj('k') ? "k" : "?";
    EXPECT_EQ(names, "jk");
    while (list) {
        HoptInductionCell* next = list->next;
        Pfi_Free(list);
        list = next;
    }
}

TEST_F(Induction, AnUpdateOutsideTheLatchIsNoInduction)
{
    /* j = j + 1 only on one arm of an if in the body */
    graph("A>B B>C B>X C>D C>E D>E E>B");
    put('A', set('i', k(0)));
    put('B', test(t('i'), COND_LT, k(10)));
    put('C', test(t('s'), COND_GT, k(0)));
    put('D', step('j', IL_ADD, 1));
    put('E', step('i', IL_ADD, 1));
    analyse();
    ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
    EXPECT_FALSE(Hopt_FindInductionUpdate(obj('j'), loop(), nullptr));
    EXPECT_TRUE(Hopt_HasUniqueDefInLoop(obj('j'), loop()));
    EXPECT_EQ(Hopt_GetInductionVariableList(loop()), nullptr);
}

/* The start of j that reaches the loop through a test in front of it
 * ("P>A P>Q Q>A": j = 5 in P or j's value from outside the function, the
 * arm Q setting j or not): the data flow's list at the end of the entry
 * block names one definition, or two, or one beside the value from
 * outside. */
TEST_F(Induction, TheStartThatReachesTheLoopIsTheOnlyDefinition)
{
    struct Case {
        const char* name;
        bool front_sets; /* P sets j */
        char arm_sets;   /* the variable the arm Q sets, or 0 */
        const char* init;
    } const cases[] = {
        {"nothing on the arm", true, 0, "5"},
        {"another variable on the arm", true, 'w', "5"},
        {"j again on the arm", true, 'j', "none"},
        {"j only on the arm", false, 'j', "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DflowFixture::TearDown();
        named.clear();
        SetUp();
        graph("P>A P>Q Q>A A>B B>C B>X C>B");
        if (c.front_sets)
            put('P', set('j', k(5)));
        put('P', test(t('n'), COND_LT, k(3)));
        if (c.arm_sets)
            put('Q', set(c.arm_sets, k(7)));
        put('A', set('i', k(0)));
        put('B', test(t('i'), COND_LT, k(100)));
        put('C', set('s', op(IL_ADD, t('s'), t('j'))));
        put('C', step('j', IL_ADD, 3));
        put('C', step('i', IL_ADD, 1));
        analyse();
        Loop* l = loop();
        ASSERT_TRUE(Hopt_IsDoFormLoop(l));
        ILNode* init = Hopt_GetReachingInitDef(obj('j'), l);
        EXPECT_EQ(init ? Hopt_TreeText(IL_Op(init, 2)) : std::string("none"), c.init);
    }
}

TEST_F(DoLoopForm, BuildersAndStatementEditing)
{
    counted(0, COND_LT, 10, IL_ADD, 1);
    BBlock* c = block('C');
    ILNode* update = Hopt_GetLoopUpdateStmt(loop());
    /* n = i + 2 before the update, m = 7 after it, z = 0 at the top,
     * q = 1 at the end of the header, before its branch */
    ILNode* sum = Hopt_MakeBinaryNode(IL_ADD, t('i'), k(2));
    EXPECT_EQ(Hopt_NodeAttrCode(sum), ATTR_SIGNED_INT_4);
    Hopt_InsertStmtBefore(Hopt_MakeBinaryNode(IL_ASSIGN, t('n'), sum), update);
    Hopt_InsertStmtAfter(Hopt_MakeBinaryNode(IL_ASSIGN, t('m'), k(7)), update);
    Hopt_PrependStmtToBBlock(Hopt_MakeBinaryNode(IL_ASSIGN, t('z'), k(0)), c);
    Hopt_AppendStmtToBBlock(Hopt_MakeBinaryNode(IL_ASSIGN, t('q'), k(1)), block('B'));
    auto texts = [](const BBlock* b) {
        std::string out;
        for (ILNode* head : IL_Stmts(b))
            out += Hopt_TreeText(IL_Op(head, 1)) + ";";
        return out;
    };
    const std::string i = "t" + std::to_string(1000 + 'i');
    auto v = [](char x) { return "t" + std::to_string(1000 + x); };
    EXPECT_EQ(texts(c), v('z') + " = 0;" + v('s') + " = (" + v('s') + " + " + i + ");" + v('n') + " = (" + i +
                            " + 2);" + i + " = (" + i + " + 1);" + v('m') + " = 7;");
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('B')), 2);
    EXPECT_EQ(IL_Kind(BBlock_GetEndStmt(block('B'), 0)), IL_IF);
    /* an assignment made to an Object gets its value folded and simplified */
    ILNode* made = Hopt_MakeAssignToObject(obj('m'), Hopt_MakeBinaryNode(IL_ADD, k(3), k(4)));
    EXPECT_EQ(Hopt_TreeText(IL_Op(made, 2)), "7");
    IL_FreeTree(made);

    /* the test's parts, then its limit replaced without and with freeing */
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    int32_t condition = -1;
    ASSERT_TRUE(Hopt_DecomposeIfCondition(Hopt_GetLoopTestStmt(loop()), &a, &b, &condition));
    EXPECT_EQ(condition, COND_LT);
    EXPECT_EQ(Hopt_TreeText(b), "10");
    ILNode* limit = k(20);
    Hopt_ReplaceNode(b, limit, 0);
    EXPECT_EQ(IL_Parent(b), nullptr);
    IL_FreeTree(b);
    Hopt_ReplaceNode(limit, k(30), 1);
    EXPECT_EQ(Hopt_TreeText(Hopt_GetIfCondition(Hopt_GetLoopTestStmt(loop()))), "(" + i + " < 30)");
    ILNode* comp = Hopt_MakeCompNode(t('i'), k(4), COND_EQ);
    EXPECT_EQ(Hopt_TreeText(comp), "(" + i + " == 4)");
    EXPECT_FALSE(Hopt_GetAssignOperands(comp, &a, &b));

    /* removing the statement put at the top */
    Hopt_RemoveStmt(IL_Op(IL_ListFirst(c->Stmt), 1));
    EXPECT_EQ(Hopt_CountStmtsInBBlock(c), 4);
    EXPECT_TRUE(Hopt_HasPredEdgeOfKind(block('C'), block('B'), Hopt_GetEdgeBetween(block('B'), block('C'))->Kind));
    EXPECT_FALSE(Hopt_HasPredEdgeOfKind(block('X'), block('C'), EDGE_UNCOND));
    EXPECT_DEATH(Hopt_MakeBinaryNode(IL_ADD, t('i'), k(1, ATTR_SIGNED_INT_2)), "");
}

TEST_F(DoLoopForm, ForwardSubstitutionAndItsUndo)
{
    auto v = [](char x) { return "t" + std::to_string(1000 + x); };
    auto texts = [](const BBlock* b) {
        std::string out;
        for (ILNode* head : IL_Stmts(b))
            out += Hopt_TreeText(IL_Op(head, 1)) + ";";
        return out;
    };
    /* C: u = i + 2; s = s + u; i = i + 1, with s used after the loop; one
     * more "q = u" (or "u = 0" for define) at the end of a block, or at the
     * top of the header */
    auto build = [&](char where, bool define) {
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        ILNode* extra = define ? set('u', k(0)) : set('q', t('u'));
        put('A', set('i', k(0)));
        if (where == 'B')
            put('B', extra);
        put('B', test(t('i'), COND_LT, k(10)));
        put('C', set('u', op(IL_ADD, t('i'), k(2))));
        put('C', set('s', op(IL_ADD, t('s'), t('u'))));
        put('C', step('i', IL_ADD, 1));
        put('X', set('r', t('s')));
        if (where == 'C' || where == 'X')
            put(where, extra);
        else if (where != 'B')
            IL_FreeTree(extra);
        analyse();
    };
    build('-', false);
    const std::string before = texts(block('C'));
    ILNode* assign = IL_Op(IL_ListFirst(block('C')->Stmt), 1);
    HoptSubstHead* records = Forward_Substitution(assign, loop());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->kind, HOPT_SUBST_FORWARD);
    EXPECT_EQ(records->next, nullptr);
    EXPECT_EQ(texts(block('C')), v('s') + " = (" + v('s') + " + (" + v('i') + " + 2));" + v('i') + " = (" + v('i') +
                                     " + 1);");
    Hopt_UndoForwardSubstitution(reinterpret_cast<HoptForwardRecord*>(records));
    EXPECT_EQ(texts(block('C')), before);

    struct Case {
        const char* name;
        char where;
        bool define;
    } const refused[] = {
        {"used after the loop", 'X', false},
        {"used in the header before it", 'B', false},
        {"a second definition", 'C', true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        build(c.where, c.define);
        ILNode* first = IL_Op(IL_ListFirst(block('C')->Stmt), 1);
        const std::string unchanged = texts(block('C'));
        EXPECT_EQ(Forward_Substitution(first, loop()), nullptr);
        EXPECT_EQ(texts(block('C')), unchanged);
    }
}

TEST_F(DoLoopForm, CopiesOfTheBlocksOfALoop)
{
    counted(0, COND_LT, 10, IL_ADD, 1);
    auto texts = [](const BBlock* b) {
        std::string out;
        for (ILNode* head : IL_Stmts(b))
            out += Hopt_TreeText(IL_Op(head, 1)) + ";";
        return out;
    };
    auto succs = [this](const BBlock* b, HashTable* t) {
        std::string out;
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            std::string to = name(e->BBlock_);
            for (char c : std::string("BC"))
                if (t && e->BBlock_ == reinterpret_cast<BBlock*>(HashLookup(t, reinterpret_cast<HashWord>(block(c)))))
                    to = std::string(1, (char)(c - 'A' + 'a'));
            out += to + std::to_string(e->Kind) + " ";
        }
        return out;
    };
    HashTable* table = Hopt_MakeLoopBBlockTable(loop());
    ASSERT_NE(table, nullptr);
    auto copy_of = [&](char c) { return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(block(c)))); };
    ASSERT_NE(copy_of('B'), nullptr);
    ASSERT_NE(copy_of('C'), nullptr);
    EXPECT_EQ(copy_of('A'), nullptr);
    EXPECT_EQ(texts(copy_of('C')), texts(block('C')));
    /* the copies lead to each other, and out of the nest to X */
    auto in_copies = [](std::string text) {
        for (char& c : text)
            if (c == 'B' || c == 'C')
                c = (char)(c - 'A' + 'a');
        return text;
    };
    EXPECT_EQ(succs(block('B'), nullptr).substr(0, 3), "C1 ");
    EXPECT_EQ(succs(copy_of('B'), table), in_copies(succs(block('B'), nullptr)));
    EXPECT_EQ(succs(copy_of('C'), table), in_copies(succs(block('C'), nullptr)));
    ILNode* update = Hopt_GetLoopUpdateStmt(loop());
    ILNode* mapped = Hopt_MapStmtToCopy(table, update);
    EXPECT_NE(mapped, update);
    EXPECT_EQ(IL_GetBBlockOfNode(mapped), copy_of('C'));
    EXPECT_EQ(Hopt_TreeText(mapped), Hopt_TreeText(update));
    EXPECT_DEATH(Hopt_MapStmtToCopy(table, Hopt_GetLoopInitStmt(loop())), "");

    BBlock* d = Hopt_DuplicateBBlock(block('C'));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d), texts(block('C')));
    EXPECT_EQ(succs(d, nullptr), succs(block('C'), nullptr));

    /* order: in one block by position, else by dominance */
    ILNode* first = IL_Op(IL_ListFirst(block('C')->Stmt), 1);
    EXPECT_TRUE(Hopt_IsBeforeInFlow(first, update));
    EXPECT_FALSE(Hopt_IsBeforeInFlow(update, first));
    EXPECT_TRUE(Hopt_IsBeforeInFlow(Hopt_GetLoopInitStmt(loop()), update));
    EXPECT_FALSE(Hopt_IsBeforeInFlow(update, Hopt_GetLoopInitStmt(loop())));
}

TEST_F(DoLoopForm, TripCountsSafeForClosedForms)
{
    /* counts that fold to a constant, from constant bounds or from bounds
     * that move together, are safe; a count known only at run time or
     * coming out below 0 is not */
    struct Case {
        const char* name;
        std::function<ILNode*()> init, limit;
        bool safe;
        int64_t count;
    } const cases[] = {
        {"0 to 100", [] { return k(0); }, [] { return k(100); }, true, 100},
        {"n to n + 10", [] { return t('n'); }, [] { return op(IL_ADD, t('n'), k(10)); }, true, 10},
        {"n + 2 to n + 8", [] { return op(IL_ADD, t('n'), k(2)); }, [] { return op(IL_ADD, t('n'), k(8)); }, true, 6},
        {"n to n", [] { return t('n'); }, [] { return t('n'); }, true, 0},
        {"0 to n", [] { return k(0); }, [] { return t('n'); }, false, 0},
        {"n to 2n", [] { return t('n'); }, [] { return op(IL_MUL, t('n'), k(2)); }, false, 0},
        {"n + 10 to n", [] { return op(IL_ADD, t('n'), k(10)); }, [] { return t('n'); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        put('A', set('i', c.init()));
        put('B', test(t('i'), COND_LT, c.limit()));
        put('C', set('s', op(IL_ADD, t('s'), t('i'))));
        put('C', step('i', IL_ADD, 1));
        analyse();
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        int64_t count = -1;
        EXPECT_EQ(Hopt_IsTripCountSafe(loop(), &count), c.safe);
        if (c.safe)
            EXPECT_EQ(count, c.count);
        else
            EXPECT_EQ(count, -1);
    }
}

TEST_F(Induction, StepsInTheControlVariableAndOddDivisions)
{
    struct Case {
        const char* name;
        std::function<ILNode*()> step;
        bool induction;
    } const cases[] = {
        {"2i + n", [] { return op(IL_ADD, op(IL_MUL, t('i'), k(2)), t('n')); }, true},
        {"n - (-i)", [] { return op(IL_SUB, t('n'), op(IL_MINUS, t('i'))); }, true},
        {"i * i", [] { return op(IL_MUL, t('i'), t('i')); }, false},
        {"n only", [] { return op(IL_ADD, t('n'), k(1)); }, false},
        {"i + j (j changes)", [] { return op(IL_ADD, t('i'), t('j')); }, false},
    };
    /* each step is the value of an assignment in front of the loop, so
     * that its variables are the analysed ones */
    build([&] {
        for (const Case& c : cases)
            put('A', set('q', c.step()));
    });
    Loop* l = loop();
    std::vector<ILNode*> steps;
    for (ILNode* head : IL_Stmts(block('A')))
        if (IL_Op(head, 1) && IL_Kind(IL_Op(head, 1)) == IL_ASSIGN && IL_Op(IL_Op(head, 1), 1) &&
            RP(IL_Op(IL_Op(head, 1), 1)) && RP(IL_Op(IL_Op(head, 1), 1))->Object == obj('q'))
            steps.push_back(IL_Op(IL_Op(head, 1), 2));
    ASSERT_EQ(steps.size(), sizeof cases / sizeof cases[0]);
    const int32_t saved = opt_hopt_induction_for_multiply_nested_loops;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        opt_hopt_induction_for_multiply_nested_loops = 0;
        EXPECT_FALSE(Hopt_IsStepInductionIn(steps[i], l));
        opt_hopt_induction_for_multiply_nested_loops = 1;
        EXPECT_EQ(Hopt_IsStepInductionIn(steps[i], l), cases[i].induction);
    }
    opt_hopt_induction_for_multiply_nested_loops = saved;
    struct Division {
        ILNode* e;
        bool odd;
    } const divisions[] = {
        {op(IL_DIV, t('i'), k(3)), true},
        {op(IL_ADD, t('n'), op(IL_DIV, t('i'), k(2))), false},
        {op(IL_MAX, t('i'), k(0)), true},
        {op(IL_DIV, t('i'), t('n')), false},
    };
    for (const Division& d : divisions) {
        EXPECT_EQ(Hopt_HasMaxOrOddDivision(d.e), d.odd) << Hopt_TreeText(d.e);
        IL_FreeTree(d.e);
    }
}

TEST_F(DoLoopForm, SmallLoopAndNodeQuestions)
{
    counted(3, COND_LE, 40, IL_ADD, 2);
    Loop* l = loop();
    EXPECT_EQ(Hopt_TreeText(Hopt_GetLoopLimitExp(l)), "40");
    EXPECT_TRUE(Hopt_IsHeaderExitSource(block('B'), l));
    EXPECT_FALSE(Hopt_IsHeaderExitSource(block('C'), l));
    EXPECT_EQ(Hopt_GetHeaderExitBBlock(l), Hopt_GetLoopExitBBlock(l));
    EXPECT_FALSE(Hopt_LoopHasLabelRef(l));
    EXPECT_EQ(Hopt_GetEnclosingLoopOf(l, l), l);
    EXPECT_EQ(Hopt_GetEnclosingLoopOf(l, current_scope->RootLoop), nullptr);
    EXPECT_FALSE(Hopt_IsSWPLAssumed(l));
    Hopt_SetSWPLAssumed(l, 1);
    EXPECT_TRUE(Hopt_IsSWPLAssumed(l));

    ILNode* c = k(-7, ATTR_SIGNED_INT_2);
    EXPECT_EQ(Hopt_GetConstNodeAsInt(c), -7);
    EXPECT_EQ(Hopt_GetConstNodeAsInt64(c), -7);
    EXPECT_DEATH(Hopt_GetConstNodeAsInt(t('i')), "");
    EXPECT_TRUE(Hopt_IsFloatTypeKind(ATTR_FLOAT_8));
    EXPECT_FALSE(Hopt_IsFloatTypeKind(ATTR_SIGNED_INT_4));
    EXPECT_FALSE(Hopt_HasComplexType(c));
    EXPECT_FALSE(Hopt_HasRefPointNode(c));
    EXPECT_TRUE(Hopt_HasRefPointNode(Hopt_GetLoopUpdateStmt(l)));
    IL_FreeTree(c);
}

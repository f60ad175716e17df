/* The loop optimizer's report lines, its loop-tree outline and post-test
 * conversion, on hand-built flow graphs with the answers worked out by hand. */
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_posttest.h"
#include "hopt/hopt_report.h"
#include "platform/mbcs.h"

namespace {

struct HoptPhase : CflowFixture {
    void put(char b, int n)
    {
        for (int i = 0; i < n; ++i)
            BBlock_InsertStmt(nullptr, IL_NewNode(IL_LIL_ASSIGN), block(b), 0);
    }
    Loop* first_loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* what the phase writes on standard output, back in UTF-8 */
    template <class F>
    std::string out(F run)
    {
        testing::internal::CaptureStdout();
        run();
        return Plat_FromShiftJis(testing::internal::GetCapturedStdout());
    }
};

/* header B tests at the top, body C jumps back: the classic pre-test loop */
TEST_F(HoptPhase, APreTestLoopGetsItsTestCopiedToTheBottom)
{
    graph("A>B B>C B>X C>B");
    put('B', 100); /* the most a header may hold */
    put('C', 2);
    analyse();
    opt_hopt_logdump_to_stdout = 1;
    const std::string text = out([] { EXPECT_EQ(PostTest_Loop_Conversion(), 1); });
    EXPECT_EQ(text, "ループ  1（ヘッダ: BB" + std::string(block('B')->Number < 100 ? " " : "") +
                        (block('B')->Number < 10 ? " " : "") + std::to_string(block('B')->Number) +
                        "）にループの後判定化を行った。\n");
    /* the body took the copy: it now ends in the two-way test itself */
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 102);
    EXPECT_EQ(Hopt_GetBBlockExitKind(block('C')), HOPT_EXIT_BRANCH);
    EXPECT_TRUE(BBlock_HasEdge(block('C'), block('C')));
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('B')), 100); /* the guard stays */
    Loop* l = first_loop();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->LoopHeader, block('C'));
    EXPECT_TRUE(l->LoopFlags & LOOP_IS_CONVERTED_TO_POSTTEST);
}

TEST_F(HoptPhase, AHeaderOfMoreThanAHundredStatementsIsLeftWithoutReport)
{
    graph("A>B B>C B>X C>B");
    put('B', 101);
    analyse();
    opt_hopt_logdump_to_stdout = 1;
    EXPECT_EQ(out([] { EXPECT_EQ(PostTest_Loop_Conversion(), 0); }), "");
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 0);
    EXPECT_EQ(first_loop()->LoopHeader, block('B'));
}

TEST_F(HoptPhase, LoopsThatCannotBeConvertedAreReportedAsNotDone)
{
    struct Case {
        const char* what;
        const char* graph;
    } const cases[] = {
        {"no exit", "A>B B>C C>B"},
        {"tested at the bottom", "A>B B>C C>B C>X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        named.clear();
        SetUp();
        graph(c.graph);
        put('B', 1);
        analyse();
        opt_hopt_logdump_to_stdout = 1;
        const std::string text = out([] { EXPECT_EQ(PostTest_Loop_Conversion(), 0); });
        EXPECT_NE(text.find("にループの後判定化を行わなかった。\n"), std::string::npos) << text;
        EXPECT_EQ(text.rfind("ループ  1", 0), 0u) << text;
    }
}

TEST_F(HoptPhase, ReportDestinationsAndForms)
{
    graph("A>B B>C B>X C>B");
    analyse();
    Loop* l = first_loop();
    /* nothing is on: nothing is written */
    EXPECT_EQ(out([&] { Hopt_ReportTransformation("X", true, l, nullptr); }), "");
    /* the message form needs a source line, which this loop has not */
    opt_hopt_optimization_message = 1;
    EXPECT_EQ(out([&] { Hopt_ReportTransformation("X", true, l, nullptr); }), "");
    /* neither loop nor statement: the name and the ending only; a declined
     * transformation is no message */
    EXPECT_EQ(out([] { Hopt_ReportTransformation("X", true, nullptr, nullptr); }), "Xを行った。\n");
    EXPECT_EQ(out([] { Hopt_ReportTransformation("X", false, nullptr, nullptr); }), "");
    opt_hopt_optimization_message = 0;
    opt_hopt_logdump_to_stdout = 1;
    EXPECT_EQ(out([] { Hopt_ReportTransformation("X", false, nullptr, nullptr); }), "Xを行わなかった。\n");
    EXPECT_EQ(out([&] { Hopt_ReportTransformation("X", true, current_scope->RootLoop, nullptr); }),
              "スコープにXを行った。\n");
}

TEST_F(HoptPhase, TheOutlineIndentsLaterSiblingsByTheirLevel)
{
    /* R holds 1, which holds 2 (holding 3) and 4 */
    Loop loops[5] = {};
    for (int i = 0; i < 5; ++i)
        loops[i].LoopNumber = i;
    auto child = [&](int parent, int c) {
        Loop* p = &loops[parent];
        loops[c].ParentLoop = p;
        Loop** slot = &p->FirstChildLoop;
        while (*slot)
            slot = &(*slot)->NextLoop;
        *slot = &loops[c];
    };
    child(0, 1);
    child(1, 2);
    child(2, 3);
    child(1, 4);
    Scope scope{};
    scope.RootLoop = &loops[0];
    current_scope = &scope;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Hopt_DumpLoopTreeOutline(f);
    std::rewind(f);
    char text[128] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    current_scope = nullptr;
    EXPECT_EQ(std::string(text, n), "  0   1   2   3\n          4\n");
}

TEST_F(HoptPhase, NestLinesFitTheirBuffer)
{
    graph("A>B B>C B>X C>B");
    analyse();
    char small[8];
    /* a loop without source line: false, and the buffer holds a whole text */
    EXPECT_FALSE(Hopt_FormatNestLines(small, sizeof small, first_loop()));
    EXPECT_LT(std::strlen(small), sizeof small);
}

TEST_F(HoptPhase, ADumpFileOutOfRangeIsNull)
{
    EXPECT_EQ(Hopt_GetDumpFile(32), nullptr);
    EXPECT_EQ(Hopt_GetDumpFile(-1), nullptr);
}

} // namespace

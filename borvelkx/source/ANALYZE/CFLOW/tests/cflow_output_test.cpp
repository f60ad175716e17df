/* The CFLOW dump, the loop-optimization diagnosis file and the scope division. */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_message.h"

namespace {

std::string read_all(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

/* Record addresses differ from run to run. */
std::string without_addresses(const std::string& s) { return std::regex_replace(s, std::regex("0x[0-9a-f]{8}"), "0x*"); }

} // namespace

TEST_F(CflowFixture, DumpOfScopeAndBlock)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Cflow_DumpFile = f;
    opt_cflow_dump = 1;
    graph("A>X");
    analyse();
    CflowDumpExtBBlock(f, block('A'));
    opt_cflow_dump = 0;
    Cflow_DumpFile = nullptr;
    const std::string text = without_addresses(read_all(f));
    std::fclose(f);
    /* blocks: S 1, N 2, P 3, E 4, A 5 */
    const std::string scope = "Scope #1\n"
                              "  NextScope\t\t#0\n"
                              "  NumOfBBlocks\t\t5\n"
                              "  NumOfRefs\t\t0\n"
                              "  DFN_FirstBB\t\t#1\n"
                              "  DFN_LastBB\t\t#2\n"
                              "  IsScopeFunction\t1\n"
                              "  NumOfScopeEntries\t1\n"
                              "  EntryList\t: 1 \n"
                              "  NumOfScopeExits\t1\n"
                              "  ExitList\t: 2 \n"
                              "  DFN_Chain\t: 1 3 5 4 2 \n";
    /* once after the division, once in the scope set-up */
    EXPECT_EQ(text.find(scope), 0u) << text;
    EXPECT_NE(text.find("** Middle Scope Dump [Func:, Scope:1] **\n" + scope + "Loop #0\n  ParentLoop\t\t#0\n"),
              std::string::npos);
    EXPECT_NE(text.find("  IsInnerMostLoop\tTRUE\n  IsNonoptimizableLoop\tFALSE\n  IsDummyLoop\t\tTRUE\n"),
              std::string::npos);
    EXPECT_NE(text.find("  BBlockList\t: 1 3 5 4 2 \n  ExitEdgeList\t: \n  BackEdgeList\t: \n"), std::string::npos);
    EXPECT_NE(text.find("\n\n  BackOptionStrings NULL\n"), std::string::npos);
    const std::string ext = "  <Extended BBlock>\n"
                            "    DFN_No\t#3\n"
                            "    DFN_Prev\t#3\n"
                            "    DFN_Next\t#4\n"
                            "    ImmdForwardDominator\t#3\n"
                            "    ImmdBackwardDominator\t#4\n"
                            "    ForwardDominators(DFN_No-1)\t: 0 1 2 \n"
                            "    BackwardDominators(DFN_No-1)\t: 2 3 4 \n"
                            "    BackwardBBlocks\t: 0 1 \n"
                            "    BelongingScope\t#1\n"
                            "    BelongignLoop \t#0\n"
                            "    NumOfRefs\t\t0\n"
                            "    NumOfRefsWithAlias\t0\n"
                            "    NumOfCalls\t\t0\n"
                            "    IsLoopPreheader\tFALSE\n"
                            "    IsLoopEntry\t\tFALSE\n"
                            "    IsLoopExit\t\tFALSE\n"
                            "    IsScopeEntry\tFALSE\n"
                            "    IsScopeExit\t\tFALSE\n"
                            "    Ext_Analyze\t\t0x*\n"
                            "    Ext_Mopt\t\t0x*\n"
                            "    Ext_Lopt\t\t0x*\n"
                            "    Ext_Vectorize\t0x*\n"
                            "    ContainsVecInst\tFALSE\n"
                            "<Stmt No>\n\t\n";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), ext.size())), ext);
}

TEST_F(CflowFixture, LoopDumpShowsEdgesLatchFirst)
{
    graph("A>B B>C B>D C>B D>X");
    analyse();
    FILE* f = std::tmpfile();
    CflowDumpLoopTree(current_scope, f);
    const std::string text = read_all(f);
    std::fclose(f);
    /* A 5, B 6, C 7, D 8: the back edge C to B, the exit edge B to D */
    EXPECT_NE(text.find("Loop #1\n  ParentLoop\t\t#0\n  FirstChildLoop\t#0\n  PreviousLoop\t\t#0\n  NextLoop\t\t#0\n"
                        "  LoopPreheader\t\t#5\n  LoopHeader\t\t#6\n  LoopExitList\t: 8 \n  LoopEntryList: \n"
                        "  NestLevelInScope\t1\n  ContainingScope\t1\n  NumOfBackEdge\t\t1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  BBlockList\t: 6 7 \n  ExitEdgeList\t: <6 8> \n  BackEdgeList\t: <7 6> \n"), std::string::npos);
    EXPECT_NE(text.find("  PseudoVec mslatency  9999\n  PseudoVec pvfunc         -1\n"), std::string::npos);
    EXPECT_NE(text.find("  ParallelDirectiveType UNSPECIFIED\n  BackOptionStrings NULL\n"), std::string::npos);
}

TEST_F(CflowFixture, DiagnosisFile)
{
    char dir[] = "/tmp/cflow_diag_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    { std::ofstream("unit.diag") << "stale text\n"; }
    char unit_name[] = "some/dir/unit.cif";
    char* saved_name = CmdLine_UnitFileName;
    CmdLine_UnitFileName = unit_name;

    graph("A>B B>C C>B C>D D>F F>G G>F G>X");
    analyse();
    Loop* first = current_scope->RootLoop->FirstChildLoop;
    Loop* second = first->NextLoop;
    ASSERT_NE(second, nullptr);
    char unroll_text[] = "外側";
    first->LowLevelLoopInfo_->Transform->UnrollDone = 1;
    first->LowLevelLoopInfo_->Transform->UnrollText = unroll_text;
    first->LowLevelLoopInfo_->Transform->UnrollFactor = 4;
    first->LowLevelLoopInfo_->Swpl->SwplStatus = 14;
    first->LowLevelLoopInfo_->Spill->Variables[0] = 2;
    first->LowLevelLoopInfo_->Spill->Loads[0] = 3;
    second->LowLevelLoopInfo_ = nullptr;
    const int32_t saved_first = first_function_pending;
    first_function_pending = 1;
    first_scope = last_scope = 1;
    CflowOutputLoopDiagnosis();
    first_function_pending = saved_first;
    first_scope = last_scope = 0;
    CmdLine_UnitFileName = saved_name;

    std::ifstream in("unit.diag");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rule = "-----------------------------------------------------------------------------\n";
    const std::string expected =
        "****************************************************\n"
        "****         ループ最適化診断メッセージ         ****\n"
        "****************************************************\n"
        "（LOOP#はコンパイラ内部ループ番号）\n\n"
        "[]\n" +
        rule + "LOOP#  DO#  行#   最適化診断メッセージ\n" + rule +
        "  1     -     0\t\n"
        "\t\t  外側展開(4倍)を行った。\n"
        "\t\t  ループ中に手続き呼び出し等があるためSWPLを適用しなかった。\n"
        "\t\t  スピルした変数の数とロード・ストアの数。\n"
        "\t\t    ========+==============================+=====\n"
        "\t\t    変数の型| int  flt  dbl cond pred othe | 合計\n"
        "\t\t    --------+------------------------------+-----\n"
        "\t\t    変数の数|   2    -    -    -    -    - |   2\n"
        "\t\t    ロード数|   3    -    -    -    -    - |   3\n"
        "\t\t    ストア数|   -    -    -    -    -    - |   -\n"
        "  2     -     0\t  ループ最適化履歴が残されていない。\n" +
        rule + "\n";
    EXPECT_EQ(text, expected);
    std::remove("unit.diag");
    ASSERT_EQ(chdir(cwd), 0);
    std::free(cwd);
    rmdir(dir);
}

TEST_F(CflowFixture, DivisionCutsEdgesBetweenScopes)
{
    graph("A>B B>C C>X");
    const int32_t saved = opt_cflow_maxrefs;
    opt_cflow_maxrefs = 1000;
    function_analysis_active = 1;
    function_analysis_ended = 0;
    Init_Cflow_For_Function();
    for (char c : {'A', 'B', 'C'})
        block(c)->Ext->NumOfRefs = 400;
    CflowDivideFunction();
    opt_cflow_maxrefs = saved;
    Scope* s1 = func.FirstScope;
    ASSERT_NE(s1, nullptr);
    Scope* s2 = s1->NextScope;
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->NextScope, nullptr);
    EXPECT_FALSE(CflowHasSingleScope());
    EXPECT_EQ(s1->NumOfRefs, 800);
    EXPECT_EQ(s2->NumOfRefs, 400);
    EXPECT_EQ(s1->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION, 0u);
    /* blocks 8 (exit of scope 1) and 10 (entry of scope 2) cut the edge B to C;
     * an insertion on an edge advances the block numbers by two */
    current_scope = s1;
    reAnalyzeFlowCFLOW();
    EXPECT_EQ(dfn_chain(), "S P A B 8");
    current_scope = s2;
    reAnalyzeFlowCFLOW();
    EXPECT_EQ(dfn_chain(), "10 C E N");
    EXPECT_EQ(s1->NumOfScopeExits, 1);
    EXPECT_EQ(s2->NumOfScopeEntries, 1);
    EXPECT_EQ(s2->EntryList->block->HeadPredList->BBlock_, s1->ExitList->block);
    current_scope = nullptr;
}

TEST_F(CflowFixture, NoDivisionWithMaxrefsZero)
{
    graph("A>B B>C C>X");
    function_analysis_active = 1;
    function_analysis_ended = 0;
    Init_Cflow_For_Function();
    for (char c : {'A', 'B', 'C'})
        block(c)->Ext->NumOfRefs = 100000;
    const int32_t saved = opt_cflow_maxrefs;
    opt_cflow_maxrefs = 0;
    CflowDivideFunction();
    opt_cflow_maxrefs = saved;
    ASSERT_NE(func.FirstScope, nullptr);
    EXPECT_EQ(func.FirstScope->NextScope, nullptr);
    EXPECT_NE(func.FirstScope->ScopeFlags & SCOPE_IS_SCOPE_FUNCTION, 0u);
    current_scope = nullptr;
}

namespace {

/* Function set-up by hand with the given reference points per block, divided
 * with cflow,maxrefs 1000, and every scope numbered. */
void divide_with_refs(CflowFixture& t, const std::map<char, int32_t>& refs)
{
    function_analysis_active = 1;
    function_analysis_ended = 0;
    Init_Cflow_For_Function();
    for (const auto& [c, n] : refs)
        t.block(c)->Ext->NumOfRefs = n;
    const int32_t saved = opt_cflow_maxrefs;
    opt_cflow_maxrefs = 1000;
    CflowDivideFunction();
    opt_cflow_maxrefs = saved;
    for (Scope* s = t.func.FirstScope; s; s = s->NextScope) {
        current_scope = s;
        reAnalyzeFlowCFLOW();
    }
    current_scope = nullptr;
}

} // namespace

TEST_F(CflowFixture, DeadScopeExitDissolvesNextScope)
{
    graph("A>B B>C C>X");
    divide_with_refs(*this, {{'A', 400}, {'B', 400}, {'C', 400}});
    Scope* s1 = func.FirstScope;
    Scope* s2 = s1->NextScope;
    ASSERT_NE(s2, nullptr);
    const int32_t c_number = block('C')->Number;
    /* B no longer leads to its scope's exit: the exit, the next scope's only entry
     * and C go; the epilogue and END move to the first scope */
    BBlock_DeleteEdge(block('B'), s1->ExitList->block);
    current_scope = s1;
    reAnalyzeFlowCFLOW();
    EXPECT_EQ(dfn_chain(), "S P A B E N");
    EXPECT_EQ(s1->NumOfBBlocks, 6);
    EXPECT_EQ(end->Ext->DFN_No, 6);
    EXPECT_EQ(s2->EntryList, nullptr);
    EXPECT_EQ(s2->NumOfBBlocks, 0);
    EXPECT_EQ(end->Ext->BelongingScope, s1);
    EXPECT_TRUE(end->Ext->BlockFlags & EXT_BB_SCOPE_EXIT);
    EXPECT_EQ(s1->NumOfScopeExits, 1);
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
        EXPECT_NE(b->Number, c_number);
    current_scope = nullptr;
}

TEST_F(CflowFixture, CountsPushedThroughALoopOfTheSecondScope)
{
    graph("A>B B>C C>D D>C D>X");
    block('C')->Kind = BB_LOOP_HEAD;
    /* the loop B, C, D weighs 3 x 100 and no longer fits behind A's 900 */
    divide_with_refs(*this, {{'A', 900}, {'C', 50}, {'D', 50}});
    Scope* s2 = func.FirstScope->NextScope;
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(block('B')->Ext->BelongingScope, s2);
    current_scope = s2;
    current_scope_no = s2->ScopeNumber;
    Analyze_RefPointsActive = current_scope_no;
    InitAnalyzeForMiddle();
    EXPECT_EQ(loops(), "C/1/1/i");
    Loop* l = current_scope->RootLoop->FirstChildLoop;
    EXPECT_EQ(l->LoopPreheader, block('B'));
    BBlock* exit = l->LoopExitList->block;
    EXPECT_FLOAT_EQ(block('B')->TripCount, 1.0f);
    EXPECT_FLOAT_EQ(block('C')->TripCount, 10.0f);
    EXPECT_FLOAT_EQ(block('D')->TripCount, 10.0f);
    EXPECT_FLOAT_EQ(exit->TripCount, 1.0f);
    EXPECT_FLOAT_EQ(epi->TripCount, 1.0f);
}

/* With cflow,parallel_message the outermost loop of a scope gets its H17 record
 * when the function's flags ask for it; the inner loop gets none, and a
 * function without those flags gets no record at all. */
TEST_F(CflowFixture, ParallelMessageForOutermostLoops)
{
    const std::string path = ::testing::TempDir() + "cflow_h17_test.msg";
    for (uint32_t flags : {0x30u, 0x10u}) {
        SCOPED_TRACE(flags);
        TearDown();
        named.clear();
        SetUp();
        std::remove(path.c_str());
        LogicalMsg_FileName = path.c_str();
        opt_cflow_parallel_message = 1;
        func.Flags1 = flags;
        graph("A>B B>C C>C C>D D>B D>E E>X");
        block('B')->Kind = BB_LOOP_HEAD;
        block('C')->Kind = BB_LOOP_HEAD;
        analyse();
        EXPECT_EQ(loops(), "B/1/1/o C/2/1/i");
        const Loop* outer = current_scope->RootLoop->FirstChildLoop;
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string expected =
            flags == 0x30u ? "l" + std::to_string(outer->SerialNumber) + "H17 -  - 2 \"0\" \"0\"\n" : "";
        EXPECT_EQ(text, expected);
        LogicalMsg_FileName = nullptr;
    }
    std::remove(path.c_str());
    named.clear();
}

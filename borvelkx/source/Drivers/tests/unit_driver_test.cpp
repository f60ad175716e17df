/*
 * Runs backMain and its neighbours on small inputs and compares what they print, write or return
 * with fixed expectations. The driver tests put load_unit in BackMain_UnitLoader, so a unit of
 * three functions built in memory goes through the real phase order, and the captured timer lines
 * or dump files show which phases ran on which function. Other tests call the phase timer, the
 * message number filters, the directory listing and the loop and interprocedural step table
 * directly. Nearly everything here works on globals of the back end, so a test puts back what it
 * changed, by hand or through DriverRunGuard.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/commandline.h"
#include "Drivers/function_driver.h"
#include "BackMain/phase_timer.h"
#include "BackMain/unit_listing.h"
#include "ComplexExpand/complex_expand.h"
#include "IP_AFLOW/ipa_entry.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "MilGen/cif_unit.h"
#include "MilInline/inline_main.h"
#include "Option/kx_option.h"
#include "Storage/storage_main.h"
#include "SubscriptExpand/subscript_expand.h"

namespace {

// The records are globals because the unit's links point from one to another and the driver
// follows them after load_unit has returned.
FunctionRecord g_root, g_f1, g_f2, g_nested;
// Option text carried by f2 alone; the driver applies it when it comes to that function, which is
// what sends f2 down the optimized path while f1 and f1_inner stay off it.
FunctionOptions g_opt_on{"-Pback,is_optimize"};
Scope g_scope;

// Gives a record a number, a symbol and the smallest body used here: four blocks in the order
// start, prologue, epilogue, end. The function stays current when this returns, so load_unit
// clears current_function after the last one.
void make_function(FunctionRecord* f, const char* name)
{
    f->FuncNo = Dict_BuildFunctionTable();
    DictSymbol t{};
    t.Ident = Dict_NewIdent(name);
    f->Symbol = Dict_NewSymbol(&t);
    // The function and its own block section are made current before the first BBlock_New, so that
    // the blocks are made under this function's number.
    current_function = f;
    BBlockMemSection = BBlockMemTbl[f->FuncNo];
    BBlock* s = BBlock_New();
    s->Kind = BB_START;
    f->FirstBBlock = s;
    BBlock* e = BBlock_New();
    e->Kind = BB_END;
    BBlock* pro = BBlock_New();
    pro->Kind = BB_FUNC_PRO;
    BBlock* epi = BBlock_New();
    epi->Kind = BB_FUNC_EPI;
    // The blocks are chained in both directions; a block added later needs its Sequence and its
    // neighbour's BackSequence set together.
    s->Sequence = pro; pro->BackSequence = s;
    pro->Sequence = epi; epi->BackSequence = pro;
    epi->Sequence = e; e->BackSequence = epi;
    // The flow edges repeat the chain, so control falls from start to end with no branch and no
    // loop.
    BBlock_Connect(s, pro, EDGE_UNCOND);
    BBlock_Connect(pro, epi, EDGE_UNCOND);
    BBlock_Connect(epi, e, EDGE_UNCOND);
    f->LastBBlock = e;
}

/* The unit built in memory in place of the unit reader: f1, with a nested
 * function, then f2 whose own options switch the optimizer on. */
void load_unit()
{
    // Two tests load this unit in one process, so the records are emptied first; links and section
    // numbers of the earlier run would otherwise still be in them.
    g_root = FunctionRecord{};
    g_f1 = g_f2 = g_nested = FunctionRecord{};
    MaxFncdfNo = 0;
    Dict_BuildFunctionTable(); /* slot 0: function numbers start at 1 */
    make_function(&g_f1, "f1");
    make_function(&g_nested, "f1_inner");
    make_function(&g_f2, "f2");
    g_f2.Options = &g_opt_on;
    g_scope = Scope{};
    // Only f2 gets a scope, since only optimized functions are walked scope by scope.
    // OwnerFunction must name f2, because the driver's check of the scope list stops on a first
    // scope owned by another function. The number 1 is what the timer lines show as ScopeNo.
    g_scope.ScopeNumber = 1;
    g_scope.OwnerFunction = &g_f2;
    g_f2.FirstScope = &g_scope;
    // The driver walks two chains, NextDecl for declarations and NextCompile for compilation, and
    // both are set. f1_inner is on neither: it is reached through FirstNested, which gives the
    // compile order f1, f1_inner, f2.
    g_root.NextDecl = &g_f1;
    g_root.NextCompile = &g_f1;
    g_f1.NextDecl = &g_f2;
    g_f1.NextCompile = &g_f2;
    g_f1.FirstNested = &g_nested;
    unit_root = &g_root;
    current_function = nullptr;
    BBlockMemSection = nullptr;
}

/* What a run of the driver leaves behind for the tests after it: the unit
 * built here and the options its command line set (lilgen and pseudo off,
 * the targets) go back to their defaults when the test ends. */
struct DriverRunGuard {
    // A destructor does this so that the state is put back even when an ASSERT leaves the test
    // early.
    ~DriverRunGuard()
    {
        CmdLine_ResetAllOptions();
        /* the function tables were made in the run's section, which the run deleted */
        Dict_ResetState();
        MilGen_ResetUnitLists();
        unit_root = nullptr;
        current_function = nullptr;
    }
};

// Reduces the captured output to what does not vary between runs. A line indented by four blanks
// keeps its first word and the text from "[Func" on, so "    vexp 0.01 [Func = f1]" becomes "vexp
// [Func = f1]" and the figures between them are dropped. An indented line is expected to contain
// "[Func".
std::vector<std::string> timer_lines(const std::string& out)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("    ", 0) == 0)
            v.push_back(line.substr(4, line.find(' ', 4) - 4) + " " + line.substr(line.find("[Func")));
    return v;
}

// Compares the complete sequence of timed phases for a unit that mixes unoptimized functions with
// an optimized one, so a phase added, dropped or moved in the driver shows up here.
TEST(UnitDriver, RunsEveryPhaseInOrderFunctionByFunction)
{
    DriverRunGuard guard;
    // The section may already exist from an earlier test in the same process, so it is created
    // only when missing.
    if (!CommandLineMemSection)
        CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
    // The switches go into the command line buffer and not just into the option variables, because
    // the driver resets the options and replays that buffer for the unit and before a function.
    CmdLine_AppendCommandLine("-Pback,time");
    CmdLine_AppendCommandLine("-Pparam,target=PPC"); /* the configuration file gives the parameter expansion its target */
    CmdLine_AppendCommandLine("-Pstorage,target=PPC"); /* and storage allocation its own */
    /* and LIL generation its target; the functions here hold no MIL worth lowering */
    CmdLine_AppendCommandLine("-Plilgen,ppc=TRUE");
    CmdLine_AppendCommandLine("-Plilgen,run=FALSE");
    CmdLine_AppendCommandLine("-Ppseudo,run=FALSE"); /* the unit has no allocated LIL to generate from */
    BackMain_UnitLoader = load_unit;
    opt_back_time = 1; /* as the command line has set it before the unit starts */
    testing::internal::CaptureStdout();
    backMain();
    const std::string out = testing::internal::GetCapturedStdout();
    // The guard does not cover the loader, so the real one is put back here for later tests.
    BackMain_UnitLoader = InlineMain;
    const std::vector<std::string> got = timer_lines(out);
    // These four run before any function is current, hence the null name.
    const std::vector<std::string> unit_start = {
        "mil_gen [Func = (null)]", "SubscriptExpandInit [Func = (null)]", "ComplexExpandInit [Func = (null)]",
        "StorageStart [Func = (null)]"};
    // The path of a function with the optimizer off. The single hopt line is the step after the
    // scope walks, not the loop optimizer; no plain complex line is expected, because the
    // functions are not flagged as using complex values. The lilgen and pseudo lines appear
    // although run=FALSE is given, since the timer brackets the call itself.
    auto noopt = [](const std::string& f) {
        return std::vector<std::string>{"vexp [Func = " + f + "]",    "pexp [Func = " + f + "]",
                                        "ComplexExpandInitForFunc [Func = " + f + "]",
                                        "subscript [Func = " + f + "]", "short [Func = " + f + "]",
                                        "hopt [Func = " + f + "]",    "param [Func = " + f + "]",
                                        "storage [Func = " + f + "]", "lilgen [Func = " + f + "]",
                                        "pseudo [Func = " + f + "]",  "StorageFuncEnd [Func = " + f + "]"};
    };
    std::vector<std::string> want = unit_start;
    for (const char* f : {"f1", "f1_inner"})
        for (const std::string& l : noopt(f))
            want.push_back(l);
    // The path with the optimizer on. Lines with ScopeNo come from the two scope walks, one on MIL
    // and one on LIL, and f2 has one scope, so they appear once. hopt and lopt have a line inside
    // a walk and a function-level step after it, where the scope number has been cleared.
    const std::vector<std::string> f2 = {
        "vexp [Func = f2]", "pexp [Func = f2]", "ComplexExpandInitForFunc [Func = f2]",
        "InitAnalyzeForFunction [Func = f2]", "InitAnalyzeForMiddle [Func = f2 , ScopeNo = 1]",
        "par [Func = f2 , ScopeNo = 1]", "psim [Func = f2 , ScopeNo = 1]", "hopt [Func = f2 , ScopeNo = 1]",
        "mopt [Func = f2 , ScopeNo = 1]",
        "TerminateAnalyzeForMiddle [Func = f2 , ScopeNo = 1]", "hopt [Func = f2]", "param [Func = f2]",
        "storage [Func = f2]", "lilgen [Func = f2]", "InitAnalyzeForLow [Func = f2 , ScopeNo = 1]",
        "lopt [Func = f2 , ScopeNo = 1]", "TerminateAnalyzeForLow [Func = f2 , ScopeNo = 1]",
        "LoptForFunction [Func = f2]", "pseudo [Func = f2]", "StorageFuncEnd [Func = f2]"};
    want.insert(want.end(), f2.begin(), f2.end());
    for (const char* l : {"StorageEnd [Func = (null)]", "refine [Func = (null)]", "final [Func = (null)]"})
        want.push_back(l);
    // The whole captured output is attached to a failure, as the reduced lines alone leave out the
    // timings and messages.
    EXPECT_EQ(got, want) << out;
    EXPECT_EQ(unit_is_optimized, 1); /* one function's own options turn it on for the unit */
    EXPECT_EQ(BackMainMemSection, nullptr);
}

// An empty file counts as missing, so a dump that was opened but never written fails the test.
bool exists(const std::string& f)
{
    struct stat st;
    return stat(f.c_str(), &st) == 0 && st.st_size > 0;
}

TEST(UnitDriver, DumpsPerFunctionAtUnitAndFunctionLevel)
{
    DriverRunGuard guard;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The dump names carry no directory, so the test works inside a directory of its own and
    // returns to the starting one at the end.
    const std::string dir = ::testing::TempDir() + "bv_dump_test";
    mkdir(dir.c_str(), 0755);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    if (!CommandLineMemSection)
        CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
    /* the targets of the phases, as the configuration file gives them: the test
     * runs alone too, after no other that set them */
    CmdLine_AppendCommandLine("-Pparam,target=PPC");
    CmdLine_AppendCommandLine("-Pstorage,target=PPC");
    CmdLine_AppendCommandLine("-Plilgen,ppc=TRUE");
    CmdLine_AppendCommandLine("-Plilgen,run=FALSE");
    CmdLine_AppendCommandLine("-Ppseudo,run=FALSE"); /* the unit has no allocated LIL to generate from */
    BackMain_UnitLoader = load_unit;
    // Entry 18 is the subscript phase's number in the driver. Both the unit-level
    // SubscriptExpandInit and the function-level subscript step run under it, so one switch
    // produces both kinds of dump.
    PhaseGroupTable[18].dump = 1; /* -Zsubscript */
    opt_back_dump_no_echo = 1;
    testing::internal::CaptureStdout();
    backMain();
    testing::internal::GetCapturedStdout();
    PhaseGroupTable[18].dump = 0;
    BackMain_UnitLoader = InlineMain;
    /* the unit-level step runs with the static tree section set: one dump per
     * function, nested ones included; the function-level phase dumps its function */
    EXPECT_TRUE(exists("DUMP_pre_SubscriptExpandInit_f1"));
    EXPECT_TRUE(exists("DUMP_post_SubscriptExpandInit_f1_inner"));
    EXPECT_TRUE(exists("DUMP_post_SubscriptExpandInit_f2"));
    EXPECT_TRUE(exists("DUMP_pre_subscript_f1"));
    EXPECT_TRUE(exists("DUMP_post_subscript_f1_inner"));
    EXPECT_FALSE(exists("DUMP_pre_subscript_f2")); /* optimized: no subscript expansion */
    ASSERT_EQ(chdir(here), 0);
}

// Covers two helpers without running the driver: how a dump file name is put together, and how a
// signed number selects messages.
TEST(PhaseTimer, DumpNamesAndDefectFilters)
{
    FunctionRecord f{};
    f.FuncNo = 7;
    current_function = &f;
    // A name of 60 characters is longer than the file name takes: the expected result holds its
    // first 49.
    const std::string long_name(60, 'n');
    current_function_name = long_name.c_str();
    char buf[256];
    Phase_DumpFileName(buf, sizeof buf, "mopt", 0, 0);
    EXPECT_EQ(std::string(buf), "DUMP_pre_mopt_" + std::string(49, 'n'));
    // With an empty function name the number takes its place, and a scope number other than 0
    // follows it, giving 7_3 here.
    current_function_name = "";
    current_scope_no = 3;
    Phase_DumpFileName(buf, sizeof buf, "lopt", 1, 0);
    EXPECT_STREQ(buf, "DUMP_post_lopt_7_3");
    // The last argument asks for the dictionary's dump, whose name holds neither function nor
    // scope although both are still set.
    Phase_DumpFileName(buf, sizeof buf, "storage", 1, 1);
    EXPECT_STREQ(buf, "DUMP_post_storage_dict");
    // These globals point at locals of this test and must not outlive it.
    current_scope_no = 0;
    current_function = nullptr;
    current_function_name = nullptr;

    // Zero lets number 5 through, 5 lets 5 through and stops 6, and -5 stops 5 and lets 6 through:
    // the sign turns the selection round.
    opt_back_avoid_bug_number = 0;
    EXPECT_EQ(MsgNumberFilter(5), 1);
    opt_back_avoid_bug_number = 5;
    EXPECT_EQ(MsgNumberFilter(5), 1);
    EXPECT_EQ(MsgNumberFilter(6), 0);
    opt_back_avoid_bug_number = -5;
    EXPECT_EQ(MsgNumberFilter(5), 0);
    EXPECT_EQ(MsgNumberFilter(6), 1);
    // The other setting is still -5, which would stop number 5, so the result 1 shows that this
    // filter goes by opt_back_check_bug_number.
    opt_back_check_bug_number = -1;
    EXPECT_EQ(MsgNumberFilterAlt(5), 1);
    opt_back_check_bug_number = 0;
    opt_back_avoid_bug_number = 0;
}

// Of the calls end, begin, end, end, only the second end has an open begin, so one line is
// expected: an end uses up its begin.
TEST(PhaseTimer, PhaseEndWithoutBeginPrintsNothing)
{
    opt_back_time = 1;
    testing::internal::CaptureStdout();
    PhaseEnd(12, nullptr, 0);
    PhaseBegin(12, nullptr, 0);
    PhaseEnd(12, nullptr, 0);
    PhaseEnd(12, nullptr, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    opt_back_time = 0;
    EXPECT_EQ(timer_lines(out), std::vector<std::string>{"mopt [Func = (null)]"});
}

} // namespace

// Byte order puts capitals first, so B.cif comes before a.cif. The listing does not select by
// ending, which is why b.txt is expected too; ScanCifDirectory does that selection itself.
TEST(UnitDriver, ListsUnitDirectoryInByteOrder)
{
    char dir_template[] = "/tmp/bv_scan_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    for (const char* name : {"c.cif", "a.cif", "B.cif", "b.txt"}) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // Outside a run nobody has made this section, so the test makes it, and deletes and clears it
    // afterwards as backMain does.
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    std::vector<std::string> names;
    ASSERT_EQ(CIF_FindFirstFile(dir.c_str()), 1);
    // The names are copied into strings, so they can still be used to remove the files after the
    // section is deleted.
    while (CifDirEntry* e = CIF_FindNextFile())
        names.push_back(e->name);
    CIF_FindClose();
    EXPECT_EQ(names, (std::vector<std::string>{"B.cif", "a.cif", "b.txt", "c.cif"}));
    // A directory that does not exist gives 0, and asking for the next entry after that gives
    // null.
    EXPECT_EQ(CIF_FindFirstFile((dir + "/none").c_str()), 0);
    EXPECT_EQ(CIF_FindNextFile(), nullptr);
    DeleteMemSection(BackMainMemSection);
    BackMainMemSection = nullptr;
    for (const std::string& n : names)
        std::remove((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

namespace {

/* The names of the steps of a group whose gates let them run, as the globals
 * stand. */
std::vector<std::string> steps_that_run(LoopIpGroup group)
{
    // The gates are called but no step is run, so a group can be examined without a unit.
    int32_t n = 0;
    const LoopIpStep* t = BackMain_LoopIpSteps(&n);
    std::vector<std::string> v;
    for (int32_t i = 0; i < n; ++i)
        if (t[i].group == group && t[i].gate())
            v.push_back(t[i].step);
    return v;
}

} // namespace

// Checks the shape the driver's table relies on: in a group the first row opens, the last closes,
// the rows between are plain steps, and each row gives a reason.
TEST(UnitDriver, LoopAndInterproceduralStepsOpenAndCloseEachGroup)
{
    int32_t n = 0;
    const LoopIpStep* t = BackMain_LoopIpSteps(&n);
    ASSERT_GT(n, 0);
    for (LoopIpGroup g : {LOOP_IP_PASSES, LOOP_IP_WALK_1, LOOP_IP_WALK_2}) {
        std::vector<const LoopIpStep*> rows;
        for (int32_t i = 0; i < n; ++i)
            if (t[i].group == g)
                rows.push_back(&t[i]);
        // Fatal on purpose, since front and back below need rows to look at.
        ASSERT_GE(rows.size(), 2u) << "group " << g;
        EXPECT_EQ(rows.front()->role, LOOP_IP_OPEN) << "group " << g;
        EXPECT_EQ(rows.back()->role, LOOP_IP_CLOSE) << "group " << g;
        for (const LoopIpStep* r : rows) {
            EXPECT_TRUE(r->why && *r->why) << r->step;
            if (r != rows.front() && r != rows.back()) {
                EXPECT_EQ(r->role, LOOP_IP_STEP) << r->step;
            }
        }
    }
}

TEST(UnitDriver, LoopAndInterproceduralStepsRunByTheirGates)
{
    // One setting of the globals that the gates read, with the steps expected to run.
    // region_switches drives all four region and summary switches together.
    struct Case {
        const char* name;
        int32_t ipo_available, pass, ips_exec, psim_after_mopt, is_copy, region_switches;
        LoopIpGroup group;
        std::vector<std::string> want;
    };
    const std::vector<std::string> walk_frame = {"InitAnalyzeForMiddle", "TerminateAnalyzeForMiddle"};
    // Puts the opening and closing analysis steps around the expected middle, because in both
    // walks their gates are always open.
    auto framed = [&](std::vector<std::string> middle) {
        middle.insert(middle.begin(), walk_frame[0]);
        middle.push_back(walk_frame[1]);
        return middle;
    };
    const Case cases[] = {
        {"ordinary walk 1", 0, IPA_PASS_CODE_GENERATION, 0, 0, 0, 0, LOOP_IP_WALK_1,
         framed({"Parallelize", "ParallelSimulator"})},
        {"ordinary walk 2", 0, IPA_PASS_CODE_GENERATION, 0, 0, 0, 0, LOOP_IP_WALK_2,
         framed({"Parallelize", "ParallelSimulator", "Hopt_PhaseList", "MoptInScope"})},
        /* an ordinary compilation has no pass code: it is its own code generation */
        {"ordinary walk 2, pass code 0", 0, 0, 0, 0, 0, 0, LOOP_IP_WALK_2,
         framed({"Parallelize", "ParallelSimulator", "Hopt_PhaseList", "MoptInScope"})},
        {"ordinary walk 2, simulator after mopt", 0, IPA_PASS_CODE_GENERATION, 0, 1, 0, 0, LOOP_IP_WALK_2,
         framed({"Parallelize", "Hopt_PhaseList", "MoptInScope"})},
        {"ip walk 1, ips in its pass", 1, IPA_PASS_PARALLEL_DFLOW, 1, 0, 0, 0, LOOP_IP_WALK_1,
         framed({"IPS_ScopeStep"})},
        {"ip walk 1, code generation with ips", 1, IPA_PASS_CODE_GENERATION, 1, 0, 0, 0, LOOP_IP_WALK_1,
         framed({"IPS_ScopeStep", "ParallelSimulator"})},
        {"ip walk 1, ips outside its passes", 1, IPA_PASS_SCALAR_REGION, 1, 0, 0, 0, LOOP_IP_WALK_1, framed({})},
        {"ip walk 1, code generation without ips", 1, IPA_PASS_CODE_GENERATION, 0, 0, 0, 0, LOOP_IP_WALK_1,
         framed({"Parallelize, untimed", "ParallelSimulator"})},
        {"ip walk 1, data flow without ips", 1, IPA_PASS_DFLOW_UNITS, 0, 0, 0, 0, LOOP_IP_WALK_1, framed({})},
        {"ip walk 2, not a copy", 1, IPA_PASS_CODE_GENERATION, 0, 0, 0, 0, LOOP_IP_WALK_2,
         framed({"Hopt_PhaseList", "MoptInScope"})},
        {"ip walk 2, a copy", 1, IPA_PASS_CODE_GENERATION, 0, 0, 1, 0, LOOP_IP_WALK_2,
         framed({"ParallelSimulator", "Hopt_PhaseList", "MoptInScope"})},
        {"passes, switches off", 1, 0, 0, 0, 0, 0, LOOP_IP_PASSES, {"IP_DFLOW_Main", "PPT"}},
        {"passes, every switch on", 1, 0, 1, 0, 0, 1, LOOP_IP_PASSES,
         {"IP_DFLOW_Main", "IPA_PPA_Scalar", "IPA_IPP_Scalar", "IPA_PPA_Region", "IPA_IPP_Region", "IPS_Parallelize",
          "PPT"}},
    };
    const int32_t saved[] = {opt_back_ipo_available, ipa_pass, opt_ips_exec, opt_back_psim_after_mopt};
    // The gate of the simulator in walk 2 reads the current function's flags in interprocedural
    // mode, so a record must be current; the copy cases set FR1_IS_COPY in it.
    FunctionRecord f{};
    FunctionRecord* saved_function = current_function;
    current_function = &f;
    for (const Case& c : cases) {
        opt_back_ipo_available = c.ipo_available;
        ipa_pass = c.pass;
        opt_ips_exec = c.ips_exec;
        opt_back_psim_after_mopt = c.psim_after_mopt;
        f.Flags1 = c.is_copy ? FR1_IS_COPY : 0;
        IPA_PPA_Scalar_Switch = IPA_IPP_Scalar_Switch = IPA_PPA_Region_Switch = IPA_IPP_Region_Switch =
            c.region_switches;
        EXPECT_EQ(steps_that_run(c.group), c.want) << c.name;
    }
    // The switches go back to 0, not to saved values, while the options and the current function
    // are restored from what was saved above.
    IPA_PPA_Scalar_Switch = IPA_IPP_Scalar_Switch = IPA_PPA_Region_Switch = IPA_IPP_Region_Switch = 0;
    current_function = saved_function;
    opt_back_ipo_available = saved[0];
    ipa_pass = saved[1];
    opt_ips_exec = saved[2];
    opt_back_psim_after_mopt = saved[3];
}

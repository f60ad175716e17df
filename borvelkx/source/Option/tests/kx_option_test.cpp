// The option tables: the catalogue's shape and defaults, value parsing by kind,
// item splitting and the errors of -P, -Z, -E and -O arguments.
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/mbcs.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The expected texts are written here in UTF-8, but the messages come out in Shift JIS, so a text
// is converted before it is compared.
std::string Sjis(const std::string& utf8) { return Plat_ToShiftJis(utf8); }

// The cells, dump flags and switches are globals shared by the whole test program. They are reset
// both before and after a test, so a value parsed in one test reaches neither the next one nor
// another suite.
struct OptionTest : ::testing::Test {
    void SetUp() override {
        // The sections outlive a test: they are created only while their pointer is still null, so
        // later tests take the ones already there.
        if (!CommandLineMemSection) CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
        if (!commandLineDummyMemSection)
            CreateMemSection(&commandLineDummyMemSection, "&commandLineDummyMemSection");
        CmdLine_ResetAllOptions();
        CmdLine_ResetSwitches();
    }
    void TearDown() override {
        CmdLine_ResetAllOptions();
        CmdLine_ResetSwitches();
    }
};

TEST_F(OptionTest, CatalogueHasTheGroupsAndKindsOfTheDesign) {
    /* beside the design's options, lopt and mopt hold one each of their own:
     * the last-step switch that bisects a wrong-code fault (last_step) */
    const std::pair<const char*, int> groups[] = {
        {"aflow", 53},  {"back", 59},   {"cflow", 21},     {"complex", 8},   {"dflow", 119},  {"final", 23},
        {"hopt", 455},  {"lilgen", 243}, {"profile", 15},  {"lopt", 848},    {"mil_gen", 78}, {"md", 22},
        {"mopt", 248},  {"param", 21},  {"pseudo", 29},    {"refine", 60},   {"short", 3},    {"storage", 24},
        {"subscript", 9}, {"vexp", 11}, {"pexp", 12},      {"par", 85},      {"psim", 5},     {"ip_frame", 17},
        {"ip_dflow", 30}, {"ip_aflow", 14}, {"ips", 9},    {"inline", 55}};
    // An assertion that stops the test, because the loop below indexes both tables up to 27.
    ASSERT_EQ(PHASE_GROUP_COUNT, 28);
    std::map<int, int> kinds;
    int total = 0;
    // The index is the group id, so this checks the order of the groups as well as their sizes.
    for (int id = 0; id < 28; ++id) {
        EXPECT_STREQ(PhaseGroupTable[id].name, groups[id].first);
        EXPECT_EQ(CmdLine_OptionCount(PhaseGroupTable[id].options), groups[id].second) << groups[id].first;
        // The walk relies on the nameless record that ends each array; the counts here are of
        // records, so two names for one cell count twice.
        for (PhaseOption* o = PhaseGroupTable[id].options; o->name; ++o) ++kinds[o->kind];
        total += CmdLine_OptionCount(PhaseGroupTable[id].options);
    }
    EXPECT_EQ(PhaseGroupTable[28].name, nullptr);
    EXPECT_EQ(total, 2576);
    // The five counts add up to the 2576 records, which leaves no record with a kind outside these
    // five.
    EXPECT_EQ(kinds[OPTION_BOOL], 2024);
    EXPECT_EQ(kinds[OPTION_INT], 432);
    EXPECT_EQ(kinds[OPTION_FLOAT], 62);
    EXPECT_EQ(kinds[OPTION_STRING], 35);
    EXPECT_EQ(kinds[OPTION_LIST], 23);
    EXPECT_EQ(CmdLine_OptionCount(UserOptionTables[OPTION_TABLE_OPT].options), 73);
    EXPECT_EQ(CmdLine_OptionCount(UserOptionTables[OPTION_TABLE_COMPATIBLE].options), 6);
    EXPECT_EQ(CmdLine_OptionCount(UserOptionTables[OPTION_TABLE_ANALYZE].options), 18);
    EXPECT_EQ(PHASE_ID_lopt, 9);
    EXPECT_EQ(PHASE_ID_inline, 27);
}

TEST_F(OptionTest, ResetGivesTheCatalogueDefaults) {
    // One double column serves both number kinds, since a double holds each int32_t exactly; the
    // check casts it back to the type of the cell.
    struct { const char* group; const char* name; int kind; double value; } rows[] = {
        {"aflow", "size_of_triplet", OPTION_INT, 512},
        {"aflow", "alias_ref_has_snf_vector", OPTION_BOOL, 1},
        {"back", "min_page_size", OPTION_INT, 8192},
        {"back", "retry_limit", OPTION_INT, 3},
        {"back", "logical_message_level", OPTION_INT, 6},
        {"back", "address_map_disp_limit", OPTION_BOOL, 1},
        {"cflow", "high_prob", OPTION_FLOAT, 0.8},
        {"dflow", "alias_inner_version", OPTION_INT, -1},
        {"hopt", "exec", OPTION_BOOL, 0},
        {"lilgen", "COMR_E_top_address", OPTION_INT, -268435456},
        {"lopt", "exec", OPTION_BOOL, 1},
        {"profile", "min_trip_count", OPTION_FLOAT, 0.0001},
        {"par", "comre_address", OPTION_INT, 255852544},
        {"inline", "cif_gen_mode", OPTION_INT, 2},
        {"inline", "max_inline_count", OPTION_INT, -1},
        {"inline", "pragma_inline_limit", OPTION_FLOAT, -1},
        {"inline", "extra_profit_for_deletable_callee", OPTION_FLOAT, 300},
        {"ip_dflow", "propagation_limit", OPTION_INT, -1},
        {"hopt", "last_peeling", OPTION_BOOL, 1},  // shares its cell with last_iteration_peeling
    };
    for (auto& r : rows) {
        PhaseOption* o = CmdLine_FindOption(CmdLine_FindGroup(r.group)->options, r.name);
        ASSERT_NE(o, nullptr) << r.name;
        // The kind must be settled before the cell is read: the cell is an untyped pointer, and
        // the kind alone tells whether a float or an int32_t lies behind it.
        ASSERT_EQ(o->kind, r.kind) << r.name;
        if (r.kind == OPTION_FLOAT)
            EXPECT_FLOAT_EQ(*static_cast<float*>(o->cell), static_cast<float>(r.value)) << r.name;
        else
            EXPECT_EQ(*static_cast<int32_t*>(o->cell), static_cast<int32_t>(r.value)) << r.name;
    }
    // Here the defaults are read through the variables themselves, which shows that the reset
    // reached the cells the phases read and the user-level tables too.
    EXPECT_EQ(opt_hopt_last_peeling, 1);
    EXPECT_EQ(opt_Analyze_proc_num, -1);
    EXPECT_EQ(opt_Opt_parallel_level, 2);
    EXPECT_EQ(opt_Opt_KX_cpu, 4);
    for (PhaseGroup* g = PhaseGroupTable; g->name; ++g)
        for (PhaseOption* o = g->options; o->name; ++o)
            if (o->kind == OPTION_STRING || o->kind == OPTION_LIST) {
                // A string cell and a list cell each hold one pointer, so both can be read as a
                // void*; unset means null, not an empty text or an empty list.
                EXPECT_EQ(*static_cast<void**>(o->cell), nullptr) << o->name;
            }
}

// The steps share one option table with no reset between them, so a later step replaces what an
// earlier one left. A bare Boolean name sets 1 and =OFF sets 0.
TEST_F(OptionTest, PhaseOptionsAreParsedByKind) {
    CmdLine_ParsePhaseOption("back,retry_noopt");
    EXPECT_EQ(opt_back_retry_noopt, 1);
    CmdLine_ParsePhaseOption("back,retry_noopt=OFF");
    EXPECT_EQ(opt_back_retry_noopt, 0);
    CmdLine_ParsePhaseOption("back,retry_limit=5");
    EXPECT_EQ(opt_back_retry_limit, 5);
    // The number ends at the first character that is no digit, so 12abc gives 12. The empty item
    // between the two commas is passed over, and mem after it is still set.
    CmdLine_ParsePhaseOption("back,retry_limit=12abc,,mem");
    EXPECT_EQ(opt_back_retry_limit, 12);
    EXPECT_EQ(opt_back_mem, 1);
    CmdLine_ParsePhaseOption("cflow,high_prob=0.5");
    EXPECT_FLOAT_EQ(opt_cflow_high_prob, 0.5f);
    // An @ in a string value stands for a blank.
    CmdLine_ParsePhaseOption("back,rdma=a@b");
    EXPECT_STREQ(opt_back_rdma, "a b");
    // After a colon the commas separate list elements instead of options, up to the closing colon;
    // the resulting array ends with a null pointer.
    CmdLine_ParsePhaseOption("lopt,inner_dump_at:CNTL,DATA:");
    ASSERT_NE(opt_lopt_inner_dump_at, nullptr);
    EXPECT_STREQ(opt_lopt_inner_dump_at[0], "CNTL");
    EXPECT_STREQ(opt_lopt_inner_dump_at[1], "DATA");
    EXPECT_EQ(opt_lopt_inner_dump_at[2], nullptr);
    // A list name with no value replaces the earlier list by an empty one: the cell points to an
    // array whose first entry is null, unlike the null cell of an unset option.
    CmdLine_ParsePhaseOption("lopt,inner_dump_at");
    EXPECT_EQ(opt_lopt_inner_dump_at[0], nullptr);
    CmdLine_ParsePhaseOption("lopt,allocate_gr0");  // stands twice, one cell
    EXPECT_EQ(opt_lopt_allocate_gr0, 1);
    CmdLine_ParsePhaseOption("back");  // only checks the group name
    CmdLine_ParseDumpOption("lopt");
    EXPECT_EQ(PhaseGroupTable[9].dump, 1);
    CmdLine_ParseEnhancedOption("one_scope");
    EXPECT_EQ(EnhancedSwitchTable[ENHANCED_ONE_SCOPE].flag, 1);
    // A table argument has no group name in front; its first item is already an option.
    CmdLine_ParseTableOption("opt_level=0,fold=3,KX_inline", OPTION_TABLE_OPT, nullptr);
    EXPECT_EQ(opt_Opt_opt_level, 0);
    EXPECT_EQ(opt_Opt_fold, 3);
    EXPECT_EQ(opt_Opt_KX_inline, 1);
}

TEST_F(OptionTest, ItemsSplitAtCommasAndKeepColonValues) {
    OptionItem* items;
    int32_t count;
    CmdLine_SplitItems("back,retry_limit=5", &items, &count, commandLineDummyMemSection);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0].name, "back");
    EXPECT_EQ(items[0].value, nullptr);
    EXPECT_STREQ(items[1].name, "retry_limit");
    EXPECT_STREQ(items[1].value, "5");
    // The colon value runs over the comma and keeps its closing colon, so this is two items and
    // not three. Only the first = of x=1=2 parts the name from the value.
    CmdLine_SplitItems("dump_at:a,b:,x=1=2", &items, &count, commandLineDummyMemSection);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0].name, "dump_at");
    EXPECT_STREQ(items[0].value, "a,b:");
    EXPECT_STREQ(items[1].value, "1=2");
    CmdLine_SplitItems("", &items, &count, commandLineDummyMemSection);
    EXPECT_EQ(count, 0);
}

// Boolean, integer and float values are padded to ten columns, while strings and list elements
// stand in quotes with nothing between them. An unset string prints as (null).
TEST_F(OptionTest, PrintedValuesFollowTheDumpFormats) {
    char buffer[256];
    FILE* f = fmemopen(buffer, sizeof buffer, "w");
    CmdLine_ParsePhaseOption("lopt,inner_dump_at:A,B:");
    CmdLine_PrintOptionValue(CmdLine_FindOption(CmdLine_FindGroup("back")->options, "mem"), f);
    CmdLine_PrintOptionValue(CmdLine_FindOption(CmdLine_FindGroup("back")->options, "retry_limit"), f);
    CmdLine_PrintOptionValue(CmdLine_FindOption(CmdLine_FindGroup("cflow")->options, "high_prob"), f);
    CmdLine_PrintOptionValue(CmdLine_FindOption(CmdLine_FindGroup("back")->options, "rdma"), f);
    CmdLine_PrintOptionValue(CmdLine_FindOption(CmdLine_FindGroup("lopt")->options, "inner_dump_at"), f);
    // The stream is buffered, so the text is sure to be in the buffer only after the close, which
    // must come before the comparison.
    std::fclose(f);
    EXPECT_STREQ(buffer, "FALSE     3         0.800000  \"(null)\"\"A\"\"B\"");
}

using OptionDeathTest = OptionTest;

// EXPECT_EXIT parses in a child process and matches its error output, so the exit with code 11
// does not end the test program and the options of the parent stay as they were. The number in an
// undefined-option message is the item's index with the group name as 0: memx is 1, mopt_exec
// after mem is 2.
TEST_F(OptionDeathTest, BadArgumentsEndAsInternalErrorsWithTheirTexts) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Names and values are case-sensitive: off is refused where OFF is taken, and Back is no
    // group.
    struct { const char* argument; std::string text; } cases[] = {
        {"back,retry_noopt=off", "<back>オプションの<retry_noopt>はBoolean型です"},
        {"back,retry_limit", "<back>オプションのretry_limit指定に右辺値がありません"},
        {"back,retry_limit=", "オプションretry_limit=の指定が不正"},
        {"back,retry_limit=,mem", "オプションretry_limit=の指定が不正"},
        {"back,=5", "オプションの指定が不正"},
        {"Back,mem", "フェーズ指定<Back>は、存在しません。"},
        {"back,memx", "<back>オプションの1番目の指定'memx'は定義されていません"},
        {"back,mem,mopt_exec", "<back>オプションの2番目の指定'mopt_exec'は定義されていません"},
        {"lopt,inner_dump_at:CNTL,,DATA:", "<lopt>オプションの5番目の右辺値が不正です"},
        {"back,retry_limit=5", ""},
    };
    for (auto& c : cases) {
        // A row with no text holds a valid argument, which would not exit, so no death check is
        // run for it.
        if (c.text.empty()) continue;
        EXPECT_EXIT(CmdLine_ParsePhaseOption(c.argument), ::testing::ExitedWithCode(11),
                    ::testing::HasSubstr(Sjis(c.text)))
            << c.argument;
    }
    EXPECT_EXIT(CmdLine_ParseDumpOption("foo"), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("フェーズ指定<foo>は、存在しません。")));
    EXPECT_EXIT(CmdLine_ParseEnhancedOption("foo"), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("Enhanced Option<foo>は、存在しません。")));
    EXPECT_EXIT(CmdLine_ParseTableOption("foo", OPTION_TABLE_OPT, nullptr), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("オプション<foo>はバックの認識対象外です。")));
    // No group belongs to a table option, and the group's place in the message shows (null).
    EXPECT_EXIT(CmdLine_ParseTableOption("opt_level", OPTION_TABLE_OPT, nullptr), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("<(null)>オプションのopt_level指定に右辺値がありません")));
}

// A list value keeps every element up to its closing ':'; a form that would
// drop text or hold an empty element ends the run with the element's position.
TEST_F(OptionDeathTest, ListValuesKeepEveryElementOrEndTheRun) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The position in a message counts characters from the start of the value: in 5=2,9=1 the
    // unclosed element 9=1 begins at 4. A comma at the very end also closes a list, so 5=2, is
    // accepted, but a colon after that comma leaves an empty element at 4.
    struct {
        const char* group;
        const char* option;
        const char* argument;
        std::vector<std::string> list;  // the elements when it is accepted
        std::string text;               // the message when it is not
    } const cases[] = {
        {"hopt", "unroll", "hopt,unroll:5=2,9=1:", {"5=2", "9=1"}, ""},
        {"hopt", "unroll", "hopt,unroll:5=2:", {"5=2"}, ""},
        {"hopt", "unroll", "hopt,unroll:5=2,", {"5=2"}, ""},
        {"hopt", "unroll", "hopt,unroll", {}, ""},
        {"lopt", "inner_dump_at", "lopt,inner_dump_at=LOPT_GRA:", {"LOPT_GRA"}, ""},
        {"hopt", "unroll", "hopt,unroll:5=2", {}, "<hopt>オプションの0番目の右辺値が不正です"},
        {"hopt", "unroll", "hopt,unroll:5=2,9=1", {}, "<hopt>オプションの4番目の右辺値が不正です"},
        {"lopt", "inner_dump_at", "lopt,inner_dump_at:CNTL", {}, "<lopt>オプションの0番目の右辺値が不正です"},
        {"lopt", "inner_dump_at", "lopt,inner_dump_at:A:B", {}, "<lopt>オプションの2番目の右辺値が不正です"},
        {"hopt", "unroll", "hopt,unroll:5=2,,9=1:", {}, "<hopt>オプションの4番目の右辺値が不正です"},
        {"hopt", "unroll", "hopt,unroll:,5=2:", {}, "<hopt>オプションの0番目の右辺値が不正です"},
        {"hopt", "unroll", "hopt,unroll:5=2,:", {}, "<hopt>オプションの4番目の右辺値が不正です"},
        {"hopt", "unroll", "hopt,unroll=", {}, "オプションunroll=の指定が不正"},
        {"hopt", "unroll", "hopt,unroll:", {}, "オプションunroll:の指定が不正"},
        {"hopt", "unroll", "hopt,=5=2:", {}, "オプションの指定が不正"},
    };
    for (const auto& c : cases) {
        // Names the argument in any failure below, since the rows share the same checks.
        SCOPED_TRACE(c.argument);
        if (!c.text.empty()) {
            EXPECT_EXIT(CmdLine_ParsePhaseOption(c.argument), ::testing::ExitedWithCode(11),
                        ::testing::HasSubstr(Sjis(c.text)));
            // A refused argument was parsed only in the child, so there is no list to read here.
            continue;
        }
        CmdLine_ParsePhaseOption(c.argument);
        PhaseOption* o = CmdLine_FindOption(CmdLine_FindGroup(c.group)->options, c.option);
        ASSERT_NE(o, nullptr);
        char** list = *static_cast<char***>(o->cell);
        ASSERT_NE(list, nullptr);
        // The elements are copied up to the null entry, so one comparison covers their number,
        // order and text; the bare name gives an empty vector.
        std::vector<std::string> got;
        for (; *list; ++list) got.emplace_back(*list);
        EXPECT_EQ(got, c.list);
    }
}

}  // namespace

namespace {

// A record is a row of slot pairs, entry i having its value in slot 2*i and a mark in slot 2*i+1;
// unroll is entry 14, so slots 28 and 29. The mark does not say that an option was given: loop_min
// has 1 with the value -1.
TEST_F(OptionTest, DirectiveTextsFillTheirResultRecords) {
    intptr_t r[36];
    EXPECT_EQ(CmdLine_ParseOptimizeOptions(r, "-Ounroll=4 -Mloop_max=100"), 1);
    EXPECT_EQ(r[2 * 14], 4);       // unroll
    EXPECT_EQ(r[2 * 14 + 1], 1);
    EXPECT_EQ(r[2 * 15], -1);      // loop_min not given
    EXPECT_EQ(r[2 * 15 + 1], 1);
    EXPECT_EQ(r[2 * 16], 100);     // loop_max
    // Set before the parse, because a null text returns 0 yet still fills the record: the limits
    // go back to -1 and libcall is taken from this cell, with mark 0.
    opt_Opt_libcall = 1;
    EXPECT_EQ(CmdLine_ParseOptimizeOptions(r, nullptr), 0);
    EXPECT_EQ(r[2 * 15], -1);
    EXPECT_EQ(r[2 * 16], -1);
    EXPECT_EQ(r[2 * 9], 1);        // libcall copied from Opt
    EXPECT_EQ(r[2 * 9 + 1], 0);
    intptr_t m[6];
    // The leading word is no -M option and is passed over; the entry not given stays -1.
    EXPECT_EQ(CmdLine_ParseMOptions(m, "word -Mthen_block_max=7"), 1);
    EXPECT_EQ(m[0], 7);
    EXPECT_EQ(m[2], -1);
    intptr_t a[2];
    EXPECT_EQ(CmdLine_ParseAnalyzeOptions(a, "-Asubcheck"), 1);
    EXPECT_EQ(a[0], 1);
    // The lookup returns 1 for a known name and 0 otherwise, and compares case.
    EXPECT_EQ(CmdLine_FindOptimizeOption("noprefetch"), 1);
    EXPECT_EQ(CmdLine_FindOptimizeOption("NOPREFETCH"), 0);
    EXPECT_EQ(CmdLine_FindParallelOption("loop"), 1);
    EXPECT_EQ(CmdLine_FindParallelOption("range"), 0);
}

}  // namespace

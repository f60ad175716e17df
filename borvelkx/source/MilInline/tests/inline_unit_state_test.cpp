/*
 * Checks that switching between inline units swaps the whole set of run-wide globals, and that
 * write-back leaves unit files alone when the mode asks for nothing. The fixture saves the
 * globals' state before each test and brings it back afterwards. apply fills the globals with
 * values that identify both unit and field, then verifies them after a switch, so a value that is
 * lost, swapped or left over from the other unit shows up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include <unistd.h>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_main.h"
#include "MilInline/inline_unit_state.h"
#include "Option/kx_option.h"

namespace {

// Makes a distinct address that is only compared, never dereferenced. Seed 1, field 1 gives 0x1010
// and seed 2, field 1 gives 0x2010; the units cannot overlap while there are fewer than 256
// fields.
template <class T> T* fake(uintptr_t seed, int field) { return reinterpret_cast<T*>((seed << 12) + 16 * (uintptr_t)field); }

/* Every run-wide value of a unit state, set from a seed or compared with it. */
void apply(uintptr_t seed, bool check)
{
    // The counter numbers the fields in call order, so setting and checking agree because both run
    // the same list. A failure message reports this number.
    int field = 0;
    auto pointer = [&](auto& global) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(global)>>;
        auto* want = fake<T>(seed, ++field);
        if (check)
            EXPECT_EQ((const void*)global, (const void*)want) << "field " << field << " of unit " << seed;
        else
            global = want;
    };
    auto number = [&](int32_t& global) {
        // Field 4 is 104 for unit 1 and 204 for unit 2. The ranges stay apart while there are
        // fewer than 100 fields.
        const int32_t want = (int32_t)(seed * 100 + (uintptr_t)++field);
        if (check)
            EXPECT_EQ(global, want) << "field " << field << " of unit " << seed;
        else
            global = want;
    };
    // unit_root has to stay first: the switching test expects it to be field 1. A new run-wide
    // global is covered only once it is added to this list.
    pointer(unit_root); pointer(IL_TreeMemTbl); pointer(BBlockMemTbl); number(MaxFncdfNo);
    pointer(MilGen_FileInfo); pointer(StatementPositionTable); pointer(MilGen_StmtTable);
    number(MilGen_NumOfFunctions); number(MilGen_LanguageCode); number(CIL_SerialCounter);
    pointer(Dict_CurrentUnit); pointer(Dict_FirstSymbol); pointer(Dict_LastSymbol); number(Dict_SymbolCounter);
    pointer(Dict_FirstCsym); pointer(Dict_LastCsym); number(Dict_CsymCounter);
    pointer(Dict_FirstFunction); pointer(Dict_LastFunction); number(Dict_FunctionCounter);
    pointer(Dict_FirstEntry); pointer(Dict_LastEntry); number(Dict_EntryCounter);
    pointer(Dict_FirstName); pointer(Dict_LastName); number(Dict_NameCounter); number(Dict_ArrayCounter);
    pointer(MilGen_UnitFirstFunction); pointer(MilGen_UnitFirstEntry); pointer(MilGen_UnitFirstName);
    pointer(current_function);
}

struct UnitStates : ::testing::Test {
    // These initializers run when the fixture is constructed, before SetUp replaces the section,
    // so they hold the values from outside the test.
    MemSection* saved_section = Inline_MemSection;
    char* saved_name = CmdLine_UnitFileName;
    const char* saved_source = UnitSourceName;
    MemSection* saved_trees = IL_TreeMemSection;
    MemSection* saved_blocks = BBlockMemSection;
    const char* saved_function_name = current_function_name;
    InlineUnit before{}, a{}, b{};

    void SetUp() override
    {
        CreateMemSection(&Inline_MemSection, "&Inline_MemSection");
        Inline_SaveUnitState(&before);
        Inline_SaveConstHashes(&before);
        std::snprintf(a.cif_name, sizeof a.cif_name, "a.cif");
        std::snprintf(b.cif_name, sizeof b.cif_name, "b.cif");
    }
    void TearDown() override
    {
        // The state is switched back first, while the section that the tests' constant tables were
        // made in still exists. The names are restored last, because a switch itself changes the
        // unit file name and the source name.
        Inline_SwitchToUnit(&before);
        Inline_CurrentUnit = nullptr;
        DeleteMemSection(Inline_MemSection);
        Inline_MemSection = saved_section;
        CmdLine_UnitFileName = saved_name;
        UnitSourceName = saved_source;
        IL_TreeMemSection = saved_trees;
        BBlockMemSection = saved_blocks;
        current_function_name = saved_function_name;
    }
};

/* Two units switched back and forth: each gets back every value of its own
 * state, its constant tables and its source name; a unit never saved is an
 * empty one. */
TEST_F(UnitStates, SwitchingGivesEachUnitItsOwnState)
{
    HashTable* tables_a[DICT_CSYM_TABLES];
    apply(1, false);
    UnitSourceName = "a.c";
    // The tables are captured before saving so that their addresses can be compared after each
    // switch.
    Dict_NewCsymTables(Inline_MemSection);
    Dict_GetCsymTables(tables_a);
    Inline_SaveConstHashes(&a);
    Inline_SaveUnitState(&a);

    // Unit b has never been saved, so the values of unit 1 must not show through here.
    Inline_SwitchToUnit(&b);
    EXPECT_EQ(unit_root, nullptr);
    EXPECT_EQ(Dict_FirstSymbol, nullptr);
    EXPECT_EQ(Dict_SymbolCounter, 0);
    EXPECT_STREQ(UnitSourceName, "");
    EXPECT_STREQ(CmdLine_UnitFileName, "b.cif");
    // There is no separate Inline_SaveConstHashes for b, so the later check of tables_b[0] also
    // shows that b keeps the tables made here.
    Inline_NewConstHashes(&b, &a);
    HashTable* tables_b[DICT_CSYM_TABLES];
    Dict_GetCsymTables(tables_b);
    EXPECT_NE(tables_b[0], tables_a[0]);
    apply(2, false);
    UnitSourceName = "b.c";
    Inline_SaveUnitState(&b);

    // The second round shows that a saved state survives being loaded and left once.
    for (int round = 0; round < 2; ++round) {
        Inline_SwitchToUnit(&a);
        apply(1, true);
        EXPECT_STREQ(UnitSourceName, "a.c");
        EXPECT_STREQ(CmdLine_UnitFileName, "a.cif");
        HashTable* now[DICT_CSYM_TABLES];
        Dict_GetCsymTables(now);
        for (int i = 0; i < DICT_CSYM_TABLES; ++i)
            EXPECT_EQ(now[i], tables_a[i]);
        Inline_SwitchToUnit(&b);
        apply(2, true);
        EXPECT_STREQ(UnitSourceName, "b.c");
        Dict_GetCsymTables(now);
        EXPECT_EQ(now[0], tables_b[0]);
    }
    EXPECT_EQ(a.root, fake<FunctionRecord>(1, 1));
    EXPECT_EQ(b.root, fake<FunctionRecord>(2, 1));
}

/* Which units the end of an inlining run writes back: a unit file written
 * where none should be would replace a unit another compilation reads.  The
 * two units here hold no dictionary, so a unit that is written fails the
 * case (its file appears, or the writer stops). */
TEST_F(UnitStates, WriteBackWritesOnlyWhatTheModeAsksFor)
{
    const int32_t saved_mode = opt_inline_cif_gen_mode;
    const int32_t saved_print = opt_inline_print_message;
    // The process id keeps runs that share a directory from finding each other's files.
    std::snprintf(a.cif_name, sizeof a.cif_name, "writeback_a_%d.cif", (int)::getpid());
    std::snprintf(b.cif_name, sizeof b.cif_name, "writeback_b_%d.cif", (int)::getpid());
    a.next = &b;
    b.prev = &a;
    const InlineUnitList list{&a, &b, 2};
    // Messages are switched on so that the empty output checked below means something.
    opt_inline_print_message = 1;
    const struct {
        const char* name;
        int32_t mode;
        uint32_t flags_b;
    } cases[] = {
        {"mode 0 writes nothing", 0, 1u},
        {"mode 2 without a modified unit", 2, 0u},
        {"mode 2 leaves a unit that holds statics only", 2, 2u},
    };
    for (const auto& k : cases) {
        opt_inline_cif_gen_mode = k.mode;
        b.flags = k.flags_b;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(Inline_WriteBackUnits(list, &a)) << k.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << k.name;
        for (const InlineUnit* u : {&a, &b}) {
            FILE* f = std::fopen(u->cif_name, "rb");
            EXPECT_EQ(f, nullptr) << k.name << ": " << u->cif_name;
            // An unexpected file is removed so that it cannot fail the following cases too.
            if (f) {
                std::fclose(f);
                std::remove(u->cif_name);
            }
        }
    }
    opt_inline_cif_gen_mode = 3;
    // The call runs in a child process, so its death leaves this process able to restore the
    // options. The text is matched against the child's error output.
    EXPECT_DEATH(Inline_WriteBackUnits(list, &a), "cif_gen_mode");
    opt_inline_cif_gen_mode = saved_mode;
    opt_inline_print_message = saved_print;
}

} // namespace

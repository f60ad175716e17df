// Tests of the section names and registries, the alignment and padding, the
// object symbol and relocation records and the object byte sink.  Expected
// names, padding lines and byte orders are written from the rules of the
// sections' design (each case says which), not from the code; the objects of
// the sink are read back byte by byte from the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"
#include "cmn/cominf.h"

namespace {

// Reads in binary mode so that object bytes come back unchanged. A file that cannot be opened
// gives an empty string, which first_message then turns into 0.
std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Appends a zeroed entry at the tail, so the list keeps the order of the calls. A null name is
// stored as null with length 0. p_size goes into size[0], the code size that Sec_PresetCodeSizes
// reads.
CominfSection* add_entry(COMINF* c, int32_t number, const char* name, int32_t p_size = 0)
{
    auto* e = static_cast<CominfSection*>(std::calloc(1, sizeof(CominfSection)));
    e->number = number;
    e->name = name ? Cominf_StrDup(name) : nullptr;
    e->name_length = (int16_t)(name ? std::strlen(name) : 0);
    e->size[0] = p_size;
    // Walking the address of the link instead of the entry lets the empty list and the tail be
    // handled by one assignment.
    CominfSection** at = &c->section_name_list;
    while (*at)
        at = &(*at)->next;
    *at = e;
    return e;
}

// Gives a test its own common record and output directory and swaps them in for the global ones.
// The section, record and sink state is global too, so it is reset on both sides of a test and
// nothing carries over to the next one.
struct SectionFixture : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    // Its dictionary words stay zero: data_symbol attaches the facts directly, so the naming and
    // alignment tests do not depend on how Sec_FactsOfSymbol decodes the flags.
    DictSymbol symbol{};

    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/data48sec.XXXXXX";
        dir = ::mkdtemp(tmpl);
        // Read before Cominf_New, so that TearDown can restore what was current before the fixture
        // made its own record.
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->object_code = OUTPUT_ASSEMBLER;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup("a.c");
        cominf->object_file_name = Cominf_StrDup((dir + "/a.src").c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
        saved = KX_Cominf;
        KX_Cominf = cominf;
        // The resets come after KX_Cominf has been switched, so they run against the record of
        // this test.
        Final = FinalUnitState{};
        Sec_ResetUnit();
        ObjRec_Reset();
        ObjSink_Reset();
    }
    void TearDown() override
    {
        // The resets run while KX_Cominf still points to the fixture's record. The old pointer is
        // put back before Cominf_Free, so the global does not refer to freed memory.
        Sec_ResetUnit();
        ObjRec_Reset();
        ObjSink_Reset();
        KX_Cominf = saved;
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        std::system(("rm -rf " + dir).c_str());
    }
    void data_symbol(const SecSymbolFacts& facts) { Sec_SetDataSymbolFacts(&symbol, facts); }
    // Returns the text that Sec_BuildName wrote and passes its return value out separately, so a
    // test can compare the reported length with the name. Besides the text, the call creates or
    // selects the record of that name in the active registry.
    std::string build(int32_t kind, int32_t mode, int32_t* length = nullptr)
    {
        char buffer[SEC_NAME_BUFFER] = {};
        const int32_t n = Sec_BuildName(buffer, kind, mode);
        if (length)
            *length = n;
        return buffer;
    }
    // The message file starts with the number in two bytes, low byte first: C0 08 is read as
    // 0x08C0, which is 2240. A missing or shorter file gives 0, so a test expecting a number fails
    // instead of reading past the end.
    int first_message()
    {
        const std::string m = read_file(dir + "/a.msg");
        return m.size() < 2 ? 0 : (uint8_t)m[0] | (uint8_t)m[1] << 8;
    }
};

// ---------------------------------------------------------------------------
// Section names

using SectionNames = SectionFixture;

TEST_F(SectionNames, NamesFollowKindItemAndAlignmentClass)
{
    add_entry(cominf, 7, "sec");
    add_entry(cominf, 8, "$VTBL");
    const struct {
        // In these rows mode 0 builds without an item, mode 1 takes the data symbol, and mode 2
        // takes the constant record, with the $TBR row as the one that has no item to take.
        int32_t kind, mode, align_class;
        bool has_symbol;
        SecSymbolFacts facts;
        bool constant;
        int32_t constant_number;
        const char* name;
        int32_t length;
    } cases[] = {
        // code without an item is the P name alone, whatever the class
        {0, 0, 2, false, {}, false, 0, "P", 1},
        {5, 0, 0, false, {}, false, 0, "P", 1},
        // the X/Y and TBR kinds have fixed names
        {9, 1, 0, true, {}, false, 0, "$XC", 3},
        {14, 1, 0, true, {}, false, 0, "$YB", 3},
        {15, 2, 0, false, {}, false, 0, "$TBR", 4},
        // the default section of a constant: the C name, and "$4" for class 4
        {1, 2, 4, false, {}, true, 0, "C$4", 3},
        {1, 2, 0, false, {}, true, 0, "C", 1},
        // a constant of pragma section "sec" written with class 2
        {1, 2, 2, false, {}, true, 7, "Csec$2", 6},
        // "$VTBL" takes no alignment suffix in a constant section
        {1, 2, 2, false, {}, true, 8, "C$VTBL", 6},
        // ... but it does in a data section
        {2, 2, 2, false, {}, true, 8, "D$VTBL$2", 8},
        // a variable at a fixed address: its own section, no suffixes
        {1, 1, 2, true, {true, 256, 7, false, false}, false, 0, "$ADDRESS$C100", 13},
        {2, 1, 0, true, {true, 0x1000, 0, false, false}, false, 0, "$ADDRESS$D1000", 14},
        {3, 1, 0, true, {true, 0, 0, false, false}, false, 0, "$ADDRESS$B0", 11},
        {11, 1, 0, true, {true, 0x20, 0, false, false}, false, 0, "$ADDRESS$D20", 12},
    };
    for (const auto& c : cases) {
        // Without the reset a kind used in an earlier row would still have its records, and the
        // checks on start and end below would no longer describe a fresh one.
        Sec_ResetUnit();
        Sec.alignment_class = c.align_class;
        if (c.has_symbol)
            data_symbol(c.facts);
        Sec.has_constant_record = c.constant;
        Sec.constant_section_number = c.constant_number;
        int32_t length = 0;
        EXPECT_EQ(build(c.kind, c.mode, &length), c.name) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, c.kind);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->name, c.name);
        // An absolute section starts counting at its address: $ADDRESS$C100 starts at 256, which
        // is 0x100. The others start at 0, and end equals start because nothing has been written
        // yet.
        EXPECT_EQ((uint32_t)e->start, c.facts.absolute ? c.facts.address : 0u) << c.name;
        EXPECT_EQ(e->end, e->start) << c.name;
        EXPECT_EQ(e->layout, c.align_class) << c.name;
    }
}

TEST_F(SectionNames, TheDictionaryGivesTheSymbolsPragmaFacts)
{
    // the pragma marks as the unit file puts them into the dictionary
    const struct {
        // These three go into ExtraFlags, Word39 and Word43 of the symbol, in that order.
        uint32_t extra, section, address;
        SecSymbolFacts facts;
    } cases[] = {
        {0, 0, 0, {false, 0, 0, false, false}},
        {0, 4, 0, {false, 0, 4, false, false}},
        {SYMX_FIXED_ADDRESS, 1, 0x1000, {true, 0x1000, 1, false, false}},
        {0, 1, 0x1000, {false, 0, 1, false, false}}, // an address word without the mark
        {SYMX_ALIGN8, 1, 0, {false, 0, 1, false, true}},
        {SYMX_ALIGN32 | SYMX_ALIGN8, 5, 0, {false, 0, 5, true, false}},
    };
    for (const auto& c : cases) {
        DictSymbol s{};
        s.ExtraFlags = c.extra;
        s.Word39 = c.section;
        s.Word43 = c.address;
        const SecSymbolFacts f = Sec_FactsOfSymbol(&s);
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(f.absolute, c.facts.absolute);
        EXPECT_EQ(f.address, c.facts.address);
        EXPECT_EQ(f.section_number, c.facts.section_number);
        // When both alignment marks are set, 32 wins and align8 is reported as false, so later
        // code meets at most one of the two.
        EXPECT_EQ(f.align32, c.facts.align32);
        EXPECT_EQ(f.align8, c.facts.align8);
    }
    // a variable of a pragma section lands in the kind's name with its suffix,
    // one at a fixed address in its own section
    add_entry(cominf, 4, "abc");
    DictSymbol named{};
    named.Word39 = 4;
    Sec_SetDataSymbol(&named);
    EXPECT_EQ(build(2, 1), "Dabc");
    DictSymbol fixed{};
    fixed.ExtraFlags = SYMX_FIXED_ADDRESS;
    fixed.Word43 = 0x300100;
    // The section number names "abc", which exists in the list, yet the fixed address decides: the
    // name holds just the kind letter and the address in hex, without prefix or leading zeros.
    fixed.Word39 = 4;
    Sec_SetDataSymbol(&fixed);
    EXPECT_EQ(build(3, 1), "$ADDRESS$B300100");
}

// A renamed section replaces the base letter as a whole, and the group name is appended directly
// to $TBR, with no separator.
TEST_F(SectionNames, RenamedBaseNamesAndTheTbrGroupName)
{
    cominf->d_section_name = Cominf_StrDup("MYDATA");
    Sec.has_constant_record = true;
    EXPECT_EQ(build(2, 2), "MYDATA");
    Sec.tbr_group_name = "grp";
    EXPECT_EQ(build(15, 2), "$TBRgrp");
}

TEST_F(SectionNames, GbrVariablesLandInG0WithKind4)
{
    // The number of this entry matches neither symbol below. It is there because the $G0 and $G1
    // names need a section list that is not empty; the next test shows the same symbol without
    // one.
    add_entry(cominf, 5, "other");
    data_symbol({false, 0, 2, false, false});
    // A one-shot request: building the $G0 name clears it again, as checked below.
    Sec.pending_g0 = 1;
    int32_t length = 0;
    EXPECT_EQ(build(2, 1, &length), "$G0");
    EXPECT_EQ(length, 3);
    // The caller asked for kind 2, but the record is filed under kind 4, and current_kind is
    // changed to match. Code that goes on using the kind it passed in would look up the wrong
    // record.
    EXPECT_EQ(Sec.current_kind, 4);
    EXPECT_EQ(Sec.gbr_flag, 1);
    EXPECT_EQ(Sec.pending_g0, 0);
    ASSERT_NE(Sec_CurrentRecord(SECTION_TABLE_REAL, 4), nullptr);
    EXPECT_STREQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 4)->name, "$G0");
    // Section number 2 selects $G0 and number 3 selects $G1.
    data_symbol({false, 0, 3, false, false});
    EXPECT_EQ(build(2, 1), "$G1");
}

TEST_F(SectionNames, GbrVariableWithoutSectionListStaysInItsKind)
{
    data_symbol({false, 0, 2, false, false});
    EXPECT_EQ(build(2, 1), "D");
    // Building an ordinary data section leaves current_kind at 0 here although kind 2 was
    // requested. For that reason the tests that need a current location set current_kind
    // themselves.
    EXPECT_EQ(Sec.current_kind, 0);
    EXPECT_EQ(Sec.gbr_flag, 0);
}

TEST_F(SectionNames, SelectingAKnownNameKeepsItsRecordAndCounter)
{
    Sec.has_constant_record = true;
    build(2, 2);
    SectionTableEntry* d = Sec_CurrentRecord(SECTION_TABLE_REAL, 2);
    // Stands for 12 bytes already written. If selecting the section again made a new record, the
    // counter would fall back to 0 and later data would get wrong offsets.
    d->end = 12;
    const int32_t ordinal = d->number;
    build(1, 2);
    EXPECT_EQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 1)->number, ordinal + 1);
    build(2, 2);
    // Compares pointers, not names: going back to D must give the very same record.
    EXPECT_EQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 2), d);
    EXPECT_EQ(d->end, 12);
    // D took the first ordinal and C the next, so the counter stands two further on. The third
    // build adds nothing to it.
    EXPECT_EQ(Sec.output_ordinal, ordinal + 2); // no new ordinal for the known name
    EXPECT_EQ(d->next, nullptr);
}

TEST_F(SectionNames, SizingRegistryCarriesSectionNumbersAndSequence)
{
    Sec.sizing_pass = 1;
    add_entry(cominf, 4, "x");
    data_symbol({false, 0, 4, false, false});
    EXPECT_EQ(build(2, 1), "Dx");
    // With neither a data symbol nor a constant to ask, the number comes from
    // fallback_section_number. Section 9 is not in the list, so the name stays plain C while the
    // record still carries 9.
    Sec.has_data_symbol = false;
    Sec.has_constant_record = false;
    Sec.fallback_section_number = 9;
    EXPECT_EQ(build(1, 2), "C");
    const SectionTableEntry* dx = Sec_CurrentRecord(SECTION_TABLE_SIZING, 2);
    const SectionTableEntry* c = Sec_CurrentRecord(SECTION_TABLE_SIZING, 1);
    ASSERT_TRUE(dx && c);
    EXPECT_EQ(dx->number, 4);
    EXPECT_EQ(c->number, 9);
    EXPECT_EQ(dx->sequence, 1);
    EXPECT_EQ(c->sequence, 2);
    // Building in the sizing pass must leave the real registry empty, or the writing pass would
    // begin with counters that are already used.
    EXPECT_EQ(SectionTable[SECTION_TABLE_REAL][2], nullptr);
}

TEST_F(SectionNames, CurrentLocationFollowsTheActiveRegistry)
{
    // A kind of -1 means that no section is current, and the location is then 0 instead of a
    // lookup with a negative index.
    Sec.current_kind = -1;
    EXPECT_EQ(Sec_CurrentLocation(), 0u);
    Sec.current_kind = 2;
    EXPECT_EQ(Sec_CurrentLocation(), 0u); // no record yet
    Sec.has_constant_record = true;
    build(2, 2);
    Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end = 8;
    // sizing_pass decides which registry build fills, while layout_run decides which one
    // Sec_CurrentLocation reads. The location therefore stays at 8 from the real record until
    // layout_run is set, and then becomes 20.
    Sec.sizing_pass = 1;
    build(2, 2);
    Sec_CurrentRecord(SECTION_TABLE_SIZING, 2)->end = 20;
    EXPECT_EQ(Sec_CurrentLocation(), 8u);
    Sec.layout_run = 1;
    EXPECT_EQ(Sec_CurrentLocation(), 20u);
}

TEST_F(SectionNames, OneNameForTwoKindsEndsTheCompilation)
{
    add_entry(cominf, 3, "X");
    Sec.has_constant_record = true;
    Sec.constant_section_number = 3;
    build(1, 2); // CX
    // Renaming the data section to CX makes kind 2 ask for a name that kind 1 already owns through
    // its suffix X.
    cominf->d_section_name = Cominf_StrDup("CX");
    Sec.constant_section_number = 0;
    // The statement runs in a child process, so its changes to the registries are lost here, but
    // the message file it wrote remains and can be read afterwards.
    EXPECT_EXIT(build(2, 2), ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(first_message(), 2240);
}

// Kinds 0 and 5 both build the name P and are exempt from the check for one name under two kinds.
// The third build covers the way back from 5 to 0.
TEST_F(SectionNames, CodeAndListingCodeShareTheirName)
{
    build(0, 0);
    build(5, 0);
    build(0, 0);
    EXPECT_STREQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 5)->name, "P");
}

TEST_F(SectionNames, InObjectOutputOnlyTheLayoutPassChecksKinds)
{
    cominf->object_code = OUTPUT_MACHINE;
    Sec.has_constant_record = true;
    build(1, 2);
    cominf->d_section_name = Cominf_StrDup("C");
    build(2, 2); // the writing pass trusts the layout pass
    // Drops the records of the writing pass, so the second half shows the clash arising inside the
    // sizing registry alone.
    Sec_ResetUnit();
    Sec.sizing_pass = 1;
    Sec.has_constant_record = true;
    cominf->d_section_name = Cominf_StrDup("D");
    build(1, 2);
    cominf->d_section_name = Cominf_StrDup("C");
    EXPECT_EXIT(build(2, 2), ::testing::ExitedWithCode(7), "");
}

TEST_F(SectionNames, OverlongNamesEndTheCompilation)
{
    // The base name has 8190 characters and the suffix abc adds three, giving 8193. The last case
    // reaches the same length with the base name alone, in mode 0, so both ways of getting there
    // are covered.
    const std::string long_name(8190, 'n');
    add_entry(cominf, 1, "abc");
    cominf->c_section_name = Cominf_StrDup(long_name.c_str());
    Sec.has_constant_record = true;
    Sec.constant_section_number = 1;
    EXPECT_EXIT(build(1, 2), ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(first_message(), 2710);
    cominf->c_section_name = Cominf_StrDup(std::string(8193, 'n').c_str());
    EXPECT_EXIT(build(1, 0), ::testing::ExitedWithCode(7), "");
}

// The accepted classes in these tests are 0, 1, 2 and 4. An internal error ends with status 11 and
// a text on stderr, whereas the name errors above end with status 7 and put a number into the
// message file.
TEST_F(SectionNames, InvalidAlignmentClassIsAnInternalError)
{
    Sec.has_constant_record = true;
    Sec.alignment_class = 3;
    EXPECT_EXIT(build(1, 2), ::testing::ExitedWithCode(11), "boundary alignment number is invalid");
}

TEST_F(SectionNames, CodeSizesArePresetAndChecked)
{
    // The entry without a name stands for the plain P section. The one named X becomes PX, in list
    // order behind it.
    add_entry(cominf, 0, nullptr, 40);
    add_entry(cominf, 1, "X", 8);
    Sec_PresetCodeSizes();
    const SectionTableEntry* p = SectionTable[SECTION_TABLE_SIZING][0];
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "P");
    EXPECT_EQ(p->end, 40);
    ASSERT_NE(p->next, nullptr);
    EXPECT_STREQ(p->next->name, "PX");
    EXPECT_EQ(p->next->end, 8);
    // the written code may be smaller than recorded, never larger
    build(0, 0);
    Sec_CurrentRecord(SECTION_TABLE_REAL, 0)->end = 40;
    // Makes PX the current record of kind 0, so the assignments that follow change PX while P
    // keeps its 40.
    Sec_SelectOutput("PX", 0);
    // PX was recorded with 8 bytes: 6 passes the check, and the 10 set further down ends the
    // compilation.
    Sec_CurrentRecord(SECTION_TABLE_REAL, 0)->end = 6;
    Sec_CheckCodeSizes();
    Sec_CurrentRecord(SECTION_TABLE_REAL, 0)->end = 10;
    EXPECT_EXIT(Sec_CheckCodeSizes(), ::testing::ExitedWithCode(11), "PX section size error");
}

TEST_F(SectionNames, AddressOperatorsNameSectionsOnce)
{
    // The section name is what follows _#top, _#end or _#siz. D is mentioned three times and
    // listed once, at its first place. #topC lacks the underscore and is ignored, like the
    // ordinary name and the empty one.
    for (const char* n : {"_#topD", "_#endB", "_#sizD", "_x", "", "#topC", "_#topD"})
        Sec_NoteAddressOperator(n);
    ASSERT_EQ(Sec_AddressSectionCount(), 2);
    EXPECT_STREQ(Sec_AddressSectionName(0), "D");
    EXPECT_STREQ(Sec_AddressSectionName(1), "B");
}

// The kind is worked out from the text alone, with no registry lookup. It follows the renamed
// constant section, so CONST counts as kind 1. $G0 gives 2 here, although building that name files
// its record under kind 4.
TEST_F(SectionNames, KindsOfSectionNames)
{
    cominf->c_section_name = Cominf_StrDup("CONST");
    const struct { const char* name; int32_t kind; } cases[] = {
        {"P", 0}, {"Pfoo", 0}, {"CONST", 1}, {"CONST$2", 1}, {"D", 2}, {"B", 3}, {"S", 6}, {"X", -1},
        {"$G0", 2}, {"$G1", 2}, {"$XC", 9}, {"$YD", 12}, {"$XB", 13}, {"$TBR", 15}, {"$TBRabc", 15},
        {"$ADDRESS$C100", 1}, {"$ADDRESS$D0", 2}, {"$ADDRESS$B10", 3}, {"$ADDRESS$P10", -1}, {"$Q", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv_section_kind_by_name(c.name), c.kind) << c.name;
}

// ---------------------------------------------------------------------------
// Alignment and padding

using SectionAlign = SectionFixture;

TEST_F(SectionAlign, PaddingLinesInAssemblySource)
{
    FinalIo_OpenStream(STREAM_ASM);
    Final.current_stream = STREAM_ASM;
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end = 5;
    Sec_PadTo(8);
    EXPECT_EQ(Sec_CurrentLocation(), 8u);
    // Moves the counter back by hand without writing anything, so the file shows two separate runs
    // of padding.
    Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end = 1;
    Sec_PadTo(8);
    Sec_PadTo(4); // aligned already: nothing
    // The stream is closed before the file is read, so that buffered lines have reached it.
    FinalIo_CloseStream(STREAM_ASM);
    // from 5: one byte to 6, then two to 8; from 1: one, two, four
    EXPECT_EQ(read_file(dir + "/a.src"), "          .RES.B      1\n"
                                         "          .RES.W      1\n"
                                         "          .RES.B      1\n"
                                         "          .RES.W      1\n"
                                         "          .RES.L      1\n");
}

TEST_F(SectionAlign, LayoutPassPaddingOnlyMovesTheCounter)
{
    Sec.sizing_pass = 1;
    // Makes Sec_CurrentLocation read the sizing counter, so the padding is computed from the value
    // that the loop sets.
    Sec.layout_run = 1;
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    // The counter goes up to the next multiple of the alignment: 6 with 32 gives 32, and 9 with 2
    // gives 10.
    const struct { int32_t from, to, alignment; } cases[] = {{5, 8, 8}, {1, 8, 8}, {3, 4, 4}, {6, 32, 32}, {9, 10, 2}};
    for (const auto& c : cases) {
        Sec_CurrentRecord(SECTION_TABLE_SIZING, 2)->end = c.from;
        Sec_PadTo((uint32_t)c.alignment);
        EXPECT_EQ(Sec_CurrentLocation(), (uint32_t)c.to) << c.from;
    }
    EXPECT_EQ(SectionTable[SECTION_TABLE_REAL][2], nullptr);
}

TEST_F(SectionAlign, SymbolAlignmentRules)
{
    Sec.sizing_pass = 1;
    Sec.layout_run = 1;
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    SectionTableEntry* d = Sec_CurrentRecord(SECTION_TABLE_SIZING, 2);
    // A code of 0 asks for nothing, 1 pads to 2 and 3 pads to 4. The alignment marks of the facts
    // apply even with code 0. An override_ of 0 means that none is set.
    const struct { SecSymbolFacts facts; int32_t code, override_, from, to; } cases[] = {
        {{true, 0x1001, 0, true, false}, 3, 0, 1, 1},  // a fixed address is never padded
        {{false, 0, 0, true, false}, 0, 0, 1, 32},
        {{false, 0, 0, false, true}, 0, 0, 1, 8},
        {{}, 0, 0, 1, 1},
        {{}, 1, 0, 1, 2},
        {{}, 3, 0, 1, 4},
        {{}, 3, 1, 1, 1},  // the one-shot override wins over the code
        {{}, 0, 3, 1, 4},
    };
    for (const auto& c : cases) {
        d->end = c.from;
        data_symbol(c.facts);
        Sec.align_override = c.override_;
        Sec_AlignForSymbol(&symbol, c.code);
        EXPECT_EQ(d->end, c.to) << c.code << " " << c.override_;
        // The override must be gone after one symbol, or it would also change the alignment of the
        // next.
        EXPECT_EQ(Sec.align_override, 0);
    }
}

TEST_F(SectionAlign, Align32RewritesTheSectionLinesInPlace)
{
    FinalIo_OpenStream(STREAM_ASM);
    Final.current_stream = STREAM_ASM;
    const char* lines[] = {"D", "C", "D"};
    for (const char* name : lines) {
        Sec_NoteDirective(name);
        FinalIo_PutText(STREAM_ASM, ".SECTION", FIELD_INSTRUCTION);
        // The blank after the 4 leaves room for the second digit of 32. The line can thus be
        // rewritten with its length unchanged, and the lines behind it do not move; C keeps its
        // blank in the expected text.
        FinalIo_PutText(STREAM_ASM, (std::string(name) + ",DATA,ALIGN=4 ").c_str(), FIELD_OPERAND);
        FinalIo_NewLine(STREAM_ASM);
    }
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    EXPECT_EQ(Sec_DirectiveAlign(), 4);
    data_symbol({false, 0, 0, true, false});
    // Raises both noted D lines, the earlier one as well, since the lines name the same section.
    // The C line between them is left as it was.
    Sec_AlignForSymbol(&symbol, 3);
    EXPECT_EQ(Sec_DirectiveAlign(), 32);
    data_symbol({false, 0, 0, false, true});
    Sec_AlignForSymbol(&symbol, 3); // 8 leaves 32 alone
    EXPECT_EQ(Sec_DirectiveAlign(), 32);
    // Written after the rewriting, to show that output goes on at the end of the stream and not at
    // the patched place.
    FinalIo_PutText(STREAM_ASM, ".END", FIELD_INSTRUCTION);
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_CloseStream(STREAM_ASM);
    EXPECT_EQ(read_file(dir + "/a.src"), "          .SECTION    D,DATA,ALIGN=32\n"
                                         "          .SECTION    C,DATA,ALIGN=4 \n"
                                         "          .SECTION    D,DATA,ALIGN=32\n"
                                         "          .END\n");
}

// A class suffix decides first: D$2 gets 2 and C$1 gets 1. With class 0 the marks of the data
// symbol come next, then align_mode for code, and 4 for the rest, including names that were not
// noted.
TEST_F(SectionAlign, ObjectAlignmentsByFirstRule)
{
    cominf->object_code = OUTPUT_MACHINE;
    cominf->align_mode = 2;
    Sec_NoteObjectAlign("P", 0);
    Sec.alignment_class = 2;
    Sec_NoteObjectAlign("D$2", 2);
    Sec.alignment_class = 1;
    Sec_NoteObjectAlign("C$1", 1);
    Sec.alignment_class = 0;
    data_symbol({false, 0, 0, false, true});
    Sec_NoteObjectAlign("D", 2);
    data_symbol({false, 0, 0, true, false});
    Sec_NoteObjectAlign("D", 2); // raised from 8
    Sec_NoteObjectAlign("Q", 0); // a data symbol's flag comes before the code rule
    data_symbol({false, 0, 0, false, true});
    Sec_NoteObjectAlign("D", 2); // never lowered
    // The last symbol is still attached, and its mark for 8 would otherwise apply to B too.
    Sec.has_data_symbol = false;
    Sec_NoteObjectAlign("B", 3);
    const struct { const char* name; int32_t alignment; } expect[] = {
        {"P", 32}, {"D$2", 2}, {"C$1", 1}, {"D", 32}, {"Q", 32}, {"B", 4}, {"unknown", 4}};
    for (const auto& e : expect)
        EXPECT_EQ(Sec_ObjectAlignOf(e.name), e.alignment) << e.name;
    cominf->align_mode = 1;
    // Uses a new name because a recorded alignment is not lowered: P already has 32, so the 16 of
    // mode 1 would not show on it.
    Sec_NoteObjectAlign("P2", 0);
    EXPECT_EQ(Sec_ObjectAlignOf("P2"), 16);
}

// ---------------------------------------------------------------------------
// Object records

using ObjectRecords = SectionFixture;

TEST_F(ObjectRecords, BindingTypeAndSectionBySymbolKind)
{
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end = 12;
    // Binding and type are the ELF numbers: binding 1 is global and 0 local, type 1 is a data
    // object, 2 a function and 0 has no type. Kinds 1 and 8 get no section name although D is
    // current.
    const struct { int32_t kind; uint8_t binding, type, code; const char* section; } cases[] = {
        {0, 1, 2, 1, "D"}, {1, 1, 0, 1, ""}, {8, 1, 0, 0, ""}, {2, 0, 2, 1, "D"}, {4, 1, 1, 0, "D"},
        {5, 1, 1, 0, "D"}, {10, 1, 1, 0, "D"}, {16, 1, 1, 0, "D"}, {6, 0, 1, 0, "D"}, {7, 0, 1, 0, "D"},
    };
    // Gives the rows the numbers 100 to 109, so a lookup cannot succeed by finding the record of
    // an earlier row.
    int32_t number = 100;
    for (const auto& c : cases) {
        const ObjectSymbolRecord* s = ObjRec_NewSymbol("_s", c.kind, 4, number, 0, 0, 0);
        EXPECT_EQ(s->binding, c.binding) << c.kind;
        EXPECT_EQ(s->type, c.type) << c.kind;
        EXPECT_EQ(s->code, c.code) << c.kind;
        EXPECT_EQ(s->section, c.section) << c.kind;
        EXPECT_EQ(s->value, 12u) << c.kind;
        EXPECT_EQ(s->minus_one, -1);
        EXPECT_EQ(ObjRec_FindSymbol(number), s);
        EXPECT_EQ(ObjRec_LastSymbol(), s);
        ++number;
    }
    // number 1124 shares the bucket of 100 and is found by its own number
    const ObjectSymbolRecord* same_bucket = ObjRec_NewSymbol("_t", 4, 4, 1124, 0, 0, 0);
    EXPECT_EQ(ObjRec_FindSymbol(1124), same_bucket);
    EXPECT_STREQ(ObjRec_FindSymbol(100)->name.c_str(), "_s");
}

TEST_F(ObjectRecords, TbrTableSymbolsAreDataOfTheTable)
{
    Sec.tbr_group_name = "g";
    build(15, 2);
    Sec.last_selected = "$TBRg";
    Sec.current_kind = 15;
    // Kind 0 gave type 2 in the test above. While the table section is current the same kind is
    // recorded as type 1, because the entry is data and not code. The number -1 stands for a
    // symbol without one.
    const ObjectSymbolRecord* s = ObjRec_NewSymbol("$_f", 0, 4, -1, -1, 2, 0);
    EXPECT_EQ(s->type, 1);
    EXPECT_EQ(s->section, "$TBRg");
    // A symbol whose number equals this entry gets type 14 in place of the type its kind would
    // give. The entry goes back to -1 right after the call, so that no later symbol matches it.
    ObjRec_SpecialNumber[0] = 55;
    // With no current section the symbol has an empty section name and the value 0.
    Sec.current_kind = -1;
    const ObjectSymbolRecord* special = ObjRec_NewSymbol("_main", 0, 0, 55, 0, 0, 0);
    ObjRec_SpecialNumber[0] = -1;
    EXPECT_EQ(special->type, 14);
    EXPECT_EQ(special->section, "");
    EXPECT_EQ(special->value, 0u);
}

TEST_F(ObjectRecords, DefinitionsOncePerNumber)
{
    Sec.has_constant_record = true;
    build(2, 2);
    Sec.current_kind = 2;
    Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end = 24;
    const DefinitionRecord* a = ObjRec_NewDefinition(7, nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, 24);
    EXPECT_EQ(a->section, "D");
    // The number decides, not the name: a second definition of 7 is refused with null even though
    // it now brings a name, and the first record stays in place.
    EXPECT_EQ(ObjRec_NewDefinition(7, "_x", 0), nullptr);
    EXPECT_EQ(ObjRec_FindDefinition(7), a);
    // The number -1 is not treated as a duplicate, so both calls make a record. Neither takes the
    // location 24: a named one gets 0, and a third argument of -1 is kept as the value.
    const DefinitionRecord* named = ObjRec_NewDefinition(-1, "_y", 0);
    const DefinitionRecord* forced = ObjRec_NewDefinition(-1, nullptr, -1);
    ASSERT_TRUE(named && forced);
    EXPECT_EQ(named->value, 0);
    EXPECT_EQ(forced->value, -1);
    int count = 0;
    for (const DefinitionRecord* d = ObjRec_FirstDefinition(); d; d = d->next)
        ++count;
    // The first definition and the two without a number; the refused one was not linked into the
    // list.
    EXPECT_EQ(count, 3);
}

TEST_F(ObjectRecords, SymbolPlacesAreRecordedAndChecked)
{
    Sec.sizing_pass = 1;
    Sec.has_constant_record = true;
    build(1, 2);
    build(2, 2);
    Sec.current_kind = 2;
    DictSymbol s{};
    // Stores the section and the offset in the symbol during layout. Sec_CheckSymbolPlace later
    // compares the offset of the writing pass with it: 16 passes, and 20 ends the compilation,
    // since addresses already worked out would be wrong.
    Sec_RecordSymbolPlace(&s, 16);
    EXPECT_EQ(s.MapSectionNo, 2u);
    EXPECT_EQ(s.MapAddress, 16u);
    Sec_CheckSymbolPlace(&s, 16);
    EXPECT_EXIT(Sec_CheckSymbolPlace(&s, 20), ::testing::ExitedWithCode(11), "in-section relative value");
    DictSymbol unplaced{};
    Sec_CheckSymbolPlace(&unplaced, 1234); // recorded section 0 and offset 0 pass whatever the offset
}

TEST_F(ObjectRecords, AbsoluteAddressWidths)
{
    DictSymbol s{};
    Sym_SetKind(&s, KIND_OBJECT);
    Sym_SetClass(&s, CLASS_EXTERN_DECL);
    // The settings 0, 1, 2 and 3 stand for 32, 16, 20 and 28 bits. An external declaration does
    // not tell whether the variable lies in D or B, so the wider of the two counts: 16 and 28 give
    // 28.
    const struct { uint8_t d, b; int32_t width; } external[] = {
        {1, 3, 28}, {1, 0, 32}, {1, 1, 16}, {2, 1, 20}, {0, 0, 32}};
    for (const auto& c : external) {
        cominf->abs_d = c.d;
        cominf->abs_b = c.b;
        EXPECT_EQ(orv_address_width(&s), c.width) << (int)c.d << " " << (int)c.b;
    }
    Sym_SetClass(&s, CLASS_EXTERN_DEF); // no initializer: B
    // For the definition just the B setting is used: abs_d is still 0 from the last row, and the
    // result is 16 all the same.
    cominf->abs_b = 1;
    EXPECT_EQ(orv_address_width(&s), 16);
    EXPECT_EQ(Sym_IsAbs16Reachable(&s), 1);
    cominf->abs_b = 2;
    EXPECT_EQ(Sym_IsAbs16Reachable(&s), 0);
    // For a definition without a setting the width is 0, not the 32 that an external declaration
    // gets, so callers have to tell the two apart.
    cominf->abs_b = 0;
    EXPECT_EQ(orv_address_width(&s), 0);
}

// ---------------------------------------------------------------------------
// The byte sink, on a real object file

struct SinkTest : SectionFixture {
    std::string obj() const { return dir + "/a.obj"; }
    // The byte order is chosen before the header is written, since the header depends on it, and
    // the writer's state is cleared before the file is opened, as one test opens the object twice.
    void open_object(bool little)
    {
        cominf->object_code = OUTPUT_MACHINE;
        cominf->endian = little ? 1 : 0;
        Elf_ResetState();
        ObjFile_Open(obj().c_str());
        Elf_WriteHeader();
    }
    // lays out sections of the given sizes as the layout pass would
    void layout(const std::vector<std::pair<int32_t, int32_t>>& kind_size)
    {
        Sec.sizing_pass = 1;
        Sec.has_constant_record = true;
        for (const auto& ks : kind_size) {
            build(ks.first, 2);
            Sec_CurrentRecord(SECTION_TABLE_SIZING, ks.first)->end = ks.second;
        }
        // The sizes are complete at this point. Switching back first makes the later builds fill
        // the real registry, while the reserved places come from the sizing one.
        Sec.sizing_pass = 0;
        Elf_ReserveSectionContents(2);
    }
    std::string close_and_read()
    {
        // Closing first makes sure that the contents are in the file before it is read.
        ObjFile_Close();
        return read_file(obj());
    }
    void select(int32_t kind)
    {
        build(kind, 2);
        // Set by hand because build leaves current_kind alone for ordinary sections, and the sink
        // writes to the section of the current kind.
        Sec.current_kind = (int16_t)kind;
    }
};

TEST_F(SinkTest, PiecesByteOrderAndBss)
{
    // Both byte orders run in one test, so the registries and the sink are reset by hand at the
    // start of a round.
    for (int little = 0; little <= 1; ++little) {
        Sec_ResetUnit();
        ObjSink_Reset();
        open_object(little == 1);
        layout({{1, 8}, {2, 12}, {3, 16}});
        // The places are fixed before any content is written, which is what allows the writes
        // below to jump between D and C.
        const int64_t c_at = Elf_PlaceOf("C"), d_at = Elf_PlaceOf("D");
        // 52 bytes is the size of the ELF32 header, so no section may begin before that.
        ASSERT_GE(c_at, 52);
        ASSERT_GE(d_at, c_at + 8);
        const uint32_t word = 0x11223344; // host bytes 44 33 22 11
        const uint16_t half = 0xA1B2;
        const uint8_t three[3] = {1, 2, 3};
        select(2);
        orv_obj_put_bytes(&word, 4);
        // Three bytes are not a number of a known width and are copied in order, whatever the byte
        // order.
        orv_obj_put_bytes(three, 3);
        select(1);
        orv_obj_put_bytes(&half, 2);
        select(2);
        ObjSink_Raw = 1;
        orv_obj_put_bytes(&word, 4); // raw: copied as it stands
        ObjSink_Raw = 0;
        // Unit 0 is one byte and unit 3 is four bytes, so the call for B below adds 4 times 4, or
        // 16. This single byte completes D: 4 + 3 + 4 + 1 = 12.
        orv_obj_put_zero_units(0, 1);
        orv_obj_put_zero_units(2, 5); // no such unit: nothing
        select(3);
        orv_obj_put_zero_units(3, 4);
        EXPECT_EQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 3)->end, 16);
        EXPECT_EQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 2)->end, 12);
        EXPECT_EQ(Sec_CurrentRecord(SECTION_TABLE_REAL, 1)->end, 2);
        // pieces: D, C, D again, B; each new section change makes a new one
        std::vector<std::pair<std::string, uint32_t>> pieces;
        for (const SectionPiece* p = ObjSink_FirstPiece(); p; p = p->next)
            pieces.emplace_back(p->name, p->length);
        // D appears twice, with 7 = 4 + 3 bytes before the change to C and 5 = 4 + 1 after it.
        // Pieces follow the order of writing, not the sections.
        const std::vector<std::pair<std::string, uint32_t>> expect = {{"D", 7}, {"C", 2}, {"D", 5}, {"B", 16}};
        EXPECT_EQ(pieces, expect);
        const std::string bytes = close_and_read();
        const std::string d = bytes.substr((size_t)d_at, 12), c = bytes.substr((size_t)c_at, 2);
        // The length is given because the last byte is zero and would otherwise end the string
        // early. The raw bytes 44 33 22 11 are the same in both expected strings.
        const std::string be_d("\x11\x22\x33\x44\x01\x02\x03\x44\x33\x22\x11\x00", 12);
        const std::string le_d("\x44\x33\x22\x11\x01\x02\x03\x44\x33\x22\x11\x00", 12);
        EXPECT_EQ(d, little ? le_d : be_d);
        EXPECT_EQ(c, little ? std::string("\xB2\xA1") : std::string("\xA1\xB2"));
    }
}

TEST_F(SinkTest, QueuedRelocationsCarryTheDatumsStart)
{
    open_object(false);
    layout({{2, 16}});
    select(2);
    // Moves the counter to 4, so the start of the next datum differs from the start of the
    // section.
    orv_obj_put_zero_units(3, 1);
    ObjRec_QueueRelocation("_a", 0, 0x80, 1, -1);
    ObjRec_QueueRelocation("", 24, 0x80, 1, -1);
    // Both relocations belong to the datum at 4. Writing it moves the counter to 8 before the
    // flush, so the offset has to be remembered when they are queued.
    EXPECT_EQ(ObjRec_PendingOffset, 4);
    orv_obj_put_zero_units(3, 1);
    ObjRec_FlushRelocations();
    // -1 marks an empty queue. If the old offset stayed, the next relocation would be tied to a
    // datum already written.
    EXPECT_EQ(ObjRec_PendingOffset, -1);
    EXPECT_EQ(ObjectRelocState.explicit_offset, -1);
    // the relocation section's entries, through the writer's own table
    ObjRec_QueueRelocation("_b", 0, 1, 0, -1);
    ObjRec_FlushRelocations();
    ObjFile_Close();
    SUCCEED();
}

TEST(ListCodeColumn, RowsOfFiveBytesAndBracketedPlaceholders)
{
    // A put is the value, its size in bytes and the placeholder flag. The first case keeps the low
    // six bytes, 03 to 08; five fill a row and 08 starts the next. In the fourth, AB and CDEF take
    // three bytes, so the four of 11223344 move to a new row unsplit.
    const struct { std::vector<std::tuple<uint64_t, int32_t, int32_t>> puts; std::vector<std::string> rows; } cases[] = {
        {{{0x0102030405060708ull, 6, 0}}, {"0304050607", "08"}},
        {{{0, 4, 1}}, {"<00000000>"}},
        {{{0x1234, 2, 0}, {0x5678, 2, 0}}, {"1234 5678"}},
        {{{0xAB, 1, 0}, {0xCDEF, 2, 0}, {0x11223344, 4, 0}}, {"AB CDEF", "11223344"}},
        {{{0x1234, 2, 0}, {0, 4, 1}}, {"1234", "<00000000>"}},
    };
    for (const auto& c : cases) {
        // last is the index of the newest row and not a count, so -1 means empty, and the loop
        // below runs up to and including it.
        CodePieceQueue.last = -1;
        CodePieceQueue.next = 0;
        for (const auto& p : c.puts)
            orv_list_code_value(std::get<0>(p), std::get<1>(p), std::get<2>(p));
        std::vector<std::string> rows;
        for (int i = 0; i <= CodePieceQueue.last; ++i)
            rows.emplace_back(CodePieceQueue.pieces[i]);
        EXPECT_EQ(rows, c.rows);
    }
    CodePieceQueue.last = -1;
    orv_list_code_byte(0x80, 0);
    // A negative word is shown as its low 16 bits, so -2 becomes FFFE, in the same row as the byte
    // before it.
    orv_list_code_word(-2, 0);
    EXPECT_STREQ(CodePieceQueue.pieces[0], "80 FFFE");
    CodePieceQueue.last = -1;
    char hex[8];
    orv_hex_digits(0xBEEF, 2, hex);
    EXPECT_STREQ(hex, "BEEF");
    // A size of 0 still writes the terminator, leaving an empty string and not the digits of the
    // call before.
    orv_hex_digits(0xBEEF, 0, hex);
    EXPECT_STREQ(hex, "");
}

TEST(GlobalRegisters, OnlyNumbersZeroTo62AreMarked)
{
    // The set is global and this test has no fixture, so it is cleared here.
    GlobalRegisterSet[0] = GlobalRegisterSet[1] = 0;
    for (int32_t n : {63, -1, 100})
        orv_mark_global_register(n);
    EXPECT_EQ(GlobalRegisterSet[0] | GlobalRegisterSet[1], 0u);
    orv_mark_global_register(0);
    orv_mark_global_register(33);
    orv_mark_global_register(62);
    // A number n is bit n % 32 of word n / 32: 33 is bit 1 of the second word and 62 is its bit
    // 30. 63 would fit into the word as well but is refused.
    EXPECT_EQ(GlobalRegisterSet[0], 1u);
    EXPECT_EQ(GlobalRegisterSet[1], (1u << 1) | (1u << 30));
}

} // namespace

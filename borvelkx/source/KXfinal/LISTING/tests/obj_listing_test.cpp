// The object listing over hand-built pseudo-code streams, written by the
// object code emitter into a real listing file: every machine instruction,
// label and literal gets its line at the fixed columns, the CODE column of
// the instruction lines spells exactly the bytes that went into the code
// section (checked against the collector of those bytes and against asmkx's
// words for the same statements), and source lines come before the code
// they produced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/LISTING/obj_listing.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/section_usage.h"
#include "KXfinal/tests/emit_bytes.h"
#include "KXfinal/tests/emit_fixture.h"
#include "KXrefine/refine.h"
#include "MilGen/cif_unit.h"
#include "asmkx.h"
#include "cmn/cominf.h"

namespace {

using emit_test::code;
using emit_test::collect;
using emit_test::hex;

// A listing line as the columns place it: OFFSET at 4, CODE at 13, LABEL at
// 26, INSTRUCTION at 36, OPERAND at 48, COMMENT at 59; trailing blanks dropped.
std::string row(const std::string& offset, const std::string& code_text, const std::string& label,
                const std::string& insn, const std::string& operand = "", const std::string& comment = "")
{
    std::string s(140, ' ');
    auto at = [&](size_t col, const std::string& t) {
        size_t from = col;
        while (from > 0 && s[from - 1] != ' ')
            ++from;
        s.replace(from, t.size(), t);
    };
    at(4, offset);
    at(13, code_text);
    at(26, label);
    at(36, insn);
    at(48, operand);
    if (!comment.empty())
        at(59, ";" + comment);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

struct ListingFixture : emit_test::StreamFixture {
    std::string dir, list_name, source_name;

    void configure() override
    {
        char tmpl[] = "/tmp/lst48list.XXXXXX";
        dir = ::mkdtemp(tmpl);
        list_name = dir + "/a.lis";
        source_name = dir + "/a.obl";
        cominf.list_file_info = 2;
        cominf.list_file_name = list_name.data();
    }
    void TearDown() override
    {
        StreamFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // The source-line file the front end writes for the listing: a kind
    // character, the file number (2 bytes) and line (4 bytes), little-endian,
    // then the line's text.
    void source_lines(const std::vector<std::string>& lines)
    {
        std::ofstream f(source_name, std::ios::binary);
        uint32_t n = 0;
        for (const std::string& text : lines) {
            ++n;
            const char head[7] = {'0', 1, 0, (char)(n & 0xFF), (char)(n >> 8), 0, 0};
            f.write(head, 7);
            f << text << "\n";
        }
        f.close();
        cominf.list_file_info = 2 | 1;
        Final.source_line_file = std::fopen(source_name.c_str(), "rb");
        ASSERT_NE(Final.source_line_file, nullptr);
        uint8_t h[7];
        ASSERT_EQ(std::fread(h, 1, 7, Final.source_line_file), 7u);
        Final.source_flag = h[0];
        Final.source_file = (uint16_t)(h[1] | h[2] << 8);
        Final.source_line = (uint32_t)h[3] | (uint32_t)h[4] << 8;
    }

    // Runs the stream walk with the emitter and returns the listing's lines
    // after the column heading.
    std::vector<std::string> run(bool little = false)
    {
        cominf.endian = little ? 1 : 0;
        code.clear();
        SectionTableEntry* p = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P);
        p->end = p->start;
        orv_asm_begin_unit();
        obj_reset_emitter();
        FinalIo_OpenStream(STREAM_LIST);
        Final.current_stream = STREAM_LIST;
        orv_walk_stream(orv_obj_instruction);
        if (Final.source_line_file && !Final.source_line_file_empty)
            FinalIo_ListSourceUpTo(32767, -1);
        FinalIo_CloseStream(STREAM_LIST);
        if (Final.source_line_file) {
            std::fclose(Final.source_line_file);
            Final.source_line_file = nullptr;
        }
        std::ifstream in(list_name);
        std::vector<std::string> all, body;
        for (std::string l; std::getline(in, l);)
            all.push_back(l);
        size_t i = 0;
        while (i < all.size() && all[i].rfind("SCT OFFSET", 0) != 0)
            ++i;
        EXPECT_LT(i, all.size()) << "no column heading";
        for (i += 2; i < all.size(); ++i)
            body.push_back(all[i]);
        return body;
    }
};

// The CODE column of every line, joined: the bytes the lines say they hold.
std::string listed_code(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        if (l.size() > 13 && l[13] != ' ' && l[13] != '<')
            s += l.substr(13, l.find(' ', 13) - 13);
    return s;
}

std::string assembled(const std::string& body, bool little = false)
{
    asmkx::BufferResult r = asmkx::As_runBuffer(" .SECTION P,CODE,ALIGN=4\n" + body + " .END\n",
                                                {"-cpu=kxb", little ? "-endian=little" : "-endian=big"});
    EXPECT_EQ(r.errors, 0u) << r.output;
    return hex(r.code);
}

// The object's bytes as the listing spells them: each 2-byte instruction as
// its value, whatever the target's byte order.
std::string as_values(const std::vector<uint8_t>& bytes, bool little)
{
    std::vector<uint8_t> v = bytes;
    if (little)
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            std::swap(v[i], v[i + 1]);
    return hex(v);
}

std::string offset_text(size_t at)
{
    char t[32];
    std::snprintf(t, sizeof t, "%08X", (unsigned)at);
    return t;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

} // namespace

TEST_F(ListingFixture, AReturnAndTheNopOfItsEmptySlotAreTwoLines)
{
    insn(130);
    const std::vector<std::string> lines = run();
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0], row("00000000", "000B", "", "RTS"));
    EXPECT_EQ(lines[1], row("00000002", "0009", "", "NOP"));
}

TEST_F(ListingFixture, BranchesLabelsAndLoadsListTheObjectsOwnWords)
{
    RF_add_location(1, 0, 10, nullptr, 0, 0);
    RF_add_location(2, 0, 14, nullptr, 0, 0);
    RF_add_location(3, 0, 20, nullptr, 0, 0);
    branch(9, 1, 8);  // 0: BT L1
    branch(7, 2, 0);  // 2: BRA L2, 4: NOP
    branch(8, 1, 16); // 6: BSR L1, 8: NOP
    pseudo(PS_LABEL, 1);
    insn(130); // 10: RTS, 12: NOP
    pseudo(PS_LABEL, 2);
    PseudoCode* mova = insn(112, PSR_R0); // 14: MOVA L3,R0
    mova->Addr.AddrKind = ADDR_LABEL;
    mova->Addr.AddrLabel = 3;
    insn(222);
    insn(222);
    pseudo(PS_LABEL, 3);
    insn(83, PSR_R0, PSR_R4); // 20: MOV R4,R0
    const char* source =
        " BT L1\n BRA L2\n NOP\n BSR L1\n NOP\nL1: RTS\n NOP\nL2: MOVA L3,R0\n NOP\n NOP\nL3: MOV R4,R0\n";
    for (bool little : {false, true}) {
        const std::vector<std::string> lines = run(little);
        EXPECT_EQ(listed_code(lines), as_values(code, little)) << joined(lines);
        EXPECT_EQ(hex(code), assembled(source, little));
        ASSERT_EQ(lines.size(), 14u) << joined(lines);
        EXPECT_EQ(lines[0], row("00000000", "8903", "", "BT", "L1"));
        EXPECT_EQ(lines[5], row("0000000A", "", "L1:", ""));
        EXPECT_EQ(lines[8], row("0000000E", "", "L2:", ""));
        EXPECT_EQ(lines[9].substr(36), std::string("MOVA        L3,R0"));
        EXPECT_EQ(lines[13], row("00000014", "6043", "", "MOV", "R4,R0"));
    }
}

TEST_F(ListingFixture, AFarConditionalBranchListsEachInstructionOfItsExpansion)
{
    // BF to a far label, slot empty: BT over BRA and its NOP; with the
    // delayed form asked for, BT/S and a NOP of its own first
    RF_add_location(1, 0, 0x400, nullptr, 0, 0);
    RF_add_location(2, 0, 8, nullptr, 0, 0);
    struct Case {
        uint8_t position_flags;
        std::vector<std::string> insns;
    } cases[] = {
        {0, {"BT", "BRA", "NOP"}},
        {1, {"BT/S", "NOP", "BRA", "NOP"}},
    };
    for (const Case& c : cases) {
        PS_mgr_clear();
        PseudoCode* bf = branch(6, 1, 0);
        bf->Imm = 2;
        bf->RefineFlags[2] = c.position_flags;
        const std::vector<std::string> lines = run();
        ASSERT_EQ(lines.size(), c.insns.size()) << joined(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(4, 8), offset_text(2 * i));
            EXPECT_EQ(lines[i].substr(36, c.insns[i].size()), c.insns[i]);
        }
        EXPECT_EQ(listed_code(lines), hex(code));
        EXPECT_NE(lines[0].find("L2"), std::string::npos);
        EXPECT_NE(lines[c.insns.size() - 2].find("L1"), std::string::npos);
    }
}

TEST_F(ListingFixture, APoolListsItsLabelLiteralsAndTheFillBetweenThem)
{
    RfLitTable* t16 = RF_new_lit_table();
    RfLitTable* t32 = RF_new_lit_table();
    RF_add_literal(t16, RFLIT_INT, 128, 0, nullptr);
    RF_add_literal(t32, RFLIT_INT, 0x12345678, 0, nullptr);
    PseudoCode* a = insn(102, PSR_R3);
    a->Imm = 128;
    PseudoCode* b = insn(102, PSR_R4);
    b->Imm = 0x12345678;
    insn(130);
    PseudoCode* pool = pseudo(PS_LITDATA, 9);
    pool->Args[4] = 8;
    pool->Args[5] = reinterpret_cast<uintptr_t>(t16);
    pool->Args[6] = reinterpret_cast<uintptr_t>(t32);
    const std::vector<std::string> lines = run();
    const std::vector<std::string> expected = {
        row("00000000", "9302", "", "MOV.W", "L9,R3", " H'0080"),
        row("00000002", "D402", "", "MOV.L", "L9+4,R4", " H'12345678"),
        row("00000004", "000B", "", "RTS"),
        row("00000006", "0009", "", "NOP"),
        row("00000008", "", "L9:", ""),
        row("00000008", "0080", "", ".DATA.W", "H'0080"),
        row("0000000A", "00000002", "", ".RES.W", "1"),
        row("0000000C", "12345678", "", ".DATA.L", "H'12345678"),
    };
    EXPECT_EQ(joined(lines), joined(expected));
    EXPECT_EQ(hex(code), assembled(" MOV.W L1,R3\n MOV.L L2,R4\n RTS\n NOP\nL1: .DATA.W H'0080\n .DATA.W 0\n"
                                   "L2: .DATA.L H'12345678\n"));
}

TEST_F(ListingFixture, AlignmentAndCaseEntriesMoveTheLocation)
{
    RF_add_location(4, 0, 0x30, nullptr, 0, 0);
    RF_add_location(5, 0, 0x20, nullptr, 0, 0);
    for (int i = 0; i < 13; ++i)
        insn(222);
    pseudo(PS_ALIGN, 16); // 0x1A: to 0x20
    pseudo(PS_ALIGN, 16); // aligned: nothing
    PseudoCode* entry = insn(11);
    entry->Addr.AddrLabel = 4;
    entry->Addr.AddrLabel2 = 5;
    entry->RefineFlags[1] = 4;
    insn(222);
    const std::vector<std::string> lines = run();
    ASSERT_EQ(lines.size(), 16u) << joined(lines);
    EXPECT_EQ(lines[12], row("00000018", "0009", "", "NOP"));
    EXPECT_EQ(lines[13], row("00000020", "", "", ".ALIGN", "16"));
    EXPECT_EQ(lines[14], row("00000020", "00000010", "", ".DATA.L", "L4-L5"));
    EXPECT_EQ(lines[15], row("00000024", "0009", "", "NOP"));
    EXPECT_EQ(hex(code).substr(0x20 * 2), "000000100009");
}

TEST_F(ListingFixture, SourceLinesComeBeforeTheirCodeButNeverInsideADelaySlot)
{
    source_lines({"int x;", "f() {", "  x = 1;", "  return;", "}"});
    // the unit's statement table: statement n is at line n + 1 of file 1
    uint32_t positions[2 * 5] = {};
    for (uint32_t n = 1; n < 5; ++n) {
        positions[2 * n] = (n + 1) << 8;
        positions[2 * n + 1] = 1;
    }
    CifFileInfo info{};
    info.NumOfStmts = 5;
    uint32_t* saved_positions = StatementPositionTable;
    CifFileInfo* saved_info = MilGen_FileInfo;
    StatementPositionTable = positions;
    MilGen_FileInfo = &info;
    PseudoCode* a = insn(83, PSR_R0, PSR_R4);
    a->LineNo = 1;
    PseudoCode* rts = insn(130);
    rts->LineNo = 2;
    rts->RefineFlags[3] = 2;              // the slot is filled
    PseudoCode* slot = insn(83, PSR_R1, PSR_R4);
    slot->LineNo = 3;                     // in the slot: its line waits
    PseudoCode* after = insn(222);
    after->LineNo = 3;
    const std::vector<std::string> lines = run();
    StatementPositionTable = saved_positions;
    MilGen_FileInfo = saved_info;
    const std::vector<std::string> expected = {
        "int x;", "f() {",
        row("00000000", "6043", "", "MOV", "R4,R0"),
        "  x = 1;",
        row("00000002", "000B", "", "RTS"),
        row("00000004", "6143", "", "MOV", "R4,R1"),
        "  return;",
        row("00000006", "0009", "", "NOP"),
        "}",
    };
    EXPECT_EQ(joined(lines), joined(expected));
}

TEST_F(ListingFixture, GbrOperandsNameTheVariableAndItsOffsetFromG0)
{
    alignas(DictIdent) char storage[sizeof(DictIdent) + 8]{};
    DictSymbol v{};
    DictIdent* id = reinterpret_cast<DictIdent*>(storage);
    id->length = 1;
    id->text[0] = 'v';
    v.Ident = id;
    Sym_SetClass(&v, CLASS_EXTERN_DECL);
    v.ExtraFlags |= 1u << 10; /* #pragma gbr_base */
    Elf_ResetState();
    Sec_ResetUnit();
    Sec_SelectOutput("P", SECTION_KIND_P);
    Elf_CurrentSection = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_P);
    struct Case {
        uint16_t id;
        int32_t disp;
        uint16_t reg;
    } cases[] = {{187, 8, PSR_R0}, {189, 0, PSR_R0}, {226, -4, PSR_R3}, {193, 2, PSR_R5}};
    for (const Case& c : cases) {
        PseudoCode* p = insn(c.id, c.reg);
        p->Addr.AddrKind = ADDR_SYMBOL;
        p->Addr.AddrLabel = reinterpret_cast<uintptr_t>(&v);
        p->Addr.AddrDisp = c.disp;
    }
    const std::vector<std::string> lines = run();
    const std::vector<std::string> expected = {
        row("00000000", "C600", "", "MOV.L", "@(_v-(STARTOF $G0)+8,GBR),R0"),
        row("00000002", "C100", "", "MOV.W", "R0,@(_v-(STARTOF $G0),GBR)"),
        row("00000004", "E300", "", "MOV", "#_v-(STARTOF $G0)-4,R3"),
        row("00000006", "7500", "", "ADD", "#_v-(STARTOF $G0)+2,R5"),
    };
    EXPECT_EQ(joined(lines), joined(expected));
    EXPECT_EQ(hex(code), listed_code(lines));
    Elf_ResetState();
}

TEST(SectionUsage, LongStringsGrowToTheLongestJoinAndKeepTheirSize)
{
    LongString_Open();
    EXPECT_EQ(LongString_Capacity(), 4096);
    const std::string a(3000, 'a'), b(3000, 'b');
    const char* two[] = {a.c_str(), b.c_str()};
    const std::string joined2 = LongString_Concat(two, 2);
    EXPECT_EQ(joined2, a + b);
    EXPECT_EQ(LongString_Capacity(), 6001);
    const char* three[] = {"ab", "", "cd"};
    EXPECT_STREQ(LongString_Concat(three, 3), "abcd");
    EXPECT_EQ(LongString_Capacity(), 6001);
    LongString_Close();
    EXPECT_EQ(LongString_Capacity(), 0);
    for (int n : {0, 11})
        EXPECT_EXIT(LongString_Concat(three, n), ::testing::ExitedWithCode(11), "");
}

TEST(SectionUsage, AnswersFollowTheCollectedBits)
{
    TocUsage_Collect(); // no unit: nothing in use
    for (int k = -3; k <= 6; ++k)
        EXPECT_EQ(TocUsage_Test(k), 0) << k;
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(TocUsage_Symbol(k), nullptr);
    EXPECT_EXIT(TocUsage_Test(7), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(TocUsage_Test(-4), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(TocUsage_Symbol(-1), ::testing::ExitedWithCode(11), "");
}

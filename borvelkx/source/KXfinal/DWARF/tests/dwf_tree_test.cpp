// Tests of the debugging-information entry tree: reading the front end's
// debug file (built here byte by byte in both byte orders), the private
// symbol attribute, sharing of abbreviations when attributes are added, the
// marking modes, the pruning of what did not reach the object and of unused
// types, and the output offsets and section contents.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_info.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_line.h"
#include "KXfinal/DWARF/dwf_locations.h"
#include "KXfinal/DWARF/dwf_output.h"
#include "KXfinal/DWARF/dwf_tree.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "KXfinal/tests/host_command.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A front-end debug file: abbreviations, entries, and the ELF image around them.
struct DebugFile {
    Bytes abbrev, entries;
    void abbr(uint32_t code, uint32_t tag, bool children, std::vector<std::pair<uint32_t, uint32_t>> attrs)
    {
        uleb(abbrev, code);
        uleb(abbrev, tag);
        abbrev.push_back(children ? 1 : 0);
        for (auto [a, f] : attrs) {
            uleb(abbrev, a);
            uleb(abbrev, f);
        }
        abbrev.push_back(0);
        abbrev.push_back(0);
    }
    // Appends an entry; returns its input offset.
    uint32_t entry(uint32_t code, const Bytes& values = {})
    {
        const uint32_t at = (uint32_t)entries.size() + 11;
        uleb(entries, code);
        entries.insert(entries.end(), values.begin(), values.end());
        return at;
    }
    static void uleb(Bytes& b, uint32_t v)
    {
        uint8_t t[8];
        b.insert(b.end(), t, t + EncodeULEB128(t, v));
    }
    Bytes image() const
    {
        Bytes ab = abbrev;
        ab.push_back(0);
        Bytes info = u32(7 + (uint32_t)entries.size());
        for (uint8_t x : u16(2))
            info.push_back(x);
        for (uint8_t x : u32(0))
            info.push_back(x);
        info.push_back(4);
        info.insert(info.end(), entries.begin(), entries.end());
        const std::string names("\0.debug_abbrev\0.debug_info\0.shstrtab\0", 37);
        Bytes f(52, 0);
        f[0] = 0x7F, f[1] = 'E', f[2] = 'L', f[3] = 'F', f[4] = 1, f[5] = Target_IsLittle() ? 1 : 2, f[6] = 1;
        const uint32_t ab_at = 52, info_at = ab_at + (uint32_t)ab.size(), names_at = info_at + (uint32_t)info.size();
        f.insert(f.end(), ab.begin(), ab.end());
        f.insert(f.end(), info.begin(), info.end());
        f.insert(f.end(), names.begin(), names.end());
        while (f.size() % 4)
            f.push_back(0);
        const uint32_t shoff = (uint32_t)f.size();
        auto header = [&](uint32_t name, uint32_t type, uint32_t off, uint32_t size) {
            for (uint32_t v : {name, type, 0u, 0u, off, size, 0u, 0u, 1u, 0u})
                for (uint8_t x : u32(v))
                    f.push_back(x);
        };
        header(0, 0, 0, 0);
        header(1, 1, ab_at, (uint32_t)ab.size());
        header(15, 1, info_at, (uint32_t)info.size());
        header(27, 3, names_at, (uint32_t)names.size());
        PutTarget32(&f[32], shoff);
        PutTarget16(&f[46], 40);
        PutTarget16(&f[48], 4);
        PutTarget16(&f[50], 3);
        return f;
    }
    static Bytes u32(uint32_t v)
    {
        Bytes b(4);
        PutTarget32(b.data(), v);
        return b;
    }
    static Bytes u16(uint32_t v)
    {
        Bytes b(2);
        PutTarget16(b.data(), v);
        return b;
    }
};

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }
Bytes u32(uint32_t v) { return DebugFile::u32(v); }

struct DwfTreeTest : ::testing::Test {
    COMINF* saved = nullptr;
    COMINF* cominf = nullptr;
    std::vector<DictSymbol*> symbols;
    void SetUp() override
    {
        saved = KX_Cominf;
        cominf = Cominf_New();
        KX_Cominf = cominf;
        Dict_FirstSymbol = nullptr;
        Dwf_ResetUnit();
    }
    void TearDown() override
    {
        Dwf_ResetUnit();
        Dict_FirstSymbol = nullptr;
        for (DictSymbol* s : symbols)
            delete s;
        KX_Cominf = saved;
        Cominf_Free(cominf);
    }
    // A dictionary symbol with a front-end identifier; its dictionary number is its position.
    DictSymbol* symbol(int32_t frt_no)
    {
        DictSymbol* s = new DictSymbol{};
        s->Frt_No = frt_no;
        s->dict_no = (int32_t)symbols.size() + 1;
        if (!symbols.empty())
            symbols.back()->next_dict = s;
        else
            Dict_FirstSymbol = s;
        symbols.push_back(s);
        return s;
    }
    int32_t at(uint32_t offset) { return Dwf_FindEntryByOffset(offset); }
    bool dropped(uint32_t offset) { return Dwf.entries[(size_t)at(offset)].mark == DWF_MARK_DROPPED; }
};

} // namespace

TEST_F(DwfTreeTest, TheSymbolAttributeBecomesTheDictionaryNumberAndADeclarationGivesWayToItsDefinition)
{
    for (int little = 0; little <= 1; ++little)
        for (int declaration_first = 0; declaration_first <= 1; ++declaration_first) {
            SCOPED_TRACE(testing::Message() << "little " << little << " declaration first " << declaration_first);
            cominf->endian = (uint8_t)little;
            Dwf_ResetUnit();
            Dict_FirstSymbol = nullptr;
            symbols.clear();
            symbol(300);
            symbol(77);
            DebugFile d;
            d.abbr(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
            d.abbr(2, DW_TAG_variable, false,
                   {{DW_AT_symbol_number, DW_FORM_data4}, {DW_AT_name, DW_FORM_string}, {DW_AT_declaration, DW_FORM_flag}});
            d.abbr(3, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_symbol_number, DW_FORM_data4}});
            d.entry(1, text("a.c"));
            const Bytes decl = cat({u32(77), text("v"), {1}}), def = cat({text("v"), u32(77)});
            const uint32_t first = declaration_first ? d.entry(2, decl) : d.entry(3, def);
            const uint32_t second = declaration_first ? d.entry(3, def) : d.entry(2, decl);
            d.entry(0);
            ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
            EXPECT_EQ(DwarfSectionFlags & (DWF_HAS_INFO | DWF_HAS_ABBREV), DWF_HAS_INFO | DWF_HAS_ABBREV);
            const uint32_t definition = declaration_first ? second : first;
            EXPECT_EQ(Dwf_FindEntryBySymbol(2), at(definition));
            EXPECT_TRUE(dropped(declaration_first ? first : second));
            EXPECT_FALSE(dropped(definition));
            // the private attribute is gone from the data and from every abbreviation
            EXPECT_EQ(Dwf.entries[(size_t)at(definition)].data, text("v"));
            for (const DwarfAbbrev& a : Dwf.abbrevs)
                for (auto [attribute, form] : a.attrs)
                    EXPECT_NE(attribute, (uint32_t)DW_AT_symbol_number);
            // the tree: the compile unit holds both variables and the null entry
            EXPECT_EQ(Dwf.entries[0].first_child, 1);
            EXPECT_EQ(Dwf.entries[1].next_sibling, 2);
            EXPECT_EQ(Dwf.entries[3].parent, 0);
            EXPECT_EQ(Dwf_EnclosingSubprogram(1), -1);
        }
}

TEST_F(DwfTreeTest, AddedAttributesShareOneNewAbbreviationAndUnusedOnesAreNotWritten)
{
    DebugFile d;
    d.abbr(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
    d.abbr(2, DW_TAG_subprogram, false, {{DW_AT_name, DW_FORM_string}});
    d.entry(1, text("a.c"));
    const uint32_t f = d.entry(2, text("f")), g = d.entry(2, text("main"));
    d.entry(0);
    ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
    const uint8_t address[4] = {0, 0, 0, 8};
    EXPECT_EQ(Dwf_AddAttribute(at(f), DW_AT_low_pc, DW_FORM_addr, address, 4), 1);
    EXPECT_EQ(Dwf_AddAttribute(at(g), DW_AT_low_pc, DW_FORM_addr, address, 4), 1);
    EXPECT_EQ(Dwf_AddAttribute(at(g), DW_AT_low_pc, DW_FORM_addr, address, 4), 0) << "already there: unchanged";
    EXPECT_EQ(Dwf.entries[(size_t)at(f)].code, 3);
    EXPECT_EQ(Dwf.entries[(size_t)at(g)].code, 3);
    EXPECT_EQ(Dwf.abbrevs.size(), 3u);
    EXPECT_EQ(Dwf.entries[(size_t)at(g)].data, cat({text("main"), Bytes(address, address + 4)}));
    // removing it again finds the original shape
    EXPECT_EQ(Dwf_RemoveAttribute(at(f), DW_AT_low_pc), 1);
    EXPECT_EQ(Dwf.entries[(size_t)at(f)].code, 2);
    EXPECT_EQ(Dwf_RemoveAttribute(at(f), DW_AT_low_pc), 0);
    Dwf_FinishInfo();
    // in order of first use: the unit's, f's and main's abbreviations
    EXPECT_EQ(Dwf.in_use.size(), 3u);
    EXPECT_EQ(Dwf.entries[0].output_offset, 11u);
    EXPECT_EQ(Dwf.entries[(size_t)at(f)].output_offset, 11u + 1 + 4);
    EXPECT_EQ(Dwf.entries[(size_t)at(g)].output_offset, 11u + 5 + 3);
    EXPECT_EQ(Dwf.unit_length, 11u + 5 + 3 + 1 + 5 + 4 + 1 - 4);
    EXPECT_EQ(Dwf_SectionBytes(".debug_abbrev"),
              (Bytes{1, 0x11, 1, 3, 8, 0, 0, 2, 0x2e, 0, 3, 8, 0, 0, 3, 0x2e, 0, 3, 8, 0x11, 1, 0, 0, 0}));
    // now drop f: its abbreviation is no longer written
    Dwf_ResetUnit();
    ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
    Dwf_AddAttribute(at(g), DW_AT_low_pc, DW_FORM_addr, address, 4);
    Dwf_MarkEntries(at(f), 0);
    Dwf_FinishInfo();
    EXPECT_EQ(Dwf.in_use.size(), 2u);
    EXPECT_EQ(Dwf.entries[(size_t)at(g)].code, 2);
    EXPECT_EQ(Dwf.entries[(size_t)at(g)].output_offset, 11u + 5);
    EXPECT_EQ(Dwf_SectionBytes(".debug_info"),
              cat({u32(7 + 5 + 10 + 1), DebugFile::u16(2), u32(0), {4, 1}, text("a.c"), {2}, text("main"),
                   Bytes(address, address + 4), {0}}));
}

TEST_F(DwfTreeTest, MarkingModes)
{
    // unit { f { x (frame info) y block { z null } null } null }
    DebugFile d;
    d.abbr(1, DW_TAG_compile_unit, true, {});
    d.abbr(2, DW_TAG_subprogram, true, {});
    d.abbr(3, DW_TAG_variable, false, {});
    d.abbr(4, DW_TAG_lexical_block, true, {});
    d.entry(1);
    const uint32_t f = d.entry(2), x = d.entry(3), y = d.entry(3), block = d.entry(4), z = d.entry(3);
    const uint32_t block_end = d.entry(0), f_end = d.entry(0);
    d.entry(0);
    struct Case {
        const char* what;
        int mode;
        std::vector<uint32_t> gone, kept;
    } cases[] = {
        {"drop a block, keep its contents", 1, {block, block_end}, {f, x, y, z, f_end}},
        // the frame information protects the variable, and the mark it left on f protects f
        {"drop a subtree", 0, {y, block, z, block_end, f_end}, {f, x}},
        {"reduce a subprogram to its frame information", 2, {y, block, z, block_end}, {f, x, f_end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dwf_ResetUnit();
        ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
        Dwf_MarkFrameEntry(at(x));
        EXPECT_EQ(Dwf.entries[(size_t)at(f)].mark, DWF_MARK_KEEP);
        Dwf_MarkEntries(at(c.mode == 1 ? block : f), c.mode);
        for (uint32_t o : c.gone)
            EXPECT_TRUE(dropped(o)) << o;
        for (uint32_t o : c.kept)
            EXPECT_FALSE(dropped(o)) << o;
        Dwf_MarkEntries(at(f), 3);
        for (uint32_t o : {f, x, y, block, z})
            EXPECT_EQ(Dwf.entries[(size_t)at(o)].mark, 0) << o;
    }
}

TEST_F(DwfTreeTest, WhatOnlyADroppedEntryUsedIsDroppedWithIt)
{
    // int; typedef T int; struct S { int m; }; typedef U S; S *; const int;
    // v: S * (dropped); w: T (live); c: const int * in a dropped function
    DebugFile d;
    d.abbr(1, DW_TAG_compile_unit, true, {});
    d.abbr(2, DW_TAG_base_type, false, {{DW_AT_name, DW_FORM_string}});
    d.abbr(3, DW_TAG_typedef, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref_addr}});
    d.abbr(4, DW_TAG_structure_type, true, {{DW_AT_name, DW_FORM_string}});
    d.abbr(5, 0x0d, false, {{DW_AT_type, DW_FORM_ref_addr}});
    d.abbr(6, DW_TAG_pointer_type, false, {{DW_AT_type, DW_FORM_ref_addr}});
    d.abbr(7, DW_TAG_variable, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref_addr}, {DW_AT_symbol_number, DW_FORM_data4}});
    d.abbr(8, DW_TAG_const_type, false, {{DW_AT_type, DW_FORM_ref_addr}});
    d.entry(1);
    const uint32_t int_t = d.entry(2, text("int"));
    const uint32_t T = d.entry(3, cat({text("T"), u32(int_t)}));
    const uint32_t S = d.entry(4, text("S"));
    const uint32_t m = d.entry(5, u32(int_t));
    d.entry(0);
    const uint32_t U = d.entry(3, cat({text("U"), u32(S)}));
    const uint32_t ptr = d.entry(6, u32(S));
    const uint32_t cint = d.entry(8, u32(int_t));
    const uint32_t cptr = d.entry(6, u32(cint));
    const uint32_t v = d.entry(7, cat({text("v"), u32(ptr), u32(0xFFFFFFFFu)}));
    const uint32_t w = d.entry(7, cat({text("w"), u32(T), u32(0xFFFFFFFEu)}));
    const uint32_t c = d.entry(7, cat({text("c"), u32(cptr), u32(0xFFFFFFFFu)}));
    d.entry(0);
    for (int cplusplus = 0; cplusplus <= 1; ++cplusplus) {
        SCOPED_TRACE(cplusplus ? "C++" : "C");
        cominf->compiler = (uint8_t)cplusplus;
        Dwf_ResetUnit();
        ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
        Dwf_MarkEntries(at(v), 0);
        Dwf_MarkEntries(at(c), 0);
        Dwf_DropEntriesWithoutCode();
        Dwf_DropUnusedEntries();
        // in C the pointer and const types go with the variables; in C++ they stay
        // until the unused-type pass finds nothing that refers to them
        for (uint32_t o : {ptr, cptr, cint, U, S, m})
            EXPECT_TRUE(dropped(o)) << o;
        for (uint32_t o : {int_t, T, w})
            EXPECT_FALSE(dropped(o)) << o;
        EXPECT_EQ(Dwf.entries[(size_t)at(int_t)].references, 1) << "only T refers to int now";
        Dwf_FinishInfo();
        // the output refers to entries by their output offsets through relocations
        Dwf_BuildRelocations();
        const std::vector<DwarfRelocation>& r = Dwf_Relocations(0);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].offset, 6u);
        EXPECT_EQ(r[0].section_symbol, ".debug_abbrev");
        bool t_to_int = false;
        for (const DwarfRelocation& x : r)
            t_to_int = t_to_int || (x.section_symbol == ".debug_info" &&
                                    x.addend == (int32_t)Dwf.entries[(size_t)at(int_t)].output_offset &&
                                    x.offset == Dwf.entries[(size_t)at(T)].output_offset + 1 + 2);
        EXPECT_TRUE(t_to_int);
    }
}

// The whole road of one function through the object writer: the front end's
// file is read by name, the function's instructions pass the frame
// recognizer, and the object carries the debug sections with their
// relocations, which the host's readelf reads without a warning.
namespace {

std::string run_command(const std::string& command) { return emit_test::host_output(command); }

struct DwfObjectTest : DwfTreeTest {
    std::string dir;
    KX_CELLTYPE_BOOL saved_delete = 0;
    void SetUp() override
    {
        DwfTreeTest::SetUp();
        char tmpl[] = "/tmp/dwf48obj.XXXXXX";
        dir = ::mkdtemp(tmpl);
        cominf->object_code = OUTPUT_MACHINE;
        cominf->debug = 1;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup("a.c");
        cominf->debug_file_name_1 = Cominf_StrDup((dir + "/a.db1").c_str());
        saved_delete = opt_final_is_no_use_debug_info_delete;
        opt_final_is_no_use_debug_info_delete = 1;
        Section_ClearTable(SECTION_TABLE_REAL);
        Final = FinalUnitState{};
    }
    void TearDown() override
    {
        opt_final_is_no_use_debug_info_delete = saved_delete;
        Section_ClearTable(SECTION_TABLE_REAL);
        std::system(("rm -rf " + dir).c_str());
        DwfTreeTest::TearDown();
    }
    void show(uint16_t code, uint16_t a, uint16_t b, int32_t imm, uint32_t start, uint32_t end)
    {
        Final.record = PseudoCode{};
        Final.record.Code = code;
        Final.record.Reg1 = a;
        Final.record.Reg2 = b;
        Final.record.Reg3 = PS_NO_REG;
        Final.record.Imm = imm;
        Final.record.GenFlags = GENFLAG_PROLOG_EPILOG | GENFLAG_SAVE_RESTORE;
        Dwf_ObjInstruction(start, end, false, false);
    }
};

} // namespace

TEST_F(DwfObjectTest, ReadelfReadsTheDebugSectionsOfAFunctionWithoutAWarning)
{
    for (int little = 0; little <= 1; ++little) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        cominf->endian = (uint8_t)little;
        Dict_FirstSymbol = nullptr;
        for (DictSymbol* s : symbols)
            delete s;
        symbols.clear();
        DictSymbol* f = symbol(10);
        f->Ident = static_cast<DictIdent*>(std::calloc(1, sizeof(DictIdent) + 1));
        f->Ident->length = 1;
        f->Ident->text[0] = 'f';
        Sym_SetKind(f, KIND_FUNCTION);
        DictSymbol* n = symbol(11);
        Sym_SetKind(n, KIND_OBJECT);
        Sym_SetClass(n, CLASS_AUTO);
        n->Location = 4;
        DebugFile d;
        d.abbr(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
        d.abbr(2, DW_TAG_subprogram, true,
               {{DW_AT_symbol_number, DW_FORM_data4}, {DW_AT_external, DW_FORM_flag}, {DW_AT_name, DW_FORM_string}});
        d.abbr(3, DW_TAG_variable, false,
               {{DW_AT_symbol_number, DW_FORM_data4}, {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref_addr}});
        d.abbr(4, DW_TAG_base_type, false, {{DW_AT_name, DW_FORM_string}});
        d.abbr(5, DW_TAG_typedef, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref_addr}});
        d.entry(1, text("a.c"));
        d.entry(2, cat({u32(10), {1}, text("f")}));
        const uint32_t var = d.entry(3, cat({u32(11), text("n"), u32(0)}));
        d.entry(0);
        const uint32_t int_t = d.entry(4, text("int"));
        d.entry(5, cat({text("unused"), u32(int_t)}));
        d.entry(0);
        Bytes image = d.image();
        // the variable's type: the int entry
        const size_t type_at = 52 + d.abbrev.size() + 1 + 11 + (var - 11) + 1 + 4 + 2;
        PutTarget32(&image[type_at], int_t);
        FILE* out = std::fopen(cominf->debug_file_name_1, "wb");
        ASSERT_TRUE(out);
        std::fwrite(image.data(), 1, image.size(), out);
        std::fclose(out);

        Section_ClearTable(SECTION_TABLE_REAL);
        SectionTableEntry* p = Section_AddEntry(SECTION_TABLE_REAL, SECTION_KIND_P, "P", 1);
        p->end = 10;
        Dwarf_OpenWorkFiles();
        ASSERT_TRUE(DwarfSectionFlags & DWF_ACTIVE);
        FunctionRecord record{};
        record.Symbol = f;
        Final.record = PseudoCode{};
        Final.record.Code = PS_PSEUDO_OP;
        Final.record.PsKind = PS_PROC;
        Final.record.Args[0] = reinterpret_cast<uintptr_t>(&record);
        Dwf_ObjInstruction(0, 0, false, false);
        DwfFunctions().back().section = "P";
        show(154, PSR_PR, PSR_R15, 0, 0, 2);   // STS.L PR,@-R15
        show(2, PSR_R15, PS_NO_REG, -8, 2, 4); // ADD #-8,R15
        show(2, PSR_R15, PS_NO_REG, 8, 4, 6);  // ADD #8,R15
        show(78, PSR_PR, PSR_R15, 0, 6, 8);    // LDS.L @R15+,PR
        show(130, PS_NO_REG, PS_NO_REG, 0, 8, 10); // RTS
        DwfLine_BuildUnit();
        Elf_ResetState();
        const std::string obj = dir + "/a.obj";
        ObjFile_Open(obj.c_str());
        Elf_WriteHeader();
        Elf_ReserveSectionContents(1);
        Elf_AddObjectSection("P", 10, 0, 4);
        Elf_AddContentRecord("P", (uint32_t)Elf_PlaceOf("P"));
        Dwf_WriteUnitSections();
        Elf_WriteObjectWith(nullptr);
        ObjFile_Close();

        const std::string dump =
            run_command("readelf --debug-dump=info,abbrev,frames,loc,aranges,pubnames,rawline -r -W " + obj);
        EXPECT_EQ(dump.find("Warning"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Error"), std::string::npos) << dump;
        // the unused typedef went; the variable lies 4 bytes into the frame of 12
        EXPECT_EQ(dump.find("(string) unused"), std::string::npos) << dump;
        EXPECT_NE(dump.find("DW_AT_type        : (ref_addr) <0x"), std::string::npos) << dump;
        EXPECT_NE(dump.find("(DW_OP_fbreg: -8)"), std::string::npos) << dump;
        EXPECT_NE(dump.find("DW_AT_frame_base  : (block1) 1 byte block: 9c"), std::string::npos) << dump;
        EXPECT_NE(dump.find("DW_CFA_offset_extended: r65 at cfa-4"), std::string::npos) << dump;
        EXPECT_NE(dump.find("DW_CFA_def_cfa_offset: 12"), std::string::npos) << dump;
        EXPECT_NE(dump.find("DW_CFA_restore_extended: r65"), std::string::npos) << dump;
        // the return address moves into the frame after the push and back into PR with the pop
        EXPECT_NE(dump.find("DW_AT_return_addr : (data4) 0 (location list)"), std::string::npos) << dump;
        EXPECT_NE(dump.find("00000000 00000000 00000002 (DW_OP_regx: 96 (r96))"), std::string::npos) << dump;
        EXPECT_NE(dump.find("0000000c 00000002 00000008 (DW_OP_fbreg: -4)"), std::string::npos) << dump;
        EXPECT_NE(dump.find("00000018 00000008 0000000a (DW_OP_regx: 96 (r96))"), std::string::npos) << dump;
        EXPECT_NE(dump.find("pc=00000000..0000000a"), std::string::npos) << dump;
        // the address range of the code section, its pair aligned to 8 as readers expect
        EXPECT_NE(dump.find("Length:                   28"), std::string::npos) << dump;
        EXPECT_NE(dump.find("00000000 0000000a"), std::string::npos) << dump;
        EXPECT_NE(dump.find("_f"), std::string::npos) << "the public name" << dump;
        EXPECT_NE(dump.find("'.rela.debug_frame'"), std::string::npos) << dump;
        EXPECT_NE(dump.find("'.rela.debug_line'"), std::string::npos) << dump;
        EXPECT_NE(dump.find("Extended opcode 2: set Address to"), std::string::npos) << dump;
        Dwf_ResetUnit();
        std::free(f->Ident);
        f->Ident = nullptr;
    }
}

// A structure is described member by member: each member's place (its
// register where the allocator put it, else its home in the frame), the
// storage between members as the structure's own, each followed by its
// piece size; where a member changes place the function is cut and each
// interval gets its expression.  Members that share storage (a union's) are
// one piece.
TEST_F(DwfTreeTest, AStructureIsDescribedPieceByPiece)
{
    DebugFile d;
    d.abbr(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
    d.abbr(2, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
    d.entry(1, text("a.c"));
    const uint32_t v = d.entry(2, text("v"));
    d.entry(0);
    ASSERT_EQ(Dwf_ReadImage(d.image()), 1);
    DwfLoc_Reset();
    // struct { short h; int n; } v at offset 8 in the frame, 24 below the
    // frame base; h, then a 2-byte gap, then n
    DictSymbol* s = symbol(1);
    s->TypeInfo |= TI_IS_STRUCT;
    s->Location = 8;
    s->ByteOrBitSize = 8;
    DictSymbol* h = symbol(2);
    h->TypeInfo |= TI_IS_STRUCT_MEMBER;
    h->Location = 8;
    h->ByteOrBitSize = 2;
    DictSymbol* n = symbol(3);
    n->TypeInfo |= TI_IS_STRUCT_MEMBER;
    n->Location = 12;
    n->ByteOrBitSize = 4;
    s->MemberList = h;
    h->Next = n;
    // a function [0, 24): the entry code, statement 1 [4, 12), statement 2 [12, 24)
    DwfFunction f{};
    f.low = 0;
    f.high = 24;
    f.statements[0] = {{0, 4}};
    f.statements[1] = {{4, 12}};
    f.statements[2] = {{12, 24}};
    const Bytes home = {0x91, 0x70, 0x93, 2, 0x91, 0x72, 0x93, 2, 0x91, 0x74, 0x93, 4};

    // all in the frame: one expression
    EXPECT_EQ(DwfAggregateLocation(at(v), f, s, -24), 1);
    EXPECT_EQ(Dwf.entries[(size_t)at(v)].data, cat({text("v"), {(uint8_t)home.size()}, home}));

    // h in R5 over statement 1: three intervals, the middle one naming R5
    Dwf_RemoveAttribute(at(v), DW_AT_location);
    AllocInfo in_r5{nullptr, 1, 1, 6, ALLOC_INFO_IN_REGISTER};
    h->DebugInfo = &in_r5;
    EXPECT_EQ(DwfAggregateLocation(at(v), f, s, -24), 2);
    const Bytes in_register = {0x55, 0x93, 2, 0x91, 0x72, 0x93, 2, 0x91, 0x74, 0x93, 4};
    auto entry = [](uint32_t b, uint32_t e, const Bytes& x) {
        return cat({u32(b), u32(e), DebugFile::u16((uint32_t)x.size()), x});
    };
    EXPECT_EQ(DwfLoc_Contents(), cat({entry(0, 4, home), entry(4, 12, in_register), entry(12, 24, home),
                                      u32(0), u32(0)}));

    // a union's members at one offset are one piece of the larger size
    Dwf_RemoveAttribute(at(v), DW_AT_location);
    h->DebugInfo = nullptr;
    s->TypeInfo = (s->TypeInfo & ~TI_IS_STRUCT) | TI_IS_UNION;
    s->ByteOrBitSize = 4;
    n->Location = 8;
    EXPECT_EQ(DwfAggregateLocation(at(v), f, s, -24), 1);
    EXPECT_EQ(Dwf.entries[(size_t)at(v)].data, cat({text("v"), {4, 0x91, 0x70, 0x93, 4}}));
    DwfLoc_Reset();
}

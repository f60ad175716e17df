// Tests of the assembly writer: the label table's entries, the instruction
// lines that hand-built pseudo-code streams give, and, as the strongest check,
// the words that the assembler encodes from the written source, compared with
// the words that the instruction table (checked against the manuals in
// final_test.cpp) gives for the same records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/label_table.h"
#include "KXfinal/orv_asm.h"
#include "KXrefine/refine.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"
#include "cmn/cominf.h"
#include "platform/process.h"

namespace {

std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes of one section of an ELF32 object, empty when it has none.
std::string elf_section(const std::string& elf, const std::string& wanted)
{
    if (elf.size() < 52 || elf.compare(0, 4, "\x7f" "ELF") != 0)
        return "";
    const bool big = elf[5] == 2;
    auto u16 = [&](size_t at) {
        const uint8_t a = (uint8_t)elf[at], b = (uint8_t)elf[at + 1];
        return big ? (uint32_t)(a << 8 | b) : (uint32_t)(b << 8 | a);
    };
    auto u32 = [&](size_t at) {
        return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    const uint32_t shoff = u32(0x20), shentsize = u16(0x2E), shnum = u16(0x30), shstrndx = u16(0x32);
    const uint32_t strtab = u32(shoff + shstrndx * shentsize + 0x10);
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + i * shentsize;
        const std::string name = elf.c_str() + strtab + u32(sh);
        if (name == wanted)
            return elf.substr(u32(sh + 0x10), u32(sh + 0x14));
    }
    return "";
}

DictSymbol* make_symbol(const char* name, int32_t kind, int32_t cls)
{
    DictSymbol* s = static_cast<DictSymbol*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol)));
    Sym_SetKind(s, kind);
    Sym_SetClass(s, cls);
    s->Ident = Dict_NewIdent(name);
    return s;
}

struct AsmWriterTest : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    FunctionRecord root{};
    FunctionRecord second{};
    uint32_t location = 0;   // the location the records built so far reach
    int32_t saved_yen = 0, saved_ddata = 0;

    void SetUp() override
    {
        char tmpl[] = "/tmp/asm47writer.XXXXXX";
        dir = ::mkdtemp(tmpl);
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->object_code = OUTPUT_ASSEMBLER;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup((dir + "/a.c").c_str());
        cominf->object_file_name = Cominf_StrDup(src().c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
        std::snprintf(cominf->compile_start_time, sizeof cominf->compile_start_time, "19-Nov-2015 10:30:00");
        saved = KX_Cominf;
        KX_Cominf = cominf;
        Section_ClearTable(SECTION_TABLE_REAL);
        Section_ClearTable(SECTION_TABLE_SIZING);
        Section_ClearUsedNames();
        Dict_FirstSymbol = nullptr;
        if (!DictMemSection)
            CreateMemSection(&DictMemSection, "DictMemSection");
        CreateMemSection(&PCD_MemSection, "&PCD_MemSection");
        PS_mgr_clear();
        RF_init_tables();
        root.Symbol = make_symbol("f", KIND_FUNCTION, CLASS_EXTERN_DEF);
        second.Symbol = make_symbol("count", KIND_FUNCTION, CLASS_STATIC);
        root.NextDecl = &second;
        unit_root = &root;
        saved_yen = opt_final_change_double_yen;
        saved_ddata = opt_final_is_ddata;
        opt_final_change_double_yen = 1;
        opt_final_is_ddata = 1;
    }
    void TearDown() override
    {
        unit_root = nullptr;
        opt_final_change_double_yen = saved_yen;
        opt_final_is_ddata = saved_ddata;
        PS_mgr_reset();
        DeleteMemSection(PCD_MemSection);
        PCD_MemSection = nullptr;
        KX_Cominf = saved;
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        Section_ClearTable(SECTION_TABLE_REAL);
        Section_ClearTable(SECTION_TABLE_SIZING);
        std::system(("rm -rf " + dir).c_str());
    }
    std::string src() const { return dir + "/a.src"; }
    // the label table of the unit as it stands, and its release
    void build_label_table()
    {
        CreateMemSection(&FinalPhaseMemSection, "FinalPhaseMemSection");
        LabelTable_Reset();
        LabelTable_Build();
    }
    void free_label_table()
    {
        LabelTable_Free();
        DeleteMemSection(FinalPhaseMemSection);
        FinalPhaseMemSection = nullptr;
    }

    PseudoCode* insn(uint16_t code, uint16_t a = PS_NO_REG, uint16_t b = PS_NO_REG, int32_t imm = 0, uint32_t bytes = 2)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = code;
        p->Reg1 = a;
        p->Reg2 = b;
        p->Reg3 = PS_NO_REG;
        p->Imm = imm;
        p->Addr.AddrBase = p->Addr.AddrIndex = PS_NO_REG;
        location += bytes;
        return p;
    }
    PseudoCode* pseudo(uint8_t kind, uintptr_t value = 0)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = PS_PSEUDO_OP;
        p->PsKind = kind;
        p->Args[0] = value;
        p->Reg1 = p->Reg2 = p->Reg3 = PS_NO_REG;
        return p;
    }
    PseudoCode* label(uint32_t number)
    {
        RF_add_location(number, 0, location, nullptr, 0, 0);
        return pseudo(PS_LABEL, number);
    }
    // A pool at the current location: its tables are filled by the caller.
    PseudoCode* pool(uint32_t number, RfLitTable* words, RfLitTable* longs, uint32_t bytes)
    {
        PseudoCode* p = pseudo(PS_LITDATA, number);
        p->Args[2] = location % 4 ? 1 : 0;
        p->Args[4] = location;
        p->Args[5] = reinterpret_cast<uintptr_t>(words);
        p->Args[6] = reinterpret_cast<uintptr_t>(longs);
        location += bytes;
        return p;
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::stringstream in(read_file(src()));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    // The line of the source that holds text, "" when none.
    std::string line_with(const std::string& text)
    {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos)
                return l;
        return "";
    }
    // Assembles the written source; its messages, and the code section's bytes.
    // The assembler is the one of this build unless KX_BIN names another, so
    // the test runs alike under CTest and started by hand from any folder.
    std::string assemble(std::string* code)
    {
        const char* bin = std::getenv("KX_BIN");
        const std::string asmkx = std::string(bin && *bin ? bin : KX_BIN_DIR) + "/asmkx";
        const std::string obj = dir + "/a.obj";
        const std::string log = dir + "/asm.log";
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            return "cannot write " + log + "\n";
        const std::string source = src(), object = "-object=" + obj;
        const char* argv[] = {asmkx.c_str(), source.c_str(), "-nologo", "-cpu=kxmfpu", object.c_str(), nullptr};
        Plat_SpawnOptions options;
        options.search_path = false;
        options.child_fds[1] = options.child_fds[2] = out;
        const int status = Plat_Spawn(asmkx.c_str(), argv, options);
        ::close(out);
        *code = elf_section(read_file(obj), "P");
        // the totals line says the same as the status
        std::string messages = status != 0 ? "status " + std::to_string(status) + "\n" : "";
        std::stringstream in(read_file(log));
        for (std::string l; std::getline(in, l);)
            if (l.find("*****TOTAL") == std::string::npos)
                messages += l + "\n";
        return messages;
    }
};

// "ADD R2,R1" and the like: two-space-free fields at the columns 10, 22 and 33.
std::string asm_line(const std::string& mnemonic, const std::string& operand, const std::string& comment = "")
{
    std::string l(10, ' ');
    l += mnemonic;
    if (!operand.empty() || !comment.empty()) {
        l.resize(22, ' ');
        l += operand;
    }
    if (!comment.empty()) {
        l.resize(33, ' ');
        l += ";" + comment;
    }
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// The label table

TEST_F(AsmWriterTest, LabelEntriesByCategory)
{
    DictSymbol* g = make_symbol("g", KIND_OBJECT, CLASS_STATIC);
    DictSymbol* h = make_symbol("h", KIND_OBJECT, CLASS_EXTERN_DECL);
    DictSymbol* k = make_symbol("k", KIND_FUNCTION, CLASS_EXTERN_DECL);
    DictSymbol* d = make_symbol("d", KIND_OBJECT, CLASS_EXTERN_DEF);
    d->TypeInfo |= TI_HAS_INIT_VALUE;
    DictSymbol* back = make_symbol("a\\b", KIND_OBJECT, CLASS_EXTERN_DEF);
    root.StaticSymbolList = g;
    root.StaticInitSymbolList = d;
    d->Next = back;
    root.ExternSymbolList = h;
    h->Next = k;
    CreateMemSection(&FinalPhaseMemSection, "FinalPhaseMemSection");
    LabelTable_Reset();
    LabelTable_Build();
    const LabelTableEntry* f = LabelTable_LookupSymbol(root.Symbol);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, LT_KIND_FUNCTION);
    EXPECT_STREQ(f->label, "_f");
    const LabelTableEntry* count = LabelTable_LookupSymbol(second.Symbol);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->kind, LT_KIND_STATIC_FUNCTION);
    EXPECT_STREQ(count->label, "_count");
    EXPECT_STREQ(count->aux, "LIN0000_count");
    const LabelTableEntry* ge = LabelTable_LookupSymbol(g);
    ASSERT_TRUE(ge);
    EXPECT_EQ(ge->kind, LT_KIND_STATIC_BSS);
    EXPECT_STREQ(ge->label, "_g");
    const LabelTableEntry* he = LabelTable_LookupSymbol(h);
    ASSERT_TRUE(he);
    EXPECT_EQ(he->kind, LT_KIND_EXTERN_DATA);
    EXPECT_EQ(he->label, nullptr);
    EXPECT_STREQ(he->alt_label, "_h");
    EXPECT_STREQ(he->ref_name, "h");
    EXPECT_EQ(he->import_mark, 1);
    const LabelTableEntry* ke = LabelTable_LookupSymbol(k);
    ASSERT_TRUE(ke);
    EXPECT_EQ(ke->kind, LT_KIND_EXTERN_FUNCTION);
    EXPECT_STREQ(ke->label, "_k");
    EXPECT_STREQ(ke->ref_name, "_k");
    EXPECT_EQ(ke->import_mark, 1);
    const LabelTableEntry* de = LabelTable_LookupSymbol(d);
    ASSERT_TRUE(de);
    EXPECT_EQ(de->kind, LT_KIND_DATA);
    EXPECT_STREQ(de->label, "_d");
    // one backslash in the label, two in the plain name
    const LabelTableEntry* be = LabelTable_LookupSymbol(back);
    ASSERT_TRUE(be);
    EXPECT_STREQ(be->label, "_a\\b");
    EXPECT_STREQ(be->plain_name, "a\\\\b");
    // a symbol of no walked list has no entry, and a lookup makes none
    DictSymbol* other = make_symbol("o", KIND_OBJECT, CLASS_STATIC);
    EXPECT_EQ(LabelTable_LookupSymbol(other), nullptr);
    EXPECT_EQ(LabelTable_Count(), 7);
    // the same external function declared twice shares one entry and counts twice
    LabelTable_Free();
    DictSymbol* k2 = make_symbol("k", KIND_FUNCTION, CLASS_EXTERN_DECL);
    k->Next = k2;
    LabelTable_Reset();
    LabelTable_Build();
    EXPECT_EQ(LabelTable_LookupSymbol(k), LabelTable_LookupSymbol(k2));
    EXPECT_EQ(LabelTable_Count(), 8);
    LabelTable_Free();
    DeleteMemSection(FinalPhaseMemSection);
    FinalPhaseMemSection = nullptr;
}

TEST_F(AsmWriterTest, SmallTocNamesWhatTheMinimumTocHolds)
{
    // with the minimum TOC a constant pool's section is the TOC itself;
    // under small_toc it is the constant type's offset symbol, and the TOC
    // base has its entry in the minimum TOC's section
    UnitDict unit{};
    UnitDict* saved_unit = Dict_CurrentUnit;
    Dict_CurrentUnit = &unit;
    const bool own_section = !IL_StaticInitTreeMemSection;
    if (own_section)
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
    opt_storage_minimum_toc = 1;
    Toc_Init();
    Toc_CreateSectionSymbols();
    Csym* pi = Dict_NewCsym(ATTR_FLOAT_8, 8);
    unit.float_csym_chain = pi;
    const struct {
        int32_t small_toc;
        const char* pool_alt_label;
        const char* pool_anchor;
    } cases[] = {
        {0, "_COM_TOC_RW", "LCO0000__COM_TOC_TC"},
        {1, "_Sec_Float_Literal_RW", "LCO0000__Sec_Float_Literal_TC"},
    };
    const int32_t saved_small_toc = opt_final_small_toc;
    for (const auto& c : cases) {
        opt_final_small_toc = c.small_toc;
        build_label_table();
        const LabelTableEntry* pool = LabelTable_LookupSymbol(pi);
        ASSERT_TRUE(pool) << c.small_toc;
        EXPECT_EQ(pool->kind, LT_KIND_FLOAT_POOL);
        EXPECT_STREQ(pool->alt_label, c.pool_alt_label) << c.small_toc;
        EXPECT_STREQ(pool->toc_anchor, c.pool_anchor) << c.small_toc;
        const LabelTableEntry* base = LabelTable_LookupSymbol(Toc_GetTocBase());
        if (c.small_toc) {
            ASSERT_TRUE(base);
            EXPECT_EQ(base->kind, LT_KIND_TOC_BASE);
            EXPECT_EQ(base->label, nullptr);
            EXPECT_EQ(std::string(base->alt_label), std::string(LabelTable_Ident(Toc_GetTocBase())) + "_RW");
            EXPECT_EQ(base->attr_mark, 0);
            const LabelTableEntry* toc = LabelTable_LookupSymbol(Toc_GetMinimumToc());
            ASSERT_TRUE(toc);
            EXPECT_STREQ(base->toc_anchor, toc->toc_anchor);
            EXPECT_STREQ(toc->toc_anchor, "LDT0000__COM_TOC_TC");
        } else {
            EXPECT_EQ(base, nullptr);
        }
        free_label_table();
    }
    opt_final_small_toc = saved_small_toc;
    Toc_Term();
    opt_storage_minimum_toc = 0;
    Dict_CurrentUnit = saved_unit;
    if (own_section) {
        DeleteMemSection(IL_StaticInitTreeMemSection);
        IL_StaticInitTreeMemSection = nullptr;
    }
}

TEST_F(AsmWriterTest, StaticFunctionNamedByItsDescriptor)
{
    // a static function whose address is taken keeps its own name as the
    // reference unless its descriptor stands outside every parallel region
    // and the descriptors are not made at the parallel loop
    const struct {
        uint32_t flags;
        int32_t at_parallel_do;
        const char* ref_name;
    } cases[] = {
        {0, 0, "count"},
        {FR1_DESCRIPTOR, 0, nullptr},
        {FR1_DESCRIPTOR, 1, "count"},
        {FR1_DESCRIPTOR | (1u << 5), 0, "count"},
        {FR1_DESCRIPTOR | (2u << 5), 0, "count"},
        {3u << 5, 0, "count"},
    };
    const int32_t saved_option = opt_final_make_func_desc_at_parallel_do;
    second.Symbol->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    second.Symbol->Func = &second;
    for (const auto& c : cases) {
        second.Flags1 = c.flags;
        opt_final_make_func_desc_at_parallel_do = c.at_parallel_do;
        build_label_table();
        const LabelTableEntry* e = LabelTable_LookupSymbol(second.Symbol);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->alt_label, "_count") << c.flags << " " << c.at_parallel_do;
        if (c.ref_name) {
            EXPECT_STREQ(e->ref_name, c.ref_name) << c.flags << " " << c.at_parallel_do;
        } else {
            EXPECT_EQ(e->ref_name, nullptr) << c.flags << " " << c.at_parallel_do;
        }
        free_label_table();
    }
    opt_final_make_func_desc_at_parallel_do = saved_option;
    second.Flags1 = 0;
}

// The header names each entry once, an unused or section-boundary external
// not at all, and counts its lines; object output defines the same externals.
TEST_F(AsmWriterTest, HeaderFromTheLabelTable)
{
    DictSymbol* h = make_symbol("h", KIND_OBJECT, CLASS_EXTERN_DECL);
    DictSymbol* unused = make_symbol("u", KIND_OBJECT, CLASS_EXTERN_DECL);
    unused->StorageFlags |= SYM_IS_NOT_REFERENCED_EXTERNAL;
    DictSymbol* k = make_symbol("k", KIND_FUNCTION, CLASS_EXTERN_DECL);
    DictSymbol* top = make_symbol("#topP", KIND_OBJECT, CLASS_EXTERN_DECL);
    DictSymbol* k2 = make_symbol("k", KIND_FUNCTION, CLASS_EXTERN_DECL); // declared again in the second scope
    DictSymbol* d = make_symbol("d", KIND_OBJECT, CLASS_EXTERN_DEF);
    d->TypeInfo |= TI_HAS_INIT_VALUE;
    root.ExternSymbolList = h;
    h->Next = unused;
    unused->Next = k;
    k->Next = top;
    second.ExternSymbolList = k2;
    root.StaticInitSymbolList = d;
    CreateMemSection(&FinalPhaseMemSection, "FinalPhaseMemSection");
    LabelTable_Reset();
    LabelTable_Build();
    FinalIo_OpenStream(STREAM_ASM);
    orv_asm_header();
    FinalIo_CloseStream(STREAM_ASM);
    EXPECT_EQ(lines(), (std::vector<std::string>{"          .IMPORT     _h", "          .IMPORT     _k",
                                                 "          .EXPORT     _f", "          .EXPORT     _d"}));
    EXPECT_EQ(cominf->external_reference, 2);
    EXPECT_EQ(cominf->external_define, 2);

    cominf->object_code = OUTPUT_MACHINE;
    cominf->external_reference = cominf->external_define = 0;
    ObjRec_Reset();
    orv_asm_header();
    std::vector<std::string> defined;
    for (const ObjectSymbolRecord* s = ObjRec_FirstSymbol(); s; s = s->next)
        defined.push_back(s->name);
    EXPECT_EQ(defined, (std::vector<std::string>{"_h", "_k"}));
    EXPECT_EQ(cominf->external_reference, 2);
    EXPECT_EQ(cominf->external_define, 2);
    ObjRec_Reset();
    LabelTable_Free();
    DeleteMemSection(FinalPhaseMemSection);
    FinalPhaseMemSection = nullptr;
}

TEST(LabelTable, SerialsHaveAtLeastFourDigits)
{
    EXPECT_STREQ(LabelTable_FormatSerial(0), "0000");
    EXPECT_STREQ(LabelTable_FormatSerial(42), "0042");
    EXPECT_STREQ(LabelTable_FormatSerial(9999), "9999");
    EXPECT_STREQ(LabelTable_FormatSerial(10000), "10000");
    EXPECT_STREQ(LabelTable_FormatSerial(12345), "12345");
    EXPECT_EQ(Name_LetterCase("abc"), -1);
    EXPECT_EQ(Name_LetterCase("ABC1"), 1);
    EXPECT_EQ(Name_LetterCase("aBc"), 0);
    EXPECT_EQ(Name_LetterCase("123"), -1);
}

// ---------------------------------------------------------------------------
// Instruction lines

TEST_F(AsmWriterTest, FunctionHeaderLabelsAndDelaySlots)
{
    root.AutoAreaSize = 16;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    label(5);
    insn(1, PSR_R1, PSR_R2);             // ADD R2,R1
    pseudo(PS_COMMENT, reinterpret_cast<uintptr_t>("a comment"));
    insn(130);                           // RTS, its slot empty: a NOP follows
    location += 2;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&second));
    insn(130)->RefineFlags[3] = 0x02;    // RTS with a filled slot
    insn(83, PSR_R0, PSR_R4);            // MOV R4,R0 in the slot
    orv_final_phase();
    const std::vector<std::string> l = lines();
    const std::vector<std::string> want = {
        asm_line(".FILE", "\"" + dir + "/a.c\""),
        asm_line(".EXPORT", "_f"), // the defined function, the static one not
        asm_line(".SECTION", "P,CODE,ALIGN=4"),
        "_f:" + std::string(30, ' ') + "; function: f",
        std::string(33, ' ') + "; frame size=16",
        asm_line(".STACK", "_f=16"),
        "L5:",
        asm_line("ADD", "R2,R1"),
        std::string(33, ' ') + ";a comment",
        asm_line("RTS", ""),
        asm_line("NOP", ""),
        "__$count:" + std::string(24, ' ') + "; function: __$count",
        std::string(33, ' ') + "; frame size=0",
        asm_line(".STACK", "__$count=0"),
        asm_line("RTS", ""),
        asm_line("MOV", "R4,R0"),
        asm_line(".END", ""),
    };
    EXPECT_EQ(l, want);
    EXPECT_EQ(cominf->label, 1);
}

TEST_F(AsmWriterTest, AFunctionOfACxxUnitIsNamedAsItsSourceSpellsIt)
{
    // the header comment of a C++ unit takes the demangled name; a name that
    // does not demangle stays as it is
    cominf->compiler = 1;
    root.Symbol = make_symbol("f__Fi", KIND_FUNCTION, CLASS_EXTERN_DEF);
    second.Symbol = make_symbol("main", KIND_FUNCTION, CLASS_EXTERN_DEF);
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(130)->RefineFlags[3] = 0x02;
    insn(83, PSR_R0, PSR_R4);
    location += 4;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&second));
    insn(130)->RefineFlags[3] = 0x02;
    insn(83, PSR_R0, PSR_R4);
    orv_final_phase();
    const std::string text = read_file(src());
    EXPECT_NE(text.find("; function: f(int)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; function: main\n"), std::string::npos) << text;
}

TEST_F(AsmWriterTest, ImmediatesAndLiteralPools)
{
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(102, PSR_R3, PS_NO_REG, -128);   // MOV #-128,R3
    insn(102, PSR_R5, PS_NO_REG, 1000);   // a word literal
    insn(102, PSR_R6, PS_NO_REG, 40000);  // a long literal
    insn(2, PSR_R4, PS_NO_REG, -1);       // ADD #-1,R4
    insn(5, PSR_R0, PS_NO_REG, 255);      // AND #255,R0
    insn(130)->RefineFlags[3] = 0x02;
    insn(222);                            // NOP in the slot
    RfLitTable* words = RF_new_lit_table();
    RfLitTable* longs = RF_new_lit_table();
    RF_add_literal(words, RFLIT_INT, 1000, 0, nullptr);
    RF_add_literal(words, RFLIT_INT, 7, 0, nullptr);
    RF_add_literal(words, RFLIT_INT, 9, 0, nullptr);
    RF_add_literal(longs, RFLIT_INT, 99999, 0, nullptr);
    RF_add_literal(longs, RFLIT_INT, 40000, 0, nullptr);
    // 14 bytes of code: the pool starts at 4k+2, its words at 14, its longs at 20
    pool(9, words, longs, 14);
    orv_final_phase();
    EXPECT_EQ(line_with("#-128"), asm_line("MOV", "#-128,R3", " H'FFFFFF80"));
    EXPECT_EQ(line_with(",R5"), asm_line("MOV.W", "L9,R5", " H'03E8"));
    // 3 words and the odd start need no fill: the second long is at 6 + 4
    EXPECT_EQ(line_with(",R6"), asm_line("MOV.L", "L9+10,R6", " H'00009C40"));
    EXPECT_EQ(line_with(",R4"), asm_line("ADD", "#-1,R4"));
    EXPECT_EQ(line_with(",R0"), asm_line("AND", "#255,R0"));
    EXPECT_EQ(line_with("H'0007"), asm_line(".DATA.W", "H'0007"));
    EXPECT_EQ(line_with("H'0001869F"), asm_line(".DATA.L", "H'0001869F"));
    EXPECT_EQ(line_with(".RES.W"), "");
    std::string code;
    const std::string messages = assemble(&code);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(code.size(), 28u) << messages;
    auto word = [&](size_t at) { return (uint32_t)(uint8_t)code[at] << 8 | (uint8_t)code[at + 1]; };
    EXPECT_EQ(word(0), 0xE380u);           // MOV #-128,R3
    EXPECT_EQ(word(2), 0x9500u | (14 - 6) / 2);  // MOV.W @(disp,PC),R5
    EXPECT_EQ(word(4), 0xD600u | (24 - 8) / 4);  // MOV.L @(disp,PC),R6
    EXPECT_EQ(word(14), 1000u);
    EXPECT_EQ(word(24) << 16 | word(26), 40000u);
}

TEST_F(AsmWriterTest, APoolWithAnEvenStartFillsBeforeItsLongs)
{
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(102, PSR_R6, PS_NO_REG, 70000);
    insn(222);
    insn(130)->RefineFlags[3] = 0x02;
    insn(222);
    RfLitTable* words = RF_new_lit_table();
    RfLitTable* longs = RF_new_lit_table();
    RF_add_literal(words, RFLIT_INT, 1, 0, nullptr);
    RF_add_literal(words, RFLIT_INT, 2, 0, nullptr);
    RF_add_literal(words, RFLIT_INT, 3, 0, nullptr);
    RF_add_literal(longs, RFLIT_INT, 5, 0, nullptr);
    RF_add_literal(longs, RFLIT_INT, 70000, 0, nullptr);
    // 8: an even start
    pool(3, words, longs, 16);
    orv_final_phase();
    EXPECT_EQ(line_with(",R6"), asm_line("MOV.L", "L3+12,R6", " H'00011170"));
    EXPECT_EQ(line_with(".RES.W"), asm_line(".RES.W", "1"));
    std::string code;
    EXPECT_EQ(assemble(&code), "");
    EXPECT_EQ(code.size(), 8u + 16u);
}

// Every register form of the selectors, written and assembled: the words the
// assembler encodes are the table's encodings of the same records.
TEST_F(AsmWriterTest, TheAssemblerEncodesTheWordsOfTheRecords)
{
    struct Case {
        uint16_t code;
        uint16_t a, b;
        int32_t imm;
        uint16_t base, index;
        int32_t disp;
        int64_t v[4];  // the field values of the table's encoding
    };
    const uint16_t N = PS_NO_REG;
    const Case cases[] = {
        {1, 1, 2, 0, N, N, 0, {2, -1, 1, -1}},          // ADD R2,R1
        {2, 4, N, -1, N, N, 0, {0xFF, -1, 4, -1}},      // ADD #-1,R4
        {3, 7, 6, 0, N, N, 0, {6, -1, 7, -1}},          // ADDC R6,R7
        {5, 0, N, 15, N, N, 0, {15, -1, -1, -1}},       // AND #15,R0
        {14, 2, 1, 0, N, N, 0, {1, -1, 2, -1}},         // CMP/EQ R1,R2
        {21, 0, N, -3, N, N, 0, {0xFD, -1, -1, -1}},    // CMP/EQ #-3,R0
        {19, 9, N, 0, N, N, 0, {9, -1, -1, -1}},        // CMP/PL R9
        {22, 8, N, 0, N, N, 0, {8, -1, -1, -1}},        // DT R8
        {23, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},         // EXTS.B R2,R3
        {26, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},         // EXTU.W R2,R3
        {83, 0, 4, 0, N, N, 0, {4, -1, 0, -1}},         // MOV R4,R0
        {102, 3, N, 100, N, N, 0, {100, -1, 3, -1}},    // MOV #100,R3
        {84, 1, 5, 0, N, N, 0, {1, -1, 5, -1}},         // MOV.B R1,@R5
        {86, 1, 5, 0, N, N, 0, {1, -1, 5, -1}},         // MOV.L R1,@R5
        {87, 2, 6, 0, N, N, 0, {6, -1, 2, -1}},         // MOV.B @R6,R2
        {89, 2, 6, 0, N, N, 0, {6, -1, 2, -1}},         // MOV.L @R6,R2
        {92, 14, 15, 0, N, N, 0, {14, -1, 15, -1}},     // MOV.L R14,@-R15
        {95, 14, 15, 0, N, N, 0, {15, -1, 14, -1}},     // MOV.L @R15+,R14
        {96, 2, N, 0, 5, 0, 0, {2, -1, 5, -1}},         // MOV.B R2,@(R0,R5)
        {99, 2, N, 0, 5, 0, 0, {5, -1, 2, -1}},         // MOV.B @(R0,R5),R2
        {108, 1, N, 0, 4, N, 8, {1, -1, 4, 2}},         // MOV.L R1,@(8,R4)
        {111, 1, N, 0, 4, N, 8, {4, 2, 1, -1}},         // MOV.L @(8,R4),R1
        {120, 5, N, 0, N, N, 0, {5, -1, -1, -1}},       // MOVT R5
        {121, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // MUL.L R2,R3
        {124, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // NEG R2,R3
        {126, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // OR R2,R3
        {131, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // SHAD R2,R3
        {135, 6, N, 0, N, N, 0, {6, -1, -1, -1}},       // SHLL R6
        {138, 6, N, 0, N, N, 0, {6, -1, -1, -1}},       // SHLL16 R6
        {155, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // SUB R2,R3
        {157, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // TST R2,R3
        {159, 3, 2, 0, N, N, 0, {2, -1, 3, -1}},        // XOR R2,R3
        {73, PSR_FPUL, 1, 0, N, N, 0, {1, -1, -1, -1}},  // LDS R1,FPUL
        {145, 2, PSR_FPUL, 0, N, N, 0, {-1, -1, 2, -1}},  // STS FPUL,R2
        {29, PSR_FR0 + 3, PSR_FR4, 0, N, N, 0, {4, -1, 3, -1}},  // FADD FR4,FR3
        {45, PSR_FR5, PSR_FR6, 0, N, N, 0, {6, -1, 5, -1}},          // FMOV.S FR6,FR5
        {49, PSR_FR7, 4, 0, N, N, 0, {4, -1, 7, -1}},                // FMOV.S @R4,FR7
        {47, PSR_FR7, 4, 0, N, N, 0, {7, -1, 4, -1}},                // FMOV.S FR7,@R4
        {222, N, N, 0, N, N, 0, {-1, -1, -1, -1}},      // NOP
        {12, N, N, 0, N, N, 0, {-1, -1, -1, -1}},       // CLRT
    };
    std::vector<uint32_t> expected;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    for (const Case& c : cases) {
        PseudoCode* p = insn(c.code, c.a, c.b, c.imm);
        p->Addr.AddrBase = c.base;
        p->Addr.AddrIndex = c.index;
        p->Addr.AddrDisp = c.disp;
        const InsnTableEntry& r = orv_insn_table[c.code - 1];
        uint32_t word = r.opcode;
        for (int f = 0; f < 4; ++f)
            if (c.v[f] >= 0 && r.fields[f] != INSN_NO_FIELD)
                word |= (uint32_t)c.v[f] << r.fields[f];
        expected.push_back(word);
    }
    insn(130)->RefineFlags[3] = 0x02;
    insn(222);
    expected.push_back(0x000B);
    expected.push_back(0x0009);
    orv_final_phase();
    std::string code;
    const std::string messages = assemble(&code);
    ASSERT_EQ(messages, "") << read_file(src());
    ASSERT_EQ(code.size(), expected.size() * 2) << read_file(src());
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint32_t got = (uint32_t)(uint8_t)code[2 * i] << 8 | (uint8_t)code[2 * i + 1];
        EXPECT_EQ(got, expected[i]) << "record " << i << " (code " << (i < std::size(cases) ? cases[i].code : 0)
                                    << ")\n" << read_file(src());
    }
}

// The same cross-check for the forms of the later models: 12-bit
// displacements, bit operations on memory, 20-bit immediates, register banks,
// the multiple-register moves and the floating-point displacement forms.
TEST_F(AsmWriterTest, TheAssemblerEncodesTheWordsOfTheLaterModelsForms)
{
    cominf->cpu_type = 1;
    cominf->advance_mode = 2;
    struct Case {
        uint16_t code;
        uint16_t a, b, c;
        int32_t imm;
        uint16_t base, index;
        int32_t disp;
        int64_t v[4];
    };
    const uint16_t N = PS_NO_REG;
    const Case cases[] = {
        {387, N, N, N, 5, 10, N, 3, {5, -1, 10, 3}},        // BAND.B #5,@(3,R10)
        {389, N, N, N, 5, 10, N, 3, {5, -1, 10, 3}},        // BCLR.B #5,@(3,R10)
        {396, N, N, N, 7, 2, N, 0, {7, -1, 2, 0}},          // BSET.B #7,@(0,R2)
        {390, 5, N, N, 5, N, N, 0, {5, -1, 5, -1}},         // BCLR #5,R5 (the register it changes is A)
        {392, N, 5, N, 5, N, N, 0, {5, -1, 5, -1}},         // BLD #5,R5
        {397, 5, N, N, 0, N, N, 0, {0, -1, 5, -1}},         // BSET #0,R5
        {399, 5, N, N, 5, N, N, 0, {5, -1, 5, -1}},         // BST #5,R5
        {401, 3, N, N, 0, N, N, 0, {3, -1, -1, -1}},        // CLIPS.B R3
        {404, 3, N, N, 0, N, N, 0, {3, -1, -1, -1}},        // CLIPU.W R3
        {408, 5, 0, N, 0, N, N, 0, {-1, -1, 5, -1}},        // DIVS R0,R5
        {409, 5, 0, N, 0, N, N, 0, {-1, -1, 5, -1}},        // DIVU R0,R5
        {410, 5, 0, N, 0, N, N, 0, {-1, -1, 5, -1}},        // MULR R0,R5
        {426, 3, N, N, 0, 10, N, 300, {3, -1, 10, 300}},    // MOV.B R3,@(300:12,R10)
        {427, 3, N, N, 0, 10, N, 600, {3, -1, 10, 300}},    // MOV.W R3,@(600:12,R10)
        {428, 3, N, N, 0, 10, N, 1200, {3, -1, 10, 300}},   // MOV.L R3,@(1200:12,R10)
        {429, 5, N, N, 0, 10, N, 300, {10, 300, 5, -1}},    // MOV.B @(300:12,R10),R5
        {431, 5, N, N, 0, 10, N, 1200, {10, 300, 5, -1}},   // MOV.L @(1200:12,R10),R5
        {432, 5, N, N, 0, 10, N, 3, {10, 3, 5, -1}},        // MOVU.B @(3,R10),R5
        {433, 5, N, N, 0, 10, N, 6, {10, 3, 5, -1}},        // MOVU.W @(6,R10),R5
        {434, 5, N, N, 0x12345, N, N, 0, {0x2345, 1, 5, -1}},      // MOVI20 #74565,R5
        {435, 5, N, N, 0x1234500, N, N, 0, {0x2345, 1, 5, -1}},    // MOVI20S #19088640,R5
        {438, 3, 15, N, 0, N, N, 0, {3, -1, -1, -1}},       // MOVML.L R3,@-R15
        {439, 5, 15, N, 0, N, N, 0, {-1, -1, 5, -1}},       // MOVML.L @R15+,R5
        {440, 3, 15, N, 0, N, N, 0, {3, -1, -1, -1}},       // MOVMU.L R3,@-R15
        {441, 5, 15, N, 0, N, N, 0, {-1, -1, 5, -1}},       // MOVMU.L @R15+,R5
        {415, 0, 6, N, 0, N, N, 0, {6, -1, -1, -1}},        // LDBANK @R6,R0
        {416, 0, 6, N, 0, N, N, 0, {-1, -1, 6, -1}},        // STBANK R0,@R6
        {420, 0, 9, N, 0, N, N, 0, {-1, -1, 9, -1}},        // MOV.B R0,@R9+
        {421, 0, 9, N, 0, N, N, 0, {-1, -1, 9, -1}},        // MOV.W R0,@R9+
        {423, 0, 8, N, 0, N, N, 0, {8, -1, -1, -1}},        // MOV.B @-R8,R0
        {425, 0, 8, N, 0, N, N, 0, {8, -1, -1, -1}},        // MOV.L @-R8,R0
        {418, PSR_TBR, 3, N, 0, N, N, 0, {3, -1, -1, -1}},  // LDC R3,TBR
        {442, 5, N, N, 0, N, N, 0, {5, -1, -1, -1}},        // MOVRT R5
        {443, N, N, N, 0, N, N, 0, {-1, -1, -1, -1}},       // NOTT
        {413, PSR_FR5, N, N, 0, 10, N, 12, {5, -1, 10, 3}}, // FMOV.S FR5,@(12,R10)
        {411, PSR_FR7, N, N, 0, 10, N, 12, {10, 3, 7, -1}}, // FMOV.S @(12,R10),FR7
        {412, PSR_DR6, N, N, 0, 10, N, 24, {10, 3, 6, -1}}, // FMOV.D @(24,R10),DR6
        {414, PSR_DR4, N, N, 0, 10, N, 24, {4, -1, 10, 3}}, // FMOV.D DR4,@(24,R10)
        {57, PSR_FR5, N, N, 0, 11, 0, 0, {5, -1, 11, -1}},  // FMOV.S FR5,@(R0,R11)
        {55, PSR_FR7, N, N, 0, 11, 0, 0, {11, -1, 7, -1}},  // FMOV.S @(R0,R11),FR7
        {48, PSR_DR4, 6, N, 0, N, N, 0, {4, -1, 6, -1}},    // FMOV DR4,@R6
        {35, PSR_FPUL, PSR_DR4, N, 0, N, N, 0, {4, -1, -1, -1}},  // FCNVDS DR4,FPUL
        {41, PSR_FPUL, PSR_FR5, N, 0, N, N, 0, {5, -1, -1, -1}},  // FLDS FR5,FPUL
        {42, PSR_FR7, PSR_FPUL, N, 0, N, N, 0, {-1, -1, 7, -1}},  // FLOAT FPUL,FR7
        {76, PSR_MACL, 3, N, 0, N, N, 0, {3, -1, -1, -1}},  // LDS R3,MACL
        {81, PSR_MACL, 7, N, 0, N, N, 0, {7, -1, -1, -1}},  // LDS.L @R7+,MACL
        {148, 5, PSR_MACL, N, 0, N, N, 0, {-1, -1, 5, -1}}, // STS MACL,R5
        {153, PSR_MACL, 8, N, 0, N, N, 0, {-1, -1, 8, -1}}, // STS.L MACL,@-R8
        {178, N, 7, 9, 0, N, N, 0, {7, -1, 9, -1}},         // MAC.W @R7+,@R9+
        {162, PSR_VBR, 3, N, 0, N, N, 0, {3, -1, -1, -1}},  // LDC R3,VBR
        {182, PSR_VBR, 7, N, 0, N, N, 0, {7, -1, -1, -1}},  // LDC.L @R7+,VBR
        {106, 0, N, N, 0, 10, N, 3, {-1, -1, 10, 3}},       // MOV.B R0,@(3,R10)
        {109, 0, N, N, 0, 10, N, 3, {10, 3, -1, -1}},       // MOV.B @(3,R10),R0
        {93, 5, 7, N, 0, N, N, 0, {7, -1, 5, -1}},          // MOV.B @R7+,R5
        {168, N, 5, N, 0, N, N, 0, {5, -1, -1, -1}},        // TAS.B @R5
        {180, N, 5, N, 0, N, N, 0, {5, -1, -1, -1}},        // PREF @R5
        {173, N, N, N, 20, N, N, 0, {20, -1, -1, -1}},      // TRAPA #20
        {216, 3, 2, N, 0, N, N, 0, {2, -1, 3, -1}},         // DMULS.L R2,R3
        {205, 3, 2, N, 0, N, N, 0, {2, -1, 3, -1}},         // SWAP.B R2,R3
        {207, 3, 2, N, 0, N, N, 0, {2, -1, 3, -1}},         // XTRCT R2,R3
        {208, 3, N, N, 0, N, N, 0, {3, -1, -1, -1}},        // ROTCL R3
    };
    std::vector<std::pair<uint32_t, int>> expected;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    for (const Case& c : cases) {
        const InsnTableEntry& r = orv_insn_table[c.code - 1];
        const int bytes = Insn_Is32Bit(r) ? 4 : 2;
        PseudoCode* p = insn(c.code, c.a, c.b, c.imm, (uint32_t)bytes);
        p->Reg3 = c.c;
        p->Addr.AddrBase = c.base;
        p->Addr.AddrIndex = c.index;
        p->Addr.AddrDisp = c.disp;
        uint32_t word = r.opcode;
        for (int f = 0; f < 4; ++f)
            if (c.v[f] >= 0 && r.fields[f] != INSN_NO_FIELD)
                word |= (uint32_t)c.v[f] << r.fields[f];
        expected.push_back({word, bytes});
    }
    insn(130)->RefineFlags[3] = 0x02;
    insn(222);
    orv_final_phase();
    std::string code;
    const std::string messages = assemble(&code);
    ASSERT_EQ(messages, "") << read_file(src());
    size_t at = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LE(at + (size_t)expected[i].second, code.size()) << read_file(src());
        uint32_t got = 0;
        for (int k = 0; k < expected[i].second; ++k)
            got = got << 8 | (uint8_t)code[at + (size_t)k];
        EXPECT_EQ(got, expected[i].first) << "code " << cases[i].code << "\n" << read_file(src());
        at += (size_t)expected[i].second;
    }
    EXPECT_EQ(code.size(), at + 4);
}

TEST_F(AsmWriterTest, BranchesCallsAndJumpTables)
{
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    label(1);
    PseudoCode* bt = insn(9);                                // 0: BT L1, in reach
    bt->Addr.AddrKind = ADDR_LABEL;
    bt->Addr.AddrLabel = 1;
    bt->RefineFlags[3] = 0x08;
    PseudoCode* bf = insn(6, PS_NO_REG, PS_NO_REG, 2, 6);    // 2: a far BF: BT L2 over BRA L1 and a NOP
    bf->Addr.AddrKind = ADDR_LABEL;
    bf->Addr.AddrLabel = 1;
    label(2);
    PseudoCode* call = insn(8, PS_NO_REG, PS_NO_REG, 0, 6);  // 8: MOV.L, JSR and a NOP
    call->Addr.AddrKind = ADDR_SYMBOL;
    call->Addr.AddrLabel = reinterpret_cast<uintptr_t>(second.Symbol);
    insn(70, PS_NO_REG, PSR_R2, 0, 4);                      // 14: JMP @R2 and a NOP
    label(7);
    PseudoCode* entry = insn(11);                            // 18: L2-L7
    entry->Addr.AddrKind = ADDR_LABEL;
    entry->Addr.AddrLabel = 2;
    entry->Addr.AddrLabel2 = 7;
    entry->RefineFlags[1] = 2;
    RfLitTable* longs = RF_new_lit_table();
    RF_add_literal(longs, RFLIT_SYMBOL, 0, 0, second.Symbol);
    pool(4, nullptr, longs, 4);                              // 20
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&second));
    insn(130);                                               // 24: RTS and a NOP
    orv_final_phase();
    std::vector<std::string> code_lines;
    for (const std::string& l : lines())
        if (l.size() > 10 && l[0] == ' ' && l[10] != '.' && l[10] != ' ')
            code_lines.push_back(l);
    const std::vector<std::string> want = {
        asm_line("BT", "L1"),
        asm_line("BT", "L2"),
        asm_line("BRA", "L1"),
        asm_line("NOP", ""),
        asm_line("MOV.L", "L4,R3", " __$count"),
        asm_line("JSR", "@R3"),
        asm_line("NOP", ""),
        asm_line("JMP", "@R2"),
        asm_line("NOP", ""),
        asm_line("RTS", ""),
        asm_line("NOP", ""),
    };
    EXPECT_EQ(code_lines, want);
    EXPECT_EQ(line_with(".DATA.W"), asm_line(".DATA.W", "L2-L7"));
    EXPECT_EQ(line_with(".DATA.L"), asm_line(".DATA.L", "__$count"));
    std::string code;
    const std::string messages = assemble(&code);
    EXPECT_EQ(messages, "") << read_file(src());
    ASSERT_EQ(code.size(), 28u) << read_file(src());
    auto word = [&](size_t at) { return (uint32_t)(uint8_t)code[at] << 8 | (uint8_t)code[at + 1]; };
    EXPECT_EQ(word(0), 0x89FEu);   // BT to its own address: (0 - 4) / 2
    EXPECT_EQ(word(2), 0x8901u);   // BT L2 at 8: (8 - 6) / 2
    EXPECT_EQ(word(4), 0xAFFCu);   // BRA L1: (0 - 8) / 2
    EXPECT_EQ(word(8), 0xD302u);   // MOV.L L4,R3: (20 - 12) / 4
    EXPECT_EQ(word(10), 0x430Bu);  // JSR @R3
    EXPECT_EQ(word(14), 0x422Bu);  // JMP @R2
    EXPECT_EQ(word(18), 0xFFF6u);  // L2-L7 = 8 - 18
}

// The forms that need the pool or the refiner's addresses: far branches
// through a literal and through BRAF, a BSR to a function of the unit, MOVA,
// a float constant through its address, a symbol's address and a 4-byte
// jump-table entry.
TEST_F(AsmWriterTest, FarFormsPoolReferencesAndTheStackEnd)
{
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    label(1);
    PseudoCode* far = insn(7, PS_NO_REG, PS_NO_REG, 0, 6);   // 0: MOV.L, JMP @R3, NOP
    far->Addr.AddrKind = ADDR_LABEL;
    far->Addr.AddrLabel = 1;
    far->RefineFlags[3] = 0x04;
    PseudoCode* braf = insn(7, PS_NO_REG, PS_NO_REG, 0, 6);  // 6: MOV.L, the anchor, BRAF R3, NOP
    braf->Addr.AddrKind = ADDR_LABEL;
    braf->Addr.AddrLabel = 1;
    braf->Addr.AddrLabel2 = 20;
    braf->RefineFlags[3] = 0x20;
    PseudoCode* bsr = insn(8, PS_NO_REG, PS_NO_REG, 0, 4);   // 12: BSR __$count, NOP
    bsr->Addr.AddrKind = ADDR_SYMBOL;
    bsr->Addr.AddrLabel = reinterpret_cast<uintptr_t>(second.Symbol);
    bsr->RefineFlags[3] = 0x10;
    PseudoCode* mova = insn(112, PSR_R0);                    // 16: MOVA L30,R0
    mova->Addr.AddrKind = ADDR_LABEL;
    mova->Addr.AddrLabel = 30;
    insn(103, PSR_FR0 + 2, PSR_R0, 0x3F800000, 4);          // 18: MOVA and FMOV.S @R0,FR2
    PseudoCode* load = insn(105, PSR_R5);                   // 22: MOV.L of a function's address
    load->Addr.AddrKind = ADDR_SYMBOL;
    load->Addr.AddrLabel = reinterpret_cast<uintptr_t>(second.Symbol);
    PseudoCode* entry = insn(11, PS_NO_REG, PS_NO_REG, 0, 4);  // 24: .DATA.L L1-L30
    entry->Addr.AddrKind = ADDR_LABEL;
    entry->Addr.AddrLabel = 1;
    entry->Addr.AddrLabel2 = 30;
    entry->RefineFlags[1] = 4;
    insn(130)->RefineFlags[3] = 0x02;                        // 28: RTS, NOP
    insn(222);
    RfLitTable* longs = RF_new_lit_table();
    RF_add_literal(longs, RFLIT_LABEL, 1, 0, nullptr);
    RF_add_literal(longs, RFLIT_LABEL_DIFF, 1, 20, nullptr);
    RF_add_literal(longs, RFLIT_INT, 0x3F800000, 0, nullptr);
    RF_add_literal(longs, RFLIT_SYMBOL, 0, 0, second.Symbol);
    RF_add_location(30, 0, location, nullptr, 0, 0);
    pool(30, nullptr, longs, 16);                            // 32
    RF_add_proc(second.Symbol, location, 0);
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&second));   // 48
    insn(130);
    orv_final_phase();
    EXPECT_EQ(line_with("JMP"), asm_line("JMP", "@R3"));
    EXPECT_EQ(line_with("BSR"), asm_line("BSR", "__$count"));
    EXPECT_EQ(line_with("L30+4,R3"), asm_line("MOV.L", "L30+4,R3", " H'FFFFFFFC+L1-L20"));
    EXPECT_EQ(line_with("FMOV.S"), asm_line("FMOV.S", "@R0,FR2"));
    EXPECT_EQ(line_with(",R5"), asm_line("MOV.L", "L30+12,R5", " __$count"));
    EXPECT_EQ(line_with("L1-L30"), asm_line(".DATA.L", "L1-L30"));
    std::string code;
    const std::string messages = assemble(&code);
    ASSERT_EQ(messages, "") << read_file(src());
    ASSERT_EQ(code.size(), 52u) << read_file(src());
    auto word = [&](size_t at) { return (uint32_t)(uint8_t)code[at] << 8 | (uint8_t)code[at + 1]; };
    auto word32 = [&](size_t at) { return word(at) << 16 | word(at + 2); };
    EXPECT_EQ(word(0), 0xD307u);      // MOV.L L30,R3: (32 - 4) / 4
    EXPECT_EQ(word(2), 0x432Bu);      // JMP @R3
    EXPECT_EQ(word(4), 0x0009u);      // NOP
    EXPECT_EQ(word(6), 0xD307u);      // MOV.L L30+4,R3: (36 - 8) / 4
    EXPECT_EQ(word(8), 0x0323u);      // BRAF R3
    EXPECT_EQ(word(12), 0xB010u);     // BSR: (48 - 16) / 2
    EXPECT_EQ(word(16), 0xC703u);     // MOVA L30,R0: (32 - 20) / 4
    EXPECT_EQ(word(18), 0xC705u);     // MOVA L30+8,R0: (40 - 20) / 4
    EXPECT_EQ(word(20), 0xF208u);     // FMOV.S @R0,FR2
    EXPECT_EQ(word(22), 0xD505u);     // MOV.L L30+12,R5: (44 - 24) / 4
    EXPECT_EQ(word32(24), 0xFFFFFFE0u);  // L1-L30
    EXPECT_EQ(word32(36), 0xFFFFFFF4u);  // BRAF lands on L1: 8 + 4 - 12 = 0
    EXPECT_EQ(word32(40), 0x3F800000u);
}

// The load of the stack end at an entry function: the stack section is
// declared with the unit's sections, after the code.
TEST_F(AsmWriterTest, TheStackEndLoadDeclaresTheStackSection)
{
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(221, PSR_R15);
    insn(130)->RefineFlags[3] = 0x02;
    insn(222);
    RfLitTable* longs = RF_new_lit_table();
    RF_add_literal(longs, RFLIT_ENTRY, 0, 0, nullptr);
    pool(2, nullptr, longs, 4);
    orv_final_phase();
    // the pool starts at 6: its long follows a fill word
    EXPECT_EQ(line_with("R15"), asm_line("MOV.L", "L2+2,R15", " STARTOF S+SIZEOF S"));
    EXPECT_EQ(line_with(".RES.W"), asm_line(".RES.W", "1"));
    EXPECT_EQ(line_with(".DATA.L"), asm_line(".DATA.L", "(STARTOF S)+(SIZEOF S)"));
    EXPECT_EQ(line_with("S,STACK"), asm_line(".SECTION", "S,STACK,ALIGN=4"));
}

// Source-line records: a run of one line is announced once, a label keeps
// only the last position, a delay slot and line 0 get none.
TEST_F(AsmWriterTest, LineRecordsAnnounceEachPositionOnce)
{
    cominf->debug_line = 1;
    CominfFileNo file{nullptr, 1, 0, Cominf_StrDup((dir + "/a.c").c_str())};
    cominf->file_name_no_list = &file;
    root.SourceFileIndex = 1;
    root.SourceLine = 3;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    const uint32_t lines_of_records[] = {10, 10, 10, 11, 11};
    for (uint32_t l : lines_of_records)
        insn(1, PSR_R1, PSR_R2)->LineNo = l;
    insn(1, PSR_R1, PSR_R2)->LineNo = 10;  // remembered: no new record
    label(4);
    insn(1, PSR_R1, PSR_R2)->LineNo = 10;  // the label forgot line 10 but kept 11
    insn(1, PSR_R1, PSR_R2)->LineNo = 11;
    insn(1, PSR_R1, PSR_R2)->LineNo = 0;
    PseudoCode* rts = insn(130);
    rts->LineNo = 12;
    rts->RefineFlags[3] = 0x02;
    insn(83, PSR_R0, PSR_R4)->LineNo = 13;  // in the delay slot
    orv_final_phase();
    std::vector<std::string> got;
    for (const std::string& l : lines())
        if (l.find(".LINE") != std::string::npos || l.find("ADD") != std::string::npos || l == "L4:")
            got.push_back(l);
    const std::string path = "\"" + dir + "/a.c\",";
    const std::vector<std::string> want = {
        asm_line(".LINE", path + "3"),  asm_line(".LINE", path + "10"), asm_line("ADD", "R2,R1"),
        asm_line("ADD", "R2,R1"),       asm_line("ADD", "R2,R1"),       asm_line(".LINE", path + "11"),
        asm_line("ADD", "R2,R1"),       asm_line("ADD", "R2,R1"),       asm_line("ADD", "R2,R1"),
        asm_line(".LINE", path + "10"), "L4:",                          asm_line("ADD", "R2,R1"),
        asm_line("ADD", "R2,R1"),       asm_line("ADD", "R2,R1"),       asm_line(".LINE", path + "12"),
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(line_with(path + "13"), "");  // the path itself may hold "13"
    std::string code;
    EXPECT_EQ(assemble(&code), "") << read_file(src());
    cominf->file_name_no_list = nullptr;
    std::free(file.name);
}

// The writer's internal errors: what a record cannot mean ends the compilation.
TEST_F(AsmWriterTest, InconsistentRecordsAreInternalErrors)
{
    struct Case {
        uint16_t code;
        int32_t imm;
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {390, 8, 0, "imm3 out of range"},
        {102, 1000, 0, "referenced data not in the literal pool"},
        {8, 0, 0, "operand kind invalid"},
    };
    for (const Case& c : cases) {
        PS_mgr_clear();
        pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
        PseudoCode* p = insn(c.code, 3, PS_NO_REG, c.imm);
        p->Addr.AddrKind = c.kind;
        if (c.code == 390)
            cominf->cpu_type = 1, cominf->advance_mode = 2;
        EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), c.text) << c.code;
    }
    PS_mgr_clear();
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    pseudo(PS_ALIGN, 8);
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "alignment size invalid");
    // a bank register above 7, a 12-bit displacement of 4096 bytes, a MOVA past its reach
    PS_mgr_clear();
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(449, 8, PSR_R15);
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "bank register number wrong");
    PS_mgr_clear();
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    PseudoCode* far = insn(426, 3);
    far->Addr.AddrBase = 10;
    far->Addr.AddrDisp = 4096;
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "disp12 out of range");
    PS_mgr_clear();
    location = 0;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    PseudoCode* mova = insn(112, PSR_R0);
    mova->Addr.AddrKind = ADDR_LABEL;
    mova->Addr.AddrLabel = 40;
    RF_add_location(40, 0, 1028, nullptr, 0, 0);
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "displacement exceeds the permitted range");
}

// Operand spellings that the assembler of another model reads.
TEST_F(AsmWriterTest, BankRegistersAndDisplacementForms)
{
    cominf->cpu_type = 1;
    cominf->advance_mode = 2;
    pseudo(PS_PROC, reinterpret_cast<uintptr_t>(&root));
    insn(449, 3, PSR_R15);                 // LDC.L @R15+,R3_BANK
    PseudoCode* d12 = insn(429, 2, PS_NO_REG, 0, 4);
    d12->Addr.AddrBase = 2;
    d12->Addr.AddrDisp = 100;
    PseudoCode* movu = insn(432, 2, PS_NO_REG, 0, 4);
    movu->Addr.AddrBase = 2;
    movu->Addr.AddrDisp = 100;
    orv_final_phase();
    EXPECT_EQ(line_with("LDC.L"), asm_line("LDC.L", "@R15+,R3_BANK"));
    EXPECT_EQ(line_with("MOV.B"), asm_line("MOV.B", "@(100:12,R2),R2"));
    EXPECT_EQ(line_with("MOVU.B"), asm_line("MOVU.B", "@(100,R2),R2"));
}

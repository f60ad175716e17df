// Tests of the static data writer: the item texts of initial values, the
// line breaking of data and string lines, and a whole unit written both as
// assembly source and as an object, the object compared section by section,
// relocation by relocation and symbol by symbol with what asmkx makes of the
// assembly source (asmkx is the reference: the two paths share no code).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/label_table.h"
#include "BackMain/function_record.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/orv_section.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "cmn/cominf.h"
#include "KXfinal/tests/host_command.h"

namespace {

std::string read_file(const std::string& name)
{
    // Binary mode keeps the bytes as written. A file that can't be opened gives an empty string,
    // so a missing output shows up as a failed comparison.
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run(const std::string& command) { return emit_test::host_output(command); }

// The programs of the build beside this test program (testbin/../bin).
std::string tool(const char* name)
{
    char self[PATH_MAX] = {};
    // readlink writes no terminator, so the length comes from its result. With the test at
    // /x/testbin/t, tool("asmkx") gives /x/testbin/../bin/asmkx. On failure the directory stays
    // empty.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, (size_t)n) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../bin/" + name;
}

// Builds file images with the lowest byte first, whatever the target's byte order: u16(0xF4)
// appends F4 00. Calls chain, so a record reads in file order.
struct Bytes {
    std::string b;
    Bytes& u8(uint8_t v) { b.push_back((char)v); return *this; }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32((uint32_t)v).u32((uint32_t)(v >> 32)); }
};

// Gives each test a temporary directory, a fresh COMINF and an empty dictionary, with the
// unit-wide writer state reset. The fixture owns the symbols it makes.
struct DataFixture : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    std::vector<DictSymbol*> symbols;
    FunctionRecord root{};

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/data48data.XXXXXX";
        dir = ::mkdtemp(tmpl);
        // Read before Cominf_New, so that TearDown can put back what was current when the test
        // began.
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->object_code = OUTPUT_ASSEMBLER;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup("u.c");
        cominf->object_file_name = Cominf_StrDup((dir + "/u.src").c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/u.msg").c_str());
        cominf->initial_file_name = Cominf_StrDup((dir + "/u.int").c_str());
        saved = KX_Cominf;
        KX_Cominf = cominf;
        Final = FinalUnitState{};
        Dict_FirstSymbol = nullptr;
        Sec_ResetUnit();
        ObjRec_Reset();
        ObjSink_Reset();
        orv_clear_final_state();
    }
    void TearDown() override
    {
        // The initial-value data is closed and the unit state cleared while the COMINF and the
        // symbols still exist. Only then are the symbols freed.
        FnInitData_Close();
        orv_clear_final_state();
        Sec_ResetUnit();
        ObjRec_Reset();
        ObjSink_Reset();
        // The global list head and root are dropped before the symbols they lead to are deleted.
        Dict_FirstSymbol = nullptr;
        unit_root = nullptr;
        for (DictSymbol* s : symbols) {
            std::free(s->Ident);
            delete s;
        }
        // KX_Cominf is pointed back before the test's COMINF is freed, so it never refers to freed
        // memory.
        KX_Cominf = saved;
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        std::system(("rm -rf " + dir).c_str());
    }
    DictSymbol* variable(const char* name, int32_t cls, int32_t attr, int32_t size, int32_t boundary, bool init,
                         int32_t frt_no, bool array = false)
    {
        // Makes a zeroed symbol and appends it to the dictionary list in call order. The scope
        // lists built through Next are a separate chain, which the caller links.
        DictSymbol* s = new DictSymbol{};
        const size_t n = std::strlen(name);
        // The name is stored with its length behind the identifier header, so the allocation grows
        // by the name's length. TearDown releases it with free, apart from the symbol itself.
        s->Ident = static_cast<DictIdent*>(std::calloc(1, sizeof(DictIdent) + n));
        s->Ident->length = (int32_t)n;
        std::memcpy(s->Ident->text, name, n);
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, cls);
        uint32_t attribute = 0;
        // The attribute code yields two values: the type as the result and the attribute bits
        // through the pointer. Both have to be stored.
        Sym_SetType(s, Attr_FromAttrCode(&attribute, attr));
        s->Attribute = attribute;
        if (attr == ATTR_POINTER)
            Sym_SetDeclaredType(s, DT_POINTER);
        if (init)
            s->TypeInfo |= TI_HAS_INIT_VALUE;
        if (array)
            s->TypeInfo |= TI_IS_ARRAY;
        s->ByteOrBitSize = size;
        s->Boundary = (uint8_t)boundary;
        // The number under which the initial-value file holds the variable's record, such as 102
        // for a in unit(). Variables without an initial value have no record there.
        s->Frt_No = frt_no;
        s->dict_no = (int32_t)symbols.size() + 1;
        s->Location = 0;
        // The first symbol becomes the list head; later ones hang on the last one made.
        if (!symbols.empty())
            symbols.back()->next_dict = s;
        else
            Dict_FirstSymbol = s;
        symbols.push_back(s);
        return s;
    }
    // The unit int a[2] = {1, 2}; char *p = "x"; static short s; int z[10];
    // with the initial-value file the front end writes for it.
    void unit()
    {
        // Only a and p have initial values, s and z have none. That spreads the unit over the D
        // section for values, C for the string and B for reserved space.
        DictSymbol* a = variable("a", CLASS_EXTERN_DEF, ATTR_SIGNED_INT_4, 8, 4, true, 102, true);
        a->Next = variable("p", CLASS_EXTERN_DEF, ATTR_POINTER, 4, 4, true, 103);
        DictSymbol* s = variable("s", CLASS_STATIC, ATTR_SIGNED_INT_2, 2, 2, false, 105);
        s->Next = variable("z", CLASS_FORMAL_EXTERN, ATTR_SIGNED_INT_4, 40, 4, false, 106, true);
        /* the file scope's lists, which the label table and the header walk */
        root.StaticInitSymbolList = a;
        // Two scope lists: a then p among the initialised, s then z among the others.
        root.StaticSymbolList = s;
        unit_root = &root;
        Bytes f;
        // A record is its number, the mark F4, its items and the mark F6. Each int item is a
        // 16-bit core type followed by a 64-bit value, so a's two elements take two items.
        f.u32(102).u16(0xF4).u16(4).u64(1).u16(4).u64(2).u16(0xF6);
        // p's item names record 104 with offset 0. That record is the string, and the writer gives
        // it an internal label for p to refer to.
        f.u32(103).u16(0xF4).u16(128).u8(0).u32(104).u32(0).u16(0xF6);
        // The string's length is 2, as the terminating zero is counted and stored.
        f.u32(104).u16(0xF4).u16(240).u16(2).u8('x').u8(0).u16(0xF6);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the writer opens it.
        std::ofstream(dir + "/u.int", std::ios::binary) << f.b;
    }
    // The unit's data through the final output's walk, as the driver runs it.
    void write_unit(bool object, bool little)
    {
        // Can be called repeatedly in one test, with either output form and byte order. All writer
        // state is reset first, so a second pass numbers its labels and sections like the first.
        cominf->endian = little ? 1 : 0;
        cominf->object_code = object ? OUTPUT_MACHINE : OUTPUT_ASSEMBLER;
        // The COMINF owns this name, so the old copy is freed before the new one takes its place.
        std::free(cominf->object_file_name);
        cominf->object_file_name = Cominf_StrDup((dir + (object ? "/u.obj" : "/u.src")).c_str());
        cominf->label = 0;
        /* a unit's internal labels are numbered from the start again */
        PG_label_begin_unit();
        Final = FinalUnitState{};
        Sec_ResetUnit();
        ObjRec_Reset();
        ObjSink_Reset();
        orv_clear_final_state();
        // The data must be open, and the label table built, before the header or any data is
        // written.
        FnInitData_Open(TocUsage_Collect);
        LabelTable_Reset();
        LabelTable_Build();
        if (object) {
            Elf_ResetState();
            FinalIo_OpenStream(STREAM_OBJECT);
            Elf_WriteHeader();
            orv_asm_header();
            // The sizing pass runs first so that section sizes are known when the contents are
            // reserved; the data is written into that space afterwards.
            orv_size_unit_data();
            Elf_ReserveSectionContents(2);
            orv_write_init_data();
            Section_CompleteObject();
            Elf_WriteObjectWith(nullptr);
            ObjFile_Close();
        } else {
            AsmByteCount = 0;
            FinalIo_OpenStream(STREAM_ASM);
            // Final was reset above, so the current stream has to be chosen again after the stream
            // is opened.
            Final.current_stream = STREAM_ASM;
            orv_asm_header();
            orv_write_init_data();
            FinalIo_PutText(STREAM_ASM, ".END", FIELD_INSTRUCTION);
            FinalIo_NewLine(STREAM_ASM);
            FinalIo_CloseStream(STREAM_ASM);
        }
        LabelTable_Free();
        FnInitData_Close();
    }
};

// The comparable contents of an object: data section bytes, relocations with
// symbol names, and the defined symbols with their sections and values.
struct ObjectView {
    // Texts rather than parsed structures, so that a failed comparison prints the readelf lines
    // that differ.
    std::string bytes, relocations, symbols, sections;
};
ObjectView view_of(const std::string& obj)
{
    ObjectView v;
    // Each dump is prefixed with its section name, so bytes that moved to another section don't
    // compare equal.
    for (const char* s : {"C", "D", "B"})
        v.bytes += s + std::string(":") + run("readelf -x " + std::string(s) + " " + obj + " | grep '^  0x'");
    // Keeps offset, type, symbol name and addend. The info column is dropped because it holds the
    // symbol's index, which depends on the order of the symbol table.
    v.relocations = run("readelf -r -W " + obj + " | awk '/^[0-9a-f]+ /{print $1, $3, $5, $6, $7}'");
    // Keeps value, binding and name of the symbols starting with an underscore or L. Sorting
    // removes the order of the table from the comparison.
    v.symbols = run("readelf -s -W " + obj + " | awk '$8 ~ /^_|^L/{print $2, $5, $8}' | sort");
    v.sections = run("readelf -S -W " + obj + " | awk '$2 ~ /^[CDB]$/{print $2, $3, $6}' | sort");
    return v;
}

using DataUnit = DataFixture;

// The static s is not exported and appears as __$s, while z, a and p are exported. In B, s takes 2
// bytes and a reserved word fills up to 4, where z begins. L10 is the label of p's string; its
// number is stable because label numbering restarts with each unit.
TEST_F(DataUnit, AssemblySourceOfAUnit)
{
    unit();
    write_unit(false, false);
    // the header follows the scope's lists: its statics, then its initialised statics
    EXPECT_EQ(read_file(dir + "/u.src"), "          .EXPORT     _z\n"
                                         "          .EXPORT     _a\n"
                                         "          .EXPORT     _p\n"
                                         "          .SECTION    D,DATA,ALIGN=4 \n"
                                         "_a:                              ; static: a\n"
                                         "          .DATA.L     H'00000001,H'00000002\n"
                                         "_p:                              ; static: p\n"
                                         "          .DATA.L     L10\n"
                                         "          .SECTION    C,DATA,ALIGN=4 \n"
                                         "L10:\n"
                                         "          .SDATA      \"x\"\n"
                                         "          .DATA.B     H'00\n"
                                         "          .SECTION    B,DATA,ALIGN=4 \n"
                                         "__$s:                            ; static: __$s\n"
                                         "          .RES.W      1\n"
                                         "          .RES.W      1\n"
                                         "_z:                              ; static: z\n"
                                         "          .RES.L      10\n"
                                         "          .END\n");
}

TEST_F(DataUnit, ObjectEqualsWhatAsmkxMakesOfTheSource)
{
    const std::string asmkx = tool("asmkx");
    // Without the assembler there is no reference to compare with, so the test is skipped rather
    // than failed.
    if (::access(asmkx.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no asmkx beside the test program";
    unit();
    for (int little = 0; little <= 1; ++little) {
        const std::string order = little ? "little" : "big";
        // The source is written and assembled first, to asm.obj. The direct object then goes to
        // u.obj, so both exist side by side for the comparison.
        write_unit(false, little == 1);
        const std::string assembled = run("cd " + dir + " && " + asmkx + " u.src -nologo -endian=" + order +
                                          " -object=asm.obj");
        // Fatal, because after a failed assembly asm.obj would be absent or left from the other
        // byte order.
        ASSERT_NE(assembled.find("TOTAL ERRORS       0"), std::string::npos) << assembled;
        write_unit(true, little == 1);
        const std::string readelf = run("readelf -a -W " + dir + "/u.obj");
        // readelf reports a malformed object as a warning or error in its output, so both words
        // must be absent.
        EXPECT_EQ(readelf.find("Warning"), std::string::npos) << readelf;
        EXPECT_EQ(readelf.find("Error"), std::string::npos) << readelf;
        EXPECT_NE(readelf.find(little ? "little endian" : "big endian"), std::string::npos);
        const ObjectView direct = view_of(dir + "/u.obj"), reference = view_of(dir + "/asm.obj");
        EXPECT_EQ(direct.bytes, reference.bytes) << order;
        EXPECT_EQ(direct.relocations, reference.relocations) << order;
        EXPECT_EQ(direct.symbols, reference.symbols) << order;
        EXPECT_EQ(direct.sections, reference.sections) << order;
        // and what both hold, from the unit itself
        EXPECT_NE(direct.bytes.find(little ? "01000000 02000000 00000000" : "00000001 00000002 00000000"),
                  std::string::npos)
            << direct.bytes;
        EXPECT_NE(direct.relocations.find("00000008 R_SH_DIR32 L10 + 0"), std::string::npos)
            << direct.relocations;
    }
}

// ---------------------------------------------------------------------------
// Item texts and lines

using DataItems = DataFixture;

TEST_F(DataItems, InitialValueTextsByUnitAndNarrowing)
{
    // Narrowing 1 and 2 cut to a signed and an unsigned byte, 3 and 4 to a signed and an unsigned
    // halfword; 7 leaves the value alone. With a 4-byte unit, 0x80 under 1 becomes FFFFFF80 and
    // FFFFFFFF under 4 becomes 0000FFFF. Names can't be computed here, so the text does it: a left
    // and right shift by H'18 (24) extends the sign of a byte, by H'10 (16) that of a halfword.
    const struct { int32_t unit, narrowing; const char* name; int32_t offset, kind; uint32_t constant; bool is_constant; const char* text; } cases[] = {
        // a short holding (char)(&x + 4)
        {2, 1, "_x", 4, 0, 0, false, "LWORD((_x+4)<<H'18>>H'18)"},
        // a long holding (unsigned short)-1
        {4, 4, "", 0, 0, 0xFFFFFFFF, true, "H'0000FFFF"},
        {4, 1, "", 0, 0, 0x80, true, "H'FFFFFF80"},
        {4, 3, "", 0, 0, 0x8000, true, "H'FFFF8000"},
        {2, 1, "", 0, 0, 0xFE, true, "H'FFFE"},
        {2, 2, "", 0, 0, 0x1FE, true, "H'00FE"},
        {1, 5, "", 0, 0, 0x1FE, true, "H'FE"},
        {4, 7, "_y", 0, 0, 0, false, "_y"},
        {4, 7, "_y", -8, 0, 0, false, "_y-8"},
        {4, 7, "D", 0, 2, 0, false, "(STARTOF D)+(SIZEOF D)"},
        {4, 7, "B", 0, 3, 0, false, "(SIZEOF B)"},
        // LOW and LWORD of a plain name: one operand for the assembler
        {4, 2, "_y", 0, 0, 0, false, "LOW(_y)"},
        {1, 7, "_y", 0, 0, 0, false, "LOW(_y)"},
        {2, 4, "_y", 0, 0, 0, false, "LWORD(_y)"},
        {4, 4, "_y", 8, 0, 0, false, "LWORD(_y+8)"},
        {1, 7, "_y", 4, 0, 0, false, "LOW(_y+4)"},
        {4, 4, "D", 0, 2, 0, false, "LWORD((STARTOF D)+(SIZEOF D))"},
        {1, 7, "D", 0, 1, 0, false, "LOW(STARTOF D)"},
        {4, 3, "_y", 2, 0, 0, false, "(_y+2)<<H'10>>H'10"},
    };
    for (const auto& c : cases) {
        // The formatter takes unit size and narrowing from DataW, not from its arguments, so both
        // must be set before each call.
        DataW.unit_size = c.unit;
        DataW.narrowing = c.narrowing;
        EXPECT_EQ(orv_format_init_value(c.name, c.offset, c.kind, c.constant, c.is_constant), c.text) << c.text;
    }
    // The kind picks the section operator: 1 is the start, 2 the end as start plus size, 3 the
    // size alone. An offset puts a further pair of parentheses around the sum.
    EXPECT_EQ(orv_format_address_expr("B", 0, 3, false), "(SIZEOF B)");
    EXPECT_EQ(orv_format_address_expr("B", 4, 1, false), "((STARTOF B)+4)");
    // Kinds end at 3; a 4 stops the program with exit code 11 instead of giving a text.
    EXPECT_EXIT(orv_format_address_expr("B", 0, 4, false), ::testing::ExitedWithCode(11), "section operator");
}

// Data lines of one record in the assembly source, and the bytes they count.
struct LineCase {
    // Core type and value of each scalar. The record is built as scalars, then the string, then
    // the fill; an empty string or a zero fill adds no item.
    std::vector<std::pair<uint16_t, uint64_t>> scalars;
    std::string string;
    uint32_t fill;
};

std::string write_items(const std::string& dir, const LineCase& c, uint32_t* size)
{
    FinalIo_OpenStream(STREAM_ASM);
    Final.current_stream = STREAM_ASM;
    Sec.has_constant_record = true;
    orv_select_data_section(2, 2);
    const std::string start = read_file(dir + "/u.src");
    InitRecord record{};
    // Sized up front for the scalars plus one string and one fill. The record links the elements
    // by address, so the vector must not grow afterwards.
    std::vector<InitItem> items(c.scalars.size() + 2);
    InitItem** link = &record.first;
    size_t at = 0;
    for (const auto& s : c.scalars) {
        InitItem& i = items[at++];
        i.core_type = s.first;
        i.width = (uint8_t)InitData_CoreTypeSize(s.first);
        // The value is split with its low word first, whatever the target. Putting the high word
        // of a double first on a big-endian target is left to the writer.
        i.value[0] = (uint32_t)s.second;
        i.value[1] = (uint32_t)(s.second >> 32);
        *link = &i;
        link = &i.next;
    }
    if (!c.string.empty()) {
        InitItem& i = items[at++];
        i.core_type = INIT_CORE_STRING;
        i.length = (uint16_t)c.string.size();
        // The item borrows the case's string instead of copying it, so the case must outlive both
        // writing passes.
        i.bytes = (uint8_t*)c.string.data();
        *link = &i;
        link = &i.next;
    }
    if (c.fill) {
        InitItem& i = items[at++];
        i.core_type = INIT_CORE_GAP;
        i.width = 4;
        // For a gap, the value is the number of bytes to fill.
        i.value[0] = c.fill;
        *link = &i;
    }
    // The size is the distance the section's location moves, so it counts data bytes and not
    // characters of text.
    const uint32_t before = Sec_CurrentLocation();
    orv_write_data_items(&record);
    *size = Sec_CurrentLocation() - before;
    FinalIo_CloseStream(STREAM_ASM);
    // the layout pass counts the same, and writes nothing
    Sec.sizing_pass = Sec.layout_run = 1;
    // The section is selected again and the same record walked a second time, now in the sizing
    // pass. A layout that counted differently from the output would misplace every later variable.
    orv_select_data_section(2, 2);
    const uint32_t sized_before = Sec_CurrentLocation();
    orv_write_data_items(&record);
    EXPECT_EQ(Sec_CurrentLocation() - sized_before, *size);
    // Cleared for the next case, which has to write its text again.
    Sec.sizing_pass = Sec.layout_run = 0;
    std::string text = read_file(dir + "/u.src");
    // Selecting the section wrote the first line, which is the same for the cases and not part of
    // what they check.
    return text.substr(text.find('\n') + 1); // after the .SECTION line
}

TEST_F(DataItems, LinesOfScalarsStringsAndFills)
{
    std::string many_bytes, many_items;
    // One byte more than fits on a line: 212 items fill the first line and the 213th starts a
    // second.
    std::vector<std::pair<uint16_t, uint64_t>> bytes213(213, {1, 0xAB});
    for (int i = 0; i < 212; ++i)
        many_items += (i ? ",H'AB" : "H'AB");
    const std::string s500(500, 'q');
    // The size counts bytes of data, so a"b is 3 although its quote is written twice. A string
    // line ends at 230 written characters: 500 bytes split into 230, 230 and 40. In the 229
    // characters plus a quote, the doubled quote would reach 231 and so moves to the next line
    // whole. 7E and 7F are written as byte values, while 7D stays in the string.
    const struct { LineCase c; std::string text; uint32_t size; } cases[] = {
        {{{{4, 1}, {4, 2}}, "", 0}, "          .DATA.L     H'00000001,H'00000002\n", 8},
        // an int and an unsigned int start two lines
        {{{{4, 1}, {5, 2}}, "", 0}, "          .DATA.L     H'00000001\n          .DATA.L     H'00000002\n", 8},
        {{{{2, 0xFFFE}}, "", 0}, "          .DATA.W     H'FFFE\n", 2},
        // a double, most significant word first on a big-endian target
        {{{{36, 0x3FF0000000000000ull}}, "", 0}, "          .DATA.L     H'3FF00000,H'00000000\n", 8},
        {{{}, "", 16}, "          .DATAB.B    16,0\n", 16},
        {{{}, "AB", 0}, "          .SDATA      \"AB\"\n", 2},
        {{{}, "a\"b", 0}, "          .SDATA      \"a\"\"b\"\n", 3},
        {{{}, std::string("}~\x7f") + "z", 0},
         "          .SDATA      \"}\"\n          .DATA.B     H'7E,H'7F\n          .SDATA      \"z\"\n", 4},
        {{bytes213, "", 0}, "          .DATA.B     " + many_items + "\n          .DATA.B     H'AB\n", 213},
        {{{}, s500, 0},
         "          .SDATA      \"" + std::string(230, 'q') + "\"\n          .SDATA      \"" + std::string(230, 'q') +
             "\"\n          .SDATA      \"" + std::string(40, 'q') + "\"\n",
         500},
        {{{}, std::string(229, 'q') + "\"", 0},
         "          .SDATA      \"" + std::string(229, 'q') + "\"\n          .SDATA      \"\"\"\"\n", 230},
        {{{}, "", 0}, "", 0},
    };
    for (const auto& c : cases) {
        // Location and writer state start fresh for each case, so no line or count depends on the
        // case before.
        Sec_ResetUnit();
        DataW = DataWriterState{};
        uint32_t size = 0;
        const std::string text = write_items(dir, c.c, &size);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(size, c.size);
    }
}

// c takes byte 0 and i needs a multiple of 4. The gap is filled in aligned steps: a byte at 1,
// then a word at 2, which brings i to 4.
TEST_F(DataItems, PaddingLinesBetweenVariables)
{
    FinalIo_OpenStream(STREAM_ASM);
    Final.current_stream = STREAM_ASM;
    DictSymbol* c = variable("c", CLASS_EXTERN_DEF, ATTR_SIGNED_INT_1, 1, 1, false, 0);
    DictSymbol* i = variable("i", CLASS_EXTERN_DEF, ATTR_SIGNED_INT_4, 4, 4, false, 0);
    // The tables are built from the dictionary list, so both variables must exist before this
    // call.
    orv_build_data_tables();
    orv_write_all_data();
    FinalIo_CloseStream(STREAM_ASM);
    (void)c;
    (void)i;
    EXPECT_EQ(read_file(dir + "/u.src"), "          .SECTION    B,DATA,ALIGN=4 \n"
                                         "_c:                              ; static: c\n"
                                         "          .RES.B      1\n"
                                         "          .RES.B      1\n"
                                         "          .RES.W      1\n"
                                         "_i:                              ; static: i\n"
                                         "          .RES.L      1\n");
}

// ---------------------------------------------------------------------------
// Inline assembly and month numbers

TEST(MonthNumbers, EveryMonthAndTheFallback)
{
    // A name that matches no month gives 12, the same as Dec.
    const struct { const char* name; const char* digits; } cases[] = {
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
        {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}, {"Xyz", "12"},
    };
    for (const auto& c : cases) {
        // Filled with question marks so that a digit or terminator left unwritten shows up; the
        // string comparison needs the zero in the third place.
        char out[3] = {'?', '?', '?'};
        Date_MonthNumber(out, c.name);
        EXPECT_STREQ(out, c.digits) << c.name;
    }
}

using InlineAssembly = DataFixture;

TEST_F(InlineAssembly, BlocksAreCopiedAsTheyStandAndAligned)
{
    // three blocks: 31 bytes without a newline at 30, an empty one, a short one
    Bytes side;
    std::vector<long> at;
    auto block = [&](const std::string& text) {
        // The position is taken before the 14-byte header, as the copy routine is given the start
        // of a block, not of its text. The blocks begin at 0, 45 (14 + 31) and 59 (45 + 14).
        at.push_back((long)side.b.size());
        side.u16(7).u32(1).u32(2).u32((uint32_t)text.size());
        side.b += text;
    };
    // The last character of a block's text is not copied: the b and the # are missing from the
    // output. Where the text before it has no newline at its end, one is added.
    block(std::string(30, 'a') + "b");
    block("");
    block("  MOV R1,R2\n  NOP\n#");
    std::ofstream(dir + "/u.asm", std::ios::binary) << side.b;
    Final.inline_asm_file = std::fopen((dir + "/u.asm").c_str(), "rb");
    ASSERT_NE(Final.inline_asm_file, nullptr);
    FinalIo_OpenStream(STREAM_ASM);
    Final.current_stream = STREAM_ASM;
    Sec_SelectOutput("P", 0);
    Sec.current_kind = 0;
    // Starts the section at 6, off a 4-byte boundary, so that the alignment after the first block
    // can be seen: 6 becomes 8. The text itself doesn't move the location.
    Sec_CurrentRecord(SECTION_TABLE_REAL, 0)->end = 6;
    cominf->label = 5;
    Asm_ResetInlineText(); // a new unit: its first block gets no label
    Asm_CopyInlineText(at[0]);
    EXPECT_EQ(Sec_CurrentLocation(), 8u);
    // An empty block still writes its .ALIGN line but gets no label, and the location is already
    // aligned at 8.
    Asm_CopyInlineText(at[1]);
    EXPECT_EQ(Sec_CurrentLocation(), 8u);
    // the label takes the unit's next label number, which no other label has
    const uint32_t label = PG_get_label_counter();
    Asm_CopyInlineText(at[2]);
    // Only the third block uses up a label number, and the label printed is the counter's value
    // before the call.
    EXPECT_EQ(PG_get_label_counter(), label + 1);
    FinalIo_CloseStream(STREAM_ASM);
    std::fclose(Final.inline_asm_file);
    // The handle is cleared once closed, so that Final doesn't keep a closed file for the
    // teardown.
    Final.inline_asm_file = nullptr;
    // Went from 5 to 6, one step for the single label written.
    EXPECT_EQ(cominf->label, 6);
    EXPECT_EQ(read_file(dir + "/u.src"), std::string(30, 'a') + "\n"
                                         "          .ALIGN      4\n"
                                         "          .ALIGN      4\n"
                                         "L" + std::to_string(label) + ":\n"
                                         "  MOV R1,R2\n  NOP\n"
                                         "          .ALIGN      4\n");
}

} // namespace

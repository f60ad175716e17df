// Tests of the ELF object writer and the byte encoders.  The objects are
// read back by the host's readelf, an independent reader of the format,
// which must take them without a warning; the LEB128 cases are the DWARF
// standard's own examples.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "cmn/cominf.h"
#include "KXfinal/tests/host_command.h"

namespace {

// Reads in binary mode so that no byte is translated; a file that cannot be opened gives an empty
// string, which the size assertions of the callers catch.
std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run(const std::string& command) { return emit_test::host_output(command); }

TEST(ByteEncode, Leb128OfTheDwarfExamples)
{
    // Seven bits go into each byte, lowest first, with the top bit set while more follow. 12857 is
    // 100 * 128 + 57, so 57 becomes 0x39 | 0x80 = 0xB9 and 100 follows. A full 32-bit value takes
    // five bytes, the last holding the four bits that are left.
    const struct { uint32_t value; std::vector<uint8_t> bytes; } unsigned_cases[] = {
        {2, {2}}, {127, {127}}, {128, {0x80, 1}}, {129, {0x81, 1}}, {130, {0x82, 1}}, {12857, {0xB9, 100}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : unsigned_cases) {
        uint8_t b[8];
        const int32_t n = EncodeULEB128(b, c.value);
        EXPECT_EQ(std::vector<uint8_t>(b, b + n), c.bytes) << c.value;
        uint32_t back = 0;
        EXPECT_EQ(DecodeULEB128(b, &back), n);
        EXPECT_EQ(back, c.value);
    }
    // Bit 6 of the last byte is the sign, which decides the length near the limits: 63 fits in
    // 0x3F, but 64 alone would be 0x40, which reads as -64, so it needs a further zero byte. In
    // the same way -65 needs 0x7F after 0xBF.
    const struct { int32_t value; std::vector<uint8_t> bytes; } signed_cases[] = {
        {2, {2}}, {-2, {0x7E}}, {127, {0xFF, 0}}, {-127, {0x81, 0x7F}}, {128, {0x80, 1}},
        {-128, {0x80, 0x7F}}, {129, {0x81, 1}}, {-129, {0xFF, 0x7E}}, {63, {0x3F}}, {64, {0xC0, 0}},
        {-2147483647 - 1, {0x80, 0x80, 0x80, 0x80, 0x78}}, {-1, {0x7F}}, {-64, {0x40}}, {-65, {0xBF, 0x7F}},
        {2147483647, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
    };
    for (const auto& c : signed_cases) {
        uint8_t b[8];
        const int32_t n = EncodeSLEB128(b, c.value);
        EXPECT_EQ(std::vector<uint8_t>(b, b + n), c.bytes) << c.value;
        int32_t back = 0;
        EXPECT_EQ(DecodeSLEB128(b, &back), n);
        EXPECT_EQ(back, c.value);
    }
}

TEST(ByteEncode, TargetOrderValuesInBothByteOrders)
{
    // The target byte order is taken from the global KX_Cominf, so a record of the test's own
    // stands in for it and the old one is put back before this one is freed.
    COMINF* saved = KX_Cominf;
    COMINF* cominf = Cominf_New();
    KX_Cominf = cominf;
    for (int little = 0; little <= 1; ++little) {
        cominf->endian = (uint8_t)little;
        uint8_t b[6] = {};
        // The writers return the address just past what they wrote, so calls can be chained; four
        // and two bytes fill b exactly.
        EXPECT_EQ(PutTarget32(b, 0x12345678u), b + 4);
        EXPECT_EQ(PutTarget16(b + 4, 0xABCDu), b + 6);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 6),
                  little ? (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB})
                         : (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD}));
        EXPECT_EQ(GetTarget32(b), 0x12345678u);
        EXPECT_EQ(GetTarget16(b + 4), 0xABCDu);
        uint8_t swapped[4];
        // Swap32 reverses the bytes whatever the target order is, so the same expectations hold in
        // both passes.
        EXPECT_EQ(Swap32(b, swapped), 0);
        EXPECT_EQ(swapped[0], b[3]);
        EXPECT_EQ(swapped[3], b[0]);
    }
    KX_Cominf = saved;
    Cominf_Free(cominf);
}

// Gives each test a fresh unit record and a directory of its own. The writer works on global
// state, so SetUp saves or clears what the tests touch and TearDown undoes it.
struct ElfFixture : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/fo47elf.XXXXXX";
        dir = ::mkdtemp(tmpl);
        // The current record is taken before Cominf_New, so TearDown can bring back the one from
        // before this test.
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->object_code = OUTPUT_MACHINE;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup("src/a.c");
        // obj() is built from dir, which therefore has to be set by now.
        cominf->object_file_name = Cominf_StrDup(obj().c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
        saved = KX_Cominf;
        KX_Cominf = cominf;
        Section_ClearTable(SECTION_TABLE_REAL);
        Final = FinalUnitState{};
    }
    void TearDown() override
    {
        KX_Cominf = saved;
        // the record is the message reporter's too: later tests must not see it
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        Section_ClearTable(SECTION_TABLE_REAL);
        std::system(("rm -rf " + dir).c_str());
    }
    std::string obj() const { return dir + "/a.obj"; }

    // A unit of code, data, bss and an empty constant section, with a local,
    // a global function, a global variable and an undefined symbol that the
    // data refers to.
    void write_unit()
    {
        Elf_ResetState();
        ObjFile_Open(obj().c_str());
        Elf_WriteHeader();
        // The order here fixes the section numbers that readelf is expected to show: P is 1, C is
        // 2, D is 3 and B is 4, after the null section 0.
        struct { int kind; const char* name; int32_t end; } sections[] = {
            {SECTION_KIND_P, "P", 4}, {SECTION_KIND_C, "C", 0}, {SECTION_KIND_D, "D", 8}, {SECTION_KIND_B, "B", 16}};
        SectionTableEntry* entry[4];
        for (int i = 0; i < 4; ++i) {
            entry[i] = Section_AddEntry(SECTION_TABLE_REAL, sections[i].kind, sections[i].name, i + 1);
            entry[i]->end = sections[i].end;
        }
        Elf_ReserveSectionContents(1);
        Elf_ReserveSectionContents(2);
        for (int i = 0; i < 4; ++i)
            Elf_AddObjectSection(sections[i].name, (uint32_t)sections[i].end, (uint16_t)sections[i].kind, 4);
        // Only P and D get a content record; C has no bytes and B is bss, and both must come out
        // as NOBITS.
        Elf_AddContentRecord("P", (uint32_t)Elf_PlaceOf("P"));
        Elf_AddContentRecord("D", (uint32_t)Elf_PlaceOf("D"));
        // NOP NOP in the code, and the address of g at D+4
        Elf_CurrentSection = entry[0];
        // The seek goes to the place of the section chosen just before, so it has to come between
        // that choice and the put, or the code bytes would land elsewhere.
        Elf_SeekSection();
        uint8_t code[4];
        PutTarget16(code, 0x0009);
        PutTarget16(code + 2, 0x0009);
        ObjFile_Put(&ObjFile, code, 4);
        Elf_CurrentSection = entry[2];
        // The offset is set for this one relocation and put back to -1 at once, so that it does
        // not carry over to later ones.
        ObjectRelocState.explicit_offset = 4;
        // The symbol _g has no candidate yet; names are looked up when the object is written, so
        // relocations may come before their symbols.
        Elf_AddRelocation("_g", 0, 1, 0, -1, nullptr);
        ObjectRelocState.explicit_offset = -1;
        // In this entry the fifth value makes the symbol local (0) or global (1), the sixth gives
        // NOTYPE, OBJECT or FUNC (0, 1, 2), the seventh is the number put after a local name and
        // the last is the naming kind. So s, with 3 and kind 1, becomes __$s$3, while f with kind
        // 2 becomes _f.
        Elf_AddCandidate({"s", "D", 4, 0, 0, 1, 3, 7, 1});
        Elf_AddCandidate({"f", "P", 4, 0, 1, 2, 0, -1, 2});
        Elf_AddCandidate({"x", "B", 16, 0, 1, 1, 0, -1, 2});
        Elf_AddCandidate({"g", "", 0, 0, 1, 0, 0, -1, 2});
        Elf_WriteObjectWith(nullptr);
        ObjFile_Close();
    }
};

using ElfWriterTest = ElfFixture;

TEST_F(ElfWriterTest, ReadelfReadsTheObjectInBothByteOrders)
{
    for (int little = 0; little <= 1; ++little) {
        cominf->endian = (uint8_t)little;
        write_unit();
        const std::string bytes = read_file(obj());
        // An ELF32 header takes 52 bytes; stopping here keeps the substr calls below from throwing
        // on a short file.
        ASSERT_GE(bytes.size(), 52u);
        // The literal is split after \x7F because the E would otherwise be read as one more
        // hexadecimal digit. The bytes after the magic are the 32-bit class, the data order (1
        // little, 2 big) and the version.
        EXPECT_EQ(bytes.substr(0, 7), std::string("\x7F" "ELF\x01", 5) + (little ? "\x01" : "\x02") + "\x01");
        // The machine field at offset 18 is written in target order too; the lengths are given
        // because a zero byte would end the string early.
        EXPECT_EQ(bytes.substr(18, 2), little ? std::string("\x2A\x00", 2) : std::string("\x00\x2A", 2));

        const std::string out = run("readelf -a -W " + obj());
        EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        EXPECT_NE(out.find(little ? "little endian" : "big endian"), std::string::npos);
        EXPECT_NE(out.find("REL (Relocatable file)"), std::string::npos);

        // the fixed headers follow the unit's sections, in order
        std::vector<std::string> names;
        // The groups are number, name, type, address, offset, size, flags, link, info and
        // alignment. The entry size is matched but not kept, so flags are group 7; name and flags
        // may be empty, as in the null section.
        std::regex header(R"(\[\s*(\d+)\] (\S*)\s+(\S+)\s+([0-9a-f]{8}) ([0-9a-f]{6}) ([0-9a-f]{6}) \S+\s+(\S*)\s+(\d+)\s+(\d+)\s+(\d+))");
        // The matches hold iterators into out, so out must stay unchanged and alive as long as
        // this map is used.
        std::map<std::string, std::smatch> by_name;
        for (std::sregex_iterator it(out.begin(), out.end(), header), end; it != end; ++it) {
            names.push_back((*it)[2]);
            by_name[(*it)[2]] = *it;
        }
        // Counted from 0, this order makes D 3, .symtab 8 and .strtab 9, the numbers expected as
        // links below. Only D has a relocation, so there is no such section for P.
        EXPECT_EQ(names, (std::vector<std::string>{"", "P", "C", "D", "B", ".relaD", "$iop", ".shstrtab",
                                                   ".symtab", ".strtab"}));
        EXPECT_EQ(by_name["P"][3], "PROGBITS");
        EXPECT_EQ(by_name["P"][7], "AX");
        EXPECT_EQ(by_name["C"][3], "NOBITS") << "an empty section has no contents";
        EXPECT_EQ(by_name["C"][5], "000000");
        EXPECT_EQ(by_name["B"][3], "NOBITS");
        EXPECT_EQ(by_name["B"][6], "000010");
        EXPECT_EQ(by_name["D"][7], "WA");
        EXPECT_EQ(by_name[".relaD"][3], "RELA");
        EXPECT_EQ(by_name[".relaD"][8], "8") << "linked to .symtab";
        EXPECT_EQ(by_name[".relaD"][9], "3") << "relocates D";
        EXPECT_EQ(by_name[".symtab"][8], "9") << "linked to .strtab";
        // null, file, four section symbols and the local s
        EXPECT_EQ(by_name[".symtab"][9], "7");

        EXPECT_NE(out.find("1: 00000000     0 FILE    LOCAL  DEFAULT  ABS src/a.c"), std::string::npos) << out;
        // The two 3s are unrelated: the first is the section number of D, the second the unique
        // number of the candidate.
        EXPECT_NE(out.find("OBJECT  LOCAL  DEFAULT    3 __$s$3"), std::string::npos) << out;
        EXPECT_NE(out.find("FUNC    GLOBAL DEFAULT    1 _f"), std::string::npos) << out;
        EXPECT_NE(out.find("OBJECT  GLOBAL DEFAULT    4 _x"), std::string::npos) << out;
        EXPECT_NE(out.find("NOTYPE  GLOBAL DEFAULT  UND _g"), std::string::npos) << out;
        EXPECT_NE(out.find("contains 1 entry"), std::string::npos) << out;
        std::smatch rel;
        // The offset must be the 4 set explicitly in write_unit, and the symbol value is zero
        // because _g is undefined.
        const std::regex reloc(R"(\n(0{7}4)\s+\S+\s+(\S+)\s+0{8}\s+_g)");
        EXPECT_TRUE(std::regex_search(out, rel, reloc)) << out;
        // the code went into its reserved place
        const std::string dump = run("readelf -x P " + obj());
        // The dump shows bytes in file order, so the word 0x0009 appears as 0900 in little endian.
        EXPECT_NE(dump.find(little ? "09000900" : "00090009"), std::string::npos) << dump;
    }
}

TEST_F(ElfWriterTest, AUnitWithoutSectionsGetsTheFixedHeadersAndTheFileSymbol)
{
    Elf_ResetState();
    ObjFile_Open(obj().c_str());
    Elf_WriteHeader();
    Elf_WriteObjectWith(nullptr);
    ObjFile_Close();
    const std::string out = run("readelf -S -s -W " + obj());
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    std::vector<std::string> names;
    std::regex header(R"(\[\s*\d+\] (\S*)\s+(\S+)\s+[0-9a-f]{8})");
    for (std::sregex_iterator it(out.begin(), out.end(), header), end; it != end; ++it)
        names.push_back((*it)[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"", "$iop", ".shstrtab", ".symtab", ".strtab"}));
    // The two symbols are the null entry and the file symbol.
    EXPECT_NE(out.find("contains 2 entries"), std::string::npos) << out;
    EXPECT_NE(out.find("FILE    LOCAL  DEFAULT  ABS src/a.c"), std::string::npos) << out;
    // the $iop prefix names the object, whose full path ends .strtab
    const std::string strtab_dump = run("readelf -p .strtab " + obj());
    EXPECT_NE(strtab_dump.find(obj()), std::string::npos) << strtab_dump;
}

TEST_F(ElfWriterTest, HeaderFlagsFollowTheTarget)
{
    // An fpu_type of 4 gives 1 with or without DSP, and DSP alone gives 2. With cpu_type 1, an
    // advance_mode of 2 adds 4, so the fourth case is 1 + 4 = 5, while a mode of 1 adds nothing.
    const struct { int8_t fpu; uint8_t dsp; int16_t cpu; uint8_t advance; uint32_t flags; } cases[] = {
        {0, 0, 0, 0, 0}, {4, 1, 0, 0, 1}, {0, 1, 0, 0, 2}, {4, 0, 1, 2, 5}, {0, 0, 1, 2, 4}, {0, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        cominf->fpu_type = c.fpu;
        cominf->dsp_option = c.dsp;
        cominf->cpu_type = c.cpu;
        cominf->advance_mode = c.advance;
        Elf_ResetState();
        ObjFile_Open(obj().c_str());
        Elf_WriteHeader();
        ObjFile_Close();
        const std::string bytes = read_file(obj());
        // Nothing but the header has been written, so the size is exact and the flags can be read
        // at offsets 36 to 39.
        ASSERT_EQ(bytes.size(), 52u);
        // The high byte comes first because the fresh record keeps the big-endian order; the casts
        // stop a char above 0x7F from being sign-extended into the other bytes.
        const uint32_t flags = (uint8_t)bytes[36] << 24 | (uint8_t)bytes[37] << 16 | (uint8_t)bytes[38] << 8 |
                               (uint8_t)bytes[39];
        EXPECT_EQ(flags, c.flags) << (int)c.fpu << " " << (int)c.dsp << " " << c.cpu << " " << (int)c.advance;
    }
}

TEST_F(ElfWriterTest, CandidateNamesAreDecoratedByTheirNamingKind)
{
    // A leading $ changes the decoration: with kind 2, v becomes _v but $v stays as it is, and
    // with kind 1 $v gets only the number, $v$12. Kind 3 leaves names alone.
    const struct { const char* name; uint16_t naming; int32_t unique; const char* symbol; } cases[] = {
        {"v", 0, 0, "__$v"},   {"$$v", 0, 0, "$__$v"}, {"v", 1, 12, "__$v$12"}, {"$v", 1, 12, "$v$12"},
        {"v", 2, 0, "_v"},     {"$v", 2, 0, "$v"},     {"v", 3, 0, "v"},        {"$v", 3, 0, "$v"},
    };
    Elf_ResetState();
    ObjFile_Open(obj().c_str());
    Elf_WriteHeader();
    for (const auto& c : cases)
        Elf_AddCandidate({c.name, "", 0, 0, 1, 0, c.unique, -1, c.naming});
    Elf_WriteObjectWith(nullptr);
    ObjFile_Close();
    const std::string out = run("readelf -s -W " + obj());
    // UND before the name and the line end after it bound the match, so the plain v cannot be
    // found inside _v.
    for (const auto& c : cases)
        EXPECT_NE(out.find(std::string("UND ") + c.symbol + "\n"), std::string::npos) << c.symbol << "\n" << out;
}

TEST_F(ElfWriterTest, ARelocationWithoutItsSymbolIsAnInternalError)
{
    EXPECT_EXIT(
        {
            Elf_ResetState();
            ObjFile_Open(obj().c_str());
            Elf_WriteHeader();
            SectionTableEntry* d = Section_AddEntry(SECTION_TABLE_REAL, SECTION_KIND_D, "D", 1);
            Elf_AddObjectSection("D", 0, SECTION_KIND_D, 4);
            Elf_CurrentSection = d;
            Elf_AddRelocation("_nowhere", 0, 1, 0, -1, nullptr);
            Elf_WriteObjectWith(nullptr);
        },
        ::testing::ExitedWithCode(11), "relocation information could not be generated");
    // The child shares this directory and opened the object before failing, so its absence shows
    // that the error exit removed the unfinished file.
    EXPECT_FALSE(std::ifstream(obj()).good());
}

TEST_F(ElfWriterTest, AnEightBitFieldRelocationPointsAtTheLowByteInBigEndian)
{
    for (int little = 0; little <= 1; ++little) {
        cominf->endian = (uint8_t)little;
        Elf_ResetState();
        ObjFile_Open(obj().c_str());
        Elf_WriteHeader();
        SectionTableEntry* p = Section_AddEntry(SECTION_TABLE_REAL, SECTION_KIND_P, "P", 1);
        p->end = 6;
        Elf_ReserveSectionContents(1);
        Elf_AddObjectSection("P", 6, SECTION_KIND_P, 4);
        Elf_AddContentRecord("P", (uint32_t)Elf_PlaceOf("P"));
        Elf_CurrentSection = p;
        // The field belongs to the two-byte instruction at offset 2. Its low byte is at 2 in
        // little endian and at 3 in big endian, which is where the relocation must point.
        ObjectRelocState.explicit_offset = 2;
        // No candidate is needed for P, since each section has a symbol of its own.
        Elf_AddRelocation("P", 0, 8, 0, -1, nullptr);
        ObjectRelocState.explicit_offset = -1;
        Elf_WriteObjectWith(nullptr);
        ObjFile_Close();
        const std::string out = run("readelf -r -W " + obj());
        EXPECT_NE(out.find(little ? "\n00000002 " : "\n00000003 "), std::string::npos) << out;
        // The second pass adds P again and must start from an empty table; TearDown would clear it
        // only after both.
        Section_ClearTable(SECTION_TABLE_REAL);
    }
}

} // namespace

// Tests of the final output: the instruction table (its encodings checked
// against instruction words taken from the processor manuals), the output
// streams and their text lines, and the final-phase driver on hand-built
// units and pseudo-code streams.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/unloadable.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/final_text.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/IOP/iop_writer.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

namespace {

std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number of the first message recorded in the message file, 0 when none.
int first_message(const std::string& dir)
{
    const std::string m = read_file(dir + "/a.msg");
    return m.size() < 2 ? 0 : (uint8_t)m[0] | (uint8_t)m[1] << 8;
}

bool exists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// A scratch directory and a COMINF record for one test.
struct FinalFixture : ::testing::Test {
    std::string dir;
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;

    void SetUp() override
    {
        char tmpl[] = "/tmp/fo47final.XXXXXX";
        dir = ::mkdtemp(tmpl);
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->object_code = OUTPUT_ASSEMBLER;
        cominf->stack_size = -1;
        cominf->filename = Cominf_StrDup((dir + "/a.c").c_str());
        cominf->object_file_name = Cominf_StrDup(out().c_str());
        cominf->message_file_name = Cominf_StrDup((dir + "/a.msg").c_str());
        std::snprintf(cominf->compile_start_time, sizeof cominf->compile_start_time, "19-Nov-2015 10:30:00");
        saved = KX_Cominf;
        KX_Cominf = cominf;
        Sec_ResetUnit(); /* the section tables and the sections named by operators */
        Section_ClearUsedNames();
        Dict_FirstSymbol = nullptr;
        MilGen_ResetUnitLists(); /* no functions of a unit read by an earlier test */
        unit_root = nullptr;     /* nor its file scope, which the label table walks */
        PS_mgr_clear();
    }
    void TearDown() override
    {
        KX_Cominf = saved;
        // the record is the message reporter's too: later tests must not see it
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
        Sec_ResetUnit();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string out() const { return dir + "/a.src"; }
};

// ---------------------------------------------------------------------------
// The instruction table

TEST(InsnTable, FindsEveryRowByItsCodeAndNothingElse)
{
    for (int code = 1; code <= INSN_ROW_COUNT; ++code) {
        ASSERT_EQ(orv_find_instruction((uint16_t)code), code - 1) << code;
        ASSERT_EQ(orv_insn_table[code - 1].code, code);
    }
    EXPECT_EQ(orv_find_instruction(30000), INSN_ROW_COUNT);
    for (uint16_t code : {0, 450, 29999, 30001, 65535})
        EXPECT_EQ(orv_find_instruction(code), -1) << code;
}

// The rows the table's design names, every column as given there.
TEST(InsnTable, NamedRowsHoldTheirColumns)
{
    const uint8_t N = INSN_NO_FIELD;
    const InsnTableEntry expect[] = {
        {1, "ADD", 0x03, {0x02, 0x02, 0}, 0x300C, -1, {4, N, 8, N}},
        {5, "AND", 0x04, {0x04, 0x02, 0}, 0xC900, -1, {0, N, N, N}},
        {6, "BF", 0x45, {0x01, 0, 0}, 0x8B00, -1, {0, N, N, N}},
        {8, "BSR", 0x45, {0x01, 0x15, 0}, 0xB000, -1, {0, N, N, N}},
        {10, "CASEJMP", 0x05, {0x05, 0, 0}, 0, -1, {0, 0, 0, 0}},
        {11, "CENT", 0x00, {0x01, 0, 0}, 0, -1, {0, 0, 0, 0}},
        {44, "FMAC", 0x24, {0x06, 0x06, 0x06}, 0xF00E, -1, {4, N, 8, N}},
        {46, "FMOV", 0x03, {0x07, 0x07, 0}, 0xF00C, -1, {0, 0, 0, 0}},
        {70, "JMP", 0x05, {0x05, 0x15, 0}, 0x402B, -1, {8, N, N, N}},
        {78, "LDS.L", 0x13, {0x0B, 0x0E, 0}, 0x4056, 2, {8, N, N, N}},
        {102, "MOV", 0x04, {0x03, 0x02, 0}, 0xE000, -1, {0, N, 8, N}},
        {103, "MOVA", 0x45, {0x03, 0x06, 0x02}, 0xC700, -1, {N, 0, N, N}},
        {105, "MOV.L", 0x1C, {0x0A, 0x02, 0}, 0xD000, 2, {0, N, 8, N}},
        {106, "MOV.B", 0x0D, {0x02, 0x0A, 0}, 0x8000, 0, {N, N, 4, 0}},
        {111, "MOV.L", 0x44, {0x0A, 0x02, 0}, 0x5000, 2, {4, 0, 8, N}},
        {112, "MOVA", 0x1D, {0x0A, 0x02, 0}, 0xC700, -1, {N, 0, N, N}},
        {113, "MOVA_FC", 0x00, {0, 0, 0}, 0, -1, {0, 0, 0, 0}},
        {114, "MOV_LOC", 0x45, {0x0A, 0x0A, 0}, 0, -1, {0, 0, 0, 0}},
        {130, "RTS", 0x00, {0, 0x15, 0}, 0x000B, -1, {N, N, N, N}},
        {191, "#asm", 0x00, {0, 0, 0}, 0, -1, {0, 0, 0, 0}},
        {192, "#in_asm", 0x00, {0, 0, 0}, 0, -1, {0, 0, 0, 0}},
        {194, "RTE", 0x00, {0, 0x15, 0}, 0x002B, -1, {0, 0, 0, 0}},
        {218, "BRA", 0x45, {0x01, 0x15, 0}, 0xA000, -1, {0, N, N, N}},
        {221, "MOV", 0x1C, {0, 0, 0}, 0xD000, -1, {0, N, 8, N}},
        {226, "MOV", 0x03, {0x02, 0x02, 0}, 0xE000, -1, {N, N, 8, N}},
        {227, "MOV.W", 0x1C, {0x0A, 0x02, 0}, 0x9000, 1, {0, N, 8, N}},
        {286, "MOVX.W", 0x7E, {0x26, 0x24, 0}, 0xF004, 1, {9, N, 7, N}},
        {300, "PADD", 0x88, {0x20, 0x21, 0x23}, 0xF800B100, -1, {6, 4, 0, N}},
        {301, "DCT PADD", 0x88, {0x20, 0x21, 0x23}, 0xF800B200, -1, {6, 4, 0, N}},
        {342, "PMULS", 0x8D, {0x35, 0x36, 0x37}, 0xF8004000, -1, {10, 8, 2, N}},
        {387, "BAND.B", 0x9E, {0x39, 0x3A, 0}, 0x30094000, 0, {20, N, 24, 0}},
        {413, "FMOV.S", 0xA3, {0x06, 0x3A, 0}, 0x30013000, 2, {20, N, 24, 0}},
        {434, "MOVI20", 0x96, {0x38, 0x02, 0}, 0, -1, {0, 20, 24, N}},
        {445, "JSR/N", 0x45, {0x05, 0, 0}, 0x404B, -1, {8, N, N, N}},
        {446, "JSR/N", 0xA5, {0x3C, 0, 0}, 0x8300, 2, {0, N, N, N}},
        {449, "LDC.L", 0xA7, {0x0B, 0x02, 0}, 0x4087, 2, {8, N, 4, N}},
        {30000, "", 0x42, {0, 0, 0}, 0, -1, {0, 0, 0, 0}},
    };
    for (const InsnTableEntry& e : expect) {
        const int32_t at = orv_find_instruction(e.code);
        ASSERT_GE(at, 0) << e.code;
        const InsnTableEntry& r = orv_insn_table[at];
        EXPECT_STREQ(r.mnemonic, e.mnemonic) << e.code;
        EXPECT_EQ(r.format, e.format) << e.code;
        EXPECT_EQ(std::memcmp(r.kinds, e.kinds, 3), 0) << e.code;
        EXPECT_EQ(r.opcode, e.opcode) << e.code;
        EXPECT_EQ(r.size, e.size) << e.code;
        EXPECT_EQ(std::memcmp(r.fields, e.fields, 4), 0) << e.code;
    }
}

TEST(InsnTable, Classification)
{
    std::vector<int> delayed, pseudo;
    for (int i = 0; i <= INSN_ROW_COUNT; ++i) {
        if (Insn_IsDelayedBranch(orv_insn_table[i])) delayed.push_back(orv_insn_table[i].code);
        if (Insn_IsPseudo(orv_insn_table[i])) pseudo.push_back(orv_insn_table[i].code);
    }
    EXPECT_EQ(delayed, (std::vector<int>{8, 70, 130, 194, 218}));
    EXPECT_EQ(pseudo, (std::vector<int>{30000}));
    // 32-bit: the DSP operations, the KX-M long forms and MOVI20
    EXPECT_TRUE(Insn_Is32Bit(orv_insn_table[300 - 1]));
    EXPECT_TRUE(Insn_Is32Bit(orv_insn_table[434 - 1]));
    EXPECT_TRUE(Insn_Is32Bit(orv_insn_table[435 - 1]));
    EXPECT_FALSE(Insn_Is32Bit(orv_insn_table[1 - 1]));
    EXPECT_FALSE(Insn_Is32Bit(orv_insn_table[286 - 1]));
    for (int code : {384, 385, 386, 405, 406, 407, 444, 383, 449})
        EXPECT_FALSE(Insn_IsKxmOnly(code)) << code;
    for (int code : {387, 404, 408, 443, 445, 448})
        EXPECT_TRUE(Insn_IsKxmOnly(code)) << code;
    // every mnemonic fits its field, and row 1 and 2 share theirs
    for (int i = 0; i <= INSN_ROW_COUNT; ++i)
        EXPECT_LT(std::strlen(orv_insn_table[i].mnemonic), 10u);
    EXPECT_STREQ(orv_insn_table[0].mnemonic, orv_insn_table[1].mnemonic);
    EXPECT_NE(orv_insn_table[0].format, orv_insn_table[1].format);
}

// The base opcode with each operand field ORed in at its position gives the
// instruction word; the words were taken from the processor manuals'
// instruction formats (the assembler's test of its own forms uses the same
// source), not from this table.  A value of -1 leaves the field out.
TEST(InsnTable, EncodingsGiveTheManualsWords)
{
    struct Case {
        int code;
        int64_t v[4];
        uint32_t word;
        const char* statement;
    };
    const Case cases[] = {
        {1, {3, -1, 5, -1}, 0x353C, "ADD R3,R5"},
        {2, {90, -1, 5, -1}, 0x755A, "ADD #90,R5"},
        {5, {90, -1, -1, -1}, 0xC95A, "AND #90,R0"},
        {165, {90, -1, -1, -1}, 0xCD5A, "AND.B #90,@(R0,GBR)"},
        {14, {3, -1, 5, -1}, 0x3530, "CMP/EQ R3,R5"},
        {21, {90, -1, -1, -1}, 0x885A, "CMP/EQ #90,R0"},
        {387, {5, -1, 10, 3}, 0x3A594003, "BAND.B #5,@(3,R10)"},
        {389, {5, -1, 10, 3}, 0x3A590003, "BCLR.B #5,@(3,R10)"},
        {390, {5, -1, 5, -1}, 0x8655, "BCLR #5,R5"},
        {392, {5, -1, 5, -1}, 0x875D, "BLD #5,R5"},
        {396, {5, -1, 10, 3}, 0x3A591003, "BSET.B #5,@(3,R10)"},
        {397, {5, -1, 5, -1}, 0x865D, "BSET #5,R5"},
        {398, {5, -1, 10, 3}, 0x3A592003, "BST.B #5,@(3,R10)"},
        {399, {5, -1, 5, -1}, 0x8755, "BST #5,R5"},
        {401, {3, -1, -1, -1}, 0x4391, "CLIPS.B R3"},
        {402, {3, -1, -1, -1}, 0x4395, "CLIPS.W R3"},
        {403, {3, -1, -1, -1}, 0x4381, "CLIPU.B R3"},
        {404, {3, -1, -1, -1}, 0x4385, "CLIPU.W R3"},
        {408, {-1, -1, 5, -1}, 0x4594, "DIVS R0,R5"},
        {410, {-1, -1, 5, -1}, 0x4580, "MULR R0,R5"},
        {45, {5, -1, 7, -1}, 0xF75C, "FMOV.S FR5,FR7"},
        {46, {-1, -1, -1, -1}, 0xF00C, "FMOV DR4,DR6 (fields written by the emitter)"},
        {47, {5, -1, 6, -1}, 0xF65A, "FMOV.S FR5,@R6"},
        {53, {5, -1, 8, -1}, 0xF85B, "FMOV.S FR5,@-R8"},
        {57, {5, -1, 11, -1}, 0xFB57, "FMOV.S FR5,@(R0,R11)"},
        {49, {6, -1, 7, -1}, 0xF768, "FMOV.S @R6,FR7"},
        {51, {7, -1, 7, -1}, 0xF779, "FMOV.S @R7+,FR7"},
        {55, {11, -1, 7, -1}, 0xF7B6, "FMOV.S @(R0,R11),FR7"},
        {48, {4, -1, 6, -1}, 0xF64A, "FMOV DR4,@R6"},
        {54, {4, -1, 8, -1}, 0xF84B, "FMOV DR4,@-R8"},
        {58, {4, -1, 11, -1}, 0xFB47, "FMOV DR4,@(R0,R11)"},
        {413, {5, -1, 10, 3}, 0x3A513003, "FMOV.S FR5,@(12,R10)"},
        {411, {10, 3, 7, -1}, 0x37A17003, "FMOV.S @(12,R10),FR7"},
        {412, {10, 3, 6, -1}, 0x36A17003, "FMOV.D @(24,R10),DR6"},
        {414, {4, -1, 10, 3}, 0x3A413003, "FMOV.D DR4,@(24,R10)"},
        {35, {4, -1, -1, -1}, 0xF4BD, "FCNVDS DR4,FPUL"},
        {174, {1, -1, 2, -1}, 0xF9ED, "FIPR FV4,FV8"},
        {175, {-1, -1, 2, -1}, 0xF9FD, "FTRV XMTRX,FV8"},
        {41, {5, -1, -1, -1}, 0xF51D, "FLDS FR5,FPUL"},
        {42, {-1, -1, 7, -1}, 0xF72D, "FLOAT FPUL,FR7"},
        {43, {-1, -1, 6, -1}, 0xF62D, "FLOAT FPUL,DR6"},
        {176, {-1, -1, 6, -1}, 0xF6FD, "FSCA FPUL,DR6"},
        {65, {-1, -1, 7, -1}, 0xF70D, "FSTS FPUL,FR7"},
        {68, {5, -1, -1, -1}, 0xF53D, "FTRC FR5,FPUL"},
        {69, {4, -1, -1, -1}, 0xF43D, "FTRC DR4,FPUL"},
        {378, {6, -1, -1, -1}, 0x06E3, "ICBI @R6"},
        {445, {6, -1, -1, -1}, 0x464B, "JSR/N @R6"},
        {446, {3, -1, -1, -1}, 0x8303, "JSR/N @@(12,TBR)"},
        {162, {3, -1, -1, -1}, 0x432E, "LDC R3,VBR"},
        {182, {7, -1, -1, -1}, 0x4727, "LDC @R7+,VBR"},
        {198, {7, -1, -1, -1}, 0x47F6, "LDC @R7+,DBR"},
        {418, {3, -1, -1, -1}, 0x434A, "LDC R3,TBR"},
        {76, {3, -1, -1, -1}, 0x431A, "LDS R3,MACL"},
        {81, {7, -1, -1, -1}, 0x4716, "LDS.L @R7+,MACL"},
        {148, {-1, -1, 5, -1}, 0x051A, "STS MACL,R5"},
        {153, {-1, -1, 8, -1}, 0x4812, "STS.L MACL,@-R8"},
        {178, {7, -1, 9, -1}, 0x497F, "MAC.W @R7+,@R9+"},
        {179, {7, -1, 9, -1}, 0x097F, "MAC.L @R7+,@R9+"},
        {84, {0, -1, 6, -1}, 0x2600, "MOV.B R0,@R6"},
        {85, {3, -1, 6, -1}, 0x2631, "MOV.W R3,@R6"},
        {90, {0, -1, 8, -1}, 0x2804, "MOV.B R0,@-R8"},
        {91, {3, -1, 8, -1}, 0x2835, "MOV.W R3,@-R8"},
        {96, {0, -1, 11, -1}, 0x0B04, "MOV.B R0,@(R0,R11)"},
        {97, {3, -1, 11, -1}, 0x0B35, "MOV.W R3,@(R0,R11)"},
        {106, {-1, -1, 10, 3}, 0x80A3, "MOV.B R0,@(3,R10)"},
        {107, {-1, -1, 10, 3}, 0x81A3, "MOV.W R0,@(6,R10)"},
        {188, {-1, -1, -1, 3}, 0xC003, "MOV.B R0,@(3,GBR)"},
        {189, {-1, -1, -1, 3}, 0xC103, "MOV.W R0,@(6,GBR)"},
        {102, {90, -1, 5, -1}, 0xE55A, "MOV #90,R5"},
        {104, {6, -1, 5, -1}, 0x9506, "MOV.W @(12,PC),R5"},
        {87, {6, -1, 5, -1}, 0x6560, "MOV.B @R6,R5"},
        {88, {6, -1, 5, -1}, 0x6561, "MOV.W @R6,R5"},
        {93, {7, -1, 5, -1}, 0x6574, "MOV.B @R7+,R5"},
        {94, {7, -1, 5, -1}, 0x6575, "MOV.W @R7+,R5"},
        {109, {10, 3, -1, -1}, 0x84A3, "MOV.B @(3,R10),R0"},
        {110, {10, 3, -1, -1}, 0x85A3, "MOV.W @(6,R10),R0"},
        {99, {11, -1, 5, -1}, 0x05BC, "MOV.B @(R0,R11),R5"},
        {100, {11, -1, 5, -1}, 0x05BD, "MOV.W @(R0,R11),R5"},
        {185, {3, -1, -1, -1}, 0xC403, "MOV.B @(3,GBR),R0"},
        {186, {3, -1, -1, -1}, 0xC503, "MOV.W @(6,GBR),R0"},
        {423, {8, -1, -1, -1}, 0x48CB, "MOV.B @-R8,R0"},
        {424, {8, -1, -1, -1}, 0x48DB, "MOV.W @-R8,R0"},
        {420, {-1, -1, 9, -1}, 0x498B, "MOV.B R0,@R9+"},
        {421, {-1, -1, 9, -1}, 0x499B, "MOV.W R0,@R9+"},
        {426, {3, -1, 10, 300}, 0x3A31012C, "MOV.B R3,@(300:12,R10)"},
        {427, {3, -1, 10, 300}, 0x3A31112C, "MOV.W R3,@(600:12,R10)"},
        {429, {10, 300, 5, -1}, 0x35A1412C, "MOV.B @(300:12,R10),R5"},
        {430, {10, 300, 5, -1}, 0x35A1512C, "MOV.W @(600:12,R10),R5"},
        {432, {10, 3, 5, -1}, 0x35A18003, "MOVU.B @(3,R10),R5"},
        {433, {10, 3, 5, -1}, 0x35A19003, "MOVU.W @(6,R10),R5"},
        {435, {0x2345, 1, 5, -1}, 0x05112345, "MOVI20S #19088640,R5"},
        {438, {3, -1, -1, -1}, 0x43F1, "MOVML.L R3,@-R15"},
        {439, {-1, -1, 5, -1}, 0x45F5, "MOVML.L @R15+,R5"},
        {440, {3, -1, -1, -1}, 0x43F0, "MOVMU.L R3,@-R15"},
        {441, {-1, -1, 5, -1}, 0x45F4, "MOVMU.L @R15+,R5"},
        {382, {6, -1, -1, -1}, 0x46A9, "MOVUA.L @R6,R0"},
        {383, {7, -1, -1, -1}, 0x47E9, "MOVUA.L @R7+,R0"},
        {415, {6, -1, -1, -1}, 0x46E5, "LDBANK @R6,R0"},
        {416, {-1, -1, 6, -1}, 0x46E1, "STBANK R0,@R6"},
        {249, {90, -1, -1, -1}, 0x8A5A, "LDRC #90"},
        {248, {3, -1, -1, -1}, 0x4334, "LDRC R3"},
        {250, {3, -1, -1, -1}, 0x4314, "SETRC R3"},
        {251, {90, -1, -1, -1}, 0x825A, "SETRC #90"},
        {234, {6, -1, -1, -1}, 0x8E06, "LDRE @(12,PC)"},
        {235, {6, -1, -1, -1}, 0x8C06, "LDRS @(12,PC)"},
    };
    for (const Case& c : cases) {
        const InsnTableEntry& r = orv_insn_table[c.code - 1];
        uint32_t word = r.opcode;
        for (int f = 0; f < 4; ++f) {
            if (c.v[f] < 0)
                continue;
            ASSERT_NE(r.fields[f], INSN_NO_FIELD) << c.statement << " field " << f;
            word |= (uint32_t)c.v[f] << r.fields[f];
        }
        EXPECT_EQ(word, c.word) << c.statement;
    }
}

// The operand size scales the displacements: the manuals' words above hold
// 12 bytes of a long as 3 and 6 bytes of a word as 3.
TEST(InsnTable, DisplacementScaleMatchesTheAccessSize)
{
    const struct { int code; int16_t size; } cases[] = {
        {104, 1}, {105, 2}, {106, 0}, {107, 1}, {108, 2}, {111, 2}, {185, 0}, {186, 1},
        {187, 2}, {411, 2}, {412, 3}, {426, 0}, {427, 1}, {428, 2}, {446, 2}, {234, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv_insn_table[c.code - 1].size, c.size) << c.code;
}

// ---------------------------------------------------------------------------
// Output streams and text lines

using FinalIoTest = FinalFixture;

TEST_F(FinalIoTest, FieldsStandAtTheirColumnsAndEmptyLinesAreNotWritten)
{
    FinalIo_OpenStream(STREAM_ASM);
    AsmByteCount = 0;
    FinalIo_PutText(STREAM_ASM, "L12:", FIELD_LABEL);
    FinalIo_PutText(STREAM_ASM, "MOV.L", FIELD_INSTRUCTION);
    FinalIo_PutText(STREAM_ASM, "@R4,R1", FIELD_OPERAND);
    FinalIo_PutText(STREAM_ASM, "; x", FIELD_COMMENT);
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_PutText(STREAM_ASM, "RTS", FIELD_INSTRUCTION);
    FinalIo_NewLine(STREAM_ASM);
    // a label that reaches the comment column stands on a line of its own
    FinalIo_PutText(STREAM_ASM, "_a_label_name_of_forty_characters_long:", FIELD_LABEL);
    FinalIo_PutText(STREAM_ASM, "NOP", FIELD_INSTRUCTION);
    FinalIo_NewLine(STREAM_ASM);
    EXPECT_FALSE(exists(out())) << "the source appears only when it is complete";
    FinalIo_CloseStream(STREAM_ASM);
    const std::string expect =
        "L12:      MOV.L       @R4,R1     ; x\n"
        "          RTS\n"
        "_a_label_name_of_forty_characters_long:\n"
        "          NOP\n";
    EXPECT_EQ(read_file(out()), expect);
    EXPECT_FALSE(exists(out() + ".tmp"));
    // every line end counts two bytes
    EXPECT_EQ(AsmByteCount, expect.size() + 4);
}

TEST_F(FinalIoTest, LongOperandsBreakAfterTheLastCommaThatFits)
{
    FinalIo_OpenStream(STREAM_ASM);
    std::string operand;
    for (int i = 0; operand.size() < 9000; ++i)
        operand += "H'" + std::to_string(10000000 + i) + ",";
    operand.pop_back();
    FinalIo_PutText(STREAM_ASM, ".DATA.L", FIELD_INSTRUCTION);
    FinalIo_PutText(STREAM_ASM, operand.c_str(), FIELD_OPERAND);
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_CloseStream(STREAM_ASM);
    const std::string text = read_file(out());
    const size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string first = text.substr(0, nl);
    const std::string second = text.substr(nl + 1, text.size() - nl - 2);
    EXPECT_LE(first.size(), 8235u);
    EXPECT_EQ(first.back(), ',');
    EXPECT_EQ(second.substr(0, 22), "+" + std::string(21, ' '));
    // nothing lost, nothing doubled
    EXPECT_EQ(first.substr(22) + second.substr(22), operand);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(FinalIoTest, AnOperandWithoutCommaThatDoesNotFitEndsWithMessage3203)
{
    EXPECT_EXIT(
        {
            FinalIo_OpenStream(STREAM_ASM);
            FinalIo_PutText(STREAM_ASM, std::string(9000, 'A').c_str(), FIELD_OPERAND);
            std::exit(0);
        },
        ::testing::ExitedWithCode(9), "");
    EXPECT_EQ(first_message(dir), 3203);
    EXPECT_FALSE(exists(out()));
    EXPECT_FALSE(exists(out() + ".tmp")) << "a stopped compilation leaves no half-written source";
}

TEST_F(FinalIoTest, CommentsContinueWithoutLookingForACommaAndUnbrokenTextIsVerbatim)
{
    FinalIo_OpenStream(STREAM_ASM);
    AsmByteCount = 0;
    const std::string comment(8300, 'c');
    FinalIo_PutText(STREAM_ASM, comment.c_str(), FIELD_COMMENT);
    FinalIo_NewLine(STREAM_ASM);
    const uint32_t before = AsmByteCount;
    const std::string verbatim = std::string(9000, 'v') + "\n";
    LineMode = 1;
    FinalIo_PutText(STREAM_ASM, verbatim.c_str(), FIELD_LABEL);
    LineMode = 0;
    FinalIo_NewLine(STREAM_ASM);
    const uint32_t grown = AsmByteCount - before;
    FinalIo_CloseStream(STREAM_ASM);
    const std::string text = read_file(out());
    const size_t nl = text.find('\n');
    EXPECT_EQ(text.substr(0, 33), std::string(33, ' '));
    EXPECT_EQ(text.substr(nl + 1, 33), "+" + std::string(32, ' '));
    const size_t nl2 = text.find('\n', nl + 1);
    EXPECT_EQ((nl - 33) + (nl2 - nl - 1 - 33), comment.size());
    // the unbroken text is one output line of its exact length; the last
    // piece counts as a line of its own
    EXPECT_EQ(text.substr(nl2 + 1), verbatim + "\n");
    EXPECT_EQ(grown, verbatim.size() + 1 + 1 + 1);
}

TEST_F(FinalIoTest, ObjectOutputWithoutListingWritesNoText)
{
    cominf->object_code = OUTPUT_MACHINE;
    FinalIo_PutText(STREAM_ASM, "MOV", FIELD_INSTRUCTION);
    FinalIo_NewLine(STREAM_ASM);
    EXPECT_FALSE(exists(out()));
}

TEST_F(FinalIoTest, TheObjectFileIsWrittenInBlocksAndRenamedWhenClosed)
{
    const std::string obj = dir + "/a.obj";
    ObjFile_Open(obj.c_str());
    std::vector<uint8_t> bytes(1025);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)i;
    ObjFile_Put(&ObjFile, bytes.data(), (int32_t)bytes.size());
    EXPECT_EQ(ObjFile.count, 1) << "the last byte waits for the next flush";
    EXPECT_EQ(ObjFile_Position(), 1025);
    const uint8_t patch[2] = {0xAA, 0xBB};
    ObjFile_PatchAt(2, patch, 2);
    EXPECT_EQ(ObjFile_Position(), 1025);
    EXPECT_FALSE(exists(obj));
    ObjFile_Close();
    const std::string text = read_file(obj);
    ASSERT_EQ(text.size(), 1025u);
    EXPECT_EQ((uint8_t)text[2], 0xAA);
    EXPECT_EQ((uint8_t)text[3], 0xBB);
    EXPECT_EQ((uint8_t)text[1024], 0);
    EXPECT_EQ((uint8_t)text[1023], 0xFF);
}

TEST_F(FinalIoTest, AnUnwritableOutputIsMessage3300)
{
    free(cominf->object_file_name);
    cominf->object_file_name = Cominf_StrDup((dir + "/missing/a.src").c_str());
    EXPECT_EXIT(FinalIo_OpenStream(STREAM_ASM), ::testing::ExitedWithCode(9), "");
    EXPECT_EQ(first_message(dir), 3300);
}

TEST_F(FinalIoTest, TheFirstListingLineStartsPageOneAndCodePiecesContinue)
{
    const std::string lis = dir + "/a.lis";
    cominf->list_file_name = Cominf_StrDup(lis.c_str());
    cominf->list_file_info = 2;
    cominf->list_file_width = 80;
    cominf->list_file_length = 0;
    FinalIo_OpenStream(STREAM_LIST);
    FinalIo_QueueCodePiece("D001");
    FinalIo_QueueCodePiece("0009");
    FinalIo_PutText(STREAM_LIST, "MOV.L", FIELD_INSTRUCTION);
    FinalIo_PutText(STREAM_LIST, "L1,R1", FIELD_OPERAND);
    FinalIo_NewLine(STREAM_LIST);
    FinalIo_ListFillPage();
    FinalIo_CloseStream(STREAM_LIST);
    std::vector<std::string> lines;
    std::istringstream in(read_file(lis));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines[0].find("PAGE"), std::string::npos);
    EXPECT_EQ(lines[2], "************ OBJECT LISTING ************");
    EXPECT_EQ(lines[4], "FILE NAME: " + std::string(cominf->filename).substr(0, 69));
    EXPECT_EQ(lines[6], "SCT OFFSET   CODE       C LABEL     INSTRUCTION OPERAND    COMMENT");
    EXPECT_EQ(lines[8], std::string(13, ' ') + "D001" + std::string(19, ' ') + "MOV.L" + std::string(7, ' ') + "L1,R1");
    EXPECT_EQ(lines[9], std::string(13, ' ') + "0009");
}

// ---------------------------------------------------------------------------
// The final-phase driver

TEST(FinalDate, CompileStartTimeGivesFourteenDigits)
{
    const struct { const char* time; const char* digits; } cases[] = {
        {"19-Nov-2015 10:30:00", "20151119103000"}, {"01-Dec-2026 23:59:58", "20261201235958"},
        {" 5-Jan-2020 01:02:03", "20200105010203"}, {"28-Feb-2021 00:00:00", "20210228000000"},
        {"31-Mar-2022 00:00:00", "20220331000000"}, {"30-Apr-2022 00:00:00", "20220430000000"},
        {"31-May-2022 00:00:00", "20220531000000"}, {"30-Jun-2022 00:00:00", "20220630000000"},
        {"31-Jul-2022 00:00:00", "20220731000000"}, {"31-Aug-2022 00:00:00", "20220831000000"},
        {"30-Sep-2022 00:00:00", "20220930000000"}, {"31-Oct-2022 00:00:00", "20221031000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv_date_digits(c.time), c.digits) << c.time;
}

using FinalPhaseTest = FinalFixture;

// The object's module block stamps the same fourteen digits: a day of one
// digit, stored with a leading blank, is written with a leading 0.
TEST_F(FinalPhaseTest, ObjectTimeStampPadsADayOfOneDigit)
{
    const struct { const char* time; const char* digits; } cases[] = {
        {" 1-Jan-2027 00:06:16", "20270101000616"}, {"31-Dec-2026 23:43:55", "20261231234355"},
    };
    for (const auto& c : cases) {
        std::snprintf(cominf->compile_start_time, sizeof cominf->compile_start_time, "%s", c.time);
        EXPECT_EQ(Iop_TimeDigits(), c.digits) << c.time;
    }
}

TEST_F(FinalPhaseTest, AUnitWithoutCodeOrDataIsAFileLineAndEnd)
{
    orv_final_phase();
    EXPECT_EQ(read_file(out()), "          .FILE       \"" + dir + "/a.c\"\n          .END\n");
    EXPECT_EQ(cominf->label, 0);
}

TEST_F(FinalPhaseTest, StackSizeMapFileAndSectionDeclarations)
{
    struct Case {
        int32_t stack;
        bool map;
        std::vector<const char*> names;
        std::string lines;
    };
    const std::string sec = "          .SECTION    ";
    const Case cases[] = {
        {256, false, {}, sec + "S,STACK,ALIGN=4\n          .RES.B      256\n"},
        {0, false, {}, sec + "S,STACK,ALIGN=4\n"},
        {-1, false, {}, ""},
        {16, false, {"S", "D"}, sec + "S,STACK,ALIGN=4\n          .RES.B      16\n" + sec + "D,DATA,ALIGN=4\n"},
        {-1, false, {"P", "P$1", "PX", "D$1", "C$2", "B$4", "B$8", "XY", "S"},
         sec + "P,CODE,ALIGN=4\n" + sec + "P$1,CODE,ALIGN=4\n" + sec + "PX,CODE,ALIGN=4\n" + sec +
             "D$1,DATA,ALIGN=1\n" + sec + "C$2,DATA,ALIGN=2\n" + sec + "B$4,DATA,ALIGN=4\n" + sec +
             "B$8,DATA,ALIGN=4\n" + sec + "XY,DATA,ALIGN=4\n" + sec + "S,STACK,ALIGN=4\n"},
        {-1, true, {}, ""},
    };
    for (const Case& c : cases) {
        cominf->stack_size = c.stack;
        std::free(cominf->map_file);
        cominf->map_file = c.map ? Cominf_StrDup((dir + "/x.map").c_str()) : nullptr;
        Section_ClearUsedNames();
        Final = FinalUnitState{};
        Final.current_stream = STREAM_ASM;
        FinalIo_OpenStream(STREAM_ASM);
        orv_write_file_directive();
        for (const char* n : c.names)
            Section_NoteUsedName(n);
        if (c.stack != -1) {
            orv_write_stack_section();
            Final.stack_written = 1;
        }
        orv_write_section_directives();
        FinalIo_CloseStream(STREAM_ASM);
        std::string file = "          .FILE       \"" + dir + "/a.c\"";
        if (c.map)
            file += "  ,map=\"" + dir + "/x.map\",date=\"20151119103000\"";
        EXPECT_EQ(read_file(out()), file + "\n" + c.lines) << c.stack;
    }
}

TEST_F(FinalPhaseTest, SectionsOfTheSectionTablesAreNotDeclaredAgain)
{
    for (int kind : {0, 2, 5, 8, 9, 14})
        Section_AddEntry(SECTION_TABLE_REAL, kind, ("K" + std::to_string(kind)).c_str(), 1);
    for (int kind : {0, 2, 5, 8, 9, 14})
        Section_NoteUsedName(("K" + std::to_string(kind)).c_str());
    Final = FinalUnitState{};
    Final.current_stream = STREAM_ASM;
    FinalIo_OpenStream(STREAM_ASM);
    orv_write_section_directives();
    FinalIo_CloseStream(STREAM_ASM);
    EXPECT_EQ(read_file(out()),
              "          .SECTION    K5,DATA,ALIGN=4\n          .SECTION    K8,DATA,ALIGN=4\n");
}

TEST_F(FinalPhaseTest, SectionSizesAreAddedToTheParameterRecord)
{
    auto add_record = [&](int32_t number, const char* name) {
        CominfSection* r = static_cast<CominfSection*>(std::calloc(1, sizeof(CominfSection)));
        r->number = number;
        r->name = Cominf_StrDup(name);
        r->name_length = (int16_t)std::strlen(name);
        r->next = cominf->section_name_list;
        cominf->section_name_list = r;
        return r;
    };
    CominfSection* c = add_record(7, "C");
    CominfSection* d = add_record(8, "D");
    struct Entry { int kind; const char* name; int32_t number, start, end, value; uint8_t layout; };
    const Entry entries[] = {
        {1, "C", 7, 0, 12, 0, 0},      {1, "C", 7, 4, 8, 0, 4},     {1, "C", 7, 0, 0, 100, 1},
        {2, "D", 8, 0, 6, 0, 0},       {4, "$G0", 8, 0, 10, 0, 0},  {2, "D", 8, 0, 0, 9, 2},
        {3, "B", 8, 0, 40, 0, 0},      {3, "B", 99, 0, 40, 0, 0},   {2, "$ADDRESS$D", 8, 16, 48, 0, 0},
    };
    for (const Entry& e : entries) {
        /* the output registry numbers its entries by ordinal; the record is
         * found by the section number of the item that opened the entry */
        SectionTableEntry* t = Section_AddEntry(SECTION_TABLE_REAL, e.kind, e.name, 50 + (int32_t)(&e - entries));
        t->section_no = e.number;
        t->start = e.start;
        t->end = e.end;
        t->size_value = e.value;
        t->layout = e.layout;
    }
    orv_account_section_sizes();
    EXPECT_EQ(c->size[1], 12 + 4);
    EXPECT_EQ(c->second[1], 100);
    EXPECT_EQ(d->size[2], 6 + 10);
    EXPECT_EQ(d->third[2], 9);
    EXPECT_EQ(d->size[3], 40);
    CominfSection* last = cominf->section_name_list;
    while (last->next)
        last = last->next;
    EXPECT_EQ(last->number, -2);
    EXPECT_STREQ(last->name, " $ADDRESS$D");
    EXPECT_EQ(last->name_length, 11);
    EXPECT_EQ(last->size[2], 32);

    SectionTableEntry* bad = Section_AddEntry(SECTION_TABLE_REAL, 1, "C", 60);
    bad->section_no = 7;
    bad->layout = 3;
    EXPECT_EXIT(orv_account_section_sizes(), ::testing::ExitedWithCode(11), "invalid alignment number");
}

TEST_F(FinalPhaseTest, DspMemoriesGetRecordsOfTheirOwn)
{
    cominf->dsp_option = 3;
    SectionTableEntry* xd = Section_AddEntry(SECTION_TABLE_REAL, SECTION_KIND_XD, "$XD", 1);
    xd->end = 20;
    Section_RegisterAlign("$XD", 2);
    SectionTableEntry* yb = Section_AddEntry(SECTION_TABLE_REAL, SECTION_KIND_YB, "$YB", 1);
    yb->layout = 1;
    yb->size_value = 64;
    orv_add_dsp_memory_sections();
    std::vector<CominfSection*> records;
    for (CominfSection* r = cominf->section_name_list; r; r = r->next)
        records.push_back(r);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->number, -1);
    EXPECT_STREQ(records[0]->name, " $X");
    EXPECT_EQ(records[0]->size[2], 20);
    EXPECT_EQ(records[0]->align[2], 2);
    EXPECT_STREQ(records[1]->name, " $Y");
    EXPECT_EQ(records[1]->second[3], 64);
}

// A hand-built stream walked with a writer that records what it is given; a
// record marked with FrameMark 9 stands for a far conditional branch whose
// delay slot is filled, which the assembly writer defers as this one does.
std::vector<std::string> walked;
void recording_writer()
{
    walked.push_back(std::to_string(Final.record.Code) + (Final.deferred_branch ? "*" : ""));
    if (Final.record.FrameMark == 9 && Final.deferred_branch == 0) {
        Final.deferred_branch = 1;
        Final.saved_branch = PS_mgr_get_current();
    }
}

struct FinalWalkTest : FinalFixture {
    void SetUp() override
    {
        FinalFixture::SetUp();
        CreateMemSection(&PCD_MemSection, "&PCD_MemSection");
        walked.clear();
        Final = FinalUnitState{};
    }
    void TearDown() override
    {
        PS_mgr_reset();
        DeleteMemSection(PCD_MemSection);
        PCD_MemSection = nullptr;
        FinalFixture::TearDown();
    }
    PseudoCode* add(uint16_t code, uint8_t mark = 0)
    {
        PseudoCode* p = PS_mgr_append_new();
        p->Code = code;
        p->FrameMark = mark;
        return p;
    }
};

TEST_F(FinalWalkTest, AFarBranchWithAFilledDelaySlotIsWrittenAroundItsSlot)
{
    add(1);
    add(9, 9);      // the inverted branch, then the far branch after its slot
    add(83);        // the delay-slot instruction
    add(102);
    add(PS_DELETED);
    add(130);
    orv_walk_stream(recording_writer);
    EXPECT_EQ(walked, (std::vector<std::string>{"1", "9", "83*", "9*", "102", "130"}));
}

TEST_F(FinalWalkTest, KxmInstructionsNeedTheKxmModel)
{
    add(384);  // ADDV: every model has it
    add(444);  // SETT
    orv_walk_stream(recording_writer);
    EXPECT_EQ(walked.size(), 2u);
    add(387);  // BAND.B
    EXPECT_EXIT(orv_walk_stream(recording_writer), ::testing::ExitedWithCode(11), "KX-M instructions are used");
    cominf->cpu_type = 1;
    cominf->advance_mode = 2;
    walked.clear();
    orv_walk_stream(recording_writer);
    EXPECT_EQ(walked.size(), 3u);
}

TEST_F(FinalWalkTest, AUnitWithCodeStopsClearlyWithoutAHalfWrittenSource)
{
    add(227);  // a load of a GBR offset whose literal no pool holds
    EXPECT_EXIT(orv_final_phase(), ::testing::ExitedWithCode(11), "referenced data not in the literal pool");
    EXPECT_FALSE(exists(out()));
    EXPECT_FALSE(exists(out() + ".tmp"));
}

TEST_F(FinalWalkTest, InlineAssemblyIsCopiedFromTheSideFileWhereItsRecordStands)
{
    // two blocks of the front end's side file: a header the copier skips,
    // the length, the text with its terminator
    std::string side;
    auto block = [&](const std::string& text) {
        const uint32_t at = (uint32_t)side.size();
        const uint32_t head[3] = {0, 0, (uint32_t)text.size()};
        side.append(2, '\0');
        side.append(reinterpret_cast<const char*>(head), sizeof head);
        side += text;
        return at;
    };
    const uint32_t file_scope = block("  MOV R1,R0\n");
    const uint32_t in_function = block("  NOP\n  NOP\n");
    std::ofstream(dir + "/a.asl", std::ios::binary) << side;
    cominf->asm_source_file = Cominf_StrDup((dir + "/a.asl").c_str());
    // a file-scope block: its entry's record keeps the position
    FunctionRecord entry{};
    entry.ItemWords[33] = file_scope;
    add(191)->Addr.AddrLabel = reinterpret_cast<uintptr_t>(&entry);
    // a block in a function: the position travels with the record
    add(192)->Addr.AddrDisp = (int32_t)in_function;
    orv_final_phase();
    const std::string text = read_file(out());
    const size_t first = text.find("  MOV R1,R0\n          .ALIGN      4\n");
    const size_t second = text.find(":\n  NOP\n  NOP\n          .ALIGN      4\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
}

TEST_F(FinalPhaseTest, AUnitWithAVariableGetsItsStorage)
{
    DictSymbol s{};
    alignas(DictIdent) char ident[sizeof(DictIdent) + 1] = {};
    reinterpret_cast<DictIdent*>(ident)->length = 1;
    reinterpret_cast<DictIdent*>(ident)->text[0] = 'v';
    s.Ident = reinterpret_cast<DictIdent*>(ident);
    Sym_SetKind(&s, KIND_OBJECT);
    Sym_SetClass(&s, CLASS_COMMON_DEF);
    uint32_t attribute = 0;
    Sym_SetType(&s, Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4));
    s.Attribute = attribute;
    s.ByteOrBitSize = 4;
    s.Boundary = 4;
    Dict_FirstSymbol = &s;
    orv_final_phase();
    const std::string text = read_file(out());
    EXPECT_NE(text.find("_v:                              ; static: v\n          .RES.L      1\n"), std::string::npos)
        << text;
    // a declaration alone is no data
    Sym_SetClass(&s, CLASS_EXTERN_DECL);
    orv_final_phase();
    EXPECT_EQ(read_file(out()).find("_v:"), std::string::npos);
    Dict_FirstSymbol = nullptr;
}

TEST_F(FinalPhaseTest, ObjectOutputWritesTheWholeObject)
{
    cominf->object_code = OUTPUT_MACHINE;
    const std::string obj = dir + "/a.obj";
    std::free(cominf->object_file_name);
    cominf->object_file_name = Cominf_StrDup(obj.c_str());
    orv_final_phase();
    ASSERT_TRUE(exists(obj));
    EXPECT_FALSE(exists(obj + ".tmp"));
    const std::string image = read_file(obj);
    EXPECT_EQ(image.compare(0, 4, "\x7f" "ELF"), 0);
    // the inter-module information: its header, version 4, language C
    EXPECT_NE(image.find(std::string("\x7fOPT\x04\x01\x00\x0a", 8)), std::string::npos);
}

TEST(FinalUnloadable, RegistrationsAppendToOneByteChain)
{
    orv_reset_unloadable();
    orv_register_unloadable("$COMBUF$", 79, "$COMCNTL$", "abc", 4);
    orv_register_unloadable("$COMBUF$", 5, "$COMCNTL$", "de", 2);
    orv_register_unloadable("$COMBUF$", 5, "$COMDATA$", "", 0);
    uint32_t value = 0;
    EXPECT_EQ(orv_unloadable_bytes("$COMBUF$", "$COMCNTL$", &value), std::string("abc\0de", 6));
    EXPECT_EQ(value, 79u) << "a group keeps the value it was created with";
    EXPECT_EQ(orv_unloadable_bytes("$COMBUF$", "$COMDATA$", nullptr), "");
    // more bytes than one block holds continue in the next block
    const std::string big(20000, 'x');
    orv_register_unloadable("$G$", 1, "$I$", big.data(), (int32_t)big.size());
    EXPECT_EQ(orv_unloadable_bytes("$G$", "$I$", nullptr), big);
}

} // namespace

// Every H' number of the final output's texts comes from one formatter: the
// fixed widths cut the value to their digits and keep the leading zeros, the
// free width drops them (down to one digit).
TEST(FinalText, HexNotation)
{
    struct Case {
        uint32_t value;
        int32_t digits;
        const char* text;
    };
    const Case cases[] = {
        {0x0u, 2, "H'00"},          {0x1A5u, 2, "H'A5"},
        {0x7u, 4, "H'0007"},        {0xFFFFFF80u, 4, "H'FF80"},
        {0x0u, 8, "H'00000000"},    {0xFFFF8600u, 8, "H'FFFF8600"},
        {0x0u, 0, "H'0"},           {0x3000u, 0, "H'3000"},
        {0xFFFF8600u, 0, "H'FFFF8600"}, {0x10u, 0, "H'10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex_Text(c.value, c.digits), c.text) << "value " << c.value << ", " << c.digits << " digits";
}

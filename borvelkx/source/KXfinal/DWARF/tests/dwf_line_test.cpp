// Tests of the line program: the header and its tables, the opcodes one row
// takes, and the rows a function's line entries give.  The expected bytes
// are worked out by hand from the DWARF 2 encoding of each opcode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "KXfinal/DWARF/dwf_line.h"
#include "cmn/cominf.h"

namespace {

struct DwfLineTest : ::testing::Test {
    COMINF* cominf = nullptr;
    COMINF* saved = nullptr;
    COMINF* saved_current = nullptr;
    std::vector<CominfFileNo> nodes;
    DwfFunctionRecord function{};

    void SetUp() override
    {
        saved_current = Cominf_GetCurrent();
        cominf = Cominf_New();
        cominf->endian = 0;  // big-endian
        saved = KX_Cominf;
        KX_Cominf = cominf;
        DwfLine_Reset();
        function.set_address_field = -1;
        DwfCurrentFunction = &function;
    }
    void TearDown() override
    {
        DwfCurrentFunction = nullptr;
        cominf->file_name_no_list = nullptr;
        KX_Cominf = saved;
        Cominf_Free(cominf);
        Cominf_SetCurrent(saved_current);
    }
    void files(std::vector<const char*> names)
    {
        nodes.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            nodes[i] = CominfFileNo{i + 1 < names.size() ? &nodes[i + 1] : nullptr, (int16_t)(i + 1), 0,
                                    const_cast<char*>(names[i])};
        cominf->file_name_no_list = nodes.empty() ? nullptr : &nodes[0];
    }
    // The bytes written after the header.
    std::vector<uint8_t> body(size_t header)
    {
        const std::vector<uint8_t>& p = DwfLine_Contents();
        return std::vector<uint8_t>(p.begin() + (long)header, p.end());
    }
};

} // namespace

TEST_F(DwfLineTest, TheHeaderListsEachDirectoryAndFileOnce)
{
    files({"lib\\src\\a.c", "lib/src/b.c", "c.h", "lib/src/a.c"});
    DwfLine_BuildFileTable();
    ASSERT_EQ(DwfLine_Directories(), std::vector<std::string>{"lib\\src"});
    ASSERT_EQ(DwfLine_Files().size(), 3u);
    EXPECT_EQ(DwfLine_Files()[0].name, "a.c");
    EXPECT_EQ(DwfLine_Files()[0].directory, 1);
    EXPECT_EQ(DwfLine_Files()[1].name, "b.c");
    EXPECT_EQ(DwfLine_Files()[2].name, "c.h");
    EXPECT_EQ(DwfLine_Files()[2].directory, 0);
    DwfLine_WriteHeader();
    // header_length: the 55 bytes of the header less the 10 before its end
    const std::vector<uint8_t> want = {
        0, 0, 0, 0, 0, 2, 0, 0, 0, 45, 2, 1, 0xFF, 8, 10, 0, 1, 1, 1, 1, 0, 0, 0, 1,
        'l', 'i', 'b', '\\', 's', 'r', 'c', 0, 0,
        'a', '.', 'c', 0, 1, 0, 0, 'b', '.', 'c', 0, 1, 0, 0, 'c', '.', 'h', 0, 0, 0, 0, 0};
    EXPECT_EQ(DwfLine_Contents(), want);
    // with optimization, default_is_stmt is 0
    cominf->optimize = 1;
    DwfLine_WriteHeader();
    EXPECT_EQ(DwfLine_Contents()[11], 0);
}

TEST_F(DwfLineTest, RowsTakeTheCheapestOpcodes)
{
    DwfLine_WriteHeader();
    const size_t h = DwfLine_Contents().size();
    DwfLine_EmitRow(0, 1, 1);    // line 0 counts as 1: special opcode 11
    DwfLine_EmitRow(2, 1, 1);    // the same line: nothing, and the program's address stays at 0
    DwfLine_EmitRow(4, 1, 2);    // +1 line, +4 bytes from 0: (4/2)*8 + 1 + 11 = 28
    DwfLine_EmitRow(64, 1, 3);   // 60 bytes: advance_line 1, advance_pc 30, copy
    DwfLine_EmitRow(64, 2, 20);  // set_file 2, advance_line 17, copy
    EXPECT_EQ(body(h), (std::vector<uint8_t>{11, 28, 3, 1, 2, 30, 1, 4, 2, 3, 17, 1}));
    DwfLineSpecialOp(0, 2);
    DwfLineSpecialOp(-1, 0);
    const std::vector<uint8_t> b = body(h);
    ASSERT_EQ(b.size(), 14u);
    EXPECT_EQ(b[12], 19);
    EXPECT_EQ(b[13], 10);
}

TEST_F(DwfLineTest, AFunctionsEntriesBecomeRowsAndTheSequenceEnds)
{
    DwfLine_WriteHeader();
    const size_t h = DwfLine_Contents().size();
    DwfLine_RecordLine(1, 10, 0, 2);
    DwfLine_RecordLine(1, 11, 2, 4);
    DwfLine_RecordLine(1, 12, 4, 6);
    DwfLine_RecordLine(1, 11, 6, 8);  // line 11 again: one entry, ending at 8
    DwfLine_EmitFunction();
    EXPECT_EQ(function.set_address_field, (long)h + 3);
    // set_address; line 10 at 0 (advance_line 9, copy); 11 at 2 (special
    // (1)*8 + 1 + 11 = 20); 12 at 4 inside 11's range (20); 11 resumes at 6 (18)
    const std::vector<uint8_t> rows = {0, 5, 2, 0, 0, 0, 0, 3, 9, 1, 20, 20, 18};
    EXPECT_EQ(body(h), rows);
    // a function without entries writes only its set_address
    DwfLine_EmitFunction();
    DwfCodeEndAddress = 12;
    DwfLine_EndSequence();
    std::vector<uint8_t> all = rows;
    for (uint8_t b : {0, 5, 2, 0, 0, 0, 0})
        all.push_back(b);
    // set_address made the current address 0: advance_pc 12 / 2 and end_sequence
    for (uint8_t b : {2, 6, 0, 1, 1})
        all.push_back(b);
    EXPECT_EQ(body(h), all);
    const std::vector<uint8_t>& p = DwfLine_Contents();
    EXPECT_EQ((uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3], (uint32_t)p.size() - 4);
    // a function marked to get no lines records and writes nothing
    const size_t before = p.size();
    function.flags = 0x04;
    DwfLine_RecordLine(1, 30, 12, 14);
    DwfLine_EmitFunction();
    EXPECT_EQ(DwfLine_Contents().size(), before);
}

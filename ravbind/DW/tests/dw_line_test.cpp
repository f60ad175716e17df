// The line-number tables and the instruction writer on hand-made programs:
// the header walked by its own numbers, the rows of the opcodes, the program
// encoded again to the same rows, the rows following a deleted range, and
// the programs refused with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DW/tests/dw_piece_test.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_instr.h"
#include "DW/dw_line.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"

namespace {
// A line program of version 2 with the given opcode base and standard opcode
// lengths, one include directory and two files, `pad` bytes after the file
// table that the header length covers, and the opcodes.  `program` receives
// the offset of the first opcode.
std::vector<uint8_t> lineProgram(uint8_t opBase, const std::vector<uint8_t>& opcodes, uint32_t pad,
                                 uint32_t& program) {
    Bytes h;
    h.u8(2).u8(1).u8(0xFF).u8(8).u8(opBase);  // minimum length 2, default is_stmt, line base -1, range 8
    static const uint8_t lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    for (uint32_t i = 1; i < opBase; ++i) h.u8(lengths[i - 1]);
    h.str("inc").u8(0);
    h.str("a.c").u8(1).u8(0).u8(0).str("b.h").u8(0).u8(0).u8(0).u8(0);
    for (uint32_t i = 0; i < pad; ++i) h.u8(0);
    Bytes p;
    p.u32(2 + 4 + h.size() + static_cast<uint32_t>(opcodes.size())).u16(2).u32(h.size()).add(h.b);
    program = p.size();
    p.add(opcodes);
    return p.b;
}

struct Row {
    uint32_t address, line, file;
    uint16_t setAddr, show;
    uint8_t status;
    bool operator==(const Row& o) const {
        return address == o.address && line == o.line && file == o.file && setAddr == o.setAddr && show == o.show &&
               status == o.status;
    }
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << std::hex << r.address << std::dec << " line " << r.line << " file " << r.file << " set "
              << r.setAddr << " show " << r.show << " status " << static_cast<int>(r.status) << "}";
}

class DWLineTest : public DWPieceTest {
protected:
    // A .debug_info piece of one unit whose statement list is at offset 0 (with
    // the given address size), parsed.
    DWManager* unitWithLines(uint8_t addressSize) {
        Bytes abbrev;
        abbrev.u8(1).u8(DW_TAG_compile_unit).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(DW_AT_stmt_list)
            .u8(DW_FORM_data4).u8(0).u8(0).u8(0);
        Bytes e;
        e.u8(1).str("u").u32(0).u8(0);
        Bytes u;
        u.u32(e.size() + 7).u16(2).u32(0).u8(addressSize).add(e.b);
        CMPosition a = piece(".debug_abbrev", abbrev.b);
        CMPosition info = piece(".debug_info", u.b);
        relocation(info, 13, 0);
        DWMain& dw = dw_main();
        EXPECT_EQ(dw.dwarf_abbrev.createAbbrev(a), 1);
        EXPECT_EQ(dw.dwarf_info.createInfo(info, dw_managerAt(a), nullptr), 1);
        return dw_managerAt(info);
    }
    static std::vector<Row> rowsOf(CMPosition linePiece) {
        std::vector<Row> out;
        const DWLine* l = DWLineList::at(dw_managerAt(linePiece)->m_entryList);
        for (CMPosition p = l ? l->DWlnOpcode_pos : nullptr; p; p = p->m_next) {
            const DWlnOpcode* r = DWlnOpcodeList::at(p);
            out.push_back({r->Address, r->Line, r->File, r->SetAddr, r->ShowSorce, r->Status});
            if (r->Status & DWLN_LAST) break;
        }
        return out;
    }
};

TEST(DWInstructionTest, Encodings) {
    struct Case {
        const char* name;
        std::function<uint16_t(DWInstruction&)> write;
        std::vector<uint8_t> big, little;
    };
    const std::vector<Case> cases = {
        {"line down by one", [](DWInstruction& w) { return w.outAdvanceLine(8, 7); }, {0x03, 0x7F}, {0x03, 0x7F}},
        {"address by 10", [](DWInstruction& w) { return w.outAdvancePc(4, 14, 2); }, {0x02, 0x05}, {0x02, 0x05}},
        {"file 2^28", [](DWInstruction& w) { return w.outSetFile(1u << 28); },
         {0x04, 0x80, 0x80, 0x80, 0x80, 0x01}, {0x04, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"set address 4", [](DWInstruction& w) { return w.outSetAddress4Value(0x12345678); },
         {0x00, 0x05, 0x02, 0x12, 0x34, 0x56, 0x78}, {0x00, 0x05, 0x02, 0x78, 0x56, 0x34, 0x12}},
        {"set address 2", [](DWInstruction& w) { return w.outSetAddress2Value(0xABCD); },
         {0x00, 0x03, 0x02, 0xAB, 0xCD}, {0x00, 0x03, 0x02, 0xCD, 0xAB}},
        {"end sequence", [](DWInstruction& w) { return w.outEndSequence(); }, {0x00, 0x01, 0x01}, {0x00, 0x01, 0x01}},
        {"op data2", [](DWInstruction& w) { return w.outOpData2(0x03, 0x0102); }, {0x03, 0x01, 0x02},
         {0x03, 0x02, 0x01}},
        {"op data4", [](DWInstruction& w) { return w.outOpData4(0x04, 0x01020304); }, {0x04, 1, 2, 3, 4},
         {0x04, 4, 3, 2, 1}},
        {"uleb sleb", [](DWInstruction& w) { return w.outOpUlebSleb(0x11, 200, -200); },
         {0x11, 0xC8, 0x01, 0xB8, 0x7E}, {0x11, 0xC8, 0x01, 0xB8, 0x7E}},
        {"uleb uleb", [](DWInstruction& w) { return w.outOpUlebUleb(0x0C, 1, 300); }, {0x0C, 0x01, 0xAC, 0x02},
         {0x0C, 0x01, 0xAC, 0x02}},
    };
    for (const Case& c : cases) {
        for (bool big : {true, false}) {
            std::vector<uint8_t> out;
            DWInstruction w(4, big, out);
            ASSERT_EQ(c.write(w), 1) << c.name;
            EXPECT_EQ(out, big ? c.big : c.little) << c.name << (big ? " big" : " little");
        }
    }
    // A write of no bytes past the end still grows the buffer.
    std::vector<uint8_t> out;
    DWInstruction w(2, true, out);
    const uint8_t none = 0;
    EXPECT_EQ(w.setData(&none, 9, 0), 1);
    EXPECT_GT(w.capacity(), 9u);
}

TEST_F(DWLineTest, SpecialOpcodes) {
    uint32_t program;
    CMPosition line = piece(".debug_line", lineProgram(10, {0x00, 0x05, 0x02, 0, 0, 0, 0, 0x01}, 0, program));
    DWManager* info = unitWithLines(4);
    ASSERT_EQ(dw_main().dwarf_line.createLine(line, info), 1);
    DWlnOpcode r;
    r.Line_pos = dw_managerAt(line)->m_entryList;
    struct Case {
        uint32_t address, line;
        int opcode;
    } cases[] = {{60, 4, 0xFF}, {60, 5, -1}, {58, 6, 0xF9}, {0, 0, 0x0B}, {2, 6, 0x19}, {62, 0, -1}};
    for (const Case& c : cases) {
        r.Address = 100 + c.address;
        r.Line = 10 + c.line;
        EXPECT_EQ(r.getSpecialOpcode(10, 100), c.opcode) << c.address << " " << c.line;
    }
    r.Address = 100;
    r.Line = 9;  // a line that goes down never takes one
    EXPECT_EQ(r.getSpecialOpcode(10, 100), -1);
}

// opcode_base 13 (twelve standard lengths) in a version 2 header, two bytes
// after the file table inside the header length, DW_LNS_set_isa, a special
// opcode, DW_LNS_const_add_pc, a file change, two set-addresses in a row (the
// second without relocation), an end of sequence.  Encoded again, the program
// decodes to the same rows.
TEST_F(DWLineTest, ProgramDecodesAndEncodesToTheSameRows) {
    Bytes ops;
    ops.u8(0).u8(5).u8(2).u32(0);            // set_address (relocated), operand at +3
    ops.u8(3).u8(4);                         // line 5
    ops.u8(1);                               // row 0, line 5
    ops.u8(12).u8(1);                        // set_isa
    ops.u8(0x20);                            // special: address +4, line +2
    ops.u8(8);                               // const_add_pc: +60
    ops.u8(4).u8(2).u8(1);                   // file 2, row at 64
    ops.u8(0).u8(5).u8(2).u32(0x100);        // set_address 0x100
    ops.u8(0).u8(5).u8(2).u32(0x200);        // again: the state before it is a row
    ops.u8(1);                               // row at 0x200
    ops.u8(2).u8(3);                         // +6
    ops.u8(0).u8(1).u8(1);                   // end of sequence
    uint32_t program;
    std::vector<uint8_t> bytes = lineProgram(13, ops.b, 2, program);
    CMPosition line = piece(".debug_line", bytes);
    relocation(line, program + 3, 0x40);
    DWManager* info = unitWithLines(4);
    DWMain& dw = dw_main();
    ASSERT_EQ(dw.dwarf_line.createLine(line, info), 1);
    const DWLine* l = DWLineList::at(dw_managerAt(line)->m_entryList);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->OpBase, 13);
    EXPECT_EQ(l->OpcodeOffset, program);
    ASSERT_EQ(l->files.size(), 2u);
    EXPECT_STREQ(l->files[0].name, "a.c");
    EXPECT_EQ(l->files[0].directory, 1u);
    EXPECT_STREQ(l->directories[0], "inc");
    EXPECT_EQ(l->continueFlag, 0);
    const std::vector<Row> expected = {
        {0, 5, 1, 1, 1, 0},        {4, 7, 1, 0, 1, 0},     {64, 7, 2, 0, 1, 0},
        {0x100, 7, 2, 1, 0, 0},    {0x200, 7, 2, 1, 1, 0}, {0x206, 7, 2, 0, 0, DWLN_END_SEQUENCE | DWLN_LAST},
    };
    EXPECT_EQ(rowsOf(line), expected);
    DWlnOpcode* first = DWlnOpcodeList::at(l->DWlnOpcode_pos);
    EXPECT_NE(first->RelPos, 0u);
    EXPECT_EQ(first->SetAddrOff, program + 3);
    EXPECT_EQ(dw.m_relocations.getAddend(first->RelPos), 0x40);
    EXPECT_EQ(DWLineList::compareFile(dw_managerAt(line)->m_entryList, 1, dw_managerAt(line)->m_entryList, 1), 0);
    EXPECT_NE(DWLineList::compareFile(dw_managerAt(line)->m_entryList, 1, dw_managerAt(line)->m_entryList, 2), 0);

    ASSERT_EQ(dw.dwarf_line.calculateSize(), 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw.dwarf_line.outLine(out, dw_managerAt(line)->m_entryList), 1);
    EXPECT_EQ(out.size(), dw_managerAt(line)->size());
    EXPECT_EQ(first->EditOffset, program);
    // The same header (length patched), the program encoded anew.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.begin() + program),
              std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + program));
    EXPECT_EQ((out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]) + 4u, out.size());
    CMPosition again = piece(".debug_line", out);
    ASSERT_EQ(dw.dwarf_line.createLine(again, info), 1);
    std::vector<Row> decoded = rowsOf(again);
    EXPECT_EQ(decoded, expected);
}

// Deleting 4 bytes at 0x1002 inside a function at 0x1000: the row at 0x1002
// stays, the one inside goes, the later ones and the sequence end move down by
// 4.  A deletion past the start of the sequence's end is an error, not an
// address 0.
TEST_F(DWLineTest, RowsFollowADeletion) {
    Bytes ops;
    ops.u8(0).u8(5).u8(2).u32(0);
    ops.u8(1);                    // 0
    ops.u8(2).u8(1).u8(1);        // 2
    ops.u8(2).u8(1).u8(3).u8(1).u8(1);  // 4, line 2
    ops.u8(2).u8(2).u8(3).u8(1).u8(1);  // 8, line 3
    ops.u8(2).u8(2).u8(0).u8(1).u8(1);  // end at 12
    uint32_t program;
    CMPosition line = piece(".debug_line", lineProgram(10, ops.b, 0, program));
    relocation(line, program + 3, 0x1000);
    DWManager* info = unitWithLines(4);
    DWMain& dw = dw_main();
    ASSERT_EQ(dw.dwarf_line.createLine(line, info), 1);
    CMPosition start = DWLineList::at(dw_managerAt(line)->m_entryList)->DWlnOpcode_pos;
    ASSERT_EQ(dw.dwarf_line_sub.updateLine(0, 0, nullptr, start, 0x1002, 4, 0), 1);
    const std::vector<Row> moved = {
        {0, 1, 1, 1, 1, 0}, {2, 1, 1, 0, 1, 0}, {4, 2, 1, 0, 1, DWLN_REMOVED}, {4, 3, 1, 0, 1, 0},
        {8, 3, 1, 0, 0, DWLN_END_SEQUENCE | DWLN_LAST},
    };
    EXPECT_EQ(rowsOf(line), moved);
    ASSERT_EQ(dw.dwarf_line.calculateSize(), 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw.dwarf_line.outLine(out, dw_managerAt(line)->m_entryList), 1);
    CMPosition again = piece(".debug_line", out);
    ASSERT_EQ(dw.dwarf_line.createLine(again, info), 1);
    const std::vector<Row> encoded = {
        {0, 1, 1, 1, 1, 0}, {2, 1, 1, 0, 1, 0}, {4, 3, 1, 0, 1, 0}, {8, 3, 1, 0, 0, DWLN_END_SEQUENCE | DWLN_LAST},
    };
    EXPECT_EQ(rowsOf(again), encoded);
    std::string printed = refused([&] { dw.dwarf_line_sub.updateLine(0, 0, nullptr, start, 0x1000, 0x20, 0); });
    EXPECT_NE(printed.find("(3695)"), std::string::npos) << printed;
}

// Programs that cannot be read end the link with message 4000 and the code.
TEST_F(DWLineTest, UnreadableProgramsAreRefused) {
    uint32_t program;
    std::vector<uint8_t> setAddress = {0x00, 0x05, 0x02, 0, 0, 0, 0, 0x01};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool withUnit;
        const char* code;
    };
    std::vector<uint8_t> longer = lineProgram(10, setAddress, 0, program);
    longer[3] += 8;  // the unit runs past the piece
    std::vector<uint8_t> shortOperand = lineProgram(10, {0x00, 0x03, 0x02, 0, 0, 0x01}, 0, program);
    std::vector<uint8_t> badExtended = lineProgram(10, {0x00, 0x01, 0x07, 0x01}, 0, program);
    const std::vector<Case> cases = {
        {"no unit gives the address size", lineProgram(10, setAddress, 0, program), false, "(3040)"},
        {"unit past the piece", longer, true, "(3040)"},
        {"operand of another size", shortOperand, true, "(3040)"},
        {"unknown extended opcode", badExtended, true, "(3040)"},
    };
    for (const Case& c : cases) {
        dw_main().reset();
        CMPosition line = piece(".debug_line", c.bytes);
        DWManager* info = c.withUnit ? unitWithLines(4) : nullptr;
        std::string printed = refused([&] { dw_main().dwarf_line.createLine(line, info); });
        EXPECT_NE(printed.find(c.code), std::string::npos) << c.name << ": " << printed;
    }
}
}  // namespace

// The relocation calculator and field writer, family by family: each case is one
// relocation (one direct term, or a short expression closed by a final term) on a
// symbol value, written into a four-byte piece placed at an address, in one byte
// order; the case says which bytes come out and which message, if any, is put.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_calc.h"
#include "CM/cm_mainframe.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Terms of one case run in order as a postfix expression: code 128 pushes the symbol value plus
// addend, operator codes work on the stack, and the last term takes the result and writes it. The
// terms {128, 0x100}, {128, 0x80}, {131}, {97} on EM_KX leave 0x100 - 0x80 = 0x80 and write it as
// a 16-bit field. A direct type does the same for one symbol in a single term. A code has a
// meaning only together with its machine: 42 is a 4-bit field on EM_KX, a vector index on EM_VN3
// and a base-relative half on EM_PT.
struct Term {
    uint8_t m_type;
    uint32_t m_value;  // the symbol's value
    // Signed, and added to the symbol value before the range check: value 0 with addend -1 in the
    // EM_WZ type 4 row gives -1, which writes 0xFFFF and puts 2330 because that field is unsigned.
    int32_t m_addend;
};

// The tables fill this aggregate by position, so the field order is part of every row. A field
// inserted in the middle would move the later values of the existing rows into other fields, or
// stop the rows from compiling; a new one belongs at the end.
struct Case {
    // Printed when a check fails, which is how a row is found again in a long table.
    const char* m_what;
    uint16_t m_machine;
    // Link flags that pick between recipes sharing one type code. On EM_KX, type 56 with value
    // 0x10 at address 0 is divided by 8 and writes 2 in the low 12 bits when the flags are 0,
    // while flags 3 turn the same code into a PC-relative 16-bit field at bit 10. On EM_VNS, flag
    // value 16 makes an odd type 32 distance a 2332 error.
    uint32_t m_flags;
    uint8_t m_order;  // 1 little, 2 big
    // The place P of a relocation is this address plus m_offset. It matters to the PC-relative
    // types; the absolute rows mostly leave it 0.
    uint32_t m_piece;  // piece address
    // Counted in bytes from the start of the piece. The field has to fit behind it within
    // m_before, so several rows at offset 1 carry five bytes instead of four.
    uint32_t m_offset;
    std::vector<Term> m_terms;
    // Its length becomes the size of the piece. Bits outside the relocated field must come through
    // unchanged, so rows that share a byte with other data start from a pattern: 0xA0 with a 4-bit
    // value 0xF becomes 0xAF.
    std::vector<uint8_t> m_before;
    // The whole piece is compared, neighbours of the field included. Rows with 2330 or 2332 also
    // list bytes, because the truncated value is still written after the message: EM_KX type 39
    // with 128 puts 2330 and leaves 0x80 in the byte.
    std::vector<uint8_t> m_after;
    // In the tables 2330 goes with a value out of range, 2332 with a misaligned one, 2331 with a
    // division or remainder by zero and 3112 with a type that is not valid in the link. With 0 the
    // run must print nothing at all, not merely no error.
    uint32_t m_message;  // 0 none
};

// Builds on the main frame fixture because some types look up a base section in the link model.
// The run method returns a value, and gtest's ASSERT macros need a void function, so it uses
// EXPECT and guards the later steps by hand.
class OBCalcTest : public RBFrameTest {
protected:
    // Runs one case on symbols and a piece of its own; returns the piece's bytes.
    std::vector<uint8_t> run(const Case& c, std::string& messages) {
        OBSectionInfo info;
        info.m_type = 1;
        info.m_size = static_cast<uint32_t>(c.m_before.size());
        // The piece, its node, the symbols and the terms are locals that refer to each other by
        // pointer. They have to stay in place until the relocation is solved and the bytes are
        // read back.
        OBSectionSub piece(info);
        piece.m_address = c.m_piece;
        piece.m_object = new OBObject(c.m_before.data(), info.m_size);
        CMListNode pieceNode{nullptr, nullptr, &piece};
        // The three vectors get their final size here, since addresses of their elements are
        // stored in nodes and terms below. Growing them with push_back in the loop could move the
        // elements and leave those pointers dangling.
        std::vector<OBSymbol> symbols(c.m_terms.size());
        std::vector<CMListNode> symbolNodes(c.m_terms.size());
        std::vector<OBRelocationTerm> terms(c.m_terms.size());
        for (size_t i = 0; i < c.m_terms.size(); ++i) {
            symbols[i].m_value = c.m_terms[i].m_value;
            // An ELF symbol in SHN_ABS has an absolute value, so the number in the table is the
            // one the calculation starts from, with no section address to add.
            symbols[i].m_sectionIndex = SHN_ABS;
            // ELF keeps the binding in the high four bits of the info byte and the type in the low
            // four, hence the shift: a global object gives 0x11.
            symbols[i].m_info = (STB_GLOBAL << 4) | STT_OBJECT;
            symbolNodes[i] = CMListNode{nullptr, nullptr, &symbols[i]};
            terms[i].m_symbol = &symbolNodes[i];
            terms[i].m_type = c.m_terms[i].m_type;
            terms[i].m_addend = c.m_terms[i].m_addend;
            // True on each term but the last, which chains the terms into one expression. A single
            // direct term therefore has it false.
            terms[i].m_more = i + 1 < c.m_terms.size();
            // Terms of one expression share the offset, because they describe one field.
            terms[i].m_offset = c.m_offset;
        }
        OBRelocationList list;
        // The list is new, so the first relocation gets index 0, and that is the index solved
        // below.
        EXPECT_EQ(list.add(&pieceNode, terms.data(), static_cast<uint32_t>(terms.size())), 0u);
        OBCalculator calc;
        calc.m_machine = c.m_machine;
        calc.m_flags = c.m_flags;
        calc.m_byteOrder = c.m_order;
        // The recipes are chosen by machine. A null result is reported here and skipped below, so
        // an unlisted machine fails the case without a null dereference.
        const OBRelocFamily* family = ob_relocFamily(c.m_machine);
        EXPECT_NE(family, nullptr);
        // Messages go to standard output, so the capture has to start before the calculation.
        // gtest allows one capture at a time; it is closed after the catch so that an exception
        // cannot leave it open for the next case.
        testing::internal::CaptureStdout();
        try {
            if (family) ob_solveRelocation(list.get(0), calc, *family);
            // Flushed while the capture is still running, so that pending text lands in this
            // case's output. When the calculation throws RBExit this call is skipped, and the
            // catch lets the test go on to check what was printed and which bytes were left.
            CMMessage::instance().flushMessage();
        } catch (const RBExit&) {
        }
        messages = testing::internal::GetCapturedStdout();
        std::vector<uint8_t> out(info.m_size);
        // Read back through the object, so the check sees what the field writer stored there and
        // not the row's input bytes.
        piece.m_object->getAt(0, out.data(), info.m_size);
        return out;
    }
};

// The values follow the ELF data encoding, 1 for least and 2 for most significant byte first.
const uint8_t kLE = 1, kBE = 2;
// Zeros show which bits a type sets, ones show which it clears. A row that goes from ones to ones
// therefore proves that nothing was written, which a zero result on zero bytes could not.
const std::vector<uint8_t> kZero = {0, 0, 0, 0};
const std::vector<uint8_t> kOnes = {0xFF, 0xFF, 0xFF, 0xFF};

// Takes the method as a member pointer, since run is protected and this is a free function. A
// failed row does not stop the table: the EXPECT checks report the row's name and the loop goes
// on.
void runTable(OBCalcTest* test, std::vector<uint8_t> (OBCalcTest::*run)(const Case&, std::string&),
              const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string messages;
        std::vector<uint8_t> out = (test->*run)(c, messages);
        EXPECT_EQ(out, c.m_after) << c.m_what;
        // Looks for the number with its "L" prefix anywhere in the output, so other text around it
        // does not matter. For 2330 the search is for "L2330".
        if (c.m_message) EXPECT_NE(messages.find("L" + std::to_string(c.m_message)), std::string::npos) << c.m_what << messages;
        else EXPECT_EQ(messages, "") << c.m_what;
        // The message object is a singleton shared by the rows. Resetting it after each row keeps
        // an earlier error from influencing the next one, including the first row of a following
        // table in the same test.
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
    }
}

// C++ does not let a derived test form a pointer to a protected member by naming the base class.
// The using-declaration makes run public here, and the pointer taken through this class still has
// the type of a member of OBCalcTest, as runTable expects.
class OBCalcTestAccess : public OBCalcTest {
public:
    using OBCalcTest::run;
};

// PC-relative rows depend on the byte order. Type 3 at P = 0x1001 counts from P + 3 = 0x1004 in
// big-endian, so target 0x1010 gives 12 / 2 = 6; in little-endian it counts from 0x1005, and 11 is
// odd, so 2332 is put and 5 is written. Halving truncates toward zero: -7 becomes -3 (0xFD), where
// an arithmetic shift would give -4. Type 4 keeps the top four bits: 0x100000 - 0x1004 = 0xFEFFC,
// halved 0x7F7FE, is out of range, and its low 12 bits turn 0xB000 into 0xB7FE.
TEST_F(OBCalcTest, KxTypes) {
    // Several fields sit inside a wider word. Type 47 stores -32 as the six bits 0x20 at bit 10,
    // giving 0x8000 in a four-byte word. Type 43 shifts by 4 and accepts 32 (0x0200) but not 33,
    // which still writes 0x0210. Type 57 splits its 20 bits: of 0x5ABCD the 5 goes to bits 20-23
    // and 0xABCD to the low half, and little-endian swaps the bytes within each halfword while the
    // high halfword stays first. Type 58 does the same after dropping the low eight bits of the
    // value.
    const std::vector<Case> cases = {
        {"DIR32 big", EM_KX, 0, kBE, 0x1000, 0, {{1, 0x12345678, 4}}, kZero, {0x12, 0x34, 0x56, 0x7C}, 0},
        {"DIR32 little", EM_KX, 0, kLE, 0x1000, 0, {{1, 0x12345678, 4}}, kZero, {0x7C, 0x56, 0x34, 0x12}, 0},
        {"REL32", EM_KX, 0, kBE, 0x1000, 0, {{2, 0x1010, 0}}, kZero, {0, 0, 0, 0x10}, 0},
        {"DIR8WPN big: PC = P + 3", EM_KX, 0, kBE, 0x1000, 1, {{3, 0x1010, 0}}, {0, 0, 0, 0, 0}, {0, 0x06, 0, 0, 0}, 0},
        {"DIR8WPN odd difference", EM_KX, 0, kLE, 0x1000, 1, {{3, 0x1010, 0}}, {0, 0, 0, 0, 0}, {0, 0x05, 0, 0, 0}, 2332},
        {"DIR8WPN -7 writes -3", EM_KX, 0, kBE, 0x1000, 0, {{3, 0x1000 + 3 - 7, 0}}, kZero, {0xFD, 0, 0, 0}, 2332},
        {"IND12W keeps the top nibble", EM_KX, 0, kBE, 0x1000, 0, {{4, 0x1010, 0}}, {0xB0, 0, 0, 9}, {0xB0, 0x06, 0, 9}, 0},
        {"IND12W out of range", EM_KX, 0, kBE, 0x1000, 0, {{4, 0x100000, 0}}, {0xB0, 0, 0, 9}, {0xB7, 0xFE, 0, 9}, 2330},
        {"DIR8WPL", EM_KX, 0, kBE, 0x1000, 2, {{5, 0x1010, 0}}, kZero, {0, 0, 0x03, 0}, 0},
        {"DIR8WPZ negative fails unsigned", EM_KX, 0, kBE, 0x1000, 0, {{6, 0x1000, 1}}, kZero, {0xFF, 0, 0, 0}, 2330},
        {"DIR16 either: -1", EM_KX, 0, kBE, 0, 0, {{33, 0xFFFFFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16 either: 65536", EM_KX, 0, kBE, 0, 0, {{33, 0x10000, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR8", EM_KX, 0, kBE, 0, 0, {{34, 0xFF, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"DIR8UL", EM_KX, 0, kBE, 0, 0, {{35, 0x3FC, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"DIR8UW odd", EM_KX, 0, kBE, 0, 0, {{36, 3, 0}}, kZero, {0x01, 0, 0, 0}, 2332},
        {"DIR8U 256", EM_KX, 0, kBE, 0, 0, {{37, 0x100, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR8SW", EM_KX, 0, kBE, 0, 0, {{38, 0xFFFFFFFC, 0}}, kZero, {0xFE, 0, 0, 0}, 0},
        {"DIR8S 128", EM_KX, 0, kBE, 0, 0, {{39, 0x80, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR4UL keeps the high nibble", EM_KX, 0, kBE, 0, 0, {{40, 0x3C, 0}}, {0xA0, 0, 0, 0}, {0xAF, 0, 0, 0}, 0},
        {"DIR4UW 32 fails", EM_KX, 0, kBE, 0, 0, {{41, 0x20, 0}}, {0xA0, 0, 0, 0}, {0xA0, 0, 0, 0}, 2330},
        {"DIR4U", EM_KX, 0, kBE, 0, 0, {{42, 7, 0}}, kZero, {0x07, 0, 0, 0}, 0},
        {"PSHA 32 passes", EM_KX, 0, kBE, 0, 0, {{43, 32, 0}}, kZero, {0x02, 0x00, 0, 0}, 0},
        {"PSHA 33 fails", EM_KX, 0, kBE, 0, 0, {{43, 33, 0}}, kZero, {0x02, 0x10, 0, 0}, 2330},
        {"PSHL -16", EM_KX, 0, kBE, 0, 0, {{44, 0xFFFFFFF0, 0}}, kZero, {0x07, 0x00, 0, 0}, 0},
        {"DIR5U at bits 10-15", EM_KX, 0, kBE, 0, 0, {{45, 31, 0}}, kZero, {0, 0, 0x7C, 0}, 0},
        {"DIR6U 64 fails", EM_KX, 0, kBE, 0, 0, {{46, 64, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR6S -32", EM_KX, 0, kBE, 0, 0, {{47, 0xFFFFFFE0, 0}}, kZero, {0, 0, 0x80, 0}, 0},
        {"DIR10S", EM_KX, 0, kBE, 0, 0, {{48, 511, 0}}, kZero, {0, 0x07, 0xFC, 0}, 0},
        {"DIR10SW", EM_KX, 0, kBE, 0, 0, {{49, 2, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"DIR10SL odd", EM_KX, 0, kBE, 0, 0, {{50, 6, 0}}, kZero, {0, 0, 0x04, 0}, 2332},
        {"DIR10SQ", EM_KX, 0, kBE, 0, 0, {{51, 8, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"DIR12U keeps bits 12-15", EM_KX, 0, kBE, 0, 0, {{52, 0xFFF, 0}}, {0xA0, 0, 0, 0}, {0xAF, 0xFF, 0, 0}, 0},
        {"DIR16S 32768 fails", EM_KX, 0, kBE, 0, 0, {{53, 0x8000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR12UW odd", EM_KX, 0, kBE, 0, 0, {{54, 3, 0}}, kZero, {0, 0x01, 0, 0}, 2332},
        {"DIR12UW 8192 fails", EM_KX, 0, kBE, 0, 0, {{54, 8192, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR12UL", EM_KX, 0, kBE, 0, 0, {{55, 16, 0}}, kZero, {0, 0x04, 0, 0}, 0},
        {"DIR12UQ", EM_KX, 0, kBE, 0, 0, {{56, 16, 0}}, kZero, {0, 0x02, 0, 0}, 0},
        {"DIR20S splits bits 16-19 to 20-23", EM_KX, 0, kBE, 0, 0, {{57, 0x5ABCD, 0}}, {0x0F, 0x0F, 0, 0},
         {0x0F, 0x5F, 0xAB, 0xCD}, 0},
        {"DIR20S out of range", EM_KX, 0, kBE, 0, 0, {{57, 0x80000, 0}}, kZero, {0, 0x80, 0, 0}, 2330},
        {"DIR20SH", EM_KX, 0, kBE, 0, 0, {{58, 0x5ABCD00, 0}}, kZero, {0x00, 0x50, 0xAB, 0xCD}, 0},
        // little-endian: the instruction's two halfwords, the high one first
        {"DIR20S little", EM_KX, 0, kLE, 0, 0, {{57, 0x5ABCD, 0}}, {0x0F, 0x0F, 0, 0}, {0x5F, 0x0F, 0xCD, 0xAB}, 0},
        {"DIR20SH little", EM_KX, 0, kLE, 0, 0, {{58, 0x5ABCD00, 0}}, kZero, {0x50, 0x00, 0xCD, 0xAB}, 0},
        {"ABS32 after SYM", EM_KX, 0, kBE, 0, 0, {{128, 0x100, 0}, {65, 0, 0}}, kZero, {0, 0, 1, 0}, 0},
        {"ABSREL32", EM_KX, 0, kBE, 0x1000, 0, {{128, 0x1010, 0}, {66, 0, 0}}, kZero, {0, 0, 0, 0x10}, 0},
        {"ABS8WPN", EM_KX, 0, kBE, 0x1000, 1, {{128, 0x1010, 0}, {67, 0, 0}}, {0, 0, 0, 0, 0}, {0, 0x06, 0, 0, 0}, 0},
        {"ABSIND12W", EM_KX, 0, kBE, 0x1000, 0, {{128, 0x1010, 0}, {68, 0, 0}}, kZero, {0, 0x06, 0, 0}, 0},
        {"ABS8WPL", EM_KX, 0, kBE, 0x1000, 2, {{128, 0x1010, 0}, {69, 0, 0}}, kZero, {0, 0, 0x03, 0}, 0},
        {"ABS8WPZ", EM_KX, 0, kBE, 0x1000, 0, {{128, 0x1007, 0}, {70, 0, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"ABS16: x - y", EM_KX, 0, kBE, 0, 0, {{128, 0x100, 0}, {128, 0x80, 0}, {131, 0, 0}, {97, 0, 0}}, kZero,
         {0x00, 0x80, 0, 0}, 0},
        {"ABS16: x - y below -32768", EM_KX, 0, kBE, 0, 0, {{128, 0, 0}, {128, 0x9000, 0}, {131, 0, 0}, {97, 0, 0}},
         kZero, {0x70, 0x00, 0, 0}, 2330},
        {"ABS8 on an empty stack writes 0", EM_KX, 0, kBE, 0, 0, {{98, 0, 0}}, kOnes, {0, 0xFF, 0xFF, 0xFF}, 0},
        {"ABS8UL", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {99, 0, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"ABS8UW", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {100, 0, 0}}, kZero, {0x04, 0, 0, 0}, 0},
        {"ABS8U", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {101, 0, 0}}, kZero, {0x08, 0, 0, 0}, 0},
        {"ABS8SW", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {102, 0, 0}}, kZero, {0x04, 0, 0, 0}, 0},
        {"ABS8S", EM_KX, 0, kBE, 0, 0, {{128, 0xFFFFFF80, 0}, {103, 0, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"ABS4UL", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {104, 0, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"ABS4UW", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {105, 0, 0}}, kZero, {0x04, 0, 0, 0}, 0},
        {"ABS4U 16 fails", EM_KX, 0, kBE, 0, 0, {{128, 16, 0}, {106, 0, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"ABSpsha", EM_KX, 0, kBE, 0, 0, {{128, 1, 0}, {107, 0, 0}}, kZero, {0x00, 0x10, 0, 0}, 0},
        {"ABSpshl", EM_KX, 0, kBE, 0, 0, {{128, 17, 0}, {108, 0, 0}}, kZero, {0x01, 0x10, 0, 0}, 2330},
        {"ABS5U", EM_KX, 0, kBE, 0, 0, {{128, 1, 0}, {109, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS6U", EM_KX, 0, kBE, 0, 0, {{128, 1, 0}, {110, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS6S", EM_KX, 0, kBE, 0, 0, {{128, 32, 0}, {111, 0, 0}}, kZero, {0, 0, 0x80, 0}, 2330},
        {"ABS10S", EM_KX, 0, kBE, 0, 0, {{128, 1, 0}, {112, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS10SW", EM_KX, 0, kBE, 0, 0, {{128, 2, 0}, {113, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS10SL", EM_KX, 0, kBE, 0, 0, {{128, 4, 0}, {114, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS10SQ", EM_KX, 0, kBE, 0, 0, {{128, 4, 0}, {115, 0, 0}}, kZero, {0, 0, 0x00, 0}, 2332},
        {"ABS12U", EM_KX, 0, kBE, 0, 0, {{128, 0x1000, 0}, {116, 0, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"ABS16S", EM_KX, 0, kBE, 0, 0, {{128, 0xFFFF8000, 0}, {117, 0, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"ABS12UW", EM_KX, 0, kBE, 0, 0, {{128, 4, 0}, {118, 0, 0}}, kZero, {0, 0x02, 0, 0}, 0},
        {"ABS12UL", EM_KX, 0, kBE, 0, 0, {{128, 4, 0}, {119, 0, 0}}, kZero, {0, 0x01, 0, 0}, 0},
        {"ABS12UQ", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {120, 0, 0}}, kZero, {0, 0x01, 0, 0}, 0},
        {"ABS20S", EM_KX, 0, kBE, 0, 0, {{128, 0x10001, 0}, {121, 0, 0}}, kZero, {0, 0x10, 0, 0x01}, 0},
        {"ABS20SH", EM_KX, 0, kBE, 0, 0, {{128, 0x100, 0}, {122, 0, 0}}, kZero, {0, 0, 0, 0x01}, 0},
        {"OPdiv by 0 writes 0", EM_KX, 0, kBE, 0, 0, {{128, 8, 0}, {128, 0, 0}, {133, 0, 0}, {65, 0, 0}}, kOnes,
         kZero, 2331},
        {"OPshla by 32 gives 0", EM_KX, 0, kBE, 0, 0, {{128, 1, 0}, {128, 32, 0}, {134, 0, 0}, {65, 0, 0}}, kOnes,
         kZero, 0},
        {"OPshra of a negative value by 40", EM_KX, 0, kBE, 0, 0,
         {{128, 0xFFFFFFF0, 0}, {128, 40, 0}, {135, 0, 0}, {65, 0, 0}}, kZero, kOnes, 0},
        {"OPhword OPlword OPhigh OPlow", EM_KX, 0, kBE, 0, 0,
         {{128, 0x12345678, 0}, {137, 0, 0}, {128, 0x12345678, 0}, {138, 0, 0}, {130, 0, 0}, {139, 0, 0}, {65, 0, 0}},
         kZero, {0, 0, 0, 0x68}, 0},
        {"OPneg OPmul", EM_KX, 0, kBE, 0, 0, {{128, 3, 0}, {129, 0, 0}, {128, 5, 0}, {132, 0, 0}, {65, 0, 0}}, kZero,
         {0xFF, 0xFF, 0xFF, 0xF1}, 0},
        {"type 230 ends silently", EM_KX, 0, kBE, 0, 0, {{230, 1, 0}}, kOnes, kOnes, 0},
        {"type 10 is unknown", EM_KX, 0, kBE, 0, 0, {{10, 1, 0}}, kOnes, kOnes, 3112},
    };
    // The operator rows fix the edge cases of the stack. Reading from an empty stack yields 0,
    // dividing by zero yields 0 with 2331, and shift counts of 32 or more give 0 to the left and
    // the sign to the right. The halfword row adds 0x1234 and 0x5678 to 0x68AC and keeps the high
    // byte 0x68. Type 230 is accepted without writing, while type 10 is rejected and leaves the
    // bytes alone.
    runTable(this, &OBCalcTestAccess::run, cases);
}

// With flags 3 codes from 52 up change their meaning, and so do the matching final codes from 116
// up. The 16-bit field then starts at bit 10: 0xFFFF becomes 0x03FFFC00.
TEST_F(OBCalcTest, KxTypesOfFlags3) {
    // Type 54 takes the high half, so 0x12340000 gives 0x1234 << 10 = 0x0048D000, and type 55 the
    // low half, so 0x10002 gives 2 << 10 = 0x0800. Type 56 counts in units of four from P itself:
    // (0x1010 - 0x1000) / 4 = 4, stored as 0x1000. Type 57 does the same and also sets bit 26, the
    // leading 0x04. The last row repeats code 56 with flags 0 to show that the flags alone switch
    // the recipe.
    const std::vector<Case> cases = {
        {"DIR16X", EM_KX, 3, kBE, 0, 0, {{52, 0xFFFF, 0}}, kZero, {0x03, 0xFF, 0xFC, 0}, 0},
        {"DIR16HI", EM_KX, 3, kBE, 0, 0, {{54, 0x12340000, 0}}, kZero, {0, 0x48, 0xD0, 0}, 0},
        {"DIR16LO", EM_KX, 3, kBE, 0, 0, {{55, 0x10002, 0}}, kZero, {0, 0, 0x08, 0}, 0},
        {"IND16L", EM_KX, 3, kBE, 0x1000, 0, {{56, 0x1010, 0}}, kZero, {0, 0, 0x10, 0}, 0},
        {"IND16LM sets bit 26 from other", EM_KX, 3, kBE, 0x1000, 0, {{57, 0x1010, 0}}, kZero, {0x04, 0, 0x10, 0}, 0},
        {"DIR32M", EM_KX, 3, kBE, 0, 0, {{58, 0x100, 0}}, kZero, {0, 0, 0x01, 0}, 0},
        {"ABS16X", EM_KX, 3, kBE, 0, 0, {{128, 1, 0}, {116, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS16HI", EM_KX, 3, kBE, 0, 0, {{128, 0x10000, 0}, {118, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABS16LO", EM_KX, 3, kBE, 0, 0, {{128, 0x10001, 0}, {119, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABSIND16L", EM_KX, 3, kBE, 0x1000, 0, {{128, 0x1004, 0}, {120, 0, 0}}, kZero, {0, 0, 0x04, 0}, 0},
        {"ABSIND16LM", EM_KX, 3, kBE, 0x1000, 0, {{128, 0x1004, 0}, {121, 0, 0}}, kZero, {0x04, 0, 0x04, 0}, 0},
        {"122 without name", EM_KX, 3, kBE, 0, 0, {{128, 0x1004, 0}, {122, 0, 0}}, kZero, {0, 0, 0x10, 0x04}, 0},
        {"56 without flags 3 is DIR12UQ", EM_KX, 0, kBE, 0, 0, {{56, 0x10, 0}}, kZero, {0, 0x02, 0, 0}, 0},
    };
    runTable(this, &OBCalcTestAccess::run, cases);
}

// Types that differ in address width check different ranges. Type 21 first sign-extends from 24
// bits, so 0xFF8000 is -32768 and passes, while 0x8000 is +32768 and fails; types 20 and 22 do so
// from 28 and 20 bits. The 8-bit page types want the address in the top 256 bytes of their space:
// with 16 bits 0xFE00 fails, and with 20 bits 0xFFEFF does.
TEST_F(OBCalcTest, VnTypes) {
    // The 7-bit vector types subtract a table start before scaling. Type 42 computes (0x1FE -
    // 0x100) / 2 = 0x7F; 0x200 would give 0x80, which fails and is masked to 0, and bit 7 of the
    // byte is kept. Type 43 starts at 0x200 in steps of four, so 0x204 gives 1. PC-relative types
    // count from the end of their field: type 31 at 0x100 computes 0x112 - 0x102 = 0x10.
    const std::vector<Case> cases = {
        {"DIR32", EM_VN3, 0, kBE, 0, 0, {{1, 0x12345678, 0}}, kZero, {0x12, 0x34, 0x56, 0x78}, 0},
        {"DIR32_24 fails", EM_VN3, 0, kBE, 0, 0, {{3, 0x1000000, 0}}, kZero, {0x01, 0, 0, 0}, 2330},
        {"DIR32U_16 fails on -1", EM_VN3, 0, kBE, 0, 0, {{10, 0xFFFFFFFF, 0}}, kZero, kOnes, 2330},
        {"DIR24 big", EM_VN3, 0, kBE, 0, 0, {{11, 0x123456, 0}}, kZero, {0x12, 0x34, 0x56, 0}, 0},
        {"DIR24U_16", EM_VN3, 0, kBE, 0, 0, {{16, 0x10000, 0}}, kZero, {0x01, 0, 0, 0}, 2330},
        {"DIR16U", EM_VN3, 0, kLE, 0, 0, {{18, 0x1234, 0}}, kZero, {0x34, 0x12, 0, 0}, 0},
        {"DIR16S_24 sign-extends", EM_VN3, 0, kBE, 0, 0, {{21, 0x00FF8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16S_24 32768 fails", EM_VN3, 0, kBE, 0, 0, {{21, 0x8000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR16S always passes", EM_VN3, 0, kBE, 0, 0, {{23, 0x18000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8Z_32", EM_VN3, 0, kBE, 0, 0, {{26, 0xFFFFFF80, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8Z_16 below the page fails", EM_VN3, 0, kBE, 0, 0, {{30, 0xFE00, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"PCREL16", EM_VN3, 0, kBE, 0x100, 0, {{31, 0x112, 0}}, kZero, {0, 0x10, 0, 0}, 0},
        {"PCREL8 odd in a VNQ link", EM_VNS, 16, kBE, 0x100, 0, {{32, 0x104, 0}}, kZero, {0x02, 0, 0, 0}, 2332},
        {"PCREL8 odd in a VNS link", EM_VNS, 0, kBE, 0x100, 0, {{32, 0x104, 0}}, kZero, {0x03, 0, 0, 0}, 0},
        {"BPOS keeps the other bits", EM_VN3, 0, kBE, 0, 0, {{33, 7, 0}}, {0x8F, 0, 0, 0}, {0xFF, 0, 0, 0}, 0},
        {"BPOS 8 fails", EM_VN3, 0, kBE, 0, 0, {{33, 8, 0}}, {0x8F, 0, 0, 0}, {0x8F, 0, 0, 0}, 2330},
        {"DIR4U4", EM_VN3, 0, kBE, 0, 0, {{35, 0xA, 0}}, kZero, {0xA0, 0, 0, 0}, 0},
        {"DIR2UW4", EM_VN3, 0, kBE, 0, 0, {{40, 6, 0}}, kZero, {0x30, 0, 0, 0}, 0},
        {"VEC7UW 0x100", EM_VN3, 0, kBE, 0, 0, {{42, 0x100, 0}}, kOnes, {0x80, 0xFF, 0xFF, 0xFF}, 0},
        {"VEC7UW 0x1FE", EM_VN3, 0, kBE, 0, 0, {{42, 0x1FE, 0}}, kZero, {0x7F, 0, 0, 0}, 0},
        {"VEC7UW 0x200", EM_VN3, 0, kBE, 0, 0, {{42, 0x200, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"VEC7UW 0x101", EM_VN3, 0, kBE, 0, 0, {{42, 0x101, 0}}, kZero, {0, 0, 0, 0}, 2332},
        {"VEC7UL", EM_VN3, 0, kBE, 0, 0, {{43, 0x204, 0}}, kZero, {0x01, 0, 0, 0}, 0},
        {"PCREL7 keeps bit 0", EM_VN3, 0, kBE, 0x100, 0, {{44, 0x105, 0}}, {0x01, 0, 0, 0}, {0x05, 0, 0, 0}, 0},
        {"ABS24", EM_VN3, 0, kBE, 0, 0, {{128, 0x10, 0}, {75, 0, 0}}, kZero, {0, 0, 0x10, 0}, 0},
        {"ABSpcrel16", EM_VN3, 0, kBE, 0x100, 0, {{128, 0x102, 0}, {95, 0, 0}}, kZero, kZero, 0},
        {"ABSvec7ul", EM_VN3, 0, kBE, 0, 0, {{128, 0x3FC, 0}, {107, 0, 0}}, kZero, {0x7F, 0, 0, 0}, 0},
        {"DIR32_28 0x0FFFFFFF", EM_VN3, 0, kBE, 0, 0, {{2, 0x0FFFFFFF, 0}}, kZero, {0x0F, 0xFF, 0xFF, 0xFF}, 0},
        {"DIR32_28 0x10000000 fails", EM_VN3, 0, kBE, 0, 0, {{2, 0x10000000, 0}}, kZero, {0x10, 0, 0, 0}, 2330},
        {"DIR32_20 -0x80001 fails", EM_VN3, 0, kBE, 0, 0, {{4, 0xFFF7FFFF, 0}}, kZero, {0xFF, 0xF7, 0xFF, 0xFF}, 2330},
        {"DIR32_20 -0x80000", EM_VN3, 0, kLE, 0, 0, {{4, 0xFFF80000, 0}}, kZero, {0, 0, 0xF8, 0xFF}, 0},
        {"DIR32_16 0x10000 fails", EM_VN3, 0, kBE, 0, 0, {{5, 0x10000, 0}}, kZero, {0, 0x01, 0, 0}, 2330},
        {"DIR32U -1", EM_VN3, 0, kBE, 0, 0, {{6, 0xFFFFFFFF, 0}}, kZero, kOnes, 0},
        {"DIR32U_28 0x10000000 fails", EM_VN3, 0, kBE, 0, 0, {{7, 0x10000000, 0}}, kZero, {0x10, 0, 0, 0}, 2330},
        {"DIR32U_24 0xFFFFFF", EM_VN3, 0, kBE, 0, 0, {{8, 0xFFFFFF, 0}}, kZero, {0, 0xFF, 0xFF, 0xFF}, 0},
        {"DIR32U_20 0x100000 fails", EM_VN3, 0, kBE, 0, 0, {{9, 0x100000, 0}}, kZero, {0, 0x10, 0, 0}, 2330},
        {"DIR24 little", EM_VN3, 0, kLE, 0, 0, {{11, 0x123456, 0}}, kOnes, {0x56, 0x34, 0x12, 0xFF}, 0},
        {"DIR24_20 0x100000 fails", EM_VN3, 0, kBE, 0, 0, {{12, 0x100000, 0}}, kZero, {0x10, 0, 0, 0}, 2330},
        {"DIR24_16 0xFFFF", EM_VN3, 0, kBE, 0, 0, {{13, 0xFFFF, 0}}, kZero, {0, 0xFF, 0xFF, 0}, 0},
        {"DIR24U -1 fails", EM_VN3, 0, kBE, 0, 0, {{14, 0xFFFFFFFF, 0}}, kZero, {0xFF, 0xFF, 0xFF, 0}, 2330},
        {"DIR24U_20 0xFFFFF", EM_VN3, 0, kBE, 0, 0, {{15, 0xFFFFF, 0}}, kZero, {0x0F, 0xFF, 0xFF, 0}, 0},
        {"DIR16 0x8000", EM_VN3, 0, kBE, 0, 0, {{17, 0x8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16 -32769 fails", EM_VN3, 0, kBE, 0, 0, {{17, 0xFFFF7FFF, 0}}, kZero, {0x7F, 0xFF, 0, 0}, 2330},
        {"DIR16S_32 -32768", EM_VN3, 0, kBE, 0, 0, {{19, 0xFFFF8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16S_32 32768 fails", EM_VN3, 0, kBE, 0, 0, {{19, 0x8000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR16S_28 sign-extends", EM_VN3, 0, kBE, 0, 0, {{20, 0x0FFF8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16S_20 sign-extends", EM_VN3, 0, kBE, 0, 0, {{22, 0xF8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16S_20 32768 fails", EM_VN3, 0, kBE, 0, 0, {{22, 0x08000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR8 256 fails", EM_VN3, 0, kBE, 0, 0, {{24, 0x100, 0}}, kOnes, {0, 0xFF, 0xFF, 0xFF}, 2330},
        {"DIR8U 0x80", EM_VN3, 0, kBE, 0, 0, {{25, 0x80, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8Z_28", EM_VN3, 0, kBE, 0, 0, {{27, 0x0FFFFFAB, 0}}, kZero, {0xAB, 0, 0, 0}, 0},
        {"DIR8Z_24", EM_VN3, 0, kBE, 0, 0, {{28, 0xFFFF80, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8Z_20 below the page fails", EM_VN3, 0, kBE, 0, 0, {{29, 0xFFEFF, 0}}, kZero, {0xFF, 0, 0, 0}, 2330},
        {"DIR4U0 keeps the high nibble", EM_VN3, 0, kBE, 0, 0, {{34, 0x1F, 0}}, {0xA0, 0, 0, 0}, {0xAF, 0, 0, 0}, 0},
        {"DIR2UB0", EM_VN3, 0, kBE, 0, 0, {{36, 7, 0}}, kZero, {0x03, 0, 0, 0}, 0},
        {"DIR2UW0", EM_VN3, 0, kBE, 0, 0, {{37, 6, 0}}, kZero, {0x03, 0, 0, 0}, 0},
        {"DIR2UW0 odd", EM_VN3, 0, kBE, 0, 0, {{37, 5, 0}}, kZero, {0x02, 0, 0, 0}, 2332},
        {"DIR2UL0", EM_VN3, 0, kBE, 0, 0, {{38, 12, 0}}, kZero, {0x03, 0, 0, 0}, 0},
        {"DIR2UB4", EM_VN3, 0, kBE, 0, 0, {{39, 2, 0}}, kZero, {0x20, 0, 0, 0}, 0},
        {"DIR2UL4", EM_VN3, 0, kBE, 0, 0, {{41, 8, 0}}, {0x0F, 0, 0, 0}, {0x2F, 0, 0, 0}, 0},
        {"OPbrt is not a VN type", EM_VN3, 0, kBE, 0, 0, {{142, 0, 0}, {65, 0, 0}}, kOnes, kOnes, 3112},
        {"type 45 is unknown", EM_VN3, 0, kBE, 0, 0, {{45, 0, 0}}, kOnes, kOnes, 3112},
    };
    // The two type 32 rows share one distance, 0x104 - 0x101 = 3. With flag 16 on EM_VNS it must
    // be even, so 2332 is put and the low bit is dropped, leaving 2; without the flag 3 is written
    // silently.
    runTable(this, &OBCalcTestAccess::run, cases);
}

// The types from 33 to 41 truncate without a message: type 33 writes 0x2345 for 0x12345. The types
// from 160 up check their range instead. Distances are counted from P and stored in units of four,
// so 0x110 - 0x100 is written as 4, and 6 gives 1 with 2332.
TEST_F(OBCalcTest, PtTypes) {
    // Type 40 takes the high half for use with a sign-extended low half, so it adds one when bit
    // 15 is set: 0x12348000 gives 0x1235, as 0x12350000 - 0x8000 is the address again. With
    // 0x12347000 it stays 0x1234, and type 39 never adds. In the type 170 row the distance is 0
    // and the field would fit, yet 2330 is put: the target address itself is checked too, not just
    // the distance.
    const std::vector<Case> cases = {
        {"16_RELA", EM_PT, 0, kBE, 0, 0, {{33, 0x12345, 0}}, kZero, {0x23, 0x45, 0, 0}, 0},
        {"32_RELA", EM_PT, 0, kLE, 0, 0, {{34, 0x12345678, 0}}, kZero, {0x78, 0x56, 0x34, 0x12}, 0},
        {"24_RELA", EM_PT, 0, kBE, 0, 0, {{35, 0xAB123456, 0}}, kOnes, {0xFF, 0x12, 0x34, 0x56}, 0},
        {"10_PCREL_RELA keeps the other byte", EM_PT, 0, kBE, 0x100, 0, {{36, 0x110, 0}}, kOnes, {0xFF, 0x04, 0xFF, 0xFF}, 0},
        {"18_PCREL_RELA", EM_PT, 0, kBE, 0x100, 0, {{37, 0x110, 0}}, kZero, {0, 0, 0, 0x04}, 0},
        {"26_PCREL_RELA", EM_PT, 0, kBE, 0x100, 0, {{38, 0xF0, 0}}, kZero, {0, 0xFF, 0xFF, 0xFC}, 0},
        {"HI16_ULO", EM_PT, 0, kBE, 0, 0, {{39, 0x12348000, 0}}, kZero, {0, 0, 0x12, 0x34}, 0},
        {"HI16_SLO with bit 15", EM_PT, 0, kBE, 0, 0, {{40, 0x12348000, 0}}, kZero, {0, 0, 0x12, 0x35}, 0},
        {"HI16_SLO without bit 15", EM_PT, 0, kBE, 0, 0, {{40, 0x12347000, 0}}, kZero, {0, 0, 0x12, 0x34}, 0},
        {"LO16", EM_PT, 0, kBE, 0, 0, {{41, 0x12345678, 0}}, kZero, {0, 0, 0x56, 0x78}, 0},
        {"DIR8", EM_PT, 0, kBE, 0, 0, {{160, 0x100, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR8S", EM_PT, 0, kBE, 0, 0, {{161, 0x7F, 0}}, kZero, {0x7F, 0, 0, 0}, 0},
        {"DIR16", EM_PT, 0, kBE, 0, 0, {{162, 0xFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16S", EM_PT, 0, kBE, 0, 0, {{163, 0xFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 2330},
        {"DIR16U", EM_PT, 0, kBE, 0, 0, {{164, 0xFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR24S", EM_PT, 0, kBE, 0, 0, {{165, 0x800000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR24U", EM_PT, 0, kBE, 0, 0, {{166, 0x800000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR32", EM_PT, 0, kBE, 0, 0, {{167, 1, 0}}, kZero, {0, 0, 0, 1}, 0},
        {"PCREL8S_10 512 fails", EM_PT, 0, kBE, 0, 0, {{168, 512, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"PCREL8S_10 6 writes 1", EM_PT, 0, kBE, 0, 0, {{168, 6, 0}}, kZero, {0x01, 0, 0, 0}, 2332},
        {"PCREL16S_18", EM_PT, 0, kBE, 0, 0, {{169, 8, 0}}, kZero, {0, 0x02, 0, 0}, 0},
        {"PCREL24S_26 high target", EM_PT, 0, kBE, 0x2000000, 0, {{170, 0x2000000, 0}}, kZero, kZero, 2330},
        {"ABS16: 2 (x + A) by OPdup", EM_PT, 0, kBE, 0, 0, {{128, 0x10, 1}, {143, 0, 0}, {130, 0, 0}, {210, 0, 0}},
         kZero, {0, 0x22, 0, 0}, 0},
        {"ABS8S", EM_PT, 0, kBE, 0, 0, {{128, 1, 0}, {209, 0, 0}}, kZero, {0x01, 0, 0, 0}, 0},
        {"ABS16S", EM_PT, 0, kBE, 0, 0, {{128, 1, 0}, {211, 0, 0}}, kZero, {0, 0x01, 0, 0}, 0},
        {"ABS16U", EM_PT, 0, kBE, 0, 0, {{128, 1, 0}, {212, 0, 0}}, kZero, {0, 0x01, 0, 0}, 0},
        {"ABS24S", EM_PT, 0, kBE, 0, 0, {{128, 1, 0}, {213, 0, 0}}, kZero, {0, 0, 0x01, 0}, 0},
        {"ABS24U", EM_PT, 0, kBE, 0, 0, {{128, 1, 0}, {214, 0, 0}}, kZero, {0, 0, 0x01, 0}, 0},
        {"ABS32 with OPand OPor", EM_PT, 0, kBE, 0, 0,
         {{128, 0xF0, 0}, {128, 0x3C, 0}, {144, 0, 0}, {128, 1, 0}, {145, 0, 0}, {215, 0, 0}}, kZero, {0, 0, 0, 0x31}, 0},
        {"ABSpcrel8S_10", EM_PT, 0, kBE, 0, 0, {{128, 8, 0}, {216, 0, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"ABSpcrel16S_18", EM_PT, 0, kBE, 0, 0, {{128, 8, 0}, {217, 0, 0}}, kZero, {0, 0x02, 0, 0}, 0},
        {"ABSpcrel24S_26", EM_PT, 0, kBE, 0, 0, {{128, 8, 0}, {218, 0, 0}}, kZero, {0, 0, 0x02, 0}, 0},
        {"type 230 is unknown for PT", EM_PT, 0, kBE, 0, 0, {{230, 0, 0}}, kOnes, kOnes, 3112},
    };
    // Code 143 duplicates the top of the stack, so (0x10 + 1) is added to itself and 0x22 is
    // written. Code 230, silent on EM_KX, is rejected here, so the unwritten codes have to be
    // decided per family.
    runTable(this, &OBCalcTestAccess::run, cases);
}

namespace {
// A void helper, as ASSERT needs. A failing ASSERT leaves the helper but not the calling test,
// whose later rows would then fail for want of the section.
void addSection(const char* text, uint32_t address) {
    OBLinkModel& model = *CMMainFrame::instance()->m_model;
    // Kept in a signed 64-bit variable so that a negative result can be told apart before the
    // index is narrowed to 32 bits.
    int64_t name = model.m_sectionNames.addString(text);
    ASSERT_GE(name, 0);
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(name);
    info.m_type = 1;
    // Creates the section in the shared link model, so it stays visible to the later tables of the
    // same test. The address is set afterwards through the returned position.
    CMPosition base = model.m_sections.create(info, nullptr);
    ASSERT_NE(base, nullptr);
    OBSectionList::at(base)->m_address = address;
}
}  // namespace

// R_PT_SDA16_RELA counts from the output section "_SDA_BASE_"; without that section
// the relocation is invalid in the link (a fatal format message, never an internal
// error) and its field is left as it was.
TEST_F(OBCalcTest, PtSdaBase) {
    // Has to run before the section is added, because the test has no step that takes a section
    // out again.
    const std::vector<Case> missing = {
        {"SDA16 without _SDA_BASE_", EM_PT, 0, kBE, 0, 0, {{42, 0x8010, 0}}, kOnes, kOnes, 3112},
    };
    runTable(this, &OBCalcTestAccess::run, missing);
    // From here on type 42 has a base, and the rows below subtract 0x8000.
    addSection("_SDA_BASE_", 0x8000);
    // With the addend, 0x8010 + 4 - 0x8000 = 0x14 lands in the low half of the word, and 0x9234
    // gives 0x1234 in the first two bytes in little-endian. An address below the base gives -2,
    // kept as 0xFFFE with no message.
    const std::vector<Case> cases = {
        {"SDA16 big", EM_PT, 0, kBE, 0, 0, {{42, 0x8010, 4}}, kOnes, {0xFF, 0xFF, 0x00, 0x14}, 0},
        {"SDA16 little keeps the high half", EM_PT, 0, kLE, 0, 0, {{42, 0x9234, 0}}, kOnes, {0x34, 0x12, 0xFF, 0xFF}, 0},
        {"SDA16 below the base is masked, not reported", EM_PT, 0, kBE, 0, 0, {{42, 0x7FFE, 0}}, kZero, {0, 0, 0xFF, 0xFE}, 0},
    };
    runTable(this, &OBCalcTestAccess::run, cases);
}

// The KX GBR-relative types count from "$G0", or "$G1" when there is no "$G0";
// with neither they are invalid in the link, as PT's SDA type without its base.
TEST_F(OBCalcTest, KxGbrBase) {
    // Covers both the direct form and the final form that reads the stack; each has to look for
    // the base. Runs first, while the model still has neither section.
    const std::vector<Case> missing = {
        {"DIR8BP without $G0", EM_KX, 0, kBE, 0, 0, {{7, 0x8010, 0}}, kOnes, kOnes, 3112},
        {"ABS8L without $G0", EM_KX, 0, kBE, 0, 0, {{128, 0x8010, 0}, {73, 0, 0}}, kOnes, kOnes, 3112},
    };
    runTable(this, &OBCalcTestAccess::run, missing);
    // "$G1" goes in alone first, which proves the fallback: 0x8010 - 0x8000 = 0x10.
    addSection("$G1", 0x8000);
    const std::vector<Case> g1 = {
        {"DIR8BP from $G1", EM_KX, 0, kBE, 0, 0, {{7, 0x8010, 0}}, kZero, {0x10, 0, 0, 0}, 0},
    };
    runTable(this, &OBCalcTestAccess::run, g1);
    // Both sections now exist with different addresses, so the result tells which one was used.
    // Type 9 gives (0x8010 - 0x8008) / 4 = 2; counting from "$G1" would give 4. Type 8 below the
    // base gives -4 / 2 = -2, which fails the unsigned range and writes 0xFE.
    addSection("$G0", 0x8008);
    const std::vector<Case> g0 = {
        {"DIR8L from $G0 first", EM_KX, 0, kBE, 0, 0, {{9, 0x8010, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"DIR8W below $G0", EM_KX, 0, kBE, 0, 0, {{8, 0x8004, 0}}, kZero, {0xFE, 0, 0, 0}, 2330},
    };
    runTable(this, &OBCalcTestAccess::run, g0);
}

// The short branch types add a fixed bias to the distance from P. Type 27 stores distance - 2 in
// three bits, so P + 2 to P + 9 fit: P + 9 writes 7, P + 10 gives 8, masked to 0, and P + 1 gives
// -1, masked to 7, the last two with 2330. Type 28 stores distance + 1, so P + 126 is the last
// that fits, and type 29 stores distance + 2.
TEST_F(OBCalcTest, PyTypes) {
    // Types 7, 8 and 9 cut a part out of the address without a range check: of 0x123456 the low 16
    // bits 0x3456 or the byte 0x12. Type 24 puts a signed 4-bit value in the high nibble, so -8
    // over 0x05 gives 0x85, and +8 writes the same byte but puts 2330. Type 26 shifts six bits by
    // two and keeps the low two.
    const std::vector<Case> cases = {
        {"DIR16", EM_PY, 0, kBE, 0, 0, {{1, 0x1234, 0}}, kZero, {0x12, 0x34, 0, 0}, 0},
        {"DIR24 little", EM_PY, 0, kLE, 0, 0, {{2, 0x123456, 0}}, kZero, {0x56, 0x34, 0x12, 0}, 0},
        {"DIR32", EM_PQ, 0, kBE, 0, 0, {{3, 1, 0}}, kZero, {0, 0, 0, 1}, 0},
        {"DIR_PCREL8", EM_PY, 0, kBE, 0x100, 0, {{4, 0x180, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR_PCREL16", EM_PY, 0, kBE, 0x100, 0, {{5, 0x180, 0}}, kZero, {0, 0x80, 0, 0}, 0},
        {"DIR8U", EM_PY, 0, kBE, 0, 0, {{6, 0xFF, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"DIR_LO16", EM_PY, 0, kBE, 0, 0, {{7, 0x123456, 0}}, kZero, {0x34, 0x56, 0, 0}, 0},
        {"DIR_HI8", EM_PY, 0, kBE, 0, 0, {{8, 0x123456, 0}}, kZero, {0x12, 0, 0, 0}, 0},
        {"DIR_HI16", EM_PY, 0, kBE, 0, 0, {{9, 0x12345678, 0}}, kZero, {0x12, 0x34, 0, 0}, 0},
        {"DIR8", EM_PY, 0, kBE, 0, 0, {{16, 0xFFFFFF80, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8S", EM_PY, 0, kBE, 0, 0, {{17, 0xFF, 0}}, kZero, {0xFF, 0, 0, 0}, 2330},
        {"DIR16U", EM_PY, 0, kBE, 0, 0, {{18, 0x10000, 0}}, kZero, {0, 0, 0, 0}, 2330},
        {"DIR16S", EM_PY, 0, kBE, 0, 0, {{19, 0x7FFF, 0}}, kZero, {0x7F, 0xFF, 0, 0}, 0},
        {"DIR20U", EM_PY, 0, kBE, 0, 0, {{20, 0x100000, 0}}, kZero, {0x10, 0, 0, 0}, 2330},
        {"DIR24U", EM_PY, 0, kBE, 0, 0, {{21, 0xFFFFFF, 0}}, kZero, {0xFF, 0xFF, 0xFF, 0}, 0},
        {"DIR3", EM_PY, 0, kBE, 0, 0, {{22, 0xF, 0}}, {0xF0, 0, 0, 0}, {0xF7, 0, 0, 0}, 0},
        {"DIR4S", EM_PY, 0, kBE, 0, 0, {{23, 0xFFFFFFF8, 0}}, kZero, {0x08, 0, 0, 0}, 0},
        {"DIR4SL4 -8 keeps the low nibble", EM_PY, 0, kBE, 0, 0, {{24, 0xFFFFFFF8, 0}}, {0x05, 0, 0, 0}, {0x85, 0, 0, 0}, 0},
        {"DIR4SL4 8 fails", EM_PY, 0, kBE, 0, 0, {{24, 8, 0}}, {0x05, 0, 0, 0}, {0x85, 0, 0, 0}, 2330},
        {"DIR6U", EM_PY, 0, kBE, 0, 0, {{25, 0x3F, 0}}, kZero, {0x3F, 0, 0, 0}, 0},
        {"DIR6UL2", EM_PY, 0, kBE, 0, 0, {{26, 0x3F, 0}}, {0x03, 0, 0, 0}, {0xFF, 0, 0, 0}, 0},
        {"DIR_PCREL3U P+9", EM_PY, 0, kBE, 0x100, 0, {{27, 0x109, 0}}, kZero, {0x07, 0, 0, 0}, 0},
        {"DIR_PCREL3U P+10", EM_PY, 0, kBE, 0x100, 0, {{27, 0x10A, 0}}, kZero, {0x00, 0, 0, 0}, 2330},
        {"DIR_PCREL3U P+1", EM_PY, 0, kBE, 0x100, 0, {{27, 0x101, 0}}, kZero, {0x07, 0, 0, 0}, 2330},
        {"DIR_PCREL8S1 P+126", EM_PY, 0, kBE, 0x100, 0, {{28, 0x100 + 126, 0}}, kZero, {0x7F, 0, 0, 0}, 0},
        {"DIR_PCREL8S1 P+127", EM_PY, 0, kBE, 0x100, 0, {{28, 0x100 + 127, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR_PCREL8S2", EM_PY, 0, kBE, 0x100, 0, {{29, 0x100, 0}}, kZero, {0x02, 0, 0, 0}, 0},
        {"ABS16", EM_PY, 0, kBE, 0, 0, {{128, 1, 0}, {65, 0, 0}}, kZero, {0, 1, 0, 0}, 0},
        {"ABS_HI8", EM_PY, 0, kBE, 0, 0, {{128, 0x120000, 0}, {72, 0, 0}}, kZero, {0x12, 0, 0, 0}, 0},
        {"ABS_PCREL3U", EM_PY, 0, kBE, 0x100, 0, {{128, 0x103, 0}, {91, 0, 0}}, kZero, {0x01, 0, 0, 0}, 0},
        {"ABS_PCREL8S2", EM_PY, 0, kBE, 0x100, 0, {{128, 0x101, 0}, {93, 0, 0}}, kZero, {0x03, 0, 0, 0}, 0},
        {"OPmod -7 by 2", EM_PY, 0, kBE, 0, 0, {{128, 0xFFFFFFF9, 0}, {128, 2, 0}, {148, 0, 0}, {67, 0, 0}}, kZero, kOnes, 0},
        {"OPmod by 0", EM_PY, 0, kBE, 0, 0, {{128, 7, 0}, {128, 0, 0}, {148, 0, 0}, {67, 0, 0}}, kOnes, kZero, 2331},
        {"OPshra by 33 shifts by 1", EM_PY, 0, kBE, 0, 0, {{128, 0xFFFFFFF0, 0}, {128, 33, 0}, {135, 0, 0}, {67, 0, 0}},
         kZero, {0xFF, 0xFF, 0xFF, 0xF8}, 0},
        {"OPxor OPnot", EM_PY, 0, kBE, 0, 0, {{128, 0xF0, 0}, {128, 0xFF, 0}, {146, 0, 0}, {147, 0, 0}, {67, 0, 0}},
         kZero, {0xFF, 0xFF, 0xFF, 0xF0}, 0},
        {"type 10 is unknown", EM_PY, 0, kBE, 0, 0, {{10, 0, 0}}, kOnes, kOnes, 3112},
    };
    // Right shifts differ from EM_KX and EM_WZ: the count is taken modulo 32, so -16 shifted by 33
    // is shifted by 1 and gives -8 (0xFFFFFFF8), not -1. The remainder takes the sign of the
    // dividend, so -7 by 2 gives -1.
    runTable(this, &OBCalcTestAccess::run, cases);
}

// Types 9 to 11 count from the byte before the field, where the opcode starts: with the field at
// 0x101, target 0x200 gives 0x100, and 0x80 gives -0x80, written as 0xFF80. Type 18 counts from
// the field itself and accepts distances 3 to 10 in three bits. A distance of 10 is stored as 10 &
// 7 = 2, so a real distance of 2 has to fail, or the two could not be told apart.
TEST_F(OBCalcTest, WzTypes) {
    // Scaled types check the range before scaling and still write the truncated quotient: 0x3FFFC
    // / 4 = 0xFFFF fits 16 bits, 0x40000 leaves 0 with 2330, and 6 leaves 1 with 2332. The
    // reversed types 16, 17, 80 and 81 store their bytes against the link's order, so 0x12345678
    // comes out as 78 56 34 12 in big-endian. For type 17 with 0x10001 the low half 0x0001 is kept
    // and reversed to 01 00.
    const std::vector<Case> cases = {
        {"DIR32 big", EM_WZ, 0, kBE, 0, 0, {{1, 0x12345678, 4}}, kZero, {0x12, 0x34, 0x56, 0x7C}, 0},
        {"DIR32 little", EM_WZ, 0, kLE, 0, 0, {{1, 0x12345678, 4}}, kZero, {0x7C, 0x56, 0x34, 0x12}, 0},
        {"DIR24S 0x7FFFFF", EM_WZ, 0, kBE, 0, 0, {{2, 0x7FFFFF, 0}}, kZero, {0x7F, 0xFF, 0xFF, 0}, 0},
        {"DIR24S little", EM_WZ, 0, kLE, 0, 0, {{2, 0x123456, 0}}, kOnes, {0x56, 0x34, 0x12, 0xFF}, 0},
        {"DIR24S 0x800000 fails", EM_WZ, 0, kBE, 0, 0, {{2, 0x800000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR16 65535", EM_WZ, 0, kBE, 0, 0, {{3, 0xFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16 -32768", EM_WZ, 0, kBE, 0, 0, {{3, 0xFFFF8000, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR16 65536 fails", EM_WZ, 0, kBE, 0, 0, {{3, 0x10000, 0}}, kOnes, {0, 0, 0xFF, 0xFF}, 2330},
        {"DIR16U -1 fails", EM_WZ, 0, kBE, 0, 0, {{4, 0, -1}}, kZero, {0xFF, 0xFF, 0, 0}, 2330},
        {"DIR16U little", EM_WZ, 0, kLE, 0, 0, {{4, 0x1234, 0}}, kZero, {0x34, 0x12, 0, 0}, 0},
        {"DIR16S 32768 fails", EM_WZ, 0, kBE, 0, 0, {{5, 0x8000, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR8 -128", EM_WZ, 0, kBE, 0, 0, {{6, 0xFFFFFF80, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"DIR8 256 fails", EM_WZ, 0, kBE, 0, 0, {{6, 0x100, 0}}, kZero, kZero, 2330},
        {"DIR8U 255", EM_WZ, 0, kBE, 0, 0, {{7, 0xFF, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"DIR8U -1 fails", EM_WZ, 0, kBE, 0, 0, {{7, 0xFFFFFFFF, 0}}, kZero, {0xFF, 0, 0, 0}, 2330},
        {"DIR8S 128 fails", EM_WZ, 0, kBE, 0, 0, {{8, 0x80, 0}}, kZero, {0x80, 0, 0, 0}, 2330},
        {"DIR24S_PCREL from the opcode byte", EM_WZ, 0, kBE, 0x100, 1, {{9, 0x200, 0}}, kZero, {0, 0, 0x01, 0}, 0},
        {"DIR16S_PCREL backwards", EM_WZ, 0, kBE, 0x100, 1, {{10, 0x80, 0}}, kZero, {0, 0xFF, 0x80, 0}, 0},
        {"DIR16S_PCREL little", EM_WZ, 0, kLE, 0x100, 1, {{10, 0x80, 0}}, kZero, {0, 0x80, 0xFF, 0}, 0},
        {"DIR8S_PCREL 127", EM_WZ, 0, kBE, 0x100, 1, {{11, 0x100 + 127, 0}}, kZero, {0, 0x7F, 0, 0}, 0},
        {"DIR8S_PCREL 128 fails", EM_WZ, 0, kBE, 0x100, 1, {{11, 0x100 + 128, 0}}, kZero, {0, 0x80, 0, 0}, 2330},
        {"DIR16UL 0x3FFFC", EM_WZ, 0, kBE, 0, 0, {{12, 0x3FFFC, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16UL 0x40000 fails", EM_WZ, 0, kBE, 0, 0, {{12, 0x40000, 0}}, kOnes, {0, 0, 0xFF, 0xFF}, 2330},
        {"DIR16UL 6 is misaligned", EM_WZ, 0, kBE, 0, 0, {{12, 6, 0}}, kZero, {0, 0x01, 0, 0}, 2332},
        {"DIR16UW 0x1FFFE", EM_WZ, 0, kBE, 0, 0, {{13, 0x1FFFE, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16UW 0x20000 fails", EM_WZ, 0, kBE, 0, 0, {{13, 0x20000, 0}}, kZero, kZero, 2330},
        {"DIR8UL 1024 fails", EM_WZ, 0, kBE, 0, 0, {{14, 1024, 0}}, kOnes, {0, 0xFF, 0xFF, 0xFF}, 2330},
        {"DIR8UL 1022 is misaligned, writes 255", EM_WZ, 0, kBE, 0, 0, {{14, 1022, 0}}, kZero, {0xFF, 0, 0, 0}, 2332},
        {"DIR8UW 510", EM_WZ, 0, kBE, 0, 0, {{15, 510, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"DIR8UW 3 is odd", EM_WZ, 0, kBE, 0, 0, {{15, 3, 0}}, kZero, {0x01, 0, 0, 0}, 2332},
        {"DIR32_REV big", EM_WZ, 0, kBE, 0, 0, {{16, 0x12345678, 0}}, kZero, {0x78, 0x56, 0x34, 0x12}, 0},
        {"DIR32_REV little", EM_WZ, 0, kLE, 0, 0, {{16, 0x12345678, 0}}, kZero, {0x12, 0x34, 0x56, 0x78}, 0},
        {"DIR16_REV", EM_WZ, 0, kBE, 0, 0, {{17, 0x1234, 0}}, kZero, {0x34, 0x12, 0, 0}, 0},
        {"DIR16_REV -1", EM_WZ, 0, kBE, 0, 0, {{17, 0xFFFFFFFF, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"DIR16_REV 65536 fails", EM_WZ, 0, kBE, 0, 0, {{17, 0x10001, 0}}, kZero, {0x01, 0, 0, 0}, 2330},
        {"DIR3U_PCREL 10 keeps the high bits", EM_WZ, 0, kBE, 0x100, 0, {{18, 0x10A, 0}}, {0xF8, 0, 0, 0},
         {0xFA, 0, 0, 0}, 0},
        {"DIR3U_PCREL 3", EM_WZ, 0, kBE, 0x100, 1, {{18, 0x104, 0}}, kZero, {0, 0x03, 0, 0}, 0},
        {"DIR3U_PCREL 11 fails", EM_WZ, 0, kBE, 0x100, 0, {{18, 0x10B, 0}}, {0xF8, 0, 0, 0}, {0xFB, 0, 0, 0}, 2330},
        {"DIR3U_PCREL 2 fails", EM_WZ, 0, kBE, 0x100, 0, {{18, 0x102, 0}}, kZero, {0x02, 0, 0, 0}, 2330},
        {"ABS32", EM_WZ, 0, kBE, 0, 0, {{128, 0x100, 2}, {65, 0, 0}}, kZero, {0, 0, 0x01, 0x02}, 0},
        {"ABS24S", EM_WZ, 0, kBE, 0, 0, {{128, 0xFF800000, 0}, {66, 0, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"ABS16 -32769 fails", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFF7FFF, 0}, {67, 0, 0}}, kZero, {0x7F, 0xFF, 0, 0}, 2330},
        {"ABS16U", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFF, 0}, {68, 0, 0}}, kZero, {0xFF, 0xFF, 0, 0}, 0},
        {"ABS16S: x - y", EM_WZ, 0, kBE, 0, 0, {{128, 0x100, 0}, {128, 0x80, 0}, {131, 0, 0}, {69, 0, 0}}, kZero,
         {0x00, 0x80, 0, 0}, 0},
        {"ABS16S: x - y below -32768", EM_WZ, 0, kBE, 0, 0, {{128, 0, 0}, {128, 0x9000, 0}, {131, 0, 0}, {69, 0, 0}},
         kZero, {0x70, 0x00, 0, 0}, 2330},
        {"ABS8 255", EM_WZ, 0, kBE, 0, 0, {{128, 0xFF, 0}, {70, 0, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"ABS8U 256 fails", EM_WZ, 0, kBE, 0, 0, {{128, 0x100, 0}, {71, 0, 0}}, kZero, kZero, 2330},
        {"ABS8S -129 fails", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFFFF7F, 0}, {72, 0, 0}}, kZero, {0x7F, 0, 0, 0}, 2330},
        {"ABS24S_PCREL", EM_WZ, 0, kBE, 0x100, 1, {{128, 0x100, 0}, {73, 0, 0}}, kZero, {0, 0, 0, 0}, 0},
        {"ABS16S_PCREL", EM_WZ, 0, kBE, 0x100, 1, {{128, 0x110, 0}, {74, 0, 0}}, kZero, {0, 0, 0x10, 0}, 0},
        {"ABS8S_PCREL -129 fails", EM_WZ, 0, kBE, 0x100, 1, {{128, 0x100 - 129, 0}, {75, 0, 0}}, kZero,
         {0, 0x7F, 0, 0}, 2330},
        {"ABS16UL", EM_WZ, 0, kBE, 0, 0, {{128, 8, 0}, {76, 0, 0}}, kZero, {0, 0x02, 0, 0}, 0},
        {"ABS16UW odd", EM_WZ, 0, kBE, 0, 0, {{128, 9, 0}, {77, 0, 0}}, kZero, {0, 0x04, 0, 0}, 2332},
        {"ABS8UL", EM_WZ, 0, kBE, 0, 0, {{128, 0x3FC, 0}, {78, 0, 0}}, kZero, {0xFF, 0, 0, 0}, 0},
        {"ABS8UW 512 fails", EM_WZ, 0, kBE, 0, 0, {{128, 512, 0}, {79, 0, 0}}, kOnes, {0, 0xFF, 0xFF, 0xFF}, 2330},
        {"ABS32_REV", EM_WZ, 0, kBE, 0, 0, {{128, 0x01020304, 0}, {80, 0, 0}}, kZero, {0x04, 0x03, 0x02, 0x01}, 0},
        {"ABS16_REV", EM_WZ, 0, kBE, 0, 0, {{128, 0xABCD, 0}, {81, 0, 0}}, kZero, {0xCD, 0xAB, 0, 0}, 0},
        {"ABS3U_PCREL", EM_WZ, 0, kBE, 0x100, 0, {{128, 0x107, 0}, {82, 0, 0}}, kZero, {0x07, 0, 0, 0}, 0},
        {"OPshla by 32 gives 0", EM_WZ, 0, kBE, 0, 0, {{128, 1, 0}, {128, 32, 0}, {134, 0, 0}, {65, 0, 0}}, kOnes,
         kZero, 0},
        {"OPshla by -1 gives 0", EM_WZ, 0, kBE, 0, 0, {{128, 1, 0}, {128, 0xFFFFFFFF, 0}, {134, 0, 0}, {65, 0, 0}},
         kOnes, kZero, 0},
        {"OPshra of -8 by 40 gives -1", EM_WZ, 0, kBE, 0, 0,
         {{128, 0xFFFFFFF8, 0}, {128, 40, 0}, {135, 0, 0}, {65, 0, 0}}, kZero, kOnes, 0},
        {"OPshra of -8 by 2", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFFFFF8, 0}, {128, 2, 0}, {135, 0, 0}, {65, 0, 0}},
         kZero, {0xFF, 0xFF, 0xFF, 0xFE}, 0},
        {"OPmod by 0 writes 0", EM_WZ, 0, kBE, 0, 0, {{128, 7, 0}, {128, 0, 0}, {148, 0, 0}, {65, 0, 0}}, kOnes,
         kZero, 2331},
        {"OPmod -7 by 2", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFFFFF9, 0}, {128, 2, 0}, {148, 0, 0}, {65, 0, 0}}, kZero,
         kOnes, 0},
        {"OPmod of -2^31 by -1", EM_WZ, 0, kBE, 0, 0,
         {{128, 0x80000000, 0}, {128, 0xFFFFFFFF, 0}, {148, 0, 0}, {65, 0, 0}}, kOnes, kZero, 0},
        {"OPdiv of -2^31 by -1", EM_WZ, 0, kBE, 0, 0,
         {{128, 0x80000000, 0}, {128, 0xFFFFFFFF, 0}, {133, 0, 0}, {65, 0, 0}}, kZero, {0x80, 0, 0, 0}, 0},
        {"OPdiv -7 by 2 truncates", EM_WZ, 0, kBE, 0, 0, {{128, 0xFFFFFFF9, 0}, {128, 2, 0}, {133, 0, 0}, {65, 0, 0}},
         kZero, {0xFF, 0xFF, 0xFF, 0xFD}, 0},
        {"OPdiv by 0", EM_WZ, 0, kBE, 0, 0, {{128, 7, 0}, {128, 0, 0}, {133, 0, 0}, {65, 0, 0}}, kOnes, kZero, 2331},
        {"OPneg OPmul OPadd", EM_WZ, 0, kBE, 0, 0,
         {{128, 3, 0}, {129, 0, 0}, {128, 5, 0}, {132, 0, 0}, {128, 16, 0}, {130, 0, 0}, {65, 0, 0}}, kZero,
         {0, 0, 0, 0x01}, 0},
        {"OPand OPor OPxor OPnot", EM_WZ, 0, kBE, 0, 0,
         {{128, 0xF0, 0}, {128, 0x3C, 0}, {144, 0, 0}, {128, 1, 0}, {145, 0, 0}, {128, 0xFF, 0}, {146, 0, 0},
          {147, 0, 0}, {65, 0, 0}},
         kZero, {0xFF, 0xFF, 0xFF, 0x31}, 0},
        {"OPhword (137) is not a WZ type", EM_WZ, 0, kBE, 0, 0, {{128, 1, 0}, {137, 0, 0}, {65, 0, 0}}, kOnes, kOnes,
         3112},
        {"type 200 is unknown", EM_WZ, 0, kBE, 0, 0, {{200, 1, 0}}, kOnes, kOnes, 3112},
        {"type 19 is unknown", EM_WZ, 0, kBE, 0, 0, {{19, 1, 0}}, kOnes, kOnes, 3112},
        {"NONE writes nothing", EM_WZ, 0, kBE, 0, 0, {{0, 1, 0}}, kOnes, kOnes, 0},
    };
    // -2^31 divided by -1 overflows a signed 32-bit integer, which is undefined in C++, so the
    // rows pin the results: quotient 0x80000000 and remainder 0, without a message. A left shift
    // by -1 gives 0 like one by 32. The long bitwise row goes 0xF0 & 0x3C = 0x30, | 1 = 0x31, ^
    // 0xFF = 0xCE, and its complement is 0xFFFFFF31. Code 137, valid on EM_KX, is rejected here.
    runTable(this, &OBCalcTestAccess::run, cases);
}

// Where a family's final types are its direct types read from the stack (code +
// 64), each final type on SYM x writes what its direct type writes on x, with the
// same message, for values on both sides of every range and both byte orders.
TEST_F(OBCalcTest, FinalTypesMatchTheirDirectTypes) {
    // One inclusive run of direct type codes; a machine whose codes have a gap is listed twice, as
    // EM_PY is.
    struct Family {
        uint16_t m_machine;
        uint8_t m_low, m_high;  // the direct types
    };
    const Family families[] = {{EM_VN3, 1, 44}, {EM_PY, 1, 9}, {EM_PY, 16, 29}, {EM_WZ, 1, 18}};
    // Chosen around the limits of the fields: 0xFF and 0x100 for 8 bits, 0xFFFF and 0x10000 for
    // 16, 0xFFFF7FFF for -32769. The odd ones also reach the alignment checks.
    const uint32_t values[] = {1,       0x80,     0xFF,      0x100,      0x204,      0x8000,     0xFFFF,
                               0x10000, 0x3FFFC,  0x800000,  0x1000000,  0xFFFFFFFF, 0xFFFF7FFF, 0x0FFFFFAB};
    int compared = 0;
    for (const Family& f : families)
        for (int type = f.m_low; type <= f.m_high; ++type) {
            const OBRelocFamily* family = ob_relocFamily(f.m_machine);
            // A type lacking either form is passed over, so the loop alone would also succeed if
            // the lookups found nothing. The count at the end guards against that.
            if (!ob_findRecipe(*family, static_cast<uint8_t>(type), 0) ||
                !ob_findRecipe(*family, static_cast<uint8_t>(type + 64), 0))
                continue;
            for (uint8_t order : {kLE, kBE})
                for (uint32_t v : values) {
                    // Five bytes with the field at offset 1 leave a byte in front of it, and the
                    // alternating pattern makes a stray write or a lost neighbouring bit show up.
                    // The expected bytes stay empty because the two runs are compared with each
                    // other and not with the row.
                    Case direct{"direct", f.m_machine, 0, order, 0x100, 1, {{static_cast<uint8_t>(type), v, 0}},
                                {0x5A, 0xA5, 0x5A, 0xA5, 0x5A}, {}, 0};
                    Case final = direct;
                    // Code 128 pushes v and the final type takes it off, which should equal the
                    // direct type on v. The name final is an ordinary identifier here; C++
                    // reserves it in class and virtual function declarations only.
                    final.m_terms = {{128, v, 0}, {static_cast<uint8_t>(type + 64), 0, 0}};
                    std::string m1, m2;
                    std::vector<uint8_t> a = run(direct, m1);
                    // Both runs have to start from the same message state, or an error left by the
                    // first could make m2 differ from m1 for a reason other than the type.
                    CMMessage::instance().reset();
                    CMMessage::instance().setErrorStop(0);
                    std::vector<uint8_t> b = run(final, m2);
                    CMMessage::instance().reset();
                    CMMessage::instance().setErrorStop(0);
                    EXPECT_EQ(a, b) << f.m_machine << " type " << type << " value " << std::hex << v;
                    EXPECT_EQ(m1, m2) << f.m_machine << " type " << type << " value " << std::hex << v;
                    ++compared;
                }
        }
    // The ranges hold 44 + 9 + 14 + 18 = 85 types, times 2 orders and 14 values, 2380 comparisons
    // in full. The limit leaves room for 13 skipped types (72 * 28 = 2016) but not for 14 (1988),
    // so losing the EM_WZ range would be noticed.
    EXPECT_GT(compared, 2000);
}

// Which codes each family knows, as its type lists give them.
TEST_F(OBCalcTest, EveryFamilyKnowsExactlyItsTypes) {
    // Both ends are included, so {33, 42} stands for ten codes.
    struct Range {
        uint8_t m_low, m_high;
    };
    struct Family {
        uint16_t m_machine;
        std::vector<Range> m_known;
    };
    const std::vector<Family> families = {
        {EM_KX, {{1, 9}, {33, 58}, {65, 73}, {97, 122}}},
        {EM_VN3, {{1, 44}, {65, 108}}},
        {EM_PT, {{33, 42}, {160, 170}, {208, 218}}},
        {EM_PY, {{1, 9}, {16, 29}, {65, 73}, {80, 93}}},
        {EM_WZ, {{1, 18}, {65, 82}}},
    };
    for (const Family& f : families)
        for (int type = 1; type < 128; ++type) {
            bool known = false;
            for (const Range& r : f.m_known) known = known || (type >= r.m_low && type <= r.m_high);
            // Looked up with flags 0. A code that gains or loses a recipe in this range has to be
            // changed in the table above too.
            const OBRelocRecipe* recipe = ob_findRecipe(*ob_relocFamily(f.m_machine), static_cast<uint8_t>(type), 0);
            EXPECT_EQ(recipe != nullptr, known) << f.m_machine << " type " << type;
            if (recipe) {
                EXPECT_GE(recipe->m_size, 1) << type;
                // The field, shifted into place, must end within the bytes the recipe reads and
                // writes: six bits at bit 10 need at least two bytes, as 6 + 10 = 16.
                EXPECT_LE(recipe->m_width + recipe->m_shift, 8u * recipe->m_size) << type;
            }
        }
}
}  // namespace

// The WZ codec: every form of its table decodes to its record and text and
// encodes back to the same bytes; unknown or cut code is no instruction; the
// field conversions, the encoder's refusals and the dumps.
#include <cstring>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_chgob_wz.h"

namespace {
class OTCodecWZTest : public RBTest {
protected:
    PSDTBL_WZ_EA ea[3]{};
    PSDTBL_WZ record{};
    // Must run before each use of the record. Assigning a fresh record also wipes its operand
    // pointers, so they are attached again afterwards, all three whatever the operand count will
    // be.
    void clear() {
        std::memset(ea, 0, sizeof ea);
        record = PSDTBL_WZ{};
        for (int k = 0; k < 3; ++k) record.wz_ea[k] = &ea[k];
    }
};

TEST_F(OTCodecWZTest, EveryFormRoundTrips) {
    // The bytes of an instruction, the table index of its form and its text. The pairs with the
    // same index and different bytes show one form with several field values, such as #5 and #-5
    // from the bytes 0x05 and 0xFB.
    const struct {
        std::vector<uint8_t> code;
        int16_t pattern;
        const char* text;
    } cases[] = {
        {{0x00}, 3, "BRK       "},
        {{0x09}, 4, "BRA.S     #9:3"},   // field 1 is a distance of 9
        {{0x0D}, 4, "BRA.S     #5:3"},
        {{0x81, 0x9A}, 42, "MOV.B     R2,7:5[R1]"},
        {{0x80, 0x00}, 42, "MOV.B     R0,0:5[R0]"},
        {{0xCF, 0x34}, 44, "MOV.B     R3,R4"},
        {{0x71, 0x11, 0x05}, 124, "ADD       #5:8,R1"},
        {{0x71, 0x11, 0xFB}, 124, "ADD       #-5:8,R1"},
        {{0x71, 0x12, 0x05}, 125, "ADD       #5:8,R1,R2"},
        {{0xFD, 0x70, 0x23, 0x78, 0x56, 0x34, 0x12}, 816, "ADC       #305419896:32,R3"},
    };
    // One codec serves all cases and keeps the index of the last form found, so each lookup must
    // replace what the case before left.
    OTOCChangeObjWZ codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clear();
        // A successful lookup returns the instruction's length. It comes first because the
        // decoding is given no form: the codec remembers the one just found.
        ASSERT_EQ(codec.lookupPattern(c.code.data(), static_cast<uint32_t>(c.code.size())), c.code.size());
        EXPECT_EQ(codec.m_sPatIdx, c.pattern);
        codec.objectToPsdtbl(c.code.data(), &record);
        char text[128];
        codec.makeText(&record, text);
        EXPECT_STREQ(text, c.text);
        // Now the other way: the form is chosen from the record alone and must be the same one,
        // though the bytes are not passed.
        codec.searchPattbl(&record);
        EXPECT_EQ(codec.m_sPatIdx, c.pattern);
        // Filled with 0xEE so that a byte the encoder fails to write shows up in the comparison.
        std::vector<uint8_t> out(c.code.size(), 0xEE);
        codec.psdtblToObject(&record, out.data());
        EXPECT_EQ(out, c.code);
    }
    // The two-operand ADD writes its register into both halves.
    clear();
    record.wz_op = WZOP_ADD;
    record.wz_eacnt = 2;
    // An immediate of -1 and register 6. The value becomes the byte 0xFF and the register fills
    // both halves of the second byte, giving 0x66. The three-operand form, index 125, holds two
    // different registers there.
    ea[0].wz_type = 7, ea[0].wz_sval = -1;
    ea[1].wz_type = 16, ea[1].wz_reg = 6;
    codec.searchPattbl(&record);
    EXPECT_EQ(codec.m_sPatIdx, 124);
    uint8_t out[3];
    codec.psdtblToObject(&record, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0x71, 0x66, 0xFF}));
    // A distance of 9 is written as 1 and left as 1 in the record.
    clear();
    record.wz_op = WZOP_BRA, record.wz_size = 1, record.wz_eacnt = 1;
    // Three bits hold the distance: 5 is stored as it is, as in 0x0D, while 9 keeps only its low
    // bits, 9 - 8 = 1, as in 0x09.
    ea[0].wz_type = 32, ea[0].wz_disp = 9;
    codec.searchPattbl(&record);
    codec.psdtblToObject(&record, out);
    EXPECT_EQ(out[0], 0x09);
    // Encoding changes the record, so its distance can't be read back as 9 afterwards.
    EXPECT_EQ(ea[0].wz_disp, 1u);
}

TEST_F(OTCodecWZTest, UnknownAndCutCode) {
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        // The number of bytes the lookup may use. In the last case the vector holds a byte but
        // none is offered.
        uint32_t available;
        int16_t pattern;  // left set when the form was found
    } cases[] = {
        {"no form under the root's nibble", {0x45, 0x00}, 2, -1},
        {"no form in the nibble's list", {0x01}, 1, -1},
        {"no form at the deeper byte", {0xFD, 0x71, 0x20, 0, 0, 0, 0}, 7, -1},
        {"a test beyond the bytes", {0xFD, 0x70}, 2, -1},
        {"longer than the bytes", {0x71, 0x11}, 2, 124},
        {"the alternative longer than the bytes", {0x71, 0x12}, 2, 125},
        {"no bytes", {0x00}, 0, -1},
    };
    OTOCChangeObjWZ codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xFFFF stands for no instruction in all cases. The index tells the two kinds of failure
        // apart: -1 when no form fits, the form's index when it fits but is cut short. The last
        // case follows one that left 125, so it also shows that the index is reset.
        EXPECT_EQ(codec.lookupPattern(c.code.data(), c.available), 0xFFFF);
        EXPECT_EQ(codec.m_sPatIdx, c.pattern);
    }
}

TEST_F(OTCodecWZTest, Fields) {
    // 16-, 24- and 32-bit fields hold their values little-endian.
    const uint8_t wide[] = {0x12, 0x34, 0x56, 0x78};
    // In a field the first number is the byte counted from 1, then come the first bit and the
    // width. The bytes 12 34 therefore read as 0x3412.
    EXPECT_EQ(OTOCChangeObjWZ::getUImm(wide, WZ_FLD{1, 0, 16}), 0x3412u);
    EXPECT_EQ(OTOCChangeObjWZ::getUImm(wide, WZ_FLD{1, 0, 24}), 0x563412u);
    EXPECT_EQ(OTOCChangeObjWZ::getUImm(wide, WZ_FLD{1, 0, 32}), 0x78563412u);
    const uint8_t negative[] = {0x00, 0x80};
    // The bytes 00 80 make 0x8000, which as a signed 16-bit value is -32768.
    EXPECT_EQ(OTOCChangeObjWZ::getSImm(negative, WZ_FLD{1, 0, 16}), -32768);
    uint8_t out[4] = {};
    OTOCChangeObjWZ::setDisp(out, WZ_FLD{1, 0, 16}, 0, 0x20);
    EXPECT_EQ(out[0], 0x20);
    EXPECT_EQ(out[1], 0x00);
    // A field across bytes, read and written most significant bit first.
    const uint8_t split[] = {0x07, 0xC0};
    // Bits count from the most significant one. 0x07C0 is 00000111 11000000, and the five bits
    // from bit 5 on are all ones, 0x1F.
    EXPECT_EQ(OTOCChangeObjWZ::getBits(split, WZ_FLD{1, 5, 5}), 0x1Fu);
    // The two split displacements.
    const struct {
        // How a five-bit displacement is spread over a byte. Pattern 1 puts its top bit in bit 7
        // and the other four in the low half: 0x1F gives 0x8F. Pattern 2 puts the upper four in
        // the high half and the lowest in bit 0: 0x1E gives 0xF0.
        uint8_t pattern;
        uint32_t value;
        uint32_t raw;
    } splits[] = {{1, 0x1F, 0x8F}, {1, 0x10, 0x80}, {1, 0x05, 0x05}, {2, 0x1F, 0xF1}, {2, 0x01, 0x01}, {2, 0x1E, 0xF0}};
    for (const auto& s : splits) {
        SCOPED_TRACE(std::to_string(s.pattern) + ":" + std::to_string(s.value));
        uint8_t code[1] = {0};
        OTOCChangeObjWZ::setDisp(code, WZ_FLD{1, 0, 8}, s.pattern, s.value);
        EXPECT_EQ(code[0], s.raw);
        EXPECT_EQ(OTOCChangeObjWZ::getDisp(code, WZ_FLD{1, 0, 8}, s.pattern), s.value);
    }
    // A pattern number other than those used above has no layout, so the conversion must report
    // it.
    auto [printed, ended] = runCaptured([] {
        uint8_t code[1] = {0};
        OTOCChangeObjWZ::setDisp(code, WZ_FLD{1, 0, 8}, 3, 1);
    });
    EXPECT_NE(printed.find("illigal EA pattern"), std::string::npos) << printed;
}

TEST_F(OTCodecWZTest, EncoderRefusals) {
    const struct {
        const char* name;
        uint8_t op, size, count;
        const char* text;
    } cases[] = {
        {"no candidate of the size", WZOP_MOV, 5, 2, "tblno is invalid"},
        {"no candidate of the operands", WZOP_ADC, 0, 1, "tblno is invalid"},
        {"an operation past the table", 129, 0, 0, "operation is invalid"},
        {"four operands", WZOP_ADD, 0, 4, "EA count is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        record.wz_op = c.op, record.wz_size = c.size, record.wz_eacnt = c.count;
        ea[0].wz_type = 16, ea[1].wz_type = 16;
        OTOCChangeObjWZ codec;
        // Preset to other values, so that the -1 expected below proves that a refusal clears both
        // indexes and leaves no form of an earlier search behind.
        codec.m_sPatIdx = 3, codec.m_sEaIdx = 0;
        // The record is refused while its form is searched, so nothing is ever encoded from it.
        auto [printed, ended] = runCaptured([&] { codec.searchPattbl(&record); });
        EXPECT_NE(printed.find("9300"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
        EXPECT_EQ(codec.m_sPatIdx, -1);
        EXPECT_EQ(codec.m_sEaIdx, -1);
    }
}

TEST_F(OTCodecWZTest, TextAndDumps) {
    OTOCChangeObjWZ codec;
    // An operand: its kind and the fields its text uses.
    auto op = [](uint8_t type, uint8_t reg = 0, uint32_t disp = 0, uint8_t memex = 0) {
        PSDTBL_WZ_EA e{};
        e.wz_type = type, e.wz_reg = e.wz_reg2 = e.wz_creg = e.wz_flag = reg, e.wz_disp = disp, e.wz_memex = memex;
        return e;
    };
    const struct {
        uint8_t op, size, count;
        std::vector<PSDTBL_WZ_EA> operands;
        const char* text;
    } cases[] = {
        {WZOP_MOV, 5, 3, {op(16, 1), op(23, 2), op(23, 3)}, "MOV.L     R1,[R2,R3]"},
        {72, 0, 0, {}, "NOP       "},
        {WZOP_MOV, 2, 2, {op(17, 4, 0, 2), op(16, 5)}, "MOV.B     [R4].UB,R5"},
        {66, 0, 2, {op(24, 10), op(16, 7)}, "MVFC      ISP,R7"},
        {39, 0, 1, {op(25, 8)}, "CLRPSW    I"},
        {WZOP_MOV, 3, 2, {op(20, 1, 0x40, 3), op(16, 2)}, "MOV.W     64:16[R1].W,R2"},
        {WZOP_MOV, 5, 2, {op(21, 3), op(22, 4)}, "MOV.L     [R3+],[-R4]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clear();
        record.wz_op = c.op, record.wz_size = c.size, record.wz_eacnt = c.count;
        // Copies into the fixture's operands, to which the record already points. Those beyond the
        // list stay zero from clear().
        for (size_t k = 0; k < c.operands.size(); ++k) ea[k] = c.operands[k];
        char text[128];
        codec.makeText(&record, text);
        EXPECT_STREQ(text, c.text);
    }
    // Before any lookup the index is -1, and the dump must stop after printing it, as there is no
    // table entry to show.
    auto [none, ended] = runCaptured([&] { codec.dumpPat(); });
    EXPECT_EQ(none, "========== m_tWz_pat Dump ==========\n  m_sPatIdx = -1\n");
    const uint8_t add[] = {0x71, 0x12, 0x05};
    ASSERT_EQ(codec.lookupPattern(add, 3), 3);
    auto [pat, patEnded] = runCaptured([&] { codec.dumpPat(); });
    // The 125 above the line is the codec's index. The m_sPatIdx below it is a field of the table
    // entry itself, -1 here.
    EXPECT_EQ(pat,
              "========== m_tWz_pat Dump ==========\n  m_sPatIdx = 125\n------------------------------------\n"
              "    m_ubytName   = 0x2\n    m_ubytOpSize = 0x3\n    m_sPatIdx    = -1\n    m_sEaIdx     = 4\n"
              "    m_pubytOpTbl = 0x710000\n");
    auto [eaText, eaEnded] = runCaptured([&] { codec.dumpEa(); });
    EXPECT_NE(eaText.find("========== m_tWz_ea Dump ===========\n  m_sEaIdx = 4\n"), std::string::npos) << eaText;
    EXPECT_NE(eaText.find("     <<< EA3 >>>\n       ubytEaType   = 16\n       ptDt         = 2 - 4 - 4\n"
                          "       ptDsp        = 0 - 0 - 0\n       ubytEaSetPtn = 0\n"),
              std::string::npos)
        << eaText;
    // The first operand of this form is an immediate. Its byte is 0x05, at position 2 counted from
    // 0, and 0xFF says that there is no displacement.
    EXPECT_EQ(codec.getEa1DtPos(), 2);
    EXPECT_EQ(codec.getEa1DspPos(), 0xFF);
}
}  // namespace

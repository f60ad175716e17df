// The link-time optimizer's service layer and the checks its $iop reader
// applies to an information image before any block is read.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTReaderTest : public RBTest {
protected:
    // Runs f; what was printed (a message that ends the run prints the store at
    // once) and whether the run ended.
};

TEST_F(OTReaderTest, BigEndianCursors) {
    const uint8_t bytes[] = {0x01, 0x02, 0x80, 0x00, 0x00, 0x01};
    const uint8_t* cursor = bytes;
    EXPECT_EQ(in_IOP_Get2(&cursor), 258u);
    EXPECT_EQ(in_IOP_Get4(&cursor), 0x80000001u);
    EXPECT_EQ(cursor, bytes + 6);
    uint8_t out[4] = {9, 9, 9, 9};
    uint8_t* put = out;
    in_IOP_Put4(&put, 1);
    EXPECT_EQ(std::memcmp(out, "\0\0\0\1", 4), 0);
    EXPECT_EQ(put, out + 4);
}

// Each field of a record read by the cursors in turn, the first byte the
// highest: fields whose every byte differs, whose high bits are set, and
// which lie at odd places of the image.
TEST_F(OTReaderTest, CursorsReadEachFieldFromItsHighestByte) {
    const uint8_t bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0xFE, 0xDC, 0x9A, 0x80, 0x01,
                             0xFF, 0x00, 0x00, 0x7F, 0xA5, 0x5A, 0xC3, 0x3C, 0x01};
    const struct Field {
        int width;
        uint32_t value;
    } fields[] = {{2, 0x0012}, {4, 0x345678FE}, {2, 0xDC9A}, {4, 0x8001FF00}, {2, 0x007F}, {4, 0xA55AC33C}};
    const uint8_t* cursor = bytes;
    for (const Field& f : fields) {
        const uint8_t* at = cursor;
        EXPECT_EQ(f.width == 4 ? in_IOP_Get4(&cursor) : in_IOP_Get2(&cursor), f.value) << "at " << at - bytes;
        EXPECT_EQ(cursor, at + f.width);
    }
    EXPECT_EQ(*cursor, 0x01);
}

TEST_F(OTReaderTest, AllocatorCountsEveryRequest) {
    oc_usedSize() = 0;
    void* a = oc_maketbl(100, 1);
    void* b = oc_maketbl(28, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<const uint8_t*>(a)[99], 0);
    EXPECT_EQ(oc_usedSize(), 128u);
    std::free(a);
    std::free(b);
    auto zero = runCaptured([] { oc_maketbl(0, 1); });
    EXPECT_TRUE(zero.second);
    EXPECT_NE(withDamageReason(zero.first).find("(8921)"), std::string::npos);
    auto mode = runCaptured([] { oc_maketbl(16, 2); });
    EXPECT_TRUE(mode.second);
    EXPECT_NE(withDamageReason(mode.first).find("invalid parameter"), std::string::npos);
    oc_usedSize() = 0;
}

// A header, a string block of "ab", a module block of 32 bytes and the table.
std::vector<uint8_t> image(uint16_t entrySize = 10) {
    std::vector<uint8_t> b(16, 0);
    b[0] = 0x7F, b[1] = 'O', b[2] = 'P', b[3] = 'T', b[4] = 4, b[5] = 1;
    auto put4 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    b.insert(b.end(), {'a', 'b', 0, 0});  // strings at 16
    b.resize(52, 0);                       // module block at 20
    uint32_t table = static_cast<uint32_t>(b.size());
    b.resize(table + 2u * entrySize, 0);
    b[6] = static_cast<uint8_t>(entrySize >> 8), b[7] = static_cast<uint8_t>(entrySize);
    put4(8, table);
    put4(12, 2);
    b[table] = 0xFF, b[table + 1] = 0x01;
    put4(table + 2, 16);
    put4(table + 6, 4);
    b[table + entrySize] = 0xFF, b[table + entrySize + 1] = 0x00;
    put4(table + entrySize + 2, 20);
    put4(table + entrySize + 6, 32);
    return b;
}

// Each case changes the image; the message (an empty text: none) that the
// header check and the table build end with.
TEST_F(OTReaderTest, ImageChecks) {
    struct Case {
        const char* m_name;
        std::function<void(std::vector<uint8_t>&)> m_change;
        const char* m_message;
    } cases[] = {
        {"sound", [](std::vector<uint8_t>&) {}, ""},
        {"entries longer than 10", [](std::vector<uint8_t>& b) { b = image(14); }, ""},
        {"no entries", [](std::vector<uint8_t>& b) { b[15] = 0; }, ""},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(12); }, "minimum size of addition information header"},
        {"magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }, "Bad Magic Number"},
        {"version 2", [](std::vector<uint8_t>& b) { b[4] = 2; }, "version number in the IOP header part is unjust."},
        {"language 0", [](std::vector<uint8_t>& b) { b[5] = 0; }, "Illegal Language of IOP information header part."},
        {"language 4", [](std::vector<uint8_t>& b) { b[5] = 4; }, "Illegal Language of IOP information header part."},
        {"table past the image", [](std::vector<uint8_t>& b) { b[15] = 3; }, "termination position of the IOP"},
        {"marker", [](std::vector<uint8_t>& b) { b[52] = 0xFE; }, "block header value (0xFF) is unjust."},
        {"kind 0x13", [](std::vector<uint8_t>& b) { b[53] = 0x13; }, "L3004"},
        {"block of size 0", [](std::vector<uint8_t>& b) { b[61] = 0; }, "head position and the termination position contradict."},
        {"block past the end", [](std::vector<uint8_t>& b) { b[61] = 0x40; }, "head position and the termination position contradict."},
        {"block offset past the end", [](std::vector<uint8_t>& b) { b[57] = 0xF0; }, "head position and the termination position contradict."},
    };
    for (const Case& c : cases) {
        OBObjectFile unit(0);
        unit.m_information = image();
        c.m_change(unit.m_information);
        const uint8_t* start = unit.m_information.data();
        const uint8_t* end = start + unit.m_information.size();
        in_resetReaderState(ot_testPassContext());
        int result = 0;
        auto [printed, ended] = runCaptured([&] {
            result = in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end);
            if (result == 0) result = in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end);
        });
        if (!*c.m_message) {
            EXPECT_FALSE(ended) << c.m_name << ": " << printed;
            EXPECT_EQ(result, 0) << c.m_name;
        } else {
            EXPECT_TRUE(ended) << c.m_name;
            EXPECT_NE(withDamageReason(printed).find(c.m_message), std::string::npos) << c.m_name << ": " << printed;
        }
    }
}

TEST_F(OTReaderTest, StringBlockAndStrings) {
    OBObjectFile unit(0);
    unit.m_information = image();
    const uint8_t* start = unit.m_information.data();
    const uint8_t* end = start + unit.m_information.size();
    in_resetReaderState(ot_testPassContext());
    ASSERT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
    ASSERT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
    EXPECT_EQ(in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end), 0);
    ASSERT_TRUE(in_stringAt(ot_testPassContext().reader, 0, "r"));
    EXPECT_STREQ(in_stringAt(ot_testPassContext().reader, 0, "r"), "ab");
    EXPECT_STREQ(in_stringAt(ot_testPassContext().reader, 2, "r"), "");
    // Past the block, and a string that would run off its end.
    auto past = runCaptured([] { in_stringAt(ot_testPassContext().reader, 4, "string past its block"); });
    EXPECT_TRUE(past.second);
    EXPECT_NE(withDamageReason(past.first).find("string past its block"), std::string::npos);
    char* name = in_Name_Allocate(ot_testPassContext().reader, start + 16, 0, 4);
    ASSERT_TRUE(name);
    EXPECT_STREQ(name, "ab");
    std::free(name);
    EXPECT_EQ(in_Name_Allocate(ot_testPassContext().reader, start + 16, 2, 4), nullptr);  // an empty string gives none
    auto overflow = runCaptured([&] { in_Name_Allocate(ot_testPassContext().reader, start + 16, 4, 4); });
    EXPECT_TRUE(overflow.second);
    EXPECT_NE(withDamageReason(overflow.first).find("String Index Overflow"), std::string::npos);
    const uint8_t unterminated[] = {'a', 'b'};
    EXPECT_TRUE(runCaptured([&] { in_Name_Allocate(ot_testPassContext().reader, unterminated, 0, 2); }).second);
    // A string block of one byte is no usable block: a unit whose module
    // block would name its module by a string is damaged; one without a
    // module block is left alone.
    unit.m_information[61] = 1;
    start = unit.m_information.data();
    in_resetReaderState(ot_testPassContext());
    ASSERT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
    ASSERT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
    auto damaged = runCaptured([&] { in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end); });
    EXPECT_TRUE(damaged.second);
    EXPECT_NE(damaged.first.find("L2200"), std::string::npos) << damaged.first;
    unit.m_information[15] = 1;
    in_resetReaderState(ot_testPassContext());
    ASSERT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
    ASSERT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
    auto alone = runCaptured(
        [&] { EXPECT_EQ(in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end), -1); });
    EXPECT_FALSE(alone.second) << alone.first;
}
// The stack-size kind in force is the strictest of all units (kinds 4, 1, 2
// give 1), and the conflict is told once.
TEST_F(OTReaderTest, StackKindOfAllUnits) {
    in_Init_Opt_Globals(ot_testPassContext());
    int conflicts = 0;
    for (uint8_t kind : {4, 1, 2}) {
        OBObjectFile unit(0);
        unit.m_information = image();
        unit.m_information[20 + 15] = 1;  // CPU code: a 32-bit KX model
        unit.m_information[20 + 24] = kind;
        const uint8_t* start = unit.m_information.data();
        const uint8_t* end = start + unit.m_information.size();
        ASSERT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
        ASSERT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
        ASSERT_EQ(in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end), 0);
        EXPECT_EQ(in_Cmplinfv3_ModuleDev(ot_testPassContext(), nullptr, &unit, "u", start, end), 0);
        ASSERT_TRUE(oc_getMdlOpt(&unit));
        EXPECT_STREQ(oc_getMdlOpt(&unit)->mdl_name, "ab");
        EXPECT_EQ(oc_getMdlOpt(&unit)->mdl_inf & OBJ_C, OBJ_C);
        std::string printed = runCaptured([] {}).first;
        for (size_t at = printed.find("L1502"); at != std::string::npos; at = printed.find("L1502", at + 1)) ++conflicts;
    }
    EXPECT_EQ(ot_testGlobals().m_stackKind, 1);
    EXPECT_EQ(conflicts, 1);
    in_Init_Opt_Globals(ot_testPassContext());
}
}  // namespace

// Reading a binary map back: a map built by hand with every block (files with
// statics and functions whose entries point at their records, function statics,
// a deleted symbol) is read into its tables, and a map cut short ends in the
// bounds check's internal error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_bmap.h"

namespace {
class OBBmapTest : public RBTest {};

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Names: "g" 0, "a.c" 2, "s" 6, "f1" 8, "f2" 11, "t$1" 14, "D" 18, "P" 20, "x" 22.
std::vector<uint8_t> handMadeMap(uint8_t revision) {
    std::vector<uint8_t> b = {0x7F, 'M', 'A', 'P', 1, revision, 0, 0};
    const char* stamps = "2026010203040520260102030405";
    for (int i = 0; i < 28; ++i) b.push_back(static_cast<uint8_t>(stamps[i]));
    put32(b, 0);     // 36: names offset, patched
    put32(b, 0);     // 40: section table, patched
    put32(b, 1);     // 44: one global
    put32(b, 0), put32(b, 0x1000), put32(b, 1);  // g in D
    put32(b, 1);     // one file
    put32(b, 2), put32(b, 0);  // a.c, record offset patched
    size_t fileEntry = b.size() - 4;
    set32(b, 40, static_cast<uint32_t>(b.size()));
    put32(b, 2);     // sections
    put32(b, 18), put32(b, 0x1000), b.insert(b.end(), {1, 3, 0, 0});
    put32(b, 20), put32(b, 0x2000), b.insert(b.end(), {2, 6, 2, 0});
    set32(b, fileEntry, static_cast<uint32_t>(b.size()));
    put32(b, 1), put32(b, 6), put32(b, 0x1004), put32(b, 1);  // static s
    put32(b, 2), put32(b, 8), put32(b, 0), put32(b, 11), put32(b, 0);  // f1, f2, record offsets patched
    size_t f2Entry = b.size() - 4, f1Entry = f2Entry - 8;
    set32(b, f1Entry, static_cast<uint32_t>(b.size()));
    put32(b, 0);                                               // f1: no statics
    set32(b, f2Entry, static_cast<uint32_t>(b.size()));
    put32(b, 1), put32(b, 14), put32(b, 0x1008), put32(b, 1);  // f2: t$1
    set32(b, 36, static_cast<uint32_t>(b.size()));
    const char names[] = "g\0a.c\0s\0f1\0f2\0t$1\0D\0P\0x";
    put32(b, sizeof names);
    for (char c : names) b.push_back(static_cast<uint8_t>(c));
    size_t deleted = b.size();
    put32(b, 1), put32(b, 22);
    size_t divide = b.size();
    put32(b, 0);
    put32(b, 1), put32(b, 44), put32(b, 2), put32(b, 60);
    put32(b, 3), put32(b, static_cast<uint32_t>(deleted)), put32(b, 5), put32(b, static_cast<uint32_t>(divide));
    put32(b, 4);
    return b;
}

TEST_F(OBBmapTest, ReadsEveryBlock) {
    OBMapManageBinary::View v;
    ASSERT_TRUE(v.read(handMadeMap(4)));
    EXPECT_EQ(v.m_revision, 4);
    ASSERT_EQ(v.m_globals.size(), 1u);
    EXPECT_EQ(v.m_globals[0].m_name, "g");
    EXPECT_EQ(v.m_globals[0].m_address, 0x1000u);
    ASSERT_EQ(v.m_sections.size(), 2u);
    EXPECT_EQ(v.m_sections[1].m_name, "P");
    EXPECT_EQ(v.m_sections[1].m_state, 2);
    EXPECT_EQ(v.m_sections[1].m_overlay, 2);
    ASSERT_EQ(v.m_files.size(), 1u);
    EXPECT_EQ(v.m_files[0].m_name, "a.c");
    ASSERT_EQ(v.m_files[0].m_statics.size(), 1u);
    EXPECT_EQ(v.m_files[0].m_statics[0].m_address, 0x1004u);
    EXPECT_EQ(v.m_functionNames, (std::vector<std::string>{"f1", "f2"}));
    ASSERT_EQ(v.m_functions.size(), 2u);
    EXPECT_TRUE(v.m_functions[0].m_statics.empty());
    ASSERT_EQ(v.m_functions[1].m_statics.size(), 1u);
    EXPECT_EQ(v.m_functions[1].m_statics[0].m_name, "t$1");
    EXPECT_EQ(v.m_deleted, std::vector<std::string>{"x"});
}

// Before revision 2 a map has no deleted-symbol block; a disabled map is its
// header alone.
TEST_F(OBBmapTest, RevisionsAndDisabledMaps) {
    OBMapManageBinary::View v;
    ASSERT_TRUE(v.read(handMadeMap(1)));
    EXPECT_TRUE(v.m_deleted.empty());
    const std::vector<uint8_t> whole = handMadeMap(4);
    std::vector<uint8_t> disabled(whole.begin(), whole.begin() + 36);
    disabled[6] = 1;
    ASSERT_TRUE(v.read(disabled));
    EXPECT_TRUE(v.m_disabled);
    EXPECT_TRUE(v.m_globals.empty());
}

// A map cut anywhere before its names ends in internal error 5069 and never
// reads past the end.
TEST_F(OBBmapTest, CutMapsEndInTheBoundsCheck) {
    const std::vector<uint8_t> whole = handMadeMap(4);
    const size_t names = (size_t{whole[38]} << 8) | whole[39];
    for (size_t size = 8; size <= names + 4; size += 4) {
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(1);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        OBMapManageBinary::View v;
        bool ended = false;
        testing::internal::CaptureStdout();
        try {
            v.read(cut);
        } catch (const RBExit&) {
            ended = true;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << size;
        EXPECT_NE(printed.find("(5069)"), std::string::npos) << size;
    }
}
}  // namespace

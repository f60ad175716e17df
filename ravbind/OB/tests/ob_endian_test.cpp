// Byte-order ranges of mixed-order object code: each case starts from one
// little-endian range over 0x100 bytes and applies a list of edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_obj.h"

namespace {
enum { L = CM_LITTLE_ENDIAN, B = CM_BIG_ENDIAN };

// The range rule is static state of OBObject, so it has to be set before a test's edits and
// cleared after them. Otherwise a later test in the same process would inherit it.
class OBEndianTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // Both values matter: OutsideTheRuleNothingIsRecorded changes one at a time, and either
        // change leaves the range list empty.
        OBObject::setRangeRule(173, B);
    }
    void TearDown() override {
        OBObject::setRangeRule(0, 0);
        RBTest::TearDown();
    }
    // Prints both ends in hex and inclusive, so 8 bytes set at 0x10 read [10,17].
    static std::string ranges(const OBObject& o) {
        std::string out;
        char text[40];
        for (const OBEndianRange& r : o.getEndianList()) {
            snprintf(text, sizeof text, "[%x,%x]%c", r.m_start, r.m_end, r.m_order == L ? 'L' : 'B');
            out += text;
        }
        return out;
    }
    // Runs an edit that must stop with an internal error; returns what it printed.
    template <class F>
    static std::string stopped(F f) {
        testing::internal::CaptureStdout();
        bool stop = false;
        try {
            f();
        } catch (const RBExit&) {
            stop = true;
        }
        // Fetching the text also ends the capture, so it comes before the check, whose failure
        // message must reach the real output.
        std::string out = testing::internal::GetCapturedStdout();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(stop);
        return out;
    }
};

struct Edit {
    char what;  // 's' setEndianList, 'i' insert bytes, 'd' delete bytes
    // count is in bytes, so the last byte touched is offset + count - 1. A delete ignores order.
    uint32_t offset, count;
    uint8_t order;
};

// Neighbours of equal order must merge. In "end joins follower", B over 8 to f meets B at 10,
// giving [8,17]B and cutting the first L to [0,7]. Bytes inserted where a range starts go ahead of
// it: two L bytes at 0x20 lengthen the L before, and B moves from 20 to 22.
TEST_F(OBEndianTest, EditsKeepRangesAlternating) {
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        const char* expected;
    } cases[] = {
        {"inside", {{'s', 0x10, 8, B}}, "[0,f]L[10,17]B[18,ff]L"},
        {"inside and back", {{'s', 0x10, 8, B}, {'s', 0x10, 8, L}}, "[0,ff]L"},
        {"same order", {{'s', 0x10, 8, L}}, "[0,ff]L"},
        {"at the start", {{'s', 0, 0x10, B}}, "[0,f]B[10,ff]L"},
        {"at the end", {{'s', 0xF0, 0x10, B}}, "[0,ef]L[f0,ff]B"},
        {"end joins follower", {{'s', 0x10, 8, B}, {'s', 0x8, 8, B}}, "[0,7]L[8,17]B[18,ff]L"},
        {"beyond the end", {{'s', 0x200, 4, B}}, "[0,ff]L[200,203]B"},
        {"insert inside", {{'i', 0x20, 4, B}}, "[0,1f]L[20,23]B[24,103]L"},
        {"insert same order", {{'i', 0x20, 4, L}}, "[0,103]L"},
        {"insert at a start", {{'i', 0x20, 4, B}, {'i', 0x20, 2, L}}, "[0,21]L[22,25]B[26,105]L"},
        {"insert before all", {{'i', 0, 4, B}}, "[0,3]B[4,103]L"},
        {"insert at the end", {{'i', 0x100, 4, B}}, "[0,ff]L[100,103]B"},
        {"delete a range", {{'i', 0x20, 4, B}, {'d', 0x20, 4, 0}}, "[0,ff]L"},
        {"delete inside", {{'i', 0x20, 4, B}, {'d', 0x40, 0x10, 0}}, "[0,1f]L[20,23]B[24,f3]L"},
        {"delete all then write", {{'d', 0, 0x100, 0}, {'i', 0, 4, L}}, "[0,3]L"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(0x100, 0);
        OBObject o(bytes.data(), 0x100, OBObject::ORDER_MIX);
        o.setEndianList(0, 0x100, L);
        for (const Edit& e : c.edits) {
            std::vector<uint8_t> in(e.count, 0);
            if (e.what == 's') o.setEndianList(e.offset, e.count, e.order);
            if (e.what == 'i') {
                EXPECT_TRUE(o.insert(e.offset, in.data(), e.count, e.order));
            }
            if (e.what == 'd') {
                EXPECT_TRUE(o.remove(e.offset, e.count));
            }
        }
        EXPECT_EQ(ranges(o), c.expected) << c.name;
    }
}

TEST_F(OBEndianTest, ValuesFollowTheirRange) {
    std::vector<uint8_t> bytes(0x20, 0);
    OBObject o(bytes.data(), 0x20, OBObject::ORDER_MIX);
    EXPECT_EQ(o.getEndian(0), L);  // no range yet
    o.setEndianList(0, 0x20, L);
    o.setEndianList(0x10, 8, B);
    EXPECT_TRUE(o.set(0, 4, 0x11223344));
    EXPECT_TRUE(o.set(0x10, 4, 0x11223344));
    EXPECT_EQ(o.data()[0], 0x44);
    EXPECT_EQ(o.data()[0x10], 0x11);
    uint32_t v = 0;
    EXPECT_TRUE(o.get(0x10, 2, v));
    // The big-endian range holds 11 22 33 44, so its first two bytes read 0x1122; read
    // little-endian they would give 0x2211.
    EXPECT_EQ(v, 0x1122u);
    EXPECT_EQ(o.getEndian(0x40), L);  // beyond the last range: the last range's order
    // Copied bytes take their ranges along.
    std::vector<uint8_t> zero(0x10, 0);
    OBObject d(zero.data(), 0x10, OBObject::ORDER_MIX);
    d.setEndianList(0, 0x10, L);
    // Source bytes 0C to 13 land at 0 to 7: four from the L range, then four from the B range
    // starting at 10. Bytes 8 to f of d keep their own order.
    o.copyEndianList(d, 0, 0x0C, 8);
    EXPECT_EQ(ranges(d), "[0,3]L[4,7]B[8,f]L");
}

TEST_F(OBEndianTest, OutsideTheRuleNothingIsRecorded) {
    std::vector<uint8_t> bytes(0x10, 0);
    for (auto rule : {std::pair<uint16_t, uint8_t>{42, B}, {173, L}}) {
        OBObject::setRangeRule(rule.first, rule.second);
        OBObject o(bytes.data(), 0x10, OBObject::ORDER_MIX);
        o.setEndianList(0, 0x10, B);
        EXPECT_TRUE(o.getEndianList().empty());
    }
    // Puts the recording rule back, so the empty list below is due to ORDER_BIG and not to the
    // loop's last rule.
    OBObject::setRangeRule(173, B);
    OBObject big(bytes.data(), 0x10, OBObject::ORDER_BIG);
    big.setEndianList(0, 0x10, L);
    EXPECT_TRUE(big.getEndianList().empty());
    EXPECT_EQ(big.getEndian(0), B);
}

TEST_F(OBEndianTest, CutsAcrossRangesAreRefused) {
    std::vector<uint8_t> bytes(0x100, 0);
    OBObject o(bytes.data(), 0x100, OBObject::ORDER_MIX);
    o.setEndianList(0, 0x100, L);
    o.setEndianList(0x20, 4, B);
    // Bytes 1F and 20 are the last of L and the first of B. Removing exactly one whole range is
    // accepted, as "delete a range" shows.
    std::string out = stopped([&] { o.remove(0x1F, 2); });
    EXPECT_NE(out.find("(7048)"), std::string::npos) << out;
    // The refusal leaves the list unchanged, which the next edit relies on.
    EXPECT_EQ(ranges(o), "[0,1f]L[20,23]B[24,ff]L");
    // Covers 1E to 21, starting in L and ending inside B, so it is refused even though B is the
    // order being set.
    out = stopped([&] { o.setEndianList(0x1E, 4, B); });
    EXPECT_NE(out.find("(7049)"), std::string::npos) << out;
}
}  // namespace

// The code byte-order change of a big-endian WZ output: the little-endian bytes of
// the code pieces of a start group, in address order, are reversed four at a time;
// a word may run on into the next piece, and code that is not made of whole words
// ends the step with internal error 7577.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_head.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"

namespace {
// Each table row is turned into a hand-built section whose pieces carry their own bytes, and that
// section is hung under one start group at 0x1000. The change then runs on the group, and the test
// reads the bytes back from the pieces. Rows that must fail are judged by the result and the
// captured message text alone. The range rule and the message store are shared by all rows, so the
// order of setting, flushing and resetting them matters.
struct Piece {
    uint32_t m_address;
    uint32_t m_attribute;  // 6 code, 3 data
    std::vector<uint8_t> m_bytes;
};

struct Case {
    const char* m_what;
    std::vector<Piece> m_pieces;
    // One entry per piece, in the order of m_pieces; compared only when m_fails is false.
    std::vector<std::vector<uint8_t>> m_after;
    bool m_fails;
};

class OBWordTest : public RBTest {};

TEST_F(OBWordTest, CodeWordsAreReversed) {
    // In the second row the word 5 6 7 8 starts at 0x1004 and ends in the piece at 0x1006, so its
    // reversal 8 7 6 5 is split again as 8 7 and 6 5. In the last row the first piece ends at
    // 0x1002 and the next starts at 0x1004, so no word can be completed.
    const std::vector<Case> cases = {
        {"eight bytes of code", {{0x1000, 6, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}}},
         {{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}}, false},
        {"a word across two pieces", {{0x1000, 6, {1, 2, 3, 4, 5, 6}}, {0x1006, 6, {7, 8}}},
         {{4, 3, 2, 1, 8, 7}, {6, 5}}, false},
        {"data is left alone", {{0x1000, 6, {1, 2, 3, 4}}, {0x1004, 3, {5, 6}}}, {{4, 3, 2, 1}, {5, 6}}, false},
        {"six bytes and nothing after them", {{0x1000, 6, {1, 2, 3, 4, 5, 6}}}, {{4, 3, 2, 1, 5, 6}}, true},
        {"a gap inside a word", {{0x1000, 6, {1, 2}}, {0x1004, 6, {3, 4}}}, {{1, 2}, {3, 4}}, true},
    };
    // This is static state, not part of an object: it is set before the first OBObject is made and
    // put back after the loop.
    OBObject::setRangeRule(EM_WZ, CM_BIG_ENDIAN);
    for (const Case& c : cases) {
        CMMainFrame frame;
        OBSectionInfo info;
        info.m_type = 1;
        info.m_attribute = 6;
        OBSection section(info);
        std::vector<std::unique_ptr<OBSectionSub>> pieces;
        for (const Piece& p : c.m_pieces) {
            OBSectionInfo pi;
            pi.m_type = 1;
            pi.m_attribute = p.m_attribute;
            pi.m_address = p.m_address;
            pi.m_size = static_cast<uint32_t>(p.m_bytes.size());
            pieces.push_back(std::make_unique<OBSectionSub>(pi));
            OBSectionSub& piece = *pieces.back();
            bool code = p.m_attribute == 6;
            piece.m_object = new OBObject(p.m_bytes.data(), pi.m_size, code ? OBObject::ORDER_MIX : OBObject::ORDER_BIG);
            if (code) piece.m_object->setEndianList(0, pi.m_size, CM_LITTLE_ENDIAN);
            section.m_pieces.addTail(&piece);
        }
        OBStartList list;
        CMPosition gp = list.addTail("P", 0x1000, 0, 0);
        OBStartManage* group = OBStartList::groupAt(gp);
        ASSERT_NE(group, nullptr);
        OBStartManage::at(group->addTailData("P", 0x1000, 0))->m_section = &section;
        OBElfHeader header;
        header.m_machine = EM_WZ;
        header.m_dataEncoding = CM_BIG_ENDIAN;
        int result = 0;
        testing::internal::CaptureStdout();
        try {
            result = list.changeCodeEndian(header, 0);
        } catch (const RBExit&) {
            // An exit by exception must count as a failure too, so it gets a nonzero result.
            result = -2;
        }
        // Flushed while stdout is still captured, so that the text searched below holds the
        // messages.
        CMMessage::instance().flushMessage();
        std::string messages = testing::internal::GetCapturedStdout();
        if (c.m_fails) {
            EXPECT_NE(result, 0) << c.m_what;
            EXPECT_NE(messages.find("7577"), std::string::npos) << c.m_what << messages;
        } else {
            EXPECT_EQ(result, 0) << c.m_what << messages;
            for (size_t i = 0; i < pieces.size(); ++i) {
                std::vector<uint8_t> out(pieces[i]->m_object->getSize());
                pieces[i]->m_object->getAt(0, out.data(), static_cast<uint32_t>(out.size()));
                EXPECT_EQ(out, c.m_after[i]) << c.m_what << " piece " << i;
            }
        }
        CMMessage::instance().reset();
    }
    OBObject::setRangeRule(0, 0);
}
}  // namespace

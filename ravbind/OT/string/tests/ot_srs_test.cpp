// Whether the bytes of a constant hold a relocation, over the first
// relocation of every run of a constant piece's relocations.
#include "OT/string/srs_opt.h"

#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class OTSRSRelocationTest : public OTUdTreeLinkTest {};

// A [0x10, 0x20), B [0x20, 0x30) and C [0x30, 0x40) of the fixture's piece;
// its relocations lie at 0x24 and, after one of another piece, at 0x30: two
// runs of the piece's relocations, each with its own first relocation.
TEST_F(OTSRSRelocationTest, ConstantsWithRelocationsInTheirBytes) {
    OBSectionInfo info;
    info.m_size = 0x10;
    CMPosition otherPos = model.m_pieces.create(info);
    for (auto [piece, offset] : {std::pair{subPos, 0x24u}, std::pair{otherPos, 0x04u}, std::pair{subPos, 0x30u}}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        relocations.add(piece, &t, 1);
    }
    const std::vector<OTSRConstRelocation> firsts = {{subPos, 0}, {otherPos, 1}, {subPos, 2}};
    OTSRRelocationCursor cursor;
    struct Case {
        int symbol;
        uint16_t holds;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {0, 0}, {2, 1}};
    for (const Case& c : cases) EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[c.symbol], firsts), c.holds) << c.symbol;
    // A list without the piece: none, whatever the cursor held before.
    const std::vector<OTSRConstRelocation> other = {{otherPos, 1}};
    EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[1], other), 0);
    cursor.reset();
    EXPECT_EQ(cursor.isConstDataInRelocation(&relocations, pos[2], firsts), 1);
}
}  // namespace

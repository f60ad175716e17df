// The four-byte positions of the offset records, held against the positions
// they were assigned: while many new positions are numbered (the index grows
// several times), the same ones come back in runs and alternations, and
// zero-filled records read null.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "OT/setup/oc_position.h"
#include "OT/setup/oc_records.h"

namespace {
TEST(OCPositionRef, ReadsBackEveryPositionAssignedWhileNumbersAreAdded) {
    static_assert(sizeof(OCPositionRef) == 4);
    std::vector<CMListNode> nodes(20000);
    std::vector<OFFINF_KX> records(3 * nodes.size());
    std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(OFFINF_KX));
    for (const OFFINF_KX& r : records) {
        ASSERT_EQ(CMPosition(r.objfil_posp), nullptr);
        ASSERT_FALSE(r.symtbl_posp);
    }
    std::vector<CMPosition> expect(records.size());
    std::mt19937 random(11);
    const uint32_t before = oc_positionCount();
    // Cases by record: a run of one position, two positions in turn, a new
    // position, an earlier one at random, and the null position.
    for (size_t k = 0; k < records.size(); ++k) {
        CMPosition p = nullptr;
        switch (k % 5) {
            case 0:
                p = &nodes[k / 3];
                break;
            case 1:
                p = k >= 6 ? expect[k - 6] : &nodes[0];
                break;
            case 2:
                p = &nodes[(k / 3 + 1) % nodes.size()];
                break;
            case 3:
                p = &nodes[random() % nodes.size()];
                break;
            case 4:
                p = nullptr;
                break;
        }
        records[k].secsub_posp = p;
        expect[k] = p;
        // Assigned once more, the number must be the one the first gave.
        OCPositionRef again{};
        again = p;
        ASSERT_EQ(CMPosition(again), p) << "record " << k;
        records[k].objfil_posp = records[k].secsub_posp;  // one field from another
    }
    for (size_t k = 0; k < records.size(); ++k) {
        ASSERT_EQ(CMPosition(records[k].secsub_posp), expect[k]) << "record " << k;
        ASSERT_EQ(records[k].objfil_posp, expect[k]) << "record " << k;
        if (expect[k]) {
            ASSERT_EQ(&records[k].secsub_posp->m_data, &expect[k]->m_data) << "record " << k;
        }
    }
    // Each node is numbered once, however often it was assigned: assigned
    // all again, in another order, none is numbered anew.
    const uint32_t numbered = oc_positionCount();
    const std::set<CMPosition> distinct(expect.begin(), expect.end());
    EXPECT_LE(numbered - before, distinct.size() - 1);  // the null position has no new number
    OCPositionRef again{};
    for (size_t k = expect.size(); k-- > 0;) {
        again = expect[k];
        ASSERT_EQ(CMPosition(again), expect[k]) << "record " << k;
    }
    EXPECT_EQ(oc_positionCount(), numbered);
    records[0].secsub_posp = nullptr;
    EXPECT_EQ(CMPosition(records[0].secsub_posp), nullptr);
}
}  // namespace

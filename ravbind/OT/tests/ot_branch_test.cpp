// Branch reach: the KX displacements that alignment gaps could push out of
// reach, over hand-made call and jump records, and the WZ and PQ limit
// tables (a PQ size code outside the table is never at a limit).
#include <deque>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OT/in_devtb_branch.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"

TEST(OTBranchReach, KxDisplacementsNearTheirLimits) {
    OBLinkModel model;
    OCLinkTables saved = oc_linkTables();
    oc_linkTables().m_model = &model;
    struct Case {
        uint32_t align;
        uint32_t kind;
        int16_t disp;
        bool forbidden;
    } cases[] = {
        {4, JSR_BT, 127, true},   {4, JSR_BT, 126, false},  {4, JSR_BF, -128, true},  {4, JSR_BFS, -127, false},
        {4, JSR_BRA, -2048, true}, {4, JSR_BSR, -2047, false}, {4, JSR_BRA, 2047, true}, {4, JSR_BRA, 2046, false},
        {8, JSR_BT, 125, true},   {8, JSR_BT, 124, false},  {2, JSR_BT, 127, false},  {2, JSR_BRA, -2048, false},
        {4, JSR_JSR, 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " kind " << c.kind << " disp " << c.disp);
        OBSectionInfo info;
        info.m_align = c.align;
        CMPosition at = model.m_pieces.create(info);
        JSRINF near{}, branch{};
        near.jsr_kind = JSR_BT;
        near.jsr_disp = 3;
        near.jsr_nexttblp = &branch;
        branch.jsr_kind = c.kind;
        branch.jsr_disp = c.disp;
        SCT_SUB_OPT record{};
        record.sub_opt_obsecsub_posp = at;
        record.sub_opt_jsrtopp = &near;
        in_Check_Branch_Reach_KX(&record);
        EXPECT_EQ((record.sub_opt_inf & SUBINF_FORBID) != 0, c.forbidden);
    }
    oc_linkTables() = saved;
}

TEST(OTBranchReach, WzAndPqLimitTables) {
    struct Wz {
        int backward;
        uint32_t distance;
        uint8_t code;
        uint32_t align;
        uint16_t out;
    } wz[] = {{0, 127, 2, 2, 1}, {0, 126, 2, 2, 0}, {1, 128, 2, 1, 0}, {1, 127, 2, 2, 0}, {1, 128, 2, 2, 1},
              {0, 10, 1, 2, 1},  {0, 9, 1, 2, 0},   {0, 1000, 5, 2, 0}, {0, 1000, 0, 2, 0}};
    for (const Wz& c : wz) {
        SCOPED_TRACE(testing::Message() << c.distance << " code " << int(c.code) << " align " << c.align);
        EXPECT_EQ(in_Out_Of_Reach_WZ(c.backward, c.distance, c.code, c.align), c.out);
    }
    struct Pq {
        int backward;
        uint32_t distance;
        uint8_t code;
        uint16_t at;
    } pq[] = {{1, 128, 2, 1}, {1, 127, 2, 0}, {0, 127, 2, 1}, {0, 9, 1, 1}, {1, 0, 1, 1},
              {0, 32767, 3, 1}, {0, 0, 0, 0}, {1, 0, 4, 0}, {0, 127, 255, 0}};
    for (const Pq& c : pq) {
        SCOPED_TRACE(testing::Message() << c.distance << " code " << int(c.code));
        EXPECT_EQ(in_At_Reach_Limit_PQ(c.backward, c.distance, c.code), c.at);
    }
}

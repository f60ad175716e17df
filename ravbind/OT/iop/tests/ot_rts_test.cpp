// The return points of rts_file in the optimizer: a record whose return
// instruction a pass deleted leaves the list, wherever it stands in it, and
// the list stays whole for the records made after (its end included).
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_rts.h"
#include "OT/setup/in_devtb.h"

namespace {
class OTRtsTest : public RBTest {};

std::vector<uint32_t> offsets() {
    std::vector<uint32_t> v;
    for (const RTSINF* r = in_Rts_Head(ot_testPassContext().reader); r; r = r->next) v.push_back(r->offset);
    return v;
}

TEST_F(OTRtsTest, DeletedReturnsLeaveTheList) {
    CMMainFrame frame;
    getCommandByID(CD_CMD_RTS_FILE)->m_stored = 1;
    OBObjectFile unit(0);
    struct Case {
        const char* name;
        std::vector<bool> deleted;
        std::vector<uint32_t> kept;
    } cases[] = {
        {"none", {false, false, false}, {0, 1, 2, 99}},
        {"the first", {true, false, false}, {1, 2, 99}},
        {"the middle", {false, true, false}, {0, 2, 99}},
        {"the last", {false, false, true}, {0, 1, 99}},
        {"all", {true, true, true}, {99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OFFINF_KX> instructions(c.deleted.size());
        for (size_t i = 0; i < c.deleted.size(); ++i) {
            RTSINF* r =
                in_Make_RTSINF(ot_testPassContext(), &unit, nullptr, "u", nullptr, 1, static_cast<uint32_t>(i), 0);
            ASSERT_NE(r, nullptr);
            r->offinfp = &instructions[i];
            if (c.deleted[i]) instructions[i].off_inf |= DEL_ON;
        }
        in_Rts_Del_Free(ot_testPassContext().reader);
        // A record made after the drop follows the records kept.
        in_Make_RTSINF(ot_testPassContext(), &unit, nullptr, "u", nullptr, 1, 99, 0);
        EXPECT_EQ(offsets(), c.kept);
        in_Rts_Free(ot_testPassContext().reader);
    }
    getCommandByID(CD_CMD_RTS_FILE)->m_stored = 0;
    // Without rts_file nothing is dropped.
    OFFINF_KX gone{};
    gone.off_inf = DEL_ON;
    in_Make_RTSINF(ot_testPassContext(), &unit, nullptr, "u", nullptr, 1, 5, 0)->offinfp = &gone;
    in_Rts_Del_Free(ot_testPassContext().reader);
    EXPECT_EQ(offsets(), (std::vector<uint32_t>{5}));
    in_Rts_Free(ot_testPassContext().reader);
}
}  // namespace

// The code listing of a section sub over a hand-built chain of offset
// records: a label of each skip kind, a conditional branch to a label, a
// literal load, an alignment gap, pool entries with and without their MOV,
// and the same-code stretches that only the same-code option lists.
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTListingTest : public RBTest {
protected:
    void TearDown() override {
        ot_testGlobals().m_optimizeBits = 0;
        ot_testGlobals().m_sameCodeMinimum = 0;
        RBTest::TearDown();
    }
    static std::string listing(const SCT_SUB_OPT* record) {
        testing::internal::CaptureStdout();
        ex_SctSubOpt_Listing(ot_testPassContext(), record);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(OTListingTest, EveryKindOfRecord) {
    OBModule module("unit.obj");
    CMListNode moduleNode{nullptr, nullptr, &module};
    OBObjectFile unit(0xFFFFFFFFu);
    unit.m_module = &moduleNode;
    CMListNode unitNode{nullptr, nullptr, &unit};
    SCT_SUB_OPT record{};
    record.sub_opt_objfil_posp = &unitNode;

    OFFINF_KX r[8] = {};
    const uint32_t offsets[] = {0x00, 0x10, 0x14, 0x1A, 0x20, 0x30, 0x34, 0x38};
    for (int k = 0; k < 8; ++k) {
        r[k].secoffset = offsets[k];
        r[k].next = k < 7 ? &r[k + 1] : nullptr;
    }
    record.sub_opt_offinftopp = &r[0];
    r[0].off_inst_kind = INST_LABEL;
    JSRINF bt{};
    bt.jsr_secoffset = 0x10;
    bt.jsr_kind = JSR_BT;
    bt.jsr_disp = 3;
    bt.jsr_branchoffp = &r[3];
    r[1].off_inst_kind = INST_JSR;
    r[1].off_infptr = &bt;
    LITRINF literal{};
    literal.litr_size4 = 1;
    MOVINF mov{};
    mov.mov_kind = 1;
    mov.mov_jmprefcnt = 1;
    mov.mov_litroffp = &r[5];
    r[2].off_inst_kind = INST_MOV;
    r[2].off_infptr = &mov;
    r[3].off_inst_kind = INST_LABEL;
    r[3].off_skip = 1;
    r[4].off_inst_kind = INST_ALIGN;
    r[4].off_skip = 3;
    r[5].off_inst_kind = INST_LITR;
    r[5].off_infptr = &literal;
    OFFINF_CELL cell{};
    cell.offinfp = &r[2];
    LITRINF word{};
    word.litr_movoffp = &cell;
    r[6].off_relflg = OFF_REL_OFF | OFF_REL_WORD;
    r[6].off_infptr = &word;
    r[7].off_relflg = OFF_REL_OFF;

    const std::string body =
        "00\t0x00000010        BT  \tL001a\t;Mov=>?,Literal=>?\n"
        "00\t0x00000014      \tMOV.L\t_ltr0030\t\t;jmprefcnt +1\n"
        "00\t0x0000001a L001a:\t\t\t\t;Label with RTS | RTE\n"
        "00\t0x00000020 Alignment-GapSize(3 nop instructions)\n"
        "00\t0x00000030 _ltr0030 .data.l\t'non relocation'\n"
        "00\t0x00000034 _ltr0034 .DATA.W\t;Mov=>[L0014]\n"
        "00\t0x00000038 _ltr0038 .DATA.L\t\n";
    const std::string head = "[unit.obj]\nCurrent OBSectionSub POSITION 0x00000000\n"
                             "00\t0x00000000 L0000:\t\t\t\t;Label\n";
    EXPECT_EQ(listing(&record), head + body);
    // With the same-code option the 16 bytes after the first label are a
    // stretch the pass may compare; the shorter gaps are not.
    ot_testGlobals().m_optimizeBits = 0x40;
    EXPECT_EQ(listing(&record), head + "00\t0x00000000\n00\t0x00000010 BaseBlock (16 bytes)\n" + body);
    ot_testGlobals().m_sameCodeMinimum = 30;
    EXPECT_EQ(listing(&record), head + body);
    // Deleted records say so.
    r[1].off_inf = DEL_ON;
    r[3].off_inf = DEL_ON;
    ot_testGlobals().m_optimizeBits = 0;
    std::string deleted = listing(&record);
    EXPECT_NE(deleted.find("01\t0x00000010\t 'Deleted table (Jsr)\n"), std::string::npos) << deleted;
    EXPECT_NE(deleted.find("01\t0x0000001a L001a:\t'Deleted table\n"), std::string::npos) << deleted;
    EXPECT_EQ(listing(nullptr), "");
}
}  // namespace

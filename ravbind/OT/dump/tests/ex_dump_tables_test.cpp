// The listings of the optimizer's tables of a section sub: the rows of the
// KX offset, branch and literal records, the names of branch and data kinds,
// and the checks that end the run at the first inconsistent table.
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
// Edits a few fields of the records built by the base fixture, runs one dump under runCaptured and
// checks two results: the printed text (first) and whether the dump ended in a fault (second).
// SetUp ties those records to one piece, unit and unit piece, which the tests then share. Moves,
// branches and literals are locals of a test body, so pointers to them are taken out of the shared
// records before the body ends. The checks run even at level 0, where no rows are printed.
class ExDumpTablesTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        ot_testGlobals().m_cpuMode = 0x20;
        for (OFFINF_KX* r : rec) {
            r->secsub_posp = subPos;
            r->objfil_posp = &unitNode;
            r->obsecsub_posp = record.sub_opt_obobsub_posp;
        }
    }
    void TearDown() override {
        ot_testGlobals().m_cpuMode = 0;
        OTUdTreeLinkTest::TearDown();
    }
};

TEST_F(ExDumpTablesTest, OffsetRecordRows) {
    sub->m_align = 32;
    rec[4]->off_skip = 3;  // the alignment at 0x1C
    MOVINF mov{};
    mov.mov_kind = 1;
    // The row shows the distance from the load itself: 5 longwords plus the 4 bytes by which PC
    // runs ahead, 5 * 4 + 4 = 24, in decimal.
    mov.mov_disp = 5;
    rec[5]->off_inst_kind = INST_MOV;
    rec[5]->off_infptr = &mov;
    struct Case {
        OFFINF_KX* record;
        const char* want;
    } cases[] = {
        {rec[4], "  0000001c | ALIGN-32    size=0x6\n"},  // no suffix: two blanks in its place
        {rec[5], "  00000020 | MOV.L (Litr-Ref)  size=0x0  disp=24\n"},
    };
    for (const Case& c : cases) {
        auto r = runCaptured([&] { ex_dump_Offinf_KX(c.record, 1); });
        EXPECT_FALSE(r.second);
        EXPECT_EQ(r.first, c.want);
    }
    // A displacement of 0 drops the disp field altogether; it does not print as 0 * 4 + 4.
    mov.mov_disp = 0;
    EXPECT_EQ(runCaptured([&] { ex_dump_Offinf_KX(rec[5], 1); }).first, "  00000020 | MOV.L (Litr-Ref)  size=0x0\n");
    EXPECT_EQ(runCaptured([&] { ex_dump_Offinf_KX(rec[5], 0); }).first, "");
    rec[5]->off_infptr = nullptr;
    rec[5]->off_inst_kind = INST_LABEL;
}

TEST_F(ExDumpTablesTest, BranchesAndTheirKinds) {
    JSRINF bt{};
    bt.jsr_kind = JSR_BT;
    // Counted in 2-byte units from the branch address plus 4: offset 2 lies at 0x1012, so the
    // target is 0x1012 + 4 + 3 * 2 = 0x101c.
    bt.jsr_disp = 3;
    bt.jsr_secoffset = 2;
    rec[1]->secoffset = 2;
    rec[1]->off_inst_kind = INST_JSR;
    rec[1]->off_infptr = &bt;
    std::string out = runCaptured([&] { ex_dump_JSRINF(ot_testPassContext(), rec[1], 2); }).first;
    EXPECT_NE(out.find("JSR<bt @(disp8,PC)> "), std::string::npos) << out;
    EXPECT_NE(out.find("Sour.Addr:00001012 ==> Disp.Addr:0000101c"), std::string::npos) << out;
    struct Name {
        uint32_t kind;
        const char* want;
    } names[] = {{0x8010, "JSR<bsr @(disp12,PC)> "}, {0x0011, "JSR<Un-Known> "}, {0x20000, "JSR<rtv/n> "}};
    for (const Name& n : names) {
        JSRINF j{};
        j.jsr_kind = n.kind;
        EXPECT_STREQ(ex_JsrKind_Name(&j), n.want) << n.kind;
    }
    // A clear litr_addrflag names a gap. With it set, litr_size4 chooses between 2 and 4 bytes,
    // and OFFKX_DBL_LOW in the second argument renames the same 4-byte entry Data-8L.
    LITRINF gap{}, two{}, four{};
    two.litr_addrflag = four.litr_addrflag = 1;
    four.litr_size4 = 1;
    EXPECT_STREQ(ex_DataKind_Name(&gap, 0), "Gap");
    EXPECT_STREQ(ex_DataKind_Name(&two, 0), "Data-2");
    EXPECT_STREQ(ex_DataKind_Name(&four, 0), "Data-4");
    EXPECT_STREQ(ex_DataKind_Name(&four, OFFKX_DBL_LOW), "Data-8L");
    rec[1]->off_infptr = nullptr;
}

TEST_F(ExDumpTablesTest, InconsistentTablesEndTheRun) {
    struct Case {
        const char* name;
        // 0x0A is 2 past a multiple of 4, while 0x08 is aligned, so the gap case can fail on its
        // size alone.
        uint32_t offset;
        uint32_t literal;
        uint8_t skip;
        const char* want;
    } cases[] = {
        {"a gap literal of 4 bytes", 0x08, FILL, 4, "Illega Gap Size"},
        {"a 4-byte literal off its word", 0x0A, ADDR4, 4, "Illegal Alignment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LITRINF e{};
        e.litr_addrflag = c.literal != FILL;
        e.litr_size4 = c.literal == ADDR4;
        OFFINF_KX r{};
        r.secoffset = c.offset;
        r.off_inst_kind = INST_LITR;
        r.off_skip = c.skip;
        r.off_infptr = &e;
        r.secsub_posp = subPos;
        auto out = runCaptured([&] { ex_dump_Offinf_KX(&r, 0); });  // checked with nothing printed
        EXPECT_TRUE(out.second);
        EXPECT_NE(out.first.find(c.want), std::string::npos) << out.first;
    }
    // Alignment records: those of 16- and 32-aligned pieces, and the fill
    // short of the alignment that pads between two masters of a piece
    // aligned above 4 bytes; nothing else.
    struct AlignCase {
        uint32_t align;
        uint8_t skip;
        bool faults;
    } aligns[] = {{2, 1, true},    {4, 1, true},   {8, 3, false},  {8, 1, false},  {8, 4, true},
                  {64, 31, false}, {64, 32, true}, {16, 7, false}, {32, 15, false}};
    // A skip counts 2 bytes. On a piece aligned to 8, 3 skips are 6 bytes and pass, while 4 fill
    // the whole 8 and fault; for 64 the limit falls between 31 (62 bytes) and 32 (64 bytes). At 2
    // and 4 even one skip faults.
    for (const AlignCase& c : aligns) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " skip " << int(c.skip));
        sub->m_align = c.align;
        rec[4]->off_skip = c.skip;
        auto out = runCaptured([&] { ex_dump_Offinf_KX(rec[4], 0); });
        EXPECT_EQ(out.second, c.faults) << out.first;
        EXPECT_EQ(out.first.find("Illegal INST_ALIGN Generate") != std::string::npos, c.faults) << out.first;
    }
    sub->m_align = 4;
    // Relocation groups of a piece at falling offsets.
    OBModule owner("m");
    CMList owners;
    sub->m_module = owners.addTail(&owner);
    for (uint32_t offset : {0x00u, 0x00u, 0x08u}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
    }
    EXPECT_FALSE(runCaptured([&] {
                     ex_dump_Relocation_inSecSub(ot_testPassContext(), subPos, 0);
                 }).second);  // 0 then 0 is no fault
    OBRelocationTerm back;
    back.m_type = 1;
    // Added after the group at 0x08, so the offsets now fall and the check has to stop the run.
    back.m_offset = 0x04;
    ASSERT_EQ(relocations.add(subPos, &back, 1), 0u);
    auto out = runCaptured([&] { ex_dump_Relocation_inSecSub(ot_testPassContext(), subPos, 0); });
    EXPECT_TRUE(out.second);
    EXPECT_NE(out.first.find("Illegal Relocation Offset"), std::string::npos) << out.first;
    // owner and owners die with this body, while the piece stays with the fixture for TearDown.
    sub->m_module = nullptr;
}
}  // namespace

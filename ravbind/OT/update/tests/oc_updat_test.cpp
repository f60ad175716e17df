// Code-change records: the edit kind of every flag and size combination with
// the range it gives, the KX gap chain of an object piece after insertions
// and deletions (split, shortened, freed and moved gaps, a filler insertion
// that is a gap of its own), and the before/after line of the code-change
// dump.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
class OCUpdatTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        record.sub_opt_objfil_posp = &unitNode;
        record.sub_opt_obobsub_posp = &objectNode;
        record.sub_opt_obsecsub_posp = &subNode;
        sub.setOptimizeInfo(&record);
    }
    void TearDown() override {
        for (GAPINF* g = static_cast<GAPINF*>(record.sub_opt_gaptopp); g;) {
            GAPINF* next = g->gap_next;
            std::free(g);
            g = next;
        }
        sub.setOptimizeInfo(nullptr);
        oc_clearLookupCaches(ot_testTables());
        ot_testTables().m_cpumod = 0;
        RBTest::TearDown();
    }
    // Gaps as {section offset, size} (base 0), each a GAP_CODE gap.
    void gaps(std::initializer_list<std::pair<uint32_t, int>> list) {
        GAPINF** link = reinterpret_cast<GAPINF**>(&record.sub_opt_gaptopp);
        for (auto [offset, size] : list) {
            GAPINF* g = oc_make<GAPINF>();
            g->gap_owner = &record;
            g->Gap_OBSOffset = offset;
            g->Gap_Size = static_cast<int8_t>(size);
            g->Gap_kind = GAP_CODE;
            *link = g;
            link = &g->gap_next;
        }
    }
    std::vector<std::pair<uint32_t, int>> chain() const {
        std::vector<std::pair<uint32_t, int>> v;
        for (const GAPINF* g = static_cast<const GAPINF*>(record.sub_opt_gaptopp); g; g = g->gap_next)
            v.push_back({g->Gap_OBSOffset, g->Gap_Size});
        return v;
    }
    CODCH change(uint8_t flags, uint32_t oldSize, uint32_t newSize, uint32_t offset) {
        CODCH c{};
        c.chg_flg = flags;
        c.chg_old_sz = oldSize;
        c.chg_new_sz = newSize;
        c.chg_ob_off = offset;
        c.obf_pos = &unitNode;
        return c;
    }

    OBSectionSub sub{OBSectionInfo()};
    CMListNode subNode{nullptr, nullptr, &sub};
    OBObjectSectionSub objectPiece{&subNode, 0, 0x100};
    CMListNode objectNode{nullptr, nullptr, &objectPiece};
    CMListNode unitNode{nullptr, nullptr, nullptr};
    SCT_SUB_OPT record{};
};

TEST_F(OCUpdatTest, EditKindsAndRanges) {
    struct Case {
        uint8_t flags;
        uint32_t oldSize, newSize;
        uint16_t kind;  // 0: the record is refused
        uint16_t removes;
        uint32_t size, moved;  // the range's size and how far the place moves up
    } cases[] = {
        {COD_DEL, 4, 0, CODE_DEL, 1, 4, 0},       {COD_DEL, 4, 2, 0, 0, 0, 0},
        {COD_DEL, 0, 0, 0, 0, 0, 0},                       {COD_CHG, 4, 2, CODE_CHG_SUB, 1, 2, 2},
        {COD_CHG, 2, 4, CODE_CHG_ADD, 0, 2, 2},   {COD_CHG, 4, 4, CODE_CHG_EQ, 0, 0, 0},
        {COD_CHG, 0, 4, 0, 0, 0, 0},                       {COD_ADD | COD_LABEL, 0, 2, CODE_ADD, 0, 2, 0},
        {COD_ADD, 2, 2, 0, 0, 0, 0},                       {COD_CHG | COD_FUNCL, 4, 2, 0, 0, 0, 0},
        {COD_DEL | COD_CHG, 4, 0, 0, 0, 0, 0},             {COD_ADD | FL_NOTMV | COD_DELAY, 0, 4, CODE_ADD, 0, 4, 0},
        {0, 4, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.flags) + " " + std::to_string(k.oldSize) + "->" + std::to_string(k.newSize));
        CODCH c = change(k.flags, k.oldSize, k.newSize, 0x10);
        auto result = runCaptured([&] {
            uint16_t kind = oc_codetbl_check(&c);
            EXPECT_EQ(kind, k.kind);
            uint32_t offset = 0x10, size = 0;
            EXPECT_EQ(oc_codetbl_range(kind, &offset, &size, &c), k.removes);
            EXPECT_EQ(size, k.size);
            EXPECT_EQ(offset, 0x10 + k.moved);
        });
        EXPECT_EQ(result.second, k.kind == 0);
        if (k.kind == 0) {
            EXPECT_NE(result.first.find("Parameter Error(Wrong Update Mode)"), std::string::npos);
        }
    }
    CODCH orphan = change(COD_DEL, 4, 0, 0);
    orphan.obf_pos = nullptr;
    auto noFile = runCaptured([&] { oc_codetbl_check(&orphan); });
    EXPECT_NE(noFile.first.find("Paramter Error(CHG_OBF_POSP NULL)"), std::string::npos);
}

TEST_F(OCUpdatTest, GapsFollowAnInsertion) {
    gaps({{0x10, 6}});
    CODCH add = change(COD_ADD, 0, 2, 0x12);
    oc_update_subgap(ot_testTables(), &unitNode, &subNode, 0x12, &add, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 2}, {0x14, 4}}));
    const GAPINF* tail = static_cast<GAPINF*>(record.sub_opt_gaptopp)->gap_next;
    EXPECT_EQ(tail->Gap_kind, GAP_CODE);
    EXPECT_EQ(tail->Gap_update, GAP_ADD);
    EXPECT_EQ(tail->gap_owner, &record);
}

TEST_F(OCUpdatTest, InsertedFillerIsAGapOfItsOwn) {
    gaps({{0x10, 6}, {0x20, 2}});
    CODCH add = change(COD_ADD, 0, 2, 0x12);
    oc_update_subgap(ot_testTables(), &unitNode, &subNode, 0x12, &add, 1);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x12, 2}, {0x10, 6}, {0x22, 2}}));
}

TEST_F(OCUpdatTest, GapsFollowADeletion) {
    gaps({{0x10, 4}, {0x14, 2}, {0x18, 2}});
    CODCH del = change(COD_DEL, 4, 0, 0x12);
    oc_update_subgap(ot_testTables(), &unitNode, &subNode, 0x12, &del, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 2}, {0x14, 2}}));
}

TEST_F(OCUpdatTest, AGapAcrossADeletionShrinks) {
    gaps({{0x10, 8}, {0x0E, 2}});
    CODCH del = change(COD_CHG, 6, 2, 0x12);  // 4 bytes go behind the 2 that stay
    oc_update_subgap(ot_testTables(), &unitNode, &subNode, 0x12, &del, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 4}, {0x0E, 2}}));
}

TEST_F(OCUpdatTest, ADeletionClosesFillerOrOpensIt) {
    sub.m_align = 4;
    // An alignment run of four no-operation words at 0x14, then a literal.
    OFFINF_KX run{}, literal{};
    LITRINF entry{};
    entry.litr_size4 = 1;
    run.secoffset = 0x14;
    run.off_inst_kind = INST_ALIGN;
    run.off_skip = 4;
    run.next = &literal;
    literal.secoffset = 0x1C;
    literal.off_inst_kind = INST_LITR;
    literal.off_infptr = &entry;
    record.sub_opt_offinftopp = &run;
    auto gapsOf = [](const CODCH& c) {
        std::vector<std::vector<int>> v;
        for (const GAPINF* g = c.chg_gaptblp; g; g = g->gap_next)
            v.push_back({int(g->Gap_OBSOffset), g->Gap_Size, g->Gap_kind, g->Gap_update});
        return v;
    };
    // 2 bytes go: 2 bytes of the run go with them, counted where they are
    // once the deletion is applied; in a piece of 2 as well, whose literal
    // still needs the word; a piece of 1 is kept on nothing.
    CODCH del = change(COD_DEL, 2, 0, 0x10);
    for (uint32_t align : {1u, 2u, 4u}) {
        SCOPED_TRACE(align);
        sub.m_align = align;
        oc_AdjustCode(ot_testTables(), &unitNode, &subNode, 0x10, &del);
        const std::vector<std::vector<int>> none, kept{{0x12, 2, GAP_CODE, GAP_DEL}};
        EXPECT_EQ(gapsOf(del), align == 1 ? none : kept);
    }
    // A multiple of the alignment needs nothing; the old chain goes.
    CODCH four = change(COD_DEL, 4, 0, 0x10);
    four.chg_gaptblp = oc_make<GAPINF>();
    oc_AdjustCode(ot_testTables(), &unitNode, &subNode, 0x10, &four);
    EXPECT_EQ(four.chg_gaptblp, nullptr);
    // Without filler behind the edit, filler is opened: code, or pool filler
    // while a function is deleted.
    record.sub_opt_offinftopp = &literal;
    literal.secoffset = 0x12;
    oc_AdjustCode(ot_testTables(), &unitNode, &subNode, 0x10, &del);
    EXPECT_EQ(gapsOf(del), (std::vector<std::vector<int>>{{0x10, 2, GAP_CODE, GAP_ADD}}));
    oc_codeFillerAllowed(ot_testTables()) = 0;
    oc_AdjustCode(ot_testTables(), &unitNode, &subNode, 0x10, &del);
    EXPECT_EQ(gapsOf(del), (std::vector<std::vector<int>>{{0x10, 2, GAP_LITR, GAP_ADD}}));
    // The flag is the link's own: the edits of another link keep code filler.
    OCLinkTables other;
    other.m_model = ot_testTables().m_model;
    oc_AdjustCode(other, &unitNode, &subNode, 0x10, &del);
    EXPECT_EQ(gapsOf(del), (std::vector<std::vector<int>>{{0x10, 2, GAP_CODE, GAP_ADD}}));
    oc_codeFillerAllowed(ot_testTables()) = 1;
    oc_freeGapChain(&del);
    record.sub_opt_offinftopp = nullptr;
}

TEST_F(OCUpdatTest, ALiteralDeletionTakesInThePoolsGapSlots) {
    sub.m_align = 4;
    struct Pool {
        OFFINF_KX r[3] = {};
        LITRINF l[3] = {};
    } pool;
    // {offset, gap slot} for each of up to three 2-byte entries.
    auto build = [&](std::initializer_list<std::pair<uint32_t, bool>> entries) {
        pool = Pool{};
        int k = 0;
        for (auto [offset, gap] : entries) {
            pool.r[k].secoffset = offset;
            pool.r[k].off_inst_kind = INST_LITR;
            pool.r[k].off_infptr = &pool.l[k];
            if (gap) pool.r[k].off_relflg = OFF_REL_GAP;
            if (k) pool.r[k - 1].next = &pool.r[k];
            ++k;
        }
        record.sub_opt_offinftopp = &pool.r[0];
    };
    struct Case {
        std::initializer_list<std::pair<uint32_t, bool>> pool;
        uint32_t offset;
        uint32_t start, size;  // of the widened deletion
        int filler;            // bytes of pool filler given instead
    } cases[] = {
        {{{0x10, true}, {0x12, false}}, 0x12, 0x10, 4, 0},   // the slot before goes with it
        {{{0x12, false}, {0x14, true}}, 0x12, 0x12, 4, 0},   // the slot behind
        {{{0x10, false}, {0x12, false}}, 0x12, 0x12, 2, 2},  // no slot: filler
        {{{0x0E, true}, {0x12, false}}, 0x12, 0x12, 2, 2},   // a slot with a hole between is no help
    };
    // A piece of 2 keeps its pools on the word as one of 4 does.
    for (uint32_t align : {2u, 4u})
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset);
        SCOPED_TRACE(align);
        sub.m_align = align;
        build(k.pool);
        CODCH del = change(COD_DEL, 2, 0, k.offset);
        oc_AdjustLitr(ot_testTables(), &unitNode, &subNode, k.offset, &del);
        EXPECT_EQ(del.chg_ob_off, k.start);
        EXPECT_EQ(del.chg_old_sz, k.size);
        if (k.filler) {
            ASSERT_TRUE(del.chg_gaptblp);
            EXPECT_EQ(del.chg_gaptblp->Gap_Size, k.filler);
            EXPECT_EQ(del.chg_gaptblp->Gap_OBSOffset, k.offset);
            EXPECT_EQ(del.chg_gaptblp->Gap_kind, GAP_LITR);
            EXPECT_EQ(del.chg_gaptblp->Gap_update, GAP_ADD);
        } else {
            EXPECT_EQ(del.chg_gaptblp, nullptr);
        }
        oc_freeGapChain(&del);
    }
    build({{0x10, false}, {0x14, false}});
    CODCH astray = change(COD_DEL, 2, 0, 0x12);
    auto wrong = runCaptured([&] { oc_AdjustLitr(ot_testTables(), &unitNode, &subNode, 0x12, &astray); });
    EXPECT_TRUE(wrong.second);
    EXPECT_NE(wrong.first.find("(1706)"), std::string::npos);
    record.sub_opt_offinftopp = nullptr;
}

TEST_F(OCUpdatTest, AGapReplaysAsACodeChange) {
    objectPiece.m_offset = 0x40;
    GAPINF opened{nullptr, &record, 0x06, 3, GAP_CODE, GAP_ADD};
    CODCH c{};
    uint32_t offset = 0;
    ASSERT_EQ(oc_GetGapCode(&unitNode, &subNode, &offset, &c, &opened), 1);
    EXPECT_EQ(offset, 0x46u);
    EXPECT_EQ(c.chg_ob_off, 0x46u);
    EXPECT_EQ(c.chg_flg, COD_ADD);
    EXPECT_EQ(c.chg_new_sz, 3u);
    const uint8_t nops[] = {0x00, 0x09, 0x00, 0x09, 0x00};
    EXPECT_EQ(std::memcmp(c.chg_code, nops, sizeof nops), 0);
    GAPINF closed{nullptr, &record, 0x06, 2, GAP_LITR, GAP_DEL};
    ASSERT_EQ(oc_GetGapCode(&unitNode, &subNode, &offset, &c, &closed), 1);
    EXPECT_EQ(c.chg_flg, COD_DEL);
    EXPECT_EQ(c.chg_old_sz, 2u);
    EXPECT_EQ(c.chg_code[0], 0);
    // The largest opened gap fills the whole code and filler space.
    GAPINF widest{nullptr, &record, 0, 14, GAP_CODE, GAP_ADD};
    ASSERT_EQ(oc_GetGapCode(&unitNode, &subNode, &offset, &c, &widest), 1);
    EXPECT_EQ(c.chg_code_fill[3], 0x09);
    EXPECT_EQ(oc_GetGapCode(&unitNode, &subNode, &offset, &c, nullptr), 0);
    CMListNode other{nullptr, nullptr, nullptr};
    auto wrong = runCaptured([&] { oc_GetGapCode(&other, &subNode, &offset, &c, &opened); });
    EXPECT_TRUE(wrong.second);
    EXPECT_NE(wrong.first.find("wrong obf_pos"), std::string::npos);
}

TEST_F(OCUpdatTest, CodeChangeLines) {
    ot_testTables().m_cpumod = 0x120;
    ot_testTables().m_cpulittle = 0;
    // MOV.L @(5,PC),R3 / JSR @R3 at 0x10, then NOP.
    const uint8_t code[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD3, 0x05, 0x43, 0x0B, 0x00, 0x09};
    OBObject object(code, sizeof code);
    CODCH bsr = change(COD_CHG, 4, 2, 0x10);
    bsr.chg_code[0] = 0xB0;
    bsr.chg_code[1] = 0x20;
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(ot_testPassContext(), &subNode, &object, &bsr);
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.substr(0, 16), "Before=>(2Byte) ");
    EXPECT_NE(line.find("MOV.L  [@(disp:8,PC) ] <Reg:0> <Const:5(0x5)>, [Rn ] <Reg:3>"), std::string::npos) << line;
    EXPECT_NE(line.find("\tAfter=>(2Byte) BSR  [PC Relative12 ] <Reg:0> <Const:32(0x20)>\n"), std::string::npos)
        << line;
    CODCH del = change(COD_DEL, 2, 0, 0x14);
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(ot_testPassContext(), &subNode, &object, &del);
    line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "Before=>(2Byte) NOP \t(2)Byte Delete!!!\n");
    // New bytes at the end of the code are shown as bytes.
    CODCH tail = change(COD_ADD, 0, 2, sizeof code);
    tail.chg_code[0] = 0x12;
    tail.chg_code[1] = 0x34;
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(ot_testPassContext(), &subNode, &object, &tail);
    line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "\tAfter=>(2Byte) \n0000000 1234 .... .... .... .... .... .... ....     /.4............../\n\n");
    auto null = runCaptured([&] { ex_CodeChange_Dump(ot_testPassContext(), nullptr, &object, &tail); });
    EXPECT_TRUE(null.second);
    EXPECT_NE(null.first.find("(8874)"), std::string::npos);
}

// On a VN link the decoder fills VN operand records, which are larger than
// the KX ones: the dump gives storage for either and prints VN text.
TEST_F(OCUpdatTest, CodeChangeLinesOfAVnLink) {
    ot_testTables().m_cpumod = CPUMOD_VN3;
    // MOV.W #0x1234,R4 at 0x10, then MOV.W Rn,@(d:16,ERn).
    const uint8_t code[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x79, 0x04, 0x12, 0x34, 0x6F, 0xE2, 0x00, 0x02};
    OBObject object(code, sizeof code);
    struct Case {
        const char* name;
        CODCH change;
        std::vector<uint8_t> after;
        const char* line;
    } cases[] = {
        {"replaced by BRA d:8", change(COD_CHG, 4, 2, 0x10), {0x40, 0xFE},
         "Before=>(4Byte) \tMOV.W #4660:16,R4\tAfter=>(2Byte) \tBRA.- -2:8\n"},
        {"register and displacement", change(COD_CHG, 4, 4, 0x14), {0x6F, 0xE2, 0x00, 0x04},
         "Before=>(4Byte) \tMOV.W R2,@(2:16,R6)\tAfter=>(4Byte) \tMOV.W R2,@(4:16,R6)\n"},
        {"deleted", change(COD_DEL, 4, 0, 0x10), {}, "Before=>(4Byte) \tMOV.W #4660:16,R4\t(4)Byte Delete!!!\n"},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::memcpy(k.change.chg_code, k.after.data(), k.after.size());
        testing::internal::CaptureStdout();
        ex_CodeChange_Dump(ot_testPassContext(), &subNode, &object, &k.change);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.line);
    }
}
}  // namespace

namespace {
class OCOrgAlignTest : public OCUpdatTest {
protected:
    OR_AL_INF align(uint32_t gapStart, uint32_t gap, uint32_t alignment) {
        OR_AL_INF r{};
        r.or_al_info = OR_AL_ALIGN_ON;
        r.or_al_gap_secoffset = gapStart;
        r.or_al_gap_size = gap;
        r.or_al_secoffset = gapStart + gap;
        r.or_al_align_value = alignment;
        return r;
    }
    OR_AL_INF origin(uint32_t gapStart, uint32_t gap) {
        OR_AL_INF r{};
        r.or_al_info = OR_AL_ORG_ON;
        r.or_al_gap_secoffset = gapStart;
        r.or_al_gap_size = gap;
        r.or_al_secoffset = gapStart + gap;
        return r;
    }
    void chainOf(std::initializer_list<OR_AL_INF*> records) {
        OR_AL_INF* last = nullptr;
        for (OR_AL_INF* r : records) {
            if (last) last->or_al_nextp = r;
            else record.sub_opt_or_al_topp = r;
            last = r;
        }
    }
    std::vector<uint8_t> bytes(const OBObject& o) {
        std::vector<uint8_t> v(o.getSize());
        o.getAt(0, v.data(), o.getSize());
        return v;
    }
};

TEST_F(OCOrgAlignTest, ADeletionInFrontOfAnAlignmentFillsItsGap) {
    OR_AL_INF a = align(0x10, 0, 4), later = align(0x30, 0, 4);
    chainOf({&a, &later});
    CODCH del = change(COD_DEL, 2, 0, 0x0C);
    oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x0C, &del);
    EXPECT_EQ(a.or_al_gap_secoffset, 0x0Eu);
    EXPECT_EQ(a.or_al_gap_size, 2u);
    EXPECT_EQ(a.or_al_secoffset, 0x10u);
    EXPECT_EQ(a.or_gap_update_size, 2);
    EXPECT_EQ(a.or_al_change_value, 0);
    EXPECT_EQ(a.or_al_info, OR_AL_ALIGN_ON | OR_AL_GAPSIZ_UP);
    EXPECT_EQ(later.or_al_gap_secoffset, 0x30u);  // nothing behind an unmoved alignment moves
    EXPECT_EQ(later.or_al_info, OR_AL_ALIGN_ON);
    // The fill goes into the code (the 2 deleted bytes are already gone).
    std::vector<uint8_t> code(0x20, 0xFF);
    sub.m_size = 0x100;
    OBObject object(code.data(), uint32_t(code.size()));
    oc_Update_OBObject_OR_AL_INF(ot_testTables(), &unitNode, &subNode, &object, 0x0C);
    std::vector<uint8_t> want(0x22, 0xFF);
    want[0x0E] = want[0x0F] = 0;
    EXPECT_EQ(bytes(object), want);
    // A second call for the same update does not fill twice.
    oc_Update_OBObject_OR_AL_INF(ot_testTables(), &unitNode, &subNode, &object, 0x0C);
    EXPECT_EQ(bytes(object), want);
    // Growing again takes the fill out.
    CODCH add = change(COD_ADD, 0, 2, 0x0C);
    oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x0C, &add);
    EXPECT_EQ(a.or_al_gap_secoffset, 0x10u);
    EXPECT_EQ(a.or_al_gap_size, 0u);
    EXPECT_EQ(a.or_gap_update_size, -2);
    oc_Update_OBObject_OR_AL_INF(ot_testTables(), &unitNode, &subNode, &object, 0x0C);
    EXPECT_EQ(bytes(object).size(), 0x20u);
    EXPECT_EQ(bytes(object)[0x0F], 0);
    EXPECT_EQ(bytes(object)[0x10], 0xFF);
    record.sub_opt_or_al_topp = nullptr;
}

TEST_F(OCOrgAlignTest, AnOriginTakesUpTheMovement) {
    OR_AL_INF a = align(0x10, 0, 4), org = origin(0x20, 0x20), behind = align(0x60, 0, 8);
    chainOf({&a, &org, &behind});
    CODCH del = change(COD_DEL, 6, 0, 0x08);
    oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x08, &del);
    EXPECT_EQ(a.or_al_gap_secoffset, 0x0Au);
    EXPECT_EQ(a.or_al_gap_size, 2u);
    EXPECT_EQ(a.or_al_secoffset, 0x0Cu);
    EXPECT_EQ(a.or_al_change_value, -4);
    EXPECT_EQ(org.or_al_gap_secoffset, 0x1Cu);
    EXPECT_EQ(org.or_al_gap_size, 0x24u);
    EXPECT_EQ(org.or_gap_update_size, 4);
    EXPECT_EQ(org.or_al_secoffset, 0x40u);
    EXPECT_EQ(behind.or_al_info, OR_AL_ALIGN_ON);
    // An item behind the origin stays; one between the alignment and the
    // origin moves as the alignment did.
    uint32_t amount = 6;
    uint16_t down = 1;
    EXPECT_EQ(oc_or_al_shift(&record, 0x08, 0x44, &amount, &down), 1);
    amount = 6;
    EXPECT_EQ(oc_or_al_shift(&record, 0x08, 0x14, &amount, &down), 0);
    EXPECT_EQ(amount, 4u);
    // The gaps' changes add up to the size change seen from behind them.
    uint32_t size = 6;
    oc_add_or_al_gapsize(&record, &down, &size);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(size, 0u);
    record.sub_opt_or_al_topp = nullptr;
}

TEST_F(OCOrgAlignTest, GrowthPastAnOriginIsRefused) {
    OR_AL_INF org = origin(0x20, 2);
    chainOf({&org});
    CODCH add = change(COD_ADD, 0, 4, 0x10);
    auto refused = runCaptured([&] { oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x10, &add); });
    EXPECT_TRUE(refused.second);
    EXPECT_NE(refused.first.find("(8898)"), std::string::npos);
    EXPECT_NE(refused.first.find("Code Over Next ORIGN Address"), std::string::npos);
    EXPECT_EQ(org.or_al_gap_size, 2u);
    record.sub_opt_or_al_topp = nullptr;
}

TEST_F(OCOrgAlignTest, AnOddFillIsTwoBytesThenOne) {
    OR_AL_INF a = align(0x10, 0, 4);
    chainOf({&a});
    CODCH del = change(COD_DEL, 3, 0, 0x08);
    oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x08, &del);
    EXPECT_EQ(a.or_gap_update_size, 3);
    std::vector<uint8_t> code(0x10, 0xFF);
    sub.m_size = 0x100;
    OBObject object(code.data(), uint32_t(code.size()));
    oc_Update_OBObject_OR_AL_INF(ot_testTables(), &unitNode, &subNode, &object, 0x08);
    std::vector<uint8_t> want(0x13, 0xFF);
    want[0x0D] = want[0x0E] = want[0x0F] = 0;
    EXPECT_EQ(bytes(object), want);
    record.sub_opt_or_al_topp = nullptr;
}
}  // namespace

namespace {
class OCRecordUpdateTest : public OCUpdatTest {
protected:
    // One branch record at 0x100 with the given kind and field.
    int16_t fieldAfter(uint32_t kind, int16_t field, const CODCH& c, uint8_t first = 0) {
        OFFINF_KX r{};
        JSRINF j{};
        r.secoffset = j.jsr_secoffset = 0x100;
        r.off_inst_kind = INST_JSR;
        r.off_infptr = &j;
        j.jsr_kind = kind;
        j.jsr_disp = field;
        record.sub_opt_offinftopp = &r;
        oc_updateContext(ot_testTables()).insertAtSymbolStart = first;
        oc_update_jsr(ot_testTables(), &unitNode, &subNode, c.chg_ob_off, &c);
        oc_updateContext(ot_testTables()).insertAtSymbolStart = 0;
        record.sub_opt_offinftopp = nullptr;
        return j.jsr_disp;
    }
};

TEST_F(OCRecordUpdateTest, BranchFieldsKeepTheirTargets) {
    const CODCH inside = change(COD_ADD, 0, 4, 0x110), atTarget = change(COD_ADD, 0, 4, 0x124);
    CODCH atTargetEnd = atTarget;
    atTargetEnd.chg_flg |= COD_FUNCL;
    CODCH notMoved = atTargetEnd;
    notMoved.chg_flg |= FL_NOTMV;
    EXPECT_EQ(fieldAfter(JSR_BRA, 0x10, inside), 0x12);
    EXPECT_EQ(fieldAfter(JSR_BRA, 0x10, atTarget), 0x12);
    EXPECT_EQ(fieldAfter(JSR_BRA, 0x10, atTargetEnd), 0x12);
    EXPECT_EQ(fieldAfter(JSR_BRA, 0x10, notMoved), 0x10);
    EXPECT_EQ(fieldAfter(JSR_BRA, 0x10, atTarget, 1), 0x10);
    EXPECT_EQ(fieldAfter(JSR_BT, -8, change(COD_DEL, 2, 0, 0xF8)), -7);
    // A deletion that starts at a forward target leaves the field.
    EXPECT_EQ(fieldAfter(JSR_BT, 0x10, change(COD_DEL, 2, 0, 0x124)), 0x10);
    // A register branch has no field to keep.
    EXPECT_EQ(fieldAfter(JSR_JSR, 0x10, inside), 0x10);
}

TEST_F(OCRecordUpdateTest, RecordsMoveOrGoWithTheCode) {
    OFFINF_KX r[3] = {};
    MOVINF m[3] = {};
    const uint32_t at[] = {0x10, 0x12, 0x20};
    for (int k = 0; k < 3; ++k) {
        r[k].secoffset = m[k].mov_secoffset = at[k];
        r[k].off_inst_kind = INST_MOV;
        r[k].off_infptr = &m[k];
        r[k].next = k < 2 ? &r[k + 1] : nullptr;
    }
    r[1].off_inf = OFF_MAKE_ON;  // made by this update: never deleted by it
    record.sub_opt_offinftopp = &r[0];
    CODCH del = change(COD_DEL, 4, 0, 0x10);
    oc_update_mov(ot_testTables(), &unitNode, &subNode, 0x10, &del);
    EXPECT_EQ(r[0].off_inf, DEL_ON);
    EXPECT_EQ(r[1].off_inf, OFF_MAKE_ON);
    EXPECT_EQ(m[2].mov_secoffset, 0x1Cu);
    record.sub_opt_inf = SUBINF_ABSOLUTE_ACCESS;
    auto absolute = runCaptured([&] { oc_update_mov(ot_testTables(), &unitNode, &subNode, 0x10, &del); });
    EXPECT_TRUE(absolute.second);
    EXPECT_NE(absolute.first.find("(1704)"), std::string::npos);
    record.sub_opt_inf = 0;
    record.sub_opt_offinftopp = nullptr;
}
}  // namespace

namespace {
// The displacement passes over a link model of one piece: a BT, a BRA and a
// MOV.L with its literal.
class OCDisplacementTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        ot_testTables().m_cpumod = 0x120;
        ot_testTables().m_cpulittle = 0;
        in_getLinkTables(ot_testPassContext(), frame.m_model, frame.m_programRelocations);
        OBSectionInfo info;
        piecePos = frame.m_model->m_pieces.create(info);
        piece = OBSectionSubList::at(piecePos);
        // 0x10 BT (field 2), 0x12 BRA (field 4), 0x14 MOV.L @(0,PC),R3, literal at 0x20
        std::vector<uint8_t> code(0x24, 0);
        const uint8_t words[] = {0x89, 0x02, 0xA0, 0x04, 0xD3, 0x00};
        std::copy(words, words + sizeof words, code.begin() + 0x10);
        piece->m_object = new OBObject(code.data(), uint32_t(code.size()));
        sub.sub_opt_objfil_posp = &unitNode;
        sub.sub_opt_obobsub_posp = &objectNode;
        sub.sub_opt_obsecsub_posp = piecePos;
        objectPiece.m_piece = piecePos;
        unitNode.m_data = &file;
        filePiece = file.m_records.addTail(&objectPiece);
        piece->setOptimizeInfo(&sub);
        const uint32_t at[] = {0x10, 0x12, 0x14, 0x20};
        const uint16_t kinds[] = {INST_JSR, INST_JSR, INST_MOV, INST_LITR};
        for (int k = 0; k < 4; ++k) {
            r[k].secoffset = at[k];
            r[k].off_inst_kind = kinds[k];
            r[k].objfil_posp = &unitNode;
            r[k].obsecsub_posp = &objectNode;
            r[k].secsub_posp = piecePos;
            r[k].next = k < 3 ? &r[k + 1] : nullptr;
        }
        sub.sub_opt_offinftopp = &r[0];
        bt = {0x10, nullptr, JSR_BT, 0, 2, 0, 0, nullptr, nullptr, nullptr};
        bra = {0x12, nullptr, JSR_BRA, 0, 4, 0, 0, nullptr, nullptr, nullptr};
        mov.mov_secoffset = 0x14;
        mov.mov_kind = 1;
        mov.mov_litroffp = &r[3];
        literal.litr_secoffset = 0x20;
        literal.litr_size4 = 1;
        r[0].off_infptr = &bt;
        r[1].off_infptr = &bra;
        r[2].off_infptr = &mov;
        r[3].off_infptr = &literal;
    }
    void TearDown() override {
        file.m_records.removeAt(filePiece);  // the record is the test's
        piece->setOptimizeInfo(nullptr);
        ot_testTables() = OCLinkTables();  // the frame goes with the test
        oc_clearLookupCaches(ot_testTables());
        ot_testTables().m_cpumod = 0;
        RBTest::TearDown();
    }
    std::string codeAt(uint32_t off, uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = 0;
            piece->m_object->get(off + i, 1, v);
            char b[4];
            std::snprintf(b, sizeof b, "%02X", v);
            s += b;
        }
        return s;
    }
    CMMainFrame frame;
    CMPosition piecePos = nullptr;
    OBSectionSub* piece = nullptr;
    OBObjectSectionSub objectPiece{nullptr, 0, 0x24};
    CMListNode objectNode{nullptr, nullptr, &objectPiece};
    CMListNode unitNode{nullptr, nullptr, nullptr};
    OBObjectFile file{0};
    CMPosition filePiece = nullptr;
    SCT_SUB_OPT sub{};
    OFFINF_KX r[4] = {};
    JSRINF bt{}, bra{};
    MOVINF mov{};
    LITRINF literal{};
};

TEST_F(OCDisplacementTest, ChangedFieldsAreWrittenBack) {
    bt.jsr_disp = -7;
    bra.jsr_disp = 0x123;
    oc_update_jsrdsp(ot_testPassContext());
    EXPECT_EQ(codeAt(0x10, 4), "89F9A123");
    // MOV.L at 0x14 loads the literal at 0x20: ((0x20 - 0x18) / 4) = 2.
    oc_update_movdsp(ot_testPassContext());
    EXPECT_EQ(mov.mov_disp, 2);
    EXPECT_EQ(codeAt(0x14, 2), "D302");
}

TEST_F(OCDisplacementTest, FieldsOutOfReachEndTheRun) {
    bt.jsr_disp = 128;
    auto shortOver = runCaptured([] { oc_update_jsrdsp(ot_testPassContext()); });
    EXPECT_TRUE(shortOver.second);
    EXPECT_NE(shortOver.first.find("Wrong JSRINF in JSR->KIND"), std::string::npos);
    bt.jsr_disp = 2;
    bra.jsr_disp = 2048;
    auto longOver = runCaptured([] { oc_update_jsrdsp(ot_testPassContext()); });
    EXPECT_TRUE(longOver.second);
    EXPECT_NE(longOver.first.find("This lDisp is Limit Over"), std::string::npos);
    EXPECT_EQ(codeAt(0x12, 2), "A004");  // nothing truncated into the code
    // A literal before its load.
    literal.litr_secoffset = 0x10;
    auto before = runCaptured([] { oc_update_movdsp(ot_testPassContext()); });
    EXPECT_TRUE(before.second);
    EXPECT_NE(before.first.find("(1704)"), std::string::npos);
    EXPECT_EQ(codeAt(0x14, 2), "D300");
}
}  // namespace

namespace {
class OCOffsetUpdateTest : public OCUpdatTest {
protected:
    void SetUp() override {
        OCUpdatTest::SetUp();
        ot_testTables().m_cpumod = 0x120;
        sub.m_align = 4;
        // The unit has its piece in the section piece.
        unit.setSectSub(&subNode, 0, 0x100);
        unitNode.m_data = &unit;
        // The driver's run: the displacements are rechecked at its end.
        oc_updateContext(ot_testTables()).displacementRecheckPending = 1;
    }
    void TearDown() override {
        oc_updateContext(ot_testTables()).displacementRecheckPending = 0;
        for (OFFINF_KX* r : made) r->next = nullptr;
        record.sub_opt_offinftopp = nullptr;
        unitNode.m_data = nullptr;
        OCUpdatTest::TearDown();
    }
    // Records {offset, kind, off_skip}, chained in order.
    void records(std::initializer_list<std::vector<uint32_t>> rows) {
        made.clear();
        for (const auto& row : rows) {
            OFFINF_KX& r = storage[made.size()];
            r = OFFINF_KX{};
            r.secoffset = row[0];
            r.off_inst_kind = static_cast<uint16_t>(row[1]);
            r.off_skip = static_cast<uint8_t>(row[2]);
            if (!made.empty()) made.back()->next = &r;
            made.push_back(&r);
        }
        record.sub_opt_offinftopp = made.empty() ? nullptr : made[0];
    }
    std::vector<OFFINF_KX*> made;
    OFFINF_KX storage[8];
    OBObjectFile unit{0xFFFFFFFFu};
};

TEST_F(OCOffsetUpdateTest, ADeletionIntoAlignmentFillerKeepsTheRest) {
    // A 2-byte instruction at 0x3C, three filler units at 0x40 (to 0x46),
    // then a label; 4 bytes go at 0x3E, the last 2 of them filler.
    records({{0x3C, INST_LABEL, 2}, {0x40, INST_ALIGN, 3}, {0x46, INST_LABEL, 0}});
    CODCH del = change(COD_DEL, 4, 0, 0x3E);
    oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x3E, &del);
    EXPECT_EQ(made[1]->secoffset, 0x3Eu);
    EXPECT_EQ(made[1]->off_skip, 1);  // recomputed: 0x3E + 2 is aligned
    EXPECT_EQ(made[2]->secoffset, 0x42u);
    EXPECT_EQ(made[1]->off_inf, 0);
}

// An alignment filler is the fill of a piece aligned on 16 or 32: its record
// is recomputed on the piece's own alignment, and a piece of 2 or of 1 keeps
// none (the word under a pool of 4-byte literals is the gap literals' and
// the code edits' to keep, not a filler's).  The record the deletion ends
// in starts at 0x3E, off the word.
TEST_F(OCOffsetUpdateTest, AFillerIsRecomputedOnThePiecesOwnAlignment) {
    const struct {
        uint32_t align;
        uint8_t units;
    } cases[] = {{1, 0}, {2, 0}, {4, 1}, {8, 1}, {16, 1}, {32, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        sub.m_align = c.align;
        records({{0x3C, INST_LABEL, 2}, {0x40, INST_ALIGN, 3}, {0x46, INST_LABEL, 0}});
        CODCH del = change(COD_DEL, 4, 0, 0x3E);
        oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x3E, &del);
        EXPECT_EQ(made[1]->secoffset, 0x3Eu);
        EXPECT_EQ(made[1]->off_skip, c.units);
    }
    // Behind a record ending on the word, a piece of 16 fills to 0x40.
    sub.m_align = 16;
    records({{0x3A, INST_LABEL, 2}, {0x40, INST_ALIGN, 3}, {0x46, INST_LABEL, 0}});
    CODCH del = change(COD_DEL, 4, 0, 0x3C);
    oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x3C, &del);
    EXPECT_EQ(made[1]->secoffset, 0x3Cu);
    EXPECT_EQ(made[1]->off_skip, 2);
}

TEST_F(OCOffsetUpdateTest, AnOpenedPoolGapBecomesEntries) {
    records({{0x1C, INST_LABEL, 2}, {0x26, INST_LABEL, 0}});
    GAPINF gap{nullptr, &record, 0x20, 6, GAP_LITR, GAP_ADD};
    CODCH del = change(COD_DEL, 6, 0, 0x20);
    del.chg_gaptblp = &gap;
    oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x20, &del);
    std::vector<uint32_t> chain, pool;
    for (const OFFINF_KX* r = record.sub_opt_offinftopp; r; r = r->next) chain.push_back(r->secoffset);
    for (const auto* l = static_cast<const LITRINF*>(record.sub_opt_litrtopp); l; l = l->litr_nexttblp)
        pool.push_back(l->litr_secoffset);
    EXPECT_EQ(chain, (std::vector<uint32_t>{0x1C, 0x20, 0x22, 0x24, 0x26}));
    EXPECT_EQ(pool, (std::vector<uint32_t>{0x20, 0x22, 0x24}));
    const OFFINF_KX* entry = made[0]->next;
    EXPECT_EQ(entry->off_inst_kind, INST_LITR);
    EXPECT_EQ(entry->off_relflg, OFF_REL_NON);
    // The made entries go with the record.
    for (const OFFINF_KX* r = made[0]->next; r != made[1];) {
        const OFFINF_KX* next = r->next;
        std::free(r->off_infptr);
        oc_freeRecord(const_cast<OFFINF_KX*>(r));
        r = next;
    }
    made[0]->next = made[1];
    record.sub_opt_litrtopp = record.sub_opt_litrendp = nullptr;
}

TEST_F(OCOffsetUpdateTest, AnInsertionPassesTheLabelOfItsOwnSymbol) {
    CMListNode symbol{nullptr, nullptr, nullptr};
    records({{0x10, INST_LABEL, 0}, {0x10, INST_LABEL, 0}, {0x14, INST_LABEL, 2}});
    made[0]->symtbl_posp = &symbol;
    CODCH add = change(COD_ADD, 0, 4, 0x10);
    add.sym_pos = &symbol;
    oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x10, &add);
    EXPECT_EQ(made[0]->secoffset, 0x10u);  // the inserted code's symbol starts here
    EXPECT_EQ(made[1]->secoffset, 0x14u);
    EXPECT_EQ(made[2]->secoffset, 0x18u);
}

TEST_F(OCOffsetUpdateTest, OtherFamiliesStopBehindAnOrigin) {
    ot_testTables().m_cpumod = 0x02;
    OR_AL_INF org{};
    org.or_al_info = OR_AL_ORG_ON;
    org.or_al_gap_secoffset = 0x20;
    org.or_al_gap_size = 0x10;
    org.or_al_secoffset = 0x30;
    record.sub_opt_or_al_topp = &org;
    records({{0x08, 0, 0}, {0x10, 0, 0}, {0x18, 0, 0}, {0x34, 0, 0}});
    CODCH del = change(COD_DEL, 4, 0, 0x10);
    oc_Update_OR_AL_INF(ot_testTables(), &unitNode, &subNode, 0x10, &del);
    oc_update_offset(ot_testPassContext(), &unitNode, &subNode, 0x10, &del);
    EXPECT_EQ(made[0]->secoffset, 0x08u);
    EXPECT_EQ(made[1]->off_inf, DEL_ON);
    EXPECT_EQ(made[2]->secoffset, 0x14u);
    EXPECT_EQ(made[3]->secoffset, 0x34u);  // behind the origin
    record.sub_opt_or_al_topp = nullptr;
}
}  // namespace

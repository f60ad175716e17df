// Code-change records: the edit kind of every flag and size combination with
// the range it gives, the KX gap chain of an object piece after insertions
// and deletions (split, shortened, freed and moved gaps, a filler insertion
// that is a gap of its own), and the before/after line of the code-change
// dump.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/oc_psdtbl.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

namespace {
class OCUpdatTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches();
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
        oc_clearLookupCaches();
        cpumod = 0;
        RBTest::TearDown();
    }
    template <class F> static std::pair<std::string, bool> run(F f) {
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            f();
        } catch (const RBExit&) {
            ended = true;
        }
        CMMessage::instance().flushMessage();
        return {testing::internal::GetCapturedStdout(), ended};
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
        auto result = run([&] {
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
    auto noFile = run([&] { oc_codetbl_check(&orphan); });
    EXPECT_NE(noFile.first.find("Paramter Error(CHG_OBF_POSP NULL)"), std::string::npos);
}

TEST_F(OCUpdatTest, GapsFollowAnInsertion) {
    gaps({{0x10, 6}});
    CODCH add = change(COD_ADD, 0, 2, 0x12);
    oc_update_subgap(&unitNode, &subNode, 0x12, &add, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 2}, {0x14, 4}}));
    const GAPINF* tail = static_cast<GAPINF*>(record.sub_opt_gaptopp)->gap_next;
    EXPECT_EQ(tail->Gap_kind, GAP_CODE);
    EXPECT_EQ(tail->Gap_update, GAP_ADD);
    EXPECT_EQ(tail->gap_owner, &record);
}

TEST_F(OCUpdatTest, InsertedFillerIsAGapOfItsOwn) {
    gaps({{0x10, 6}, {0x20, 2}});
    CODCH add = change(COD_ADD, 0, 2, 0x12);
    oc_update_subgap(&unitNode, &subNode, 0x12, &add, 1);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x12, 2}, {0x10, 6}, {0x22, 2}}));
}

TEST_F(OCUpdatTest, GapsFollowADeletion) {
    gaps({{0x10, 4}, {0x14, 2}, {0x18, 2}});
    CODCH del = change(COD_DEL, 4, 0, 0x12);
    oc_update_subgap(&unitNode, &subNode, 0x12, &del, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 2}, {0x14, 2}}));
}

TEST_F(OCUpdatTest, AGapAcrossADeletionShrinks) {
    gaps({{0x10, 8}, {0x0E, 2}});
    CODCH del = change(COD_CHG, 6, 2, 0x12);  // 4 bytes go behind the 2 that stay
    oc_update_subgap(&unitNode, &subNode, 0x12, &del, 0);
    EXPECT_EQ(chain(), (std::vector<std::pair<uint32_t, int>>{{0x10, 4}, {0x0E, 2}}));
}

TEST_F(OCUpdatTest, CodeChangeLines) {
    cpumod = 0x120;
    cpulittle = 0;
    // MOV.L @(5,PC),R3 / JSR @R3 at 0x10, then NOP.
    const uint8_t code[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD3, 0x05, 0x43, 0x0B, 0x00, 0x09};
    OBObject object(code, sizeof code);
    CODCH bsr = change(COD_CHG, 4, 2, 0x10);
    bsr.chg_code[0] = 0xB0;
    bsr.chg_code[1] = 0x20;
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(&subNode, &object, &bsr);
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.substr(0, 16), "Before=>(2Byte) ");
    EXPECT_NE(line.find("MOV.L  [@(disp:8,PC) ] <Reg:0> <Const:5(0x5)>, [Rn ] <Reg:3>"), std::string::npos) << line;
    EXPECT_NE(line.find("\tAfter=>(2Byte) BSR  [PC Relative12 ] <Reg:0> <Const:32(0x20)>\n"), std::string::npos)
        << line;
    CODCH del = change(COD_DEL, 2, 0, 0x14);
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(&subNode, &object, &del);
    line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "Before=>(2Byte) NOP \t(2)Byte Delete!!!\n");
    // New bytes at the end of the code are shown as bytes.
    CODCH tail = change(COD_ADD, 0, 2, sizeof code);
    tail.chg_code[0] = 0x12;
    tail.chg_code[1] = 0x34;
    testing::internal::CaptureStdout();
    ex_CodeChange_Dump(&subNode, &object, &tail);
    line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line, "\tAfter=>(2Byte) \n0000000 1234 .... .... .... .... .... .... ....     /.4............../\n\n");
    auto null = run([&] { ex_CodeChange_Dump(nullptr, &object, &tail); });
    EXPECT_TRUE(null.second);
    EXPECT_NE(null.first.find("(8874)"), std::string::npos);
}
}  // namespace

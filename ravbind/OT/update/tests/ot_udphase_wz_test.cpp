// The WZ update run of the branch pass over a linked unit whose object piece
// lies at 0x10 of its section piece: the changes filed in the tree, the gaps
// of a function that follow them, and the node's code and size.
#include <cstring>

#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_wz.h"
#include "OT/update/ot_util.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class OTUpdateWZTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceWZ(ot_testPassContext());
        // B [0x20, 0x30) of the section piece: its head at 0x10 of the object
        // piece and an alignment gap of 0 bytes at 0x18 (the piece's 0x28).
        head.off_kind = OFFWZ_FUNCTION_HEAD;
        head.secoffset = 0x10;
        head.next = &gap;
        gap.off_kind = OFFWZ_GAP;
        gap.off_infptr = &info;
        gap.secoffset = 0x18;
        gap.secsub_posp = subPos;
        info.record = &gap;
        info.ubytOrAlKind = ORAL_ALIGN;
        info.value = 4;
        opt[1].sym_lbl_offinfp = &head;
        code();
        wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
        wzTree->build(starts);
    }
    void TearDown() override {
        wzTree.reset();
        OTUdTreeLinkTest::TearDown();
    }
    CODCH* change(uint8_t kind, uint32_t at, uint32_t oldSize, std::vector<uint8_t> bytes) {
        auto* c = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
        c->chg_flg = kind;
        c->chg_ob_off = at;
        c->chg_old_sz = oldSize;
        c->chg_new_sz = static_cast<uint32_t>(bytes.size());
        if (!bytes.empty()) std::memcpy(c->chg_code, bytes.data(), bytes.size());
        return c;
    }
    std::vector<uint8_t> nodeCode(OTUdPhase1WZ& phase, OTTablePos node) {
        OBObject out(std::vector<uint8_t>(0x40, 0xEE).data(), 0x40);
        uint32_t at = 0;
        phase.updateObjDepOnOpt(node, at, sub->m_object, &out, *wzTree);
        std::vector<uint8_t> v(at);
        out.getAt(0, v.data(), at);
        return v;
    }
    OFFINF_WZ head{}, gap{};
    OR_A_GAP_INF info{};
    OTUdTreeUtilityWZ treeUtility;
    OTCFUdPhase1UtilityWZ utility;
    std::unique_ptr<OTUdTreeWZ> wzTree;
};

std::vector<uint8_t> bytesFrom(uint32_t from, uint32_t to) {
    std::vector<uint8_t> v;
    for (uint32_t k = from; k < to; ++k) v.push_back(uint8_t(k));
    return v;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Edits in front of the gap move it; the gap grows or shrinks back to its
// alignment, at its place in the section piece, and the node's size and code
// take both.
TEST_F(OTUpdateWZTest, TheGapsOfAFunctionFollowItsEdits) {
    const std::vector<uint8_t> fill = {0x03, 0x03, 0x03};
    const struct {
        const char* name;
        uint8_t kind;
        uint32_t oldSize;
        std::vector<uint8_t> bytes;
        uint32_t gapAt, gapWas, gapNow, size;  // gapAt in the object piece
        std::vector<uint8_t> code;
    } cases[] = {
        {"one byte deleted: the gap takes it", COD_DEL, 1, {}, 0x18, 0, 1, 0x10,
         cat({bytesFrom(0x20, 0x22), bytesFrom(0x23, 0x28), {0x03}, bytesFrom(0x28, 0x30)})},
        {"one byte inserted: the gap grows to the next boundary", COD_ADD, 0, {0xAA}, 0x18, 0, 3, 0x14,
         cat({bytesFrom(0x20, 0x22), {0xAA}, bytesFrom(0x22, 0x28), fill, bytesFrom(0x28, 0x30)})},
        {"a 3-byte gap gives back what an insertion fills", COD_ADD, 0, {0xAA, 0xBB, 0xCC}, 0x15, 3, 0, 0x10,
         cat({bytesFrom(0x20, 0x22), {0xAA, 0xBB, 0xCC}, bytesFrom(0x22, 0x25), bytesFrom(0x28, 0x30)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
        wzTree->build(starts);
        gap.secoffset = c.gapAt;
        gap.off_gapsize = c.gapWas;
        OTTablePos node = wzTree->fileOwned(sub, change(c.kind, 0x22, c.oldSize, c.bytes));
        ASSERT_TRUE(node);
        OTUdPhase1WZ phase(ot_testTables(), &utility);
        phase.onSymbolNode(*wzTree, node);
        EXPECT_EQ(at(node)->newSize, c.size);
        EXPECT_EQ(gap.off_gapsize, c.gapNow);
        EXPECT_EQ(nodeCode(phase, node), c.code);
    }
}

// A node's records are written one behind the other: a record that starts
// where the one before it ends is written, one that starts inside the bytes
// the one before it replaced ends the run with 8210.
TEST_F(OTUpdateWZTest, ARecordInsideTheBytesWrittenBeforeItEndsTheRun) {
    const struct {
        const char* name;
        uint32_t secondAt;
        bool ends;
    } cases[] = {
        {"behind the first", 0x26, false},
        {"right at the first's end", 0x24, false},
        {"one byte inside the first", 0x23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
        wzTree->build(starts);
        OTTablePos node = wzTree->fileOwned(sub, change(COD_DEL, 0x22, 2, {}));
        ASSERT_TRUE(node);
        ASSERT_TRUE(wzTree->fileOwned(sub, change(COD_DEL, c.secondAt, 1, {})));
        OTUdPhase1WZ phase(ot_testTables(), &utility);
        phase.onSymbolNode(*wzTree, node);
        auto r = runCaptured([&] { nodeCode(phase, node); });
        EXPECT_EQ(r.second, c.ends) << r.first;
        EXPECT_EQ(r.first.find("(8210)") != std::string::npos, c.ends) << r.first;
    }
}

// The head gaps of a compiled code piece: a later function without a node
// whose code has an instruction-alignment gap gets a node, and so does the
// function in front of the first node's when that node changes its head.
class OTHeadGapWZTest : public OTUpdateWZTest {
protected:
    void SetUp() override {
        OTUpdateWZTest::SetUp();
        sub->m_type = 1;
        sub->m_attribute = 6;
        record.sub_opt_inf |= SUBINF_COMPILER;
        for (int k = 0; k < 3; ++k) chain[k] = OT_SYMCHAIN{k < 2 ? &chain[k + 1] : nullptr, 0, pos[k]};
        record.sub_opt_symchaintopp = &chain[0];
        // C: its head, then an instruction-alignment gap.
        cHead.off_kind = OFFWZ_FUNCTION_HEAD;
        cHead.off_infptr = pos[2];
        cHead.secoffset = 0x20;
        cHead.next = &cGap;
        cGap.off_kind = OFFWZ_GAP;
        cGap.off_infptr = &cInfo;
        cGap.secoffset = 0x24;
        cInfo.ubytOrAlKind = ORAL_INSTALIGN;
        cInfo.value = 4;
        cInfo.record = &cGap;
        opt[2].sym_lbl_offinfp = &cHead;
    }
    void TearDown() override {
        record.sub_opt_symchaintopp = nullptr;
        OTUpdateWZTest::TearDown();
    }
    OTTablePos piecePos() {
        return wzTree->findSubNode(wzTree->findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
    }
    bool flagged(int k) {
        OTTablePos n = OTUtility::findEntryByKey(piecePos().as<OTUdTreeSubNode>(), pos[k]);
        return n && (at(n)->flags & UDSYM_HEAD_ALIGN);
    }
    OT_SYMCHAIN chain[3];
    OFFINF_WZ cHead{}, cGap{};
    OR_A_GAP_INF cInfo{};
};

TEST_F(OTHeadGapWZTest, FollowingFunctionsWithAnInstructionAlignmentGap) {
    const struct {
        const char* name;
        uint32_t align, attribute;
        uint8_t gapKind;
        bool cFlagged;
    } cases[] = {
        {"C has the gap: a node for C, none for B", 16, 6, ORAL_INSTALIGN, true},
        {"an alignment gap is no head gap", 16, 6, ORAL_ALIGN, false},
        {"a piece aligned to 1", 1, 6, ORAL_INSTALIGN, false},
        {"a piece that holds no code", 16, 2, ORAL_INSTALIGN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
        wzTree->build(starts);
        sub->m_align = c.align;
        sub->m_attribute = c.attribute;
        cInfo.ubytOrAlKind = c.gapKind;
        ASSERT_TRUE(wzTree->addSymbolNode(pos[0]));
        utility.UpNodeOfFollowingFuncHeadGap(*wzTree, piecePos());
        EXPECT_EQ(flagged(2), c.cFlagged);
        EXPECT_FALSE(OTUtility::findEntryByKey(piecePos().as<OTUdTreeSubNode>(), pos[1]));
    }
}

TEST_F(OTHeadGapWZTest, TheFunctionInFrontOfAChangedHead) {
    const struct {
        const char* name;
        uint32_t changeAt;
        int chainFrom;  // the chain's first entry
        bool aFlagged, fails;
    } cases[] = {
        {"B's first instruction changes: a node for A", 0x20, 0, true, false},
        {"a change behind B's head", 0x22, 0, false, false},
        {"B first in its chain", 0x20, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
        wzTree->build(starts);
        record.sub_opt_symchaintopp = &chain[c.chainFrom];
        OTTablePos b = wzTree->fileOwned(sub, change(COD_CHG, c.changeAt, 2, {0x01, 0x02}));
        ASSERT_TRUE(b);
        auto r = runCaptured([&] { utility.UpNodeOfNextFuncHeadGapSizeChg(*wzTree, piecePos()); });
        EXPECT_EQ(r.second, c.fails) << r.first;
        EXPECT_EQ(flagged(0), c.aFlagged);
    }
    // B missing from the chain that the piece gives.
    wzTree = std::make_unique<OTUdTreeWZ>(ot_testPassContext(), &treeUtility);
    wzTree->build(starts);
    chain[0].next = &chain[2];
    record.sub_opt_symchaintopp = &chain[0];
    ASSERT_TRUE(wzTree->fileOwned(sub, change(COD_CHG, 0x20, 2, {0x01, 0x02})));
    auto r = runCaptured([&] { utility.UpNodeOfNextFuncHeadGapSizeChg(*wzTree, piecePos()); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8160)"), std::string::npos) << r.first;
}

// Before the phases of a run the gap chains of the object pieces go; the
// range records of WZ and PQ units, the information of their gap records,
// stay on theirs.
TEST_F(OTUpdateWZTest, RangeRecordsOutliveTheStartOfTheUpdate) {
    const struct {
        const char* name;
        OTUtility* (*make)(const OTPassContext&);
        bool kept;
    } cases[] = {
        {"WZ", OTUtility::getInstanceWZ, true},
        {"PQ", OTUtility::getInstancePQ, true},
        {"KX", OTUtility::getInstanceKX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OTUtility::release(ot_testPassContext());
        OTUtility* u = c.make(ot_testPassContext());
        auto* range = static_cast<OR_A_GAP_INF*>(std::calloc(1, sizeof(OR_A_GAP_INF)));
        record.sub_opt_gaptopp = range;
        u->freeGapChains();
        EXPECT_EQ(record.sub_opt_gaptopp != nullptr, c.kept);
        if (c.kept) std::free(range);
        record.sub_opt_gaptopp = nullptr;
    }
    OTUtility::release(ot_testPassContext());
    OTUtility::getInstanceWZ(ot_testPassContext());
}

// An edit no symbol covers is not filed, and its record is freed.
TEST_F(OTUpdateWZTest, AnEditOutsideEverySymbolIsNotFiled) {
    EXPECT_FALSE(wzTree->fileOwned(sub, change(COD_DEL, 0x44, 1, {})));
    EXPECT_FALSE(wzTree->hasSymbolNodes());
}
}  // namespace

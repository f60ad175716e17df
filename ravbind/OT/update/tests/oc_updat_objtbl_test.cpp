// Applying code-change records to a section piece: the bytes of each edit
// kind, the relocations that go with the removed code and those that move
// behind the edit, a record that only replays its gaps, the relocation an
// inexact deletion of the other families leaves behind, and the delay-slot
// exchange of bytes and records together.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/cm_message.h"
#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
class OCApplyTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        oc_clearLookupCaches(ot_testTables());
        oc_clearRelocationCaches(ot_testTables());
        ot_testTables().m_cpumod = 0x120;
        ot_testTables().m_cpulittle = 0;
        if (!subPos) {
            subPos = model.m_pieces.create(OBSectionInfo());
            otherPos = model.m_pieces.create(OBSectionInfo());
            sub = OBSectionSubList::at(subPos);
            sectionPos = model.m_sections.create(OBSectionInfo(), sub);
            model.m_sections.create(OBSectionInfo(), OBSectionSubList::at(otherPos));
        }
        file = std::make_unique<OBObjectFile>(0);
        unitNode.m_data = file.get();
        objectNode = file->setSectSub(subPos, 0, 0x40);
        record.sub_opt_objfil_posp = &unitNode;
        record.sub_opt_obobsub_posp = objectNode;
        record.sub_opt_obsecsub_posp = subPos;
        sub->setOptimizeInfo(&record);
        saved = ot_testTables();
        // no model of an earlier test's link, which may be gone
        ot_testTables().m_model = nullptr;
        ot_testTables().m_relocations = &relocations;
        fresh();
    }
    // The piece's code 00 01 .. 3F, no relocations, no gaps.
    void fresh() {
        delete sub->m_object;
        uint8_t bytes[0x40];
        for (int k = 0; k < 0x40; ++k) bytes[k] = uint8_t(k);
        sub->m_object = new OBObject(bytes, sizeof bytes);
        sub->m_size = 0x40;
        relocations.deleteAll();
        freeGaps();
        oc_clearRelocationCaches(ot_testTables());
        oc_clearLookupCaches(ot_testTables());
    }
    void freeGaps() {
        for (GAPINF* g = static_cast<GAPINF*>(record.sub_opt_gaptopp); g;) {
            GAPINF* next = g->gap_next;
            std::free(g);
            g = next;
        }
        record.sub_opt_gaptopp = nullptr;
    }
    void TearDown() override {
        freeGaps();
        delete sub->m_object;
        sub->m_object = nullptr;
        relocations.deleteAll();
        sub->setOptimizeInfo(nullptr);
        ot_testTables() = saved;
        oc_clearLookupCaches(ot_testTables());
        oc_clearRelocationCaches(ot_testTables());
        oc_updateContext(ot_testTables()).relocationRemovalRequest = OCRelocationRemovalRequest{};
        ot_testTables().m_cpumod = 0;
        RBTest::TearDown();
    }
    CODCH change(uint8_t flags, uint32_t oldSize, uint32_t newSize, uint32_t offset,
                 std::vector<uint8_t> code = {}) {
        CODCH c{};
        c.chg_flg = flags;
        c.chg_old_sz = oldSize;
        c.chg_new_sz = newSize;
        c.chg_ob_off = offset;
        c.obf_pos = &unitNode;
        std::memcpy(c.chg_code, code.data(), code.size());
        return c;
    }
    // Relocations {piece, field offset, instruction top or -1}.
    void relocate(std::initializer_list<std::tuple<CMPosition, uint32_t, uint32_t>> list) {
        for (auto [piece, offset, top] : list) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = offset;
            ASSERT_EQ(relocations.add(piece, &t, 1), 0u);
            relocations.setInstructionTop(relocations.getCount() - 1, top);
        }
    }
    // The relocations as {piece is ours, offset, top}.
    std::vector<std::tuple<bool, uint32_t, uint32_t>> relocs() const {
        std::vector<std::tuple<bool, uint32_t, uint32_t>> v;
        for (uint32_t i = 0; i < relocations.getCount(); ++i)
            v.push_back({relocations.get(i).piece() == subPos, relocations.get(i).offset(),
                         relocations.getInstructionTop(i)});
        return v;
    }
    std::vector<uint8_t> code() const {
        std::vector<uint8_t> v(sub->m_object->getSize());
        sub->m_object->getAt(0, v.data(), uint32_t(v.size()));
        return v;
    }

    OBLinkModel model;
    CMPosition subPos = nullptr, otherPos = nullptr, sectionPos = nullptr;
    OBSectionSub* sub = nullptr;
    CMListNode unitNode{nullptr, nullptr, nullptr};
    std::unique_ptr<OBObjectFile> file;
    CMPosition objectNode = nullptr;
    SCT_SUB_OPT record{};
    OBRelocationList relocations;
    OCLinkTables saved;
};

constexpr uint32_t NONE = 0xFFFFFFFFu;
using Rels = std::vector<std::tuple<bool, uint32_t, uint32_t>>;

TEST_F(OCApplyTest, TheBytesOfEachKind) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t oldSize, newSize, offset;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> at10;  // the code from 0x10 on, its first bytes
        uint32_t size;
    } cases[] = {
        {"same size", COD_CHG, 2, 2, 0x10, {0xAA, 0xBB}, {0xAA, 0xBB, 0x12, 0x13}, 0x40},
        {"shorter", COD_CHG, 4, 2, 0x10, {0xAA, 0xBB}, {0xAA, 0xBB, 0x14, 0x15}, 0x3E},
        {"longer", COD_CHG, 2, 4, 0x10, {0xAA, 0xBB, 0xCC, 0xDD}, {0xAA, 0xBB, 0xCC, 0xDD, 0x12}, 0x42},
        {"deleted", COD_DEL, 4, 0, 0x10, {}, {0x14, 0x15}, 0x3C},
        {"inserted", COD_ADD, 0, 2, 0x10, {0xAA, 0xBB}, {0xAA, 0xBB, 0x10, 0x11}, 0x42},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        CODCH c = change(k.flags, k.oldSize, k.newSize, k.offset, k.bytes);
        CODCH before = c;
        oc_update_objtbl(ot_testPassContext(), &unitNode, subPos, k.offset, &c);
        std::vector<uint8_t> now = code();
        EXPECT_EQ(now.size(), k.size);
        EXPECT_EQ(std::vector<uint8_t>(now.begin() + 0x10, now.begin() + 0x10 + long(k.at10.size())), k.at10);
        EXPECT_EQ(now[0x0F], 0x0F);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);  // the caller's record stays
    }
}

TEST_F(OCApplyTest, AnInsertionAtTheEndAppendsOnePastIsRefused) {
    CODCH end = change(COD_ADD, 0, 2, 0x40, {0xAA, 0xBB});
    oc_update_objtbl(ot_testPassContext(), &unitNode, subPos, 0x40, &end);
    EXPECT_EQ(code().size(), 0x42u);
    EXPECT_EQ(code()[0x40], 0xAA);
    CODCH past = change(COD_ADD, 0, 2, 0x43, {0xAA, 0xBB});
    auto r = runCaptured([&] { oc_update_objtbl(ot_testPassContext(), &unitNode, subPos, 0x43, &past); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8997)"), std::string::npos) << r.first;
    EXPECT_EQ(code().size(), 0x42u);
}

TEST_F(OCApplyTest, RelocationsGoWithTheRemovedCodeAndMoveBehindIt) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t oldSize, newSize;
        int kept;  // index of the relocation the record keeps, -1 none
        Rels after;
    } cases[] = {
        // the one at the edit and the one inside go; the end of the removed
        // code is the next instruction's
        {"deletion", COD_DEL, 4, 0, -1, {{true, 0x10, 0x0E}, {true, 0x1C, NONE}, {false, 0x08, NONE}}},
        {"shortening", COD_CHG, 4, 2, -1, {{true, 0x12, 0x10}, {true, 0x1E, NONE}, {false, 0x08, NONE}}},
        {"same size, another kept", COD_CHG, 2, 2, 1,
         {{true, 0x12, 0x10}, {true, 0x14, 0x12}, {true, 0x20, NONE}, {false, 0x08, NONE}}},
        {"insertion", COD_ADD, 0, 2, -1,
         {{true, 0x12, 0x10}, {true, 0x14, 0x12}, {true, 0x16, 0x14}, {true, 0x22, NONE}, {false, 0x08, NONE}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        relocate({{subPos, 0x10, 0x0E}, {subPos, 0x12, 0x10}, {subPos, 0x14, 0x12}, {subPos, 0x20, NONE},
                  {otherPos, 0x08, NONE}});
        CODCH c = change(k.flags, k.oldSize, k.newSize, 0x10, {0x00, 0x09, 0x00, 0x09});
        if (k.kept >= 0) c.chg_rel_posp = relocations.slotAt(uint32_t(k.kept)) + 1;
        oc_update_objtbl(ot_testPassContext(), &unitNode, subPos, 0x10, &c);
        EXPECT_EQ(relocs(), k.after);
    }
}

TEST_F(OCApplyTest, ARecordOfGapsOnlyInsertsTheirFiller) {
    GAPINF* opened = oc_make<GAPINF>();
    opened->gap_owner = &record;
    opened->Gap_OBSOffset = 0x20;
    opened->Gap_Size = 2;
    opened->Gap_kind = GAP_CODE;
    opened->Gap_update = GAP_ADD;
    CODCH c = change(COD_CHG, 0, 0, 0x10);
    c.chg_gaptblp = opened;
    oc_codechg_obj(ot_testPassContext(), subPos, sub->m_object, &c);
    std::vector<uint8_t> now = code();
    ASSERT_EQ(now.size(), 0x42u);
    EXPECT_EQ(now[0x20], 0x00);  // NOP, big-endian
    EXPECT_EQ(now[0x21], 0x09);
    EXPECT_EQ(now[0x22], 0x20);
    const GAPINF* made = static_cast<const GAPINF*>(record.sub_opt_gaptopp);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Gap_OBSOffset, 0x20u);
    EXPECT_EQ(made->Gap_Size, 2);
    EXPECT_EQ(opened->gap_next, nullptr);  // the caller's chain is as it was
    EXPECT_EQ(opened->Gap_update, GAP_ADD);
    std::free(opened);
}

TEST_F(OCApplyTest, BasicBlocksFollowTheEdit) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t oldSize, newSize, offset;
        std::vector<std::pair<uint32_t, uint32_t>> after;
    } cases[] = {
        {"deletion inside a block", COD_DEL, 0x10, 0, 0x18, {{0x00, 0x10}, {0x10, 0x20}, {0x20, 0x30}}},
        {"deletion of a whole block", COD_DEL, 0x20, 0, 0x10, {{0x00, 0x10}, {0x10, 0x20}}},
        {"insertion at a block's start", COD_ADD, 0, 4, 0x10, {{0x00, 0x10}, {0x14, 0x34}, {0x34, 0x44}}},
        {"insertion inside a block", COD_ADD, 0, 4, 0x11, {{0x00, 0x10}, {0x10, 0x34}, {0x34, 0x44}}},
        {"same size", COD_CHG, 2, 2, 0x11, {{0x00, 0x10}, {0x10, 0x30}, {0x30, 0x40}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BASEBLK* blocks[3];
        const uint32_t bounds[][2] = {{0x00, 0x10}, {0x10, 0x30}, {0x30, 0x40}};
        for (int i = 0; i < 3; ++i) {
            blocks[i] = static_cast<BASEBLK*>(oc_maketbl(sizeof(BASEBLK), 1));
            blocks[i]->base_sct_sub_posp = subPos;
            blocks[i]->base_sta_off = bounds[i][0];
            blocks[i]->base_end_off = bounds[i][1];
            if (i) blocks[i - 1]->base_nexttblp = blocks[i];
        }
        record.sub_opt_baseblktopp = blocks[0];
        CODCH c = change(k.flags, k.oldSize, k.newSize, k.offset);
        oc_basicblupdate(ot_testTables(), &unitNode, subPos, k.offset, &c);
        std::vector<std::pair<uint32_t, uint32_t>> now;
        for (BASEBLK* b = record.sub_opt_baseblktopp; b;) {
            now.push_back({b->base_sta_off, b->base_end_off});
            BASEBLK* next = b->base_nexttblp;
            oc_freeRecord(b);
            b = next;
        }
        record.sub_opt_baseblktopp = nullptr;
        EXPECT_EQ(now, k.after);
    }
}

TEST_F(OCApplyTest, AMadeBranchGoesBehindTheRecordsOfItsOffset) {
    OFFINF_KX there{};
    there.objfil_posp = &unitNode;
    there.secoffset = 0x10;
    there.off_inst_kind = INST_LABEL;
    OFFINF_KX later{};
    later.objfil_posp = &unitNode;
    later.secoffset = 0x20;
    there.next = &later;
    record.sub_opt_offinftopp = &there;
    record.sub_opt_offinfendp = &later;
    OFFINF_KX* made = oc_CreateOff(ot_testTables(), &unitNode, subPos, 0x10, JSR_BRA, 7);
    ASSERT_TRUE(made);
    EXPECT_EQ(there.next, made);
    EXPECT_EQ(made->next, &later);
    EXPECT_EQ(made->off_inf, OFF_MAKE_ON);
    auto* j = static_cast<JSRINF*>(made->off_infptr);
    ASSERT_TRUE(j);
    EXPECT_EQ(record.sub_opt_jsrtopp, j);
    EXPECT_EQ(j->jsr_kind, uint32_t(JSR_BRA));
    EXPECT_EQ(j->jsr_disp, 7);
    record.sub_opt_offinftopp = nullptr;
    record.sub_opt_jsrtopp = nullptr;
    std::free(j);
    oc_freeRecord(made);
}

TEST_F(OCApplyTest, NoOperationFillerOfAnyCount) {
    struct Case {
        int order;
        uint32_t n;
        std::vector<uint8_t> first;  // its first bytes
        uint8_t last;
    } cases[] = {
        {CM_BIG_ENDIAN, 6, {0x00, 0x09, 0x00, 0x09, 0x00, 0x09}, 0x09},
        {CM_LITTLE_ENDIAN, 6, {0x09, 0x00, 0x09, 0x00, 0x09, 0x00}, 0x00},
        {CM_BIG_ENDIAN, 5, {0x00, 0x09, 0x00, 0x09, 0x00}, 0x00},
        {CM_BIG_ENDIAN, 600, {0x00, 0x09}, 0x09},  // past an 8-bit count of units
    };
    for (const Case& k : cases) {
        cm_setDefaultEndian(k.order);
        uint8_t* fill = oc_make_nopcode(k.n);
        EXPECT_EQ(std::vector<uint8_t>(fill, fill + k.first.size()), k.first) << k.n;
        EXPECT_EQ(fill[k.n - 1], k.last) << k.n;
        std::free(fill);
    }
    cm_setDefaultEndian(CM_BIG_ENDIAN);
}

TEST_F(OCApplyTest, AnInexactDeletionOfTheOtherFamiliesTakesItsRelocation) {
    ot_testTables().m_cpumod = 0x02;
    relocate({{subPos, 0x12, 0x12}, {subPos, 0x20, 0x1E}});
    uint8_t sconst[8] = {};
    REL_OPT* opt = oc_make<REL_OPT>(1);
    opt->rel_opt_sconstptr = sconst;
    relocations.setOptimizeInfo(0, opt);
    oc_updateContext(ot_testTables()).relocationRemovalRequest = OCRelocationRemovalRequest{1, 0x10, 3, 1};
    CODCH c = change(COD_DEL, 2, 0, 0x30);
    oc_update_objtbl(ot_testPassContext(), &unitNode, subPos, 0x30, &c);
    EXPECT_EQ(relocs(), (Rels{{true, 0x20, 0x1E}}));
    EXPECT_EQ(sconst[0] & 0x01, 0x01);
    EXPECT_EQ(oc_updateContext(ot_testTables()).relocationRemovalRequest.active, 0u);
}

// A delayed branch and its slot: BRA at 0x10, MOV.L @(disp,PC),R1 at 0x12,
// inside one function whose stack accesses sit at both.
class OCDelayTest : public OCApplyTest {
protected:
    void SetUp() override {
        OCApplyTest::SetUp();
        const uint8_t pair[] = {0xA0, 0x05, 0xD1, 0x02};
        sub->m_object->setAt(0x10, pair, 4);
        modulePos = modules.addTail(&module);
        file->m_module = modulePos;
        function.m_info = 0x12;
        function.m_sectionIndex = 1;
        function.m_size = 0x40;
        function.m_piece = subPos;
        function.m_module = modulePos;
        functionPos = symbols.addTail(&function);
        module.m_firstSymbol = functionPos;
        module.m_symbolCount = 1;
        functionRecord.sym_opt_attr = SYM_FUNCTION;
        functionRecord.objfil_posp = &unitNode;
        functionRecord.persymp = &pfunc;
        oc_symOptOf(&function) = &functionRecord;
        stk[0] = {0x10, 2, 0, 0, 0, &stk[1]};
        stk[1] = {0x12, 2, 0, 0, 0, nullptr};
        pfunc.stkacctopp = &stk[0];
        jsr = {0x10, nullptr, JSR_BRA, 0, 5, 0, 0, nullptr, nullptr, nullptr};
        mov = {0x12, 1, 2, 0, 0, nullptr, nullptr, nullptr};
        record.sub_opt_jsrtopp = record.sub_opt_jsrendp = &jsr;
        record.sub_opt_movtopp = record.sub_opt_movendp = &mov;
        offsets[0] = offsetAt(0x10, INST_JSR, &jsr);
        offsets[1] = offsetAt(0x12, INST_MOV, &mov);
        offsets[0].next = &offsets[1];
        record.sub_opt_offinftopp = &offsets[0];
        record.sub_opt_offinfendp = &offsets[1];
        block = {subPos, 0x10, 0x12, 0, nullptr};
        record.sub_opt_baseblktopp = &block;
        oc_updateContext(ot_testTables()).displacementRecheckPending = 1;  // no program to recheck here
    }
    void TearDown() override {
        oc_updateContext(ot_testTables()).displacementRecheckPending = 0;
        oc_symOptOf(&function) = nullptr;
        record.sub_opt_baseblktopp = nullptr;
        file->m_module = nullptr;
        OCApplyTest::TearDown();
    }
    OFFINF_KX offsetAt(uint32_t offset, uint16_t kind, void* info) {
        OFFINF_KX r{};
        r.objfil_posp = &unitNode;
        r.obsecsub_posp = objectNode;
        r.secsub_posp = subPos;
        r.secoffset = offset;
        r.off_inst_kind = kind;
        r.off_infptr = info;
        return r;
    }
    OBModule module{"m"};
    CMList modules, symbols;
    CMPosition modulePos = nullptr, functionPos = nullptr;
    OBSymbol function;
    SYM_OPT functionRecord{};
    PFUNC_OPT pfunc{};
    STKACC stk[2];
    JSRINF jsr{};
    MOVINF mov{};
    OFFINF_KX offsets[2];
    BASEBLK block{};
};

TEST_F(OCDelayTest, TheBranchAndItsSlotTradePlacesWithTheirRecords) {
    oc_update_delay(ot_testPassContext(), &unitNode, subPos, functionPos, 0x10);
    std::vector<uint8_t> now = code();
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 0x10, now.begin() + 0x14), (std::vector<uint8_t>{0xD1, 0x02, 0xA0, 0x05}));
    // the load's records first, at 0x10; the branch's at 0x12, reaching the
    // same target with a displacement one less
    EXPECT_EQ(record.sub_opt_offinftopp, &offsets[1]);
    EXPECT_EQ(offsets[1].secoffset, 0x10u);
    EXPECT_EQ(offsets[1].next, &offsets[0]);
    EXPECT_EQ(offsets[0].secoffset, 0x12u);
    EXPECT_EQ(record.sub_opt_offinfendp, &offsets[0]);
    EXPECT_EQ(jsr.jsr_secoffset, 0x12u);
    EXPECT_EQ(jsr.jsr_disp, 4);
    EXPECT_EQ(mov.mov_secoffset, 0x10u);
    // the stack accesses trade their offsets, the block ending at the slot
    // ends behind it
    EXPECT_EQ(pfunc.stkacctopp, &stk[1]);
    EXPECT_EQ(stk[1].stkacc_offset, 0x10u);
    EXPECT_EQ(stk[0].stkacc_offset, 0x12u);
    EXPECT_EQ(block.base_sta_off, 0x12u);
    EXPECT_EQ(block.base_end_off, 0x14u);
}

// The load and the branch go back on their piece's lists in offset order,
// in front of the records behind the pair, which stay on the lists.
TEST_F(OCDelayTest, TheKindListsKeepTheRecordsBehindThePair) {
    MOVINF laterLoad{};
    laterLoad.mov_secoffset = 0x20;
    JSRINF laterBranch{};
    laterBranch.jsr_secoffset = 0x22;
    mov.mov_nexttblp = &laterLoad;
    record.sub_opt_movendp = &laterLoad;
    jsr.jsr_nexttblp = &laterBranch;
    record.sub_opt_jsrendp = &laterBranch;
    oc_update_delay(ot_testPassContext(), &unitNode, subPos, functionPos, 0x10);
    EXPECT_EQ(mov.mov_secoffset, 0x10u);
    EXPECT_EQ(record.sub_opt_movtopp, &mov);
    EXPECT_EQ(static_cast<MOVINF*>(mov.mov_nexttblp), &laterLoad);
    EXPECT_EQ(static_cast<MOVINF*>(laterLoad.mov_nexttblp), nullptr);
    EXPECT_EQ(record.sub_opt_movendp, &laterLoad);
    EXPECT_EQ(jsr.jsr_secoffset, 0x12u);
    EXPECT_EQ(record.sub_opt_jsrtopp, &jsr);
    EXPECT_EQ(jsr.jsr_nexttblp, &laterBranch);
    EXPECT_EQ(laterBranch.jsr_nexttblp, nullptr);
    EXPECT_EQ(record.sub_opt_jsrendp, &laterBranch);
}

TEST_F(OCDelayTest, NothingMovesUnlessTheWholePairIsThere) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // at 0x10
        uint32_t size;               // the code's size
    } cases[] = {
        {"not a delayed kind", {0x60, 0x13, 0xD1, 0x02}, 0x40},   // MOV R1,R0
        {"the slot cut off by the end of the code", {0xA0, 0x05}, 0x12},
        {"the slot half there", {0xA0, 0x05, 0xD1}, 0x13},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sub->m_object->setAt(0x10, k.bytes.data(), uint32_t(k.bytes.size()));
        sub->m_object->remove(k.size, sub->m_object->getSize() - k.size);
        std::vector<uint8_t> before = code();
        oc_update_delay(ot_testPassContext(), &unitNode, subPos, functionPos, 0x10);
        EXPECT_EQ(code(), before);
        EXPECT_EQ(offsets[0].secoffset, 0x10u);
        EXPECT_EQ(offsets[1].secoffset, 0x12u);
        EXPECT_EQ(jsr.jsr_secoffset, 0x10u);
        EXPECT_EQ(jsr.jsr_disp, 5);
        EXPECT_EQ(stk[0].stkacc_offset, 0x10u);
        EXPECT_EQ(block.base_end_off, 0x12u);
        fresh();
    }
}

// The symbols of the edited module: functions A [0x10, 0x20), B [0x20, 0x30)
// and C [0x30, 0x38), labels at 0x28 and 0x38, all in the piece.
class OCSymbolUpdateTest : public OCApplyTest {
protected:
    void SetUp() override {
        OCApplyTest::SetUp();
        modulePos = modules.addTail(&module);
        file->m_module = modulePos;
        MDL_OPT* m = oc_make<MDL_OPT>();
        m->mdl_inf = MDL_IOPINC;
        oc_setMdlOpt(file.get(), m);
        const struct {
            uint32_t value, size;
            bool function;
        } rows[] = {{0x10, 0x10, true}, {0x20, 0x10, true}, {0x30, 0x08, true}, {0x28, 0, false}, {0x38, 0, false}};
        for (int k = 0; k < 5; ++k) {
            OBSymbol& s = sym[k];
            s.m_info = rows[k].function ? 0x12 : 0x10;
            s.m_sectionIndex = 1;
            s.m_value = rows[k].value;
            s.m_size = rows[k].size;
            s.m_piece = subPos;
            s.m_module = modulePos;
            pos[k] = symbols.addTail(&s);
            opt[k].objfil_posp = &unitNode;
            opt[k].sym_opt_attr = rows[k].function ? SYM_FUNCTION : SYM_VARIABLE;
            opt[k].persymp = rows[k].function ? &fn[k] : nullptr;
            oc_symOptOf(&s) = &opt[k];
        }
        module.m_firstSymbol = pos[0];
        module.m_symbolCount = 5;
        oc_updateContext(ot_testTables()).containingFunction = nullptr;
    }
    void TearDown() override {
        for (OBSymbol& s : sym) oc_symOptOf(&s) = nullptr;
        file->m_module = nullptr;
        oc_updateContext(ot_testTables()).containingFunction = nullptr;
        OCApplyTest::TearDown();
    }
    std::vector<std::pair<uint32_t, uint32_t>> values() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const OBSymbol& s : sym) v.push_back({s.m_value, s.m_size});
        return v;
    }
    OBModule module{"m"};
    CMList modules, symbols;
    CMPosition modulePos = nullptr, pos[5] = {};
    OBSymbol sym[5];
    SYM_OPT opt[5] = {};
    PFUNC_OPT fn[5] = {};
};

using Values = std::vector<std::pair<uint32_t, uint32_t>>;

// B's position in the list; the functions an edit at A's end touches (B
// alone); what B's deletion takes with it on KX: B itself, marked with its
// size 0 and named by the update context, not the label of size 0 inside it.
TEST_F(OCSymbolUpdateTest, MarksOfADeletedSymbolAndOfTouchedFunctions) {
    EXPECT_EQ(oc_getSymPos(&sym[1]), pos[1]);
    EXPECT_EQ(oc_getSymPos(&sym[4]), pos[4]);
    sub->m_module = modulePos;
    oc_MarkAdjustSym(&unitNode, subPos, 0x20);
    for (int k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ((opt[k].sym_opt_inf & SYM_UPDATE) != 0, k == 1);
        EXPECT_EQ((opt[k].sym_opt_showinf & CHG_SYM) != 0, k == 1);
    }
    oc_MarkDelSym(ot_testTables(), &sym[1]);
    EXPECT_EQ(values(), (Values{{0x10, 0x10}, {0x20, 0}, {0x30, 0x08}, {0x28, 0}, {0x38, 0}}));
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(sym[k].m_status & 0x08, k == 1 ? 0x08 : 0);
    }
    EXPECT_EQ(oc_updateContext(ot_testTables()).containingFunction, pos[1]);
    EXPECT_EQ(oc_updateContext(ot_testTables()).symbolBeingDeleted, pos[1]);
    const OCLinkTables nextLink;
    EXPECT_EQ(oc_updateContext(nextLink).containingFunction, nullptr) << "another link's update context is its own";
    EXPECT_EQ(oc_updateContext(nextLink).symbolBeingDeleted, nullptr);
    oc_updateContext(ot_testTables()).symbolBeingDeleted = nullptr;
    oc_updateContext(ot_testTables()).containingFunction = nullptr;
    sub->m_module = nullptr;
    ot_testTables().m_model = nullptr;
}

// A literal entry that no load uses any more leaves the pool: its bytes go
// and the symbols behind it move; a record that is no live literal entry is
// left alone.
TEST_F(OCSymbolUpdateTest, ADeletedLiteralLeavesThePool) {
    LITRINF entry{};
    entry.litr_size4 = 1;
    OFFINF_KX literal{};
    literal.secoffset = 0x1C;
    literal.off_inst_kind = INST_LITR;
    literal.off_infptr = &entry;
    literal.objfil_posp = &unitNode;
    literal.obsecsub_posp = objectNode;
    literal.secsub_posp = subPos;
    record.sub_opt_offinftopp = &literal;
    literal.off_inf = DEL_ON;
    auto r = runCaptured([&] { oc_DelLiteral(ot_testPassContext(), &literal, 0); });
    EXPECT_FALSE(r.second) << r.first;
    EXPECT_EQ(sub->m_size, 0x40u);
    literal.off_inf = 0;
    r = runCaptured([&] { oc_DelLiteral(ot_testPassContext(), &literal, 0); });
    record.sub_opt_offinftopp = nullptr;
    EXPECT_FALSE(r.second) << r.first;
    EXPECT_EQ(values(), (Values{{0x10, 0x0C}, {0x1C, 0x10}, {0x2C, 0x08}, {0x24, 0}, {0x34, 0}}));
    EXPECT_EQ(sub->m_size, 0x3Cu);
    ASSERT_EQ(code().size(), 0x3Cu);
    EXPECT_EQ(code()[0x1B], 0x1B);
    EXPECT_EQ(code()[0x1C], 0x20);
}

// The literal entries and alignment filler of a range of the object piece.
TEST_F(OCSymbolUpdateTest, LiteralsAndGapsOfARange) {
    LITRINF four{}, slot{};
    four.litr_size4 = 1;
    OFFINF_KX label{}, literal{}, gap{}, align{};
    label.secoffset = 0x10;
    literal.secoffset = 0x18;
    literal.off_inst_kind = INST_LITR;
    literal.off_infptr = &four;
    gap.secoffset = 0x1C;
    gap.off_inst_kind = INST_LITR;
    gap.off_relflg = OFF_REL_GAP;
    gap.off_infptr = &slot;
    align.secoffset = 0x1E;
    align.off_inst_kind = INST_ALIGN;
    align.off_skip = 1;
    label.next = &literal;
    literal.next = &gap;
    gap.next = &align;
    record.sub_opt_offinftopp = &label;
    struct Case {
        uint32_t start, end;
        const OFFINF_KX* first;
        uint32_t gaps, literals, size;
    } cases[] = {{0x14, 0x20, &literal, 0x03, 0x01, 8}, {0x1E, 0x20, &align, 0x02, 0, 2}, {0x10, 0x18, nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        uint32_t gaps = 9, literals = 9, size = 9;
        EXPECT_EQ(oc_countLitrGap(&record, c.start, c.end, &gaps, &literals, &size), c.first);
        EXPECT_EQ(gaps, c.gaps);
        EXPECT_EQ(literals, c.literals);
        EXPECT_EQ(size, c.size);
    }
    record.sub_opt_offinftopp = nullptr;
}

TEST_F(OCSymbolUpdateTest, SymbolsMoveOrGrowWithTheEdit) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t oldSize, newSize, offset;
        Values after;  // A, B, C, label 0x28, label 0x38
        int containing;
    } cases[] = {
        {"insertion at B's start: B grows", COD_ADD, 0, 4, 0x20,
         {{0x10, 0x10}, {0x20, 0x14}, {0x34, 0x08}, {0x2C, 0}, {0x3C, 0}}, 1},
        {"the same insertion belonging to A", COD_ADD | COD_FUNCL, 0, 4, 0x20,
         {{0x10, 0x14}, {0x24, 0x10}, {0x34, 0x08}, {0x2C, 0}, {0x3C, 0}}, 0},
        {"deletion inside B", COD_DEL, 6, 0, 0x22,
         {{0x10, 0x10}, {0x20, 0x0A}, {0x2A, 0x08}, {0x22, 0}, {0x32, 0}}, 1},
        {"a label at the deletion stays", COD_DEL, 4, 0, 0x28,
         {{0x10, 0x10}, {0x20, 0x0C}, {0x2C, 0x08}, {0x28, 0}, {0x34, 0}}, 1},
        {"shortening at the end of C", COD_CHG, 4, 2, 0x34,
         {{0x10, 0x10}, {0x20, 0x10}, {0x30, 0x06}, {0x28, 0}, {0x36, 0}}, 2},
        {"same size: nothing moves", COD_CHG, 2, 2, 0x14,
         {{0x10, 0x10}, {0x20, 0x10}, {0x30, 0x08}, {0x28, 0}, {0x38, 0}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        CODCH c = change(k.flags, k.oldSize, k.newSize, k.offset);
        oc_update_symoff(ot_testPassContext(), &unitNode, subPos, k.offset, &c);
        EXPECT_EQ(values(), k.after);
        EXPECT_EQ(oc_updateContext(ot_testTables()).containingFunction, pos[k.containing]);
    }
}

TEST_F(OCSymbolUpdateTest, AResizedFunctionKeepsItsPointsStackAccessesAndCalls) {
    // B [0x20, 0x30): save points at section offsets, stack accesses and a
    // call record at offsets from its start.
    uint32_t saves[] = {0x22, 0x26, 0x2E};
    fn[1].sv_offp = saves;
    fn[1].sv_no = 3;
    opt[1].sym_opt_inf = SYM_STACK_ACC;
    STKACC* a2 = static_cast<STKACC*>(oc_maketbl(sizeof(STKACC), 1));
    STKACC* a6 = static_cast<STKACC*>(oc_maketbl(sizeof(STKACC), 1));
    STKACC* aC = static_cast<STKACC*>(oc_maketbl(sizeof(STKACC), 1));
    a2->stkacc_offset = 0x02, a6->stkacc_offset = 0x06, aC->stkacc_offset = 0x0C;
    a2->stkacc_nexttblp = a6, a6->stkacc_nexttblp = aC;
    fn[1].stkacctopp = a2;
    SNI_OWN own{};
    SNI_CHILD* call = static_cast<SNI_CHILD*>(oc_maketbl(sizeof(SNI_CHILD), 1));
    SNI_CHILD* later = static_cast<SNI_CHILD*>(oc_maketbl(sizeof(SNI_CHILD), 1));
    call->sni_child_call_offset = 0x04;
    later->sni_child_call_offset = 0x0A;
    call->sni_child_next_p = later;
    own.sni_own_child_p = call;
    fn[1].sni_own_p = &own;
    // 4 bytes go at 0x24: the save point and stack access inside go, the
    // ones behind move down; the call at the deletion's start goes.
    CODCH c = change(COD_DEL, 4, 0, 0x24);
    oc_update_symoff(ot_testPassContext(), &unitNode, subPos, 0x24, &c);
    EXPECT_EQ(fn[1].sv_no, 2);
    EXPECT_EQ(saves[0], 0x22u);
    EXPECT_EQ(saves[1], 0x2Au);
    ASSERT_EQ(fn[1].stkacctopp, a2);
    EXPECT_EQ(a2->stkacc_nexttblp, aC);
    EXPECT_EQ(aC->stkacc_offset, 0x08u);
    ASSERT_EQ(own.sni_own_child_p, later);
    EXPECT_EQ(later->sni_child_call_offset, 0x06u);
    EXPECT_EQ(later->sni_child_next_p, nullptr);
    std::free(a2);
    std::free(aC);
    std::free(later);
}

// The driver applies the pending records of the piece in order; a record
// behind an applied edit follows it, one before it keeps its offset.
TEST_F(OCSymbolUpdateTest, TheDriverAppliesEveryRecordAndMovesThoseToCome) {
    OCLinkTables& tables = ot_testTables();
    tables.m_model = &model;
    oc_updateContext(ot_testTables()) = OCUpdateContext{};
    auto make = [&](uint8_t flags, uint32_t oldSize, uint32_t newSize, uint32_t offset) {
        CODCH* c = static_cast<CODCH*>(oc_maketbl(sizeof(CODCH), 1));
        *c = change(flags, oldSize, newSize, offset);
        return c;
    };
    CODCH* first = make(COD_DEL, 4, 0, 0x10);
    CODCH* second = make(COD_DEL, 2, 0, 0x20);
    CODCH* before = make(COD_CHG, 2, 2, 0x08);
    first->chg_nexttblp = second;
    second->chg_nexttblp = before;
    std::memcpy(before->chg_code, "\xAA\xBB", 2);
    record.sub_opt_codchgtopp = first;
    oc_update_allcodch(ot_testPassContext(), 0);
    EXPECT_EQ(second->chg_ob_off, 0x1Cu);
    EXPECT_EQ(before->chg_ob_off, 0x08u);
    for (const CODCH* c : {first, second, before}) EXPECT_TRUE(c->chg_flg & COD_SUMI);
    std::vector<uint8_t> now = code();
    ASSERT_EQ(now.size(), 0x3Au);
    EXPECT_EQ(now[0x08], 0xAA);
    EXPECT_EQ(now[0x10], 0x14);  // behind the first deletion
    EXPECT_EQ(now[0x1C], 0x22);  // the second took the bytes first at 0x20, 0x21
    EXPECT_EQ(sub->m_size, 0x3Au);
    EXPECT_EQ(values()[1], (std::pair<uint32_t, uint32_t>{0x1C, 0x0E}));
    EXPECT_EQ(oc_updateContext(ot_testTables()).displacementRecheckPending, 0);
    oc_free_allcodch(ot_testPassContext());
    EXPECT_EQ(record.sub_opt_codchgtopp, nullptr);
    tables.m_model = nullptr;
}

// An insertion aimed at a named symbol without size that stands for a
// deleted call goes to the function the deleted calls lead to: at C's end it
// belongs to C.
TEST_F(OCSymbolUpdateTest, AnInsertionFollowsTheDeletedCallsOfItsTarget) {
    ot_testTables().m_model = &model;
    oc_updateContext(ot_testTables()) = OCUpdateContext{};
    CALLDEL call{nullptr, pos[2]};
    sym[3].m_name = 1;
    opt[3].sym_opt_attr = SYM_FUNCTION;
    opt[3].persymp = &fn[3];
    fn[3].calldeltopp = &call;
    CODCH* c = static_cast<CODCH*>(oc_maketbl(sizeof(CODCH), 1));
    *c = change(COD_ADD, 0, 2, 0x38, {0x00, 0x09});
    c->sym_pos = pos[3];
    record.sub_opt_codchgtopp = c;
    auto [printed, ended] = runCaptured([] { oc_update_allcodch(ot_testPassContext(), 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_TRUE(c->chg_flg & COD_FUNCL);
    EXPECT_EQ(values()[2], (std::pair<uint32_t, uint32_t>{0x30, 0x0A}));
    oc_free_allcodch(ot_testPassContext());
    ot_testTables().m_model = nullptr;
}

// A literal constant of function A [0x10, 0x20) or B [0x20, 0x30): a
// relocation at 0x30 written as the function plus an offset.
class OCLiteralConstantTest : public OCSymbolUpdateTest {
protected:
    void SetUp() override {
        OCSymbolUpdateTest::SetUp();
        ot_testTables().m_model = &model;
        for (int k : {0, 1}) model.m_symbols.symbols().addTail(&sym[k]);
        filePos = model.m_objectFiles.m_files.addTail(file.get());
        OBSection* section = OBSectionList::at(sectionPos);
        section->m_size = 0x40;
        oc_setSctOpt(section, &sectionRecord);
        oc_updateContext(ot_testTables()).unrefPassRunning = 0;
        oc_updateContext(ot_testTables()).deletionDriverMark = 0;
    }
    void TearDown() override {
        for (SYM_OPT& o : opt) o.lconstptr = nullptr;
        oc_setSctOpt(OBSectionList::at(sectionPos), nullptr);
        oc_freeRecordData(relocations);
        model.m_symbols.symbols().removeAll();
        model.m_objectFiles.m_files.removeAt(filePos);
        ot_testTables().m_model = nullptr;
        oc_updateContext(ot_testTables()).unrefPassRunning = 0;
        oc_updateContext(ot_testTables()).literalConstantEdit = OCConstantEdit{};
        OCSymbolUpdateTest::TearDown();
    }
    void constant(int function, int32_t offset, uint8_t flags = LC_MADE) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = &sym[function].m_links;
        t.m_addend = offset;
        lc.lc_relpos = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x30, &t, 1, 1);
        ASSERT_NE(lc.lc_relpos, OC_NOREL);
        lc.lc_flg = flags;
        lc.lc_addend = lc.lc_offset = offset;
        opt[function].lconstptr = &lc;
    }
    int32_t addend() const { return relocations.get(oc_relIndex(ot_testPassContext(), lc.lc_relpos)).term(0).m_addend; }
    // The edit as the driver applies it to the symbols and the piece.
    void apply(uint8_t flags, uint32_t oldSize, uint32_t newSize, uint32_t offset) {
        CODCH c = change(flags, oldSize, newSize, offset);
        oc_update_symoff(ot_testPassContext(), &unitNode, subPos, offset, &c);
        oc_update_secsub(ot_testPassContext(), &unitNode, subPos, &c);
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    SCT_OPT sectionRecord{};
    LCONST lc{};
    CMPosition filePos = nullptr;
};

TEST_F(OCLiteralConstantTest, TheOffsetFollowsEditsBetweenTheSymbolAndThePlace) {
    struct Edit {
        uint8_t flags;
        uint32_t oldSize, newSize, offset;
    };
    struct Case {
        const char* name;
        int function;
        int32_t offset;
        uint8_t flags;
        std::vector<Edit> edits;
        int32_t after;
        const char* reported;  // the old offset as message 5 shows it, once; null for no message
    } cases[] = {
        {"a deletion between them shrinks it", 0, 0x0C, LC_MADE, {{COD_DEL, 4, 0, 0x14}}, 0x08, "+0x00000c"},
        {"a deletion at the place or behind it does not", 0, 0x0C, LC_MADE, {{COD_DEL, 2, 0, 0x1C}}, 0x0C,
         nullptr},
        {"a second edit changes it again, reported once", 0, 0x0C, LC_MADE,
         {{COD_DEL, 2, 0, 0x12}, {COD_DEL, 2, 0, 0x14}}, 0x08, "+0x00000c"},
        {"a place before the symbol: the magnitude shrinks", 1, -0x08, LC_MADE, {{COD_DEL, 2, 0, 0x1A}}, -0x06,
         "-0x000008"},
        {"an insertion between them grows it", 0, 0x0C, LC_MADE, {{COD_ADD, 0, 2, 0x14}}, 0x0E, "+0x00000c"},
        {"an insertion at the place for the function before it does not", 0, 0x0C, LC_MADE,
         {{COD_ADD | COD_FUNCL, 0, 2, 0x1C}}, 0x0C, nullptr},
        {"the same insertion that keeps what points at it does", 0, 0x0C, LC_MADE,
         {{COD_ADD | COD_FUNCL | FL_NOTMV, 0, 2, 0x1C}}, 0x0E, "+0x00000c"},
        {"a frozen constant stays and is not reported", 0, 0x0C, LC_MADE | LC_FROZEN1, {{COD_DEL, 4, 0, 0x14}},
         0x0C, nullptr},
        {"a same-size change moves nothing", 0, 0x0C, LC_MADE, {{COD_CHG, 2, 2, 0x14}}, 0x0C, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        constant(k.function, k.offset, k.flags);
        auto [printed, ended] = runCaptured([&] {
            for (const Edit& e : k.edits) apply(e.flags, e.oldSize, e.newSize, e.offset);
        });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(lc.lc_addend, k.after);
        EXPECT_EQ(lc.lc_offset, k.after);
        EXPECT_EQ(addend(), k.after);
        EXPECT_EQ(count(printed, "The offset value from the symbol location"), k.reported ? 1u : 0u) << printed;
        if (k.reported) {
            EXPECT_NE(printed.find(k.reported), std::string::npos) << printed;
        }
        // The addresses before the last edit are recorded, frozen or not.
        if (k.edits.back().flags != COD_CHG) {
            EXPECT_EQ(lc.lc_symaddr, k.function == 0 ? 0x10u : 0x20u);
        }
    }
}

// A constant written as the piece's start plus an offset: a deletion or an
// insertion between the start and the place changes the offset and the
// relocation's addend; one behind the place leaves it, and so does a place
// that lies past the piece.
TEST_F(OCLiteralConstantTest, SectionConstantsFollowEditsBeforeThePlace) {
    struct Case {
        const char* name;
        int32_t offset;
        uint8_t flags;
        uint32_t oldSize, newSize, at;
        int32_t after;
        bool nopiece;
    } cases[] = {
        {"a deletion before the place", 0x1C, COD_DEL, 4, 0, 0x14, 0x18, false},
        {"a deletion behind the place", 0x14, COD_DEL, 2, 0, 0x1C, 0x14, false},
        {"an insertion before the place", 0x1C, COD_ADD, 0, 2, 0x14, 0x1E, false},
        {"a place past the piece", 0x50, COD_DEL, 4, 0, 0x14, 0x50, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_addend = k.offset;
        SCONST c{};
        c.sc_flg = SC_MADE;
        c.sc_addend = k.offset;
        c.sc_relpos = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x34, &t, 1, 1);
        ASSERT_NE(c.sc_relpos, OC_NOREL);
        record.sub_opt_sconstptr = &c;
        auto [printed, ended] = runCaptured([&] { apply(k.flags, k.oldSize, k.newSize, k.at); });
        record.sub_opt_sconstptr = nullptr;
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(c.sc_addend, k.after);
        EXPECT_EQ(relocations.get(oc_relIndex(ot_testPassContext(), c.sc_relpos)).term(0).m_addend, k.after);
        EXPECT_EQ((c.sc_flg & SC_NOPIECE) != 0, k.nopiece);
        oc_updateContext(ot_testTables()).sectionConstantEdit = OCConstantEdit{};
    }
}

TEST_F(OCLiteralConstantTest, TheUnreferencedPassResetsAConstantWhosePlaceGoes) {
    constant(0, 0x0C);
    oc_updateContext(ot_testTables()).unrefPassRunning = 1;
    auto [printed, ended] = runCaptured([&] {
        apply(COD_DEL, 8, 0, 0x18);
        apply(COD_DEL, 2, 0, 0x12);
    });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(lc.lc_addend, 0);
    EXPECT_EQ(addend(), 0);
    EXPECT_TRUE(lc.lc_flg & LC_RESET);
    EXPECT_EQ(count(printed, "+0x00000c"), 1u) << printed;
}

// While the unreferenced-symbol pass runs, a deletion of [0x18, 0x20) resets
// a constant whose place it takes: a literal constant of A to A itself,
// reported, a section constant to the piece's start (a biased one's
// relocation keeps its 0x80).  Only a place in the deleted bytes, of a piece
// of the edited piece's start group, and a literal constant that is not
// frozen: a place behind the bytes moves as always.
TEST_F(OCLiteralConstantTest, TheUnreferencedPassResetsOnlyAPlaceItDeletes) {
    OBStartList& starts = ob_startList();
    starts.removeAllGroups();
    OBStartManage* group = OBStartList::groupAt(starts.addTail("G", 0, 0, 0));
    OBStartManage::at(group->addTailData("", 0, 0x40))->m_section = OBSectionList::at(sectionPos);
    OBSectionSub* other = OBSectionSubList::at(otherPos);
    struct Case {
        const char* name;
        uint32_t target;
        bool otherGroup;
        uint8_t frozen;            // the literal constant's flag 0x08 or 0x10, the section constant's 0x08 (biased)
        int32_t literal, section;  // the offsets after, or -1 for the constant reset
        bool reported;
    } cases[] = {
        {"the first deleted byte", 0x18, false, 0, -1, -1, true},
        {"the last deleted byte", 0x1F, false, 0, -1, -1, true},
        {"the byte before", 0x17, false, 0, 0x07, 0x17, false},
        {"the byte behind moves", 0x20, false, 0, 0x08, 0x18, true},
        {"a piece of another start group", 0x18, true, 0, 0x08, 0x18, false},
        {"frozen, and a biased section constant", 0x18, false, LC_FROZEN2, 0x08, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        OCUpdateContext& u = oc_updateContext(ot_testTables());
        u.unrefPassRunning = 1;
        u.literalConstantEdit = u.sectionConstantEdit =
            OCConstantEdit{subPos, 0x18, 0x18, 8, CODE_DEL, COD_DEL, nullptr};
        constant(0, static_cast<int32_t>(k.target - 0x10), LC_MADE | k.frozen);
        lc.lc_symaddr = 0x10;
        lc.lc_sympiece = sub;
        lc.lc_dstpiece = k.otherGroup ? other : sub;
        lc.lc_target = k.target;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_addend = static_cast<int32_t>(k.target);
        SCONST c{};
        c.sc_flg = SC_MADE | (k.frozen ? SC_BIASED : 0);
        c.sc_addend = static_cast<int32_t>(k.target);
        c.sc_relpos = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x34, &t, 1, 1);
        ASSERT_NE(c.sc_relpos, OC_NOREL);
        c.sc_piece = sub;
        c.sc_dstpiece = lc.lc_dstpiece;
        c.sc_target = k.target;
        auto [printed, ended] = runCaptured([&] {
            oc_update_lc_del(ot_testPassContext(), pos[0], &lc);
            oc_update_sc_del(ot_testPassContext(), &c);
        });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ((lc.lc_flg & LC_RESET) != 0, k.literal < 0);
        EXPECT_EQ(addend(), k.literal < 0 ? 0 : k.literal);
        EXPECT_EQ(count(printed, "The offset value from the symbol location"), k.reported ? 1u : 0u) << printed;
        const int32_t sectionAddend = relocations.get(oc_relIndex(ot_testPassContext(), c.sc_relpos)).term(0).m_addend;
        EXPECT_EQ((c.sc_flg & SC_DONE) != 0, k.section < 0);
        EXPECT_EQ(sectionAddend, k.section >= 0 ? k.section : k.frozen ? 0x80 : 0);
    }
    starts.removeAllGroups();
    oc_updateContext(ot_testTables()).sectionConstantEdit = OCConstantEdit{};
}

// The symbol deletion of the other families: A + 0x24 lies in C, behind the
// deleted B.  A deletion with debugging updates shrinks the offset with the
// code between; one without them (a pass moving B elsewhere) leaves the
// constants as they are.
TEST_F(OCLiteralConstantTest, TheOtherFamiliesDeletionKeepsConstantsWithoutDebugUpdates) {
    const struct {
        uint32_t debugMode;
        int32_t after;
    } cases[] = {{1, 0x14}, {0, 0x24}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.debugMode);
        TearDown();
        SetUp();
        ot_testTables().m_cpumod = 0x02;
        for (OBSymbol& t : sym) t.m_status = 0;  // the last case's deletion marks
        sub->m_module = modulePos;
        record.sub_opt_sctinf = SCTINF_DATA;
        constant(0, 0x24);
        auto [printed, ended] = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[1], nullptr, k.debugMode); });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(sym[2].m_value, 0x20u);
        EXPECT_EQ(addend(), k.after);
        EXPECT_EQ(oc_updateContext(ot_testTables()).deletionDriverMark, 0);
        sub->m_module = nullptr;
    }
}

TEST_F(OCLiteralConstantTest, APlaceNoPieceHoldsIsLeftAlone) {
    constant(0, 0x40);  // 0x50, past the section's end
    auto [printed, ended] = runCaptured([&] { apply(COD_DEL, 4, 0, 0x14); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_TRUE(lc.lc_flg & LC_NOPIECE);
    EXPECT_EQ(addend(), 0x40);
}

TEST_F(OCLiteralConstantTest, ASecondReLayoutMovesNothingAgain) {
    constant(0, 0x0C);
    auto [printed, ended] = runCaptured([&] {
        apply(COD_ADD, 0, 2, 0x14);
        oc_add_subaln(ot_testPassContext(), &record);
    });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(addend(), 0x0E);
}

TEST_F(OCLiteralConstantTest, AnAddendWithoutItsConstantOrRelocationIsAnInternalError) {
    LCONST orphan{};
    for (void* q : {static_cast<void*>(nullptr), static_cast<void*>(&orphan)}) {
        auto [printed, ended] = runCaptured([&] { oc_update_addend(ot_testPassContext(), 0, q); });
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(q ? "(8876)" : "(8899)"), std::string::npos) << printed;
    }
}
// The pool bytes of a range count only when a constant or an address is
// among them.
TEST_F(OCSymbolUpdateTest, LiteralBytesOfARange) {
    LITRINF four{}, two{}, slot{};
    four.litr_size4 = 1;
    OFFINF_KX a{}, b{}, c{};
    a.secoffset = 0x20, a.off_inst_kind = INST_LITR, a.off_infptr = &four;
    b.secoffset = 0x24, b.off_inst_kind = INST_LITR, b.off_infptr = &two;
    c.secoffset = 0x26, c.off_inst_kind = INST_LITR, c.off_infptr = &slot, c.off_relflg = OFF_REL_GAP;
    a.next = &b, b.next = &c;
    record.sub_opt_offinftopp = &a;
    const struct {
        uint32_t start, end, bytes;
        uint8_t deletedA;
    } cases[] = {{0x20, 0x28, 8, 0}, {0x22, 0x28, 4, 0}, {0x26, 0x28, 0, 0}, {0x20, 0x24, 0, DEL_ON}, {0x28, 0x30, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << ".." << k.end);
        a.off_inf = k.deletedA;
        EXPECT_EQ(oc_litr_bytes_inrange(&record, k.start, k.end), k.bytes);
    }
    record.sub_opt_offinftopp = nullptr;
}

// Records move down up to the limit, a literal entry with its relocation; the
// answer is the last deleted or moved record, never an entry with a
// relocation.
TEST_F(OCSymbolUpdateTest, RecordsMoveDownToTheLimit) {
    relocate({{subPos, 0x26, 0x26}});
    LITRINF plain{}, relocated{};
    relocated.litr_secoffset = 0x26;
    relocated.litr_reltbl_posp = oc_relPosAt(ot_testPassContext(), 0);
    plain.litr_secoffset = 0x24;
    OFFINF_KX gone{}, lit{}, rel{}, beyond{};
    gone.secoffset = 0x20, gone.off_inf = DEL_ON;
    lit.secoffset = 0x24, lit.off_inst_kind = INST_LITR, lit.off_infptr = &plain;
    rel.secoffset = 0x26, rel.off_inst_kind = INST_LITR, rel.off_infptr = &relocated;
    beyond.secoffset = 0x2A;
    gone.next = &lit, lit.next = &rel, rel.next = &beyond;
    for (OFFINF_KX* k : {&gone, &lit, &rel, &beyond}) k->obsecsub_posp = objectNode;
    EXPECT_EQ(oc_move_offinf(ot_testPassContext(), &gone, 4, 0x2A), &lit);
    EXPECT_EQ(gone.secoffset, 0x20u);
    EXPECT_EQ(lit.secoffset, 0x20u);
    EXPECT_EQ(plain.litr_secoffset, 0x20u);
    EXPECT_EQ(rel.secoffset, 0x22u);
    EXPECT_EQ(relocated.litr_secoffset, 0x22u);
    EXPECT_EQ(relocs(), (Rels{{true, 0x22, 0x22}}));
    EXPECT_EQ(beyond.secoffset, 0x2Au);
    // nothing below the limit
    EXPECT_EQ(oc_move_offinf(ot_testPassContext(), &beyond, 4, 0x20), nullptr);
    EXPECT_EQ(beyond.secoffset, 0x2Au);
}

// A deleted function B leaves its pool behind A: A grows by the pool, and the
// alignment filler between them moves behind it.  Rows: the filler of 2 units
// keeps the 4-byte literal on its alignment; the filler of 1 unit in front of
// a pool that starts with a gap slot takes the slot with it.
TEST_F(OCSymbolUpdateTest, ThePoolOfADeletedFunctionJoinsTheOneInFront) {
    sub->m_module = modulePos;
    struct Row {
        const char* name;
        uint32_t aSize, bValue;
        uint8_t units;
        bool slotFirst;
        uint32_t aAfter, fillerAt;
        uint8_t fillerUnits;
        std::vector<uint8_t> code;  // from 0x1C
        uint32_t fourAt;
    } rows[] = {
        {"4-byte literal and a slot, 2 units of filler", 0x0C, 0x20, 2, false, 0x12, 0x22, 2,
         {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x00, 0x09, 0x00, 0x09, 0x26}, 0x1C},
        {"a slot in front of the literal, 1 unit of filler", 0x0C, 0x1E, 1, true, 0x12, 0x20, 2,
         {0x20, 0x21, 0x22, 0x23, 0x00, 0x09, 0x00, 0x09, 0x24}, 0x1C},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        sub->m_module = modulePos;
        sym[0].m_size = row.aSize;
        sym[1].m_value = row.bValue;
        sym[1].m_size = 6;
        LITRINF four{}, slot{};
        four.litr_size4 = 1;
        four.litr_refcnt = 1;
        OFFINF_KX align{}, literal{}, gap{};
        align.secoffset = 0x10 + row.aSize;
        align.off_inst_kind = INST_ALIGN;
        align.off_skip = row.units;
        literal.off_inst_kind = gap.off_inst_kind = INST_LITR;
        literal.off_infptr = &four;
        gap.off_infptr = &slot;
        gap.off_relflg = OFF_REL_GAP;
        OFFINF_KX* first = row.slotFirst ? &gap : &literal;
        OFFINF_KX* second = row.slotFirst ? &literal : &gap;
        first->secoffset = row.bValue;
        second->secoffset = row.bValue + (row.slotFirst ? 2 : 4);
        four.litr_secoffset = literal.secoffset;
        slot.litr_secoffset = gap.secoffset;
        align.next = first, first->next = second;
        for (OFFINF_KX* k : {&align, &literal, &gap}) k->obsecsub_posp = objectNode;
        record.sub_opt_offinftopp = &align;
        record.sub_opt_offinfendp = second;
        auto [printed, ended] = runCaptured(
            [&] { oc_Adjust_Ltr_in_delfnc(ot_testPassContext(), &record, &sym[1], row.bValue + 6, first); });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(sym[0].m_size, row.aAfter);
        EXPECT_EQ(literal.secoffset, row.fourAt);
        EXPECT_EQ(four.litr_secoffset, row.fourAt);
        EXPECT_EQ(align.secoffset, row.fillerAt);
        EXPECT_EQ(align.off_skip, row.fillerUnits);
        EXPECT_EQ((gap.off_inf & DEL_ON) != 0, row.slotFirst);
        std::vector<uint8_t> now = code();
        ASSERT_EQ(now.size(), 0x40u);
        EXPECT_EQ(std::vector<uint8_t>(now.begin() + 0x1C, now.begin() + 0x1C + long(row.code.size())), row.code);
        // the filler is chained behind the pool
        EXPECT_EQ(record.sub_opt_offinftopp, first);
        EXPECT_EQ(record.sub_opt_offinfendp, &align);
        record.sub_opt_offinftopp = record.sub_opt_offinfendp = nullptr;
    }
    sub->m_module = nullptr;
}

// Without filler between the two the pool stays where it is and A grows; a
// pool that does not start at B's value, or no pool at all, changes nothing,
// and a filler in front of an empty pool keeps its place in the chain.
TEST_F(OCSymbolUpdateTest, APoolWithoutFillerStaysWhereItIs) {
    sub->m_module = modulePos;
    LITRINF four{};
    four.litr_size4 = 1;
    OFFINF_KX literal{};
    literal.off_inst_kind = INST_LITR;
    literal.off_infptr = &four;
    literal.obsecsub_posp = objectNode;
    record.sub_opt_offinftopp = &literal;
    const struct {
        uint32_t at;
        OFFINF_KX* lit;
        uint32_t aSize;
    } cases[] = {{0x20, &literal, 0x14}, {0x22, &literal, 0x10}, {0x20, nullptr, 0x10}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.at);
        sym[0].m_size = 0x10;
        literal.secoffset = k.at;
        oc_Adjust_Ltr_in_delfnc(ot_testPassContext(), &record, &sym[1], 0x26, k.lit);
        EXPECT_EQ(sym[0].m_size, k.aSize);
        EXPECT_EQ(code().size(), 0x40u);
        EXPECT_EQ(record.sub_opt_offinftopp, &literal);
    }
    // the filler in front of an empty pool stays in the chain
    OFFINF_KX align{};
    align.secoffset = 0x1C;
    align.off_inst_kind = INST_ALIGN;
    align.off_skip = 2;
    align.obsecsub_posp = objectNode;
    align.next = &literal;
    record.sub_opt_offinftopp = &align;
    sym[0].m_size = 0x0C;
    oc_Adjust_Ltr_in_delfnc(ot_testPassContext(), &record, &sym[1], 0x20, &literal);
    EXPECT_EQ(record.sub_opt_offinftopp, &align);
    EXPECT_EQ(align.next, &literal);
    EXPECT_EQ(sym[0].m_size, 0x0Cu);
    record.sub_opt_offinftopp = nullptr;
    sub->m_module = nullptr;
}

// A symbol that is no symbol is an internal error; one the optimizer already
// deleted is left alone; a KX static label (neither function nor variable)
// goes through the marks, which pass it over, and no byte moves.
TEST_F(OCSymbolUpdateTest, DeletionsThatTouchNoBytes) {
    auto [printed, ended] = runCaptured([] { oc_DelSymbol(ot_testPassContext(), nullptr, nullptr, 0); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("(8899)"), std::string::npos) << printed;
    ot_testTables().m_model = &model;
    sub->m_module = modulePos;
    sym[1].m_status |= 0x08;
    std::tie(printed, ended) = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[1], nullptr, 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(values()[1], (std::pair<uint32_t, uint32_t>{0x20, 0x10}));
    sym[1].m_status = 0;
    opt[2].sym_opt_attr = SYM_STATIC;
    std::tie(printed, ended) = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[2], nullptr, 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(sym[2].m_status & 0x08, 0);
    EXPECT_EQ(values()[2], (std::pair<uint32_t, uint32_t>{0x30, 0x08}));
    EXPECT_EQ(code().size(), 0x40u);
    EXPECT_EQ(oc_updateContext(ot_testTables()).symbolDeletion, 0);
    oc_updateContext(ot_testTables()).symbolBeingDeleted = nullptr;
    sub->m_module = nullptr;
    ot_testTables().m_model = nullptr;
}

// B [0x20, 0x30) loads the literal at 0x2C, which only it reads, and holds
// the literal at 0x28 that A reads too.  B's code goes with its own literal;
// the shared one stays and becomes A's; C moves down behind it.
TEST_F(OCSymbolUpdateTest, ADeletedFunctionKeepsTheLiteralsOthersRead) {
    OCLinkTables& tables = ot_testTables();
    tables.m_model = &model;
    // the unit in the link's list, where the search for a literal's holder
    // finds it
    CMPosition listed = model.m_objectFiles.m_files.addTail(file.get());
    oc_updateContext(ot_testTables()) = OCUpdateContext{};
    sub->m_module = modulePos;
    record.sub_opt_sctinf = SCTINF_PROGRAM;
    LITRINF shared{}, own{};
    shared.litr_size4 = own.litr_size4 = 1;
    shared.litr_refcnt = 2;
    own.litr_refcnt = 1;
    shared.litr_secoffset = 0x28;
    own.litr_secoffset = 0x2C;
    OFFINF_KX load{}, sharedRec{}, ownRec{};
    MOVINF mov{};
    mov.mov_kind = 1;
    mov.mov_litroffp = &ownRec;
    load.secoffset = 0x22, load.off_inst_kind = INST_MOV, load.off_infptr = &mov;
    sharedRec.secoffset = 0x28, sharedRec.off_inst_kind = INST_LITR, sharedRec.off_infptr = &shared;
    ownRec.secoffset = 0x2C, ownRec.off_inst_kind = INST_LITR, ownRec.off_infptr = &own;
    load.next = &sharedRec, sharedRec.next = &ownRec;
    for (OFFINF_KX* k : {&load, &sharedRec, &ownRec}) {
        k->objfil_posp = &unitNode;
        k->obsecsub_posp = objectNode;
        k->secsub_posp = subPos;
    }
    record.sub_opt_offinftopp = &load;
    record.sub_opt_offinfendp = &ownRec;
    auto [printed, ended] = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[1], nullptr, 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_TRUE(ownRec.off_inf & DEL_ON);
    EXPECT_FALSE(sharedRec.off_inf & DEL_ON);
    EXPECT_EQ(shared.litr_refcnt, 2);
    EXPECT_EQ(sharedRec.secoffset, 0x20u);
    EXPECT_EQ(sym[1].m_status & 0x08, 0x08);
    EXPECT_EQ(values()[0], (std::pair<uint32_t, uint32_t>{0x10, 0x14}));
    EXPECT_EQ(values()[1].second, 0u);
    EXPECT_EQ(values()[2], (std::pair<uint32_t, uint32_t>{0x24, 0x08}));
    std::vector<uint8_t> now = code();
    ASSERT_EQ(now.size(), 0x34u);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 0x1E, now.begin() + 0x26),
              (std::vector<uint8_t>{0x1E, 0x1F, 0x28, 0x29, 0x2A, 0x2B, 0x30, 0x31}));
    EXPECT_EQ(sub->m_size, 0x34u);
    EXPECT_EQ(record.sub_opt_codchgtopp, nullptr);
    EXPECT_EQ(oc_updateContext(ot_testTables()).symbolDeletion, 0);
    EXPECT_EQ(oc_codeFillerAllowed(ot_testTables()), 1);
    record.sub_opt_offinftopp = record.sub_opt_offinfendp = nullptr;
    sub->m_module = nullptr;
    model.m_objectFiles.m_files.removeAt(listed);
    tables.m_model = nullptr;
}

// A KX variable of a data piece: its bytes go, the symbols behind it move
// down and it is marked deleted.
TEST_F(OCSymbolUpdateTest, ADeletedVariableTakesItsBytes) {
    ot_testTables().m_model = &model;
    oc_updateContext(ot_testTables()) = OCUpdateContext{};
    sub->m_module = modulePos;
    record.sub_opt_sctinf = SCTINF_DATA;
    PVARI_OPT variable{};
    sym[1].m_info = 0x11;
    opt[1].sym_opt_attr = SYM_VARIABLE;
    opt[1].persymp = &variable;
    auto [printed, ended] = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[1], nullptr, 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(sym[1].m_status & 0x08, 0x08);
    EXPECT_EQ(values()[2], (std::pair<uint32_t, uint32_t>{0x20, 0x08}));
    std::vector<uint8_t> now = code();
    ASSERT_EQ(now.size(), 0x30u);
    EXPECT_EQ(now[0x1F], 0x1F);
    EXPECT_EQ(now[0x20], 0x30);
    EXPECT_EQ(oc_updateContext(ot_testTables()).symbolBeingDeleted, nullptr);
    sub->m_module = nullptr;
    ot_testTables().m_model = nullptr;
}

// A KX variable without size leaves a deletion of no bytes: no edit, no mark,
// no fault.
TEST_F(OCSymbolUpdateTest, AVariableWithoutSizeDeletesNothing) {
    ot_testTables().m_model = &model;
    oc_updateContext(ot_testTables()) = OCUpdateContext{};
    sub->m_module = modulePos;
    record.sub_opt_sctinf = SCTINF_DATA;
    PVARI_OPT variable{};
    sym[1].m_info = 0x11;
    sym[1].m_size = 0;
    opt[1].sym_opt_attr = SYM_VARIABLE;
    opt[1].persymp = &variable;
    auto [printed, ended] = runCaptured([&] { oc_DelSymbol(ot_testPassContext(), &sym[1], nullptr, 0); });
    EXPECT_FALSE(ended) << printed;
    EXPECT_EQ(sym[1].m_status & 0x08, 0);
    EXPECT_EQ(values()[2], (std::pair<uint32_t, uint32_t>{0x30, 0x08}));
    EXPECT_EQ(code().size(), 0x40u);
    sub->m_module = nullptr;
    ot_testTables().m_model = nullptr;
}

}  // namespace

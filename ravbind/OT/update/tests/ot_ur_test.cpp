// The unused-symbol deletion pass over a linked unit: A is referenced, B is
// not and is the only caller of C.  B goes, and C with it in the same run;
// what protects a symbol keeps it; the phases cut both out of the piece and
// report them.
#include <string>
#include <tuple>
#include <vector>

#include "OB/ob_hash.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/update/tests/ot_udlink_fixture.h"
#include "OT/update/ur_opt.h"

namespace {
class OTURTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        mdl.mdl_inf = MDL_IOPINC;
        oc_setMdlOpt(file.get(), &mdl);
        for (SYM_OPT& o : opt) o.sym_opt_inf = SYMINF_OBJ_C;
        opt[0].ref_cnt = 1;
        opt[2].ref_cnt = 1;
        // B's code calls C.
        freeChain();
        chain({{0x00, 0, INST_LABEL, 0}, {0x10, 0, INST_JSR, 0}, {0x20, 0, INST_LABEL, 0}});
        call.jsr_kind = JSR_BSR;
        call.jsr_symtbl_posp = pos[2];
        rec[1]->off_infptr = &call;
        code();
        urTree = std::make_unique<OTURUdTree>(ot_testPassContext(), &kxTree);
        urTree->build(starts);
    }
    void TearDown() override {
        rec[1]->off_infptr = nullptr;
        urTree.reset();
        oc_setMdlOpt(file.get(), nullptr);
        OTUdTreeLinkTest::TearDown();
    }
    // Every record as SetUp left it, and a fresh tree.
    void reset() {
        for (int k = 0; k < 3; ++k) {
            opt[k].sym_opt_inf = SYMINF_OBJ_C;
            opt[k].sym_opt_attr = SYM_FUNCTION;
            opt[k].sym_opt_forbid = 0;
            opt[k].ref_cnt = k == 1 ? 0 : 1;
            sym[k].m_size = 0x10;
        }
        record.sub_opt_inf = 0;
        for (OFFINF_KX* r : rec) r->off_inf = 0;
        model.m_elfHeader.m_entrySet = 0;
        urTree = std::make_unique<OTURUdTree>(ot_testPassContext(), &kxTree);
        urTree->build(starts);
    }
    bool deleted(int k) {
        OTTablePos n = OTUtility::findEntryForObject(*urTree, sub, pos[k]);
        return n && (n.as<OTURUdTreeSymNode>()->flags & UDSYM_DELETED);
    }
    void select(OTUROpt& o) {
        for (CMPosition p : pos) o.checkRemovable(*urTree, p);
    }
    MDL_OPT mdl{};
    JSRINF call{};
    OTUdTreeUtilityKX kxTree;
    std::unique_ptr<OTURUdTree> urTree;
};

TEST_F(OTURTest, AnUnreferencedFunctionGoesWithWhatOnlyItCalls) {
    OTUROpt o(ot_testPassContext(), nullptr);
    select(o);
    EXPECT_FALSE(deleted(0));
    EXPECT_TRUE(deleted(1));
    EXPECT_TRUE(deleted(2));
    EXPECT_EQ(opt[2].ref_cnt, 0u);
    EXPECT_EQ(opt[1].sym_opt_attr & SYM_NOREF, SYM_NOREF);
    EXPECT_EQ(o.deletedCount(), 2u);
    // Asking again changes nothing: a deleted symbol is not deleted twice.
    select(o);
    EXPECT_EQ(o.deletedCount(), 2u);
}

TEST_F(OTURTest, WhatKeepsASymbol) {
    struct Case {
        const char* name;
        bool bGoes, cGoes;
    } cases[] = {
        {"C may not be deleted", true, false},           {"B is an interrupt function", false, false},
        {"B came from no compiled unit", false, false},  {"B's piece may not be optimized", false, false},
        {"C is also called elsewhere", true, false},     {"B is the entry", false, false},
        {"B's size breaks the piece's alignment", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        switch (&c - cases) {
        case 0: opt[2].sym_opt_forbid = SYM_DEL_FORBID; break;
        case 1: opt[1].sym_opt_attr |= SYM_INTRUPT; break;
        case 2: opt[1].sym_opt_inf = 0; break;
        case 3: record.sub_opt_inf = SUBINF_FORBID; break;
        case 4: opt[2].ref_cnt = 2; break;
        case 5:
            model.m_elfHeader.m_entrySet = 1;
            model.m_elfHeader.m_entry = 0x1020;
            break;
        default: sym[1].m_size = 0x0E; break;
        }
        OTUROpt o(ot_testPassContext(), nullptr);
        select(o);
        EXPECT_EQ(deleted(1), c.bGoes);
        EXPECT_EQ(deleted(2), c.cGoes);
        EXPECT_FALSE(deleted(0));
        model.m_elfHeader.m_entrySet = 0;
    }
}

// A pool literal of B that code elsewhere loads keeps B.
TEST_F(OTURTest, ALiteralUsedElsewhereKeepsItsFunction) {
    chain({});
    freeChain();
    chain({{0x10, 0, INST_MOV, 0}, {0x1C, 0, 0, 0, ADDR4}});
    MOVINF load{};
    load.mov_litroffp = rec[1];
    rec[0]->off_infptr = &load;
    static_cast<LITRINF*>(rec[1]->off_infptr)->litr_refcnt = 2;
    OTUROpt o(ot_testPassContext(), nullptr);
    o.checkRemovable(*urTree, pos[1]);
    EXPECT_FALSE(deleted(1));
    static_cast<LITRINF*>(rec[1]->off_infptr)->litr_refcnt = 1;
    o.checkRemovable(*urTree, pos[1]);
    EXPECT_TRUE(deleted(1));
    rec[0]->off_infptr = nullptr;
    chain({{0x20, 0, INST_JSR, 0}});  // what TearDown clears
}

// The phases of the pass: B and C cut out of the code, both reported, the
// piece and the section shorter.
TEST_F(OTURTest, ThePhasesRemoveTheDeletedFunctions) {
    OTUROpt o(ot_testPassContext(), nullptr);
    select(o);
    OTUdPhase1UtilityKX phase1Utility;
    OTUdSymPhaseUtilityKX symUtility;
    OTUdSecPhaseUtilityKX secUtility;
    OTURUdPhase1KX phase1(ot_testTables(), &phase1Utility, &kxTree);
    OTUdSymPhase symbols(&symUtility);
    OTURUdSecPhase sections(&secUtility, &starts);
    sections.m_treeForLabels = urTree.get();
    phase1.run(*urTree);
    symbols.updateDefinedSymbol(*urTree, &sym[1], pos[1]);
    symbols.updateDefinedSymbol(*urTree, &sym[2], pos[2]);
    sections.run(*urTree);
    std::vector<uint8_t> want;
    for (int k = 0; k < 0x20; ++k) want.push_back(uint8_t(k));
    for (int k = 0x40; k < 0x60; ++k) want.push_back(uint8_t(k));
    EXPECT_EQ(bytes(), want);
    EXPECT_EQ(sub->m_size, 0x40u);
    EXPECT_EQ(section->m_size, 0x40u);
    EXPECT_EQ(sym[1].m_status & 0x08, 0x08);
    EXPECT_EQ(sym[2].m_status & 0x08, 0x08);
    std::string text = flushed();
    EXPECT_NE(text.find("deleted by optimization"), std::string::npos) << text;
    EXPECT_NE(text.rfind("deleted by optimization"), text.find("deleted by optimization")) << text;
    EXPECT_EQ(rec[1]->off_inf & DEL_ON, DEL_ON);  // B's call went with B
    EXPECT_EQ(opt[1].sym_opt_showinf & SHOWINF_DEL_SYM, SHOWINF_DEL_SYM);
}
// A constant written as A + 0x10 named B's first byte: once B is gone it
// names A itself, marked reset so that no later update moves it, reported
// once with its old offset, and its relocation's addend is 0.  A + 8, inside
// A, stays.
TEST_F(OTURTest, AConstantIntoADeletedFunctionNamesItsSymbol) {
    OTUROpt o(ot_testPassContext(), nullptr);
    select(o);
    OTUdPhase1UtilityKX phase1Utility;
    OTUdSymPhaseUtilityKX symUtility;
    OTURUdPhase1KX phase1(ot_testTables(), &phase1Utility, &kxTree);
    OTURUdSymPhase symbols(&symUtility);
    CMPosition filePos = model.m_objectFiles.m_files.addTail(file.get());
    LCONST l[2] = {};
    for (int k = 0; k < 2; ++k) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = pos[0];
        t.m_addend = k ? 8 : 0x10;
        l[k].lc_flg = LC_MADE;
        l[k].lc_addend = l[k].lc_offset = t.m_addend;
        l[k].lc_relpos = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x14 + 4 * k, &t, 1, 1);
        ASSERT_NE(l[k].lc_relpos, OC_NOREL);
    }
    l[0].lc_next = &l[1];
    opt[0].lconstptr = &l[0];
    phase1.run(*urTree);
    auto r = runCaptured([&] {
        symbols.updateDefinedSymbol(*urTree, &sym[0], pos[0]);
        symbols.updateDefinedSymbol(*urTree, &sym[0], pos[0]);
    });
    opt[0].lconstptr = nullptr;
    model.m_objectFiles.m_files.removeAt(filePos);
    EXPECT_FALSE(r.second) << r.first;
    auto addend = [&](const LCONST& c) {
        return relocations.get(oc_relIndex(ot_testPassContext(), c.lc_relpos)).term(0).m_addend;
    };
    EXPECT_EQ(l[0].lc_flg & LC_RESET, LC_RESET);
    EXPECT_EQ(l[0].lc_offset, 0);
    EXPECT_EQ(addend(l[0]), 0);
    EXPECT_EQ(l[1].lc_flg & LC_RESET, 0);
    EXPECT_EQ(addend(l[1]), 8);
    const std::string text = r.first + flushed();
    EXPECT_NE(text.find("+0x000010"), std::string::npos) << text;
    EXPECT_EQ(text.find("+0x000010"), text.rfind("+0x000010")) << text;
    EXPECT_EQ(text.find("+0x000008"), std::string::npos) << text;
    oc_freeRecordData(relocations);
}

// The bytes of a jump table outside its function: its run of 4-byte
// relocated entries, up to the next symbol of the piece.
TEST_F(OTURTest, TheBytesOfAJumpTableComeFromItsRelocations) {
    const struct {
        const char* name;
        std::vector<uint32_t> relocated;
        uint32_t offset, size;
    } cases[] = {
        {"three entries", {0x44, 0x48, 0x4C}, 0x44, 12},
        {"a gap ends the table", {0x44, 0x48, 0x50}, 0x44, 8},
        {"a relocation in front is passed over", {0x40, 0x44}, 0x44, 4},
        {"the next symbol ends it", {0x08, 0x0C, 0x10, 0x14}, 0x08, 8},
        {"no entry at the table's offset", {0x48}, 0x44, 0},
        {"inside another symbol", {0x24, 0x28}, 0x24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relocations.deleteAll();
        for (uint32_t at : c.relocated) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = at;
            ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
        }
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceKX(ot_testPassContext());
        JMPTBL_INF table{nullptr, &record, c.offset, 0};
        EXPECT_EQ(OTUROpt::jumpTableSize(ot_testPassContext(), &table), c.size);
    }
    relocations.deleteAll();
}

// A function whose jump table lies outside it goes, and what only it calls
// with it; a table whose bytes are not known or whose piece may not be
// optimized stays behind, in no symbol of its own; a null function record or
// an entry without its piece record is an internal error.
TEST_F(OTURTest, AJumpTableThatCannotGoStaysBehindItsFunction) {
    for (bool forbid : {false, true}) {
        SCOPED_TRACE(forbid ? "a relocated entry in a piece that may not be optimized" : "no relocated entry");
        reset();
        // the table's piece record, kept apart from B's own
        SCT_SUB_OPT holder = record;
        holder.sub_opt_inf = forbid ? SUBINF_FORBID : 0;
        relocations.deleteAll();
        if (forbid) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_offset = 0x44;
            ASSERT_EQ(relocations.add(subPos, &t, 1), 0u);
        }
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceKX(ot_testPassContext());
        JMPTBL_INF table{nullptr, &holder, 0x44, 0};
        EXPECT_EQ(OTUROpt::jumpTableSize(ot_testPassContext(), &table), forbid ? 4u : 0u);
        fn[1].jmptbl_topp = &table;
        OTUROpt o(ot_testPassContext(), nullptr);
        select(o);
        EXPECT_TRUE(deleted(1));
        EXPECT_TRUE(deleted(2));
        EXPECT_EQ(o.deletedCount(), 2u);
        // no symbol is made to cut the table out
        EXPECT_FALSE(model.m_symbols.findSymbol(1, (std::string(OTUROpt::namePrefix()) + "1").c_str()));
        fn[1].jmptbl_topp = nullptr;
    }
    relocations.deleteAll();
    OTUROpt o(ot_testPassContext(), nullptr);
    auto [printed, ended] = runCaptured([&] { o.addJumpTableInDelFunc(*urTree, nullptr); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("(8760)"), std::string::npos) << printed;
    PFUNC_OPT broken{};
    JMPTBL_INF orphan{nullptr, nullptr, 0x44, 0};
    broken.jmptbl_topp = &orphan;
    std::tie(printed, ended) = runCaptured([&] { o.addJumpTableInDelFunc(*urTree, &broken); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("(8761)"), std::string::npos) << printed;
}

}  // namespace

// The symbol phase over a linked unit: new values and sizes from the tree,
// deleted functions reported once, references to them marked, and the
// records counted from a function moved with it.
#include "OT/update/ot_udsymphase.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
class OTSymPhaseTest : public OTUdTreeLinkTest {
protected:
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        tree = std::make_unique<KxTree>(&kxTree);
        tree->build(starts);
    }
    OTTablePos piece() { return tree->findSubNode(tree->findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub); }
    std::string flushedMessages() { return flushed(); }
    OTUdTreeUtilityKX kxTree;
    OTUdSymPhaseUtilityKX kx;
    OTUdSymPhase phase{&kx};
};

// B [0x20, 0x30) deleted, C moves down by 0x10.
TEST_F(OTSymPhaseTest, DeletedFunctionsAreReportedAndTheRestMove) {
    OTURUdTreeSymNode* b = at(tree->addSymbolNode(pos[1]));
    b->flags |= UDSYM_DELETED;
    b->newSize = 0;
    OTURUdTreeSymNode* c = at(tree->addSymbolNode(pos[2]));
    c->newOffset = 0x20;
    c->newSize = 0x12;
    struct Case {
        const char* name;
        uint8_t show;
        bool wantMessage;
    } cases[] = {{"a compiled function", 0, true}, {"one the optimizer made", CRT_SYM, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sym[1].m_status = 0;
        sym[1].m_value = 0x20;
        sym[1].m_size = 0x10;
        opt[1].sym_opt_showinf = k.show;
        phase.updateDefinedSymbol(*tree, &sym[1], pos[1]);
        EXPECT_EQ(sym[1].m_status & 0x08, 0x08);
        EXPECT_EQ(sym[1].m_size, 0u);
        std::string text = flushedMessages();
        EXPECT_EQ(text.find("deleted by optimization") != std::string::npos, k.wantMessage) << text;
        if (k.wantMessage) {
            EXPECT_NE(text.find("\"m\""), std::string::npos) << text;
        }
    }
    phase.updateDefinedSymbol(*tree, &sym[2], pos[2]);
    EXPECT_EQ(sym[2].m_value, 0x20u);
    EXPECT_EQ(sym[2].m_size, 0x12u);
    EXPECT_EQ(opt[2].sym_opt_inf & SYM_UPDATE, SYM_UPDATE);
    EXPECT_EQ(opt[2].sym_opt_showinf & CHG_SYM, CHG_SYM);
    // A label inside C without a node or an optimizer record moves with it.
    OBSymbol label;
    label.m_info = 0x10;
    label.m_sectionIndex = 1;
    label.m_value = 0x38;
    label.m_piece = subPos;
    CMListNode labelNode{nullptr, nullptr, &label};
    phase.updateDefinedSymbol(*tree, &label, &labelNode);
    EXPECT_EQ(label.m_value, 0x28u);
}

// A constant written as A plus 0x0C names a place behind 4 bytes of filler
// inserted in A: its offset grows by them, its relocation's addend with it,
// and message 5 tells the old offset.
TEST_F(OTSymPhaseTest, ALiteralConstantFollowsItsPlace) {
    OTURUdTreeSymNode* a = at(tree->addSymbolNode(pos[0]));
    ASSERT_EQ(a->createEditLists(), 1);
    OFFINF_KX pad{};
    pad.secoffset = 0x08;
    pad.off_inst_kind = INST_ALIGN;
    pad.off_skip = 2;
    a->addInsertedItem(&pad);
    a->newSize = 0x14;
    CMPosition filePos = model.m_objectFiles.m_files.addTail(file.get());
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = pos[0];
    t.m_addend = 0x0C;
    LCONST l{};
    l.lc_flg = LC_MADE;
    l.lc_addend = l.lc_offset = 0x0C;
    l.lc_relpos = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x34, &t, 1, 1);
    ASSERT_NE(l.lc_relpos, OC_NOREL);
    opt[0].lconstptr = &l;
    auto r = runCaptured(
        [&] { phase.updateLCONST(*tree, tree->findSectionNode(section.get()), pos[0], &sym[0], &opt[0], piece()); });
    opt[0].lconstptr = nullptr;
    model.m_objectFiles.m_files.removeAt(filePos);
    EXPECT_FALSE(r.second) << r.first;
    EXPECT_EQ(l.lc_offset, 0x10);
    EXPECT_EQ(l.lc_addend, 0x10);
    EXPECT_EQ(relocations.get(oc_relIndex(ot_testPassContext(), l.lc_relpos)).term(0).m_addend, 0x10);
    EXPECT_NE(r.first.find("+0x00000c"), std::string::npos) << r.first;
    oc_freeRecordData(relocations);
}

TEST_F(OTSymPhaseTest, FunctionRecordsMoveWithTheFunction) {
    OTURUdTreeSymNode* a = at(tree->addSymbolNode(pos[0]));
    ASSERT_EQ(a->createEditLists(), 1);
    OFFINF_KX cut{};
    cut.secoffset = 0x04;  // 2 bytes at piece 0x14
    a->addDeletedItem(&cut);
    a->newSize = 0x0E;
    OTURUdTreeSymNode* c = at(tree->addSymbolNode(pos[2]));
    c->newOffset = 0x2E;
    // C's records: stack accesses at +4 and at -4 (below its start), a
    // forbidden range at +8, a save offset at +2 and a call site at +6.
    STKACC inside{}, below{};
    inside.stkacc_offset = 4;
    below.stkacc_offset = uint32_t(-4);
    inside.stkacc_nexttblp = &below;
    fn[2].stkacctopp = &inside;
    FORBID_RANGE range{nullptr, 8, 2, 1};
    fn[2].forbid_rangetopp = &range;
    fn[2].sv_off = 2;
    SNI_CHILD child{};
    child.sni_child_call_offset = 6;
    SNI_OWN own{};
    own.sni_own_child_p = &child;
    fn[2].sni_own_p = &own;
    phase.updateDefinedSymbol(*tree, &sym[2], pos[2]);
    EXPECT_EQ(sym[2].m_value, 0x2Eu);
    EXPECT_EQ(inside.stkacc_offset, 4u);
    EXPECT_EQ(int32_t(below.stkacc_offset), -4);  // below the start, and it stays so
    EXPECT_EQ(range.fbr_start, 8u);
    EXPECT_EQ(fn[2].sv_off, 2u);
    EXPECT_EQ(child.sni_child_call_offset, 6u);
    fn[2].stkacctopp = nullptr;
    fn[2].forbid_rangetopp = nullptr;
    fn[2].sni_own_p = nullptr;
    // A's stack access behind its deleted instruction moves closer.
    STKACC late{};
    late.stkacc_offset = 8;
    fn[0].stkacctopp = &late;
    phase.updateDefinedSymbol(*tree, &sym[0], pos[0]);
    EXPECT_EQ(late.stkacc_offset, 6u);
    fn[0].stkacctopp = nullptr;
}

// The calls a function of the call graph makes are places of its piece:
// they move with the code, unless the function's record says none is to.
TEST_F(OTSymPhaseTest, CallGraphCallsMoveWithTheirCode) {
    OTURUdTreeSymNode* a = at(tree->addSymbolNode(pos[0]));
    ASSERT_EQ(a->createEditLists(), 1);
    OFFINF_KX cut{};
    cut.secoffset = 0x04;  // 2 bytes at piece 0x14
    a->addDeletedItem(&cut);
    a->newSize = 0x0E;
    OTURUdTreeSymNode* c = at(tree->addSymbolNode(pos[2]));
    c->newOffset = 0x2E;
    const struct {
        const char* name;
        uint8_t flags;
        uint32_t was, now;
    } cases[] = {
        {"a call behind the deleted code", 0, 0x36, 0x34},
        {"a call inside the deleted code keeps its offset", 0, 0x14, 0x14},
        {"a function with no calls to update", 0x80, 0x36, 0x36},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PQ_OWN own{};
        own.pq_own_flags = k.flags;
        PQ_CALL first{}, second{};
        first.pq_call_offset = k.was;
        second.pq_call_offset = 0x3A;
        own.pq_own_calls.addTail(&first);
        own.pq_own_calls.addTail(&second);
        opt[2].pq_ownp = &own;
        phase.updateDefinedSymbol(*tree, &sym[2], pos[2]);
        EXPECT_EQ(first.pq_call_offset, k.now);
        EXPECT_EQ(second.pq_call_offset, k.flags ? 0x3Au : 0x38u);
        opt[2].pq_ownp = nullptr;
        sym[2].m_value = 0x30;
        own.pq_own_calls.removeAll();
    }
}

TEST_F(OTSymPhaseTest, AJumpTableIntoDeletedCodeEndsTheRun) {
    OTURUdTreeSymNode* a = at(tree->addSymbolNode(pos[0]));
    ASSERT_EQ(a->createEditLists(), 1);
    OFFINF_KX cut{};
    cut.secoffset = 0x04;
    a->addDeletedItem(&cut);
    JMPTBL_INF table{nullptr, &record, 0x14, 0};
    fn[0].jmptbl_topp = &table;
    OTTablePos p = piece();
    auto r = runCaptured([&] { updateJump_Table(*tree, p, &fn[0], &sym[0]); });
    EXPECT_TRUE(r.second);
    EXPECT_NE(r.first.find("(8171)"), std::string::npos) << r.first;
    table.offset = 0x18;
    EXPECT_FALSE(runCaptured([&] { updateJump_Table(*tree, p, &fn[0], &sym[0]); }).second);
    EXPECT_EQ(table.offset, 0x16u);
    fn[0].jmptbl_topp = nullptr;
}

// The walk over the link's symbols: an absolute symbol is never changed, a
// section symbol takes its piece's new address.
TEST_F(OTSymPhaseTest, TheWalkOverTheLinksSymbols) {
    OBSymbol absolute, sectionSymbol;
    absolute.m_info = 0x11;
    absolute.m_sectionIndex = 0xFFF1;
    absolute.m_value = 0x1234;
    absolute.m_piece = subPos;
    sectionSymbol.m_info = 0x03;
    sectionSymbol.m_sectionIndex = 1;
    sectionSymbol.m_piece = subPos;
    model.m_symbols.symbols().addTail(&absolute);
    model.m_symbols.symbols().addTail(&sectionSymbol);
    piece().as<OTUdTreeSubNode>()->secNode->newAddress = 0x2000;
    piece().as<OTUdTreeSubNode>()->newOffset = 0x40;
    phase.run(*tree);
    EXPECT_EQ(absolute.m_value, 0x1234u);
    EXPECT_EQ(sectionSymbol.m_value, 0x2040u);
    model.m_symbols.symbols().removeAll();
}
}  // namespace

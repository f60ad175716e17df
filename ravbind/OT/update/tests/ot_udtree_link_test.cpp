// The update tree over a linked unit: a module whose functions A, B and C
// lie in one object piece at 0x10 of a section piece, with its optimizer
// records and offset records.  What the tree asks of them: the optimizer
// references of a symbol node, nodes for the symbol before an offset, the
// walks over deleted nodes, padding behind the last symbol of an object
// piece, one deleted instruction, the WZ symbol chain and the ROM copy of a
// RAM piece.
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {
TEST_F(OTUdTreeLinkTest, OptimizerReferencesComeOnFirstAsking) {
    OTURUdTreeSymNode* b = at(node(1));
    EXPECT_EQ(b->subOpt, nullptr);
    EXPECT_EQ(b->getObjectOffset(), 0x10u);
    EXPECT_EQ(b->getObjectSize(), 0x30u);
    EXPECT_EQ(b->getSubOpt(), &record);
    EXPECT_EQ(b->getFirstOffinf(), rec[3]);  // the made record at B's start is passed over
    // A record the symbol keeps is taken as it is.
    OFFINF_WZ kept{};
    opt[2].sym_lbl_offinfp = &kept;
    EXPECT_EQ(at(node(2))->getFirstOffinf(), &kept);
    opt[2].sym_lbl_offinfp = nullptr;
    // A node without a symbol has no references and asks nothing.
    OTURUdTreeSymNode bare(subNode(), ot_testTables());
    EXPECT_EQ(bare.getSubOpt(), nullptr);
    // A unit record without an object file ends the run, never answers.
    OTURUdTreeSymNode* a = at(node(0));
    record.sub_opt_objfil_posp = nullptr;
    opt[0].objfil_posp = nullptr;
    oc_clearLookupCaches(ot_testTables());
    auto broken = runCaptured([&] { a->getSubOpt(); });
    EXPECT_TRUE(broken.second);
    EXPECT_NE(broken.first.find("Internal error"), std::string::npos) << broken.first;
    EXPECT_EQ(a->subOpt, nullptr);
    record.sub_opt_objfil_posp = &unitNode;
    opt[0].objfil_posp = &unitNode;
}

// A node asks the tables of its tree's link: what those tables remember of
// the unit's records is what the node finds, whatever other tables know.
TEST_F(OTUdTreeLinkTest, ANodeSearchesTheTablesOfItsTree) {
    OCLinkTables other = ot_testTables();
    const OTPassContext link = ot_testPassContext();
    const OTPassContext cx{other, link.globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    EXPECT_EQ(oc_getSymOpt_bySubOffset(other, &unitNode, sub, 0x20, 0, "test"), &record);
    // A record of the same unit goes ahead of the one the other tables found.
    SCT_SUB_OPT ahead = record;
    ahead.sub_opt_offinftopp = ahead.sub_opt_offinfendp = nullptr;
    ahead.sub_opt_nexttblp = &record;
    oc_setSubOptHead(sub, &ahead);
    oc_clearLookupCaches(ot_testTables());
    struct Case {
        const char* name;
        const OTPassContext& context;
        const SCT_SUB_OPT* found;
    } cases[] = {{"the other tables' tree", cx, &record}, {"the test's tables' tree", link, &ahead}};
    for (const Case& c : cases) {
        OTUdTree t(c.context, &treeUtility);
        t.build(starts);
        EXPECT_EQ(t.addSymbolNode(pos[1]).as<OTURUdTreeSymNode>()->getSubOpt(), c.found) << c.name;
    }
    oc_setSubOptHead(sub, &record);
    oc_clearLookupCaches(ot_testTables());
}

TEST_F(OTUdTreeLinkTest, SymbolsBeforeAnOffsetAndDeletedNodes) {
    OTUdTreeSubNode* p = subNode();
    struct Case {
        uint32_t offset;
        int symbol;  // -1 none
    } cases[] = {{0x08, -1}, {0x10, -1}, {0x11, 0}, {0x25, 1}, {0x3F, 2}};
    for (const Case& c : cases) {
        OTTablePos n = tree->addPrevSymbolNode(c.offset, p);
        if (c.symbol < 0) {
            EXPECT_TRUE(n.isNull()) << c.offset;
            continue;
        }
        ASSERT_FALSE(n.isNull()) << c.offset;
        EXPECT_EQ(at(n)->symbol, pos[c.symbol]) << c.offset;
        EXPECT_EQ(at(n)->oldOffset, sym[c.symbol].m_value) << c.offset;
    }
    // A deleted object piece gives no symbol.
    record.sub_opt_inf |= SUBINF_DELETED;
    EXPECT_TRUE(tree->addPrevSymbolNode(0x25, p).isNull());
    record.sub_opt_inf = 0;

    // C and B deleted: the unmarked symbol before 0x3F is A, and the walk back
    // from C's node ends at A's.
    OTUdTree fresh(ot_testPassContext(), &treeUtility);
    fresh.build(starts);
    OTUdTreeSubNode* q =
        fresh.findSubNode(fresh.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub).as<OTUdTreeSubNode>();
    OTTablePos na = fresh.addSymbolNode(pos[0]), nb = fresh.addSymbolNode(pos[1]), nc = fresh.addSymbolNode(pos[2]);
    EXPECT_EQ(fresh.getPrevUnmarkedSymbol(q, &unitNode, 0x3F), pos[2]);
    at(nb)->flags |= UDSYM_DELETED;
    at(nc)->flags |= UDSYM_DELETED;
    EXPECT_EQ(fresh.getPrevUnmarkedSymbol(q, &unitNode, 0x3F), pos[0]);
    EXPECT_EQ(fresh.getPrevUnmarkedSymbol(q, &unitNode, 0x10), nullptr);
    CMPosition s = pos[2];
    EXPECT_EQ(fresh.skipMarkedNodes(nc, s).as<OTURUdTreeSymNode>(), at(na));
    EXPECT_EQ(s, pos[0]);
    // Another symbol than the node's is not followed, only stepped over.
    s = pos[0];
    EXPECT_EQ(fresh.skipMarkedNodes(nc, s).as<OTURUdTreeSymNode>(), at(na));
    EXPECT_EQ(s, pos[0]);
}

// Padding behind the last symbol of the object piece (C): the kinds of
// record at C's end decide where it goes; the nodes behind move by it.
TEST_F(OTUdTreeLinkTest, AlignPaddingBehindTheLastSymbol) {
    struct Case {
        const char* name;
        bool alignChange;   // C's last change item is an alignment
        bool endAlignment;  // C ends with its alignment record
        uint32_t wantSize, wantPadding, wantSkip;
        bool wantDeleted;
    } cases[] = {
        {"grows the alignment change", true, true, 0x10 + 4 + 6, 0, 2 + 3, false},
        {"replaces the end alignment", false, true, 0x10 - 4 + 4 + 6, 4 + 6, 2, true},
        {"pads behind code", false, false, 0x10 + 6, 6, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTUdTree t(ot_testPassContext(), &treeUtility);
        t.build(starts);
        OTTablePos nc = t.addSymbolNode(pos[2]);
        ASSERT_EQ(at(nc)->createEditLists(), 1);
        rec[6]->off_inst_kind = c.endAlignment ? INST_ALIGN : INST_LABEL;
        rec[6]->off_skip = 2;
        rec[6]->off_inf = 0;
        if (c.alignChange) {
            OTUdEditItem* item = at(nc)->addChangedItem(rec[6]);
            EXPECT_EQ(item->newSize, 4u);
            at(nc)->newSize += 4;
        }
        // A node behind C (a label at the piece's end) moves with the padding.
        OBSymbol tail;
        tail.m_value = 0x50;
        OTTablePos nt = t.insertSymbolNode(tail, nullptr, at(nc)->subNode);
        uint32_t tailBefore = at(nt)->newOffset;
        t.insertAlignPadding(nc, 6);
        EXPECT_EQ(at(nc)->newSize, c.wantSize);
        EXPECT_EQ(at(nc)->padding, c.wantPadding);
        EXPECT_EQ(rec[6]->off_skip, c.wantSkip);
        EXPECT_EQ((rec[6]->off_inf & DEL_ON) != 0, c.wantDeleted);
        EXPECT_EQ((at(nc)->flags & UDSYM_PAD_PENDING) != 0, c.wantPadding != 0);
        EXPECT_EQ(at(nc)->flags & UDSYM_CREATED, 0u);
        EXPECT_EQ(at(nt)->newOffset, tailBefore + 6);
    }
    rec[6]->off_inst_kind = INST_ALIGN;
    rec[6]->off_inf = 0;
    rec[6]->off_skip = 2;
    // Without a node of C one is made behind B's, placed from it and marked.
    OTUdTree t(ot_testPassContext(), &treeUtility);
    t.build(starts);
    OTTablePos nb = t.addSymbolNode(pos[1]);
    ASSERT_EQ(at(nb)->createEditLists(), 1);
    at(nb)->newSize = 0x0C;
    t.insertAlignPadding(nb, 2);
    OTTablePos nc = OTUtility::findEntryByKey(at(nb)->subNode, pos[2]);
    ASSERT_FALSE(nc.isNull());
    EXPECT_EQ(at(nc)->flags & UDSYM_CREATED, UDSYM_CREATED);
    EXPECT_EQ(at(nc)->newOffset, 0x30u - 4);
    EXPECT_EQ(at(nc)->newSize, 0x10u - 4 + 4 + 2);  // the end alignment taken out, then padding and its size
}

TEST_F(OTUdTreeLinkTest, OneDeletedInstruction) {
    rec[5]->off_inst_kind = INST_LITR;
    rec[5]->off_infptr = std::calloc(1, sizeof(LITRINF));
    static_cast<LITRINF*>(rec[5]->off_infptr)->litr_size4 = 1;
    OTTablePos n = tree->addDeletedInst(pos[1], rec[5]);
    ASSERT_FALSE(n.isNull());
    EXPECT_EQ(at(n)->flags & UDSYM_DELETES, UDSYM_DELETES);
    ASSERT_EQ(at(n)->deletedItems->getCount(), 1u);
    auto* item = static_cast<const OTUdEditItem*>(at(n)->deletedItems->getHeadPosition()->m_data);
    EXPECT_EQ(item->oldPosition, 0x10u + 0x20);
    EXPECT_EQ(item->oldSize, 4u);
    // The same symbol again: the node is found and the item added to it.
    EXPECT_EQ(tree->addDeletedInst(pos[1], rec[3]).as<OTURUdTreeSymNode>(), at(n));
    EXPECT_EQ(at(n)->deletedItems->getCount(), 2u);
    EXPECT_EQ(subNode()->symTable->getCount(), 1u);
}

TEST_F(OTUdTreeLinkTest, TheShiftOfTheLastLiveSymbolOfTheChain) {
    OT_SYMCHAIN c{nullptr, 0, pos[2]}, b{&c, 1, pos[1]}, a{&b, 0, pos[0]};
    record.sub_opt_symchaintopp = &a;
    OTTablePos na = node(0);
    at(na)->newOffset = 0x14;
    OTTablePos p = tree->findSubNode(tree->findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
    int32_t direction = 7;
    uint32_t magnitude = 7;
    // Not a WZ target: nothing applies.
    EXPECT_EQ(tree->getShiftBySymbolChain(p, direction, magnitude, 0x35, pos[2]), 0);
    EXPECT_EQ(direction, 0);
    ot_testPassContext().reader.m_cpuKind = 0x8000;
    // B is passed (its flag), A's node gives the shift.
    EXPECT_EQ(tree->getShiftBySymbolChain(p, direction, magnitude, 0x35, pos[2]), 1);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(magnitude, 4u);
    // Nothing live before A, and a symbol not in the chain.
    EXPECT_EQ(tree->getShiftBySymbolChain(p, direction, magnitude, 0x15, pos[0]), 0);
    OBSymbol other;
    CMListNode otherNode{nullptr, nullptr, &other};
    EXPECT_EQ(tree->getShiftBySymbolChain(p, direction, magnitude, 0x15, &otherNode), 0);
    record.sub_opt_symchaintopp = nullptr;
}

// A RAM copy of the rom option: an address in it takes the shifts that its
// ROM piece's symbol nodes hold.
TEST_F(OTUdTreeLinkTest, AnAddressInARamCopyShiftsAsItsRomPiece) {
    OBSectionInfo info;
    info.m_size = 0x60;
    CMPosition ramPos = model.m_pieces.create(info);
    OBSectionSub* ram = OBSectionSubList::at(ramPos);
    OBSection ramSection(info);
    ramSection.m_address = 0x8000;
    ram->m_owner = &ramSection;
    ramSection.m_pieces.addTail(ram);
    ram->m_romLink = 1;  // the first piece of the link: ours
    sub->m_romLink = 0xFFFFFFFEu;
    OBStartManage* g = OBStartList::groupAt(starts.addTail("R", 0x8000, 0, 0));
    OBStartManage::at(g->addTailData("R", 0x8000, 0x60))->m_section = &ramSection;
    OTUdTree t(ot_testPassContext(), &treeUtility);
    t.build(starts);
    OTTablePos romSub = t.findSubNode(t.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
    OBSymbol grown;
    grown.m_value = 0x10;
    grown.m_size = 0x10;
    OTURUdTreeSymNode* n = t.insertSymbolNode(grown, nullptr, romSub.as<OTUdTreeSubNode>()).as<OTURUdTreeSymNode>();
    n->newOffset = 0x18;
    OTTablePos p = t.findSubNode(t.findSectionNode(&ramSection).as<OTUdTreeSecNode>(), ram);
    int32_t direction = 0;
    uint32_t magnitude = 0;
    EXPECT_EQ(t.translateAddress(p, direction, magnitude, 0x14, 0), 1);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(magnitude, 8u);
    EXPECT_EQ(p.as<OTUdTreeSubNode>(), romSub.as<OTUdTreeSubNode>());
    // The ROM half itself has no counterpart.
    OTTablePos q = romSub;
    EXPECT_EQ(t.translateAddress(q, direction, magnitude, 0x04, 0), 1);
    EXPECT_EQ(direction, 0);
    sub->m_romLink = 0xFFFFFFFFu;
    ramSection.m_pieces.removeAll();
}

// --- The KX tree utility: pools, function ends, shifts and padding.

// B's records (object offsets) with its second instruction deleted; the pool
// behind its code must keep its first 4-byte literal on a 4-byte boundary,
// in a piece aligned to 8 as in one of 4: a 2-byte filler only ever keeps
// the word, whatever the piece's boundary.
TEST_F(OTUdTreeLinkTest, PoolLiteralsStayAlignedAfterADeletion) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> pool;  // the records from 0x16 on
        uint32_t wantSize[2];  // in a piece aligned to 4, to 8
        uint16_t wantKind;     // the live record right before the literal
        uint8_t wantSkip[2];
        bool wantMade;  // that record is the optimizer's
    } cases[] = {
        {"the alignment loses a unit", {{0x16, 0, INST_ALIGN, 1}, {0x18, 0, 0, 0, ADDR4}, {0x1C, 0, 0, 0, ADDR4}},
         {0x0C, 0x10}, INST_ALIGN, {0, 2}, true},  // an alignment run pads to the piece's boundary
        {"the alignment gains a unit",
         {{0x16, 0, INST_LABEL, 0}, {0x18, 0, INST_ALIGN, 0}, {0x18, 0, 0, 0, ADDR4}, {0x1C, 0, 0, 0, ADDR4}},
         {0x10, 0x10}, INST_ALIGN, {1, 1}, true},
        {"a filler goes before the literal", {{0x16, 0, INST_LABEL, 0}, {0x18, 0, 0, 0, ADDR4}, {0x1C, 0, 0, 0, ADDR4}},
         {0x10, 0x10}, INST_LITR, {2, 2}, true},
        {"the filler goes out", {{0x16, 0, INST_LABEL, 0}, {0x18, 0, INST_LABEL, 0}, {0x1A, 0, 0, 0, FILL},
                                 {0x1C, 0, 0, 0, ADDR4}},
         {0x0C, 0x0C}, INST_LABEL, {0, 0}, false},
        // the literal then lands 4 past an 8-byte boundary
        {"the filler goes out, off the piece's boundary",
         {{0x16, 0, 0, 0, FILL}, {0x18, 0, 0, 0, ADDR4}, {0x1C, 0, 0, 0, ADDR4}}, {0x0C, 0x0C}, INST_LABEL, {0, 0}, false},
    };
    for (uint32_t align : {4u, 8u})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(align);
        sub->m_align = align;
        freeChain();
        chain({{0x10, 0, INST_LABEL, 0}, {0x12, DEL_ON, INST_LABEL, 0}, {0x14, 0, INST_LABEL, 0}});
        OFFINF_KX* deleted = rec[1];
        for (const auto& row : c.pool) chain({row});
        chain({{0x20, 0, INST_LABEL, 0}});
        OFFINF_KX* literal = nullptr;
        for (OFFINF_KX* r : rec)
            if ((r->off_inst_kind & INST_LITR) && static_cast<LITRINF*>(r->off_infptr)->litr_size4) {
                literal = r;
                break;
            }
        OTUdTreeUtilityKX kx;
        OTUdTree t(ot_testPassContext(), &kx);
        t.build(starts);
        OTURUdTreeSymNode* b = at(t.addSymbolNode(pos[1]));
        ASSERT_EQ(b->createEditLists(), 1);
        b->addDeletedItem(deleted);
        kx.recalcSymbolNode(t, b);
        EXPECT_EQ(b->newSize, c.wantSize[align == 8]);
        int32_t direction = 0;
        uint32_t magnitude = 0;
        uint32_t old = 0x10 + literal->secoffset;
        EXPECT_EQ(kx.refineShift(b, direction, magnitude, old), 1);
        uint32_t now = direction < 0 ? old - magnitude : old + magnitude;
        EXPECT_EQ(now % 4, 0u) << std::hex << now;
        OFFINF_KX* before = nullptr;
        for (OFFINF_KX* r = record.sub_opt_offinftopp; r && r != literal; r = r->next)
            if (!(r->off_inf & DEL_ON)) before = r;
        ASSERT_TRUE(before);
        EXPECT_EQ(before->off_inst_kind, c.wantKind);
        EXPECT_EQ(before->off_skip, c.wantSkip[align == 8]);
        EXPECT_EQ(before->off_inf & OFF_MAKE_ON, c.wantMade ? OFF_MAKE_ON : 0);
    }
}

// Each deleted item of B moves up by the bytes deleted ahead of it, counted
// once, as the walk of B's pools settles them run by run: two runs, a
// deletion at a run's own offset (it counts behind the run's head, which
// then needs a filler) and a filler the walk itself deletes.
TEST_F(OTUdTreeLinkTest, DeletedItemsMoveUpByTheBytesDeletedAheadOfThem) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> records;  // B's, from 0x10 on
        std::vector<uint32_t> wantPositions;         // of the deleted items, by old position
        uint32_t wantSize;
    } cases[] = {
        {"deletions ahead of each of two pools",
         {{0x10, DEL_ON, INST_LABEL, 0}, {0x12, DEL_ON, INST_LABEL, 0}, {0x14, 0, 0, 0, ADDR4},
          {0x18, DEL_ON, INST_LABEL, 0}, {0x1A, DEL_ON, INST_LABEL, 0}, {0x1C, 0, 0, 0, ADDR4}},
         {0x20, 0x20, 0x24, 0x24}, 0x08},
        {"a deletion at the pool's own offset",
         {{0x10, 0, INST_LABEL, 0}, {0x12, DEL_ON, INST_LABEL, 0}, {0x14, DEL_ON, INST_LABEL, 0},
          {0x14, 0, 0, 0, ADDR4}},
         {0x22, 0x24}, 0x0E},
        {"a filler with nothing behind it goes",
         {{0x10, DEL_ON, INST_LABEL, 0}, {0x12, 0, INST_LABEL, 0}, {0x14, 0, 0, 0, FILL},
          {0x16, DEL_ON, INST_LABEL, 0}, {0x18, 0, INST_LABEL, 0}},
         {0x20, 0x22, 0x22}, 0x0A},
    };
    sub->m_align = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeChain();
        chain({{0x00, 0, INST_LABEL, 0}});
        for (const auto& row : c.records) chain({row});
        chain({{0x20, 0, INST_LABEL, 0}});
        OTUdTreeUtilityKX kx;
        OTUdTree t(ot_testPassContext(), &kx);
        t.build(starts);
        OTURUdTreeSymNode* b = at(t.addSymbolNode(pos[1]));
        ASSERT_EQ(b->createEditLists(), 1);
        for (OFFINF_KX* r : rec)
            if (r->off_inf & DEL_ON) b->addDeletedItem(r);
        kx.recalcSymbolNode(t, b);
        EXPECT_EQ(b->newSize, c.wantSize);
        std::vector<uint32_t> positions;
        for (CMPosition p = b->deletedItems->getHeadPosition(); p; p = p->m_next)
            positions.push_back(static_cast<const OTUdEditItem*>(p->m_data)->newPosition);
        EXPECT_EQ(positions, c.wantPositions);
    }
}

// A function that ends with its alignment in a piece aligned to 16 keeps the
// end's phase after 6 bytes of it go, wherever it now starts.
TEST_F(OTUdTreeLinkTest, AFunctionEndKeepsItsPhase) {
    for (uint32_t start : {0x20u, 0x1Au, 0x26u}) {
        SCOPED_TRACE(start);
        freeChain();
        chain({{0x10, 0, INST_LABEL, 0},
               {0x12, DEL_ON, INST_LABEL, 0},
               {0x14, DEL_ON, INST_LABEL, 0},
               {0x16, DEL_ON, INST_LABEL, 0},
               {0x18, 0, INST_LABEL, 0},
               {0x1A, 0, INST_LABEL, 0},
               {0x1C, 0, INST_ALIGN, 2},
               {0x20, 0, INST_LABEL, 0}});
        OTUdTreeUtilityKX kx;
        OTUdTree t(ot_testPassContext(), &kx);
        t.build(starts);
        OTURUdTreeSymNode* b = at(t.addSymbolNode(pos[1]));
        ASSERT_EQ(b->createEditLists(), 1);
        for (int k = 1; k <= 3; ++k) b->addDeletedItem(rec[k]);
        b->newOffset = start;
        kx.recalcSymbolNode(t, b);
        EXPECT_EQ((b->newOffset + b->newSize) % 16, 0x30u % 16);
        EXPECT_LE(b->newSize, 0x10u - 6 + 14);
        EXPECT_GE(b->newSize, 0x10u - 6 - 4);  // at most the old fill goes as well
    }
}

TEST_F(OTUdTreeLinkTest, ShiftsInsideAKxSymbol) {
    OTUdTreeUtilityKX kx;
    OTUdTree t(ot_testPassContext(), &kx);
    t.build(starts);
    OTURUdTreeSymNode* b = at(t.addSymbolNode(pos[1]));
    ASSERT_EQ(b->createEditLists(), 1);
    b->addDeletedItem(rec[3]);  // 2 bytes at 0x20
    OFFINF_KX filler{};
    filler.secoffset = 0x16;
    filler.off_inst_kind = INST_LABEL;
    b->addInsertedItem(&filler);  // 2 bytes at 0x26
    b->newSize = 0x10 + 4;
    struct Case {
        uint32_t offset;
        int answer;
        int32_t direction;
        uint32_t magnitude;
    } cases[] = {{0x20, -3, 0, 0},  // the deleted instruction itself
                 {0x22, 1, -1, 2},
                 {0x26, 1, 0, 0},  // the insertion at the offset counts
                 {0x30, 1, 1, 4},  // behind the end: the growth
                 {0x3F, 1, 1, 4}};
    for (const Case& c : cases) {
        int32_t direction = 0;
        uint32_t magnitude = 0;
        EXPECT_EQ(kx.refineShift(b, direction, magnitude, c.offset), c.answer) << c.offset;
        EXPECT_EQ(direction, c.direction) << c.offset;
        EXPECT_EQ(magnitude, c.magnitude) << c.offset;
    }
}

TEST_F(OTUdTreeLinkTest, PaddingBecomesARecordAndAnEndAlignmentIsTakenIn) {
    for (uint32_t align : {16u, 4u}) {
        SCOPED_TRACE(align);
        freeChain();
        standardChain();
        sub->m_align = align;
        OTUdTreeUtilityKX kx;
        OTUdTree t(ot_testPassContext(), &kx);
        t.build(starts);
        OTURUdTreeSymNode* c = at(t.addSymbolNode(pos[2]));
        ASSERT_EQ(c->createEditLists(), 1);
        uint32_t pad = align > 4 ? 6 : 2;
        c->padding = pad;
        c->newSize += pad;
        c->flags |= UDSYM_PAD_PENDING;
        t.notifyUtility(c);
        EXPECT_EQ(c->padding, 0u);
        EXPECT_EQ(c->flags & UDSYM_PAD_PENDING, 0u);
        ASSERT_EQ(c->changedItems->getCount(), 1u);
        auto* item = static_cast<const OTUdEditItem*>(c->changedItems->getHeadPosition()->m_data);
        EXPECT_EQ(item->record, rec[6]->next);  // behind C's last record
        EXPECT_EQ(item->record->secoffset, rec[6]->secoffset + 1);
        EXPECT_EQ(item->newSize, pad);
        EXPECT_EQ(item->newPosition, 0x30u + 0x10);
        EXPECT_EQ(item->oldPosition, 0x40u);
        EXPECT_EQ(item->record->off_inst_kind, align > 4 ? INST_ALIGN : INST_LITR);
        if (align > 4) {
            EXPECT_EQ(item->record->off_skip, 3);
        }
    }
    // An alignment record at a symbol's end is taken into the symbol, and the
    // piece grows to hold it.
    freeChain();
    chain({{0x20, 0, INST_LABEL, 0}, {0x30, 0, INST_ALIGN, 2}});
    sub->m_size = 0x40;
    OTUdTreeUtilityKX kx;
    OTUdTree t(ot_testPassContext(), &kx);
    t.build(starts);
    OTURUdTreeSymNode* c = at(t.addSymbolNode(pos[2]));
    EXPECT_EQ(c->oldSize, 0x14u);
    EXPECT_EQ(c->newSize, 0x14u);
    EXPECT_EQ(sym[2].m_size, 0x14u);
    EXPECT_EQ(c->subNode->oldSize, 0x44u);
    EXPECT_EQ(c->subNode->secNode->oldSize, 0x60u);
    OTURUdTreeSymNode* b = at(t.addSymbolNode(pos[1]));  // no alignment at B's end
    EXPECT_EQ(b->oldSize, 0x10u);
}

TEST(OTUdTreeUtilityTest, OffsetsMovedByCodeChanges) {
    // Changes at 0x10 (4 -> 0, deleted), 0x20 (2 -> 6), 0x30 (8 -> 2).
    CODCH changes[3] = {};
    const uint32_t rows[3][3] = {{0x10, 4, 0}, {0x20, 2, 6}, {0x30, 8, 2}};
    CMPoolList list(50);
    for (int k = 0; k < 3; ++k) {
        changes[k].chg_ob_off = rows[k][0];
        changes[k].chg_old_sz = rows[k][1];
        changes[k].chg_new_sz = rows[k][2];
        list.addTail(&changes[k]);
    }
    struct Case {
        uint32_t offset;
        int inside, answer;
        int32_t direction;
        uint32_t magnitude;
    } cases[] = {
        {0x08, 0, 1, 0, 0},   {0x12, 1, -1, 0, 0}, {0x12, 0, 1, 0, 0},  {0x14, 0, 1, -1, 4},
        {0x21, 1, 1, -1, 4},  {0x22, 0, 1, 0, 0},  {0x40, 0, 1, -1, 6}, {0x34, 1, 1, 0, 0},
    };
    OTUdTreeUtilityWZ wz;
    for (const Case& c : cases) {
        int32_t direction = 0;
        uint32_t magnitude = 0;
        EXPECT_EQ(wz.getAdjSizeForEditCode(direction, magnitude, c.offset, &list, OTTablePos(), c.inside), c.answer)
            << c.offset << " " << c.inside;
        EXPECT_EQ(direction, c.direction) << c.offset << " " << c.inside;
        EXPECT_EQ(magnitude, c.magnitude) << c.offset << " " << c.inside;
    }
    // The WZ utility of the unused-symbol pass only moves a node whose head
    // gap is to be recomputed.
    OTURUdTreeUtilityWZ ur;
    OTURUdTreeSymNode n(nullptr, ot_testTables());
    int32_t direction = 0;
    uint32_t magnitude = 0;
    EXPECT_EQ(ur.refineShift(&n, direction, magnitude, 0x40), 0);
    n.flags |= UDSYM_HEAD_ALIGN;
    EXPECT_EQ(ur.refineShift(&n, direction, magnitude, 0x40), 1);
    ASSERT_TRUE(n.changeList);
    delete n.changeList;
    ur.setCurrentRecord(&n);
    EXPECT_EQ(ur.getCurrentRecord(), &n);
    ur.init();
    EXPECT_EQ(ur.getCurrentRecord(), nullptr);
    OTUdTreeUtilityKX kx;
    EXPECT_EQ(kx.getCurrentRecord(), nullptr);
}

TEST(OTUdTreeUtilityTest, AbsoluteAreaSectionsStayInTheirArea) {
    OBSectionInfo info;
    OBSection section(info);
    SCT_OPT opt{};
    oc_setSctOpt(&section, &opt);
    // The upper 32 KB of every address mode's space starts at the mask with
    // its low 15 bits cleared, that of a 16-bit space too (0x8000).
    struct Case {
        const char* name;
        uint8_t keep;
        uint32_t mask, targetKind, oldAddress, newAddress, want;
    } cases[] = {
        {"8-bit area", SCTOPT_KEEP_ABS8, 0xFFFFFF, 0, 0xFFFF10, 0xFFFE00, 0xFFFF00},
        {"8-bit area, inside", SCTOPT_KEEP_ABS8, 0xFFFFFF, 0, 0xFFFF10, 0xFFFF08, 0xFFFF08},
        {"16-bit area", SCTOPT_KEEP_ABS16, 0xFFFFFF, 0, 0xFF9000, 0xFF7000, 0xFF8000},
        {"16-bit area, 20-bit space", SCTOPT_KEEP_ABS16, 0xFFFFF, 0, 0xF9000, 0xF7000, 0xF8000},
        {"16-bit area, 28-bit space", SCTOPT_KEEP_ABS16, 0xFFFFFFF, 0, 0xFFF9000, 0xFFF7000, 0xFFF8000},
        {"16-bit area, 32-bit space", SCTOPT_KEEP_ABS16, 0xFFFFFFFF, 0, 0xFFFF9000, 0xFFFF7000, 0xFFFF8000},
        {"16-bit area, 16-bit space", SCTOPT_KEEP_ABS16, 0xFFFF, 0, 0x9000, 0x7000, 0x8000},
        {"8-bit area, 16-bit space", SCTOPT_KEEP_ABS8, 0xFFFF, 0, 0xFF10, 0xFE00, 0xFF00},
        {"below the area already", SCTOPT_KEEP_ABS16, 0xFFFFFF, 0, 0xFF7000, 0xFF6000, 0xFF6000},
        {"no area", 0, 0xFFFFFF, 0, 0xFFFF10, 0xFFFE00, 0xFFFE00},
        {"VNQ: the sbr base", SCTOPT_KEEP_ABS8, 0xFFFFFF, 0x800, 0x1010, 0x0F00, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTUdTreeUtilityVN vn;
        vn.m_addressMask = c.mask;
        vn.m_targetKind = c.targetKind;
        vn.m_sbrGiven = true;
        vn.m_sbr = 0x1000;
        vn.init();
        opt.sct_opt_inf = c.keep;
        OTUdTreeSecNode s{};
        s.section = &section;
        s.oldAddress = c.oldAddress;
        s.newAddress = c.newAddress;
        CMPagedTable table(50, 8, sizeof(OTUdTreeSecNode));
        OTTablePos p;
        ASSERT_TRUE(table.insertSorted(p, &s, 0));
        vn.sectionPlaced(p);
        EXPECT_EQ(p.as<OTUdTreeSecNode>()->newAddress, c.want);
    }
    oc_setSctOpt(&section, nullptr);
}
}  // namespace

// The update tree on a small link: sections and pieces built from the start
// list, symbol nodes in offset order, the propagation of sizes and offsets
// from a grown symbol up to the next section, and the shift and address
// queries the update phases ask.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/oc_records.h"
#include "OT/update/ot_udtree.h"
#include "OT/update/ot_util.h"

namespace {
// Lays out sections and pieces by hand, builds an update tree over them and compares its nodes
// with figures worked out on paper. Link owns the layout and the tree; tests add symbol nodes,
// change their new sizes or offsets directly and leave the old values as the base for comparison.
// Changes are then carried upwards in a fixed order: symbol gap, pieces from front to back,
// section, next section, since each step reads what the one before left. The last test builds its
// own, larger layout to check the piece index.
OBSectionInfo info(uint32_t address, uint32_t size, uint32_t align = 4, bool absolute = false) {
    OBSectionInfo i;
    i.m_address = address;
    i.m_size = size;
    i.m_align = align;
    i.m_absolute = absolute;
    return i;
}

// Group 1 at 0x1000: P (pieces a 0x00-0x20, b 0x20-0x40), then D (0x10).
// Group 2 at 0x2000 in overlay group 2: V (0x10).
struct Link {
    // D starts exactly where P ends, so growth in P pushes it; its alignment of 8 makes the push
    // differ from the growth.
    OBSection P{info(0x1000, 0x40)}, D{info(0x1040, 0x10, 8)}, V{info(0x2000, 0x10)};
    // Piece addresses are offsets in their section: b at 0x20 lies at 0x1020.
    OBSectionSub a{info(0x00, 0x20)}, b{info(0x20, 0x20)}, d{info(0x00, 0x10)}, v{info(0x00, 0x10)};
    OBStartList starts;
    OTUdTreeUtility utility;
    std::unique_ptr<OTUdTree> tree;
    explicit Link(bool dAbsolute = false) {
        D.m_absolute = dAbsolute;
        // The look-ups that are handed a piece without its section depend on this back pointer.
        a.m_owner = b.m_owner = &P;
        d.m_owner = &D;
        v.m_owner = &V;
        P.m_pieces.addTail(&a);
        P.m_pieces.addTail(&b);
        D.m_pieces.addTail(&d);
        V.m_pieces.addTail(&v);
        // The order of entries here fixes the section keys the tests expect: P 0, D 1, V 2.
        OBStartManage* g1 = OBStartList::groupAt(starts.addTail("G1", 0x1000, 0, 0));
        OBStartManage::at(g1->addTailData("P", 0x1000, 0x40))->m_section = &P;
        OBStartManage::at(g1->addTailData("D", 0x1040, 0x10))->m_section = &D;
        OBStartManage* g2 = OBStartList::groupAt(starts.addTail("G2", 0x2000, 2, 0));
        g2->m_overlayGroup = 2;
        OBStartManage::at(g2->addTailData("V", 0x2000, 0x10))->m_section = &V;
        tree = std::make_unique<OTUdTree>(ot_testPassContext(), &utility);
        // Build comes last because it reads the start list, the section pointers and the piece
        // lists filled above.
        tree->build(starts);
    }
    // The tree goes first because its nodes point at the sections and pieces. Members die in
    // reverse order, so the pieces would go before the sections; emptying the lists here means no
    // section is destroyed while still listing dead pieces.
    ~Link() {
        tree.reset();
        P.m_pieces.removeAll();
        D.m_pieces.removeAll();
        V.m_pieces.removeAll();
    }
    OTTablePos sec(const OBSection& s) { return tree->findSectionNode(&s); }
    OTTablePos sub(const OBSection& s, const OBSectionSub& p) {
        return tree->findSubNode(sec(s).as<OTUdTreeSecNode>(), &p);
    }
    // The value is an offset in the piece, not in the section: 0x04 in b is 0x24 in P. The
    // OBSymbol is gone after the call; look-ups match the separate list position instead. Tests
    // keep the returned pointer across later inserts, so they rely on nodes staying where they
    // are.
    OTURUdTreeSymNode* addSym(const OBSection& s, const OBSectionSub& p, uint32_t value, uint32_t size,
                              CMPosition symbol = nullptr) {
        OBSymbol sym;
        sym.m_value = value;
        sym.m_size = size;
        return tree->insertSymbolNode(sym, symbol, sub(s, p).as<OTUdTreeSubNode>()).as<OTURUdTreeSymNode>();
    }
};

TEST(OTUdTreeTest, BuildsSectionsAndPieces) {
    Link l;
    // follows is 1 for D alone, which comes behind P in the same group; P and V each open a group.
    struct Want {
        const OBSection* s;
        uint32_t key, address, size, overlayGroup;
        uint16_t follows;
        uint32_t pieces;
    } want[] = {{&l.P, 0, 0x1000, 0x40, 0, 0, 2}, {&l.D, 1, 0x1040, 0x10, 0, 1, 1}, {&l.V, 2, 0x2000, 0x10, 2, 0, 1}};
    for (const Want& w : want) {
        OTTablePos p = l.sec(*w.s);
        // A missing node has to end the test here, since the next lines read through the position.
        ASSERT_TRUE(p) << w.key;
        const OTUdTreeSecNode* n = p.as<OTUdTreeSecNode>();
        EXPECT_EQ(CMPagedTable::keyAt(p), w.key);
        EXPECT_EQ(n->oldAddress, w.address);
        EXPECT_EQ(n->newAddress, w.address);
        EXPECT_EQ(n->newSize, w.size);
        EXPECT_EQ(n->overlayGroup, w.overlayGroup);
        EXPECT_EQ(n->follows, w.follows) << w.key;
        EXPECT_EQ(n->subTable->getCount(), w.pieces);
    }
    EXPECT_EQ(CMPagedTable::keyAt(l.sub(l.P, l.b)), 0x20u);
    EXPECT_EQ(l.sub(l.P, l.b).as<OTUdTreeSubNode>()->secNode, l.sec(l.P).as<OTUdTreeSecNode>());
    // Piece a belongs to P, so asking for it in D gives a null position rather than P's node.
    EXPECT_FALSE(l.sub(l.D, l.a));
    // Build makes section and piece nodes but no symbol nodes; the first insert, in whichever
    // piece, turns the answer to 1.
    EXPECT_EQ(l.tree->hasSymbolNodes(), 0);
    l.addSym(l.D, l.d, 4, 4);
    EXPECT_EQ(l.tree->hasSymbolNodes(), 1);
}

// At an equal offset an empty symbol goes in front of those already there and a sized one behind
// them. The list grows as sized; empty1, sized; empty2, empty1, sized; and finally sized2 at the
// end.
TEST(OTUdTreeTest, SymbolNodesAtOneOffset) {
    Link l;
    OTURUdTreeSymNode* sized = l.addSym(l.P, l.a, 8, 4);
    OTURUdTreeSymNode* empty1 = l.addSym(l.P, l.a, 8, 0);
    OTURUdTreeSymNode* empty2 = l.addSym(l.P, l.a, 8, 0);
    OTURUdTreeSymNode* sized2 = l.addSym(l.P, l.a, 8, 2);
    EXPECT_EQ(sized->flags, UDSYM_CONSTRUCTED);
    std::vector<OTURUdTreeSymNode*> order;
    CMPagedTable* t = l.sub(l.P, l.a).as<OTUdTreeSubNode>()->symTable;
    for (OTTablePos p = t->getHeadPosition(); p; p = t->getNextPosition(p)) order.push_back(p.as<OTURUdTreeSymNode>());
    EXPECT_EQ(order, (std::vector<OTURUdTreeSymNode*>{empty2, empty1, sized, sized2}));
}

// One function in piece a grows by 4 bytes: piece a, piece b behind it, the
// section and the section that follows it all move.
TEST(OTUdTreeTest, GrowthPropagatesToPiecesAndSections) {
    for (bool dAbsolute : {false, true}) {
        Link l(dAbsolute);
        // f covers 0x08-0x18 and g 0x18-0x20, so the two meet without a gap and g ends with the
        // piece.
        OTURUdTreeSymNode* f = l.addSym(l.P, l.a, 0x08, 0x10);
        OTURUdTreeSymNode* g = l.addSym(l.P, l.a, 0x18, 0x08);
        f->newSize += 4;
        // The position passed is that of the node to move, not of the one that grew: g's new
        // offset comes from f, 0x08 + 0x14 = 0x1C.
        l.tree->updateNodeGap(l.sub(l.P, l.a).as<OTUdTreeSubNode>()->symTable->findPosition(0x18));
        EXPECT_EQ(g->newOffset, 0x1Cu);
        // Piece a has to be done before b, because b's new offset follows from a's new end, 0x24.
        l.tree->recalcSubSize(l.sub(l.P, l.a));
        l.tree->recalcSubSize(l.sub(l.P, l.b));
        EXPECT_EQ(l.sub(l.P, l.a).as<OTUdTreeSubNode>()->newSize, 0x24u);
        EXPECT_EQ(l.sub(l.P, l.b).as<OTUdTreeSubNode>()->newOffset, 0x24u);
        // The section ends with its last piece: 0x24 + 0x20 = 0x44.
        l.tree->recalcSectionSize(l.sec(l.P).as<OTUdTreeSecNode>());
        EXPECT_EQ(l.sec(l.P).as<OTUdTreeSecNode>()->newSize, 0x44u);
        // The argument is the section in front of the one that gets placed. P now ends at 0x1044,
        // which rounds up to 0x1048 for D.
        l.tree->placeNextSection(l.sec(l.P));
        // D is aligned to 8; an absolute D stays; V starts its own group.
        EXPECT_EQ(l.sec(l.D).as<OTUdTreeSecNode>()->newAddress, dAbsolute ? 0x1040u : 0x1048u);
        l.tree->placeNextSection(l.sec(l.D));
        EXPECT_EQ(l.sec(l.V).as<OTUdTreeSecNode>()->newAddress, 0x2000u);

        // Offset 0x10 inside f already takes the full growth: it lies 8 before f's old end 0x18
        // and lands 8 before the new end 0x1C. Only f's start stays put. 0x1F is 7 into g, hence
        // 0x1C + 7 = 0x23.
        struct Offset {
            uint32_t old, wantNew;
        } offsets[] = {{0x00, 0x00}, {0x08, 0x08}, {0x10, 0x14}, {0x18, 0x1C}, {0x1F, 0x23}};
        for (const Offset& o : offsets)
            EXPECT_EQ(l.tree->getNewOffset(l.sub(l.P, l.a).as<OTUdTreeSubNode>(), o.old), o.wantNew) << o.old;
        const OTUdTreeSubNode* a = l.sub(l.P, l.a).as<OTUdTreeSubNode>();
        // The arguments are old offset, old length and new offset. The old end is translated and
        // the new offset subtracted: 0x18 becomes 0x1C, less 0x08 gives 0x14.
        EXPECT_EQ(l.tree->getNewLength(a, 0x08, 0x10, 0x08), 0x14u);
        EXPECT_EQ(l.tree->getNewLength(a, 0x18, 0x08, 0x1C), 0x08u);  // to the piece's end
        EXPECT_EQ(l.tree->getNewLength(a, 0x00, 0x04, 0x00), 0x04u);  // before any symbol
        EXPECT_EQ(l.tree->getAlignPadding(f), 0u);
        // With size 0x12, f ends at 0x1A, 2 bytes short of 0x1C, where g still starts because no
        // gap update has run.
        f->newSize -= 2;
        EXPECT_EQ(l.tree->getAlignPadding(f), 2u);
    }
}

TEST(OTUdTreeTest, ShiftsAndAddressTranslation) {
    Link l;
    OTURUdTreeSymNode* f = l.addSym(l.P, l.a, 0x08, 0x10);
    OTURUdTreeSymNode* g = l.addSym(l.P, l.a, 0x18, 0x08);
    f->newSize += 4;
    // g is moved by hand here in place of updateNodeGap; the recalculations below need its new
    // offset to be right already.
    g->newOffset += 4;
    l.tree->recalcSubSize(l.sub(l.P, l.a));
    l.tree->recalcSubSize(l.sub(l.P, l.b));
    l.tree->recalcSectionSize(l.sec(l.P).as<OTUdTreeSecNode>());
    l.tree->placeNextSection(l.sec(l.P));

    // Offsets count from the start of the piece. Its old end 0x20 is still accepted and shifts by
    // 4, while 0x21 lies outside and answers 0. At 0x18 the flag decides: exclusive ends give g,
    // moved by 4, inclusive ends give f, which has not moved.
    struct Shift {
        uint16_t endInclusive;
        uint32_t offset;
        int wantAnswer;
        int32_t wantDirection;
        uint32_t wantMagnitude;
    } shifts[] = {
        {0, 0x04, 1, 0, 0}, {0, 0x18, 1, 1, 4}, {0, 0x20, 1, 1, 4}, {0, 0x21, 0, 0, 0},
        {1, 0x18, 1, 0, 0},  // at f's end: f's node
        {1, 0x00, 1, 0, 0},
    };
    for (const Shift& c : shifts) {
        l.utility.m_endInclusive = c.endInclusive;
        OTTablePos p = l.sub(l.P, l.a);
        // The 9s are values no case expects, so they show that direction and magnitude get written
        // even when the answer is 0.
        int32_t dir = 9;
        uint32_t mag = 9;
        EXPECT_EQ(l.tree->getShift(p, dir, mag, c.offset), c.wantAnswer) << c.offset;
        EXPECT_EQ(dir, c.wantDirection) << c.offset << " " << c.endInclusive;
        EXPECT_EQ(mag, c.wantMagnitude) << c.offset << " " << c.endInclusive;
        EXPECT_EQ(p.isNull(), c.wantAnswer == 0);
    }
    // The cases below expect 0x18 to count as g's start and shift by 4, which is the exclusive
    // reading.
    l.utility.m_endInclusive = 0;

    // Base plus displacement counts from piece a, at address 0x1000. So 0x40 + 0x4 is 0x1044, 4
    // bytes into D, and 0x1000 is 0x2000, the start of V, whose different overlay group gives -2
    // instead of 0. The last two sums leave the 32-bit range at either end.
    struct Translate {
        const char* what;
        uint32_t base;
        int32_t displacement;
        int wantAnswer;
        int32_t wantDirection;
        uint32_t wantMagnitude;
    } cases[] = {
        {"before the growth", 0x04, 0, 1, 0, 0},
        {"behind the grown function", 0x18, 0, 1, 1, 4},
        {"into piece b", 0x20, 0x8, 1, 1, 4},
        {"into D, which moved by 8", 0x40, 0x4, 1, 1, 8},
        {"end of D", 0x50, 0, 1, 1, 8},
        {"hole after D", 0x60, 0, 0, 0, 0},
        {"other overlay group", 0x1000, 0, -2, 0, 0},
        {"below 0", 0, -0x2000, 0, 0, 0},
        {"past 4 GB", 0xFFFFF000u, 0x7FFFFFFF, 0, 0, 0},
    };
    for (const Translate& c : cases) {
        // The position is passed by reference and is null after an answer of 0 or -2, so each case
        // needs a fresh one.
        OTTablePos p = l.sub(l.P, l.a);
        int32_t dir = 9;
        uint32_t mag = 9;
        EXPECT_EQ(l.tree->translateAddress(p, dir, mag, c.base, c.displacement), c.wantAnswer) << c.what;
        EXPECT_EQ(dir, c.wantDirection) << c.what;
        EXPECT_EQ(mag, c.wantMagnitude) << c.what;
        if (c.wantAnswer != 1) {
            EXPECT_TRUE(p.isNull()) << c.what;
        }
    }
}

TEST(OTUdTreeTest, AddDeltaAndEmptyTails) {
    // Direction and magnitude form a signed sum to which a - b is added: -3 + (5 - 1) gives 1 and
    // 3, 3 + (0 - 5) gives -1 and 2. A sum of zero has direction 0.
    struct Delta {
        int32_t dir;
        uint32_t mag, a, b;
        int32_t wantDir;
        uint32_t wantMag;
    } deltas[] = {{-1, 3, 5, 1, 1, 1}, {1, 3, 0, 5, -1, 2}, {0, 0, 7, 7, 0, 0}, {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0}};
    for (const Delta& d : deltas) {
        int32_t dir = d.dir;
        uint32_t mag = d.mag;
        EXPECT_EQ(OTUdTree::addDelta(dir, mag, d.a, d.b), 1);
        // The true sum, 0x1FFFFFFFE, does not fit the magnitude, so the direction alone is
        // compared.
        if (d.mag == 0xFFFFFFFFu) {
            EXPECT_EQ(dir, 1);  // the sum does not wrap
            continue;
        }
        EXPECT_EQ(dir, d.wantDir) << d.a << "-" << d.b;
        EXPECT_EQ(mag, d.wantMag) << d.a << "-" << d.b;
    }
    for (bool wzBig : {false, true}) {
        Link l;
        l.tree->m_wzBigEndian = wzBig;
        OTUdTreeSubNode* a = l.sub(l.P, l.a).as<OTUdTreeSubNode>();
        OTUdTreeSubNode* b = l.sub(l.P, l.b).as<OTUdTreeSubNode>();
        // Piece a ends at 0x1C and the empty b sits 2 bytes behind it. With the flag set, the
        // section keeps that gap and ends at 0x1E; without it the gap is dropped and
        // recalcSectionSize also pulls b's offset back to 0x1C.
        a->newSize = 0x1C;
        b->newSize = 0;
        b->newOffset = 0x1E;
        l.tree->recalcSectionSize(l.sec(l.P).as<OTUdTreeSecNode>());
        EXPECT_EQ(l.sec(l.P).as<OTUdTreeSecNode>()->newSize, wzBig ? 0x1Eu : 0x1Cu);
        EXPECT_EQ(b->newOffset, wzBig ? 0x1Eu : 0x1Cu);
        // With every piece empty the section shrinks to 0 and b returns to offset 0, whichever
        // offset the first half left it at.
        a->newSize = 0;
        l.tree->m_wzBigEndian = false;
        l.tree->recalcSectionSize(l.sec(l.P).as<OTUdTreeSecNode>());
        EXPECT_EQ(l.sec(l.P).as<OTUdTreeSecNode>()->newSize, 0u);
        EXPECT_EQ(b->newOffset, 0u);
    }
}

// The look-ups by symbol walk the nodes (the symbol is not the key); the one by
// offset is the covering node.
TEST(OTUdTreeTest, LookupsOfSymbolNodes) {
    Link l;
    // These serve purely as identities: look-ups compare their addresses, and s3 is given to no
    // node.
    CMListNode s1{}, s2{}, s3{};
    OTURUdTreeSymNode* n1 = l.addSym(l.P, l.b, 0x04, 4, &s1);
    OTURUdTreeSymNode* n2 = l.addSym(l.P, l.b, 0x10, 8, &s2);
    // n2b shares its symbol with n2 but lies further on, so the walk meets n2 first.
    OTURUdTreeSymNode* n2b = l.addSym(l.P, l.b, 0x18, 0, &s2);
    const OTUdTreeSubNode* b = l.sub(l.P, l.b).as<OTUdTreeSubNode>();
    EXPECT_EQ(OTUtility::findEntryByKey(b, &s2).as<OTURUdTreeSymNode>(), n2);
    EXPECT_NE(OTUtility::findEntryByKey(b, &s2).as<OTURUdTreeSymNode>(), n2b);
    EXPECT_TRUE(OTUtility::findEntryByKey(b, &s3).isNull());
    // The covering node is the last one starting at or before the offset, whatever its size: n1
    // ends at 0x08 yet answers for 0x0F, and 0x40, beyond the piece, still gives n2b. Before the
    // first node there is none.
    struct Floor {
        uint32_t offset;
        OTURUdTreeSymNode* want;
    } floors[] = {{0x00, nullptr}, {0x04, n1}, {0x0F, n1}, {0x17, n2}, {0x40, n2b}};
    for (const Floor& f : floors)
        EXPECT_EQ(OTUtility::findOffsetEntry(b, f.offset).as<OTURUdTreeSymNode>(), f.want) << f.offset;
    EXPECT_EQ(OTUtility::getOwnerKey(&l.b), &l.P);
    // No section is passed, so it has to be reached through the piece's owner.
    EXPECT_EQ(OTUtility::findEntryForObject(*l.tree, &l.b, &s1).as<OTURUdTreeSymNode>(), n1);
    EXPECT_TRUE(OTUtility::findEntryForObject(*l.tree, &l.a, &s1).isNull());  // another piece
    EXPECT_TRUE(OTUtility::findEntryForObject(*l.tree, &l.d, &s1).isNull());  // another section
    EXPECT_EQ(l.tree->getOwner(), &l.utility);
}

// Item sizes come from the record kind; deletions keep position then size
// order; an ordinary change goes before a trailing alignment change.
TEST(OTUdTreeTest, EditItemsOrderAndSizes) {
    Link l;
    OTURUdTreeSymNode* n = l.addSym(l.P, l.a, 0x08, 0x10);
    // Item positions are this offset plus the record's own: 0x100 + 0x10 = 0x110. The symbol's
    // offset 0x08 plays no part.
    n->objectOffset = 0x100;
    // The lists must exist before items are added; the checks below read through them.
    ASSERT_EQ(n->createEditLists(), 1);
    LITRINF big{}, small{};
    big.litr_size4 = 1;
    auto rec = [](uint32_t offset, uint16_t kind, uint8_t skip, void* info) {
        OFFINF_KX r{};
        r.secoffset = offset;
        r.off_inst_kind = kind;
        r.off_skip = skip;
        r.off_infptr = info;
        return r;
    };
    // Items keep pointers to these records, so the vector must not grow or be copied once the
    // first item is added.
    std::vector<OFFINF_KX> recs = {
        rec(0x10, INST_LITR, 0, &big),  rec(0x10, 0, 1, nullptr),   rec(0x04, INST_ALIGN, 3, nullptr),
        rec(0x10, INST_LITR, 0, &small), rec(0x08, INST_MOV, 0, &big),  // a MOV's information is no literal entry
    };
    struct Want {
        uint32_t position, size;
    };
    for (OFFINF_KX& r : recs) n->addDeletedItem(&r);
    // The alignment record takes twice its skip count, 3 * 2 = 6. A literal takes 4 or 2 by its
    // entry. The MOV counts 2 although its skip count is 0. The 4-byte literal was added first but
    // sorts last at 0x110.
    std::vector<Want> want = {{0x104, 6}, {0x108, 2}, {0x110, 2}, {0x110, 2}, {0x110, 4}};
    ASSERT_EQ(n->deletedItems->getCount(), want.size());
    size_t i = 0;
    for (CMPosition p = n->deletedItems->getHeadPosition(); p; p = p->m_next, ++i) {
        const OTUdEditItem* item = static_cast<const OTUdEditItem*>(p->m_data);
        EXPECT_EQ(item->oldPosition, want[i].position) << i;
        EXPECT_EQ(item->oldSize, want[i].size) << i;
        EXPECT_EQ(item->newSize, 0u) << i;
        EXPECT_EQ(item->newPosition, item->oldPosition) << i;
    }
    // Changes are not sorted by position: the MOV at 0x08 stays behind the record at 0x10 that was
    // added earlier. Just the alignment change is kept at the tail, so later ones slip in before
    // it.
    n->addChangedItem(&recs[1]);
    n->addChangedItem(&recs[2]);
    OTUdEditItem* mov = n->addChangedItem(&recs[4]);
    EXPECT_EQ(mov->oldSize, 0u);  // twice its skip count
    OTUdEditItem* lit = n->addChangedItem(&recs[0]);
    EXPECT_EQ(lit->newSize, 4u);
    std::vector<OFFINF_KX*> changeOrder;
    for (CMPosition p = n->changedItems->getHeadPosition(); p; p = p->m_next)
        changeOrder.push_back(static_cast<const OTUdEditItem*>(p->m_data)->record);
    EXPECT_EQ(changeOrder, (std::vector<OFFINF_KX*>{&recs[1], &recs[4], &recs[0], &recs[2]}));
    // An insertion has no old size; its new one comes from the small literal entry.
    OTUdEditItem* ins = n->addInsertedItem(&recs[3]);
    EXPECT_EQ(ins->oldSize, 0u);
    EXPECT_EQ(ins->newSize, 2u);
    // By now a deletion, a change and an insertion have been recorded; the mask keeps other flags
    // out of the comparison.
    EXPECT_EQ(n->flags & 7u, 7u);
}
}  // namespace

// The piece nodes are found through an index: it must answer as a walk of the
// section's nodes does (the first node of the piece in offset order, none for
// a piece of another section) for many pieces, pieces at one offset, a piece
// listed twice and a section added later, also after the pieces moved and
// their nodes were resized.
TEST(OTUdTreeTest, PieceNodeIndexAnswersAsTheWalk) {
    OBSection big{info(0x4000, 0x400)}, late{info(0x8000, 0x40)};
    std::vector<std::unique_ptr<OBSectionSub>> pieces;
    for (uint32_t k = 0; k < 60; ++k) {
        // Every fifth piece is empty and shares its offset with the next one.
        uint32_t size = k % 5 == 4 ? 0 : 0x10;
        uint32_t address = pieces.empty() ? 0 : pieces.back()->m_address + pieces.back()->m_size;
        // Each piece is allocated on its own so that its address survives growth of the vector;
        // the section's list and the look-ups hold plain pointers to it.
        pieces.push_back(std::make_unique<OBSectionSub>(info(address, size)));
        pieces.back()->m_owner = &big;
        big.m_pieces.addTail(pieces.back().get());
    }
    // Listed a second time in front of its own place, then once more behind.
    big.m_pieces.addHead(pieces[30].get());
    big.m_pieces.addTail(pieces[10].get());
    OBSectionSub lateOne{info(0, 0x20)}, lateTwo{info(0x20, 0x20)};
    lateOne.m_owner = lateTwo.m_owner = &late;
    late.m_pieces.addTail(&lateOne);
    late.m_pieces.addTail(&lateTwo);

    OBStartList starts;
    OBStartManage* g = OBStartList::groupAt(starts.addTail("G", 0x4000, 0, 0));
    OBStartManage::at(g->addTailData("BIG", 0x4000, 0x400))->m_section = &big;
    OTUdTreeUtility utility;
    OTUdTree tree(ot_testPassContext(), &utility);
    tree.build(starts);
    // This section is not in the start list, so build never saw it. Its node needs the section
    // pointer before buildSubNodes, which gets nothing but the position. Key 99 sorts it behind
    // the built section.
    OTUdTreeSecNode lateNode{};
    lateNode.section = &late;
    OTTablePos lateAt;
    ASSERT_TRUE(tree.sections().insertSorted(lateAt, &lateNode, 99));
    tree.buildSubNodes(lateAt);

    // The plain reference answer: the first node in table order that holds the piece, or a null
    // position.
    auto walk = [](const OTUdTreeSecNode* sec, const OBSectionSub* piece) {
        for (OTTablePos p = sec->subTable->getHeadPosition(); p; p = sec->subTable->getNextPosition(p))
            if (p.as<OTUdTreeSubNode>()->piece == piece) return p;
        return OTTablePos();
    };
    std::vector<const OBSectionSub*> asked{&lateOne, &lateTwo};
    for (const auto& p : pieces) asked.push_back(p.get());
    // Every section is asked for every piece. Agreement alone would also hold if both sides found
    // nothing, so the count demands that each piece turns up in exactly one section.
    auto compare = [&](const char* when) {
        uint32_t found = 0;
        for (OTTablePos s = tree.sections().getHeadPosition(); s; s = tree.sections().getNextPosition(s)) {
            const OTUdTreeSecNode* sec = s.as<OTUdTreeSecNode>();
            for (size_t k = 0; k < asked.size(); ++k) {
                OTTablePos want = walk(sec, asked[k]);
                EXPECT_EQ(tree.findSubNode(sec, asked[k]), want) << when << ": piece " << k;
                found += want ? 1 : 0;
            }
        }
        EXPECT_EQ(found, asked.size()) << when;
    };
    compare("built");
    // The piece listed twice has two nodes; the first in offset order answers.
    const OTUdTreeSecNode* bigNode = tree.findSectionNode(&big).as<OTUdTreeSecNode>();
    // 60 pieces plus the two extra listings.
    EXPECT_EQ(bigNode->subTable->getCount(), 62u);
    EXPECT_EQ(tree.findSubNode(bigNode, pieces[30].get()).as<OTUdTreeSubNode>()->oldOffset,
              pieces[30]->m_address);

    // Grow a symbol in the first piece, carry the sizes through the piece
    // nodes and move the pieces as the section phase does.
    const uint32_t lastBefore = pieces[59]->m_address;
    OBSymbol sym;
    sym.m_value = 0x4;
    sym.m_size = 0x8;
    OTTablePos first = tree.findSubNode(bigNode, pieces[0].get());
    OTURUdTreeSymNode* grown = tree.insertSymbolNode(sym, nullptr, first.as<OTUdTreeSubNode>()).as<OTURUdTreeSymNode>();
    grown->newSize += 6;
    // Front to back, since each piece's new offset builds on the one before it.
    for (OTTablePos p = bigNode->subTable->getHeadPosition(); p; p = bigNode->subTable->getNextPosition(p))
        tree.recalcSubSize(p);
    // This rewrites the pieces' own addresses and leaves the table keys alone, so a look-up that
    // relied on the current address would now miss.
    for (OTTablePos p = bigNode->subTable->getHeadPosition(); p; p = bigNode->subTable->getNextPosition(p))
        p.as<OTUdTreeSubNode>()->piece->m_address = p.as<OTUdTreeSubNode>()->newOffset;
    EXPECT_GT(pieces[59]->m_address, lastBefore);
    compare("moved");
    // The vector and the two late pieces are destroyed before the sections, so the lists are
    // emptied while their entries still exist.
    big.m_pieces.removeAll();
    late.m_pieces.removeAll();
}

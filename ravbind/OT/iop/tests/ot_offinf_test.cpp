// The offset records of KX code: the chain of a piece stays in ascending
// offset whatever the order the records come in (a record of an offset
// already chained goes before it), the insertion hint of another piece is
// never followed, a piece's offset index answers as a map of its offsets,
// and the hashed index finds or inserts one entry per key with its bucket
// chains in ascending order.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/driver/tests/ot_test_piece.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_literal.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/iop/in_cainf_wz.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTOffinfTest : public RBTest {};

// One piece of a unit in a linker section sub, with its SCT_SUB_OPT.
struct Piece : OTTestPiece {
    std::vector<uint32_t> offsets() const {
        std::vector<uint32_t> v;
        for (const OFFINF_KX* r = opt->sub_opt_offinftopp; r; r = r->next) v.push_back(r->secoffset);
        return v;
    }
};

TEST_F(OTOffinfTest, ChainKeepsOffsetOrder) {
    Piece a, b;
    in_clearCurrentFunction(ot_testPassContext().reader);
    std::vector<OFFINF_KX*> made;
    for (uint32_t offset : {8u, 16u, 4u, 12u, 12u, 0u, 20u, 14u})
        made.push_back(in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &a.recordNode, offset, INST_LABEL));
    // Records of another piece between, whose hint must not lead into a's chain.
    for (uint32_t offset : {6u, 2u, 4u})
        in_Make_Offtbl_KX(ot_testPassContext(), nullptr, b.opt, &b.recordNode, offset, INST_LABEL);
    made.push_back(in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &a.recordNode, 10, INST_LABEL));
    EXPECT_EQ(a.offsets(), (std::vector<uint32_t>{0, 4, 8, 10, 12, 12, 14, 16, 20}));
    EXPECT_EQ(b.offsets(), (std::vector<uint32_t>{2, 4, 6}));
    EXPECT_EQ(a.opt->sub_opt_offinfendp->secoffset, 20u);
    // the later record of offset 12 stands before the earlier one
    const OFFINF_KX* twelve = a.opt->sub_opt_offinftopp->next->next->next->next;
    EXPECT_EQ(twelve, made[4]);
    const OFFINF_KX* r = made[0];
    EXPECT_EQ(r->off_relflg, OFF_REL_NON);
    EXPECT_EQ(r->off_inst_kind, INST_LABEL);
    EXPECT_EQ(r->objfil_posp, &a.unitNode);
    EXPECT_EQ(r->secsub_posp, &a.subNode);
    EXPECT_EQ(r->obsecsub_posp, &a.recordNode);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &a.recordNode, 14), made[7]);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &a.recordNode, 13), nullptr);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &a.recordNode, 21), nullptr);
    in_clearCurrentFunction(ot_testPassContext().reader);
}

// A record goes on the chain of the piece its position names, whichever
// piece's record the caller handed over with it (that one gives the unit and
// the section sub).
TEST_F(OTOffinfTest, ARecordGoesOnTheChainOfThePieceItNames) {
    Piece a, b;
    in_clearCurrentFunction(ot_testPassContext().reader);
    OFFINF_KX* own = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &a.recordNode, 8, INST_LABEL);
    OFFINF_KX* other = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &b.recordNode, 4, INST_LABEL);
    EXPECT_EQ(a.offsets(), (std::vector<uint32_t>{8}));
    EXPECT_EQ(b.offsets(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(a.opt->sub_opt_offinftopp, own);
    EXPECT_EQ(b.opt->sub_opt_offinftopp, other);
    EXPECT_EQ(other->obsecsub_posp, &b.recordNode);
    EXPECT_EQ(other->objfil_posp, &a.unitNode);
    in_clearCurrentFunction(ot_testPassContext().reader);
}

// Every record holds the unit and section sub of the piece's record it was
// made with and the piece it names, however the three change from one record
// to the next: the numbers the maker carries from the last record hold only
// while all three are the same.  Each row changes one of them (or none) from
// the row before; the records of the named piece stay in offset order.
TEST_F(OTOffinfTest, RecordsHoldTheirOwnPositionsWhateverCameBefore) {
    Piece a, b;
    struct Row {
        bool unitB, sectionB, pieceB;
        uint32_t offset;
    } rows[] = {
        {false, false, false, 8}, {false, false, false, 4},  {true, false, false, 12}, {true, true, false, 2},
        {true, true, true, 6},    {false, false, false, 10}, {false, false, true, 0},  {false, true, true, 14},
        {false, true, false, 16}, {true, false, true, 4},    {true, false, false, 12}, {false, false, false, 6},
    };
    in_clearCurrentFunction(ot_testPassContext().reader);
    std::map<uint32_t, uint32_t> inA, inB;  // offsets by count, per chain
    for (const Row& row : rows) {
        CMPosition unit = row.unitB ? &b.unitNode : &a.unitNode;
        CMPosition section = row.sectionB ? &b.subNode : &a.subNode;
        CMPosition piece = row.pieceB ? &b.recordNode : &a.recordNode;
        a.opt->sub_opt_objfil_posp = unit;
        a.opt->sub_opt_obsecsub_posp = section;
        const OFFINF_KX* r = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, piece, row.offset, INST_LABEL);
        ASSERT_TRUE(r);
        EXPECT_EQ(static_cast<CMPosition>(r->objfil_posp), unit) << "record at " << row.offset;
        EXPECT_EQ(static_cast<CMPosition>(r->secsub_posp), section) << "record at " << row.offset;
        EXPECT_EQ(static_cast<CMPosition>(r->obsecsub_posp), piece) << "record at " << row.offset;
        ++(row.pieceB ? inB : inA)[row.offset];
    }
    a.opt->sub_opt_objfil_posp = &a.unitNode;
    a.opt->sub_opt_obsecsub_posp = &a.subNode;
    auto sorted = [](const std::map<uint32_t, uint32_t>& m) {
        std::vector<uint32_t> v;
        for (const auto& [offset, count] : m) v.insert(v.end(), count, offset);
        return v;
    };
    EXPECT_EQ(a.offsets(), sorted(inA));
    EXPECT_EQ(b.offsets(), sorted(inB));
    ASSERT_TRUE(a.opt->sub_opt_offinfendp && b.opt->sub_opt_offinfendp);
    EXPECT_EQ(a.opt->sub_opt_offinfendp->secoffset, 16u);
    EXPECT_EQ(b.opt->sub_opt_offinfendp->secoffset, 14u);
    in_clearCurrentFunction(ot_testPassContext().reader);
}

// The piece of each record a reader reads, asked in turn: the first record of
// a piece makes its offset index, a later record of it (after other pieces'
// too) keeps the index it has, a piece whose index went gets one anew, a
// piece no pass may touch is answered 0 and gets none, and a record of
// another piece than the last forgets the chaining's hints.
TEST_F(OTOffinfTest, EachPieceReadHasItsOffsetIndex) {
    Piece a, b, forbidden;
    forbidden.opt->sub_opt_inf |= SUBINF_FORBID;
    const struct Row {
        Piece* piece;
        bool dropIndex;  // the piece's index given back before the record
        int answer;
    } rows[] = {
        {&a, false, 1}, {&a, false, 1}, {&b, false, 1},         {&a, false, 1}, {&forbidden, false, 0},
        {&b, false, 1}, {&b, true, 1},  {&forbidden, false, 0}, {&a, true, 1},  {&a, false, 1},
    };
    INReaderState& reader = ot_testPassContext().reader;
    INPieceLookup lookup;
    std::map<const Piece*, const void*> indexes;
    OFFINF_KX hint{};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        const Row& row = rows[i];
        if (row.dropIndex) {
            in_Offset_Index_Free(row.piece->opt);
            indexes.erase(row.piece);
        }
        const bool otherPiece = lookup.previous != &row.piece->recordNode;
        reader.m_chainHint = &hint;
        lookup.piecePos = &row.piece->recordNode;
        lookup.sub = row.piece->opt;
        EXPECT_EQ(in_lookedUpPiece(ot_testPassContext(), lookup), row.answer);
        EXPECT_EQ(reader.m_chainHint, otherPiece ? nullptr : &hint);
        const void* index = row.piece->opt->sub_opt_offhashp;
        if (row.answer != 1) {
            EXPECT_EQ(index, nullptr);
            continue;
        }
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(indexes.emplace(row.piece, index).first->second, index) << "the piece's index made again";
        EXPECT_NE(in_Offset_Find_Insert(row.piece->opt, 2 * static_cast<uint32_t>(i)), nullptr);
    }
    reader.m_chainHint = nullptr;
}

// A chain whose piece has an offset index (the chaining may start its walk
// at an indexed record below the offset) comes out as the plain walk from
// its top makes it: a record goes before every record of its offset or
// above.  The offsets cluster about a moving point with jumps back and
// ahead, repeat, and only some records are indexed (others share an offset
// with an indexed one or come unindexed, and some entries hold no record
// yet); another piece's records and cleared hints come between.  A small
// piece and a large one, whose index spans many pages.
TEST_F(OTOffinfTest, IndexedChainMatchesPlainWalk) {
    struct Case {
        const char* name;
        uint32_t records;
        uint32_t span;
    } cases[] = {{"small index", 3000, 6000}, {"large index", 12000, 40000}};
    for (const Case& c : cases) {
        Piece a, b;
        ASSERT_TRUE(in_Offset_Index_Make(a.opt));
        in_clearCurrentFunction(ot_testPassContext().reader);
        std::vector<const OFFINF_KX*> plain;  // the chain as the plain walk makes it
        uint32_t seed = 4242;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        uint32_t point = 0;
        for (uint32_t i = 0; i < c.records; ++i) {
            uint32_t roll = next() % 100;
            if (roll < 3) point = next() % c.span;
            else point = (point + 3) % c.span;
            uint32_t offset = point;
            if (roll >= 3 && roll < 40) offset = point > 40 ? point - next() % 40 : point;
            else if (roll >= 40 && roll < 50) offset = (point + next() % 400) % c.span;
            if (roll == 50) in_clearCurrentFunction(ot_testPassContext().reader);
            if (roll == 51) in_Make_Offtbl_KX(ot_testPassContext(), nullptr, b.opt, &b.recordNode, offset, INST_LABEL);
            if (roll == 52) in_Offset_Find_Insert(a.opt, (offset + 1) % c.span);  // an entry with no record
            OFFINF_KX* r = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &a.recordNode, offset, INST_LABEL);
            ASSERT_TRUE(r);
            if (roll % 4 != 0) {
                INOffsetEntry* e = in_Offset_Find_Insert(a.opt, offset);
                ASSERT_TRUE(e);
                if (!e->value) e->value = r;
            }
            auto at = std::find_if(plain.begin(), plain.end(),
                                   [offset](const OFFINF_KX* x) { return x->secoffset >= offset; });
            plain.insert(at, r);
            ASSERT_EQ(a.opt->sub_opt_offinfendp, plain.back()) << c.name << ", record " << i;
            if (i % 251 == 0 || i + 1 == c.records) {
                std::vector<const OFFINF_KX*> chained;
                for (const OFFINF_KX* x = a.opt->sub_opt_offinftopp; x; x = x->next) chained.push_back(x);
                ASSERT_EQ(chained, plain) << c.name << ", after record " << i << " at " << offset;
            }
        }
        in_clearCurrentFunction(ot_testPassContext().reader);
    }
}

// A record the passes marked deleted but that must stay (a move of a label
// address, a literal move that loads the second word of a pair) keeps the
// offset of its own instruction; any other deleted load goes, as its code
// did.  The
// offsets are kxc's for
//     extern int g(int); int f(int x) { return g(x + 1) + 123456; }
// at -cpu=kxb -optimize=1 (-code=asmcode):
//     0 STS.L PR,@-R15   2 MOV.L L12,R3   4 JSR @R3   6 ADD #1,R4
//     8 MOV.L L12+4,R6  10 LDS.L @R15+,PR 12 RTS      14 ADD R6,R0
//    16 L12: .DATA.L _g 20 .DATA.L H'0001E240
// (the second literal taken as the low word of a pair).  With the call and
// the first load deleted, "the previous live record plus 1" would put the
// second literal move at 1, inside the function's first instruction, which
// is where the first record of a chain would go too.  Neither names an
// instruction, and the records after the clean-up are looked up by offset.
TEST_F(OTOffinfTest, KeptRecordKeepsItsInstructionOffset) {
    CMMainFrame frame;
    OBLinkModel& model = *frame.m_model;
    OBSectionInfo info;
    info.m_size = 24;
    CMPosition piecePos = model.m_pieces.create(info);
    OBSectionSub* sub = SUB_AT(piecePos);
    OBObjectSectionSub record{piecePos, 0, 24};
    CMListNode recordNode{nullptr, nullptr, &record};
    CMListNode unitNode{nullptr, nullptr, nullptr};
    SCT_SUB_OPT* opt = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
    opt->sub_opt_objfil_posp = &unitNode;
    opt->sub_opt_obobsub_posp = &recordNode;
    opt->sub_opt_obsecsub_posp = piecePos;
    sub->setOptimizeInfo(opt);
    in_getLinkTables(ot_testPassContext(), frame.m_model, frame.m_programRelocations);
    in_clearCurrentFunction(ot_testPassContext().reader);
    struct Made {
        uint32_t offset;
        uint16_t kind;
        bool deleted;
        bool stays;
    } made[] = {
        {0, INST_MVALBL, true, true},  // as if the function's entry were a kept label move
        {2, INST_MOV, true, false},
        {4, INST_JSR, true, false},
        {8, INST_MOV, true, true},
        {12, INST_RTS, false, true},
        {16, INST_LITR, true, false},
        {20, INST_LITR, false, true},
    };
    OFFINF_KX* records[7] = {};
    for (size_t i = 0; i < std::size(made); ++i) {
        OFFINF_KX* r = records[i] =
            in_Make_Offtbl_KX(ot_testPassContext(), nullptr, opt, &recordNode, made[i].offset, made[i].kind);
        ASSERT_NE(r, nullptr);
        if (made[i].deleted) r->off_inf |= DEL_ON;
    }
    // The loads name their literals; the second is the low word of a pair.
    MOVINF loads[2] = {};
    loads[0].mov_litroffp = records[5];
    loads[1].mov_litroffp = records[6];
    records[1]->off_infptr = &loads[0];
    records[3]->off_infptr = &loads[1];
    records[6]->off_relflg |= OFFKX_DBL_LOW;
    std::vector<OFFINF_KX*> kept;
    in_Del_Free_KX(ot_testPassContext(), kept);
    std::vector<OFFINF_KX*> unDeleted;
    for (size_t i = 0; i < std::size(made); ++i)
        if (made[i].deleted && made[i].stays) unDeleted.push_back(records[i]);
    EXPECT_EQ(kept, unDeleted);
    std::vector<uint32_t> offsets;
    for (const OFFINF_KX* r = opt->sub_opt_offinftopp; r; r = r->next) {
        offsets.push_back(r->secoffset);
        EXPECT_EQ(r->off_inf & DEL_ON, 0) << r->secoffset;
        EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &recordNode, r->secoffset), r) << r->secoffset;
    }
    std::vector<uint32_t> expected;
    for (const Made& m : made)
        if (m.stays) expected.push_back(m.offset);
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(opt->sub_opt_offinfendp->secoffset, 20u);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &recordNode, 2), nullptr);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &recordNode, 4), nullptr);
    EXPECT_EQ(in_Search_Offtbl_KX(nullptr, &recordNode, 1), nullptr);
    records[3]->off_infptr = nullptr;
    in_clearCurrentFunction(ot_testPassContext().reader);
    ot_testTables() = OCLinkTables();
}

// The offset index of a piece answers as a map of offsets would: one entry
// per offset, found again where it was made whatever came after it, an
// entry made without a record found with none, and no entry where none was
// made, next to a held one in its page or across a page's edge.  Odd
// offsets and offsets far beyond any piece (a damaged unit's) are answered
// as well.
TEST_F(OTOffinfTest, OffsetIndexAnswersAsAMap) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;
    };
    std::vector<Case> cases = {
        {"page edges", {256, 0, 254, 258, 255, 257, 510, 512, 1, 128, 4096}},
        {"far offsets", {0xFFFFFFFFu, 5, (1u << 24) - 1, 1u << 24, (1u << 24) + 1, 0x80000000u}},
        {"descending", {}},
        {"scattered", {}},
    };
    for (uint32_t k = 3000; k-- > 0;) cases[2].keys.push_back(k * 2);
    uint32_t seed = 77;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        cases[3].keys.push_back((seed >> 8) % (i % 7 == 0 ? 0x2000000u : 200000u));
    }
    for (const Case& c : cases) {
        Piece a;
        EXPECT_EQ(in_Offset_Find_Insert(a.opt, 4), nullptr) << c.name << ": no index yet";
        ASSERT_TRUE(in_Offset_Index_Make(a.opt));
        std::map<uint32_t, INOffsetEntry*> made;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            uint32_t key = c.keys[i];
            INOffsetEntry* e = in_Offset_Find_Insert(a.opt, key);
            ASSERT_TRUE(e) << c.name << " " << key;
            auto [at, fresh] = made.emplace(key, e);
            if (fresh) {
                EXPECT_EQ(e->value, nullptr) << c.name << " " << key;
                // every other one gets a record, the rest stay empty
                if (i % 2) e->value = &made;
            } else {
                EXPECT_EQ(e, at->second) << c.name << " " << key << " made again";
            }
        }
        EXPECT_EQ(in_Offset_Index_Count(a.opt), made.size()) << c.name;
        for (const auto& [key, e] : made)
            for (uint32_t probe : {key - 1, key, key + 1}) {
                auto it = made.find(probe);
                EXPECT_EQ(in_Offset_Find(a.opt, probe), it == made.end() ? nullptr : it->second)
                    << c.name << ": probe " << probe;
            }
        EXPECT_EQ(in_Offset_Index_Count(a.opt), made.size()) << c.name << ": searches make nothing";
    }
}

// Indexes of pieces read in turn take their pages from blocks of their own:
// every page a piece makes, whatever the blocks it comes from and however the
// pieces take turns, holds only its own entries and comes empty; a piece's
// index given back and made again leaves the others' entries as they were.
TEST_F(OTOffinfTest, IndexesMadeInTurnKeepTheirOwnPages) {
    struct Case {
        const char* name;
        uint32_t pieces;
        uint32_t pages;  // the pages each piece makes
        uint32_t turn;   // the pages a piece makes before the next one's turn
    };
    const Case cases[] = {
        {"one page each", 3, 1, 1},
        {"a block's edge", 2, 3, 1},  // blocks of 1, 1, 2: the third page opens the third block
        {"page by page", 3, 300, 1},
        {"run by run", 2, 700, 37},   // past the blocks' bound of 256 pages
        {"one after another", 2, 1100, 1100},
    };
    constexpr uint32_t kOffsetsPerPage = 256;  // even offsets, 128 entries a page
    for (const Case& c : cases) {
        std::vector<Piece> pieces(c.pieces);
        std::vector<std::map<uint32_t, INOffsetEntry*>> made(c.pieces);
        // The marker an entry holds: its piece's number and its offset.
        auto markOf = [&](uint32_t k, uint32_t offset) { return reinterpret_cast<void*>(uintptr_t(k) << 28 | (offset + 2)); };
        auto fill = [&](uint32_t k, uint32_t page) {
            // the page's first, last and a middle entry, the last first
            for (uint32_t slot : {127u, 0u, 64u}) {
                uint32_t offset = page * kOffsetsPerPage + 2 * slot;
                INOffsetEntry* e = in_Offset_Find_Insert(pieces[k].opt, offset);
                ASSERT_TRUE(e) << c.name << " piece " << k << " offset " << offset;
                EXPECT_EQ(e->value, nullptr) << c.name << " piece " << k << " offset " << offset << ": a new entry is empty";
                e->value = markOf(k, offset);
                made[k][offset] = e;
            }
        };
        auto check = [&](const char* when) {
            for (uint32_t k = 0; k < c.pieces; ++k) {
                for (const auto& [offset, e] : made[k]) {
                    ASSERT_EQ(in_Offset_Find(pieces[k].opt, offset), e) << c.name << " " << when << " piece " << k << " offset " << offset;
                    ASSERT_EQ(e->value, markOf(k, offset)) << c.name << " " << when << " piece " << k << " offset " << offset;
                    auto beside = made[k].find(offset + 2);
                    EXPECT_EQ(in_Offset_Find(pieces[k].opt, offset + 2), beside == made[k].end() ? nullptr : beside->second)
                        << c.name << " " << when << " piece " << k << " offset " << offset + 2;
                }
                EXPECT_EQ(in_Offset_Index_Count(pieces[k].opt), made[k].size()) << c.name << " " << when << " piece " << k;
            }
        };
        for (Piece& p : pieces) ASSERT_TRUE(in_Offset_Index_Make(p.opt));
        for (uint32_t first = 0; first < c.pages; first += c.turn)
            for (uint32_t k = 0; k < c.pieces; ++k)
                for (uint32_t page = first; page < std::min(c.pages, first + c.turn); ++page) fill(k, page);
        check("made");
        // The first piece's index goes and is made again, larger than before.
        in_Offset_Index_Free(pieces[0].opt);
        made[0].clear();
        ASSERT_TRUE(in_Offset_Index_Make(pieces[0].opt));
        for (uint32_t page = 0; page < c.pages + 5; ++page) fill(0, page);
        check("made again");
        for (Piece& p : pieces) in_Offset_Index_Free(p.opt);
    }
}

// The index taken anew from the chain: an offset's first record wins, and
// the entries that held no record are gone.
TEST_F(OTOffinfTest, OffsetIndexRebuiltFromItsChain) {
    Piece a;
    in_Offset_Index_Rebuild(a.opt);
    EXPECT_EQ(a.opt->sub_opt_offhashp, nullptr) << "a piece without an index gets none";
    ASSERT_TRUE(in_Offset_Index_Make(a.opt));
    in_clearCurrentFunction(ot_testPassContext().reader);
    OFFINF_KX* r[5];
    uint32_t offsets[] = {16, 4, 300, 16, 128};
    for (int i = 0; i < 5; ++i)
        r[i] = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, a.opt, &a.recordNode, offsets[i], INST_LABEL);
    ASSERT_TRUE(in_Offset_Find_Insert(a.opt, 200));
    in_Offset_Index_Rebuild(a.opt);
    EXPECT_EQ(in_Offset_Index_Count(a.opt), 4u);
    EXPECT_EQ(in_Offset_Find(a.opt, 200), nullptr);
    // the later record of 16 stands first in the chain
    ASSERT_EQ(a.opt->sub_opt_offinftopp->next, r[3]);
    ASSERT_EQ(r[3]->next, r[0]);
    for (auto [offset, want] :
         {std::pair<uint32_t, const OFFINF_KX*>{4, r[1]}, {16, r[3]}, {128, r[4]}, {300, r[2]}}) {
        const INOffsetEntry* e = in_Offset_Find(a.opt, offset);
        ASSERT_TRUE(e) << offset;
        EXPECT_EQ(e->value, want) << offset;
    }
    in_clearCurrentFunction(ot_testPassContext().reader);
}

// The indexes given back once the set-up has made its records: every piece
// of the link loses its own, its chain stays whole, the clean-up behind the
// set-up still sweeps the deleted records (nothing leads to a freed one),
// and a pass that asks for an index afterwards gets it anew from the chain.
// Only the cache pass, which runs with a profile applied, reads the indexes.
TEST_F(OTOffinfTest, IndexesGivenBackAfterTheSetUp) {
    CMMainFrame frame;
    OBLinkModel& model = *frame.m_model;
    struct Made {
        uint32_t offset;
        bool deleted;
    };
    const std::vector<Made> made[2] = {
        {{0, false}, {2, true}, {6, false}, {300, true}, {302, false}},
        {{4, true}, {8, false}},
    };
    std::vector<CMListNode> records(2), units(2);
    std::vector<OBObjectSectionSub> objectPieces;
    objectPieces.reserve(2);
    SCT_SUB_OPT* opts[2] = {};
    for (int k = 0; k < 2; ++k) {
        OBSectionInfo info;
        info.m_size = 512;
        CMPosition piecePos = model.m_pieces.create(info);
        objectPieces.emplace_back(piecePos, 0, 512);
        records[k] = CMListNode{nullptr, nullptr, &objectPieces[k]};
        SCT_SUB_OPT* opt = opts[k] = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
        opt->sub_opt_objfil_posp = &units[k];
        opt->sub_opt_obobsub_posp = &records[k];
        opt->sub_opt_obsecsub_posp = piecePos;
        SUB_AT(piecePos)->setOptimizeInfo(opt);
    }
    in_getLinkTables(ot_testPassContext(), frame.m_model, frame.m_programRelocations);
    in_clearCurrentFunction(ot_testPassContext().reader);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(in_Offset_Index_Make(opts[k]));
        for (const Made& m : made[k]) {
            OFFINF_KX* r = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, opts[k], &records[k], m.offset, INST_LABEL);
            ASSERT_NE(r, nullptr);
            if (m.deleted) r->off_inf |= DEL_ON;
            in_Offset_Find_Insert(opts[k], m.offset)->value = r;
        }
        EXPECT_EQ(in_Offset_Index_Count(opts[k]), made[k].size());
    }
    in_Offset_Index_Free_All(&model);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(opts[k]->sub_opt_offhashp, nullptr) << k;
        for (const Made& m : made[k]) EXPECT_EQ(in_Offset_Find(opts[k], m.offset), nullptr) << k << " " << m.offset;
        std::vector<uint32_t> chained;
        for (const OFFINF_KX* r = opts[k]->sub_opt_offinftopp; r; r = r->next) chained.push_back(r->secoffset);
        std::vector<uint32_t> all;
        for (const Made& m : made[k]) all.push_back(m.offset);
        EXPECT_EQ(chained, all) << k;
    }
    std::vector<OFFINF_KX*> kept;
    in_Del_Free_KX(ot_testPassContext(), kept);
    EXPECT_TRUE(kept.empty());
    for (int k = 0; k < 2; ++k) {
        std::vector<uint32_t> live, chained;
        for (const Made& m : made[k])
            if (!m.deleted) live.push_back(m.offset);
        for (const OFFINF_KX* r = opts[k]->sub_opt_offinftopp; r; r = r->next) chained.push_back(r->secoffset);
        EXPECT_EQ(chained, live) << k;
        ASSERT_TRUE(in_Offset_Index_Make(opts[k]));
        in_Offset_Index_Rebuild(opts[k]);
        for (const OFFINF_KX* r = opts[k]->sub_opt_offinftopp; r; r = r->next) {
            const INOffsetEntry* e = in_Offset_Find(opts[k], r->secoffset);
            ASSERT_TRUE(e) << k << " " << r->secoffset;
            EXPECT_EQ(e->value, r);
        }
        EXPECT_EQ(in_Offset_Index_Count(opts[k]), live.size());
    }
    in_Offset_Index_Free_All(nullptr);  // no model: nothing to give back

    struct Profile {
        uint16_t loaded, applied;
        bool read;
    } profiles[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
    INOptGlobals globals;
    for (const Profile& p : profiles) {
        globals.m_profileLoaded = p.loaded;
        globals.m_profileApplied = p.applied;
        EXPECT_EQ(in_Passes_Read_Offset_Index(globals), p.read) << p.loaded << " " << p.applied;
    }
    in_clearCurrentFunction(ot_testPassContext().reader);
    ot_testTables() = OCLinkTables();
}

TEST_F(OTOffinfTest, OffsetIndexFindOrInsert) {
    INIndex* index = in_Make_Index(0, 1);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->buckets, 1024u);
    // 5, 1029 and 2053 share a bucket; they come in out of order.
    INIndexEntry* e2053 = in_Index_Find_Insert(index, 2053);
    INIndexEntry* e5 = in_Index_Find_Insert(index, 5);
    INIndexEntry* e1029 = in_Index_Find_Insert(index, 1029);
    ASSERT_TRUE(e2053 && e5 && e1029);
    EXPECT_EQ(in_Index_Find_Insert(index, 1029), e1029);
    EXPECT_EQ(index->count, 3u);
    EXPECT_EQ(index->bucket[5], e5);
    EXPECT_EQ(e5->next, e1029);
    EXPECT_EQ(e1029->next, e2053);
    EXPECT_EQ(e2053->prev, e1029);
    EXPECT_EQ(e1029->value, nullptr);
    EXPECT_EQ(in_Index_Find(index, 2053), e2053);
    EXPECT_EQ(in_Index_Find(index, 6), nullptr);
    in_Free_Index(index);
}

// The entries of released indexes are used again: while indexes live side
// by side and others are released, every live entry is its index's own (no
// two share one), starts empty whatever it held before, and each index
// finds what its insertions gave.  An entry a chain got by hand is released
// with the rest.
TEST_F(OTOffinfTest, OffsetIndexEntriesComeBackEmpty) {
    struct Live {
        INIndex* index;
        std::map<uint32_t, INIndexEntry*> made;
    };
    std::vector<Live> live;
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (uint32_t round = 0; round < 6; ++round) {
        Live l{in_Make_Index(0, 1), {}};
        ASSERT_TRUE(l.index);
        uint32_t n = round % 2 ? 5000 : 700;  // with and without the shortcut
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t key = next() % 50000;
            INIndexEntry* e = in_Index_Find_Insert(l.index, key);
            ASSERT_TRUE(e);
            auto [at, fresh] = l.made.try_emplace(key, e);
            ASSERT_EQ(at->second, e) << key;
            if (fresh) {
                EXPECT_EQ(e->value, nullptr) << "round " << round << " key " << key;
                EXPECT_EQ(e->same, nullptr) << "round " << round << " key " << key;
            }
            // what a reader leaves in an entry
            e->value = &live;
        }
        if (round == 2) {
            auto* hand = static_cast<INIndexEntry*>(std::calloc(1, sizeof(INIndexEntry)));
            in_Init_Index_Entry(hand, 7, nullptr);
            l.made.begin()->second->same = hand;
        }
        live.push_back(std::move(l));
        std::map<const INIndexEntry*, size_t> owner;
        for (size_t k = 0; k < live.size(); ++k)
            for (auto& [key, e] : live[k].made) {
                auto [at, fresh] = owner.emplace(e, k);
                EXPECT_TRUE(fresh) << "an entry of index " << at->second << " in index " << k;
                EXPECT_EQ(in_Index_Find(live[k].index, key), e) << "index " << k << " key " << key;
                EXPECT_EQ(e->key, key);
            }
        // release the oldest of three
        if (live.size() == 3) {
            in_Free_Index(live.front().index);
            live.erase(live.begin());
        }
    }
    for (Live& l : live) in_Free_Index(l.index);
}

// Large indexes asked in turn, released and made again (a new one may take
// a released one's address) answer each its own entries, as a walk of their
// chains does.
TEST_F(OTOffinfTest, LargeIndexesInTurnAnswerTheirOwn) {
    uint32_t seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto walk = [](const INIndex* index, uint32_t key) -> const INIndexEntry* {
        for (const INIndexEntry* e = index->bucket[key % IN_INDEX_BUCKETS]; e; e = e->next)
            if (e->key == key) return e;
        return nullptr;
    };
    for (uint32_t round = 0; round < 4; ++round) {
        INIndex* pair[2] = {in_Make_Index(0, 1), in_Make_Index(0, 1)};
        ASSERT_TRUE(pair[0] && pair[1]);
        for (uint32_t i = 0; i < 12000; ++i) {
            INIndex* index = pair[(i / (round + 1)) % 2];
            uint32_t key = next() % 30000;
            INIndexEntry* e = in_Index_Find_Insert(index, key);
            ASSERT_EQ(e, walk(index, key)) << "round " << round << " key " << key;
            uint32_t probe = next() % 30000;
            const INIndex* other = pair[i % 2];
            ASSERT_EQ(in_Index_Find(other, probe), walk(other, probe)) << "round " << round << " probe " << probe;
        }
        EXPECT_GE(pair[0]->count, 4096u);
        in_Free_Index(pair[0]);
        in_Free_Index(pair[1]);
    }
}

// An index that is not sorted doubles its buckets as its keys grow, so that
// its chains stay short; after each doubling every key is found, once, in the
// entry its insertion gave, and an entry a reader hung behind another of its
// key stays there.
TEST_F(OTOffinfTest, AnUnsortedIndexGrowsAndAnswersAsBefore) {
    INIndex* index = in_Make_Index(1, 0);
    ASSERT_TRUE(index);
    std::map<uint32_t, INIndexEntry*> made;
    INIndexEntry* behind = nullptr;
    for (uint32_t i = 0; i < 50000; ++i) {
        const uint32_t key = 4 * i;  // a table's offsets: every fourth
        INIndexEntry* e = in_Index_Find_Insert(index, key);
        ASSERT_TRUE(e) << key;
        made.emplace(key, e);
        if (i == 10) {
            behind = static_cast<INIndexEntry*>(std::calloc(1, sizeof(INIndexEntry)));
            in_Init_Index_Entry(behind, key, nullptr);
            e->same = behind;
        }
    }
    EXPECT_EQ(index->count, 50000u);
    EXPECT_GE(index->buckets, 16384u);
    EXPECT_EQ(index->buckets & (index->buckets - 1), 0u);
    size_t chained = 0, longest = 0;
    for (uint32_t b = 0; b < index->buckets; ++b) {
        size_t length = 0;
        for (INIndexEntry* e = index->bucket[b]; e; e = e->next) {
            ++chained;
            ++length;
            if (e->next) {
                EXPECT_EQ(e->next->prev, e);
            }
        }
        longest = std::max(longest, length);
    }
    EXPECT_EQ(chained, made.size());
    EXPECT_LE(longest, 16u);
    for (auto& [key, e] : made) {
        ASSERT_EQ(in_Index_Find(index, key), e) << key;
        EXPECT_EQ(in_Index_Find(index, key + 1), nullptr) << key;
    }
    EXPECT_EQ(in_Index_Find(index, 40)->same, behind);
    in_Free_Index(index);
}

// An index large enough to keep search trees beside its chains answers as
// the chains do: every chain ascends, holds each key once, links back, and
// a search finds the entry its insertion gave; an entry put in a chain by
// hand (counted) is found too.
TEST_F(OTOffinfTest, LargeOffsetIndexMatchesItsChains) {
    INIndex* index = in_Make_Index(0, 1);
    ASSERT_TRUE(index);
    std::map<uint32_t, INIndexEntry*> made;
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // ascending runs (as a reader makes them) and random offsets, with repeats
    for (uint32_t i = 0; i < 30000; ++i) {
        uint32_t key = i % 3 == 0 ? next() % 200000 : 2 * i;
        INIndexEntry* e = in_Index_Find_Insert(index, key);
        ASSERT_TRUE(e) << key;
        ASSERT_EQ(e->key, key);
        auto [at, fresh] = made.try_emplace(key, e);
        ASSERT_EQ(at->second, e) << "a second entry for " << key;
        if (i == 20000) {
            // a chain edited beside the index
            ASSERT_EQ(made.count(1), 0u);
            auto* hand = static_cast<INIndexEntry*>(std::calloc(1, sizeof(INIndexEntry)));
            in_Init_Index_Entry(hand, 1, nullptr);
            hand->next = index->bucket[1];
            if (hand->next) hand->next->prev = hand;
            index->bucket[1] = hand;
            ++index->count;
            made.emplace(1, hand);
        }
    }
    EXPECT_EQ(index->count, made.size());
    size_t chained = 0;
    for (uint32_t b = 0; b < IN_INDEX_BUCKETS; ++b)
        for (INIndexEntry* e = index->bucket[b]; e; e = e->next) {
            ++chained;
            EXPECT_EQ(e->key % IN_INDEX_BUCKETS, b);
            if (e->next) {
                EXPECT_LT(e->key, e->next->key) << "bucket " << b;
                EXPECT_EQ(e->next->prev, e);
            }
            EXPECT_EQ(made[e->key], e);
        }
    EXPECT_EQ(chained, made.size());
    for (auto& [key, e] : made) {
        EXPECT_EQ(in_Index_Find(index, key), e) << key;
        EXPECT_EQ(in_Index_Find(index, key + 200001), nullptr) << key;
    }
    // offsets between the entries, present or not
    for (uint32_t key = 0; key < 201000; key += 7) {
        auto it = made.find(key);
        EXPECT_EQ(in_Index_Find(index, key), it == made.end() ? nullptr : it->second) << key;
    }
    in_Free_Index(index);
}

// The branch list of a piece stays in ascending offset when its insertion
// hint was taken in another piece's list, and after it.
TEST_F(OTOffinfTest, BranchListHintStaysInItsPiece) {
    Piece a, b;
    in_clearCurrentFunction(ot_testPassContext().reader);
    auto offsets = [](const Piece& p) {
        std::vector<uint32_t> v;
        for (auto* j = static_cast<const JSRINF*>(p.opt->sub_opt_jsrtopp); j; j = j->jsr_nexttblp)
            v.push_back(j->jsr_secoffset);
        return v;
    };
    for (uint32_t at : {10u, 30u, 20u, 24u})
        in_Make_JSRINF(ot_testPassContext(), nullptr, a.opt, &a.subNode, at, JSR_BRA);
    for (uint32_t at : {40u, 50u, 44u, 46u})
        in_Make_JSRINF(ot_testPassContext(), nullptr, b.opt, &b.subNode, at, JSR_BRA);
    for (uint32_t at : {22u, 12u, 26u}) in_Make_JSRINF(ot_testPassContext(), nullptr, a.opt, &a.subNode, at, JSR_BRA);
    in_Make_JSRINF(ot_testPassContext(), nullptr, b.opt, &b.subNode, 42, JSR_BRA);
    EXPECT_EQ(offsets(a), (std::vector<uint32_t>{10, 12, 20, 22, 24, 26, 30}));
    EXPECT_EQ(offsets(b), (std::vector<uint32_t>{40, 42, 44, 46, 50}));
    in_clearCurrentFunction(ot_testPassContext().reader);
}

// Each link's reader keeps its own insertion hints: a record inserted in the
// middle of one link's lists leaves the other link's reader as it was, and
// freeing a piece through a link's context forgets that link's hints into
// the piece and no other's.
TEST_F(OTOffinfTest, EachLinkKeepsItsOwnInsertionHints) {
    OCLinkTables tables;
    INOptGlobals globals;
    OTPassStates passes;
    INReaderState reader;
    const OTPassContext first = ot_testPassContext();
    const OTPassContext second = ot_passContext(tables, globals, passes, reader);
    in_clearCurrentFunction(first.reader);
    // The third offset goes between the first two: the hints are the first.
    auto fill = [](const OTPassContext& cx, Piece& p) {
        for (uint32_t at : {8u, 16u, 12u}) {
            in_Make_LITRINF(cx, p.opt, &p.recordNode, at, 0, 1);
            in_Make_MOVINF(cx, p.opt, &p.recordNode, at, 0);
            in_Make_JSRINF(cx, nullptr, p.opt, &p.subNode, at, JSR_BRA);
            in_Make_Offtbl_KX(cx, nullptr, p.opt, &p.recordNode, at, INST_LABEL);
        }
    };
    // The hints that go with their lists (the offset chain's is dropped when
    // the piece being read changes).
    auto hints = [](const INReaderState& r) {
        return std::vector<const void*>{r.m_litrHint, r.m_movHint, r.m_jsrHint, r.m_jsrHintPiece};
    };
    const std::vector<const void*> none(4, nullptr);
    Piece a, b;
    fill(first, a);
    const std::vector<const void*> inA{a.opt->sub_opt_litrtopp, a.opt->sub_opt_movtopp, a.opt->sub_opt_jsrtopp,
                                       a.opt};
    EXPECT_EQ(hints(first.reader), inA);
    EXPECT_EQ(first.reader.m_chainHint, a.opt->sub_opt_offinftopp);
    EXPECT_EQ(hints(second.reader), none);
    EXPECT_EQ(second.reader.m_chainHint, nullptr);
    fill(second, b);
    EXPECT_EQ(hints(first.reader), inA);
    EXPECT_EQ(second.reader.m_chainHint, b.opt->sub_opt_offinftopp);
    // The second link moves on to another piece, then its piece goes: the
    // first link's hints into its own stay.
    in_clearCurrentFunction(second.reader);
    EXPECT_EQ(hints(second.reader), none);
    EXPECT_EQ(second.reader.m_chainHint, nullptr);
    oc_freeSubOptChain(&b.sub, second);
    EXPECT_EQ(hints(first.reader), inA);
    EXPECT_EQ(first.reader.m_chainHint, a.opt->sub_opt_offinftopp);
    oc_freeSubOptChain(&a.sub, first);
    EXPECT_EQ(hints(first.reader), none);
    in_clearCurrentFunction(first.reader);
}

TEST_F(OTOffinfTest, InstructionTypes) {
    struct Case {
        uint8_t type;
        uint32_t kind;
        uint8_t skip;
    } cases[] = {{0, JSR_LABEL, 0}, {1, JSR_BT, 2},     {3, JSR_BTS, 4},   {6, JSR_BRA, 4},    {7, JSR_RTS, 4},
                 {8, JSR_TRAPA, 4}, {9, JSR_RTE, 2},    {11, JSR_LABEL, 0}, {12, JSR_RTSN, 2}, {13, JSR_RTVN, 2}};
    for (const Case& c : cases) {
        uint32_t kind = 0;
        uint8_t special = 0;
        EXPECT_EQ(in_Block_Inst_Kind(ot_testPassContext(), nullptr, "u", c.type, &kind, &special), c.skip)
            << int(c.type);
        EXPECT_EQ(kind, c.kind) << int(c.type);
        EXPECT_EQ(special, c.type == 11 ? 1 : 0) << int(c.type);
    }
}
}  // namespace

// The clean-up before a pass of a VN link frees the records the passes
// deleted, first, inner and last alike, and keeps the others in order with
// the chain's ends right; a piece whose records are all deleted keeps none.
TEST_F(OTOffinfTest, VnCleanUpDropsDeletedRecords) {
    OBLinkModel model;
    ot_testTables().m_model = &model;
    const uint32_t savedMode = ot_testGlobals().m_cpuMode;
    ot_testGlobals().m_cpuMode = 0x4;  // VN/3H
    struct Case {
        const char* name;
        std::vector<bool> deleted;
    } cases[] = {
        {"first, inner and last", {true, false, true, false, true}},
        {"none", {false, false}},
        {"all", {true, true, true}},
        {"only the last", {false, false, true}},
    };
    std::vector<SCT_SUB_OPT*> opts;
    for (const Case& c : cases) {
        OBSectionInfo info;
        info.m_size = 64;
        CMPosition piecePos = model.m_pieces.create(info);
        auto* opt = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
        SUB_AT(piecePos)->setOptimizeInfo(opt);
        opts.push_back(opt);
        OFFINF_VN* last = nullptr;
        for (size_t k = 0; k < c.deleted.size(); ++k) {
            auto* r = static_cast<OFFINF_VN*>(std::calloc(1, sizeof(OFFINF_VN)));
            r->secoffset = static_cast<uint32_t>(4 * k);
            if (c.deleted[k]) r->off_inf = OFFVN_DEL_ON | OFFVN_OFF_DEL_ON;
            (last ? last->nexttblp : reinterpret_cast<OFFINF_VN*&>(opt->sub_opt_offinftopp)) = r;
            last = r;
        }
        opt->sub_opt_offinfendp = reinterpret_cast<OFFINF_KX*>(last);
    }
    in_Del_Free_Control(ot_testPassContext());
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        std::vector<uint32_t> kept, expected;
        const OFFINF_VN* last = nullptr;
        for (auto* r = reinterpret_cast<const OFFINF_VN*>(opts[n]->sub_opt_offinftopp); r; r = r->nexttblp) {
            kept.push_back(r->secoffset);
            last = r;
        }
        for (size_t k = 0; k < c.deleted.size(); ++k)
            if (!c.deleted[k]) expected.push_back(static_cast<uint32_t>(4 * k));
        EXPECT_EQ(kept, expected) << c.name;
        EXPECT_EQ(reinterpret_cast<const OFFINF_VN*>(opts[n]->sub_opt_offinfendp), last) << c.name;
    }
    for (SCT_SUB_OPT* opt : opts) {
        for (auto* r = reinterpret_cast<OFFINF_VN*>(opt->sub_opt_offinftopp); r;) {
            OFFINF_VN* next = r->nexttblp;
            std::free(r);
            r = next;
        }
        opt->sub_opt_offinftopp = opt->sub_opt_offinfendp = nullptr;
    }
    ot_testGlobals().m_cpuMode = savedMode;
    ot_testTables() = OCLinkTables();
}

// The clean-up before a pass of a WZ or PQ link frees what the passes
// deleted from the first record of each piece: offset records, jumps, MOVs,
// labels and PQ jumps, first, inner and last alike, each list keeping its
// order and its ends right.  A record without offset records keeps its other
// lists whole, deleted elements included.
TEST_F(OTOffinfTest, WzPqCleanUpDropsDeletedRecords) {
    // The five lists of a record, in the order: offsets, jumps, MOVs,
    // labels, PQ jumps.
    using Pattern = std::vector<bool>;
    struct Case {
        const char* name;
        uint32_t cpu;
        Pattern lists[5];
    } cases[] = {
        {"WZ6 first, inner and last",
         0x8000,
         {{true, false, true, false, true}, {true, false, true}, {false, true}, {true}, {false, true, false}}},
        {"WZ2 nothing deleted", 0x10000, {{false, false}, {false}, {false, false}, {}, {false}}},
        {"PQ everything deleted", 0x1000, {{true, true}, {true, true}, {true}, {true, true, true}, {true}}},
        {"PQ no offset records", 0x1000, {{}, {true, false}, {true}, {false, true}, {true}}},
    };
    for (const Case& c : cases) {
        OBLinkModel model;
        ot_testTables().m_model = &model;
        const uint32_t savedMode = ot_testGlobals().m_cpuMode;
        ot_testGlobals().m_cpuMode = c.cpu;
        CMPosition piecePos = model.m_pieces.create(OBSectionInfo());
        auto* opt = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
        SUB_AT(piecePos)->setOptimizeInfo(opt);
        WZList lists[5] = {{reinterpret_cast<void**>(&opt->sub_opt_offinftopp),
                            reinterpret_cast<void**>(&opt->sub_opt_offinfendp)},
                           in_WZ_JSR_List(opt), in_WZ_MOV_List(opt), in_WZ_LBL_List(opt), in_PQ_JSR_List(opt)};
        std::vector<void*> expected[5];
        const bool cleaned = !c.lists[0].empty();
        for (int l = 0; l < 5; ++l) {
            for (bool deleted : c.lists[l]) {
                void* e = nullptr;
                switch (l) {
                case 0: {
                    auto* r = static_cast<OFFINF_WZ*>(std::calloc(1, sizeof(OFFINF_WZ)));
                    r->off_flg = deleted ? 0x01 : 0x00;
                    e = r;
                    break;
                }
                case 1: {
                    auto* j = static_cast<JSRINF_WZ*>(std::calloc(1, sizeof(JSRINF_WZ)));
                    j->jsr_spare[0] = deleted ? 0x01 : 0x02;
                    e = j;
                    break;
                }
                case 2: {
                    auto* m = static_cast<MOVINF_WZ*>(std::calloc(1, sizeof(MOVINF_WZ)));
                    m->mov_spare = deleted ? 0x101 : 0x100;
                    e = m;
                    break;
                }
                case 3: {
                    auto* v = static_cast<VALUEINF_WZ*>(std::calloc(1, sizeof(VALUEINF_WZ)));
                    v->val_spare = deleted ? 0x01 : 0x00;
                    e = v;
                    break;
                }
                default: {
                    auto* j = static_cast<JSRINF_QC*>(std::calloc(1, sizeof(JSRINF_QC)));
                    j->jsr_spare[0] = deleted ? 0x81 : 0x80;
                    j->jsr_attribute = 0x01;  // not the delete bit
                    e = j;
                    break;
                }
                }
                // Every element type starts with its successor.
                if (*lists[l].tail) *static_cast<void**>(*lists[l].tail) = e;
                else *lists[l].head = e;
                *lists[l].tail = e;
                if (!deleted || !cleaned) expected[l].push_back(e);
            }
        }
        in_Del_Free_Control(ot_testPassContext());
        for (int l = 0; l < 5; ++l) {
            std::vector<void*> kept;
            for (void* e = *lists[l].head; e; e = *static_cast<void**>(e)) kept.push_back(e);
            EXPECT_EQ(kept, expected[l]) << c.name << ", list " << l;
            EXPECT_EQ(*lists[l].tail, expected[l].empty() ? nullptr : expected[l].back()) << c.name << ", list " << l;
        }
        for (WZList& list : lists) {
            for (void* e = *list.head; e;) {
                void* next = *static_cast<void**>(e);
                std::free(e);
                e = next;
            }
            *list.head = *list.tail = nullptr;
        }
        ot_testGlobals().m_cpuMode = savedMode;
        ot_testTables() = OCLinkTables();
    }
}

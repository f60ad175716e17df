// The cache pass's update of the linker's records on its tables, over a link
// model laid out here: the offsets made offsets in the piece, the sections
// and their start entries, the section pieces, the symbols and labels, the
// relocations, the object code with the fill behind a piece's last function
// and its alignment record, and a piece arranged inside itself whose code and
// relocations go record by record.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "OB/ob_obj.h"
#include "OT/cache/ca_place.h"
#include "OT/cache/tests/ot_cache_model.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_util.h"

namespace {
class OTCacheUpdateTest : public OTCacheUpdateModel {
protected:
    void TearDown() override {
        // A piece rearrangedPiece laid that its test did not release (it
        // stopped at a failed assertion): the code and the unit's listing
        // are the test's own.
        if (laid) release(*laid);
        // The object pieces a test listed in a unit's file and did not take
        // off (it stopped early): the file would free them as its own.
        for (const auto& [file, at] : listings) file->m_records.removeAt(at);
        listings.clear();
        // The link's byte order as fgPieces found it.
        if (savedLittle) ot_testTables().m_cpulittle = *savedLittle;
        savedLittle.reset();
        // The functions' ranges are the test's own (range()).
        for (RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp)
            for (RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp) f->rarngfnc_stotblp = nullptr;
        // The loads' links name this test's records; the link clears them
        // as the pass ends.
        ca_free_mov_links(ot_testPassContext());
        OTCacheUpdateModel::TearDown();
    }
    // A copy record of the literal table l for the function user, as the
    // literal steps make one, linked in behind the record behind.
    RARNGFNCINF* copyRecord(const RARNGFNCINF* l, RARNGFNCINF* user, RARNGFNCINF* behind) {
        auto* c = oc_make<RARNGFNCINF>();
        *c = *l;
        c->inf |= RARNGFNC_CPLITR;
        auto* node = oc_make<CALinkNode>();
        node->function = user;
        c->ltrtofnc_tblp = node;
        c->prev_tblp = behind;
        c->next_tblp = behind->next_tblp;
        if (behind->next_tblp) behind->next_tblp->prev_tblp = c;
        behind->next_tblp = c;
        return c;
    }
    // The code of a compiled unit in a piece, with its optimizer record.
    SCT_SUB_OPT* unit(CMPosition p, uint32_t size) { return OTCacheModel::unit(p, 0, size); }
    // A piece of 0x10 at an offset of a section, one function f<k+1>.
    CMPosition functionPiece(OBSection* s, uint32_t at, size_t k) {
        CMPosition p = piece(s, at, 0x10, 4);
        unit(p, 0x10);
        symbol(("f" + std::to_string(k + 1)).c_str(), p, 0, 0x10);
        return p;
    }
    // n pieces of 0x10 from the section's start, each one function, f1, f2,
    // ... in turn.
    std::vector<CMPosition> functionPieces(OBSection* s, uint32_t n) {
        std::vector<CMPosition> p;
        for (uint32_t k = 0; k < n; ++k) p.push_back(functionPiece(s, 0x10 * k, k));
        return p;
    }
    // Each piece's record given its case's offset, size and marks as the
    // placement left them; the records of the pieces it wrote record by
    // record, for the marks.
    template <class Case, size_t N>
    std::vector<const RARNG_SUB*> placeRecords(const std::vector<CMPosition>& p, const Case (&cases)[N]) {
        std::vector<const RARNG_SUB*> written;
        for (size_t k = 0; k < N; ++k) {
            RARNG_SUB* r = pieceRecord(p[k]);
            r->rang_sub_off = cases[k].off;
            r->rang_sub_size = cases[k].size;
            r->rang_sub_inf = cases[k].inf;
            if (cases[k].byRecords) written.push_back(r);
        }
        return written;
    }
    // A relocation of one term at an offset of a piece, with its instruction
    // top and its optimizer record, behind the link's others.
    void addRelocation(CMPosition piece, uint32_t at, uint32_t top, REL_OPT* opt) {
        const uint32_t i = relocations.getCount();
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = at;
        ASSERT_EQ(relocations.add(piece, &t, 1), 0u);
        relocations.setInstructionTop(i, top);
        relocations.setOptimizeInfo(i, opt);
    }
    static OBStartSection* entry(const OBSection* s) {
        CMPosition g = nullptr, e = nullptr;
        return ob_startList().findEntry(s, g, e) ? OBStartManage::at(e) : nullptr;
    }
    OBSymbol* sym(const char* name) { return OBSymbolList::at(names.at(name)); }
    RARNG_SUB* pieceRecord(CMPosition p) {
        for (RARNG_SCT* t = ot_testPassContext().cache.sections; t; t = t->sct_nexttblp)
            for (RARNG_SUB* r = t->rangsub_tblp; r; r = r->sub_nexttblp)
                if (r->sub_pos == p) return r;
        ADD_FAILURE() << "no piece record";
        return nullptr;
    }
    void tables() {
        ca_make_cache_tbl(ot_testPassContext());
        ca_make_mngtbl(ot_testPassContext());
    }
    // A KX section of two pieces: h fills the first (0x40 bytes); the second
    // lies at 0x40 with code in front of its first record (0..4), f at 4 (0x10
    // bytes) with its literal record L inside it (0x10..0x14), fill
    // (0x14..0x18), g at 0x18 (0xa bytes) and fill (0x22..0x24).  The
    // cache tables made of them; the code in big-endian order (TearDown
    // gives the link its byte order back).
    std::pair<CMPosition, CMPosition> fgPieces() {
        bigEndianKX(false);
        OBSection* s = section(group(0x1000), 0x1000, 0x80, 4);
        CMPosition p0 = piece(s, 0, 0x40, 4), p1 = piece(s, 0x40, 0x24, 4);
        unit(p0, 0x40);
        unit(p1, 0x24);
        symbol("h", p0, 0, 0x40);
        symbol("f", p1, 4, 0x10);
        symbol("L", p1, 0x10, 4);
        symbol("g", p1, 0x18, 0xa);
        tables();
        return {p0, p1};
    }
    // Object code of a number of bytes, each its offset plus a base (a
    // piece given it owns it).
    static OBObject* code(uint32_t size, uint8_t base = 0) {
        std::vector<uint8_t> bytes(size);
        for (uint32_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(base + k);
        return new OBObject(bytes.data(), size);
    }
    OFFINF_KX* off(uint16_t kind, uint32_t at, const SCT_SUB_OPT* home, uint8_t skip = 0) {
        auto* q = oc_make<OFFINF_KX>();
        q->off_inst_kind = kind;
        q->secoffset = at;
        q->off_skip = skip;
        q->objfil_posp = home->sub_opt_objfil_posp;
        q->obsecsub_posp = home->sub_opt_obobsub_posp;
        q->secsub_posp = home->sub_opt_obsecsub_posp;
        return q;
    }
    // A function's range of offset records, chained in the given order.
    CASTOSEINF* range(RARNGFNCINF* f, std::vector<OFFINF_KX*> records) {
        ranges.emplace_back();
        auto& r = ranges.back();
        for (size_t k = 0; k + 1 < records.size(); ++k) records[k]->next = records[k + 1];
        r.off.pTop = records.empty() ? nullptr : records.front();
        r.off.pEnd = records.empty() ? nullptr : records.back();
        r.info.pOff = &r.off;
        f->rarngfnc_stotblp = &r.info;
        return &r.off;
    }
    struct Range {
        CASTOINF info{};
        CASTOSEINF off{};
    };

    // A piece rearranged inside itself as the arrangement leaves it for the
    // update.  It lies at 0x40 of its section (h fills the first 0x40
    // bytes): code in front (0..4), f at 4 (0x12 bytes, a MOV.L at 6 loading
    // the literal at 0x20, a word at 8 given by the test, with a call
    // record of a kind given naming g, fill behind it up to 0x18), g at 0x18 (8 bytes) and g's pool L at 0x20 (4 bytes).  The
    // arrangement puts g (with L) at 4 and f at 0x10.  Base blocks cover f's
    // and g's code; the unit's file lists its object piece, where the
    // rewrite of the load finds the code (the test takes it off again with
    // the code, by release()).
    struct Rearranged {
        CMPosition piece;
        SCT_SUB_OPT* unit;
        RARNG_SUB* record;
        RARNGFNCINF *f, *g;
        std::vector<uint8_t> bytes;
        OFFINF_KX *load, *literal;
        MOVINF* m;
        BASEBLK *fBlock, *gBlock;
        CMPosition listed;
        RARNG_SUB* kept;
        std::vector<uint8_t> keptBytes;
    };
    // With kept, a piece behind it (at 0x64) holds two functions, a (0..8,
    // a BT at 0 into b) and b (8..0x10), which the arrangement leaves in
    // their places (the piece's record in kept, its code in keptBytes).
    // Without load, the word at 6 is a no-operation word and f has no load
    // (nor L a record of its entry): nothing is copied.
    Rearranged rearrangedPiece(uint16_t atEight = 0x0009, uint32_t callKind = 0, bool kept = false,
                               bool load = true) {
        // The placement's state is the link's: none is left of another test's.
        ca_free_placement(ot_testPassContext());
        bigEndianKX(true);
        Rearranged x{};
        OBSection* s = section(group(0x1000), 0x1000, 0x80, 4);
        CMPosition p0 = piece(s, 0, 0x40, 4);
        x.piece = piece(s, 0x40, 0x24, 4);
        unit(p0, 0x40);
        x.unit = unit(x.piece, 0x24);
        symbol("h", p0, 0, 0x40);
        symbol("f", x.piece, 4, 0x14);
        symbol("g", x.piece, 0x18, 8);
        symbol("L", x.piece, 0x20, 4);
        CMPosition q = nullptr;
        if (kept) {
            q = piece(s, 0x64, 0x10, 4);
            unit(q, 0x10);
            symbol("a", q, 0, 8);
            symbol("b", q, 8, 8);
            x.keptBytes = {0x89, 0x02, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09,
                           0x61, 0x13, 0x61, 0x23, 0x61, 0x33, 0x00, 0x0B};
            SUB_AT(q)->m_object = new OBObject(x.keptBytes.data(), 0x10);
        }
        tables();
        RARNGFNCINF *l = record("L"), *h = record("h");
        x.f = record("f");
        x.g = record("g");
        l->inf |= RARNGFNC_LITRTBL;
        x.f->rarngfnc_size = 0x12;  // the no-operation word behind it is fill of its stretch
        std::vector<RARNGMNGINF*> order = {h->rarngfnc_mngp, x.g->rarngfnc_mngp, l->rarngfnc_mngp, x.f->rarngfnc_mngp};
        if (kept) {
            x.kept = pieceRecord(q);
            order.push_back(record("a")->rarngfnc_mngp);
            order.push_back(record("b")->rarngfnc_mngp);
        }
        relink(order);
        x.g->rarngfnc_offset = 0x44;
        l->rarngfnc_offset = 0x4c;
        x.f->rarngfnc_offset = 0x50;
        x.record = pieceRecord(x.piece);
        EXPECT_EQ(x.record->rang_sub_off, 0x40u);
        x.bytes.resize(0x24);
        auto put = [&](uint32_t at, uint16_t word) {
            x.bytes[at] = static_cast<uint8_t>(word >> 8);
            x.bytes[at + 1] = static_cast<uint8_t>(word);
        };
        for (uint32_t k = 0; k < 0x18; k += 2) put(k, 0x0009);
        if (load) put(6, 0xD106);  // MOV.L @(6,PC),R1: the literal at 0x20
        put(8, atEight);
        for (uint32_t k = 0x18; k < 0x20; k += 2) put(k, static_cast<uint16_t>(0x6003 + (k << 4)));
        put(0x20, 0x1234);
        put(0x22, 0x5678);
        SUB_AT(x.piece)->m_object = new OBObject(x.bytes.data(), 0x24);
        // The piece record holds the piece's code, as the tables' build
        // gives it.
        x.record->sub_object = SUB_AT(x.piece)->m_object;
        x.listed = OBF_AT(x.unit->sub_opt_objfil_posp)->m_records.addTail(x.unit->sub_opt_obobsub_posp->m_data);
        // The load and its literal, as the reader records them.
        SCT_SUB_OPT* u = x.unit;
        if (load) {
            x.load = off(INST_MOV, 6, u);
            x.literal = off(INST_LITR, 0x20, u);
            x.m = oc_makeInPool<MOVINF>();
            x.m->mov_secoffset = 6;
            x.m->mov_kind = 1;
            x.m->mov_disp = 6;
            x.m->mov_litroffp = x.literal;
            x.load->off_infptr = x.m;
            auto* e = oc_makeInPool<LITRINF>();
            e->litr_secoffset = 0x20;
            e->litr_size4 = 1;
            e->litr_refcnt = 1;
            auto* cell = oc_makeInPool<OFFINF_CELL>();
            cell->offinfp = x.load;
            e->litr_movoffp = cell;
            x.literal->off_infptr = e;
            x.load->next = x.literal;
            u->sub_opt_offinftopp = x.load;
            u->sub_opt_offinfendp = x.literal;
            u->sub_opt_movtopp = x.m;
            u->sub_opt_litrtopp = e;
        }
        x.fBlock = oc_make<BASEBLK>();
        x.gBlock = oc_make<BASEBLK>();
        *x.fBlock = BASEBLK{x.piece, 4, 0x18, 0, x.gBlock};
        *x.gBlock = BASEBLK{x.piece, 0x18, 0x24, 0, nullptr};
        u->sub_opt_baseblktopp = x.fBlock;
        if (callKind) {
            OFFINF_KX* call = off(INST_JSR, 8, u);
            auto* j = oc_makeInPool<JSRINF>();
            j->jsr_secoffset = 8;
            j->jsr_kind = callKind;
            j->jsr_symtbl_posp = names.at("g");
            call->off_infptr = j;
            call->next = x.literal;
            x.load->next = call;
            u->sub_opt_jsrtopp = j;
        }
        // What the move leaves the update's displacement steps once the
        // groups are arranged: L's record stands for the entry the load
        // reads (the literal steps set it); the load knows f, its offset in
        // f and L's record (ca_recalc_mov_disp_section behind each move);
        // and the piece knows each load whose literal the layout copies
        // into the room behind its block, with that block's function.
        l->litr_tblp = x.literal;
        ca_recalc_mov_disp_section(ot_testPassContext(), s);
        caplace::CAInsidePlan plan;
        caplace::CAPieceInfo& info = caplace::infoOf(ot_testPassContext(), x.record);
        if (caplace::placementFits(ot_testPassContext(), x.record, true, &plan))
            for (const caplace::CALiteralCopy& c : plan.copies)
                info.copyHosts[c.load] = caplace::blockAt(info, c.lo)->function;
        // The blocks of the piece, as the arrangement describes them before
        // any move.
        EXPECT_TRUE(caplace::infoOf(ot_testPassContext(), x.record).movable);
        if (kept) {
            EXPECT_TRUE(caplace::infoOf(ot_testPassContext(), x.kept).movable);
        }
        laid = x;
        return x;
    }
    void release(const Rearranged& x) {
        if (x.kept) {
            delete SUB_AT(x.kept->sub_pos)->m_object;
            SUB_AT(x.kept->sub_pos)->m_object = nullptr;
        }
        OBF_AT(x.unit->sub_opt_objfil_posp)->m_records.removeAt(x.listed);
        delete SUB_AT(x.piece)->m_object;
        SUB_AT(x.piece)->m_object = nullptr;
        ca_free_placement(ot_testPassContext());
        laid.reset();
    }

    // A KX link with its code in big-endian order (TearDown gives the link its
    // byte order back); with the codec, the KX codec reads and rewrites the
    // code.
    void bigEndianKX(bool codec) {
        ot_testGlobals().m_cpuMode = 0x20;
        if (codec) ot_testTables().m_cpumod = 0x120;
        if (!savedLittle) savedLittle = ot_testTables().m_cpulittle;
        ot_testTables().m_cpulittle = 0;
    }
    // One code piece of a KX unit at 0x1000, the whole of its section, whose
    // file lists its object piece, where the loads' rewrite finds the code
    // (the test takes it off again with unlist).
    struct ListedPiece {
        CMPosition piece;
        SCT_SUB_OPT* unit;
        OBObjectFile* file;
        CMPosition listed;
    };
    ListedPiece listedLoadPiece(uint32_t size) {
        bigEndianKX(true);
        OBSection* s = section(group(0x1000), 0x1000, size, 4);
        CMPosition p = piece(s, 0, size, 4);
        SCT_SUB_OPT* u = unit(p, size);
        OBObjectFile* file = files.back();
        return {p, u, file, list(file, u->sub_opt_obobsub_posp->m_data)};
    }
    std::deque<Range> ranges;
    std::optional<uint32_t> savedLittle;
    std::optional<Rearranged> laid;  // the piece rearrangedPiece laid, until released
    // Lists a unit's object piece in its file, where the rewrites find the
    // code, until unlist takes it off again (or TearDown, where the test
    // stopped at a failed assertion or an internal error).
    CMPosition list(OBObjectFile* file, void* data) {
        CMPosition at = file->m_records.addTail(data);
        listings.emplace_back(file, at);
        return at;
    }
    void unlist(OBObjectFile* file, CMPosition at) {
        file->m_records.removeAt(at);
        for (auto it = listings.begin(); it != listings.end(); ++it)
            if (it->first == file && it->second == at) {
                listings.erase(it);
                break;
            }
    }
    std::vector<std::pair<OBObjectFile*, CMPosition>> listings;
};

TEST_F(OTCacheUpdateTest, OffsetsBecomeOffsetsInThePieceAndAMovedLiteralTableMarksItsPiece) {
    // One piece per case, each a function at 0 and a literal table at 0x10:
    // how far the table moved inside its piece, the record of the fill in
    // front of it (0: none) with its fill units, the gap the arrangement gave
    // it, and whether the piece is marked.  A piece rearranged inside itself
    // (f's block laid at fAt) first gets, by the rebasing's share, the fill
    // of 2 for a table whose gap literal (at 0xe) its layout keeps directly
    // in front of it, whatever gap the arrangement reckoned.
    const struct {
        uint32_t moved;
        uint16_t gapKind;
        uint8_t skip;
        uint32_t gap;
        bool marked;
        bool rearranged = false;
        uint32_t fAt = 0;
    } cases[] = {
        {0, 0, 0, 0, false},         {4, 0, 0, 0, true},           {0, INST_LITR, 0, 2, false},
        {0, INST_ALIGN, 2, 2, true}, {0, INST_ALIGN, 1, 2, false}, {0, 0, 0, 2, true},
        // The gap literal kept with its table, in a piece not handed over,
        // and parted from it by the layout.
        {0, INST_LITR, 0, 0, false, true, 0}, {0, INST_LITR, 0, 0, true},  {0, INST_LITR, 0, 0, true, true, 4},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    OBSection* s = section(group(0x1000), 0x1000, 0x20 * n, 4);
    std::vector<CMPosition> pieces;
    for (size_t k = 0; k < n; ++k) {
        pieces.push_back(piece(s, 0x20 * k, 0x20, 4));
        unit(pieces.back(), 0x20);
        symbol(("f" + std::to_string(k)).c_str(), pieces.back(), 0, 0x10);
        symbol(("L" + std::to_string(k)).c_str(), pieces.back(), 0x10, 4);
    }
    tables();
    std::vector<OFFINF_KX> gaps(n);
    for (size_t k = 0; k < n; ++k) {
        RARNGFNCINF* l = record(("L" + std::to_string(k)).c_str());
        l->inf |= RARNGFNC_LITRTBL;
        l->rarngfnc_offset += cases[k].moved;
        l->rarngfnc_fwd_gap_size = cases[k].gap;
        gaps[k].off_inst_kind = cases[k].gapKind;
        gaps[k].off_skip = cases[k].skip;
        gaps[k].secoffset = 0xe;
        l->gapp = cases[k].gapKind ? &gaps[k] : nullptr;
    }
    std::vector<caplace::CARearrangedPiece> rearranged;
    for (size_t k = 0; k < n; ++k)
        if (cases[k].rearranged) {
            caplace::CAPieceInfo layout;
            layout.size = 0x20;
            layout.blocks = {{record(("f" + std::to_string(k)).c_str()), 0, 0x10, 2, cases[k].fAt, 0}};
            rearranged.push_back({pieceRecord(pieces[k]), nullptr, layout, nullptr});
        }
    caRebaseFncOffsets(ot_testPassContext(), &rearranged);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(record(("f" + std::to_string(k)).c_str())->rarngfnc_offset, 0u) << k;
        EXPECT_EQ(record(("L" + std::to_string(k)).c_str())->rarngfnc_offset, 0x10u + cases[k].moved) << k;
        EXPECT_EQ((pieceRecord(pieces[k])->rang_sub_inf & RANG_SUB_LTR_CHG) != 0, cases[k].marked) << k;
    }
}

TEST_F(OTCacheUpdateTest, ASectionTakesItsRecordsPlaceAndSizeWithItsStartEntry) {
    CMPosition g = group(0x1000);
    OBSection* p = section(g, 0x1000, 0x40, 4);
    OBSection* c = section(g, 0x1040, 0x20, 4);
    piece(p, 0, 0x40);
    piece(c, 0, 0x20);
    OBStartManage* gm = OBStartList::groupAt(g);
    gm->m_size = 0x60;
    ca_make_cache_tbl(ot_testPassContext());
    RARNG_SCT* tp = ca_get_rarng_sctp(ot_testPassContext(), p);
    ASSERT_TRUE(tp && ca_get_rarng_sctp(ot_testPassContext(), c));
    tp->sct_size = 0x48;
    ca_update_OBSection(ot_testPassContext());
    EXPECT_EQ(p->m_size, 0x48u);
    EXPECT_EQ(p->m_objectSize, 0x48u);
    EXPECT_EQ(p->m_address, 0x1000u);
    const OBStartSection* e = entry(p);
    EXPECT_EQ(e->m_size, 0x48u);
    EXPECT_EQ(e->m_address, 0x1000u);
    // the unchanged section and the group itself keep their fields
    EXPECT_EQ(c->m_size, 0x20u);
    EXPECT_EQ(c->m_objectSize, 0x20u);
    EXPECT_EQ(gm->m_size, 0x60u);
    EXPECT_EQ(gm->m_address, 0x1000u);
    // A section that no start group lists keeps its place.
    OBSectionInfo info;
    info.m_address = 0x3000;
    info.m_size = 8;
    OBSection loose(info);
    RARNG_SCT t{};
    t.sct_clp = &loose;
    ca_update_OBStart(&t, 0x4000, 0x10);
    EXPECT_EQ(loose.m_address, 0x3000u);
    EXPECT_EQ(loose.m_size, 8u);
}

TEST_F(OTCacheUpdateTest, EachPieceTakesThePathOfItsRecord) {
    // Five pieces of 0x10, each a function; p5 is a ROM piece whose RAM copy
    // is r5.
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* s = section(group(0x1000), 0x1000, 0x60, 4);
    OBSection* ram = section(group(0x8000), 0x8000, 0x10, 4, 0);
    std::vector<CMPosition> p = functionPieces(s, 5);
    CMPosition r5 = piece(ram, 0, 0x10, 4);
    SUB_AT(p[4])->m_romLink = 0xFFFFFFFEu;
    SUB_AT(p[4])->m_ramLink = 6;  // r5, the sixth piece of the list
    SUB_AT(r5)->m_romLink = 5;
    tables();
    const struct {
        uint32_t off, size, inf;
        uint32_t marks;            // the bits the piece record gets
        uint32_t address, length;  // its linker piece after the update
    } cases[] = {
        {0x00, 0x10, 0, RANG_SUB_UPDATE | RANG_SUB_NO_ALL, 0x00, 0x10},   // unchanged: only marked
        {0x50, 0x10, 0, RANG_SUB_UPDATE | RANG_SUB_SC_CHG, 0x50, 0x10},   // moved: its address
        {0x10, 0x08, 0, RANG_SUB_UPDATE | RANG_SUB_RESIZED, 0x10, 0x08},  // resized: both
        {0x18, 0x0c, RANG_SUB_MODIFY, RANG_SUB_UPDATE, 0x18, 0x0c},       // compiled code, rewritten: written too
        {0x24, 0x0c, 0, RANG_SUB_UPDATE | RANG_SUB_RESIZED, 0x24, 0x0c},  // ROM piece and its copy
    };
    for (size_t k = 0; k < 5; ++k) {
        RARNG_SUB* r = pieceRecord(p[k]);
        r->rang_sub_off = cases[k].off;
        r->rang_sub_size = cases[k].size;
        r->rang_sub_inf = cases[k].inf;
    }
    record("f4")->inf |= RARNGFNC_OBJ_C;
    ca_update_OBSectionSub(ot_testPassContext());
    for (size_t k = 0; k < 5; ++k) {
        const RARNG_SUB* r = pieceRecord(p[k]);
        EXPECT_EQ(r->rang_sub_inf & ~RANG_SUB_MODIFY, cases[k].marks) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_address, cases[k].address) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_size, cases[k].length) << k;
    }
    EXPECT_EQ(SUB_AT(r5)->m_address, 0x24u);
    EXPECT_EQ(SUB_AT(r5)->m_size, 0x0cu);
    // The pieces of the section by address.
    std::vector<uint32_t> order;
    for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next)
        order.push_back(static_cast<const OBSectionSub*>(q->m_data)->m_address);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x00, 0x10, 0x18, 0x24, 0x50}));
}

TEST_F(OTCacheUpdateTest, TheLinksPiecesAreMarkedByTheirPlacementOrTheSectionPieceUpdate) {
    // Eight pieces of 0x10, each a function.  A piece the placement wrote
    // itself is marked done already and, keeping no code of its own here,
    // passed over by the object-code update; one whose records it copies
    // takes its place and size from the section-piece update and is left to
    // the object-code update; the others take the section-piece update's
    // rule.
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* s = section(group(0x1000), 0x1000, 0x90, 4);
    std::vector<CMPosition> p = functionPieces(s, 8);
    tables();
    constexpr uint32_t kPlaced = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    const struct {
        uint32_t off, size, inf;
        bool byRecords;
        uint32_t marks;            // the bits the piece record gets
        uint32_t address, length;  // its linker piece after the marks
    } cases[] = {
        // The pieces the placement wrote take their records' places and
        // sizes, and so do those whose records are copied (grown by 4 here).
        {0x00, 0x10, kPlaced, false, kPlaced | RANG_SUB_NO_ALL, 0x00, 0x10},  // placed where it was
        {0x14, 0x08, kPlaced, false, kPlaced | RANG_SUB_SC_CHG, 0x14, 0x08},  // cut and moved by the placement
        {0x20, 0x14, kPlaced, true, kPlaced, 0x20, 0x14},                     // its records copied: walked
        {0x30, 0x10, 0, false, RANG_SUB_UPDATE | RANG_SUB_NO_ALL, 0x30, 0x10},  // unchanged
        {0x60, 0x10, 0, false, RANG_SUB_UPDATE | RANG_SUB_SC_CHG, 0x60, 0x10},  // moved whole
        // A literal table moved inside it: written and walked, not resized.
        {0x50, 0x0c, RANG_SUB_LTR_CHG, false, RANG_SUB_UPDATE | RANG_SUB_LTR_CHG, 0x50, 0x0c},
        // Pieces whose records are copied, of their old size: moved, the
        // rule for a piece moved whole gives the place; where it was, the
        // move's done mark stands and no rule marks it.  Neither is passed
        // over.
        {0x68, 0x10, kPlaced, true, kPlaced, 0x68, 0x10},
        {0x70, 0x10, kPlaced, true, kPlaced, 0x70, 0x10},
    };
    caplace::markUpdatedPieces(ot_testPassContext(), placeRecords(p, cases));
    for (size_t k = 0; k < p.size(); ++k) {
        EXPECT_EQ(pieceRecord(p[k])->rang_sub_inf, cases[k].marks) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_address, cases[k].address) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_size, cases[k].length) << k;
    }
}

TEST_F(OTCacheUpdateTest, APieceThePlacementWroteIsWrittenFromItsOwnCodeWhereThatLeavesItAsPlaced) {
    // Seven pieces of 0x10 in a section aligned to 8, each a function; the
    // first six were written by the placement, which grew them from 0xc
    // (the rule for a modified piece gives them their place and size).  The
    // object-code update writes such a piece from the code it kept where
    // that is the piece's own code and each record lies where it lay in it,
    // the tail rule's fill behind it included, its record ending at the end
    // of that code at most; else it is passed over.
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* s = section(group(0x1000), 0x1000, 0x70, 8);
    std::vector<CMPosition> p = functionPieces(s, 7);
    tables();
    constexpr uint32_t kPlaced = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    const struct {
        bool ownCode;
        uint32_t shift, size;  // the record's offset less its old one, its size
        uint32_t marks;
    } cases[] = {
        {false, 0, 0x10, kPlaced | RANG_SUB_SC_CHG},  // the code it kept is not its own
        {true, 0, 0x10, kPlaced},                     // walked: its record as it lies
        {true, 2, 0x10, kPlaced | RANG_SUB_SC_CHG},   // its record moved inside it
        {true, 0, 0x0e, kPlaced},                     // walked: the tail rule lays 2 bytes behind it
        {true, 0, 0x14, kPlaced | RANG_SUB_SC_CHG},   // its record reaches past its code
        {true, 0, 0x11, kPlaced | RANG_SUB_SC_CHG},   // its record ends one byte past its code
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        RARNG_SUB* r = pieceRecord(p[k]);
        r->rang_sub_org_size = 0x0c;
        r->rang_sub_inf = kPlaced;
        SUB_AT(p[k])->m_object = code(0x10);
        r->sub_object = cases[k].ownCode ? SUB_AT(p[k])->m_object : nullptr;
        RARNGFNCINF* f = record(("f" + std::to_string(k + 1)).c_str());
        f->rarngfnc_offset = f->rarngfnc_org_offset + cases[k].shift;
        f->rarngfnc_size = cases[k].size;
    }
    caplace::markUpdatedPieces(ot_testPassContext(), {});
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(pieceRecord(p[k])->rang_sub_inf, cases[k].marks) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_address, 0x10 * k) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_size, 0x10u) << k;
    }
    EXPECT_EQ(pieceRecord(p[6])->rang_sub_inf, RANG_SUB_UPDATE | RANG_SUB_NO_ALL);
}

TEST_F(OTCacheUpdateTest, TheDisplacementsAreWrittenAgainWhereTheSectionPieceUpdateMovedAPiece) {
    // One section of one piece of 0x10 per case, its piece record as the
    // placement left it; after the marks, whether the displacements between
    // pieces are written again when only that section was reordered.
    ot_testGlobals().m_cpuMode = 0x20;
    constexpr uint32_t kPlaced = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    const struct {
        uint32_t off, size, inf;
        bool byRecords, reordered;
        bool moved;
    } cases[] = {
        {0x00, 0x10, 0, false, true, false},       // unchanged
        {0x20, 0x10, 0, false, true, true},        // moved whole
        {0x24, 0x10, kPlaced, true, true, true},   // its records copied, moved: its place written
        {0x00, 0x14, kPlaced, true, true, false},  // its records copied, grown where it was
        {0x00, 0x08, kPlaced, false, true, false}, // the placement's, cut short where it was
        {0x20, 0x10, 0, false, false, false},      // moved in a section not reordered
    };
    const CMPosition g = group(0x1000);
    std::vector<CMPosition> p;
    for (size_t k = 0; k < std::size(cases); ++k)
        p.push_back(functionPiece(section(g, 0x1000 + 0x100 * static_cast<uint32_t>(k), 0x40, 4), 0, k));
    tables();
    caplace::markUpdatedPieces(ot_testPassContext(), placeRecords(p, cases));
    auto& orders = ot_testPassContext().cache.placement.orders;
    for (size_t k = 0; k < p.size(); ++k) {
        orders.clear();
        caplace::CASectionOrder& o = orders[pieceRecord(p[k])->sub_rarngsct];
        o.usable = true;
        o.moved = cases[k].reordered;
        EXPECT_EQ(caplace::piecesMoved(ot_testPassContext()), cases[k].moved) << k;
        EXPECT_EQ(SUB_AT(p[k])->m_address, cases[k].off) << k;
    }
    orders.clear();
}

TEST_F(OTCacheUpdateTest, ACutPieceIsMadeByTheSectionPieceMakerWhereItsCodeLies) {
    // A section at 0x1000: h fills the first piece (0x20 bytes); the second,
    // at 0x20, holds f, g and k (0x10 bytes each) and its section symbol P; the cut
    // takes g and k, or k alone, away from f, with the alignment the cut needs.
    // The arrangement may have given the second piece another place already: the new
    // piece is made where its code lies, its record given the arrangement's
    // place.
    const struct {
        uint32_t cut, align, place;
    } cases[] = {
        {0x10, 4, 0x20},  // where it was
        {0x20, 2, 0x40},  // moved on by 0x20, and aligned to 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        TearDown();
        SetUp();
        ot_testGlobals().m_cpuMode = 0x20;
        OBSection* s = section(group(0x1000), 0x1000, 0x60, 4);
        CMPosition p0 = piece(s, 0, 0x20, 4), p1 = piece(s, 0x20, 0x30, 4), p2 = piece(s, 0x50, 0x10, 4);
        for (CMPosition q : {p0, p1, p2}) unit(q, OBSectionSubList::at(q)->m_size);
        SUB_AT(p1)->m_object = code(0x30, 0x40);
        SUB_AT(p1)->m_notCode = true;
        SCT_SUB_OPT* o1 = oc_subOptHead(SUB_AT(p1));
        o1->sub_opt_inf2 = 0x5a;
        symbol("h", p0, 0, 0x20);
        symbol("f", p1, 0, 0x10);
        symbol("g", p1, 0x10, 0x10);
        symbol("k", p1, 0x20, 0x10);
        const CMPosition sectionSymbol = symbol("P", p1, 0x1020, 0, STT_SECTION);
        symbol("k_label", p1, 0x24, 0, 0x10);
        tables();
        RARNG_SUB* r = pieceRecord(p1);
        r->rang_sub_off = c.place;
        RARNG_SUB* m = caplace::cutPiece(ot_testPassContext(), r, c.cut, c.align);
        ASSERT_TRUE(m);
        // The new piece, right behind the old one in the link's list and in
        // the section's, of the old one's module, with the code behind the
        // cut; the old piece ends at the cut.
        ASSERT_TRUE(m->sub_pos && m->sub_pos == m->sub_newpos);
        const OBSectionSub* n = SUB_AT(m->sub_pos);
        EXPECT_EQ(p1->m_next, m->sub_pos);
        EXPECT_EQ(s->m_pieces.find(SUB_AT(p1))->m_next->m_data, n);
        EXPECT_EQ(n->m_owner, s);
        EXPECT_EQ(n->m_module, SUB_AT(p1)->m_module);
        EXPECT_EQ(n->m_address, 0x20 + c.cut);
        EXPECT_EQ(n->m_size, 0x30 - c.cut);
        EXPECT_EQ(n->m_align, c.align);
        EXPECT_TRUE(n->m_notCode);
        EXPECT_EQ(SUB_AT(p1)->m_size, c.cut);
        ASSERT_TRUE(n->m_object && n->m_object->getSize() == 0x30 - c.cut);
        EXPECT_EQ(SUB_AT(p1)->m_object->getSize(), c.cut);
        uint8_t first = 0;
        ASSERT_TRUE(n->m_object->getAt(0, &first, 1));
        EXPECT_EQ(first, 0x40 + c.cut);
        // Its section symbol, at the new piece's address; the symbols behind
        // the cut go with their code.
        CMPosition own = model.m_symbols.findSectionSubName(m->sub_pos);
        ASSERT_TRUE(own && own != sectionSymbol);
        EXPECT_EQ(OBSymbolList::at(own)->m_value, 0x1020 + c.cut);
        EXPECT_EQ(sym("k")->m_piece.get(), m->sub_pos);
        EXPECT_EQ(sym("k")->m_value, 0x20 - c.cut);
        EXPECT_EQ(sym("k_label")->m_value, 0x24 - c.cut);
        EXPECT_EQ(sym("f")->m_piece.get(), p1);
        // Its optimizer record: the old one's unit, flags and an object
        // piece of its own, naming the new piece and its section symbol.
        const SCT_SUB_OPT* o = oc_subOptHead(n);
        ASSERT_TRUE(o && o != o1);
        EXPECT_EQ(o->sub_opt_objfil_posp, o1->sub_opt_objfil_posp);
        EXPECT_EQ(o->sub_opt_obsecsub_posp, m->sub_pos);
        EXPECT_EQ(o->sub_opt_secsym_posp, own);
        EXPECT_EQ(o->sub_opt_inf2, 0x5a);
        EXPECT_EQ(static_cast<OBObjectSectionSub*>(o->sub_opt_obobsub_posp->m_data)->m_piece, m->sub_pos);
        // Its record: behind the old one, at the arrangement's place, with
        // the function records behind the cut.
        EXPECT_EQ(r->sub_nexttblp, m);
        EXPECT_EQ(m->rang_sub_off, c.place + c.cut);
        EXPECT_EQ(m->rang_sub_org_off, 0x20 + c.cut);
        EXPECT_EQ(m->rang_sub_size, 0x30 - c.cut);
        EXPECT_EQ(m->rang_sub_aln, c.align);
        EXPECT_EQ(m->rang_sub_inf & (RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY),
                  RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY);
        EXPECT_EQ(m->sct_sub_opt, o);
        EXPECT_EQ(r->rang_sub_size, c.cut);
        EXPECT_EQ(record("k")->rarngfnc_rarngsub_tblp, m);
        EXPECT_EQ(record("k")->rarngfnc_org_offset, 0x20 - c.cut);
        EXPECT_EQ(record("f")->rarngfnc_rarngsub_tblp, r);
        EXPECT_EQ(record("g")->rarngfnc_rarngsub_tblp, c.cut == 0x10 ? m : r);
    }
}

TEST_F(OTCacheUpdateTest, FunctionSymbolsAndLabelsFollowTheirFunctions) {
    // f and g compiled, h assembly, in one piece: g moves in front of f and h
    // moves 4 bytes on.
    for (uint32_t mode : {0x20u, 0x01u}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        ot_testGlobals().m_cpuMode = mode;
        OBSection* s = section(group(0x1000), 0x1000, 0x40, 4);
        CMPosition p = piece(s, 0, 0x40, 4);
        SCT_SUB_OPT* u = unit(p, 0x40);
        symbol("f", p, 0, 0x10);
        symbol("g", p, 0x10, 0x10);
        symbol("h", p, 0x20, 8);
        CMPosition label = symbol("f_label", p, 4, 0, 0x10);
        CMPosition stray = symbol("stray", p, 0x3c, 0, 0x10);
        tables();
        for (const char* n : {"f", "g", "h"}) {
            opts[names.at(n)].objfil_posp = u->sub_opt_objfil_posp;
            opts[names.at(n)].sym_opt_attr = SYM_FUNCTION;
            oc_symOptOf(sym(n)) = &opts[names.at(n)];
        }
        RARNGFNCINF *f = record("f"), *g = record("g"), *h = record("h");
        f->inf |= RARNGFNC_OBJ_C;
        g->inf |= RARNGFNC_OBJ_C;
        h->inf &= ~RARNGFNC_OBJ_C;
        relink({g->rarngfnc_mngp, f->rarngfnc_mngp, h->rarngfnc_mngp});
        g->rarngfnc_offset = 0;
        f->rarngfnc_offset = 0x10;
        h->rarngfnc_offset = 0x24;
        ot_testPassContext().cache.labels.deleteAllObjects<CALabelSymbol>();
        ot_testPassContext().cache.labels.addTail(new CALabelSymbol{OBSymbolList::at(label), label, f});
        ot_testPassContext().cache.labels.addTail(new CALabelSymbol{OBSymbolList::at(stray), stray, nullptr});
        ca_update_OBSymbol(ot_testPassContext());
        EXPECT_EQ(sym("g")->m_value, 0u);
        EXPECT_EQ(sym("f")->m_value, 0x10u);
        EXPECT_EQ(sym("h")->m_value, 0x24u);
        EXPECT_EQ(sym("g")->m_size, 0x10u);  // up to f
        EXPECT_EQ(sym("f")->m_size, 0x14u);  // up to h
        EXPECT_EQ(sym("h")->m_size, 8u);     // assembly code keeps its size
        const bool kx = mode == 0x20;
        EXPECT_EQ(opts[names.at("f")].sym_opt_showinf, (kx ? MOV_SYM_KX : 0) | CHG_SYM);
        EXPECT_EQ(opts[names.at("g")].sym_opt_showinf, kx ? MOV_SYM_KX : 0);
        ca_update_LabelSymbol(ot_testPassContext());
        EXPECT_EQ(OBSymbolList::at(label)->m_value, 0x14u);
        EXPECT_EQ(OBSymbolList::at(stray)->m_value, 0x3cu);  // no function record: left alone
        EXPECT_EQ(ot_testPassContext().cache.labels.getCount(), 0u);
        // Pieces without a section symbol, and a link without debugging
        // information, are passed over.
        ca_update_SecSymbol(ot_testPassContext());
        ca_update_Debug(ot_testPassContext());
        EXPECT_EQ(sym("f")->m_value, 0x10u);
    }
}

TEST_F(OTCacheUpdateTest, RelocationsMoveWithTheFunctionThatHoldsThem) {
    // The arranged piece: f at 0 (0x20 bytes), its literal table L at 0x20,
    // fill, g at 0x30.  After the move g is at 0, L at 0x10, f at 0x40, in the
    // new piece of the record.  The data section's piece was not arranged.
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* s = section(group(0x1000), 0x1000, 0x80, 4);
    CMPosition p1 = piece(s, 0, 0x60, 4), p2 = piece(s, 0x60, 0x10, 4);
    OBSection* d = section(group(0x8000), 0x8000, 0x10, 4, 0);
    CMPosition p3 = piece(d, 0, 0x10, 4);
    unit(p1, 0x60);
    unit(p2, 0x10);
    symbol("f", p1, 0, 0x20);
    symbol("L", p1, 0x20, 4);
    symbol("g", p1, 0x30, 0x10);
    symbol("k", p2, 0, 0x10);
    tables();
    RARNG_SUB* r1 = pieceRecord(p1);
    RARNGFNCINF *f = record("f"), *l = record("L"), *g = record("g");
    l->inf |= RARNGFNC_LITRTBL;
    g->rarngfnc_offset = 0;
    l->rarngfnc_offset = 0x10;
    f->rarngfnc_offset = 0x40;
    // The records in the new order, as the arrangement leaves them: the one
    // whose stretch ends where the table's begins comes behind it.
    ASSERT_NE(l->rarngfnc_mngp, f->rarngfnc_mngp);
    relink({g->rarngfnc_mngp, l->rarngfnc_mngp, f->rarngfnc_mngp, record("k")->rarngfnc_mngp});
    CMPosition made = model.m_pieces.create(OBSectionInfo{});
    r1->sub_newpos = made;
    const struct {
        CMPosition piece;
        uint32_t at;
        uint32_t moved;
        CMPosition to;
    } cases[] = {
        {p1, 0x00, 0x40, made},  // f's first byte
        {p1, 0x1e, 0x5e, made},  // f's last halfword
        {p1, 0x20, 0x10, made},  // the literal table
        {p1, 0x28, 0x18, made},  // the fill behind L goes with it
        {p1, 0x34, 0x04, made},  // inside g
        {p3, 0x04, 0x04, p3},    // a piece the pass did not arrange
    };
    // The list releases its optimizer records with it.
    std::vector<REL_OPT*> opt(sizeof cases / sizeof cases[0]);
    for (REL_OPT*& o : opt) o = oc_make<REL_OPT>();
    for (size_t k = 0; k < opt.size(); ++k) addRelocation(cases[k].piece, cases[k].at, cases[k].at, opt[k]);
    for (int pass = 0; pass < 2; ++pass) {  // moved once only
        auto [text, stopped] = runCaptured([] { ca_update_OBRelocation(ot_testPassContext()); });
        ASSERT_FALSE(stopped) << text;
        for (size_t k = 0; k < opt.size(); ++k) {
            const uint32_t i = static_cast<uint32_t>(k);
            EXPECT_EQ(relocations.get(i).offset(), cases[k].moved) << k;
            EXPECT_EQ(relocations.get(i).term(0).m_offset, cases[k].moved) << k;
            EXPECT_EQ(relocations.getInstructionTop(i), cases[k].moved) << k;
            EXPECT_EQ(relocations.get(i).piece(), cases[k].to) << k;
            EXPECT_EQ((opt[k]->rel_opt_accinf & REL_CA_MOVED) != 0, cases[k].piece == p1) << k;
        }
    }
    // One in front of every function record of its piece has no place: the
    // link ends.
    OBRelocationTerm t;
    t.m_type = 1;
    REL_OPT* lone = oc_make<REL_OPT>();
    record("k")->rarngfnc_org_offset = 4;
    ASSERT_EQ(relocations.add(p2, &t, 1), 0u);
    relocations.setOptimizeInfo(relocations.getCount() - 1, lone);
    auto [text, stopped] = runCaptured([] { ca_update_OBRelocation(ot_testPassContext()); });
    EXPECT_TRUE(stopped);
    EXPECT_NE(text.find("8845"), std::string::npos) << text;
}

// A piece that the placement arranges inside itself and writes record by
// record: its code as the object-code update writes each record, and its
// relocations moved by the relocation update's rule (the record whose
// stretch holds an offset, else the nearest in front), which is where the
// records' stretches take them.
TEST_F(OTCacheUpdateTest, ARecordByRecordPieceMovesItsCodeAndRelocationsWithItsRecords) {
    // The second piece lies at 0x40 of its section: code in front of its first
    // record (0..4), f at 4 (0x10 bytes) with its literal record L inside it
    // (0x10..0x14), fill (0x14..0x18), g at 0x18 (0xa bytes), fill
    // (0x22..0x24).  The arrangement puts g at 4 and f at 0x10.
    OCLinkTables& link = ot_testTables();
    const auto [p0, p1] = fgPieces();
    RARNG_SUB* r1 = pieceRecord(p1);
    ASSERT_EQ(r1->rang_sub_off, 0x40u);
    RARNGFNCINF *f = record("f"), *l = record("L"), *g = record("g");
    l->inf |= RARNGFNC_LITRTBL;
    // The tables give the new offsets in the section.
    g->rarngfnc_offset = 0x44;
    f->rarngfnc_offset = 0x50;
    l->rarngfnc_offset = 0x5c;

    // The code: distinct bytes, no-operation words in the fill.
    std::vector<uint8_t> old(0x24);
    for (uint32_t k = 0; k < 0x24; ++k) old[k] = static_cast<uint8_t>(0x40 + k);
    for (uint32_t at : {0x14u, 0x16u, 0x22u}) {
        old[at] = 0x00;
        old[at + 1] = 0x09;
    }
    caplace::CAPieceInfo blocks;
    blocks.movable = true;
    blocks.size = 0x24;
    blocks.prefix = 4;
    blocks.blocks = {{f, 4, 0x18, 2, 0x10, 0}, {g, 0x18, 0x24, 2, 4, 0}};
    caplace::CARecordLayout layout;
    ASSERT_TRUE(caplace::recordLayout(link, blocks, caplace::recordPlaces(ot_testPassContext(), r1), old, layout));
    std::vector<uint8_t> want(old.begin(), old.begin() + 4);              // the code in front stays
    want.insert(want.end(), old.begin() + 0x18, old.begin() + 0x22);      // g
    want.insert(want.end(), {0x00, 0x09});                                // its fill
    want.insert(want.end(), old.begin() + 4, old.begin() + 0x14);         // f with L
    want.insert(want.end(), {0x00, 0x09, 0x00, 0x09});                    // its fill
    EXPECT_EQ(caplace::writeRecords(link, layout, old, 0x24), want);

    const struct {
        CMPosition piece;
        uint32_t at, top;
        uint32_t moved, movedTop;
    } cases[] = {
        {p1, 0x02, 0x02, 0x02, 0x02},  // in front of every record: stays
        {p1, 0x04, 0x04, 0x10, 0x10},  // f's first byte
        {p1, 0x0a, 0x08, 0x16, 0x14},  // an instruction whose field is behind its top
        {p1, 0x10, 0x10, 0x1c, 0x1c},  // the literal record inside f
        {p1, 0x16, 0x16, 0x22, 0x22},  // the fill behind f
        {p1, 0x18, 0x18, 0x04, 0x04},  // g's first byte
        {p1, 0x22, 0x22, 0x0e, 0x0e},  // the fill behind g, the last record in front of it
        {p0, 0x08, 0x08, 0x08, 0x08},  // another piece
    };
    std::vector<REL_OPT*> opt(sizeof cases / sizeof cases[0]);
    for (REL_OPT*& o : opt) o = oc_make<REL_OPT>();
    for (size_t k = 0; k < opt.size(); ++k) addRelocation(cases[k].piece, cases[k].at, cases[k].top, opt[k]);
    // The relocation update reads the records' offsets in their pieces, of
    // a piece written as the placement writes one arranged inside itself.
    r1->rang_sub_inf |= RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    caRebaseFncOffsets(ot_testPassContext());
    for (int pass = 0; pass < 2; ++pass) {  // moved once only
        auto [text, stopped] = runCaptured([] { ca_update_OBRelocation(ot_testPassContext()); });
        ASSERT_FALSE(stopped) << text;
        for (size_t k = 0; k < opt.size(); ++k) {
            const uint32_t i = static_cast<uint32_t>(k);
            EXPECT_EQ(relocations.get(i).offset(), cases[k].moved) << k;
            EXPECT_EQ(relocations.get(i).term(0).m_offset, cases[k].moved) << k;
            EXPECT_EQ(relocations.getInstructionTop(i), cases[k].movedTop) << k;
            EXPECT_EQ(relocations.get(i).piece(), cases[k].piece) << k;
            if (cases[k].piece == p1) {
                EXPECT_EQ(cases[k].moved, caplace::mapOffset(layout.info, cases[k].at)) << k;
            }
        }
    }
}

// The addends that name a place of a piece rearranged inside itself by one
// of its symbols and an offset go with the blocks of its code; the symbols
// themselves are the symbol steps' to place (a function's and a linked
// label's with their blocks, any other where it is), so an addend is
// reckoned from the place its symbol takes there.
TEST_F(OTCacheUpdateTest, AnAddendNamingAPlaceOfARearrangedPieceGoesWithTheBlockThatHoldsIt) {
    // f's block (4..0x18) goes to 0x10, g's (0x18..0x24) to 4; the code in
    // front stays and the piece grows by 4 at its end.  The same where the
    // section update moved the section (its section symbol still holds the
    // piece's address before the pass, until the section symbols' step).
    for (uint32_t sectionAt : {0x1000u, 0x1100u}) {
        SCOPED_TRACE(sectionAt);
        TearDown();
        SetUp();
        const auto [p0, p1] = fgPieces();
        RARNG_SUB* r1 = pieceRecord(p1);
        OBSectionSubList::at(p1)->m_owner->m_address = sectionAt;
        symbol("P", p1, 0x1040, 0, 0x03);    // the section symbol: the piece's address
        symbol("f_label", p1, 8, 0, 0x10);   // linked to f
        symbol("stray", p1, 0x1c, 0, 0x10);  // in g's code, linked to none
        caplace::CAPieceInfo info;
        info.movable = true;
        info.size = 0x24;
        info.prefix = 4;
        info.blocks = {{record("f"), 4, 0x18, 2, 0x10, 0}, {record("g"), 0x18, 0x24, 2, 4, 0}};
        const std::unordered_set<CMPosition> placed = {names.at("f"), names.at("g"), names.at("f_label")};
        const struct {
            const char* symbol;
            int32_t addend, moved;
        } cases[] = {
            {"P", 0x08, 0x14},         // inside f
            {"P", 0x02, 0x02},         // the code in front stays
            {"P", 0x24, 0x28},         // the piece's end, behind what it grew by
            {"P", 0x30, 0x30},         // past the piece
            {"g", 0x04, 0x04},         // inside its own block
            {"f", 0x14, 0x14},         // the end of f's block stays with f
            {"f", 0x16, -0x0a},        // into g's block
            {"f_label", 0x12, -0x0e},  // a linked label is reckoned from its new place
            {"stray", 0, -0x14},       // a label linked to none keeps its value
            {"h", 0x04, 0x04},         // another piece's symbol
        };
        for (const auto& k : cases) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_symbol = names.at(k.symbol);
            t.m_addend = k.addend;
            ASSERT_EQ(relocations.add(p0, &t, 1), 0u);
        }
        // The first one's and the seventh one's shared constants keep their
        // addends with them.
        SCT_SUB_OPT* chain = oc_subOptHead(OBSectionSubList::at(p1));
        ASSERT_NE(chain, nullptr);
        auto* c = oc_makeInPool<SCONST>();
        c->sc_addend = cases[0].addend;
        c->sc_relpos = oc_relPosAt(ot_testPassContext(), 0);
        auto* c6 = oc_makeInPool<SCONST>();
        c6->sc_addend = cases[6].addend;
        c6->sc_relpos = oc_relPosAt(ot_testPassContext(), 6);
        c->sc_next = c6;
        chain->sub_opt_sconstptr = c;
        caplace::moveSymbolAddends(ot_testPassContext(), r1, info, 4, placed,
                                   caplace::constantsByTerm(ot_testPassContext()));
        for (uint32_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
            EXPECT_EQ(relocations.get(k).term(0).m_addend, cases[k].moved)
                << cases[k].symbol << " + " << cases[k].addend;
        EXPECT_EQ(c->sc_addend, cases[0].moved);
        EXPECT_EQ(c6->sc_addend, cases[6].moved);
        chain->sub_opt_sconstptr = nullptr;
        // The symbols keep their values for the symbol steps.
        EXPECT_EQ(sym("f_label")->m_value, 8u);
        EXPECT_EQ(sym("stray")->m_value, 0x1cu);
        EXPECT_EQ(sym("f")->m_value, 4u);
    }
}

// The function symbols' step's share for a piece rearranged inside itself:
// a function whose block took a room of copies behind it ends behind them
// (the step keeps an assembly function's size), where its symbol ended with
// its block; else the link ends.
TEST_F(OTCacheUpdateTest, AFunctionWhoseBlockTookARoomOfCopiesEndsBehindThem) {
    const struct {
        const char* name;
        uint32_t gSize;  // g's block is 0xc long
        bool ends;
        uint32_t gSizeAfter;
    } cases[] = {
        {"EndsWithItsBlock", 0xc, false, 0x14},
        {"EndsInsideItsBlock", 0xa, true, 0xa},
        {"EndsBehindItsBlock", 0xe, true, 0xe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto [p0, p1] = fgPieces();
        RARNG_SUB* r1 = pieceRecord(p1);
        sym("g")->m_size = c.gSize;
        // g (0x18..0x24) goes to 4 with a room of 8 behind it; f (4..0x18,
        // its symbol shorter than its block, which takes no room) to 0x18.
        caplace::CAPieceInfo blocks;
        blocks.movable = true;
        blocks.size = 0x24;
        blocks.prefix = 4;
        blocks.blocks = {{record("f"), 4, 0x18, 2, 0x18, 0}, {record("g"), 0x18, 0x24, 2, 4, 8}};
        caplace::CAInsidePlan plan;
        plan.copies = {{caplace::pieceOf(r1), 0x18, 0x1a, 0x10, 4, 0x10, false}};
        plan.grow = 8;
        const std::vector<caplace::CARearrangedPiece> pieces = {{r1, &blocks, blocks, &plan}};
        auto [printed, stopped] =
            runCaptured([&] { EXPECT_TRUE(caplace::moveRearrangedSymbols(ot_testPassContext(), pieces)); });
        EXPECT_EQ(stopped, c.ends) << printed;
        EXPECT_EQ(printed.find("8803") != std::string::npos, c.ends) << printed;
        EXPECT_EQ(sym("g")->m_size, c.gSizeAfter);
        EXPECT_EQ(sym("f")->m_size, 0x10u);
        // The values are the step's to give.
        EXPECT_EQ(sym("g")->m_value, 0x18u);
    }
}

TEST_F(OTCacheUpdateTest, EachCopyAMoveLaysInsideAPieceIsACopyRecordPlacedWhereItLies) {
    // Piece 1 lies at 0x40: f at 4 (0x10 bytes) with its literal record L
    // inside it (0x10..0x14), fill, g at 0x18 (0xa bytes), fill.  The move
    // puts g at 4 with a room of 8 bytes behind it for copies of L, and f
    // at 0x18.  The literal steps left one copy record of L, standing on L.
    OCLinkTables& link = ot_testTables();
    const auto [p0, p1] = fgPieces();
    RARNG_SUB* r1 = pieceRecord(p1);
    RARNGFNCINF *f = record("f"), *l = record("L"), *g = record("g");
    l->inf |= RARNGFNC_LITRTBL;
    g->rarngfnc_offset = 0x44;
    f->rarngfnc_offset = 0x58;
    l->rarngfnc_offset = 0x64;
    // g loads it, as the steps make a copy for the function that loads it.
    RARNGFNCINF* made = copyRecord(l, g, l);
    const size_t before = caplace::membersOf(ot_testPassContext(), r1).size();

    caplace::CAPieceInfo blocks;
    blocks.movable = true;
    blocks.size = 0x24;
    blocks.prefix = 4;
    blocks.blocks = {{f, 4, 0x18, 2, 0x18, 0}, {g, 0x18, 0x24, 2, 4, 8}};
    caplace::CAInsidePlan plan;
    // Two of g's loads share the copy at 0x10, a third has its own at 0x14.
    const OBSectionSub* x = caplace::pieceOf(r1);
    plan.copies = {{x, 0x18, 0x1a, 0x10, 4, 0x10, false},
                   {x, 0x18, 0x1c, 0x10, 4, 0x10, false},
                   {x, 0x18, 0x1e, 0x10, 4, 0x14, false}};
    plan.grow = 8;
    ASSERT_TRUE(caplace::tieInsideCopies(ot_testPassContext(), r1, blocks, plan));
    const std::vector<RARNGFNCINF*> members = caplace::membersOf(ot_testPassContext(), r1);
    // One record per copy: the steps' own for the first, one made for the
    // second.
    ASSERT_EQ(members.size(), before + 1);
    EXPECT_EQ(made->rarngfnc_offset, 0x50u);
    EXPECT_EQ(made->rarngfnc_org_offset, 0x10u);
    EXPECT_EQ(l->rarngfnc_offset, 0x64u);  // the literal itself stays with f
    RARNGFNCINF* second = nullptr;
    for (RARNGFNCINF* m : members)
        if (m != made && (m->inf & RARNGFNC_CPLITR)) second = m;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(ca_literal_table(second));
    EXPECT_EQ(second->rarngfnc_offset, 0x54u);
    EXPECT_EQ(second->rarngfnc_org_offset, 0x10u);
    EXPECT_EQ(second->rarngfnc_size, 4u);
    EXPECT_EQ(second->prev_tblp, g);  // behind the function of its load
    const auto* user = static_cast<const CALinkNode*>(second->ltrtofnc_tblp);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->function, g);
    EXPECT_EQ(user->next, nullptr);

    // The piece is written by its records, each copy holding L's bytes.
    std::vector<uint8_t> old(0x24);
    for (uint32_t k = 0; k < 0x24; ++k) old[k] = static_cast<uint8_t>(0x40 + k);
    for (uint32_t at : {0x14u, 0x16u, 0x22u}) {
        old[at] = 0x00;
        old[at + 1] = 0x09;
    }
    caplace::CARecordLayout layout;
    ASSERT_TRUE(caplace::recordLayout(link, blocks, caplace::recordPlaces(ot_testPassContext(), r1), old, layout));
    ASSERT_EQ(layout.copies.size(), 2u);
    std::vector<uint8_t> want(old.begin(), old.begin() + 4);          // the code in front stays
    want.insert(want.end(), old.begin() + 0x18, old.begin() + 0x24);  // g and its fill
    want.insert(want.end(), old.begin() + 0x10, old.begin() + 0x14);  // the copies
    want.insert(want.end(), old.begin() + 0x10, old.begin() + 0x14);
    want.insert(want.end(), old.begin() + 4, old.begin() + 0x18);     // f with L and its fill
    EXPECT_EQ(caplace::writeRecords(link, layout, old, 0x2c), want);

    // The records at their places in the written piece: the copies laid in
    // the room stay there; L, and a copy standing on L, go where f's
    // stretch took L (both still at an older place of L).
    auto* onL = oc_make<RARNGFNCINF>();
    *onL = *made;
    onL->ltrtofnc_tblp = nullptr;
    onL->prev_tblp = second;
    onL->next_tblp = second->next_tblp;
    if (second->next_tblp) second->next_tblp->prev_tblp = onL;
    second->next_tblp = onL;
    l->rarngfnc_offset = onL->rarngfnc_offset = 0x48;
    caplace::setOffsets(ot_testPassContext(), r1, layout.info);
    EXPECT_EQ(made->rarngfnc_offset, 0x50u);
    EXPECT_EQ(second->rarngfnc_offset, 0x54u);
    EXPECT_EQ(l->rarngfnc_offset, 0x64u);
    EXPECT_EQ(onL->rarngfnc_offset, 0x64u);
    EXPECT_EQ(f->rarngfnc_offset, 0x58u);
    EXPECT_EQ(g->rarngfnc_offset, 0x44u);
}

TEST_F(OTCacheUpdateTest, ACopyIsTiedToTheCopyRecordTheLiteralStepsMadeOfItsLiteralForItsLoadsFunction) {
    // L (0x10 of piece 1, 4 bytes) and one copy record of it that the
    // literal steps made for g; a copy of L in a room, loaded by g.  The
    // update ties the copy to that record, and the placement asks the same
    // when it checks how the update writes the piece: only a record that
    // stands for the whole entry, for that function, and is not tied yet.
    const auto [p0, p1] = fgPieces();
    (void)p0;
    RARNGFNCINF *f = record("f"), *l = record("L"), *g = record("g");
    l->inf |= RARNGFNC_LITRTBL;
    const caplace::CALiteralCopy c{caplace::pieceOf(pieceRecord(p1)), 0x18, 0x1a, l->rarngfnc_org_offset,
                                   static_cast<uint8_t>(l->rarngfnc_size), 0x20, false};
    const struct {
        const char* name;
        uint32_t inf;     // the record's flags taken off
        uint32_t width;   // its size
        int32_t offset;   // its literal's offset, from L's
        bool forF;        // asked for f's load
        bool noUser;      // asked for a load no block holds
        bool taken;       // tied to another copy already
        bool chosen;
    } cases[] = {
        {"the steps' copy for g", 0, 4, 0, false, false, false, true},
        {"a literal record, not a copy", RARNGFNC_CPLITR, 4, 0, false, false, false, false},
        {"a copy of a stretch of the entry", 0, 2, 0, false, false, false, false},
        {"a copy of more than the entry", 0, 8, 0, false, false, false, false},
        {"a copy of the literal behind", 0, 4, 2, false, false, false, false},
        {"a copy of the literal in front", 0, 4, -2, false, false, false, false},
        {"for another function's load", 0, 4, 0, true, false, false, false},
        {"for a load no block holds", 0, 4, 0, false, true, false, false},
        {"tied to another copy", 0, 4, 0, false, false, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RARNGFNCINF* copy = copyRecord(l, g, l);
        copy->inf &= ~k.inf;
        copy->rarngfnc_size = k.width;
        copy->rarngfnc_org_offset += static_cast<uint32_t>(k.offset);
        std::unordered_set<const RARNGFNCINF*> taken;
        if (k.taken) taken.insert(copy);
        const RARNGFNCINF* user = k.noUser ? nullptr : k.forF ? f : g;
        EXPECT_EQ(caplace::madeCopyRecord({f, l, copy, g}, user, c, taken), k.chosen ? copy : nullptr);
        // Not left in the chain for the next row.
        l->next_tblp = copy->next_tblp;
        if (copy->next_tblp) copy->next_tblp->prev_tblp = l;
        std::free(copy->ltrtofnc_tblp);
        std::free(copy);
    }
}

TEST_F(OTCacheUpdateTest, EachCopyOfALiteralThatTwoFunctionsLoadIsTheRecordOfTheFunctionOfItsLoad) {
    // The pieces of the test above; the literal steps left two copy records
    // of L, f's first and then g's.  The move lays g's copy in the room
    // behind g (at 0x10) first, then f's in the room behind f (at 0x2c): each
    // room takes the copy record of the function whose load it serves.
    const auto [p0, p1] = fgPieces();
    RARNG_SUB* r1 = pieceRecord(p1);
    RARNGFNCINF *f = record("f"), *l = record("L"), *g = record("g");
    l->inf |= RARNGFNC_LITRTBL;
    auto copyFor = [&](RARNGFNCINF* user, RARNGFNCINF* behind) { return copyRecord(l, user, behind); };
    RARNGFNCINF* forF = copyFor(f, l);
    RARNGFNCINF* forG = copyFor(g, forF);
    const size_t before = caplace::membersOf(ot_testPassContext(), r1).size();
    caplace::CAPieceInfo blocks;
    blocks.movable = true;
    blocks.size = 0x24;
    blocks.prefix = 4;
    blocks.blocks = {{f, 4, 0x18, 2, 0x18, 4}, {g, 0x18, 0x24, 2, 4, 8}};
    caplace::CAInsidePlan plan;
    const OBSectionSub* x = caplace::pieceOf(r1);
    plan.copies = {{x, 0x18, 0x1a, 0x10, 4, 0x10, false}, {x, 4, 6, 0x10, 4, 0x2c, false}};
    plan.grow = 0xc;
    ASSERT_TRUE(caplace::tieInsideCopies(ot_testPassContext(), r1, blocks, plan));
    EXPECT_EQ(caplace::membersOf(ot_testPassContext(), r1).size(), before);  // none made
    EXPECT_EQ(forG->rarngfnc_offset, 0x50u);
    EXPECT_EQ(forF->rarngfnc_offset, 0x6cu);
}

TEST_F(OTCacheUpdateTest, TheLastFunctionOfAPieceEndsWithTheFillOfItsAlignment) {
    // f ends at 0x2a in a piece aligned to 16; g in the piece behind.
    const struct {
        uint32_t next;  // where g's piece begins
        uint32_t gap;
    } cases[] = {{0x30, 6}, {0x2c, 2}, {0x2a, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        TearDown();
        SetUp();
        OBSection* s = section(group(0x1000), 0x1000, 0x60, 16);
        CMPosition p1 = piece(s, 0, 0x2a, 16), p2 = piece(s, c.next, 0x20, 16);
        SCT_SUB_OPT* u = unit(p1, 0x2a);
        unit(p2, 0x20);
        symbol("f", p1, 0, 0x2a);
        symbol("g", p2, 0, 0x20);
        tables();
        SUB_AT(p1)->m_object = code(0x2a, 0x40);
        EXPECT_EQ(caFillTailGap(ot_testPassContext(), record("f"), SUB_AT(p1)->m_object, SUB_AT(p1)), c.gap);
        const uint32_t length = 0x2a + c.gap;
        EXPECT_EQ(SUB_AT(p1)->m_object->getSize(), length);
        for (uint32_t k = 0x2a; k < length; ++k) EXPECT_EQ(SUB_AT(p1)->m_object->data()[k], 0) << k;
        EXPECT_EQ(SUB_AT(p1)->m_size, length);
        EXPECT_EQ(pieceRecord(p1)->rang_sub_size, length);
        EXPECT_EQ(oc_getObObSub(u, "test")->m_size, c.gap ? length : 0x2au);
        EXPECT_EQ(sym("f")->m_size, length);
        EXPECT_EQ(s->m_size, 0x60u);  // the section ends behind it
    }
    // A function followed by another of its own piece gets none.
    TearDown();
    SetUp();
    OBSection* s = section(group(0x1000), 0x1000, 0x60, 16);
    CMPosition p1 = piece(s, 0, 0x40, 16);
    unit(p1, 0x40);
    symbol("f", p1, 0, 0x2a);
    symbol("g", p1, 0x2a, 0x16);
    tables();
    ca_merge_mng(ot_testPassContext(), record("f")->rarngfnc_mngp, record("g")->rarngfnc_mngp);
    record("f")->rarngfnc_size = 0x2a;
    SUB_AT(p1)->m_object = code(0x40);
    EXPECT_EQ(caFillTailGapOfRun(ot_testPassContext(), record("f")), 0u);
    EXPECT_EQ(SUB_AT(p1)->m_object->getSize(), 0x40u);
}

TEST_F(OTCacheUpdateTest, APieceThatARoomOfCopiesEndsTakesItsFillBehindTheRoomsFillWords) {
    // f's block took a room of copies at 0x20: a 2-byte copy c, then the
    // room's fill word at 0x22, in a piece aligned to 16 whose neighbour
    // begins at 0x30.  The fill goes from the room's end (0x24), and its
    // alignment record stands behind the fill word.
    OBSection* s = section(group(0x1000), 0x1000, 0x60, 16);
    CMPosition p1 = piece(s, 0, 0x24, 16), p2 = piece(s, 0x30, 0x20, 16);
    SCT_SUB_OPT* u = unit(p1, 0x24);
    unit(p2, 0x20);
    symbol("f", p1, 0, 0x20);
    symbol("c", p1, 0x20, 2);
    symbol("g", p2, 0, 0x20);
    tables();
    RARNGFNCINF* c = record("c");
    c->inf |= RARNGFNC_CPLITR | RARNGFNC_LITRTBL;
    auto literal = [&](uint32_t at, uint16_t users) {
        OFFINF_KX* q = off(INST_LITR, at, u, 2);
        auto* l = oc_makeInPool<LITRINF>();
        l->litr_secoffset = at;
        l->litr_refcnt = users;
        q->off_infptr = l;
        return q;
    };
    OFFINF_KX *copy = literal(0x20, 1), *fillWord = literal(0x22, 0), *after = off(INST_MOV, 0x40, u);
    CASTOSEINF* cr = range(c, {copy});
    copy->next = fillWord;
    fillWord->next = after;
    SUB_AT(p1)->m_object = code(0x24, 0x40);
    OBObject* obj = SUB_AT(p1)->m_object;
    const uint32_t gap = caFillTailGap(ot_testPassContext(), c, obj, SUB_AT(p1));
    EXPECT_EQ(gap, 0xcu);
    EXPECT_EQ(obj->getSize(), 0x30u);
    EXPECT_EQ(obj->data()[0x23], 0x63);  // the fill word's bytes stay
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, c, gap);
    ASSERT_NE(fillWord->next, after);
    const OFFINF_KX* made = fillWord->next;
    EXPECT_EQ(made->off_inst_kind, INST_ALIGN);
    EXPECT_EQ(made->secoffset, 0x24u);
    EXPECT_EQ(made->off_skip, 6);
    EXPECT_EQ(made->next, after);
    EXPECT_EQ(copy->next, fillWord);
    EXPECT_EQ(cr->pEnd, copy);
    // A referenced 2-byte literal behind the copy is no fill word: the fill
    // goes from the copy's end.
    static_cast<LITRINF*>(fillWord->off_infptr)->litr_refcnt = 1;
    fillWord->next = after;
    SUB_AT(p1)->m_size = 0x22;
    pieceRecord(p1)->rang_sub_size = 0x22;
    obj->remove(0x22, obj->getSize() - 0x22);
    EXPECT_EQ(caFillTailGap(ot_testPassContext(), c, obj, SUB_AT(p1)), 0xeu);
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, c, 0xe);
    ASSERT_NE(copy->next, fillWord);
    EXPECT_EQ(copy->next->secoffset, 0x22u);
    EXPECT_EQ(copy->next->next, fillWord);
}

TEST_F(OTCacheUpdateTest, AGrownROMSectionTakesItsRAMCopyAndTheRAMSectionsBehindIt) {
    // P (ROM, in group A) grows from 0x2c to 0x30; its copy R leads group B
    // and R2, aligned to 0x20, follows it.
    CMPosition a = group(0x1000), b = group(0x8000);
    OBSection* p = section(a, 0x1000, 0x2c, 16);
    OBSection* q = section(a, 0x1040, 0x10, 4);
    OBSection* r = section(b, 0x8000, 0x2c, 16, 0);
    OBSection* r2 = section(b, 0x8040, 0x8, 0x20, 0);
    p->m_romLink = 0xFFFFFFFEu;
    p->m_ramLink = 3;  // R, the third section of the list
    CMPosition p1 = piece(p, 0, 0x2a, 16), q1 = piece(q, 0, 0x10, 4);
    CMPosition rp = piece(r, 0, 0x2c, 16);
    piece(r2, 0, 8, 0x20);
    SUB_AT(p1)->m_romLink = 0xFFFFFFFEu;
    SUB_AT(p1)->m_ramLink = 3;  // rp, the third piece of the list
    unit(p1, 0x2a);
    unit(q1, 0x10);
    symbol("f", p1, 0, 0x2a);
    symbol("g", q1, 0, 0x10);
    tables();
    OBStartManage* gb = OBStartList::groupAt(b);
    gb->m_size = 0x48;
    SUB_AT(p1)->m_object = code(0x2a);
    EXPECT_EQ(caFillTailGapOfRun(ot_testPassContext(), record("f")), 6u);
    EXPECT_EQ(SUB_AT(p1)->m_size, 0x30u);
    EXPECT_EQ(SUB_AT(rp)->m_size, 0x30u);
    EXPECT_EQ(p->m_size, 0x30u);
    EXPECT_EQ(p->m_objectSize, 0x30u);
    EXPECT_EQ(ca_get_rarng_sctp(ot_testPassContext(), p)->sct_size, 0x30u);
    EXPECT_EQ(entry(p)->m_size, 0x30u);
    EXPECT_EQ(r->m_size, 0x30u);
    EXPECT_EQ(entry(r)->m_size, 0x30u);
    // R2 keeps its alignment, and the group's size is a size.
    EXPECT_EQ(entry(r2)->m_address, 0x8040u);
    EXPECT_EQ(r2->m_address, 0x8040u);
    EXPECT_EQ(gb->m_size, 0x48u);
    EXPECT_EQ(gb->m_address, 0x8000u);
}

TEST_F(OTCacheUpdateTest, ALiteralLoadInTheDelaySlotOfABranchReckonsItsDisplacementFromTheBranchesTarget) {
    // A KX piece at 0x1000 (big-endian): a branch at 0 whose record gives
    // the displacement the call update wrote (6: to 0x10), a load of the
    // literal at 0x20, no-operation words elsewhere.  The loads' rewrite
    // reckons the load in the branch's delay slot from the target + 2 (BRA,
    // BSR, BT/S), any other from its own place + 4; a long load's place is
    // rounded down to a multiple of 4.  The record the reader made for a
    // deleted MOV of a double's low half stands one byte behind the branch:
    // it holds no instruction (nothing is written at it) and leaves the
    // load behind it in the branch's slot.
    const struct {
        const char* name;
        uint16_t branch;  // the branch's code word (to 0x10)
        uint32_t kind;    // its record's kind
        uint32_t at;      // the load's offset
        bool wide;        // a MOV.L (else a MOV.W)
        bool dummy;       // the record of a deleted MOV at 1
        uint8_t field;    // the load's displacement written
    } cases[] = {
        {"in the slot of BRA", 0xA006, JSR_BRA, 2, false, false, 7},   // (0x20 - 0x12) / 2
        {"long, in the slot of BRA", 0xA006, JSR_BRA, 2, true, false, 4},  // (0x20 - 0x10) / 4
        {"in the slot of BSR", 0xB006, JSR_BSR, 2, false, false, 7},
        {"in the slot of BT/S", 0x8D06, JSR_BTS, 2, false, false, 7},
        {"behind BT, which has no slot", 0x8906, JSR_BT, 2, false, false, 0xd},  // (0x20 - 6) / 2
        {"long, behind BT", 0x8906, JSR_BT, 2, true, false, 7},                    // (0x20 - 4) / 4
        {"a word behind the slot of BRA", 0xA006, JSR_BRA, 4, false, false, 0xc},  // (0x20 - 8) / 2
        {"in the slot of BRA behind a deleted MOV's record", 0xA006, JSR_BRA, 2, false, true, 7},
    };
    auto [p, u, file, listed] = listedLoadPiece(0x40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(0x40);
        for (uint32_t k = 0; k < 0x40; k += 2) bytes[k + 1] = 0x09;  // no-operation words
        auto put = [&](uint32_t at, uint16_t word) {
            bytes[at] = static_cast<uint8_t>(word >> 8);
            bytes[at + 1] = static_cast<uint8_t>(word);
        };
        put(0, c.branch);
        put(c.at, c.wide ? 0xD100 : 0x9100);  // MOV.L / MOV.W @(0,PC),R1
        put(0x20, 0x1234);
        put(0x22, 0x5678);
        SUB_AT(p)->m_object = new OBObject(bytes.data(), 0x40);
        OFFINF_KX* branch = off(INST_JSR, 0, u);
        auto* j = oc_make<JSRINF>();
        j->jsr_kind = c.kind;
        j->jsr_disp = 6;
        branch->off_infptr = j;
        OFFINF_KX *load = off(INST_MOV, c.at, u), *literal = off(INST_LITR, 0x20, u);
        auto* m = oc_make<MOVINF>();
        m->mov_kind = c.wide ? 1 : 0;
        m->mov_litroffp = literal;
        load->off_infptr = m;
        std::vector<OFFINF_KX*> chain = {branch, load, literal};
        MOVINF* d = nullptr;
        if (c.dummy) {
            // Its literal, the double's low half, behind the load's.
            OFFINF_KX *dummy = off(INST_MOV, 1, u), *low = off(INST_LITR, 0x24, u);
            low->off_relflg = OFFKX_DBL_LOW;
            d = oc_make<MOVINF>();
            d->mov_kind = 1;
            d->mov_litroffp = low;
            dummy->off_infptr = d;
            chain = {branch, dummy, load, literal, low};
        }
        for (size_t k = 0; k + 1 < chain.size(); ++k) chain[k]->next = chain[k + 1];
        chain.back()->next = nullptr;
        u->sub_opt_offinftopp = chain.front();
        caplace::rewriteLoadDisplacements(ot_testPassContext(), {u});
        const OBObject* obj = SUB_AT(p)->m_object;
        EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, obj, c.at), (c.wide ? 0xD100 : 0x9100) | c.field);
        EXPECT_EQ(m->mov_disp, c.field);
        if (d) {
            EXPECT_EQ(d->mov_disp, 0);  // nothing of the deleted MOV is written
        }
        EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, obj, 0), c.branch);
        for (uint32_t k = 2; k < 0x20; k += 2) {
            if (k == c.at) continue;
            EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, obj, k), 0x0009) << k;
        }
        u->sub_opt_offinftopp = nullptr;
        delete SUB_AT(p)->m_object;
        SUB_AT(p)->m_object = nullptr;
    }
    unlist(file, listed);
}

TEST_F(OTCacheUpdateTest, ALiteralLoadsRewrittenDisplacementReachesAsFarAsItsFieldAndNoFarther) {
    // A KX piece of 0x220 at 0x1000 (big-endian): a MOV.W at 0, which counts
    // from 4 in halfwords, its literal at the case's offset.  The field holds
    // 0..255: a literal 255 halfwords on is written; one a halfword farther,
    // in front of the load's base or at an odd distance ends the link with
    // the internal error, the load left as it was.
    const struct {
        uint32_t literal;  // the literal's offset
        bool ends;
        uint8_t field;  // the displacement written
    } cases[] = {
        {0x4, false, 0},  {0x202, false, 255}, {0x204, true, 0},
        {0x2, true, 0},   {0x203, true, 0},
    };
    auto [p, u, file, listed] = listedLoadPiece(0x220);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        std::vector<uint8_t> bytes(0x220);
        for (uint32_t k = 0; k < 0x220; k += 2) bytes[k + 1] = 0x09;  // no-operation words
        bytes[0] = 0x91;                                             // MOV.W @(0,PC),R1
        bytes[1] = 0x00;
        SUB_AT(p)->m_object = new OBObject(bytes.data(), 0x220);
        OFFINF_KX *load = off(INST_MOV, 0, u), *literal = off(INST_LITR, c.literal, u);
        auto* m = oc_make<MOVINF>();
        m->mov_litroffp = literal;
        load->off_infptr = m;
        load->next = literal;
        literal->next = nullptr;
        u->sub_opt_offinftopp = load;
        auto [printed, stopped] =
            runCaptured([&] { caplace::rewriteLoadDisplacements(ot_testPassContext(), {u}); });
        EXPECT_EQ(stopped, c.ends) << printed;
        EXPECT_EQ(printed.find("8803") != std::string::npos, c.ends) << printed;
        EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, SUB_AT(p)->m_object, 0), 0x9100 | c.field);
        EXPECT_EQ(m->mov_disp, c.field);
        u->sub_opt_offinftopp = nullptr;
        delete SUB_AT(p)->m_object;
        SUB_AT(p)->m_object = nullptr;
    }
    unlist(file, listed);
}

TEST_F(OTCacheUpdateTest, ALoadsDisplacementFromTheTablesIsWrittenWhereTheObjectCodeUpdateCopiesItFrom) {
    // A KX piece of 0x1c at 0x1000 (big-endian): f (0..8) with a literal
    // load at 2, g (8..0x10), no-operation words, and the literal L at 0x18.
    // The tables swap f and g.  The first step reckons the load's new
    // displacement from the tables alone and writes it where the load lies
    // before the pieces are written; the piece keeps that code, and the
    // object-code update copies f's bytes, the load with them, to 8.  A load
    // whose literal a move copied into the room behind its block (a copy
    // record C, placed at 0x10 only as the piece is written) is left by the
    // first step and written into the kept code by the copies' step; one in
    // the delay slot of a branch (BRA at 0) by neither (it counts from the
    // branch's target, which the call update gives), nor one of a piece
    // record a move made (a cut's, whose loads have a step of their own once
    // the pieces moved).  L's group stands in front of f's, as a piece
    // rearranged inside itself may leave them.  The update's plan says which
    // loads a copy serves; a host an earlier layout of the arrangement chose
    // for the load (copyHosts, which keeps it) makes no copied load of it.
    const struct {
        const char* name;
        bool wide;       // a MOV.L (else a MOV.W)
        bool copied;     // L copied behind f
        bool slot;       // the load in the slot of BRA
        bool made;       // the piece record a move's
        uint8_t before;  // the field as the load lies
        uint8_t after;   // the field once f lies at 8
        bool stale = false;  // a host of an earlier layout, no copy in the plan
    } cases[] = {
        {"a word load", false, false, false, false, 0x9, 0x5},  // (0x18 - 6) / 2, (0x18 - 0xe) / 2
        {"a long load, its place rounded down", true, false, false, false, 0x5, 0x3},  // (0x18 - 4) / 4, (0x18 - 0xc) / 4
        {"a long load of a copy behind its block", true, true, false, false, 0x5, 0x1},  // to C at 0x10
        {"a load in the delay slot of a branch", false, false, true, false, 0x9, 0x9},
        {"a load of a piece record a move made", false, false, false, true, 0x9, 0x9},
        {"a long load an earlier layout copied", true, false, false, false, 0x5, 0x3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const OTPassContext& cx = ot_testPassContext();
        bigEndianKX(true);
        OBSection* s = section(group(0x1000), 0x1000, 0x1c, 4);
        CMPosition p = piece(s, 0, 0x1c, 4);
        SCT_SUB_OPT* u = unit(p, 0x1c);
        symbol("f", p, 0, 8);
        symbol("g", p, 8, 8);
        symbol("L", p, 0x18, 4);
        tables();
        OBObjectFile* file = files.back();
        CMPosition listed = list(file, u->sub_opt_obobsub_posp->m_data);
        const uint16_t op = c.wide ? 0xD100 : 0x9100;  // MOV.L / MOV.W @(d,PC),R1
        std::vector<uint8_t> bytes(0x1c);
        for (uint32_t k = 0; k < 0x1c; k += 2) bytes[k + 1] = 0x09;
        bytes[2] = static_cast<uint8_t>(op >> 8);
        bytes[3] = c.before;
        if (c.slot) bytes[0] = 0xa0, bytes[1] = 0x05;  // BRA to 0x0e
        bytes[8] = 0x6a;  // g's first word
        for (uint32_t k = 0; k < 4; ++k) bytes[0x18 + k] = static_cast<uint8_t>(0xc0 + k);
        SUB_AT(p)->m_object = new OBObject(bytes.data(), 0x1c);
        OFFINF_KX *load = off(INST_MOV, 2, u), *entry = off(INST_LITR, 0x18, u);
        auto* m = oc_make<MOVINF>();
        m->mov_kind = c.wide ? 1 : 0;
        m->mov_disp = c.before;
        m->mov_litroffp = entry;
        load->off_infptr = m;
        load->next = entry;
        u->sub_opt_offinftopp = load;
        if (c.slot) {
            OFFINF_KX* branch = off(INST_JSR, 0, u);
            auto* j = oc_make<JSRINF>();
            j->jsr_kind = JSR_BRA;
            j->jsr_disp = 5;
            branch->off_infptr = j;
            branch->next = load;
            u->sub_opt_offinftopp = branch;
        }
        RARNGFNCINF *f = record("f"), *g = record("g"), *l = record("L");
        l->inf |= RARNGFNC_LITRTBL;
        l->litr_tblp = entry;
        l->rarngfnc_size = l->rarngfnc_org_size = c.wide ? 4 : 2;
        relink({l->rarngfnc_mngp, g->rarngfnc_mngp, f->rarngfnc_mngp});
        g->rarngfnc_offset = 0;
        f->rarngfnc_offset = 8;
        RARNG_SUB* r = pieceRecord(p);
        RARNGFNCINF* copy = nullptr;
        if (c.copied) {
            // Where the arrangement left the copy (on its literal) until the
            // piece is written.
            copy = copyRecord(l, f, f);
            copy->rarngfnc_offset = 0x18;
            cx.cache.placement.pieces[r].copyHosts[2] = f;
        }
        if (c.stale) cx.cache.placement.pieces[r].copyHosts[2] = f;
        CACopiedLoads copied;
        if (c.copied) copied[r].insert(2);
        if (c.made) r->rang_sub_inf |= RANG_SUB_NEWTBL;
        ca_link_mov_fnc(cx, load, {f, g}, {{entry, l}});
        ca_update_mov_disp(cx, copied);
        const uint8_t first = c.copied || c.slot || c.made ? c.before : c.after;
        EXPECT_EQ(m->mov_disp, first);
        EXPECT_EQ(oc_readCodeHalf(cx.tables, SUB_AT(p)->m_object, 2), op | first);
        // The piece keeps its code as its writing finds it, the copy takes
        // its place, and the copies' loads their displacements.
        r->sub_object = new OBObject(SUB_AT(p)->m_object->data(), 0x1c);
        if (copy) copy->rarngfnc_offset = 0x10;
        ca_update_mov_disp_copies(cx, {r}, copied);
        EXPECT_EQ(m->mov_disp, c.after);
        r->rang_sub_inf = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
        ca_update_OBObject(cx);
        const OBObject* obj = SUB_AT(p)->m_object;
        EXPECT_EQ(oc_readCodeHalf(cx.tables, obj, 0), 0x6a09);  // g
        EXPECT_EQ(oc_readCodeHalf(cx.tables, obj, 8), c.slot ? 0xa005 : 0x0009);  // f
        EXPECT_EQ(oc_readCodeHalf(cx.tables, obj, 0xa), op | c.after);
        if (copy) {
            EXPECT_EQ(oc_readCodeHalf(cx.tables, obj, 0x10), 0xc0c1);  // L's bytes
        }
        // The records at f's new place, as the pipeline leaves them, the
        // branch's displacement as the call update leaves it (to 0x16): the
        // step of the loads in a delay slot writes the slot's load from the
        // branch's target + 2 (0x18: field 0), and only that one.
        load->secoffset = 0xa;
        if (c.slot) u->sub_opt_offinftopp->secoffset = 8;
        caplace::rewriteLoadDisplacements(cx, {u}, true);
        EXPECT_EQ(oc_readCodeHalf(cx.tables, obj, 0xa), op | (c.slot ? 0 : c.after));
        cx.cache.placement.pieces.clear();
        ca_free_mov_links(cx);
        unlist(file, listed);
    }
}

TEST_F(OTCacheUpdateTest, AFunctionsAlignmentRecordTakesItsFill) {
    ot_testGlobals().m_cpuMode = 0x20;
    OBSection* s = section(group(0x1000), 0x1000, 0x40, 16);
    CMPosition p1 = piece(s, 0, 0x40, 16);
    SCT_SUB_OPT* u = unit(p1, 0x40);
    symbol("f", p1, 0, 0x10);
    symbol("g", p1, 0x10, 0x10);
    symbol("h", p1, 0x20, 0x10);
    tables();
    std::unique_ptr<OBObject> own(code(0x40, 0x80));
    OBObject* obj = own.get();
    // f ends with an alignment record and gets no new gap: its fill is
    // written as no-operation words.
    RARNGFNCINF *f = record("f"), *g = record("g"), *h = record("h");
    OFFINF_KX* fill = off(INST_ALIGN, 0xc, u, 2);
    range(f, {off(INST_MOV, 2, u), fill});
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, f, 0);
    EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, obj, 0xc), 0x0009);
    EXPECT_EQ(oc_readCodeHalf(ot_testPassContext().tables, obj, 0xe), 0x0009);
    EXPECT_EQ(obj->data()[0xb], 0x8b);
    // A new gap goes into its record.
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, f, 6);
    EXPECT_EQ(fill->off_skip, 3);
    // g has none: one is made at its end and chained behind its last record.
    g->rarngfnc_offset = 0x10;
    g->rarngfnc_size = 0xa;
    OFFINF_KX* load = off(INST_MOV, 0x12, u);
    OFFINF_KX* after = off(INST_MOV, 0x20, u);
    load->next = after;
    CASTOSEINF* gr = range(g, {load});
    load->next = after;
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, g, 6);
    ASSERT_NE(load->next, after);
    const OFFINF_KX* made = load->next;
    EXPECT_EQ(made->off_inst_kind, INST_ALIGN);
    EXPECT_EQ(made->off_relflg, OFF_REL_NON);
    EXPECT_EQ(made->off_skip, 3);
    EXPECT_EQ(made->secoffset, 0x1au);
    EXPECT_EQ(made->next, after);  // the chain goes on behind it
    EXPECT_EQ(made->secsub_posp, p1);
    EXPECT_EQ(gr->pEnd, load);
    // h's range is empty: the record is its range, in the function's piece.
    h->rarngfnc_offset = 0x20;
    h->rarngfnc_size = 0xe;
    CASTOSEINF* hr = range(h, {});
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, h, 2);
    ASSERT_TRUE(hr->pTop);
    EXPECT_EQ(hr->pTop, hr->pEnd);
    EXPECT_EQ(static_cast<const OFFINF_KX*>(hr->pTop)->objfil_posp, u->sub_opt_objfil_posp);
    // Without a gap and without a record nothing is made.
    CASTOSEINF* again = range(h, {});
    ca_update_add_INSTALIGN(ot_testPassContext().tables, obj, h, 0);
    EXPECT_FALSE(again->pTop);
}

TEST_F(OTCacheUpdateTest, FunctionBytesGoToTheirNewPlacesAndTheKeptCodeIsReleased) {
    // f (0..8) and g (8..0x10) swap places; the code the piece had stays
    // with its record until the copy is made.
    OBSection* s = section(group(0x1000), 0x1000, 0x10, 2);
    CMPosition p1 = piece(s, 0, 0x10, 2);
    unit(p1, 0x10);
    symbol("f", p1, 0, 8);
    symbol("g", p1, 8, 8);
    tables();
    RARNGFNCINF *f = record("f"), *g = record("g");
    relink({g->rarngfnc_mngp, f->rarngfnc_mngp});
    g->rarngfnc_offset = 0;
    f->rarngfnc_offset = 8;
    RARNG_SUB* r = pieceRecord(p1);
    r->rang_sub_inf = RANG_SUB_UPDATE | RANG_SUB_MODIFY | RANG_SUB_DIVIDE;
    r->sub_object = code(0x10, 0x10);
    SUB_AT(p1)->m_object = code(0x10, 0xf0);
    ca_update_OBObject(ot_testPassContext());
    std::vector<uint8_t> got(SUB_AT(p1)->m_object->data(), SUB_AT(p1)->m_object->data() + 0x10);
    std::vector<uint8_t> want;
    for (uint32_t k = 0; k < 0x10; ++k) want.push_back(static_cast<uint8_t>(0x10 + ((k + 8) & 0xf)));
    EXPECT_EQ(got, want);
    EXPECT_EQ(r->sub_object, nullptr);  // released
    // A piece that stays whole keeps its code: the reference goes.
    r->rang_sub_inf = RANG_SUB_UPDATE | RANG_SUB_NO_ALL;
    r->sub_object = SUB_AT(p1)->m_object;
    ca_update_OBObject(ot_testPassContext());
    EXPECT_EQ(r->sub_object, nullptr);
    EXPECT_EQ(SUB_AT(p1)->m_object->data()[0], 0x18);
}
TEST_F(OTCacheUpdateTest, ARearrangedPiecesRecordsAreCopiedFromItsKeptCodeAsTheRecordWriterWritesThem) {
    // A piece written record by record: it keeps its code, is given new code
    // holding what no record does (fill, pads, rooms of copies), and the
    // object-code update copies each record's bytes from the kept code.  The
    // result is the record writer's, byte for byte, and the kept code goes.
    struct Record {
        const char* name;
        uint32_t from, size, at;
        uint32_t pad = 0, fill = 0;  // behind the record, in its stretch
        bool copy = false;           // a copy record: from is its literal's
    };
    struct Case {
        const char* what;
        uint32_t size, grown;
        std::vector<Record> records;
        std::vector<std::pair<uint32_t, uint32_t>> rooms;
    };
    const std::vector<Case> cases = {
        {"two records swap, the one in front stays", 0x10, 0x10, {{"a", 0, 8, 0}, {"b", 8, 4, 0xc}, {"c", 0xc, 4, 8}}, {}},
        {"a pool's pad and fill behind records", 0x10, 0x10, {{"a", 0, 6, 8, 2}, {"b", 8, 6, 0, 0, 2}}, {}},
        {"a copy record in the room behind its block",
         0xc,
         0x14,
         {{"a", 0, 8, 4}, {"b", 8, 4, 0}, {"c", 8, 4, 0xc, 0, 0, true}},
         {{0xc, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        OBSection* s = section(group(0x1000), 0x1000, c.size, 2);
        CMPosition p1 = piece(s, 0, c.size, 2);
        unit(p1, c.size);
        uint32_t value = 0;
        for (const Record& x : c.records) symbol(x.name, p1, x.copy ? c.size - 1 : value, x.copy ? 1 : x.size), value += x.size;
        tables();
        std::vector<uint8_t> kept(c.size);
        for (uint32_t k = 0; k < c.size; ++k) kept[k] = static_cast<uint8_t>(0x40 + k);
        caplace::CARecordLayout layout;
        layout.info.movable = true;
        layout.info.size = c.size;
        layout.rooms = c.rooms;
        for (const Record& x : c.records) {
            RARNGFNCINF* f = record(x.name);
            f->rarngfnc_org_offset = x.from;
            f->rarngfnc_offset = x.at;
            f->rarngfnc_size = x.size;
            OBSymbolList::at(f->symtbl_posp)->m_size = x.size;
            if (x.copy) {
                f->inf |= RARNGFNC_LITRTBL | RARNGFNC_CPLITR;
                layout.copies.push_back({f, x.from, x.size, x.at, true});
                continue;
            }
            layout.info.blocks.push_back({f, x.from, x.from + x.size + x.pad + x.fill, 2, x.at, 0});
            layout.held.push_back(x.size + x.pad);
            layout.own.push_back(x.size);
        }
        const std::vector<uint8_t> want = caplace::writeRecords(ot_testPassContext().tables, layout, kept, c.grown);
        RARNG_SUB* r = pieceRecord(p1);
        r->rang_sub_inf = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
        r->rang_sub_size = c.grown;
        r->sub_object = new OBObject(kept.data(), c.size);
        const std::vector<uint8_t> fill = caplace::writeRecordFill(ot_testPassContext().tables, layout, kept, c.grown);
        // The same, written in place into the piece's own code grown by zero
        // bytes, as the update writes it: the code in front of the first
        // record and under the records stays as it lay.
        std::vector<uint8_t> grown(kept.begin(), kept.begin() + c.size);
        grown.resize(c.grown, 0);
        OBObject inPlace(grown.data(), c.grown);
        caplace::writeRecordFill(ot_testPassContext().tables, layout, *r->sub_object, inPlace);
        EXPECT_EQ(std::vector<uint8_t>(inPlace.data(), inPlace.data() + c.grown), fill);
        SUB_AT(p1)->m_object = new OBObject(fill.data(), c.grown);
        ca_update_OBObject(ot_testPassContext());
        const OBObject* got = SUB_AT(p1)->m_object;
        ASSERT_EQ(got->getSize(), c.grown);
        EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + c.grown), want);
        EXPECT_EQ(r->sub_object, nullptr);  // released
    }
}
TEST_F(OTCacheUpdateTest, TheStepsTraceTheirEntryAndExitAndTheSections) {
    OBSection* p = section(group(0x1000), 0x1000, 0x40, 4);
    piece(p, 0, 0x40);
    ca_make_cache_tbl(ot_testPassContext());
    ca_get_rarng_sctp(ot_testPassContext(), p)->sct_size = 0x44;
    CDCommandExecutor exec;
    investigate("OPT_CACHE=1,OPT_CACHE=212");
    auto [printed, ended] = runCaptured([] {
        ca_update_OBSection(ot_testPassContext());
        ca_dbg_obobsub(ot_testPassContext());
    });
    ASSERT_FALSE(ended) << printed;
    size_t at = 0;
    for (const char* text : {"vvvvvvvvvvvv ============ ============ ============ ca_update_OBSection\n", "Pre ",
                             "Pst  Addr[0x00001000] Size[0x00000044]\n",
                             "^^^^^^^^^^^^ ============ ============ ============ ca_update_OBSection\n",
                             "======= ca_dbg_obobsub ======= start\n", "    Addr[0x00000000],Size[0x00000040],",
                             "======= ca_dbg_obobsub ======= end  \n"}) {
        size_t found = printed.find(text, at);
        EXPECT_NE(found, std::string::npos) << text << "\n" << printed;
        if (found != std::string::npos) at = found + 1;
    }
}
TEST_F(OTCacheUpdateTest, ADividedPieceGetsNewCodeAndItsFunctionsInTheNewOrder) {
    // f (0..8) and g (8..0x10) of a divided piece swap places; the piece is
    // given new code, the old code is read from the piece record and then
    // released.
    OBSection* s = section(group(0x1000), 0x1000, 0x10, 2);
    CMPosition p1 = piece(s, 0, 0x10, 2);
    SUB_AT(p1)->m_object = code(0x10, 0x20);
    unit(p1, 0x10);
    symbol("f", p1, 0, 8);
    symbol("g", p1, 8, 8);
    tables();
    RARNGFNCINF *f = record("f"), *g = record("g");
    relink({g->rarngfnc_mngp, f->rarngfnc_mngp});
    g->rarngfnc_offset = 0;
    f->rarngfnc_offset = 8;
    RARNG_SUB* r = pieceRecord(p1);
    ASSERT_EQ(r->sub_object, SUB_AT(p1)->m_object);
    r->rang_sub_inf = RANG_SUB_DIVIDE | RANG_SUB_LTR_CHG;
    const OBObject* before = SUB_AT(p1)->m_object;
    ca_update_OBSectionSub(ot_testPassContext());
    EXPECT_NE(SUB_AT(p1)->m_object, before);
    EXPECT_EQ(r->sub_object, before);
    EXPECT_EQ(r->sub_newpos, p1);
    EXPECT_TRUE(r->rang_sub_inf & RANG_SUB_UPDATE);
    ca_update_OBObject(ot_testPassContext());
    const uint8_t* got = SUB_AT(p1)->m_object->data();
    EXPECT_EQ(std::vector<uint8_t>(got, got + 0x10),
              (std::vector<uint8_t>{0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                    0x26, 0x27}));
    EXPECT_EQ(r->sub_object, nullptr);
}
TEST_F(OTCacheUpdateTest, TheOffsetRecordDumpListsTheRecordsOfEveryFamily) {
    // KX records show their kinds; the other families chain records of
    // their own, shown with their marks only.
    for (uint32_t mode : {0x20u, 0x01u}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        ot_testGlobals().m_cpuMode = mode;
        OBSection* s = section(group(0x1000), 0x1000, 0x10, 2);
        CMPosition p = piece(s, 0, 0x10, 2);
        SCT_SUB_OPT* u = unit(p, 0x10);
        OFFINF_KX kx[2]{};
        OFFINF_VN vn[2]{};
        if (mode == 0x20) {
            kx[0].secoffset = 2;
            kx[0].off_inst_kind = INST_JSR;
            kx[0].next = &kx[1];
            kx[1].secoffset = 6;
            kx[1].off_inf = DEL_ON;
            u->sub_opt_offinftopp = &kx[0];
        } else {
            vn[0].secoffset = 2;
            vn[0].nexttblp = &vn[1];
            vn[1].secoffset = 6;
            vn[1].off_inf = DEL_ON;
            u->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&vn[0]);
        }
        auto [printed, ended] = runCaptured([] { ca_dbg_SubOffinf(ot_testPassContext()); });
        u->sub_opt_offinftopp = nullptr;
        ASSERT_FALSE(ended) << printed;
        const bool isKx = mode == 0x20;
        const char* kind = isKx ? "OFFINF_KX_Ptr" : "OFFINF_VN_Ptr";
        size_t first = printed.find(std::string(kind));
        ASSERT_NE(first, std::string::npos) << printed;
        EXPECT_NE(printed.find("Secoffset[0x2]", first), std::string::npos) << printed;
        EXPECT_NE(printed.find("Secoffset[0x6]  inf[0x1]:/DEL_ON", first), std::string::npos) << printed;
        EXPECT_EQ(printed.find("inst_kind") != std::string::npos, isKx) << printed;
    }
}
TEST_F(OTCacheUpdateTest, TheGapRecordsOfEveryPieceAreReleased) {
    OBSection* s = section(group(0x1000), 0x1000, 0x40, 4);
    std::vector<SCT_SUB_OPT*> units;
    for (uint32_t at : {0u, 0x20u}) {
        SCT_SUB_OPT* u = unit(piece(s, at, 0x20, 4), 0x20);
        for (int k = 0; k < 2; ++k) {
            GAPINF* g = oc_make<GAPINF>(1);
            g->gap_owner = u;
            g->gap_next = static_cast<GAPINF*>(u->sub_opt_gaptopp);
            u->sub_opt_gaptopp = g;
        }
        units.push_back(u);
    }
    oc_free_all_gap_records(ot_testPassContext());
    for (const SCT_SUB_OPT* u : units) EXPECT_EQ(u->sub_opt_gaptopp, nullptr);
}
}  // namespace

namespace {
// The update run whole over the piece of rearrangedPiece, as the link runs
// it once the arrangement is made: f's load no longer reaches L, which now
// lies in front of it, so the move lays a copy of L in a room behind f's
// block (at 0x24) and the piece grows by 4.
TEST_F(OTCacheUpdateTest, TheUpdateWritesAPieceRearrangedInsideItselfWithTheCopyOfALiteralBehindABlock) {
    const Rearranged x = rearrangedPiece();
    // Two relocations in h's code: one names a place in g's code by f's
    // symbol (f + 0x16 = 0x1a, which goes with g's block to 6), one a place
    // of h's own piece.
    for (const auto& [name, addend] : {std::pair<const char*, int32_t>{"f", 0x16}, {"h", 4}}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = names.at(name);
        t.m_addend = addend;
        ASSERT_EQ(relocations.add(sym("h")->m_piece.get(), &t, 1), 0u);
    }
    // The first one's shared constant, on h's piece, keeps its addend with it.
    SCT_SUB_OPT* hUnit = oc_subOptHead(SUB_AT(sym("h")->m_piece.get()));
    ASSERT_NE(hUnit, nullptr);
    auto* shared = oc_makeInPool<SCONST>();
    shared->sc_addend = 0x16;
    shared->sc_relpos = oc_relPosAt(ot_testPassContext(), relocations.getCount() - 2);
    hUnit->sub_opt_sconstptr = shared;
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    hUnit->sub_opt_sconstptr = nullptr;
    ASSERT_FALSE(stopped) << printed;

    // The code: g and L at 4, f at 0x10 with its fill, the copy of L behind
    // f, and f's load reaching the copy ((0x24 - 0x14) / 4).
    const std::vector<uint8_t>& bytes = x.bytes;
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 4);
    want.insert(want.end(), bytes.begin() + 0x18, bytes.begin() + 0x24);
    want.insert(want.end(), bytes.begin() + 4, bytes.begin() + 0x18);
    want.insert(want.end(), bytes.begin() + 0x20, bytes.begin() + 0x24);
    want[0x12] = 0xD1;
    want[0x13] = 0x04;
    const OBObject* got = SUB_AT(x.piece)->m_object;
    ASSERT_EQ(got->getSize(), 0x28u);
    EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + 0x28), want);
    EXPECT_EQ(SUB_AT(x.piece)->m_size, 0x28u);
    // Its record and its object piece took the growth with the section-piece
    // update, which marked it done and changed, as a move marks a piece.
    EXPECT_EQ(x.record->rang_sub_size, 0x28u);
    EXPECT_EQ(oc_getObObSub(x.unit, "test")->m_size, 0x28u);
    EXPECT_EQ(x.record->rang_sub_inf & (RANG_SUB_UPDATE | RANG_SUB_MODIFY), RANG_SUB_UPDATE | RANG_SUB_MODIFY)
        << std::hex << x.record->rang_sub_inf;
    // The load's record names the copy's.
    const auto* copy = static_cast<const OFFINF_KX*>(x.m->mov_litroffp);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->secoffset, 0x24u);
    EXPECT_EQ(x.m->mov_disp, 4);
    EXPECT_EQ(x.load->secoffset, 0x12u);
    // The symbols at their functions' places, f's ending behind the copy.
    EXPECT_EQ(sym("g")->m_value, 4u);
    EXPECT_EQ(sym("f")->m_value, 0x10u);
    EXPECT_EQ(sym("f")->m_size, 0x18u);
    EXPECT_EQ(sym("h")->m_value, 0u);
    // The addend reckoned from f's new place (6 - 0x10); h's kept.
    EXPECT_EQ(relocations.get(relocations.getCount() - 2).term(0).m_addend, -0xa);
    EXPECT_EQ(relocations.get(relocations.getCount() - 1).term(0).m_addend, 4);
    EXPECT_EQ(shared->sc_addend, -0xa);
    // The base blocks follow their code, and the one that ends the piece
    // ends it still behind the copy.
    ASSERT_EQ(x.unit->sub_opt_baseblktopp, x.gBlock);
    EXPECT_EQ(x.gBlock->base_sta_off, 4u);
    EXPECT_EQ(x.gBlock->base_end_off, 0x10u);
    EXPECT_EQ(x.gBlock->base_nexttblp, x.fBlock);
    EXPECT_EQ(x.fBlock->base_sta_off, 0x10u);
    EXPECT_EQ(x.fBlock->base_end_off, 0x28u);
    release(x);
}

// The same update where the tables did not link f's load (no range held it,
// so no function; or its entry had no literal record): the tables' steps
// pass over it, and the record-based rewrite behind the call update writes
// it from its record, which names the copy.
struct LinksOfTheLoad {
    const char* name;
    bool linked, function, literal;
};
void PrintTo(const LinksOfTheLoad& c, std::ostream* os) { *os << c.name; }
class OTCacheUpdateLinksTest : public OTCacheUpdateTest, public ::testing::WithParamInterface<LinksOfTheLoad> {};

TEST_P(OTCacheUpdateLinksTest, TheUpdateWritesALoadTheTablesDidNotLinkFromItsRecord) {
    const LinksOfTheLoad& c = GetParam();
    const Rearranged x = rearrangedPiece();
    auto& links = ot_testPassContext().cache.movLinks;
    ASSERT_EQ(links.count(x.m), 1u);
    if (!c.linked) {
        links.erase(x.m);
    } else {
        if (!c.function) links.at(x.m).function = nullptr;
        if (!c.literal) links.at(x.m).literal = nullptr;
    }
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << printed;
    const OBObject* got = SUB_AT(x.piece)->m_object;
    ASSERT_EQ(got->getSize(), 0x28u);
    EXPECT_EQ(got->data()[0x12], 0xD1);
    EXPECT_EQ(got->data()[0x13], 0x04);  // (0x24 - 0x14) / 4: the copy
    EXPECT_EQ(x.m->mov_disp, 4);
    release(x);
}

INSTANTIATE_TEST_SUITE_P(Links, OTCacheUpdateLinksTest,
                         ::testing::Values(LinksOfTheLoad{"AsTheMoveLeavesThem", true, true, true},
                                           LinksOfTheLoad{"None", false, false, false},
                                           LinksOfTheLoad{"NoFunction", true, false, true},
                                           LinksOfTheLoad{"NoLiteral", true, true, false}),
                         [](const ::testing::TestParamInfo<LinksOfTheLoad>& i) { return std::string(i.param.name); });

// The same piece without f's load: nothing is copied, the piece keeps its
// size, and the object-code step writes it from a copy of all of its code
// as it was (the copy it releases once written), with f's fill in place.
TEST_F(OTCacheUpdateTest, TheUpdateWritesAPieceRearrangedInsideItselfThatDoesNotGrow) {
    const Rearranged x = rearrangedPiece(0x0009, 0, false, false);
    const OBObject* code = SUB_AT(x.piece)->m_object;
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << printed;
    // Written in place: g and L at 4, f at 0x10, its fill word at 0x22.
    const std::vector<uint8_t>& bytes = x.bytes;
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 4);
    want.insert(want.end(), bytes.begin() + 0x18, bytes.begin() + 0x24);
    want.insert(want.end(), bytes.begin() + 4, bytes.begin() + 0x18);
    const OBObject* got = SUB_AT(x.piece)->m_object;
    ASSERT_EQ(got, code);
    ASSERT_EQ(got->getSize(), 0x24u);
    EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + 0x24), want);
    EXPECT_EQ(SUB_AT(x.piece)->m_size, 0x24u);
    EXPECT_EQ(x.record->sub_object, nullptr);
    EXPECT_EQ(sym("g")->m_value, 4u);
    EXPECT_EQ(sym("f")->m_value, 0x10u);
    EXPECT_EQ(sym("f")->m_size, 0x14u);
    EXPECT_EQ(x.fBlock->base_sta_off, 0x10u);
    EXPECT_EQ(x.fBlock->base_end_off, 0x24u);
    release(x);
}

// The same piece where no literal table moves (L taken as code of g's):
// its place and size as they were and no table's mark, the piece is still
// one the object-code update writes from its records, by the done and
// changed marks it carries, not one the section-piece update finds
// unchanged.
TEST_F(OTCacheUpdateTest, TheUpdateWritesAPieceRearrangedInsideItselfWhoseLiteralTablesStay) {
    const Rearranged x = rearrangedPiece(0x0009, 0, false, false);
    record("L")->inf &= ~RARNGFNC_LITRTBL;
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << printed;
    EXPECT_EQ(x.record->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG), 0u) << std::hex << x.record->rang_sub_inf;
    const std::vector<uint8_t>& bytes = x.bytes;
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 4);
    want.insert(want.end(), bytes.begin() + 0x18, bytes.begin() + 0x24);
    want.insert(want.end(), bytes.begin() + 4, bytes.begin() + 0x18);
    const OBObject* got = SUB_AT(x.piece)->m_object;
    ASSERT_EQ(got->getSize(), 0x24u);
    EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + 0x24), want);
    EXPECT_EQ(sym("g")->m_value, 4u);
    EXPECT_EQ(sym("f")->m_value, 0x10u);
    release(x);
}

// The whole update over a link of two rearrangeable pieces: the
// arrangement's try to swap a and b is refused (a's BT into b would keep a
// field its move made stale), so that piece stays as it was, its code,
// symbols and records untouched, while f and g's piece is written in its
// new order as above.  The same where a and b's piece is the one a cut
// made (its record marked as the cut marks it, and behind the cut of a
// longer piece): the section-piece rule writes its place, and the records'
// pipeline, which runs over the whole link, finds its records where the
// move laid them.
TEST_F(OTCacheUpdateTest, TheUpdateWritesTheTakenPieceAndLeavesTheOneThePlacementKeptAsItWas) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    if (cut) {
        TearDown();
        SetUp();
    }
    const Rearranged x = rearrangedPiece(0x0009, 0, true);
    if (cut) {
        x.kept->rang_sub_inf |= RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY;
        x.kept->rang_sub_org_size += 8;
    }
    RARNGFNCINF *a = record("a"), *b = record("b");
    RARNGMNGINF *ga = a->rarngfnc_mngp, *gb = b->rarngfnc_mngp;
    std::vector<RARNGMNGINF*> order;
    for (RARNGMNGINF* m = ot_testPassContext().cache.groups; m; m = m->nexttblp) order.push_back(m);
    std::vector<RARNGMNGINF*> swapped(order.begin(), order.end() - 2);
    swapped.insert(swapped.end(), {gb, ga});
    relink(swapped);
    EXPECT_FALSE(caplace::placementFits(ot_testPassContext(), x.kept, true));
    relink(order);
    ASSERT_TRUE(caplace::placementFits(ot_testPassContext(), x.kept, true));
    EXPECT_FALSE(caplace::moved(caplace::infoOf(ot_testPassContext(), x.kept)));
    OFFINF_KX* branch = off(INST_JSR, 0, x.kept->sct_sub_opt);
    auto* j = oc_makeInPool<JSRINF>();
    j->jsr_kind = JSR_BT;
    j->jsr_disp = 2;
    branch->off_infptr = j;
    x.kept->sct_sub_opt->sub_opt_offinftopp = x.kept->sct_sub_opt->sub_opt_offinfendp = branch;
    x.kept->sct_sub_opt->sub_opt_jsrtopp = j;
    // Behind the cut, b's code ends at 0xe, and the fill behind it lies in
    // no function's stretch: the pipeline's cut would release its record.
    OFFINF_KX* fill = nullptr;
    if (cut) {
        b->rarngfnc_size = b->rarngfnc_org_size = 6;
        fill = off(INST_ALIGN, 0xe, x.kept->sct_sub_opt, 1);
        branch->next = x.kept->sct_sub_opt->sub_opt_offinfendp = fill;
    }

    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << printed;
    const OBObject* code = SUB_AT(x.kept->sub_pos)->m_object;
    ASSERT_EQ(code->getSize(), 0x10u);
    EXPECT_EQ(std::vector<uint8_t>(code->data(), code->data() + 0x10), x.keptBytes);
    EXPECT_EQ(sym("a")->m_value, 0u);
    EXPECT_EQ(sym("b")->m_value, 8u);
    EXPECT_EQ(x.kept->sct_sub_opt->sub_opt_offinftopp, branch);
    EXPECT_EQ(branch->secoffset, 0u);
    EXPECT_EQ(branch->next, fill);
    EXPECT_EQ(x.kept->sct_sub_opt->sub_opt_offinfendp, cut ? fill : branch);
    if (fill) {
        EXPECT_EQ(fill->secoffset, 0xeu);
    }
    EXPECT_EQ(j->jsr_disp, 2);
    // It moved on as the piece in front grew.
    EXPECT_EQ(SUB_AT(x.kept->sub_pos)->m_address, 0x68u);
    // The taken piece as the test above finds it.
    EXPECT_EQ(SUB_AT(x.piece)->m_size, 0x28u);
    EXPECT_EQ(sym("f")->m_value, 0x10u);
    EXPECT_EQ(x.m->mov_disp, 4);
    EXPECT_EQ(x.fBlock->base_end_off, 0x28u);
    // Its record as the cut left it, which the pipeline takes.
    EXPECT_EQ(x.kept->rang_sub_inf & (RANG_SUB_NO_ALL | RANG_SUB_SC_CHG | RANG_SUB_RESIZED), cut ? 0u : RANG_SUB_SC_CHG);
    release(x);
  }
}

// The placement takes a rearranged layout only where the update can write
// every branch of it: one that reaches from f's block into g's, which the
// move shifts apart, is written anew only as a BSR or BRA naming its
// target's symbol; any other keeps its field and is refused.  The word at 8
// of rearrangedPiece is the branch (its delay slot a no-operation word).
TEST_F(OTCacheUpdateTest, TheArrangementKeepsAPieceWhoseBranchTheUpdateWouldNotWriteAnew) {
    const struct {
        const char* name;
        uint16_t branch;
        uint32_t kind;  // of its record naming g, 0 for none
        bool fits;
    } cases[] = {
        {"BT into g", 0x8907, 0, false},
        {"BF into g", 0x8B07, 0, false},
        {"BT/S into g", 0x8D07, 0, false},
        {"BF/S into g", 0x8F07, 0, false},
        {"BRA naming no symbol into g", 0xA007, 0, false},
        {"BSR naming no symbol into g", 0xB007, 0, false},
        {"BRA naming g's symbol", 0xA006, JSR_BRA, true},
        {"BSR naming g's symbol", 0xB006, JSR_BSR, true},
        {"BT inside f", 0x8902, 0, true},
        {"BRA inside f", 0xA002, 0, true},
        {"no branch", 0x0009, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const Rearranged x = rearrangedPiece(c.branch, c.kind);
        EXPECT_EQ(caplace::placementFits(ot_testPassContext(), x.record, true), c.fits);
        release(x);
    }
}

// Nor does it take one whose records the update would not find where it
// writes them: a call record without its call information, or a piece
// record whose code goes to another piece.
TEST_F(OTCacheUpdateTest, TheArrangementKeepsAPieceWhoseRecordsTheUpdateWouldNotWrite) {
    const struct {
        const char* name;
        void (*change)(Rearranged&, CMPosition other);
        bool fits;
    } cases[] = {
        {"as laid", [](Rearranged&, CMPosition) {}, true},
        {"a call record without its call information",
         [](Rearranged& x, CMPosition) { static_cast<OFFINF_KX*>(x.load->next)->off_infptr = nullptr; }, false},
        {"a piece record whose code goes to another piece",
         [](Rearranged& x, CMPosition other) { x.record->sub_newpos = other; }, false},
        {"a piece record without its piece", [](Rearranged& x, CMPosition) { x.record->sub_pos = nullptr; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Rearranged x = rearrangedPiece(0xB006, JSR_BSR);
        c.change(x, model.m_pieces.m_pieces.getHeadPosition());  // h's piece
        EXPECT_EQ(caplace::placementFits(ot_testPassContext(), x.record, true), c.fits);
        release(x);
    }
}

// The update writes a rearranged piece only by its records' steps: where
// the placement, asked once more as the update starts, no longer takes the
// layout (a record the arrangement did not see lies in no function's
// range), the link ends with internal error 8809 and nothing of the piece
// is written.
TEST_F(OTCacheUpdateTest, TheUpdateEndsWhereThePlacementNoLongerTakesARearrangedPieceAndWritesNoneOfIt) {
    const Rearranged x = rearrangedPiece();
    OFFINF_KX* stray = off(INST_MOV, 2, x.unit);
    stray->next = x.unit->sub_opt_offinftopp;
    x.unit->sub_opt_offinftopp = stray;
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    EXPECT_TRUE(stopped);
    EXPECT_NE(printed.find("8809"), std::string::npos) << printed;
    const OBObject* got = SUB_AT(x.piece)->m_object;
    ASSERT_EQ(got->getSize(), 0x24u);
    EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + 0x24), x.bytes);
    EXPECT_EQ(SUB_AT(x.piece)->m_size, 0x24u);
    EXPECT_EQ(x.load->secoffset, 6u);
    EXPECT_EQ(x.m->mov_litroffp, x.literal);
    EXPECT_EQ(sym("f")->m_value, 4u);
    EXPECT_EQ(sym("g")->m_value, 0x18u);
    x.unit->sub_opt_offinftopp = stray->next;
    release(x);
}

// Nor one whose records the update's own steps would not move as its
// blocks move (the update has no other way to write a piece): a record set
// of more than one record, or offsets that count from inside the object
// piece; a record that lies in no function's range (the cut would release
// it); an alignment record whose fill at its new place is not the one it
// holds; a literal table whose fill in front of it the update would not
// keep; a literal of a function's own pool parted from the record in front
// of it; a branch record the displacement step does not write that reaches
// a block shifted apart from its own; a function the trailing-alignment
// step cannot ask about; or a word its records do not account for (the
// update writes the piece record by record).  A table whose gap literal
// goes with it keeps the fill of two bytes the update gives it, whatever
// gap the arrangement reckoned.  The undo puts back what the arrangement's
// code does not own.
TEST_F(OTCacheUpdateTest, TheArrangementKeepsAPieceWhoseRecordsTheUpdatesStepsWouldNotMove) {
    SCT_SUB_OPT second{};
    OFFINF_KX* added = nullptr;
    CMPosition symbol = nullptr;
    // Links a record of kind at an offset into the piece's chain, in offset
    // order.
    auto insert = [&](Rearranged& x, uint16_t kind, uint32_t at, uint8_t skip) {
        added = off(kind, at, x.unit, skip);
        OFFINF_KX** link = &x.unit->sub_opt_offinftopp;
        while (*link && (*link)->secoffset < at) link = &(*link)->next;
        added->next = *link;
        *link = added;
        return added;
    };
    // A copy of L the literal steps made for g, at an offset in the section
    // (L's own where it stands on it).
    RARNGFNCINF* copy = nullptr;
    auto copyOfL = [&](uint32_t at) {
        RARNGFNCINF* l = record("L");
        copy = copyRecord(l, record("g"), l);
        copy->rarngfnc_offset = at;
    };
    auto dropCopy = [&](Rearranged&) {
        copy->prev_tblp->next_tblp = copy->next_tblp;
        if (copy->next_tblp) copy->next_tblp->prev_tblp = copy->prev_tblp;
        record("L")->rarngfnc_offset = 0x4c;
    };
    auto unlink = [&](Rearranged& x) {
        for (OFFINF_KX** link = &x.unit->sub_opt_offinftopp; *link; link = &(*link)->next)
            if (*link == added) {
                *link = added->next;
                break;
            }
    };
    const struct {
        const char* name;
        std::function<void(Rearranged&)> change, undo;
        bool fits;
    } cases[] = {
        {"as laid", [](Rearranged&) {}, nullptr, true},
        {"a record set of two records", [&](Rearranged& x) { x.unit->sub_opt_nexttblp = &second; },
         [](Rearranged& x) { x.unit->sub_opt_nexttblp = nullptr; }, false},
        {"offsets counted from inside the object piece", [](Rearranged& x) { x.record->rang_org_obs_off = 2; },
         [](Rearranged& x) { x.record->rang_org_obs_off = 0; }, false},
        {"a record in the code in front of every function", [&](Rearranged& x) { insert(x, INST_MOV, 2, 0); }, unlink,
         false},
        {"an alignment record without the fill its new place needs",
         [&](Rearranged& x) { insert(x, INST_ALIGN, 0x12, 0); }, unlink, false},
        {"an alignment record with the fill its new place needs",
         [&](Rearranged& x) { insert(x, INST_ALIGN, 0x12, 1); }, unlink, true},
        {"a literal table the arrangement gave a gap without its gap literal",
         [&](Rearranged&) { record("L")->rarngfnc_fwd_gap_size = 2; },
         [&](Rearranged&) { record("L")->rarngfnc_fwd_gap_size = 0; }, false},
        {"a literal table whose gap literal goes with it",
         [&](Rearranged& x) { record("L")->gapp = insert(x, INST_LITR, 0x1e, 0); },
         [&](Rearranged& x) {
             record("L")->gapp = nullptr;
             unlink(x);
         },
         true},
        {"a literal of g's own pool at g's start", [](Rearranged& x) { x.g->inf |= RARNGFNC_LTR_MDL; },
         [](Rearranged& x) { x.g->inf &= ~uint32_t{RARNGFNC_LTR_MDL}; }, false},
        {"a BT record into g",
         [](Rearranged& x) {
             auto* j = static_cast<JSRINF*>(static_cast<OFFINF_KX*>(x.load->next)->off_infptr);
             j->jsr_kind = JSR_BT;
             j->jsr_disp = 7;
         },
         nullptr, false},
        {"a word behind f that is neither fill nor a pool's pad",
         [](Rearranged& x) { SUB_AT(x.piece)->m_object->set(0x16, 2, 0x6003); },
         [](Rearranged& x) { SUB_AT(x.piece)->m_object->set(0x16, 2, 0x0009); }, false},
        // Where L and its copy stood before the move (as the arrangement's
        // trials find them) the copy stands on L and goes with it; one laid
        // apart from L outside every room of copies is no record the update
        // writes.
        {"a copy standing on L where the two stood before the move",
         [&](Rearranged&) {
             record("L")->rarngfnc_offset = 0x60;
             copyOfL(0x60);
         },
         dropCopy, true},
        {"a copy laid apart from L outside every room", [&](Rearranged&) { copyOfL(0x70); }, dropCopy, false},
        {"a function without its symbol",
         [&](Rearranged& x) {
             symbol = x.g->symtbl_posp;
             x.g->symtbl_posp = nullptr;
         },
         [&](Rearranged& x) { x.g->symtbl_posp = symbol; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Rearranged x = rearrangedPiece(0xB006, JSR_BSR);
        c.change(x);
        EXPECT_EQ(caplace::placementFits(ot_testPassContext(), x.record, true), c.fits);
        if (c.undo) c.undo(x);
        release(x);
    }
}
}  // namespace

namespace {
// A move inside one piece is made only where the placement takes the layout
// on the tables as the move's own literal steps leave them (g's group, and
// with it the records behind it, relinked in front of f's), which the move
// asks before it lays the piece out: where it refuses, the move is undone
// before anything is laid out, and the groups, the records' offsets and the
// piece's blocks stay as they were (no layout is left standing that the
// update could not write).  rearrangedPiece as the arrangement found it
// before the move: f at 0x44, g at 0x58, L at 0x60, each in a group of its
// own; the move puts g in front of f.  The decision asks the same on its
// trial of the steps, which puts everything back: f's group behind L's
// (code 2) moves g's block to the front likewise.
TEST_F(OTCacheUpdateTest, AMoveInsideAPieceIsMadeOnlyWhereThePlacementTakesTheLayoutItsLiteralStepsLeave) {
    const struct {
        const char* name;
        uint16_t branch;
        uint32_t kind;
        int decided;  // f's group next to L's
        int moved;
        const char* groups;
        uint32_t f, g, l;  // the records' offsets behind the move
    } cases[] = {
        {"a BSR naming g's symbol", 0xB006, JSR_BSR, 2, 1, "[h][g f][L]", 0x50, 0x44, 0x4c},
        {"a BT from f into g", 0x8907, 0, 0, 0, "[h][f][g][L]", 0x44, 0x58, 0x60},
        {"a BRA naming no symbol into g", 0xA007, 0, 0, 0, "[h][f][g][L]", 0x44, 0x58, 0x60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Rearranged x = rearrangedPiece(c.branch, c.kind);
        RARNGFNCINF* l = record("L");
        relink({record("h")->rarngfnc_mngp, x.f->rarngfnc_mngp, x.g->rarngfnc_mngp, l->rarngfnc_mngp});
        x.f->rarngfnc_offset = 0x44;
        x.g->rarngfnc_offset = 0x58;
        l->rarngfnc_offset = 0x60;
        caplace::CAPieceInfo& info = caplace::infoOf(ot_testPassContext(), x.record);
        info.copyHosts.clear();
        auto order = [] {
            std::string o;
            for (const RARNGMNGINF* g = ot_testPassContext().cache.groups; g; g = g->nexttblp) {
                o += "[";
                for (const RARNGFNCINF* f = g->rarngfnctblp; f; f = f->next_tblp)
                    o += std::string(f == g->rarngfnctblp ? "" : " ") + OBSymbolList::nameOf(f->symtbl_posp);
                o += "]";
            }
            return o;
        };
        EXPECT_EQ(ca_check_place(ot_testPassContext(), sym("L"), sym("f")), c.decided);
        EXPECT_EQ(order(), "[h][f][g][L]");
        EXPECT_EQ(x.g->rarngfnc_offset, 0x58u);
        EXPECT_TRUE(info.copyHosts.empty());
        EXPECT_EQ(ca_move_func(ot_testPassContext(), sym("f"), sym("g"), 1, nullptr), c.moved);
        EXPECT_EQ(order(), c.groups);
        EXPECT_EQ(x.f->rarngfnc_offset, c.f);
        EXPECT_EQ(x.g->rarngfnc_offset, c.g);
        EXPECT_EQ(l->rarngfnc_offset, c.l);
        EXPECT_EQ(caplace::moved(info), c.moved != 0);
        EXPECT_EQ(ot_testPassContext().cache.heldFrees, nullptr);
        release(x);
    }
}
}  // namespace

namespace {
// A piece whose move lays a room of copies behind a block and the fill in
// front of the block behind the room.  The piece lies at 0x40 of its
// section (h fills the first 0x40 bytes): code in front (0..4), f at 4
// (0x14 bytes, a MOV.L at 6 loading L at 0x20), g at 0x18 (8 bytes) with
// its pool L (0x20..0x24), e at 0x24 (2 bytes) and k at 0x26 (a MOV.L at
// 0x26 loading K at 0x2c, K 0x2c..0x30: k keeps its place modulo 4, 2 past
// a word).  The arrangement puts g (with L) at 4, e behind it and f behind
// e on the fill that keeps f's load on its place modulo 4 (at 0x14), then
// k: f's load no longer reaches L (now in front of it) and gets a copy
// behind f, at 0x28, and k behind that room lies off its alignment there
// without a fill word of its own.
class OTCacheRoomFillTest : public OTCacheUpdateTest {
protected:
    struct Laid {
        RARNG_SUB* record;
        std::vector<uint8_t> bytes;
    };
    static void put(std::vector<uint8_t>& bytes, uint32_t at, uint16_t word) {
        bytes[at] = static_cast<uint8_t>(word >> 8);
        bytes[at + 1] = static_cast<uint8_t>(word);
    }
    // A literal load at an offset of a unit and its 4-byte entry, linked as
    // the reader links them, behind the unit's records so far.
    void load(SCT_SUB_OPT* u, uint32_t at, uint32_t entry, uint8_t disp) {
        OFFINF_KX* q = off(INST_MOV, at, u);
        OFFINF_KX* l = off(INST_LITR, entry, u);
        auto* m = oc_makeInPool<MOVINF>();
        m->mov_secoffset = at;
        m->mov_kind = 1;
        m->mov_disp = disp;
        m->mov_litroffp = l;
        q->off_infptr = m;
        auto* e = oc_makeInPool<LITRINF>();
        e->litr_secoffset = entry;
        e->litr_size4 = 1;
        e->litr_refcnt = 1;
        auto* cell = oc_makeInPool<OFFINF_CELL>();
        cell->offinfp = q;
        e->litr_movoffp = cell;
        l->off_infptr = e;
        q->next = l;
        append<OFFINF_KX>(u->sub_opt_offinftopp, u->sub_opt_offinfendp, q, l,
                          [](OFFINF_KX* x, OFFINF_KX* y) { x->next = y; });
        append<MOVINF>(u->sub_opt_movtopp, u->sub_opt_movendp, m, m, [](MOVINF* x, MOVINF* y) { x->mov_nexttblp = y; });
        append<LITRINF>(u->sub_opt_litrtopp, u->sub_opt_litrendp, e, e,
                        [](LITRINF* x, LITRINF* y) { x->litr_nexttblp = y; });
    }
    // Links first (up to last) behind the chain's end.
    template <class T, class P, class Link>
    static void append(P& top, P& end, T* first, T* last, Link link) {
        if (end)
            link(static_cast<T*>(end), first);
        else
            top = first;
        end = last;
    }
    static OFFINF_KX* literalAt(SCT_SUB_OPT* u, uint32_t at) {
        for (auto* q = static_cast<OFFINF_KX*>(u->sub_opt_offinftopp); q; q = q->next)
            if (q->secoffset == at && (q->off_inst_kind & INST_LITR)) return q;
        return nullptr;
    }
    Laid lay() {
        ca_free_placement(ot_testPassContext());
        bigEndianKX(true);
        OBSection* s = section(group(0x1000), 0x1000, 0x80, 4);
        CMPosition p0 = piece(s, 0, 0x40, 4);
        CMPosition p = piece(s, 0x40, 0x30, 4);
        unit(p0, 0x40);
        SCT_SUB_OPT* u = unit(p, 0x30);
        symbol("h", p0, 0, 0x40);
        symbol("f", p, 4, 0x14);
        symbol("g", p, 0x18, 8);
        symbol("L", p, 0x20, 4);
        symbol("e", p, 0x24, 2);
        symbol("k", p, 0x26, 6);
        symbol("K", p, 0x2c, 4);
        tables();
        RARNGFNCINF *h = record("h"), *f = record("f"), *g = record("g"), *l = record("L"), *e = record("e"),
                    *k = record("k"), *kl = record("K");
        l->inf |= RARNGFNC_LITRTBL;
        kl->inf |= RARNGFNC_LITRTBL;
        relink({h->rarngfnc_mngp, g->rarngfnc_mngp, l->rarngfnc_mngp, e->rarngfnc_mngp, f->rarngfnc_mngp,
                k->rarngfnc_mngp, kl->rarngfnc_mngp});
        Laid x{pieceRecord(p), std::vector<uint8_t>(0x30)};
        for (uint32_t at = 0; at < 0x30; at += 2) put(x.bytes, at, 0x0009);
        put(x.bytes, 6, 0xD106);     // MOV.L @(6,PC),R1: L at 0x20
        put(x.bytes, 0x26, 0xD201);  // MOV.L @(1,PC),R2: K at 0x2c
        for (uint32_t at = 0x18; at < 0x20; at += 2) put(x.bytes, at, static_cast<uint16_t>(0x6003 + (at << 4)));
        put(x.bytes, 0x20, 0x1234);
        put(x.bytes, 0x22, 0x5678);
        put(x.bytes, 0x2a, 0x000B);  // RTS
        put(x.bytes, 0x2c, 0x9abc);
        put(x.bytes, 0x2e, 0xdef0);
        SUB_AT(p)->m_object = new OBObject(x.bytes.data(), 0x30);
        x.record->sub_object = SUB_AT(p)->m_object;
        load(u, 6, 0x20, 6);
        load(u, 0x26, 0x2c, 1);
        l->litr_tblp = literalAt(u, 0x20);
        kl->litr_tblp = literalAt(u, 0x2c);
        // The offsets the tables give the records behind the move, and the
        // loads' links to them.
        g->rarngfnc_offset = 0x44;
        l->rarngfnc_offset = 0x4c;
        e->rarngfnc_offset = 0x50;
        f->rarngfnc_offset = 0x54;
        k->rarngfnc_offset = 0x6e;
        kl->rarngfnc_offset = 0x74;
        ca_recalc_mov_disp_section(ot_testPassContext(), s);
        return x;
    }
};

TEST_F(OTCacheRoomFillTest, TheFillInFrontOfABlockFollowsTheRoomOfCopiesBehindTheBlockInFront) {
    Laid x = lay();
    caplace::CAInsidePlan plan;
    ASSERT_TRUE(caplace::placementFits(ot_testPassContext(), x.record, true, &plan));
    caplace::CAPieceInfo& info = caplace::infoOf(ot_testPassContext(), x.record);
    std::map<std::string, const caplace::CABlock*> at;
    for (const caplace::CABlock& b : info.blocks) at[symbolNames.at(b.function->symtbl_posp)] = &b;
    ASSERT_TRUE(at.count("g") && at.count("e") && at.count("f") && at.count("k"));
    EXPECT_EQ(at["g"]->at, 4u);
    EXPECT_EQ(at["e"]->at, 0x10u);
    EXPECT_EQ(at["e"]->extra, 2u);  // the fill in front of f
    EXPECT_EQ(at["f"]->at, 0x14u);
    // Behind f: the copy of L and the fill that keeps k 2 past a word.
    EXPECT_EQ(at["f"]->extra, 6u);
    EXPECT_EQ(at["k"]->at, 0x2eu);
    ASSERT_EQ(plan.copies.size(), 1u);
    EXPECT_EQ(plan.copies[0].at, 0x28u);
    EXPECT_EQ(plan.copies[0].literal, 0x20u);
    EXPECT_TRUE(plan.fills.empty());
    EXPECT_EQ(plan.grow, 8u);

    // The update writes it so: g and L at 4, e, a fill word, f at 0x14
    // with its load reaching the copy ((0x28 - 0x18) / 4), the copy at
    // 0x28, a fill word, and k at 0x2e, its load reaching K as before.
    for (const caplace::CALiteralCopy& c : plan.copies) info.copyHosts[c.load] = caplace::blockAt(info, c.lo)->function;
    auto [printed, stopped] = runCaptured([] { ca_update(ot_testPassContext()); });
    EXPECT_FALSE(stopped) << printed;
    const std::vector<uint8_t>& b = x.bytes;
    std::vector<uint8_t> want(b.begin(), b.begin() + 4);
    want.insert(want.end(), b.begin() + 0x18, b.begin() + 0x26);
    want.insert(want.end(), {0x00, 0x09});
    want.insert(want.end(), b.begin() + 4, b.begin() + 0x18);
    want.insert(want.end(), b.begin() + 0x20, b.begin() + 0x24);
    want.insert(want.end(), {0x00, 0x09});
    want.insert(want.end(), b.begin() + 0x26, b.begin() + 0x30);
    want[0x16] = 0xD1;
    want[0x17] = 0x04;
    const OBObject* got = SUB_AT(x.record->sub_pos)->m_object;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(got->data(), got->data() + got->getSize()), want);
    EXPECT_EQ(sym("e")->m_size, 4u);  // e ends behind the fill
    EXPECT_EQ(sym("f")->m_value, 0x14u);
    EXPECT_EQ(sym("f")->m_size, 0x1au);  // and f behind the copy and the fill
    EXPECT_EQ(sym("k")->m_value, 0x2eu);
    delete SUB_AT(x.record->sub_pos)->m_object;
    SUB_AT(x.record->sub_pos)->m_object = nullptr;
}
}  // namespace

// The branch records and shared constants come from pools of their kind, and
// every routine that releases them gives a record of a pool back to it and
// one of the C library back to the C library: the records a release took are
// the ones the pool hands out next, and its count of live records is what it
// was before.  (A record of a pool given to the C library fails the run; one
// of the C library given to a pool would be handed out twice.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/driver/tests/ot_test_piece.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_offsymbol.h"
#include "OT/setup/oc_serch.h"

namespace {
class OCPoolReleaseTest : public RBTest {};

// One piece of a unit in a linker section sub, with its SCT_SUB_OPT.
struct Piece : OTTestPiece {
};

// Branch records at 0, 4, 8, ... on the piece's list, each with the offset
// record of a branch marked deleted; the one at `plain` is the C library's.
void branches(Piece& p, int count, int plain) {
    JSRINF** link = reinterpret_cast<JSRINF**>(&p.opt->sub_opt_jsrtopp);
    for (int k = 0; k < count; ++k) {
        JSRINF* j = k == plain ? oc_make<JSRINF>() : oc_makeInPool<JSRINF>();
        j->jsr_secoffset = 4u * k;
        j->jsr_kind = JSR_BRA;
        *link = j;
        link = &j->jsr_nexttblp;
        p.opt->sub_opt_jsrendp = j;
        auto* r = oc_make<OFFINF_KX>();
        r->secoffset = 4u * k;
        r->off_inst_kind = INST_JSR;
        r->off_inf = DEL_ON;
        r->off_infptr = j;
        (p.opt->sub_opt_offinfendp ? p.opt->sub_opt_offinfendp->next : p.opt->sub_opt_offinftopp) = r;
        p.opt->sub_opt_offinfendp = r;
    }
}

// Shared constants on the piece's chain, named by no relocation; the one at
// `plain` is the C library's.
void constants(Piece& p, int count, int plain) {
    SCONST** link = reinterpret_cast<SCONST**>(&p.opt->sub_opt_sconstptr);
    for (int k = 0; k < count; ++k) {
        SCONST* c = k == plain ? oc_make<SCONST>() : oc_makeInPool<SCONST>();
        c->sc_flg = SC_MADE | SC_DONE;
        c->sc_relpos = OC_NOREL;
        c->sc_addend = k;
        *link = c;
        link = &c->sc_next;
    }
}

template <class T> std::set<void*> pooledOn(void* head, T* T::*next) {
    std::set<void*> v;
    for (T* e = static_cast<T*>(head); e; e = e->*next)
        if (oc_poolOf<T>().owns(e)) v.insert(e);
    return v;
}

// Makes records of a kind on a piece (one of them the C library's), keeps a
// record of the pool live so that its blocks stay, releases them by the
// path, and makes as many again: they are the released ones.
template <class T>
void releasedRecordsAreMadeAgain(const char* name, T* T::*next, void* SCT_SUB_OPT::*head,
                                 const std::function<void(Piece&)>& make,
                                 const std::function<void(Piece&)>& release) {
    SCOPED_TRACE(name);
    OCRecordPool& pool = oc_poolOf<T>();
    T* keeper = oc_makeInPool<T>();
    ASSERT_NE(keeper, nullptr);
    const uint32_t live = pool.live();
    std::set<void*> released;
    {
        Piece p;
        make(p);
        released = pooledOn<T>(p.opt->*head, next);
        ASSERT_EQ(released.size(), 4u);
        ASSERT_EQ(pool.live(), live + 4);
        release(p);
        // (the release of a piece's records takes its SCT_SUB_OPT too)
        if (SCT_SUB_OPT* o = oc_subOptHead(&p.sub)) {
            EXPECT_EQ(o->*head, nullptr);
        }
        EXPECT_EQ(pool.live(), live);
    }
    EXPECT_EQ(pool.live(), live);
    std::set<void*> again;
    for (size_t k = 0; k < released.size(); ++k) again.insert(oc_makeInPool<T>());
    EXPECT_EQ(again, released);
    for (void* r : again) oc_freeRecord(static_cast<T*>(r));
    oc_freeRecord(keeper);
}

TEST_F(OCPoolReleaseTest, EveryReleaseOfBranchRecordsAndSharedConstantsGivesThePoolItsOwn) {
    OBRelocationList relocations;
    OCLinkTables& tables = ot_testTables();
    OBRelocationList* before = tables.m_relocations;
    tables.m_relocations = &relocations;
    const struct {
        const char* name;
        std::function<void(Piece&)> release;
    } jumps[] = {
        {"the reader's release of a list", [](Piece& p) { in_Free_JSRINF_List(p.opt, nullptr); }},
        {"the release of a piece's records", [](Piece& p) { oc_freeSubOptChain(&p.sub); }},
        {"the deletion sweep", [](Piece& p) { ca_deltbl_OFFINF_KX(p.opt); }},
    };
    for (const auto& c : jumps)
        releasedRecordsAreMadeAgain<JSRINF>(
            c.name, &JSRINF::jsr_nexttblp, &SCT_SUB_OPT::sub_opt_jsrtopp, [](Piece& p) { branches(p, 5, 2); },
            c.release);
    const struct {
        const char* name;
        std::function<void(Piece&)> release;
    } shared[] = {
        {"the release of a piece's records", [](Piece& p) { oc_freeSubOptChain(&p.sub); }},
        {"the scan's release of a piece's constants",
         [](Piece& p) { in_Delete_Shared_Consts(ot_testPassContext(), nullptr, &p.recordNode); }},
    };
    for (const auto& c : shared)
        releasedRecordsAreMadeAgain<SCONST>(
            c.name, &SCONST::sc_next, &SCT_SUB_OPT::sub_opt_sconstptr, [](Piece& p) { constants(p, 5, 0); },
            c.release);
    tables.m_relocations = before;
}

// The kinds' one release takes a record of the C library too and leaves the
// pool's count alone; null is taken.
TEST_F(OCPoolReleaseTest, TheReleaseOfAKindGivesTheCLibraryItsOwn) {
    auto check = [](auto* plain, OCRecordPool& pool) {
        const uint32_t live = pool.live();
        ASSERT_NE(plain, nullptr);
        EXPECT_FALSE(pool.owns(plain));
        oc_freeRecord(plain);
        oc_freeRecord(decltype(plain){});
        EXPECT_EQ(pool.live(), live);
    };
    check(oc_make<JSRINF>(), oc_poolOf<JSRINF>());
    check(oc_make<SCONST>(), oc_poolOf<SCONST>());
}
// The release of the whole link over a piece that holds records of every
// pooled kind (an offset record naming a symbol, literals and loads with
// their cells, branch records, base blocks, shared constants), the reader's
// hints pointing into the chains, in a KX link with every record pooled or
// one kind's record made elsewhere, and in the other families' links: the
// kinds the release spares the walk of are those whose pools hold every
// record, and whatever it walked or spared, no pool keeps a block or a live
// record, the table of the symbols beside the offset records keeps no entry,
// and the reader keeps no hint.
TEST_F(OCPoolReleaseTest, TheLinksReleaseLeavesNoRecordBlockOrSideEntryWalkedOrNot) {
    OCLinkTables& tables = ot_testTables();
    INOptGlobals& globals = ot_testGlobals();
    OBLinkModel* modelBefore = tables.m_model;
    OBRelocationList* relocationsBefore = tables.m_relocations;
    const uint32_t cpuBefore = globals.m_cpuMode;
    enum Elsewhere { kNone, kOffset, kCell, kLiteral, kLoad, kBranch, kConstant, kBaseBlock };
    // spared: the kinds whose walks go, in the order of OCWholePools's fields
    // (base blocks, literals, loads, cells, branches, offsets, constants).
    const struct {
        const char* name;
        uint32_t cpu;
        Elsewhere elsewhere;
        const char* spared;
    } cases[] = {
        {"a KX link, every record pooled", 0x20, kNone, "yyyyyyy"},
        {"a KX link of the other KX mode", 0x40, kNone, "yyyyyyy"},
        {"a KX link with an offset record made elsewhere", 0x20, kOffset, "yyyyyny"},
        {"a KX link with a cell made elsewhere", 0x20, kCell, "ynnnyyy"},
        {"a KX link with a literal made elsewhere", 0x20, kLiteral, "ynyyyyy"},
        {"a KX link with a load made elsewhere", 0x20, kLoad, "yynyyyy"},
        {"a KX link with a branch record made elsewhere", 0x20, kBranch, "yyyynyy"},
        {"a KX link with a shared constant made elsewhere", 0x20, kConstant, "yyyyyyn"},
        {"a KX link with a base block made elsewhere", 0x20, kBaseBlock, "nyyyyyy"},
        {"a VN link", 0x01, kNone, "nnnnnnn"},
        {"a WZ link", 0x8000 | 0x20, kNone, "nnnnnnn"},
        {"a link whose reader set no mode", 0, kNone, "nnnnnnn"},
    };
    auto make = [](auto* pooled, bool elsewhere) {
        using T = std::remove_pointer_t<decltype(pooled)>;
        return elsewhere ? oc_make<T>() : oc_makeInPool<T>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OBLinkModel model;
        tables.m_model = &model;
        tables.m_relocations = nullptr;
        globals.m_cpuMode = c.cpu;
        OTPassContext cx = ot_testPassContext();
        oc_releaseAll(cx);  // the counts start afresh
        const uint32_t held = oc_offsetSymbolsHeld();
        ASSERT_EQ(held, 0u);
        {
            Piece p;
            model.m_pieces.m_pieces.addTail(&p.sub);
            SCT_SUB_OPT* o = p.opt;
            CMListNode symbol{nullptr, nullptr, nullptr};
            OFFINF_KX** offsets = &o->sub_opt_offinftopp;
            for (uint32_t k = 0; k < 4; ++k) {
                OFFINF_KX* r = make(static_cast<OFFINF_KX*>(nullptr), c.elsewhere == kOffset && k == 2);
                r->secoffset = 4 * k;
                if (k == 0 || k == 2) r->symtbl_posp = &symbol;
                *offsets = o->sub_opt_offinfendp = r;
                offsets = &r->next;
                LITRINF* l = make(static_cast<LITRINF*>(nullptr), c.elsewhere == kLiteral && k == 1);
                l->litr_secoffset = 4 * k;
                MOVINF* m = make(static_cast<MOVINF*>(nullptr), c.elsewhere == kLoad && k == 3);
                m->mov_secoffset = 4 * k;
                for (int n = 0; n < 2; ++n) {
                    OFFINF_CELL* a = make(static_cast<OFFINF_CELL*>(nullptr), c.elsewhere == kCell && k == 1 && n);
                    a->offinfp = r;
                    a->next = l->litr_movoffp;
                    l->litr_movoffp = a;
                    OFFINF_CELL* b = make(static_cast<OFFINF_CELL*>(nullptr), false);
                    b->offinfp = r;
                    b->next = m->mov_jmpoffp;
                    m->mov_jmpoffp = b;
                }
                l->litr_nexttblp = static_cast<LITRINF*>(o->sub_opt_litrtopp);
                o->sub_opt_litrtopp = l;
                m->mov_nexttblp = static_cast<MOVINF*>(o->sub_opt_movtopp);
                o->sub_opt_movtopp = m;
                JSRINF* j = make(static_cast<JSRINF*>(nullptr), c.elsewhere == kBranch && k == 0);
                j->jsr_secoffset = 4 * k;
                j->jsr_nexttblp = static_cast<JSRINF*>(o->sub_opt_jsrtopp);
                o->sub_opt_jsrtopp = j;
                SCONST* s = make(static_cast<SCONST*>(nullptr), c.elsewhere == kConstant && k == 3);
                s->sc_next = static_cast<SCONST*>(o->sub_opt_sconstptr);
                o->sub_opt_sconstptr = s;
                BASEBLK* b = make(static_cast<BASEBLK*>(nullptr), c.elsewhere == kBaseBlock && k == 0);
                b->base_sta_off = 4 * k;
                b->base_nexttblp = o->sub_opt_baseblktopp;
                o->sub_opt_baseblktopp = b;
            }
            EXPECT_EQ(oc_offsetSymbolsHeld(), 2u);
            cx.reader.m_litrHint = static_cast<LITRINF*>(o->sub_opt_litrtopp);
            cx.reader.m_movHint = static_cast<MOVINF*>(o->sub_opt_movtopp);
            cx.reader.m_jsrHint = static_cast<JSRINF*>(o->sub_opt_jsrtopp);
            cx.reader.m_jsrHintPiece = o;

            const OCWholePools w = oc_wholePools(cx);
            const bool spared[] = {w.baseBlocks, w.literals, w.loads, w.cells, w.branches, w.offsets, w.constants};
            for (int k = 0; k < 7; ++k) EXPECT_EQ(spared[k], c.spared[k] == 'y') << "kind " << k;

            oc_releaseAll(cx);
            EXPECT_EQ(oc_subOptHead(&p.sub), nullptr);
            model.m_pieces.m_pieces.removeAll();  // the piece is the test's
        }
        auto empty = [](const char* kind, OCRecordPool& pool) {
            EXPECT_EQ(pool.live(), 0u) << kind;
            EXPECT_EQ(pool.blocks(), 0u) << kind;
            EXPECT_TRUE(pool.holdsEveryRecordOfItsKind()) << kind;
        };
        empty("offset records", oc_poolOf<OFFINF_KX>());
        empty("literals", oc_poolOf<LITRINF>());
        empty("loads", oc_poolOf<MOVINF>());
        empty("cells", oc_poolOf<OFFINF_CELL>());
        empty("branch records", oc_poolOf<JSRINF>());
        empty("shared constants", oc_poolOf<SCONST>());
        empty("base blocks", oc_poolOf<BASEBLK>());
        EXPECT_EQ(oc_offsetSymbolsHeld(), 0u);
        EXPECT_EQ(cx.reader.m_litrHint, nullptr);
        EXPECT_EQ(cx.reader.m_movHint, nullptr);
        EXPECT_EQ(cx.reader.m_jsrHint, nullptr);
        EXPECT_EQ(cx.reader.m_jsrHintPiece, nullptr);
    }
    tables.m_model = modelBefore;
    tables.m_relocations = relocationsBefore;
    globals.m_cpuMode = cpuBefore;
}
}  // namespace

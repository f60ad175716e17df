// The record pipeline of the cache pass's update step, on tables laid out
// here: the ranges of each function's records and the cut of the piece
// chains (with the release of what lies in no range), the rebasing of the
// ranges to the functions' new places, the gap literals and copied literals
// of the literal tables, the branch displacements, and the whole pipeline on
// a piece whose functions changed places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OT/cache/ca_place.h"
#include "OT/cache/tests/ot_cache_model.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/oc_reltbl.h"

namespace {
class OTCacheRecordsTest : public OTCacheModel {
protected:
    void SetUp() override {
        OTCacheModel::SetUp();
        ot_testGlobals().m_cpuMode = 0x20;
        code = modelSection(0x1000, 0x4000);
    }
    // A piece of the code section at an offset.
    CMPosition piece(uint32_t offset, uint32_t size, uint32_t align) {
        return OTCacheModel::piece(code, offset, size, align);
    }
    // A piece record (from its old piece to its new one) in the section
    // record of the given alignment.
    RARNG_SUB* pieceRecord(CMPosition from, CMPosition to, uint32_t sectionAlign = 4, uint32_t obs = 0) {
        if (!sct) {
            sct = oc_make<RARNG_SCT>();
            sct->sct_clp = code;
            ot_testPassContext().cache.sections = sct;
        }
        sct->sct_aln = sectionAlign;
        auto* r = oc_make<RARNG_SUB>();
        r->sub_pos = from;
        r->sub_newpos = to;
        r->sct_sub_opt = oc_subOptHead(SUB_AT(from));
        r->rang_org_obs_off = obs;
        r->sub_rarngsct = sct;
        r->sub_nexttblp = sct->rangsub_tblp;
        sct->rangsub_tblp = r;
        return r;
    }
    // A new group, behind the others.
    void group() {
        auto* g = oc_make<RARNGMNGINF>();
        g->prevtblp = lastGroup;
        (lastGroup ? lastGroup->nexttblp : ot_testPassContext().cache.groups) = g;
        lastGroup = g;
        lastFunction = nullptr;
    }
    // A symbol for a function record (without optimizer information: no
    // trailing fill of its own to look after).
    void name(RARNGFNCINF* f, const char* text) {
        f->symtbl_posp = model.m_symbols.insertBeforeSymbol(nullptr, text, 0x12, nullptr, f->rarngfnc_rarngsub_tblp->sub_pos, false);
    }
    // A function record of the last group: its old offset in its old piece,
    // size and new offset in its new piece.
    RARNGFNCINF* fn(RARNG_SUB* r, uint32_t inf, uint32_t org, uint32_t size, uint32_t now) {
        if (!lastGroup) group();
        auto* f = oc_make<RARNGFNCINF>();
        f->inf = inf | RARNGFNC_OBJ_C;
        f->rarngfnc_rarngsub_tblp = r;
        f->rarngfnc_mngp = lastGroup;
        f->rarngfnc_org_offset = org;
        f->rarngfnc_size = f->rarngfnc_org_size = size;
        f->rarngfnc_offset = now;
        f->prev_tblp = lastFunction;
        (lastFunction ? lastFunction->next_tblp : lastGroup->rarngfnctblp) = f;
        lastFunction = f;
        return f;
    }
    // An offset record with its load, call or literal record (a data
    // literal of 4 bytes, or with gap a 2-byte gap literal).
    // The records come from the pools the reader takes them from: a release
    // that does not give them back there fails.
    static OFFINF_KX* rec(uint16_t kind, uint32_t at, uint8_t skip = 0, bool gap = false) {
        auto* q = oc_makeInPool<OFFINF_KX>();
        q->off_inst_kind = kind;
        q->secoffset = at;
        q->off_skip = skip;
        if (kind & INST_LITR) {
            auto* l = oc_makeInPool<LITRINF>();
            l->litr_secoffset = at;
            l->litr_addrflag = gap ? 0 : 1;
            l->litr_size4 = gap ? 0 : 1;
            q->off_infptr = l;
        } else if (kind & INST_MOV) {
            auto* m = oc_makeInPool<MOVINF>();
            m->mov_secoffset = at;
            q->off_infptr = m;
        } else if (kind & INST_JSR) {
            auto* j = oc_makeInPool<JSRINF>();
            j->jsr_secoffset = at;
            j->jsr_kind = JSR_BT;
            q->off_infptr = j;
        }
        return q;
    }
    // The chains of a record, from its offset records in order.
    static void chains(SCT_SUB_OPT* s, const std::vector<OFFINF_KX*>& records) {
        OFFINF_KX* lastOff = nullptr;
        MOVINF* lastMov = nullptr;
        JSRINF* lastJsr = nullptr;
        LITRINF* lastLtr = nullptr;
        for (OFFINF_KX* q : records) {
            (lastOff ? lastOff->next : s->sub_opt_offinftopp) = q;
            lastOff = q;
            if (q->off_inst_kind & INST_LITR) {
                auto* l = static_cast<LITRINF*>(q->off_infptr);
                (lastLtr ? lastLtr->litr_nexttblp : reinterpret_cast<LITRINF*&>(s->sub_opt_litrtopp)) = l;
                lastLtr = l;
            } else if (q->off_inst_kind & INST_MOV) {
                auto* m = static_cast<MOVINF*>(q->off_infptr);
                if (lastMov) lastMov->mov_nexttblp = m;
                else s->sub_opt_movtopp = m;
                lastMov = m;
            } else if (q->off_inst_kind & INST_JSR) {
                auto* j = static_cast<JSRINF*>(q->off_infptr);
                (lastJsr ? lastJsr->jsr_nexttblp : reinterpret_cast<JSRINF*&>(s->sub_opt_jsrtopp)) = j;
                lastJsr = j;
            }
        }
        s->sub_opt_offinfendp = lastOff;
    }
    // A literal's list of the loads that use it (its count too).
    static void loads(OFFINF_KX* literal, const std::vector<OFFINF_KX*>& movs) {
        auto* l = static_cast<LITRINF*>(literal->off_infptr);
        OCRecordRef<OFFINF_CELL>* tail = &l->litr_movoffp;
        for (OFFINF_KX* m : movs) {
            auto* c = oc_makeInPool<OFFINF_CELL>();
            c->offinfp = m;
            *tail = c;
            tail = &c->next;
            static_cast<MOVINF*>(m->off_infptr)->mov_litroffp = literal;
            ++l->litr_refcnt;
        }
    }
    static CASTOINF* ranges(const RARNGFNCINF* f) { return static_cast<CASTOINF*>(f->rarngfnc_stotblp); }
    // Ranges given by hand: the offset records in order, the literal range
    // from the literal records among them.
    static void give(RARNGFNCINF* f, const std::vector<OFFINF_KX*>& records) {
        auto* t = oc_make<CASTOINF>();
        t->pOff = oc_make<CASTOSEINF>();
        t->pLtr = oc_make<CASTOSEINF>();
        t->pMov = oc_make<CASTOSEINF>();
        t->pJsr = oc_make<CASTOSEINF>();
        SCT_SUB_OPT scratch{};
        chains(&scratch, records);
        if (!records.empty()) {
            t->pOff->pTop = records.front();
            t->pOff->pEnd = records.back();
        }
        auto fill = [](CASTOSEINF* range, void* head, auto next) {
            range->pTop = head;
            for (auto* r = static_cast<decltype(next(nullptr))>(head); r; r = next(r)) range->pEnd = r;
        };
        fill(t->pLtr, scratch.sub_opt_litrtopp, [](LITRINF* l) { return l ? l->litr_nexttblp : nullptr; });
        fill(t->pMov, scratch.sub_opt_movtopp, [](MOVINF* m) -> MOVINF* { return m ? m->mov_nexttblp : nullptr; });
        fill(t->pJsr, scratch.sub_opt_jsrtopp, [](JSRINF* j) { return j ? j->jsr_nexttblp : nullptr; });
        f->rarngfnc_stotblp = t;
    }
    // "<offset>:<kind>/<skip>" per offset record from a first record, up to
    // a last one (all when none).
    static std::string offs(const void* top, const void* end = nullptr) {
        std::string out;
        char line[32];
        for (auto* q = static_cast<const OFFINF_KX*>(top); q; q = q->next) {
            std::snprintf(line, sizeof line, "%s%x:%x/%x", out.empty() ? "" : " ", q->secoffset, q->off_inst_kind,
                          q->off_skip);
            out += line;
            if (q == end) break;
        }
        return out;
    }
    static std::string offs(const CASTOSEINF* r) { return r ? offs(r->pTop, r->pEnd) : "-"; }
    template <class T, class Next, class At>
    static std::string list(const void* top, const void* end, Next next, At at) {
        std::string out;
        for (auto* r = static_cast<const T*>(top); r; r = next(r)) {
            out += (out.empty() ? "" : " ") + hex(at(r));
            if (r == end) break;
        }
        return out;
    }
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return b;
    }
    static std::string ltrs(const CASTOSEINF* r) {
        return r ? list<LITRINF>(r->pTop, r->pEnd, [](const LITRINF* l) { return l->litr_nexttblp; },
                                 [](const LITRINF* l) { return l->litr_secoffset; })
                 : "-";
    }
    static std::string movs(const CASTOSEINF* r) {
        return r ? list<MOVINF>(r->pTop, r->pEnd, [](const MOVINF* m) { return m->mov_nexttblp; },
                                [](const MOVINF* m) { return m->mov_secoffset; })
                 : "-";
    }
    static std::string jsrs(const CASTOSEINF* r) {
        return r ? list<JSRINF>(r->pTop, r->pEnd, [](const JSRINF* j) { return j->jsr_nexttblp; },
                                [](const JSRINF* j) { return j->jsr_secoffset; })
                 : "-";
    }
    // Runs a step that must stop the link with an internal error code.
    template <class F>
    void expectInternal(F f, const char* number, const char* text) {
        auto [printed, ended] = runCaptured(f);
        EXPECT_TRUE(ended) << printed;
        EXPECT_NE(printed.find(number), std::string::npos) << printed;
        EXPECT_NE(printed.find(text), std::string::npos) << printed;
    }

    OBSection* code = nullptr;
    RARNG_SCT* sct = nullptr;
    RARNGMNGINF* lastGroup = nullptr;
    RARNGFNCINF* lastFunction = nullptr;
};

TEST_F(OTCacheRecordsTest, EachFunctionOwnsItsRangesAndWhatLiesInNoRangeIsReleased) {
    // One piece: a load at 0 in front of every function; f1 at 4 (a load of
    // the literal at 0x18, a call, an empty alignment record at its end),
    // fill at 0x12, the literal table L at 0x18 with its gap literal at 0x16,
    // and f2 at 0x20, of another group, with fill and a jump behind it.
    CMPosition p = piece(0, 0x40, 4);
    SCT_SUB_OPT* s = unit(p);
    RARNG_SUB* r = pieceRecord(p, p);
    OFFINF_KX *front = rec(INST_MOV, 0), *load = rec(INST_MOV, 4), *call = rec(INST_JSR, 8),
              *end = rec(INST_ALIGN, 0x10), *fill = rec(INST_ALIGN, 0x12, 1), *gap = rec(INST_LITR, 0x16, 0, true),
              *literal = rec(INST_LITR, 0x18), *load2 = rec(INST_MOV, 0x20), *tail = rec(INST_ALIGN, 0x30, 2),
              *jump = rec(INST_JSR, 0x34);
    chains(s, {front, load, call, end, fill, gap, literal, load2, tail, jump});
    loads(literal, {front, load});
    group();
    RARNGFNCINF* f2 = fn(r, 0, 0x20, 0x10, 0x20);
    group();
    RARNGFNCINF* f1 = fn(r, 0, 4, 0xc, 4);
    RARNGFNCINF* L = fn(r, RARNGFNC_LITRTBL, 0x18, 4, 0x18);
    L->gapp = gap;
    RARNGFNCINF* copy = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x3c, 4, 0x3c);
    ot_testPassContext().cache.revived.addTail(fill);
    ca_store_offinf(ot_testPassContext());
    const struct {
        RARNGFNCINF* f;
        const char *off, *mov, *jsr, *ltr;
    } stored[] = {
        {f1, "4:2/0 8:4/0 10:20/0", "4", "8", ""},  // the empty alignment record ends it
        {L, "16:1/0 18:1/0", "", "", "16 18"},      // its gap literal begins both ranges
        {f2, "20:2/0", "20", "", ""},               // the fill behind it is not its own
    };
    for (const auto& c : stored) {
        EXPECT_EQ(offs(ranges(c.f)->pOff), c.off);
        EXPECT_EQ(movs(ranges(c.f)->pMov), c.mov);
        EXPECT_EQ(jsrs(ranges(c.f)->pJsr), c.jsr);
        EXPECT_EQ(ltrs(ranges(c.f)->pLtr), c.ltr);
    }
    EXPECT_EQ(offs(ranges(copy)->pOff), "");  // its records are made later
    EXPECT_EQ(ltrs(ranges(copy)->pLtr), "");
    // The next function of the old piece is looked for in every group.
    EXPECT_EQ(ca_get_next_orgfnc(ot_testPassContext(), f1), L);
    EXPECT_EQ(ca_get_next_orgfnc(ot_testPassContext(), L), f2);
    EXPECT_EQ(ca_get_next_orgfnc(ot_testPassContext(), f2), nullptr);
    const uint32_t jumps = oc_poolOf<JSRINF>().live();
    ca_cut_offinf_chain(ot_testPassContext());
    // The chains of the piece are empty, each range detached, and f2's
    // records survive the release of what lies behind L; the jump in no
    // range goes back to its pool.
    EXPECT_EQ(s->sub_opt_offinftopp, nullptr);
    EXPECT_EQ(s->sub_opt_jsrtopp, nullptr);
    EXPECT_EQ(oc_poolOf<JSRINF>().live(), jumps - 1);
    EXPECT_EQ(s->sub_opt_movtopp, nullptr);
    EXPECT_EQ(s->sub_opt_litrtopp, nullptr);
    EXPECT_EQ(offs(ranges(f1)->pOff->pTop), "4:2/0 8:4/0 10:20/0");
    EXPECT_EQ(offs(ranges(L)->pOff->pTop), "16:1/0 18:1/0");
    EXPECT_EQ(offs(ranges(f2)->pOff->pTop), "20:2/0");
    EXPECT_EQ(static_cast<LITRINF*>(ranges(L)->pLtr->pEnd)->litr_nexttblp, nullptr);
    for (RARNGFNCINF* f : {f1, L, f2}) EXPECT_TRUE(f->inf & RARNGFNC_GAPFREED);
    // Nothing names a released record: the literal forgets the load in front
    // of the functions (its count stays, as the load's code still reads it),
    // the pass's list forgets the fill.
    const auto* l = static_cast<const LITRINF*>(literal->off_infptr);
    ASSERT_NE(l->litr_movoffp, nullptr);
    EXPECT_EQ(l->litr_movoffp->offinfp, load);
    EXPECT_EQ(l->litr_movoffp->next, nullptr);
    EXPECT_EQ(l->litr_refcnt, 2);
    EXPECT_EQ(ot_testPassContext().cache.revived.getHeadPosition()->m_data, nullptr);
    EXPECT_EQ(L->gapp, gap);
}

TEST_F(OTCacheRecordsTest, TheOtherFamiliesKeepTheirOffsetRecordsAndMoveThemByTheFunctionsShift) {
    ot_testGlobals().m_cpuMode = 0;
    CMPosition p = piece(0, 0x20, 4), q = piece(0x20, 0x40, 4);
    SCT_SUB_OPT* s = unit(p);
    SCT_SUB_OPT* n = unit(q);
    RARNG_SUB* r = pieceRecord(p, q);
    std::vector<OFFINF_VN*> v;
    for (uint32_t at : {0u, 4u, 6u, 8u, 0x10u}) {
        auto* x = oc_make<OFFINF_VN>();
        x->secoffset = at;
        x->off_inf = at == 4 || at == 8 ? DEL_ON : 0;
        if (!v.empty()) v.back()->nexttblp = x;
        v.push_back(x);
    }
    s->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(v.front());
    RARNGFNCINF* f = fn(r, 0, 4, 8, 0x1c);
    ca_store_offinf(ot_testPassContext());
    const CASTOSEINF* range = ranges(f)->pOff;
    EXPECT_EQ(range->pTop, v[2]);  // a deleted record neither begins
    EXPECT_EQ(range->pEnd, v[2]);  // nor ends the range
    EXPECT_EQ(ranges(f)->pMov, nullptr);
    ca_cut_offinf_chain(ot_testPassContext());
    EXPECT_EQ(s->sub_opt_offinftopp, nullptr);
    EXPECT_EQ(v[2]->nexttblp, nullptr);
    ca_update_OFFINF_VN_Offset(ot_testPassContext());
    EXPECT_EQ(v[2]->secoffset, 0x1eu);
    EXPECT_EQ(v[2]->secsub_posp, q);
    EXPECT_EQ(v[2]->obsecsub_posp, n->sub_opt_obobsub_posp);
    ca_change_tbllink(ot_testPassContext());
    EXPECT_EQ(n->sub_opt_offinftopp, reinterpret_cast<OFFINF_KX*>(v[2]));
}

TEST_F(OTCacheRecordsTest, TheOtherFamiliesPipelineOverTheLinkMovesTheMovedFunctionsRecordsAndLeavesTheOthers) {
    // The whole pipeline of a family other than KX: f's code (4..0xc of p)
    // went to q at 0x1c; p2 is as a cut leaves the piece it made, its
    // functions g (0..8) and h (0xa..0x10) where they lay, with a record in
    // the fill between them and a deleted one.  The deletion sweep takes
    // the deleted records of both; f's record follows it; p2's others stay
    // in its chain as they are.
    ot_testGlobals().m_cpuMode = 0;
    CMPosition p = piece(0, 0x20, 4), q = piece(0x20, 0x40, 4), p2 = piece(0x60, 0x10, 4);
    SCT_SUB_OPT* s = unit(p);
    SCT_SUB_OPT* n = unit(q);
    SCT_SUB_OPT* s2 = unit(p2);
    RARNG_SUB* r = pieceRecord(p, q);
    RARNG_SUB* r2 = pieceRecord(p2, p2);
    r2->rang_sub_inf = RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY;
    auto chain = [](SCT_SUB_OPT* u, std::initializer_list<uint32_t> at, std::initializer_list<uint32_t> deleted) {
        std::vector<OFFINF_VN*> v;
        for (uint32_t a : at) {
            auto* x = oc_make<OFFINF_VN>();
            x->secoffset = a;
            x->off_inf = std::find(deleted.begin(), deleted.end(), a) != deleted.end() ? DEL_ON : 0;
            if (!v.empty()) v.back()->nexttblp = x;
            v.push_back(x);
        }
        u->sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(v.front());
        return v;
    };
    const std::vector<OFFINF_VN*> v = chain(s, {0, 4, 6, 8, 0x10}, {4, 8});
    const std::vector<OFFINF_VN*> w = chain(s2, {2, 4, 8, 0xc}, {4});
    fn(r, 0, 4, 8, 0x1c);
    group();
    fn(r2, 0, 0, 8, 0);
    fn(r2, 0, 0xa, 6, 0xa);
    auto [printed, stopped] = runCaptured([] { ca_update_Offinf(ot_testPassContext()); });
    ASSERT_FALSE(stopped) << printed;
    EXPECT_EQ(n->sub_opt_offinftopp, reinterpret_cast<OFFINF_KX*>(v[2]));
    EXPECT_EQ(v[2]->secoffset, 0x1eu);
    EXPECT_EQ(v[2]->secsub_posp, q);
    EXPECT_EQ(v[2]->nexttblp, nullptr);
    std::vector<const OFFINF_VN*> now;
    for (auto* x = reinterpret_cast<const OFFINF_VN*>(s2->sub_opt_offinftopp); x; x = x->nexttblp) now.push_back(x);
    EXPECT_EQ(now, (std::vector<const OFFINF_VN*>{w[0], w[2], w[3]}));
    EXPECT_EQ(w[2]->secoffset, 8u);
    EXPECT_EQ(w[3]->secoffset, 0xcu);
}

TEST_F(OTCacheRecordsTest, EachPiecesChainsHoldItsRangesInTheOrderOfTheNewOffsetsOfItsFunctions) {
    // Pieces p and q of two functions each, arranged a (p), b (q) in one
    // group and c (p), d (q) in the next.  c now lies in front of a; b and d
    // now begin at one offset.  The chains are those of the ranges only (the
    // records keep the offsets they had).
    CMPosition pp = piece(0, 0x20, 4), qp = piece(0x20, 0x20, 4);
    SCT_SUB_OPT* p = unit(pp);
    SCT_SUB_OPT* q = unit(qp);
    RARNG_SUB* rp = pieceRecord(pp, pp);
    RARNG_SUB* rq = pieceRecord(qp, qp);
    OFFINF_KX *aLoad = rec(INST_MOV, 2), *cLoad = rec(INST_MOV, 0x12), *aCall = rec(INST_JSR, 6);
    chains(p, {aLoad, aCall, cLoad});
    chains(q, {rec(INST_MOV, 4), rec(INST_MOV, 0x14)});
    group();
    fn(rp, 0, 0, 0x10, 0x10);   // a
    fn(rq, 0, 0, 0x10, 0x10);   // b
    group();
    fn(rp, 0, 0x10, 0x10, 0);   // c
    fn(rq, 0, 0x10, 0x10, 0x10);  // d
    ca_store_offinf(ot_testPassContext());
    ca_cut_offinf_chain(ot_testPassContext());
    ca_change_tbllink(ot_testPassContext());
    auto movs = [](const SCT_SUB_OPT* s) {
        return list<MOVINF>(s->sub_opt_movtopp, nullptr, [](const MOVINF* m) { return m->mov_nexttblp; },
                            [](const MOVINF* m) { return m->mov_secoffset; });
    };
    EXPECT_EQ(offs(p->sub_opt_offinftopp), "12:2/0 2:2/0 6:4/0");
    EXPECT_EQ(p->sub_opt_offinfendp, aCall);
    EXPECT_EQ(movs(p), "12 2");
    EXPECT_EQ(p->sub_opt_movendp, aLoad->off_infptr);
    EXPECT_EQ(p->sub_opt_jsrtopp, aCall->off_infptr);
    EXPECT_EQ(offs(q->sub_opt_offinftopp), "4:2/0 14:2/0");
    EXPECT_EQ(movs(q), "4 14");
}

TEST_F(OTCacheRecordsTest, TheRangesOfARecordInsideAnotherFunctionsStretchAreMergedIntoItsInOffsetOrder) {
    // m (0..0x20 of its piece: a load at 2, its pool's literal at 0x18) holds
    // x, a literal extracted at 0x10, which the arrangement puts in front of
    // it; n follows m.  x's records go between m's, and x is not linked on
    // its own.
    CMPosition pp = piece(0, 0x30, 4);
    SCT_SUB_OPT* p = unit(pp);
    RARNG_SUB* r = pieceRecord(pp, pp);
    group();
    RARNGFNCINF* x = fn(r, RARNGFNC_LITRTBL | RARNGFNC_EXTRACT, 0x10, 4, 0x10);
    RARNGFNCINF* m = fn(r, 0, 0, 0x20, 0);
    RARNGFNCINF* n = fn(r, 0, 0x20, 0x10, 0x20);
    OFFINF_KX *load = rec(INST_MOV, 2), *pool = rec(INST_LITR, 0x18), *extracted = rec(INST_LITR, 0x10),
              *after = rec(INST_MOV, 0x22);
    give(m, {load, pool});
    give(x, {extracted});
    give(n, {after});
    ca_change_tbllink(ot_testPassContext());
    EXPECT_EQ(offs(p->sub_opt_offinftopp), "2:2/0 10:1/0 18:1/0 22:2/0");
    EXPECT_EQ(p->sub_opt_offinfendp, after);
    EXPECT_EQ(list<LITRINF>(p->sub_opt_litrtopp, nullptr, [](const LITRINF* l) { return l->litr_nexttblp; },
                            [](const LITRINF* l) { return l->litr_secoffset; }),
              "10 18");
    EXPECT_EQ(ranges(m)->pOff->pEnd, pool);
    EXPECT_EQ(ranges(x)->pOff->pTop, extracted);
}

TEST_F(OTCacheRecordsTest, TheLoadsAndCallsOfARecordInsideAnotherFunctionsStretchStayInTheChains) {
    // m (0..0x20: loads at 2 and 0x1a, no call, and no range of calls at
    // all) holds y, a record at 0x10 with a load at 0x12 and a call at 0x14:
    // y's loads and calls go between m's in offset order, as its offset
    // records do.
    CMPosition pp = piece(0, 0x20, 4);
    SCT_SUB_OPT* p = unit(pp);
    RARNG_SUB* r = pieceRecord(pp, pp);
    group();
    RARNGFNCINF* m = fn(r, 0, 0, 0x20, 0);
    RARNGFNCINF* y = fn(r, 0, 0x10, 8, 0x10);
    OFFINF_KX *first = rec(INST_MOV, 2), *last = rec(INST_MOV, 0x1a), *load = rec(INST_MOV, 0x12),
              *call = rec(INST_JSR, 0x14);
    give(m, {first, last});
    give(y, {load, call});
    ranges(m)->pJsr = nullptr;
    ca_change_tbllink(ot_testPassContext());
    EXPECT_EQ(offs(p->sub_opt_offinftopp), "2:2/0 12:2/0 14:4/0 1a:2/0");
    EXPECT_EQ(list<MOVINF>(p->sub_opt_movtopp, nullptr, [](const MOVINF* q) { return q->mov_nexttblp; },
                           [](const MOVINF* q) { return q->mov_secoffset; }),
              "2 12 1a");
    EXPECT_EQ(p->sub_opt_movendp, last->off_infptr);
    EXPECT_EQ(p->sub_opt_jsrtopp, call->off_infptr);
    EXPECT_EQ(p->sub_opt_jsrendp, call->off_infptr);
}

TEST_F(OTCacheRecordsTest, RecordsKeepTheirDistanceFromTheFunctionsStartAndFillsFollowTheNewPlace) {
    // f lay at 0x40 of its old piece (records counted from the object piece
    // at 0x10); it ends with a fill record.  The new piece is aligned to 16.
    const struct {
        uint32_t now;
        uint32_t own, behind;
        uint32_t behindGap;
        const char* records;
    } cases[] = {
        {0x16, 0, 0, 0, "16:2/0 20:20/0"},                                   // the fill lands on a boundary
        {0x0c, 0, 0, 0, "c:2/0 16:20/5"},                                    // 6 past one: 10 bytes
        {0x0c, 0, RARNGFNC_ABS_GAP, 0, "c:2/0 16:20/0"},                     // an absolute gap behind
        {0x0c, RARNGFNC_ABS_GAP, RARNGFNC_LITRTBL, 6, "c:2/0 16:20/3"},      // the table's own gap
    };
    for (const auto& c : cases) {
        ca_free_tables(ot_testPassContext());
        sct = nullptr;
        lastGroup = nullptr;
        CMPosition p = piece(0, 0x80, 4), q = piece(0x80, 0x80, 16);
        unit(p, 0x10);
        SCT_SUB_OPT* n = unit(q);
        RARNG_SUB* r = pieceRecord(p, q, 4, 0x10);
        RARNGFNCINF* f = fn(r, c.own, 0x40, 0xa, c.now);
        RARNGFNCINF* b = fn(r, c.behind, 0x50, 4, 0x40);
        b->rarngfnc_fwd_gap_size = c.behindGap;
        give(f, {rec(INST_MOV, 0x30), rec(INST_ALIGN, 0x3a, 3)});
        ca_update_OFFINF_KX_Offset(f);
        EXPECT_EQ(offs(ranges(f)->pOff), c.records) << c.now << " " << c.own << " " << c.behind;
        const auto* top = static_cast<const OFFINF_KX*>(ranges(f)->pOff->pTop);
        EXPECT_EQ(top->secsub_posp, n->sub_opt_obsecsub_posp);
        EXPECT_EQ(top->obsecsub_posp, n->sub_opt_obobsub_posp);
    }
    // The load, call and literal records of a function and a table move by
    // the same rule; a copied table is left for its own step.
    CMPosition p = piece(0x100, 0x40, 4), q = piece(0x140, 0x40, 4);
    unit(p);
    unit(q);
    RARNG_SUB* r = pieceRecord(p, q);
    group();
    RARNGFNCINF* f = fn(r, 0, 0x10, 8, 0x20);
    RARNGFNCINF* t = fn(r, RARNGFNC_LITRTBL, 0x18, 4, 0x28);
    RARNGFNCINF* c = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x30, 4, 0x30);
    give(f, {rec(INST_MOV, 0x10), rec(INST_JSR, 0x14)});
    give(t, {rec(INST_LITR, 0x18)});
    give(c, {rec(INST_LITR, 0x30)});
    for (RARNGFNCINF* x : {f, t, c}) {
        if (!(x->inf & RARNGFNC_LITRTBL)) {
            ca_update_MOVINF_Offset(x);
            ca_update_JSRINF_Offset(x);
        } else {
            ca_update_LITRINF_Offset(ot_testPassContext(), x);
        }
        ca_update_OFFINF_KX_Offset(x);
    }
    EXPECT_EQ(movs(ranges(f)->pMov), "20");
    EXPECT_EQ(jsrs(ranges(f)->pJsr), "24");
    EXPECT_EQ(offs(ranges(f)->pOff), "20:2/0 24:4/0");
    EXPECT_EQ(ltrs(ranges(t)->pLtr), "28");
    EXPECT_EQ(ltrs(ranges(c)->pLtr), "30");
    EXPECT_EQ(offs(ranges(c)->pOff), "30:1/0");
}

TEST_F(OTCacheRecordsTest, TheRebasingRefusesRecordsItCannotPlace) {
    CMPosition p = piece(0, 0x80, 4), q = piece(0x80, 0x80, 4), bare = piece(0x100, 0x80, 4);
    unit(p, 0x10);
    SCT_SUB_OPT* n = unit(q);
    RARNG_SUB* r = pieceRecord(p, q, 4, 0x10);
    RARNGFNCINF* low = fn(r, 0, 0x8, 4, 0);  // begins in front of its object piece
    give(low, {rec(INST_MOV, 0)});
    expectInternal([&] { ca_update_MOVINF_Offset(low); }, "8842", "Illegal RARNGFNCINF->rarngfnc_rarngsub_tblp->rang_org_obs_off");
    expectInternal([&] { ca_update_JSRINF_Offset(low); }, "8844", "ca_update_JSRINF_Offset");
    expectInternal([&] { ca_update_LITRINF_Offset(ot_testPassContext(), low); }, "8847", "ca_update_LITRINF_Offset");
    expectInternal([&] { ca_update_OFFINF_KX_Offset(low); }, "8834", "ca_update_OFFINF_KX_Offset");
    // A 4-byte literal that would land 2 past a word; a gap literal may.
    RARNGFNCINF* t = fn(r, RARNGFNC_LITRTBL, 0x20, 6, 0x12);
    give(t, {rec(INST_LITR, 0x12, 0, true), rec(INST_LITR, 0x14)});
    expectInternal([&] { ca_update_LITRINF_Offset(ot_testPassContext(), t); }, "8831",
                   "The position of the new literal doesn't become the boundary coordination of 4 bytes.");
    RARNGFNCINF* odd = fn(r, RARNGFNC_LITRTBL, 0x22, 4, 0x20);
    give(odd, {rec(INST_LITR, 0x12)});
    expectInternal([&] { ca_update_LITRINF_Offset(ot_testPassContext(), odd); }, "8831",
                   "The position of the old literal doesn't become the boundary coordination of 4 bytes.");
    // A new piece without an optimizer record, and one whose record misses
    // its section piece.
    RARNG_SUB* lost = pieceRecord(p, bare, 4, 0x10);
    RARNGFNCINF* g = fn(lost, 0, 0x20, 4, 0);
    give(g, {rec(INST_MOV, 0x10)});
    expectInternal([&] { ca_update_OFFINF_KX_Offset(g); }, "8832", "Illegal to not make sct_sub_opt table");
    n->sub_opt_obsecsub_posp = nullptr;
    RARNGFNCINF* h = fn(r, 0, 0x20, 4, 0);
    give(h, {rec(INST_MOV, 0x10)});
    expectInternal([&] { ca_update_OFFINF_KX_Offset(h); }, "8832", "Pointer to OBSecSub on sct_sub_opt table is illegal NULL");
    r->sub_newpos = nullptr;
    expectInternal([&] { ca_update_OFFINF_KX_Offset(h); }, "8874", "SUB_AT");
}

TEST_F(OTCacheRecordsTest, AMovedLiteralTableGetsTheFillInFrontOfItAsAGapLiteralOrAnAlignmentRecord) {
    const struct {
        uint32_t align;       // of the section
        uint32_t gap;         // the fill in front of the table now
        bool hadGap;          // a gap literal was in front of it before
        bool behindTable;     // the record in front is a literal table ending at the fill
        const char* records;  // the table's offset records
        const char* literals;
    } cases[] = {
        {4, 2, false, false, "1e:1/2 20:1/0", "1e 20"},   // a gap literal, first in both ranges
        {16, 6, false, false, "1a:20/3 20:1/0", "20"},    // an alignment record
        {16, 2, false, true, "1e:1/2 20:1/0", "1e 20"},   // behind a table: a gap literal
        {4, 0, true, false, "20:1/0", "20"},              // the old gap literal goes
        {16, 6, true, false, "1a:20/3 20:1/0", "20"},     // replaced by an alignment record
        {4, 2, true, false, "1e:1/0 20:1/0", "1e 20"},    // it still fits
        {4, 0, false, false, "20:1/0", "20"},             // no fill, nothing to do
    };
    for (const auto& c : cases) {
        ca_free_tables(ot_testPassContext());
        sct = nullptr;
        lastGroup = nullptr;
        CMPosition p = piece(0, 0x40, 4);
        unit(p);
        RARNG_SUB* r = pieceRecord(p, p, c.align);
        RARNGFNCINF* front = fn(r, c.behindTable ? uint32_t{RARNGFNC_LITRTBL} : 0u, 0, 0x1a, 0);
        front->rarngfnc_size = c.behindTable ? 4 : 0x1a;
        front->rarngfnc_offset = c.behindTable ? 0x1a : 0;
        give(front, {});
        RARNGFNCINF* t = fn(r, RARNGFNC_LITRTBL, 0x30, 4, 0x20);
        t->rarngfnc_fwd_gap_size = c.gap;
        OFFINF_KX* g = c.hadGap ? rec(INST_LITR, 0x1e, 0, true) : nullptr;
        if (g) {
            t->gapp = g;
            give(t, {g, rec(INST_LITR, 0x20)});
        } else {
            give(t, {rec(INST_LITR, 0x20)});
        }
        ca_update_Gap_Literal_Operation_control(ot_testPassContext());
        EXPECT_EQ(offs(ranges(t)->pOff), c.records) << c.align << " " << c.gap << " " << c.hadGap;
        EXPECT_EQ(ltrs(ranges(t)->pLtr), c.literals) << c.align << " " << c.gap << " " << c.hadGap;
        const auto* made = static_cast<const OFFINF_KX*>(ranges(t)->pOff->pTop);
        if (c.gap != 0 && !(c.hadGap && c.gap == 2)) {
            EXPECT_EQ(made->secsub_posp, p);
        }
        if (c.hadGap && c.gap != 2) {
            EXPECT_EQ(t->gapp, nullptr);  // the table names no released record
        }
    }
    // A range with one end only stops the step.
    RARNGFNCINF* t = lastFunction;
    ranges(t)->pMov->pTop = ranges(t)->pOff->pTop;
    expectInternal([] { ca_update_Gap_Literal_Operation_control(ot_testPassContext()); }, "8839",
                   "The head of MOVINF and the condition of the end are illegal.");
    ranges(t)->pMov->pTop = nullptr;
    std::free(ranges(t)->pLtr);
    ranges(t)->pLtr = nullptr;
    expectInternal([] { ca_update_Gap_Literal_Operation_control(ot_testPassContext()); }, "8839",
                   "Pointer to CASTOSEINF table is illegal NULL");
}

TEST_F(OTCacheRecordsTest, ACopiedLiteralTakesTheLoadsOfItsOwnPieceInOffsetOrder) {
    // The literal at 0x18 of piece P is loaded at 4 (code that stayed in P)
    // and at 8 and 0xc (code now in Q); its copy lies at 0x30 of Q, behind
    // the fill that the gap step put in front of it at 0x2c.
    for (bool low : {false, true}) {
        ca_free_tables(ot_testPassContext());
        sct = nullptr;
        lastGroup = nullptr;
        CMPosition p = piece(0, 0x40, 4), q = piece(0x40, 0x40, 4);
        unit(p);
        SCT_SUB_OPT* n = unit(q);
        RARNG_SUB* r = pieceRecord(q, q);
        OFFINF_KX *stay = rec(INST_MOV, 4), *a = rec(INST_MOV, 8), *b = rec(INST_MOV, 0xc), *o = rec(INST_LITR, 0x18);
        stay->secsub_posp = o->secsub_posp = p;
        a->secsub_posp = b->secsub_posp = q;
        if (low) o->off_relflg = OFFKX_DBL_LOW;
        loads(o, {stay, a, b});
        RARNGFNCINF* c = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x18, 4, 0x30);
        c->litr_tblp = o;
        give(c, {rec(INST_ALIGN, 0x2c, 2)});
        ca_update_Create_Literal_Operation(c);
        EXPECT_EQ(offs(ranges(c)->pOff), "2c:20/2 30:1/0");
        EXPECT_EQ(ltrs(ranges(c)->pLtr), "30");
        auto* no = static_cast<OFFINF_KX*>(ranges(c)->pOff->pEnd);
        const auto* nl = static_cast<const LITRINF*>(no->off_infptr);
        const auto* ol = static_cast<const LITRINF*>(o->off_infptr);
        EXPECT_EQ(no->secsub_posp, q);
        EXPECT_EQ(no->objfil_posp, n->sub_opt_objfil_posp);
        EXPECT_EQ(ol->litr_refcnt, low ? 3 : 1);
        EXPECT_EQ(nl->litr_refcnt, low ? 0 : 2);
        ASSERT_TRUE(nl->litr_movoffp && nl->litr_movoffp->next);
        EXPECT_EQ(nl->litr_movoffp->offinfp, a);
        EXPECT_EQ(nl->litr_movoffp->next->offinfp, b);
        EXPECT_EQ(ol->litr_movoffp->offinfp, stay);
        EXPECT_EQ(ol->litr_movoffp->next, nullptr);
        EXPECT_EQ(static_cast<MOVINF*>(a->off_infptr)->mov_litroffp, no);
        EXPECT_EQ(static_cast<MOVINF*>(stay->off_infptr)->mov_litroffp, o);
    }
    // A copy behind code of its own ends in front of its trailing fill.
    RARNGFNCINF* c = lastFunction;
    auto* nl2 = oc_make<LITRINF>();
    OFFINF_KX* n2 = rec(INST_LITR, 0x34);
    n2->off_infptr = nl2;
    give(c, {rec(INST_ALIGN, 0x2c, 2), rec(INST_LITR, 0x30), rec(INST_ALIGN, 0x38, 4)});
    ca_update_Add_Chain_Litr_Off_Ptr(c, nl2, n2);
    EXPECT_EQ(offs(ranges(c)->pOff), "2c:20/2 30:1/0 34:1/0 38:20/4");
    // The loads that stay, a reference that is no load, a load that loads
    // another literal.
    CMPosition p = piece(0x80, 0x40, 4);
    OFFINF_KX *o = rec(INST_LITR, 0), *m = rec(INST_MOV, 4), *n = rec(INST_LITR, 0);
    o->secsub_posp = m->secsub_posp = p;
    n->secsub_posp = piece(0xc0, 0x40, 4);
    loads(o, {m});
    expectInternal([&] { ca_update_OFFINF2_MOVE(o, n); }, "8834",
                   "There was not a copy of the OFFINF2(OFFINF_KX) table at all.");
    // A copy in its literal's own piece whose loads all reach the literal
    // serves none of them: it takes none, and the link goes on.
    ca_update_OFFINF2_MOVE(o, n, [](const OFFINF_KX*) { return false; });
    EXPECT_EQ(static_cast<LITRINF*>(n->off_infptr)->litr_movoffp, nullptr);
    EXPECT_EQ(static_cast<LITRINF*>(o->off_infptr)->litr_movoffp->offinfp, m);
    m->secsub_posp = n->secsub_posp;
    static_cast<MOVINF*>(m->off_infptr)->mov_litroffp = n;
    expectInternal([&] { ca_update_OFFINF2_MOVE(o, n); }, "8833", "The chain from MOVINF to OFFINF_KX(LITR) is unjust.");
    OFFINF_KX *o2 = rec(INST_LITR, 0), *j = rec(INST_JSR, 4), *n3 = rec(INST_LITR, 0);
    o2->secsub_posp = p;
    j->secsub_posp = n3->secsub_posp = n->secsub_posp;
    auto* cell = oc_make<OFFINF_CELL>();
    cell->offinfp = j;
    static_cast<LITRINF*>(o2->off_infptr)->litr_movoffp = cell;
    static_cast<LITRINF*>(o2->off_infptr)->litr_refcnt = 1;
    static_cast<LITRINF*>(n3->off_infptr)->litr_refcnt = 1;
    expectInternal([&] { ca_update_OFFINF2_MOVE(o2, n3); }, "8849",
                   "The contents of New_LITRINF(litr_movoffp)existed already.");
    static_cast<LITRINF*>(n3->off_infptr)->litr_refcnt = 0;
    expectInternal([&] { ca_update_OFFINF2_MOVE(o2, n3); }, "8833", "Illegal : It is by INST_MOV that a chain is done.");
}

TEST_F(OTCacheRecordsTest, ACopiedAddressConstantGetsARelocationLikeTheOriginals) {
    // The original at 0x18 of P with its relocation; the copy of it at 0x30
    // of Q behind a gap literal, and a copy of a plain constant at 0x38.
    OBRelocationList relocations;
    ot_testTables().m_relocations = &relocations;
    CMPosition p = piece(0, 0x40, 4), q = piece(0x40, 0x40, 4);
    unit(p);
    unit(q);
    CMListNode module{nullptr, nullptr, nullptr};
    SUB_AT(p)->m_module = SUB_AT(q)->m_module = &module;
    CMListNode target{nullptr, nullptr, nullptr};
    OBRelocationTerm term;
    term.m_symbol = &target;
    term.m_type = 1;
    term.m_addend = 4;
    term.m_offset = 0x18;
    ASSERT_EQ(relocations.add(p, &term, 1), 0u);
    auto* opt = oc_make<REL_OPT>();
    opt->rel_opt_accinf = 0x12;
    relocations.setOptimizeInfo(0, opt);
    const OCRelPos original = relocations.slotAt(0) + 1;
    opt->rel_srchtbl_posp = original;
    RARNG_SUB* r = pieceRecord(q, q);
    RARNGFNCINF* c = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x18, 4, 0x30);
    OFFINF_KX* copy = rec(INST_LITR, 0x30);
    static_cast<LITRINF*>(copy->off_infptr)->litr_reltbl_posp = original;
    give(c, {rec(INST_LITR, 0x2e, 0, true), copy});
    RARNGFNCINF* plain = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x1c, 4, 0x38);
    give(plain, {rec(INST_LITR, 0x38)});
    ca_make_CpyLtrInf(ot_testPassContext());
    ASSERT_EQ(relocations.getCount(), 2u);
    const OCRelPos made = static_cast<LITRINF*>(copy->off_infptr)->litr_reltbl_posp;
    ASSERT_NE(made, original);
    const uint32_t at = oc_relIndex(ot_testPassContext(), made);
    const OBRelocation n = relocations.get(at);
    EXPECT_EQ(n.piece(), q);
    EXPECT_EQ(n.offset(), 0x30u);
    EXPECT_EQ(n.term(0).m_symbol, &target);
    EXPECT_EQ(n.term(0).m_type, 1);
    EXPECT_EQ(n.term(0).m_addend, 4);
    EXPECT_EQ(relocations.getInstructionTop(at), OBRelocationList::NO_INSTRUCTION_TOP);
    const REL_OPT* now = oc_getRelOpt(relocations, made);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->rel_opt_accinf, 0x12u);
    EXPECT_EQ(now->rel_srchtbl_posp, made);
    EXPECT_EQ(oc_getRelOpt(relocations, original)->rel_srchtbl_posp, original);
    // A copy whose relocation already stands at its place (as the cut lays
    // one with its copy) gets no second one.
    ca_make_CpyLtrInf(ot_testPassContext());
    EXPECT_EQ(relocations.getCount(), 2u);
    EXPECT_EQ(static_cast<LITRINF*>(copy->off_infptr)->litr_reltbl_posp, made);
    oc_freeRecordData(relocations);
}

TEST_F(OTCacheRecordsTest, BranchDisplacementsFollowTheirTargetsUpToTheirReach) {
    CMPosition p = piece(0, 0x2000, 4);
    SCT_SUB_OPT* s = unit(p, 0x10);
    const struct {
        uint32_t kind;
        uint32_t at;      // of the branch in the object piece
        uint32_t target;  // the symbol's value in the piece
        int16_t disp;     // stored, or 0x7777 when the link must stop
    } cases[] = {
        {JSR_BSR, 0, 0x1012, 2047},                                // exactly 4094 bytes on
        {JSR_BRA | JSR_FUNCTION_CALL, 0x1000, 0x14, -2048},        // 4096 bytes back
        {JSR_BT, 0, 0x100, 5},                                     // not written here
        {JSR_BSR, 0, 0x1014, 0x7777},                              // 4096 bytes on: too far
    };
    for (const auto& c : cases) {
        CMPosition t = model.m_symbols.insertBeforeSymbol(nullptr, "t", 0x12, nullptr, p, false);
        OBSymbolList::at(t)->m_value = c.target;
        OBSymbolList::at(t)->m_sectionIndex = 1;
        OFFINF_KX* q = rec(INST_JSR, c.at);
        auto* j = static_cast<JSRINF*>(q->off_infptr);
        j->jsr_kind = c.kind;
        j->jsr_symtbl_posp = t;
        j->jsr_disp = 5;
        s->sub_opt_offinftopp = q;
        if (c.disp == 0x7777) {
            expectInternal([] { ca_update_offset_disp_all(ot_testPassContext()); }, "8841",
                           "BRA/BSR Displacement limit Over!");
            continue;
        }
        ca_update_offset_disp_all(ot_testPassContext());
        EXPECT_EQ(j->jsr_disp, c.disp) << c.kind << " " << c.target;
    }
    s->sub_opt_offinftopp->off_infptr = nullptr;
    expectInternal([&] { ca_update_offset_disp(ot_testPassContext(), s); }, "8840", "OFFINF_KX->off_infptr is NULL");
}

TEST_F(OTCacheRecordsTest, ThePipelineRelinksAPieceWhoseFunctionsChangedPlaces) {
    // f1 (0..0x10: a load, a deleted record, a call) and f2 (0x10..0x20: a
    // load of the literal in its pool at 0x1c, fill in front of the pool)
    // change places inside their piece.
    CMPosition p = piece(0, 0x20, 4);
    SCT_SUB_OPT* s = unit(p);
    RARNG_SUB* r = pieceRecord(p, p);
    OFFINF_KX* dead = rec(INST_MOV, 4);
    dead->off_inf = DEL_ON;
    OFFINF_KX* literal = rec(INST_LITR, 0x1c);
    OFFINF_KX* load = rec(INST_MOV, 0x10);
    chains(s, {rec(INST_MOV, 2), dead, rec(INST_JSR, 6), load, rec(INST_ALIGN, 0x1a, 1), literal});
    loads(literal, {load});
    group();
    RARNGFNCINF* f2 = fn(r, 0, 0x10, 0xa, 0);
    RARNGFNCINF* pool = fn(r, RARNGFNC_LITRTBL, 0x1c, 4, 0xc);
    group();
    RARNGFNCINF* f1 = fn(r, 0, 0, 0x10, 0x10);
    name(f1, "f1");
    name(f2, "f2");
    pool->rarngfnc_fwd_gap_size = 2;  // it now follows f2's end at 0xa
    ca_update_Offinf(ot_testPassContext());
    // f2's fill went with the cut; the pool got a gap literal in front.
    EXPECT_EQ(offs(s->sub_opt_offinftopp), "0:2/0 a:1/2 c:1/0 12:2/0 16:4/0");
    EXPECT_EQ(offs(s->sub_opt_offinfendp), "16:4/0");
    EXPECT_EQ(list<MOVINF>(s->sub_opt_movtopp, nullptr, [](const MOVINF* m) { return m->mov_nexttblp; },
                           [](const MOVINF* m) { return m->mov_secoffset; }),
              "0 12");
    EXPECT_EQ(ltrs(ranges(pool)->pLtr), "a c");
    EXPECT_EQ(static_cast<MOVINF*>(load->off_infptr)->mov_litroffp, literal);
}
}  // namespace

namespace {
TEST_F(OTCacheRecordsTest, ThePipelineOverTheLinkLeavesTheRecordsOfAPieceWhoseFunctionsStayWhereTheyLay) {
    // Three pieces: in the first and the third f (0..0x10, a load at 2) and
    // g (0x10..0x20, a load at 0x14) changed places; the second is as a cut
    // leaves the piece it made (its record marked as the cut marks it, which
    // the entry test takes), its functions where they lay: f1 (0..0x10: a
    // load, a deleted record, a conditional branch) and g1 (0x12..0x20, a
    // load at 0x14), with the fill between them (at 0x10) in no function's
    // range.  The pipeline runs over the whole link: the second piece's
    // records stay as they are (the cut would release the fill's record,
    // which nothing makes again), but for the deleted one, which the
    // link's deletion sweep takes.  Its records count from the start of its
    // code, which lies at the start of its piece or further in (obs: the
    // functions' old offsets count from the piece, their new ones from the
    // code).  Where its code went to another piece (a division), the same
    // records are that piece's, at the same places, save the fill's, which
    // no function's range held.
    const struct {
        uint32_t obs;
        bool elsewhere;
    } cases[] = {{0, false}, {0x40, false}, {0, true}};
    for (const auto& c : cases) {
        const uint32_t obs = c.obs;
        SCOPED_TRACE(testing::Message() << obs << " " << c.elsewhere);
        TearDown();
        SetUp();
        sct = nullptr;
        lastGroup = nullptr;
        RARNG_SUB* pieces[3];
        SCT_SUB_OPT* units[3];
        const char* names[3][2] = {{"f0", "g0"}, {"f1", "g1"}, {"f2", "g2"}};
        std::vector<const void*> kept;
        SCT_SUB_OPT* moved = nullptr;
        for (int k = 0; k < 3; ++k) {
            CMPosition p = piece(0x80 * k, k == 1 ? 0x20 + obs : 0x20, 4);
            units[k] = unit(p);
            CMPosition to = p;
            if (k == 1 && c.elsewhere) {
                to = piece(0x200, 0x20, 4);
                moved = unit(to);
            }
            pieces[k] = pieceRecord(p, to, 4, k == 1 ? obs : 0);
            group();
            if (k == 1) {
                pieces[k]->rang_sub_inf = RANG_SUB_NEWTBL | RANG_SUB_UPDATE | RANG_SUB_MODIFY;
                OFFINF_KX* dead = rec(INST_MOV, 4);
                dead->off_inf = DEL_ON;
                const std::vector<OFFINF_KX*> records = {rec(INST_MOV, 2), dead, rec(INST_JSR, 8),
                                                         rec(INST_ALIGN, 0x10, 1), rec(INST_MOV, 0x14)};
                chains(units[k], records);
                for (const OFFINF_KX* q : records)
                    if (q != dead) kept.push_back(q);
                name(fn(pieces[k], 0, obs, 0x10, 0), names[k][0]);
                name(fn(pieces[k], 0, obs + 0x12, 0xe, 0x12), names[k][1]);
                continue;
            }
            chains(units[k], {rec(INST_MOV, 2), rec(INST_MOV, 0x14)});
            name(fn(pieces[k], 0, 0x10, 0x10, 0), names[k][1]);
            name(fn(pieces[k], 0, 0, 0x10, 0x10), names[k][0]);
        }
        auto [printed, stopped] = runCaptured([] { ca_update_Offinf(ot_testPassContext()); });
        ASSERT_FALSE(stopped) << printed;
        EXPECT_EQ(offs(units[0]->sub_opt_offinftopp), "4:2/0 12:2/0");
        SCT_SUB_OPT* holder = c.elsewhere ? moved : units[1];
        if (c.elsewhere) {
            EXPECT_EQ(units[1]->sub_opt_offinftopp, nullptr);
            kept.erase(kept.begin() + 2);
        }
        EXPECT_EQ(offs(holder->sub_opt_offinftopp), c.elsewhere ? "2:2/0 8:4/0 14:2/0" : "2:2/0 8:4/0 10:20/1 14:2/0");
        std::vector<const void*> now;
        for (const OFFINF_KX* q = holder->sub_opt_offinftopp; q; q = q->next) now.push_back(q);
        EXPECT_EQ(now, kept);  // the same records, none made anew
        EXPECT_EQ(holder->sub_opt_offinfendp, kept.back());
        EXPECT_EQ(list<MOVINF>(holder->sub_opt_movtopp, nullptr, [](const MOVINF* m) { return m->mov_nexttblp; },
                               [](const MOVINF* m) { return m->mov_secoffset; }),
                  "2 14");
        EXPECT_EQ(offs(units[2]->sub_opt_offinftopp), "4:2/0 12:2/0");
    }
}

TEST_F(OTCacheRecordsTest, APieceWhoseFunctionsChangedPlacesIsTakenWhereThePipelineMovesItsRecordsAsItsBlocks) {
    // A piece at 0x40 of its section: f1 (0..0x10: a load, a call, fill at
    // 0xe) and f2 (0x10..0x1c: a load of the literal of its table T at 0x1c)
    // change places; the offsets are the section's, as the move leaves them.
    // Arranged out of their places, f1's group comes first though f1 now
    // lies behind f2: the chains still follow the new places.  Where f1's
    // call is a BSR to f2, its displacement changes with the move: the
    // pipeline's last step, run once the symbols moved, writes the one the
    // placement gives (f2 at 0, the call at 0x16: (0 - 0x16 - 4) / 2).
    const struct {
        const char* name;
        bool looseLiteral;  // a literal at 0x1a that no table holds
        uint32_t tableGap;  // the fill the table would need in front of it
        bool f1First;       // f1's group in front of f2's
        bool call;          // f1's call a BSR to f2 (else a conditional branch)
        bool copy;          // a copy of T's literal the literal steps left on it
        bool room;          // f1's load at 2 loads T's literal too, through a copy behind f1
        bool pad;           // T's gap literal at 0x1a goes with it, the arrangement reckoning no gap
        bool taken;
        const char* records;
        int16_t branch = 0;  // f1's branch at 6 reaches this far (in halfwords), 0 for none
        uint32_t branchKind = JSR_BT;  // its kind, naming no symbol
    } cases[] = {
        {"moved", false, 0, false, false, false, false, false, true, "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1"},
        {"arranged out of their places", false, 0, true, false, false, false, false, true,
         "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1"},
        {"a call whose displacement changes", false, 0, false, true, false, false, false, true,
         "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1"},
        {"a copy standing on its literal", false, 0, false, false, true, false, false, true,
         "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1"},
        {"a copy in the room behind its load's function", false, 0, false, false, false, true, false, true,
         "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1 20:1/0"},
        {"a gap literal going with its table", false, 0, false, false, false, false, true, true,
         "0:2/0 a:1/0 c:1/0 12:2/0 16:4/0 1e:20/1"},
        {"a record in no range", true, 0, false, false, false, false, false, false,
         "2:2/0 6:4/0 e:20/1 10:2/0 1a:1/0 1c:1/0"},
        {"a gap to make", false, 2, false, false, false, false, false, false, "2:2/0 6:4/0 e:20/1 10:2/0 1c:1/0"},
        // A BT the displacement step does not write: one kept inside f1
        // moves with it; one into f2 would keep a displacement its move
        // made stale.
        {"a conditional branch inside its block", false, 0, false, false, false, false, false, true,
         "0:2/0 c:1/0 12:2/0 16:4/0 1e:20/1", 2},
        {"a conditional branch into another block", false, 0, false, false, false, false, false, false,
         "2:2/0 6:4/0 e:20/1 10:2/0 1c:1/0", 3},
        {"a BRA naming no symbol into another block", false, 0, false, false, false, false, false, false,
         "2:2/0 6:4/0 e:20/1 10:2/0 1c:1/0", 5, JSR_BRA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ca_free_tables(ot_testPassContext());
        sct = nullptr;
        lastGroup = nullptr;
        CMPosition p = piece(0x40, 0x20, 4);
        SCT_SUB_OPT* s = unit(p);
        RARNG_SUB* r = pieceRecord(p, p);
        r->rang_sub_off = 0x40;
        r->rang_sub_org_size = 0x20;
        r->rang_sub_inf = RANG_SUB_UPDATE | RANG_SUB_MODIFY;
        OFFINF_KX *load = rec(INST_MOV, 0x10), *literal = rec(INST_LITR, 0x1c), *call = rec(INST_JSR, 6),
                  *far = rec(INST_MOV, 2);
        std::vector<OFFINF_KX*> records = {far, call, rec(INST_ALIGN, 0xe, 1), load};
        OFFINF_KX* gap = c.looseLiteral || c.pad ? rec(INST_LITR, 0x1a, 0, true) : nullptr;
        if (gap) records.push_back(gap);
        records.push_back(literal);
        chains(s, records);
        loads(literal, c.room ? std::vector<OFFINF_KX*>{far, load} : std::vector<OFFINF_KX*>{load});
        auto* first = oc_make<BASEBLK>();
        auto* second = oc_make<BASEBLK>();
        *first = BASEBLK{p, 0, 0x10, 0, second};
        *second = BASEBLK{p, 0x10, 0x1c, 0, nullptr};
        s->sub_opt_baseblktopp = first;
        RARNGFNCINF* f1 = nullptr;
        if (c.f1First) {
            group();
            f1 = fn(r, 0, 0, 0x10, 0x50);
        }
        group();
        RARNGFNCINF* f2 = fn(r, 0, 0x10, c.looseLiteral || c.pad ? 0xa : 0xc, 0x40);
        RARNGFNCINF* table = fn(r, RARNGFNC_LITRTBL, 0x1c, 4, 0x4c);
        table->rarngfnc_fwd_gap_size = c.tableGap;
        // The copy goes with the table: its bytes are the literal's, whose
        // records serve its loads; it gets none of its own.
        RARNGFNCINF* copy = c.copy ? fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x1c, 4, 0x4c) : nullptr;
        if (copy) copy->litr_tblp = literal;
        if (!c.f1First) {
            group();
            f1 = fn(r, 0, 0, 0x10, 0x50);
        }
        // The copy of T's literal the move laid in the room behind f1 (at
        // 0x20 of the piece: f1's load at 0x12 no longer reaches T at 0xc),
        // tied as a copy record loaded by f1.
        RARNGFNCINF* room = c.room ? fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0x1c, 4, 0x60) : nullptr;
        if (room) {
            room->litr_tblp = literal;
            auto* user = oc_make<CALinkNode>();
            user->function = f1;
            room->ltrtofnc_tblp = user;
        }
        name(f1, "f1");
        name(f2, "f2");
        auto* branch = static_cast<JSRINF*>(call->off_infptr);
        if (c.call) {
            branch->jsr_kind = JSR_BSR;
            branch->jsr_symtbl_posp = f2->symtbl_posp;
            branch->jsr_disp = 3;  // f2 at 0x10, the call at 6
        } else if (c.branch) {
            branch->jsr_kind = c.branchKind;
            branch->jsr_disp = c.branch;
        }
        // The symbols still hold the places before the pass.
        OBSymbolList::at(f2->symtbl_posp)->m_value = 0x10;
        // The layout of the move: f2's block (0x10..0x20) at 0, f1's
        // (0..0x10) at 0x10.
        caplace::CAPieceInfo layout;
        layout.size = 0x20;
        layout.blocks = {{f1, 0, 0x10, 2, 0x10, 0}, {f2, 0x10, 0x20, 2, 0, 0}};
        if (c.pad) {
            table->gapp = gap;
            caplace::keepGapLiterals(ot_testPassContext(), r, layout);
            EXPECT_EQ(table->rarngfnc_fwd_gap_size, 2u);
        }
        const std::string before = offs(s->sub_opt_offinftopp);
        EXPECT_EQ(caplace::pipelineTakes(ot_testPassContext(), r, layout), c.taken);
        // The placement's check leaves the records as it found them, the
        // offsets the section's, and names no piece for the pipeline to pass
        // over.
        EXPECT_EQ(branch->jsr_disp, c.call ? 3 : c.branch);
        EXPECT_EQ(offs(s->sub_opt_offinftopp), before);
        EXPECT_EQ(f1->rarngfnc_offset, 0x50u);
        EXPECT_EQ(table->rarngfnc_offset, 0x4cu);
        EXPECT_TRUE(ot_testPassContext().cache.piecesInPlace.empty());
        // Taken or not, the check stores no ranges: the pipeline stores
        // them when it runs.
        for (const RARNGFNCINF* f : {f1, f2, table}) EXPECT_EQ(f->rarngfnc_stotblp, nullptr) << f->rarngfnc_offset;
        if (!c.taken) {
            EXPECT_EQ(offs(s->sub_opt_offinftopp), c.records);
            continue;
        }
        // As the link runs it: the offsets the piece's, the symbols at the
        // offsets the symbol update gives them, then the pipeline over the
        // whole link, which takes the piece (its functions changed places in
        // it), the displacements last.
        for (RARNGFNCINF* f : {f1, f2, table, copy, room})
            if (f) f->rarngfnc_offset -= r->rang_sub_off;
        OBSymbolList::at(f1->symtbl_posp)->m_value = 0x10;
        OBSymbolList::at(f2->symtbl_posp)->m_value = 0;
        EXPECT_FALSE(ca_find_pieces_in_place(ot_testPassContext()).count(r));
        ca_update_Offinf(ot_testPassContext());
        EXPECT_TRUE(ot_testPassContext().cache.piecesInPlace.empty());
        EXPECT_EQ(offs(s->sub_opt_offinftopp), c.records);
        EXPECT_EQ(branch->jsr_disp, c.call ? -13 : c.branch);
        // The cut released what lay between the functions once.
        EXPECT_TRUE(f1->inf & RARNGFNC_GAPFREED);
        EXPECT_EQ(offs(s->sub_opt_offinfendp), c.room ? "20:1/0" : "1e:20/1");
        EXPECT_EQ(movs(ranges(f2)->pMov), "0");
        EXPECT_EQ(list<MOVINF>(s->sub_opt_movtopp, nullptr, [](const MOVINF* m) { return m->mov_nexttblp; },
                               [](const MOVINF* m) { return m->mov_secoffset; }),
                  "0 12");
        EXPECT_EQ(static_cast<LITRINF*>(s->sub_opt_litrtopp)->litr_secoffset, c.pad ? 0xau : 0xcu);
        EXPECT_EQ(static_cast<MOVINF*>(load->off_infptr)->mov_litroffp, literal);
        EXPECT_EQ(static_cast<LITRINF*>(literal->off_infptr)->litr_refcnt, 1);
        if (room) {
            // The copy's records at its place, its ranges, and f1's load
            // moved to it; f2's load keeps the literal.
            const CASTOSEINF* own = ranges(room)->pOff;
            ASSERT_NE(own->pTop, nullptr);
            auto* made = static_cast<OFFINF_KX*>(own->pTop);
            EXPECT_EQ(own->pEnd, made);
            auto* entry = static_cast<LITRINF*>(made->off_infptr);
            EXPECT_EQ(ranges(room)->pLtr->pTop, entry);
            EXPECT_EQ(entry->litr_secoffset, 0x20u);
            EXPECT_EQ(entry->litr_refcnt, 1);
            ASSERT_NE(entry->litr_movoffp, nullptr);
            EXPECT_EQ(entry->litr_movoffp->offinfp, far);
            EXPECT_EQ(entry->litr_movoffp->next, nullptr);
            EXPECT_EQ(static_cast<MOVINF*>(far->off_infptr)->mov_litroffp, made);
            EXPECT_EQ(static_cast<LITRINF*>(literal->off_infptr)->litr_movoffp->offinfp, load);
            EXPECT_EQ(static_cast<LITRINF*>(literal->off_infptr)->litr_movoffp->next, nullptr);
        }
        if (copy) {
            EXPECT_EQ(copy->rarngfnc_offset, 0xcu);  // the piece's offset, as the pipeline runs
        }
        // The base blocks follow their code.
        ASSERT_EQ(s->sub_opt_baseblktopp, second);
        EXPECT_EQ(second->base_sta_off, 0u);
        EXPECT_EQ(second->base_end_off, 0xcu);
        EXPECT_EQ(second->base_nexttblp, first);
        EXPECT_EQ(first->base_sta_off, 0x10u);
        EXPECT_EQ(first->base_nexttblp, nullptr);
    }
}
}  // namespace

namespace {
TEST_F(OTCacheRecordsTest, APieceTheUpdateLeavesOutKeepsItsChains) {
    // A piece moved and resized whole (bit 0x80): its function holds a range
    // table of its shared constants only, and its chain is not emptied.
    CMPosition p = piece(0, 0x20, 4);
    SCT_SUB_OPT* s = unit(p);
    RARNG_SUB* r = pieceRecord(p, p);
    r->rang_sub_inf = RANG_SUB_UPDATE | 0x80;
    OFFINF_KX* q = rec(INST_MOV, 2);
    chains(s, {q});
    RARNGFNCINF* f = fn(r, 0, 0, 0x20, 0);
    f->rarngfnc_stotblp = oc_make<CASTOINF>();
    ranges(f)->pSconst = oc_make<CASTOSEINF>();
    ca_store_offinf(ot_testPassContext());
    ca_cut_offinf_chain(ot_testPassContext());
    EXPECT_EQ(s->sub_opt_offinftopp, q);
    EXPECT_EQ(static_cast<MOVINF*>(s->sub_opt_movtopp), q->off_infptr);
    EXPECT_EQ(ranges(f)->pOff, nullptr);
}

TEST_F(OTCacheRecordsTest, TheRecordsOfACopiedLiteralNeedItsNewPieceAndItsRanges) {
    CMPosition p = piece(0, 0x40, 4), q = piece(0x40, 0x40, 4), bare = piece(0x80, 0x40, 4);
    unit(p);
    unit(q, 0x10);
    RARNG_SUB* r = pieceRecord(q, q);
    RARNGFNCINF* low = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0, 4, 0x8);  // in front of its object piece
    low->litr_tblp = rec(INST_LITR, 0);
    give(low, {});
    expectInternal([&] { ca_update_Create_Literal_Operation(low); }, "8834",
                   "Illegal OBS Offset!(RARNGFNCINF->rarngfnc_offset)");
    RARNGFNCINF* lost = fn(pieceRecord(p, bare), RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0, 4, 0);
    expectInternal([&] { ca_update_Create_Literal_Operation(lost); }, "8832", "The sct_sub_opt table doesn't exist.");
    // The ranges the copy's records go into.
    RARNGFNCINF* c = fn(r, RARNGFNC_LITRTBL | RARNGFNC_CPLITR, 0, 4, 0x30);
    auto* nl = oc_make<LITRINF>();
    OFFINF_KX* no = rec(INST_LITR, 0x30);
    const struct {
        int change;  // 0 no range table, 1 no pOff, 2 no pLtr, 3 pLtr with one end, 4 pOff with one end
        const char* number;
        const char* text;
    } cases[] = {
        {0, "8838", "Illegal : rarngfnc_stotblp(CASTOINF) is NULL"},
        {1, "8836", "Illegal : CASTOSEINF->pOff is NULL"},
        {2, "8837", "Illegal : CASTOSEOINF->pLtr is NULL"},
        {3, "8837", "Illegal : CASTOSEOINF->pLtr->pTop or pEnd is NULL"},
        {4, "8836", "Illegal : CASTOSEOINF->pOff->pTop or pEnd is NULL"},
    };
    for (const auto& k : cases) {
        give(c, {rec(INST_ALIGN, 0x2c, 2)});
        CASTOINF* t = ranges(c);
        if (k.change == 0) c->rarngfnc_stotblp = nullptr;
        if (k.change == 1) t->pOff = nullptr;
        if (k.change == 2) t->pLtr = nullptr;
        if (k.change == 3) t->pLtr->pTop = nl;
        if (k.change == 4) t->pOff->pEnd = nullptr;
        expectInternal([&] { ca_update_Add_Chain_Litr_Off_Ptr(c, nl, no); }, k.number, k.text);
    }
}
}  // namespace

namespace {
TEST_F(OTCacheRecordsTest, TheRebasingTracesEachRecordsNewAndOldOffset) {
    CMPosition p = piece(0, 0x40, 4), q = piece(0x40, 0x40, 4);
    unit(p);
    unit(q);
    RARNG_SUB* r = pieceRecord(p, q);
    RARNGFNCINF* f = fn(r, 0, 0x10, 8, 0x20);
    name(f, "f");
    give(f, {rec(INST_MOV, 0x10), rec(INST_ALIGN, 0x16, 1)});
    CDCommandExecutor exec;
    CDArgument a;
    a.m_value = "OPT_CACHE=1,OPT_CACHE=293,OPT_CACHE=500,OPT_CACHE=503,LOG=1";
    a.m_fromSubcommand = 1;
    a.m_commandID = CD_CMD_INVESTIGATE;
    CMList added;
    ASSERT_EQ(getCommandByID(CD_CMD_INVESTIGATE)->onStore(a, added), 0);
    auto [printed, ended] = runCaptured([] { ca_renewal_Offset_Control(ot_testPassContext()); });
    ASSERT_FALSE(ended) << printed;
    size_t at = 0;
    for (const char* text : {"vvvvvvvvvvvv ============ ============ ============ ca_renewal_Offset_Control\n",
                             "Original Function Offset in SectionSub: 0x10\n", " ReArgFnc_p->rarngfnc_offset    (0x20) ",
                             "OFFINF_KX_p->off_secoffset New(0x20) <- (0x10)Old OFFINF_KX_p(0xXXXXXXXX)",
                             "INST_ALIGN:Old_off_skip(0x1)===>New_off_skip(0x1) Next_Offset(0x28)\n",
                             "^^^^^^^^^^^^ ============ ============ ============ ca_renewal_Offset_Control\n"}) {
        const size_t found = printed.find(text, at);
        EXPECT_NE(found, std::string::npos) << text << "\n" << printed;
        if (found != std::string::npos) at = found + 1;
    }
    EXPECT_NE(printed.find("MOVINF_p->mov_secoffset New(0x20) <- (0x10)Old MOVINF_p(0xXXXXXXXX)\n"), std::string::npos)
        << printed;
}
}  // namespace

namespace {
TEST_F(OTCacheRecordsTest, TheEdgesOfAFunctionsRanges) {
    // Each case: one function (or literal table) at 0x10 of 8 bytes and the
    // piece's chain around it.
    const struct {
        const char* name;
        bool table;  // a literal table with a gap record
        std::vector<std::pair<uint16_t, uint32_t>> chain;  // kind (0x8001: a gap literal), offset
        const char* off;
        const char* ltr;
    } cases[] = {
        {"an alignment record at its start is not its first", false,
         {{INST_ALIGN, 0x10}, {INST_MOV, 0x12}, {INST_MOV, 0x20}}, "12:2/0", ""},
        {"an empty alignment record at its end is its last, alone too", false, {{INST_ALIGN, 0x18}}, "18:20/0", ""},
        {"a table takes the gap literal in front of it", true, {{0x8001, 0xe}, {INST_LITR, 0x10}}, "e:1/0 10:1/0",
         "e 10"},
        {"not a data literal", true, {{INST_LITR, 0xe}, {INST_LITR, 0x10}}, "10:1/0", "10"},
        {"a literal range of the gap literal alone is empty", true, {{0x8001, 0xe}, {INST_ALIGN, 0x12}}, "e:1/0 12:20/0",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ca_free_tables(ot_testPassContext());
        sct = nullptr;
        lastGroup = nullptr;
        CMPosition p = piece(0, 0x40, 4);
        SCT_SUB_OPT* s = unit(p);
        RARNG_SUB* r = pieceRecord(p, p);
        std::vector<OFFINF_KX*> records;
        for (const auto& e : c.chain) records.push_back(rec(e.first & 0xFF, e.second, 0, e.first & 0x8000));
        chains(s, records);
        RARNGFNCINF* f = fn(r, c.table ? uint32_t{RARNGFNC_LITRTBL} : 0u, 0x10, 8, 0x10);
        if (c.table) f->gapp = records.front();
        ca_store_offinf(ot_testPassContext());
        EXPECT_EQ(offs(ranges(f)->pOff), c.off);
        EXPECT_EQ(ltrs(ranges(f)->pLtr), c.ltr);
    }
}
}  // namespace

namespace {
TEST_F(OTCacheRecordsTest, StepsStopOnARecordWithoutItsPieceOrItsUnit) {
    fn(nullptr, 0, 0, 4, 0);
    expectInternal([] { ca_renewal_Offset_Control(ot_testPassContext()); }, "8803",
                   "The RARNG_SUB table doesn't exist.");
    expectInternal([] { ca_update_Gap_Literal_Operation_control(ot_testPassContext()); }, "8803",
                   "ca_update_Gap_Literal_Operation_control");
    CMPosition p = piece(0, 0x20, 4);
    SCT_SUB_OPT* s = unit(p);
    s->sub_opt_offinftopp = rec(INST_MOV, 0);
    s->sub_opt_objfil_posp = nullptr;
    expectInternal([] { ca_update_offset_disp_all(ot_testPassContext()); }, "8870", "OBF_AT");
    s->sub_opt_inf = SUBINF_FORBID;  // a piece no pass may change is passed over
    auto [printed, ended] = runCaptured([] { ca_update_offset_disp_all(ot_testPassContext()); });
    EXPECT_FALSE(ended) << printed;
}
}  // namespace

// The deletion sweep of marked offset records: a deleted literal takes its
// literal record along, a literal that stays loses the references of deleted
// loads but keeps its count, deleted loads and calls take their records along,
// and alignment records that touch (also once a deleted record between them
// is gone) become one.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "OT/cache/ca_deltbl.h"
#include "OT/setup/oc_records.h"

namespace {
template <class T> T* make() { return static_cast<T*>(std::calloc(1, sizeof(T))); }

struct Chain {
    SCT_SUB_OPT* o = make<SCT_SUB_OPT>();
    ~Chain() {
        for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
            OFFINF_KX* next = r->next;
            if (r->off_inst_kind & INST_LITR) {
                auto* l = static_cast<LITRINF*>(r->off_infptr);
                for (OFFINF_CELL* c = l ? l->litr_movoffp : nullptr; c;) {
                    OFFINF_CELL* n = c->next;
                    std::free(c);
                    c = n;
                }
            }
            if (!(r->off_inst_kind & INST_ALIGN)) std::free(r->off_infptr);
            std::free(r);
            r = next;
        }
        std::free(o);
    }
    OFFINF_KX* add(uint32_t offset, uint16_t kind, bool deleted, uint8_t skip = 0) {
        OFFINF_KX* r = make<OFFINF_KX>();
        r->secoffset = offset;
        r->off_inst_kind = kind;
        r->off_inf = deleted ? DEL_ON : 0;
        r->off_skip = skip;
        if (kind & INST_LITR) {
            auto* l = make<LITRINF>();
            l->litr_secoffset = offset;
            append<LITRINF>(o->sub_opt_litrtopp, o->sub_opt_litrendp, l, &LITRINF::litr_nexttblp);
            r->off_infptr = l;
        } else if (kind & INST_MOV) {
            auto* m = make<MOVINF>();
            m->mov_secoffset = offset;
            append<MOVINF>(o->sub_opt_movtopp, o->sub_opt_movendp, m, &MOVINF::mov_nexttblp);
            r->off_infptr = m;
        } else if (kind & INST_JSR) {
            auto* j = make<JSRINF>();
            j->jsr_secoffset = offset;
            append<JSRINF>(o->sub_opt_jsrtopp, o->sub_opt_jsrendp, j, &JSRINF::jsr_nexttblp);
            r->off_infptr = j;
        }
        (o->sub_opt_offinfendp ? o->sub_opt_offinfendp->next : o->sub_opt_offinftopp) = r;
        o->sub_opt_offinfendp = r;
        return r;
    }
    // A link is a pointer or, a load's, a four-byte one.
    template <class T, class Link> static void append(void*& head, void*& tail, T* e, Link T::*next) {
        if (tail) static_cast<T*>(tail)->*next = e;
        else head = e;
        tail = e;
    }
    static void refer(OFFINF_KX* literal, OFFINF_KX* mov) {
        auto* l = static_cast<LITRINF*>(literal->off_infptr);
        auto* c = make<OFFINF_CELL>();
        c->offinfp = mov;
        c->next = l->litr_movoffp;
        l->litr_movoffp = c;
        ++l->litr_refcnt;
    }
    std::vector<uint32_t> offsets() const {
        std::vector<uint32_t> v;
        for (const OFFINF_KX* r = o->sub_opt_offinftopp; r; r = r->next) v.push_back(r->secoffset);
        return v;
    }
    template <class T, class Link> static std::vector<uint32_t> list(void* head, uint32_t T::*offset, Link T::*next) {
        std::vector<uint32_t> v;
        for (T* e = static_cast<T*>(head); e; e = e->*next) v.push_back(e->*offset);
        return v;
    }
};

using V = std::vector<uint32_t>;

TEST(OTDeltblTest, DeletedRecordsTakeWhatHangsOnThem) {
    Chain c;
    OFFINF_KX* keptMov = c.add(0x00, INST_MOV, false);
    OFFINF_KX* goneMov = c.add(0x02, INST_MOV, true);
    c.add(0x04, INST_JSR, true);
    c.add(0x06, INST_JSR, false);
    OFFINF_KX* kept = c.add(0x08, INST_LITR, false);
    OFFINF_KX* gone = c.add(0x0C, INST_LITR, true);
    Chain::refer(kept, keptMov);
    Chain::refer(kept, goneMov);
    Chain::refer(gone, goneMov);
    ca_deltbl_OFFINF_KX(c.o);
    EXPECT_EQ(c.offsets(), (V{0x00, 0x06, 0x08}));
    EXPECT_EQ(c.o->sub_opt_offinfendp->secoffset, 0x08u);
    EXPECT_EQ(Chain::list<LITRINF>(c.o->sub_opt_litrtopp, &LITRINF::litr_secoffset, &LITRINF::litr_nexttblp),
              (V{0x08}));
    EXPECT_EQ(static_cast<LITRINF*>(c.o->sub_opt_litrendp)->litr_secoffset, 0x08u);
    EXPECT_EQ(Chain::list<MOVINF>(c.o->sub_opt_movtopp, &MOVINF::mov_secoffset, &MOVINF::mov_nexttblp), (V{0x00}));
    EXPECT_EQ(static_cast<MOVINF*>(c.o->sub_opt_movendp)->mov_secoffset, 0x00u);
    EXPECT_EQ(Chain::list<JSRINF>(c.o->sub_opt_jsrtopp, &JSRINF::jsr_secoffset, &JSRINF::jsr_nexttblp), (V{0x06}));
    // the literal that stays keeps only the load that stays, and its count
    auto* l = static_cast<LITRINF*>(kept->off_infptr);
    ASSERT_NE(l->litr_movoffp, nullptr);
    EXPECT_EQ(l->litr_movoffp->offinfp, keptMov);
    EXPECT_EQ(l->litr_movoffp->next, nullptr);
    EXPECT_EQ(l->litr_refcnt, 2);
}

// The literal, load and jump lists lose their deleted records wherever they
// stand, their tails staying on the last record left.
TEST(OTDeltblTest, TheListsLoseTheirDeletedRecordsWhereverTheyStand) {
    struct Case {
        const char* name;
        std::vector<bool> deleted;  // of the loads, jumps and literals at 0x10 * k
    } cases[] = {
        {"none", {false, false, false, false}},  {"the first", {true, false, false, false}},
        {"the last", {false, false, false, true}}, {"every other", {true, false, true, false}},
        {"two in a row", {false, true, true, false}}, {"all", {true, true, true, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        V movs, jsrs, litrs;
        for (uint32_t i = 0; i < k.deleted.size(); ++i) {
            c.add(0x10 * i, INST_MOV, k.deleted[i]);
            c.add(0x10 * i + 4, INST_JSR, k.deleted[i]);
            c.add(0x10 * i + 8, INST_LITR, k.deleted[i]);
            if (!k.deleted[i]) {
                movs.push_back(0x10 * i);
                jsrs.push_back(0x10 * i + 4);
                litrs.push_back(0x10 * i + 8);
            }
        }
        ca_deltbl_OFFINF_KX(c.o);
        EXPECT_EQ(Chain::list<MOVINF>(c.o->sub_opt_movtopp, &MOVINF::mov_secoffset, &MOVINF::mov_nexttblp), movs);
        EXPECT_EQ(Chain::list<JSRINF>(c.o->sub_opt_jsrtopp, &JSRINF::jsr_secoffset, &JSRINF::jsr_nexttblp), jsrs);
        EXPECT_EQ(Chain::list<LITRINF>(c.o->sub_opt_litrtopp, &LITRINF::litr_secoffset, &LITRINF::litr_nexttblp),
                  litrs);
        auto tail = [](void* t, auto offset) { return t ? V{offset(t)} : V{}; };
        EXPECT_EQ(tail(c.o->sub_opt_movendp, [](void* t) { return static_cast<MOVINF*>(t)->mov_secoffset; }),
                  movs.empty() ? V{} : V{movs.back()});
        EXPECT_EQ(tail(c.o->sub_opt_jsrendp, [](void* t) { return static_cast<JSRINF*>(t)->jsr_secoffset; }),
                  jsrs.empty() ? V{} : V{jsrs.back()});
        EXPECT_EQ(tail(c.o->sub_opt_litrendp, [](void* t) { return static_cast<LITRINF*>(t)->litr_secoffset; }),
                  litrs.empty() ? V{} : V{litrs.back()});
    }
}

// A literal that stays loses the cells of its deleted loads wherever they
// stand on its list, the cells behind each one lost staying on the list.
TEST(OTDeltblTest, ALiteralLosesTheCellsOfDeletedLoadsWhereverTheyStand) {
    struct Case {
        const char* name;
        std::vector<bool> deleted;  // of the loads at 0x10 * k, the list's head first
    } cases[] = {
        {"the head", {true, false, false}},
        {"the middle", {false, true, false}},
        {"the end", {false, false, true}},
        {"two in a row", {false, true, true, false}},
        {"every other", {true, false, true, false, true}},
        {"all", {true, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        std::vector<OFFINF_KX*> loads;
        for (uint32_t i = 0; i < k.deleted.size(); ++i) loads.push_back(c.add(0x10 * i, INST_MOV, k.deleted[i]));
        OFFINF_KX* literal = c.add(0x100, INST_LITR, false);
        for (size_t i = loads.size(); i-- > 0;) Chain::refer(literal, loads[i]);
        V kept;
        for (uint32_t i = 0; i < k.deleted.size(); ++i)
            if (!k.deleted[i]) kept.push_back(0x10 * i);
        ca_deltbl_OFFINF_KX(c.o);
        V cells;
        for (const OFFINF_CELL* cell = static_cast<LITRINF*>(literal->off_infptr)->litr_movoffp;
             cell && cells.size() <= k.deleted.size(); cell = cell->next)
            cells.push_back(cell->offinfp->secoffset);
        EXPECT_EQ(cells, kept);
    }
}

TEST(OTDeltblTest, TouchingAlignmentRecordsBecomeOne) {
    struct Case {
        const char* name;
        bool middleDeleted;  // a deleted load between the second and third
        uint32_t third;      // offset of the third alignment record
        V offsets;
        uint8_t skip;
    };
    const Case cases[] = {
        {"three touching", false, 0x16, V{0x10}, 6},
        {"touching once the load between is gone", true, 0x16, V{0x10}, 6},
        {"a gap keeps the third apart", true, 0x18, V{0x10, 0x18}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        c.add(0x10, INST_ALIGN, false, 1);
        c.add(0x12, INST_ALIGN, false, 2);
        if (k.middleDeleted) c.add(0x14, INST_MOV, true);
        c.add(k.third, INST_ALIGN, false, 3);
        ca_deltbl_OFFINF_KX(c.o);
        EXPECT_EQ(c.offsets(), k.offsets);
        EXPECT_EQ(c.o->sub_opt_offinftopp->off_skip, k.skip);
        EXPECT_EQ(c.o->sub_opt_offinfendp->secoffset, k.offsets.back());
        EXPECT_EQ(c.o->sub_opt_movtopp, nullptr);
    }
}
}  // namespace

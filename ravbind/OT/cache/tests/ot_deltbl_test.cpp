// The deletion sweep of marked offset records: a deleted literal takes its
// literal record along, a literal that stays loses the references of deleted
// loads but keeps its count, deleted loads and calls take their records along,
// and alignment records that touch (also once a deleted record between them
// is gone) become one.  The sweep takes both steps in one walk of the chain:
// the cases below hold the orders in which the two steps meet (a literal
// before and after its loads, alignments with deleted or kept literals
// between them).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "OT/cache/ca_deltbl.h"
#include "OT/setup/in_offset_index.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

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
// Every order in which the literal step and the step of the other records
// meet a chain, against what the two steps give one after the other: the
// literal step drops a deleted literal and every reference of a deleted load
// (before or after the literal), the second merges an alignment into the
// alignment kept before it, whatever deleted records stood between them, and
// a kept literal between two alignments keeps them apart.  The offset index,
// made from the chain before the sweep, names no record that went.
TEST(OTDeltblTest, OneWalkLeavesWhatTheTwoStepsLeft) {
    struct Rec {
        uint32_t offset;
        uint16_t kind;
        bool deleted;
        uint8_t skip;
    };
    struct Case {
        const char* name;
        std::vector<Rec> chain;
        std::vector<std::pair<int, int>> refers;  // literal, load (places in the chain)
        std::vector<std::pair<uint32_t, uint8_t>> kept;  // offset and skip of each record left
        V literals;                                      // the literal list left
        std::vector<V> loadsOf;                          // per literal left, its loads left (newest first)
    };
    const uint16_t L = INST_LITR, M = INST_MOV, J = INST_JSR, A = INST_ALIGN;
    const Case cases[] = {
        {"a literal before a deleted and a kept load",
         {{0x00, L, false, 0}, {0x04, M, true, 0}, {0x08, M, false, 0}},
         {{0, 1}, {0, 2}},
         {{0x00, 0}, {0x08, 0}},
         {0x00},
         {{0x08}}},
        {"a literal after a deleted and a kept load",
         {{0x00, M, true, 0}, {0x02, M, false, 0}, {0x08, L, false, 0}},
         {{2, 0}, {2, 1}},
         {{0x02, 0}, {0x08, 0}},
         {0x08},
         {{0x02}}},
        {"loads on both sides of a literal, deleted on both",
         {{0x00, M, true, 0}, {0x02, M, false, 0}, {0x04, L, false, 0}, {0x08, M, true, 0}, {0x0A, M, false, 0}},
         {{2, 0}, {2, 1}, {2, 3}, {2, 4}},
         {{0x02, 0}, {0x04, 0}, {0x0A, 0}},
         {0x04},
         {{0x0A, 0x02}}},
        {"a deleted literal and its deleted load, a kept literal after",
         {{0x00, M, true, 0}, {0x04, L, true, 0}, {0x08, L, false, 0}},
         {{1, 0}, {2, 0}},
         {{0x08, 0}},
         {0x08},
         {{}}},
        {"alignments touching across a deleted literal",
         {{0x10, A, false, 1}, {0x12, L, true, 0}, {0x12, A, false, 2}},
         {},
         {{0x10, 3}},
         {},
         {}},
        {"alignments touching across a deleted load and a deleted literal",
         {{0x10, A, false, 1}, {0x12, M, true, 0}, {0x12, L, true, 0}, {0x12, A, false, 2}, {0x16, A, false, 1}},
         {},
         {{0x10, 4}},
         {},
         {}},
        {"a kept literal keeps touching alignments apart",
         {{0x10, A, false, 1}, {0x12, L, false, 0}, {0x12, A, false, 2}},
         {},
         {{0x10, 1}, {0x12, 0}, {0x12, 2}},
         {0x12},
         {{}}},
        {"a deleted alignment merges nothing, the next merges into the one before",
         {{0x10, A, false, 1}, {0x12, A, true, 1}, {0x12, A, false, 1}, {0x20, A, false, 1}},
         {},
         {{0x10, 2}, {0x20, 1}},
         {},
         {}},
        {"the first and the last deleted",
         {{0x00, L, true, 0}, {0x02, M, false, 0}, {0x04, J, true, 0}},
         {},
         {{0x02, 0}},
         {},
         {}},
        {"all deleted", {{0x00, L, true, 0}, {0x02, M, true, 0}, {0x04, A, true, 1}}, {{0, 1}}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        std::vector<OFFINF_KX*> records;
        for (const Rec& r : k.chain) records.push_back(c.add(r.offset, r.kind, r.deleted, r.skip));
        for (auto [literal, load] : k.refers) Chain::refer(records[literal], records[load]);
        ASSERT_TRUE(in_Offset_Index_Make(c.o));
        in_Offset_Index_Rebuild(c.o);
        ca_deltbl_OFFINF_KX(c.o);
        std::vector<std::pair<uint32_t, uint8_t>> kept;
        std::vector<V> loadsOf;
        std::vector<const OFFINF_KX*> left;
        for (const OFFINF_KX* r = c.o->sub_opt_offinftopp; r; r = r->next) {
            kept.emplace_back(r->secoffset, r->off_skip);
            left.push_back(r);
            if (!(r->off_inst_kind & INST_LITR)) continue;
            V loads;
            for (const OFFINF_CELL* e = static_cast<LITRINF*>(r->off_infptr)->litr_movoffp; e; e = e->next)
                loads.push_back(e->offinfp->secoffset);
            loadsOf.push_back(loads);
        }
        EXPECT_EQ(kept, k.kept);
        EXPECT_EQ(loadsOf, k.loadsOf);
        EXPECT_EQ(Chain::list<LITRINF>(c.o->sub_opt_litrtopp, &LITRINF::litr_secoffset, &LITRINF::litr_nexttblp),
                  k.literals);
        EXPECT_EQ(c.o->sub_opt_offinfendp, left.empty() ? nullptr : left.back());
        for (const Rec& r : k.chain) {
            INOffsetEntry* e = in_Offset_Find(c.o, r.offset);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(!e->value || std::count(left.begin(), left.end(), e->value)) << "offset " << r.offset;
        }
        in_Offset_Index_Free(c.o);
    }
}

// The records that go return to their pools in the order of the two steps:
// the deleted literals' records first, then the others', each in chain order,
// so a pool hands them out again (newest released first) as it did.
TEST(OTDeltblTest, RecordsGoBackToTheirPoolInTheOrderOfTheTwoSteps) {
    SCT_SUB_OPT* o = make<SCT_SUB_OPT>();
    const struct {
        uint16_t kind;
        bool deleted;
    } chain[] = {{INST_MOV, true}, {INST_LITR, true}, {INST_JSR, false}, {INST_JSR, true},
                 {INST_LITR, true}, {INST_MOV, false}, {INST_MOV, true}};
    std::vector<OFFINF_KX*> made;
    for (uint32_t i = 0; i < std::size(chain); ++i) {
        auto* r = oc_makeInPool<OFFINF_KX>();
        ASSERT_NE(r, nullptr);
        r->secoffset = 2 * i;
        r->off_inst_kind = chain[i].kind;
        r->off_inf = chain[i].deleted ? DEL_ON : 0;
        (o->sub_opt_offinfendp ? o->sub_opt_offinfendp->next : o->sub_opt_offinftopp) = r;
        o->sub_opt_offinfendp = r;
        made.push_back(r);
    }
    ca_deltbl_OFFINF_KX(o);
    // released: the literals at 1 and 4, then the others at 0, 3 and 6
    const int released[] = {1, 4, 0, 3, 6};
    std::vector<OFFINF_KX*> again, expected;
    for (int i = static_cast<int>(std::size(released)) - 1; i >= 0; --i) expected.push_back(made[released[i]]);
    for (size_t i = 0; i < std::size(released); ++i) again.push_back(oc_makeInPool<OFFINF_KX>());
    EXPECT_EQ(again, expected);
    for (OFFINF_KX* r : again) oc_freeRecord(r);
    for (OFFINF_KX* r = o->sub_opt_offinftopp; r;) {
        OFFINF_KX* next = r->next;
        oc_freeRecord(r);
        r = next;
    }
    std::free(o);
}
}  // namespace

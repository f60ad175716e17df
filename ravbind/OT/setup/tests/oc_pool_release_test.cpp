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
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/cache/ca_deltbl.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/driver/tests/ot_test_piece.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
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
}  // namespace

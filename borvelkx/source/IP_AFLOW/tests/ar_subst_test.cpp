// Substitution of known values into regions, assignments and records, and
// records composed in sequence and at merges, against hand answers; a
// value that is lost must empty what is certain and widen what is
// possible.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "MEM/mem_mgr.h"

namespace ipa {
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

std::array<IP_Object, 5> vars; /* A i n j B */
const char* var_name(void* id)
{
    static const char* const names[] = {"A", "i", "n", "j", "B"};
    for (size_t k = 0; k < vars.size(); ++k)
        if (id == &vars[k]) return names[k];
    return "?";
}

struct SubstTest : ::testing::Test {
    MemSection* section = nullptr;
    IP_Object* A = &vars[0];
    IP_Object* I = &vars[1];
    IP_Object* N = &vars[2];
    IP_Object* J = &vars[3];
    IP_Object* B = &vars[4];
    void SetUp() override
    {
        ar_test_start(&section, "subst_test_section");
        ar_sw_factorize = 0;
        ar_use_ipd_names = 1;
        ar_object_name = var_name;
        for (IP_Object& v : vars) v = IP_Object{};
        ar_listdesc dims;
        ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(9)));
        IPA_New_Object_Info(A, dims.lhead);
        IPA_New_Object_Info(B, nullptr);
        for (IP_Object* v : {I, N, J}) IPA_New_Object_Info(v, nullptr);
        gdimrlulist = gunkrlulist;
    }
    void TearDown() override
    {
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        for (IP_Object& v : vars) v = IP_Object{};
        ar_term();
        DeleteMemSection(section);
    }
    static exp* id(IP_Object* v) { return ar_exp_newid(1, v); }
    static exp* c(int32_t k) { return ar_exp_newcnst(k); }
    static exp* plus(exp* a, exp* b) { return ar_exp_normal(ar_exp_newbin(T_ADD, 1, a, b)); }
    /* the one-dimensional region lo:hi of the array */
    static rgnset* set(IP_Object* array, exp* lo, exp* hi)
    {
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0, lo, hi));
        rgn* made = ar_rgn_new(0, r, r.lhead);
        const IPA_Object_Info* info = IPA_Object_Info_Of(array);
        gdimrlulist = info->ldimrlus ? info->ldimrlus : gunkrlulist;
        rgn* g = ar_rgn_norm(made);
        gdimrlulist = gunkrlulist;
        ar_listdesc one;
        ar_list_append(one, g);
        const uint16_t f = ar_list_flags(one.lhead);
        return ar_rgnset_new1(ar_rgnwid_new(f, array, ar_rgnexp_new(f, one)));
    }
    static reflist* values(std::initializer_list<asgn*> a)
    {
        ar_listdesc d;
        for (asgn* x : a) ar_list_append(d, x);
        return ar_reflist_new(TASGN, d);
    }
    static reflist* modified(std::initializer_list<IP_Object*> v)
    {
        ar_listdesc d;
        for (IP_Object* x : v) ar_list_append(d, x);
        return ar_reflist_new(TOTHER, d);
    }
    /* a record with the four sets (empty where null) and values */
    static rgninf* record(rgnset* kill, rgnset* mod, rgnset* use, rgnset* euse, reflist* val = nullptr,
                          reflist* mods = nullptr)
    {
        rgninf blank{};
        rgninf* r = ar_rgninf_copy(&blank);
        r->lrkill = kill ? kill : gemptyrgnset;
        r->lrmod = mod ? mod : gemptyrgnset;
        r->lruse = use ? use : gemptyrgnset;
        r->lreuse = euse ? euse : gemptyrgnset;
        r->lrlive = gemptyrgnset;
        r->lvval = val ? val : gemptyasgnlist;
        r->lvmod = mods ? mods : gemptyvarlist;
        r->lsubst = gemptyasgnlist;
        ar_rgninf_hold(r);
        return r;
    }
    static std::string print(rgnset* s)
    {
        return ar_captured([s] { ar_rgnset_print(s); });
    }
    static std::string print(asgn* a)
    {
        return a ? ar_captured([a] { ar_asgn_print(a); }) : "<none>";
    }
};

TEST_F(SubstTest, RecordsInSequenceAndAtMerges)
{
    /* the earlier block increments i, the later one writes A[i] */
    rgninf* earlier = record(nullptr, nullptr, nullptr, nullptr, values({ar_asgn_new(0, I, plus(id(I), c(1)), nullptr, nullptr)}),
                             modified({I}));
    rgninf* later = record(set(A, id(I), id(I)), set(A, id(I), id(I)), nullptr, nullptr);
    rgninf* s = ar_rgninf_seq(later, earlier);
    EXPECT_EQ(print(s->lrkill), "     A(1+i)\n");
    EXPECT_EQ(print(s->lrmod), "     A(1+i)\n");

    /* what the earlier block kills is not exposed by the later one */
    rgninf* kills = record(set(A, c(0), c(9)), set(A, c(0), c(9)), nullptr, nullptr);
    rgninf* reads = record(nullptr, nullptr, set(A, c(0), c(9)), set(A, c(0), c(9)));
    rgninf* t = ar_rgninf_seq(reads, kills);
    EXPECT_EQ(print(t->lreuse), "");
    EXPECT_EQ(print(t->lruse), "     A(0:9)\n");
    /* the other order exposes the reads */
    EXPECT_EQ(print(ar_rgninf_seq(kills, reads)->lreuse), "     A(0:9)\n");

    /* certain only when certain on both paths */
    rgninf* half = record(set(A, c(0), c(4)), set(A, c(0), c(4)), nullptr, nullptr);
    rgninf* j = ar_rgninf_join(kills, half);
    EXPECT_EQ(print(j->lrkill), "     A(0:4)\n");
    EXPECT_EQ(print(j->lrmod), "     A(0:9)\n");

    /* an empty earlier record leaves the later one as it is */
    rgninf* e = record(nullptr, nullptr, nullptr, nullptr);
    rgnset* b = set(B, c(1), c(2));
    rgninf* only = record(b, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ar_rgninf_isempty(e));
    EXPECT_FALSE(ar_rgninf_isempty(only));
    EXPECT_EQ(ar_rgninf_seq(only, e)->lrkill, b);
    rgninf* live = record(nullptr, nullptr, nullptr, nullptr);
    live->lrlive = b;
    EXPECT_TRUE(ar_rgninf_isempty(live));
}

/* n changes with no known value: the certain A[0:n] holds nothing surely,
 * the possible one grows to the declared extent */
TEST_F(SubstTest, LostValuesShrinkTheCertainAndWidenThePossible)
{
    rgninf* earlier = record(nullptr, nullptr, nullptr, nullptr, nullptr, modified({N}));
    rgninf* later = record(set(A, c(0), id(N)), set(A, c(0), id(N)), nullptr, nullptr);
    rgninf* s = ar_rgninf_seq(later, earlier);
    EXPECT_EQ(print(s->lrkill), "     A(<EMPTY>)..A(0:9)\n");
    EXPECT_EQ(print(s->lrmod), "     A(<EMPTY>)..A(0:9)\n");
    /* a range of values: the certain part takes the narrowest, the possible
     * the widest reading */
    reflist* range = values({ar_asgn_new(1, N, nullptr, c(3), c(5))});
    rgnset* k = ar_substs(set(A, c(0), id(N)), range, gemptyvarlist);
    EXPECT_EQ(print(k), "     A(0:3)..A(0:5)\n");
    /* unrelated variables change nothing: the same set */
    rgnset* same = set(A, c(0), id(N));
    EXPECT_EQ(ar_substs(same, gemptyasgnlist, modified({I})), same);
    EXPECT_EQ(ar_substs(same, gemptyasgnlist, gemptyvarlist), same);
}

TEST_F(SubstTest, Assignments)
{
    reflist* i_range = values({ar_asgn_new(1, I, nullptr, c(1), c(3))});
    EXPECT_EQ(print(ar_asgn_subst(ar_asgn_new(0, J, id(I), nullptr, nullptr), i_range, gemptyvarlist)),
              "  j = [1:3]\n");
    reflist* i_value = values({ar_asgn_new(0, I, c(4), nullptr, nullptr)});
    EXPECT_EQ(print(ar_asgn_subst(ar_asgn_new(0, J, plus(id(I), c(1)), nullptr, nullptr), i_value, gemptyvarlist)),
              "  j = 5 \n");
    /* a value that depends on a changed variable without a value is gone */
    EXPECT_EQ(ar_asgn_subst(ar_asgn_new(0, J, id(N), nullptr, nullptr), gemptyasgnlist, modified({N})), nullptr);
    reflist* l = values({ar_asgn_new(0, J, id(N), nullptr, nullptr)});
    EXPECT_EQ(ar_asgn_substs(l, gemptyasgnlist, modified({N}))->wcount, 0);
    EXPECT_EQ(ar_asgn_substs(l, gemptyasgnlist, gemptyvarlist), l);
}

TEST_F(SubstTest, SplitByArrays)
{
    ar_listdesc d;
    rgnset* a = set(A, c(0), c(3));
    rgnset* b = set(B, c(0), c(3));
    ar_list_append(d, a->lrgnwidlist->elem);
    ar_list_append(d, b->lrgnwidlist->elem);
    rgnset* both = ar_rgnset_new(ar_list_flags(d.lhead), d);
    rgnset *out = nullptr, *in = nullptr;
    ar_split(both, set(B, c(5), c(6)), &out, &in);
    EXPECT_EQ(print(out), "     A(0:3)\n");
    EXPECT_EQ(print(in), "     B(0:3)\n");
    ar_split(both, gemptyrgnset, &out, &in);
    EXPECT_EQ(out, both);
    EXPECT_EQ(in, gemptyrgnset);
}

TEST_F(SubstTest, AssignmentListsAtMergesAndInSequence)
{
    auto one = [](IP_Object* v, exp* e) { return ar_asgn_new(0, v, e, nullptr, nullptr); };
    auto text = [](reflist* l) { return ar_captured([l] { ar_reflist_print(l); }); };
    /* the list is kept in the order of the variable records */
    reflist* put = gemptyasgnlist;
    ar_hold(put);
    ar_asgnlist_put(&put, one(J, c(2)));
    ar_asgnlist_put(&put, one(I, c(1)));
    ar_asgnlist_put(&put, one(J, c(7)));
    ASSERT_EQ(put->wcount, 2);
    EXPECT_EQ(static_cast<asgn*>(put->lhead->elem)->lvvar, I);
    EXPECT_EQ(static_cast<asgn*>(put->lhead->next->elem)->lvalue->wcoef, 7);
    EXPECT_EQ(put->wrefcnt, 1u);

    /* {i = 1} and {i = 3} join to i in [1:3]; {i = 1} and {} to nothing */
    reflist* j = ar_asgnlist_join(values({one(I, c(1))}), values({one(I, c(3))}));
    ASSERT_EQ(j->wcount, 1);
    EXPECT_EQ(print(static_cast<asgn*>(j->lhead->elem)), "  i = [1:3]\n");
    EXPECT_EQ(ar_asgnlist_join(values({one(I, c(1))}), gemptyasgnlist)->wcount, 0);
    EXPECT_EQ(print(static_cast<asgn*>(ar_asgnlist_join(values({one(I, c(4))}), values({one(I, c(4))}))->lhead->elem)),
              "  i = 4 \n");

    /* later {i = 2} past earlier {i = 1, j = 5} */
    reflist* later = values({one(I, c(2))});
    reflist* earlier = values({one(I, c(1)), one(J, c(5))});
    reflist* m = ar_asgnlist_merge(later, modified({I}), earlier);
    ASSERT_EQ(m->wcount, 2);
    EXPECT_EQ(static_cast<asgn*>(m->lhead->elem)->lvalue->wcoef, 2);
    EXPECT_EQ(static_cast<asgn*>(m->lhead->next->elem)->lvalue->wcoef, 5);
    EXPECT_EQ(ar_asgnlist_merge(later, modified({I, J}), earlier), later);
    EXPECT_EQ(ar_asgnlist_merge(gemptyasgnlist, gemptyvarlist, earlier), earlier);
    (void)text;
}

TEST_F(SubstTest, LiveRegions)
{
    /* live before a block: what is live after it, less what it surely
     * writes, plus what it reads first */
    rgninf* after = record(nullptr, nullptr, nullptr, nullptr);
    after->lrlive = set(A, c(0), c(9));
    ar_hold(after->lrlive);
    rgninf* block = record(set(A, c(0), c(4)), set(A, c(0), c(4)), set(B, c(1), c(1)), set(B, c(1), c(1)));
    rgninf* before = ar_rgninf_live_before(after, block);
    EXPECT_EQ(print(before->lrlive), "     A(5:9)\n     B(1)\n");
    ar_rgninf_live_join(before, after);
    EXPECT_EQ(print(before->lrlive), "     A(0:9)\n     B(1)\n");
}

/* The slot updates hold the new value once and free the old one unless
 * something else still holds it. */
TEST_F(SubstTest, SlotUpdatesMoveTheReference)
{
    auto one = [](IP_Object* v, exp* e) { return ar_asgn_new(0, v, e, nullptr, nullptr); };
    reflist* i_value = values({one(I, c(4))});
    ar_hold(i_value);

    asgn* slot = one(J, plus(id(I), c(1)));
    ar_hold(slot);
    asgn* old = slot;
    ar_asgn_subst_to(&slot, i_value, gemptyvarlist);
    EXPECT_EQ(print(slot), "  j = 5 \n");
    EXPECT_EQ(slot->wrefcnt, 1u);
    EXPECT_EQ(old->wrefcnt, AR_FREE_MARK);
    /* a value lost leaves the slot empty */
    asgn* lost = one(J, id(N));
    ar_hold(lost);
    ar_asgn_subst_to(&lost, gemptyasgnlist, modified({N}));
    EXPECT_EQ(lost, nullptr);

    /* an old value held elsewhere survives the update */
    reflist* l = values({one(J, id(I))});
    ar_hold(l);
    ar_hold(l);
    reflist* kept = l;
    ar_asgn_substs_to(&l, i_value, gemptyvarlist);
    EXPECT_NE(l, kept);
    EXPECT_EQ(l->wrefcnt, 1u);
    EXPECT_EQ(kept->wrefcnt, 1u);
    EXPECT_EQ(static_cast<asgn*>(l->lhead->elem)->lvalue->wcoef, 4);

    reflist* j = values({one(I, c(1))});
    ar_hold(j);
    reflist* before = j;
    ar_asgnlist_join_to(&j, values({one(I, c(3))}));
    ASSERT_EQ(j->wcount, 1);
    EXPECT_EQ(print(static_cast<asgn*>(j->lhead->elem)), "  i = [1:3]\n");
    EXPECT_EQ(j->wrefcnt, 1u);
    EXPECT_EQ(before->wrefcnt, AR_FREE_MARK);

    rgnset* r = set(A, c(0), id(I));
    ar_hold(r);
    rgnset* r_old = r;
    ar_substs_to(&r, i_value, gemptyvarlist);
    EXPECT_EQ(print(r), "     A(0:4)\n");
    EXPECT_EQ(r->wrefcnt, 1u);
    EXPECT_EQ(r_old->wrefcnt, AR_FREE_MARK);
    /* nothing to substitute: the very same set stays, held once */
    ar_substs_to(&r, gemptyasgnlist, gemptyvarlist);
    EXPECT_EQ(r->wrefcnt, 1u);
    EXPECT_EQ(print(r), "     A(0:4)\n");
}

} // namespace

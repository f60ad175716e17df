// The induction-variable lists of a loop against hand answers: all
// iterations, the previous ones, a symbolic limit with a larger step, a
// loop that runs its first iteration only or may not run, and steps whose
// sign is not known.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "MEM/mem_mgr.h"

namespace ipa {
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

std::array<IP_Object, 4> vars; /* i n x j */
const char* var_name(void* id)
{
    static const char* const names[] = {"i", "n", "x", "j"};
    for (size_t k = 0; k < vars.size(); ++k)
        if (id == &vars[k]) return names[k];
    return "?";
}

struct ExtendTest : ::testing::Test {
    MemSection* section = nullptr;
    IP_Object* I = &vars[0];
    IP_Object* N = &vars[1];
    IP_Object* X = &vars[2];
    IP_Object* J = &vars[3];
    biv main_biv{}, other{};
    IPA_Info info{};
    void SetUp() override
    {
        ar_test_start(&section, "extend_test_section");
        ar_use_ipd_names = 1;
        ar_object_name = var_name;
        for (IP_Object& v : vars) v = IP_Object{};
        for (IP_Object& v : vars) IPA_New_Object_Info(&v, nullptr);
        /* for (i = 0; i < n; i++) */
        main_biv.lvvar = I;
        main_biv.linit = held(c(0));
        main_biv.llimit = held(plus(id(N), c(-1)));
        main_biv.lstep = held(c(1));
        info.wmainbiv = &main_biv;
        info.wloopcnt = held(id(N));
    }
    void TearDown() override
    {
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        for (IP_Object& v : vars) v = IP_Object{};
        ar_term();
        DeleteMemSection(section);
    }
    /* the loop's records hold their expressions */
    static exp* held(exp* e)
    {
        ar_hold(e);
        return e;
    }
    static exp* id(IP_Object* v) { return ar_exp_newid(1, v); }
    static exp* c(int32_t k) { return ar_exp_newcnst(k); }
    static exp* plus(exp* a, exp* b) { return ar_exp_normal(ar_exp_newbin(T_ADD, 1, a, b)); }
    static std::string print(reflist* l)
    {
        return ar_captured([l] {
            for (ar_cell* e = l ? l->lhead : nullptr; e; e = e->next) ar_asgn_print(static_cast<asgn*>(e->elem));
        });
    }
    std::string lists(int32_t k, int32_t mode)
    {
        ar_extend_biv_info(&info, k, gemptyvarlist, mode);
        return "must:" + print(info.lextmust) + "may:" + print(info.lextmay) + "exit:" + print(info.lextexit);
    }
};

TEST_F(ExtendTest, ListsOfTheMainVariable)
{
    EXPECT_EQ(lists(0, 0), "must:  i = [0:(-1)+n]\nmay:  i = [0:(-1)+n]\nexit:  i = (-1)+n \n");
    /* the same lists again: nothing is rebuilt */
    reflist* must = info.lextmust;
    ar_extend_biv_info(&info, 0, gemptyvarlist, 0);
    EXPECT_EQ(info.lextmust, must);
    /* the iterations before the current one */
    EXPECT_EQ(lists(1, 1), "must:  i = [0:(-1)+i]\nmay:  i = [0:(-1)+i]\nexit:  i = (-1)+i \n");
    /* step 2 to a symbolic limit x */
    main_biv.lstep = held(c(2));
    main_biv.llimit = held(id(X));
    EXPECT_EQ(lists(0, 0), "must:  i = [0:(-1)+x]\nmay:  i = [0:x]\nexit:  i = [(-1)+x:x]\n");
}

TEST_F(ExtendTest, FirstIterationOnlyAndLoopsThatMayNotRun)
{
    info.wloopflag = 0x40;
    EXPECT_EQ(lists(0, 0), "must:  i = 0 \nmay:  i = [0:(-1)+n]\nexit:  i = [0:(-1)+n]\n");
    /* a loop that may not run: nothing is certain and no value follows */
    info.wloopflag = 0x40 | 0x80;
    ar_extend_release(&info);
    EXPECT_EQ(lists(0, 0), "must:may:  i = [0:(-1)+n]\nexit:");
    info.wloopflag = 0x80;
    ar_extend_release(&info);
    EXPECT_EQ(lists(0, 0), "must:  i = [0:(-1)+n]\nmay:  i = [0:(-1)+n]\nexit:");
}

TEST_F(ExtendTest, StepsOfUnknownSign)
{
    main_biv.lstep = held(id(N));
    main_biv.linit = held(c(2));
    EXPECT_EQ(lists(0, 0), "must:may:exit:");
    /* another variable j = 5, j += 3 goes with the count; j += n gets nothing */
    main_biv.lstep = held(c(1));
    main_biv.linit = held(c(0));
    other.lvvar = J;
    other.linit = held(c(5));
    other.lstep = held(c(3));
    info.wothrbiv = &other;
    ar_extend_release(&info);
    EXPECT_EQ(lists(0, 0), "must:  i = [0:(-1)+n]\n  j = [5:2+3*n]\nmay:  i = [0:(-1)+n]\n  j = [5:2+3*n]\n"
                           "exit:  i = (-1)+n \n  j = 2+3*n \n");
    other.lstep = held(id(N));
    ar_extend_release(&info);
    EXPECT_EQ(lists(0, 0), "must:  i = [0:(-1)+n]\nmay:  i = [0:(-1)+n]\nexit:  i = (-1)+n \n");
    EXPECT_EQ(ar_biv_sign(c(-4)), -1);
    EXPECT_EQ(ar_biv_sign(c(0)), 0);
    EXPECT_EQ(ar_biv_sign(nullptr), 2);
    EXPECT_TRUE(ar_invchk(plus(id(N), c(1)), gemptyvarlist));
    ar_listdesc d;
    ar_list_append(d, N);
    EXPECT_FALSE(ar_invchk(plus(id(N), c(1)), ar_reflist_new(TOTHER, d)));
    EXPECT_EQ(ar_biv_last_value(c(1), c(10), 1, c(3))->wcoef, 28);
    EXPECT_EQ(ar_biv_last_value(c(1), nullptr, 1, c(3)), nullptr);
}

/* for (i = 0; i < n; i++) with a body region r of an array without
 * declared bounds */
TEST_F(ExtendTest, BodyRegionsOverTheLoop)
{
    gdimrlulist = gunkrlulist;
    auto region = [](exp* lo, exp* hi) {
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0, lo, hi));
        rgn* made = ar_rgn_new(0, r, r.lhead);
        rgn* g = ar_rgn_norm(made);
        ar_listdesc one;
        ar_list_append(one, g);
        rgnexp* e = ar_rgnexp_new(ar_list_flags(one.lhead), one);
        ar_hold(e);
        return e;
    };
    auto text = [](rgnexp* e) { return ar_captured([e] { ar_rgnexp_print(e); }); };
    ar_listdesc once;
    ar_list_append(once, ar_asgn_new(0, I, plus(id(I), c(1)), nullptr, nullptr));
    reflist* body = ar_reflist_new(TASGN, once);
    ar_hold(body);
    ar_listdesc mods;
    ar_list_append(mods, I);
    reflist* v = ar_reflist_new(TOTHER, mods);
    ar_hold(v);
    ar_listdesc first;
    ar_list_append(first, ar_asgn_new(0, I, c(0), nullptr, nullptr));
    info.lmaininit = ar_reflist_new(TASGN, first);
    ar_hold(info.lmaininit);
    ar_extend_biv_info(&info, 0, v, 0);

    exp* two_i = ar_exp_normal(ar_exp_newbin(T_MUL, 1, c(2), id(I)));
    struct Case {
        const char* name;
        rgnexp* body_region;
        const char* expected;
    } cases[] = {
        {"a[i] covers 0:n-1 surely", region(id(I), id(I)), "     (0:(-1)+n)\n"},
        {"a[2i] is sure in the first iteration only", region(two_i, two_i), "     (0)..(0:2*(-1)+2*n)\n"},
        {"a[n] stays", region(id(N), id(N)), "     (n)\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(text(ar_extend_rgnexp(k.body_region, &info, body, v)), k.expected) << k.name;
    /* a loop that may not run: nothing of a[2i] is sure */
    info.wloopflag = static_cast<uint8_t>(info.wloopflag | 0x80);
    EXPECT_EQ(text(ar_extend_rgnexp(region(two_i, two_i), &info, body, v)), "     (<EMPTY>)..(0:2*(-1)+2*n)\n");
    /* a variable the body changes without a known value: nothing sure,
     * its possible bound opens */
    ar_listdesc more;
    ar_list_append(more, I);
    ar_list_append(more, X);
    reflist* v2 = ar_reflist_new(TOTHER, more);
    ar_hold(v2);
    info.wloopflag = 0;
    ar_extend_release(&info);
    ar_extend_biv_info(&info, 0, v2, 0);
    EXPECT_EQ(text(ar_extend_rgnexp(region(id(I), id(X)), &info, body, v2)).find("     (<EMPTY>).."), 0u);
}

} // namespace

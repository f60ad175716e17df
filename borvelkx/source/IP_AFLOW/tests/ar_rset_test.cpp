// Region sets: union, intersection and difference array by array against
// hand answers, the sharing of unchanged members and inputs, the order
// check and the dimension check, and the declared bounds that clip each
// array's regions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "MEM/mem_mgr.h"

namespace ipa {
extern const char* (*ar_object_name)(void* id);
}

using namespace ipa;

namespace {

IP_Object arrays[4];
const char* array_name(void* id)
{
    static const char* const names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        if (id == &arrays[i]) return names[i];
    return "?";
}

struct RegionSetTest : ::testing::Test {
    MemSection* section = nullptr;
    void SetUp() override
    {
        ar_test_start(&section, "rset_test_section");
        ar_sw_factorize = 0;
        ar_use_ipd_names = 1;
        ar_object_name = array_name;
        for (IP_Object& a : arrays) a = IP_Object{};
        gdimrlulist = gunkrlulist;
    }
    void TearDown() override
    {
        ar_object_name = nullptr;
        ar_use_ipd_names = 0;
        for (IP_Object& a : arrays) a = IP_Object{};
        ar_term();
        DeleteMemSection(section);
    }

    /* a region expression in the reader's syntax, e.g. "(1:5)+(7:9)" */
    rgnexp* R(const std::string& line)
    {
        std::string text = "!" + line + "\n";
        FILE* in = fmemopen(text.data(), text.size(), "r");
        ar_parser_open(in, stderr);
        EXPECT_EQ(yyparse(), 0) << line;
        std::fclose(in);
        return ar_parsed_rgnexp();
    }
    /* members given as (array index, region) in any order of the caller */
    rgnset* S(std::vector<std::pair<int, std::string>> members)
    {
        ar_listdesc d;
        for (auto& [i, text] : members) {
            rgnexp* e = R(text);
            ar_list_append(d, ar_rgnwid_new(e->wflags, &arrays[i], e));
        }
        return ar_rgnset_new(ar_list_flags(d.lhead), d);
    }
    static std::string print(rgnset* s) { return ar_captured([s] { ar_rgnset_print(s); }); }
};

TEST_F(RegionSetTest, OperationsArrayByArray)
{
    enum Op { ADD, MULT, DIFF };
    struct Case {
        const char* name;
        Op op;
        std::vector<std::pair<int, std::string>> a, b;
        const char* expected;
    } cases[] = {
        {"union merges one array, keeps the others in order", ADD, {{0, "(1:5)"}, {2, "(1:3)"}},
         {{0, "(6:10)"}, {1, "(2:4)"}, {3, "(7:7)"}}, "     A(1:10)\n     B(2:4)\n     C(1:3)\n     D(7)\n"},
        {"intersection keeps only common arrays", MULT, {{0, "(1:5)"}, {1, "(1:9)"}, {3, "(1:2)"}},
         {{1, "(4:20)"}, {2, "(1:3)"}, {3, "(1:2)"}}, "     B(4:9)\n     D(1:2)\n"},
        {"an intersection certainly empty leaves the array out", MULT, {{0, "(1:5)"}, {1, "(1:3)"}},
         {{0, "(7:9)"}, {1, "(2:2)"}}, "     B(2)\n"},
        {"difference keeps arrays only in the first", DIFF, {{0, "(1:10)"}, {1, "(1:4)"}, {3, "(3:3)"}},
         {{0, "(4:6)"}, {2, "(1:3)"}}, "     A(1:3)\n     A(7:10)\n     B(1:4)\n     D(3)\n"},
        {"a difference certainly empty leaves the array out", DIFF, {{0, "(2:5)"}, {1, "(1:4)"}},
         {{0, "(1:10)"}}, "     B(1:4)\n"},
        /* what is surely touched may be nothing: the array stays */
        {"a difference possibly empty keeps the array", DIFF, {{0, "(1:10)"}, {1, "(1:n)"}},
         {{0, "(1:5)..(1:10)"}, {1, "(1:m)"}}, "     A(<EMPTY>)..A(6:10)\n     B(<EMPTY>)..B(1:?)\n"},
        {"two-dimensional members", ADD, {{2, "(1:10, 1:5)"}}, {{2, "(1:10, 6:9)"}}, "     C(1:10, 1:9)\n"},
    };
    for (const Case& c : cases) {
        rgnset* a = S(c.a);
        rgnset* b = S(c.b);
        rgnset* r = c.op == ADD ? ar_adds(a, b) : c.op == MULT ? ar_mults(a, b) : ar_diffs(a, b);
        EXPECT_EQ(print(r), c.expected) << c.name;
        EXPECT_TRUE(ar_rgnwidlist_sorted(r)) << c.name;
        /* the inputs are left as they were */
        EXPECT_EQ(a->wcount, (int16_t)c.a.size()) << c.name;
        EXPECT_EQ(b->wcount, (int16_t)c.b.size()) << c.name;
    }
}

TEST_F(RegionSetTest, SharedResultsAndEmptySets)
{
    EXPECT_EQ(ar_adds(gemptyrgnset, gemptyrgnset), gemptyrgnset);
    rgnset* s = S({{0, "(1:5)"}, {1, "(2:3)"}});
    EXPECT_EQ(ar_adds(s, gemptyrgnset), s);
    EXPECT_EQ(ar_diffs(s, gemptyrgnset), s);
    EXPECT_EQ(ar_mults(s, gemptyrgnset), gemptyrgnset);
    EXPECT_EQ(ar_mults(s, S({{2, "(1:5)"}, {3, "(1:5)"}})), gemptyrgnset);
    EXPECT_EQ(ar_diffs(s, S({{0, "(1:9)"}, {1, "(1:9)"}})), gemptyrgnset);
    /* a member nothing changes is the input's own */
    rgnset* c = S({{0, "(2:4)"}, {2, "(1:1)"}});
    rgnset* u = ar_adds(s, c);
    EXPECT_EQ(print(u), "     A(1:5)\n     B(2:3)\n     C(1)\n");
    ASSERT_EQ(u->wcount, 3);
    EXPECT_EQ(u->lrgnwidlist->next->elem, s->lrgnwidlist->next->elem);
    EXPECT_EQ(u->lrgnwidlist->next->next->elem, c->lrgnwidlist->next->elem);
    /* the empty set is the union of empty members, whatever their arrays */
    rgnset* e = ar_adds(S({}), S({}));
    EXPECT_EQ(e, gemptyrgnset);

    /* an empty region that is not exact may still hold elements: kept */
    rgnexp* maybe = ar_rgnexp_new(RLU_EMPTY | RLU_EXTENT, ar_listdesc{});
    ar_listdesc d;
    ar_list_append(d, ar_rgnwid_new(maybe->wflags, &arrays[0], maybe));
    rgnset* m = ar_mults(ar_rgnset_new(ar_list_flags(d.lhead), d), s);
    ASSERT_EQ(m->wcount, 1);
    EXPECT_EQ(static_cast<rgnwid*>(m->lrgnwidlist->elem)->lrgnexp, maybe);

    /* the slot holds one reference and moves it to the result */
    rgnset* slot = gemptyrgnset;
    ar_hold(slot);
    ar_adds_to(&slot, s);
    EXPECT_EQ(print(slot), print(s));
    EXPECT_EQ(slot->wrefcnt, 1u);
    rgnset* before = slot;
    ar_adds_to(&slot, gemptyrgnset);
    EXPECT_EQ(slot, before);
    EXPECT_EQ(slot->wrefcnt, 1u);
    ar_diffs_to(&slot, S({{0, "(1:5)"}}));
    EXPECT_EQ(print(slot), "     B(2:3)\n");
    EXPECT_EQ(slot->wrefcnt, 1u);
}

/* Each array's own declared bounds clip its regions: A is declared 1:4,
 * B is not declared. */
TEST_F(RegionSetTest, DeclaredBoundsOfEachArray)
{
    ar_listdesc dims;
    ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(1), ar_exp_newcnst(4)));
    IPA_Object_Info* info = IPA_New_Object_Info(&arrays[0], dims.lhead);
    EXPECT_EQ(IPA_Object_Info_Of(&arrays[0]), info);
    EXPECT_EQ(info->wndims, 1);
    EXPECT_EQ(IPA_Object_Info_Of(&arrays[1]), nullptr);
    EXPECT_EQ(IPA_Object_Info_Of(nullptr), nullptr);
    rgnset* r = ar_adds(S({{0, "(1:3)"}, {1, "(1:3)"}}), S({{0, "(3:8)"}, {1, "(3:8)"}}));
    /* what lies outside the declared bounds is cut off: no longer exact */
    EXPECT_EQ(print(r), "     A(1:4)..A(1:4)\n     B(1:8)\n");
    EXPECT_EQ(gdimrlulist, gunkrlulist);
}

TEST_F(RegionSetTest, OrderAndDimensionChecks)
{
    rgnset* good = S({{0, "(1:5)"}, {2, "(1:5)"}});
    rgnset* backwards = S({{2, "(1:5)"}, {0, "(1:5)"}});
    rgnset* twice = S({{1, "(1:5)"}, {1, "(7:9)"}});
    EXPECT_TRUE(ar_rgnwidlist_sorted(good));
    EXPECT_TRUE(ar_rgnwidlist_sorted(gemptyrgnset));
    EXPECT_FALSE(ar_rgnwidlist_sorted(backwards));
    EXPECT_FALSE(ar_rgnwidlist_sorted(twice));
    EXPECT_DEATH(ar_adds(good, backwards), "ar_adds");
    EXPECT_DEATH(ar_mults(twice, good), "ar_mults");
    EXPECT_DEATH(ar_diffs(backwards, good), "ar_diffs");
    rgnset* one = S({{1, "(1:5)"}});
    rgnset* two = S({{1, "(1:5, 1:2)"}});
    EXPECT_DEATH((ar_out = stderr, ar_adds(one, two)),
                 "Different Dimensions:\nirgnwid1:      B\\(1:5\\)\nirgnwid2:      B\\(1:5, 1:2\\)");
    /* an empty region on either side passes */
    ar_listdesc d;
    ar_list_append(d, ar_rgnwid_new(gemptyrgnexp->wflags, &arrays[1], gemptyrgnexp));
    rgnset* empty_b = ar_rgnset_new(ar_list_flags(d.lhead), d);
    EXPECT_EQ(print(ar_adds(empty_b, S({{1, "(1:5, 1:2)"}}))), "     B(1:5, 1:2)\n");
}

} // namespace

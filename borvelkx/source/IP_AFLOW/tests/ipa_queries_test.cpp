// What the parallelizer asks of the post-pass's regions: the parts of a
// record, a loop's record, an array's region in a set (a certainly empty
// one made and kept in the query list when the set has none), emptiness by
// the exact-empty flags, comparison and intersection in the inequality
// form, the descriptors of a region list, the copy; and the internal
// errors for what cannot be asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

using namespace ipa;

int64_t GetInt8ValueOfConst(const ILNode* c);

namespace {

// Builds on the IL fixture because region descriptors are made of IL nodes. The tests get two
// arrays with equal declared dimensions, and regions either as lists of sections or in inequality
// form.
struct RegionQueryTest : IrFixture {
    MemSection* section = nullptr;
    MemSection* saved_regions = nullptr;
    IP_Object a{}, b{};
    void SetUp() override
    {
        // The base is set up first and torn down last, so the IL state outlives everything this
        // fixture makes.
        IrFixture::SetUp();
        ar_test_start(&section, "query_test_section");
        ar_sw_factorize = 0;
        gdimrlulist = gunkrlulist;
        // CreateMemSection overwrites the global pointer, so the earlier section is remembered
        // here and put back by TearDown.
        saved_regions = ArrayRegion_Mem;
        CreateMemSection(&ArrayRegion_Mem, "query_test_regions");
        opt_aflow_region_analysis_limit = 100;
        opt_ip_aflow_use_ineqrgn = 1;
        ar_listdesc dims;
        // Both arrays are declared with the single dimension 0:99; the sections that ineq()
        // converts all lie within it.
        ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(99)));
        IPA_New_Object_Info(&a, dims.lhead);
        IPA_New_Object_Info(&b, dims.lhead);
    }
    void TearDown() override
    {
        // The regions kept by the queries go first, while ar_term() has not run and both sections
        // they may lie in still exist.
        IPA_Release_Query_Regions();
        IPA_Info_Chain = nullptr;
        opt_ip_aflow_use_ineqrgn = 0;
        ar_term();
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = saved_regions;
        DeleteMemSection(section);
        IrFixture::TearDown();
    }
    /* the region expression of "(l:u)+(l:u)..." over constants */
    rgnexp* list(const std::string& text)
    {
        // Unlike a text cut up by hand, the whole "+" list is one line for the parser. The stream
        // is closed before the local buffer goes out of scope.
        std::string line = "!" + text + "\n";
        FILE* in = fmemopen(line.data(), line.size(), "r");
        ar_parser_open(in, stderr);
        EXPECT_EQ(yyparse(), 0) << text;
        std::fclose(in);
        return ar_parsed_rgnexp();
    }
    /* the same as one inequality form */
    rgnexp* ineq(const std::string& text)
    {
        rgnexp* e = list(text);
        // The conversion runs with the declared dimensions of a in the global list, and the
        // default list is put back afterwards so that later parsing does not see them. Regions for
        // b are converted the same way, which holds because SetUp gives both arrays the same
        // dimensions.
        gdimrlulist = IPA_Object_Info_Of(&a)->ldimrlus;
        rgnexp* s = IPA_System_To_Rgnexp(IPA_Rgnexp_To_System(e));
        gdimrlulist = gunkrlulist;
        return s;
    }
    // The region takes over the flags the expression has at this moment; a later change to the
    // expression's flags would not reach it.
    rgnwid* of(IP_Object* array, rgnexp* e) { return ar_rgnwid_new(e->wflags, array, e); }
};

std::string triplet_text(const Triplet_Array* chain)
{
    // The two special chains are recognized by their address and must be tested before the walk,
    // which treats its argument as a list of real descriptors.
    if (chain == Triplet_Array_Empty) return "empty";
    if (chain == Triplet_Array_Unknown) return "unknown";
    std::string s;
    // Each chain element is one region and each slot one dimension, whose operands 1 to 3 are
    // printed with colons between. A two-dimensional region therefore reads "(1:10:1,0:3:1)".
    for (const Triplet_Array* d = chain; d; d = d->Next) {
        s += "(";
        for (int32_t k = 0; k < d->Count; ++k) {
            const ILNode* t = d->Slot[k];
            if (IL_Kind(t) != IL_TRIPLET) return "not a triplet";
            for (int i = 1; i <= 3; ++i) {
                const ILNode* x = IL_Op(t, i);
                if (!x || IL_Kind(x) != IL_CONST) return "bound not a constant";
                s += std::to_string(GetInt8ValueOfConst(x)) + (i < 3 ? ":" : "");
            }
            s += k + 1 < d->Count ? "," : "";
        }
        s += ")";
    }
    return s;
}

TEST_F(RegionQueryTest, PartsOfARecordAndTheRecordOfALoop)
{
    rgninf* r = ar_rgninf_init();
    EXPECT_EQ(IPA_Kill_Of(r), r->lrkill);
    EXPECT_EQ(IPA_Mod_Of(r), r->lrmod);
    EXPECT_EQ(IPA_Use_Of(r), r->lruse);
    EXPECT_EQ(IPA_Reuse_Of(r), r->lreuse);
    EXPECT_EQ(IPA_Live_Of(r), r->lrlive);
    // Each query meets the null record in its own child process, so one exit does not keep the
    // others from being checked.
    for (auto* query : {IPA_Kill_Of, IPA_Mod_Of, IPA_Use_Of, IPA_Reuse_Of, IPA_Live_Of})
        EXPECT_EXIT(query(nullptr), ::testing::ExitedWithCode(11), "region_info is NULL");
    /* two records of one loop (an inner loop's record comes first): the
     * first of the chain answers; a loop without one is an error */
    int loop_word = 0, other_word = 0;
    const Loop* loop = reinterpret_cast<const Loop*>(&loop_word);
    CFS_LOOPINFO li{}, lj{}, lk{};
    li.loop = lj.loop = &loop_word;
    lk.loop = &other_word;
    IPA_Info first{}, second{}, third{};
    // The chain becomes lk, li, lj, where li and lj name the same loop. A search for that loop has
    // to pass over first and stop at second, although third would match as well.
    first.lloop = &lk;
    second.lloop = &li;
    third.lloop = &lj;
    first.lnext = &second;
    second.lnext = &third;
    IPA_Info_Chain = &first;
    EXPECT_EQ(IPA_Find_Info_Of_Loop(loop), &second);
    EXPECT_EQ(IPA_Loop_Info_Of_Loop(reinterpret_cast<const Loop*>(&other_word)), &first);
    // With the chain starting at third, the record that was hidden behind second is now the
    // answer.
    IPA_Info_Chain = &third;
    EXPECT_EQ(IPA_Find_Info_Of_Loop(loop), &third);
    IPA_Info_Chain = nullptr;
    EXPECT_EXIT(IPA_Find_Info_Of_Loop(loop), ::testing::ExitedWithCode(11), "");
}

TEST_F(RegionQueryTest, EmptinessIsTheExactEmptyMark)
{
    // Only RLU_EMPTY and RLU_EXACT together count as empty. Either flag alone gives 0, so a region
    // that is merely maybe empty is treated as holding elements.
    struct Case {
        const char* name;
        uint16_t flags;
        int empty;
    } cases[] = {
        {"certainly empty", RLU_EMPTY | RLU_EXACT, 1},
        {"maybe empty", RLU_EMPTY, 0},
        {"exact, not empty", RLU_EXACT, 0},
        {"inequality form", RGNEXP_INEQ | RLU_EXACT, 0},
    };
    for (const Case& c : cases) {
        rgnexp e{};
        e.wflags = c.flags;
        rgnwid w{};
        // The answer comes from the flags of the expression: the region's own flags stay zero here
        // and no section list exists.
        w.lrgnexp = &e;
        EXPECT_EQ(IPA_Region_Is_Empty(&w), c.empty) << c.name;
    }
    EXPECT_EQ(IPA_Region_Is_Empty(of(&a, ineq("(3:7)"))), 0);
    EXPECT_EXIT(IPA_Region_Is_Empty(nullptr), ::testing::ExitedWithCode(11), "region is NULL");
}

TEST_F(RegionQueryTest, AnArrayAbsentFromTheSetGetsAnEmptyRegionKeptInTheQueryList)
{
    EXPECT_EQ(IPA_Query_Region_Count(), 0);
    // Even a null object gets a region here, because the set has no member to match; it shares the
    // global empty expression.
    rgnwid* w = IPA_Region_Of_Array(nullptr, gemptyrgnset);
    EXPECT_EQ(w->lrgnexp, gemptyrgnexp);
    EXPECT_EQ(IPA_Region_Is_Empty(w), 1);
    EXPECT_EQ(IPA_Query_Region_Count(), 1);
    // The single reference is the query list's, so the region lasts only until the release below
    // and w is not read after it.
    EXPECT_EQ(w->wrefcnt, 1u);
    IPA_Release_Query_Regions();
    EXPECT_EQ(IPA_Query_Region_Count(), 0);
    EXPECT_EXIT(IPA_Region_Of_Array(nullptr, nullptr), ::testing::ExitedWithCode(11), "region_set is NULL");
    EXPECT_EXIT(IPA_Array_Of_Region(nullptr), ::testing::ExitedWithCode(11), "region is NULL");
}

TEST_F(RegionQueryTest, ComparisonAndIntersectionInTheInequalityForm)
{
    // The code relates x to y, and either side may be a plain list, so mixed forms must compare
    // like equal ones. 0:5 and 4:9 share 4 and 5 while each has elements of its own, hence
    // CMP_OVERLAP.
    struct Case {
        const char *x, *y;
        int code;
        bool x_ineq, y_ineq;
    } cases[] = {
        {"(3:7)", "(3:7)", CMP_EQUAL, true, true},
        {"(3:7)", "(8:9)", CMP_NO_OVERLAP, true, true},
        {"(0:9)", "(3:7)", CMP_GREATER, true, false},
        {"(3:7)", "(0:9)", CMP_LESS, false, true},
        {"(0:5)", "(4:9)", CMP_OVERLAP, true, true},
        {"(0:5)+(8:9)", "(0:5)+(8:9)", CMP_EQUAL, true, true},
    };
    for (const Case& c : cases) {
        rgnwid* x = of(&a, c.x_ineq ? ineq(c.x) : list(c.x));
        rgnwid* y = of(&a, c.y_ineq ? ineq(c.y) : list(c.y));
        EXPECT_EQ(IPA_Compare_Regions(x, 2, y, 1), c.code) << c.x << " / " << c.y;
        const int before = IPA_Query_Region_Count();
        rgnwid* both = IPA_Intersect_Regions(x, y);
        // Each intersection adds exactly one region to the query list, also when the result is
        // empty.
        EXPECT_EQ(IPA_Query_Region_Count(), before + 1) << c.x << " / " << c.y;
        EXPECT_EQ(both->lvarray, &a);
        // The intersection must be certainly empty exactly where the comparison says no overlap:
        // 3:7 with 8:9 is, 0:5 with 4:9 leaves 4:5.
        EXPECT_EQ(IPA_Region_Is_Empty(both) == 1, c.code == CMP_NO_OVERLAP) << c.x << " / " << c.y;
    }
    /* a region compared with itself; an inexact system says nothing for
     * certain, not even with itself */
    rgnwid* x = of(&a, ineq("(2:6)"));
    EXPECT_EQ(IPA_Compare_Regions(x, 1, x, 2), CMP_EQUAL);
    rgnexp* loose = ineq("(2:6)");
    // Inexactness is recorded twice, in the constraint list and in the expression's flags. Both
    // are changed before of() copies the flags into the region.
    Mark_Region_List_Approximate(static_cast<ArrayRegion*>(loose->lconstraints));
    loose->wflags = static_cast<uint16_t>(loose->wflags & ~RLU_EXACT);
    rgnwid* z = of(&a, loose);
    EXPECT_EQ(IPA_Compare_Regions(z, 1, z, 2), CMP_UNCOMPARABLE);
    // One inexact side is enough to make the pair uncomparable, even though x is exact and was
    // built from the same bounds.
    EXPECT_EQ(IPA_Compare_Regions(z, 2, x, 1), CMP_UNCOMPARABLE);
    rgnwid* y = of(&b, ineq("(2:6)"));
    EXPECT_EXIT(IPA_Compare_Regions(x, 2, y, 1), ::testing::ExitedWithCode(11), "Different Array");
    // y belongs to b, yet the message must name the null argument.
    EXPECT_EXIT(IPA_Compare_Regions(nullptr, 2, y, 1), ::testing::ExitedWithCode(11), "region1 is NULL");
    EXPECT_EXIT(IPA_Intersect_Regions(x, nullptr), ::testing::ExitedWithCode(11), "region2 is NULL");
    EXPECT_EXIT(IPA_Intersect_Regions(x, y), ::testing::ExitedWithCode(11), "Different Array");
}

TEST_F(RegionQueryTest, DescriptorsOfARegionList)
{
    // Sections without a written step get step 1. For "(2:3)..(0:8)" the wider 0:8 is given, so
    // the descriptor covers every element the region may hold.
    struct Case {
        const char* region;
        const char* descriptors;
    } cases[] = {
        {"(1:10)", "(1:10:1)"},
        {"(1:10, 0:3)", "(1:10:1,0:3:1)"},
        /* the last region's first */
        {"(1:5)+(7:9)", "(7:9:1)(1:5:1)"},
        /* the enlarging approximation */
        {"(2:3)..(0:8)", "(0:8:1)"},
        /* a bound without a tree */
        {"(1:NULL)", "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triplet_text(IPA_Region_Descriptor(of(&a, list(c.region)), nullptr)), c.descriptors) << c.region;
    // An empty region gives the special empty chain, checked by address, and not the unknown one
    // that a bound without a tree leads to.
    EXPECT_EQ(IPA_Region_Descriptor(of(&a, gemptyrgnexp), nullptr), Triplet_Array_Empty);
    EXPECT_EXIT(IPA_Region_Descriptor(nullptr, nullptr), ::testing::ExitedWithCode(11), "region is NULL");
}

TEST_F(RegionQueryTest, ACopyKeepsTheRegionAndMarksItselfACopy)
{
    // The copies go into a section of their own, which must last until the final comparison of the
    // loop.
    MemSection* mine = nullptr;
    CreateMemSection(&mine, "query_test_copy");
    for (bool form : {false, true}) {
        rgnwid* x = of(&a, form ? ineq("(1:4)") : list("(1:4)"));
        rgnwid* copy = IPA_Copy_Region(x, mine);
        EXPECT_NE(copy, x);
        EXPECT_EQ(copy->lvarray, &a);
        // The copy keeps all flags of the original and adds the bit 0x200.
        EXPECT_EQ(copy->wflags, x->wflags | 0x200);
        EXPECT_EQ(IPA_Compare_Regions(copy, 2, x, 1), CMP_EQUAL) << form;
        if (form) {
            // The constraints have to be duplicated too: if they were shared, a change made
            // through one region would show in the other.
            EXPECT_NE(copy->lrgnexp->lconstraints, x->lrgnexp->lconstraints);
        }
    }
    DeleteMemSection(mine);
}

} // namespace

// The region queries the parallelizer makes of a loop's region information:
// one array's region found in a set by its symbol, emptiness, comparison,
// overlap through the intersection, and the inconsistencies that end the
// run (no information for the loop, regions of different arrays); and the
// liveness after a loop that the interprocedural side decides, read from its
// live region while the procedures are analysed.
#include <gtest/gtest.h>

#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_transform.h"
#include "IP_AFLOW/tests/ar_test_support.h"

using namespace ipa;

namespace {

// Sets up the region machinery for each test. region() turns section text into regions, and
// a_symbol and b_symbol serve as the identities of two arrays.
struct LoopRegionTest : ::testing::Test {
    MemSection* section = nullptr;
    IP_Object a_symbol{}, b_symbol{};
    void SetUp() override
    {
        ar_test_start(&section, "test_section");
        ar_use_ipd_names = 0;
        // One node with lower bound 1 and no upper bound describes all nine dimensions, and
        // gdimrlu points at it too. The texts used here have at most two dimensions, well within
        // nine.
        rlu* dim = ar_rlu_new(0x1A8, ar_exp_newcnst(1), nullptr);
        ar_hold(dim);
        ar_listdesc d;
        for (int i = 0; i < 9; ++i) ar_list_append(d, dim);
        gdimrlu = dim;
        gdimrlulist = d.lhead;
    }
    void TearDown() override
    {
        // The query list is emptied while the region machinery and the section still exist;
        // ar_term() and the section's deletion come after it.
        IPA_Release_Query_Regions();
        // Tests chain records that are locals of their bodies, so by now the chain may point at
        // dead stack storage.
        IPA_Info_Chain = nullptr;
        ar_term();
        DeleteMemSection(section);
    }
    /* one array's region of the sections "(l:u, ...)+(...)", or none */
    rgnwid* region(const std::string& text, void* array)
    {
        // With an empty text the loop below does not run, and the region is made from a list
        // without members; the tests use that as the empty region.
        ar_listdesc list;
        size_t from = 0;
        while (from < text.size()) {
            size_t plus = text.find(")+(", from);
            // Cuts between ")" and "(", so each piece keeps its own parentheses. For "(1:5)+(7:9)"
            // plus is 4: the piece is 5 characters long, "(1:5)", and from becomes 6, where
            // "(7:9)" starts.
            std::string one = text.substr(from, plus == std::string::npos ? std::string::npos : plus + 1 - from);
            // fmemopen reads this buffer in place, so the string must stay unchanged until fclose;
            // only the next round overwrites it.
            text_ = "@" + one + "\n";
            FILE* in = fmemopen(text_.data(), text_.size(), "r");
            ar_parser_open(in, stderr);
            EXPECT_EQ(yyparse(), 0) << one;
            std::fclose(in);
            ar_list_append(list, ar_parsed_rgn());
            from = plus == std::string::npos ? text.size() : plus + 2;
        }
        // The same flags go on the expression and on the region around it, so the two agree.
        const uint16_t f = ar_list_flags(list.lhead);
        return ar_rgnwid_new(f, array, ar_rgnexp_new(f, list));
    }

private:
    std::string text_;
};

TEST_F(LoopRegionTest, ComparisonAndOverlapOfOneArraysRegions)
{
    // The relation is that of a to b: 3:5 lies inside 1:10, so a is greater in one order and less
    // in the other. One disjoint dimension is enough for no overlap, as 1:4 against 5:8 shows
    // although the first dimensions are equal.
    struct Case {
        const char *a, *b;
        int relation;
        bool overlap;
    } cases[] = {
        {"(1:10)", "(1:10)", CMP_EQUAL, true},
        {"(1:10)", "(11:20)", CMP_NO_OVERLAP, false},
        {"(1:10)", "(3:5)", CMP_GREATER, true},
        {"(3:5)", "(1:10)", CMP_LESS, true},
        {"(1:10, 1:4)", "(1:10, 5:8)", CMP_NO_OVERLAP, false},
        {"", "(1:10)", CMP_NO_OVERLAP, false},
    };
    for (const Case& c : cases) {
        rgnwid* a = region(c.a, &a_symbol);
        rgnwid* b = region(c.b, &a_symbol);
        EXPECT_EQ(IPA_Compare_Regions(a, 2, b, 1), c.relation) << c.a << " / " << c.b;
        EXPECT_EQ(IPS_RegionsOverlap(a, b), c.overlap) << c.a << " / " << c.b;
        EXPECT_EQ(IPA_Region_Is_Empty(a), std::string(c.a).empty()) << c.a;
    }
    /* a region that is not there may overlap anything */
    EXPECT_TRUE(IPS_RegionsOverlap(nullptr, region("(1:10)", &a_symbol)));
}

TEST_F(LoopRegionTest, TheArraysRegionIsFoundInTheSetByItsSymbol)
{
    rgnwid* a = region("(1:10)", &a_symbol);
    rgnwid* b = region("(2:3)", &b_symbol);
    ar_listdesc members;
    ar_list_append(members, a);
    ar_list_append(members, b);
    rgnset* set = ar_rgnset_new(0, members);
    Object oa{}, ob{}, other{};
    // No member of the set belongs to this third symbol, so its lookup must give null and not end
    // the run.
    IP_Object c_symbol{};
    oa.IP_Object = &a_symbol;
    ob.IP_Object = &b_symbol;
    other.IP_Object = &c_symbol;
    EXPECT_EQ(IPA_Region_Of_Object(set, &oa), a);
    EXPECT_EQ(IPA_Region_Of_Object(set, &ob), b);
    EXPECT_EQ(IPA_Region_Of_Object(set, &other), nullptr);
    // The copy is another node with equal contents, so it is compared by its region and not by its
    // pointer.
    rgnwid* copy = IPA_Copy_Region(a, section);
    EXPECT_NE(copy, a);
    EXPECT_EQ(IPA_Compare_Regions(copy, 2, a, 1), CMP_EQUAL);
}

TEST_F(LoopRegionTest, MissingInformationAndMixedArraysEndTheRun)
{
    int loop_word = 0;
    // The address of an int stands for the loop, since the record is matched by the loop's
    // address.
    const Loop* loop = reinterpret_cast<const Loop*>(&loop_word);
    // Each EXPECT_EXIT runs its statement in a child process, so the exit leaves the test itself
    // running and its state unchanged.
    EXPECT_EXIT(IPA_Loop_Info_Of_Loop(loop), ::testing::ExitedWithCode(11), "");
    CFS_LOOPINFO li{};
    li.loop = &loop_word;
    IPA_Info info{};
    info.lloop = &li;
    IPA_Info_Chain = &info;
    EXPECT_EQ(IPA_Loop_Info_Of_Loop(loop), &info);
    EXPECT_EXIT(IPA_Region_Of_Object(nullptr, nullptr), ::testing::ExitedWithCode(11), "");
    // Both regions have the same bounds, so only the differing arrays can cause the exits below.
    rgnwid* a = region("(1:10)", &a_symbol);
    rgnwid* b = region("(1:10)", &b_symbol);
    EXPECT_EXIT(IPA_Compare_Regions(a, 2, b, 1), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPA_Region_Intersection(a, b), ::testing::ExitedWithCode(11), "");
}

TEST_F(LoopRegionTest, WhileProceduresAreAnalysedAnArrayIsLiveWhereItsLiveRegionIsNotEmpty)
{
    // These two global sections are not made by the fixture, so the test creates them before it
    // builds the loop and deletes them itself.
    CreateMemSection(&CflowLoopMemSection, "&CflowLoopMemSection");
    CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
    Loop* loop = CflowNewLoop();
    IPS_ParLoop record{};
    record.flags = IPS_Has_Call_In_Loop;
    Par_LoopInfo(loop)->ips_loop = &record;
    Object array{};
    array.Kind = OBJ_ARRAY;
    array.IP_Object = &a_symbol;
    rgninf all{};
    CFS_LOOPINFO li{};
    li.loop = loop;
    IPA_Info info{};
    info.lloop = &li;
    // The record keeps a pointer to all, so each case below only has to replace all.lrlive.
    info.lrgninfall = &all;
    IPA_Info_Chain = &info;
    Par_IpsPass = PAR_IPS_RDFN;
    struct Case {
        const char* live;
        bool expected;
    } cases[] = {{"(1:10)", true}, {"", false}};
    for (const Case& c : cases) {
        ar_listdesc members;
        // The empty text still puts a region for the array into the set: present but empty means
        // not live.
        ar_list_append(members, region(c.live, &a_symbol));
        all.lrlive = ar_rgnset_new(0, members);
        EXPECT_EQ(Par_IsLiveAfterLoop(&array, loop), c.expected) << c.live;
    }
    // A missing live set is not an empty one: without it there is no answer, and the run ends.
    all.lrlive = nullptr;
    EXPECT_EXIT(Par_IsLiveAfterLoop(&array, loop), ::testing::ExitedWithCode(11), "");
    Par_IpsPass = PAR_IPS_NONE;
    DeleteMemSection(PAR_MemSection);
    DeleteMemSection(CflowLoopMemSection);
    // Null pointers keep later code from taking the deleted sections for existing ones.
    PAR_MemSection = CflowLoopMemSection = nullptr;
}

} // namespace

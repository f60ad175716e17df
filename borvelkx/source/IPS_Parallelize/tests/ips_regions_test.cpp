// A loop's carried dependences and exposed uses from its regions: what one
// iteration, the iterations before it and all iterations define and use of
// an array, calls included.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "IPS_Parallelize/tests/ips_fixture.h"
#include "Option/kx_option.h"

using namespace ipa;

namespace {

struct IpsRegions : IpsFixture {
    MemSection* section = nullptr;
    MemSection* saved_regions = nullptr;
    IP_Object a{};
    void SetUp() override
    {
        IpsFixture::SetUp();
        ar_test_start(&section, "ips_region_test_section");
        ar_sw_factorize = 0;
        gdimrlulist = gunkrlulist;
        saved_regions = ArrayRegion_Mem;
        CreateMemSection(&ArrayRegion_Mem, "ips_region_test_regions");
        opt_aflow_region_analysis_limit = 100;
        opt_ip_aflow_use_ineqrgn = 1;
        ar_listdesc dims;
        ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(99)));
        IPA_New_Object_Info(&a, dims.lhead);
        IPS_ForgetRegionCache();
    }
    void TearDown() override
    {
        IPS_ForgetRegionCache();
        IPA_Release_Query_Regions();
        IPA_Info_Chain = nullptr;
        opt_ip_aflow_use_ineqrgn = 0;
        ar_term();
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = saved_regions;
        DeleteMemSection(section);
        IpsFixture::TearDown();
    }
    /* the set holding a's region "(l:u)+...", or the empty set for "" */
    rgnset* set(const std::string& text)
    {
        if (text.empty())
            return gemptyrgnset;
        std::string line = "!" + text + "\n";
        FILE* in = fmemopen(line.data(), line.size(), "r");
        ar_parser_open(in, stderr);
        EXPECT_EQ(yyparse(), 0) << text;
        std::fclose(in);
        rgnexp* e = ar_parsed_rgnexp();
        gdimrlulist = IPA_Object_Info_Of(&a)->ldimrlus;
        rgnexp* s = IPA_System_To_Rgnexp(IPA_Rgnexp_To_System(e));
        gdimrlulist = gunkrlulist;
        return ar_rgnset_new1(ar_rgnwid_new(s->wflags, &a, s));
    }
};

} // namespace

/* Flow, anti and output dependences carried by the loop, a write in an
 * iteration, and a use exposed at the loop's entry; regions the loop has
 * not count as empty. */
TEST_F(IpsRegions, CarriedDependencesAndExposedUsesFromTheRegions)
{
    Loop* r = root();
    Loop* l = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    Object o{};
    o.Kind = OBJ_ARRAY;
    o.IP_Object = &a;
    ParVarInfo v{};
    v.object = &o;
    IPS_ParVarInfo* V = IPS_AddParVarInfo(l, &v);
    ASSERT_NE(V, nullptr);

    CFS_LOOPINFO cfs_loop_info{};
    cfs_loop_info.loop = l;
    IPA_Info info{};
    info.lloop = &cfs_loop_info;
    rgninf one{}, prev{}, all{};
    info.lrgninf1 = &one;
    info.lrgninfprev = &prev;
    info.lrgninfall = &all;
    IPA_Info_Chain = &info;

    const uint32_t marks = IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep | IPS_ParVarInfo::IPS_Has_Exposed_Use;
    const struct {
        const char* name;
        const char *mod1, *modp, *usep, *euse1, *eusea;
        bool carried, independent;
        uint32_t marks;
    } cases[] = {
        {"read before written, written before", "(3:7)", "(0:4)", "", "(3:7)", "", true, true,
         IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep},
        {"read before, written now", "(3:7)", "", "(0:4)", "", "", true, true, 0},
        {"written before and now", "(0:4)", "(0:4)", "", "", "", true, true, 0},
        {"each iteration its own element", "(5:5)", "(0:4)", "(0:4)", "", "", false, true, 0},
        {"read only, exposed", "", "", "(0:9)", "", "(0:9)", false, false, IPS_ParVarInfo::IPS_Has_Exposed_Use},
        {"nothing", "", "", "", "", "", false, false, 0},
    };
    for (const auto& t : cases) {
        one.lrmod = set(t.mod1);
        prev.lrmod = set(t.modp);
        prev.lruse = set(t.usep);
        one.lreuse = set(t.euse1);
        all.lreuse = set(t.eusea);
        IPS_ForgetRegionCache();
        v.flags = ParVarInfo::has_carried_dep | ParVarInfo::has_independent_dep;
        V->flags &= ~marks;
        IPS_SetCarriedDepByRegions(&v, l);
        EXPECT_EQ((v.flags & ParVarInfo::has_carried_dep) != 0, t.carried) << t.name;
        EXPECT_EQ((v.flags & ParVarInfo::has_independent_dep) != 0, t.independent) << t.name;
        EXPECT_EQ(V->flags & marks, t.marks) << t.name;
    }

    /* a loop the post-pass made no information for: what its calls do
     * across the iterations is unknown, a carried flow dependence */
    IPA_Info_Chain = nullptr;
    IPS_ForgetRegionCache();
    v.flags = 0;
    V->flags &= ~marks;
    IPS_SetCarriedDepByRegions(&v, l);
    EXPECT_TRUE(v.flags & ParVarInfo::has_carried_dep);
    EXPECT_EQ(V->flags & marks, marks);
    IPA_Info_Chain = &info;
    V->flags &= ~marks;

    /* the exposed use of a variable the loop reaches through calls */
    v.flags = ParVarInfo::has_dummy_ref;
    v.var_type = PRIVATE;
    int answer = -1;
    V->flags = (V->flags & ~marks) | IPS_ParVarInfo::IPS_Has_Exposed_Use;
    EXPECT_EQ(IPS_HasExposedUseInLoop(l, &v, &answer), 1);
    EXPECT_EQ(answer, 1);
    V->flags &= ~marks;
    EXPECT_EQ(IPS_HasExposedUseInLoop(l, &v, &answer), 1);
    EXPECT_EQ(answer, 0);
    V->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
    EXPECT_EQ(IPS_HasExposedUseInLoop(l, &v, &answer), 0) << "a carried flow leaves it unanswered";
    V->flags &= ~marks;
    v.var_type = SHARED;
    EXPECT_EXIT(IPS_HasExposedUseInLoop(l, &v, &answer), ::testing::ExitedWithCode(11), "");

    /* only the first pass asks; a variable without its record is an error */
    Par_IpsPass = PAR_IPS_PPT;
    v.flags = 0;
    IPS_SetCarriedDepByRegions(&v, l);
    EXPECT_EQ(v.flags, 0u);
    Par_IpsPass = PAR_IPS_RDFN;
    Object stranger{};
    ParVarInfo w{};
    w.object = &stranger;
    EXPECT_EXIT(IPS_SetCarriedDepByRegions(&w, l), ::testing::ExitedWithCode(11), "");
}

/* The regions are kept for the last loop asked about: another loop fills
 * the cache anew, and so does the first one again. */
TEST_F(IpsRegions, TheRegionsOfTheLastLoopAreKept)
{
    Loop* r = root();
    Loop* l1 = cfs_loop(r, 1, 3);
    Loop* l2 = cfs_loop(r, 2, 5);
    IPS_BuildLoopTables(r);
    Object o{};
    o.Kind = OBJ_ARRAY;
    o.IP_Object = &a;
    ParVarInfo v1{}, v2{};
    v1.object = v2.object = &o;
    ASSERT_NE(IPS_AddParVarInfo(l1, &v1), nullptr);
    ASSERT_NE(IPS_AddParVarInfo(l2, &v2), nullptr);
    CFS_LOOPINFO c1{}, c2{};
    c1.loop = l1;
    c2.loop = l2;
    rgninf one1{}, prev1{}, all1{}, one2{}, prev2{}, all2{};
    IPA_Info i1{}, i2{};
    i1.lloop = &c1;
    i2.lloop = &c2;
    i1.lnext = &i2;
    i1.lrgninf1 = &one1;
    i1.lrgninfprev = &prev1;
    i1.lrgninfall = &all1;
    i2.lrgninf1 = &one2;
    i2.lrgninfprev = &prev2;
    i2.lrgninfall = &all2;
    for (rgninf* x : {&one1, &prev1, &all1, &one2, &prev2, &all2})
        x->lrmod = x->lruse = x->lreuse = gemptyrgnset;
    one1.lrmod = prev1.lrmod = set("(0:4)"); /* l1 carries an output dependence */
    IPA_Info_Chain = &i1;
    IPS_SetCarriedDepByRegions(&v1, l1);
    EXPECT_TRUE(v1.flags & ParVarInfo::has_carried_dep);
    IPS_SetCarriedDepByRegions(&v2, l2);
    EXPECT_FALSE(v2.flags & ParVarInfo::has_carried_dep) << "the second loop's own regions";
    v1.flags = 0;
    IPS_SetCarriedDepByRegions(&v1, l1);
    EXPECT_TRUE(v1.flags & ParVarInfo::has_carried_dep) << "the first loop's regions again";
}

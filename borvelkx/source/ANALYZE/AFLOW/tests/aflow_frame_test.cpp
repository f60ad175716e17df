// The frame of the array data-flow analysis at function start and end: the
// option consequences, the dump stream and the sections it creates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/AFLOW/aflow_private.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace {

struct AflowFrameTest : ::testing::Test {
    int32_t saved[10] {};
    char* saved_file = nullptr;
    void SetUp() override
    {
        int32_t* cells[] = { &opt_aflow_loop_depth_for_mopt, &opt_aflow_loop_depth_for_lopt,
                             &opt_aflow_loop_depth_for_snf_vector, &opt_aflow_loop_depth_for_loop_info,
                             &opt_aflow_dump_loop_info, &opt_aflow_dump_all, &opt_aflow_dump_snf_vector,
                             &opt_aflow_dump_dep_vector_set, &opt_aflow_dump_narrowed_dep_vector,
                             &opt_aflow_dump_dep_edge };
        for (int k = 0; k < 10; ++k)
            saved[k] = *cells[k];
        saved_file = opt_aflow_dump_file;
    }
    void TearDown() override
    {
        int32_t* cells[] = { &opt_aflow_loop_depth_for_mopt, &opt_aflow_loop_depth_for_lopt,
                             &opt_aflow_loop_depth_for_snf_vector, &opt_aflow_loop_depth_for_loop_info,
                             &opt_aflow_dump_loop_info, &opt_aflow_dump_all, &opt_aflow_dump_snf_vector,
                             &opt_aflow_dump_dep_vector_set, &opt_aflow_dump_narrowed_dep_vector,
                             &opt_aflow_dump_dep_edge };
        for (int k = 0; k < 10; ++k)
            *cells[k] = saved[k];
        opt_aflow_dump_file = saved_file;
    }
};

TEST_F(AflowFrameTest, DepthsFollowTheDeepestRequest)
{
    opt_aflow_loop_depth_for_mopt = 3;
    opt_aflow_loop_depth_for_lopt = 1;
    opt_aflow_loop_depth_for_snf_vector = 1;
    opt_aflow_loop_depth_for_loop_info = 1;
    Init_Aflow_For_Function();
    EXPECT_EQ(Aflow_LoopDepthForSnfVector(), 3);
    EXPECT_EQ(Aflow_LoopDepthForLoopInfo(), 3);
    /* the options stay as they were read */
    EXPECT_EQ(opt_aflow_loop_depth_for_snf_vector, 1);
    EXPECT_EQ(AFLOW_Dump_Stream, nullptr); /* no dump asked for */
    EXPECT_NE(SNF_Vector_Mem, nullptr);
    EXPECT_NE(AFLOW_Hash_Table, nullptr);
    Terminate_Aflow_For_Function();
    EXPECT_EQ(SNF_Vector_Mem, nullptr);
}

TEST_F(AflowFrameTest, DumpFilePrefixTakesTheFunctionName)
{
    const std::string dir = ::testing::TempDir();
    std::string prefix = dir + "/aflow_frame_";
    opt_aflow_dump_file = prefix.data();
    opt_aflow_dump_all = 1;
    const char* saved_name = current_function_name;
    current_function_name = "kernel";
    const int32_t read = opt_aflow_dump_loop_info;
    Init_Aflow_For_Function();
    EXPECT_TRUE(Aflow_DumpLoopInfo());
    EXPECT_EQ(opt_aflow_dump_loop_info, read);
    ASSERT_NE(AFLOW_Dump_Stream, nullptr);
    std::fputs("x", AFLOW_Dump_Stream);
    Terminate_Aflow_For_Function();
    current_function_name = saved_name;
    FILE* f = std::fopen((prefix + "kernel").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    std::remove((prefix + "kernel").c_str());
}

/* The interprocedural scalar and region passes take a function as one
 * scope: a function of two scopes stops the compile in either pass. */
TEST(AflowInterproceduralPass, FunctionOfTwoScopesIsRefused)
{
    struct Case {
        int32_t pass;
        const char* text;
    } cases[] = { { IPA_PASS_SCALAR_REGION, "IPA_PPA_Scalar" }, { IPA_PASS_ARRAY_REGION, "IPA_PPA_Region" } };
    for (const Case& c : cases) {
        FunctionRecord f {};
        Scope first {}, second {};
        first.OwnerFunction = second.OwnerFunction = &f;
        first.NextScope = &second;
        f.FirstScope = &first;
        FunctionRecord* const saved_function = current_function;
        const int32_t saved_pass = ipa_pass, saved_ipo = opt_back_ipo_available;
        current_function = &f;
        ipa_pass = c.pass;
        opt_back_ipo_available = 1;
        EXPECT_DEATH(Init_Aflow_For_Scope_On_Middle(), c.text) << c.text;
        current_function = saved_function;
        ipa_pass = saved_pass;
        opt_back_ipo_available = saved_ipo;
    }
}

/* No array is private to a loop without loop information, or inside a loop
 * without it.  An array a loop
 * does not touch is private to it without initial values by both region
 * forms; a region analysis level other than 1 or 2 stops the compile. */
TEST(AflowPrivatization, AnswersNoAndRefusesAnUnknownLevel)
{
    Init_Aflow_For_Function();
    const int32_t saved_level = opt_aflow_region_analysis_level;
    Loop bare {};
    Object array {};
    array.Kind = OBJ_ARRAY;
    int needs_initial = 1;
    EXPECT_FALSE(Privatization_Query(&bare, &array, &needs_initial));
    EXPECT_EQ(needs_initial, 0);
    Loop described {};
    Set_Loop_Info(&described, Create_Default_Loop_Info());
    for (int32_t level : { 1, 2 }) {
        opt_aflow_region_analysis_level = level;
        needs_initial = 1;
        EXPECT_TRUE(Privatization_Query(&described, &array, &needs_initial)) << level;
        EXPECT_EQ(needs_initial, 0) << level;
    }
    /* nor inside a loop without loop information */
    Loop outer {};
    outer.NestLevelInScope = 1;
    described.NestLevelInScope = 2;
    described.ParentLoop = &outer;
    opt_aflow_region_analysis_level = 1;
    EXPECT_FALSE(Privatization_Query(&described, &array, &needs_initial));
    Set_Loop_Info(&outer, Create_Default_Loop_Info());
    EXPECT_TRUE(Privatization_Query(&described, &array, &needs_initial));
    Set_Loop_Info(&outer, nullptr);
    described.ParentLoop = nullptr;
    described.NestLevelInScope = 0;
    opt_aflow_region_analysis_level = 3;
    EXPECT_DEATH(Privatization_Query(&described, &array, &needs_initial), "");
    opt_aflow_region_analysis_level = saved_level;
    Set_Loop_Info(&described, nullptr);
    Terminate_Aflow_For_Function();
}

/* The loop optimizer's loops are normalized only on request of the option
 * with ignore_hopt_directive; the interprocedural query never asks. */
TEST(AflowNormalization, OptionOnlyWithIgnoredDirectives)
{
    const int32_t saved_ignore = opt_aflow_ignore_hopt_directive, saved_normalize = opt_aflow_normalize_loop;
    const struct {
        int32_t ignore, normalize;
        bool expected;
    } cases[] = { { 0, 0, false }, { 0, 1, false }, { 1, 0, false }, { 1, 1, true } };
    Loop loop {};
    for (const auto& c : cases) {
        opt_aflow_ignore_hopt_directive = c.ignore;
        opt_aflow_normalize_loop = c.normalize;
        EXPECT_EQ(AFLOW_Should_Normalize_Loop(&loop), c.expected) << c.ignore << c.normalize;
    }
    EXPECT_FALSE(IPA_Loop_Normalize_Query(&loop));
    opt_aflow_ignore_hopt_directive = saved_ignore;
    opt_aflow_normalize_loop = saved_normalize;
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"

namespace {

struct ProfilePhaseTest : CflowFixture {
    void SetUp() override
    {
        CflowFixture::SetUp();
        CreateMemSection(&tripCountMemSection, "&tripCountMemSection");
        tripCountTable = nullptr;
        current_function_name = "f";
    }
    void TearDown() override
    {
        DeleteMemSection(tripCountMemSection);
        tripCountMemSection = nullptr;
        tripCountTable = nullptr;
        CmdLine_ResetAllOptions();
        CflowFixture::TearDown();
    }
    CountPoint edge(char from, char to, double count)
    {
        return CountPoint { count, (from == 'P' ? pro : block(from))->Number, (to == 'X' ? epi : block(to))->Number };
    }
    BBlockEdge* succ(char from, char to)
    {
        BBlock* target = to == 'X' ? epi : block(to);
        for (BBlockEdge* e = block(from)->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ == target) return e;
        return nullptr;
    }
};

/* A two-way branch A taken three times in four: after the phase of the
 * feedback mode the blocks hold the measured trip counts and the edges the
 * measured probabilities; the epilogue's edge, whose source has no measured
 * successors, keeps what it had. */
TEST_F(ProfilePhaseTest, FeedbackPutsTheTableOnBlocksAndEdges)
{
    graph("A>B A>C B>D C>D D>X");
    BBlock_RenumberFunction(&func);
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) {
        b->TripCount = 1.0f;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) e->BranchProb = 0.42f;
    }
    const std::vector<CountPoint> points = { edge('P', 'A', 4), edge('A', 'B', 3), edge('A', 'C', 1), edge('B', 'D', 3),
        edge('C', 'D', 1), edge('D', 'X', 4) };
    Profile_BuildTable(points.data(), (int32_t)points.size());
    opt_profile_set_probability = 1;
    testing::internal::CaptureStderr();
    Profile_RunPhase(1);
    testing::internal::GetCapturedStderr();
    struct Block {
        char name;
        float trips;
    } blocks[] = { { 'A', 4.0f }, { 'B', 3.0f }, { 'C', 1.0f }, { 'D', 4.0f }, { 'X', 4.0f } };
    for (const Block& b : blocks) EXPECT_FLOAT_EQ((b.name == 'X' ? epi : block(b.name))->TripCount, b.trips) << b.name;
    struct Edge {
        char from, to;
        float probability;
    } edges[]
        = { { 'A', 'B', 0.75f }, { 'A', 'C', 0.25f }, { 'B', 'D', 1.0f }, { 'C', 'D', 1.0f }, { 'D', 'X', 1.0f } };
    for (const Edge& e : edges) {
        ASSERT_NE(succ(e.from, e.to), nullptr) << e.from << e.to;
        EXPECT_FLOAT_EQ(succ(e.from, e.to)->BranchProb, e.probability) << e.from << "->" << e.to;
    }
    EXPECT_FLOAT_EQ(epi->HeadSuccList->BranchProb, 0.42f);
}

/* Both modes at once: refused for the whole run, also after the options are
 * rebuilt from their defaults and the command line; one mode alone gets the
 * file and phase names. */
TEST_F(ProfilePhaseTest, BothModesAreRefusedOneModeGetsItsDefaults)
{
    opt_profile_count_map_for_branch = 1;
    opt_profile_set_probability = 1;
    testing::internal::CaptureStderr();
    Profile_CheckOptions();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\x83\x4a\x83\x45\x83\x93\x83\x5e"), std::string::npos) << err; /* "カウンタ" */
    EXPECT_FALSE(Profile_Counting());
    EXPECT_FALSE(Profile_SetsProbability());
    /* the options keep what the reader set */
    EXPECT_EQ(opt_profile_count_map_for_branch, 1);
    CmdLine_ResetAllOptions();
    opt_profile_count_map_for_branch = 1;
    opt_profile_set_probability = 1;
    EXPECT_FALSE(Profile_Counting());
    EXPECT_FALSE(Profile_SetsProbability());

    CmdLine_ResetAllOptions();
    opt_profile_set_probability = 1;
    Profile_CheckOptions();
    EXPECT_TRUE(Profile_SetsProbability());
    ASSERT_NE(Profile_FileName(), nullptr);
    EXPECT_STREQ(Profile_FileName(), "profile");
    ASSERT_NE(Profile_PhaseName(), nullptr);
    EXPECT_STREQ(Profile_PhaseName(), "lil_gen");
    CmdLine_ResetAllOptions();
    EXPECT_STREQ(Profile_PhaseName(), "lil_gen");
}

} // namespace

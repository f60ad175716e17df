// Kills, exposed uses and live sets of a region of a stored control-flow
// summary, on small summaries made by hand: straight lines, diamonds,
// loops with and without a sure trip, and a successor the region does not
// hold.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ref_fs.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"

namespace {

/* a node's local sets as variable letters: modified, killed, read first */
struct NodeSpec {
    const char* mod;
    const char* kill;
    const char* euse;
    int type = CFS_ENTIRE_BBLOCK;
};

struct RefFsTest : ::testing::Test {
    MemSection* table = nullptr;
    MemSection* scratch = nullptr;
    MemSection* result = nullptr;
    std::array<IP_Object, 4> vars{}; /* x y z w */
    IPD_CFS cfs{};
    IPD_List* affect = nullptr;

    void SetUp() override
    {
        CreateMemSection(&table, "ref_fs_table");
        CreateMemSection(&scratch, "ref_fs_scratch");
        CreateMemSection(&result, "ref_fs_result");
        for (auto& v : vars) v.Key.Scope = IPD_SCOPE_PROGRAM;
        affect = set("xyzw");
    }
    void TearDown() override
    {
        for (MemSection* s : {table, scratch, result}) DeleteMemSection(s);
    }
    IP_Object* var(char c) { return &vars[static_cast<size_t>(c - (c == 'w' ? 'w' - 3 : 'x'))]; }
    IPD_List* set(const char* letters)
    {
        IPD_List* l = IPD_New_List(table);
        for (const char* p = letters; *p; ++p) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(var(*p)));
        return l;
    }
    std::string letters(const IPD_List* l)
    {
        std::string out;
        for (char c : std::string("xyzw"))
            if (IPD_List_Member(l, reinterpret_cast<uintptr_t>(var(c)))) out += c;
        return out;
    }
    /* nodes at positions 0.. in order; edges as (from, to) positions, each
     * with empty sets unless given */
    void build(const std::vector<NodeSpec>& nodes, const std::vector<std::pair<int, int>>& edges)
    {
        const auto n = static_cast<int32_t>(nodes.size());
        const auto m = static_cast<int32_t>(edges.size());
        cfs.NumOfNodes = n;
        cfs.NumOfEdges = m;
        cfs.MaxLoopNo = 0;
        cfs.Nodes = IPD_New_Table_Array_Node(table, n + 1);
        cfs.Edges = IPD_New_Table_Array_Edge(table, m + 1);
        cfs.Loops = IPD_New_Table_Array_Loop(table, 1);
        cfs.NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(table, n + 1, 4));
        cfs.SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(table, m + 1, 4));
        int32_t slot = 0;
        for (int32_t p = 0; p < n; ++p) {
            cfs.NodeIndex[p] = p + 1;
            IPD_CFS_Node& t = cfs.Nodes[p + 1];
            t.SerialNo = p + 1;
            t.NodeType = nodes[static_cast<size_t>(p)].type;
            t.VMod = set(nodes[static_cast<size_t>(p)].mod);
            t.VKill = set(nodes[static_cast<size_t>(p)].kill);
            t.VEUse = set(nodes[static_cast<size_t>(p)].euse);
            t.SuccListIndexLow = slot;
            for (int32_t j = 0; j < m; ++j) {
                if (edges[static_cast<size_t>(j)].first != p) continue;
                IPD_CFS_Edge& e = cfs.Edges[j + 1];
                e.SerialNo = j + 1;
                e.ExtSuccNode = edges[static_cast<size_t>(j)].second < n
                                    ? &cfs.Nodes[edges[static_cast<size_t>(j)].second + 1]
                                    : &stray;
                e.VMod = set("");
                e.VKill = set("");
                e.VEUse = set("");
                cfs.SuccListIndex[slot++] = j + 1;
            }
            t.SuccListIndexHigh = slot;
        }
    }
    IPD_FS_Region region(int32_t low, int32_t high)
    {
        return IPD_FS_Region{&cfs, affect, table, scratch, result, low, high, nullptr};
    }
    IPD_CFS_Node stray{};
};

struct RegionCase {
    const char* name;
    std::vector<NodeSpec> nodes;
    std::vector<std::pair<int, int>> edges;
    const char* mod;
    const char* kill;
    const char* euse;
};

TEST_F(RefFsTest, RegionSetsFollowEveryPath)
{
    const std::vector<RegionCase> cases = {
        {"kill then use", {{"x", "x", ""}, {"", "", "x"}}, {{0, 1}}, "x", "x", ""},
        {"partial definition then use", {{"x", "", ""}, {"", "", "x"}}, {{0, 1}}, "x", "", "x"},
        {"use then kill", {{"", "", "x"}, {"x", "x", ""}}, {{0, 1}}, "x", "x", "x"},
        {"read, never written", {{"", "", ""}, {"", "", "y"}}, {{0, 1}}, "", "", "y"},
        {"diamond, one arm kills",
         {{"", "", ""}, {"x", "x", ""}, {"", "", ""}, {"", "", "x"}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         "x",
         "",
         "x"},
        {"diamond, both arms kill",
         {{"", "", ""}, {"x", "x", ""}, {"x", "x", ""}, {"", "", "x"}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         "x",
         "x",
         ""},
        {"diamond, kill in one arm, read in the other",
         {{"", "", ""}, {"y", "y", ""}, {"", "", "y"}, {"", "", ""}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         "y",
         "",
         "y"},
    };
    for (const RegionCase& c : cases) {
        build(c.nodes, c.edges);
        const IPD_FS_Region r = region(0, static_cast<int32_t>(c.nodes.size()) - 1);
        IPD_FS_Sets out{};
        EXPECT_EQ(ref_Sets_Of_Region(&r, &out), 1) << c.name;
        EXPECT_EQ(letters(out.VMod), c.mod) << c.name;
        EXPECT_EQ(letters(out.VKill), c.kill) << c.name;
        EXPECT_EQ(letters(out.VEUse), c.euse) << c.name;
    }
}

TEST_F(RefFsTest, LoopNodeKillsOnlyWithASureTrip)
{
    IPD_CFS_Loop loop{};
    loop.SerialNo = 1;
    loop.VModHeader = set("x");
    loop.VKillHeader = set("x");
    loop.VEUseHeader = set("z");
    loop.VModBody = set("y");
    loop.VKillBody = set("y");
    loop.VEUseBody = set("xw"); /* x is overwritten by the header first */
    for (uint32_t trip : {0u, 1u}) {
        loop.AtLeastOneTrip = trip;
        IPD_FS_Sets s{};
        IPD_FS_Loop_Node_Sets(&loop, &s, scratch);
        EXPECT_EQ(letters(s.VMod), "xy") << trip;
        EXPECT_EQ(letters(s.VKill), trip ? "xy" : "x") << trip;
        EXPECT_EQ(letters(s.VEUse), "zw") << trip;
    }
}

TEST_F(RefFsTest, LoopNodeInARegionTakesItsLoopSets)
{
    build({{"", "", ""}, {"", "", "", CFS_LOOP}, {"", "", "y"}}, {{0, 1}, {1, 2}});
    IPD_CFS_Loop loop{};
    loop.SerialNo = 1;
    loop.VKillHeader = set("");
    loop.VModBody = set("y");
    loop.VKillBody = set("y");
    loop.VEUseBody = set("");
    cfs.Nodes[2].Loop = &loop;
    for (uint32_t trip : {0u, 1u}) {
        loop.AtLeastOneTrip = trip;
        const IPD_FS_Region r = region(0, 2);
        IPD_FS_Sets out{};
        ref_Sets_Of_Region(&r, &out);
        EXPECT_EQ(letters(out.VKill), trip ? "y" : "") << trip;
        EXPECT_EQ(letters(out.VEUse), trip ? "" : "y") << trip;
    }
}

TEST_F(RefFsTest, SuccessorOutsideTheRegionIsAnInternalError)
{
    build({{"", "", ""}, {"", "", ""}}, {{0, 1}, {1, 5}});
    const IPD_FS_Region r = region(0, 1);
    IPD_FS_Sets out{};
    EXPECT_DEATH(ref_Sets_Of_Region(&r, &out), "");
}

TEST_F(RefFsTest, PositionsOutsideTheTablesAreInternalErrors)
{
    build({{"", "", ""}, {"", "", ""}}, {{0, 1}});
    /* a stale entry just past the index must not be read */
    cfs.NodeIndex[2] = 1;
    cfs.SuccListIndex[1] = 1;
    EXPECT_DEATH(IPD_FS_Node_At(&cfs, 2), "");
    EXPECT_DEATH(IPD_FS_Node_At(&cfs, -1), "");
    EXPECT_DEATH(IPD_FS_Edge_At(&cfs, 1), "");
    cfs.NodeIndex[1] = 3;
    EXPECT_DEATH(IPD_FS_Node_At(&cfs, 1), "");
    const IPD_FS_Region empty = region(1, 0);
    IPD_FS_Sets out{};
    EXPECT_DEATH(ref_Sets_Of_Region(&empty, &out), "");
}

TEST_F(RefFsTest, LivenessRunsBackwardsThroughKillsAndReads)
{
    /* 0 → 1 → 2 and 0 → 2: node 1 kills z and reads y; z live at the end */
    build({{"", "", ""}, {"z", "z", "y"}, {"", "", ""}}, {{0, 1}, {1, 2}, {0, 2}});
    const IPD_FS_Region r = region(0, 2);
    IPD_List* end = set("z");
    live_Of_Region(&r, end, nullptr);
    EXPECT_EQ(letters(cfs.Nodes[3].VLiveIn), "z");
    EXPECT_EQ(letters(cfs.Nodes[2].VLiveIn), "y");
    EXPECT_EQ(letters(cfs.Nodes[1].VLiveIn), "yz"); /* z through the bypass */
}

TEST_F(RefFsTest, LoopBodyEndKeepsWhatTheNextIterationReads)
{
    IPD_CFS_Loop main{};
    main.SerialNo = 0;
    main.VLiveOutBody = set("w");
    main.VEUseBody = set("x");
    EXPECT_EQ(letters(IPD_FS_Live_At_Loop_End(&main, scratch)), "w");
    IPD_CFS_Loop loop{};
    loop.SerialNo = 2;
    loop.VLiveOutBody = set("w");
    loop.VEUseHeader = set("z");
    loop.VEUseBody = set("y");
    EXPECT_EQ(letters(IPD_FS_Live_At_Loop_End(&loop, scratch)), "yzw");
}

} // namespace

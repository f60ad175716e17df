// The summary of a stretch of a procedure's control-flow summary: kills
// and exposed uses along straight lines, diamonds and edges; loops with and
// without a sure trip, with the header in the body's graph or kept apart;
// and which iteration counts make a sure trip.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa_fs.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

/* a node's or edge's local sets as variable letters */
struct Sets {
    const char* mod = "";
    const char* kill = "";
    const char* euse = "";
};

struct EdgeSpec {
    int from;
    int to;
    Sets sets{};
};

struct PpaFsTest : IrFixture {
    MemSection* section = nullptr;
    std::array<IP_Object, 4> vars{}; /* x y z w */
    std::deque<CFS_NODE> nodes;
    std::deque<CFS_NODELIST> edges;
    IPD_FS_Work work{};
    int32_t saved_values = 0;

    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&section, "ppa_fs_test");
        for (auto& v : vars) v.Key.Scope = IPD_SCOPE_PROGRAM;
        /* the reference sets alone */
        saved_values = opt_ip_dflow_value_analysis;
        opt_ip_dflow_value_analysis = 1;
    }
    void TearDown() override
    {
        opt_ip_dflow_value_analysis = saved_values;
        IPD_PPA_FS_Reset();
        DeleteMemSection(section);
        IrFixture::TearDown();
    }
    IP_Object* var(char c) { return &vars[std::string("xyzw").find(c)]; }
    IPD_List* set(const char* letters)
    {
        IPD_List* l = IPD_New_List(section);
        for (const char* p = letters; *p; ++p) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(var(*p)));
        return l;
    }
    std::string letters(const IPD_List* l)
    {
        std::string out;
        for (char c : std::string("xyzw"))
            if (l && IPD_List_Member(l, reinterpret_cast<uintptr_t>(var(c)))) out += c;
        return out;
    }
    /* Nodes 0.. with their sets; `chain` of them (in order) gets DFN numbers
     * from 1 and is linked as a DFN chain; edges in successor order. */
    void build(const std::vector<Sets>& specs, const std::vector<int>& chain, const std::vector<EdgeSpec>& es)
    {
        const auto n = static_cast<int32_t>(specs.size());
        work.NumOfNodes = n;
        work.NumOfEdges = 2 * static_cast<int32_t>(es.size());
        work.NumOfLoops = 1;
        work.Nodes = IPD_New_Table_Array_Node(section, n + 1);
        work.Edges = IPD_New_Table_Array_Edge(section, work.NumOfEdges + 1);
        work.Loops = IPD_New_Table_Array_Loop(section, 2);
        for (int32_t i = 0; i < n; ++i) {
            CFS_NODE& c = nodes.emplace_back();
            c.serial_no = i + 1;
            c.type = CFS_ENTIRE_BBLOCK;
            IPD_CFS_Node& t = work.Nodes[i + 1];
            t.SerialNo = i + 1;
            t.Node = &c;
            t.VMod = set(specs[static_cast<size_t>(i)].mod);
            t.VKill = set(specs[static_cast<size_t>(i)].kill);
            t.VEUse = set(specs[static_cast<size_t>(i)].euse);
        }
        CFS_NODE* prev = nullptr;
        for (size_t k = 0; k < chain.size(); ++k) {
            CFS_NODE* c = node(chain[k]);
            c->dfn = static_cast<int32_t>(k) + 1;
            c->dfn_prev = prev;
            if (prev) prev->dfn_next = c;
            prev = c;
        }
        int32_t k = 0;
        for (const EdgeSpec& e : es) {
            CFS_NODELIST& l = edges.emplace_back();
            l.CFSNode = node(e.to);
            l.serial_no = 2 * ++k - 1;
            CFS_NODELIST** tail = &node(e.from)->succ;
            while (*tail) tail = &(*tail)->next;
            *tail = &l;
            IPD_CFS_Edge& t = work.Edges[l.serial_no];
            t.SerialNo = l.serial_no;
            t.VMod = set(e.sets.mod);
            t.VKill = set(e.sets.kill);
            t.VEUse = set(e.sets.euse);
        }
    }
    CFS_NODE* node(int i) { return &nodes[static_cast<size_t>(i)]; }
    IPD_FS_RegionSets region(int head, int tail)
    {
        IPD_FS_RegionSets out{};
        const IPD_FS_RegionSpec r{node(head), node(tail), section};
        IPD_PPA_FS_Summarize_Region(&work, &r, &out);
        return out;
    }
};

struct RegionCase {
    const char* name;
    std::vector<Sets> nodes;
    std::vector<EdgeSpec> edges;
    const char* mod;
    const char* kill;
    const char* euse;
};

TEST_F(PpaFsTest, RegionSets)
{
    const Sets kills_x{"x", "x", ""}, partial_x{"x", "", ""}, reads_x{"", "", "x"}, empty{};
    const std::vector<RegionCase> cases = {
        {"a kill before the use hides it", {kills_x, reads_x}, {{0, 1}}, "x", "x", ""},
        {"a partial definition does not", {partial_x, reads_x}, {{0, 1}}, "x", "", "x"},
        {"read and never modified: exposed", {empty, {"", "", "y"}, reads_x}, {{0, 1}, {1, 2}}, "", "", "xy"},
        {"a kill on one arm of a diamond", {empty, kills_x, empty, reads_x}, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, "x",
         "", "x"},
        {"a kill on both arms", {empty, kills_x, kills_x, reads_x}, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, "x", "x", ""},
        {"the edge's own kill counts", {empty, reads_x}, {{0, 1, {"x", "x", ""}}}, "x", "x", ""},
        {"the edge's own use is exposed", {empty, empty}, {{0, 1, {"", "", "y"}}}, "", "", "y"},
        {"a use read again after its own node's kill",
         {{"x", "x", "x"}, reads_x},
         {{0, 1}},
         "x",
         "x",
         "x"},
        /* node 1 leads back to node 0 as well: no effect on one forward pass */
        {"an edge back to the head", {empty, kills_x, reads_x}, {{0, 1}, {1, 0}, {1, 2}}, "x", "x", ""},
    };
    for (const RegionCase& c : cases) {
        nodes.clear();
        edges.clear();
        std::vector<int> chain;
        for (size_t i = 0; i < c.nodes.size(); ++i) chain.push_back(static_cast<int>(i));
        build(c.nodes, chain, c.edges);
        const IPD_FS_RegionSets r = region(0, static_cast<int>(c.nodes.size()) - 1);
        EXPECT_EQ(letters(r.VMod), c.mod) << c.name;
        EXPECT_EQ(letters(r.VKill), c.kill) << c.name;
        EXPECT_EQ(letters(r.VEUse), c.euse) << c.name;
    }
}

TEST_F(PpaFsTest, RegionEndsAtItsTail)
{
    /* 0 -> 1 -> 2 with the region 0..1: node 2's sets and the tail's edge
     * to it are outside */
    build({{"x", "x", ""}, {"", "", "y"}, {"z", "z", "w"}}, {0, 1, 2}, {{0, 1}, {1, 2, {"w", "w", "x"}}});
    const IPD_FS_RegionSets r = region(0, 1);
    EXPECT_EQ(letters(r.VMod), "x");
    EXPECT_EQ(letters(r.VKill), "x");
    EXPECT_EQ(letters(r.VEUse), "y");
}

struct LoopCase {
    const char* name;
    bool detached; /* the loop node keeps a copy of its header apart */
    uint32_t trip;
    const char* kill;
    const char* euse;
};

TEST_F(PpaFsTest, LoopSummary)
{
    /* nodes: 0 loop node, 1 header, 2 loop entry, 3 body, 4 loop exit; the
     * header kills x, the body reads x and z and kills y */
    const std::vector<LoopCase> cases = {
        {"no sure trip, header in the graph", false, 0, "x", "z"},
        {"a sure trip adds the body's kills", false, 1, "xy", "z"},
        {"no sure trip, header kept apart", true, 0, "x", "z"},
        {"a sure trip, header kept apart", true, 1, "xy", "z"},
    };
    for (const LoopCase& c : cases) {
        nodes.clear();
        edges.clear();
        const std::vector<Sets> specs = {{}, {"x", "x", ""}, {}, {"y", "y", "xz"}, {}};
        if (c.detached)
            build(specs, {2, 3, 4}, {{2, 3}, {3, 4}});
        else
            build(specs, {2, 3, 1, 4}, {{2, 3}, {3, 1}, {1, 4}});
        CFS_LOOPINFO info{};
        info.serial_no = 1;
        CFS_NODE* ln = node(0);
        ln->type = CFS_LOOP;
        ln->loop_info = &info;
        ln->loop_header = node(1);
        ln->loop_entry = node(2);
        ln->loop_exit = node(4);
        node(1)->type = CFS_LOOP_HEADER;
        IPD_CFS_Loop& L = work.Loops[1];
        L.AtLeastOneTrip = c.trip;
        IPD_PPA_FS_Summarize_Loop(&work, ln);
        const IPD_CFS_Node& n = work.Nodes[1];
        EXPECT_EQ(letters(L.VKillHeader), "x") << c.name;
        EXPECT_EQ(letters(n.VMod), "xy") << c.name;
        EXPECT_EQ(letters(n.VKill), c.kill) << c.name;
        /* x is read in the body only after the header killed it */
        EXPECT_EQ(letters(n.VEUse), c.euse) << c.name;
    }
}

TEST_F(PpaFsTest, LoopWithoutEntryIsLeftAlone)
{
    build({{"x", "x", "y"}}, {0}, {});
    CFS_LOOPINFO info{};
    info.serial_no = 1;
    node(0)->type = CFS_LOOP;
    node(0)->loop_info = &info;
    IPD_PPA_FS_Summarize_Loop(&work, node(0));
    EXPECT_EQ(letters(work.Nodes[1].VKill), "x");
    EXPECT_EQ(letters(work.Nodes[1].VEUse), "y");
}

struct TripCase {
    const char* name;
    int code;
    uint32_t low;
    uint32_t high;
    int wide; /* propagate_64bit_int */
    int expected;
};

TEST_F(PpaFsTest, SureTripFromTheIterationCount)
{
    const std::vector<TripCase> cases = {
        {"word 3", ATTR_SIGNED_INT_4, 3, 0, 0, 1},
        {"word 0", ATTR_SIGNED_INT_4, 0, 0, 0, 0},
        {"word -1", ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
        {"unsigned word above the sign", ATTR_UNSIGNED_INT_4, 0x80000000u, 0, 0, 0},
        {"byte -1 read zero-extended", ATTR_SIGNED_INT_1, 0xFFu, 0, 0, 1},
        {"byte 0", ATTR_UNSIGNED_INT_1, 0, 0, 0, 0},
        {"halfword 0x100", ATTR_UNSIGNED_INT_2, 0x100u, 0, 0, 1},
        {"doubleword without 64-bit propagation", ATTR_SIGNED_INT_8, 5, 0, 0, 0},
        {"doubleword with it", ATTR_SIGNED_INT_8, 5, 0, 1, 1},
    };
    const int32_t saved = opt_ip_dflow_propagate_64bit_int;
    for (const TripCase& c : cases) {
        opt_ip_dflow_propagate_64bit_int = c.wide;
        ILNode* count = IL_NewNode(IL_CONST);
        IL_SetWordPtr(count, IL_WORD_SYMBOL, Dict_LookupIntConst(c.code, c.low, c.high));
        ILNode* trees[HOPT_DO_LOOP_INFO_TREES] = {};
        trees[HOPT_DO_LOOP_TRIP_COUNT] = count;
        Loop loop{};
        CflowSetDoLoop(&loop, trees);
        CFS_LOOPINFO info{};
        info.loop = &loop;
        EXPECT_EQ(IPD_Loop_At_Least_One_Trip(&info), c.expected) << c.name;
    }
    opt_ip_dflow_propagate_64bit_int = saved;
    /* a count that is not a constant, and a loop without DO-loop trees */
    ILNode* trees[HOPT_DO_LOOP_INFO_TREES] = {};
    trees[HOPT_DO_LOOP_TRIP_COUNT] = IL_NewNode(IL_TEMP);
    Loop loop{};
    CflowSetDoLoop(&loop, trees);
    CFS_LOOPINFO info{};
    info.loop = &loop;
    EXPECT_EQ(IPD_Loop_At_Least_One_Trip(&info), 0);
    CflowSetDoLoop(&loop, nullptr);
    EXPECT_EQ(IPD_Loop_At_Least_One_Trip(&info), 0);
}

} // namespace

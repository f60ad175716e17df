#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_distribute.h"
#include "Parallelize/par_entry.h"
#include "par_fixture.h"
#include "platform/mbcs.h"

namespace {

struct Edge {
    int from, to;
    uint32_t mask;
};

double g_part_cost = 1000.0;
double fixed_cost(const PART*, Loop*) { return g_part_cost; }

struct DistributeTest : ParFixture {
    int32_t saved_dump = 0;
    double saved_granularity = 0;
    void SetUp() override
    {
        ParFixture::SetUp();
        CreateMemSection(&DIST_MemSection, "&DIST_MemSection");
        saved_dump = opt_par_distribution_dump;
        saved_granularity = opt_par_min_granularity_of_loop;
        opt_par_distribution_dump = 0;
        opt_par_min_granularity_of_loop = 100.0;
        Par_DistState = {};
        g_part_cost = 1000.0;
    }
    void TearDown() override
    {
        Par_DistState = {};
        opt_par_distribution_dump = saved_dump;
        opt_par_min_granularity_of_loop = saved_granularity;
        DeleteMemSection(DIST_MemSection);
        DIST_MemSection = nullptr;
        ParFixture::TearDown();
    }
    /* n nodes without statements and the edges between them. */
    static DG* graph(int n, std::vector<Edge> edges)
    {
        DG* dg = Par_NewDG(nullptr);
        std::vector<DG_node*> nodes;
        for (int i = 0; i < n; ++i)
            nodes.push_back(Par_NewDGNode(dg));
        for (const Edge& e : edges)
            Par_InsertDGEdge(nodes[e.from - 1], nodes[e.to - 1], DG_DEP_FLOW, e.mask);
        return dg;
    }
};

/* "1{1,2}P>2c" : SCC 1 holds nodes 1 and 2, is parallel, and has a carried
 * edge to SCC 2. */
std::string describe_sccs(const Par_List* list)
{
    std::string out;
    for (const Par_ListCell* c = list->first; c; c = c->next) {
        const auto* scc = static_cast<const SCC*>(c->item);
        if (!out.empty())
            out += " ";
        out += std::to_string(scc->number) + "{";
        for (const Par_ListCell* e = scc->first_element; e; e = e->next)
            out += std::to_string(static_cast<const DG_node*>(e->item)->number) + (e->next ? "," : "");
        out += "}";
        if (scc->flags & SCC_PARALLEL)
            out += "P";
        for (const SCC_edge* e = scc->succ_edges; e; e = e->next)
            out += ">" + std::to_string(e->target->number) + ((e->flags & SCC_EDGE_CARRIED) ? "c" : "");
    }
    return out;
}

/* "1{1,2}P 3{3}" : PART 1 holds SCCs 1 and 2 and is parallel. */
std::string describe_parts(const Par_List* list)
{
    std::string out;
    for (const Par_ListCell* c = list->first; c; c = c->next) {
        const auto* part = static_cast<const PART*>(c->item);
        if (!out.empty())
            out += " ";
        out += std::to_string(part->number) + "{";
        for (const Par_ListCell* e = part->first_element; e; e = e->next) {
            const auto* scc = static_cast<const SCC*>(e->item);
            EXPECT_EQ(scc->part, part) << "SCC " << scc->number;
            out += std::to_string(scc->number) + (e->next ? "," : "");
        }
        out += "}";
        if (part->flags & PART_PARALLEL)
            out += "P";
    }
    return out;
}

TEST(DistributeLevels, FirstCountedLevel)
{
    struct Case {
        uint32_t mask;
        int32_t level;
        int32_t first; /* 0: does not count */
    } cases[] = {
        {0x1, 1, 1}, {0x1, 2, 0}, {0x6, 1, 2}, {0x6, 3, 3}, {0x6, 4, 0},
        {DG_LEVEL_ALL, 1, 32}, {DG_LEVEL_ALL | 0x1, 2, 32}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t first = 0;
        EXPECT_EQ(Par_LevelCounts(c.mask, c.level, &first), c.first != 0) << std::hex << c.mask << " " << c.level;
        if (c.first) {
            EXPECT_EQ(first, c.first) << std::hex << c.mask << " " << c.level;
        }
    }
}

TEST(DistributeLevels, MaskOfAnArrayDependence)
{
    struct Case {
        const char* name;
        int32_t dimension;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        bool all_levels;
        uint32_t mask;
    } cases[] = {
        {"no vector", -1, {}, true, 0},
        {"no dimension", 0, {}, true, DG_LEVEL_ALL},
        {"no dimension, not all levels", 0, {}, false, 0},
        {"carried by the outer level", 2, {{1, 1}, {-1, -1}}, true, 0x1},
        {"equal outside, carried inside", 2, {{0, 0}, {1, 3}}, false, 0x2},
        {"a range through zero goes on", 3, {{-1, 1}, {0, 0}, {2, 2}}, true, 0x5},
        {"a range from zero may be carried", 2, {{0, 2}, {1, 1}}, false, 0x3},
        {"a range up to zero may be carried", 2, {{-3, 0}, {0, 0}}, true, 0x1 | DG_LEVEL_ALL},
        {"loop independent, all levels", 2, {{0, 0}, {0, 0}}, true, DG_LEVEL_ALL},
    };
    for (const Case& c : cases) {
        struct {
            DEP_Vector v;
            DEP_Vector_Element more[4];
        } storage{};
        storage.v.Dimension = c.dimension;
        for (size_t k = 0; k < c.ranges.size(); ++k) {
            DEP_Vector_Element& e = k == 0 ? storage.v.Element[0] : storage.more[k - 1];
            e.Min_Distance = c.ranges[k].first;
            e.Max_Distance = c.ranges[k].second;
        }
        Dependence d{};
        d.AflowVector = c.dimension < 0 ? nullptr : &storage.v;
        d.DependFlagWord = c.all_levels ? DF_AflowMark9 : 0;
        EXPECT_EQ(Par_DependenceLevelMask(&d), c.mask) << c.name;
    }
}

TEST_F(DistributeTest, EdgesStaySortedAndOnePerDirection)
{
    DG* dg = graph(3, {});
    DG_node* n1 = dg->first_node;
    DG_node* n2 = n1->next;
    DG_node* n3 = n2->next;
    Par_InsertDGEdge(n1, n3, DG_DEP_FLOW, 0x1);
    Par_InsertDGEdge(n1, n2, DG_DEP_ANTI, 0x2);
    Par_InsertDGEdge(n1, n3, DG_DEP_OUTPUT, 0x4);
    ASSERT_NE(n1->succ_edges, nullptr);
    EXPECT_EQ(n1->succ_edges->target_node, n2);
    ASSERT_NE(n1->succ_edges->next, nullptr);
    EXPECT_EQ(n1->succ_edges->next->target_node, n3);
    EXPECT_EQ(n1->succ_edges->next->dep_kind, DG_DEP_FLOW | DG_DEP_OUTPUT);
    EXPECT_EQ(n1->succ_edges->next->dep_level, 0x5u);
    EXPECT_EQ(n1->succ_edges->next->next, nullptr);
    ASSERT_NE(n3->pred_edges, nullptr);
    EXPECT_EQ(n3->pred_edges->target_node, n1);
    EXPECT_EQ(n3->pred_edges->dep_level, 0x5u);
    EXPECT_EQ(n3->pred_edges->next, nullptr);
}

TEST_F(DistributeTest, ComponentsAtTheLevel)
{
    struct Case {
        const char* name;
        int nodes;
        std::vector<Edge> edges;
        int32_t level;
        const char* sccs;
    } cases[] = {
        {"two independent statements", 2, {}, 1, "1{1}P 2{2}P"},
        {"a recurrence at the level", 1, {{1, 1, 0x1}}, 1, "1{1}"},
        {"a recurrence further out", 1, {{1, 1, 0x1}}, 2, "1{1}P"},
        {"a scalar ties both, carried at no level of its own", 2, {{1, 2, DG_LEVEL_ALL}, {2, 1, DG_LEVEL_ALL}}, 1,
         "1{1,2}P"},
        {"edges below the level neither join nor order", 2, {{1, 2, 0x1}, {2, 1, 0x1}}, 2, "1{1}P 2{2}P"},
        {"numbered in program order, not by completion", 3, {{1, 3, 0x1}}, 1, "1{1}P>3c 2{2}P 3{3}P"},
        {"a cycle carried inside the level", 3, {{1, 2, 0x2}, {2, 3, 0x2}, {3, 1, 0x2}}, 1, "1{1,2,3}P"},
        {"a cycle carried at the level", 3, {{1, 2, 0x2}, {2, 3, 0x2}, {3, 1, 0x2}}, 2, "1{1,2,3}"},
        {"an edge carried inside is not carried at the level", 2, {{1, 2, 0x2}}, 1, "1{1}P>2 2{2}P"},
    };
    for (const Case& c : cases) {
        Par_DistState = {};
        DG* dg = graph(c.nodes, c.edges);
        EXPECT_EQ(describe_sccs(Par_MakeSCCListAt(dg, c.level)), c.sccs) << c.name;
    }
}

TEST_F(DistributeTest, PartsInDependenceOrder)
{
    struct Case {
        const char* name;
        int nodes;
        std::vector<Edge> edges;
        double cost;
        const char* parts;
    } cases[] = {
        {"nothing carried links them", 2, {}, 1000, "1{1,2}P"},
        {"two parallel SCCs linked by a carried edge", 2, {{1, 2, 0x1}}, 1000, "1{1}P 2{2}P"},
        {"linked by an edge carried inside", 2, {{1, 2, 0x2}}, 1000, "1{1,2}P"},
        {"two serial SCCs linked the same way", 2, {{1, 1, 0x1}, {2, 2, 0x1}, {1, 2, 0x1}}, 1000, "1{1,2}"},
        {"a later statement first", 2, {{2, 1, 0x1}}, 1000, "1{2}P 2{1}P"},
        {"serial, parallel, serial", 3, {{1, 1, 0x1}, {3, 3, 0x1}, {1, 2, 0x1}, {2, 3, 0x1}}, 1000,
         "1{1} 2{2}P 3{3}"},
        {"the parallel PART exactly at the granularity stays", 3, {{1, 1, 0x1}, {3, 3, 0x1}, {1, 2, 0x1}, {2, 3, 0x1}},
         100, "1{1} 2{2}P 3{3}"},
        {"just below it: serial, and the three serial PARTs merge into the first", 3,
         {{1, 1, 0x1}, {3, 3, 0x1}, {1, 2, 0x1}, {2, 3, 0x1}}, 99.99, "1{1,2,3}"},
        {"no statements", 0, {}, 1000, ""},
    };
    for (const Case& c : cases) {
        Par_DistState = {};
        g_part_cost = c.cost;
        DG* dg = graph(c.nodes, c.edges);
        Par_List* parts = Par_MakePartListWith(Par_MakeSCCListAt(dg, 1), fixed_cost, nullptr);
        EXPECT_EQ(describe_parts(parts), c.parts) << c.name;
        int count = 0;
        for (const Par_ListCell* p = parts->first; p; p = p->next)
            ++count;
        EXPECT_EQ(parts->count, count) << c.name;
    }
}

TEST_F(DistributeTest, DumpsOfTheThreeStructures)
{
    DG* dg = graph(2, {{1, 1, 0x1}, {1, 2, 0x80000001u}});
    testing::internal::CaptureStdout();
    Par_DumpDG(dg);
    Par_List* sccs = Par_MakeSCCListAt(dg, 1);
    Par_DumpSCCList(sccs);
    Par_DumpPartList(Par_MakePartListWith(sccs, fixed_cost, nullptr));
    Par_DumpPartList(Par_MakePartListWith(Par_MakeSCCListAt(graph(0, {}), 1), fixed_cost, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected = "***** DG *****\n"
                                 "<DG Node (1)>\n"
                                 "--- pred edge ---\n"
                                 "<target_node>   1\ndep_kind : 1\ndep_level : 1\n"
                                 "--- succ edge ---\n"
                                 "<target_node>   1\ndep_kind : 1\ndep_level : 1\n"
                                 "<target_node>   2\ndep_kind : 1\ndep_level : 80000001\n"
                                 "\n"
                                 "<DG Node (2)>\n"
                                 "--- pred edge ---\n"
                                 "<target_node>   1\ndep_kind : 1\ndep_level : 80000001\n"
                                 "--- succ edge ---\n"
                                 "\n"
                                 "\n"
                                 "***** SCC LIST *****\n"
                                 "< SCC (1)>\n"
                                 "--- element (DG_node) ---\n"
                                 "1\n"
                                 "--- pred edge ---\n"
                                 "--- succ edge ---\n"
                                 "<target_scc> 2\n"
                                 "運搬依存\n"
                                 "\n"
                                 "< SCC (2)>\n"
                                 "並列SCC\n"
                                 "--- element (DG_node) ---\n"
                                 "2\n"
                                 "--- pred edge ---\n"
                                 "<target_scc> 1\n"
                                 "運搬依存\n"
                                 "--- succ edge ---\n"
                                 "\n"
                                 "\n"
                                 "***** PART LIST *****\n"
                                 "< PART (1)>\n"
                                 "--- element (Scc) ---\n"
                                 "1\n"
                                 "\n"
                                 "< PART (2)>\n"
                                 "並列PART\n"
                                 "--- element (Scc) ---\n"
                                 "2\n"
                                 "\n"
                                 "\n"
                                 "***** PART LIST *****\n"
                                 "\n";
    EXPECT_EQ(out, Plat_ToShiftJis(expected));
}

TEST_F(DistributeTest, OffOrUnfitLoopsAreNotTouched)
{
    const int32_t saved = opt_par_distribution;
    Loop* l = loop();
    Loop* made = nullptr;
    struct Case {
        const char* name;
        int32_t option;
        uint32_t flags;
    } cases[] = {
        {"option off", 0, 0},
        {"serial", 1, IntraParLoopInfo::no_parallel},
        {"not worth it", 1, IntraParLoopInfo::no_effective},
        {"already distributed", 1, IntraParLoopInfo::is_distributed},
        {"no DO form", 1, 0},
    };
    for (const Case& c : cases) {
        opt_par_distribution = c.option;
        Par_LoopInfo(l)->flags = c.flags;
        EXPECT_EQ(Par_Distribute(l, &made, 0), 0) << c.name;
        EXPECT_EQ(Par_DistState.built, 0) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }
    opt_par_distribution = saved;
}

} // namespace

// The records a new clone is given before its origin's summaries are copied:
// data-flow records for it, its entries, their edges and the edges' call
// sites, and the zeroed arrays of a copied control-flow summary.
#include <gtest/gtest.h>

#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"

namespace {

struct IpdCloneRecords : ::testing::Test {
    void SetUp() override
    {
        FW_Initialize();
        IPD_Init_Record_Pools();
    }
    void TearDown() override
    {
        FW_TermCommonSection();
        FW_Finalize();
    }
    static CGCallSite* site(CGEdge* e, int32_t no)
    {
        CGCallSite* s = FW_CreateCallSite(nullptr, e, no);
        FW_LinkCallSite(s, e);
        return s;
    }
    static int32_t sites_of(CG_Node* n) { return IPD_Dflow_Info(n)->NumOfCallSites; }
};

/* main calls the clone twice; the clone calls f once, and its entry e calls
 * g once; main already has its record and one counted site elsewhere. */
TEST_F(IpdCloneRecords, ANewNodeItsEntriesEdgesAndSitesGetRecordsOnce)
{
    CG_Node* main_ = FW_CreateCGNode(nullptr, "main", nullptr);
    CG_Node* clone = FW_CreateCGNode(nullptr, "clone", nullptr);
    CG_Node* entry = FW_CreateCGNode(nullptr, "entry", nullptr);
    CG_Node* f = FW_CreateCGNode(nullptr, "f", nullptr);
    CG_Node* g = FW_CreateCGNode(nullptr, "g", nullptr);
    clone->next_entry = entry;
    CGEdge* in = FW_AddEdge(main_, clone);
    CGCallSite* first = site(in, 1);
    CGCallSite* second = site(in, 2);
    CGEdge* out = FW_AddEdge(clone, f);
    CGCallSite* to_f = site(out, 1);
    CGEdge* from_entry = FW_AddEdge(entry, g);
    CGCallSite* to_g = site(from_entry, 1);
    main_->DflowInfo = IPD_New_Node_Info();
    IPD_Dflow_Info(main_)->NumOfCallSites = 1;
    /* a site the data flow already knows keeps its record and its count */
    void* known = IPD_New_CallSite_Info();
    first->DflowInfo = known;

    IPD_Attach_DflowInfo(clone);

    ASSERT_NE(clone->DflowInfo, nullptr);
    ASSERT_NE(entry->DflowInfo, nullptr) << "the entry node";
    EXPECT_EQ(f->DflowInfo, nullptr) << "a callee is not the new node";
    EXPECT_EQ(g->DflowInfo, nullptr);
    for (CGEdge* e : {in, out, from_entry}) EXPECT_NE(e->DflowInfo, nullptr);
    for (CGCallSite* s : {second, to_f, to_g}) EXPECT_NE(s->DflowInfo, nullptr);
    EXPECT_EQ(first->DflowInfo, known);
    struct Count {
        CG_Node* node;
        int32_t sites;
    };
    const Count counts[] = {{main_, 2}, {clone, 1}, {entry, 1}};
    for (const Count& c : counts) EXPECT_EQ(sites_of(c.node), c.sites) << c.node->name;

    void* kept = clone->DflowInfo;
    IPD_Attach_DflowInfo(clone);
    EXPECT_EQ(clone->DflowInfo, kept) << "a second call makes nothing";
    for (const Count& c : counts) EXPECT_EQ(sites_of(c.node), c.sites) << c.node->name << ", again";
}

TEST_F(IpdCloneRecords, SummaryArraysAreZeroedAndAnEmptyOneIsNone)
{
    MemSection* m = nullptr;
    CreateMemSection(&m, "&test_Clone_Records");
    struct Case {
        int32_t count;
    };
    for (const Case c : {Case{0}, Case{1}, Case{4}}) {
        IPD_CFS_Node* nodes = IPD_New_CFS_Nodes(m, c.count);
        IPD_CFS_Edge* edges = IPD_New_CFS_Edges(m, c.count);
        IPD_CFS_Loop* loops = IPD_New_CFS_Loops(m, c.count);
        if (c.count == 0) {
            EXPECT_EQ(nodes, nullptr);
            EXPECT_EQ(edges, nullptr);
            EXPECT_EQ(loops, nullptr);
            continue;
        }
        ASSERT_NE(nodes, nullptr) << c.count;
        for (int32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(nodes[i].SerialNo, 0) << c.count << " " << i;
            EXPECT_EQ(nodes[i].VMod, nullptr);
            EXPECT_EQ(edges[i].ExtSuccNode, nullptr);
            EXPECT_EQ(loops[i].AtLeastOneTrip, 0);
            EXPECT_EQ(loops[i].VEUseBody, nullptr);
        }
        nodes[c.count - 1].SerialNo = 9; /* the last record is the array's own */
    }
    DeleteMemSection(m);
}

} // namespace

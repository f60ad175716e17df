// The DAG of a real block: statements with their data flow, made by
// DAG_Create.  x = ...; ... = x; x = ... gives the flow, anti and output
// edges, and across the back edge only the output edge from the second
// definition to the first (a full definition ends the second walk).
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int32_t R2 = 3, R4 = 5, R5 = 6, R6 = 7, R7 = 8, MACL = 20;

struct SwplDagCreateTest : AllocatedLilFixture {
    void TearDown() override
    {
        SwplMem_ReleaseAll();
        AllocatedLilFixture::TearDown();
    }
    ILNode* add(int32_t to, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), typed(binary(IL_INT_ADD, ref(false, a), ref(false, b))));
    }
    static std::string edges(const DAGEdge* e)
    {
        char buf[512] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        for (bool first = true; e; e = e->next, first = false) {
            if (!first) std::fprintf(f, ", ");
            DAGEdge_Dump(f, e);
        }
        std::fclose(f);
        return buf;
    }
    static std::string dump(const DAG* dag)
    {
        char buf[4096] = {};
        FILE* f = fmemopen(buf, sizeof buf - 1, "w");
        DAG_Dump(f, dag);
        std::fclose(f);
        return buf;
    }
};

TEST_F(SwplDagCreateTest, DefinitionUseDefinition)
{
    statements({add(R2, R4, R4), add(R5, R2, R2), add(R2, R4, R4)});
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "loop-carried" : "one iteration");
        const uint32_t options = DAG_OPT_EXCLUDE_BRANCH | (carried ? DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE : 0u);
        DAG* dag = DAG_Create(block('A'), options);
        const std::string text = dump(dag);
        EXPECT_EQ(text.substr(0, 8), "DAG:3<<\n") << text; // the return is the branch and has no node
        DAGNode* n0 = dag->first;
        DAGNode* n1 = n0->next;
        DAGNode* n2 = n1->next;
        EXPECT_EQ(edges(n0->succEdges), "2[0]/O[T-], 1[0]/F[T-]");
        EXPECT_EQ(edges(n1->succEdges), "2[0]/A[T-]");
        EXPECT_EQ(edges(n2->succEdges), "");
        EXPECT_EQ(edges(n2->succCarried), carried ? "0[0:1]/O[T-]" : "");
        // the use's statement also defines R5 alone: its only loop-carried edge is to itself
        EXPECT_EQ(edges(n1->succCarried), carried ? "1[0:1]/O[T-]" : "");
        EXPECT_EQ(edges(n0->succCarried), "");
        EXPECT_EQ(n0->kind, 'O');
        EXPECT_EQ(BAG_Size(n1->uses), 2); // R2 twice
        EXPECT_EQ(BAG_Size(n1->defs), 1);
        DAG_Delete(dag);
    }
}

// Orders the data flow does not give: the statements that reference MACL in
// a chain closed round the back edge, and the carry bit's definitions and
// uses (the payload of an addition says which it does).
// With the array dependences asked (fast_dag_use_aflow) an unknown distance
// keeps both the edges within the iteration and those across it.
TEST_F(SwplDagCreateTest, UnknownArrayDistanceKeepsEveryEdge)
{
    ILNode* first = add(R2, R4, R4);
    statements({first, add(R5, R2, R2), add(R2, R4, R4)});
    Object* x = Get_Object_Of_Node(IL_Op(first, 1));
    const uint32_t saved = x->ObjectFlags;
    x->ObjectFlags |= OF_AflowMark12; // array-like
    opt_lopt_fast_dag_use_aflow = 1;
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_LOOP_CARRIED_REGISTER_DEPENDENCE);
    opt_lopt_fast_dag_use_aflow = 0;
    x->ObjectFlags = saved;
    DAGNode* n0 = dag->first;
    DAGNode* n2 = n0->next->next;
    EXPECT_EQ(edges(n0->succEdges), "2[0]/O[T-], 1[0]/F[T-]");
    EXPECT_EQ(edges(n0->next->succEdges), "2[0]/A[T-]");
    EXPECT_EQ(edges(n2->succCarried), "0[0:1]/O[T-]");
    DAG_Delete(dag);
}

TEST_F(SwplDagCreateTest, ReferencesThatMayConflict)
{
    ILNode* def = add(R2, R4, R5);
    ILNode* use = add(R6, R2, R2);
    statements({def, use});
    ILNode* d = IL_Op(def, 1);
    ILNode* u1 = IL_Op(IL_Op(use, 2), 1);
    ILNode* u2 = IL_Op(IL_Op(use, 2), 2);
    ILNode* other = IL_Op(IL_Op(def, 2), 1);
    EXPECT_EQ(DAG_RefsMayConflict(u1, u2), 0);    // two uses of one register
    EXPECT_EQ(DAG_RefsMayConflict(u1, d), 1);     // a use and a definition
    EXPECT_EQ(DAG_RefsMayConflict(other, u1), 0); // two registers
    Object* o = Get_Object_Of_Node(d);
    const int32_t kind = o->Kind;
    o->Kind = OBJ_ARRAY;
    EXPECT_EQ(DAG_RefsMayConflict(u1, u2), 1); // an array conflicts with anything
    o->Kind = kind;
}

TEST_F(SwplDagCreateTest, MaclChainAndCarryBit)
{
    auto carry = [&](int32_t to, uint32_t use) {
        ILNode* s = add(to, R4, R4);
        IL_SetWord32(IL_Op(s, 2), 3, static_cast<int32_t>(use));
        return s;
    };
    statements({add(R2, MACL, R4), add(R5, MACL, R4), add(R6, MACL, R4), carry(R7, 0x40), carry(R2, 0x80),
                carry(R5, 0x80), carry(R6, 0x40)});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_CARRY_BIT_ORDER);
    std::vector<DAGNode*> n;
    for (DAGNode* x = dag->first; n.size() < 7; x = x->next) n.push_back(x);
    auto edge = [](const DAGNode* from, const DAGNode* to, bool carried = false) {
        const DAGEdge* e = DAGNode_FindEdge(carried ? from->succCarried : from->succEdges, to);
        return e ? edges(e).substr(0, edges(e).find(',')) : std::string("none");
    };
    EXPECT_EQ(edge(n[0], n[1]), "1[0]/S[T-]");
    EXPECT_EQ(edge(n[1], n[2]), "2[0]/S[T-]");
    EXPECT_EQ(edge(n[2], n[0], true), "0[0:1]/S[T-]");
    EXPECT_EQ(edge(n[0], n[2]), "none"); // two uses of MACL are not ordered by the data flow
    // carry bit: definition 3, uses 4 and 5, definition 6
    EXPECT_EQ(edge(n[3], n[4]), "4[1]/C[T-]");
    EXPECT_EQ(edge(n[3], n[5]), "5[1]/C[T-]");
    EXPECT_EQ(edge(n[4], n[6]), "6[1]/C[T-]");
    EXPECT_EQ(edge(n[5], n[6]), "6[1]/C[T-]");
    EXPECT_EQ(edge(n[3], n[6]), "6[1]/C[T-]");
    EXPECT_EQ(edge(n[4], n[5]), "none");
    DAG_Delete(dag);
}

// Which of two accesses of a stream lies further ahead: by the constant part
// of the address, in the direction the base moves.
TEST_F(SwplDagCreateTest, StreamOrder)
{
    statements({});
    auto info = [&](int32_t base, int32_t offset, int64_t inc) {
        return DagMemoryAccessInfo{nullptr, ref(false, base), imm(offset), inc, 0, 0};
    };
    const struct { int32_t newOffset, oldOffset; int64_t inc; int32_t oldBase; char answer; } cases[] = {
        {4, 0, 4, R4, '>'}, {0, 4, 4, R4, '<'}, {8, 8, 4, R4, '='},
        {4, 0, -4, R4, '<'}, {0, 4, -4, R4, '>'}, {0, 4, 4, R5, '!'},
    };
    for (const auto& c : cases) {
        const DagMemoryAccessInfo n = info(R4, c.newOffset, c.inc);
        const DagMemoryAccessInfo o = info(c.oldBase, c.oldOffset, c.inc);
        EXPECT_EQ(DagMemoryAccessInfo_Compare(&n, &o), c.answer) << c.newOffset << " " << c.oldOffset << " " << c.inc;
    }
}

TEST_F(SwplDagCreateTest, BranchOnlyBlock)
{
    statements({});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH);
    EXPECT_EQ(dag->first, nullptr);
    EXPECT_EQ(DAG_GetRoots(dag), nullptr);
    EXPECT_EQ(DAG_GetLeaves(dag), nullptr);
    EXPECT_EQ(dump(dag), "DAG:0<<\n>>\n");
    DAG* kept = DAG_Create(block('A'), 0);
    ASSERT_NE(kept->first, nullptr);
    EXPECT_EQ(kept->first->kind, 'B');
}

} // namespace

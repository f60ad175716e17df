// Values carried over a procedure's stored control-flow summary, on small
// summaries made by hand: what a region generates (with calls that keep,
// set or change a variable, paths that disagree, loops with and without a
// sure trip) and the constants each call is handed on the way down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ref_fs.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_DFLOW/tests/ipd_test_objects.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"

namespace {

/* one node: its kind, what it generates, modifies and overwrites, and for a
 * loop node the loop table it stands for */
struct Node {
    // The default is an ordinary block, so an empty pair of braces in a case table is a node that
    // generates and touches nothing.
    int type = CFS_ENTIRE_BBLOCK;
    std::vector<IPD_Value*> gen;
    // One letter per variable. mod names what the node may change and kill what it surely
    // overwrites; a variable in mod alone may have its old value or another afterwards.
    std::string mod;
    std::string kill;
    // 0 means no loop, since loop table 0 is the main part.
    int loop = 0;
};

// gen stays empty because the at_call hook supplies a call's values while the summary is walked.
Node call_node() { return Node{CFS_CALL, {}, "", "", 0}; }
Node header_node() { return Node{CFS_LOOP_HEADER, {}, "", "", 0}; }

// Values and tables live in section, while the functions under test take their working storage
// from scratch. Keeping the two apart lets a test check that nothing of the working storage is
// left behind.
struct IpdValueRegionTest : IrFixture {
    MemSection* section = nullptr;
    MemSection* scratch = nullptr;
    std::map<char, IP_Object*> vars;
    IPD_CFS cfs{};
    /* what each call node (by position) generates, and what it was handed */
    std::map<int32_t, std::vector<IPD_Value*>> call_gen;
    // The values as text, so that they can be compared after the lists themselves are gone.
    std::map<int32_t, std::string> handed;
    // The hook is a plain function that is given the region, the node and the values; it reaches
    // the running test's maps through this pointer.
    static IpdValueRegionTest* current;

    void SetUp() override
    {
        IrFixture::SetUp();
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        CreateMemSection(&section, "ipd_value_region_test");
        CreateMemSection(&scratch, "ipd_value_region_scratch");
        // The variables are looked up by interned name, so this comes after the pool and the table
        // are set up.
        for (char c : std::string("xyz")) vars[c] = var(std::string(1, c).c_str());
        current = this;
    }
    void TearDown() override
    {
        current = nullptr;
        DeleteMemSection(scratch);
        DeleteMemSection(section);
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IrFixture::TearDown();
    }
    static IP_Object* var(const char* name) { return ipd_test_int_var(name); }
    IPD_Value* konst(char o, int32_t v)
    {
        IPD_Value* r = IPD_New_Values(section, 1);
        r->Object = vars[o];
        r->Exp.ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&r->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, static_cast<uint32_t>(v), v < 0 ? ~0u : 0u));
        return r;
    }
    /* o = rhs + c */
    IPD_Value* plus(char o, char rhs, int32_t c)
    {
        // Starts from the constant record for c, which fills the object and the constant, and then
        // turns it into a relation.
        IPD_Value* r = konst(o, c);
        r->Exp.ExpKind = IPD_EXP_OBJECT_BINOP_CONST;
        r->Exp.BinOpCode = IPD_BINOP_ADD;
        r->Exp.RhsObject = vars[rhs];
        return r;
    }
    // Links copies in the order of the vector. The records of the case tables are used as they
    // are, and a record may be chained again at a later visit; linking the originals would tie
    // separate lists together. An empty vector gives null.
    IPD_Value* chain(const std::vector<IPD_Value*>& v)
    {
        IPD_Value* head = nullptr;
        for (auto it = v.rbegin(); it != v.rend(); ++it) {
            IPD_Value* c = IPD_Copy_Value(*it, section);
            c->Next = head;
            head = c;
        }
        return head;
    }
    // Letters outside x, y and z must not be used: the map would add an entry with a null object
    // for them.
    IPD_List* set(const std::string& letters)
    {
        IPD_List* l = IPD_New_List(section);
        for (char c : letters) IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(vars[c]));
        return l;
    }
    /* the records in name order: "x=5 y=x+1 z=?" */
    static std::string text(const IPD_Value* list)
    {
        std::vector<std::string> parts;
        // Relations are written with a plus sign since plus() is what makes them here. A record
        // that is neither a constant nor such a relation shows as a question mark.
        for (const IPD_Value* v = list; v; v = v->Next) {
            std::string s = reinterpret_cast<const char*>(v->Object->Key.Name);
            int64_t k = 0;
            s += '=';
            if (v->Exp.ExpKind == IPD_EXP_CONST) {
                IPD_Const_To_Int(&v->Exp.Const.head, &k);
                s += std::to_string(k);
            } else if (v->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) {
                IPD_Const_To_Int(&v->Exp.Const.head, &k);
                s += reinterpret_cast<const char*>(v->Exp.RhsObject->Key.Name);
                s += "+" + std::to_string(k);
            } else {
                s += "?";
            }
            parts.push_back(s);
        }
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
        return out;
    }
    /* nodes at positions 0.. (the main part is positions 0 to main_end - 1,
     * the rest belong to loop tables set up by the caller); edges as
     * (from, to) positions */
    void build(const std::vector<Node>& nodes, const std::vector<std::pair<int, int>>& edges, int32_t loops = 0)
    {
        const auto n = static_cast<int32_t>(nodes.size());
        const auto m = static_cast<int32_t>(edges.size());
        cfs = IPD_CFS{};
        cfs.NumOfNodes = n;
        cfs.NumOfEdges = m;
        cfs.MaxLoopNo = loops;
        // Serial numbers start at 1 and entry 0 of the node and edge tables stays unused, hence
        // the extra entry. The node at position p has number p + 1, and NodeIndex leads from the
        // one to the other.
        cfs.Nodes = IPD_New_Table_Array_Node(section, n + 1);
        cfs.Edges = IPD_New_Table_Array_Edge(section, m + 1);
        cfs.Loops = IPD_New_Table_Array_Loop(section, loops + 1);
        cfs.NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(section, n + 1, 4));
        cfs.SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(section, m + 1, 4));
        cfs.LoopOrder = static_cast<int32_t*>(AllocSectionMemArrayZero(section, loops + 1, 4));
        for (int32_t i = 0; i <= loops; ++i) {
            cfs.LoopOrder[i] = i;
            IPD_CFS_Loop& l = cfs.Loops[i];
            l.SerialNo = i;
            // -1 marks a table without a header; position 0 would be a real node. The sets below
            // are made empty rather than left null.
            l.NodeIndexHeader = -1;
            for (IPD_List** s : {&l.VModHeader, &l.VKillHeader, &l.VModBody, &l.VKillBody}) *s = set("");
        }
        // The successors of a node are the entries from its low index up to but not including its
        // high index. For the edges 0-1, 0-2, 1-3 and 2-3 the ranges are 0 to 2, 2 to 3, 3 to 4
        // and, for the node without successors, 4 to 4.
        int32_t slot = 0;
        for (int32_t p = 0; p < n; ++p) {
            const Node& want = nodes[static_cast<size_t>(p)];
            cfs.NodeIndex[p] = p + 1;
            IPD_CFS_Node& t = cfs.Nodes[p + 1];
            t.SerialNo = p + 1;
            t.NodeType = want.type;
            t.ValueGen = chain(want.gen);
            t.VMod = set(want.mod);
            t.VKill = set(want.kill);
            // Node and loop table point at each other, so the walk can go from the loop node to
            // its loop and back.
            if (want.loop) {
                t.Loop = &cfs.Loops[want.loop];
                cfs.Loops[want.loop].ExtLoopNode = &t;
            }
            t.SuccListIndexLow = slot;
            // Scanning the whole edge list for each node groups the entries by source, so a case
            // may list its edges in any order.
            for (int32_t j = 0; j < m; ++j) {
                if (edges[static_cast<size_t>(j)].first != p) continue;
                IPD_CFS_Edge& e = cfs.Edges[j + 1];
                e.SerialNo = j + 1;
                e.ExtSuccNode = &cfs.Nodes[edges[static_cast<size_t>(j)].second + 1];
                e.VMod = set("");
                e.VKill = set("");
                cfs.SuccListIndex[slot++] = j + 1;
            }
            t.SuccListIndexHigh = slot;
        }
    }
    IPD_Value_Region base(const IPD_List* through_pointers = nullptr)
    {
        // Low and High stay 0 here: region() sets them, and the loop functions are handed a loop
        // table that carries its own range.
        return IPD_Value_Region{nullptr, &cfs, scratch, section, 0, 0, at_call, through_pointers};
    }
    // High is one past the last position, so region(0, n) covers n nodes.
    IPD_Value_Region region(int32_t low, int32_t high, const IPD_List* through_pointers = nullptr)
    {
        IPD_Value_Region r = base(through_pointers);
        r.Low = low;
        r.High = high;
        return r;
    }
    /* a call: bottom-up it generates what the case gives it, top-down it
     * records what it is handed and generates the same */
    static void at_call(const IPD_Value_Region* r, IPD_CFS_Node* node, const IPD_Value* before)
    {
        // The hook gets a node pointer, but the maps are kept by position, so the position is
        // searched for through NodeIndex.
        int32_t position = -1;
        for (int32_t p = 0; p < r->Cfs->NumOfNodes; ++p)
            if (&r->Cfs->Nodes[r->Cfs->NodeIndex[p]] == node) position = p;
        // A null list is recorded on the way down alone, where it means that the call is reached
        // with nothing known and becomes an empty text. Comparing the hook's address tells the two
        // directions apart.
        if (before || r->AtCall == at_call_down) current->handed[position] = text(before);
        // Replaces the values at each visit. A position without an entry gives an empty vector and
        // so a null list.
        node->ValueGen = current->chain(current->call_gen[position]);
    }
    // Does the same work as at_call; it is a function of its own so that its address can mark the
    // top-down walk.
    static void at_call_down(const IPD_Value_Region* r, IPD_CFS_Node* node, const IPD_Value* before)
    {
        at_call(r, node, before);
    }
};

IpdValueRegionTest* IpdValueRegionTest::current = nullptr;

TEST_F(IpdValueRegionTest, WhatARegionGenerates)
{
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        std::vector<std::pair<int, int>> edges;
        std::map<int32_t, std::vector<IPD_Value*>> calls;
        // Variables a call may change through a pointer even though the call node's own sets do
        // not name them.
        const char* through_pointers;
        const char* result;
    };
    // Where paths meet, a constant must come along each of them with the same value. A relation
    // such as x=y+3 refers to y at the start of the region, so it is lost as soon as one path to
    // it modifies y.
    const std::vector<Case> cases = {
        {"a constant kept over a call that does not touch it",
         {{CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {CFS_CALL, {}, "", ""}, {}},
         {{0, 1}, {1, 2}},
         {},
         "",
         "x=5"},
        {"a call that changes it",
         {{CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {CFS_CALL, {}, "x", ""}, {}},
         {{0, 1}, {1, 2}},
         {},
         "",
         ""},
        {"a call that sets it",
         {{CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {CFS_CALL, {}, "x", "x"}, {}},
         {{0, 1}, {1, 2}},
         {{1, {konst('x', 7)}}},
         "",
         "x=7"},
        {"an address-taken variable over a call that names it not",
         {{CFS_ENTIRE_BBLOCK, {konst('x', 5), konst('y', 6)}, "xy", "xy"}, {CFS_CALL, {}, "", ""}, {}},
         {{0, 1}, {1, 2}},
         {},
         "x",
         "y=6"},
        {"set on one path only",
         {{}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}, {}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         {},
         "",
         ""},
        {"set on the other path only",
         {{}, {}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         {},
         "",
         ""},
        {"set alike on both paths",
         {{}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
         {},
         "",
         "x=5"},
        {"a relation to a start value the region keeps",
         {{CFS_ENTIRE_BBLOCK, {plus('x', 'y', 3)}, "x", "x"}, {}},
         {{0, 1}},
         {},
         "",
         "x=y+3"},
        {"a relation to a start value a path changes",
         {{}, {CFS_ENTIRE_BBLOCK, {}, "y", ""}, {CFS_ENTIRE_BBLOCK, {plus('x', 'y', 3)}, "x", "x"}},
         {{0, 1}, {0, 2}, {1, 2}},
         {},
         "",
         ""},
        {"a call's value folded into a later relation",
         {{CFS_CALL, {}, "y", "y"}, {CFS_ENTIRE_BBLOCK, {plus('x', 'y', 3)}, "x", "x"}},
         {{0, 1}},
         {{0, {konst('y', 4)}}},
         "",
         "x=7 y=4"},
    };
    for (const Case& c : cases) {
        build(c.nodes, c.edges);
        call_gen = c.calls;
        // The whole graph is one region. In the last case the call yields y=4, so the following x
        // = y + 3 becomes 4 + 3 = 7 and y=4 stays beside it.
        const IPD_Value_Region r = region(0, static_cast<int32_t>(c.nodes.size()), set(c.through_pointers));
        EXPECT_EQ(text(propagate_Gen_In_Region(&r)), c.result) << c.name;
        // The walk has to give back its working storage before it returns, whatever the shape of
        // the graph.
        EXPECT_EQ(GetMemSectionSize(scratch), 0) << c.name;
    }
}

TEST_F(IpdValueRegionTest, ASuccessorBeforeItsNodeIsAnInternalError)
{
    // The one edge goes from position 1 back to position 0. Positions are expected in an order
    // where successors come later, so that what reaches a node is complete when its turn comes; a
    // backward edge ends the program.
    build({{}, {}}, {{1, 0}});
    const IPD_Value_Region r = region(0, 2);
    EXPECT_DEATH(propagate_Gen_In_Region(&r), "");
}

/* main part: 0 entry, 1 loop node, 2 exit; loop 1: header 3, body 4 and 5 */
struct LoopCase {
    const char* name;
    // Whether the loop is known to run at least once. If not, its assignments may not happen at
    // all.
    bool sure_trip;
    // The two body nodes stand at positions 4 and 5, in that order within a trip.
    Node body_first;
    Node body_second;
    // The body's sets are written by hand and not worked out from the two nodes, so a new case
    // must keep them in step with what its nodes change.
    const char* body_mod;
    const char* body_kill;
    // The main part's values after the loop, as text.
    const char* after;
};

TEST_F(IpdValueRegionTest, WhatALoopLeavesBehind)
{
    const std::vector<LoopCase> cases = {
        {"a constant set on every trip", true, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}, "x", "x", "x=5"},
        {"a loop that may not run", false, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}, "x", "x", ""},
        {"a constant a later call of the trip changes", true, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"},
         {CFS_CALL, {}, "x", ""}, "x", "", ""},
        {"a constant a call of the trip sets", true, {}, {CFS_CALL, {}, "y", "y"}, "y", "y", "y=9"},
        {"a counter", true, {CFS_ENTIRE_BBLOCK, {plus('x', 'x', 1)}, "x", "x"}, {}, "x", "x", ""},
    };
    for (const LoopCase& c : cases) {
        // The edges do not touch the header and there is no edge back to the start of the body:
        // the loop is described by its table, and the main part sees it as the single node at
        // position 1.
        build({{}, {CFS_LOOP, {}, "", "", 1}, {}, header_node(), c.body_first, c.body_second},
              {{0, 1}, {1, 2}, {4, 5}}, 1);
        IPD_CFS_Loop& l = cfs.Loops[1];
        l.NodeIndexHeader = 3;
        l.NodeIndexLow = 4;
        // One past the last body position, so the body is 4 and 5.
        l.NodeIndexHigh = 6;
        l.AtLeastOneTrip = c.sure_trip;
        l.VModBody = set(c.body_mod);
        l.VKillBody = set(c.body_kill);
        cfs.Nodes[2].VMod = set(c.body_mod);
        // Entry 2 is the loop node at position 1. A loop that may be skipped can leave the old
        // value in place, so its node modifies x without surely overwriting it, and x=5 does not
        // hold afterwards.
        cfs.Nodes[2].VKill = set(c.sure_trip ? c.body_kill : "");
        cfs.Loops[0].NodeIndexLow = 0;
        cfs.Loops[0].NodeIndexHigh = 3;
        // Looked up by at_call, so it matters just for the cases whose second body node is a call.
        call_gen = {{5, {konst('y', 9)}}};
        const IPD_Value_Region b = base();
        // The inner loop goes first, because the walk over the main part takes the loop node's
        // values from what this call stores in the loop table.
        value_Gen_Of_Loop(&b, &cfs.Loops[1]);
        value_Gen_Of_Loop(&b, &cfs.Loops[0]);
        // A constant set on a sure trip comes out as x=5. The counter x = x + 1 refers to the
        // value before the trip, which differs from trip to trip, so nothing is left of it.
        EXPECT_EQ(text(cfs.Loops[0].ValueGenBody), c.after) << c.name;
    }
}

TEST_F(IpdValueRegionTest, WhatACallIsHanded)
{
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        std::vector<std::pair<int, int>> edges;
        const char* through_pointers;
        // Maps are compared as a whole, so a call that was not visited, or one visited
        // unexpectedly, fails the case too.
        std::map<int32_t, std::string> handed;
    };
    // Each case is entered with x=4. With x set to 5 on one of two paths the call gets nothing,
    // and with x set to 4 there it still gets x=4. The cases with the change on the first and on
    // the later path make sure both paths are looked at.
    const std::vector<Case> cases = {
        {"the entry constant", {{}, call_node()}, {{0, 1}}, "", {{1, "x=4"}}},
        {"a constant set before the call", {{CFS_ENTIRE_BBLOCK, {konst('y', 3)}, "y", "y"}, call_node()}, {{0, 1}}, "",
         {{1, "x=4 y=3"}}},
        {"changed on one path", {{}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, {}, call_node()},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, "", {{3, ""}}},
        {"set alike on the other path", {{}, {CFS_ENTIRE_BBLOCK, {konst('x', 4)}, "x", "x"}, {}, call_node()},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, "", {{3, "x=4"}}},
        {"changed on the later path", {{}, {}, {CFS_ENTIRE_BBLOCK, {konst('x', 5)}, "x", "x"}, call_node()},
         {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, "", {{3, ""}}},
        {"after a call that changes it", {{CFS_CALL, {}, "x", ""}, call_node()}, {{0, 1}}, "", {{0, "x=4"}, {1, ""}}},
        {"an address-taken variable after another call", {call_node(), call_node()}, {{0, 1}}, "x",
         {{0, "x=4"}, {1, ""}}},
    };
    for (const Case& c : cases) {
        build(c.nodes, c.edges);
        // The fixture's maps last for the whole test, so the entries of the case before must go.
        handed.clear();
        call_gen.clear();
        cfs.Loops[0].NodeIndexLow = 0;
        cfs.Loops[0].NodeIndexHigh = static_cast<int32_t>(c.nodes.size());
        IPD_Value_Region b = base(set(c.through_pointers));
        // Has to be set before the walk: it is what makes at_call record a call that is handed
        // nothing.
        b.AtCall = at_call_down;
        // A call is handed what holds just before it, so a first call that changes x still gets
        // x=4 and only the one after it gets nothing.
        value_In_Of_Loop(&b, &cfs.Loops[0], chain({konst('x', 4)}));
        EXPECT_EQ(handed, c.handed) << c.name;
        EXPECT_EQ(GetMemSectionSize(scratch), 0) << c.name;
    }
}

TEST_F(IpdValueRegionTest, ACallInALoopIsHandedWhatHoldsOnEveryTrip)
{
    struct Case {
        const char* name;
        Node body_first;
        const char* body_mod;
        const char* body_kill;
        const char* handed;
    };
    // The call at position 5 is met again on later trips. The counter has x=4 on the first trip
    // and 5 on the second, so x is not handed on. In the last case the body may change x after the
    // call, which spoils the next trip in the same way.
    const std::vector<Case> cases = {
        {"a constant the trip sets before the call", {CFS_ENTIRE_BBLOCK, {konst('y', 3)}, "y", "y"}, "y", "y",
         "x=4 y=3"},
        {"a counter", {CFS_ENTIRE_BBLOCK, {plus('x', 'x', 1)}, "x", "x"}, "x", "x", ""},
        {"a variable the trip changes after the call", {}, "x", "", ""},
    };
    for (const Case& c : cases) {
        build({{}, {CFS_LOOP, {}, "", "", 1}, {}, header_node(), c.body_first, call_node()},
              {{0, 1}, {1, 2}, {4, 5}}, 1);
        IPD_CFS_Loop& l = cfs.Loops[1];
        l.NodeIndexHeader = 3;
        l.NodeIndexLow = 4;
        l.NodeIndexHigh = 6;
        l.AtLeastOneTrip = 1;
        l.VModBody = set(c.body_mod);
        l.VKillBody = set(c.body_kill);
        cfs.Nodes[2].VMod = set(c.body_mod);
        cfs.Nodes[2].VKill = set(c.body_kill);
        cfs.Loops[0].NodeIndexLow = 0;
        cfs.Loops[0].NodeIndexHigh = 3;
        handed.clear();
        call_gen.clear();
        IPD_Value_Region b = base();
        // The bottom-up step comes first: what the loop generates is needed to decide which of the
        // entry values still hold when a further trip begins.
        value_Gen_Of_Loop(&b, &cfs.Loops[1]);
        b.AtCall = at_call_down;
        value_In_Of_Loop(&b, &cfs.Loops[0], chain({konst('x', 4)}));
        // The walk over the main part has left the values that reach the loop in its ValueIn, so
        // this call must follow it and pass them down into the body.
        value_In_Of_Loop(&b, &cfs.Loops[1], cfs.Loops[1].ValueIn);
        EXPECT_EQ(handed[5], c.handed) << c.name;
    }
}

} // namespace

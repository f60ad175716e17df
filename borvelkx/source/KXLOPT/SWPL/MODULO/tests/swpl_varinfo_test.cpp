// The variable information table of a hand-made loop body: roles, the
// definition mark, the liveness and dependence flags, and the increments of
// an induction base, as the expansion reads them, and the loop-carried edges
// that the recurrence correction adds from them.
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/tests/swpl_loop_fixture.h"
#include "Option/kx_option.h"

#include <string>

namespace {

struct SwplVarInfoTest : SwplLoopFixture {
    VarInfoTable* entry(VarInfoTable* t, char c) { return VarInfoTable_Find(t, var(c)); }
    static std::string flags(const VarInfoTable* e)
    {
        std::string s;
        const struct { uint32_t bit; char c; } letters[] = {{VI_LIVE_AFTER_LOOP, 'L'}, {VI_LIVE_AT_EXIT, 'l'}, {VI_RECURRENT, 'R'},
                                                             {VI_FLOW, 'F'}, {VI_ANTI, 'A'}, {VI_SIMPLE_BASE, 'C'}};
        for (const auto& l : letters) s += (e->flags & l.bit) ? l.c : '-';
        return s;
    }
};

// x = @p; s = s + x; p = p + 4; n = n - 1; loop while n > 0; s is read after
TEST_F(SwplVarInfoTest, RolesFlagsAndIncrements)
{
    body({load('x', 'p', 8), add('s', 's', 'x'), addImm('p', 'p', 4)}, 'n', "s");
    VarInfoTable* t = VarInfoTable_Build(loop());
    ASSERT_NE(t, nullptr);
    const struct { char var; char role; char defUse; const char* flags; bool inc; } cases[] = {
        // the accumulator: read before it is written, so its value crosses the back edge
        {'s', 'S', '=', "LlR---", false},
        // written before each read: every iteration may have its own
        {'x', 'S', '=', "---F--", false},
        // the base: read by the load, then increased (an anti dependence within the iteration)
        {'p', 'B', '=', "-lR-AC", true},
        {'n', 'S', '=', "-lRF--", false},
    };
    int32_t entries = 0;
    for (VarInfoTable* e = t; e; e = e->next) ++entries;
    EXPECT_EQ(entries, 5); // and the T bit of the closing compare
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.var));
        VarInfoTable* e = entry(t, c.var);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->role, c.role);
        EXPECT_EQ(e->defUse, c.defUse);
        EXPECT_EQ(flags(e), c.flags);
        EXPECT_EQ(e->oldInc != nullptr, c.inc);
        if (c.inc) {
            EXPECT_EQ(e->constInc, e->oldInc);
            EXPECT_EQ(SwplLil_GetConstValue(e->oldInc), 4);
            EXPECT_NE(e->incStmt, nullptr);
        }
    }
    VarInfoTable_SetExpansion(t, 3);
    VarInfoTable* p = entry(t, 'p');
    ASSERT_NE(p->newInc, nullptr);
    EXPECT_EQ(SwplLil_GetConstValue(p->newInc), 12);
    EXPECT_EQ(p->expansion, 3);
    EXPECT_EQ(entry(t, 's')->newInc, nullptr);
    VarInfoTable_Delete(t);
}

// a base used once as a base and once as an offset stops the build
TEST_F(SwplVarInfoTest, BaseAndOffsetOfOneVariable)
{
    ILNode* second = typed(binary(IL_LOAD, use('q'), use('p')));
    ILNode* mem = memref('M');
    IL_SetOp(second, 3, mem);
    IL_SetParent(mem, second);
    Lil_SetField(second, LF_LoadByteSize, 4);
    body({load('x', 'p', 0), binary(IL_LIL_ASSIGN, def('y'), second), addImm('p', 'p', 4)}, 'n', "xy");
    EXPECT_DEATH(VarInfoTable_Build(loop()), "Offset is used as Base|Base is used as Offset");
}

} // namespace

namespace {

// y = s + x; s = y + x (s read before it is written: its value crosses the
// back edge); x = @p; @q = x.  The recurrence correction joins the later
// definition of s to its earlier use in the next iteration, and the store to
// the load, whose distance the array test does not know, in the nearest
// iteration: without them a later iteration's read may pass the write it needs.
TEST_F(SwplVarInfoTest, RecurrencesReachTheNextIteration)
{
    body({load('x', 'p', 0), add('y', 's', 'x'), add('s', 'y', 'x'), store('q', 0, 'y')}, 'n', "s");
    Loop* l = loop();
    DAG* dag = DAG_Create(block('H'), DAG_OPT_EXCLUDE_BRANCH | DAG_OPT_FPSCR_ORDER);
    ASSERT_NE(dag, nullptr);
    VarInfoTable* info = VarInfoTable_Build(l);
    ASSERT_NE(info, nullptr);
    Swpl_CorrectRecurrences(dag, info);
    auto carried = [&](int32_t from, int32_t to) {
        DAGNode* a = dag->first;
        while (a && a->number != from) a = a->next;
        for (DAGEdge* e = a ? a->succCarried : nullptr; e; e = e->next)
            if (e->node->number == to) return DAGEdge_Distance(e);
        return 0;
    };
    EXPECT_EQ(carried(2, 1), 1); // s: defined by node 2, read by node 1 of the next iteration
    EXPECT_EQ(carried(3, 0), 1); // the store and the next iteration's load
    VarInfoTable_Delete(info);
    DAG_Delete(dag);
}

} // namespace

// A reservation table over the DAG of a real block: the registers its rows
// need at once (live ranges over the rows, constants once each) and the rows
// emitted as code, with combined nodes and integer/floating pairing.
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <map>
#include <string>
#include <vector>

namespace {

struct SwplScheduleCodeTest : AllocatedLilFixture {
    std::map<char, Object*> temps;
    const char* edges() const override { return "A>X X>Y"; }
    void TearDown() override
    {
        opt_lopt_modulo_schedule_insert_nop = 0;
        SwplMem_ReleaseAll();
        AllocatedLilFixture::TearDown();
    }
    /* a reference of temporary c (an int, or a float for upper-case letters) */
    ILNode* t(char c, bool define)
    {
        const int32_t attr = c >= 'A' && c <= 'Z' ? ATTR_FLOAT_4 : ATTR_SIGNED_INT_4;
        if (!temps[c]) temps[c] = Create_Temp_Object(IL_GetNodeType(typed(IL_NewNode(IL_LIL_TEMP), attr)), 1);
        return typed(Make_Ref_Node_Of_Object(temps[c], define ? REF_DEFINE : REF_USE), attr);
    }
    /* "a=b+c": an addition of temporaries (a float one for upper-case letters) */
    ILNode* add(const char* s, int32_t kind = IL_INT_ADD)
    {
        const int32_t attr = s[0] >= 'A' && s[0] <= 'Z' ? ATTR_FLOAT_4 : ATTR_SIGNED_INT_4;
        return binary(IL_LIL_ASSIGN, t(s[0], true), typed(binary(kind, t(s[2], false), t(s[4], false)), attr));
    }
    /* the block's nodes placed in the rows given, one row per node */
    Schedule* table(DAG* dag, const std::vector<int32_t>& rows, uint32_t flags = 0)
    {
        Schedule* s = Schedule_Create(0, flags);
        DAGNode* n = dag->first;
        for (int32_t r : rows) {
            ScheduleEntry_AddNode(Schedule_GetOrCreateEntry(s, r), n);
            n = n->next;
        }
        return s;
    }
};

TEST_F(SwplScheduleCodeTest, RegisterPressureOfLiveRanges)
{
    // row 2: a written; row 5: a read (rows 2-4), b written and never read (all rows);
    // row 1: c read before row 3 writes it (round the back edge: rows 0 and 3-5);
    // x is only read (all rows); row 0: d written, never read (all rows)
    statements({add("a=x+x"), add("b=a+x"), add("e=c+x"), add("c=x+x"), add("d=x+x")});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH);
    ASSERT_EQ(dag->nodeCount, 5);
    Schedule* s = table(dag, {2, 5, 1, 3, 0});
    int32_t ints = -1, floats = -1;
    Schedule_RegisterPressure(s, &ints, &floats);
    // rows 0..5: x b e d in all, a in 2-4, c in 0 and 3-5: 5 4 5 6 6 5
    EXPECT_EQ(ints, 6);
    EXPECT_EQ(floats, 0);
    // a second count reuses the rows' variable lists
    Schedule_RegisterPressure(s, &ints, &floats);
    EXPECT_EQ(ints, 6);
    Schedule_Delete(s);
}

TEST_F(SwplScheduleCodeTest, FloatWeightsAndConstantsOnce)
{
    ILNode* k1 = SwplLil_MakeIntConst(1000);
    ILNode* k2 = IL_CopyTree(k1); // the same constant symbol
    statements({add("A=B+B", IL_FLOAT_ADD),
                binary(IL_LIL_ASSIGN, t('a', true), typed(binary(IL_INT_ADD, t('x', false), k1))),
                binary(IL_LIL_ASSIGN, t('b', true), typed(binary(IL_INT_ADD, t('a', false), k2)))});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH);
    Schedule* s = table(dag, {0, 0, 1});
    int32_t g = -1, f = -1;
    Schedule_CountConstants(s, &g, &f);
    EXPECT_EQ(g, 1); // the same constant twice
    EXPECT_EQ(f, 0);
    int32_t ints = -1, floats = -1;
    Schedule_RegisterPressure(s, &ints, &floats);
    EXPECT_EQ(floats, 2); // A and B, single precision: one register each
    EXPECT_EQ(ints, 3 + 1); // x, a and b in row 0, and the constant
    Schedule_Delete(s);
}

TEST_F(SwplScheduleCodeTest, RowsAsCode)
{
    statements({add("a=x+x"), add("b=a+x"), add("c=b+x")});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH);
    DAGNode* first = dag->first;
    ILNode* own = first->stmt;
    Schedule* s = table(dag, {1, -1, 1});
    Schedule_EmitRows(s, block('X'));
    std::vector<std::string> order;
    for (ILNode* h : IL_Stmts(block('X'))) {
        ILNode* e = IL_Op(h, 1);
        order.push_back(std::to_string(static_cast<int>(Get_Object_Of_Node(IL_Op(e, 1)) == temps['a'])) +
                        std::to_string(static_cast<int>(Get_Object_Of_Node(IL_Op(e, 1)) == temps['b'])) +
                        std::to_string(static_cast<int>(Get_Object_Of_Node(IL_Op(e, 1)) == temps['c'])));
    }
    // row -1 (b), then row 1 (a, c); copies: the nodes keep their statements
    EXPECT_EQ(order, (std::vector<std::string>{"010", "100", "001"}));
    EXPECT_EQ(first->stmt, own);
    EXPECT_NE(IL_Op(first->stmt, 1), nullptr);
    // in groups of 3 rows from row -3 (-1 rounded down): an extra statement after rows -3 to -1,
    // and the rest of the five at the end
    Schedule_EmitGroups(s, block('Y'), 3, 5, SwplLil_MakeDummyIntCopy);
    std::string kinds;
    for (ILNode* h : IL_Stmts(block('Y')))
        kinds += IL_Kind(IL_Op(IL_Op(h, 1), 2)) == IL_INT_COPY ? 'x' : 's';
    EXPECT_EQ(kinds, "sxssxxxx");
    Schedule_Delete(s);
}

// A combined node of a multiply and an add is one COMBINE statement; the
// nodes keep their own statements, and the dump of the live ranges names
// each variable's rows.
TEST_F(SwplScheduleCodeTest, CombinedNodeAndLiveRangeDump)
{
    statements({add("A=B+C", IL_FLOAT_MPY), add("D=A+C", IL_FLOAT_ADD)});
    DAG* dag = DAG_Create(block('A'), DAG_OPT_EXCLUDE_BRANCH);
    DAGNode* mpy = dag->first;
    DAGNode* sum = mpy->next;
    DAGNode* both = DAG_AddCombinedNode(dag, nullptr, mpy, sum);
    Schedule* s = Schedule_Create(0, 0);
    ScheduleEntry_AddNode(Schedule_GetOrCreateEntry(s, 0), both);
    Schedule_EmitRows(s, block('X'));
    int32_t count = 0;
    for (ILNode* h : IL_Stmts(block('X'))) {
        ++count;
        ILNode* c = IL_Op(h, 1);
        ASSERT_EQ(IL_Kind(c), IL_COMBINE);
        EXPECT_EQ(IL_Kind(IL_Op(IL_ListFirst(c), 2)), IL_FLOAT_MPY);
        EXPECT_EQ(Schedule_StmtClass(c), 'F');
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(mpy->stmt, 1), 2)), IL_FLOAT_MPY);
    Schedule_Delete(s);

    // B and C are only read: every row; A is written in row 0 and read in row 2: rows 0-1;
    // D is written in row 2 and never read: every row
    Schedule* t = table(dag, {0, 2});
    char buf[2048] = {};
    FILE* f = fmemopen(buf, sizeof buf - 1, "w");
    FILE* saved = Swpl_DumpFile;
    Swpl_DumpFile = f;
    opt_lopt_dump_schedule_live_range = 1;
    int32_t ints = -1, floats = -1;
    Schedule_RegisterPressure(t, &ints, &floats);
    opt_lopt_dump_schedule_live_range = 0;
    Swpl_DumpFile = saved;
    std::fclose(f);
    const std::string text = buf;
    EXPECT_NE(text.find("Live Range <<\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/[TYPE=F/R=1/W=1] <0-2>\n"), std::string::npos) << text;  // A
    EXPECT_NE(text.find("/[TYPE=F/R=1/W=0] <@-@>\n"), std::string::npos) << text;  // B
    EXPECT_NE(text.find("INT  :  0  0  0\nFLOAT:  4  4  3\nCONST: <G=0/F=0:\n>\n"), std::string::npos) << text;
    EXPECT_EQ(floats, 4);
    Schedule_Delete(t);
}

TEST_F(SwplScheduleCodeTest, PairedBundles)
{
    statements({add("A=B+B", IL_FLOAT_ADD), add("C=B+B", IL_FLOAT_ADD), add("a=x+x")});
    ILNode* bundle[8];
    int32_t n = 0;
    for (ILNode* h : IL_Stmts(block('A'))) {
        if (IL_Kind(IL_Op(h, 1)) == IL_LIL_ASSIGN) bundle[n++] = IL_Op(h, 1);
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Schedule_StmtClass(bundle[0]), 'F');
    EXPECT_EQ(Schedule_StmtClass(bundle[2]), 'I');
    ILNode* a = bundle[0];
    ILNode* c = bundle[1];
    ILNode* i = bundle[2];
    // F, F, I becomes I, F, a dummy integer copy, F
    n = Schedule_PairBundle(bundle, n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(bundle[0], i);
    EXPECT_EQ(bundle[1], a);
    EXPECT_EQ(Schedule_StmtClass(bundle[2]), 'I');
    EXPECT_EQ(IL_Kind(IL_Op(bundle[2], 2)), IL_INT_COPY);
    EXPECT_EQ(bundle[3], c);
    // I, I becomes I, F-dummy, I, F-dummy
    ILNode* two[8] = {i, i};
    EXPECT_EQ(Schedule_PairBundle(two, 2), 4);
    EXPECT_EQ(two[0], i);
    EXPECT_EQ(IL_Kind(IL_Op(two[1], 2)), IL_FLOAT_COPY);
    EXPECT_EQ(two[2], i);
    EXPECT_EQ(IL_Kind(IL_Op(two[3], 2)), IL_FLOAT_COPY);
}

} // namespace

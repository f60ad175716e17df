/* The load-constant phase on a loop of the control-flow fixture whose
 * preheader loads one floating constant into several temporaries: the
 * temporaries used in ordinary operations collapse into the first, whose
 * flow dependences the rerouted uses then have; a use that depends on a
 * definition from outside the scope keeps its temporary and that load; and
 * temporaries used as the first and as the second element of a PAIR stay
 * apart. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

struct LoadConst : CflowFixture {
    std::string storage_target = "PPC"; /* the frame of the KX target's layout */
    void SetUp() override
    {
        CflowFixture::SetUp();
        opt_storage_target = storage_target.data();
        lilResetUtilityState();
        graph("A>B B>B B>C C>X");
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Update_Dflow_Before_LilGen();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        InitAnalyzeForLow();
        Analyze_RefPointsActive = current_scope_no;
    }
    void TearDown() override
    {
        Analyze_RefPointsActive = 0;
        TerminateAnalyzeForLow();
        current_scope = nullptr;
        current_scope_no = 0;
        CflowFixture::TearDown();
        opt_storage_target = nullptr;
    }
    static TypePair float_type(void)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, ATTR_FLOAT_4);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    }
    static ILNode* node(int kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    static ILNode* reg(int code)
    {
        ILNode* r = IL_NewNode(IL_REG);
        Lil_SetField(r, LF_RegNo, code);
        return r;
    }
    void put(char b, ILNode* stmt)
    {
        BBlock_InsertStmt(nullptr, stmt, block(b), 0);
        Register_RefPoints_Of_Tree(stmt);
    }
    /* t = LOAD_CONSTANT(1.5f) in the preheader; returns the definition */
    ILNode* load(Object* t)
    {
        ILNode* c = lilMakeFloatConst(0x3FC00000u, 0, ATTR_FLOAT_4);
        ILNode* def = Make_Ref_Node_Of_Object(t, REF_DEFINE);
        put('A', node(IL_LIL_ASSIGN, def, node(IL_LOAD_CONSTANT, c)));
        return def;
    }
    /* a use of t in the loop, in FR<code> = FLOAT_ADD(FR<code>, t), flowing from def */
    ILNode* use(Object* t, ILNode* def, int code)
    {
        ILNode* u = Make_Ref_Node_Of_Object(t, REF_USE);
        put('B', node(IL_LIL_ASSIGN, reg(code), node(IL_FLOAT_ADD, reg(code), u)));
        Add_Dependence(def, u, FLOW_DEPENDENCE);
        return u;
    }
    /* PAIR(first, second) used as an operand in the loop */
    void pair_use(ILNode* first, ILNode* second)
    {
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, first);
        IL_ListAppend(pair, second);
        put('B', node(IL_LIL_ASSIGN, reg(70), node(IL_FLOAT_COPY, pair)));
    }
    int32_t statements(char b)
    {
        int32_t n = 0;
        for (ILNode* h = block(b)->Stmt ? IL_ListFirst(block(b)->Stmt) : nullptr; h; h = IL_NextElement(h))
            ++n;
        return n;
    }
    /* the Objects read by the uses of the loop, in statement order */
    std::vector<const Object*> loop_reads(void)
    {
        std::vector<const Object*> out;
        for (ILNode* h = IL_ListFirst(block('B')->Stmt); h; h = IL_NextElement(h))
            collect(IL_Op(h, 1), out);
        return out;
    }
    static void collect(const ILNode* n, std::vector<const Object*>& out)
    {
        if (!n)
            return;
        if (IL_Kind(n) == IL_LIL_OPT_TEMP && RP_IsUse(RP(n))) {
            out.push_back(Get_Object_Of_Node(n));
            return;
        }
        const int shape = IL_Shape(n);
        if (shape == IL_SHAPE_LIST) {
            for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
                collect(e, out);
            return;
        }
        for (int i = 1; shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY && i <= shape - IL_SHAPE_LEAF; ++i)
            collect(IL_Op(n, i), out);
    }
};

TEST_F(LoadConst, TemporariesOfOneConstantCollapseIntoTheFirst)
{
    Object* t[3];
    ILNode* defs[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = Create_Temp_Object(float_type());
        defs[i] = load(t[i]);
    }
    ILNode* kept_outside = nullptr;
    for (int i = 0; i < 3; ++i) {
        ILNode* u = use(t[i], defs[i], 69 + i);
        if (i == 2)
            kept_outside = u;
    }
    /* a second use of the third temporary also depends on a definition
     * from outside the scope */
    ILNode* outside = use(t[2], defs[2], 75);
    RP(outside)->RefFlagWord |= RF_HasDependenceFromOutside;
    ASSERT_EQ(statements('A'), 3);
    CommonLoadconstant();
    /* the second load is gone, the third stays for the use it cannot move */
    EXPECT_EQ(statements('A'), 2);
    const std::vector<const Object*> reads = loop_reads();
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0], t[0]);
    EXPECT_EQ(reads[1], t[0]);
    EXPECT_EQ(reads[2], t[0]);
    EXPECT_EQ(reads[3], t[2]);
    int32_t flows = 0;
    for (Dependence* d = RP(defs[0])->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            ++flows;
    EXPECT_EQ(flows, 3);
    (void)kept_outside;
}

TEST_F(LoadConst, FirstAndSecondPairElementsStayApart)
{
    Object* a = Create_Temp_Object(float_type());
    Object* b = Create_Temp_Object(float_type());
    ILNode* da = load(a);
    ILNode* db = load(b);
    ILNode* ua = Make_Ref_Node_Of_Object(a, REF_USE);
    ILNode* ub = Make_Ref_Node_Of_Object(b, REF_USE);
    pair_use(ua, ub);
    Add_Dependence(da, ua, FLOW_DEPENDENCE);
    Add_Dependence(db, ub, FLOW_DEPENDENCE);
    CommonLoadconstant();
    EXPECT_EQ(statements('A'), 2);
    const std::vector<const Object*> reads = loop_reads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], a);
    EXPECT_EQ(reads[1], b);
}

} // namespace

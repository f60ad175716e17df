// The values of the propagation applied to a scope: the mark that makes the
// middle-level constant propagation keep the assignments whose uses it
// replaced is the scope step's own; the caller's setting of it comes back
// afterwards, and the scope's constant assignment stays.
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

struct IpdValuePptFixture : DflowFixture {
    MemSection* section = nullptr;
    CG_Node node{};
    IP_Object formal{};
    int32_t saved_pass = 0;

    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&section, "value_ppt_test");
        saved_pass = IPD_Current_Pass;
        IPD_Current_Pass = IPD_PASS_PPT;
    }
    void TearDown() override
    {
        IPD_Current_Pass = saved_pass;
        IPD_Current_Proc = nullptr;
        DeleteMemSection(section);
        DflowFixture::TearDown();
    }
    static ILNode* constant(int32_t v)
    {
        ILNode* c = IL_NewNode(IL_CONST);
        IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, v < 0 ? ~0u : 0u));
        return c;
    }
    /* a procedure whose summaries are open, entered with a formal that is
     * 10 on every call (a formal this scope does not use) */
    void run()
    {
        DflowInfo* d = IPD_New_Node_Info();
        auto* ls = static_cast<IPD_LS*>(AllocSectionMemZero(section, sizeof(IPD_LS)));
        auto* gs = static_cast<IPD_GS*>(AllocSectionMemZero(section, sizeof(IPD_GS)));
        ls->VIUse = IPD_New_List(section);
        formal.Flags |= IPO_IsParameter;
        IPD_Value* v = IPD_New_Values(section, 1);
        v->Object = &formal;
        v->RelOp = IPD_REL_EQ;
        v->Exp.ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&v->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 10, 0));
        gs->ValueIn = v;
        d->LocalSummary = ls;
        d->GlobalSummary = gs;
        d->MemForLS = d->MemForGS = section;
        d->SummaryFlags = IPD_HAS_LS | IPD_HAS_GS;
        d->LS_OpenCount = d->GS_OpenCount = 1;
        node.DflowInfo = d;
        node.type = OPT_PROC;
        IPD_Current_Proc = &node;
        IPD_Value_Analysis_For_Scope();
    }
    static int statements(BBlock* b)
    {
        int n = 0;
        for (const ILNode* head : IL_Stmts(b)) n += head != nullptr;
        return n;
    }
};

} // namespace

TEST_F(IpdValuePptFixture, TheCallersKeepMarkComesBack)
{
    for (int32_t caller_mark : {0, 1}) {
        if (caller_mark) {
            TearDown();
            named.clear();
            symbols.clear();
            node = CG_Node{};
            formal = IP_Object{};
            SetUp();
        }
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, var('x'), constant(5)));
        statement_tree('A', binary(IL_ASSIGN, var('y'), var('x')));
        analyse();
        KeepPropagatedAssignments = caller_mark;
        run();
        EXPECT_EQ(statements(block('A')), 2) << "caller's mark " << caller_mark;
        EXPECT_EQ(KeepPropagatedAssignments, caller_mark) << "caller's mark " << caller_mark;
        KeepPropagatedAssignments = 0;
    }
}

namespace {

/* An array of 4-byte elements with one dimension whose upper bound, extent
 * and element count are variables U, X and T; each case defines them. */
struct ShapeFixture : IpdValuePptFixture {
    DictSymbol* array = nullptr;
    IP_Object ip_u{};
    IPD_GS gs{};

    void make_array()
    {
        array = symbol('A');
        array->Attribute = 4u << ATTRIB_BYTE_SIZE_SHIFT;
        Sym_SetType(array, ATTR_KIND_INTEGER);
        auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(section, sizeof(ArrayDict)));
        a->NumOfDims = 1;
        a->Flags = 2u; /* the element count is a variable */
        a->TotalNumOfElems = reinterpret_cast<intptr_t>(symbol('T'));
        a->Dims[0].Flags = 2u; /* the upper bound, and so the extent */
        a->Dims[0].UpperBound = reinterpret_cast<intptr_t>(symbol('U'));
        a->Dims[0].ExtentSize = reinterpret_cast<intptr_t>(symbol('X'));
        a->Dims[0].LowerBound = 1;
        array->Array = a;
    }
    void define(char v, ILNode* value) { statement_tree('A', binary(IL_ASSIGN, id(v), value)); }
    /* U is a formal whose entry value the propagation found */
    void formal_u(int32_t at_entry)
    {
        ip_u.Flags = IPO_IsParameter;
        named_obj('U')->IP_Object = &ip_u;
        IPD_Value* v = IPD_New_Values(section, 1);
        v->Object = &ip_u;
        v->Exp.ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&v->Exp.Const, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)at_entry, 0));
        gs.ValueIn = v;
    }
};

} // namespace

TEST_F(ShapeFixture, BoundsBecomeNumbersOnlyWithTheirExtent)
{
    struct Case {
        const char* name;
        int32_t u, x, x_again; /* x_again 0: X has one definition */
        int32_t entry;         /* -1: U is no formal */
        int expected;
        bool dimension_fixed;
    };
    const Case cases[] = {
        {"every slot one constant", 10, 10, 0, -1, 2, true},
        {"extent defined twice", 10, 10, 11, -1, 1, false},
        {"formal bound equal to its entry value", 10, 10, 0, 10, 2, true},
        {"formal bound unlike its entry value", 10, 10, 0, 9, 1, false},
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        symbols.clear();
        gs = IPD_GS{};
        ip_u = IP_Object{};
        SetUp();
        graph("A>X");
        make_array();
        define('U', constant(c.u));
        define('X', constant(c.x));
        if (c.x_again) define('X', constant(c.x_again));
        define('T', constant(10));
        analyse();
        if (c.entry >= 0) formal_u(c.entry);
        const int r = resolve_Array_Shape_Of_Symbol(array, &gs);
        const ArrayDimension& d = array->Array->Dims[0];
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(array->Array->Flags & 2u, 0u) << c.name;
        EXPECT_EQ(array->Array->TotalNumOfElems, 10) << c.name;
        if (c.dimension_fixed) {
            EXPECT_EQ(d.Flags, 0u) << c.name;
            EXPECT_EQ(d.UpperBound, 10) << c.name;
            EXPECT_EQ(d.ExtentSize, 10) << c.name;
            EXPECT_EQ(array->ByteOrBitSize, 40) << c.name;
        } else {
            /* both still the symbols the dictionary reads there */
            EXPECT_EQ(d.Flags, 2u) << c.name;
            EXPECT_EQ(d.UpperBound, reinterpret_cast<intptr_t>(symbol('U'))) << c.name;
            EXPECT_EQ(d.ExtentSize, reinterpret_cast<intptr_t>(symbol('X'))) << c.name;
        }
    }
}

TEST_F(ShapeFixture, NoConstantDefinitionLeavesTheShape)
{
    graph("A>X");
    make_array();
    define('U', id('V'));
    define('X', constant(10));
    analyse();
    int32_t v = 0;
    EXPECT_FALSE(const_Of_Unique_Definition(symbol('U'), &gs, &v));
    EXPECT_FALSE(const_Of_Unique_Definition(symbol('T'), &gs, &v)); /* never referred to */
    EXPECT_EQ(resolve_Array_Shape_Of_Symbol(array, &gs), 0);
    EXPECT_EQ(array->Array->Dims[0].Flags, 2u);
    EXPECT_EQ(array->Array->Flags, 2u);
}

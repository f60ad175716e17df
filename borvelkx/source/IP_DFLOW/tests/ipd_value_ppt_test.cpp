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

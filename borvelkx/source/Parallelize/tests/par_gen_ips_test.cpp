// The parallel function of a loop in the last pass of the interprocedural
// parallelization: a loop that the interprocedural parallelization runs in
// parallel, with a variable whose final value comes from the last
// processor that assigned it, leaves in its procedure's record that the
// procedure sets per-processor masks; a loop that Parallelize tested on its
// own, or one without such a variable, leaves the record as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_function_fixture.h"
#include "Parallelize/tests/par_test_symbols.h"
#include "MOPT/tests/tree_builders.h"

namespace {

struct IpsMaskCase {
    const char* name;
    bool tested_locally;
    uint32_t x_flags;
    uint32_t before;
    uint32_t after;
};

void PrintTo(const IpsMaskCase& c, std::ostream* os) { *os << c.name; }

/* for (i = 0; i < 10; i++) x = i, run in parallel in "scan". */
struct ParGenIps : ParFunctionFixture, ::testing::WithParamInterface<IpsMaskCase> {
    int32_t saved_pass = 0;
    decltype(opt_ips_ppc) saved_ppc{};
    CG_Node* saved_proc = nullptr;
    CG_Node node{};
    char name[5] = "scan";
    ParProc proc{};
    IP_Object ip{};
    IPS_ParVarInfo record{};
    IPS_ParVarGroup group{nullptr, PRIVATE, nullptr};
    IPS_ParLoop around{};
    Loop* loop = nullptr;
    Object* x = nullptr;

    void SetUp() override
    {
        ParFunctionFixture::SetUp();
        saved_pass = Par_IpsPass;
        saved_proc = IPD_Current_Proc;
        saved_ppc = opt_ips_ppc;
        opt_ips_ppc = 0;
    }
    void TearDown() override
    {
        if (loop)
            Par_LoopInfo(loop)->ips_loop = nullptr;
        if (x)
            x->IP_Object = nullptr;
        x = nullptr;
        IPD_Current_Proc = saved_proc;
        opt_ips_ppc = saved_ppc;
        Par_IpsPass = saved_pass;
        ParFunctionFixture::TearDown();
    }
    /* The loop's region, generated into a parallel function in the last
     * pass; x's record has the flags given. */
    FunctionRecord* generate(bool tested_locally, uint32_t x_flags)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        /* code 1: i < 10 */
        statement_tree('B', test(t('i'), 1, k(10)));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        loop = current_scope->RootLoop->FirstChildLoop;
        BBlock* c = block('C');
        lay_after(block('B'), c);
        x = Get_Object_Of_Symbol(par_test_object("x", ATTR_SIGNED_INT_4, 4));
        ILNode* store = Par_NewTypedBinaryNode(IL_ASSIGN, Make_Ref_Node_Of_Object(x, REF_DEFINE),
                                               Make_Ref_Node_Of_Object(obj('i'), REF_USE));
        BBlock_InsertStmt(IL_ListFirst(c->Stmt), store, c, 1);
        IntraParLoopInfo* li = Par_LoopInfo(loop);
        li->flags |= IntraParLoopInfo::is_parallel;
        if (tested_locally)
            li->flags |= IntraParLoopInfo::tested_locally;
        li->division_type = PAR_DIVISION_BLOCK;
        ParVarInfo* vx = Par_NewVarInfo(x, loop);
        vx->var_type = PRIVATE;
        vx->flags = x_flags;
        Par_NewVarInfo(obj('i'), loop)->var_type = PRIVATE;
        /* the procedure and the loop's interprocedural record, which
         * knows x (the masks are named by it) */
        node.name = name;
        node.name_len = 4;
        node.ParProcTable = &proc;
        IPD_Current_Proc = &node;
        ip.Key.NameClass = IPD_NAME_ID;
        ip.Key.Name = reinterpret_cast<uintptr_t>("x");
        record.IPObject = &ip;
        record.ResultMaskSymbolNo = -1;
        group.first = &record;
        around.IPS_CG_node = &node;
        around.IPS_ParallelizedLoopInfo = &around;
        around.IPS_ParObjectList = &group;
        li->ips_loop = &around;
        x->IP_Object = &ip;
        Par_IpsPass = PAR_IPS_PPT;
        make_region(loop, block('B'), c);
        return Par_MakeParallelFunction(&region, false);
    }
    /* the statements mask[_tk_process_no] := c of the function */
    static int mask_stores(const FunctionRecord* f, const char* mask_prefix)
    {
        int n = 0;
        for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
            for (ILNode* h : IL_Stmts(b)) {
                const ILNode* s = IL_Op(h, 1);
                if (IL_Kind(s) != IL_ASSIGN || IL_Kind(IL_Op(s, 1)) != IL_SUBSCRIPT_INDEX)
                    continue;
                const ILNode* base = IL_Op(IL_Op(s, 1), 1);
                if (IL_Kind(base) != IL_ARRAY_BASE)
                    continue;
                const DictSymbol* a = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
                if (a->Ident && std::string(a->Ident->text, (size_t)a->Ident->length).rfind(mask_prefix, 0) == 0)
                    ++n;
            }
        return n;
    }
};

constexpr uint32_t conditional = ParVarInfo::need_conditional_final_value | ParVarInfo::need_final_value;

TEST_P(ParGenIps, OnlyALoopRunInParallelAcrossCallsWithAConditionalFinalValueMarksItsProcedure)
{
    const IpsMaskCase& c = GetParam();
    proc.prepared_flags = c.before;
    FunctionRecord* f = generate(c.tested_locally, c.x_flags);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(proc.prepared_flags, c.after);
    /* the masks that the mark tells of: the processor's element cleared
     * before its share and set where it assigns x */
    const bool masks = c.x_flags & ParVarInfo::need_conditional_final_value;
    EXPECT_EQ(mask_stores(f, "_M_scan_x_"), masks ? 2 : 0);
    if (masks && !c.tested_locally) {
        EXPECT_GE(record.ResultMaskSymbolNo, 1) << "named by the loop's interprocedural record";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParGenIps,
    ::testing::Values(IpsMaskCase{"conditional_final_value", false, conditional, 0, PAR_PROC_MASKS_MADE},
                      IpsMaskCase{"other_marks_stay", false, conditional, 1u | 4u, 1u | 4u | PAR_PROC_MASKS_MADE},
                      IpsMaskCase{"marked_already", false, conditional, PAR_PROC_MASKS_MADE, PAR_PROC_MASKS_MADE},
                      IpsMaskCase{"tested_by_parallelize_alone", true, conditional, 0, 0},
                      IpsMaskCase{"final_value_of_the_last_iteration", false, ParVarInfo::need_final_value, 0, 0},
                      IpsMaskCase{"no_final_value", false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<IpsMaskCase>& i) { return std::string(i.param.name); });

} // namespace

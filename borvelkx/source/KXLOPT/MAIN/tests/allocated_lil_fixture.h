/*
 * Allocated LIL built by hand for the low-level passes that work after
 * register allocation: a flow graph of named blocks whose statements name
 * registers through reference leaves (the registers' Objects), with the data
 * flow of a scope set up on them as it is when the passes run.  The edges of
 * the graph are the fixture's `edges()`; a test adds its statements and lets
 * the data flow compute their dependences.
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "KXLilGen/lil_gen.h"
#include "MD/gra_reg_effect.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"

struct AllocatedLilFixture : DflowFixture {
    virtual const char* edges() const { return "A>X"; }
    void SetUp() override
    {
        DflowFixture::SetUp();
        lilResetUtilityState(); /* its scratch node went with the last test's sections */
        graph(edges());
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Update_Dflow_Before_LilGen();
        Update_Dflow_After_LilGen();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        Analyze_RefPointsActive = current_scope_no;
        InitAnalyzeForLow();
        graGetReturnRegSet(&func, 1, KXREG_R0);
        Update_Dflow_Before_Alloc();
    }
    void TearDown() override
    {
        Terminate_Dflow_For_Scope_On_Low();
        TerminateAnalyzeForLow();
        current_scope = nullptr;
        current_scope_no = 0;
        Analyze_RefPointsActive = 0;
        TerminateAnalyzeForFunction();
        function_analysis_active = 0;
        IrFixture::TearDown();
    }
    /* A reference of a register (a definition or a use), an int. */
    static ILNode* ref(bool define, int32_t reg, int32_t part = DFLOW_WHOLE_REGISTER)
    {
        ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, reg, part);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    /* The node, typed (an int unless said). */
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_INT_4)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    /* An immediate of the value, sign-extended. */
    static ILNode* imm(int32_t v) { return lilMakeImmediate((uint32_t)v, v < 0 ? 0xFFFFFFFFu : 0u); }
    /* Appends the statement to block b and registers its references. */
    void put(char b, ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, block(b), 0);
        Register_RefPoints_Of_Tree(s);
    }
    /* The statements in block A, then the return that reads R0, with the
     * scope's data flow computed on them. */
    void statements(const std::vector<ILNode*>& stmts)
    {
        for (ILNode* s : stmts)
            put('A', s);
        return_and_analyse('A');
    }
    /* The return that reads R0 at the end of block b, then the scope's data
     * flow computed on the statements put so far. */
    void return_and_analyse(char b)
    {
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, 1)); /* R0's register code */
        put(b, ret);
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
};

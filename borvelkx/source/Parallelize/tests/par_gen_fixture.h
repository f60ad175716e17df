/* A generation begun for a serial function with a process-number symbol of
 * its own, and the processor count and the made initial values put back
 * after each test. */
#pragma once
#include <gtest/gtest.h>

#include "../../BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "Dict/init_data.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"

struct ParGenFixture : IrFixture {
    DictSymbol* proc_no = nullptr;
    int32_t saved_procs = 0;

    void SetUp() override
    {
        IrFixture::SetUp();
        saved_procs = opt_par_proc_num;
        DictSymbol templ{};
        proc_no = Dict_NewSymbol(&templ);
        proc_no->Ident = Dict_NewIdent("_tk_process_no");
        Sym_SetType(proc_no, Attr_FromAttrCode(&proc_no->Attribute, ATTR_SIGNED_INT_4));
        Par_BeginGeneration(nullptr, nullptr, proc_no, nullptr);
    }
    void TearDown() override
    {
        Par_EndGeneration();
        InitData_ClearMadeValues();
        opt_par_proc_num = saved_procs;
        IrFixture::TearDown();
    }
    static ILNode* k(int64_t v) { return Par_MakeIntConstNode(v, ATTR_SIGNED_INT_4); }
};

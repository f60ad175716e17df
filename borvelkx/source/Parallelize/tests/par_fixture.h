/* A unit in memory with the control flow's loop section and the
 * parallelizer's own section, for the tests of the parallelizer. */
#pragma once
#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_records.h"

struct ParFixture : IrFixture {
    int32_t saved_proc_num = 0, saved_ips_exec = 0;

    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&CflowLoopMemSection, "&CflowLoopMemSection");
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
        saved_proc_num = opt_par_proc_num;
        saved_ips_exec = opt_ips_exec;
        opt_par_proc_num = 8;
        opt_ips_exec = 0;
        Par_IpsPass = PAR_IPS_NONE;
    }
    void TearDown() override
    {
        opt_par_proc_num = saved_proc_num;
        opt_ips_exec = saved_ips_exec;
        Par_IpsPass = PAR_IPS_NONE;
        /* the list is kept in the section: what a test deferred goes as the
         * phase's end frees it */
        Par_FreeDeferredTrees();
        DeleteMemSection(PAR_MemSection);
        DeleteMemSection(CflowLoopMemSection);
        PAR_MemSection = CflowLoopMemSection = nullptr;
        IrFixture::TearDown();
    }
    /* A loop under the parent (none: an outermost loop). */
    static Loop* loop(Loop* parent = nullptr)
    {
        Loop* l = CflowNewLoop();
        l->ParentLoop = parent;
        if (parent) {
            Loop** at = &parent->FirstChildLoop;
            while (*at)
                at = &(*at)->NextLoop;
            *at = l;
        }
        return l;
    }
};

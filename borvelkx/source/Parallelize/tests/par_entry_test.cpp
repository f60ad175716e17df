#include <gtest/gtest.h>

#include <string>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_records.h"

namespace {

struct ParEntryTest : IrFixture {
    Scope scope {};
    int32_t saved_exec = 0, saved_verbose = 0, saved_proc_num = 0;
    Scope* saved_scope = nullptr;

    void SetUp() override
    {
        IrFixture::SetUp();
        saved_exec = opt_par_exec;
        saved_verbose = opt_par_verbose;
        saved_proc_num = opt_par_proc_num;
        saved_scope = current_scope;
        /* the option's default: the test binary processes no options */
        opt_par_proc_num = 8;
        current_scope = &scope;
        opt_par_verbose = 1;
    }
    void TearDown() override
    {
        opt_par_exec = saved_exec;
        opt_par_verbose = saved_verbose;
        opt_par_proc_num = saved_proc_num;
        current_scope = saved_scope;
        IrFixture::TearDown();
    }
};

TEST_F(ParEntryTest, OnlyAnOrdinaryFunctionWithThePhaseOnIsRun)
{
    FunctionRecord parent {};
    struct Case {
        const char* name;
        int32_t exec;
        int32_t is_parallel;
        FunctionRecord* parent;
        bool runs;
    } cases[] = {
        { "phase off", 0, 0, nullptr, false },
        { "parallel function", 1, 1, nullptr, false },
        { "function with a parent", 1, 0, &parent, false },
        { "ordinary function", 1, 0, nullptr, true },
    };
    for (const Case& c : cases) {
        opt_par_exec = c.exec;
        func.IsParallelFunction = c.is_parallel;
        func.ParallelParent = c.parent;
        const int32_t before = scope_no;
        testing::internal::CaptureStderr();
        Parallelize();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scope_no, before + (c.runs ? 1 : 0)) << c.name;
        EXPECT_EQ(err, c.runs ? "*** PARALLELIZE START ***\n*** PARALLELIZE END ***\n" : "") << c.name;
        EXPECT_EQ(Par_IsRunning, 0) << c.name;
        EXPECT_EQ(PAR_MemSection, nullptr) << c.name;
        EXPECT_EQ(DIST_MemSection, nullptr) << c.name;
        EXPECT_EQ(Par_StmtInfoTable, nullptr) << c.name;
    }
}

TEST_F(ParEntryTest, RunningFlagHoldsOnlyBetweenPrologueAndEpilogue)
{
    opt_par_verbose = 0;
    EXPECT_EQ(Par_IsRunning, 0);
    Par_Prologue();
    EXPECT_EQ(Par_IsRunning, 1);
    EXPECT_NE(PAR_MemSection, nullptr);
    EXPECT_NE(Par_StmtInfoTable, nullptr);
    Par_Epilogue();
    EXPECT_EQ(Par_IsRunning, 0);
    Par_PrepareForIPS();
    EXPECT_EQ(Par_IsRunning, 1);
    Par_EpilogueForIPS();
    EXPECT_EQ(Par_IsRunning, 0);
}

} // namespace

// A fixture of one loop (index 0..9) under the scope's root, with the
// dependence test's context set to that loop and the vector sections made,
// shared by the dependence tests.
#pragma once

#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/tests/ir_fixture.h"
#include "MEM/mem_mgr.h"

struct AflowLoopFixture : IrFixture {
    Loop root {}, loop {};

    void SetUp() override
    {
        IrFixture::SetUp();
        for (MemSection** s : { &SNF_Vector_Mem, &DEP_Vector_Mem })
            CreateMemSection(s, "&AflowLoopFixtureMem");
        AFLOW_Dump_Stream = nullptr;
        root.FirstChildLoop = &loop;
        loop.ParentLoop = &root;
        root.NestLevelInScope = 0;
        loop.NestLevelInScope = 1;
        loop.LoopNumber = 1;
        loop.LoopFlags = 1u << 4;
        /* one loop: level 1 of the vectors */
        AFLOW_Context = {};
        AFLOW_Context.Top_Loop = AFLOW_Context.Innermost_Loop = AFLOW_Context.Common_Loop = &loop;
        AFLOW_Context.Base_Level = AFLOW_Context.Innermost_Level = AFLOW_Context.Common_Level = 1;
        AFLOW_Context.Vector_Levels = 1;
        AFLOW_Context.Loop1 = AFLOW_Context.Loop2 = &loop;
        AFLOW_Context.Dependence_Possible = 1;
    }
    void TearDown() override
    {
        AFLOW_Context = {};
        for (MemSection** s : { &SNF_Vector_Mem, &DEP_Vector_Mem }) {
            DeleteMemSection(*s);
            *s = nullptr;
        }
        IrFixture::TearDown();
    }

    /* The loop's index runs from 0 to 9 by the step; step 0: not a known
     * constant. */
    void set_loop(int32_t step)
    {
        Loop_Info_Of_AFLOW* li = Create_Default_Loop_Info();
        li->Increment = Create_ENF_Constant(step);
        li->Flags |= LI_Lower_Bound_Is_INV;
        if (step != 0)
            li->Flags |= LI_Increment_Is_Const | (step > 0 ? LI_Increment_Is_Positive : LI_Increment_Is_Negative);
        li->Lower_Bound = Make_Single_Bound(Create_ENF_Constant(0), 1);
        li->Lower_Bound_Condition = INDEX_IS_GE_THAN;
        li->Upper_Bound = Make_Single_Bound(Create_ENF_Constant(9), 1);
        li->Upper_Bound_Condition = INDEX_IS_LE_THAN;
        Set_Loop_Info(&loop, li);
    }

    /* The distance range of level k of v, as "[min,max]". */
    static std::string range(const DEP_Vector* v, int32_t k = 1)
    {
        auto d = [](int32_t x) {
            return x == DEP_Distance_Plus_Infinity    ? std::string("+inf")
                   : x == DEP_Distance_Minus_Infinity ? std::string("-inf")
                                                      : std::to_string(x);
        };
        return "[" + d(v->Element[k - 1].Min_Distance) + "," + d(v->Element[k - 1].Max_Distance) + "]";
    }
};

// Shared pieces of the back-end benchmarks: a stopwatch, the set-up of one
// function of an empty unit, and the builder of its block sequence.
#pragma once
#include <chrono>
#include <cstdint>

#include "BBlock/bblock_mgr.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

namespace block_bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* A new block at the end of the function's block sequence. */
inline BBlock* make(int32_t kind)
{
    static BBlock* last_made;
    BBlock* b = BBlock_New();
    b->Kind = kind;
    if (last_made) {
        last_made->Sequence = b;
        b->BackSequence = last_made;
    }
    last_made = b;
    return b;
}

/* Makes the back end's memory sections and an empty unit, and starts `func`
   as the current function with its START and FUNC-PRO blocks; returns the
   prologue, after which the caller builds the body. */
inline BBlock* begin_function(FunctionRecord& func)
{
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
    CreateMemSection(&IL_TreeMemSection, "&IL_TreeMemSection");
    CreateMemSection(&BBlockMemSection, "&BBlockMemSection");
    CmdLine_ResetAllOptions();
    static UnitDict unit{};
    Dict_ResetState();
    Dict_CurrentUnit = &unit;
    func.FuncNo = 1;
    current_function = &func;
    BBlock* start = make(BB_START);
    func.FirstBBlock = start;
    BBlock* pro = make(BB_FUNC_PRO);
    BBlock_Connect(start, pro, EDGE_UNCOND);
    return pro;
}

/* Closes the function after its last body block with FUNC-EPI and END. */
inline void end_function(FunctionRecord& func, BBlock* last)
{
    BBlock* epi = make(BB_FUNC_EPI);
    BBlock* end = make(BB_END);
    BBlock_Connect(last, epi, EDGE_UNCOND);
    BBlock_Connect(epi, end, EDGE_UNCOND);
    func.LastBBlock = end;
}

} // namespace block_bench

// Time of the control-flow analyses on one large function: depth-first
// numbering, dominators and post-dominators, and the loop tree (with its graph
// edits and the renumbering they cause).  The graph repeats a pattern of an
// if/else, a loop nest of depth two with a second latch, and an irreducible
// two-entry cycle, until it holds the requested number of blocks.
// Usage: borvelkx_cflow_bench [blocks, default 100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "../borvelkx-common/block_bench.h"

namespace {

using block_bench::make;
using block_bench::seconds_since;

} // namespace

int main(int argc, char** argv)
{
    const long target = argc > 1 ? std::atol(argv[1]) : 100000;
    static FunctionRecord func{};
    BBlock* last = block_bench::begin_function(func);
    long blocks = 2;
    while (blocks + 12 < target) {
        /* if/else */
        BBlock *a = make(BB_OTHER), *t = make(BB_OTHER), *e = make(BB_OTHER), *j = make(BB_OTHER);
        BBlock_Connect(last, a, EDGE_UNCOND);
        BBlock_Connect(a, t, EDGE_TAKEN);
        BBlock_Connect(a, e, EDGE_NOT_TAKEN);
        BBlock_Connect(t, j, EDGE_UNCOND);
        BBlock_Connect(e, j, EDGE_UNCOND);
        /* a loop nest: outer header h, inner header i with latch l, outer latch m */
        BBlock *h = make(BB_OTHER), *i = make(BB_OTHER), *l = make(BB_OTHER), *m = make(BB_OTHER);
        BBlock_Connect(j, h, EDGE_UNCOND);
        BBlock_Connect(h, i, EDGE_UNCOND);
        BBlock_Connect(i, l, EDGE_UNCOND);
        BBlock_Connect(l, i, EDGE_TAKEN);
        BBlock_Connect(l, m, EDGE_NOT_TAKEN);
        BBlock_Connect(m, h, EDGE_TAKEN);
        /* an irreducible cycle x <-> y entered at both ends */
        BBlock *x = make(BB_OTHER), *y = make(BB_OTHER), *z = make(BB_OTHER);
        BBlock_Connect(m, x, EDGE_NOT_TAKEN);
        BBlock_Connect(x, y, EDGE_TAKEN);
        BBlock_Connect(y, x, EDGE_TAKEN);
        BBlock_Connect(x, z, EDGE_NOT_TAKEN);
        BBlock_Connect(y, z, EDGE_NOT_TAKEN);
        last = z;
        blocks += 11;
    }
    block_bench::end_function(func, last);
    blocks += 2;

    opt_back_is_optimize = 1;
    function_analysis_active = 1;
    Init_Cflow_For_Function();
    CflowDivideFunction();
    current_scope = func.FirstScope;
    current_scope_no = current_scope->ScopeNumber;

    auto t0 = std::chrono::steady_clock::now();
    reAnalyzeFlowCFLOW();
    const double numbering = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    CflowComputeDominators();
    const double dominators = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    CflowBuildLoopTree();
    const double loops = seconds_since(t0);
    int32_t count = 0;
    for (const Loop* l = current_scope->RootLoop->FirstChildLoop; l; l = l->NextLoop)
        count += 1 + (l->FirstChildLoop ? 1 : 0);
    std::printf("blocks %ld (%d after the loop edits), loops %d\n", blocks, current_scope->NumOfBBlocks, count);
    std::printf("depth-first numbering   %8.4f s\n", numbering);
    std::printf("dominators, post-dom.   %8.4f s\n", dominators);
    std::printf("loop tree               %8.4f s  (with renumbering and dominators after the edits)\n", loops);
    return 0;
}

// Time and memory of the data-flow analysis on one generated function: a
// chain of if/else diamonds and loops holding the requested number of
// assignment statements "a = b + c" over the requested number of variables
// (temporaries), analysed as the drivers do it: the function set-up (Objects,
// references, live variables of every scope), then every MIL scope set-up
// (RefBlocks, flow dependence chains, outside marks), then the reaching
// definitions of all Objects.
// Usage: borvelkx_dflow_bench [statements, default 10000] [variables, default 2000]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "../borvelkx-common/block_bench.h"

namespace {

using block_bench::make;
using block_bench::seconds_since;

uint32_t g_seed = 12345;
int32_t next_variable(int32_t variables)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (int32_t)((g_seed >> 8) % (uint32_t)variables);
}

ILNode* temp(int32_t n)
{
    ILNode* t = IL_NewNode(IL_TEMP);
    IL_SetWord32(t, IL_WORD_TEMP, 1 + n);
    return t;
}

ILNode* binary(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

void statements(BBlock* b, int count, int32_t variables, long* made)
{
    for (int i = 0; i < count; ++i, ++*made) {
        ILNode* value = binary(IL_ADD, temp(next_variable(variables)), temp(next_variable(variables)));
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, temp(next_variable(variables)), value), b, 0);
    }
}

int32_t section_bytes(MemSection* s) { return s ? GetMemSectionSize(s) : 0; }

} // namespace

int main(int argc, char** argv)
{
    const long target = argc > 1 ? std::atol(argv[1]) : 10000;
    const int32_t variables = argc > 2 ? std::atoi(argv[2]) : 2000;
    static FunctionRecord func{};
    BBlock* last = block_bench::begin_function(func);
    long made = 0;
    while (made < target) {
        /* if/else: a, then t, else e, join j; then a loop h -> l -> h, exit z */
        BBlock *a = make(BB_OTHER), *t = make(BB_OTHER), *e = make(BB_OTHER), *j = make(BB_OTHER);
        BBlock *h = make(BB_OTHER), *l = make(BB_OTHER), *z = make(BB_OTHER);
        BBlock_Connect(last, a, EDGE_UNCOND);
        BBlock_Connect(a, t, EDGE_TAKEN);
        BBlock_Connect(a, e, EDGE_NOT_TAKEN);
        BBlock_Connect(t, j, EDGE_UNCOND);
        BBlock_Connect(e, j, EDGE_UNCOND);
        BBlock_Connect(j, h, EDGE_UNCOND);
        BBlock_Connect(h, l, EDGE_UNCOND);
        BBlock_Connect(l, h, EDGE_TAKEN);
        BBlock_Connect(l, z, EDGE_NOT_TAKEN);
        for (BBlock* b : {a, t, e, j, h, l, z})
            statements(b, 4, variables, &made);
        last = z;
    }
    block_bench::end_function(func, last);

    opt_back_is_optimize = 1;
    opt_cflow_maxrefs = 0; /* one scope: the whole function in one solution */
    function_analysis_active = 1;
    const int32_t base = TotalMemSectionSize();
    auto t0 = std::chrono::steady_clock::now();
    InitAnalyzeForFunction();
    const double function_setup = seconds_since(t0);
    double scope_setup = 0, reaching = 0;
    int32_t scopes = 0, peak = 0;
    long dependences = 0;
    for (Scope* s = func.FirstScope; s; s = s->NextScope, ++scopes) {
        current_scope = s;
        current_scope_no = s->ScopeNumber;
        Analyze_RefPointsActive = s->ScopeNumber;
        t0 = std::chrono::steady_clock::now();
        InitAnalyzeForMiddle();
        scope_setup += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        Analyze_ReachingDefs_For_All_Objects();
        reaching += seconds_since(t0);
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                    for (Dependence* d = RP(n)->DependenceList; d; d = d->Next)
                        dependences += Dep_Kind(d) == FLOW_DEPENDENCE;
        const int32_t now = TotalMemSectionSize() - base;
        if (now > peak)
            peak = now;
        std::printf("scope %d: %d blocks, DFLOW sections: objects %d, references %d, scope %d bytes\n",
                    s->ScopeNumber, s->NumOfBBlocks, section_bytes(DflowMemSectionForObject),
                    section_bytes(DflowMemSectionForRefPoint), section_bytes(DflowMemSectionForScope));
        TerminateAnalyzeForMiddle();
    }
    std::printf("statements %ld, variables %d, Objects %d, scopes %d, flow dependences %ld\n", made, variables,
                Dflow_NumOfObjects, scopes, dependences);
    std::printf("function set-up (Objects, references, live variables) %8.4f s\n", function_setup);
    std::printf("scope set-up (RefBlocks, flow chains, outside marks)   %8.4f s\n", scope_setup);
    std::printf("reaching definitions of all Objects                    %8.4f s\n", reaching);
    std::printf("peak memory of the analysis sections                   %8.1f MB\n", peak / 1e6);
    current_scope = nullptr;
    Analyze_RefPointsActive = 0;
    TerminateAnalyzeForFunction();
    return 0;
}

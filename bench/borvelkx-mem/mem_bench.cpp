// Figures of the back end's memory sections and option rebuild: bump
// allocation, small elements through their free lists, the per-function
// flush cycle, and one reset of every option cell followed by a -P parse.
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <chrono>
#include <cstdio>

static double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main() {
    opt_back_min_page_size = 8192;
    MemSection* s;
    CreateMemSection(&s, "&bench");
    /* steady state of the per-function cycle: pages come back from the pool */
    const int cycles = 2000, blocks = 10000;
    for (int i = 0; i < blocks; ++i) AllocSectionMem(s, 24);
    FlushMemSection(s);
    auto t = std::chrono::steady_clock::now();
    for (int c = 0; c < cycles; ++c) {
        for (int i = 0; i < blocks; ++i) AllocSectionMem(s, 24);
        FlushMemSection(s);
    }
    std::printf("bump allocation of 24 bytes, pages from the pool, flush included: %.2f ns each\n",
                Seconds(t) * 1e9 / (double(cycles) * blocks));
    const int n = 20000000;
    t = std::chrono::steady_clock::now();
    void* live[64] = {};
    for (int i = 0; i < n; ++i) {
        int k = i & 63;
        if (live[k]) FreeMem(live[k]);
        live[k] = AllocMem(s, 8 + (i % 12) * 8);
    }
    std::printf("small element free and alloc: %.2f ns per pair\n", Seconds(t) * 1e9 / n);
    FlushMemSection(s);
    t = std::chrono::steady_clock::now();
    for (int c = 0; c < 100; ++c) SortMemPagePool();
    std::printf("pool sort with %d pages: %.1f us each\n", Mem_PoolPageNum(0), Seconds(t) * 1e6 / 100);
    DeleteMemSection(s);

    CreateMemSection(&CommandLineMemSection, "&CommandLineMemSection");
    CreateMemSection(&commandLineDummyMemSection, "&commandLineDummyMemSection");
    const int rebuilds = 20000;
    t = std::chrono::steady_clock::now();
    for (int r = 0; r < rebuilds; ++r) {
        CmdLine_ResetAllOptions();
        CmdLine_ParsePhaseOption("back,retry_noopt,time,mem");
        CmdLine_ParsePhaseOption("lopt,allocate_gr0,exec=FALSE");
        if ((r & 255) == 0) FlushMemSection(commandLineDummyMemSection);
    }
    std::printf("option reset of %d cells and two -P parses: %.1f us each\n", 2574 + 97, Seconds(t) * 1e6 / rebuilds);
    return 0;
}

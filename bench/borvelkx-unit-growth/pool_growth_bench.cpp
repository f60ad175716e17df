// How the back end's memory-section work grows with the size of a unit: the
// unit's functions are read first, each into sections of its own; then every
// function is compiled in turn (its phases take pages from the pool and flush
// them), its sections are deleted, so the free-page pool grows by its pages,
// and the pool is sorted as the unit driver does after every function.  The
// time per function should not grow with the number of functions.
// Usage: bench_borvelkx_unit_growth [largest function count, default 16000]
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

static double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static double Unit(int functions) {
    const int pages_per_function = 4, phase_pages = 2;
    std::vector<MemSection*> function_sections(static_cast<size_t>(functions));
    for (MemSection*& s : function_sections) {
        CreateMemSection(&s, "&function");
        for (int p = 0; p < pages_per_function; ++p) AllocSectionMem(s, 8000);
    }
    MemSection* phase;
    CreateMemSection(&phase, "&phase");
    auto t = std::chrono::steady_clock::now();
    for (MemSection* s : function_sections) {
        for (int p = 0; p < phase_pages; ++p) AllocSectionMem(phase, 8000);
        FlushMemSection(phase);
        DeleteMemSection(s);
        SortMemPagePool();
    }
    double seconds = Seconds(t);
    DeleteMemSection(phase);
    /* the next unit takes its pages from this unit's pool first */
    return seconds;
}

int main(int argc, char** argv) {
    opt_back_min_page_size = 8192;
    const int largest = argc > 1 ? std::atoi(argv[1]) : 16000;
    double previous = 0;
    for (int n = largest / 8; n <= largest; n *= 2) {
        double s = Unit(n);
        std::printf("functions %6d: %.3f s, %.2f us per function", n, s, s * 1e6 / n);
        if (previous > 0) std::printf(", %.2f times the half unit", s / previous);
        std::printf("\n");
        previous = s;
    }
    return 0;
}

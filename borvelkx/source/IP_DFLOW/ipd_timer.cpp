/*
 * Named processor-time timers: one record per distinct name in a registry
 * whose newest record is at the head.
 */
#include "IP_DFLOW/ipd_timer.h"

#include <cstring>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "platform/clock.h"

namespace {

// Accumulates processor time per name. A start finds or creates the record and stamps it, a stop
// folds the elapsed seconds into the sum, maximum and minimum, and the print walks the registry.
// The running flag enforces strict pairing: starting a running timer, stopping an idle or unknown
// one, or printing while one runs ends in fail.
struct Timer {
    Timer* next;
    const char* name;
    int level;
    int running;
    int count;
    long long start;
    double sum, max, min;
};

MemSection* timer_Mem;
Timer* registry;

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_timer", line, 1, text, nullptr); }

long long process_clock(void) { return static_cast<long long>(Plat_CpuClockMs()); }

Timer* find(const char* name)
{
    for (Timer* t = registry; t; t = t->next)
        if (std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

} // namespace

long long (*IPD_Timer_Clock)(void) = process_clock;

void IPD_Timer_Start(const char* name, int level)
{
    Timer* t = find(name);
    if (!t) {
        if (!timer_Mem) CreateMemSection(&timer_Mem, "&timer_Mem");
        t = static_cast<Timer*>(AllocMemZero(timer_Mem, static_cast<int32_t>(sizeof(Timer))));
        // The record keeps its own copy of the name, so the caller's string need not outlive the
        // call.
        size_t n = std::strlen(name) + 1;
        char* copy = static_cast<char*>(AllocSectionMem(timer_Mem, static_cast<int32_t>(n)));
        std::memcpy(copy, name, n);
        t->name = copy;
        // Only the first start of a name sets the level; later starts ignore theirs.
        t->level = level;
        t->next = registry;
        registry = t;
    } else if (t->running) {
        fail(__LINE__, "すでに測定中");
    }
    t->running = 1;
    ++t->count;
    t->start = IPD_Timer_Clock();
}

void IPD_Timer_Stop(const char* name)
{
    // Read before the lookup, so the registry search is not charged to the interval.
    long long now = IPD_Timer_Clock();
    Timer* t = find(name);
    if (!t) fail(__LINE__, "未登録のタイマ");
    if (!t->running) fail(__LINE__, "測定していないタイマ");
    double interval = static_cast<double>(now - t->start) * 0.001;
    t->sum += interval;
    if (interval > t->max) t->max = interval;
    // The record starts zeroed, so the first interval must set min outright: after 1.5 s and then
    // 0.4 s it holds 0.4.
    if (interval < t->min || t->count == 1) t->min = interval;
    t->running = 0;
}

void IPD_Timer_Print(FILE* stream)
{
    std::fputs("\nIPD_Timer_Print()\n", stream);
    for (Timer* t = registry; t; t = t->next) {
        // Tested before the level filter, so a running timer stops the table even if its own line
        // would be left out.
        if (t->running) fail(__LINE__, "実行時間測定中");
        if (t->level > opt_ip_dflow_timer) continue;
        std::fprintf(stream, "  %s: ", t->name);
        std::fprintf(stream, "count %d ", t->count);
        std::fprintf(stream, "sum %.2fs ", t->sum);
        std::fprintf(stream, "max %.2fs ", t->max);
        std::fprintf(stream, "min %.2fs ", t->min);
        std::fprintf(stream, "avg %.2fs\n", t->sum / t->count);
    }
}

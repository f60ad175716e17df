/*
 * The low-level optimizer's pass timers.  A timer is found by its name; the
 * table is fixed at 256 entries, and a name beyond that is simply not timed.
 * Misuse (starting a running timer, stopping a stopped one) is only warned
 * about: timing never changes what the optimizer does.
 */
#include "KXLOPT/MAIN/lopt_timer.h"

#include <cstring>
#include <ctime>

#include "BackMain/phase_timer.h"

namespace {

struct LoptTimer {
    const char* name;
    long accumulated_ms;
    long started_ms;
    bool running;
};

enum { MAX_TIMERS = 256 };
LoptTimer timers[MAX_TIMERS];
int timer_count;

long now_ms(void) { return (long)((long long)std::clock() * 1000 / CLOCKS_PER_SEC); }

LoptTimer* lookup(const char* name, bool create)
{
    for (int i = 0; i < timer_count; ++i)
        if (std::strcmp(timers[i].name, name) == 0)
            return &timers[i];
    if (!create || timer_count == MAX_TIMERS)
        return nullptr;
    timers[timer_count] = {name, 0, 0, false};
    return &timers[timer_count++];
}

const char* const rule = "      ------------------------------------------\n";

} // namespace

void Lopt_StartTimer(const char* name)
{
    LoptTimer* t = lookup(name, true);
    if (!t)
        return;
    if (t->running) {
        Print_Warning("time is already started.");
        return;
    }
    t->running = true;
    t->started_ms = now_ms();
}

void Lopt_StopTimer(const char* name)
{
    LoptTimer* t = lookup(name, false);
    if (!t || !t->running) {
        Print_Warning("timer is not started.");
        return;
    }
    t->running = false;
    t->accumulated_ms += now_ms() - t->started_ms;
}

void Lopt_PrintTimers(FILE* stream)
{
    std::fputs(rule, stream);
    std::fputs("        spent time (sec.)   function\n", stream);
    std::fputs(rule, stream);
    for (int i = 0; i < timer_count; ++i)
        std::fprintf(stream, "\t%7.2f\t\t%s\n", (double)timers[i].accumulated_ms * 0.001, timers[i].name);
    std::fputs(rule, stream);
}

/*
 * The runner of an optimizer's passes: the inner dump before a pass and the
 * timer around it.  Each optimizer describes once how it dumps and times (its
 * own options, dump file and timer table); every pass of both is run through
 * Pass_Run, so the order of dump, timer and pass is the same everywhere.
 */
#ifndef BORVELKX_BACKMAIN_PASS_RUNNER_H
#define BORVELKX_BACKMAIN_PASS_RUNNER_H

#include <type_traits>

struct PassRunner {
    void (*dump)(const char* label); /* the inner dump before a pass, when its option asks */
    bool (*timing)(void);            /* whether the timers run */
    void (*start)(const char* label);
    void (*stop)(const char* label);
};

/* Runs the pass; a null label has no dump or no timer.  Returns what the pass
 * returns. */
template <class Pass> auto Pass_Run(const PassRunner& runner, const char* dump_label, const char* timer_label, Pass&& pass)
{
    if (dump_label)
        runner.dump(dump_label);
    if (timer_label && runner.timing())
        runner.start(timer_label);
    if constexpr (std::is_void_v<decltype(pass())>) {
        pass();
        if (timer_label && runner.timing())
            runner.stop(timer_label);
    } else {
        auto result = pass();
        if (timer_label && runner.timing())
            runner.stop(timer_label);
        return result;
    }
}

#endif

/*
 * The last-step switch of the optimizers: a step counter per optimizer and
 * unit, and the one line that names the last step allowed (see last_step.h).
 */
#include "BackMain/last_step.h"

#include <cstdio>

#include "BackMain/function_record.h"

bool LastStep_Allows(LastStepCounter& counter, int32_t limit, const char* step)
{
    if (limit < 0)
        return true;
    if (counter.count >= limit)
        return false;
    ++counter.count;
    if (counter.count == limit) {
        const char* fn = current_function_name ? current_function_name
                         : current_function    ? Function_Name(current_function)
                                               : "";
        std::fprintf(stderr, "borvelkx: %s,last_step=%d: %s in %s\n", counter.group, static_cast<int>(limit),
                     step ? step : "(step)", fn ? fn : "");
    }
    return true;
}

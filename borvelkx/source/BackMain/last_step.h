/*
 * The bisection switch of the two optimizers.  Each optional step a pass
 * driver runs (a MIL pass, a loop pass, a LIL pass) is numbered over the whole
 * unit, in the order the steps run; with `mopt,last_step=N` or
 * `lopt,last_step=N` only the first N steps of that optimizer run and the
 * later ones are left out, so that a program that runs wrong is narrowed to
 * one step of one function by halving N.  The step numbered N is named on
 * standard error, with its function, so the last halving names the pass.
 */
#ifndef BORVELKX_BACKMAIN_LAST_STEP_H
#define BORVELKX_BACKMAIN_LAST_STEP_H

#include <cstdint>

struct LastStepCounter {
    const char* group; /* "mopt" or "lopt", for the message */
    int32_t count;     /* steps run so far in this unit */
};

/* Whether the next step may run under the limit (a negative limit runs all). */
bool LastStep_Allows(LastStepCounter& counter, int32_t limit, const char* step);

#endif

// The helpers every step of the optimizer reads: whether an option was
// given, and the step trace with its clock, which the link's global state
// switches.
#include <cstdio>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "OT/setup/in_devtb.h"
#include "platform/clock.h"

bool in_optionGiven(uint32_t id) {
    CDCommand* c = getCommandByID(id);
    // The no forms (nostack and the like) ask for nothing.
    return c && c->m_stored == 1 && !c->m_negated;
}

void in_traceStep(const INOptGlobals& globals, const char* function, const char* label) {
    if (!globals.m_trace) return;
    printf("\t\t%s:[%s] ", function, label);
    char clock[9];
    unsigned ms;
    Plat_TimeOfDay(clock, &ms);
    printf("%s.%03u\n", clock, ms);
    fflush(stdout);
}


// The optimizer's global state and the helpers every step reads: whether an
// option was given, and the step trace with its clock.  The driver resets the
// state at the start of each link; the set-up steps and the passes read it
// through the context they are handed.
#include <cstdio>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "OT/setup/in_devtb.h"
#include "platform/clock.h"

namespace {
INOptGlobals g_globals;
}  // namespace

INOptGlobals& in_globals() { return g_globals; }

bool in_optionGiven(uint32_t id) {
    CDCommand* c = getCommandByID(id);
    // The no forms (nostack and the like) ask for nothing.
    return c && c->m_stored == 1 && !c->m_negated;
}

void in_traceStep(const char* function, const char* label) {
    if (!g_globals.m_trace) return;
    printf("\t\t%s:[%s] ", function, label);
    char clock[9];
    unsigned ms;
    Plat_TimeOfDay(clock, &ms);
    printf("%s.%03u\n", clock, ms);
    fflush(stdout);
}


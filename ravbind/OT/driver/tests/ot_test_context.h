// The optimizer's context for the unit tests: the tables the optimizer keeps,
// with one record of the passes' states and one $iop reader's record for the
// whole test program, where a link makes its own.
#pragma once
#include "OT/driver/in_driver.h"
#include "OT/driver/ot_pass_states.h"
#include "OT/iop/in_cainf_state.h"

inline OTPassContext ot_testPassContext() {
    static OTPassStates passes;
    static INReaderState reader;
    return ot_passContext(passes, reader);
}

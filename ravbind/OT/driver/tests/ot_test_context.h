// The optimizer's context for the unit tests: one record of the optimizer's
// tables, of its global state, of the passes' states and of the $iop reader
// for the whole test program, where a link makes its own.  A test that sets
// up a model or a mode itself reaches the records through the accessors, and
// one that links in the process takes the link's (ot_keepLinkRecords).
#pragma once
#include "CM/cm_mainframe.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/ot_pass_states.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

inline OCLinkTables& ot_testTables() {
    static OCLinkTables tables;
    return tables;
}

inline INOptGlobals& ot_testGlobals() {
    static INOptGlobals globals;
    return globals;
}

inline OTPassContext ot_testPassContext() {
    // The tables are made before the passes' states, so that they outlive the
    // utility that a test leaves in the states, which takes itself off them.
    OCLinkTables& tables = ot_testTables();
    static OTPassStates passes;
    static INReaderState reader;
    return ot_passContext(tables, ot_testGlobals(), passes, reader);
}

// The links of the frame leave their optimizer's tables, global state and
// register-save list in the test's records as they end, for a test that looks at the records a link
// kept (with the frame's m_leaveTablesAtExit).
inline void ot_keepLinkRecords(CMMainFrame& frame) {
    frame.m_optimizerRecordsEnd = [](const OTPassContext& cx) {
        ot_testTables() = cx.tables;
        ot_testGlobals() = cx.globals;
        INReaderState& reader = ot_testPassContext().reader;
        reader.m_regSaveHead = cx.reader.m_regSaveHead;
        reader.m_regSaveTail = cx.reader.m_regSaveTail;
        reader.m_regSaveBySymbol = cx.reader.m_regSaveBySymbol;
    };
}

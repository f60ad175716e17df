// The debugging-information phase: the DWARF tables the linker keeps for the
// output follow the moved, shortened and deleted code.
#pragma once
#include "OT/ot_udphase.h"

class OTUdDwarfPhase : public OTUdPhase {
public:
    // Nothing to do for a link without debugging information.  The updates of
    // the DWARF tables are not built yet: a link that has them ends with 3420
    // rather than writing debugging information that names moved code.
    void run(OTUdTree& tree) override;
    virtual void updateDebugLineOneObject(OTUdTree& /*tree*/, void* /*lineProgram*/) {}
};

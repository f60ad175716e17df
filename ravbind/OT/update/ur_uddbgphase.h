// The debugging-information phase of the unused-symbol pass.  The pass only
// takes whole symbols away (and, on KX, the literal-pool words only they
// loaded), so every line row either lies in bytes that went or has one new
// place that the tree can tell: each row of a program that describes edited
// code is translated through the tree while the set-address relocations still
// name the places the objects gave, before the edits are told for the other
// tables, which then leave the rows alone.
#pragma once
#include "OT/update/ot_uddbgphase.h"

struct DWLine;

class OTURUdDbgPhase : public OTUdDwarfPhase {
public:
    void run(OTUdTree& tree) override;
    // The line programs of every edited piece, each once.
    void updateObject(OTUdTree& tree, DWMain& dwarf);
    // The rows of one program, in order.  A row whose place cannot be
    // translated ends the program's rows (left as they were), or, under
    // investigate DW_ERROR_OUT 0, the link.
    void updateDebugLineOneObject(OTUdTree& tree, DWLine* program);
};

// The DWARF steps of a link.  dw_expandDebugInfo parses the debug pieces that
// the options need (at "express debug info : " and again for the modules loaded
// while resolving); dw_updateDebugTables runs, between the section checks and
// the relocation, the merge, the two revisions and the size calculation and
// gives the debug sections their new addresses; dw_writeDebugPieces, after the
// debug relocations, regenerates the parsed pieces.  Each returns false after
// the message that ends the link.
#pragma once

#include <functional>

class OBLinkModel;

bool dw_expandDebugInfo();
// Runs the steps in their order; `point` is called with each step's label where
// the step begins (the link's timing points).
bool dw_updateDebugTables(OBLinkModel& model, const std::function<void(const char*)>& point);
bool dw_writeDebugPieces();
// The developer dump of the tables at a point of the link (the item DW with
// the point's number: 1 after the first parse, 2 after rename and delete, 3
// before the link-time optimizer, 4 after it, 5 before the symbols are deleted).
void dw_dumpTables(int point);

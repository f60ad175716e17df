// Stand-in for the DWARF processing of a link, which is not built yet: the debug
// sections pass through the link unrevised.  Each step still passes its timing
// point, so that the link's step list and its timing output keep their shape.
#include "DW/dw_link.h"

void dw_updateDebugTables(const std::function<void(const char*)>& point) {
    static const char* const kSteps[] = {
        "merge dwarf table : ",          "revise dwarf table : ",
        "calculate debug section size : ", "revise dwarf table 2 : ",
        "resolve debug section address : ",
    };
    for (const char* label : kSteps) point(label);
}

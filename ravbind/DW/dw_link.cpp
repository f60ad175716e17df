#include "DW/dw_link.h"

#include "CM/cm_mainframe.h"
#include "DW/dw_main.h"
#include "CD/cd_executor.h"
#include "OB/ob_sect_ul.h"

bool dw_expandDebugInfo() { return dw_main().expandDwarfTable() == 1; }

bool dw_updateDebugTables(OBLinkModel& model, const std::function<void(const char*)>& point) {
    DWMain& dw = dw_main();
    point("merge dwarf table : ");
    if (dw.mergeDwarfTable() != 1) return false;
    point("revise dwarf table : ");
    if (dw.reviseDwarfTable() != 1) return false;
    point("calculate debug section size : ");
    if (dw.calculateDebugSectionSize() != 1) return false;
    point("revise dwarf table 2 : ");
    if (dw.reviseDwarfTable2() != 1) return false;
    point("resolve debug section address : ");
    // The pieces have their new sizes: the debug sections are laid out again.
    return solveDebugSection(model.m_debugSections);
}

bool dw_writeDebugPieces() { return dw_main().writeDebugPieces() == 1; }

void dw_dumpTables(int point) {
    if (cd_checkItem("DW", static_cast<uint32_t>(point))) dw_main().dumpDebugInformationTable();
}

// DWMain: the linker's manager of DWARF 2 debugging information.  It decides
// per link whether the debug pieces are parsed at all (absolute output with
// optimize, rename, delete or compress; relocatable output with rename or
// delete), parses them module by module into its process-wide tables, and runs
// the DWARF steps of the link: merge, revision, size calculation, second
// revision.  A link that parses nothing passes its debug sections through as
// bytes, relocated like any other section.
#pragma once
#include <cstdint>
#include <functional>

#include "CM/cm_list.h"
#include "DW/dw_arng.h"
#include "DW/dw_frame.h"
#include "DW/dw_line.h"
#include "DW/dw_loc.h"
#include "DW/dw_ranges.h"
#include "DW/dw_reloc.h"
#include "DW/dw_tables.h"

class OBLinkModel;
class OBSectionSub;

enum { DW_KIND_COUNT = 11 };

class DWMain {
public:
    DWMain();
    ~DWMain();
    DWMain(const DWMain&) = delete;
    DWMain& operator=(const DWMain&) = delete;
    void reset();
    uint16_t expandDwarfTable();
    uint16_t expandModuleTables(uint16_t optimize, uint16_t edit, uint16_t compress, CMPosition module);
    uint16_t mergeDwarfTable();
    uint16_t reviseDwarfTable();
    uint16_t calculateDebugSectionSize();
    uint16_t reviseDwarfTable2();
    // Regenerates the contents of every parsed piece from its table, once the
    // debug relocations are applied; the unparsed pieces keep their bytes.
    uint16_t writeDebugPieces();
    uint16_t setupTable(CMPosition module);
    uint16_t expandSpecifiedSection(CMPosition module, const uint16_t* flags);
    uint16_t expandDwarfTable_Duplicate(CMPosition symbol);
    uint16_t expandDwarfTable_DataStuff(CMPosition module);
    void clearTable();
    void clearExpandFlags(uint16_t* flags) const;
    void dumpDebugInformationTable() const;
    // The FDE of a function: the .debug_frame piece that its relocation lies in
    // is parsed on first use; null when it has none.
    CMPosition findFde(CMPosition symbol);
    DWManager* section(int kind) const { return m_section[kind]; }

    DWInformationList dwarf_info;
    DWAbbreviationList dwarf_abbrev;
    DWLineList dwarf_line;
    DWlnOpcodeList dwarf_line_sub;
    DWLocationList dwarf_loc;
    DWPubnameList dwarf_pubnames{false};
    DWArangeList dwarf_aranges;
    DWArangeSubList dwarf_aranges_sub;
    DWFrameCieList dwarf_cie;
    DWFrameInstrList dwarf_cie_sub{true};
    DWFrameFdeList dwarf_fde;
    DWFrameInstrList dwarf_fde_sub{false};
    DWUnitList dwarf_unit;
    DWRangesList dwarf_ranges;
    DWPubnameList dwarf_pubtypes{true};
    DWRelocationList m_relocations;

private:
    uint16_t parsePiece(int kind, DWManager* piece);
    uint16_t replaceRelocationList();
    DWManager* m_section[DW_KIND_COUNT] = {};
    CMPosition m_position[DW_KIND_COUNT] = {};
    CMPosition m_lastPosition = nullptr;
    uint32_t m_nesting = 0;
    uint16_t m_infoParsed = 0;
    uint16_t m_flags = 0;  // the reasons to parse seen so far: optimize 1, edit 2, compress 4
};

DWMain& dw_main();
OBLinkModel& dw_model();
// The name of a debug piece; "" when it has none.
const char* dw_pieceName(const OBSectionSub* piece);
// The names of tags and attributes for the dumps; null when the code has none.
const char* dw_tagName(uint32_t tag);
const char* dw_attributeName(uint32_t attribute);
// Whether compress is in force for this link: given (or taken by default for
// an absolute output with debug information) and not negated.
bool dw_compressOn();

// The linker core's steps around the tables.
uint16_t mergeDebugAbbrevPieces();
uint16_t reviseDebugInfoForAbsolute();
uint16_t reviseDebugInfoForRelocatable();
uint16_t repointStmtList();
uint16_t countOutputAbbrevPieces();
DWManager* getUnitDebugInfoPiece(CMPosition compileUnit);
// Lengthens the last record of an unparsed .debug_frame piece by the pad that
// follows it.
void padLastFde(DWManager* piece, uint32_t pad);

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
#include <string>
#include <vector>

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
class OBDataMoveList;

// A register that inserted or deleted code saves or restores: its number as
// the optimizer names registers, and its size in bytes.
struct DWRegisterEntry {
    uint32_t regNo = 0;
    uint32_t regSiz = 0;
};

// One side of a replaced register save or restore: the size of its code, the
// registers it saves, its stack offset and the stack bytes it moves.
struct DWStackDescription {
    uint32_t objectSize = 0;
    const DWRegisterEntry* registers = nullptr;
    uint32_t registerCount = 0;
    int32_t stackOffset = 0;
    uint32_t stackSize = 0;
};

// A save or restore replaced by another (DWMain::optChangeStack).
struct DWStackChange {
    DWStackDescription before;
    DWStackDescription after;
};

// The kinds of change that the updates pass to the tables.
enum { DW_CHANGE_DELETE = 0, DW_CHANGE_INSERT = 1, DW_CHANGE_SIZE = 2 };
// The stack mode of a frame update: the code pushes, pops, or leaves the stack.
enum { DW_STACK_PUSH = 0, DW_STACK_POP = 1, DW_STACK_NONE = 2 };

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

    // ---- updates after editing and optimization ----
    // Each change to code or data is reported here when it is made, so that
    // the parsed tables follow it.  A piece is a position in the section piece
    // list, a symbol a position in the symbol list; sub offset is where the
    // changed object starts in its piece, offset where the change is (both in
    // the piece).  All give 1, or 0 after an argument error (which ends the
    // link); a symbol or piece that has no debug description changes nothing.
    //
    // The symbol deleted by the delete option or dropped as a duplicate, and
    // the symbol that the rename option gives a new name (its entry keeps its
    // description under the new name).
    uint16_t editDelete(CMPosition symbol);
    uint16_t duplicateDelete(CMPosition symbol);
    uint16_t editRename(CMPosition symbol, const char* newName = nullptr);
    // size bytes at offset were removed; mode 1: the whole object of the
    // symbol went, 0: a part of it.
    uint16_t optDelete(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size,
                       uint8_t mode);
    // The same outside any function, and inside the symbol's function.
    uint16_t optDelete(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t size);
    uint16_t optDelete(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size);
    // Code that saved (stack mode 0) or restored (1) registers was removed or
    // inserted: the frame follows the registers and the stack bytes.
    uint16_t optDeleteStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size,
                            const DWRegisterEntry* registers, uint32_t registerCount, int32_t stackOffset,
                            uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode);
    uint16_t optInsert(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size);
    uint16_t optInsert(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t size);
    uint16_t optInsertStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size,
                            const DWRegisterEntry* registers, uint32_t registerCount, int32_t stackOffset,
                            uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode);
    // before bytes at offset were replaced by after bytes.
    uint16_t optChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t before,
                       uint32_t after);
    uint16_t optChange(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t before, uint32_t after);
    // A relocated field changed its size: the module is parsed first when it
    // was not.
    uint16_t optChangeForRel(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset,
                             uint32_t before, uint32_t after);
    // Within the symbol's function, register before is now register after.
    uint16_t optChangeReg(CMPosition piece, CMPosition symbol, uint32_t before, uint32_t after);
    uint16_t optChangeStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, const DWStackChange* change,
                            uint32_t offset, uint32_t rtsOffset, uint16_t stackMode);
    // The code block of the first size at sub offset and the block of the
    // second size behind it exchanged places.
    uint16_t optOrderChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t firstSize,
                            uint32_t secondSize);
    uint16_t optMoveVariable(CMPosition symbol, CMPosition beforePiece, uint32_t beforeAddress, uint32_t beforeSize,
                             CMPosition afterPiece, uint32_t afterAddress, uint32_t afterSize);
    uint16_t daMoveObject(CMPosition beforePiece, uint32_t beforeAddress, uint32_t beforeSize, CMPosition afterPiece,
                          uint32_t afterAddress, uint32_t afterSize);
    // daMoveObject over the moves of the linker core's data move.
    uint16_t daMoveObjectList(const OBDataMoveList& moves);
    uint16_t optMoveProgram(CMPosition symbol, CMPosition beforePiece, uint32_t beforeAddress, uint32_t beforeSize,
                            CMPosition afterPiece, uint32_t afterAddress, uint32_t afterSize);
    // An equated value written as symbol plus an offset changes.
    uint16_t optUpdateEquRel(CMPosition symbol, int32_t before, int32_t after);
    // The line program of the symbol follows a change of the given kind.
    uint16_t updateLine(int kind, uint8_t mode, CMPosition unit, CMPosition symbol, uint32_t address, uint32_t size,
                        uint32_t newSize);
    // The line programs whose rows name code of the section piece (through
    // its section symbol or a symbol of the piece), their .debug_line pieces
    // parsed on first use; 0 after the message that ends the link.
    uint16_t linePrograms(CMPosition piece, const std::vector<CMPosition>& symbols,
                          std::vector<CMPosition>& programs);
    // While one is held, the code edits told leave the line rows alone: its
    // holder translates them itself.
    class LinesKept {
    public:
        explicit LinesKept(DWMain& dw) : m_dw(dw), m_old(dw.m_linesKept) { dw.m_linesKept = true; }
        ~LinesKept() { m_dw.m_linesKept = m_old; }
        LinesKept(const LinesKept&) = delete;
        LinesKept& operator=(const LinesKept&) = delete;

    private:
        DWMain& m_dw;
        bool m_old;
    };
    // The frame of a function, parsed on first use (null when it has none).
    CMPosition prepareFrame(CMPosition symbol);
    // A location list, from the entry on, leaves the output.
    uint16_t deleteLocationList(CMPosition entry);

    // The first (cursor 0) or next entry of the symbol in dwarf_info, with the
    // relocation that led there; with unitEntry its compile-unit entry.
    CMPosition findInfoEntry(CMPosition symbol, uint32_t& cursor, DWRelPos& relocation, bool unitEntry = false);
    CMPosition updateInfoForDelete(uint8_t mode, CMPosition piece, CMPosition symbol, uint32_t address, uint32_t size,
                                   int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode);
    uint16_t updateFunctionDelete(uint8_t mode, CMPosition unit, CMPosition symbol, uint32_t address, uint32_t size,
                                  int32_t stackOffset, uint32_t stackSize, uint16_t stackMode);
    // The name of a symbol as its unit writes it (demangled, and without the
    // leading underscore in units of the toolchain's compilers).
    std::string getSourceName(CMPosition symbol, CMPosition entry) const;
    // Every code address of the piece behind an edit follows it: the
    // relocations against the piece's section symbol and the location lists
    // that count from their unit's base.
    uint16_t moveCodeAddresses(int mode, CMPosition piece, uint32_t start, uint32_t offset, uint32_t size);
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

    // The module whose debugging information is being parsed; null outside the parse.
    CMPosition parsedModule() const { return m_parsedModule; }
    // For its lifetime, the module of a debug piece is the one being parsed.
    class ParseScope {
    public:
        ParseScope(DWMain& dw, CMPosition piece);
        ~ParseScope() { m_dw.m_parsedModule = m_old; }
        ParseScope(const ParseScope&) = delete;
        ParseScope& operator=(const ParseScope&) = delete;

    private:
        DWMain& m_dw;
        CMPosition m_old;
    };

private:
    uint16_t parsePiece(int kind, DWManager* piece);
    uint16_t replaceRelocationList();
    DWManager* m_section[DW_KIND_COUNT] = {};
    CMPosition m_position[DW_KIND_COUNT] = {};
    CMPosition m_lastPosition = nullptr;
    uint32_t m_nesting = 0;
    CMPosition m_parsedModule = nullptr;
    uint16_t m_infoParsed = 0;
    uint16_t m_flags = 0;  // the reasons to parse seen so far: optimize 1, edit 2, compress 4
    bool m_linesKept = false;
};

DWMain& dw_main();
OBLinkModel& dw_model();
// The DWARF readers' internal error.  While a module's tables are parsed, the
// checks of what they say (a version not supported, a header, table or
// instruction of an illegal format, a unit of another address size, an
// abbreviation, relocation or unit missing where an entry points) find a
// damaged object: 2200 names its file and the run ends.
void dw_internal(const char* code, const char* source, unsigned long line, const char* reason, const char* routine);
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
// The revision lists of the .debug_info pieces, numbered from 1 (investigate
// DWF_DMP 6).
void dumpInfoReviseList();
uint16_t repointStmtList();
uint16_t countOutputAbbrevPieces();
// Absolute outputs: the debug relocations against the section symbol of
// initialized data that the rom option copies to RAM name the RAM copy.
uint16_t reviseRomRamDebugReferences();
DWManager* getUnitDebugInfoPiece(CMPosition compileUnit);
// Lengthens the last record of an unparsed .debug_frame piece by the pad that
// follows it.
void padLastFde(DWManager* piece, uint32_t pad);

// The debug-information manager: which pieces a link parses, the parse module by
// module, and the DWARF steps of the link with the linker core's parts of them.
#include "DW/dw_main.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_rename.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_symbl.h"

namespace {
// These values index m_section and m_position and are compared with the results of
// dw_getSectionIndex, so they have to agree with its numbering.
enum {
    K_INFO = 0, K_ABBREV = 1, K_LINE = 2, K_LOC = 3, K_PUBNAMES = 4, K_ARANGES = 5, K_FRAME = 6, K_RANGES = 7,
    K_PUBTYPES = 8, K_MACINFO = 9, K_STR = 10
};

// Adds this source's name for dw_internal, which decides whether the fault is reported as the
// linker's own or as one of the module being parsed.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_main", line, reason, routine);
}

int formOf() { return cd_formCommand()->m_form; }

bool isRelocatableForm(int form) { return form == CD_FORM_RELOCATE || form == CD_FORM_DOBJ; }

// One rename pair or one deletion is enough; both change names or entries that the debug tables
// refer to.
bool editGiven() { return cd_renameCommand()->m_pairCount != 0 || cd_deleteCommand()->m_count != 0; }

// An optimize command that was negated or left without items counts as not given.
bool optimizeGiven() {
    CDOptimizeCommand* o = cd_optimizeCommand();
    return o->m_stored == 1 && !o->m_negated && o->m_items != 0;
}

// The pieces of one kind, in the order of the debug piece list.
std::vector<DWManager*> parsedPieces(int kind) {
    std::vector<DWManager*> out;
    for (CMPosition p = dw_model().m_debugPieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        OBSectionSub* piece = OBSectionSubList::at(p);
        // Pieces without a manager or not yet parsed are left out, so the result depends on when
        // it is asked for: after a further parse it can be longer.
        if (!piece || !piece->m_dwarf || !piece->m_dwarf->isParsed()) continue;
        if (dw_getSectionIndex(dw_pieceName(piece)) == kind) out.push_back(piece->m_dwarf);
    }
    return out;
}
}  // namespace

// One manager serves the whole run and is built at the first call. The free functions below reach
// its tables through here, so they all work on the same state.
DWMain& dw_main() {
    static DWMain manager;
    return manager;
}

// Follows the frame and its model without a check; both have to exist before any function here is
// used.
OBLinkModel& dw_model() { return *CMMainFrame::instance()->m_model; }

// Never gives null: a missing piece or name yields an empty text, which lets callers pass the
// result on without a test of their own.
const char* dw_pieceName(const OBSectionSub* piece) {
    if (!piece) return "";
    const char* name = dw_model().m_sectionNames.getStringPtr(piece->m_name);
    return name ? name : "";
}

bool dw_compressOn() {
    CDGenericCommand* compress = cd_compressCommand();
    return compress->m_stored == 1 && !compress->m_negated;
}

// Sends a failed check to one of two places. While m_parsedModule is set the input is at fault,
// and message 2200 names the module's file; otherwise the check is reported as an internal error
// with its code, source and line.
void dw_internal(const char* code, const char* source, unsigned long line, const char* reason, const char* routine) {
    CMMessage& msg = CMMessage::instance();
    // Every check made while a module's tables are parsed is of what its
    // bytes say (a table, relocation or entry missing where they point, a
    // length past the piece, a format of no known kind).
    CMPosition module = dw_main().parsedModule();
    if (!module) {
        msg.internalError(code, source, line, reason, routine);
        return;
    }
    const OBModule* owner = OBModuleList::at(module);
    // The parse stops where it is: the run ends, also where errors would let it go on.
    struct Restore {
        CMMessage& m;
        uint16_t old;
        ~Restore() { m.setErrorStop(old); }
    } restore{msg, msg.getErrorStop()};
    msg.putMessage(2200, owner ? owner->m_fileName.c_str() : "");
    msg.setErrorStop(1);
}

// Keeps the former module in m_old and makes the piece's module the one that dw_internal names. A
// position without a piece sets none, so faults then count as internal errors.
DWMain::ParseScope::ParseScope(DWMain& dw, CMPosition piece) : m_dw(dw), m_old(dw.m_parsedModule) {
    const OBSectionSub* section = OBSectionSubList::at(piece);
    dw.m_parsedModule = section ? section->m_module : nullptr;
}

DWMain::DWMain() {}

DWMain::~DWMain() {}

// Brings the manager back to its state before the first module. The tables, the walk position and
// the flags belong together: were m_lastPosition kept, the next walk would start behind pieces
// whose tables are gone.
void DWMain::reset() {
    dwarf_info.deleteAll();
    dwarf_abbrev.deleteAll();
    dwarf_line.removeAll();
    dwarf_line_sub.removeAll();
    dwarf_aranges.removeAll();
    dwarf_aranges_sub.removeAll();
    dwarf_cie.removeAll();
    dwarf_cie_sub.removeAll();
    dwarf_fde.removeAll();
    dwarf_fde_sub.removeAll();
    dwarf_loc.removeAll();
    dwarf_ranges.removeAll();
    dwarf_pubnames.deleteAll();
    dwarf_pubtypes.deleteAll();
    dwarf_unit.deleteAll();
    m_relocations.reset();
    clearTable();
    m_lastPosition = nullptr;
    m_nesting = 0;
    // Lets replaceRelocationList act again before the first .debug_info piece of the next run.
    m_infoParsed = 0;
    m_flags = 0;
}

// The table describes one module at a time. Without this, a module that lacks some kind of section
// would be parsed with the piece of the module before it.
void DWMain::clearTable() {
    for (int k = 0; k < DW_KIND_COUNT; ++k) {
        m_section[k] = nullptr;
        m_position[k] = nullptr;
    }
}

void DWMain::clearExpandFlags(uint16_t* flags) const {
    for (int k = 0; k < DW_KIND_COUNT; ++k) flags[k] = 0;
}

// Parses the debug pieces added since the last call. It walks the piece list from m_lastPosition,
// gathers the pieces of one module in m_section and m_position, and hands them to
// expandModuleTables when the next module begins. The pieces of a module therefore have to stand
// next to each other in the list. When no option needs the tables, nothing is read and the result
// is still 1.
uint16_t DWMain::expandDwarfTable() {
    m_relocations.attach(CMMainFrame::instance()->m_debugRelocations);
    int form = formOf();
    uint16_t optimize = 0, edit = 0, compress = 0;
    if (form == CD_FORM_ABSOLUTE) {
        optimize = optimizeGiven() ? 1 : 0;
        edit = editGiven() ? 1 : 0;
        compress = dw_compressOn() ? 1 : 0;
    } else if (isRelocatableForm(form)) {
        edit = editGiven() ? 1 : 0;
    }
    if (!optimize && !edit && !compress) return 1;
    // The checks after loading may put compress in force: the modules walked
    // before without it are walked again (their parsed pieces stay as they are).
    uint16_t flags = static_cast<uint16_t>(optimize | edit << 1 | compress << 2);
    // A bit not seen before starts the walk from the head again. With m_flags 2 and flags 6 the
    // new bit is 4 and the walk restarts; with m_flags 6 and flags 2 nothing is new and it goes on
    // from the last piece.
    if (flags & ~m_flags) m_lastPosition = nullptr;
    m_flags |= flags;
    CMList& list = dw_model().m_debugPieces.m_pieces;
    CMPosition p = m_lastPosition ? m_lastPosition->m_next : list.getHeadPosition();
    CMPosition module = nullptr;
    bool seen = false;
    for (; p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = OBSectionSubList::at(p);
        int kind = dw_getSectionIndex(dw_pieceName(piece));
        if (kind < 0 || !dw_model().m_symbols.findSectionSubName(p)) {
            // Only the debug sections of known names are loaded as such: another
            // name here is the object's section header damaged.  The tables reach
            // each piece through its section symbol (an entry merged into one of
            // another unit names that unit's piece so): a piece without one is
            // an object whose section symbol went to another section.
            const OBModule* owner = OBModuleList::at(piece->m_module);
            CMMessage::instance().putMessage(2200, owner ? owner->m_fileName.c_str() : "");
            return 0;
        }
        // The gathered table belongs to the previous module, so it is parsed with that module's
        // position before the current piece is entered.
        if (seen && piece->m_module != module) {
            if (expandModuleTables(optimize, edit, compress, module) != 1) return 0;
            clearTable();
        }
        m_section[kind] = dw_managerAt(p);
        m_position[kind] = p;
        module = piece->m_module;
        seen = true;
        m_lastPosition = p;
    }
    // No later piece triggers the last module, so it is parsed here. The symbol hash is built once
    // all modules of this walk are in, and not at all when the walk found no new piece.
    if (seen) {
        if (expandModuleTables(optimize, edit, compress, module) != 1) return 0;
        clearTable();
        if (m_relocations.buildSymbolHash() != 1) return 0;
    }
    if (cd_checkItem("DWF_DMP", 1)) {
        dwarf_info.dumpChildren();
        dwarf_info.dump();
        dwarf_abbrev.dump();
        dwarf_pubnames.dump();
        dwarf_aranges.dump();
        dwarf_line.dump();
        dwarf_cie.dump();
        dwarf_fde.dump();
    }
    return 1;
}

// Parses one piece of the section table by the table of its kind.
uint16_t DWMain::parsePiece(int kind, DWManager* piece) {
    // An absent or already parsed piece is a success, which lets a repeated walk pass over the
    // same modules without reading them twice.
    if (!piece || piece->isParsed()) return 1;
    // What the piece says is checked as it is read: a fault found there is the
    // object's (dw_internal).
    ParseScope parsing(*this, m_position[kind]);
    switch (kind) {
    case K_ABBREV: return dwarf_abbrev.createAbbrev(m_position[kind]);
    case K_INFO: {
        // The entries of all modules share one list, so the old tail and count are noted to find
        // the ones this piece adds.
        CMPosition before = dwarf_info.getTailPosition();
        uint32_t count = dwarf_info.getCount();
        if (!dwarf_info.createInfo(m_position[kind], m_section[K_ABBREV], m_section[K_STR])) return 0;
        // The new entries start behind the old tail, or at the head if the list was empty. With
        // 120 entries before and 150 after, the index covers the 30 from there.
        CMPosition first = before ? before->m_next : dwarf_info.getHeadPosition();
        if (!piece->buildOffsetIndex(first, dwarf_info.getCount() - count)) return 0;
        m_infoParsed = 1;
        return 1;
    }
    case K_PUBNAMES: return dwarf_pubnames.createPubname(m_position[kind]);
    case K_ARANGES: return dwarf_aranges.createArange(m_position[kind]);
    case K_RANGES: return dwarf_ranges.createRanges(m_position[kind]);
    case K_LOC: {
        DWManager* info = piece->m_infoPiece ? piece->m_infoPiece->m_dwarf : nullptr;
        // A location list is of use only to the entries that refer to it. Without parsed
        // .debug_info the piece stays unparsed and keeps its bytes, which is no error.
        if (!info || !info->isParsed()) return 1;
        if (!dwarf_loc.createLocation(m_position[kind])) return 0;
        // createLocation can succeed and leave the piece unparsed; there is then nothing to tie to
        // the .debug_info entries.
        return piece->isParsed() ? chainInfo_Loc(info->m_entryList, piece) : 1;
    }
    case K_LINE:
        // Without .debug_info no unit refers to the programs: they are copied.
        if (!m_section[K_INFO]) return 1;
        return dwarf_line.createLine(m_position[kind], m_section[K_INFO]);
    default:
        // The tables of these kinds are not read by this linker: their pieces
        // are copied, their relocations applied like any others.
        return 1;
    }
}

// memory=low: before the first .debug_info piece is parsed the debug relocations
// come into memory in their paged form, since the tables walk them again and
// again (a list kept on file would read its tables back each time).
uint16_t DWMain::replaceRelocationList() {
    // Once a .debug_info piece has been parsed this does nothing more, so calling it again for
    // each module is harmless.
    if (m_infoParsed || cd_memoryCommand()->m_level != 1) return 1;
    return m_relocations.replaceWithPagedForm(dw_model().m_debugPieces.m_pieces);
}

// Parses the pieces of one module, already entered in m_section and m_position, as far as the
// options need them. Relocations are put into their final form first, because parsing builds on
// them.
uint16_t DWMain::expandModuleTables(uint16_t optimize, uint16_t edit, uint16_t compress, CMPosition module) {
    if (replaceRelocationList() != 1) return 0;

    // Optimizing counts only for a module that takes part in it; for others the tables are read
    // for edit or compress alone.
    uint16_t optimized = optimize && dw_model().m_objectFiles.isModuleOptimized(module) ? 1 : 0;
    DWManager* info = m_section[K_INFO];
    struct Step {
        int kind;
        bool parse;
    };
    // The order is part of the logic: createInfo takes the abbreviation piece, and .debug_loc is
    // read only when .debug_info is parsed. Compress alone needs neither locations, ranges nor
    // address ranges, but is the one option that reads the line programs.
    const Step steps[] = {
        {K_ABBREV, optimized || edit || compress}, {K_INFO, optimized || edit || compress},
        {K_LOC, optimized || edit},                {K_RANGES, optimized || edit},
        {K_PUBNAMES, optimized || edit || compress}, {K_PUBTYPES, false},
        {K_ARANGES, optimized || edit},            {K_LINE, compress != 0},
        {K_FRAME, false},
    };
    for (const Step& s : steps) {
        DWManager* piece = m_section[s.kind];
        if (!piece) continue;
        // Set for pieces that are not parsed here too: calculateDebugSectionSize later finds the
        // .debug_info of a .debug_pubtypes piece through it.
        piece->m_infoPiece = info ? info->m_piece : nullptr;
        if (s.parse && parsePiece(s.kind, piece) != 1) return 0;
    }
    return 1;
}

// Fills the table for one module by walking the whole piece list, so unlike expandDwarfTable it
// does not need the module's pieces to be adjacent. If a kind occurs twice, the later piece stays
// in the table.
uint16_t DWMain::setupTable(CMPosition module) {
    if (!module) {
        internal("3024", __LINE__, "Parameter is null ", "setupTable");
        return 0;
    }
    clearTable();
    for (CMPosition p = dw_model().m_debugPieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = OBSectionSubList::at(p);
        if (piece->m_module != module) continue;
        int kind = dw_getSectionIndex(dw_pieceName(piece));
        if (kind < 0) {
            internal("3000", __LINE__, "Illegal DWManager", "setupTable");
            return 0;
        }
        m_section[kind] = dw_managerAt(p);
        m_position[kind] = p;
    }
    return 1;
}

// Parses the flagged kinds of one module on demand, outside the normal walk. The flags array is
// indexed by kind and must have DW_KIND_COUNT entries. A module without .debug_info has nothing to
// expand and counts as done.
uint16_t DWMain::expandSpecifiedSection(CMPosition module, const uint16_t* flags) {
    if (!module) {
        internal("3024", __LINE__, "Parameter is null ", "expandSpecifiedSection");
        return 0;
    }
    if (!setupTable(module)) return 0;
    if (!m_section[K_INFO]) return 1;
    DWManager* abbrev = m_section[K_ABBREV];
    // The relocation list is exchanged before the first table is read from it, not between two of
    // them.
    if (abbrev && flags[K_ABBREV] && !abbrev->isParsed() && replaceRelocationList() != 1) return 0;
    bool infoParsed = false;
    // Abbreviations come first and .debug_info second, as the other kinds depend on both.
    for (int kind : {K_ABBREV, K_INFO, K_LOC, K_RANGES, K_PUBNAMES, K_ARANGES}) {
        DWManager* piece = m_section[kind];
        if (!piece || !flags[kind] || piece->isParsed()) continue;
        if (kind != K_ABBREV && kind != K_INFO) piece->m_infoPiece = m_section[K_INFO]->m_piece;
        if (parsePiece(kind, piece) != 1) return 0;
        if (kind == K_INFO) infoParsed = true;
    }
    clearTable();
    // New .debug_info entries make the symbol hash out of date, so it is built again; other kinds
    // do not call for it.
    return infoParsed ? m_relocations.buildSymbolHash() : 1;
}

// Finds the module through the piece that defines the symbol. A symbol without a piece is reported
// as an error, so callers should pass defined ones only.
uint16_t DWMain::expandDwarfTable_Duplicate(CMPosition symbol) {
    uint16_t flags[DW_KIND_COUNT];
    clearExpandFlags(flags);
    const OBSymbol* s = OBSymbolList::at(symbol);
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
    if (!piece) {
        internal("3024", __LINE__, "Parameter is null ", "expandDwarfTable_Duplicate");
        return 0;
    }
    // Line programs, frames and public types are not asked for.
    for (int k : {K_INFO, K_ABBREV, K_LOC, K_PUBNAMES, K_ARANGES, K_RANGES}) flags[k] = 1;
    return expandSpecifiedSection(piece->m_module, flags);
}

// Needs fewer tables than expandDwarfTable_Duplicate: the entries, their abbreviations and the
// address ranges, without locations, ranges or public names.
uint16_t DWMain::expandDwarfTable_DataStuff(CMPosition module) {
    uint16_t flags[DW_KIND_COUNT];
    clearExpandFlags(flags);
    if (!module) {
        internal("3024", __LINE__, "Parameter is null ", "expandDwarfTable_DataStuff");
        return 0;
    }
    for (int k : {K_INFO, K_ABBREV, K_ARANGES}) flags[k] = 1;
    return expandSpecifiedSection(module, flags);
}

// Does its work only with compress in force. Abbreviations are merged and renumbered first, then
// the types, and at the end the public names lose their declarations. Each step sees the result of
// the one before, so the order has to stay.
uint16_t DWMain::mergeDwarfTable() {
    if (!dw_compressOn()) return 1;
    if (cd_checkItem("DWF_DMP", 2)) {
        printf("\n*** .debug_abbrev (Before Merge) ***\n");
        dwarf_abbrev.dump();
    }
    if (mergeDebugAbbrevPieces() != 1) return 0;
    if (cd_checkItem("DWF_DMP", 2)) {
        printf("\n*** .debug_abbrev (After Merge) ***\n");
        dwarf_abbrev.dump();
    }
    if (cd_checkItem("DWF_DMP", 7)) {
        printf("\n*** .debug_info (Children List) ***\n");
        dwarf_info.dumpChildren();
    }
    if (cd_checkItem("DWF_DMP", 3)) {
        printf("\n*** .debug_info (Before Merge) ***\n");
        dwarf_info.dump();
    }
    if (dwarf_info.mergeTypes() != 1) return 0;
    if (cd_checkItem("DWF_DMP", 5)) {
        printf("\n*** .debug_info (After Merge) ***\n");
        dwarf_info.dump();
    }
    dwarf_pubnames.removeDeclarations();
    return 1;
}

// Carries the changes of .debug_info over to the references into it. Forms that are neither
// absolute nor relocatable need none of this and return 1, as does a link without parsed entries.
uint16_t DWMain::reviseDwarfTable() {
    if (dwarf_info.isEmpty()) return 1;
    int form = formOf();
    if (form != CD_FORM_ABSOLUTE && !isRelocatableForm(form)) return 1;
    bool dump = cd_checkItem("DWF_DMP", 4) != 0;
    if (dump) {
        printf("\n*** .rela.debug_info (Before Merge) ***\n");
        m_relocations.dumpSection(".debug_info");
    }
    uint16_t result = form == CD_FORM_ABSOLUTE ? reviseDebugInfoForAbsolute() : reviseDebugInfoForRelocatable();
    if (result == 1 && dump) {
        printf("\n*** .rela.debug_info (After Merge) ***\n");
        m_relocations.dumpSection(".debug_info");
    }
    return result;
}

// Lays out the parsed tables anew and gives each piece its final size. writeDebugPieces later
// compares the bytes it produces with these sizes, so nothing may change the tables' length in
// between.
uint16_t DWMain::calculateDebugSectionSize() {
    if (!dwarf_info.isEmpty()) {
        // Merged abbreviation codes are used only if the output has more than one .debug_abbrev
        // piece. writeDebugPieces works out the same condition and must come to the same answer,
        // since the codes are part of each entry's size.
        bool merged = dw_compressOn() && countOutputAbbrevPieces();
        // The merged table is built before .debug_info is measured with the codes from it.
        if (merged && dwarf_abbrev.buildMergedPiece(parsedPieces(K_ABBREV)) != 1) return 0;
        dwarf_info.calculateInfoSize(merged);
    }
    for (DWManager* piece : parsedPieces(K_PUBNAMES))
        if (dwarf_pubnames.calculateAfterSize(piece) != 1) return 0;
    if (dwarf_aranges.calculateSize() != 1) return 0;
    if (dwarf_line.calculateSize() != 1) return 0;
    if (dwarf_loc.calculateSize() != 1) return 0;
    if (dwarf_cie.calculateSize() != 1) return 0;
    if (dwarf_ranges.calculateSize() != 1) return 0;
    // The public types are read once .debug_info has its new layout.
    for (CMPosition p = dw_model().m_debugPieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = OBSectionSubList::at(p);
        if (dw_getSectionIndex(dw_pieceName(piece)) != K_PUBTYPES) continue;
        DWManager* m = dw_managerAt(p);
        DWManager* info = m && m->m_infoPiece ? m->m_infoPiece->m_dwarf : nullptr;
        // Skips pieces already read, so a second call does not read them twice, and pieces whose
        // .debug_info was not parsed, whose offsets have not moved.
        if (!m || m->isParsed() || !info || !info->isParsed()) continue;
        if (dwarf_pubtypes.createPubname(p) != 1) return 0;
        if (m->isParsed() && dwarf_pubtypes.calculateAfterSize(m) != 1) return 0;
    }
    return 1;
}

// Brings the references between the debug sections up to the new layout. It has to run after
// calculateDebugSectionSize, which assigns the new offsets that repointStmtList and the calls
// after it rely on.
uint16_t DWMain::reviseDwarfTable2() {
    if (dwarf_info.isEmpty()) return 1;
    if (repointStmtList() != 1) return 0;
    dwarf_info.reviseLocReferences();
    dwarf_info.reviseRangesReferences();
    int form = formOf();
    // Both branches revise names, address ranges, frames and public types; the relocatable one
    // also updates the relocations of the line, location and range tables.
    if (form == CD_FORM_ABSOLUTE) {
        dwarf_pubnames.reviseRelocation(0);
        dwarf_aranges.reviseRelocation();
        dwarf_fde.reviseRelocation(false);
        dwarf_pubtypes.reviseRelocation(0);
    } else if (isRelocatableForm(form)) {
        dwarf_pubnames.reviseRelocation(1);
        dwarf_aranges.reviseRelocation();
        dwarf_aranges_sub.reviseRelocation();
        dwarf_line_sub.updateRelocationOffset();
        dwarf_fde.reviseRelocation(true);
        dwarf_loc.updateRelocationOffset();
        dwarf_ranges.reviseRelocation();
        dwarf_pubtypes.reviseRelocation(1);
    }
    return 1;
}

// The zero bytes that follow an unparsed .debug_frame piece become DW_CFA_nop
// instructions of its last record: of its last FDE, or of the CIE that ends
// the piece (lengthening an FDE that a CIE follows would make it overlap the
// CIE).
void padLastFde(DWManager* piece, uint32_t pad) {
    OBObject* o = piece->object();
    if (!o) return;
    uint32_t size = piece->size(), offset = 0, last = 0xFFFFFFFFu;
    // offset never passes size, as each record is checked against what remains, so the unsigned
    // difference does not wrap.
    while (size - offset >= 4 && offset < size) {
        cm_pollInterrupt();
        uint32_t length = dw_read(o, offset, 4);
        // A length that runs past the piece ends the walk with offset short of size, and the piece
        // is then left as it is.
        if (length > size - offset - 4) break;
        last = offset;
        // The length does not count its own 4 bytes. In a piece of 40 bytes, lengths 12 and 20
        // lead from 0 to 16 to 40; the record at 16 is the last, and a pad of 4 makes its length
        // 24.
        offset += 4 + length;
    }
    // Only a piece that its records fill exactly ends with a record.
    if (last != 0xFFFFFFFFu && offset == size) o->set(last, 4, dw_read(o, last, 4) + pad);
}

// Turns the parsed tables back into section contents and replaces each piece's object. For each
// output section a first loop works out the gaps between pieces, and a second writes them. Two
// loops are needed because writing a frame piece takes the gap in front of the piece that follows
// it.
uint16_t DWMain::writeDebugPieces() {
    bool mergedCodes = dw_compressOn() && countOutputAbbrevPieces();
    for (CMPosition s = dw_model().m_debugSections.m_sections.getHeadPosition(); s; s = s->m_next) {
        cm_pollInterrupt();
        OBSection* section = OBSectionList::at(s);
        int kind = dw_getSectionIndex(dw_model().m_sectionNames.getStringPtr(section->m_name));
        // adjustAlignment: the zero bytes before each piece with contents.
        const OBSectionSub* previous = nullptr;
        std::vector<DWManager*> pieces;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            cm_pollInterrupt();
            OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
            DWManager* m = dw_managerOf(piece);
            if (!m) return 0;
            pieces.push_back(m);
            // A piece without contents keeps its place in the list but takes no part in the gap
            // calculation.
            if (!piece->m_object) continue;
            if (!previous) {
                m->m_pad = 0;
            } else {
                uint32_t end = previous->m_address + previous->m_size;
                // Pieces must lie in ascending order without overlap; the unsigned difference
                // below would otherwise wrap. A piece at 0x100 of size 0x0E followed by one at
                // 0x110 gives a pad of 2.
                if (end > piece->m_address) {
                    internal("3001", __LINE__, "Illegal section sub address", "adjustAlignment()");
                    return 0;
                }
                m->m_pad = piece->m_address - end;
            }
            previous = piece;
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            DWManager* m = pieces[i];
            DWManager* next = i + 1 < pieces.size() ? pieces[i + 1] : nullptr;
            // An unparsed piece keeps its original bytes, apart from the last record of a
            // .debug_frame piece that is lengthened over the gap behind it.
            if (!m->isParsed()) {
                if (kind == K_FRAME && next && next->m_pad >= 2) padLastFde(m, next->m_pad);
                continue;
            }
            std::vector<uint8_t> bytes;
            uint16_t ok = 1;
            // The writers grow a vector by as much as a table needs, so running out of memory
            // shows up as an exception and is turned into message 3320.
            try {
                if (kind == K_INFO) ok = dwarf_info.writeInfo(bytes, m->m_entryList, mergedCodes);
                else if (kind == K_PUBNAMES) ok = dwarf_pubnames.writePubnames(bytes, m->m_entryList);
                else if (kind == K_PUBTYPES) ok = dwarf_pubtypes.writePubnames(bytes, m->m_entryList);
                else if (kind == K_LINE) ok = dwarf_line.outLine(bytes, m->m_entryList);
                else if (kind == K_ARANGES) ok = dwarf_aranges.writeAranges(bytes, m->m_entryList);
                else if (kind == K_RANGES) ok = dwarf_ranges.writeRanges(bytes, m->m_entryList);
                else if (kind == K_LOC) ok = dwarf_loc.outLocation(bytes, m->m_entryList);
                else if (kind == K_FRAME) ok = dwarf_cie.writeFrame(bytes, m->m_entryList, next ? next->m_pad : 0);
                else continue;  // .debug_abbrev: its contents are the table
            } catch (const std::bad_alloc&) {
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            // The address of every later piece rests on the size from the size pass, so a writer
            // that produces a different count cannot be accepted.
            if (!ok || bytes.size() != m->size()) {
                // Tables read from a module that do not come back at their
                // size held what the reader took as another encoding (a
                // length or form its bytes contradict): the module's fault.
                CMPosition old = m_parsedModule;
                // With the module set for a moment, dw_internal names its file. If the writer
                // itself failed, the module is not set here and the fault is reported as it would
                // be without this step.
                if (ok && m->m_piece) m_parsedModule = m->m_piece->m_module;
                internal("3001", __LINE__, "Illegal section sub size", "writeDebugSections()");
                m_parsedModule = old;
                return 0;
            }
            // The old object is kept until the new one exists: its mode is carried over, and after
            // a failed allocation the piece still has valid contents.
            OBObject* old = m->object();
            OBObject* made = new (std::nothrow)
                OBObject(bytes.data(), static_cast<uint32_t>(bytes.size()), old ? old->getMode() : 0);
            if (!made) {
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            delete old;
            m->m_piece->m_object = made;
        }
    }
    return 1;
}

// DW_ALL turns on each table of the list; the other items pick single ones.
void DWMain::dumpDebugInformationTable() const {
    bool all = cd_checkItem("DW_ALL", 1) != 0;
    printf("\n");
    printf("***********************************************************\n");
    printf("*   Debug information table                               *\n");
    printf("***********************************************************\n");
    if (all || cd_checkItem("DW_IF", 1)) dwarf_info.dump();
    if (all || cd_checkItem("DW_LC", 1)) dwarf_loc.dump();
    if (all || cd_checkItem("DW_LI", 1)) dwarf_line.dump();
    if (all || cd_checkItem("DW_AR", 1)) dwarf_aranges.dump();
    if (all || cd_checkItem("DW_FR", 1)) {
        dwarf_cie.dump();
        dwarf_fde.dump();
    }
    if (all || cd_checkItem("DW_PB", 1)) dwarf_pubnames.dump();
    // DW_RL1 wins over DW_RL and DW_ALL, so the relocations are printed once at most.
    if (cd_checkItem("DW_RL1", 1)) m_relocations.dump(true);
    else if (all || cd_checkItem("DW_RL", 1)) m_relocations.dump(false);
}

// ---- the linker core's steps ----

uint16_t mergeDebugAbbrevPieces() {
    // Merges the abbreviations of all parsed pieces and then gives them new codes. Entries are
    // written with these codes only where the output joins several .debug_abbrev pieces.
    DWMain& dw = dw_main();
    dw.dwarf_abbrev.mergeAll(parsedPieces(K_ABBREV));
    dw.dwarf_abbrev.renumber();
    return 1;
}

// Revises each DW_FORM_ref_addr value of the entries (kept ones only, when
// keptOnly) through its relocation into the referenced .debug_info piece.
static void reviseReferences(bool keptOnly) {
    DWMain& dw = dw_main();
    DWRelocationList& relocations = dw.m_relocations;
    for (CMPosition p = dw.dwarf_info.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = DWInformationList::at(p);
        // An entry without relocations has no reference to revise. Removed entries are skipped
        // only when keptOnly is set.
        if (!e->m_relocations || (keptOnly && (e->Status & DWS_REMOVED))) continue;
        dw_forEachAttribute(*e, [&](uint32_t, uint32_t form, uint32_t value) {
            if (form != DW_FORM_ref_addr) return true;
            DWRelocationLink* link = e->relocationAt(value);
            // Several passes can reach the same relocation. Its addend is already in the new
            // layout after the first, and revising it again would move it a second time.
            if (!link || link->Revise) return true;
            const OBSymbol* s = OBSymbolList::at(relocations.symbolOf(link->RelPos));
            OBSectionSub* target = s ? OBSectionSubList::at(s->m_piece) : nullptr;
            // A reference into a piece that was not parsed stays as it is, because the layout of
            // that piece has not changed.
            if (!target || !target->m_dwarf || !target->m_dwarf->isParsed() ||
                dw_getSectionIndex(dw_pieceName(target)) != K_INFO)
                return true;
            CMPosition symbol = nullptr;
            bool changed = false;
            // The addend is the old offset in the target piece, and the result the new one. If the
            // entry now lives elsewhere, changed is set and symbol names the new target, so addend
            // and symbol have to be stored together.
            uint32_t value2 = target->m_dwarf->reviseValue(static_cast<uint32_t>(relocations.getAddend(link->RelPos)),
                                                           symbol, changed);
            relocations.setAddend(link->RelPos, static_cast<int32_t>(value2));
            if (changed) relocations.setSymbol(link->RelPos, symbol);
            link->Revise = 1;
            return true;
        });
    }
}

void dumpInfoReviseList() {
    printf("***  .debug_info revise table list  ***\n");
    int count = 1;
    for (DWManager* piece : parsedPieces(K_INFO)) {
        printf("\n  Section Count [%04d]\n", count++);
        piece->dumpReviseList();
    }
}

// All revise lists are built before the first reference is touched, since an entry of one piece
// can refer to any other parsed piece.
uint16_t reviseDebugInfoForAbsolute() {
    for (DWManager* piece : parsedPieces(K_INFO))
        if (!piece->buildReviseList()) return 0;
    if (cd_checkItem("DWF_DMP", 6)) dumpInfoReviseList();
    reviseReferences(false);
    return 1;
}

// Does the same for an output that keeps its relocations: references of removed entries are left
// out, and the relocations themselves move with their fields.
uint16_t reviseDebugInfoForRelocatable() {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (DWManager* piece : parsedPieces(K_INFO))
        if (!piece->buildReviseList()) return 0;
    if (cd_checkItem("DWF_DMP", 6)) dumpInfoReviseList();
    reviseReferences(true);
    // The relocations of each piece follow their fields to the new layout.
    for (DWManager* piece : parsedPieces(K_INFO)) {
        // An empty revise list means that nothing in the piece has moved.
        if (!piece->m_revise.getCount()) continue;
        for (DWRelPos r = relocations.findFirstRelocation(piece->m_piecePos); r; r = relocations.nextRelocationOfPiece(r)) {
            cm_pollInterrupt();
            uint32_t at = relocations.offsetOf(r);
            // The shift is the number of bytes removed before the field: a relocation at 0x80 with
            // a shift of 0x10 goes to 0x70.
            uint32_t shift = piece->getShift(at);
            if (shift) relocations.setOffset(r, at - shift);
        }
    }
    return 1;
}

// Points each kept unit at the new place of its line program. The old addend is the key for
// finding the program and is then overwritten with the new offset, so this can run only once per
// layout.
uint16_t repointStmtList() {
    DWMain& dw = dw_main();
    DWRelocationList& relocations = dw.m_relocations;
    // Each program of a parsed .debug_line piece is written where the size pass
    // put it; an unparsed piece keeps its programs where they are.
    for (CMPosition u = dw.dwarf_unit.getHeadPosition(); u; u = u->m_next) {
        cm_pollInterrupt();
        DWUnit* unit = DWUnitList::at(u);
        const DWInformation* cu = DWInformationList::at(unit->compileUnit);
        // A unit whose compile-unit entry was removed is not written, so its line reference does
        // not matter.
        if (!cu || !cu->m_relocations || (cu->Status & DWS_REMOVED)) continue;
        for (const DWRelocationLink& l : *cu->m_relocations) {
            if (l.Attribute != DW_AT_stmt_list) continue;
            const OBSymbol* s = OBSymbolList::at(relocations.symbolOf(l.RelPos));
            OBSectionSub* line = s ? OBSectionSubList::at(s->m_piece) : nullptr;
            // A unit's line programs are in .debug_line: a relocation that
            // names another piece, or no program there, is the module's
            // damage, told as its other checks are.
            DWMain::ParseScope owner(dw, unit->piece ? unit->piece->m_piecePos : nullptr);
            if (line && line->m_dwarf && dw_getSectionIndex(dw_pieceName(line)) != K_LINE) {
                internal("3041", __LINE__, "Cannot find line table", "repointStmtList()");
                return 0;
            }
            // Comes after the check of the section kind, so a relocation to a wrong section is
            // still reported when that piece is unparsed.
            if (!line || !line->m_dwarf || !line->m_dwarf->isParsed()) continue;
            uint32_t old = static_cast<uint32_t>(relocations.getAddend(l.RelPos));
            const DWLine* program = DWLineList::programAt(line->m_dwarf, old);
            // 0xFFFFFFFF marks a program that the size pass has not placed.
            if (!program || program->NewOffset == 0xFFFFFFFFu) {
                internal("3041", __LINE__, "Cannot find line table", "repointStmtList()");
                return 0;
            }
            relocations.setAddend(l.RelPos, static_cast<int32_t>(program->NewOffset));
        }
    }
    return 1;
}

// Redirects debug relocations from the ROM copy of initialized data to the RAM copy, by exchanging
// the section symbol in each term. It leaves at once when there are no debug relocations, the form
// is not loadable or no piece is paired.
uint16_t reviseRomRamDebugReferences() {
    OBLinkModel& model = dw_model();
    OBRelocationList* list = CMMainFrame::instance()->m_debugRelocations;
    if (!list || !ob_isLoadableForm(formOf())) return 1;
    // The pieces by their 1-based place in the piece list, as the ROM side
    // names its RAM copy.
    std::vector<CMPosition> byIndex;
    bool paired = false;
    for (CMPosition p = model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        byIndex.push_back(p);
        const OBSectionSub* piece = OBSectionSubList::at(p);
        // The value 0xFFFFFFFE in m_romLink marks the ROM side of a pair; m_ramLink then holds the
        // 1-based place of its RAM side.
        if (piece && piece->m_romLink == 0xFFFFFFFEu) paired = true;
    }
    if (!paired) return 1;
    std::unordered_map<CMPosition, CMPosition> ramSymbol;  // ROM section symbol -> RAM section symbol
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        cm_pollInterrupt();
        OBRelocation r = list->get(i);
        for (uint32_t k = 0; k < r.termCount(); ++k) {
            OBRelocationTerm t = r.term(k);
            const OBSymbol* s = OBSymbolList::at(t.m_symbol);
            // Only section symbols are exchanged; a term on an ordinary symbol stays with the
            // address of that symbol.
            if (!s || s->type() != STT_SECTION) continue;
            const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
            if (!piece || piece->m_romLink != 0xFFFFFFFEu || piece->m_ramLink < 1 || piece->m_ramLink > byIndex.size())
                continue;
            // Initialized data is used where start-up copies it: the debug
            // information names the RAM copy, as the data's own symbols do.
            auto found = ramSymbol.find(t.m_symbol);
            CMPosition ram;
            if (found != ramSymbol.end()) {
                ram = found->second;
            } else {
                // The list index is 0-based: an m_ramLink of 3 is byIndex[2]. The check above has
                // excluded 0 and places past the end.
                ram = model.m_symbols.findSectionSubName(byIndex[piece->m_ramLink - 1]);
                ramSymbol[t.m_symbol] = ram;
            }
            if (!ram) continue;
            t.m_symbol = ram;
            // t is a local copy, so the change takes effect only when it is stored back.
            list->setTerm(i, k, t);
        }
    }
    return 1;
}

// Despite the name the result is 0 or 1: it tells whether the output .debug_abbrev joins more than
// one piece. A missing section gives 0.
uint16_t countOutputAbbrevPieces() {
    OBSectionList& sections = dw_model().m_debugSections;
    const OBSection* s = OBSectionList::at(sections.findListNoAster(".debug_abbrev"));
    return s && s->m_pieces.getCount() > 1 ? 1 : 0;
}

// Finds the piece through the unit's own entry; the result is null when the position holds no
// entry.
DWManager* getUnitDebugInfoPiece(CMPosition compileUnit) {
    const DWInformation* e = DWInformationList::at(compileUnit);
    return e ? e->manager() : nullptr;
}

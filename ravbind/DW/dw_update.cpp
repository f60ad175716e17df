// The debug updates after editing and optimization: each change that the
// linker core or the link-time optimizer makes to code or data is reported to
// one of these operations when it is made; they find the debug records of the
// changed object and call the table operations in a fixed order, so that every
// table agrees with the code as it then is.  They hold no data of their own.
//
// The compilers of the toolchain write code addresses as the section symbol
// of the code piece plus an offset, not as the function's symbol: a function's
// records are found through those relocations too, by the function's offset in
// its piece.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "OB/ob_datamove.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Issues the internal error and gives 0, the failure result, so that an operation can report and
// leave in a single return statement.
uint16_t parameterError(const char* code, unsigned long line, const char* operation) {
    std::string routine = std::string("(DWMain::") + operation + ")";
    CMMessage::instance().internalError(code, "DW/dw_main", line, "parameter error.", routine.c_str());
    return 0;
}

// A null symbol counts as no function, so callers may pass the result of a lookup without a test
// of their own.
bool isFunction(const OBSymbol* s) { return s && (s->type() == STT_FUNC || s->type() == 14); }

// The symbol's offset in its piece.
uint32_t offsetInPiece(const OBSymbol* s, CMPosition symbol) {
    // A symbol with no piece is measured from 0, so its address comes back unchanged. With the
    // piece at 0x1000 and the symbol at 0x1040 the result is 0x40, the form in which
    // section-relative addends are stored.
    const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
    return dw_symbolAddress(symbol) - (piece ? piece->m_address : 0);
}

// Gives 0 when the position yields no piece, so sums built on it fall back to the plain offset.
uint32_t pieceAddress(CMPosition piece) {
    const OBSectionSub* s = OBSectionSubList::at(piece);
    return s ? s->m_address : 0;
}

// The relocations of the named debug section that stand for the symbol: those
// against it, or else those against its piece's section symbol at its offset.
std::vector<DWRelPos> relocationsOf(CMPosition symbol, const char* section, CMPosition* through = nullptr) {
    // Works in two passes. The second, through the section symbol, runs when the first found
    // nothing, so the result never mixes relocations of the two kinds. Callers rely on this: they
    // look at the first element to learn which symbol all of them stand against.
    DWRelocationList& r = dw_main().m_relocations;
    std::vector<DWRelPos> out;
    // The services are asked about symbols the optimizer may not have: none has none.
    if (!symbol) {
        if (through) *through = symbol;
        return out;
    }
    // The cursor carries the position of the search from call to call, and a null relocation ends
    // it. It has to start from 0 again for the second symbol below.
    uint32_t cursor = 0;
    for (DWRelPos p = r.findSymbolLoc(symbol, section, cursor); p; p = r.findSymbolLoc(symbol, section, cursor))
        out.push_back(p);
    if (through) *through = symbol;
    const OBSymbol* s = OBSymbolList::at(symbol);
    // A section symbol stops here because the second pass would look for itself, and a symbol
    // without a piece because it has no section symbol to go through.
    if (!out.empty() || !s || s->type() == STT_SECTION || !s->m_piece) return out;
    CMPosition sectionSymbol = dw_model().m_symbols.findSectionSubName(s->m_piece);
    if (!sectionSymbol) return out;
    uint32_t offset = offsetInPiece(s, symbol);
    cursor = 0;
    // The section symbol's relocations cover the whole piece, so the addend picks out those at the
    // symbol's place. For a function at offset 0x40 an addend of 0x40 is kept and one of 0x44 is
    // passed over. The end address of a function that stops at 0x40 matches as well, which is why
    // findInfoEntry also tests the attribute.
    for (DWRelPos p = r.findSymbolLoc(sectionSymbol, section, cursor); p;
         p = r.findSymbolLoc(sectionSymbol, section, cursor))
        if (static_cast<uint32_t>(r.getAddend(p)) == offset) out.push_back(p);
    // Set even when no addend matched, so the section symbol here does not by itself mean that
    // something was found. Callers test the list first.
    if (through) *through = sectionSymbol;
    return out;
}

// Turns a missing name into an empty text, so the result can go straight into printf or a
// std::string.
const char* nameOf(CMPosition symbol) {
    const char* n = OBSymbolList::nameOf(symbol);
    return n ? n : "";
}

const char* pieceName(CMPosition piece) { return dw_pieceName(OBSectionSubList::at(piece)); }
}  // namespace

// ---- traces ----

namespace {
// Prints an operation's label and arguments. Each printing method tests the switch itself, so
// operations call them without a condition.
struct Trace {
    // Decided once, when the trace is made. An operation must create its Trace before its Nested
    // object, or the raised count would silence the operation's own trace too.
    bool on;
    explicit Trace(const DWMain& dw, uint32_t nesting, const char* label)
        : on(nesting == 0 && cd_checkItem("DW", 10) != 0) {
        (void)dw;
        if (on) printf("\n%s\n", label);
    }
    void piece(CMPosition p) const {
        if (on) printf("  p_SecSubPos = %s(%#x)\n", pieceName(p), pieceAddress(p));
    }
    void symbol(CMPosition s) const {
        if (on) printf("  p_SymPos = %s(%#x)\n", nameOf(s), dw_symbolAddress(s));
    }
    void offsets(CMPosition p, uint32_t subOffset, uint32_t offset) const {
        if (!on) return;
        printf("  p_SubOffset = %#x(%#x)\n", subOffset, pieceAddress(p) + subOffset);
        printf("  p_Offset = %#x(%#x)\n", offset, pieceAddress(p) + offset);
    }
    void value(const char* name, uint32_t v) const {
        if (on) printf("  %s = %#x\n", name, v);
    }
    void registers(const DWRegisterEntry* regs, uint32_t count) const {
        if (!on) return;
        // A null array with a count above zero prints nothing.
        for (uint32_t k = 0; k < count && regs; ++k) {
            printf("    l_Reg->regNo = %#x(R%u)", regs[k].regNo, regs[k].regNo);
            printf("    l_Reg->regSiz = %#x\n", regs[k].regSiz);
        }
    }
};

// Sets the nesting flag for the operation's duration.
struct Nested {
    // A count rather than a flag, because operations nest more than one level: optChange raises it
    // to 1, the optInsert it calls raises it to 2, and optInsertStack runs inside that. The
    // destructor lowers it on every return path. Above 0 the called operations stay silent, and
    // those that test the count leave the start of the edit to the caller.
    uint32_t& n;
    explicit Nested(uint32_t& nesting) : n(nesting) { ++n; }
    ~Nested() { --n; }
};
}  // namespace

// ---- shared steps ----

uint16_t DWMain::moveCodeAddresses(int mode, CMPosition piece, uint32_t start, uint32_t offset, uint32_t size) {
    // Mode 0 closes the gap of deleted bytes and mode 1 makes room for inserted ones.
    uint32_t base = pieceAddress(piece);
    // The location lists take absolute addresses and the relocation addends take offsets in the
    // piece. With the piece at 0x2000, start 0x10 and offset 0x20, this call gets 0x2010 and
    // 0x2020 while the next one gets 0x10 and 0x20.
    dwarf_loc.updateUnrelocated(mode, piece, base + start, base + offset, size);
    return m_relocations.updateSectionRelAddend(mode, piece, start, offset, size);
}

// Finds the next entry that the symbol describes, for use in a loop: start the cursor at 0 and
// pass it back unchanged until the result is null. The relocations are collected anew on each call
// and the cursor is an index into that list, so it keeps its meaning only while the symbol's
// relocations keep their number and order.
CMPosition DWMain::findInfoEntry(CMPosition symbol, uint32_t& cursor, DWRelPos& relocation, bool unitEntry) {
    relocation = 0;
    if (dwarf_info.isEmpty()) return nullptr;
    std::vector<DWRelPos> found = relocationsOf(symbol, ".debug_info");
    // One look at the first relocation is enough, since relocationsOf gives either direct or
    // section-relative ones, not both.
    bool sectionRelative = !found.empty() && m_relocations.symbolOf(found.front()) != symbol;
    for (; cursor < found.size(); ++cursor) {
        cm_pollInterrupt();
        DWRelPos r = found[cursor];
        CMPosition entry = DWInformationList::findEntryAt(m_relocations.pieceOf(r), m_relocations.offsetOf(r));
        DWInformation* e = DWInformationList::at(entry);
        // Both conditions are needed to skip an entry: one that is marked removed but has no
        // MergeEntry is still returned.
        if (!e || ((e->Status & DWS_REMOVED) && e->MergeEntry)) continue;
        // Through the section symbol only the entry that the symbol begins:
        // a function's code, a variable's place.
        if (sectionRelative) {
            DWRelocationLink* link = e->relocationAt(m_relocations.offsetOf(r));
            if (!link) continue;
            // Without this test a neighbour could be taken for the symbol. If one function ends at
            // 0x40 and the next begins there, the end address of the first carries the same addend
            // as the start of the second. An entry of another kind that begins at that offset,
            // such as the unit itself, still passes.
            if (link->Attribute != DW_AT_low_pc && !(link->Attribute == DW_AT_location && e->TAGentry == DW_TAG_variable))
                continue;
        }
        // The return below skips the loop's own increment. Without this step the next call would
        // give the same entry again and the callers' loops would not end.
        ++cursor;
        relocation = r;
        return unitEntry ? DWInformationList::getUnitEntry(entry) : entry;
    }
    return nullptr;
}

// Goes through the symbol's relocations in .debug_frame, reads the frames of each one's piece and
// returns the first match, or null. A piece that cannot be read or holds no frames is passed over,
// and the search goes on with the next relocation.
CMPosition DWMain::findFde(CMPosition symbol) {
    for (DWRelPos r : relocationsOf(symbol, ".debug_frame")) {
        cm_pollInterrupt();
        CMPosition piece = m_relocations.pieceOf(r);
        if (!piece) continue;
        bool ok;
        // The frames are read here, when a function's frame is first edited.
        ParseScope parsing(*this, piece);
        // The relocation, not the symbol, is what searchCie matches, so a function that is reached
        // through its section symbol is found in the same way.
        CMPosition first = dwarf_cie.createCie(piece, ok);
        if (!ok || !first) continue;
        if (CMPosition fde = dwarf_cie.searchCie(first, r)) return fde;
    }
    return nullptr;
}

// The search itself reads the frame piece, so a call brings the function's frames into the tables
// even when the result is not used.
CMPosition DWMain::prepareFrame(CMPosition symbol) { return symbol ? findFde(symbol) : nullptr; }

// Marks the entries from the given one to the end of its list, along with both address relocations
// of each. Nodes stay linked, so positions held elsewhere remain usable.
uint16_t DWMain::deleteLocationList(CMPosition entry) {
    for (CMPosition p = entry; p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = DWLocationList::at(p);
        l->Status |= DWLOC_DELETED;
        m_relocations.markDeleted(l->Relocation[0]);
        m_relocations.markDeleted(l->Relocation[1]);
        // Tested after the marking, so the closing entry is marked as well. The walk must stop
        // here even if the chain goes on, or entries behind this list would be deleted too.
        if (l->isEndOfList() || !l->Continue) break;
    }
    return 1;
}

// Gives the symbol's name in the form that the debug tables use, which the public-name lookups
// compare with. A name that does not demangle is used as it stands.
std::string DWMain::getSourceName(CMPosition symbol, CMPosition entry) const {
    const char* name = nameOf(symbol);
    const char* demangled = name;
    demangleSymbolName(name, &demangled);
    std::string text = demangled ? demangled : name;
    const DWInformation* e = DWInformationList::at(entry);
    // The first entry of the piece tells whether its names drop the leading underscore. If DWS_P2
    // is set there, _count becomes count, and just one underscore goes, so __count becomes _count.
    // With a null entry nothing can be asked and the underscore stays.
    const DWManager* piece = e ? e->manager() : nullptr;
    const DWInformation* first = piece ? DWInformationList::at(piece->m_entryList) : nullptr;
    if (first && (first->Status & DWS_P2) && !text.empty() && text[0] == '_') text.erase(0, 1);
    return text;
}

// Reports deleted bytes to every entry that findInfoEntry gives for the symbol. Mode 1 removes the
// entry and its public name, while mode 0 lets its size and locations follow the deletion. The
// first entry found is returned, and callers take the unit for the line and frame updates from it;
// null means that the symbol has no description.
CMPosition DWMain::updateInfoForDelete(uint8_t mode, CMPosition piece, CMPosition symbol, uint32_t address,
                                       uint32_t size, int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset,
                                       uint16_t stackMode) {
    CMPosition result = nullptr;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    for (CMPosition entry = findInfoEntry(symbol, cursor, relocation); entry;
         entry = findInfoEntry(symbol, cursor, relocation)) {
        cm_pollInterrupt();
        if (!result) result = entry;
        if (mode == 1) {
            dwarf_info.editDeleteInfo(entry, 1);
            dwarf_pubnames.deletePubnames1(getSourceName(symbol, entry).c_str(), entry);
        } else {
            dwarf_info.updateObjectSize(DW_CHANGE_DELETE, entry, piece, symbol, address, size, stackOffset, stackSize,
                                        rtsOffset, stackMode, relocation);
        }
        CMPosition unit = DWInformationList::getUnitEntry(entry);
        // The unit's own extent changes with the code it holds. The entry found can be the unit
        // itself, when its start address falls on the symbol, and in mode 0 it would then shrink
        // twice without the second condition.
        if (DWInformation* u = DWInformationList::at(unit); u && unit != entry)
            u->updateObjectSize(DW_CHANGE_DELETE, symbol, address, size, stackOffset, stackSize, rtsOffset, stackMode,
                                relocation);
    }
    return result;
}

// The line and frame part of a deletion. Data symbols have neither, so they count as success. A
// function without a frame entry still has its lines updated.
uint16_t DWMain::updateFunctionDelete(uint8_t mode, CMPosition unit, CMPosition symbol, uint32_t address,
                                      uint32_t size, int32_t stackOffset, uint32_t stackSize, uint16_t stackMode) {
    if (!isFunction(OBSymbolList::at(symbol))) return 1;
    updateLine(DW_CHANGE_DELETE, mode, unit, symbol, address, size, 0);
    if (CMPosition fde = findFde(symbol))
        dwarf_fde.deleteFde(mode, fde, address, size, stackOffset, stackSize, stackMode);
    return 1;
}

// Brings the line program in step with a change at an absolute address. For an insertion or a
// deletion, size is the number of bytes and newSize is 0; for DW_CHANGE_SIZE they are the sizes
// before and after. A missing unit, program or start opcode is no error and gives 1, whereas a
// program that cannot be read gives 0.
uint16_t DWMain::updateLine(int kind, uint8_t mode, CMPosition unit, CMPosition symbol, uint32_t address,
                            uint32_t size, uint32_t newSize) {
    if (!symbol) return parameterError("3517", __LINE__, "updateLine");
    if (!unit || m_linesKept) return 1;
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s || (!isFunction(s) && s->type() != STT_SECTION)) return 1;
    // May be replaced by the section symbol in the next call. It is passed on in place of the
    // function's symbol because it is the one that the program's relocations stand against.
    CMPosition lineSymbol = symbol;
    std::vector<DWRelPos> found = relocationsOf(symbol, ".debug_line", &lineSymbol);
    if (found.empty()) return 1;
    DWRelPos r = found.front();
    CMPosition piece = m_relocations.pieceOf(r);
    DWManager* line = dw_managerAt(piece);
    const DWInformation* cu = DWInformationList::at(unit);
    if (!line) return 1;
    // The program is read at its first edit, and the unit's piece goes along for the reading.
    if (!line->isParsed() && !dwarf_line.createLine(piece, cu ? cu->manager() : nullptr)) return 0;
    if (!line->isParsed()) return 1;
    CMPosition start;
    // For a change known just by its piece the walk starts at the first opcode of the piece's
    // first program. For a function it starts at the opcode whose operand the relocation fills.
    if (s->type() == STT_SECTION) {
        const DWLine* program = DWLineList::at(line->m_entryList);
        start = program ? program->DWlnOpcode_pos : nullptr;
    } else {
        start = dwarf_line.searchLine(piece, m_relocations.offsetOf(r), r);
    }
    if (!start) return 1;
    bool dump = cd_checkItem("DW_LIN", 1) || cd_checkItem("DW_LIN", 2);
    if (dump) dwarf_line.dump();
    uint16_t result = dwarf_line_sub.updateLine(kind, mode, lineSymbol, start, address, size, newSize);
    if (cd_checkItem("DW_LIN", 1)) dwarf_line.dump();
    return result;
}

// Adds the line programs that refer to the piece, or to one of the given functions, to the
// caller's vector. What the vector already holds stays and is not added twice, so results can be
// gathered over several calls. It gives 0 when a program cannot be read, and programs added before
// that remain in the vector.
uint16_t DWMain::linePrograms(CMPosition piece, const std::vector<CMPosition>& symbols,
                              std::vector<CMPosition>& programs) {
    std::vector<DWRelPos> found;
    // Asked with the section symbol itself, relocationsOf returns its relocations at all offsets.
    // The loop below therefore has to add just the ones made against function symbols directly.
    if (CMPosition section = dw_model().m_symbols.findSectionSubName(piece))
        found = relocationsOf(section, ".debug_line");
    for (CMPosition symbol : symbols) {
        const OBSymbol* s = OBSymbolList::at(symbol);
        if (!s || !isFunction(s)) continue;
        uint32_t cursor = 0;
        for (DWRelPos p = m_relocations.findSymbolLoc(symbol, ".debug_line", cursor); p;
             p = m_relocations.findSymbolLoc(symbol, ".debug_line", cursor))
            found.push_back(p);
    }
    for (DWRelPos r : found) {
        cm_pollInterrupt();
        CMPosition linePiece = m_relocations.pieceOf(r);
        DWManager* line = dw_managerAt(linePiece);
        if (!line) continue;
        if (!line->isParsed()) {
            // A program is read with the address size of the unit that names it.
            DWManager* info = line->m_infoPiece ? line->m_infoPiece->m_dwarf : nullptr;
            // Without parsed entries the address size is unknown, so the program is left out
            // instead of being read wrongly.
            if (!info || !info->isParsed()) continue;
            if (!dwarf_line.createLine(linePiece, info)) return 0;
            if (!line->isParsed()) continue;
        }
        for (CMPosition p = line->m_entryList; p; p = p->m_next) {
            // Several relocations can lead to the same piece, one for each function for instance,
            // and each of them walks all of its programs again.
            if (std::find(programs.begin(), programs.end(), p) == programs.end()) programs.push_back(p);
            // The flag closes the programs of this piece, even where the chain has further nodes.
            if (!DWLineList::at(p)->continueFlag) break;
        }
    }
    return 1;
}

// ---- the operations ----

uint16_t DWMain::editDelete(CMPosition symbol) {
    if (!symbol) return parameterError("3500", __LINE__, "editDelete");
    Trace t(*this, m_nesting, "editDelete");
    t.symbol(symbol);
    Nested n(m_nesting);
    cm_pollInterrupt();
    if (cd_checkItem("DW_DEL", 1)) dumpDebugInformationTable();
    if (dwarf_info.isEmpty()) return 1;
    // Begun after the test for an empty table, so a link without debug entries starts no edit.
    m_relocations.beginEdit();
    const OBSymbol* s = OBSymbolList::at(symbol);
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    if (CMPosition entry = findInfoEntry(symbol, cursor, relocation)) {
        // The name, the unit and the line update below are still reached through this entry, so
        // the deletion has to leave its node in the list.
        dwarf_info.editDeleteInfo(entry, 0);
        dwarf_pubnames.deletePubnames1(getSourceName(symbol, entry).c_str(), entry);
        // Mode 1 stands for the whole function, hence its start address and full size and no stack
        // change.
        updateFunctionDelete(1, DWInformationList::getUnitEntry(entry), symbol, dw_symbolAddress(symbol),
                             s ? s->m_size : 0, 0, 0, DW_STACK_NONE);
    }
    // The name's pairs in the public names of the symbol's module.
    if (s && s->m_module) {
        uint32_t c = 0;
        DWRelPos r = 0;
        // A new search with its own cursor, after the deletion. A null result is allowed: the
        // entry serves only to settle the underscore of the name.
        CMPosition entry = findInfoEntry(symbol, c, r);
        std::string name = getSourceName(symbol, entry);
        dwarf_pubnames.deletePubnames2(name.c_str(), s->m_module);
    }
    if (cd_checkItem("DW_DEL", 2)) dumpDebugInformationTable();
    return 1;
}

// Removes the description of a symbol with its public name. Unlike editDelete it changes neither
// lines nor frames and leaves the other pairs of that name in the module alone.
uint16_t DWMain::duplicateDelete(CMPosition symbol) {
    if (!symbol) return parameterError("3500", __LINE__, "editDelete");
    Trace t(*this, m_nesting, "duplicateDelete");
    t.symbol(symbol);
    Nested n(m_nesting);
    cm_pollInterrupt();
    const OBSymbol* s = OBSymbolList::at(symbol);
    // Must come before the test for an empty table, so that entries added by the expansion are
    // seen by the search below. A symbol without a piece skips it.
    if (s && s->m_piece && !expandDwarfTable_Duplicate(symbol)) return 0;
    if (cd_checkItem("DW_DUP", 1)) dumpDebugInformationTable();
    if (dwarf_info.isEmpty()) return 1;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    if (CMPosition entry = findInfoEntry(symbol, cursor, relocation)) {
        dwarf_info.at(entry)->deleteEntry(0, entry);
        dwarf_pubnames.deletePubnames1(getSourceName(symbol, entry).c_str(), entry);
    }
    if (cd_checkItem("DW_DUP", 2)) dumpDebugInformationTable();
    return 1;
}

uint16_t DWMain::editRename(CMPosition symbol, const char* newName) {
    if (!symbol) return parameterError("3523", __LINE__, "editRename");
    Trace t(*this, m_nesting, "editRename");
    t.symbol(symbol);
    Nested n(m_nesting);
    cm_pollInterrupt();
    if (dwarf_info.isEmpty()) return 1;
    // The description stays, under the new name: the entries that the symbol
    // begins and their public names.
    if (!newName) return editDelete(symbol);
    const OBSymbol* s = OBSymbolList::at(symbol);
    if (!s) return 1;
    OBSymbol renamed = *s;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    for (CMPosition entry = findInfoEntry(symbol, cursor, relocation); entry;
         entry = findInfoEntry(symbol, cursor, relocation)) {
        cm_pollInterrupt();
        DWInformation* e = DWInformationList::at(entry);
        // Read from the symbol, so the operation has to run while the symbol still carries its old
        // name.
        std::string oldName = getSourceName(symbol, entry);
        // The search can also give entries that merely begin at the same address, such as the
        // unit, whose DW_AT_name is a different one. They keep their name.
        if (e->compareName(oldName.c_str()) != 0) continue;
        // The new name as the unit writes names.
        std::string name = newName;
        const DWInformation* first = DWInformationList::at(e->manager() ? e->manager()->m_entryList : nullptr);
        const char* demangled = name.c_str();
        demangleSymbolName(name.c_str(), &demangled);
        name = demangled ? demangled : newName;
        // Same rule as in getSourceName, so that old and new names have the same form: where the
        // unit drops the underscore, _run is stored as run.
        if (first && (first->Status & DWS_P2) && !name.empty() && name[0] == '_') name.erase(0, 1);
        if (!e->rename(name.c_str())) return 0;
        // The public names may hold either form of the old name, so both the symbol name and the
        // source name are handed over.
        if (!dwarf_pubnames.renamePubnames(entry, nameOf(symbol), newName, name.c_str())) return 0;
    }
    (void)renamed;
    return 1;
}

// With a mode, the deletion also reaches the entries of .debug_info: 1 removes the symbol's
// description, 0 shrinks it. The overload without the mode leaves those entries' sizes alone, so
// dropping the last argument changes what is updated.
uint16_t DWMain::optDelete(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size,
                           uint8_t mode) {
    if (!piece || !symbol || mode > 1) return parameterError("3504", __LINE__, "optDelete");
    Trace t(*this, m_nesting, "optDelete");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    t.value("p_Mode", mode);
    cm_pollInterrupt();
    // An operation called by another one joins the edit that the caller has begun.
    if (m_nesting == 0) m_relocations.beginEdit();
    uint32_t address = pieceAddress(piece) + offset;
    CMPosition entry = updateInfoForDelete(mode, piece, symbol, address, size, 0, 0, 0, DW_STACK_NONE);
    // A symbol without an entry has no unit to look up its lines by. The address ranges and the
    // addends below are updated all the same.
    if (entry) updateFunctionDelete(mode, DWInformationList::getUnitEntry(entry), symbol, address, size, 0, 0, DW_STACK_NONE);
    dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_DELETE, nullptr, piece, subOffset, offset, size, 0);
    // Kept for last. The lookups above recognise a function by an addend equal to its offset, and
    // once the addends are moved they could miss it.
    moveCodeAddresses(0, piece, subOffset, offset, size);
    if (cd_checkItem("DW_ARA", 1)) dwarf_aranges.dump();
    return 1;
}

// For bytes that belong to no known symbol. Lines are found through the section symbol, and no
// frame is changed because there is no function to find it by.
uint16_t DWMain::optDelete(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t size) {
    if (!piece) return parameterError("3519", __LINE__, "optDelete");
    Trace t(*this, m_nesting, "optDelete");
    t.piece(piece);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    cm_pollInterrupt();
    if (m_nesting == 0) m_relocations.beginEdit();
    // Comes first because its result, the unit whose ranges cover the piece, is what the line
    // update needs.
    CMPosition unit = dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_DELETE, nullptr, piece, subOffset, offset, size, 0);
    CMPosition section = dw_model().m_symbols.findSectionSubName(piece);
    if (section) updateLine(DW_CHANGE_DELETE, 0, unit, section, dw_symbolAddress(section) + offset, size, 0);
    moveCodeAddresses(0, piece, subOffset, offset, size);
    return 1;
}

// Like the overload for a piece alone, but the symbol also gives access to the function's frame.
uint16_t DWMain::optDelete(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size) {
    if (!piece || !symbol) return parameterError("3519", __LINE__, "optDelete");
    Trace t(*this, m_nesting, "optDelete");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    cm_pollInterrupt();
    if (m_nesting == 0) m_relocations.beginEdit();
    CMPosition unit = dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_DELETE, nullptr, piece, subOffset, offset, size, 0);
    CMPosition section = dw_model().m_symbols.findSectionSubName(piece);
    uint32_t address = pieceAddress(piece) + offset;
    if (section) updateLine(DW_CHANGE_DELETE, 0, unit, section, address, size, 0);
    // Before the addends move, for the reason that findFde may have to match the function by its
    // addend.
    if (CMPosition fde = findFde(symbol)) dwarf_fde.deleteFde(0, fde, address, size, 0, 0, DW_STACK_NONE);
    moveCodeAddresses(0, piece, subOffset, offset, size);
    return 1;
}

// A deletion of code that also changes the stack. The stack values reach the locations in
// updateInfoForDelete and the frame in updateFunctionDelete; the registers serve the trace alone.
// The mode is 0 throughout, so the function's description stays.
uint16_t DWMain::optDeleteStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset,
                                uint32_t size, const DWRegisterEntry* registers, uint32_t registerCount,
                                int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode) {
    if (!piece || !symbol) return parameterError("3508", __LINE__, "optDelete");
    Trace t(*this, m_nesting, "optDeleteStack");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    t.registers(registers, registerCount);
    cm_pollInterrupt();
    if (m_nesting == 0) m_relocations.beginEdit();
    uint32_t address = pieceAddress(piece) + offset;
    CMPosition entry =
        updateInfoForDelete(0, piece, symbol, address, size, stackOffset, stackSize, rtsOffset, stackMode);
    if (entry)
        updateFunctionDelete(0, DWInformationList::getUnitEntry(entry), symbol, address, size, stackOffset, stackSize,
                             stackMode);
    dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_DELETE, nullptr, piece, subOffset, offset, size, 0);
    moveCodeAddresses(0, piece, subOffset, offset, size);
    if (cd_checkItem("DW_ARA", 1)) dwarf_aranges.dump();
    return 1;
}

// An insertion without effect on the stack: no registers, zero offsets and DW_STACK_NONE.
uint16_t DWMain::optInsert(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t size) {
    if (!piece || !symbol) return parameterError("3521", __LINE__, "optInsert");
    Trace t(*this, m_nesting, "optInsert");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    // Has to stand before the Nested object, since optInsertStack then sees a count above 0 and
    // does not begin the edit itself.
    if (m_nesting == 0) m_relocations.beginEdit();
    Nested n(m_nesting);
    return optInsertStack(piece, symbol, subOffset, offset, size, nullptr, 0, 0, 0, 0, DW_STACK_NONE);
}

// The counterpart of the deletion by piece: ranges first for the unit, then lines through the
// section symbol, then the addends.
uint16_t DWMain::optInsert(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t size) {
    if (!piece) return parameterError("3520", __LINE__, "optInsert");
    Trace t(*this, m_nesting, "optInsert");
    t.piece(piece);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    cm_pollInterrupt();
    if (m_nesting == 0) m_relocations.beginEdit();
    CMPosition unit = dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_INSERT, nullptr, piece, subOffset, offset, size, 0);
    CMPosition section = dw_model().m_symbols.findSectionSubName(piece);
    if (section) updateLine(DW_CHANGE_INSERT, 0, unit, section, dw_symbolAddress(section) + offset, size, 0);
    moveCodeAddresses(1, piece, subOffset, offset, size);
    return 1;
}

// Reports inserted code to the entry, lines and frame of the function, then to the address ranges
// and the addends. The registers go to the frame, which records where they are saved.
uint16_t DWMain::optInsertStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset,
                                uint32_t size, const DWRegisterEntry* registers, uint32_t registerCount,
                                int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset, uint16_t stackMode) {
    if (!piece || !symbol) return parameterError("3505", __LINE__, "optInsertStack");
    Trace t(*this, m_nesting, "optInsertStack");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_Size", size);
    t.registers(registers, registerCount);
    cm_pollInterrupt();
    // Nothing moves for zero bytes. optChangeStack relies on this when the new stack code is
    // empty.
    if (size == 0) return 1;
    if (m_nesting == 0) m_relocations.beginEdit();
    uint32_t address = pieceAddress(piece) + offset;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    if (CMPosition entry = findInfoEntry(symbol, cursor, relocation)) {
        dwarf_info.updateObjectSize(DW_CHANGE_INSERT, entry, piece, symbol, address, size, stackOffset, stackSize,
                                    rtsOffset, stackMode, relocation);
        updateLine(DW_CHANGE_INSERT, 0, DWInformationList::getUnitEntry(entry), symbol, address, size, 0);
        if (CMPosition fde = findFde(symbol))
            dwarf_fde.insertFde(fde, address, size, registers, registerCount, stackSize, stackMode);
    }
    dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_INSERT, nullptr, piece, subOffset, offset, size, 0);
    // Code put in front of a function's first instruction is the function's
    // own: its start, and the end of the function before it, stay where they
    // are, as at the start of a piece.
    const OBSymbol* s = OBSymbolList::at(symbol);
    // For a function at 0x40 in a piece with subOffset 0, code put in at 0x40 gives a start of
    // 0x40, while code put in at 0x48 gives 0. A null symbol entry fails the first test and takes
    // subOffset.
    uint32_t start = isFunction(s) && offsetInPiece(s, symbol) == offset ? offset : subOffset;
    moveCodeAddresses(1, piece, start, offset, size);
    if (cd_checkItem("DW_ARA", 1)) dwarf_aranges.dump();
    return 1;
}

// Turns a change of size into an insertion or a deletion of the difference at the end of the
// shorter form, so that the common first bytes keep their addresses.
uint16_t DWMain::optChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset, uint32_t before,
                           uint32_t after) {
    if (!piece || !symbol) return parameterError("3510", __LINE__, "optChange");
    Trace t(*this, m_nesting, "optChange");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    t.value("p_BeforeSize", before);
    t.value("p_AfterSize", after);
    if (before == after) return 1;
    if (m_nesting == 0) m_relocations.beginEdit();
    Nested n(m_nesting);
    // From 2 to 4 bytes at 0x100, 2 bytes are inserted at 0x102.
    if (after > before) return optInsert(piece, symbol, subOffset, offset + before, after - before);
    // From 4 to 2 bytes at 0x100, 2 bytes are deleted at 0x102. The trailing 0 selects the
    // overload that shrinks the symbol's entries.
    return optDelete(piece, symbol, subOffset, offset + after, before - after, 0);
}

uint16_t DWMain::optChange(CMPosition piece, uint32_t subOffset, uint32_t offset, uint32_t before, uint32_t after) {
    if (!piece) return parameterError("3511", __LINE__, "optChange");
    Trace t(*this, m_nesting, "optChange");
    t.piece(piece);
    t.offsets(piece, subOffset, offset);
    t.value("p_BeforeSize", before);
    t.value("p_AfterSize", after);
    if (before == after) return 1;
    if (m_nesting == 0) m_relocations.beginEdit();
    // Ranges and lines receive both sizes as one change of the same instruction, not as an
    // insertion or a deletion.
    CMPosition unit = dwarf_aranges_sub.updateObjectSize3(DW_CHANGE_SIZE, nullptr, piece, subOffset, offset, before, after);
    CMPosition section = dw_model().m_symbols.findSectionSubName(piece);
    if (section) updateLine(DW_CHANGE_SIZE, 0, unit, section, dw_symbolAddress(section) + offset, before, after);
    // The addends know no change of size, so they get the difference: 2 to 4 bytes at 0x100 means
    // 2 more bytes from 0x102 on.
    if (after > before) moveCodeAddresses(1, piece, subOffset, offset + before, after - before);
    else moveCodeAddresses(0, piece, subOffset, offset + after, before - after);
    return 1;
}

// The variant for a symbol whose tables may still need expanding. Null positions give 1 without a
// message, and the result of the inner operation does not reach the caller.
uint16_t DWMain::optChangeForRel(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t offset,
                                 uint32_t before, uint32_t after) {
    Trace t(*this, m_nesting, "optChangeForRel");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    if (before == after || !piece || !symbol) return 1;
    if (m_nesting == 0) m_relocations.beginEdit();
    Nested n(m_nesting);
    // Done before the test for an empty table, as in duplicateDelete.
    if (!expandDwarfTable_Duplicate(symbol)) return 0;
    if (dwarf_info.isEmpty()) return 1;
    if (after > before) optInsert(piece, symbol, subOffset, offset + before, after - before);
    else optDelete(piece, symbol, subOffset, offset + after, before - after, 0);
    return 1;
}

// No code moves, so there is no edit to begin and no address to adjust: just the locations and the
// frame rules name another register.
uint16_t DWMain::optChangeReg(CMPosition piece, CMPosition symbol, uint32_t before, uint32_t after) {
    if (!piece || !symbol) return parameterError("3509", __LINE__, "optChangeReg");
    Trace t(*this, m_nesting, "optChangeReg");
    t.piece(piece);
    t.symbol(symbol);
    t.value("p_BeforeReg", before);
    t.value("p_AfterReg", after);
    cm_pollInterrupt();
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    CMPosition entry = findInfoEntry(symbol, cursor, relocation);
    if (!entry) return 1;
    dwarf_info.changeRegister(entry, before, after);
    if (CMPosition fde = findFde(symbol)) dwarf_fde.changeRegister(fde, before, after);
    return 1;
}

uint16_t DWMain::optChangeStack(CMPosition piece, CMPosition symbol, uint32_t subOffset, const DWStackChange* change,
                                uint32_t offset, uint32_t rtsOffset, uint16_t stackMode) {
    if (!piece || !symbol || !change) return parameterError("3522", __LINE__, "optChangeStack");
    Trace t(*this, m_nesting, "optChangeStack");
    t.piece(piece);
    t.symbol(symbol);
    t.offsets(piece, subOffset, offset);
    if (t.on) printf("\n  %s\n", "Before");
    t.registers(change->before.registers, change->before.registerCount);
    if (t.on) printf("\n  %s\n", "After");
    t.registers(change->after.registers, change->after.registerCount);
    if (m_nesting == 0) m_relocations.beginEdit();
    Nested n(m_nesting);
    // Mind the letters: a is the state after the change and b the state before it.
    const DWStackDescription& a = change->after;
    const DWStackDescription& b = change->before;
    // The new code goes in before the old code is taken out. With 2 bytes replaced by 4 at offset
    // 0x10, 4 bytes are inserted at 0x10, which pushes the old ones to 0x14, and 2 bytes are
    // deleted there.
    optInsertStack(piece, symbol, subOffset, offset, a.objectSize, a.registers, a.registerCount, a.stackOffset,
                   a.stackSize, rtsOffset, stackMode);
    // The deletion is a second edit over addresses that the insertion has already moved. Under the
    // raised count optDeleteStack does not begin one, so it is done here.
    m_relocations.beginEdit();
    // Both offset and rtsOffset are advanced by the size of the inserted code, because the old
    // code now stands behind it.
    optDeleteStack(piece, symbol, subOffset, offset + a.objectSize, b.objectSize, b.registers, b.registerCount,
                   b.stackOffset, b.stackSize, rtsOffset + a.objectSize, stackMode);
    return 1;
}

// Reaches the entry of the symbol alone; ranges, lines, frames and addends stay as they are. Null
// positions give 1 without a message.
uint16_t DWMain::optOrderChange(CMPosition piece, CMPosition symbol, uint32_t subOffset, uint32_t firstSize,
                                uint32_t secondSize) {
    Trace t(*this, m_nesting, "optOrderChange");
    t.piece(piece);
    t.symbol(symbol);
    if (!piece || !symbol) return 1;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    if (CMPosition entry = findInfoEntry(symbol, cursor, relocation))
        dwarf_info.orderChange(entry, piece, symbol, subOffset, firstSize, secondSize);
    return 1;
}

// A variable's place matters to the address ranges of its unit, so the search asks for the unit
// entry directly. The addresses serve the trace; the ranges are moved by piece and size.
uint16_t DWMain::optMoveVariable(CMPosition symbol, CMPosition beforePiece, uint32_t beforeAddress,
                                 uint32_t beforeSize, CMPosition afterPiece, uint32_t afterAddress,
                                 uint32_t afterSize) {
    if (!symbol || !beforePiece || !afterPiece) return parameterError("3506", __LINE__, "optMoveVariable");
    Trace t(*this, m_nesting, "optMoveVariable");
    t.symbol(symbol);
    t.piece(beforePiece);
    t.value("p_BeforeAddr", beforeAddress);
    t.value("p_BeforeSize", beforeSize);
    t.piece(afterPiece);
    t.value("p_AfterAddr", afterAddress);
    t.value("p_AfterSize", afterSize);
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    CMPosition unit = findInfoEntry(symbol, cursor, relocation, true);
    if (!unit) return 1;
    return dwarf_aranges.moveObject(unit, beforePiece, beforeSize, afterPiece, afterSize);
}

// Moves the range of a data piece when no symbol is known: the first live tuple whose relocation
// stands for a symbol in the old piece is moved, and the search ends there. After the loop, 0
// means that no such tuple exists and comes without a message.
uint16_t DWMain::daMoveObject(CMPosition beforePiece, uint32_t beforeAddress, uint32_t beforeSize,
                              CMPosition afterPiece, uint32_t afterAddress, uint32_t afterSize) {
    if (!beforePiece || !afterPiece) return parameterError("3506", __LINE__, "daMoveObject");
    Trace t(*this, m_nesting, "daMoveObject");
    t.piece(beforePiece);
    t.value("p_BeforeAddr", beforeAddress);
    t.value("p_BeforeSize", beforeSize);
    t.piece(afterPiece);
    t.value("p_AfterAddr", afterAddress);
    t.value("p_AfterSize", afterSize);
    for (CMPosition p = dwarf_aranges_sub.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeTuple* tuple = DWArangeSubList::at(p);
        if ((tuple->Status & DWAR_DELETED) || !tuple->Relo_pos) continue;
        const OBSymbol* s = OBSymbolList::at(m_relocations.symbolOf(tuple->Relo_pos));
        if (!s || s->m_piece.get() != beforePiece) continue;
        dwarf_aranges_sub.moveObject(p, beforePiece, beforeSize, afterPiece, afterSize);
        return 1;
    }
    return 0;
}

// Reports a list of moves to daMoveObject. A move that finds no tuple is not a failure here, so
// the result is 1 in any case.
uint16_t DWMain::daMoveObjectList(const OBDataMoveList& moves) {
    CMPosition previous = nullptr;
    for (const OBDataMoveList::Move& m : moves.moves()) {
        cm_pollInterrupt();
        // Moves within one piece are left out, and of consecutive moves into the same new piece
        // the first one alone is reported.
        if (m.m_newPiece != m.m_oldPiece && m.m_newPiece != previous) {
            const OBSectionSub* old = OBSectionSubList::at(m.m_oldPiece);
            // A recorded size of 0 stands for the whole old piece.
            uint32_t size = m.m_size ? m.m_size : old ? old->m_size : 0;
            daMoveObject(m.m_oldPiece, 0, size, m.m_newPiece, 0, size);
        }
        previous = m.m_newPiece;
    }
    return 1;
}

// A function changes its piece, its size or both. A change of size is applied at the function's
// end to its entry, lines and frame, and then the unit's range is moved from the old piece to the
// new one.
uint16_t DWMain::optMoveProgram(CMPosition symbol, CMPosition beforePiece, uint32_t beforeAddress,
                                uint32_t beforeSize, CMPosition afterPiece, uint32_t afterAddress,
                                uint32_t afterSize) {
    if (!symbol || !beforePiece || !afterPiece) return parameterError("3514", __LINE__, "optMoveProgram");
    Trace t(*this, m_nesting, "optMoveProgram");
    t.symbol(symbol);
    t.piece(beforePiece);
    t.value("p_BeforeAddr", beforeAddress);
    t.value("p_BeforeSize", beforeSize);
    t.piece(afterPiece);
    t.value("p_AfterAddr", afterAddress);
    t.value("p_AfterSize", afterSize);
    if (beforePiece == afterPiece && beforeSize == afterSize) return 1;
    uint32_t cursor = 0;
    DWRelPos relocation = 0;
    CMPosition entry = findInfoEntry(symbol, cursor, relocation);
    if (!entry) return 1;
    CMPosition unit = DWInformationList::getUnitEntry(entry);
    m_relocations.beginEdit();
    if (beforeSize != afterSize) {
        int kind = afterSize > beforeSize ? DW_CHANGE_INSERT : DW_CHANGE_DELETE;
        // An offset in the piece, at the end of the shorter form. From 0x20 with size 0x10 to size
        // 0x18, 8 bytes are inserted at 0x30; from size 0x10 to 0xC at 0x20, 4 bytes are deleted
        // at 0x2C.
        uint32_t at = kind == DW_CHANGE_INSERT ? beforeAddress + beforeSize : afterAddress + afterSize;
        uint32_t difference = kind == DW_CHANGE_INSERT ? afterSize - beforeSize : beforeSize - afterSize;
        dwarf_info.updateFuncSize(entry, symbol, afterSize);
        // The line update takes absolute addresses, so the base of the new piece is added.
        updateLine(kind, 0, unit, symbol, at + pieceAddress(afterPiece), difference, 0);
        if (CMPosition fde = findFde(symbol)) dwarf_fde.updateFunctionSize(kind == DW_CHANGE_INSERT, fde, difference);
    }
    if (cd_checkItem("DW_ARA", 1)) dwarf_aranges.dump();
    dwarf_aranges.moveObject(unit, beforePiece, beforeSize, afterPiece, afterSize);
    if (cd_checkItem("DW_ARA", 1)) dwarf_aranges.dump();
    return 1;
}

// Works on the relocations alone, so it needs no entry in .debug_info and takes effect for symbols
// without a description too.
uint16_t DWMain::optUpdateEquRel(CMPosition symbol, int32_t before, int32_t after) {
    if (!symbol) return parameterError("3524", __LINE__, "optUpdateEquRel");
    Trace t(*this, m_nesting, "optUpdateEquRel");
    t.symbol(symbol);
    return m_relocations.updateEquRel(symbol, before, after);
}

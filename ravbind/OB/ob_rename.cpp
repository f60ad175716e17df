// Renaming of symbols and sections.  A symbol keeps its record and position; only
// its name changes, in the symbol record and in the hashes that find it by name.
// A section renamed everywhere keeps its place in the section list; one renamed
// for a single module gives that module's pieces a section of their own.
#include "OB/ob_rename.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "IO/io_file.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"
#include "OB/ob_iop.h"

namespace {
// Renaming runs in two steps: the hash entries of the old name are walked and the matching
// positions collected, then renameAll moves those entries to the new name, so no chain is walked
// while it changes. Symbols with status bit 1 or 8 set are passed over. The new name enters a
// string table once and the renamed records share its offset, with status bit 2 as their rename
// mark. A section renamed for one module also has its pieces moved to a new section, and sizes,
// owners and attributes must follow them.
bool live(const OBSymbol& s) { return (s.m_status & 9) == 0; }

// The optimization information of each module follows the rename, so that
// the optimizer finds the renamed symbols and pieces by their new names.
void renameInformation(const std::vector<CMPosition>& modules, const char* oldName, const char* newName,
                       uint32_t kind) {
    // A module with several renamed symbols or pieces is reported once, in order of first
    // appearance: for {A, B, A, null} the hook runs for A and then B. Without a rename hook the
    // walk has no effect.
    std::vector<CMPosition> done;
    for (CMPosition m : modules) {
        if (!m || std::find(done.begin(), done.end(), m) != done.end()) continue;
        done.push_back(m);
        if (ob_optimizerHooks().rename) ob_optimizerHooks().rename(m, oldName, newName, kind);
    }
}

// Repeated modules stay in the result, since renameInformation passes over them.
std::vector<CMPosition> symbolModules(const std::vector<CMPosition>& symbols) {
    std::vector<CMPosition> modules;
    for (CMPosition p : symbols)
        if (const OBSymbol* s = OBSymbolList::at(p)) modules.push_back(s->m_module);
    return modules;
}

// Gives one entry per piece of the section as it stands now, so after a move it must be asked of
// the section that received the pieces.
std::vector<CMPosition> pieceModules(const OBSection& section) {
    std::vector<CMPosition> modules;
    for (CMPosition p = section.m_pieces.getHeadPosition(); p; p = p->m_next)
        modules.push_back(static_cast<const OBSectionSub*>(p->m_data)->m_module);
    return modules;
}
// An absolute symbol counts as a definition here, while a common symbol does not and so never
// makes a rename a duplicate.
bool liveDefinition(const OBSymbol& s) {
    return live(s) && s.m_sectionIndex != SHN_UNDEF && s.m_sectionIndex != SHN_COMMON;
}

const OBModule* moduleOf(const OBSymbol& s) { return OBModuleList::at(s.m_module); }

// A null module name means no restriction. With a name given, a symbol whose module cannot be
// found does not match.
bool inModule(const OBSymbol& s, const char* module) {
    if (!module) return true;
    const OBModule* m = moduleOf(s);
    return m && ob_isNamedModule(*m, module);
}

// Moves the entry of a position from the old name to the new one in a hash.
bool moveHashName(OBSymbolHash* hash, const char* oldName, uint32_t newName, CMPosition position) {
    // No entry to remove under the old name counts as success, because renameAll tries hash 0 for
    // every position although a symbol need not be there. Only a failed insertion of the new name
    // gives false.
    if (!hash || !hash->removeSymbol(oldName, position)) return true;
    return static_cast<bool>(hash->setSymbol(newName, position));
}

// Gives the symbols at the positions the new name in the hash of kind (and in the
// hash of the other symbols, should one be there too), with the rename mark on them and their modules.
bool renameAll(OBSymbolList& list, int kind, const std::vector<CMPosition>& positions, const char* oldName,
               uint32_t newName) {
    // The positions must belong to existing symbols, as the record is used without a check. Both
    // hashes are moved before m_name changes.
    for (CMPosition p : positions) {
        cm_pollInterrupt();
        if (!moveHashName(list.getHash(kind), oldName, newName, p)) return false;
        if (!moveHashName(list.getHash(0), oldName, newName, p)) return false;
        OBSymbol* s = OBSymbolList::at(p);
        s->m_name = newName;
        s->m_status |= 2;
        if (OBModule* m = OBModuleList::at(s->m_module)) m->m_editStatus |= 2;
    }
    return true;
}

// The section symbols of a name (of the module only, when one is given).
std::vector<CMPosition> sectionSymbols(const OBSymbolList& list, const char* name, const char* module) {
    std::vector<CMPosition> out;
    for (OBSymbolHashSub e = list.findSymbol(3, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && live(*s) && inModule(*s, module)) out.push_back(e.position());
    }
    return out;
}

bool renameSectionSymbols(OBLinkModel& model, const char* oldName, const char* newName, const char* module) {
    OBSymbolList& list = model.m_symbols;
    std::vector<CMPosition> found = sectionSymbols(list, oldName, module);
    // A section may have no section symbols, so finding none is success, and the string table does
    // not grow for it.
    if (found.empty()) return true;
    int64_t offset = list.names() ? list.names()->addString(newName) : -1;
    if (offset < 0) return false;
    return renameAll(list, 3, found, oldName, static_cast<uint32_t>(offset));
}

void moveSectionSub(OBSection& from, OBSection& to, const char* module) {
    // The positions are collected first because removeAt takes the list node away, and the walk
    // could not go on from its m_next. The piece itself survives and gets a new node at the tail
    // of the other list, so moved pieces keep their order among themselves.
    std::vector<CMPosition> moved;
    for (CMPosition p = from.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
        const OBModule* m = OBModuleList::at(piece->m_module);
        if (!module || (m && ob_isNamedModule(*m, module))) moved.push_back(p);
    }
    for (CMPosition p : moved) {
        OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
        from.m_pieces.removeAt(p);
        from.subSize(piece->m_size);
        // m_objectSize counts type 1 pieces only, and the comparison keeps it from dropping below
        // zero. With type 1 pieces of 0x10 bytes from module a and 0x20 from b, a move for b
        // leaves 0x10 here and gives the target 0x20.
        if (piece->m_type == 1 && from.m_objectSize >= piece->m_size) from.m_objectSize -= piece->m_size;
        to.m_pieces.addTail(piece);
        to.addSize(piece->m_size);
        if (piece->m_type == 1) to.m_objectSize += piece->m_size;
        // The owner must change with the list: relocation solving takes section-relative offsets
        // from the address of m_owner.
        piece->m_owner = &to;
    }
}

// A section's type and attribute from the pieces it holds now.
void adjustAttribute(OBSection& s) {
    // Attributes are united and the largest alignment wins: pieces with attributes 2 and 4 and
    // alignments 4 and 1 give 6 and 4. The section becomes type 1 only if a piece of another type
    // than 8 has a size above 0, so empty pieces leave it at type 8.
    uint32_t attribute = 0, align = 0;
    bool contents = false;
    for (CMPosition p = s.m_pieces.getHeadPosition(); p; p = p->m_next) {
        const OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
        attribute |= piece->m_attribute;
        if (piece->m_align > align) align = piece->m_align;
        if (piece->m_type != 8 && piece->m_size != 0) contents = true;
    }
    s.m_attribute = attribute;
    s.m_align = align;
    s.m_type = contents ? 1 : 8;
}

// Callers pass a section whose pieces are gone or were never there. The pointer is dead
// afterwards.
void removeSection(OBSectionList& sections, OBSection* s) {
    CMPosition p = sections.m_sections.find(s);
    if (p) sections.m_sections.removeAt(p);
    delete s;
}
}  // namespace

bool ob_isNamedModule(const OBModule& module, const char* name) {
    if (!name) return false;
    // The full module name must match exactly; the comparisons after it drop the directory and
    // ignore case, so an input lib/Main.obj answers to main.obj.
    if (module.compare(name) == 0) return true;
    CMString directory, base, extension;
    splitFileName(module.m_fileName.isEmpty() ? module.m_name : module.m_fileName, directory, base, extension);
    if ((base + extension).compareNoCase(name) == 0) return true;
    // The module name gets the same treatment as the file name, so an item may name either of them
    // when the two differ.
    splitFileName(module.m_name, directory, base, extension);
    return (base + extension).compareNoCase(name) == 0;
}

// Applies the same filters as ob_renameSymbol without a module, so true means that such a rename
// finds at least one symbol.
bool ob_hasRenamableSymbol(const OBLinkModel& model, const char* name) {
    for (OBSymbolHashSub e = model.m_symbols.findSymbol(1, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && live(*s) && !ob_isBoundInSameInput(*s)) return true;
    }
    return false;
}

bool ob_isRenameTargetDefined(const OBLinkModel& model, const char* oldName, const char* newName, const char* module) {
    bool oldDefined = false;
    for (OBSymbolHashSub e = model.m_symbols.findSymbol(1, oldName); e && !oldDefined; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        oldDefined = s && liveDefinition(*s) && inModule(*s, module);
    }
    // With only references under the old name, the rename adds no definition and cannot make a
    // duplicate.
    if (!oldDefined) return true;
    for (OBSymbolHashSub e = model.m_symbols.findSymbol(1, newName); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        // The new name is looked up in all modules, even when the old one was limited to one,
        // because non-local definitions clash across inputs. Weak ones count too; local ones do
        // not.
        if (s && liveDefinition(*s) && s->binding() != STB_LOCAL) return false;
    }
    return true;
}

bool ob_renameSymbol(OBLinkModel& model, const char* oldName, const char* newName, const char* module) {
    if (!oldName || !newName) {
        CMMessage::instance().internalError("7595", "OB/ob_rename", __LINE__, "Illegal parameter", "renameSymbol()");
        return false;
    }
    // Equal names are refused without a message, before any hash or mark is touched.
    if (strcmp(oldName, newName) == 0) return false;
    OBSymbolList& list = model.m_symbols;
    std::vector<CMPosition> found;
    for (OBSymbolHashSub e = list.findSymbol(1, oldName); e; e = e.next()) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (!s || !live(*s) || !inModule(*s, module) || ob_isBoundInSameInput(*s)) continue;
        found.push_back(e.position());
    }
    if (found.empty()) {
        CMMessage::instance().putMessage(2132, oldName, "rename");
        return false;
    }
    int64_t offset = list.names() ? list.names()->addString(newName) : -1;
    if (offset < 0) return false;
    // The debug descriptions are found by the old name's relocations: they
    // take the new name before the symbols do.
    for (CMPosition p : found) dw_main().editRename(p, newName);
    if (!renameAll(list, 1, found, oldName, static_cast<uint32_t>(offset))) return false;
    // The positions are still valid after renameAll, as only names changed, so the modules can be
    // read from them now.
    renameInformation(symbolModules(found), oldName, newName, IOP_REN_SYMBOL);
    return true;
}

bool ob_renameSection(OBLinkModel& model, const char* oldName, const char* newName, const char* module) {
    CMMessage& msg = CMMessage::instance();
    OBSectionList& sections = model.m_sections;
    OBSection* source = OBSectionList::at(sections.findListNoAster(oldName));
    if (!source) {
        msg.putMessage(2132, oldName, "rename");
        return false;
    }
    // Section names have a string table of their own; renameSectionSymbols adds the name again to
    // that of the symbols, and the two offsets are not interchangeable.
    int64_t name = model.m_sectionNames.addString(newName);
    if (name < 0) return false;
    uint32_t offset = static_cast<uint32_t>(name);
    // Without a module no piece moves: the section and its pieces take the same name offset and
    // mark, and sizes and attributes stay valid.
    if (!module) {
        source->m_name = offset;
        source->m_status = static_cast<int8_t>(source->m_status | 2);
        for (CMPosition p = source->m_pieces.getHeadPosition(); p; p = p->m_next) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
            piece->m_name = offset;
            piece->m_status = static_cast<int8_t>(piece->m_status | 2);
        }
        if (!renameSectionSymbols(model, oldName, newName, nullptr)) return false;
        renameInformation(pieceModules(*source), oldName, newName, IOP_REN_SECTION);
        return true;
    }
    OBSectionInfo info;
    info.m_name = offset;
    info.m_type = source->m_type;
    info.m_attribute = source->m_attribute | 2;
    info.m_align = source->m_align;
    info.m_address = source->m_address;
    info.m_absolute = source->m_absolute;
    CMPosition made = sections.create(info, nullptr);
    if (!made) return false;
    OBSection* target = OBSectionList::at(made);
    // The sizes start from 0 because moveSectionSub adds those of the pieces as they arrive.
    target->m_size = 0;
    target->m_objectSize = 0;
    moveSectionSub(*source, *target, module);
    for (CMPosition p = target->m_pieces.getHeadPosition(); p; p = p->m_next) {
        OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
        piece->m_name = offset;
        piece->m_status = static_cast<int8_t>(piece->m_status | 2);
    }
    // The module had no piece in the section, so the empty target goes and the source is
    // unchanged. The result is still true, with 2132 as the only sign.
    if (target->m_pieces.isEmpty()) {
        removeSection(sections, target);
        msg.putMessage(2132, oldName, "rename");
        return true;
    }
    if (!renameSectionSymbols(model, oldName, newName, module)) {
        // The pieces go back where they came from before the section goes.
        moveSectionSub(*target, *source, nullptr);
        // The moved pieces already carry the new name offset and need the source's name back.
        // Setting it on all pieces does no harm to those that never left.
        for (CMPosition p = source->m_pieces.getHeadPosition(); p; p = p->m_next)
            static_cast<OBSectionSub*>(p->m_data)->m_name = source->m_name;
        removeSection(sections, target);
        return false;
    }
    // Only the target's pieces are asked, so modules that stay in the old section are not told of
    // a rename.
    renameInformation(pieceModules(*target), oldName, newName, IOP_REN_SECTION);
    // A source left without pieces is deleted and must not be used below; otherwise its
    // attributes, alignment and type are worked out again without the pieces that left.
    if (source->m_pieces.isEmpty()) removeSection(sections, source);
    else adjustAttribute(*source);
    adjustAttribute(*target);
    return true;
}

bool ob_renameSectionSymbolOneModule(OBLinkModel& model, const char* oldName, const char* newName,
                                     CMPosition module) {
    OBSymbolList& list = model.m_symbols;
    std::vector<CMPosition> found;
    for (OBSymbolHashSub e = list.findSymbol(3, oldName); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        // The module is compared by position and not by name, so another module of the same name
        // keeps its section symbol.
        if (s && live(*s) && s->m_module == module) found.push_back(e.position());
    }
    // The module's pieces of the section take the new name with or without
    // section symbols.
    renameInformation({module}, oldName, newName, IOP_REN_SECTION);
    if (found.empty()) return true;
    int64_t offset = list.names() ? list.names()->addString(newName) : -1;
    if (offset < 0) return false;
    return renameAll(list, 3, found, oldName, static_cast<uint32_t>(offset));
}

bool ob_renameDobj(OBSymbolList& list, const char* oldName, const char* newName) {
    if (!oldName || !newName || strcmp(oldName, newName) == 0) return false;
    std::vector<CMPosition> found;
    for (OBSymbolHashSub e = list.findSymbol(1, oldName); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        // Only STB_GLOBAL binding qualifies, so weak symbols of the old name keep it.
        if (s && live(*s) && s->binding() == STB_GLOBAL) found.push_back(e.position());
    }
    if (found.empty()) return false;
    int64_t offset = list.names() ? list.names()->addString(newName) : -1;
    if (offset < 0) return false;
    return renameAll(list, 1, found, oldName, static_cast<uint32_t>(offset));
}

// The cross-reference list of the linkage list: input module by input module, every
// global and weak symbol the module defines with its address and every place that
// refers to it.  A place is the field of a relocation that names the symbol, or,
// when that field is a literal word that code loads PC-relatively, the loading
// instructions the literal-reference tracer found; PC-relative branches into a
// module that need no relocation are found by the tracer too.
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect_ul.h"
#include "platform/fs.h"

namespace {

// One relocation term as the link bound it: the symbol it names (the definition
// when the link bound a reference), the piece and module of the field and the
// field's offset in the piece.
struct CapturedTerm {
    const OBSymbol* m_symbol = nullptr;
    const OBSectionSub* m_piece = nullptr;
    const OBModule* m_module = nullptr;
    uint32_t m_offset = 0;
};
// The captured terms and groups hold plain pointers to symbols, pieces and modules of the link
// model, so they are of use only while that model lives; ob_clearCapturedRelocations drops them.
std::vector<CapturedTerm> g_captured;
// Tells a capture that found or wanted nothing from one that never ran. createXrefModel captures
// by itself only while this is false.
bool g_captureTaken = false;
// One group for each relocation, with all its terms, even those that name no symbol; g_captured
// holds only the terms that do name one.
std::vector<OBMapManage::XrefGroup> g_groups;

// A run without a form command counts as absolute output.
int currentForm() {
    CDCommand* form = getCommandByID(CD_CMD_FORM);
    return form ? static_cast<CDFormCommand*>(form)->m_form : CD_FORM_ABSOLUTE;
}

// Follows a single link from a bound reference to its definition. References are looked up by
// symbol pointer, so captured terms and optimizer calls both pass through here before they are
// matched with the list's symbols. Null stays null.
const OBSymbol* definitionOf(const OBSymbol* s) {
    if (s && s->m_linkStatus == 1 && s->m_link) return OBSymbolList::at(s->m_link);
    return s;
}

// The file name without its directory and extension.
std::string baseName(const std::string& path) {
    std::string name = Plat_BaseName(path);
    size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot is no extension: a.b.obj gives a.b, and .obj
    // stays as it is.
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

std::string format(const char* pattern, uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, pattern, value);
    return text;
}
}  // namespace

const std::vector<OBMapManage::XrefGroup>& OBMapManage::capturedGroups() { return g_groups; }

// Replaces any earlier capture. The flag is set before the test for a wanted list, so a run that
// needs no references ends with empty lists and still counts as captured; createXrefModel then
// does not read the relocations again at a later stage.
void OBMapManage::captureRelocations(const OBLinkModel&, const OBRelocationList& relocations) {
    g_captured.clear();
    g_groups.clear();
    g_captureTaken = true;
    if (!wantsReferences()) return;
    for (uint32_t i = 0; i < relocations.getCount(); ++i) {
        cm_pollInterrupt();
        const OBRelocation r = relocations.get(i);
        const uint32_t count = r.termCount();
        CapturedTerm term;
        term.m_piece = OBSectionSubList::at(r.piece());
        term.m_module = OBModuleList::at(r.module());
        term.m_offset = r.offset();
        // m_more says that another term of the same relocation follows. With the marks 1, 1, 0
        // this stops at term 2, whose type becomes the type of the group.
        uint32_t last = 0;
        while (last + 1 < count && r.term(last).m_more) ++last;
        XrefGroup group;
        group.m_piece = term.m_piece;
        group.m_offset = term.m_offset;
        group.m_type = r.term(last).m_type;
        for (uint32_t k = 0; k < count; ++k) {
            const OBRelocationTerm t = r.term(k);
            term.m_symbol = definitionOf(OBSymbolList::at(t.m_symbol));
            // A relocation with several symbols gives one captured term for each, all with the
            // same piece and offset, so each of the symbols gets its own reference to the field.
            if (term.m_symbol) g_captured.push_back(term);
            group.m_terms.push_back({t.m_type, t.m_addend, term.m_symbol});
            if (!t.m_more) break;
        }
        g_groups.push_back(std::move(group));
    }
}

// True for either use of the references: a msg_unused command that is stored and not negated, or a
// stored list command whose show set has the cross-reference part.
bool OBMapManage::wantsReferences() {
    CDCommand* unused = getCommandByID(CD_CMD_MSG_UNUSED);
    if (unused && unused->m_stored == 1 && !unused->m_negated) return true;
    CDCommand* list = getCommandByID(CD_CMD_LIST);
    return list && list->m_stored && (showSet() & SHOW_XREFERENCE);
}

// The three models build on each other and must be made in this order. The tracer has to run
// before the test below, because a symbol reached only by PC-relative branches has no reference
// until addBranchReference adds it, and would be reported as unused. Local and deleted symbols
// never come up here, as createXrefModel puts them in no module's list.
int OBMapManage::notifyUnusedSymbols() {
    if (!createSectionList() || !createSymbolList() || !createXrefModel()) return 0;
    runTracer();
    for (const XrefModule& entry : m_xrefModules) {
        for (const MapSymbol* symbol : entry.m_symbols) {
            cm_pollInterrupt();
            // An entry point is used by starting the program.
            if (!symbol->m_references.empty() || symbol->m_symbol->type() == STT_ENTRY_POINT) continue;
            CMMessage::instance().putMessage(400, entry.m_fileName.c_str(), symbol->m_name.c_str());
        }
    }
    return 1;
}

// Drops the optimizer's calls along with the captured relocations, since both point into the model
// that is going away. With the flag cleared, the next createXrefModel can capture afresh.
void ob_clearCapturedRelocations() {
    OBMapManage::callReferences().clear();
    g_captured.clear();
    g_groups.clear();
    g_captureTaken = false;
}

// Needs m_symbols filled by createSymbolList. Modules come first, then the symbols that join them,
// then the references, which are attached only to symbols that have a record by then. Fails only
// when a symbol's module is not in the module list. It appends to the members without clearing
// them, so it is meant to run once on an object.
bool OBMapManage::createXrefModel() {
    int form = currentForm();
    m_relocatable = form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ;
    // The second module list: one entry per input module in load order; the
    // members of one library load share the unit number of the first.
    std::map<const OBModule*, size_t> entryOf;
    const OBModule* previous = nullptr;
    int loads = -1;
    for (CMPosition p = m_model.m_modules.m_modules.getHeadPosition(); p; p = p->m_next) {
        const OBModule* m = OBModuleList::at(p);
        if (!m) continue;
        XrefModule entry;
        entry.m_module = m;
        entry.m_fileName = m->m_fileName.c_str();
        bool library = m->m_fileType == FT_LIB;
        // Only neighbours in load order share a load. For a.obj, two modules of library L, b.obj
        // and one more module of L, the units are 1, 2, 2, 3, 4 and the loads -1, 0, 0, -1, 1.
        bool sameLoad = library && previous && previous->m_fileType == FT_LIB &&
                        strcmp(previous->m_libraryFileName.c_str(), m->m_libraryFileName.c_str()) == 0;
        if (library && !sameLoad) ++loads;
        entry.m_load = library ? loads : -1;
        entry.m_unit = sameLoad ? m_xrefModules.back().m_unit : (m_xrefModules.empty() ? 1 : m_xrefModules.back().m_unit + 1);
        entryOf[m] = m_xrefModules.size();
        m_xrefModules.push_back(entry);
        previous = m;
    }
    // Each global or weak symbol joins its module's entry, in runs by output
    // section: inside a run by address (an equal one after the others), a new run
    // after the last run whose last symbol is not above it.
    std::map<const OBSymbol*, MapSymbol*> recordOf;
    for (MapSymbol* symbol : m_symbols) {
        cm_pollInterrupt();
        // Without a record in recordOf, references to such a symbol are dropped further down.
        if (symbol->m_symbol->m_status & 8) continue;  // deleted by the optimizer
        recordOf[symbol->m_symbol] = symbol;
        // A local symbol is skipped only after it has its record, so it still collects references,
        // and literal words that name it can be matched by addTracedReference, though no module
        // lists it.
        if (symbol->m_binding == 1) continue;
        auto found = entryOf.find(OBModuleList::at(symbol->m_symbol->m_module));
        if (found == entryOf.end()) {
            CMMessage::instance().internalError("7810", "OB/ob_map", __LINE__, "Illegal pointer", "relateModuleSymbol()");
            return false;
        }
        std::vector<MapSymbol*>& list = m_xrefModules[found->second].m_symbols;
        const OBSection* section = OBSymbolList::getSection(*symbol->m_symbol);
        auto sectionOf = [](const MapSymbol* s) { return OBSymbolList::getSection(*s->m_symbol); };
        size_t at = list.size();
        bool runFound = false;
        // Looks from the back for the section's run. With the values 0x10, 0x30, 0x50 in it, a new
        // 0x30 steps back over 0x50 only and goes in at index 2, behind the equal one.
        for (size_t i = list.size(); i-- > 0;) {
            if (sectionOf(list[i]) != section) continue;
            runFound = true;
            // Back from the run's last symbol over the greater ones.
            size_t k = i + 1;
            while (k > 0 && sectionOf(list[k - 1]) == section && list[k - 1]->m_value > symbol->m_value) --k;
            at = k;
            break;
        }
        if (!runFound) {
            // Index 0 stands when every run ends above the new symbol. With the runs 0x10, 0x20
            // and 0x40, 0x60, a symbol 0x30 of a third section goes between them, at index 2, and
            // 0x05 goes to the front. Testing run ends only keeps a new run from splitting an old
            // one, which would print a section heading twice.
            at = 0;
            for (size_t i = list.size(); i-- > 0;) {
                bool runEnd = i + 1 == list.size() || sectionOf(list[i + 1]) != sectionOf(list[i]);
                if (runEnd && list[i]->m_value <= symbol->m_value) {
                    at = i + 1;
                    break;
                }
            }
        }
        list.insert(list.begin() + static_cast<long>(at), symbol);
    }
    // The relocation list, from the relocations as the link bound them.
    if (!g_captureTaken) {
        // No capture was taken earlier in the job, so the relocations of the main frame are read
        // as they stand now. Without a frame or relocations the list simply has no such
        // references.
        CMMainFrame* frame = CMMainFrame::instance();
        if (frame && frame->m_programRelocations) captureRelocations(m_model, *frame->m_programRelocations);
    }
    for (const CapturedTerm& term : g_captured) {
        cm_pollInterrupt();
        auto record = recordOf.find(term.m_symbol);
        if (record == recordOf.end()) continue;
        MapReference reference;
        reference.m_module = term.m_module;
        reference.m_piece = term.m_piece;
        // Absolute output: the field's address; relocatable output: its offset in
        // the piece (the group offset is added when it is printed).
        bool absolute = !m_relocatable || (term.m_piece && term.m_piece->m_absolute);
        // For a piece at 0x1000 and a field at offset 0x24 this gives 0x1024 in absolute output
        // and 0x24 in relocatable output.
        reference.m_location = absolute && term.m_piece ? term.m_piece->m_address + term.m_offset : term.m_offset;
        XrefRelocation entry;
        entry.m_symbol = record->second;
        // The size before the push is the index of the reference about to be added. An index is
        // kept and not a pointer, because the vector may move when calls and branches are appended
        // later; as references are only appended, the index stays right.
        entry.m_reference = record->second->m_references.size();
        entry.m_piece = term.m_piece;
        entry.m_location = reference.m_location;
        record->second->m_references.push_back(reference);
        m_xrefRelocations.push_back(entry);
    }
    // The calls the optimizer made PC-relative: they need no relocation, so
    // only the optimizer can tell what they call.
    for (const CallReference& call : callReferences()) {
        cm_pollInterrupt();
        const OBSymbol* callee = call.m_symbol ? definitionOf(OBSymbolList::at(call.m_symbol)) : nullptr;
        const OBSectionSub* piece = OBSectionSubList::at(call.m_piece);
        auto record = recordOf.find(callee);
        if (!piece || record == recordOf.end()) continue;
        MapReference reference;
        reference.m_module = OBModuleList::at(piece->m_module);
        reference.m_piece = piece;
        reference.m_location = m_relocatable && !piece->m_absolute ? call.m_offset : call.m_offset + piece->m_address;
        // No entry goes into m_xrefRelocations, as there is no literal word to trace. m_traced
        // stays empty, and addBranchReference uses that to recognize the call when the tracer
        // meets it again.
        record->second->m_references.push_back(reference);
    }
    // The section symbols of program sections, per module.
    for (CMPosition p = m_model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        const OBSymbol* s = OBSymbolList::at(p);
        // ELF reserves the section indexes from 0xFF00 up for special uses such as absolute
        // symbols, so they name no output section.
        if (!s || s->type() != STT_SECTION || s->m_sectionKind != 0 || s->m_sectionIndex == SHN_UNDEF ||
            s->m_sectionIndex >= 0xFF00)
            continue;
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        if (!piece || !piece->m_owner) continue;
        XrefSection section;
        section.m_module = OBModuleList::at(s->m_module);
        section.m_section = piece->m_owner;
        m_xrefSections.push_back(section);
    }
    return true;
}

// Works on the entries createXrefModel made and must follow it. The literal's address is first
// brought to the form those entries use: in relocatable output, 0x2010 in a piece at 0x2000
// becomes 0x10. The first entry that matches takes the instruction; without a match nothing is
// added.
void OBMapManage::addTracedReference(const OBSectionSub* piece, uint32_t offset, uint32_t literal) {
    if (!piece) return;
    uint32_t location = m_relocatable && !piece->m_absolute ? literal - piece->m_address : literal;
    for (const XrefRelocation& r : m_xrefRelocations) {
        // In absolute output the literal may lie in another piece of the same output section, so
        // only the section is compared.
        if (r.m_location != location || !r.m_piece || r.m_piece->m_owner != piece->m_owner) continue;
        // Relocatable locations are offsets that start again in each piece, so the same number can
        // occur in several; the piece itself must match too.
        if (m_relocatable && r.m_piece != piece) continue;
        MapReference traced;
        traced.m_module = OBModuleList::at(piece->m_module);
        traced.m_piece = piece;
        traced.m_location = m_relocatable && !piece->m_absolute ? offset : offset + piece->m_address;
        r.m_symbol->m_references[r.m_reference].m_traced.push_back(traced);
        return;
    }
}

// One list shared by the whole process. It outlives any OBMapManage object and is emptied by
// ob_clearCapturedRelocations.
std::vector<OBMapManage::CallReference>& OBMapManage::callReferences() {
    static std::vector<CallReference> calls;
    return calls;
}

bool OBMapManage::addCallReference(CMPosition piece, uint32_t offset, CMPosition symbol) {
    // A call without a symbol is nothing to record, not a failure.
    if (!symbol) return true;
    try {
        callReferences().push_back(CallReference{piece, offset, symbol});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Looks only among the global and weak symbols of the piece's own module, and only an exact
// address counts: a branch into the middle of a function adds nothing. The first symbol found at
// the target takes the reference. Needs the module lists of createXrefModel.
void OBMapManage::addBranchReference(const OBSectionSub* piece, uint32_t offset, uint32_t target) {
    if (!piece) return;
    const OBModule* module = OBModuleList::at(piece->m_module);
    for (XrefModule& entry : m_xrefModules) {
        if (entry.m_module != module) continue;
        bool seen = false;
        for (MapSymbol* symbol : entry.m_symbols) {
            const OBSectionSub* home = OBSectionSubList::at(symbol->m_symbol->m_piece);
            if (home != piece) {
                // The symbols of one piece are taken to lie together in the list, so the first
                // symbol of another piece after them ends the search.
                if (seen) break;
                continue;
            }
            seen = true;
            if (symbol->m_value != target) continue;
            MapReference reference;
            reference.m_module = module;
            reference.m_piece = piece;
            reference.m_location = m_relocatable && !piece->m_absolute ? offset : offset + piece->m_address;
            // A call the optimizer reported already.
            for (const MapReference& known : symbol->m_references)
                if (known.m_piece == piece && known.m_location == reference.m_location && known.m_traced.empty())
                    return;
            symbol->m_references.push_back(reference);
            return;
        }
        // A module has a single entry, so there is no point in looking further.
        return;
    }
}

namespace {
// The offset of a piece from the first piece of its library load in its section
// (0 for a piece of a module of its own).
uint32_t groupOffset(const OBSectionSub* piece) {
    // Walks the pieces of the output section in their order and remembers where the current
    // stretch of the same library began. With library pieces at 0x100, 0x140 and 0x180, the third
    // gets 0x80.
    if (!piece || !piece->m_owner) return 0;
    const OBModule* module = OBModuleList::at(piece->m_module);
    if (!module || module->m_fileType != FT_LIB) return 0;
    const OBSectionSub* first = nullptr;
    for (CMPosition p = piece->m_owner->m_pieces.getHeadPosition(); p; p = p->m_next) {
        const OBSectionSub* sub = static_cast<const OBSectionSub*>(p->m_data);
        const OBModule* m = sub ? OBModuleList::at(sub->m_module) : nullptr;
        bool sameLoad = m && m->m_fileType == FT_LIB &&
                        strcmp(m->m_libraryFileName.c_str(), module->m_libraryFileName.c_str()) == 0;
        if (!sameLoad) {
            // A piece from elsewhere ends the stretch. With a foreign piece at 0x120 between
            // library pieces at 0x100 and 0x140, the offsets count from 0x140 again.
            first = nullptr;
            continue;
        }
        if (!first) first = sub;
        if (sub == piece) return piece->m_address - first->m_address;
    }
    return 0;
}
}  // namespace

// Writes what createXrefModel and the tracer gathered. An empty module list while the link model
// does have modules means that the model was not built, and gives false; a link without modules
// gets the headings alone.
bool OBMapManage::outCrossReference(std::string& out) {
    if (m_xrefModules.empty() && m_model.m_modules.getCount() != 0) return false;
    out += "\n*** Cross Reference List ***\n\n";
    out += "No   Unit Name   Global.Symbol   Location External Infomation\n";
    out += "---- ----------- --------------- -------- ---------------------\n";
    std::map<const OBModule*, uint32_t> unitOf;
    for (const XrefModule& entry : m_xrefModules) unitOf[entry.m_module] = entry.m_unit;
    auto sectionName = [this](const OBSection* section) -> std::string {
        if (!section) return "";
        const char* name = m_model.m_sectionNames.getStringPtr(section->m_name);
        return name ? name : "";
    };
    // Absolute output and absolute symbols show the value as it is. In relocatable output the
    // value becomes an offset in the library's group: value 0x420 in a piece at 0x400 whose group
    // offset is 0x80 shows as 000000a0.
    auto address = [this](const MapSymbol& symbol) {
        const OBSymbol& s = *symbol.m_symbol;
        if (!m_relocatable || s.m_sectionIndex == SHN_ABS) return symbol.m_value;
        const OBSectionSub* piece = OBSectionSubList::at(definitionOf(&s)->m_piece);
        if (!piece) return symbol.m_value;
        if (piece->m_absolute) return symbol.m_value + piece->m_address;
        return symbol.m_value - piece->m_address + groupOffset(piece);
    };
    auto referenceText = [&](const MapReference& r) {
        uint32_t location = r.m_location;
        // The group offset is added only here. The stored locations must stay offsets in the
        // piece, since addTracedReference and addBranchReference compare them in that form.
        if (m_relocatable && r.m_piece && !r.m_piece->m_absolute) location += groupOffset(r.m_piece);
        // A module without an entry in the list is shown as unit 0000.
        auto unit = unitOf.find(r.m_module);
        return " " + format("%04d", unit == unitOf.end() ? 0 : unit->second) + "(" + format("%08x", location) + ":" +
               sectionName(r.m_piece ? r.m_piece->m_owner : nullptr) + ")\n";
    };
    auto symbolText = [&](const MapSymbol& symbol) {
        // The blanks follow the heading's columns: the name starts at 17 and the address at 33.
        // The first reference continues the address line, and later ones are indented by 41, which
        // is 33 and the eight digits.
        std::string text = std::string(17, ' ') + symbol.m_name + "\n" + std::string(33, ' ') +
                           format("%08x", address(symbol));
        bool first = true;
        for (const MapReference& r : symbol.m_references) {
            // Wrapping the reference in a list lets one loop serve both cases. A literal word
            // loaded by three instructions prints those three places and not the word itself.
            const std::vector<MapReference> self{r};
            for (const MapReference& shown : r.m_traced.empty() ? self : r.m_traced) {
                if (!first) text += std::string(41, ' ');
                text += referenceText(shown);
                first = false;
            }
        }
        // Without any reference the address line has not been ended yet.
        if (first) text += "\n";
        return text;
    };
    // Takes the module's section symbol of a section out of the list.
    auto takeSection = [this](const OBModule* module, const OBSection* section) {
        // Entries are marked, not erased, so the loop further down can call this while it walks
        // the same vector. Several section symbols of one module for one section are all marked at
        // once and give one heading.
        for (XrefSection& s : m_xrefSections)
            if (!s.m_listed && s.m_module == module && s.m_section == section) s.m_listed = true;
    };
    // Each pass takes one module of its own or a whole library load, and moves i on itself.
    for (size_t i = 0; i < m_xrefModules.size();) {
        cm_pollInterrupt();
        const XrefModule& entry = m_xrefModules[i];
        out += format("%04d ", entry.m_unit) + baseName(entry.m_fileName) + "\n";
        if (entry.m_load < 0) {
            const OBSection* current = nullptr;
            bool first = true;
            for (const MapSymbol* symbol : entry.m_symbols) {
                const OBSection* section = OBSymbolList::getSection(*symbol->m_symbol);
                // The first symbol needs its own test: its section can be null, which equals the
                // starting value of current, and its heading would be left out.
                if (first || section != current) {
                    out += "     SECTION=" + sectionName(section) + "\n";
                    takeSection(entry.m_module, section);
                }
                first = false;
                current = section;
                out += symbolText(*symbol);
            }
            // What is still unmarked are sections the module has a section symbol for but no
            // listed symbol in; they get a heading alone.
            for (XrefSection& s : m_xrefSections) {
                if (s.m_listed || s.m_module != entry.m_module) continue;
                out += "     SECTION=" + sectionName(s.m_section) + "\n";
                takeSection(s.m_module, s.m_section);
            }
            ++i;
            continue;
        }
        // A library load: its symbols in buckets by output section, in the order
        // the sections first occur; the ROM side of a ROM-to-RAM pair is listed
        // under its RAM section.
        size_t end = i;
        while (end < m_xrefModules.size() && m_xrefModules[end].m_load == entry.m_load) ++end;
        std::vector<std::pair<const OBSection*, std::vector<const MapSymbol*>>> buckets;
        auto ramSideOf = [this](const OBSection* section) {
            if (!section || section->m_romLink != 0xFFFFFFFEu) return section;
            // m_ramLink counts the sections from 1, so 3 means the third in the list. When no
            // section has that number, the section stays its own heading.
            uint32_t n = 1;
            for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next, ++n)
                if (n == section->m_ramLink) return static_cast<const OBSection*>(OBSectionList::at(p));
            return section;
        };
        for (size_t k = i; k < end; ++k) {
            for (const MapSymbol* symbol : m_xrefModules[k].m_symbols) {
                const OBSection* section = ramSideOf(OBSymbolList::getSection(*symbol->m_symbol));
                // A plain search keeps the buckets in the order of first use; a map keyed by the
                // pointer would print them in an order that depends on memory addresses.
                size_t b = 0;
                while (b < buckets.size() && buckets[b].first != section) ++b;
                if (b == buckets.size()) buckets.push_back({section, {}});
                buckets[b].second.push_back(symbol);
            }
        }
        std::vector<const OBSection*> listed;
        for (const auto& bucket : buckets) {
            out += "     SECTION=" + sectionName(bucket.first) + "\n";
            listed.push_back(bucket.first);
            for (const MapSymbol* symbol : bucket.second) out += symbolText(*symbol);
        }
        // The sections that hold pieces of the load but no listed symbol.
        std::vector<const OBSection*> groups;
        // Reads the sections and pieces made by createSectionList, so these headings follow the
        // placement order.
        for (const MapSection& section : m_sections) {
            for (const MapPiece& piece : section.m_pieces) {
                const OBModule* m = OBModuleList::at(piece.m_piece->m_module);
                bool inLoad = false;
                for (size_t k = i; k < end; ++k) inLoad = inLoad || m_xrefModules[k].m_module == m;
                if (!inLoad) continue;
                bool known = false;
                for (const OBSection* s : listed) known = known || s == section.m_section;
                for (const OBSection* s : groups) known = known || s == section.m_section;
                if (!known) groups.push_back(section.m_section);
                // One piece of the load is enough to name the section.
                break;
            }
        }
        for (const OBSection* section : groups) out += "     SECTION=" + sectionName(section) + "\n";
        i = end;
    }
    return true;
}

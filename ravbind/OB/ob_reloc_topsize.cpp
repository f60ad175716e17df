// Relocations on section top and size.
#include "OB/ob_reloc_topsize.h"

#include <algorithm>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
// Whether a term's code computes a section's top or size in the machine's family;
// PT and unknown machines have none.
bool isTopSizeCode(uint16_t machine, uint8_t type) {
    if (type == 0x88 || type == 0x8D)
        return machine == EM_KX || machine == EM_VN3 || machine == EM_VN3H || machine == EM_VNS ||
               machine == EM_PQ || machine == EM_PY || machine == EM_WZ;
    // The codes tested below count for this family alone; the same numbers in another machine's
    // relocations are not top or size terms.
    if (machine != EM_KX) return false;
    return (type >= 0x07 && type <= 0x09) || (type >= 0x47 && type <= 0x49);
}

// The relocations of the list with a top or size term, in list order; rebuilt
// when the list or its length changed.
const std::vector<uint32_t>& topSizeRelocations(const OBRelocationList& list, uint16_t machine) {
    // The machine is a key beside the list and its length, since it decides which codes match.
    // Callers get a reference to this one shared vector, so a later call that scans again refills
    // what an earlier caller still holds.
    static const OBRelocationList* cachedList = nullptr;
    static uint32_t cachedCount = 0;
    static uint16_t cachedMachine = 0;
    static std::vector<uint32_t> found;
    uint32_t count = list.getCount();
    if (cachedList == &list && cachedCount == count && cachedMachine == machine) return found;
    found.clear();
    for (uint32_t i = 0; i < count; ++i) {
        cm_pollInterrupt();
        OBRelocation r = list.get(i);
        if (r.dropped()) continue;
        for (uint32_t k = 0, n = r.termCount(); k < n; ++k)
            if (isTopSizeCode(machine, r.term(k).m_type)) {
                // One matching term is enough, so an expression with both a 0x8D and a 0x88 term
                // is entered once.
                found.push_back(i);
                break;
            }
    }
    cachedList = &list;
    cachedCount = count;
    cachedMachine = machine;
    return found;
}
}  // namespace

bool ob_isContainSecTopEnd(const OBLinkModel& model, const OBRelocationList& relocations, const OBSectionSub& piece) {
    const std::vector<uint32_t>& found = topSizeRelocations(relocations, model.m_elfHeader.m_machine);
    // Without such relocations the answer is true before the section name is looked up, so a bad
    // name is reported only when there is something to compare it with.
    if (found.empty()) return true;
    const char* section = model.m_sectionNames.getStringPtr(piece.m_name);
    if (!section) {
        CMMessage::instance().internalError("7511", "OB/ob_reloc_topsize", __LINE__, "Illegal section name",
                                            "isContainSecTopEnd()");
        return false;
    }
    const OBModule* module = OBModuleList::at(piece.m_module);
    const OBString* names = model.m_symbols.names();
    for (uint32_t i : found) {
        cm_pollInterrupt();
        OBRelocation r = relocations.get(i);
        // Only relocations read from the same module as the piece count, even if another module's
        // relocation names a section of the same name.
        if (r.module() != piece.m_module) continue;
        const OBSymbol* symbol = nullptr;
        // The first term whose symbol resolves speaks for the whole expression; symbols of later
        // terms are not compared.
        for (uint32_t k = 0, n = r.termCount(); k < n && !symbol; ++k) symbol = OBSymbolList::at(r.term(k).m_symbol);
        const char* name = symbol && names ? names->getStringPtr(symbol->m_name) : nullptr;
        if (!name || strcmp(name, section) != 0) continue;
        const OBSectionSub* target = OBSectionSubList::at(r.piece());
        const char* targetName = target ? model.m_sectionNames.getStringPtr(target->m_name) : nullptr;
        // Module main, section D and offset 0x10 give main"-"D"-"00000010: quotes stand between
        // the parts but not at the ends. A missing module or section name becomes an empty part.
        CMString place = CMString::format("%s\"-\"%s\"-\"%08x", module ? module->m_name.c_str() : "",
                                          targetName ? targetName : "", static_cast<unsigned>(r.offset()));
        CMMessage::instance().putMessage(1194, section, place.c_str());
    }
    // True means the check ran, whether or not it put out message 1194; only the illegal section
    // name gives false.
    return true;
}

bool ob_createInitialBss(const OBLinkModel& model, const OBRelocationList& relocations, std::vector<OBSection*>& list,
                         const OBSection& table) {
    list.clear();
    const std::vector<uint32_t>& found = topSizeRelocations(relocations, model.m_elfHeader.m_machine);
    for (uint32_t i : found) {
        cm_pollInterrupt();
        OBRelocation r = relocations.get(i);
        const OBSectionSub* target = OBSectionSubList::at(r.piece());
        // Only relocations whose field lies in the given table matter, and owners are compared by
        // address, not by name.
        if (!target || target->m_owner != &table) continue;
        const OBSymbol* symbol = nullptr;
        for (uint32_t k = 0, n = r.termCount(); k < n && !symbol; ++k) symbol = OBSymbolList::at(r.term(k).m_symbol);
        OBSection* section = symbol ? OBSymbolList::getSection(*symbol) : nullptr;
        // Each section is entered once, in the order the relocations first name it. An entry made
        // by ob_makeInitBssRel names its section in both the start and the end relocation, and so
        // yields one element.
        if (section && std::find(list.begin(), list.end(), section) == list.end()) list.push_back(section);
    }
    return true;
}

// Adds the two relocations of one table entry: the start field at offset and the end field at
// offset + width. With offset 0x20 and width 4 they lie at 0x20 and 0x24. Returns 1 when both were
// added, otherwise 0.
int ob_makeInitBssRel(OBLinkModel& model, OBRelocationList& relocations, CMPosition piece, uint32_t offset,
                      CMPosition sectionSymbol, uint32_t width) {
    uint8_t edit;
    switch (model.m_elfHeader.m_machine) {
    case EM_KX:
    case EM_WZ:
        edit = 0x41;  // the 32-bit absolute field
        break;
    case EM_VN3:
    case EM_VN3H:
    case EM_VNS:
        // Here the width picks the field type as well as the spacing: 2 gives 0x51, any other
        // width 0x41. For the machines above it sets only the spacing.
        edit = width == 2 ? 0x51 : 0x41;
        break;
    default:
        return 0;
    }
    // Both positions are checked before anything is added, so an illegal one leaves the list as it
    // was.
    if (!OBSectionSubList::at(piece) || !OBSymbolList::at(sectionSymbol)) {
        CMMessage::instance().internalError("7511", "OB/ob_reloc_topsize", __LINE__, "Illegal pointer",
                                            "makeInitBssRel()");
        return 0;
    }
    // The expression stack wants a symbol on every term; the first symbol of the
    // list stands in where the operator takes none.
    CMPosition placeholder = model.m_symbols.getList().getHeadPosition();
    auto term = [](CMPosition symbol, uint8_t type, uint8_t more, uint32_t at) {
        OBRelocationTerm t;
        t.m_symbol = symbol;
        t.m_type = type;
        t.m_more = more;
        t.m_offset = at;
        return t;
    };
    // Terms stand in postfix order: the section's value comes first, and the last term, with a
    // code below 0x80, names the field to write. Every term carries the field's own offset.
    const OBRelocationTerm start[2] = {term(sectionSymbol, 0x8D, 1, offset), term(placeholder, edit, 0, offset)};
    const uint32_t at = offset + width;
    // The end needs two section values, so both come before 0x82, which follows its operands, and
    // the field type closes the run.
    const OBRelocationTerm end[4] = {term(sectionSymbol, 0x8D, 1, at), term(sectionSymbol, 0x88, 1, at),
                                     term(placeholder, 0x82, 1, at), term(placeholder, edit, 0, at)};
    // The end is not tried when adding the start fails. Each addition lengthens the list, which
    // makes topSizeRelocations scan it again at its next call.
    if (relocations.add(piece, start, 2) != 0 || relocations.add(piece, end, 4) != 0) return 0;
    return 1;
}

// Relocations on section top and size.
#include "OB/ob_reloc_topsize.h"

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

namespace {
// Whether a term's code computes a section's top or size in the machine's family;
// PT and unknown machines have none.
bool isTopSizeCode(uint16_t machine, uint8_t type) {
    if (type == 0x88 || type == 0x8D)
        return machine == EM_KX || machine == EM_VN3 || machine == EM_VN3H || machine == EM_VNS ||
               machine == EM_PQ || machine == EM_PY || machine == EM_WZ;
    if (machine != EM_KX) return false;
    return (type >= 0x07 && type <= 0x09) || (type >= 0x47 && type <= 0x49);
}

// The relocations of the list with a top or size term, in list order; rebuilt
// when the list or its length changed.
const std::vector<uint32_t>& topSizeRelocations(const OBRelocationList& list, uint16_t machine) {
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
        if (r.module() != piece.m_module) continue;
        const OBSymbol* symbol = nullptr;
        for (uint32_t k = 0, n = r.termCount(); k < n && !symbol; ++k) symbol = OBSymbolList::at(r.term(k).m_symbol);
        const char* name = symbol && names ? names->getStringPtr(symbol->m_name) : nullptr;
        if (!name || strcmp(name, section) != 0) continue;
        const OBSectionSub* target = OBSectionSubList::at(r.piece());
        const char* targetName = target ? model.m_sectionNames.getStringPtr(target->m_name) : nullptr;
        CMString place = CMString::format("%s\"-\"%s\"-\"%08x", module ? module->m_name.c_str() : "",
                                          targetName ? targetName : "", static_cast<unsigned>(r.offset()));
        CMMessage::instance().putMessage(1194, section, place.c_str());
    }
    return true;
}

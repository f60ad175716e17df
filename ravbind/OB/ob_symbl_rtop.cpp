// The reserved top symbols of the WZ family: for an output of an absolute-style
// form, a program that references __ROM_TOP, __RAM_TOP or __PID_TOP and defines
// none of them gets it from the link: a global absolute symbol of size 0 in a
// generated module, made only when a section of the matching data kind exists,
// and set after placement to the lowest address of the constant-data sections
// (__ROM_TOP, __PID_TOP) or of the uninitialized-data sections (__RAM_TOP),
// rounded down to a multiple of 4.
#include "OB/ob_symbl.h"
#include "CD/cd_access.h"

#include <cstring>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_bmap.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_str.h"

namespace {
const char* const kReservedTop[3] = {"__ROM_TOP", "__RAM_TOP", "__PID_TOP"};
const uint32_t kAbsoluteBit = 0x80000000u;

OBLinkModel* linkModel() {
    CMMainFrame* frame = CMMainFrame::instance();
    return frame ? frame->m_model : nullptr;
}

bool reservedTopLink(const OBLinkModel& model, int form) {
    return model.m_elfHeader.m_machine == EM_WZ && ob_isLoadableForm(form);
}

bool deleted(const OBSymbol& s) { return (s.m_status & 9) != 0; }

// The RAM section of a rom pair whose ROM name is the section's, or false when
// the rom option pairs no RAM section with it.
bool romPairOf(const OBSectionList& list, const char* name, const OBSection*& ram) {
    CDRomCommand* rom = cd_romCommand();
    if (!rom || rom->m_stored != 1) return false;
    for (CMPosition p = rom->m_values.getHeadPosition(); p; p = p->m_next) {
        const CDRomPair* pair = static_cast<const CDRomPair*>(p->m_data);
        if (!pair || strcmp(pair->m_rom.c_str(), name) != 0) continue;
        ram = OBSectionList::at(list.findListNoAster(pair->m_ram.c_str()));
        return true;
    }
    return false;
}
}  // namespace

void OBSection::getDataKind(uint16_t& readOnly, uint16_t& uninitialized) const {
    readOnly = 0;
    uninitialized = 0;
    if (m_excluded) return;
    uint32_t attribute = m_attribute & ~kAbsoluteBit;
    // A section that the inputs gave no contents holds no data, whatever type the
    // loader left it.
    bool nobits = m_type == 8 || (m_type == 1 && m_objectSize == 0 && m_size != 0);
    if (m_type == 1 && !nobits && attribute == 2) readOnly = 1;
    if (nobits && attribute == 3) uninitialized = 1;
}

void OBSectionList::markDataKind(uint16_t* readOnly, uint16_t* uninitialized, uint16_t* pid) {
    for (CMPosition p = m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* section = at(p);
        if (!section || (section->m_attribute & 4)) continue;
        if (!(section->m_attribute & kAbsoluteBit) && uninitialized) {
            const char* name = m_names ? m_names->getStringPtr(section->m_name) : nullptr;
            const OBSection* ram = nullptr;
            // The RAM side that the rom option will make (or that is still empty)
            // holds the section's data at run time.
            if (name && romPairOf(*this, name, ram) &&
                (!ram || (ram->m_size == 0 && !(ram->m_attribute & kAbsoluteBit)))) {
                *uninitialized = 1;
                continue;
            }
        }
        uint16_t ro = 0, un = 0;
        section->getDataKind(ro, un);
        if (ro) {
            section->m_dataKind = 1;
            if (readOnly) *readOnly = 1;
            if (pid) *pid = 1;
        } else if (un) {
            section->m_dataKind = 2;
            if (uninitialized) *uninitialized = 1;
        }
    }
}

void OBSymbolList::checkReservedTopSymbols(uint16_t* rom, uint16_t* ram, uint16_t* pid) {
    uint16_t* flags[3] = {rom, ram, pid};
    for (int k = 0; k < 3; ++k) {
        if (!flags[k]) continue;
        *flags[k] = 0;
        for (OBSymbolHashSub e = findSymbol(1, kReservedTop[k]); e; e = e.next()) {
            cm_pollInterrupt();
            const OBSymbol* s = at(e.position());
            if (!s || deleted(*s)) continue;
            *flags[k] = 1;
            if (s->m_sectionIndex == SHN_UNDEF) continue;
            const OBModule* m = OBModuleList::at(s->m_module);
            CMMessage::instance().putMessage(1326, kReservedTop[k], m ? m->getDisplayName().c_str() : "");
            *flags[k] = 0;
            break;
        }
    }
}

void OBSymbolList::findNeededTopSymbols(uint16_t& rom, uint16_t& ram, uint16_t& pid) {
    uint16_t referenced[3] = {0, 0, 0};
    checkReservedTopSymbols(&referenced[0], &referenced[1], &referenced[2]);
    rom = ram = pid = 0;
    OBLinkModel* model = linkModel();
    if (!model) return;
    model->m_sections.markDataKind(referenced[0] ? &rom : nullptr, referenced[1] ? &ram : nullptr,
                                   referenced[2] ? &pid : nullptr);
}

bool OBSymbolList::createRomRamTopSymbol(uint16_t rom, uint16_t ram, uint16_t pid) {
    CMMessage& msg = CMMessage::instance();
    OBLinkModel* model = linkModel();
    if (!model) return false;
    const uint16_t wanted[3] = {rom, ram, pid};
    CMPosition module = nullptr;
    for (int k = 0; k < 3; ++k) {
        if (!wanted[k]) continue;
        cm_pollInterrupt();
        if (!module) {
            module = model->m_modules.createGeneratedModule();
            if (!module) {
                msg.putMessage(3203);
                return false;
            }
        }
        // The module's symbols are its first symbol and those that follow it, so a
        // new symbol of the module goes right after them; this module is the newest,
        // its symbols are at the tail.
        OBSymbol* s = ensureTables() ? newSymbol() : nullptr;
        int64_t offset = s ? m_names->addString(kReservedTop[k]) : -1;
        if (offset < 0) {
            if (s) freeSymbol(s);
            msg.putMessage(3320);
            return false;
        }
        s->m_name = static_cast<uint32_t>(offset);
        s->m_info = static_cast<uint8_t>(STB_GLOBAL << 4 | STT_NOTYPE);
        s->m_sectionIndex = SHN_ABS;
        s->m_module = module;
        CMPosition p = m_symbols.addTail(s);
        if (!p || !m_hash[1]->setSymbol(s->m_name, p)) {
            if (!p) freeSymbol(s);
            msg.internalError("7147", "OB/ob_symbl_rtop", __LINE__, "Failed create symbol", "createRomRamTopSymbol()");
            return false;
        }
        OBModule* owner = OBModuleList::at(module);
        if (!owner->m_firstSymbol) owner->m_firstSymbol = p;
        ++owner->m_symbolCount;
        m_reservedTop[k] = p;
        // Every live open reference of the name is bound to it; the name leaves the
        // list of undefined names.
        for (OBSymbolHashSub e = findSymbol(1, kReservedTop[k]); e; e = e.next()) {
            cm_pollInterrupt();
            OBSymbol* r = at(e.position());
            if (!r || e.position() == p || deleted(*r) || r->m_sectionIndex != SHN_UNDEF) continue;
            r->m_link = p;
            r->m_linkStatus = 1;
        }
        for (CMPosition u = m_undefined.getHeadPosition(); u;) {
            CMPosition here = u;
            const OBSymbol* r = static_cast<const OBSymbol*>(m_undefined.getNext(u));
            const char* n = r ? m_names->getStringPtr(r->m_name) : nullptr;
            if (n && strcmp(n, kReservedTop[k]) == 0) {
                m_undefined.removeAt(here);
                break;
            }
        }
    }
    return true;
}

bool OBSymbolList::makeRomRamTopSymbols(int form) {
    OBLinkModel* model = linkModel();
    if (!model || !reservedTopLink(*model, form)) return true;
    uint16_t rom = 0, ram = 0, pid = 0;
    findNeededTopSymbols(rom, ram, pid);
    return createRomRamTopSymbol(rom, ram, pid);
}

bool OBSymbolList::setRomRamTopValues(int form) {
    OBLinkModel* model = linkModel();
    if (!model || !reservedTopLink(*model, form)) return true;
    uint32_t minimum[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    OBSection* from[3] = {};
    CMList& sections = model->m_sections.m_sections;
    for (CMPosition p = sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* section = OBSectionList::at(p);
        if (!section) continue;
        // A RAM copy of constant or uninitialized data is the program's RAM; its
        // ROM side no longer counts.
        uint32_t link = section->m_romLink;
        if (link != 0 && link < 0xFFFFFFFEu) {
            OBSection* rom = static_cast<OBSection*>(sections.getAtIndex(link - 1));
            uint16_t ro = 0, un = 0;
            if (rom) rom->getDataKind(ro, un);
            if (ro || un) {
                rom->m_dataKind = 0;
                section->m_dataKind = 2;
            }
        }
        if (section->m_dataKind == 1) {
            for (int k : {0, 2})
                if (section->m_address < minimum[k]) {
                    minimum[k] = section->m_address;
                    from[k] = section;
                }
        } else if (section->m_dataKind == 2 && section->m_address < minimum[1]) {
            minimum[1] = section->m_address;
            from[1] = section;
        }
    }
    for (int k = 0; k < 3; ++k) {
        m_reservedTopSection[k] = from[k];
        if (OBSymbol* s = at(m_reservedTop[k])) s->m_value = minimum[k] & ~3u;
    }
    // The binary map records the bases for later compilations, lowered by what a
    // later link may put in front of them, or disables itself.
    OBMapManageBinary(*model).registerTopSections(from[0], from[1], from[2]);
    return true;
}

CMPosition OBModuleList::createGeneratedModule() {
    if (m_generatedCounter > 99) return nullptr;
    if (m_generatedCounter == 0) m_generatedCounter = 1;
    char name[32] = {};
    bool taken = false;
    while (m_generatedCounter <= 99) {
        cm_pollInterrupt();
        snprintf(name, sizeof name, "ravbind_generates_%02u", static_cast<unsigned>(m_generatedCounter));
        if (!findName(name)) {
            taken = true;
            break;
        }
        ++m_generatedCounter;
    }
    ++m_generatedCounter;
    if (!taken) return nullptr;
    return addLinkModule(name, true);
}

CMPosition OBModuleList::addLinkModule(const char* name, bool dummy) {
    OBModule* module = new (std::nothrow) OBModule(name);
    if (!module || !module->setFileName(name)) {
        delete module;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    module->m_dummy = dummy ? 1 : 0;
    module->m_moduleNumber = getCount();
    CMPosition p = add(module);
    if (!p) {
        delete module;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

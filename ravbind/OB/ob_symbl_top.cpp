// The section boundary symbols of the PT family: for every program section s of
// an output of an absolute-style form, the global absolute symbols "__TOP_"s and
// "__END_"s, made before the references are resolved so that they bind like any
// definition, and given the section's first address and the address past its end
// once the sections are placed.  The rom option adds those of the RAM sections it
// will make.
#include "OB/ob_symbl.h"
#include "CD/cd_access.h"

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_str.h"

namespace {
OBLinkModel* linkModel() {
    CMMainFrame* frame = CMMainFrame::instance();
    return frame ? frame->m_model : nullptr;
}

bool boundaryLink(const OBLinkModel& model, int form) {
    return model.m_elfHeader.m_machine == EM_PT && ob_isLoadableForm(form);
}

const char* sectionName(const OBLinkModel& model, const OBSection& section) {
    const char* name = model.m_sectionNames.getStringPtr(section.m_name);
    return name ? name : "";
}

// Calls visit(section, name) for every output section when the link makes boundary
// symbols; the link model then, else null.
template <class Visit> OBLinkModel* forEachBoundarySection(int form, Visit visit) {
    OBLinkModel* model = linkModel();
    if (!model || !boundaryLink(*model, form)) return nullptr;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (const OBSection* section = OBSectionList::at(p)) visit(*section, sectionName(*model, *section));
    }
    return model;
}

// The first absolute symbol of the name in the global hash.
OBSymbol* absoluteSymbol(const OBSymbolList& list, const char* name) {
    for (OBSymbolHashSub e = list.findSymbol(1, name); e; e = e.next()) {
        OBSymbol* s = OBSymbolList::at(e.position());
        if (s && s->m_sectionIndex == SHN_ABS) return s;
    }
    return nullptr;
}
}  // namespace

bool OBSymbolList::defineTopEndSymbol(const char* name) {
    for (OBSymbolHashSub e = findSymbol(1, name); e; e = e.next()) {
        cm_pollInterrupt();
        const OBSymbol* s = at(e.position());
        if (!s || s->m_sectionIndex == SHN_UNDEF) continue;
        const OBModule* m = OBModuleList::at(s->m_module);
        CMMessage::instance().putMessage(2300, name, m ? m->getDisplayName().c_str() : "");
        return true;
    }
    OBLinkModel* model = linkModel();
    if (!model || !ensureTables()) return false;
    OBSymbol* s = newSymbol();
    int64_t offset = s ? m_names->addString(name) : -1;
    if (offset < 0) {
        if (s) freeSymbol(s);
        CMMessage::instance().putMessage(3320);
        return false;
    }
    s->m_name = static_cast<uint32_t>(offset);
    s->m_info = static_cast<uint8_t>(STB_GLOBAL << 4 | STT_NOTYPE);
    s->m_sectionIndex = SHN_ABS;
    s->m_module = model->m_modules.m_modules.getHeadPosition();
    CMPosition p = m_symbols.addTail(s);
    if (!p) {
        freeSymbol(s);
        CMMessage::instance().putMessage(3320);
        return false;
    }
    return static_cast<bool>(m_hash[1]->setSymbol(s->m_name, p));
}

bool OBSymbolList::createSectionTopEndSymbols(int form) {
    OBLinkModel* model = forEachBoundarySection(form, [this](const OBSection&, const char* name) {
        defineTopEndSymbol((CMString("__TOP_") + name).c_str());
        defineTopEndSymbol((CMString("__END_") + name).c_str());
    });
    // The RAM sections that the rom option will make have no section yet.
    if (model) cd_romCommand()->defineRamBoundSymbols(*model);
    return true;
}

bool OBSymbolList::addMissingTopEndSymbols(int form) {
    forEachBoundarySection(form, [this](const OBSection&, const char* name) {
        for (const char* prefix : {"__TOP_", "__END_"}) {
            CMString symbol = CMString(prefix) + name;
            if (!absoluteSymbol(*this, symbol.c_str())) defineTopEndSymbol(symbol.c_str());
        }
    });
    return true;
}

bool OBSymbolList::setSectionTopEndValues(int form) {
    forEachBoundarySection(form, [this](const OBSection& section, const char* name) {
        if (OBSymbol* top = absoluteSymbol(*this, (CMString("__TOP_") + name).c_str())) top->m_value = section.m_address;
        if (OBSymbol* end = absoluteSymbol(*this, (CMString("__END_") + name).c_str()))
            end->m_value = section.m_address + section.m_size;
    });
    return true;
}

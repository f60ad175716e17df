// The table of uninitialized data that the start-up clears.  The compiler's section
// "C$BSEC" holds a {start, end} pair for every uninitialized-data section; when
// cpu=STRIDE cuts such a section between memory spaces, the division part needs a
// pair of its own, or the start-up leaves it uncleared.  The table grows by a
// zero-filled piece of the linker's own module whose fields are relocations on the
// part's top and size, and its start group is placed again.
#include "OB/ob_sect_bss.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_reloc_topsize.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_start_ul.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {

const char kTable[] = "C$BSEC";

void internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_sect_bss", line, text, function);
}

OBSection* tableSection(const OBLinkModel& model) {
    return OBSectionList::at(model.m_sections.findListNoAster(kTable));
}

// The field width of the table: 2 on the VN models in their 16-bit address modes,
// 4 elsewhere; 0 when the format flags allow neither.
uint32_t entryWidth(const OBElfHeader& header, uint8_t flags) {
    const uint16_t machine = header.m_machine;
    if (machine == EM_VN3) return 2;
    if (machine != EM_VN3H && machine != EM_VNS) return 4;
    if ((header.m_flags & 0xF) == 0) return 2;
    if (machine == EM_VNS && ((header.m_flags >> 4) & 0xF) == 2) return 2;
    const bool four = flags & 2, two = flags & 4;
    if (four && two) return 0;
    return two ? 2 : 4;
}

// Whether n more bytes fit behind the continue group of the section inside the
// memory space that holds its start.
bool roomAfter(const OBStartList& list, const OBSection& section, uint32_t n) {
    CDCpuCommand* cpu = cd_cpuCommand();
    if (!cpu || cpu->m_stored != 1 || n == 0) return true;
    CMPosition gp = nullptr, rp = nullptr;
    if (!list.findEntry(&section, gp, rp)) {
        internal("7544", "OBStartList is not correct", __LINE__, "addSizeCheckWithCpuAttr()");
        return false;
    }
    CMPosition c = list.getGrpupPos(OBStartList::groupAt(gp));
    if (!c) return false;
    const OBStartContinue* head = OBStartList::continueAt(c);
    const uint32_t start = OBStartList::getGroupStart(head), end = OBStartList::getGroupEnd(head);
    uint32_t align = 0;
    for (const OBStartContinue* level = head; level; level = level->m_next)
        for (const OBStartContinue* alt = level; alt; alt = alt->m_overlay)
            for (CMPosition r = alt->m_group->m_records.getHeadPosition(); r; r = r->m_next)
                if (const OBSection* s = OBStartManage::at(r)->m_section) align = std::max(align, s->m_align);
    const CDCpuArea* space = cpu->findSpace(start);
    if (!space) return false;
    const uint64_t last = static_cast<uint64_t>(end) + align + n;
    return last <= static_cast<uint64_t>(space->end()) + 1;
}

// A zero-filled piece of n bytes with the section's attributes, at the end of its
// piece list, owned by the module.
CMPosition createSameAtterSub(OBLinkModel& model, OBSection& section, CMPosition module, uint32_t n) {
    if (!module) {
        internal("7540", "Illegal module", __LINE__, "OBSection::createSameAtterSub()");
        return nullptr;
    }
    OBSectionInfo info;
    info.m_name = section.m_name;
    info.m_type = n == 0 ? 8 : section.m_type;
    info.m_attribute = section.m_attribute & ~0x80000000u;
    info.m_size = n;
    info.m_align = section.m_align;
    info.m_romLink = 0xFFFFFFFFu;
    info.m_ramLink = 0xFFFFFFFFu;
    CMPosition position = model.m_pieces.create(info);
    if (!position) return nullptr;
    OBSectionSub* piece = OBSectionSubList::at(position);
    if (info.m_type == 1) {
        std::vector<uint8_t> zeros(n, 0);
        piece->m_object = new (std::nothrow) OBObject(zeros.data(), n, OBObject::ORDER_DEFAULT);
        if (!piece->m_object) {
            CMMessage::instance().putMessage(3320);
            return nullptr;
        }
    }
    piece->m_owner = &section;
    piece->m_module = module;
    section.m_pieces.addTail(piece);
    if (!section.addSize(n)) return nullptr;
    section.m_objectSize += n;
    return position;
}

// The section symbol of the section's name in the module of its first piece.
CMPosition sectionSymbolOf(OBLinkModel& model, const OBSection& section) {
    if (section.m_pieces.isEmpty()) return nullptr;
    const OBSectionSub* first = static_cast<const OBSectionSub*>(section.m_pieces.getHeadPosition()->m_data);
    const char* name = model.m_sectionNames.getStringPtr(section.m_name);
    for (OBSymbolHashSub e = model.m_symbols.findSymbol(3, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && !(s->m_status & 9) && s->type() == STT_SECTION && s->m_module == first->m_module)
            return e.position();
    }
    return nullptr;
}

}  // namespace

bool ob_followInitialBss(OBLinkModel& model, const OBRelocationList& relocations) {
    if (const OBSection* table = tableSection(model))
        ob_createInitialBss(model, relocations, model.m_sections.m_initialBss, *table);
    return true;
}

void ob_putL1192Message(const OBLinkModel& model, const std::vector<OBSection*>& sections) {
    for (const OBSection* s : sections)
        CMMessage::instance().putMessage(1192, model.m_sectionNames.getStringPtr(s->m_name));
}

bool ob_followDivideBssInitial_Phase2(OBLinkModel& model, OBRelocationList& relocations, int form, uint8_t flags,
                                      uint16_t replace) {
    const uint16_t machine = model.m_elfHeader.m_machine;
    if (machine == EM_PQ || machine == EM_PY) return false;
    OBSection* table = tableSection(model);
    if (!table) return true;
    OBSectionList& sections = model.m_sections;

    // The covered sections and the division parts of each.
    std::vector<OBSection*> missing = sections.m_initialBss;
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* part = OBSectionList::at(p);
        if (!part || part->m_baseName == 0) continue;
        const OBSection* whole =
            OBSectionList::at(sections.findListNoAster(model.m_sectionNames.getStringPtr(part->m_baseName)));
        if (!whole) {
            internal("7544", "OBSection class is not correct", __LINE__, "followDivideBssInitial_Phase2()");
            return false;
        }
        if (std::find(sections.m_initialBss.begin(), sections.m_initialBss.end(), whole) !=
                sections.m_initialBss.end() &&
            std::find(missing.begin(), missing.end(), part) == missing.end())
            missing.push_back(part);
    }
    ob_createInitialBss(model, relocations, sections.m_initialBss, *table);
    missing.erase(std::remove_if(missing.begin(), missing.end(),
                                 [&](OBSection* s) {
                                     return std::find(sections.m_initialBss.begin(), sections.m_initialBss.end(),
                                                      s) != sections.m_initialBss.end();
                                 }),
                  missing.end());
    if (missing.empty()) return true;

    const uint32_t width = entryWidth(model.m_elfHeader, flags);
    if (width == 0) {
        ob_putL1192Message(model, missing);
        return false;
    }
    const uint32_t growth = static_cast<uint32_t>(missing.size()) * width * 2;
    OBStartList& start = ob_startList();
    if (!roomAfter(start, *table, growth)) {
        ob_putL1192Message(model, missing);
        return false;
    }
    CMPosition module = model.m_modules.createGeneratedModule();
    if (!module) {
        ob_putL1192Message(model, missing);
        return false;
    }
    CMPosition piece = createSameAtterSub(model, *table, module, growth);
    if (!piece) return false;
    uint32_t offset = 0;
    for (size_t i = 0; i < missing.size(); ++i) {
        cm_pollInterrupt();
        CMPosition symbol = sectionSymbolOf(model, *missing[i]);
        if (!symbol) {
            internal("7544", "Section data is not correct", __LINE__, "followDivideBssInitial_Phase2()");
            return false;
        }
        if (!ob_makeInitBssRel(model, relocations, piece, offset, symbol, width)) {
            ob_putL1192Message(model, std::vector<OBSection*>(missing.begin() + static_cast<long>(i), missing.end()));
            return false;
        }
        offset += 2 * width;
        sections.m_initialBss.push_back(missing[i]);
    }

    // The table's start group (and that of its RAM copy) is placed again.
    std::vector<const OBSection*> replaced = {table};
    if (table->m_romLink == 0xFFFFFFFEu && table->m_ramLink != 0)
        if (const auto* ram = static_cast<const OBSection*>(sections.m_sections.getAtIndex(table->m_ramLink - 1)))
            replaced.push_back(ram);
    for (const OBSection* s : replaced) {
        CMPosition gp = nullptr, rp = nullptr;
        if (!start.findEntry(s, gp, rp)) return false;
        CMPosition c = start.getGrpupPos(OBStartList::groupAt(gp));
        if (!c) return false;
        uint8_t wrap = 0;
        (void)replace;  // the pieces keep their absolute addresses here
        if (!solveStartGrpAddr(start, sections, form, OBStartList::continueAt(c), 0, wrap)) return false;
    }
    if (cd_checkItem("CPU_STRIDE", 5)) {
        printf("-- After follow C$BSEC  -----\n");
        model.m_modules.dump();
        sections.dump("");
    }
    return true;
}

// The cpu option: the memory map of the target as memory spaces, each a kind (ROM,
// RAM, the X and Y memories of the DSP models, FIX areas, ...) and an inclusive
// address range.  The spaces come from a list in the option (ROM=0-FFFF,RAM=...)
// or from a cpu information file; "STRIDE" lets placement continue a group in the
// next space of its kind, across the gaps between spaces.  FIX areas are cut out
// of the other spaces when the option is checked, so afterwards no two spaces of
// different kinds overlap.  Sections, the entry address and absolute_forbid ranges
// are checked against the spaces.
#include "CD/cd_linkopts.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_list.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_ldcpu.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"

namespace {
const uint8_t kCpuRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
const char* const kNames[CD_CPU_KINDS] = {"ROM",  "TEMP1", "RAM",  "TEMP3", "TEMP4", "XROM",
                                          "XRAM", "YROM",  "YRAM", "TEMP9", "TEMP10", "FIX"};
const char* const kAbbreviations[CD_CPU_KINDS] = {"RO",  "TEMP1", "RA",  "TEMP3", "TEMP4",  "XRO",
                                                  "XRA", "YRO",   "YRA", "TEMP9", "TEMP10", "FIX"};

CDCpuArea* areaAt(CMPosition p) { return p ? static_cast<CDCpuArea*>(p->m_data) : nullptr; }

const char* dumpLabel(uint16_t kind) {
    static const char* const labels[CD_CPU_KINDS] = {
        "\t<Internal ROM    >", "\t<External MEMORY >", "\t<Internal RAM    >", "\t<IO REGISTER     >",
        "\t<EEPROM          >", "\t<X_ROM           >", "\t<X_RAM           >", "\t<Y_ROM           >",
        "\t<Y_RAM           >", "\t<CPU_TYPE_INTRAM >", "\t<CPU_TYPE_NEXT_NO>", "\t<FIX             >"};
    if (kind < CD_CPU_KINDS) return labels[kind];
    if (kind == 100) return "\t<CPU_TYPE_NORMAL >";
    if (kind == 101) return "\t<CPU_TYPE_MPX    >";
    if (kind == 0xFFFF) return "\t<CPU_TYPE_NONE   >";
    return "\t<unknown         >";
}

bool holds(const CDCpuArea& a, uint32_t address) { return a.start() <= address && address <= a.end(); }

CMString rangeText(uint32_t start, uint32_t end) { return CMString::format("0x%x-0x%x", start, end); }

bool hasSignOrDash(const CMString& s) { return s.find('+') >= 0 || s.find('-') >= 0; }
}  // namespace

CDCpuCommand::CDCpuCommand(uint32_t id, const char* name, const char* abbr) : CDCommand(id, name, abbr, 3) {
    for (int k = 0; k < CD_CPU_KINDS; ++k) {
        m_kindNames[k] = kNames[k];
        m_kindAbbreviations[k] = kAbbreviations[k];
    }
}

void CDCpuCommand::freeGaps() {
    for (CDCpuSpace*& head : m_cpuSpace) {
        while (head) {
            CDCpuSpace* next = head->m_next;
            delete head;
            head = next;
        }
    }
}

int CDCpuCommand::initialize() {
    removeAllValues();
    m_source = 0xFF;
    freeGaps();
    m_stride = 0;
    return CDCommand::initialize();
}

int CDCpuCommand::compareRange(CDValueItem* item, uint32_t start, uint32_t end) {
    const CDCpuArea* a = static_cast<CDCpuArea*>(item);
    return a && (holds(*a, start) || holds(*a, end)) ? 0 : -1;
}

int CDCpuCommand::parseSpace(const char* element, uint16_t& kind, CMValue64& start, CMValue64& end) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer halves;
    if (!halves.tokenize(element, "=", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    CMString kindText(halves.getToken(0)), range(halves.getToken(1));
    kindText.trim();
    range.trim();
    if (kindText.isEmpty() || range.isEmpty()) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    kindText.makeUpper();
    int found = -1;
    int32_t length = kindText.getLength();
    for (int k = 0; k < CD_CPU_KINDS && found < 0; ++k) {
        if (k == 9 || k == 10) continue;
        if (static_cast<int32_t>(strlen(m_kindAbbreviations[k])) <= length &&
            length <= static_cast<int32_t>(strlen(m_kindNames[k])) &&
            strncmp(m_kindNames[k], kindText.c_str(), static_cast<size_t>(length)) == 0)
            found = k;
    }
    if (found < 0) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    CDParamTokenizer bounds;
    if (!bounds.tokenize(range.c_str(), "-", nullptr, CDParamTokenizer::FIRST) || bounds.getCount() != 2) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    CMString first(bounds.getToken(0)), last(bounds.getToken(1));
    first.trim();
    last.trim();
    if (first.isEmpty() || last.isEmpty() || hasSignOrDash(first) || hasSignOrDash(last)) {
        msg.putMessage(2011, getName(), element);
        return -1;
    }
    for (CMString* text : {&first, &last}) {
        CMValue64& v = text == &first ? start : end;
        int r = toAddress(text->c_str(), v);
        if (r == -1) { msg.putMessage(2013, getName(), text->c_str()); return -1; }
        if (r == -2) { msg.putMessage(2101, getName(), text->c_str()); return -1; }
    }
    if (start > end) {
        msg.putMessage(2100, rangeText(start.m_low, end.m_low).c_str());
        return -1;
    }
    kind = static_cast<uint16_t>(found);
    return 0;
}

int CDCpuCommand::checkOverlap(const CDCpuArea* area) const {
    if (!area) {
        CMMessage::instance().internalError("0201", "cd_cpu", __LINE__, "Parameter is Null", "checkOverlap()");
        return 0;
    }
    bool fix = area->m_kind == CD_CPU_FIX;
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        const CDCpuArea* s = areaAt(p);
        if ((s->m_kind == CD_CPU_FIX) != fix) continue;
        uint32_t a, b, n;
        if (cm_intersectRange(area->start(), area->end(), s->start(), s->end(), a, b, n) == 0) return 0;
    }
    return 1;
}

int CDCpuCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    if (value.find('=') < 0) {
        CMString upper(value);
        upper.trim();
        upper.makeUpper();
        if (upper.compare("STRIDE") == 0) {
            if (m_stride == 1) msg.putMessage(1007, getName());
            m_stride = 1;
            return markStored(0);
        }
        if (m_stored == 1 && !m_values.isEmpty()) {
            msg.putMessage(1007, getName());
            drop();
        }
        m_source = 1;
        CMString fileName(value);
        addDefaultExtension(fileName, "cpu");
        CMList loaded;
        bool ok = IOLoadCpu::loadCpuFile(loaded, fileName.c_str());
        for (CMPosition p = loaded.getHeadPosition(); p; p = p->m_next) {
            CDCpuArea* area = areaAt(p);
            if (!ok) {
                delete area;
                continue;
            }
            bool clash = false;
            for (CMPosition q = m_values.getHeadPosition(); q && !clash; q = q->m_next)
                clash = compareRange(areaAt(q), area->start(), area->end()) == 0;
            if (clash) {
                msg.putMessage(2100, rangeText(area->start(), area->end()).c_str());
                delete area;
            } else if (area->m_kind == CD_CPU_FIX) {
                delete area;
            } else if (!addValue(area, added)) {
                ok = false;
            }
        }
        loaded.removeAll();
        if (!ok) return -1;
    } else {
        if (m_source == 1) {
            msg.putMessage(1007, getName());
            drop();
        }
        m_source = 0;
        CDParamTokenizer splitter;
        if (!splitter.tokenize(value.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
            msg.putMessage(2011, getName(), value.c_str());
            return -1;
        }
        while (const char* element = splitter.getNextToken()) {
            CDCpuArea probe;
            if (parseSpace(element, probe.m_kind, probe.m_start, probe.m_end) != 0) continue;
            if (!checkOverlap(&probe)) {
                msg.putMessage(2022, getName(), rangeText(probe.start(), probe.end()).c_str());
                continue;
            }
            CDCpuArea* area = new (std::nothrow) CDCpuArea(probe);
            if (!area) {
                msg.putMessage(3320);
                return -1;
            }
            if (!addValue(area, added)) return -1;
        }
    }
    if (added.isEmpty()) return -1;
    return markStored(0);
}

CMPosition CDCpuCommand::getTopSpace() const {
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        if (isSpaceKind(areaAt(p)->m_kind)) return p;
    return nullptr;
}

CDCpuArea* CDCpuCommand::getNextSpace(CMPosition& position) const {
    CDCpuArea* last = nullptr;
    while (position) {
        cm_pollInterrupt();
        last = areaAt(position);
        position = position->m_next;
        if (isSpaceKind(last->m_kind)) return last;
    }
    return last;
}

CDCpuArea* CDCpuCommand::findSpace(uint32_t address) const {
    for (CMPosition p = getTopSpace(); p;) {
        CDCpuArea* a = getNextSpace(p);
        if (a && isSpaceKind(a->m_kind) && holds(*a, address)) return a;
    }
    return nullptr;
}

int CDCpuCommand::checkAddress(uint32_t address) const { return findSpace(address) ? 0 : -1; }

int CDCpuCommand::checkRange(uint32_t start, uint32_t end) const {
    for (CMPosition p = getTopSpace(); p;) {
        CDCpuArea* a = getNextSpace(p);
        if (!a || !isSpaceKind(a->m_kind)) continue;
        if (a->start() > start && a->start() <= end) return -1;
        if (holds(*a, start)) return holds(*a, end) ? 0 : -1;
    }
    return -1;
}

int CDCpuCommand::checkRangeWithType(uint32_t start, uint32_t end, uint16_t kind) const {
    for (CMPosition p = getTopSpace(); p;) {
        CDCpuArea* a = getNextSpace(p);
        if (!a || a->m_kind != kind) continue;
        if (a->start() > start && a->start() <= end) return -1;
        if (holds(*a, start)) return holds(*a, end) ? 1 : -1;
    }
    return 0;
}

int CDCpuCommand::putAddressError(const char* option, uint32_t address) const {
    CMMessage::instance().putMessage(2101, option, CMString::format("%#x", address).c_str());
    return 0;
}

int CDCpuCommand::putRangeError(const char* option, char separator, uint32_t start, uint32_t end) const {
    CMString text = CMString::format("%#x%c%#x", start, separator, end);
    CMMessage::instance().putMessage(2101, option, text.c_str());
    return 0;
}

CDCpuSpace* CDCpuCommand::getCpuSpace(uint32_t kind) const {
    if (kind >= CD_CPU_KINDS) {
        CMMessage::instance().internalError("0200", "cd_cpu", __LINE__, "Illegal Parameter ", "getCpuSpace()");
        return nullptr;
    }
    return m_cpuSpace[kind];
}

int CDCpuCommand::excludeFixArea() {
    if (m_stored != 1 || m_source == 1) return 1;
    CMMessage& msg = CMMessage::instance();
    for (CMPosition outer = getTopSpace(); outer;) {
        CDCpuArea* fix = getNextSpace(outer);
        if (!fix || fix->m_kind != CD_CPU_FIX) continue;
        for (CMPosition inner = getTopSpace(); inner;) {
            CMPosition here = inner;
            CDCpuArea* s = getNextSpace(inner);
            if (!s || s->m_kind == CD_CPU_FIX || !isSpaceKind(s->m_kind)) continue;
            uint32_t low, high, size;
            if (cm_intersectRange(fix->start(), fix->end(), s->start(), s->end(), low, high, size) != 0) continue;
            CMString option = CMString("cpu=") + m_kindNames[s->m_kind];
            msg.putMessage(1191, "FIX", option.c_str(), CMString::format("%x-%x", low, high).c_str());
            if (s->start() < low && s->end() > high) {
                CDCpuArea* rest = new (std::nothrow) CDCpuArea;
                if (!rest || !m_values.addTail(rest)) {
                    delete rest;
                    msg.putMessage(3320);
                    return 0;
                }
                rest->m_kind = s->m_kind;
                rest->m_start.assignUnsigned(high + 1);
                rest->m_end = s->m_end;
                s->m_end.assignUnsigned(low - 1);
            } else if (s->start() == low && s->end() == high) {
                if (outer == here) getNextSpace(outer);
                delete s;
                m_values.removeAt(here);
            } else if (s->start() == low) {
                s->m_start.assignUnsigned(high + 1);
            } else {
                s->m_end.assignUnsigned(low - 1);
            }
        }
    }
    return 1;
}

void CDCpuCommand::sortSpace() {
    if (m_values.getCount() < 2) return;
    CMList ordered;
    for (;;) {
        CMPosition lowest = nullptr;
        for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
            if (isSpaceKind(areaAt(p)->m_kind) && (!lowest || areaAt(p)->start() < areaAt(lowest)->start())) lowest = p;
        if (!lowest) break;
        ordered.addTail(areaAt(lowest));
        m_values.removeAt(lowest);
    }
    CDCpuArea* last = nullptr;
    for (CMPosition p = ordered.getHeadPosition(); p; p = p->m_next) {
        CDCpuArea* a = areaAt(p);
        if (last && a->m_kind == last->m_kind && a->start() == last->end() + 1) {
            last->m_end = a->m_end;
            delete a;
            continue;
        }
        m_values.addTail(a);
        last = a;
    }
    ordered.removeAll();
}

int CDCpuCommand::makeCpuSpace() {
    if (m_stored != 1 || m_stride != 1 || m_values.getCount() < 2) return 1;
    sortSpace();
    for (uint16_t kind : {CD_CPU_ROM, CD_CPU_TEMP1, CD_CPU_RAM, CD_CPU_TEMP4}) {
        CDCpuSpace** tail = &m_cpuSpace[kind];
        while (*tail) tail = &(*tail)->m_next;
        const CDCpuArea* previous = nullptr;
        for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
            const CDCpuArea* a = areaAt(p);
            if (a->m_kind != kind) continue;
            if (previous && a->start() > 0 && previous->end() < a->start() - 1) {
                CDCpuSpace* gap = new (std::nothrow) CDCpuSpace;
                if (!gap) {
                    CMMessage::instance().putMessage(3320);
                    return 0;
                }
                gap->m_start = previous->end() + 1;
                gap->m_end = a->start() - 1;
                gap->m_kind = kind;
                *tail = gap;
                tail = &gap->m_next;
            }
            previous = a;
        }
    }
    return 1;
}

int CDCpuCommand::checkCommand(int form, int process) {
    CMMessage& msg = CMMessage::instance();
    uint16_t reset = 0;
    if (m_stored == 1 && process >= 0 && process < 16) decideProcess(process, form, kCpuRules[process], reset);
    if (reset == 1) {
        drop();
    } else if (m_stored == 1) {
        CDCommandExecutor* executor = cd_getExecutor();
        if (m_stride == 1 && executor && executor->m_inputMachine == 120) {
            msg.putMessage(1000, "cpu=stride");
            m_stride = 0;
        }
        if (hasSpaces()) {
            excludeFixArea();
            makeCpuSpace();
        } else if (m_stride == 1) {
            msg.putMessage(1001, "cpu=stride", getName());
            drop();
        } else {
            drop();
        }
    }
    if (cd_checkItem("CPU_STRIDE", 1)) dump();
    m_checked = 1;
    return 0;
}

void CDCpuCommand::dumpSpace(const CDCpuArea& area) const {
    if (m_source == 0 && area.m_kind < CD_CPU_KINDS)
        printf("\t<%s>", m_kindNames[area.m_kind]);
    else if (m_source == 1)
        printf("%s", dumpLabel(area.m_kind));
    else
        return;
    printf("=<0x%08x>-<0x%08x>\n", area.start(), area.end());
}

void CDCpuCommand::dumpCpuSpace() const {
    printf("--- dump CPU INFORMATION BETWEEN SAME TYPE ---\n");
    for (int k = 0; k < CD_CPU_KINDS; ++k) {
        if (!m_cpuSpace[k]) continue;
        printf("%s \n", m_kindNames[k]);
        for (const CDCpuSpace* s = m_cpuSpace[k]; s; s = s->m_next) printf("  <%08x> - <%08x> \n", s->m_start, s->m_end);
    }
}

void CDCpuCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = getTopSpace(); p;)
        if (const CDCpuArea* a = getNextSpace(p)) dumpSpace(*a);
    if (m_stride == 1) dumpCpuSpace();
}

bool cd_checkSectionsWithCpu(const OBStartList& list, const OBLinkModel& model, int form) {
    if (form == CD_FORM_RELOCATE || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) return true;
    const CDCpuCommand* cpu = cd_cpuCommand();
    if (!cpu || cpu->m_stored != 1 || !cpu->hasSpaces()) return true;
    CMMessage& msg = CMMessage::instance();
    bool dsp = model.m_elfHeader.m_machine == EM_KX && model.m_elfHeader.m_flags == 2;
    bool ok = true;
    msg.setErrorStop(0);
    for (CMPosition gp = list.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const OBStartSection* r = OBStartManage::at(rp);
            const OBSection* s = r->m_section;
            if (!s) continue;
            uint32_t start = s->m_address;
            uint32_t end = s->m_size ? start + s->m_size - 1 : start;
            const char* name = r->m_name.c_str();
            static const uint16_t xKinds[] = {5, 6}, yKinds[] = {7, 8}, dspKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11},
                                  plainKinds[] = {0, 1, 2, 3, 4, 11};
            const uint16_t* kinds = plainKinds;
            size_t count = 6;
            if (dsp && strncmp(name, "$X", 2) == 0) { kinds = xKinds; count = 2; }
            else if (dsp && strncmp(name, "$Y", 2) == 0) { kinds = yKinds; count = 2; }
            else if (dsp) { kinds = dspKinds; count = 10; }
            int answer = 0;
            for (size_t i = 0; i < count && answer == 0; ++i) answer = cpu->checkRangeWithType(start, end, kinds[i]);
            if (answer != 1) {
                msg.putMessage(2320, name);
                ok = false;
            }
        }
    }
    msg.setErrorStopWithList(1);
    return ok;
}

int CDCpuCommand::onStart(OBLinkModel& model, int form) {
    if (m_stored == 1 && m_stride == 1 && !ob_startList().avoidReservedArea(model, form)) return -1;
    return 0;
}

int CDCpuCommand::followOtherCommand(OBLinkModel& model) {
    CDFsymbolCommand* fsymbol = cd_fsymbolCommand();
    if (!fsymbol) {
        CMMessage::instance().internalError("0200", "cd_cpu", __LINE__, "Cannot Access Command Instance ",
                                            "CDReservedAreaCommand::followOtherCommand()");
        return 0;
    }
    if (fsymbol->m_stored != 1) return 1;
    const OBSectionList& sections = model.m_sections;
    auto listed = [&](const char* name) {
        for (CMPosition p = fsymbol->m_values.getHeadPosition(); p; p = p->m_next)
            if (strcmp(static_cast<CDTextItem*>(p->m_data)->m_text.c_str(), name) == 0) return true;
        return false;
    };
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSection* s = OBSectionList::at(p);
        if (s->m_baseName == 0) continue;
        const char* name = sections.m_names->getStringPtr(s->m_name);
        const char* parent = sections.m_names->getStringPtr(s->m_baseName);
        if (!name || !parent) {
            CMMessage::instance().internalError("0200", "cd_cpu", __LINE__, "OBSection is not correct ",
                                                "CDReservedAreaCommand::followOtherCommand()");
            return 0;
        }
        if (!listed(parent) || listed(name)) continue;
        CDTextItem* item = new (std::nothrow) CDTextItem(name);
        if (!item || !fsymbol->m_values.addTail(item)) {
            delete item;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
    }
    if (cd_checkItem("CPU_STRIDE", 4)) fsymbol->dump();
    return 1;
}

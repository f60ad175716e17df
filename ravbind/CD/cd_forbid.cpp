// Two list options: absolute_forbid, the address ranges ("addr" or "addr+size",
// hexadecimal) that the link-time optimizer must leave alone, and aligned_section,
// the sections whose placement is aligned to 16 bytes.  Both follow the usual
// pattern of list options: a bad item is reported and skipped, and an occurrence
// counts when at least one item was kept.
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
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"

namespace {
const uint8_t kAbsoluteForbidRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kAlignedSectionRules[16] = {2, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

CDRangeItem* rangeAt(CMPosition p) { return p ? static_cast<CDRangeItem*>(p->m_data) : nullptr; }
}  // namespace

int CDAbsoluteForbidCommand::readRange(const char* item, CMValue64& start, CMValue64& size) {
    CMMessage& msg = CMMessage::instance();
    start.clear();
    size.clear();
    CMString text(item);
    text.trim();
    if (text.charAt(0) == '+') {
        msg.putMessage(2011, getName(), item);
        return -1;
    }
    int32_t plus = text.find('+');
    CMString address = plus >= 0 ? text.left(plus) : text;
    CMString sizeText = plus >= 0 ? text.mid(plus + 1) : CMString("");
    int32_t second = sizeText.find('+');
    if (second >= 0) sizeText = sizeText.left(second);  // further parts are not looked at
    address.trim();
    sizeText.trim();
    if (address.isEmpty()) {
        msg.putMessage(2011, getName(), item);
        return -1;
    }
    int r = toAddress(address.c_str(), start);
    if (r == -1 || start.m_sign) { msg.putMessage(2013, getName(), address.c_str()); return -1; }
    if (r == -2 || start.isAbove32Bits()) { msg.putMessage(2101, getName(), address.c_str()); return -1; }
    if (sizeText.isEmpty()) return 0;
    if (sizeText.find('-') >= 0 || toAddress(sizeText.c_str(), size) != 0 || size.isAbove32Bits()) {
        msg.putMessage(2012, getName(), sizeText.c_str());
        return -1;
    }
    return 0;
}

int CDAbsoluteForbidCommand::onStore(CDArgument& argument, CMList& added) {
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter)) return -1;
    while (const char* item = splitter.getNextToken()) {
        CMValue64 start, size;
        if (readRange(item, start, size) != 0) continue;
        CDRangeItem* range = new (std::nothrow) CDRangeItem;
        if (!range) {
            CMMessage::instance().putMessage(3320);
            return -1;
        }
        range->m_start = start.m_low;
        range->m_size = size.m_low;
        if (!addValue(range, added)) return -1;
    }
    if (added.isEmpty()) return -1;
    return markStored(0);
}

int CDAbsoluteForbidCommand::checkCommand(int form, int process) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        CDCommand* optimize = getCommandByID(CD_CMD_OPTIMIZE);
        uint16_t reset = 0;
        if (optimize->m_stored != 1) {
            msg.putMessage(1001, getName(), optimize->getName());
            reset = 1;
        } else if (optimize->m_negated) {
            msg.putMessage(1002, getName(), "nooptimize");
            reset = 1;
        }
        if (process >= 0 && process < 16) decideProcess(process, form, kAbsoluteForbidRules[process], reset);
        if (reset == 1) drop();
    }
    m_checked = 1;
    return 0;
}

int CDAbsoluteForbidCommand::finalize(int, int) {
    const CDCpuCommand* cpu = cd_cpuCommand();
    if (m_stored != 1 || cpu->m_stored != 1) return 0;
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CMPosition here = p;
        p = p->m_next;
        CDRangeItem* range = rangeAt(here);
        if (cpu->checkRange(range->m_start, range->m_start + range->m_size) == 0) continue;
        CMString text = CMString::format("%#x+%#x", range->m_start, range->m_size);
        CMMessage::instance().putMessage(2101, getName(), text.c_str());
        notifyCommandExecutor(this, 2, here);
        delete range;
        m_values.removeAt(here);
    }
    return 0;
}

void CDAbsoluteForbidCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next)
        printf("\t<0x%08x>[+<0x%08x>]\n", rangeAt(p)->m_start, rangeAt(p)->m_size);
}

int CDAlignedSectionCommand::onStore(CDArgument& argument, CMList& added) {
    return storeSectionNameList(*this, *this, argument, added);
}

int CDAlignedSectionCommand::checkCommand(int form, int process) {
    return checkWithRules(form, process, kAlignedSectionRules);
}

void CDAlignedSectionCommand::dump() {
    printf("-- aligned_section -- \n");
    for (CMPosition p = m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        printf("\t<%s>\n", static_cast<CDTextItem*>(p->m_data)->m_text.c_str());
    }
}

int CDAlignedSectionCommand::onStart(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    CMMessage& msg = CMMessage::instance();
    OBSectionList& sections = model.m_sections;
    // Patterns that match no section are reported and dropped.
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CMPosition here = p;
        p = p->m_next;
        const char* pattern = static_cast<CDTextItem*>(here->m_data)->m_text.c_str();
        bool found = false;
        for (CMPosition s = sections.m_sections.getHeadPosition(); s && !found; s = s->m_next)
            found = ob_matchSectionPattern(pattern, sections.m_names->getStringPtr(OBSectionList::at(s)->m_name));
        if (found) continue;
        msg.putMessage(1100, pattern, getName());
        delete static_cast<CDTextItem*>(here->m_data);
        m_values.removeAt(here);
    }
    for (CMPosition s = sections.m_sections.getHeadPosition(); s && !m_values.isEmpty(); s = s->m_next) {
        OBSection* section = OBSectionList::at(s);
        const char* name = sections.m_names->getStringPtr(section->m_name);
        int matches = 0;
        for (CMPosition p = m_values.getHeadPosition(); p && matches < 2; p = p->m_next)
            if (ob_matchSectionPattern(static_cast<CDTextItem*>(p->m_data)->m_text.c_str(), name)) ++matches;
        if (matches == 0) continue;
        if (matches > 1) msg.putMessage(1012, getName(), name);
        if (section->m_absolute == 1) msg.putMessage(2111, getName(), name);
        else if (section->m_align <= 16) section->m_align = 16;
        else msg.putMessage(1327, getName(), name);
    }
    return 0;
}

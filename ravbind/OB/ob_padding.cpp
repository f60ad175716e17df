// The padding option's alignment bookkeeping.
#include "OB/ob_padding.h"

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"

bool ob_paddingGiven() {
    CDCommand* padding = getCommandByID(CD_CMD_PADDING);
    return padding && padding->m_stored == 1 && !padding->m_negated;
}

void ob_saveAlignForPadding(OBSectionList& sections) {
    if (!ob_paddingGiven()) return;
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (OBSection* s = OBSectionList::at(p)) s->m_paddingUnit = s->m_align;
    }
}

void ob_restoreAlignForPadding(OBSectionList& sections) {
    if (!ob_paddingGiven()) return;
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (OBSection* s = OBSectionList::at(p)) s->m_align = s->m_paddingUnit;
    }
}

uint32_t ob_paddingUnitAfter(const OBSection& s) {
    if (!ob_paddingGiven() || !OBSectionLayout::isInitialized(s)) return 0;
    return s.m_paddingUnit;
}

uint32_t ob_paddingTo(uint64_t end, uint32_t unit) {
    if (unit <= 1 || end % unit == 0) return 0;
    return static_cast<uint32_t>(unit - end % unit);
}

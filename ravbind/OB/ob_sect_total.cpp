// The total section sizes of the total_size option: every program section's size
// goes to one of three totals (code: initialized sections that are allocated and
// executable, ROM data: the other initialized sections, RAM data: the sections
// without contents), each held at 0xFFFFFFFF once it would pass it.
#include <cstdint>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"

namespace {
void addTo(uint32_t& total, uint32_t size) {
    uint64_t sum = static_cast<uint64_t>(total) + size;
    total = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}
}  // namespace

void ob_totalSizes(const OBSectionList& sections, uint32_t& ramData, uint32_t& romData, uint32_t& program) {
    program = romData = ramData = 0;
    for (CMPosition p = sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSection* s = OBSectionList::at(p);
        if (s->m_type == 1) addTo((s->m_attribute & 7) == 6 ? program : romData, s->m_size);
        else if (s->m_type == 8) addTo(ramData, s->m_size);
        else CMMessage::instance().internalError("7597", "OB/ob_sect_total", __LINE__, "Illegal section type",
                                                 "calcTotalSize()");
    }
}

void ob_calcTotalSize(const OBSectionList& sections) {
    CMMessage& msg = CMMessage::instance();
    msg.clearTotalSizeReports();
    CDCommand* option = getCommandByID(CD_CMD_TOTAL_SIZE);
    if (!option || option->m_stored != 1) return;
    uint32_t program = 0, romData = 0, ramData = 0;
    ob_totalSizes(sections, ramData, romData, program);
    msg.addTotalSizeReport(ramData, romData, program);
}

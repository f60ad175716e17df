// The strip process.  A file that fails to load, to be placed or to be written is
// reported and passed over; the process goes on with the next one and ends with
// an error status.
#include "CD/cd_strip.h"
#include "CD/cd_access.h"

#include <new>

#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_ldobj.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"
#include "OB/ob_start_ul.h"
#include "platform/fs.h"

namespace {
const uint8_t kStripRules[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0};
}  // namespace

CDStripCommand::CDStripCommand(uint32_t id, const char* name, const char* abbr)
    : CDSwitchCommand(id, name, abbr, kStripRules) {}

CDStripCommand::~CDStripCommand() = default;

int CDStripCommand::getOutputFileName(CDInputCommand& input, const CDInputItem& item) {
    if (input.m_values.getCount() <= 1) return 1;
    CDOutputCommand* output = cd_outputCommand();
    if (!output) {
        CMMessage::instance().internalError("0072", "CD/cd_strip", __LINE__, "Null pointer",
                                            "(CDStripCommand::getOutputFileName)");
        return 0;
    }
    output->removeAllValues();
    const char* name = Plat_FileNamePart(item.m_name.c_str());
    CDOutputItem* entry = new (std::nothrow) CDOutputItem;
    if (!entry) {
        CMMessage::instance().internalError("0073", "CD/cd_strip", __LINE__, "Null pointer",
                                            "(CDStripCommand::getOutputFileName)");
        return 0;
    }
    entry->setName(name);
    entry->m_kind = 1;
    output->m_values.addTail(entry);
    return 1;
}

int CDStripCommand::onStart(CMMainFrame& frame) {
    CMMessage& msg = CMMessage::instance();
    CDInputCommand* input = cd_inputCommand();
    if (!input) {
        msg.internalError("0070", "CD/cd_strip", __LINE__, "Null pointer", "(CDStripCommand::onStart)");
        return -1;
    }
    if (!m_loader) {
        m_loader.reset(new (std::nothrow) IOLoadObject(*frame.m_model, *frame.m_programRelocations,
                                                       *frame.m_debugRelocations));
        if (!m_loader) {
            msg.putMessage(3320);
            return -1;
        }
    }
    int result = 0;
    // A failing file does not stop the others.
    msg.setErrorStop(0);
    for (CMPosition p = input->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
        if (!item) {
            msg.internalError("0071", "CD/cd_strip", __LINE__, "Null pointer", "(CDStripCommand::onStart)");
            result = -1;
            break;
        }
        m_loader->io_str_command = getName();
        int form = -1;
        if (!m_loader->loadAbsolute(item->m_name.c_str(), true, form)) {
            result = -1;
            continue;
        }
        m_loader->stripDebugInfo();
        OBStartList& list = ob_startList();
        list.clearContinueList();
        list.removeAllGroups();
        if (!solveAddress(list, frame.m_model->m_sections, CD_FORM_ABSOLUTE)) {
            result = -1;
            continue;
        }
        if (!getOutputFileName(*input, *item)) {
            result = -1;
            break;
        }
        m_loader->dropBuffer();
        IOOutputManager output(*frame.m_model, list, *frame.m_programRelocations, *frame.m_debugRelocations);
        if (!output.writeAbsoluteFile(form == 1 ? 1 : 2, 1)) result = -1;
    }
    // An error of a file ends the run here, with the list of its messages.
    msg.setErrorStopWithList(1);
    return result;
}

// The switch options without a parameter (stack, utl, total_size and the others
// that share storeSwitch) and the end and exit options.
#include "CD/cd_executor.h"
#include "CM/cm_message.h"

int CDSwitchCommand::checkCommand(int form, int process) {
    if (m_rules) return checkWithRules(form, process, m_rules);
    m_checked = 1;
    return 0;
}

namespace {
const uint8_t kTotalSizeRules[16] = {2, 2, 3, 3, 3, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0, 0};
const uint8_t kPaddingRules[16] = {2, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

const uint8_t g_cdRtsFileRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0};
const uint8_t g_cdHideRules[16] = {2, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};

CDPaddingCommand::CDPaddingCommand(uint32_t id, const char* name, const char* abbr)
    : CDSwitchCommand(id, name, abbr, kPaddingRules) {}

int CDPaddingCommand::finalize(int, int) {
    if (m_stored != 1) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    uint16_t machine = executor ? executor->m_inputMachine : 0;
    if (machine == 117 || machine == 120 || machine == 46 || machine == 47 || machine == 48) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
    }
    return 0;
}

CDTotalSizeCommand::CDTotalSizeCommand(uint32_t id, const char* name, const char* abbr)
    : CDSwitchCommand(id, name, abbr, kTotalSizeRules) {}

int CDTotalSizeCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        initialize();
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    return markStored(0);
}

int CDTotalSizeCommand::checkCommand(int form, int process) {
    if (m_stored == 1 && (process == 2 || process == 3 || process == 4)) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
        m_checked = 1;
        return 0;
    }
    return checkWithRules(form, process, kTotalSizeRules);
}

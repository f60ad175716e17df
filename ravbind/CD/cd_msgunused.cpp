// msg_unused: after the link has bound and relocated every reference, each global
// or weak symbol of an input module that no relocation, literal load or branch
// refers to is reported with message 400 (the module's file and the symbol).
#include "CD/cd_commands.h"
#include "OB/ob_map.h"

namespace {
const uint8_t kMsgUnusedRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

CDMsgUnusedCommand::CDMsgUnusedCommand(uint32_t id, const char* name, const char* abbr)
    : CDSwitchCommand(id, name, abbr, kMsgUnusedRules) {}

int CDMsgUnusedCommand::onStart(OBLinkModel& model) {
    if (m_stored != 1 || m_negated) return 0;
    OBMapManage(model).notifyUnusedSymbols();
    return 0;
}

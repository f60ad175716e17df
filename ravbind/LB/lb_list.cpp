// The library list of a librarian run: a title with the time of the run, the
// options and the messages so far, then (for library edits) the library's name,
// processor kind, byte order, attribute and module count, and per module its name,
// last-update time and, with the show option, its sections and symbols.
#include "LB/lb_edit.h"
#include "CD/cd_access.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "OB/ob_map.h"
#include "CD/cd_optcmds.h"

namespace {
enum { SHOW_SYMBOL = 1, SHOW_SECTION = 4 };

bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "LB/lb_list", line, text, function);
    return false;
}

bool formatTime(time_t when, std::string& out) {
    char text[21];
    struct tm local;
    if (!cm_calendar(when, &local) || strftime(text, sizeof text, "%d-%b-%Y %H:%M:%S", &local) == 0) return false;
    out = text;
    return true;
}

}  // namespace

int LBEditLibrary::handleShow() {
    cm_pollInterrupt();
    CDListCommand* list = cd_listCommand();
    if (!list) return internal("6010", "Cannot access list command", __LINE__, "LBEditLibrary::handleShow()");
    if (!list->m_stored) return 1;
    io_str_command = list->getName();
    CDCommand* extract = getCommandByID(CD_CMD_EXTRACT);
    CDCommand* strip = getCommandByID(CD_CMD_STRIP);
    if (!extract) return internal("6050", "Cannot access extract command", __LINE__, "LBEditLibrary::handleShow()");
    if (!strip) return internal("6051", "Cannot access strip command", __LINE__, "LBEditLibrary::handleShow()");
    CDShowCommand* show = cd_showCommand();
    if (!show) return internal("6047", "Cannot access show command", __LINE__, "LBEditLibrary::makeLbpBody()");

    // Title, options and messages.
    std::string title;
    if (!ob_listHead(title))
        return internal("6049", "function strftime() failed", __LINE__, "LBEditLibrary::makeLbpHeader()");

    std::string body;
    if (!extract->m_stored && !strip->m_stored) {
        body += "\n*** Library Information ***\n\n";
        body += "LIBRARY NAME=" + m_name + "\n";
        body += std::string("CPU=") + getCpuKindName(m_outputKind) + "\n";
        body += std::string("ENDIAN=") + (m_order == CM_LITTLE_ENDIAN ? "Little" : "Big") + "\n";
        body += std::string("ATTRIBUTE=") + (m_attribute == 2 ? "user" : "system") + "\n";
        body += "NUMBER OF MODULE=" + std::to_string(m_modules.size()) + "\n\n";
        body += "*** Library List ***\n\nMODULE    LAST UPDATE\n  SECTION\n    SYMBOL\n\n";
        uint32_t bits = show->m_stored ? show->m_items : 0;
        for (const auto& module : m_modules) {
            cm_pollInterrupt();
            std::string stamp;
            if (!formatTime(static_cast<time_t>(module->m_time), stamp))
                return internal("6048", "function strftime() failed", __LINE__, "LBEditLibrary::makeLbpBody()");
            body += module->m_moduleName + "\n          " + stamp + "\n";
            if (!show->m_stored) continue;
            LBImageUse use(*module);
            if (!use.ok() || !module->makeListData()) return 0;
            for (const auto& section : module->m_sections) {
                if (bits == 0 || (bits & SHOW_SECTION)) body += "  " + section->m_name + "\n";
                if (bits == 0 || (bits & SHOW_SYMBOL))
                    for (const std::string& symbol : section->m_symbols) body += "    " + symbol + "\n";
            }
            module->freeListData();
        }
    }

    return ob_writeListFile(list->m_fileName.c_str(), title, body);
}

// The jump-entries file.  Symbols are taken from the name groups of the symbol
// hash: a reference stands for the definition it is bound to, a local name only
// for a global or weak definition of the same name; every definition is listed
// once, sorted by address with equal addresses in the order found.  The text is
// built in memory and written through a temporary file.
#include "IO/io_jump_entries.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <ctime>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
const char kOption[] = "jump_entries_for_pic";
const uint32_t kExecute = 4;

void internal(const char* code, int line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_jefpic", static_cast<unsigned long>(line), reason, function);
}

bool deleted(const OBSymbol& s) { return (s.m_status & 9) != 0; }
bool defined(const OBSymbol& s) { return s.m_sectionIndex != SHN_UNDEF && s.m_sectionIndex != SHN_COMMON; }

CDJumpEntriesForPicCommand* command() {
    return cd_jumpEntriesForPicCommand();
}
}  // namespace

int IOJumpEntriesForPic::start() {
    CDJumpEntriesForPicCommand* option = command();
    if (!option || option->m_stored != 1) return 0;
    if (setInnerListJefpicSec() != 0) return 0;
    collectEntries();
    if (m_entries.empty()) {
        CMMessage::instance().putMessage(1150, kOption);
        return 0;
    }
    return mkJmpFile() ? 0 : -1;
}

int IOJumpEntriesForPic::setInnerListJefpicSec() {
    CMMessage& msg = CMMessage::instance();
    CDJumpEntriesForPicCommand* option = command();
    if (!option) {
        internal("0193", __LINE__, "NULL pointer", "IOJumpEntriesForPic::setInnerListJefpicSec()");
        return -1;
    }
    m_sections.clear();
    const OBSectionList& sections = m_model.m_sections;
    for (CMPosition p = option->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const char* pattern = static_cast<CDTextItem*>(p->m_data)->m_text.c_str();
        bool found = false;
        for (CMPosition q = sections.m_sections.getHeadPosition(); q; q = q->m_next) {
            const OBSection* s = OBSectionList::at(q);
            const char* name = sections.m_names->getStringPtr(s->m_name);
            if (!name || !ob_matchSectionPattern(pattern, name)) continue;
            found = true;
            if (s->m_type != 1 || !(s->m_attribute & kExecute)) {
                msg.putMessage(1104, kOption, name);
                continue;
            }
            if (std::find(m_sections.begin(), m_sections.end(), s) == m_sections.end()) m_sections.push_back(s);
        }
        if (!found) msg.putMessage(1100, pattern, kOption);
    }
    if (m_sections.empty()) {
        msg.putMessage(1150, kOption);
        return -1;
    }
    return 0;
}

void IOJumpEntriesForPic::collectEntries() {
    m_entries.clear();
    const OBSymbolList& list = m_model.m_symbols;
    list.forEachNameGroup([&](const std::vector<CMPosition>& group) {
        for (CMPosition position : group) {
            cm_pollInterrupt();
            const OBSymbol* s = OBSymbolList::at(position);
            if (!s || deleted(*s)) continue;
            CMPosition chosen = position;
            if (!defined(*s)) {
                if (s->m_linkStatus != 1 || !s->m_link) continue;
                chosen = s->m_link;
            } else if (s->binding() == STB_LOCAL) {
                // A local name stands for a global or weak definition of its name.
                chosen = nullptr;
                for (CMPosition g : group) {
                    const OBSymbol* d = OBSymbolList::at(g);
                    if (d && !deleted(*d) && defined(*d) && d->binding() != STB_LOCAL) {
                        chosen = g;
                        break;
                    }
                }
                if (!chosen) continue;
            }
            const OBSymbol* d = OBSymbolList::at(chosen);
            if (!d || deleted(*d) || !defined(*d)) continue;
            const OBSectionSub* piece = OBSectionSubList::at(d->m_piece);
            if (!piece || std::find(m_sections.begin(), m_sections.end(), piece->m_owner) == m_sections.end())
                continue;
            if (std::find(m_entries.begin(), m_entries.end(), chosen) != m_entries.end()) continue;
            uint32_t address = OBSymbolList::getValue(*d);
            auto at = std::upper_bound(m_entries.begin(), m_entries.end(), address,
                                       [](uint32_t a, CMPosition p) { return a < OBSymbolList::getValue(*OBSymbolList::at(p)); });
            m_entries.insert(at, chosen);
        }
    });
}

bool IOJumpEntriesForPic::mkJmpFileDate(CMString& text) {
    time_t now = cm_now();
    if (now == static_cast<time_t>(-1)) {
        internal("0191", __LINE__, "time error", "IOJumpEntriesForPic::mkJmpFileDate()");
        return false;
    }
    struct tm local;
    if (!cm_calendar(now, &local)) {
        internal("0192", __LINE__, "local time error", "IOJumpEntriesForPic::mkJmpFileDate()");
        return false;
    }
    text = CMString::format(";%s %d.%02d.%02d\n\n", "DEDOVERIDU VURIDAV EDEDOV GENERATED FILE", local.tm_year + 1900,
                            local.tm_mon + 1, local.tm_mday);
    return true;
}

CMString IOJumpEntriesForPic::makeEntries() const {
    CMString text;
    for (CMPosition p : m_entries) text += CMString(".glb ") + OBSymbolList::nameOf(p) + "\n";
    text += "\n    .SECTION    P,CODE\n";
    for (CMPosition p : m_entries) {
        uint32_t address = OBSymbolList::getValue(*OBSymbolList::at(p));
        // A number must begin with a digit.
        CMString number = CMString::format(address >= 0xA0000000u ? "0%08x" : "%08x", static_cast<unsigned>(address));
        text += CMString(OBSymbolList::nameOf(p)) + ":\n    MOV.L       #" + number + "H,R14\n    JMP         R14\n";
    }
    text += "\n    .END\n";
    return text;
}

bool IOJumpEntriesForPic::mkJmpFile() {
    CDOutputCommand* output = cd_outputCommand();
    if (!output) {
        internal("0190", __LINE__, "Cannot Access to Output Command Instance", "IOJumpEntriesForPic::mkJmpFile()");
        return false;
    }
    const char* first = output->getFirstFileName();
    CMString name(first ? first : "");
    splitPathName(name, "jmp");
    CMString text;
    if (!mkJmpFileDate(text)) return false;
    text += makeEntries();
    return io_writeComplete(name.c_str(), reinterpret_cast<const uint8_t*>(text.c_str()),
                            static_cast<uint32_t>(text.getLength()));
}

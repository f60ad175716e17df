// The options of the converter's files: record (one record type for every data
// record), s9 (an S9 end record after the S8 or S7) and space (the fill of the
// gaps of divided outputs).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"

namespace {
const uint8_t kRecordRules[16] = {0, 0, 2, 2, 3, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kSpaceRules[16] = {0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

CMString formText(int form) { return CMString::format("form=%s", cd_getFormName(form)); }
}  // namespace

const char* const CDRecordCommand::kNames[6] = {"S1", "S2", "S3", "H16", "H20", "H32"};

int CDRecordCommand::onStore(CDArgument& argument, CMList&) {
    const CMString& value = argument.m_value;
    if (!takeSingleValue(value)) return -1;
    CMString upper(value);
    upper.makeUpper();
    m_type = -1;
    for (int i = 0; i < 6 && m_type < 0; ++i)
        if (strcmp(upper.c_str(), kNames[i]) == 0) m_type = i;
    if (m_type < 0) {
        CMMessage::instance().putMessage(2011, getName(), value.c_str());
        return -1;
    }
    return markStored(0);
}

int CDRecordCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        if (!getCommandByID(CD_CMD_FORM)) {
            CMMessage::instance().internalError("0160", "CD/cd_rec", __LINE__, "Cannot Access to Form Command Instance",
                                                "CDRecordCommand::checkCompCommand()");
            return 0;
        }
        bool mismatch = (form == CD_FORM_STYPE && m_type > 2) || (form == CD_FORM_HEXADECIMAL && m_type < 3);
        if (mismatch) CMMessage::instance().putMessage(2011, getName(), kNames[m_type]);
        checkWithRules(form, process, kRecordRules);
        if (mismatch && m_stored == 1) drop();
    }
    m_checked = 1;
    return 0;
}

void CDRecordCommand::dump() {
    CDCommand::dump();
    if (m_type >= 0 && m_type < 6) printf("\t<%s>\n", kNames[m_type]);
}

int CDS9Command::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    if (!argument.m_value.isEmpty()) {
        msg.putMessage(2011, getName(), argument.m_value.c_str());
        return -1;
    }
    m_s9 = 1;
    return markStored(0);
}

int CDS9Command::checkCommand(int form, int) {
    if (m_stored == 1 && form != CD_FORM_STYPE) {
        CMMessage::instance().putMessage(1002, getName(), formText(form).c_str());
        drop();
    }
    m_checked = 1;
    return 0;
}

int CDSpaceCommand::initialize() {
    m_hasValue = 0;
    m_text.empty();
    m_digits = 0;
    m_value.clear();
    m_mode = 0;
    m_written.empty();
    return CDCommand::initialize();
}

int CDSpaceCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        drop();
    }
    CMString value(argument.m_value);
    value.trim();
    if (value.isEmpty()) {
        m_hasValue = 0;
        return markStored(0);
    }
    CMString lower(value);
    lower.makeLower();
    size_t n = static_cast<size_t>(lower.getLength());
    if (n >= 1 && n <= 6 && strncmp("random", lower.c_str(), n) == 0) {
        m_text = "00";
        m_digits = 2;
        m_value.clear();
        m_mode = 2;
        m_hasValue = 1;
        return markStored(0);
    }
    const char* text = value.c_str();
    if (text[0] == '-' || text[0] == '+') {
        msg.putMessage(2012, getName(), text);
        initialize();
        return -1;
    }
    CMValue64 number;
    int r = toAddress(text, number);
    if (r == -1) {
        msg.putMessage(2011, getName(), text);
        initialize();
        return -1;
    }
    if (r == -2 || n > 16) {
        msg.putMessage(2012, getName(), text);
        initialize();
        return -1;
    }
    m_hasValue = 1;
    m_mode = 1;
    m_written = value;
    CMString digits(value);
    if (digits.getLength() % 2) digits = CMString("0") + digits;
    if (digits.getLength() == 6) digits = CMString("00") + digits;
    if (digits.getLength() > 8) digits = CMString(digits.c_str() + digits.getLength() - 8);
    digits.makeUpper();
    m_text = digits;
    m_digits = static_cast<uint32_t>(digits.getLength());
    m_value = number;
    return markStored(0);
}

int CDSpaceCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        checkWithRules(form, process, kSpaceRules);
        if (m_stored == 1) {
            // A fill value belongs to outputs restricted to a range or to sections.
            CDOutputCommand* output = cd_outputCommand();
            bool divided = output && !output->m_values.isEmpty();
            for (CMPosition p = divided ? output->m_values.getHeadPosition() : nullptr; p;) {
                cm_pollInterrupt();
                const CDOutputItem* item = static_cast<const CDOutputItem*>(output->m_values.getNext(p));
                if (!item || (item->m_kind != 2 && item->m_kind != 3)) divided = false;
            }
            if (!divided) {
                CMMessage::instance().putMessage(2006, getName(), "output=<file>=<start>-<end> | <section>");
                drop();
            }
        }
    }
    m_checked = 1;
    return 0;
}

void CDSpaceCommand::dump() {
    CDCommand::dump();
    printf("\t<%s>\n", m_text.c_str());
}

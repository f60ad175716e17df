// The conversion options as the converter reads them: record and s9 (checked
// against the form), byte_count (hexadecimal 1 to FF, hexadecimal form only) and
// space (a fill value normalised to 2, 4 or 8 upper-case digits, or random; it
// takes effect only when every output entry is an address range or a section
// list).  A value that does not fit gives its message and is not used.
#include <cctype>
#include <string>

#include "CD/cd_command.h"
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CV/cv_manage.h"

namespace {
const char* const kSource = "CV/cv_cmd_ul";
const char* const kRecordNames[6] = {"S1", "S2", "S3", "H16", "H20", "H32"};

int formOf() {
    CDFormCommand* form = cd_formCommand();
    return form ? form->m_form : -1;
}


std::string upper(const CMString& text) {
    std::string s = text.c_str();
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

void notCombined(const char* option, int form) {
    CMString with = CMString::format("form=%s", cd_getFormName(form));
    CMMessage::instance().putMessage(1002, option, with.c_str());
}
}  // namespace

int editS9Command(uint8_t& out) {
    CDGenericCommand* s9 = cd_s9Command();
    if (!s9) {
        CMMessage::instance().internalError("7680", kSource, __LINE__, "Illegal pointer", "editS9Command()");
        return 0;
    }
    out = 0;
    if (s9->m_stored != 1) return 1;
    if (formOf() != CD_FORM_STYPE) {
        notCombined(s9->getName(), formOf());
        s9->m_stored = 0;
        return 1;
    }
    out = 1;
    return 1;
}

int editRecordCommand(int32_t& out) {
    CDGenericCommand* record = cd_recordCommand();
    if (!record) {
        CMMessage::instance().internalError("7690", kSource, __LINE__, "Illegal pointer", "editRecordCommand()");
        return 0;
    }
    out = -1;
    if (record->m_stored != 1) return 1;
    int form = formOf();
    std::string value = upper(record->m_value);
    int index = -1;
    for (int i = 0; i < 6; ++i)
        if (value == kRecordNames[i]) index = i;
    if (form == CD_FORM_BINARY) {
        notCombined(record->getName(), form);
    } else if (index < 0 || (form == CD_FORM_STYPE && index > 2) || (form == CD_FORM_HEXADECIMAL && index < 3)) {
        CMMessage::instance().putMessage(2011, record->getName(), record->m_value.c_str());
    } else {
        out = index;
        return 1;
    }
    record->m_stored = 0;
    return 1;
}

int editConvertType(CVConvertManage& manager) {
    CDFormCommand* form = cd_formCommand();
    if (!form) {
        CMMessage::instance().internalError("7670", kSource, __LINE__, "Illegal pointer", "editConvertType()");
        return 0;
    }
    manager.m_form = static_cast<uint8_t>(form->m_form);
    return 1;
}

// The option's own class checks its value (2010, 2011, 2012) and drops it with 1002 for
// another form, so the converter only takes the stored count.
uint32_t cv_readByteCount(int form) {
    CDByteCountCommand* count = cd_byteCountCommand();
    if (!count || count->m_stored != 1 || form != CD_FORM_HEXADECIMAL) return 255;
    return count->m_byteCount;
}

void cv_readSpaceCommand(CVSpaceValue& out) {
    out = CVSpaceValue();
    CDGenericCommand* space = cd_spaceCommand();
    if (!space || space->m_stored != 1) return;
    CMMessage& msg = CMMessage::instance();
    std::string text = space->m_value.c_str();
    if (!text.empty()) {
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (lower.size() <= 6 && std::string("random").compare(0, lower.size(), lower) == 0) {
            out.m_random = 1;
            out.m_text = "00";
        } else if (text[0] == '-' || text[0] == '+' || text.size() > 16) {
            msg.putMessage(2012, space->getName(), text.c_str());
            return;
        } else if (text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            msg.putMessage(2011, space->getName(), text.c_str());
            return;
        } else {
            if (text.size() % 2) text = "0" + text;
            if (text.size() == 6) text = "00" + text;
            if (text.size() > 8) text = text.substr(text.size() - 8);
            out.m_text = upper(CMString(text.c_str()));
        }
        out.m_hasValue = 1;
    }
    // A fill value belongs to outputs restricted to a range or to sections.
    CDOutputCommand* output = cd_outputCommand();
    bool divided = output && !output->m_values.isEmpty();
    for (CMPosition p = divided ? output->m_values.getHeadPosition() : nullptr; p;) {
        cm_pollInterrupt();
        const CDOutputItem* item = static_cast<const CDOutputItem*>(output->m_values.getNext(p));
        if (!item || (item->m_kind != 2 && item->m_kind != 3)) divided = false;
    }
    if (!divided) {
        msg.putMessage(2006, space->getName(), "output=<file>=<start>-<end> | <section>");
        out = CVSpaceValue();
        return;
    }
    out.m_given = 1;
}

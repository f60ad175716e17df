// The conversion options as the converter reads them: record and s9, byte_count
// (hexadecimal 1 to FF, hexadecimal form only) and space (a fill value normalised
// to 2, 4 or 8 upper-case digits, or random).  The option classes have checked
// the values, the form and the outputs already.
#include "CD/cd_command.h"
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CV/cv_manage.h"

namespace {
const char* const kSource = "CV/cv_cmd_ul";
int formOf() {
    CDFormCommand* form = cd_formCommand();
    return form ? form->m_form : -1;
}
}  // namespace

// The option classes check their values against the form and process; the
// converter takes what is left stored.
int editS9Command(uint8_t& out) {
    CDS9Command* s9 = cd_s9Command();
    if (!s9) {
        CMMessage::instance().internalError("7680", kSource, __LINE__, "Illegal pointer", "editS9Command()");
        return 0;
    }
    out = s9->m_stored == 1 && formOf() == CD_FORM_STYPE ? 1 : 0;
    return 1;
}

int editRecordCommand(int32_t& out) {
    CDRecordCommand* record = cd_recordCommand();
    if (!record) {
        CMMessage::instance().internalError("7690", kSource, __LINE__, "Illegal pointer", "editRecordCommand()");
        return 0;
    }
    out = -1;
    if (record->m_stored != 1) return 1;
    int form = formOf();
    int index = record->m_type;
    if ((form == CD_FORM_STYPE && index >= 0 && index <= 2) || (form == CD_FORM_HEXADECIMAL && index >= 3 && index <= 5))
        out = index;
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
    CDSpaceCommand* space = cd_spaceCommand();
    if (!space || space->m_stored != 1) return;
    out.m_given = 1;
    out.m_hasValue = space->m_hasValue;
    out.m_random = space->m_mode == 2 ? 1 : 0;
    out.m_text = space->m_text.c_str();
}

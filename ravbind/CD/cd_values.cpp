// Two options with a value of their own shape: cachesize ("size=<KB>,align=<bytes>",
// both hexadecimal, in that order), the instruction-cache geometry for the
// optimizer's function placement, which only profile makes useful; and byte_count,
// the number of data bytes per record of the Intel HEX output.
#include "CD/cd_linkopts.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"

int CDCachesizeCommand::readPart(const char* part, const char* keyword, uint32_t& value, uint32_t limit) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer halves;
    if (!halves.tokenize(part, "=", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), part);
        return -1;
    }
    CMString key(halves.getToken(0)), text(halves.getToken(1));
    key.trim();
    text.trim();
    key.makeUpper();
    size_t n = static_cast<size_t>(key.getLength());
    if (n == 0 || n > strlen(keyword) || strncmp(keyword, key.c_str(), n) != 0 || text.isEmpty()) {
        msg.putMessage(2011, getName(), part);
        return -1;
    }
    if (toBoundedHex(text.c_str(), value, limit, 0) != 0) {
        msg.putMessage(2012, getName(), text.c_str());
        return -1;
    }
    return 0;
}

int CDCachesizeCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (!takeSingleValue(value)) return -1;
    CDParamTokenizer halves;
    if (!halves.tokenize(value.c_str(), ",", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), value.c_str());
        return -1;
    }
    CMString first(halves.getToken(0)), second(halves.getToken(1));
    first.trim();
    second.trim();
    if (first.isEmpty() || second.isEmpty()) {
        msg.putMessage(2011, getName(), value.c_str());
        return -1;
    }
    m_size = 0;
    m_alignment = 0;
    uint32_t kilobytes = 0;
    if (readPart(first.c_str(), "SIZE", kilobytes, 0x1000) != 0) return -1;
    m_size = kilobytes << 10;
    if (readPart(second.c_str(), "ALIGN", m_alignment, 0xFFFFFFFFu) != 0) return -1;
    return markStored(0);
}

int CDCachesizeCommand::finalize(int, int) {
    CDCommand* profile = getCommandByID(CD_CMD_PROFILE);
    if (!profile) {
        CMMessage::instance().internalError("0150", "cd_cache", __LINE__, "Cannot Access to Profile Command Instance",
                                            "CDCachesizeCommand::finalize()");
        return -1;
    }
    if (m_stored != 1 && profile->m_stored == 1) {
        m_implied = 1;
        m_size = 0x2000;
        m_alignment = 0x20;
        markStored(0);
    } else if (m_stored == 1 && profile->m_stored != 1) {
        CMMessage::instance().putMessage(1001, getName(), profile->getName());
        drop();
    }
    return 0;
}

void CDCachesizeCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t<%s>=<0x%08x>,<%s>=<0x%08x>\n", "SIZE", m_size, "ALIGN", m_alignment);
}

int CDByteCountCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (!takeSingleValue(value)) return -1;
    CMValue64 count;
    int r = toAddress(value.c_str(), count);
    if (r == -1) {
        msg.putMessage(2011, getName(), value.c_str());
        initialize();
        return -1;
    }
    if (r == -2 || count.m_sign || count.isAbove32Bits() || count.m_low < 1 || count.m_low > 0xFF) {
        msg.putMessage(2012, getName(), value.c_str());
        initialize();
        return -1;
    }
    m_byteCount = static_cast<uint8_t>(count.m_low);
    return markStored(0);
}

int CDByteCountCommand::checkCommand(int form, int process) {
    if (m_stored == 1) {
        CMMessage& msg = CMMessage::instance();
        if (process == 14 || process == 15) {
            msg.putMessage(2005, getName(), cd_getProcessName(process));
            drop();
        } else if (form != CD_FORM_HEXADECIMAL) {
            CMString text = CMString::format("form=%s", cd_getFormName(form));
            msg.putMessage(1002, getName(), text.c_str());
            drop();
        }
    }
    m_checked = 1;
    return 0;
}

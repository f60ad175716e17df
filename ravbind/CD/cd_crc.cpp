// The crc option: "addr=start-end,...[/CCITT|/16][:BIG|:LITTLE]", the address that
// receives the CRC code and the ranges it is computed over.  The ranges are kept in
// ascending order and may overlap neither each other nor the code's own bytes; any
// error rejects the whole value, so no partial request remains.
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_access.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_table.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_list.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"

namespace {
void internal(const char* code, int line, const char* reason) {
    CMMessage::instance().internalError(code, "cd_crc", static_cast<unsigned long>(line), reason, "CDCrcCommand");
}
}  // namespace

void CDCrcCommand::freeRanges() {
    while (m_ranges) {
        CDCrcRange* next = m_ranges->m_next;
        delete m_ranges;
        m_ranges = next;
    }
}

int CDCrcCommand::initialize() {
    m_address = 0;
    m_polynomial = 0xFF;
    freeRanges();
    m_endian = 0;
    return CDCommand::initialize();
}

uint8_t CDCrcCommand::getCrcSize() {
    if (m_polynomial > 1) {
        internal("0192", __LINE__, "Illegal parameter ");
        return 0;
    }
    return m_crcSize[m_polynomial];
}

uint8_t CDCrcCommand::getCodeEndian() {
    if (m_endian == 1 || m_endian == 2) return m_endian;
    if (m_endian == 0) {
        CMMainFrame* frame = CMMainFrame::instance();
        return frame && frame->m_model ? frame->m_model->m_elfHeader.m_dataEncoding : 0;
    }
    internal("0191", __LINE__, "Endian is not correct");
    return 0;
}

int CDCrcCommand::checkOverlapRange(uint32_t start, uint32_t end) {
    CMMessage& msg = CMMessage::instance();
    CDCrcRange* below = nullptr;
    uint32_t low, high, size;
    for (CDCrcRange* r = m_ranges; r; r = r->m_next) {
        int result = cm_intersectRange(start, end, r->m_start, r->m_end, low, high, size);
        if (result == 0) {
            msg.putMessage(2022, getName(), CMString::format("%08x-%08x", low, high).c_str());
            return reject();
        }
        if (result == 3) {
            internal("0194", __LINE__, "CALCRANGE tabel is not correct ");
            return reject();
        }
        if (r->m_end < start) below = r;
    }
    uint32_t codeEnd = m_address + getCrcSize() - 1;
    if (cm_intersectRange(start, end, m_address, codeEnd, low, high, size) == 0) {
        msg.putMessage(2022, getName(), CMString::format("%08x-%08x", low, high).c_str());
        return reject();
    }
    CDCrcRange* node = new (std::nothrow) CDCrcRange;
    if (!node) {
        msg.putMessage(3320);
        return -1;
    }
    node->m_start = start;
    node->m_end = end;
    if (below) {
        node->m_next = below->m_next;
        below->m_next = node;
    } else {
        node->m_next = m_ranges;
        m_ranges = node;
    }
    return 0;
}

int CDCrcCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    const CMString& value = argument.m_value;
    if (!takeSingleValue(value)) return -1;
    CDParamTokenizer halves;
    if (!halves.tokenize(value.c_str(), "=", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), value.c_str());
        return reject();
    }
    CMString addressText(halves.getToken(0)), rest(halves.getToken(1));
    int r = cm_parseHexValue(addressText, m_address);
    if (r == 2) { msg.putMessage(2013, getName(), addressText.c_str()); return reject(); }
    if (r == 3 || r == 4) { msg.putMessage(2011, getName(), addressText.c_str()); return reject(); }
    if (r != 0) { internal(r == 1 ? "0190" : "0193", __LINE__, r == 1 ? "Illegal parameter " : "Illegal return value "); return reject(); }
    int32_t slash = rest.find('/'), colon = rest.find(':');
    int32_t cut = slash < 0 ? colon : colon < 0 ? slash : (slash < colon ? slash : colon);
    CMString ranges = cut >= 0 ? rest.left(cut) : rest;
    CMString suffix = cut >= 0 ? rest.mid(cut + 1) : CMString("");
    if (ranges.isEmpty()) {
        msg.putMessage(2011, getName(), value.c_str());
        return reject();
    }
    m_polynomial = 0;
    m_endian = 0;
    if (cut >= 0) {
        CMString polynomial, order;
        int32_t inner = suffix.find(cut == colon ? '/' : ':');
        if (cut == colon) {
            order = inner >= 0 ? suffix.left(inner) : suffix;
            polynomial = inner >= 0 ? suffix.mid(inner + 1) : CMString("");
        } else {
            polynomial = inner >= 0 ? suffix.left(inner) : suffix;
            order = inner >= 0 ? suffix.mid(inner + 1) : CMString("");
        }
        CMString upper(polynomial);
        upper.makeUpper();
        if (upper.isEmpty() || upper.compare("CCITT") == 0) m_polynomial = 0;
        else if (upper.compare("16") == 0) m_polynomial = 1;
        else { msg.putMessage(2011, getName(), polynomial.c_str()); return reject(); }
        upper = order;
        upper.makeUpper();
        if (upper.isEmpty()) m_endian = 0;
        else if (upper.compare("LITTLE") == 0) m_endian = 1;
        else if (upper.compare("BIG") == 0) m_endian = 2;
        else { msg.putMessage(2011, getName(), order.c_str()); return reject(); }
    }
    if (static_cast<uint64_t>(m_address) + getCrcSize() > 0x100000000ull) {
        msg.putMessage(2013, getName(), addressText.c_str());
        return reject();
    }
    CDParamTokenizer list;
    if (!list.tokenize(ranges.c_str(), ",", nullptr, CDParamTokenizer::EVERY)) {
        msg.putMessage(2011, getName(), ranges.c_str());
        return reject();
    }
    while (const char* range = list.getNextToken()) {
        cm_pollInterrupt();
        CDParamTokenizer bounds;
        if (!bounds.tokenize(range, "-", nullptr, CDParamTokenizer::FIRST) || bounds.getCount() != 2) {
            msg.putMessage(2011, getName(), range);
            return reject();
        }
        uint32_t values[2] = {0, 0};
        for (uint32_t i = 0; i < 2; ++i) {
            CMString part(bounds.getToken(i));
            part.trim();
            int c = cm_parseHexValue(part, values[i]);
            if (c == 1) { msg.putMessage(2011, getName(), range); return reject(); }
            if (c == 2) { msg.putMessage(2013, getName(), part.c_str()); return reject(); }
            if (c == 3 || c == 4) { msg.putMessage(2011, getName(), part.c_str()); return reject(); }
        }
        if (values[0] > values[1]) {
            msg.putMessage(2013, getName(), range);
            return reject();
        }
        if (checkOverlapRange(values[0], values[1]) != 0) return -1;
    }
    return markStored(0);
}

int CDCrcCommand::checkCommand(int form, int process) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        if (form == CD_FORM_BINARY) {
            CMString text = CMString::format("form=%s", cd_getFormName(CD_FORM_BINARY));
            msg.putMessage(2004, getName(), text.c_str());
            drop();
        } else if (process != 2 && process != 3 && process != 5 && process != 6) {
            msg.putMessage(2005, getName(), cd_getProcessName(process));
            drop();
        }
    }
    m_checked = 1;
    return 0;
}

int CDCrcCommand::finalize(int, int process) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        CDInputCommand* input = cd_inputCommand();
        CDSpaceCommand* space = cd_spaceCommand();
        if ((process == 2 || process == 3) && input->m_fileCount > 1) {
            msg.putMessage(1000, getName());
            drop();
        } else if (space->m_stored == 1 && space->m_mode == 2) {
            msg.putMessage(2004, getName(), "space=random");
            drop();
        } else if (space->m_stored == 1 && space->m_hasValue && space->m_digits > 2) {
            msg.putMessage(2004, getName(), (CMString("space=") + space->m_written).c_str());
            drop();
        } else {
            CDCommandExecutor* executor = cd_getExecutor();
            if ((!executor || executor->m_inputMachine != 173) && (m_endian == 1 || m_endian == 2)) {
                CMString text = CMString::format("%s=%s", getName(), m_endian == 1 ? "Little" : "Big");
                msg.putMessage(1008, text.c_str(), "WZ");
                m_endian = 0;
            }
        }
    }
    if (cd_checkItem("CRC", 2)) dump();
    return 0;
}

void CDCrcCommand::dump() {
    printf("polynomial : %s", m_polynomial == 0xFF ? "CRC_NONE \n" : m_polynomial == 0 ? "CRC_CCITT \n"
                                                  : m_polynomial == 1 ? "CRC_16 \n" : "not correct \n");
    printf("endian     : %s", m_endian == 0 ? "default(Depend on ELF) \n" : m_endian == 1 ? "LITTLE \n"
                                              : m_endian == 2 ? "BIG \n" : "not correct \n");
    if (m_stored == 1) {
        printf("code addr  : %08x \n", m_address);
        printf("code size  : %08x \n", static_cast<unsigned>(m_polynomial <= 1 ? m_crcSize[m_polynomial] : 0));
        printf("calc range :\n");
        for (const CDCrcRange* r = m_ranges; r; r = r->m_next) printf("  <%08x>-<%08x> \n", r->m_start, r->m_end);
    }
    cd_dumpHeading(*this);
    printf("\n");
}

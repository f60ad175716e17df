// The Intel HEX writer: data records of at most byte_count bytes, extended segment
// (02) or linear (04) address records whenever a record leaves the current 64 KB
// window, a start address record (03 or 05) for a non-zero entry and the end
// record.  The addressing kind starts from the record option and is promoted when
// the data reach past what it can address (warning 1140 once when the option was
// given).
#include <cstdio>

#include "CM/cm_message.h"
#include "CV/cv_convert.h"
#include "OB/ob_link.h"
#include "cmn/bytes.h"

namespace {
const char* const kSource = "CV/cv_hex_ul";
}

// Segment addressing wraps the 16-bit offset inside its segment, so below 1 MB no
// record may cross a 64 KB boundary; linear addressing needs no such cut.
uint32_t CVConvertHex::cutRecord(uint32_t address, uint64_t left) const {
    uint32_t n = CVConvertBase::cutRecord(address, left);
    if (m_ulHexKind != 5 && address < 0x100000) {
        uint64_t next = (static_cast<uint64_t>(address) | 0xFFFF) + 1;
        if (address + static_cast<uint64_t>(n) > next) n = static_cast<uint32_t>(next - address);
    }
    return n;
}

const CVConvertBase::FillPhaseError* CVConvertHex::fillPhaseError() const {
    static const FillPhaseError error = {"7721", kSource, "(CVConvertHex::setEmptyData)"};
    return &error;
}

bool CVConvertHex::writeRecord(uint32_t type, uint32_t address16, const uint8_t* data, uint32_t count) {
    resetLine();
    putText(":");
    putHex(count, 2);
    putHex(address16 & 0xFFFF, 4);
    putHex(type, 2);
    uint32_t sum = count + ((address16 >> 8) & 0xFF) + (address16 & 0xFF) + type;
    for (uint32_t i = 0; i < count; ++i) {
        putHex(data[i], 2);
        sum += data[i];
    }
    putHex((0x100 - (sum & 0xFF)) & 0xFF, 2);
    return outputRecordLine();
}

void CVConvertHex::checkRecordKind(uint32_t address) {
    uint32_t before = m_ulHexKind;
    if (address >= 0x100000 && (m_ulHexKind == 3 || m_ulHexKind == 4)) m_ulHexKind = 5;
    else if (address >= 0x10000 && m_ulHexKind == 3) m_ulHexKind = 4;
    if (before != m_ulHexKind && m_ulRecord != -1) {
        CMMessage::instance().putMessage(1140, "record");
        m_ulRecord = -1;
    }
}

bool CVConvertHex::outputAddressRecord(uint32_t address) {
    uint8_t value[2];
    if (address < 0x100000 && m_ulHexKind != 5) {
        uint32_t segment = (address & 0xF0000) >> 4;
        Bytes_Put16BE(value, segment);
        m_ulUpperAddr = address & 0xF0000;
        return writeRecord(2, 0, value, 2);
    }
    Bytes_Put16BE(value, address >> 16);
    m_ulUpperAddr = address & 0xFFFF0000u;
    return writeRecord(4, 0, value, 2);
}

// A record outside the window of the last address record needs a new one, also
// when overlapping sections make the addresses go back.
static bool outsideWindow(uint32_t address, uint32_t upper) {
    return address < upper || static_cast<uint64_t>(address) > static_cast<uint64_t>(upper) + 0xFFFF;
}

int CVConvertHex::outputDataRecord(uint32_t address, uint32_t count) {
    checkRecordKind(address);
    if (!m_firstData && (m_ulHexKind == 4 || m_ulHexKind == 5)) {
        if (!outputAddressRecord(address)) return 0;
    } else if (outsideWindow(address, m_ulUpperAddr)) {
        if (!outputAddressRecord(address)) return 0;
    }
    m_firstData = 1;
    return writeRecord(0, address, m_work.data(), count);
}

int CVConvertHex::outputEmptyRecord(uint32_t address, uint32_t count) {
    checkRecordKind(address);
    if (outsideWindow(address, m_ulUpperAddr) && !outputAddressRecord(address)) return 0;
    return writeRecord(0, address, m_fill.data(), count);
}

int CVConvertHex::start() {
    m_ulEntry = m_model.m_elfHeader.m_header.m_entry;
    switch (m_ulRecord) {
    case -1:
    case 3: m_ulHexKind = 3; m_ulBoundary = 0x110000; break;
    case 4: m_ulHexKind = 4; m_ulBoundary = 0x100000; break;
    case 5: m_ulHexKind = 5; m_ulBoundary = 0; break;
    default:
        CMMessage::instance().internalError("7720", kSource, __LINE__, "Illegal record command", "start()");
        return 0;
    }
    m_ulRecordSize = m_options.m_byteCount;
    if (!checkFillProportion() || !openOutput()) return 0;
    m_ulUpperAddr = 0;
    if (!convert()) return 0;
    if (m_ulEntry != 0) {
        uint8_t value[4];
        if (m_ulEntry < 0x100000 && m_ulHexKind != 5) {
            uint32_t segment = (m_ulEntry & 0xF0000) >> 4;
            value[0] = static_cast<uint8_t>(segment >> 8);
            value[1] = static_cast<uint8_t>(segment);
            value[2] = static_cast<uint8_t>(m_ulEntry >> 8);
            value[3] = static_cast<uint8_t>(m_ulEntry);
            if (!writeRecord(3, 0, value, 4)) return 0;
        } else {
            for (int i = 0; i < 4; ++i) value[i] = static_cast<uint8_t>(m_ulEntry >> (24 - 8 * i));
            if (!writeRecord(5, 0, value, 4)) return 0;
        }
    }
    if (!writeRecord(1, 0, nullptr, 0)) return 0;
    return closeOutput() ? 1 : 0;
}

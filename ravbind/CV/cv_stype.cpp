// The S-record writer: a header record S0 made from the output file's name, data
// records S1, S2 or S3 of at most 16 bytes (the kind starts from the record option
// and grows with the addresses, warning 1140 once when the option was given), and
// the end record chosen by the entry address (S7, S8 or S9), with an extra S9 when
// the s9 option asks for one after an S7 or S8.
#include <cstdio>

#include "CM/cm_message.h"
#include "CV/cv_convert.h"
#include "OB/ob_link.h"
#include "platform/fs.h"

namespace {
const char* const kSource = "CV/cv_stype_ul";
const char* const kExtraEnd = "S9030000FC";

// The header's 8 name and 3 extension characters: the output file's name without
// its directory, split at its first ".", each part cut and padded with blanks.
std::string headerText(const char* fileName) {
    std::string name = fileName ? fileName : "";
    name = Plat_BaseName(name);
    std::string base = name, extension;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    base = base.substr(0, 8);
    extension = extension.substr(0, 3);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}
}  // namespace

const CVConvertBase::FillPhaseError* CVConvertStype::fillPhaseError() const {
    static const FillPhaseError error = {"7711", kSource, "(CVConvertStype::setEmptyData)"};
    return &error;
}

bool CVConvertStype::writeRecord(char type, uint32_t addressDigits, uint32_t address, const uint8_t* data,
                                 uint32_t count) {
    uint32_t addressBytes = addressDigits / 2;
    uint32_t length = addressBytes + count + 1;
    resetLine();
    m_line += 'S';
    m_line += type;
    putHex(length, 2);
    putHex(address, addressDigits);
    uint32_t sum = length;
    for (uint32_t i = 0; i < addressBytes; ++i) sum += (address >> (8 * i)) & 0xFF;
    for (uint32_t i = 0; i < count; ++i) {
        putHex(data[i], 2);
        sum += data[i];
    }
    putHex(~sum & 0xFF, 2);
    return outputRecordLine();
}

void CVConvertStype::checkRecordKind(uint32_t address) {
    uint32_t before = m_ulStypeKind;
    if (address >= 0x1000000 && m_ulStypeKind < 2) m_ulStypeKind = 2;
    else if (address >= 0x10000 && m_ulStypeKind == 0) m_ulStypeKind = 1;
    if (before != m_ulStypeKind && m_ulRecord != -1) {
        CMMessage::instance().putMessage(1140, "record");
        m_ulRecord = -1;
    }
}

bool CVConvertStype::writeData(uint32_t address, const uint8_t* data, uint32_t count) {
    checkRecordKind(address);
    switch (m_ulStypeKind) {
    case 0: return writeRecord('1', 4, address & 0xFFFF, data, count);
    case 1: return writeRecord('2', 6, address & 0xFFFFFF, data, count);
    default: return writeRecord('3', 8, address, data, count);
    }
}

int CVConvertStype::outputDataRecord(uint32_t address, uint32_t count) {
    return writeData(address, m_work.data(), count) ? 1 : 0;
}

int CVConvertStype::outputEmptyRecord(uint32_t address, uint32_t count) {
    return writeData(address, m_fill.data(), count) ? 1 : 0;
}

int CVConvertStype::start() {
    m_ulEntry = m_model.m_elfHeader.m_header.m_entry;
    switch (m_ulRecord) {
    case -1:
    case 0: m_ulStypeKind = 0; m_ulBoundary = 0x1010000; break;
    case 1: m_ulStypeKind = 1; m_ulBoundary = 0x1000000; break;
    case 2: m_ulStypeKind = 2; m_ulBoundary = 0; break;
    default:
        CMMessage::instance().internalError("7710", kSource, __LINE__, "Illegal record command", "start()");
        return 0;
    }
    m_ulRecordSize = 16;
    if (!checkFillProportion() || !openOutput()) return 0;
    std::string header = headerText(m_file.getName());
    if (!writeRecord('0', 4, 0, reinterpret_cast<const uint8_t*>(header.data()), 11)) return 0;
    if (!convert()) return 0;
    bool written;
    if (m_ulEntry >= 0x1000000) written = writeRecord('7', 8, m_ulEntry, nullptr, 0);
    else if (m_ulEntry >= 0x10000) written = writeRecord('8', 6, m_ulEntry, nullptr, 0);
    else written = writeRecord('9', 4, m_ulEntry, nullptr, 0);
    if (!written) return 0;
    if (m_bytS9 && m_ulEntry >= 0x10000) {
        resetLine();
        putText(kExtraEnd);
        if (!outputRecordLine()) return 0;
    }
    return closeOutput() ? 1 : 0;
}

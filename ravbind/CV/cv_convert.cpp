// The converter base: the address walk over the placed sections (whole module,
// address range, named sections), the cutting of runs into records and the output
// file.  Addresses are unsigned 32-bit; section and piece ends are computed in 64
// bits so that a section reaching 0xFFFFFFFF needs no special case.
#include "CV/cv_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"

namespace {
const uint32_t kNobits = 8;
const char* const kSource = "CV/cv_cnvs_ul";

uint64_t endOf(uint32_t address, uint32_t size) { return static_cast<uint64_t>(address) + size - 1; }

void internal(const char* code, unsigned long line, const char* reason, const char* method) {
    CMMessage::instance().internalError(code, kSource, line, reason, method);
}
}  // namespace

CVConvertBase::CVConvertBase(OBLinkModel& model, const CVOptions& options, uint32_t outType, const char* fileName,
                             uint32_t start, uint32_t end)
    : m_model(model), m_options(options), m_ulOutType(outType), m_ulStartAddr(start), m_ulEndAddr(end),
      m_bytS9(options.m_s9), m_ulRecord(options.m_record), m_file(fileName) {}

CVConvertBase::CVConvertBase(OBLinkModel& model, const CVOptions& options, uint32_t outType, const char* fileName,
                             const std::vector<std::string>& sectionNames)
    : m_model(model), m_options(options), m_ulOutType(outType), m_sectionNames(sectionNames),
      m_bytS9(options.m_s9), m_ulRecord(options.m_record), m_file(fileName) {}

CVConvertBase::~CVConvertBase() {}

void CVConvertBase::poll() { cm_pollInterrupt(); }

// Holes inside a section get the family's default byte, holes between sections the
// space value; without a space value only the holes inside sections are written.
int CVConvertBase::outputEmptyArea(uint32_t from, uint32_t to, int kind, int) {
    std::vector<uint8_t> pattern;
    bool random = false;
    if (kind == 1) {
        pattern.push_back(defaultFillByte());
    } else {
        if (!m_options.m_space.m_given || !m_options.m_space.m_hasValue) return 1;
        random = m_options.m_space.m_random != 0;
        pattern = patternOf(m_options.m_space.m_text);
    }
    return fillHole(from, to, kind, pattern, random);
}

int CVConvertBase::fillHole(uint32_t from, uint32_t to, int kind, const std::vector<uint8_t>& pattern, bool random) {
    if (m_measuring) {
        uint64_t n = static_cast<uint64_t>(to) - from + 1;
        m_measuredFill += n;
        if (n > m_largestHole) {
            m_largestHole = n;
            m_afterLargestHole = m_walking;
        }
        return 1;
    }
    uint32_t k = static_cast<uint32_t>(pattern.size());
    uint32_t r = 0;
    for (uint64_t address = from; address <= to;) {
        poll();
        uint32_t n = cutRecord(static_cast<uint32_t>(address), static_cast<uint64_t>(to) - address + 1);
        if (!setEmptyData(pattern, r, random, n)) return 0;
        if (!outputEmptyRecord(static_cast<uint32_t>(address), n)) return 0;
        r = (n % k + r) % k;
        address += n;
    }
    if (kind == 0 && r != 0 && m_options.m_space.m_given) {
        CMString last = CMString::format("%#x", to);
        CMMessage::instance().putMessage(1141, last.c_str());
    }
    return 1;
}

// The text records carry the pattern's phase from record to record: a phase
// outside the pattern means the fill walk lost count.
int CVConvertBase::setEmptyData(const std::vector<uint8_t>& pattern, uint32_t rotation, bool random, uint32_t count) {
    if (const FillPhaseError* error = fillPhaseError(); error && rotation >= pattern.size()) {
        CMMessage::instance().internalError(error->m_code, error->m_source, __LINE__, "Illegal parameter",
                                            error->m_routine);
        return 0;
    }
    cv_makeFill(m_fill, pattern, rotation, random, count);
    return 1;
}

bool CVConvertBase::littleEndian() const { return m_model.m_elfHeader.m_dataEncoding == 1; }

uint8_t CVConvertBase::defaultFillByte() const { return m_model.m_elfHeader.m_machine == EM_PQ ? 0x04 : 0x00; }

std::vector<uint8_t> CVConvertBase::patternOf(const std::string& text) const {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    if (bytes.empty()) bytes.push_back(0);
    if (littleEndian()) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

void cv_makeFill(std::vector<uint8_t>& out, const std::vector<uint8_t>& pattern, uint32_t rotation, bool random,
                 uint32_t count) {
    out.resize(count);
    size_t k = pattern.empty() ? 1 : pattern.size();
    for (uint32_t i = 0; i < count; ++i)
        out[i] = random ? static_cast<uint8_t>(rand() & 0xFF) : (pattern.empty() ? 0 : pattern[(i + rotation) % k]);
}

bool CVConvertBase::openOutput() { return m_file.open(); }
bool CVConvertBase::closeOutput() { return m_file.commit(); }
bool CVConvertBase::writeBytes(const void* bytes, uint32_t count) { return m_file.write(bytes, count); }

void CVConvertBase::putHex(uint32_t value, uint32_t digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = digits; i-- > 0;) m_line += kDigits[(value >> (4 * i)) & 0xF];
}

bool CVConvertBase::outputRecordLine() {
    m_line += "\r\n";
    return writeBytes(m_line.data(), static_cast<uint32_t>(m_line.size()));
}

uint32_t CVConvertBase::cutRecord(uint32_t address, uint64_t left) const {
    uint64_t n = std::min<uint64_t>(left, m_ulRecordSize);
    for (uint32_t b = 0; b < 32; ++b) {
        uint64_t edge = 1ull << b;
        if ((m_ulBoundary & edge) && edge > address && edge <= address + n) {
            n = edge - address;
            break;
        }
    }
    return static_cast<uint32_t>(n);
}

const char* CVConvertBase::sectionName(const OBSection& section) const {
    const char* name = m_model.m_sectionNames.getStringPtr(section.m_name);
    return name ? name : "";
}

// The sections in address order; sections of one address keep their list order.
std::vector<OBSection*> CVConvertBase::sortedSections() const {
    std::vector<OBSection*> list;
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p;)
        list.push_back(static_cast<OBSection*>(m_model.m_sections.m_sections.getNext(p)));
    std::stable_sort(list.begin(), list.end(),
                     [](const OBSection* a, const OBSection* b) { return a->m_address < b->m_address; });
    return list;
}

int CVConvertBase::convert() {
    switch (m_ulOutType) {
    case 0:
    case 1: return convertAllAddr();
    case 2: return convertSpecSection();
    case 3: return convertSpecAddr();
    default: return 0;
    }
}

// Sections whose extents overlap an earlier one are written all the same, after
// the error 2022 that names the overlapping range.
void CVConvertBase::checkOverlap(const OBSection& section, bool& first, uint32_t& maxEnd) {
    uint32_t end = static_cast<uint32_t>(endOf(section.m_address, section.m_size));
    m_walking = &section;
    if (!first && maxEnd >= section.m_address && !m_measuring) {
        CMString range = CMString::format("0x%x-0x%x", section.m_address, std::min(maxEnd, end));
        CMMessage::instance().putMessage(2022, "output", range.c_str());
    }
    if (first || end > maxEnd) maxEnd = end;
    first = false;
}

int CVConvertBase::getObjectCode(OBSectionSub& piece, uint32_t offset, uint32_t size) {
    if (!piece.m_object) {
        internal("7700", __LINE__, "Illegal pointer", "getObjectCode()");
        return 0;
    }
    if (m_input.size() < size) m_input.resize(size);
    if (!piece.m_object->getAt(offset, m_input.data(), size)) {
        internal("7707", __LINE__, "Illegal size", "getObjectCode()");
        return 0;
    }
    m_bufferAddress = piece.m_address + offset;
    m_inBuffer = size;
    m_done = 0;
    return 1;
}

int CVConvertBase::putPiece(OBSectionSub& piece, uint32_t offset, uint32_t size) {
    if (m_measuring) {
        m_measuredData += size;
        return 1;
    }
    return getObjectCode(piece, offset, size) && writeInputData();
}

bool CVConvertBase::checkFillProportion() {
    if (m_ulOutType == 3) return true;
    m_measuring = true;
    m_measuredData = m_measuredFill = m_largestHole = 0;
    m_afterLargestHole = nullptr;
    int walked = convert();
    m_measuring = false;
    m_walking = nullptr;
    if (!walked) return false;
    if (!ob_fillOutOfProportion(m_measuredFill, m_measuredData)) return true;
    CMMessage::instance().putMessage(2322, m_afterLargestHole ? sectionName(*m_afterLargestHole) : "");
    return false;
}

int CVConvertBase::writeInputData() {
    if (m_work.size() < m_ulRecordSize) m_work.resize(m_ulRecordSize);
    while (m_done < m_inBuffer) {
        uint32_t address = m_bufferAddress + m_done;
        uint32_t n = cutRecord(address, m_inBuffer - m_done);
        std::copy(m_input.begin() + m_done, m_input.begin() + m_done + n, m_work.begin());
        m_recordCount = n;
        if (!outputDataRecord(address, n)) return 0;
        m_done += n;
    }
    return 1;
}

int CVConvertBase::convertAllAddr() {
    bool first = true;
    uint32_t maxEnd = 0;
    bool written = false;
    uint64_t end = 0;
    for (OBSection* section : sortedSections()) {
        if (section->m_size == 0) continue;
        if (section->m_type == kNobits) continue;
        checkOverlap(*section, first, maxEnd);
        int inSection = 0;
        for (CMPosition p = section->m_pieces.getHeadPosition(); p;) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(section->m_pieces.getNext(p));
            poll();
            if (!piece) {
                internal("7700", __LINE__, "Illegal pointer", "convertAllAddr()");
                return 0;
            }
            if (piece->m_size == 0) continue;
            if (written && piece->m_address > end + 1) {
                if (!outputEmptyArea(static_cast<uint32_t>(end + 1), piece->m_address - 1, inSection, 0)) return 0;
            }
            uint64_t pieceEnd = endOf(piece->m_address, piece->m_size);
            if (piece->m_type == kNobits) {
                if (!outputEmptyArea(piece->m_address, static_cast<uint32_t>(pieceEnd), 1, 0)) return 0;
            } else if (!putPiece(*piece, 0, piece->m_size)) {
                return 0;
            }
            inSection = 1;
            end = pieceEnd;
            written = true;
        }
    }
    return 1;
}

int CVConvertBase::convertSpecAddr() {
    uint32_t s = m_ulStartAddr;
    uint32_t t = m_ulEndAddr;
    if (s > t) {
        internal("7705", __LINE__, "Illegal address", "convertSpecAddr()");
        return 0;
    }
    int64_t previous = static_cast<int64_t>(s) - 1;
    int edge = 1;
    int kind = 0;
    uint64_t bytes = 0;
    bool first = true;
    uint32_t maxEnd = 0;
    bool stopped = false;
    for (OBSection* section : sortedSections()) {
        if (stopped) break;
        if (section->m_size == 0 || section->m_type == kNobits) continue;
        uint64_t last = endOf(section->m_address, section->m_size);
        if (last < s || section->m_address > t) continue;
        checkOverlap(*section, first, maxEnd);
        kind = 0;
        for (CMPosition p = section->m_pieces.getHeadPosition(); p;) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(section->m_pieces.getNext(p));
            poll();
            if (!piece) {
                internal("7700", __LINE__, "Illegal pointer", "convertSpecAddr()");
                return 0;
            }
            if (piece->m_address > t) {
                stopped = true;
                break;
            }
            if (piece->m_size == 0) continue;
            uint64_t pieceEnd = endOf(piece->m_address, piece->m_size);
            if (pieceEnd < s) continue;
            uint32_t c1 = std::max(piece->m_address, s);
            uint32_t c2 = static_cast<uint32_t>(std::min<uint64_t>(pieceEnd, t));
            bytes += static_cast<uint64_t>(c2) - c1 + 1;
            if (static_cast<int64_t>(c1) > previous + 1) {
                if (!outputEmptyArea(static_cast<uint32_t>(previous + 1), c1 - 1, kind, edge)) return 0;
            }
            if (piece->m_type == kNobits) {
                if (!outputEmptyArea(c1, c2, 1, edge)) return 0;
            } else if (!putPiece(*piece, c1 - piece->m_address, c2 - c1 + 1)) {
                return 0;
            }
            if (static_cast<int64_t>(c2) > previous) previous = c2;
            edge = 0;
            kind = 1;
        }
        // The area after the last section lies between sections, unless the range
        // ended inside this one.
        if (!stopped) kind = 0;
    }
    if (previous < static_cast<int64_t>(t)) {
        if (!outputEmptyArea(static_cast<uint32_t>(previous + 1), t, kind, 1)) return 0;
    }
    if (bytes == 0) {
        CMString range = CMString::format("%#x-%#x", s, t);
        CMMessage::instance().putMessage(1103, "output", range.c_str());
    }
    return 1;
}

bool CVConvertBase::checkSectionName(const char* name) const {
    for (const std::string& n : m_sectionNames)
        if (n == name) return true;
    return false;
}

int CVConvertBase::convertSpecSection() {
    bool first = true;
    uint32_t maxEnd = 0;
    bool written = false;
    uint64_t end = 0;
    std::vector<OBSection*> sections = sortedSections();
    for (OBSection* section : sections) {
        if (section->m_size == 0 || section->m_type == kNobits || !checkSectionName(sectionName(*section)))
            continue;
        checkOverlap(*section, first, maxEnd);
        int kind = 0;
        bool any = false;
        for (CMPosition p = section->m_pieces.getHeadPosition(); p;) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(section->m_pieces.getNext(p));
            poll();
            if (!piece) {
                internal("7700", __LINE__, "Illegal pointer", "convertSpecSection()");
                return 0;
            }
            if (piece->m_size == 0) continue;
            if (written && piece->m_address > end + 1) {
                if (!outputEmptyArea(static_cast<uint32_t>(end + 1), piece->m_address - 1, kind, 0)) return 0;
            }
            uint64_t pieceEnd = endOf(piece->m_address, piece->m_size);
            if (piece->m_type == kNobits) {
                if (!outputEmptyArea(piece->m_address, static_cast<uint32_t>(pieceEnd), 1, 0)) return 0;
            } else if (!putPiece(*piece, 0, piece->m_size)) {
                return 0;
            }
            kind = 1;
            end = pieceEnd;
            written = true;
            any = true;
        }
        if (!any && !m_measuring) CMMessage::instance().putMessage(1100, sectionName(*section), "output");
    }
    for (const std::string& name : m_sectionNames) {
        bool found = false;
        for (OBSection* section : sections)
            if (name == sectionName(*section)) found = true;
        if (!found && !m_measuring) CMMessage::instance().putMessage(1100, name.c_str(), "output");
    }
    return 1;
}

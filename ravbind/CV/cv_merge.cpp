// The merger.  Each input is read whole, record by record; a run of contiguous data
// records is kept only once an end record of its file confirms it, since data after
// a file's last end record are not merged.  The merged file goes through a
// temporary name like every other output.
#include "CV/cv_merge.h"
#include "CD/cd_access.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"

namespace {
// No well-formed record reaches this bound: a count byte of 255 gives 2 * 255 + 4 = 514 characters
// for an S-record and 2 * 255 + 11 = 521 for a HEX record.
const size_t kLongestRecord = 524;

// Takes digits of either case. n must not exceed 8, or the leading digits are shifted out of the
// 32 bits. A range past the end of s fails with out untouched; a bad digit fails with out partly
// built.
bool hexDigits(const std::string& s, size_t from, size_t n, uint32_t& out) {
    if (from + n > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1));
        if (d < 0) return false;
        out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// An empty tail passes, so the callers test the length as well.
bool allHex(const std::string& s, size_t from) {
    uint32_t v;
    for (size_t i = from; i < s.size(); ++i)
        if (!hexDigits(s, i, 1, v)) return false;
    return true;
}

// Gives exactly the asked number of digits and drops higher ones: hex(0x12345, 4) is "2345".
std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = digits; i-- > 0;) s += kDigits[(value >> (4 * i)) & 0xF];
    return s;
}
}  // namespace

// Sums the digit pairs from the count field on: from is 2 behind "S9" and 1 behind ":". S-records
// take the ones' complement, HEX records the two's complement. "S9030000" sums to 03 and gives
// "FC"; ":00000001" sums to 01 and gives "FF".
std::string cv_recordChecksum(const std::string& text, size_t from, bool twos) {
    uint32_t sum = 0, v = 0;
    for (size_t i = from; i + 1 < text.size(); i += 2) {
        // The merger writes its records in upper-case digits only.
        bool upper = (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] >= 'A' && text[i] <= 'F')) &&
                     (std::isdigit(static_cast<unsigned char>(text[i + 1])) || (text[i + 1] >= 'A' && text[i + 1] <= 'F'));
        if (!upper || !hexDigits(text, i, 2, v)) {
            CMMessage::instance().internalError(twos ? "7742" : "7741", "CV/cv_cmn", __LINE__, "Illegal parameter",
                                                twos ? "CVCmnFuncHex::calcCheckSum()" : "CVCmnFuncStype::calcCheckSum()");
            return "00";
        }
        sum += v;
    }
    // The outer mask matters when the low byte of the sum is 0: 0x100 - 0 would otherwise not fit
    // two digits.
    return hex(twos ? (0x100 - (sum & 0xFF)) & 0xFF : ~sum & 0xFF, 2);
}

namespace {
// 1 (a) and (b) intersect; the overlap is returned.
bool overlap(const CVMergeRun& a, const CVMergeRun& b, uint32_t& from, uint32_t& to) {
    // Both ends are inclusive, so runs that merely touch, such as one ending at 0x0FFF and one
    // starting at 0x1000, do not intersect.
    if (a.m_end < b.m_start || b.m_end < a.m_start) return false;
    from = a.m_start > b.m_start ? a.m_start : b.m_start;
    to = a.m_end < b.m_end ? a.m_end : b.m_end;
    return true;
}

// The result points into a static string that the next call overwrites, so the caller copies it at
// once. The extension comes back without its dot.
const char* baseNameAndExtension(const char* name, std::string& extension) {
    static std::string base;
    CMString directory, b, e;
    splitFileName(CMString(name), directory, b, e);
    base = b.c_str();
    extension = e.c_str();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    return base.c_str();
}
}  // namespace

// Gives 0 with all three outputs set, or -1 for a malformed record and for S4, S5 and S6. On -1
// the outputs may be partly set and must not be used.
int cv_analyzeStypeRecord(const std::string& line, int& type, uint32_t& address, uint32_t& dataBytes) {
    if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return -1;
    type = line[1] - '0';
    if (type == 4 || type == 5 || type == 6) return -1;
    // The type fixes the address width: 6 digits for S2 and S8, 8 for S3 and S7, 4 for S0, S1 and
    // S9.
    size_t digits = (type == 2 || type == 8) ? 6 : (type == 3 || type == 7) ? 8 : 4;
    if (line.size() < 4 + digits || !allHex(line, 2)) return -1;
    uint32_t count = 0;
    hexDigits(line, 2, 2, count);
    // The count covers address, data and checksum. An S1 record with count 0x13 (19) must be 42
    // characters long and holds 19 - 2 - 1 = 16 data bytes. The second test keeps that subtraction
    // from going below zero.
    if (line.size() != 2 * count + 4 || count < digits / 2 + 1) return -1;
    hexDigits(line, 4, digits, address);
    dataBytes = count - static_cast<uint32_t>(digits / 2) - 1;
    return 0;
}

// The address output depends on the type: the bare 16-bit offset for data and end records, the new
// base for 02 and 04, the entry for 03 and 05. The caller adds the base to data offsets.
int cv_analyzeHexRecord(const std::string& line, int& type, uint32_t& address, uint32_t& dataBytes) {
    if (line.size() <= 8 || line[0] != ':' || line[7] != '0' || line[8] < '0' || line[8] > '5') return -1;
    type = line[8] - '0';
    size_t least = (type == 0 || type == 1) ? 9 : (type == 2 || type == 4) ? 13 : 17;
    if (line.size() < least || !allHex(line, 1)) return -1;
    uint32_t count = 0;
    hexDigits(line, 1, 2, count);
    // The 11 fixed characters are the colon, two count digits, four offset digits, two type digits
    // and two checksum digits.
    if (line.size() != 2 * count + 11) return -1;
    uint32_t a = 0, b = 0;
    switch (type) {
    case 0:
    case 1: hexDigits(line, 3, 4, address); break;
    // A segment counts in units of 16 bytes and a linear value in units of 64 KB, so 02 with 1000
    // and 04 with 0001 both give base 0x10000.
    case 2: hexDigits(line, 9, 4, a); address = a << 4; break;
    case 4: hexDigits(line, 9, 4, a); address = a << 16; break;
    case 3:
        // The real start address CS * 16 + IP.
        hexDigits(line, 9, 4, a);
        hexDigits(line, 13, 4, b);
        address = (a << 4) + b;
        break;
    default: hexDigits(line, 9, 8, address); break;
    }
    dataBytes = type == 0 ? count : 0;
    return 0;
}

// Zero means no entry. The first non-zero entry is the one written to the merged file; later files
// can only agree with it silently or draw 1305.
void CVMerge::setEntry(uint32_t address, const std::string& file) {
    if (address == 0) return;
    if (m_ulEntry == 0) {
        m_ulEntry = address;
        m_entryFile = file;
        return;
    }
    if (address == m_ulEntry) return;
    CMMessage& msg = CMMessage::instance();
    // The file that set the entry is named once, before the first one that differs. Three files
    // with three different entries thus draw three messages, not four.
    if (!m_entryConflict) {
        msg.putMessage(1305, m_entryFile.c_str(), hex(m_ulEntry, 8).c_str());
        m_entryConflict = 1;
    }
    msg.putMessage(1305, file.c_str(), hex(address, 8).c_str());
}

// Compares a confirmed run with every run kept so far, those of its own file included, then
// inserts it. An overlap is recorded but drops no data, and a run that meets several earlier ones
// gives one area for each.
void CVMerge::setRecordInfo(CVMergeRun run) {
    if (run.m_end < run.m_start) {
        CMMessage::instance().internalError("7732", "CV/cv_merge", __LINE__, "Illegal input parameter(checkOverlap)",
                                            "CVMerge::setRecordInfo()");
        return;
    }
    for (const CVMergeRun& earlier : m_runs) {
        uint32_t from, to;
        if (!overlap(earlier, run, from, to)) continue;
        CMMessage::instance().putMessage(2420, earlier.m_file.c_str(), run.m_file.c_str(), hex(from, 8).c_str());
        CVMergeOverlap area;
        area.m_start = from;
        area.m_end = to;
        // Runs 0x1000-0x1FFF and 0x1800-0x27FF share 0x1800-0x1FFF, a size of 0x800.
        area.m_size = to - from + 1;
        area.m_first = earlier.m_file;
        area.m_second = run.m_file;
        size_t at = 0;
        while (at < m_overlaps.size() && m_overlaps[at].m_start <= from) ++at;
        m_overlaps.insert(m_overlaps.begin() + static_cast<long>(at), area);
    }
    // Runs stay sorted by start address, the order in which they are written. With equal starts
    // the run read later goes in front. The move must come after the loop above, which still needs
    // the file name of run.
    size_t at = 0;
    while (at < m_runs.size() && m_runs[at].m_start < run.m_start) ++at;
    m_runs.insert(m_runs.begin() + static_cast<long>(at), std::move(run));
}

// Gives 0, or -1 on the first failure. Runs confirmed before a failure stay in m_runs, while
// pending and open ones are lost with the locals.
int CVMerge::readFile(const char* name) {
    CMMessage& msg = CMMessage::instance();
    IOFileWithErrorHandler file;
    if (!file.ioOpen(name, "rb")) return -1;
    std::vector<CVMergeRun> pending;
    CVMergeRun open;
    bool isOpen = false;
    uint32_t base = 0;
    // Starts the next run from a fresh object, since the size and the records are only ever added
    // to. Does no harm when no run is open.
    auto closeRun = [&]() {
        if (isOpen) pending.push_back(std::move(open));
        open = CVMergeRun();
        isOpen = false;
    };
    CMString text;
    while (true) {
        cm_pollInterrupt();
        if (!file.ioReadLine(text)) break;
        std::string line = text.c_str();
        int type = 0;
        uint32_t address = 0, bytes = 0;
        int checked = line.size() > kLongestRecord ? -1
                      : m_kind == 1         ? cv_analyzeStypeRecord(line, type, address, bytes)
                                            : cv_analyzeHexRecord(line, type, address, bytes);
        if (checked != 0) {
            std::string shown = name;
            // These record types are refused by the analysis, so the message adds the type to the
            // file name, as in name[S5].
            if (m_kind == 1 && line.size() >= 2 && line[0] == 'S' && (line[1] == '4' || line[1] == '5' || line[1] == '6'))
                shown += "[S" + std::string(1, line[1]) + "]";
            file.ioClose();
            msg.putMessage(3003, shown.c_str());
            return -1;
        }
        bool data = m_kind == 1 ? (type >= 1 && type <= 3) : type == 0;
        // HEX start address records confirm the data before them just as the end record does. An
        // S0 header is neither data nor end and falls through unused.
        bool end = m_kind == 1 ? (type >= 7 && type <= 9) : (type == 1 || type == 3 || type == 5);
        // An address record does not close the open run: data ending at 0xFFFF and going on at
        // offset 0 of base 0x10000 remain one run.
        if (m_kind == 2 && (type == 2 || type == 4)) {
            base = address;
            continue;
        }
        if (data) {
            if (m_kind == 2) address = base + address;
            // An empty record must not open a run, whose end would then lie before its start.
            if (bytes == 0) continue;
            // Data past the last address of the 32-bit space: no run can hold them.
            if (static_cast<uint64_t>(address) + bytes - 1 > 0xFFFFFFFFu) {
                file.ioClose();
                msg.putMessage(3003, name);
                return -1;
            }
            // The sum is made in 64 bits so that a run ending at 0xFFFFFFFF is not continued by a
            // record at address 0.
            if (!isOpen || address != static_cast<uint64_t>(open.m_start) + open.m_size) {
                closeRun();
                open.m_file = name;
                open.m_start = address;
                isOpen = true;
            }
            open.m_size += bytes;
            open.m_end = open.m_start + open.m_size - 1;
            CVMergeRecord record;
            record.m_line = line;
            record.m_address = address;
            record.m_count = bytes;
            open.m_records.push_back(std::move(record));
        } else if (end) {
            closeRun();
            for (CVMergeRun& run : pending) setRecordInfo(std::move(run));
            pending.clear();
            // The address field of a HEX 01 record is not taken as an entry; S7, S8, S9, 03 and 05
            // carry one.
            if (type != 1) setEntry(address, name);
        }
    }
    if (!file.ioClose()) {
        msg.putMessage(3301, name);
        return -1;
    }
    return 0;
}

// Reads the inputs in command order and stops at the first failure. Full paths are compared, so an
// input that is also the output is found even when the two are spelled differently.
int CVMerge::createMergeInfo(const char* output) {
    CDInputCommand* input = cd_inputCommand();
    if (!input || !output) {
        CMMessage::instance().internalError(m_kind == 1 ? "7730" : "7731", "CV/cv_merge", __LINE__, "Illegal pointer",
                                            m_kind == 1 ? "CVMergeStype::createMergeInfo()"
                                                        : "CVMergeHex::createMergeInfo()");
        return -1;
    }
    CMString outputPath = IOFile::ioGetFullPath(output);
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        const CDInputItem* item = static_cast<const CDInputItem*>(input->m_values.getNext(p));
        if (!item) continue;
        if (strcmp(IOFile::ioGetFullPath(item->m_name.c_str()).c_str(), outputPath.c_str()) == 0) {
            CMMessage::instance().putMessage(3300, item->m_name.c_str());
            return -1;
        }
        if (readFile(item->m_name.c_str()) != 0) return -1;
    }
    return 0;
}

// Every early return leaves before commit(), which is reached only when all records were written.
int CVMerge::outputMergeData(const char* output) {
    IOCompleteFile file(output);
    if (!file.open()) return 0;
    auto put = [&](const std::string& line) {
        std::string record = line + "\r\n";
        return file.write(record.data(), static_cast<uint32_t>(record.size()));
    };
    if (m_kind == 1) {
        std::string extension;
        std::string base = baseNameAndExtension(output, extension);
        base = base.substr(0, 8);
        extension = extension.substr(0, 3);
        base.resize(8, ' ');
        extension.resize(3, ' ');
        // The count 0E is fixed because the name is cut or padded to 8 + 3 characters: 2 address
        // bytes, 11 name bytes and 1 checksum make 14.
        std::string header = "S00E0000";
        for (char c : base + extension) header += hex(static_cast<unsigned char>(c), 2);
        if (!put(header + cv_recordChecksum(header, 2, false))) return 0;
        for (const CVMergeRun& run : m_runs)
            for (const CVMergeRecord& record : run.m_records)
                if (!put(record.m_line)) return 0;
        std::string end;
        // The shortest end record that holds the entry is used: 0x12345 gives "S804012345" and
        // checksum 92. Without an entry it is S9 with address 0.
        if (m_ulEntry <= 0xFFFF) end = "S903" + hex(m_ulEntry, 4);
        else if (m_ulEntry <= 0xFFFFFF) end = "S804" + hex(m_ulEntry, 6);
        else end = "S705" + hex(m_ulEntry, 8);
        if (!put(end + cv_recordChecksum(end, 2, false))) return 0;
        CDCommand* s9 = getCommandByID(CD_CMD_S9);
        // The extra S9 follows only an S7 or S8 record, as a smaller entry has already ended the
        // file with S9.
        if (m_ulEntry > 0xFFFF && s9 && s9->m_stored == 1 && !put("S9030000FC")) return 0;
    } else {
        // The merger's own address records; a data record keeps its text unless its
        // input used a base that is not a multiple of 64 KB, when its offset field
        // is made anew for the merged file's base.
        uint32_t window = 0;
        // Address records of the inputs were not kept, so they are made again from the full
        // addresses. The window starts at 0, and data below 0x10000 need none until a higher run
        // has moved it.
        for (const CVMergeRun& run : m_runs) {
            for (const CVMergeRecord& record : run.m_records) {
                cm_pollInterrupt();
                uint32_t wanted = record.m_address >= 0x100000 ? record.m_address & 0xFFFF0000u
                                                               : record.m_address & 0xF0000u;
                if (wanted != window) {
                    // Address 0x23456 gives ":020000022000" and address 0x123456 gives
                    // ":020000040012", each before its checksum.
                    std::string extended = record.m_address >= 0x100000
                                               ? ":02000004" + hex(record.m_address >> 16, 4)
                                               : ":02000002" + hex((record.m_address >> 4) & 0xF000, 4);
                    if (!put(extended + cv_recordChecksum(extended, 1, true))) return 0;
                    window = wanted;
                }
                std::string line = record.m_line;
                uint32_t offset = 0;
                hexDigits(line, 3, 4, offset);
                // With an input segment of 1234 the base is 0x12340, so offset 0x0010 means
                // 0x12350. The merged base is 0x10000 and the offset becomes 2350. The old
                // checksum is cut off because it covered the old offset.
                if (offset != (record.m_address & 0xFFFF)) {
                    // A record made anew is the merger's own: its digits are
                    // upper case, whatever case the input wrote them in.
                    std::string kept = line.substr(7, line.size() - 9);
                    for (char& c : kept) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    line = line.substr(0, 3) + hex(record.m_address & 0xFFFF, 4) + kept;
                    line += cv_recordChecksum(line, 1, true);
                }
                if (!put(line)) return 0;
            }
        }
        // Below 1 MB the entry is split into segment and offset: 0x23456 becomes 2000 and 3456.
        // From 1 MB on it is written as one 32-bit value.
        if (m_ulEntry != 0) {
            std::string start = m_ulEntry >= 0x100000
                                    ? ":04000005" + hex(m_ulEntry, 8)
                                    : ":04000003" + hex((m_ulEntry & 0xF0000) >> 4, 4) + hex(m_ulEntry & 0xFFFF, 4);
            if (!put(start + cv_recordChecksum(start, 1, true))) return 0;
        }
        if (!put(":00000001FF")) return 0;
    }
    return file.commit() ? 1 : 0;
}

// All inputs are read before the output is opened, so a bad input leaves the output untouched. A
// missing output name is passed on as null and reported by createMergeInfo().
int CVMerge::start() {
    CDOutputCommand* output = cd_outputCommand();
    const char* name = output ? output->getFirstFileName() : nullptr;
    if (createMergeInfo(name) != 0) return 0;
    return outputMergeData(name);
}

// Code 14 merges S-records and code 15 HEX files; the result is 1 only when both the merge and its
// list succeed.
int cv_mergeProcess(int code) {
    CMMessage& msg = CMMessage::instance();
    if (code != 14 && code != 15) {
        msg.internalError("7675", "CV/cv_cvmng_ul", __LINE__, "Illegal form", "merge_start()");
        return 0;
    }
    CVMerge merge(code == 14 ? 1 : 2);
    // Overlaps are errors that do not stop the merge: both runs are written and the
    // run ends in error afterwards.  The list follows, also after a failed merge,
    // with what the merge has gathered.
    msg.setErrorStop(0);
    OBMapManage::setCurrentMerge(&merge);
    int done = merge.start();
    if (OBMapManage::handleListMerge(&merge) != 0) done = 0;
    msg.setErrorStop(1);
    // The merge object is local, so the pointer to it must be gone before this function returns.
    OBMapManage::setCurrentMerge(nullptr);
    return done;
}

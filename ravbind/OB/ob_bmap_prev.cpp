// The previous binary map: found through the map names that the input objects'
// optimization information records, read whole, and compared with the map of the
// new link.  Objects compiled against the previous map used its addresses; when
// the new link moves something they relied on, the link reports it and writes the
// recompile file that names the objects to compile again.
//
// The comparison walks two tables sorted by section and address side by side.
// Symbols of code sections may come and go; a data symbol must keep its address,
// or, in a data section placed after code (which the compiler reaches relative to
// its section), its offset in the section.
#include "OB/ob_bmap.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <cstring>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "cmn/bytes.h"
#include "platform/fs.h"

namespace {

bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_b_map", line, text, function);
    return false;
}

constexpr uint32_t kNoName = 0xFFFFFFFFu;
const uint8_t kMagic[4] = {0x7F, 'M', 'A', 'P'};

// Bounds-checked big-endian reads of a map image; the first read past the end
// raises the byte buffer's internal error and every such read yields 0.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : m_b(b) {}
    uint32_t word(uint64_t at) {
        if (at + 4 > m_b.size()) return fail();
        return Bytes_Get32BE(&m_b[at]);
    }
    uint8_t byte(uint64_t at) {
        if (at >= m_b.size()) return static_cast<uint8_t>(fail());
        return m_b[at];
    }
    // The string at a names-block offset; kNoName is no name.
    bool name(uint32_t offset, std::string& out, bool& has) {
        out.clear();
        has = offset != kNoName;
        if (!has) return true;
        uint64_t at = m_names + offset;
        if (offset >= m_namesSize || at >= m_b.size()) return fail() != 0;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(&m_b[at], 0, m_b.size() - at));
        if (!end) return fail() != 0;
        out.assign(reinterpret_cast<const char*>(&m_b[at]), reinterpret_cast<const char*>(end));
        return true;
    }
    bool ok() const { return m_ok; }
    uint64_t m_names = 0, m_namesSize = 0;
    uint32_t fail() {
        if (m_ok) internal("5069", "Index out of range", __LINE__, "IOBuffer::get4()");
        m_ok = false;
        return 0;
    }

private:
    const std::vector<uint8_t>& m_b;
    bool m_ok = true;
};

// Reads count {name, address, section} entries at at; false after a bad read.
bool readSymbols(Reader& r, uint64_t& at, uint32_t count, std::vector<OBMapManageBinary::View::Symbol>& out) {
    for (uint32_t i = 0; i < count && r.ok(); ++i, at += 12) {
        cm_pollInterrupt();
        OBMapManageBinary::View::Symbol s;
        if (!r.name(r.word(at), s.m_name, s.m_hasName)) return false;
        s.m_address = r.word(at + 4);
        s.m_section = r.word(at + 8);
        out.push_back(std::move(s));
    }
    return r.ok();
}

const char* recordedName(const OBObjectFile& f) { return f.m_mapName.empty() ? nullptr : f.m_mapName.c_str(); }

bool readWhole(const char* name, std::vector<uint8_t>& out, bool& opened) {
    Plat_FileContents contents;
    bool read = contents.load(name);
    opened = contents.opened();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(contents.data());
    out.assign(bytes, bytes + contents.size());
    return read;
}

bool readHeader(const char* name, uint8_t header[36]) {
    std::memset(header, 0, 36);
    CMString host = io_hostPath(name);
    FILE* f = std::fopen(host.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(header, 1, 36, f);
    std::fclose(f);
    return n >= 4 && std::memcmp(header, kMagic, 4) == 0;
}

}  // namespace

bool OBMapManageBinary::View::read(const std::vector<uint8_t>& image) {
    *this = View();
    Reader r(image);
    m_revision = r.byte(5);
    m_disabled = image.size() >= 7 && image[6] == 1;
    // A disabled map is its header alone: no tables to read.
    if (m_disabled || !r.ok()) return r.ok();
    uint32_t names = r.word(36), sections = r.word(40);
    r.m_names = static_cast<uint64_t>(names) + 4;
    r.m_namesSize = r.word(names);
    if (!r.ok()) return false;
    uint64_t at = 48;
    if (!readSymbols(r, at, r.word(44), m_globals)) return false;
    uint32_t files = r.word(at);
    at += 4;
    std::vector<uint32_t> fileOffsets;
    for (uint32_t i = 0; i < files && r.ok(); ++i, at += 8) {
        File f;
        bool has;
        if (!r.name(r.word(at), f.m_name, has)) return false;
        fileOffsets.push_back(r.word(at + 4));
        m_files.push_back(std::move(f));
    }
    uint32_t count = r.word(sections);
    at = static_cast<uint64_t>(sections) + 4;
    for (uint32_t i = 0; i < count && r.ok(); ++i, at += 12) {
        cm_pollInterrupt();
        Section s;
        bool has;
        if (!r.name(r.word(at), s.m_name, has)) return false;
        s.m_address = r.word(at + 4);
        s.m_state = r.byte(at + 8);
        s.m_flags = r.byte(at + 9);
        s.m_overlay = r.byte(at + 10);
        s.m_family = r.byte(at + 11);
        m_sections.push_back(std::move(s));
    }
    // Each file's function entry gives the offset of its function record, so
    // that the n-th name and the n-th record describe the same function.
    std::vector<uint32_t> functionOffsets;
    for (size_t i = 0; i < m_files.size() && r.ok(); ++i) {
        uint64_t p = fileOffsets[i];
        uint32_t statics = r.word(p);
        p += 4;
        if (!readSymbols(r, p, statics, m_files[i].m_statics)) return false;
        uint32_t functions = r.word(p);
        m_files[i].m_functions = functions;
        for (uint32_t k = 0; k < functions && r.ok(); ++k) {
            std::string name;
            bool has;
            if (!r.name(r.word(p + 4 + 8ull * k), name, has)) return false;
            m_functionNames.push_back(name);
            functionOffsets.push_back(r.word(p + 8 + 8ull * k));
        }
    }
    for (size_t i = 0; i < functionOffsets.size() && r.ok(); ++i) {
        Function f;
        uint64_t p = functionOffsets[i];
        uint32_t statics = r.word(p);
        p += 4;
        if (!readSymbols(r, p, statics, f.m_statics)) return false;
        m_functions.push_back(std::move(f));
    }
    // The deleted-symbol block, from revision 2, through the directory.
    if (m_revision >= 2 && image.size() >= 4) {
        uint64_t end = image.size();
        uint32_t entries = r.word(end - 4);
        if (entries > end / 8) return r.fail() != 0;  // a directory larger than the file
        uint64_t directory = end - 4 - 8ull * entries;
        for (uint32_t i = 0; i < entries && r.ok(); ++i) {
            if (r.word(directory + 8ull * i) != 3) continue;
            uint64_t p = r.word(directory + 8ull * i + 4);
            uint32_t deleted = r.word(p);
            for (uint32_t k = 0; k < deleted && r.ok(); ++k) {
                std::string name;
                bool has;
                if (!r.name(r.word(p + 4 + 4ull * k), name, has)) return false;
                if (has) m_deleted.push_back(name);
            }
            break;
        }
    }
    // The divide block, from revision 4.
    if (m_revision >= 4 && image.size() >= 4 && r.ok()) {
        uint64_t end = image.size();
        uint32_t entries = r.word(end - 4);
        uint64_t directory = end - 4 - 8ull * entries;
        for (uint32_t i = 0; i < entries && r.ok(); ++i) {
            if (r.word(directory + 8ull * i) != 5) continue;
            uint64_t p = r.word(directory + 8ull * i + 4);
            uint32_t count = r.word(p);
            if (count > end / 24) return r.fail() != 0;
            for (uint32_t k = 0; k < count && r.ok(); ++k) {
                cm_pollInterrupt();
                uint64_t at = p + 4 + 24ull * k;
                Divide d;
                bool has;
                if (!r.name(r.word(at), d.m_section, has) || !r.name(r.word(at + 4), d.m_second, has) ||
                    !r.name(r.word(at + 8), d.m_third, d.m_hasThird))
                    return false;
                d.m_flag = r.byte(at + 12) == 1 ? 1 : 0;
                d.m_value = r.word(at + 16);
                d.m_position = r.word(at + 20);
                m_divides.push_back(std::move(d));
            }
            break;
        }
    }
    return r.ok();
}

bool OBMapManageBinary::isMapFile(const char* name) {
    uint8_t header[36];
    return name && readHeader(name, header);
}

bool OBMapManageBinary::isNewerMapFile(const char* a, const char* b) {
    uint8_t ha[36], hb[36];
    if (!b || !readHeader(b, hb)) return false;
    if (!a || !readHeader(a, ha)) return true;
    for (int i = 0; i < 36; ++i)
        if (ha[i] != hb[i]) return static_cast<int8_t>(ha[i]) < static_cast<int8_t>(hb[i]);
    return false;
}

// Reads the file whole: 2412 when it does not open, 2414 when it is empty or cannot
// be read, 2415 when it does not start with the magic.
bool OBMapManageBinary::loadMapFile(const char* name) {
    bool opened = false;
    bool read = readWhole(name, m_previous, opened);
    if (!opened) {
        report(2412, name);
        return false;
    }
    if (!read || m_previous.empty()) {
        report(2414, name);
        return false;
    }
    if (m_previous.size() < 4 || std::memcmp(m_previous.data(), kMagic, 4) != 0) {
        report(2415, name);
        return false;
    }
    m_previousName = name;
    return true;
}

// The candidate is the first map name the objects record; a later different name
// is 2411 and wins when its map is newer.  The file is looked for as named, then
// under its own name in the current directory and in each input's directory.
bool OBMapManageBinary::findPreviousMapFile(int) {
    std::string candidate;
    for (CMPosition p = m_model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* f = OBObjectFileList::at(p);
        const char* name = f ? recordedName(*f) : nullptr;
        if (!name) continue;
        if (candidate.empty()) {
            candidate = name;
        } else if (candidate != name) {
            report(2411, candidate.c_str());
            if (isNewerMapFile(candidate.c_str(), name)) candidate = name;
        }
    }
    if (candidate.empty()) return false;
    std::vector<std::string> tries{candidate, Plat_BaseName(candidate)};
    CDInputCommand* input = cd_inputCommand();
    for (CMPosition p = input ? input->m_values.getHeadPosition() : nullptr; p; p = p->m_next) {
        const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
        std::string directory = Plat_DirectoryOf(item->m_name.c_str());
        if (!directory.empty()) tries.push_back(directory + Plat_BaseName(candidate));
    }
    for (const std::string& name : tries)
        if (isMapFile(name.c_str())) return loadMapFile(name.c_str());
    return loadMapFile(candidate.c_str());
}

void OBMapManageBinary::report(uint32_t number, const char* name) {
    if (m_deferReport) m_deferred.emplace_back(number, name ? name : "");
    else CMMessage::instance().putMessage(number, name);
}

void OBMapManageBinary::putDeferredReports() {
    for (const auto& [number, name] : m_deferred) CMMessage::instance().putMessage(number, name.c_str());
    m_deferred.clear();
}

int OBMapManageBinary::readMapfile(int flag) {
    if (m_readerState == 1) return 1;
    if (m_readerState == 2) return 0;
    if (m_readerState != 0) return internal("7817", "Illegal status", __LINE__, "readMapfile()");
    m_readerState = 2;
    uint16_t machine = m_model.m_elfHeader.m_machine;
    if (machine != 42 && machine != 173) return 0;
    if (!findPreviousMapFile(flag)) return 0;
    if (!m_previousView.read(m_previous)) return 0;
    if (m_previous.size() < 36) m_previous.resize(36, 0);  // the stamps of a short header read as zeros
    if (m_previousView.m_revision != 4) report(2417, m_previousName.c_str());
    m_readerState = 1;
    return 1;
}

const char* OBMapManageBinary::previousBase() const {
    return m_readerState == 1 ? reinterpret_cast<const char*>(m_previous.data() + 22) : nullptr;
}

// The section class of a new entry: 2 for no section or a code section, 3 for a
// data section placed after code, else the placement state (0 or 1).
int OBMapManageBinary::sectionClass(uint32_t index) const {
    if (index == 0 || index > m_sections.size()) return 2;
    const Section& s = m_sections[index - 1];
    if (s.m_state == 2) return s.m_code ? 2 : 3;
    return s.m_state;
}

bool OBMapManageBinary::relaxedPair(uint32_t newSection, uint32_t previousSection) const {
    bool a = newSection >= 1 && newSection <= m_sections.size() && m_sections[newSection - 1].m_overlay == 2;
    bool b = previousSection >= 1 && previousSection <= m_previousView.m_sections.size() &&
             m_previousView.m_sections[previousSection - 1].m_overlay == 2;
    return a || b;
}

namespace {
bool sameName(const OBMapManageBinary::View::Symbol& a, const OBMapManageBinary::View::Symbol& b, bool byPrefix) {
    if (!byPrefix) return a.m_hasName == b.m_hasName && a.m_name == b.m_name;
    size_t x = a.m_name.find('$'), y = b.m_name.find('$');
    if (!a.m_hasName || !b.m_hasName || x == std::string::npos || y == std::string::npos) return false;
    return a.m_name.compare(0, x, b.m_name, 0, y) == 0;
}
}  // namespace

namespace {
// What a pair of entries tells the merge walk.
enum class Pairing { Kept, Mismatch, Unpaired };

// The merge walk over a new table of newCount and a previous one of previousCount
// entries.  While the counts differ, a pair that does not match is taken for an
// entry inserted into the longer table, which is skipped; once the counts are made
// equal, entries are compared by position.  pair(i, j, sameCount) judges new entry
// i against previous entry j; left(i) says whether new entry i may stay without a
// partner at the end.  False at the first mismatch, which the callbacks record.
template <class Pair, class Left>
bool mergeWalk(size_t newCount, size_t previousCount, Pair pair, Left left) {
    uint64_t nN = newCount, nP = previousCount;
    uint64_t bound = std::min(nN, nP);
    size_t i = 0, j = 0;
    for (uint64_t step = 0; step < bound && i < newCount && j < previousCount; ++step) {
        cm_pollInterrupt();
        Pairing judged = pair(i, j, nN == nP);
        if (judged == Pairing::Mismatch) return false;
        if (judged == Pairing::Unpaired && bound < nN) {
            ++i, ++bound, ++nP;
        } else if (judged == Pairing::Unpaired && bound < nP) {
            ++j, ++bound, ++nN;
        } else {
            ++i, ++j;
        }
    }
    for (; i < newCount; ++i)
        if (!left(i)) return false;
    return true;
}
}  // namespace

// Symbols of code sections (or none) need only keep their names; those of data
// placed after code their offset in their section; the others their address.
bool OBMapManageBinary::walk(const std::vector<View::Symbol>& news, const std::vector<View::Symbol>& previous,
                             bool byPrefix, std::string& failed) const {
    auto pair = [&](size_t i, size_t j, bool sameCount) {
        const View::Symbol& n = news[i];
        const View::Symbol& p = previous[j];
        bool eq = sameName(n, p, byPrefix);
        if (!sameCount && !eq) return Pairing::Unpaired;
        int cls = sectionClass(n.m_section);
        if (cls == 2) return eq ? Pairing::Kept : Pairing::Unpaired;
        bool moved = n.m_address != p.m_address;
        if (cls == 3) {
            uint32_t newStart = m_sections[n.m_section - 1].m_address;
            uint32_t oldStart = p.m_section >= 1 && p.m_section <= m_previousView.m_sections.size()
                                    ? m_previousView.m_sections[p.m_section - 1].m_address
                                    : 0;
            moved = n.m_address - newStart != p.m_address - oldStart;
        }
        if (!eq || (moved && !relaxedPair(n.m_section, p.m_section))) {
            failed = n.m_name;
            return Pairing::Mismatch;
        }
        return Pairing::Kept;
    };
    auto left = [&](size_t i) {
        if (sectionClass(news[i].m_section) == 2) return true;
        failed = news[i].m_name;
        return false;
    };
    return mergeWalk(news.size(), previous.size(), pair, left);
}

bool OBMapManageBinary::checkMapGlobals() { return walk(m_newView.m_globals, m_previousView.m_globals, false, m_mismatchName); }

bool OBMapManageBinary::checkMapFileStatics() {
    const auto& news = m_newView.m_files;
    const auto& previous = m_previousView.m_files;
    for (size_t k = 0; k < news.size(); ++k) {
        if (k < previous.size()) {
            if (!walk(news[k].m_statics, previous[k].m_statics, false, m_mismatchName)) return false;
            continue;
        }
        for (const View::Symbol& s : news[k].m_statics)
            if (sectionClass(s.m_section) != 2) {
                m_mismatchName = s.m_name;
                return false;
            }
    }
    return true;
}

bool OBMapManageBinary::checkMapFunctionStatics() {
    const auto& news = m_newView.m_functions;
    const auto& previous = m_previousView.m_functions;
    uint64_t totalN = news.size(), totalP = previous.size();
    uint64_t bound = std::min(totalN, totalP);
    size_t i = 0, j = 0;
    for (uint64_t step = 0; step < bound && i < news.size() && j < previous.size(); ++step) {
        cm_pollInterrupt();
        if (totalN < totalP && news[i].m_statics.size() != previous[j].m_statics.size() &&
            previous[j].m_statics.empty()) {
            ++j, ++totalN, ++bound;
            continue;
        }
        std::string failed;
        if (!walk(news[i].m_statics, previous[j].m_statics, true, failed)) {
            const std::string* a = i < m_newView.m_functionNames.size() ? &m_newView.m_functionNames[i] : nullptr;
            const std::string* b = j < m_previousView.m_functionNames.size() ? &m_previousView.m_functionNames[j] : nullptr;
            if (a && b && *a != *b) {
                m_mismatchNumber = 2416;
                m_mismatchName = *a;
            } else {
                m_mismatchName = failed;
            }
            return false;
        }
        ++i, ++j;
    }
    return true;
}

// Sections in code, or empty, need only keep their names; the others their start.
bool OBMapManageBinary::checkMapSections() {
    const auto& previous = m_previousView.m_sections;
    auto pair = [&](size_t i, size_t j, bool sameCount) {
        const Section& n = m_sections[i];
        const std::string& name = m_newView.m_sections[i].m_name;
        bool eq = name == previous[j].m_name;
        if (!sameCount && !eq) return Pairing::Unpaired;
        if (n.m_state == 2 || n.m_size == 0) return eq ? Pairing::Kept : Pairing::Unpaired;
        if (!eq || n.m_address != previous[j].m_address) {
            m_mismatchName = name;
            return Pairing::Mismatch;
        }
        return Pairing::Kept;
    };
    auto left = [&](size_t i) {
        if (m_sections[i].m_state == 2 || m_sections[i].m_size == 0) return true;
        m_mismatchName = m_newView.m_sections[i].m_name;
        return false;
    };
    return mergeWalk(m_sections.size(), previous.size(), pair, left);
}

int OBMapManageBinary::checkMapAgainstPrevious() {
    putDeferredReports();
    m_built = false;
    int form = cd_formCommand()->m_form;
    if (form != CD_FORM_ABSOLUTE && form != CD_FORM_HEXADECIMAL && form != CD_FORM_STYPE && form != CD_FORM_BINARY)
        return 1;
    if (!readMapfile(0)) return 1;
    // A disabled previous map holds no tables: nothing to keep.
    if (m_previousView.m_disabled) return 1;
    if (!buildBinaryMap(previousBase()) || !m_newView.read(m_image)) return 1;
    m_built = true;
    m_mismatchNumber = 2410;
    m_mismatchName.clear();
    if (checkMapGlobals() && checkMapFileStatics() && checkMapFunctionStatics() && checkMapSections()) return 1;
    outputRecompileFile();
    // A new series of maps starts with this link.
    std::memcpy(m_image.data() + 22, m_image.data() + 8, 14);
    return 0;
}

void OBMapManageBinary::reportMapMismatch() {
    const char* text = m_mismatchName.c_str();
    demangleSymbolName(m_mismatchName.c_str(), &text);
    CMMessage::instance().putMessage(m_mismatchNumber, text);
}

// One object name a line: every object compiled against a map.  A failed check
// ends the previous map's series, so an object compiled against that very map
// relies on addresses that no longer hold as much as one compiled against an
// older map or another map file does.
void OBMapManageBinary::outputRecompileFile() {
    if (m_model.m_objectFiles.getCount() == 0) return;
    CDOutputCommand* output = cd_outputCommand();
    if (!output) {
        internal("7814", "Illegal pointer", __LINE__, "outputRecompileFile()");
        return;
    }
    const char* first = output->getFirstFileName();
    if (!first) return;
    CMString name = first;
    splitPathName(name, "bld");
    std::string text;
    for (CMPosition p = m_model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* f = OBObjectFileList::at(p);
        const char* object = f ? OBSymbolList::nameOfOffset(f->m_name) : nullptr;
        if (!f || !f->m_moduleInformation || !object || !*object || f->m_mapName.empty()) continue;
        text += std::string(object) + "\n";
    }
    io_writeComplete(name.c_str(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

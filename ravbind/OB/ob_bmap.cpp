// The binary map of a link: collection of the tables and the byte layout.
#include "OB/ob_bmap.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_head.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "cmn/bytes.h"

namespace {

// Puts the internal error and yields false, so a caller can report and leave in one return
// statement. In a function that returns int, such as handleMap, that false becomes the result 0.
// The caller passes its own __LINE__, because taking it here would name this line in each message.
bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_bmap", line, text, function);
    return false;
}

// Marks a missing name. Zero cannot serve, because it is the offset of the first string in the
// names pool. The name fields of the tables start out with the same value.
constexpr uint32_t kNoName = 0xFFFFFFFFu;
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHF_EXECINSTR = 4;

// A null section is not code, so callers may pass one. Both tests are needed: an executable
// section of another type does not count.
bool isCode(const OBSection* s) { return s && s->m_type == SHT_PROGBITS && (s->m_attribute & SHF_EXECINSTR); }

}  // namespace

// The map option's own name wins and is taken unchanged. Otherwise the name is derived from the
// first output file. The result is empty when there is neither, and handleMap turns that into an
// internal error.
std::string OBMapManageBinary::fileName() {
    CDMapCommand* map = cd_mapCommand();
    if (!map->m_fileName.isEmpty()) return map->m_fileName.c_str();
    CDOutputCommand* output = cd_outputCommand();
    const char* first = output ? output->getFirstFileName() : nullptr;
    if (!first) return std::string();
    CMString name = first;
    splitPathName(name, "bls");
    return name.c_str();
}

// Names that equal the one added just before share its string; any other
// repetition is stored again.
uint32_t OBMapManageBinary::addName(const char* name) {
    // The result is an offset into m_names, not counting the length word that precedes the pool in
    // the file. Each string takes its length plus one byte: in an empty pool "P" gets offset 0 and
    // a following "main" gets 2, which leaves the pool at 7 bytes.
    if (!name) return kNoName;
    // m_hasLast guards the first call after the pool is emptied, when m_lastOffset may still hold
    // a place in the old pool.
    if (m_hasLast && m_lastName == name) return m_lastOffset;
    m_lastOffset = static_cast<uint32_t>(m_names.size());
    m_names.insert(m_names.end(), name, name + std::strlen(name) + 1);
    m_lastName = name;
    m_hasLast = true;
    return m_lastOffset;
}

// Walks the pool string by string, relying on each one ending in a zero byte. The cost grows with
// the pool, unlike addName, which looks back at one string only.
uint32_t OBMapManageBinary::findOrAddName(const std::string& name) {
    for (size_t at = 0; at < m_names.size();) {
        const char* text = reinterpret_cast<const char*>(m_names.data() + at);
        size_t length = std::strlen(text);
        if (length == name.size() && std::memcmp(text, name.data(), length) == 0) return static_cast<uint32_t>(at);
        at += length + 1;
    }
    return addName(name.c_str());
}

// Section numbers start at 1, in the order of m_sections, so that 0 can mean no section. Whoever
// uses the result as an index has to subtract 1, as findBMSectionNode does.
uint32_t OBMapManageBinary::sectionIndexOf(const OBSection* section) const {
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].m_section == section) return static_cast<uint32_t>(i + 1);
    return 0;
}

// The section table in placement order.  Inside a chain every section from the
// first code section on is marked 2; a data section is 1 when another data section
// follows it and 0 when code follows or it is the last.  A group that overlays a
// group whose chain reached code starts marked.
bool OBMapManageBinary::registerSection() {
    // The table is built afresh on each call, since registerTopSections may already have filled it
    // before buildBinaryMap asks for it again. Without this the duplicate test below would find
    // every section present and add none.
    m_sections.clear();
    CDCpuCommand* cpu = cd_cpuCommand();
    if (!cpu) return internal("7818", "Cannot Access CpuCommand class", __LINE__, "registerSection()");
    // With STRIDE the block-start section C$BSEC counts as code.
    const bool stride = cpu->m_stored && cpu->m_stride;
    auto codeLike = [&](const OBSection* s) {
        if (isCode(s)) return true;
        const char* name = s ? m_model.m_sectionNames.getStringPtr(s->m_name) : nullptr;
        return stride && s->m_type == SHT_PROGBITS && name && std::strcmp(name, "C$BSEC") == 0;
    };
    std::vector<uint32_t> remembered;  // overlay groups whose chain reached code
    OBStartList& start = ob_startList();
    for (CMPosition g = start.m_groups.getHeadPosition(); g; g = g->m_next) {
        cm_pollInterrupt();
        const OBStartManage* group = OBStartList::groupAt(g);
        if (!group) return internal("7818", "Cannot Access OBStartManage class", __LINE__,
                                    "OBMapManageBinary::registerSection()");
        std::vector<const OBSection*> chain;
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            const OBSection* s = OBStartManage::at(r)->m_section;
            // A section may have several records. sectionIndexOf catches one that an earlier group
            // entered, and the search of the chain catches a repeat within this group, whose
            // sections are not in m_sections yet.
            if (s && !sectionIndexOf(s) && std::find(chain.begin(), chain.end(), s) == chain.end())
                chain.push_back(s);
        }
        bool overlays = group->m_overlayGroup != 0;
        // The state carried into the chain. Starting at 2 makes every section of this group 2,
        // since the loop below never leaves that state.
        uint8_t running = overlays && std::find(remembered.begin(), remembered.end(), group->m_overlayGroup) !=
                                          remembered.end()
                              ? 2
                              : 0;
        // Data A, data B, code C, data D give 1, 0, 2, 2. A is followed by data, B by code, C is
        // code itself, and D comes after code and so keeps the mark.
        for (size_t i = 0; i < chain.size(); ++i) {
            const OBSection* s = chain[i];
            uint8_t state;
            if (codeLike(s) || running == 2)
                state = 2;
            else if (i + 1 < chain.size())
                state = codeLike(chain[i + 1]) ? 0 : 1;
            else
                state = 0;
            running = state;
            Section entry;
            entry.m_name = addName(m_model.m_sectionNames.getStringPtr(s->m_name));
            entry.m_address = s->m_address;
            entry.m_state = state;
            entry.m_flags = static_cast<uint8_t>(s->m_attribute & 7);
            entry.m_overlay = overlays ? 1 : 0;
            // Kept apart from m_state because a data section behind code also has state 2. This
            // field is not written to the file.
            entry.m_code = codeLike(s) ? 1 : 0;
            entry.m_size = s->m_size;
            entry.m_section = s;
            m_sections.push_back(entry);
        }
        // An inherited 2 is still in running here, even after an empty chain. The group number may
        // be stored more than once, which does not matter to a search.
        if (overlays && running == 2) remembered.push_back(group->m_overlayGroup);
    }
    return true;
}

// The compilation units that describe their symbols: each unit's source file,
// the section pieces it contributed and the scope of each of its variables.
void OBMapManageBinary::collectScopes() {
    m_units.clear();
    for (CMPosition p = m_model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* f = OBObjectFileList::at(p);
        if (!f) continue;
        UnitScope u;
        std::vector<OBObjectFile::VariableScope> variables;
        // An object file that gives no source scopes makes no unit, so its symbols get an empty
        // scope unless another unit of the same module supplies one.
        if (!f->readSourceScopes(u.m_source, variables)) continue;
        u.m_module = f->m_module;
        for (CMPosition r = f->m_records.getHeadPosition(); r; r = r->m_next)
            if (const auto* record = static_cast<const OBObjectSectionSub*>(r->m_data)) u.m_pieces.push_back(record->m_piece);
        // The strings are moved out, as the list is local and not used afterwards. emplace keeps
        // the first entry when two variables of a unit share a name.
        for (OBObjectFile::VariableScope& v : variables)
            u.m_variables.emplace(std::move(v.m_name), SourceScope{std::move(v.m_file), std::move(v.m_function)});
        m_units.push_back(std::move(u));
    }
}

// A function belongs to the unit that contributed its piece (the only unit of
// its module when none says so); a variable to the unit that defined it.
OBMapManageBinary::SourceScope OBMapManageBinary::scopeOf(CMListNode* position) const {
    // An empty m_file in the result means that the source is unknown. The callers then leave out a
    // function or a local object, since there is no file to put it under.
    const OBSymbol* s = OBSymbolList::at(position);
    if (!s || m_units.empty()) return SourceScope();
    const CMPosition module = s->m_module;
    if (!module) return SourceScope();
    if (s->type() == STT_FUNC || s->type() == STT_ENTRY_POINT) {
        const CMPosition piece = s->m_piece;
        const UnitScope* only = nullptr;
        size_t inModule = 0;
        for (const UnitScope& u : m_units) {
            if (u.m_module != module) continue;
            // A matching piece settles the question at once. The count of units matters only when
            // no unit of the module claims the piece: with one unit its source is taken, with two
            // the choice would be arbitrary and the scope stays empty.
            if (piece && std::find(u.m_pieces.begin(), u.m_pieces.end(), piece) != u.m_pieces.end())
                return SourceScope{u.m_source, std::string()};
            only = &u;
            ++inModule;
        }
        return inModule == 1 ? SourceScope{only->m_source, std::string()} : SourceScope();
    }
    const char* name = OBSymbolList::nameOf(position);
    if (!name) return SourceScope();
    // Units are searched in object file order, and the first one of the module that knows the name
    // decides.
    for (const UnitScope& u : m_units) {
        if (u.m_module != module) continue;
        if (auto v = u.m_variables.find(name); v != u.m_variables.end()) return v->second;
    }
    return SourceScope();
}

// The reference points into m_files and holds only until another file is added, because the vector
// may then move its elements. Callers fetch it anew for each symbol.
OBMapManageBinary::File& OBMapManageBinary::fileNamed(const std::string& name) {
    for (File& f : m_files)
        if (f.m_key == name) return f;
    File f;
    f.m_key = name;
    f.m_name = addName(name.c_str());
    m_files.push_back(std::move(f));
    return m_files.back();
}

// The function of that name in the file, created when the file has none; a
// function first met through one of its statics has address 0 and no section
// until its own symbol is registered.
size_t OBMapManageBinary::functionIn(File& file, const std::string& name, uint32_t address, uint32_t section) {
    // For a function that is found, the address and section passed in are ignored. The result is
    // an index, not a reference, since m_functions may move as it grows and File::m_functions
    // stores the same indices.
    for (size_t i : file.m_functions)
        if (m_functions[i].m_key == name) return i;
    Function f;
    f.m_key = name;
    f.m_name = addName(name.c_str());
    f.m_address = address;
    f.m_section = section;
    m_functions.push_back(std::move(f));
    file.m_functions.push_back(m_functions.size() - 1);
    return m_functions.size() - 1;
}

void OBMapManageBinary::registerMapFiles() {
    m_files.clear();
    m_functions.clear();
    // Fills m_units, on which scopeOf and registerMapFunctions depend, so this method has to run
    // before the other two that register symbols.
    collectScopes();
    if (m_units.empty()) return;
    for (CMPosition p = m_model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        // Functions are passed over here. A file known only through its functions is added later
        // by registerMapFunctions, and so comes after the files that have variables.
        if (!s || s->type() == STT_FUNC || s->type() == STT_ENTRY_POINT) continue;
        SourceScope scope = scopeOf(p);
        if (!scope.m_file.empty()) fileNamed(scope.m_file);
    }
}

namespace {

// Absolute symbols count as defined. Callers that must not accept them test SHN_ABS themselves.
bool definedIn(const OBSymbol& s) { return s.m_sectionIndex != SHN_UNDEF && s.m_sectionIndex != SHN_COMMON; }

}  // namespace

void OBMapManageBinary::registerMapFunctions() {
    if (m_units.empty()) return;
    for (CMPosition p = m_model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || (s->type() != STT_FUNC && s->type() != STT_ENTRY_POINT) || (s->m_status & (0x01 | 0x08))) continue;
        const bool global = s->binding() == STB_GLOBAL && definedIn(*s);
        // Unlike a global one, a local function with an absolute value is left out.
        const bool local = s->binding() == STB_LOCAL && definedIn(*s) && s->m_sectionIndex != SHN_ABS;
        if (!global && !local) continue;
        SourceScope scope = scopeOf(p);
        const char* name = OBSymbolList::nameOf(p);
        if (scope.m_file.empty() || !name) continue;
        Entry e;
        e.m_name = addName(name);
        e.m_address = OBSymbolList::getValue(*s);
        // An absolute symbol has no section and gets number 0, which also sorts it ahead of the
        // entries that lie in a section.
        e.m_section = s->m_sectionIndex == SHN_ABS ? 0 : sectionIndexOf(OBSymbolList::getSection(*s));
        File& file = fileNamed(scope.m_file);
        // file stays valid across this call, because functionIn adds to m_functions and to the
        // file's own list but not to m_files.
        Function& f = m_functions[functionIn(file, name, e.m_address, e.m_section)];
        // Written again because functionIn leaves a record it finds unchanged. If two symbols of
        // one name fall in the same file, the later one sets the address and section.
        f.m_address = e.m_address;
        f.m_section = e.m_section;
        if (global)
            m_globals.push_back(e);
        else
            file.m_statics.push_back(e);
    }
}

// The global table takes the defined global data symbols; a file's statics and
// a function's statics the local objects of the units that name their source.
bool OBMapManageBinary::registerMapDataSymbols() {
    for (CMPosition p = m_model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || (s->m_status & (0x01 | 0x08 | 0x10)) || s->m_sectionKind == 1) continue;
        if (s->type() == STT_FUNC || s->type() == STT_ENTRY_POINT || s->type() == STT_SECTION ||
            s->type() == STT_FILE)
            continue;
        Entry e;
        e.m_address = OBSymbolList::getValue(*s);
        e.m_section = s->m_sectionIndex == SHN_ABS ? 0 : sectionIndexOf(OBSymbolList::getSection(*s));
        // Local objects need a known source, while the globals below are entered even when no unit
        // describes its symbols.
        if (s->binding() == STB_LOCAL && s->type() == STT_OBJECT) {
            SourceScope scope = scopeOf(p);
            if (scope.m_file.empty()) continue;
            e.m_name = addName(OBSymbolList::nameOf(p));
            File& file = fileNamed(scope.m_file);
            if (scope.m_function.empty())
                file.m_statics.push_back(e);
            else
                m_functions[functionIn(file, scope.m_function, 0, 0)].m_statics.push_back(e);
            continue;
        }
        if (s->binding() != STB_GLOBAL || !definedIn(*s)) continue;
        e.m_name = addName(OBSymbolList::nameOf(p));
        m_globals.push_back(e);
    }
    return true;
}

bool OBMapManageBinary::createHeader(const char* base, bool disabled, std::vector<uint8_t>& out) {
    // The 36 bytes are 8 of magic and flags, the 14 characters of this link's stamp at 8 and the
    // 14 of the base stamp at 22. Neither stamp is followed by a terminator.
    out.assign(36, 0);
    const uint8_t magic[8] = {0x7F, 'M', 'A', 'P', 1, 4, static_cast<uint8_t>(disabled ? 1 : 0), 0};
    std::memcpy(out.data(), magic, 8);
    char stamp[15];
    if (!cm_formatStamp(cm_now(), stamp))
        return internal("7821", "function strftime() failed", __LINE__, "createHeader");
    std::memcpy(out.data() + 8, stamp, 14);
    // Copies exactly 14 bytes, so a base that is not null must have at least that many.
    std::memcpy(out.data() + 22, base ? base : stamp, 14);
    return true;
}

namespace {

// Ascending by section index, then address; equal keys keep their order.
template <class T> bool byPlace(const T& a, const T& b) {
    return a.m_section != b.m_section ? a.m_section < b.m_section : a.m_address < b.m_address;
}

// Writes 12 bytes for each entry and no count; the caller writes that first. The size formulas in
// buildBinaryMap rely on the 12.
void appendEntries(std::vector<uint8_t>& out, const std::vector<OBMapManageBinary::Entry>& entries) {
    for (const OBMapManageBinary::Entry& e : entries) {
        Bytes_Append32BE(out, e.m_name);
        Bytes_Append32BE(out, e.m_address);
        Bytes_Append32BE(out, e.m_section);
    }
}

}  // namespace

// Lays the file out block by block: header, sections, files, functions, names,
// deleted symbols, divide records and the directory, with no padding.
bool OBMapManageBinary::buildBinaryMap(const char* base) {
    // registerTopSections may have put section names into the pool through registerSection. They
    // are dropped along with the remembered last name, whose offset would otherwise point into the
    // emptied pool.
    m_names.clear();
    m_hasLast = false;
    m_globals.clear();
    // The division points' names came first: placement chose them before the
    // other tables were gathered.
    struct DivideNames {
        uint32_t m_section, m_second, m_third;
    };
    std::vector<DivideNames> divideNames;
    for (const View::Divide& d : m_divideRecords) {
        cm_pollInterrupt();
        DivideNames n{findOrAddName(d.m_section), findOrAddName(d.m_second), kNoName};
        if (d.m_hasThird) n.m_third = findOrAddName(d.m_third);
        divideNames.push_back(n);
    }
    if (!registerSection()) return false;
    registerMapFiles();
    registerMapFunctions();
    if (!registerMapDataSymbols()) return false;
    m_deleted.clear();
    for (const auto& [info, name] : deletedSymbolInfo()) m_deleted.push_back(addName(name.c_str()));
    std::stable_sort(m_globals.begin(), m_globals.end(), byPlace<Entry>);
    // Positions are sorted instead of the records themselves, because File::m_functions refers to
    // functions by index and moving the records would break those links.
    std::vector<size_t> order(m_functions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto functionPlace = [this](size_t a, size_t b) { return byPlace(m_functions[a], m_functions[b]); };
    std::stable_sort(order.begin(), order.end(), functionPlace);
    for (Function& f : m_functions) std::stable_sort(f.m_statics.begin(), f.m_statics.end(), byPlace<Entry>);
    for (File& f : m_files) {
        std::stable_sort(f.m_statics.begin(), f.m_statics.end(), byPlace<Entry>);
        std::stable_sort(f.m_functions.begin(), f.m_functions.end(), functionPlace);
    }

    const uint32_t globals = static_cast<uint32_t>(m_globals.size());
    const uint32_t files = static_cast<uint32_t>(m_files.size());
    // 52 is the 36-byte header plus four words: the names offset, this size, the count of globals
    // and the count of files. With 2 globals and 1 file it is 52 + 24 + 8 = 84, which is also
    // where the section block starts.
    const uint32_t header = 52 + 12 * globals + 8 * files;
    const uint32_t sections = 4 + 12 * static_cast<uint32_t>(m_sections.size());
    uint32_t fileBlock = 0, functionBlock = 0;
    auto fileRecordSize = [](const File& f) {
        // Two counts make the 8 bytes; each static takes 12 and each function reference 8. One
        // static and one function give 28.
        return 8 + 12 * static_cast<uint32_t>(f.m_statics.size()) + 8 * static_cast<uint32_t>(f.m_functions.size());
    };
    for (const File& f : m_files) fileBlock += fileRecordSize(f);
    uint32_t at = header + sections + fileBlock;
    // Function records follow the file records, in sorted order. The write loop further down must
    // use the same order, or the offsets stored here would lead to the wrong records. Continuing
    // with 3 sections, the section block takes 40 bytes, the file record starts at 124 and the
    // first function record at 152.
    for (size_t i : order) {
        m_functions[i].m_offset = at;
        at += 4 + 12 * static_cast<uint32_t>(m_functions[i].m_statics.size());
    }
    functionBlock = at - (header + sections + fileBlock);
    at = header + sections;
    for (File& f : m_files) {
        f.m_offset = at;
        at += fileRecordSize(f);
    }
    // The pool must be complete by now: a name added later would shift the deleted and divide
    // blocks away from their computed offsets. This offset is that of the length word, so the
    // string at pool offset 0 lies 4 bytes further on.
    const uint32_t namesOffset = header + sections + fileBlock + functionBlock;
    const uint32_t namesSize = 4 + static_cast<uint32_t>(m_names.size());
    const uint32_t deletedOffset = namesOffset + namesSize;
    const uint32_t deletedSize = 4 + 4 * static_cast<uint32_t>(m_deleted.size());
    const uint32_t divideOffset = deletedOffset + deletedSize;

    if (!createHeader(base, false, m_image)) return false;
    // From here on the order and width of each word must match the sizes computed above, as
    // nothing compares the two.
    Bytes_Append32BE(m_image, namesOffset);
    Bytes_Append32BE(m_image, header);
    Bytes_Append32BE(m_image, globals);
    appendEntries(m_image, m_globals);
    Bytes_Append32BE(m_image, files);
    for (const File& f : m_files) {
        Bytes_Append32BE(m_image, f.m_name);
        Bytes_Append32BE(m_image, f.m_offset);
    }
    Bytes_Append32BE(m_image, static_cast<uint32_t>(m_sections.size()));
    for (const Section& s : m_sections) {
        Bytes_Append32BE(m_image, s.m_name);
        Bytes_Append32BE(m_image, s.m_address);
        m_image.push_back(s.m_state);
        m_image.push_back(s.m_flags);
        m_image.push_back(s.m_overlay);
        m_image.push_back(s.m_family);
    }
    for (const File& f : m_files) {
        Bytes_Append32BE(m_image, static_cast<uint32_t>(f.m_statics.size()));
        appendEntries(m_image, f.m_statics);
        Bytes_Append32BE(m_image, static_cast<uint32_t>(f.m_functions.size()));
        for (size_t i : f.m_functions) {
            Bytes_Append32BE(m_image, m_functions[i].m_name);
            Bytes_Append32BE(m_image, m_functions[i].m_offset);
        }
    }
    for (size_t i : order) {
        Bytes_Append32BE(m_image, static_cast<uint32_t>(m_functions[i].m_statics.size()));
        appendEntries(m_image, m_functions[i].m_statics);
    }
    Bytes_Append32BE(m_image, static_cast<uint32_t>(m_names.size()));
    m_image.insert(m_image.end(), m_names.begin(), m_names.end());
    Bytes_Append32BE(m_image, static_cast<uint32_t>(m_deleted.size()));
    for (uint32_t d : m_deleted) Bytes_Append32BE(m_image, d);
    Bytes_Append32BE(m_image, static_cast<uint32_t>(m_divideRecords.size()));
    // Each record takes 24 bytes: three names, the flag padded to a word, the value and the
    // position. divideNames runs parallel to m_divideRecords, so one index serves both.
    for (size_t i = 0; i < m_divideRecords.size(); ++i) {
        const View::Divide& d = m_divideRecords[i];
        Bytes_Append32BE(m_image, divideNames[i].m_section);
        Bytes_Append32BE(m_image, divideNames[i].m_second);
        Bytes_Append32BE(m_image, divideNames[i].m_third);
        m_image.insert(m_image.end(), {d.m_flag, 0, 0, 0});
        Bytes_Append32BE(m_image, d.m_flag ? d.m_value : 0);
        Bytes_Append32BE(m_image, d.m_position);
    }
    // Pairs of block number and offset. 44 is the place of the globals count, behind the header
    // and two words. The files count follows the globals, so with 2 of them it lies at 48 + 24 =
    // 72.
    const uint32_t directory[4][2] = {{1, 44}, {2, 48 + 12 * globals}, {3, deletedOffset}, {5, divideOffset}};
    for (const auto& d : directory) {
        Bytes_Append32BE(m_image, d[0]);
        Bytes_Append32BE(m_image, d[1]);
    }
    // The number of directory pairs ends the file. The directory can therefore be found from the
    // end: it starts 36 bytes before it.
    Bytes_Append32BE(m_image, 4);
    return true;
}

// A result of 1 also covers the cases where no map is wanted; 0 means that something failed.
int OBMapManageBinary::handleMap() {
    uint16_t machine = m_model.m_elfHeader.m_machine;
    if (machine != 42 && machine != 173) return 1;
    for (CMPosition p = m_model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next)
        if (const OBObjectFile* f = OBObjectFileList::at(p); f && f->m_cpuKind == 5) return 1;
    CDCommand* map = getCommandByID(CD_CMD_MAP);
    if (!map) return internal("7814", "Illegal pointer", __LINE__, "handleMap()");
    if (!map->m_stored) return 1;
    const bool disabled = m_model.m_binaryMapDisabled;
    // The check against the previous map has built the tables already.
    if (!disabled && !m_built && !buildBinaryMap(previousBase())) return 0;
    std::string name = fileName();
    if (name.empty()) return internal("7815", "Illegal pointer", __LINE__, "output()");
    if (disabled) return outDisableMap(name.c_str());
    return io_writeComplete(name.c_str(), m_image.data(), static_cast<uint32_t>(m_image.size())) ? 1 : 0;
}

int OBMapManageBinary::outDisableMap(const char* name) {
    if (!m_model.m_binaryMapDisabled) return internal("7818", "Bls is not disable ", __LINE__, "outDisableMap");
    if (!name) return internal("7814", "Parameter is null", __LINE__, "outDisableMap");
    std::vector<uint8_t> header;
    if (!createHeader(previousBase(), true, header)) return 0;
    if (!io_writeComplete(name, header.data(), static_cast<uint32_t>(header.size()))) return 0;
    CMMessage::instance().putMessage(1430);
    return 1;
}

// 0 is also a regular state, so the result does not tell an unknown section from one that data
// does not follow.
uint8_t OBMapManageBinary::findBMSectionNode(const OBSection* section) const {
    uint32_t index = sectionIndexOf(section);
    return index ? m_sections[index - 1].m_state : 0;
}

void OBMapManageBinary::registerTopSections(const OBSection* rom, const OBSection* ram, const OBSection* pid) {
    if (m_model.m_elfHeader.m_machine != EM_WZ || !cd_mapCommand()->m_stored) return;
    OBSymbolList& symbols = m_model.m_symbols;
    OBSymbol* top[3];
    for (int k = 0; k < 3; ++k) top[k] = OBSymbolList::at(symbols.m_reservedTop[k]);
    if (!top[0] && !top[1] && !top[2]) return;
    // Must come before the checks, because the state lookup passed to them reads m_sections.
    if (!registerSection()) return;
    const OBSection* base[3] = {rom, ram, pid};
    OBStartList& start = ob_startList();
    auto state = [this](const OBSection* s) { return findBMSectionNode(s); };
    // All three kinds are checked before the second loop adjusts any. If one check disables the
    // map, the return skips adjustBaseMergine for every kind, and handleMap later writes only the
    // disabled header.
    for (uint8_t kind = 1; kind <= 3; ++kind)
        if (start.checkMapDisableWithBase(kind, base[kind - 1], top[kind - 1], state)) {
            m_model.m_binaryMapDisabled = true;
            return;
        }
    for (uint8_t kind = 1; kind <= 3; ++kind) start.adjustBaseMergine(kind, base[kind - 1], top[kind - 1], state);
}

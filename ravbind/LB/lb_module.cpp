// Library members: the ELF analysis, the name block with its hash, the stored-binding
// rule and its undoing, and the section and symbol lists of the library list.
#include "LB/lb_module.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CM/cm_demangle.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_head.h"
#include "platform/fs.h"

namespace {
enum { ELF_HEADER_SIZE = 52, SECTION_HEADER_SIZE = 40, SYMBOL_SIZE = 16 };
enum { SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_NOBITS = 8 };
enum { SHN_ABS = 0xFFF1, SHN_COMMON = 0xFFF2 };

bool defines(uint8_t info, uint16_t index) {
    uint8_t binding = info >> 4;
    return (binding == 1 || binding == 2) && index != 0;
}
}  // namespace

int lb_getFileType(const uint8_t* b, uint64_t size) {
    if (size >= 52 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
        uint8_t order = b[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
        return cm_get2(b + 16, order) == 1 ? 0 : 1;
    }
    if (size >= 20 && memcmp(b, "RAVL", 4) == 0) return 2;
    if (size >= 36 && b[0] == 0x7F && b[1] == 'R' && b[2] == 'E' && b[3] == 'L') return 4;
    return 255;
}

LBMonoModule::~LBMonoModule() {
    if (m_workFile.empty()) return;
    Plat_RemoveFile(m_workFile.c_str());
    IOFile::unregisterTemporary(m_workFile.c_str());
}

bool LBMonoModule::moveImageTo(const std::string& path) {
    IOFile file;
    if (!file.ioOpen(path.c_str(), "wb")) {
        CMMessage::instance().putMessage(3310);
        return false;
    }
    IOFile::registerTemporary(path.c_str());
    m_workFile = path;
    bool written = m_image.empty() || file.ioWrite(m_image.data(), static_cast<uint32_t>(m_image.size()));
    if (!file.ioClose() || !written) {
        CMMessage::instance().putMessage(3312);
        return false;
    }
    m_workSize = static_cast<uint32_t>(m_image.size());
    m_imageChanged = false;
    std::vector<uint8_t>().swap(m_image);
    return true;
}

bool LBMonoModule::loadImage() {
    if (m_workFile.empty() || !m_image.empty() || m_workSize == 0) return true;
    IOFile file;
    bool read = false;
    try {
        m_image.resize(m_workSize);
        read = file.ioOpen(m_workFile.c_str(), "rb") && file.ioRead(m_image.data(), m_workSize) == m_workSize;
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    file.ioClose();
    if (!read) {
        std::vector<uint8_t>().swap(m_image);
        CMMessage::instance().putMessage(3303, m_workFile.c_str());
        return false;
    }
    m_imageChanged = false;
    return true;
}

bool LBMonoModule::releaseImage() {
    if (m_workFile.empty()) return true;
    if (m_imageChanged) {
        std::string path = m_workFile;
        Plat_RemoveFile(path.c_str());
        IOFile::unregisterTemporary(path.c_str());
        m_workFile.clear();
        return moveImageTo(path);
    }
    std::vector<uint8_t>().swap(m_image);
    return true;
}

int LBMonoModule::setModuleData(const uint8_t* bytes, uint32_t size) {
    m_imageChanged = true;
    m_dupSymbols.clear();
    m_dupReported = 0;
    for (auto& bucket : m_hash) bucket.clear();
    m_nameBlock.clear();
    try {
        m_image.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return SET_NO_NAMES;
    }
    int result = analyzeHeader();
    if (result != SET_OK) return result;
    m_cpuKind = static_cast<uint8_t>(lb_getCpuKind(m_machine, m_flags));
    if (m_cpuKind == 0) return SET_BAD_CPU;
    return makeNameBlock() ? SET_OK : SET_NO_NAMES;
}

void LBMonoModule::initNameBlock() {
    m_nameBlock.assign(m_moduleName.begin(), m_moduleName.end());
    m_nameBlock.push_back('\0');
}

bool LBMonoModule::appendName(const char* name) {
    try {
        uint32_t at = static_cast<uint32_t>(m_nameBlock.size());
        m_nameBlock.insert(m_nameBlock.end(), name, name + strlen(name) + 1);
        m_hash[libraryNameHash(name)].push_back(at);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    return true;
}

bool LBMonoModule::hasSymbol(const char* name) const {
    if (!name) return false;
    for (uint32_t at : m_hash[libraryNameHash(name)])
        if (strcmp(m_nameBlock.data() + at, name) == 0) return true;
    return false;
}

bool LBMonoModule::addDupsymbolList(const char* name) {
    if (!name) {
        CMMessage::instance().internalError("6045", "LB/lb_mono", __LINE__, "null symbol name",
                                            "LBMonoModule::addDupsymbolList()");
        return false;
    }
    for (const std::string& s : m_dupSymbols)
        if (s == name) return false;
    try {
        m_dupSymbols.emplace_back(name);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    return true;
}

void LBMonoModule::freeListData() {
    m_sections.clear();
    m_sectionTable.clear();
}

bool LBMonoModule::makeListData() {
    freeListData();
    uint32_t count = makeSectionList();
    return makeSymbolList(count);
}

std::string LBMonoModule::sourceText() const {
    if (!m_libraryName.empty()) return m_libraryName + "(" + m_moduleName + ")";
    return m_objectName;
}

void LBMonoModule::dump() const {
    printf(" LBMonoModule : Library Name = \"%s\" Object File Name = \"%s\" Module Name = \"%s\"\n",
           m_libraryPath.c_str(), m_objectPath.c_str(), m_moduleName.c_str());
    printf("   cpu kind = 0x%02x\n", m_cpuKind);
    printf("   string table offset = 0x%08x , size = 0x%08x\n", m_stringOffset, m_stringSize);
    printf("   Module Type : %s\n", m_kind == KIND_ELF ? "Elf" : "Rel");
    printf("  string table -----\n");
    for (size_t at = 0; at < m_nameBlock.size(); at += strlen(m_nameBlock.data() + at) + 1) {
        const char* s = m_nameBlock.data() + at;
        printf("   0x%04x : hash value = 0x%08x \"%s\"\n", static_cast<unsigned>(at), lb_libraryNameHashValue(s), s);
    }
    printf("  hash table -----\n");
    for (uint32_t b = 0; b < LB_HASH_BUCKETS; ++b) {
        if (m_hash[b].empty()) continue;
        printf("   hash value = 0x%04x\n", b);
        for (uint32_t at : m_hash[b]) printf("    string index = 0x%08x : \"%s\"\n", at, m_nameBlock.data() + at);
    }
}

// ---- ELF members ----

uint16_t LBMonoModule::get2(uint32_t at) const { return cm_get2(m_image.data() + at, m_order); }
uint32_t LBMonoModule::get4(uint32_t at) const { return cm_get4(m_image.data() + at, m_order); }

// A NUL-terminated string inside a table of the image, or null when the offset or
// the string runs past the table.
const char* LBMonoModule::stringAt(uint32_t tableOffset, uint32_t tableSize, uint32_t at) const {
    if (at >= tableSize) return nullptr;
    const char* s = reinterpret_cast<const char*>(m_image.data()) + tableOffset + at;
    return memchr(s, 0, tableSize - at) ? s : nullptr;
}

int LBMonoModuleElf::analyzeHeader() {
    m_kind = KIND_ELF;
    uint64_t size = m_image.size();
    if (size < ELF_HEADER_SIZE) return SET_BAD_SECTIONS;
    m_order = m_image[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
    cm_setDefaultEndian(m_order);
    m_shnum = get2(48);
    m_shoff = get4(32);
    if (static_cast<uint64_t>(m_shoff) + static_cast<uint64_t>(SECTION_HEADER_SIZE) * m_shnum > size)
        return SET_BAD_SECTIONS;
    // The contents of every section lie in the image: a member or object cut
    // short (a last member whose size was lowered, a truncated file) would
    // otherwise go out, extracted or archived, as a shorter object.
    for (uint32_t i = 1; i < m_shnum; ++i) {
        uint32_t sh = m_shoff + SECTION_HEADER_SIZE * i;
        if (get4(sh + 4) == SHT_NOBITS) continue;
        if (static_cast<uint64_t>(get4(sh + 16)) + get4(sh + 20) > size) return SET_BAD_SECTIONS;
    }
    m_machine = get2(18);
    m_flags = get4(36);
    if (m_machine == EM_WZ) m_flags &= 0xFF;
    m_symbolOffset = m_symbolSize = m_stringOffset = m_stringSize = 0;
    for (uint32_t i = 1; i < m_shnum; ++i) {
        cm_pollInterrupt();
        uint32_t sh = m_shoff + SECTION_HEADER_SIZE * i;
        if (get4(sh + 4) != SHT_SYMTAB) continue;
        uint32_t offset = get4(sh + 16), bytes = get4(sh + 20), link = get4(sh + 24);
        if (static_cast<uint64_t>(offset) + bytes > size || link == 0 || link >= m_shnum) return SET_BAD_SECTIONS;
        uint32_t strSh = m_shoff + SECTION_HEADER_SIZE * link;
        uint32_t strOffset = get4(strSh + 16), strSize = get4(strSh + 20);
        if (static_cast<uint64_t>(strOffset) + strSize > size) return SET_BAD_SECTIONS;
        // Every symbol's name must lie in the table: the name block and the
        // list take those of the definitions, and a member goes out as it came.
        for (uint32_t e = offset; e + SYMBOL_SIZE <= offset + bytes; e += SYMBOL_SIZE)
            if ((get4(e) != 0 || defines(m_image[e + 12], get2(e + 14))) && !stringAt(strOffset, strSize, get4(e)))
                return SET_BAD_SECTIONS;
        // So must every symbol be one of the format's, as the linker reads it: a
        // binding up to weak, a type it has (none, object, function, section,
        // file, section size, entry point, bit symbol), a section the object
        // has or the absolute or common index (no other reserved index), and
        // no local symbol (past the null one) defined nowhere.
        for (uint32_t e = offset; e + SYMBOL_SIZE <= offset + bytes; e += SYMBOL_SIZE) {
            uint8_t binding = m_image[e + 12] >> 4, type = m_image[e + 12] & 0xF;
            uint16_t section = get2(e + 14);
            bool knownType = type <= 4 || type == 13 || type == 14 || type == 15;
            bool knownSection = section < m_shnum || section == SHN_ABS || section == SHN_COMMON;
            bool undefinedLocal = e != offset && binding == 0 && section == 0;
            if (binding > 2 || !knownType || !knownSection || undefinedLocal) return SET_BAD_SECTIONS;
        }
        m_symbolOffset = offset;
        m_symbolSize = bytes;
        m_stringOffset = strOffset;
        m_stringSize = strSize;
        return SET_OK;
    }
    return SET_NO_SYMBOLS;
}

bool LBMonoModule::nameBlockOfTable(uint32_t symbolOffset, uint32_t symbolSize) {
    for (uint32_t e = symbolOffset; e + SYMBOL_SIZE <= symbolOffset + symbolSize; e += SYMBOL_SIZE) {
        cm_pollInterrupt();
        uint8_t info = m_image[e + 12];
        uint16_t index = get2(e + 14);
        if (!defines(info, index)) continue;
        if (index != SHN_COMMON && (info >> 4) == 1) m_image[e + 12] = static_cast<uint8_t>(0x20 | (info & 0x0F));
        if (!appendName(stringAt(m_stringOffset, m_stringSize, get4(e)))) return false;
    }
    return true;
}

void LBMonoModule::restoreGlobalsOfTable(uint32_t symbolOffset, uint32_t symbolSize) {
    for (uint32_t e = symbolOffset; e + SYMBOL_SIZE <= symbolOffset + symbolSize; e += SYMBOL_SIZE) {
        cm_pollInterrupt();
        uint8_t info = m_image[e + 12];
        if ((info >> 4) == 2) m_image[e + 12] = static_cast<uint8_t>(0x10 | (info & 0x0F));
    }
}

const char* LBMonoModule::specialSlot(uint16_t index, uint32_t count, uint32_t& slot) {
    if (index == SHN_ABS) {
        slot = count;
        return "Absolute value symbols";
    }
    if (index == SHN_COMMON) {
        slot = count + 1;
        return "Unallocated external symbols";
    }
    return nullptr;
}

int LBMonoModule::listSymbol(uint32_t e, uint32_t slot, const char* special) {
    try {
        if (special && !m_sectionTable[slot]) {
            m_sections.push_back(std::make_unique<ListSection>());
            m_sections.back()->m_name = special;
            m_sectionTable[slot] = m_sections.back().get();
        }
        ListSection* section = m_sectionTable[slot];
        if (!section) return LIST_NO_SECTION;
        const char* text = nullptr;
        demangleSymbolName(stringAt(m_stringOffset, m_stringSize, get4(e)), &text);
        section->m_symbols.emplace_back(text ? text : "");
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return LIST_NO_MEMORY;
    }
    return LIST_ADDED;
}

bool LBMonoModuleElf::makeNameBlock() {
    initNameBlock();
    return nameBlockOfTable(m_symbolOffset, m_symbolSize);
}

bool LBMonoModuleElf::restoreGlobals() {
    restoreGlobalsOfTable(m_symbolOffset, m_symbolSize);
    return true;
}

uint32_t LBMonoModuleElf::makeSectionList() {
    try {
        m_sectionTable.assign(static_cast<size_t>(m_shnum) + 2, nullptr);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    uint16_t names = get2(50);
    uint32_t namesOffset = 0, namesSize = 0;
    if (names != 0 && names < m_shnum) {
        uint32_t sh = m_shoff + SECTION_HEADER_SIZE * names;
        namesOffset = get4(sh + 16);
        namesSize = get4(sh + 20);
        if (static_cast<uint64_t>(namesOffset) + namesSize > m_image.size()) namesSize = 0;
    }
    for (uint32_t i = 1; i < m_shnum; ++i) {
        cm_pollInterrupt();
        uint32_t sh = m_shoff + SECTION_HEADER_SIZE * i;
        uint32_t type = get4(sh + 4);
        const char* name = stringAt(namesOffset, namesSize, get4(sh));
        if (!name) name = "";
        bool keep = type == SHT_NOBITS ||
                    (type == SHT_PROGBITS && strncmp(name, ".debug", 6) != 0 && strcmp(name, ".comment") != 0);
        if (!keep) continue;
        try {
            m_sections.push_back(std::make_unique<ListSection>());
            m_sections.back()->m_name = name;
        } catch (const std::bad_alloc&) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        m_sectionTable[i] = m_sections.back().get();
    }
    return m_shnum;
}

bool LBMonoModuleElf::makeSymbolList(uint32_t count) {
    if (m_sectionTable.size() < static_cast<size_t>(count) + 2) return false;
    for (uint32_t e = m_symbolOffset; e + SYMBOL_SIZE <= m_symbolOffset + m_symbolSize; e += SYMBOL_SIZE) {
        cm_pollInterrupt();
        uint8_t info = m_image[e + 12];
        uint16_t index = get2(e + 14);
        if (!defines(info, index)) continue;
        uint32_t slot = index;
        const char* special = specialSlot(index, count, slot);
        if (!special && index >= count) {
            CMMessage::instance().internalError("6049", "LB/lb_mono", __LINE__, "illegal external symbol data",
                                                "LBMonoModuleElf::makeSymbolList()");
            return false;
        }
        if (listSymbol(e, slot, special) == LIST_NO_MEMORY) return false;
    }
    return true;
}

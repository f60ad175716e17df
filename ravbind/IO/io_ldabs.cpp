// Absolute inputs of the converter and the stripper.  Each absolute file is handled
// alone: the link model is emptied first.  A file with a symbol table is read by the
// ordinary module reader; one without section headers becomes one absolute section
// per program header ("P1", "P2", ... with file contents, "B1", "B2", ... without);
// one with sections but no symbol table keeps its program and uninitialized
// sections.  The last two get a section symbol per section, so that the writers
// find every section in the symbol list as they do for linked modules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_ldobj.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"

namespace {
const uint32_t kProgram = 0, kNobits = 8;

const char* kindWordForAbsolute(int kind) {
    switch (kind) {
    case IO_KIND_REL: case IO_KIND_NRL: return "Relocate";
    case IO_KIND_LIB: return "Library";
    default: return "Binary";
    }
}
}  // namespace

bool IOLoadObject::loadAbsolute(const char* name, bool forStrip, int& absoluteForm) {
    absoluteForm = -1;
    m_model.clear();
    m_programRelocations.removeAfter(0);
    m_debugRelocations.removeAfter(0);
    m_sectionTable.clear();
    m_currentModule = nullptr;
    m_bSaved = 0;
    m_libraryModule = 0;
    m_isConvert = forStrip ? 0 : 1;
    m_isStrip = forStrip ? 1 : 0;
    io_file_type = IO_KIND_ABS;
    int kind = detectKind(name);
    m_readStatus = 0;
    if (kind == IO_KIND_FAILED) return false;
    if (!ioAddReadFile()) return fail(1010, io_str_command.c_str(), name);
    if (kind == IO_KIND_OTHER) return fail(2200, name);
    if (kind != IO_KIND_ABS) {
        CMString option = forStrip ? CMString(getCommandByID(CD_CMD_STRIP)->getName()) : CMString("converter");
        return fail(2210, option.c_str(), name, kindWordForAbsolute(kind));
    }
    setImage(0, m_size);
    m_displayName = name;
    m_ehElfHeader.read(m_image);
    m_order = m_ehElfHeader.byteOrder();
    const OBElf32Header& h = m_ehElfHeader;
    if (h.m_shoff == 0) {
        absoluteForm = 1;
        return loadSegments();
    }
    if (!inFile(h.m_shoff, 40ull * h.m_shnum) || h.m_shnum == 0 || !sectionsMatchSegments())
        return damaged();
    bool symbols = false;
    for (uint32_t i = 1; i < h.m_shnum && !symbols; ++i) symbols = get4(h.m_shoff + 40ull * i + 4) == 2;
    if (symbols) {
        absoluteForm = 2;
        saveObjects();
        if (loadModule(name)) return true;
        restoreObjects();
        return false;
    }
    absoluteForm = 0;
    return loadAbsoluteSections();
}

// A file with program headers says twice where the bytes of its program
// sections are: once in the section headers, once in the program headers.
// Every program section (contents or none, of a name other than the debug
// sections' and ".comment") must lie inside a segment: one with contents in
// that segment's file bytes, at the offset its address gives, inside the
// file; and the file bytes of every segment with contents must be those of
// its sections, from its first byte to its last; and no two program sections
// have one name (the linker writes each section once).  A file where the two
// disagree is damaged, never converted or stripped as either says.  A file
// without program headers (the debug file of -sdebug) has only its sections
// to go by.
bool IOLoadObject::sectionsMatchSegments() {
    const OBElf32Header& h = m_ehElfHeader;
    if (h.m_phnum == 0) return true;
    if (h.m_phoff == 0 || h.m_phentsize != 32 || !inFile(h.m_phoff, 32ull * h.m_phnum)) return false;
    if (h.m_shstrndx == 0 || h.m_shstrndx >= h.m_shnum) return false;
    const uint32_t names = get4(h.m_shoff + 40ull * h.m_shstrndx + 16);
    const uint32_t namesSize = get4(h.m_shoff + 40ull * h.m_shstrndx + 20);
    if (namesSize == 0 || !inFile(names, namesSize) || m_image[names + namesSize - 1] != 0) return false;
    struct Span {
        uint64_t first = UINT64_MAX, end = 0;
    };
    std::vector<Span> covered(h.m_phnum);
    std::set<std::string> seen;
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        cm_pollInterrupt();
        const uint64_t at = h.m_shoff + 40ull * i;
        const uint32_t name = get4(at), type = get4(at + 4), address = get4(at + 12);
        const uint32_t offset = get4(at + 16), size = get4(at + 20);
        if (name >= namesSize) return false;
        const char* text = reinterpret_cast<const char*>(m_image + names + name);
        const bool program = strncmp(text, ".debug", 6) != 0 && strcmp(text, ".line") != 0 &&
                             strcmp(text, ".comment") != 0;
        if (!program || (type != 1 && type != 8)) continue;
        if (!seen.insert(text).second) return false;
        if (size == 0) continue;
        if (type == 1 && !inFile(offset, size)) return false;
        bool inside = false;
        for (uint32_t k = 0; k < h.m_phnum && !inside; ++k) {
            const uint64_t ph = h.m_phoff + 32ull * k;
            const uint64_t vaddr = get4(ph + 8), fileSize = get4(ph + 16), memorySize = get4(ph + 20);
            const uint64_t reach = type == 1 ? fileSize : memorySize;
            if (get4(ph) != 1 || address < vaddr || address + static_cast<uint64_t>(size) > vaddr + reach) continue;
            if (type == 1) {
                if (offset != get4(ph + 4) + (address - vaddr)) continue;
                covered[k].first = std::min<uint64_t>(covered[k].first, offset);
                covered[k].end = std::max<uint64_t>(covered[k].end, static_cast<uint64_t>(offset) + size);
            }
            inside = true;
        }
        if (!inside) return false;
    }
    for (uint32_t k = 0; k < h.m_phnum; ++k) {
        const uint64_t ph = h.m_phoff + 32ull * k;
        const uint64_t offset = get4(ph + 4), fileSize = get4(ph + 16);
        if (get4(ph) != 1 || fileSize == 0) continue;
        if (covered[k].first != offset || covered[k].end != offset + fileSize) return false;
    }
    return true;
}

// The header of a file without relocatable modules: checked, taken as the link's,
// and the module record with its program headers made.
bool IOLoadObject::beginAbsoluteModule() {
    if (m_ehElfHeader.m_machine == EM_WZ) m_ehElfHeader.m_flags &= 0xFF;
    if (!OBElfHeader::isValidElfHeader(m_ehElfHeader)) return fail(2200, m_displayName.c_str());
    OBElfHeader& link = m_model.m_elfHeader;
    link.setHeader(m_ehElfHeader);
    cm_setDefaultEndian(link.m_dataEncoding);
    OBObject::setRangeRule(link.m_machine, link.m_dataEncoding);
    OBModule* module = new (std::nothrow) OBModule(m_displayName.c_str());
    if (!module) return fail(3320);
    module->setFileName(m_displayName.c_str());
    module->m_moduleNumber = m_moduleNumber;
    module->m_fileType = FT_ABS;
    module->m_moduleType = MOD_ABS;
    m_currentModule = m_model.m_modules.add(module);
    if (!m_currentModule) {
        delete module;
        return fail(3320);
    }
    const OBElf32Header& h = m_ehElfHeader;
    if (h.m_phnum == 0) return true;
    if (h.m_phoff == 0 || h.m_phentsize != 32) return damaged();
    uint64_t size = 32ull * h.m_phnum;
    if (!inFile(h.m_phoff, size)) return damaged();
    module->m_programHeaders = static_cast<uint8_t*>(malloc(size));
    if (!module->m_programHeaders) return fail(3320);
    memcpy(module->m_programHeaders, m_image + h.m_phoff, size);
    module->m_programHeaderSize = static_cast<uint32_t>(size);
    return true;
}

// One section symbol for each loaded entry of the section table, named after its
// section through names (the table the entries' name offsets point into).
bool IOLoadObject::addSectionSymbols(const uint8_t* names, uint32_t nameSize) {
    uint32_t count = static_cast<uint32_t>(m_sectionTable.size());
    std::vector<uint8_t> entries;
    try {
        entries.assign(16ull * count, 0);
    } catch (const std::bad_alloc&) {
        return fail(3320);
    }
    uint32_t used = 1;
    for (uint32_t i = 1; i < count; ++i) {
        if (!m_sectionTable[i].m_piece) continue;
        uint8_t* e = entries.data() + 16ull * used++;
        e[12] = STT_SECTION;
        cm_set2(e + 14, static_cast<uint16_t>(i), m_order);
    }
    static const uint8_t kNoNames[1] = {0};
    CMPosition first = nullptr;
    if (!m_model.m_symbols.createSymbolList(entries.data(), used, m_order, kNoNames, 1, names, nameSize, m_currentModule,
                                            m_sectionTable.data(), count, 0, 0, first))
        return false;
    OBModule* module = OBModuleList::at(m_currentModule);
    module->m_firstSymbol = first;
    module->m_symbolCount = used;
    return module->setSymbolIndexTable(first, used);
}

bool IOLoadObject::loadSegments() {
    saveObjects();
    if (!beginAbsoluteModule()) {
        restoreObjects();
        return false;
    }
    const OBElf32Header& h = m_ehElfHeader;
    // The names first, so that every section's name offset is known.
    std::string names(1, '\0');
    std::vector<uint32_t> nameOffsets(h.m_phnum + 1u, 0);
    uint32_t withContents = 0, without = 0;
    for (uint32_t k = 0; k < h.m_phnum; ++k) {
        uint64_t at = h.m_phoff + 32ull * k;
        bool contents = get4(at + 16) != 0;
        nameOffsets[k + 1] = static_cast<uint32_t>(names.size());
        names += (contents ? "P" : "B") + std::to_string(contents ? ++withContents : ++without);
        names += '\0';
    }
    m_sectionNameBase = m_model.m_sectionNames.getTotalSize();
    if (m_model.m_sectionNames.addStringBlock(static_cast<uint32_t>(names.size()),
                                              reinterpret_cast<const uint8_t*>(names.data())) != names.size()) {
        restoreObjects();
        return fail(3320);
    }
    m_sectionTable.assign(h.m_phnum + 1u, OBLoadSection());
    for (uint32_t k = 0; k < h.m_phnum; ++k) {
        cm_pollInterrupt();
        uint64_t at = h.m_phoff + 32ull * k;
        uint32_t offset = get4(at + 4), fileSize = get4(at + 16), memorySize = get4(at + 20);
        if (!inFile(offset, fileSize)) {
            restoreObjects();
            return damaged();
        }
        OBSectionInfo info;
        info.m_name = m_sectionNameBase + nameOffsets[k + 1];
        info.m_type = fileSize ? 1 : 8;
        info.m_attribute = get4(at + 24);
        info.m_address = get4(at + 8);
        info.m_size = fileSize ? (memorySize > fileSize ? memorySize : fileSize) : memorySize;
        info.m_align = get4(at + 28);
        info.m_absolute = 1;
        std::vector<uint8_t> bytes;
        if (fileSize) {
            try {
                bytes.assign(info.m_size, 0);
            } catch (const std::bad_alloc&) {
                restoreObjects();
                return fail(3320);
            }
            memcpy(bytes.data(), m_image + offset, fileSize);
        }
        m_sectionTable[k + 1].m_nameOffset = nameOffsets[k + 1];
        m_sectionTable[k + 1].m_kind = 0;
        if (!addSectionRecord(k + 1, fileSize ? kProgram : kNobits, info, bytes.data(), true) ||
            !m_sectionTable[k + 1].m_piece) {
            restoreObjects();
            return false;
        }
    }
    if (!addSectionSymbols(reinterpret_cast<const uint8_t*>(names.data()), static_cast<uint32_t>(names.size()))) {
        restoreObjects();
        return false;
    }
    return true;
}

bool IOLoadObject::loadAbsoluteSections() {
    saveObjects();
    if (!beginAbsoluteModule()) {
        restoreObjects();
        return false;
    }
    const OBElf32Header& h = m_ehElfHeader;
    uint64_t nameHeader = h.m_shoff + 40ull * h.m_shstrndx;
    if (h.m_shstrndx == 0 || h.m_shstrndx >= h.m_shnum) {
        restoreObjects();
        return damaged();
    }
    uint32_t nameOffset = get4(nameHeader + 16), nameSize = get4(nameHeader + 20);
    if (nameSize == 0 || !inFile(nameOffset, nameSize) || m_image[nameOffset + nameSize - 1] != 0) {
        restoreObjects();
        return damaged();
    }
    m_sectionNameBase = m_model.m_sectionNames.getTotalSize();
    if (m_model.m_sectionNames.addStringBlock(nameSize, m_image + nameOffset) != nameSize) {
        restoreObjects();
        return fail(3320);
    }
    m_sectionTable.assign(h.m_shnum, OBLoadSection());
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        cm_pollInterrupt();
        uint64_t at = h.m_shoff + 40ull * i;
        uint32_t name = get4(at), type = get4(at + 4), offset = get4(at + 16), size = get4(at + 20);
        if (name >= nameSize || (type == 1 && !inFile(offset, size))) {
            restoreObjects();
            return damaged();
        }
        const char* text = reinterpret_cast<const char*>(m_image + nameOffset + name);
        if ((type != 1 && type != 8) || strcmp(text, ".debug") == 0 || strcmp(text, ".line") == 0) continue;
        OBSectionInfo info;
        info.m_name = m_sectionNameBase + name;
        info.m_type = type;
        info.m_attribute = get4(at + 8);
        info.m_address = get4(at + 12);
        info.m_size = size;
        info.m_align = get4(at + 32);
        info.m_absolute = 1;
        m_sectionTable[i].m_nameOffset = name;
        m_sectionTable[i].m_kind = 0;
        if (!addSectionRecord(i, type == 8 ? kNobits : kProgram, info, m_image + offset, true)) {
            restoreObjects();
            return false;
        }
    }
    if (!addSectionSymbols(m_image + nameOffset, nameSize)) {
        restoreObjects();
        return false;
    }
    return true;
}

// The object loader.  Reading order for every ELF image: the 52-byte header, its byte
// order from byte 5, the header checks, the section-name table through e_shstrndx,
// then three passes over the section headers: sections, symbols, relocations.
#include "IO/io_ldobj.h"
#include "CD/cd_access.h"

#include <new>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CD/cd_command.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect_ul.h"
#include "OT/iop/in_cainf.h"
#include "platform/fs.h"
#include "platform/readahead.h"

namespace {
// Section kinds of the loader.
enum {
    KIND_PROGRAM = 0, KIND_DEBUG = 1, KIND_RELA = 2, KIND_REL = 3, KIND_SYMTAB = 4, KIND_STRTAB = 6,
    KIND_IOP = 7, KIND_NOBITS = 8, KIND_NOT_LOADED = 10, KIND_UNSUPPORTED = 11, KIND_IGNORED = 12
};
const uint32_t kSectionHeaderSize = 40;

bool startsWith(const char* name, const char* prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }

// The kind of a section from its type and name.
uint32_t sectionKind(uint32_t type, const char* name) {
    switch (type) {
    case 1:
        if (startsWith(name, ".debug")) return KIND_DEBUG;
        if (strcmp(name, ".comment") == 0) return KIND_IGNORED;
        return KIND_PROGRAM;
    case 2: return KIND_SYMTAB;
    case 3: return KIND_STRTAB;
    case 4: return KIND_RELA;
    case 7: return strcmp(name, ".comment") == 0 ? KIND_IGNORED : KIND_UNSUPPORTED;
    case 8: return startsWith(name, ".debug") ? KIND_IGNORED : KIND_NOBITS;
    case 9: return KIND_REL;
    case 0x80000000u: return strcmp(name, "$iop") == 0 ? KIND_IOP : KIND_UNSUPPORTED;
    default: return KIND_UNSUPPORTED;
    }
}

const char* kindWord(int kind) {
    switch (kind) {
    case IO_KIND_REL: case IO_KIND_NRL: return "Relocate";
    case IO_KIND_ABS: return "Absolute";
    case IO_KIND_LIB: return "Library";
    default: return "Binary";
    }
}

// The mode name of 2220 and 300.
const char* modeName(uint32_t flags) {
    if (flags > 15) {
        switch (flags & 0xF0) {
        case 0x20: return "middle";
        case 0x40: return "advanced";
        case 0x80: return "maximum";
        default: return "normal";
        }
    }
    return flags == 0 ? "normal" : "advanced";
}
}  // namespace

const char* io_byteOrderName(uint8_t order) { return order == CM_LITTLE_ENDIAN ? "Little" : "Big"; }

IOLoadObject::IOLoadObject(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
    : m_model(model), m_programRelocations(program), m_debugRelocations(debug) {}

IOLoadObject::~IOLoadObject() { releaseBufferFile(); }

void IOLoadObject::setBufferFile(const char* path, uint64_t offset, int fd) {
    releaseBufferFile();
    m_bufferPath = path;
    m_bufferFileOffset = offset;
    m_bufferFd = fd;
}

void IOLoadObject::releaseBufferFile() {
    Plat_CloseFile(m_bufferFd);
    m_bufferFd = -1;
    m_bufferNumbered = false;
}

bool IOLoadObject::fail(uint32_t number, const char* a1, const char* a2, const char* a3) {
    CMMessage::instance().putMessage(number, a1, a2, a3);
    return false;
}

// An object whose header, tables or offsets contradict each other or the file's
// size is refused by name: a damaged input, not a fault of the linker.
bool IOLoadObject::damaged() { return fail(2200, m_displayName.c_str()); }

bool IOLoadObject::internal(const char* code, const char* text, unsigned long line) {
    CMMessage::instance().internalError(code, "IO/io_ldobj", line, text, m_displayName.c_str());
    return false;
}

uint32_t IOLoadObject::get2(uint64_t at) const { return cm_get2(m_image + at, m_order); }
uint32_t IOLoadObject::get4(uint64_t at) const { return cm_get4(m_image + at, m_order); }

void IOLoadObject::setImage(uint64_t offset, uint64_t size) {
    m_nCurrentModuleOffset = offset;
    m_image = m_buffer.data() + offset;
    m_imageSize = size;
}

int IOLoadObject::classify(const uint8_t* data, uint64_t size) {
    if (size >= OBElf32Header::SIZE && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F') {
        OBElf32Header h;
        h.read(data);
        if (h.m_machine == EM_WZ) h.m_flags &= 0xFF;  // WZ objects keep their model in the low byte
        if (OBElfHeader::isValidElfHeader(h)) return h.m_type == 1 ? IO_KIND_REL : IO_KIND_ABS;
    }
    if (size >= 20 && memcmp(data, "RAVL", 4) == 0) return IO_KIND_LIB;
    if (size >= 20 && data[0] == 0x7F && memcmp(data + 1, "REL", 3) == 0) return IO_KIND_NRL;
    return IO_KIND_OTHER;
}

bool IOLoadObject::readFile(const char* name) {
    CMString host;
    int fd = -1;
    if (m_readAhead && ioClose() && ioTakeName(name, host) && m_readAhead->take(host.c_str(), m_buffer, &fd)) {
        if (!m_buffer.empty() && m_buffer.size() <= 0xFFFFFFFFul) {
            setBufferFile(io_full_name, 0, fd);
            return true;
        }
        Plat_CloseFile(fd);
        return fail(3303, name);
    }
    if (!ioOpenWithSearch(name, "rb")) return false;
    long size = ioGetReadSize();
    if (size < 0) {
        ioClose();
        return fail(3300, name);
    }
    if (size == 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul) {
        ioClose();
        return fail(3303, name);
    }
    m_buffer.resize(static_cast<size_t>(size));
    uint32_t got = ioRead(m_buffer.data(), static_cast<uint32_t>(size));
    ioClose();
    if (got != static_cast<uint32_t>(size)) return fail(3303, name);
    setBufferFile(io_full_name, 0);
    return true;
}

int IOLoadObject::detectKind(const char* name) {
    if (!m_readStatus) {
        if (!readFile(name)) return IO_KIND_FAILED;
        m_size = m_buffer.size();
        m_readStatus = 1;
    }
    return classify(m_buffer.data(), m_size);
}

void IOLoadObject::dropBuffer() {
    releaseBufferFile();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_size = 0;
    m_readStatus = 0;
}

void IOLoadObject::stripDebugInfo() {
    m_model.m_symbols.removeDebugSymbols();
    m_model.m_debugSections.deleteAll();
    m_model.m_debugPieces.deleteAll();
    m_debugRelocations.clear();
}

bool IOLoadObject::loadObject(const char* name, int expected, int form, int process) {
    m_form = form;
    m_process = process;
    m_inputLibraryForLib = 0;
    io_file_type = static_cast<uint8_t>(expected);
    int kind = detectKind(name);
    m_readStatus = 0;  // the next entry reads its own file
    if (kind == IO_KIND_FAILED) return false;
    if (kind == expected && (kind == IO_KIND_REL || kind == IO_KIND_ABS || kind == IO_KIND_NRL)) {
        if (!ioAddReadFile()) return fail(1010, io_str_command.c_str(), name);
        setImage(0, m_size);
        m_libraryModule = 0;
        if (kind == IO_KIND_NRL) return loadContainer(name);
        saveObjects();
        if (!loadModule(name)) {
            restoreObjects();
            return false;
        }
        return true;
    }
    if (kind == IO_KIND_LIB) return fail(2120, name);
    if (kind == IO_KIND_OTHER) return fail(2200, name);
    CMString option;
    if (m_isStrip) option = getCommandByID(CD_CMD_STRIP)->getName();
    else if (m_isConvert) option = "converter";
    else option = CMString("form=") + cd_getFormName(form);
    return fail(2210, option.c_str(), name, kindWord(kind));
}

bool IOLoadObject::loadModule(const char* displayName) {
    m_displayName = displayName;
    if (m_imageSize < OBElf32Header::SIZE || memcmp(m_image, "\177ELF", 4) != 0)
        return damaged();
    m_ehElfHeader.read(m_image);
    m_order = m_ehElfHeader.byteOrder();
    if (m_ehElfHeader.m_machine == EM_WZ) m_ehElfHeader.m_flags &= 0xFF;
    if (!OBElfHeader::isValidElfHeader(m_ehElfHeader)) return fail(2200, displayName);
    OBElfHeader& link = m_model.m_elfHeader;
    uint32_t fileFlags = m_ehElfHeader.m_flags;
    // A member that the library search pulled in is not the user's choice: its
    // warnings stay unsaid.
    bool report = m_inputLibraryForLib || !m_libraryModule;
    uint32_t result = link.compareElfHeader(m_ehElfHeader, displayName, report ? 1 : 0);
    if (!report && (result == 2223 || result == 300 || result == 2220)) result = 0;
    switch (result) {
    case 3110:
        return fail(3110, OBElfHeader::getFamilyName(m_ehElfHeader.m_machine, fileFlags).c_str(), displayName);
    case 3111:
        return fail(3111, io_byteOrderName(m_order), displayName);
    case 2223:
        CMMessage::instance().putMessage(2223, OBElfHeader::getFamilyName(m_ehElfHeader.m_machine, fileFlags).c_str(),
                                         displayName, OBElfHeader::getFamilyName(link.m_machine, link.m_firstFlags).c_str());
        break;
    case 300: {
        bool middle = (fileFlags & 0xF0) == 0x20;
        CMMessage::instance().putMessage(300, middle ? "middle" : "advanced", displayName, middle ? "advanced" : "middle");
        break;
    }
    case 2220:
        CMMessage::instance().putMessage(2220, modeName(fileFlags), displayName);
        break;
    default:
        break;
    }
    link.setHeader(m_ehElfHeader);
    cm_setDefaultEndian(link.m_dataEncoding);
    OBObject::setRangeRule(link.m_machine, link.m_dataEncoding);

    const OBElf32Header& h = m_ehElfHeader;
    if (h.m_shnum == 0) return damaged();
    bool absoluteFile = h.m_type == 2;
    m_sectionTable.assign(h.m_shnum, OBLoadSection());

    const char* moduleName = m_libraryModule ? m_libraryModuleName.c_str() : displayName;
    if (m_containerSectionNames) moduleName = m_containerModuleName.c_str();
    OBModule* module = new (std::nothrow) OBModule(moduleName);
    if (!module) return fail(3320);
    module->setFileName(m_libraryModule ? m_libraryName.c_str() : displayName);
    if (m_libraryModule) module->m_libraryFileName = m_libraryName;
    module->m_moduleNumber = m_moduleNumber;
    module->m_fileType = static_cast<int8_t>(io_file_type);
    module->m_moduleType = absoluteFile ? MOD_ABS : MOD_REL;
    m_currentModule = m_model.m_modules.add(module);
    if (!m_currentModule) {
        delete module;
        return fail(3320);
    }

    if (absoluteFile) {
        if (h.m_phoff == 0 || h.m_phentsize != 32) return damaged();
        uint64_t size = 32ull * h.m_phnum;
        if (!inFile(h.m_phoff, size)) return damaged();
        if (size) {
            module->m_programHeaders = static_cast<uint8_t*>(malloc(size));
            if (!module->m_programHeaders) return fail(3320);
            memcpy(module->m_programHeaders, m_image + h.m_phoff, size);
            module->m_programHeaderSize = static_cast<uint32_t>(size);
        }
    }

    // The section-name table: its header, then its contents, both inside the file and
    // ending with a NUL, so that every name read from it is terminated.
    // A module of a container has no string tables of its own: its names are in
    // the container's shared tables, checked by the container reader.
    if (m_containerSectionNames) {
        m_sectionNamePointer = m_containerSectionNames;
        m_sectionNameSize = m_containerSectionNameSize;
    } else {
        uint64_t nameHeader = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(h.m_shstrndx) * kSectionHeaderSize;
        if (h.m_shstrndx == 0 || h.m_shstrndx >= h.m_shnum || !inFile(nameHeader, kSectionHeaderSize))
            return damaged();
        uint32_t nameOffset = get4(nameHeader + 16);
        m_sectionNameSize = get4(nameHeader + 20);
        if (m_sectionNameSize == 0 || !inFile(nameOffset, m_sectionNameSize) ||
            m_image[nameOffset + m_sectionNameSize - 1] != 0)
            return damaged();
        m_sectionNamePointer = m_image + nameOffset;
    }
    m_sectionNameBase = m_model.m_sectionNames.getTotalSize();
    if (m_model.m_sectionNames.addStringBlock(m_sectionNameSize, m_sectionNamePointer) != m_sectionNameSize)
        return fail(3320);

    CDCommand* debug = getCommandByID(CD_CMD_DEBUG);
    m_debugFlag = 1;
    if (!m_isStrip && !m_isConvert && debug->m_stored) m_debugFlag = debug->m_negated ? 0 : 1;
    if (m_form == CD_FORM_SECTREL) m_debugFlag = 0;

    CMPosition firstDebugPiece = m_model.m_debugPieces.m_pieces.getTailPosition();
    uint32_t firstDebugRelocation = m_debugRelocations.getCount();
    bool debugSections = false, abbrev = false;

    // The sections that relocations of the object edit: only the others can leave
    // their contents in the file until the output needs them.  Headers that pass 1
    // refuses are passed over here.
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        uint64_t at = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(i) * kSectionHeaderSize;
        if (!inFile(at, kSectionHeaderSize)) break;
        uint32_t type = get4(at + 4), target = get4(at + 28);
        if ((type == 4 || type == 9) && target < h.m_shnum) m_sectionTable[target].m_relocated = 1;
    }

    // Pass 1: sections.
    uint64_t symtab = 0, strtab = 0;
    uint32_t strtabIndex = 0;
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        if ((i & 0xFF) == 0) cm_pollInterrupt();
        uint64_t at = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(i) * kSectionHeaderSize;
        if (!inFile(at, kSectionHeaderSize)) return damaged();
        uint32_t name = get4(at), type = get4(at + 4), offset = get4(at + 16), size = get4(at + 20);
        if (name >= m_sectionNameSize) return damaged();
        if (type != 8 && !inFile(offset, size)) return damaged();
        const char* text = reinterpret_cast<const char*>(m_sectionNamePointer + name);
        uint32_t kind = sectionKind(type, text);
        OBLoadSection& entry = m_sectionTable[i];
        entry.m_nameOffset = name;
        entry.m_kind = static_cast<uint8_t>(kind == KIND_DEBUG ? 1 : (kind == KIND_PROGRAM || kind == KIND_NOBITS ? 0 : 10));
        if (kind == KIND_DEBUG) {
            debugSections = true;
            if (strcmp(text, ".debug_abbrev") == 0) abbrev = true;
        }
        if (kind == KIND_PROGRAM || kind == KIND_NOBITS || (kind == KIND_DEBUG && (m_isStrip || m_isConvert || m_debugFlag))) {
            if (!addSectionPiece(i, kind, at, absoluteFile)) return false;
        } else if (kind == KIND_SYMTAB) {
            symtab = at;
            if (m_containerSymbolNames) continue;
            uint32_t link2 = get4(at + 24);
            if (link2 == 0 || link2 >= h.m_shnum) return fail(2200, displayName);
            strtabIndex = link2;
            strtab = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(link2) * kSectionHeaderSize;
            if (!inFile(strtab, kSectionHeaderSize)) return damaged();
        } else if (kind == KIND_UNSUPPORTED) {
            CMMessage::instance().putMessage(1310, text, displayName);
        }
    }
    if (!checkOverlaps()) return false;

    // Pass 2: symbols.
    if (!symtab) return fail(2200, displayName);
    m_symbolNameBase = m_model.m_symbols.names() ? m_model.m_symbols.names()->getTotalSize() : 0;
    if (!readSymbols(symtab, strtab)) return false;

    // Pass 3: relocations, other string tables and the optimizer's sections.
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        uint64_t at = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(i) * kSectionHeaderSize;
        uint32_t type = get4(at + 4);
        const char* text = reinterpret_cast<const char*>(m_sectionNamePointer + get4(at));
        uint32_t kind = sectionKind(type, text);
        if (kind == KIND_RELA || kind == KIND_REL) {
            if (!readRelocations(at)) return false;
        } else if (kind == KIND_STRTAB && i != h.m_shstrndx && i != strtabIndex) {
            CMMessage::instance().putMessage(1310, text, displayName);
        } else if (kind == KIND_IOP && m_form != CD_FORM_SECTREL && m_form != CD_FORM_DOBJ) {
            if (!readIopSection(at)) return false;
        }
    }

    if (!m_isStrip && !m_isConvert && m_debugFlag && debugSections && !abbrev) {
        CMMessage::instance().putMessage(1311, displayName);
        dropDebugInformation(firstDebugPiece, firstDebugRelocation, module->m_firstSymbol);
    }
    // The modules of a container are looked up by symbol index once all are loaded.
    // Relocations kept on file are read back by symbol index too.
    if (!m_containerSymbolNames && !keepsRelocationsOnFile()) module->releaseSymbolIndexTable();
    cm_setDefaultEndian(link.m_dataEncoding);
    return true;
}

// The $iop section: one unit per object file that went into the module, each
//   u32 unit size, u32 name offset (in the module's symbol string table),
//   u16 optimize kind, u16 record count n, n records {u32 section-name offset,
//   u32 offset, u32 size}, then the optimization information,
// read while a whole unit header remains.  Records of sections that were not loaded
// describe nothing of the link and are left out.
bool IOLoadObject::readIopSection(uint64_t header) {
    uint64_t offset = get4(header + 16), size = get4(header + 20);
    uint64_t at = offset, end = offset + size;
    uint32_t nameSize = m_symbolNameSize;
    while (end - at >= 12) {
        cm_pollInterrupt();
        uint32_t unitSize = get4(at), name = get4(at + 4);
        uint32_t kind = get2(at + 8), count = get2(at + 10);
        uint64_t headerSize = 12ull * (count + 1);
        if (unitSize > end - at) return damaged();
        if (unitSize < headerSize) return damaged();
        if (name >= nameSize) return damaged();
        OBObjectFile* file = m_model.m_objectFiles.addObjectFile(m_symbolNameBase + name);
        if (!file) return false;
        file->m_module = m_currentModule;
        file->m_optimizeKind = static_cast<uint16_t>(kind);
        try {
            file->m_information.assign(m_image + at + headerSize, m_image + at + unitSize);
        } catch (const std::bad_alloc&) {
            return fail(3320);
        }
        if (!file->readMapInformation()) return damaged();
        for (uint32_t k = 0; k < count; ++k) {
            uint64_t record = at + 12ull * (k + 1);
            uint32_t section = get4(record), recordOffset = get4(record + 4), recordSize = get4(record + 8);
            CMPosition piece = nullptr;
            uint32_t i = 1;
            for (; i < m_sectionTable.size() && !piece; ++i)
                if (m_sectionTable[i].m_piece && m_sectionTable[i].m_nameOffset == section) piece = m_sectionTable[i].m_piece;
            if (!piece) continue;
            // A record describes part of a loaded section of code or data: one
            // of a debug section, or past its section's end, is the
            // information contradicting its object.
            const OBSectionSub* loaded = OBSectionSubList::at(piece);
            if (m_sectionTable[i - 1].m_kind != 0 || !loaded || recordOffset > loaded->m_size ||
                recordSize > loaded->m_size - recordOffset)
                return damaged();
            CMPosition p = file->setSectSub(piece, recordOffset, recordSize);
            if (!p) return false;
            static_cast<OBObjectSectionSub*>(p->m_data)->m_position = static_cast<uint32_t>(record + 4 - offset);
        }
        if (in_setIopAtLoadObject(m_model, file) != 0) return false;
        at += unitSize;
    }
    return true;
}

// Section contents must not overlap each other, the file header or the section
// header table: an object whose parts share bytes is corrupt.
bool IOLoadObject::checkOverlaps() {
    const OBElf32Header& h = m_ehElfHeader;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.emplace_back(0, OBElf32Header::SIZE);
    ranges.emplace_back(h.m_shoff, static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(h.m_shnum) * kSectionHeaderSize);
    for (uint32_t i = 1; i < h.m_shnum; ++i) {
        uint64_t at = static_cast<uint64_t>(h.m_shoff) + static_cast<uint64_t>(i) * kSectionHeaderSize;
        uint32_t type = get4(at + 4), offset = get4(at + 16), size = get4(at + 20);
        if (type == 8 || size == 0) continue;
        ranges.emplace_back(offset, static_cast<uint64_t>(offset) + size);
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return damaged();
    return true;
}

bool IOLoadObject::mixedOrderCode(uint32_t kind, const OBSectionInfo& info, bool absoluteFile) const {
    const OBElfHeader& link = m_model.m_elfHeader;
    if (link.m_machine != EM_WZ || link.m_dataEncoding != CM_BIG_ENDIAN) return false;
    if (m_form != CD_FORM_ABSOLUTE && m_form != CD_FORM_HEXADECIMAL && m_form != CD_FORM_STYPE &&
        m_form != CD_FORM_BINARY)
        return false;
    return kind == KIND_PROGRAM && !absoluteFile && !info.m_absolute && (info.m_attribute & 6) == 6;
}

// A boundary is a power of two (0 and 1 mean none) within the family's address
// space: any other value comes from a damaged object, and placing by it would
// push the following sections, and every image of them, gigabytes away.
bool IOLoadObject::alignmentFits(uint32_t align) const {
    if ((align & (align - 1)) != 0) return false;
    uint32_t highest = 0xFFFFFFFFu;
    const OBElfHeader& link = m_model.m_elfHeader;
    if (link.m_headerSet && !ob_getFieldSize(link, highest)) return false;
    return align == 0 || align - 1 <= highest;
}

bool IOLoadObject::addSectionPiece(uint32_t index, uint32_t kind, uint64_t header, bool absoluteFile) {
    OBSectionInfo info;
    info.m_name = m_sectionNameBase + get4(header);
    info.m_type = get4(header + 4);
    info.m_attribute = get4(header + 8);
    info.m_address = get4(header + 12);
    uint32_t offset = get4(header + 16);
    info.m_size = get4(header + 20);
    info.m_align = get4(header + 32);
    info.m_absolute = (absoluteFile || (info.m_attribute & 0x80000000u)) ? 1 : 0;
    if (!alignmentFits(info.m_align)) return fail(2200, m_displayName.c_str());
    return addSectionRecord(index, kind, info, m_image + offset, absoluteFile);
}

// With memory=low the contents of a piece above 12 bytes stay in the input file and
// are read when first needed; without it, those of kDeferredLeast bytes or more that
// no relocation edits, which only the output reads.  Only bytes that lie in the file
// as read can be.
bool IOLoadObject::deferContents(uint32_t index, const uint8_t* contents, uint32_t size) const {
    // The stripper writes its file anew in place: nothing is left to be read there.
    if (size <= 12 || m_isStrip || m_form == CD_FORM_LIBRARY || m_bufferPath.isEmpty() || m_buffer.empty())
        return false;
    const CDMemoryCommand* memory = cd_memoryCommand();
    bool low = memory && memory->m_level == 1;
    // Otherwise only code of a link that no relocation edits, and enough of it to
    // be worth the second read, stays in the file.
    if (!low && (m_isConvert || size < kDeferredLeast || m_sectionTable[index].m_relocated)) return false;
    const uint8_t* begin = m_buffer.data();
    if (contents < begin || static_cast<uint64_t>(contents - begin) + size > m_size) return false;
    return m_bufferFileOffset + static_cast<uint64_t>(contents - begin) + size <= 0xFFFFFFFFu;
}

bool IOLoadObject::keepsRelocationsOnFile() const {
    return m_programRelocations.isKeptOnFile() || m_debugRelocations.isKeptOnFile();
}

// Where bytes of the image lie in the file they were read from, for what is read
// back later (deferred code, relocations kept on file): false when they lie in no
// file as read, or past what a 32-bit offset reaches.
bool IOLoadObject::fileSpan(const uint8_t* at, uint32_t size, uint32_t& fileNumber, uint32_t& fileOffset) {
    // The stripper writes its file anew in place: nothing is left to be read there.
    if (m_isStrip || m_form == CD_FORM_LIBRARY || m_bufferPath.isEmpty() || m_buffer.empty()) return false;
    const uint8_t* begin = m_buffer.data();
    if (at < begin || static_cast<uint64_t>(at - begin) + size > m_size) return false;
    uint64_t offset = m_bufferFileOffset + static_cast<uint64_t>(at - begin);
    if (offset + size > 0xFFFFFFFFu) return false;
    if (!m_bufferNumbered) {
        m_bufferFileNumber = OBObjectEx::addFile(m_bufferPath.c_str(), m_bufferFd);
        m_bufferFd = -1;
        m_bufferNumbered = true;
    }
    fileNumber = m_bufferFileNumber;
    fileOffset = static_cast<uint32_t>(offset);
    return true;
}

bool IOLoadObject::addSectionRecord(uint32_t index, uint32_t kind, const OBSectionInfo& info, const uint8_t* contents,
                                    bool absoluteFile) {
    if (kind != KIND_PROGRAM && kind != KIND_DEBUG && kind != KIND_NOBITS)
        return internal("5074", "Illegal section type", __LINE__);
    const OBElfHeader& link = m_model.m_elfHeader;
    // Little-endian instructions of a big-endian WZ link are swapped in words: an
    // absolute code section must hold whole words.
    bool relocatable = m_form == CD_FORM_RELOCATE || m_form == CD_FORM_LIBRARY || m_form == CD_FORM_SECTREL ||
                       m_form == CD_FORM_DOBJ;
    if (link.m_machine == EM_WZ && link.m_dataEncoding == CM_BIG_ENDIAN && relocatable && kind == KIND_PROGRAM &&
        info.m_absolute && (info.m_attribute & 6) == 6 && info.m_size % 4 != 0) {
        const char* section = m_model.m_sectionNames.getStringPtr(info.m_name);
        return fail(3120, section ? section : "", m_displayName.c_str());
    }
    bool isDebug = kind == KIND_DEBUG;
    OBSectionSubList& pieces = isDebug ? m_model.m_debugPieces : m_model.m_pieces;
    OBSectionList& sections = isDebug ? m_model.m_debugSections : m_model.m_sections;
    CMPosition position = pieces.create(info);
    if (!position) return false;
    OBSectionSub* piece = OBSectionSubList::at(position);
    piece->m_module = m_currentModule;
    m_sectionTable[index].m_piece = position;
    if (kind != KIND_NOBITS) {
        uint8_t mode = m_order == CM_LITTLE_ENDIAN ? OBObject::ORDER_LITTLE : OBObject::ORDER_BIG;
        // In a big-endian WZ link that is to be loaded, the code of a relocatable
        // module keeps its little-endian instructions among big-endian data.
        bool mixedCode = mixedOrderCode(kind, info, absoluteFile);
        if (mixedCode) mode = OBObject::ORDER_MIX;
        uint32_t fileNumber = 0, at = 0;
        if (!mixedCode && deferContents(index, contents, info.m_size) &&
            fileSpan(contents, info.m_size, fileNumber, at)) {
            piece->m_object = new (std::nothrow) OBObjectEx(fileNumber, at, info.m_size, mode);
        } else {
            piece->m_object = new (std::nothrow) OBObject(contents, info.m_size, mode);
        }
        if (!piece->m_object) return fail(3320);
        if (mixedCode) piece->m_object->setEndianList(0, info.m_size, CM_LITTLE_ENDIAN);
    }
    const char* name = m_model.m_sectionNames.getStringPtr(info.m_name);
    CMPosition existing = sections.findListNoAster(name);
    if (!existing) {
        OBSectionInfo first = info;
        first.m_size = 0;
        first.m_type = 8;
        existing = sections.create(first, nullptr);
        if (!existing) return false;
        OBSection* s = OBSectionList::at(existing);
        s->m_align = info.m_align;
        s->m_attribute = info.m_attribute;
    }
    OBSection* section = OBSectionList::at(existing);
    // WZ and PQ sections take their attributes from their first piece with contents;
    // empty pieces merge without a word.
    bool quiet = false;
    if (link.m_machine == EM_WZ || link.m_machine == EM_PQ) {
        if (!info.m_absolute && info.m_size == 0) quiet = true;
        if (!quiet && section->m_size == 0 && !section->m_absolute) {
            section->m_align = info.m_align;
            section->m_attribute = info.m_attribute;
            quiet = true;
        }
    }
    if (!quiet && section->m_align != info.m_align) {
        if (!section->m_alignReported) CMMessage::instance().putMessage(1322, name);
        section->m_alignReported = 1;
        section->m_align = std::max(section->m_align, info.m_align);
    }
    if (!quiet && section->m_attribute != info.m_attribute) {
        if (!section->m_attributeReported) CMMessage::instance().putMessage(1323, name);
        section->m_attributeReported = 1;
        section->m_attribute |= info.m_attribute;
    }
    if (!section->addSize(info.m_size)) return fail(3100, name);
    if (info.m_type == 1) section->m_objectSize += info.m_size;
    if (info.m_absolute) section->m_absolute = 1;
    section->m_pieces.addTail(piece);
    piece->m_owner = section;
    // Reserved space (.bss, .RES) stays without file contents unless a piece with
    // contents joins it.
    section->m_type = section->m_objectSize != 0 ? 1 : 8;
    return true;
}

bool IOLoadObject::readSymbols(uint64_t symtab, uint64_t strtab) {
    uint32_t offset = get4(symtab + 16), size = get4(symtab + 20);
    const uint8_t* strings = m_containerSymbolNames;
    uint32_t stringSize = m_containerSymbolNameSize;
    if (!strings) {
        uint32_t stringOffset = get4(strtab + 16);
        stringSize = get4(strtab + 20);
        if (get4(strtab + 4) != 3 || !inFile(stringOffset, stringSize) ||
            (stringSize != 0 && m_image[stringOffset + stringSize - 1] != 0))
            return fail(2200, m_displayName.c_str());
        strings = m_image + stringOffset;
    }
    if (!inFile(offset, size)) return fail(2200, m_displayName.c_str());
    uint32_t count = size / 16;
    m_symbolNameSize = stringSize;
    uint8_t* entries = m_image + offset;
    // A name that starts outside the string table is a damaged object, not a
    // symbol without a name: it would be linked under the wrong name.
    for (uint32_t i = 0; i < count; ++i)
        if (cm_get4(entries + 16u * i, m_order) >= stringSize) return fail(2200, m_displayName.c_str());
    // So is a symbol of a binding or type the format does not have, one in a
    // section the object does not have (of the reserved indexes the format has
    // the absolute and the common one only), and a local symbol that is defined
    // nowhere or common: the later steps take every symbol as one of the
    // format's, and a common is given its room by name across the modules, which
    // a local name never joins, so a local common would reach the output and the
    // list unallocated.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + 16u * i;
        uint8_t binding = e[12] >> 4, type = e[12] & 0xF;
        uint16_t section = cm_get2(e + 14, m_order);
        bool knownType = type <= STT_FILE || type == STT_SECTIN_SIZE || type == STT_ENTRY_POINT ||
                         type == MORDASK_STT_BIT_SYMBOL;
        bool knownSection = section < m_sectionTable.size() || section == SHN_ABS || section == SHN_COMMON;
        bool undefinedLocal = i != 0 && binding == STB_LOCAL && section == SHN_UNDEF;
        bool commonLocal = binding == STB_LOCAL && section == SHN_COMMON;
        if (binding > STB_WEAK || !knownType || !knownSection || undefinedLocal || commonLocal)
            return fail(2200, m_displayName.c_str());
    }
    // The first entry-point symbol of the link is kept; a later one is reported
    // together with the first and becomes an ordinary symbol.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = entries + 16u * i;
        uint8_t info = e[12];
        if ((info & 0xF) == STT_ENTRY_POINT) {
            uint32_t n = cm_get4(e, m_order);
            const char* name = reinterpret_cast<const char*>(strings + n);
            if (!m_entryPointExist) {
                m_entryPointExist = 1;
                m_entrySymbol = name;
                m_entryFile = m_displayName;
            } else {
                if (!m_entryReported)
                    CMMessage::instance().putMessage(1321, m_entrySymbol.c_str(), m_entryFile.c_str());
                m_entryReported = 1;
                CMMessage::instance().putMessage(1321, name, m_displayName.c_str());
                uint8_t type = cm_get4(e + 8, m_order) == 0 ? STT_NOTYPE : STT_FUNC;
                e[12] = static_cast<uint8_t>((info & 0xF0) | type);
            }
        }
        if (m_inputLibraryForLib && (info >> 4) == STB_WEAK) e[12] = static_cast<uint8_t>((STB_GLOBAL << 4) | (e[12] & 0xF));
    }
    CDCommand* debug = getCommandByID(CD_CMD_DEBUG);
    uint16_t debugOff = debug->m_stored && debug->m_negated ? 1 : 0;
    CMPosition first = nullptr;
    OBModule* module = OBModuleList::at(m_currentModule);
    if (!m_model.m_symbols.createSymbolList(entries, count, m_order, strings, stringSize,
                                            m_sectionNamePointer, m_sectionNameSize, m_currentModule,
                                            m_sectionTable.data(), static_cast<uint32_t>(m_sectionTable.size()),
                                            debugOff, m_form == CD_FORM_SECTREL ? 1 : 0, first))
        return false;
    module->m_firstSymbol = first;
    module->m_symbolCount = count;
    return module->setSymbolIndexTable(first, count);
}

bool IOLoadObject::readRelocations(uint64_t header) {
    const char* name = reinterpret_cast<const char*>(m_sectionNamePointer + get4(header));
    uint32_t type = get4(header + 4), offset = get4(header + 16), size = get4(header + 20);
    uint32_t info = get4(header + 28), entrySize = get4(header + 36);
    int kind = type == 4 ? 2 : 3;
    if (entrySize == 0 || entrySize < (kind == 2 ? 12u : 8u))
        return damaged();
    uint32_t count = size / entrySize;
    if (count == 0) return true;
    bool debug = strstr(name, ".debug") != nullptr;
    if (debug && !m_debugFlag) return true;
    if (info == 0 || info >= m_sectionTable.size() || !m_sectionTable[info].m_piece)
        return damaged();
    OBRelocationList& list = debug ? m_debugRelocations : m_programRelocations;
    CMPosition target = m_sectionTable[info].m_piece;
    OBSectionSub* piece = OBSectionSubList::at(target);
    // A section without contents (NOBITS) has no field to relocate: a table
    // that names one has lost its section.
    if (!piece || !piece->m_object) return damaged();
    const OBModule& module = *OBModuleList::at(m_currentModule);
    uint32_t fileNumber = 0, fileOffset = 0;
    if (list.isKeptOnFile() && fileSpan(m_image + offset, entrySize * count, fileNumber, fileOffset))
        list.setNextTableSource(fileNumber, fileOffset);
    uint32_t status = list.makeRelocationTable(module, piece->m_object, target,
                                               m_image + offset, entrySize, count, m_order, kind,
                                               m_model.m_elfHeader.m_machine, m_model.m_elfHeader.m_flags);
    if (status == 3112) return fail(3112, m_displayName.c_str());
    if (status == 3320) return false;
    if (status != 0) return damaged();
    return true;
}

// An object with debug sections but no abbreviation table is linked without them.
void IOLoadObject::dropDebugInformation(CMPosition firstDebugPiece, uint32_t firstDebugRelocation, CMPosition firstSymbol) {
    m_debugRelocations.removeAfter(firstDebugRelocation);
    for (CMPosition p = firstSymbol; p; p = p->m_next) {
        OBSymbol* s = OBSymbolList::at(p);
        if (s->m_module != m_currentModule) break;
        if (s->m_sectionKind == 1) {
            s->m_piece = nullptr;
            s->m_status |= 1;
        }
    }
    m_model.m_debugPieces.removeAfter(firstDebugPiece, m_model.m_debugSections);
}

void IOLoadObject::saveObjects() {
    m_saved.m_module = m_model.m_modules.m_modules.getTailPosition();
    m_saved.m_piece = m_model.m_pieces.m_pieces.getTailPosition();
    m_saved.m_debugPiece = m_model.m_debugPieces.m_pieces.getTailPosition();
    m_saved.m_symbol = nullptr;
    m_saved.m_symbolNames = m_model.m_symbols.names() ? m_model.m_symbols.names()->getTotalSize() : 0;
    m_saved.m_relocations = m_programRelocations.getCount();
    m_saved.m_debugRelocations = m_debugRelocations.getCount();
    m_saved.m_sectionNames = m_model.m_sectionNames.getTotalSize();
    m_saved.m_objectFile = m_model.m_objectFiles.m_files.getTailPosition();
    m_saved.m_header = m_model.m_elfHeader;
    m_bSaved = 1;
}

void IOLoadObject::restoreObjects() {
    if (!m_bSaved) {
        internal("5077", "Not saved object situations", __LINE__);
        return;
    }
    // The symbols of the failed module follow the last symbol of the module before it.
    CMPosition lastSymbol = nullptr;
    if (const OBModule* before = OBModuleList::at(m_saved.m_module)) {
        lastSymbol = before->m_firstSymbol;
        for (uint32_t k = 1; lastSymbol && k < before->m_symbolCount; ++k) lastSymbol = lastSymbol->m_next;
        for (CMPosition p = m_saved.m_module; !lastSymbol && p; p = p->m_prev) {
            const OBModule* m = OBModuleList::at(p);
            lastSymbol = m->m_firstSymbol;
            for (uint32_t k = 1; lastSymbol && k < m->m_symbolCount; ++k) lastSymbol = lastSymbol->m_next;
        }
    }
    m_model.m_objectFiles.removeAfter(m_saved.m_objectFile);
    m_model.m_symbols.removeAfter(lastSymbol, m_saved.m_symbolNames);
    m_programRelocations.removeAfter(m_saved.m_relocations);
    m_debugRelocations.removeAfter(m_saved.m_debugRelocations);
    m_model.m_pieces.removeAfter(m_saved.m_piece, m_model.m_sections);
    m_model.m_debugPieces.removeAfter(m_saved.m_debugPiece, m_model.m_debugSections);
    m_model.m_modules.removeAfter(m_saved.m_module);
    m_model.m_sectionNames.truncate(m_saved.m_sectionNames);
    m_model.m_elfHeader = m_saved.m_header;
    cm_setDefaultEndian(m_model.m_elfHeader.m_headerSet ? m_model.m_elfHeader.m_dataEncoding : static_cast<uint8_t>(CM_BIG_ENDIAN));
    m_currentModule = nullptr;
}

void IOLoadObject::checkAbsoluteSectionOrNot(int form) {
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        OBSection* s = OBSectionList::at(p);
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
            if (!piece->m_absolute) continue;
            s->m_absolute = 1;
            if (form == CD_FORM_SECTREL || form == CD_FORM_DOBJ) {
                const OBModule* m = OBModuleList::at(piece->m_module);
                CMString option = CMString("form=") + cd_getFormName(form);
                CMMessage::instance().putMessage(2222, m_model.m_sectionNames.getStringPtr(s->m_name), option.c_str(),
                                                 m ? m->getDisplayName().c_str() : "");
            }
        }
    }
}

void IOLoadObject::dump() const {
    printf("IOLoadObject class object dump\n");
    printf("  m_bSaved = %u\n", m_bSaved);
    printf("  m_bIsConvert = %u\n", m_isConvert);
    printf("  m_bIsStrip = %u\n", m_isStrip);
    printf("  m_nDebugFlag = %u\n", m_debugFlag);
    printf("  m_bEntryPointExist = %u\n", m_entryPointExist);
    printf("  m_strMultentrFile = %s\n", m_entryFile.c_str());
    printf("  m_strMultentrSym = %s\n", m_entrySymbol.c_str());
    printf("  m_nModuleNumber = %u\n", m_moduleNumber);
    printf("  m_bInputLibraryForLib = %u\n", m_inputLibraryForLib);
    printf("  m_bReadStatus = %u\n", m_readStatus);
    printf("  m_nCurrentModuleOffset = 0x%08llx\n", static_cast<unsigned long long>(m_nCurrentModuleOffset));
    printf("  m_nCurrentModuleOffsetReal = 0x%08llx\n", static_cast<unsigned long long>(m_nCurrentModuleOffsetReal));
    printf("  input library modules = %u\n", static_cast<unsigned>(m_inputLibraryModules.size()));
    for (const auto& m : m_inputLibraryModules) printf("    %s(%s)\n", m.second.c_str(), m.first.c_str());
    printf("  file buffer size = %llu\n", static_cast<unsigned long long>(m_size));
}

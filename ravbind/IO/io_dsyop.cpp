// The dsy file of a dynamic object.  Names are compared and hashed without their
// "$DLL$" marker, but stored as the symbols carry them.  The file is laid out in
// memory (38-byte header, then the section, export, import and import-file
// blocks, each after the zero bytes that align it) and written whole under a
// temporary name, renamed when complete.
#include "IO/io_dsyop.h"
#include "CD/cd_access.h"

#include <cstring>
#include <ctime>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_export.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "IO/io_o_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "cmn/bytes.h"

namespace {
const uint32_t kHeaderSize = 38;

void internal(const char* code, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_dsyop", line, "Illegal parameter", function);
}

uint32_t padTo(uint32_t at, uint32_t unit) { return (unit - at % unit) % unit; }

// A block: the string table's file offset, its size + 4, the record count, the
// records, then the string table with its size in front.
void putBlock(std::vector<uint8_t>& out, uint32_t offset, uint32_t count, uint32_t recordSize,
              const std::vector<uint32_t>& fields, const IODsyOutput::Strings& strings) {
    uint32_t size = static_cast<uint32_t>(strings.m_bytes.size());
    Bytes_Append32BE(out, offset + 12 + count * recordSize);
    Bytes_Append32BE(out, size + 4);
    Bytes_Append32BE(out, count);
    for (uint32_t v : fields) Bytes_Append32BE(out, v);
    Bytes_Append32BE(out, size);
    out.insert(out.end(), strings.m_bytes.begin(), strings.m_bytes.end());
}
}  // namespace

IODsyOutput& io_dsyOutput() {
    static IODsyOutput output;
    return output;
}

uint32_t IODsyOutput::Strings::add(const char* text) {
    uint32_t at = static_cast<uint32_t>(m_bytes.size());
    m_bytes.insert(m_bytes.end(), text, text + strlen(text) + 1);
    return at;
}

void IODsyOutput::clear() {
    m_sectionNames.m_bytes.clear();
    m_exportNames.m_bytes.clear();
    m_importNames.m_bytes.clear();
    m_importFileNames.m_bytes.clear();
    m_sections.clear();
    m_exports.clear();
    m_imports.clear();
    m_importFiles.clear();
    for (int i = 0; i < 4; ++i) m_blockOffset[i] = m_padding[i] = 0;
}

uint32_t IODsyOutput::calcHash(const char* name) {
    if (!name) {
        internal("5126", __LINE__, "(IODsyOutput::calcHash)");
        return 0;
    }
    uint32_t h = 0;
    for (const char* p = name; *p; ++p) h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * 2;
    return h % 293;
}

int IODsyOutput::addSection(const char* name, uint32_t type, uint32_t attribute, uint32_t size, uint32_t alignment,
                            uint32_t ramSection) {
    if (!name) {
        internal("5120", __LINE__, "(IODsyOutput::addSection)");
        return -1;
    }
    uint32_t at = m_sectionNames.add(name);
    m_sections.push_back({at + 4, type, attribute, size, alignment, ramSection});
    return 0;
}

int IODsyOutput::addSymbol(std::vector<Symbol>& list, Strings& strings, const char* name, uint32_t index,
                           const char* nullCode, const char* emptyCode, const char* function) {
    if (!name) {
        internal(nullCode, __LINE__, function);
        return -1;
    }
    CMString stripped = cd_removeDllMarker(name);
    if (stripped.isEmpty()) {
        internal(emptyCode, __LINE__, function);
        return -1;
    }
    uint32_t at = strings.add(name);
    list.push_back({at + 4, calcHash(stripped.c_str()), 0, index});
    return 0;
}

int IODsyOutput::addExpSymbol(const char* name, uint32_t index) {
    return addSymbol(m_exports, m_exportNames, name, index, "5121", "5122", "(IODsyOutput::addExpSymbol)");
}

int IODsyOutput::addImpSymbol(const char* name, uint32_t index) {
    return addSymbol(m_imports, m_importNames, name, index, "5123", "5124", "(IODsyOutput::addImpSymbol)");
}

int IODsyOutput::addImpFile(const char* fileName) {
    if (!fileName) {
        internal("5125", __LINE__, "(IODsyOutput::addImpFile)");
        return -1;
    }
    CMString directory, base, extension;
    splitFileName(fileName, directory, base, extension);
    CMString name = base + extension;
    uint32_t at = m_importFileNames.add(name.c_str());
    m_importFiles.push_back({at + 4, calcHash(cd_removeDllMarker(name.c_str()).c_str())});
    return 0;
}

bool IODsyOutput::writeDsyFile(const OBLinkModel& model, const OBStartList& start, const IOSymbolTable& symbols) {
    CMMessage& msg = CMMessage::instance();
    // Sections, in placement order.  A ROM section that the rom option copies to RAM
    // carries the RAM section's number in its list.
    m_sections.clear();
    m_sectionNames.m_bytes.clear();
    std::vector<const OBSection*> ramOf;
    for (CMPosition g = start.m_groups.getHeadPosition(); g; g = g->m_next)
        for (CMPosition r = OBStartList::groupAt(g)->m_records.getHeadPosition(); r; r = r->m_next) {
            cm_pollInterrupt();
            const OBSection* s = OBStartManage::at(r)->m_section;
            if (!s) continue;
            const char* name = model.m_sectionNames.getStringPtr(s->m_name);
            uint32_t ram = s->m_romLink == 0xFFFFFFFEu ? s->m_ramLink : 0;
            if (addSection(name ? name : "", s->m_type, s->m_attribute, s->m_size, s->m_align, ram) != 0) return false;
            ramOf.push_back(ram ? OBSectionList::at(model.m_sections.m_sections.findIndex(ram - 1)) : nullptr);
        }
    if (getCommandByID(CD_CMD_ROM)->m_stored == 1)
        for (size_t i = 0; i < m_sections.size(); ++i) {
            if (m_sections[i].m_ramSection == 0) continue;
            m_sections[i].m_ramSection = 0;
            const char* wanted = ramOf[i] ? model.m_sectionNames.getStringPtr(ramOf[i]->m_name) : nullptr;
            for (size_t j = 0; wanted && j < m_sections.size(); ++j)
                if (strcmp(reinterpret_cast<const char*>(&m_sectionNames.m_bytes[m_sections[j].m_name - 4]), wanted) == 0) {
                    m_sections[i].m_ramSection = static_cast<uint32_t>(j + 1);
                    break;
                }
        }

    // Exports and imports, from the output's symbol table in file order.
    m_exports.clear();
    m_imports.clear();
    m_exportNames.m_bytes.clear();
    m_importNames.m_bytes.clear();
    CDExportCommand* exportCommand = cd_exportCommand();
    CDImportCommand* importCommand = cd_importCommand();
    OBString* names = model.m_symbols.names();
    uint32_t index = 0;
    for (int c = 0; c < IOSymbolTable::CHAINS; ++c)
        for (CMPosition p : symbols.m_chains[c]) {
            cm_pollInterrupt();
            const OBSymbol* s = OBSymbolList::at(p);
            uint32_t number = index++;
            if (!s || s->binding() != STB_GLOBAL) continue;
            const char* name = names ? names->getStringPtr(s->m_name) : nullptr;
            if (!name) continue;
            CMString plain = cd_removeDllMarker(name);
            if (s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON) {
                if (exportCommand->findSymbol(plain.c_str()) == 0 && addExpSymbol(name, number) != 0) return false;
            } else if (s->m_sectionIndex == SHN_UNDEF && !s->m_link) {
                CDImportItem* entry = nullptr;
                if (importCommand->findSymbol(plain.c_str(), entry) >= 0 && addImpSymbol(name, number) != 0) return false;
            }
        }

    // Layout: the header, then each block at a multiple of the address size.
    uint8_t elfClass = model.m_elfHeader.m_header.m_ident[4];
    uint32_t align = elfClass == 2 ? 8 : elfClass == 3 ? 2 : 4;
    uint32_t sizes[4] = {
        12 + 24 * static_cast<uint32_t>(m_sections.size()) + 4 + static_cast<uint32_t>(m_sectionNames.m_bytes.size()),
        16 * (static_cast<uint32_t>(m_exports.size()) + 1) + static_cast<uint32_t>(m_exportNames.m_bytes.size()),
        16 * (static_cast<uint32_t>(m_imports.size()) + 1) + static_cast<uint32_t>(m_importNames.m_bytes.size()),
        12 + 8 * static_cast<uint32_t>(m_importFiles.size()) + 4 + static_cast<uint32_t>(m_importFileNames.m_bytes.size())};
    uint32_t at = kHeaderSize;
    for (int i = 0; i < 4; ++i) {
        m_padding[i] = padTo(at, align);
        m_blockOffset[i] = at + m_padding[i];
        at = m_blockOffset[i] + sizes[i];
    }

    const char* first = cd_outputCommand()->getFirstFileName();
    if (!first) {
        msg.internalError("5570", "IO/io_dsyop", __LINE__, "NULL pointer", "writeDsyFile()");
        return false;
    }
    CMString fileName(first);
    splitPathName(fileName, "dsy");

    std::vector<uint8_t> out;
    out.reserve(at);
    out.push_back(0x7F);
    out.push_back('D');
    out.push_back('S');
    out.push_back('Y');
    out.push_back(1);
    out.insert(out.end(), 3, 0);
    char stamp[15];
    time_t now = cm_now();
    if (now == static_cast<time_t>(-1) || !cm_formatStamp(now, stamp)) strcpy(stamp, "00000000000000");
    out.insert(out.end(), stamp, stamp + 14);
    for (uint32_t offset : m_blockOffset) Bytes_Append32BE(out, offset);

    std::vector<uint32_t> fields;
    for (const Section& s : m_sections)
        fields.insert(fields.end(), {s.m_name, s.m_type, s.m_attribute, s.m_size, s.m_alignment, s.m_ramSection});
    out.insert(out.end(), m_padding[0], 0);
    putBlock(out, m_blockOffset[0], static_cast<uint32_t>(m_sections.size()), 24, fields, m_sectionNames);
    const std::vector<Symbol>* lists[2] = {&m_exports, &m_imports};
    const Strings* strings[2] = {&m_exportNames, &m_importNames};
    for (int b = 0; b < 2; ++b) {
        fields.clear();
        for (const Symbol& s : *lists[b]) fields.insert(fields.end(), {s.m_name, s.m_hash, s.m_zero, s.m_index});
        out.insert(out.end(), m_padding[1 + b], 0);
        putBlock(out, m_blockOffset[1 + b], static_cast<uint32_t>(lists[b]->size()), 16, fields, *strings[b]);
    }
    fields.clear();
    for (const File& f : m_importFiles) fields.insert(fields.end(), {f.m_name, f.m_hash});
    out.insert(out.end(), m_padding[3], 0);
    putBlock(out, m_blockOffset[3], static_cast<uint32_t>(m_importFiles.size()), 8, fields, m_importFileNames);
    return io_writeComplete(fileName.c_str(), out.data(), static_cast<uint32_t>(out.size()));
}

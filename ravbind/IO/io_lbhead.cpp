// Library headers and the library symbol index.
#include "IO/io_lbhead.h"

#include <cstdio>
#include <new>
#include <utility>
#include <cstring>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "LB/lb_libfile.h"

namespace {
// A header, directory or name block that does not fit the file is a damaged
// library, refused by name.
bool damaged(const char* name) {
    CMMessage::instance().putMessage(2201, name);
    return false;
}

uint8_t orderOf(uint8_t byte6) { return byte6 == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN; }
}  // namespace

uint64_t IOLibraryHeader::directorySize(const uint8_t* h) {
    uint8_t order = orderOf(h[6]);
    return static_cast<uint64_t>(cm_get4(h + 12, order)) + cm_get4(h + 16, order);
}

bool IOLibraryHeader::read(const uint8_t* bytes, uint64_t size, uint64_t fileSize, const char* name) {
    m_modules.clear();
    m_strings.clear();
    if (size < LB_HEADER_SIZE) return damaged(name);
    m_attribute = bytes[4];
    m_cpuKind = bytes[5];
    m_order = orderOf(bytes[6]);
    m_word = cm_get4(bytes + 4, CM_BIG_ENDIAN);
    m_count = cm_get4(bytes + 8, m_order);
    m_stringOffset = cm_get4(bytes + 12, m_order);
    m_stringSize = cm_get4(bytes + 16, m_order);
    uint64_t directoryEnd = LB_HEADER_SIZE + static_cast<uint64_t>(LB_ENTRY_SIZE) * m_count;
    if (directoryEnd > fileSize || directoryEnd > size)
        return damaged(name);
    uint64_t stringEnd = static_cast<uint64_t>(m_stringOffset) + m_stringSize;
    if (stringEnd > fileSize || stringEnd > size) return damaged(name);
    // The directory must describe the file as the librarian lays it out: a
    // name block or an image of one member is never taken for another's.
    if (!lb_directoryFitsFile(bytes, size, fileSize)) return damaged(name);
    m_strings.assign(bytes + m_stringOffset, bytes + stringEnd);
    // Every string read from the table ends inside it.
    m_strings.push_back('\0');
    m_modules.resize(m_count);
    for (uint32_t i = 0; i < m_count; ++i) {
        if ((i & 0xFF) == 0) cm_pollInterrupt();
        const uint8_t* e = bytes + LB_HEADER_SIZE + static_cast<uint64_t>(LB_ENTRY_SIZE) * i;
        IOLibraryModule& m = m_modules[i];
        m.m_nameOffset = cm_get4(e, m_order);
        m.m_nameSize = cm_get4(e + 4, m_order);
        m.m_imageOffset = cm_get4(e + 8, m_order);
        m.m_imageSize = cm_get4(e + 12, m_order);
        m.m_time = cm_get4(e + 16, m_order);
        if (static_cast<uint64_t>(m.m_nameOffset) + m.m_nameSize > m_stringSize || m.m_nameSize == 0)
            return damaged(name);
        // The name block must hold the module name with its NUL.
        const char* block = m_strings.data() + m.m_nameOffset;
        if (memchr(block, 0, m.m_nameSize) == nullptr)
            return damaged(name);
        m.m_moduleName = block;
    }
    return true;
}

const char* IOLibraryHeader::stringAt(uint32_t offset) const {
    return offset < m_stringSize ? m_strings.data() + offset : "";
}

const IOLibraryModule* IOLibraryHeader::getModuleInfo(const char* name) const {
    if (!name || m_strings.empty()) return nullptr;
    for (const IOLibraryModule& m : m_modules)
        if (strcmp(m.m_moduleName.c_str(), name) == 0) return &m;
    return nullptr;
}

IOLibraryModule* IOLibraryHeader::getModuleInfo(const char* name) {
    return const_cast<IOLibraryModule*>(static_cast<const IOLibraryHeader*>(this)->getModuleInfo(name));
}

void IOLibraryHeader::dump() const {
    printf("IOLibraryHeader : \"%s\" origin = %d\n", m_fileName.c_str(), m_origin);
    printf("  attribute = %u , cpu kind = 0x%02x , byte order = %u\n", m_attribute, m_cpuKind, m_order);
    printf("  module count = %u , string table offset = 0x%08x , size = 0x%08x\n", m_count, m_stringOffset,
           m_stringSize);
    for (const IOLibraryModule& m : m_modules)
        printf("  module %u \"%s\" : image offset = 0x%08x , size = 0x%08x%s%s\n", m.m_moduleNumber,
               m.m_moduleName.c_str(), m.m_imageOffset, m.m_imageSize, m.m_selected ? " selected" : "",
               m.m_loaded ? " loaded" : "");
}

void sortLibraryHeaders(std::vector<IOLibraryHeader*>& h) {
    size_t n = h.size();
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (h[a]->m_origin > h[b]->m_origin) std::swap(h[a], h[b]);
    for (size_t a = 0; a < n && h[a]->m_origin == 1; ++a)
        for (size_t b = a + 1; b < n && h[b]->m_origin == 1; ++b)
            if (h[a]->m_word < h[b]->m_word) std::swap(h[a], h[b]);
}

void IOLibrarySymbolIndex::clear() {
    for (auto& b : m_buckets) b.clear();
}

void IOLibrarySymbolIndex::reportDuplicate(Record& r) {
    const IOLibraryModule& m = r.m_header->m_modules[r.m_module];
    CMString where = r.m_header->m_fileName + "(" + m.m_moduleName + ")";
    CMMessage::instance().putMessage(1320, r.m_name, where.c_str());
    r.m_flags |= 1;
}

bool IOLibrarySymbolIndex::makeLibrarySymbolIndex(const std::vector<IOLibraryHeader*>& headers) {
    clear();
    for (IOLibraryHeader* header : headers) {
        for (uint32_t i = 0; i < header->m_modules.size(); ++i) {
            cm_pollInterrupt();
            const IOLibraryModule& m = header->m_modules[i];
            uint32_t at = m.m_nameOffset + static_cast<uint32_t>(m.m_moduleName.getLength()) + 1;
            uint32_t end = m.m_nameOffset + m.m_nameSize;
            while (at < end) {
                const char* name = header->m_strings.data() + at;
                uint32_t length = static_cast<uint32_t>(strlen(name));
                std::vector<Record>& bucket = m_buckets[libraryNameHash(name)];
                bool duplicate = false;
                for (Record& r : bucket) {
                    if (strcmp(r.m_name, name) != 0) continue;
                    if (!(r.m_flags & 1)) reportDuplicate(r);
                    duplicate = true;
                    break;
                }
                try {
                    bucket.push_back(Record{name, header, i, 0});
                } catch (const std::bad_alloc&) {
                    CMMessage::instance().putMessage(3320);
                    return false;
                }
                if (duplicate) reportDuplicate(bucket.back());
                at += length + 1;
            }
        }
    }
    return true;
}

bool IOLibrarySymbolIndex::findLibrarySymbol(const char* name, IOLibraryHeader*& header,
                                              IOLibraryModule*& module) const {
    if (!name) return false;
    for (const Record& r : m_buckets[libraryNameHash(name)]) {
        if (strcmp(r.m_name, name) != 0) continue;
        header = r.m_header;
        module = &r.m_header->m_modules[r.m_module];
        return true;
    }
    return false;
}

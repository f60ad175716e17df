// Library inputs of the object loader.  A library named on input with a list of
// modules is read whole and each named member is read from its place in the buffer;
// a member that the library search selected is read alone from its library file.
// Either way the member is an ordinary ELF image for the module reader: only the
// display name ("library(module)"), the module record's library name and the
// handling of its warnings tell it apart from an object file.
#include <cstdio>
#include <cstring>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_ldobj.h"
#include "LB/lb_libfile.h"
#include "OB/ob_link.h"

namespace {
// Supplies the kind word of message 2121. loadLibrary calls it only after ruling out a failed read
// and a real library, so neither of those reaches the default.
const char* kindWordForLibrary(int kind) {
    switch (kind) {
    case IO_KIND_REL: case IO_KIND_NRL: return "Relocate";
    case IO_KIND_ABS: return "Absolute";
    default: return "Binary";
    }
}
}  // namespace

// Returns 0 when the directory was read, 1 when the file is too short or lacks the "RAVL" mark,
// which is left to the caller without a message, and -1 on failure. The file is closed again on
// each path that opened it.
int IOLoadObject::readLibraryHeader(const char* name, IOLibraryHeader& header) {
    if (!ioOpenWithSearch(name, "rb")) return -1;
    header.m_fileName = name;
    // The path the search settled on is kept so that libraryModuleBytes can reopen the same file
    // later without searching again.
    header.m_fullPath = io_full_path;
    long size = ioGetSize();
    uint8_t first[LB_HEADER_SIZE];
    if (size < LB_HEADER_SIZE || ioRead(first, LB_HEADER_SIZE) != LB_HEADER_SIZE || memcmp(first, "RAVL", 4) != 0) {
        ioClose();
        return 1;
    }
    // Header, directory and string table; never the member images.
    uint64_t want = IOLibraryHeader::directorySize(first);
    // The entry count at offset 8 is read in the order byte 6 gives, with anything but little
    // taken as big. Widening before the multiplication keeps a huge count from wrapping to a small
    // directory.
    uint64_t directory = LB_HEADER_SIZE + static_cast<uint64_t>(LB_ENTRY_SIZE) *
                                              cm_get4(first + 8, first[6] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN);
    if (directory > want) want = directory;
    // A damaged count cannot ask for more memory than the file has bytes. Both limits are at least
    // LB_HEADER_SIZE, so the subtraction for the rest below cannot go negative.
    if (want > static_cast<uint64_t>(size)) want = static_cast<uint64_t>(size);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(want));
    } catch (const std::bad_alloc&) {
        ioClose();
        CMMessage::instance().putMessage(3320);
        return -1;
    }
    memcpy(bytes.data(), first, LB_HEADER_SIZE);
    uint32_t rest = static_cast<uint32_t>(want - LB_HEADER_SIZE);
    bool readOk = rest == 0 || ioRead(bytes.data() + LB_HEADER_SIZE, rest) == rest;
    ioClose();
    if (!readOk) {
        CMMessage::instance().putMessage(3303, name);
        return -1;
    }
    m_displayName = name;
    // The bytes held and the file's full size are passed separately because they differ here;
    // loadLibrary, which holds the whole file, passes the same size for both.
    return header.read(bytes.data(), want, static_cast<uint64_t>(size), name) ? 0 : -1;
}

// Points the module reader at a member: inside the library in the buffer, or read
// alone from the library file.
bool IOLoadObject::libraryModuleBytes(IOLibraryHeader& header, IOLibraryModule& module, bool whole) {
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and fails the
    // bounds checks instead of wrapping to 0x10.
    uint64_t end = static_cast<uint64_t>(module.m_imageOffset) + module.m_imageSize;
    if (whole) {
        if (end > m_size) return fail(2201, header.m_fileName.c_str());
        // The image is only a pointer into m_buffer, so the library must stay in the buffer until
        // its last named member is loaded.
        setImage(module.m_imageOffset, module.m_imageSize);
        m_nCurrentModuleOffsetReal = module.m_imageOffset;
        return true;
    }
    if (!ioOpen(header.m_fullPath.c_str(), "rb") && !ioOpenWithSearch(header.m_fileName.c_str(), "rb")) return false;
    long size = ioGetSize();
    if (size < 0 || end > static_cast<uint64_t>(size) || IOFile::ioSeek(static_cast<long>(module.m_imageOffset), 0) != static_cast<long>(module.m_imageOffset)) {
        ioClose();
        return fail(2201, header.m_fileName.c_str());
    }
    try {
        m_buffer.resize(module.m_imageSize);
    } catch (const std::bad_alloc&) {
        ioClose();
        return fail(3320);
    }
    // An empty member skips the read; loadLibraryModule then classifies it as no object and
    // refuses it with 2201.
    uint32_t got = module.m_imageSize ? ioRead(m_buffer.data(), module.m_imageSize) : 0;
    ioClose();
    if (got != module.m_imageSize) return fail(3303, header.m_fileName.c_str());
    m_size = module.m_imageSize;
    m_readStatus = 0;
    // The member's offset goes along so that contents read back later are found in the library
    // file: byte 0x40 of a member at 0x1000 lies at 0x1040.
    setBufferFile(io_full_name, module.m_imageOffset);
    setImage(0, m_size);
    m_nCurrentModuleOffsetReal = module.m_imageOffset;
    return true;
}

// Works on the image libraryModuleBytes has just set. A named member counts as the user's choice:
// loadModule reports its warnings and readSymbols turns its weak symbols into global ones.
bool IOLoadObject::loadLibraryModule(IOLibraryHeader& header, IOLibraryModule& module, bool named) {
    int kind = classify(m_image, m_imageSize);
    CMString display = header.m_fileName + "(" + module.m_moduleName + ")";
    if (kind != IO_KIND_REL && kind != IO_KIND_NRL) return fail(2201, header.m_fileName.c_str());
    io_file_type = IO_KIND_LIB;
    m_inputLibraryForLib = named ? 1 : 0;
    m_libraryModule = 1;
    m_libraryModuleName = module.m_moduleName;
    m_libraryName = header.m_fileName;
    bool ok;
    if (kind == IO_KIND_NRL) {
        ok = loadContainer(display.c_str());
    } else {
        // loadModule appends to the model before it can fail, so the state is saved first; after a
        // rollback the next member can still be loaded.
        saveObjects();
        ok = loadModule(display.c_str());
        if (!ok) restoreObjects();
    }
    // Cleared before the result is looked at, so a failed member does not leave its library naming
    // to the next input.
    m_libraryModule = 0;
    m_inputLibraryForLib = 0;
    if (!ok) return false;
    module.m_loaded = 1;
    if (named) {
        try {
            m_inputLibraryModules.emplace_back(module.m_moduleName, header.m_fileName);
        } catch (const std::bad_alloc&) {
            return fail(3320);
        }
    }
    return true;
}

// A fault of the library as a whole ends the call at once, while a fault of one member is
// reported, makes the result false and lets the remaining names be tried.
bool IOLoadObject::loadLibrary(const CDInputItem& item, int form, int process) {
    m_form = form;
    m_process = process;
    const char* name = item.m_name.c_str();
    io_file_type = IO_KIND_LIB;
    int kind = detectKind(name);
    m_readStatus = 0;
    if (kind == IO_KIND_FAILED) return false;
    if (kind != IO_KIND_LIB) return fail(2121, name, kindWordForLibrary(kind));
    if (!ioAddReadFile()) return fail(1010, io_str_command.c_str(), name);
    IOLibraryHeader header;
    header.m_fileName = name;
    m_displayName = name;
    if (!header.read(m_buffer.data(), m_size, m_size, name)) return false;
    OBElfHeader& link = m_model.m_elfHeader;
    if (link.m_headerSet && header.m_order != link.m_dataEncoding) return fail(3111, io_byteOrderName(header.m_order), name);
    const CDInputLib& modules = static_cast<const CDInputLib&>(item);
    bool all = true;
    for (CMPosition p = modules.m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const char* wanted = static_cast<const CDTextItem*>(p->m_data)->m_text.c_str();
        CMString both = CMString(name) + "(" + wanted + ")";
        IOLibraryModule* module = header.getModuleInfo(wanted);
        if (!module) {
            fail(2131, io_str_command.c_str(), both.c_str());
            all = false;
            continue;
        }
        // A name listed twice is loaded once and reported with 2141 the second time. The mark
        // lives in the local header, so it covers this input item only.
        if (module->m_loaded) {
            fail(2141, both.c_str(), io_str_command.c_str());
            all = false;
            continue;
        }
        if (!libraryModuleBytes(header, *module, true)) {
            all = false;
            continue;
        }
        ++m_moduleNumber;
        if (!loadLibraryModule(header, *module, true)) all = false;
    }
    return all;
}

// Library order and machine are checked from the header before a member is read, and a mismatch
// also ends the libraries after it. The selection mark is cleared first, so a later call passes
// over the library unless it is selected again.
bool IOLoadObject::loadSelectedLibraryModules(std::vector<IOLibraryHeader*>& headers, int form, int process) {
    m_form = form;
    m_process = process;
    OBElfHeader& link = m_model.m_elfHeader;
    bool all = true;
    for (IOLibraryHeader* header : headers) {
        cm_pollInterrupt();
        if (!header->m_selected) continue;
        header->m_selected = 0;
        const char* name = header->m_fileName.c_str();
        if (link.m_headerSet && header->m_order != link.m_dataEncoding) return fail(3111, io_byteOrderName(header->m_order), name);
        uint32_t machine = lb_getCpuKindMachine(header->m_cpuKind);
        if (link.m_headerSet && machine != link.m_machine) {
            CMString kind = getCpuKindName(header->m_cpuKind);
            // A cpu kind without a name is shown as two hex digits, so 10 appears as "0a".
            if (kind.isEmpty()) kind = CMString::format("%02x", header->m_cpuKind);
            return fail(3110, kind.c_str(), name);
        }
        for (IOLibraryModule& module : header->m_modules) {
            cm_pollInterrupt();
            if (!module.m_selected || module.m_loaded) continue;
            if (!libraryModuleBytes(*header, module, false)) {
                all = false;
                continue;
            }
            // The number comes from the module's own record here, where loadLibrary counts upward
            // instead.
            m_moduleNumber = module.m_moduleNumber;
            if (!loadLibraryModule(*header, module, false)) {
                all = false;
                // A member that cannot be loaded is not asked for again.
                module.m_loaded = 1;
            }
        }
    }
    return all;
}

// The librarian's run and its loading: the libraries of the library option and the
// inputs become one module list, in order.  Every library's directory is checked
// against the file before a member is taken from it, and every member must be a
// relocatable object of a processor kind, byte order and mode that go with the
// modules loaded before it.
#include "LB/lb_edit.h"
#include "CD/cd_access.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "platform/dir.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {
// Every byte other than the little-endian mark counts as big-endian, so an odd value in a header
// still yields one of the two orders.
uint8_t orderOf(uint8_t byte) { return byte == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN; }

// A kind without a name is shown as two hex digits, so that a message about an unknown processor
// still tells which value was found: 99 becomes "63".
std::string kindName(uint8_t kind) {
    const char* name = getCpuKindName(kind);
    if (*name) return name;
    char text[8];
    snprintf(text, sizeof text, "%02x", kind);
    return text;
}

// Returns false so that a caller can report and leave in one statement; in the functions that
// return int this becomes 0, their failure value.
bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "LB/lb_edit", line, text, function);
    return false;
}

std::string formText() {
    CDFormCommand* form = cd_formCommand();
    return std::string("form=") + cd_getFormName(form ? form->m_form : CD_FORM_LIBRARY);
}

// The module name of an object file: its name without directory and extension.
std::string baseName(const char* file) {
    CMString directory, base, extension;
    splitFileName(CMString(file), directory, base, extension);
    return base.c_str();
}

// The mode byte of a VNS/VNQ module: the older encodings 0 to 4 of the low nibble
// stand for the modes of the high nibble.
uint32_t normalMode(uint32_t flags) {
    // Only the low byte holds the mode. A value with a high nibble is already in the newer form
    // and passes unchanged; 1 becomes 0x41 and 3 becomes 0x44. The values 5 to 15 have no entry
    // and come back as they are, with a high nibble of 0.
    uint32_t low = flags & 0xFF;
    if ((low & 0xF0) != 0) return low;
    static const uint32_t modes[5] = {0x10, 0x41, 0x42, 0x44, 0x48};
    return low < 5 ? modes[low] : low;
}

// Expects a value from normalMode, since it looks at the high nibble alone: a raw flag of 2 would
// read as "normal", while its normal form 0x42 reads as "advanced".
const char* modeName(uint32_t mode) {
    switch (mode >> 4) {
    case 2: return "middle";
    case 4: return "advanced";
    case 8: return "maximum";
    default: return "normal";
    }
}
}  // namespace

// The name is appended to the work directory's path, so a separator or a dot name would make the
// path point somewhere else than a file in that directory. loadObject and moveToWorkFile must use
// this same test, or a duplicate would be looked for under a path that was not used.
bool lb_plainFileName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

LBEditLibrary::~LBEditLibrary() {
    // The work files go with their modules, the unfinished library with its file.
    m_outputFile.reset();
    // The modules have to go before the directory is removed, because a directory that still holds
    // work files cannot be removed.
    m_modules.clear();
    if (isOpen()) ioClose();
    if (m_tempDirectory.empty()) return;
    // m_tempDirectory ends in a slash, while the folder was registered without it; the slash is
    // cut so that both spellings match.
    std::string folder = m_tempDirectory.substr(0, m_tempDirectory.size() - 1);
    IOFile::unregisterTemporary(folder.c_str());
    if (Plat_RemoveDirectory(folder.c_str()) != 0) CMMessage::instance().putMessage(3314);
}

// Picks the parent from RAVB_TMP, else from the first output file's directory. With neither, the
// path is relative to the current directory. Returns 1 with m_tempDirectory and m_temporary set,
// or 0 after message 3310.
int LBEditLibrary::makeTempDirectory() {
    std::string directory;
    const char* tmp = Plat_GetEnv("RAVB_TMP");
    if (tmp && *tmp) {
        directory = tmp;
        if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    } else {
        // Beside the first output file.
        CDOutputCommand* output = cd_outputCommand();
        const char* first = output && output->m_stored ? output->getFirstFileName() : nullptr;
        if (first) {
            CMString folder, base, extension;
            splitFileName(IOFile::ioMakeFileName(first, ""), folder, base, extension);
            directory = folder.c_str();
        }
    }
    long pid = Plat_ProcessId();
    for (long k = 0; k < 5; ++k) {
        cm_pollInterrupt();
        char name[16];
        // Five neighbouring numbers are tried, so a directory left by another run does not stop
        // this one. Process 12345 tries LIBTMP_2345 to LIBTMP_2349; the modulo keeps the number to
        // four digits, and 9999 is followed by 0000.
        snprintf(name, sizeof name, "LIBTMP_%04ld", (pid + k) % 10000);
        std::string folder = directory + name;
        if (Plat_MakePrivateDirectory(io_hostPath(folder.c_str()).c_str()) == 0) {
            IOFile::registerTemporary(folder.c_str());
            m_tempDirectory = folder + "/";
            m_temporary = true;
            return 1;
        }
    }
    CMMessage::instance().putMessage(3310);
    return 0;
}

bool LBEditLibrary::moveToWorkFile(LBMonoModule& module) {
    std::string path;
    if (lb_plainFileName(module.m_moduleName)) {
        // loadObject builds the same path to see whether the name is taken, so the two must stay
        // alike.
        path = m_tempDirectory + module.m_moduleName;
    } else {
        // A name that cannot name a file gets a made-up one.
        char prefix[32];
        // The counter makes the prefix differ from module to module within a run.
        snprintf(prefix, sizeof prefix, "module%u.", ++m_workFiles);
        path = Plat_UniqueFile(m_tempDirectory.substr(0, m_tempDirectory.size() - 1), prefix, ".tmp");
        if (path.empty()) {
            CMMessage::instance().putMessage(3310);
            return false;
        }
    }
    return module.moveImageTo(path);
}

void LBEditLibrary::reportIllegalCpu(uint8_t kind, const char* text) {
    CMMessage::instance().putMessage(3110, kindName(kind).c_str(), text);
}

void LBEditLibrary::reportEncodeType(uint8_t order, const char* text) {
    CMMessage::instance().putMessage(3111, order == CM_LITTLE_ENDIAN ? "Little" : "Big", text);
}

void LBEditLibrary::reportInputFileType(int type, const char* optionText, const char* file) {
    const char* word = type == 0 ? "Relocate" : type == 1 ? "Absolute" : type == 2 ? "Library" : "Binary";
    CMMessage::instance().putMessage(2210, optionText, file, word);
}

// Returns 0 when the kind goes with those before it and -1 when it does not; the caller reports
// the refusal. m_collectedKind stays the first kind met, and later kinds are compared with that
// one.
int LBEditLibrary::mergeCpuKind(uint8_t kind, const char* text) {
    CMMessage& msg = CMMessage::instance();
    if (m_collectedKind == 0) {
        m_collectedKind = m_outputKind = kind;
        return 0;
    }
    if (kind == m_collectedKind) return 0;
    auto within = [](uint8_t k, uint8_t from, uint8_t to) { return k >= from && k <= to; };
    if (within(kind, 4, 5) && within(m_collectedKind, 4, 5)) {
        msg.putMessage(1330, kindName(kind).c_str(), text, kindName(m_collectedKind).c_str());
        // Kinds 4 and 5 may be mixed and the output becomes 5. A library of kind 4 followed by an
        // object of kind 5 leaves m_collectedKind at 4 and m_outputKind at 5, and a further module
        // of kind 4 does not lower it again.
        m_outputKind = 5;
        return 0;
    }
    if ((within(kind, 7, 9) && within(m_collectedKind, 7, 9)) ||
        (within(kind, 10, 12) && within(m_collectedKind, 10, 12))) {
        // Mixing within 7 to 9 or within 10 to 12 is reported but accepted, and m_outputKind keeps
        // the first kind.
        msg.putMessage(2223, kindName(kind).c_str(), text, kindName(m_collectedKind).c_str());
        return 0;
    }
    return -1;
}

int LBEditLibrary::getFileType() {
    // The sum is made in 64 bits, since a damaged entry's offset and size could wrap in 32 and
    // appear to lie inside the file. 255 stands for a type that could not be told.
    if (static_cast<uint64_t>(m_imageOffset) + m_imageSize > m_inputSize) return 255;
    // The type is told by the first 52 bytes at most.
    const uint8_t* bytes = inputAt(m_imageOffset, m_imageSize < 52 ? m_imageSize : 52);
    return bytes ? lb_getFileType(bytes, m_imageSize) : 255;
}

// Gives count bytes of the current input, from memory if they are there and otherwise, under
// memory=low, from the open file through m_window. A pointer into the window is good until the
// next read through it. Null means the range is outside the input or could not be read.
const uint8_t* LBEditLibrary::inputAt(uint64_t offset, uint32_t count) {
    if (offset + count <= m_input.size()) return m_input.data() + offset;
    if (!m_temporary || !isOpen() || offset + count > m_inputSize) return nullptr;
    try {
        m_window.resize(count);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    // The narrowing to long loses nothing: the range ends within m_inputSize, and readInputFile
    // accepts no file above 0x7FFFFFFF bytes.
    if (IOFile::ioSeek(static_cast<long>(offset), 0) != static_cast<long>(offset) ||
        ioRead(m_window.data(), count) != count) {
        CMMessage::instance().putMessage(3303, io_full_name.c_str());
        return nullptr;
    }
    return m_window.data();
}

// Makes the named file the current input and returns its size, 0 on failure. The former input's
// bytes are dropped first, and a file that memory=low kept open is closed, so nothing taken from
// inputAt may be held across this call.
uint32_t LBEditLibrary::readInputFile(const char* name, bool checkDuplicates) {
    CMMessage& msg = CMMessage::instance();
    m_input.clear();
    m_inputSize = 0;
    if (isOpen()) ioClose();
    if (!ioOpenWithSearch(name, "rb")) return 0;
    long size = ioGetSize();
    // An empty file is refused along with a failed size query, which leaves 0 free as the failure
    // value. The upper limit keeps the size within long and uint32_t.
    if (size <= 0 || size > 0x7FFFFFFFL) {
        ioClose();
        msg.putMessage(3303, name);
        return 0;
    }
    if (checkDuplicates && !ioAddReadFile()) {
        ioClose();
        msg.putMessage(1010, io_str_command.c_str(), name);
        return 0;
    }
    // memory=low reads only the head now and the members when they are loaded;
    // the file stays open until the next input.
    size_t head = m_temporary && size > 52 ? 52 : static_cast<size_t>(size);
    try {
        m_input.resize(head);
    } catch (const std::bad_alloc&) {
        ioClose();
        msg.putMessage(3320);
        return 0;
    }
    uint32_t got = ioRead(m_input.data(), static_cast<uint32_t>(head));
    // The early return leaves the file open for inputAt; m_input then holds 52 bytes at most while
    // m_inputSize is the whole file's size.
    if (m_temporary && got == head) {
        m_inputSize = static_cast<uint64_t>(size);
        return static_cast<uint32_t>(size);
    }
    ioClose();
    if (got != static_cast<uint32_t>(head)) {
        m_input.clear();
        msg.putMessage(3303, name);
        return 0;
    }
    m_inputSize = static_cast<uint64_t>(size);
    return static_cast<uint32_t>(size);
}

// A directory entry is 20 bytes: name offset at 0, name block size at 4, image offset at 8, image
// size at 12 and time at 16. Nothing is checked here, so checkLibraryHeader must have set m_order
// and checkDirectorySize must have accepted the directory before.
uint32_t LBEditLibrary::entryField(uint32_t i, uint32_t field) const {
    return cm_get4(m_input.data() + 20 + 20 * static_cast<size_t>(i) + field, m_order);
}

uint32_t LBEditLibrary::entryCount() const { return cm_get4(m_input.data() + 8, m_order); }

std::string LBEditLibrary::entryModuleName(uint32_t i) const {
    uint32_t strings = cm_get4(m_input.data() + 12, m_order);
    // The string ends at the first NUL of the name block, so it is the module name without the
    // symbol names that follow.
    return reinterpret_cast<const char*>(m_input.data()) + strings + entryField(i, 0);
}

bool LBEditLibrary::checkLibraryHeader(const char* name) {
    uint8_t order = orderOf(m_input[6]);
    // The first input of the run sets the byte order, and later libraries and objects have to
    // match it.
    if (m_order == 0) m_order = order;
    if (order != m_order) {
        reportEncodeType(order, name);
        return false;
    }
    cm_setDefaultEndian(order);
    if (mergeCpuKind(m_input[5], name) < 0) {
        reportIllegalCpu(m_input[5], name);
        return false;
    }
    return true;
}

// The header, the directory and the string table must describe the file as
// the writer lays it out (lb_directoryFitsFile); anything else is a damaged
// library, refused by name before a member is taken from it.
bool LBEditLibrary::checkDirectorySize(const char* name) {
    uint64_t size = m_inputSize;
    uint32_t count = entryCount();
    uint32_t stringSize = cm_get4(m_input.data() + 16, m_order);
    // Computed in 64 bits: a count of 0xFFFFFFFF would make 20 + 20 * count wrap to 0 in 32 bits
    // and pass the test below. Testing before the read also keeps a damaged count from asking for
    // more memory than the file has bytes.
    uint64_t head = 20 + 20 * static_cast<uint64_t>(count) + stringSize;
    if (head > size) {
        CMMessage::instance().putMessage(2201, name);
        return false;
    }
    // memory=low: the directory and the string table come into memory; the members
    // stay in the file.
    if (head > m_input.size()) {
        // This is reached under memory=low, since otherwise m_input already holds the whole file.
        // The bytes wanted go past m_input, so rest points into m_window and stays valid while the
        // insert below moves m_input.
        size_t have = m_input.size();
        const uint8_t* rest = inputAt(have, static_cast<uint32_t>(head - have));
        if (!rest) return false;
        try {
            m_input.insert(m_input.end(), rest, rest + (head - have));
        } catch (const std::bad_alloc&) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    }
    if (!lb_directoryFitsFile(m_input.data(), head, size)) {
        CMMessage::instance().putMessage(2201, name);
        return false;
    }
    return true;
}

// Loads entry i of the current library; both header checks must have passed. The entry's place
// goes into m_imageOffset and m_imageSize, from which getFileType and loadObject read the member.
int LBEditLibrary::loadMember(uint32_t i, const char* library) {
    CMMessage& msg = CMMessage::instance();
    m_currentModule = entryModuleName(i);
    m_imageOffset = entryField(i, 8);
    m_imageSize = entryField(i, 12);
    int type = getFileType();
    // The header's processor kind is its first member's.
    const uint8_t* image = type == 0 && i == 0 ? inputAt(m_imageOffset, 52) : nullptr;
    // image is set just for a first member in the present format. Its machine and flags, at 18 and
    // 36 of the ELF header, must give the kind stored in byte 5 of the library; a mismatch turns
    // the type into -1, which the next test refuses as a damaged library.
    if (image) {
        uint8_t order = orderOf(image[5]);
        uint32_t machine = cm_get2(image + 18, order), flags = cm_get4(image + 36, order);
        if (lb_getCpuKind(machine, machine == EM_WZ ? flags & 0xFF : flags) != m_input[5]) type = -1;
    }
    if (type != 0 && type != 4) {
        msg.putMessage(2201, library);
        return 0;
    }
    if (!loadObject(type == 4)) return 0;
    // The name block must be the one the member's own symbols give: the
    // linker finds members by it.
    LBMonoModule& module = *m_modules.back();
    module.m_time = entryField(i, 16);
    const uint32_t strings = cm_get4(m_input.data() + 12, m_order);
    const uint32_t nameSize = entryField(i, 4);
    // The sizes are compared first, so memcmp stays within both blocks. The directory's block lies
    // in m_input, which loadObject leaves alone even when it reads the member through m_window.
    if (module.m_nameBlock.size() != nameSize ||
        memcmp(module.m_nameBlock.data(), m_input.data() + strings + entryField(i, 0), nameSize) != 0) {
        // This destroys the object behind the reference module, so nothing may use that reference
        // after this line.
        m_modules.pop_back();
        msg.putMessage(2201, library);
        return 0;
    }
    return 1;
}

// Builds a module from the current image and appends it to m_modules. The caller must have set
// m_inputKind, m_currentModule, the image's place and the library or object names; on success the
// new module is m_modules.back(), where callers fill in its time. A 0 leaves the list as it was.
int LBEditLibrary::loadObject(bool olderFormat) {
    CMMessage& msg = CMMessage::instance();
    cm_pollInterrupt();
    bool member = m_inputKind == 2;
    std::string text = member ? m_libraryName + "(" + m_currentModule + ")" : m_objectName;
    // A member too short for its header is a damaged library.
    if (member && m_imageSize < 52) {
        msg.putMessage(2201, m_libraryName.c_str());
        return 0;
    }
    // May point into m_window, so no other inputAt call may come while image is in use.
    const uint8_t* image = inputAt(m_imageOffset, m_imageSize);
    if (!image) return 0;
    uint8_t order = orderOf(image[5]);
    if (m_order == 0) m_order = order;
    if (order != m_order) {
        reportEncodeType(order, text.c_str());
        return 0;
    }
    cm_setDefaultEndian(m_order);
    // The older format is not read through an ELF header, so it is taken as relocatable without
    // looking. In ELF, type 1 is relocatable and 2 is executable, which the message below calls
    // "Absolute".
    uint16_t type = olderFormat ? 1 : cm_get2(image + 16, order);
    if (type != 1) {
        if (member) msg.putMessage(2201, m_libraryName.c_str());
        else reportInputFileType(type == 2 ? 1 : 3, formText().c_str(), m_objectName.c_str());
        return 0;
    }
    std::unique_ptr<LBMonoModule> module(olderFormat ? static_cast<LBMonoModule*>(new (std::nothrow) LBMonoModuleRel)
                                                     : new (std::nothrow) LBMonoModuleElf);
    if (!module) {
        msg.putMessage(3320);
        return 0;
    }
    module->m_moduleName = m_currentModule;
    int result = module->setModuleData(image, m_imageSize);
    if (result != LBMonoModule::SET_OK) {
        // An object without a symbol table, of a processor the librarian does not
        // know or with damaged section headers is bad input, refused as the linker
        // refuses it: the object named, or the library a member came from.
        if (result >= 1 && result <= 3) {
            if (member) msg.putMessage(2201, m_libraryName.c_str());
            else msg.putMessage(2200, m_objectName.c_str());
        }
        return 0;
    }
    // The first module loaded gives the flags against which the modes of the later ones are
    // compared.
    if (!m_firstModule) {
        m_firstModule = 1;
        m_modeFlags = module->m_flags;
    }
    if (mergeCpuKind(module->m_cpuKind, text.c_str()) < 0) {
        reportIllegalCpu(module->m_cpuKind, text.c_str());
        return 0;
    }
    // The modes of VN modules must agree with the first module's.
    if (module->m_cpuKind == 4 || module->m_cpuKind == 5) {
        uint32_t mine = normalMode(module->m_flags), first = normalMode(m_modeFlags);
        // The high nibbles alone are compared, so 0x41 and 0x44 agree, both being "advanced".
        // Middle against advanced gets message 300, another difference 2220; in both cases the
        // module is still loaded.
        uint32_t a = mine >> 4, b = first >> 4;
        if ((a == 2 && b == 4) || (a == 4 && b == 2)) msg.putMessage(300, modeName(mine), text.c_str(), modeName(first));
        else if (a != b) msg.putMessage(2220, modeName(mine), text.c_str());
    } else if (module->m_cpuKind == 3) {
        // For kind 3 it matters only whether the flags are zero: zero is "normal", everything else
        // "advanced".
        if ((module->m_flags == 0) != (m_modeFlags == 0))
            msg.putMessage(2220, module->m_flags ? "advanced" : "normal", text.c_str());
    }
    module->m_libraryPath = m_libraryPath;
    module->m_libraryName = m_libraryName;
    module->m_objectPath = m_objectPath;
    module->m_objectName = m_objectName;
    if (m_temporary) {
        // A module name that already has a work file is a duplicate: the first
        // module of that name stays, and both are reported once.
        std::string taken = m_tempDirectory + module->m_moduleName;
        // Has to come before moveToWorkFile, which would use the same path. A module with a
        // made-up file name is not compared here.
        if (lb_plainFileName(module->m_moduleName) && Plat_FileExists(taken.c_str())) {
            for (const auto& other : m_modules) {
                if (other->m_workFile != taken) continue;
                if (!other->m_dupReported)
                    msg.putMessage(2301, other->m_moduleName.c_str(), other->sourceText().c_str());
                other->m_dupReported = 1;
            }
            msg.putMessage(2301, module->m_moduleName.c_str(), text.c_str());
            // The 0 counts as a failed input, so editLibrary ends before an output is written.
            return 0;
        }
        if (!moveToWorkFile(*module)) return 0;
    }
    try {
        m_modules.push_back(std::move(module));
    } catch (const std::bad_alloc&) {
        msg.putMessage(3320);
        return 0;
    }
    return 1;
}

// Reads the libraries of the library option and loads their members. A library or member that
// fails is noted in all and the loop goes on, so one run reports the faults of several inputs.
int LBEditLibrary::handleLibrary() {
    CDLibraryCommand* library = cd_libraryCommand();
    if (!library) return internal("6002", "Cannot access library command", __LINE__, "LBEditLibrary::editLibrary()");
    io_str_command = library->getName();
    bool all = true;
    uint32_t given = 0;
    for (CMPosition p = library->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        ++given;
        const char* name = static_cast<CDLibraryItem*>(p->m_data)->m_name.c_str();
        // Kind 2 makes loadObject treat the image as a library member, both in its messages and in
        // its size check.
        m_inputKind = 2;
        if (!readInputFile(name, false)) {
            all = false;
            continue;
        }
        m_libraryPath = io_full_path.c_str();
        m_libraryName = name;
        m_objectPath.clear();
        m_objectName.clear();
        // The first library that could be read names the result until editLibrary puts the output
        // option's file in its place.
        if (m_name.empty()) m_name = name;
        m_imageOffset = 0;
        m_imageSize = static_cast<uint32_t>(m_inputSize);
        if (getFileType() != 2) {
            CMMessage::instance().putMessage(2201, name);
            all = false;
            continue;
        }
        // The first library's attribute byte is kept for editLibrary, which carries it over when
        // the run changes nothing.
        if (!m_firstAttribute) m_firstAttribute = m_input[4];
        if (!checkLibraryHeader(name) || !checkDirectorySize(name)) {
            all = false;
            continue;
        }
        uint32_t count = entryCount();
        for (uint32_t i = 0; i < count; ++i)
            if (!loadMember(i, name)) all = false;
        ++m_libraryCount;
    }
    // Two or more libraries joined into one make a new library even without an input.
    if (given >= 2 && all) m_changed = 1;
    return all ? 1 : 0;
}

// Loads the members the input names from a library that handleInput has already read. Modules are
// appended in the order they are named, not in directory order.
int LBEditLibrary::loadLibrary(const CDInputItem& item) {
    CMMessage& msg = CMMessage::instance();
    const char* name = item.m_name.c_str();
    if (!checkLibraryHeader(name) || !checkDirectorySize(name)) return 0;
    m_libraryPath = io_full_path.c_str();
    m_libraryName = name;
    m_objectPath.clear();
    m_objectName.clear();
    uint32_t count = entryCount();
    // The cast holds because handleInput calls this for items of kind 2 alone.
    const CDInputLib& modules = static_cast<const CDInputLib&>(item);
    bool all = true;
    for (CMPosition p = modules.m_values.getHeadPosition(); p; p = p->m_next) {
        const char* wanted = static_cast<const CDTextItem*>(p->m_data)->m_text.c_str();
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            cm_pollInterrupt();
            if (entryModuleName(i) != wanted) continue;
            found = true;
            // There is no break after a match, so if several entries carry the wanted name, every
            // one of them is loaded.
            if (!loadMember(i, name)) all = false;
        }
        if (!found) {
            CMString text = CMString(name) + "(" + wanted + ")";
            msg.putMessage(2131, io_str_command.c_str(), text.c_str());
            all = false;
        }
    }
    return all ? 1 : 0;
}

// Reads the objects and library members given as inputs. Kinds 0 and 1 both mean an object file
// and are folded into 0; 2 is a library. What was declared is then checked against the type found
// in the file's bytes.
int LBEditLibrary::handleInput() {
    CMMessage& msg = CMMessage::instance();
    CDInputCommand* input = cd_inputCommand();
    if (!input) return internal("6003", "Cannot access input command", __LINE__, "LBEditLibrary::editLibrary()");
    io_str_command = input->getName();
    bool all = true;
    uint32_t items = 0;
    for (CMPosition p = input->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        ++items;
        const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
        if (!item) return internal("6024", "null input item", __LINE__, "LBEditLibrary::handleInput()");
        const char* name = item->m_name.c_str();
        int kind = item->m_kind == 1 ? 0 : item->m_kind;
        if (kind != 0 && kind != 2)
            return internal("6005", "specified illegal file type", __LINE__, "LBEditLibrary::handleInput()");
        m_inputKind = kind;
        uint32_t size = readInputFile(name, true);
        if (!size) {
            all = false;
            continue;
        }
        m_imageSize = size;
        m_imageOffset = 0;
        int type = getFileType();
        bool ok = false;
        if (kind == 0) {
            if (type == 0 || type == 4) {
                m_objectPath = io_full_path.c_str();
                m_objectName = name;
                // Left filled, these would make the object look as if it came from the library
                // read before it.
                m_libraryPath.clear();
                m_libraryName.clear();
                m_currentModule = baseName(name);
                ok = loadObject(type == 4) != 0;
                if (ok) {
                    // An object's time is its file's modification time, while a member keeps the
                    // time from its directory entry.
                    IOFileStatus status;
                    if (!ioGetStatus(status)) msg.putMessage(3300, name);
                    m_modules.back()->m_time = status.m_modifyTime;
                    ++m_inputCount;
                }
            } else if (type == 1 || type == 2) {
                reportInputFileType(type, formText().c_str(), name);
            } else {
                msg.putMessage(2200, name);
            }
        } else if (type == 2) {
            ok = loadLibrary(*item) != 0;
            ++m_inputCount;
        } else {
            msg.putMessage(2121, name, type == 1 ? "Absolute" : type == 255 ? "Binary" : "Relocate");
        }
        if (!ok) all = false;
    }
    // A run without inputs only lists or rewrites what the library option read.
    if (all && items) m_changed = 1;
    return all ? 1 : 0;
}

// Runs the librarian: load the libraries, then the inputs, apply the edit commands, write the
// output and list it. Returns 1 on success. The state of a former run is reset first, since the
// merge of kinds, byte order and modes starts from zero values.
int LBEditLibrary::editLibrary() {
    CMMessage& msg = CMMessage::instance();
    // Members that are rebuilt are linked in the main frame's link model.
    if (!CMMainFrame::instance())
        return internal("6000", "Cannot access main frame", __LINE__, "LBEditLibrary::editLibrary()");
    CDFormCommand* form = cd_formCommand();
    CDOutputCommand* output = cd_outputCommand();
    if (!form) return internal("6029", "Cannot access form command", __LINE__, "LBEditLibrary::editLibrary()");
    if (!output) return internal("6001", "Cannot access output command", __LINE__, "LBEditLibrary::editLibrary()");
    m_changed = m_inputCount = m_libraryCount = 0;
    m_firstAttribute = m_outputKind = m_collectedKind = m_order = 0;
    m_firstModule = 0;
    m_modeFlags = 0;
    m_stripped = 0;
    m_name.clear();
    // Attribute 1 is a system library, 2 a user library.
    m_attribute = form->m_form == CD_FORM_LIBRARY && form->m_libraryKind == 1 ? 1 : 2;

    CDMemoryCommand* memory = cd_memoryCommand();
    // The work directory must exist before the first module is loaded, because loadObject moves
    // images into it.
    if (memory && memory->m_level == 1 && !makeTempDirectory()) return 0;
    // A failure is remembered but does not stop the run yet, so the messages about the inputs and
    // edits appear as well.
    bool all = handleLibrary() != 0;
    io_str_command = output->getName();
    if (output->m_stored) {
        const char* first = output->getFirstFileName();
        if (first) {
            m_outputNamed = true;
            // Needs the library name that handleLibrary stored in m_name. Writing under another
            // name counts as a change even when the members are the same.
            if (output->m_appointment == 1 && m_name != first) m_changed = 1;
            m_name = first;
        }
    }
    if (!handleInput()) all = false;
    if (m_modules.empty()) {
        msg.putMessage(3000);
        return 0;
    }
    if (!handleEditCommands()) all = false;
    // An input or an edit that failed has left a member out or half edited: the
    // run ends in its error and every output stays as it was.
    if (!all) return 0;
    if (m_temporary) {
        // The images are in their work files by now, so the input file is no longer read. The
        // swaps give the buffers' memory back, which clear() would not do.
        if (isOpen() && !ioClose()) msg.putMessage(3301, io_full_name.c_str());
        std::vector<uint8_t>().swap(m_window);
        std::vector<uint8_t>().swap(m_input);
    }
    switch (form->m_form) {
    case CD_FORM_RELOCATE: m_extension = ".rel"; break;
    case CD_FORM_OBJECT: m_extension = ".obj"; break;
    case CD_FORM_LIBRARY: m_extension = ".lib"; break;
    default: return internal("6036", "Specified illegal form", __LINE__, "LBEditLibrary::editLibrary()");
    }
    io_str_command = output->getName();
    if (form->m_form == CD_FORM_LIBRARY) {
        if (!makeLibraryImage()) return 0;
        // With one library, no input, no edit and no new output name, m_changed is still 0 here
        // and the library keeps its own attribute byte instead of the form's. This must be settled
        // before writeLibraryFile.
        if (m_changed == 0) {
            if (m_libraryCount > 1 || m_inputCount > 0) m_changed = 1;
            else if (m_firstAttribute) m_attribute = m_firstAttribute;
        }
        if (!writeLibraryFile()) return 0;
    } else {
        // The other forms write the modules themselves and not a library; saveImages does not run
        // when restoreGlobals fails.
        if (!restoreGlobals() || !saveImages()) return 0;
    }
    // The listing comes last, so a run that could not write its output lists nothing.
    if (!handleShow()) return 0;
    return 1;
}

void LBEditLibrary::dumpModuleList() {
    printf("\nLBEditLibrary : LBMonoModule list count = %d\n", static_cast<int>(m_modules.size()));
    for (const auto& module : m_modules) {
        printf(" ==========\n");
        module->dump();
    }
}

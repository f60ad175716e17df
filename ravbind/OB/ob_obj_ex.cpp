// Deferred object code.  The files it is read from are numbered in one table.  A
// file whose descriptor the loader kept is read at the code's offset directly; any
// other is opened by name, on one read file that stays open between reads, so that
// reading many pieces of one input (the members of a library, say) opens it once.
#include <new>
#include <string>
#include <vector>

#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_obj.h"
#include "platform/fs.h"

namespace {
struct InputFile {
    std::string m_name;
    int m_fd = -1;
    // A file read again by name must still be the one that was loaded: an output of
    // the link written over it (or any other replacement) is not read as the input.
    Plat_FileIdentity m_identity;
    bool m_identified = false;
};

struct SharedRead {
    std::vector<InputFile> m_files;
    IOFile m_file;
    std::string m_name;  // of the file open on m_file, empty when none
};

SharedRead& shared() {
    static SharedRead read;
    return read;
}
}  // namespace

uint32_t OBObjectEx::addFile(const char* file, int fd) {
    std::vector<InputFile>& files = shared().m_files;
    InputFile input;
    input.m_fd = fd;
    if (fd < 0) {
        input.m_identified = Plat_FileIdentityOf(file, &input.m_identity);
        // The members of one library share its entry, as long as it is the same file.
        if (!files.empty()) {
            const InputFile& last = files.back();
            if (last.m_fd < 0 && last.m_name == (file ? file : "") && last.m_identified == input.m_identified &&
                last.m_identity == input.m_identity)
                return static_cast<uint32_t>(files.size() - 1);
        }
    }
    try {
        input.m_name = file ? file : "";
        files.push_back(std::move(input));
    } catch (const std::bad_alloc&) {
        // The code is then read by the name of the last file: never wrong for a
        // file without a descriptor of its own, which is the only one that can
        // meet this.
        Plat_CloseFile(fd);
        CMMessage::instance().putMessage(3320);
        return files.empty() ? 0 : static_cast<uint32_t>(files.size() - 1);
    }
    return static_cast<uint32_t>(files.size() - 1);
}

OBObjectEx::OBObjectEx(const char* file, uint32_t fileOffset, uint32_t size, uint8_t mode)
    : OBObjectEx(addFile(file, -1), fileOffset, size, mode) {}

OBObjectEx::OBObjectEx(uint32_t fileNumber, uint32_t fileOffset, uint32_t size, uint8_t mode)
    : OBObject(nullptr, 0, mode), m_fileNumber(fileNumber), m_fileOffset(fileOffset), m_size(size) {
    m_pending = 1;
    m_pendingSize = size;
}

const char* OBObjectEx::fileName() const { return fileNameOf(m_fileNumber); }

bool OBObjectEx::readFileBytes(uint32_t fileNumber, uint32_t fileOffset, uint8_t* to, uint32_t size) {
    SharedRead& read = shared();
    if (fileNumber >= read.m_files.size()) return false;
    InputFile& input = read.m_files[fileNumber];
    if (input.m_fd >= 0) return Plat_ReadAt(input.m_fd, to, size, fileOffset);
    if (!read.m_file.isOpen() || read.m_name != input.m_name) {
        read.m_file.ioClose();
        read.m_name.clear();
        Plat_FileIdentity now;
        if (input.m_identified && (!Plat_FileIdentityOf(input.m_name.c_str(), &now) || !(now == input.m_identity)))
            return false;
        if (!read.m_file.ioOpen(input.m_name.c_str(), "rb")) return false;
        read.m_name = input.m_name;
    }
    if (read.m_file.ioSeek(static_cast<long>(fileOffset), 0) != static_cast<long>(fileOffset) ||
        (size && read.m_file.ioRead(to, size) != size)) {
        read.m_file.ioClose();
        read.m_name.clear();
        return false;
    }
    return true;
}

const char* OBObjectEx::fileNameOf(uint32_t fileNumber) {
    const std::vector<InputFile>& files = shared().m_files;
    return fileNumber < files.size() ? files[fileNumber].m_name.c_str() : "";
}

uint32_t OBObjectEx::replaceOriginalObj() {
    if (!m_pending) return 0;
    uint8_t* to = nullptr;
    try {
        to = resizeBytes(m_size);
    } catch (const std::bad_alloc&) {
        return fail(3320);
    }
    if (!readFileBytes(m_fileNumber, m_fileOffset, to, m_size)) return fail(3303);
    m_pending = 0;
    m_changed = 0;
    return m_size;
}

// The code is left empty before the (fatal) message, so that nothing reads past
// what is in memory.
uint32_t OBObjectEx::fail(uint32_t message) {
    m_pending = 0;
    dropBytes();
    if (message == 3320) CMMessage::instance().putMessage(3320);
    else CMMessage::instance().putMessage(message, fileName());
    return 0;
}

// Bytes that relocation or any other edit changed cannot be read back from the
// input: those stay in memory.
void OBObjectEx::releaseAfterWrite() {
    if (m_pending || m_changed) return;
    dropBytes();
    m_pending = 1;
}

void OBObjectEx::closeSharedFile() {
    SharedRead& read = shared();
    for (InputFile& file : read.m_files) {
        Plat_CloseFile(file.m_fd);
        file.m_fd = -1;
    }
    read.m_file.ioClose();
    read.m_name.clear();
}

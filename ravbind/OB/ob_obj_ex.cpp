// Deferred object code of the low-memory setting.  One read file, kept open between
// reads, and one read buffer that only grows serve all deferred code of a link, so
// reading many pieces of one input opens it once.
#include <memory>
#include <new>

#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_obj.h"

namespace {
struct SharedRead {
    IOFile m_file;
    std::string m_name;  // of the file open on m_file, empty when none
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity = 0;
};

SharedRead& shared() {
    static SharedRead read;
    return read;
}
}  // namespace

OBObjectEx::OBObjectEx(const char* file, uint32_t fileOffset, uint32_t size, uint8_t mode)
    : OBObject(nullptr, 0, mode), m_file(file ? file : ""), m_fileOffset(fileOffset), m_size(size) {
    m_pending = 1;
    m_pendingSize = size;
}

uint32_t OBObjectEx::replaceOriginalObj() {
    if (!m_pending) return 0;
    SharedRead& read = shared();
    if (!read.m_file.isOpen() || read.m_name != m_file) {
        read.m_file.ioClose();
        read.m_name.clear();
        if (!read.m_file.ioOpen(m_file.c_str(), "rb")) return fail(3303);
        read.m_name = m_file;
    }
    if (read.m_capacity < m_size) {
        read.m_buffer.reset();
        read.m_capacity = 0;
        read.m_buffer.reset(new (std::nothrow) uint8_t[m_size]);
        if (!read.m_buffer) return fail(3320);
        read.m_capacity = m_size;
    }
    if (read.m_file.ioSeek(static_cast<long>(m_fileOffset), 0) != static_cast<long>(m_fileOffset) ||
        (m_size && read.m_file.ioRead(read.m_buffer.get(), m_size) != m_size)) {
        read.m_file.ioClose();
        read.m_name.clear();
        return fail(3303);
    }
    assignBytes(read.m_buffer.get(), m_size);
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
    else CMMessage::instance().putMessage(message, m_file.c_str());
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
    read.m_file.ioClose();
    read.m_name.clear();
    read.m_buffer.reset();
    read.m_capacity = 0;
}

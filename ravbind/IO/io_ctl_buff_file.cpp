// IOControlBufferFile: memory mode forwards to the IOBuffer, file mode to the file.
#include "IO/io_ctl_buff_file.h"

#include <new>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"

namespace {
const char kSource[] = "IO/io_ctl_buff_file";
void outOfRange(const char* function) {
    CMMessage::instance().internalError("5068", kSource, __LINE__, "Index out of range", function);
}
bool passes32(uint64_t offset, uint64_t count) { return offset + count > 0xFFFFFFFFull; }
}  // namespace

bool IOControlBufferFile::writeAt(uint32_t offset, const void* bytes, uint32_t count) {
    if (ioSeek(static_cast<long>(offset), 0) < 0) return false;
    if (count && !ioWrite(bytes, count)) return false;
    ioFlush();
    return true;
}

bool IOControlBufferFile::readAt(uint32_t index, uint8_t* out, uint32_t width) {
    if (ioSeek(static_cast<long>(index), 0) < 0) return false;
    size_t n = fread(out, 1, width, io_File);
    if (ferror(io_File)) { CMMessage::instance().putMessage(3303, io_full_name.c_str()); return false; }
    return n == width;
}

bool IOControlBufferFile::setData(const void* bytes, uint32_t count) {
    if (!m_fileMode) return m_memory.setData(bytes, count);
    if (!bytes) {
        CMMessage::instance().internalError("5000", kSource, __LINE__, "Null Pointer", "(IOControlBufferFile::setData)");
        return false;
    }
    if (!writeAt(0, bytes, count)) return false;
    m_fileSize = count;
    return true;
}

bool IOControlBufferFile::addData(const void* bytes, uint32_t count) {
    if (!m_fileMode) return m_memory.addData(bytes, count);
    if (!bytes) {
        CMMessage::instance().internalError("5000", kSource, __LINE__, "Null Pointer", "(IOControlBufferFile::setData)");
        return false;
    }
    if (passes32(m_fileSize, count)) { CMMessage::instance().putMessage(3320); return false; }
    if (!writeAt(m_fileSize, bytes, count)) return false;
    m_fileSize += count;
    return true;
}

uint8_t IOControlBufferFile::get1(uint32_t index) {
    if (!m_fileMode) return m_memory.get1(index);
    if (index >= m_fileSize) { outOfRange("(IOControlBufferFile::get1)"); return 0; }
    uint8_t b[1];
    return readAt(index, b, 1) ? b[0] : 0;
}

uint16_t IOControlBufferFile::get2(uint32_t index) {
    if (!m_fileMode) return m_memory.get2(index);
    if (static_cast<uint64_t>(index) + 2 > m_fileSize) { outOfRange("(IOControlBufferFile::get2)"); return 0; }
    uint8_t b[2];
    return readAt(index, b, 2) ? cm_get2WithDefaultEndian(b) : 0;
}

uint32_t IOControlBufferFile::get4(uint32_t index) {
    if (!m_fileMode) return m_memory.get4(index);
    if (static_cast<uint64_t>(index) + 4 > m_fileSize) { outOfRange("(IOControlBufferFile::get4)"); return 0; }
    uint8_t b[4];
    return readAt(index, b, 4) ? cm_get4WithDefaultEndian(b) : 0;
}

bool IOControlBufferFile::set1(uint32_t index, uint8_t value) {
    if (!m_fileMode) return m_memory.set1(index, value);
    if (index >= m_fileSize) { outOfRange("(:IOControlBufferFile::set1)"); return false; }
    return writeAt(index, &value, 1);
}

bool IOControlBufferFile::set4(uint32_t index, uint32_t value) {
    if (!m_fileMode) return m_memory.set4(index, value);
    if (static_cast<uint64_t>(index) + 4 > m_fileSize) { outOfRange("(:IOControlBufferFile::set4)"); return false; }
    uint8_t b[4];
    cm_set4WithDefaultEndian(b, value);
    return writeAt(index, b, 4);
}

bool IOControlBufferFile::writeData(uint32_t offset, uint32_t count, const void* bytes) {
    if (!m_fileMode) {
        if (passes32(offset, count)) { CMMessage::instance().putMessage(3320); return false; }
        uint32_t end = offset + count;
        if (end > m_memory.getSize()) m_memory.growFor(end - 1);
        if (count) memcpy(m_memory.getData() + offset, bytes, count);
        return true;
    }
    if (passes32(offset, count)) { CMMessage::instance().putMessage(3320); return false; }
    if (!writeAt(offset, bytes, count)) return false;
    if (offset + count > m_fileSize) m_fileSize = offset + count;
    return true;
}

uint32_t IOControlBufferFile::readBytes(void* bytes, uint32_t count) {
    uint32_t n = ioRead(bytes, count);
    if (io_File && ferror(io_File)) { CMMessage::instance().putMessage(3303, io_full_name.c_str()); return 0; }
    return n;
}

bool IOControlBufferFile::readData(uint32_t destOffset, uint32_t srcOffset, uint32_t count,
                                   IOControlBufferFile& source) {
    m_lastChunkCount = 0;
    if (m_fileMode) {
        if (passes32(destOffset, count)) { CMMessage::instance().putMessage(3320); return false; }
        if (destOffset + count > m_fileSize) m_fileSize = destOffset + count;
    }
    if (m_fileMode && source.m_fileMode) {
        uint8_t chunk[512];
        uint32_t done = 0;
        while (done < count) {
            cm_pollInterrupt();
            uint32_t n = count - done < 512 ? count - done : 512;
            uint64_t from = static_cast<uint64_t>(srcOffset) + done;
            if (from > 0x7FFFFFFFull) { outOfRange("(:IOControlBufferFile::readData)"); return false; }
            if (source.ioSeek(static_cast<long>(from), 0) < 0) return false;
            size_t got = fread(chunk, 1, n, source.io_File);
            if (ferror(source.io_File)) {
                CMMessage::instance().putMessage(3303, source.io_full_name.c_str());
                return false;
            }
            if (got == 0) return false;
            uint64_t to = static_cast<uint64_t>(destOffset) + done;
            if (passes32(to, got)) { CMMessage::instance().putMessage(3320); return false; }
            if (!writeAt(static_cast<uint32_t>(to), chunk, static_cast<uint32_t>(got))) return false;
            ++m_lastChunkCount;
            done += static_cast<uint32_t>(got);
            if (to + got > m_fileSize) m_fileSize = static_cast<uint32_t>(to + got);
        }
        return true;
    }
    uint8_t* block = static_cast<uint8_t*>(malloc(count ? count : 1));
    if (!block) { CMMessage::instance().putMessage(3320); return false; }
    if (source.m_fileMode) {
        if (srcOffset > 0x7FFFFFFFu) { free(block); outOfRange("(:IOControlBufferFile::readData)"); return false; }
        if (source.ioSeek(static_cast<long>(srcOffset), 0) < 0) { free(block); return false; }
        if (count && source.readBytes(block, count) == 0) { free(block); return false; }
    } else {
        uint64_t end = static_cast<uint64_t>(srcOffset) + count;
        if (end > 0xFFFFFFFFull) { free(block); CMMessage::instance().putMessage(3320); return false; }
        if (end > source.m_memory.getSize()) source.m_memory.growFor(static_cast<uint32_t>(end - 1));
        if (count) memcpy(block, source.m_memory.getData() + srcOffset, count);
    }
    ++m_lastChunkCount;
    bool ok = writeData(destOffset, count, block);
    free(block);
    return ok;
}

bool IOControlBufferFile::checkFile() {
    if (!m_fileMode) return false;
    if (!IOFile::ioOpen(m_fileName.c_str(), "r")) return false;
    ioClose();
    return true;
}

bool IOControlBufferFile::renameFile(const char* newName) {
    ioClose();
    if (rename(io_hostPath(m_fileName.c_str()).c_str(), io_hostPath(newName).c_str()) != 0) {
        CMMessage::instance().putMessage(3302, newName);
        return false;
    }
    m_workFile = 0;
    return true;
}

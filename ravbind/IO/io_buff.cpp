// IOBuffer and IOWriteTarget.
#include "IO/io_buff.h"

#include <new>
#include <initializer_list>
#include <cstring>

#include "CM/cm_endian.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

namespace {
void outOfRange(const char* code, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_buff", __LINE__, "Index out of range", function);
}
bool fits(uint32_t index, uint32_t width, uint32_t size) {
    return static_cast<uint64_t>(index) + width <= size;
}
}  // namespace

bool IOBuffer::setData(const void* bytes, uint32_t count) {
    if (!bytes) {
        CMMessage::instance().internalError("5000", "IO/io_buff", __LINE__, "Null Pointer", "(IOBuffer::setData)");
        return false;
    }
    if (m_size < count) setSize(count);
    if (count) memcpy(m_data, bytes, count);
    return true;
}

bool IOBuffer::addData(const void* bytes, uint32_t count) {
    if (!bytes) {
        CMMessage::instance().internalError("5001", "IO/io_buff", __LINE__, "Null Pointer", "(IOBuffer::addData)");
        return false;
    }
    uint64_t end = static_cast<uint64_t>(m_used) + count;
    if (end > 0xFFFFFFFFull) throw CMBlockErr(3320);
    if (m_size < end) setSize(static_cast<uint32_t>(end));
    if (count) memcpy(m_data + m_used, bytes, count);
    m_used += count;
    return true;
}

uint8_t IOBuffer::get1(uint32_t index) {
    if (!fits(index, 1, m_size)) { outOfRange("5065", "(IOBuffer::get1)"); return 0; }
    return m_data[index];
}
uint16_t IOBuffer::get2(uint32_t index) {
    if (!fits(index, 2, m_size)) { outOfRange("5067", "(IOBuffer::get2)"); return 0; }
    return cm_get2WithDefaultEndian(m_data + index);
}
uint32_t IOBuffer::get4(uint32_t index) {
    if (!fits(index, 4, m_size)) { outOfRange("5069", "(IOBuffer::get4)"); return 0; }
    return cm_get4WithDefaultEndian(m_data + index);
}
bool IOBuffer::set1(uint32_t index, uint8_t value) {
    if (!fits(index, 1, m_size)) { outOfRange("5066", "(IOBuffer::set1)"); return false; }
    m_data[index] = value;
    return true;
}
bool IOBuffer::set2(uint32_t index, uint16_t value) {
    if (!fits(index, 2, m_size)) { outOfRange("5068", "(IOBuffer::set2)"); return false; }
    return cm_set2WithDefaultEndian(m_data + index, value) == 1;
}
bool IOBuffer::set4(uint32_t index, uint32_t value) {
    if (!fits(index, 4, m_size)) { outOfRange("5070", "(IOBuffer::set4)"); return false; }
    return cm_set4WithDefaultEndian(m_data + index, value) == 1;
}

uint8_t* IOBuffer::getPtr(uint32_t index) {
    if (index >= m_size) growFor(index);
    return m_data + index;
}

bool IOWriteTarget::write(const void* bytes, uint32_t count) {
    if (!m_file) return m_buffer ? m_buffer->addData(bytes, count) : false;
    if (m_file->ioWrite(bytes, count)) return true;
    CMMessage::instance().putMessage(3302, m_file->io_full_name.c_str());
    return false;
}

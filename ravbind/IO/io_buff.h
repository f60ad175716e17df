// Byte buffers between the linker's tables and its files.  IOBuffer is a growable
// byte array with a write position whose accessors use the default byte order in
// force; IOWriteTarget lets a writer emit bytes without knowing whether they go to
// a buffer or straight to a file; IOControlBufferFile is an IOBuffer that can live
// in a work file instead (option memory=low).
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class IOFile;

class IOBuffer : public CMByteArray {
public:
    IOBuffer() {}
    bool setData(const void* bytes, uint32_t count);
    bool addData(const void* bytes, uint32_t count);
    uint8_t get1(uint32_t index);
    uint16_t get2(uint32_t index);
    uint32_t get4(uint32_t index);
    bool set1(uint32_t index, uint8_t value);
    bool set2(uint32_t index, uint16_t value);
    bool set4(uint32_t index, uint32_t value);
    uint8_t* getPtr(uint32_t index);
    // Grows by the index rule until index fits.
    void growFor(uint32_t index) { growToIndex(index + 1); }

    uint32_t m_used = 0;
};

class IOWriteTarget {
public:
    IOWriteTarget(IOBuffer* buffer, IOFile* file) : m_buffer(buffer), m_file(file) {}
    bool write(const void* bytes, uint32_t count);
    IOBuffer* m_buffer;
    IOFile* m_file;
};

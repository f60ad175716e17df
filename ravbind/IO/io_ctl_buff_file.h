// IOControlBufferFile: an IOBuffer that can instead live in a work file on disk.
// The librarian holds library images in it: in memory normally, in a file when
// memory=low asks the linker to save memory; every access then becomes a seek and
// a read or write, and every write is flushed so a later read sees it.
#pragma once
#include <cstdint>

#include "IO/io_buff.h"
#include "IO/io_file.h"

class IOControlBufferFile : public IOFileWithErrorHandler {
public:
    IOControlBufferFile() {}
    bool setData(const void* bytes, uint32_t count);
    bool addData(const void* bytes, uint32_t count);
    uint8_t get1(uint32_t index);
    uint16_t get2(uint32_t index);
    uint32_t get4(uint32_t index);
    bool set1(uint32_t index, uint8_t value);
    bool set4(uint32_t index, uint32_t value);
    bool writeData(uint32_t offset, uint32_t count, const void* bytes);
    uint32_t readBytes(void* bytes, uint32_t count);
    bool readData(uint32_t destOffset, uint32_t srcOffset, uint32_t count, IOControlBufferFile& source);
    bool checkFile();
    bool renameFile(const char* newName);

    IOBuffer m_memory;
    uint16_t m_fileMode = 0;
    CMString m_fileName;
    uint32_t m_fileSize = 0;
    uint16_t m_workFile = 0;
    // Number of chunk writes of the last file-to-file copy (for the tests).
    uint32_t m_lastChunkCount = 0;

private:
    bool readAt(uint32_t index, uint8_t* out, uint32_t width);
    bool writeAt(uint32_t offset, const void* bytes, uint32_t count);
};

/*
 * The two file-reading routines of the address map: 32-bit big-endian words
 * and raw bytes, each bounds-checked against the file's size so that a damaged
 * or foreign map never makes the reader run past its end.
 */
#include "BackMain/KXC_map_reader.h"

#include <cstdlib>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"

namespace {
[[noreturn]] void read_failed(int line)
{
    LogicalError(__FILE__, line, 1, "ファイルから入力出来ません。", nullptr);
}
} // namespace

bool MapReader::open(const char* file_name)
{
    file = std::fopen(file_name, "rb");
    if (!file)
        return false;
    if (std::fseek(file, 0, SEEK_END) != 0)
        read_failed(__LINE__);
    const long end = std::ftell(file);
    if (end < 0)
        LogicalError(__FILE__, __LINE__, 1, "ファイルシークミス", nullptr);
    size = (uint64_t)end;
    seek(0);
    return true;
}

void MapReader::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

uint64_t MapReader::tell()
{
    const long p = std::ftell(file);
    if (p < 0)
        LogicalError(__FILE__, __LINE__, 1, "ファイルシークミス", nullptr);
    return (uint64_t)p;
}

void MapReader::seek(uint64_t offset)
{
    if (offset > size || std::fseek(file, (long)offset, SEEK_SET) != 0) {
        KX_IssueMessage(3303, nullptr);
        std::exit(9);
    }
}

void MapReader::need(uint64_t bytes)
{
    if (bytes > size || tell() > size - bytes)
        read_failed(__LINE__);
}

void MapReader::bytes(void* out, uint64_t n)
{
    need(n);
    if (n && std::fread(out, 1, n, file) != n)
        read_failed(__LINE__);
}

uint32_t MapReader::word()
{
    unsigned char b[4];
    bytes(b, 4);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

uint32_t MapReader::count(uint32_t entry_size)
{
    const uint32_t n = word();
    need((uint64_t)n * entry_size);
    return n;
}

/*
 * Section files: a section's handed-out bytes written page by page, for the
 * drivers' dumps.  Numbers are 32-bit little-endian words; the address field
 * holds the low 32 bits of the page's data block address.
 */
#include "MEM/mem_mgr.h"

#include "cmn/bytes.h"
#include "BackMain/logical_error.h"

#include <cstdio>

static void PutWord(FILE* file, uint32_t value) {
    unsigned char bytes[4];
    Bytes_Put32(bytes, value);
    if (std::fwrite(bytes, 1, 4, file) != 4) LOGICAL_ERROR(1, "ダンプファイル書き込み失敗");
}

static void PutPages(FILE* file, MemSection* section) {
    for (MemPage* page = section->first_page; page; page = page->next) {
        uint32_t used = static_cast<uint32_t>(page->size - page->unuse_size);
        PutWord(file, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page->data)));
        PutWord(file, used);
        if (used && std::fwrite(page->data + 8, 1, used, file) != used) LOGICAL_ERROR(1, "ダンプファイル書き込み失敗");
    }
}

static void WriteSection(const char* file_name, const char* mode, int32_t header_length, const void* header,
                         MemSection* section) {
    FILE* file = std::fopen(file_name, mode);
    if (!file) LOGICAL_ERROR(1, "ダンプファイルオープン失敗");
    if (header_length >= 0) {
        PutWord(file, static_cast<uint32_t>(header_length));
        if (header_length > 0 &&
            std::fwrite(header, 1, static_cast<size_t>(header_length), file) != static_cast<size_t>(header_length))
            LOGICAL_ERROR(1, "ダンプファイル書き込み失敗");
    }
    PutPages(file, section);
    if (std::fclose(file) != 0) LOGICAL_ERROR(1, "ダンプファイルクローズ失敗");
}

void WriteMemSectionFile(const char* file_name, int32_t header_length, const void* header, MemSection* section) {
    WriteSection(file_name, "wb", header_length < 0 ? 0 : header_length, header, section);
}

void AppendMemSectionFile(const char* file_name, MemSection* section) {
    WriteSection(file_name, "ab", -1, nullptr, section);
}

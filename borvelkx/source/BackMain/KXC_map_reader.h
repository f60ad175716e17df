/*
 * Reader of the binary map's numbers: 32-bit big-endian words and raw bytes,
 * bounds-checked against the file size.  A read past the end is the internal
 * error of a file that cannot be read; a failing seek is message 3303.
 */
#ifndef BORVELKX_BACKMAIN_KXC_MAP_READER_H
#define BORVELKX_BACKMAIN_KXC_MAP_READER_H

#include <cstdint>
#include <cstdio>

struct MapReader {
    FILE* file = nullptr;
    uint64_t size = 0;

    bool open(const char* file_name);
    void close();
    uint64_t tell();
    void seek(uint64_t offset);
    /* Ends with an internal error unless n more bytes lie in the file. */
    void need(uint64_t n);
    void bytes(void* out, uint64_t n);
    uint32_t word();
    /* A count word whose entries of entry_size bytes must all lie in the file. */
    uint32_t count(uint32_t entry_size);
};

#endif

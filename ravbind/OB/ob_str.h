// OBString: the linker's string table, an ELF-style table of NUL-terminated names
// addressed by byte offsets.  It is made of blocks: an input object's whole string
// table is appended as one block without looking at its names, so that the object's
// own offsets become table offsets by adding the block's start; single names go into
// the slack of the last block.  After loading, the blocks are merged into one.
#pragma once
#include <cstdint>
#include <vector>

class OBString {
public:
    explicit OBString(uint32_t firstCapacity = 0);
    ~OBString();
    OBString(const OBString&) = delete;
    OBString& operator=(const OBString&) = delete;

    bool addBlock(uint32_t capacity);
    // Appends a copy of size bytes as a new block; returns size, 0 on failure.
    uint32_t addStringBlock(uint32_t size, const uint8_t* image);
    // Appends a name with its NUL; returns the bytes added (0 on failure).
    uint32_t add(const char* text);
    // Offset of the stored name; -1 (and 3320) on failure.
    int64_t addString(const char* text);
    const char* getStringPtr(uint32_t offset) const;
    const char* getStringPtrFromLastBlock(uint32_t offset) const;
    uint32_t getStringSize(uint32_t offset) const;
    int compare(uint32_t offset, const char* text) const;
    // Whether a name stands at offset and equals text: what getStringPtr and
    // strcmp would say, in one pass over the stored bytes (the pieces of a
    // unit are looked up by section name many times a function).
    bool equalsAt(uint32_t offset, const char* text) const;
    bool findBlock(uint32_t offset, uint32_t& index) const;
    bool mergeBlocks();
    // Cuts the table back to a total size it had before (the loader's roll-back).
    void truncate(uint32_t size);
    void clear();
    void dump() const;
    uint32_t getTotalSize() const { return m_totalSize; }
    uint32_t getBlockCount() const { return static_cast<uint32_t>(m_blocks.size()); }
    // The bytes and used size of the last block (the table being filled).
    uint8_t* lastBlockData() const { return m_blocks.empty() ? nullptr : m_blocks.back().m_data; }
    uint32_t lastBlockUsed() const { return m_blocks.empty() ? 0 : m_blocks.back().m_used; }
    uint32_t lastBlockStart() const { return m_blocks.empty() ? 0 : m_blocks.back().m_start; }
    // Grows the last block's storage to at least capacity bytes (contents kept).
    bool reserveLastBlock(uint32_t capacity);
    // Extends the last block's used count (and the total) by n bytes already written.
    void extendLastBlock(uint32_t n);

private:
    struct Block {
        uint32_t m_start;
        uint32_t m_used;
        uint32_t m_capacity;
        uint8_t* m_data;
    };
    std::vector<Block> m_blocks;
    uint32_t m_totalSize = 0;
    mutable uint32_t m_hint = 0;  // block of the last hit of findBlock, checked before use
};

// OBObject: the object code (bytes) of one section piece, with the byte order in which
// its multi-byte values are read and written.  The loader fills it once from the
// file buffer; relocation, the optimizer and the writers read and edit it.  Every
// access is checked against the size: a read past the end yields 0 and fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One run of offsets [m_start, m_end] of mixed-order object code with its byte order.
struct OBEndianRange {
    uint32_t m_start;
    uint32_t m_end;
    uint8_t m_order;
};

class OBObject {
public:
    // Byte-order modes: the linker's default order, little, big, and per range.
    enum { ORDER_DEFAULT = 0, ORDER_LITTLE = 1, ORDER_BIG = 2, ORDER_MIX = 3 };
    OBObject(const uint8_t* bytes, uint32_t size, uint8_t mode = ORDER_DEFAULT);
    virtual ~OBObject() {}
    // Deferred code answers its size without reading its bytes.
    uint32_t getSize() const { return m_pending ? m_pendingSize : static_cast<uint32_t>(m_bytes.size()); }
    bool getAt(uint32_t offset, uint8_t* out, uint32_t count) const;
    bool setAt(uint32_t offset, const uint8_t* in, uint32_t count);
    // Values of 1 to 4 bytes in the object's byte order; false past the end.
    bool get(uint32_t offset, uint32_t width, uint32_t& value) const;
    bool set(uint32_t offset, uint32_t width, uint32_t value);
    // Inserted bytes of mixed-order code take the given byte order.
    bool insert(uint32_t offset, const uint8_t* in, uint32_t count, uint8_t order = 1);
    bool remove(uint32_t offset, uint32_t count);
    uint8_t getMode() const { return m_mode; }
    void setMode(uint8_t mode) { m_mode = mode; }
    const uint8_t* data() const {
        load();
        return m_bytes.data();
    }
    // Deferred code (OBObjectEx): reads the bytes left in the input file; the number
    // of bytes stored, 0 when they were already in memory.
    virtual uint32_t replaceOriginalObj() { return 0; }
    // Called once the bytes were written to the output: deferred code that nothing
    // has changed since it was read drops them again (they can be read back).
    virtual void releaseAfterWrite() {}
    bool isPending() const { return m_pending != 0; }

    // Byte-order ranges of mixed-order code (mode 3).  They are kept only in a
    // big-endian WZ link, where instructions stay little-endian among big-endian
    // data; elsewhere every operation but the query leaves them alone.
    static void setRangeRule(uint16_t machine, uint8_t outputEncoding);
    // The byte order (1 little, 2 big) of a value whose first byte is at offset.
    uint8_t getEndian(uint32_t offset) const;
    void setEndianList(uint32_t start, uint32_t count, uint8_t order);
    // kind 1: count bytes of the order were inserted at offset; kind 2: deleted.
    void updateEndianList(uint32_t offset, uint32_t count, uint8_t order, int kind);
    void extendEndianList();
    void copyEndianList(OBObject& destination, uint32_t destinationOffset, uint32_t sourceOffset,
                        uint32_t count) const;
    const std::vector<OBEndianRange>& getEndianList() const { return m_ranges; }

protected:
    // Every access to the bytes of deferred code reads them first.
    // Bytes that cannot be read leave the code empty, so that no access goes past
    // what is in memory.
    void load() const {
        if (!m_pending) return;
        OBObject* self = const_cast<OBObject*>(this);
        self->replaceOriginalObj();
        if (self->m_pending) {
            self->m_pending = 0;
            self->dropBytes();
        }
    }
    // Room for count bytes, to be filled by the caller; may throw std::bad_alloc.
    uint8_t* resizeBytes(uint32_t count) {
        m_bytes.resize(count);
        return m_bytes.data();
    }
    void dropBytes() { std::vector<uint8_t>().swap(m_bytes); }
    uint8_t m_pending = 0;
    uint32_t m_pendingSize = 0;
    // Set by every operation that changes the bytes.
    uint8_t m_changed = 0;

private:
    uint8_t order() const;
    bool rangeRule() const;
    std::vector<uint8_t> m_bytes;
    uint8_t m_mode;
    std::vector<OBEndianRange> m_ranges;
};

class OBModule;

// Deferred object code: its bytes stay in the input file (file, offset, size) until
// somebody first touches them.  The files are numbered in a table of their own;
// a file may come with a descriptor that the loader kept open, which the code then
// reads at its offset without opening the file again.
class OBObjectEx : public OBObject {
public:
    OBObjectEx(const char* file, uint32_t fileOffset, uint32_t size, uint8_t mode);
    OBObjectEx(uint32_t fileNumber, uint32_t fileOffset, uint32_t size, uint8_t mode);
    uint32_t replaceOriginalObj() override;
    void releaseAfterWrite() override;
    // The number of a file for deferred code.  A descriptor (or -1) belongs to the
    // table from then on.  A file without one that was the last added, and is still
    // the same file, keeps its number.
    static uint32_t addFile(const char* file, int fd);
    // Closes the files of all deferred code; later reads open them by name.
    static void closeSharedFile();
    // Reads size bytes at fileOffset of a numbered file (the relocation entries that
    // memory=low keeps there use it too); false when the file cannot be read or is
    // no longer the one that was loaded.
    static bool readFileBytes(uint32_t fileNumber, uint32_t fileOffset, uint8_t* to, uint32_t size);
    static const char* fileNameOf(uint32_t fileNumber);

private:
    uint32_t fail(uint32_t message);
    const char* fileName() const;
    uint32_t m_fileNumber;
    uint32_t m_fileOffset;
    uint32_t m_size;
};

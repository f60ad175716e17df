// OBString implementation: blocks of bytes, found by bisection on their starts.
#include "OB/ob_str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM/cm_message.h"

// Stores names so that a byte offset, once given out, keeps its meaning however the storage behind
// it grows or is joined. Whole tables and single names are appended at the end, and lookups turn
// an offset into a block and a place inside it. The blocks' starts and used counts must stay
// gapless, and m_totalSize must equal the sum of the used counts, because new offsets are taken
// from these. Pointers handed out are good only until their block is freed or reallocated.
OBString::OBString(uint32_t firstCapacity) {
    m_blocks.reserve(50);
    addBlock(firstCapacity);
    if (firstCapacity) m_blocks.back().m_data[0] = 0;
}

OBString::~OBString() { clear(); }

bool OBString::addBlock(uint32_t capacity) {
    // The new start counts the used bytes of the block before, not its capacity: after a block at
    // 0 with 10 of 1034 bytes used, the next starts at 10. From then on the earlier block must not
    // grow.
    uint32_t start = m_blocks.empty() ? 0 : m_blocks.back().m_start + m_blocks.back().m_used;
    uint8_t* data = static_cast<uint8_t*>(calloc(capacity ? capacity : 1, 1));
    if (!data) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    m_blocks.push_back(Block{start, 0, capacity, data});
    return true;
}

uint32_t OBString::addStringBlock(uint32_t size, const uint8_t* image) {
    if (!addBlock(size)) return 0;
    if (size) memcpy(m_blocks.back().m_data, image, size);
    m_blocks.back().m_used = size;
    m_totalSize += size;
    return size;
}

uint32_t OBString::add(const char* text) {
    if (!text) return 0;
    uint32_t n = static_cast<uint32_t>(strlen(text)) + 1;
    // The slack of the last block is tried first. A block filled by addStringBlock has none, so
    // the next single name opens a fresh block with 1024 spare bytes.
    if (m_blocks.empty() || m_blocks.back().m_capacity - m_blocks.back().m_used < n)
        if (!addBlock(n + 1024)) return 0;
    Block& b = m_blocks.back();
    memcpy(b.m_data + b.m_used, text, n);
    b.m_used += n;
    m_totalSize += n;
    return n;
}

int64_t OBString::addString(const char* text) {
    uint32_t n = add(text);
    if (n == 0) {
        CMMessage::instance().putMessage(3320);
        return -1;
    }
    // add has already raised the total, so the name starts n bytes before the end: with 10 bytes
    // stored, "main" adds 5 and gets offset 10.
    return static_cast<int64_t>(m_totalSize) - n;
}

// Names are mostly looked up near the one before (the same object, or the one
// loaded before it), so the block of the last hit is tried before the search.
bool OBString::findBlock(uint32_t offset, uint32_t& index) const {
    // The hint is not reset when blocks are merged, cut or cleared, so both its index and its
    // range are checked here.
    if (m_hint < m_blocks.size()) {
        const Block& b = m_blocks[m_hint];
        if (b.m_start <= offset && b.m_start + b.m_used > offset) {
            index = m_hint;
            return true;
        }
    }
    int64_t lo = 0, hi = static_cast<int64_t>(m_blocks.size()) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        const Block& b = m_blocks[static_cast<size_t>(mid)];
        // A block without used bytes shares its start with the next one; the search then moves
        // right, past it.
        if (b.m_start > offset) hi = mid - 1;
        else if (b.m_start + b.m_used > offset) {
            index = static_cast<uint32_t>(mid);
            m_hint = index;
            return true;
        } else {
            lo = mid + 1;
        }
    }
    return false;
}

// A name is only handed out when its NUL lies inside its block, so that a caller
// never reads past the table.
const char* OBString::getStringPtr(uint32_t offset) const {
    uint32_t i;
    if (offset >= m_totalSize || !findBlock(offset, i)) return nullptr;
    const Block& b = m_blocks[i];
    const uint8_t* p = b.m_data + (offset - b.m_start);
    if (!memchr(p, 0, b.m_used - (offset - b.m_start))) return nullptr;
    return reinterpret_cast<const char*>(p);
}

const char* OBString::getStringPtrFromLastBlock(uint32_t offset) const {
    if (m_blocks.empty() || offset >= m_blocks.back().m_used) return nullptr;
    const Block& b = m_blocks.back();
    if (!memchr(b.m_data + offset, 0, b.m_used - offset)) return nullptr;
    return reinterpret_cast<const char*>(b.m_data + offset);
}

uint32_t OBString::getStringSize(uint32_t offset) const {
    const char* p = getStringPtr(offset);
    return p ? static_cast<uint32_t>(strlen(p)) : 0;
}

// Also gives -1 when there is no name at offset or text is null, so only 0 is a clear answer.
int OBString::compare(uint32_t offset, const char* text) const {
    const char* p = getStringPtr(offset);
    if (!p || !text) return -1;
    int c = strcmp(p, text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool OBString::equalsAt(uint32_t offset, const char* text) const {
    uint32_t i;
    if (!text || offset >= m_totalSize || !findBlock(offset, i)) return false;
    const Block& b = m_blocks[i];
    const uint8_t* p = b.m_data + (offset - b.m_start);
    const uint32_t room = b.m_used - (offset - b.m_start);
    // A name without its NUL inside the block is no name at all.
    for (uint32_t k = 0; k < room; ++k) {
        const uint8_t c = p[k];
        // A shorter text ends here at its own NUL, so the loop does not read beyond it.
        if (c != static_cast<uint8_t>(text[k])) return false;
        if (c == 0) return true;
    }
    return false;
}

bool OBString::mergeBlocks() {
    if (m_totalSize == 0 || m_blocks.size() < 2) return true;
    // Nothing is freed before this allocation succeeds, so a failure leaves the blocks usable.
    uint8_t* data = static_cast<uint8_t*>(malloc(m_totalSize));
    if (!data) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    uint32_t at = 0;
    for (Block& b : m_blocks) {
        if (b.m_used) memcpy(data + at, b.m_data, b.m_used);
        at += b.m_used;
        free(b.m_data);
    }
    m_blocks.clear();
    m_blocks.push_back(Block{0, m_totalSize, m_totalSize, data});
    return true;
}

void OBString::truncate(uint32_t size) {
    // The first block stays even for size 0; only its used count drops. With blocks of 100 and 50
    // bytes, a cut to 120 keeps 20 bytes of the second.
    while (!m_blocks.empty() && m_blocks.back().m_start >= size && m_blocks.size() > 1) {
        m_totalSize -= m_blocks.back().m_used;
        free(m_blocks.back().m_data);
        m_blocks.pop_back();
    }
    if (!m_blocks.empty() && m_blocks.back().m_start + m_blocks.back().m_used > size) {
        Block& b = m_blocks.back();
        uint32_t keep = size > b.m_start ? size - b.m_start : 0;
        m_totalSize -= b.m_used - keep;
        b.m_used = keep;
    }
}

bool OBString::reserveLastBlock(uint32_t capacity) {
    if (m_blocks.empty()) return addBlock(capacity);
    Block& b = m_blocks.back();
    if (b.m_capacity >= capacity) return true;
    uint8_t* data = static_cast<uint8_t*>(realloc(b.m_data, capacity));
    if (!data) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    // realloc leaves the added bytes undefined, while a block from addBlock starts zeroed.
    memset(data + b.m_capacity, 0, capacity - b.m_capacity);
    b.m_data = data;
    b.m_capacity = capacity;
    return true;
}

// The caller must have reserved the room first; the capacity is not checked here.
void OBString::extendLastBlock(uint32_t n) {
    if (m_blocks.empty()) return;
    m_blocks.back().m_used += n;
    m_totalSize += n;
}

void OBString::clear() {
    for (Block& b : m_blocks) free(b.m_data);
    m_blocks.clear();
    m_totalSize = 0;
}

void OBString::dump() const {
    printf("  String table size = %#x\n", m_totalSize);
    for (uint32_t offset = 0; offset < m_totalSize;) {
        const char* s = getStringPtr(offset);
        if (!s) break;
        printf("  %#08x : %s\n", offset, s);
        offset += static_cast<uint32_t>(strlen(s)) + 1;
    }
}

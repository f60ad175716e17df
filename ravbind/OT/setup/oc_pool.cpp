// Records of one size carved from blocks (see oc_pool.h).  The blocks double
// in size, so that a unit of many functions needs a handful of them and the
// search for the block of an address stays short, up to a size the C library
// still hands out from its heap: a larger block would be a mapping of its
// own, whose pages no earlier release had touched, while the records a pass
// makes late in a link (the description's, after the set-up gave back its
// base blocks and offset indexes) fit in the room those releases left.
#include "OT/setup/oc_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OC_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define OC_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
constexpr uint32_t kFirstRecords = 64;
constexpr uint32_t kMostRecords = 64 * 1024;
// Below the C library's least threshold for a mapping of its own (128 KB).
constexpr size_t kMostBytes = 64 * 1024;
}  // namespace

OCRecordPool::OCRecordPool(uint32_t size, uint32_t align)
    : m_size((std::max<uint32_t>(size, sizeof(void*)) + align - 1) & ~(align - 1)) {}

OCRecordPool::~OCRecordPool() { releaseBlocks(); }

void* OCRecordPool::makeElsewhere() {
    // Under the address sanitizer a released record stays poisoned until it
    // is handed out again, so that a use after its release is reported.
    void* record = m_free;
    if (record) {
        OC_UNPOISON(record, m_size);
        std::memcpy(&m_free, record, sizeof m_free);
    } else {
        if (m_next == m_end) {
            const uint32_t most = std::max<uint32_t>(kFirstRecords, std::min<size_t>(kMostRecords, kMostBytes / m_size));
            const uint32_t count = m_blocks.empty() ? kFirstRecords : std::min(most, m_blockRecords * 2);
            char* start = static_cast<char*>(std::malloc(static_cast<size_t>(count) * m_size));
            if (!start) return nullptr;
            const Block block{start, start + static_cast<size_t>(count) * m_size};
            try {
                m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), block,
                                                 [](const Block& a, const Block& b) { return a.start < b.start; }),
                                block);
            } catch (const std::bad_alloc&) {
                std::free(start);
                return nullptr;
            }
            m_next = start;
            m_end = block.end;
            m_blockRecords = count;
            std::fill(std::begin(m_stretches), std::end(m_stretches), StretchSeen{});
        }
        record = m_next;
        m_next += m_size;
    }
    ++m_live;
    return std::memset(record, 0, m_size);
}

bool OCRecordPool::ownsInOtherBlock(const char* p) const {
    const std::less<const char*> below;
    if (m_blocks.empty()) return false;
    // A chain walked in another order than its records were made in (by
    // offset, while the readers made them block kind by block kind) goes
    // back and forth between a few blocks: the block of the answer before
    // the last is asked next.
    if (m_hintBefore < m_blocks.size()) {
        const Block& b = m_blocks[m_hintBefore];
        if (!below(p, b.start) && below(p, b.end)) {
            std::swap(m_hint, m_hintBefore);
            return (p - b.start) % m_size == 0;
        }
    }
    const uintptr_t stretch = (reinterpret_cast<uintptr_t>(p) >> 16) + 1;
    StretchSeen& seen = m_stretches[stretch & (std::size(m_stretches) - 1)];
    if (seen.stretch == stretch) {
        const Block& b = m_blocks[seen.block];
        if (!below(p, b.start) && below(p, b.end)) {
            m_hintBefore = m_hint;
            m_hint = seen.block;
            return (p - b.start) % m_size == 0;
        }
    }
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), p,
                               [&](const char* q, const Block& k) { return below(q, k.start); });
    if (it == m_blocks.begin()) return false;
    --it;
    if (!below(p, it->end)) return false;
    m_hintBefore = m_hint;
    m_hint = static_cast<size_t>(it - m_blocks.begin());
    seen = {stretch, m_hint};
    return (p - it->start) % m_size == 0;
}

void OCRecordPool::releaseBlocks() {
    for (const Block& b : m_blocks) {
        OC_UNPOISON(b.start, static_cast<size_t>(b.end - b.start));
        std::free(b.start);
    }
    m_blocks.clear();
    m_free = nullptr;
    m_next = m_end = nullptr;
    m_blockRecords = 0;
    m_hint = m_hintBefore = 0;
    std::fill(std::begin(m_stretches), std::end(m_stretches), StretchSeen{});
    m_live = 0;
}

// Records of one size carved from blocks: the optimizer makes a symbol and a
// function record for every function of a unit, and an allocation of its own
// for each cost more than the work done with it.  A released record goes on a
// free list and is handed out again; when the last record is released the
// blocks go back whole.  A pool tells its own records from any other address,
// so that a release routine can take records that never came from it.
// Records lie side by side at their own alignment (a record of pointers and
// words needs no more than a pointer's), so a 40-byte record takes 40 bytes
// of its block, not the 48 the C library's alignment would round it to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

class OCRecordPool {
public:
    // align: the records' alignment, a power of two; a record is never
    // smaller than the pointer that links it while released.
    explicit OCRecordPool(uint32_t size, uint32_t align = alignof(std::max_align_t));
    ~OCRecordPool();
    OCRecordPool(const OCRecordPool&) = delete;
    OCRecordPool& operator=(const OCRecordPool&) = delete;

    // A zero-filled record; null when no memory is left.  A reader makes
    // its records one after another from the newest block, inline; a
    // released record, which is handed out first, and a new block are left
    // to makeElsewhere.
    void* make() {
        if (m_free || m_next == m_end) return makeElsewhere();
        void* record = m_next;
        m_next += m_size;
        ++m_live;
        return std::memset(record, 0, m_size);
    }
    // make() for a caller that knows the records' size as a constant (a
    // kind's own pool): the next record of the newest block, zeroed by a few
    // stores in the caller rather than a call; null where make() would go to
    // makeElsewhere (a released record to hand out, a full block), or where
    // the pool's stride is not Size.
    template <uint32_t Size> void* makeNextOfSize() {
        if (m_free || m_next == m_end || m_size != Size) return nullptr;
        void* record = m_next;
        m_next += Size;
        ++m_live;
        return std::memset(record, 0, Size);
    }
    // Whether the address is one of this pool's records, live or released.
    // Records are mostly released in the order they were made, block by
    // block: the block of the last answer is asked first, without a call.
    bool owns(const void* record) const {
        const char* p = static_cast<const char*>(record);
        const std::less<const char*> below;
        if (!m_blocks.empty()) {
            const Block& b = m_blocks[m_hint];
            if (!below(p, b.start) && below(p, b.end)) return (p - b.start) % m_size == 0;
        }
        return ownsInOtherBlock(p);
    }
    // Takes back a record of this pool.  Inline, as the release of a
    // chain's records at the link's end is little more than this: under the
    // address sanitizer a released record stays poisoned until it is handed
    // out again, so that a use after its release is reported.
    void release(void* record) {
        std::memcpy(record, &m_free, sizeof m_free);
        m_free = record;
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(record, m_size);
#endif
        if (--m_live == 0) releaseBlocks();
    }
    // Takes back the record when it is one of this pool's; false for any
    // other address, null included, which the caller releases as it was made.
    bool takeBack(void* record) {
        if (!owns(record)) return false;
        release(record);
        return true;
    }
    uint32_t live() const { return m_live; }
    size_t blocks() const { return m_blocks.size(); }

    // The records of the pool's kind that a maker took from the C library
    // instead, counted as they are made and as a release gives one back:
    // while none lives, every record of the kind is the pool's, and a release
    // of all of them at once needs no walk to find the others.  A release of
    // one the count never saw (a record a test made by hand) leaves the count
    // unsure until countAfresh, at the end of the link.
    void madeElsewhere() { ++m_elsewhere; }
    void releasedElsewhere() {
        if (m_elsewhere)
            --m_elsewhere;
        else
            m_elsewhereUnsure = true;
    }
    bool holdsEveryRecordOfItsKind() const { return m_elsewhere == 0 && !m_elsewhereUnsure; }
    // Every record of the kind is gone (the end of a link): the count starts
    // again from none.
    void countAfresh() {
        m_elsewhere = 0;
        m_elsewhereUnsure = false;
    }
    // Gives back every block, with the records still live in them: for the
    // release of all the kind's records at once, where nothing holds one
    // any longer.
    void releaseWhole() { releaseBlocks(); }

private:
    struct Block {
        char* start;
        char* end;
    };
    void* makeElsewhere();
    void releaseBlocks();
    bool ownsInOtherBlock(const char* p) const;

    const uint32_t m_size;
    std::vector<Block> m_blocks;  // in address order
    void* m_free = nullptr;       // released records, linked through their first word
    char* m_next = nullptr;       // the unused rest of the newest block
    char* m_end = nullptr;
    uint32_t m_blockRecords = 0;  // the records of the newest block
    mutable size_t m_hint = 0;        // the block of the last answer of owns
    mutable size_t m_hintBefore = 0;  // and of the answer before it
    uint32_t m_live = 0;
    uint32_t m_elsewhere = 0;
    bool m_elsewhereUnsure = false;
    // The blocks found last by the 64 KB stretch of the address asked, by the
    // stretch's low bits: a chain released in offset order goes back and
    // forth between more blocks than the two answers above hold, and a
    // search of every block for each would cost more than the release.
    // Emptied whenever a block comes or goes, as the blocks' places shift.
    struct StretchSeen {
        uintptr_t stretch;  // the address shifted by 16, plus one (0 an empty entry)
        size_t block;
    };
    mutable StretchSeen m_stretches[64] = {};
};

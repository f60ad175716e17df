// Shared pieces of the back-end benchmarks: a stopwatch and the builder of a
// function's block sequence, block after block.
#pragma once
#include <chrono>
#include <cstdint>

#include "BBlock/bblock_mgr.h"

namespace block_bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* A new block at the end of the function's block sequence. */
inline BBlock* make(int32_t kind)
{
    static BBlock* last_made;
    BBlock* b = BBlock_New();
    b->Kind = kind;
    if (last_made) {
        last_made->Sequence = b;
        b->BackSequence = last_made;
    }
    last_made = b;
    return b;
}

} // namespace block_bench

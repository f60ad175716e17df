/*
 * Loops whose exit test stands at the top: the test block H falls into the
 * loop's body and the body's last block L jumps back to H.  H moves right
 * behind L, so L falls into the test and the test branches back to the body
 * while the loop goes on: each iteration saves L's jump, and only the entry
 * into the loop pays one.  H moves only when its exit is the block that
 * follows L, so leaving the loop still falls through.
 */
#include <unordered_map>
#include <vector>

#include "BackMain/function_record.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/block_sequence.h"

namespace {

/* H's successor other than `one`, when H branches two ways and `one` is one
 * of them. */
BBlock* other_succ(const BBlock* h, const BBlock* one)
{
    if (BBlock_NumSucc(h) != 2)
        return nullptr;
    BBlock* a = h->HeadSuccList->BBlock_;
    BBlock* b = h->TailSuccList->BBlock_;
    if (a == b)
        return nullptr;
    return a == one ? b : b == one ? a : nullptr;
}

struct Order {
    std::vector<BBlock*> blocks;
    std::unordered_map<const BBlock*, size_t> index;

    void renumber()
    {
        index.clear();
        for (size_t i = 0; i < blocks.size(); ++i)
            index[blocks[i]] = i;
    }

    /* The test the block at `at` jumps back to, to be placed behind it; none
     * when that block is no such latch. */
    BBlock* rotated_test(size_t at) const
    {
        const BBlock* latch = blocks[at];
        if (Reduce_IsFixedBlock(latch) || BBlock_NumSucc(latch) != 1 || at + 1 >= blocks.size())
            return nullptr;
        BBlock* h = latch->HeadSuccList->BBlock_;
        if (h == latch || Reduce_IsFixedBlock(h) || h->Kind == BB_ENTRY)
            return nullptr;
        const size_t pos = index.at(h);
        if (pos >= at)
            return nullptr; /* not above the latch */
        BBlock* body = blocks[pos + 1];
        BBlock* exit = blocks[at + 1];
        return other_succ(h, body) == exit ? h : nullptr;
    }
};

} // namespace

void AdjustSequenceForLoop(void)
{
    FunctionRecord* f = current_function;
    if (!f || !f->FirstBBlock)
        return;
    Order o;
    o.blocks = Reduce_Sequence(f);
    o.renumber();
    bool changed = false;
    for (size_t at = 0; at < o.blocks.size(); ++at) {
        BBlock* h = o.rotated_test(at);
        if (!h)
            continue;
        o.blocks.erase(o.blocks.begin() + static_cast<std::ptrdiff_t>(o.index.at(h)));
        /* the latch moved up by one: the test goes right behind it */
        o.blocks.insert(o.blocks.begin() + static_cast<std::ptrdiff_t>(at), h);
        o.renumber();
        changed = true;
    }
    if (changed)
        Reduce_SetSequence(f, o.blocks);
}

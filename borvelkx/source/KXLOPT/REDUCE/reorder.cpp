/*
 * The final block order of the function: chains of blocks where each block
 * falls into a successor that it would otherwise jump to.  A block is pulled
 * behind a predecessor only when no other block falls into it now and the
 * block it falls into itself can follow it, so every fall-through of the
 * present order survives and the pull only adds one.  Blocks of the fixed
 * kinds stay where they are; so does a block that follows none of its
 * predecessors.
 */
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "BackMain/function_record.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/block_sequence.h"
#include "Option/kx_option.h"

namespace {

bool movable(const BBlock* b) { return !Reduce_IsFixedBlock(b) && b->Kind != BB_ENTRY; }

bool is_succ(const BBlock* from, const BBlock* to)
{
    for (const BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == to)
            return true;
    return false;
}

struct Chains {
    std::unordered_set<const BBlock*> placed;
    /* the run of fall-throughs that starts at the block reaches a block that
     * cannot move (the blocks inside a run are placed only along it) */
    std::unordered_map<const BBlock*, bool> run_is_tied;

    explicit Chains(const std::vector<BBlock*>& old)
    {
        for (auto b = old.rbegin(); b != old.rend(); ++b) {
            const BBlock* next = (*b)->Sequence;
            run_is_tied[*b] = next && is_succ(*b, next) && (!movable(next) || run_is_tied[next]);
        }
    }

    /* b may follow `after`: it is free, no other block falls into it, and
     * what it falls into now can follow it in turn */
    bool may_follow(const BBlock* after, const BBlock* b) const
    {
        if (!movable(b) || placed.count(b))
            return false;
        const BBlock* prev = b->BackSequence;
        if (prev == after)
            return true;
        if (prev && is_succ(prev, b))
            return false;
        const auto tied = run_is_tied.find(b);
        return tied == run_is_tied.end() || !tied->second;
    }

    /* The successor b falls into: its present fall-through when it keeps
     * one, else the first that may follow it; a switch keeps its order. */
    BBlock* next_of(const BBlock* b) const
    {
        const int32_t n = BBlock_NumSucc(b);
        if (n == 0 || n > 2)
            return nullptr;
        if (b->Sequence && is_succ(b, b->Sequence))
            return may_follow(b, b->Sequence) ? b->Sequence : nullptr;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (may_follow(b, e->BBlock_))
                return e->BBlock_;
        return nullptr;
    }
};

void place_chains(FunctionRecord* f)
{
    const std::vector<BBlock*> old = Reduce_Sequence(f);
    std::vector<BBlock*> order;
    order.reserve(old.size());
    Chains c(old);
    for (BBlock* b : old) {
        if (c.placed.count(b))
            continue;
        for (BBlock* t = b; t; t = c.next_of(t)) {
            c.placed.insert(t);
            order.push_back(t);
        }
    }
    Reduce_SetSequence(f, order);
}

} // namespace

void Reorder(void)
{
    if (opt_lopt_verbose)
        std::fputs("*** reorder start ***\n", stderr);
    if (opt_lopt_reorder_delete_empty_bblocks)
        DeleteEmptyBBlocks();
    if (current_function && current_function->FirstBBlock)
        place_chains(current_function);
    if (opt_lopt_verbose)
        std::fputs("*** reorder end   ***\n", stderr);
}

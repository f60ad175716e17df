/*
 * The blocks of a loop nest and an Object's reference blocks in them, as the
 * section and the inequality region analyses walk them.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_NEST_WALK_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_NEST_WALK_H

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"

namespace aflow_nest {

/* A reference the regions count: a true or partial one. */
inline bool accepted(const ILNode* r)
{
    const int32_t t = RP_Type(RP(r));
    return t == TRUE_REF || t == PARTIAL_REF;
}

/* The Object's reference block in a basic block, or none. */
inline RefBlock* refblock_of(const BBlock* b, const Object* o)
{
    if (!b || !b->Ext)
        return nullptr;
    for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
        if (rb->Object == o)
            return rb;
    return nullptr;
}

/* Every block of the loop and of the loops in it, once. */
/* The loop and every loop nested in it, parents before children, children
 * in their program order. */
template <typename F> void for_each_loop_of_nest(Loop* loop, F f)
{
    std::vector<Loop*> loops { loop };
    while (!loops.empty()) {
        Loop* l = loops.back();
        loops.pop_back();
        f(l);
        std::vector<Loop*> children;
        for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            children.push_back(c);
        for (size_t i = children.size(); i-- > 0;)
            loops.push_back(children[i]);
    }
}

/* Every block of the nest once, in the order of for_each_loop_of_nest. */
template <typename F> void for_each_block_of_nest(Loop* loop, F f)
{
    std::unordered_set<const BBlock*> seen;
    for_each_loop_of_nest(loop, [&](Loop* l) {
        for (BBlockListNode* b = l->BBlockList; b; b = b->next)
            if (b->block && seen.insert(b->block).second)
                f(b->block);
    });
}

} // namespace aflow_nest

#endif

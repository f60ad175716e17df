/*
 * The case blocks of a switch in the order of its cases.  LIL generation
 * makes a switch either a branch table, whose block branches to every case,
 * or a chain of compares (blocks it marks), each falling into the next
 * compare and branching to its case.  The places the case blocks hold in the
 * sequence stay the same; the blocks take them in case order, so cases that
 * run into each other fall through again after an order that scattered
 * them.  Blocks of the fixed kinds, the compares themselves and a block that
 * another switch's cases took first keep their places.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackMain/function_record.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/block_sequence.h"

namespace {

/* the block flag word's mark of a compare of a switch chain */
constexpr uint32_t SWITCH_COMPARE_MARK = 1u << 6;

bool is_compare(const BBlock* b)
{
    return ((uint32_t)b->Words[0] & SWITCH_COMPARE_MARK) && BBlock_NumSucc(b) == 2;
}

BBlock* edge_of_kind(const BBlock* b, int32_t kind)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == kind)
            return e->BBlock_;
    return nullptr;
}

struct Switches {
    std::vector<BBlock*> order;
    std::unordered_map<const BBlock*, size_t> index;
    std::unordered_set<const BBlock*> taken; /* case blocks already put in order */
    std::unordered_set<const BBlock*> compares;

    void add_case(std::vector<BBlock*>& cases, BBlock* b)
    {
        if (Reduce_IsFixedBlock(b) || b->Kind == BB_ENTRY || compares.count(b) || taken.count(b))
            return;
        taken.insert(b);
        cases.push_back(b);
    }

    /* The cases take the places they hold, in case order. */
    void put_in_order(const std::vector<BBlock*>& cases)
    {
        std::vector<size_t> places;
        for (BBlock* b : cases)
            places.push_back(index.at(b));
        std::sort(places.begin(), places.end());
        for (size_t i = 0; i < cases.size(); ++i) {
            order[places[i]] = cases[i];
            index[cases[i]] = places[i];
        }
    }
};

} // namespace

void AdjustSequenceForSwitch(void)
{
    FunctionRecord* f = current_function;
    if (!f || !f->FirstBBlock)
        return;
    Switches s;
    s.order = Reduce_Sequence(f);
    for (size_t i = 0; i < s.order.size(); ++i) {
        s.index[s.order[i]] = i;
        if (is_compare(s.order[i]))
            s.compares.insert(s.order[i]);
    }
    /* the heads of the compare chains: compares that no compare falls into */
    std::unordered_set<const BBlock*> inner;
    for (const BBlock* c : s.compares)
        if (BBlock* next = edge_of_kind(c, EDGE_NOT_TAKEN); next && s.compares.count(next))
            inner.insert(next);
    const std::vector<BBlock*> blocks = s.order;
    for (BBlock* b : blocks) {
        std::vector<BBlock*> cases;
        if (BBlock_NumSucc(b) > 2) {
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                s.add_case(cases, e->BBlock_);
        } else if (s.compares.count(b) && !inner.count(b)) {
            std::unordered_set<const BBlock*> seen;
            for (BBlock* c = b; c && s.compares.count(c) && seen.insert(c).second; c = edge_of_kind(c, EDGE_NOT_TAKEN))
                if (BBlock* target = edge_of_kind(c, EDGE_TAKEN))
                    s.add_case(cases, target);
        }
        if (cases.size() > 1)
            s.put_in_order(cases);
    }
    Reduce_SetSequence(f, s.order);
}

/*
 * The registers live across each call, for the linker's register pass.
 *
 * After allocation the general registers are followed backward over the
 * scope's blocks (a block that leads out of the scope takes every register
 * as live there); at each call the registers live after it that the call
 * does not itself write, the stack pointer and the global register variables
 * are the call's live set, and PR stays in it, as nothing here follows it.
 * The set goes onto the call node (LIL_WORD_CALL_LIVE_REGISTERS, by register
 * code), where the code generator hands it to the object's call records.
 */
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

constexpr uint32_t live_set_bits = 102; /* the register codes the call dump shows */

ILNode* call_of(ILNode* n)
{
    if (!n)
        return nullptr;
    if (IL_Kind(n) == IL_MACHINE_CALL)
        return n;
    ILNode* found = nullptr;
    if (IL_HasWalkableShape(n))
        IL_ForEachChild(n, [&](ILNode* c) {
            if (!found)
                found = call_of(c);
        });
    return found;
}

/* The registers that global register variables hold: live everywhere. */
LoptRegSet global_registers(void)
{
    LoptRegSet set = 0;
    for (int32_t r = KXREG_R0; r <= KXREG_R15; ++r)
        if (isCalleeSavedRegClaimed(r))
            set |= LoptBit(r);
    return set;
}

void attach(ILNode* call, LoptRegSet live)
{
    BitSet* set = BitSet_New(live_set_bits, IL_TreeMemSection);
    for (int32_t r = KXREG_R0; r <= KXREG_R15; ++r)
        if (live & LoptBit(r))
            BitSet_Add(set, (uint32_t)r);
    BitSet_Add(set, KXREG_PR);
    IL_SetWordPtr(call, LIL_WORD_CALL_LIVE_REGISTERS, set);
}

} // namespace

void Live_Range_Analysis(void)
{
    const bool registers_as_leaves = opt_lopt_opt_reg != 0;
    std::vector<BBlock*> blocks;
    std::unordered_map<const BBlock*, size_t> index;
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        index.emplace(b, blocks.size());
        blocks.push_back(b);
    }
    const size_t n = blocks.size();
    std::vector<LoptRegSet> use(n, 0), kill(n, 0), in(n, 0), out(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const std::vector<ILNode*> hs = LoptHeadsOf(blocks[i]);
        for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
            const LoptRefs r = LoptSummarize(LoptStmtOf(*it), registers_as_leaves);
            use[i] = (use[i] & ~r.kill) | r.use;
            kill[i] |= r.kill;
        }
    }
    auto live_out = [&](size_t i) {
        LoptRegSet o = 0;
        for (const BBlockEdge* e = blocks[i]->HeadSuccList; e; e = e->Next) {
            const auto k = index.find(e->BBlock_);
            o |= k == index.end() ? LOPT_ALL_GPR : in[k->second];
        }
        return o;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            const LoptRegSet o = live_out(i);
            const LoptRegSet v = use[i] | (o & ~kill[i]);
            if (o != out[i] || v != in[i]) {
                out[i] = o;
                in[i] = v;
                changed = true;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        LoptRegSet live = out[i];
        const std::vector<ILNode*> hs = LoptHeadsOf(blocks[i]);
        for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
            ILNode* s = LoptStmtOf(*it);
            const LoptRefs r = LoptSummarize(s, registers_as_leaves);
            if (ILNode* call = call_of(s))
                attach(call, (live & ~r.kill) | global_registers() | LoptBit(KXREG_R15));
            live = (live & ~r.kill) | r.use;
        }
    }
}

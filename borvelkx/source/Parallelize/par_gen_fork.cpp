/*
 * Parallel-function generation, the FORK: the check of the processor count
 * and the COMRE loads that open the parallel function, the condition under
 * which the serial function forks, the COMRE stores before the FORK and the
 * combination after it, and the FORK statement that takes the region's
 * place in the serial function.
 */
#include "Parallelize/par_gen_local.h"

using namespace par_gen;

namespace par_gen {

/* The per-processor tables hold par,proc_num entries: a run-time count
 * above that (or below one) would write past them or divide by zero, so
 * the program stops there instead.  Every processor makes the test before
 * anything else. */
Chain gen_count_check(void)
{
    auto stop_chain = [](ILNode* test) {
        Chain c;
        BBlock* b = BBlock_New();
        put_end(b, Par_NewStopCall());
        c.append(b, b);
        c.guard(if_stmt(test));
        return c;
    };
    Chain all;
    const int32_t p = opt_par_proc_num;
    Chain high = stop_chain(comp(Par_NumProcsExp(), cst(p), 0));
    all.append(high.first, high.last);
    Chain low = stop_chain(comp(cst(G.exact_count ? p : 1), Par_NumProcsExp(), 0));
    all.append(low.first, low.last);
    return all;
}

/* The values and addresses that the serial function left in the COMRE
 * slots, loaded into their copies before anything else. */
void Par_GenComreLoads(BBlock** first, BBlock** last)
{
    BBlock* b = BBlock_New();
    *first = *last = b;
    for (const auto& e : G.comre) {
        if (!e.symbol)
            continue;
        ILNode* t = Par_NewTempNode(Par_TypePairOfAttr(ATTR_POINTER));
        put_end(b, assign(IL_CopyTree(t), address_const(e.address)));
        ILNode* copy = Par_NewIdNode(e.copy);
        put_end(b, assign(copy, Par_NewIndirectNode(IL_GetNodeType(copy), t, nullptr)));
    }
}

/* Before the FORK the serial function stores what the COMRE slots hand
 * over: a scalar's value, an array's address. */
void gen_comre_stores(BBlock* x)
{
    for (const auto& e : G.comre) {
        if (!e.symbol)
            continue;
        ILNode* value = e.object->Kind == OBJ_ARRAY ? Par_NewAddressNode(Par_NewIdNode(e.symbol))
                                                    : Make_Ref_Node_Of_Object(e.object, REF_USE);
        ILNode* slot = address_const(e.address);
        const TypePair pt = Par_TypePairOfAttr(ATTR_POINTER);
        IL_SetNodeType(slot, pt.Attribute, pt.TypeCode);
        ILNode* store = Par_NewTypedBinaryNode(IL_ASSIGN, Par_NewIndirectNode(IL_GetNodeType(value), slot, nullptr),
                                               value);
        put_end(x, store);
        Register_RefPoints_Of_Tree(store);
    }
}

} // namespace par_gen

namespace par_gen {

/* --- the conditional FORK ------------------------------------------------------ */

/* The region is entered at its first block: the test before the FORK
 * goes on that edge, the region kept behind it as the serial way. */
bool entered_from_outside(const ParRegion* r)
{
    for (BBlockEdge* e = r->first_block->HeadPredList; e; e = e->Next)
        if (!Par_IsBlockInRegion(e->BBlock_, r))
            return true;
    return false;
}

/* A region of one parallel loop, or of one serial loop that divides the
 * parallel loop inside it once before its rounds, entered at its first
 * block, may fork under the loop's own condition: the loop the region
 * opens with, or none. */
Loop* conditional_fork_loop(const ParRegion* r)
{
    const ParSection* root = r->control_section;
    const ParSection* only = root ? root->first_child : nullptr;
    if (!opt_par_conditional_fork || !only || !only->object || !Par_IsFirstInList(only) || !Par_IsLastInList(only))
        return nullptr;
    if (only->kind != PAR_SECTION_PARALLEL_LOOP &&
        !(only->kind == PAR_SECTION_SERIAL_LOOP && Par_OpensRegion(only)))
        return nullptr;
    return entered_from_outside(r) ? only->object : nullptr;
}

/* The IF before the FORK, or none: a region of one parallel loop forks
 * under the loop's own condition (loop_decides set: the parallel function
 * then makes no test of its own); a region of more than its loop when one
 * of its nests is worth the FORK, the parallel function keeping its own
 * guards. */
ILNode* Par_ForkCondition(const ParRegion* r, bool* loop_decides)
{
    Loop* head = conditional_fork_loop(r);
    ILNode* condition = head ? Par_MakeProfitTest(head, false) : nullptr;
    *loop_decides = condition != nullptr;
    if (!condition && opt_par_conditional_fork && opt_par_fork_condition_level == 1 && entered_from_outside(r)) {
        bool stop = false;
        if (ILNode* e = Par_NestForkCondition(r->control_section, &stop))
            condition = if_stmt(e);
    }
    return condition;
}

/* The serial function's own name of a reduction's variable. */
ILNode* serial_shared(const ParVarInfo* v, bool)
{
    return Par_NewIdNode(static_cast<const Object*>(v->object)->Symbol);
}

void register_block(BBlock* b)
{
    for (ILNode* h : IL_Stmts(b))
        Register_RefPoints_Of_Tree(IL_Op(h, 1));
}

/* Registers every block reached from first without passing last (last
 * included): the blocks made for the serial function after the FORK. */
void register_blocks(BBlock* first, BBlock* last)
{
    std::unordered_map<const BBlock*, bool> seen;
    std::vector<BBlock*> work{first};
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        if (seen[b])
            continue;
        seen[b] = true;
        register_block(b);
        if (b != last)
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                work.push_back(e->BBlock_);
    }
}

/* The temporaries and frame scalars the parallel function reaches, handed
 * over in statics; one that comes back is handed over too, since a loop
 * that runs no iteration leaves it as it was.  Then what the COMRE slots
 * hand over.  The FORK follows in the same block. */
BBlock* Par_GenPreForkCode(BBlock* x)
{
    for (auto& c : G.saved_temps) {
        ILNode* use = Make_Ref_Node_Of_Object(c.object, REF_USE);
        ILNode* set = Par_NewTypedBinaryNode(IL_ASSIGN, id_like(use, c.symbol), use);
        put_end(x, set);
        Register_RefPoints_Of_Tree(set);
    }
    gen_comre_stores(x);
    return x;
}

/* After the FORK, from block x on: what comes back through the carriers,
 * then the reductions of the region's loops whose combination was left to
 * the serial function; the block the serial function continues in. */
BBlock* Par_GenPostForkCode(const ParRegion* r, BBlock* x)
{
    for (auto& c : G.saved_temps) {
        if (!c.back)
            continue;
        ILNode* def = Make_Ref_Node_Of_Object(c.object, REF_DEFINE);
        ILNode* set = Par_NewTypedBinaryNode(IL_ASSIGN, def, id_like(def, c.symbol));
        put_end(x, set);
        Register_RefPoints_Of_Tree(set);
    }
    std::vector<const ParSection*> loops;
    parallel_loop_sections(r->control_section, loops);
    BBlock* current = x;
    for (const ParSection* ls : loops) {
        const Loop* loop = ls->object;
        for (const ParVarInfo* v = info(loop)->variables; v; v = v->next) {
            const bool frame_array = is_frame_array_reduction(v);
            if (!frame_array && !(G.final_outside && G.final_loop == loop && combined_reduction(v)))
                continue;
            BBlock *f = nullptr, *l = nullptr;
            if (frame_array)
                combine_array(v, &f, &l, false);
            else
                combine_scalar(v, serial_shared, &f, &l);
            BBlock_Connect(current, f, EDGE_UNCOND);
            /* the loop's own blocks, from its first to its exit */
            register_blocks(f, l);
            current = l;
        }
    }
    return current;
}

/* Replaces the region's blocks in the serial function by a FORK of the
 * parallel function; under a condition the region stays as the way the
 * serial function takes when the loop is not worth the FORK. */
void Par_ReplaceRegionByFork(ParRegion* r, FunctionRecord* pf, ILNode* condition, BBlock* master_first,
                             BBlock* master_last)
{
    BBlock* entry = nullptr;
    BBlock* exit_to = nullptr;
    std::vector<BBlock*> blocks;
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        blocks.push_back(b);
        if (b == r->last_block)
            break;
    }
    switch (region_ends(r, &entry, &exit_to)) {
    case -2: gen_error(__LINE__, "リージョン入口が複数ある");
    case 2: gen_error(__LINE__, "リージョン出口が複数ある");
    case -1: gen_error(__LINE__, "リージョン入口がみつからない");
    case 1: gen_error(__LINE__, "リージョン出口がみつからない");
    default: break;
    }
    BBlock* x = Par_GenPreForkCode(BBlock_New());
    BBlock* const fork_block = x;
    ILNode* fork = Par_NewForkNode(pf->Symbol);
    /* what the parallel part touches: every variable of the region's table */
    for (const ParVarInfo* v = static_cast<const ParVarInfo*>(r->variables); v; v = v->next) {
        auto* o = static_cast<Object*>(v->object);
        const int32_t kind = ((v->flags & ParVarInfo::has_def) ? REF_DEFINE : 0) |
                             ((v->flags & ParVarInfo::has_use) ? REF_USE : 0);
        if (!kind || o == Dflow_SideEffectObject())
            continue;
        Make_Dummy_Ref_Node_For_Call(fork, o, kind);
        o->ObjectFlags |= 0x100u;
    }
    /* the parallel function reads the statics that carry the temporaries:
     * their stores before the FORK are not dead; those that come back are
     * written there too */
    for (auto& c : G.saved_temps)
        if (Object* carrier = Get_Object_Of_Symbol(c.symbol))
            Make_Dummy_Ref_Node_For_Call(fork, carrier, c.back ? REF_DEFINE_AND_USE : REF_USE);
    put_end(x, fork);
    /* the FORK stands for the region's outermost loop at its line */
    if (const ParSection* ls = outermost_loop_section(r->control_section))
        IL_SetWord32(IL_GetStmtHead(fork), IL_WORD_STMT_NO, ls->object->StatementNum);
    Register_RefPoints_Of_Tree(fork);
    /* the master's own share runs right after the FORK: what comes back is
     * read once it has passed the barrier behind which all shares are done */
    if (master_first) {
        BBlock_Connect(x, master_first, EDGE_UNCOND);
        x = BBlock_New();
        BBlock_Connect(master_last, x, EDGE_UNCOND);
    }
    x = Par_GenPostForkCode(r, x);
    if (!condition) {
        for (BBlock* b : blocks)
            BBlock_Delete(b);
        BBlock_Connect(entry, fork_block, EDGE_UNCOND);
        BBlock_Connect(x, exit_to, EDGE_UNCOND);
        return;
    }
    BBlock* g = BBlock_InsertOnEdge(entry, r->first_block);
    put_end(g, condition);
    Register_RefPoints_Of_Tree(condition);
    BBlock_DeleteEdge(g, r->first_block);
    BBlock_Connect(g, fork_block, EDGE_TAKEN);
    BBlock_Connect(g, r->first_block, EDGE_NOT_TAKEN);
    BBlock_Connect(x, exit_to, EDGE_UNCOND);
}

} // namespace par_gen

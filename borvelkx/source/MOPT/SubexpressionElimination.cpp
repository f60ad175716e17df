/*
 * Common-subexpression and partial-redundancy elimination of the scope.
 *
 * The subexpressions are binary integer operations whose operands are
 * constants and local scalars that nothing aliases, so that only an
 * assignment to one of the operands kills a value.  Each block records, per
 * subexpression, its occurrences and kills in statement order; from them
 * come the local properties TRANSP, COMP and ANTLOC, and the Morel-Renvoise
 * equations (full redundancy only, or with partial_redundancy the placement
 * of new computations too) say which block's first computation is redundant
 * (DELETE), which block's last one keeps its value (SAVE) and where a new one
 * goes at a block's end (INSERT).  One temporary per subexpression carries
 * the value.  Within a block, a computation that repeats one before it with
 * no kill between reads the temporary as well.  A call ends every value (it
 * would have to live in a saved register or on the stack across the call,
 * which costs more than these operations), though the computations of the
 * call's own statement still share one.
 *
 * An insertion that cannot be made (the block ends in a branch that kills the
 * value) makes the subexpression solved again alone
 * for full redundancy, which never inserts.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "MOPT/engine_ilmanager.h"
#include "MOPT/engine_list.h"
#include "MOPT/engine_memory.h"
#include "MOPT/engine_morel.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

namespace {

/* One occurrence (node set) or kill (node null) of a subexpression. */
struct Event {
    ILNode* node;
    ILNode* stmt;
};

struct Subexp {
    ILNode* rep;                 /* the first occurrence seen */
    Object* operands[2];         /* null for a constant operand */
    std::vector<std::vector<Event>> events; /* per block index */
    Object* temp = nullptr;
};

struct Block {
    BBlock* bb;
    ILNode* end_stmt; /* the branch an insertion goes before, or null */
};

bool commutative(int32_t k)
{
    return k == IL_ADD || k == IL_MUL || k == IL_BIT_AND || k == IL_BIT_OR || k == IL_BIT_XOR;
}

bool candidate_kind(int32_t k)
{
    switch (k) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_LSHIFT:
    case IL_RSHIFT:
        return true;
    default:
        return false;
    }
}

/* The operands of a node in order, through the elements of a list. */
template <typename F> void for_each_child(ILNode* n, F f)
{
    switch (IL_Shape(n)) {
    case IL_SHAPE_UNARY:
        f(IL_Op(n, 1));
        break;
    case IL_SHAPE_BINARY:
        f(IL_Op(n, 1));
        f(IL_Op(n, 2));
        break;
    case IL_SHAPE_TERNARY:
        f(IL_Op(n, 1));
        f(IL_Op(n, 2));
        f(IL_Op(n, 3));
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            f(e);
        break;
    default:
        break;
    }
}

bool special_block(const BBlock* b) { return b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI; }

/* A local scalar that only its own assignments change. */
bool plain_local(const Object* o)
{
    if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    const uint32_t bad = OF_HasAlias | OF_IsExposed | OF_IsGlobalObject | OF_IsStaticInFunction | OF_HasStaticAlias |
                         OF_IsInvalid | OF_IsPartitioned | OF_IsPseudoMember | OF_IsBitRegion;
    return (o->ObjectFlags & bad) == 0;
}

/* A usable operand: an integer constant or a plain local read. */
bool operand_of(const ILNode* n, Object** object)
{
    *object = nullptr;
    if (!n)
        return false;
    if (IL_Kind(n) == IL_CONST) {
        int64_t v;
        return Hopt_GetIntConstValue(n, &v);
    }
    if (!Hopt_IsOptVarNode(n) || !RP(n) || RP_Kind(RP(n)) != REF_USE)
        return false;
    Object* o = Get_Object_Of_Node(n);
    if (!plain_local(o))
        return false;
    *object = o;
    return true;
}

bool is_candidate(const ILNode* n, Object* objects[2])
{
    if (!n || !candidate_kind(IL_Kind(n)))
        return false;
    const int32_t code = NodeAttrCode(n);
    if (!Hopt_IsIntegerTypeKind(code) || code == ATTR_POINTER)
        return false;
    if (!operand_of(IL_Op(n, 1), &objects[0]) || !operand_of(IL_Op(n, 2), &objects[1]))
        return false;
    if (!objects[0] && !objects[1])
        return false; /* constants fold */
    return NodeAttrCode(IL_Op(n, 1)) == code && NodeAttrCode(IL_Op(n, 2)) == code;
}

bool same_subexp(const ILNode* a, const ILNode* b)
{
    if (IL_Kind(a) != IL_Kind(b) || NodeAttrCode(a) != NodeAttrCode(b))
        return false;
    const ILNode* a1 = IL_Op(a, 1);
    const ILNode* a2 = IL_Op(a, 2);
    const ILNode* b1 = IL_Op(b, 1);
    const ILNode* b2 = IL_Op(b, 2);
    if (Hopt_IsSameExp(a1, b1) && Hopt_IsSameExp(a2, b2))
        return true;
    return commutative(IL_Kind(a)) && Hopt_IsSameExp(a1, b2) && Hopt_IsSameExp(a2, b1);
}

/* A number for an operand: its Object's number, or its constant's value. */
uint64_t operand_key(const ILNode* n)
{
    if (IL_Kind(n) == IL_CONST) {
        int64_t v = 0;
        Hopt_GetIntConstValue(n, &v);
        return ((uint64_t)v << 1) | 1u;
    }
    const Object* o = Get_Object_Of_Node(n);
    return (uint64_t)(uint32_t)(o ? o->ObjectNo : -1) << 1;
}

/* The hash key of a subexpression: kind, ATTR code and operand numbers (in
 * order of size for commutative operations), numbers only so that the
 * table behaves the same from run to run. */
uint64_t subexp_key(const ILNode* n)
{
    uint64_t a = operand_key(IL_Op(n, 1));
    uint64_t b = operand_key(IL_Op(n, 2));
    if (commutative(IL_Kind(n)) && b < a)
        std::swap(a, b);
    uint64_t h = (uint64_t)IL_Kind(n) * 1000003u + (uint64_t)(uint32_t)NodeAttrCode(n);
    h = h * 0x9E3779B97F4A7C15ull ^ a;
    h = h * 0x9E3779B97F4A7C15ull ^ b;
    return h;
}

/* The candidates of a tree in evaluation order (operands before their
 * operation). */
void collect(ILNode* n, std::vector<ILNode*>* out)
{
    if (!n || IL_Shape(n) == IL_SHAPE_LEAF)
        return;
    Object* objects[2];
    if (is_candidate(n, objects)) {
        out->push_back(n);
        return;
    }
    for_each_child(n, [out](ILNode* c) { collect(c, out); });
}

/* The Objects a statement defines, with how many defining leaves each has. */
void defined_objects(const ILNode* n, std::vector<const Object*>* out)
{
    if (!n)
        return;
    if (Hopt_IsOptVarNode(n)) {
        if (RP(n) && RP_IsDef(RP(n)))
            out->push_back(Get_Object_Of_Node(n));
        return;
    }
    if (IL_Shape(n) == IL_SHAPE_LEAF)
        return;
    for_each_child(const_cast<ILNode*>(n), [out](ILNode* c) { defined_objects(c, out); });
}

bool control_statement(const ILNode* s)
{
    switch (IL_Kind(s)) {
    case IL_IF:
    case IL_GOTO:
    case IL_SWITCH:
    case IL_RETURN:
    case IL_ASSIGNED_GOTO:
        return true;
    default:
        return false;
    }
}

struct Pass {
    std::vector<Block> blocks;
    std::unordered_map<const BBlock*, int32_t> index_of;
    std::vector<Subexp> subexps;
    std::unordered_map<uint64_t, std::vector<int32_t>> by_key;
    std::unordered_map<const Object*, std::vector<int32_t>> by_operand;
    std::vector<std::vector<ILNode*>> calls;          /* per block, in order */
    std::unordered_map<const ILNode*, int32_t> order; /* a statement's place in its block */
    /* the statements whose computations this batch takes (every
     * statement's definitions and calls kill, whichever batch it is in) */
    const std::unordered_set<const ILNode*>* batch_heads = nullptr;
    bool changed = false;

    bool in_batch(const ILNode* head) const { return !batch_heads || batch_heads->count(head) != 0; }

    /* The events of a subexpression in a block with the block's calls as
     * kills, each after the computations of its own statement. */
    std::vector<Event> merged(const Subexp& e, size_t bi) const
    {
        const std::vector<Event>& ev = e.events[bi];
        const std::vector<ILNode*>& cs = calls[bi];
        if (cs.empty())
            return ev;
        std::vector<Event> out;
        size_t c = 0;
        for (const Event& x : ev) {
            const int32_t at = order.at(x.stmt);
            while (c < cs.size() && order.at(cs[c]) < at)
                out.push_back({nullptr, cs[c++]});
            out.push_back(x);
        }
        while (c < cs.size())
            out.push_back({nullptr, cs[c++]});
        return out;
    }

    void find_blocks()
    {
        /* The start, end, prologue and epilogue blocks stay outside: no
         * value is carried through them, nor computed in them. */
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            if (special_block(b))
                continue;
            index_of[b] = (int32_t)blocks.size();
            blocks.push_back({b, nullptr});
        }
    }

    int32_t find_subexp(const ILNode* n)
    {
        auto it = by_key.find(subexp_key(n));
        if (it != by_key.end())
            for (int32_t i : it->second)
                if (same_subexp(subexps[(size_t)i].rep, n))
                    return i;
        return -1;
    }

    /* Every subexpression of the scope, then the events of each block. */
    void scan()
    {
        calls.assign(blocks.size(), {});
        for (Block& blk : blocks) {
            if (!blk.bb->Stmt)
                continue;
            for (ILNode* h = IL_ListFirst(blk.bb->Stmt); h; h = IL_NextElement(h)) {
                ILNode* s = IL_Op(h, 1);
                if (!s)
                    continue;
                std::vector<ILNode*> nodes;
                if (in_batch(h))
                    collect(s, &nodes);
                for (ILNode* n : nodes) {
                    if (find_subexp(n) >= 0)
                        continue;
                    Subexp e;
                    e.rep = n;
                    is_candidate(n, e.operands);
                    e.events.resize(blocks.size());
                    const int32_t index = (int32_t)subexps.size();
                    by_key[subexp_key(n)].push_back(index);
                    if (e.operands[0])
                        by_operand[e.operands[0]].push_back(index);
                    if (e.operands[1] && e.operands[1] != e.operands[0])
                        by_operand[e.operands[1]].push_back(index);
                    subexps.push_back(std::move(e));
                }
                if (control_statement(s) && !IL_NextElement(h))
                    blk.end_stmt = s;
            }
        }
        for (size_t bi = 0; bi < blocks.size(); ++bi) {
            Block& blk = blocks[bi];
            if (!blk.bb->Stmt)
                continue;
            for (ILNode* h = IL_ListFirst(blk.bb->Stmt); h; h = IL_NextElement(h)) {
                ILNode* s = IL_Op(h, 1);
                if (!s)
                    continue;
                std::vector<const Object*> defs;
                defined_objects(s, &defs);
                const Object* top = nullptr;
                if (IL_Kind(s) == IL_ASSIGN && Hopt_IsOptVarNode(IL_Op(s, 1)))
                    top = Get_Object_Of_Node(IL_Op(s, 1));
                std::vector<ILNode*> nodes;
                if (in_batch(h))
                    collect(s, &nodes);
                const bool call = Hopt_TreeHasNodeWith(s, [](const ILNode* n) { return IL_Kind(n) == IL_CALL; });
                /* the subexpressions the statement computes or kills (a
                 * block's calls kill them all, see merged) */
                order[s] = (int32_t)order.size();
                if (call)
                    calls[bi].push_back(s);
                std::vector<int32_t> relevant;
                for (ILNode* n : nodes)
                    relevant.push_back(find_subexp(n));
                for (const Object* d : defs) {
                    auto it = by_operand.find(d);
                    if (it != by_operand.end())
                        relevant.insert(relevant.end(), it->second.begin(), it->second.end());
                }
                std::sort(relevant.begin(), relevant.end());
                relevant.erase(std::unique(relevant.begin(), relevant.end()), relevant.end());
                for (int32_t si : relevant) {
                    Subexp& e = subexps[(size_t)si];
                    int inner_kills = 0;
                    bool killed = false;
                    for (const Object* d : defs)
                        for (const Object* o : e.operands)
                            if (o && d == o) {
                                killed = true;
                                if (d != top)
                                    ++inner_kills;
                            }
                    /* a value the statement changes before its store is not
                     * used from it */
                    if (killed && top) {
                        int top_defs = 0;
                        for (const Object* d : defs)
                            if (d == top)
                                ++top_defs;
                        if (top_defs > 1)
                            ++inner_kills;
                    }
                    if (!killed || (inner_kills == 0 && top))
                        for (ILNode* n : nodes)
                            if (same_subexp(e.rep, n))
                                e.events[bi].push_back({n, s});
                    /* a value is not kept across a call: the register that
                     * would hold it costs more than computing it again */
                    if (killed)
                        e.events[bi].push_back({nullptr, s});
                }
            }
        }
    }

    bool insertion_possible(const Subexp& e, int32_t bi) const
    {
        const Block& blk = blocks[(size_t)bi];
        if (!blk.end_stmt)
            return true;
        /* the branch itself must not change the value or anything else */
        if (Hopt_TreeHasDefOrUnoptVar(blk.end_stmt) || TreeHasUnoptimizableRef(blk.end_stmt))
            return false;
        for (const Event& ev : merged(e, (size_t)bi))
            if (ev.stmt == blk.end_stmt && !ev.node)
                return false;
        return true;
    }

    MorelGraph* build_graph(int32_t bit_max)
    {
        MorelGraph* g = newMorelGraph(bit_max);
        for (size_t i = 0; i < blocks.size(); ++i)
            addMorelnode(g, (int32_t)i);
        for (size_t i = 0; i < blocks.size(); ++i) {
            BBlock* b = blocks[i].bb;
            MorelNode* n = dfnToMorelNode(g, (int32_t)i);
            if (i == 0)
                n->entry_mark = 1;
            for (BBlockEdge* x = b->HeadPredList; x; x = x->Next)
                if (!index_of.count(x->BBlock_))
                    n->entry_mark = 1;
            if (!b->HeadSuccList)
                n->exit_mark = 1;
            for (BBlockEdge* x = b->HeadSuccList; x; x = x->Next) {
                auto it = index_of.find(x->BBlock_);
                if (it == index_of.end())
                    n->exit_mark = 1;
                else
                    addEdgeMorel(g, (int32_t)i, it->second);
            }
        }
        return g;
    }

    void set_local(MorelGraph* g, const Subexp& e, int32_t bit)
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::vector<Event> ev = merged(e, i);
            if (ev.empty())
                continue;
            MorelNode* n = dfnToMorelNode(g, (int32_t)i);
            setBit(n->OCCUR, bit, true);
            if (ev.front().node)
                setBit(n->ANTLOC, bit, true);
            if (ev.back().node)
                setBit(n->COMP, bit, true);
            for (const Event& x : ev)
                if (!x.node) {
                    setBit(n->TRANSP, bit, false);
                    break;
                }
        }
    }

    Object* temp_of(Subexp& e)
    {
        if (!e.temp)
            e.temp = Create_Temp_Object(IL_GetNodeType(e.rep));
        return e.temp;
    }

    void read_temp(Subexp& e, ILNode* occurrence)
    {
        ILNode* r = Make_Ref_Node_Of_Object(temp_of(e), REF_USE);
        Hopt_RegisterTreeToReanalyze(occurrence);
        IL_SwapNodes(occurrence, r);
        Register_RefPoints_Of_Tree(r);
        IL_FreeTree(occurrence);
        changed = true;
    }

    void save_before(Subexp& e, ILNode* occurrence, ILNode* stmt, BBlock* b)
    {
        ILNode* a = MakeAssignToObject(temp_of(e), IL_CopyTree(occurrence));
        BBlock_InsertStmt(stmt, a, b, 1);
        Register_RefPoints_Of_Tree(a);
        Hopt_RegisterTreeToReanalyze(a);
        read_temp(e, occurrence);
    }

    void insert_at_end(Subexp& e, int32_t bi)
    {
        Block& blk = blocks[(size_t)bi];
        ILNode* a = MakeAssignToObject(temp_of(e), IL_CopyTree(e.rep));
        if (blk.end_stmt)
            BBlock_InsertStmt(blk.end_stmt, a, blk.bb, 1);
        else
            BBlock_InsertStmt(nullptr, a, blk.bb, 0);
        Register_RefPoints_Of_Tree(a);
        Hopt_RegisterTreeToReanalyze(a);
        changed = true;
    }

    /* Whether the solution or the block's own repetitions change anything. */
    bool worth_it(const Subexp& e, MorelGraph* g, int32_t bit)
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::vector<Event> ev = merged(e, i);
            if (ev.empty())
                continue;
            if (ev.front().node && testBit(dfnToMorelNode(g, (int32_t)i)->DELETE, bit))
                return true;
            for (size_t k = 1; k < ev.size(); ++k)
                if (ev[k].node && ev[k - 1].node)
                    return true;
        }
        return false;
    }

    void transform(Subexp& e, MorelGraph* g, int32_t bit)
    {
        const ILNode* rep_copy_source = e.rep;
        /* the insertions copy the first occurrence before anything is freed */
        ILNode* pattern = IL_CopyTree(rep_copy_source);
        e.rep = pattern;
        for (size_t i = 0; i < blocks.size(); ++i) {
            MorelNode* n = dfnToMorelNode(g, (int32_t)i);
            const std::vector<Event> ev = merged(e, i);
            const bool del = testBit(n->DELETE, bit);
            const bool save = testBit(n->SAVE, bit);
            size_t k = 0;
            bool first_run = true;
            while (k < ev.size()) {
                if (!ev[k].node) {
                    ++k;
                    first_run = false;
                    continue;
                }
                size_t end = k;
                while (end < ev.size() && ev[end].node)
                    ++end;
                const bool last_run = end == ev.size();
                if (first_run && del) {
                    for (size_t j = k; j < end; ++j)
                        read_temp(e, ev[j].node);
                } else if (end - k > 1 || (last_run && save)) {
                    save_before(e, ev[k].node, ev[k].stmt, blocks[i].bb);
                    for (size_t j = k + 1; j < end; ++j)
                        read_temp(e, ev[j].node);
                }
                first_run = false;
                k = end;
            }
        }
        for (size_t i = 0; i < blocks.size(); ++i)
            if (testBit(dfnToMorelNode(g, (int32_t)i)->INSERT, bit))
                insert_at_end(e, (int32_t)i);
        IL_FreeTree(pattern);
    }

    void solve(MorelGraph* g)
    {
        if (opt_mopt_partial_redundancy)
            computePartialRedundancy(g);
        else
            computeMorelRenvoise(g);
    }

    /* One batch of subexpressions, first to first + count - 1. */
    void batch(size_t first, size_t count)
    {
        MorelGraph* g = build_graph((int32_t)count - 1);
        initialMorelGraph(g);
        for (size_t s = 0; s < count; ++s)
            set_local(g, subexps[first + s], (int32_t)s);
        solve(g);
        std::vector<size_t> alone; /* to be solved again for full redundancy */
        for (size_t s = 0; s < count; ++s) {
            Subexp& e = subexps[first + s];
            bool ok = true;
            for (size_t i = 0; i < blocks.size() && ok; ++i)
                if (testBit(dfnToMorelNode(g, (int32_t)i)->INSERT, (int32_t)s) && !insertion_possible(e, (int32_t)i))
                    ok = false;
            if (!ok)
                alone.push_back(first + s);
        }
        /* the single re-solves read the bit-vector results of the others, so
         * they go after the batch's own changes */
        for (size_t s = 0; s < count; ++s) {
            Subexp& e = subexps[first + s];
            if (std::find(alone.begin(), alone.end(), first + s) != alone.end())
                continue;
            if (worth_it(e, g, (int32_t)s))
                transform(e, g, (int32_t)s);
        }
        resetSubexpLilMode();
        for (size_t idx : alone) {
            Subexp& e = subexps[idx];
            initialMorelGraph(g);
            set_local(g, e, 0);
            computeMorelRenvoise(g);
            if (worth_it(e, g, 0))
                transform(e, g, 0);
        }
        setSubexpLilMode();
        deleteAllBitset();
    }
};

} // namespace

void SubexpressionElimination(void)
{
    if (!current_scope || !current_scope->DFN_FirstBB)
        return;
    /* The statements of the scope in depth-first block order, cut into
     * batches by the IL managers that the engine's walk makes of them: a
     * batch ends after the statement with which the count first exceeds
     * max_count_of_subexp.  A redundancy between two batches stays. */
    std::vector<ILNode*> heads;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (b->Stmt)
            for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                if (IL_Op(h, 1))
                    heads.push_back(h);
    Dflow_Begin_Deferred_Update();
    bool changed = false;
    size_t next = 0;
    do {
        MoptEngine::initialMemoryBlock();
        std::unordered_set<const ILNode*> batch;
        ILmanagerList = newLinkManager(pointerMatchFunc);
        ILwalkManagerCount = 0;
        while (next < heads.size()) {
            ILwalk(IL_Op(heads[next], 1), nullptr);
            batch.insert(heads[next++]);
            if (ILwalkManagerCount > opt_mopt_max_count_of_subexp)
                break;
        }
        ILmanagerList = nullptr;
        {
            Pass pass;
            pass.batch_heads = &batch;
            pass.find_blocks();
            pass.scan();
            if (!pass.subexps.empty())
                pass.batch(0, pass.subexps.size());
            changed = changed || pass.changed;
        }
        MoptEngine::deleteMemoryBlock();
    } while (next < heads.size());
    Dflow_End_Deferred_Update();
    if (changed)
        Reanalyze_Registered_Objects();
}

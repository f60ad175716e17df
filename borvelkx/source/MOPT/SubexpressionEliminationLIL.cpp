/*
 * Partial-redundancy elimination on LIL, through the common-subexpression
 * engine.  A client starts a use of the engine on the current LIL scope
 * (initialPREinLIL), submits candidate operation nodes (putSubexpToPRE),
 * runs the solution (runPREinLIL) and ends the use (terminatePREinLIL).
 * Each submitted node is an occurrence of a subexpression; the
 * Morel-Renvoise equations over the scope's blocks say which occurrences
 * read a new temporary, which ones first store into it and at which block
 * ends a new computation goes.  An occurrence is replaced by a copy of the
 * temporary and the computation moves into an assignment to it.
 *
 * The low-level phase PR_Redundancy submits the sources of the scope's
 * assignments: arithmetic, shifts, loads and the loads of constants that do
 * not fit an immediate operand.
 *
 * Operands are restricted to what the engine can tell apart and kill
 * safely: optimizer variables and temporaries that are optimizable and not
 * bound to a register (a value the allocator must find in one register is
 * not moved), constants, immediates and frame bases.  A computation is never placed
 * before a block's final branch when that branch changes one of its
 * operands, and a value is not kept across a call.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"
#include "MOPT/ENGINE/engine_delete.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/moptlil.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

LinkManager* subexpList = nullptr;
/* The nodes on subexpList: a statement's operations are offered one by one,
 * and a walk of the list per offer made a block of n statements cost n
 * squared. */
std::unordered_set<const ILNode*> subexp_listed;
ArrayManager* analyze_exp = nullptr;

/* The condition-bit effects of an operation: it sets or reads T (carry,
 * borrow) or S (saturation) beside its value. */
bool touches_condition_bits(const ILNode* n)
{
    const auto bit = [n](int shift) { return ((uint32_t)IL_Word(n, 3) >> shift) & 1u; };
    switch (IL_Kind(n)) {
    case IL_INT_ADD:
    case IL_INT_SUB: return bit(6) || bit(7) || bit(10);
    case IL_DIV_STEP:
    case IL_SHIFT_ADD:
    case IL_UNIT_ADD_CM:
    case IL_UNIT_XOR:
    case IL_DECIMAL: return bit(6) || bit(7);
    case IL_RIGHT_SHIFT: return bit(1);
    default: return false;
    }
}

bool sp_relative(const ILNode* x)
{
    if (IL_Kind(x) == IL_LIL_CONST)
        return Lil_GetField(x, LF_LilConstIsOffsetFromSP) != 0;
    if (IL_Kind(x) == IL_IMMEDIATE)
        return Lil_GetField(x, LF_ImmediateIsOffsetFromSP) != 0;
    return false;
}

bool gbr_relative(const ILNode* x) { return IL_Kind(x) == IL_LIL_CONST && Lil_GetField(x, LF_LilConstIsOffsetFromGBR); }

/* An operand the engine can key and kill: see the file comment.  The
 * scope's prologue always sets the stack pointer and a GBR-relative
 * constant may meet a GBR change, so constants relative to either are not
 * taken. */
bool usable_operand(const ILNode* x)
{
    if (!x)
        return false;
    const int32_t k = IL_Kind(x);
    /* the base of a variable's frame slot, which no statement assigns */
    if (k == IL_BASE_ADDRESS)
        return true;
    if (k == IL_LIL_CONST)
        return !sp_relative(x) && !gbr_relative(x);
    if (k == IL_IMMEDIATE)
        return !sp_relative(x);
    if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
        return false;
    const Object* o = Get_Object_Of_Node(x);
    if (!o || o->AnalysisLevel == UNOPTIMIZABLE || !o->RefBlocks)
        return false;
    if (opt_mopt_partial_redundancy_only_for_local_variable_inter_bb_in_lopt && Obj_Is(o, OF_IsGlobalObject))
        return false;
    if (Lil_OptRegNo(x) != 0)
        return false;
    return RP(x) && RP_Kind(RP(x)) == REF_USE;
}

/* The memory reference of a load: an optimizable reference of an Object
 * that is not volatile; its defining references, aliases and calls among
 * them, are the load's kills. */
bool usable_memory_ref(const ILNode* load)
{
    if ((IL_Header(load) >> 15) & 1u)
        return false;
    const ILNode* r = IL_Op(load, 3);
    if (!r || !Dflow_IsRefNode(r) || IL_Kind(r) != IL_LIL_OPT_ID)
        return false;
    const Object* o = Get_Object_Of_Node(r);
    return o && o->AnalysisLevel != UNOPTIMIZABLE && o->RefBlocks && !Obj_Is(o, OF_IsExposed);
}

int32_t operand_count(const ILNode* n)
{
    const int32_t shape = IL_Shape(n);
    return shape >= IL_SHAPE_LEAF && shape <= IL_SHAPE_TERNARY ? IL_OperandCount(n) : -1;
}

bool is_float_zero_or_one(const ILNode* c)
{
    const Csym* s = IL_WordPtr<const Csym>(c, LIL_WORD_CONST_CSYM);
    if (!s || s->BaseSymbol || Csym_AttrCode(s) != ATTR_FLOAT_4)
        return false;
    const uint32_t bits = Csym_Low(s);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isnan(f) || std::isinf(f))
        return false;
    return f == 0.0f || f == 1.0f;
}

bool submitted_source(const ILNode* e)
{
    switch (IL_Kind(e)) {
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_DIV:
    case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_NEG:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_NOT:
    case IL_BITFIELD_GET:
    case IL_FLOAT_MPY_ADDSUB:
    case IL_FLOAT_RECIPROCAL:
    case IL_LOAD: return true;
    case IL_FLOAT_MPY: return IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) != IL_PAIR;
    case IL_LOAD_CONSTANT: {
        const ILNode* c = IL_Op(e, 1);
        if (!c)
            return false;
        if (IL_Kind(c) == IL_IMMEDIATE) {
            const int64_t v = Lil_ImmediateValue(c);
            return v < -128 || v > 127;
        }
        if (IL_Kind(c) == IL_LIL_CONST && Attr_KindOfTypeCode(IL_GetNodeType(c).TypeCode) == ATTR_KIND_FLOAT)
            return !is_float_zero_or_one(c);
        return true;
    }
    case IL_SPECIAL_COPY:
        return opt_mopt_partial_redundancy_for_special_copy_from_gbr_in_lopt && IL_Op(e, 1) &&
               IL_Kind(IL_Op(e, 1)) == IL_LIL_OPT_TEMP && Lil_OptRegNo(IL_Op(e, 1)) == 56;
    default: return false;
    }
}

/* The type of the value an operation computes: its own, or for an
 * operation without one (an address-add) the type of the assignment's
 * target that receives it. */
TypePair value_type(const ILNode* n)
{
    if (IL_KindTable[IL_Kind(n)].typed)
        return IL_GetNodeType(n);
    const ILNode* parent = IL_ParentThroughLinks(n);
    if (parent && IL_Kind(parent) == IL_LIL_ASSIGN && IL_Op(parent, 2) == n && IL_Op(parent, 1))
        return IL_GetNodeType(IL_Op(parent, 1));
    return TypePair{0, 0};
}

/* The kinds of value a copy can carry: integers and pointers, floating. */
bool copyable_type(const ILNode* n)
{
    const int32_t k = Attr_KindOfTypeCode(value_type(n).TypeCode);
    return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT;
}

void putLilSubexp(ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt putLilSubexp : op_node is null.");
    const ILNode* parent = IL_ParentThroughLinks(n);
    if (!parent)
        return;
    switch (IL_Kind(parent)) {
    case IL_COMBINE:
    case IL_MACHINE_CALL:
    case IL_ARG_REG:
    case IL_LIL_RETURN: return;
    default: break;
    }
    InfoCarry* c = popStaticInfoCarry();
    c->node = n;
    c->stmtHead = IL_GetStmtHead(n);
    if (!c->stmtHead)
        ENGINE_ERROR("mopt putLilSubexp : stmtHead is null.");
    const BBlock* b = IL_GetBBlockOfNode(n);
    if (!b || !b->Ext)
        ENGINE_ERROR("mopt putLilSubexp : BBlock is null.");
    c->dfn = b->Ext->DFN_No;
    c->kind = IL_Kind(n);
    c->kill = 0;
    const int32_t count = operand_count(n);
    if (count < 1)
        ENGINE_ERROR("mopt putLilSubexp : Invarid op node");
    for (int32_t i = 0; i < count; ++i)
        if (IL_Op(n, i + 1))
            writeArray(c->operands, i, IL_Op(n, i + 1));
    int32_t number = -1;
    if (putSubexpToTable(c, &number) == 1)
        addAnalyzeExp(analyze_exp, number);
    pushStaticInfoCarry(c);
}

bool has_call(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_MACHINE_CALL)
        return true;
    return IL_AnyChild(n, has_call);
}

/* The address of a function, loaded for the calls of it (the LIL
 * generator's callee temporaries): a function that calls one routine again
 * and again (an output routine called for every line) keeps the address in
 * one register the calls leave alone, so the calls are not its kills.  It
 * is shared only where it is already loaded on every path (no insertion):
 * lifted before a loop it would hold a register the calls save through
 * every iteration, most of which call nothing. */
bool callee_address(BBmanager* r)
{
    if (!r->blocks->head)
        return false;
    const auto* info = (const BBinformation*)r->blocks->head->object;
    if (!info->statements->head)
        return false;
    const auto* s = (const stmtInformation*)info->statements->head->object;
    if (!s->occurrences->head)
        return false;
    const ILNode* n = ((const stmtOccurrence*)s->occurrences->head->object)->node;
    if (!n || IL_Kind(n) != IL_LOAD_CONSTANT || !IL_Op(n, 1) || IL_Kind(IL_Op(n, 1)) != IL_LIL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(IL_Op(n, 1), LIL_WORD_CONST_CSYM);
    return c && c->BaseSymbol && Sym_Kind(c->BaseSymbol) == KIND_FUNCTION;
}

/* A value is not kept across a call: it would live in a register the
 * callee saves or on the stack, which costs more than the computation.
 * Every call statement of the scope ends every subexpression but a
 * function's address (callee_address).  Only the
 * calls that matter are entered: in a block where the subexpression
 * occurs, the first call of each stretch before, between and after its
 * statements and every call that is one of them; elsewhere the block's
 * first call. */
void kill_at_calls(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !bblockIsInScope(b))
            continue;
        std::vector<ILNode*> heads;
        std::vector<int32_t> calls;
        std::unordered_map<const ILNode*, int32_t> place;
        for (ILNode* h : IL_Stmts(b)) {
            place[h] = (int32_t)heads.size();
            if (has_call(IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h))
                calls.push_back((int32_t)heads.size());
            heads.push_back(h);
        }
        if (calls.empty())
            continue;
        const int32_t dfn = b->Ext->DFN_No;
        for (int32_t i = 0; i <= analyze_exp->last; ++i) {
            BBmanager* r = zz_subexpressionIDtoBB((int32_t)(intptr_t)retrieveArray(analyze_exp, i));
            if (callee_address(r))
                continue;
            std::vector<int32_t> at; /* the subexpression's statements in the block */
            if (BBinformation* info = findBBinformation(r, dfn))
                for (LinkElement* e = info->statements->head; e; e = e->next) {
                    auto it = place.find(((const stmtInformation*)e->object)->stmt);
                    if (it != place.end())
                        at.push_back(it->second);
                }
            std::vector<int32_t> chosen;
            size_t k = 0; /* the first statement after the current stretch */
            int32_t stretch = -1;
            for (int32_t c : calls) {
                while (k < at.size() && at[k] < c)
                    ++k;
                if (k < at.size() && at[k] == c) {
                    chosen.push_back(c);
                    continue;
                }
                if ((int32_t)k != stretch) {
                    chosen.push_back(c);
                    stretch = (int32_t)k;
                }
            }
            std::vector<ILNode*> kills;
            for (int32_t c : chosen)
                kills.push_back(heads[(size_t)c]);
            addOrderedKills(r, dfn, kills.data(), (int32_t)kills.size(), place);
        }
    }
}

/* One instruction whose operands are at hand (a load through a register
 * with a constant displacement, a constant, a step or shift by a constant):
 * computing it again costs no more than the copy a temporary needs. */
bool cheap_in_lil(const ILNode* n)
{
    if (!n || Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) != ATTR_KIND_INTEGER)
        return false;
    const auto leaf_or_constant = [](const ILNode* x) {
        return x && (IL_IsLilRefLeaf(x) || IL_Kind(x) == IL_IMMEDIATE || IL_Kind(x) == IL_LIL_CONST);
    };
    switch (IL_Kind(n)) {
    case IL_LOAD_CONSTANT:
    case IL_NOT: return true;
    case IL_LOAD: return leaf_or_constant(IL_Op(n, 1)) && IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_IMMEDIATE;
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT: return IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_IMMEDIATE;
    default: return false;
    }
}

void collect_lil_variables(const ILNode* n, std::vector<const Object*>& seen)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_LIL_OPT_ID || IL_Kind(n) == IL_LIL_OPT_TEMP) {
        if (const Object* o = Get_Object_Of_Node(n))
            seen.push_back(o);
        return;
    }
    IL_ForEachChild(n, [&](const ILNode* c) { collect_lil_variables(c, seen); });
}

/* The most values live at once over statements [from, to] of a block: a
 * value lives from the first statement of the block that names it to the
 * last (LIL makes a temporary of every intermediate value, so the number of
 * names over a stretch says little; their overlap is what takes registers). */
int32_t most_live(const std::vector<std::vector<const Object*>>& names, size_t from, size_t to)
{
    std::unordered_map<const Object*, std::pair<size_t, size_t>> range;
    for (size_t i = 0; i < names.size(); ++i)
        for (const Object* o : names[i]) {
            auto it = range.find(o);
            if (it == range.end())
                range.emplace(o, std::make_pair(i, i));
            else
                it->second.second = i;
        }
    std::vector<int32_t> delta(names.size() + 1, 0);
    for (const auto& kv : range) {
        const size_t a = kv.second.first > from ? kv.second.first : from;
        const size_t b = kv.second.second < to ? kv.second.second : to;
        if (a > b)
            continue;
        delta[a]++;
        delta[b + 1]--;
    }
    int32_t live = 0, most = 0;
    for (size_t i = from; i <= to; ++i) {
        live += delta[i];
        most = live > most ? live : most;
    }
    return most;
}

/* A load of a variable at a fixed address (not one relative to GBR). */
bool fixed_address_load(const ILNode* n)
{
    const ILNode* x = n && IL_Kind(n) == IL_LOAD ? IL_Op(n, 1) : nullptr;
    if (!x || IL_Kind(x) != IL_LIL_CONST || gbr_relative(x))
        return false;
    const Csym* c = IL_WordPtr<Csym>(x, LIL_WORD_CONST_CSYM);
    return c && c->BaseSymbol;
}

/* The values live at once beyond which a cheap subexpression is not given
 * a temporary.  The count sees only the names of the block itself (not the
 * variables live through it), so it stays below the registers the
 * allocator hands out for values (R1-R14). */
constexpr int32_t kLilCrowdedValues = 9;

/* Register pressure: the temporary of a subexpression lives from its first
 * occurrence to its last.  Where more values than the registers hold are
 * live at some point between them, it takes the register of another value,
 * which the allocator then keeps in a frame slot (a store and a load for
 * each of its uses): a cheap computation is better done again.  The
 * stretch is taken block by block, from the first occurrence to the end of
 * its block and from the start of a later block to its last occurrence; a
 * subexpression whose computation moves (an insertion) is left to the
 * placement. */
bool crowded_in_lil(const BBmanager* r)
{
    const stmtOccurrence* first = nullptr;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->insert)
            return false;
        for (LinkElement* f = info->statements->head; f && !first; f = f->next) {
            const auto* st = (const stmtInformation*)f->object;
            if (st->occurrences->head)
                first = (const stmtOccurrence*)st->occurrences->head->object;
        }
    }
    if (!first || !cheap_in_lil(first->node))
        return false;
    std::vector<const BBinformation*> blocks;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        for (LinkElement* f = info->statements->head; f; f = f->next)
            if (((const stmtInformation*)f->object)->occurrences->head) {
                blocks.push_back(info);
                break;
            }
    }
    if (blocks.empty())
        return false;
    /* Outside loops a load of a variable at a fixed address is not cheap:
     * its address is a literal, loaded again before each load where the
     * block's registers are taken, so a repetition is two instructions and a
     * pool word against the one frame load of a spilled value.  In a loop
     * the value it would hold a register for can be a base the loop steps,
     * which a spill would load and store in every iteration. */
    if (fixed_address_load(first->node)) {
        bool in_loop = false;
        for (const BBinformation* info : blocks) {
            const BBlock* b = getBBlockFromDFN(info->dfn);
            const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
            in_loop = in_loop || (l && !CflowIsDummyLoop(l));
        }
        if (!in_loop)
            return false;
    }
    int32_t lowest = blocks[0]->dfn;
    for (const BBinformation* info : blocks)
        lowest = info->dfn < lowest ? info->dfn : lowest;
    for (const BBinformation* info : blocks) {
        std::unordered_set<const ILNode*> heads;
        for (LinkElement* f = info->statements->head; f; f = f->next) {
            const auto* st = (const stmtInformation*)f->object;
            if (st->occurrences->head)
                heads.insert(st->stmt);
        }
        const BBlock* b = getBBlockFromDFN(info->dfn);
        if (!b || !b->Stmt)
            continue;
        std::vector<std::vector<const Object*>> names;
        size_t from = SIZE_MAX, to = 0;
        for (const ILNode* h : IL_Stmts(b)) {
            if (heads.count(h)) {
                from = from == SIZE_MAX ? names.size() : from;
                to = names.size();
            }
            names.emplace_back();
            collect_lil_variables(IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h, names.back());
        }
        if (from == SIZE_MAX)
            continue;
        const bool opens = info->dfn == lowest;
        if (!opens)
            from = 0;
        else if (blocks.size() > 1)
            to = names.size() - 1;
        /* the subexpression's own temporary lives over the stretch too */
        if (most_live(names, from, to) + 1 > kLilCrowdedValues)
            return true;
    }
    return false;
}

bool has_insertion(const BBmanager* r)
{
    for (LinkElement* e = r->blocks->head; e; e = e->next)
        if (((const BBinformation*)e->object)->insert)
            return true;
    return false;
}

/* The first occurrence's operation node. */
const ILNode* first_occurrence(const BBmanager* r)
{
    for (LinkElement* e = r->blocks->head; e; e = e->next)
        for (LinkElement* f = ((const BBinformation*)e->object)->statements->head; f; f = f->next) {
            const auto* st = (const stmtInformation*)f->object;
            if (st->occurrences->head)
                return ((const stmtOccurrence*)st->occurrences->head->object)->node;
        }
    return nullptr;
}

/* A computation without operands (a constant, an address) is anticipated
 * from the function's entry on: the placement puts it at the earliest
 * point, where its temporary takes a register through every loop before
 * the code that uses it.  Such an insertion is kept only where it lifts the
 * computation out of a loop that uses it: in the block of an occurrence's
 * loop, or in the preheader of that loop or of a loop around it. */
bool insertion_far_from_uses(const BBmanager* r)
{
    const ILNode* n = first_occurrence(r);
    if (!n || IL_Kind(n) != IL_LOAD_CONSTANT)
        return false;
    std::vector<const Loop*> loops;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->statements->head)
            if (const BBlock* b = getBBlockFromDFN(info->dfn))
                if (b->Ext)
                    loops.push_back(b->Ext->BelongingLoop);
    }
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (!info->insert)
            continue;
        const BBlock* b = getBBlockFromDFN(info->dfn);
        if (!b || !b->Ext)
            return true;
        bool near = false;
        for (const Loop* l : loops) {
            if (b->Ext->BelongingLoop == l)
                near = true;
            for (const Loop* up = l; up && !near; up = CflowParentLoop(up))
                if (!CflowIsDummyLoop(up) && CflowLoopPreheader(up) == b)
                    near = true;
            if (near)
                break;
        }
        if (!near)
            return true;
    }
    return false;
}

bool call_branch(const ILNode* s, bool* call)
{
    *call = false;
    switch (IL_Kind(s)) {
    case IL_LIL_ASSIGNED_GOTO:
    case IL_LIL_RETURN:
    case IL_BRANCH_TABLE:
    case IL_INT_COMP:
    case IL_BIT_TEST:
    case IL_FLOAT_TEST:
    case IL_GOTO: return true;
    case IL_CONDITIONAL:
        *call = IL_Op(s, 3) && IL_Kind(IL_Op(s, 3)) == IL_MACHINE_CALL;
        return true;
    case IL_COMBINE:
        for (const ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            if (call_branch(e, call))
                return true;
        return false;
    default: return false;
    }
}

ILNode* last_stmt(const BBlock* b)
{
    if (!b->Stmt || !IL_ListLast(b->Stmt))
        return nullptr;
    ILNode* h = IL_ListLast(b->Stmt);
    return IL_Kind(h) == IL_LIL_STMT_HEAD || IL_Kind(h) == IL_STMT_HEAD ? IL_Op(h, 1) : h;
}

/* A computation can go at the block's end: not before a branch that is a
 * call, nor before a branch that changes one of its operands. */
bool insert_possible_at(BBmanager* r, const BBinformation* info, const BBlock* b)
{
    ILNode* s = last_stmt(b);
    if (!s)
        return true;
    bool call = false;
    if (!isBranchStmt(s, &call))
        return true;
    if (call)
        return false;
    if (!info || !info->statements->tail)
        return true;
    const auto* last = (const stmtInformation*)info->statements->tail->object;
    (void)r;
    return !(last->kill && IL_GetStmtHead(s) == IL_GetStmtHead(last->stmt));
}

bool insertImpossibleInLIL(BBmanager* r)
{
    if (!r)
        ENGINE_ERROR("mopt insertImpossibleInLIL : bbmanager is null.");
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        const auto* info = (const BBinformation*)e->object;
        if (info->insert && !insert_possible_at(r, info, getBBlockFromDFN(info->dfn)))
            return true;
    }
    return false;
}

ILNode* makeCopyNodeInLIL(const ILNode* n)
{
    const TypePair t = value_type(n);
    const int32_t k = Attr_KindOfTypeCode(t.TypeCode);
    ILNode* c;
    if (k == ATTR_KIND_INTEGER)
        c = IL_NewNode(IL_INT_COPY);
    else if (k == ATTR_KIND_FLOAT)
        c = IL_NewNode(IL_FLOAT_COPY);
    else
        LOGICAL_ERROR(1, "演算の結果型が不正。");
    IL_SetNodeType(c, t.Attribute, t.TypeCode);
    return c;
}

ILNode* make_assign(Object* temp, ILNode* value)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* target = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    IL_SetOp(a, 1, target);
    IL_SetParent(target, a);
    IL_SetOp(a, 2, value);
    IL_SetParent(value, a);
    return a;
}

void place(ILNode* assign, ILNode* before_stmt, BBlock* b)
{
    if (before_stmt)
        BBlock_InsertStmt(before_stmt, assign, b, 1);
    else
        BBlock_InsertStmt(nullptr, assign, b, 0);
    Register_RefPoints_Of_Tree(assign);
    Hopt_RegisterTreeToReanalyze(assign);
}

/* The target of the statement an ADD_IM_LEFT occurrence was replaced in
 * (by its copy c) no longer asks for the register the code generator gave
 * it (sdc_for_gr1 off). */
void setTargetRegister(ILNode* c, const ILNode* n)
{
    if (!c)
        ENGINE_ERROR("mopt setTargetRegister : copy_node is null.");
    if (!n)
        ENGINE_ERROR("mopt setTargetRegister : op node is null.");
    if (IL_Kind(n) != IL_ADD_IM_LEFT)
        return;
    ILNode* parent = IL_ParentThroughLinks(c);
    if (!parent)
        ENGINE_ERROR("mopt setTargetRegister : parent is null.");
    if (IL_Kind(parent) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(parent, 1);
    if (!target)
        ENGINE_ERROR("mopt setTargetRegister : target tmp is null.");
    if (IL_Kind(target) == IL_LIL_OPT_TEMP)
        lilSetNodeRegister(target, 0);
}

bool deleteSubexpInLIL(BBmanager* r)
{
    stmtOccurrence* o = nullptr;
    if (r->occurrenceCount == 0 || !findDelete1st(r, &o))
        return false;
    if (!opt_mopt_aggressive_pre_for_lopt && !findDelete(r, &o))
        return false;
    Object* temp = nullptr;
    ILNode* pattern = nullptr;
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        auto* info = (BBinformation*)e->object;
        for (LinkElement* f = info->statements->head; f; f = f->next) {
            auto* s = (stmtInformation*)f->object;
            if (!s->del || !s->occurrences->head)
                continue;
            if (s->occurrences->head != s->occurrences->tail)
                ENGINE_ERROR("mopt deleteSubexpInLIL : too many subexpInfo.");
            ILNode* n = ((stmtOccurrence*)s->occurrences->head->object)->node;
            ILNode* stmt = IL_Op(s->stmt, 1);
            if (IL_Kind(stmt) != IL_LIL_ASSIGN)
                LOGICAL_ERROR(1, "LIL_ASSIGNでないノードが来た");
            BBlock* b = IL_GetBBlockOfNode(n);
            if (!temp) {
                temp = Create_Temp_Object(value_type(n));
                pattern = IL_CopyTree(n);
            }
            if (s->save)
                place(make_assign(temp, IL_CopyTree(n)), stmt, b);
            ILNode* c = makeCopyNodeInLIL(n);
            ILNode* u = Make_Ref_Node_Of_Object(temp, REF_USE);
            IL_SetOp(c, 1, u);
            IL_SetParent(u, c);
            Hopt_RegisterTreeToReanalyze(n);
            IL_SwapNodes(n, c);
            if (!opt_mopt_sdc_for_gr1)
                setTargetRegister(c, n);
            Register_RefPoints_Of_Tree(c);
            Hopt_RegisterTreeToReanalyze(c);
            zz_addLink(deleteILlist, n);
        }
    }
    for (LinkElement* e = r->blocks->head; e; e = e->next) {
        auto* info = (BBinformation*)e->object;
        if (!info->insert)
            continue;
        BBlock* b = getBBlockFromDFN(info->dfn);
        ILNode* last = last_stmt(b);
        bool call = false;
        place(make_assign(temp, IL_CopyTree(pattern)), last && isBranchStmt(last, &call) ? last : nullptr, b);
    }
    zz_addLink(deleteILlist, pattern);
    return true;
}

} // namespace

bool isBranchStmt(const ILNode* s, bool* call)
{
    if (!s)
        ENGINE_ERROR("mopt isBranchStmt : node is null.");
    return call_branch(s, call);
}

bool insertPossibleAtBlockEndInLIL(const BBlock* b)
{
    ILNode* s = last_stmt(b);
    if (!s)
        return true;
    bool call = false;
    return !(isBranchStmt(s, &call) && call);
}

void initialPREinLIL(void)
{
    CflowUpdateScope(1);
    MoptEngine::initialMemoryBlock();
    if (deleteILlist)
        ENGINE_ERROR("mopt initialPREinLIL : deleteILlist is not null.");
    deleteILlist = newLinkManager(nullptr);
    newSubexpressionID();
    newAddManager();
    newKillManager();
    analyze_exp = newArray(1000);
    newStaticInfoCarry();
    subexpList = newLinkManager(pointerMatchFunc);
    subexp_listed.clear();
}

void putSubexpToPRE(ILNode* n)
{
    if (!n)
        ENGINE_ERROR("mopt putSubexpToPRE : op node is null.");
    if (!subexpList)
        ENGINE_ERROR("mopt putSubexpToPRE : subexpression list is null.");
    if (touches_condition_bits(n) || !copyable_type(n))
        return;
    const int32_t count = operand_count(n);
    if (count < 0)
        LOGICAL_ERROR(1, "可変子ノードはこないはず");
    if (count == 0)
        return;
    const int32_t tested = IL_Kind(n) == IL_LOAD ? 2 : count;
    for (int32_t i = 1; i <= tested; ++i) {
        const ILNode* x = IL_Op(n, i);
        if (!x && i == 3)
            continue;
        if (!usable_operand(x))
            return;
    }
    if (IL_Kind(n) == IL_LOAD && !usable_memory_ref(n))
        return;
    if (!subexp_listed.insert(n).second)
        return;
    zz_addLink(subexpList, n);
}

bool runPREinLIL(void)
{
    if (!subexpList)
        ENGINE_ERROR("mopt runPREinLIL : subexpList is null.");
    for (LinkElement* e = subexpList->head; e; e = e->next)
        putLilSubexp((ILNode*)e->object);
    freeLink(subexpList);
    subexpList = nullptr;
    subexp_listed.clear();
    const int32_t last = analyze_exp->last;
    if (last < 0)
        return false;
    kill_at_calls();
    /* Only a subexpression that occurs twice or more can be found redundant,
     * and neither the solution nor the deletions read any other, so the graph
     * carries a bit for those alone.  Nothing is offered from here on: a
     * count below 2 stays below 2.  (A switch offers a constant per case,
     * each once, and a bit for each in every block made the graph grow with
     * the square of the cases.) */
    ArrayManager* solved = newArray(1000);
    for (int32_t i = 0; i <= last; ++i) {
        const auto number = (int32_t)(intptr_t)retrieveArray(analyze_exp, i);
        if (zz_subexpressionIDtoBB(number)->occurrenceCount >= 2)
            addAnalyzeExp(solved, number);
    }
    if (solved->last < 0) {
        freeAnalyzeExp(solved);
        return false;
    }
    MorelGraph* g = makeMorelGraph(solved->last);
    solveAllSubexpressions(g, solved, opt_mopt_morel_for_lopt != 0);
    bool changed = false;
    for (int32_t i = 0; i <= solved->last; ++i) {
        BBmanager* r = zz_subexpressionIDtoBB((int32_t)(intptr_t)retrieveArray(solved, i));
        if (r->occurrenceCount < 2 || (!callee_address(r) && crowded_in_lil(r)))
            continue;
        if (opt_mopt_morel_for_lopt && !r->innerBlockOnly && opt_mopt_code_hoisting_in_pre_for_lopt) {
            codeHoistingInPRE(g, r, solved, i);
        } else if (opt_mopt_morel_for_lopt && !r->innerBlockOnly &&
                   (insertImpossibleInLIL(r) || insertion_far_from_uses(r) || (callee_address(r) && has_insertion(r)))) {
            resetSubexpLilMode();
            initialMorelGraph(g);
            calculateLocalAll(r);
            zz_setInformationToMorel(solved, i, g);
            computeMorelRenvoise(g);
            returnInformationToBB(solved, i, g);
            calculateDeleteAll(r);
            setSubexpLilMode();
        }
        if (deleteSubexpInLIL(r))
            changed = true;
    }
    freeMorelGraph(g);
    freeAnalyzeExp(solved);
    return changed;
}

void terminatePREinLIL(void)
{
    freeDeleteILlist();
    freeStaticInfoCarry();
    freeAddManager();
    freeKillManager();
    freeSubexpressionID();
    analyze_exp = nullptr;
    MoptEngine::deleteMemoryBlock();
    Reanalyze_Registered_Objects();
}

namespace {

/* The function symbol whose address a statement t = LOAD_CONSTANT(&f)
 * loads into a temporary, or none. */
DictSymbol* loaded_function(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || IL_Kind(IL_Op(s, 1)) != IL_LIL_OPT_TEMP)
        return nullptr;
    const ILNode* v = IL_Op(s, 2);
    if (!v || IL_Kind(v) != IL_LOAD_CONSTANT || !IL_Op(v, 1) || IL_Kind(IL_Op(v, 1)) != IL_LIL_CONST)
        return nullptr;
    const Csym* c = IL_WordPtr<Csym>(IL_Op(v, 1), LIL_WORD_CONST_CSYM);
    if (!c || !c->BaseSymbol || Sym_Kind(c->BaseSymbol) != KIND_FUNCTION || Csym_Low(c) != 0)
        return nullptr;
    return c->BaseSymbol;
}

void count_temp_reads(const ILNode* n, std::unordered_map<const Object*, int32_t>& reads)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_LIL_OPT_TEMP) {
        if (const Object* o = Get_Object_Of_Node(n))
            ++reads[o];
        return;
    }
    IL_ForEachChild(n, [&](const ILNode* c) { count_temp_reads(c, reads); });
}

/* A callee's address that no other call shares goes back into the call:
 * the pseudo-code generator loads it at the call into a register of its
 * own, where a temporary would take one of the allocator's for its short
 * life. */
void direct_unshared_callees(void)
{
    std::unordered_map<const Object*, int32_t> reads, loads;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !bblockIsInScope(b))
            continue;
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
            if (!s)
                continue;
            if (loaded_function(s)) {
                if (const Object* o = Get_Object_Of_Node(IL_Op(s, 1)))
                    ++loads[o];
                count_temp_reads(IL_Op(s, 2), reads);
            } else if (IL_Kind(s) == IL_LIL_ASSIGN) {
                if (IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) != IL_LIL_OPT_TEMP)
                    count_temp_reads(IL_Op(s, 1), reads);
                else if (IL_Op(s, 1))
                    ++loads[Get_Object_Of_Node(IL_Op(s, 1))];
                count_temp_reads(IL_Op(s, 2), reads);
            } else {
                count_temp_reads(s, reads);
            }
        }
    }
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !bblockIsInScope(b))
            continue;
        std::vector<ILNode*> heads;
        for (ILNode* h : IL_Stmts(b))
            heads.push_back(h);
        for (size_t i = 0; i < heads.size(); ++i) {
            ILNode* s = IL_Kind(heads[i]) == IL_LIL_STMT_HEAD ? IL_Op(heads[i], 1) : heads[i];
            DictSymbol* f = loaded_function(s);
            const Object* o = f ? Get_Object_Of_Node(IL_Op(s, 1)) : nullptr;
            if (!o || loads[o] != 1 || reads[o] != 1)
                continue;
            /* its one reader: the callee of a call later in the block */
            ILNode* call = nullptr;
            for (size_t j = i + 1; j < heads.size() && !call; ++j) {
                ILNode* t = IL_Kind(heads[j]) == IL_LIL_STMT_HEAD ? IL_Op(heads[j], 1) : heads[j];
                ILNode* c = t && IL_Kind(t) == IL_LIL_ASSIGN ? IL_Op(t, 2) : t;
                if (c && IL_Kind(c) == IL_MACHINE_CALL && IL_Op(c, 2) && IL_Kind(IL_Op(c, 2)) == IL_LIL_OPT_TEMP &&
                    Get_Object_Of_Node(IL_Op(c, 2)) == o)
                    call = c;
            }
            if (!call)
                continue;
            ILNode* id = IL_NewNode(IL_LIL_ID);
            lilSetNodeAttr(id, ATTR_VOID);
            IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, f);
            ILNode* old = IL_Op(call, 2);
            Hopt_RegisterTreeToReanalyze(old);
            IL_SwapNodes(old, id);
            zz_addLink(deleteILlist, old);
            Hopt_RegisterTreeToReanalyze(s);
            BBlock_DeleteStmt(s, 1);
        }
    }
}

} // namespace

bool PR_Redundancy(void)
{
    if (!current_scope || !current_scope->DFN_FirstBB)
        return false;
    initialPREinLIL();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI)
            continue;
        if (!b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
            if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            const ILNode* t = IL_Op(s, 1);
            ILNode* e = IL_Op(s, 2);
            if (!t || !e || IL_Kind(t) == IL_PAIR)
                continue;
            if (IL_IsLilRefLeafKind(IL_Kind(t)) && Lil_OptRegNo(t) == 16)
                continue;
            if (submitted_source(e))
                putSubexpToPRE(e);
        }
    }
    const bool changed = runPREinLIL();
    if (opt_lilgen_kx_temp_call)
        direct_unshared_callees();
    terminatePREinLIL();
    return changed;
}

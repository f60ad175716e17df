/*
 * The values of the propagation applied to a scope in the post-pass: uses
 * of variables that hold a known constant on entry to the procedure or
 * after a call become that constant where the value holds on every path,
 * and the results of calls of procedures with a unique return constant
 * become the constant itself.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"

// Turns the constants that propagation found for one procedure into changes of its intermediate
// tree. Entry values and the constants its callees leave behind go into one numbered list, a
// forward bit-set problem finds which of them hold at the end of each block, and uses they reach
// are swapped for constant nodes. Constant propagation then runs over the scope, array shapes are
// resolved from the assignments it leaves, and calls with a unique return value are replaced last.
// This counter of swapped uses is compared with the propagation limit; nothing here resets it, so
// the limit spans procedures.
int32_t IPD_Replaced_Uses_In_Run;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_value_ppt", line, 1, text, nullptr); }

// Created and deleted by IPD_Value_Analysis_For_Scope. The copied value records and the bit sets
// live in it, so no pointer to them may be kept after the scope is done.
MemSection* work;

// Rows are indexed by call site number, with row 0 for the procedure entry, which has neither site
// nor call. A row also keeps its null members when the edge has no callee or the callee is not a
// procedure.
struct Row {
    CGCallSite* site = nullptr;
    ILNode* call = nullptr;
    IPD_Value* values = nullptr;
};

/* one value of the scope: its row (0 the entry) and its record */
struct Available {
    int32_t row;
    IPD_Value* value;
};

// The out pointer doubles as the mark of a reached block: it stays null for blocks the depth-first
// walk did not visit, and in_scope tests exactly that. The computed flag tells a set that has been
// worked out from one that is still in its initial state.
struct BlockSets {
    BitSet* gen = nullptr;
    BitSet* notkill = nullptr;
    BitSet* out = nullptr;
    bool computed = false;
};

// The position of a record in values is also its bit number in every set of the analysis. The list
// must therefore be neither reordered nor extended once collect_values has sized the equal sets.
struct ScopeValues {
    std::vector<Row> rows;
    std::vector<Available> values;
    std::vector<BitSet*> equal; /* equal[i]: the values equal to value i */
    std::vector<BlockSets> blocks; /* by DFN number, 1 to B */
    int32_t count = 0;
    DflowInfo* info = nullptr;
};

// The next cell is read after f returns, so f must not unlink or free the cells of the edge and
// call site lists.
template <typename F>
void each_callee_site(CG_Node* n, F f)
{
    for (FW_Cell* c = n->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        for (FW_Cell* s = e->callsites; s; s = s->next) f(e, static_cast<CGCallSite*>(s->value));
    }
}

// The result is null for a variable that the analysis inside the procedure does not track. Call
// values of that kind are dropped on collection; entry values keep their place in the list, but
// kill nothing and replace nothing.
Object* dflow_object(const IPD_Value* v) { return v->Object ? v->Object->DflowObject : nullptr; }

// Depth-first numbers start at 1 and slot 0 stays unused. A missing block, a block without
// extension data or a number outside the table is an internal error, so callers that may meet such
// a block test in_scope first.
BlockSets& sets_of(ScopeValues& sv, const BBlock* b)
{
    const int32_t no = b && b->Ext ? b->Ext->DFN_No : -1;
    if (no < 1 || no >= static_cast<int32_t>(sv.blocks.size())) fail(__LINE__, "基本ブロック番号が変");
    return sv.blocks[static_cast<size_t>(no)];
}

/* a block of the scope that its depth-first walk reached */
bool in_scope(const ScopeValues& sv, const BBlock* b)
{
    const int32_t no = b && b->Ext && b->Ext->BelongingScope == current_scope ? b->Ext->DFN_No : -1;
    return no >= 1 && no < static_cast<int32_t>(sv.blocks.size()) && sv.blocks[static_cast<size_t>(no)].out;
}

void collect_values(ScopeValues& sv, CG_Node* node, const IPD_LS* ls, const IPD_GS* gs)
{
    int32_t n = 0;
    // The sites are counted before the table is sized because site_no is used directly as the row
    // index; with n sites only 1 to n are accepted below.
    each_callee_site(node, [&](CGEdge*, CGCallSite*) { ++n; });
    sv.rows.assign(static_cast<size_t>(n) + 1, Row{});
    sv.rows[0].values = IPD_Copy_Value_List(gs->ValueIn, work);
    for (IPD_Value* v = sv.rows[0].values; v; v = v->Next) {
        sv.values.push_back({0, v});
        if (IPD_List_Member(ls->VIUse, reinterpret_cast<uintptr_t>(v->Object))) ++sv.info->NumOfEntryValuesUsed;
    }
    each_callee_site(node, [&](CGEdge* e, CGCallSite* s) {
        if (!e->callee || e->callee->type != OPT_PROC) return;
        if (s->site_no < 1 || s->site_no > n) fail(__LINE__, "コールサイト番号がおかしい");
        Row& r = sv.rows[static_cast<size_t>(s->site_no)];
        r.site = s;
        r.call = s->Mil;
        const DflowInfo* cd = IPD_Dflow_Info(e->callee);
        if (!r.call || !cd || !(cd->SummaryFlags & IPD_HAS_GS)) return;
        IPD_GS* cgs = IPD_Open_GS(e->callee);
        IPD_Value* out = IPD_Values_Out_Of_Call(cgs->ValueGen, node, s, work);
        IPD_Close_GS(e->callee);
        IPD_Value** tail = &r.values;
        // The successor is saved first because a kept record is cut off and appended to the row's
        // own list. From A constant, B not constant, C constant, the row ends up with A followed
        // by C, and only those two get a bit number.
        for (IPD_Value* v = out; v;) {
            IPD_Value* next = v->Next;
            if (v->Exp.ExpKind == IPD_EXP_CONST && dflow_object(v)) {
                v->Next = nullptr;
                *tail = v;
                tail = &v->Next;
                sv.values.push_back({s->site_no, v});
                if (IPD_Query_CallSite(v->Object, 5, s)) ++sv.info->NumOfCallValuesUsed;
            }
            v = next;
        }
    });
    sv.count = static_cast<int32_t>(sv.values.size());
    // Equal values found at different places share their bits. If value 2 says x is 5 after one
    // call and value 4 says the same after another, equal[2] and equal[4] are both {2, 4}.
    // Generating either sets both bits, so where the two paths meet the intersection still
    // contains them; with separate bits it would be empty and the constant lost.
    for (int32_t i = 0; i < sv.count; ++i) {
        BitSet* e = BitSet_New(static_cast<uint32_t>(sv.count), work);
        for (int32_t j = 0; j < sv.count; ++j)
            if (i == j || IPD_Equal_Values(sv.values[static_cast<size_t>(i)].value, sv.values[static_cast<size_t>(j)].value))
                BitSet_Add(e, static_cast<uint32_t>(j));
        sv.equal.push_back(e);
    }
}

/* whether the call's block redefines the value's variable after the call */
bool is_Not_Redefined_After(const ILNode* call, const IPD_Value* v, const BBlock* block)
{
    Object* o = dflow_object(v);
    if (!o) fail(__LINE__, "手続き内解析対象変数でない");
    // References are walked backwards from the last one in the block down to the call's statement.
    // With the call in statement 4 and references in 2, 4 and 7, a definition in 7 gives false,
    // while a use in 7 leads on to 4, where the walk ends with true. Stopping at the call's own
    // statement keeps the write made by the call itself from counting as a redefinition.
    const int32_t at = Get_StmtNo_Of_Node(call);
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->BBlock != block) continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted) fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->LastRefPoint; r; r = RP(r)->PrevRef) {
            if (RP_StmtNo(r) <= at) break;
            if (RP_IsDef(RP(r))) return false;
            if (r == rb->FirstRefPoint) break;
        }
    }
    return true;
}

// The reference chain runs on past the block, so the walk has to end at LastRefPoint, after that
// reference has been tested too.
bool has_definition(const RefBlock* rb)
{
    for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (RP_IsDef(RP(r))) return true;
        if (r == rb->LastRefPoint) break;
    }
    return false;
}

// With unless_queued false a block may stand in the queue more than once. That costs a visit but
// does not keep the solver running, since a repeated visit that changes nothing queues nothing.
void queue_successors(IPD_Queue* q, const BBlock* b, bool unless_queued)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        const auto key = reinterpret_cast<uintptr_t>(e->BBlock_);
        if (!unless_queued || !IPD_Queue_Contains(q, key)) IPD_Queue_Append(q, key);
    }
}

/* A forward must-problem: a value is available at the end of a block when
 * it holds there on every path from the scope entry. */
void solve_availability(ScopeValues& sv)
{
    const uint32_t t = static_cast<uint32_t>(sv.count);
    sv.blocks.assign(static_cast<size_t>(current_scope->NumOfBBlocks) + 1, BlockSets{});
    std::vector<BBlock*> order;
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        BlockSets& s = sets_of(sv, b);
        s.gen = BitSet_New(t, work);
        s.out = BitSet_New(t, work);
        s.notkill = BitSet_New(t, work);
        BitSet_Fill(s.notkill);
        order.push_back(b);
    }
    // The entry block's end set is filled in directly from the entry values and is never
    // recomputed by the loop below. That is only right with a single entry whose block contains no
    // statement that could change a variable.
    if (current_scope->NumOfScopeEntries != 1 || !current_scope->EntryList) fail(__LINE__, "スコープ入口が複数ある");
    BBlock* entry = current_scope->EntryList->block;
    if (entry->Stmt && IL_ListFirst(entry->Stmt)) fail(__LINE__, "スコープ入口に文がある");
    BlockSets& es = sets_of(sv, entry);
    for (int32_t i = 0; i < sv.count; ++i)
        if (sv.values[static_cast<size_t>(i)].row == 0) {
            BitSet_Union(es.gen, sv.equal[static_cast<size_t>(i)]);
            BitSet_Union(es.out, sv.equal[static_cast<size_t>(i)]);
        }
    es.computed = true;
    for (int32_t i = 0; i < sv.count; ++i) {
        const Available& a = sv.values[static_cast<size_t>(i)];
        if (a.row == 0) continue;
        const ILNode* call = sv.rows[static_cast<size_t>(a.row)].call;
        BBlock* b = call ? IL_GetBBlockOfNode(call) : nullptr;
        // A call value is generated for its block only if it survives to the end of that block.
        // One that is overwritten later in the block can still replace the uses in between, which
        // replace_uses handles without these sets.
        if (!b || !in_scope(sv, b) || !is_Not_Redefined_After(call, a.value, b)) continue;
        BlockSets& s = sets_of(sv, b);
        BitSet_Union(s.gen, sv.equal[static_cast<size_t>(i)]);
    }
    for (int32_t i = 0; i < sv.count; ++i) {
        Object* o = dflow_object(sv.values[static_cast<size_t>(i)].value);
        for (RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject) {
            /* every block that may write the variable kills its values: a
             * call's or a pointer's possible write as well as an assignment */
            if (RB_Kind(rb) == USE_ONLY && !has_definition(rb)) continue;
            if (!in_scope(sv, rb->BBlock)) continue;
            BitSet_Remove(sets_of(sv, rb->BBlock).notkill, static_cast<uint32_t>(i));
        }
    }
    /* every block once in depth-first order, the entry counted as done;
     * a block goes round again when its end set changed or it was done for
     * the first time, so a block computed while a predecessor was passed
     * over is computed again after it */
    IPD_Queue* q = IPD_Queue_Create();
    for (BBlock* b : order)
        if (b != entry) IPD_Queue_Append(q, reinterpret_cast<uintptr_t>(b));
    BitSet* in = BitSet_New(t, work);
    BitSet* next = BitSet_New(t, work);
    while (q->count > 0) {
        auto* b = reinterpret_cast<BBlock*>(IPD_Queue_Take(q));
        if (!in_scope(sv, b) || b == entry) continue;
        BlockSets& s = sets_of(sv, b);
        bool any = false;
        // The full set is the neutral start for intersecting. A predecessor outside the walked
        // blocks empties it for good, since nothing is known about the values arriving from there.
        BitSet_Fill(in);
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            if (!in_scope(sv, e->BBlock_)) {
                BitSet_Clear(in);
                any = true;
                continue;
            }
            const BlockSets& p = sets_of(sv, e->BBlock_);
            // Skipping a predecessor without a result lets a value enter a loop on the first
            // visit. Say the entry provides {0} and the loop body kills value 0: the header first
            // gets {0}, the body then ends with the empty set, the header is queued again, now
            // gets the empty set, and passes that change on.
            if (!p.computed) continue;
            BitSet_Intersect(in, p.out);
            any = true;
        }
        // Without any usable predecessor the set would still be full and would claim that every
        // value holds.
        if (!any) BitSet_Clear(in);
        // Kills are applied before the generated values are added. A call that writes x kills
        // every value of x in its block, its own included, and the union with gen then puts back
        // the one known to hold after the call.
        BitSet_IntersectTo(in, s.notkill, next);
        BitSet_Union(next, s.gen);
        const bool first = !s.computed;
        s.computed = true;
        if (first || !BitSet_Equal(next, s.out)) {
            BitSet_Assign(s.out, next);
            queue_successors(q, b, false);
        }
    }
    IPD_Queue_Free(q);
}

void replace_Use_By_Const(ILNode* use, const IPD_Value* v)
{
    // A limit of 0 turns the replacement off, a positive one caps the number of replacements
    // counted in IPD_Replaced_Uses_In_Run, and a negative one means no cap.
    if (opt_ip_dflow_propagation_limit == 0) return;
    if (opt_ip_dflow_propagation_limit > 0 && IPD_Replaced_Uses_In_Run >= opt_ip_dflow_propagation_limit) return;
    const Csym* c = &v->Exp.Const.head;
    const int32_t code = Csym_AttrCode(c);
    const TypePair type = IL_GetNodeType(use);
    /* a volatile read is never replaced */
    if (code == ATTR_OTHER || Attr_CodeOfType(type) != code || (type.TypeCode & TYPECODE_IS_VOLATILE)) return;
    Csym* interned = IPD_Intern_Const(c);
    if (!interned) return;
    ILNode* constant = IPD_Make_Const_Node(interned);
    // The dependences are removed while the use is still in the tree. After the swap the constant
    // stands in its place and the detached use is what gets freed, so callers must not touch the
    // use afterwards.
    Delete_Dependences_Of_Node(use);
    IL_SwapNodes(use, constant);
    IL_FreeTree(use);
    ++IPD_Dflow_Info(IPD_Current_Proc)->NumOfReplacedUses;
    ++IPD_Replaced_Uses_In_Run;
}

void replace_Uses_Until_Def(ILNode* from, const IPD_Value* v)
{
    for (ILNode* r = from; r;) {
        RefPoint* rp = RP(r);
        // The successor and the end-of-block test are both taken before the replacement, because
        // replace_Use_By_Const may free r. References that are neither definitions nor true uses
        // are passed over without ending the walk.
        ILNode* next = rp->NextRef;
        const bool last = rp->RefBlock && r == rp->RefBlock->LastRefPoint;
        if (RP_IsDef(rp)) return;
        if (RP_Kind(rp) == REF_USE && RP_Type(rp) == TRUE_REF) replace_Use_By_Const(r, v);
        if (last) return;
        r = next;
    }
}

/* the dummy reference of the Object that the call carries, or none */
ILNode* dummy_of_call(const ILNode* call, const Object* o)
{
    // Operand 3 of the call anchors its dummy references, which are linked through AliasChain, one
    // for each variable the call may touch.
    const ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor)) return nullptr;
    for (ILNode* d = const_cast<ILNode*>(anchor); d; d = RP(d) ? RP(d)->AliasChain : nullptr)
        if (RP(d) && RP(d)->Object == o) return d;
    return nullptr;
}

void replace_uses(ScopeValues& sv)
{
    for (const Available& a : sv.values) {
        if (a.row == 0) continue;
        Object* o = dflow_object(a.value);
        if (!o) fail(__LINE__, "手続き内解析対象外変数");
        const ILNode* call = sv.rows[static_cast<size_t>(a.row)].call;
        ILNode* d = call ? dummy_of_call(call, o) : nullptr;
        if (!d) continue;
        if (!RP_IsDef(RP(d))) fail(__LINE__, "ダミー参照が定義でない");
        // Here the value holds from the call onwards, so the uses directly behind its dummy
        // definition are replaced up to the next definition, with no need for the block sets.
        replace_Uses_Until_Def(RP(d)->NextRef, a.value);
    }
    BitSet* avail = BitSet_New(static_cast<uint32_t>(sv.count), work);
    for (int32_t u = 0; u < sv.count; ++u) {
        Object* o = dflow_object(sv.values[static_cast<size_t>(u)].value);
        for (RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject) {
            if (!(rb->RefBlockFlags & RBF_UseAtEntry) || !in_scope(sv, rb->BBlock)) continue;
            // The solver keeps only end sets, so what holds at the start of this block is rebuilt
            // from its predecessors. No computed test is needed now, since the solver has visited
            // every reached block.
            BitSet_Fill(avail);
            for (BBlockEdge* e = rb->BBlock->HeadPredList; e; e = e->Next) {
                if (!in_scope(sv, e->BBlock_)) {
                    BitSet_Clear(avail);
                    continue;
                }
                BitSet_Intersect(avail, sets_of(sv, e->BBlock_).out);
            }
            // A block without predecessors would keep the full set and wrongly accept every value.
            if (!rb->BBlock->HeadPredList) BitSet_Clear(avail);
            if (BitSet_Contains(avail, static_cast<uint32_t>(u)))
                replace_Uses_Until_Def(rb->FirstRefPoint, sv.values[static_cast<size_t>(u)].value);
        }
    }
}

/* x = f(a) becomes f(a); x = C for a procedure that always returns C */
void replace_Return_Values(CG_Node* node)
{
    each_callee_site(node, [&](CGEdge* e, CGCallSite* s) {
        if (!e->callee || e->callee->type != OPT_PROC || (s->flags & (CGS_DYNAMIC | CGS_INVALID))) return;
        const DflowInfo* cd = IPD_Dflow_Info(e->callee);
        if (!cd || !(cd->SummaryFlags & IPD_HAS_GS)) return;
        IPD_GS* cgs = IPD_Open_GS(e->callee);
        const bool unique = cgs->HasUniqueReturnValue != 0;
        // The constant is copied out by value so that it stays usable after the callee's summary
        // is closed.
        IPD_Const value = cgs->UniqueReturnValue;
        IPD_Close_GS(e->callee);
        if (!unique) return;
        ILNode* call = s->Mil;
        if (!call) fail(__LINE__, "コールサイトの中間語が不明");
        ILNode* assign = IL_ParentThroughLinks(call);
        // Only a call that is the whole right side of an assignment qualifies; one nested in a
        // larger expression is left as it is.
        if (!assign || IL_Kind(assign) != IL_ASSIGN || IL_Op(assign, 2) != call) return;
        ILNode* left = IL_Op(assign, 1);
        /* the constant must be what the assignment stores: of the target's type */
        if (!left || Attr_CodeOfType(IL_GetNodeType(left)) != Csym_AttrCode(&value.head) ||
            Attr_CodeOfType(IL_GetNodeType(call)) != Csym_AttrCode(&value.head))
            return;
        Csym* interned = IPD_Intern_Const(&value.head);
        if (!interned) return;
        ILNode* constant = IPD_Make_Const_Node(interned);
        IL_SwapNodes(call, constant);
        // The swap has taken the call out of the assignment. Putting it back as a statement in
        // front keeps its side effects, and keeps them before the store.
        Hopt_InsertStmtBefore(call, assign);
        ++IPD_Dflow_Info(node)->NumOfReplacedReturns;
    });
}

/* ---- adjustable array shapes ----
 * A slot of a shape holds a symbol while its flag is set and a number once
 * it is clear, and the dictionary reads a dimension's extent as a symbol
 * while either of its bounds is variable.  So a dimension whose bounds are
 * variable changes only when its bounds and its extent all become known:
 * a bound made a number with the extent still a symbol would leave that
 * symbol where a number is read. */

enum : uint32_t {
    // The first three bits belong to the Flags of a dimension, the last two to the Flags of the
    // array itself. Both groups start at bit 0, so a mask must not be applied to the other kind of
    // Flags.
    DIM_MULTIPLIER = 1u << 0,
    DIM_UPPER = 1u << 1,
    DIM_LOWER = 1u << 2,
    ARRAY_ORIGIN = 1u << 0,
    ARRAY_TOTAL = 1u << 1
};

/* A formal's entry value, when the propagation found one, as an integer. */
bool entry_value_of(const IP_Object* ip, const IPD_GS* gs, int32_t* value)
{
    for (const IPD_Value* v = gs ? gs->ValueIn : nullptr; v; v = v->Next)
        if (v->Object == ip && v->Exp.ExpKind == IPD_EXP_CONST) {
            *value = (int32_t)Csym_Low(&v->Exp.Const.head);
            return true;
        }
    return false;
}

} // namespace

// Counts the definitions of the symbol over all its blocks and succeeds only if there is exactly
// one, an assignment with a literal constant on its right. A bound computed as n * 4 with n known
// to be 10 thus counts only once earlier passes have reduced its assignment to 40. The output is
// written on success alone.
bool const_Of_Unique_Definition(const DictSymbol* symbol, const IPD_GS* gs, int32_t* value)
{
    const Object* o = symbol ? static_cast<const Object*>(symbol->OptInfo) : nullptr;
    /* a bound the function never refers to keeps its symbol */
    if (!o) return false;
    const ILNode* def = nullptr;
    int32_t defs = 0;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted)) fail(__LINE__, "参照テーブルが省略されている");
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP_IsDef(RP(r))) {
                ++defs;
                def = r;
            }
            if (r == rb->LastRefPoint) break;
        }
    }
    if (defs != 1) return false;
    const ILNode* stmt = Dflow_ParentAboveLinks(def);
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN) return false;
    const ILNode* right = IL_Op(stmt, 2);
    if (!right || IL_Kind(right) != IL_CONST) return false;
    const int32_t v = Hopt_GetConstNodeAsInt(right);
    /* a formal has its entry value besides that one definition: both must
     * give the same number, wherever the shape is read */
    if (const auto* ip = static_cast<const IP_Object*>(o->IP_Object); ip && (ip->Flags & IPO_IsParameter)) {
        int32_t at_entry = 0;
        if (!entry_value_of(ip, gs, &at_entry) || at_entry != v) return false;
    }
    *value = v;
    return true;
}

// Returns 2 when no variable slot is left and the size has been recomputed, 1 when only some slots
// became numbers, and 0 when none did. The symbol must have an array descriptor;
// has_adjustable_shape ensures that for the caller here.
int resolve_Array_Shape_Of_Symbol(DictSymbol* symbol, const IPD_GS* gs)
{
    ArrayDict* a = symbol->Array;
    bool changed = false;
    bool open = false;
    auto resolve = [&](intptr_t* slot, int32_t* out) {
        return const_Of_Unique_Definition(reinterpret_cast<const DictSymbol*>(*slot), gs, out);
    };
    if (symbol->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) {
        int32_t v = 0;
        if (const_Of_Unique_Definition(symbol->SymbolForTotalSize, gs, &v)) {
            symbol->ByteOrBitSize = v;
            symbol->SymbolFlags &= ~SF_IS_ADJUSTABLE_TOTAL_LENGTH;
            changed = true;
        } else {
            open = true;
        }
    }
    for (uint32_t bit : {ARRAY_ORIGIN, ARRAY_TOTAL}) {
        if (!(a->Flags & bit)) continue;
        intptr_t* slot = bit == ARRAY_ORIGIN ? &a->RelativeVirtualOrigin : &a->TotalNumOfElems;
        int32_t v = 0;
        if (resolve(slot, &v)) {
            *slot = v;
            a->Flags &= ~bit;
            changed = true;
        } else {
            open = true;
        }
    }
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        ArrayDimension& dim = a->Dims[d];
        int32_t v = 0;
        if (dim.Flags & DIM_MULTIPLIER) {
            if (resolve(&dim.Multiplier, &v)) {
                dim.Multiplier = v;
                dim.Flags &= ~DIM_MULTIPLIER;
                changed = true;
            } else {
                open = true;
            }
        }
        if (!(dim.Flags & (DIM_UPPER | DIM_LOWER))) continue;
        int32_t upper = 0, lower = 0, extent = 0;
        // The results go into locals first, so a failure leaves the dimension untouched. With the
        // upper bound resolved to 10 but the extent still unknown, the upper bound keeps its
        // symbol and its flag, and the shape stays open.
        const bool known = (!(dim.Flags & DIM_UPPER) || resolve(&dim.UpperBound, &upper)) &&
                           (!(dim.Flags & DIM_LOWER) || resolve(&dim.LowerBound, &lower)) &&
                           resolve(&dim.ExtentSize, &extent);
        if (!known) {
            open = true;
            continue;
        }
        if (dim.Flags & DIM_UPPER) dim.UpperBound = upper;
        if (dim.Flags & DIM_LOWER) dim.LowerBound = lower;
        dim.ExtentSize = extent;
        dim.Flags &= ~(DIM_UPPER | DIM_LOWER);
        changed = true;
    }
    const int32_t element = Attr_ByteSize(Dict_GetSymbolType(&symbol->Attribute));
    if (!open && element > 0) {
        // TotalNumOfElems is certain to be a number here, because a slot still holding a symbol
        // would have set open. Elements of 4 bytes and a total of 40 give a size of 160.
        symbol->ByteOrBitSize = element * (int32_t)a->TotalNumOfElems;
        if (auto* o = static_cast<Object*>(symbol->OptInfo)) {
            o->ObjectSize = symbol->ByteOrBitSize;
            if (auto* ip = static_cast<IP_Object*>(o->IP_Object)) {
                // The key is changed in place, so the old one is saved first and handed to the
                // rehash together with the object.
                const IPD_ObjectKey old = ip->Key;
                ip->Key.Size = symbol->ByteOrBitSize;
                ip->Key.ArrayShape = IPD_Get_Array_Shape(a);
                ip->Key.HasArrayShape = 1;
                IPD_Rehash_Object(ip, &old);
            }
        }
        return 2;
    }
    return changed ? 1 : 0;
}

namespace {

// Tests the same flags that resolve_Array_Shape_Of_Symbol clears, so an array that has been fully
// resolved is not selected again.
bool has_adjustable_shape(const DictSymbol* s)
{
    if (!s || !s->Array) return false;
    if ((s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) || (s->Array->Flags & (ARRAY_ORIGIN | ARRAY_TOTAL)))
        return true;
    for (int32_t d = 0; d < s->Array->NumOfDims; ++d)
        if (s->Array->Dims[d].Flags & (DIM_MULTIPLIER | DIM_UPPER | DIM_LOWER)) return true;
    return false;
}

void resolve_Array_Shapes(const IPD_GS* gs, DflowInfo* info)
{
    bool formal = false;
    // Without an entry value for at least one formal the shapes are left alone.
    for (const IPD_Value* v = gs->ValueIn; v && !formal; v = v->Next)
        formal = v->Object && (v->Object->Flags & IPO_IsParameter);
    if (!formal) return;
    // Several objects can share a symbol. Listing each symbol once keeps it from being resolved
    // and counted twice, since the selection is made before any flag has been cleared.
    std::vector<DictSymbol*> arrays;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (has_adjustable_shape(o->Symbol) &&
            std::find(arrays.begin(), arrays.end(), o->Symbol) == arrays.end())
            arrays.push_back(o->Symbol);
    const bool counted = IPD_Current_Pass == IPD_PASS_PPT && opt_ip_dflow_report > 0;
    for (DictSymbol* s : arrays) {
        const int r = resolve_Array_Shape_Of_Symbol(s, gs);
        if (counted && r == 2) ++info->NumOfResolvedShapes;
        if (counted && r == 1) ++info->NumOfPartlyResolvedShapes;
    }
}

} // namespace

// The order of steps matters: collect, solve, replace the uses, propagate the new constants, then
// resolve the shapes, which read the assignments that propagation has simplified. Nothing is done
// unless the procedure has both its local and its global summary.
void IPD_Value_Analysis_For_Scope(void)
{
    if (opt_ip_dflow_trace == 1) {
        IPD_Trace_Rule('=', 71);
        IPD_Trace("IPD_Value_Analysis_For_Scope() begin\n");
        IPD_Trace_Rule('=', 71);
    }
    CG_Node* node = IPD_Current_Proc;
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_LS) || !(d->SummaryFlags & IPD_HAS_GS)) return;
    CreateMemSection(&work, "&ppt_Value_Work");
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    d->NumOfEntryValuesUsed = d->NumOfCallValuesUsed = d->NumOfReplacedUses = d->NumOfReplacedReturns = 0;
    {
        ScopeValues sv;
        sv.info = d;
        collect_values(sv, node, ls, gs);
        // Without values there is nothing to solve, and propagation and shape resolution are
        // skipped as well.
        if (sv.count > 0) {
            solve_availability(sv);
            replace_uses(sv);
            /* the constant assignments stay: the shapes below and the
             * later passes read the single definition of a bound */
            const int32_t kept = KeepPropagatedAssignments;
            KeepPropagatedAssignments = 1;
            ConstantPropagationInScope();
            ConditionalElimination();
            KeepPropagatedAssignments = kept;
            resolve_Array_Shapes(gs, d);
        }
    }
    // This step needs no value list and so runs even when that list is empty. It comes after
    // replace_uses because it moves calls into statements of their own, while the earlier steps
    // locate values by the call's block and statement number.
    replace_Return_Values(node);
    DeleteMemSection(work);
    work = nullptr;
    IPD_Close_GS(node);
    IPD_Close_LS(node);
}

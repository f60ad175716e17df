/*
 * The decision sweeps over the call graph (see ips_decision.h).
 */
#include "IPS_Parallelize/ips_decision.h"

#include <map>
#include <string>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"

namespace {

// These are the two origins given in error reports: fail uses SOURCE, while the mapping helpers
// further down pass MGR themselves.
constexpr const char* SOURCE = "IPS_Parallelize/ips_parallel_decision";
constexpr const char* MGR = "IPS_Parallelize/ips_parallel_mgr";

// Each flag is a reason to repeat a deciding sweep: a loop was serialized, a variable of the
// callee is unknown to the caller's loop, or a private common member has mixed callers. They are
// only raised during a sweep, so they must be cleared before the next one.
bool changed_serialize, changed_common, changed_mixed;

// Callers use the checked pointer right after the test, so they depend on this never returning.
[[noreturn]] void fail(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

// Tells the two kinds of sweep apart: 0 tries out decisions and may withdraw loops, 1 writes the
// settled decisions into the loop records of the single procedures.
void check_final(int final)
{
    if (final != 0 && final != 1)
        fail(__LINE__, "異常な処理種別である");
}

/* A callee's variable that the caller loop cannot see is safe to run on
 * every processor at once only when each call has its own: an automatic of
 * the procedure or a parameter passed by value.  Anything else (a global, a
 * static, what a pointer reaches) would be one location raced on by all. */
bool outlives_the_call(const IP_Object* o)
{
    // Asked first, as the scope and location in the key would say nothing about the storage a
    // pointer leads to.
    if (o->Flags & IPO_IsDeref)
        return true;
    const bool own_scope = o->Key.Scope == IPD_SCOPE_PROC || o->Key.Scope == IPD_SCOPE_BLOCK;
    const bool per_call = o->Key.Location == IPD_LOC_STACK || o->Key.Location == IPD_LOC_REGISTER;
    return !(own_scope && per_call);
}

/* The unit whose parallel code defines the copy of each global renamed so:
 * a copy has one definition, so the loops of one unit only rename it. */
std::map<std::string, const void*> copy_units;

/* A private global of the program, named: in the callee, prepared in
 * place, its references go to the processors' task-local copy of its name,
 * the one the caller's parallel code uses (and its unit defines). */
bool renamed_by_name(int32_t c, const IP_Object* o, const IPS_ParLoop* P)
{
    // Only a named, whole program-scope variable qualifies; a part of another object, a pointer
    // target or a compiler-generated one has no copy to be reached by its name.
    if (c != PRIVATE || o->Key.Scope != IPD_SCOPE_PROGRAM || o->Key.NameClass != IPD_NAME_ID || o->Key.Parent ||
        (o->Flags & (IPO_IsDeref | IPO_IsCompilerGen)) || !o->Key.Name)
        return false;
    const void* unit = P && P->IPS_CG_node ? P->IPS_CG_node->cif : nullptr;
    // Asking has an effect: the first unit to ask about a name becomes its owner. If a loop of
    // unit A asks about x first, A's loops get true from then on and a loop of unit B gets false.
    // A null unit claims nothing and leaves the entry open for a later one.
    const void*& owner = copy_units[reinterpret_cast<const char*>(o->Key.Name)];
    if (!owner)
        owner = unit;
    return unit && owner == unit;
}

/* A variable of the caller's loop with a copy per processor that the callee
 * reaches by name (a static, what a pointer reaches, a reduction's) would
 * still be the one shared location inside the callee: its references there
 * are not rewritten to the copies, so the callee cannot run in the loop.  A
 * parameter is the callee's own, and a private global goes to its copy. */
bool private_in_callee(int32_t c, const IP_Object* o, const IPS_ParLoop* P)
{
    // The order of the tests matters: renamed_by_name may claim a name for a unit, so it is asked
    // last and not for shared variables or parameters.
    return c != SHARED && !(o->Flags & IPO_IsParameter) && !renamed_by_name(c, o, P);
}

ParProc* proc_of(const CG_Node* node) { return node ? static_cast<ParProc*>(node->ParProcTable) : nullptr; }

/* The loop stops being a candidate for the rest of the pass; the sweep
 * starts again without it. */
void serialize(IPS_ParLoop* loop, uint32_t why)
{
    // The reason may be 0, which leaves no mark on the loop but still asks for another sweep.
    loop->flags &= ~IPS_IsParallelizable;
    loop->flags |= why;
    changed_serialize = true;
}

void clear_decision(IPS_ParLoop* r) { r->flags &= ~(IPS_ParallelizeLoop | IPS_ParallelizeOuterLoop); }

} // namespace

std::vector<CG_Node*> IPS_NumberedNodes(void)
{
    std::vector<CG_Node*> order;
    // A changed call graph needs its traversal reset before the nodes are numbered again.
    if (FW_COMMON_PART.cg_modified)
        FW_Reset_CGNode_Traversal();
    CG_Node* n = FW_Number_CGNodes(1);
    // The numbering may return a node from the middle of the chain, so this goes back to the head
    // before collecting. An empty graph gives an empty vector.
    while (n && n->num_prev)
        n = n->num_prev;
    for (; n; n = n->num_next)
        order.push_back(n);
    return order;
}

void IPS_ClearChangedFlags(void) { changed_serialize = changed_common = changed_mixed = false; }
// The owners of names outlast the single sweep, since clearing the changed flags leaves them
// alone; they are dropped only here.
void IPS_ForgetCopyUnits(void) { copy_units.clear(); }
bool IPS_SweepChanged(void) { return changed_serialize || changed_common || changed_mixed; }

// Tells whether the callers of a procedure disagree about one entry of a private common. If some
// call lies outside all parallelized loops, a private member in any calling loop is enough;
// otherwise one loop must have it private and another shared. So L1 private with L2 shared is
// mixed, an outside call with L1 private is mixed, and an outside call with L1 shared is not. A
// loop without a member for the entry has no vote, and a procedure without callers is never mixed.
bool IPS_IsPrivComMixed(const ParProc* proc, const IPS_PrivComOffset* entry)
{
    bool outside = false, inside = false, found = false, priv = false, shared = false, mixed = false;
    for (const IPS_CallerLoop* c = proc ? proc->IPS_CallerLoopList : nullptr; c; c = c->next) {
        // A caller entry with a null loop stands for calls made outside any parallelized loop.
        if (!c->parallelized_loop) {
            outside = true;
            continue;
        }
        inside = true;
        if (const IPS_PrivComMember* m = IPS_FindPrivComMemberOfLoop(c->parallelized_loop, entry)) {
            found = true;
            (m->flags & IPS_PrivComMember::IsPrivate ? priv : shared) = true;
            if (priv && shared)
                mixed = true;
        }
    }
    return outside ? inside && found && priv : mixed;
}

// Picks the one caller loop that stands for all callers of the procedure, or null if no call comes
// from a parallelized loop. On the way it withdraws the loops that hold a mixed member as private
// and asks for another sweep, so with mixed callers the choice is provisional.
IPS_ParLoop* IPS_SelectCallerParLoop(CG_Node* node)
{
    ParProc* proc = proc_of(node);
    if (!proc || !proc->IPS_CallerLoopList)
        return nullptr;
    IPS_ParLoop* result = nullptr;
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        if (!(b->flags & IPS_PC_IsPrivate))
            continue;
        for (IPS_PrivComOffset* e = b->offsets; e; e = e->next) {
            if (!(e->flags & IPS_PC_IsPrivate) || !IPS_IsPrivComMixed(proc, e))
                continue;
            changed_mixed = true;
            for (IPS_CallerLoop* c = proc->IPS_CallerLoopList; c; c = c->next) {
                IPS_ParLoop* L = c->parallelized_loop;
                if (!L)
                    continue;
                // The first parallelized caller is the fallback; a loop that holds the member as
                // shared replaces it below, as such a loop is not withdrawn here.
                if (!result)
                    result = L;
                IPS_PrivComMember* m = IPS_FindPrivComMemberOfLoop(L, e);
                if (m && (m->flags & IPS_PrivComMember::IsPrivate)) {
                    m->ips_ParVar->flags |= IPS_ParVarInfo::HasMixedCallerAttr;
                    // The mark goes to the loop that the member's variable record belongs to,
                    // reached through ParLoop and not through L.
                    m->ips_ParVar->ParLoop->flags &= ~IPS_IsParallelizable;
                    m->ips_ParVar->ParLoop->flags |= HasMixedCallerAttr;
                } else if (m) {
                    result = L;
                }
            }
        }
    }
    // Without a mixed entry the first caller entry with a loop decides.
    if (!result)
        for (IPS_CallerLoop* c = proc->IPS_CallerLoopList; c && !result; c = c->next)
            result = c->parallelized_loop;
    return result;
}

void IPS_DecideProcedureLoop(CG_Node* node, IPS_ParLoop* P, int final)
{
    IPS_ParLoop* R = proc_of(node) ? proc_of(node)->IPS_ProcLoop : nullptr;
    if (!R)
        fail(__LINE__, "手続き間並列化ループテーブルがない");
    // Stored even when null: the outermost loops of the procedure read their governing loop from
    // here, and null lets them be chosen themselves.
    R->IPS_ParallelizedLoopInfo = P;
    if (P) {
        R->flags |= IPS_ParallelizeOuterLoop;
        IPS_PropagateParVars(node, R, P, 1, final);
    } else {
        R->flags &= ~IPS_ParallelizeOuterLoop;
    }
}

// Hands the procedure's decision to its scope roots. It must follow IPS_DecideProcedureLoop,
// because in the final sweep the roots take over the variable lists which that call builds for the
// procedure loop.
void IPS_DecideScopeRoots(CG_Node* node, IPS_ParLoop* P, int final)
{
    IPS_ParLoop* proc_loop = proc_of(node)->IPS_ProcLoop;
    for (IPS_ParLoop* S = proc_loop->IPS_DummyLoopChain; S; S = S->IPS_NextDummyLoop) {
        S->IPS_ParallelizedLoopInfo = P;
        IntraParLoopInfo* I = S->IntraParLoopInfo_;
        if (P) {
            S->flags |= IPS_ParallelizeOuterLoop;
            if (final && I)
                I->flags |= IntraParLoopInfo::parallelize_in_caller;
            IPS_PropagateParVars(node, S, proc_loop, 0, final);
            IPS_MarkPrivateCommon(S);
        } else {
            S->flags &= ~IPS_ParallelizeOuterLoop;
            if (final && I)
                I->flags &= ~IntraParLoopInfo::parallelize_in_caller;
        }
    }
}

void IPS_SetLoopDecision(IPS_ParLoop* R, IntraParLoopInfo* I, IPS_ParLoop* G, int final)
{
    check_final(final);
    const bool write = final && I;
    if (G) {
        R->flags = (R->flags & ~IPS_ParallelizeLoop) | IPS_ParallelizeOuterLoop;
        if (write)
            I->flags = (I->flags & ~IntraParLoopInfo::is_parallel) | IntraParLoopInfo::no_parallel;
        IPS_MarkPrivateCommon(R);
        return;
    }
    if (!(R->flags & IPS_IsParallelizable) || !I) {
        clear_decision(R);
        if (write)
            I->flags &= ~IntraParLoopInfo::is_parallel;
        return;
    }
    // The length counts only when it is known: 3 trips against a minimum of 4 is too short, while
    // an unknown count passes on to the cost test.
    const bool too_short = (I->flags & IntraParLoopInfo::trip_count_known) && I->trip_count < (int32_t)opt_par_min_loop_length;
    // The loop has to reach the required granularity and also cover its overhead. With a minimum
    // of 100, a granularity of 120 fails against an overhead of 150 but passes against 120.
    if (too_short || opt_par_min_granularity_of_loop > I->granularity || I->granularity < I->overhead) {
        clear_decision(R);
        if (write)
            I->flags = (I->flags & ~IntraParLoopInfo::is_parallel) | IntraParLoopInfo::no_parallel |
                       IntraParLoopInfo::no_effective;
        return;
    }
    R->flags = (R->flags & ~IPS_ParallelizeOuterLoop) | IPS_ParallelizeLoop;
    if (write)
        I->flags = (I->flags & ~IntraParLoopInfo::no_parallel) | IntraParLoopInfo::is_parallel |
                   IntraParLoopInfo::is_parallel_nest | IntraParLoopInfo::is_effective;
    // The loop becomes its own governing loop, which is what the loops and calls inside it will
    // find.
    R->IPS_ParallelizedLoopInfo = R;
    IPS_MarkPrivateCommon(R);
}

// Decides a loop from the decision of the loop around it, or of the procedure loop if it is
// outermost. The enclosing loop must therefore be decided first.
void IPS_DecideLoop(CG_Node* node, IPS_ParLoop* R, int final)
{
    IPS_ParLoop* proc_loop = proc_of(node)->IPS_ProcLoop;
    IPS_ParLoop* outer = R->IPS_OuterLoop ? R->IPS_OuterLoop : proc_loop;
    IPS_ParLoop* G = outer->IPS_ParallelizedLoopInfo;
    IntraParLoopInfo* I = R->IntraParLoopInfo_;
    // Set before the decision, so a declined loop keeps null and the loops inside it can still be
    // chosen.
    R->IPS_ParallelizedLoopInfo = G;
    IPS_SetLoopDecision(R, I, G, final);
    if (I)
        I->flags &= ~IntraParLoopInfo::parallelize_in_caller;
    if (!G)
        return;
    // If the whole procedure runs inside a caller's loop, the variable classes come from the
    // procedure loop, which holds them translated to this procedure. Otherwise the governing loop
    // is in this procedure, and its list is handed on only to loops that contain calls.
    if (proc_loop->IPS_ParallelizedLoopInfo) {
        IPS_PropagateParVars(node, R, proc_loop, 0, final);
        if (final && I)
            I->flags |= IntraParLoopInfo::parallelize_in_caller;
    } else if (R->flags & IPS_Has_Call_In_Loop) {
        IPS_PropagateParVars(node, R, G, 0, final);
    }
}

// Tells whether, at some call site reached from P, the callee's object o covers a caller variable
// only in part. At each site the first map whose union list holds o decides, and the search goes
// on to the next site if that map is not partial.
bool IPS_IsPartialInCallee(const IPS_ParLoop* P, const void* o, const CG_Node* node)
{
    if (!P || !o || !node)
        fail(__LINE__, "手続き間並列化ループテーブルがない");
    const ParProc* proc = proc_of(node);
    for (const IPS_CallerLoop* c = proc ? proc->IPS_CallerLoopList : nullptr; c; c = c->next) {
        if (c->parallelized_loop != P)
            continue;
        for (const IPS_CallSiteListTable* s = c->call_sites; s; s = s->next)
            for (const IPS_MappedObjectTable* m = s->objects; m; m = m->next)
                if (IPS_ListHasObject(static_cast<const IP_Object*>(o), m->IP_Object_UNION)) {
                    if (m->IsPartialMap)
                        return true;
                    break;
                }
    }
    return false;
}

bool IPS_NeedsCondFinalValue(IPS_ParLoop* parloop, const IPS_ParVarInfo* var)
{
    if (!parloop)
        fail(__LINE__, "手続き間並列化ループテーブルがない");
    if (!var)
        fail(__LINE__, "手続き間並列化変数テーブルがない");
    // The lookup uses the object itself without mapping it through calls, so a callee object that
    // P does not list directly gives false.
    const IPS_ParVarInfo* own = var->IPObject ? IPS_FindParVarInfo(parloop, var->IPObject) : nullptr;
    return own && own->Par_Object && (own->Par_Object->flags & ParVarInfo::need_conditional_final_value);
}

bool IPS_IsCommonParVar(const IPS_ParVarInfo* var)
{
    if (!var)
        fail(__LINE__, "手続き間並列化変数テーブルがない");
    return (var->flags & IPS_ParVarInfo::IsCommon) != 0;
}

// Works in two ways. For a loop inside the procedure, T simply takes over P's variable list, and
// only in the final sweep. For the procedure loop, each variable of the scope roots is looked up
// in the caller's loop P: a deciding sweep withdraws P if a variable rules it out, and the final
// sweep sorts the variables into T's shared and private groups.
void IPS_PropagateParVars(CG_Node* node, IPS_ParLoop* T, IPS_ParLoop* P, int is_procedure_loop, int final)
{
    check_final(final);
    if (!is_procedure_loop) {
        if (final) {
            // Saved once only, so a second takeover cannot replace the loop's own list with a
            // borrowed one.
            if (!T->IPS_SavedParObjectList)
                T->IPS_SavedParObjectList = T->IPS_ParObjectList;
            T->IPS_ParObjectList = P->IPS_ParObjectList;
        }
        return;
    }
    // P lies in this very procedure, which is thus called from its own loop; a deciding sweep
    // checks no variables in that case.
    if (!final && P->IPS_CG_node == node)
        return;
    IPS_ParVarInfo *shared_head = nullptr, *shared_tail = nullptr, *priv_head = nullptr, *priv_tail = nullptr;
    auto place = [&](IPS_ParVarInfo* V, int32_t c, const IP_Object* o) {
        if (c == SERIAL)
            fail(__LINE__, "並列化ループとして不正な変数属性である");
        if (c > REDUCTION_MAX_MIN_LOC || c < SERIAL)
            fail(__LINE__, "不正な(あるいは対応していない)変数属性である");
        // A parameter goes to the shared list even if its class in P is private, since each call
        // already has its own. Reductions go with the private ones.
        if (c == SHARED || (o->Flags & IPO_IsParameter)) {
            IPS_AppendParVarInfo(&shared_head, &shared_tail, V);
        } else {
            IPS_AppendParVarInfo(&priv_head, &priv_tail, V);
            V->flags |= IPS_ParVarInfo::IsPrivate;
        }
    };
    for (IPS_ParLoop* S = T->IPS_DummyLoopChain; S; S = S->IPS_NextDummyLoop)
        for (IPS_ParVarGroup* g = S->IPS_ParObjectList; g; g = g->next)
            for (IPS_ParVarInfo* V = g->first; V;) {
                // Read before anything else, because placing V appends it to another chain through
                // the same link.
                IPS_ParVarInfo* next = V->IPS_NextParVarOfSameType;
                const IP_Object* o = V->IPObject;
                int32_t c = 0;
                // The maps recorded at the call sites are asked first, and the lookup by union is
                // tried only if they do not know the object. Both return the class in c.
                if (o && IPS_FindParVarInfoThroughCalls(P, o, node, &c)) {
                    if (final) {
                        place(V, c, o);
                        if (IPS_NeedsCondFinalValue(P, V)) {
                            V->flags |= IPS_ParVarInfo::IPS_NeedConditionalFinalValue;
                            V->Par_Object->flags |= ParVarInfo::need_conditional_final_value;
                        }
                    } else {
                        if (private_in_callee(c, o, P))
                            serialize(P, 0);
                        // A conditional final value cannot be kept when the callee sees just a
                        // part of the variable, so both records are marked and P is withdrawn.
                        if (IPS_NeedsCondFinalValue(P, V) && IPS_IsPartialInCallee(P, o, node)) {
                            serialize(P, IPS_CondFinalValueInCallee);
                            V->flags |= IPS_ParVarInfo::IPS_VarPartialInCallee;
                            // The lookup cannot come back null here: IPS_NeedsCondFinalValue has
                            // just found the same object in P.
                            IPS_FindParVarInfo(P, o)->flags |= IPS_ParVarInfo::IPS_VarPartialInCallee;
                        }
                    }
                } else if (o && IPS_FindParVarTypeByUnion(P, o, node, &c)) {
                    if (final)
                        place(V, c, o);
                    else if (private_in_callee(c, o, P))
                        serialize(P, 0);
                } else if (final) {
                    // A variable unknown to P counts as shared. The deciding sweeps test for the
                    // unknown ones that would forbid this, in the branch below.
                    IPS_AppendParVarInfo(&shared_head, &shared_tail, V);
                } else if (IPS_IsCommonParVar(V) || (o && outlives_the_call(o))) {
                    changed_common = true;
                    // Withdrawn without serialize, so that changed_common is raised and the loop
                    // carries this reason.
                    P->flags &= ~IPS_IsParallelizable;
                    P->flags |= IPS_CommonNotInCaller;
                    V->flags |= IPS_ParVarInfo::IPS_VarCommonNotInCaller;
                }
                V = next;
            }
    if (!final)
        return;
    /* the procedure loop's own classes: the shared and the private ones */
    IPS_ParVarGroup *shared_group = nullptr, *priv_group = nullptr;
    for (IPS_ParVarGroup* g = T->IPS_ParObjectList; g; g = g->next) {
        if (g->var_type > REDUCTION_MAX_MIN_LOC || g->var_type < SERIAL)
            fail(__LINE__, "並列化変数属性が異常");
        // All groups of T are emptied and the first of each needed class is reused below; a new
        // group is made only if a class is missing. The variable records themselves move over from
        // the scope roots and are not copied.
        g->first = nullptr;
        if (g->var_type == SHARED && !shared_group)
            shared_group = g;
        if (g->var_type == PRIVATE && !priv_group)
            priv_group = g;
    }
    if (shared_head)
        (shared_group ? shared_group : IPS_NewParVarGroup(T, SHARED))->first = shared_head;
    if (priv_head)
        (priv_group ? priv_group : IPS_NewParVarGroup(T, PRIVATE))->first = priv_head;
}

// Finds or makes the entry in the callee's caller list for the loop that governs this call. Two
// calls inside loop L and one outside any parallelized loop give two entries, one for L and one
// with a null loop. A callee without a table is not recorded and gives null.
IPS_CallerLoop* IPS_RecordCall(CG_Node* node, CG_Node* callee, IPS_ParLoop* owner, int final)
{
    check_final(final);
    if (!node)
        fail(__LINE__, "呼び出し元手続きがNULL");
    ParProc* callee_proc = proc_of(callee);
    if (!callee_proc)
        return nullptr;
    IPS_ParLoop* proc_loop = proc_of(node) ? proc_of(node)->IPS_ProcLoop : nullptr;
    // A call outside all loops of the procedure is governed by whatever governs the procedure
    // itself, so a parallelized loop higher up reaches through several levels of calls.
    IPS_ParLoop* G = owner ? owner->IPS_ParallelizedLoopInfo : proc_loop ? proc_loop->IPS_ParallelizedLoopInfo : nullptr;
    IPS_CallerLoop* element = callee_proc->IPS_CallerLoopList;
    while (element && element->parallelized_loop != G)
        element = element->next;
    if (!element) {
        element = static_cast<IPS_CallerLoop*>(AllocMemZero(IPS_MainSection(), (int32_t)sizeof(IPS_CallerLoop)));
        element->parallelized_loop = G;
        element->next = callee_proc->IPS_CallerLoopList;
        callee_proc->IPS_CallerLoopList = element;
    }
    return element;
}

IPS_MappedObjectTable* IPS_NewMappedObjectTable(IPS_CallSiteListTable* table, IPD_List* intersection,
                                                IPD_List* union_list, IP_Object* object, int partial)
{
    if (!table)
        LogicalError(MGR, __LINE__, 1, "コールサイトリストテーブルがNULL", nullptr);
    if (!intersection || !union_list)
        LogicalError(MGR, __LINE__, 1, "IPD_ListがNULL", nullptr);
    if (!object)
        LogicalError(MGR, __LINE__, 1, "IP_Object_1がNULL", nullptr);
    auto* m = static_cast<IPS_MappedObjectTable*>(AllocMemZero(IPS_MainSection(), (int32_t)sizeof(IPS_MappedObjectTable)));
    m->IPObject = object;
    // Only the pointers are kept, so both lists must live as long as the table is read. That is
    // why IPS_MapCallSiteObjects makes them in its lists section and not in the scratch one.
    m->IP_Object_INTERSECTION = intersection;
    m->IP_Object_UNION = union_list;
    m->IsPartialMap = partial;
    m->next = table->objects;
    table->objects = m;
    return m;
}

// Maps one caller object into the callee with the same mode 2 that IPS_MapListBySize uses for
// whole lists, so that direct and passed-on intersections agree. var is checked for null but takes
// no part in the mapping.
IPD_List* IPS_MapObjectBySize(IPS_ParVarInfo* var, IP_Object* object, CG_Node* callee, CGCallSite* site,
                              MemSection* section)
{
    if (!object)
        LogicalError(MGR, __LINE__, 1, "IP_Object_1がNULL", nullptr);
    if (!callee)
        LogicalError(MGR, __LINE__, 1, "呼出先CGノードがNULL", nullptr);
    if (!section)
        LogicalError(MGR, __LINE__, 1, "メモリセクションがNULL", nullptr);
    if (!var)
        LogicalError(MGR, __LINE__, 1, "IPSループテーブルがNULL", nullptr);
    return IPD_Map_Caller_Object(object, callee, site, 2, section);
}

IPD_List* IPS_MapListBySize(const IPD_List* list, CG_Node* callee, CGCallSite* site, MemSection* section)
{
    if (!list)
        LogicalError(MGR, __LINE__, 1, "IPD_ListがNULL", nullptr);
    if (!callee)
        LogicalError(MGR, __LINE__, 1, "呼出先CGノードがNULL", nullptr);
    if (!section)
        LogicalError(MGR, __LINE__, 1, "メモリセクションがNULL", nullptr);
    return IPD_Map_Caller_Set(list, callee, site, 2, section);
}

// Records which objects of the callee stand for the variables of the governing loop G at this
// call. If G is in the caller, its variables are mapped directly; if it is further up, the maps
// that led into the caller are mapped once more. Without a parallelized loop there is nothing to
// record.
void IPS_MapCallSiteObjects(CGCallSite* site, CG_Node* caller, IPS_ParLoop* G, IPS_CallerLoop* element, int final)
{
    if (!site)
        fail(__LINE__, "コールサイトがNULL");
    if (!caller)
        fail(__LINE__, "呼び出し元手続きがNULL");
    if (final != 0 && final != 1)
        fail(__LINE__, "処理種別が異常");
    if (!G || !element)
        return;
    CG_Node* callee = site->edge ? site->edge->callee : nullptr;
    if (!callee)
        fail(__LINE__, "呼出先CGノードがNULL");
    /* a non-final sweep's maps go with the sweep; the final sweep's stay,
     * and its scratch lists go with the call site */
    MemSection* lists = final ? IPS_ListSection() : IPS_TempSection();
    MemSection* own_scratch = final ? IPS_CreateTempSection() : nullptr;
    // In a deciding sweep the scratch lists share the sweep's section, so only a section made here
    // is deleted at the end.
    MemSection* scratch = final ? own_scratch : lists;
    if (!lists || !scratch)
        fail(__LINE__, "処理パスが異常");

    auto* table = static_cast<IPS_CallSiteListTable*>(AllocMemZero(IPS_MainSection(), (int32_t)sizeof(IPS_CallSiteListTable)));
    table->call_site = site;
    table->next = element->call_sites;
    element->call_sites = table;

    if (G->IPS_CG_node == caller) {
        for (IPS_ParVarGroup* g = G->IPS_ParObjectList; g; g = g->next)
            for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType) {
                IP_Object* o = v->IPObject;
                if (!o)
                    continue;
                IPD_List* intersection = IPS_MapObjectBySize(v, o, callee, site, lists);
                IPD_List* union_list = IPD_Map_Caller_Object(o, callee, site, 0, lists);
                IPD_List* same = IPD_Map_Caller_Object(o, callee, site, 1, scratch);
                // The object is partly mapped if the mode 0 map and the mode 1 map differ. The
                // mode 1 list serves only this comparison and can live in scratch.
                IPS_NewMappedObjectTable(table, intersection, union_list, o, !IPS_ListsEqual(union_list, same, scratch));
            }
    } else {
        /* the loop runs in a caller of the caller: its variables reach this
         * call through the maps that brought them here */
        const ParProc* own = proc_of(caller);
        // These entries exist only if the callers of this caller were swept before it, so the node
        // order matters. When the caller calls itself, the new table heads the list walked here
        // and is passed while still empty, so the walk does not meet its own additions.
        for (const IPS_CallerLoop* c = own ? own->IPS_CallerLoopList : nullptr; c; c = c->next) {
            if (c->parallelized_loop != G)
                continue;
            for (const IPS_CallSiteListTable* s = c->call_sites; s; s = s->next)
                for (const IPS_MappedObjectTable* m = s->objects; m; m = m->next) {
                    IPD_List* intersection = IPS_MapListBySize(m->IP_Object_INTERSECTION, callee, site, lists);
                    IPD_List* union_list = IPD_Map_Caller_Set(m->IP_Object_UNION, callee, site, 0, lists);
                    // Once partial, a variable stays so through all further calls, and the
                    // comparison is left out.
                    int partial = m->IsPartialMap;
                    if (!partial)
                        partial = !IPS_ListsEqual(union_list, IPD_Map_Caller_Set(m->IP_Object_UNION, callee, site, 1, scratch),
                                                  scratch);
                    IPS_NewMappedObjectTable(table, intersection, union_list, m->IPObject, partial);
                }
        }
    }
    if (own_scratch)
        DeleteMemSection(own_scratch);
}

void IPS_RecordCallSite(CG_Node* node, const CFS_NODE* X, int final)
{
    if (!X || !X->callsite)
        fail(__LINE__, "コールサイトがNULL");
    CG_Node* callee = X->callsite->edge ? X->callsite->edge->callee : nullptr;
    const CFS_NODE* owner = X->loop_owner;
    // A call outside any loop, or in one without a record, passes null, and IPS_RecordCall then
    // turns to the procedure loop.
    IPS_ParLoop* owner_loop =
        owner && owner->loop_info ? static_cast<IPS_ParLoop*>(owner->loop_info->ips_loop) : nullptr;
    IPS_CallerLoop* element = IPS_RecordCall(node, callee, owner_loop, final);
    if (element)
        IPS_MapCallSiteObjects(X->callsite, node, element->parallelized_loop, element, final);
}

void IPS_WalkCFSNodes(CG_Node* node, const CFSTable* table, int final)
{
    const ParProc* proc = proc_of(node);
    if (!proc || !proc->IPS_ProcLoop)
        fail(__LINE__, "手続き間並列化ループテーブルがない");
    /* the loop records are in creation order, an enclosing loop before the
     * loops in it, and every loop is decided before a call inside it is
     * recorded under the loop that governs it */
    for (IPS_ParLoop* R = proc->IPS_ProcLoop->IPS_NextLoopInFunc; R; R = R->IPS_NextLoopInFunc)
        if (!(R->flags & IPS_IsDummyLoop))
            IPS_DecideLoop(node, R, final);
    // The node table counts from 1 and may have empty places. Without a table the loops are still
    // decided, but no calls are recorded.
    if (table && table->node_table)
        for (int32_t i = 1; i <= table->Number_Of_CFSNodes; ++i)
            if (const CFS_NODE* X = table->node_table[i])
                if (X->type == CFS_CALL && X->callsite)
                    IPS_RecordCallSite(node, X, final);
}

// Visits the procedures in the given order, which should put callers before callees: the choice
// made for a procedure reads the caller entries written while its callers were walked.
void IPS_DecisionSweepOver(const std::vector<CG_Node*>& order, int final)
{
    check_final(final);
    for (CG_Node* node : order) {
        if (node->type != OPT_PROC)
            continue;
        IPD_Current_Proc = node;
        ParProc* proc = proc_of(node);
        if (!proc || !proc->IPS_ProcLoop)
            continue;
        // The main procedure takes no decision from callers. For the others the order is fixed:
        // choose the caller's loop, set the procedure loop, pass it to the scope roots, and only
        // then decide the loops inside.
        if (!node->is_main) {
            IPS_ParLoop* P = IPS_SelectCallerParLoop(node);
            IPS_DecideProcedureLoop(node, P, final);
            IPS_DecideScopeRoots(node, P, final);
        }
        IPS_WalkCFSNodes(node, proc->IPS_CFSInfo ? proc->IPS_CFSInfo->table : nullptr, final);
    }
    IPD_Current_Proc = nullptr;
}

void IPS_DecisionSweep(int final)
{
    current_function = nullptr;
    IPS_DecisionSweepOver(IPS_NumberedNodes(), final);
}

// Caller tables from the deciding sweeps are released first, so that the final sweep builds its
// own and does not add to the old ones. The layout comes last, as it follows from the settled
// decisions.
void IPS_FinalDecisionSweep(void)
{
    IPS_ReleaseCallerLoopTables();
    IPS_DecisionSweep(1);
    IPS_LayoutPrivateCommon();
}

// Repeats the deciding sweep until it changes nothing and the checks on private commons pass, then
// runs the final sweep over the same order. Withdrawn loops stay withdrawn, so a repetition works
// with fewer candidates. The result counts all sweeps: one that changed something, one clean and
// the final one give 3.
int32_t IPS_RunDecisionSweeps(const std::vector<CG_Node*>& order)
{
    int32_t count = 0;
    for (;;) {
        IPS_ClearChangedFlags();
        IPS_NewTempSection();
        current_function = nullptr;
        IPS_DecisionSweepOver(order, 0);
        ++count;
        /* each check runs only when the ones before it changed nothing */
        if (IPS_SweepChanged() || IPS_CheckPrivComEquivalence() || IPS_CheckPrivComLength() ||
            IPS_CheckPrivComOverlap()) {
            // The private common state of the rejected sweep is reset, as loops that marked it may
            // no longer be parallel in the next one.
            IPS_ResetPrivateCommon();
            continue;
        }
        break;
    }
    IPS_ReleaseCallerLoopTables();
    IPS_DecisionSweepOver(order, 1);
    IPS_LayoutPrivateCommon();
    return count + 1;
}

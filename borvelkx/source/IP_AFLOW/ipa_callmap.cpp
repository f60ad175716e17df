/*
 * Call and return mapping of region summaries.
 */
#include "IP_AFLOW/ipa_callmap.h"

#include <cstdio>
#include <map>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_CallRetMap", line, 1, text, nullptr); }

IPD_List* data_flow_corresponding(IP_Object* object, CG_Node* caller, CGCallSite* site, int definite,
                                  MemSection* section)
{
    return IPD_Map_Callee_Object(object, caller, site, definite ? 1 : 0, section);
}
int data_flow_summary_has(IP_Object* object, int kind, CG_Node* node) { return IPD_Query_Summary(object, kind, node); }
void data_flow_open(CG_Node* node) { IPD_Open_GS(node); }
void data_flow_close(CG_Node* node) { IPD_Close_GS(node); }
int data_flow_has_summaries(CG_Node* caller, CG_Node* callee)
{
    for (CG_Node* n : {caller, callee}) {
        const DflowInfo* d = n ? static_cast<DflowInfo*>(n->DflowInfo) : nullptr;
        if (!d || !(d->SummaryFlags & IPD_HAS_GS))
            return 0;
    }
    return 1;
}

/* the data flow's mark of an argument entry that is an actual argument */
constexpr uint32_t ACTUAL_ARGUMENT = 1u << 7;

/* the object lists of the data-flow queries; flushed between mappings
 * once they have grown */
MemSection* list_section;
constexpr int32_t LIST_SECTION_LIMIT = 31744;

void check_list_section()
{
    if (!list_section)
        CreateMemSection(&list_section, "IPA_IPD_List_Mem");
    else if (GetMemSectionSize(list_section) > LIST_SECTION_LIMIT)
        FlushMemSection(list_section);
}

IPA_Object_Info* info_of(void* object) { return IPA_Object_Info_Of(object); }
bool is_array(const IP_Object* o) { return (o->Flags & IPO_IsArray) != 0; }

DflowInfo* node_info(CG_Node* node) { return node ? static_cast<DflowInfo*>(node->DflowInfo) : nullptr; }
IPD_Formal* formals_of(CG_Node* callee)
{
    DflowInfo* d = node_info(callee);
    return d ? d->Parameters : nullptr;
}
IPD_Actual* arguments_of(CGCallSite* site)
{
    auto* info = site ? static_cast<IPD_CallSiteInfo*>(site->DflowInfo) : nullptr;
    return info ? info->Arguments : nullptr;
}
bool marked(const IPD_Actual* a) { return (a->Flags & ACTUAL_ARGUMENT) != 0; }

/* the data flow's marks of an argument passed by reference or naming a
 * procedure, and of a formal passed by reference, a dummy procedure, a
 * function pointer or a pointer */
constexpr uint32_t ACTUAL_BY_REFERENCE = 1u << 0, ACTUAL_PROCEDURE = 1u << 3;
constexpr uint32_t FORMAL_NOT_A_VALUE = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4);
/* the local summary's query: the procedure defines the object */
constexpr int LOCAL_MOD = 3;

/* An argument that only gives the formal its value on entry (C passes
 * every scalar so).  The formal's value in the callee's summary is then
 * the actual's value at the call, but only while the callee never
 * assigns the formal, never lets its address out and never reaches other
 * storage through it. */
bool entry_value_of(const IPD_Actual* a, const IPD_Formal* formal)
{
    const IP_Object* f = formal->Object;
    if (!f || !a->IP_IL_Tree) return false;
    if (a->Flags & (ACTUAL_BY_REFERENCE | ACTUAL_PROCEDURE)) return false;
    if (formal->Flags & FORMAL_NOT_A_VALUE) return false;
    constexpr uint32_t not_a_value = IPO_IsArray | IPO_IsPointer | IPO_IsTarget | IPO_IsDeref | IPO_IsDummyProc |
                                     IPO_IsProcPointer | IPO_IsOmittableArg;
    if (f->Flags & not_a_value) return false;
    if (f->Key.Location != IPD_LOC_STACK && f->Key.Location != IPD_LOC_REGISTER) return false;
    return !IPA_CallMap_Data_Flow.summary_has(formal->Object, LOCAL_MOD, IPA_CallMapCtx.callee);
}
const char* callee_name() { return IPA_CallMapCtx.callee && IPA_CallMapCtx.callee->name ? IPA_CallMapCtx.callee->name : ""; }

/* The callee has a summary the mapping can read. */
bool summarized()
{
    return IPA_CallMapCtx.edge && IPA_CallMapCtx.callee && IPA_CallMapCtx.caller &&
           IPA_CallMapCtx.callee->type == OPT_PROC &&
           IPA_CallMap_Data_Flow.has_summaries(IPA_CallMapCtx.caller, IPA_CallMapCtx.callee);
}

template <class F> void for_each_listed(IPD_List* list, F f)
{
    for (IPD_ListCell* c = list ? list->first : nullptr; c; c = c->next) f(reinterpret_cast<IP_Object*>(c->key));
}

/* the argument expression with the casts the data flow looks through */
ILNode* bare(ILNode* x)
{
    while (x && (IL_Kind(x) == IL_TYPE_CAST || IL_Kind(x) == IL_SUBSTR)) x = IL_Op(x, 1);
    return x;
}
bool is_variable_ref(const ILNode* x) { return x && (IL_Kind(x) == IL_OPT_ID || IL_Kind(x) == IL_OPT_TEMP); }

/* The analysed scalar whose address an argument passes. */
IP_Object* scalar_behind_address(ILNode* x)
{
    if (!x || IL_Kind(x) != IL_ADDRESS) return nullptr;
    ILNode* v = bare(IL_Op(x, 1));
    IP_Object* o = is_variable_ref(v) ? IPD_IP_Object_Of_Node(v) : nullptr;
    return o && !is_array(o) && info_of(o) ? o : nullptr;
}

/* The array an argument names: the variable itself, or the base of the
 * element whose address is passed. */
IP_Object* actual_array(ILNode* x)
{
    x = bare(x);
    if (is_variable_ref(x)) return IPD_IP_Object_Of_Node(x);
    if (x && IL_Kind(x) == IL_SUBSCRIPT_INDEX && is_variable_ref(IL_Op(x, 1))) return IPD_IP_Object_Of_Node(IL_Op(x, 1));
    return nullptr;
}

/* unites a new (unheld) set into the slot and lets the set go when the
 * result did not keep it */
void unite(rgnset** slot, rgnset* s)
{
    if (!s) return;
    ar_hold(s);
    ar_adds_to(slot, s);
    ar_release(s);
    ar_rgnset_del0ref(s);
}
void unite(rgnset** slot, rgnwid* w)
{
    if (w) unite(slot, ar_rgnset_new1(w));
}

/* the whole of every array the data flow relates to the array: possibly at
 * the call, less (in possible-only mode) what corresponds definitely */
void IPA_Whole_Aliases(rgnset** slot, IP_Object* array, bool possible_only)
{
    IPD_List* possible = IPA_CallMap_Data_Flow.corresponding(array, IPA_CallMapCtx.caller, IPA_CallMapCtx.site, 0,
                                                              list_section);
    IPD_List* definite = possible_only ? IPA_CallMap_Data_Flow.corresponding(array, IPA_CallMapCtx.caller,
                                                                             IPA_CallMapCtx.site, 1, list_section)
                                       : nullptr;
    for_each_listed(possible, [&](IP_Object* o) {
        if (o == array || !info_of(o) || !is_array(o)) return;
        if (definite && IPD_List_Member(definite, reinterpret_cast<uintptr_t>(o))) return;
        unite(slot, IPA_Whole_Array_Rgnwid(o));
    });
}

/* the member's regions on every other caller array that certainly is the
 * same storage */
void IPA_Map_To_Aliases(rgnset** slot, rgnwid* member)
{
    auto* array = static_cast<IP_Object*>(member->lvarray);
    IPD_List* same = IPA_CallMap_Data_Flow.corresponding(array, IPA_CallMapCtx.caller, nullptr, 1, list_section);
    for_each_listed(same, [&](IP_Object* o) {
        if (o == array || !info_of(o)) return;
        unite(slot, IPA_Map_Formal_Array(member, o, nullptr));
    });
}

/* the first caller object of the global that takes part in the analysis */
IP_Object* IPA_Caller_Global(IP_Object* global)
{
    IP_Object* found = nullptr;
    IPD_List* same = IPA_CallMap_Data_Flow.corresponding(global, IPA_CallMapCtx.caller, nullptr, 1, list_section);
    for_each_listed(same, [&](IP_Object* o) {
        if (!found && info_of(o)) found = o;
    });
    return found;
}

exp* map_raw(exp* e);

/* an n-ary node as a left-leaning chain of its two-operand operator */
exp* map_chain(exp* e)
{
    const int op = e->tcode == T_ADDN ? T_ADD : e->tcode == T_MULN ? T_MUL : e->tcode == T_MAXN ? T_MAX : T_MIN;
    exp* acc = nullptr;
    for (ar_cell* c = e->lexplist; c; c = c->next) {
        exp* m = map_raw(static_cast<exp*>(c->elem));
        if (!m) {
            ar_exp_del0ref(acc);
            return nullptr;
        }
        acc = acc ? ar_exp_newbin(op, 1, acc, m) : m;
    }
    if (!acc || e->wcoef == 1) return acc;
    if (ar_tclass(acc->tcode) == C_BINARY) {
        exp* r = ar_exp_newbin(acc->tcode, e->wcoef, acc->lexp1, acc->lexp2);
        ar_exp_del0ref(acc);
        return r;
    }
    return ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(e->wcoef), acc);
}

exp* map_id(int32_t coef, IP_Object* object)
{
    IPA_Object_Info* info = info_of(object);
    if (!info) return nullptr;
    if (IPA_Is_Global_Object(object)) {
        IP_Object* g = IPA_Caller_Global(object);
        return g ? ar_exp_newid(coef, g) : nullptr;
    }
    auto* entry = static_cast<IPD_Actual*>(info->lactual);
    if (!entry) return nullptr;
    exp* v = IPA_Convert_MIL_Exp_Raw(entry->IP_IL_Tree);
    if (!v || coef == 1) return v;
    return ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(coef), v);
}

exp* map_raw(exp* e)
{
    if (!e) return nullptr;
    switch (ar_tclass(e->tcode)) {
    case C_CONST: return ar_exp_newcnst(e->wcoef);
    case C_IDENT: return map_id(e->wcoef, static_cast<IP_Object*>(e->lvdictp));
    case C_BINARY: {
        exp* l = map_raw(e->lexp1);
        exp* r = l ? map_raw(e->lexp2) : nullptr;
        if (l && r) return ar_exp_newbin(e->tcode, e->wcoef, l, r);
        ar_exp_del0ref(l);
        return nullptr;
    }
    case C_NARY: return map_chain(e);
    default: return nullptr;
    }
}

/* a range list with every bound mapped; a bound that does not map is open */
ar_listdesc map_ranges(ar_cell* ranges)
{
    ar_listdesc out;
    for (ar_cell* c = ranges; c; c = c->next) {
        auto* r = static_cast<rlu*>(c->elem);
        const bool empty = r->wflags & RLU_EMPTY;
        exp* lo = empty ? nullptr : IPA_Map_Exp(r->llower);
        exp* hi = empty ? nullptr : IPA_Map_Exp(r->lupper);
        ar_list_append(out, ar_rlu_new(empty ? r->wflags : static_cast<uint16_t>(RLU_NORMAL), lo, hi));
    }
    return out;
}

/* the normalised region of the lists under the array's declared bounds,
 * with the made region let go */
rgn* settle_region(rgn* made, void* array)
{
    const IPA_Object_Info* info = info_of(array);
    ar_hold(made);
    gdimrlulist = info && info->ldimrlus ? info->ldimrlus : gunkrlulist;
    rgn* normal = ar_rgn_norm(made);
    gdimrlulist = gunkrlulist;
    ar_hold(normal);
    ar_release(made);
    ar_rgn_del0ref(made);
    ar_release(normal);
    return normal;
}

rgnwid* wid_of(void* array, rgn* r)
{
    ar_listdesc one;
    ar_list_append(one, r);
    const uint16_t f = ar_list_flags(one.lhead);
    return ar_rgnwid_new(f, array, ar_rgnexp_new(f, one));
}

/* asgn of the same kind for var with the callee's value and bounds mapped;
 * null when none maps */
asgn* map_asgn(asgn* a, void* var)
{
    exp* v = IPA_Map_Exp(a->lvalue);
    exp* lo = IPA_Map_Exp(a->llower);
    exp* hi = IPA_Map_Exp(a->lupper);
    if (!v && !lo && !hi) return nullptr;
    return ar_asgn_new(a->wkind, var, v, lo, hi);
}

/* puts the assignment unless the variable has one already */
void merge_asgn(reflist** slot, asgn* a)
{
    if (!a) return;
    if (IPA_Find_Asgn(*slot, a->lvvar)) {
        ar_asgn_del0ref(a);
        return;
    }
    ar_asgnlist_put(slot, a);
}

/* the variable with every caller object that may be it at the call */
void add_var_with_correspondents(reflist* list, IP_Object* var, bool var_itself)
{
    if (var_itself) mrlput(list, var);
    IPD_List* possible = IPA_CallMap_Data_Flow.corresponding(var, IPA_CallMapCtx.caller, IPA_CallMapCtx.site, 0,
                                                              list_section);
    for_each_listed(possible, [&](IP_Object* o) {
        if (!is_array(o) && info_of(o)) mrlput(list, o);
    });
}

/* the formal bound to every argument entry, in order; each entry uses up
 * one formal, and the walk ends with the formals */
template <class F> void for_each_bound_formal(F f)
{
    IPD_Formal* formal = formals_of(IPA_CallMapCtx.callee);
    for (IPD_Actual* a = arguments_of(IPA_CallMapCtx.site); a && formal; a = a->Next, formal = formal->Next)
        if (marked(a)) f(a, formal->Object);
}

} // namespace

IPA_CallMap_Queries IPA_CallMap_Data_Flow = {data_flow_corresponding, data_flow_summary_has, data_flow_open,
                                             data_flow_close, IPD_First_IP_Object, data_flow_has_summaries};
IPA_CallMapCtx_T IPA_CallMapCtx;

bool IPA_Is_Global_Object(IP_Object* object)
{
    if (!info_of(object)) fail(__LINE__, "IPA_Object_Infoが無い");
    switch (object->Key.Scope) {
    case IPD_SCOPE_PROGRAM:
    case IPD_SCOPE_FILE:
    case IPD_SCOPE_MODULE:
        if (object->Key.Location != IPD_LOC_STATIC) fail(__LINE__, "IPD_ObjectLocationがおかしい");
        return true;
    case IPD_SCOPE_PROC:
    case IPD_SCOPE_BLOCK: return false;
    default: fail(__LINE__, "IPD_ObjectScopeがおかしい");
    }
}

bool IPA_Is_Ref_Param(IP_Object* object)
{
    if (!info_of(object)) fail(__LINE__, "IPA_Object_Infoが無い");
    switch (object->Key.Scope) {
    case IPD_SCOPE_PROGRAM:
    case IPD_SCOPE_FILE:
    case IPD_SCOPE_MODULE: return false;
    case IPD_SCOPE_PROC:
    case IPD_SCOPE_BLOCK: return object->Key.Location == IPD_LOC_REF_PARAM;
    default: fail(__LINE__, "IPD_ObjectScopeがおかしい");
    }
}

int32_t IPA_Element_Size(IP_Object* object)
{
    const TypePair t{object->Key.Type, object->Key.Attr};
    if (t.TypeCode & TYPECODE_IS_POINTER) return PointerSize;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE) return 0;
    switch (Attr_KindOfType(t)) {
    case ATTR_KIND_INTEGER:
        if (t.Attribute & ATTRIB_IS_SIZED_AND_SCALED) return 0;
        return Attr_ByteSize(t);
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX: return Attr_ByteSize(t);
    default: return 0;
    }
}

void IPA_Begin_Call_Map(CGCallSite* site)
{
    IPA_CallMapCtx.site = site;
    IPA_CallMapCtx.edge = site ? site->edge : nullptr;
    IPA_CallMapCtx.caller = IPA_CallMapCtx.edge ? IPA_CallMapCtx.edge->caller : nullptr;
    IPA_CallMapCtx.callee = IPA_CallMapCtx.edge ? IPA_CallMapCtx.edge->callee : nullptr;
    if (!summarized()) return;
    IPD_Formal* formal = formals_of(IPA_CallMapCtx.callee);
    IPD_Actual* a = arguments_of(site);
    for (; a; a = a->Next) {
        if (marked(a)) {
            if (!formal) {
                Back_PrintSjis(stderr, "Warning: 実引数が多い (CALL %s)\n", callee_name());
                break;
            }
            if (IPA_Object_Info* info = info_of(formal->Object)) info->lactual = a;
        } else if (!formal) {
            break;
        } else if (entry_value_of(a, formal)) {
            /* bound for the values of expressions only: the entry names
             * no storage of the caller that the callee could reach */
            if (IPA_Object_Info* info = info_of(formal->Object)) info->lactual = a;
        }
        formal = formal->Next;
    }
    if (!a && formal) Back_PrintSjis(stderr, "Warning: 実引数足りない (CALL %s)\n", callee_name());
    IPA_CallMap_Data_Flow.open_summary(IPA_CallMapCtx.caller);
}

void IPA_End_Call_Map()
{
    if (summarized()) {
        for (IPD_Formal* f = formals_of(IPA_CallMapCtx.callee); f; f = f->Next)
            if (IPA_Object_Info* info = info_of(f->Object)) info->lactual = nullptr;
        IPA_CallMap_Data_Flow.close_summary(IPA_CallMapCtx.caller);
    }
    IPA_CallMapCtx.site = nullptr;
    IPA_CallMapCtx.edge = nullptr;
    IPA_CallMapCtx.caller = IPA_CallMapCtx.callee = nullptr;
}

exp* IPA_Map_Exp(exp* e)
{
    exp* m = map_raw(e);
    ar_exp_normal_inplace(&m);
    return m;
}

exp* IPA_Map_Callee_Var(IP_Object* object)
{
    exp* m = map_id(1, object);
    ar_exp_normal_inplace(&m);
    return m;
}

rgnexp* IPA_Map_Rgnexp(rgnexp* e)
{
    if (!e || (e->wflags & RLU_EMPTY)) return gemptyrgnexp;
    if (e->wflags & RGNEXP_INEQ)
        return IPA_Map_Rgnexp_Ineq(e);
    ar_listdesc kept;
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        auto* r = static_cast<rgn*>(c->elem);
        ar_listdesc small = map_ranges(r->lsmall);
        ar_listdesc large = map_ranges(r->llarge);
        rgn* made = ar_rgn_new(ar_rgn_flags(small, large), small, large.lhead);
        ar_hold(made);
        rgn* normal = ar_rgn_norm(made);
        ar_hold(normal);
        ar_release(made);
        ar_rgn_del0ref(made);
        if (normal->wflags & RLU_EMPTY) {
            ar_release(normal);
            ar_rgn_del0ref(normal);
            continue;
        }
        ar_list_append(kept, normal);
        ar_release(normal);
    }
    if (!kept.lhead) return gemptyrgnexp;
    rgnexp* joined = ar_rgnexp_new(ar_list_flags(kept.lhead), kept);
    ar_hold(joined);
    rgnexp* compact = ar_rgnexp_compact(joined);
    ar_hold(compact);
    ar_release(joined);
    ar_rgnexp_del0ref(joined);
    ar_release(compact);
    return compact;
}

rgnwid* IPA_Whole_Array_Rgnwid(IP_Object* array)
{
    const IPA_Object_Info* info = info_of(array);
    ar_listdesc ranges;
    for (int k = 0; k < (info ? info->wndims : 0); ++k) ar_list_append(ranges, ar_rlu_new(0, nullptr, nullptr));
    return wid_of(array, settle_region(ar_rgn_new(0, ranges, ranges.lhead), array));
}

rgnset* IPA_Whole_Array_Set(IP_Object* array) { return ar_rgnset_new1(IPA_Whole_Array_Rgnwid(array)); }

asgn* IPA_Find_Asgn(reflist* asgn_list, void* var)
{
    if (!asgn_list) fail(__LINE__, "iasgn_list == NULL");
    for (ar_cell* c = asgn_list->lhead; c; c = c->next)
        if (static_cast<asgn*>(c->elem)->lvvar == var) return static_cast<asgn*>(c->elem);
    return nullptr;
}

rgnwid* IPA_Find_Rgnwid(rgnset* set, void* array)
{
    if (!set) fail(__LINE__, "irgnset == NULL");
    for (ar_cell* c = set->lrgnwidlist; c; c = c->next)
        if (static_cast<rgnwid*>(c->elem)->lvarray == array) return static_cast<rgnwid*>(c->elem);
    return nullptr;
}

reflist* IPA_All_Global_Scalars()
{
    reflist* list = ar_varlist_new();
    for (IP_Object* o = IPA_CallMap_Data_Flow.first_object(); o; o = o->Next)
        if (info_of(o) && !is_array(o) && IPA_Is_Global_Object(o)) mrlput(list, o);
    return list;
}

rgnset* IPA_All_Global_Arrays()
{
    rgnset* result = gemptyrgnset;
    ar_hold(result);
    for (IP_Object* o = IPA_CallMap_Data_Flow.first_object(); o; o = o->Next)
        if (info_of(o) && is_array(o) && IPA_Is_Global_Object(o)) unite(&result, IPA_Whole_Array_Rgnwid(o));
    ar_release(result);
    return result;
}

rgnset* IPA_Map_Pointer_Formal(IP_Object* A, IP_Object* F, ILNode* X, int kind)
{
    const int32_t sA = IPA_Element_Size(A);
    const int32_t sF = F->Key.Size > 0 ? F->Key.Size : IPA_Element_Size(F);
    if (!IPA_CallMap_Data_Flow.summary_has(F, kind, IPA_CallMapCtx.callee)) return gemptyrgnset;
    X = bare(X);
    const IPA_Object_Info* info = info_of(A);
    int32_t n = 0;
    ILNode* subs = X && IL_Kind(X) == IL_SUBSCRIPT_INDEX ? IL_Op(X, 2) : nullptr;
    const bool is_list = subs && IL_IsList(subs);
    for (ILNode* s = is_list ? IL_ListFirst(subs) : subs; s; s = is_list ? IL_NextElement(s) : nullptr) ++n;
    /* no element address, an element size that is not known, or subscripts
     * that do not match the declaration: any element may be reached */
    if (!subs || sA <= 0 || sF <= 0 || !info || n != info->wndims) return IPA_Whole_Array_Set(A);
    const int32_t q = sF / sA;
    const int32_t qc = (sF + sA - 1) / sA;
    ar_listdesc small, large;
    int32_t k = 0;
    for (ILNode* s = is_list ? IL_ListFirst(subs) : subs; s; s = is_list ? IL_NextElement(s) : nullptr) {
        exp* e = IPA_Convert_MIL_Exp_Raw(s);
        ar_exp_normal_inplace(&e);
        if (++k < n) {
            rlu* point = ar_rlu_new(RLU_NORMAL, e, e);
            ar_list_append(small, point);
            ar_list_append(large, point);
            continue;
        }
        auto upto = [e](int32_t count) -> exp* {
            if (!e) return nullptr;
            exp* hi = ar_exp_newbin(T_ADD, 1, e, ar_exp_newcnst(count - 1));
            ar_exp_normal_inplace(&hi);
            return hi;
        };
        ar_list_append(small, ar_rlu_new(RLU_NORMAL, e, upto(q)));
        ar_list_append(large, ar_rlu_new(RLU_NORMAL, e, upto(qc)));
    }
    rgn* made = ar_rgn_new(ar_rgn_flags(small, large), small, large.lhead);
    return ar_rgnset_new1(wid_of(A, settle_region(made, A)));
}

rgnset* IPA_Map_Callee_Rgnset(rgnset* callee_set, CGCallSite* site, int kind)
{
    check_list_section();
    IPA_Begin_Call_Map(site);
    rgnset* result = gemptyrgnset;
    ar_hold(result);
    /* no summary part (a callee in a cycle with its caller, or one not
     * summarized yet) says no more than no summary at all */
    if (!summarized() || !callee_set) {
        /* nothing says what the callee does: every global array and every
         * array passed may be touched anywhere */
        unite(&result, IPA_All_Global_Arrays());
        for (IPD_Actual* a = arguments_of(site); a; a = a->Next) {
            IP_Object* A = marked(a) ? actual_array(a->IP_IL_Tree) : nullptr;
            if (A && info_of(A) && is_array(A)) unite(&result, IPA_Whole_Array_Rgnwid(A));
        }
        IPA_End_Call_Map();
        ar_release(result);
        return result;
    }
    for (ar_cell* c = callee_set ? callee_set->lrgnwidlist : nullptr; c; c = c->next) {
        auto* w = static_cast<rgnwid*>(c->elem);
        auto* G = static_cast<IP_Object*>(w->lvarray);
        if (!info_of(G) || !IPA_Is_Global_Object(G)) continue;
        const IPA_Object_Info* info = info_of(G);
        gdimrlulist = info->ldimrlus ? info->ldimrlus : gunkrlulist;
        rgnexp* mapped = IPA_Map_Rgnexp(w->lrgnexp);
        gdimrlulist = gunkrlulist;
        rgnwid* member = mapped ? ar_rgnwid_new(mapped->wflags, G, mapped) : IPA_Whole_Array_Rgnwid(G);
        ar_hold(member);
        unite(&result, ar_rgnset_new1(member));
        IPA_Map_To_Aliases(&result, member);
        IPA_Whole_Aliases(&result, G, true);
        ar_release(member);
        ar_rgnwid_del0ref(member);
    }
    for_each_bound_formal([&](IPD_Actual* a, IP_Object* F) {
        IP_Object* A = actual_array(a->IP_IL_Tree);
        if (!A || !info_of(A) || !is_array(A)) return;
        if (!F || !is_array(F)) {
            if (F) unite(&result, IPA_Map_Pointer_Formal(A, F, a->IP_IL_Tree, kind));
            else unite(&result, IPA_Whole_Array_Rgnwid(A));
            IPA_Whole_Aliases(&result, A, false);
            return;
        }
        if (!info_of(F)) {
            unite(&result, IPA_Whole_Array_Rgnwid(A));
            IPA_Whole_Aliases(&result, A, false);
            return;
        }
        rgnwid* W = callee_set ? IPA_Find_Rgnwid(callee_set, F) : nullptr;
        if (!W) return;
        rgnwid* member = IPA_Map_Formal_Array(W, A, a->IP_IL_Tree);
        ar_hold(member);
        unite(&result, ar_rgnset_new1(member));
        IPA_Map_To_Aliases(&result, member);
        IPA_Whole_Aliases(&result, A, true);
        ar_release(member);
        ar_rgnwid_del0ref(member);
    });
    IPA_End_Call_Map();
    ar_release(result);
    return result;
}

reflist* IPA_Map_Callee_Asgn_List(reflist* callee_list, CGCallSite* site)
{
    check_list_section();
    IPA_Begin_Call_Map(site);
    reflist* result = gemptyasgnlist;
    ar_hold(result);
    if (summarized() && callee_list) {
        for (ar_cell* c = callee_list->lhead; c; c = c->next) {
            auto* a = static_cast<asgn*>(c->elem);
            auto* v = static_cast<IP_Object*>(a->lvvar);
            if (info_of(v) && IPA_Is_Global_Object(v)) merge_asgn(&result, map_asgn(a, v));
        }
        for_each_bound_formal([&](IPD_Actual* a, IP_Object* F) {
            ILNode* x = bare(a->IP_IL_Tree);
            IP_Object* A = is_variable_ref(x) ? IPD_IP_Object_Of_Node(x) : nullptr;
            if (!A || is_array(A) || !info_of(A) || !F || !info_of(F)) return;
            if (asgn* at_exit = IPA_Find_Asgn(callee_list, F)) merge_asgn(&result, map_asgn(at_exit, A));
        });
    }
    IPA_End_Call_Map();
    ar_release(result);
    return result;
}

namespace {

/* per call site, what IPA_Note_Calls_Through_Pointers found */
std::map<const CGCallSite*, std::vector<IP_Object*>> through_pointers;

/* what the call's dummy references may define of the scalars whose
 * address is taken */
std::vector<IP_Object*> defined_through_pointers(ILNode* call)
{
    std::vector<IP_Object*> found;
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) return found;
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        const Object* o = r ? r->Object : nullptr;
        auto* ip = o ? static_cast<IP_Object*>(o->IP_Object) : nullptr;
        if (!ip || !RP_IsDef(r) || !o->Symbol || !Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN)) continue;
        if (info_of(ip) && !is_array(ip)) found.push_back(ip);
    }
    return found;
}

} // namespace

void IPA_Note_Calls_Through_Pointers(void)
{
    CG_Node* node = IPD_Current_Proc;
    if (!node || !current_function) return;
    for (BBlock* b : IL_SequenceBlocks(current_function))
        for (ILNode* head : IL_Stmts(b))
            IL_VisitPreOrder(IL_Op(head, 1), [node](ILNode* n) {
                if (!IPD_Is_Call_Node(n)) return;
                if (CGCallSite* site = FW_Find_CallSite(node, n)) through_pointers[site] = defined_through_pointers(n);
            });
}

void IPA_Forget_Calls_Through_Pointers(void) { through_pointers.clear(); }

reflist* IPA_Map_Callee_Var_List(reflist* callee_list, CGCallSite* site)
{
    check_list_section();
    IPA_Begin_Call_Map(site);
    reflist* result = ar_varlist_new();
    if (!summarized() || !callee_list) {
        /* an unknown callee may change every global and every variable
         * passed */
        reflist* globals = IPA_All_Global_Scalars();
        for (ar_cell* c = globals->lhead; c; c = c->next) mrlput(result, c->elem);
        ar_reflist_del0ref(globals);
        for (IPD_Actual* a = arguments_of(site); a; a = a->Next) {
            ILNode* x = marked(a) ? bare(a->IP_IL_Tree) : nullptr;
            IP_Object* A = is_variable_ref(x) ? IPD_IP_Object_Of_Node(x) : nullptr;
            if (A && !is_array(A) && info_of(A)) mrlput(result, A);
        }
    } else {
        for (ar_cell* c = callee_list->lhead; c; c = c->next) {
            auto* v = static_cast<IP_Object*>(c->elem);
            if (info_of(v) && IPA_Is_Global_Object(v)) add_var_with_correspondents(result, v, true);
        }
        for_each_bound_formal([&](IPD_Actual* a, IP_Object* F) {
            ILNode* x = bare(a->IP_IL_Tree);
            IP_Object* A = is_variable_ref(x) ? IPD_IP_Object_Of_Node(x) : nullptr;
            if (!A || is_array(A) || !info_of(A)) return;
            if (!F || !info_of(F) || ar_list_member(F, callee_list->lhead) || is_array(F))
                add_var_with_correspondents(result, A, true);
        });
    }
    /* the callee may store through an address it is given, and a summary
     * tells nothing of what a pointer reaches */
    for (IPD_Actual* a = arguments_of(site); a; a = a->Next)
        if (IP_Object* S = scalar_behind_address(bare(a->IP_IL_Tree))) add_var_with_correspondents(result, S, true);
    /* nor of an address handed over in a pointer variable */
    if (auto it = through_pointers.find(site); it != through_pointers.end())
        for (IP_Object* S : it->second)
            if (info_of(S) && !is_array(S)) add_var_with_correspondents(result, S, true);
    IPA_End_Call_Map();
    return result;
}

} // namespace ipa

/*
 * The reference analysis' view of a call.
 */
#include "IP_DFLOW/ipd_ref_analysis.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <cstdint>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_address.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ref_fs.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_ref", line, 1, text, nullptr); }

uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

bool is_array(const IP_Object* o) { return (o->Flags & IPO_IsArray) != 0; }

/* a call, whose third operand holds its side-effect reference (a barrier or
 * a fork holds it elsewhere) */
bool is_call(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : -1;
    return k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL;
}

} // namespace

MemSection* IPD_Ref_Work_Mem;

IPD_List* IPD_Extend_By_Overlapping_Members(const IPD_List* set, const IPD_List* universe, int mode,
                                            MemSection* section)
{
    IPD_List* out = IPD_List_Union_Copy(set, nullptr, section);
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        IPD_For_Each_Struct_Relative(
            reinterpret_cast<const IP_Object*>(c->key), mode,
            [universe](const IP_Object* m) { return IPD_List_Member(universe, addr(m)) != 0; },
            [out](IP_Object* m) { IPD_List_Insert_Sorted(out, addr(m)); });
    }
    return out;
}

IPD_List* map_Callee_Set_To_CallSite(CGCallSite* site, const IPD_List* visible, const IPD_List* set, int mode,
                                     MemSection* section)
{
    IPD_List* r = IPD_List_Union_Copy(set, nullptr, section);
    auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
    CG_Node* callee = site->edge ? site->edge->callee : nullptr;
    IPD_Actual* a = info ? info->Arguments : nullptr;
    const int32_t count = info ? info->NumOfArguments : 0;
    for (int32_t i = 1; i <= count; ++i, a = a->Next) {
        if (!a) fail(__LINE__, "実引数テーブル数が合わない");
        if (!(a->Flags & 1u) || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
        IP_Object* actual = a->ArgExp.RhsObject;
        if (mode == 2 && is_array(actual)) continue;
        IPD_Formal* f = IPD_Find_Formal(callee, i);
        if (!f) {
            /* without a formal the argument counts as touched */
            if (mode == 0)
                IPD_List_Insert_Sorted(r, addr(actual));
            else if (mode != 2)
                fail(__LINE__, "合流演算が不正");
            continue;
        }
        if (!f->Object || !IPD_List_Member(set, addr(f->Object))) continue;
        IPD_List_Insert_Sorted(r, addr(actual));
        /* an array formal reaches the neighbours of the member passed to it */
        if (mode == 0 && is_array(f->Object) && !is_array(actual) && actual->Key.Parent)
            for (IP_Object* m = actual->Key.Parent->SameStructChain; m; m = m->SameStructChain)
                IPD_List_Insert_Sorted(r, addr(m));
    }
    r = IPD_Extend_By_Overlapping_Members(r, visible, mode, section);
    return IPD_List_Intersection(r, visible, section);
}

namespace {

/* The call's site, or null for a call the call graph left out as never
 * executed: such a call keeps the cautious references it has. */
CGCallSite* site_of_call(CG_Node* node, ILNode* call)
{
    CGCallSite* site = node ? FW_Find_CallSite(node, call) : nullptr;
    if (!site && opt_ip_dflow_trace && IPD_Trace_File) {
        std::fputs("info: unexecutable callsite\n", IPD_Trace_File);
        Dflow_Dump_Tree(IPD_Trace_File, call, 0);
    }
    return site;
}

void check_work_mem_empty(void)
{
    if (IPD_Ref_Work_Mem && GetMemSectionSize(IPD_Ref_Work_Mem) > 0) fail(__LINE__, "ref_Work_Memを使用中");
}

bool has_summary(const CG_Node* node)
{
    return node && node->DflowInfo && (IPD_Dflow_Info(node)->SummaryFlags & IPD_HAS_GS);
}

} // namespace

void IPD_Ref_PPT_For_Call(ILNode* call)
{
    check_work_mem_empty();
    CG_Node* node = IPD_Node_Of_Current_Function();
    if (!site_of_call(node, call)) return;
    const bool summary = has_summary(node);
    if (summary) IPD_Open_GS(node);
    /* the call's references as its registration makes them */
    Register_Call_References(call);
    if (summary) IPD_Close_GS(node);
}

void IPD_Ref_PPT(void)
{
    check_work_mem_empty();
    if (!Dflow_IsMilLevel || !current_scope) return;
    /* without reference results a call keeps what its registration gave */
    if (opt_ip_dflow_ref_analysis < 1) return;
    if (opt_ip_dflow_ref_analysis > 3) fail(__LINE__, "参照変数解析の解析レベルが変");
    if (!IPD_Ref_Work_Mem) CreateMemSection(&IPD_Ref_Work_Mem, "&ref_Work_Mem");
    CG_Node* node = IPD_Node_Of_Current_Function();
    std::vector<ILNode*> calls;
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        if (!b->Stmt) continue;
        if (!b->Ext) fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* x = IL_Op(head, 1);
            if (!x) fail(__LINE__, "コールサイトのILが見つからない");
            IL_VisitPreOrder(x, [&calls](ILNode* n) {
                if (is_call(n) && IL_Op(n, 3) && Dflow_IsRefNode(IL_Op(n, 3)) && RP(IL_Op(n, 3))) calls.push_back(n);
            });
        }
    }
    const bool summary = has_summary(node);
    if (summary) IPD_Open_GS(node);
    /* The aliases the scope's alias step added reach the calls here: each
     * call takes its references again as the data flow's registration of a
     * call makes them (narrowed from the summaries, the arguments from the
     * callee's formals), which only adds to what the call holds. */
    for (ILNode* call : calls)
        if (site_of_call(node, call)) Update_Side_Effects_Of_Call(call);
    if (summary) IPD_Close_GS(node);
    FlushMemSection(IPD_Ref_Work_Mem);
}

/* ---- what a call does to a variable of its caller ----
 * A call whose callee, and everything the callee calls in turn, are bodies
 * the per-procedure walk summarized (no call of a library procedure, of
 * code outside the program or through a pointer) touches by name exactly
 * the variables named in those bodies' summaries.  When those bodies also
 * reach memory only through names, that is all the call touches; when they
 * use pointers as well, they may also touch any variable whose address the
 * program takes, and any variable of the whole program (code outside the
 * run may have handed out its address).  A variable of the caller that the
 * call cannot touch gets no reference on the call, one that it can only
 * read gets a use.  Anything else keeps the data flow's cautious definition
 * and use. */

namespace {

struct CalleeReach {
    bool known = false;
    /* some body reaches memory other than by the names of variables */
    bool pointers = false;
    /* the outermost records named: modified, and used */
    std::vector<const IP_Object*> mod, use;
    /* a record whose storage the names do not show */
    bool unnamed_mod = false, unnamed_use = false;
};

std::map<const CG_Node*, CalleeReach> reach_cache;

const IP_Object* outermost(const IP_Object* o)
{
    while (o && o->Key.Parent) o = o->Key.Parent;
    return o;
}

bool named_storage(const IP_Object* r)
{
    const int32_t scope = r->Key.Scope;
    return r->Key.NameClass == IPD_NAME_ID && r->Key.Name &&
           (scope == IPD_SCOPE_PROGRAM || scope == IPD_SCOPE_FILE || scope == IPD_SCOPE_PROC ||
            scope == IPD_SCOPE_BLOCK);
}

void collect(const IPD_List* set, std::vector<const IP_Object*>& to, bool& unnamed)
{
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        const IP_Object* r = outermost(reinterpret_cast<const IP_Object*>(c->key));
        if (!r) continue;
        if (named_storage(r))
            to.push_back(r);
        else if (r->Key.NameClass != IPD_NAME_COMPGEN && r->Key.NameClass != IPD_NAME_TEMP)
            unnamed = true;
        else if (r->Key.Scope == IPD_SCOPE_PROGRAM || r->Key.Scope == IPD_SCOPE_UNKNOWN ||
                 r->Key.Scope == IPD_SCOPE_MODULE)
            unnamed = true;
    }
}

/* Whether code outside the run can call back only the procedures it can
 * name, those the program exports: no procedure of the run is left
 * unanalysed or called through a pointer, and no code names a function
 * other than to call it (its address could reach the outside code). */
bool outside_code_calls_back_by_name(void)
{
    if (IPD_Function_Address_May_Be_Taken()) return false;
    for (const CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        switch (n->type) {
        case NO_OPT_PROC:
        case DUMMY_PROC:
        case FUNC_POINTER: return false;
        default: break;
        }
    return true;
}

CalleeReach reach_of(CG_Node* callee)
{
    CalleeReach r;
    std::vector<CG_Node*> work{callee};
    std::vector<const CG_Node*> seen{callee};
    auto visit = [&](CG_Node* n) {
        if (std::find(seen.begin(), seen.end(), n) != seen.end()) return;
        seen.push_back(n);
        work.push_back(n);
    };
    while (!work.empty()) {
        CG_Node* n = work.back();
        work.pop_back();
        /* A procedure whose code is outside the run (a library routine,
         * one no unit defines) names no variable of the program but those
         * it exports, and reaches others only through addresses, as a body
         * that uses pointers does: every variable whose address the
         * program may take stays cautious, every global among them.  It
         * may call the program's exported procedures back (main, which
         * only the start-up calls, apart): their bodies join the reach. */
        if ((n->type == LIB_PROC || n->type == REF_ONLY_PROC) && !n->callee_edges &&
            !(n->flags & (CGN_SETJMP | CGN_LONGJMP))) {
            if (!outside_code_calls_back_by_name()) return CalleeReach{};
            r.pointers = true;
            for (CG_Node* x = FW_COMMON_PART.first_node; x; x = x->next_all)
                if (x->type == OPT_PROC && (x->flags & CGN_EXT) && (x->flags & CGN_DEF) &&
                    x != FW_COMMON_PART.main_node)
                    visit(x);
            continue;
        }
        const DflowInfo* d = IPD_Dflow_Info(n);
        if (n->type != OPT_PROC || !d || !(d->SummaryFlags & IPD_HAS_LS) || (n->flags & (CGN_SETJMP | CGN_LONGJMP)))
            return CalleeReach{};
        if (d->ProcFlags & IPD_PROC_REACHES_MEMORY_UNNAMED) r.pointers = true;
        IPD_LS* ls = IPD_Open_LS(n);
        if (!ls) return CalleeReach{};
        collect(ls->VIMod, r.mod, r.unnamed_mod);
        collect(ls->VIUse, r.use, r.unnamed_use);
        IPD_Close_LS(n);
        bool dynamic = false;
        for (FW_Cell* c = n->callee_edges; c; c = c->next) {
            auto* e = static_cast<CGEdge*>(c->value);
            for (FW_Cell* s = e->callsites; s; s = s->next)
                dynamic |= (static_cast<CGCallSite*>(s->value)->flags & CGS_DYNAMIC) != 0;
            if (!e->callee) return CalleeReach{};
            visit(e->callee);
        }
        if (dynamic) return CalleeReach{};
    }
    r.known = true;
    return r;
}

/* whether the record named in a body may be the caller's variable: the
 * same name in the same storage (a static of the same unit; a variable of
 * a procedure of the same unit, as the clones of a procedure share the
 * statics of its body while their records are their own) */
bool same_variable(const IP_Object* named, const IP_Object* v)
{
    if (named->Key.Scope != v->Key.Scope) return false;
    if (std::strcmp(reinterpret_cast<const char*>(named->Key.Name), reinterpret_cast<const char*>(v->Key.Name)) != 0)
        return false;
    switch (v->Key.Scope) {
    case IPD_SCOPE_PROGRAM: return true;
    case IPD_SCOPE_FILE: return named->Key.File == v->Key.File;
    default: return named->Key.File == v->Key.File;
    }
}

bool names(const std::vector<const IP_Object*>& set, const IP_Object* v)
{
    for (const IP_Object* r : set)
        if (same_variable(r, v)) return true;
    return false;
}

/* whether the set of a summary holds the variable: by name, or (when a
 * pointer may reach it) through a record whose storage the names do not
 * show */
bool holds(const IPD_List* set, const IP_Object* v, bool addressable)
{
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        const IP_Object* r = outermost(reinterpret_cast<const IP_Object*>(c->key));
        if (!r) continue;
        if (named_storage(r) ? same_variable(r, v) : addressable) return true;
    }
    return false;
}

/* whether the set holds the whole variable itself */
bool holds_whole(const IPD_List* set, const IP_Object* v)
{
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        const auto* r = reinterpret_cast<const IP_Object*>(c->key);
        if (!r->Key.Parent && named_storage(r) && same_variable(r, v)) return true;
    }
    return false;
}

/* What a call that writes the global does before and at its end: whether
 * it may read the value the call finds (the names of the reach, and from
 * level 2 on the callee's exposed uses), and whether it always overwrites
 * it. */
int effect_of_write(CG_Node* callee, const CalleeReach& r, const IP_Object* v, bool addressable)
{
    const bool read_by_name = names(r.use, v) || (addressable && r.unnamed_use);
    const DflowInfo* d = IPD_Dflow_Info(callee);
    if (opt_ip_dflow_ref_analysis < 2 || !d || !(d->SummaryFlags & IPD_HAS_GS))
        return read_by_name ? REF_DEFINE_AND_USE : REF_DEFINE;
    IPD_GS* gs = IPD_Open_GS(callee);
    if (!gs) return read_by_name ? REF_DEFINE_AND_USE : REF_DEFINE;
    const bool exposed = read_by_name && holds(gs->VEUse, v, addressable);
    const bool killed = holds_whole(gs->VKill, v);
    IPD_Close_GS(callee);
    if (exposed) return REF_DEFINE_AND_USE;
    return REF_DEFINE | (killed ? IPD_CALL_KILLS : 0);
}

} // namespace

void IPD_Forget_Callee_Reach(void) { reach_cache.clear(); }

namespace {

/* The call site of the call whose references the summaries may narrow:
 * the post-pass at the middle level in a function compiled with its
 * summaries, and a site that is this call's own. */
CGCallSite* narrowing_site(ILNode* call)
{
    if (!opt_back_ipo_available || !opt_ip_dflow_exec || !Dflow_InterprocInfo() || opt_ip_dflow_ref_analysis < 1 ||
        IPD_Current_Pass != IPD_PASS_PPT || !call)
        return nullptr;
    CG_Node* node = IPD_Current_Proc;
    /* a function compiled without its summaries (the origin of clones) may
     * share its statics with bodies whose records are not its own */
    if (!node || node->type != OPT_PROC) return nullptr;
    if (!Dflow_IsMilLevel) return IPD_Recorded_Call_Site(call);
    CGCallSite* site = FW_Find_CallSite(node, call);
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    if (!callee || (site->flags & (CGS_DYNAMIC | CGS_INVALID))) return nullptr;
    /* the site found must be this call's: a call made later may sit where
     * a freed one was */
    const ILNode* called = IL_Op(call, 2);
    const DictSymbol* f = !called                        ? nullptr
                          : IL_Kind(called) == IL_ID     ? IL_WordPtr<DictSymbol>(called, IL_WORD_SYMBOL)
                          : IL_Kind(called) == IL_OPT_ID ? (RP(called) && RP(called)->Object ? RP(called)->Object->Symbol : nullptr)
                                                         : nullptr;
    char callee_name[FW_NAME_MAX + 1];
    if (!f || Sym_Kind(f) != KIND_FUNCTION || !f->Func ||
        !FW_NodeNameOfFunction(callee_name, static_cast<const FunctionRecord*>(f->Func), node->cif) ||
        FW_Hash_Find_CGNode(callee_name) != callee)
        return nullptr;
    return site;
}

} // namespace

CGCallSite* IPD_Recorded_Call_Site(ILNode* call)
{
    /* The low level's call is a node of its own, which the call graph does
     * not know; the side-effect reference it took over from the middle
     * level names the site that the middle level narrowed the call for. */
    ILNode* anchor = is_call(call) ? IL_Op(call, 3) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) return nullptr;
    auto* site = static_cast<CGCallSite*>(RP(anchor)->CG_CallSite);
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    if (!callee || site->edge->caller != IPD_Current_Proc || callee->type != OPT_PROC ||
        (site->flags & (CGS_DYNAMIC | CGS_INVALID)))
        return nullptr;
    return site;
}

void* IPD_Call_Site_To_Record(ILNode* call)
{
    CGCallSite* site = narrowing_site(call);
    return site && site->edge->callee->type == OPT_PROC ? site : nullptr;
}

int IPD_Summary_Effect_On_Object(void* recorded, const Object* o)
{
    auto* site = static_cast<CGCallSite*>(recorded);
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    const auto* ip = o ? static_cast<const IP_Object*>(o->IP_Object) : nullptr;
    const DflowInfo* d = callee ? IPD_Dflow_Info(callee) : nullptr;
    if (!ip || !d || !(d->SummaryFlags & IPD_HAS_GS)) return 0;
    IPD_GS* gs = IPD_Open_GS(callee);
    if (!gs) return 0;
    const uintptr_t key = addr(ip);
    const bool precise = callee->type == OPT_PROC && opt_ip_dflow_ref_analysis > 1;
    int kind = IPD_List_Member(gs->VMod, key) ? REF_DEFINE : 0;
    if (IPD_List_Member(precise ? gs->VEUse : gs->VUse, key)) kind |= REF_USE;
    IPD_Close_GS(callee);
    return kind;
}

namespace {

/* Whether any access of the Object, or of the structure it is part of, is
 * volatile: such accesses keep the cautious references. */
bool volatile_within(const Object* o)
{
    for (; o; o = o->Parent)
        if ((o->Symbol && Sym_Is(o->Symbol, TI_IS_VOLATILE_QUALIFIED)) || (o->Type.TypeCode & TYPECODE_IS_VOLATILE))
            return true;
    return false;
}

} // namespace

int IPD_Call_Effect_On_Object(ILNode* call, const Object* o)
{
    const int cautious = REF_DEFINE_AND_USE;
    if (!o) return cautious;
    const auto* ip = static_cast<const IP_Object*>(o->IP_Object);
    /* the records are read only in a run that narrows calls */
    CGCallSite* site = ip ? narrowing_site(call) : nullptr;
    if (!site) return cautious;
    /* A variable of any type and size (a scalar, a structure, an array), or
     * a member of one, whose storage its name gives: the summaries name the
     * outermost variable for every part of it, so the whole variable
     * decides for each of its parts. */
    const IP_Object* v = outermost(ip);
    if (!v || !named_storage(v) || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY && o->Kind != OBJ_MEMBER) ||
        o->ObjectSize <= 0 || volatile_within(o))
        return cautious;
    CG_Node* callee = site->edge->callee;
    auto it = reach_cache.find(callee);
    if (it == reach_cache.end()) it = reach_cache.emplace(callee, reach_of(callee)).first;
    const CalleeReach& r = it->second;
    if (!r.known) return cautious;
    /* what pointers can reach */
    const bool addressable = IPD_Address_May_Be_Taken(ip) != 0;
    if (addressable && (r.pointers || r.unnamed_mod)) return cautious;
    if (names(r.mod, v)) {
        /* a variable of the caller's own is written only through the
         * arguments or by recursion: no finer answer */
        if (v->Key.Scope != IPD_SCOPE_PROGRAM && v->Key.Scope != IPD_SCOPE_FILE) return cautious;
        const int effect = effect_of_write(callee, r, v, addressable);
        /* only a whole variable is overwritten whole: a part, or an array
         * written element by element, keeps the values stored before */
        const bool whole = ip == v && !o->Parent && o->Kind != OBJ_ARRAY && !is_array(v);
        return whole ? effect : effect & ~IPD_CALL_KILLS;
    }
    return names(r.use, v) || (addressable && r.unnamed_use) ? REF_USE : 0;
}

/* ---- the arguments a call passes by reference ----
 * The data flow takes an argument passed by reference as defined and used
 * by the call, or as its node's flags say.  For a call of an analysed
 * procedure the callee's summary says what it does through the formal: the
 * argument's reference and its node's flags follow that.  An argument the
 * site's record does not hold as a variable passed by reference (the
 * mapping cannot see it) keeps what it has. */

namespace {

enum { ARG_BY_REF = 1u, ARG_USED = 2u, ARG_DEFD = 4u };

/* the ARG or PARAM node of an argument's reference: its parent, or the
 * parent's parent when the reference sits in an access of the argument */
ILNode* argument_node(const RefPoint* r)
{
    ILNode* ref = r->DummyToArgLink;
    ILNode* p = ref ? Dflow_ParentAboveLinks(ref) : nullptr;
    if (p) {
        switch (IL_Kind(p)) {
        case IL_INDIRECT:
        case IL_MEMBER:
        case IL_SUBSCRIPT_INDEX:
        case IL_SUBSTR:
        case IL_TYPE_CAST: p = Dflow_ParentAboveLinks(p); break;
        default: break;
        }
    }
    if (!p || (IL_Kind(p) != IL_ARG && IL_Kind(p) != IL_PARAM)) fail(__LINE__, "実引数のノードでない");
    return p;
}

bool passed_as_variable(const IPD_CallSiteInfo* info, const IP_Object* ip)
{
    for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next)
        if ((a->Flags & 1u) && a->ArgExp.ExpKind == IPD_EXP_OBJECT && a->ArgExp.RhsObject == ip) return true;
    return false;
}

void trace_unset_argument(const Object* o, ILNode* call)
{
    if (!opt_ip_dflow_trace || !IPD_Trace_File) return;
    std::fprintf(IPD_Trace_File, Plat_ToShiftJis("実引数[%s]のダミー参照の参照種別が設定されない\n").c_str(),
                 Dflow_Name_Of_Object(o));
    Dflow_Dump_Tree(IPD_Trace_File, call, 0);
}

} // namespace

void IPD_Ref_Arguments_Of_Call(ILNode* call)
{
    /* the low level passes its arguments in its own form: they keep what
     * the middle level gave them */
    ILNode* anchor = is_call(call) && Dflow_IsMilLevel ? IL_Op(call, 3) : nullptr;
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) return;
    bool any = false;
    for (ILNode* d = RP(anchor)->AliasChain; d && !any; d = RP(d)->AliasChain)
        any = RP_Is(RP(d), RF_IsDummyForArg);
    if (!any) return;
    CGCallSite* site = narrowing_site(call);
    CG_Node* callee = site ? site->edge->callee : nullptr;
    CG_Node* caller = IPD_Current_Proc;
    if (!callee || callee->type != OPT_PROC) return;
    const DflowInfo* dc = IPD_Dflow_Info(callee);
    const DflowInfo* dr = IPD_Dflow_Info(caller);
    if (!dc || !dr || !(dc->SummaryFlags & IPD_HAS_GS) || !(dr->SummaryFlags & IPD_HAS_GS)) return;
    if (opt_ip_dflow_ref_analysis > 3) fail(__LINE__, "参照変数解析の解析レベルが変");
    if (!IPD_Ref_Work_Mem) CreateMemSection(&IPD_Ref_Work_Mem, "&ref_Work_Mem");
    IPD_GS* mine = IPD_Open_GS(caller);
    IPD_GS* theirs = IPD_Open_GS(callee);
    const IPD_List* affect = mine ? mine->Affect : nullptr;
    const bool precise = opt_ip_dflow_ref_analysis >= 2;
    IPD_List* mod = theirs ? map_Callee_Set_To_CallSite(site, affect, theirs->VMod, 0, IPD_Ref_Work_Mem) : nullptr;
    IPD_List* use = theirs ? map_Callee_Set_To_CallSite(site, affect, precise ? theirs->VEUse : theirs->VUse, 0,
                                                        IPD_Ref_Work_Mem)
                           : nullptr;
    IPD_List* kill = theirs && precise ? map_Callee_Set_To_CallSite(site, affect, theirs->VKill, 2, IPD_Ref_Work_Mem)
                                       : nullptr;
    const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
    if (mine && theirs) {
        for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
            RefPoint* r = RP(d);
            if (!RP_Is(r, RF_IsDummyForArg)) continue;
            ILNode* arg = argument_node(r);
            uint32_t flags = (uint32_t)IL_Word32(arg, 3);
            const auto* ip = static_cast<const IP_Object*>(r->Object->IP_Object);
            if (!(flags & ARG_BY_REF) || !ip || !passed_as_variable(info, ip)) continue;
            const uintptr_t key = addr(ip);
            int32_t kind = (IPD_List_Member(mod, key) ? REF_DEFINE : 0) | (IPD_List_Member(use, key) ? REF_USE : 0);
            bool kills = kind == REF_DEFINE && IPD_List_Member(kill, key);
            if (kind == 0) {
                /* nothing through the formal: what the call does to the
                 * variable otherwise, or a use */
                for (ILNode* e = RP(anchor)->AliasChain; e && !kind; e = RP(e)->AliasChain) {
                    const RefPoint* q = RP(e);
                    if (e == d || q->Object != r->Object || RP_Kind(q) == 0) continue;
                    if (RP_Kind(q) < REF_DEFINE || RP_Kind(q) > REF_DEFINE_AND_USE) fail(__LINE__, "参照種別が変");
                    kind = RP_Kind(q);
                    kills = RP_Is(q, RF_IsKillingDef);
                }
                if (!kind) {
                    trace_unset_argument(r->Object, call);
                    kind = REF_USE;
                }
            }
            RP_SetKind(r, kind);
            if (kills)
                r->RefFlagWord |= RF_IsKillingDef;
            else
                r->RefFlagWord &= ~RF_IsKillingDef;
            flags &= ~(ARG_USED | ARG_DEFD);
            if (kind & REF_DEFINE) flags |= ARG_DEFD;
            if (kind & REF_USE) flags |= ARG_USED;
            IL_SetWord32(arg, 3, (int32_t)flags);
        }
    }
    if (theirs) IPD_Close_GS(callee);
    if (mine) IPD_Close_GS(caller);
    FlushMemSection(IPD_Ref_Work_Mem);
    /* every reference of the call has its kind, an argument's its node */
    for (ILNode* d = RP(anchor)->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        if (!RP_Is(r, RF_IsDummyForArg)) continue;
        (void)argument_node(r);
        if (RP_Kind(r) < REF_DEFINE || RP_Kind(r) > REF_DEFINE_AND_USE) fail(__LINE__, "ダミー参照の種別が更新されていない");
    }
}

/* ---- calls at the low level ----
 * The low level's registration of a call gives the Objects the middle level
 * had what the middle level gave them (narrowed from the site the call
 * recorded); the low level's own Objects, which the summaries know nothing
 * of, must stay touched as any call touches them. */

namespace {

/* counts the references set_Dummy_Ref made or changed, so that a caller
 * knows whether the call's alias references must be made again */
int32_t dummy_changes;
/* set while set_Dummy_Ref follows the aliases of an Object: the aliases of
 * an alias are not followed */
bool following_aliases;

/* the Object and its references, as the data flow gives one to a call */
bool takes_dummy_ref(const Object* o)
{
    return o->Kind != OBJ_DUMMY && o->Kind != OBJ_REGISTER && o->AnalysisLevel != UNOPTIMIZABLE;
}

/* o's reference of both kinds on the call */
bool hold_reference(ILNode* call, Object* o, int32_t kind)
{
    const int32_t before = dummy_changes;
    if (kind & REF_DEFINE) set_Dummy_Ref(call, o, 1, 0);
    if (kind & REF_USE) set_Dummy_Ref(call, o, 0, 0);
    return dummy_changes != before;
}

bool low_level_object(const Object* o) { return o->ObjectNo >= Dflow_NumOfMilObjects; }

/* defined or used in the function (an Object only taken by address holds
 * nothing a call could change or read) */
bool referenced(const Object* o)
{
    return Obj_Ref(o, ORF_HasDef) || Obj_Ref(o, ORF_HasUseAtEntry) || Obj_Ref(o, ORF_HasUseAtExit);
}

void low_level_call(ILNode* call, const std::vector<Object*>& low_globals)
{
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) return;
    RefPoint* ar = RP(anchor);
    bool changed = false;
    const int32_t kind = RP_Kind(ar);
    if (!ar->CG_CallSite) {
        /* a call the middle level did not narrow keeps the cautious
         * references its registration gave */
    } else if (kind == REF_DEFINE_AND_USE) {
        for (Object* o : low_globals) changed |= hold_reference(call, o, REF_DEFINE_AND_USE);
    } else if (kind != REF_USE) {
        fail(__LINE__, "ダミー変数の参照の種類が変");
    }
    /* what the low level's own Objects alias of an argument is touched as
     * the argument is */
    std::vector<std::pair<Object*, int32_t>> through_arguments;
    for (ILNode* d = ar->AliasChain; d; d = RP(d)->AliasChain) {
        const RefPoint* r = RP(d);
        if (!RP_Is(r, RF_IsDummyForArg)) continue;
        const int32_t k = RP_Kind(r);
        if (k < REF_DEFINE || k > REF_DEFINE_AND_USE) fail(__LINE__, "参照の種類が変");
        for (Object* a = Get_First_Alias(r->Object); a; a = Get_Next_Alias(a))
            if (low_level_object(a) && a->AnalysisLevel != UNOPTIMIZABLE && referenced(a))
                through_arguments.emplace_back(a, k);
    }
    for (const auto& [o, k] : through_arguments) changed |= hold_reference(call, o, k);
    if (changed && Dflow_IsActive && ar->RefBlock) Register_Alias_RefPoints(anchor);
}

} // namespace

ILNode* set_Dummy_Ref(ILNode* call, Object* o, int definition, int alias_mark)
{
    if (!takes_dummy_ref(o)) return nullptr;
    ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) fail(__LINE__, "ダミー変数の参照テーブルがない");
    const int32_t want = definition ? REF_DEFINE : REF_USE;
    ILNode* found = nullptr;
    for (ILNode* d = RP(anchor)->AliasChain; d && !found; d = RP(d)->AliasChain)
        if (RP(d)->Object == o && !RP_Is(RP(d), RF_IsDummyForArg)) found = d;
    if (found) {
        RefPoint* r = RP(found);
        const int32_t k = RP_Kind(r);
        if (k < 0 || k > REF_DEFINE_AND_USE) fail(__LINE__, "ダミー参照の種類が変");
        bool changed = false;
        if ((k | want) != k) {
            /* a definition that is also a use no longer certainly kills */
            r->RefFlagWord &= ~RF_IsKillingDef;
            Set_RefPoint_Kind(found, k | want);
            changed = true;
        }
        if (!alias_mark && RP_Is(r, RF_IsImplicitRef)) {
            r->RefFlagWord &= ~RF_IsImplicitRef;
            changed = true;
        }
        if (changed) {
            ++dummy_changes;
            RegisterObjectToReanalyze(o);
        }
    } else {
        found = Make_Dummy_Ref_Node_For_Call(call, o, want);
        if (alias_mark) RP(found)->RefFlagWord |= RF_IsImplicitRef;
        ++dummy_changes;
        RegisterObjectToReanalyze(o);
    }
    if (!following_aliases) {
        following_aliases = true;
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            if ((e->AliasFlags2 & ALIAS_IMPLICIT) && e->Object) set_Dummy_Ref(call, e->Object, 0, 1);
        following_aliases = false;
    }
    return found;
}

void IPD_Ref_PPT_On_Low(void)
{
    if (Dflow_IsMilLevel || !current_scope) return;
    if (!IPD_Ref_Work_Mem) CreateMemSection(&IPD_Ref_Work_Mem, "&ref_Work_Mem");
    std::vector<Object*> low_globals;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (low_level_object(o) && Obj_Is(o, OF_IsGlobalObject) && IPD_Is_User_Object(o) && o->Kind != OBJ_DUMMY &&
            o->Kind != OBJ_REGISTER && o->AnalysisLevel != UNOPTIMIZABLE && referenced(o))
            low_globals.push_back(o);
    std::vector<ILNode*> calls;
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        if (!b->Stmt) continue;
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* x = IL_Op(head, 1);
            if (!x) fail(__LINE__, "コールサイトのILが見つからない");
            IL_VisitPreOrder(x, [&calls](ILNode* n) {
                if (is_call(n)) calls.push_back(n);
            });
        }
    }
    for (ILNode* call : calls) low_level_call(call, low_globals);
    FlushMemSection(IPD_Ref_Work_Mem);
}

/* ---- the propagation over the call graph ---- */

namespace {

MemSection* ref_proc_mem;
MemSection* ref_region_mem;

/* set by a step whose sets grew, so that its group goes round again */
bool group_changed;

int32_t count_of(const IPD_List* l) { return l ? l->count : 0; }

bool is_global(const IP_Object* o)
{
    const int32_t scope = o->Key.Scope;
    return scope != IPD_SCOPE_PROC && scope != IPD_SCOPE_BLOCK;
}

bool is_compiler_generated(const IP_Object* o) { return o->Key.NameClass == IPD_NAME_COMPGEN; }

template <typename F>
void each_callee_edge(CG_Node* n, F f)
{
    for (FW_Cell* c = n->callee_edges; c; c = c->next) f(static_cast<CGEdge*>(c->value));
}

template <typename F>
void each_site(CGEdge* e, F f)
{
    for (FW_Cell* c = e->callsites; c; c = c->next) f(static_cast<CGCallSite*>(c->value));
}

/* into: into ∪ (from restricted to the globals), counted as growth */
void add_globals(IPD_GS* to, const IPD_GS* from)
{
    for (const IPD_ListCell* c = from && from->Affect ? from->Affect->first : nullptr; c; c = c->next)
        if (is_global(reinterpret_cast<const IP_Object*>(c->key))) IPD_List_Insert_Sorted(to->Affect, c->key);
}

/* to ∪= set, closed over the overlapping members within the universe */
void grow(IPD_List* to, const IPD_List* set, const IPD_List* universe)
{
    const int32_t before = count_of(to);
    IPD_List* closed = IPD_Extend_By_Overlapping_Members(set, universe, 0, ref_region_mem);
    for (const IPD_ListCell* c = closed->first; c; c = c->next)
        if (IPD_List_Member(universe, c->key)) IPD_List_Insert_Sorted(to, c->key);
    if (count_of(to) != before) group_changed = true;
}

bool visited(const CG_Node* n)
{
    const DflowInfo* d = IPD_Dflow_Info(n);
    return d && (d->Marks & IPD_MARK_VISITED);
}

int call_site_step(IPD_GS* gs, CG_Node* callee, CGCallSite* site)
{
    IPD_GS* cs = IPD_Open_GS(callee);
    if (!cs) fail(__LINE__, "グローバルサマリが開いていない");
    switch (callee->type) {
    case OPT_PROC:
        grow(gs->VMod, map_Callee_Set_To_CallSite(site, gs->Affect, cs->VMod, 0, ref_region_mem), gs->Affect);
        grow(gs->VUse, map_Callee_Set_To_CallSite(site, gs->Affect, cs->VUse, 0, ref_region_mem), gs->Affect);
        break;
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
    case LIB_PROC:
    case DUMMY_PROC:
    case FUNC_POINTER:
    case ANONYM_PROC:
    case ANONYM_LEAF_PROC: {
        /* a callee without an analysed body: what it is known to touch,
         * and every variable the call passes by reference */
        IPD_List* m = IPD_List_Union_Copy(cs->VMod, nullptr, ref_region_mem);
        IPD_List* u = IPD_List_Union_Copy(cs->VUse, nullptr, ref_region_mem);
        const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
        for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next) {
            if (!(a->Flags & 1u) || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
            if (a->Flags & (1u << 5)) IPD_List_Insert_Sorted(m, addr(a->ArgExp.RhsObject));
            if (a->Flags & (1u << 6)) IPD_List_Insert_Sorted(u, addr(a->ArgExp.RhsObject));
        }
        grow(gs->VMod, m, gs->Affect);
        grow(gs->VUse, u, gs->Affect);
        break;
    }
    default:
        IPD_Close_GS(callee);
        fail(__LINE__, "CGノード種別が不正");
    }
    IPD_Close_GS(callee);
    return visited(callee) ? 1 : 0;
}

int bottom_Up_FI_Propagation_With_LS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    if (!(d->Marks & IPD_MARK_VISITED)) {
        IPD_List* m = IPD_Extend_By_Overlapping_Members(ls->VIMod, ls->Visible, 0, ref_proc_mem);
        IPD_List* u = IPD_Extend_By_Overlapping_Members(ls->VIUse, ls->Visible, 0, ref_proc_mem);
        gs->VMod = IPD_List_Union_Copy(m, nullptr, d->MemForGS);
        gs->VUse = IPD_List_Union_Copy(u, nullptr, d->MemForGS);
        group_changed = true;
    }
    int result = 1;
    each_callee_edge(node, [&](CGEdge* e) {
        if (!e->callee) return;
        const int32_t before = count_of(gs->Affect);
        IPD_GS* cs = IPD_Open_GS(e->callee);
        add_globals(gs, cs);
        IPD_Close_GS(e->callee);
        if (count_of(gs->Affect) != before) group_changed = true;
    });
    each_callee_edge(node, [&](CGEdge* e) {
        if (!e->callee || (e->flags & 1u)) return;
        each_site(e, [&](CGCallSite* s) {
            if (s->flags & 1u) return;
            if (!call_site_step(gs, e->callee, s)) result = 0;
        });
    });
    IPD_Close_GS(node);
    IPD_Close_LS(node);
    FlushMemSection(ref_proc_mem);
    FlushMemSection(ref_region_mem);
    return result;
}

/* every global of the table that the predicate admits: what a procedure
 * whose code is not seen may touch */
void touch_globals(IPD_GS* gs, bool user_defined)
{
    IPD_List* globals = IPD_Object_Class_List(IPD_CLASS_GLOBAL);
    for (const IPD_ListCell* c = globals ? globals->first : nullptr; c; c = c->next) {
        const auto* o = reinterpret_cast<const IP_Object*>(c->key);
        if (is_compiler_generated(o) || ((o->Flags & IPO_IsUserDefined) != 0) != user_defined) continue;
        for (IPD_List* l : {gs->Affect, gs->VMod, gs->VUse}) IPD_List_Insert_Sorted(l, c->key);
    }
}

int bottom_Up_FI_Propagation_Without_LS(CG_Node* node)
{
    IPD_GS* gs = IPD_Open_GS(node);
    DflowInfo* d = IPD_Dflow_Info(node);
    for (IPD_List** l : {&gs->Affect, &gs->VMod, &gs->VUse})
        if (!*l) *l = IPD_New_List(d->MemForGS);
    const int32_t before = count_of(gs->Affect) + count_of(gs->VMod) + count_of(gs->VUse);
    switch (node->type) {
    case OPT_PROC:
        /* a function the first pass could not summarize: it may touch what
         * any procedure without analysed code may */
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
        touch_globals(gs, true);
        break;
    case LIB_PROC:
        touch_globals(gs, false);
        break;
    case ANONYM_PROC:
    case ANONYM_LEAF_PROC:
        IPD_Trace(Plat_ToShiftJis("呼び出し元ダミー手続きがある(%s)\n").c_str(), "bottom_Up_FI_Propagation_Without_LS");
        break;
    case DUMMY_PROC:
    case FUNC_POINTER: {
        /* whatever a procedure it may stand for touches; a pointer whose
         * targets are not known touches every global */
        bool any = false;
        each_callee_edge(node, [&](CGEdge* e) {
            if (!e->callee) return;
            any = true;
            IPD_GS* cs = IPD_Open_GS(e->callee);
            add_globals(gs, cs);
            IPD_List* m = IPD_List_Intersection(gs->Affect, cs->VMod, ref_proc_mem);
            IPD_List* u = IPD_List_Intersection(gs->Affect, cs->VUse, ref_proc_mem);
            IPD_List_Add_All(gs->VMod, m);
            IPD_List_Add_All(gs->VUse, u);
            IPD_Close_GS(e->callee);
        });
        if (!any || node->type == FUNC_POINTER) {
            touch_globals(gs, true);
            touch_globals(gs, false);
        }
        break;
    }
    default:
        IPD_Close_GS(node);
        fail(__LINE__, "ノードの種類がおかしい");
    }
    if (count_of(gs->Affect) + count_of(gs->VMod) + count_of(gs->VUse) != before) group_changed = true;
    IPD_Close_GS(node);
    FlushMemSection(ref_proc_mem);
    return 1;
}

} // namespace

void IPD_Ref_Note_Growth(void) { group_changed = true; }

void IPD_For_Each_Group(int bottom_up, int (*step)(CG_Node*), const char* cycle_message)
{
    std::vector<CG_Node*> order;
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        if (IPD_Dflow_Info(n)) order.push_back(n);
    /* the numbering is top-down; bottom-up takes it backwards */
    if (bottom_up) std::reverse(order.begin(), order.end());
    /* a group is one strongly connected component: the components are
     * numbered callees first, so every call out of a group leads to a group
     * already done (bottom-up) or still to come (top-down) */
    std::stable_sort(order.begin(), order.end(), [bottom_up](CG_Node* a, CG_Node* b) {
        const int32_t x = IPD_Dflow_Info(a)->SCC_No, y = IPD_Dflow_Info(b)->SCC_No;
        return bottom_up ? x < y : x > y;
    });
    for (size_t i = 0; i < order.size();) {
        size_t end = i + 1;
        while (end < order.size() && IPD_Dflow_Info(order[end])->SCC_No == IPD_Dflow_Info(order[i])->SCC_No) ++end;
        /* A group goes round until its sets stop growing: a fact may need
         * one pass per edge of a path through the group, and a kill or use
         * that joins a set only after another set grew needs more, so no
         * fixed count of passes is enough.  The sets only grow and are
         * bounded by the variables, so this ends.  A single procedure is its
         * own caller only through a call of itself.  A step that does not
         * complete is bounded by the group's size and two, so that a fault in
         * it cannot turn into an endless run. */
        const size_t size = end - i;
        bool self_call = false;
        if (size == 1)
            each_callee_edge(order[i], [&](CGEdge* e) {
                if (e->callee == order[i]) self_call = true;
            });
        size_t incomplete = 0;
        for (size_t pass = 0;; ++pass) {
            group_changed = false;
            int all = 1;
            for (size_t k = i; k < end; ++k) {
                if (!step(order[k])) all = 0;
                IPD_Dflow_Info(order[k])->Marks |= IPD_MARK_VISITED;
            }
            const bool grew = group_changed && (size > 1 || self_call);
            if (!all) {
                if (++incomplete >= size + 2) break;
            } else if (!grew) {
                break;
            }
            if (cycle_message && opt_ip_dflow_trace == 1 && pass == 0) Plat_PrintShiftJis(stderr, "%s", cycle_message);
        }
        i = end;
    }
}

namespace {

int fi_step(CG_Node* n)
{
    const DflowInfo* d = IPD_Dflow_Info(n);
    if (n->type == OPT_PROC && (d->SummaryFlags & IPD_HAS_LS)) return bottom_Up_FI_Propagation_With_LS(n);
    return bottom_Up_FI_Propagation_Without_LS(n);
}

} // namespace

void bottom_Up_FI_Propagation(void)
{
    IPD_Compute_SCC();
    IPD_Clear_Visit_Marks();
    IPD_For_Each_Group(1, fi_step, "info: コールグラフにサイクルがある\n");
}

void IPD_Ref_Analysis(void)
{
    if (opt_ip_dflow_trace == 1) std::fputs("interprocedural ref analysis...\n", stderr);
    IPD_Trace("=== IPD_Ref_Analysis() %s =====================\n", "begin");
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_Ref_Analysis()", 2);
    if (!IPD_Ref_Work_Mem) CreateMemSection(&IPD_Ref_Work_Mem, "&ref_Work_Mem");
    if (!ref_proc_mem) CreateMemSection(&ref_proc_mem, "&ref_Proc_Mem");
    if (!ref_region_mem) CreateMemSection(&ref_region_mem, "&ref_Region_Mem");
    const int level = opt_ip_dflow_ref_analysis;
    if (level >= 1) bottom_Up_FI_Propagation();
    if (level >= 2) flow_Sensitive_Analysis(level, ref_proc_mem, ref_region_mem);
    for (MemSection* s : {IPD_Ref_Work_Mem, ref_proc_mem, ref_region_mem}) FlushMemSection(s);
    IPD_Clear_Visit_Marks();
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_Ref_Analysis()");
    IPD_Trace("=== IPD_Ref_Analysis() %s =======================\n", "end");
}

/*
 * The value step of the propagation pass: the values the formals and the
 * globals hold on entry to every procedure on every call, the values each
 * procedure leaves behind, and the procedures' unique return constants.
 *
 * A procedure with a control-flow summary is followed node by node: bottom-up
 * the values each region generates (its calls' included, in terms of the
 * region's start values), top-down the constants that hold before each of its
 * calls.  Without a summary, an entry value is trusted at a call only for a
 * variable the procedure (its callees included) never modifies, and the
 * procedure is said to generate nothing.
 */
#include <cstring>
#include <utility>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_par_info.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_ref_fs.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_value", line, 1, text, nullptr); }

uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

MemSection* proc_tmp_mem;
MemSection* region_tmp_mem;

template <typename F>
void each_edge(FW_Cell* edges, F f)
{
    for (FW_Cell* c = edges; c; c = c->next) f(static_cast<CGEdge*>(c->value));
}

template <typename F>
void each_site(CGEdge* e, F f)
{
    for (FW_Cell* c = e->callsites; c; c = c->next) f(static_cast<CGCallSite*>(c->value));
}

IPD_CallSiteInfo* site_info(CGCallSite* s) { return static_cast<IPD_CallSiteInfo*>(s->DflowInfo); }

bool has(const DflowInfo* d, uint32_t flag) { return d && (d->SummaryFlags & flag); }

bool analysed(const CG_Node* n) { return (IPD_Dflow_Info(n)->Marks & IPD_MARK_VISITED) != 0; }
void mark_analysed(CG_Node* n) { IPD_Dflow_Info(n)->Marks |= IPD_MARK_VISITED; }

/* the nodes in the framework's top-down order */
std::vector<CG_Node*> top_down_order()
{
    std::vector<CG_Node*> order;
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        if (IPD_Dflow_Info(n)) order.push_back(n);
    return order;
}

/* ---- level 1: constant formals, whatever the flow ---- */

void flow_insensitive_values()
{
    const std::vector<CG_Node*> order = top_down_order();
    for (CG_Node* n : order) {
        if (n->type != OPT_PROC) continue;
        DflowInfo* d = IPD_Dflow_Info(n);
        if (!has(d, IPD_HAS_GS) || (d->Flags & IPD_NODE_IS_POINTER_TARGET)) continue;
        IPD_GS* gs = IPD_Open_GS(n);
        each_edge(n->caller_edges, [&](CGEdge* e) {
            each_site(e, [&](CGCallSite* s) {
                const IPD_CallSiteInfo* info = site_info(s);
                for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next) {
                    if (a->ArgExp.ExpKind != IPD_EXP_CONST) continue;
                    IPD_Formal* f = IPD_Find_Formal(n, a->No);
                    /* formals kept out of their declared order (a parameter
                     * of another kind than an integer or a pointer) match
                     * no argument, and take no value from one */
                    if (!f && d->Parameters && d->Parameters->No > d->NumOfParameters) continue;
                    if (!f) {
                        std::fprintf(stderr, "%s: call site %d\n", IPD_Name_Of_CGNode(n), s->serial_no);
                        fail(__LINE__, "対応する仮引数がない");
                    }
                    /* a parameter the body never names has no record
                     * and takes no value */
                    if (!f->Object) continue;
                    if (!IPD_List_Member(gs->VUse, addr(f->Object))) continue;
                    IPD_Value* v = IPD_New_Values(d->MemForGS, 1);
                    v->Object = f->Object;
                    v->RelOp = IPD_REL_EQ;
                    v->Exp = a->ArgExp;
                    v->CallSite = s;
                    v->Next = gs->ValueIn;
                    gs->ValueIn = v;
                }
            });
        });
        IPD_Close_GS(n);
    }
    for (CG_Node* n : order) {
        if (n->type != OPT_PROC) continue;
        DflowInfo* d = IPD_Dflow_Info(n);
        if (!has(d, IPD_HAS_GS) || !has(d, IPD_HAS_LS)) continue;
        IPD_GS* gs = IPD_Open_GS(n);
        if (!gs->ValueIn) {
            IPD_Close_GS(n);
            continue;
        }
        IPD_LS* ls = IPD_Open_LS(n);
        IPD_Value* visible = nullptr;
        for (IPD_Value* v = gs->ValueIn; v;) {
            IPD_Value* next = v->Next;
            if (IPD_List_Member(ls->Visible, addr(v->Object))) {
                v->Next = visible;
                visible = v;
            }
            v = next;
        }
        visible = IPD_Sort_Values(visible);
        IPD_Value* kept = nullptr;
        for (IPD_Value* group = visible; group;) {
            IPD_Value* first = group;
            int32_t count = 0;
            bool same = true;
            IPD_Value* v = group;
            for (; v && v->Object == first->Object; v = v->Next) {
                ++count;
                if (v->Exp.ExpKind != IPD_EXP_CONST || v->RelOp != first->RelOp ||
                    !IPD_Equal_Consts(&v->Exp.Const.head, &first->Exp.Const.head))
                    same = false;
            }
            group = v;
            /* a context that passes nothing for it (a call of unknown
             * origin) counts as one that passes something else */
            if (same && count >= d->NumOfCallingContexts) {
                first->CallSite = nullptr;
                first->Next = kept;
                kept = first;
            }
        }
        gs->ValueIn = kept;
        IPD_Close_LS(n);
        IPD_Close_GS(n);
    }
}

} // namespace

/* ---- values over a procedure's control-flow summary ---- */

namespace {

/* the position of a node table in the region, counted from its start, or -1 */
int32_t region_position(const IPD_Value_Region* r, const IPD_CFS_Node* n)
{
    for (int32_t p = r->Low; p < r->High; ++p)
        if (IPD_FS_Node_At(r->Cfs, p) == n) return p - r->Low;
    return -1;
}

template <typename F>
void each_successor(const IPD_Value_Region* r, const IPD_CFS_Node* n, F f)
{
    for (int32_t s = n->SuccListIndexLow; s < n->SuccListIndexHigh; ++s) f(IPD_FS_Edge_At(r->Cfs, s));
}

void add_all(IPD_List* to, const IPD_List* from)
{
    for (const IPD_ListCell* c = from ? from->first : nullptr; c; c = c->next) IPD_List_Insert_Sorted(to, c->key);
}

/* whether a node is a call or a loop that holds one */
bool may_call(const IPD_Value_Region* r, const IPD_CFS_Node* n)
{
    if (n->NodeType == CFS_CALL) return true;
    if (n->NodeType != CFS_LOOP || !n->Loop) return false;
    const IPD_CFS_Loop* l = n->Loop;
    if (l->NodeIndexHeader >= 0 && may_call(r, IPD_FS_Node_At(r->Cfs, l->NodeIndexHeader))) return true;
    for (int32_t p = l->NodeIndexLow; p < l->NodeIndexHigh; ++p)
        if (may_call(r, IPD_FS_Node_At(r->Cfs, p))) return true;
    return false;
}

/* a node's modified set, with what a call in it may change through a
 * pointer: the reference step names only what the callee names */
const IPD_List* node_mod(const IPD_Value_Region* r, const IPD_CFS_Node* n)
{
    if (!r->ThroughPointers || !r->ThroughPointers->first || !may_call(r, n)) return n->VMod;
    return IPD_List_Union_Copy(n->VMod, r->ThroughPointers, r->ScratchMem);
}

bool in_set(const IPD_List* l, const IP_Object* o) { return o && IPD_List_Member(l, addr(o)); }

/* the records that say nothing of the given variables */
IPD_Value* without(const IPD_Value* list, const IPD_List* objects, MemSection* s)
{
    IPD_Value* out = nullptr;
    for (const IPD_Value* v = list; v; v = v->Next) {
        if (in_set(objects, v->Object) || in_set(objects, v->Exp.RhsObject)) continue;
        IPD_Value* c = IPD_Copy_Value(v, s);
        c->Next = out;
        out = c;
    }
    return out;
}

IPD_Value_Region region_of(const IPD_Value_Region* base, int32_t low, int32_t high)
{
    IPD_Value_Region r = *base;
    r.Low = low;
    r.High = high;
    return r;
}

} // namespace

IPD_Value* propagate_Gen_In_Region(const IPD_Value_Region* r)
{
    const int32_t count = r->High - r->Low;
    if (count <= 0) return nullptr;
    MemSection* s = r->ScratchMem;
    std::vector<IPD_Value*> in(static_cast<size_t>(count), nullptr);
    std::vector<IPD_List*> modified(static_cast<size_t>(count), nullptr);
    std::vector<int32_t> merged(static_cast<size_t>(count), 0);
    for (auto& m : modified) m = IPD_New_List(s);
    IPD_Value* out = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, r->Low + i);
        if (n->NodeType == CFS_CALL && r->AtCall) {
            r->AtCall(r, n, nullptr);
        } else if (n->NodeType == CFS_LOOP && n->Loop && n->Loop->AtLeastOneTrip) {
            n->ValueGen = IPD_Copy_Value_List(n->Loop->ValueGen, r->ResultMem);
        }
        const auto k = static_cast<size_t>(i);
        const IPD_List* vmod = node_mod(r, n);
        out = IPD_Transfer_Values(in[k], modified[k], n->ValueGen, n->VKill, vmod, s);
        IPD_List* mod = IPD_List_Union_Copy(modified[k], vmod, s);
        each_successor(r, n, [&](IPD_CFS_Edge* e) {
            IPD_Value* out_e = IPD_Transfer_Values(out, mod, e->ValueGen, e->VKill, e->VMod, s);
            const int32_t j = region_position(r, e->ExtSuccNode);
            if (j < i) fail(__LINE__, "後続ノードが領域内に見つからない");
            const auto t = static_cast<size_t>(j);
            in[t] = merged[t]++ == 0 ? out_e : IPD_Meet_Values(out_e, in[t]);
            add_all(modified[t], mod);
            add_all(modified[t], e->VMod);
        });
    }
    IPD_Value* result = IPD_Copy_Value_List(out, r->ResultMem);
    FlushMemSection(s);
    return result;
}

void propagate_In_Region(const IPD_Value_Region* r, IPD_Value* entry)
{
    const int32_t count = r->High - r->Low;
    MemSection* s = r->ScratchMem;
    if (count <= 0) {
        FlushMemSection(s);
        return;
    }
    std::vector<IPD_Value*> in(static_cast<size_t>(count), nullptr);
    std::vector<int32_t> merged(static_cast<size_t>(count), 0);
    in[0] = IPD_Select_Const_Values(entry, s);
    for (int32_t i = 0; i < count; ++i) {
        IPD_CFS_Node* n = IPD_FS_Node_At(r->Cfs, r->Low + i);
        const auto k = static_cast<size_t>(i);
        if (n->NodeType == CFS_CALL && r->AtCall) {
            r->AtCall(r, n, in[k]);
        } else if (n->NodeType == CFS_LOOP && n->Loop) {
            n->Loop->ValueIn = IPD_Copy_Value_List(in[k], r->ResultMem);
            if (n->Loop->AtLeastOneTrip)
                n->ValueGen = IPD_Copy_Value_List(n->Loop->ValueGen, r->ResultMem);
            else if (n->ValueGen)
                fail(__LINE__, "実行されないかも知れないループが変数値を生成している");
        }
        IPD_Value* out =
            IPD_Select_Const_Values(IPD_Transfer_Values(in[k], nullptr, n->ValueGen, n->VKill, node_mod(r, n), s), s);
        each_successor(r, n, [&](IPD_CFS_Edge* e) {
            IPD_Value* out_e =
                IPD_Select_Const_Values(IPD_Transfer_Values(out, nullptr, e->ValueGen, e->VKill, e->VMod, s), s);
            const int32_t j = region_position(r, e->ExtSuccNode);
            if (j <= i) fail(__LINE__, "後続ノードが領域内に見つからない");
            const auto t = static_cast<size_t>(j);
            in[t] = merged[t]++ == 0 ? out_e : IPD_Meet_Values(out_e, in[t]);
        });
    }
    FlushMemSection(s);
}

void value_Gen_Of_Loop(const IPD_Value_Region* base, IPD_CFS_Loop* table)
{
    const IPD_Value_Region body = region_of(base, table->NodeIndexLow, table->NodeIndexHigh);
    table->ValueGenBody = propagate_Gen_In_Region(&body);
    if (table->SerialNo == 0) return;
    /* the header's calls get their generated values; the header itself
     * generates none */
    const IPD_Value_Region header = region_of(base, table->NodeIndexHeader, table->NodeIndexHeader + 1);
    propagate_Gen_In_Region(&header);
    IPD_Make_Loop_Value_Gen(table, base->ResultMem);
    /* a call of the loop may change an address-taken variable on one trip
     * and so break a relation the trip before made */
    if (base->ThroughPointers && table->ExtLoopNode && may_call(base, table->ExtLoopNode))
        for (IPD_Value* v = table->ValueGen; v; v = v->Next)
            if ((v->Exp.ExpKind == IPD_EXP_OBJECT || v->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) &&
                (in_set(base->ThroughPointers, v->Object) || in_set(base->ThroughPointers, v->Exp.RhsObject))) {
                v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
                v->Exp.RhsObject = nullptr;
            }
}

void value_In_Of_Loop(const IPD_Value_Region* base, IPD_CFS_Loop* table, const IPD_Value* entry)
{
    MemSection* s = base->ScratchMem;
    IPD_Value* start = IPD_Select_Const_Values(entry, s);
    /* a value a call of the loop may change through a pointer does not
     * hold on the next trip */
    if (table->SerialNo != 0 && base->ThroughPointers && table->ExtLoopNode && may_call(base, table->ExtLoopNode))
        start = without(start, base->ThroughPointers, s);
    IPD_Value* in = IPD_Loop_Entry_Values(start, table, s);
    if (table->NodeIndexHeader != -1)
        in = IPD_Select_Const_Values(
            IPD_Transfer_Values(in, nullptr, table->ValueGenHeader, table->VKillHeader, table->VModHeader, s), s);
    const IPD_Value_Region body = region_of(base, table->NodeIndexLow, table->NodeIndexHigh);
    propagate_In_Region(&body, in);
}

namespace {

CG_Node* callee_of(const IPD_CFS_Node* n)
{
    const CGCallSite* site = n->CallSite;
    return site && site->edge ? site->edge->callee : nullptr;
}

bool has_gs(const CG_Node* n) { return has(IPD_Dflow_Info(n), IPD_HAS_GS); }

/* what the call leaves, from the callee's summary, as the caller sees it */
void gen_of_call(const IPD_Value_Region* r, IPD_CFS_Node* n, CG_Node* callee)
{
    IPD_GS* gs = IPD_Open_GS(callee);
    n->ValueGen = IPD_Values_Out_Of_Call(gs->ValueGen, r->Proc, n->CallSite, r->ResultMem);
    IPD_Close_GS(callee);
}

} // namespace

void value_Gen_At_CallSite(const IPD_Value_Region* r, IPD_CFS_Node* n, const IPD_Value*)
{
    if (n->NodeType != CFS_CALL) fail(__LINE__, "コールサイトでない拡張CFSノードが来た");
    CG_Node* callee = callee_of(n);
    /* a call the call graph does not hold: the reference step gave its node
     * the cautious sets, and nothing is known to be generated */
    if (!callee) {
        n->ValueGen = nullptr;
        return;
    }
    switch (callee->type) {
    case OPT_PROC: {
        if (!has_gs(callee)) {
            n->ValueGen = nullptr;
            break;
        }
        gen_of_call(r, n, callee);
        break;
    }
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
    case LIB_PROC:
    case ANONYM_PROC:
    case DUMMY_PROC:
        if (n->ValueGen) fail(__LINE__, "変数値を生成しない手続きのはず");
        break;
    case FUNC_POINTER:
    case ANONYM_LEAF_PROC:
        /* C calls through pointers: what the callee leaves is unknown, and
         * the node's sets already say what it may overwrite */
        n->ValueGen = nullptr;
        break;
    default:
        fail(__LINE__, "CGノードの種類がおかしい");
    }
}

void value_In_At_CallSite(const IPD_Value_Region* r, IPD_CFS_Node* n, const IPD_Value* before)
{
    CG_Node* callee = callee_of(n);
    if (!callee || callee->type != OPT_PROC || !has_gs(callee)) return;
    if (IPD_CallSiteInfo* info = site_info(n->CallSite))
        info->ValueIn = IPD_Values_Into_Callee(before, callee, n->CallSite, IPD_MemCG_Value);
    gen_of_call(r, n, callee);
}

namespace {

IPD_CFS_Loop* loop_in_order(IPD_CFS* cfs, int32_t i)
{
    const int32_t m = cfs->LoopOrder[i];
    if (m < 0 || m > cfs->MaxLoopNo) fail(__LINE__, "ループ番号が変");
    return &cfs->Loops[m];
}

/* the variables of the procedure whose address is taken */
IPD_List* address_taken(const IPD_GS* gs, MemSection* s)
{
    IPD_List* l = IPD_New_List(s);
    for (const IPD_ListCell* c = gs->Affect ? gs->Affect->first : nullptr; c; c = c->next)
        if (reinterpret_cast<const IP_Object*>(c->key)->Flags & IPO_IsTarget) IPD_List_Insert_Sorted(l, c->key);
    return l;
}

} // namespace

void value_Gen_Of_Proc(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!has(d, IPD_HAS_CFS)) fail(__LINE__, "CFSがない");
    if (!has(d, IPD_HAS_LS)) fail(__LINE__, "LSがない");
    if (!has(d, IPD_HAS_GS)) fail(__LINE__, "GSがない");
    IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    IPD_CFS* cfs = IPD_Open_CFS(node);
    const IPD_Value_Region base{node, cfs, region_tmp_mem, d->MemForCFS, 0, 0, value_Gen_At_CallSite,
                                address_taken(gs, proc_tmp_mem)};
    for (int32_t i = cfs->MaxLoopNo; i >= 0; --i) value_Gen_Of_Loop(&base, loop_in_order(cfs, i));
    for (const IPD_Value* v = cfs->Loops[0].ValueGenBody; v; v = v->Next) {
        if (v->Exp.ExpKind == IPD_EXP_OTHER_RVALUE) continue;
        IPD_Value* c = IPD_Copy_Value(v, d->MemForGS);
        c->Next = gs->ValueGen;
        gs->ValueGen = c;
    }
    IPD_Close_CFS(node);
    IPD_Close_GS(node);
    IPD_Close_LS(node);
    FlushMemSection(proc_tmp_mem);
}

namespace {

/* ---- level 2 ---- */

/* What holds before every call of the procedure: of the entry values, those
 * of variables the procedure never modifies. */
IPD_Value* values_at_calls(const IPD_GS* gs, MemSection* section)
{
    IPD_Value* out = nullptr;
    for (const IPD_Value* v = gs->ValueIn; v; v = v->Next) {
        /* a variable whose address is taken may change through a pointer */
        if (v->Exp.ExpKind != IPD_EXP_CONST || IPD_List_Member(gs->VMod, addr(v->Object)) ||
            (v->Object->Flags & IPO_IsTarget))
            continue;
        IPD_Value* c = IPD_Copy_Value(v, section);
        c->Next = out;
        out = c;
    }
    return out;
}

void value_In_From_Callers(CG_Node* node)
{
    if (!node->caller_edges) return;
    DflowInfo* d = IPD_Dflow_Info(node);
    IPD_GS* gs = IPD_Open_GS(node);
    /* a call through a pointer passes what the call graph does not show */
    bool unknown = (d->Flags & IPD_NODE_IS_POINTER_TARGET) != 0;
    bool first = true;
    IPD_Value* met = nullptr;
    each_edge(node->caller_edges, [&](CGEdge* e) {
        if (e->flags & 1u) return;
        /* an edge without call sites: the procedure is called from where
         * nothing is known (a procedure not analysed, or the run's root) */
        if (!e->callsites) unknown = true;
        each_site(e, [&](CGCallSite* s) {
            IPD_CallSiteInfo* info = site_info(s);
            IPD_Value* in = IPD_Copy_Value_List(info ? info->ValueIn : nullptr, proc_tmp_mem);
            met = first ? in : IPD_Meet_Values(in, met);
            first = false;
        });
    });
    if (unknown || first) {
        gs->ValueIn = nullptr;
    } else {
        IPD_Value* result = nullptr;
        for (IPD_Value* v = met; v; v = v->Next) {
            IPD_Value* c = IPD_Copy_Value(v, d->MemForGS);
            c->CallSite = nullptr;
            c->Next = result;
            result = c;
        }
        gs->ValueIn = result;
    }
    IPD_Close_GS(node);
}

/* the values every call of the procedure passes on to its callee */
void values_into_callees(CG_Node* node)
{
    IPD_GS* gs = IPD_Open_GS(node);
    IPD_Value* in = values_at_calls(gs, proc_tmp_mem);
    each_edge(node->callee_edges, [&](CGEdge* e) {
        if (!e->callee || e->callee->type != OPT_PROC || !has(IPD_Dflow_Info(e->callee), IPD_HAS_GS)) return;
        each_site(e, [&](CGCallSite* s) {
            if (IPD_CallSiteInfo* info = site_info(s))
                info->ValueIn = IPD_Values_Into_Callee(in, e->callee, s, IPD_MemCG_Value);
        });
    });
    IPD_Close_GS(node);
}

void set_Return_Value(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!has(d, IPD_HAS_LS)) return;
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    if (ls->ReturnValueIsAvailable == 1) {
        if (ls->ReturnIsConst) {
            gs->UniqueReturnValue = ls->ReturnConst;
            gs->HasUniqueReturnValue = 1;
        } else if (ls->ReturnIsObject && !(ls->ReturnObject->Flags & IPO_IsTarget)) {
            /* a variable a pointer may reach may have been stored through it
             * after the value the summary holds: a local's pointer stores
             * kill nothing there */
            for (const IPD_Value* v = gs->ValueGen; v; v = v->Next)
                if (v->Object == ls->ReturnObject && v->Exp.ExpKind == IPD_EXP_CONST) {
                    gs->UniqueReturnValue = v->Exp.Const;
                    gs->HasUniqueReturnValue = 1;
                }
        }
    }
    IPD_Close_GS(node);
    IPD_Close_LS(node);
}

void top_Down_Value_Of_Proc(CG_Node* node)
{
    if (opt_ip_dflow_cloning_on_value == 1 && IPD_Value_Cloning_Applies(node)) IPD_Value_Cloning(node);
    value_In_From_Callers(node);
    DflowInfo* d = IPD_Dflow_Info(node);
    if (has(d, IPD_HAS_CFS)) {
        IPD_GS* gs = IPD_Open_GS(node);
        IPD_CFS* cfs = IPD_Open_CFS(node);
        const IPD_Value_Region base{node, cfs, region_tmp_mem, d->MemForCFS, 0, 0, value_In_At_CallSite,
                                    address_taken(gs, proc_tmp_mem)};
        /* outer loops first: a loop's entry values come from the region
         * that holds its node */
        for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) {
            IPD_CFS_Loop* table = loop_in_order(cfs, i);
            value_In_Of_Loop(&base, table, table->SerialNo == 0 ? gs->ValueIn : table->ValueIn);
        }
        IPD_Close_CFS(node);
        IPD_Close_GS(node);
    } else {
        values_into_callees(node);
    }
    IPD_GS* gs = IPD_Open_GS(node);
    /* what the procedure generates, resolved against its entry values */
    IPD_Value* gen = IPD_Copy_Value_List(gs->ValueGen, proc_tmp_mem);
    for (IPD_Value* v = gen; v; v = v->Next) IPD_Resolve_Value(v, gs->ValueIn);
    gen = IPD_Normalize_Values(gen);
    gs->ValueGen = IPD_Copy_Value_List(gen, IPD_Dflow_Info(node)->MemForGS);
    IPD_Close_GS(node);
    set_Return_Value(node);
    FlushMemSection(proc_tmp_mem);
}

bool analysable(const CG_Node* n)
{
    const DflowInfo* d = IPD_Dflow_Info(n);
    return n->type == OPT_PROC && has(d, IPD_HAS_LS) && has(d, IPD_HAS_GS);
}

void value_Propagation_Main()
{
    IPD_Trace("value_Propagation_Main() %s\n", "start");
    if (!proc_tmp_mem) CreateMemSection(&proc_tmp_mem, "&proc_Tmp_Mem");
    if (!region_tmp_mem) CreateMemSection(&region_tmp_mem, "&region_Tmp_Mem");
    if (opt_ip_dflow_cloning_on_value == 1 || opt_ip_dflow_report > 0) IPD_Par_Info_Propagation();
    IPD_Compute_SCC();
    IPD_Clear_Visit_Marks();
    std::vector<CG_Node*> order = top_down_order();
    /* bottom-up, callees before callers; in a recursion cycle a call of a
     * procedure not done yet generates nothing */
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (analysed(*it)) continue;
        if (analysable(*it) && has(IPD_Dflow_Info(*it), IPD_HAS_CFS)) value_Gen_Of_Proc(*it);
        mark_analysed(*it);
    }
    IPD_Clear_Visit_Marks();
    CG_Node* root = FW_Get_CGRoot();
    if (root && root->type != ANONYM_PROC && has(IPD_Dflow_Info(root), IPD_HAS_GS)) {
        DflowInfo* rd = IPD_Dflow_Info(root);
        IPD_GS* rgs = IPD_Open_GS(root);
        for (CG_Node* n : order) {
            if (!has(IPD_Dflow_Info(n), IPD_HAS_LS)) continue;
            IPD_LS* ls = IPD_Open_LS(n);
            for (const IPD_Value* v = ls->ValueInit; v; v = v->Next) {
                IPD_Value* c = IPD_Copy_Value(v, rd->MemForGS);
                c->Next = rgs->ValueIn;
                rgs->ValueIn = c;
            }
            IPD_Close_LS(n);
        }
        rgs->ValueIn = IPD_Normalize_Values(rgs->ValueIn);
        IPD_Close_GS(root);
    }
    IPD_Queue* queue = IPD_Queue_Create();
    for (CG_Node* n : order) IPD_Queue_Append(queue, reinterpret_cast<uintptr_t>(n));
    while (queue->count > 0) {
        auto* n = reinterpret_cast<CG_Node*>(IPD_Queue_Take(queue));
        /* a clone that came up after its origin was already done then */
        if (analysed(n)) continue;
        if (analysable(n)) top_Down_Value_Of_Proc(n);
        mark_analysed(n);
        if (n->type != OPT_PROC) continue;
        if (auto* group = static_cast<CloneList*>(n->clones))
            for (CLONEINFO* c = group->first; c; c = c->Next)
                if (c->Self && !analysed(c->Self)) IPD_Queue_Prepend(queue, reinterpret_cast<uintptr_t>(c->Self));
    }
    IPD_Queue_Free(queue);
    IPD_Clear_Visit_Marks();
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) {
        const DflowInfo* d = IPD_Dflow_Info(n);
        if (d && d->DumpCFS && (d->SummaryFlags & IPD_HAS_CFS)) IPD_Dump_CFS(n, "after top_down value propagation");
    }
    IPD_Trace("value_Propagation_Main() %s\n", "end");
}

} // namespace

void IPD_Value_Of_Initializer(IPD_LS* ls, IP_Object* object, const DictSymbol* symbol)
{
    const auto* t = static_cast<const ILNode*>(symbol->Init_IL_Tree);
    if (!t || !IPD_Is_Value_Candidate(object)) return;
    /* a scalar's initializer is one element, alone or in a list of one */
    if (IL_Kind(t) == IL_INIT_LIST) {
        const ILNode* first = IL_ListFirst(t);
        if (!first || IL_NextElement(first)) return;
        t = first;
    }
    if (IL_Kind(t) != IL_INIT) return;
    if (IL_Word32(t, 2) != object->Key.Offset) fail(__LINE__, "変数と初期値のオフセットが不一致");
    const ILNode* value = IL_Op(t, 1);
    if (!value || IL_Kind(value) != IL_CONST) return;
    const auto* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
    /* the constant must be of the variable's own type */
    const TypePair type{object->Key.Type, object->Key.Attr};
    if (!c || Csym_AttrCode(c) != Attr_CodeOfType(type)) return;
    IPD_Value* v = IPD_New_Values(IPD_Dflow_Info(IPD_Current_Proc)->MemForLS, 1);
    v->Object = object;
    v->RelOp = IPD_REL_EQ;
    v->Exp.ExpKind = IPD_EXP_CONST;
    IPD_Set_Const(&v->Exp.Const, c);
    v->Next = ls->ValueInit;
    ls->ValueInit = v;
}

namespace {

bool is_ref_leaf(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }

IP_Object* record_of_leaf(const ILNode* n)
{
    const RefPoint* r = RP(n);
    auto* ip = r && r->Object ? static_cast<IP_Object*>(r->Object->IP_Object) : nullptr;
    if (!ip) fail(__LINE__, "手続き間変数情報テーブルがない");
    return ip;
}

IP_Object* record_or_none(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return r && r->Object ? static_cast<IP_Object*>(r->Object->IP_Object) : nullptr;
}

/* A constant stands for the variable's value only when it is of the
 * variable's own type: a conversion on the way would change the value. */
bool const_of_type(const Csym* c, const IP_Object* object)
{
    const TypePair type{object->Key.Type, object->Key.Attr};
    return c && Csym_AttrCode(c) == Attr_CodeOfType(type);
}

/* The same for a variable read into another: a short formal that the
 * function narrows from the int it was passed is not that int's value. */
bool same_type(const IP_Object* a, const IP_Object* b)
{
    return Attr_CodeOfType(TypePair{a->Key.Type, a->Key.Attr}) == Attr_CodeOfType(TypePair{b->Key.Type, b->Key.Attr});
}

/* what an expression the value of a definition is made of says, when it is
 * a constant, a variable, or a variable with a constant */
void exp_Of_Tree(IPD_ValueExp* part, const ILNode* node, const IP_Object* defined)
{
    if (opt_ip_dflow_value_analysis != 2) fail(__LINE__, "変数値解析の解析レベルが不正（未対応）");
    part->ExpKind = IPD_EXP_OTHER_RVALUE;
    part->RhsObject = nullptr;
    if (!node) return;
    const int32_t kind = IL_Kind(node);
    if (kind == IL_CONST) {
        const auto* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
        if (!const_of_type(c, defined)) return;
        part->ExpKind = IPD_EXP_CONST;
        IPD_Set_Const(&part->Const, c);
        return;
    }
    if (is_ref_leaf(node)) {
        /* a variable no other procedure sees (a local) says nothing */
        IP_Object* rhs = record_or_none(node);
        if (!rhs || !IPD_Is_Value_Candidate(rhs) || !same_type(rhs, defined)) return;
        part->ExpKind = IPD_EXP_OBJECT;
        part->RhsObject = rhs;
        return;
    }
    if (kind != IPD_BINOP_ADD && kind != IPD_BINOP_SUB && kind != IPD_BINOP_MUL && kind != IPD_BINOP_DIV) return;
    const ILNode* a = IL_Op(node, 1);
    const ILNode* b = IL_Op(node, 2);
    if ((kind == IPD_BINOP_ADD || kind == IPD_BINOP_MUL) && a && IL_Kind(a) == IL_CONST) std::swap(a, b);
    if (!is_ref_leaf(a) || !b || IL_Kind(b) != IL_CONST) return;
    const auto* c = IL_WordPtr<Csym>(b, IL_WORD_SYMBOL);
    IP_Object* rhs = record_or_none(a);
    if (!rhs || !const_of_type(c, defined) || !IPD_Is_Value_Candidate(rhs)) return;
    part->ExpKind = IPD_EXP_OBJECT_BINOP_CONST;
    part->RhsObject = rhs;
    part->BinOpCode = kind;
    IPD_Set_Const(&part->Const, c);
}

} // namespace

IPD_Value* IPD_Value_Of_Definition(const ILNode* stmt, MemSection* section)
{
    if (!stmt || !section) fail(__LINE__, "引数がNULL");
    const ILNode* left = Get_RefPoint_Node_Of_Exp(IL_Op(stmt, 1));
    if (!is_ref_leaf(left)) fail(__LINE__, "定義の左辺がおかしい");
    IP_Object* object = record_of_leaf(left);
    if (!IPD_Is_Value_Candidate(object)) return nullptr;
    IPD_Value* v = IPD_New_Values(section, 1);
    v->Object = object;
    v->RelOp = IPD_REL_EQ;
    v->CallSite = nullptr;
    exp_Of_Tree(&v->Exp, IL_Op(stmt, 2), object);
    return v;
}

void IPD_Value_Analysis(void)
{
    if (opt_ip_dflow_trace == 1) std::fputs("interprocedural value analysis...\n", stderr);
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_Value_Analysis()", 2);
    IPD_Trace("\n%s\n", "=== IPD_Value_Analysis ==============================================");
    switch (opt_ip_dflow_value_analysis) {
    case 0:
    case 3:
        break;
    case 1:
        flow_insensitive_values();
        break;
    case 2:
        value_Propagation_Main();
        break;
    default:
        fail(__LINE__, "変数値伝搬の解析レベルが変");
    }
    if (IPD_MemCG_Value) DeleteMemSection(IPD_MemCG_Value);
    IPD_MemCG_Value = nullptr;
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        each_edge(n->callee_edges, [](CGEdge* e) {
            each_site(e, [](CGCallSite* s) {
                if (IPD_CallSiteInfo* info = site_info(s)) info->ValueIn = nullptr;
            });
        });
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_Value_Analysis()");
    IPD_Trace("=== IPD_Value_Analysis end =====================================%s\n\n", "");
}

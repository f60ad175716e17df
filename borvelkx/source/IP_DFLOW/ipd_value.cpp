/*
 * The value step of the propagation pass: the values the formals and the
 * globals hold on entry to every procedure on every call, the values each
 * procedure leaves behind, and the procedures' unique return constants.
 *
 * The values of a call site are computed from what holds in the caller
 * before the call.  A procedure's control-flow summary would say which of
 * its entry values still hold at each of its calls; without one, an entry
 * value is trusted at a call only for a variable the procedure (its callees
 * included) never modifies, and the procedure is said to generate nothing.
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
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_par_info.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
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
        } else if (ls->ReturnIsObject) {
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
    values_into_callees(node);
    IPD_GS* gs = IPD_Open_GS(node);
    /* nothing generated is known without the flow of the procedure; what
     * is left is resolved against the entry values */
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
    /* bottom-up: without control-flow summaries no procedure generates a
     * value, so the phase only marks the nodes */
    for (auto it = order.rbegin(); it != order.rend(); ++it) mark_analysed(*it);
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
        if (!rhs || !IPD_Is_Value_Candidate(rhs)) return;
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

/*
 * The per-procedure analysis.  Each DFLOW Object of a function that can be
 * seen from other procedures gets its interprocedural record, and the
 * procedure's local summary lists those records and the static aliases
 * among them.
 */
#include "IP_DFLOW/ipd_ppa.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IP_DFLOW/ipd_address.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_options.h"
#include "IP_DFLOW/ipd_par_info.h"
#include "IP_DFLOW/ipd_ppa_fs.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_summary_dump.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

constexpr const char* kPPA = "IP_DFLOW/ipd_ppa";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kPPA, line, 1, text, nullptr); }

const char* function_name() { return IPD_Current_Function_Name(); }

IP_Object* ip_of(const Object* o) { return o ? static_cast<IP_Object*>(o->IP_Object) : nullptr; }

CG_Node* current_node()
{
    CG_Node* node = IPD_Node_Of_Current_Function();
    if (!node || !IPD_Dflow_Info(node)) fail(__LINE__, "処理中手続きが不明");
    return node;
}

const Object* outermost(const Object* o)
{
    while (o->Parent) o = o->Parent;
    return o;
}

/* an alias of o that is kept in the summary: a member of the same
 * structure, or the structure and one of its members */
bool static_alias(const IP_Object* o, const IP_Object* t)
{
    const IP_Object* po = o->Key.Parent;
    const IP_Object* pt = t->Key.Parent;
    return (po && po == pt) || pt == o || po == t;
}

/* how a called expression names its procedure: a function, or a procedure
 * parameter (a variable holding the procedure) */
enum CalleeKind { CALLEE_FUNCTION, CALLEE_PARAMETER, CALLEE_OTHER };

CalleeKind callee_kind(const DictSymbol* s)
{
    if (!s) return CALLEE_OTHER;
    if (Sym_Kind(s) == KIND_FUNCTION) return CALLEE_FUNCTION;
    if (Sym_Kind(s) == KIND_PARAMETER || Sym_Kind(s) == KIND_OBJECT) return CALLEE_PARAMETER;
    return CALLEE_OTHER;
}

const DictSymbol* symbol_of_id(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }

const DictSymbol* symbol_of_ref(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return r && r->Object ? r->Object->Symbol : nullptr;
}

/* the place of a parameter symbol among the current function's, from 1 */
int32_t parameter_position(const DictSymbol* s)
{
    const FunctionRecord* f = current_function;
    for (int32_t i = 0; f && i < f->NumOfParams; ++i)
        if (f->DefParams[i] == s) return i + 1;
    return 0;
}

enum : uint32_t { SITE_HAS_PROCEDURE_ARG = 1u << 1, SITE_RETURN_VALUE_USED = 1u << 4 };
enum : uint32_t { EDGE_HAS_PROCEDURE_ARG = 1u << 1 };
enum : uint32_t {
    ACTUAL_PASSED_BY_REF = 1u << 0,
    ACTUAL_PROCEDURE_ARG = 1u << 3,
    ACTUAL_MODIFIED = 1u << 5,
    ACTUAL_USED = 1u << 6,
    ACTUAL_ARG_MARK = 1u << 7
};

enum : uint32_t { PROC_IS_LEAF = 1u << 0 };

/* the procedure being summarized */
IPD_LS* summary_ls;
DflowInfo* summary_info;

/* what the return statements seen so far returned: nothing yet, one
 * value (every return the same), or values that differ */
enum ReturnState { RETURN_NONE_SEEN, RETURN_ONE_VALUE, RETURN_CONFLICT };
ReturnState return_state;

void clear_return(IPD_LS* ls)
{
    ls->ReturnValueIsAvailable = 0;
    ls->ReturnIsConst = 0;
    ls->ReturnIsObject = 0;
    ls->ReturnObject = nullptr;
    std::memset(&ls->ReturnConst, 0, sizeof ls->ReturnConst);
}

bool integer_type(const ILNode* n) { return Attr_KindOfType(IL_GetNodeType(n)) == ATTR_KIND_INTEGER; }

/* the return value a single statement gives: a constant or a variable's
 * value, or nothing known */
struct ReturnValue {
    bool known = false;
    bool is_const = false;
    IPD_Const constant{};
    IP_Object* object = nullptr;
};

ReturnValue value_of_return(const ILNode* value)
{
    ReturnValue r;
    if (!value) return r;
    if (!integer_type(value) && opt_ip_dflow_propagate_float != 1) return r;
    const int32_t kind = IL_Kind(value);
    if (kind == IL_CONST) {
        const auto* c = IL_WordPtr<Csym>(value, IL_WORD_SYMBOL);
        if (!c) return r;
        r.known = r.is_const = true;
        IPD_Set_Const(&r.constant, c);
        return r;
    }
    if (kind == IL_OPT_ID || kind == IL_OPT_TEMP) {
        /* a variable no other procedure sees (a local) says nothing to a
         * caller; any other expression neither */
        const RefPoint* rp = RP(value);
        IP_Object* ip = rp && rp->Object ? ip_of(rp->Object) : nullptr;
        if (!ip) return r;
        r.known = true;
        r.object = ip;
    }
    return r;
}

bool same_return(const IPD_LS* ls, const ReturnValue& r)
{
    if (r.is_const) return ls->ReturnIsConst && std::memcmp(&ls->ReturnConst, &r.constant, sizeof r.constant) == 0;
    return ls->ReturnIsObject && ls->ReturnObject == r.object;
}

/* Every return of the procedure must give the same value for it to be
 * recorded; a return without one, or with one the analysis does not
 * follow, leaves nothing known. */
void summarize_Return(const ILNode* stmt)
{
    IPD_LS* ls = summary_ls;
    if (return_state == RETURN_CONFLICT) return;
    const ReturnValue r = value_of_return(IL_Op(stmt, 1));
    if (!r.known || (return_state == RETURN_ONE_VALUE && !same_return(ls, r))) {
        clear_return(ls);
        return_state = RETURN_CONFLICT;
        return;
    }
    return_state = RETURN_ONE_VALUE;
    ls->ReturnValueIsAvailable = 1;
    if (r.is_const) {
        ls->ReturnIsConst = 1;
        ls->ReturnConst = r.constant;
    } else {
        ls->ReturnIsObject = 1;
        ls->ReturnObject = r.object;
    }
}

/* The record of a candidate: an Object the data flow made after the
 * function's records were (a member it split off later) gets one now, so
 * that what the procedure touches is never left out. */
IP_Object* record_of(Object* o)
{
    if (IP_Object* ip = ip_of(o)) return ip;
    IP_Object* ip = IPD_Get_IP_Object(o, 1);
    if (!ip) return nullptr;
    o->IP_Object = ip;
    ip->DflowObject = o;
    IPD_List_Insert_Sorted(summary_ls->Visible, reinterpret_cast<uintptr_t>(ip));
    return ip;
}

/* A call the call graph does not hold (one the back end made itself): what
 * its dummy references define and use is what it touches. */
void summarize_Call_Effects(const ILNode* call)
{
    const ILNode* anchor = IL_Op(call, 3);
    if (!anchor || !Dflow_IsRefNode(anchor) || !RP(anchor)) return;
    for (const ILNode* d = RP(anchor)->AliasChain; d; d = RP(d) ? RP(d)->AliasChain : nullptr) {
        const RefPoint* r = RP(d);
        if (!r || !r->Object || !IPD_Is_IP_Object_Candidate(r->Object)) continue;
        IP_Object* ip = record_of(r->Object);
        if (!ip) continue;
        const auto key = reinterpret_cast<uintptr_t>(ip);
        if (RP_IsDef(r)) IPD_List_Insert_Sorted(summary_ls->VIMod, key);
        if (RP_IsUse(r)) IPD_List_Insert_Sorted(summary_ls->VIUse, key);
    }
}

/* A reference the data flow also made for the variables an access may
 * reach (through a pointer, or a structure member): each counts as touched
 * the way the reference touches it; a variable without a record counts
 * through its outermost structure. */
void summarize_Alias(const RefPoint* r)
{
    const Object* o = r->Object;
    IP_Object* ip = nullptr;
    for (; o && !ip; o = o->Parent)
        ip = IPD_Is_IP_Object_Candidate(o) ? record_of(const_cast<Object*>(o)) : ip_of(o);
    if (RP_Kind(r) == REF_ADDRESS) {
        if (ip)
            IPD_Note_Address_Taken(ip);
        else
            IPD_Note_Unit_Addresses_Unknown(IPD_Current_Unit);
    }
    if (!ip) return;
    const auto key = reinterpret_cast<uintptr_t>(ip);
    if (RP_IsDef(r)) IPD_List_Insert_Sorted(summary_ls->VIMod, key);
    if (RP_IsUse(r)) IPD_List_Insert_Sorted(summary_ls->VIUse, key);
}

void summarize_Reference(const ILNode* n)
{
    const RefPoint* r = RP(n);
    if (!r || !r->Object) return;
    for (const ILNode* a = r->AliasChain; a; a = RP(a) ? RP(a)->AliasChain : nullptr)
        if (RP(a) && RP(a)->Object) summarize_Alias(RP(a));
    IP_Object* ip = IPD_Is_IP_Object_Candidate(r->Object) ? record_of(r->Object) : nullptr;
    if (!ip) {
        summarize_Alias(r);
        return;
    }
    switch (RP_Kind(r)) {
    case REF_DEFINE:
        IPD_List_Insert_Sorted(summary_ls->VIMod, reinterpret_cast<uintptr_t>(ip));
        break;
    case REF_USE:
        IPD_List_Insert_Sorted(summary_ls->VIUse, reinterpret_cast<uintptr_t>(ip));
        break;
    case REF_DEFINE_AND_USE:
        fail(__LINE__, "実名参照が定義かつ使用");
    case REF_ADDRESS:
        IPD_Note_Address_Taken(ip);
        break;
    default:
        fail(__LINE__, "参照の種類が変");
    }
}

void summarize_Call_Node(ILNode* call)
{
    summary_info->ProcFlags &= ~PROC_IS_LEAF;
    CGCallSite* site = FW_Find_CallSite(IPD_Current_Proc, call);
    if (!site || !site->DflowInfo) {
        Plat_PrintShiftJis(stderr, "%s", "MILに対応するCallSiteがない\n");
        IPD_Trace("%s", Plat_ToShiftJis("MILに対応するCallSiteがない\n").c_str());
        summarize_Call_Effects(call);
        return;
    }
    summarize_Call(call, site);
    const ILNode* parent = IL_ParentThroughLinks(call);
    if (!parent || IL_Kind(parent) != IL_ASSIGN || IL_Op(parent, 2) != call) return;
    const ILNode* left = IL_Op(parent, 1);
    if (!left || (IL_Kind(left) != IL_OPT_ID && IL_Kind(left) != IL_OPT_TEMP)) return;
    const RefPoint* r = RP(left);
    if (!r || !r->Object || !IPD_Is_IP_Object_Candidate(r->Object)) return;
    IP_Object* ip = ip_of(r->Object);
    if (!ip) fail(__LINE__, "Objectに対応するIP_Objectが不明");
    static_cast<IPD_CallSiteInfo*>(site->DflowInfo)->AssignedTo = ip;
}

/* Whether the statement may reach memory other than through the names of
 * variables, which the summary's sets hold: any node but those that read
 * and write only named variables, compute values or steer control (a name
 * the data flow left plain is not followed either). */
bool reaches_memory_unnamed(ILNode* tree)
{
    bool found = false;
    if (tree)
        IL_VisitPreOrder(tree, [&found](ILNode* n) {
            switch (IL_Kind(n)) {
            case IL_ABS: case IL_ADD: case IL_ARG: case IL_ARG_LIST: case IL_ASSIGN: case IL_BIT_AND:
            case IL_BIT_NOT: case IL_BIT_OR: case IL_BIT_XOR: case IL_CALL: case IL_LIB_CALL: case IL_CASE_LABEL:
            case IL_CASE_LIST: case IL_COMP: case IL_CONST: case IL_CONV: case IL_DIV: case IL_IF:
            case IL_LABEL_DEF: case IL_LABEL_DEF_LIST: case IL_LABEL_REF: case IL_LSHIFT: case IL_RSHIFT:
            case IL_MAX: case IL_MIN: case IL_MINUS: case IL_MOD: case IL_MUL: case IL_OPT_ID: case IL_OPT_TEMP:
            case IL_TEMP: case IL_RETURN: case IL_STMT_HEAD: case IL_STMT_LIST: case IL_SUB: case IL_SWITCH:
            case IL_TYPE_CAST: case IL_MEMBER: case IL_LINK_VARIABLE_CHILD:
                break;
            case IL_ID: {
                const DictSymbol* s = symbol_of_id(n);
                if (!s || Sym_Kind(s) != KIND_FUNCTION) found = true;
                break;
            }
            default:
                found = true;
                break;
            }
        });
    return found;
}

} // namespace

void summarize_Tree(ILNode* tree)
{
    while (tree) {
        const int32_t kind = IL_Kind(tree);
        switch (kind) {
        case IL_CALL:
        case IL_LIB_CALL:
            summarize_Call_Node(tree);
            break;
        case IL_ID: {
            /* a name the data flow does not follow (a string, or a
             * variable it left as a plain name): what it names may be read
             * and written here */
            const DictSymbol* s = symbol_of_id(tree);
            if (!s || Sym_Kind(s) == KIND_FUNCTION) return;
            /* nor is what becomes of its address */
            bool recorded = false;
            for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
                if (o->Symbol == s)
                    if (IP_Object* ip = ip_of(o)) {
                        IPD_List_Insert_Sorted(summary_ls->VIMod, reinterpret_cast<uintptr_t>(ip));
                        IPD_List_Insert_Sorted(summary_ls->VIUse, reinterpret_cast<uintptr_t>(ip));
                        IPD_Note_Address_Taken(ip);
                        recorded = true;
                    }
            if (!recorded) IPD_Note_Unit_Addresses_Unknown(IPD_Current_Unit);
            return;
        }
        case IL_INDIRECT:
            summarize_Tree(IL_Op(tree, 1));
            tree = IL_Op(tree, 3);
            continue;
        case IL_LABEL_REF:
            return;
        case IL_ARRAY_CAST:
            tree = IL_Op(tree, 1);
            continue;
        case IL_OPT_ID:
        case IL_OPT_TEMP:
            summarize_Reference(tree);
            return;
        case IL_RETURN:
            summarize_Return(tree);
            break;
        case IL_LINK_VARIABLE_CHILD:
            fail(__LINE__, "中間語がおかしい");
        default:
            break;
        }
        if (!IL_HasWalkableShape(tree)) fail(__LINE__, "中間語がおかしい");
        const int32_t shape = IL_Shape(tree);
        if (shape == IL_SHAPE_LEAF) return;
        if (shape == IL_SHAPE_LIST) {
            IL_ForEachChild(tree, [](ILNode* e) { summarize_Tree(e); });
            return;
        }
        /* the last operand is taken in place, so a long chain of last
         * operands does not deepen the recursion */
        ILNode* last = nullptr;
        int32_t position = 0;
        IL_ForEachChild(tree, [&](ILNode* c) {
            if (++position == shape - 1)
                last = c;
            else
                summarize_Tree(c);
        });
        tree = last;
    }
}

void IPD_PPA_For_Function(void)
{
    IPD_Trace("IPD_PPA_For_Function() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_For_Function()", 2);
    CG_Node* node = current_node();
    IPD_Current_Proc = node;
    IPD_Current_Unit = FW_COMMON_PART.current_cif_info;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!IPD_Is_IP_Object_Candidate(o)) continue;
        /* a variable reached through a pointer the analysis does not
         * follow gets no record: what is done to it is taken from the
         * variables the data flow says it may be */
        IP_Object* ip = IPD_Get_IP_Object(o, 1);
        if (!ip) continue;
        o->IP_Object = ip;
        ip->DflowObject = o;
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = ip_of(o);
        if (!ip) continue;
        if (o->Parent)
            if (IP_Object* top = ip_of(outermost(o))) IPD_Link_Struct_Member(top, ip);
        if (IPD_Is_User_Object(o))
            ip->Flags |= IPO_IsUserDefined;
        else
            ip->Flags &= ~IPO_IsUserDefined;
    }
    IPD_Trace("IPD_PPA_For_Function() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_For_Function()");
}

void IPD_PPA_For_Scope(void)
{
    if (!opt_ip_dflow_exec) return;
    if (!CflowHasSingleScope()) fail(__LINE__, "関数内に複数のスコープがある");
    if (IPD_Current_Pass != IPD_PASS_PPA || walk_pass != 1) fail(__LINE__, "IPD_PPAのMILスコープウォークパス１でない");
    IPD_Trace("IPD_PPA_For_Scope() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_For_Scope()", 2);
    CG_Node* node = current_node();
    IPD_Setup_CG_Info_Of_Clones(node);
    summarize_Procedure(node);
    IPD_Trace("IPD_PPA_For_Scope() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_For_Scope()");
}

void summarize_Procedure(CG_Node* node)
{
    IPD_Init_BBlock_Info(1);
    mark_Reachable_Blocks();
    summarize_Procedure_Body(node);
    IPD_Term_BBlock_Info();
}

namespace {

/* The formal parameters in order, each with its interprocedural record;
 * a C parameter is passed by value. */
void summarize_Formals(DflowInfo* d)
{
    const FunctionRecord* f = current_function;
    d->Parameters = nullptr;
    d->NumOfParameters = 0;
    IPD_Formal* last = nullptr;
    /* The parameter array keeps the parameters passed in registers ahead of
     * those passed in memory, not in their declared order: with a parameter
     * of another kind than an integer or a pointer the place of each among
     * the arguments of a call is not known, and no argument is matched to
     * a formal (each counts as touched by the call and passes no value). */
    bool in_order = true;
    for (int32_t i = 0; f && i < f->NumOfParams; ++i) {
        const DictSymbol* p = f->DefParams[i];
        const int32_t code = p ? Attr_CodeOfType(Dict_GetSymbolType(&p->Attribute)) : ATTR_OTHER;
        if (code < ATTR_SIGNED_INT_1 || code > ATTR_POINTER) in_order = false;
    }
    for (int32_t i = 0; f && i < f->NumOfParams; ++i) {
        Object* o = f->DefParams[i] ? Get_Object_Of_Symbol(f->DefParams[i]) : nullptr;
        if (!o) fail(__LINE__, "仮引数の手続き内変数情報テーブルがない");
        IPD_Formal* formal = IPD_New_Formal();
        formal->No = in_order ? i + 1 : f->NumOfParams + i + 1;
        formal->Object = ip_of(o);
        if (formal->Object) formal->Object->ParamNo = in_order ? i + 1 : 0;
        if (last)
            last->Next = formal;
        else
            d->Parameters = formal;
        last = formal;
        d->NumOfParameters = i + 1;
    }
}

} // namespace

namespace {

/* The flow-sensitive summary.  A loop the ordinary loop analysis cannot
 * reduce gets the loop information made for the interprocedural analyses
 * first, and the scope's own afterwards; without that (irreducible_loop
 * off) the procedure gets no summary and counts as one that kills nothing
 * and reads everything first. */
void summarize_Flow(CG_Node* node)
{
    if (!has_Irreducible_Loop(CflowRootLoop())) {
        IPD_PPA_FS();
        return;
    }
    if (opt_ip_dflow_trace) {
        const std::string line = Plat_ToShiftJis("info: 手続き ") + IPD_Name_Of_CGNode(node) +
                                 Plat_ToShiftJis(" は非可約ループを含む\n");
        std::fputs(line.c_str(), stderr);
        IPD_Trace("%s", line.c_str());
    }
    if (opt_ip_dflow_irreducible_loop != 1) return;
    Ipa_Make_Loop_Info();
    IPD_PPA_FS();
    CflowUpdateScope(16);
}

} // namespace

void summarize_Procedure_Body(CG_Node* node)
{
    IPD_Trace("summarize_Procedure(%s) start.\n", IPD_Name_Of_CGNode(node));
    if (!FW_COMMON_PART.current_cif_info) fail(__LINE__, "処理中ファイルが不明");
    DflowInfo* d = IPD_Dflow_Info(node);
    d->File = FW_COMMON_PART.current_cif_info;
    IPD_Create_LS(node);
    IPD_LS* ls = d->LocalSummary;
    summarize_Formals(d);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = ip_of(o);
        if (!ip) continue;
        IPD_List_Insert_Sorted(ls->Visible, reinterpret_cast<uintptr_t>(ip));
        for (const AliasEntry* a = o->AliasObjects; a; a = a->Next) {
            IP_Object* t = ip_of(a->Object);
            if (t && static_alias(ip, t)) IPD_Add_Static_Alias(node, ip, t);
        }
        const DictSymbol* s = o->Symbol;
        if (opt_ip_dflow_value_analysis > 1 && s && !o->Parent && Sym_Class(s) == CLASS_EXTERN_DEF &&
            Sym_Is(s, TI_HAS_INIT_VALUE) && s->Init_IL_Tree && !Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
            IPD_Value_Of_Initializer(ls, ip, s);
    }
    IPD_Note_Addresses_Of_Function();
    d->ProcFlags |= PROC_IS_LEAF;
    /* a procedure whose address is taken may be called through a pointer,
     * from where the call graph shows no call */
    if (current_function && current_function->Symbol && Sym_Is(current_function->Symbol, TI_ADDRESS_IS_TAKEN))
        d->Flags |= IPD_NODE_IS_POINTER_TARGET;
    summary_ls = ls;
    summary_info = d;
    return_state = RETURN_NONE_SEEN;
    clear_return(ls);
    d->ProcFlags &= ~IPD_PROC_REACHES_MEMORY_UNNAMED;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!IPD_BBlock_Is_Reachable(b)) continue;
        for (ILNode* head : IL_Stmts(b)) {
            summarize_Tree(IL_Op(head, 1));
            if (reaches_memory_unnamed(IL_Op(head, 1))) d->ProcFlags |= IPD_PROC_REACHES_MEMORY_UNNAMED;
        }
    }
    /* a procedure may leave without a value on some path (it falls off its
     * end); what a caller would read there is not the recorded constant */
    if (return_state == RETURN_CONFLICT) clear_return(ls);
    if (opt_ip_dflow_cloning_on_value == 1 || opt_ip_dflow_report > 0) IPD_Par_Info_For_Scope();
    if (needs_Kill_Info) summarize_Flow(node);
    if (opt_ip_dflow_il_dump > 0) IPD_Dump_IL(node, "after summarize_For_Entry()");
    summary_ls = nullptr;
    summary_info = nullptr;
    IPD_Close_LS(node);
    IPD_Trace("summarize_For_Entry() entry %s end.\n", IPD_Name_Of_CGNode(node));
}

void summarize_Call(ILNode* call, CGCallSite* site)
{
    if (!call || !site) fail(__LINE__, "引数がNULL");
    auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
    if (!info) fail(__LINE__, "引数がNULL");
    CG_Node* callee = site->edge ? site->edge->callee : nullptr;
    const ILNode* called = IL_Op(call, 2);
    const int32_t kind = called ? IL_Kind(called) : -1;
    if (kind == IL_ID || kind == IL_OPT_ID) {
        const DictSymbol* s = kind == IL_ID ? symbol_of_id(called) : symbol_of_ref(called);
        const CalleeKind k = callee_kind(s);
        if (k == CALLEE_OTHER) fail(__LINE__, "関数名でない");
        if (!callee) fail(__LINE__, "呼び出し先ノードが見つからない");
        if (k == CALLEE_PARAMETER && kind == IL_OPT_ID)
            if (DflowInfo* d = IPD_Dflow_Info(callee)) d->ParamNo = parameter_position(s);
    } else if (!callee || callee->type != FUNC_POINTER) {
        /* an address an expression computes is called through the pointer
         * node that stands for whatever it may reach; nothing else calls so */
        fail(__LINE__, "未知の関数型の式");
    }
    const ILNode* parent = IL_ParentThroughLinks(call);
    if (parent && IL_Kind(parent) == IL_STMT_HEAD)
        info->Flags &= ~SITE_RETURN_VALUE_USED;
    else
        info->Flags |= SITE_RETURN_VALUE_USED;
    if (ILNode* args = IL_Op(call, 1)) {
        info->Arguments = nullptr;
        info->NumOfArguments = 0;
        summarize_Args(site, args, 0);
    }
    if ((info->Flags & SITE_HAS_PROCEDURE_ARG) && site->edge)
        if (auto* e = static_cast<IPD_EdgeInfo*>(site->edge->DflowInfo)) e->Flags |= EDGE_HAS_PROCEDURE_ARG;
}

void summarize_Args(CGCallSite* site, ILNode* node, int level)
{
    if (!node) fail(__LINE__, "実引数式がNULL");
    auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
    const int32_t kind = IL_Kind(node);
    if (kind == IL_ARG_LIST || kind == IL_PARAM_LIST) {
        for (ILNode* e : IL_Elements(node)) summarize_Args(site, e, level + 1);
        return;
    }
    if (kind != IL_ARG && kind != IL_PARAM) return;
    IPD_Actual* last = info->Arguments;
    while (last && last->Next) last = last->Next;
    IPD_Actual* a = IPD_New_Actual();
    a->No = last ? last->No + 1 : 1;
    a->Level = level;
    summarize_Arg_Exp(a, IL_Op(node, 1));
    if (a->Flags & ACTUAL_PROCEDURE_ARG) info->Flags |= SITE_HAS_PROCEDURE_ARG;
    const uint32_t bits = Arg_Flags(node);
    if (bits & ARG_IS_PASSED_BY_REF) a->Flags |= ACTUAL_PASSED_BY_REF;
    if (bits & ARG_IS_USED) a->Flags |= ACTUAL_USED;
    if (bits & ARG_IS_DEFD) a->Flags |= ACTUAL_MODIFIED;
    if (kind == IL_ARG && (bits & (1u << 5))) a->Flags |= ACTUAL_ARG_MARK;
    if (last)
        last->Next = a;
    else
        info->Arguments = a;
    info->NumOfArguments = a->No;
}

void summarize_Arg_Exp(IPD_Actual* actual, ILNode* expression)
{
    IPD_ValueExp& e = actual->ArgExp;
    if (!expression) {
        IPD_Trace("warning: NULL argument exp in [%s]\n", IPD_Name_Of_CGNode(IPD_Current_Proc));
        e.ExpKind = IPD_EXP_OTHER_RVALUE;
        return;
    }
    actual->IP_IL_Tree = IPD_Copy_Tree_To_IP(expression);
    const ILNode* x = expression;
    while (x && (IL_Kind(x) == IL_SUBSTR || IL_Kind(x) == IL_TYPE_CAST)) x = IL_Op(x, 1);
    const int32_t kind = x ? IL_Kind(x) : -1;
    switch (kind) {
    case IL_CONST: {
        const auto* c = IL_WordPtr<Csym>(x, IL_WORD_SYMBOL);
        const int code = c ? Csym_AttrCode(c) : 0;
        const bool kept = (code >= 1 && code <= 6) ||
                          ((code == 8 || code == 17 || code == 18) && opt_ip_dflow_propagate_64bit_int == 1) ||
                          (code >= 9 && code <= 14 && opt_ip_dflow_propagate_float == 1);
        if (kept) {
            e.ExpKind = IPD_EXP_CONST;
            std::memcpy(&e.Const, c, sizeof e.Const);
        } else {
            e.ExpKind = IPD_EXP_OTHER_CONST;
        }
        return;
    }
    case IL_ID: {
        const DictSymbol* s = symbol_of_id(x);
        if (callee_kind(s) != CALLEE_FUNCTION) fail(__LINE__, "未知のIDノード");
        if (!s->Func) fail(__LINE__, "関数辞書がない");
        char name[FW_NAME_MAX + 1];
        CG_Node* node = FW_NodeNameOfFunction(name, static_cast<FunctionRecord*>(s->Func), IPD_Current_Unit)
                            ? FW_Hash_Find_CGNode(name)
                            : nullptr;
        if (!node) fail(__LINE__, "関数のノードが見つからない");
        e.ExpKind = IPD_EXP_PROC;
        e.Proc = node;
        actual->Flags |= ACTUAL_PROCEDURE_ARG;
        return;
    }
    case IL_INDIRECT:
    case IL_SUBSCRIPT_INDEX: {
        const ILNode* base = IL_Op(x, 3);
        const RefPoint* r = base && Dflow_IsRefNode(base) ? RP(base) : nullptr;
        IP_Object* ip = r && r->Object ? ip_of(r->Object) : nullptr;
        e.ExpKind = ip ? IPD_EXP_OBJECT : IPD_EXP_OTHER_RVALUE;
        e.RhsObject = ip;
        return;
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const Object* o = RP(x) ? RP(x)->Object : nullptr;
        if (IP_Object* ip = o ? ip_of(o) : nullptr) {
            e.ExpKind = IPD_EXP_OBJECT;
            e.RhsObject = ip;
        } else {
            e.ExpKind = o && o->Symbol ? IPD_EXP_OTHER_RVALUE : IPD_EXP_UNKNOWN;
        }
        return;
    }
    default:
        /* any other expression computes a value the analysis does not follow */
        e.ExpKind = IPD_EXP_OTHER_RVALUE;
        return;
    }
}

void IPD_PPA_Terminate(void)
{
    IPD_Trace("IPD_PPA_Terminate() %s start.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Start("IPD_PPA_Terminate()", 2);
    for (IP_Object* ip = IPD_First_IP_Object(); ip; ip = ip->Next) {
        ip->DflowObject = nullptr;
        ip->LocalNo = 0;
    }
    IPD_Trace("IPD_PPA_Terminate() %s end.\n", function_name());
    if (opt_ip_dflow_timer) IPD_Timer_Stop("IPD_PPA_Terminate()");
}


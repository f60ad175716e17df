/*
 * The end-of-run report of the interprocedural data flow.  Each section
 * walks the call graph in numbering order and reads the summaries it needs,
 * opening and closing them around the read.
 */
#include "IP_DFLOW/ipd_report.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_record_dump.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

IPD_ReportTotals IPD_Report_Totals;

namespace {

constexpr const char* kReport = "IP_DFLOW/ipd_report";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kReport, line, 1, text, nullptr); }

enum TypeClass { OTHER_TYPE, INTEGER_TYPE, REAL_TYPE };

TypeClass class_of_code(int code)
{
    if ((code >= 1 && code <= 6) || code == 8 || code == 18) return INTEGER_TYPE;
    if (code >= 9 && code <= 14) return REAL_TYPE;
    return OTHER_TYPE;
}

TypeClass class_of(const IP_Object* o)
{
    TypePair t{};
    t.Attribute = o->Key.Type;
    t.TypeCode = o->Key.Attr;
    return class_of_code(Attr_CodeOfType(t));
}

TypeClass class_of(const IPD_Const& c) { return class_of_code(Csym_AttrCode(&c.head)); }

bool is_array(const IP_Object* o) { return (o->Flags & IPO_IsArray) != 0; }
bool is_parameter(const IP_Object* o) { return (o->Flags & IPO_IsParameter) != 0; }

bool in(const IPD_List* l, const IP_Object* o) { return IPD_List_Member(l, reinterpret_cast<uintptr_t>(o)) != 0; }

bool invalid(const CGEdge* e) { return (e->flags & CGE_INVALID) != 0; }
bool invalid(const CGCallSite* s) { return (s->flags & CGS_INVALID) != 0; }

DflowInfo* info_of(const CG_Node* n) { return IPD_Dflow_Info(n); }
bool has(const CG_Node* n, uint32_t flag)
{
    const DflowInfo* d = info_of(n);
    return d && (d->SummaryFlags & flag);
}

/* the nodes of the call graph, numbered again */
template <typename F>
void each_node(F f)
{
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) f(n);
}

template <typename F>
void each_site(FW_Cell* edges, bool valid_only, F f)
{
    for (FW_Cell* e = edges; e; e = e->next) {
        auto* edge = static_cast<CGEdge*>(e->value);
        if (valid_only && invalid(edge)) continue;
        for (FW_Cell* s = edge->callsites; s; s = s->next) {
            auto* site = static_cast<CGCallSite*>(s->value);
            if (valid_only && invalid(site)) continue;
            f(edge, site);
        }
    }
}

/* the clones of a node, in the order they were made */
template <typename F>
void each_clone(const CG_Node* n, F f)
{
    const auto* list = static_cast<const CloneList*>(n->clones);
    for (const CLONEINFO* c = list ? list->first : nullptr; c && c->Self; c = c->Next) f(c);
}

const IPD_Value* value_of(const IPD_GS* gs, const IP_Object* o)
{
    for (const IPD_Value* v = gs ? gs->ValueIn : nullptr; v; v = v->Next)
        if (v->Object == o) return v;
    return nullptr;
}

FILE* open_report(void)
{
    std::string path = std::string(IPD_Dump_Directory) + "/ipd_report";
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) fail(__LINE__, "ファイルを作れません(IPD_Report)。");
    return f;
}

FILE* out;

/* report lines of one count each; a line without a count ignores its value */
struct ReportLine {
    const char* format;
    int value;
};

void print_lines(std::initializer_list<ReportLine> lines)
{
    for (const ReportLine& l : lines) Plat_PrintShiftJis(out, l.format, l.value);
}

/* a variable the procedure reads, as far as the reference analysis knows */
bool referenced(const IPD_LS* ls, const IPD_GS* gs, const IP_Object* o)
{
    if (opt_ip_dflow_ref_analysis == 1) return ls && in(ls->VIUse, o);
    if (opt_ip_dflow_ref_analysis == 2 || opt_ip_dflow_ref_analysis == 3) return gs && in(gs->VEUse, o);
    return true;
}

/* the summaries of an analysed procedure, open for the lifetime of the view */
struct Summaries {
    explicit Summaries(CG_Node* n) : node(n)
    {
        if (has(n, IPD_HAS_LS)) ls = IPD_Open_LS(n);
        if (has(n, IPD_HAS_GS)) gs = IPD_Open_GS(n);
    }
    ~Summaries()
    {
        if (gs) IPD_Close_GS(node);
        if (ls) IPD_Close_LS(node);
    }
    Summaries(const Summaries&) = delete;
    Summaries& operator=(const Summaries&) = delete;
    CG_Node* node;
    IPD_LS* ls = nullptr;
    IPD_GS* gs = nullptr;
};

void print_parameters(const CG_Node* n, const Summaries& s, bool clone)
{
    bool first = true;
    for (const IPD_Formal* p = info_of(n) ? info_of(n)->Parameters : nullptr; p; p = p->Next) {
        Plat_PrintShiftJis(out, first ? "%s" : ",%s", IPD_Dump_Object_Name(p->Object));
        first = false;
        const IPD_Value* v = p->Object ? value_of(s.gs, p->Object) : nullptr;
        bool shown = v && (clone ? s.gs && in(s.gs->VEUse, p->Object) : referenced(s.ls, s.gs, p->Object));
        if (shown) Plat_PrintShiftJis(out, "=%s", IPD_Const_Text(v->Exp.Const).c_str());
    }
    Plat_PrintShiftJis(out, ")\n");
}

void print_external_constants(const Summaries& s)
{
    for (const IPD_Value* v = s.gs ? s.gs->ValueIn : nullptr; v; v = v->Next)
        if (v->Object && !is_parameter(v->Object) && in(s.gs->VEUse, v->Object) && s.ls && in(s.ls->VIUse, v->Object))
            Plat_PrintShiftJis(out, "    %s = %s\n", IPD_Dump_Object_Name(v->Object), IPD_Const_Text(v->Exp.Const).c_str());
}

void never_called(const CG_Node* n)
{
    Plat_PrintShiftJis(out, "    Procedure [%s]の呼び出しは発生しません。\n", IPD_Name_Of_CGNode(n));
}

} // namespace

int IPD_Is_Executable_Procedure(const CG_Node* node)
{
    if (node == FW_COMMON_PART.cg_root || node->is_main) return 1;
    for (FW_Cell* e = node->caller_edges; e; e = e->next) {
        auto* edge = static_cast<CGEdge*>(e->value);
        if (!invalid(edge)) return 1;
        for (FW_Cell* s = edge->callsites; s; s = s->next)
            if (!invalid(static_cast<CGCallSite*>(s->value))) return 1;
    }
    return 0;
}

void IPD_Report_Program_Info(void)
{
    int nodes = 0, kind[9] = {}, never = 0, clones = 0;
    int sites = 0, analysed_sites = 0, args = 0, analysed_args = 0;
    int int_const_args = 0, int_args = 0, real_const_args = 0, real_args = 0, array_args = 0;
    int formals = 0, int_formals = 0, real_formals = 0, array_formals = 0;
    each_node([&](CG_Node* n) {
        ++nodes;
        if (n->type < 1 || n->type > 8) fail(__LINE__, "CGノード種別が変");
        ++kind[n->type];
        if ((n->type == OPT_PROC || n->type == NO_OPT_PROC) && !IPD_Is_Executable_Procedure(n)) ++never;
        each_clone(n, [&](const CLONEINFO*) { ++clones; });
        each_site(n->callee_edges, false, [&](CGEdge* edge, CGCallSite* site) {
            ++sites;
            const bool analysed = n->type == OPT_PROC && edge->callee &&
                                  (edge->callee->type == OPT_PROC || edge->callee->type == DUMMY_PROC);
            if (analysed) ++analysed_sites;
            if (!opt_ip_dflow_exec) return;
            const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
            for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next) {
                ++args;
                if (!analysed) continue;
                ++analysed_args;
                if (a->ArgExp.ExpKind == IPD_EXP_CONST) {
                    TypeClass c = class_of(a->ArgExp.Const);
                    if (c == INTEGER_TYPE) ++int_const_args;
                    if (c == REAL_TYPE) ++real_const_args;
                } else if (a->ArgExp.ExpKind == IPD_EXP_OBJECT && a->ArgExp.RhsObject) {
                    const IP_Object* o = a->ArgExp.RhsObject;
                    TypeClass c = class_of(o);
                    if (is_array(o))
                        ++array_args;
                    else if (c == INTEGER_TYPE)
                        ++int_args;
                    else if (c == REAL_TYPE)
                        ++real_args;
                }
            }
        });
        if (n->type == OPT_PROC && opt_ip_dflow_exec) {
            for (const IPD_Formal* p = info_of(n) ? info_of(n)->Parameters : nullptr; p; p = p->Next) {
                ++formals;
                if (!p->Object) continue;
                TypeClass c = class_of(p->Object);
                if (is_array(p->Object))
                    ++array_formals;
                else if (c == INTEGER_TYPE)
                    ++int_formals;
                else if (c == REAL_TYPE)
                    ++real_formals;
            }
        }
    });
    print_lines({
        {"<< プログラム情報 >>\n\n", 0},
        {"\n手続き情報\n", 0},
        {"CGノード総数:      %4d\n", nodes},
        {"解析対象手続き:    %4d\n", kind[OPT_PROC]},
        {"解析対象外手続き:  %4d\n", kind[NO_OPT_PROC]},
        {"ファイル外手続き:  %4d\n", kind[REF_ONLY_PROC]},
        {"ライブラリ:        %4d\n", kind[LIB_PROC]},
        {"呼び出し元ダミー:  %4d\n", kind[ANONYM_PROC]},
        {"仮手続き:          %4d\n", kind[DUMMY_PROC]},
        {"関数ポインタ:      %4d\n", kind[FUNC_POINTER]},
        {"呼び出し先ダミー:  %4d\n", kind[ANONYM_LEAF_PROC]},
        {"\n", 0},
        {"実行不能手続き:    %4d\n", never},
        {"クローン手続き:    %4d\n", clones},
        {"\n", 0},
        {"コールサイト情報\n", 0},
        {"総数:            %5d\n", sites},
        {"解析対象:        %5d\n", analysed_sites},
        {"実引数:          %5d\n", args},
        {"解析対象実引数:  %5d\n", analysed_args},
        {"整定数実引数:    %5d\n", int_const_args},
        {"整数型実引数:    %5d\n", int_args},
        {"実定数実引数:    %5d\n", real_const_args},
        {"実数型実引数:    %5d\n", real_args},
        {"配列型実引数:    %5d\n", array_args},
        {"\n", 0},
        {"仮引数情報\n", 0},
        {"総数:    %5d\n", formals},
        {"整数型:  %5d\n", int_formals},
        {"実数型:  %5d\n", real_formals},
        {"配列型:  %5d\n", array_formals},
    });
}

void IPD_Report_Reference_Info(void)
{
    Plat_PrintShiftJis(out, "\n\n<< 手続き間参照変数情報 >>\n\n");
    if (opt_ip_dflow_exec) {
        int analysed = 0, formals = 0, locals = 0, externals = 0, others = 0;
        int ints = 0, reals = 0, arrays = 0, structs = 0;
        for (const IP_Object* o = IPD_First_IP_Object(); o; o = o->Next) {
            ++analysed;
            bool external = false;
            switch (o->Key.Scope) {
            case IPD_SCOPE_UNKNOWN:
                ++others;
                external = true;
                break;
            case IPD_SCOPE_PROGRAM:
            case IPD_SCOPE_FILE: external = true; break;
            case IPD_SCOPE_PROC:
                if (o->Key.Location == IPD_LOC_REF_PARAM)
                    ++formals;
                else
                    ++locals;
                break;
            default: fail(__LINE__, "変数のスコープが変");
            }
            if (!external) continue;
            ++externals;
            TypeClass c = class_of(o);
            if (is_array(o))
                ++arrays;
            else if (c == INTEGER_TYPE)
                ++ints;
            else if (c == REAL_TYPE)
                ++reals;
            else if (o->SameStructChain && !o->Key.Parent)
                ++structs;
        }
        int args = 0, def_only = 0, kill_only = 0, use_only = 0, def_use = 0, kill_use = 0, none = 0;
        each_node([&](CG_Node* n) {
            if (n->type != OPT_PROC) return;
            each_site(n->caller_edges, true, [&](CGEdge*, CGCallSite* site) {
                const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
                for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next) {
                    ++args;
                    IPD_Formal* f = IPD_Find_Formal(n, a->No);
                    if (!f || !f->Object || !has(n, IPD_HAS_GS)) continue;
                    const bool defined = IPD_Query_Summary(f->Object, 2, n) != 0;
                    const bool killed = IPD_Query_Summary(f->Object, 6, n) != 0;
                    const bool used = IPD_Query_Summary(f->Object, opt_ip_dflow_ref_analysis < 2 ? 4 : 7, n) != 0;
                    if (killed)
                        ++(used ? kill_use : kill_only);
                    else if (defined)
                        ++(used ? def_use : def_only);
                    else if (used)
                        ++use_only;
                    else
                        ++none;
                }
            });
        });
        print_lines({
            {"手続き間変数情報(IPP):\n", 0},
            {"  解析対象変数:           %4d\n", analysed},
            {"  仮引数の数:             %4d\n", formals},
            {"  局所変数の数:           %4d\n", locals},
            {"  外部変数の数:           %4d\n", externals},
            {"  その他の変数の数:       %4d\n", others},
            {"  整数型外部変数の数:     %4d\n", ints},
            {"  実数型外部変数の数:     %4d\n", reals},
            {"  配列型外部変数の数:     %4d\n", arrays},
            {"  外部構造体・共用体の数: %4d\n", structs},
            {"\n実引数参照情報\n", 0},
            {"  解析対象実引数:  %4d\n", args},
            {"  定義のみ:        %4d\n", def_only},
            {"  キルのみ:        %4d\n", kill_only},
            {"  使用のみ:        %4d\n", use_only},
            {"  定義と使用:      %4d\n", def_use},
            {"  キルと使用:      %4d\n", kill_use},
            {"  参照なし:        %4d\n", none},
        });
    }
    const IPD_ReportTotals& t = IPD_Report_Totals;
    print_lines({
        {"\n手続き内変数情報合計(PPT):\n", 0},
        {"  解析対象変数:       %4d\n", t.Analysed},
        {"  仮引数:             %4d\n", t.Formals},
        {"  局所変数:           %4d\n", t.Locals},
        {"  外部変数:           %4d\n", t.Externals},
        {"  整数型外部変数:     %4d\n", t.IntExternals},
        {"  実数型外部変数:     %4d\n", t.RealExternals},
        {"  配列型外部変数:     %4d\n", t.ArrayExternals},
        {"  外部構造体・共用体: %4d\n", t.StructExternals},
        {"\n", 0},
        {"  手続き中で参照有り: %4d\n", t.RefInProc},
        {"  手続き中で定義有り: %4d\n", t.DefInProc},
        {"  手続き中で使用有り: %4d\n", t.UseInProc},
        {"\n", 0},
        {"  呼び出し先で参照有り: %4d\n", t.RefInCallee},
        {"  呼び出し先で定義有り: %4d\n", t.DefInCallee},
        {"  呼び出し先でキル有り: %4d\n", t.KillInCallee},
        {"  呼び出し先で使用有り: %4d\n", t.UseInCallee},
        {"  手続き出口でライブ:   %4d\n", t.LiveAtExit},
        {"\n参照点情報合計(PPT):\n", 0},
        {"  実名参照数:   %5d\n", t.TrueRefs},
        {"  別名参照数:   %5d\n", t.AliasRefs},
        {"  ダミー参照数: %5d\n", t.D + t.K + t.U + t.DU + t.KU},
        {"    定義のみ:   %5d\n", t.D},
        {"    キルのみ:   %5d\n", t.K},
        {"    使用のみ:   %5d\n", t.U},
        {"    定義と使用: %5d\n", t.DU},
        {"    キルと使用: %5d\n", t.KU},
    });
}

void IPD_Report_Constant_Info(void)
{
    int procs = 0, int_params = 0, int_const_params = 0, real_params = 0, real_const_params = 0;
    int ext_ints = 0, ext_reals = 0, returns = 0;
    int replaced_procs = 0, replaced_uses = 0, return_procs = 0, replaced_returns = 0, resolved = 0, partly = 0;
    int entry_procs = 0, useless_procs = 0, for_array = 0, for_loop = 0, for_branch = 0, useless = 0;
    int const_sites = 0, const_args = 0, const_externals = 0;
    each_node([&](CG_Node* n) {
        if (n->type != OPT_PROC) return;
        Summaries s(n);
        const DflowInfo* d = info_of(n);
        bool marked = false;
        for (const IPD_Formal* p = d ? d->Parameters : nullptr; p; p = p->Next) {
            if (!p->Object || is_array(p->Object)) continue;
            TypeClass c = class_of(p->Object);
            if (c == OTHER_TYPE) continue;
            ++(c == INTEGER_TYPE ? int_params : real_params);
            if (referenced(s.ls, s.gs, p->Object) && value_of(s.gs, p->Object)) {
                ++(c == INTEGER_TYPE ? int_const_params : real_const_params);
                marked = true;
            }
        }
        for (const IPD_Value* v = s.gs ? s.gs->ValueIn : nullptr; v; v = v->Next) {
            if (!v->Object || is_parameter(v->Object) || !referenced(s.ls, s.gs, v->Object)) continue;
            TypeClass c = class_of(v->Object);
            if (c == OTHER_TYPE) fail(__LINE__, "型が不明の定数");
            ++(c == INTEGER_TYPE ? ext_ints : ext_reals);
            marked = true;
        }
        if (s.gs && s.gs->HasUniqueReturnValue) {
            ++returns;
            marked = true;
        }
        if (marked) ++procs;
        if (d) {
            replaced_uses += d->NumOfReplacedUses;
            replaced_returns += d->NumOfReplacedReturns;
            resolved += d->NumOfResolvedShapes;
            partly += d->NumOfPartlyResolvedShapes;
            if (d->NumOfReplacedUses) ++replaced_procs;
            if (d->NumOfReplacedReturns) ++return_procs;
        }
    });
    each_node([&](CG_Node* n) {
        if (n->type != OPT_PROC) return;
        Summaries s(n);
        if (!s.gs || !s.gs->ValueIn) return;
        bool useful = false;
        for (const IPD_Value* v = s.gs->ValueIn; v; v = v->Next) {
            const IP_Object* o = v->Object;
            const bool array = in(s.gs->UsedForArray, o);
            if (!((s.ls && in(s.ls->VIUse, o) && in(s.gs->VEUse, o)) || array)) continue;
            const bool loop = in(s.gs->UsedForLoop, o), branch = in(s.gs->UsedForBranch, o);
            for_array += array;
            for_loop += loop;
            for_branch += branch;
            if (!array && !loop && !branch)
                ++useless;
            else
                useful = true;
        }
        ++entry_procs;
        if (!useful) ++useless_procs;
    });
    each_node([&](CG_Node* n) {
        if (n->type != OPT_PROC) return;
        Summaries s(n);
        each_site(n->caller_edges, true, [&](CGEdge*, CGCallSite*) {
            for (const IPD_Value* v = s.gs ? s.gs->ValueIn : nullptr; v; v = v->Next)
                ++(v->Object && is_parameter(v->Object) ? const_args : const_externals);
            if (s.gs && s.gs->ValueIn) ++const_sites;
        });
    });
    print_lines({
        {"\n\n<< 手続き間定数情報 >>\n\n", 0},
        {"手続き毎定数情報\n", 0},
        {"  定数のある手続き数:  %3d\n", procs},
        {"  整数型仮引数:        %3d\n", int_params},
        {"  整数型仮引数が定数:  %3d\n", int_const_params},
        {"  実数型仮引数:        %3d\n", real_params},
        {"  実数型仮引数が定数:  %3d\n", real_const_params},
        {"  定数となる外部整数:  %3d\n", ext_ints},
        {"  定数となる外部実数:  %3d\n", ext_reals},
        {"  定数となる戻り値数:  %3d\n", returns},
        {"\n定数の用途別情報\n", 0},
        {"  入口定数のある手続き数: %3d\n", entry_procs},
        {"    うち並列化に効果無し: %3d\n", useless_procs},
        {"  配列で使用される定数:   %3d\n", for_array},
        {"  ループで使用される定数: %3d\n", for_loop},
        {"  分岐で使用される定数:   %3d\n", for_branch},
        {"  並列化に効果のない定数: %3d\n", useless},
        {"\nコールサイト毎定数情報\n", 0},
        {"  定数のあるコールサイト数: %3d\n", const_sites},
        {"  定数となる実引数:         %3d\n", const_args},
        {"  定数となる外部変数:       %3d\n", const_externals},
        {"\n定数使用点情報\n", 0},
        {"  置換のあった手続き数:            %3d\n", replaced_procs},
        {"  置換のされた使用点の数:          %3d\n", replaced_uses},
        {"  戻り値の置換のあった手続き数:    %3d\n", return_procs},
        {"  戻り値の置換のされた使用点の数:  %3d\n", replaced_returns},
        {"  形状が全て確定した配列の数:      %3d\n", resolved},
        {"  形状が一部確定した配列の数:      %3d\n", partly},
    });
}

void IPD_Report_Cloning_Info(void)
{
    int sources = 0, minimal = 0, value_sources = 0, value_clones = 0, value_sites = 0;
    each_node([&](CG_Node* n) {
        if (n->clone_info || !n->clones) return;
        ++sources;
        bool has_value_clone = false;
        each_clone(n, [&](const CLONEINFO* c) {
            if (c->Reason == 10) ++minimal;
            if (c->Reason != 22) return;
            ++value_clones;
            has_value_clone = true;
            each_site(c->Self->caller_edges, true, [&](CGEdge*, CGCallSite*) { ++value_sites; });
        });
        if (has_value_clone) ++value_sources;
    });
    print_lines({
        {"\n\n<< クローニング情報 >>\n", 0},
        {"  クローン元手続き数:       %3d\n", sources},
        {"  最小クローン手続き数:     %3d\n", minimal},
        {"  変数値クローン元手続き数: %3d\n", value_sources},
        {"  変数値クローン手続き数:   %3d\n", value_clones},
        {"  変数値クローンＣＳ数:     %3d\n", value_sites},
    });
    if (opt_ip_dflow_report < 2) return;
    each_node([&](CG_Node* n) {
        if (n->type != OPT_PROC || n->clone_info) return;
        {
            Summaries s(n);
            Plat_PrintShiftJis(out, "\nOriginal Procedure: %s(", IPD_Name_Of_CGNode(n));
            print_parameters(n, s, false);
            print_external_constants(s);
            if (!IPD_Is_Executable_Procedure(n))
                never_called(n);
            else
                each_site(n->caller_edges, false, [](CGEdge*, CGCallSite* site) {
                    Plat_PrintShiftJis(out, "    CallSite: %s\n", IPD_Name_Of_CallSite(site));
                });
        }
        each_clone(n, [](const CLONEINFO* c) {
            CG_Node* clone = c->Self;
            if (!IPD_Is_Executable_Procedure(clone)) {
                never_called(clone);
                return;
            }
            Summaries s(clone);
            Plat_PrintShiftJis(out, "  Procedure %s(", IPD_Name_Of_CGNode(clone));
            print_parameters(clone, s, true);
            print_external_constants(s);
            each_site(clone->caller_edges, true, [](CGEdge*, CGCallSite* site) {
                Plat_PrintShiftJis(out, "    CallSite: %s\n", IPD_Name_Of_CallSite(site));
            });
        });
    });
}

void IPD_Final_Report(void)
{
    out = open_report();
    Plat_PrintShiftJis(out, "\n%s\n\n", std::string(71, '=').c_str());
    Plat_PrintShiftJis(out, "\n<<< 手続き間変数データフロー解析情報 >>>\n\n");
    if (opt_back_ipo_available) IPD_Report_Program_Info();
    IPD_Report_Reference_Info();
    if (opt_ip_dflow_exec == 1) {
        if (opt_ip_dflow_value_analysis > 0) IPD_Report_Constant_Info();
        IPD_Report_Cloning_Info();
    }
    std::fclose(out);
    out = nullptr;
}

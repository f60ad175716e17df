/*
 * The manager of the interprocedural array-region analysis: it owns the
 * region algebra's section, keeps one record per call-graph node (the
 * node's bottom-up summary that callers map onto their call sites, the
 * calling context, and the loop records of the node's structures), opens
 * the control-flow structures the phases work on, and runs the phases:
 * per procedure while each unit is compiled, then bottom-up over the call
 * graph so that callees are summarised before their callers.
 *
 * A structure made for a phase stays open, with the words its nodes carry,
 * until the propagation after it has used them.
 */
#include "IP_AFLOW/ipa_entry.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

using namespace ipa;

int32_t IPA_PPA_Scalar_Switch;
int32_t IPA_IPP_Scalar_Switch;
int32_t IPA_PPA_Region_Switch;
int32_t IPA_IPP_Region_Switch;
int32_t IPA_PPT_Switch;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_mgr", line, 1, text, nullptr); }

/* the record of one call-graph node */
struct IPA_CG_Record {
    wppool* pool;
    rgninf* bottom_up;
    rgninf* context;
    wppool* scalar_pool;
    IPA_Info* scalar_chain;
    wppool* region_pool;
    IPA_Info* region_chain;
    IPA_Info* dump_chain;
    uint32_t dump_flags;
    /* beside the nine words: open state, the structures, and which
     * summaries are complete */
    bool open;
    CFSInfo* scalar_cfs;
    CFSInfo* region_cfs;
    CFSInfo* dump_cfs;
    bool scalar_done;
    bool region_done;
};

std::unordered_map<const CG_Node*, IPA_CG_Record*>* records;
const char* const kind_names[] = {"IPA_Scalar_CFS", "IPA_Region_CFS", "IPA_PPT_CFS", "IPA_Dump_CFS",
                                  "IPA_CG",         "IPA_Scalar",     "IPA_Region"};
enum { K_SCALAR_CFS, K_REGION_CFS, K_PPT_CFS, K_DUMP_CFS, K_CG, K_SCALAR, K_REGION, K_COUNT };
int32_t kinds[K_COUNT];
MemSection* ipa_global_mem_section;
MemSection* ipa_ipp_aflow_mem;
wppool* saved_pool;
bool algebra_ready;
CG_Node* current_node;

IPA_CG_Record* record_of(const CG_Node* node)
{
    if (!records) return nullptr;
    auto it = records->find(node);
    return it == records->end() ? nullptr : it->second;
}

IPA_CG_Record* IPA_Open_CG_Node(CG_Node* node)
{
    if (!node) fail(__LINE__, "CG_Node is NULL");
    if (!records) records = new std::unordered_map<const CG_Node*, IPA_CG_Record*>;
    IPA_CG_Record* r = record_of(node);
    if (r && r->open) fail(__LINE__, "再帰呼び出しは現在未サポート");
    if (!r) {
        r = new IPA_CG_Record{};
        r->pool = ar_current_pool();
        r->bottom_up = ar_rgninf_init();
        r->context = ar_rgninf_init();
        (*records)[node] = r;
    }
    r->open = true;
    return r;
}

void IPA_Close_CG_Node(CG_Node* node)
{
    if (IPA_CG_Record* r = record_of(node)) r->open = false;
}

void banner(const char* phase, const CG_Node* node)
{
    if (!opt_ip_aflow_dump_analysis_time) return;
    std::fflush(ar_out);
    std::fprintf(stdout, "%s: %s\n", phase, node->name);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", phase, node->name);
}

void timer_start(const char* name)
{
    Hopt_Timer_Reset();
    Hopt_Timer_Start(name);
}

void timer_stop(const char* name)
{
    Hopt_Timer_Stop(name);
    if (opt_ip_aflow_dump_analysis_time) Hopt_Timer_Print(stderr);
}

void create_list_mem() { CreateMemSection(&IPA_IPD_List_Mem, "IPA_IPD_List_Mem"); }
void delete_list_mem()
{
    if (IPA_IPD_List_Mem) DeleteMemSection(IPA_IPD_List_Mem);
    IPA_IPD_List_Mem = nullptr;
}

void free_chain(IPA_Info** chain)
{
    for (IPA_Info* i = *chain; i;) {
        IPA_Info* next = i->lnext;
        ar_ipainfo_del(i);
        i = next;
    }
    *chain = nullptr;
}

bool is_open(const CFSInfo* cfs) { return cfs && !(cfs->state & 1u); }
CFS_NODE* entry_of(const CFSInfo* cfs) { return cfs->table->entry; }
/* the walks backward start at the last node of the entry's chain: the
 * virtual exit, or, when the procedure never returns and its exit was
 * deleted as unreached, the node that ends the chain */
CFS_NODE* exit_of(const CFSInfo* cfs)
{
    CFS_NODE* n = cfs->table->entry;
    while (n && n->dfn_next) n = n->dfn_next;
    return n;
}

/* closes a structure, forgetting what the passes noted on its edges */
void close_cfs(CFSInfo* cfs)
{
    if (!is_open(cfs)) return;
    IPA_Walk_CFS_Rev_Post(exit_of(cfs), [](CFS_NODE* n) { IPA_Forget_Dead_Edges(n); });
    FW_Close_CFS(cfs);
}

/* a structure of the current node made for a phase; one that is not kept
 * goes whole when it is closed, so that the next one is built anew */
CFSInfo* create_cfs(CG_Node* node, int kind, const char* title, bool kept = true)
{
    if (node != current_node) fail(__LINE__, "cg_node must be current");
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(node, kinds[kind], 0, kept ? 1 : 0);
    if (cfs && opt_ip_aflow_dump_cfs_structure) ipa_dump_cfs(cfs, title);
    return cfs;
}

/* The phase structures of a node with an open record: each is made when
 * first asked for and kept, except the post-pass one, which is made anew. */
IPA_CG_Record* opened_record(CG_Node* node)
{
    if (!node) fail(__LINE__, "CG_Node is NULL");
    IPA_CG_Record* r = record_of(node);
    if (!r || !r->open) fail(__LINE__, "IPA_Open_CG_Nodeが呼ばれていない");
    return r;
}

void IPA_Open_Scalar_CFS(CG_Node* node, CFSInfo** out)
{
    IPA_CG_Record* r = opened_record(node);
    if (!r->scalar_cfs) {
        r->scalar_pool = ar_current_pool();
        r->scalar_cfs = create_cfs(node, K_SCALAR_CFS, "Scalar_CFS");
    }
    *out = r->scalar_cfs;
}

void IPA_Open_Region_CFS(CG_Node* node, CFSInfo** out)
{
    IPA_CG_Record* r = opened_record(node);
    if (!r->region_cfs) {
        r->region_pool = ar_current_pool();
        r->region_cfs = create_cfs(node, K_REGION_CFS, "Region_CFS");
    }
    *out = r->region_cfs;
}

void IPA_Open_Dump_CFS(CG_Node* node, CFSInfo** out)
{
    IPA_CG_Record* r = opened_record(node);
    if (!r->dump_cfs) r->dump_cfs = create_cfs(node, K_DUMP_CFS, "Dump_CFS");
    *out = r->dump_cfs;
}

/* a kept one would come back with the nodes whose parts the last pass freed */
void IPA_Open_PPT_CFS(CG_Node* node, CFSInfo** out)
{
    if (!node) fail(__LINE__, "CG_Node is NULL");
    *out = create_cfs(node, K_PPT_CFS, "PPT_CFS", false);
}

/* with close 0 the structure stays open for the next phase */
void IPA_Close_Scalar_CFS(CG_Node* node, int close)
{
    IPA_CG_Record* r = record_of(node);
    if (!close || !r) return;
    close_cfs(r->scalar_cfs);
    r->scalar_cfs = nullptr;
}

void IPA_Close_Region_CFS(CG_Node* node, int close)
{
    IPA_CG_Record* r = record_of(node);
    if (!close || !r) return;
    close_cfs(r->region_cfs);
    r->region_cfs = nullptr;
}

void IPA_Close_Dump_CFS(CG_Node* node)
{
    IPA_CG_Record* r = record_of(node);
    if (!r) return;
    close_cfs(r->dump_cfs);
    r->dump_cfs = nullptr;
}

/* the part of the bottom-up record takes a new object */
template <typename T> void take_part(T** part, T* o)
{
    ar_hold(o);
    T* old = *part;
    *part = o;
    ar_release(old);
    if constexpr (std::is_same_v<T, rgnset>)
        ar_rgnset_del0ref(old);
    else
        ar_reflist_del0ref(old);
}

/* the procedures to summarise, last numbered first (callees before callers) */
template <typename F> void each_opt_proc_bottom_up(F f)
{
    if (FW_COMMON_PART.cg_modified) FW_Reset_CGNode_Traversal();
    for (CG_Node* n = FW_Number_CGNodes(0); n; n = n->num_prev)
        if (n->type == OPT_PROC) f(n);
}

template <typename F> void each_opt_proc_forward(F f)
{
    CG_Node* first = FW_Number_CGNodes(0);
    while (first && first->num_prev) first = first->num_prev;
    for (CG_Node* n = first; n; n = n->num_next)
        if (n->type == OPT_PROC) f(n);
}

/* the per-procedure phases run on the procedure being compiled */
CG_Node* procedure_being_compiled()
{
    CG_Node* node = IPD_Node_Of_Current_Function();
    if (!node) fail(__LINE__, "CG_Node is NULL");
    return node;
}

void indent(int level)
{
    for (int i = 1; i <= level; ++i) std::fputs(i % 5 == 0 ? "+ " : "| ", ar_out);
}

void dump_node_structure(CG_Node* node, int level);

bool chain_has_content(const CFS_NODE* first)
{
    for (const CFS_NODE* n = first; n; n = n->dfn_next)
        if (n->type == CFS_LOOP || n->type == CFS_CALL) return true;
    return false;
}

void dump_structure_chain(CFS_NODE* first, int level)
{
    for (CFS_NODE* n = first; n; n = n->dfn_next) {
        if (n->type == CFS_CALL) {
            if (n->callsite && n->callsite->edge && n->callsite->edge->callee)
                dump_node_structure(n->callsite->edge->callee, level);
            continue;
        }
        if (n->type != CFS_LOOP) continue;
        indent(level);
        std::fputs("DO ", ar_out);
        const auto* info = n->loop_info ? static_cast<const IPA_Info*>(n->loop_info->ipa_info) : nullptr;
        if (const biv* b = info ? info->wmainbiv : nullptr) {
            std::fprintf(ar_out, "%s = ", ar_idname(b->lvvar));
            ar_exp_print_infix(b->linit);
            std::fputs(", ", ar_out);
            ar_exp_print_infix(b->llimit);
            if (!(b->lstep && b->lstep->tcode == T_CNST && b->lstep->wcoef == 1)) {
                std::fputs(", ", ar_out);
                ar_exp_print_infix(b->lstep);
            }
        }
        std::fprintf(ar_out, "\t(LINE=%d)\n", info ? info->wline : 0);
        dump_structure_chain(n->loop_entry, level + 1);
    }
}

void dump_node_structure(CG_Node* node, int level)
{
    switch (node->type) {
    case OPT_PROC: {
        indent(level);
        std::fputs(node->name, ar_out);
        /* the dumped bit, set before the procedure's calls are followed,
         * ends a cycle of calls; the record is only read */
        IPA_CG_Record* r = record_of(node);
        if (!r) {
            r = IPA_Open_CG_Node(node);
            IPA_Close_CG_Node(node);
        }
        if (r->dump_flags & 1u) {
            if (r->dump_flags & 2u) std::fputs(" ... (Already Dumped)", ar_out);
            std::fputc('\n', ar_out);
            return;
        }
        std::fputc('\n', ar_out);
        r->dump_flags |= 1u;
        if (r->dump_cfs) {
            if (chain_has_content(entry_of(r->dump_cfs))) r->dump_flags |= 2u;
            dump_structure_chain(entry_of(r->dump_cfs), level + 1);
        }
        return;
    }
    case ANONYM_PROC:
    case DUMMY_PROC:
    case FUNC_POINTER:
        indent(level);
        std::fprintf(ar_out, "%s\n", node->name);
        for (FW_Cell* c = node->callee_edges; c; c = c->next)
            if (CGEdge* e = FW_Cell_Edge(c); e && e->callee) dump_node_structure(e->callee, level + 1);
        return;
    default: return;
    }
}

/* The constraint systems of inequality-form regions the region steps make
 * outlive the unit being compiled, whose array data-flow sections go with
 * it: the propagation and the post-pass read them.  They are made in the
 * algebra's section, which lives for the whole run. */
struct SystemsInAlgebraSection {
    bool pushed = false;
    SystemsInAlgebraSection()
    {
        if (opt_ip_aflow_use_ineqrgn && ipa_global_mem_section) {
            IPA_Push_Aflow_Sections(ipa_global_mem_section);
            pushed = true;
        }
    }
    ~SystemsInAlgebraSection()
    {
        if (pushed) IPA_Pop_Aflow_Sections();
    }
};

/* The constraint systems the bottom-up step builds live in the
 * propagation's section, deleted when the propagation ends; the callers'
 * steps and the post-pass read the records after that.  Every system a
 * record reaches that is not in the algebra's section is replaced by a
 * copy there: the region expressions are shared, so every holder then
 * sees the copy.  The originals go with their section. */
bool in_algebra_section(const void* element)
{
    return (static_cast<const MemElement*>(element) - 1)->section == ipa_global_mem_section;
}

/* every part of every record: a record chained on later may come from
 * another section than the first */
bool wholly_in_algebra_section(const ArrayRegion* system)
{
    for (const ArrayRegion* x = system; x; x = x->Next) {
        if (!in_algebra_section(x) || !in_algebra_section(x->Vars)) return false;
        for (int32_t k = 1; k <= x->Nvars; ++k)
            if (!in_algebra_section(x->Vars[k])) return false;
        for (const Region_Constraint* c : {x->EQ, x->GE})
            for (; c; c = c->Next)
                if (!in_algebra_section(c) || !in_algebra_section(c->Coef)) return false;
    }
    return true;
}

void move_systems(rgnset* s)
{
    for (ar_cell* c = s ? s->lrgnwidlist : nullptr; c; c = c->next) {
        rgnexp* e = static_cast<rgnwid*>(c->elem)->lrgnexp;
        if (!e || !(e->wflags & RGNEXP_INEQ)) continue;
        auto* system = static_cast<ArrayRegion*>(e->lconstraints);
        if (AR_Is_Sentinel(system) || wholly_in_algebra_section(system)) continue;
        e->lconstraints = Copy_Constraint_Set(system);
    }
}

void move_systems(rgninf* r)
{
    if (!r) return;
    for (rgnset* s : {r->lrkill, r->lrmod, r->lruse, r->lreuse, r->lrlive}) move_systems(s);
}

void move_systems_to_algebra_section(IPA_Info* chain, rgninf* bottom_up)
{
    IPA_Push_Aflow_Sections(ipa_global_mem_section);
    for (IPA_Info* i = chain; i; i = i->lnext)
        for (rgninf* r : {i->lrgninf1, i->lrgninfprev, i->lrgninfall}) move_systems(r);
    move_systems(bottom_up);
    IPA_Pop_Aflow_Sections();
}

/* the scalar step of one procedure, or of its structure for the dump */
void scalar_summary_walks(CFSInfo* cfs)
{
    IPA_Walk_CFS_Edges(exit_of(cfs), IPA_Summarize_Path_Scalar);
    IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Init_Node_Info);
    IPA_Walk_CFS_Rev_Post(exit_of(cfs), Summarize_Vval);
    IPA_Walk_CFS_Fwd_Post(entry_of(cfs), Summarize_Forward_Subst);
}

/* runs the phase step with the node current */
struct CurrentNode {
    CG_Node* saved_node = current_node;
    CG_Node* saved_proc = IPD_Current_Proc;
    explicit CurrentNode(CG_Node* n)
    {
        current_node = n;
        IPD_Current_Proc = n;
    }
    ~CurrentNode()
    {
        current_node = saved_node;
        IPD_Current_Proc = saved_proc;
    }
};

} // namespace

/* ---- start and end ------------------------------------------------------ */

void IPA_Init(void)
{
    if (opt_ip_aflow_rgnexp_test) ipa::ar_rgnexp_test();
    for (int k = 0; k < K_COUNT; ++k) kinds[k] = FW_Get_IPAnalyzeId(kind_names[k]);
    CreateMemSection(&ipa_global_mem_section, "ipa_global_mem_section");
    ar_set_memsection(ipa_global_mem_section);
    saved_pool = ar_pool_create();
    IPA_Forget_Calls_Through_Pointers();
    ar_init();
    algebra_ready = true;
    ar_max_rgnnum1 = opt_ip_aflow_max_rgnnum1;
    ar_max_rgnnum2 = opt_ip_aflow_max_rgnnum2;
    const int32_t on = opt_ip_aflow_exec ? 1 : 0;
    IPA_PPA_Scalar_Switch = IPA_IPP_Scalar_Switch = IPA_PPA_Region_Switch = IPA_IPP_Region_Switch = IPA_PPT_Switch = on;
}

void IPA_Close_All_Info(void)
{
    if (!records) return;
    for (auto& [node, r] : *records) {
        for (CFSInfo** cfs : {&r->scalar_cfs, &r->region_cfs, &r->dump_cfs}) {
            close_cfs(*cfs);
            *cfs = nullptr;
        }
    }
}

void IPA_Terminate(void)
{
    IPA_Close_All_Info();
    if (records) {
        for (auto& [node, r] : *records) delete r;
        delete records;
        records = nullptr;
    }
    IPA_PPT_End();
    IPA_Forget_Calls_Through_Pointers();
    IPA_Info_Chain = nullptr;
    if (algebra_ready) ar_term();
    algebra_ready = false;
    saved_pool = nullptr;
}

void IPA_FreeGlobalSection(void)
{
    if (ipa_global_mem_section) DeleteMemSection(ipa_global_mem_section);
    ipa_global_mem_section = nullptr;
}

void IPA_EndProcedure(void) { IPA_PPT_End(); }

namespace ipa {

rgninf* IPA_Callee_Summary(const CFS_NODE* call)
{
    const CGCallSite* site = call->callsite;
    const CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    const IPA_CG_Record* r = callee ? record_of(callee) : nullptr;
    if (!r) return nullptr;
    const bool regions = (static_cast<uint32_t>(ipa_pass) & 0x1A80) != 0;
    if (!r->scalar_done || (regions && !r->region_done)) return nullptr;
    return r->bottom_up;
}

} // namespace ipa

/* ---- the per-procedure steps ---------------------------------------------- */

void IPA_PPA_Scalar(void)
{
    if (opt_ip_aflow_ppa_test) IPA_PPA_PreTest();
    CG_Node* node = procedure_being_compiled();
    CurrentNode current(node);
    banner("IPA_PPA_Scalar", node);
    timer_start("IPA_PPA_Scalar");
    IPA_Setup_IPA_Object_Info_Of_All_Objects();
    IPA_Note_Calls_Through_Pointers();
    IPA_CG_Record* r = IPA_Open_CG_Node(node);
    create_list_mem();
    if (opt_ip_aflow_dump_program_structure && !r->dump_cfs) {
        CFSInfo* dump = nullptr;
        IPA_Open_Dump_CFS(node, &dump);
        if (dump) {
            IPA_Info_Chain = nullptr;
            IPA_Walk_CFS_Rev_Post(exit_of(r->dump_cfs), IPA_Init_Node_Info);
            IPA_Walk_CFS_Rev_Post(exit_of(r->dump_cfs), Summarize_Vval);
            r->dump_chain = IPA_Info_Chain;
            FW_Free_CFS(r->dump_cfs);
        }
    }
    CFSInfo* scalar = nullptr;
    IPA_Open_Scalar_CFS(node, &scalar);
    if (scalar) {
        IPA_Info_Chain = nullptr;
        scalar_summary_walks(r->scalar_cfs);
        r->scalar_chain = IPA_Info_Chain;
        IPA_Info_Chain = nullptr;
        FW_Free_CFS(r->scalar_cfs);
    }
    IPA_Close_CG_Node(node);
    delete_list_mem();
    timer_stop("IPA_PPA_Scalar");
}

void IPA_PPA_Region(void)
{
    CG_Node* node = procedure_being_compiled();
    CurrentNode current(node);
    banner("IPA_PPA_Region", node);
    timer_start("IPA_PPA_Region");
    SystemsInAlgebraSection systems;
    IPA_Setup_IPA_Object_Info_Of_All_Objects();
    IPA_Note_Calls_Through_Pointers();
    IPA_CG_Record* r = IPA_Open_CG_Node(node);
    create_list_mem();
    if (r->dump_cfs) {
        IPA_Walk_CFS_Rev_Post(exit_of(r->dump_cfs), IPA_Free_Node_Info);
        free_chain(&r->dump_chain);
        IPA_Close_Dump_CFS(node);
    }
    CFSInfo* region = nullptr;
    IPA_Open_Region_CFS(node, &region);
    if (CFSInfo* cfs = region) {
        IPA_Info_Chain = nullptr;
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Init_Node_Info);
        r->region_chain = IPA_Info_Chain;
        IPA_Walk_CFS_Edges(exit_of(cfs), IPA_Summarize_Path_Scalar);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), Summarize_Vval);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), Summarize_Forward_Subst);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Accumulate_Values);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), IPA_Accumulate_Subst);
        /* the procedure starts in the context its callers give it */
        take_part(&static_cast<rgninf*>(entry_of(cfs)->acc_rgninf)->lsubst, r->context->lsubst);
        IPA_Walk_CFS_Fwd_Pre(entry_of(cfs), IPA_Propagate_Context_Subst);
        IPA_Walk_CFS_Edges(exit_of(cfs), IPA_Summarize_Path_Region);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), Summarize_Region);
        IPA_Info_Chain = nullptr;
        FW_Free_CFS(cfs);
    }
    IPA_Close_CG_Node(node);
    delete_list_mem();
    timer_stop("IPA_PPA_Region");
}

/* ---- the propagations over the call graph ------------------------------------ */

void IPA_IPP_Scalar_For_CG_Node_Bottom_Up(CG_Node* node)
{
    CurrentNode current(node);
    banner("IPA_IPP_Scalar_For_CG_Node_Bottom_Up", node);
    timer_start("IPA_IPP_Scalar_Bottom_Up");
    IPA_CG_Record* r = IPA_Open_CG_Node(node);
    create_list_mem();
    if (CFSInfo* cfs = r->scalar_cfs) {
        if (!is_open(cfs)) fail(__LINE__, "CFS is not opened");
        IPA_Info_Chain = r->scalar_chain;
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Accumulate_Values);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), IPA_Accumulate_Subst);
        r->scalar_chain = IPA_Info_Chain;
        IPA_Info_Chain = nullptr;
        const auto* in = static_cast<rgninf*>(entry_of(cfs)->acc_rgninf);
        const auto* out = static_cast<rgninf*>(exit_of(cfs)->acc_rgninf);
        take_part(&r->bottom_up->lvmod, in->lvmod);
        take_part(&r->bottom_up->lvval, in->lvval);
        take_part(&r->bottom_up->lsubst, out->lsubst);
        r->scalar_done = true;
    }
    IPA_Close_CG_Node(node);
    delete_list_mem();
    timer_stop("IPA_IPP_Scalar_Bottom_Up");
}

void IPA_IPP_Scalar(void)
{
    if (opt_ip_aflow_dump_program_structure) IPA_Dump_Program_Structure();
    each_opt_proc_bottom_up(IPA_IPP_Scalar_For_CG_Node_Bottom_Up);
    each_opt_proc_forward([](CG_Node* n) {
        CurrentNode current(n);
        IPA_CG_Record* r = IPA_Open_CG_Node(n);
        if (r->scalar_cfs) {
            IPA_Walk_CFS_Rev_Post(exit_of(r->scalar_cfs), IPA_Free_Node_Info);
            free_chain(&r->scalar_chain);
            IPA_Close_Scalar_CFS(n, 1);
        }
        IPA_Close_CG_Node(n);
    });
}

void IPA_IPP_Region_For_CG_Node_Bottom_Up(CG_Node* node)
{
    CurrentNode current(node);
    banner("IPA_IPP_Region_For_CG_Node_Bottom_Up", node);
    timer_start("IPA_IPP_Region_Bottom_Up");
    IPA_CG_Record* r = IPA_Open_CG_Node(node);
    create_list_mem();
    if (CFSInfo* cfs = r->region_cfs) {
        if (!is_open(cfs)) fail(__LINE__, "CFS is not opened");
        IPA_Info_Chain = r->region_chain;
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Accumulate_Regions);
        const auto* in = static_cast<rgninf*>(entry_of(cfs)->acc_rgninf);
        take_part(&r->bottom_up->lrkill, in->lrkill);
        take_part(&r->bottom_up->lrmod, in->lrmod);
        take_part(&r->bottom_up->lruse, in->lruse);
        take_part(&r->bottom_up->lreuse, in->lreuse);
        r->region_done = true;
        if (opt_ip_aflow_dump_ipa_info) {
            std::fprintf(ar_out, "\n\n@@@ bottom_up_rgninf: %s\n", node->name);
            ar_rgninf_print(r->bottom_up);
        }
        move_systems_to_algebra_section(IPA_Info_Chain, r->bottom_up);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Free_Node_Info);
        free_chain(&IPA_Info_Chain);
        r->region_chain = nullptr;
    }
    IPA_Close_CG_Node(node);
    delete_list_mem();
    timer_stop("IPA_IPP_Region_Bottom_Up");
}

void IPA_IPP_Region(void)
{
    CreateMemSection(&ipa_ipp_aflow_mem, "ipa_ipp_aflow_mem");
    IPA_Push_Aflow_Sections(ipa_ipp_aflow_mem);
    Aflow_IPA_Open();
    each_opt_proc_bottom_up(IPA_IPP_Region_For_CG_Node_Bottom_Up);
    each_opt_proc_forward([](CG_Node* n) {
        IPA_Close_Region_CFS(n, 1);
    });
    Aflow_IPA_Close();
    IPA_Pop_Aflow_Sections();
    DeleteMemSection(ipa_ipp_aflow_mem);
    ipa_ipp_aflow_mem = nullptr;
}

/* ---- the post-pass of the parallelizer ------------------------------------------ */

namespace {

/* what IPA_PPT leaves for the queries until IPA_PPT_End */
struct PostPass {
    bool active = false;
    CG_Node* node = nullptr;
    CFSInfo* cfs = nullptr;
    MemSection* section = nullptr;
} post_pass;

/* the post-pass structure is the current one while the pass runs */
void IPA_Close_PPT_CFS() { close_cfs(post_pass.cfs); }

/* a copy of a procedure (flag 0x10 of its first flag word) is not
 * summarised on its own */
bool post_pass_skipped()
{
    return !IPA_PPT_Switch || !algebra_ready || !current_function || (current_function->Flags1 & FR1_IS_COPY);
}

/* In the parallelizer's own passes the data flow leaves the current
 * function's Objects without their interprocedural records, and the records
 * may still name the Objects of the function before: for the post-pass's
 * walks both are linked as the data flow links them when it applies the
 * propagated facts, and the Objects let go again afterwards, so that the
 * parallelizer's data flow sees them as it made them. */
std::vector<Object*> linked_for_post_pass;

void link_objects_for_post_pass()
{
    bool linked = false;
    for (Object* o = Dflow_FirstObject(); o && !linked; o = o->Next) linked = o->IP_Object != nullptr;
    if (linked) return;
    for (IP_Object* ip = IPD_First_IP_Object(); ip; ip = ip->Next) ip->DflowObject = nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!IPD_Is_IP_Object_Candidate(o)) continue;
        IP_Object* ip = IPD_Get_IP_Object(o, 0);
        if (!ip) continue;
        o->IP_Object = ip;
        ip->DflowObject = o;
        linked_for_post_pass.push_back(o);
    }
}

void unlink_objects_after_post_pass()
{
    for (Object* o : linked_for_post_pass) o->IP_Object = nullptr;
    linked_for_post_pass.clear();
}

/* the live regions at the procedure's exit: what outlives the call */
void set_exit_live(CFS_NODE* exit)
{
    if (exit->type != CFS_VIRTUAL_EXIT && exit->type != CFS_LOOP_VIRTUAL_EXIT)
        fail(__LINE__, "先頭ノードが仮想出口でない");
    take_part(&static_cast<rgninf*>(exit->acc_rgninf)->lrlive, IPA_Get_Array_Objects_Rgnset());
}

} // namespace

void IPA_PPT(void)
{
    if (post_pass_skipped()) return;
    /* a post-pass left open (the parallelizer did not end the last one)
     * goes first: its records would answer for the wrong procedure */
    if (post_pass.active) IPA_PPT_End();
    CG_Node* node = procedure_being_compiled();
    CurrentNode current(node);
    banner("IPA_PPT", node);
    timer_start("IPA_PPT");
    CreateMemSection(&post_pass.section, "ipa_PPT_Aflow_Mem");
    IPA_Push_Aflow_Sections(post_pass.section);
    link_objects_for_post_pass();
    IPA_Setup_IPA_Object_Info_Of_All_Objects();
    IPA_Note_Calls_Through_Pointers();
    IPA_CG_Record* r = IPA_Open_CG_Node(node);
    post_pass.active = true;
    post_pass.node = node;
    create_list_mem();
    IPA_Open_PPT_CFS(node, &post_pass.cfs);
    IPA_Info_Chain = nullptr;
    if (CFSInfo* cfs = post_pass.cfs) {
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Init_Node_Info);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), Summarize_Vval);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), Summarize_Forward_Subst);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Accumulate_Values);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), IPA_Accumulate_Subst);
        take_part(&static_cast<rgninf*>(entry_of(cfs)->acc_rgninf)->lsubst, r->context->lsubst);
        IPA_Walk_CFS_Fwd_Pre(entry_of(cfs), IPA_Propagate_Context_Subst);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), Summarize_Region);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Accumulate_Regions);
        IPA_Walk_CFS_Fwd_Post(entry_of(cfs), IPA_Clear_Live_Of_Endless_Loops);
        /* a function's static array is live at its end where the next
         * call reads it before writing */
        IPA_Set_Entry_Reuse(static_cast<rgninf*>(entry_of(cfs)->acc_rgninf)->lreuse);
        set_exit_live(exit_of(cfs));
        IPA_Set_Entry_Reuse(nullptr);
        IPA_Walk_CFS_Rev_Pre(exit_of(cfs), IPA_Accumulate_Live);
        IPA_Walk_CFS_Rev_Post(exit_of(cfs), IPA_Free_Node_Info);
        FW_Free_CFS(cfs);
    }
    IPA_Release_Query_Regions();
    IPA_Pop_Aflow_Sections();
    unlink_objects_after_post_pass();
    /* the queries build their systems and descriptors in the post-pass's
     * section, which lives until the parallelizer ends the procedure */
    IPA_Set_Query_Section(post_pass.section);
    timer_stop("IPA_PPT");
    if (opt_ip_aflow_dump_ipa_info) IPA_Dump_All_IPA_Info();
}

void IPA_PPT_End(void)
{
    if (!post_pass.active) return;
    IPA_Release_Query_Regions();
    IPA_Set_Query_Section(nullptr);
    free_chain(&IPA_Info_Chain);
    IPA_Close_PPT_CFS();
    IPA_Close_CG_Node(post_pass.node);
    delete_list_mem();
    if (post_pass.section) DeleteMemSection(post_pass.section);
    post_pass = PostPass{};
}

void IPA_Dump_All_IPA_Info(void)
{
    std::fprintf(ar_out, "\n@@@ ALL IPA Info of CG_Node %s\n", current_node ? current_node->name
                                                          : post_pass.node ? post_pass.node->name : "");
    for (IPA_Info* i = IPA_Info_Chain; i; i = i->lnext) {
        IPA_Info_print(i);
        rgninf* one = i->lrgninf1;
        rgninf* prev = i->lrgninfprev;
        if (!one || !prev) continue;
        rgnset* carry = ar_mults(one->lruse, prev->lrmod);
        ar_hold(carry);
        rgnset* true_carry = ar_mults(one->lreuse, prev->lrmod);
        ar_hold(true_carry);
        rgnset* priv = ar_diffs(carry, true_carry);
        ar_hold(priv);
        const std::string rule(61, '#');
        std::fprintf(ar_out, "%s\n## CARRY REGIONS AND PRIVATE REGIONS (LINE=%d)\n%s\n", rule.c_str(), i->wline,
                     rule.c_str());
        std::fputs("## CARRY REGIONS:\n", ar_out);
        ar_rgnset_print(carry);
        std::fputs("## TRUE CARRY REGIONS:\n", ar_out);
        ar_rgnset_print(true_carry);
        std::fputs("## PRIVATE REGIONS:\n", ar_out);
        ar_rgnset_print(priv);
        for (rgnset* s : {carry, true_carry, priv}) {
            ar_release(s);
            ar_rgnset_del0ref(s);
        }
    }
}

void IPA_Dump_Program_Structure(void)
{
    if (FW_COMMON_PART.cg_modified) FW_Reset_CGNode_Traversal();
    each_opt_proc_forward([](CG_Node* n) {
        IPA_CG_Record* r = IPA_Open_CG_Node(n);
        r->dump_flags &= ~1u;
        IPA_Close_CG_Node(n);
    });
    std::fputs("\n\n@@@@@@@@@@@@@@@@@@@@@@@@@@\n@ PROGRAM STRUCTURE DUMP @\n@@@@@@@@@@@@@@@@@@@@@@@@@@\n", ar_out);
    CG_Node* root = FW_COMMON_PART.main_node ? FW_COMMON_PART.main_node : FW_Get_CGRoot();
    if (root) dump_node_structure(root, 0);
    std::fputs("\n\n", ar_out);
}

/*
 * The call-graph records of the interprocedural data flow and the local and
 * global summaries: creation, counted opens and closes, the release
 * callbacks, and the writers and readers of their streams.
 */
#include "IP_DFLOW/ipd_summary.h"

#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_file_io.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IL_Tree/node_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

// Keeps the records that the data flow hangs on call-graph nodes, edges and call sites, and the
// local and global summary of each procedure. The records have to be set up first, because
// summaries, component numbering and queries reach their data through DflowInfo. A summary is
// created once and then used between an open and a close, while the framework is given callbacks
// to write, read and forget it. The queries open the summaries they need, test an object against
// their sets and close them again. Writer and reader of a summary share one field order.
int32_t& IPD_Current_Pass = ipa_pass;
// The largest section size met at a last close; stays 0 unless opt_ip_dflow_memory is above 0.
int32_t IPD_MaxLS_Size;
int32_t IPD_MaxGS_Size;

namespace {

[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

// Passed to LogicalError as the file name. The line number that goes with it is a line of this
// file, whichever of the three names is shown.
constexpr const char* kCG = "IP_DFLOW/ipd_cg_mgr";
constexpr const char* kLS = "IP_DFLOW/ipd_ls_mgr";
constexpr const char* kGS = "IP_DFLOW/ipd_gs_mgr";

// Heads of chains linked through Next. New records go in front, so a chain runs from the newest to
// the oldest.
DflowInfo* all_node_infos;
IPD_EdgeInfo* all_edge_infos;
IPD_CallSiteInfo* all_site_infos;
// Scratch space for one read of a summary, created at the first read and flushed at the end of
// each. Nothing that must outlive the read may be put there.
MemSection* lsf_Work_Mem;
MemSection* gsf_Work_Mem;
IPD_Stack* scc_stack;
int32_t scc_counter;
int32_t dfn_counter;

// Creates the section at first use, so a record can be made without a set-up call before it.
MemSection* cg_section()
{
    if (!IPD_MemCG) CreateMemSection(&IPD_MemCG, "&IPD_MemCG");
    return IPD_MemCG;
}

// No constructor runs, so T has to be valid as all zero bytes. The records are not freed one by
// one; they last as long as the section.
template <typename T>
T* zeroed()
{
    return static_cast<T*>(AllocSectionMemZero(cg_section(), static_cast<int32_t>(sizeof(T))));
}


CG_Node* callee_of(const FW_Cell* edge_cell) { return static_cast<CGEdge*>(edge_cell->value)->callee; }

// Tarjan's algorithm for strongly connected components, recursive along the callee edges; n must
// have a record. If main calls f, f calls g and g calls f, NPre is 1, 2 and 3. The edge back to f
// lowers g's LowLink to 2, so f and g are popped together as component 1 and main becomes
// component 2. A component thus gets its number after those it calls into.
void visit(CG_Node* n)
{
    DflowInfo* d = IPD_Dflow_Info(n);
    d->NPre = d->LowLink = ++dfn_counter;
    IPD_Stack_Push(scc_stack, reinterpret_cast<uintptr_t>(n));
    d->InStack = 1;
    for (FW_Cell* e = n->callee_edges; e; e = e->next) {
        CG_Node* c = callee_of(e);
        DflowInfo* cd = c ? IPD_Dflow_Info(c) : nullptr;
        if (!cd) continue;
        if (cd->NPre == 0) {
            visit(c);
            if (cd->LowLink < d->LowLink) d->LowLink = cd->LowLink;
        } else if (cd->InStack == 1 && cd->NPre < d->NPre && cd->NPre < d->LowLink) {
            // Only a callee still on the stack can share the component. One that was popped
            // belongs to a finished component and must not lower LowLink.
            d->LowLink = cd->NPre;
        }
    }
    // An unchanged LowLink means that n was the first member reached, so the stack down to and
    // including n is one whole component.
    if (d->NPre == d->LowLink) {
        ++scc_counter;
        for (;;) {
            auto* m = reinterpret_cast<CG_Node*>(IPD_Stack_Pop(scc_stack));
            DflowInfo* md = IPD_Dflow_Info(m);
            md->InStack = 0;
            md->SCC_No = scc_counter;
            if (m == n) break;
        }
    }
}

DflowInfo* info_of_item(IPAnalyzeInfo* item, const char* file)
{
    DflowInfo* d = IPD_Dflow_Info(item->node);
    if (!d) fail(file, __LINE__, "DflowInfoがない");
    return d;
}

// Puts one marker before the lists and one after them, with no label of its own between them. The
// reader must therefore name its lists in the same order, or sets change places.
void write_refs(IPAnalyzeInfo* item, std::initializer_list<const IPD_List*> lists)
{
    IPD_Put_U8(item, IPD_MAGIC_REF);
    for (const IPD_List* l : lists) IPD_Write_Object_List(item, l);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
}

void read_refs(IPAnalyzeInfo* item, const IPD_BlockMap* map, std::initializer_list<IPD_List*> lists, const char* file)
{
    if (IPD_Get_U8(item) != IPD_MAGIC_REF) fail(file, __LINE__, "bad magic number(IPD_MAGIC_REF)");
    for (IPD_List* l : lists) IPD_Read_Object_List(item, l, map);
    if (IPD_Get_U8(item) != IPD_MAGIC_END_MARKER) fail(file, __LINE__, "bad magic number(IPD_MAGIC_END_MARKER)");
}

// Sizes are gathered only when memory reporting is on, and only the largest is kept.
void note_size(MemSection* s, int32_t* max)
{
    if (opt_ip_dflow_memory > 0 && s) {
        int32_t n = GetMemSectionSize(s);
        if (n > *max) *max = n;
    }
}

// Option 1 picks OPT_PROC nodes, option 2 picks every node and other values pick none.
bool dump_chosen(int option, const CG_Node* node) { return (option == 1 && node->type == OPT_PROC) || option == 2; }

} // namespace

MemSection* IPD_MemCG;

// Makes the item's procedure and unit current for as long as the object lives. The old values are
// saved in the initialiser list, before the body overwrites them, and the destructor puts them
// back, so callbacks can nest. The unit is the record's File if it has one, else the node's cif.
IPD_SummaryContext::IPD_SummaryContext(IPAnalyzeInfo* item) : proc(IPD_Current_Proc), unit(IPD_Current_Unit)
{
    IPD_Current_Proc = item->node;
    DflowInfo* d = IPD_Dflow_Info(item->node);
    IPD_Current_Unit = d && d->File ? d->File : item->node->cif;
}

IPD_SummaryContext::~IPD_SummaryContext()
{
    IPD_Current_Proc = proc;
    IPD_Current_Unit = unit;
}

// Goes back along num_prev to the start, so that a loop over num_next from the result meets the
// whole chain.
CG_Node* IPD_First_Numbered_Node(void)
{
    CG_Node* first = FW_Number_CGNodes(1);
    while (first && first->num_prev) first = first->num_prev;
    return first;
}

// Gives null both for a null node and for a node without a record, so callers need a single test.
DflowInfo* IPD_Dflow_Info(const CG_Node* node) { return node ? static_cast<DflowInfo*>(node->DflowInfo) : nullptr; }

DflowInfo* IPD_New_Node_Info(void)
{
    auto* d = zeroed<DflowInfo>();
    d->Next = all_node_infos;
    all_node_infos = d;
    return d;
}

IPD_EdgeInfo* IPD_New_Edge_Info(void)
{
    auto* e = zeroed<IPD_EdgeInfo>();
    e->Next = all_edge_infos;
    all_edge_infos = e;
    return e;
}

IPD_CallSiteInfo* IPD_New_CallSite_Info(void)
{
    auto* c = zeroed<IPD_CallSiteInfo>();
    c->Next = all_site_infos;
    all_site_infos = c;
    return c;
}

// Number -1 marks a formal not yet numbered; the zero from the allocation would make
// IPD_Find_Formal take it for argument 0.
IPD_Formal* IPD_New_Formal(void)
{
    auto* f = zeroed<IPD_Formal>();
    f->No = -1;
    return f;
}

IPD_Actual* IPD_New_Actual(void)
{
    auto* a = zeroed<IPD_Actual>();
    a->No = -1;
    return a;
}

// Starts the three chains afresh and gives every node, callee edge and call site a new record,
// replacing links that were there. Does nothing when the data flow is switched off.
void IPD_Setup_CG_Info(void)
{
    if (!opt_ip_dflow_exec) return;
    all_node_infos = nullptr;
    all_edge_infos = nullptr;
    all_site_infos = nullptr;
    // All nodes get their records before the edges are walked, because the second loop writes into
    // the callee's record, and that node may come later in the chain.
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) n->DflowInfo = IPD_New_Node_Info();
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) {
        for (FW_Cell* e = n->callee_edges; e; e = e->next) {
            auto* edge = static_cast<CGEdge*>(e->value);
            auto* info = IPD_New_Edge_Info();
            edge->DflowInfo = info;
            if (edge->caller && edge->caller->type == DUMMY_PROC) {
                info->Flags |= 1u << 4;
                if (DflowInfo* cd = IPD_Dflow_Info(edge->callee)) cd->Flags |= 1u << 6;
            }
            for (FW_Cell* s = edge->callsites; s; s = s->next) {
                ++IPD_Dflow_Info(n)->NumOfCallSites;
                static_cast<CGCallSite*>(s->value)->DflowInfo = IPD_New_CallSite_Info();
            }
        }
    }
}

namespace {

/* Records for the node and for its edges both ways and their call sites,
 * where they have none yet; each new site is counted with the procedure
 * `counted_with` names for its edge (none: not counted). */
template <class CountedWith>
void attach_missing_records(CG_Node* n, CountedWith counted_with)
{
    if (!n->DflowInfo) n->DflowInfo = IPD_New_Node_Info();
    // An edge or site met a second time, say through the other list, already has its record and is
    // neither replaced nor counted again.
    for (FW_Cell* list : {n->callee_edges, n->caller_edges})
        for (FW_Cell* e = list; e; e = e->next) {
            auto* edge = static_cast<CGEdge*>(e->value);
            if (!edge->DflowInfo) edge->DflowInfo = IPD_New_Edge_Info();
            for (FW_Cell* c = edge->callsites; c; c = c->next) {
                auto* site = static_cast<CGCallSite*>(c->value);
                if (site->DflowInfo) continue;
                site->DflowInfo = IPD_New_CallSite_Info();
                if (DflowInfo* owner = counted_with(edge)) ++owner->NumOfCallSites;
            }
        }
}

} // namespace

void IPD_Setup_CG_Info_Of_Node(CG_Node* node)
{
    attach_missing_records(node, [node](const CGEdge*) { return IPD_Dflow_Info(node); });
}

void IPD_Attach_DflowInfo(CG_Node* node)
{
    /* a site counts with the procedure it is in */
    for (CG_Node* n = node; n; n = n->next_entry)
        attach_missing_records(n, [](const CGEdge* edge) { return edge->caller ? IPD_Dflow_Info(edge->caller) : nullptr; });
}

// Adds a call site found after set-up. A second call for the same site returns at once, so it is
// counted only once; a site without an edge, or whose caller has no record, is left without a
// record.
void IPD_Register_Dynamic_CallSite(CGCallSite* site)
{
    if (!site || site->DflowInfo || !site->edge) return;
    DflowInfo* d = IPD_Dflow_Info(site->edge->caller);
    if (!d) return;
    if (!site->edge->DflowInfo) site->edge->DflowInfo = IPD_New_Edge_Info();
    site->DflowInfo = IPD_New_CallSite_Info();
    ++d->NumOfCallSites;
}

// Renews what is known of one call: a new site record, filled by summarize_Call, and then new
// dummy references. Operand 3 of the call must be a reference node with a reference point,
// otherwise the run stops.
void IPD_Resummarize_CallSite(CGCallSite* site)
{
    ILNode* call = site ? site->Mil : nullptr;
    ILNode* table = call ? IL_Op(call, 3) : nullptr;
    if (!table || !Dflow_IsRefNode(table) || !RP(table)) fail(kCG, __LINE__, "手続き呼び出しダミーの参照テーブルがない");
    // A fresh zeroed record, so nothing of the earlier summary of this site remains.
    // NumOfCallSites is not raised, as the site is replaced and not added.
    site->DflowInfo = IPD_New_CallSite_Info();
    summarize_Call(call, site);
    /* the dummy references hanging at the table go, the table stays */
    while (ILNode* d = RP(table)->AliasChain) {
        IL_FreeNode(d);
        if (RP(table)->AliasChain == d) /* a dummy that would not leave: cut it off */
            RP(table)->AliasChain = RP(d) ? RP(d)->AliasChain : nullptr;
    }
    // Comes after the loop, so that the old dummies are gone from the table before this call works
    // on it.
    IPD_Ref_PPT_For_Call(call);
}

void IPD_Setup_CG_Info_Of_Clones(CG_Node* node)
{
    /* the framework makes no clones, so the node is the whole chain */
    IPD_Setup_CG_Info_Of_Node(node);
}

namespace {

// Lists hold object addresses as integers, so membership means the same object, not an equal key.
bool referenced(const IPD_GS* gs, const IP_Object* o)
{
    const auto key = reinterpret_cast<uintptr_t>(o);
    return IPD_List_Member(gs->VMod, key) || IPD_List_Member(gs->VUse, key);
}

// The range is half open: with offset 0 and size 8, position 7 is inside and 8 is not. Comparing
// the difference means that offset + size, which could overflow, is never formed.
bool within(int32_t at, int32_t offset, int32_t size) { return at >= offset && at - offset < size; }

} // namespace

// Tells whether o and either its parent or an overlapping member of the same structure are both in
// VMod or VUse of the current procedure. The answer is 0 if o itself is in neither set or has size
// 0. The current procedure must have a global summary.
int IPD_Is_Referenced_Member(IP_Object* o)
{
    CG_Node* node = IPD_Current_Proc;
    IPD_GS* gs = IPD_Open_GS(node);
    int result = 0;
    if (referenced(gs, o) && o->Key.Size != 0) {
        if (o->Key.Parent && referenced(gs, o->Key.Parent)) result = 1;
        for (const IP_Object* m = o->SameStructChain; m && !result; m = m->SameStructChain) {
            if (m == o || m->Key.Size == 0 || !referenced(gs, m)) continue;
            // Testing both directions finds a member that encloses the other. For o at 4 with size
            // 4 and m at 0 with size 8, m does not start inside o, but o starts inside m. With m
            // at 8 neither test holds.
            if (m->Key.Offset == o->Key.Offset || within(m->Key.Offset, o->Key.Offset, o->Key.Size) ||
                within(o->Key.Offset, m->Key.Offset, m->Key.Size))
                result = 1;
        }
    }
    IPD_Close_GS(node);
    return result;
}

// Stops the run for a null node or one that is not OPT_PROC. A number without a formal is an
// expected case and gives null, with a warning if tracing is on, so callers have to test the
// result.
IPD_Formal* IPD_Find_Formal(CG_Node* node, int32_t number)
{
    if (!node || node->type != OPT_PROC) fail(kCG, __LINE__, "手続き間解析対象外手続きは仮引数情報を持たない");
    DflowInfo* d = IPD_Dflow_Info(node);
    for (IPD_Formal* f = d ? d->Parameters : nullptr; f; f = f->Next)
        if (f->No == number) return f;
    if (opt_ip_dflow_trace == 1 && IPD_Trace_File)
        std::fprintf(IPD_Trace_File, "warning: unmatched argument at call to [%s]\n", node->name ? node->name : "");
    return nullptr;
}

// Unlike IPD_Find_Formal this accepts a null site or one without a record and gives null for it.
IPD_Actual* IPD_Find_Actual(CGCallSite* site, int32_t number)
{
    auto* info = site ? static_cast<IPD_CallSiteInfo*>(site->DflowInfo) : nullptr;
    for (IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next)
        if (a->No == number) return a;
    return nullptr;
}

// Numbers the components of the call graph from 1. Nodes without a record are passed over, both
// here and as callees in visit.
void IPD_Compute_SCC(void)
{
    dfn_counter = 0;
    scc_counter = 0;
    /* a stack of its own each time: the pooled stacks end with the
     * interprocedural run, so none is kept from one run to the next */
    scc_stack = IPD_Stack_Create();
    // NPre 0 means not yet visited, so values of an earlier run must be cleared on all nodes
    // before the first visit; a leftover number would make a node be skipped.
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        if (DflowInfo* d = IPD_Dflow_Info(n)) d->NPre = d->LowLink = d->SCC_No = d->InStack = 0;
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) {
        DflowInfo* d = IPD_Dflow_Info(n);
        if (d && d->NPre == 0) visit(n);
    }
    if (scc_stack->count != 0) fail(kCG, __LINE__, "スタックが空でない");
    IPD_Stack_Free(scc_stack);
    scc_stack = nullptr;
}

void IPD_Clear_Visit_Marks(void)
{
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next)
        if (DflowInfo* d = IPD_Dflow_Info(n)) d->Marks &= ~IPD_MARK_VISITED;
}

/* ---- summaries ---- */

IPD_LS* IPD_New_LS_Record(void) { return zeroed<IPD_LS>(); }
IPD_GS* IPD_New_GS_Record(void) { return zeroed<IPD_GS>(); }

namespace {

// The lists live in the section of the framework's item, while the IPD_LS record itself comes from
// IPD_MemCG. The two therefore need not last equally long.
void make_ls_lists(IPD_LS* ls, MemSection* s)
{
    ls->Visible = IPD_New_List(s);
    ls->VIMod = IPD_New_List(s);
    ls->VIUse = IPD_New_List(s);
    ls->UsedForArray = IPD_New_List(s);
    ls->UsedForLoop = IPD_New_List(s);
    ls->UsedForBranch = IPD_New_List(s);
}

void make_gs_lists(IPD_GS* gs, MemSection* s)
{
    for (IPD_List** l : {&gs->Affect, &gs->VMod, &gs->VKill, &gs->VUse, &gs->VEUse, &gs->VLiveOut, &gs->UsedForArray,
                         &gs->UsedForLoop, &gs->UsedForBranch})
        *l = IPD_New_List(s);
}

// Create and open of the same summary have to use the same name, or they would ask the framework
// for different kinds of information.
int32_t kind_of(const char* name) { return FW_Get_IPAnalyzeId(name); }

} // namespace

// Creates the summary with its lists empty and leaves it open with count 1, so the creator owes
// one IPD_Close_LS. A second creation for the same node stops the run.
void IPD_Create_LS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d) fail(kLS, __LINE__, "DflowInfoがない");
    if (d->SummaryFlags & IPD_HAS_LS) fail(kLS, __LINE__, "ローカルサマリを既に持っている");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind_of("IPD_PPA"), IPA_WRITE, IPD_Write_LS, IPD_Read_LS, IPD_Forget_LS);
    d->LS_InfoID = item;
    d->MemForLS = item->memsection;
    // The flag is written into the stream, and IPD_Read_LS compares it with the value still held
    // in the record.
    if (dump_chosen(opt_ip_dflow_ls_dump, node)) d->DumpLS = 1;
    d->LocalSummary = IPD_New_LS_Record();
    d->SummaryFlags |= IPD_HAS_LS;
    d->LS_OpenCount = 1;
    make_ls_lists(d->LocalSummary, d->MemForLS);
}

// Works as IPD_Create_LS does, but is allowed in the IPP pass alone; here too the creator owes one
// close.
void IPD_Create_GS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d) fail(kGS, __LINE__, "DflowInfoがない");
    if (d->SummaryFlags & IPD_HAS_GS) fail(kGS, __LINE__, "グローバルサマリを既に持っている");
    if (IPD_Current_Pass != IPD_PASS_IPP) fail(kGS, __LINE__, "パスが不正");
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind_of("IPD_IPP"), IPA_WRITE, IPD_Write_GS, IPD_Read_GS, IPD_Forget_GS);
    d->GS_InfoID = item;
    d->MemForGS = item->memsection;
    d->DumpGS = dump_chosen(opt_ip_dflow_gs_dump, node) ? 1 : 0;
    d->GlobalSummary = IPD_New_GS_Record();
    d->SummaryFlags |= IPD_HAS_GS;
    d->GS_OpenCount = 1;
    make_gs_lists(d->GlobalSummary, d->MemForGS);
}

// Opens are counted: while the summary is open, a further open returns the same record, and each
// open needs its own close. Only an open at count 0 goes to the framework.
IPD_LS* IPD_Open_LS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_LS)) fail(kLS, __LINE__, "ローカルサマリがない");
    if (d->LS_OpenCount > 0) {
        ++d->LS_OpenCount;
        return d->LocalSummary;
    }
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind_of("IPD_PPA"), IPA_READ, IPD_Write_LS, IPD_Read_LS, IPD_Forget_LS);
    // IPD_Read_LS also sets the count to 1. Assigning it here gives 1 whether or not the callback
    // ran, where an increment could give 2.
    d->LS_OpenCount = 1;
    d->LS_InfoID = item;
    d->MemForLS = item->memsection;
    return d->LocalSummary;
}

IPD_GS* IPD_Open_GS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_GS)) fail(kGS, __LINE__, "グローバルサマリがない");
    // Global summaries may not be touched in the PPA pass; IPD_Close_GS makes the same test.
    if (IPD_Current_Pass == IPD_PASS_PPA) fail(kGS, __LINE__, "パスが不正");
    if (d->GS_OpenCount > 0) {
        ++d->GS_OpenCount;
        return d->GlobalSummary;
    }
    // Opened for update, whereas a local summary is reopened for reading only.
    IPAnalyzeInfo* item = FW_Open_IPAnalyzeInfo(node, kind_of("IPD_IPP"), IPA_UPDATE, IPD_Write_GS, IPD_Read_GS, IPD_Forget_GS);
    d->GS_OpenCount = 1;
    d->GS_InfoID = item;
    d->MemForGS = item->memsection;
    return d->GlobalSummary;
}

// Only the close that brings the count to 0 reaches the framework; earlier ones just undo a nested
// open. A close without an open stops the run.
void IPD_Close_LS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || d->LS_OpenCount <= 0) fail(kLS, __LINE__, "ローカルサマリが開いていない");
    if (--d->LS_OpenCount > 0) return;
    // The size has to be taken while the section is still there, before the item is handed back.
    note_size(d->MemForLS, &IPD_MaxLS_Size);
    if (opt_ip_dflow_always_create_file)
        FW_Flush_IPAnalyzeInfo(d->LS_InfoID);
    else
        FW_Close_IPAnalyzeInfo(d->LS_InfoID);
    d->LS_InfoID = nullptr;
    d->MemForLS = nullptr;
}

void IPD_Close_GS(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || d->GS_OpenCount <= 0) fail(kGS, __LINE__, "グローバルサマリが開いていない");
    if (IPD_Current_Pass == IPD_PASS_PPA) fail(kGS, __LINE__, "パスが不正");
    if (--d->GS_OpenCount > 0) return;
    note_size(d->MemForGS, &IPD_MaxGS_Size);
    if (opt_ip_dflow_always_create_file)
        FW_Flush_IPAnalyzeInfo(d->GS_InfoID);
    else
        FW_Close_IPAnalyzeInfo(d->GS_InfoID);
    d->GS_InfoID = nullptr;
    d->MemForGS = nullptr;
}

void IPD_Forget_LS(IPAnalyzeInfo* item)
{
    DflowInfo* d = IPD_Dflow_Info(item->node);
    if (d && d->LS_OpenCount != 0) {
        d->LocalSummary = nullptr;
        d->LS_OpenCount = 0;
    }
}

void IPD_Forget_GS(IPAnalyzeInfo* item)
{
    DflowInfo* d = IPD_Dflow_Info(item->node);
    if (d && d->GS_OpenCount != 0) {
        d->GlobalSummary = nullptr;
        d->GS_OpenCount = 0;
    }
}

// Called by the framework with the item to fill. The order of the calls is the format: IPD_Read_LS
// has to take the fields in the same order, and a change here needs the same change there.
void IPD_Write_LS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    IPD_Init_File_IO();
    DflowInfo* d = info_of_item(item, kLS);
    IPD_LS* ls = d->LocalSummary;
    if (!ls) fail(kLS, __LINE__, "ローカルサマリがない");
    IPD_Put_U8(item, IPD_MAGIC_LS);
    IPD_Put_I32(item, d->DumpLS ? 1 : 0);
    // The object block goes first because the reader builds its map from it and needs that map for
    // every later object reference.
    IPD_Write_Object_Block(item, ls->Visible);
    IPD_Write_Alias_Block(item, ls->StaticAlias);
    write_refs(item, {ls->VIMod, ls->VIUse});
    IPD_Put_U8(item, IPD_MAGIC_VALUE);
    IPD_Write_Value_List(item, ls->ValueInit);
    IPD_Write_Value_List(item, ls->ValueGen);
    IPD_Write_Object_List(item, ls->UsedForArray);
    IPD_Write_Object_List(item, ls->UsedForLoop);
    IPD_Write_Object_List(item, ls->UsedForBranch);
    IPD_Put_I32(item, ls->ReturnValueIsAvailable);
    IPD_Put_I32(item, ls->ReturnIsConst);
    IPD_Put_I32(item, ls->ReturnIsObject);
    // Both flags are already in the stream, so the reader can tell which value follows, if one
    // does. If both were 1, the constant would win on both sides.
    if (ls->ReturnIsConst == 1)
        IPD_Write_Const(item, &ls->ReturnConst);
    else if (ls->ReturnIsObject == 1)
        IPD_Put_Ref(item, ls->ReturnObject);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
}

void IPD_Write_GS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    DflowInfo* d = info_of_item(item, kGS);
    IPD_GS* gs = d->GlobalSummary;
    if (!gs) fail(kGS, __LINE__, "グローバルサマリがない");
    IPD_Put_U8(item, IPD_MAGIC_GS);
    IPD_Write_Object_Block(item, gs->Affect);
    IPD_Write_Alias_Block(item, gs->StaticAlias);
    // This order, with VUse before VKill, has to match the list in IPD_Read_GS; it differs from
    // the order in make_gs_lists.
    write_refs(item, {gs->VMod, gs->VUse, gs->VKill, gs->VEUse, gs->VLiveOut});
    IPD_Put_U8(item, IPD_MAGIC_VALUE);
    IPD_Write_Value_List(item, gs->ValueIn);
    IPD_Write_Value_List(item, gs->ValueGen);
    IPD_Write_Object_List(item, gs->UsedForArray);
    IPD_Write_Object_List(item, gs->UsedForLoop);
    IPD_Write_Object_List(item, gs->UsedForBranch);
    IPD_Put_I32(item, gs->HasUniqueReturnValue & 1);
    // Written whatever the flag says, and the reader takes it unconditionally, unlike the return
    // value of a local summary.
    IPD_Write_Const(item, &gs->UniqueReturnValue);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
    IPD_Put_U8(item, IPD_MAGIC_END_MARKER);
}

// Builds a new record from the stream. The node must be marked as having a local summary, and none
// may be open, since the open one would be replaced under its users.
void IPD_Read_LS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    IPD_Init_File_IO();
    DflowInfo* d = info_of_item(item, kLS);
    if (!(d->SummaryFlags & IPD_HAS_LS)) fail(kLS, __LINE__, "ローカルサマリはないはず");
    if (d->LS_OpenCount != 0) fail(kLS, __LINE__, "ローカルサマリは既にある");
    if (!IPD_Current_Proc) fail(kLS, __LINE__, "処理中手続きが不明");
    if (!lsf_Work_Mem) CreateMemSection(&lsf_Work_Mem, "&lsf_Work_Mem");
    FW_Seek_IPAnalyzeInfo_Buffer(item, 0, 0);
    if (IPD_Get_U8(item) != IPD_MAGIC_LS) fail(kLS, __LINE__, "bad magic number(IPD_LS)");
    IPD_LS* ls = IPD_New_LS_Record();
    d->LocalSummary = ls;
    d->LS_OpenCount = 1;
    d->MemForLS = item->memsection;
    make_ls_lists(ls, item->memsection);
    // The stored flag must agree with the node's record; a difference is treated as a damaged or
    // mismatched stream.
    if (IPD_Get_I32(item) != static_cast<int32_t>(d->DumpLS)) fail(kLS, __LINE__, "LS:DumpLSの不一致");
    // Clears the numbers on all objects before the block is read, so none enters with a LocalNo
    // from an earlier read.
    for (IP_Object* o = IPD_First_IP_Object(); o; o = o->Next) o->LocalNo = -1;
    // The map turns references in the stream into objects, so the block has to be read before the
    // alias, reference and value parts.
    IPD_BlockMap map = IPD_Read_Object_Block(item, ls->Visible, 1, lsf_Work_Mem, "IP_OBJECT");
    if (ls->StaticAlias) fail(kLS, __LINE__, "別名リストが既にある");
    ls->StaticAlias = IPD_Read_Alias_Block(item, &map, item->memsection, "bad magic number(IPD_MAGIC_ALIAS");
    read_refs(item, &map, {ls->VIMod, ls->VIUse}, kLS);
    if (IPD_Get_U8(item) != IPD_MAGIC_VALUE) fail(kLS, __LINE__, "bad magic number(IPD_MAGIC_VALUE)");
    ls->ValueInit = IPD_Read_Value_List(item, &map, item->memsection);
    ls->ValueGen = IPD_Read_Value_List(item, &map, item->memsection);
    IPD_Read_Object_List(item, ls->UsedForArray, &map);
    IPD_Read_Object_List(item, ls->UsedForLoop, &map);
    IPD_Read_Object_List(item, ls->UsedForBranch, &map);
    ls->ReturnValueIsAvailable = IPD_Get_I32(item);
    ls->ReturnIsConst = IPD_Get_I32(item);
    ls->ReturnIsObject = IPD_Get_I32(item);
    if (ls->ReturnIsConst == 1)
        IPD_Read_Const(item, &ls->ReturnConst);
    else if (ls->ReturnIsObject == 1)
        ls->ReturnObject = IPD_Get_Ref(item, &map);
    if (IPD_Get_U8(item) != IPD_MAGIC_END_MARKER) fail(kLS, __LINE__, "bad magic number(IPD_MAGIC_END_MARKER)");
    if (IPD_Get_U8(item) != IPD_MAGIC_END_MARKER) fail(kLS, __LINE__, "bad magic number(IPD_END_MARKER)");
    // The map is made with this work section, so it is emptied only after the last field that
    // needs the map.
    FlushMemSection(lsf_Work_Mem);
    IPD_Flush_File_IO();
}

// The counterpart of IPD_Write_GS, with the same conditions as the local reader. In addition, an
// OPT_PROC node must have a known unit.
void IPD_Read_GS(IPAnalyzeInfo* item)
{
    IPD_SummaryContext current(item);
    IPD_Init_File_IO();
    DflowInfo* d = info_of_item(item, kGS);
    if (!(d->SummaryFlags & IPD_HAS_GS)) fail(kGS, __LINE__, "グローバルサマリはないはず");
    if (d->GS_OpenCount != 0) fail(kGS, __LINE__, "グローバルサマリは既にある");
    if (!IPD_Current_Proc) fail(kGS, __LINE__, "処理中手続きが不明");
    if (IPD_Current_Proc->type == OPT_PROC && !IPD_Current_Unit) fail(kGS, __LINE__, "処理中ファイルが不明");
    if (!gsf_Work_Mem) CreateMemSection(&gsf_Work_Mem, "&gsf_Work_Mem");
    FW_Seek_IPAnalyzeInfo_Buffer(item, 0, 0);
    if (IPD_Get_U8(item) != IPD_MAGIC_GS) fail(kGS, __LINE__, "bad magic number(IPD_GS)");
    IPD_GS* gs = IPD_New_GS_Record();
    d->GlobalSummary = gs;
    d->GS_OpenCount = 1;
    d->MemForGS = item->memsection;
    make_gs_lists(gs, item->memsection);
    // Taken from the option again, as the flag is not part of the global stream.
    d->DumpGS = dump_chosen(opt_ip_dflow_gs_dump, item->node) ? 1 : 0;
    IPD_BlockMap map = IPD_Read_Object_Block(item, gs->Affect, 1, gsf_Work_Mem, "IP_OBJECT");
    gs->StaticAlias = IPD_Read_Alias_Block(item, &map, item->memsection, "bad magic number(IPD_MAGIC_ALIAS)");
    read_refs(item, &map, {gs->VMod, gs->VUse, gs->VKill, gs->VEUse, gs->VLiveOut}, kGS);
    if (IPD_Get_U8(item) != IPD_MAGIC_VALUE) fail(kGS, __LINE__, "bad magic number(IPD_MAGIC_VALUE)");
    gs->ValueIn = IPD_Read_Value_List(item, &map, item->memsection);
    gs->ValueGen = IPD_Read_Value_List(item, &map, item->memsection);
    IPD_Read_Object_List(item, gs->UsedForArray, &map);
    IPD_Read_Object_List(item, gs->UsedForLoop, &map);
    IPD_Read_Object_List(item, gs->UsedForBranch, &map);
    gs->HasUniqueReturnValue = IPD_Get_I32(item) & 1;
    IPD_Read_Const(item, &gs->UniqueReturnValue);
    if (IPD_Get_U8(item) != IPD_MAGIC_END_MARKER) fail(kGS, __LINE__, "bad magic number(IPD_MAGIC_END_MARKER)");
    if (IPD_Get_U8(item) != IPD_MAGIC_END_MARKER) fail(kGS, __LINE__, "bad magic number(IPD_END_MARKER)");
    FlushMemSection(gsf_Work_Mem);
    IPD_Flush_File_IO();
}

// Answers 1 or 0 from the summaries of one OPT_PROC node. Queries 1, 3 and 5 use the local summary
// and the others up to 9 the global one, so the node must have the summary that the query needs.
int IPD_Query_Summary(IP_Object* object, int query, CG_Node* node)
{
    if (!object || !node) fail(kCG, __LINE__, "引数がNULL");
    if (node->type != OPT_PROC) fail(kCG, __LINE__, "手続き間解析対象手続きではない");
    auto in = [object](const IPD_List* l) { return IPD_List_Member(l, reinterpret_cast<uintptr_t>(object)) != 0; };
    bool local = query == 1 || query == 3 || query == 5;
    int result = 0;
    if (local) {
        IPD_LS* ls = IPD_Open_LS(node);
        if (query == 1) result = in(ls->VIMod) || in(ls->VIUse);
        if (query == 3) result = in(ls->VIMod);
        if (query == 5) result = in(ls->VIUse);
        IPD_Close_LS(node);
        return result;
    }
    // Checked before the global summary is opened, so a bad number never leaves one open.
    if (query < 0 || query > 9) fail(kCG, __LINE__, "参照の種類がおかしい");
    IPD_GS* gs = IPD_Open_GS(node);
    switch (query) {
    case 0: result = in(gs->VMod) || in(gs->VUse); break;
    case 2: result = in(gs->VMod); break;
    case 4: result = in(gs->VUse); break;
    case 6: result = in(gs->VKill); break;
    case 7: result = in(gs->VEUse); break;
    // An early use decides first, then a kill, and only then liveness at the exit. An object in
    // both VKill and VLiveOut but not in VEUse gives 0.
    case 8: result = in(gs->VEUse) ? 1 : in(gs->VKill) ? 0 : in(gs->VLiveOut); break;
    case 9: result = in(gs->VLiveOut); break;
    default: break;
    }
    IPD_Close_GS(node);
    return result;
}

// The same query numbers seen from a call: the callee's set is translated to the call site, and
// the object is looked up in the result. The callee must be an OPT_PROC node, and the caller needs
// a global summary.
int IPD_Query_CallSite(IP_Object* object, int query, CGCallSite* site)
{
    static MemSection* work;
    if (!work) CreateMemSection(&work, "&work_IPD_CG_Mgr");
    CG_Node* callee = site && site->edge ? site->edge->callee : nullptr;
    if (!callee || callee->type != OPT_PROC) fail(kCG, __LINE__, "手続き間解析対象手続きではない");
    if (query < 0 || query > 9) fail(kCG, __LINE__, "参照の種類がおかしい");
    const bool local = query == 1 || query == 3 || query == 5;
    DflowInfo* d = IPD_Dflow_Info(callee);
    // Without a local summary nothing is known of the callee, so the cautious answer is yes.
    if (local && (!d || !(d->SummaryFlags & IPD_HAS_LS))) return 1;
    CG_Node* caller = site->edge->caller;
    // Stays open until the mapping is done, because its Affect list is passed to it.
    IPD_GS* visible_gs = IPD_Open_GS(caller);
    IPD_List* set = nullptr;
    if (local) {
        IPD_LS* ls = IPD_Open_LS(callee);
        // The set is copied into the work section because the callee's summary is closed before
        // the set is used.
        if (query == 1) set = IPD_List_Union_Copy(ls->VIMod, ls->VIUse, work);
        if (query == 3) set = IPD_List_Union_Copy(ls->VIMod, nullptr, work);
        if (query == 5) set = IPD_List_Union_Copy(ls->VIUse, nullptr, work);
        IPD_Close_LS(callee);
    } else {
        IPD_GS* gs = IPD_Open_GS(callee);
        switch (query) {
        case 0: set = IPD_List_Union_Copy(gs->VMod, gs->VUse, work); break;
        case 2: set = IPD_List_Union_Copy(gs->VMod, nullptr, work); break;
        case 4: set = IPD_List_Union_Copy(gs->VUse, nullptr, work); break;
        case 6: set = IPD_List_Union_Copy(gs->VKill, nullptr, work); break;
        case 7: set = IPD_List_Union_Copy(gs->VEUse, nullptr, work); break;
        case 8:
            // Same rule as in IPD_Query_Summary, made as a set: with VLiveOut {a, b}, VKill {b}
            // and VEUse {c} the result is {a, c}.
            set = IPD_List_Union_Copy(IPD_List_Difference(gs->VLiveOut, gs->VKill, work), gs->VEUse, work);
            break;
        case 9: set = IPD_List_Union_Copy(gs->VLiveOut, nullptr, work); break;
        default: break;
        }
        IPD_Close_GS(callee);
    }
    IPD_List* mapped = map_Callee_Set_To_CallSite(site, visible_gs->Affect, set, query == 6 ? 2 : 0, work);
    const int result = IPD_List_Member(mapped, reinterpret_cast<uintptr_t>(object)) ? 1 : 0;
    IPD_Close_GS(caller);
    // The sets lie in this section, so it is emptied only once the answer has been taken as a
    // plain number.
    FlushMemSection(work);
    return result;
}

/*
 * The data flow's records of a new procedure clone.  The clone exists only
 * in the call graph when it is made, yet the propagation goes on with it at
 * once: it starts with all its origin's summaries, expressed in its own
 * variables (a local of the origin becomes the clone's own local, a
 * program-wide variable stays itself).
 */
#include <cstring>
#include <unordered_map>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_clone.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Gives a new procedure clone its data-flow records by translating those of its origin.
// IPD_Clone_Procedure, reached through the framework's hook, first pairs the origin's variables
// with the clone's in object_map; the local summary, the global summary, the control-flow summary
// and the call records are then copied through that map, in this order. The map must be complete
// before the first copy, because mapped() stops on a variable it lacks. The copied summaries live
// in the clone's own memory sections, and object_map is set only while one transfer runs.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_clone", line, 1, text, nullptr); }

MemSection* clone_work;

/* origin object -> the clone's counterpart, for one transfer */
std::unordered_map<const IP_Object*, IP_Object*>* object_map;

// Null for a node without clone_info. IPD_Clone_Procedure tests for that before it calls the
// functions that use the result unchecked.
CG_Node* origin_of(const CG_Node* clone) { return clone->clone_info ? clone->clone_info->Origin : nullptr; }

IP_Object* mapped(const IP_Object* o)
{
    auto it = object_map->find(o);
    // A missing pair is fatal, so that a variable of the origin cannot slip unnoticed into the
    // clone's summaries. Use mapped_or_same() where an unknown variable is legitimate.
    if (it == object_map->end() || !it->second) fail(__LINE__, "クローン変数が見つからない");
    return it->second;
}

IP_Object* obj(uintptr_t key) { return reinterpret_cast<IP_Object*>(key); }

// Keys are object addresses and the lists are kept sorted by them. Twins need not lie in the same
// address order as their originals, so each one is inserted at its sorted place instead of being
// appended. If either list is null, nothing is copied.
void IPD_Clone_Object_List(const IPD_List* from, IPD_List* to)
{
    if (!from || !to) return;
    for (const IPD_ListCell* c = from->first; c; c = c->next)
        IPD_List_Insert_Sorted(to, reinterpret_cast<uintptr_t>(mapped(obj(c->key))));
}

// Copies the whole list first and then renames variables in the copy, so the origin's values stay
// as they are. An empty list yields whatever IPD_Copy_Value_List returns for it, and the loop
// accepts null.
IPD_Value* IPD_Clone_Value_List(MemSection* section, const IPD_Value* list)
{
    IPD_Value* copy = IPD_Copy_Value_List(list, section);
    for (IPD_Value* v = copy; v; v = v->Next) {
        if (v->Object) v->Object = mapped(v->Object);
        // RhsObject is translated only for the two expression kinds that refer to a variable; for
        // the other kinds the field stays as copied.
        if ((v->Exp.ExpKind == IPD_EXP_OBJECT || v->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) && v->Exp.RhsObject)
            v->Exp.RhsObject = mapped(v->Exp.RhsObject);
    }
    return copy;
}

StaticAliasRec* IPD_Clone_Alias_List(MemSection* section, const StaticAliasRec* chain)
{
    StaticAliasRec* first = nullptr;
    StaticAliasRec** tail = &first;
    for (const StaticAliasRec* a = chain; a; a = a->Next) {
        StaticAliasRec* r = IPD_New_Alias_Records(section, 1);
        *r = *a;
        // The record copy brought the origin's Next along. Without this reset the last record of
        // the clone's chain could lead on into the origin's chain.
        r->Next = nullptr;
        if (r->Object) r->Object = mapped(r->Object);
        if (r->Target) r->Target = mapped(r->Target);
        *tail = r;
        // Appending through tail keeps the records in the origin's order without a special case
        // for the first one.
        tail = &r->Next;
    }
    return first;
}

// Needs a complete object_map. The clone's summary and section pointers are fetched after
// IPD_Create_LS, and both summaries stay open until the last field is copied, since the lists are
// read directly from the origin's.
void IPD_Clone_LS(CG_Node* clone)
{
    CG_Node* origin = origin_of(clone);
    const IPD_LS* from = IPD_Open_LS(origin);
    IPD_Create_LS(clone);
    DflowInfo* d = IPD_Dflow_Info(clone);
    IPD_LS* to = d->LocalSummary;
    IPD_Clone_Object_List(from->Visible, to->Visible);
    to->StaticAlias = IPD_Clone_Alias_List(d->MemForLS, from->StaticAlias);
    IPD_Clone_Object_List(from->VIMod, to->VIMod);
    IPD_Clone_Object_List(from->VIUse, to->VIUse);
    to->ValueInit = IPD_Clone_Value_List(d->MemForLS, from->ValueInit);
    to->ValueGen = IPD_Clone_Value_List(d->MemForLS, from->ValueGen);
    IPD_Clone_Object_List(from->UsedForArray, to->UsedForArray);
    IPD_Clone_Object_List(from->UsedForLoop, to->UsedForLoop);
    IPD_Clone_Object_List(from->UsedForBranch, to->UsedForBranch);
    to->ReturnValueIsAvailable = from->ReturnValueIsAvailable;
    to->ReturnIsConst = from->ReturnIsConst;
    to->ReturnIsObject = from->ReturnIsObject;
    // The constant takes precedence: the return object is translated only if ReturnIsConst is not
    // 1. The three flags themselves are copied unchanged, so readers must test them before using
    // either field.
    if (from->ReturnIsConst == 1)
        to->ReturnConst = from->ReturnConst;
    else if (from->ReturnIsObject == 1 && from->ReturnObject)
        to->ReturnObject = mapped(from->ReturnObject);
    IPD_Close_LS(clone);
    IPD_Close_LS(origin);
}

void IPD_Clone_GS(CG_Node* clone)
{
    CG_Node* origin = origin_of(clone);
    const IPD_GS* from = IPD_Open_GS(origin);
    IPD_Create_GS(clone);
    DflowInfo* d = IPD_Dflow_Info(clone);
    IPD_GS* to = d->GlobalSummary;
    IPD_Clone_Object_List(from->Affect, to->Affect);
    to->StaticAlias = IPD_Clone_Alias_List(d->MemForGS, from->StaticAlias);
    IPD_Clone_Object_List(from->VMod, to->VMod);
    IPD_Clone_Object_List(from->VUse, to->VUse);
    // The reference sets depend on the analysis level. At level 2 VKill and VEUse are copied but
    // VLiveOut is not; at level 3 all three are; at level 1 none is. Code that reads these sets
    // must test the same option.
    if (opt_ip_dflow_ref_analysis > 1) {
        IPD_Clone_Object_List(from->VKill, to->VKill);
        IPD_Clone_Object_List(from->VEUse, to->VEUse);
    }
    if (opt_ip_dflow_ref_analysis > 2) IPD_Clone_Object_List(from->VLiveOut, to->VLiveOut);
    to->ValueIn = IPD_Clone_Value_List(d->MemForGS, from->ValueIn);
    to->ValueGen = IPD_Clone_Value_List(d->MemForGS, from->ValueGen);
    IPD_Clone_Object_List(from->UsedForArray, to->UsedForArray);
    IPD_Clone_Object_List(from->UsedForLoop, to->UsedForLoop);
    IPD_Clone_Object_List(from->UsedForBranch, to->UsedForBranch);
    IPD_Close_GS(clone);
    IPD_Close_GS(origin);
}

/* a list of the origin's summary as a list of the clone's, in its section */
IPD_List* cloned_list(const IPD_List* from, MemSection* section)
{
    // Null stays null here, so a list the origin does not have is not turned into an empty one.
    if (!from) return nullptr;
    IPD_List* to = IPD_New_List(section);
    IPD_Clone_Object_List(from, to);
    return to;
}

// Turns a pointer into one table into a pointer to the entry with the same index in the other:
// with p at &from_array[3] the result is &array[3]. p must be null or point into from_array, since
// the index comes from pointer subtraction.
template <typename T>
T* same_serial(T* array, const T* from_array, const T* p)
{
    return p ? &array[p - from_array] : nullptr;
}

/* The origin's extended control-flow summary, table by table, in the
 * clone's variables; the clone's call nodes stand for its own call sites. */
void IPD_Clone_CFS(CG_Node* clone)
{
    CG_Node* origin = origin_of(clone);
    const DflowInfo* od = IPD_Dflow_Info(origin);
    // An origin without this summary leaves the clone without one too; that is not an error,
    // unlike a missing local or global summary, which ends the transfer earlier.
    if (!(od->SummaryFlags & IPD_HAS_CFS)) return;
    const IPD_CFS* from = IPD_Open_CFS(origin);
    IPD_CFS* to = IPD_New_CFS_Header(clone);
    DflowInfo* d = IPD_Dflow_Info(clone);
    d->DumpCFS = od->DumpCFS;
    MemSection* m = d->MemForCFS;
    to->NumOfNodes = from->NumOfNodes;
    to->NumOfEdges = from->NumOfEdges;
    to->MaxLoopNo = from->MaxLoopNo;
    // Nodes and edges are numbered from 1, so the tables need one entry more than their count;
    // entry 0 is not copied. Loops are numbered from 0 to MaxLoopNo.
    to->Nodes = IPD_New_CFS_Nodes(m, to->NumOfNodes + 1);
    to->Edges = IPD_New_CFS_Edges(m, to->NumOfEdges + 1);
    to->Loops = IPD_New_CFS_Loops(m, to->MaxLoopNo + 1);
    // Copies n words into a zeroed array of n + 1, so one zero word follows the copied ones. With
    // MaxLoopNo 2, LoopOrder is called with n = 3: entries 0 to 2 are copied and entry 3 stays
    // zero. A null source gives an array of zeros.
    auto words = [m](const int32_t* w, int32_t n) {
        auto* c = static_cast<int32_t*>(AllocSectionMemArrayZero(m, n + 1, 4));
        for (int32_t i = 0; w && i < n; ++i) c[i] = w[i];
        return c;
    };
    to->LoopOrder = words(from->LoopOrder, to->MaxLoopNo + 1);
    to->NodeIndex = words(from->NodeIndex, to->NumOfNodes);
    to->SuccListIndex = words(from->SuccListIndex, to->NumOfEdges);
    for (int32_t i = 1; i <= to->NumOfNodes; ++i) {
        const IPD_CFS_Node& f = from->Nodes[i];
        IPD_CFS_Node& t = to->Nodes[i];
        t.SerialNo = f.SerialNo;
        t.NodeType = f.NodeType;
        // The linked node may come later in the table and still be unfilled. Only its address is
        // taken, which is valid because the tables were allocated at full size before the loops.
        t.Linked = same_serial(to->Nodes, from->Nodes, f.Linked);
        t.SuccListIndexLow = f.SuccListIndexLow;
        t.SuccListIndexHigh = f.SuccListIndexHigh;
        t.VMod = cloned_list(f.VMod, m);
        t.VKill = cloned_list(f.VKill, m);
        t.VEUse = cloned_list(f.VEUse, m);
        t.ValueGen = IPD_Clone_Value_List(m, f.ValueGen);
        t.ReturnValue = IPD_Clone_Value_List(m, f.ReturnValue);
        if (f.NodeType == CFS_CALL) {
            // The call node must refer to the clone's own site, found by number, so a clone's
            // sites have to keep the site numbers of the origin's. A node whose origin has no site
            // keeps null.
            t.CallSite = f.CallSite ? FW_Find_CallSite_By_No(clone, f.CallSite->site_no) : nullptr;
            if (f.CallSite && !t.CallSite) fail(__LINE__, "クローン手続きのコールサイトが見つからない");
        }
        if (f.NodeType == CFS_LOOP) t.Loop = same_serial(to->Loops, from->Loops, f.Loop);
    }
    for (int32_t i = 1; i <= to->NumOfEdges; ++i) {
        const IPD_CFS_Edge& f = from->Edges[i];
        IPD_CFS_Edge& t = to->Edges[i];
        t.SerialNo = f.SerialNo;
        t.ExtSuccNode = same_serial(to->Nodes, from->Nodes, f.ExtSuccNode);
        t.Linked = same_serial(to->Edges, from->Edges, f.Linked);
        t.VMod = cloned_list(f.VMod, m);
        t.VKill = cloned_list(f.VKill, m);
        t.VEUse = cloned_list(f.VEUse, m);
        t.ValueGen = IPD_Clone_Value_List(m, f.ValueGen);
        t.ReturnValue = IPD_Clone_Value_List(m, f.ReturnValue);
    }
    // Unlike the two loops above, this one starts at 0, as loop 0 has an entry of its own.
    for (int32_t i = 0; i <= to->MaxLoopNo; ++i) {
        const IPD_CFS_Loop& f = from->Loops[i];
        IPD_CFS_Loop& t = to->Loops[i];
        t.SerialNo = f.SerialNo;
        t.ExtLoopNode = same_serial(to->Nodes, from->Nodes, f.ExtLoopNode);
        t.Linked = same_serial(to->Loops, from->Loops, f.Linked);
        t.NodeIndexLow = f.NodeIndexLow;
        t.NodeIndexHigh = f.NodeIndexHigh;
        t.NodeIndexHeader = f.NodeIndexHeader;
        t.AtLeastOneTrip = f.AtLeastOneTrip;
        t.VModHeader = cloned_list(f.VModHeader, m);
        t.VKillHeader = cloned_list(f.VKillHeader, m);
        t.VEUseHeader = cloned_list(f.VEUseHeader, m);
        t.VModBody = cloned_list(f.VModBody, m);
        t.VKillBody = cloned_list(f.VKillBody, m);
        t.VEUseBody = cloned_list(f.VEUseBody, m);
        t.ValueGenHeader = IPD_Clone_Value_List(m, f.ValueGenHeader);
        t.ValueGenBody = IPD_Clone_Value_List(m, f.ValueGenBody);
        t.ValueIn = IPD_Clone_Value_List(m, f.ValueIn);
        t.ValueGen = IPD_Clone_Value_List(m, f.ValueGen);
    }
    IPD_Close_CFS(clone);
    IPD_Close_CFS(origin);
}

IPD_CallSiteInfo* site_info(const CGCallSite* s) { return static_cast<IPD_CallSiteInfo*>(s->DflowInfo); }
IPD_EdgeInfo* edge_info(const CGEdge* e) { return static_cast<IPD_EdgeInfo*>(e->DflowInfo); }

void copy_edge_flags(CGEdge* to, const CGEdge* from)
{
    // Edges without data-flow records are left alone. The recursion test looks at the origin's
    // edge: an origin that calls itself directly must not reach this transfer, and that holds even
    // if no flags were copied.
    if (IPD_EdgeInfo* t = edge_info(to))
        if (const IPD_EdgeInfo* f = edge_info(from)) t->Flags = f->Flags;
    if (from->caller == from->callee) fail(__LINE__, "直接再帰呼び出しがクローニングされている");
}

/* a moved call site's values keep a variable the origin does not know */
IP_Object* mapped_or_same(IP_Object* o)
{
    auto it = o ? object_map->find(o) : object_map->end();
    return it != object_map->end() ? it->second : o;
}

} // namespace

void IPD_Map_Expression_Objects(ILNode* expression)
{
    if (!expression) return;
    const int32_t kind = IL_Kind(expression);
    if (kind == IL_OPT_ID || kind == IL_OPT_TEMP) {
        IP_Object* twin = nullptr;
        // Outside a transfer object_map is null, so the first variable met is fatal. The node is
        // changed in place; a caller that still needs the original tree must pass a copy.
        if (object_map) {
            auto it = object_map->find(IPD_IP_Object_Of_Node(expression));
            if (it != object_map->end()) twin = it->second;
        }
        if (!twin) fail(__LINE__, "クローンに対応する変数がない");
        IL_SetWordPtr(expression, IL_WORD_SYMBOL, twin);
        return;
    }
    if (!IL_HasWalkableShape(expression)) fail(__LINE__, "IL_Treeがおかしい");
    // Variables are rewritten at the nodes that name them and other nodes only passed through, so
    // the shape of the tree does not change.
    IL_ForEachChild(expression, [](ILNode* child) { IPD_Map_Expression_Objects(child); });
}

namespace {

/* the copy is kept in the program-wide store, in the clone's variables, so
 * the values the clone knows fold through it */
ILNode* IPD_Clone_Arg_Expression(const ILNode* expression, CG_Node*)
{
    if (!expression) return nullptr;
    ILNode* copy = IPD_Copy_Expression(expression);
    IPD_Map_Expression_Objects(copy);
    return copy;
}

// Each record is copied whole, then its variable, its link and its tree are replaced. The tree
// needs a copy of its own because the renaming writes into its nodes, which the origin's call site
// still uses.
IPD_Actual* IPD_Clone_Arguments(const IPD_Actual* chain, CG_Node* clone)
{
    IPD_Actual* first = nullptr;
    IPD_Actual** tail = &first;
    for (const IPD_Actual* a = chain; a; a = a->Next) {
        IPD_Actual* r = IPD_New_Actual();
        *r = *a;
        r->Next = nullptr;
        switch (a->ArgExp.ExpKind) {
        case IPD_EXP_OBJECT:
        case IPD_EXP_OBJECT_BINOP_CONST:
            r->ArgExp.RhsObject = mapped(a->ArgExp.RhsObject);
            break;
        case IPD_EXP_UNKNOWN:
        case IPD_EXP_CONST:
        case IPD_EXP_OTHER_CONST:
        case IPD_EXP_OTHER_RVALUE:
        case IPD_EXP_PROC:
            break;
        // A new expression kind must be added to this switch with a decision whether it holds a
        // variable; until then it is fatal here.
        default:
            fail(__LINE__, "未対応の式");
        }
        r->IP_IL_Tree = IPD_Clone_Arg_Expression(a->IP_IL_Tree, clone);
        *tail = r;
        tail = &r->Next;
    }
    return first;
}

/* the origin's edge from the caller of the clone's caller edge */
CGEdge* IPD_Find_Origin_Caller_Edge(const CGEdge* e)
{
    const CG_Node* origin = origin_of(e->callee);
    // The caller must still have an edge to the origin even though its calls now go to the clone;
    // otherwise the search ends in the error. The first matching edge is taken.
    for (FW_Cell* c = e->caller->callee_edges; c; c = c->next)
        if (FW_Cell_Edge(c)->callee == origin) return FW_Cell_Edge(c);
    fail(__LINE__, "クローン元のCGエッジが見つからない");
}

/* the origin's edge to the callee of the clone's callee edge */
CGEdge* IPD_Find_Origin_Callee_Edge(const CGEdge* e)
{
    const CG_Node* origin = origin_of(e->caller);
    for (FW_Cell* c = e->callee->caller_edges; c; c = c->next)
        if (FW_Cell_Edge(c)->caller == origin) return FW_Cell_Edge(c);
    fail(__LINE__, "クローン元のCGエッジが見つからない");
}

// Sites are matched by number only, within the one edge given. For clone site 7 the origin's edge
// must therefore hold a site 7 as well.
CGCallSite* IPD_Find_Origin_CallSite(const CGEdge* e, const CGCallSite* clone_site)
{
    const int32_t site_no = clone_site->site_no;
    for (FW_Cell* c = e->callsites; c; c = c->next)
        if (FW_Cell_Site(c)->site_no == site_no) return FW_Cell_Site(c);
    fail(__LINE__, "クローン元のコールサイトが見つからない");
}

// Fills the procedure record, then the edges from callers, then the edges to callees. The two
// kinds of edge are treated differently: sites on caller edges already have values that are
// renamed in place, while sites on callee edges receive their records from the origin's matching
// sites.
void IPD_Clone_Proc_And_Edges(CG_Node* clone)
{
    CG_Node* origin = origin_of(clone);
    DflowInfo* from = IPD_Dflow_Info(origin);
    DflowInfo* to = IPD_Dflow_Info(clone);
    to->File = from->File;
    to->Flags = from->Flags;
    to->ProcFlags = from->ProcFlags;
    to->ParamNo = from->ParamNo;
    to->NumOfParameters = from->NumOfParameters;
    IPD_Formal** tail = &to->Parameters;
    for (const IPD_Formal* f = from->Parameters; f; f = f->Next) {
        IPD_Formal* r = IPD_New_Formal();
        r->No = f->No;
        r->Object = f->Object ? mapped(f->Object) : nullptr;
        r->Flags = f->Flags;
        *tail = r;
        tail = &r->Next;
    }
    // A calling context is one call site, not one edge: two edges with 2 and 1 sites give 3. The
    // clone's share is taken off the origin's, so an origin with 5 keeps 2. Running this twice for
    // one clone would subtract twice.
    int32_t contexts = 0;
    for (FW_Cell* c = clone->caller_edges; c; c = c->next)
        for (FW_Cell* s = FW_Cell_Edge(c)->callsites; s; s = s->next) ++contexts;
    if (contexts < 1) fail(__LINE__, "クローン手続きの呼び出し元がない");
    to->NumOfCallingContexts = contexts;
    from->NumOfCallingContexts -= contexts;
    for (FW_Cell* c = clone->caller_edges; c; c = c->next) {
        CGEdge* e = FW_Cell_Edge(c);
        copy_edge_flags(e, IPD_Find_Origin_Caller_Edge(e));
        for (FW_Cell* s = e->callsites; s; s = s->next)
            if (IPD_CallSiteInfo* info = site_info(FW_Cell_Site(s)))
                for (IPD_Value* v = info->ValueIn; v; v = v->Next) {
                    // These values were recorded in the origin's variables while the site called
                    // it; now that it calls the clone they must name the clone's. Variables
                    // without a pair, which may be the caller's, stay as they are.
                    v->Object = mapped_or_same(v->Object);
                    if (v->Exp.ExpKind == IPD_EXP_OBJECT || v->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST)
                        v->Exp.RhsObject = mapped_or_same(v->Exp.RhsObject);
                }
    }
    to->NumOfCallSites = 0;
    for (FW_Cell* c = clone->callee_edges; c; c = c->next) {
        CGEdge* e = FW_Cell_Edge(c);
        CGEdge* oe = IPD_Find_Origin_Callee_Edge(e);
        copy_edge_flags(e, oe);
        for (FW_Cell* s = e->callsites; s; s = s->next) {
            CGCallSite* site = FW_Cell_Site(s);
            IPD_CallSiteInfo* info = site_info(site);
            const IPD_CallSiteInfo* oinfo = site_info(IPD_Find_Origin_CallSite(oe, site));
            // Counted before the test for records, so a site without data-flow information still
            // adds to the total.
            ++to->NumOfCallSites;
            if (!info || !oinfo) continue;
            info->Arguments = IPD_Clone_Arguments(oinfo->Arguments, clone);
            info->NumOfArguments = oinfo->NumOfArguments;
            info->Flags = oinfo->Flags;
            info->AssignedTo = mapped_or_same(oinfo->AssignedTo);
            // Copied without renaming, in contrast to the caller edges above: the callee is the
            // same procedure for the origin's site and the clone's. The copy lets each site change
            // its own list.
            info->ValueIn = IPD_Copy_Value_List(oinfo->ValueIn, IPD_MemCG_Value);
        }
    }
}

} // namespace

void IPD_Externalize_Static_Objects(CG_Node* origin)
{
    IPD_LS* ls = IPD_Open_LS(origin);
    for (const IPD_ListCell* c = ls->Visible ? ls->Visible->first : nullptr; c; c = c->next) {
        IP_Object* o = obj(c->key);
        // Only static variables of procedure scope are changed. A second call for the same origin
        // passes over those already made program-wide, so they are not renamed again.
        if (o->Key.Location != IPD_LOC_STATIC || o->Key.Scope != IPD_SCOPE_PROC) continue;
        // The old key is saved before the first change because IPD_Rehash_Object needs it to move
        // the object from its former place in the table. The object itself keeps its address, so
        // pointers to it stay valid.
        const IPD_ObjectKey old = o->Key;
        o->Key.Scope = IPD_SCOPE_PROGRAM;
        if (o->Key.NameClass != IPD_NAME_ID) fail(__LINE__, "IDでない変数の外部変数化はできない");
        if (!o->Key.File) fail(__LINE__, "所属ファイルが不明");
        const char* name = FW_Make_Externalized_Name(reinterpret_cast<const char*>(o->Key.Name), origin);
        o->Key.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, (int32_t)std::strlen(name)));
        o->Key.Proc = nullptr;
        o->Key.File = nullptr;
        IPD_Rehash_Object(o, &old);
    }
    IPD_Close_LS(origin);
}

void IPD_Clone_Procedure(CG_Node* clone)
{
    CG_Node* origin = origin_of(clone);
    // The origin may be null, so its record is fetched only if there is one. Both summaries must
    // exist; with only one of them the clone gets just an empty record.
    DflowInfo* od = origin ? IPD_Dflow_Info(origin) : nullptr;
    /* an origin the data flow never summarized has nothing to hand on */
    if (!od || !(od->SummaryFlags & IPD_HAS_LS) || !(od->SummaryFlags & IPD_HAS_GS)) {
        IPD_Attach_DflowInfo(clone);
        return;
    }
    if (!clone_work) CreateMemSection(&clone_work, "&ipd_Clone_Work");
    IPD_Attach_DflowInfo(clone);
    // Done before any pairing, so that IPD_Counterpart_Object sees these variables with their new
    // program scope and not as locals to be duplicated.
    if (!opt_ip_dflow_assume_no_save) IPD_Externalize_Static_Objects(origin);
    std::unordered_map<const IP_Object*, IP_Object*> map;
    object_map = &map;
    // Pairs every variable of a list that has no pair yet. One that is in both Affect and Visible
    // is paired by the first list and skipped in the second, so it has a single twin in all the
    // clone's records.
    auto number = [&](const IPD_List* list) {
        for (const IPD_ListCell* c = list ? list->first : nullptr; c; c = c->next) {
            IP_Object* o = obj(c->key);
            if (map.count(o)) continue;
            IP_Object* twin = IPD_Counterpart_Object(o, clone, 1);
            if (!twin) fail(__LINE__, "クローン手続きの変数を作れなかった");
            map[o] = twin;
        }
    };
    {
        const IPD_GS* gs = IPD_Open_GS(origin);
        // Affect and Visible together must cover the variables the summaries name, because later
        // copies look them up without creating any.
        number(gs->Affect);
        IPD_Close_GS(origin);
        /* the origin's own variables that its callees never see */
        const IPD_LS* ls = IPD_Open_LS(origin);
        number(ls->Visible);
        IPD_Close_LS(origin);
    }
    IPD_Clone_LS(clone);
    IPD_Clone_GS(clone);
    IPD_Clone_CFS(clone);
    IPD_Clone_Proc_And_Edges(clone);
    // The map is a local of this function, so the pointer must not outlive it.
    object_map = nullptr;
    FlushMemSection(clone_work);
}

// The hook expects a clone whose call edges are already in place, since the transfer counts its
// caller sites and stops if there are none.
void IPD_Install_Clone_Hook(void) { FW_Clone_Dflow_Hook = IPD_Clone_Procedure; }

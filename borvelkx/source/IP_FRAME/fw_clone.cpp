/*
 * Procedure clones in the call graph.  A clone is first a node only: its
 * clone record, the call sites moved to it from its origin, and copies of
 * the origin's outgoing call sites without IL.  Each load of the origin's
 * unit gives it a copy of the origin's function (the unit's functions are
 * read again from the unit file at every load), and the calls of each
 * loaded caller are pointed at the clone's name.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"

namespace {

// Callers treat this as the end of the path, so the code after a failed check may assume the check
// held. LogicalError must not come back from here, because the builtin after it makes a return
// undefined.
[[noreturn]] void fail(const char* source, int line, const char* text)
{
    LogicalError(source, line, 1, text, nullptr);
    __builtin_unreachable();
}

// Unlinks the first cell that holds the site and frees only that cell. The site itself is
// untouched, its edge field included, and a site that is not on the edge is silently ignored.
void FW_RemoveCallSite(CGEdge* edge, CGCallSite* site)
{
    for (FW_Cell** p = &edge->callsites; *p; p = &(*p)->next)
        if ((*p)->value == site) {
            FW_Cell* c = *p;
            *p = c->next;
            // FW_FreeCells takes a whole list, so the cell is cut off first; otherwise the cells
            // of the sites that stay on the edge would be freed with it.
            c->next = nullptr;
            FW_FreeCells(c);
            return;
        }
}

/* The edges being moved and, per edge, its sites: kept beside the edges
 * instead of in them, since an edge takes part in one move at a time. */
struct MoveWork {
    CGEdge* edge;
    FW_Cell* sites;
};

} // namespace

void FW_Free_List(FW_Cell* list) { FW_FreeCells(list); }

// Marks the edge and its remaining sites invalid, then carries on to the callee's outgoing edges
// if no other valid edge leads to the callee. With A->B->C, invalidating A->B also invalidates
// B->C, unless some D->B is still valid. A null or already invalid edge is a no-op; depth is only
// counted, never tested.
void FW_Invalidate_CGEdge(CGEdge* edge, int32_t depth)
{
    if (!edge || (edge->flags & CGE_INVALID))
        return;
    // The mark is set before the recursion, so a cycle in the graph comes back to an invalid edge
    // and stops there.
    edge->flags |= CGE_INVALID;
    for (FW_Cell* s = edge->callsites; s; s = s->next)
        FW_Cell_Site(s)->flags |= CGS_INVALID;
    CG_Node* callee = edge->callee;
    for (FW_Cell* c = callee->caller_edges; c; c = c->next)
        if (FW_Cell_Edge(c) != edge && !(FW_Cell_Edge(c)->flags & CGE_INVALID))
            return;
    /* the callee is called no more: neither are the procedures it calls */
    for (FW_Cell* c = callee->callee_edges; c; c = c->next)
        FW_Invalidate_CGEdge(FW_Cell_Edge(c), depth + 1);
}

// Climbs from a clone towards its origins until a node with CGN_DEF is met. If none has the flag,
// the topmost origin is returned, so the caller cannot take the flag for granted; null gives null.
CG_Node* FW_Get_Def_CGNode(CG_Node* node)
{
    CG_Node* n = node;
    while (n && !(n->flags & CGN_DEF) && n->clone_info && n->clone_info->Origin)
        n = n->clone_info->Origin;
    return n;
}

CG_Node* FW_Make_Anonym_Caller(void)
{
    CG_Node* r = FW_CreateCGNode(nullptr, "Anonym#Caller", nullptr);
    r->type = ANONYM_PROC;
    FW_COMMON_PART.anonym_caller = r;
    return r;
}

// Gives a clone or an OPT_PROC without any caller edge a temporary edge from the root. Nothing
// happens before the root exists, for the root itself or for a main procedure.
void FW_Connect_To_Root(CG_Node* node)
{
    CG_Node* root = FW_COMMON_PART.cg_root;
    if (root && node != root && !node->is_main && (node->clone_info || node->type == OPT_PROC) && !node->caller_edges)
        FW_AddEdge(root, node)->flags |= CGE_ROOT_TEMPORARY;
}

// Groups the sites by the edge they are on now, then handles one edge at a time: take its sites
// off, invalidate it if it is empty, and link them to a new edge from the same caller to the
// clone. Sites s1 and s2 on A->P and s3 on B->P give A->clone with two sites and B->clone with
// one. If A->P also holds s4, it stays valid.
void FW_Move_CallSites_To_Clone(FW_Cell* sites, FW_Cell* indirect_edges, CG_Node* clone)
{
    FW_Cell* work = nullptr; /* cells of MoveWork, in the order the edges were met */
    FW_Cell** tail = &work;
    auto work_of = [&](CGEdge* e) -> MoveWork* {
        for (FW_Cell* w = work; w; w = w->next)
            if (static_cast<MoveWork*>(w->value)->edge == e)
                return static_cast<MoveWork*>(w->value);
        // Zeroed memory matters here: sites has to start as an empty list.
        auto* m = static_cast<MoveWork*>(
            AllocSectionMemZero(FW_COMMON_PART.list_mem_section, (int32_t)sizeof(MoveWork)));
        m->edge = e;
        *tail = FW_NewCell(m, nullptr);
        tail = &(*tail)->next;
        return m;
    };
    // The grouping is finished before any edge changes, because linking a site to the clone's edge
    // alters the very field the grouping reads. Sites without an edge are skipped.
    for (FW_Cell* s = sites; s; s = s->next)
        if (CGEdge* e = FW_Cell_Site(s)->edge) {
            MoveWork* m = work_of(e);
            m->sites = FW_NewCell(FW_Cell_Site(s), m->sites);
        }
    // These edges are moved as a whole; one that has not been met through a site enters the work
    // with an empty site list.
    for (FW_Cell* c = indirect_edges; c; c = c->next)
        work_of(FW_Cell_Edge(c));
    for (FW_Cell* w = work; w; w = w->next) {
        auto* m = static_cast<MoveWork*>(w->value);
        CGEdge* e = m->edge;
        CG_Node* caller = e->caller;
        // An edge from a dummy caller is retired without looking at its sites.
        if (caller->type == DUMMY_PROC) {
            e->flags |= CGE_INVALID | CGE_CLONED;
        } else {
            for (FW_Cell* s = m->sites; s; s = s->next) {
                FW_RemoveCallSite(e, FW_Cell_Site(s));
                // By now the moved sites are off the edge, so the invalidation cannot mark them
                // and they reach the clone still valid. If this was the last valid edge to the
                // origin, the origin's outgoing edges become invalid as well.
                if (!e->callsites)
                    FW_Invalidate_CGEdge(e, 0);
            }
            if (!e->callsites) {
                if (!(e->flags & CGE_INVALID))
                    fail("IP_FRAME/fw_clone_util", __LINE__, "CGエッジが無効になっていない");
                e->flags |= CGE_CLONED;
            }
        }
        CGEdge* to_clone = FW_AddEdge(caller, clone);
        for (FW_Cell* s = m->sites; s; s = s->next) {
            FW_LinkCallSite(FW_Cell_Site(s), to_clone);
            // Later steps find the callee through the site's edge, so the back pointer is checked
            // right after linking.
            if (FW_Cell_Site(s)->edge != to_clone)
                fail("IP_FRAME/fw_clone_util", __LINE__, "CGコールサイトとCGエッジの関係が不正");
        }
        FW_FreeCells(m->sites);
        m->sites = nullptr;
    }
    FW_FreeCells(work);
}

// Builds qualifier, "Clone", clone count, reason and own name. For origin "unit#proc" with count 3
// and reason 2, the qualifier is 5 characters long and the result is "unit#Clone3_2_proc"; without
// a '#', "proc" gives "Clone3_2_proc". The buffer needs FW_NAME_MAX + 1 bytes, and a longer name
// is cut to fit.
void FW_Make_Clone_Name(char* buffer, int32_t reason, const CG_Node* origin)
{
    const auto* list = static_cast<const CloneList*>(origin->clones);
    /* a procedure of a unit or module keeps its qualifier in front, so the
     * clone's function, named by the rest, is found under the clone's name */
    const char* own = std::strrchr(origin->name, '#');
    const int qualifier = own ? (int)(own + 1 - origin->name) : 0;
    std::snprintf(buffer, FW_NAME_MAX + 1, "%.*s%s%d_%d_%s", qualifier, origin->name, "Clone", list ? list->count : 0,
                  (int)reason, origin->name + qualifier);
}

// For "unit#Clone3_2_proc" this yields "Clone3_2_proc". The result points into the node's name and
// must not be freed or outlive it.
const char* FW_Clone_Function_Name(const CG_Node* clone)
{
    const char* own = std::strrchr(clone->name, '#');
    return own ? own + 1 : clone->name;
}

// Takes over the cells of both lists and frees them on either return path, so the caller must not
// use them afterwards. Null comes back only when cloning is switched off.
CG_Node* FW_Clone_CGNode(FW_Cell* sites, FW_Cell* indirect_edges, CG_Node* origin, int32_t reason)
{
    if (!FW_COMMON_PART.do_clone) {
        FW_FreeCells(sites);
        FW_FreeCells(indirect_edges);
        return nullptr;
    }
    ++Dict_FunctionCounter;
    for (FW_Cell* s = sites; s; s = s->next) {
        CG_Node* callee = FW_Cell_Site(s)->edge ? FW_Cell_Site(s)->edge->callee : nullptr;
        // A null origin is taken from the first site's callee, and the other sites must agree with
        // it. Indirect edges do not supply an origin, so a call with only those has to pass one.
        if (!origin)
            origin = callee;
        else if (callee != origin)
            LogicalError("IP_FRAME/fw_clone", __LINE__, 1, "クローン元CGノードが複数指定された", nullptr);
    }
    if (!origin)
        fail("IP_FRAME/fw_clone", __LINE__, "クローン元CGノードが指定されていない");
    if (origin->flags & CGN_ENTRY)
        fail("IP_FRAME/fw_clone", __LINE__, "二次入口のクローニングは未実装");
    CLONEINFO* info = FW_New_CloneInfo();
    auto* list = static_cast<CloneList*>(origin->clones);
    if (!list)
        origin->clones = list = FW_New_CloneList();
    // The count goes up before the name is built from it: the first clone is generation 1 and is
    // named "Clone1_...", and no two clones of one origin share a number.
    info->Generation = ++list->count;
    char name[FW_NAME_MAX + 1];
    FW_Make_Clone_Name(name, reason, origin);
    CG_Node* clone = FW_CreateCGNode(nullptr, name, nullptr);
    clone->type = OPT_PROC;
    clone->cif = origin->cif;
    clone->parent = origin->parent;
    clone->clone_info = info;
    // The node has no function yet; the flag is cleared once materialization has copied the body.
    clone->unmapped = 1;
    // Appending at the end keeps the clones in order of creation, which is the order the later
    // walks from first follow.
    info->Prev = list->last;
    if (list->last)
        list->last->Next = info;
    else
        list->first = info;
    list->last = info;
    info->Self = clone;
    info->Reason = reason;
    info->Origin = origin;
    FW_Move_CallSites_To_Clone(sites, indirect_edges, clone);
    FW_CopyCalleeEdges(origin, clone);
    FW_Reset_Traversal_If_Allowed();
    // The hook runs after the clone has received its callers and callee edges. External clones do
    // not go through it.
    if (reason != FW_CLONE_EXTERNAL && FW_Clone_Dflow_Hook)
        FW_Clone_Dflow_Hook(clone);
    FW_FreeCells(sites);
    FW_FreeCells(indirect_edges);
    // A clone of a clone may have no unit of its own at hand, so the search climbs the origins to
    // the nearest node with one and counts the new clone there.
    CG_Node* holder = origin;
    while (holder && !holder->cif && holder->clone_info)
        holder = holder->clone_info->Origin;
    if (holder && holder->cif)
        ++holder->cif->cloneFuncNo;
    return clone;
}

// Optional: it starts as null, and cloning then simply leaves the step out.
void (*FW_Clone_Dflow_Hook)(CG_Node* clone);

// Gives the clone dummy callees of its own in place of those it shares by copied edges. The old
// edges and sites are marked invalid rather than removed.
void FW_Clone_Dummy_Callees(CG_Node* origin, CG_Node* clone)
{
    /* the edges of the clone are walked as they were before new ones came */
    FW_Cell* edges = nullptr;
    for (FW_Cell* c = clone->callee_edges; c; c = c->next)
        if (FW_Cell_Edge(c)->callee->type == DUMMY_PROC)
            edges = FW_NewCell(FW_Cell_Edge(c), edges);
    for (FW_Cell* c = edges; c; c = c->next) {
        CGEdge* e = FW_Cell_Edge(c);
        CG_Node* d = e->callee;
        // The origin's name at the front of the dummy's name is replaced by the clone's. With
        // name_len 4, "Proc$1" under clone "Clone1_2_Proc" becomes "Clone1_2_Proc$1". The minimum
        // keeps the offset inside a dummy name shorter than that.
        std::string name = std::string(clone->name) + (d->name + std::min<size_t>(std::strlen(d->name), (size_t)origin->name_len));
        CG_Node* own = FW_CreateCGNode(nullptr, name.c_str(), nullptr);
        own->type = DUMMY_PROC;
        for (FW_Cell* t = d->callee_edges; t; t = t->next) {
            FW_AddEdge(own, FW_Cell_Edge(t)->callee);
            FW_Cell_Edge(t)->flags |= CGE_INVALID | CGE_CLONED;
        }
        CGEdge* to_own = FW_AddEdge(clone, own);
        e->flags |= CGE_INVALID | CGE_CLONED;
        for (FW_Cell* s = e->callsites; s; s = s->next) {
            // The new site keeps the old site number, so it still stands for the same call
            // position.
            FW_LinkCallSite(FW_CreateCallSite(nullptr, to_own, FW_Cell_Site(s)->site_no), to_own);
            FW_Cell_Site(s)->flags |= CGS_INVALID;
        }
    }
    FW_FreeCells(edges);
}

// Splits a procedure in two: valid calls from OPT_PROC callers and dummies go to a clone, while
// other callers keep the original, which is then closed to optimization. The closing happens even
// if there was nothing to move or cloning is off.
void FW_Clone_External_Proc(CG_Node* node)
{
    FW_Cell* sites = nullptr;
    FW_Cell* indirect = nullptr;
    for (FW_Cell* c = node->caller_edges; c; c = c->next) {
        CGEdge* e = FW_Cell_Edge(c);
        if (e->flags & CGE_INVALID)
            continue;
        // A dummy's edge is moved whole, while an optimizable caller's edge is moved site by site.
        if (e->caller->type == DUMMY_PROC)
            indirect = FW_NewCell(e, indirect);
        else if (e->caller->type == OPT_PROC)
            for (FW_Cell* s = e->callsites; s; s = s->next)
                sites = FW_NewCell(FW_Cell_Site(s), sites);
    }
    if (sites || indirect) {
        if (CG_Node* clone = FW_Clone_CGNode(sites, indirect, node, FW_CLONE_EXTERNAL))
            FW_Clone_Dummy_Callees(node, clone);
    }
    node->type = NO_OPT_PROC;
    // The type alone is not enough, since loading the unit can set it back to OPT_PROC; this flag
    // lets materialization restore it.
    node->flags |= CGN_NO_OPT;
}

// Peels off one call site per clone and calls itself until fewer than two are left. Three sites in
// ordinary callers give two clones, and the last site stays with the node.
void FW_doCloning(CG_Node* node)
{
    std::printf(">>FW_doCloning node=");
    FW_Print_CGNode(stdout, node);
    int32_t count = 0;
    CGCallSite* first = nullptr;
    for (FW_Cell* c = node->caller_edges; c; c = c->next)
        for (FW_Cell* s = FW_Cell_Edge(c)->callsites; s; s = s->next) {
            if (!first)
                first = FW_Cell_Site(s);
            ++count;
        }
    if (count < 2) {
        std::printf("<<FW_doCloning...Nothing \n");
        std::fflush(stdout);
        return;
    }
    FW_Clone_CGNode(FW_NewCell(first, nullptr), nullptr, node, FW_CLONE_TEST);
    FW_doCloning(node);
    std::printf("<<FW_doCloning...\n");
    std::fflush(stdout);
}

void FW_Cloning_Test(void)
{
    // The clones are collected before any cloning starts, so those made by the test are not tested
    // in turn.
    FW_Cell* list = nullptr;
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->clone_info)
            list = FW_NewCell(n, list);
    for (FW_Cell* c = list; c; c = c->next)
        FW_doCloning(static_cast<CG_Node*>(c->value));
    FW_FreeCells(list);
}

/* ---- calls of the clones --------------------------------------------- */

void FW_Get_Callee_Of_Call(ILNode* call, DictSymbol** symbol, FunctionRecord** func)
{
    *symbol = nullptr;
    *func = nullptr;
    // Both results stay null for a missing call, and also for one whose callee operand is not a
    // plain ID, such as a call through a pointer.
    if (!call)
        return;
    if (IL_Kind(call) != IL_CALL && IL_Kind(call) != IL_LIB_CALL)
        fail("IP_FRAME/fw_cg_util", __LINE__, "呼出の中間語ではない");
    ILNode* callee = IL_Op(call, 2);
    if (callee && IL_Kind(callee) == IL_ID) {
        *symbol = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
        *func = *symbol ? static_cast<FunctionRecord*>((*symbol)->Func) : nullptr;
    }
}

namespace {
FunctionRecord* caller_function(const CGEdge* e)
{
    // For a secondary entry the function is looked up on its primary node. The result is null if
    // that function is not loaded.
    const CG_Node* c = e->caller;
    if (c->flags & CGN_ENTRY)
        c = c->primary;
    return c ? static_cast<FunctionRecord*>(c->func) : nullptr;
}

/* Procedure arguments of a call that name a procedure whose callers inside
 * the program now call its clone: they pass the clone. */
void redirect_procedure_arguments(CGEdge* edge)
{
    for (FW_Cell* s = edge->callsites; s; s = s->next) {
        ILNode* call = FW_Cell_Site(s)->Mil;
        ILNode* args = call ? IL_Op(call, 1) : nullptr;
        if (!args)
            continue;
        // Limits the walk to the actual arguments of the site; elements beyond that number are
        // left alone.
        int32_t left = FW_CallSite_ActualArgs(FW_Cell_Site(s));
        for (ILNode* a : IL_Elements(args)) {
            if (left-- <= 0)
                break;
            ILNode* id = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : nullptr;
            DictSymbol* sym = id && IL_Kind(id) == IL_ID ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
            if (!sym || Sym_Kind(sym) != KIND_FUNCTION || !sym->Func)
                continue;
            char name[FW_NAME_MAX + 1];
            FW_FunctionName(name, static_cast<FunctionRecord*>(sym->Func));
            CG_Node* node = FW_Find_CGNode(name);
            CG_Node* use = node;
            if (!node) {
                // A procedure the graph did not know gets a node here, but its argument stays as
                // it is because there is no clone to pass.
                use = node = FW_CreateCGNode(nullptr, name, nullptr);
            } else if (node->type == NO_OPT_PROC && node->clones) {
                // Only the external clone replaces the argument; clones made for other reasons do
                // not count.
                use = FW_First_Clone_Of_Reason(node, FW_CLONE_EXTERNAL);
                if (!use)
                    continue;
            }
            if (use == node)
                continue;
            if (IL_Kind(id) != IL_ID)
                fail("IP_FRAME/fw_clone_cg", __LINE__, "手続き引数がIDでない");
            DictSymbol* decl = FW_Clone_Make_Function_Symbol(sym, use, caller_function(edge));
            IL_SetWordPtr(id, IL_WORD_SYMBOL, decl);
        }
    }
}
} // namespace

namespace {
/* The symbol the calls of an edge name its clone callee by.  A static
 * clone (of a unit's static procedure) is called in its own unit by the
 * function's own symbol: calls of a declaration would leave the function
 * unreferenced, and the unit's output cuts a static function nothing refers
 * to.  Any other clone is called through a declaration of the caller's. */
DictSymbol* clone_symbol_for(const CGEdge* edge, const DictSymbol* symbol)
{
    const auto* own = static_cast<const FunctionRecord*>(edge->callee->func);
    // The own symbol is usable only if the clone's function is already loaded and caller and clone
    // are in the same unit, which is why bodies are materialized before calls are redirected.
    if (own && own->Symbol && Sym_Class(own->Symbol) == CLASS_STATIC && edge->caller->cif == edge->callee->cif)
        return own->Symbol;
    return FW_Clone_Make_Function_Symbol(symbol, edge->callee, caller_function(edge));
}
} // namespace

void FW_Redirect_Calls_Of_Edge(CGEdge* edge)
{
    /* An edge whose calls all went over to a clone of its callee keeps no
     * call to point anywhere. */
    if (edge->callee->clone_info && edge->callsites) {
        DictSymbol* symbol = nullptr;
        // One direct call is enough to supply the symbol for the whole edge, since its sites share
        // the callee.
        for (FW_Cell* s = edge->callsites; s && !symbol; s = s->next) {
            FunctionRecord* func = nullptr;
            FW_Get_Callee_Of_Call(FW_Cell_Site(s)->Mil, &symbol, &func);
        }
        // Only an edge marked CGE_RESOLUTION may have no direct call at all; its calls are then
        // left unchanged.
        if (!symbol && !(edge->flags & CGE_RESOLUTION))
            fail("IP_FRAME/fw_clone_cg", __LINE__, "func_symbol == NULL");
        if (symbol) {
            // Kept on the edge so that all its calls name the clone by one symbol instead of a
            // declaration each.
            if (!edge->cloneFuncSymbol)
                edge->cloneFuncSymbol = clone_symbol_for(edge, symbol);
            for (FW_Cell* s = edge->callsites; s; s = s->next) {
                ILNode* call = FW_Cell_Site(s)->Mil;
                ILNode* callee = call ? IL_Op(call, 2) : nullptr;
                if (callee && IL_Kind(callee) == IL_ID)
                    IL_SetWordPtr(callee, IL_WORD_SYMBOL, edge->cloneFuncSymbol);
            }
        }
    }
    if (edge->caller->type == OPT_PROC)
        redirect_procedure_arguments(edge);
}

// Descends into the clones, and clones of clones, because their copied bodies contain calls that
// need the same treatment.
void FW_Redirect_Calls_Of_Node(CG_Node* node)
{
    for (FW_Cell* c = node->callee_edges; c; c = c->next)
        FW_Redirect_Calls_Of_Edge(FW_Cell_Edge(c));
    if (const auto* list = static_cast<const CloneList*>(node->clones))
        for (CLONEINFO* i = list->first; i; i = i->Next)
            FW_Redirect_Calls_Of_Node(i->Self);
}

/* ---- materialization -------------------------------------------------- */

namespace {
// Works from the top down: a clone gets its body before its own clones are handled, as they are
// copied from it.
void materialize_clones_of(CG_Node* node)
{
    const auto* list = static_cast<const CloneList*>(node->clones);
    for (CLONEINFO* i = list ? list->first : nullptr; i; i = i->Next) {
        CG_Node* clone = i->Self;
        FW_Clone_Copy_Function_Body(clone);
        clone->unmapped = 0;
        FW_Externalize_Statics(clone, node);
        materialize_clones_of(clone);
    }
}
} // namespace

void FW_Materialize_Clones_Of_Unit(CIF_INFO* unit)
{
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        // Clones are passed over here since the recursion reaches them from their origin, and an
        // origin without a loaded function has nothing to copy.
        if (n->cif != unit || n->clone_info || !n->func || (n->flags & CGN_ENTRY) || !n->clones)
            continue;
        materialize_clones_of(n);
        FW_Externalize_Statics(n, n);
        /* the scan made it OPT_PROC again */
        if (n->flags & CGN_NO_OPT)
            n->type = NO_OPT_PROC;
    }
    // Runs as a second pass, when every clone of the unit has its function, so the choice of
    // symbol can look at the callee's function.
    for (CG_Node* n = unit->first_cg_node; n; n = n->next_in_cif)
        FW_Redirect_Calls_Of_Node(n);
}

// Releases what was mapped for the clones at every level but not for the node itself. The clone's
// node and its clone list are still read after the unmapping, so FW_UnmapCGNode has to leave them
// in place.
void FW_Unmap_Clones_Of_Node(CG_Node* node)
{
    const auto* list = static_cast<const CloneList*>(node->clones);
    for (CLONEINFO* i = list ? list->first : nullptr; i; i = i->Next) {
        FW_UnmapCGNode(i->Self);
        FW_Unmap_Clones_Of_Node(i->Self);
    }
}

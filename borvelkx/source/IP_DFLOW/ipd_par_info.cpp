/*
 * The variables whose values steer array subscripts, loops and branches,
 * per procedure: what makes a constant worth a clone of its procedure.
 * The per-procedure analysis finds them in the procedure's own code, with
 * the variables of the assignments that feed them; the propagation adds
 * what the callees' lists reach through the calls.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_par_info.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_par_info", line, 1, text, nullptr); }

MemSection* par_work;

bool enabled(int option) { return option == 1 || opt_ip_dflow_cloning_for_all == 1; }

/* the data-flow Objects of a list, in the work section */
struct ObjectSet {
    IPD_List* list;
    explicit ObjectSet(MemSection* s) : list(IPD_New_List(s)) {}
    void add(const Object* o)
    {
        if (!o) fail(__LINE__, "変数のリストにNULLが登録された");
        IPD_List_Insert_Sorted(list, reinterpret_cast<uintptr_t>(o));
    }
};

const Object* object_of_ref(const ILNode* n)
{
    return Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr;
}

void collect_Objects_Of_Tree(const ILNode* tree, ObjectSet& s)
{
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        if (!IL_HasWalkableShape(n)) fail(__LINE__, "ILツリーが壊れている");
        if (const Object* o = object_of_ref(n))
            if (o != Dflow_SideEffectObject()) s.add(o);
    });
}

bool is_Subscript_Use(const ILNode* ref)
{
    for (const ILNode* p = IL_ParentThroughLinks(ref); p; p = IL_ParentThroughLinks(p)) {
        switch (IL_Kind(p)) {
        case IL_SUBSCRIPT_LIST:
            return true;
        case IL_ARG: case IL_ARRAY_BASE_MEMBER: case IL_ARRAY_CAST: case IL_ASSIGN: case IL_BIT_ASSIGN:
        case IL_BIT_COMP: case IL_BIT_INDEX: case IL_BYTE_INDEX: case IL_COMP: case IL_DO_PARAM:
        case IL_IMPLIED_DO: case IL_INDIRECT: case IL_ITEM_LIST: case IL_MEMBER: case IL_PARAM:
        case IL_RETURN: case IL_SCALE_INDEX: case IL_SIZE_CHECK: case IL_STMT_HEAD: case IL_STR_ASSIGN:
        case IL_STR_COMP: case IL_SUBSCRIPT_INDEX: case IL_SUBSTR: case IL_SWITCH: case IL_TYPE_CHECK:
            return false;
        default:
            break;
        }
    }
    return false;
}

template <typename F>
void each_reference(const Object* o, F f)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        /* an omitted RefBlock stands only for DEFINE_AND_USE dummies on the
         * block's calls: none is a subscript use or an assignment's target */
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted) continue;
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            f(r);
            if (r == rb->LastRefPoint) break;
        }
    }
}

/* The definitions that reach a use: those in front of it in its RefBlock
 * back to the first that kills, and when none kills, those that reach the
 * entry of its block. */
std::vector<const ILNode*> reaching_definitions(const ILNode* use)
{
    std::vector<const ILNode*> defs;
    const RefPoint* r = RP(use);
    const RefBlock* rb = r->RefBlock;
    if (!rb) return defs;
    auto before = [rb](const ILNode* n) { return n == rb->FirstRefPoint ? nullptr : RP(n)->PrevRef; };
    for (const ILNode* n = before(use); n; n = before(n)) {
        if (!RP_IsDef(RP(n))) continue;
        defs.push_back(n);
        if (RP_Is(RP(n), RF_IsKillingDef)) return defs;
    }
    RefPointList* entry = ReachingDefs_At_BBlock_Entry(rb->BBlock, r->Object);
    for (const RefPointListCell* c = entry ? entry->First : nullptr; c; c = c->NextCell) defs.push_back(c->RefNode);
    if (entry) Free_RefPoint_List(&entry);
    return defs;
}

bool true_or_partial(const RefPoint* r) { return RP_Type(r) == TRUE_REF || RP_Type(r) == PARTIAL_REF; }

/* What the definitions already followed are, and the right sides of the
 * assignments still to be walked: a chain of definitions is followed
 * without growing the stack. */
struct DependenceWalk {
    IPD_List* followed;
    std::vector<const ILNode*> pending;
};

/* A definition not followed yet: its assignment's right side is walked. */
void follow_Definition(const ILNode* def, DependenceWalk& walk)
{
    const RefPoint* rp = RP(def);
    if (RP_Kind(rp) != REF_DEFINE || !true_or_partial(rp)) return;
    const auto key = reinterpret_cast<uintptr_t>(def);
    if (IPD_List_Member(walk.followed, key)) return;
    IPD_List_Insert_Sorted(walk.followed, key);
    const ILNode* stmt = IL_ParentThroughLinks(def);
    if (stmt) {
        const int32_t k = IL_Kind(stmt);
        if (k == IL_ARRAY_BASE_MEMBER || k == IL_INDIRECT || k == IL_MEMBER || k == IL_SUBSCRIPT_INDEX)
            stmt = IL_ParentThroughLinks(stmt);
    }
    if (stmt && IL_Kind(stmt) == IL_ASSIGN) walk.pending.push_back(IL_Op(stmt, 2));
}

/* The variables the tree uses, and along the definitions that reach each of
 * those uses, the variables of the right sides that give them their values. */
void add_Dependences_Of_Tree(const ILNode* tree, ObjectSet* d, DependenceWalk& walk)
{
    if (!d) fail(__LINE__, "変数リストがNULL");
    walk.pending.push_back(tree);
    while (!walk.pending.empty()) {
        const ILNode* t = walk.pending.back();
        walk.pending.pop_back();
        IL_VisitPreOrder(t, [&](const ILNode* n) {
            if (!IL_HasWalkableShape(n)) fail(__LINE__, "ILツリーが壊れている");
            const int32_t k = IL_Kind(n);
            if ((k != IL_OPT_ID && k != IL_OPT_TEMP) || !Dflow_IsRefNode(n) || !RP(n)) return;
            const RefPoint* rp = RP(n);
            if (!true_or_partial(rp) || !rp->Object) return;
            if (rp->Object == Dflow_SideEffectObject()) fail(__LINE__, "ダミー変数には依存はない");
            d->add(rp->Object);
            for (const ILNode* def : reaching_definitions(n)) follow_Definition(def, walk);
        });
    }
}

/* The set closed over the assignments that give its variables their values:
 * every definition of a variable of the set, and from the uses on their
 * right sides only the definitions that reach those uses. */
void add_Dependences(ObjectSet& s)
{
    std::vector<const Object*> first;
    for (const IPD_ListCell* c = s.list->first; c; c = c->next) first.push_back(reinterpret_cast<const Object*>(c->key));
    DependenceWalk walk{ IPD_New_List(par_work), {} };
    for (const Object* o : first)
        each_reference(o, [&](const ILNode* r) {
            follow_Definition(r, walk);
            while (!walk.pending.empty()) {
                const ILNode* right = walk.pending.back();
                walk.pending.pop_back();
                add_Dependences_Of_Tree(right, &s, walk);
            }
        });
}

IPD_List* records_of(const ObjectSet& s, MemSection* section)
{
    IPD_List* out = IPD_New_List(section);
    for (const IPD_ListCell* c = s.list->first; c; c = c->next)
        if (const auto* ip = static_cast<IP_Object*>(reinterpret_cast<const Object*>(c->key)->IP_Object))
            IPD_List_Insert_Sorted(out, reinterpret_cast<uintptr_t>(ip));
    return out;
}

/* the expression a block branches on: the first operand of its last statement */
const ILNode* branch_of(const BBlock* b)
{
    const ILNode* last = nullptr;
    for (const ILNode* head : IL_Stmts(b)) last = head;
    const ILNode* stmt = last ? IL_Op(last, 1) : nullptr;
    return stmt && IL_HasWalkableShape(stmt) && IL_Shape(stmt) > IL_SHAPE_LEAF && IL_Shape(stmt) != IL_SHAPE_LIST
               ? IL_Op(stmt, 1)
               : nullptr;
}

/* an edge that leaves the innermost loop of its source: its target lies
 * outside that loop (the scope's root stands for no loop) */
bool is_Loop_Exit_Edge(const BBlock* from, const BBlock* to)
{
    const Loop* loop = from->Ext ? from->Ext->BelongingLoop : nullptr;
    if (!loop || !loop->ParentLoop) return false;
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->first == from && e->second == to) return true;
    for (const Loop* l = to && to->Ext ? to->Ext->BelongingLoop : nullptr; l; l = l->ParentLoop)
        if (l == loop) return false;
    return true;
}

int successors(const BBlock* b)
{
    int n = 0;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) ++n;
    return n;
}

bool exits_its_loop(const BBlock* b)
{
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (is_Loop_Exit_Edge(b, e->BBlock_)) return true;
    return false;
}

/* the Object of a variable named by a symbol word of an array descriptor */
const Object* object_of_symbol_word(intptr_t word)
{
    const auto* sym = reinterpret_cast<const DictSymbol*>(word);
    return sym ? static_cast<const Object*>(sym->OptInfo) : nullptr;
}

/* The variables an array's shape is computed from: per dimension, last to
 * first, the multiplier, the upper and the lower bound that are held in a
 * variable.  Objects after the first function Object are not variables of
 * this function. */
void add_Shape_Variables(ObjectSet& s)
{
    for (const Object* o = Dflow_FirstObject(); o && o->Kind != OBJ_FUNCTION; o = o->Next) {
        const DictSymbol* sym = o->Symbol;
        if (!sym || !Sym_Is(sym, TI_IS_ARRAY) || !sym->Array) continue;
        const ArrayDict* a = sym->Array;
        for (int32_t d = a->NumOfDims - 1; d >= 0; --d) {
            const ArrayDimension& dim = a->Dims[d];
            const struct {
                uint32_t flag;
                intptr_t word;
            } parts[] = {{1u, dim.Multiplier}, {2u, dim.UpperBound}, {4u, dim.LowerBound}};
            for (const auto& p : parts)
                if (dim.Flags & p.flag)
                    if (const Object* x = object_of_symbol_word(p.word)) s.add(x);
        }
    }
}

/* The control trees of a loop's DO record are copies outside the statement
 * stream: their leaves may carry no reference, so a named leaf stands for
 * its symbol's Object. */
void collect_Objects_Of_Control_Tree(const ILNode* tree, ObjectSet& s)
{
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        if (!IL_HasWalkableShape(n)) fail(__LINE__, "ILツリーが壊れている");
        const Object* o = object_of_ref(n);
        if (!o && IL_Kind(n) == IL_ID) o = object_of_symbol_word(reinterpret_cast<intptr_t>(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)));
        if (o && o != Dflow_SideEffectObject()) s.add(o);
    });
}

/* the control variable, the bounds and the step of a DO loop headed by the block */
void add_Loop_Control_Variables(const BBlock* b, ObjectSet& s)
{
    const ExtendedBBlock* x = b->Ext;
    if (!x || !(x->BlockFlags & EXT_BB_LOOP_ENTRY) || !x->BelongingLoop) return;
    const auto* trees = static_cast<ILNode* const*>(x->BelongingLoop->DoLoop);
    if (!trees) return;
    for (int32_t i = 0; i < HOPT_DO_LOOP_TRIP_COUNT; ++i) collect_Objects_Of_Control_Tree(trees[i], s);
}

IPD_List* used_For_Array(MemSection* section)
{
    ObjectSet s(par_work);
    add_Shape_Variables(s);
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        each_reference(o, [&](const ILNode* r) {
            if (RP_IsUse(RP(r)) && is_Subscript_Use(r)) s.add(o);
        });
    add_Dependences(s);
    return records_of(s, section);
}

IPD_List* used_For_Loop(MemSection* section)
{
    ObjectSet s(par_work);
    for (const BBlock* b : IL_SequenceBlocks(current_function)) {
        add_Loop_Control_Variables(b, s);
        if (successors(b) > 1 && exits_its_loop(b)) collect_Objects_Of_Tree(branch_of(b), s);
    }
    add_Dependences(s);
    return records_of(s, section);
}

IPD_List* used_For_Branch(MemSection* section)
{
    ObjectSet s(par_work);
    for (const BBlock* b : IL_SequenceBlocks(current_function))
        if (successors(b) > 1 && !exits_its_loop(b)) collect_Objects_Of_Tree(branch_of(b), s);
    add_Dependences(s);
    return records_of(s, section);
}

/* the callee's list in the caller's variables at the call (formals become
 * the actuals, globals stay), of those the caller uses */
IPD_List* par_Info_Of_CallSite(CG_Node* caller, CGCallSite* site, const IPD_List* list, const IPD_List* used)
{
    IPD_List* mapped = IPD_Map_Callee_Summary(list, caller, site, 0, par_work);
    return IPD_List_Intersection(mapped, used, par_work);
}

int par_Info_Of_Proc(CG_Node* node)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!(d->SummaryFlags & IPD_HAS_LS) || !(d->SummaryFlags & IPD_HAS_GS)) return 1;
    IPD_LS* ls = IPD_Open_LS(node);
    IPD_GS* gs = IPD_Open_GS(node);
    const IPD_List* used = IPD_Used_Set(gs);
    struct Pair {
        int option;
        IPD_List* IPD_LS::*local;
        IPD_List* IPD_GS::*global;
    } pairs[] = {{opt_ip_dflow_cloning_for_array, &IPD_LS::UsedForArray, &IPD_GS::UsedForArray},
                 {opt_ip_dflow_cloning_for_loop, &IPD_LS::UsedForLoop, &IPD_GS::UsedForLoop},
                 {opt_ip_dflow_cloning_for_branch, &IPD_LS::UsedForBranch, &IPD_GS::UsedForBranch}};
    int complete = 1;
    for (const Pair& p : pairs) {
        if (!enabled(p.option)) continue;
        IPD_List* own = ls->*p.local;
        gs->*p.global = own ? IPD_List_Intersection(own, used, d->MemForGS) : IPD_New_List(d->MemForGS);
    }
    for (FW_Cell* c = node->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        if ((e->flags & 1u) || !e->callee) continue;
        const DflowInfo* cd = IPD_Dflow_Info(e->callee);
        if (!cd || !(cd->Marks & IPD_MARK_VISITED)) {
            complete = 0;
            continue;
        }
        if (e->callee->type != OPT_PROC || !(cd->SummaryFlags & IPD_HAS_GS)) continue;
        IPD_GS* cgs = IPD_Open_GS(e->callee);
        for (FW_Cell* sc = e->callsites; sc; sc = sc->next) {
            auto* site = static_cast<CGCallSite*>(sc->value);
            if (site->flags & 1u) continue;
            for (const Pair& p : pairs) {
                if (!enabled(p.option) || !(cgs->*p.global)) continue;
                IPD_List* seen = par_Info_Of_CallSite(node, site, cgs->*p.global, used);
                for (const IPD_ListCell* k = seen->first; k; k = k->next) IPD_List_Insert_Sorted(gs->*p.global, k->key);
            }
        }
        IPD_Close_GS(e->callee);
    }
    IPD_Close_GS(node);
    IPD_Close_LS(node);
    FlushMemSection(par_work);
    return complete;
}

int par_step(CG_Node* n) { return n->type == OPT_PROC ? par_Info_Of_Proc(n) : 1; }

} // namespace

void IPD_Par_Info_For_Scope(void)
{
    CG_Node* node = IPD_Current_Proc;
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || d->LS_OpenCount <= 0 || !d->LocalSummary) fail(__LINE__, "ローカルサマリが開いていない");
    if (!par_work) CreateMemSection(&par_work, "&ipd_Par_Work");
    IPD_LS* ls = d->LocalSummary;
    if (enabled(opt_ip_dflow_cloning_for_array)) ls->UsedForArray = used_For_Array(d->MemForLS);
    if (enabled(opt_ip_dflow_cloning_for_loop)) ls->UsedForLoop = used_For_Loop(d->MemForLS);
    if (enabled(opt_ip_dflow_cloning_for_branch)) ls->UsedForBranch = used_For_Branch(d->MemForLS);
    FlushMemSection(par_work);
}

void IPD_Par_Info_Propagation(void)
{
    if (!par_work) CreateMemSection(&par_work, "&ipd_Par_Work");
    IPD_Compute_SCC();
    IPD_Clear_Visit_Marks();
    IPD_For_Each_Group(1, par_step, nullptr);
    IPD_Clear_Visit_Marks();
}

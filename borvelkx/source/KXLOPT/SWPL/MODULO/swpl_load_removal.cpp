/*
 * Load removal: the loads of one array of doubles that later iterations
 * repeat at a displacement one increment lower.  The analysis finds each
 * array's loads, its base increment and the window of 8-byte slots the loads
 * cover; the slide-register allocation reads the window to place a value
 * once for all the iterations that load it.
 *
 * The values of removed loads can only travel from iteration to iteration
 * in slide registers.  On a target without a slide window the analysis
 * still runs (its set feeds the traces and the slide pitch), but no array is
 * removable and the DAG keeps every load.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <cstdlib>
#include <vector>

namespace {

// Collects the loads of a loop body per array, decides which arrays can hand values on between
// iterations, and replaces their loads in the DAG. LoadRemoval_BuildSet fills a LoadRemovalInfoSet
// that the later steps share. LoadRemoval_UpdateDAG then builds one or more wide loads per
// removable array, which take over the dependences of the old nodes before those are deleted.
// LoadRemoval_FinalizePairs afterwards cuts the provisional target lists down to one or two
// variables, so it must run after the update. The query functions at the end answer from the same
// target slots and the LRI_REMOVABLE flag.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

struct FoundLoad {
    ILNode* dest = nullptr;
    ILNode* load = nullptr;
    bool inCombine = false;
};

// Walks from the statement head through the right side of an assignment to a load, noting the
// destination on the way. In a COMBINE the elements are tried in order and the first load found
// wins; inCombine then tells the caller that the load came with other work, such as a base update.
bool findLoad(ILNode* n, FoundLoad& out, bool combine)
{
    while (n) {
        switch (IL_Kind(n)) {
        case IL_LIL_STMT_HEAD: n = IL_Op(n, 1); continue;
        case IL_LIL_ASSIGN:
            out.dest = IL_Op(n, 1);
            n = IL_Op(n, 2);
            continue;
        case IL_COMBINE:
            for (ILNode* e : IL_Elements(n))
                if (findLoad(e, out, true)) return true;
            return false;
        case IL_LOAD:
            out.load = n;
            out.inCombine = combine;
            return true;
        default: return false;
        }
    }
    return false;
}

bool isConst(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

// A load takes part when it has a reference operand and a constant displacement, from which its
// offset is computed, and when it fills a pair or a single double.
bool qualifies(const FoundLoad& f)
{
    ILNode* l = f.load;
    if (!IL_Op(l, 3) || !isConst(IL_Op(l, 2)) || !f.dest) return false;
    if (IL_Kind(f.dest) == IL_PAIR) return true;
    /* MD_GetValueAttrCode answers the pointer and structure codes for a
     * leaf flagged so, never the double code */
    return MD_GetValueAttrCode(f.dest) == ATTR_FLOAT_8;
}

/* The references of an Object in the block, in order. */
template <class F> void eachRef(BBlock* b, Object* o, F&& f)
{
    // An object without references in the block gives no callbacks at all, so definedAtMostOnce
    // answers true and upwardExposed false for it. The callback returns false to end the walk
    // early.
    RefBlock* rb = o ? Get_RefBlock_In_BBlock(b, o) : nullptr;
    if (!rb) return;
    if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (!f(r)) return;
        // The chain is cut at the block's last reference and not followed through NextRef any
        // further.
        if (r == rb->LastRefPoint) return;
    }
}

bool definedAtMostOnce(BBlock* b, Object* o)
{
    int32_t defs = 0;
    eachRef(b, o, [&](ILNode* r) {
        if (RP_IsDef(RP(r))) ++defs;
        return true;
    });
    return defs <= 1;
}

// Tells whether the block reads the object before it writes it, so that the value comes from a
// previous iteration or from before the loop. The first pure definition settles the matter, and
// uses after it no longer count.
bool upwardExposed(BBlock* b, Object* o)
{
    bool exposed = false;
    eachRef(b, o, [&](ILNode* r) {
        const int32_t k = RP_Kind(RP(r));
        if (k == REF_DEFINE) return false;
        if (k == REF_USE || k == REF_DEFINE_AND_USE) {
            exposed = true;
            return false;
        }
        return true;
    });
    return exposed;
}

ILNode* parentThroughLink(ILNode* n)
{
    ILNode* p = IL_Parent(n);
    return p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD ? IL_Parent(p) : p;
}

// Returns the constant by which the body advances the base, or null. The base needs exactly one
// definition, of the form base = base + constant with the operands in either order. Before it at
// most one use is allowed, and only in the defining statement, so displacements in other
// statements are all relative to the advanced base.
ILNode* baseIncrement(ILNode* base, BBlock* b)
{
    Object* o = Get_Object_Of_Node(base);
    ILNode* def = nullptr;
    int32_t usesBefore = 0;
    ILNode* useBefore = nullptr;
    bool bad = false;
    eachRef(b, o, [&](ILNode* r) {
        const int32_t k = RP_Kind(RP(r));
        if (k == REF_DEFINE || k == REF_DEFINE_AND_USE) {
            if (def) {
                bad = true;
                return false;
            }
            def = r;
            // For base = base + 16 the one earlier use is the addition's own operand. A use in a
            // statement above would see the old base, and its displacement could not be compared
            // with those of the loads below.
            if (usesBefore > 1 || (useBefore && IL_GetStmtHead(useBefore) != IL_GetStmtHead(r))) {
                bad = true;
                return false;
            }
        }
        if ((k == REF_USE || k == REF_DEFINE_AND_USE) && !def) {
            ++usesBefore;
            useBefore = r;
        }
        return true;
    });
    if (bad || !def) return nullptr;
    ILNode* a = parentThroughLink(def);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != def) return nullptr;
    ILNode* add = IL_Op(a, 2);
    if (!add || IL_Kind(add) != IL_INT_ADD) return nullptr;
    auto ofBase = [&](ILNode* x) { return x && SwplLil_IsVariableLeaf(x) && Get_Object_Of_Node(x) == o; };
    if (ofBase(IL_Op(add, 1)) && isConst(IL_Op(add, 2))) return IL_Op(add, 2);
    if (ofBase(IL_Op(add, 2)) && isConst(IL_Op(add, 1))) return IL_Op(add, 1);
    return nullptr;
}

// Returns the increment node shared by all loads of the array, or null if the array does not
// qualify. The caller leaves such an array without targets and without the removable flag.
ILNode* findIncrement(LoadRemovalInfo* info, BBlock* b)
{
    if (BAG_Size(info->Loads) == 0) return nullptr;
    Object* base = nullptr;
    ILNode* baseLeaf = nullptr;
    for (int32_t i = 0; i < BAG_Size(info->Loads); ++i) {
        auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, i));
        if (!SwplLil_IsVariableLeaf(l->Base) || !isConst(l->Disp)) continue;
        Object* o = Get_Object_Of_Node(l->Base);
        if (!base) {
            base = o;
            baseLeaf = l->Base;
        } else if (o != base) {
            // Offsets from two different bases cannot be placed in one window.
            return nullptr;
        }
    }
    if (!base) return nullptr;
    for (int32_t i = 0; i < BAG_Size(info->Loads); ++i) {
        auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, i));
        for (ILNode* d : {l->Dest1, l->Dest2}) {
            if (!d) continue;
            Object* o = Get_Object_Of_Node(d);
            // A loaded variable must hold only the loaded value within an iteration. A second
            // definition, or a read before the load, would give it another meaning than the slot
            // it stands for.
            if (!definedAtMostOnce(b, o) || upwardExposed(b, o)) return nullptr;
        }
    }
    // A store to the array in the body could change an element between the iteration that loads it
    // and a later one that would reuse the value, so one definition of the key rules the array
    // out.
    bool stored = false;
    eachRef(b, info->Key, [&](ILNode* r) {
        if (RP_IsDef(RP(r))) stored = true;
        return !stored;
    });
    if (stored) return nullptr;
    return baseIncrement(baseLeaf, b);
}

int32_t ascending(void* a, void* b)
{
    const auto x = (int32_t) static_cast<LoadInfo*>(a)->Offset, y = (int32_t) static_cast<LoadInfo*>(b)->Offset;
    return x < y ? -1 : x > y ? 1 : 0;
}
int32_t descending(void* a, void* b) { return ascending(b, a); }

void dumpLeaf(FILE* f, const ILNode* n)
{
    if (n) LIL_DumpOperation(f, n);
    else std::fputs("???", f);
}

} // namespace

LoadRemovalInfoSet* LoadRemovalInfoSet_Create(void)
{
    auto* s = static_cast<LoadRemovalInfoSet*>(SwplMem_Alloc(sizeof(LoadRemovalInfoSet), "LoadRemovalInfoSetImplementation"));
    s->infos = BAG_Create(10);
    return s;
}

LoadRemovalInfo* LoadRemovalInfo_Create(Object* key)
{
    auto* i = static_cast<LoadRemovalInfo*>(SwplMem_Alloc(sizeof(LoadRemovalInfo), "LoadRemovalInfoImplementation"));
    *i = LoadRemovalInfo{key, BAG_Create(10), BAG_Create(10), -1, -1, nullptr, nullptr, -1, nullptr, -1, 0};
    return i;
}

LoadTargetInfo* LoadTargetInfo_Create(ILNode* var, int64_t offset)
{
    auto* t = static_cast<LoadTargetInfo*>(SwplMem_Alloc(sizeof(LoadTargetInfo), "LoadTargetInfoImplementation"));
    *t = LoadTargetInfo{var, offset, -1};
    return t;
}

// Lays the loaded values out as 8-byte slots, with index 0 at the end that the base moves towards.
// With Inc 16 and loads at 0, 8, 16 and 24, Max is 24 and the indices are 3, 2, 1 and 0. The value
// at offset 24 is found at offset 8 one iteration later, so an index grows by Inc / 8, here 2, per
// iteration.
void LoadRemoval_BuildTargets(LoadRemovalInfo* info)
{
    BAG_Sort(info->Loads, info->Inc > 0 ? ascending : descending);
    info->Min = INT32_MAX;
    info->Max = INT32_MIN;
    for (int32_t i = 0; i < BAG_Size(info->Loads); ++i) {
        auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, i));
        LoadTargetInfo* t1 = LoadTargetInfo_Create(l->Dest1, l->Offset);
        LoadTargetInfo* t2 = l->Dest2 ? LoadTargetInfo_Create(l->Dest2, l->Offset + 8) : nullptr;
        // The halves of a pair are added in the direction of the sort, so Targets runs from the
        // highest index down to 0 for either sign of the increment.
        if (info->Inc > 0) {
            BAG_Add(info->Targets, t1);
            if (t2) BAG_Add(info->Targets, t2);
        } else {
            if (t2) BAG_Add(info->Targets, t2);
            BAG_Add(info->Targets, t1);
        }
        if (l->Offset < info->Min) info->Min = l->Offset;
        // A pair reaches 8 bytes beyond its displacement, and its second half can be the highest
        // slot of the window.
        const int64_t top = l->Dest2 ? l->Offset + 8 : l->Offset;
        if (top > info->Max) info->Max = top;
    }
    for (int32_t i = 0; i < BAG_Size(info->Targets); ++i) {
        auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, i));
        // The operands are chosen by the sign of the increment so that the distance is never
        // negative; the shift then turns bytes into slots.
        const uint32_t slots = (uint32_t)(info->Inc > 0 ? info->Max - t->Offset : t->Offset - info->Min);
        t->Index = (int32_t)(slots >> 3);
    }
}

// Sets or clears the removable flag from the window. Offsets 0 to 24 span 32 bytes; with an
// increment of 16 the windows of neighbouring iterations share two slots, so values can be reused.
// With an increment of 32 they share none. The option limits the span, counted in slots of 8
// bytes.
void LoadRemoval_SetRemovable(LoadRemovalInfo* info)
{
    const int64_t span = info->Max - info->Min + 8;
    const int64_t inc = info->Inc < 0 ? -info->Inc : info->Inc;
    /* an increment of 0 reloads the same slots every iteration: there is
     * no later iteration a value could be handed to */
    const bool removable = info->IncNode && info->Inc != 0 && inc < span &&
                           span <= 8 * (int64_t)opt_lopt_modulo_schedule_max_cover_for_load_removal;
    if (removable) info->Flags |= LRI_REMOVABLE;
    else info->Flags &= ~LRI_REMOVABLE;
}

// Groups the qualifying loads of the body by array, one record per key, and then analyses each
// group. The Node fields of the loads stay null here, since LoadRemoval_UpdateDAG looks the nodes
// up.
LoadRemovalInfoSet* LoadRemoval_BuildSet(BBlock* body)
{
    LoadRemovalInfoSet* set = LoadRemovalInfoSet_Create();
    for (ILNode* s : IL_Stmts(body)) {
        FoundLoad f;
        if (!findLoad(s, f, false) || !qualifies(f)) continue;
        Object* key = Get_Object_Of_Node(IL_Op(f.load, 3));
        LoadRemovalInfo* info = nullptr;
        for (int32_t i = 0; i < BAG_Size(set->infos) && !info; ++i)
            if (static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i))->Key == key)
                info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        if (!info) {
            info = LoadRemovalInfo_Create(key);
            BAG_Add(set->infos, info);
        }
        info->LastLoad = f.load;
        // One load inside a COMBINE marks the whole array. LoadRemoval_MakeCoalescedLoad reads the
        // mark to decide whether its replacement also has to advance the base.
        if (f.inCombine) info->Flags |= LRI_UPDATE;
        auto* l = static_cast<LoadInfo*>(SwplMem_Alloc(sizeof(LoadInfo), "LoadInfoImplementation"));
        *l = LoadInfo{IL_GetStmtHead(s), f.dest, nullptr, IL_Op(f.load, 1), IL_Op(f.load, 2), IL_Op(f.load, 3),
                      SwplLil_GetConstValue(IL_Op(f.load, 2)), nullptr};
        // For a pair, the two elements become separate destinations. For a single double, Dest1 is
        // the destination itself and Dest2 stays null, which later code takes as the sign of an
        // 8-byte load.
        if (IL_Kind(f.dest) == IL_PAIR) {
            int32_t n = 0;
            for (ILNode* e : IL_Elements(f.dest)) {
                if (n == 0) l->Dest1 = e;
                else if (n == 1) l->Dest2 = e;
                else fail("unexpected child of pair");
                ++n;
            }
            if (n == 0) fail("empty target");
        }
        BAG_Add(info->Loads, l);
    }
    /* the values of removed loads travel only in slide registers */
    const bool window = opt_md_ppc && opt_lopt_modulo_schedule_estimate_pvp_reg;
    for (int32_t i = 0; i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        info->IncNode = findIncrement(info, body);
        if (!info->IncNode) continue;
        info->Inc = SwplLil_GetConstValue(info->IncNode);
        LoadRemoval_BuildTargets(info);
        LoadRemoval_SetRemovable(info);
        // The flag is cleared only after the targets and the range were computed, so the set keeps
        // them for the dump while the steps that test the flag leave the array alone.
        if (!window) info->Flags &= ~LRI_REMOVABLE;
    }
    return set;
}

void LoadRemoval_DumpSet(LoadRemovalInfoSet* set)
{
    FILE* f = Swpl_Dump();
    std::fprintf(f, "; Load Removal Info Set: <<\n");
    for (int32_t i = 0; set && i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        std::fprintf(f, ";  ");
        if (info->Key) {
            // The key is an object and not a tree node, so a reference node is made just for
            // printing and freed at once.
            ILNode* leaf = Make_Ref_Node_Of_Object(info->Key, REF_DEFINE);
            dumpLeaf(f, leaf);
            IL_FreeNode(leaf);
        } else {
            std::fputs("???", f);
        }
        std::fprintf(f, "[]:\n;    [min=%lld/max=%lld/inc=%lld/stage=%d/%c%c] <<\n", (long long)info->Min,
                     (long long)info->Max, (long long)info->Inc, info->Stage, info->Flags & LRI_UPDATE ? 'U' : '-',
                     info->Flags & LRI_REMOVABLE ? '*' : '-');
        std::fprintf(f, ";    Targets: <<\n");
        const int32_t unit = (int32_t)((uint32_t)info->Inc >> 3);
        for (int32_t j = 0; j < BAG_Size(info->Targets); ++j) {
            auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, j));
            /* an increment below one slot has no slot index to divide by */
            std::fprintf(f, ";      [index=%4d[%2d:%2d]/offset=%4lld]: ", t->Index, unit ? t->Index / unit : 0,
                         unit ? t->Index % unit : 0, (long long)t->Offset);
            dumpLeaf(f, t->Var);
            std::fprintf(f, "\n");
        }
        std::fprintf(f, ";    >>\n;    Loads: <<\n");
        for (int32_t j = 0; j < BAG_Size(info->Loads); ++j) {
            auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, j));
            std::fprintf(f, ";      {");
            dumpLeaf(f, l->Dest1);
            if (l->Dest2) {
                std::fprintf(f, ", ");
                dumpLeaf(f, l->Dest2);
            }
            std::fprintf(f, "}");
            if (l->Node) std::fprintf(f, "/DN%d", l->Node->number);
            std::fprintf(f, ":\n");
            LIL_DumpNode(f, IL_Kind(l->Stmt) == IL_LIL_STMT_HEAD ? IL_Op(l->Stmt, 1) : l->Stmt);
            std::fprintf(f, "\n");
        }
        std::fprintf(f, ";    >>\n");
        if (info->Coalesced) {
            std::fprintf(f, ";    Coalesced Nodes: <<\n");
            for (int32_t j = 0; j < BAG_Size(info->Coalesced); ++j) {
                auto* c = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, j));
                std::fprintf(f, ";        Coalesced Load: [offset=%lld/%s]\n", (long long)c->Offset, c->Flags & 1u ? "quad" : "double");
                if (c->Node) DAGNode_Dump(f, c->Node);
            }
            std::fprintf(f, ";    >>\n");
        }
        std::fprintf(f, ";  >>\n");
    }
    std::fprintf(f, "; >>\n");
}

// The pair, the node and the quad flag start empty, and LoadRemoval_MakeCoalescedLoad fills them
// in when the statement and its DAG node exist.
CoalescedLoadInfo* CoalescedLoadInfo_Create(LoadRemovalInfo* info, int32_t index, int64_t offset)
{
    auto* c = static_cast<CoalescedLoadInfo*>(SwplMem_Alloc(sizeof(CoalescedLoadInfo), "CoalescedLoadInfoImplementation"));
    *c = CoalescedLoadInfo{info, index, offset, nullptr, nullptr, 0};
    return c;
}

EdgeInfo* EdgeInfo_Create(DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kind)
{
    auto* e = static_cast<EdgeInfo*>(SwplMem_Alloc(sizeof(EdgeInfo), "EdgeInfoImplementation"));
    *e = EdgeInfo{from, to, latency, distance, kind};
    return e;
}

void EdgeInfo_Delete(EdgeInfo* e) { SwplMem_Free(e, "EdgeInfoImplementation"); }

// Compares node pointers only. It is what keeps keepEdges from carrying over a dependence between
// two loads that both disappear.
int32_t LoadRemoval_IsRemovedNode(const DAGNode* node, BAG* loads)
{
    for (int32_t i = 0; node && i < BAG_Size(loads); ++i)
        if (static_cast<LoadInfo*>(BAG_At(loads, i))->Node == node) return 1;
    return 0;
}

namespace {

int32_t level() { return opt_lopt_modulo_schedule_load_removal_trace_level; }

// A copied leaf may be marked as a use, so it is marked as a definition before it can stand on the
// left of an assignment.
ILNode* defCopy(const ILNode* leaf)
{
    ILNode* c = IL_CopyTree(leaf);
    if (Dflow_IsRefNode(c) && RP(c)) Set_RefPoint_Kind_Only(c, REF_DEFINE);
    return c;
}

ILNode* immediateOrConst(int64_t v)
{
    if (ILNode* n = SwplLil_MakeSmallImmediate(v)) return n;
    /* a displacement past the small immediates keeps its value in a constant */
    return v >= INT32_MIN && v <= INT32_MAX ? SwplLil_MakeIntConst(static_cast<int32_t>(v)) : SwplLil_MakeConst64(v);
}

// Notes the dependences of N for the new node, with latency, distance and kinds unchanged: an edge
// from N to a user at distance 1 becomes one from the new node to that user at distance 1. Edges
// inside an iteration and carried ones are kept in separate lists, so both lists are read in both
// directions.
void keepEdges(DAGNode* N, DAGNode* fresh, BAG* loads, std::vector<EdgeInfo*>& edges)
{
    FILE* f = Swpl_Dump();
    struct List {
        DAGEdge* edges;
        bool successors;
        const char* text;
    } lists[] = {{N->succEdges, true, "; C: Connect DN%d -> DN%d[ORIG=DN%d]\n"},
                 {N->succCarried, true, "; CR: Connect DN%d -> DN%d[ORIG=DN%d]\n"},
                 {N->predEdges, false, "; P: Connect DN%d -> DN%d[ORIG=DN%d]\n"},
                 {N->predCarried, false, "; PR: Connect DN%d -> DN%d[ORIG=%d]\n"}};
    for (const List& l : lists)
        for (DAGEdge* e = l.edges; e; e = e->next) {
            if (LoadRemoval_IsRemovedNode(e->node, loads)) continue;
            DAGNode* from = l.successors ? fresh : e->node;
            DAGNode* to = l.successors ? e->node : fresh;
            edges.push_back(EdgeInfo_Create(from, to, DAGEdge_Latency(e), DAGEdge_Distance(e), DAGEdge_Kinds(e)));
            if (level() > 10) std::fprintf(f, l.text, from->number, to->number, N->number);
        }
}

} // namespace

CoalescedLoadInfo* LoadRemoval_MakeCoalescedLoad(DAG* dag, LoadRemovalInfo* info, int64_t D, int32_t X, const int64_t* I,
                                                 int32_t size)
{
    CoalescedLoadInfo* c = CoalescedLoadInfo_Create(info, X, D);
    // The last load after the sort serves as the template. Its record holds the base leaf, so the
    // load itself is found again through the leaf's parent.
    auto* last = static_cast<LoadInfo*>(BAG_At(info->Loads, BAG_Size(info->Loads) - 1));
    ILNode* load = IL_Parent(last->Base);
    if (load && IL_Kind(load) == IL_LINK_VARIABLE_CHILD) load = IL_Parent(load);
    if (!load || IL_Kind(load) != IL_LOAD) fail("Ca't find load");
    ILNode* copy = IL_CopyTree(load);
    ILNode* oldDisp = IL_Op(copy, 2);
    ILNode* disp = immediateOrConst(D);
    // The swap puts the new displacement into the copied load and takes the old one out of the
    // tree, after which the old one can be freed.
    IL_SwapNodes(oldDisp, disp);
    IL_FreeTree(oldDisp);
    lilSetNodeAttr(copy, ATTR_FLOAT_16);
    /* the access is as wide as its type until the pair is finalized */
    Lil_SetField(copy, LF_LoadByteSize, 0);
    // G is the number of wide loads needed per iteration, the increment divided by 16 and rounded
    // up. For an increment of 32 it is 47 / 16 = 2: the load with X = 0 collects the targets with
    // indices 0, 1, 4 and 5, and the one with X = 2 collects 2, 3, 6 and 7.
    const int64_t A = info->Inc < 0 ? -info->Inc : info->Inc;
    const int64_t G = (A + 15) / 16;
    ILNode* pair = IL_NewNode(IL_PAIR);
    // The pair may therefore hold more than two variables for now. The node defines all variables
    // its slots will supply in later iterations too, until LoadRemoval_FinalizePairs leaves only
    // the ones it loads itself.
    for (int32_t i = 0; i < BAG_Size(info->Targets); ++i) {
        auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, i));
        if (G > 0 && (t->Index / 2) % G == (X / 2) % G) IL_ListAppend(pair, defCopy(t->Var));
    }
    ILNode* assign = SwplLil_MakeAssign(pair, copy);
    ILNode* stmt;
    // If the old loads came with a base update, the new statement has to advance the base as well,
    // because the statements that did so are deleted. Only one load per array receives I, so the
    // base moves once per iteration.
    if ((info->Flags & LRI_UPDATE) && I) {
        ILNode* base = IL_Op(copy, 1);
        ILNode* inc = immediateOrConst(*I);
        ILNode* update = SwplLil_MakeAdd(defCopy(base), base, inc);
        IL_FreeTree(inc);
        ILNode* combine = IL_NewNode(IL_COMBINE);
        IL_ListAppend(combine, update);
        IL_ListAppend(combine, assign);
        Lil_SetField(combine, LF_CombineType, 7);
        stmt = SwplLil_MakeStmtHead(combine);
    } else {
        stmt = SwplLil_MakeStmtHead(assign);
    }
    DAGNode* node = DAG_AddStmtNode(dag, stmt);
    // The edges are gathered first and added afterwards, so the lists keepEdges walks do not
    // change under it. The new node inherits the edges of all the array's loads, whichever slots
    // it reads.
    std::vector<EdgeInfo*> edges;
    for (int32_t i = 0; i < BAG_Size(info->Loads); ++i) {
        auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, i));
        if (level() > 100) {
            std::fprintf(Swpl_Dump(), "; ");
            LIL_DumpNode(Swpl_Dump(), IL_Op(l->Stmt, 1));
            std::fprintf(Swpl_Dump(), "\n");
        }
        if (l->Node) keepEdges(l->Node, node, info->Loads, edges);
    }
    for (EdgeInfo* e : edges) {
        DAG_AddEdge(dag, e->From, e->To, e->Latency, e->Distance, e->Kind);
        EdgeInfo_Delete(e);
    }
    c->Pair = pair;
    c->Node = node;
    // The size affects only this flag. The statement has the 16-byte form either way, and
    // narrowLoad reduces it later if the flag is clear.
    c->Flags = size > 8 ? 1u : 0u;
    return c;
}

// Makes just enough loads to cover the slots that are new in an iteration, starting at the slot
// with index 0. With an increment of 24 the first load has 16 bytes and index 0, and the second
// has the remaining 8 bytes and index 2.
BAG* LoadRemoval_Coalesce(DAG* dag, LoadRemovalInfo* info)
{
    BAG* made = BAG_Create(3);
    const int64_t A = info->Inc < 0 ? -info->Inc : info->Inc;
    int32_t index = 0;
    for (int64_t k = 0; k < A; k += 16) {
        const int32_t size = A - k <= 8 ? 8 : 16;
        const int64_t D = info->Inc < 0 ? info->Min + k : info->Max - k;
        // The increment goes along only with the first load, so a single node carries the update
        // of the base.
        BAG_Add(made, LoadRemoval_MakeCoalescedLoad(dag, info, D, index, k == 0 ? &info->Inc : nullptr, size));
        index += size == 16 ? 2 : 1;
    }
    const int32_t n = BAG_Size(made);
    // With three loads, the third gets an edge to the first and one to the second. A single load
    // needs no ordering.
    if (n > 1) {
        DAGNode* last = static_cast<CoalescedLoadInfo*>(BAG_At(made, n - 1))->Node;
        for (int32_t i = 0; i < n - 1; ++i) {
            DAGNode* to = static_cast<CoalescedLoadInfo*>(BAG_At(made, i))->Node;
            DAG_AddEdge(dag, last, to, DAGNode_StageLatency(last, to), 0, DEP_FLOW);
        }
    }
    return made;
}

// Runs in two passes over the set. The first builds all the new loads while the old nodes still
// exist, because their edges are copied from them; the second deletes the old nodes.
void LoadRemoval_UpdateDAG(DAG* dag, LoadRemovalInfoSet* set)
{
    if (!dag || !set) return;
    FILE* f = Swpl_Dump();
    if (level() > 0) {
        std::fprintf(f, "Before Update Load Removal ");
        DAG_Dump(f, dag);
    }
    for (int32_t i = 0; i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        if (!(info->Flags & LRI_REMOVABLE)) continue;
        for (int32_t j = 0; j < BAG_Size(info->Loads); ++j) {
            auto* l = static_cast<LoadInfo*>(BAG_At(info->Loads, j));
            l->Node = nullptr;
            // The DAG's nodes form a ring, so the search ends when it is back at the first node.
            // An empty DAG has no first node and leaves Node null.
            if (DAGNode* n = dag->first) {
                do {
                    if (n->stmt == l->Stmt) {
                        l->Node = n;
                        break;
                    }
                    n = n->next;
                } while (n != dag->first);
            }
        }
        info->Coalesced = LoadRemoval_Coalesce(dag, info);
    }
    // Arrays that are not removable never had Node set and are passed over. The list of nodes
    // already removed keeps a node shared by two records from being deleted twice.
    std::vector<DAGNode*> removed;
    for (int32_t i = 0; i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        for (int32_t j = 0; j < BAG_Size(info->Loads); ++j) {
            DAGNode* n = static_cast<LoadInfo*>(BAG_At(info->Loads, j))->Node;
            if (!n) continue;
            bool seen = false;
            for (DAGNode* r : removed) seen = seen || r == n;
            if (seen) continue;
            removed.push_back(n);
            if (level() > 10) std::fprintf(f, "; Remove DN%d\n", n->number);
            DAG_DeleteNode(n, dag);
        }
    }
    if (level() > 0) {
        LoadRemoval_DumpSet(set);
        std::fprintf(f, "After Update Load Removal ");
        DAG_Dump(f, dag);
    }
}

namespace {

// Returns null for a slot that no load names. Loads at offsets 0 and 16 alone, for example, leave
// index 1 without a variable.
ILNode* findTargetVar(LoadRemovalInfo* info, int32_t index)
{
    for (int32_t i = 0; i < BAG_Size(info->Targets); ++i) {
        auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, i));
        if (t->Index == index) return t->Var;
    }
    return nullptr;
}

// Climbs from the pair to its assignment and returns the load on the other side. It depends on the
// pair still being in place, so it has to be called before the pair is swapped out.
ILNode* loadOfPair(ILNode* pair)
{
    ILNode* a = IL_Parent(pair);
    if (a && IL_Kind(a) == IL_LINK_VARIABLE_CHILD) a = IL_Parent(a);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != pair || !IL_Op(a, 2) || IL_Kind(IL_Op(a, 2)) != IL_LOAD)
        fail("Ca't find load");
    return IL_Op(a, 2);
}

// Turns the provisional 16-byte load into one of 8 bytes. A reference that covers two elements is
// split: the second half takes its place in the load, and the first is freed.
void narrowLoad(ILNode* load)
{
    /* a reference that names one 8-byte element (copied from the loads it
     * replaces) has no halves and stays */
    ILNode* ref = IL_Op(load, 3);
    if (ref && RP(ref) && (RP(ref)->RefFlagWord & RF_CoalescingMask)) {
        ILNode* first = nullptr;
        ILNode* second = nullptr;
        Split_Coalesced_RefPoint(ref, &first, &second);
        IL_FreeTree(first);
        IL_SwapNodes(ref, second);
        IL_FreeTree(ref);
    }
    Lil_SetField(load, LF_LoadByteSize, 8);
    lilSetNodeAttr(load, ATTR_FLOAT_8);
}

} // namespace

// Replaces each provisional target list by the variables the load really fills: the target at its
// index and, for a quad load, the one at the next index. Arrays that LoadRemoval_UpdateDAG did not
// coalesce are skipped.
void LoadRemoval_FinalizePairs(LoadRemovalInfoSet* set)
{
    for (int32_t i = 0; set && i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        if (!(info->Flags & LRI_REMOVABLE) || !info->Coalesced) continue;
        for (int32_t j = 0; j < BAG_Size(info->Coalesced); ++j) {
            auto* c = static_cast<CoalescedLoadInfo*>(BAG_At(info->Coalesced, j));
            const bool quad = c->Flags & 1u;
            ILNode* V1 = findTargetVar(info, c->Index);
            ILNode* V2 = quad ? findTargetVar(info, c->Index + 1) : nullptr;
            if (quad && (!V1 || !V2)) fail("finding pair node failed");
            if (!V1) fail("variable not found");
            if (V2) {
                // The elements are put into a vector first, because detaching them changes the
                // list that would otherwise be walked.
                std::vector<ILNode*> old;
                for (ILNode* e : IL_Elements(c->Pair)) old.push_back(e);
                for (ILNode* e : old) {
                    IL_DetachNode(e);
                    IL_FreeTree(e);
                }
                IL_ListAppend(c->Pair, defCopy(V1));
                IL_ListAppend(c->Pair, defCopy(V2));
            } else {
                // The load is fetched while the pair still has its parent. After the swap a plain
                // variable stands on the left side, and the record points to that variable instead
                // of the freed pair.
                ILNode* load = loadOfPair(c->Pair);
                ILNode* v = defCopy(V1);
                IL_SwapNodes(c->Pair, v);
                IL_FreeTree(c->Pair);
                c->Pair = v;
                narrowLoad(load);
            }
            // The leaves of the statement have been replaced, so what the node holds about its
            // references must follow.
            if (c->Node) DAGNode_RefreshRefs(c->Node);
        }
    }
}

void LoadRemovalInfoSet_Delete(LoadRemovalInfoSet* set)
{
    if (!set) return;
    for (int32_t i = 0; i < BAG_Size(set->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(set->infos, i));
        for (int32_t j = 0; j < BAG_Size(info->Loads); ++j) SwplMem_Free(BAG_At(info->Loads, j), "LoadInfoImplementation");
        for (int32_t j = 0; j < BAG_Size(info->Targets); ++j)
            SwplMem_Free(BAG_At(info->Targets, j), "LoadTargetInfoImplementation");
        BAG_Delete(info->Loads);
        BAG_Delete(info->Targets);
        SwplMem_Free(info, "LoadRemovalInfoImplementation");
    }
    BAG_Delete(set->infos);
    SwplMem_Free(set, "LoadRemovalInfoSet");
}

// Maps a loaded variable to the one that first receives its value, and reports how many iterations
// lie between them. With an increment of 16 there are 2 slots per iteration, so index 3 maps to
// index 1 at distance 1, while indices 0 and 1 map to themselves at distance 0. For an object that
// is no removable target, v itself is returned and the two outputs are left untouched, so the
// caller must set them beforehand.
Object* Swpl_LoadRemovalRepresentative(Object* v, LoadRemovalInfoSet* R, int32_t* distance, int32_t* increment)
{
    if (!R) return v;
    for (int32_t i = 0; i < BAG_Size(R->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(R->infos, i));
        if (!(info->Flags & LRI_REMOVABLE)) continue;
        const int64_t unit = info->Inc / 8;
        for (int32_t j = 0; j < BAG_Size(info->Targets); ++j) {
            auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, j));
            if (Get_Object_Of_Node(t->Var) != v) continue;
            // An increment below 8 bytes gives a unit of 0. The target then stands for itself, and
            // the remainder and the division further down are avoided.
            const int64_t r = unit ? t->Index % unit : t->Index;
            for (int32_t k = 0; k < BAG_Size(info->Targets); ++k) {
                auto* t2 = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, k));
                if (t2->Index != r) continue;
                const int32_t d = unit ? (int32_t)((t->Index - t2->Index) / unit) : 0;
                if (distance) *distance = d;
                if (increment) *increment = (int32_t)info->Inc;
                Object* rep = Get_Object_Of_Node(t2->Var);
                if (opt_lopt_modulo_schedule_load_removal_trace_level > 0) {
                    FILE* f = Swpl_Dump();
                    std::fprintf(f, "; RepObj: ");
                    dumpLeaf(f, t->Var);
                    std::fprintf(f, " => ");
                    dumpLeaf(f, t2->Var);
                    std::fprintf(f, "/%d\n", distance ? d : 0);
                }
                return rep;
            }
            // A target whose matching slot has no variable has nothing to be represented by, so
            // the compilation stops here.
            fail("rep. object not found");
        }
    }
    return v;
}

// Without a set or a leaf the answer is 0. Targets of arrays that are not removable do not count
// either, since their loads stay in the DAG.
int32_t Swpl_IsLoadRemovalTarget(const ILNode* leaf, LoadRemovalInfoSet* R)
{
    if (!R || !leaf) return 0;
    Object* v = Get_Object_Of_Node(leaf);
    for (int32_t i = 0; i < BAG_Size(R->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(R->infos, i));
        if (!(info->Flags & LRI_REMOVABLE)) continue;
        for (int32_t j = 0; j < BAG_Size(info->Targets); ++j)
            if (Get_Object_Of_Node(static_cast<LoadTargetInfo*>(BAG_At(info->Targets, j))->Var) == v) return 1;
    }
    return 0;
}

// Tells whether a variable's slot is among those the current iteration loads. With an increment of
// 16, indices 0 and 1 answer 1, while 2 and 3 hold values from earlier iterations and answer 0. A
// variable outside the removable arrays answers 1, as does any leaf when there is no set.
int32_t Swpl_IsTargetWithinIncrement(const ILNode* leaf, LoadRemovalInfoSet* R)
{
    if (!R) return 1;
    Object* v = Get_Object_Of_Node(leaf);
    for (int32_t i = 0; i < BAG_Size(R->infos); ++i) {
        auto* info = static_cast<LoadRemovalInfo*>(BAG_At(R->infos, i));
        if (!(info->Flags & LRI_REMOVABLE)) continue;
        for (int32_t j = 0; j < BAG_Size(info->Targets); ++j) {
            auto* t = static_cast<LoadTargetInfo*>(BAG_At(info->Targets, j));
            if (Get_Object_Of_Node(t->Var) == v) return t->Index < info->Inc / 8 ? 1 : 0;
        }
    }
    return 1;
}

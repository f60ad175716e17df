/*
 * Dependence edges from the array analysis, the pairwise dependence
 * queries and the entry points through which the other optimizers use the
 * analysis.  Edges are the data-flow analysis's Dependence records between
 * RefPoints; each carries the loop that carries it, its smallest distance
 * there and whether that distance is exact and uniform.  With option
 * execute of group aflow off no record of the analysis exists and every
 * query gives its conservative answer.
 */
#include <algorithm>
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dag.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_dep_edge";

// The text goes out under the module name and the caller's line number. Being noreturn, it lets
// callers go straight on after a failed check without a return of their own.
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// The queries and edge builders fill these global fields before each test and read the answers out
// of them afterwards. A result left here is lost once the next pair is tested, and a field that a
// caller does not set keeps its value from the previous pair.
DEP_Test_Context& C = AFLOW_Context;

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

int32_t level_of(const Loop* l) { return CflowNestLevelInScope(l); }
// Loops nested deeper than AFLOW_MAX_LEVEL are left without loop information. Callers therefore
// use this range to tell a tolerated gap, answered quietly, from a missing record that is an
// internal error.
bool in_level_range(const Loop* l) { return level_of(l) >= 0 && level_of(l) <= AFLOW_MAX_LEVEL; }
Loop* scope_root() { return current_scope ? current_scope->RootLoop : nullptr; }

// The RefBlock's own block is preferred. Asking the tree is the fallback for a reference that has
// not been put into a RefBlock.
BBlock* block_of(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    return r->RefBlock ? r->RefBlock->BBlock : IL_GetBBlockOfNode(ref);
}
Loop* block_loop(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

// The table is keyed by the address of the reference node, so a chain is found only through the
// very node it was entered for, not through a copy of that node. Null means either no table or no
// triplet in the reference.
Triplet_Cell* triplet_chain(const ILNode* ref)
{
    if (!AFLOW_Hash_Table)
        return nullptr;
    return reinterpret_cast<Triplet_Cell*>(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(ref)));
}
// The chain runs from the outermost dummy loop inwards, so its last cell gives the loop in which
// the reference effectively sits. An empty chain gives null, and callers then take the loop of the
// block instead.
Loop* last_dummy_loop(const Triplet_Cell* c)
{
    Loop* last = nullptr;
    for (; c; c = c->Next)
        last = c->Dummy_Loop;
    return last;
}

// Existing information is kept. A loop outside the level range gets none, so callers still have to
// expect a null record after this.
void ensure_default_info(Loop* l)
{
    if (l && !Loop_Info_Of(l) && in_level_range(l))
        Set_Loop_Info(l, Create_Default_Loop_Info());
}

/* Runs under the loop optimizer's timer of the entry point's name. */
struct Entry_Timer {
    // The pointer itself is kept for the stop call in the destructor, so it must outlive the
    // timer; the callers pass string literals.
    const char* name;
    explicit Entry_Timer(const char* n)
        : name(n)
    {
        Hopt_Timer_Start(name);
    }
    ~Entry_Timer() { Hopt_Timer_Stop(name); }
};

void dump_entry(const char* label, const Loop* loop)
{
    if (!Aflow_Dump_On())
        return;
    std::fprintf(AFLOW_Dump_Stream, "\n%s", label);
    Print_Loop_Brief(loop);
    std::fputs("\n", AFLOW_Dump_Stream);
}

// Used as a callback of the loop walks once the edges of the whole nest are made, so that a later
// question about an inner loop alone also finds them recorded.
void mark_edges_created(Loop* l)
{
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    if (!li) {
        if (in_level_range(l))
            fail(__LINE__, "AFLOWのループ情報が設定されていない");
        return;
    }
    li->Flags |= LI_DEP_Edges_Created;
}

// A pair may be joined by several edges of different kinds, so target and kind must both match.
// Only ref a's own list is searched, which makes the direction of the pair significant.
Dependence* find_edge(ILNode* a, ILNode* b, int32_t kind)
{
    for (Dependence* d = RP(a)->DependenceList; d; d = d->Next)
        if (d->OppositeSide == b && Dep_Kind(d) == kind)
            return d;
    return nullptr;
}

// An edge is stored as two records, one in each reference's list, and both must say the same
// because readers may start from either end. The flags are cleared as well as set, so a second
// call replaces the earlier verdict instead of adding to it. Both records share one vector
// pointer.
void set_edge(Dependence* d, Loop* carrier, int32_t minimum, bool uniform, bool exact, bool independent,
              DEP_Vector* vector)
{
    for (Dependence* x : { d, d->Rvs }) {
        if (!x)
            continue;
        x->DependFlagWord |= DF_IsSetByAflow;
        x->DependFlagWord = exact ? (x->DependFlagWord | DF_IsCertain) : (x->DependFlagWord & ~DF_IsCertain);
        x->DependFlagWord = uniform ? (x->DependFlagWord | DF_Is_Uniform) : (x->DependFlagWord & ~DF_Is_Uniform);
        x->DependFlagWord = independent ? (x->DependFlagWord | DF_Is_Loop_Independent)
                                        : (x->DependFlagWord & ~DF_Is_Loop_Independent);
        x->AflowWord1 = reinterpret_cast<uintptr_t>(carrier);
        // Going through uint32_t keeps a negative distance from being sign-extended over the wider
        // word. For example -1 is stored as 0xFFFFFFFF, and Carrier_Min_Distance_Of turns it back
        // into -1.
        x->AflowWord2 = (uintptr_t)(uint32_t)minimum;
        x->AflowVector = vector;
    }
}

void dump_edge(ILNode* ref1, ILNode* ref2, int32_t kind, Loop* carrier, int32_t minimum, bool uniform, bool exact,
               bool independent, const Dependence* d)
{
    // Either switch is enough to get the line. The vector switch works even when the general dump
    // is off, which is why a missing stream is replaced by stdout below.
    const bool on = (Aflow_DumpDepEdge() && Aflow_Dump_On()) || opt_aflow_dump_dep_edge_vector;
    if (!on)
        return;
    if (!AFLOW_Dump_Stream)
        AFLOW_Dump_Stream = stdout;
    FILE* f = AFLOW_Dump_Stream;
    if (!Aflow_DumpNarrowedDepVector()) {
        Print_Ref_Brief(ref1);
        std::fputs("\t->\t", f);
        Print_Ref_Brief(ref2);
        std::fputs("\t", f);
    }
    std::fputs("  ", f);
    std::fputs(kind == FLOW_DEPENDENCE ? "FLOW  " : kind == ANTI_DEPENDENCE ? "ANTI  " : "OUTPUT", f);
    std::fputs(" carrier=loop(", f);
    Print_Control_Var_Name(carrier);
    std::fputs(")", f);
    std::fprintf(f, " min_d=%d", minimum);
    std::fputs(uniform ? " 一様" : "     ", f);
    if (exact)
        std::fputs(" 確定", f);
    if (independent)
        std::fputs(" ループ独立", f);
    std::fputs("\n", f);
    if (const DEP_Vector* v = Edge_DEP_Vector_Of(d)) {
        std::fputs("DEP_Vector -> ", f);
        Print_DEP_Vector(v);
        std::fputs("\n", f);
    }
    if (opt_aflow_standalone_test_for_parallelize && Aflow_DumpDepEdge() && Phase_Dump_Enabled) {
        Dump_Dependence(f, d);
        std::fputs("\n", f);
    }
}

/* Takes back what this analysis put on a reference's edges: the edges it
 * made go, the marks it set on the data flow's own edges are cleared.  The
 * data flow's edges stay, those with references of other Objects (members
 * of one union, aliases) and outside the loop among them: the analysis
 * makes edges only between references of one Object in the loop, so an
 * edge it did not make would not come back. */
void drop_aflow_edges(ILNode* r)
{
    const uint32_t marks = DF_IsSetByAflow | DF_Is_Uniform | DF_Is_Loop_Independent;
    for (Dependence* d = RP(r)->DependenceList; d;) {
        // The successor is read before the deletion, since d no longer exists afterwards. When
        // that successor is d's own reverse record it goes in the same call, so the walk has to
        // step over it as well.
        Dependence* next = d->Next;
        if (d->DependFlagWord & DF_Is_Made_By_Aflow) {
            /* an edge of r with itself has its reverse in this list too */
            if (next == d->Rvs)
                next = next->Next;
            Delete_Dependence(r, d->OppositeSide, Dep_Kind(d));
        } else if (d->DependFlagWord & DF_IsSetByAflow) {
            // An edge that the data flow had already made stays in both lists and loses just the
            // carrier, distance, vector and marks. With DF_IsSetByAflow gone, Edge_DEP_Vector_Of
            // and Add_AFLOW_Dependence treat it again as an edge this analysis has not touched.
            for (Dependence* x : { d, d->Rvs }) {
                if (!x)
                    continue;
                x->DependFlagWord &= ~marks;
                x->AflowWord1 = x->AflowWord2 = 0;
                x->AflowVector = nullptr;
            }
        }
        d = next;
    }
}

// Handles one loop per call and relies on the post-order walk in Delete_DEP_Edges_In_Loop to reach
// the inner ones.
void delete_edges_of_loop(Loop* loop)
{
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        // The block list of a loop can also hold blocks that belong to loops inside it. They are
        // passed over here and handled on their own loop's turn.
        if (!b || !b->Ext || block_loop(b) != loop)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            // Edges are dropped just for Objects that have subscript vectors and are flagged for a
            // new analysis. References of other Objects keep their edges and their analysed mark.
            const Object* o = rb->Object;
            if (!o || !Obj_Is(o, OF_HasSNFVector) || !Obj_Is(o, OF_NeedsAflowReanalysis) ||
                RB_Kind(rb) == DUMMY_REFBLOCK || RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                drop_aflow_edges(r);
                RP(r)->RefFlagWord &= ~RF_IsAnalyzedByAflow;
            }
        }
    }
}

// The option alone is not enough: the memory sections for subscript vectors and dependence vectors
// must exist too. Entry points that test this fall back to their conservative answer, or do
// nothing, when one of the three is missing.
bool execute_on() { return opt_aflow_execute && SNF_Vector_Mem && DEP_Vector_Mem; }

// Setting up a pair needs an Object and a block that belongs to a loop. The checks run in this
// order because each one dereferences what the one before it has shown to be non-null.
bool usable_reference(const ILNode* r)
{
    return r && RP(r) && RP(r)->Object && block_of(r) && block_of(r)->Ext && block_loop(block_of(r));
}
} // namespace

Loop* Carrier_Loop_Of(const Dependence* d) { return reinterpret_cast<Loop*>(d->AflowWord1); }
int32_t Carrier_Min_Distance_Of(const Dependence* d) { return (int32_t)(uint32_t)d->AflowWord2; }

/* --- edges -------------------------------------------------------------------------- */
bool Find_Carrier_Of_DEP_Vector(const DEP_Vector* v, Loop** carrier, int32_t* minimum, bool* uniform)
{
    if (!C.Dependence_Possible || !v)
        return false;
    const int32_t n = v->Dimension;
    int32_t found = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const DEP_Vector_Element& e = v->Element[i - 1];
        if (e.Max_Distance > 0) {
            found = i;
            *carrier = e.Loop;
            // A distance that is positive throughout settles the order of the two iterations, so
            // deeper levels cannot change the carrier.
            if (e.Min_Distance > 0) {
                *minimum = e.Min_Distance;
                break;
            }
            *minimum = (i == n && Ref_Is_Before(C.Ref1, C.Ref2)) ? 0 : 1;
        } else if (e.Max_Distance == 0) {
            // All distances down to the innermost level can be zero, which is a dependence within
            // one iteration. It exists only in the textual direction, so the pair taken the other
            // way round yields nothing here.
            if (i == n && Ref_Is_Before(C.Ref1, C.Ref2)) {
                found = i;
                *carrier = e.Loop;
                *minimum = 0;
                break;
            }
        } else
            break;
    }
    if (!found)
        return false;
    // The root of the scope is accepted as carrier only with minimum 0, that is, for a dependence
    // inside one pass through it. The carrier and minimum have already been written when this
    // returns false, so callers must not read them then.
    if (*carrier == scope_root() && *minimum != 0)
        return false;
    *uniform = true;
    // Levels outside the carrier do not count: one inexact level from the carrier down to the
    // innermost is enough to make the distance non-uniform.
    for (int32_t i = found; i <= n; ++i)
        if (!(v->Element[i - 1].Flags & Level_Exact))
            *uniform = false;
    return true;
}

DEP_Vector* Edge_DEP_Vector_Of(const Dependence* d)
{
    // The vector word is meaningful only under the analysis's own mark, so an unmarked edge
    // answers null whatever the word holds.
    return (d->DependFlagWord & DF_IsSetByAflow) ? static_cast<DEP_Vector*>(d->AflowVector) : nullptr;
}

// One test may find several kinds at once, and each becomes a separate edge with its own copy of
// the vector. DEP_INPUT produces no edge, so a caller may leave that bit set.
void Add_DEP_Edges_For_Kinds(ILNode* ref1, ILNode* ref2, int32_t kinds, Loop* carrier, int32_t minimum,
                             bool uniform, bool exact, DEP_Vector* vector)
{
    if (kinds & DEP_FLOW)
        Add_AFLOW_Dependence(ref1, ref2, FLOW_DEPENDENCE, carrier, minimum, uniform, exact, vector);
    if (kinds & DEP_ANTI)
        Add_AFLOW_Dependence(ref1, ref2, ANTI_DEPENDENCE, carrier, minimum, uniform, exact, vector);
    if (kinds & DEP_OUTPUT)
        Add_AFLOW_Dependence(ref1, ref2, OUTPUT_DEPENDENCE, carrier, minimum, uniform, exact, vector);
}

// Makes the edge or merges the result into one that this analysis already marked. One pair of
// references can be reported more than once, and the single edge of a kind must then cover all
// reports.
void Add_AFLOW_Dependence(ILNode* ref1, ILNode* ref2, int32_t kind, Loop* carrier, int32_t minimum, bool uniform,
                          bool exact, DEP_Vector* vector)
{
    if (Dflow_IsSideEffectRef(ref1))
        fail(__LINE__, "ダミー変数には依存はない");
    Dependence* d = find_edge(ref1, ref2, kind);
    if (d && (d->DependFlagWord & DF_IsSetByAflow)) {
        Loop* old = Carrier_Loop_Of(d);
        const int32_t old_min = Carrier_Min_Distance_Of(d);
        // The deeper carrier wins, and at equal depth the smaller distance. An edge at level 2
        // with minimum 3 that is reported again at level 2 with minimum 1 ends up with minimum 1,
        // while a report at level 1 leaves its carrier and minimum unchanged.
        if (old && level_of(carrier) < level_of(old)) {
            carrier = old;
            minimum = old_min;
        } else if (old && level_of(carrier) == level_of(old))
            minimum = std::min(minimum, old_min);
        // A merged edge stands for more than one result, so no single distance can be claimed as
        // certain or uniform any more, even if each report was exact on its own.
        uniform = exact = false;
    } else {
        // This must be asked before Add_Dependence, because afterwards a new edge and an old one
        // look alike. The answer decides whether drop_aflow_edges may later delete the edge or
        // just clear its marks.
        const bool existed = d != nullptr; /* the data flow's own, not marked yet */
        d = Add_Dependence(ref1, ref2, kind);
        if (!d)
            return;
        if (!existed) {
            d->DependFlagWord |= DF_Is_Made_By_Aflow;
            if (d->Rvs)
                d->Rvs->DependFlagWord |= DF_Is_Made_By_Aflow;
        }
    }
    // This is worked out after the merge and from the merged values. Distance 0 at a loop other
    // than the innermost common one does not count, since the test is for the common loop itself.
    const bool independent = carrier == C.Common_Loop && minimum == 0;
    DEP_Vector* attached = vector ? Copy_DEP_Vector(vector) : nullptr;
    set_edge(d, carrier, minimum, uniform, exact, independent, attached);
    dump_edge(ref1, ref2, kind, carrier, minimum, uniform, exact, independent, d);
}

// Tests each reference of the Object against each one in the record, in both orders and also
// against itself, so that both directions and self-dependence across iterations are covered. The
// context is filled directly here instead of through Set_Ref_Pair_Context, so fields that only the
// latter resets keep their earlier values.
void Create_DEP_Edges_Of_Object(DEP_Object_Record* record, int32_t use, bool full_depth)
{
    Object* o = record->Object;
    if (!Obj_Is(o, OF_HasSNFVector))
        return;
    /* An Object the data flow gave up on (a volatile array, one whose
     * address escapes) keeps its level: raised to partial dependence, its
     * accesses would look like plain loads to the optimizers after it, and
     * two reads of one volatile element would be merged.  A classification
     * that stops early for it in the parallelizer's mode leaves it unskipped. */
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        return;
    o->AnalysisLevel = PARTIAL_DEPENDENCE;
    for (RefBlock_Cell* c1 = record->RefBlocks; c1; c1 = c1->Next) {
        RefBlock* r1 = c1->RefBlock;
        if (RB_Is(r1, RBF_RefPointIsOmitted))
            continue;
        for (ILNode* a = r1->FirstRefPoint; a; a = RP(a)->NextRef) {
            C.Block1 = r1->BBlock;
            Loop* t1 = last_dummy_loop(triplet_chain(a));
            C.Ref1_In_Triplet = t1 != nullptr;
            C.Loop1 = t1 ? t1 : block_loop(r1->BBlock);
            // Marked before the early exit below, so a reference that gets no pair test still
            // counts as analysed. Readers can then take the absence of edges as an answer and not
            // as a lack of analysis.
            RP(a)->RefFlagWord |= RF_IsAnalyzedByAflow;
            // If some RefBlock of the Object left out its references, the edges made here cannot
            // be complete. The flag is also cleared again, so that a repeated run does not keep an
            // outdated warning.
            RP(a)->RefFlagWord = (record->Flags & ORR_Has_Omitted_RefBlock)
                                     ? (RP(a)->RefFlagWord | RF_PartOfDependenceIsOmitted)
                                     : (RP(a)->RefFlagWord & ~RF_PartOfDependenceIsOmitted);
            // An Object recorded without a definition has no flow, anti or output dependence, so
            // its pairs need not be tested. A reference outside the known loops cannot be placed
            // in a vector at all.
            if ((record->Flags & ORR_No_Def) || !C.Loop1)
                continue;
            for (RefBlock_Cell* c2 = record->RefBlocks; c2; c2 = c2->Next) {
                RefBlock* r2 = c2->RefBlock;
                if (RB_Is(r2, RBF_RefPointIsOmitted))
                    continue;
                for (ILNode* b = r2->FirstRefPoint; b; b = RP(b)->NextRef) {
                    C.Ref1 = a;
                    C.Ref2 = b;
                    C.Block2 = r2->BBlock;
                    Loop* t2 = last_dummy_loop(triplet_chain(b));
                    C.Ref2_In_Triplet = t2 != nullptr;
                    C.Loop2 = t2 ? t2 : block_loop(r2->BBlock);
                    if (!C.Loop2)
                        continue;
                    int32_t same = 0;
                    C.Common_Loop = Common_Loop_Of(C.Loop1, C.Loop2, &same);
                    C.Common_Level = level_of(C.Common_Loop);
                    // Normally the vector ends at the loop common to both references. For the
                    // full-depth set it has to reach the innermost loop of the nest, so the
                    // innermost loop is carried over from pair to pair and never becomes
                    // shallower.
                    if (!full_depth) {
                        C.Full_Depth_Vectors = 0;
                        C.Innermost_Loop = C.Common_Loop;
                    } else {
                        C.Full_Depth_Vectors = 1;
                        const int32_t before = C.Innermost_Loop ? C.Innermost_Level : -1;
                        if (level_of(C.Loop1) > before)
                            C.Innermost_Loop = C.Loop1;
                        if (level_of(C.Loop2) > before)
                            C.Innermost_Loop = C.Loop2;
                    }
                    C.Innermost_Level = level_of(C.Innermost_Loop);
                    // Both ends count: base level 2 and innermost level 4 give three vector
                    // elements.
                    C.Vector_Levels = C.Innermost_Level - C.Base_Level + 1;
                    RP(b)->RefFlagWord |= RF_IsAnalyzedByAflow;
                    // A common loop above the base gives no level to measure, for example base 2
                    // and common 1 give 0. The pair is then not tested, though both references are
                    // already marked.
                    if (C.Vector_Levels < 1)
                        continue;
                    Test_Dependence_Of_Refs(a, b, use);
                }
            }
        }
    }
}

// C.Wanted_Kinds and C.HOPT_Mode must be set by the caller beforehand, because this routine leaves
// them untouched. The records are used until the last Object is done and are freed here.
void Create_DEP_Edges_In_Loop(Loop* loop)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    C.Innermost_Loop = nullptr;
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(loop);
    Classify_Object_Records(records);
    for (DEP_Object_Record* r = records; r; r = r->Next)
        if (!(r->Flags & ORR_Skip))
            Create_DEP_Edges_Of_Object(r, USE_FOR_EDGES, false);
    Walk_Loops_Post_Order(loop, mark_edges_created);
    Free_Object_Records(records);
}

// Makes the edges for any nest, but returns a vector set only for a perfect nest whose loops name
// control variables; null means another shape of nest, not independence.
DEP_Vector_Set* Create_DEP_Info_For_Parallelize(Loop* loop)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(loop);
    C.Innermost_Loop = nullptr;
    C.Innermost_Level = -1;
    const bool perfect = Nest_Has_Control_Variables(loop) && Hopt_IsPerfectNest(loop);
    bool full_depth = false;
    bool full_dependence = false;
    C.Current_Set = nullptr;
    if (!perfect) {
        // Without a set to fill, the Objects are classified as in the non-HOPT mode. The caller's
        // mode is put back right after, since the pair tests that follow must run under it.
        const int32_t mode = C.HOPT_Mode;
        C.HOPT_Mode = 0;
        Classify_Object_Records(records);
        C.HOPT_Mode = mode;
    } else {
        C.Current_Set = Create_DEP_Vector_Set();
        Set_Innermost_Of_Nest(loop);
        // When the classification already reports full dependence, the nest's set is not collected
        // from pairs. The edges are still made, at common-loop depth, and one unbounded vector is
        // added below.
        full_dependence = Classify_Object_Records(records);
        full_depth = !full_dependence;
    }
    /* the tests below move the innermost loop: the nest's is kept for the
     * set's vector */
    Loop* const nest_innermost = C.Innermost_Loop;
    const int32_t nest_levels = C.Vector_Levels;
    // The list of independent Objects must be complete before the first pair is tested and must
    // stay alive until the last one, which is why the section encloses both the walk and the edge
    // loop.
    Begin_Independent_Objects();
    Walk_Loops_Pre_Order(loop, Find_Independent_Objects_Of_Loop);
    for (DEP_Object_Record* r = records; r; r = r->Next)
        if (!(r->Flags & ORR_Skip))
            Create_DEP_Edges_Of_Object(r, USE_FOR_PARALLELIZE, full_depth);
    End_Independent_Objects();
    Walk_Loops_Post_Order(loop, mark_edges_created);
    // The saved level count and innermost loop are used because the context now describes the last
    // pair tested, which may be shallower than the nest.
    if (!full_depth && perfect && full_dependence)
        Add_DEP_Vector_To_Set(New_Unbounded_DEP_Vector(nest_levels, nest_innermost), C.Current_Set);
    Free_Object_Records(records);
    if (C.Current_Set && Aflow_DumpDepVectorSet() && Aflow_Dump_On()) {
        std::fputs("\n### DEP_Vector_Set_Of_Loop ", out());
        Print_Loop_Brief(loop);
        std::fputs("\n", out());
        Print_DEP_Vector_Set(C.Current_Set);
    }
    return C.Current_Set;
}

// Edges and marks go first, then the flag of each loop, so Loop_Has_DEP_Edges answers no
// afterwards. The context's loop pointers are cleared so that they do not keep referring to this
// nest.
void Delete_DEP_Edges_In_Loop(Loop* loop)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    Walk_Loops_Post_Order(loop, delete_edges_of_loop);
    Walk_Loops_Post_Order(loop, [](Loop* l) {
        if (Loop_Info_Of_AFLOW* li = Loop_Info_Of(l))
            li->Flags &= ~LI_DEP_Edges_Created;
    });
    C.Top_Loop = nullptr;
    C.Innermost_Loop = nullptr;
}

/* --- pairwise queries ---------------------------------------------------------------- */
void Set_Ref_Pair_Context(ILNode* ref1, ILNode* ref2)
{
    C.Ref1 = ref1;
    C.Ref2 = ref2;
    C.Block1 = block_of(ref1);
    C.Block2 = block_of(ref2);
    C.Loop1 = block_loop(C.Block1);
    C.Loop2 = block_loop(C.Block2);
    C.Self_Triplet = 0;
    C.Triplet_Parent_Loop = nullptr;
    C.Sibling_Loop1 = C.Sibling_Loop2 = nullptr;
    C.Sibling_Flag = 0;
    const Triplet_Cell* t1 = triplet_chain(ref1);
    C.Ref1_In_Triplet = t1 != nullptr;
    // A triplet behaves like a loop of its own around the element access, so its deepest dummy
    // loop takes the place of the block's loop when the common loop is sought.
    if (t1)
        C.Loop1 = last_dummy_loop(t1);
    const Triplet_Cell* t2 = triplet_chain(ref2);
    C.Ref2_In_Triplet = t2 != nullptr;
    if (t2) {
        C.Loop2 = last_dummy_loop(t2);
        // For one triplet reference against itself the common loop is the dummy loop. The real
        // loop around the statement is therefore remembered separately, as the parent of the first
        // dummy loop.
        if (ref1 == ref2) {
            C.Self_Triplet = 1;
            C.Triplet_Parent_Loop = t2->Dummy_Loop ? t2->Dummy_Loop->ParentLoop : nullptr;
        }
    }
    int32_t same = 0;
    C.Common_Loop = Common_Loop_Of(C.Loop1, C.Loop2, &same);
    C.Common_Level = level_of(C.Common_Loop);
    // Outside HOPT mode a query may meet a loop that no earlier phase prepared, so it gets default
    // information.
    if (!C.HOPT_Mode)
        ensure_default_info(C.Common_Loop);
}

// Measures the distance in one loop, which must be an innermost one; other pairs are refused
// before any test. After a test the distance is written even if none was found, so the return
// value must be checked first.
bool Get_Uniform_Element_Distance(ILNode* ref1, ILNode* ref2, int32_t* distance)
{
    Set_Ref_Pair_Context(ref1, ref2);
    if (C.Self_Triplet) {
        // The dummy loop cannot be asked whether it is innermost in the program's sense, so the
        // real loop around it is asked instead.
        if (C.Loop1 != C.Loop2 || !C.Triplet_Parent_Loop || !CflowIsInnerMostLoop(C.Triplet_Parent_Loop))
            return false;
    } else if (!CflowIsInnerMostLoop(C.Common_Loop))
        return false;
    // Needed although the context setup does the same, because that step is skipped in HOPT mode.
    ensure_default_info(C.Common_Loop);
    C.Top_Loop = C.Innermost_Loop = C.Common_Loop;
    C.Base_Level = C.Innermost_Level = C.Common_Level;
    C.Vector_Levels = 1;
    Test_Dependence_Of_Refs(ref1, ref2, USE_FOR_UNIFORM_DISTANCE);
    *distance = C.Uniform_Distance;
    return C.Uniform_Found != 0;
}

// Without a loop the question concerns the common loop only, giving a one-level vector. With a
// loop at level 1 and a common loop at level 3, the vector has three levels counted from the given
// loop.
int32_t Get_DEP_Kinds_And_Distance(ILNode* ref1, ILNode* ref2, Loop* loop, int32_t* minimum, int32_t* maximum)
{
    Set_Ref_Pair_Context(ref1, ref2);
    if (!loop) {
        C.Top_Loop = C.Common_Loop;
        C.Base_Level = C.Common_Level;
    } else {
        C.Top_Loop = loop;
        C.Base_Level = level_of(loop);
    }
    C.Innermost_Loop = C.Common_Loop;
    C.Innermost_Level = C.Common_Level;
    C.Vector_Levels = C.Common_Level - C.Base_Level + 1;
    if (C.Vector_Levels < 1) {
        /* the loop does not enclose both: every kind at any distance */
        *minimum = DEP_Distance_Minus_Infinity;
        *maximum = DEP_Distance_Plus_Infinity;
        return C.Wanted_Kinds;
    }
    Test_Dependence_Of_Refs(ref1, ref2, USE_FOR_DISTANCE_RANGE);
    *minimum = C.Found_Min_Distance;
    *maximum = C.Found_Max_Distance;
    return C.Found_Kinds;
}

// Answers whether a dependence runs between two neighbouring loops under one parent, looking at a
// single level. True is also the cautious answer when the parent lies too deep to have loop
// information.
bool Test_DEP_Across_Sibling_Loops(ILNode* ref1, ILNode* ref2, int32_t flag)
{
    Set_Ref_Pair_Context(ref1, ref2);
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(C.Common_Loop);
    if (!li) {
        if (!in_level_range(C.Common_Loop))
            return true;
        fail(__LINE__, "親ループのループ情報が設定されていない");
    }
    if (!LI_Is(li, LI_SNF_Vectors_Created))
        fail(__LINE__, "親ループ内の添字が解析されていない");
    // Climbs until the parent is the common loop. A reference placed directly in the common loop
    // has no such child and leads to the failures below, so both references must lie in loops
    // beneath it.
    auto child_of_common = [](Loop* l) -> Loop* {
        for (; l; l = l->ParentLoop)
            if (l->ParentLoop == C.Common_Loop)
                return l;
        return nullptr;
    };
    C.Sibling_Loop1 = child_of_common(C.Loop1);
    if (!C.Sibling_Loop1)
        fail(__LINE__, "参照点1の共通でない最外ループが見つからない");
    C.Sibling_Loop2 = child_of_common(C.Loop2);
    if (!C.Sibling_Loop2)
        fail(__LINE__, "参照点2の共通でない最外ループが見つからない");
    C.Top_Loop = C.Innermost_Loop = C.Sibling_Loop1;
    C.Base_Level = C.Innermost_Level = level_of(C.Sibling_Loop1);
    C.Vector_Levels = 1;
    C.Sibling_Flag = flag;
    Test_Dependence_Of_Refs(ref1, ref2, USE_FOR_SIBLING_LOOPS);
    // Cleared at once because Create_DEP_Edges_Of_Object does not reset these two fields, and a
    // later edge test would otherwise still find this pair's siblings in the context.
    C.Sibling_Loop1 = C.Sibling_Loop2 = nullptr;
    return C.Carried != 0;
}

DEP_Vector_Set* Make_DEP_Vector_Set_Of_Refs(ILNode* ref1, ILNode* ref2, Loop* loop)
{
    C.HOPT_Mode = 1;
    Set_Ref_Pair_Context(ref1, ref2);
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    C.Innermost_Loop = C.Common_Loop;
    C.Innermost_Level = C.Common_Level;
    C.Vector_Levels = C.Common_Level - C.Base_Level + 1;
    C.Current_Set = Create_DEP_Vector_Set();
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    if (C.Vector_Levels >= 1)
        Test_Dependence_Of_Refs(ref1, ref2, USE_FOR_SET);
    return C.Current_Set;
}

/* --- entry points -------------------------------------------------------------------- */
void Create_All_SNF_Vectors_In_Loop_For_HOPT(Loop* loop)
{
    const Entry_Timer timer("Create_All_SNF_Vectors_In_Loop_For_HOPT");
    C.HOPT_Mode = 1;
    Loop* top = loop;
    Loop* root = scope_root();
    // Loop information is set up for the entire outermost nest below the scope root, although
    // vectors are created only for the requested loop, whose subscripts may also depend on loops
    // around it.
    while (top->ParentLoop && top->ParentLoop != root)
        top = top->ParentLoop;
    Set_Up_Loop_Info_Of_Nest(top);
    Create_SNF_Vectors_Of_Loop(loop, top);
    Walk_Loops_Pre_Order(loop, [](Loop* l) {
        Dump_Loop_Info_Of_Aflow_Of_Loop(l);
        DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(l);
    });
}

DEP_Vector_Set* DEP_Vector_Set_Of_Loop(Loop* loop)
{
    const Entry_Timer timer("DEP_Vector_Set_Of_Loop");
    if (!Loop_Info_Of(loop)) {
        if (!in_level_range(loop))
            return nullptr;
        fail(__LINE__, "AFLOWのループ情報が設定されていない");
    }
    /* asked before the context is touched: a caller that skipped the
     * subscript analysis must not leave the test context half set */
    if (!LI_Is(Loop_Info_Of(loop), LI_SNF_Vectors_Created))
        fail(__LINE__, "ループ内の添字が解析されていない");
    C.HOPT_Mode = 1;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    return Build_DEP_Vector_Set_Of_Loop(loop);
}

ENF* Make_ENF_Of_Node(const ILNode* expression, Loop* loop)
{
    if (!loop)
        fail(__LINE__, "root_loop == NULL");
    if (!Loop_Info_Of(loop))
        return ENF_Unknown;
    C.Top_Loop = loop;
    /* the levels of the form count from the given loop, as for the
     * subscripts of its nest */
    C.Base_Level = level_of(loop);
    C.HOPT_Mode = 1;
    // The form is built from the place where the expression stands, which may be deeper than the
    // given loop. Both positions must be set before the conversion starts.
    SNF_Work.Current_Loop = block_loop(IL_GetBBlockOfNode(expression));
    return ENF_Of_Expression(expression, 0);
}

void Create_All_Array_DEP_Info_In_Loop_For_Vectorize(Loop* loop)
{
    const Entry_Timer timer("Create_All_Array_DEP_Info_In_Loop_For_Vectorize");
    C.HOPT_Mode = 1;
    // Prepares loop information and subscript vectors on demand, whereas the parallelizer's entry
    // returns null when they are missing. If the setup still leaves no record, no edges are made.
    if (!Loop_Info_Of(loop)) {
        Set_Up_Loop_Info_Of_Nest(loop);
        if (!Loop_Info_Of(loop))
            return;
        Create_SNF_Vectors_Of_Loop(loop, loop);
        Dump_Loop_Info_Of_Aflow_Of_Loop(loop);
        DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(loop);
    }
    if (!LI_Is(Loop_Info_Of(loop), LI_SNF_Vectors_Created))
        fail(__LINE__, "ループ内の添字が解析されていない");
    dump_entry("*** Create_All_Array_DEP_Info_In_Loop_For_Vectorize ", loop);
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    Create_DEP_Edges_In_Loop(loop);
}

DEP_Vector_Set* Create_All_Array_DEP_Info_In_Loop_For_Parallelize(Loop* loop)
{
    const Entry_Timer timer("Create_All_Array_DEP_Info_In_Loop_For_Parallelize");
    C.HOPT_Mode = 1;
    if (!loop || !Loop_Info_Of(loop))
        return nullptr;
    if (!LI_Is(Loop_Info_Of(loop), LI_SNF_Vectors_Created))
        fail(__LINE__, "ループ内の添字が解析されていない");
    dump_entry("*** Create_All_Array_DEP_Info_In_Loop_For_Parallelize ", loop);
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    return Create_DEP_Info_For_Parallelize(loop);
}

// Only flow dependence is asked for here, so the loop's edges do not show anti or output
// dependences. HOPT mode is off, which lets the pair setup supply default loop information.
void Create_All_Array_DEP_Info_In_Loop_For_MOPT(Loop* loop)
{
    const Entry_Timer timer("Create_All_Array_DEP_Info_In_Loop_For_MOPT");
    if (!execute_on() || !loop || !Loop_Info_Of(loop))
        return;
    if (!LI_Is(Loop_Info_Of(loop), LI_SNF_Vectors_Created))
        fail(__LINE__, "ループ内の添字が解析されていない");
    dump_entry("*** Create_All_Array_DEP_Info_In_Loop_For_MOPT ", loop);
    C.HOPT_Mode = 0;
    C.Wanted_Kinds = DEP_FLOW;
    Create_DEP_Edges_In_Loop(loop);
}

void Create_All_Array_DEP_Info_In_Loop_For_LOPT(Loop* loop)
{
    const Entry_Timer timer("Create_All_Array_DEP_Info_In_Loop_For_LOPT");
    if (!execute_on() || !loop || !Loop_Info_Of(loop))
        return;
    dump_entry("*** Create_All_Array_DEP_Info_In_Loop_For_LOPT ", loop);
    Walk_Loops_Pre_Order(loop, [](Loop* l) { DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(l); });
    C.HOPT_Mode = 0;
    C.Wanted_Kinds = DEP_FLOW;
    Create_DEP_Edges_In_Loop(loop);
}

void Delete_All_Array_DEP_Info_In_Loop(Loop* loop)
{
    const Entry_Timer timer("Delete_All_Array_DEP_Info_In_Loop");
    if (!loop)
        return;
    Delete_DEP_Edges_In_Loop(loop);
}

int Is_Array_Dependence_Carried_By_Loop(ILNode* ref1, ILNode* ref2, Loop* loop)
{
    const Entry_Timer timer("Is_Array_Dependence_Carried_By_Loop");
    // An unanswerable question must not permit a transformation, so a missing loop or analysis
    // counts as carried.
    if (!execute_on() || !loop || !Loop_Info_Of(loop))
        return 1;
    C.HOPT_Mode = 1;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    int32_t lo = 0, hi = 0;
    const int32_t kinds = Get_DEP_Kinds_And_Distance(ref1, ref2, loop, &lo, &hi);
    // Only a positive distance crosses iterations. A range of [0,0] answers 0, while [-2,3]
    // answers 1; the lower bound plays no part.
    return kinds && hi > 0;
}

int32_t Get_Array_Dependence_In_Loop(ILNode* ref1, ILNode* ref2, Loop* loop, int32_t* minimum, int32_t* maximum)
{
    const Entry_Timer timer("Get_Array_Dependence_In_Loop");
    if (!execute_on() || !loop || !Loop_Info_Of(loop)) {
        *minimum = DEP_Distance_Minus_Infinity;
        *maximum = DEP_Distance_Plus_Infinity;
        return DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    }
    C.HOPT_Mode = 1;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    return Get_DEP_Kinds_And_Distance(ref1, ref2, loop, minimum, maximum);
}

int Test_Array_Dependence_Across_Sibling_Loops(ILNode* ref1, ILNode* ref2, int32_t flag)
{
    const Entry_Timer timer("Test_Array_Dependence_Across_Sibling_Loops");
    if (!execute_on())
        return 1;
    C.HOPT_Mode = 1;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    return Test_DEP_Across_Sibling_Loops(ref1, ref2, flag);
}

int Loop_Has_DEP_Edges(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = loop ? Loop_Info_Of(loop) : nullptr;
    return li && LI_Is(li, LI_DEP_Edges_Created);
}

int RefPoint_Is_Analyzed_By_Aflow(const ILNode* reference)
{
    return reference && RP(reference) && RP_Is(RP(reference), RF_IsAnalyzedByAflow);
}

int Get_Uniform_Element_Distance_Of_Refs(ILNode* ref1, ILNode* ref2, int32_t* distance)
{
    const Entry_Timer timer("Get_Uniform_Element_Distance_Of_Refs");
    // Checked ahead of the option, so passing references of different Objects is fatal even when
    // the analysis is off. Both nodes must already have a RefPoint, because it is read without a
    // test.
    if (RP(ref1)->Object != RP(ref2)->Object)
        fail(__LINE__, "参照点のオブジェクトが異なる");
    if (!execute_on() || !usable_reference(ref1) || !usable_reference(ref2))
        return 0;
    C.HOPT_Mode = 0;
    // Input dependence is included so that two loads of an element also yield a distance; without
    // it, a pair of reads would have no wanted kind.
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT | DEP_INPUT;
    return Get_Uniform_Element_Distance(ref1, ref2, distance) ? 1 : 0;
}

void Delete_AFLOW_Info_Of_Node(ILNode* reference)
{
    RefPoint* r = RP(reference);
    auto* v = static_cast<SNF_Vector*>(r->SNF_Vector);
    // SNF_Vector_Unknown is one marker shared by many references, so it is compared by address and
    // must never be freed.
    if (v && v != SNF_Vector_Unknown)
        Free_SNF_Vector(v);
    r->SNF_Vector = nullptr;
    r->RefFlagWord &= ~RF_IsAnalyzedByAflow;
    Delete_Dependences_Of_Node(reference);
}

// Changes the form in place, so the caller must own it. With coefficient 2, step 3 and k = 4 the
// constant grows by 24. The sum is narrowed to 32 bits without a check, so the range must be
// verified beforehand, as Shift_SNF_Vector_For_Iterations does.
void Shift_ENF_For_Iterations(ENF* e, Loop* loop, int32_t k)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || !LI_Is(li, LI_Increment_Is_Const) || !ENF_Is_Constant(li->Increment))
        fail(__LINE__, "増分が定数でない");
    const int32_t c = ENF_Coeff_Of_Loop_Var(e, level_of(loop));
    e->Constant = (int32_t)((int64_t)e->Constant + (int64_t)c * li->Increment->Constant * k);
}

void Shift_SNF_Vector_For_Iterations(ILNode* reference, Loop* loop, int32_t k)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li) {
        if (in_level_range(loop))
            fail(__LINE__, "AFLOWのループ情報が設定されていない");
        return;
    }
    auto* v = static_cast<SNF_Vector*>(RP(reference)->SNF_Vector);
    if (!v || v == SNF_Vector_Unknown)
        return;
    const int32_t l = level_of(loop);
    for (int32_t d = 0; d < v->Dimension; ++d) {
        ENF* e = v->Element[d];
        if (!e || e == ENF_Unknown || ENF_Coeff_Of_Loop_Var(e, l) == 0)
            continue;
        // A step that is not constant gives no number to add, so a subscript using the loop
        // becomes unknown. Subscripts that do not use the loop were passed over above and stay
        // exact.
        if (LI_Is(li, LI_Increment_Is_Const)) {
            const int64_t c = (int64_t)ENF_Coeff_Of_Loop_Var(e, l) * li->Increment->Constant * k;
            // The shared constant forms must not be altered, and a sum beyond 32 bits cannot be
            // stored: a constant of INT32_MAX moved by 1 becomes unknown instead of wrapping
            // round.
            if (e == ENF_One || e == ENF_Zero || (int64_t)e->Constant + c < INT32_MIN ||
                (int64_t)e->Constant + c > INT32_MAX) {
                v->Element[d] = ENF_Unknown;
                continue;
            }
            /* the form may be shared with another reference: this one gets
             * its own */
            ENF* own = Copy_ENF(e);
            if (own == ENF_Unknown) {
                v->Element[d] = ENF_Unknown;
                continue;
            }
            Shift_ENF_For_Iterations(own, loop, k);
            v->Element[d] = own;
        } else
            v->Element[d] = ENF_Unknown;
    }
}

// For use when the loop's variable no longer means what the subscripts assumed. Just the
// dimensions with a nonzero coefficient at that level are given up, so the others can still
// separate two references.
void Invalidate_SNF_Elements_Of_Loop(ILNode* reference, Loop* loop)
{
    auto* v = static_cast<SNF_Vector*>(RP(reference)->SNF_Vector);
    if (!v || v == SNF_Vector_Unknown)
        return;
    const int32_t l = level_of(loop);
    for (int32_t d = 0; d < v->Dimension; ++d)
        if (v->Element[d] && v->Element[d] != ENF_Unknown && ENF_Coeff_Of_Loop_Var(v->Element[d], l) != 0)
            v->Element[d] = ENF_Unknown;
}

void Copy_AFLOW_Info_Of_Dependence(const Dependence* from, Dependence* to)
{
    // DF_Is_Made_By_Aflow is left out on purpose of the set: it records who allocated the target
    // edge, and drop_aflow_edges decides by it whether that edge is deleted or merely unmarked.
    const uint32_t marks = DF_IsSetByAflow | DF_IsCertain | DF_Is_Uniform | DF_Is_Loop_Independent;
    for (Dependence* x : { to, to->Rvs }) {
        if (!x)
            continue;
        x->DependFlagWord = (x->DependFlagWord & ~marks) | (from->DependFlagWord & marks);
        x->AflowWord1 = from->AflowWord1;
        x->AflowWord2 = from->AflowWord2;
        /* the vector stays with its own edge: the copy has none */
        x->AflowVector = nullptr;
    }
}

/* --- the middle-level and low-level optimizers' readers -------------------------------- */
int HasAflowDependenceEdges(const Loop* loop) { return execute_on() && Loop_Has_DEP_Edges(loop); }
// The option is asked again at reading time, so edges recorded earlier are not reported once the
// analysis is unavailable.
int Loop_Has_Array_DEP_Info(const Loop* loop) { return execute_on() && Loop_Has_DEP_Edges(loop); }

// A distance of 0 is written both for a real zero distance and for no result, so the return value
// is what tells them apart. The distance pointer may be null.
int Array_Dependence_Test(const ILNode* a, const ILNode* b, int64_t* distance)
{
    int32_t d = 0;
    const int found = Get_Uniform_Element_Distance_Of_Refs(const_cast<ILNode*>(a), const_cast<ILNode*>(b), &d);
    if (distance)
        *distance = found ? d : 0;
    return found;
}

// The cautious answer is prepared first: all kinds, distance unknown. Passing no loop makes the
// query measure in the references' common loop. A range of [2,2] yields distance 2, while [1,3]
// leaves it unknown.
int Get_Array_Dependence_For_DAG(const ILNode* a, const ILNode* b, int64_t* distance)
{
    const int all = AFLOW_DEP_FLOW | AFLOW_DEP_ANTI | AFLOW_DEP_OUTPUT;
    if (distance)
        *distance = AFLOW_DISTANCE_UNKNOWN;
    /* each reference needs its place in the scope's loops; two of
     * different Objects meet only through the alias chain, as the pair
     * test matches them (a register never meets memory) */
    if (!execute_on() || !usable_reference(a) || !usable_reference(b))
        return all;
    const Entry_Timer timer("Get_Array_Dependence_For_DAG");
    C.HOPT_Mode = 0;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    int32_t lo = 0, hi = 0;
    const int32_t kinds =
        Get_DEP_Kinds_And_Distance(const_cast<ILNode*>(a), const_cast<ILNode*>(b), nullptr, &lo, &hi);
    /* the readers take the answer as the one distance: a range is unknown */
    if (kinds && distance && lo == hi && lo != DEP_Distance_Minus_Infinity && lo != DEP_Distance_Plus_Infinity)
        *distance = lo;
    // The DEP_ bits of the query are returned under a mask of AFLOW_DEP_ bits, so the two sets of
    // constants must keep the same values.
    return kinds & all;
}

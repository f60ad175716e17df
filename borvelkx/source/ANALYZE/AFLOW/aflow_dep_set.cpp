/*
 * The dependence vector set of a loop nest: per Object the references of
 * the nest, which Objects need no test and when the whole nest is taken as
 * fully dependent, the test of every ordered pair of references of the
 * other Objects, and the split of each resulting vector into direction
 * vectors that are merged into the set, which past its size limit
 * degrades to the hull of its first vector.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_dep_set";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Nearly all state passes through this one shared context: the entry points set loops and levels
// in it, the pair test sets the references, and split_by_direction reads them back. Only one nest
// can be worked on at a time.
DEP_Test_Context& C = AFLOW_Context;

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

int32_t level_of(const Loop* l) { return CflowNestLevelInScope(l); }

bool in_level_range(const Loop* l) { return level_of(l) >= 0 && level_of(l) <= AFLOW_MAX_LEVEL; }

// Null for a missing block and for a block without extension data, so callers must allow for a
// reference that has no loop.
Loop* block_loop(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

/* The loop of a reference: its last TRIPLET dummy loop when it has one. */
Loop* triplet_loop_of(const ILNode* ref)
{
    if (!AFLOW_Hash_Table)
        return nullptr;
    auto* cell = reinterpret_cast<Triplet_Cell*>(HashLookup(AFLOW_Hash_Table, reinterpret_cast<HashWord>(ref)));
    Loop* last = nullptr;
    // Walks to the last cell because the cells run from the outer dummy loop to the inner one. The
    // result stays null when the reference has no cells.
    for (; cell; cell = cell->Next)
        last = cell->Dummy_Loop;
    return last;
}

// Finds the record by a linear search or prepends a new one, so each Object has one record per
// list however many RefBlocks it has.
DEP_Object_Record* record_of(DEP_Object_Record** list, Object* o)
{
    for (DEP_Object_Record* r = *list; r; r = r->Next)
        if (r->Object == o)
            return r;
    auto* r = static_cast<DEP_Object_Record*>(AllocMem(DEP_Vector_Mem, sizeof(DEP_Object_Record)));
    *r = {};
    r->Object = o;
    // Assumed until disproved: summarize_refblock clears this at the first reference that is not
    // an alias.
    r->Flags = ORR_Alias_Only;
    r->Next = *list;
    *list = r;
    return r;
}

void add_refblock(DEP_Object_Record** list, RefBlock* rb)
{
    DEP_Object_Record* r = record_of(list, rb->Object);
    RefBlock_Cell* cell = Create_RefBlock_Cell();
    cell->RefBlock = rb;
    cell->Next = r->RefBlocks;
    r->RefBlocks = cell;
    Loop* b = block_loop(rb->BBlock);
    if (!b)
        return;
    // Outer_Loop tends to the shallowest loop seen. When two different loops of the same level
    // both hold references it moves up to their parent: two sibling loops at level 2 give the loop
    // at level 1.
    if (!r->Outer_Loop || level_of(b) < level_of(r->Outer_Loop))
        r->Outer_Loop = b;
    else if (level_of(b) == level_of(r->Outer_Loop) && b != r->Outer_Loop && r->Outer_Loop->ParentLoop)
        r->Outer_Loop = r->Outer_Loop->ParentLoop;
    if (!r->Deepest_Loop || level_of(b) > level_of(r->Deepest_Loop))
        r->Deepest_Loop = b;
}

DEP_Object_Record* collected;
void collect_of_one_loop(Loop* loop)
{
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        // Takes only blocks that belong directly to this loop. The pre-order walk visits the inner
        // loops on their own, so no block is collected twice.
        if (!b || !b->Ext || block_loop(b) != loop)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
            if (rb->Object)
                add_refblock(&collected, rb);
    }
}

// Says whether the pair test can work with this reference. Scalars have no subscripts and pass at
// once; anything else needs a subscript vector that exists and is not the unknown marker.
bool analysable(const ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (RP_Type(r) != TRUE_REF && RP_Type(r) != PARTIAL_REF)
        return false;
    const Object* o = r->Object;
    if (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY || o->Kind == OBJ_REGISTER)
        return true;
    return Obj_Is(o, OF_HasSNFVector) && r->SNF_Vector && r->SNF_Vector != SNF_Vector_Unknown;
}

void summarize_refblock(DEP_Object_Record* rec, const RefBlock* rb)
{
    // Without reference points only the block's overall kind is known, so whatever it defines or
    // uses counts as not analysable. In HOPT mode such a record, once it has a definition, makes
    // Classify_Object_Records give up on the nest.
    if (RB_Is(rb, RBF_RefPointIsOmitted)) {
        rec->Flags |= ORR_Has_Omitted_RefBlock;
        rec->Flags &= ~ORR_Alias_Only;
        switch (RB_Kind(rb)) {
        case DEF_ONLY: rec->Flags |= ORR_Has_Def | ORR_Def_Not_Analysable; break;
        case USE_ONLY: rec->Flags |= ORR_Has_Use | ORR_Use_Not_Analysable; break;
        case DEF_THEN_USE:
        case USE_THEN_DEF:
        case DUMMY_ONLY:
            rec->Flags |= ORR_Has_Def | ORR_Def_Not_Analysable | ORR_Has_Use | ORR_Use_Not_Analysable;
            break;
        case DUMMY_REFBLOCK:
        case NO_REAL_REF: break;
        default: fail(__LINE__, "参照ブロックの参照種別が不正");
        }
        return;
    }
    // Marked references are passed over in HOPT mode before the alias flag is touched, so an
    // Object whose references are all marked keeps ORR_Alias_Only and is skipped later.
    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
        if (C.HOPT_Mode && AFLOW_Is_Ref_In_Marked_Sets(n))
            continue;
        const RefPoint* r = RP(n);
        if (RP_Type(r) != ALIAS_REF)
            rec->Flags &= ~ORR_Alias_Only;
        const bool ok = analysable(n);
        switch (RP_Kind(r)) {
        case REF_DEFINE: rec->Flags |= ORR_Has_Def | (ok ? 0 : ORR_Def_Not_Analysable); break;
        case REF_USE: rec->Flags |= ORR_Has_Use | (ok ? 0 : ORR_Use_Not_Analysable); break;
        case REF_DEFINE_AND_USE:
            rec->Flags |= ORR_Has_Def | ORR_Has_Use | (ok ? 0 : ORR_Def_Not_Analysable | ORR_Use_Not_Analysable);
            break;
        case REF_ADDRESS: break;
        default: fail(__LINE__, "参照の種類が不正");
        }
    }
}

/* Outside loop X the scalar is only set by X's initialization and read,
 * in X's parent, where that initialization alone reaches. */
bool refs_confined_to_loop(const DEP_Object_Record* rec, const Loop* x)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(x);
    if (!li) {
        // Missing loop information is an internal error only for levels the analysis covers; for a
        // loop outside that range the answer is simply no.
        if (in_level_range(x))
            fail(__LINE__, "AFLOWのループ情報が設定されていない");
        return false;
    }
    const ILNode* init = li->Initialization_Stmt;
    const ILNode* d = init && IL_Kind(init) == IL_ASSIGN ? IL_Op(init, 1) : nullptr;
    if (!d || Obj_Is(rec->Object, OF_IsInvalid))
        return false;
    for (const RefBlock_Cell* c = rec->RefBlocks; c; c = c->Next) {
        const RefBlock* rb = c->RefBlock;
        const Loop* at = block_loop(rb->BBlock);
        // References in x or in loops inside it need no check, since x gives the variable its
        // start value before they run.
        if (at && (at == x || Loop_Is_Inside(at, x)))
            continue;
        // Outside x only the direct parent is accepted, and only with reference points present,
        // because the test below has to look at each reference.
        if (at != x->ParentLoop || RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const int32_t kind = RP_Kind(RP(n));
            // Three things are allowed in the parent: taking the address, the initialization's own
            // definition d, and a use that no other definition reaches. One other reference makes
            // the scalar count as a real dependence.
            if (!(kind == REF_ADDRESS || (kind == REF_DEFINE && n == d) ||
                  (kind == REF_USE && Use_Reached_Only_By(d, n))))
                return false;
        }
    }
    return true;
}

/* A scalar the nest need not test: the control variable of the top loop,
 * or of a loop inside it that nothing outside that loop reads but its own
 * start. */
bool scalar_ignorable(const DEP_Object_Record* rec)
{
    const Object* o = rec->Object;
    if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY && o->Kind != OBJ_REGISTER)
        return false;
    // Goes outward from the innermost loop, and the first loop controlled by the Object decides.
    // For the top loop that is enough; for an inner loop the references must also be confined to
    // it.
    for (Loop* l = C.Innermost_Loop; l; l = l->ParentLoop) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
        if (li && li->Control_Variable == o)
            return l == C.Top_Loop || refs_confined_to_loop(rec, l);
        if (l == C.Top_Loop)
            break;
    }
    return false;
}

/* The split of a vector into direction vectors from level i on. */
void split_by_direction(DEP_Vector* v, DEP_Vector_Set* set, int32_t i, bool positive_seen)
{
    const int32_t n = v->Dimension;
    // The position, counted from 1, of the innermost loop that holds both references. With base
    // level 2 and common level 3 it is 2.
    const int32_t common_k = C.Common_Level - C.Base_Level + 1;
    for (; i <= n; ++i) {
        const int32_t a = v->Element[i - 1].Min_Distance, b = v->Element[i - 1].Max_Distance;
        const bool negative = positive_seen && a < 0;
        // Zero at each level down to the common one means both references run in the same
        // iteration, which is a dependence only if Ref1 comes before Ref2. A positive outer level
        // makes that order irrelevant.
        const bool zero = a <= 0 && 0 <= b && (positive_seen || i != common_k || Ref_Is_Before(C.Ref1, C.Ref2));
        const bool positive = b > 0;
        // The range allows no direction at this level, so the whole vector describes no
        // dependence.
        if (!negative && !zero && !positive) {
            Free_DEP_Vector(v);
            return;
        }
        if (negative) {
            // A copy is made only when another direction still needs v; the last possible
            // direction reuses v itself. The same holds for the zero part below, and the element
            // flags go along with each copy.
            DEP_Vector* piece = (zero || positive) ? Copy_DEP_Vector(v) : v;
            if (piece != v)
                for (int32_t k = 0; k < n; ++k)
                    piece->Element[k].Flags = v->Element[k].Flags;
            piece->Element[i - 1].Max_Distance = std::min(b, -1);
            split_by_direction(piece, set, i + 1, positive_seen);
            if (piece == v)
                return;
        }
        if (zero) {
            DEP_Vector* piece = positive ? Copy_DEP_Vector(v) : v;
            if (piece != v)
                for (int32_t k = 0; k < n; ++k)
                    piece->Element[k].Flags = v->Element[k].Flags;
            piece->Element[i - 1].Min_Distance = piece->Element[i - 1].Max_Distance = 0;
            split_by_direction(piece, set, i + 1, positive_seen);
            if (piece == v)
                return;
        }
        // Reached only when the range has a positive part, since the other cases return above. The
        // loop goes on with v itself, and from here deeper levels may be negative.
        v->Element[i - 1].Min_Distance = std::max(a, 1);
        positive_seen = true;
    }
    // A vector that is zero at each level is carried by no loop of the nest and is dropped rather
    // than stored.
    if (positive_seen || v->Element[n - 1].Max_Distance > 0)
        Insert_DEP_Vector_Into_Set(v, set);
    else
        Free_DEP_Vector(v);
}

int32_t direction_code(const DEP_Vector_Element& e)
{
    if (e.Max_Distance < 0)
        return 2;
    if (e.Min_Distance >= 1)
        return 1;
    if (e.Min_Distance == 0 && e.Max_Distance == 0)
        return 0;
    fail(__LINE__, "依存距離の範囲が不正");
}

// Packs two bits per level, so 16 levels fill the 32 bits. Each new code enters at the top and
// pushes the earlier ones down: codes 1 then 2 give 0x40000000 and then 0x90000000. Deeper vectors
// get 0 and are compared level by level in same_directions.
void set_direction_signature(DEP_Vector* v)
{
    if (v->Dimension > 16) {
        v->Direction_Signature = 0;
        return;
    }
    uint32_t s = 0;
    for (int32_t k = 0; k < v->Dimension; ++k)
        s = (s >> 2) | ((uint32_t)direction_code(v->Element[k]) << 30);
    v->Direction_Signature = (int32_t)s;
}

bool same_directions(const DEP_Vector* a, const DEP_Vector* b)
{
    if (a->Dimension <= 16)
        return a->Direction_Signature == b->Direction_Signature;
    for (int32_t k = 0; k < a->Dimension; ++k)
        if (direction_code(a->Element[k]) != direction_code(b->Element[k]))
            return false;
    return true;
}

/* 0 equal, 1 v contains e, 2 e contains v, 3 neither. */
int32_t compare_ranges(const DEP_Vector_Element& e, const DEP_Vector_Element& v)
{
    // Equality has to be tested first, because equal ranges also satisfy both containment tests.
    if (e.Min_Distance == v.Min_Distance && e.Max_Distance == v.Max_Distance)
        return 0;
    if (v.Min_Distance <= e.Min_Distance && e.Max_Distance <= v.Max_Distance)
        return 1;
    if (e.Min_Distance <= v.Min_Distance && v.Max_Distance <= e.Max_Distance)
        return 2;
    // Covers ranges that overlap in part and ranges that are apart, such as 1..2 and 5..9.
    return 3;
}

void free_loop_info(Loop* l)
{
    if (Loop_Info_Of_AFLOW* li = Loop_Info_Of(l)) {
        Free_Loop_Info_Of_AFLOW(li);
        Set_Loop_Info(l, nullptr);
    }
}

Loop* innermost_found;
// In a post-order walk the first loop visited is the innermost one, so later loops must have a
// smaller level. A second loop of the same level means the nest branches. innermost_found must be
// null before the walk starts.
void find_innermost(Loop* l)
{
    if (!innermost_found) {
        innermost_found = l;
        return;
    }
    if (level_of(l) > level_of(innermost_found))
        fail(__LINE__, "ありえない");
    if (level_of(l) == level_of(innermost_found))
        fail(__LINE__, "完全ネストループではない");
}
} // namespace

namespace {
// A loop lies in itself, and a null inner loop lies in nothing, which keeps blocks without a loop
// out of the collected records.
bool lies_in(const Loop* inner, const Loop* outer)
{
    for (const Loop* l = inner; l; l = l->ParentLoop)
        if (l == outer)
            return true;
    return false;
}

} // namespace

// One loop without analysis information or a control variable, at whatever depth, makes the answer
// false for the whole nest.
bool Nest_Has_Control_Variables(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li || !li->Control_Variable)
        return false;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (!Nest_Has_Control_Variables(c))
            return false;
    return true;
}

// C.Base_Level must be set before the call, since the number of vector levels is counted from it:
// base level 2 and innermost level 4 give 3.
void Set_Innermost_Of_Nest(Loop* loop)
{
    innermost_found = nullptr;
    Walk_Loops_Post_Order(loop, find_innermost);
    C.Innermost_Loop = innermost_found;
    C.Innermost_Level = level_of(C.Innermost_Loop);
    C.Vector_Levels = C.Innermost_Level - C.Base_Level + 1;
}

// Collects from one RefBlock chain instead of the nest's blocks and keeps only entries inside the
// loop. The caller frees the list with Free_Object_Records.
DEP_Object_Record* Collect_Referenced_Objects_Of_RefBlocks(Loop* loop, RefBlock* chain)
{
    DEP_Object_Record* list = nullptr;
    for (RefBlock* rb = chain; rb; rb = rb->NextRefBlockOfObject)
        if (rb->Object && lies_in(block_loop(rb->BBlock), loop))
            add_refblock(&list, rb);
    return list;
}

DEP_Vector_Set* Update_DEP_Vector_Set_Of_Loop(Loop* loop, RefBlock* chain)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    DEP_Object_Record* records = Collect_Referenced_Objects_Of_RefBlocks(loop, chain);
    const bool usable = Nest_Has_Control_Variables(loop) && Hopt_IsSingleChainNest(loop);
    C.Current_Set = Create_DEP_Vector_Set();
    Set_Innermost_Of_Nest(loop);
    // An unusable nest is not classified at all and gets one unbounded vector. That vector is
    // added directly, not through the direction split.
    if (!usable || Classify_Object_Records(records))
        Add_DEP_Vector_To_Set(New_Unbounded_DEP_Vector(C.Vector_Levels, C.Innermost_Loop), C.Current_Set);
    else {
        Begin_Independent_Objects();
        // The walk covers the whole nest before the first pair is tested, and the closing call
        // comes only after the last pair.
        Walk_Loops_Pre_Order(loop, Find_Independent_Objects_Of_Loop);
        for (DEP_Object_Record* r = records; r; r = r->Next)
            if (!(r->Flags & (ORR_Skip | ORR_No_Def)))
                Test_All_Ref_Pairs_Of_Object(r);
        End_Independent_Objects();
    }
    Free_Object_Records(records);
    if (Aflow_DumpDepVectorSet() && Aflow_Dump_On()) {
        std::fputs("\n### Update_DEP_Vector_Set_Of_Loop ", out());
        Print_Loop_Brief(loop);
        std::fputs("\n", out());
        Print_DEP_Vector_Set(C.Current_Set);
    }
    return C.Current_Set;
}

DEP_Vector_Set* Update_DEP_Vector_Set(RefBlock* chain, Loop* loop)
{
    // With HOPT_Mode off, Classify_Object_Records only marks records to skip and never reports
    // full dependence, so here that result comes only from an unusable nest.
    C.HOPT_Mode = 0;
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    return Update_DEP_Vector_Set_Of_Loop(loop, chain);
}

// The walk callback takes only a loop, so the list grows in a file variable, which is emptied
// before and after. The caller owns the returned list.
DEP_Object_Record* Collect_Referenced_Objects_In_Loop(Loop* loop)
{
    collected = nullptr;
    Walk_Loops_Pre_Order(loop, collect_of_one_loop);
    DEP_Object_Record* r = collected;
    collected = nullptr;
    return r;
}

void Free_Object_Records(DEP_Object_Record* records)
{
    while (records) {
        DEP_Object_Record* next = records->Next;
        // The record owns its cells but not the RefBlocks they point to.
        Free_Cell_Chain(records->RefBlocks);
        FreeMem(records);
        records = next;
    }
}

// True means the whole nest must be taken as fully dependent. It returns at the first record that
// forces this, so the flags of all records are complete only when the result is false.
bool Classify_Object_Records(DEP_Object_Record* records)
{
    for (DEP_Object_Record* rec = records; rec; rec = rec->Next) {
        for (RefBlock_Cell* c = rec->RefBlocks; c; c = c->Next)
            summarize_refblock(rec, c->RefBlock);
        const Object* o = rec->Object;
        if (rec->Flags & ORR_Alias_Only) {
            rec->Flags |= ORR_Skip;
            continue;
        }
        if (o->AnalysisLevel == UNOPTIMIZABLE) {
            if (C.HOPT_Mode)
                return true;
            rec->Flags |= ORR_Skip;
            continue;
        }
        // Reads alone order nothing, so an Object without a definition is never tested for pairs.
        if (!(rec->Flags & ORR_Has_Def)) {
            rec->Flags |= ORR_No_Def;
            if (!C.HOPT_Mode && !Obj_Is(o, OF_HasSNFVector))
                rec->Flags |= ORR_Skip;
            continue;
        }
        if (!C.HOPT_Mode) {
            // Outside HOPT mode only Objects that have subscript vectors and are marked for
            // reanalysis are tested.
            if (!(Obj_Is(o, OF_HasSNFVector) && Obj_Is(o, OF_NeedsAflowReanalysis)))
                rec->Flags |= ORR_Skip;
            continue;
        }
        // Must come before the subscript check: an Object may have subscript vectors in general
        // and still hold a reference whose vector is unknown.
        if (rec->Flags & (ORR_Def_Not_Analysable | ORR_Use_Not_Analysable))
            return true;
        if (Obj_Is(o, OF_HasSNFVector))
            continue;
        // What remains has no subscript vectors. A harmless control variable is skipped, a plain
        // scalar is tested if the option allows it, and otherwise the nest is given up.
        if (C.Innermost_Loop && scalar_ignorable(rec)) {
            rec->Flags |= ORR_Skip;
            continue;
        }
        if (opt_aflow_analyze_scalar_object && o->Kind == OBJ_SCALAR)
            continue;
        return true;
    }
    return false;
}

// Tests each ordered pair, including a reference with itself. Both orders are needed because the
// split keeps only vectors whose first nonzero level is positive.
void Test_All_Ref_Pairs_Of_Object(DEP_Object_Record* record)
{
    Loop* s = C.Innermost_Loop;
    for (RefBlock_Cell* c1 = record->RefBlocks; c1; c1 = c1->Next) {
        RefBlock* r1 = c1->RefBlock;
        if (RB_Is(r1, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照点のない参照ブロックは除外済みのはず");
        for (ILNode* a = r1->FirstRefPoint; a; a = RP(a)->NextRef) {
            if (AFLOW_Is_Ref_In_Marked_Sets(a))
                continue;
            C.Ref1 = a;
            C.Block1 = r1->BBlock;
            Loop* t1 = triplet_loop_of(a);
            C.Ref1_In_Triplet = t1 != nullptr;
            C.Loop1 = t1 ? t1 : block_loop(r1->BBlock);
            // A reference in a triplet has its dummy loop as innermost loop, which adds levels to
            // the vectors. This is set afresh for each first reference, and the nest's own loop is
            // put back at the end.
            C.Innermost_Loop = t1 ? t1 : s;
            for (RefBlock_Cell* c2 = record->RefBlocks; c2; c2 = c2->Next) {
                RefBlock* r2 = c2->RefBlock;
                if (RB_Is(r2, RBF_RefPointIsOmitted))
                    fail(__LINE__, "参照点のない参照ブロックは除外済みのはず");
                for (ILNode* b = r2->FirstRefPoint; b; b = RP(b)->NextRef) {
                    if (AFLOW_Is_Ref_In_Marked_Sets(b))
                        continue;
                    C.Ref1 = a;
                    C.Ref2 = b;
                    C.Block2 = r2->BBlock;
                    Loop* t2 = triplet_loop_of(b);
                    C.Ref2_In_Triplet = t2 != nullptr;
                    C.Loop2 = t2 ? t2 : block_loop(r2->BBlock);
                    if (!C.Loop1 || !C.Loop2)
                        continue;
                    // When the second reference lies deeper, the vector has to reach down to its
                    // loop, so the levels are recomputed below before the test.
                    if (level_of(C.Loop2) > level_of(C.Innermost_Loop))
                        C.Innermost_Loop = C.Loop2;
                    int32_t same = 0;
                    C.Common_Loop = Common_Loop_Of(C.Loop1, C.Loop2, &same);
                    // The split reads Common_Level, Ref1 and Ref2 from the context, so they must
                    // describe this pair before the test runs.
                    C.Common_Level = level_of(C.Common_Loop);
                    C.Innermost_Level = level_of(C.Innermost_Loop);
                    C.Vector_Levels = C.Innermost_Level - C.Base_Level + 1;
                    Test_Dependence_Of_Refs(a, b, USE_FOR_SET);
                }
            }
        }
    }
    C.Innermost_Loop = s;
}

void Add_DEP_Vector_By_Ranges(DEP_Vector* v, DEP_Vector_Set* set) { split_by_direction(v, set, 1, false); }

// Takes ownership of v, which ends up in the set, merged into existing vectors, or freed.
void Insert_DEP_Vector_Into_Set(DEP_Vector* v, DEP_Vector_Set* set)
{
    if (set->Count >= DEP_Vector_Set_Limit || (set->Flags & 1)) {
        // The flag stays set, so all later vectors also go into the hull. The widened first vector
        // may mix directions and its signature no longer fits, so normal merging must not resume.
        // For example, 1..3 widened by -2..-1 becomes -2..3.
        set->Flags |= 1;
        DEP_Vector* f = set->First;
        if (!f)
            fail(__LINE__, "依存ベクトル集合が内部矛盾している");
        for (int32_t k = 0; k < f->Dimension && k < v->Dimension; ++k) {
            f->Element[k].Min_Distance = std::min(f->Element[k].Min_Distance, v->Element[k].Min_Distance);
            f->Element[k].Max_Distance = std::max(f->Element[k].Max_Distance, v->Element[k].Max_Distance);
        }
        Free_DEP_Vector(v);
        return;
    }
    // The signature must be set before the comparison below, which relies on it for up to 16
    // levels.
    set_direction_signature(v);
    bool merged = false;
    for (DEP_Vector* e = set->First; e; e = e->Next) {
        if (e->Dimension != v->Dimension)
            fail(__LINE__, "依存ベクトルの次元が異なる");
        // The loop does not stop at the first match: v may be merged into several vectors, and is
        // dropped if at least one took it.
        if (same_directions(e, v) && Try_Merge_DEP_Vectors(e, v))
            merged = true;
    }
    if (merged)
        Free_DEP_Vector(v);
    else
        Add_DEP_Vector_To_Set(v, set);
}

// Merges v into e only if one contains the other or they differ at a single level. (1..2, 0) and
// (4..5, 0) become (1..5, 0), while (1, 1..2) and (2, 3..4) stay apart, since a hull over two
// levels would add combinations neither has.
bool Try_Merge_DEP_Vectors(DEP_Vector* e, const DEP_Vector* v)
{
    // State 0 is equal so far, 1 is v containing e, 2 is e containing v, and 3 is one level
    // already differing both ways. After 3 only equal levels may follow, and -1 ends the attempt.
    static const int8_t next[4][4] = { { 0, 1, 2, 3 }, { 1, 1, -1, -1 }, { 2, -1, 2, -1 }, { 3, -1, -1, -1 } };
    int32_t state = 0;
    for (int32_t k = 0; k < e->Dimension; ++k) {
        state = next[state][compare_ranges(e->Element[k], v->Element[k])];
        if (state < 0)
            return false;
    }
    // In states 0 and 2 e already covers v and stays as it is. Since e changes only here, a failed
    // attempt leaves it untouched.
    if (state == 1 || state == 3) {
        for (int32_t k = 0; k < e->Dimension; ++k) {
            e->Element[k].Min_Distance = std::min(e->Element[k].Min_Distance, v->Element[k].Min_Distance);
            e->Element[k].Max_Distance = std::max(e->Element[k].Max_Distance, v->Element[k].Max_Distance);
        }
        if (e->Dimension <= 16) {
            /* a hull of two ranges of one direction keeps the direction */
            set_direction_signature(e);
        }
    }
    return true;
}

// HOPT_Mode and Wanted_Kinds are used as the caller left them. The result is null for a loop
// outside the analysed levels, and subscripts must have been analysed beforehand. The returned set
// is also C.Current_Set.
DEP_Vector_Set* Build_DEP_Vector_Set_Of_Loop(Loop* loop)
{
    Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    if (!li) {
        if (!in_level_range(loop))
            return nullptr;
        fail(__LINE__, "AFLOWのループ情報が設定されていない");
    }
    if (!LI_Is(li, LI_SNF_Vectors_Created))
        fail(__LINE__, "ループ内の添字が解析されていない");
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    innermost_found = nullptr;
    Walk_Loops_Post_Order(loop, find_innermost);
    C.Innermost_Loop = innermost_found;
    C.Innermost_Level = level_of(C.Innermost_Loop);
    C.Vector_Levels = C.Innermost_Level - C.Base_Level + 1;
    C.Current_Set = Create_DEP_Vector_Set();
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(loop);
    // As in the update path, full dependence is a single unbounded vector and no pair is tested.
    if (Classify_Object_Records(records))
        Add_DEP_Vector_To_Set(New_Unbounded_DEP_Vector(C.Vector_Levels, C.Innermost_Loop), C.Current_Set);
    else
        for (DEP_Object_Record* r = records; r; r = r->Next)
            if (!(r->Flags & (ORR_Skip | ORR_No_Def)))
                Test_All_Ref_Pairs_Of_Object(r);
    if (Aflow_DumpDepVectorSet() && Aflow_Dump_On()) {
        std::fputs("\n### DEP_Vector_Set_Of_Loop ", out());
        Print_Loop_Brief(loop);
        std::fputs("\n", out());
        Print_DEP_Vector_Set(C.Current_Set);
    }
    Free_Object_Records(records);
    return C.Current_Set;
}

void Free_Loop_Info_Of_Nest(Loop* loop)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    Walk_Loops_Pre_Order(loop, free_loop_info);
    C.Top_Loop = nullptr;
}

// Empties the whole hash table, whichever loop is given; the loop only sets the context.
void Free_Triplet_Dummy_Loops(Loop* loop)
{
    C.Top_Loop = loop;
    C.Base_Level = level_of(loop);
    if (HashTable* t = AFLOW_Hash_Table)
        for (uint32_t b = 0; b < t->bucket_count; ++b)
            for (auto* e = static_cast<HashEntry*>(t->buckets[b]); e;) {
                /* the removal only unlinks the entry: its link still leads on */
                HashEntry* next = e->next;
                auto* chain = reinterpret_cast<Triplet_Cell*>(e->value);
                for (Triplet_Cell* c = chain; c; c = c->Next)
                    if (c->Dummy_Loop) {
                        // The information is reached through the dummy loop, so it has to go
                        // before the loop is deleted.
                        Free_Loop_Info_Of_AFLOW(Loop_Info_Of(c->Dummy_Loop));
                        Set_Loop_Info(c->Dummy_Loop, nullptr);
                    }
                /* the innermost dummy loop first: each is its parent's last child */
                std::vector<Loop*> dummies;
                for (Triplet_Cell* c = chain; c; c = c->Next)
                    if (c->Dummy_Loop)
                        dummies.push_back(c->Dummy_Loop);
                // Counts down to index 0 without letting the unsigned index wrap inside the body.
                for (size_t k = dummies.size(); k-- > 0;)
                    Delete_Dummy_Loop(dummies[k]);
                HashRemove(t, e->key);
                // The cells are freed last, since both passes above read the dummy loops from
                // them.
                Free_Cell_Chain(chain);
                e = next;
            }
    C.Top_Loop = nullptr;
}

/*
 * Collection and classification of a loop's variables.  A variable only
 * read in the loop is SHARED, the control variable is PRIVATE, and an array
 * written in the loop is SHARED when no dependence of it is carried by the
 * loop; every other variable stays SERIAL, which keeps the loop serial.
 */
#include "Parallelize/par_vars.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_par_update.h"
#include "ANALYZE/AFLOW/aflow_private.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/mopt_utility.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_transform.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_test";
constexpr int32_t DIRECTIVE_NOPARALLEL = 1;
constexpr int32_t DIRECTIVE_PARALLEL = 2;

using VectorCell = ParVectorCell;

IntraParLoopInfo* info(const Loop* loop) { return Par_LoopInfo(loop); }

int32_t directive_type(const Loop* loop)
{
    return loop->ParallelDirective_ ? loop->ParallelDirective_->ParallelDirectiveType : 0;
}

/* What the references of one object in the loop's own blocks show. */
struct Seen {
    bool referenced = false;
    uint32_t flags = 0;
    int32_t refs = 0, defs = 0;
    VectorCell* vectors = nullptr;
    bool unknown_dependence = false;
};

bool in_loop(const ILNode* ref, const Loop* loop)
{
    const BBlock* b = ref ? IL_GetBBlockOfNode(ref) : nullptr;
    return b && b->Ext && Hopt_IsBBlockInLoop(b, loop);
}

/* What a call does to a scalar it is passed to, as the kind of the
 * reference: defined and used unless the callee's summary says less. */
uint32_t kind_through_call(const ILNode* ref, const Object* object, uint32_t kind)
{
    const ILNode* call = IL_ParentThroughLinks(ref);
    if (object->Kind == OBJ_ARRAY || !call || IL_Kind(call) != IL_CALL)
        return kind;
    if (!IPS_CalleeIsOptimizable(call))
        return REF_DEFINE_AND_USE;
    if (!IPS_CallMayReference(object, 2, ref))
        return REF_USE;
    if (!IPS_CallMayReference(object, 4, ref))
        return REF_DEFINE;
    return REF_DEFINE_AND_USE;
}

/* ips: the loop is analysed for the interprocedural parallelization and not
 * tested by itself. */
void look_at_point(const ILNode* ref, const Object* object, const Loop* loop, bool ips, Seen* s)
{
    const RefPoint* p = RP(ref);
    const uint32_t w = p->RefFlagWord;
    uint32_t kind = w & RF_KindMask;
    switch ((w & RF_TypeMask) >> RF_TypeShift) {
    case TRUE_REF: case PARTIAL_REF: s->referenced = true; break;
    case ALIAS_REF: s->flags |= ParVarInfo::has_alias_ref; break;
    case DUMMY_REF:
        if (ips) {
            s->flags |= ParVarInfo::has_dummy_ref;
            s->referenced = true;
            kind = kind_through_call(ref, object, kind);
        } else if (!(w & RF_IsDummyForArg)) {
            s->flags |= ParVarInfo::has_dummy_ref;
        }
        break;
    default: LogicalError(SOURCE, 1604, 1, "参照の確度がおかしい", nullptr);
    }
    switch (kind) {
    case REF_DEFINE: s->flags |= ParVarInfo::has_def; ++s->defs; break;
    case REF_USE: s->flags |= ParVarInfo::has_use; break;
    case REF_DEFINE_AND_USE: s->flags |= ParVarInfo::has_def | ParVarInfo::has_use; ++s->defs; break;
    case REF_ADDRESS: break;
    default: LogicalError(SOURCE, 1623, 1, "参照の種類がおかしい", nullptr);
    }
    /* dependences from the dummies of an omitted RefBlock were not made:
     * the variable stays serial, in the interprocedural test too */
    if (w & RF_PartOfDependenceIsOmitted)
        s->flags |= ParVarInfo::has_omitted_dep;
    ++s->refs;
    if (object->Kind != OBJ_ARRAY)
        return;
    for (const Dependence* d = p->DependenceList; d; d = d->Next) {
        const int32_t kind = Dep_Kind(d);
        if (kind == ANY_DEPENDENCE || kind == REVERSE_ANY_DEPENDENCE) {
            if (in_loop(d->OppositeSide, loop))
                s->unknown_dependence = true;
            continue;
        }
        if (kind != FLOW_DEPENDENCE && kind != ANTI_DEPENDENCE && kind != OUTPUT_DEPENDENCE)
            continue;
        if (d->AflowVector) {
            auto* c = static_cast<VectorCell*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(VectorCell)));
            c->vector = static_cast<const DEP_Vector*>(d->AflowVector);
            c->kind = kind;
            c->next = s->vectors;
            s->vectors = c;
        } else if (in_loop(d->OppositeSide, loop)) {
            /* A dependence inside the loop that the array analysis gave no
             * vector: nothing says it is not carried. */
            s->unknown_dependence = true;
        }
    }
}

bool is_collected_kind(int32_t kind)
{
    return kind == OBJ_SCALAR || kind == OBJ_ARRAY || kind == OBJ_MEMBER || kind == OBJ_INDIRECT ||
           kind == OBJ_TEMPORARY;
}

/* The element of the vector at the loop, or null; *outer_positive when a
 * level outside the loop already has a positive minimum distance. */
const DEP_Vector_Element* element_at(const DEP_Vector* v, const Loop* loop, bool* outer_positive)
{
    *outer_positive = false;
    for (int32_t i = 0; i < v->Dimension; ++i) {
        const DEP_Vector_Element* e = &v->Element[i];
        if (e->Loop == loop)
            return e;
        if (e->Min_Distance > 0)
            *outer_positive = true;
    }
    return nullptr;
}

/* One dependence vector's part in the variable's distances and flags at
 * the loop; *first until a vector has set the distances. */
void take_vector(ParVarInfo* v, const DEP_Vector* vector, const Loop* loop, bool* first)
{
    bool outer_positive = false;
    const DEP_Vector_Element* e = element_at(vector, loop, &outer_positive);
    if (outer_positive)
        return;
    /* no element at the loop: one end of the dependence lies outside it, so
     * the loop does not carry it */
    if (!e)
        return;
    if (*first) {
        v->min_distance = e->Min_Distance;
        v->max_distance = e->Max_Distance;
        *first = false;
    } else {
        if (e->Min_Distance < v->min_distance)
            v->min_distance = e->Min_Distance;
        if (e->Max_Distance > v->max_distance)
            v->max_distance = e->Max_Distance;
    }
    if (e->Min_Distance == 0 && e->Max_Distance == 0) {
        v->flags |= ParVarInfo::has_independent_dep;
        return;
    }
    v->flags |= ParVarInfo::has_carried_dep;
    if (e->Min_Distance <= 0 && e->Max_Distance >= 0)
        v->flags |= ParVarInfo::has_independent_dep;
    if (e->Min_Distance == e->Max_Distance)
        v->flags |= ParVarInfo::has_certain_dep;
}

void array_dependences(ParVarInfo* v, const Loop* loop)
{
    bool first = true;
    for (const VectorCell* c = static_cast<const VectorCell*>(v->dep_set); c; c = c->next)
        take_vector(v, c->vector, loop, &first);
}

/* A reference of the object in the loop's nest whose dependences the
 * vectors do not all describe: part of them left out, or one inside the
 * nest of unknown kind or without a vector. */
bool has_dependence_beyond_vectors(const Object* o, const Loop* loop)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        const BBlock* b = rb->BBlock;
        if (!b || !b->Ext || !Hopt_IsBBlockInLoop(b, loop))
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            return true;
        for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
            if (RP(ref)->RefFlagWord & RF_PartOfDependenceIsOmitted)
                return true;
            for (const Dependence* d = RP(ref)->DependenceList; d; d = d->Next) {
                const int32_t kind = Dep_Kind(d);
                const bool vector_kind = kind == FLOW_DEPENDENCE || kind == ANTI_DEPENDENCE || kind == OUTPUT_DEPENDENCE;
                if ((kind == ANY_DEPENDENCE || kind == REVERSE_ANY_DEPENDENCE || (vector_kind && !d->AflowVector)) &&
                    in_loop(d->OppositeSide, loop))
                    return true;
            }
            if (ref == rb->LastRefPoint)
                break;
        }
    }
    return false;
}

/* Distances unbounded both ways at an inner loop of the analysed nest may
 * come only from the outer loops' iterations.  A parallel inner loop runs
 * within one of them, so its single-chain nest is analysed afresh with the
 * outer indices fixed, and the distances and the carried and independent
 * marks are taken again from those vectors.  An object with references or
 * dependences the vectors do not describe keeps what it has. */
void recompute_unbounded_distances(ParVarInfo* v, Loop* L)
{
    if (!(v->flags & ParVarInfo::has_carried_dep) || v->min_distance != DEP_Distance_Minus_Infinity ||
        v->max_distance != DEP_Distance_Plus_Infinity)
        return;
    const Loop* parent = L->ParentLoop;
    if (!parent || !parent->ParallelInfo || !(info(parent)->flags & IntraParLoopInfo::analysed) || !Hopt_IsSingleChainNest(L))
        return;
    Object* o = static_cast<Object*>(v->object);
    if (v->flags & (ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref) || has_dependence_beyond_vectors(o, L))
        return;
    DEP_Vector_Set* set = Update_DEP_Vector_Set_Of_Loop_For_Parallelize(o, L);
    v->min_distance = v->max_distance = 0;
    v->flags &= ~(ParVarInfo::has_carried_dep | ParVarInfo::has_independent_dep);
    bool first = true;
    for (const DEP_Vector* x = set ? set->First : nullptr; x; x = x->Next)
        take_vector(v, x, L, &first);
    Free_DEP_Vector_Set(set);
}

/* ---- scalars: private copies, reductions, inductions ------------------- */

bool is_var(const ILNode* n, const Object* o) { return n && Hopt_IsOptVarNode(n) && Get_Object_Of_Node(n) == o; }

bool is_plain(const RefPoint* p) { return RP_Type(p) == TRUE_REF || RP_Type(p) == PARTIAL_REF; }

const RefBlock* ref_block_in(const Object* o, const BBlock* b)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock == b)
            return rb;
    return nullptr;
}

/* The references of the object in the block, in order. */
template <class F> void for_each_point(const RefBlock* rb, F&& f)
{
    for (ILNode* ref = rb ? rb->FirstRefPoint : nullptr; ref; ref = RP(ref)->NextRef) {
        if (!f(ref))
            return;
        if (ref == rb->LastRefPoint)
            return;
    }
}

bool in_nest(const BBlock* b, const Loop* loop) { return b && b->Ext && Hopt_IsBBlockInLoop(b, loop); }

int32_t dfn(const BBlock* b) { return b->Ext->DFN_No; }

/* Where an iteration's work starts: the header of a loop that tests at its
 * end, else the header's successor in the loop that comes first in
 * depth-first order. */
BBlock* first_body_block(const Loop* loop)
{
    if (Hopt_IsDoFormLoop(loop) && !Hopt_IsPretestDoLoop(loop))
        return loop->LoopHeader;
    BBlock* first = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next)
        if (in_nest(e->BBlock_, loop) && e->BBlock_ != loop->LoopHeader && (!first || dfn(e->BBlock_) < dfn(first)))
            first = e->BBlock_;
    return first;
}

/* Walks the blocks of the loop's iteration depth first from its first body
 * block, each block once, not past the header or out of the loop.  The
 * visitor returns whether the path goes on past the block; *back_edge is set
 * when a path that went on reaches the header again. */
template <class F> bool walk_iteration(const Loop* loop, bool* back_edge, F&& visit)
{
    BBlock* start = first_body_block(loop);
    if (!start)
        return false;
    auto visited = [](const BBlock* b) { return (b->Ext->BlockFlags & EXT_BB_VISITED) != 0; };
    auto mark = [](BBlock* b) { b->Ext->BlockFlags |= EXT_BB_VISITED; };
    Par_ClearVisitMarks(loop);
    std::vector<BBlock*> stack{start};
    mark(start);
    bool ok = true;
    while (ok && !stack.empty()) {
        BBlock* b = stack.back();
        stack.pop_back();
        bool goes_on = true;
        if (!visit(b, &goes_on)) {
            ok = false;
            break;
        }
        if (!goes_on)
            continue;
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* s = e->BBlock_;
            if (s == loop->LoopHeader) {
                *back_edge = true;
                continue;
            }
            if (!in_nest(s, loop) || visited(s))
                continue;
            mark(s);
            stack.push_back(s);
        }
    }
    /* the mark is scratch: nothing else may find it set */
    Par_ClearVisitMarks(loop);
    return ok;
}

/* Every definition that reaches the use comes before it in depth-first
 * order and dominates it. */
bool reached_from_before(const ILNode* use, const BBlock* home)
{
    if (RP(use)->RefFlagWord & RF_PartOfDependenceIsOmitted)
        return false;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            continue;
        const BBlock* b = d->OppositeSide ? IL_GetBBlockOfNode(d->OppositeSide) : nullptr;
        if (!b || !b->Ext)
            return false;
        if (b == home) {
            bool before = false;
            for_each_point(ref_block_in(RP(use)->Object, b), [&](ILNode* r) {
                if (r == use)
                    return false;
                if (r == d->OppositeSide)
                    before = true;
                return !before;
            });
            if (!before)
                return false;
        } else if (dfn(b) >= dfn(home) || !Hopt_Dominates(b, home)) {
            return false;
        }
    }
    return true;
}

} // namespace

/* Each iteration defines the scalar before any use of it reads a value that
 * the iteration did not write itself (*use_met: some use reads the value on
 * entry to the loop). */
bool Par_IsDefinedBeforeUse(const Object* o, Loop* loop, bool* use_met)
{
    bool back_edge = false;
    const bool ips = IPS_IsOn() && !(info(loop)->flags & IntraParLoopInfo::tested_locally);
    return walk_iteration(loop, &back_edge, [&](BBlock* b, bool* goes_on) {
        bool ok = true;
        for_each_point(ref_block_in(o, b), [&](ILNode* r) {
            const RefPoint* p = RP(r);
            const int32_t kind = RP_Kind(p);
            if (kind == REF_DEFINE) {
                if (is_plain(p)) {
                    *goes_on = false;
                } else if (ips && RP_Type(p) == DUMMY_REF) {
                    /* passed to a call: a callee may read it before it writes
                     * it, and one that may write it need not write it on every
                     * path, so only a callee known to kill it ends the path */
                    const ILNode* call = IL_ParentThroughLinks(r);
                    if (call && IL_Kind(call) == IL_CALL) {
                        if (!IPS_CalleeIsOptimizable(call) || IPS_CallMayReference(o, 4, r)) {
                            *use_met = true;
                            if (!reached_from_before(r, b)) {
                                ok = false;
                                return false;
                            }
                        }
                        if (IPS_CalleeIsOptimizable(call) && !IPS_CallMayReference(o, 4, r) && IPS_CallMayReference(o, 6, r))
                            *goes_on = false;
                    }
                }
                return *goes_on;
            }
            if (kind == REF_USE || kind == REF_DEFINE_AND_USE) {
                *use_met = true;
                if (!reached_from_before(r, b)) {
                    ok = false;
                    return false;
                }
                if (kind == REF_DEFINE_AND_USE)
                    *goes_on = false;
            }
            return *goes_on;
        });
        return ok;
    });
}

namespace {

/* Some path through the body comes back to the header without a plain
 * definition of the scalar. */
bool some_path_leaves_undefined(const Object* o, const Loop* loop)
{
    bool back_edge = false;
    walk_iteration(loop, &back_edge, [&](BBlock* b, bool* goes_on) {
        for_each_point(ref_block_in(o, b), [&](ILNode* r) {
            const RefPoint* p = RP(r);
            if (RP_IsDef(p) && is_plain(p))
                *goes_on = false;
            return *goes_on;
        });
        return true;
    });
    return back_edge;
}

bool live_after(Object* o, const Loop* loop) { return Par_IsLiveAfterLoop(o, loop); }

bool privatizable_type(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_SIGNED_INT_8: case ATTR_UNSIGNED_INT_8:
    case ATTR_FLOAT_4: case ATTR_FLOAT_8: case ATTR_FLOAT_16:
    case ATTR_COMPLEX_8: case ATTR_COMPLEX_16: case ATTR_COMPLEX_32:
        return true;
    default:
        return false;
    }
}

bool is_integer_type(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_SIGNED_INT_8: case ATTR_UNSIGNED_INT_8:
        return true;
    default:
        return false;
    }
}

/* The defining statements of the scalar in the loop and its inner loops:
 * assignments whose left side is the variable itself; false when some
 * definition is not one. */
bool defining_assignments(const Object* o, const Loop* loop, std::vector<ILNode*>* out)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_nest(rb->BBlock, loop))
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            return false;
        bool ok = true;
        for_each_point(rb, [&](ILNode* r) {
            const RefPoint* p = RP(r);
            if (!is_plain(p)) {
                ok = false;
                return false;
            }
            if (!RP_IsDef(p))
                return true;
            ILNode* stmt = IL_Parent(r);
            if (RP_Kind(p) != REF_DEFINE || !stmt || IL_Kind(stmt) != IL_ASSIGN || IL_Op(stmt, 1) != r) {
                ok = false;
                return false;
            }
            out->push_back(stmt);
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

bool mentions_var(const ILNode* tree, const Object* o)
{
    return tree && IL_AnyNode(tree, [&](const ILNode* n) { return is_var(n, o); });
}

int32_t reduction_kind_of_operator(int32_t kind, int32_t level)
{
    switch (kind) {
    case IL_ADD: case IL_SUB: return REDUCTION_SUM;
    case IL_MUL: return REDUCTION_PRODUCT;
    case IL_MAX: return REDUCTION_MAX;
    case IL_MIN: return REDUCTION_MIN;
    case IL_BIT_AND: return level >= 2 ? REDUCTION_ALL : SERIAL;
    case IL_BIT_OR: return level >= 2 ? REDUCTION_ANY : SERIAL;
    default: return SERIAL;
    }
}

/* The reduction kind of the value assigned to x, or SERIAL: is_x tells x,
 * e must not mention the variable. */
template <class IsX>
int32_t reduction_pattern_of(const ILNode* value, const Object* var, const IsX& is_x, int32_t level)
{
    if (!value || IL_Shape(value) != IL_SHAPE_BINARY)
        return SERIAL;
    const int32_t kind = reduction_kind_of_operator(IL_Kind(value), level);
    if (kind == SERIAL)
        return SERIAL;
    const ILNode* a = IL_Op(value, 1);
    const ILNode* b = IL_Op(value, 2);
    const bool ordered = IL_Kind(value) == IL_SUB; /* only x - e */
    const bool conv_free = kind != REDUCTION_MAX && kind != REDUCTION_MIN;
    auto side = [&](const ILNode* xs, const ILNode* e) {
        if (!e || mentions_var(e, var) || (conv_free && IL_Kind(e) == IL_CONV))
            return false;
        if (xs && is_x(xs))
            return true;
        if (level >= 3 && kind == REDUCTION_SUM && xs && IL_Kind(xs) == IL_CONV && IL_Op(xs, 1) && is_x(IL_Op(xs, 1)))
            return true;
        return level >= 2 && xs && reduction_pattern_of(xs, var, is_x, level) == kind;
    };
    if (side(a, b) || (!ordered && side(b, a)))
        return kind;
    return SERIAL;
}

int32_t reduction_pattern(const ILNode* value, const Object* x, int32_t level)
{
    return reduction_pattern_of(value, x, [&](const ILNode* n) { return is_var(n, x); }, level);
}

/* The array is updated only by statements x = x op e of one kind, x one
 * element (the same on both sides) and e free of the array, and read
 * nowhere else in the loop. */
int32_t array_reduction_kind(const ParVarInfo* v, const Loop* loop)
{
    const Object* o = static_cast<const Object*>(v->object);
    int32_t kind = SERIAL, defs = 0;
    const BBlock* first = nullptr;
    bool one_block = true;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_nest(rb->BBlock, loop))
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            return SERIAL;
        bool ok = true;
        for_each_point(rb, [&](ILNode* r) {
            const RefPoint* p = RP(r);
            ok = is_plain(p);
            if (!ok || !RP_IsDef(p))
                return ok;
            const ILNode* element = IL_ParentThroughLinks(r);
            const ILNode* stmt = element ? IL_Parent(element) : nullptr;
            ok = RP_Kind(p) == REF_DEFINE && IL_Kind(element) == IL_SUBSCRIPT_INDEX && stmt &&
                 IL_Kind(stmt) == IL_ASSIGN && IL_Op(stmt, 1) == element;
            if (!ok)
                return false;
            const int32_t k = reduction_pattern_of(
                IL_Op(stmt, 2), o, [&](const ILNode* n) { return IsSameTreeStrict(n, element); },
                opt_par_reduction_level);
            ok = k != SERIAL && (kind == SERIAL || k == kind);
            kind = k;
            ++defs;
            if (!first)
                first = rb->BBlock;
            one_block = one_block && rb->BBlock == first;
            return ok;
        });
        if (!ok)
            return SERIAL;
    }
    if (!defs || (opt_par_reduction_level < 2 && !one_block) || v->ref_count != 2 * defs)
        return SERIAL;
    return kind;
}

/* The scalar is updated only by reduction statements of one kind, and read
 * nowhere else in the loop. */
int32_t reduction_kind(const ParVarInfo* v, const Loop* loop)
{
    const Object* o = static_cast<const Object*>(v->object);
    std::vector<ILNode*> defs;
    if (!defining_assignments(o, loop, &defs) || defs.empty())
        return SERIAL;
    int32_t kind = SERIAL;
    for (ILNode* stmt : defs) {
        const int32_t k = reduction_pattern(IL_Op(stmt, 2), o, opt_par_reduction_level);
        if (k == SERIAL || (kind != SERIAL && k != kind))
            return SERIAL;
        kind = k;
    }
    if (opt_par_reduction_level < 2) {
        const BBlock* first = IL_GetBBlockOfNode(defs.front());
        for (ILNode* stmt : defs)
            if (IL_GetBBlockOfNode(stmt) != first)
                return SERIAL;
    }
    /* Each statement reads x once and writes it once; any other reference
     * would see a partial result. */
    if (v->ref_count != 2 * (int32_t)defs.size())
        return SERIAL;
    return kind;
}

} // namespace

bool Par_IsReductionVariable(ParVarInfo* v, Loop* L)
{
    const Object* o = static_cast<const Object*>(v->object);
    int32_t kind = SERIAL;
    bool candidate = false;
    if (opt_par_reduction && Par_IsPrivatizableObject(o)) {
        if (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) {
            candidate = true;
            kind = reduction_kind(v, L);
        } else if (o->Kind == OBJ_ARRAY && opt_par_reduction_array) {
            candidate = true;
            kind = array_reduction_kind(v, L);
        }
    }
    /* With calls in the loop, the calls must all reduce the variable by one
     * kind too; a variable only passed to them may qualify by the calls
     * alone. */
    const IPS_ParLoop* ips = static_cast<const IPS_ParLoop*>(info(L)->ips_loop);
    if (candidate && IPS_IsOn() && !(info(L)->flags & IntraParLoopInfo::tested_locally) && ips &&
        (ips->flags & IPS_Has_Call_In_Loop)) {
        if (kind != SERIAL || IPS_RefsOnlyAsArguments(L, o)) {
            v->var_type = kind;
            int32_t by_calls = Par_IsReduction(kind) ? kind : 0;
            const bool agree = IPS_CallReductionKind(v, L, &by_calls) != 0;
            kind = agree && Par_IsReduction(by_calls) ? by_calls : SERIAL;
        }
    }
    v->var_type = kind;
    return kind != SERIAL;
}

namespace {

/* x = x + c or x = x - c with c invariant in the loop: the signed step, or
 * null. */
const ILNode* induction_step(ILNode* stmt, const Object* x, const Loop* loop, bool* negated)
{
    const ILNode* value = IL_Op(stmt, 2);
    if (!value || (IL_Kind(value) != IL_ADD && IL_Kind(value) != IL_SUB))
        return nullptr;
    const ILNode* a = IL_Op(value, 1);
    const ILNode* c = IL_Op(value, 2);
    if (IL_Kind(value) == IL_ADD && !is_var(a, x))
        std::swap(a, c);
    if (!is_var(a, x) || !c || mentions_var(c, x) || !Hopt_IsLoopInvariantExp(c, loop))
        return nullptr;
    *negated = IL_Kind(value) == IL_SUB;
    return c;
}

bool runs_every_iteration(const BBlock* b, const Loop* loop) { return !Par_IsConditionalBlock(b, loop); }

/* An operand of a guarding test that the loop leaves alone: a constant, or
 * a scalar or array element the loop does not define. */
bool steady_operand(const ILNode* n, const Loop* loop)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_CONST)
        return true;
    const ILNode* leaf = n;
    if (IL_Kind(n) == IL_SUBSCRIPT_INDEX)
        leaf = IL_Op(n, 3);
    if (!leaf || !Hopt_IsOptVarNode(leaf) || !RP(leaf) || !RP(leaf)->Object)
        return false;
    const Object* o = RP(leaf)->Object;
    if (IL_Kind(n) == IL_SUBSCRIPT_INDEX ? o->Kind != OBJ_ARRAY : (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
        return false;
    const ParVarInfo* v = Par_FindVarInfo(const_cast<Object*>(o), loop);
    return !v || !(v->flags & ParVarInfo::has_def);
}

/* A block of the loop that runs on some iterations only, right below one
 * two-way branch of a block that runs on all, whose test compares steady
 * operands. */
bool guarded_by_steady_test(const BBlock* b, const Loop* loop)
{
    for (const BBlock* p = b; p && p->HeadPredList && !p->HeadPredList->Next;) {
        const BBlock* up = p->HeadPredList->BBlock_;
        if (!in_nest(up, loop))
            return false;
        int32_t branches = 0;
        for (const BBlockEdge* e = up->HeadSuccList; e; e = e->Next)
            if (e->Kind == EDGE_TAKEN || e->Kind == EDGE_NOT_TAKEN)
                ++branches;
        if (branches == 0) {
            p = up;
            continue;
        }
        if (branches != 2 || !runs_every_iteration(up, loop))
            return false;
        ILNode* last = nullptr;
        for (ILNode* head : IL_Stmts(const_cast<BBlock*>(up)))
            last = IL_Op(head, 1);
        ILNode *a = nullptr, *c = nullptr;
        int32_t cc = 0;
        return last && IL_Kind(last) == IL_IF && Hopt_DecomposeIfCondition(last, &a, &c, &cc) &&
               steady_operand(a, loop) && steady_operand(c, loop);
    }
    return false;
}

/* Every definition of x in the loop and its inner loops steps it by an
 * amount invariant in the loop.  *conditional: some iteration may skip a
 * step; *known and *total: the whole step of an iteration, when it is a
 * constant. */
bool is_induction(const ParVarInfo* v, const Loop* loop, bool* conditional, bool* known, int64_t* total)
{
    const Object* o = static_cast<const Object*>(v->object);
    if (!is_integer_type(Attr_CodeOfType(o->Type)))
        return false;
    std::vector<ILNode*> defs;
    if (!defining_assignments(o, loop, &defs) || defs.empty())
        return false;
    *conditional = false;
    *known = true;
    *total = 0;
    for (ILNode* stmt : defs) {
        const BBlock* b = IL_GetBBlockOfNode(stmt);
        if (!b || !b->Ext)
            return false;
        bool negated = false;
        const ILNode* step = induction_step(stmt, o, loop, &negated);
        if (!step)
            return false;
        int64_t c = 0;
        const bool constant = Hopt_GetIntConstValue(step, &c);
        Loop* home = b->Ext->BelongingLoop;
        int64_t times = 1;
        if (home == loop) {
            if (!runs_every_iteration(b, loop)) {
                if (!guarded_by_steady_test(b, loop))
                    return false;
                *conditional = true;
            }
        } else {
            /* a step inside an inner loop counts once per trip of it, and of
             * every loop between */
            for (Loop* l = home; l && l != loop; l = l->ParentLoop) {
                if (!Par_IsCandidateLoop(l))
                    return false;
                if (!runs_every_iteration(b, l) || Par_IsConditionalLoop(l, l->ParentLoop))
                    *conditional = true;
                if (Hopt_IsLoopLengthConst(l))
                    times *= Hopt_GetConstLoopLength(l);
                else
                    *known = false;
            }
        }
        if (!constant)
            *known = false;
        *total += (negated ? -c : c) * times;
    }
    return true;
}

} // namespace

/* ---- arrays --------------------------------------------------------------- */

namespace {

/* Whether an output dependence of the array is carried at the loop. */
bool has_carried_output_dep(const ParVarInfo* v, const Loop* L)
{
    /* what the calls write the regions say */
    if (IPS_HasCarriedOutputDepByCalls(L, v))
        return true;
    for (const VectorCell* c = static_cast<const VectorCell*>(v->dep_set); c; c = c->next) {
        if (c->kind != OUTPUT_DEPENDENCE && c->kind != REVERSE_OUTPUT_DEPENDENCE)
            continue;
        bool outer_positive = false;
        element_at(c->vector, L, &outer_positive);
        if (!outer_positive && Par_HasNonzeroDistanceAtLoop(c->vector, L))
            return true;
    }
    return false;
}

} // namespace

bool Par_HasNonzeroDistanceAtLoop(const DEP_Vector* vector, const Loop* L)
{
    if (!vector)
        return true;
    for (int32_t i = 0; i < vector->Dimension; ++i) {
        const DEP_Vector_Element* e = &vector->Element[i];
        if (e->Loop == L)
            return e->Min_Distance != 0 || e->Max_Distance != 0;
    }
    return false;
}

bool Par_HasNonzeroDistanceAtLoop(const Dependence* d, const Loop* L)
{
    return Par_HasNonzeroDistanceAtLoop(d ? static_cast<const DEP_Vector*>(d->AflowVector) : nullptr, L);
}

void Par_ClearVisitMarks(const Loop* L)
{
    for (const BBlockListNode* n = L->BBlockList; n; n = n->next)
        if (n->block->Ext)
            n->block->Ext->BlockFlags &= ~EXT_BB_VISITED;
    for (const Loop* c = L->FirstChildLoop; c; c = c->NextLoop)
        Par_ClearVisitMarks(c);
}

Loop* Par_FirstParallelChild(const Loop* L)
{
    for (Loop* c = L ? L->FirstChildLoop : nullptr; c; c = c->FirstChildLoop)
        if (info(c)->flags & IntraParLoopInfo::is_parallel)
            return c;
    return nullptr;
}

Loop* Par_InnermostParallelChild(const Loop* L)
{
    Loop* last = nullptr;
    for (Loop* c = L ? L->FirstChildLoop : nullptr; c; c = c->FirstChildLoop)
        if (info(c)->flags & IntraParLoopInfo::is_parallel)
            last = c;
    return last;
}

/* A declared size that a private copy can take. */
bool Par_HasFixedSize(const DictSymbol* sym)
{
    const ArrayDict* a = sym ? sym->Array : nullptr;
    if (!a || (a->Flags & 1))
        return false;
    const int32_t kind = Sym_Kind(sym);
    return kind == 2 || (kind == 3 && a->NumOfDims > 0 && !(a->Dims[0].Flags & 0xF) && a->Dims[0].ExtentSize > 1);
}

/* The region as sections whose bounds and strides do not change in the
 * loop, or the unknown region (the list given is then freed). */
Triplet_Array* Par_MakeRegion(Triplet_Array* r, const Loop* L)
{
    if (!r || r == Triplet_Array_Unknown || r == Triplet_Array_Empty)
        return r ? r : Triplet_Array_Unknown;
    for (const Triplet_Array* a = r; a; a = a->Next)
        for (int32_t d = 0; d < a->Count; ++d)
            if (!a->Slot[d] ||
                IL_AnyChild(a->Slot[d], [&](const ILNode* c) { return !c || !Hopt_IsLoopInvariantExp(c, L); })) {
                Free_Triplet_Arrays(r);
                return Triplet_Array_Unknown;
            }
    return r;
}

bool Par_IsUnknownRegion(const Triplet_Array* r) { return r == Triplet_Array_Unknown; }
bool Par_IsEmptyRegion(const Triplet_Array* r) { return r == Triplet_Array_Empty; }
const Triplet_Array* Par_NextSection(const Triplet_Array* a) { return a->Next; }
int32_t Par_SectionDims(const Triplet_Array* a) { return a->Count; }
const ILNode* Par_SectionTriplet(const Triplet_Array* a, int32_t d) { return a->Slot[d]; }

/* One known section of one element: lower and upper bound the same in
 * every dimension. */
bool Par_IsSingleElementRegion(const Triplet_Array* r)
{
    if (r == Triplet_Array_Unknown || r == Triplet_Array_Empty || !r || r->Next)
        return false;
    for (int32_t d = 0; d < r->Count; ++d)
        if (!IsSameTreeStrict(IL_Op(r->Slot[d], 1), IL_Op(r->Slot[d], 2)))
            return false;
    return true;
}

/* The array is referenced outside the loop: elsewhere in the function, or
 * in a block that is not the loop's. */
bool Par_IsUsedOutsideLoop(const Object* o, const Loop* L)
{
    if (Is_Object_Referenced_In_Function(o))
        return true;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (!in_nest(rb->BBlock, L) && (rb->FirstRefPoint || RB_Is(rb, RBF_RefPointIsOmitted)))
            return true;
    return false;
}

namespace {

bool same_section(const Triplet_Array* a, const Triplet_Array* b)
{
    if (a->Count != b->Count)
        return false;
    for (int32_t d = 0; d < a->Count; ++d)
        if (!IsSameTreeStrict(a->Slot[d], b->Slot[d]))
            return false;
    return true;
}

/* Two known regions of the same sections (a region split differently
 * counts as different). */
bool same_region(const Triplet_Array* a, const Triplet_Array* b)
{
    if (a == Triplet_Array_Unknown || b == Triplet_Array_Unknown)
        return false;
    if (a == Triplet_Array_Empty || b == Triplet_Array_Empty)
        return a == b;
    auto contains = [](const Triplet_Array* list, const Triplet_Array* x) {
        for (const Triplet_Array* y = list; y; y = y->Next)
            if (same_section(x, y))
                return true;
        return false;
    };
    for (const Triplet_Array* x = a; x; x = x->Next)
        if (!contains(b, x))
            return false;
    for (const Triplet_Array* x = b; x; x = x->Next)
        if (!contains(a, x))
            return false;
    return true;
}

/* The loop whose decision belongs to the interprocedural side takes its
 * regions from the region analysis: the sets of all its iterations, or of
 * one.  Those regions do not become sections here, so as sections they are
 * unknown. */
ipa::rgninf* ips_regions(const Loop* L, bool all)
{
    const ipa::IPA_Info* i = IPA_Loop_Info_Of_Loop(L);
    ipa::rgninf* r = all ? i->lrgninfall : i->lrgninf1;
    if (!r)
        LogicalError("Parallelize/parallel_test", __LINE__, 1, "領域情報がNULL", nullptr);
    return r;
}

ipa::rgnwid* ips_region(ipa::rgnset* set, const Object* o, const Loop* L)
{
    ipa::rgnwid* r = IPA_Region_Of_Object(set, o);
    return r ? IPA_Region_For_Loop(r, L) : nullptr;
}

bool ips_equal(ipa::rgnwid* a, ipa::rgnwid* b)
{
    return a && b && IPA_Compare_Regions(a, 2, b, 1) == ipa::CMP_EQUAL;
}

/* Each iteration writes the same elements, and all it may write: the
 * defined regions of all iterations and of one equal, so do the
 * must-defined ones, and the defined and must-defined regions of all
 * iterations. */
bool ips_final_value_unconditional(const Object* o, const Loop* L)
{
    ipa::rgninf* all = ips_regions(L, true);
    ipa::rgninf* one = ips_regions(L, false);
    ipa::rgnwid* mod = ips_region(all->lrmod, o, L);
    ipa::rgnwid* kill = ips_region(all->lrkill, o, L);
    return ips_equal(mod, ips_region(one->lrmod, o, L)) && ips_equal(kill, ips_region(one->lrkill, o, L)) &&
           ips_equal(mod, kill);
}

/* In the analysis pass of the interprocedural run, what the loop's array
 * record of the interprocedural side learns of a private or reduction array:
 * its defined region (the live one instead when the final value needs only
 * the live elements and every iteration writes them all) and, for a private
 * array, its exposed-use region, or the marks that they are unknown. */
void fill_interprocedural_regions(const ParVarInfo* v, Loop* L, bool live_defined)
{
    if (Par_IpsPass != PAR_IPS_RDFN)
        return;
    const Object* o = static_cast<const Object*>(v->object);
    IPS_ParVarInfo* iv = IPS_GetParVarInfoOfObject(L, const_cast<Object*>(o));
    if (!iv)
        return;
    ipa::rgninf* all = ips_regions(L, true);
    auto copy = [](ipa::rgnwid* r) { return r ? IPA_Copy_Region(r, IPS_InCoreSection()) : nullptr; };
    if (v->def_region == Triplet_Array_Unknown) {
        iv->flags |= IPS_ParVarInfo::ModRegionIsUnknownArrayRange;
    } else {
        ipa::rgnwid* live = ips_region(all->lrlive, o, L);
        ipa::rgnwid* kill = ips_region(all->lrkill, o, L);
        const bool inside = live_defined && live && kill && IPA_Compare_Regions(kill, 1, live, 2) == ipa::CMP_GREATER;
        iv->IPS_Defined_Array_Region = copy(inside ? live : ips_region(all->lrmod, o, L));
    }
    if (v->var_type != PRIVATE)
        return;
    if (v->exposed_use_region == Triplet_Array_Unknown)
        iv->flags |= IPS_ParVarInfo::EuseRegionIsUnknownArrayRange;
    else
        iv->IPS_Exposed_Array_Region = copy(ips_region(all->lreuse, o, L));
}

/* A private copy of the array for each iteration: every element an
 * iteration reads was written before in the same iteration, or the copy
 * starts from the array's values. */
void private_array(ParVarInfo* v, Loop* L)
{
    Object* o = static_cast<Object*>(v->object);
    const DictSymbol* sym = o->Symbol;
    if (!Par_IsPrivatizableObject(o) || !has_carried_output_dep(v, L))
        return;
    int needs_initial = 0;
    if (!IPS_HasExposedUseInLoop(L, v, &needs_initial))
        return;
    uint32_t flags = 0;
    if (needs_initial && !(sym && Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_NOINIT, nullptr))) {
        if (!opt_par_ensure_init_val)
            return;
        flags |= ParVarInfo::need_init_value;
    }
    const bool by_ips = IPS_IsDecidedByIPS(L);
    Triplet_Array* defined = by_ips ? Triplet_Array_Unknown : Par_MakeRegion(Get_MOD_Triplets_Of_Loop(L, o), L);
    Triplet_Array* must = by_ips ? Triplet_Array_Unknown : Par_MakeRegion(Get_KILL_Triplets_Of_Loop(L, o), L);
    const bool all_must = same_region(defined, must);
    Free_Triplet_Arrays(must);
    /* the definition region stays with the record only when it is PRIVATE */
    struct Kept {
        Triplet_Array* list;
        ~Kept() { Free_Triplet_Arrays(list); }
    } kept{defined};
    if (!by_ips && !(flags & ParVarInfo::need_init_value) && Par_IsSingleElementRegion(defined)) {
        flags |= ParVarInfo::is_invariant_array;
    } else if (Par_HasFixedSize(sym)) {
        /* a copy of the declared size */
    } else if (Par_CanAllocateDynamically(sym, (flags & ParVarInfo::need_init_value) ? Triplet_Array_Unknown : nullptr,
                                          defined)) {
        flags |= ParVarInfo::is_allocatable_array;
    } else {
        v->flags |= ParVarInfo::is_unallocatable;
        info(L)->reasons |= IntraParLoopInfo::is_unallocatable;
        if (all_must) {
            v->would_be_type = PRIVATE;
            v->would_be_flags |= PAR_WOULD_BE_RECORDED;
        }
        return;
    }
    const bool no_final_value = sym && Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_NOFVAL, nullptr);
    bool needs_final;
    if (by_ips) {
        ipa::rgninf* all = ips_regions(L, true);
        /* a live set without the array's region holds none of it; only an
         * array the analysis does not follow is unknown there */
        ipa::rgnwid* live = ips_region(all->lrlive, o, L);
        needs_final = !no_final_value && (live || !IPA_Object_Takes_Part(o)) &&
                      IPS_RegionsOverlap(ips_region(all->lrmod, o, L), live);
    } else {
        needs_final = !no_final_value && Par_IsLiveAfterLoop(o, L) &&
                      ((flags & ParVarInfo::need_init_value) || Par_IsUsedOutsideLoop(o, L));
    }
    if (needs_final) {
        if (!opt_par_ensure_final_val)
            return;
        flags |= ParVarInfo::need_final_value;
        /* the last iteration leaves every element only when each iteration
         * writes all that any iteration may write */
        if (defined == Triplet_Array_Unknown) {
            if (!opt_par_ensure_all_element || !opt_par_ensure_conditional_final_val)
                return;
            flags |= ParVarInfo::need_conditional_final_value;
        } else if (by_ips ? !ips_final_value_unconditional(o, L) : !all_must) {
            if (!opt_par_ensure_conditional_final_val)
                return;
            flags |= ParVarInfo::need_conditional_final_value;
        }
    }
    /* the callee side cannot merge the copies of an allocated array */
    if (by_ips && (flags & ParVarInfo::is_allocatable_array) && (flags & ParVarInfo::need_conditional_final_value)) {
        IPS_SetRestriction(L, 1);
        return;
    }
    kept.list = nullptr;
    v->def_region = defined;
    if (flags & ParVarInfo::need_init_value)
        v->exposed_use_region = by_ips ? Triplet_Array_Unknown : Par_MakeRegion(Get_EUSE_Triplets_Of_Loop(L, o), L);
    else
        v->exposed_use_region = nullptr;
    v->flags |= flags;
    v->var_type = PRIVATE;
    if (by_ips)
        fill_interprocedural_regions(v, L,
                                     (flags & ParVarInfo::need_final_value) && !(flags & ParVarInfo::need_conditional_final_value));
}

/* The subscript variable's Object of a one-dimensional element, or null. */
const Object* subscript_variable(const ILNode* element)
{
    const ILNode* sub = element && IL_Kind(element) == IL_SUBSCRIPT_INDEX ? IL_Op(element, 2) : nullptr;
    if (IL_IsList(sub))
        sub = IL_ListLength(sub) == 1 ? IL_ListFirst(sub) : nullptr;
    return sub && Hopt_IsOptVarNode(sub) ? Get_Object_Of_Node(sub) : nullptr;
}

/* A packed array: every reference of it in the loop is in one block and
 * takes element k of a conditional induction k that the block steps once,
 * by a constant, before them.  Each iteration that reaches the block then
 * has an element of its own. */
bool is_packed_array(const ParVarInfo* v, Loop* L)
{
    const Object* o = static_cast<const Object*>(v->object);
    const RefBlock* only = nullptr;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_nest(rb->BBlock, L))
            continue;
        if (only || RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        only = rb;
    }
    if (!only || Cflow_LoopOfRefBlock(only) != L)
        return false;
    const Object* k = nullptr;
    bool ok = true;
    for_each_point(only, [&](ILNode* r) {
        const Object* x = is_plain(RP(r)) ? subscript_variable(IL_ParentThroughLinks(r)) : nullptr;
        ok = x && (!k || x == k);
        k = x;
        return ok;
    });
    const ParVarInfo* kv = ok && k ? Par_FindVarInfo(const_cast<Object*>(k), L) : nullptr;
    if (!kv || kv->var_type != INDUCTION)
        return false;
    bool conditional = false, known = false;
    int64_t total = 0, step = 0;
    std::vector<ILNode*> defs;
    if (!is_induction(kv, L, &conditional, &known, &total) || !conditional || !defining_assignments(k, L, &defs) ||
        defs.size() != 1 || IL_GetBBlockOfNode(defs[0]) != only->BBlock)
        return false;
    bool negated = false;
    const ILNode* by = induction_step(defs[0], k, L, &negated);
    if (!by || !Hopt_GetIntConstValue(by, &step) || step == 0)
        return false;
    /* the step comes before every statement that takes an element */
    for (ILNode* s : IL_Stmts(only->BBlock)) {
        if (IL_AnyNode(s, [&](const ILNode* n) { return n == defs[0]; }))
            return true;
        if (mentions_var(s, o))
            return false;
    }
    return false;
}

/* Partial results per processor of an array updated by reductions: one
 * element, a copy of the declared size, or SERIAL. */
void reduction_array(ParVarInfo* v, Loop* L)
{
    Object* o = static_cast<Object*>(v->object);
    /* the class is given only once the copies can be made */
    if (!Par_IsReductionVariable(v, L))
        return;
    const int32_t kind = v->var_type;
    v->var_type = SERIAL;
    const bool by_ips = IPS_IsDecidedByIPS(L);
    Triplet_Array* defined = by_ips ? Triplet_Array_Unknown : Par_MakeRegion(Get_MOD_Triplets_Of_Loop(L, o), L);
    if (defined != Triplet_Array_Unknown && (defined == Triplet_Array_Empty || defined->Next)) {
        Free_Triplet_Arrays(defined);
        defined = Triplet_Array_Unknown;
    }
    /* what the callee side of the interprocedural code cannot make */
    if (by_ips && (kind == REDUCTION_MAX_MIN_LOC || Par_IsSingleElementRegion(defined))) {
        IPS_SetRestriction(L, kind == REDUCTION_MAX_MIN_LOC ? 2 : 3);
        Free_Triplet_Arrays(defined);
        return;
    }
    if (Par_IsSingleElementRegion(defined)) {
        v->flags |= ParVarInfo::is_invariant_array;
    } else if (Par_HasFixedSize(o->Symbol)) {
        /* a copy of the declared size */
    } else if (Par_CanAllocateDynamically(o->Symbol, nullptr, defined)) {
        v->flags |= ParVarInfo::is_allocatable_array;
    } else if (opt_par_dynamic_alloc_reduction_array_by_decl && Par_CanAllocateByDeclaration(o->Symbol)) {
        v->flags |= ParVarInfo::is_allocatable_reduction_array_by_declaration;
    } else {
        v->would_be_type = kind;
        v->would_be_flags |= PAR_WOULD_BE_RECORDED;
        v->flags |= ParVarInfo::is_unallocatable;
        info(L)->reasons |= IntraParLoopInfo::is_unallocatable;
        Free_Triplet_Arrays(defined);
        return;
    }
    v->def_region = defined;
    v->var_type = kind;
    if (by_ips)
        fill_interprocedural_regions(v, L, false);
}

} // namespace

void Par_ClassifyArray(ParVarInfo* v, Loop* L)
{
    if (Par_ClassifyArrayByDirective(v, L))
        return;
    if (v->flags & (ParVarInfo::has_omitted_ref | ParVarInfo::has_omitted_dep))
        return;
    array_dependences(v, L);
    recompute_unbounded_distances(v, L);
    if ((v->flags & ParVarInfo::has_dummy_ref) && IPS_IsDecidedByIPS(L)) {
        /* the dependence vectors do not see into the calls: a call's dummy
         * reference stands for the whole array in every iteration.  The
         * loop's regions hold its own references and what the callees do,
         * so they give the verdict. */
        IPS_SetCarriedDepByRegions(v, L);
    }
    if (!(v->flags & ParVarInfo::has_carried_dep)) {
        v->var_type = SHARED;
        return;
    }
    const Object* o = static_cast<const Object*>(v->object);
    if (o->Symbol && Par_IsVarInDirective(L, o->Symbol, PAR_DIRECTIVE_NOTLOCAL, nullptr)) {
        v->flags |= ParVarInfo::has_directive_no_private;
        info(L)->reasons |= IntraParLoopInfo::has_directive_no_private;
        return;
    }
    /* a call's reference of the array keeps it shared, except in a loop
     * the interprocedural side decides: its regions say what the calls do */
    if ((v->flags & ParVarInfo::has_alias_ref) || ((v->flags & ParVarInfo::has_dummy_ref) && !IPS_IsDecidedByIPS(L)))
        return;
    if (opt_par_conditional_induction && is_packed_array(v, L)) {
        v->var_type = SHARED;
        return;
    }
    if (opt_par_private_array)
        private_array(v, L);
    if (v->var_type == SERIAL && opt_par_reduction && opt_par_reduction_array)
        reduction_array(v, L);
}

namespace {

/* ---- the IF form of a maximum or minimum ------------------------------- */

/* The comparison code (0 >, 1 <, 2 !=, 3 ==, 4 >=, 5 <=) negated, and with
 * its operands swapped. */
int32_t negated_code(int32_t cc)
{
    static const int32_t table[] = {5, 4, 3, 2, 1, 0};
    return cc >= 0 && cc <= 5 ? table[cc] : -1;
}

int32_t swapped_code(int32_t cc)
{
    static const int32_t table[] = {1, 0, 2, 3, 5, 4};
    return cc >= 0 && cc <= 5 ? table[cc] : -1;
}

ILNode* last_statement(BBlock* block)
{
    ILNode* last = nullptr;
    for (ILNode* head : IL_Stmts(block))
        last = IL_Op(head, 1);
    return last;
}

int32_t count_edges(const BBlockEdge* e)
{
    int32_t n = 0;
    for (; e; e = e->Next)
        ++n;
    return n;
}

/* The block that branches over an IF-THEN: its THEN block, which it alone
 * enters and which goes on unconditionally to the branch's other target;
 * *taken tells whether the THEN block is the taken side. */
BBlock* then_block_of(BBlock* b, const Loop* L, bool* taken)
{
    if (count_edges(b->HeadSuccList) != 2)
        return nullptr;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (e->Kind != EDGE_TAKEN && e->Kind != EDGE_NOT_TAKEN)
            return nullptr;
        const BBlockEdge* other = e == b->HeadSuccList ? e->Next : b->HeadSuccList;
        BBlock* t = e->BBlock_;
        if (!in_nest(t, L) || t == other->BBlock_ || count_edges(t->HeadPredList) != 1 ||
            count_edges(t->HeadSuccList) != 1 || t->HeadSuccList->Kind != EDGE_UNCOND ||
            t->HeadSuccList->BBlock_ != other->BBlock_)
            continue;
        *taken = e->Kind == EDGE_TAKEN;
        return t;
    }
    return nullptr;
}

bool is_plain_scalar(const Object* o)
{
    return o && (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) && Par_IsPrivatizableObject(o);
}

/* A scalar still SERIAL that only the IF form may make a reduction. */
ParVarInfo* open_scalar(const ILNode* node, Loop* L, int32_t refs, bool or_private = false)
{
    if (!node || !Hopt_IsOptVarNode(node))
        return nullptr;
    Object* o = Get_Object_Of_Node(node);
    ParVarInfo* v = is_plain_scalar(o) ? Par_FindVarInfo(o, L) : nullptr;
    if (!v || (v->var_type != SERIAL && !(or_private && v->var_type == PRIVATE)) || v->ref_count != refs ||
        (v->flags & (ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref | ParVarInfo::has_omitted_ref | ParVarInfo::has_omitted_dep)))
        return nullptr;
    if (o->Symbol && Par_IsVarInDirective(L, o->Symbol, PAR_DIRECTIVE_NOTLOCAL, nullptr))
        return nullptr;
    return v;
}

/* if (e cc x) { x = e; loc = ...; }: x the maximum (> and >=) or the
 * minimum (< and <=) of the values e takes, each loc the value that goes with
 * it (strict comparisons only).  With both sides absolute values,
 * if (|e| cc |x|) { x = e; ... }, x is the value of largest or smallest
 * magnitude. */
void if_form_max_min(BBlock* b, Loop* L)
{
    bool taken = false;
    BBlock* t = then_block_of(b, L, &taken);
    ILNode* branch = t ? last_statement(b) : nullptr;
    ILNode *lhs = nullptr, *rhs = nullptr;
    int32_t cc = -1;
    if (!branch || IL_Kind(branch) != IL_IF || !Hopt_DecomposeIfCondition(branch, &lhs, &rhs, &cc))
        return;
    if (!taken)
        cc = negated_code(cc);
    /* |e| cc |x|: the value of largest or smallest magnitude */
    const bool magnitude = lhs && rhs && IL_Kind(lhs) == IL_ABS && IL_Kind(rhs) == IL_ABS;
    if (magnitude) {
        lhs = IL_Op(lhs, 1);
        rhs = IL_Op(rhs, 1);
    }
    ParVarInfo* x = open_scalar(rhs, L, 2);
    const ILNode* e = lhs;
    if (!x) {
        x = open_scalar(lhs, L, 2);
        e = rhs;
        cc = swapped_code(cc);
    }
    if (!x || !e)
        return;
    const Object* xo = static_cast<const Object*>(x->object);
    if (mentions_var(e, xo))
        return;
    int32_t kind = SERIAL;
    switch (cc) {
    case 0: case 4: kind = magnitude ? REDUCTION_ABS_MAX : REDUCTION_MAX; break;
    case 1: case 5: kind = magnitude ? REDUCTION_ABS_MIN : REDUCTION_MIN; break;
    default: return;
    }
    const bool inclusive = cc == 4 || cc == 5;
    int32_t assigns = 0;
    std::vector<ParVarInfo*> locations;
    for (ILNode* head : IL_Stmts(t)) {
        ILNode* stmt = IL_Op(head, 1);
            if (!stmt || IL_Kind(stmt) != IL_ASSIGN)
            return;
        ILNode* target = IL_Op(stmt, 1);
        if (is_var(target, xo)) {
            if (++assigns > 1 || !IsSameTreeStrict(IL_Op(stmt, 2), e))
                return;
            continue;
        }
        /* a location that the loop only sets is private already (under
         * par,private_scalar): its value is the winner's, not the last one */
        ParVarInfo* loc = inclusive ? nullptr : open_scalar(target, L, 1, true);
        if (!loc || loc == x)
            return;
        for (ParVarInfo* seen : locations)
            if (seen == loc)
                return;
        locations.push_back(loc);
    }
    if (assigns != 1)
        return;
    x->var_type = kind;
    if (inclusive)
        x->flags |= ParVarInfo::inclusive_comparison;
    ParVarInfo* chain = x;
    for (ParVarInfo* loc : locations) {
        loc->var_type = REDUCTION_MAX_MIN_LOC;
        loc->flags &= ~(ParVarInfo::need_init_value | ParVarInfo::need_final_value |
                        ParVarInfo::need_conditional_final_value);
        chain->location_link = loc;
        chain = loc;
    }
}

void if_form_max_min_in(Loop* nest, Loop* L)
{
    for (BBlockListNode* n = nest->BBlockList; n; n = n->next)
        if_form_max_min(n->block, L);
    for (Loop* c = nest->FirstChildLoop; c; c = c->NextLoop)
        if_form_max_min_in(c, L);
}

} // namespace

/* The directive names the scalar for a class: the class it gives. */
bool Par_ClassifyByDirective(ParVarInfo* v, Loop* L)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* sym = o->Symbol;
    if (!sym || !L->ParallelDirective_)
        return false;
    if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_INDEP, nullptr)) {
        v->var_type = SHARED;
        return true;
    }
    if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_TLOCAL, nullptr)) {
        v->var_type = PRIVATE;
        if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_INIT, nullptr))
            v->flags |= ParVarInfo::need_init_value;
        if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_LASFV, nullptr))
            v->flags |= ParVarInfo::need_final_value;
        return true;
    }
    static const struct {
        int32_t kind, type;
    } reductions[] = {{PAR_DIRECTIVE_PSUM, REDUCTION_SUM}, {PAR_DIRECTIVE_PROD, REDUCTION_PRODUCT},
                      {PAR_DIRECTIVE_ALL, REDUCTION_ALL},  {PAR_DIRECTIVE_ANY, REDUCTION_ANY},
                      {PAR_DIRECTIVE_MAX, REDUCTION_MAX},  {PAR_DIRECTIVE_MIN, REDUCTION_MIN}};
    for (const auto& r : reductions)
        if (Par_IsVarInDirective(L, sym, r.kind, nullptr)) {
            v->var_type = r.type;
            return true;
        }
    void* value = nullptr;
    if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_PRIND, &value)) {
        v->var_type = INDUCTION;
        v->induction_value = value;
        v->flags |= ParVarInfo::need_init_value;
        if (live_after(const_cast<Object*>(o), L))
            v->flags |= ParVarInfo::need_final_value;
        return true;
    }
    return false;
}

namespace {

/* The section an array is named with, when the clause gives one: the
 * reader keeps the symbol itself for a plain name. */
const ILNode* directive_section(const Loop* L, const DictSymbol* sym, int32_t kind, bool* named)
{
    void* value = nullptr;
    *named = Par_IsVarInDirective(L, sym, kind, &value);
    return *named && value && value != sym ? static_cast<const ILNode*>(value) : nullptr;
}

Triplet_Array* new_region(int32_t dims)
{
    auto* a = static_cast<Triplet_Array*>(
        AllocMemZero(PAR_MemSection, (int32_t)(sizeof(Triplet_Array) + sizeof(ILNode*) * (size_t)dims)));
    a->Count = dims;
    return a;
}

/* Every bound and stride of the region is a constant. */
bool has_constant_bounds(const Triplet_Array* r)
{
    if (!r || r == Triplet_Array_Unknown || r == Triplet_Array_Empty)
        return false;
    for (; r; r = r->Next)
        for (int32_t d = 0; d < r->Count; ++d)
            for (int32_t k = 1; k <= 3; ++k) {
                int64_t c = 0;
                if (!IL_Op(r->Slot[d], k) || !Hopt_GetIntConstValue(IL_Op(r->Slot[d], k), &c))
                    return false;
            }
    return true;
}

} // namespace

Triplet_Array* Par_RegionOfDirectiveSection(const ILNode* section)
{
    if (!section || IL_Kind(section) != IL_SUBSCRIPT_INDEX || !IL_Op(section, 2))
        return Triplet_Array_Unknown;
    const ILNode* subscripts = IL_Op(section, 2);
    std::vector<const ILNode*> dims;
    if (IL_IsList(subscripts)) {
        for (const ILNode* e : IL_Elements(subscripts))
            dims.push_back(e);
    } else {
        dims.push_back(subscripts);
    }
    if (dims.empty())
        return Triplet_Array_Unknown;
    for (const ILNode* e : dims)
        if (IL_Kind(e) == IL_TRIPLET && (!IL_Op(e, 1) || !IL_Op(e, 2) || !IL_Op(e, 3)))
            return Triplet_Array_Unknown;
    Triplet_Array* r = new_region((int32_t)dims.size());
    for (size_t d = 0; d < dims.size(); ++d) {
        ILNode* t = nullptr;
        if (IL_Kind(dims[d]) == IL_TRIPLET) {
            t = IL_CopyTree(dims[d]);
        } else {
            /* a single element: e:e:1 */
            t = IL_NewNode(IL_TRIPLET);
            ILNode* ops[] = {IL_CopyTree(dims[d]), IL_CopyTree(dims[d]),
                             Par_MakeIntConstNode(1, ATTR_SIGNED_INT_4)};
            for (int32_t k = 0; k < 3; ++k) {
                IL_SetOp(t, k + 1, ops[k]);
                IL_SetParent(ops[k], t);
            }
        }
        Par_DeferFreeTree(t);
        r->Slot[d] = t;
    }
    return r;
}

bool Par_CanAllocateDynamically(const DictSymbol* sym, const void* exposed_use, const Triplet_Array* def)
{
    if (!opt_par_dynamic_alloc || !sym || Sym_Kind(sym) != 3 || exposed_use)
        return false;
    const ArrayDict* a = sym->Array;
    if (!a || a->NumOfDims < 1)
        return false;
    /* a first lower bound of the declaration, fixed or in a variable */
    if ((a->Dims[0].Flags & 4) && !a->Dims[0].LowerBound)
        return false;
    return def && def != Triplet_Array_Unknown && def != Triplet_Array_Empty && !def->Next;
}

bool Par_CanAllocateByDeclaration(const DictSymbol* sym)
{
    const ArrayDict* a = sym ? sym->Array : nullptr;
    if (!a || Sym_Kind(sym) != 3)
        return false;
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& x = a->Dims[d];
        if (((x.Flags & 2) && !x.UpperBound) || ((x.Flags & 4) && !x.LowerBound))
            return false;
    }
    return true;
}

bool Par_ClassifyArrayByDirective(ParVarInfo* v, Loop* L)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* sym = o->Symbol;
    if (!sym || !L->ParallelDirective_)
        return false;
    bool named = false;
    const ILNode* tlocal = directive_section(L, sym, PAR_DIRECTIVE_TLOCAL, &named);
    int32_t type = SERIAL;
    Triplet_Array* shape = nullptr;
    if (named) {
        type = PRIVATE;
        shape = tlocal ? Par_RegionOfDirectiveSection(tlocal) : nullptr;
    } else {
        static const struct {
            int32_t kind, type;
        } reductions[] = {{PAR_DIRECTIVE_PSUM, REDUCTION_SUM}, {PAR_DIRECTIVE_PROD, REDUCTION_PRODUCT},
                          {PAR_DIRECTIVE_ALL, REDUCTION_ALL},  {PAR_DIRECTIVE_ANY, REDUCTION_ANY},
                          {PAR_DIRECTIVE_MAX, REDUCTION_MAX},  {PAR_DIRECTIVE_MIN, REDUCTION_MIN}};
        for (const auto& r : reductions) {
            const ILNode* section = directive_section(L, sym, r.kind, &named);
            if (named) {
                type = r.type;
                shape = section ? Par_RegionOfDirectiveSection(section) : nullptr;
                break;
            }
        }
    }
    if (type == SERIAL)
        return false;
    const bool has_section = shape && shape != Triplet_Array_Unknown;
    uint32_t flags = 0;
    Triplet_Array* defined = Triplet_Array_Unknown;
    Triplet_Array* exposed = nullptr;
    if (type == PRIVATE) {
        bool init = false, lasfv = false;
        const ILNode* init_section = directive_section(L, sym, PAR_DIRECTIVE_INIT, &init);
        const ILNode* lasfv_section = directive_section(L, sym, PAR_DIRECTIVE_LASFV, &lasfv);
        if (init) {
            flags |= ParVarInfo::need_init_value;
            exposed = init_section ? Par_RegionOfDirectiveSection(init_section)
                                   : tlocal ? Par_RegionOfDirectiveSection(tlocal) : Triplet_Array_Unknown;
        }
        if (lasfv) {
            flags |= ParVarInfo::need_final_value;
            defined = lasfv_section ? Par_RegionOfDirectiveSection(lasfv_section)
                                    : tlocal ? Par_RegionOfDirectiveSection(tlocal) : Triplet_Array_Unknown;
        }
    }
    const bool dynamic = Par_CanAllocateDynamically(sym, exposed, has_section ? shape : defined);
    if (!Par_HasFixedSize(sym) && !has_section && !dynamic) {
        /* no size a copy could take */
        v->would_be_type = type;
        v->would_be_flags |= PAR_WOULD_BE_RECORDED;
        Free_Triplet_Arrays(shape);
        Free_Triplet_Arrays(defined);
        Free_Triplet_Arrays(exposed);
        return true;
    }
    if (type == PRIVATE && ((has_section && !has_constant_bounds(shape)) || dynamic))
        flags |= ParVarInfo::is_allocatable_array;
    v->var_type = type;
    v->array_shape = shape;
    v->def_region = defined;
    v->exposed_use_region = exposed;
    v->flags |= flags;
    return true;
}

void Par_CollectVariables(Loop* L)
{
    IntraParLoopInfo* r = info(L);
    if (r->flags & IntraParLoopInfo::variables_collected)
        return;
    r->flags |= IntraParLoopInfo::variables_collected;
    for (Loop* c = L->FirstChildLoop; c; c = c->NextLoop)
        Par_CollectVariables(c);
    Par_CreateVarTable(L);
    const uint32_t inherited = ParVarInfo::has_def | ParVarInfo::has_use | ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref |
                               ParVarInfo::has_omitted_ref | ParVarInfo::has_omitted_dep;
    const bool ips = IPS_IsOn() && !(r->flags & IntraParLoopInfo::tested_locally);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!is_collected_kind(o->Kind))
            continue;
        /* the interprocedural analysis sees only the objects it knows */
        if (ips && !IPD_Get_IP_Object(o, 0))
            continue;
        Seen s;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (!rb->BBlock || !rb->BBlock->Ext || Cflow_LoopOfRefBlock(rb) != L)
                continue;
            /* an omitted RefBlock stands for the dummies of the block's
             * calls: the variable stays serial.  The interprocedural test
             * reads what each call does to it, so it asks for the dummies. */
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted) {
                if (ips) {
                    Restore_Omitted_Dummy_Refs_Of_RefBlock(rb);
                } else {
                    s.flags |= ParVarInfo::has_omitted_ref | ParVarInfo::has_def | ParVarInfo::has_use;
                    s.referenced = true;
                    continue;
                }
            }
            for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
                look_at_point(ref, o, L, ips, &s);
                if (ref == rb->LastRefPoint)
                    break;
            }
        }
        for (Loop* c = L->FirstChildLoop; c; c = c->NextLoop) {
            const ParVarInfo* cv = Par_FindVarInfo(o, c);
            if (!cv)
                continue;
            s.referenced = true;
            s.flags |= cv->flags & inherited;
            s.refs += cv->ref_count;
            s.defs += cv->def_count;
            if (cv->flags & ParVarInfo::has_carried_dep && !cv->dep_set && o->Kind == OBJ_ARRAY)
                s.unknown_dependence = true;
            for (const VectorCell* x = static_cast<const VectorCell*>(cv->dep_set); x; x = x->next) {
                auto* c2 = static_cast<VectorCell*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(VectorCell)));
                c2->vector = x->vector;
                c2->kind = x->kind;
                c2->next = s.vectors;
                s.vectors = c2;
            }
        }
        if (!s.referenced && !(s.flags & (ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref)))
            continue;
        ParVarInfo* v = Par_NewVarInfo(o, L);
        v->flags = s.flags;
        v->ref_count = s.refs;
        v->def_count = s.defs;
        v->dep_set = s.vectors;
        if (s.unknown_dependence)
            v->flags |= ParVarInfo::has_carried_dep;
    }
}

namespace {

/* The element type of an array Object: an array's own type words describe
 * the aggregate, so the type is that of its references, which must all
 * agree; ATTR_VOID when there is none or they differ.  A call's reference
 * of the whole array (a dummy one) has no element type. */
int32_t element_code(const Object* o)
{
    int32_t code = -1;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for_each_point(rb, [&](ILNode* ref) {
            if (RP_Type(RP(ref)) == DUMMY_REF || RP_Type(RP(ref)) == ALIAS_REF)
                return true;
            const int32_t c = Attr_CodeOfType(IL_GetNodeType(ref));
            code = code < 0 || code == c ? c : ATTR_VOID;
            return code != ATTR_VOID;
        });
    return code < 0 ? ATTR_VOID : code;
}

} // namespace

bool Par_IsPrivatizableObject(const Object* o)
{
    if (!o)
        return false;
    if (const DictSymbol* sym = o->Symbol) {
        const int32_t kind = Sym_Kind(sym);
        if (kind != 2 && kind != 3)
            return false;
        const uint32_t excluded = TI_IS_VOLATILE_QUALIFIED | TI_IS_CONST_QUALIFIED | TI_IS_BIT_FIELD | TI_IS_EDITED |
                                  TI_ADDRESS_IS_TAKEN;
        if ((sym->TypeInfo & excluded) || (sym->SymbolFlags & SF_HAS_STRING_POINTER_LENGTH))
            return false;
        for (const DictSymbol* p = sym->Parent; p; p = p->Parent)
            if (Sym_Is(p, TI_IS_ARRAY))
                return false;
        if (o->Kind == OBJ_ARRAY && !Sym_Is(sym, TI_IS_ARRAY))
            return false;
    }
    if (o->Kind == OBJ_ARRAY)
        return privatizable_type(element_code(o));
    return privatizable_type(Attr_CodeOfType(o->Type));
}

bool Par_IsVarInDirective(const Loop* loop, const DictSymbol* symbol, int32_t kind, void** value)
{
    const ParallelDirective* d = loop ? loop->ParallelDirective_ : nullptr;
    if (!symbol || !d)
        return false;
    if (kind == PAR_DIRECTIVE_PRIND) {
        int32_t position = 0;
        for (ILNode* e = d->PrindList ? IL_ListFirst(d->PrindList) : nullptr; e; e = IL_NextElement(e), ++position) {
            if (position % 2 || IL_Kind(e) != IL_ID || IL_Word(e, IL_WORD_SYMBOL) != (uintptr_t)symbol)
                continue;
            if (value)
                *value = IL_NextElement(e);
            return true;
        }
        return false;
    }
    HashTable* const tables[] = {d->Tlocal, d->Notlocal, d->InitSet, d->NoInitSet, d->LasfvSet, d->NofvalSet,
                                 d->Psum,   d->Prod,     d->All,     d->Any,       d->Max,      d->Min};
    HashTable* table = nullptr;
    if (kind >= 0 && kind < (int32_t)(sizeof tables / sizeof tables[0]))
        table = tables[kind];
    else if (kind == PAR_DIRECTIVE_INDEP)
        table = d->IndepSet;
    else
        LogicalError("Parallelize/parallel_common", 765, 1, "デイレクテイブの種類が不正", nullptr);
    if (!table)
        return false;
    const HashWord found = HashLookup(table, (HashWord)symbol);
    if (!found)
        return false;
    if (value)
        *value = reinterpret_cast<void*>(found);
    return true;
}

void Par_ClassifyScalar(ParVarInfo* v, Loop* L)
{
    Object* o = static_cast<Object*>(v->object);
    const DictSymbol* sym = o->Symbol;
    v->flags |= ParVarInfo::has_carried_dep;
    if (Par_ClassifyByDirective(v, L))
        return;
    if (Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_NOTLOCAL, nullptr)) {
        v->flags |= ParVarInfo::has_directive_no_private;
        info(L)->reasons |= IntraParLoopInfo::has_directive_no_private;
        return;
    }
    if (v->flags & (ParVarInfo::has_alias_ref | ParVarInfo::has_dummy_ref | ParVarInfo::has_omitted_ref | ParVarInfo::has_omitted_dep))
        return;
    bool use_met = false;
    if (opt_par_private_scalar && Par_IsPrivatizableObject(o) && Par_IsDefinedBeforeUse(o, L, &use_met)) {
        v->var_type = PRIVATE;
        if (use_met && !Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_NOINIT, nullptr))
            v->flags |= ParVarInfo::need_init_value;
        if (live_after(o, L) && !Par_IsVarInDirective(L, sym, PAR_DIRECTIVE_NOFVAL, nullptr)) {
            v->flags |= ParVarInfo::need_final_value;
            if (some_path_leaves_undefined(o, L))
                v->flags |= ParVarInfo::need_conditional_final_value;
        }
        return;
    }
    if (Par_IsReductionVariable(v, L))
        return;
    int64_t step = 0;
    bool conditional = false, known = false;
    if (opt_par_conditional_induction && (Par_IpsPass == PAR_IPS_NONE || (info(L)->flags & IntraParLoopInfo::tested_locally)) &&
        Par_IsPrivatizableObject(o) && is_induction(v, L, &conditional, &known, &step)) {
        v->var_type = INDUCTION;
        v->flags |= ParVarInfo::need_init_value;
        if (live_after(o, L))
            v->flags |= ParVarInfo::need_final_value;
        /* a conditional induction has no step per iteration */
        if (!conditional && known) {
            ILNode* value = Par_MakeIntConstNode(step, Attr_CodeOfType(o->Type));
            Par_DeferFreeTree(value);
            v->induction_value = value;
        }
    }
}

void Par_ClassifyVariables(Loop* L)
{
    IntraParLoopInfo* r = info(L);
    const Object* control = Hopt_IsDoFormLoop(L) ? Hopt_GetLoopControlVar(L) : nullptr;
    for (ParVarInfo* v = r->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        v->var_type = SERIAL;
        if (o == control) {
            v->var_type = PRIVATE;
            if (!Hopt_CheckLoopControlVarUse(L))
                v->flags |= ParVarInfo::need_final_value;
            continue;
        }
        if (!(v->flags & ParVarInfo::has_def)) {
            v->var_type = SHARED;
            continue;
        }
        switch (o->Kind) {
        case OBJ_SCALAR: case OBJ_TEMPORARY:
            Par_ClassifyScalar(v, L);
            break;
        case OBJ_ARRAY: case OBJ_MEMBER:
            break;
        case OBJ_INDIRECT:
            v->flags |= ParVarInfo::no_parallel | ParVarInfo::has_indirect_def;
            r->flags |= IntraParLoopInfo::has_no_parallel_var | IntraParLoopInfo::has_all_no_parallel_var;
            r->reasons |= IntraParLoopInfo::indirect_def;
            break;
        case OBJ_DUMMY:
            LogicalError(SOURCE, 2029, 1, "ダミー変数の変数情報がある", nullptr);
            break;
        default:
            LogicalError(SOURCE, 2032, 1, "変数の種類がおかしい", nullptr);
        }
    }
    for (ParVarInfo* v = r->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if (v->var_type == SHARED || o->Kind != OBJ_ARRAY)
            continue;
        Par_ClassifyArray(v, L);
    }
    if (opt_par_reduction_max_min && !Par_AllVariablesClassified(L))
        if_form_max_min_in(L, L);
}

bool Par_AllVariablesClassified(const Loop* L)
{
    for (const ParVarInfo* v = info(L)->variables; v; v = v->next) {
        if (v->var_type < SERIAL || v->var_type > REDUCTION_MAX_MIN_LOC)
            LogicalError(SOURCE, 6661, 1, "変数の型がおかしい", nullptr);
        if (v->var_type == SERIAL)
            return false;
    }
    return true;
}

void Par_ForceVariables(Loop* L)
{
    const Object* control = Hopt_IsDoFormLoop(L) ? Hopt_GetLoopControlVar(L) : nullptr;
    for (ParVarInfo* v = info(L)->variables; v; v = v->next) {
        if (v->var_type != SERIAL)
            continue;
        Object* o = static_cast<Object*>(v->object);
        if (o == control && is_integer_type(Attr_CodeOfType(o->Type))) {
            /* the step: the DO step when constant, else a copy of the update's */
            ILNode* step = nullptr;
            int64_t c = 0;
            if (Hopt_GetLoopConstStep(L, &c)) {
                step = Par_MakeIntConstNode(c, Attr_CodeOfType(o->Type));
            } else if (const ILNode* update = Hopt_GetLoopUpdateStmt(L)) {
                step = Hopt_MakeStepExp(update, 0);
            }
            if (step)
                Par_DeferFreeTree(step);
            v->var_type = INDUCTION;
            v->induction_value = step;
            if (live_after(o, L))
                v->flags |= ParVarInfo::need_final_value;
            continue;
        }
        switch (o->Kind) {
        case OBJ_SCALAR: case OBJ_TEMPORARY:
            v->var_type = SHARED;
            break;
        case OBJ_ARRAY:
            if (!(v->flags & ParVarInfo::has_certain_dep))
                v->var_type = SHARED;
            break;
        default:
            break;
        }
    }
}

bool Par_IsParallelizable(Loop* L)
{
    const int32_t type = directive_type(L);
    if (type == DIRECTIVE_NOPARALLEL)
        return false;
    if (type != DIRECTIVE_PARALLEL && (info(L)->flags & (IntraParLoopInfo::has_no_parallel_stmt | IntraParLoopInfo::has_no_parallel_var)))
        return false;
    if (type == DIRECTIVE_PARALLEL)
        Par_ForceVariables(L);
    return Par_AllVariablesClassified(L);
}

void Par_AnalyzeVariables(Loop* L)
{
    Par_CollectVariables(L);
    Par_ClassifyVariables(L);
}

/*
 * Collection and classification of a loop's variables.  A variable only
 * read in the loop is SHARED, the control variable is PRIVATE, and an array
 * written in the loop is SHARED when no dependence of it is carried by the
 * loop; every other variable stays SERIAL, which keeps the loop serial.
 */
#include "Parallelize/par_vars.h"

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_records.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_services.h"

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_test";
constexpr int32_t DIRECTIVE_NOPARALLEL = 1;
constexpr int32_t DIRECTIVE_PARALLEL = 2;

/* The dependence vectors of a variable, in PAR_MemSection. */
struct VectorCell {
    const DEP_Vector* vector;
    VectorCell* next;
};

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

void look_at_point(const ILNode* ref, const Object* object, const Loop* loop, Seen* s)
{
    const RefPoint* p = RP(ref);
    const uint32_t w = p->RefFlagWord;
    switch ((w & RF_TypeMask) >> RF_TypeShift) {
    case TRUE_REF: case PARTIAL_REF: s->referenced = true; break;
    case ALIAS_REF: s->flags |= PAR_VAR_HAS_ALIAS_REF; break;
    case DUMMY_REF:
        if (!(w & RF_IsDummyForArg))
            s->flags |= PAR_VAR_HAS_DUMMY_REF;
        break;
    default: LogicalError(SOURCE, 1604, 1, "参照の確度がおかしい", nullptr);
    }
    switch (w & RF_KindMask) {
    case REF_DEFINE: s->flags |= PAR_VAR_HAS_DEF; ++s->defs; break;
    case REF_USE: s->flags |= PAR_VAR_HAS_USE; break;
    case REF_DEFINE_AND_USE: s->flags |= PAR_VAR_HAS_DEF | PAR_VAR_HAS_USE; ++s->defs; break;
    case REF_ADDRESS: break;
    default: LogicalError(SOURCE, 1623, 1, "参照の種類がおかしい", nullptr);
    }
    if (w & RF_PartOfDependenceIsOmitted)
        s->flags |= PAR_VAR_HAS_OMITTED_DEP;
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

void array_dependences(ParVarInfo* v, const Loop* loop)
{
    bool first = true;
    for (const VectorCell* c = static_cast<const VectorCell*>(v->dep_set); c; c = c->next) {
        bool outer_positive = false;
        const DEP_Vector_Element* e = element_at(c->vector, loop, &outer_positive);
        if (outer_positive)
            continue;
        if (!e) {
            v->flags |= PAR_VAR_HAS_CARRIED_DEP;
            continue;
        }
        if (first) {
            v->min_distance = e->Min_Distance;
            v->max_distance = e->Max_Distance;
            first = false;
        } else {
            if (e->Min_Distance < v->min_distance)
                v->min_distance = e->Min_Distance;
            if (e->Max_Distance > v->max_distance)
                v->max_distance = e->Max_Distance;
        }
        if (e->Min_Distance == 0 && e->Max_Distance == 0) {
            v->flags |= PAR_VAR_HAS_INDEPENDENT_DEP;
            continue;
        }
        v->flags |= PAR_VAR_HAS_CARRIED_DEP;
        if (e->Min_Distance <= 0 && e->Max_Distance >= 0)
            v->flags |= PAR_VAR_HAS_INDEPENDENT_DEP;
        if (e->Min_Distance == e->Max_Distance)
            v->flags |= PAR_VAR_HAS_CERTAIN_DEP;
    }
}

} // namespace

void Par_CollectVariables(Loop* L)
{
    IntraParLoopInfo* r = info(L);
    if (r->flags & PAR_LOOP_VARIABLES_COLLECTED)
        return;
    r->flags |= PAR_LOOP_VARIABLES_COLLECTED;
    for (Loop* c = L->FirstChildLoop; c; c = c->NextLoop)
        Par_CollectVariables(c);
    Par_CreateVarTable(L);
    const uint32_t inherited = PAR_VAR_HAS_DEF | PAR_VAR_HAS_USE | PAR_VAR_HAS_ALIAS_REF | PAR_VAR_HAS_DUMMY_REF |
                               PAR_VAR_HAS_OMITTED_REF | PAR_VAR_HAS_OMITTED_DEP;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!is_collected_kind(o->Kind))
            continue;
        Seen s;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (!rb->BBlock || !rb->BBlock->Ext || rb->BBlock->Ext->BelongingLoop != L)
                continue;
            if (rb->RefBlockFlags & RBF_RefPointIsOmitted) {
                s.flags |= PAR_VAR_HAS_OMITTED_REF;
                LogicalError(SOURCE, 1550, 1, "参照テーブルが省略されている", nullptr);
            }
            for (ILNode* ref = rb->FirstRefPoint; ref; ref = RP(ref)->NextRef) {
                look_at_point(ref, o, L, &s);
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
            if (cv->flags & PAR_VAR_HAS_CARRIED_DEP && !cv->dep_set && o->Kind == OBJ_ARRAY)
                s.unknown_dependence = true;
            for (const VectorCell* x = static_cast<const VectorCell*>(cv->dep_set); x; x = x->next) {
                auto* c2 = static_cast<VectorCell*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(VectorCell)));
                c2->vector = x->vector;
                c2->next = s.vectors;
                s.vectors = c2;
            }
        }
        if (!s.referenced && !(s.flags & (PAR_VAR_HAS_ALIAS_REF | PAR_VAR_HAS_DUMMY_REF)))
            continue;
        ParVarInfo* v = Par_NewVarInfo(o, L);
        v->flags = s.flags;
        v->ref_count = s.refs;
        v->def_count = s.defs;
        v->dep_set = s.vectors;
        if (s.unknown_dependence)
            v->flags |= PAR_VAR_HAS_CARRIED_DEP;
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
                v->flags |= PAR_VAR_NEED_FINAL_VALUE;
            continue;
        }
        if (!(v->flags & PAR_VAR_HAS_DEF)) {
            v->var_type = SHARED;
            continue;
        }
        switch (o->Kind) {
        case OBJ_SCALAR: case OBJ_TEMPORARY:
            v->flags |= PAR_VAR_HAS_CARRIED_DEP;
            break;
        case OBJ_ARRAY: case OBJ_MEMBER:
            break;
        case OBJ_INDIRECT:
            v->flags |= PAR_VAR_NO_PARALLEL | PAR_VAR_HAS_INDIRECT_DEF;
            r->flags |= PAR_LOOP_HAS_NO_PARALLEL_VAR | PAR_LOOP_HAS_ALL_NO_PARALLEL_VAR;
            r->reasons |= PAR_REASON_INDIRECT_DEF;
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
        if (v->flags & (PAR_VAR_HAS_OMITTED_REF | PAR_VAR_HAS_OMITTED_DEP))
            continue;
        array_dependences(v, L);
        if (!(v->flags & PAR_VAR_HAS_CARRIED_DEP))
            v->var_type = SHARED;
    }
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

bool Par_IsParallelizable(const Loop* L)
{
    const int32_t type = directive_type(L);
    if (type == DIRECTIVE_NOPARALLEL)
        return false;
    if (type != DIRECTIVE_PARALLEL && (info(L)->flags & (PAR_LOOP_HAS_NO_PARALLEL_STMT | PAR_LOOP_HAS_NO_PARALLEL_VAR)))
        return false;
    return Par_AllVariablesClassified(L);
}

void Par_AnalyzeVariables(Loop* L)
{
    Par_CollectVariables(L);
    Par_ClassifyVariables(L);
}

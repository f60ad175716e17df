/*
 * Barrier placement in the sections of a parallel region.
 */
#include "Parallelize/par_barrier.h"

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_section.h"

static const char kSource[] = "Parallelize/parallel_region";

static bool Has(const ParSection* s, uint32_t flag) { return s && (s->flags & flag) != 0; }
static void Set(ParSection* s, uint32_t flag) { s->flags |= flag; }
static void Clear(ParSection* s, uint32_t flag) { s->flags &= ~flag; }

bool Par_SectionHasEntryBarrier(const ParSection* s) { return Has(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); }

bool Par_SectionHasExitBarrier(const ParSection* s)
{
    if (Has(s, PAR_SECTION_NEED_BARRIER_AT_EXIT | PAR_SECTION_NEED_FINAL_BARRIER))
        return true;
    const ParSection* n = s->next;
    if (!n || n->kind != PAR_SECTION_SERIAL)
        return false;
    return Has(n, PAR_SECTION_NEED_BARRIER_AT_ENTRY) || (!n->next && Has(n, PAR_SECTION_NEED_BARRIER_AT_EXIT));
}

bool Par_NeedsFinalBarrier(const ParSection* s)
{
    if (s->kind != PAR_SECTION_PARALLEL_LOOP && s->kind != PAR_SECTION_SERIAL_LOOP)
        return false;
    const Loop* loop = s->object;
    while (loop && !(Par_LoopInfo(loop)->flags & PAR_LOOP_IS_PARALLEL))
        loop = loop->FirstChildLoop;
    if (!loop)
        LogicalError(kSource, __LINE__, 1, "逐次ループ内に並列ループがない", nullptr);
    for (const ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next) {
        if (v->var_type == PRIVATE || v->var_type == INDUCTION) {
            if ((v->flags & PAR_VAR_NEED_CONDITIONAL_FINAL_VALUE) ||
                ((v->flags & PAR_VAR_NEED_INIT_VALUE) && (v->flags & PAR_VAR_NEED_FINAL_VALUE)))
                return true;
        } else if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN) {
            return true;
        }
    }
    return false;
}

void Par_PlaceAllBarriers(ParSection* s)
{
    for (ParSection* c = s->first_child; c; c = c->next) {
        switch (c->kind) {
        case PAR_SECTION_BRANCH:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            Par_PlaceAllBarriers(c);
            break;
        case PAR_SECTION_PARALLEL_LOOP:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            if (Par_NeedsFinalBarrier(c))
                Set(c, PAR_SECTION_NEED_FINAL_BARRIER);
            break;
        case PAR_SECTION_SERIAL_LOOP:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            if (c->object && (Par_LoopInfo(c->object)->flags & PAR_LOOP_IS_PARALLEL_NEST)) {
                if (Par_NeedsFinalBarrier(c))
                    Set(c, PAR_SECTION_NEED_FINAL_BARRIER);
            } else {
                Par_PlaceAllBarriers(c);
            }
            break;
        case PAR_SECTION_SERIAL:
            Set(c, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            break;
        case PAR_SECTION_PARALLEL_CALLEE:
            LogicalError(kSource, __LINE__, 1, "セクションの種類がおかしい", nullptr);
        default:
            Par_PlaceAllBarriers(c);
            break;
        }
    }
    if (s->kind == PAR_SECTION_REGION_CONTROL && s->first_child)
        Clear(s->first_child, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
    if (s->kind == PAR_SECTION_CONTROL && s->first_child) {
        ParSection* last = s->first_child;
        while (last->next)
            last = last->next;
        Set(last, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    }
}

/* Clearing a loop's exit barrier clears the waiting of the serial code after it. */
static void ClearExitBarrier(ParSection* s)
{
    Clear(s, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    ParSection* n = s->next;
    if (n && n->kind == PAR_SECTION_SERIAL) {
        Clear(n, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
        if (!n->next)
            Clear(n, PAR_SECTION_NEED_BARRIER_AT_EXIT);
    }
}

void Par_ApplyBarrierDirectives(ParSection* s)
{
    const bool loop_section = s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP;
    const ParallelDirective* d = loop_section && s->object ? s->object->ParallelDirective_ : nullptr;
    if (d) {
        switch (d->BarrierPosition) {
        case PAR_BARRIER_AT_BOTH:
            Set(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY | PAR_SECTION_NEED_BARRIER_AT_EXIT);
            break;
        case PAR_BARRIER_AT_ENTRY: Set(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); break;
        case PAR_BARRIER_AT_EXIT: Set(s, PAR_SECTION_NEED_BARRIER_AT_EXIT); break;
        default: break;
        }
        switch (d->NoBarrierPosition) {
        case PAR_BARRIER_AT_ENTRY: Clear(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY); break;
        case PAR_BARRIER_AT_EXIT: ClearExitBarrier(s); break;
        case PAR_BARRIER_AT_BOTH:
            Clear(s, PAR_SECTION_NEED_BARRIER_AT_ENTRY);
            ClearExitBarrier(s);
            break;
        default: break;
        }
    }
    for (ParSection* c = s->first_child; c; c = c->next)
        Par_ApplyBarrierDirectives(c);
}

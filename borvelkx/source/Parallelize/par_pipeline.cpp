/*
 * The pipeline test (see par_pipeline.h).
 */
#include "Parallelize/par_pipeline.h"

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_doloop.h"

namespace {

// Decides whether a two-deep nest can run as a pipeline and what that costs. Par_TestPipeline
// first rejects nests by flags, shape and steps, then asks Par_PipelineDistance for the largest
// lag of the serial arrays and Par_PipelineBlockSize for a block size. Either answer can still
// refuse the loop; after that Par_PipelineCost is added to the loop's overhead. The helpers read
// the first child loop without checking it, so the checks have to come first.
constexpr int32_t NOPARALLEL = 1;

bool has_noparallel_directive(const Loop* loop)
{
    return loop->ParallelDirective_ && loop->ParallelDirective_->ParallelDirectiveType == NOPARALLEL;
}

/* The lag one dependence vector needs, or PAR_PIPELINE_NO_DISTANCE. */
int32_t vector_lag(const DEP_Vector* vec, const Loop* loop, const Loop* inner)
{
    int32_t outer_distance = 0, inner_distance = 0;
    for (int32_t k = 1; k <= vec->Dimension; ++k) {
        int32_t low = 0, high = 0;
        Get_DEP_Vector_Element(vec, k, &low, &high);
        // A range of distances, or one of the extreme values, gives no fixed lag, wherever in the
        // vector it stands before the walk ends.
        if (low != high || low == INT32_MIN || low >= PAR_PIPELINE_NO_DISTANCE)
            return PAR_PIPELINE_NO_DISTANCE;
        const Loop* at = vec->Element[k - 1].Loop;
        if (at == loop) {
            outer_distance = low;
            continue;
        }
        if (at == inner) {
            inner_distance = low;
            break;
        }
        /* carried further out: no lag between these two loops */
        if (low > 0) {
            inner_distance = 0;
            break;
        }
    }
    // A lag arises when a later outer iteration needs an inner iteration further ahead. The
    // division rounds up: (1, -3) needs 3, (2, -3) needs (3 + 2 - 1) / 2 = 2, and (1, 2) needs
    // none.
    if (outer_distance > 0 && inner_distance < 0)
        return (-inner_distance + outer_distance - 1) / outer_distance;
    return 0;
}

} // namespace

int32_t Par_PipelineDistance(const Loop* loop)
{
    const Loop* inner = loop->FirstChildLoop;
    int32_t distance = 0;
    for (const ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next) {
        if (v->var_type != SERIAL)
            continue;
        const Object* o = static_cast<const Object*>(v->object);
        // A serial scalar has no distance vectors to take a lag from, so it rules the pipeline
        // out.
        if (!o || o->Kind != OBJ_ARRAY)
            return PAR_PIPELINE_NO_DISTANCE;
        for (const ParVectorCell* c = static_cast<const ParVectorCell*>(v->dep_set); c; c = c->next) {
            if (!c->vector || c->vector->Dimension < 1)
                continue;
            const int32_t lag = vector_lag(c->vector, loop, inner);
            if (lag == PAR_PIPELINE_NO_DISTANCE)
                return lag;
            if (lag > distance)
                distance = lag;
        }
    }
    return distance;
}

int32_t Par_PipelineBlockSize(const Loop* loop)
{
    const IntraParLoopInfo* inner = Par_LoopInfo(loop->FirstChildLoop);
    if (!(inner->flags & IntraParLoopInfo::trip_count_known))
        return opt_par_pipeline_block_size;
    const int32_t n = inner->predicted_loop_length;
    // The 0 makes Par_TestPipeline refuse the loop.
    if (n < opt_par_pipeline_min_stage_num)
        return 0;
    const int32_t stages = 2 * opt_par_pipeline_satisfactory_stage_num;
    // With a satisfactory stage number of 8, stages is 16: a length of 100 gives 100 / 16 * 2 =
    // 12, and a length of 10 gives 0, raised to 1 below.
    const int32_t b = stages > 0 ? n / stages * 2 : 0;
    return b < 1 ? 1 : b;
}

double Par_PipelineCost(const Loop* loop, int32_t block_size, int32_t distance)
{
    const int32_t n = Par_LoopInfo(loop->FirstChildLoop)->predicted_loop_length;
    // Whole blocks are counted: a length of 100 in blocks of 12 gives 8, and with 4 processors 12
    // barrier overheads are charged.
    const int32_t blocks = block_size > 0 ? n / block_size : 0;
    return (double)(blocks + opt_par_proc_num) * (double)opt_par_barrier_overhead +
           Par_LoopInfo(loop)->granularity * distance;
}

int32_t Par_TestPipeline(Loop* loop, int32_t* distance, int32_t* block_size)
{
    if (!opt_par_pipeline)
        return 0;
    IntraParLoopInfo* r = Par_LoopInfo(loop);
    if (r->flags & (IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective) || has_noparallel_directive(loop))
        return 0;
    Loop* inner = loop->FirstChildLoop;
    if (!inner || !Par_IsPerfectDoChild(inner) || !Par_BoundsInvariantIn(inner, loop) ||
        !Hopt_CheckLoopControlVarUse(inner))
        return 0;
    int64_t step = 0, inner_step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step) || !Hopt_GetLoopConstStep(inner, &inner_step))
        return 0;
    // Both loops must step by one in the same direction; the signs of the distances are read on
    // that basis.
    if ((step != 1 && step != -1) || inner_step != step)
        return 0;
    const int32_t d = Par_PipelineDistance(loop);
    if (d < 0 || d > opt_par_pipeline_max_distance)
        return 0;
    const int32_t b = Par_PipelineBlockSize(loop);
    if (b == 0)
        return 0;
    // The cost is added to the overhead already there, so a second successful call on the same
    // loop would charge it twice.
    r->overhead += Par_PipelineCost(loop, b, d);
    *distance = d;
    *block_size = b;
    return 1;
}

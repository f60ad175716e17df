/*
 * The cache model that storage allocation's padding consults.  Two arrays
 * conflict when their starts fall on the same sets of a way: the distance
 * between them, folded into half a way, lies within one line (plus the
 * element) of zero.  On it sits the unrolling question of a uniformly
 * generated reference set.  The access records are not built: no array
 * has one.
 */
#include "hopt/cache_conflict.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MD/md.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_reuse.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "Option/kx_option.h"

const HoptAccessRecord* Hopt_ArrayAccessRecord(const DictSymbol* symbol)
{
    (void)symbol;
    return nullptr;
}

int32_t Cache_Size(void)
{
    if (opt_hopt_cache_size >= 0)
        return opt_hopt_cache_size * 1024;
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    return MD_GetCacheSize(1) * 1024;
}

bool Cache_Conflicts(int32_t distance, int32_t weight, int32_t element_size)
{
    const int32_t size = Cache_Size();
    const int32_t ways = MD_GetNumOfCacheLevels() > 0 ? MD_GetCacheAssociativity(1) : 0;
    const int32_t line = MD_GetNumOfCacheLevels() > 0 ? MD_GetCacheLineSize(1) : 0;
    if (size <= 0 || ways <= 0)
        return false;
    const int64_t way = size / ways;
    if (way <= 0)
        return false;
    const int64_t reach = (int64_t)line + element_size - 1;
    int64_t d = distance < 0 ? -(int64_t)distance : distance;
    if (d < way / 2)
        return false;
    d %= way;
    if (d > way / 2)
        d = way - d;
    return d < reach || d - reach <= weight;
}

int32_t Hopt_CacheSizeBytes(void)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    return (opt_hopt_cache_size >= 0 ? opt_hopt_cache_size : MD_GetCacheSize(1)) * 1024;
}

int32_t Hopt_CacheLineSize(void)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    return opt_hopt_line_size >= 0 ? opt_hopt_line_size : MD_GetCacheLineSize(1);
}

bool Hopt_ConflictAtDistance(int64_t d, int64_t tolerance, int32_t element_size, int64_t way, int32_t line)
{
    if (way <= 0)
        return false;
    const int64_t reach = (int64_t)line + element_size - 1;
    if (d < way / 2)
        return false;
    int64_t r = d % way;
    if (r >= way / 2)
        r = way - r;
    if (r >= reach)
        return r - reach <= tolerance;
    return tolerance >= 0;
}

bool Hopt_IsConflictDistance(int64_t distance, int64_t tolerance, int32_t element_size)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return false;
    const int32_t ways = MD_GetCacheAssociativity(1);
    const int64_t way = ways > 0 ? Hopt_CacheSizeBytes() / ways : 0;
    return Hopt_ConflictAtDistance(distance, tolerance, element_size, way, Hopt_CacheLineSize());
}

int32_t Hopt_UnrollConflict(const UniformSet* set, int32_t level, int32_t copies)
{
    const Loop* loop = Hopt_GetNestLoopAtLevel(set->nest, level);
    int64_t distance = 0;
    for (int32_t k = 1; k <= set->matrix->Rows; ++k) {
        if (!set->members)
            LogicalError("hopt/cache_conflict", __LINE__, 1, "最大、最小値がない", nullptr);
        int32_t low = Hopt_VectorAt(set->members->offset, k);
        int32_t high = low;
        for (const UniformSetMember* m = set->members->next; m; m = m->next) {
            const int32_t x = Hopt_VectorAt(m->offset, k);
            low = x < low ? x : low;
            high = x > high ? x : high;
        }
        const int32_t a = Hopt_MatrixAt(set->matrix, k, level);
        if (a == 0 && low == high)
            continue;
        int64_t step = 0;
        if (!set->shape || k > set->shape->NumOfDims || (set->shape->Dims[k - 1].Flags & 1) ||
            !Hopt_GetLoopConstStep(loop, &step))
            return 2;
        distance += ((int64_t)a * step * copies - low + high) * (int64_t)set->shape->Dims[k - 1].Multiplier;
    }
    return Hopt_IsConflictDistance(distance, 0, set->element_size) ? 1 : 0;
}

int32_t Hopt_UnrollConflictCopies(const UniformSet* set, int32_t level, int32_t maximum, int32_t* copies)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    bool unknown = false;
    for (int32_t c = 1; c < maximum; ++c) {
        const int32_t answer = Hopt_UnrollConflict(set, level, c);
        if (answer == 1) {
            if (copies)
                *copies = c + 1;
            return 1;
        }
        unknown = unknown || answer == 2;
    }
    return unknown ? 2 : 0;
}

int32_t Hopt_UnrollConflictOfLevel(const UniformSet* set, int32_t level)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    const Loop* loop = Hopt_GetNestLoopAtLevel(set->nest, level);
    int32_t maximum = 5;
    if (loop && Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) < 6)
        maximum = (int32_t)Hopt_GetConstLoopLength(loop);
    int32_t copies = 0;
    return Hopt_UnrollConflictCopies(set, level, maximum, &copies);
}

/*
 * The cache model that storage allocation's padding consults.  Two arrays
 * conflict when their starts fall on the same sets of a way: the distance
 * between them, folded into half a way, lies within one line (plus the
 * element) of zero.  On it sits the unrolling question of a uniformly
 * generated reference set.  The access records are not built: no array
 * has one.
 */
#include "hopt/cache_conflict.h"

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "Dict/dict_mgr.h"
#include "MD/md.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_reuse.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "Option/kx_option.h"

const HoptAccessRecord* Hopt_ArrayAccessRecord(const DictSymbol* symbol)
{
    (void)symbol;
    return nullptr;
}

// The option, in units of 1024 bytes, wins over the machine description even at 0, and even when
// no cache level is described. Hopt_CacheSizeBytes tests for a cache level first and returns 0 in
// that last case.
int32_t Cache_Size(void)
{
    if (opt_hopt_cache_size >= 0)
        return opt_hopt_cache_size * 1024;
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    return MD_GetCacheSize(1) * 1024;
}

// With 32768 bytes, 8 ways, lines of 64 and elements of 8, a way is 4096 and reach is 71. A
// distance of 8200 leaves 8 and conflicts; 4000 folds to 96, which is 25 beyond reach and
// conflicts only if weight is at least 25. Distances below half a way, 2048 here, never conflict.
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
    // Widened before the negation, so the smallest 32-bit distance does not overflow.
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

// The line size option acts here but not in Cache_Conflicts, which reads the machine's line size
// directly.
int32_t Hopt_CacheLineSize(void)
{
    if (MD_GetNumOfCacheLevels() <= 0)
        return 0;
    return opt_hopt_line_size >= 0 ? opt_hopt_line_size : MD_GetCacheLineSize(1);
}

// The same folding as Cache_Conflicts, with the geometry passed in. A remainder below reach counts
// only if the tolerance is not negative, and a negative d always answers false, as it lies below
// half a way.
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

// Answers 1 for a conflict between the original body and the copy made copies iterations later, 0
// for none and 2 when the distance is not constant. Each matrix row adds the index movement plus
// the spread of the members' offsets, times the dimension's multiplier. For offsets 0 and 2,
// coefficient 1, step 1, copies 3 and multiplier 8 that is (3 + 2) * 8 = 40 bytes.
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
        // Such a dimension adds nothing, so its multiplier need not be known.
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

// Copy c exists once the loop is unrolled c + 1 times, hence the value stored: a first conflict at
// c = 2 gives 3. An unknown answer does not end the search, because a definite conflict at a
// larger c takes precedence. The output is written only when 1 is returned.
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
    // A constant trip count below 6 limits the copies tried: a length of 3 tests copies 1 and 2, a
    // length of 1 tests none and answers 0.
    if (loop && Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) < 6)
        maximum = (int32_t)Hopt_GetConstLoopLength(loop);
    int32_t copies = 0;
    return Hopt_UnrollConflictCopies(set, level, maximum, &copies);
}

namespace {

/* The SUBSCRIPT_INDEX a reference stands in, through a LINK_VARIABLE_CHILD. */
const ILNode* access_of(const ILNode* r)
{
    const ILNode* p = r ? IL_Parent(r) : nullptr;
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? p : nullptr;
}

const DictSymbol* array_of(const ILNode* r)
{
    const ILNode* a = access_of(r);
    return a ? Hopt_GetSymbolOfNode(IL_Op(a, 1)) : nullptr;
}

bool known_vector(const SNF_Vector* v) { return v && v != SNF_Vector_Unknown; }

} // namespace

// Sums the constant subscript differences times their multipliers and stores the magnitude:
// differences 1 and -2 with multipliers 800 and 8 give 784. The shape is taken from r1 alone, so
// both references must be to the same array, which Hopt_RefCacheConflict checks beforehand. On
// failure the output stays untouched.
bool Hopt_RefDistanceInLoop(const ILNode* r1, const ILNode* r2, const Loop* loop, int64_t* distance)
{
    const SNF_Vector* v1 = SNF_Vector_Of_RefPoint(r1);
    const SNF_Vector* v2 = SNF_Vector_Of_RefPoint(r2);
    if (!loop || !known_vector(v1) || !known_vector(v2) || SNF_Vector_Dimension(v1) != SNF_Vector_Dimension(v2))
        return false;
    const DictSymbol* array = array_of(r1);
    const ArrayDict* shape = array ? array->Array : nullptr;
    if (!shape || shape->NumOfDims < SNF_Vector_Dimension(v1))
        return false;
    const int32_t level = CflowNestLevelInScope(loop) + 1;
    int64_t sum = 0;
    for (int32_t k = 1; k <= SNF_Vector_Dimension(v1); ++k) {
        int32_t d = 0;
        if (!ENF_Constant_Difference(SNF_Vector_Element(v1, k), SNF_Vector_Element(v2, k), level, &d))
            return false;
        // A multiplier known only at run time does no harm where the subscripts are equal.
        if (d != 0 && (shape->Dims[k - 1].Flags & 1u))
            return false;
        sum += (int64_t)d * (int64_t)shape->Dims[k - 1].Multiplier;
    }
    if (distance)
        *distance = sum < 0 ? -sum : sum;
    return true;
}

bool Hopt_RefDistance(const ILNode* r1, const ILNode* r2, const Loop* loop, int64_t* distance)
{
    return MD_GetNumOfCacheLevels() > 0 && Hopt_RefDistanceInLoop(r1, r2, loop, distance);
}

// Answers 0 for no conflict, 1 for a conflict and 2 when it cannot tell, as for different arrays
// or references without a common loop.
int32_t Hopt_RefCacheConflict(const ILNode* r1, const ILNode* r2)
{
    if (MD_GetNumOfCacheLevels() <= 0 || !r1 || !r2 || !RP(r1) || !RP(r2))
        return 0;
    if (MD_GetCacheParameter() == 1 && (RP_Kind(RP(r1)) == REF_DEFINE || RP_Kind(RP(r2)) == REF_DEFINE))
        return 0;
    const DictSymbol* array = array_of(r1);
    if (!array || array != array_of(r2))
        return 2;
    /* a small array that storage allocation places for itself (no symbol
     * here has a location fixed from outside) fits the cache whole */
    const int32_t cls = Sym_Class(array);
    if ((cls == 2 || cls == 3) && array->ByteOrBitSize < Hopt_CacheSizeBytes())
        return 0;
    const BBlock* b1 = IL_GetBBlockOfNode(r1);
    const BBlock* b2 = IL_GetBBlockOfNode(r2);
    const Loop* l1 = b1 && b1->Ext ? b1->Ext->BelongingLoop : nullptr;
    const Loop* l2 = b2 && b2->Ext ? b2->Ext->BelongingLoop : nullptr;
    Loop* loop = l1 && l2 ? Hopt_GetEnclosingLoopOf(l1, l2) : nullptr;
    if (!loop)
        return 2;
    // Goes before the distance call, which only reads the subscript vectors and gives up if one is
    // missing or unknown.
    Hopt_EnsureSubscriptInfo(loop);
    int64_t distance = 0;
    if (!Hopt_RefDistanceInLoop(r1, r2, loop, &distance))
        return 2;
    const ArrayDict* shape = array->Array;
    const int32_t n = shape ? shape->NumOfDims : 0;
    // The last dimension record varies fastest, so its multiplier is the element size; 4 is used
    // when there is no record or the multiplier is not constant.
    const int32_t element = n > 0 && !(shape->Dims[n - 1].Flags & 1u) ? (int32_t)shape->Dims[n - 1].Multiplier : 4;
    return Hopt_IsConflictDistance(distance, 0, element) ? 1 : 0;
}

/*
 * Uniformly generated reference sets, their reuse levels and the access cost
 * of a loop order.
 */
#include "hopt/hopt_reuse.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {

/* The matrix entry of a control variable the subscript uses other than
 * linearly. */
constexpr int32_t NONLINEAR_ENTRY = 10;

// A missing loop or a step that is not constant counts as 1. The sign of a negative step is kept,
// so callers that need a distance take the absolute value themselves.
int64_t step_of(const Loop* loop)
{
    int64_t step = 1;
    if (!loop || !Hopt_GetLoopConstStep(loop, &step))
        return 1;
    return step;
}

/* The trip count the cost model assumes for the loop. */
double length_of(const Loop* loop)
{
    if (!loop || !Hopt_IsLoopLengthConst(loop))
        return (double)opt_hopt_loop_length;
    const int64_t n = Hopt_GetConstLoopLength(loop);
    // A constant trip of 0 counts as 1, because the access cost divides by products of these
    // lengths.
    return n == 0 ? 1.0 : (double)n;
}

// Hopt_GetAccessCost uses this to decide whether reuse is also counted across the loop just
// outside the innermost one.
bool short_constant_loop(const Loop* loop)
{
    return loop && Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) < 10;
}

/* The subscript of dimension r (from 1) is non-linear in the loop's control
 * variable. */
bool uses_nonlinearly(const ENF* e, const Loop* loop)
{
    if (!e->Nonlinear_Part || !Hopt_IsDoFormLoop(loop))
        return false;
    const Object* cv = Hopt_GetLoopControlVar(loop);
    if (!cv || (cv->Kind != OBJ_SCALAR && cv->Kind != OBJ_TEMPORARY))
        return false;
    const ILNode* tree = Make_Node_Of_ENF_Nonlinear_Part(e);
    // A scalar control variable is recognised by its symbol and a temporary by its number, each in
    // both its plain and its OPT node kind.
    return tree && IL_AnyNode(tree, [cv](const ILNode* n) {
        const int32_t kind = IL_Kind(n);
        if (cv->Kind == OBJ_SCALAR)
            return (kind == IL_ID || kind == IL_OPT_ID) && IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) == cv->Symbol;
        return (kind == IL_TEMP || kind == IL_OPT_TEMP) && IL_Word32(n, IL_WORD_TEMP) == cv->TempNo;
    });
}

// One unknown element rejects the whole vector, since the code that builds matrices and offsets
// reads coefficients and constants from each element without testing again.
bool known_vector(const SNF_Vector* v)
{
    if (!v || v == SNF_Vector_Unknown)
        return false;
    for (int32_t d = 1; d <= v->Dimension; ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!e || e == ENF_Unknown)
            return false;
    }
    return true;
}

// Rows are array dimensions and columns are nest levels, both from 1. For a[i+2*j][3] in a nest of
// i over j, the rows are (1 2) and (0 0).
IntMatrix* access_matrix(const SNF_Vector* v, Loop* nest, int32_t levels)
{
    IntMatrix* h = Hopt_NewMatrix(v->Dimension, levels);
    for (int32_t k = 1; k <= levels; ++k) {
        const Loop* loop = Hopt_GetNestLoopAtLevel(nest, k);
        // Columns count from the top of this nest, but the coefficients are kept by level in the
        // whole scope. With a nest top at scope level 2, column 1 reads the coefficient of level
        // 2.
        const int32_t level = CflowNestLevelInScope(loop);
        for (int32_t r = 1; r <= v->Dimension; ++r) {
            const ENF* e = SNF_Vector_Element(v, r);
            // The non-zero marker keeps the level from passing as one that leaves the subscript
            // unchanged.
            Hopt_MatrixAt(h, r, k) = uses_nonlinearly(e, loop) ? NONLINEAR_ENTRY : ENF_Coeff_Of_Loop_Var(e, level);
        }
    }
    return h;
}

// These are the constant terms that the access matrix leaves out. Two references of one set
// therefore differ only here.
IntVector* offset_vector(const SNF_Vector* v)
{
    IntVector* x = Hopt_NewVector(v->Dimension);
    for (int32_t r = 1; r <= v->Dimension; ++r)
        Hopt_VectorAt(x, r) = ENF_Constant_Part(SNF_Vector_Element(v, r));
    return x;
}

bool is_array_reference(const ILNode* r)
{
    const RefPoint* p = RP(r);
    const int32_t type = RP_Type(p);
    if (type != TRUE_REF && type != PARTIAL_REF)
        return false;
    const ILNode* s = IL_ParentThroughLinks(r);
    return s && IL_Kind(s) == IL_SUBSCRIPT_INDEX;
}

/* Every RefPoint of an array or indirect Object in the loop's blocks, in
 * block order. */
template <class F> void each_array_refpoint(const Loop* loop, F f)
{
    for (BBlockListNode* b = loop ? loop->BBlockList : nullptr; b; b = b->next) {
        if (!b->block || !b->block->Ext)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (!rb->Object || (rb->Object->Kind != OBJ_ARRAY && rb->Object->Kind != OBJ_INDIRECT))
                continue;
            // The chain is walked through the reference points themselves, so f must not unlink
            // the node it is given.
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                f(rb->Object, r);
        }
    }
}

// Levels count from 1, so one extra bit is needed and bit 0 stays unused.
BitSet* new_level_set(int32_t levels) { return BitSet_New((uint32_t)levels + 1, DflowMemSectionForFunction); }

/* A working set over the levels of a nest, on the stack. */
struct LocalLevels {
    uint32_t words[2 + (AFLOW_MAX_LEVEL + 1) / 32] = {};
    explicit LocalLevels(int32_t levels)
    {
        // Word 0 of a BitSet holds its size in bits. The level count is clamped so that the size
        // never exceeds the array behind it.
        words[0] = (uint32_t)(levels < 0 ? 0 : levels > AFLOW_MAX_LEVEL ? AFLOW_MAX_LEVEL : levels) + 1;
    }
    // The returned set points into this object and is valid only as long as the object lives.
    BitSet* set() { return words; }
};

// The set takes over the matrix h, which Hopt_FreeUniformSetList later frees.
UniformSet* new_set(Object* o, IntMatrix* h, Loop* nest, int32_t levels)
{
    auto* s = static_cast<UniformSet*>(AllocMemZero(DflowMemSectionForFunction, (int32_t)sizeof(UniformSet)));
    s->object = o;
    s->levels = levels;
    s->dimensions = h->Rows;
    s->matrix = h;
    s->nest = nest;
    const DictSymbol* symbol = o->Symbol;
    s->shape = symbol ? symbol->Array : nullptr;
    // Without a shape the element size stays 0, which Hopt_SpatialFactor takes as a sign to claim
    // no gain from cache lines.
    if (s->shape && s->shape->NumOfDims > 0) {
        const ArrayDimension& last = s->shape->Dims[s->shape->NumOfDims - 1];
        s->element_size = (last.Flags & 1) ? 4 : (int32_t)last.Multiplier;
    }
    s->temporal = new_level_set(levels);
    s->spatial = new_level_set(levels);
    s->group_spatial = new_level_set(levels);
    return s;
}

/* The extent of dimension r as the stride of the cost model counts it. */
int64_t extent_of(const UniformSet* set, int32_t r)
{
    const ArrayDict* a = set->shape;
    if (!a || r < 1 || r > a->NumOfDims)
        return opt_hopt_array_extent;
    const ArrayDimension& d = a->Dims[r - 1];
    if ((d.Flags & 1) || d.ExtentSize <= 0)
        return opt_hopt_array_extent;
    return d.ExtentSize;
}

bool is_use(const ILNode* r) { return r && RP(r) && RP_Kind(RP(r)) == REF_USE; }

// Visits levels in ascending order and accepts a null set, for which f is never called.
template <class F> void each_level(const BitSet* s, F f)
{
    for (uint32_t k = 1; s && k < BitSet_Size(s); ++k)
        if (BitSet_Contains(s, k))
            f((int32_t)k);
}

} // namespace

/* --- the sets ---------------------------------------------------------------------- */

bool Hopt_IsOffsetSolvable(const UniformSet* set, const IntVector* x, int32_t rows, int32_t k, bool allow_zero)
{
    // Asks whether some whole number q of units along level k alone produces the offset x, that
    // is, whether column k times q equals x in each of the first rows. With column (2, 0), x = (6,
    // 0) and a step of 3, q is 3 and the answer is yes; with a step of 2 it is no.
    const int64_t t = step_of(Hopt_GetNestLoopAtLevel(set->nest, k));
    bool have_quotient = false;
    int64_t quotient = 0;
    for (int32_t r = 1; r <= rows; ++r) {
        const int64_t h = Hopt_MatrixAt(set->matrix, r, k);
        const int64_t xr = x ? Hopt_VectorAt(x, r) : 0;
        // Level k does not move this subscript, so a difference here can never be made up.
        if (h == 0) {
            if (xr != 0)
                return false;
            continue;
        }
        // With allow_zero off, a row that the level moves fails when its offset is 0. A null x
        // then succeeds only if the column is zero in all rows tested, which is the test for
        // temporal reuse.
        if ((xr == 0 && !allow_zero) || xr % h != 0)
            return false;
        // One move along the level must satisfy all rows together, so their quotients have to
        // agree.
        if (have_quotient && xr / h != quotient)
            return false;
        quotient = xr / h;
        have_quotient = true;
    }
    // The control variable advances only in multiples of its step, so q must be one too. If no row
    // gave a quotient, the offset is already zero and nothing has to move.
    return !have_quotient || t == 0 || quotient % (t < 0 ? -t : t) == 0;
}

// The sets are cleared first, so this can be run again after the members change. Temporal levels
// are also entered as spatial, and later code relies on temporal being a subset of spatial.
void Hopt_ComputeReuseLevels(UniformSet* set)
{
    BitSet_Clear(set->temporal);
    BitSet_Clear(set->spatial);
    BitSet_Clear(set->group_spatial);
    const int32_t d = set->dimensions;
    const UniformSetMember* first = set->members;
    for (int32_t k = 1; k <= set->levels; ++k) {
        if (Hopt_IsOffsetSolvable(set, nullptr, d, k, false)) {
            BitSet_Add(set->temporal, (uint32_t)k);
            // Leaving out the last row ignores the dimension whose elements lie next to each other
            // in memory. For a one-dimensional array no row is left, so each level qualifies as
            // spatial.
            BitSet_Add(set->spatial, (uint32_t)k);
        } else if (Hopt_IsOffsetSolvable(set, nullptr, d - 1, k, false)) {
            BitSet_Add(set->spatial, (uint32_t)k);
        }
        // Only the first member is compared with the others, not every pair. For a[i][j] and
        // a[i-1][j] the first row differs by 1, so the level of i gets group reuse and the level
        // of j does not.
        for (const UniformSetMember* m = first ? first->next : nullptr; m; m = m->next) {
            // The subtraction works in place, so it is done on a copy to keep the member's offset
            // intact.
            IntVector* x = Hopt_DupVector(first->offset);
            Hopt_SubVector(x, m->offset);
            const bool solvable = Hopt_IsOffsetSolvable(set, x, d - 1, k, false);
            FreeMem(x);
            if (solvable)
                BitSet_Add(set->group_spatial, (uint32_t)k);
        }
    }
}

UniformSet* Hopt_ComputeUniformSets(Loop* nest)
{
    if (!nest)
        return nullptr;
    Hopt_EnsureSubscriptInfo(nest);
    int32_t levels = 0;
    Loop* deepest = Hopt_FindDeepestLoop(nest, &levels);
    UniformSet* list = nullptr;
    each_array_refpoint(deepest, [&](Object* o, ILNode* r) {
        if (!is_array_reference(r))
            return;
        const SNF_Vector* v = SNF_Vector_Of_RefPoint(r);
        // References with unknown subscripts are dropped and add nothing to the cost.
        // Hopt_HasNestFullSubscripts tells whether a nest has such references.
        if (!known_vector(v))
            return;
        IntMatrix* h = access_matrix(v, nest, levels);
        UniformSet* set = nullptr;
        for (UniformSet* s = list; s && !set; s = s->next)
            if (s->object == o && Hopt_EqualMatrix(s->matrix, h))
                set = s;
        // The matrix is either freed here, when an equal one exists, or handed to the new set.
        if (set) {
            Hopt_FreeMatrix(h);
        } else {
            set = new_set(o, h, nest, levels);
            set->next = list;
            list = set;
        }
        auto* m = static_cast<UniformSetMember*>(
            AllocMemZero(DflowMemSectionForFunction, (int32_t)sizeof(UniformSetMember)));
        m->reference = r;
        m->offset = offset_vector(v);
        m->next = set->members;
        set->members = m;
    });
    // This waits until all references are collected, because group reuse depends on the complete
    // member list.
    for (UniformSet* s = list; s; s = s->next)
        Hopt_ComputeReuseLevels(s);
    return list;
}

// Frees the members, offsets and matrices along with the sets, but not the reference nodes, which
// belong to the IL. Each next pointer is read before its owner is freed.
void Hopt_FreeUniformSetList(UniformSet* list)
{
    while (list) {
        UniformSet* next = list->next;
        for (UniformSetMember* m = list->members; m;) {
            UniformSetMember* after = m->next;
            if (m->offset)
                FreeMem(m->offset);
            FreeMem(m);
            m = after;
        }
        if (list->matrix)
            Hopt_FreeMatrix(list->matrix);
        /* the level sets stay in the function's section */
        FreeMem(list);
        list = next;
    }
}

// A nest whose innermost loop holds no array references counts as full, while a null nest does
// not.
bool Hopt_HasNestFullSubscripts(Loop* nest)
{
    if (!nest)
        return false;
    Hopt_EnsureSubscriptInfo(nest);
    bool full = true;
    each_array_refpoint(Hopt_GetDeepestInnerLoop(nest), [&](Object*, ILNode* r) {
        full = full && is_array_reference(r) && known_vector(SNF_Vector_Of_RefPoint(r));
    });
    return full;
}

bool Hopt_SetCarriesReuseFor(const Loop* loop, const Object* object, const UniformSet* list)
{
    for (const UniformSet* s = list; s; s = s->next) {
        if (object && s->object != object)
            continue;
        const uint32_t k = (uint32_t)Hopt_GetLevelInNest(s->nest, loop);
        // Temporal levels need no test of their own, as they are in the spatial set too. The size
        // test comes first so that a level outside the set is never looked up.
        if (k < BitSet_Size(s->spatial) && (BitSet_Contains(s->spatial, k) || BitSet_Contains(s->group_spatial, k)))
            return true;
    }
    return false;
}

bool Hopt_SetCarriesReuse(const Loop* loop, const UniformSet* list)
{
    return Hopt_SetCarriesReuseFor(loop, nullptr, list);
}

/* --- the cost of an order ------------------------------------------------------------ */

int32_t Hopt_CountGroupLeaders(const UniformSet* set, const BitSet* localized, bool spatial, bool strict, int32_t m)
{
    // Counts the groups left after merging references that reach one another along a localized
    // level. Take a[i][j] and a[i][j+1] with j localized in steps of 2: all rows give two leaders,
    // since 1 is no multiple of 2, but without the last row they share one.
    const int32_t rows = spatial ? set->dimensions - 1 : set->dimensions;
    const bool m_temporal = m >= 1 && (uint32_t)m < BitSet_Size(set->temporal) && BitSet_Contains(set->temporal, (uint32_t)m);
    std::vector<const UniformSetMember*> leaders;
    for (const UniformSetMember* member = set->members; member; member = member->next) {
        bool joined = false;
        for (const UniformSetMember* leader : leaders) {
            // In strict mode a pair involving anything but two uses stays apart, unless level m
            // itself has temporal reuse.
            if (strict && !m_temporal && !(is_use(leader->reference) && is_use(member->reference)))
                continue;
            IntVector* x = Hopt_DupVector(member->offset);
            Hopt_SubVector(x, leader->offset);
            // Zero differences are allowed here, so identical references merge. Each level is
            // tried by itself, never a combination, and with no localized level each member
            // remains a leader.
            each_level(localized, [&](int32_t k) { joined = joined || Hopt_IsOffsetSolvable(set, x, rows, k, true); });
            FreeMem(x);
            if (joined)
                break;
        }
        if (!joined)
            leaders.push_back(member);
    }
    return (int32_t)leaders.size();
}

int32_t Hopt_SetStrideOfLevel(const UniformSet* set, int32_t k)
{
    const int64_t t = step_of(Hopt_GetNestLoopAtLevel(set->nest, k));
    int64_t product = 1;
    int64_t stride = 0;
    // Runs from the last dimension, where neighbours are adjacent, to the first. For a[i][j] with
    // a second extent of 100 and step 1, the stride of j is 1 and that of i is 100 elements.
    for (int32_t r = set->dimensions; r >= 1; --r) {
        stride += (int64_t)Hopt_MatrixAt(set->matrix, r, k) * t * product;
        product *= extent_of(set, r);
        // Both the running product and the result saturate, so huge extents still compare as very
        // large strides.
        if (product > INT32_MAX)
            product = INT32_MAX;
    }
    if (stride < 0)
        stride = -stride;
    return stride > INT32_MAX ? INT32_MAX : (int32_t)stride;
}

double Hopt_SpatialFactor(const UniformSet* set, const BitSet* localized)
{
    int64_t z = INT32_MAX;
    // The smallest stride among the localized levels decides, with a stride of 0 raised to 1 to
    // keep the division below valid.
    each_level(localized, [&](int32_t k) {
        int64_t s = Hopt_SetStrideOfLevel(set, k);
        if (s < 1)
            s = 1;
        if (s < z)
            z = s;
    });
    const int32_t e = set->element_size;
    // This is the number of accesses served by one cache line. A 128-byte line with 8-byte
    // elements and stride 2 gives 128 / (2 * 8) = 8.
    double f = e == 0 ? 1.0 : (double)Hopt_CacheLineSize() / ((double)z * (double)e);
    if (f < 1.0)
        f = 1.0;
    // The weight is applied after the lower bound of 1, so a weight below 1 can take the result
    // under it.
    if (opt_hopt_num_of_memory_banks > 1 && z % opt_hopt_num_of_memory_banks == 0)
        f *= opt_hopt_bank_conflict_weight;
    return f;
}

double Hopt_SetIterations(const UniformSet* set, const BitSet* localized, bool spatial, int32_t m)
{
    const bool m_temporal = m >= 1 && (uint32_t)m < BitSet_Size(set->temporal) && BitSet_Contains(set->temporal, (uint32_t)m);
    LocalLevels own(set->levels);
    BitSet* s = own.set();
    // If neither condition holds, the set stays empty and the product below is 1.
    if ((spatial || m_temporal) && localized)
        BitSet_IntersectTo(localized, set->temporal, s);
    double factor = 1.0;
    if (spatial && localized && Hopt_UnrollConflictOfLevel(set, m) != 1) {
        LocalLevels reach(set->levels);
        BitSet* ls = reach.set();
        BitSet_IntersectTo(localized, set->spatial, ls);
        // As temporal levels are also spatial, a difference means that some localized level reuses
        // lines without reusing the element itself. Only then does the line factor count.
        if (!BitSet_Equal(ls, s)) {
            factor = std::floor(Hopt_SpatialFactor(set, localized));
            if (factor < 1.0)
                factor = 1.0;
        }
    }
    double iterations = 1.0;
    each_level(s, [&](int32_t k) { iterations *= length_of(Hopt_GetNestLoopAtLevel(set->nest, k)); });
    return iterations * factor;
}

// The order maps a level to its position and the inverse maps a position to its level: (2, 3, 1)
// becomes (3, 1, 2). Positions out of range are skipped, and the caller frees the result.
IntVector* Hopt_InverseOrder(const IntVector* order)
{
    IntVector* inv = Hopt_NewVector(order->Count);
    for (int32_t k = 1; k <= order->Count; ++k) {
        const int32_t p = Hopt_VectorAt(order, k);
        if (p >= 1 && p <= order->Count)
            Hopt_VectorAt(inv, p) = k;
    }
    return inv;
}

AccessCost* Hopt_GetAccessCost(const UniformSet* list, const IntVector* order, const BitSet* localized)
{
    const int32_t n = order->Count;
    IntVector* inv = Hopt_InverseOrder(order);
    // m is the level that the order puts innermost.
    const int32_t m = n > 0 ? Hopt_VectorAt(inv, n) : 0;
    LocalLevels own(n);
    if (!localized) {
        if (m >= 1)
            BitSet_Add(own.set(), (uint32_t)m);
        // A short innermost loop is finished quickly, so the level placed just outside it is taken
        // as localized too.
        if (n > 1 && list && short_constant_loop(Hopt_GetNestLoopAtLevel(list->nest, m)))
            BitSet_Add(own.set(), (uint32_t)Hopt_VectorAt(inv, n - 1));
        localized = own.set();
    }
    auto* cost = static_cast<AccessCost*>(AllocMemZero(DflowMemSectionForFunction, (int32_t)sizeof(AccessCost)));
    cost->stride = Hopt_NewVector(n);
    for (const UniformSet* s = list; s; s = s->next) {
        const double a = Hopt_CountGroupLeaders(s, localized, true, false, m);
        const double b = Hopt_CountGroupLeaders(s, localized, false, false, m);
        const double c = Hopt_CountGroupLeaders(s, localized, false, true, m);
        const double e = Hopt_SetIterations(s, localized, true, m);
        const double f = Hopt_SetIterations(s, localized, false, m);
        const double g = Hopt_SpatialFactor(s, localized);
        // The a groups pay in full, while the further b - a leaders share cache lines and pay only
        // 1/g. With a = 1, b = 3, g = 8 and e = 1 the set adds 2/8 + 1 = 1.25.
        cost->memory += ((b - a) / g + a) / e;
        cost->cache += c / f;
        for (int32_t p = 1; p <= n; ++p) {
            // Strides are stored from the innermost position outwards, the order in which the
            // tie-break compares them.
            const int32_t level = Hopt_VectorAt(inv, n + 1 - p);
            if (level >= 1 && level <= s->levels)
                Hopt_VectorAt(cost->stride, p) += Hopt_SetStrideOfLevel(s, level);
        }
    }
    // Records how far out the first moved level lies, and stays 0 for the unchanged order. With
    // three levels, (1, 3, 2) gives 2 and (2, 1, 3) gives 3.
    for (int32_t p = 1; p <= n && !cost->displacement; ++p)
        if (Hopt_VectorAt(order, p) != p)
            cost->displacement = n - p + 1;
    if (opt_hopt_dump_access_cost) {
        if (FILE* f = Hopt_GetDumpFile(0)) {
            Hopt_PrintVector(f, order);
            std::fprintf(f, "cache: %6g, memory: %6g,", cost->cache, cost->memory);
            std::fputs("\tstride: ", f);
            Hopt_PrintVector(f, cost->stride);
            std::fputs("\n", f);
        }
    }
    FreeMem(inv);
    return cost;
}

void Hopt_FreeAccessCost(AccessCost* cost)
{
    if (!cost)
        return;
    if (cost->stride)
        FreeMem(cost->stride);
    FreeMem(cost);
}

namespace {

bool cheaper(const AccessCost* a, const AccessCost* b, float tolerance)
{
    const float ta = opt_hopt_memory_cost_weight * (float)a->memory + (float)a->cache;
    const float tb = opt_hopt_memory_cost_weight * (float)b->memory + (float)b->cache;
    float t = tolerance;
    // The tolerance shrinks to a tenth of the smaller total, so that small costs are not all
    // treated as equal. Totals 30 and 32 tie under 2.5, while 10 and 12 do not, as the limit falls
    // to 1.
    if (0.1f * ta < t)
        t = 0.1f * ta;
    if (0.1f * tb < t)
        t = 0.1f * tb;
    if (std::fabs(ta - tb) > t)
        return ta < tb;
    const int32_t na = a->stride ? a->stride->Count : 0;
    const int32_t nb = b->stride ? b->stride->Count : 0;
    // Between tied costs the smaller stride at the innermost differing position wins.
    for (int32_t p = 1; p <= na && p <= nb; ++p) {
        const int32_t sa = Hopt_VectorAt(a->stride, p);
        const int32_t sb = Hopt_VectorAt(b->stride, p);
        if (sa != sb)
            return sa < sb;
    }
    // As the last resort, the order that leaves more of the outer loops in place is preferred.
    return a->displacement < b->displacement;
}

} // namespace

bool Hopt_IsCheaper(const AccessCost* a, const AccessCost* b) { return cheaper(a, b, 2.5f); }
// With a tolerance of 0, strides and displacement count only when the weighted totals are exactly
// equal.
bool Hopt_IsCheaperStrict(const AccessCost* a, const AccessCost* b) { return cheaper(a, b, 0.0f); }

// Accepts an element whose base is fixed in the loop and whose position moves with it. In the loop
// over i, a[i][k*k] qualifies if k does not change there, while a[5][2] fails because nothing
// moves.
bool Hopt_IsLoopIndexedArrayElement(const ILNode* expression, const Loop* loop)
{
    if (!expression || !loop || IL_Kind(expression) != IL_SUBSCRIPT_INDEX)
        return false;
    const ILNode* base = IL_Op(expression, 1);
    const ILNode* r = IL_Op(expression, 3);
    if (!base || !r || !RP(r) || !Hopt_IsLoopInvariantExp(base, loop))
        return false;
    const Object* o = RP(r)->Object;
    const ArrayDict* shape = o && o->Symbol ? o->Symbol->Array : nullptr;
    if (!shape || shape->NumOfDims < 1)
        return false;
    for (int32_t d = 0; d < shape->NumOfDims; ++d)
        if (shape->Dims[d].Flags)
            return false;
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(r);
    if (!known_vector(v))
        return false;
    const int32_t level = CflowNestLevelInScope(loop);
    bool along = false;
    for (int32_t d = 1; d <= v->Dimension; ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        // A non-linear subscript is tolerated only if it is invariant at this loop's level.
        if (!ENF_Is_Linear(e) && !ENF_Is_Invariant_In_Level(e, level))
            return false;
        along = along || ENF_Coeff_Of_Loop_Var(e, level) != 0;
    }
    return along;
}

/*
 * Inequality regions of one array in one loop: the region of a reference
 * from its subscript forms and the bounds of its loops, the elements
 * written and read in the loop nest, the elements surely written on every
 * path of an iteration or before a read, the reads exposed to earlier
 * iterations, and their cache per loop and Object.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/AFLOW/aflow_nest_walk.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/region_analysis2";

// The abort keeps the noreturn promise even if LogicalError comes back, so callers may use a
// looked-up column right after the check without another test.
[[noreturn]] void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

/* The region tables of a loop hang on its loop information; the loops
 * that have none share one set until the tables are freed. */
struct Loop_Tables {
    // Null marks a set that lives in Loose. Free_Region_Cache_Of_Loop reads it to choose between
    // deleting a heap object and erasing a map element.
    Loop_Info_Of_AFLOW* Info = nullptr;
    // Regions as build_reference_region made them, with the loop indices still in place. They
    // depend on the level of the loop under analysis, through varies_in_current_loop, so the same
    // reference may have another region in the tables of another loop.
    std::unordered_map<const ILNode*, ArrayRegion*> References;
    // Per Object a chain of entries told apart by Kind and Subkind; Cache_Region_Of_Loop appends
    // to it and Lookup_Cached_Region_Of_Loop searches it from the front.
    std::unordered_map<const Object*, Region_Cache_Entry*> Summaries;
};
// Registry of the heap-allocated sets. Free_Region_Tables acts only on a pointer it can erase from
// here, so a second call for the same holder does nothing.
std::unordered_set<Loop_Tables*> Holders;
// An unordered_map keeps its elements in place when it grows, so the pointer tables_of returns
// stays good until that element is erased or the map is cleared.
std::unordered_map<const Loop*, Loop_Tables> Loose;

// Without create the answer may be null and nothing is allocated; with it the result is a usable
// set, new if need be. A loop is looked up in Loose only as long as it has no loop information,
// and a null loop is a key there like any other.
Loop_Tables* tables_of(const Loop* loop, bool create)
{
    Loop_Info_Of_AFLOW* li = loop ? Loop_Info_Of(loop) : nullptr;
    if (!li) {
        auto t = Loose.find(loop);
        return t != Loose.end() ? &t->second : create ? &Loose[loop] : nullptr;
    }
    if (!li->Region_Info && create) {
        auto* t = new Loop_Tables;
        t->Info = li;
        // Region_Info and Holders must change together: the back link is how the set is found
        // again, the registry is how it is freed.
        li->Region_Info = t;
        Holders.insert(t);
    }
    return static_cast<Loop_Tables*>(li->Region_Info);
}

/* Frees the regions of a set of tables. */
void free_regions_of(Loop_Tables& t)
{
    for (auto& r : t.References)
        Free_Region_List(r.second);
    for (auto& s : t.Summaries)
        Free_Region_Cache_Entries(s.second);
    t.References.clear();
    t.Summaries.clear();
}

/* the pair under analysis and what its walk found */
struct Work {
    Loop* Loop_ = nullptr;
    Object* Object_ = nullptr;
    // Nest level of Loop_. Nonlinear terms filed under a deeper level count as varying within an
    // iteration.
    int32_t Level = 0;
    // In_Loop and Block_Writes belong to the present pair. Cached MOD and USE summaries alone do
    // not replace this, because the kill analysis needs the regions block by block.
    bool Computed = false;
    // Stays set once some region could not be worked out, until forget_pair; Compute_Loop_Regions
    // then returns 0 even though summaries were cached.
    bool Failed = false;
    // Region of a reference within one iteration of Loop_, AR_UNKNOWN included, so users must test
    // for that value.
    std::unordered_map<const ILNode*, ArrayRegion*> In_Loop;
    // Union of the known writes of a block. Writes with an unknown region are left out, which
    // makes the set smaller, as a set of sure writes needs.
    std::unordered_map<const BBlock*, ArrayRegion*> Block_Writes;
    // What is surely written from the start of an iteration to the end of the block. Loop heads
    // are not entered, since their answer depends on how the walk reached them.
    std::unordered_map<const BBlock*, ArrayRegion*> Kill_Memo;
    // A stack filled by Collect_Use_References_Of_Object and emptied from the back by
    // Pop_Use_Reference.
    std::vector<ILNode*> Uses;
} W;

// Drops what the walk found but leaves Loop_, Object_ and Level to the callers. The pending uses
// go too, so a recomputation in the middle of popping them ends that loop early.
void forget_pair()
{
    W.Computed = W.Failed = false;
    W.In_Loop.clear();
    W.Block_Writes.clear();
    W.Kill_Memo.clear();
    W.Uses.clear();
}

// Thrown by fit and by the triplet code when a coefficient leaves its range. The catching function
// gives up the region it was building and answers unknown instead of keeping a wrapped number.
struct Overflow {};
int32_t fit(int64_t v)
{
    // Both extreme values are refused as well, so the accepted range is INT32_MIN + 1 to INT32_MAX
    // - 1 and a result can be negated without overflow. Callers compute in 64 bits and narrow only
    // here.
    if (v > INT32_MAX - 1 || v < INT32_MIN + 1)
        throw Overflow {};
    return (int32_t)v;
}

using aflow_nest::accepted;
using aflow_nest::for_each_block_of_nest;
using aflow_nest::for_each_loop_of_nest;
using aflow_nest::refblock_of;

/* --- the region of a reference ------------------------------------------------------------ */
/* Terms that may change inside the current loop are not free variables of
 * an iteration. */
bool varies_in_current_loop(const ENF* e)
{
    const ENF_Nonlinear_Part* p = e->Nonlinear_Part;
    // No nonlinear part means nothing can vary; an unknown part has to be taken as varying.
    if (!p || p == ENF_Nonlinear_Part_Unknown)
        return p == ENF_Nonlinear_Part_Unknown;
    // Entry is indexed from Low_Level. With W.Level 1, a term at level 2 makes the form vary,
    // while one at level 1 keeps its value through an iteration and can stand as an invariant
    // variable.
    for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
        if (const ENF_Term_List* t = p->Entry[l - p->Low_Level]) {
            if (t == ENF_Term_List_Unknown)
                return true;
            for (int32_t k = 0; k < t->Count; ++k)
                if (t->Entry[k].Coefficient && l > W.Level)
                    return true;
        }
    return false;
}

bool usable_bound(const Loop_Bound_Exp* b, int32_t condition)
{
    if (!b || b == Loop_Bound_Exp_Unknown || condition == CONDITION_UNKNOWN)
        return false;
    // Rows of a region hold together, so i >= max(a, b) can be written as i >= a and i >= b, but i
    // >= min(a, b) would need an "or". The same goes for an upper bound that is a maximum.
    if (condition == INDEX_IS_GE_THAN ? b->Bound_OP_Kind == MIN_ENF : b->Bound_OP_Kind == MAX_ENF)
        return false;
    /* a bound over a value that changes between iterations of the current
     * loop would tie earlier iterations to the current value */
    for (int32_t k = 0; k < b->Count; ++k)
        if (!b->Entry[k].Enf || b->Entry[k].Enf == ENF_Unknown || b->Entry[k].Divisor < 1 ||
            varies_in_current_loop(b->Entry[k].Enf))
            return false;
    return true;
}

// Returns 0 when the step is not a known constant, and callers test for exactly that value.
int64_t known_step(const Loop* l)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    if (!li || !LI_Is(li, LI_Increment_Is_Const) || !li->Increment || li->Increment == ENF_Unknown ||
        !ENF_Is_Constant(li->Increment))
        return 0;
    return li->Increment->Constant;
}

/* A single lower bound with divisor 1 is the first value of the index. */
bool has_step_variable(const Loop* l)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    const int64_t s = known_step(l);
    // Steps of 1 and -1 need no step variable because the bounds already describe every index
    // value. For others the first value must be one exact linear form, as
    // Add_Loop_Bound_Constraints writes i = first + step * k from it.
    return li && (s > 1 || s < -1) && usable_bound(li->Lower_Bound, li->Lower_Bound_Condition) &&
           li->Lower_Bound->Bound_OP_Kind == SINGLE_ENF && li->Lower_Bound->Entry[0].Divisor == 1;
}

/* The variables collected for a reference's table, one cell each in the
 * order of their slots; the cells go when the builder does. */
struct Table_Builder : Region_Variable_List {
    // Loops that own an RV_LOOP slot, in order of discovery, including those reached only through
    // the bounds of another loop. Add_Reference_Constraints adds the bounds of each of them.
    std::vector<const Loop*> Loops;
    // Set once a form could not be read and not reset; the whole table is then refused, since a
    // missing column would make the rows wrong.
    bool Unusable = false;

    // Slots count from 1, so 0 from find means absent. Column 0 of a constraint holds the constant
    // term.
    int32_t add(int32_t kind, intptr_t value)
    {
        if (int32_t k = find(kind, value))
            return k;
        return append(kind, value);
    }
    /* Every collected variable copied into its slot of the piece. */
    void fill(ArrayRegion* x) const
    {
        // The piece gets its own copies because the builder's cells disappear with it. The piece
        // must have been created with at least Count variables.
        for (const Region_Variable_Link* c = Head; c; c = c->Next) {
            x->Vars[c->Index] = New_Variable();
            *x->Vars[c->Index] = *c->Variable;
        }
    }
    // Gathers the variables a form names and then those of the bounds of its loops. For A(j) with
    // j running from 1 to i, the subscript names only j, but the upper bound brings in i and then
    // the bounds of i.
    void collect(const ENF* e, int32_t depth)
    {
        // The depth limit cuts off chains of bounds longer than a nest can have; a missing or
        // unknown form ends in the same refusal.
        if (depth > AFLOW_MAX_LEVEL || !e || e == ENF_Unknown) {
            Unusable = true;
            return;
        }
        if (const ENF_Linear_Part* p = e->Linear_Part)
            for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
                const ENF_Linear_Entry& x = p->Entry[l - p->Low_Level];
                if (!x.Coefficient || !x.Loop)
                    continue;
                // A loop with a slot already had its bounds collected. Skipping it avoids repeated
                // work and ends the recursion when bounds refer back to a loop already seen.
                if (find(RV_LOOP, reinterpret_cast<intptr_t>(x.Loop)))
                    continue;
                add(RV_LOOP, reinterpret_cast<intptr_t>(x.Loop));
                Loops.push_back(x.Loop);
                // The step variable has the same Value as the index, so only the kind tells the
                // two slots apart.
                if (has_step_variable(x.Loop))
                    add(RV_LOOP_STEP, reinterpret_cast<intptr_t>(x.Loop));
                const Loop_Info_Of_AFLOW* li = Loop_Info_Of(x.Loop);
                if (!li)
                    continue;
                for (int32_t which = 0; which < 2; ++which) {
                    const Loop_Bound_Exp* b = which ? li->Upper_Bound : li->Lower_Bound;
                    if (usable_bound(b, which ? li->Upper_Bound_Condition : li->Lower_Bound_Condition))
                        for (int32_t k = 0; k < b->Count; ++k)
                            collect(b->Entry[k].Enf, depth + 1);
                }
            }
        if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
            for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
                if (const ENF_Term_List* t = p->Entry[l - p->Low_Level])
                    for (int32_t k = 0; t != ENF_Term_List_Unknown && k < t->Count; ++k)
                        if (t->Entry[k].Coefficient && t->Entry[k].Term)
                            add(RV_INVARIANT, reinterpret_cast<intptr_t>(t->Entry[k].Term));
    }
};

/* Adds s * e to the row (columns numbered as the builder's slots). */
void Add_SNF_To_Omega_Row(const Table_Builder& tb, Region_Constraint* row, int64_t s, const ENF* e)
{
    // With s = -1 and e = 2i + 3, a row that already has 1 in the column of R1 becomes R1 - 2i -
    // 3. Variables must have been collected before, and fit may throw with the row only partly
    // filled.
    row->Coef[0] = fit(row->Coef[0] + s * e->Constant);
    if (const ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l) {
            const ENF_Linear_Entry& x = p->Entry[l - p->Low_Level];
            if (!x.Coefficient || !x.Loop)
                continue;
            const int32_t col = tb.find(RV_LOOP, reinterpret_cast<intptr_t>(x.Loop));
            // A column of 0 would silently add the coefficient to the constant term, so a variable
            // missing from the table stops the run.
            if (!col)
                fail(__LINE__, "指定番号の変数がない");
            row->Coef[col] = fit(row->Coef[col] + s * x.Coefficient);
        }
    if (const ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
            if (const ENF_Term_List* t = p->Entry[l - p->Low_Level])
                for (int32_t k = 0; t != ENF_Term_List_Unknown && k < t->Count; ++k)
                    if (t->Entry[k].Coefficient && t->Entry[k].Term) {
                        const int32_t col = tb.find(RV_INVARIANT, reinterpret_cast<intptr_t>(t->Entry[k].Term));
                        if (!col)
                            fail(__LINE__, "指定番号の変数がない");
                        row->Coef[col] = fit(row->Coef[col] + s * t->Entry[k].Coefficient);
                    }
}

/* Slots 1..D are the dimensions, then the loops, loop steps and invariant
 * terms the subscripts and their loops' bounds name; false when some form
 * cannot be read. */
bool Make_Variable_Table_Of_SNF(const SNF_Vector* v, Table_Builder& tb)
{
    const int32_t dims = SNF_Vector_Dimension(v);
    // The dimensions have to be added before anything is collected, because later code uses the
    // dimension number d directly as a column number.
    for (int32_t d = 1; d <= dims; ++d)
        tb.add(RV_DIMENSION, d);
    for (int32_t d = 1; d <= dims; ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        // One unreadable or varying subscript refuses the whole reference; no region is built from
        // the remaining dimensions alone.
        if (!e || e == ENF_Unknown || varies_in_current_loop(e))
            return false;
        tb.collect(e, 0);
    }
    return !tb.Unusable && tb.Count <= OMEGA_MAX_VARS;
}

/* The bounds of loop l on its index as inequalities, and its stride; the
 * piece is approximate when a bound is missing (more iterations are
 * assumed than there are). */
void Add_Loop_Bound_Constraints(const Loop* l, const Table_Builder& tb, ArrayRegion* x)
{
    const int32_t n = x->Nvars;
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(l);
    const int32_t i = tb.find(RV_LOOP, reinterpret_cast<intptr_t>(l));
    if (!i)
        fail(__LINE__, "変数番号がみつからない");
    bool bounded[2] = { false, false };
    // The first round takes the lower bound, the second the upper. The sense of the inequality
    // comes from the condition stored with the bound, not from which of the two it is, so either
    // may produce a >= or a <= row.
    for (int32_t which = 0; li && which < 2; ++which) {
        const Loop_Bound_Exp* b = which ? li->Upper_Bound : li->Lower_Bound;
        const int32_t condition = which ? li->Upper_Bound_Condition : li->Lower_Bound_Condition;
        if (!usable_bound(b, condition))
            continue;
        bounded[which] = true;
        const bool ge = condition == INDEX_IS_GE_THAN;
        // A bound with several entries is a maximum of lower or a minimum of upper limits here, as
        // usable_bound let it pass, so each entry becomes a row of its own.
        for (int32_t k = 0; k < b->Count; ++k) {
            /* c*i >= t or c*i <= t */
            Region_Constraint* row = New_Constraint(n);
            // Inequality rows mean "row >= 0", and the divisor is multiplied over to the index. An
            // upper bound (n + 1) / 2 gives -2i + n + 1 >= 0; for n = 8 that is 2i <= 9, hence i
            // <= 4.
            row->Coef[i] = ge ? b->Entry[k].Divisor : -b->Entry[k].Divisor;
            Add_SNF_To_Omega_Row(tb, row, ge ? -1 : 1, b->Entry[k].Enf);
            Add_Region_Constraint(x, false, row);
        }
    }
    if (!bounded[0] || !bounded[1])
        x->Approximate = 1;
    // The slot exists only when has_step_variable held while collecting, so the loop information,
    // the known step and the single lower bound used below are present. With first value 1 and
    // step 3 the index is held to 1, 4, 7 and so on.
    if (const int32_t k = tb.find(RV_LOOP_STEP, reinterpret_cast<intptr_t>(l))) {
        /* i = first + step * k, k >= 0 */
        Region_Constraint* row = New_Constraint(n);
        row->Coef[i] = 1;
        row->Coef[k] = fit(-known_step(l));
        Add_SNF_To_Omega_Row(tb, row, -1, li->Lower_Bound->Entry[0].Enf);
        Add_Region_Constraint(x, true, row);
        // Without k >= 0 the equality would also admit index values before the first one when no
        // bound row excludes them.
        Region_Constraint* sign = New_Constraint(n);
        sign->Coef[k] = 1;
        Add_Region_Constraint(x, false, sign);
    }
}

/* Two dimensions driven by the same loop move together: the projection
 * that hides the loop's index would otherwise have to rediscover that from
 * the bounds, and loses it when the bounds are unknown. */
void Add_Shared_Loop_Constraints(ArrayRegion* x, const SNF_Vector* v, const Table_Builder& tb)
{
    for (int32_t d1 = 1; d1 <= x->Ndims; ++d1)
        for (int32_t d2 = d1 + 1; d2 <= x->Ndims; ++d2) {
            const ENF* e1 = SNF_Vector_Element(v, d1);
            const ENF* e2 = SNF_Vector_Element(v, d2);
            const ENF_Linear_Part* p1 = e1->Linear_Part;
            // A subscript without a linear part is driven by no index and can share none.
            if (!p1 || !e2->Linear_Part)
                continue;
            for (int32_t l = p1->Low_Level; l <= p1->High_Level; ++l) {
                const ENF_Linear_Entry& a = p1->Entry[l - p1->Low_Level];
                if (!a.Coefficient || !a.Loop)
                    continue;
                const ENF_Linear_Part* p2 = e2->Linear_Part;
                // The level must occur in both subscripts; Entry may only be read between
                // Low_Level and High_Level.
                if (l < p2->Low_Level || l > p2->High_Level)
                    continue;
                const ENF_Linear_Entry& b = p2->Entry[l - p2->Low_Level];
                if (!b.Coefficient || b.Loop != a.Loop)
                    continue;
                const int32_t c = tb.find(RV_LOOP, reinterpret_cast<intptr_t>(a.Loop));
                if (!c)
                    fail(__LINE__, "消去する制御変数が見つからない");
                Region_Constraint* r1 = New_Constraint(x->Nvars);
                // For A(i, 2i + 1) the rows are R1 - i = 0 and R2 - 2i - 1 = 0. Cancelling i
                // leaves -2 R1 + R2 - 1 = 0, that is R2 = 2 R1 + 1, which holds whatever the
                // bounds of i are.
                r1->Coef[d1] = 1;
                Add_SNF_To_Omega_Row(tb, r1, -1, e1);
                Region_Constraint* r2 = New_Constraint(x->Nvars);
                r2->Coef[d2] = 1;
                Add_SNF_To_Omega_Row(tb, r2, -1, e2);
                /* b*r1 - a*r2 has no index column left */
                const int64_t m1 = r2->Coef[c], m2 = r1->Coef[c];
                // Dividing both factors by their greatest common divisor keeps the combined
                // coefficients small, so fewer references fail in fit. Neither factor is zero,
                // since both subscripts name the index.
                const int32_t g = Gcd((int32_t)(m1 < 0 ? -m1 : m1), (int32_t)(m2 < 0 ? -m2 : m2));
                try {
                    // The factors were read beforehand because r1 is overwritten in place, its
                    // index column included. Column 0 takes part, so the constants are combined
                    // too; other loops the subscripts name stay in the row.
                    for (int32_t k = 0; k <= x->Nvars; ++k)
                        r1->Coef[k] = fit((m1 / g) * r1->Coef[k] - (m2 / g) * r2->Coef[k]);
                } catch (const Overflow&) {
                    // The two rows are not linked to the piece yet, so they are released here;
                    // build_reference_region frees the piece itself when the exception reaches it.
                    Free_Constraint(r1);
                    Free_Constraint(r2);
                    throw;
                }
                Free_Constraint(r2);
                Add_Region_Constraint(x, true, r1);
            }
        }
}

/* Rd = ENF_d for every dimension, then the bounds of every loop named. */
void Add_Reference_Constraints(ArrayRegion* x, const SNF_Vector* v, const Table_Builder& tb)
{
    // For A(2i + 1) dimension 1 gets the equality R1 - 2i - 1 = 0.
    for (int32_t d = 1; d <= x->Ndims; ++d) {
        Region_Constraint* row = New_Constraint(x->Nvars);
        row->Coef[d] = 1;
        Add_SNF_To_Omega_Row(tb, row, -1, SNF_Vector_Element(v, d));
        Add_Region_Constraint(x, true, row);
    }
    // Bounds are needed even for loops no subscript names directly, as they limit the indices that
    // the other bounds refer to.
    for (const Loop* l : tb.Loops)
        Add_Loop_Bound_Constraints(l, tb, x);
}

// Variables are collected first, because a piece has a fixed number of columns; then the piece is
// filled and normalised into a list of its own. The result is unknown when a form cannot be read,
// the table is too large or a coefficient overflows.
ArrayRegion* build_reference_region(ILNode* reference)
{
    const SNF_Vector* v = static_cast<const SNF_Vector*>(RP(reference)->SNF_Vector);
    // Here W.Failed is left as it is; Collect_MOD_USE_Regions_Of_Loop sets it when it meets the
    // unknown region.
    if (!v || v == SNF_Vector_Unknown)
        return AR_UNKNOWN;
    const int32_t dims = SNF_Vector_Dimension(v);
    if (dims < 1 || dims > OMEGA_MAX_VARS) {
        W.Failed = true;
        return AR_UNKNOWN;
    }
    Table_Builder tb;
    if (!Make_Variable_Table_Of_SNF(v, tb)) {
        W.Failed = true;
        return AR_UNKNOWN;
    }
    ArrayRegion* x = New_Region(tb.Count);
    x->Ndims = dims;
    tb.fill(x);
    try {
        Add_Reference_Constraints(x, v, tb);
        Add_Shared_Loop_Constraints(x, v, tb);
    } catch (const Overflow&) {
        Free_Region(x);
        W.Failed = true;
        return AR_UNKNOWN;
    }
    ArrayRegion* r = Normalize_Region_List(x);
    if (r == AR_UNKNOWN)
        W.Failed = true;
    // The normalised list does not use the raw piece, which is released whether or not normalising
    // succeeded.
    Free_Region(x);
    return r;
}

/* The reference's region with the columns the predicate names made
 * existential. */
template <typename P> ArrayRegion* project(const ArrayRegion* r, P hide)
{
    // A sentinel comes back unchanged and null counts as empty; otherwise the caller receives a
    // new list and the argument is untouched. Code that frees the argument afterwards has to allow
    // for the result being the same pointer.
    if (AR_Is_Sentinel(r))
        return const_cast<ArrayRegion*>(r ? r : AR_EMPTY);
    ArrayRegion* result = AR_EMPTY;
    for (const ArrayRegion* x = r; x; x = x->Next) {
        Omega_Problem* p = Region_To_Omega_Problem(x, true);
        if (!p) {
            Free_Region_List(result);
            return AR_UNKNOWN;
        }
        // The scan starts over after each unprotected column, so it does not depend on
        // Unprotect_Column leaving the column order and the protected count as they were.
        for (bool again = true; again;) {
            again = false;
            for (int32_t col = p->num_protected_col; col >= 1 && !again; --col) {
                const int32_t v = p->Col_To_Var[col];
                if (v > 0 && v <= x->Nvars && hide(x->Vars[v])) {
                    Unprotect_Column(p, col);
                    again = true;
                }
            }
        }
        int32_t solved = 0;
        Simplify_Problem(p, &solved);
        // One approximate answer turns the whole list into unknown, because the result is also
        // used for elements that are surely written, where an inexact set could claim too much.
        if (Omega_Answer_Is_Approximate()) {
            Free_Omega_Problem(p);
            Free_Region_List(result);
            return AR_UNKNOWN;
        }
        // A piece without a solution has no elements and is dropped; if that happens to all pieces
        // the result stays AR_EMPTY.
        if (solved) {
            ArrayRegion* y = Omega_Problem_To_Region_Like(p, x);
            // AR_EMPTY is a marker and not a list node, so the first piece replaces it instead of
            // being appended.
            result = result == AR_EMPTY ? y : Append_Region_List(result, y);
        }
        Free_Omega_Problem(p);
    }
    return result;
}

int32_t level_of_variable(const Region_Variable* v)
{
    // The value -1 keeps dimensions, invariants and auxiliary variables out of the level
    // comparisons that choose what to hide. A step variable takes the level of its loop, so it is
    // hidden together with the index.
    if (v->Kind != RV_LOOP && v->Kind != RV_LOOP_STEP)
        return -1;
    return CflowNestLevelInScope(reinterpret_cast<const Loop*>(v->Value));
}

/* --- kill ------------------------------------------------------------------------------------ */
/* What the block surely writes before the reference (the whole block
 * without one): a write whose region is not known kills nothing. */
ArrayRegion* Get_KILL_Region_Before_Reference(const ILNode* use, const BBlock* b)
{
    RefBlock* rb = refblock_of(b, W.Object_);
    // Answering empty only makes the kill smaller: too little is taken as surely written, not too
    // much.
    if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
        return AR_EMPTY;
    ArrayRegion* kill = AR_EMPTY;
    // The walk relies on the reference list following execution order: what stands after the use
    // in the chain is not counted as written before it.
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (r == use)
            break;
        if (!RP_IsDef(RP(r)) || !accepted(r))
            continue;
        auto it = W.In_Loop.find(r);
        if (it == W.In_Loop.end() || it->second == AR_UNKNOWN)
            continue;
        // The running union is given up to the call, while the region from In_Loop has to survive,
        // since later unions read it again.
        kill = Union_Regions_And_Free(kill, it->second, 1, 0);
    }
    return kill;
}

bool is_loop_head(const BBlock* b)
{
    // The second test catches a block that heads its loop without having the loop-head kind.
    return b->Kind == BB_LOOP_HEAD || (b->Ext && b->Ext->BelongingLoop && b->Ext->BelongingLoop->LoopHeader == b);
}

// The kill at the end of a block is its own writes united with what all predecessors agree on. The
// walk goes backwards to the header of the analysed loop, and visited holds the blocks on the
// current path, which decides how the head of an inner loop is passed.
ArrayRegion* Get_KILL_Region_At_Block(const BBlock* b, const ILNode* use, std::unordered_set<const BBlock*>& visited)
{
    auto memo = W.Kill_Memo.find(b);
    if (memo != W.Kill_Memo.end())
        return memo->second;
    const bool was_visited = !visited.insert(b).second;
    ArrayRegion* own;
    // Only the block of the reference itself is cut at the use; the recursion passes null, so
    // earlier blocks count with all their recorded writes.
    if (use)
        own = Get_KILL_Region_Before_Reference(use, b);
    else {
        auto w = W.Block_Writes.find(b);
        own = w == W.Block_Writes.end() ? AR_EMPTY : w->second;
    }
    ArrayRegion* result;
    /* the header starts every iteration: nothing before it belongs to it */
    if (b == W.Loop_->LoopHeader)
        result = own;
    else {
        std::vector<const BBlock*> preds;
        const bool head = is_loop_head(b);
        // The first arrival at an inner head comes from after that loop and goes round through the
        // sources of the back edges, which takes in the body. The body leads to the head a second
        // time, and then only predecessors with a smaller DFN_No are followed, so the walk leaves
        // the loop instead of circling.
        if (head && !was_visited) {
            for (EdgeListNode* e = b->Ext->BelongingLoop->BackEdgeList; e; e = e->next)
                preds.push_back(e->second);
        } else
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                if (!head || (e->BBlock_->Ext && e->BBlock_->Ext->DFN_No < b->Ext->DFN_No))
                    preds.push_back(e->BBlock_);
        // Null means no predecessor was looked at yet, which differs from AR_EMPTY. If one branch
        // surely writes 1 to 10 and the other 1 to 5, only 1 to 5 is written on either path; once
        // the intersection is empty further branches cannot add to it.
        ArrayRegion* in = nullptr;
        for (const BBlock* p : preds) {
            ArrayRegion* k = Get_KILL_Region_At_Block(p, nullptr, visited);
            in = in ? Intersect_Regions(in, k) : k;
            if (in == AR_EMPTY)
                break;
        }
        result = Union_Regions(own, in ? in : AR_EMPTY);
        // A head has two answers, one by way of the body and one by way of the entry, so storing
        // either would give the other visit a wrong result.
        if (!head)
            W.Kill_Memo[b] = result;
    }
    // The mark is removed on the way out so that a sibling path starts afresh. A head that was
    // marked earlier keeps its mark, which belongs to the caller that set it.
    if (!(was_visited && is_loop_head(b)))
        visited.erase(b);
    return result;
}

ArrayRegion* Get_KILL_Region_Of_Loop()
{
    // Blocks where an iteration can end: those of this loop that branch back to the header, and
    // those that leave to an exit block. An element counts as surely written only if it is written
    // by the time any of them is reached.
    std::vector<const BBlock*> ends;
    const BBlock* h = W.Loop_->LoopHeader;
    if (!h)
        return AR_EMPTY;
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (e->BBlock_->Ext && e->BBlock_->Ext->BelongingLoop == W.Loop_)
            ends.push_back(e->BBlock_);
    for (BBlockListNode* x = W.Loop_->LoopExitList; x; x = x->next)
        for (BBlockEdge* e = x->block ? x->block->HeadPredList : nullptr; e; e = e->Next)
            if (e->BBlock_ != h && e->BBlock_->Ext && e->BBlock_->Ext->BelongingLoop == W.Loop_)
                ends.push_back(e->BBlock_);
    // The ends are intersected, so an early exit before a write removes that write from the
    // result. Null stands for "no end seen yet".
    ArrayRegion* kill = nullptr;
    for (const BBlock* p : ends) {
        // Every end starts with no block marked; the results of ordinary blocks are still shared
        // between the ends through W.Kill_Memo.
        std::unordered_set<const BBlock*> visited;
        ArrayRegion* k = Get_KILL_Region_At_Block(p, nullptr, visited);
        kill = kill ? Intersect_Regions(kill, k) : k;
        if (kill == AR_EMPTY)
            break;
    }
    // A loop for which no end was found has nothing that can be called surely written.
    return kill ? kill : AR_EMPTY;
}

bool dump_on() { return opt_aflow_dump_region_analysis != 0 && Aflow_Dump_On(); }
} // namespace

// Null means not cached, whereas AR_EMPTY and AR_UNKNOWN are answers that were stored. The first
// entry of the kind and subkind wins, and no tables are created by asking.
ArrayRegion* Lookup_Cached_Region_Of_Loop(const Loop* loop, const Object* object, int32_t kind, int32_t subkind)
{
    const Loop_Tables* t = tables_of(loop, false);
    if (!t)
        return nullptr;
    auto s = t->Summaries.find(object);
    if (s == t->Summaries.end())
        return nullptr;
    for (const Region_Cache_Entry* e = s->second; e; e = e->Next)
        if (e->Kind == kind && e->Subkind == subkind)
            return e->Region;
    return nullptr;
}

// The entry goes to the end of the chain and belongs to the tables from then on. If the same kind
// and subkind is already there, lookups go on returning the older entry; storing again does not
// replace it.
void Cache_Region_Of_Loop(const Loop* loop, const Object* object, Region_Cache_Entry* entry)
{
    entry->Prev = entry->Next = nullptr;
    Region_Cache_Entry*& chain = tables_of(loop, true)->Summaries[object];
    if (!chain) {
        chain = entry;
        return;
    }
    Region_Cache_Entry* last = chain;
    while (last->Next)
        last = last->Next;
    last->Next = entry;
    entry->Prev = last;
}

namespace {
// The region passes to the tables with the entry, so the caller must not free it afterwards.
void cache_summary(const Loop* loop, const Object* object, int32_t kind, int32_t subkind, ArrayRegion* r)
{
    Region_Cache_Entry* e = New_Region_Cache_Entry();
    e->Kind = kind;
    e->Subkind = subkind;
    e->Region = r;
    Cache_Region_Of_Loop(loop, object, e);
}
} // namespace

/* --- the pair under analysis --------------------------------------------------------------- */
void Set_Region_Loop(Loop* loop, Object* object)
{
    // The walk results hold for one pair only and are dropped when either half changes. Setting
    // the same pair again keeps them, which lets several queries share one walk.
    if (loop != W.Loop_ || object != W.Object_)
        forget_pair();
    W.Loop_ = loop;
    W.Object_ = object;
    W.Level = loop ? CflowNestLevelInScope(loop) : 0;
}

void Free_Region_Tables(void* holder)
{
    auto* t = static_cast<Loop_Tables*>(holder);
    // The registry is consulted before the holder is dereferenced, so a null, foreign or already
    // freed pointer is ignored.
    if (!t || !Holders.erase(t))
        return;
    /* the regions go with their section when it is gone already */
    if (ArrayRegion_Mem)
        free_regions_of(*t);
    // The link is cleared before the delete, otherwise tables_of would hand out the freed set for
    // this loop.
    t->Info->Region_Info = nullptr;
    delete t;
}

// Removes the tables but does not release the regions one by one. The loop information must still
// exist, since its back link is cleared here, and the pair is reset so that the next query starts
// a new walk.
void Free_All_Region_Tables(void)
{
    for (Loop_Tables* t : Holders) {
        t->Info->Region_Info = nullptr;
        delete t;
    }
    Holders.clear();
    Loose.clear();
    forget_pair();
    W.Loop_ = nullptr;
    W.Object_ = nullptr;
}

void Free_Region_Cache_Of_Loop(Loop* loop)
{
    // An explicit stack visits the loop and all loops nested in it, as changing one loop makes the
    // summaries of its inner loops out of date too.
    std::vector<Loop*> loops { loop };
    while (!loops.empty()) {
        Loop* l = loops.back();
        loops.pop_back();
        if (Loop_Tables* t = tables_of(l, false)) {
            if (t->Info)
                Free_Region_Tables(t);
            else {
                // An element of the map is not heap-allocated by itself, so its regions are freed
                // first and erase destroys the set.
                free_regions_of(*t);
                Loose.erase(l);
            }
        }
        for (Loop* c = l ? l->FirstChildLoop : nullptr; c; c = c->NextLoop)
            loops.push_back(c);
    }
    forget_pair();
    // With no current loop, the next Set_Region_Loop for a real loop counts as a new pair.
    W.Loop_ = nullptr;
}

ArrayRegion* Get_ArrayRegion_Of_Reference(ILNode* reference)
{
    // The regions are kept for W.Loop_, so Set_Region_Loop must have chosen the loop before this
    // is called; a call for a different loop would build against the wrong level.
    Loop_Tables& t = *tables_of(W.Loop_, true);
    auto it = t.References.find(reference);
    if (it != t.References.end())
        return it->second;
    ArrayRegion* r = build_reference_region(reference);
    // Unknown is remembered like any other answer, so a reference that failed is not built again.
    // A later hit therefore does not set W.Failed, and callers look at the region itself.
    t.References[reference] = r;
    if (dump_on()) {
        Print_Ref_Brief(reference);
        std::fputs("\t ArrayRegion ", out());
        Print_Region_List(out(), r);
    }
    return r;
}

// Hides the indices of loops deeper than the given one, leaving the elements of a single
// iteration. For A(i, j) with j from 1 to 10 inside loop i this gives R1 = i and 1 <= R2 <= 10.
ArrayRegion* Region_Of_Reference_In_Loop(Loop* loop, ILNode* reference)
{
    const int32_t level = CflowNestLevelInScope(loop);
    return project(Get_ArrayRegion_Of_Reference(reference),
                   [level](const Region_Variable* v) { return level_of_variable(v) > level; });
}

// Hides the index of the loop itself as well, leaving the elements of its whole run: with i from 1
// to n, A(i, j) gives 1 <= R1 <= n in place of R1 = i.
ArrayRegion* Region_Of_Reference_Over_Loop(Loop* loop, ILNode* reference)
{
    const int32_t level = CflowNestLevelInScope(loop);
    return project(Get_ArrayRegion_Of_Reference(reference),
                   [level](const Region_Variable* v) { return level_of_variable(v) >= level; });
}

struct MOD_USE_Sums {
    Object* Object_ = nullptr;
    ArrayRegion* Mod = AR_EMPTY;
    ArrayRegion* Use = AR_EMPTY;
    // Some reference may touch elements that no region describes. The sums are then worthless as
    // bounds, and Compute_Loop_Regions replaces both by unknown.
    bool Opaque = false;
    // Blocks already counted, since a block can be listed by more than one loop of the nest.
    std::unordered_set<const BBlock*> Seen;
};

/* The references of the current object in l's own blocks, seen from the
 * loop being analysed, added to the running MOD and USE. */
void Collect_MOD_USE_Regions_Of_Loop(Loop* l, Loop* current, MOD_USE_Sums& sums)
{
    // Besides the two sums this leaves the region per reference in W.In_Loop and the sure writes
    // per block in W.Block_Writes, which the kill analysis reads later.
    for (BBlockListNode* node = l->BBlockList; node; node = node->next) {
        BBlock* b = node->block;
        /* a block listed by an enclosing loop was counted there */
        if (!b || !sums.Seen.insert(b).second)
            continue;
        RefBlock* rb = refblock_of(b, sums.Object_);
        ArrayRegion* writes = AR_EMPTY;
        /* references left out of the table are not seen */
        if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
            sums.Opaque = true;
        else if (rb)
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                /* a reference through an alias, a call or a taken address
                 * may touch any element */
                if (!accepted(r) || (!RP_IsUse(RP(r)) && !RP_IsDef(RP(r)))) {
                    sums.Opaque = true;
                    // Such a reference gets no entry in In_Loop, which is why the kill code skips
                    // writes it cannot find there.
                    continue;
                }
                ArrayRegion* region = Region_Of_Reference_In_Loop(current, r);
                if (region == AR_UNKNOWN)
                    W.Failed = true;
                // Stored before the unions, which leave this region alone: it may go into USE, MOD
                // and the block's writes in turn.
                W.In_Loop[r] = region;
                if (RP_IsUse(RP(r)))
                    sums.Use = Union_Regions_And_Free(sums.Use, region, 1, 0);
                if (RP_IsDef(RP(r))) {
                    sums.Mod = Union_Regions_And_Free(sums.Mod, region, 1, 0);
                    // An unknown write still counts in MOD, which must cover whatever may be
                    // written, but not in the block's writes, which claim only what is certain.
                    if (region != AR_UNKNOWN)
                        writes = Union_Regions_And_Free(writes, region, 1, 0);
                }
            }
        W.Block_Writes[b] = writes;
    }
}

// Returns nonzero only if both regions are known and no reference failed. On success and on
// failure of the walk alike, MOD and USE are cached and W describes the pair; only missing loop
// information returns before that.
int Compute_Loop_Regions(Loop* loop, Object* object)
{
    if (!Loop_Info_Of(loop)) {
        // Sets kept in Loose could no longer be found once their loop has information, so the
        // tables are emptied before the information is built.
        Free_All_Region_Tables();
        Set_Up_Loop_Info_Of_Nest(loop);
        if (Loop_Info_Of(loop))
            Create_SNF_Vectors_Of_Loop(loop, loop);
    }
    Set_Region_Loop(loop, object);
    ArrayRegion* mod = Lookup_Cached_Region_Of_Loop(loop, object, REGION_MOD, 0);
    ArrayRegion* use = Lookup_Cached_Region_Of_Loop(loop, object, REGION_USE, 0);
    // The cached pair is enough only while the walk results are present as well; otherwise the
    // walk is repeated to restore them for the kill analysis.
    if (mod && use && W.Computed)
        return mod != AR_UNKNOWN && use != AR_UNKNOWN && !W.Failed;
    // Follows the first child at each depth. Without information the references have no usable
    // forms, and returning here caches nothing, which summary turns into unknown.
    for (const Loop* l = loop; l; l = l->FirstChildLoop)
        if (!Loop_Info_Of(l))
            return 0;
    forget_pair();
    MOD_USE_Sums sums;
    sums.Object_ = object;
    for_each_loop_of_nest(loop, [&](Loop* l) { Collect_MOD_USE_Regions_Of_Loop(l, loop, sums); });
    mod = sums.Mod;
    use = sums.Use;
    const bool opaque = sums.Opaque;
    // The partial sums are discarded, as the unseen reference may touch elements outside them.
    if (opaque) {
        W.Failed = true;
        mod = use = AR_UNKNOWN;
    }
    // Set even after a failure, so the same pair is not walked again just to fail the same way.
    W.Computed = true;
    cache_summary(loop, object, REGION_MOD, 0, mod);
    cache_summary(loop, object, REGION_USE, 0, use);
    return !W.Failed;
}

namespace {
ArrayRegion* summary(Loop* loop, Object* object, int32_t kind)
{
    ArrayRegion* r = Lookup_Cached_Region_Of_Loop(loop, object, kind, 0);
    // A cached region is returned directly only if W still holds the walk of this very pair,
    // because callers such as Get_KILL_Region rely on that walk after the call.
    if (r && (loop == W.Loop_ && object == W.Object_ && W.Computed))
        return r;
    Compute_Loop_Regions(loop, object);
    r = Lookup_Cached_Region_Of_Loop(loop, object, kind, 0);
    // Nothing is cached when the loop information was missing, and the caller then has to assume
    // anything.
    return r ? r : AR_UNKNOWN;
}
} // namespace

ArrayRegion* Get_MOD_Region(Loop* loop, Object* object) { return summary(loop, object, REGION_MOD); }
ArrayRegion* Get_USE_Region(Loop* loop, Object* object) { return summary(loop, object, REGION_USE); }

ArrayRegion* Get_KILL_Region(Loop* loop, Object* object)
{
    // Called for its effect: it makes this pair the current one and fills the writes per block
    // that the kill needs.
    summary(loop, object, REGION_MOD);
    if (ArrayRegion* r = Lookup_Cached_Region_Of_Loop(loop, object, REGION_KILL, 0))
        return r;
    // Without a walk no write is certain. The empty answer is not cached, so a later call can
    // still do better.
    if (!W.Computed)
        return AR_EMPTY;
    W.Kill_Memo.clear();
    ArrayRegion* k = Get_KILL_Region_Of_Loop();
    cache_summary(loop, object, REGION_KILL, 0, k);
    return k;
}

// The elements an iteration reads less those it surely writes: reading 1 to 10 and surely writing
// 1 to 6 leaves 7 to 10. An entry stored through Cache_EUSE_Region is found first and returned
// instead.
ArrayRegion* Get_EUSE_Region(Loop* loop, Object* object)
{
    if (ArrayRegion* r = Lookup_Cached_Region_Of_Loop(loop, object, REGION_EUSE, 0))
        return r;
    // The order in which the two arguments are evaluated does not matter, as each call sets up the
    // pair for itself.
    ArrayRegion* r = Subtract_Regions(Get_USE_Region(loop, object), Get_KILL_Region(loop, object));
    cache_summary(loop, object, REGION_EUSE, 0, r);
    return r;
}

/* The region of the iteration one step before (at_least: of every
 * earlier iteration) of the current loop. The index is substituted in
 * every constraint, equalities included: moving only the constants of the
 * index's inequalities by the step is the same set only when the index
 * appears with coefficient 1 and in no equality, and a subscript such as
 * 2*i or an index fixed by an equality would come out wrong. */
ArrayRegion* Shift_Region_By_Step(const ArrayRegion* r, bool at_least)
{
    if (AR_Is_Sentinel(r))
        return const_cast<ArrayRegion*>(r ? r : AR_EMPTY);
    // The step is that of W.Loop_, so the region must belong to the loop currently set. An unknown
    // step gives an unknown result, since no distance can be substituted.
    const int64_t s = known_step(W.Loop_);
    if (!s)
        return AR_UNKNOWN;
    ArrayRegion* result = AR_EMPTY;
    try {
        for (const ArrayRegion* x = r; x; x = x->Next) {
            Region_Variable key { RV_LOOP, reinterpret_cast<intptr_t>(W.Loop_), 0 };
            const int32_t i = Find_Region_Variable(&key, x->Vars, x->Nvars);
            ArrayRegion* y;
            // A piece that does not name the index is the same in every iteration, so a copy is
            // already the shifted piece.
            if (!i)
                y = Copy_Region(x);
            else if (!at_least) {
                y = Copy_Region(x);
                // Replacing i by i - s changes c * i + c0 into c * i + c0 - s * c, so only the
                // constant moves. R1 - 2i = 0 with step 1 becomes R1 - 2i + 2 = 0, that is R1 =
                // 2(i - 1).
                for (Region_Constraint* lists : { y->EQ, y->GE })
                    for (Region_Constraint* c = lists; c; c = c->Next)
                        c->Coef[0] = fit(c->Coef[0] - s * c->Coef[i]);
            } else {
                // Here i is replaced by i - s * a with a new variable a >= 1, which needs one more
                // column. R1 - i = 0 with step 1 becomes R1 - i + a = 0, so R1 is any value of i
                // before the current one.
                const int32_t n = x->Nvars + 1;
                if (n > OMEGA_MAX_VARS) {
                    Free_Region_List(result);
                    return AR_UNKNOWN;
                }
                y = New_Region(n);
                y->Ndims = x->Ndims;
                y->Approximate = x->Approximate;
                for (int32_t k = 1; k < n; ++k) {
                    y->Vars[k] = New_Variable();
                    *y->Vars[k] = *x->Vars[k];
                }
                y->Vars[n] = New_Variable();
                y->Vars[n]->Kind = RV_ALPHA;
                // A number of its own keeps this count of iterations apart from auxiliary
                // variables of other pieces when regions are combined later.
                y->Vars[n]->Value = New_Alpha_Number();
                // The loop's bounds are among these rows and are rewritten too: i >= 1 turns into
                // i - a >= 1, which stops the earlier iterations at the first one.
                for (int32_t kind = 0; kind < 2; ++kind)
                    for (const Region_Constraint* c = kind ? x->GE : x->EQ; c; c = c->Next) {
                        Region_Constraint* z = New_Constraint(n);
                        for (int32_t k = 0; k < n; ++k)
                            z->Coef[k] = c->Coef[k];
                        z->Coef[n] = fit(-s * c->Coef[i]);
                        Add_Region_Constraint(y, kind == 0, z);
                    }
                // The row a - 1 >= 0 excludes the current iteration, which a = 0 would bring back
                // in.
                Region_Constraint* t = New_Constraint(n);
                t->Coef[0] = -1;
                t->Coef[n] = 1;
                Add_Region_Constraint(y, false, t);
            }
            result = result == AR_EMPTY ? y : Append_Region_List(result, y);
        }
    } catch (const Overflow&) {
        Free_Region_List(result);
        return AR_UNKNOWN;
    }
    return result;
}

ArrayRegion* Get_Shifted_MOD_Region(Loop* loop, Object* object)
{
    // Asking for MOD first also makes the loop current, and Shift_Region_By_Step takes the step
    // from there. The shifted region is cached as MOD with subkind 2, next to the plain one with
    // subkind 0.
    ArrayRegion* mod = Get_MOD_Region(loop, object);
    if (ArrayRegion* r = Lookup_Cached_Region_Of_Loop(loop, object, REGION_MOD, 2))
        return r;
    ArrayRegion* r = Shift_Region_By_Step(mod);
    cache_summary(loop, object, REGION_MOD, 2, r);
    return r;
}

/* The elements that the iterations before the current one write. */
ArrayRegion* Get_Earlier_MOD_Region(Loop* loop, Object* object)
{
    // Not cached: each call builds the region again, with fresh auxiliary variables.
    return Shift_Region_By_Step(Get_MOD_Region(loop, object), true);
}

// Gives the region to the tables. It takes effect only if no exposed-use region was cached for the
// pair before, since the first entry is the one looked up.
void Cache_EUSE_Region(ArrayRegion* region, Loop* loop, Object* object)
{
    cache_summary(loop, object, REGION_EUSE, 0, region);
}

// The elements surely written between the start of an iteration and this use. It borrows the
// ordinary backward walk, with the block of the use cut off at the use, and puts the block's full
// writes back afterwards.
ArrayRegion* Kill_Region_Before_Use(Loop* loop, ILNode* use)
{
    Object* object = RP(use)->Object;
    summary(loop, object, REGION_MOD);
    BBlock* b = IL_GetBBlockOfNode(use);
    if (!W.Computed || !b || !b->Ext || !W.Loop_->LoopHeader)
        return AR_EMPTY;
    std::unordered_set<const BBlock*> visited;
    visited.insert(b);
    // The use already lies inside these loops, so their heads are marked as passed. The walk then
    // leaves them by the entry edges; going round the body would count writes that come after the
    // use.
    for (Loop* l = b->Ext->BelongingLoop; l && l->LoopNumber != 0; l = l->ParentLoop)
        visited.insert(l->LoopHeader);
    ArrayRegion* own = Get_KILL_Region_Before_Reference(use, b);
    // A remembered result for the block would cover the writes after the use too and be returned
    // at once.
    W.Kill_Memo.erase(b);
    auto saved = W.Block_Writes.find(b);
    ArrayRegion* saved_writes = saved == W.Block_Writes.end() ? nullptr : saved->second;
    // Should the walk come to the block again without the use, it finds the shortened writes as
    // well.
    W.Block_Writes[b] = own;
    ArrayRegion* result = Get_KILL_Region_At_Block(b, use, visited);
    if (saved_writes)
        W.Block_Writes[b] = saved_writes;
    else
        W.Block_Writes.erase(b);
    /* the memo of the block stood for the reference, not the block */
    W.Kill_Memo.clear();
    return result;
}

// Fills the stack for Pop_Use_Reference. Computing regions for another pair, or for this one
// without a finished walk, empties the stack again, so the regions should be computed before
// collecting.
void Collect_Use_References_Of_Object(Loop* loop, Object* object)
{
    W.Uses.clear();
    for_each_block_of_nest(loop, [&](BBlock* b) {
        RefBlock* rb = refblock_of(b, object);
        if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
            return;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (accepted(r) && RP_IsUse(RP(r)))
                W.Uses.push_back(r);
    });
}

// Hands out the uses last collected first; null tells the caller that none are left.
ILNode* Pop_Use_Reference(void)
{
    if (W.Uses.empty())
        return nullptr;
    ILNode* r = W.Uses.back();
    W.Uses.pop_back();
    return r;
}

/* --- triplet arrays ---------------------------------------------------------------------- */
namespace {
// Raised when a dimension or an index cannot be written as lower, upper and stride; the two public
// conversions catch it and answer unknown.
struct Not_A_Triplet {};

/* The bound that the constraint gives column d (its coefficient there 1
 * or -1) as IL; Not_A_Triplet when a variable of the rest has no IL
 * form. */
ILNode* bound_of(const ArrayRegion* p, const Region_Constraint* c, int32_t d)
{
    // Works on a copy with column d cleared, as the constraint may serve as lower and upper bound
    // at once. The cleared coefficient is passed on because its sign says how to solve for R_d.
    Region_Constraint* rest = Copy_Constraint(c, 1);
    const int32_t coef = rest->Coef[d];
    rest->Coef[d] = 0;
    ILNode* e = Make_Bound_Expr_Of_Region_Constraint(rest, p->Vars, p->Nvars, coef);
    Free_Constraint(rest);
    if (!e)
        throw Not_A_Triplet {};
    return e;
}

/* The constraint names no index of a loop at or inside the level but for
 * column d. */
bool invariant_at(const ArrayRegion* p, const Region_Constraint* c, int32_t d, int32_t level)
{
    // An index of an enclosing loop further out is accepted, since it keeps its value while the
    // loop at the level runs.
    for (int32_t k = 1; k <= c->N; ++k)
        if (k != d && c->Coef[k] && p->Vars[k]->Kind == RV_LOOP &&
            CflowNestLevelInScope(reinterpret_cast<const Loop*>(p->Vars[k]->Value)) >= level)
            return false;
    return true;
}
} // namespace

// Solves coef * x + c for x. The caller has already cleared the column of x. Returns a new tree
// the caller owns, or null when a variable has no IL form.
ILNode* Make_Bound_Expr_Of_Region_Constraint(const Region_Constraint* c, Region_Variable* const* vars, int32_t nvars,
                                             int32_t coef)
{
    if (coef != 1 && coef != -1)
        fail(__LINE__, "ILに変換できないリージョン制約");
    // For x - 3 >= 0 the coefficient is 1 and the rest -3, so the bound is -1 * -3 = 3; for -x + n
    // >= 0 the coefficient is -1 and the rest is taken as it stands, n.
    const int32_t m = -coef;
    const int32_t n = c->N < nvars ? c->N : nvars;
    // INT32_MIN has no positive counterpart, so multiplying it by -1 below would overflow.
    for (int32_t k = 0; k <= n; ++k)
        if (c->Coef[k] == INT32_MIN)
            return nullptr;
    ILNode* sum = c->Coef[0] ? Make_Const_Node(m * c->Coef[0]) : nullptr;
    for (int32_t k = 1; k <= n; ++k) {
        if (!c->Coef[k])
            continue;
        const Region_Variable* v = vars[k];
        ILNode* t = nullptr;
        /* a step count is not the control variable it steps (i = lower +
         * step * k), and a scalar of the program has no reference point
         * here: neither has a leaf */
        if (v->Kind == RV_LOOP)
            t = Make_Node_Of_ENF(ENF_Of_Loop_Index(reinterpret_cast<Loop*>(v->Value)));
        else if (v->Kind == RV_INVARIANT)
            t = IL_CopyTree(reinterpret_cast<const Invariant_Term*>(v->Value)->Tree);
        if (!t) {
            if (sum)
                IL_FreeTree(sum);
            return nullptr;
        }
        const int32_t a = m * c->Coef[k];
        if (a != 1)
            t = Make_Binary_Node(IL_MUL, Make_Const_Node(a), t);
        sum = sum ? Make_Binary_Node(IL_ADD, t, sum) : t;
    }
    // When nothing is left over, the bound is the constant 0 and not a missing one, which null
    // would mean.
    return sum ? sum : Make_Const_Node(0);
}

namespace {
bool only_column(const ArrayRegion* p, const Region_Constraint* c, int32_t d)
{
    // Looks only at the other dimensions; whether column d itself occurs is for the caller to
    // test.
    for (int32_t k = 1; k <= p->Ndims; ++k)
        if (k != d && c->Coef[k])
            return false;
    return true;
}

/* The equalities of coordinates rid of auxiliary variables that an
 * equality without coordinates defines (R1 = 2a + 1 and i = 2a + 1 give
 * R1 = i). */
void eliminate_auxiliaries(ArrayRegion* p)
{
    // First pass. In the example the quotient is -2 / -2 = 1, so subtracting the second equality
    // once removes a and leaves R1 - i = 0.
    for (Region_Constraint* e = p->EQ; e; e = e->Next) {
        bool coordinate = false;
        for (int32_t k = 1; k <= p->Ndims; ++k)
            coordinate = coordinate || e->Coef[k];
        if (!coordinate)
            continue;
        for (int32_t k = p->Ndims + 1; k <= e->N; ++k) {
            if (!e->Coef[k] || p->Vars[k]->Kind != RV_ALPHA)
                continue;
            for (const Region_Constraint* f = p->EQ; f && e->Coef[k]; f = f->Next) {
                // Only an exact multiple can be cancelled with integer coefficients; otherwise the
                // auxiliary variable stays.
                if (f == e || !f->Coef[k] || e->Coef[k] % f->Coef[k])
                    continue;
                // An equality that names a coordinate is not used for this, as it would bring
                // another dimension into the row.
                bool free_of_coordinates = true;
                for (int32_t j = 1; j <= p->Ndims; ++j)
                    free_of_coordinates = free_of_coordinates && !f->Coef[j];
                if (!free_of_coordinates)
                    continue;
                if (f->Coef[k] == -1 && e->Coef[k] == INT32_MIN)
                    throw Overflow {};
                if (!Add_Constraint_Multiple(e, f, -(e->Coef[k] / f->Coef[k])))
                    throw Overflow {};
            }
        }
    }
    /* a coordinate that one equality fixes alone is replaced by its value
     * in the other constraints (R1 = i and R1 = R2 give R2 = i); one on a
     * lattice (R1 = 2a + 1) keeps its bounds, which say where the lattice
     * starts and ends */
    for (Region_Constraint* e = p->EQ; e; e = e->Next) {
        // Second pass: d and count find an equality with exactly one coordinate, and lattice tells
        // whether an auxiliary variable is left in it.
        int32_t d = 0, count = 0;
        bool lattice = false;
        for (int32_t k = 1; k <= e->N; ++k)
            if (e->Coef[k] && k <= p->Ndims) {
                d = k;
                ++count;
            } else if (e->Coef[k])
                lattice = lattice || p->Vars[k]->Kind == RV_ALPHA;
        if (count != 1 || lattice || (e->Coef[d] != 1 && e->Coef[d] != -1))
            continue;
        for (Region_Constraint* lists : { p->EQ, p->GE })
            for (Region_Constraint* c = lists; c; c = c->Next) {
                if (c == e || !c->Coef[d])
                    continue;
                // The coefficient e has in column d is 1 or -1, so its square is 1 and column d of
                // c cancels. With e: -R1 + i = 0 and c: R1 - R2 = 0 the factor is 1, giving i - R2
                // = 0.
                if (c->Coef[d] == INT32_MIN || !Add_Constraint_Multiple(c, e, -(c->Coef[d] * e->Coef[d])))
                    throw Overflow {};
            }
    }
}

/* The stride of column d when the equality is R_d = s * alpha + r alone
 * (s > 1, the alpha named by no other constraint of the piece) and the
 * constant lower bound lies on that lattice; 0 otherwise. */
int32_t aligned_stride(const ArrayRegion* p, const Region_Constraint* e, int32_t d, const Region_Constraint* lower)
{
    // For R1 - 2a - 1 = 0 the stride is 2 and the residue 1. A lower bound R1 >= 1 lies on the
    // lattice and gives 2; R1 >= 2 does not and gives 0. The lower constraint must have
    // coefficient 1 in column d.
    int32_t alpha = 0;
    for (int32_t k = 1; k <= e->N; ++k) {
        if (k == d || !e->Coef[k])
            continue;
        // A second auxiliary variable, an index or an invariant would make the starting point
        // unknown here, so only one alpha may accompany the coordinate.
        if (alpha || p->Vars[k]->Kind != RV_ALPHA)
            return 0;
        alpha = k;
    }
    if (!alpha || (e->Coef[d] != 1 && e->Coef[d] != -1) || e->Coef[alpha] == INT32_MIN)
        return 0;
    // Any other constraint on alpha could remove lattice points from the range, and the plain
    // stride would then claim too many elements.
    for (const Region_Constraint* lists : { p->EQ, p->GE })
        for (const Region_Constraint* c = lists; c; c = c->Next)
            if (c != e && c->Coef[alpha])
                return 0;
    // Alignment can be checked only against a constant first value.
    for (int32_t k = 1; k <= lower->N; ++k)
        if (k != d && lower->Coef[k])
            return 0;
    const int64_t s = e->Coef[alpha] < 0 ? -(int64_t)e->Coef[alpha] : e->Coef[alpha];
    /* c_d R + c_a alpha + c0 = 0 with c_d = +-1: R = -c_d c0 modulo s */
    const int64_t residue = -(int64_t)e->Coef[d] * e->Coef[0];
    const int64_t first = -(int64_t)lower->Coef[0];
    // Adding s before the second remainder is needed because C++ remainders take the sign of the
    // dividend.
    return s > 1 && ((first - residue) % s + s) % s == 0 ? (int32_t)s : 0;
}

ILNode* triplet_of_dimension(const ArrayRegion* p, int32_t d, int32_t level)
{
    const Region_Constraint *lower = nullptr, *upper = nullptr;
    const Region_Constraint* strided = nullptr;
    bool point = false;
    for (const Region_Constraint* c = p->EQ; c; c = c->Next) {
        if (!c->Coef[d])
            continue;
        // Only one equality may concern the dimension, and it must neither tie it to another
        // dimension nor scale it; the triplets of the dimensions are independent of each other.
        if (!only_column(p, c, d) || (c->Coef[d] != 1 && c->Coef[d] != -1) || point || strided)
            throw Not_A_Triplet {};
        bool alpha = false;
        for (int32_t k = 1; k <= c->N; ++k)
            alpha = alpha || (k != d && c->Coef[k] && p->Vars[k]->Kind == RV_ALPHA);
        if (alpha)
            strided = c;
        else {
            // Without an auxiliary variable the equality fixes a single element, so it serves as
            // both bounds and the inequalities of the dimension are not read.
            lower = upper = c;
            point = true;
        }
    }
    for (const Region_Constraint* c = p->GE; c && !point; c = c->Next) {
        if (!c->Coef[d])
            continue;
        if (!only_column(p, c, d) || (c->Coef[d] != 1 && c->Coef[d] != -1))
            throw Not_A_Triplet {};
        /* one bound on each side: a second would be a maximum or minimum */
        const Region_Constraint*& side = c->Coef[d] == 1 ? lower : upper;
        if (side)
            throw Not_A_Triplet {};
        side = c;
    }
    // A range open at one end has no triplet.
    if (!lower || !upper)
        throw Not_A_Triplet {};
    /* a stride whose lattice the bounds do not start on is no triplet */
    const int32_t stride = strided ? aligned_stride(p, strided, d, lower) : 1;
    if (!stride)
        throw Not_A_Triplet {};
    ILNode* low = bound_of(p, lower, d);
    ILNode* high = nullptr;
    try {
        // The lower tree has no owner yet, so it must be released if the upper bound cannot be
        // built.
        high = bound_of(p, upper, d);
    } catch (const Not_A_Triplet&) {
        IL_FreeTree(low);
        throw;
    }
    ILNode* n = IL_NewNode(IL_TRIPLET);
    // The third operand is 0 instead of the stride when a bound names the index of a loop at or
    // inside the level, which marks a triplet that changes while that loop runs.
    ILNode* ops[] = { low, high,
                      Make_Const_Node(invariant_at(p, lower, d, level) && invariant_at(p, upper, d, level) ? stride : 0) };
    for (int32_t k = 0; k < 3; ++k) {
        IL_SetOp(n, k + 1, ops[k]);
        IL_SetParent(ops[k], n);
    }
    return n;
}
/* A constraint without a coordinate is a condition on the indices and
 * invariants under which the piece holds its elements at all.  Such a
 * condition is harmless in a region of elements surely touched only when
 * it follows from the piece's triplets being non-empty: when it is the sum
 * of one dimension's lower and upper bound (upper - lower >= 0) with no
 * smaller constant. */
bool conditions_follow_from_bounds(const ArrayRegion* p)
{
    auto free_of_coordinates = [p](const Region_Constraint* c) {
        for (int32_t k = 1; k <= p->Ndims; ++k)
            if (c->Coef[k])
                return false;
        return true;
    };
    // An equality among indices and invariants alone is a condition that no triplet expresses, and
    // non-empty ranges do not imply it.
    for (const Region_Constraint* c = p->EQ; c; c = c->Next)
        if (free_of_coordinates(c))
            return false;
    for (const Region_Constraint* g = p->GE; g; g = g->Next) {
        if (!free_of_coordinates(g))
            continue;
        bool follows = false;
        for (int32_t d = 1; d <= p->Ndims && !follows; ++d) {
            const Region_Constraint *lower = nullptr, *upper = nullptr;
            for (const Region_Constraint* c = p->GE; c; c = c->Next)
                if (c->Coef[d] && only_column(p, c, d))
                    (c->Coef[d] == 1 ? lower : upper) = c;
            // Adding the two rows removes the coordinate only when its coefficients are exactly 1
            // and -1.
            if (!lower || !upper || lower->Coef[d] != 1 || upper->Coef[d] != -1)
                continue;
            // With R1 >= i and R1 <= n the sum of the rows is n - i >= 0. A condition n - i >= 0
            // follows from it, but n - i - 1 >= 0 has the smaller constant -1 and does not.
            follows = (int64_t)g->Coef[0] >= (int64_t)lower->Coef[0] + upper->Coef[0];
            // The constant may be larger than in the sum, but the other coefficients must agree
            // exactly, or the condition speaks about something else.
            for (int32_t k = p->Ndims + 1; k <= g->N && follows; ++k)
                follows = (int64_t)g->Coef[k] == (int64_t)lower->Coef[k] + upper->Coef[k];
        }
        if (!follows)
            return false;
    }
    return true;
}
} // namespace

// Three outcomes: an array with one triplet per dimension, unknown when the piece has no such
// form, and null when must is set and the piece holds only under a condition. Null means the piece
// is to be left out, not that the conversion failed.
Triplet_Array* Region_To_Dimension_Triplets(const ArrayRegion* p, int32_t level, bool must)
{
    /* a piece that may be larger than what is touched says too much */
    if (AR_Is_Sentinel(p) || p->Approximate || p->Ndims < 1)
        return Triplet_Array_Unknown;
    // The elimination rewrites rows in place, so it is done on a copy and the caller's region
    // keeps its constraints.
    ArrayRegion* x = Copy_Region(p);
    Triplet_Array* a = nullptr;
    try {
        eliminate_auxiliaries(x);
        /* a piece that holds its elements only under a condition of its
         * own is not surely touched */
        if (must && !conditions_follow_from_bounds(x)) {
            Free_Region(x);
            return nullptr;
        }
        // Zeroed memory leaves unfilled slots null and Next unset, so an array abandoned halfway
        // can be released and a finished one can be linked directly.
        a = static_cast<Triplet_Array*>(
            AllocMemZero(DEP_Vector_Mem, (int32_t)(sizeof(Triplet_Array) + sizeof(ILNode*) * (size_t)p->Ndims)));
        a->Count = p->Ndims;
        for (int32_t d = 1; d <= p->Ndims; ++d)
            a->Slot[d - 1] = triplet_of_dimension(x, d, level);
    } catch (const Overflow&) {
        Free_Triplet_Arrays(a);
        a = Triplet_Array_Unknown;
    } catch (const Not_A_Triplet&) {
        Free_Triplet_Arrays(a);
        a = Triplet_Array_Unknown;
    }
    Free_Region(x);
    return a;
}

// A piece without triplet form makes the whole answer unknown, since leaving it out silently would
// lose touched elements. Pieces reported as null are left out on purpose, which can only shrink a
// set of sure elements.
Triplet_Array* Region_List_To_Triplet_Arrays(const ArrayRegion* list, int32_t level, bool must)
{
    if (!list || list == AR_EMPTY)
        return Triplet_Array_Empty;
    if (list == AR_UNKNOWN)
        return Triplet_Array_Unknown;
    /* a step count or an auxiliary variable tied to an index says no more
     * than the index does within the iteration */
    const ArrayRegion* plain =
        project(list, [](const Region_Variable* v) { return v->Kind == RV_LOOP_STEP || v->Kind == RV_ALPHA; });
    if (plain == AR_UNKNOWN)
        return Triplet_Array_Unknown;
    if (plain == AR_EMPTY)
        return Triplet_Array_Empty;
    Triplet_Array* head = nullptr;
    Triplet_Array* tail = nullptr;
    for (const ArrayRegion* p = plain; p; p = p->Next) {
        Triplet_Array* a = Region_To_Dimension_Triplets(p, level, must);
        if (a == Triplet_Array_Unknown) {
            Free_Triplet_Arrays(head);
            return Triplet_Array_Unknown;
        }
        if (!a)
            continue;
        if (tail)
            tail->Next = a;
        else
            head = a;
        tail = a;
    }
    // The list can be empty although the region is not, namely when every piece held only under a
    // condition.
    return head ? head : Triplet_Array_Empty;
}

/* --- the iterations of a reference inside a region ------------------------------------- */
Region_Triplet Region_Triplet_Empty_Record {}, Region_Triplet_Unknown_Record {};

namespace {
Region_Triplet* new_region_triplet(int32_t count)
{
    // The record already contains one entry, so a count of 3 needs room for two more and counts of
    // 0 and 1 need none.
    const size_t bytes = sizeof(Region_Triplet) + sizeof(Region_Triplet_Entry) * (size_t)(count > 1 ? count - 1 : 0);
    auto* t = static_cast<Region_Triplet*>(AllocMemZero(ArrayRegion_Mem, (int32_t)bytes));
    t->Count = count;
    return t;
}

} // namespace

void Free_Loop_Triplets(Region_Triplet* list)
{
    if (list == Region_Triplet_Empty || list == Region_Triplet_Unknown)
        return;
    while (list) {
        Region_Triplet* next = list->Next;
        // The record owns its trees. A null entry was not filled in or was moved to another record
        // by Region_Triplets_Of_Dimension.
        for (int32_t k = 0; k < list->Count; ++k)
            if (list->Entry[k].Triplet)
                IL_FreeTree(list->Entry[k].Triplet);
        FreeMem(list);
        list = next;
    }
}

// Intersects the region with the reference's own elements and then hides the coordinates, so that
// only conditions on the loop indices remain. For A(i + 1) and the region 3 <= R1 <= 5 these are 2
// <= i <= 4.
Region_Triplet* Region_To_Triplets(const ArrayRegion* r, ILNode* reference)
{
    if (!r || r == AR_EMPTY)
        return Region_Triplet_Empty;
    const SNF_Vector* v = reference ? static_cast<const SNF_Vector*>(RP(reference)->SNF_Vector) : nullptr;
    if (r == AR_UNKNOWN || !v || v == SNF_Vector_Unknown)
        return Region_Triplet_Unknown;
    /* the reference's coordinates are its subscripts over its indices */
    const bool failed = W.Failed;
    // The region is built anew and not taken from the tables, because it is freed below. W.Failed
    // is restored afterwards so that a failure here does not spoil the result of the pair under
    // analysis.
    ArrayRegion* ref = build_reference_region(reference);
    W.Failed = failed;
    if (ref == AR_UNKNOWN)
        return Region_Triplet_Unknown;
    if (ref == AR_EMPTY)
        return Region_Triplet_Empty;
    ArrayRegion* met = Intersect_Regions(r, ref);
    Free_Region_List(ref);
    if (met == AR_UNKNOWN)
        return Region_Triplet_Unknown;
    ArrayRegion* indices = project(met, [](const Region_Variable* x) {
        return x->Kind == RV_LOOP_STEP || x->Kind == RV_ALPHA || x->Kind == RV_DIMENSION;
    });
    // project returns a sentinel unchanged, and in that case the two names stand for the same
    // thing.
    if (indices != met)
        Free_Region_List(met);
    if (indices == AR_UNKNOWN)
        return Region_Triplet_Unknown;
    Region_Triplet* head = nullptr;
    for (const ArrayRegion* p = indices == AR_EMPTY ? nullptr : indices; p; p = p->Next) {
        Omega_Problem* q = Region_To_Omega_Problem(p, false);
        Region_Triplet* t = q ? Omega_Problem_To_Loop_Triplets(q, p->Vars, p->Nvars) : Region_Triplet_Unknown;
        if (q)
            Free_Omega_Problem(q);
        // One piece that cannot be expressed makes the whole answer unknown, as its iterations
        // would otherwise be missing.
        if (t == Region_Triplet_Unknown) {
            Free_Loop_Triplets(head);
            head = Region_Triplet_Unknown;
            break;
        }
        /* a piece without indices still counts as one record */
        if (t == Region_Triplet_Empty)
            t = new_region_triplet(0);
        // Records are put in front, so they come out in the reverse order of the pieces.
        t->Next = head;
        head = t;
    }
    Free_Region_List(indices);
    return head ? head : Region_Triplet_Empty;
}

// Counterpart of Make_Bound_Expr_Of_Region_Constraint for a solver row: the same sign rule, but
// columns have to be translated to variables through Col_To_Var first. Null means that some column
// has no tree.
ILNode* Make_Bound_Expr_Of_Omega_Row(const Omega_Constraint* row, const Omega_Problem* p, Region_Variable* const* table,
                                     int32_t coef)
{
    if (coef != 1 && coef != -1)
        fail(__LINE__, "ILに変換できないリージョン制約");
    const int32_t m = -coef;
    for (int32_t k = 0; k <= p->num_col; ++k)
        if (row->Coef[k] == INT32_MIN)
            return nullptr;
    ILNode* sum = row->Coef[0] ? Make_Const_Node(m * row->Coef[0]) : nullptr;
    for (int32_t col = p->num_col; col >= 1; --col) {
        if (!row->Coef[col])
            continue;
        const int32_t v = p->Col_To_Var[col];
        /* only a loop-invariant term has a tree: a wildcard has none, and
         * the other variables are the indices being ranged */
        if (v < 1 || v > p->max_protected_var || table[v]->Kind != RV_INVARIANT) {
            if (sum)
                IL_FreeTree(sum);
            return nullptr;
        }
        ILNode* t = IL_CopyTree(reinterpret_cast<const Invariant_Term*>(table[v]->Value)->Tree);
        const int32_t a = m * row->Coef[col];
        if (a != 1)
            t = Make_Binary_Node(IL_MUL, Make_Const_Node(a), t);
        sum = sum ? Make_Binary_Node(IL_ADD, sum, t) : t;
    }
    return sum ? sum : Make_Const_Node(0);
}

namespace {
/* The bound a row gives column c (its coefficient there 1 or -1). */
ILNode* bound_of_row(const Omega_Constraint* row, const Omega_Problem* p, Region_Variable* const* table, int32_t c)
{
    // The row itself must keep its coefficient, because the caller reads its sign again to tell a
    // lower bound from an upper one.
    Omega_Constraint rest = *row;
    rest.Coef[c] = 0;
    ILNode* e = Make_Bound_Expr_Of_Omega_Row(&rest, p, table, row->Coef[c]);
    if (!e)
        throw Not_A_Triplet {};
    return e;
}

void drop_row(Omega_Problem* p, Omega_Constraint* c)
{
    Omega_Unlink_Constraint(p, c);
    Free_Omega_Constraint(c);
}
} // namespace

// Turns the constraints on the indices into one range per loop. Ranges that depend on another
// index, as in a triangular nest, cannot be written this way and give unknown; without any index
// variable the answer is empty.
Region_Triplet* Omega_Problem_To_Loop_Triplets(const Omega_Problem* p0, Region_Variable* const* table, int32_t n)
{
    int32_t count = 0;
    for (int32_t k = 1; k <= n; ++k)
        count += table[k]->Kind == RV_LOOP;
    if (!count)
        return Region_Triplet_Empty;
    // Rows are rewritten and dropped during the conversion, so it works on a copy and the caller's
    // problem stays whole.
    Omega_Problem* p = Copy_Omega_Problem(p0);
    const int32_t cols = p->num_col;
    // Null for columns that stand for no variable of the table, which the solver introduced
    // itself.
    auto variable_of = [&](int32_t col) -> const Region_Variable* {
        const int32_t v = p->Col_To_Var[col];
        return v >= 1 && v <= n ? table[v] : nullptr;
    };
    /* columns that no bound can name: the solver's own, auxiliary
     * variables and coordinates */
    auto wildcard = [&](int32_t col) {
        const Region_Variable* x = variable_of(col);
        return !x || x->Kind == RV_ALPHA || x->Kind == RV_DIMENSION;
    };
    auto index_column = [&](int32_t col) {
        const Region_Variable* x = variable_of(col);
        return x && x->Kind == RV_LOOP;
    };
    /* an equality of an index and a wildcard says the wildcard in terms of
     * the index in the inequalities that have the one but not the other */
    for (const Omega_Constraint* e = p->EQ; e; e = e->Next) {
        int32_t cw = 0, cl = 0;
        for (int32_t col = 1; col <= cols; ++col) {
            if (!e->Coef[col])
                continue;
            if (!cw && wildcard(col))
                cw = col;
            if (!cl && index_column(col))
                cl = col;
        }
        // With i - 2w = 0, a row w - 1 >= 0 becomes i >= 2. Left alone, the limit on w would be
        // lost, as no bound of i could be read from it.
        if (cw && cl)
            for (Omega_Constraint* g = p->GE; g; g = g->Next)
                if (g->Coef[cw] && !g->Coef[cl])
                    Eliminate_Column_By_Equality(g, e, cw, cols);
    }
    Region_Triplet* t = new_region_triplet(count);
    // Declared outside the try block so that the handler can release a bound built before the
    // exception.
    ILNode *lower = nullptr, *upper = nullptr;
    try {
        int32_t e_count = 0;
        /* the loops from the outermost inwards, one per nest level */
        for (int32_t last = 0;;) {
            // Picks the loop with the smallest level above the last one handled, whatever the
            // order of the table.
            int32_t next = 0, level = AFLOW_MAX_LEVEL;
            for (int32_t k = 1; k <= n; ++k)
                if (table[k]->Kind == RV_LOOP) {
                    const int32_t l = CflowNestLevelInScope(reinterpret_cast<const Loop*>(table[k]->Value));
                    if (l > last && l < level) {
                        level = l;
                        next = k;
                    }
                }
            if (!next)
                break;
            last = level;
            int32_t c = 0;
            for (int32_t col = 1; col <= cols && !c; ++col)
                if (p->Col_To_Var[col] == next)
                    c = col;
            if (!c)
                fail(__LINE__, "ループ制御変数の列番号が見つからない");
            int32_t stride = 0, residue = 0;
            bool exact = false, residue_known = false;
            for (Omega_Constraint* e = p->EQ; e;) {
                // The successor is saved first, because drop_row frees the current row.
                Omega_Constraint* following = e->Next;
                if (!e->Coef[c]) {
                    e = following;
                    continue;
                }
                // Sorts the other columns of the equality: auxiliary and step variables are
                // candidates for a stride, and the rest count as others, which make the residue
                // unknown.
                int32_t candidate = 0, candidates = 0, others = 0;
                for (int32_t col = 1; col <= cols; ++col) {
                    if (col == c || !e->Coef[col])
                        continue;
                    const Region_Variable* x = variable_of(col);
                    // An equality between two indices cannot be split into separate ranges.
                    if (index_column(col))
                        throw Not_A_Triplet {};
                    // The order of the test matters: x is null for the solver's own columns, and
                    // wildcard answers true for those before x is read.
                    if (wildcard(col) || x->Kind == RV_LOOP_STEP) {
                        candidate = e->Coef[col] < 0 ? -e->Coef[col] : e->Coef[col];
                        ++candidates;
                    } else
                        ++others;
                }
                if (candidates > 1 || (e->Coef[c] != 1 && e->Coef[c] != -1 && !candidates))
                    throw Not_A_Triplet {};
                if (!candidates) {
                    if (exact)
                        throw Not_A_Triplet {};
                    lower = bound_of_row(e, p, table, c);
                    // A second tree is needed because lower and upper become separate operands,
                    // each with its own parent link and its own release.
                    upper = IL_CopyTree(lower);
                    exact = true;
                } else {
                    if (stride || candidate == INT32_MIN)
                        throw Not_A_Triplet {};
                    stride = candidate;
                    /* a*i + b*w + r = 0 with a = +-1: i = -a*r modulo the stride */
                    if (!others && (e->Coef[c] == 1 || e->Coef[c] == -1)) {
                        // For i - 3w - 2 = 0 the stride is 3 and the residue 2. The doubled
                        // remainder brings a negative value into 0 to stride - 1.
                        residue = (int32_t)((((-(int64_t)e->Coef[c] * e->Coef[0]) % stride) + stride) % stride);
                        residue_known = true;
                    }
                }
                // The row is used up; a later loop must not find it again.
                drop_row(p, e);
                e = following;
            }
            if (!exact)
                for (Omega_Constraint* g = p->GE; g;) {
                    Omega_Constraint* following = g->Next;
                    if (!g->Coef[c]) {
                        g = following;
                        continue;
                    }
                    if (g->Coef[c] != 1 && g->Coef[c] != -1)
                        throw Not_A_Triplet {};
                    ILNode* x = bound_of_row(g, p, table, c);
                    ILNode*& side = g->Coef[c] == -1 ? upper : lower;
                    // Several bounds on one side are combined by maximum below and minimum above:
                    // i >= 1 and i >= n give the lower bound MAX(n, 1).
                    side = side ? Make_Binary_Node(g->Coef[c] == -1 ? IL_MIN : IL_MAX, x, side) : x;
                    drop_row(p, g);
                    g = following;
                }
            if (!lower || !upper)
                throw Not_A_Triplet {};
            /* a stride says which indices are taken only from a first index
             * on its lattice; otherwise every index of the range may be */
            int64_t first = 0;
            // With stride 3 and residue 2 a lower bound 5 is aligned and the stride is kept; with
            // 4 it is not, and stride 1 covers the range instead. Testing stride > 1 first also
            // avoids a remainder by zero.
            const bool aligned = stride > 1 && residue_known && Hopt_GetIntConstValue(lower, &first) &&
                                 ((first - residue) % stride + stride) % stride == 0;
            ILNode* n_ = IL_NewNode(IL_TRIPLET);
            ILNode* ops[] = { lower, upper, Make_Const_Node(aligned ? stride : 1) };
            for (int32_t j = 0; j < 3; ++j) {
                IL_SetOp(n_, j + 1, ops[j]);
                IL_SetParent(ops[j], n_);
            }
            // The node owns both trees now; clearing the names keeps the handler from freeing them
            // again and starts the next loop without bounds.
            lower = upper = nullptr;
            t->Entry[e_count].Loop_ = reinterpret_cast<Loop*>(table[next]->Value);
            t->Entry[e_count++].Triplet = n_;
        }
    } catch (const Not_A_Triplet&) {
        for (ILNode* x : { lower, upper })
            if (x)
                IL_FreeTree(x);
        Free_Loop_Triplets(t);
        t = Region_Triplet_Unknown;
    }
    Free_Omega_Problem(p);
    return t;
}

// The dimension is compared with the nest level of the loops, not with a subscript position. An
// empty list of iterations is answered with unknown, as is a level without any entry.
Region_Triplet* Region_Triplets_Of_Dimension(const ArrayRegion* r, ILNode* reference, int32_t dimension)
{
    Region_Triplet* all = Region_To_Triplets(r, reference);
    if (all == Region_Triplet_Empty || all == Region_Triplet_Unknown)
        return Region_Triplet_Unknown;
    Region_Triplet* found = nullptr;
    for (Region_Triplet* t = all; t; t = t->Next)
        for (int32_t k = 0; k < t->Count; ++k)
            if (t->Entry[k].Triplet && CflowNestLevelInScope(t->Entry[k].Loop_) == dimension) {
                Region_Triplet* n = new_region_triplet(1);
                n->Entry[0] = t->Entry[k];
                // The tree has moved to the new record; with the old entry cleared, freeing the
                // full list below leaves it alone.
                t->Entry[k].Triplet = nullptr;
                n->Next = found;
                found = n;
            }
    Free_Loop_Triplets(all);
    return found ? found : Region_Triplet_Unknown;
}

// An empty region is settled here, because Region_Triplets_Of_Dimension does not return empty.
Region_Triplet* Project_Region_On_Loop(const ArrayRegion* region, ILNode* reference, Loop* loop)
{
    if (!region || region == AR_EMPTY)
        return Region_Triplet_Empty;
    return Region_Triplets_Of_Dimension(region, reference, CflowNestLevelInScope(loop));
}

/* --- the interprocedural region form ------------------------------------------------------- */
IPA_Region IPA_Region_Empty_Record {}, IPA_Region_Unknown_Record {};

namespace {
/* The symbol that names a variable of a piece for the interprocedural
 * analysis, or null when it has none. */
IPA_Identifier identifier_of(const Region_Variable* v)
{
    const Object* o = nullptr;
    if (v->Kind == RV_LOOP) {
        // An index is known outside by the symbol of its control variable, provided the loop has
        // information.
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(reinterpret_cast<const Loop*>(v->Value));
        o = li ? li->Control_Variable : nullptr;
    } else if (v->Kind == RV_OBJECT)
        o = reinterpret_cast<const Object*>(v->Value);
    else if (v->Kind == RV_INVARIANT) {
        /* a term that is one variable */
        const auto* t = reinterpret_cast<const Invariant_Term*>(v->Value);
        // A compound term such as n + 1 has no single symbol and stays without a name.
        const ILNode* leaf = t ? t->Tree : nullptr;
        if (leaf && IL_Kind(leaf) == IL_ID)
            return IL_WordPtr<const DictSymbol>(leaf, IL_WORD_SYMBOL);
        if (leaf && IL_Kind(leaf) == IL_OPT_ID && RP(leaf))
            o = RP(leaf)->Object;
    }
    return o && o->Kind == OBJ_SCALAR ? o->Symbol : nullptr;
}

/* Variables that only say that some value exists: hiding them keeps the
 * elements as they are. */
bool existential(const Region_Variable* v) { return v->Kind == RV_ALPHA || v->Kind == RV_LOOP_STEP; }

// A dimension without a usable bound, a bound out of range or a variable without a name:
// ipa_box_of frees the box and answers unknown.
struct No_IPA_Form {};

/* s * (the constraint without its dimension columns): the bound it gives
 * the one dimension it names, whose coefficient in it is -s. */
IPA_Region_Bound ipa_bound_of(const ArrayRegion* q, const Region_Constraint* c, int32_t s)
{
    IPA_Region_Bound b {};
    // Widened first, since -1 times INT32_MIN does not fit 32 bits. For R1 - n - 2 >= 0 the factor
    // s is -1 and the bound becomes n + 2.
    const int64_t k0 = (int64_t)s * c->Coef[0];
    if (k0 < INT32_MIN || k0 > INT32_MAX)
        throw No_IPA_Form {};
    b.Constant = (int32_t)k0;
    // The terms are counted in a pass of their own to size the array; the second loop visits the
    // same columns and fills exactly that many.
    for (int32_t k = q->Ndims + 1; k <= c->N; ++k)
        b.Count += c->Coef[k] != 0;
    if (b.Count)
        b.Term = static_cast<IPA_Region_Term*>(
            AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(IPA_Region_Term) * (size_t)b.Count)));
    int32_t n = 0;
    for (int32_t k = q->Ndims + 1; k <= c->N; ++k) {
        if (!c->Coef[k])
            continue;
        const int64_t x = (int64_t)s * c->Coef[k];
        IPA_Identifier id = identifier_of(q->Vars[k]);
        if (!id || x < INT32_MIN || x > INT32_MAX) {
            // The array is not attached to the box yet, so nobody else could free it after the
            // throw.
            if (b.Term)
                FreeMem(b.Term);
            throw No_IPA_Form {};
        }
        b.Term[n++] = { id, (int32_t)x };
    }
    return b;
}

void free_ipa_bound(IPA_Region_Bound& b)
{
    if (b.Term)
        FreeMem(b.Term);
    // Reset to no terms, so freeing the same bound again has no effect.
    b = {};
}

/* The constraint names a variable that has no identifier (an alpha the
 * projection kept as a stride): it only thins the box. */
bool mentions_nameless(const ArrayRegion* q, const Region_Constraint* c)
{
    for (int32_t k = q->Ndims + 1; k <= c->N; ++k)
        if (c->Coef[k] && !identifier_of(q->Vars[k]))
            return true;
    return false;
}

// C++ division rounds towards zero, so one is taken off for inexact quotients with unlike signs:
// -7 / 2 gives -3, corrected to -4.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

/* x = s * (the equality without column x) over constants and bounded
 * nameless variables only: the interval of x, when it fits 32 bits. */
bool stride_interval(const ArrayRegion* q, const Region_Constraint* c, int32_t s, const std::vector<int64_t>& low,
                     const std::vector<int64_t>& high, int64_t* lo, int64_t* hi)
{
    // For R1 - 2a - 1 = 0 with a from 0 to 4 and s = -1 the interval starts at 1 to 1 and grows to
    // 1 to 9.
    bool any = false;
    int64_t l = (int64_t)s * c->Coef[0], h = l;
    for (int32_t k = q->Ndims + 1; k <= c->N; ++k) {
        if (!c->Coef[k])
            continue;
        // A named variable has no constant interval, and an open or very wide one could overflow
        // the products below.
        if (identifier_of(q->Vars[k]) || low[(size_t)k] == INT64_MIN || high[(size_t)k] == INT64_MAX ||
            low[(size_t)k] < INT32_MIN || high[(size_t)k] > INT32_MAX)
            return false;
        const int64_t a = (int64_t)s * c->Coef[k];
        // A negative factor turns the interval round, so the smallest value then comes from the
        // upper end of the variable.
        l += a > 0 ? a * low[(size_t)k] : a * high[(size_t)k];
        h += a > 0 ? a * high[(size_t)k] : a * low[(size_t)k];
        any = true;
    }
    // With no nameless variable the equality is an ordinary one, which ipa_box_of passes to
    // ipa_bound_of instead.
    if (!any || l < INT32_MIN || h > INT32_MAX)
        return false;
    *lo = l;
    *hi = h;
    return true;
}

/* One box of a projected piece: per dimension an equality or one bound
 * on each side; anything else makes the box larger than the piece. */
IPA_Region* ipa_box_of(const ArrayRegion* q, bool exact)
{
    auto* r = static_cast<IPA_Region*>(AllocMemZero(ArrayRegion_Mem, (int32_t)sizeof(IPA_Region)));
    r->Dimensions = q->Ndims;
    if (q->Ndims > 0)
        r->Range = static_cast<IPA_Region_Range*>(
            AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(IPA_Region_Range) * (size_t)q->Ndims)));
    // Whether a side has its bound is kept separately, because a zeroed bound is also the valid
    // constant 0. Index 0 is unused, as dimensions count from 1.
    std::vector<char> have_lower((size_t)q->Ndims + 1), have_upper((size_t)q->Ndims + 1);
    /* the constant bounds of each variable that has no name */
    std::vector<int64_t> alpha_low((size_t)q->Nvars + 1, INT64_MIN), alpha_high((size_t)q->Nvars + 1, INT64_MAX);
    for (const Region_Constraint* c = q->GE; c; c = c->Next) {
        int32_t only = 0, count = 0;
        for (int32_t k = 1; k <= c->N; ++k)
            if (c->Coef[k]) {
                only = k;
                ++count;
            }
        // Only rows that limit a single nameless variable by a constant are read in this pass.
        if (count != 1 || only <= q->Ndims || identifier_of(q->Vars[only]))
            continue;
        // From a * x + c0 >= 0 the limit is rounded towards the inside: 2x - 3 >= 0 gives x >=
        // -floor(-3 / 2) = 2. Several rows on one side keep the tightest value.
        const int32_t a = c->Coef[only];
        if (a > 0)
            alpha_low[(size_t)only] = std::max(alpha_low[(size_t)only], -floor_div(c->Coef[0], a));
        else
            alpha_high[(size_t)only] = std::min(alpha_high[(size_t)only], floor_div(c->Coef[0], -(int64_t)a));
    }
    try {
        for (int32_t d = 1; d <= q->Ndims; ++d) {
            IPA_Region_Range& range = r->Range[d - 1];
            for (const Region_Constraint* c = q->EQ; c; c = c->Next) {
                if (!c->Coef[d])
                    continue;
                const int32_t a = c->Coef[d];
                int64_t low = 0, high = 0;
                if ((a == 1 || a == -1) && only_column(q, c, d) && !have_lower[d] &&
                    stride_interval(q, c, -a, alpha_low, alpha_high, &low, &high)) {
                    /* a strided dimension: the range its alphas allow */
                    range.Lower.Constant = (int32_t)low;
                    range.Upper.Constant = (int32_t)high;
                    have_lower[d] = have_upper[d] = true;
                    // The box takes every element between the two ends, while the piece has only
                    // those on the lattice.
                    exact = false;
                    continue;
                }
                if ((a != 1 && a != -1) || !only_column(q, c, d) || mentions_nameless(q, c) || have_lower[d]) {
                    exact = false;
                    continue;
                }
                // Built twice and not copied, since each side owns and later frees its own array
                // of terms.
                range.Lower = ipa_bound_of(q, c, -a);
                range.Upper = ipa_bound_of(q, c, -a);
                have_lower[d] = have_upper[d] = true;
            }
            for (const Region_Constraint* c = q->GE; c; c = c->Next) {
                if (!c->Coef[d])
                    continue;
                const int32_t a = c->Coef[d];
                bool lower = a > 0;
                char& have = lower ? have_lower[d] : have_upper[d];
                IPA_Region_Bound& side = lower ? range.Lower : range.Upper;
                // A constraint that ties dimensions together or names something nameless is
                // ignored. That only enlarges the box, so it is no longer exact.
                if (!only_column(q, c, d) || mentions_nameless(q, c)) {
                    exact = false;
                    continue;
                }
                bool constant = true;
                for (int32_t k = q->Ndims + 1; k <= c->N; ++k)
                    constant &= c->Coef[k] == 0;
                IPA_Region_Bound b {};
                if (a == 1 || a == -1)
                    b = ipa_bound_of(q, c, -a);
                else if (constant) {
                    /* a x + c0 >= 0: x >= ceil(-c0 / a), or x <= floor(c0 / -a) */
                    const int64_t v = lower ? -floor_div(c->Coef[0], a) : floor_div(c->Coef[0], -(int64_t)a);
                    if (v < INT32_MIN || v > INT32_MAX)
                        throw No_IPA_Form {};
                    // For -3x + 10 >= 0 this is floor(10 / 3) = 3.
                    b.Constant = (int32_t)v;
                } else {
                    exact = false;
                    continue;
                }
                if (!have) {
                    side = b;
                    have = true;
                    continue;
                }
                /* a second bound on the side: the tighter of two constants,
                 * else the first one, which leaves more elements */
                exact = false;
                // Of R1 >= 1 and R1 >= 3 the constant 3 is kept. Bounds with named terms cannot be
                // compared here, so the first one stays.
                if (constant && side.Count == 0 && b.Count == 0 &&
                    (lower ? b.Constant > side.Constant : b.Constant < side.Constant))
                    side.Constant = b.Constant;
                free_ipa_bound(b);
            }
            // A box must be closed on both sides in each dimension; otherwise the whole region is
            // reported as unknown.
            if (!have_lower[d] || !have_upper[d])
                throw No_IPA_Form {};
        }
        /* a constraint over no dimension ties only the other variables */
        for (const Region_Constraint* c : { q->EQ, q->GE })
            for (; c; c = c->Next) {
                bool any = false;
                for (int32_t d = 1; d <= q->Ndims; ++d)
                    any |= c->Coef[d] != 0;
                // A condition on indices and invariants alone has no place in a box, which
                // therefore may hold elements when the piece has none.
                exact &= any;
            }
    } catch (const No_IPA_Form&) {
        r->Next = nullptr;
        Free_IPA_Region_List(r);
        return IPA_Region_Unknown;
    }
    r->Exact = exact ? 1 : 0;
    return r;
}
} // namespace

void Free_IPA_Region_List(IPA_Region* list)
{
    if (IPA_Region_Is_Sentinel(list))
        return;
    while (list) {
        IPA_Region* next = list->Next;
        for (int32_t d = 0; list->Range && d < list->Dimensions; ++d) {
            free_ipa_bound(list->Range[d].Lower);
            free_ipa_bound(list->Range[d].Upper);
        }
        if (list->Range)
            FreeMem(list->Range);
        FreeMem(list);
        list = next;
    }
}

IPA_Region* Region_Piece_To_IPA(const ArrayRegion* piece)
{
    if (!piece || piece == AR_EMPTY)
        return IPA_Region_Empty;
    if (piece == AR_UNKNOWN)
        return IPA_Region_Unknown;
    // A shallow copy cut out of its list, so that project treats this piece only. Constraints and
    // variables are still shared with the original, so the copy must not be freed.
    ArrayRegion one = *piece;
    one.Prev = one.Next = nullptr;
    /* a variable without a name is made existential too; that can only
     * add elements */
    bool exact = !piece->Approximate;
    // Checked before the projection, because afterwards the variables without a name are gone from
    // the constraints.
    for (const Region_Constraint* c : { piece->EQ, piece->GE })
        for (; c; c = c->Next)
            for (int32_t k = piece->Ndims + 1; k <= c->N; ++k)
                if (c->Coef[k] && !existential(piece->Vars[k]) && !identifier_of(piece->Vars[k]))
                    exact = false;
    ArrayRegion* q = project(&one, [](const Region_Variable* v) {
        // Dimensions are excluded explicitly: they have no identifier either and would otherwise
        // be hidden with the rest.
        return v->Kind != RV_DIMENSION && (existential(v) || !identifier_of(v));
    });
    if (q == AR_UNKNOWN)
        return IPA_Region_Unknown;
    if (q == AR_EMPTY)
        return IPA_Region_Empty;
    IPA_Region* head = nullptr;
    for (const ArrayRegion* x = q; x; x = x->Next) {
        // The projection may split the piece, so one piece can yield several boxes, each carrying
        // the same starting value for exactness.
        IPA_Region* box = ipa_box_of(x, exact);
        if (box == IPA_Region_Unknown) {
            Free_IPA_Region_List(head);
            Free_Region_List(q);
            return IPA_Region_Unknown;
        }
        box->Next = head;
        head = box;
    }
    Free_Region_List(q);
    return head ? head : IPA_Region_Empty;
}

// Converts the pieces one after another and joins their boxes into one list; a single unknown
// piece makes the result unknown, because the list has to cover the whole region.
IPA_Region* Region_To_IPA_Form(const ArrayRegion* r)
{
    if (!r || r == AR_EMPTY)
        return IPA_Region_Empty;
    if (r == AR_UNKNOWN)
        return IPA_Region_Unknown;
    IPA_Region* head = nullptr;
    for (const ArrayRegion* p = r; p; p = p->Next) {
        IPA_Region* x = Region_Piece_To_IPA(p);
        /* a piece without elements adds none */
        if (x == IPA_Region_Empty)
            continue;
        if (x == IPA_Region_Unknown) {
            Free_IPA_Region_List(head);
            return IPA_Region_Unknown;
        }
        // A piece may bring several boxes, so the end of its chain is searched before the boxes
        // gathered so far are hung behind it.
        IPA_Region* last = x;
        while (last->Next)
            last = last->Next;
        last->Next = head;
        head = x;
    }
    return head ? head : IPA_Region_Empty;
}

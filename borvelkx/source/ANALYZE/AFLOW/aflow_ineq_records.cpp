/*
 * Inequality regions: the records and the variable tables.  A region is a
 * list of pieces; a piece holds its equalities and inequalities over the
 * columns its variable table names (column 0 the constant).  The records
 * come from the region section and go back to it with the region analysis.
 */
#include "ANALYZE/AFLOW/aflow_ineq_region.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_local.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

using namespace aflow_ineq;

namespace {

// Shared by all regions, so that alphas of separate pieces get different numbers until the counter
// starts again.
int32_t alpha_counter = 0;

// The memory comes zeroed, and the constructors below rely on it: links start null, coefficients 0
// and the approximate mark clear.
template <typename T> T* alloc(size_t n = 1)
{
    return static_cast<T*>(AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(T) * n)));
}

} // namespace

// The table has n + 1 cells because slot 0 is not used; slots 1 to n are null until the caller
// fills them, and the piece then owns what is put there.
ArrayRegion* New_Region(int32_t n)
{
    ArrayRegion* r = alloc<ArrayRegion>();
    r->Vars = alloc<Region_Variable*>((size_t)n + 1);
    r->Nvars = (int16_t)n;
    return r;
}

// The row starts as all zeros, with the constant in Coef[0] and N variable columns behind it. N
// has to agree with the table of the piece the row is added to.
Region_Constraint* New_Constraint(int32_t n)
{
    Region_Constraint* c = alloc<Region_Constraint>();
    c->N = (int16_t)n;
    c->Coef = alloc<int32_t>((size_t)n + 1);
    return c;
}

Region_Variable* New_Variable(void) { return alloc<Region_Variable>(); }

Region_Cache_Entry* New_Region_Cache_Entry(void) { return alloc<Region_Cache_Entry>(); }

Region_Variable_Link* New_Variable_Link(void) { return alloc<Region_Variable_Link>(); }

Region_Variable_List::~Region_Variable_List()
{
    while (Region_Variable_Link* c = Head) {
        Head = c->Next;
        FreeMem(c->Variable);
        FreeMem(c);
    }
}

// Slots are numbered from 1, which leaves 0 free to mean that nothing was found. Extra takes no
// part in the comparison.
int32_t Region_Variable_List::find(int32_t kind, intptr_t value) const
{
    for (const Region_Variable_Link* c = Head; c; c = c->Next)
        if (c->Variable->Kind == kind && c->Variable->Value == value)
            return c->Index;
    return 0;
}

// Duplicates are not looked for, so a caller that wants distinct entries calls find first. The
// result is the slot of the new entry.
int32_t Region_Variable_List::append(int32_t kind, intptr_t value)
{
    Region_Variable_Link* c = New_Variable_Link();
    c->Variable = New_Variable();
    c->Variable->Kind = kind;
    c->Variable->Value = value;
    c->Variable->Extra = 0;
    c->Index = (int16_t)++Count;
    c->Next = nullptr;
    c->Prev = Tail;
    if (Tail)
        Tail->Next = c;
    else
        Head = c;
    Tail = c;
    return Count;
}

// An entry owns the region list it caches, so a list handed out from the cache must not be used
// after this.
void Free_Region_Cache_Entries(Region_Cache_Entry* chain)
{
    while (chain) {
        Region_Cache_Entry* next = chain->Next;
        Free_Region_List(chain->Region);
        FreeMem(chain);
        chain = next;
    }
}

void Free_Constraint(Region_Constraint* c)
{
    FreeMem(c->Coef);
    FreeMem(c);
}

void Free_Constraint_List(Region_Constraint* c)
{
    while (c) {
        Region_Constraint* next = c->Next;
        Free_Constraint(c);
        c = next;
    }
}

// For tables that stand alone: the table of a piece is released by Free_Region, and freeing it
// here too would free it twice.
void Free_Variable_Table(Region_Variable** table, int32_t n)
{
    if (!table || n == 0)
        return;
    for (int32_t k = 1; k <= n; ++k)
        if (table[k])
            FreeMem(table[k]);
    FreeMem(table);
}

Region_Variable** Copy_Variable_Table(Region_Variable* const* table, int32_t n)
{
    Region_Variable** t = alloc<Region_Variable*>((size_t)n + 1);
    for (int32_t k = 1; k <= n; ++k)
        t[k] = copy_variable(table[k]);
    return t;
}

// With k = 1 this is a plain copy; with k = -1 it is the negated row that
// Split_Equalities_Of_Dimension needs. The links of the copy are null, and the caller puts it into
// a list.
Region_Constraint* Copy_Constraint(const Region_Constraint* c, int32_t k)
{
    Region_Constraint* r = New_Constraint(c->N);
    for (int32_t i = 0; i <= c->N; ++i)
        r->Coef[i] = k * c->Coef[i];
    return r;
}

// Each copy is put at the head, so the result runs backwards: rows A, B, C come out as C, B, A.
// Copy_Constraint_Set is the one to use where the order has to stay.
Region_Constraint* Copy_Constraint_List(const Region_Constraint* list, int32_t k)
{
    Region_Constraint* copy = nullptr;
    for (const Region_Constraint* c = list; c; c = c->Next) {
        Region_Constraint* x = Copy_Constraint(c, k);
        x->Prev = nullptr;
        x->Next = copy;
        if (copy)
            copy->Prev = x;
        copy = x;
    }
    return copy;
}

// Adds k times d to c in place: a coefficient 5 in c with 2 in d and k = -3 becomes -1. Row c must
// have at least as many columns as d.
bool Add_Constraint_Multiple(Region_Constraint* c, const Region_Constraint* d, int32_t k)
{
    /* a sum that leaves 32 bits would be another constraint: none is
     * changed then */
    for (int32_t i = 0; i <= d->N; ++i) {
        const int64_t v = (int64_t)c->Coef[i] + (int64_t)k * d->Coef[i];
        // The two extreme 32-bit values are refused along with those beyond them.
        if (v >= INT32_MAX || v <= INT32_MIN)
            return false;
    }
    for (int32_t i = 0; i <= d->N; ++i)
        c->Coef[i] = (int32_t)((int64_t)c->Coef[i] + (int64_t)k * d->Coef[i]);
    return true;
}

// Compares term by term without scaling, so x >= 0 and 2*x >= 0 count as different. Rows of
// different length belong to different tables, and comparing them is an internal error, not an
// inequality.
bool Constraints_Are_Equal(const Region_Constraint* c, const Region_Constraint* d)
{
    if (!c || !d)
        return c == d;
    if (c->N != d->N)
        fail(__LINE__, "比較する制約の変数の数が異る");
    for (int32_t k = 0; k <= c->N; ++k)
        if (c->Coef[k] != d->Coef[k])
            return false;
    return true;
}

// The neighbours in a list are not relinked, so whoever frees a single piece has to take it out or
// save its Next first, as Free_Region_List does.
void Free_Region(ArrayRegion* piece)
{
    if (AR_Is_Sentinel(piece))
        return;
    Free_Constraint_List(piece->EQ);
    Free_Constraint_List(piece->GE);
    for (int32_t k = 1; k <= piece->Nvars; ++k)
        if (piece->Vars[k])
            FreeMem(piece->Vars[k]);
    FreeMem(piece->Vars);
    FreeMem(piece);
}

void Free_Region_List(ArrayRegion* list)
{
    if (AR_Is_Sentinel(list))
        return;
    while (list) {
        ArrayRegion* next = list->Next;
        Free_Region(list);
        list = next;
    }
}

void Free_Constraint_Set(ArrayRegion* set)
{
    /* a system is a chain of pieces: each goes back to its section */
    Free_Region_List(set);
}

// Copies at the tail, so the pieces and their rows keep their order, unlike Copy_Region_List and
// Copy_Region. A sentinel is returned as it is.
ArrayRegion* Copy_Constraint_Set(const ArrayRegion* set)
{
    if (AR_Is_Sentinel(set))
        return const_cast<ArrayRegion*>(set);
    ArrayRegion* head = nullptr;
    ArrayRegion* tail = nullptr;
    for (const ArrayRegion* p = set; p; p = p->Next) {
        ArrayRegion* x = Copy_Region_Header(p);
        for (bool equality : { true, false }) {
            Region_Constraint* last = nullptr;
            for (const Region_Constraint* c = equality ? p->EQ : p->GE; c; c = c->Next) {
                Region_Constraint* d = Copy_Constraint(c, 1);
                d->Prev = last;
                (last ? last->Next : (equality ? x->EQ : x->GE)) = d;
                last = d;
            }
        }
        x->Prev = tail;
        (tail ? tail->Next : head) = x;
        tail = x;
    }
    return head;
}

void Rename_Index_Variables(ArrayRegion* set)
{
    /* the sentinels are shared by every system */
    if (AR_Is_Sentinel(set))
        return;
    for (ArrayRegion* x = set; x; x = x->Next) {
        for (int32_t k = 1; k <= x->Nvars; ++k)
            if (x->Vars[k]->Kind == RV_DIMENSION) {
                // Extra has to take the number before Value is cleared. Dimension 2 ends as an
                // object with Value 0 and Extra 2, which the printer looks up among the
                // calculator's names.
                x->Vars[k]->Extra = static_cast<int32_t>(x->Vars[k]->Value);
                x->Vars[k]->Kind = RV_OBJECT;
                x->Vars[k]->Value = 0;
            }
        // With no dimension columns left, the printer shows all rows as constraints after the bar.
        x->Ndims = 0;
    }
}

ArrayRegion* Copy_Region(const ArrayRegion* piece)
{
    if (AR_Is_Sentinel(piece))
        return const_cast<ArrayRegion*>(piece);
    /* the interprocedural summaries read the order of a copy: both lists
     * come out reversed, as Copy_Constraint_List gives them */
    ArrayRegion* r = Copy_Region_Header(piece);
    r->EQ = Copy_Constraint_List(piece->EQ, 1);
    r->GE = Copy_Constraint_List(piece->GE, 1);
    return r;
}

// Gives a piece with its own copy of the variables but without constraints and unlinked; the
// callers add the rows in the order they need.
ArrayRegion* Copy_Region_Header(const ArrayRegion* piece)
{
    ArrayRegion* r = New_Region(0);
    // New_Region(0) still allocated a one-cell table, which is freed before the copied table takes
    // its place.
    FreeMem(r->Vars);
    r->Vars = Copy_Variable_Table(piece->Vars, piece->Nvars);
    r->Nvars = piece->Nvars;
    r->Ndims = piece->Ndims;
    r->Approximate = piece->Approximate;
    return r;
}

// Adds k fresh alphas behind the existing variables and widens the rows to match. With 3 variables
// and k = 2 the new slots are 4 and 5, and the result is 4, the first of them.
int16_t Add_Wildcard_Variables(ArrayRegion* piece, int32_t k)
{
    const int32_t n = piece->Nvars + k;
    Region_Variable** vars = alloc<Region_Variable*>((size_t)n + 1);
    // The variables move by pointer, so the old array is freed later on but not what it points to.
    for (int32_t v = 1; v <= piece->Nvars; ++v)
        vars[v] = piece->Vars[v];
    for (int32_t v = piece->Nvars + 1; v <= n; ++v) {
        vars[v] = New_Variable();
        vars[v]->Kind = RV_ALPHA;
        vars[v]->Value = New_Alpha_Number();
    }
    for (Region_Constraint* lists : { piece->EQ, piece->GE })
        for (Region_Constraint* c = lists; c; c = c->Next) {
            // The new columns start at 0, so the meaning of the row does not change.
            int32_t* coef = alloc<int32_t>((size_t)n + 1);
            for (int32_t v = 0; v <= c->N; ++v)
                coef[v] = c->Coef[v];
            FreeMem(c->Coef);
            c->Coef = coef;
            c->N = (int16_t)n;
        }
    FreeMem(piece->Vars);
    piece->Vars = vars;
    // Must be read before Nvars is raised in the next step.
    const int16_t first = (int16_t)(piece->Nvars + 1);
    piece->Nvars = (int16_t)n;
    return first;
}

// Rewrites an equality on dimension d as two opposite inequalities: R1 - 5 = 0 becomes R1 - 5 >= 0
// and 5 - R1 >= 0. Equalities that also involve a stride variable cannot be split this way:
// lenient keeps them as they are, otherwise the answer is AR_UNKNOWN. The piece is consumed, so
// the caller continues with the result alone.
ArrayRegion* Split_Equalities_Of_Dimension(ArrayRegion* piece, int32_t d, bool lenient)
{
    Region_Constraint* keep = nullptr;
    Region_Constraint* moved = nullptr;
    for (Region_Constraint* c = piece->EQ; c;) {
        Region_Constraint* next = c->Next;
        bool strided = false;
        // Some nonzero column other than d has to belong to an alpha or a loop step for the row to
        // count as strided.
        for (int32_t k = 1; k <= c->N; ++k)
            strided |= c->Coef[k] && k != d && is_stride_variable(piece->Vars[k]);
        if (c->Coef[d] && strided && !lenient) {
            /* a stride cannot be read as bounds: nothing is known */
            Free_Region(piece);
            return AR_UNKNOWN;
        }
        c->Prev = nullptr;
        Region_Constraint*& to = c->Coef[d] && !strided ? moved : keep;
        c->Next = to;
        to = c;
        c = next;
    }
    // The rows are all in keep or moved by now. The list has to be empty before they are added
    // again, since Add_Region_Constraint walks whatever hangs on it.
    piece->EQ = nullptr;
    for (Region_Constraint* c = keep; c;) {
        // Saved first because Add_Region_Constraint clears the links of the row.
        Region_Constraint* next = c->Next;
        Add_Region_Constraint(piece, true, c);
        c = next;
    }
    for (Region_Constraint* c = moved; c;) {
        Region_Constraint* next = c->Next;
        Region_Constraint* opposite = Copy_Constraint(c, -1);
        Add_Region_Constraint(piece, false, opposite);
        Add_Region_Constraint(piece, false, c);
        c = next;
    }
    return piece;
}

ArrayRegion* Copy_Region_List(const ArrayRegion* list)
{
    if (AR_Is_Sentinel(list))
        return const_cast<ArrayRegion*>(list);
    /* each copy goes to the head: the copy lists the pieces in reverse */
    ArrayRegion* head = nullptr;
    for (const ArrayRegion* p = list; p; p = p->Next) {
        ArrayRegion* x = Copy_Region(p);
        x->Prev = nullptr;
        x->Next = head;
        if (head)
            head->Prev = x;
        head = x;
    }
    return head;
}

// Links b behind a without copying, so both lists become one and must be freed once. A sentinel on
// one side gives the other list back; if both are sentinels, a is returned. Joining a list to
// itself would make a cycle.
ArrayRegion* Append_Region_List(ArrayRegion* a, ArrayRegion* b)
{
    if (AR_Is_Sentinel(b))
        return a;
    if (AR_Is_Sentinel(a))
        return b;
    ArrayRegion* t = a;
    while (t->Next)
        t = t->Next;
    t->Next = b;
    b->Prev = t;
    return a;
}

// Appends at the tail, so rows stay in the order they are added, and the piece becomes their
// owner. Both links are overwritten, so the row must already be out of any other list.
void Add_Region_Constraint(ArrayRegion* piece, bool equality, Region_Constraint* c)
{
    Region_Constraint** head = equality ? &piece->EQ : &piece->GE;
    c->Next = nullptr;
    c->Prev = nullptr;
    if (!*head) {
        *head = c;
        return;
    }
    Region_Constraint* t = *head;
    while (t->Next)
        t = t->Next;
    t->Next = c;
    c->Prev = t;
}

// The count stops at the analysis limit: with a limit of 10, a list of 12 pieces gives 10, so a
// result equal to the limit means that many or more. A sentinel counts as 0.
int32_t Count_Region_List(const ArrayRegion* list)
{
    int32_t n = 0;
    const int32_t limit = opt_aflow_region_analysis_limit;
    for (const ArrayRegion* p : pieces_of(list)) {
        (void)p;
        if (++n >= limit)
            return limit;
    }
    return n;
}

void Mark_Region_List_Approximate(ArrayRegion* list)
{
    // The sentinels are shared values and must not be written to.
    if (AR_Is_Sentinel(list))
        return;
    for (ArrayRegion* p = list; p; p = p->Next)
        p->Approximate = 1;
}

int32_t New_Alpha_Number(void)
{
    // Starting again at 0 avoids a signed overflow; numbers can repeat from then on.
    if (alpha_counter == INT32_MAX)
        alpha_counter = 0;
    return alpha_counter++;
}

// Returns the first matching slot, which matters when a table holds the same variable twice, and 0
// when there is none.
int16_t Find_Region_Variable(const Region_Variable* v, Region_Variable* const* table, int32_t n)
{
    for (int32_t k = 1; k <= n; ++k)
        if (same_variable(table[k], v))
            return (int16_t)k;
    return 0;
}

// The variables of a keep their slots, and those of b not found there follow: (i, n) merged with
// (n, m) gives (i, n, m) and *n = 3. The result holds copies, so both inputs stay with their
// owners. Null with *n at 0 means that one input is too large.
Region_Variable** Merge_Variable_Tables(Region_Variable* const* a, int32_t na, Region_Variable* const* b, int32_t nb,
                                        int32_t* n)
{
    *n = 0;
    if (na > OMEGA_MAX_VARS || nb > OMEGA_MAX_VARS)
        return nullptr;
    Region_Variable** t = alloc<Region_Variable*>((size_t)(na + nb) + 1);
    int32_t m = 0;
    for (int32_t k = 1; k <= na; ++k)
        t[++m] = copy_variable(a[k]);
    // An alpha stands for a value private to its own region, so it is copied even if a holds an
    // alpha with the same number. The lookup covers the slots from a alone, so a variable listed
    // twice in b stays twice.
    for (int32_t k = 1; k <= nb; ++k)
        if (b[k]->Kind == RV_ALPHA || !Find_Region_Variable(b[k], t, na))
            t[++m] = copy_variable(b[k]);
    *n = m;
    return t;
}

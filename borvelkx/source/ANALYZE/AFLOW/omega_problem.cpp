/*
 * Omega problems and constraints: their records in "&Omega_Mem" (constraints
 * recycled through a free list), the normalisation of single rows, the key
 * table that gives parallel inequalities one key (and opposite ones the
 * negated key), and the column operations that the solver and its callers
 * use.  The protected columns always come first, the unprotected ones after
 * them, without gaps.
 */
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cstring>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/omega_internal.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/omega_problem";
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Null means that the Omega test is not set up; Create_Omega_Problem uses this to set it up on
// demand.
MemSection* omega_mem;
// Released constraints, linked through Next. They live in the memory section, so the list must be
// emptied whenever the section is deleted.
Omega_Constraint* free_constraints;
uint16_t next_problem_number = 1;
uint16_t next_constraint_number = 1;
// Wildcards are numbered downwards from -1, which keeps them apart from the constant (0) and the
// named variables (above 0).
int16_t next_wildcard = -1;

// An entry holds the coefficients of one direction, without the constant. OMEGA_V in Flags marks
// an occupied slot, so clearing that flag is enough to empty it.
Omega_Constraint key_table[OMEGA_KEY_TABLE_SIZE];

// The caller passes its own line, so the message points to the caller and not to this helper.
void check_problem(const Omega_Problem* p, int line)
{
    if (!p)
        fail(line, "入力問題がNULL");
}

/* gcd of the variable coefficients of the columns hi down to lo, stopping at 1. */
int64_t column_gcd(const Omega_Constraint* c, int32_t hi, int32_t lo)
{
    int64_t g = 0;
    for (int32_t k = hi; k >= lo && g != 1; --k)
        if (c->Coef[k] != 0)
            g = Omega_Gcd(g, c->Coef[k]);
    return g;
}

// A row is coupled when at least two variable columns are non-zero, the constant not counting: x1
// - 3 is not coupled, x1 - x2 is. Protected and unprotected columns count alike.
void set_coupled(Omega_Constraint* c, const Omega_Problem* p)
{
    int32_t n = 0;
    for (int32_t k = 1; k <= p->num_col; ++k)
        n += c->Coef[k] != 0;
    if (n >= 2)
        c->Flags |= OMEGA_C;
    else
        c->Flags &= ~OMEGA_C;
}

// Substitution rows are included because their coefficients follow the same column layout. The
// callback must not unlink or free the row, as Next is read after it returns.
void for_each_row(Omega_Problem* p, void (*f)(Omega_Constraint*, void*), void* data)
{
    for (Omega_Constraint* lists : { p->EQ, p->GE, p->SUBST })
        for (Omega_Constraint* c = lists; c; c = c->Next)
            f(c, data);
}

// Keys are derived from column numbers and coefficients, so a change of the columns makes them
// stale. Only inequalities carry keys; OMEGA_N can stay, because moving a column does not change a
// row's gcd.
void clear_v_all(Omega_Problem* p)
{
    for (Omega_Constraint* c = p->GE; c; c = c->Next)
        c->Flags &= ~OMEGA_V;
}

// Overwrites the target column in all rows and in Col_To_Var. Var_To_Col is not touched here;
// Rebuild_Var_To_Col can derive it again from the columns.
void move_column(Omega_Problem* p, int32_t from, int32_t to, bool clear_from)
{
    struct M {
        int32_t from, to;
        bool clear;
    } m { from, to, clear_from };
    for_each_row(
        p,
        [](Omega_Constraint* c, void* d) {
            auto* mm = static_cast<M*>(d);
            c->Coef[mm->to] = c->Coef[mm->from];
            if (mm->clear)
                c->Coef[mm->from] = 0;
        },
        &m);
    p->Col_To_Var[to] = p->Col_To_Var[from];
}

// Like move_column this leaves Var_To_Col to the caller, but it drops the keys itself.
void swap_columns(Omega_Problem* p, int32_t a, int32_t b)
{
    struct S {
        int32_t a, b;
    } s { a, b };
    for_each_row(
        p,
        [](Omega_Constraint* c, void* d) {
            auto* ss = static_cast<S*>(d);
            std::swap(c->Coef[ss->a], c->Coef[ss->b]);
        },
        &s);
    std::swap(p->Col_To_Var[a], p->Col_To_Var[b]);
    clear_v_all(p);
}
} // namespace

// Keys start at 1 because the opposite direction uses the negated key, and 0 has no distinct
// negative.
uint32_t Omega_Key_Next = 1;
int32_t Omega_Key_Generation = 1;
Omega_Constraint* Omega_Key_Index[2 * OMEGA_KEY_TABLE_SIZE + 1];

// Signs are dropped and a zero argument yields the other value, so column_gcd can start from 0:
// the pair 0 and -6 gives 6, and two zeros give 0.
int64_t Omega_Gcd(int64_t a, int64_t b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    if (a == 1 || b == 1)
        return 1;
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Division in C++ rounds towards zero, so an inexact quotient of operands with different signs is
// lowered by one: -3 / 2 is -1 there and -2 here.
int64_t Omega_Floor_Div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Callers compute in 64 bits and narrow here. Negating the coefficient -2147483648, for instance,
// gives 2147483648, which does not fit and ends the running call.
int32_t Omega_Checked(int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX)
        Omega_Give_Up();
    return (int32_t)v;
}

// Only the table is emptied; rows keep their own OMEGA_V and Key. The new generation number tells
// a problem keyed before the reset from one created after it.
void Omega_Reset_Keys(void)
{
    for (auto& e : key_table)
        e.Flags &= ~OMEGA_V;
    Omega_Key_Next = 1;
    ++Omega_Key_Generation;
}

/* --- set-up ----------------------------------------------------------------------------- */
void Init_Omega_Test(void)
{
    // An existing section is kept together with its free list, so a repeated call only resets the
    // counters, the key table and the dump stream.
    if (!omega_mem) {
        CreateMemSection(&omega_mem, "&Omega_Mem");
        free_constraints = nullptr;
    }
    next_wildcard = -1;
    Omega_Key_Next = 1;
    Omega_Key_Generation = 1;
    for (auto& e : key_table)
        e.Flags &= ~OMEGA_V;
    Omega_Depth = 0;
    next_constraint_number = 1;
    next_problem_number = 1;
    Omega_Dump_Stream = AFLOW_Dump_Stream;
}

// Everything allocated for the Omega test goes with the section. A free list left standing would
// make New_Omega_Constraint hand out deleted memory.
void Term_Omega_Test(void)
{
    if (omega_mem) {
        DeleteMemSection(omega_mem);
        omega_mem = nullptr;
    }
    free_constraints = nullptr;
}

static_assert(sizeof(Omega_Problem) <= MEM_SMALL_ELEMENT_MAX && sizeof(Omega_Constraint) <= MEM_SMALL_ELEMENT_MAX,
              "the Omega records are freeable elements");

// Too many variables is an answer the caller can handle, namely null, while inconsistent counts
// are a logical error. Column c starts out holding variable c, with column 0 for the constant.
Omega_Problem* Create_Omega_Problem(int32_t n, int32_t k)
{
    if (n > OMEGA_MAX_VARS)
        return nullptr;
    if (k < 0 || k > n || n < 0)
        fail(__LINE__, "変数の数が不正");
    if (!omega_mem)
        Init_Omega_Test();
    // The zeroed record supplies the empty lists, the zero row counts and the null Var_To_SUBST
    // entries.
    auto* p = static_cast<Omega_Problem*>(AllocMemZero(omega_mem, (int32_t)sizeof(Omega_Problem)));
    p->max_var = p->num_col = (int16_t)n;
    p->max_protected_var = p->num_protected_col = (int16_t)k;
    for (int32_t c = 0; c <= n; ++c)
        p->Col_To_Var[c] = (int16_t)c;
    // Only protected variables get an entry; 0 stands for a variable without a protected column.
    for (int32_t v = 1; v <= k; ++v)
        p->Var_To_Col[v] = (int16_t)v;
    p->key_generation = Omega_Key_Generation;
    p->mode = SIMPLIFY;
    p->Number = next_problem_number++;
    return p;
}

// Gives q its own rows, with new numbers and in reverse list order, because pushing builds each
// list from its head.
Omega_Problem* Copy_Omega_Problem(const Omega_Problem* p)
{
    check_problem(p, __LINE__);
    Omega_Problem* q = Create_Omega_Problem(p->max_var, p->max_protected_var);
    q->num_col = p->num_col;
    q->num_protected_col = p->num_protected_col;
    // The copied inequalities keep their keys, so the copy must carry the generation in which
    // those keys were given and not the current one set at creation.
    q->key_generation = p->key_generation;
    q->mode = p->mode;
    std::memcpy(q->Col_To_Var, p->Col_To_Var, sizeof(int16_t) * (size_t)(p->num_col + 1));
    std::memcpy(q->Var_To_Col, p->Var_To_Col, sizeof(int16_t) * (size_t)(p->max_var + 1));
    for (const Omega_Constraint* c = p->EQ; c; c = c->Next)
        Omega_Push_Constraint(q, Copy_Omega_Constraint(c, p));
    for (const Omega_Constraint* c = p->GE; c; c = c->Next)
        Omega_Push_Constraint(q, Copy_Omega_Constraint(c, p));
    for (const Omega_Constraint* c = p->SUBST; c; c = c->Next) {
        Omega_Constraint* s = Copy_Omega_Constraint(c, p);
        Omega_Push_Constraint(q, s);
        // The table has to point to the copied row; the original may be freed while q is still in
        // use.
        q->Var_To_SUBST[s->Subst_Var] = s;
    }
    return q;
}

// Null is accepted. The rows go back to the free list for reuse, and only the problem record
// itself is returned to the memory manager.
void Free_Omega_Problem(Omega_Problem* p)
{
    if (!p)
        return;
    for (Omega_Constraint* lists : { p->EQ, p->GE, p->SUBST })
        for (Omega_Constraint* c = lists; c;) {
            // Free_Omega_Constraint reuses Next for the free list, so the successor is read before
            // the call.
            Omega_Constraint* next = c->Next;
            Free_Omega_Constraint(c);
            c = next;
        }
    FreeMem(p);
}

Omega_Constraint* New_Omega_Constraint(const Omega_Problem* p, int32_t kind)
{
    check_problem(p, __LINE__);
    Omega_Constraint* c = free_constraints;
    if (c)
        free_constraints = c->Next;
    else
        c = static_cast<Omega_Constraint*>(AllocMem(omega_mem, (int32_t)sizeof(Omega_Constraint)));
    c->Prev = c->Next = nullptr;
    c->Number = next_constraint_number++;
    c->Flags = (uint32_t)kind;
    c->Key = 0;
    c->Subst_Var = 0;
    c->Top_Col = c->Num_Nonzero = 0;
    c->Hash = 0;
    // A recycled or newly allocated row holds old contents, and only the columns in use are
    // cleared. Code that widens a problem must therefore clear the new column itself, as
    // Add_Protected_Wildcard_Column does.
    for (int32_t k = 0; k <= p->num_col; ++k)
        c->Coef[k] = 0;
    return c;
}

// The row must have the column layout of p, whose num_col decides how much is copied. The result
// is linked nowhere and belongs to the caller.
Omega_Constraint* Copy_Omega_Constraint(const Omega_Constraint* c, const Omega_Problem* p)
{
    check_problem(p, __LINE__);
    if (!c)
        fail(__LINE__, "入力制約がNULL");
    Omega_Constraint* r = New_Omega_Constraint(p, Omega_Kind(c));
    switch (Omega_Kind(c)) {
    case OMEGA_EQ: r->Flags |= c->Flags & (OMEGA_N | OMEGA_C); break;
    case OMEGA_GE:
        r->Flags |= c->Flags & (OMEGA_N | OMEGA_C | OMEGA_V);
        // The key may be shared because it names an entry of the common key table, not a
        // particular row.
        r->Key = c->Key;
        break;
    default: r->Subst_Var = c->Subst_Var; break;
    }
    for (int32_t k = 0; k <= p->num_col; ++k)
        r->Coef[k] = c->Coef[k];
    return r;
}

// The row must be unlinked first, or its whole list be on the way out, since both links are
// overwritten here.
void Free_Omega_Constraint(Omega_Constraint* c)
{
    c->Prev = nullptr;
    c->Next = free_constraints;
    free_constraints = c;
}

void Omega_Push_Constraint(Omega_Problem* p, Omega_Constraint* c)
{
    // The kind in Flags selects the list and its counter, so it must be set before the row is
    // pushed.
    Omega_Constraint** head = Omega_Kind(c) == OMEGA_EQ ? &p->EQ : Omega_Kind(c) == OMEGA_GE ? &p->GE : &p->SUBST;
    int16_t* count = Omega_Kind(c) == OMEGA_EQ ? &p->num_eq : Omega_Kind(c) == OMEGA_GE ? &p->num_ge : &p->num_subst;
    c->Prev = nullptr;
    c->Next = *head;
    if (*head)
        (*head)->Prev = c;
    *head = c;
    ++*count;
}

void Omega_Unlink_Constraint(Omega_Problem* p, Omega_Constraint* c)
{
    // The flags must still name the list the row is in. Changing the kind first would decrement
    // the wrong counter and could replace the wrong head.
    Omega_Constraint** head = Omega_Kind(c) == OMEGA_EQ ? &p->EQ : Omega_Kind(c) == OMEGA_GE ? &p->GE : &p->SUBST;
    int16_t* count = Omega_Kind(c) == OMEGA_EQ ? &p->num_eq : Omega_Kind(c) == OMEGA_GE ? &p->num_ge : &p->num_subst;
    if (c->Prev)
        c->Prev->Next = c->Next;
    else
        *head = c->Next;
    if (c->Next)
        c->Next->Prev = c->Prev;
    c->Prev = c->Next = nullptr;
    --*count;
}

/* --- normalisation ------------------------------------------------------------------------ */
void Normalize_EQ(Omega_Constraint* c, Omega_Problem* p, int32_t* bad)
{
    *bad = 0;
    // The flag saves repeated work, so code that changes coefficients must clear it where the gcd
    // may be affected.
    if (Omega_Has(c, OMEGA_N))
        return;
    const int64_t g = column_gcd(c, p->num_col, 1);
    if (g == 0) {
        // The equation 0 = 0 says nothing and is removed; c is freed then and must not be used
        // after the call. Any other constant cannot be zero and makes the problem unsolvable.
        if (c->Coef[0] == 0) {
            Omega_Unlink_Constraint(p, c);
            Free_Omega_Constraint(c);
        } else
            *bad = 1;
        return;
    }
    if (g > 1) {
        // An integer solution needs a constant divisible by the gcd: 4x + 6y + 3 = 0 has gcd 2 and
        // is refused, while 4x + 6y + 8 = 0 becomes 2x + 3y + 4 = 0.
        if (c->Coef[0] % g != 0) {
            *bad = 1;
            return;
        }
        for (int32_t k = 0; k <= p->num_col; ++k)
            c->Coef[k] = (int32_t)(c->Coef[k] / g);
    }
    c->Flags |= OMEGA_N;
    set_coupled(c, p);
}

void Normalize_All_EQ(Omega_Problem* p, int32_t* bad)
{
    *bad = 0;
    for (Omega_Constraint* c = p->EQ; c;) {
        // Normalize_EQ may free the row, so the successor is saved before the call.
        Omega_Constraint* next = c->Next;
        if (!Omega_Has(c, OMEGA_N)) {
            Normalize_EQ(c, p, bad);
            if (*bad)
                return;
        }
        c = next;
    }
}

namespace {
// Brings the direction into one form, in which the highest non-zero column is positive, and looks
// it up in the table by double hashing. If column 2 is the highest, x1 - x2 is stored as -x1 + x2
// and gets the negated key, while -x1 + x2 gets the key itself. The constant takes no part, so
// parallel rows share a key.
void assign_constraint_key(Omega_Constraint* c, const Omega_Problem* p)
{
    int32_t sign = 0, top = 0, count = 0;
    int32_t cols[OMEGA_COLUMNS];
    for (int32_t k = p->num_col; k >= 1; --k) {
        if (c->Coef[k] == 0)
            continue;
        if (sign == 0) {
            sign = c->Coef[k] < 0 ? -1 : 1;
            top = k;
        }
        cols[count++] = k;
    }
    uint32_t h1 = 0, h2 = 0;
    // Unsigned arithmetic wraps around by definition, so large coefficients are harmless to the
    // hash.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = (uint32_t)(sign * (int64_t)c->Coef[cols[i]]);
        const uint32_t col = (uint32_t)cols[i];
        h1 = (((col << 6) ^ h2) << 2) ^ v;
        h2 = (((v << 5) ^ h1) << 3) ^ col;
    }
    const uint32_t h = h1 & 0x7FFFFFFFu;
    const uint32_t first = h % OMEGA_KEY_TABLE_SIZE;
    uint32_t step = (h2 & 0x7FFFFFFFu) % OMEGA_KEY_TABLE_SIZE;
    // A step of 0 would lead straight back to the first slot and give up after a single collision.
    if (step == 0)
        step = 1;
    uint32_t slot = first;
    int32_t key = 0;
    for (;;) {
        Omega_Constraint& e = key_table[slot];
        if (!Omega_Has(&e, OMEGA_V)) {
            if (Omega_Key_Next > (uint32_t)OMEGA_MAX_KEYS)
                Omega_Give_Up();
            e.Hash = h;
            e.Flags = OMEGA_V;
            e.Key = (int16_t)Omega_Key_Next++;
            e.Num_Nonzero = (int16_t)count;
            e.Top_Col = (int16_t)top;
            // Entries above top are not written and may be left over from an earlier use of the
            // slot.
            for (int32_t k = 1; k <= top; ++k)
                e.Coef[k] = (int32_t)(sign * (int64_t)c->Coef[k]);
            key = e.Key;
            break;
        }
        // Requiring Top_Col to reach top keeps the comparison below within the columns this entry
        // has written.
        bool match = e.Hash == h && e.Num_Nonzero == count && e.Top_Col >= top;
        // Comparing the row's non-zero columns is sufficient: with equal counts of non-zero
        // coefficients, the entry cannot have another one elsewhere.
        for (int32_t i = 0; match && i < count; ++i)
            match = e.Coef[cols[i]] == (int32_t)(sign * (int64_t)c->Coef[cols[i]]);
        if (match) {
            key = e.Key;
            break;
        }
        slot = (slot + step) % OMEGA_KEY_TABLE_SIZE;
        // The probe has come full circle without a match or a free slot, so no key can be given.
        if (slot == first)
            Omega_Give_Up();
    }
    c->Key = (int16_t)(sign < 0 ? -key : key);
    c->Flags |= OMEGA_V;
}
} // namespace

void Normalize_GE(Omega_Constraint* c, Omega_Problem* p, int32_t* contradiction, int32_t* tautology)
{
    *contradiction = *tautology = 0;
    if (!Omega_Has(c, OMEGA_N)) {
        c->Flags &= ~OMEGA_V;
        const int64_t g = column_gcd(c, p->num_col, 1);
        if (g == 0) {
            // With no variables left, the row is just a constant that must not be negative: -1 >=
            // 0 is a contradiction, 0 >= 0 a tautology. The row stays linked; removing it is up to
            // the caller.
            if (c->Coef[0] < 0)
                *contradiction = 1;
            else
                *tautology = 1;
            return;
        }
        if (g > 1) {
            // Rounding the constant down tightens the row to the integers: 2x - 3 >= 0 becomes x -
            // 2 >= 0. Rounding towards zero would give x - 1 >= 0 and admit x = 1, which the row
            // excludes.
            c->Coef[0] = (int32_t)Omega_Floor_Div(c->Coef[0], g);
            for (int32_t k = 1; k <= p->num_col; ++k)
                c->Coef[k] = (int32_t)(c->Coef[k] / g);
        }
        c->Flags |= OMEGA_N;
        set_coupled(c, p);
    }
    // A row can be normalised and yet lack a valid key, as happens after columns have moved; then
    // only the key is computed again.
    if (!Omega_Has(c, OMEGA_V))
        assign_constraint_key(c, p);
}

void Normalize_All_GE(Omega_Problem* p, int32_t* contradiction, int32_t* coupled)
{
    *contradiction = 0;
    *coupled = 0;
    for (Omega_Constraint* c = p->GE; c;) {
        // A tautology is freed below, so the successor has to be known beforehand.
        Omega_Constraint* next = c->Next;
        int32_t contra = 0, taut = 0;
        Normalize_GE(c, p, &contra, &taut);
        if (contra) {
            *contradiction = 1;
            return;
        }
        if (taut) {
            Omega_Unlink_Constraint(p, c);
            Free_Omega_Constraint(c);
        } else {
            if (Omega_Has(c, OMEGA_C))
                *coupled = 1;
            // Both the key and its negation are cleared, so that no pointer to an earlier row
            // remains for either direction.
            Omega_Key_Index[OMEGA_KEY_TABLE_SIZE + c->Key] = nullptr;
            Omega_Key_Index[OMEGA_KEY_TABLE_SIZE - c->Key] = nullptr;
        }
        c = next;
    }
}

/* --- columns and variables ----------------------------------------------------------------- */
int16_t New_Wildcard_Var(void)
{
    const int16_t w = next_wildcard;
    // Restarting at -1 keeps the number negative; one more step down would leave the 16-bit range.
    next_wildcard = w == -32768 ? -1 : (int16_t)(w - 1);
    return w;
}

int32_t Add_Protected_Wildcard_Column(Omega_Problem* p)
{
    if (p->num_col + 1 > OMEGA_MAX_VARS)
        Omega_Give_Up();
    ++p->num_col;
    ++p->num_protected_col;
    // The new column goes at the end of the protected part, and the unprotected column there moves
    // to the far end. With 2 protected of 4 columns, old column 3 moves to 5 and column 3 becomes
    // the new one.
    const int32_t col = p->num_protected_col;
    if (col != p->num_col)
        move_column(p, col, p->num_col, true);
    else
        for_each_row(
            p, [](Omega_Constraint* c, void* d) { c->Coef[*static_cast<int32_t*>(d)] = 0; },
            const_cast<int32_t*>(&col));
    p->Col_To_Var[col] = New_Wildcard_Var();
    clear_v_all(p);
    return col;
}

void Remove_Column(int32_t k, Omega_Problem* p)
{
    auto clear_n = [&](int32_t col) {
        for (Omega_Constraint* lists : { p->EQ, p->GE })
            for (Omega_Constraint* c = lists; c; c = c->Next)
                if (c->Coef[col] != 0)
                    c->Flags &= ~OMEGA_N;
    };
    // Dropping a coefficient can enlarge the gcd, as when 2x + y loses y, so the affected rows
    // must be normalised again. This has to happen before the moves, which overwrite column k.
    clear_n(k);
    if (k > p->num_protected_col) {
        if (k != p->num_col)
            move_column(p, p->num_col, k, false);
        --p->num_col;
    } else {
        const int32_t last_protected = p->num_protected_col;
        // Two moves keep the layout free of gaps. Removing column 1 with 3 protected of 5 columns
        // moves 3 to 1 and then 5 to 3, leaving 2 protected of 4.
        if (k != last_protected)
            move_column(p, last_protected, k, false);
        if (last_protected != p->num_col)
            move_column(p, p->num_col, last_protected, false);
        --p->num_col;
        --p->num_protected_col;
    }
    clear_v_all(p);
}

// The column stays in the rows but moves just behind the protected part and loses its variable
// name. Callers looping over columns must allow for another column now standing at col.
void Unprotect_Column(Omega_Problem* p, int32_t col)
{
    if (col < 1 || col > p->num_protected_col)
        fail(__LINE__, "指定された列番号が不正");
    const int32_t last = p->num_protected_col;
    if (col != last) {
        swap_columns(p, col, last);
        const int32_t moved = p->Col_To_Var[col];
        if (moved > 0 && moved <= p->max_var)
            p->Var_To_Col[moved] = (int16_t)col;
    }
    --p->num_protected_col;
    const int32_t v = p->Col_To_Var[last];
    if (v > 0) {
        if (v <= p->max_var)
            p->Var_To_Col[v] = 0;
        // A wildcard number takes the place of the variable, so later searches through Col_To_Var
        // no longer find it.
        p->Col_To_Var[last] = New_Wildcard_Var();
    }
    // The highest named variable may be the one just given up, so the limit is computed afresh
    // from the remaining columns.
    p->max_protected_var = (int16_t)Max_Protected_Var_Number(p);
}

// Named variables outside the protected part turn into wildcards, so max_protected_var remains
// correct without being recomputed.
void Protect_All_Columns(Omega_Problem* p)
{
    for (int32_t col = p->num_protected_col + 1; col <= p->num_col; ++col) {
        if (p->Col_To_Var[col] == 0)
            fail(__LINE__, "Col_To_Var[col] == 0");
        if (p->Col_To_Var[col] > 0)
            p->Col_To_Var[col] = New_Wildcard_Var();
    }
    p->num_protected_col = p->num_col;
}

int32_t Max_Protected_Var_Number(const Omega_Problem* p)
{
    int32_t m = 0;
    for (int32_t c = 1; c <= p->num_protected_col; ++c)
        if (p->Col_To_Var[c] > m)
            m = p->Col_To_Var[c];
    return m;
}

// Requires max_protected_var to be up to date, since entries beyond it are neither cleared nor
// set. Variables without a protected column end up with 0.
void Rebuild_Var_To_Col(Omega_Problem* p)
{
    for (int32_t v = 0; v <= p->max_protected_var; ++v)
        p->Var_To_Col[v] = 0;
    for (int32_t c = 1; c <= p->num_protected_col; ++c) {
        const int32_t v = p->Col_To_Var[c];
        if (v > 0 && v <= p->max_protected_var)
            p->Var_To_Col[v] = (int16_t)c;
    }
}

int32_t Col_Of_Var(const Omega_Problem* p, int32_t v)
{
    for (int32_t c = 0; c <= p->max_var && c <= p->num_col; ++c)
        if (p->Col_To_Var[c] == v)
            return c;
    fail(__LINE__, "変数番号が無効");
}

// Turns each substitution back into an equation with a column for its variable: variable 3 = 2x +
// 4 becomes 2x - x3 + 4 = 0.
void Restore_Substitutions(Omega_Problem* p)
{
    while (Omega_Constraint* s = p->SUBST) {
        // The column is added while s is still in the SUBST list, so that s takes part in the
        // column move and gets a cleared entry at w.
        const int32_t w = Add_Protected_Wildcard_Column(p);
        Omega_Unlink_Constraint(p, s);
        const int32_t v = s->Subst_Var;
        if (v >= 1 && v < OMEGA_COLUMNS)
            p->Var_To_SUBST[v] = nullptr;
        // The kind changes only after unlinking and before pushing, because both operations choose
        // their list by it.
        s->Flags = OMEGA_EQ;
        s->Coef[w] = -1;
        if (v < 1 || v > p->max_protected_var)
            fail(__LINE__, "代入制約の対象変数番号が不正");
        p->Col_To_Var[w] = (int16_t)v;
        Omega_Push_Constraint(p, s);
        int32_t bad = 0;
        // The coefficient -1 makes the gcd 1, so this cannot fail and the row is not divided.
        Normalize_EQ(s, p, &bad);
        if (bad)
            fail(__LINE__, "起こり得ないはず");
    }
}

// Reads the range from rows that involve a single variable; coupled rows are skipped and reported
// through the last result, since the true range may then be narrower. The rows must be normalised,
// which leaves such a variable with coefficient 1 or -1.
void Get_Protected_Column_Bounds(const Omega_Problem* p, int32_t col, int32_t* lo, int32_t* hi, int32_t* coupled)
{
    if (col < 1 || col > p->num_protected_col)
        fail(__LINE__, "指定された列番号が不正");
    *lo = DEP_Distance_Minus_Infinity;
    *hi = DEP_Distance_Plus_Infinity;
    *coupled = 0;
    for (const Omega_Constraint* c = p->EQ; c; c = c->Next) {
        if (Omega_Has(c, OMEGA_C)) {
            *coupled = 1;
            continue;
        }
        if (c->Coef[col] == 0)
            continue;
        // Both signs give the same value: x - 3 = 0 and -x + 3 = 0 both mean 3. The negation is
        // done in 64 bits so that it cannot overflow.
        if (c->Coef[col] == 1)
            *lo = *hi = Omega_Checked(-(int64_t)c->Coef[0]);
        else if (c->Coef[col] == -1)
            *lo = *hi = c->Coef[0];
        else
            fail(__LINE__, "正規化されていない");
        // An equation fixes the column, so the inequalities are not consulted, not even for the
        // coupled result.
        return;
    }
    for (const Omega_Constraint* c = p->GE; c; c = c->Next) {
        if (Omega_Has(c, OMEGA_C)) {
            *coupled = 1;
            continue;
        }
        // A coefficient of 1 bounds from below and -1 from above: x - 2 >= 0 and -x + 7 >= 0 give
        // [2, 7].
        if (c->Coef[col] == 1)
            *lo = std::max<int32_t>(*lo, Omega_Checked(-(int64_t)c->Coef[0]));
        else if (c->Coef[col] == -1)
            *hi = std::min<int32_t>(*hi, c->Coef[0]);
        else if (c->Coef[col] != 0)
            fail(__LINE__, "正規化されていない");
    }
    if (p->GE && *hi < *lo)
        fail(__LINE__, "入力問題は解なしのはず");
}

void Add_Sign_Constraint(Omega_Problem* p, int32_t col, int32_t sign)
{
    if (col < 1 || col > p->num_protected_col)
        fail(__LINE__, "指定された列番号が不正");
    if (sign < -2 || sign > 2)
        fail(__LINE__, "指定された符号が不正");
    Omega_Constraint* c = New_Omega_Constraint(p, sign == 0 ? OMEGA_EQ : OMEGA_GE);
    c->Coef[col] = sign < 0 ? -1 : 1;
    // The values -2 and 2 are the strict signs: -2 gives -x - 1 >= 0, or x <= -1, and 2 gives x >=
    // 1. The values -1 and 1 admit zero, and 0 gives x = 0.
    c->Coef[0] = sign == -2 || sign == 2 ? -1 : 0;
    Omega_Push_Constraint(p, c);
    int32_t a = 0, b = 0;
    // Normalising at once gives the row its flags and, for an inequality, its key. With a single
    // coefficient of 1 or -1 it can be neither a contradiction nor a tautology.
    if (sign == 0)
        Normalize_EQ(c, p, &a);
    else
        Normalize_GE(c, p, &a, &b);
    if (a || b)
        fail(__LINE__, "起こり得ないはず");
}

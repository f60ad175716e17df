/*
 * The Omega test solver.  One recursive step eliminates the equalities
 * exactly (a unit coefficient substitutes, otherwise the mod-hat step makes
 * one), drops variables bounded on one side only, merges parallel
 * inequalities through their keys, and eliminates the rest by
 * Fourier-Motzkin: exactly when the shadows agree, otherwise through the
 * real shadow, the dark shadow and the splinters.  Hard limits (depth,
 * columns, keys, splinters) and a coefficient that leaves 32 bits give the
 * running call up: it answers that a solution exists, with the approximate
 * flag raised, so that no caller ever takes a dependence for absent on an
 * answer it could not compute.
 */
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/omega_internal.h"
#include "BackMain/back_main.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "platform/signals.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/omega_solver";
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Head of the problem copies made during the running call, newest first. A give-up leaves the
// recursion by an exception or by a jump, so the copies are released through this list and not by
// the functions that made them.
Omega_Problem* stack_top;
// Raised by a give-up or a trap and cleared by start_call, so it speaks of the latest solve. A
// function that solves several times in turn leaves the state of its last solve here.
int32_t approximate;
// Set for the length of Find_All_Solutions and called from leaf.
void (*find_all_callback)(Omega_Problem*);
// The caller's problem that receives the equalities combine_parallel_ge discovers; non-null only
// while Find_Implied_Equalities runs.
Omega_Problem* collector;

void push_problem(Omega_Problem* p)
{
    p->Prev = nullptr;
    p->Next = stack_top;
    if (stack_top)
        stack_top->Prev = p;
    stack_top = p;
}

void free_list(Omega_Constraint* c)
{
    while (c) {
        Omega_Constraint* next = c->Next;
        Free_Omega_Constraint(c);
        c = next;
    }
}

int32_t sign_of(int32_t v) { return v < 0 ? -1 : 1; }

// Translates an equality of the working copy p into the collector's columns. The two problems
// number their columns differently once columns have been removed, so each non-zero coefficient
// travels by its variable: column of p, variable, column of the collector.
void record_implied_equality(const Omega_Constraint* c, const Omega_Problem* p)
{
    Omega_Constraint* e = New_Omega_Constraint(collector, OMEGA_EQ);
    for (int32_t j = p->num_col; j >= 1; --j) {
        if (c->Coef[j] == 0)
            continue;
        const int32_t v = p->Col_To_Var[j];
        if (v == 0)
            fail(__LINE__, "Col_To_Var[col] == 0");
        int32_t found = 0;
        for (int32_t k = collector->num_col; k >= 1 && !found; --k)
            if (collector->Col_To_Var[k] == v)
                found = k;
        // The variable has no column in the collector, for instance a wildcard made during the
        // solve, so the equality cannot be expressed there and is dropped whole.
        if (!found) {
            Free_Omega_Constraint(e);
            return;
        }
        e->Coef[found] = c->Coef[j];
    }
    e->Coef[0] = c->Coef[0];
    Omega_Push_Constraint(collector, e);
}

// Merges inequalities that differ in the constant alone, or are exact opposites, using the keys as
// table indices: +key finds a parallel one, -key an opposite one. Needs the keys that
// Normalize_All_GE has just given. It may move constraints to the EQ list, so the caller has to
// look at num_eq again afterwards.
void combine_parallel_ge(Omega_Problem* p, int32_t* contradiction)
{
    *contradiction = 0;
    for (Omega_Constraint* c = p->GE; c;) {
        Omega_Constraint* next = c->Next;
        const int32_t key = c->Key;
        Omega_Constraint*& same = Omega_Key_Index[OMEGA_KEY_TABLE_SIZE + key];
        Omega_Constraint*& opposite = Omega_Key_Index[OMEGA_KEY_TABLE_SIZE - key];
        if (same && same != c) {
            // The smaller constant is the tighter bound: x + 5 >= 0 and x + 3 >= 0 merge into x +
            // 3 >= 0.
            c->Coef[0] = std::min(c->Coef[0], same->Coef[0]);
            Omega_Constraint* o = same;
            same = nullptr;
            // The walk already holds next, so it must step past a constraint that is about to be
            // freed.
            if (o == next)
                next = o->Next;
            Omega_Unlink_Constraint(p, o);
            Free_Omega_Constraint(o);
        }
        if (opposite) {
            const int64_t c0 = c->Coef[0], o0 = opposite->Coef[0];
            // The two bounds touch: x - 3 >= 0 and -x + 3 >= 0 have c0 = -3 and o0 = 3 and leave x
            // = 3. One constraint turns into the equality, the other is freed. With x - 5 >= 0
            // instead, c0 = -5 is below -3 and nothing fits; with x - 1 >= 0 both bounds stay.
            if (c0 == -o0) {
                Omega_Constraint* o = opposite;
                opposite = nullptr;
                if (o == next)
                    next = o->Next;
                Omega_Unlink_Constraint(p, c);
                c->Flags = (c->Flags & ~0xFFu) | OMEGA_EQ;
                Omega_Push_Constraint(p, c);
                if (collector)
                    record_implied_equality(c, p);
                Omega_Unlink_Constraint(p, o);
                Free_Omega_Constraint(o);
            } else if (c0 < -o0) {
                *contradiction = 1;
                return;
            } else
                same = c;
        } else
            same = c;
        c = next;
    }
}

// Replaces x_k by the form e in the equalities, inequalities and kept substitutions: a coefficient
// t of x_k adds t times e to the constraint. Kept substitutions are included because they must go
// on describing their variables in terms of the columns that remain. With clear false, the old
// coefficient stays in column k until the caller removes that column.
void substitute_into_all(int32_t k, const Omega_Constraint* e, Omega_Problem* p, bool clear)
{
    for (Omega_Constraint* lists : { p->EQ, p->GE, p->SUBST })
        for (Omega_Constraint* c = lists; c; c = c->Next) {
            if (c == e || c->Coef[k] == 0)
                continue;
            const int64_t t = c->Coef[k];
            if (clear)
                c->Coef[k] = 0;
            for (int32_t j = 0; j <= p->num_col; ++j)
                if (e->Coef[j] != 0)
                    c->Coef[j] = Omega_Checked(c->Coef[j] + t * e->Coef[j]);
            // The coefficients have changed, so the normal form and the key no longer hold and
            // must be worked out again.
            c->Flags &= ~(OMEGA_N | OMEGA_V);
        }
}

// Takes over ownership of s: it either joins the SUBST list, where Restore_Substitutions can use
// it later, or is freed. Only a protected, real variable is worth keeping; wildcards have negative
// numbers and fail the first test.
void keep_or_free_substitution(int32_t k, Omega_Constraint* s, Omega_Problem* p)
{
    const int32_t v = p->Col_To_Var[k];
    if (v > 0 && v <= p->max_protected_var && k <= p->num_protected_col) {
        s->Flags = OMEGA_SUBST;
        s->Subst_Var = (int16_t)v;
        Omega_Push_Constraint(p, s);
        p->Var_To_SUBST[v] = s;
    } else
        Free_Omega_Constraint(s);
}

// Solves e for x_k and removes the column. With the coefficient at -1 the rest of the row is the
// value of x_k itself: x + 2y - 3 = 0 is negated to -x - 2y + 3 = 0, and clearing the x entry
// leaves x = -2y + 3.
void substitute_unit_eq(int32_t k, Omega_Constraint* e, Omega_Problem* p)
{
    if (e->Coef[k] != -1)
        for (int32_t j = 0; j <= p->num_col; ++j)
            e->Coef[j] = Omega_Checked(-(int64_t)e->Coef[j]);
    // e must leave the EQ list before it is reused as a substitution or freed.
    Omega_Unlink_Constraint(p, e);
    e->Coef[k] = 0;
    substitute_into_all(k, e, p, false);
    keep_or_free_substitution(k, e, p);
    Remove_Column(k, p);
}

// Used when no coefficient is a unit. It rewrites x_k through a new wildcard so that e shrinks,
// and e stays on the EQ list for another turn. Take 3x + 5y - 1 = 0 with k at x: m = 4, Mod_Hat
// gives 1 for 5 and -1 for -1, so x = y - 1 - 4s. Substituted, e becomes 8y - 12s - 4 = 0, which
// normalises to 2y - 3s - 1 = 0.
void mod_hat_substitution(int32_t k, Omega_Constraint* e, Omega_Problem* p)
{
    const int32_t a = e->Coef[k];
    // Widened first, because the absolute value plus one can exceed 32 bits.
    const int64_t m = (int64_t)std::abs((int64_t)a) + 1;
    if (m > INT32_MAX)
        Omega_Give_Up();
    Omega_Constraint* s = New_Omega_Constraint(p, OMEGA_SUBST);
    for (int32_t j = 0; j <= p->num_col; ++j)
        if (j != k && e->Coef[j] != 0)
            s->Coef[j] = Omega_Checked(sign_of(a) * (int64_t)Mod_Hat(e->Coef[j], (int32_t)m));
    s->Coef[k] = Omega_Checked(-sign_of(a) * m);
    /* column k now holds a new wildcard sigma: x_k = sum s[j] x_j + s[k] sigma */
    for (Omega_Constraint* lists : { p->EQ, p->GE, p->SUBST })
        for (Omega_Constraint* c = lists; c; c = c->Next) {
            if (c->Coef[k] == 0)
                continue;
            const int64_t t = c->Coef[k];
            c->Coef[k] = 0;
            for (int32_t j = 0; j <= p->num_col; ++j)
                if (s->Coef[j] != 0)
                    c->Coef[j] = Omega_Checked(c->Coef[j] + t * s->Coef[j]);
            c->Flags &= ~(OMEGA_N | OMEGA_V);
        }
    // s is handed over after the loop above, since its own entry in column k belongs to the new
    // wildcard and must not be substituted again.
    keep_or_free_substitution(k, s, p);
    // The column is reused, so the number of columns does not change.
    p->Col_To_Var[k] = New_Wildcard_Var();
}

// Picks the column in lo..hi with the smallest non-zero coefficient; on a tie the higher column
// wins. A unit ends the search, as nothing smaller exists. The range must hold a non-zero
// coefficient.
void eliminate_eq_in_columns(Omega_Constraint* e, Omega_Problem* p, int32_t lo, int32_t hi)
{
    int32_t k = 0;
    int64_t best = 0;
    for (int32_t c = hi; c >= lo; --c) {
        const int64_t m = std::abs((int64_t)e->Coef[c]);
        if (m == 0)
            continue;
        if (best == 0 || m < best) {
            best = m;
            k = c;
        }
        if (m == 1)
            break;
    }
    if (k == 0)
        fail(__LINE__, "非零係数が見つからない");
    if (best == 1)
        substitute_unit_eq(k, e, p);
    else
        mod_hat_substitution(k, e, p);
}

// Works on the first equality until the list is empty. The case depends on g, the gcd of its
// unprotected coefficients: 1 eliminates an unprotected column, 0 means that only protected ones
// occur and one of those must go, and a larger g first needs a condition on the protected
// variables.
void eliminate_equalities(Omega_Problem* p, int32_t* bad)
{
    *bad = 0;
    while (Omega_Constraint* e = p->EQ) {
        int64_t g = 0;
        for (int32_t c = p->num_col; c > p->num_protected_col && g != 1; --c)
            if (e->Coef[c] != 0)
                g = Omega_Gcd(g, e->Coef[c]);
        if (g <= 1) {
            if (g == 0)
                eliminate_eq_in_columns(e, p, 1, p->num_protected_col);
            else
                eliminate_eq_in_columns(e, p, p->num_protected_col + 1, p->num_col);
            // Dividing by the common factor is what makes the mod-hat step progress, and it is
            // also where an equality without integer solutions shows up.
            Normalize_All_EQ(p, bad);
            if (*bad)
                return;
            continue;
        }
        // Here the unprotected part is a multiple of g, so the protected part must be one too.
        // Take 4u + 5p - 3 = 0 with u unprotected: g = 4, and the new equality is p + 1 - 4w = 0.
        // Putting p = 4w - 1 into the first gives 4u + 20w - 8 = 0, or u + 5w - 2 = 0, where u has
        // a unit coefficient.
        const int32_t w = Add_Protected_Wildcard_Column(p);
        Omega_Constraint* n = New_Omega_Constraint(p, OMEGA_EQ);
        for (int32_t c = p->num_protected_col; c >= 0; --c)
            n->Coef[c] = e->Coef[c] == 0 ? 0 : Mod_Hat(e->Coef[c], (int32_t)g);
        n->Coef[w] = Omega_Checked(-g);
        Omega_Push_Constraint(p, n);
        Normalize_EQ(n, p, bad);
        if (*bad)
            return;
    }
}

// An unprotected variable without a lower or without an upper bound can be moved far enough to
// meet every inequality it occurs in, so these go together with the column. This holds only once
// the equalities are gone, since one of them could still tie the variable down.
void drop_unbounded_columns(Omega_Problem* p)
{
    for (int32_t col = p->num_col; col > p->num_protected_col;) {
        bool pos = false, neg = false;
        for (const Omega_Constraint* c = p->GE; c; c = c->Next) {
            pos |= c->Coef[col] > 0;
            neg |= c->Coef[col] < 0;
        }
        if (pos && neg) {
            --col;
            continue;
        }
        for (Omega_Constraint* c = p->GE; c;) {
            Omega_Constraint* next = c->Next;
            if (c->Coef[col] != 0) {
                Omega_Unlink_Constraint(p, c);
                Free_Omega_Constraint(c);
            }
            c = next;
        }
        Remove_Column(col, p);
        // Start over from the last column: dropping z - y >= 0 along with z may have taken away
        // the only upper bound of y.
        col = p->num_col;
    }
}

// Tells whether eliminating column j loses nothing although both sides have coefficients above 1.
// That is so when each such pair combines to a plain constant of at least (a - 1) * (b - 1), for
// then the real and the dark shadow both hold trivially. With a = 2, b = 3, l0 = 0 and u0 = 1 the
// constant is 2 and the limit 2, so the pair passes.
bool pairs_are_exact(const Omega_Problem* p, int32_t j)
{
    for (const Omega_Constraint* l = p->GE; l; l = l->Next) {
        const int64_t a = l->Coef[j];
        if (a <= 1)
            continue;
        for (const Omega_Constraint* u = p->GE; u; u = u->Next) {
            const int64_t b = -(int64_t)u->Coef[j];
            if (b <= 1)
                continue;
            if (a * u->Coef[0] + b * l->Coef[0] < (a - 1) * (b - 1))
                return false;
            for (int32_t i = 1; i <= p->num_col; ++i)
                if (a * u->Coef[i] + b * l->Coef[i] != 0)
                    return false;
        }
    }
    return true;
}

// Prefers a column whose elimination is exact. Among exact ones the smallest coefficient size
// wins, then the lowest cost; among inexact ones size alone counts. The caller must make sure that
// an unprotected column exists.
int32_t choose_elimination_column(const Omega_Problem* p, bool* exact)
{
    int32_t best = 0;
    bool best_exact = false;
    int64_t best_size = 0, best_cost = 0;
    for (int32_t j = p->num_col; j > p->num_protected_col; --j) {
        int64_t maxpos = 1, minneg = -1, np = 0, nn = 0;
        for (const Omega_Constraint* c = p->GE; c; c = c->Next) {
            if (c->Coef[j] > 0) {
                ++np;
                maxpos = std::max<int64_t>(maxpos, c->Coef[j]);
            } else if (c->Coef[j] < 0) {
                ++nn;
                minneg = std::min<int64_t>(minneg, c->Coef[j]);
            }
        }
        const int64_t size = std::max(maxpos, -minneg);
        // The number of inequalities left after the step: np + nn go and np * nn come. With 6
        // inequalities, np = 2 and nn = 3 it is 6 + 3 * 1 - 2 = 7.
        const int64_t cost = p->num_ge + nn * (np - 1) - np;
        const bool ex = maxpos == 1 || minneg == -1 || pairs_are_exact(p, j);
        if (!best_exact) {
            if (ex || best == 0 || size < best_size) {
                best = j;
                best_exact = ex;
                best_size = size;
                best_cost = cost;
            }
        } else if (ex && (size < best_size || (size == best_size && cost < best_cost))) {
            best = j;
            best_size = size;
            best_cost = cost;
        }
    }
    if (best == 0)
        fail(__LINE__, "内部矛盾がある");
    *exact = best_exact;
    return best;
}

// Moves the inequalities on column col out of p into two private lists. They belong to
// solve_problem from then on, which frees them when its body returns.
void split_bounds(Omega_Problem* p, int32_t col, Omega_Constraint** lower, Omega_Constraint** upper)
{
    *lower = *upper = nullptr;
    for (Omega_Constraint* c = p->GE; c;) {
        Omega_Constraint* next = c->Next;
        if (c->Coef[col] != 0) {
            Omega_Unlink_Constraint(p, c);
            Omega_Constraint** list = c->Coef[col] > 0 ? lower : upper;
            c->Next = *list;
            *list = c;
        }
        c = next;
    }
}

// Adds to p one combination for each pair of lower bound ax + L >= 0 and upper bound -bx + U >= 0,
// namely aU + bL >= 0, in which x cancels. With dark set, d gets the narrower version. The bounds
// must already have been split off, or they would remain beside their combinations.
void fourier_motzkin_step(Omega_Problem* p, Omega_Problem* d, bool dark, int32_t col, const Omega_Constraint* lower,
                          const Omega_Constraint* upper)
{
    for (const Omega_Constraint* l = lower; l; l = l->Next) {
        const int64_t a = l->Coef[col];
        for (const Omega_Constraint* u = upper; u; u = u->Next) {
            const int64_t b = -(int64_t)u->Coef[col];
            Omega_Constraint* r = New_Omega_Constraint(p, OMEGA_GE);
            /* a product that leaves 32 bits makes the answer unknown, never
             * a false "no solution" */
            for (int32_t j = 0; j <= p->num_col; ++j)
                r->Coef[j] = Omega_Checked(a * u->Coef[j] + b * l->Coef[j]);
            Omega_Push_Constraint(p, r);
            if (dark) {
                Omega_Constraint* s = Copy_Omega_Constraint(r, p);
                s->Flags &= ~(OMEGA_N | OMEGA_V);
                // The dark shadow asks for a gap wide enough to hold an integer. For 2x - 3 >= 0
                // and -3x + 5 >= 0 the real shadow is 2 * 5 + 3 * -3 = 1 >= 0 and holds, while the
                // dark one is 1 - 1 * 2 = -1 and fails; indeed no integer lies between 3/2 and
                // 5/3.
                s->Coef[0] = Omega_Checked((int64_t)r->Coef[0] - (a - 1) * (b - 1));
                Omega_Push_Constraint(d, s);
            }
        }
    }
    // The column goes last, because the loops above still index by the old layout.
    Remove_Column(col, p);
    if (dark)
        Remove_Column(col, d);
}

Omega_Problem* stacked_copy(const Omega_Problem* p)
{
    Omega_Problem* q = Copy_Omega_Problem(p);
    push_problem(q);
    return q;
}

// Puts the bounds split off from p back into a copy of it, which would otherwise lack every
// constraint on the split column.
void add_bound_copies(Omega_Problem* q, const Omega_Problem* p, const Omega_Constraint* lower,
                      const Omega_Constraint* upper)
{
    for (const Omega_Constraint* list : { lower, upper })
        for (const Omega_Constraint* c = list; c; c = c->Next) {
            Omega_Constraint* x = Copy_Omega_Constraint(c, p);
            x->Flags &= ~OMEGA_V;
            Omega_Push_Constraint(q, x);
        }
}

int32_t solve_problem(Omega_Problem* p);

// Searches the solutions the dark shadow misses. Such a solution lies close to some lower bound,
// so the bound is tried as an equality with the slacks 0 to K. p itself must still have the column
// and lack its bounds.
int32_t splinter(Omega_Problem* p, int32_t col, Omega_Constraint* lower, Omega_Constraint* upper)
{
    int64_t m = 0;
    for (const Omega_Constraint* u = upper; u; u = u->Next)
        m = std::max<int64_t>(m, -(int64_t)u->Coef[col]);
    int32_t result = 0;
    for (Omega_Constraint* l = lower; l; l = l->Next) {
        const int64_t a = l->Coef[col];
        // With a = 3 and m = 5 this is floor((12 - 5) / 5) = 1, so slacks 0 and 1 are tried. With
        // a = 1 it is -1 and no splinter is needed.
        const int64_t K = Omega_Floor_Div(a * (m - 1) - m, m);
        if (K > OMEGA_MAX_SPLINTERS)
            Omega_Give_Up();
        for (int64_t i = 0; i <= K; ++i) {
            Omega_Problem* q = stacked_copy(p);
            add_bound_copies(q, p, lower, upper);
            Omega_Constraint* e = Copy_Omega_Constraint(l, p);
            e->Flags = OMEGA_EQ;
            e->Coef[0] = Omega_Checked(l->Coef[0] - i);
            Omega_Push_Constraint(q, e);
            if (solve_problem(q)) {
                result = 1;
                // FIND_ALL has to visit the remaining splinters too; the other modes are content
                // with one solution.
                if (p->mode != FIND_ALL)
                    return result;
            }
        }
        // Slacks up to K are done for this bound, so it is tightened by K + 1 before the next
        // bound is tried. If nothing satisfies the tightened set, the remaining bounds cannot
        // contribute either.
        if (l->Next && K >= 0) {
            l->Coef[0] = Omega_Checked(l->Coef[0] - (K + 1));
            Omega_Problem* q = stacked_copy(p);
            add_bound_copies(q, p, lower, upper);
            q->mode = QUICK_CHECK;
            if (!solve_problem(q))
                return result;
        }
    }
    return result;
}

// A problem known to be solvable ends here. The callback gets a working copy that is freed with
// the stack, so it must not keep it, nor start another solver call, because start_call would free
// the problems still in use.
int32_t leaf(Omega_Problem* p)
{
    if (p->mode == FIND_ALL && find_all_callback)
        find_all_callback(p);
    return 1;
}

// One step of the recursion; returns 0 for no solution. The order matters: equalities go first,
// one-sided columns next, then the inequalities are normalised so that parallel ones can be merged
// by key, and a column is chosen last. The bounds split off are handed out through lower and upper
// so that solve_problem can free them after the deeper calls.
int32_t solve_body(Omega_Problem* p, Omega_Constraint** lower, Omega_Constraint** upper)
{
    // The key supply is limited, so it is renewed before this problem could run past the end of
    // the table.
    if (p->num_ge + (int32_t)Omega_Key_Next >= OMEGA_MAX_KEYS)
        Omega_Reset_Keys();
    // Keys from another generation mean nothing in the present table; dropping V makes them be
    // assigned afresh.
    if (p->key_generation != Omega_Key_Generation) {
        for (Omega_Constraint* c = p->GE; c; c = c->Next)
            c->Flags &= ~OMEGA_V;
        p->key_generation = Omega_Key_Generation;
    }
    int32_t bad = 0;
    if (p->num_eq > 0) {
        Normalize_All_EQ(p, &bad);
        if (!bad)
            eliminate_equalities(p, &bad);
        if (bad)
            return 0;
    }
    if (p->num_ge == 0)
        return leaf(p);
    drop_unbounded_columns(p);
    if (p->num_ge == 0)
        return leaf(p);
    int32_t contradiction = 0, coupled = 0;
    Normalize_All_GE(p, &contradiction, &coupled);
    if (contradiction)
        return 0;
    if (p->num_ge == 0)
        return leaf(p);
    combine_parallel_ge(p, &contradiction);
    if (contradiction)
        return 0;
    // Merging opposite bounds has produced equalities, which have to be eliminated before any
    // further step.
    if (p->num_eq > 0)
        return solve_problem(p);
    // Merging may have removed the constraints that carried the flag, so the earlier value is out
    // of date.
    coupled = 0;
    for (const Omega_Constraint* c = p->GE; c; c = c->Next)
        coupled |= Omega_Has(c, OMEGA_C);
    // Nothing is left to combine. The merge has already compared the lower and upper bound of a
    // lone variable, and choose_elimination_column must not be called when every column is
    // protected.
    if (p->num_col <= 1 || !coupled || p->num_protected_col == p->num_col)
        return leaf(p);
    bool exact = false;
    const int32_t col = choose_elimination_column(p, &exact);
    // APPROX_SIMPLIFY takes the real shadow even where it is inexact, so its result may admit
    // points that the input does not.
    if (exact || p->mode == APPROX_SIMPLIFY) {
        split_bounds(p, col, lower, upper);
        fourier_motzkin_step(p, nullptr, false, col, *lower, *upper);
        return solve_problem(p);
    }
    // SIMPLIFY stops rather than approximate: the columns left are kept as they are and the answer
    // 1 means not refuted.
    if (p->mode == SIMPLIFY) {
        Protect_All_Columns(p);
        return 1;
    }
    split_bounds(p, col, lower, upper);
    // Both copies are taken after the split, so they lack the bounds on col until
    // fourier_motzkin_step adds the real shadow to p1 and the dark one to p2.
    Omega_Problem* p1 = stacked_copy(p);
    Omega_Problem* p2 = stacked_copy(p);
    fourier_motzkin_step(p1, p2, true, col, *lower, *upper);
    // The real shadow contains the projection of every solution, so an empty one settles the
    // matter. A quick check is enough, as its yes decides nothing except in QUICK_CHECK mode.
    p1->mode = QUICK_CHECK;
    if (!solve_problem(p1))
        return 0;
    if (p->mode == QUICK_CHECK)
        return 1;
    if (p->mode != FIND_ALL)
        p2->mode = QUICK_CHECK;
    // A solution of the dark shadow extends to a full one, so a yes is final here. A no still
    // leaves the solutions near the lower bounds, which splinter looks for.
    const int32_t r2 = solve_problem(p2);
    if (r2 && p->mode != FIND_ALL)
        return 1;
    int32_t r = splinter(p, col, *lower, *upper);
    return p->mode == FIND_ALL ? (r | r2) : r;
}

// Wraps solve_body with the depth limit and the release of the split bounds. A give-up skips the
// decrement; start_call sets the depth back to 0.
int32_t solve_problem(Omega_Problem* p)
{
    if (++Omega_Depth > OMEGA_MAX_DEPTH)
        Omega_Give_Up();
    Omega_Constraint* lower = nullptr;
    Omega_Constraint* upper = nullptr;
    const int32_t r = solve_body(p, &lower, &upper);
    free_list(lower);
    free_list(upper);
    --Omega_Depth;
    return r;
}

// Must open each public solve: it frees what an abandoned call left behind and resets the depth
// and the approximate flag.
void start_call(void)
{
    Free_Problem_Stack();
    Omega_Depth = 0;
    approximate = 0;
}

/* Runs one solve behind the give-up point and the arithmetic-trap guard: a
 * give-up or a trap answers that a solution exists, approximately. */
int32_t guarded_solve(Omega_Problem* p)
{
    // Written between saving the context and a possible jump back to it; volatile keeps the value
    // defined after such a jump.
    volatile int32_t result = 1;
    /* the shared trap return point may belong to a caller: keep its context */
    Plat_Context saved;
    std::memcpy(&saved, &signal_guard, sizeof saved);
    Sig_MarkCaught(SIGFPE);
    if (PLAT_SAVE_CONTEXT(signal_guard) == 0) {
        try {
            result = solve_problem(p);
        } catch (const Omega_Give_Up_Signal&) {
            result = 1;
            approximate = 1;
        }
    } else {
        // Reached when a trap jumps back to the saved context.
        result = 1;
        approximate = 1;
    }
    Sig_RestoreHandler(SIGFPE);
    std::memcpy(&signal_guard, &saved, sizeof saved);
    return result;
}

// The test used by Tighten_GE_To_EQ and Remove_Redundant_GE. An approximate answer counts as a
// solution, which makes both leave the constraint as it was.
bool has_solution_unprotected(const Omega_Problem* p)
{
    start_call();
    Omega_Problem* q = stacked_copy(p);
    q->num_protected_col = 0;
    q->mode = DEEP_CHECK;
    const int32_t r = guarded_solve(q);
    Free_Problem_Stack();
    return r != 0;
}
} // namespace

int32_t Omega_Depth;

// The remainder nearest to zero, at least -b/2 and below b/2: (5, 4) gives 1, (-3, 4) gives 1 and
// (2, 4) gives -2. For b = |a| + 1 and |a| > 1 the result is 1 or -1 with the sign opposite to a,
// which mod_hat_substitution relies on.
int32_t Mod_Hat(int32_t a, int32_t b)
{
    int64_t r = (int64_t)a - (int64_t)b * Omega_Floor_Div(a, b);
    if (2 * r >= b)
        r -= b;
    return (int32_t)r;
}

void Free_Problem_Stack(void)
{
    while (stack_top) {
        Omega_Problem* next = stack_top->Next;
        Free_Omega_Problem(stack_top);
        stack_top = next;
    }
}

int Omega_Answer_Is_Approximate(void) { return approximate; }

// Works on a copy with no protected column, so that every variable may be eliminated; p is left as
// it was.
int Problem_Has_Solution(const Omega_Problem* p)
{
    if (!p)
        fail(__LINE__, "入力問題がNULL");
    if (Omega_Dump_Level(3) && Omega_Dump_Stream) {
        std::fputs("\n@@@  Problem_Has_Solution() START\n", Omega_Dump_Stream);
        std::fputs("＜＜＜　入力問題　＞＞＞\n", Omega_Dump_Stream);
        Print_Omega_Problem(Omega_Dump_Stream, p);
    }
    start_call();
    Omega_Problem* q = stacked_copy(p);
    q->num_protected_col = 0;
    q->mode = DEEP_CHECK;
    const int32_t r = guarded_solve(q);
    if (Omega_Dump_Level(2) && Omega_Dump_Stream)
        std::fprintf(Omega_Dump_Stream, "\n@@@  Problem_Has_Solution() END %s\n", r ? "解有り" : "解なし");
    Free_Problem_Stack();
    return r;
}

// Changes p in place and runs in the mode p already carries, so the caller must set that first.
// With result 0 the clean-up is skipped and p must not be read as a simplified problem.
void Simplify_Problem(Omega_Problem* p, int32_t* result)
{
    if (!p)
        fail(__LINE__, "入力問題がNULL");
    if (Omega_Dump_Level(3) && Omega_Dump_Stream) {
        std::fputs("\n@@@  Simplify_Problem() START \n", Omega_Dump_Stream);
        std::fputs("＜＜＜　入力問題　＞＞＞\n", Omega_Dump_Stream);
        Print_Omega_Problem(Omega_Dump_Stream, p);
    }
    start_call();
    *result = guarded_solve(p);
    if (*result) {
        int32_t contradiction = 0, coupled = 0;
        try {
            // Order matters: the remaining columns are protected, the eliminated protected
            // variables come back through their substitutions, and only then are the inequalities
            // normalised. This work can give up as well, hence the handler here outside
            // guarded_solve.
            if (p->num_protected_col != p->num_col)
                Protect_All_Columns(p);
            Restore_Substitutions(p);
            Normalize_All_GE(p, &contradiction, &coupled);
        } catch (const Omega_Give_Up_Signal&) {
            approximate = 1;
        }
        /* a call that gave up leaves a state half-way: its answer is only
         * "maybe", never a broken invariant */
        if (contradiction && !approximate)
            fail(__LINE__, "充足不能な制約");
        Rebuild_Var_To_Col(p);
    }
    if (Omega_Dump_Level(2) && Omega_Dump_Stream) {
        std::fprintf(Omega_Dump_Stream, "\n@@@  Simplify_Problem() END %s\n", *result ? "解有り" : "解なし");
        if (*result && Omega_Dump_Level(3)) {
            std::fputs("＜＜＜　出力問題　＞＞＞\n", Omega_Dump_Stream);
            Print_Omega_Problem(Omega_Dump_Stream, p);
        }
    }
    Free_Problem_Stack();
}

// Calls back once for each leaf that is reached, with the protected columns of p still present.
// The results are regions described by constraints, not single points.
void Find_All_Solutions(const Omega_Problem* p, void (*callback)(Omega_Problem*))
{
    start_call();
    find_all_callback = callback;
    Omega_Problem* q = stacked_copy(p);
    q->mode = FIND_ALL;
    guarded_solve(q);
    find_all_callback = nullptr;
    Free_Problem_Stack();
}

// The first pass may use inexact shadows, so its 0 is final while its 1 is checked again on the
// simplified problem. p stays simplified for the caller.
int Simplify_And_Check_Problem(Omega_Problem* p)
{
    p->mode = APPROX_SIMPLIFY;
    int32_t result = 0;
    Simplify_Problem(p, &result);
    /* a give-up or a trap inside counts as a solution, as everywhere */
    return result && Problem_Has_Solution(p) ? 1 : 0;
}

// For integers the opposite of c >= 0 is -c - 1 >= 0: x - 3 >= 0 turns into -x + 2 >= 0. Applying
// it twice restores the coefficients, which Remove_Redundant_GE uses to undo a trial.
void Negate_GE(Omega_Constraint* c, const Omega_Problem* p)
{
    for (int32_t k = 0; k <= p->num_col; ++k)
        c->Coef[k] = Omega_Checked(-(int64_t)c->Coef[k]);
    c->Coef[0] = Omega_Checked((int64_t)c->Coef[0] - 1);
    c->Flags &= ~(OMEGA_N | OMEGA_V);
}

// Solves a copy and lets combine_parallel_ge add what it finds to p itself. SIMPLIFY mode returns
// before any shadow copies are made, so the equalities come from steps that hold for the whole
// problem.
void Find_Implied_Equalities(Omega_Problem* p)
{
    collector = p;
    start_call();
    Omega_Problem* q = stacked_copy(p);
    q->num_protected_col = 0;
    q->mode = SIMPLIFY;
    guarded_solve(q);
    collector = nullptr;
    Free_Problem_Stack();
}

// Tries c - 1 >= 0 in place of c >= 0. If that has no solution, c can only be 0 and is moved to
// the equalities. With x - 3 >= 0, y >= 0 and -x - y + 3 >= 0, asking for x >= 4 fails, so x = 3.
void Tighten_GE_To_EQ(Omega_Problem* p)
{
    for (Omega_Constraint* c = p->GE; c;) {
        Omega_Constraint* next = c->Next;
        --c->Coef[0];
        const bool solution = has_solution_unprotected(p);
        ++c->Coef[0];
        if (!solution) {
            Omega_Unlink_Constraint(p, c);
            c->Flags = (c->Flags & ~0xFFu) | OMEGA_EQ;
            Omega_Push_Constraint(p, c);
        }
        c = next;
    }
}

// Drops an inequality when the others together with its negation have no solution: x + y >= 0 goes
// beside x >= 0 and y >= 0. It is removed at once, so later tests no longer lean on it and two
// constraints that imply each other do not both vanish.
void Remove_Redundant_GE(Omega_Problem* p)
{
    for (Omega_Constraint* c = p->GE; c;) {
        Omega_Constraint* next = c->Next;
        if (Omega_Has(c, OMEGA_C)) {
            Negate_GE(c, p);
            if (!has_solution_unprotected(p)) {
                Omega_Unlink_Constraint(p, c);
                Free_Omega_Constraint(c);
            } else
                Negate_GE(c, p);
        }
        c = next;
    }
}

// Repeats three steps until a round removes no inequality: find equalities, simplify, drop what is
// redundant. Real variables outside the protected range are first turned into wildcards, which
// leaves the solver free to eliminate them.
void Simplify_Problem_Fully(Omega_Problem* p, int32_t* nonempty)
{
    // Simplify_Problem protects the columns that remain, wildcards included, so they are released
    // again before the next round. The walk goes downwards because releasing a column changes the
    // protected range.
    auto unprotect_wildcards = [p]() {
        for (int32_t c = p->num_protected_col; c >= 1; --c)
            if (p->Col_To_Var[c] < 0)
                Unprotect_Column(p, c);
    };
    for (int32_t c = p->num_protected_col + 1; c <= p->num_col; ++c)
        if (p->Col_To_Var[c] > 0) {
            const int32_t v = p->Col_To_Var[c];
            if (v <= p->max_var)
                p->Var_To_Col[v] = 0;
            p->Col_To_Var[c] = New_Wildcard_Var();
        }
    unprotect_wildcards();
    if (!Problem_Has_Solution(p)) {
        *nonempty = 0;
        return;
    }
    *nonempty = 1;
    for (;;) {
        Find_Implied_Equalities(p);
        Tighten_GE_To_EQ(p);
        int32_t result = 0;
        Simplify_Problem(p, &result);
        // The problem was found solvable above, so an empty result here is an internal error.
        if (!result)
            fail(__LINE__, "入力問題は解なし");
        const int32_t n = p->num_ge;
        Remove_Redundant_GE(p);
        if (p->num_ge == n)
            break;
        unprotect_wildcards();
    }
}

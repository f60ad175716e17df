/*
 * The printed form of Omega problems and constraints, and the two debugging
 * drivers that read a problem from standard input: the stand-alone Omega
 * test (simplify, check, enumerate the solutions and the dependence vectors
 * the protected variables describe) and the interface test of the checked
 * simplification.  A broken or oversized input ends the driver with a
 * message, never the process.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/AFLOW/omega_internal.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/omega_dump";
// It does not return, so the checks that call it need no recovery path after them.
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

/* Standard output, and the Omega dump stream when that is another one. */
void both(const char* text)
{
    std::fputs(text, stdout);
    // The comparison keeps the text from appearing twice when the dump stream is standard output
    // itself.
    if (Omega_Dump_Stream && Omega_Dump_Stream != stdout)
        std::fputs(text, Omega_Dump_Stream);
}
void both_problem(const Omega_Problem* p)
{
    Print_Omega_Problem(stdout, p);
    if (Omega_Dump_Stream && Omega_Dump_Stream != stdout)
        Print_Omega_Problem(Omega_Dump_Stream, p);
}

// The number is parsed into a long and accepted only inside the 32-bit range, so the narrowing
// below loses nothing. On false the caller's variable keeps its old value.
bool read_int(FILE* stream, int32_t* value)
{
    long v = 0;
    if (std::fscanf(stream, "%ld", &v) != 1 || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32_t)v;
    return true;
}

// Standard output is flushed as well, so that text already echoed through both is not left in the
// buffer when a driver gives up on its input.
void refuse(const char* why)
{
    std::fprintf(stderr, "Omega test: %s; the problem is not read\n", why);
    std::fflush(stdout);
}

// A row is max_var + 1 numbers, the constant first and then one coefficient for each variable.
// With max_var = 2 and kind OMEGA_GE, the text "-3 1 0" means x1 - 3 >= 0.
bool read_constraint(FILE* stream, int32_t kind, Omega_Problem* p)
{
    Omega_Constraint* c = New_Omega_Constraint(p, kind);
    for (int32_t k = 0; k <= p->max_var; ++k)
        if (!read_int(stream, &c->Coef[k])) {
            // The row is not linked into the problem yet, so Free_Omega_Problem would not find it;
            // it has to go back to the free list here.
            Free_Omega_Constraint(c);
            return false;
        }
    if (kind == OMEGA_SUBST) {
        int32_t v = 0;
        if (!read_int(stream, &v) || v < 1 || v > p->max_protected_var) {
            Free_Omega_Constraint(c);
            return false;
        }
        c->Subst_Var = (int16_t)v;
        p->Var_To_SUBST[v] = c;
    }
    // Pushing puts the row at the head of its list, so the rows end up in the reverse of their
    // input order.
    Omega_Push_Constraint(p, c);
    return true;
}

/* The header numbers and the rows; null with a message on a broken text. */
Omega_Problem* read_rows(FILE* stream, int32_t max_var, int32_t max_protected, bool echo)
{
    // This test precedes the creation because Create_Omega_Problem answers null above the limit,
    // and the result is used below without a null check.
    if (max_var > OMEGA_MAX_VARS) {
        char text[96];
        std::snprintf(text, sizeof text, "max_var = %d exceeds %d variables", max_var, OMEGA_MAX_VARS);
        refuse(text);
        return nullptr;
    }
    // Create_Omega_Problem treats these same counts as a logical error, so they must be turned
    // into an ordinary refusal before the call.
    if (max_var < 0 || max_protected < 0 || max_protected > max_var) {
        refuse("the variable counts are wrong");
        return nullptr;
    }
    Omega_Problem* p = Create_Omega_Problem(max_var, max_protected);
    if (echo) {
        char text[96];
        std::snprintf(text, sizeof text, "max_var = %d,\tmax_protected_var = %d\n", max_var, max_protected);
        both(text);
    }
    int32_t num_eq = 0, num_ge = 0;
    if (!read_int(stream, &num_eq) || !read_int(stream, &num_ge) || num_eq < 0 || num_ge < 0 ||
        num_eq + num_ge > 10000) {
        refuse("the constraint counts are missing or wrong");
        Free_Omega_Problem(p);
        return nullptr;
    }
    if (echo) {
        char text[96];
        std::snprintf(text, sizeof text, "num_eq = %d,\tnum_ge = %d\n", num_eq, num_ge);
        both(text);
    }
    // The first num_eq rows are equations and the rest inequalities. With num_eq = 1 and num_ge =
    // 2, row 0 is an equation and rows 1 and 2 are inequalities.
    for (int32_t i = 0; i < num_eq + num_ge; ++i)
        if (!read_constraint(stream, i < num_eq ? OMEGA_EQ : OMEGA_GE, p)) {
            refuse("a constraint row is missing or wrong");
            // Freeing the problem also releases the rows that were read successfully before the
            // bad one.
            Free_Omega_Problem(p);
            return nullptr;
        }
    return p;
}

// Omega_Test_Stand_Alone passes this to Find_All_Solutions as its callback; it prints the problem
// it is given and leaves it unchanged.
void print_one_solution(Omega_Problem* p)
{
    both("\n@@@@@@@ ONE OF THE SOLUTION @@@@@@\n");
    both_problem(p);
}

// The lower end is raised to the minus infinity of the distances and the upper end lowered to the
// plus infinity, because column bounds taken from an equation are plain 32-bit values that may lie
// outside that range.
void set_level(DEP_Vector* v, int32_t x, int32_t lo, int32_t hi)
{
    lo = std::max(lo, DEP_Distance_Minus_Infinity);
    hi = std::min(hi, DEP_Distance_Plus_Infinity);
    Set_DEP_Vector_Element(v, x, lo, hi);
}

// This reads the OMEGA_C flag that normalisation stored and does not count coefficients, so the
// rows must have been normalised since their last change. Substitutions are not looked at.
bool has_coupled(const Omega_Problem* p)
{
    for (const Omega_Constraint* lists : { p->EQ, p->GE })
        for (const Omega_Constraint* c = lists; c; c = c->Next)
            if (Omega_Has(c, OMEGA_C))
                return true;
    return false;
}

// Splits one level into its negative, zero and positive parts and continues the enumeration in
// each part that both the column bounds and the level allow. It consumes v, while p stays with the
// caller unchanged. With both ranges at [-3, 5] the branches are [-3, -1], [0, 0] and [1, 5].
void split_level(DEP_Vector_Set* set, DEP_Vector* v, Omega_Problem* p, int32_t base, int32_t x, int32_t c)
{
    int32_t lo = 0, hi = 0, coupled = 0;
    Get_Protected_Column_Bounds(p, c, &lo, &hi, &coupled);
    int32_t vlo = 0, vhi = 0;
    Get_DEP_Vector_Element(v, x, &vlo, &vhi);
    struct Branch {
        bool wanted;
        int32_t sign, lo, hi;
    } branches[] = {
        { lo < 0 && vlo <= -1, -2, vlo, std::min(vhi, -1) },
        { lo <= 0 && hi >= 0 && vlo <= 0 && vhi >= 0, 0, 0, 0 },
        { hi > 0 && vhi >= 1, 2, std::max(vlo, 1), vhi },
    };
    for (const Branch& b : branches) {
        if (!b.wanted)
            continue;
        // Adding the sign, unprotecting and simplifying all alter the problem, so each branch
        // works on a copy. The copy keeps the column order, which is why c is still the right
        // column in it.
        Omega_Problem* q = Copy_Omega_Problem(p);
        // The sign must be added before the column is unprotected: Add_Sign_Constraint accepts a
        // protected column only, and Unprotect_Column may swap another variable into position c.
        Add_Sign_Constraint(q, c, b.sign);
        Unprotect_Column(q, c);
        int32_t result = 0;
        Simplify_Problem(q, &result);
        if (result) {
            DEP_Vector* w = Copy_DEP_Vector(v);
            set_level(w, x, b.lo, b.hi);
            // The recursive call takes over w but not q, which is released below. The recursion
            // ends because q entered it with at least one protected column fewer.
            Enumerate_DEP_Vectors(set, w, q, base);
        }
        Free_Omega_Problem(q);
    }
    // The branches worked on copies, so the undivided vector is no longer needed.
    Free_DEP_Vector(v);
}
} // namespace

FILE* Omega_Dump_Stream;

bool Omega_Dump_Level(int32_t level) { return opt_aflow_omega_dump_level >= level && Phase_Dump_Enabled; }

// Coefficients are printed by column, not by variable, with the constant in front; the Col_To_Var
// line of Print_Omega_Problem tells which variable a column holds.
void Print_Omega_Constraint(FILE* stream, const Omega_Constraint* c, const Omega_Problem* p)
{
    if (!p)
        fail(__LINE__, "入力問題がNULL");
    if (!c)
        fail(__LINE__, "入力制約がNULL");
    std::fprintf(stream, "[%6u]: ", c->Number);
    for (int32_t k = 0; k <= p->num_col; ++k)
        std::fprintf(stream, "%4d", c->Coef[k]);
    const char* n = Omega_Has(c, OMEGA_N) ? "N" : " ";
    const char* cc = Omega_Has(c, OMEGA_C) ? "C" : " ";
    switch (Omega_Kind(c)) {
    case OMEGA_EQ: std::fprintf(stream, " == 0\t%s %s", n, cc); break;
    case OMEGA_GE:
        std::fprintf(stream, " >= 0\t%s ", n);
        // The key is shown only when both OMEGA_N and OMEGA_V are set, since without OMEGA_V the
        // number in Key may be stale.
        if (Omega_Has(c, OMEGA_N)) {
            std::fprintf(stream, "\t%s %s", cc, Omega_Has(c, OMEGA_V) ? "V" : " ");
            if (Omega_Has(c, OMEGA_V))
                std::fprintf(stream, " %4d", c->Key);
        }
        break;
    // A substitution row is the expression that replaces its variable. Coefficients 4 and 2 with
    // Subst_Var 3 say that variable 3 equals 4 plus twice column 1.
    default: std::fprintf(stream, " == Var(%d)", c->Subst_Var); break;
    }
    std::fputs("\n", stream);
}

void Print_Omega_Problem(FILE* stream, const Omega_Problem* p)
{
    if (!p)
        fail(__LINE__, "入力問題がNULL");
    // The mode is used as an index here, so the strings must stay in the order of the mode values.
    static const char* const names[] = { "SIMPLIFY", "APPROX_SIMPLIFY", "QUICK_CHECK", "DEEP_CHECK", "FIND_ALL" };
    std::fprintf(stream, "===== PROBLEM [%6u] =====", p->Number);
    std::fprintf(stream, " Var:(%d %d), Col:(%d %d)", p->max_protected_var, p->max_var, p->num_protected_col,
                 p->num_col);
    if (p->mode == SIMPLIFY || p->mode == QUICK_CHECK)
        std::fprintf(stream, " %s depth:%d ===\n", names[p->mode], Omega_Depth);
    else if (p->mode == DEEP_CHECK || p->mode == FIND_ALL)
        std::fprintf(stream, " %s depth:%d ====\n", names[p->mode], Omega_Depth);
    std::fputs("[列番号]: ", stream);
    for (int32_t k = 0; k <= p->num_col; ++k)
        std::fprintf(stream, "%4d", k);
    std::fputs("\n", stream);
    std::fputs("* EQ_Constraints:\n", stream);
    for (const Omega_Constraint* c = p->EQ; c; c = c->Next)
        Print_Omega_Constraint(stream, c, p);
    std::fputs("* GE_Constraints:\n", stream);
    for (const Omega_Constraint* c = p->GE; c; c = c->Next)
        Print_Omega_Constraint(stream, c, p);
    std::fputs("* SUBST_Constraints:\n", stream);
    for (const Omega_Constraint* c = p->SUBST; c; c = c->Next)
        Print_Omega_Constraint(stream, c, p);
    std::fputs("* Index tables:\n", stream);
    std::fputs("Col_To_Var: ", stream);
    // Negative entries are wildcards, and entry 0 belongs to the constant column.
    for (int32_t k = 0; k <= p->num_col; ++k)
        std::fprintf(stream, "%4d", p->Col_To_Var[k]);
    std::fputs("\n", stream);
    std::fputs("Var_To_SUBST: ", stream);
    for (int32_t v = 0; v <= p->max_protected_var; ++v) {
        if (p->Var_To_SUBST[v])
            std::fprintf(stream, "[%6u] ", p->Var_To_SUBST[v]->Number);
        else
            std::fputs("[      ] ", stream);
    }
    std::fputs("\n", stream);
    std::fputs("=============================================================\n", stream);
}

// Lines that start with '%' are echoed and skipped until the header line is found. Whatever
// follows the two counts on that line is dropped with it; the constraint counts are read from the
// text after it.
Omega_Problem* Read_Omega_Problem(FILE* stream)
{
    char line[512];
    for (;;) {
        if (!std::fgets(line, sizeof line, stream)) {
            refuse("the input ends before the variable counts");
            return nullptr;
        }
        if (line[0] != '%')
            break;
        both(line);
    }
    long max_var = 0, max_protected = 0;
    // This wide range only keeps the two casts below from losing bits; the real limits are applied
    // by read_rows, which can then name the excessive count in its message.
    if (std::sscanf(line, "%ld %ld", &max_var, &max_protected) != 2 || max_var > 1000000 || max_var < -1000000 ||
        max_protected > 1000000 || max_protected < -1000000) {
        refuse("the variable counts are missing or wrong");
        return nullptr;
    }
    return read_rows(stream, (int32_t)max_var, (int32_t)max_protected, true);
}

// Starts with every level unbounded and lets the enumeration narrow and split them. The problem is
// altered on the way but still belongs to the caller; the vector is handed over.
void Search_DEP_Vectors(Omega_Problem* p)
{
    // The count is saved first because Unprotect_Column recomputes max_protected_var while the
    // enumeration runs.
    const int32_t n = p->max_protected_var;
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    DEP_Vector* v = Create_DEP_Vector(n);
    for (int32_t l = 1; l <= n; ++l)
        Set_DEP_Vector_Element(v, l, DEP_Distance_Minus_Infinity, DEP_Distance_Plus_Infinity);
    // The last argument is the number of protected columns at which the enumeration stops. With 5
    // protected columns and 3 levels it stops at 2.
    Enumerate_DEP_Vectors(set, v, p, p->num_protected_col - n);
    std::fputs("\n============= DEP_Vector_Set of Problem ============\n", stdout);
    AFLOW_Dump_Stream = stdout;
    Print_DEP_Vector_Set(set);
    std::fputs("\n\n\n\n", stdout);
    Free_DEP_Vector_Set(set);
}

// Each pass first settles the levels whose range can be read straight from the column bounds. When
// nothing more can be settled that way, the first open level is split by sign and the recursion
// does the rest. The vector is consumed on each path, by the set, by split_level or by freeing it;
// p is altered but not freed.
void Enumerate_DEP_Vectors(DEP_Vector_Set* set, DEP_Vector* v, Omega_Problem* p, int32_t base)
{
    while (p->num_protected_col > base) {
        bool changed = false;
        const bool coupled_problem = has_coupled(p);
        // The direction matters. Unprotect_Column swaps the last protected column into position c,
        // and going downwards that column has already been visited, so none is skipped.
        for (int32_t c = p->num_protected_col; c >= 1; --c) {
            const int32_t x = p->Col_To_Var[c];
            if (x <= 0 || x > p->max_protected_var || x > v->Dimension)
                continue;
            int32_t lo = 0, hi = 0, coupled = 0;
            Get_Protected_Column_Bounds(p, c, &lo, &hi, &coupled);
            // Counts the signs the column can take: [1, 5] gives 1, [0, 5] gives 2 and [-2, 3]
            // gives 3.
            const int32_t signs = (lo < 0) + (lo <= 0 && 0 <= hi) + (hi > 0);
            // Without coupled rows the columns do not depend on one another, so their ranges can
            // be recorded together. With coupled rows a column is settled here only if a single
            // sign is possible, since otherwise its sign may decide the ranges of other levels.
            if (!coupled_problem || signs == 1) {
                int32_t vlo = 0, vhi = 0;
                Get_DEP_Vector_Element(v, x, &vlo, &vhi);
                // The level is narrowed to what it has in common with the column: a level known to
                // be [0, 9] and a column [-2, 3] give [0, 3].
                set_level(v, x, std::max(vlo, lo), std::max(std::max(vlo, lo), std::min(vhi, hi)));
                // The bounds had to be read first, because afterwards position c may hold another
                // variable.
                Unprotect_Column(p, c);
                if (coupled_problem)
                    changed = true;
            }
        }
        if (changed) {
            int32_t result = 0;
            // With coupled rows, giving up a column can change what the remaining rows say, so the
            // problem is simplified again before any more bounds are read. A zero result discards
            // the vector.
            Simplify_Problem(p, &result);
            if (!result) {
                Free_DEP_Vector(v);
                return;
            }
            continue;
        }
        if (p->num_protected_col == base)
            break;
        /* branch on the first level still open, keeping the leading levels
         * lexicographically non-negative */
        bool leading = true;
        for (int32_t x = 1; x <= p->max_protected_var && x <= v->Dimension; ++x) {
            int32_t vlo = 0, vhi = 0;
            Get_DEP_Vector_Element(v, x, &vlo, &vhi);
            if (leading) {
                // While all earlier levels are zero, a level that can only be negative makes the
                // whole vector lexicographically negative, so it is dropped.
                if (vhi < 0) {
                    Free_DEP_Vector(v);
                    return;
                }
                // A leading level of [-2, 4] becomes [0, 4]; split_level reads the level again and
                // therefore makes no negative branch for it.
                if (vlo < 0)
                    set_level(v, x, 0, vhi);
            }
            // A column number above zero means the level is still protected, hence open. Settled
            // levels before it have been passed over.
            if (p->Var_To_Col[x] > 0) {
                split_level(set, v, p, base, x, p->Var_To_Col[x]);
                return;
            }
            // Once a level may be positive, the levels after it are free to be negative.
            if (vhi > 0)
                leading = false;
        }
        /* only wildcards are left protected: the levels are settled */
        break;
    }
    if (Problem_Has_Solution(p))
        Add_DEP_Vector_To_Set(v, set);
    else
        Free_DEP_Vector(v);
}

void Omega_Test_Stand_Alone(void)
{
    Init_Omega_Test();
    // Reading comes after Init_Omega_Test, which sets the dump stream that the echo writes to.
    Omega_Problem* p0 = Read_Omega_Problem(stdin);
    if (!p0) {
        Term_Omega_Test();
        return;
    }
    Omega_Problem* p = Copy_Omega_Problem(p0);
    both("\n************* INPUT PROBLEM ***************\n");
    both_problem(p);
    int32_t result = 0;
    Simplify_Problem(p, &result);
    both("\n************* SIMPLIFIED PROBLEM ***************\n");
    if (!result)
        both("\nNO SOLUTION!!\n");
    else {
        both("\nSOLUTION EXIST ...\n");
        both_problem(p);
        both("\n\n\n\n******* CHECK IF SOLUTION EXIST ******\n");
        if (!Problem_Has_Solution(p))
            both("\nNO SOLUTION!!\n");
        else {
            both("\nSOLUTION REALLY EXIST ...\n");
            both_problem(p);
            // The search for all solutions gets its own copy, since unprotecting columns changes
            // the problem and p is still needed for the dependence vectors.
            Omega_Problem* q = Copy_Omega_Problem(p);
            bool wildcard = false;
            // Downwards for the same reason as in Enumerate_DEP_Vectors: the swap brings in a
            // column that has already been examined.
            for (int32_t c = q->num_col; c >= 1; --c)
                if (q->Col_To_Var[c] < 0 && c <= q->num_protected_col) {
                    Unprotect_Column(q, c);
                    wildcard = true;
                }
            if (wildcard) {
                std::fputs("\n\n\n\n******* SEARCH ALL SOLUTION ******\n", stdout);
                if (Omega_Dump_Stream && Omega_Dump_Stream != stdout)
                    std::fputs("\n\n\n\n******* SEARCH ALL SOTUTION ******\n", Omega_Dump_Stream);
                Find_All_Solutions(q, print_one_solution);
            }
            Free_Omega_Problem(q);
            if (p->max_protected_var > 0) {
                both("\n\n\n\n******* SEARCH DEP_VECTORs ******\n");
                Search_DEP_Vectors(p);
            }
        }
    }
    // Both problems must be freed before Term_Omega_Test, which deletes the memory section they
    // live in.
    Free_Omega_Problem(p);
    Free_Omega_Problem(p0);
    Term_Omega_Test();
    /* the dump stream is the analysis's own, which later dumps still use */
    std::fflush(stdout);
    if (Omega_Dump_Stream)
        std::fflush(Omega_Dump_Stream);
}

// Takes the same numbers as the stand-alone driver, but without '%' lines and without echoing the
// counts.
void Omega_Interface_Test(void)
{
    Init_Omega_Test();
    long max_var = 0, max_protected = 0;
    Omega_Problem* p = nullptr;
    if (std::scanf("%ld %ld", &max_var, &max_protected) != 2 || max_var > 1000000 || max_var < -1000000 ||
        max_protected > 1000000 || max_protected < -1000000)
        refuse("the variable counts are missing or wrong");
    else
        p = read_rows(stdin, (int32_t)max_var, (int32_t)max_protected, false);
    if (!p) {
        Term_Omega_Test();
        return;
    }
    std::fputs("\n入力問題\n", stdout);
    Print_Omega_Problem(stdout, p);
    if (!Simplify_And_Check_Problem(p)) {
        /* the answer ends this test, not the compilation */
        std::fputs("解なし\n", stdout);
        Free_Omega_Problem(p);
        Term_Omega_Test();
        std::fflush(stdout);
        return;
    }
    std::fputs("\n出力問題\n", stdout);
    Print_Omega_Problem(stdout, p);
    for (int32_t kind : { OMEGA_GE, OMEGA_EQ }) {
        std::fputs(kind == OMEGA_GE ? "不等式\n" : "等式\n", stdout);
        for (const Omega_Constraint* c = kind == OMEGA_GE ? p->GE : p->EQ; c; c = c->Next) {
            // Rows are printed in variable order, whatever columns the solver left them in. With
            // Col_To_Var = 0, 3, 1 and coefficients 5, 2, -1 the output for max_var = 3 is 5, -1,
            // 0, 2.
            for (int32_t v = 0; v <= p->max_var; ++v) {
                int32_t col = -1;
                for (int32_t k = 0; k <= p->num_col; ++k)
                    if (p->Col_To_Var[k] == v) {
                        col = k;
                        break;
                    }
                /* a variable the simplification eliminated has coefficient 0 */
                std::printf("%3d", col < 0 ? 0 : c->Coef[col]);
            }
            std::fputs("\n", stdout);
        }
    }
    Free_Omega_Problem(p);
    Term_Omega_Test();
    std::fflush(stdout);
}

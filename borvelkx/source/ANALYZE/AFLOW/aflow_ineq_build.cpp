/*
 * Inequality regions from IL: the scalar variables of an expression, the
 * expression as a linear form over them, and the values a loop's control
 * variable takes.  A scalar is known by its interprocedural object; a leaf
 * without one cannot be told apart from the others and makes the
 * expression unusable, never a guess.
 */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_doloop.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/region_analysis2";

// The abort after the LogicalError call keeps the noreturn promise even if that call comes back,
// so callers need no return statement behind fail.
[[noreturn]] void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

bool accepted_kind(int32_t kind)
{
    switch (kind) {
    case IL_ADD:
    case IL_CONST:
    case IL_DIV:
    case IL_MINUS:
    case IL_MUL:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_SUB: return true;
    default: return false;
    }
}

const void* ip_object_of_leaf(const ILNode* leaf)
{
    const Object* o = Get_Object_Of_Node(leaf);
    return o ? o->IP_Object : nullptr;
}

/* false when some node cannot be part of a region */
/* The scalars collected from an expression, one cell each in the order of
 * their slots; the cells go with the list. */
struct Collected_Variables : Region_Variable_List {
    bool has(const void* ip) const { return find(RV_OBJECT, reinterpret_cast<intptr_t>(ip)) != 0; }
    void add(const void* ip) { append(RV_OBJECT, reinterpret_cast<intptr_t>(ip)); }
};

// Walks the expression depth first and gives an object its slot where it is first met: i + n + i,
// visited left to right, yields i in slot 1 and n in slot 2. After a failure the list may hold
// part of the scalars, so the caller has to discard it.
bool collect(const ILNode* e, Collected_Variables& objects)
{
    if (!e || !accepted_kind(IL_Kind(e)))
        return false;
    const int32_t shape = IL_Shape(e);
    // An accepted kind with one of these two shapes means a malformed tree, so the run ends here
    // instead of the expression being reported as unusable.
    if (shape == 4 || shape == 5)
        fail(__LINE__, "3子や可変子をもつノードがあるとリージョンにできないはず");
    if (IL_Kind(e) == IL_OPT_ID) {
        const void* ip = ip_object_of_leaf(e);
        if (!ip)
            return false;
        if (!objects.has(ip))
            objects.add(ip);
        return true;
    }
    bool ok = true;
    // Once one child has failed, the short circuit keeps the later ones from being walked.
    IL_ForEachChild(e, [&](ILNode* c) { ok = ok && collect(c, objects); });
    return ok;
}

using Form = std::vector<int64_t>;

bool fits(const Form& f)
{
    for (int64_t v : f)
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
    return true;
}

bool constant_only(const Form& f)
{
    for (size_t k = 1; k < f.size(); ++k)
        if (f[k])
            return false;
    return true;
}

// Builds the form bottom up: out[0] is the constant, out[k] the coefficient of table slot k. With
// i in slot 1 and j in slot 2, 2*(i+3)-j gives {6, 2, -1}. A level that succeeds has passed fits,
// so the operands hold 32-bit values and the 64-bit sums and products formed here cannot overflow.
// When the result is false, out must not be used.
bool linear(Region_Variable* const* table, int32_t n, const ILNode* e, Form& out)
{
    out.assign((size_t)n + 1, 0);
    if (!e)
        return false;
    Form a, b;
    switch (IL_Kind(e)) {
    case IL_ADD:
    case IL_SUB:
        if (!linear(table, n, IL_Op(e, 1), a) || !linear(table, n, IL_Op(e, 2), b))
            return false;
        for (int32_t k = 0; k <= n; ++k)
            out[(size_t)k] = IL_Kind(e) == IL_ADD ? a[(size_t)k] + b[(size_t)k] : a[(size_t)k] - b[(size_t)k];
        break;
    case IL_MINUS:
        if (!linear(table, n, IL_Op(e, 1), a))
            return false;
        for (int32_t k = 0; k <= n; ++k)
            out[(size_t)k] = -a[(size_t)k];
        break;
    case IL_MUL: {
        if (!linear(table, n, IL_Op(e, 1), a) || !linear(table, n, IL_Op(e, 2), b))
            return false;
        // One side has to be free of variables, or the product is not linear. If both are
        // constants the left one is the factor: 3*4 scales {4} by 3 and gives {12}.
        const bool left = constant_only(a);
        if (!left && !constant_only(b))
            return false;
        const int64_t factor = left ? a[0] : b[0];
        const Form& other = left ? b : a;
        for (int32_t k = 0; k <= n; ++k)
            out[(size_t)k] = factor * other[(size_t)k];
        break;
    }
    case IL_DIV: {
        if (!linear(table, n, IL_Op(e, 1), a) || !linear(table, n, IL_Op(e, 2), b))
            return false;
        if (!constant_only(b) || b[0] == 0)
            return false;
        // A quotient is accepted when the divisor leaves no remainder in any term: (4*i+8)/4
        // becomes {2, 1}, while (4*i+6)/4 is refused because 6 % 4 is 2 and truncation would break
        // the linear form.
        for (int32_t k = 0; k <= n; ++k) {
            if (a[(size_t)k] % b[0])
                return false;
            out[(size_t)k] = a[(size_t)k] / b[0];
        }
        break;
    }
    case IL_CONST: {
        int64_t v = 0;
        if (!Hopt_GetIntConstValue(e, &v))
            return false;
        out[0] = v;
        break;
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const void* ip = ip_object_of_leaf(e);
        int32_t slot = 0;
        // The lowest slot holding the object wins, as in Find_Region_Variable. An entry with a
        // nonzero Extra is a different variable, and a leaf without an object finds no slot.
        for (int32_t k = 1; k <= n && ip && !slot; ++k)
            if (table[k]->Kind == RV_OBJECT && reinterpret_cast<const void*>(table[k]->Value) == ip &&
                table[k]->Extra == 0)
                slot = k;
        if (!slot)
            return false;
        out[(size_t)slot] = 1;
        break;
    }
    default: return false;
    }
    return fits(out);
}

// The narrowing loses nothing because linear has already passed the form through fits. The array
// has one entry more than the table has variables.
int32_t* to_coefficients(const Form& f)
{
    auto* c = static_cast<int32_t*>(AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(int32_t) * f.size())));
    for (size_t k = 0; k < f.size(); ++k)
        c[k] = (int32_t)f[k];
    return c;
}

void add_inequality(ArrayRegion* piece, const Form& f)
{
    Region_Constraint* c = New_Constraint(piece->Nvars);
    for (int32_t k = 0; k <= piece->Nvars; ++k)
        c->Coef[k] = (int32_t)f[(size_t)k];
    Add_Region_Constraint(piece, false, c);
}
} // namespace

// Returns a fresh table with copies of the old variables in their old slots and the new one behind
// them; the old table is left as it was. With *n at 0 the old table is not read, so it may be
// null.
Region_Variable** Add_Region_Variable(Region_Variable* const* table, int32_t* n, int32_t kind, intptr_t value,
                                      int32_t extra)
{
    Region_Variable** t =
        static_cast<Region_Variable**>(AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(Region_Variable*) * (*n + 2))));
    for (int32_t k = 1; k <= *n; ++k) {
        t[k] = New_Variable();
        *t[k] = *table[k];
    }
    Region_Variable* v = New_Variable();
    v->Kind = kind;
    switch (kind) {
    case RV_LOOP:
    case RV_LOOP_STEP:
    case RV_INVARIANT: v->Value = value; break;
    case RV_OBJECT:
        v->Value = value;
        v->Extra = extra;
        break;
    // Here value is not stored: it is either 0 or the address of an int32_t that receives the
    // number drawn for the new variable.
    case RV_ALPHA:
        v->Value = New_Alpha_Number();
        if (value)
            *reinterpret_cast<int32_t*>(value) = (int32_t)v->Value;
        break;
    default: fail(__LINE__, "追加する変数の種別が不正");
    }
    t[++*n] = v;
    return t;
}

// A null result with *n at -1 means the expression is unusable. An expression of constants alone
// is usable and gives a table that is not null with *n at 0.
Region_Variable** Collect_Expression_Variables(const ILNode* e, int32_t* n)
{
    Collected_Variables objects;
    *n = 0;
    if (!collect(e, objects)) {
        *n = -1;
        return nullptr;
    }
    Region_Variable** t = static_cast<Region_Variable**>(
        AllocMemZero(ArrayRegion_Mem, (int32_t)(sizeof(Region_Variable*) * ((size_t)objects.Count + 1))));
    // The variables are copied because the list frees its own when it goes out of scope.
    for (const Region_Variable_Link* c = objects.Head; c; c = c->Next) {
        t[c->Index] = New_Variable();
        *t[c->Index] = *c->Variable;
    }
    *n = objects.Count;
    return t;
}

int32_t* Linearize_Expression(Region_Variable* const* table, int32_t n, const ILNode* e)
{
    Form f;
    if (!linear(table, n, e, f))
        return nullptr;
    return to_coefficients(f);
}

// Describes the control variable i by up to two inequalities and, for strides other than 1 and -1,
// one equality. An inclusive loop from 1 to 100 by 1 gives i - 1 >= 0 and 100 - i >= 0. What
// cannot be written linearly is left out and the piece marked approximate; without a usable
// control variable or step the answer is AR_UNKNOWN.
ArrayRegion* Make_Region_Of_Loop_Iteration(Loop* loop)
{
    if (!Hopt_IsDoFormLoop(loop))
        return AR_UNKNOWN;
    const Object* control = Hopt_GetLoopControlVar(loop);
    /* a control variable that cannot be named cannot be told from the
     * scalars of its bounds */
    if (!control || !control->IP_Object)
        return AR_UNKNOWN;
    const ILNode* bound = Hopt_GetLoopTerminationTest(loop);
    const bool simple = Hopt_IsSimpleInductionLoop(loop);
    const ILNode* init = simple ? Hopt_GetLoopInitialValue(loop) : nullptr;
    int32_t n = 0;
    Region_Variable** table = Collect_Expression_Variables(bound, &n);
    // An unusable bound left -1 in n, and the code below needs a count of 0 for an empty table.
    // The bound then fails in linear as well, which marks the piece approximate.
    if (!table)
        n = 0;
    if (simple) {
        int32_t ni = 0;
        Region_Variable** ti = Collect_Expression_Variables(init, &ni);
        if (!ti)
            ni = 0;
        int32_t m = 0;
        Region_Variable** merged = Merge_Variable_Tables(ti, ni, table, n, &m);
        if (!merged)
            return AR_UNKNOWN;
        table = merged;
        n = m;
    }
    table = Add_Region_Variable(table, &n, RV_OBJECT, reinterpret_cast<intptr_t>(control->IP_Object), 0);
    // Tables grow at the end, so this index still names the control variable after an alpha has
    // been added.
    const int32_t added = n;
    int64_t step = 0;
    // The sign of the step decides the direction of both inequalities, so it must be a known
    // nonzero constant.
    if (!Hopt_GetConstStepOfUpdate(Hopt_GetLoopUpdateStmt(loop), &step) || step == 0 || step < INT32_MIN ||
        step > INT32_MAX)
        return AR_UNKNOWN;
    int32_t k = 0;
    if (step != 1 && step != -1) {
        table = Add_Region_Variable(table, &n, RV_ALPHA, 0, 0);
        k = n;
    }
    if (n > 50)
        return AR_UNKNOWN;
    ArrayRegion* piece = New_Region(n);
    // The variables themselves move into the piece, and Free_Region releases them with it.
    for (int32_t s = 1; s <= n; ++s)
        piece->Vars[s] = table[s];
    piece->Ndims = 0;
    /* a bound that names the control variable has it in an earlier slot,
     * the one the linear forms use */
    const int32_t i = Find_Region_Variable(table[added], piece->Vars, n);
    if (i == 0)
        fail(__LINE__, "変数テーブルが見つからない");
    Form f;
    if (simple) {
        if (!linear(piece->Vars, n, init, f))
            piece->Approximate = 1;
        else {
            /* i - init >= 0 going up, init - i >= 0 going down */
            if (step > 0)
                for (int64_t& x : f)
                    x = -x;
            // With an initial value of 5, an upward loop has {-5} here and gets i - 5 >= 0, a
            // downward one has {5} and gets 5 - i >= 0.
            f[(size_t)i] += step > 0 ? 1 : -1;
            add_inequality(piece, f);
        }
    }
    if (!linear(piece->Vars, n, bound, f))
        piece->Approximate = 1;
    else {
        // The bound is on the other side of i: bound - i >= 0 going up, i - bound >= 0 going down.
        if (step < 0)
            for (int64_t& x : f)
                x = -x;
        f[(size_t)i] += step > 0 ? -1 : 1;
        // A zero condition makes the bound exclusive, and over integers that is one less: with
        // bound 100 going up, 99 - i >= 0 replaces 100 - i >= 0.
        if (!Hopt_GetLoopTerminationCond(loop))
            f[0] -= 1;
        if (fits(f))
            add_inequality(piece, f);
        else
            piece->Approximate = 1;
    }
    if (k) {
        if (!simple && step > 0) {
            piece->Approximate = 1;
            return piece;
        }
        if (!linear(piece->Vars, n, init ? init : Hopt_GetLoopInitialValue(loop), f)) {
            // The bounds found so far stay valid without the stride, so they are kept and the
            // piece is marked.
            piece->Approximate = 1;
            return piece;
        }
        /* init - i + step * k = 0 */
        f[(size_t)i] -= 1;
        // With init 1 and step 2 the row reads 1 - i + 2*k = 0, which leaves 1, 3, 5 for i as k
        // runs through 0, 1, 2.
        f[(size_t)k] += step;
        Region_Constraint* c = New_Constraint(n);
        for (int32_t s = 0; s <= n; ++s)
            c->Coef[s] = (int32_t)f[(size_t)s];
        Add_Region_Constraint(piece, true, c);
    }
    return piece;
}

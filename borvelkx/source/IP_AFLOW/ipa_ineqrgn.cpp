/*
 * Region expressions in inequality form and their conversion from the
 * list form.  The set operations themselves are those of the array
 * data-flow analysis over the Omega test.
 */
#include "IP_AFLOW/ipa_ineqrgn.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_Ineqrgn", line, 1, text, nullptr); }

constexpr int WORK_MAX = 49;

/* The variables of the record being built: dimensions first, then the
 * scalars the bounds name, in the order met. */
struct Work_Var_Info {
    int32_t kind;
    intptr_t value;
    int32_t mark;
};
struct Work_Var_Table {
    Work_Var_Info vars[WORK_MAX + 1];
    int32_t count;
    bool in_use;
} work_Var_Table;

MemSection* work_Var_Info_Hash_Mem;

/* One use of the work table at a time. */
struct Work_Use {
    Work_Use()
    {
        if (work_Var_Table.in_use) fail(__LINE__, "work_Var_Table is already used");
        work_Var_Table.in_use = true;
        work_Var_Table.count = 0;
        if (!work_Var_Info_Hash_Mem)
            CreateMemSection(&work_Var_Info_Hash_Mem, "work_Var_Info_Hash_Mem");
        else
            FlushMemSection(work_Var_Info_Hash_Mem);
    }
    ~Work_Use() { work_Var_Table.in_use = false; }
    Work_Use(const Work_Use&) = delete;
    Work_Use& operator=(const Work_Use&) = delete;
};

int32_t add_work_var(int32_t kind, intptr_t value, int32_t mark)
{
    if (work_Var_Table.count >= WORK_MAX) fail(__LINE__, "work_Var_Info overflowed");
    Work_Var_Info& v = work_Var_Table.vars[++work_Var_Table.count];
    v.kind = kind;
    v.value = value;
    v.mark = mark;
    return work_Var_Table.count;
}

int32_t find_named(void* object)
{
    for (int32_t k = 1; k <= work_Var_Table.count; ++k)
        if (work_Var_Table.vars[k].kind == RV_OBJECT && work_Var_Table.vars[k].value == reinterpret_cast<intptr_t>(object))
            return k;
    return 0;
}

void register_exp(exp* e)
{
    if (!e) return;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        return;
    case C_IDENT:
        if (!find_named(e->lvdictp)) add_work_var(RV_OBJECT, reinterpret_cast<intptr_t>(e->lvdictp), 0);
        return;
    case C_BINARY:
        register_exp(e->lexp1);
        register_exp(e->lexp2);
        return;
    case C_NARY:
        for (ar_cell* c = e->lexplist; c; c = c->next) register_exp(static_cast<exp*>(c->elem));
        return;
    default:
        fail(__LINE__, "ノードの種類が不正");
    }
}

void register_bounds(ar_cell* rlus)
{
    for (ar_cell* c = rlus; c; c = c->next) {
        rlu* r = static_cast<rlu*>(c->elem);
        register_exp(r->llower);
        register_exp(r->lupper);
    }
}

/* c += f * e; false, with c unusable, when a coefficient leaves 32 bits */
bool IPA_Add_Linear_Exp(Region_Constraint* c, int32_t f, exp* e)
{
    if (!c) fail(__LINE__, "iconstraint == NUL");
    if (!e) fail(__LINE__, "iexp == NULL");
    ar_overflow = 0;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        c->Coef[0] = ar_add32(c->Coef[0], ar_mul32(f, e->wcoef));
        break;
    case C_IDENT: {
        const int32_t k = find_named(e->lvdictp);
        if (!k) fail(__LINE__, "IP_Objectが未登録");
        c->Coef[k] = ar_add32(c->Coef[k], ar_mul32(f, e->wcoef));
        break;
    }
    case C_NARY:
        if (e->tcode != T_ADDN) fail(__LINE__, "線形化不能 ");
        for (ar_cell* x = e->lexplist; x; x = x->next) {
            exp* t = static_cast<exp*>(x->elem);
            const int cls = t ? ar_tclass(t->tcode) : C_INVALID;
            if (cls != C_CONST && cls != C_IDENT) fail(__LINE__, "線形化不能 ");
            const int32_t g = ar_mul32(f, e->wcoef);
            if (ar_overflow || !IPA_Add_Linear_Exp(c, g, t)) return false;
        }
        break;
    case C_BINARY:
        fail(__LINE__, "線形化不能 ");
    default:
        fail(__LINE__, "ノードの種類が不正");
    }
    return !ar_overflow;
}

/* x_k - l >= 0 (lower) or u - x_k >= 0; false when it cannot be written */
bool bound_constraint(ArrayRegion* record, int32_t k, exp* bound, bool lower)
{
    if (!bound || !IPA_Exp_Is_Linear(bound)) return false;
    Region_Constraint* c = New_Constraint(record->Nvars);
    c->Coef[k] = lower ? 1 : -1;
    if (!IPA_Add_Linear_Exp(c, lower ? -1 : 1, bound)) {
        Free_Constraint(c);
        return false;
    }
    c->Prev = nullptr;
    c->Next = record->GE;
    if (record->GE) record->GE->Prev = c;
    record->GE = c;
    return true;
}

/* The bounds of one range as constraints on dimension k; open or whole
 * sides give none.  False when a side was left out. */
bool range_constraints(ArrayRegion* record, int32_t k, rlu* r)
{
    const bool whole = r->wflags & RLU_WHOLE;
    bool complete = true;
    if (whole || (r->wflags & RLU_LOW_OPEN) || !bound_constraint(record, k, r->llower, true)) complete = false;
    exp* upper = (r->wflags & RLU_POINT) && !r->lupper ? r->llower : r->lupper;
    if (whole || (r->wflags & RLU_HIGH_OPEN) || !bound_constraint(record, k, upper, false)) complete = false;
    return complete;
}

bool certainly_empty(const rlu* r) { return (r->wflags & RLU_EMPTY) && (r->wflags & RLU_EXACT); }

bool allowed() { return opt_ip_aflow_use_ineqrgn != 0; }

bool is_ineq(const rgnexp* e) { return e && (e->wflags & RGNEXP_INEQ); }

enum Op { OP_ADD, OP_MULT, OP_SUB };

rgnexp* system_route(Op op, rgnexp* a, rgnexp* b)
{
    ArrayRegion* sa = IPA_Rgnexp_To_System(a);
    ArrayRegion* sb = IPA_Rgnexp_To_System(b);
    ArrayRegion* s = op == OP_ADD ? Union_Regions(sa, sb) : op == OP_MULT ? Intersect_Regions(sa, sb) : Subtract_Regions(sa, sb);
    if (!is_ineq(a)) Free_Region_List(sa);
    if (!is_ineq(b)) Free_Region_List(sb);
    return IPA_System_To_Rgnexp(s ? s : AR_EMPTY);
}

rgnexp* dispatch(Op op, rgnexp* a, rgnexp* b)
{
    if ((is_ineq(a) || is_ineq(b)) && !allowed()) fail(__LINE__, "線形不等式系リージョンが不当に出現した");
    if (allowed() && (opt_ip_aflow_force_ineqrgn || is_ineq(a) || is_ineq(b))) return system_route(op, a, b);
    rgnexp* r = op == OP_ADD ? ar_rgnexp_add(a, b) : op == OP_MULT ? ar_rgnexp_mult(a, b) : ar_rgnexp_sub(a, b);
    if (allowed() && (a->wflags & RLU_EXACT) && (b->wflags & RLU_EXACT) && !(r->wflags & RLU_EXACT) && r != a &&
        r != b && IPA_Rgnexp_Is_Linear(a) && IPA_Rgnexp_Is_Linear(b)) {
        ar_rgnexp_del0ref(r);
        return system_route(op, a, b);
    }
    return r;
}

struct Saved_Sections {
    MemSection* regions;
    MemSection* hash;
};
Saved_Sections section_stack[4];
int section_depth;

} // namespace

bool IPA_Exp_Is_Linear(exp* e)
{
    if (!e) return false;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        return true;
    case C_BINARY:
        return false;
    case C_NARY:
        if (e->tcode != T_ADDN) return false;
        for (ar_cell* c = e->lexplist; c; c = c->next) {
            exp* t = static_cast<exp*>(c->elem);
            const int cls = t ? ar_tclass(t->tcode) : C_INVALID;
            if (cls != C_CONST && cls != C_IDENT) return false;
        }
        return true;
    default:
        fail(__LINE__, "ノードの種類が不正");
    }
}

bool IPA_Rgnexp_Is_Linear(rgnexp* e)
{
    if (is_ineq(e)) return static_cast<ArrayRegion*>(e->lconstraints) != AR_UNKNOWN;
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        rgn* r = static_cast<rgn*>(c->elem);
        for (ar_cell* d = r ? r->llarge : nullptr; d; d = d->next) {
            rlu* x = static_cast<rlu*>(d->elem);
            if ((x->llower && !IPA_Exp_Is_Linear(x->llower)) || (x->lupper && !IPA_Exp_Is_Linear(x->lupper)))
                return false;
        }
    }
    return true;
}

ArrayRegion* IPA_Rgn_To_Record(rgn* r)
{
    Work_Use use;
    for (int32_t d = 1; d <= r->wdims; ++d) add_work_var(RV_DIMENSION, d, 0);
    register_bounds(r->llarge);
    register_bounds(gdimrlulist);
    for (ar_cell* c = r->llarge; c; c = c->next)
        if (certainly_empty(static_cast<rlu*>(c->elem))) return AR_EMPTY;
    ArrayRegion* record = New_Region(static_cast<int16_t>(work_Var_Table.count));
    record->Ndims = r->wdims;
    for (int32_t k = 1; k <= work_Var_Table.count; ++k) {
        record->Vars[k] = New_Variable();
        record->Vars[k]->Kind = work_Var_Table.vars[k].kind;
        record->Vars[k]->Value = work_Var_Table.vars[k].value;
        record->Vars[k]->Extra = work_Var_Table.vars[k].mark;
    }
    bool exact = r->wflags & RLU_EXACT;
    int32_t k = 1;
    for (ar_cell* c = r->llarge; c && k <= r->wdims; c = c->next, ++k)
        if (!range_constraints(record, k, static_cast<rlu*>(c->elem))) exact = false;
    /* the declared bounds only narrow: a missing one changes nothing */
    k = 1;
    for (ar_cell* c = gdimrlulist; c && k <= r->wdims; c = c->next, ++k) {
        rlu* x = static_cast<rlu*>(c->elem);
        bound_constraint(record, k, x->llower, true);
        bound_constraint(record, k, x->lupper, false);
    }
    record->Approximate = exact ? 0 : 1;
    return record;
}

ArrayRegion* IPA_Rgnexp_To_System(rgnexp* e)
{
    if (is_ineq(e)) return static_cast<ArrayRegion*>(e->lconstraints);
    if (e->wflags & RLU_EMPTY) return AR_EMPTY;
    ArrayRegion* system = AR_EMPTY;
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        ArrayRegion* x = IPA_Rgn_To_Record(static_cast<rgn*>(c->elem));
        if (x == AR_UNKNOWN) {
            Free_Region_List(system);
            return AR_UNKNOWN;
        }
        system = Append_Region_List(system, x);
    }
    return system;
}

rgnexp* IPA_System_To_Rgnexp(ArrayRegion* system)
{
    if (!system || system == AR_EMPTY) return gemptyrgnexp;
    bool exact = system != AR_UNKNOWN;
    for (ArrayRegion* x = system; exact && x; x = x->Next) exact = !x->Approximate;
    rgnexp* e = ar_rgnexp_new(static_cast<uint16_t>(exact ? 0x414 : 0x410), ar_listdesc{});
    e->lconstraints = system;
    return e;
}

rgnexp* ar_rgnexp_add_ineq(rgnexp* a, rgnexp* b) { return dispatch(OP_ADD, a, b); }
rgnexp* ar_rgnexp_mult_ineq(rgnexp* a, rgnexp* b) { return dispatch(OP_MULT, a, b); }
rgnexp* ar_rgnexp_sub_ineq(rgnexp* a, rgnexp* b) { return dispatch(OP_SUB, a, b); }

void IPA_Push_Aflow_Sections(MemSection* section)
{
    if (section_depth > 3) fail(__LINE__, "AFLOW MemSection Save Stack Overflow");
    section_stack[section_depth++] = {ArrayRegion_Mem, AFLOW_Hash_Mem};
    if (!work_Var_Info_Hash_Mem) CreateMemSection(&work_Var_Info_Hash_Mem, "work_Var_Info_Hash_Mem");
    ArrayRegion_Mem = section;
    AFLOW_Hash_Mem = work_Var_Info_Hash_Mem;
}

void IPA_Pop_Aflow_Sections()
{
    if (section_depth <= 0) fail(__LINE__, "AFLOW MemSection Save Stack Underflow");
    --section_depth;
    ArrayRegion_Mem = section_stack[section_depth].regions;
    AFLOW_Hash_Mem = section_stack[section_depth].hash;
}

MemSection* IPA_Work_Var_Section() { return work_Var_Info_Hash_Mem; }

} // namespace ipa

namespace ipa {

namespace {

bool in_vars(reflist* v, intptr_t object)
{
    for (ar_cell* c = v ? v->lhead : nullptr; c; c = c->next)
        if (reinterpret_cast<intptr_t>(c->elem) == object) return true;
    return false;
}
void unlink_constraint(Region_Constraint*& head, Region_Constraint* c)
{
    if (c->Prev) c->Prev->Next = c->Next;
    else head = c->Next;
    if (c->Next) c->Next->Prev = c->Prev;
    Free_Constraint(c);
}

/* Every unprotected named variable the predicate takes loses all the
 * constraints that mention it: the record then holds for any value of it,
 * and over-approximates. */
template <class P> bool drop_named(ArrayRegion* system, P take)
{
    if (AR_Is_Sentinel(system)) return false;
    bool any = false;
    for (ArrayRegion* r = system; r; r = r->Next) {
        bool dropped = false;
        for (int32_t k = 1; k <= r->Nvars; ++k) {
            const Region_Variable* v = r->Vars[k];
            if (!v || v->Kind != RV_OBJECT || v->Extra || !take(v->Value)) continue;
            for (Region_Constraint** head : {&r->EQ, &r->GE})
                for (Region_Constraint* c = *head; c;) {
                    Region_Constraint* next = c->Next;
                    if (c->Coef[k]) {
                        unlink_constraint(*head, c);
                        dropped = true;
                    }
                    c = next;
                }
        }
        if (dropped) r->Approximate = 1;
        any = any || dropped;
    }
    return any;
}

/* The single-operand operations on inequality forms: the list route
 * unless the system route is asked for. */
template <class Sys, class List> rgnexp* single(rgnexp* e, Sys on_system, List on_list)
{
    if (is_ineq(e) && !allowed()) fail(__LINE__, "線形不等式系リージョンが不当に出現した");
    if (!(allowed() && (opt_ip_aflow_force_ineqrgn || is_ineq(e)))) return on_list();
    ArrayRegion* s = IPA_Rgnexp_To_System(e);
    if (AR_Is_Sentinel(s)) return is_ineq(e) || s == AR_EMPTY ? (s == AR_EMPTY ? gemptyrgnexp : e) : on_list();
    ArrayRegion* r = on_system(s);
    if (!is_ineq(e)) Free_Region_List(s);
    return IPA_System_To_Rgnexp(r);
}

} // namespace

bool IPA_System_Drop_Vars(ArrayRegion* system, reflist* vars)
{
    if (!vars || !vars->lhead) return false;
    return drop_named(system, [vars](intptr_t o) { return in_vars(vars, o); });
}

namespace {

struct Linear {
    int32_t constant = 0;
    std::vector<std::pair<intptr_t, int32_t>> terms; /* variable, coefficient */
};

/* f * e as a constant and terms; false when e is not linear or a
 * coefficient leaves 32 bits */
bool linear_terms(exp* e, int32_t f, Linear& out)
{
    if (!e) return false;
    ar_overflow = 0;
    switch (ar_tclass(e->tcode)) {
    case C_CONST: out.constant = ar_add32(out.constant, ar_mul32(f, e->wcoef)); break;
    case C_IDENT: out.terms.emplace_back(reinterpret_cast<intptr_t>(e->lvdictp), ar_mul32(f, e->wcoef)); break;
    case C_NARY: {
        if (e->tcode != T_ADDN) return false;
        const int32_t g = ar_mul32(f, e->wcoef);
        if (ar_overflow) return false;
        for (ar_cell* c = e->lexplist; c; c = c->next) {
            exp* t = static_cast<exp*>(c->elem);
            if (!t || (ar_tclass(t->tcode) != C_CONST && ar_tclass(t->tcode) != C_IDENT)) return false;
            if (!linear_terms(t, g, out)) return false;
        }
        break;
    }
    default: return false;
    }
    return !ar_overflow;
}

int32_t named_slot(const ArrayRegion* r, intptr_t object)
{
    for (int32_t k = 1; k <= r->Nvars; ++k)
        if (r->Vars[k] && r->Vars[k]->Kind == RV_OBJECT && r->Vars[k]->Value == object) return k;
    return 0;
}

/* A named variable marked 1 stands for a value the next projection
 * removes: the value after an assignment, or the control variable of one
 * iteration when a region is widened over a loop. */
constexpr int32_t MARK_REMOVED = 1;

bool same_variable(const Region_Variable* a, const Region_Variable* b)
{
    return a->Kind != RV_ALPHA && a->Kind == b->Kind && a->Value == b->Value && a->Extra == b->Extra;
}

Region_Variable* copy_of(const Region_Variable* v)
{
    Region_Variable* c = New_Variable();
    *c = *v;
    if (c->Kind == RV_ALPHA) c->Value = New_Alpha_Number();
    return c;
}

/* a and t at once over a's variables and those of t that a lacks; null
 * when that is more than the Omega test takes. */
ArrayRegion* conjoin(const ArrayRegion* a, const ArrayRegion* t)
{
    std::vector<int32_t> column(static_cast<size_t>(t->Nvars) + 1, 0);
    int32_t n = a->Nvars;
    for (int32_t k = 1; k <= t->Nvars; ++k) {
        for (int32_t j = 1; j <= a->Nvars && !column[k]; ++j)
            if (same_variable(a->Vars[j], t->Vars[k])) column[k] = j;
        if (!column[k]) column[k] = ++n;
    }
    if (n > OMEGA_MAX_VARS) return nullptr;
    ArrayRegion* r = New_Region(n);
    r->Ndims = a->Ndims;
    r->Approximate = a->Approximate || t->Approximate;
    for (int32_t j = 1; j <= a->Nvars; ++j) r->Vars[j] = copy_of(a->Vars[j]);
    for (int32_t k = 1; k <= t->Nvars; ++k)
        if (column[k] > a->Nvars) r->Vars[column[k]] = copy_of(t->Vars[k]);
    for (const ArrayRegion* from : {a, t})
        for (bool equality : {true, false})
            for (const Region_Constraint* c = equality ? from->EQ : from->GE; c; c = c->Next) {
                Region_Constraint* d = New_Constraint(n);
                d->Coef[0] = c->Coef[0];
                for (int32_t k = 1; k <= c->N; ++k) d->Coef[from == a ? k : column[k]] = c->Coef[k];
                Add_Region_Constraint(r, equality, d);
            }
    return r;
}

/* removed by a projection: auxiliary variables, marked named ones and
 * the index variables of a second array */
bool projected_away(const Region_Variable* v) { return v->Kind == RV_ALPHA || (v->Kind == RV_OBJECT && v->Extra); }

bool names(const ArrayRegion* system, intptr_t object)
{
    if (AR_Is_Sentinel(system)) return false;
    for (const ArrayRegion* r = system; r; r = r->Next)
        if (named_slot(r, object)) return true;
    return false;
}

/* The variables of a record being built, found by kind, value and mark. */
struct Table {
    std::vector<Region_Variable> vars;
    int32_t column(int32_t kind, intptr_t value, int32_t mark)
    {
        for (size_t k = 0; k < vars.size(); ++k)
            if (vars[k].Kind == kind && vars[k].Value == value && vars[k].Extra == mark) return static_cast<int32_t>(k) + 1;
        vars.push_back({kind, value, mark});
        return static_cast<int32_t>(vars.size());
    }
};

/* sign * (column - bound) >= 0 or, for an equality, column - bound == 0 */
struct Row {
    bool equality;
    int32_t column, sign;
    Linear bound;
};

/* One record of the rows over the table; false when a coefficient leaves
 * 32 bits or the table the Omega test's width. */
ArrayRegion* record_of(Table& table, const std::vector<Row>& rows, int32_t ndims, bool& complete)
{
    for (const Row& row : rows)
        for (const auto& term : row.bound.terms) table.column(RV_OBJECT, term.first, 0);
    const int32_t n = static_cast<int32_t>(table.vars.size());
    if (n > OMEGA_MAX_VARS) return nullptr;
    ArrayRegion* r = New_Region(n);
    r->Ndims = ndims;
    for (int32_t k = 1; k <= n; ++k) {
        r->Vars[k] = New_Variable();
        *r->Vars[k] = table.vars[static_cast<size_t>(k) - 1];
    }
    for (const Row& row : rows) {
        Region_Constraint* c = New_Constraint(n);
        ar_overflow = 0;
        c->Coef[row.column] = row.sign;
        c->Coef[0] = ar_mul32(-row.sign, row.bound.constant);
        for (const auto& [object, a] : row.bound.terms) {
            const int32_t k = table.column(RV_OBJECT, object, 0);
            c->Coef[k] = ar_add32(c->Coef[k], ar_mul32(-row.sign, a));
        }
        if (ar_overflow) {
            Free_Constraint(c);
            complete = false;
            continue;
        }
        Add_Region_Constraint(r, row.equality, c);
    }
    return r;
}

/* The system with every named variable of objects no longer told apart
 * from any value: sound whatever they are. */
ArrayRegion* widened_copy(const ArrayRegion* system, const std::vector<intptr_t>& objects)
{
    ArrayRegion* r = Copy_Region_List(system);
    drop_named(r, [&](intptr_t o) { return std::find(objects.begin(), objects.end(), o) != objects.end(); });
    return r;
}

/* The modified variables lose their constraints; what they leave is
 * projected once more. */
ArrayRegion* drop_and_project(ArrayRegion* r, reflist* vars)
{
    if (!IPA_System_Drop_Vars(r, vars)) return r;
    ArrayRegion* p = IPA_System_Project(r);
    Free_Region_List(r);
    return p;
}

bool IPA_Main_Biv_Const_Step(const IPA_Info* loop, int32_t& step)
{
    const biv* b = loop->wmainbiv;
    if (!b || !b->lstep || ar_tclass(b->lstep->tcode) != C_CONST || b->lstep->wcoef == 0) return false;
    step = b->lstep->wcoef;
    return true;
}

/* the unprotected twin of the protected variable in slot p */
int32_t twin_slot(const ArrayRegion* r, int32_t p)
{
    for (int32_t k = 1; k <= r->Nvars; ++k)
        if (k != p && r->Vars[k]->Kind == RV_OBJECT && r->Vars[k]->Value == r->Vars[p]->Value && !r->Vars[k]->Extra)
            return k;
    fail(__LINE__, "twin of the control variable is missing");
}

} // namespace

void IPA_System_Protect_Var(ArrayRegion* system, void* object)
{
    if (AR_Is_Sentinel(system)) return;
    const intptr_t v = reinterpret_cast<intptr_t>(object);
    for (ArrayRegion* r = system; r; r = r->Next)
        for (int32_t k = 1; k <= r->Nvars; ++k)
            if (r->Vars[k]->Kind == RV_OBJECT && r->Vars[k]->Value == v) r->Vars[k]->Extra = MARK_REMOVED;
}

void IPA_System_Unprotect_All(ArrayRegion* system)
{
    if (AR_Is_Sentinel(system)) return;
    /* the second array's index variables carry their dimension as the
     * mark and no object: they stay */
    for (ArrayRegion* r = system; r; r = r->Next)
        for (int32_t k = 1; k <= r->Nvars; ++k)
            if (r->Vars[k]->Kind == RV_OBJECT && r->Vars[k]->Value) r->Vars[k]->Extra = 0;
}

void IPA_System_Protect_Assigned(ArrayRegion* system, const ArrayRegion* with)
{
    if (AR_Is_Sentinel(system) || AR_Is_Sentinel(with)) return;
    Work_Use use;
    for (const ArrayRegion* t = with; t; t = t->Next)
        for (int32_t k = 1; k <= t->Nvars; ++k) {
            const Region_Variable* v = t->Vars[k];
            if (v->Kind != RV_OBJECT || !v->Value || v->Extra != MARK_REMOVED) continue;
            if (!find_named(reinterpret_cast<void*>(v->Value))) add_work_var(RV_OBJECT, v->Value, MARK_REMOVED);
        }
    for (int32_t k = 1; k <= work_Var_Table.count; ++k)
        IPA_System_Protect_Var(system, reinterpret_cast<void*>(work_Var_Table.vars[k].value));
}

ar_cell* IPA_Select_Asgns_For_System(const ArrayRegion* system, reflist* asgns)
{
    if (AR_Is_Sentinel(system)) return nullptr;
    /* an assignment whose value is not linear is kept too: its variable
     * is then projected away, which over-approximates but stays sound */
    ar_listdesc chosen;
    std::vector<intptr_t> seen;
    for (ar_cell* c = asgns ? asgns->lhead : nullptr; c; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        const intptr_t v = reinterpret_cast<intptr_t>(a->lvvar);
        if (!names(system, v) || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
        seen.push_back(v);
        ar_list_append(chosen, a);
    }
    return chosen.lhead;
}

ArrayRegion* IPA_Asgns_To_Record(ar_cell* chain, bool& exact)
{
    Table table;
    std::vector<Row> rows;
    for (ar_cell* c = chain; c; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        const int32_t after = table.column(RV_OBJECT, reinterpret_cast<intptr_t>(a->lvvar), MARK_REMOVED);
        Linear value, lower, upper;
        if (a->wkind == 0) {
            if (linear_terms(a->lvalue, 1, value)) rows.push_back({true, after, 1, std::move(value)});
            else exact = false;
            continue;
        }
        /* which value of the range was taken is not known */
        exact = false;
        if (linear_terms(a->llower, 1, lower)) rows.push_back({false, after, 1, std::move(lower)});
        if (linear_terms(a->lupper, 1, upper)) rows.push_back({false, after, -1, std::move(upper)});
    }
    ArrayRegion* t = record_of(table, rows, 0, exact);
    return t ? t : AR_UNKNOWN;
}

ArrayRegion* IPA_Project_And_Widen(ArrayRegion* system, reflist* vars)
{
    ArrayRegion* p = IPA_System_Project(system);
    if (!IPA_System_Drop_Vars(p, vars)) return p;
    ArrayRegion* r = IPA_System_Project(p);
    Free_Region_List(p);
    return r;
}

ArrayRegion* Substitute_Regions(ArrayRegion* system, ArrayRegion* with)
{
    if (AR_Is_Sentinel(system)) return system ? system : AR_UNKNOWN;
    if (with == AR_EMPTY) return AR_EMPTY;
    if (AR_Is_Sentinel(with)) return AR_UNKNOWN;
    ArrayRegion* out = AR_EMPTY;
    for (ArrayRegion* x = system; x; x = x->Next)
        for (ArrayRegion* y = with; y; y = y->Next) {
            ArrayRegion* r = conjoin(x, y);
            if (!r) {
                Free_Region_List(out);
                return AR_UNKNOWN;
            }
            out = Append_Region_List(out, r);
        }
    return out;
}

ArrayRegion* IPA_Record_Project(ArrayRegion* record)
{
    Omega_Problem* p = Region_To_Omega_Problem(record, true);
    if (!p) return AR_UNKNOWN;
    for (int32_t k = 1; k <= record->Nvars; ++k) {
        if (!projected_away(record->Vars[k])) continue;
        const int32_t col = k <= p->max_var ? p->Var_To_Col[k] : 0;
        if (col >= 1 && col <= p->num_protected_col) Unprotect_Column(p, col);
    }
    int32_t solved = 0;
    Simplify_Problem(p, &solved);
    ArrayRegion* r;
    if (Omega_Answer_Is_Approximate())
        r = AR_UNKNOWN; /* what the test gave up on may hold anything */
    else if (!solved)
        r = AR_EMPTY;
    else
        r = Omega_Problem_To_Region_Like(p, record);
    Free_Omega_Problem(p);
    return r;
}

ArrayRegion* IPA_System_Project(ArrayRegion* system)
{
    if (AR_Is_Sentinel(system)) return system ? system : AR_UNKNOWN;
    ArrayRegion* out = AR_EMPTY;
    for (ArrayRegion* x = system; x; x = x->Next) {
        ArrayRegion* one = Copy_Region(x);
        ArrayRegion* y = IPA_Record_Project(one);
        Free_Region(one);
        if (y == AR_UNKNOWN) {
            Free_Region_List(out);
            return AR_UNKNOWN;
        }
        if (y != AR_EMPTY) out = Append_Region_List(out, y);
    }
    return out;
}

ArrayRegion* IPA_System_Subst(ArrayRegion* system, reflist* asgns, reflist* vars)
{
    if (AR_Is_Sentinel(system)) return system;
    ar_cell* chain = IPA_Select_Asgns_For_System(system, asgns);
    ArrayRegion* r;
    if (!chain) {
        r = Copy_Region_List(system);
    } else {
        bool exact = true;
        ArrayRegion* t = IPA_Asgns_To_Record(chain, exact);
        /* the marks go on a copy: the system is its region expression's
         * own */
        ArrayRegion* marked = Copy_Region_List(system);
        IPA_System_Protect_Assigned(marked, t);
        ArrayRegion* joined = Substitute_Regions(marked, t);
        Free_Region_List(marked);
        if (!AR_Is_Sentinel(t)) Free_Region(t);
        std::vector<intptr_t> assigned;
        for (ar_cell* c = chain; c; c = c->next)
            assigned.push_back(reinterpret_cast<intptr_t>(static_cast<asgn*>(c->elem)->lvvar));
        ar_list_free(chain);
        if (joined == AR_UNKNOWN) {
            r = widened_copy(system, assigned);
        } else {
            r = IPA_System_Project(joined);
            Free_Region_List(joined);
            if (!exact && !AR_Is_Sentinel(r)) Mark_Region_List_Approximate(r);
        }
    }
    return drop_and_project(r, vars);
}

void IPA_System_Add_Twins(ArrayRegion* system)
{
    if (AR_Is_Sentinel(system)) return;
    for (ArrayRegion* r = system; r; r = r->Next) {
        const int32_t n = r->Nvars;
        for (int32_t k = 1; k <= n; ++k) {
            if (r->Vars[k]->Kind != RV_OBJECT || !r->Vars[k]->Value || r->Vars[k]->Extra != MARK_REMOVED) continue;
            const intptr_t object = r->Vars[k]->Value;
            const int32_t t = Add_Wildcard_Variables(r, 1);
            r->Vars[t]->Kind = RV_OBJECT;
            r->Vars[t]->Value = object;
            r->Vars[t]->Extra = 0;
        }
    }
}

void IPA_Make_Loop_Ext_System(IPA_Info* loop)
{
    int32_t step = 0;
    ArrayRegion* l = static_cast<ArrayRegion*>(loop->lloopsystem);
    const intptr_t control = reinterpret_cast<intptr_t>(loop->lctlvar);
    if (!IPA_Main_Biv_Const_Step(loop, step) || !control) {
        loop->lextsystem = AR_UNKNOWN;
        return;
    }
    if (AR_Is_Sentinel(l) || !names(l, control)) {
        loop->lextsystem = l == AR_EMPTY ? AR_EMPTY : AR_UNKNOWN;
        return;
    }
    ar_overflow = 0;
    const int32_t k = ar_mul32(loop->wextk, step);
    IPA_System_Protect_Var(l, loop->lctlvar);
    ArrayRegion* x = Copy_Region_List(l);
    IPA_System_Unprotect_All(l);
    if (loop->wextmode != 0) IPA_System_Add_Twins(x);
    /* the side of the iteration space the loop runs towards */
    auto ahead = [step](int32_t coefficient) { return step > 0 ? coefficient < 0 : coefficient > 0; };
    for (ArrayRegion* r = x; r; r = r->Next) {
        const int32_t p = named_slot(r, control);
        if (!p) continue; /* a record that leaves the control variable free */
        /* an equality on the control variable is kept as it is: the
         * record then over-approximates */
        for (const Region_Constraint* c = r->EQ; c; c = c->Next)
            if (c->Coef[p]) r->Approximate = 1;
        if (loop->wextmode == 0) {
            /* the iterations with at least wextk successors: p + k still
             * meets every bound ahead */
            for (Region_Constraint* c = r->GE; c; c = c->Next)
                if (ahead(c->Coef[p])) c->Coef[0] = ar_add32(c->Coef[0], ar_mul32(c->Coef[p], k));
            continue;
        }
        /* the iterations p at least wextk steps before some iteration t,
         * t being the control variable's twin, which stays named */
        const int32_t t = twin_slot(r, p);
        for (Region_Constraint* c = r->GE; c; c = c->Next)
            if (ahead(c->Coef[p])) {
                c->Coef[t] = c->Coef[p];
                c->Coef[p] = 0;
            }
        Region_Constraint* order = New_Constraint(r->Nvars);
        const int32_t sign = step > 0 ? 1 : -1;
        order->Coef[t] = sign;
        order->Coef[p] = -sign;
        order->Coef[0] = ar_mul32(-sign, k);
        order->Next = r->GE;
        if (r->GE) r->GE->Prev = order;
        r->GE = order;
    }
    if (ar_overflow) {
        Free_Region_List(x);
        loop->lextsystem = AR_UNKNOWN;
        return;
    }
    if (loop->wloopflag & 0x40) Mark_Region_List_Approximate(x);
    loop->lextsystem = x;
}

ArrayRegion* IPA_System_Extend(ArrayRegion* system, IPA_Info* loop, reflist* vars)
{
    if (AR_Is_Sentinel(system)) return system;
    const intptr_t control = reinterpret_cast<intptr_t>(loop ? loop->lctlvar : nullptr);
    ArrayRegion* x = loop ? static_cast<ArrayRegion*>(loop->lextsystem) : nullptr;
    ArrayRegion* r;
    if (!control) {
        r = Copy_Region_List(system);
    } else if (x == AR_EMPTY) {
        /* no iteration has the successors asked for */
        r = AR_EMPTY;
    } else if (AR_Is_Sentinel(x)) {
        /* the iterations are not known: whatever the control variable takes */
        r = widened_copy(system, {control});
    } else {
        ArrayRegion* marked = Copy_Region_List(system);
        IPA_System_Protect_Var(marked, loop->lctlvar);
        ArrayRegion* joined = Substitute_Regions(marked, x);
        Free_Region_List(marked);
        if (joined == AR_UNKNOWN) {
            r = widened_copy(system, {control});
        } else {
            r = IPA_System_Project(joined);
            Free_Region_List(joined);
        }
    }
    return drop_and_project(r, vars);
}

rgnexp* ar_rgnexp_subst_ineq(rgnexp* e, reflist* asgns, reflist* vars)
{
    return single(e, [&](ArrayRegion* s) { return IPA_System_Subst(s, asgns, vars); },
                  [&] { return ar_rgnexp_subst_exact(e, asgns, vars); });
}

rgnexp* ar_rgnexp_extend_ineq(rgnexp* e, IPA_Info* loop, reflist* vars, const std::function<rgnexp*()>& list_route)
{
    return single(e, [&](ArrayRegion* s) { return IPA_System_Extend(s, loop, vars); }, list_route);
}

rgnexp* IPA_Shift_Ineq_Dims(rgnexp* e, const std::vector<int32_t>& shift)
{
    if (!is_ineq(e)) LogicalError("IP_AFLOW/IPA_CallRetMap", __LINE__, 1, "線形不等式系リージョンでない", nullptr);
    ArrayRegion* s = static_cast<ArrayRegion*>(e->lconstraints);
    if (AR_Is_Sentinel(s)) return e;
    ArrayRegion* r = Copy_Region_List(s);
    /* y = x + d: c * x becomes c * y - c * d */
    ar_overflow = 0;
    for (ArrayRegion* x = r; x; x = x->Next)
        for (int32_t k = 1; k <= x->Nvars; ++k) {
            const Region_Variable* v = x->Vars[k];
            if (!v || v->Kind != RV_DIMENSION || v->Value < 1 || static_cast<size_t>(v->Value) > shift.size()) continue;
            const int32_t d = shift[static_cast<size_t>(v->Value) - 1];
            for (Region_Constraint* head : {x->EQ, x->GE})
                for (Region_Constraint* c = head; c; c = c->Next)
                    if (c->Coef[k]) c->Coef[0] = ar_add32(c->Coef[0], ar_mul32(c->Coef[k], -d));
        }
    if (ar_overflow) {
        Free_Region_List(r);
        return nullptr;
    }
    return IPA_System_To_Rgnexp(r);
}

bool IPA_Rgnexp_Names_Changing(rgnexp* e)
{
    ArrayRegion* s = is_ineq(e) ? static_cast<ArrayRegion*>(e->lconstraints) : nullptr;
    if (AR_Is_Sentinel(s)) return false;
    for (ArrayRegion* r = s; r; r = r->Next)
        for (int32_t k = 1; k <= r->Nvars; ++k) {
            const Region_Variable* v = r->Vars[k];
            if (!v || v->Kind != RV_OBJECT) continue;
            const IPA_Object_Info* info = IPA_Object_Info_Of(reinterpret_cast<void*>(v->Value));
            if (info && info->wchanging) return true;
        }
    return false;
}

ArrayRegion* IPA_Map_System_Vars(ArrayRegion* system, reflist*& vars)
{
    if (AR_Is_Sentinel(system)) {
        vars = gemptyvarlist;
        return system;
    }
    ar_listdesc values, unmapped;
    {
        Work_Use use;
        for (ArrayRegion* r = system; r; r = r->Next)
            for (int32_t k = 1; k <= r->Nvars; ++k) {
                const Region_Variable* v = r->Vars[k];
                if (!v || v->Kind != RV_OBJECT || !v->Value || find_named(reinterpret_cast<void*>(v->Value))) continue;
                add_work_var(RV_OBJECT, v->Value, 0);
                auto* object = reinterpret_cast<IP_Object*>(v->Value);
                exp* m = IPA_Map_Callee_Var(object);
                const bool self = m && ar_tclass(m->tcode) == C_IDENT && m->lvdictp == object;
                if (m && !self && IPA_Exp_Is_Linear(m)) {
                    ar_list_append(values, ar_asgn_new(0, object, m, nullptr, nullptr));
                    continue;
                }
                /* the caller's own name for the variable keeps its
                 * constraints as they are; any other value the caller
                 * cannot put in their place (none, not linear, a multiple
                 * of the variable itself) leaves the variable to be
                 * widened */
                if (!self || m->wcoef != 1) ar_list_append(unmapped, object);
                ar_exp_del0ref(m);
            }
    }
    bool exact = true;
    ArrayRegion* t = IPA_Asgns_To_Record(values.lhead, exact);
    /* values past what the test takes cannot be put in: their variables
     * are widened as well, or they would stay under the callee's names */
    if (t == AR_UNKNOWN)
        for (ar_cell* c = values.lhead; c; c = c->next) ar_list_append(unmapped, static_cast<asgn*>(c->elem)->lvvar);
    ar_list_delall(values.lhead, TASGN);
    vars = ar_reflist_new(TOTHER, unmapped);
    return t;
}

rgnexp* IPA_Map_Rgnexp_Ineq(rgnexp* e)
{
    if (!is_ineq(e)) LogicalError("IP_AFLOW/IPA_CallRetMap", __LINE__, 1, "線形不等式系リージョンでない", nullptr);
    ArrayRegion* s = IPA_Rgnexp_To_System(e);
    if (AR_Is_Sentinel(s)) return e;
    reflist* vars = nullptr;
    ArrayRegion* t = IPA_Map_System_Vars(s, vars);
    ar_hold(vars);
    /* the marks go on the expression's own system for the time of the
     * mapping only */
    IPA_System_Protect_Assigned(s, t);
    ArrayRegion* r = Substitute_Regions(s, t);
    if (!AR_Is_Sentinel(t)) Free_Region_List(t);
    ArrayRegion* p;
    if (r == AR_UNKNOWN) {
        /* the values given are past what the test takes: the assigned
         * variables, still marked, are projected away */
        p = IPA_Project_And_Widen(s, vars);
    } else {
        p = IPA_Project_And_Widen(r, vars);
        Free_Region_List(r);
    }
    IPA_System_Unprotect_All(s);
    ar_release(vars);
    ar_reflist_del0ref(vars);
    return IPA_System_To_Rgnexp(p);
}

} // namespace ipa

namespace ipa {

namespace {

bool constant_of(exp* e, int64_t& value)
{
    if (!e || ar_tclass(e->tcode) != C_CONST) return false;
    value = e->wcoef;
    return true;
}

/* The distance in elements between neighbours of each dimension, the
 * innermost (last) dimension's 1; false when an extent it needs is not a
 * constant or the distance leaves 32 bits. */
bool IPA_Dim_Strides(const std::vector<rlu*>& bounds, std::vector<int64_t>& strides)
{
    strides.assign(bounds.size(), 1);
    int64_t run = 1;
    for (size_t k = bounds.size(); k-- > 0;) {
        strides[k] = run;
        if (k == 0) break;
        int64_t lo = 0, hi = 0;
        if (!constant_of(bounds[k]->llower, lo) || !constant_of(bounds[k]->lupper, hi) || hi < lo) return false;
        run *= hi - lo + 1;
        if (run > INT32_MAX) return false;
    }
    return true;
}

/* A list whose length the caller knows, as an array; a list of another
 * length is a fault of whoever made it. */
template <class T> void IPA_List_To_Array(ar_cell* list, int32_t n, std::vector<T*>& out)
{
    if (ar_list_length(list) != n) fail(__LINE__, "リストの長さがおかしい");
    out.clear();
    for (ar_cell* c = list; c; c = c->next) out.push_back(static_cast<T*>(c->elem));
}

} // namespace

ArrayRegion* IPA_Shape_Relation(int32_t nP, int32_t nQ, ar_cell* p_bounds, ar_cell* q_bounds, ar_cell* offsets)
{
    std::vector<rlu*> pb, qb;
    std::vector<exp*> off;
    /* an element named by fewer subscripts than the array has dimensions
     * (a row of a matrix) gives fewer offsets: not this relation */
    if (nP < 1 || nQ < 1 || (offsets && ar_list_length(offsets) != nP)) return AR_UNKNOWN;
    IPA_List_To_Array(p_bounds, nP, pb);
    IPA_List_To_Array(q_bounds, nQ, qb);
    if (offsets) IPA_List_To_Array(offsets, nP, off);
    std::vector<int64_t> sp, sq;
    if (!IPA_Dim_Strides(pb, sp) || !IPA_Dim_Strides(qb, sq)) return AR_UNKNOWN;
    /* the second array's lower bounds are its own: only constants mean the
     * same on both sides of the call */
    std::vector<int64_t> lq(static_cast<size_t>(nQ));
    for (int32_t j = 0; j < nQ; ++j)
        if (!constant_of(qb[static_cast<size_t>(j)]->llower, lq[static_cast<size_t>(j)])) return AR_UNKNOWN;
    Table table;
    for (int32_t k = 1; k <= nP; ++k) table.column(RV_DIMENSION, k, 0);
    for (int32_t j = 1; j <= nQ; ++j) table.column(RV_OBJECT, 0, j);
    /* the element at the offsets (the first element without them) */
    std::vector<Linear> at(static_cast<size_t>(nP));
    for (int32_t k = 0; k < nP; ++k)
        if (!linear_terms(off.empty() ? pb[static_cast<size_t>(k)]->llower : off[static_cast<size_t>(k)], 1,
                          at[static_cast<size_t>(k)]))
            return AR_UNKNOWN;
    for (const Linear& a : at)
        for (const auto& term : a.terms) table.column(RV_OBJECT, term.first, 0);
    bool exact = true;
    std::vector<Row> rows;
    for (int32_t k = 0; k < nP; ++k)
        for (int sign : {1, -1}) {
            Linear b;
            if (linear_terms(sign > 0 ? pb[static_cast<size_t>(k)]->llower : pb[static_cast<size_t>(k)]->lupper, 1, b))
                rows.push_back({false, k + 1, sign, std::move(b)});
            else
                exact = false;
        }
    ArrayRegion* q = record_of(table, rows, nP, exact);
    if (!q) return AR_UNKNOWN;
    /* both arrays laid out from the same element: the first array's
     * element x is the second's y when
     * sum sp_k x_k - sum sp_k at_k - sum sq_j (y_j - lq_j) == 0 */
    std::vector<int64_t> coef(static_cast<size_t>(q->Nvars) + 1, 0);
    for (int32_t k = 0; k < nP; ++k) {
        const int64_t s = sp[static_cast<size_t>(k)];
        coef[static_cast<size_t>(k) + 1] += s;
        const Linear& a = at[static_cast<size_t>(k)];
        coef[0] -= s * a.constant;
        for (const auto& [object, c] : a.terms) coef[static_cast<size_t>(named_slot(q, object))] -= s * c;
    }
    for (int32_t j = 0; j < nQ; ++j) {
        const int64_t s = sq[static_cast<size_t>(j)];
        coef[static_cast<size_t>(nP + j) + 1] -= s;
        coef[0] += s * lq[static_cast<size_t>(j)];
    }
    Region_Constraint* eq = New_Constraint(q->Nvars);
    for (size_t k = 0; k < coef.size(); ++k) {
        if (coef[k] < INT32_MIN + 1 || coef[k] > INT32_MAX) {
            Free_Constraint(eq);
            Free_Region(q);
            return AR_UNKNOWN;
        }
        eq->Coef[k] = static_cast<int32_t>(coef[k]);
    }
    Add_Region_Constraint(q, true, eq);
    q->Approximate = exact ? 0 : 1;
    return q;
}

ArrayRegion* IPA_Map_Through_Shape(ArrayRegion* system, int32_t nP, int32_t nQ, ar_cell* p_bounds, ar_cell* q_bounds,
                                   ar_cell* offsets)
{
    if (AR_Is_Sentinel(system)) return system ? system : AR_UNKNOWN;
    ArrayRegion* q = IPA_Shape_Relation(nP, nQ, p_bounds, q_bounds, offsets);
    if (q == AR_UNKNOWN) return AR_UNKNOWN;
    /* the second array's index variables as the relation names them */
    ArrayRegion* r = Copy_Region_List(system);
    Rename_Index_Variables(r);
    ArrayRegion* joined = Substitute_Regions(q, r);
    Free_Region_List(r);
    Free_Region(q);
    if (joined == AR_UNKNOWN) return AR_UNKNOWN;
    ArrayRegion* p = IPA_Project_And_Widen(joined, nullptr);
    Free_Region_List(joined);
    return p;
}

} // namespace ipa

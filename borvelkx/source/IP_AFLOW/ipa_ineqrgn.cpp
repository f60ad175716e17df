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
#include "BackMain/logical_error.h"
#include "IP_AFLOW/ipa_object_info.h"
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
bool add_linear(Region_Constraint* c, int32_t f, exp* e)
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
            if (ar_overflow || !add_linear(c, g, t)) return false;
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
    if (!add_linear(c, lower ? -1 : 1, bound)) {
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

/* Puts the exact values of the assignments into one record at once: a
 * constraint over the values after them becomes one over the values
 * before.  False, with the record unchanged, when a coefficient would
 * leave 32 bits. */
bool put_values(ArrayRegion* r, const std::vector<std::pair<intptr_t, Linear>>& values)
{
    /* the variables the values read get columns of their own first */
    for (const auto& [var, value] : values)
        for (const auto& [w, a] : value.terms)
            if (!named_slot(r, w)) {
                const int16_t k = Add_Wildcard_Variables(r, 1);
                r->Vars[k]->Kind = RV_OBJECT;
                r->Vars[k]->Value = w;
                r->Vars[k]->Extra = 0;
            }
    std::vector<std::vector<int32_t>> made;
    for (Region_Constraint* head : {r->EQ, r->GE})
        for (Region_Constraint* c = head; c; c = c->Next) {
            std::vector<int32_t> n(c->Coef, c->Coef + c->N + 1);
            for (const auto& value : values) n[named_slot(r, value.first)] = 0;
            ar_overflow = 0;
            for (const auto& [var, value] : values) {
                const int32_t cv = c->Coef[named_slot(r, var)];
                if (!cv) continue;
                n[0] = ar_add32(n[0], ar_mul32(cv, value.constant));
                for (const auto& [w, a] : value.terms) {
                    const int32_t k = named_slot(r, w);
                    n[k] = ar_add32(n[k], ar_mul32(cv, a));
                }
            }
            if (ar_overflow) return false;
            made.push_back(std::move(n));
        }
    size_t i = 0;
    for (Region_Constraint* head : {r->EQ, r->GE})
        for (Region_Constraint* c = head; c; c = c->Next, ++i)
            for (int32_t k = 0; k <= c->N; ++k) c->Coef[k] = made[i][k];
    return true;
}

struct Range_Value {
    intptr_t var;
    Linear lower, upper;
};

int32_t column_of(ArrayRegion* r, intptr_t object)
{
    if (const int32_t k = named_slot(r, object)) return k;
    const int16_t k = Add_Wildcard_Variables(r, 1);
    r->Vars[k]->Kind = RV_OBJECT;
    r->Vars[k]->Value = object;
    r->Vars[k]->Extra = 0;
    return k;
}

/* sign * (x_k - bound) >= 0 over the values before the assignments;
 * false when a coefficient leaves 32 bits */
bool add_bound(ArrayRegion* r, int32_t k, const Linear& bound, int32_t sign)
{
    std::vector<std::pair<int32_t, int32_t>> terms;
    for (const auto& [w, a] : bound.terms) terms.emplace_back(column_of(r, w), a);
    Region_Constraint* c = New_Constraint(r->Nvars);
    ar_overflow = 0;
    c->Coef[k] = sign;
    c->Coef[0] = ar_mul32(-sign, bound.constant);
    for (auto [col, a] : terms) c->Coef[col] = ar_add32(c->Coef[col], ar_mul32(-sign, a));
    if (ar_overflow) {
        Free_Constraint(c);
        return false;
    }
    Add_Region_Constraint(r, false, c);
    return true;
}

/* A value known only to lie in a range: the value after the assignments
 * becomes an existential variable of the record, bounded by the range
 * over the values before them, and the record is inexact.  False when a coefficient would leave 32
 * bits (what was added then only narrows nothing: the caller drops the
 * variables). */
bool put_ranges(ArrayRegion* r, const std::vector<Range_Value>& ranges)
{
    std::vector<int32_t> columns;
    for (const Range_Value& range : ranges) {
        const int32_t k = named_slot(r, range.var);
        r->Vars[k]->Kind = RV_ALPHA;
        r->Vars[k]->Value = New_Alpha_Number();
        r->Vars[k]->Extra = 0;
        columns.push_back(k);
    }
    bool fine = true;
    for (size_t i = 0; i < ranges.size() && fine; ++i)
        fine = add_bound(r, columns[i], ranges[i].lower, 1) && add_bound(r, columns[i], ranges[i].upper, -1);
    /* which value the range took is not known: what the record holds may
     * be touched, not surely */
    r->Approximate = 1;
    if (!fine) {
        /* the variables go back to their names, to lose their constraints */
        for (size_t i = 0; i < ranges.size(); ++i) {
            r->Vars[columns[i]]->Kind = RV_OBJECT;
            r->Vars[columns[i]]->Value = ranges[i].var;
        }
    }
    return fine;
}

} // namespace

/* An exact linear value is put in through the constraints, a range of
 * linear bounds as an existential variable; a variable whose value is not
 * linear, or that the modified list names,
 * loses every constraint that mentions it, and the record is marked
 * inexact: the system then holds whatever its value was. */
ArrayRegion* IPA_System_Subst(ArrayRegion* system, reflist* asgns, reflist* vars)
{
    if (AR_Is_Sentinel(system)) return system;
    ArrayRegion* r = Copy_Region_List(system);
    for (ArrayRegion* x = r; x; x = x->Next) {
        std::vector<std::pair<intptr_t, Linear>> values;
        std::vector<Range_Value> ranges;
        std::vector<intptr_t> lost;
        for (ar_cell* c = asgns ? asgns->lhead : nullptr; c; c = c->next) {
            auto* a = static_cast<asgn*>(c->elem);
            const intptr_t v = reinterpret_cast<intptr_t>(a->lvvar);
            const int32_t k = named_slot(x, v);
            if (!k || x->Vars[k]->Extra) continue;
            Linear value, lower, upper;
            if (a->wkind == 0 && !in_vars(vars, v) && linear_terms(a->lvalue, 1, value))
                values.emplace_back(v, std::move(value));
            else if (a->wkind == 1 && !in_vars(vars, v) && linear_terms(a->llower, 1, lower) &&
                     linear_terms(a->lupper, 1, upper))
                ranges.push_back({v, std::move(lower), std::move(upper)});
            else
                lost.push_back(v);
        }
        if (!values.empty() && !put_values(x, values))
            for (const auto& value : values) lost.push_back(value.first);
        if (!ranges.empty() && !put_ranges(x, ranges))
            for (const auto& range : ranges) lost.push_back(range.var);
        auto take = [&](intptr_t o) { return in_vars(vars, o) || std::find(lost.begin(), lost.end(), o) != lost.end(); };
        const ArrayRegion* saved_next = x->Next;
        x->Next = nullptr;
        drop_named(x, take);
        x->Next = const_cast<ArrayRegion*>(saved_next);
    }
    return r;
}

/* Over every iteration: the loop's control variable and what the loop
 * changes lose their constraints. */
ArrayRegion* IPA_System_Extend(ArrayRegion* system, IPA_Info* loop, reflist* vars)
{
    if (AR_Is_Sentinel(system)) return system;
    ArrayRegion* r = Copy_Region_List(system);
    const intptr_t control = reinterpret_cast<intptr_t>(loop ? loop->lctlvar : nullptr);
    drop_named(r, [control, vars](intptr_t o) { return (control && o == control) || in_vars(vars, o); });
    return r;
}

rgnexp* ar_rgnexp_subst_ineq(rgnexp* e, reflist* asgns, reflist* vars, rgnexp* (*list_route)(rgnexp*, reflist*, reflist*))
{
    return single(e, [&](ArrayRegion* s) { return IPA_System_Subst(s, asgns, vars); },
                  [&] { return list_route(e, asgns, vars); });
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

rgnexp* IPA_Map_Rgnexp_Ineq(rgnexp* e, const std::function<exp*(void*)>& map_var)
{
    if (!is_ineq(e)) LogicalError("IP_AFLOW/IPA_CallRetMap", __LINE__, 1, "線形不等式系リージョンでない", nullptr);
    ArrayRegion* s = static_cast<ArrayRegion*>(e->lconstraints);
    if (AR_Is_Sentinel(s)) return e;
    ArrayRegion* r = Copy_Region_List(s);
    /* a variable the caller names by one of its own keeps its constraints
     * under that name; any other loses them (its entry stays, free) */
    static char unmapped;
    const intptr_t mark = reinterpret_cast<intptr_t>(&unmapped);
    std::vector<std::pair<Region_Variable*, intptr_t>> dropped;
    for (ArrayRegion* x = r; x; x = x->Next)
        for (int32_t k = 1; k <= x->Nvars; ++k) {
            Region_Variable* v = x->Vars[k];
            if (!v || v->Kind != RV_OBJECT) continue;
            exp* m = map_var(reinterpret_cast<void*>(v->Value));
            if (m && m->tcode == T_ID && m->wcoef == 1) {
                v->Value = reinterpret_cast<intptr_t>(m->lvdictp);
            } else {
                dropped.emplace_back(v, v->Value);
                v->Value = mark;
                v->Extra = 0;
            }
            ar_exp_del0ref(m);
        }
    drop_named(r, [mark](intptr_t o) { return o == mark; });
    for (auto [v, original] : dropped) v->Value = original;
    return IPA_System_To_Rgnexp(r);
}

} // namespace ipa

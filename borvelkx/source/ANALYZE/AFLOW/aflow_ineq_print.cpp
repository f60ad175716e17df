/*
 * Inequality regions: the printer.  A piece is printed as its constraints
 * over the names of its variables, one per line, a region list as its
 * pieces, and a matrix as the coefficients under the variables' names.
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
#include "ANALYZE/LOOP/loop_dump.h"
#include "IP_DFLOW/ipd_dump.h"

using namespace aflow_ineq;

namespace {

/* A scalar of the program by its name, one of the region calculator by the
 * name it was read under. */
void print_object_name(FILE* out, const Region_Variable* v)
{
    // An entry with Value 0 is one of the calculator's own variables, and Extra is the key to its
    // name; Rename_Index_Variables makes such entries out of dimensions. With a Value set, Extra
    // is printed as a suffix behind the object's name.
    if (v->Value) {
        std::fputs(IPD_Dump_Object_Name(reinterpret_cast<const IP_Object*>(v->Value)), out);
        if (v->Extra)
            std::fprintf(out, ":%d", (int)v->Extra);
    } else
        std::fputs(v->Extra ? Name_Of_Calculator_Variable(v->Extra) : "<NULL>", out);
}

void print_name(FILE* out, const Region_Variable* v)
{
    switch (v->Kind) {
    case RV_LOOP: {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(reinterpret_cast<const Loop*>(v->Value));
        std::fputs(li && li->Control_Variable ? Dflow_Name_Of_Object(li->Control_Variable) : "<NULL>", out);
        break;
    }
    case RV_INVARIANT: {
        const auto* t = reinterpret_cast<const Invariant_Term*>(v->Value);
        if (t && t->Tree)
            Hopt_DumpExp(out, t->Tree);
        else
            std::fputs("<NULL>", out);
        break;
    }
    /* a strided loop's regions keep its step counter, an auxiliary variable
     * of the loop like the alphas: print it as one, so that the region dumps
     * work on every loop */
    case RV_LOOP_STEP:
    // The number is left out, so two different alphas look the same in this form;
    // Print_Region_Matrix shows them apart.
    case RV_ALPHA: std::fputs("α", out); break;
    case RV_DIMENSION: std::fprintf(out, "R%d", (int)v->Value); break;
    case RV_OBJECT: print_object_name(out, v); break;
    default: std::fputs("<NULL>", out); break;
    }
}

// Prints the row times sign, leaving out column skip, which lets a caller solve a constraint for
// one variable; skip 0 leaves out nothing, as the columns start at 1. The row 3*x - y + 5 with
// sign -1 comes out as -3*x+y-5.
void print_expression(FILE* out, const Region_Constraint* c, int32_t sign, const ArrayRegion* p, int32_t skip)
{
    bool printed = false;
    for (int32_t k = 1; k <= c->N; ++k) {
        // The product is taken in 64 bits because negating the smallest 32-bit coefficient would
        // overflow.
        const int64_t v = (int64_t)sign * c->Coef[k];
        if (!v || k == skip)
            continue;
        if (v > 0 && printed)
            std::fputs("+", out);
        if (v == -1)
            std::fputs("-", out);
        else if (v != 1)
            std::fprintf(out, "%lld*", (long long)v);
        print_name(out, p->Vars[k]);
        printed = true;
    }
    const int64_t c0 = (int64_t)sign * c->Coef[0];
    if (c0 > 0 && printed)
        std::fputs("+", out);
    // A zero constant is written when no variable was printed, so that the expression is never
    // blank.
    if (c0 != 0 || !printed)
        std::fprintf(out, "%lld", (long long)c0);
}

// The dimensions occupy columns 1 to ndims, ahead of the other variables. Scalars and alphas in
// the row do not matter here, as they may appear in a printed bound.
bool only_dimension(const Region_Constraint* c, int32_t d, int32_t ndims)
{
    for (int32_t k = 1; k <= ndims; ++k)
        if (k != d && c->Coef[k])
            return false;
    return true;
}

} // namespace

// Tries to show each dimension as a single value or a lower:upper range inside the brackets;
// constraints that fit neither form follow after the bar. Both vectors are working lists: an entry
// set to null has been printed and is passed over later, while the piece itself is not changed.
void Print_Region(FILE* out, const ArrayRegion* p)
{
    if (p->Approximate)
        std::fputs("APROX", out);
    std::fputs("{[", out);
    std::vector<const Region_Constraint*> eqs, ges;
    for (const Region_Constraint* c = p->EQ; c; c = c->Next)
        eqs.push_back(c);
    for (const Region_Constraint* c = p->GE; c; c = c->Next)
        ges.push_back(c);
    for (int32_t d = 1; d <= p->Ndims; ++d) {
        if (d > 1)
            std::fputs(", ", out);
        const Region_Constraint** value = nullptr;
        // An equality with coefficient 1 is preferred to one with -1, and the first found is kept.
        // Other coefficients would need a division and are left for the part after the bar.
        for (int32_t want : { 1, -1 })
            for (auto& c : eqs)
                if (!value && c && c->Coef[d] == want && only_dimension(c, d, p->Ndims))
                    value = &c;
        if (value) {
            // Moving the dimension to the other side flips the signs when its coefficient is 1: R1
            // - i - 2 = 0 prints as i+2.
            print_expression(out, *value, (*value)->Coef[d] == 1 ? -1 : 1, p, d);
            *value = nullptr;
            continue;
        }
        // Coefficient 1 gives lower bounds and -1 upper ones: R1 - 1 >= 0 with -R1 + n >= 0 prints
        // as 1:n. Several lower bounds are joined by max and several upper ones by min; a side
        // without a bound stays empty around the colon.
        for (int32_t want : { 1, -1 }) {
            // The pointers refer to cells of ges, so that vector must not grow while they are in
            // use.
            std::vector<const Region_Constraint**> taken;
            for (auto& c : ges)
                if (c && c->Coef[d] == want && only_dimension(c, d, p->Ndims))
                    taken.push_back(&c);
            if (want == -1)
                std::fputs(":", out);
            if (taken.size() > 1)
                std::fputs(want == 1 ? "max(" : "min(", out);
            for (size_t k = 0; k < taken.size(); ++k) {
                if (k)
                    std::fputs(", ", out);
                print_expression(out, *taken[k], -want, p, d);
                *taken[k] = nullptr;
            }
            if (taken.size() > 1)
                std::fputs(")", out);
        }
    }
    std::fputs("]", out);
    bool any = false, first = true;
    for (const auto* lists : { &eqs, &ges })
        for (const Region_Constraint* c : *lists)
            any = any || c;
    if (any) {
        std::fputs(" | ", out);
        for (const auto* lists : { &eqs, &ges })
            for (const Region_Constraint* c : *lists) {
                if (!c)
                    continue;
                if (!first)
                    std::fputs(", ", out);
                first = false;
                print_expression(out, c, 1, p, 0);
                std::fputs(lists == &eqs ? "==0" : ">=0", out);
            }
    }
    std::fputs("}\n", out);
}

void Print_Region_List(FILE* out, const ArrayRegion* list)
{
    // The unknown region is tested ahead of the general sentinel test so that it gets its own
    // text.
    if (list == AR_UNKNOWN) {
        std::fputs("不明\n", out);
        return;
    }
    if (AR_Is_Sentinel(list)) {
        std::fputs("Φ\n", out);
        return;
    }
    for (const ArrayRegion* p = list; p; p = p->Next) {
        Print_Region(out, p);
        // Print_Region ends its line, so the tab indents the next piece below the first.
        if (p->Next)
            std::fputs("\t", out);
    }
}

// Writes the raw coefficients without solving for anything, which shows rows the way the
// calculator holds them. The variable names come below the rows, and the approximate heading looks
// at the first piece alone.
void Print_Region_Matrix(FILE* out, const ArrayRegion* list)
{
    if (list == AR_UNKNOWN)
        std::fputs("不明", out);
    else if (list && list != AR_EMPTY && list->Approximate)
        std::fputs("APPROXIMATELY, \n", out);
    if (list == AR_EMPTY)
        std::fputs("Φ", out);
    if (!list)
        return;
    /* the two distinguished values print as a piece with nothing in it */
    const bool marker = list == AR_EMPTY || list == AR_UNKNOWN;
    // A marker goes round once, and neither its fields nor its Next are read.
    for (const ArrayRegion* p = list; p; p = marker ? nullptr : p->Next) {
        if (!marker)
            for (int32_t kind = 0; kind < 2; ++kind) {
                const Region_Constraint* head = kind ? p->GE : p->EQ;
                if (!head)
                    continue;
                std::fputs(kind ? "[GE Constraints]\n" : "[EQ Constraints]\n", out);
                for (const Region_Constraint* c = head; c; c = c->Next) {
                    // Six characters per column, the constant first, line up with the labels
                    // below: i - 1 >= 0 prints -1 under which stands C, and 1 under which stands
                    // i.
                    for (int32_t k = 0; k <= c->N; ++k)
                        std::fprintf(out, "%6d", (int)c->Coef[k]);
                    std::fputs("\n", out);
                }
            }
        std::fputs("     C", out);
        for (int32_t k = 1; !marker && k <= p->Nvars; ++k) {
            const Region_Variable* v = p->Vars[k];
            // Longer names are cut to this size by snprintf.
            char label[160];
            if (v->Kind == RV_ALPHA)
                std::snprintf(label, sizeof label, "α%d", (int)v->Value);
            else if (v->Kind == RV_DIMENSION)
                std::snprintf(label, sizeof label, "R%d", (int)v->Value);
            else if (v->Kind == RV_OBJECT && v->Value && v->Extra)
                std::snprintf(label, sizeof label, "%s:%d",
                              IPD_Dump_Object_Name(reinterpret_cast<const IP_Object*>(v->Value)), (int)v->Extra);
            else if (v->Kind == RV_OBJECT && v->Value)
                std::snprintf(label, sizeof label, "%s",
                              IPD_Dump_Object_Name(reinterpret_cast<const IP_Object*>(v->Value)));
            else
                std::snprintf(label, sizeof label, "%s", v->Extra ? Name_Of_Calculator_Variable(v->Extra) : "<NULL>");
            std::fprintf(out, "%6s", label);
        }
        std::fputs("\n", out);
    }
}

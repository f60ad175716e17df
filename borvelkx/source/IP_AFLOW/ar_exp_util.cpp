/*
 * Printing of the region algebra's objects, the naming of identifiers, the
 * printing of comparison results, and small expression utilities.
 */
#include <cstring>
#include <string>

#include "BackMain/logical_error.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "IP_AFLOW/ar_region.h"

namespace ipa {

// Dumps the region objects as text on ar_out, each printer handing its parts to the next one down:
// sets to named regions, those to bound lists, and bounds to expressions. Infix expressions are
// first built in a local buffer so that signs can be rewritten, while the prefix form is written
// straight out. Names come from ar_idname, whose result can sit in storage that the next call
// overwrites, so it must be used or copied at once. The remaining functions search expressions and
// assignments for an identifier.
char* ar_text_buffer();
int32_t ar_id_sequence(void* id);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_exp_util", line, 1, text, nullptr); }

/* the infix form's buffer: blanks before position 10 let the sign rules look
 * at the character before the first one; writing stops at its end */
class InfixBuffer {
public:
    // Filling with blanks makes prev() valid before anything is put; text() later drops the ten
    // leading ones along with any others.
    InfixBuffer() { std::memset(text_, ' ', sizeof text_); }
    void put(char c)
    {
        // Characters past the end are dropped silently, so a very long expression prints cut off
        // after 4086 characters.
        if (pos_ < CAPACITY) text_[pos_++] = c;
    }
    void put(const char* s)
    {
        while (*s) put(*s++);
    }
    char prev() const { return text_[pos_ - 1]; }
    // Overwrites the last character without moving the position, which lets a sign replace an
    // operator already written.
    void set_prev(char c) { text_[pos_ - 1] = c; }
    std::string text() const
    {
        std::string out;
        for (int i = 0; i < pos_; ++i)
            if (text_[i] != ' ') out += text_[i];
        return out;
    }

private:
    static constexpr int CAPACITY = 4096;
    char text_[CAPACITY + 1];
    int pos_ = 10;
};

// The sign is left to the caller. The 64-bit parameter lets the smallest 32-bit value be negated
// without overflow, giving 2147483648.
std::string digits(int64_t v) { return std::to_string(v < 0 ? -v : v); }

/* a negative sign folded into the character before */
void fold_sign(InfixBuffer& b)
{
    // After "(a+" a negative b yields "(a-b", and after "(a-" it yields "(a+b"; anywhere else a
    // plain minus is added.
    if (b.prev() == '+')
        b.set_prev('-');
    else if (b.prev() == '-')
        b.set_prev('+');
    else
        b.put('-');
}

// Writes the factor in front of a term: 1 writes nothing, -1 only the sign, 3 writes "3*", and -3
// after a plus turns "a+" into "a-3*".
void coefficient(InfixBuffer& b, int32_t c)
{
    if (c == 1) return;
    if (c >= 0) {
        b.put(digits(c).c_str());
        b.put('*');
        return;
    }
    fold_sign(b);
    if (c != -1) {
        b.put(digits(c).c_str());
        b.put('*');
    }
}

// A negative constant merges with a plus or minus before it, so x plus -5 reads "x-5". After any
// other character it is bracketed, as in "x*(-5)", to keep two operators from meeting.
void integer(InfixBuffer& b, int32_t v)
{
    if (v < 0) {
        if (b.prev() == '+' || b.prev() == '-') {
            fold_sign(b);
            b.put(digits(v).c_str());
        } else {
            b.put("(-");
            b.put(digits(v).c_str());
            b.put(')');
        }
        return;
    }
    b.put(digits(v).c_str());
}

// A real constant keeps the bit pattern of a float in the integer coefficient field, so the bits
// are copied over, not converted. The buffer is ample, since the largest float needs 39 digits
// before the point.
std::string float_text(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
    return buf;
}

// Appends e to the buffer and answers false only for an invalid node code, which each level passes
// up so that the caller can drop the text. The outer argument is the parent's code and matters
// only for n-ary sums and products.
bool infix(InfixBuffer& b, exp* e, int outer)
{
    if (!e) {
        b.put("<NULL>");
        return true;
    }
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        if (e->tcode == T_RCNST)
            b.put(float_text(e->wcoef).c_str());
        else
            integer(b, e->wcoef);
        return true;
    case C_IDENT:
        coefficient(b, e->wcoef);
        b.put(ar_idname(e->lvdictp));
        return true;
    case C_BINARY: {
        coefficient(b, e->wcoef);
        if (e->tcode == T_MAX || e->tcode == T_MIN) {
            b.put(e->tcode == T_MAX ? "MAX(" : "MIN(");
            if (!infix(b, e->lexp1, e->tcode)) return false;
            b.put(',');
            if (!infix(b, e->lexp2, e->tcode)) return false;
            b.put(')');
            return true;
        }
        const char* op = e->tcode == T_ADD ? "+" : e->tcode == T_SUB ? "-" : e->tcode == T_MUL ? "*" : e->tcode == T_DIV ? "/" : "%";
        // Two-operand nodes are bracketed whatever surrounds them, so no precedence test is
        // needed. The operator goes in before the right operand, whose sign may then be folded
        // into it.
        b.put('(');
        if (!infix(b, e->lexp1, e->tcode)) return false;
        b.put(op);
        if (!infix(b, e->lexp2, e->tcode)) return false;
        b.put(')');
        return true;
    }
    case C_NARY: {
        coefficient(b, e->wcoef);
        if (e->tcode == T_MAXN || e->tcode == T_MINN) {
            b.put(e->tcode == T_MAXN ? "MAX(" : "MIN(");
            for (ar_cell* c = e->lexplist; c; c = c->next) {
                if (c != e->lexplist) b.put(',');
                if (!infix(b, static_cast<exp*>(c->elem), e->tcode)) return false;
            }
            b.put(')');
            return true;
        }
        // Brackets depend on the numeric order of the node codes, so renumbering these would
        // change the output. At the top level outer equals the node's own code and no brackets
        // appear.
        bool parens = e->tcode < outer;
        if (parens) b.put('(');
        for (ar_cell* c = e->lexplist; c; c = c->next) {
            if (c != e->lexplist) {
                b.put(e->tcode == T_ADDN ? '+' : '*');
                if (e->tcode == T_ADDN) coefficient(b, e->wcoef);
            }
            if (!infix(b, static_cast<exp*>(c->elem), e->tcode)) return false;
        }
        if (parens) b.put(')');
        return true;
    }
    // A subscripted reference reads as a name with its subscripts in brackets, and those come from
    // larglist, not lexplist.
    case C_SUBSCR:
        coefficient(b, e->wcoef);
        b.put(ar_idname(e->lvdictp));
        b.put('(');
        for (ar_cell* c = e->larglist; c; c = c->next) {
            if (c != e->larglist) b.put(',');
            if (!infix(b, static_cast<exp*>(c->elem), e->tcode)) return false;
        }
        b.put(')');
        return true;
    default:
        std::fprintf(ar_out, "ar_exp_print: invalid tcode (%d)\n", e->tcode);
        return false;
    }
}

// The prefix form marks a coefficient with a colon, so 3 before x reads "3:x", while -1 gives just
// "-x" and 1 nothing.
void prefix_coef(int32_t c)
{
    if (c == 1) return;
    if (c == -1)
        std::fputs("-", ar_out);
    else
        std::fprintf(ar_out, "%d:", c);
}

// Output goes out as the walk proceeds, so an invalid code leaves its message in the middle of
// what is already written, unlike the infix form, which discards its buffer.
void prefix(exp* e)
{
    if (!e) {
        std::fputs("NULL", ar_out);
        return;
    }
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        if (e->tcode == T_RCNST)
            std::fputs(float_text(e->wcoef).c_str(), ar_out);
        else
            std::fprintf(ar_out, "%d", e->wcoef);
        return;
    case C_IDENT:
        prefix_coef(e->wcoef);
        std::fputs(ar_idname(e->lvdictp), ar_out);
        return;
    case C_BINARY:
        prefix_coef(e->wcoef);
        std::fprintf(ar_out, "(%s", ar_tname(e->tcode));
        std::fputc(' ', ar_out);
        prefix(e->lexp1);
        std::fputc(' ', ar_out);
        prefix(e->lexp2);
        std::fputc(')', ar_out);
        return;
    case C_NARY:
    case C_SUBSCR: {
        prefix_coef(e->wcoef);
        // A subscripted reference shares the layout of n-ary nodes, but its identifier stands
        // where the operator name would be and its operands hang on another list.
        bool sub = e->tcode == T_HINDX;
        std::fprintf(ar_out, "(%s", sub ? ar_idname(e->lvdictp) : ar_tname(e->tcode));
        for (ar_cell* c = sub ? e->larglist : e->lexplist; c; c = c->next) {
            std::fputc(' ', ar_out);
            prefix(static_cast<exp*>(c->elem));
        }
        std::fputc(')', ar_out);
        return;
    }
    default:
        std::fprintf(ar_out, "ar_exp_print: invalid tcode (%d)\n", e->tcode);
    }
}

// Repeats the name in front of each region, one region to a line. A null expression or null region
// gets a marker, whereas an expression with an empty region list prints nothing.
void rgnexp_under(const char* name, rgnexp* e)
{
    if (!e) {
        std::fprintf(ar_out, "   %s(<NULL_RGNEXP>)\n", name);
        return;
    }
    // The flag must be tested first, because it decides whether lconstraints or lrgnlist describes
    // the region.
    if (e->wflags & 0x400) {
        /* the inequality form belongs to the array data-flow analysis,
         * whose printer shows its constraints */
        std::fprintf(ar_out, "     %s", name);
        Print_Region_List(ar_out, static_cast<const ArrayRegion*>(e->lconstraints));
        return;
    }
    for (ar_cell* c = e->lrgnlist; c; c = c->next) {
        rgn* r = static_cast<rgn*>(c->elem);
        if (!r) {
            std::fprintf(ar_out, "     %s(<NULL_RGN>)\n", name);
            continue;
        }
        std::fputs("     ", ar_out);
        ar_rlulist_print(name, r->lsmall);
        // An exact region is fully described by its small list. Otherwise both estimates are
        // shown, for example "A(1:5)..A(1:9)".
        if (!(r->wflags & RLU_EXACT)) {
            std::fputs("..", ar_out);
            ar_rlulist_print(name, r->llarge);
        }
        std::fputc('\n', ar_out);
    }
}

} // namespace

/* names of identifiers by default come from the object-name printer */
const char* (*ar_object_name)(void* id);

// Unpacks four characters from the word, high byte first, keeping seven bits of each. For
// 0x41420000 the bytes are 0x41, 0x42, 0 and 0, so the text reads "AB".
const char* ar_packname(uint32_t word)
{
    char* t = ar_text_buffer();
    static char fallback[8];
    // The static buffer stands in when none is supplied, and its content lasts only until it is
    // next used here.
    if (!t) t = fallback;
    for (int i = 0; i < 4; ++i) t[i] = static_cast<char>((word >> (24 - 8 * i)) & 0x7F);
    t[4] = 0;
    return t;
}

// An entry is a length byte followed by a zero-terminated name. The two lengths must agree: 3
// followed by "abc" passes, while a mismatch prints the entry and stops with a logical error.
const char* ar_idname2(const void* entry)
{
    const auto* p = static_cast<const unsigned char*>(entry);
    const char* name = reinterpret_cast<const char*>(p + 1);
    if (std::strlen(name) != p[0]) {
        std::fprintf(ar_out, "lvdictp = %lx, wnameleng = %d, wname = %s\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry)), p[0], name);
        fail(__LINE__, "ar_idname2: dict looks like incorrect");
    }
    return name;
}

// Picks the naming scheme from global switches, and ar_use_ipd_names wins over ar_sw_nodict. The
// result must be consumed before another name is requested.
const char* ar_idname(void* id)
{
    if (ar_use_ipd_names) {
        if (ar_object_name) return ar_object_name(id);
        // Static so that the returned pointer outlives the call; the next generated name replaces
        // it.
        static std::string text;
        text = "obj" + std::to_string(ar_id_sequence(id));
        return text.c_str();
    }
    // In this mode the identifier is not a pointer to an entry: its low 32 bits are themselves the
    // packed name, so it must not be dereferenced.
    if (ar_sw_nodict) return ar_packname(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)));
    return ar_idname2(id);
}

void ar_exp_print_infix(exp* e)
{
    if (ar_sw_oldexp) {
        ar_exp_print_prefix(e);
        return;
    }
    // A missing expression at the top reads "<UNDEF>", whereas a missing operand inside one reads
    // "<NULL>".
    if (!e) {
        std::fputs("<UNDEF>", ar_out);
        return;
    }
    InfixBuffer b;
    // Passing the node's own code as the outer one keeps brackets off a top-level sum or product.
    // On failure nothing of the expression is printed, only the message already written.
    if (!infix(b, e, e->tcode)) return;
    std::fputs(b.text().c_str(), ar_out);
}

void ar_exp_print_prefix(exp* e) { prefix(e); }

// Requires a non-null record. With both bounds absent, RLU_EMPTY tells an empty range from an
// unknown one; with just one absent, the range form is still used.
void ar_rlu_print(rlu* r)
{
    if (!r->llower && !r->lupper) {
        std::fputs((r->wflags & RLU_EMPTY) ? "<EMPTY>" : "<UNKNOWN>", ar_out);
        return;
    }
    // A point is one index, so the lower bound stands for both and 4:4 is shown as 4.
    if (r->wflags & RLU_POINT) {
        ar_exp_print_infix(r->llower);
        return;
    }
    ar_exp_print_infix(r->llower);
    std::fputc(':', ar_out);
    ar_exp_print_infix(r->lupper);
}

// Joins the ranges in list order, one per element, as in "A(1:5, 3)". The line is left open so
// that callers can append a second list, except for a null list, which ends its own line.
void ar_rlulist_print(const char* prefix_text, ar_cell* list)
{
    if (!list) {
        std::fprintf(ar_out, "%s(<NULL_RLULIST>)\n", prefix_text);
        return;
    }
    std::fprintf(ar_out, "%s(", prefix_text);
    for (ar_cell* c = list; c; c = c->next) {
        if (c != list) std::fputs(", ", ar_out);
        ar_rlu_print(static_cast<rlu*>(c->elem));
    }
    std::fputc(')', ar_out);
}

void ar_rgn_print(rgn* r)
{
    if (!r) {
        std::fputs("     <NULL_RGN>\n", ar_out);
        return;
    }
    std::fputs("     ", ar_out);
    ar_rlulist_print("", r->lsmall);
    if (!(r->wflags & RLU_EXACT)) {
        std::fputs("..", ar_out);
        ar_rlulist_print("", r->llarge);
    }
    std::fputc('\n', ar_out);
}

void ar_rgnexp_print(rgnexp* e)
{
    if (!e) {
        std::fputs("   <NULL_RGNEXP>\n", ar_out);
        return;
    }
    rgnexp_under("", e);
}

void ar_rgnwid_print(rgnwid* w)
{
    if (!w) {
        std::fputs("  <NULL_RGNWID>\n", ar_out);
        return;
    }
    // The copy is needed because printing the bounds may ask for further names and overwrite the
    // one returned here.
    std::string name = ar_idname(w->lvarray);
    rgnexp_under(name.c_str(), w->lrgnexp);
}

void ar_rgnwid_println(rgnwid* w)
{
    ar_rgnwid_print(w);
    std::fputc('\n', ar_out);
}

void ar_rgnset_print(rgnset* s)
{
    if (!s) {
        std::fputs(" <NULL_RGNSET>\n", ar_out);
        return;
    }
    // A set with no members prints nothing, which sets it apart from a null set and its marker.
    for (ar_cell* c = s->lrgnwidlist; c; c = c->next) ar_rgnwid_print(static_cast<rgnwid*>(c->elem));
}

// Shows the exact value, the bounds, or both, whichever are present: "x = 5" or "x = [1:9]".
void ar_asgn_print(asgn* a)
{
    if (!a) {
        std::fputs("  <NULL_ASGN>\n", ar_out);
        return;
    }
    std::fprintf(ar_out, "  %s = ", ar_idname(a->lvvar));
    if (a->lvalue) {
        ar_exp_print_infix(a->lvalue);
        std::fputc(' ', ar_out);
    }
    // One bound is enough for the brackets; the absent one is printed as a missing expression.
    if (a->llower || a->lupper) {
        std::fputc('[', ar_out);
        ar_exp_print_infix(a->llower);
        std::fputc(':', ar_out);
        ar_exp_print_infix(a->lupper);
        std::fputc(']', ar_out);
    }
    std::fputc('\n', ar_out);
}

void ar_reflist_print(reflist* l)
{
    std::fputs("  ", ar_out);
    if (!l) {
        std::fputs("reflist == NULL\n", ar_out);
        return;
    }
    const char* name = l->wtype == TASGN     ? "TASGN"
                       : l->wtype == TRGNWID ? "TRGNWID"
                       : l->wtype == TRGNSET ? "TRGNSET"
                       : l->wtype == TOTHER  ? "TOTHER"
                                             : nullptr;
    // An unknown element type stops here, before any element is cast, since the type alone tells
    // what the list holds.
    if (!name) fail(__LINE__, "ar_reflist_print");
    std::fprintf(ar_out, "%s reflist \n", name);
    for (ar_cell* c = l->lhead; c; c = c->next) {
        switch (l->wtype) {
        case TASGN: ar_asgn_print(static_cast<asgn*>(c->elem)); break;
        case TRGNWID: ar_rgnwid_print(static_cast<rgnwid*>(c->elem)); break;
        case TRGNSET: ar_rgnset_print(static_cast<rgnset*>(c->elem)); break;
        // Elements of the remaining type are opaque, so they are not followed; the low 32 bits of
        // the pointer are printed in decimal and hexadecimal.
        default: {
            auto v = static_cast<unsigned>(reinterpret_cast<uintptr_t>(c->elem));
            std::fprintf(ar_out, "    %d (0x%x)\n", static_cast<int>(v), v);
        }
        }
    }
}

// The elements are identifiers themselves, so the list must have type TOTHER; any other type ends
// in a logical error. No newline follows a non-null list, which leaves the line to the caller.
void ar_varlist_print(reflist* l)
{
    std::fputs("  ", ar_out);
    if (!l) {
        std::fputs("<NULL_VARLIST>\n", ar_out);
        return;
    }
    if (l->wtype != TOTHER) fail(__LINE__, "ar_varlist_print");
    for (ar_cell* c = l->lhead; c; c = c->next) {
        if (c != l->lhead) std::fputc(' ', ar_out);
        std::fputs(ar_idname(c->elem), ar_out);
    }
}

void ar_varlist_println(reflist* l)
{
    ar_varlist_print(l);
    std::fputc('\n', ar_out);
}

void ar_rgninf_print(rgninf* r)
{
    if (!r) {
        std::fputs(" NULL RGNINF\n", ar_out);
        return;
    }
    auto set = [](const char* title, rgnset* s) {
        // The shared empty set is recognised by its address, so another set that merely has no
        // members still gets its title.
        if (!s || s == gemptyrgnset) return;
        std::fputs(title, ar_out);
        ar_rgnset_print(s);
    };
    set(" lrkill   :\n", r->lrkill);
    set(" lrmod    :\n", r->lrmod);
    set(" lruse    :\n", r->lruse);
    set(" lreuse   :\n", r->lreuse);
    set(" lrlive  :\n", r->lrlive);
    if (r->lvval && r->lvval != gemptyasgnlist) {
        std::fputs(" lvval    :\n", ar_out);
        ar_reflist_print(r->lvval);
    }
    if (r->lvmod && r->lvmod != gemptyvarlist) {
        std::fputs(" lvmod    :\n", ar_out);
        ar_varlist_print(r->lvmod);
        std::fputc('\n', ar_out);
    }
    if (r->lsubst && r->lsubst != gemptyasgnlist) {
        std::fputs(" lsubst   :\n", ar_out);
        ar_reflist_print(r->lsubst);
    }
}

// Follows the lnext chain and gives each variable a line with its initial value, limit and step,
// in that order. A null chain prints nothing.
void ar_biv_print(const char* prefix_text, biv* b)
{
    for (; b; b = b->lnext) {
        std::fprintf(ar_out, "# BIV %s%s = ", prefix_text, ar_idname(b->lvvar));
        ar_exp_print_infix(b->linit);
        std::fputs(", ", ar_out);
        ar_exp_print_infix(b->llimit);
        std::fputs(", ", ar_out);
        ar_exp_print_infix(b->lstep);
        std::fputc('\n', ar_out);
    }
}

void ar_cmprslt_print(int code)
{
    const char* text = nullptr;
    switch (code) {
    case CMP_NO_OVERLAP: text = "NO OVERLAP\n"; break;
    case CMP_EQUAL: text = "EQUAL\n"; break;
    case CMP_GREATER: text = "GREATER THAN\n"; break;
    case CMP_LESS: text = "LESS THAN\n"; break;
    case CMP_OVERLAP: text = "OVERLAP\n"; break;
    case CMP_UNCOMPARABLE: text = "UNCOMPARABLE\n"; break;
    // A code outside the listed results never reaches fputs with a null text, because fail does
    // not return.
    default: fail(__LINE__, "ar_cmprslt_print");
    }
    std::fputs(text, ar_out);
}

// Answers 1 if id occurs anywhere in the expression, comparing identifiers by address and not by
// name. A null expression contains nothing.
int ar_exp_include_id(exp* e, void* id)
{
    if (!e) return 0;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
        return 0;
    case C_IDENT:
        return e->lvdictp == id;
    case C_BINARY:
        return ar_exp_include_id(e->lexp1, id) || ar_exp_include_id(e->lexp2, id);
    case C_NARY:
    case C_SUBSCR:
        // For a subscripted reference only the subscripts are searched, so looking for A in A(i)
        // answers 0 and looking for i answers 1.
        for (ar_cell* c = e->tcode == T_HINDX ? e->larglist : e->lexplist; c; c = c->next)
            if (ar_exp_include_id(static_cast<exp*>(c->elem), id)) return 1;
        return 0;
    default:
        std::fprintf(ar_out, "ar_exp_include_id: invalid tcode (%d)\n", e->tcode);
        fail(__LINE__, "ar_exp_include_id");
    }
}

// Looks at the value and both bounds but not at the assigned variable, and requires a non-null
// assignment.
int ar_asgn_include_id(asgn* a, void* id)
{
    return ar_exp_include_id(a->lvalue, id) || ar_exp_include_id(a->llower, id) || ar_exp_include_id(a->lupper, id);
}

// Tells whether the right-hand side depends on one of the listed variables. For x = n+1 the list
// {n} gives 1 and {x} gives 0; a null assignment or list gives 0.
int ar_asgn_variant(asgn* a, reflist* vars)
{
    if (!a || !vars) return 0;
    for (ar_cell* c = vars->lhead; c; c = c->next)
        if (ar_asgn_include_id(a, c->elem)) return 1;
    return 0;
}

/* the number and nesting depth of the control-flow loop a loop record
 * stands for, given by the control-flow structure that owns the records */
void (*ar_loop_numbers)(void* loop, int* number, int* depth);

void IPA_Info_print(IPA_Info* info)
{
    const std::string hashes(61, '#');
    if (!info) {
        std::fprintf(ar_out, "%s\n## IPA_Info is NULL!\n%s\n", hashes.c_str(), hashes.c_str());
        return;
    }
    // Both numbers stay 0 in the heading when no callback is installed or the record has no loop.
    int number = 0, depth = 0;
    if (ar_loop_numbers && info->lloop) ar_loop_numbers(info->lloop, &number, &depth);
    std::fprintf(ar_out, "%s\n", hashes.c_str());
    std::fprintf(ar_out, "## IPA_Info of Loop %d (nestlevel %d)\t (LINE=%d)\n", number, depth, info->wline);
    std::fprintf(ar_out, "%s\n", hashes.c_str());
    std::fputs("\n", ar_out);
    std::fprintf(ar_out, "# wloopflag: %d\n", info->wloopflag);
    std::fputs("# wloopcnt : ", ar_out);
    ar_exp_print_infix(info->wloopcnt);
    std::fputs("\n", ar_out);
    ar_biv_print("# wmainbiv : ", info->wmainbiv);
    ar_biv_print("# wothrbiv : ", info->wothrbiv);
    std::fputs("\n", ar_out);
    std::fputs("# IPA_Region_Info_Of_One_Iteration\n", ar_out);
    // The same printer serves one iteration, the previous iterations and the whole loop; a null
    // record prints its own marker under the heading.
    ar_rgninf_print(info->lrgninf1);
    std::fputs("\n", ar_out);
    std::fputs("# IPA_Region_Info_Of_Previous_Iterations\n", ar_out);
    ar_rgninf_print(info->lrgninfprev);
    std::fputs("\n", ar_out);
    std::fputs("# IPA_Region_Info_Of_Entire_Iterations\n", ar_out);
    ar_rgninf_print(info->lrgninfall);
    std::fputs("\n\n", ar_out);
}

} // namespace ipa

/*
 * The nonlinear expression engine: tree records and their surgery,
 * simplification to a normal form, range evaluation, sign, comparison and
 * monotonicity, and the order in which variables are replaced by their
 * ranges.  Every rule keeps the value of an expression or, in an
 * approximation mode, bounds it from the side the mode names; a value that
 * cannot be kept (an overflow, an unknown sign) becomes UNKNOWN.
 */
#include "ANALYZE/AFLOW/nonlinear.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

namespace {
// Builds integer expression trees and rewrites them in place until each node carries a normal-form
// mark, so that like terms meet and cancel. simp does the rewriting: it spreads a node's
// coefficient and power, simplifies the operands and applies the rules of the kind. NL_Compare
// forms a difference, NL_Evaluate_Range replaces variables by their bounds in the order
// NL_Order_Variables gives, and read_compare reads the sign of what is left. Rules inside simp may
// ask for a sign and so start an evaluation of their own. Nodes, free lists and the overflow mark
// are file-wide state.
const char* const kSource = "ANALYZE/AFLOW/nonlinear";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

MemSection* tree_mem;
NL_Tree* free_nodes;
int32_t free_node_count;
NL_Range_Entry* free_entries;
int32_t free_entry_count;
int32_t set_serial;
/* raised by an arithmetic step whose result does not fit: the simplified
 * tree becomes UNKNOWN */
bool overflowed;

// flags packs the kind in bits 0 to 4 and the position in bits 5 to 8. Bit 9 marks the normal
// form; bits 10 and 11 tell that the coefficient or the power differs from 1.
constexpr uint32_t KIND_MASK = 0x1Fu, POS_SHIFT = 5, POS_MASK = 0xFu << 5, S_BIT = 1u << 9, COEFF_BIT = 1u << 10,
                   POWER_BIT = 1u << 11;
// The position decides how a node is unlinked. POS_LIST marks an element of a list node such as a
// sum, whose op1 and op2 are the first and last element rather than two operands.
enum { POS_FREE = 0, POS_ROOT = 1, POS_OP1 = 2, POS_OP2 = 3, POS_LIST = 4 };
/* operand layout by kind: 0 leaf, 1 one operand, 2 two operands, 3 list */
const int8_t kLayout[13] = { 0, 1, 3, 2, 2, 2, 2, 0, 0, 0, 2, 2, 0 };

int32_t kind(const NL_Tree* n) { return (int32_t)(n->flags & KIND_MASK); }
int32_t layout(const NL_Tree* n) { return kLayout[kind(n)]; }
int32_t pos(const NL_Tree* n) { return (int32_t)((n->flags & POS_MASK) >> POS_SHIFT); }
void set_pos(NL_Tree* n, int32_t p) { n->flags = (n->flags & ~POS_MASK) | ((uint32_t)p << POS_SHIFT); }
bool simplified(const NL_Tree* n) { return n->flags & S_BIT; }
void set_s(NL_Tree* n) { n->flags |= S_BIT; }
void set_kind(NL_Tree* n, int32_t k) { n->flags = (n->flags & ~KIND_MASK) | (uint32_t)k; }
/* a change below a node: the node and those above it are no longer in
 * normal form */
void touch(NL_Tree* n)
{
    // Clearing only this node would not do: simp stops at a marked ancestor and would never reach
    // the change.
    for (; n; n = n->parent)
        n->flags &= ~S_BIT;
}

int32_t mul32(int64_t a, int64_t b)
{
    // The product of two 32-bit factors fits in 64 bits. After an overflow the 0 is only a filler:
    // callers carry on with it, and NL_Simplify later discards the result because the mark is set.
    const int64_t p = a * b;
    if (p < INT32_MIN || p > INT32_MAX) {
        overflowed = true;
        return 0;
    }
    return (int32_t)p;
}
int32_t add32(int64_t a, int64_t b)
{
    const int64_t s = a + b;
    if (s < INT32_MIN || s > INT32_MAX) {
        overflowed = true;
        return 0;
    }
    return (int32_t)s;
}
/* b^e, e >= 0, or an overflow */
int32_t pow32(int32_t b, int32_t e)
{
    int64_t r = 1;
    for (int32_t k = 0; k < e; ++k) {
        r *= b;
        if (r < INT32_MIN || r > INT32_MAX) {
            overflowed = true;
            return 0;
        }
        if (r == 0 || r == 1)
            break;
        // Only base -1 gets here, at k = 0, and the parity of the remaining factors decides: e = 4
        // leaves three of them, so the answer is 1.
        if (r == -1)
            return (e - k - 1) % 2 ? 1 : -1;
    }
    return (int32_t)r;
}
int32_t gcd(int32_t a, int32_t b)
{
    int64_t x = std::llabs((int64_t)a), y = std::llabs((int64_t)b);
    if (x == 1 || y == 1)
        return 1;
    while (y) {
        const int64_t t = x % y;
        x = y;
        y = t;
    }
    // Only the magnitude of INT32_MIN can exceed the range; 1 is then returned, which divides
    // everything.
    return x > INT32_MAX ? 1 : (int32_t)x;
}

// The value field holds either a variable's address or a constant; going through intptr_t keeps
// negative constants intact.
int32_t const_value(const NL_Tree* n) { return (int32_t)(intptr_t)n->value; }
void set_const_value(NL_Tree* n, int32_t v) { n->value = (uintptr_t)(intptr_t)v; }

void release_node(NL_Tree* n)
{
    if (pos(n) == POS_FREE)
        fail(__LINE__, "一度DeleteしたNL_Treeを再度Deleteした");
    set_pos(n, POS_FREE);
    // Up to 101 released nodes are kept for reuse, linked through next; further ones are given
    // back with FreeMem.
    if (free_node_count <= 100) {
        n->next = free_nodes;
        free_nodes = n;
        ++free_node_count;
    } else
        FreeMem(n);
}

void free_rec(NL_Tree* n)
{
    if (!n)
        return;
    // The op2 of a list node is its last element, already reached through the list, so freeing it
    // as an operand too would release it twice. The next link is read first because release_node
    // may overwrite it.
    if (layout(n) == 3) {
        for (NL_Tree* e = n->op1; e;) {
            NL_Tree* next = e->next;
            free_rec(e);
            e = next;
        }
    } else {
        free_rec(n->op1);
        free_rec(n->op2);
    }
    release_node(n);
}

bool is_const(const NL_Tree* n, int32_t v) { return kind(n) == NL_CONST && const_value(n) == v && n->coeff == 1; }

NL_Tree* unknown_in_place(NL_Tree* n)
{
    // n must hang under a parent, since NL_Replace refuses a root. This is why expressions are
    // simplified under a HEAD.
    NL_Tree* u = NL_New_Node(NL_UNKNOWN);
    NL_Replace(n, u);
    NL_Free_Tree(n);
    return u;
}

NL_Tree* const_in_place(NL_Tree* n, int32_t v)
{
    // The coefficient and power of n are freed with it, so v must already include them.
    NL_Tree* c = NL_New_Const(v);
    NL_Replace(n, c);
    NL_Free_Tree(n);
    return c;
}

NL_Tree* infinity_in_place(NL_Tree* n, int32_t sign) { return NL_Make_Infinity(n, sign); }

/* n is replaced by its operand x (detached from n first) */
NL_Tree* become(NL_Tree* n, NL_Tree* x)
{
    // x keeps its own coefficient and power while those of n are lost, so a caller that needs them
    // folds them into x.
    NL_Detach(x);
    NL_Replace(n, x);
    NL_Free_Tree(n);
    return x;
}

int32_t sign_of(const NL_Tree* t, NL_Range_Entry* L);
// Returns the node to go on with. n itself may have been freed, and a sum that merges into a
// surrounding sum returns that parent, so callers use the result or read the slot again.
NL_Tree* simp(NL_Tree* n, NL_Range_Entry* L, int32_t M);

/* The value of a node whose kind is CONST, with coefficient and power. */
bool folded_const(const NL_Tree* n, int32_t* v)
{
    if (kind(n) != NL_CONST || n->power != 1)
        return false;
    // The trial multiplication must not disturb the mark of a simplification in progress; an
    // overflow here only means that the constant cannot be folded.
    const bool saved = overflowed;
    overflowed = false;
    const int32_t r = mul32(n->coeff, const_value(n));
    const bool bad = overflowed;
    overflowed = saved;
    if (bad)
        return false;
    *v = r;
    return true;
}

/* A new node of kind k over the two operands a and b. */
NL_Tree* make_binary(NL_Kind k, NL_Tree* a, NL_Tree* b)
{
    // Takes both operands over. They must be roots, because set_operand overwrites their parent
    // without unlinking them.
    NL_Tree* m = NL_New_Node(k);
    NL_Set_Op1(m, a);
    NL_Set_Op2(m, b);
    return m;
}

NL_Tree* make_range(NL_Tree* lo, NL_Tree* hi) { return make_binary(NL_RANGE, lo, hi); }
NL_Tree* make_mul(NL_Tree* a, NL_Tree* b) { return make_binary(NL_MUL, a, b); }
NL_Tree* make_div(NL_Tree* a, NL_Tree* b) { return make_binary(NL_DIV, a, b); }
NL_Tree* make_pow(NL_Tree* a, NL_Tree* b) { return make_binary(NL_POW, a, b); }

void swap_ops(NL_Tree* n)
{
    NL_Tree* a = n->op1;
    NL_Tree* b = n->op2;
    NL_Detach(a);
    NL_Detach(b);
    NL_Set_Op1(n, b);
    NL_Set_Op2(n, a);
}

/* --- distribution of a node's coefficient and power (step 3) ------------------------ */
bool distribute(NL_Tree* n, NL_Range_Entry* L)
{
    // A node stands for coeff * base^power, so the power is spread before the coefficient. The
    // answer false means that it cannot be spread, and simp then makes the node UNKNOWN.
    const int32_t c = n->coeff, p = n->power;
    switch (kind(n)) {
    case NL_ADD: {
        if (p < 0 || p > 3 || p == 0)
            return false; /* a sum to the power 0 is 1, not the sum: left unknown */
        if (p >= 2) {
            // The power is written out as products: (a + b)^2 becomes a*(a + b) + b*(a + b), which
            // the MUL rules expand later. The copy is taken before the list changes, and its
            // coefficient is 1 because c is applied once, below.
            NL_Tree* sum = NL_Copy_Tree(n);
            NL_Set_Coeff(sum, 1);
            NL_Set_Power(sum, 1);
            for (NL_Tree* e = n->op1; e;) {
                NL_Tree* next = e->next;
                // The holder keeps e's place in the list while e moves into the product, whose
                // operands must be detached.
                NL_Tree* holder = NL_New_Node(NL_CONST);
                NL_Replace(e, holder);
                NL_Tree* prod = e;
                for (int32_t k = 1; k < p; ++k)
                    prod = make_mul(prod, NL_Copy_Tree(sum));
                NL_Replace(holder, prod);
                NL_Free_Tree(holder);
                e = next;
            }
            NL_Free_Tree(sum);
            NL_Set_Power(n, 1);
        }
        if (c != 1) {
            for (NL_Tree* e = n->op1; e; e = e->next)
                NL_Set_Coeff(e, mul32(e->coeff, c));
            NL_Set_Coeff(n, 1);
        }
        return true;
    }
    case NL_MUL:
        if (p != 1) {
            NL_Raise_Power(n->op1, p);
            NL_Raise_Power(n->op2, p);
            NL_Set_Power(n, 1);
        }
        if (c != 1) {
            // One factor takes the whole coefficient; giving it to both would apply it twice. A
            // RANGE is preferred, then the operand that is no ID, and a product of two IDs keeps c
            // itself.
            NL_Tree* target = kind(n->op1) == NL_RANGE ? n->op1 : kind(n->op2) == NL_RANGE ? n->op2 : nullptr;
            if (!target && kind(n->op1) == NL_ID && kind(n->op2) == NL_ID)
                return true;
            if (!target)
                target = kind(n->op1) == NL_ID ? n->op2 : n->op1;
            NL_Set_Coeff(n, 1);
            NL_Mul_Coeff(target, c);
        }
        return true;
    case NL_DIV:
        /* an integer quotient keeps its coefficient and power: neither
         * distributes over the quotient */
        if (p != 1)
            return false;
        return true;
    case NL_POW:
        if (p != 1) {
            // (x^e)^p is x^(e*p), so the exponent tree takes the factor p.
            NL_Mul_Coeff(n->op2, p);
            NL_Set_Power(n, 1);
        }
        return true;
    case NL_RANGE: {
        if (p < 0)
            return false;
        if (p != 1) {
            // An odd power rises with its base, so the ends stay in order: [-2, 3]^3 is [-8, 27].
            if (p % 2) {
                NL_Raise_Power(n->op1, p);
                NL_Raise_Power(n->op2, p);
            } else {
                int32_t l = 0, u = 0;
                if (folded_const(n->op1, &l) && folded_const(n->op2, &u) && p > 0) {
                    // For [-3, 2]^2 the powers are lp = 9 and up = 4, and the interval crosses 0,
                    // which gives [0, 9]. For [-3, -2]^2 the upper end supplies the lower bound
                    // and the result is [4, 9].
                    const int32_t lp = pow32(l, p), up = pow32(u, p);
                    /* an interval across 0 has 0 as its smallest power */
                    const int32_t lo = l >= 0 ? lp : u <= 0 ? up : 0;
                    const int32_t hi = l >= 0 ? up : u <= 0 ? lp : std::max(lp, up);
                    NL_Replace(n->op1, NL_New_Const(lo));
                    NL_Replace(n->op2, NL_New_Const(hi));
                } else if (sign_of(n->op1, L) == 1) {
                    NL_Raise_Power(n->op1, p);
                    NL_Raise_Power(n->op2, p);
                } else if (sign_of(n->op2, L) == -1) {
                    // Below zero an even power falls as its base rises, so the ends change places
                    // before they are raised.
                    swap_ops(n);
                    NL_Raise_Power(n->op1, p);
                    NL_Raise_Power(n->op2, p);
                } else {
                    /* the sign is unknown: an even power is 0 or more */
                    NL_Tree* a = n->op1;
                    NL_Tree* b = n->op2;
                    NL_Replace(a, NL_New_Const(p == 0 ? 1 : 0));
                    NL_Replace(b, p == 0 ? NL_New_Const(1) : NL_New_Infinity(1));
                    NL_Free_Tree(a);
                    NL_Free_Tree(b);
                }
            }
            NL_Set_Power(n, 1);
        }
        if (c != 1) {
            // NL_Mul_Coeff may replace the node it is given, so each end is read again from n. A
            // negative factor turns the order: -2 * [1, 3] gives -2 and -6, and the swap makes it
            // [-6, -2].
            NL_Mul_Coeff(n->op1, c);
            NL_Mul_Coeff(n->op2, c);
            NL_Set_Coeff(n, 1);
            if (c < 0)
                swap_ops(n);
        }
        return true;
    }
    case NL_MAX:
    case NL_MIN: fail(__LINE__, "MAX,MINには未対応");
    default: return true;
    }
}

/* The operand or element of n that is UNKNOWN, if any. */
NL_Tree* unknown_operand(const NL_Tree* n)
{
    if (layout(n) == 3) {
        for (NL_Tree* e = n->op1; e; e = e->next)
            if (kind(e) == NL_UNKNOWN)
                return e;
        return nullptr;
    }
    if (n->op1 && kind(n->op1) == NL_UNKNOWN)
        return n->op1;
    if (n->op2 && kind(n->op2) == NL_UNKNOWN)
        return n->op2;
    return nullptr;
}

int32_t count_elements(const NL_Tree* add)
{
    int32_t k = 0;
    for (const NL_Tree* e = add->op1; e; e = e->next)
        ++k;
    return k;
}

/* --- ADD ---------------------------------------------------------------------------- */
NL_Tree* simp_add(NL_Tree* n, NL_Range_Entry* L, int32_t M)
{
    /* a sum that came into the list in normal form (a bound moved into a
     * sum, a substituted variable) is simplified again: it joins its
     * elements to this list */
    bool nested = false;
    for (NL_Tree* e = n->op1; e; e = e->next)
        if (kind(e) == NL_ADD) {
            e->flags &= ~S_BIT;
            nested = true;
        }
    // The inner sums are merged by the last branch of this function when simp visits them, with
    // this list as their parent.
    if (nested)
        return simp(n, L, M);
    int32_t inf = 0;
    for (NL_Tree* e = n->op1; e; e = e->next) {
        if (kind(e) == NL_INFINITY) {
            const int32_t s = e->coeff > 0 ? 1 : -1;
            // Infinities of opposite sign have no determined sum. Those of one sign swallow every
            // finite element.
            if (inf && inf != s)
                return unknown_in_place(n);
            inf = s;
        }
    }
    if (inf) {
        /* a range with an infinite end plus infinity keeps the infinity */
        return infinity_in_place(n, inf);
    }
    /* constants */
    NL_Tree* first_const = nullptr;
    int32_t sum = 0;
    for (NL_Tree* e = n->op1; e;) {
        NL_Tree* next = e->next;
        int32_t v = 0;
        if (kind(e) == NL_CONST && folded_const(e, &v)) {
            // folded_const already includes each coefficient, so the kept node gets coefficient 1
            // and the total: 2*3 + 4 becomes 10. A total of 0 is dropped unless it is the only
            // element.
            sum = add32(sum, v);
            if (!first_const)
                first_const = e;
            else
                NL_Free_Tree(e);
        }
        e = next;
    }
    if (first_const) {
        if (sum == 0 && count_elements(n) > 1)
            NL_Free_Tree(first_const);
        else {
            NL_Set_Coeff(first_const, 1);
            set_const_value(first_const, sum);
            set_s(first_const);
        }
    }
    /* like terms */
    for (bool again = true; again;) {
        again = false;
        for (NL_Tree* e = n->op1; e; e = e->next) {
            if (kind(e) == NL_CONST)
                continue;
            bool absorbed = false;
            int32_t c = e->coeff;
            for (NL_Tree* f = e->next; f;) {
                NL_Tree* next = f->next;
                // Terms that differ only in coefficient merge, 2*i + 3*i giving 5*i. After a merge
                // the scan starts over, because simp may have replaced e or changed the list
                // around it.
                if (NL_Like_Terms(e, f)) {
                    c = add32(c, f->coeff);
                    NL_Free_Tree(f);
                    absorbed = true;
                }
                f = next;
            }
            if (absorbed) {
                NL_Set_Coeff(e, c);
                if (c != 0)
                    simp(e, L, M);
                again = true;
                break;
            }
        }
    }
    /* elements left unsimplified by the merging are simplified again */
    for (NL_Tree* e = n->op1; e; e = e->next)
        if (!simplified(e) && kind(e) != NL_UNKNOWN)
            return simp(n, L, M);
    // Cancelled terms such as i - i still sit in the list with coefficient 0. They leave now, and
    // a sum emptied this way becomes the constant 0.
    for (NL_Tree* e = n->op1; e;) {
        NL_Tree* next = e->next;
        if (e->coeff == 0 || (kind(e) == NL_CONST && const_value(e) == 0 && count_elements(n) > 1))
            NL_Free_Tree(e);
        e = next;
    }
    if (!n->op1)
        return const_in_place(n, 0);
    /* intervals */
    bool has_range = false;
    for (NL_Tree* e = n->op1; e; e = e->next)
        has_range = has_range || kind(e) == NL_RANGE;
    if (has_range) {
        // A sum with intervals becomes one interval of two sums: [1, 3] + i gives [1 + i, 3 + i].
        // An element that is no interval goes into both, as a copy for the lower sum because a
        // node has one parent.
        NL_Tree* lo = NL_New_Node(NL_ADD);
        NL_Tree* hi = NL_New_Node(NL_ADD);
        for (NL_Tree* e = n->op1; e;) {
            NL_Tree* next = e->next;
            NL_Detach(e);
            if (kind(e) == NL_RANGE) {
                NL_Tree* a = e->op1;
                NL_Tree* b = e->op2;
                NL_Detach(a);
                NL_Detach(b);
                NL_Append(lo, a);
                NL_Append(hi, b);
                NL_Free_Tree(e);
            } else {
                NL_Append(lo, NL_Copy_Tree(e));
                NL_Append(hi, e);
            }
            e = next;
        }
        NL_Tree* r = make_range(lo, hi);
        NL_Replace(n, r);
        NL_Free_Tree(n);
        return simp(r, L, M);
    }
    // A sum of one element gives way to it, but a root has no slot to put the element in and
    // stays.
    if (!n->op1->next && pos(n) != POS_ROOT)
        return become(n, n->op1);
    // A sum that does not join another one puts its common factor in front: 4*i + 6 becomes 2*(2*i
    // + 3). The mark keeps simp from spreading the factor again; once a change clears the mark,
    // distribute multiplies it back in.
    if (!n->parent || kind(n->parent) != NL_ADD) {
        int32_t g = 0;
        for (NL_Tree* e = n->op1; e; e = e->next)
            g = gcd(g, kind(e) == NL_CONST ? const_value(e) : e->coeff);
        if (g > 1) {
            for (NL_Tree* e = n->op1; e; e = e->next) {
                if (kind(e) == NL_CONST)
                    set_const_value(e, const_value(e) / g);
                else
                    NL_Set_Coeff(e, e->coeff / g);
                // The division cleared the marks of the element and of n, though both are still in
                // normal form, so the marks are set again.
                set_s(e);
            }
            NL_Set_Coeff(n, mul32(n->coeff, g));
        }
        set_s(n);
        return n;
    }
    /* the elements join the parent's list */
    NL_Tree* parent = n->parent;
    for (NL_Tree* e = n->op1; e;) {
        NL_Tree* next = e->next;
        if (!simplified(e))
            fail(__LINE__, "子ノードが単純化されていない");
        NL_Detach(e);
        NL_Append(parent, e);
        e = next;
    }
    // n is gone after this, so the parent is returned. The list walk in simp starts over after
    // each element for the same reason.
    NL_Detach(n);
    NL_Free_Tree(n);
    return parent;
}

/* --- MUL ---------------------------------------------------------------------------- */
NL_Tree* simp_mul(NL_Tree* n, NL_Range_Entry* L, int32_t M)
{
    // A rule that rewrites the product usually hands the result back to simp, and later rules rely
    // on the earlier ones having failed. Past the constant rules, for example, a constant can only
    // stand beside a quotient.
    NL_Tree* a = n->op1;
    NL_Tree* b = n->op2;
    const int32_t c = n->coeff;
    if (kind(a) == NL_INFINITY || kind(b) == NL_INFINITY) {
        /* the sign of a finite factor decides the sign of the product */
        const int32_t sa = kind(a) == NL_INFINITY ? (a->coeff > 0 ? 1 : -1) : sign_of(a, L);
        const int32_t sb = kind(b) == NL_INFINITY ? (b->coeff > 0 ? 1 : -1) : sign_of(b, L);
        // 0 from sign_of covers a zero as well as an undecided factor, and neither gives the
        // infinity a direction.
        if (sa == 0 || sb == 0)
            return unknown_in_place(n);
        return infinity_in_place(n, sa * sb * (c > 0 ? 1 : -1));
    }
    if (is_const(a, 0) || is_const(b, 0))
        return const_in_place(n, 0);
    int32_t va = 0, vb = 0;
    if (folded_const(a, &va) && folded_const(b, &vb))
        return const_in_place(n, mul32(mul32(va, vb), c));
    // Equal bases add their powers: 2*i^2 times 3*i becomes 6*i^3. The coefficient of n is folded
    // in as well, since become drops it.
    if (NL_Same_Base(a, b)) {
        NL_Set_Power(a, add32(a->power, b->power));
        NL_Set_Coeff(a, mul32(mul32(b->coeff, a->coeff), c));
        return simp(become(n, a), L, M);
    }
    for (int side = 0; side < 2; ++side) {
        NL_Tree* k = side ? b : a;
        NL_Tree* x = side ? a : b;
        int32_t v = 0;
        // A constant factor turns into the coefficient of the other operand, 3 * (2*i) giving 6*i.
        // Beside a quotient it stays a factor of its own.
        if (folded_const(k, &v) && kind(x) != NL_DIV) {
            NL_Tree* r = become(n, x);
            NL_Set_Coeff(r, mul32(r->coeff, mul32(v, c)));
            r->flags &= ~S_BIT;
            return simp(r, L, M);
        }
    }
    for (int side = 0; side < 2; ++side) {
        NL_Tree* id = side ? b : a;
        NL_Tree* add = side ? a : b;
        // A variable times a sum is multiplied out, i*(j + 2) becoming i*j + i*2, so that the
        // terms can meet like terms elsewhere. Each product gets its own copy of the variable, and
        // the detached original is freed at the end.
        if (kind(id) == NL_ID && kind(add) == NL_ADD && add->power == 1) {
            NL_Detach(id);
            NL_Tree* holder = become(n, add);
            for (NL_Tree* e = holder->op1; e;) {
                NL_Tree* next = e->next;
                NL_Tree* place = NL_New_Node(NL_CONST);
                NL_Replace(e, place);
                NL_Replace(place, make_mul(NL_Copy_Tree(id), e));
                NL_Free_Tree(place);
                e = next;
            }
            NL_Free_Tree(id);
            NL_Set_Coeff(holder, mul32(holder->coeff, c));
            return simp(holder, nullptr, NOT_APPROX);
        }
    }
    if (kind(a) == NL_ADD && kind(b) == NL_ADD && a->power == 1 && b->power == 1) {
        // Every pair of elements yields one product, so (i + 1)*(j + 2) gives four. The
        // coefficients of both sums and of n move to the new sum because the old nodes are freed.
        NL_Tree* sum = NL_New_Node(NL_ADD);
        for (NL_Tree* e = a->op1; e; e = e->next)
            for (NL_Tree* f = b->op1; f; f = f->next)
                NL_Prepend(sum, make_mul(NL_Copy_Tree(e), NL_Copy_Tree(f)));
        NL_Set_Coeff(sum, mul32(mul32(c, a->coeff), b->coeff));
        NL_Replace(n, sum);
        NL_Free_Tree(n);
        return simp(sum, L, M);
    }
    for (int side = 0; side < 2; ++side) {
        NL_Tree* r = side ? b : a;
        NL_Tree* x = side ? a : b;
        if (kind(r) != NL_RANGE)
            continue;
        // The sign of the other factor tells which end becomes the lower one: [1, 3] * x is [x,
        // 3*x] for positive x and [3*x, x] for negative x. When it is undecided, the interval is
        // opened on both sides.
        const int32_t s = sign_of(x, L);
        NL_Tree* lo = r->op1;
        NL_Tree* hi = r->op2;
        NL_Detach(lo);
        NL_Detach(hi);
        NL_Tree* range;
        if (s == 1)
            range = make_range(make_mul(lo, NL_Copy_Tree(x)), make_mul(hi, NL_Copy_Tree(x)));
        else if (s == -1)
            range = make_range(make_mul(hi, NL_Copy_Tree(x)), make_mul(lo, NL_Copy_Tree(x)));
        else {
            NL_Free_Tree(lo);
            NL_Free_Tree(hi);
            range = make_range(NL_New_Infinity(-1), NL_New_Infinity(1));
        }
        NL_Set_Coeff(range, c);
        NL_Replace(n, range);
        NL_Free_Tree(n);
        return simp(range, L, M);
    }
    if (kind(a) == NL_ID || kind(b) == NL_ID) {
        NL_Tree* id = kind(a) == NL_ID ? a : b;
        NL_Tree* m = id == a ? b : a;
        if (kind(m) == NL_MUL && m->coeff == 1 && m->power == 1) {
            for (int side = 0; side < 2; ++side) {
                NL_Tree* y = side ? m->op2 : m->op1;
                NL_Tree* other = side ? m->op1 : m->op2;
                // A variable repeated inside an inner product is gathered: i * (i*j) becomes i^2 *
                // j. The inner product then gives its slot to its other operand.
                if (kind(y) == NL_ID && y->value == id->value) {
                    NL_Set_Coeff(id, mul32(id->coeff, y->coeff));
                    NL_Set_Power(id, add32(id->power, y->power));
                    NL_Detach(other);
                    NL_Replace(m, other);
                    NL_Free_Tree(m);
                    simp(id, L, M);
                    simp(other, L, M);
                    set_s(n);
                    return n;
                }
            }
        }
    }
    /* the coefficients move up; an integer quotient keeps its own */
    int32_t cc = c;
    // Coefficients are carried in front, (2*i) * (3*j) being 6 * (i*j), so that products of the
    // same factors are recognised as like terms.
    for (NL_Tree* x : { n->op1, n->op2 }) {
        if (kind(x) == NL_DIV)
            continue;
        cc = mul32(cc, x->coeff);
        NL_Set_Coeff(x, 1);
    }
    // The marks are set last because NL_Set_Coeff clears them on the nodes above the operand and,
    // after a change, on most operands.
    set_s(n->op1);
    set_s(n->op2);
    NL_Set_Coeff(n, cc);
    set_s(n);
    return n;
}

/* --- DIV ---------------------------------------------------------------------------- */
NL_Tree* simp_div(NL_Tree* n, NL_Range_Entry* L, int32_t M)
{
    NL_Tree* x = n->op1;
    NL_Tree* q = n->op2;
    const int32_t c = n->coeff;
    if (is_const(q, 0))
        return unknown_in_place(n);
    if (kind(x) == NL_INFINITY) {
        const int32_t s = sign_of(q, L);
        if (s == 0)
            return unknown_in_place(n);
        return infinity_in_place(n, (x->coeff > 0 ? 1 : -1) * s * (c > 0 ? 1 : -1));
    }
    if (is_const(x, 0))
        return const_in_place(n, 0);
    if (kind(q) == NL_INFINITY) {
        if (kind(x) == NL_RANGE)
            return unknown_in_place(n);
        return const_in_place(n, 0);
    }
    if (x->coeff != 1 && q->coeff != 1 && kind(x) != NL_CONST && kind(q) != NL_CONST) {
        const int32_t g = gcd(x->coeff, q->coeff);
        // (4*i)/(6*j) becomes (2*i)/(3*j). Cancelling a common factor of dividend and divisor does
        // not change an integer quotient.
        if (g != 1) {
            NL_Set_Coeff(x, x->coeff / g);
            NL_Set_Coeff(q, q->coeff / g);
            simp(x, L, M);
            simp(q, L, M);
            return simp(n, L, M);
        }
    }
    int32_t vq = 0, vx = 0;
    if (folded_const(q, &vq) && kind(x) != NL_CONST && x->coeff != 1) {
        // The numerator's coefficient is cancelled against a constant divisor. In 4*i/2 the factor
        // 2 equals the divisor and 2*i remains; 6*i/4 becomes 3*i/2.
        const int32_t g = gcd(x->coeff, vq);
        if (g != 1) {
            NL_Set_Coeff(x, x->coeff / g);
            if (g == vq) {
                NL_Tree* r = become(n, x);
                NL_Set_Coeff(r, mul32(r->coeff, c));
                return simp(r, L, M);
            }
            NL_Replace(q, NL_New_Const(vq / g));
            NL_Free_Tree(q);
            simp(x, L, M);
            return simp(n, L, M);
        }
    }
    if (folded_const(x, &vx) && folded_const(q, &vq)) {
        if (vx % vq == 0)
            return const_in_place(n, mul32(vx / vq, c));
        const int32_t g = gcd(vx, vq);
        // Reducing first also narrows the approximation below, whose width depends on the divisor:
        // 6/4 is treated as 3/2.
        if (g != 1) {
            vx /= g;
            vq /= g;
        }
        /* the mode bounds c * (x / q); a negative c turns the side */
        const int32_t mode = c < 0 ? (M == LARGE ? SMALL : M == SMALL ? LARGE : M) : M;
        // An approximated quotient is moved by |divisor| - 1. For 7/3 the truncated value is 2 and
        // the spread 2, which gives 4 for LARGE and 0 for SMALL.
        const int32_t spread = (int32_t)std::llabs((int64_t)vq) - 1;
        if (mode == LARGE)
            return const_in_place(n, mul32(add32(vx / vq, spread), c));
        if (mode == SMALL)
            return const_in_place(n, mul32(add32(vx / vq, -(int64_t)spread), c));
        // Without an approximation mode the reduced constants stay a quotient, since rounding here
        // would not keep the value.
        NL_Replace(x, NL_New_Const(vx));
        NL_Replace(q, NL_New_Const(vq));
        NL_Free_Tree(x);
        NL_Free_Tree(q);
        set_s(n);
        return n;
    }
    if (kind(x) == NL_RANGE) {
        // A positive divisor keeps the order of the ends and a negative one turns it. An undecided
        // sign, which includes a possible 0, opens the interval on both sides.
        const int32_t s = sign_of(q, L);
        NL_Tree* lo = x->op1;
        NL_Tree* hi = x->op2;
        NL_Tree* range;
        if (s == 0)
            range = make_range(NL_New_Infinity(-1), NL_New_Infinity(1));
        else {
            NL_Detach(lo);
            NL_Detach(hi);
            if (s == 1)
                range = make_range(make_div(lo, NL_Copy_Tree(q)), make_div(hi, NL_Copy_Tree(q)));
            else
                range = make_range(make_div(hi, NL_Copy_Tree(q)), make_div(lo, NL_Copy_Tree(q)));
        }
        NL_Set_Coeff(range, c);
        NL_Replace(n, range);
        NL_Free_Tree(n);
        return simp(range, L, M);
    }
    // Operands that differ only in coefficient leave the quotient of their coefficients:
    // (6*i)/(3*i) is 2, while (3*i)/(2*i) stays the quotient 3/2.
    if (NL_Like_Terms(x, q)) {
        const int32_t a = x->coeff, b = q->coeff;
        if (a == b)
            return const_in_place(n, c);
        if (a % b != 0) {
            NL_Tree* ox = x;
            NL_Tree* oq = q;
            NL_Replace(ox, NL_New_Const(a));
            NL_Replace(oq, NL_New_Const(b));
            NL_Free_Tree(ox);
            NL_Free_Tree(oq);
            set_s(n);
            return n;
        }
        return const_in_place(n, mul32(a / b, c));
    }
    set_s(x);
    set_s(n);
    return n;
}

/* --- POW ---------------------------------------------------------------------------- */
NL_Tree* simp_pow(NL_Tree* n, NL_Range_Entry* L, int32_t M)
{
    NL_Tree* b = n->op1;
    NL_Tree* e = n->op2;
    const int32_t c = n->coeff;
    const int32_t sigma = c >= 1 ? 1 : -1;
    if (kind(b) == NL_INFINITY) {
        const int32_t sb = b->coeff > 0 ? 1 : -1, se = sign_of(e, L);
        int32_t ve = 0;
        if (sb == -1) {
            // Minus infinity follows the parity of the exponent, which must be a constant for
            // that: to the power 3 it stays negative, to the power 2 it turns positive. sigma adds
            // the sign of the coefficient.
            if (folded_const(e, &ve) && ve > 0)
                return infinity_in_place(n, ve % 2 ? -sigma : sigma);
            if (folded_const(e, &ve) && ve < 0)
                return const_in_place(n, 0);
            return unknown_in_place(n);
        }
        if (se > 0)
            return infinity_in_place(n, sigma);
        if (se < 0)
            return const_in_place(n, 0);
        return unknown_in_place(n);
    }
    if (kind(e) == NL_INFINITY) {
        const int32_t se = e->coeff > 0 ? 1 : -1, sb = sign_of(b, L);
        if (sb == 1)
            return se == 1 ? infinity_in_place(n, sigma) : const_in_place(n, 0);
        if (sb == -1 && se != 1)
            return const_in_place(n, 0);
        return unknown_in_place(n);
    }
    int32_t k = 0;
    // With a symbolic exponent the node stays a POW unless its base is an interval whose lower end
    // is positive and the exponent is positive too. Such an interval keeps its order and is raised
    // end by end; another interval base is opened to both infinities.
    if (!folded_const(e, &k)) {
        if (kind(b) == NL_RANGE) {
            if (sign_of(b->op1, L) == 1 && sign_of(e, L) == 1) {
                NL_Tree* lo = b->op1;
                NL_Tree* hi = b->op2;
                NL_Detach(lo);
                NL_Detach(hi);
                NL_Tree* range = make_range(make_pow(lo, NL_Copy_Tree(e)), make_pow(hi, NL_Copy_Tree(e)));
                NL_Set_Coeff(range, c);
                NL_Replace(n, range);
                NL_Free_Tree(n);
                return simp(range, L, M);
            }
            NL_Tree* lo = b->op1;
            NL_Tree* hi = b->op2;
            NL_Replace(lo, NL_New_Infinity(-1));
            NL_Replace(hi, NL_New_Infinity(1));
            NL_Free_Tree(lo);
            NL_Free_Tree(hi);
        }
        set_s(n);
        return n;
    }
    if (k < 0)
        return unknown_in_place(n);
    // A constant exponent moves into the base's power field and the POW node disappears: (2*i)^3
    // gets power 3 and coefficient 8. The factor c is multiplied in before become drops it.
    NL_Set_Power(b, mul32(b->power, k));
    NL_Set_Coeff(b, mul32(pow32(b->coeff, k), c));
    return simp(become(n, b), L, M);
}

NL_Tree* simp(NL_Tree* n, NL_Range_Entry* L, int32_t M)
{
    // A marked node ends the descent. This is sound only while every change below a node clears
    // the marks above it, which touch does.
    if (simplified(n) || kind(n) == NL_UNKNOWN)
        return n;
    // An UNKNOWN operand moves up and takes the node's place. The test is repeated after the
    // operands are simplified, as that can produce new ones. A HEAD stays, being the slot in which
    // the result hangs.
    if (NL_Tree* u = unknown_operand(n)) {
        if (kind(n) == NL_HEAD)
            return n;
        return become(n, u);
    }
    if (!distribute(n, L))
        return unknown_in_place(n);
    if (layout(n) == 3) {
        /* an element simplified may leave the list (a sum joins its
         * elements to this one): the walk starts over after each */
        for (int32_t rounds = 0;; ++rounds) {
            NL_Tree* e = n->op1;
            while (e && (simplified(e) || kind(e) == NL_UNKNOWN))
                e = e->next;
            if (!e)
                break;
            // The limit ends a list that does not settle; through the overflow mark NL_Simplify
            // then turns the expression into UNKNOWN.
            if (rounds > 100000) {
                overflowed = true;
                break;
            }
            simp(e, L, M);
        }
    } else {
        if (n->op1 && !simplified(n->op1))
            simp(n->op1, L, M);
        if (n->op2 && !simplified(n->op2))
            simp(n->op2, L, M);
    }
    if (NL_Tree* u = unknown_operand(n)) {
        if (kind(n) == NL_HEAD)
            return n;
        return become(n, u);
    }
    switch (kind(n)) {
    case NL_HEAD: return n;
    case NL_ID:
    case NL_INFINITY: set_s(n); return n;
    case NL_CONST: {
        if (n->power < 1)
            return unknown_in_place(n);
        // The power applies before the coefficient: value 2, power 3 and coefficient 3 give 8 and
        // then 24. Powers below 1 are not folded and have become UNKNOWN above.
        int32_t v = pow32(const_value(n), n->power);
        v = mul32(v, n->coeff);
        set_const_value(n, v);
        NL_Set_Power(n, 1);
        NL_Set_Coeff(n, 1);
        set_s(n);
        return n;
    }
    case NL_RANGE:
        // An end that is itself an interval gives way to its outer bound, so [[1, 2], [5, 9]]
        // becomes [1, 9]. NL_Evaluate_Range produces this nesting when it replaces a variable in
        // an expression that is already a range.
        if (kind(n->op1) == NL_RANGE) {
            NL_Tree* inner = n->op1;
            NL_Tree* lo = inner->op1;
            NL_Detach(lo);
            NL_Replace(inner, lo);
            NL_Free_Tree(inner);
        }
        if (kind(n->op2) == NL_RANGE) {
            NL_Tree* inner = n->op2;
            NL_Tree* hi = inner->op2;
            NL_Detach(hi);
            NL_Replace(inner, hi);
            NL_Free_Tree(inner);
        }
        set_s(n);
        return n;
    case NL_ADD: return simp_add(n, L, M);
    case NL_MUL: return simp_mul(n, L, M);
    case NL_DIV: return simp_div(n, L, M);
    case NL_POW: return simp_pow(n, L, M);
    default: fail(__LINE__, "MAX,MINには未対応");
    }
}

/* --- structural equality -------------------------------------------------------------- */
bool equal_tree(const NL_Tree* a, const NL_Tree* b, bool power, bool coeff)
{
    // The two switches relax the top node only; below it NL_Identical demands equal powers and
    // coefficients. So 2*i^2 and 3*i^2 are like terms, and i^2 and i^3 have the same base.
    if (kind(a) != kind(b))
        return false;
    if (power && a->power != b->power)
        return false;
    if (coeff && a->coeff != b->coeff)
        return false;
    switch (kind(a)) {
    case NL_ADD: {
        if (count_elements(a) != count_elements(b))
            return false;
        // Elements may stand in any order. Equal counts and a match for each element of a are
        // enough for sums whose like terms have been merged.
        for (const NL_Tree* e = a->op1; e; e = e->next) {
            bool found = false;
            for (const NL_Tree* f = b->op1; f && !found; f = f->next)
                found = NL_Identical(e, f);
            if (!found)
                return false;
        }
        return true;
    }
    case NL_MUL:
    case NL_MAX:
    case NL_MIN:
        return (NL_Identical(a->op1, b->op1) && NL_Identical(a->op2, b->op2)) ||
               (NL_Identical(a->op1, b->op2) && NL_Identical(a->op2, b->op1));
    case NL_DIV:
    case NL_POW:
    case NL_RANGE: return NL_Identical(a->op1, b->op1) && NL_Identical(a->op2, b->op2);
    case NL_ID: return a->value == b->value;
    case NL_CONST: return a->value == b->value;
    // UNKNOWN and INFINITY equal nothing, not even themselves, so two of them never cancel as like
    // terms.
    default: return false;
    }
}

/* --- ranges ------------------------------------------------------------------------------ */
const NL_Tree* unwrapped(const NL_Tree* t) { return t && kind(t) == NL_HEAD ? t->op1 : t; }

/* every ID of the variable in the tree replaced by RANGE(lo, hi), its
 * coefficient and power carried onto the RANGE */
void substitute_range(NL_Tree* t, const Object* v, const NL_Tree* lo, const NL_Tree* hi)
{
    NL_Tree* r = make_range(NL_Copy_Tree(unwrapped(lo)), NL_Copy_Tree(unwrapped(hi)));
    // NL_Substitute puts a fresh copy at each occurrence, so r still belongs to this function and
    // is freed here.
    NL_Substitute(t, v, r);
    NL_Free_Tree(r);
}

bool any_variable(const NL_Tree* t, std::vector<const Object*>* out)
{
    if (!t)
        return false;
    bool found = false;
    if (kind(t) == NL_ID) {
        const Object* o = reinterpret_cast<const Object*>(t->value);
        // New variables go to the front, so the list runs from the last one met to the first.
        // NL_Order_Variables numbers its vertices in this order.
        if (out && std::find(out->begin(), out->end(), o) == out->end())
            out->insert(out->begin(), o);
        return true;
    }
    if (layout(t) == 3) {
        // The recursive call stands before the || so that it runs even after a variable has been
        // found; otherwise the collection would miss the rest.
        for (const NL_Tree* e = t->op1; e; e = e->next)
            found = any_variable(e, out) || found;
    } else {
        found = any_variable(t->op1, out) || found;
        found = any_variable(t->op2, out) || found;
    }
    return found;
}

void replace_all_by_infinite_ranges(NL_Tree* head)
{
    std::vector<const Object*> vars;
    any_variable(head, &vars);
    NL_Tree* lo = NL_New_Infinity(-1);
    NL_Tree* hi = NL_New_Infinity(1);
    for (const Object* v : vars)
        substitute_range(head, v, lo, hi);
    NL_Free_Tree(lo);
    NL_Free_Tree(hi);
}

/* A copy of the list from e on, each upper bound lowered by its step: the
 * variable can still advance by one step. */
NL_Range_Entry* guarded_copy(NL_Range_Entry* e)
{
    NL_Range_Entry* head = nullptr;
    NL_Range_Entry* last = nullptr;
    for (; e; e = e->next) {
        NL_Range_Entry* c = NL_New_Range_Entry();
        c->variable = e->variable;
        c->lower = e->lower;
        c->step = e->step;
        // Bits 2 and 4 say that lower bound and step still belong to the original entry. The upper
        // bound is a new tree owned by the copy, unless bound or step is missing; then it is
        // shared too and bit 1 is added.
        c->borrowed = 2 | 4;
        if (e->upper && e->step) {
            // An upper bound of 10 with step 1 becomes 9.
            NL_Tree* u = NL_Wrap_Head(NL_Sub(NL_Copy_Tree(unwrapped(e->upper)), NL_Copy_Tree(unwrapped(e->step))));
            c->upper = NL_Unwrap_Head(u);
        } else {
            c->upper = e->upper;
            c->borrowed |= 1;
        }
        c->prev = last;
        if (last)
            last->next = c;
        else
            head = c;
        last = c;
    }
    return head;
}

int32_t read_compare(const NL_Tree* d)
{
    if (!d)
        return NL_CMP_UNKNOWN;
    int32_t v = 0;
    if (folded_const(d, &v))
        return v > 0 ? NL_CMP_GREATER : v < 0 ? NL_CMP_LESS : NL_CMP_EQUAL;
    // An interval is read against 0 by its constant ends: [1, 5] is greater, [-4, -1] is less, and
    // [0, 5] stays unknown.
    if (kind(d) == NL_RANGE) {
        int32_t lo = 0, hi = 0;
        if (folded_const(d->op1, &lo) && lo > 0)
            return NL_CMP_GREATER;
        if (folded_const(d->op2, &hi) && hi < 0)
            return NL_CMP_LESS;
        if (folded_const(d->op1, &lo) && folded_const(d->op2, &hi) && lo == 0 && hi == 0)
            return NL_CMP_EQUAL;
    }
    return NL_CMP_UNKNOWN;
}

int32_t monotonicity_in_range(const NL_Tree* t, const Object* v, NL_Range_Entry* L)
{
    NL_Range_Entry* e = NL_Find_Range(v, L);
    if (!e || !e->step)
        return NL_MONO_UNKNOWN;
    // The tree with the variable moved on by one step is compared with the tree itself. For 3*i
    // and step 2 the difference 3*(i + 2) - 3*i is 6, so the tree is increasing.
    NL_Tree* moved = NL_Wrap_Head(NL_Copy_Tree(unwrapped(t)));
    NL_Tree* next = NL_Add(NL_New_ID(const_cast<Object*>(v)), NL_Copy_Tree(unwrapped(e->step)));
    NL_Substitute(moved, v, next);
    NL_Free_Tree(next);
    NL_Tree* d = NL_Sub(NL_Unwrap_Head(moved), NL_Copy_Tree(unwrapped(t)));
    // With the upper bounds lowered by a step, the moved variable still lies in its range.
    // Variables without both bounds become infinite intervals, which leaves the sign open unless
    // they have cancelled.
    NL_Range_Entry* guarded = guarded_copy(L);
    for (NL_Range_Entry* x = guarded; x; x = x->next)
        if (x->lower && x->upper)
            substitute_range(d, x->variable, x->lower, x->upper);
    replace_all_by_infinite_ranges(d);
    NL_Simplify(d, guarded, NOT_APPROX);
    NL_Free_Range_List(guarded);
    const int32_t r = read_compare(d->op1);
    NL_Free_Tree(d);
    return r == NL_CMP_GREATER ? NL_MONO_INCREASING : r == NL_CMP_LESS ? NL_MONO_DECREASING
                                                  : r == NL_CMP_EQUAL ? NL_MONO_INVARIANT
                                                                      : NL_MONO_UNKNOWN;
}

int32_t sign_of(const NL_Tree* t, NL_Range_Entry* L)
{
    t = unwrapped(t);
    if (kind(t) == NL_INFINITY)
        return t->coeff > 0 ? 1 : -1;
    int32_t v = 0;
    // The answer 0 means either zero or undecided, so callers may draw no conclusion from it.
    if (folded_const(t, &v))
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    if (kind(t) == NL_UNKNOWN)
        return 0;
    /* the evaluation may call back here: the overflow mark is its own, and
     * a chain of such calls too deep answers unknown */
    static int32_t depth;
    if (depth > 8)
        return 0;
    ++depth;
    const bool saved = overflowed;
    // The evaluation rewrites its tree, so it works on a copy under a HEAD and t stays as it was.
    NL_Tree* h = NL_Wrap_Head(NL_Copy_Tree(t));
    NL_Evaluate_Range(h, L, NOT_APPROX);
    overflowed = saved;
    --depth;
    const int32_t r = read_compare(h->op1);
    NL_Free_Tree(h);
    return r == NL_CMP_GREATER ? 1 : r == NL_CMP_LESS ? -1 : 0;
}
} // namespace

/* --- sections ---------------------------------------------------------------------------- */
void NL_Init(void)
{
    // The section is made once and survives a repeated call, but the free lists start empty each
    // time.
    if (!tree_mem)
        CreateMemSection(&tree_mem, "&NL_Tree_Mem");
    free_nodes = nullptr;
    free_node_count = 0;
    free_entries = nullptr;
    free_entry_count = 0;
    set_serial = 0;
}

void NL_Term(void)
{
    if (tree_mem) {
        DeleteMemSection(tree_mem);
        tree_mem = nullptr;
    }
    // Recycled nodes and entries lie in the deleted section, so the lists must be dropped with it.
    free_nodes = nullptr;
    free_node_count = 0;
    free_entries = nullptr;
    free_entry_count = 0;
}

/* --- nodes ---------------------------------------------------------------------------------- */
int32_t NL_Kind_Of(const NL_Tree* n) { return kind(n); }
bool NL_Is_Simplified(const NL_Tree* n) { return simplified(n); }

NL_Tree* NL_New_Node(int32_t k)
{
    if (!tree_mem)
        NL_Init();
    NL_Tree* n;
    if (free_nodes) {
        n = free_nodes;
        free_nodes = n->next;
        --free_node_count;
    } else
        n = static_cast<NL_Tree*>(AllocMem(tree_mem, sizeof(NL_Tree)));
    *n = {};
    // Coefficient and power 1 are neutral, and POS_ROOT says that the node has no parent yet. An
    // UNKNOWN counts as finished from the start.
    n->coeff = n->power = 1;
    set_kind(n, k);
    set_pos(n, POS_ROOT);
    if (k == NL_UNKNOWN)
        set_s(n);
    return n;
}

NL_Tree* NL_New_ID(Object* variable)
{
    NL_Tree* n = NL_New_Node(NL_ID);
    n->value = reinterpret_cast<uintptr_t>(variable);
    return n;
}

NL_Tree* NL_New_Const(int32_t value)
{
    NL_Tree* n = NL_New_Node(NL_CONST);
    set_const_value(n, value);
    set_s(n);
    return n;
}

NL_Tree* NL_New_Infinity(int32_t sign)
{
    NL_Tree* n = NL_New_Node(NL_INFINITY);
    NL_Set_Coeff(n, sign);
    return n;
}

NL_Tree* NL_Make_Infinity(NL_Tree* node, int32_t sign)
{
    if (sign == 0)
        fail(__LINE__, "INFINITYノードにつける符号が不正");
    NL_Tree* inf = NL_New_Infinity(sign >= 1 ? 1 : -1);
    set_s(inf);
    // A root has no slot to fill; the new node is then returned as a root and the caller must keep
    // it in place of the old one.
    if (pos(node) != POS_ROOT)
        NL_Replace(node, inf);
    NL_Free_Tree(node);
    return inf;
}

/* A new coefficient or power keeps the normal form of a variable or an
 * infinity only; any other node is simplified again. */
void NL_Set_Coeff(NL_Tree* n, int32_t c)
{
    const bool changed = n->coeff != c;
    n->coeff = c;
    n->flags = c != 1 ? (n->flags | COEFF_BIT) : (n->flags & ~COEFF_BIT);
    if (changed && kind(n) != NL_ID && kind(n) != NL_INFINITY)
        n->flags &= ~S_BIT;
    // The nodes above lose their marks even when the value stays the same, so a rule that finishes
    // a node sets the marks after its last call of this kind.
    touch(n->parent);
}

void NL_Set_Power(NL_Tree* n, int32_t p)
{
    const bool changed = n->power != p;
    n->power = p;
    n->flags = p != 1 ? (n->flags | POWER_BIT) : (n->flags & ~POWER_BIT);
    if (changed && kind(n) != NL_ID)
        n->flags &= ~S_BIT;
    touch(n->parent);
}

NL_Tree* NL_Wrap_Head(NL_Tree* tree)
{
    // The HEAD gives the top node of an expression a parent slot, without which no rule could
    // replace it. A tree that already has one is returned unchanged.
    if (kind(tree) == NL_HEAD)
        return tree;
    NL_Tree* h = NL_New_Node(NL_HEAD);
    NL_Set_Op1(h, tree);
    return h;
}

NL_Tree* NL_Unwrap_Head(NL_Tree* tree)
{
    if (kind(tree) != NL_HEAD)
        return tree;
    // The operand is detached before the HEAD is freed, or it would be freed with it. An empty
    // HEAD yields null.
    NL_Tree* t = tree->op1;
    if (t)
        NL_Detach(t);
    NL_Free_Tree(tree);
    return t;
}

namespace {

/* child becomes the operand of parent in the slot at pos; a taken slot is an
 * internal error */
void set_operand(NL_Tree* parent, NL_Tree*& slot, NL_Tree* child, int32_t pos, const char* taken)
{
    if (slot)
        fail(__LINE__, taken);
    slot = child;
    child->parent = parent;
    set_pos(child, pos);
    if (kind(parent) != NL_HEAD)
        touch(parent);
    // A child with operands is simplified again in its new place because its form depends on the
    // parent: a sum inside a sum is merged, elsewhere its common factor is put in front.
    if (layout(child) != 0)
        child->flags &= ~S_BIT;
}

} // namespace

void NL_Set_Op1(NL_Tree* parent, NL_Tree* child) { set_operand(parent, parent->op1, child, POS_OP1, "既に親ノードは一子を持つ"); }

void NL_Set_Op2(NL_Tree* parent, NL_Tree* child) { set_operand(parent, parent->op2, child, POS_OP2, "既に親ノードは二子を持つ"); }

void NL_Append(NL_Tree* add, NL_Tree* e)
{
    // op2 is the tail of the list, so appending needs no walk. e must not hang anywhere else, as
    // its links are overwritten; its own normal-form mark is kept.
    e->parent = add;
    e->next = nullptr;
    e->prev = add->op2;
    if (add->op2)
        add->op2->next = e;
    else
        add->op1 = e;
    add->op2 = e;
    set_pos(e, POS_LIST);
    touch(add);
}

void NL_Prepend(NL_Tree* add, NL_Tree* e)
{
    e->parent = add;
    e->prev = nullptr;
    e->next = add->op1;
    if (add->op1)
        add->op1->prev = e;
    else
        add->op2 = e;
    add->op1 = e;
    set_pos(e, POS_LIST);
    touch(add);
}

void NL_Detach(NL_Tree* node)
{
    // Empties the operand slot or closes the gap in the list, moving the first and last pointers
    // when the node was at an end. The subtree stays whole and is the caller's to free or reuse.
    NL_Tree* p = node->parent;
    switch (pos(node)) {
    case POS_OP1: p->op1 = nullptr; break;
    case POS_OP2: p->op2 = nullptr; break;
    case POS_LIST:
        if (node->prev)
            node->prev->next = node->next;
        else
            p->op1 = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            p->op2 = node->prev;
        break;
    default: fail(__LINE__, "ベアノードを切り放そうとした");
    }
    touch(p);
    node->parent = node->prev = node->next = nullptr;
    set_pos(node, POS_ROOT);
}

void NL_Replace(NL_Tree* old_node, NL_Tree* new_node)
{
    // new_node must be detached, since its links are overwritten. old_node ends as a root with its
    // operands intact, and the caller still has to free it or use it elsewhere.
    NL_Tree* p = old_node->parent;
    switch (pos(old_node)) {
    case POS_OP1: p->op1 = new_node; break;
    case POS_OP2: p->op2 = new_node; break;
    case POS_LIST:
        new_node->prev = old_node->prev;
        new_node->next = old_node->next;
        if (old_node->prev)
            old_node->prev->next = new_node;
        else
            p->op1 = new_node;
        if (old_node->next)
            old_node->next->prev = new_node;
        else
            p->op2 = new_node;
        break;
    default: fail(__LINE__, "ベアノードと交換しようとした");
    }
    new_node->parent = p;
    set_pos(new_node, pos(old_node));
    touch(p);
    old_node->parent = old_node->prev = old_node->next = nullptr;
    set_pos(old_node, POS_ROOT);
}

NL_Tree* NL_Copy_Tree(const NL_Tree* t)
{
    if (!t)
        return nullptr;
    NL_Tree* c = NL_New_Node(kind(t));
    NL_Set_Coeff(c, t->coeff);
    NL_Set_Power(c, t->power);
    c->value = t->value;
    if (layout(t) == 3) {
        for (const NL_Tree* e = t->op1; e; e = e->next)
            NL_Append(c, NL_Copy_Tree(e));
    } else {
        if (t->op1)
            NL_Set_Op1(c, NL_Copy_Tree(t->op1));
        if (t->op2)
            NL_Set_Op2(c, NL_Copy_Tree(t->op2));
    }
    // Only a variable or a constant keeps the mark; a copy with operands is simplified anew in the
    // place it will get.
    if ((kind(t) == NL_ID || kind(t) == NL_CONST) && simplified(t))
        set_s(c);
    else if (kind(t) != NL_UNKNOWN)
        c->flags &= ~S_BIT;
    return c;
}

void NL_Free_Tree(NL_Tree* tree)
{
    if (!tree)
        return;
    // A node inside a tree is unlinked first, so that its parent keeps no pointer to freed memory.
    if (pos(tree) != POS_ROOT && pos(tree) != POS_FREE)
        NL_Detach(tree);
    free_rec(tree);
}

NL_Tree* NL_Add(NL_Tree* a, NL_Tree* b)
{
    // Takes both arguments over, HEADs included, and returns the simplified sum under a new HEAD.
    // Callers that still need an argument pass a copy.
    a = NL_Unwrap_Head(a);
    b = NL_Unwrap_Head(b);
    NL_Tree* add = NL_New_Node(NL_ADD);
    NL_Append(add, a);
    NL_Append(add, b);
    NL_Tree* h = NL_Wrap_Head(add);
    NL_Simplify(h, nullptr, NOT_APPROX);
    return h;
}

NL_Tree* NL_Sub(NL_Tree* a, NL_Tree* b)
{
    b = NL_Unwrap_Head(b);
    // a - b is formed as a + (-1)*b, so the rules for sums serve both; 5*i - 2*i merges to 3*i as
    // like terms.
    return NL_Add(a, make_mul(NL_New_Const(-1), b));
}

NL_Tree* NL_Add_Const(NL_Tree* a, int32_t k) { return NL_Add(a, NL_New_Const(k)); }

void NL_Mul_Coeff(NL_Tree* node, int32_t k)
{
    // A node inside a tree is simplified at once and may be replaced or freed by that, so the
    // pointer must not be used afterwards. A root only gets the new coefficient.
    NL_Set_Coeff(node, mul32(node->coeff, k));
    node->flags &= ~S_BIT;
    if (node->parent)
        simp(node, nullptr, NOT_APPROX);
}

void NL_Raise_Power(NL_Tree* node, int32_t k)
{
    // (3*i^2)^2 becomes 9*i^4: the powers multiply and the coefficient is raised. A negative k
    // with a coefficient other than 1 is not worked out and raises the overflow mark.
    NL_Set_Power(node, mul32(node->power, k));
    if (node->coeff != 1)
        NL_Set_Coeff(node, k >= 0 ? pow32(node->coeff, k) : (overflowed = true, 0));
    node->flags &= ~S_BIT;
    if (node->parent)
        simp(node, nullptr, NOT_APPROX);
}

/* --- queries ---------------------------------------------------------------------------------- */
void NL_Simplify(NL_Tree* tree, NL_Range_Entry* ranges, int32_t mode)
{
    // Each call judges its own overflow and then restores the mark, because sign tests start such
    // calls inside a running simplification.
    const bool saved = overflowed;
    overflowed = false;
    NL_Tree* root = kind(tree) == NL_HEAD ? tree->op1 : tree;
    if (root)
        simp(root, ranges, mode);
    if (overflowed && kind(tree) == NL_HEAD && tree->op1) {
        NL_Tree* old = tree->op1;
        NL_Replace(old, NL_New_Node(NL_UNKNOWN));
        NL_Free_Tree(old);
    }
    overflowed = saved;
}

void NL_Substitute(NL_Tree* tree, const Object* variable, const NL_Tree* replacement)
{
    if (!tree)
        return;
    if (kind(tree) == NL_ID && reinterpret_cast<const Object*>(tree->value) == variable) {
        // A bare variable has no slot for the replacement and stays unchanged, so callers wrap the
        // tree in a HEAD.
        if (pos(tree) == POS_ROOT)
            return;
        NL_Tree* r = NL_Copy_Tree(unwrapped(replacement));
        NL_Set_Coeff(r, mul32(r->coeff, tree->coeff));
        NL_Set_Power(r, mul32(r->power, tree->power));
        NL_Replace(tree, r);
        NL_Free_Tree(tree);
        return;
    }
    if (layout(tree) == 3) {
        for (NL_Tree* e = tree->op1; e;) {
            // The call may free e, so its successor is read beforehand.
            NL_Tree* next = e->next;
            NL_Substitute(e, variable, replacement);
            e = next;
        }
    } else {
        if (tree->op1)
            NL_Substitute(tree->op1, variable, replacement);
        if (tree->op2)
            NL_Substitute(tree->op2, variable, replacement);
    }
}

NL_Range_Entry* NL_Find_Range(const Object* variable, NL_Range_Entry* ranges)
{
    for (NL_Range_Entry* e = ranges; e; e = e->next)
        if (e->variable == variable)
            return e;
    return nullptr;
}

int32_t NL_Sign(const NL_Tree* tree, NL_Range_Entry* ranges)
{
    const NL_Tree* t = unwrapped(tree);
    int32_t v = 0;
    // A constant 0 is an internal error here, since the answer 0 is kept for a sign that is not
    // decided.
    if (kind(t) == NL_CONST && folded_const(t, &v) && v == 0)
        fail(__LINE__, "0のCONSTノードがある");
    return sign_of(t, ranges);
}

bool NL_Is_Sign_Known(const NL_Tree* node)
{
    if (!node || kind(node) != NL_RANGE)
        return false;
    int32_t v = 0;
    // [1, 9] and [-4, -1] are decided, [0, 9] is not. Anything but an interval has answered false
    // above, even a plain constant.
    return (folded_const(node->op1, &v) && v > 0) || (folded_const(node->op2, &v) && v < 0);
}

void NL_Evaluate_Range(NL_Tree* head, NL_Range_Entry* ranges, int32_t mode)
{
    // Equal terms must cancel before ranges are put in: i - i is 0, but with i replaced by [0, 4]
    // on both sides it would only give [-4, 4].
    NL_Simplify(head, ranges, NOT_APPROX);
    NL_Order_Record* order = NL_Order_Variables(head, ranges);
    // The loop ends once the interval lies wholly on one side of 0, so variables may be left in
    // its other end.
    for (NL_Order_Record* r = order; r && !NL_Is_Sign_Known(head->op1); r = r->next) {
        NL_Range_Entry* e = r->entry;
        if (!e || !e->lower || !e->upper || !head->op1)
            continue;
        // A nonzero mode works on a copy whose upper bounds are lowered by one step. It covers the
        // list from this entry on and must live until the simplification below is done.
        NL_Range_Entry* use = mode ? guarded_copy(e) : e;
        NL_Range_Entry* ue = mode ? use : e;
        const int32_t m = monotonicity_in_range(head->op1, e->variable, use);
        // A monotone expression takes its extremes at the ends of the variable's range: 2*i + 1
        // with i in [0, 4] and step 1 becomes [1, 9]. A decreasing one uses the bounds the other
        // way round. With unknown monotonicity the variable stays for the fallback after the loop.
        if (m == NL_MONO_INCREASING || m == NL_MONO_DECREASING) {
            NL_Tree* lo = NL_Copy_Tree(head->op1);
            NL_Tree* hi = NL_Copy_Tree(head->op1);
            // The copies need a HEAD because the expression may be the variable alone, which
            // NL_Substitute replaces only below a parent.
            NL_Tree* hl = NL_Wrap_Head(lo);
            NL_Tree* hh = NL_Wrap_Head(hi);
            NL_Substitute(hl, e->variable, m == NL_MONO_INCREASING ? ue->lower : ue->upper);
            NL_Substitute(hh, e->variable, m == NL_MONO_INCREASING ? ue->upper : ue->lower);
            NL_Tree* range = make_range(NL_Unwrap_Head(hl), NL_Unwrap_Head(hh));
            NL_Tree* old = head->op1;
            NL_Replace(old, range);
            NL_Free_Tree(old);
            NL_Simplify(head, use, NOT_APPROX);
        }
        if (mode)
            NL_Free_Range_List(use);
    }
    NL_Free_Order_List(order);
    // Variables still present while the sign is open get infinite ends, so the result holds
    // whatever values they take.
    if (head->op1 && !NL_Is_Sign_Known(head->op1) && any_variable(head->op1, nullptr)) {
        replace_all_by_infinite_ranges(head);
        NL_Simplify(head, ranges, NOT_APPROX);
    }
}

int32_t NL_Compare(const NL_Tree* a, const NL_Tree* b, NL_Range_Entry* ranges, int32_t mode)
{
    // The sign of a - b decides, worked out on copies. i + 1 against i folds to 1 and needs no
    // ranges; i against 10, with i in [0, 9], step 1 and mode 0, evaluates to [-10, -1] and is
    // less.
    NL_Tree* d = NL_Sub(NL_Copy_Tree(unwrapped(a)), NL_Copy_Tree(unwrapped(b)));
    int32_t r = NL_CMP_UNKNOWN;
    int32_t v = 0;
    if (d->op1 && folded_const(d->op1, &v))
        r = v > 0 ? NL_CMP_GREATER : v < 0 ? NL_CMP_LESS : NL_CMP_EQUAL;
    else if (d->op1 && kind(d->op1) != NL_UNKNOWN) {
        NL_Evaluate_Range(d, ranges, mode);
        r = read_compare(d->op1);
        if (r == NL_CMP_EQUAL && kind(d->op1) == NL_RANGE)
            r = NL_CMP_EQUAL;
    }
    NL_Free_Tree(d);
    return r;
}

int32_t NL_Monotonicity(const NL_Tree* tree, const Object* variable, NL_Range_Entry* ranges)
{
    NL_Range_Entry* e = NL_Find_Range(variable, ranges);
    // A variable that no entry describes counts as one that does not change.
    if (!e)
        return NL_MONO_INVARIANT;
    if (!e->step)
        return NL_MONO_UNKNOWN;
    NL_Tree* moved = NL_Wrap_Head(NL_Copy_Tree(unwrapped(tree)));
    NL_Tree* next = NL_Add(NL_New_ID(const_cast<Object*>(variable)), NL_Copy_Tree(unwrapped(e->step)));
    NL_Substitute(moved, variable, next);
    NL_Free_Tree(next);
    // The tree after one step is compared with the tree before it: 3*i with step 1 differs by 3
    // and is increasing. Mode 1 lowers the upper bounds so that the step stays in range.
    const int32_t r = NL_Compare(moved, tree, ranges, 1);
    NL_Free_Tree(moved);
    return r == NL_CMP_GREATER    ? NL_MONO_INCREASING
           : r == NL_CMP_LESS     ? NL_MONO_DECREASING
           : r == NL_CMP_EQUAL    ? NL_MONO_INVARIANT
                                  : NL_MONO_UNKNOWN;
}

bool NL_Identical(const NL_Tree* a, const NL_Tree* b) { return equal_tree(a, b, true, true); }
bool NL_Like_Terms(const NL_Tree* a, const NL_Tree* b) { return equal_tree(a, b, true, false); }
bool NL_Same_Base(const NL_Tree* a, const NL_Tree* b) { return equal_tree(a, b, false, false); }

/* --- range lists ---------------------------------------------------------------------------- */
NL_Range_Entry* NL_New_Range_Entry(void)
{
    if (!tree_mem)
        NL_Init();
    NL_Range_Entry* e;
    if (free_entries) {
        e = free_entries;
        free_entries = e->next;
        --free_entry_count;
    } else
        e = static_cast<NL_Range_Entry*>(AllocMem(tree_mem, sizeof(NL_Range_Entry)));
    *e = {};
    return e;
}

void NL_Free_Range_List(NL_Range_Entry* list)
{
    while (list) {
        NL_Range_Entry* next = list->next;
        // The bits of borrowed, 1 for upper, 2 for lower and 4 for step, mark trees that belong to
        // someone else. A new entry has none set and so owns what is put into it.
        if (!(list->borrowed & 1))
            NL_Free_Tree(list->upper);
        if (!(list->borrowed & 2))
            NL_Free_Tree(list->lower);
        if (!(list->borrowed & 4))
            NL_Free_Tree(list->step);
        if (free_entry_count <= 100) {
            list->next = free_entries;
            free_entries = list;
            ++free_entry_count;
        } else
            FreeMem(list);
        list = next;
    }
}

NL_Range_Entry* NL_Copy_Range_List(NL_Range_Entry* list)
{
    NL_Range_Entry* head = nullptr;
    NL_Range_Entry* last = nullptr;
    for (; list; list = list->next) {
        NL_Range_Entry* c = NL_New_Range_Entry();
        c->variable = list->variable;
        c->lower = list->lower;
        c->upper = list->upper;
        c->step = list->step;
        // All three trees are shared, so the source list has to outlive the copy.
        c->borrowed = 7;
        c->lower_mono = list->lower_mono;
        c->upper_mono = list->upper_mono;
        c->prev = last;
        if (last)
            last->next = c;
        else
            head = c;
        last = c;
    }
    return head;
}

NL_Range_Entry* NL_Merge_Range_Lists(NL_Range_Entry* list, NL_Range_Entry* other)
{
    NL_Range_Entry* last = list;
    while (last && last->next)
        last = last->next;
    for (; other; other = other->next) {
        // The first list wins for a variable found in both. The search also covers entries added
        // by this loop, so a variable repeated in other is taken once.
        if (NL_Find_Range(other->variable, list))
            continue;
        NL_Range_Entry* c = NL_New_Range_Entry();
        c->variable = other->variable;
        c->lower = other->lower;
        c->upper = other->upper;
        c->step = other->step;
        c->borrowed = 7;
        c->lower_mono = other->lower_mono;
        c->upper_mono = other->upper_mono;
        c->prev = last;
        if (last)
            last->next = c;
        else
            list = c;
        last = c;
    }
    // With an empty first list the result begins at a new entry, so callers must take the returned
    // pointer.
    return list;
}

/* --- the order of variables ---------------------------------------------------------------- */
namespace {
// A graph of which variable's bounds mention which others, with Tarjan's search for its strongly
// connected sets. Vertex 0 stands for the expression itself; variables that share a set depend on
// each other in a circle.
struct Rdg {
    std::vector<const Object*> vars;       /* vertex v + 1 */
    std::vector<std::vector<int32_t>> out; /* most recent first */
    std::vector<int32_t> index, low, comp;
    std::vector<bool> on_stack;
    std::vector<int32_t> stack;
    std::vector<std::vector<int32_t>> sets; /* in the order Tarjan finishes them */
    int32_t counter = 0;

    void strong(int32_t v)
    {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        for (int32_t w : out[v]) {
            if (index[w] < 0) {
                strong(w);
                low[v] = std::min(low[v], low[w]);
            } else if (on_stack[w])
                low[v] = std::min(low[v], index[w]);
        }
        // low[v] is the smallest visit number found from v among vertices still on the stack.
        // Where it equals v's own number, v was the first of its set to be visited, and the stack
        // from v upwards is the set.
        if (low[v] == index[v]) {
            std::vector<int32_t> set;
            int32_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                comp[w] = (int32_t)sets.size();
                set.push_back(w);
            } while (w != v);
            sets.push_back(set);
        }
    }
};

NL_Order_Record* new_record(const Object* v, NL_Range_Entry* ranges)
{
    auto* r = static_cast<NL_Order_Record*>(AllocMem(tree_mem, sizeof(NL_Order_Record)));
    *r = {};
    r->kind = 2;
    r->key = reinterpret_cast<uintptr_t>(v);
    // The entry is borrowed from the range list and is null for a variable without a range, which
    // NL_Evaluate_Range then skips.
    r->entry = NL_Find_Range(v, ranges);
    return r;
}
} // namespace

NL_Order_Record* NL_Order_Variables(const NL_Tree* tree, NL_Range_Entry* ranges)
{
    if (!tree_mem)
        NL_Init();
    std::vector<const Object*> vars;
    any_variable(tree, &vars);
    // Variables found only in the ranges are collected too, since replacing a variable by its
    // bounds can bring new ones into the expression.
    for (NL_Range_Entry* e = ranges; e; e = e->next) {
        any_variable(e->upper, &vars);
        any_variable(e->lower, &vars);
        any_variable(e->step, &vars);
    }
    if (vars.empty())
        return nullptr;
    if (vars.size() == 1) {
        if (!NL_Find_Range(vars[0], ranges))
            return nullptr;
        return new_record(vars[0], ranges);
    }
    Rdg g;
    const int32_t n = (int32_t)vars.size() + 1;
    g.vars = vars;
    g.out.assign(n, {});
    for (int32_t v = 1; v < n; ++v)
        g.out[0].insert(g.out[0].begin(), v);
    auto vertex_of = [&](const Object* o) {
        for (int32_t v = 0; v < (int32_t)vars.size(); ++v)
            if (vars[v] == o)
                return v + 1;
        return -1;
    };
    // An edge runs from a variable to those its bounds mention. For j in [i, 10] and i in [0, 5]
    // the edge from j to i puts j first, so the i that j leaves behind is replaced after it.
    for (NL_Range_Entry* e = ranges; e; e = e->next) {
        const int32_t v = vertex_of(e->variable);
        if (v < 0)
            continue;
        std::vector<const Object*> mentioned;
        for (const NL_Tree* t : { e->upper, e->lower }) {
            std::vector<const Object*> here;
            any_variable(t, &here);
            std::reverse(here.begin(), here.end());
            for (const Object* o : here)
                if (std::find(mentioned.begin(), mentioned.end(), o) == mentioned.end())
                    mentioned.push_back(o);
        }
        for (const Object* o : mentioned) {
            const int32_t w = vertex_of(o);
            if (w > 0)
                g.out[v].insert(g.out[v].begin(), w);
        }
    }
    g.index.assign(n, -1);
    g.low.assign(n, 0);
    g.comp.assign(n, -1);
    g.on_stack.assign(n, false);
    // Vertex 0 has an edge to every variable, so the search from it reaches them all.
    g.strong(0);
    for (int32_t v = 1; v < n; ++v)
        if (g.index[v] < 0)
            g.strong(v);
    /* Tarjan finishes the sets sinks first: the replacement order is the
     * reverse, a variable before those its bounds mention */
    NL_Order_Record* head = nullptr;
    NL_Order_Record* last = nullptr;
    auto append = [&](int32_t v) {
        NL_Order_Record* r = new_record(vars[v - 1], ranges);
        if (last)
            last->next = r;
        else
            head = r;
        last = r;
    };
    ++set_serial;
    for (auto it = g.sets.rbegin(); it != g.sets.rend(); ++it) {
        std::vector<int32_t> members;
        for (int32_t v : *it)
            if (v != 0)
                members.push_back(v);
        // No edge leads to vertex 0, so it forms a set of its own, which is empty once it is left
        // out.
        if (members.empty())
            continue;
        std::sort(members.begin(), members.end());
        // Variables in one larger set mention each other, so replacing one can bring back another:
        // i and j are listed as i, j, i, j. What the second pass leaves is met by the infinite
        // ends in NL_Evaluate_Range.
        for (int32_t pass = 0; pass < (members.size() > 1 ? 2 : 1); ++pass)
            for (int32_t v : members)
                append(v);
    }
    return head;
}

void NL_Free_Order_List(NL_Order_Record* list)
{
    while (list) {
        NL_Order_Record* next = list->next;
        // The sub-list belongs to its record and goes with it; the range entry belongs to the
        // range list and is left alone.
        NL_Free_Order_List(list->sub);
        FreeMem(list);
        list = next;
    }
}

NL_Order_Record* NL_Copy_Order_List(const NL_Order_Record* list)
{
    NL_Order_Record* head = nullptr;
    NL_Order_Record* last = nullptr;
    for (; list; list = list->next) {
        auto* r = static_cast<NL_Order_Record*>(AllocMem(tree_mem, sizeof(NL_Order_Record)));
        *r = *list;
        r->next = nullptr;
        // A shared sub-list would be freed once with each record, so the copy starts without one.
        r->sub = nullptr;
        if (last)
            last->next = r;
        else
            head = r;
        last = r;
    }
    return head;
}

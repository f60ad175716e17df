/*
 * Arithmetic on linear expression forms: c*e1 + e2, products, exact
 * division, and the way back from a form to an IL expression.  Every result
 * is trimmed: the outermost and innermost levels of a part carry a term, and
 * a part without any becomes absent.  Term lists are compared by term
 * pointer, so equal symbolic terms add their coefficients.
 */
#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_enf";
// Control never comes back from here, so code after a failed check may use the pointer it tested
// without another guard. The caller passes __LINE__ because all checks share kSource and the line
// tells them apart.
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

// Computes c * p1 + p2 in a scratch array covering the levels of both parts, then copies the
// trimmed range into a new part; the inputs stay unchanged. With c = 2, p1 = 3 at level 1 and 1 at
// level 2, p2 = -2 at level 2 and 5 at level 4, the sums are 6, 0, 0, 5. The result spans levels 1
// to 4 and keeps the two inner zeros.
ENF_Linear_Part* combine_linear(int32_t c, const ENF_Linear_Part* p1, const ENF_Linear_Part* p2)
{
    // A dropped p1 neither widens the level range nor takes part in the loop check below.
    if (c == 0)
        p1 = nullptr;
    if (!p1 && !p2)
        return nullptr;
    // Start values beyond both ends, so the first part present replaces them.
    int32_t low = AFLOW_MAX_LEVEL + 1, high = -1;
    for (const ENF_Linear_Part* p : { p1, p2 })
        if (p) {
            low = std::min(low, p->Low_Level);
            high = std::max(high, p->High_Level);
        }
    // A level that neither part covers keeps a null Loop and coefficient 0. Readers of the
    // finished part must therefore test the coefficient before they use Loop.
    std::vector<ENF_Linear_Entry> e((size_t)(high - low + 1), ENF_Linear_Entry { nullptr, 0 });
    if (p1)
        for (int32_t l = p1->Low_Level; l <= p1->High_Level; ++l) {
            const ENF_Linear_Entry& x = p1->Entry[l - p1->Low_Level];
            e[(size_t)(l - low)].Loop = x.Loop;
            // The unsigned arithmetic wraps modulo 2^32, where a signed overflow would be
            // undefined behaviour. The additions in this file use the same casts.
            e[(size_t)(l - low)].Coefficient = (int32_t)((uint32_t)c * (uint32_t)x.Coefficient);
        }
    if (p2)
        for (int32_t l = p2->Low_Level; l <= p2->High_Level; ++l) {
            const ENF_Linear_Entry& x = p2->Entry[l - p2->Low_Level];
            ENF_Linear_Entry& r = e[(size_t)(l - low)];
            // Two different loops at one level cannot share a coefficient. An entry with
            // coefficient 0 is no term, so its loop may differ and is replaced below.
            if (x.Loop && r.Loop && r.Loop != x.Loop && x.Coefficient != 0 && r.Coefficient != 0)
                fail(__LINE__, "ループが異なる");
            if (!r.Loop || r.Coefficient == 0)
                r.Loop = x.Loop;
            r.Coefficient = (int32_t)((uint32_t)r.Coefficient + (uint32_t)x.Coefficient);
        }
    int32_t first = 0, last = (int32_t)e.size() - 1;
    while (first <= last && e[(size_t)first].Coefficient == 0)
        ++first;
    while (last >= first && e[(size_t)last].Coefficient == 0)
        --last;
    // Every level cancelled, as with c = -1 and two equal parts.
    if (first > last)
        return nullptr;
    ENF_Linear_Part* r = Create_ENF_Linear_Part(low + first, low + last);
    for (int32_t k = first; k <= last; ++k)
        r->Entry[k - first] = e[(size_t)k];
    return r;
}

/* c * p1 + p2; ENF_Nonlinear_Part_Unknown when a level's list overflows. */
ENF_Nonlinear_Part* combine_nonlinear(int32_t c, const ENF_Nonlinear_Part* p1, const ENF_Nonlinear_Part* p2)
{
    if (c == 0)
        p1 = nullptr;
    if (!p1 && !p2)
        return nullptr;
    int32_t low = AFLOW_MAX_LEVEL + 1, high = -1;
    for (const ENF_Nonlinear_Part* p : { p1, p2 })
        if (p) {
            low = std::min(low, p->Low_Level);
            high = std::max(high, p->High_Level);
        }
    std::vector<ENF_Term_List*> lists((size_t)(high - low + 1), nullptr);
    // An overflow is only noted here and the loop runs on, so that the lists already built are
    // released in one place.
    bool unknown = false;
    for (int32_t l = low; l <= high; ++l) {
        // Entries are stored relative to Low_Level, so the range test has to come before the
        // index.
        const ENF_Term_List* a = p1 && l >= p1->Low_Level && l <= p1->High_Level ? p1->Entry[l - p1->Low_Level] : nullptr;
        const ENF_Term_List* b = p2 && l >= p2->Low_Level && l <= p2->High_Level ? p2->Entry[l - p2->Low_Level] : nullptr;
        if (!a && !b)
            continue;
        ENF_Term_List* r = Combine_Term_Lists(c, a, b);
        if (r == ENF_Term_List_Unknown)
            unknown = true;
        lists[(size_t)(l - low)] = r;
    }
    if (unknown) {
        // No part has taken over the lists yet, so they are still this function's to release. The
        // array also holds null gaps and the Unknown marker at this point.
        for (ENF_Term_List* l : lists)
            Free_ENF_Term_List(l);
        return ENF_Nonlinear_Part_Unknown;
    }
    int32_t first = 0, last = (int32_t)lists.size() - 1;
    while (first <= last && !lists[(size_t)first])
        ++first;
    while (last >= first && !lists[(size_t)last])
        --last;
    if (first > last)
        return nullptr;
    ENF_Nonlinear_Part* r = Create_ENF_Nonlinear_Part(low + first, low + last);
    // The new part takes over the list pointers themselves; nothing is copied and nothing may be
    // freed here.
    for (int32_t k = first; k <= last; ++k)
        r->Entry[k - first] = lists[(size_t)k];
    return r;
}
} // namespace

// Builds c * l1 + l2 as a new list, or null when nothing remains. The order of terms carries no
// meaning, since removal below moves entries about.
ENF_Term_List* Combine_Term_Lists(int32_t c, const ENF_Term_List* l1, const ENF_Term_List* l2)
{
    // The marker is compared by address before Count is read. An unknown l1 makes the result
    // unknown even when c is 0.
    if (l1 == ENF_Term_List_Unknown || l2 == ENF_Term_List_Unknown)
        return ENF_Term_List_Unknown;
    const int32_t n1 = c == 0 || !l1 ? 0 : l1->Count;
    const int32_t n2 = l2 ? l2->Count : 0;
    // The bound applies to the lengths before merging, so two lists with common terms can be given
    // up although their merged sum would fit. In return, the merged list can never exceed the
    // limit.
    if (n1 + n2 > AFLOW_MAX_TERMS)
        return ENF_Term_List_Unknown;
    std::vector<ENF_Term> r;
    r.reserve((size_t)(n1 + n2));
    // The terms of l1 go in without a search for duplicates, which relies on l1 holding each term
    // once. A product that wraps to 0 is removed by the last loop.
    for (int32_t k = 0; k < n1; ++k)
        r.push_back({ (int32_t)((uint32_t)c * (uint32_t)l1->Entry[k].Coefficient), l1->Entry[k].Term });
    for (int32_t k = 0; k < n2; ++k) {
        const ENF_Term& t = l2->Entry[k];
        size_t j = 0;
        while (j < r.size() && r[j].Term != t.Term)
            ++j;
        if (j == r.size())
            r.push_back(t);
        else
            r[j].Coefficient = (int32_t)((uint32_t)r[j].Coefficient + (uint32_t)t.Coefficient);
    }
    /* a term that cancelled gives its place to the current last one */
    for (size_t j = 0; j < r.size();) {
        // The index stays put after a removal because the entry moved in has not been tested.
        // Coefficients 0, 5, 0 become 0, 5, then 5, and only then does j advance.
        if (r[j].Coefficient == 0) {
            r[j] = r.back();
            r.pop_back();
        } else
            ++j;
    }
    if (r.empty())
        return nullptr;
    ENF_Term_List* l = Create_ENF_Term_List((int32_t)r.size());
    for (size_t j = 0; j < r.size(); ++j)
        l->Entry[j] = r[j];
    return l;
}

// Returns c * e1 + e2 as a new form and leaves both operands alone. ENF_Unknown on either side
// spreads to the result, even with c = 0, while a null operand is an internal error.
ENF* ENF_Add_Multiple(int32_t c, const ENF* e1, const ENF* e2)
{
    if (!e1)
        fail(__LINE__, "enf1 == NULL");
    if (!e2)
        fail(__LINE__, "enf2 == NULL");
    if (e1 == ENF_Unknown || e2 == ENF_Unknown)
        return ENF_Unknown;
    // The nonlinear part comes first because it alone can turn out unknown; at that point no other
    // piece of the result has been allocated.
    ENF_Nonlinear_Part* n = combine_nonlinear(c, e1->Nonlinear_Part, e2->Nonlinear_Part);
    if (n == ENF_Nonlinear_Part_Unknown)
        return ENF_Unknown;
    ENF* r = Create_ENF();
    r->Constant = (int32_t)((uint32_t)c * (uint32_t)e1->Constant + (uint32_t)e2->Constant);
    r->Linear_Part = combine_linear(c, e1->Linear_Part, e2->Linear_Part);
    r->Nonlinear_Part = n;
    return r;
}

namespace {
/* The one symbolic term of a form without a linear part, and its level. */
const ENF_Term* single_term(const ENF* e, int32_t* level)
{
    const ENF_Nonlinear_Part* p = e->Nonlinear_Part;
    if (e->Linear_Part || !p || p == ENF_Nonlinear_Part_Unknown)
        return nullptr;
    const ENF_Term* found = nullptr;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
        const ENF_Term_List* l = p->Entry[k];
        for (int32_t j = 0; l && l != ENF_Term_List_Unknown && j < l->Count; ++j) {
            if (l->Entry[j].Coefficient == 0)
                continue;
            if (found)
                return nullptr;
            found = &l->Entry[j];
            *level = p->Low_Level + k;
        }
        if (l == ENF_Term_List_Unknown)
            return nullptr;
    }
    return found;
}
} // namespace

// Splits each factor into constant and terms: (k1 + a) * (k2 + b) = a*b + k1*b + k2*a + k1*k2. For
// (3 + 2s) * (5 + 4t), product is 8st, x is 12t + 8st, y is 10s + 12t + 8st, and the constant is
// set to 15. Null operands give ENF_Unknown here, unlike in ENF_Add_Multiple.
ENF* ENF_Multiply(const ENF* e1, const ENF* e2)
{
    if (!e1 || !e2 || e1 == ENF_Unknown || e2 == ENF_Unknown)
        return ENF_Unknown;
    const bool terms1 = e1->Linear_Part || e1->Nonlinear_Part;
    const bool terms2 = e2->Linear_Part || e2->Nonlinear_Part;
    /* of two term sums only a product of one symbolic term by another is
     * a form: one new term */
    ENF* product = ENF_Zero;
    // If one factor is a plain constant, product stays ENF_Zero. A loop index on both sides ends
    // as unknown, because single_term rejects a form with a linear part.
    if (terms1 && terms2) {
        int32_t l1 = 0, l2 = 0;
        const ENF_Term* t1 = single_term(e1, &l1);
        const ENF_Term* t2 = single_term(e2, &l2);
        // Computed in 64 bits so that the range can be tested; this coefficient gives up on
        // overflow instead of wrapping.
        const int64_t c = t1 && t2 ? (int64_t)t1->Coefficient * t2->Coefficient : 0;
        if (!t1 || !t2 || c < INT32_MIN || c > INT32_MAX)
            return ENF_Unknown;
        product = Make_Product_Term_ENF(t1->Term, l1, t2->Term, l2, (int32_t)c);
        if (product == ENF_Unknown)
            return ENF_Unknown;
    }
    // These are shallow copies that share their parts with e1 and e2. They may be read but must
    // not be freed or have their parts changed.
    ENF a = *e1, b = *e2;
    a.Constant = 0;
    b.Constant = 0;
    a.NL_Exp = b.NL_Exp = nullptr;
    ENF* x = ENF_Add_Multiple(e1->Constant, &b, product);
    ENF* y = ENF_Add_Multiple(e2->Constant, &a, x);
    Free_ENF(x);
    Free_ENF(product);
    // The test keeps the write away from the shared ENF_Unknown marker.
    if (y != ENF_Unknown)
        y->Constant = (int32_t)((uint32_t)e1->Constant * (uint32_t)e2->Constant);
    return y;
}

// Divides in place, but only after a first pass has found every coefficient and the constant
// divisible. On false the form is unchanged: 6*i + 4 by 2 becomes 3*i + 2, while 6*i + 3 by 2 is
// left as it was.
bool ENF_Divide_Exact(ENF* e, int32_t d)
{
    // The shared forms are never written through. ENF_Zero counts as divided for a nonzero d; the
    // other cases caught here report false.
    if (d == 0 || !e || e == ENF_Unknown || e == ENF_Zero || e == ENF_One)
        return d != 0 && e == ENF_Zero;
    /* INT32_MIN / -1 is the one quotient that leaves the 32-bit range */
    auto divides = [d](int32_t v) { return !(d == -1 && v == INT32_MIN) && v % d == 0; };
    if (!divides(e->Constant))
        return false;
    if (ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            if (!divides(p->Entry[k].Coefficient))
                return false;
    if (ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            if (ENF_Term_List* l = p->Entry[k])
                for (int32_t j = 0; j < l->Count; ++j)
                    if (!divides(l->Entry[j].Coefficient))
                        return false;
    // An exact quotient of a nonzero value is nonzero, so no term vanishes and the part needs no
    // new trimming.
    e->Constant /= d;
    if (ENF_Linear_Part* p = e->Linear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            p->Entry[k].Coefficient /= d;
    if (ENF_Nonlinear_Part* p = e->Nonlinear_Part)
        for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
            if (ENF_Term_List* l = p->Entry[k])
                for (int32_t j = 0; j < l->Count; ++j)
                    l->Entry[j].Coefficient /= d;
    return true;
}

// The form is 1 * loop, with a linear part of the single level at which the loop is nested.
ENF* ENF_Of_Loop_Index(Loop* loop)
{
    const int32_t level = CflowNestLevelInScope(loop);
    ENF* e = Create_ENF();
    e->Linear_Part = Create_ENF_Linear_Part(level, level);
    e->Linear_Part->Entry[0].Loop = loop;
    e->Linear_Part->Entry[0].Coefficient = 1;
    return e;
}

/* --- back to IL ------------------------------------------------------------------- */
ILNode* Make_Const_Node(int32_t c) { return Par_MakeIntConstNode(c, ATTR_SIGNED_INT_4); }

// Links both operands under a new node, so neither may still hang in another tree. The type
// follows a ranking: unsigned 8-byte, signed 8-byte, pointer, then 4-byte integers. A signed
// 4-byte constant times a signed 8-byte variable is thus signed 8-byte. The operands keep their
// own types; no conversion node is inserted.
ILNode* Make_Binary_Node(int32_t kind, ILNode* left, ILNode* right)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, left);
    IL_SetParent(left, n);
    IL_SetOp(n, 2, right);
    IL_SetParent(right, n);
    const int32_t a = Hopt_NodeAttrCode(left), b = Hopt_NodeAttrCode(right);
    int32_t code = a;
    if (a == ATTR_UNSIGNED_INT_8 || b == ATTR_UNSIGNED_INT_8)
        code = ATTR_UNSIGNED_INT_8;
    else if (a == ATTR_SIGNED_INT_8 || b == ATTR_SIGNED_INT_8)
        code = ATTR_SIGNED_INT_8;
    else if (a == ATTR_POINTER || b == ATTR_POINTER)
        code = ATTR_POINTER;
    else if (IsIntegerAttrCode(a))
        code = a == ATTR_UNSIGNED_INT_4 || b == ATTR_UNSIGNED_INT_4 ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    else if (a != b && !IsIntegerAttrCode(b))
        fail(__LINE__, "左右のオペランドの型が一致しない");
    // An operand that already has the result's code lends its full type pair, the left one first.
    // The pair is built from the code only when neither matches, as when two integers of other
    // codes widen to ATTR_SIGNED_INT_4.
    const TypePair t = code == a ? IL_GetNodeType(left) : IL_GetNodeType(code == b ? right : left);
    if (code == a || code == b)
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
    else {
        TypePair p { 0, 0 };
        p.TypeCode = (uint32_t)Attr_FromAttrCode(&p.Attribute, code);
        IL_SetNodeType(n, p.Attribute, p.TypeCode);
    }
    return n;
}

namespace {
// Creates a new leaf on each call, which Make_Binary_Node needs because it sets the leaf's parent.
ILNode* control_var_leaf(const Loop* loop)
{
    const Loop_Info_Of_AFLOW* li = Loop_Info_Of(loop);
    const Object* o = li ? li->Control_Variable : nullptr;
    // Missing loop information, a missing control variable and an unsuitable kind all end in this
    // one failure.
    if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
        fail(__LINE__, "ループ制御変数として想定していないオブジェクト");
    ILNode* leaf;
    if (o->Kind == OBJ_SCALAR) {
        leaf = IL_NewNode(IL_ID);
        IL_SetWordPtr(leaf, IL_WORD_SYMBOL, o->Symbol);
    } else {
        leaf = IL_NewNode(IL_TEMP);
        IL_SetWord32(leaf, IL_WORD_TEMP, o->TempNo);
    }
    IL_SetNodeType(leaf, o->Type.Attribute, o->Type.TypeCode);
    return leaf;
}

// Only a coefficient of 1 avoids the multiplication; -1 still produces one. Callers filter out 0
// beforehand.
ILNode* scaled_leaf(ILNode* leaf, int32_t coefficient)
{
    return coefficient == 1 ? leaf : Make_Binary_Node(IL_MUL, Make_Const_Node(coefficient), leaf);
}

} // namespace

// Returns null when there is no linear part, which Make_Node_Of_ENF reads as nothing to add. Each
// new term becomes the left operand, so 2*i at level 1 and 3*j at level 2 give (3*j) + (2*i).
ILNode* Make_Node_Of_ENF_Linear_Part(const ENF* e)
{
    if (e == ENF_Unknown)
        fail(__LINE__, "enf == ENF_Unknown");
    if (!e)
        fail(__LINE__, "enf == NULL");
    const ENF_Linear_Part* p = e->Linear_Part;
    if (!p)
        return nullptr;
    ILNode* sum = nullptr;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
        // An inner level without a term may have a null Loop, which control_var_leaf must not
        // receive.
        if (p->Entry[k].Coefficient == 0)
            continue;
        ILNode* t = scaled_leaf(control_var_leaf(p->Entry[k].Loop), p->Entry[k].Coefficient);
        sum = sum ? Make_Binary_Node(IL_ADD, t, sum) : t;
    }
    return sum;
}

ILNode* Make_Node_Of_ENF_Nonlinear_Part(const ENF* e)
{
    if (e == ENF_Unknown)
        fail(__LINE__, "enf == ENF_Unknown");
    if (!e)
        fail(__LINE__, "enf == NULL");
    const ENF_Nonlinear_Part* p = e->Nonlinear_Part;
    if (!p)
        return nullptr;
    ILNode* sum = nullptr;
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k) {
        const ENF_Term_List* l = p->Entry[k];
        for (int32_t j = 0; l && j < l->Count; ++j) {
            if (l->Entry[j].Coefficient == 0)
                continue;
            /* a term's tree has plain leaves only, so its copy carries no
             * reference information */
            ILNode* copy = IL_CopyTree(l->Entry[j].Term->Tree);
            // The copy is linked rather than the term's own tree, since terms are shared by
            // pointer between forms and linking sets a parent.
            ILNode* t = scaled_leaf(copy, l->Entry[j].Coefficient);
            sum = sum ? Make_Binary_Node(IL_ADD, t, sum) : t;
        }
    }
    return sum;
}

// Joins the pieces as (linear + nonlinear) + constant, so 2*i + s + 5 becomes ((2*i) + s) + 5.
// Null and ENF_Unknown fail inside the first call, before e->Constant is read.
ILNode* Make_Node_Of_ENF(const ENF* e)
{
    ILNode* l = Make_Node_Of_ENF_Linear_Part(e);
    ILNode* n = Make_Node_Of_ENF_Nonlinear_Part(e);
    ILNode* c = e->Constant != 0 ? Make_Const_Node(e->Constant) : nullptr;
    ILNode* r = l;
    if (n)
        r = r ? Make_Binary_Node(IL_ADD, r, n) : n;
    if (c)
        r = r ? Make_Binary_Node(IL_ADD, r, c) : c;
    // A form without terms and with constant 0 still yields a node, so the caller never gets null.
    return r ? r : Make_Const_Node(0);
}

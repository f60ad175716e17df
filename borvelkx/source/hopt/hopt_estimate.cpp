/*
 * Unroll amounts of an innermost loop estimated from its body (see
 * hopt_estimate.h).  Every count is an estimate on the MIL of one loop.
 */
#include "hopt/hopt_estimate.h"
#include "hopt/hopt_unroll_rules.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_estimate", line, 1, text, nullptr); }

using E = SwplRegEstimate;

// The test relies on the ATTR_ codes between the two bounds being float codes, so the order of
// that enumeration matters here and in the two tests below.
bool is_float_code(int32_t c) { return c >= ATTR_FLOAT_4 && c <= ATTR_FLOAT_16; }
bool is_complex_code(int32_t c) { return c >= ATTR_COMPLEX_8 && c <= ATTR_COMPLEX_32; }
/* the codes held in general registers */
bool is_general_code(int32_t c) { return (c >= ATTR_SIGNED_INT_1 && c <= ATTR_SIGNED_INT_8) || (c >= ATTR_STRING && c <= ATTR_UNSIGNED_INT_8); }

// Both this total and the charges from Hopt_RegistersOfAttr must be in one unit. Off ppc a FLOAT_8
// is charged 2 and a FLOAT_4 1, so the machine's count is doubled to match; on ppc each of them is
// charged 1 and the count stands as it is.
int32_t float_registers() { return Hopt_IsPpcTarget() ? MD_GetNumOfFloatRegisters() : MD_GetNumOfFloatRegisters() * 2; }
// Four general registers are held back from the estimate; Hopt_AmountFromRegisters subtracts the
// same 4, so the two places must change together.
int32_t general_registers() { return MD_GetNumOfIntRegisters() - 4; }

// The register walk stops at these leaves, since scalar variables are charged from the block's
// RefBlock chain in scalars_of and would otherwise count twice.
bool is_optimizer_leaf(int32_t k)
{
    return k == IL_OPT_ID || k == IL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP || k == IL_OPT_REG;
}

/* The operands a walk visits, list elements included. */
template <class F> void each_operand(ILNode* n, F f)
{
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "オペランド数が不正");
    IL_ForEachChild(n, [&](ILNode* op) {
        if (op)
            f(op);
    });
}

bool has_node(ILNode* tree, bool (*pred)(const ILNode*))
{
    if (tree && !IL_HasWalkableShape(tree))
        fail(__LINE__, "オペランド数が不正");
    return IL_AnyNode(tree, pred);
}

bool is_array_element(const ILNode* n) { return IL_Kind(n) == IL_SUBSCRIPT_INDEX; }

/* The array element's own reference. */
const ILNode* element_reference(const ILNode* n)
{
    // The first of the operands 1 to 3 that is an optimizer variable with a reference point is
    // taken; an element without one yields null, which callers have to allow for.
    for (int i = 1; i <= 3; ++i)
        if (const ILNode* op = IL_Op(n, i))
            if (Hopt_IsOptVarNode(op) && RP(op))
                return op;
    return nullptr;
}

bool element_is_use(const ILNode* n)
{
    // An element with no reference of its own is not a use, so it is charged no load.
    const ILNode* r = element_reference(n);
    return r && RP_Kind(RP(r)) == REF_USE;
}

/* The header holds only the loop's test unless it is the loop's one block,
 * which tests at its end: then it is the body too. */
bool is_body_block(const Loop* loop, const BBlock* b)
{
    return b && (b != loop->LoopHeader || !Hopt_IsMultiBlockLoop(loop));
}

/* The statements of the body, the loop's test left out. */
template <class F> void each_body_statement(const Loop* loop, bool skip_header, F f)
{
    // Statements hang on operand 1 of their list heads, so the test is recognized by comparing
    // that operand and not the head. A false result from the callback ends the whole walk, the
    // remaining blocks included, which is how the callers stop early.
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        if (!b->block || (skip_header && !is_body_block(loop, b->block)))
            continue;
        for (ILNode* head : IL_Stmts(b->block))
            if (IL_Op(head, 1) != test && !f(b->block, IL_Op(head, 1)))
                return;
    }
}

bool loop_has(const Loop* loop, bool skip_header, bool (*pred)(const ILNode*))
{
    bool found = false;
    each_body_statement(loop, skip_header, [&](BBlock*, ILNode* st) {
        found = has_node(st, pred);
        return !found;
    });
    return found;
}

bool is_divide(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return k == IL_DIV || k == IL_SQUARE_ROOT || k == IL_MOD;
}

int32_t block_count(const Loop* loop)
{
    int32_t n = 0;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        ++n;
    return n;
}

/* --- the register estimate ---------------------------------------------------------- */

struct Estimator {
    // The totals gathered so far for one copy of the body. They and the two lists below live
    // across all blocks of the loop, so that a variable or element used in several blocks is
    // charged once.
    E e{};
    // The most entries either list may hold; past it, new entries are still charged but no longer
    // remembered.
    size_t room;
    std::vector<const Object*> scalars;
    std::vector<const ILNode*> elements;

    bool fits() const { return Hopt_RegistersFitForSwpl(e) != 0; }

    void add(int word, int32_t r, int total)
    {
        // The part and its total always move together, which keeps FREGS and GREGS equal to the
        // sums of their parts as fits() and the dump expect.
        e.w[word] += r;
        e.w[total] += r;
    }

    void float_op(int32_t r)
    {
        // Results are charged up to the cap and the last one is cut to what is left: with a cap of
        // 8 and 7 already counted, a result of 4 registers adds 1, and later results add nothing.
        const int32_t cap = opt_hopt_max_fregs_for_op;
        if (e.w[E::FR_OP] + r <= cap)
            add(E::FR_OP, r, E::FREGS);
        else if (e.w[E::FR_OP] < cap)
            add(E::FR_OP, cap - e.w[E::FR_OP], E::FREGS);
    }

    void operation(const ILNode* n, const ILNode* parent)
    {
        const int32_t k = IL_Kind(n);
        if (!IL_KindTable[k].typed)
            return;
        const int32_t code = Hopt_NodeAttrCode(n);
        int32_t r = Hopt_RegistersOfAttr(code);
        const bool constant = k == IL_CONST;
        if (constant && code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) {
            const int64_t v = GetInt8ValueOfConst(n);
            // Off ppc, constants from -16 to 15 are free: 15 adds nothing, while 16 is charged to
            // GR_CONST. On ppc no constant of these codes is charged.
            if (!Hopt_IsPpcTarget() && !(v > -17 && v < 16))
                add(E::GR_CONST, r, E::GREGS);
            return;
        }
        if (is_general_code(code)) {
            // No cutting is needed as in float_op: every general code takes one register, so the
            // sum cannot step over the cap.
            if (e.w[E::GR_OP] < opt_hopt_max_gregs_for_op)
                add(E::GR_OP, r, E::GREGS);
            return;
        }
        if (constant && (is_float_code(code) || is_complex_code(code))) {
            // Off ppc a floating zero inside an expression costs nothing, but as the whole right
            // side of an assignment it is charged: x + 0.0 is free, x = 0.0 is not. The parent is
            // passed down the walk for this test alone, and is null for a statement's root.
            const bool whole_right = parent && IL_Kind(parent) == IL_ASSIGN && IL_Op(parent, 2) == n;
            if (is_float_code(code) && !Hopt_IsPpcTarget() && IsFloatConstEqual(n, 0.0) && !whole_right)
                return;
            add(E::FR_CONST, r, E::FREGS);
            return;
        }
        // Complex arithmetic is charged for its intermediate parts too: off ppc a COMPLEX_16 takes
        // 4 registers, so an addition asks for 8 and a multiplication for 16, before float_op
        // applies the cap.
        if (is_complex_code(code)) {
            if (k == IL_ADD || k == IL_SUB)
                r *= 2;
            else if (k == IL_DIV || k == IL_MUL)
                r *= 4;
            float_op(r);
            return;
        }
        if (is_float_code(code))
            float_op(r);
    }

    void element(ILNode* n)
    {
        // An element equal to one met before, loaded or stored, adds neither a base nor a load.
        for (const ILNode* x : elements)
            if (Hopt_IsSameExp(x, n))
                return;
        const ILNode* ref = element_reference(n);
        const Object* o = ref ? Get_Object_Of_Node(ref) : nullptr;
        // With subscript folding, elements of one object share a base register: a[i] and a[i+1]
        // are charged one base with the option on and two with it off. An element whose object is
        // unknown always gets its own.
        bool shared_base = false;
        if (opt_hopt_subscript_fold)
            for (const ILNode* x : elements) {
                const ILNode* xr = element_reference(x);
                shared_base = shared_base || (o && xr && Get_Object_Of_Node(xr) == o);
            }
        // The element is remembered only after the search above, or it would find itself and its
        // base would go uncharged.
        if (elements.size() < room)
            elements.push_back(n);
        if (!shared_base)
            add(E::GR_BASE, 1, E::GREGS);
        // A stored element needs its base but no load. Integer elements that feed a conversion
        // directly, or a multiplication off ppc, count as floating loads, so they stay out of
        // ILOADS, which Hopt_AmountFromRegisters divides the preload limit by.
        if (element_is_use(n)) {
            const int32_t code = Hopt_NodeAttrCode(n);
            const ILNode* parent = IL_ParentThroughLinks(n);
            const int32_t pk = parent ? IL_Kind(parent) : -1;
            if (is_float_code(code))
                e.w[E::FLOADS] += 1;
            else if (is_complex_code(code))
                e.w[E::FLOADS] += 2;
            else if (pk == IL_CONV || (pk == IL_MUL && !Hopt_IsPpcTarget()))
                e.w[E::FLOADS] += 1;
            else
                e.w[E::ILOADS] += 1;
        }
        // A plain array base is already covered by GR_BASE; a computed base is walked for its own
        // operations and elements.
        ILNode* base = IL_Op(n, 1);
        if (base && IL_Kind(base) != IL_ARRAY_BASE)
            walk(base, n);
        // Subscript arithmetic is left uncharged unless it holds another element, as in a[b[i]],
        // where the inner load has to be counted.
        ILNode* list = IL_Op(n, 2);
        if (list && has_node(list, is_array_element))
            walk(list, n);
    }

    void walk(ILNode* n, const ILNode* parent)
    {
        const int32_t k = IL_Kind(n);
        if (is_optimizer_leaf(k))
            return;
        // element() descends into the operands it wants by itself, so the general walk must not go
        // on below an array element.
        if (k == IL_SUBSCRIPT_INDEX) {
            element(n);
            return;
        }
        operation(n, parent);
        each_operand(n, [&](ILNode* op) { walk(op, n); });
    }

    bool scalars_of(const BBlock* b)
    {
        // The chain lists the objects referenced in the block; a block without its extension
        // record has none and passes unchanged.
        for (RefBlock* rb = b->Ext ? static_cast<RefBlock*>(b->Ext->RefBlockChain) : nullptr; rb;
             rb = rb->NextRefBlockInBB) {
            const Object* o = rb->Object;
            if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY))
                continue;
            // An object is charged only if at least one of its reference points in this block is a
            // TRUE_REF.
            bool true_ref = false;
            for (ILNode* r = rb->FirstRefPoint; r && !true_ref; r = RP(r)->NextRef)
                true_ref = RP_Type(RP(r)) == TRUE_REF;
            if (!true_ref)
                continue;
            bool known = false;
            for (const Object* x : scalars)
                known = known || x == o;
            if (known)
                continue;
            if (scalars.size() < room)
                scalars.push_back(o);
            const int32_t code = Attr_CodeOfType(o->Type);
            if (code < ATTR_VOID || code >= ATTR_CODE_COUNT)
                fail(__LINE__, "オブジェクトの型が不正");
            const int32_t r = Hopt_RegistersOfAttr(code);
            if (is_float_code(code) || is_complex_code(code))
                add(E::FR_LEAF, r, E::FREGS);
            else if (is_general_code(code))
                add(E::GR_LEAF, r, E::GREGS);
            // Counting stops at the first variable that overflows the budget, so the totals are
            // then partial.
            if (!fits())
                return false;
        }
        return true;
    }
};

/* --- the operation count ------------------------------------------------------------- */

struct Counter {
    // The walk stops adding once count reaches limit, but the last node is added whole, so the
    // result can lie above it: at 99 of 100 a complex division leaves 124.
    int32_t count = 0;
    int32_t limit;
    size_t room;
    std::vector<const ILNode*> elements;

    // Complex operations stand for several real ones: 25 for a division, 6 for a multiplication, 2
    // for the rest. Everything else, untyped nodes included, weighs 1.
    static int32_t weight(const ILNode* n)
    {
        if (!IL_KindTable[IL_Kind(n)].typed || !is_complex_code(Hopt_NodeAttrCode(n)))
            return 1;
        return IL_Kind(n) == IL_DIV ? 25 : IL_Kind(n) == IL_MUL ? 6 : 2;
    }

    void walk(ILNode* n)
    {
        if (count >= limit || !n)
            return;
        const int32_t k = IL_Kind(n);
        if (k == IL_SUBSCRIPT_INDEX) {
            // An element that was loaded before is free when it comes again, since its value is at
            // hand. One remembered as a store does not count as loaded, so a later load of it is
            // charged.
            for (const ILNode* x : elements)
                if (element_is_use(x) && Hopt_IsSameExp(x, n))
                    return;
            if (elements.size() < room)
                elements.push_back(n);
            count += weight(n);
            // Only subscripts that hold another element are walked, as in the register estimate;
            // the address arithmetic of a plain subscript weighs nothing.
            ILNode* list = IL_Op(n, 2);
            if (list && has_node(list, is_array_element))
                walk(list);
            return;
        }
        // An indirect load of a signed byte, or off ppc of a signed two-byte value, costs one more
        // than its own weight added below.
        if (k == IL_INDIRECT) {
            const int32_t code = Hopt_NodeAttrCode(n);
            if (code == ATTR_SIGNED_INT_1 || (code == ATTR_SIGNED_INT_2 && !Hopt_IsPpcTarget()))
                count += 1;
        }
        if (!IL_HasWalkableShape(n))
            fail(__LINE__, "オペランド数が不正");
        count += own_weight(n, k);
        /* a ternary's third operand is not counted */
        IL_ForEachChildAt(n, [&](ILNode* c, int operand) {
            if (operand != 3)
                walk(c);
        });
    }

    /* An operation's own share, before its operands': an assignment's is in
     * its operands, a call costs as much as its linkage. */
    int32_t own_weight(const ILNode* n, int32_t k) const
    {
        // For a real a[i] = b[i] + c this gives 3: the assignment and the leaf c add 0, the
        // addition 1, and each of the two elements 1.
        const int32_t shape = IL_Shape(n);
        if (shape == IL_SHAPE_LEAF || shape == IL_SHAPE_LIST || (shape == IL_SHAPE_BINARY && k == IL_ASSIGN))
            return 0;
        if (shape == IL_SHAPE_TERNARY && (k == IL_CALL || k == IL_LIB_CALL))
            return 7;
        return weight(n);
    }
};

bool floating_work(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (IL_KindTable[k].typed) {
        const int32_t code = Hopt_NodeAttrCode(n);
        if (is_float_code(code) || is_complex_code(code))
            return true;
    }
    // Off ppc an integer division or multiplication also counts as floating work, so a loop with
    // no floating type can still pass the test in swpl_candidate.
    return (k == IL_DIV || k == IL_MUL) && !Hopt_IsPpcTarget();
}

// One such node anywhere in the loop rules out software pipelining: a fork, a call, a library call
// unless the option admits it, or a 16-byte float or 32-byte complex value.
bool forbidden_for_swpl(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k == IL_FORK || k == IL_CALL || (k == IL_LIB_CALL && !opt_hopt_apply_swpl_to_lib_call_loop))
        return true;
    if (IL_KindTable[k].typed) {
        const int32_t code = Hopt_NodeAttrCode(n);
        return code == ATTR_FLOAT_16 || code == ATTR_COMPLEX_32;
    }
    return false;
}

bool complex_work(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    return (k == IL_ADD || k == IL_SUB || k == IL_MUL || k == IL_DIV || k == IL_CALL || k == IL_LIB_CALL) &&
           IL_KindTable[k].typed && is_complex_code(Hopt_NodeAttrCode(n));
}

bool swpl_kind_is(const char* kind) { return opt_hopt_swpl_kind && std::strcmp(opt_hopt_swpl_kind, kind) == 0; }

int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }

} // namespace

bool Hopt_IsPpcTarget(void)
{
    // The answer is fixed at the first call, so opt_hopt_cpu has to be set before anything here
    // asks; a later change has no effect. An unset option means not ppc.
    static int cached = -1;
    if (cached < 0)
        cached = opt_hopt_cpu && std::strcmp(opt_hopt_cpu, "ppc") == 0;
    return cached == 1;
}

int32_t Hopt_RegistersOfAttr(int32_t code)
{
    // The result is in the unit float_registers() counts in. Codes that are neither float, complex
    // nor general give 0, so they are charged nothing.
    const bool ppc = Hopt_IsPpcTarget();
    switch (code) {
    case ATTR_FLOAT_8: return ppc ? 1 : 2;
    case ATTR_FLOAT_16:
    case ATTR_COMPLEX_16: return ppc ? 2 : 4;
    case ATTR_COMPLEX_8: return 2;
    case ATTR_COMPLEX_32: return ppc ? 4 : 8;
    case ATTR_FLOAT_4: return 1;
    default: return is_general_code(code) ? 1 : 0;
    }
}

int32_t Hopt_RegistersFitForSwpl(const SwplRegEstimate& e)
{
    // Both totals must fit, and a total equal to its budget still does. The factors scale the
    // registers of the machine, so a factor above 1 lets the estimate exceed them.
    return e.w[E::FREGS] <= float_registers() * opt_hopt_freg_factor_for_swpl &&
           e.w[E::GREGS] <= general_registers() * opt_hopt_greg_factor_for_swpl;
}

int32_t Hopt_AmountFromRegisters(const SwplRegEstimate& e)
{
    // Scalars, and for general registers also array bases, are needed again by every copy, while
    // constants and operation results are charged once for all copies. With 64 float registers, 4
    // for constants, 12 for results and 6 for scalars, (64 - 4 - 12) / 6 allows 8 copies. A
    // negative or zero quotient becomes 1, and a body with no per-copy need is bounded by the
    // maximum alone.
    const int32_t max = Hopt_UnrollMaxAmount();
    auto at_least_1 = [](int32_t v) { return v < 1 ? 1 : v; };
    const int32_t f = e.w[E::FR_LEAF] == 0
                          ? max
                          : at_least_1((float_registers() - e.w[E::FR_CONST] - e.w[E::FR_OP]) / e.w[E::FR_LEAF]);
    const int32_t per_copy = e.w[E::GR_LEAF] + e.w[E::GR_BASE];
    const int32_t g = per_copy == 0 ? max
                                    : at_least_1((MD_GetNumOfIntRegisters() - 4 - e.w[E::GR_CONST] - e.w[E::GR_OP]) /
                                                 per_copy);
    int32_t a = min32(f, g);
    // Under pseudo-vectorization the copies together may not issue more integer loads than
    // opt_hopt_max_preload: a limit of 16 with 3 loads a copy allows 5.
    if (opt_hopt_pseudovec_is_performed)
        a = min32(a, e.w[E::ILOADS] == 0 ? max : at_least_1(opt_hopt_max_preload / e.w[E::ILOADS]));
    return a;
}

int32_t Hopt_EstimateLoopRegisters(const Loop* loop, SwplRegEstimate* estimate)
{
    Estimator s;
    const double room = general_registers() * opt_hopt_greg_factor_for_swpl + float_registers() * opt_hopt_freg_factor_for_swpl;
    // Each charged scalar takes at least one register and the room is the sum of both budgets, so
    // by the time charged scalars fill the list, the next one fails fits().
    s.room = room > 0 ? (size_t)room : 0;
    int32_t ok = 1;
    // A null loop gives an all-zero estimate and the result 1.
    const ILNode* test = loop ? Hopt_GetLoopTestStmt(loop) : nullptr;
    for (const BBlockListNode* b = loop ? loop->BBlockList : nullptr; b && ok; b = b->next) {
        if (!is_body_block(loop, b->block))
            continue;
        if (!s.scalars_of(b->block)) {
            ok = 0;
            break;
        }
        for (ILNode* head : IL_Stmts(b->block)) {
            ILNode* st = IL_Op(head, 1);
            if (st == test)
                continue;
            s.walk(st, nullptr);
            // The check comes after each statement, so the totals may pass the budget by one
            // statement's needs before the count ends; the estimate is handed back even so, and
            // the result 0 marks it as partial.
            if (!s.fits()) {
                ok = 0;
                break;
            }
        }
    }
    *estimate = s.e;
    return ok;
}

int32_t Hopt_CountLoopOperations(const Loop* loop)
{
    Counter c;
    c.limit = opt_hopt_unroll_loopbody_size;
    // An element adds at least 1 to the count, so with limit - 1 of them remembered the next one
    // reaches the limit and nothing is lost by the bound.
    c.room = c.limit > 1 ? (size_t)(c.limit - 1) : 0;
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    // The header's statements are counted too, but the update and the test are left out, as they
    // are loop control and not work of the body.
    each_body_statement(loop, false, [&](BBlock*, ILNode* st) {
        if (st != update && st != test)
            c.walk(st);
        return c.count < c.limit;
    });
    return c.count;
}

int32_t Hopt_AmountFromBodySize(const Loop* loop, int32_t* count)
{
    *count = Hopt_CountLoopOperations(loop);
    // A body with nothing to count would divide by zero below; it is bounded by the maximum amount
    // instead.
    if (*count == 0)
        return Hopt_UnrollMaxAmount();
    // Loops of at most two blocks get a scaled target: with a body size of 100, a factor of 2 and
    // a count of 30 the amount is 200 / 30 = 6, and 3 for a larger loop. A body above its target
    // gives 1.
    int32_t target = opt_hopt_unroll_loopbody_size;
    if (block_count(loop) <= 2)
        target = (int32_t)(target * opt_hopt_unroll_factor_for_simple_loop);
    const int32_t a = target / *count;
    return a < 1 ? 1 : a;
}

namespace {

/* A loop that tests at its top, whose header holds only the test and whose
 * body is one block going back to the header: post-test conversion makes it
 * a loop of one block. */
bool one_block_once_post_tested(const Loop* loop)
{
    // A loop of a single block already has the wanted form.
    if (!Hopt_IsMultiBlockLoop(loop))
        return true;
    if (!loop->LoopHeader || block_count(loop) != 2 || Hopt_CountStmtsInBBlock(loop->LoopHeader) != 1 ||
        BBlock_GetEndStmt(loop->LoopHeader, 0) != Hopt_GetLoopTestStmt(loop))
        return false;
    // Of the two blocks, the one that is not the header must go back to the header and nowhere
    // else; another way out of it would survive the conversion.
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block && b->block != loop->LoopHeader)
            return BBlock_NumSucc(b->block) == 1 && b->block->HeadSuccList->BBlock_ == loop->LoopHeader;
    return false;
}

int32_t swpl_candidate(const Loop* loop, bool before_post_test)
{
    if (!loop || !Hopt_IsDoFormLoop(loop))
        return 0;
    // The two public tests differ here alone: the loop must be a single block now, or become one
    // after post-test conversion.
    if (before_post_test ? !one_block_once_post_tested(loop) : Hopt_IsMultiBlockLoop(loop))
        return 0;
    if (!opt_hopt_apply_swpl_to_int_loop && !loop_has(loop, false, floating_work))
        return 0;
    if (loop_has(loop, false, forbidden_for_swpl))
        return 0;
    if (!opt_hopt_apply_swpl_to_if_loop)
        for (const BBlockListNode* b = loop->BBlockList; b; b = b->next) {
            if (!is_body_block(loop, b->block))
                continue;
            // A branch ends its block, so looking at the last statement finds the IF and SWITCH
            // statements that split the body. The loop's own test is also a branch and must not
            // disqualify the loop.
            const ILNode* last = BBlock_GetEndStmt(b->block, 0);
            if (last == Hopt_GetLoopTestStmt(loop))
                continue;
            if (last && (IL_Kind(last) == IL_IF || IL_Kind(last) == IL_SWITCH))
                return 0;
        }
    return 1;
}

} // namespace

int32_t Hopt_IsSwplCandidateLoop(const Loop* loop) { return swpl_candidate(loop, false); }

int32_t Hopt_IsSwplCandidateAfterPostTest(const Loop* loop) { return swpl_candidate(loop, true); }

void Hopt_DumpSwplEstimate(const Loop* loop, const SwplRegEstimate& e, int32_t count, int32_t max_amount,
                           int32_t reasonable_amount)
{
    // The dump is for the unroll option only and changes nothing in the loop.
    if (!opt_hopt_unroll_dump || !loop)
        return;
    FILE* f = stderr;
    std::fprintf(f, "LOOP No.%d:\n", loop->LoopNumber);
    const BBlockListNode* first = loop->BBlockList;
    while (first && first->block == loop->LoopHeader)
        first = first->next;
    if (first && first->block)
        Hopt_DumpBBlock(f, first->block);
    std::fprintf(f, "register count estimate:\t");
    std::fprintf(f, "FREGS: %d\t(leaf: %d, op: %d, const: %d)\n", e.w[E::FREGS], e.w[E::FR_LEAF], e.w[E::FR_OP],
                 e.w[E::FR_CONST]);
    std::fprintf(f, "\t\t\tGREGS: %d\t(leaf: %d, op: %d, const: %d, base: %d)\n", e.w[E::GREGS], e.w[E::GR_LEAF],
                 e.w[E::GR_OP], e.w[E::GR_CONST], e.w[E::GR_BASE]);
    std::fprintf(f, "float loads: %d, integer loads: %d\n", e.w[E::FLOADS], e.w[E::ILOADS]);
    // A negative count tells that the body size was not computed, as on the early returns of
    // Hopt_EstimateUnrollAmountForSwpl.
    if (count >= 0)
        std::fprintf(f, "instruction count estimate: %d\n", count);
    std::fprintf(f, "max amount: %d, reasonable amount: %d\n", max_amount, reasonable_amount);
    if (Hopt_IsLoopLengthConst(loop))
        std::fprintf(f, "loop length: %lld\n", (long long)Hopt_GetConstLoopLength(loop));
    else
        std::fprintf(f, "loop length: not constant\n");
}

void Hopt_EstimateUnrollAmountForSwpl(Loop* loop, int32_t* max_amount, int32_t* reasonable_amount,
                                      int32_t* two_version)
{
    SwplRegEstimate e{};
    const int32_t ok = Hopt_EstimateLoopRegisters(loop, &e);
    const int32_t candidate = Hopt_IsSwplCandidateLoop(loop);
    // Registers that overflow rule out software pipelining, except under pseudo-vectorization,
    // where the form of the loop alone decides.
    int32_t swpl = opt_hopt_pseudovec_is_performed ? candidate : ok && candidate;
    const bool length_const = Hopt_IsLoopLengthConst(loop);
    *two_version = swpl && !length_const && !opt_hopt_pseudovec_is_performed && swpl_kind_is("noexpand");

    int32_t a;
    // Below 2 the option keeps a pipelined loop with a division, square root or remainder from
    // being unrolled at all; from 2 up it is the cap for such loops, pipelined or not.
    const int32_t fdiv = opt_hopt_unroll_amount_loop_contains_fdiv;
    if (swpl && fdiv < 2 && loop_has(loop, true, is_divide)) {
        a = 1;
    } else {
        a = Hopt_AmountFromRegisters(e);
        if (fdiv > 1 && loop_has(loop, false, is_divide))
            a = min32(a, fdiv);
    }
    if (swpl)
        a = min32(a, opt_hopt_unroll_max_amount_for_swpl);
    a = min32(a, Hopt_UnrollMaxAmount());
    // A partial estimate cannot bound the copies, so it overrides whatever amount was found above.
    if (!ok)
        a = 1;
    // Unrolling leaves length / a iterations to the pipelined loop, and too few are not worth it:
    // outside pseudo-vectorization a length of 40 unrolled 8 times leaves 5, below 8, and clears
    // the flag, while 4 times leaves 10 and keeps it. The amount itself stays.
    if (swpl && length_const && a > 0) {
        const int64_t least = opt_hopt_pseudovec_is_performed ? opt_hopt_min_pseudovec_size : 8;
        if (Hopt_GetConstLoopLength(loop) / a < least)
            swpl = 0;
    }
    // The flag is stored before the returns below so that every path leaves it set for this loop.
    Hopt_SetSWPLAssumed(loop, swpl);
    if (a <= 1) {
        *max_amount = *reasonable_amount = 1;
        Hopt_DumpSwplEstimate(loop, e, -1, 1, 1);
        return;
    }
    // For the modulo kind the maximum is still reported, but the reasonable amount is 1 and the
    // body size is not consulted.
    if (swpl && swpl_kind_is("modulo")) {
        *max_amount = a;
        *reasonable_amount = 1;
        Hopt_DumpSwplEstimate(loop, e, -1, a, 1);
        return;
    }
    int32_t count = 0;
    int32_t b = Hopt_AmountFromBodySize(loop, &count);
    // Under these options the body size replaces the register bound as the maximum instead of only
    // lowering it.
    if (opt_hopt_estimate_unroll_amount_by_loopbody_size || (!swpl && opt_hopt_estimate_unroll_amount_by_loopbody_size_for_int))
        a = b;
    // The cap for complex arithmetic applies to the reasonable amount; a maximum taken from the
    // body size just above keeps its value.
    if (loop_has(loop, false, complex_work))
        b = min32(b, 4);
    // The reasonable amount may not exceed the maximum. When it is lower and the body loads
    // nothing, the maximum comes down to it: 8 and 3 become 3 and 3, but stay 8 and 3 if there is
    // a load.
    if (b > a)
        b = a;
    else if (e.w[E::FLOADS] == 0 && e.w[E::ILOADS] == 0)
        a = b;
    *max_amount = a;
    *reasonable_amount = b;
    Hopt_DumpSwplEstimate(loop, e, count, a, b);
}

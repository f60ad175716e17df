/*
 * Multiplication and division by constants, and basic induction variables.
 * A multiplication plan is found by a depth-first branch-and-bound search
 * over shifts, additions and subtractions in which the multiply step is tried
 * first at every level, so a bound of at most 10 exists after the first
 * descent (equal costs go to the plan found later); without a plan the
 * KX target multiplies by a doubling table of additions.
 */
#include "KXLOPT/COMMON/swpl_lil.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

#include <cstdio>

namespace {

// Finds a cheap chain of steps for a constant factor, and turns multiplications and divisions into
// LIL statements appended to a block. The search keeps its bound and its best chain in two
// globals, so it handles one factor at a time and the caller frees the chain it gets back. Steps
// are linked by parent pointers towards the step chosen first, which is the order in which they
// are later applied. Division borrows the multiplication for its remainder, and the induction test
// at the end reads the block's reference chains instead of its statement list.
const char* const kPathLabel = "MpyPathImplementation";

// Zero means that no plan has been found yet, which is why the pruning test asks for a positive
// bound first. The outermost call for n = 1 also stores 0, but it returns at once and nothing is
// searched after it.
int32_t bestCost = 0;
MpyPath* bestPlan = nullptr;

MpyPath* newStep(MpyPath* parent, int32_t kind, int32_t value)
{
    auto* p = static_cast<MpyPath*>(SwplMem_Alloc(sizeof(MpyPath), kPathLabel));
    p->parent = parent;
    p->kind = kind;
    // Depth counts from 0 at the step chosen first, so a null chain can rank below it as -1.
    // dropUnshared relies on these numbers to bring two chains level.
    p->depth = parent ? parent->depth + 1 : 0;
    p->value = value;
    return p;
}

int32_t depthOf(const MpyPath* p) { return p ? p->depth : -1; }

/* Frees the steps of the old plan that the new one does not share. */
void dropUnshared(MpyPath* old, MpyPath* kept)
{
    // Steps of the old chain that lie deeper than the new one cannot be shared and go first. The
    // new chain is then climbed to the same depth without freeing, and both climb together until
    // they meet at a common step or reach null at the same time.
    while (old && depthOf(old) > depthOf(kept)) {
        MpyPath* up = old->parent;
        SwplMem_Free(old, kPathLabel);
        old = up;
    }
    while (kept && depthOf(kept) > depthOf(old)) kept = kept->parent;
    while (old != kept) {
        MpyPath* up = old->parent;
        SwplMem_Free(old, kPathLabel);
        old = up;
        kept = kept->parent;
    }
}

int32_t trailingZeros(int32_t n)
{
    int32_t s = 0;
    for (uint32_t u = static_cast<uint32_t>(n); u && !(u & 1u); u >>= 1) ++s;
    return s;
}

// Brings n down to 1, each step undoing one operation that will later be applied to t. For n = 3
// the step t-x leaves 4 and the shift by 2 leaves 1; applied backwards this gives x, 4x, 3x at
// cost 2. A null result tells tryChild that its new step was not taken up and must be freed.
MpyPath* search(int32_t n, int32_t cost, MpyPath* parent)
{
    // A branch is cut only when it is strictly dearer, so a plan of equal cost still replaces the
    // earlier one. Each step costs at least 1, so the bound also ends the recursion, which could
    // otherwise swing between n and -n without end.
    if (bestCost > 0 && bestCost < cost) return nullptr;
    if (n == 1) {
        MpyPath* old = bestPlan;
        bestPlan = parent;
        bestCost = cost;
        dropUnshared(old, parent);
        return parent;
    }
    MpyPath* last = nullptr;
    auto tryChild = [&](int32_t kind, int32_t value, int32_t childCost, int32_t rest) {
        MpyPath* child = newStep(parent, kind, value);
        MpyPath* found = search(rest, childCost, child);
        // When something was found below, the child belongs to the best plan or has already been
        // released with a plan that was replaced, so it must not be touched here.
        if (!found) SwplMem_Free(child, kPathLabel);
        else last = found;
        return found;
    };
    // A multiplication leaves a rest of 1, so this step ends its chain and is the first one
    // applied. It costs 5 when the factor fits in a signed 16-bit value and 10 otherwise: 5 for
    // 171, 10 for 40000.
    tryChild(5, n, cost + (n >= -32768 && n <= 32767 ? 5 : 10), 1);
    tryChild(0, 0, cost + 1, n - 1);
    tryChild(1, 0, cost + 1, n + 1);
    tryChild(2, 0, cost + 1, -n);
    tryChild(4, 0, cost + 1, 1 - n);
    // All factors of two leave in one step, so 24 becomes a shift by 3 with 3 left over. A
    // negative rest gets no shift; another step has to make it positive first, as 1 - (-3) = 4
    // does.
    if (n > 1 && n % 2 == 0) {
        const int32_t s = trailingZeros(n);
        if (MpyPath* found = tryChild(3, s, cost + 1, n >> s)) return found;
    }
    // The callers test this pointer only for null; the plan itself is read from bestPlan.
    return last;
}

} // namespace

MpyPath* SwplLil_FindMpyPath(int32_t n)
{
    // Both are reset before each search, because bestPlan still points at the chain handed out
    // last time, which its owner may have freed. dropUnshared would otherwise walk through it.
    bestCost = 0;
    bestPlan = nullptr;
    search(n, 0, nullptr);
    return bestPlan;
}

void SwplLil_FreeMpyPath(MpyPath* last)
{
    while (last) {
        MpyPath* up = last->parent;
        SwplMem_Free(last, kPathLabel);
        last = up;
    }
}

// Values below 2 pass through unchanged with a shift of 0. For 24 the loop yields 12, 6 and 3, so
// shift is 3 and odd is 3.
void SwplLil_SplitPowerOfTwo(int32_t n, int32_t* shift, int32_t* odd)
{
    int32_t s = 0;
    while (n > 1 && n % 2 == 0) {
        n /= 2;
        ++s;
    }
    *shift = s;
    *odd = n;
}

// Takes the prime factors out of the smaller number, divides the larger one by those that it
// shares, and multiplies them back at the end. For 12 and 18 the factors 2, 2, 3 make f = 12 while
// x goes from 18 to 9 to 3, and the result is 36.
int32_t SwplLil_Lcm(int32_t a, int32_t b)
{
    int32_t x = a > b ? a : b;
    int32_t y = a > b ? b : a;
    int32_t f = 1;
    while (y >= 2) {
        int32_t d = 2;
        while (y % d) ++d;
        y /= d;
        if (x % d == 0) x /= d;
        f *= d;
    }
    return f * x;
}

/* --- statements of a multiplication, a division and an induction ----------------- */

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

void append(BBlock* block, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, block, 0); }

ILNode* constOf(int64_t v)
{
    return v == static_cast<int32_t>(v) ? SwplLil_MakeIntConst(static_cast<int32_t>(v)) : SwplLil_MakeConst64(v);
}

void freeTree(ILNode* n)
{
    if (n) IL_WalkTreePostOrder(n, IL_FreeNode);
}

/* One step of a plan on the running value t. */
ILNode* stepStmt(const MpyPath* step, ILNode* t, const ILNode* x)
{
    switch (step->kind) {
    case 0: return SwplLil_MakeAdd(t, t, x);
    case 1: return SwplLil_MakeSub(t, t, x);
    case 4: return SwplLil_MakeSub(t, x, t);
    case 2: {
        // The builder puts copies of its source operands into the statement, so the constant made
        // here still belongs to this function and is freed once the statement exists.
        ILNode* zero = SwplLil_MakeIntConst(0);
        ILNode* s = SwplLil_MakeSub(t, zero, t);
        freeTree(zero);
        return s;
    }
    case 3: {
        ILNode* count = SwplLil_MakeIntConst(step->value);
        ILNode* s;
        if (step->value == 1) {
            /* a shift by one also sets the T bit */
            ILNode* value = IL_CopyTree(t);
            // The pair records the change of T as a second definition. t itself becomes an element
            // of the pair, so the value to be shifted is a separate copy.
            s = SwplLil_MakeLeftShift(SwplLil_MakePair(t, IL_CopyTree(SwplLil_GetStatusRegTemp())), value, count);
            freeTree(value);
        } else {
            s = SwplLil_MakeLeftShift(t, t, count);
        }
        freeTree(count);
        return s;
    }
    case 5: {
        ILNode* factor = SwplLil_MakeSmallImmediate(step->value);
        ILNode* macl = IL_CopyTree(SwplLil_GetRegTemp(LILREG_MACL));
        SwplLil_MakeIntMpy(macl, x, factor, 0); /* a PowerPC step: the KX target stops here */
        return SwplLil_MakeSpecialCopy(t, macl);
    }
    default: fail("Unexpected kind of mpy path");
    }
}

bool isVariableOf(const ILNode* n, const Object* o)
{
    return n && SwplLil_IsVariableLeaf(n) && Get_Object_Of_Node(n) == o;
}

bool destinationHolds(const ILNode* d, const Object* o)
{
    if (d && IL_Kind(d) == IL_PAIR) {
        for (ILNode* e = IL_ListFirst(d); e; e = IL_NextElement(e))
            if (isVariableOf(e, o)) return true;
        return false;
    }
    return isVariableOf(d, o);
}

RefBlock* refBlockOf(BBlock* block, const Object* o)
{
    // A null block means that the object has no references here. An omitted table could hide
    // definitions from the callers, so it stops the compilation instead.
    RefBlock* rb = Get_RefBlock_In_BBlock(block, o);
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
    return rb;
}

} // namespace

// Emits t = x and then the steps, so factor 6 runs through x, 4x, 3x and 6x. Addition and
// subtraction steps read x after d has been written, so d and x must be different variables. When
// there is a plan, d itself goes into the final statement and the earlier ones get copies.
void SwplLil_MakeMpyPathStmts(BAG* bag, ILNode* d, const ILNode* x, int32_t n)
{
    MpyPath* plan = SwplLil_FindMpyPath(n);
    BAG_Add(bag, SwplLil_MakeCopy(IL_CopyTree(d), x));
    /* the last step applies first */
    for (const MpyPath* step = plan; step; step = step->parent)
        BAG_Add(bag, stepStmt(step, step->parent ? IL_CopyTree(d) : d, x));
    SwplLil_FreeMpyPath(plan);
}

void SwplLil_MakeMultiply(BBlock* block, ILNode* d, const ILNode* x, int32_t n)
{
    if (opt_md_ppc) {
        BAG* bag = BAG_Create(10);
        SwplLil_MakeMpyPathStmts(bag, d, x, n);
        for (int32_t i = 0; i < BAG_Size(bag); ++i) append(block, static_cast<ILNode*>(BAG_At(bag, i)));
        BAG_Delete(bag);
        return;
    }
    if (SwplLil_IsConstLeaf(x)) {
        // The product is formed in 64 bits, so it is not cut off when it exceeds 32 bits; 7 times
        // -3 becomes a copy of -21.
        ILNode* product = constOf(SwplLil_GetConstValue(x) * static_cast<int64_t>(n));
        append(block, SwplLil_MakeCopy(d, product));
        freeTree(product);
        return;
    }
    /* The doubling table needs two entries; a factor of 0 or 1 is a zero or a copy. */
    if (n == 0 || n == 1) {
        ILNode* zero = n == 0 ? SwplLil_MakeIntConst(0) : nullptr;
        append(block, SwplLil_MakeCopy(d, zero ? zero : x));
        freeTree(zero);
        return;
    }
    const bool negative = n < 0;
    const int32_t m = negative ? -n : n;
    // T[i] names the operand that holds i times x. Only the values met by halving m are filled, so
    // for 5 they are T[5], T[2] and T[1]. The table holds pointers and does not own the nodes.
    auto** T = static_cast<ILNode**>(SwplMem_Alloc(static_cast<int32_t>(sizeof(ILNode*)) * (m + 1), "IL_Tree[]"));
    for (int32_t i = 0; i <= m; ++i) T[i] = nullptr;
    T[m] = negative ? SwplLil_NewTempLike(d) : d;
    // Set after T[m], so that for n = -1, where both are the same slot, the subtraction below
    // reads x itself.
    T[1] = const_cast<ILNode*>(x);
    for (int32_t i = m / 2; i > 1; i /= 2) T[i] = SwplLil_NewTempLike(d);
    for (int32_t i = 2; i <= m; ++i) {
        if (!T[i]) continue;
        ILNode* a = T[i / 2];
        if (!a) fail("mpy operand is null");
        // An even i adds T[i/2] to itself. For an odd i the neighbour T[i/2+1] is not among the
        // halved values, so x is added to the doubled half: 5x is formed as t = x+x, u = t+t, d =
        // u+x.
        ILNode* b = T[i / 2 + i % 2];
        if (b) {
            append(block, SwplLil_MakeAdd(T[i], a, b));
        } else {
            ILNode* u = SwplLil_NewTempLike(T[i]);
            append(block, SwplLil_MakeAdd(u, a, a));
            append(block, SwplLil_MakeAdd(T[i], u, x));
        }
    }
    if (negative) {
        ILNode* zero = SwplLil_MakeIntConst(0);
        append(block, SwplLil_MakeSub(d, zero, T[m]));
        freeTree(zero);
    }
    SwplMem_Free(T, "IL_Tree[]");
}

void SwplLil_MakeDivCall(BBlock* block, ILNode* q, const ILNode* x, int32_t d)
{
    ILNode* divisor = SwplLil_MakeIntConst(d);
    DictSymbol* routine = SwplLil_GetRuntimeRoutine("_divls");
    // The model node only lends its pointer attribute to the address temporary; it enters no
    // statement and is freed below.
    ILNode* model = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(model, ATTR_POINTER);
    ILNode* p = SwplLil_NewTempLike(model);
    append(block, SwplLil_MakeLoadAddress(p, 0, routine));
    append(block, SwplLil_MakeRuntimeCall(q, x, divisor, p, routine));
    IL_FreeNode(model);
    freeTree(divisor);
}

void SwplLil_DivideByConst(BBlock* block, ILNode* q, ILNode* r, const ILNode* x, int32_t d)
{
    if (!opt_md_ppc) fail("Only supported for PPC");
    if (d < 1) fail("divisor is negative/zero");
    int32_t k = 0, odd = 0;
    SwplLil_SplitPowerOfTwo(d, &k, &odd);
    const int32_t attr = lilGetNodeAttr(x);
    // Shift and mask serve divisors of the form 2^k; d = 8 gives k = 3 and mask 7. Eight-byte
    // operands, pointers in 64-bit mode and all divisions under the always-divide option take the
    // runtime call.
    const bool powerForm = odd == 1 && attr != ATTR_SIGNED_INT_8 && attr != ATTR_UNSIGNED_INT_8 &&
                           !(attr == ATTR_POINTER && opt_lopt_mode64bit) && !opt_lopt_modulo_schedule_always_use_int_div;
    if (powerForm) {
        ILNode* mask = SwplLil_MakeIntConst(static_cast<int32_t>((1u << k) - 1));
        ILNode* shift;
        if (k == 1) {
            ILNode* one = SwplLil_MakeSmallImmediate(1);
            shift = SwplLil_MakeRightShift(SwplLil_MakePair(q, IL_CopyTree(SwplLil_GetStatusRegTemp())), x, one, 1);
            freeTree(one);
        } else {
            // A left shift by a negative count shifts right, so k = 3 is passed as -3.
            ILNode* amount = SwplLil_MakeIntConst(-k);
            shift = SwplLil_MakeLeftShift(q, x, amount);
            freeTree(amount);
        }
        append(block, shift);
        if (r) append(block, SwplLil_MakeAnd(r, x, mask));
        freeTree(mask);
        return;
    }
    SwplLil_MakeDivCall(block, q, x, d);
    if (r) {
        ILNode* m = SwplLil_NewTempLike(r);
        // The remainder is derived from the quotient: 37 by 10 gives q = 3, m = 30 and r = 7. x is
        // read after q has been written, here as in the mask form above, so q must not be the same
        // variable as x.
        SwplLil_MakeMultiply(block, m, q, d);
        append(block, SwplLil_MakeSub(r, x, m));
    }
}

int32_t SwplLil_IsSameOperand(const ILNode* a, const ILNode* b)
{
    if (!a || !b) return 0;
    if (SwplLil_IsVariableLeaf(a) && SwplLil_IsVariableLeaf(b))
        return Get_Object_Of_Node(a) && Get_Object_Of_Node(a) == Get_Object_Of_Node(b) ? 1 : 0;
    if (SwplLil_IsConstLeaf(a) && SwplLil_IsConstLeaf(b)) return SwplLil_GetConstValue(a) == SwplLil_GetConstValue(b);
    return 0;
}

// Two updates agree when they write the same variable by the same kind of operation with equal
// other operands, so i = i + 4 matches i = 4 + i. If a source does not contain the variable, other
// returns null, which SwplLil_IsSameOperand answers with 0.
int32_t SwplLil_IsSameUpdate(const ILNode* a, const ILNode* b)
{
    const ILNode* da = IL_Op(a, 1);
    const ILNode* db = IL_Op(b, 1);
    const Object* o = da && SwplLil_IsVariableLeaf(da) ? Get_Object_Of_Node(da) : nullptr;
    if (!o || !db || !SwplLil_IsVariableLeaf(db) || Get_Object_Of_Node(db) != o) return 0;
    const ILNode* sa = IL_Op(a, 2);
    const ILNode* sb = IL_Op(b, 2);
    if (!sa || !sb || IL_Kind(sa) != IL_Kind(sb)) return 0;
    /* the operand that is not the variable itself must agree */
    auto other = [o](const ILNode* s) -> const ILNode* {
        if (isVariableOf(IL_Op(s, 1), o)) return IL_Op(s, 2);
        if (isVariableOf(IL_Op(s, 2), o)) return IL_Op(s, 1);
        return nullptr;
    };
    return SwplLil_IsSameOperand(other(sa), other(sb));
}

// An expression that is neither constant nor variable counts as changed. For a variable a single
// definition in the block settles the answer, and no reference block means no definition.
int32_t SwplLil_IsUnchangedInBlock(const ILNode* expr, BBlock* block)
{
    if (SwplLil_IsConstLeaf(expr)) return 1;
    if (!SwplLil_IsVariableLeaf(expr)) return 0;
    const Object* o = Get_Object_Of_Node(expr);
    RefBlock* rb = o ? refBlockOf(block, o) : nullptr;
    for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
        const int32_t k = RP_Kind(RP(r));
        if (k == REF_DEFINE || k == REF_DEFINE_AND_USE) return 0;
    }
    return 1;
}

// A null result has two meanings: with *notInduction at 1 the object was ruled out, with 0 no
// suitable update was met. Callers have to look at both.
ILNode* SwplLil_FindBasicInduction(Object* o, BBlock* block, int32_t* notInduction)
{
    *notInduction = 0;
    RefBlock* rb = refBlockOf(block, o);
    ILNode* found = nullptr;
    for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
        const int32_t k = RP_Kind(RP(r));
        if (k != REF_DEFINE && k != REF_DEFINE_AND_USE) continue;
        ILNode* assign = IL_ParentThroughLinks(r);
        while (assign && IL_Kind(assign) != IL_LIL_ASSIGN) assign = IL_ParentThroughLinks(assign);
        if (!assign) continue;
        ILNode* d = IL_Op(assign, 1);
        if (d && IL_Kind(d) == IL_STORE) continue;
        if (opt_lopt_dump_modulo_biv) {
            std::fprintf(Swpl_Dump(), "BIV: ");
            LIL_DumpOperation(Swpl_Dump(), r);
            std::fprintf(Swpl_Dump(), " :");
            LIL_DumpNode(Swpl_Dump(), assign);
            std::fprintf(Swpl_Dump(), "\n");
        }
        if (!destinationHolds(d, o)) continue;
        ILNode* s = IL_Op(assign, 2);
        const int32_t sk = s ? IL_Kind(s) : 0;
        if (sk != IL_INT_ADD && sk != IL_INT_SUB && sk != IL_FLOAT_ADD && sk != IL_FLOAT_SUB) {
            *notInduction = 1;
            return nullptr;
        }
        const ILNode* a = IL_Op(s, 1);
        const ILNode* b = IL_Op(s, 2);
        const bool form = (isVariableOf(a, o) && SwplLil_IsUnchangedInBlock(b, block)) ||
                          (isVariableOf(b, o) && SwplLil_IsUnchangedInBlock(a, block));
        if (!form) continue;
        // Repeated updates by the same amount are accepted and the one met last is returned;
        // increments of 8 and then 1 rule the object out.
        if (found && !SwplLil_IsSameUpdate(found, assign)) {
            *notInduction = 1;
            return nullptr;
        }
        found = assign;
    }
    return found;
}

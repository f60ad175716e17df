/*
 * The effect-based unroll decision (see hopt_unroll_effect.h).  The body
 * count is an estimate on the MIL of the innermost loop; the scores only
 * order the levels, the body's two amounts bound what is taken.
 */
#include "hopt/hopt_unroll_effect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/driver_state.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "Option/kx_option.h"
#include "hopt/cache_conflict.h"
#include "hopt/hopt_accumulator.h"
#include "hopt/hopt_back_subst.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_estimate.h"
#include "hopt/hopt_loops.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_unroll.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

// Stops compilation through LogicalError with the given source line. It does not return, so
// callers may use the checked value straight after the test without a second branch.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_unroll_effect", line, 1, text, nullptr); }

using B = UnrollBodyInfo;

/* No class demand is this large: it stands for "no bound". */
constexpr int32_t kUnbounded = 200;
// Ends the growth of the tables that keep entries from being counted twice. Once a table holds 256
// entries, later ones are still counted but not remembered, so a repeat of one is counted again.
// In a huge body this can raise the register and instruction estimate, which tends towards a
// smaller amount.
constexpr size_t kTableRoom = 256;

// The class tests here compare ranges of codes and so depend on the order of the ATTR_ constants:
// a code inserted inside a range joins that class without any change here. Callers in the counter
// test ATTR_POINTER beside this one, as a pointer is held in a general register too.
bool is_integer_code(int32_t c) { return (c >= ATTR_SIGNED_INT_1 && c <= ATTR_SIGNED_INT_8) || (c >= ATTR_STRING && c <= ATTR_UNSIGNED_INT_8); }
bool is_x_code(int32_t c) { return c >= ATTR_SIGNED_FIXED_2 && c <= ATTR_SIGNED_ACCUM_8; }
bool is_complex_code(int32_t c) { return c >= ATTR_COMPLEX_8 && c <= ATTR_COMPLEX_32; }
bool is_float_class(int32_t c) { return (c >= ATTR_FLOAT_4 && c <= ATTR_COMPLEX_32); }

int32_t clamp_int(double v)
{
    /* the amounts come from double arithmetic on options: a value no int
     * holds (or NaN) is pinned to the nearest end rather than left to an
     * undefined conversion */
    if (std::isnan(v))
        return 0;
    // The limits are compared as doubles before the cast, because converting an out-of-range
    // double to int is undefined in C++. Values within range are truncated towards zero, so a size
    // of 30 scaled by 1.25 gives 37, not 38.
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return (int32_t)-2147483647 - 1;
    return (int32_t)v;
}

bool is_opt_var_kind(int32_t k)
{
    return k == IL_OPT_ID || k == IL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP;
}

/* Value-producing kinds: typed nodes that are not assignments or leaves of
 * their own rules. */
bool produces_value(const ILNode* n)
{
    // Whether a kind is typed comes from IL_KindTable, so a new typed kind is taken for an
    // operation by BodyCounter::walk unless it is excluded here.
    const int32_t k = IL_Kind(n);
    return IL_KindTable[k].typed && k != IL_ASSIGN && k != IL_STMT_HEAD && k != IL_LIL_STMT_HEAD;
}

/* The node lies in the subscript list of an array element. */
bool inside_subscript(const ILNode* n)
{
    // The climb starts at the parent, and the nearest enclosing construct decides. For b[i] inside
    // a[b[i]], the element node b[i] meets a's subscript list first and gives true; the base of
    // b[i] meets the element b[i] itself first and gives false, although it lies deeper in the
    // same list.
    for (const ILNode* p = IL_ParentThroughLinks(n); p; p = IL_ParentThroughLinks(p)) {
        const int32_t k = IL_Kind(p);
        if (k == IL_SUBSCRIPT_LIST)
            return true;
        if (k == IL_SUBSCRIPT_INDEX || k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD)
            return false;
    }
    return false;
}

// The reference of an element or an indirection is whichever of its first three operands is an
// optimizer variable with a reference record. Callers must expect null, for an element that has
// none.
const ILNode* element_reference(const ILNode* n)
{
    for (int i = 1; i <= 3; ++i)
        if (const ILNode* op = IL_Op(n, i))
            if (Hopt_IsOptVarNode(op) && RP(op))
                return op;
    return nullptr;
}

/* The dimensions of the array an element is of: its symbol's, or for an
 * element through a pointer, those of the cast's array type. */
const ArrayDict* shape_of(const ILNode* element)
{
    // The symbol's own array shape wins; the cast's type is asked only when the referenced object
    // has none, as with a pointer variable. Null means the shape is not known, and both subscript
    // tests below then give their cautious answer.
    const ILNode* r = element_reference(element);
    const Object* o = r && RP(r) ? RP(r)->Object : nullptr;
    if (o && o->Symbol && o->Symbol->Array)
        return o->Symbol->Array;
    const ILNode* base = IL_Op(element, 1);
    const DictSymbol* cast = base && IL_Kind(base) == IL_ARRAY_CAST ? Hopt_GetSymbolOfNode(IL_Op(base, 2)) : nullptr;
    return cast ? cast->Array : nullptr;
}

/* A dimension whose stride is set at run time; one whose bounds are leaves
 * the strides of the dimensions before it unknown. */
bool is_variable_dimension(const ArrayDimension& d) { return (d.Flags & 1u) != 0; }
bool has_fixed_extent(const ArrayDimension& d) { return (d.Flags & 6u) == 0 && d.ExtentSize > 0; }

// SNF_Vector_Unknown is a marker distinct from null, so both have to be ruled out before the
// vector's dimension or elements are read.
bool known_vector(const SNF_Vector* v) { return v && v != SNF_Vector_Unknown; }

} // namespace

// Tells whether two elements of one array lie so close that one base register serves both. It
// takes the constant difference of each pair of subscripts, turns them into one distance in
// elements by the sizes of the later dimensions, and compares the distance in bytes with a limit
// for the target. Whatever cannot be proved gives false, which costs the estimate one more base
// register.
bool Hopt_IsNearSameArrayRef(const ILNode* a, const ILNode* b)
{
    const ILNode* ra = element_reference(a);
    const ILNode* rb = element_reference(b);
    if (!ra || !rb || !RP(ra) || !RP(rb) || RP(ra)->Object != RP(rb)->Object)
        return false;
    /* through a pointer the two share its register only while it holds one
     * value: in one block, and unchanged from the earlier to the later */
    const ILNode* pa = IL_Op(a, 1);
    const ILNode* pb = IL_Op(b, 1);
    BBlock* block = IL_GetBBlockOfNode(a);
    // As soon as one of the two goes through a pointer cast, both must: the same kind of base, an
    // equal pointer expression and the same block. An array named directly has a fixed place, so
    // none of this is asked of it.
    if ((pa && IL_Kind(pa) == IL_ARRAY_CAST) || (pb && IL_Kind(pb) == IL_ARRAY_CAST)) {
        if (!pa || !pb || IL_Kind(pa) != IL_Kind(pb) || !Hopt_IsSameExp(IL_Op(pa, 1), IL_Op(pb, 1)) || !block ||
            block != IL_GetBBlockOfNode(b))
            return false;
        if (!CflowIsSameStmt(a, b)) {
            // The direction matters, since the pointer has to keep its value from the earlier
            // statement up to the later one. Within a single statement the question does not arise
            // and the test is skipped.
            const bool a_first = CflowIsStmtBefore(a, b) != 0;
            const ILNode* earlier = a_first ? pa : pb;
            ILNode* later = const_cast<ILNode*>(a_first ? b : a);
            if (!Hopt_IsExpUnchangedUntil(IL_Op(earlier, 1), later, block))
                return false;
        }
    }
    Loop* loop = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
    const ArrayDict* shape = shape_of(a);
    if (!loop || !shape)
        return false;
    // The subscript vectors read below are made ready by this call, so it must come before
    // SNF_Vector_Of_RefPoint.
    Hopt_EnsureSubscriptInfo(loop);
    const SNF_Vector* va = SNF_Vector_Of_RefPoint(ra);
    const SNF_Vector* vb = SNF_Vector_Of_RefPoint(rb);
    const int32_t dims = known_vector(va) && known_vector(vb) ? SNF_Vector_Dimension(va) : 0;
    if (dims < 1 || SNF_Vector_Dimension(vb) != dims || shape->NumOfDims != dims)
        return false;
    const int32_t level = CflowNestLevelInScope(loop) + 1;
    /* the multiplier stops growing where no element could be near anyway,
     * and is unknown (0) past an extent that is not fixed */
    constexpr int64_t kFar = (int64_t)1 << 30;
    // The last subscript moves by one element, and each one before it by the product of the
    // extents behind it. For double a[100][100], a[i][j] and a[i][j+1] are 1 element or 8 bytes
    // apart; a[i][j] and a[i+1][j] are 100 elements or 800 bytes apart.
    int64_t offset = 0, multiplier = 1;
    for (int32_t d = dims; d >= 1; --d) {
        int32_t difference = 0;
        const ArrayDimension& dim = shape->Dims[d - 1];
        // A run-time stride or a subscript difference that is not constant ends the test at once,
        // even if the other dimensions agree.
        if (is_variable_dimension(dim) ||
            !ENF_Constant_Difference(SNF_Vector_Element(va, d), SNF_Vector_Element(vb, d), level, &difference))
            return false;
        // A zero difference needs no multiplier, so an unknown extent does no harm as long as the
        // subscripts in front of it are equal. Only a real difference in front of it makes the
        // distance unknown.
        if (difference != 0) {
            if (multiplier <= 0 || multiplier >= kFar)
                return false;
            offset += (int64_t)difference * multiplier;
            if (offset >= kFar || offset <= -kFar)
                return false;
        }
        // Both factors are capped at 2 to the 30th, so the product stays within 64 bits. A
        // multiplier that has become 0 stays 0 for the remaining dimensions, which keeps "unknown"
        // from turning back into a number.
        multiplier =
            has_fixed_extent(dim) ? std::min<int64_t>(multiplier * std::min<int64_t>(dim.ExtentSize, kFar), kFar) : 0;
    }
    int32_t fr = 0, x = 0, bytes = 0;
    Hopt_AttrCost(Hopt_NodeAttrCode(a), &fr, &x, &bytes);
    // The comparison is strict. Off the PPC target the limit is 16 bytes, so two doubles one apart
    // (8 bytes) are near and two apart (16 bytes) are not; on PPC the 800 bytes between
    // neighbouring rows of the example above still count as near.
    const int64_t limit = Hopt_IsPpcTarget() ? 16384 : 32 / 2;
    return (offset < 0 ? -offset : offset) * bytes < limit;
}

// Tells whether an element counts as a preload for the estimate. Stores, types other than the
// three listed and a disabled option give false at once. After that the default is reversed: a
// step, a shape or a subscript that cannot be analysed gives true, and only a stride proved to be
// within the prefetch limit gives false.
bool Hopt_IsPreloadRef(const ILNode* element, Loop* loop)
{
    const ILNode* r = element_reference(element);
    if (!opt_hopt_set_preload_info || !loop || !r || !RP(r) || RP_Kind(RP(r)) == REF_DEFINE)
        return false;
    const int32_t code = Hopt_NodeAttrCode(element);
    if (code != ATTR_FLOAT_8 && code != ATTR_FLOAT_16 && code != ATTR_COMPLEX_16)
        return false;
    int64_t step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step))
        return true;
    Hopt_EnsureSubscriptInfo(loop);
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(r);
    const ArrayDict* shape = shape_of(element);
    if (!known_vector(v) || !shape || shape->NumOfDims != SNF_Vector_Dimension(v))
        return true;
    const int32_t level = CflowNestLevelInScope(loop);
    /* the elements it takes apart in one iteration, past which the
     * hardware's prefetch no longer follows the loop */
    int64_t stride = 0, multiplier = 1;
    // Subscripts are taken from the last to the first so that the multiplier already holds the
    // size of everything behind the current dimension.
    for (int32_t d = SNF_Vector_Dimension(v); d >= 1; --d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!ENF_Is_Constant(e) && !ENF_Is_Invariant_In_Level(e, level))
            return true;
        // The loop variable's factor in this subscript, times the elements one step of the
        // subscript spans, times the loop's step. With a factor of 1 in the first of two
        // subscripts, a second extent of 100 and a step of 2, the loop moves 200 elements per
        // iteration.
        stride += (int64_t)ENF_Coeff_Of_Loop_Var(e, level) * multiplier * step;
        const ArrayDimension& dim = shape->Dims[d - 1];
        // An extent that is not fixed is replaced by opt_hopt_array_extent instead of making the
        // stride unknown, unlike in the nearness test above, where a guess could wrongly merge two
        // bases.
        const int64_t extent = has_fixed_extent(dim) ? (int64_t)dim.ExtentSize : (int64_t)opt_hopt_array_extent;
        // Held between 1 and 2 to the 30th: a multiplier of 0 would hide the stride of every
        // dimension in front, and a larger one could overflow in the product above.
        multiplier = std::min<int64_t>(multiplier * std::max<int64_t>(1, std::min<int64_t>(extent, 1 << 30)), (int64_t)1 << 30);
        if (stride > ((int64_t)1 << 40) || stride < -((int64_t)1 << 40))
            return true;
    }
    return (stride < 0 ? -stride : stride) > opt_hopt_prefetch_max_stride;
}

namespace {

// A small set of pointers searched from front to back, compared by identity. An item added when
// the table is full is dropped silently, so has() can answer false for something seen before.
struct Table {
    std::vector<const void*> items;
    bool has(const void* p) const { return std::find(items.begin(), items.end(), p) != items.end(); }
    void add(const void* p)
    {
        if (items.size() < kTableRoom)
            items.push_back(p);
    }
};

// Walks the statements of a loop body and collects registers, instructions, bytes and flags in b.
// walk() sends each node to scalar, constant, array or the operation counters, and the three
// tables make a value that is kept in a register count once per body rather than once per use.
struct BodyCounter {
    B b{};
    // Has no initial value; the caller sets it before the first walk, because array() hands it to
    // the preload test.
    const Loop* loop;
    Table scalars;
    std::vector<const ILNode*> constants, elements;

    // Depends on the layout of UnrollBodyInfo: in each register family the FR word is followed
    // directly by its GR and X words. Passing anything but an FR word would add to a neighbouring
    // family.
    void add3(int fr_word, int32_t f, int32_t g, int32_t x)
    {
        b.w[fr_word] += f;
        b.w[fr_word + 1] += g;
        b.w[fr_word + 2] += x;
    }

    // Counts the registers a variable occupies through the whole body, once per object. A variable
    // node without an object is an internal error.
    void scalar(const ILNode* n)
    {
        const Object* o = Get_Object_Of_Node(n);
        if (!o)
            fail(__LINE__, "VariableのオブジェクトがNULL");
        const int32_t k = IL_Kind(n);
        // Unless the option asks for all temporaries, one is counted only through a use inside an
        // assignment to itself. In t = t + a[i] the target t is passed over and the t on the right
        // is counted; in t = a[i] nothing is. This comes before the lookup in the table, so a
        // reference that is passed over does not hide a later one that counts.
        if ((k == IL_OPT_TEMP || k == IL_LIL_OPT_TEMP) && !opt_hopt_count_promoted_opt_temp_node_for_unroll_amount) {
            /* a temporary holds a register only when it accumulates */
            const ILNode* r = RP(n) ? n : nullptr;
            const ILNode* st = IL_ParentThroughLinks(n);
            while (st && IL_Kind(st) != IL_ASSIGN)
                st = IL_ParentThroughLinks(st);
            const bool accumulates = r && RP_Kind(RP(r)) == REF_USE && st && IL_Op(st, 1) &&
                                     Get_Object_Of_Node(IL_Op(st, 1)) == o;
            if (!accumulates)
                return;
        }
        // A second reference to the same object takes no further register.
        if (scalars.has(o))
            return;
        scalars.add(o);
        int32_t f = 0, x = 0, bytes = 0;
        const int32_t g = Hopt_AttrCost(Hopt_NodeAttrCode(n), &f, &x, &bytes);
        add3(B::SCALAR_FR, f, g, x);
    }

    void constant(const ILNode* n)
    {
        // Constants are compared by expression, not by node, so the same literal written twice
        // occupies one register.
        for (const ILNode* c : constants)
            if (Hopt_IsSameExp(c, n))
                return;
        if (constants.size() < kTableRoom)
            constants.push_back(n);
        int32_t f = 0, x = 0, bytes = 0;
        const int32_t g = Hopt_AttrCost(Hopt_NodeAttrCode(n), &f, &x, &bytes);
        add3(B::CONST_FR, f, g, x);
    }

    // Counts one array element: the register its value needs, the memory access, the bytes moved,
    // a base register where no near element already has one, and a preload. An element equal by
    // Hopt_IsSameExp to one recorded earlier adds none of these.
    void array(ILNode* n)
    {
        for (const ILNode* e : elements)
            if (Hopt_IsSameExp(e, n))
                return;
        const int32_t code = Hopt_NodeAttrCode(n);
        int32_t f = 0, x = 0, bytes = 0;
        const int32_t g = Hopt_AttrCost(code, &f, &x, &bytes);
        // An element without a reference is counted as a load, since only a definition makes it a
        // store. The type's register cost then selects the class: floating first, then X, and
        // general registers for what is left.
        const ILNode* ref = element_reference(n);
        const bool def = ref && RP_Kind(RP(ref)) == REF_DEFINE;
        if (def) {
            if (f >= 1) {
                b.w[B::ARRAY_DEF_FR] += f;
                b.w[B::FST] += 1;
            } else if (x >= 1) {
                b.w[B::ARRAY_DEF_X] += x;
                b.w[B::XST] += 1;
            } else {
                b.w[B::ARRAY_DEF_GR] += g;
                b.w[B::IST] += 1;
            }
        } else if (f >= 1) {
            b.w[B::ARRAY_USE_FR] += f;
            b.w[B::FLD] += 1;
        } else if (x >= 1) {
            b.w[B::ARRAY_USE_X] += x;
            b.w[B::XLD] += 1;
        } else {
            b.w[B::ARRAY_USE_GR] += g;
            b.w[B::ILD] += 1;
            // A load of a signed byte is charged one more integer operation; an unsigned byte is
            // not. instruction() does the same for a load through a plain indirection, and the two
            // should stay alike.
            if (code == ATTR_SIGNED_INT_1)
                b.w[B::IOP] += 1;
        }
        b.w[B::BYTES] += bytes;
        // Elements near one another share a base register, so with the example distances a[i][j]
        // and a[i][j+1] add one to ARRAY_BASE together. Being near any one recorded element is
        // enough.
        bool near = false;
        for (const ILNode* e : elements)
            near = near || Hopt_IsNearSameArrayRef(e, n);
        if (!near) {
            b.w[B::ARRAY_BASE] += 1;
            ILNode* base = IL_Op(n, 1);
            // The pointer expression under a cast is counted here, for the first element of a near
            // group, because walk() passes over an element's base. A pointer that is a plain
            // variable is not walked, as ARRAY_BASE already stands for the register it needs.
            if (base && IL_Kind(base) == IL_ARRAY_CAST && IL_Op(base, 1) && !Hopt_IsOptVarNode(IL_Op(base, 1)))
                walk(IL_Op(base, 1));
        }
        // Near elements are recorded too, not just the first of a group, so that later ones can be
        // matched against each of them.
        if (elements.size() < kTableRoom)
            elements.push_back(n);
        if (Hopt_IsPreloadRef(n, const_cast<Loop*>(loop)))
            b.w[B::PRELOAD] += 1;
    }

    // Adds the registers that hold an operation's result. Complex operations need more while they
    // are worked out: twice the type's cost for a sum or difference, four times for a product or
    // quotient. A COMPLEX_16 product, at 4 floating units off PPC, adds 16. The sums may grow
    // large, as their users cap them by the max_..._for_op options.
    void operation_registers(const ILNode* n)
    {
        const int32_t code = Hopt_NodeAttrCode(n);
        int32_t f = 0, x = 0, bytes = 0;
        const int32_t g = Hopt_AttrCost(code, &f, &x, &bytes);
        const int32_t k = IL_Kind(n);
        if (is_complex_code(code) && (k == IL_ADD || k == IL_SUB))
            b.w[B::OP_FR] += 2 * f;
        else if (is_complex_code(code) && (k == IL_DIV || k == IL_MUL))
            b.w[B::OP_FR] += 4 * f;
        else if (code != ATTR_VOID && code != ATTR_OTHER)
            add3(B::OP_FR, f, g, x);
    }

    // Gives the register class as 0 for general, 1 for floating and 2 for X. Whatever is neither
    // integer, pointer nor X falls into class 1, complex types included.
    static int32_t conv_class(int32_t code)
    {
        if (is_integer_code(code) || code == ATTR_POINTER)
            return 0;
        if (is_x_code(code))
            return 2;
        return 1;
    }

    // Adds the instructions one value-producing node stands for and sets the flags that later
    // limit the amount. Accesses through indirection and conversions between register classes
    // return early; all other nodes get a cost that is charged to the class of their result type.
    void instruction(const ILNode* n)
    {
        const int32_t k = IL_Kind(n);
        const int32_t code = Hopt_NodeAttrCode(n);
        if (k == IL_INDIRECT) {
            // An indirection is a store only as the direct left side of an assignment; anywhere
            // else it is a load. It returns with the access counted and no operation added.
            const ILNode* p = IL_ParentThroughLinks(n);
            const bool def = p && IL_Kind(p) == IL_ASSIGN && IL_Op(p, 1) == n;
            if (is_integer_code(code) || code == ATTR_POINTER) {
                if (def)
                    b.w[B::IST] += 1;
                else {
                    b.w[B::ILD] += 1;
                    if (code == ATTR_SIGNED_INT_1)
                        b.w[B::IOP] += 1;
                }
            } else if (is_x_code(code)) {
                b.w[def ? B::XST : B::XLD] += 1;
            } else {
                b.w[def ? B::FST : B::FLD] += 1;
            }
            return;
        }
        // A value that changes register class is charged as a trip through memory: stored from one
        // class, loaded into the other, with operations around it. An integer made floating adds 1
        // IOP, 2 IST, 1 FLD and 1 FLOP. A conversion within one class falls through and costs one
        // ordinary operation.
        if (k == IL_CONV && IL_Op(n, 1)) {
            const int32_t to = conv_class(code), from = conv_class(Hopt_NodeAttrCode(IL_Op(n, 1)));
            if (to != from) {
                auto add = [&](int w, int32_t v) { b.w[w] += v; };
                if (to == 1 && from == 0) {
                    add(B::IOP, 1), add(B::IST, 2), add(B::FLD, 1), add(B::FLOP, 1);
                } else if (to == 0 && from == 1) {
                    // The three signed types up to four bytes take the short sequence of one
                    // floating operation, a store and a load. The other types of the class are
                    // charged 7 floating operations and an integer one besides.
                    if (code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4)
                        add(B::FLOP, 1), add(B::IST, 1), add(B::ILD, 1);
                    else
                        add(B::FLOP, 7), add(B::IST, 1), add(B::ILD, 1), add(B::IOP, 1);
                } else if (to == 2 && from == 0) {
                    add(B::IOP, 1), add(B::IST, 1), add(B::XLD, 1), add(B::XOP, 1);
                } else if (to == 0 && from == 2) {
                    add(B::XOP, 1), add(B::XST, 1), add(B::ILD, 1), add(B::IOP, 1);
                } else if (to == 2 && from == 1) {
                    add(B::FLOP, 1), add(B::FST, 1), add(B::XLD, 1), add(B::XOP, 1);
                } else {
                    add(B::XOP, 1), add(B::XST, 1), add(B::FLD, 1), add(B::FLOP, 1);
                }
                return;
            }
        }
        // This is a flag, not a count, and it is set for every type: an integer remainder limits
        // the amount in Hopt_MakeUnrollBodyInfo just as a floating division does.
        if ((k == IL_DIV && IL_Op(n, 2)) || k == IL_SQUARE_ROOT || k == IL_MOD)
            b.w[B::DIVIDE] = 1;
        int32_t cost = 1;
        const ILNode* parent = IL_ParentThroughLinks(n);
        const int32_t pk = parent ? IL_Kind(parent) : -1;
        auto has_mul_operand = [&] {
            return (IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_MUL) || (IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_MUL);
        };
        // The CALL flag matters more than the cost of 7: it brings the amount down to 1 in
        // Hopt_MakeUnrollBodyInfo and rules out shuffling.
        if (Hopt_IsRealCall(n)) {
            cost = 7;
            b.w[B::CALL] = 1;
        } else if (is_complex_code(code) && k == IL_MUL) {
            // A complex product is 4 multiplications and 2 additions, hence 6. With multiply-add
            // counted it is 4, or 2 when a sum or difference takes it directly; that sum then adds
            // its own 2, so x * y + z comes to 4 instead of 8.
            cost = !opt_hopt_unroll_estimate_mpyadd ? 6 : (pk == IL_ADD || pk == IL_SUB) ? 2 : 4;
        } else if (is_complex_code(code) && k == IL_DIV) {
            cost = 25;
        } else if (is_complex_code(code)) {
            cost = 2;
        } else if (is_float_class(code) && (k == IL_ADD || k == IL_SUB) && opt_hopt_unroll_estimate_mpyadd &&
                   has_mul_operand()) {
            cost = 0;
        } else if (k == IL_ARG) {
            cost = 0;
        }
        if (is_integer_code(code) || code == ATTR_POINTER)
            b.w[B::IOP] += cost;
        else if (is_x_code(code))
            b.w[B::XOP] += cost;
        else
            b.w[B::FLOP] += cost;
        // One single-precision result marks the whole body, and available_fr() then reckons with
        // 16 registers on PPC.
        if (code == ATTR_FLOAT_4 || code == ATTR_COMPLEX_8)
            b.w[B::SINGLE] = 1;
    }

    // Visits a tree from the top, counting each node before its operands. A node whose operand
    // count does not fit its kind is an internal error, since the walk over its children relies on
    // that shape.
    void walk(ILNode* n)
    {
        if (!IL_HasWalkableShape(n))
            fail(__LINE__, "オペランド数が不正");
        const int32_t k = IL_Kind(n);
        // Address arithmetic inside subscripts is not counted, but an element found there is, as
        // it has to be loaded. For a[b[i]] both a[...] and b[i] are counted, and i is not.
        if (!inside_subscript(n) || k == IL_SUBSCRIPT_INDEX) {
            if (is_opt_var_kind(k))
                scalar(n);
            else if (k == IL_CONST)
                constant(n);
            else if (k == IL_SUBSCRIPT_INDEX)
                array(n);
            else if (produces_value(n)) {
                operation_registers(n);
                instruction(n);
            }
        }
        /* an element's base and its own reference are the element's; its
         * subscripts are walked for the elements inside them */
        const bool element = k == IL_SUBSCRIPT_INDEX;
        // Only a base of kind IL_ARRAY_BASE or IL_ARRAY_CAST is passed over; array() has already
        // dealt with it. Any other first operand is walked like an ordinary one. The third operand
        // of an element or an indirection is its own reference and would otherwise be counted as a
        // scalar.
        const ILNode* first = IL_Op(n, 1);
        const bool skip_first = element && first && (IL_Kind(first) == IL_ARRAY_BASE || IL_Kind(first) == IL_ARRAY_CAST);
        const bool three = IL_Shape(n) == IL_SHAPE_TERNARY;
        const ILNode* third = three ? IL_Op(n, 3) : nullptr;
        IL_ForEachChild(n, [&](ILNode* op) {
            if (!op || (skip_first && op == first) || (three && (element || k == IL_INDIRECT) && op == third))
                return;
            walk(op);
        });
    }
};

// The largest number of copies n with c + n * p within the registers available, where c is shared
// by all copies and p is needed by each. With c 4, p 3 and 16 available it is (16 - 4) / 3 = 4.
// The first test keeps the result at 1 or more even when c alone is too much, and also covers a
// body with p of 0 that does not fit.
int32_t class_amount(int32_t c, int32_t p, int32_t available, int32_t unbounded)
{
    if (c + p >= available)
        return 1;
    if (p == 0)
        return unbounded;
    return (available - c) / p;
}

int32_t available_fr(bool single)
{
    // The unit has to match Hopt_AttrCost. Off PPC a FLOAT_8 costs two of these registers, on PPC
    // one, so changing the count here without the costs there would shift every floating amount.
    int32_t n = MD_GetNumOfFloatRegisters() * 2;
    if (Hopt_IsPpcTarget())
        n = single ? 16 : MD_GetNumOfDoubleRegisters();
    return std::min(n, (int32_t)opt_hopt_unroll_max_fregs);
}

int32_t available_gr() { return MD_GetNumOfIntRegisters() - opt_hopt_number_of_reserved_register_for_unroll; }

// Blocks other than the header, whether or not the header also holds body statements. One block
// beside the header gives 1; a loop that is all header gives 0.
int32_t body_blocks(const Loop* loop)
{
    int32_t n = 0;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block && b->block != loop->LoopHeader)
            ++n;
    return n;
}

/* A loop that tests at its bottom (after post-test conversion), or whose
 * header works before its test, begins its body in the header: the header
 * is then counted with the body, all but its closing test. */
bool header_in_body(const Loop* loop) { return loop->LoopHeader && Hopt_GetLoopBodyFirstBBlock(loop) == loop->LoopHeader; }

bool counted_block(const Loop* loop, const BBlock* b)
{
    // A header that merely tests is left out, so its test does not add to the work of an
    // iteration.
    return b && (b != loop->LoopHeader || header_in_body(loop));
}

/* The test that ends a block of two successors: it decides the iteration,
 * not the work of it. */
bool closing_test(const BBlock* b, const ILNode* head)
{
    // All three parts are needed: the block has two ways out, the statement is its last, and it is
    // an IF. An IF earlier in the block is counted as work.
    return BBlock_NumSucc(b) == 2 && !IL_NextElement(head) && IL_Op(head, 1) && IL_Kind(IL_Op(head, 1)) == IL_IF;
}

// Counts edges, not target blocks: two jumps out of the loop to the same place are two.
int32_t exit_edges(const Loop* loop)
{
    int32_t n = 0;
    for (const EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        ++n;
    return n;
}

} // namespace

// Returns the general registers a value of the type takes and stores its floating units, X
// registers and bytes through the pointers, which must not be null. All three are cleared first,
// so each case sets just what differs from 0. A code not listed is an internal error, which makes
// a new type show up here at once.
int32_t Hopt_AttrCost(int32_t code, int32_t* fr, int32_t* x, int32_t* bytes)
{
    const bool ppc = Hopt_IsPpcTarget();
    *fr = 0;
    *x = 0;
    *bytes = 0;
    switch (code) {
    case ATTR_VOID:
    case ATTR_OTHER:
        return 0;
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        *bytes = 1;
        return 1;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
        *bytes = 2;
        return 1;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
        *bytes = 4;
        return 1;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        *bytes = 8;
        return 1;
    case ATTR_STRING:
    case ATTR_STRUCTURE:
    case ATTR_SIGNED_INT_16:
        *bytes = 16;
        return 1;
    case ATTR_FLOAT_4:
        *fr = 1;
        *bytes = 4;
        return 0;
    // A double takes two floating units off PPC and one on PPC; the wider types below keep the
    // same proportion.
    case ATTR_FLOAT_8:
        *fr = ppc ? 1 : 2;
        *bytes = 8;
        return 0;
    case ATTR_FLOAT_16:
        *fr = ppc ? 2 : 4;
        *bytes = 16;
        return 0;
    case ATTR_COMPLEX_8:
        *fr = 2;
        *bytes = 8;
        return 0;
    case ATTR_COMPLEX_16:
        *fr = ppc ? 2 : 4;
        *bytes = 16;
        return 0;
    case ATTR_COMPLEX_32:
        *fr = ppc ? 4 : 8;
        *bytes = 32;
        return 0;
    case ATTR_SIGNED_FIXED_2:
        *x = 1;
        *bytes = 2;
        return 0;
    case ATTR_SIGNED_FIXED_4:
        *x = 1;
        *bytes = 4;
        return 0;
    // The cost of 200 is far beyond the 6 X registers the amounts reckon with, so class_amount()
    // gives 1 for any body that holds such an accumulator.
    case ATTR_SIGNED_ACCUM_4:
        *x = kUnbounded;
        *bytes = 4;
        return 0;
    case ATTR_SIGNED_ACCUM_8:
        *x = kUnbounded;
        *bytes = 8;
        return 0;
    default:
        fail(__LINE__, "オブジェクトの型がおかしい");
    }
}

// Separates calls that really leave the loop from library calls named in the list below, which are
// counted as ordinary operations. A plain IL_CALL always counts as a call. A library call whose
// callee is not a named identifier does not.
bool Hopt_IsRealCall(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_CALL)
        return true;
    if (IL_Kind(n) != IL_LIB_CALL)
        return false;
    const ILNode* callee = nullptr;
    const ILNode* args = nullptr;
    Dflow_CallParts(n, &callee, &args);
    if (!callee || IL_Kind(callee) != IL_ID)
        return false;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!s || !s->Ident)
        return false;
    static const char* const kInline[] = {"_tk_imag", "_tk_conjg", "_tk_cmplx", "_tk_btest", "_tk_ibchng", "_tk_ibclr",
                                          "_tk_ibits", "_tk_ibset", "_tk_aint",  "_tk_anint", "_tk_sign"};
    // The identifier carries its own length, so the name is built from text and length and
    // compared whole; a longer name that merely begins like one in the list is still a real call.
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    for (const char* k : kInline)
        if (name == k)
            return false;
    return true;
}

// Works out how many copies fit in the registers, class by class, and returns the smallest of the
// three. In each pair the c value is held once for all copies and the p value is needed by every
// copy. Operation registers go into c, up to their option's limit, because the copies take turns
// using them.
int32_t Hopt_RegisterBoundAmount(const UnrollBodyInfo& info, bool const_step)
{
    const int32_t* w = info.w;
    int32_t cf = w[B::CONST_FR] + std::min(w[B::OP_FR], (int32_t)opt_hopt_max_fregs_for_op);
    int32_t pf = w[B::ARRAY_USE_FR] + w[B::ARRAY_DEF_FR] + w[B::SCALAR_FR];
    int32_t cg = w[B::CONST_GR] + std::min(w[B::OP_GR], (int32_t)opt_hopt_max_gregs_for_op);
    int32_t pg = w[B::ARRAY_USE_GR] + w[B::ARRAY_DEF_GR] + w[B::SCALAR_GR];
    int32_t cx = w[B::CONST_X] + std::min(w[B::OP_X], (int32_t)opt_hopt_max_xregs_for_op);
    int32_t px = w[B::ARRAY_USE_X] + w[B::ARRAY_DEF_X] + w[B::SCALAR_X];
    // With this option the whole need is treated as shared. A class then either fits, and sets no
    // bound, or does not, and gives 1. The array bases are added afterwards and are not affected.
    if (opt_hopt_no_assuming_scheduling_at_unrolling) {
        cf += pf, pf = 0;
        cg += pg, pg = 0;
        cx += px, px = 0;
    }
    /* the bases move with the copies unless one constant step serves all */
    (const_step ? cg : pg) += w[B::ARRAY_BASE];
    const int32_t afr = available_fr(w[B::SINGLE] != 0);
    int32_t fr_amount;
    // Without floating registers the floating values live in general ones, so their need moves
    // there and the floating class sets no bound. This has to happen before the general amount is
    // worked out.
    if (afr == 0) {
        cg += cf;
        pg += pf;
        fr_amount = kUnbounded;
    } else {
        fr_amount = class_amount(cf, pf, afr, kUnbounded);
    }
    const int32_t gr_amount = class_amount(cg, pg, available_gr(), kUnbounded);
    int32_t x_amount = class_amount(cx, px, 6, kUnbounded);
    // Unless DSP unrolling is allowed, a single X register needed per copy holds the whole loop at
    // 1, however many would fit.
    if (px > 0 && !opt_hopt_allow_dsp_unrolling)
        x_amount = 1;
    return std::min({fr_amount, gr_amount, x_amount});
}

// Bounds the amount by the size of the unrolled body: the number of copies whose instructions fit
// in the size option. With a size of 60 and 14 instructions it is 4. A body without instructions
// gets the general maximum, one larger than the size gets 1, and the last option caps either
// result.
int32_t Hopt_BodySizeAmount(const UnrollBodyInfo& info, int32_t blocks)
{
    // Sums every instruction word from FLD to XOP, so these words must stay together in
    // UnrollBodyInfo with nothing but instruction counts between them.
    int32_t n = 0;
    for (int i = B::FLD; i <= B::XOP; ++i)
        n += info.w[i];
    int32_t size = opt_hopt_unroll_loopbody_size;
    // The two factors multiply: a body of one block that only stores gets both. Storing alone
    // means floating stores with neither floating loads nor floating operations; integer work does
    // not prevent it.
    if (blocks <= 1)
        size = clamp_int(size * (double)opt_hopt_unroll_factor_for_simple_loop);
    if (info.w[B::FST] > 0 && info.w[B::FLD] == 0 && info.w[B::FLOP] == 0)
        size = clamp_int(size * (double)opt_hopt_unroll_factor_for_store_only);
    int32_t amount = n == 0 ? (int32_t)Hopt_UnrollMaxAmount() : n > size ? 1 : size / n;
    return std::min(amount, (int32_t)opt_hopt_unroll_reasonable_max_amount);
}

// Counts the innermost loop's body and turns the counts into two amounts: the most copies it
// allows, MAX_AMOUNT, and the most that is reasonable by size, REASONABLE_AMOUNT. The result is
// written to out only at the end, replacing everything there, so the back substitution words start
// at 0.
void Hopt_MakeUnrollBodyInfo(UnrollBodyInfo* out, Loop* loop)
{
    BodyCounter counter;
    counter.loop = loop;
    // The update of the control variable is left out of the count, as the copies share one. It
    // also tells whether the step is constant, and a loop not in DO form is treated as having no
    // constant step.
    const ILNode* update = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopUpdateStmt(loop) : nullptr;
    for (const BBlockListNode* bl = loop->BBlockList; bl; bl = bl->next) {
        if (!counted_block(loop, bl->block))
            continue;
        for (ILNode* head : IL_Stmts(bl->block)) {
            ILNode* st = IL_Op(head, 1);
            if (st && st != update && !closing_test(bl->block, head))
                counter.walk(st);
        }
    }
    B& b = counter.b;
    int64_t step = 0;
    const bool const_step = update && Hopt_GetConstStepOfUpdate(update, &step);
    int32_t amount = Hopt_RegisterBoundAmount(b, const_step);
    if (b.w[B::DIVIDE])
        amount = std::min(amount, (int32_t)opt_hopt_unroll_amount_loop_contains_fdiv);
    if (b.w[B::CALL])
        amount = 1;
    /* the header tests; a body of more blocks than one has jumps inside */
    if (body_blocks(loop) > 1)
        amount = std::min(amount, (int32_t)opt_hopt_unroll_amount_loop_contains_jump);
    // Where the control variable's value at an exit cannot be kept, an unrolled loop would have to
    // set it on every way out. One exit more than the option allows, beyond the loop's normal one,
    // is enough to give up unrolling.
    if (opt_hopt_normal_unroll_set_loop_exit_value && !Hopt_CanKeepExitValue(loop, loop) &&
        exit_edges(loop) > 1 + opt_hopt_unroll_set_loop_exit_value_jump_to_outside_number)
        amount = 1;
    // Scales what the limits so far have left, with 1 as the floor. The general maximum is applied
    // after it, so the factor cannot lift the amount past that.
    if (b.w[B::PRELOAD])
        amount = std::max(1, clamp_int(amount * (double)opt_hopt_unroll_amount_preload_factor));
    amount = std::min(amount, (int32_t)Hopt_UnrollMaxAmount());
    // In these two modes a constant trip below 4096 keeps the loop as it is; a trip of exactly
    // 4096 or more goes on.
    if (opt_hopt_repeat_mode_unrolling && opt_hopt_dspc_mode_unrolling && Hopt_IsLoopLengthConst(loop) &&
        Hopt_GetConstLoopLength(loop) < 4096)
        amount = 1;
    b.w[B::MAX_AMOUNT] = amount;
    // Taking the smaller of the two keeps REASONABLE_AMOUNT from exceeding MAX_AMOUNT, which the
    // choice of amounts relies on when it divides both by the copies already used.
    b.w[B::REASONABLE_AMOUNT] = std::min(amount, Hopt_BodySizeAmount(b, body_blocks(loop)));
    *out = b;
}

// Adds the cost of the substituted chains to the body's counts and derives a second pair of
// amounts from them. The chain costs are summed onto what the BS words hold, so info should come
// fresh from Hopt_MakeUnrollBodyInfo; a second call would count the chains twice. An empty list
// leaves info untouched.
void Hopt_SetBackSubstitutionAmounts(const BackSubstChain* list, UnrollBodyInfo* info)
{
    if (!list)
        return;
    int32_t* w = info->w;
    for (const BackSubstChain* c = list; c; c = c->next) {
        const int32_t t = c->cost.attr_code;
        const int32_t* k = c->cost.count;
        int32_t f = 0, x = 0, bytes = 0;
        const int32_t g = Hopt_AttrCost(t, &f, &x, &bytes);
        // The two kinds of operation in a chain's cost need the same registers, so they are added
        // here. For types other than FLOAT_4 and FLOAT_8 in the floating class they are weighted 6
        // and 2 below, the costs instruction() gives a complex product and sum.
        const int32_t n = k[0] + k[1];
        w[B::BS_SCALAR_FR] += k[3] * f, w[B::BS_SCALAR_GR] += k[3] * g, w[B::BS_SCALAR_X] += k[3] * x;
        w[B::BS_CONST_FR] += k[2] * f, w[B::BS_CONST_GR] += k[2] * g, w[B::BS_CONST_X] += k[2] * x;
        w[B::BS_OP_FR] += n * f, w[B::BS_OP_GR] += n * g, w[B::BS_OP_X] += n * x;
        if (t >= ATTR_SIGNED_INT_1 && t <= ATTR_POINTER)
            w[B::BS_IOP] += n;
        else if (t >= ATTR_SIGNED_FIXED_2 && t <= ATTR_SIGNED_ACCUM_8)
            w[B::BS_XOP] += n;
        else
            w[B::BS_FLOP] += t == ATTR_FLOAT_4 || t == ATTR_FLOAT_8 ? n : 6 * k[0] + 2 * k[1];
    }
    const int32_t limit = opt_hopt_unroll_amount_loop_needs_back_substitution;
    int32_t most = 1;
    // A body already held at 1 stays there, whatever its chains cost; the same goes for the
    // reasonable amount further down.
    if (w[B::MAX_AMOUNT] != 1) {
        const int32_t cf = w[B::CONST_FR] + std::min(w[B::BS_OP_FR] + w[B::OP_FR], (int32_t)opt_hopt_max_fregs_for_op);
        // Half of the scalars the chains add are charged to each copy, and the fraction is
        // dropped: 3 registers from the body and 3 added give 4, not 5.
        const int32_t pf = (int32_t)(w[B::ARRAY_USE_FR] + w[B::ARRAY_DEF_FR] + w[B::SCALAR_FR] + 0.5 * w[B::BS_SCALAR_FR]);
        // Here the bases are always shared among the copies, without asking for a constant step as
        // Hopt_RegisterBoundAmount does.
        const int32_t cg = w[B::CONST_GR] + w[B::ARRAY_BASE] +
                           std::min(w[B::BS_OP_GR] + w[B::OP_GR], (int32_t)opt_hopt_max_gregs_for_op);
        const int32_t pg = (int32_t)(w[B::ARRAY_USE_GR] + w[B::ARRAY_DEF_GR] + w[B::SCALAR_GR] + 0.5 * w[B::BS_SCALAR_GR]);
        const int32_t cx = w[B::CONST_X] + w[B::ARRAY_BASE] +
                           std::min(w[B::BS_OP_X] + w[B::OP_X], (int32_t)opt_hopt_max_xregs_for_op);
        const int32_t px = (int32_t)(w[B::ARRAY_USE_X] + w[B::ARRAY_DEF_X] + w[B::SCALAR_X] + 0.5 * w[B::BS_SCALAR_X]);
        int32_t x_amount = class_amount(cx, px, 6, limit);
        if (px > 0 && !opt_hopt_allow_dsp_unrolling)
            x_amount = 1;
        most = std::min({class_amount(cf, pf, available_fr(w[B::SINGLE] != 0), limit),
                         class_amount(cg, pg, available_gr(), limit), x_amount, w[B::MAX_AMOUNT]});
        // Chains that bring no scalars of their own may go up to the option's limit, the others to
        // half of it: with a limit of 8 that is 8 or 4.
        if (w[B::BS_SCALAR_FR] <= 0 && w[B::BS_SCALAR_GR] <= 0 && w[B::BS_SCALAR_X] <= 0)
            most = std::min(most, limit);
        else
            most = std::min(most, limit / 2);
    }
    int32_t reasonable = 1;
    if (w[B::REASONABLE_AMOUNT] != 1) {
        const int32_t added = w[B::BS_FLOP] + w[B::BS_IOP] + w[B::BS_XOP];
        // Integer stores and integer operations weigh double here, unlike in Hopt_BodySizeAmount.
        // The operations the chains add enter both the count and the size allowed.
        const int32_t n = w[B::FLD] + w[B::FST] + w[B::FLOP] + w[B::ILD] + 2 * w[B::IST] + 2 * w[B::IOP] + w[B::XLD] + added;
        const int32_t size = clamp_int(opt_hopt_unroll_loopbody_size * (double)opt_hopt_back_substitution_factor) + added;
        /* Told to ignore the operations, the substituted body is bounded by its
         * registers alone, as a body without operations would be. */
        if (opt_hopt_back_substitution_ignore_num_of_operations)
            reasonable = limit;
        else
            reasonable = n == 0 ? limit : n > size ? 1 : size / n;
    }
    w[B::BS_MAX_AMOUNT] = most;
    w[B::BS_REASONABLE_AMOUNT] = std::min(most, reasonable);
}

// Prints the counts behind the two amounts, with the blocks they were taken from. The blocks are
// picked by the same test as in the count, so the listing shows what was really walked.
void Hopt_DumpUnrollBodyInfo(FILE* f, Loop* loop, const UnrollBodyInfo& info)
{
    static int32_t nest_number = 0;
    const int32_t* w = info.w;
    Back_PrintSjis(f, "***** Loop Unrolling Information for Loop Nest %d *****\n", (int)++nest_number);
    const char* fn = BackMain_CurrentFunctionName();
    Back_PrintSjis(f, "%s() Scope %d\n", fn ? fn : "", current_scope ? (int)current_scope->ScopeNumber : 0);
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (counted_block(loop, b->block))
            Hopt_DumpBBlock(f, b->block);
    // A value above its limit is printed as the limit with the real value behind it: 12 against a
    // limit of 8 appears as 8(12). The totals use the limited value.
    auto capped = [&](int32_t v, int32_t cap) {
        if (v > cap)
            Back_PrintSjis(f, "%d(%d)", (int)cap, (int)v);
        else
            Back_PrintSjis(f, "%d", (int)v);
    };
    Back_PrintSjis(f, "レジスタ数\n");
    Back_PrintSjis(f, "FR: scalar %d, const %d, op ", w[B::SCALAR_FR], w[B::CONST_FR]);
    capped(w[B::OP_FR], opt_hopt_max_fregs_for_op);
    Back_PrintSjis(f, ", array use %d, array def %d, total %d\n", w[B::ARRAY_USE_FR], w[B::ARRAY_DEF_FR],
                 w[B::SCALAR_FR] + w[B::CONST_FR] + std::min(w[B::OP_FR], (int32_t)opt_hopt_max_fregs_for_op) +
                     w[B::ARRAY_USE_FR] + w[B::ARRAY_DEF_FR]);
    Back_PrintSjis(f, "GR: scalar %d, const %d, op ", w[B::SCALAR_GR], w[B::CONST_GR]);
    capped(w[B::OP_GR], opt_hopt_max_gregs_for_op);
    Back_PrintSjis(f, ", array use %d, array def %d, array base %d, total %d\n", w[B::ARRAY_USE_GR], w[B::ARRAY_DEF_GR],
                 w[B::ARRAY_BASE],
                 w[B::SCALAR_GR] + w[B::CONST_GR] + std::min(w[B::OP_GR], (int32_t)opt_hopt_max_gregs_for_op) +
                     w[B::ARRAY_USE_GR] + w[B::ARRAY_DEF_GR] + w[B::ARRAY_BASE]);
    Back_PrintSjis(f, "命令数\n");
    Back_PrintSjis(f, "FLD %d, FST %d, FLOP %d, ILD %d, IST %d, IOP %d, total %d\n", w[B::FLD], w[B::FST], w[B::FLOP],
                 w[B::ILD], w[B::IST], w[B::IOP],
                 w[B::FLD] + w[B::FST] + w[B::FLOP] + w[B::ILD] + w[B::IST] + w[B::IOP]);
    Back_PrintSjis(f, "Preload: %d\n", w[B::PRELOAD]);
    Back_PrintSjis(f, "Memroy Access: %dByte\n", w[B::BYTES]);
    if (w[B::FLOP] > 0)
        Back_PrintSjis(f, "\t%.1f Byte/flop\n", (double)w[B::BYTES] / w[B::FLOP]);
    Back_PrintSjis(f, "Single: %s, Fdiv: %s, Call: %s\n", w[B::SINGLE] ? "yes" : "no", w[B::DIVIDE] ? "yes" : "no",
                 w[B::CALL] ? "yes" : "no");
    Back_PrintSjis(f, "展開数 最大値: %d, 妥当値: %d\n", w[B::MAX_AMOUNT], w[B::REASONABLE_AMOUNT]);
    // Zero means the back substitution was not estimated for this loop, since the words are
    // cleared when the body is counted.
    if (w[B::BS_MAX_AMOUNT] != 0) {
        Back_PrintSjis(f, "同次後退代入の見積り\n");
        Back_PrintSjis(f, "scalar +FR %d, +GR %d, +X %d; const +FR %d, +GR %d, +X %d; op +FR %d, +GR %d, +X %d\n",
                     w[B::BS_SCALAR_FR], w[B::BS_SCALAR_GR], w[B::BS_SCALAR_X], w[B::BS_CONST_FR], w[B::BS_CONST_GR],
                     w[B::BS_CONST_X], w[B::BS_OP_FR], w[B::BS_OP_GR], w[B::BS_OP_X]);
        Back_PrintSjis(f, "FLOP +%d, IOP +%d, XOP +%d per copy\n", w[B::BS_FLOP], w[B::BS_IOP], w[B::BS_XOP]);
        Back_PrintSjis(f, "展開数 最大値: %d, 妥当値: %d\n", w[B::BS_MAX_AMOUNT], w[B::BS_REASONABLE_AMOUNT]);
    }
}

// Adjusts an amount to the loop's trip count, preferring one that leaves no remainder. n is the
// constant trip or negative when unknown; even asks for an even result where a divisor is used.
// The result can be 0 or 1, which callers read as no unrolling.
int32_t Hopt_FitAmountToTrip(int32_t a, int64_t n, bool even, bool outer)
{
    int64_t d = 0;
    if (n >= 0) {
        // At most half the trip, so the unrolled loop still goes round at least twice. A trip of
        // 12 turns 8 into 6, and 6 divides it exactly; a trip of 1 leaves 0 and therefore no
        // divisor.
        a = (int32_t)std::min<int64_t>(a, n / 2);
        d = a < 1 ? 0 : Hopt_LargestDivisorUpTo(n, a);
        if (even && (d & 1))
            d = 0;
    }
    int32_t r;
    // On this machine model outer loops keep the amount as it is, made even if that is asked.
    // Elsewhere the option rounds down to a power of two, so 6 becomes 4.
    if (MD_GetMachineModel() == 5 && outer)
        r = (even && (a & 1)) ? a - 1 : a;
    else if (opt_hopt_unroll_amount_with_remainder_is_power_of_2)
        r = a <= 1 ? 1 : Hopt_FloorPowerOf2(a);
    else
        r = a;
    // The exact divisor wins when it is at least as large, or when the other amount is less than
    // the factor times larger. For trip 12 and amount 8, 6 beats the rounded 4. For trip 100 and
    // amount 8 the divisor is 5, which wins over 8 only with a factor above 1.6. Without a usable
    // divisor d is 0 and r stands.
    if (d >= r || r < (double)opt_hopt_unroll_amount_divisor_factor * (double)d)
        return (int32_t)d;
    return r;
}

/* --- the decision ------------------------------------------------------------------ */

namespace {

// What is known and decided about one loop of the nest. Level 0 is the innermost loop and higher
// levels lie further out. The scores are summed in total, which orders the levels; unroll and
// resolve are not both set, and amount belongs to whichever is.
struct UnrollLevelInfo {
    Loop* loop;
    double total, resolution, loop_length, common_array, coalescing, accumulator, back_substitution;
    // The trip limited to the range of int, or 0 when it is unknown or the loop cannot be
    // unrolled. trip() gives -1 for an unknown trip instead, so the two are not interchangeable.
    int32_t constant_length;
    bool unroll, resolve, shuffle;
    int32_t amount;
    bool can_unroll;
    int32_t accumulator_mode;
    // The groups, like the chains below, belong to the level until decisions() passes them to a
    // decision or frees them. Any path that leaves earlier has to free them itself.
    AccumulatorGroup* groups;
    bool back_subst;
    BackSubstChain* chains;
};

// Holds one nest's decision from start to end. Levels are filled in by
// Hopt_DecideNestUnrollingByEffect; then either directives() settles them, or estimate(), sort()
// and choose() do, in that order. dump() reports the result and decisions() turns it into the list
// and gives up the level's groups and chains.
struct Decider {
    Loop* top;
    int32_t depth;
    std::vector<UnrollLevelInfo> levels;
    std::vector<int32_t> order;
    B body{};
    // X is the body's MAX_AMOUNT and Y its REASONABLE_AMOUNT. Both bound the product of the
    // amounts over all levels, since each copy of an outer level copies the innermost body as
    // well.
    int32_t X = 1, Y = 1;
    // Counted at the first call of nest_streams(); from then on it also includes the streams added
    // by levels already chosen.
    int32_t streams = -1;

    int64_t trip(int32_t i) const
    {
        const Loop* l = levels[(size_t)i].loop;
        return Hopt_IsLoopLengthConst(l) ? Hopt_GetConstLoopLength(l) : -1;
    }

    bool carry_out(int32_t i, int32_t kind, int64_t amount)
    {
        return Hopt_CanCarryOutDecision(levels[(size_t)i].loop, top, kind, amount, X);
    }

    // A directive for n copies on a loop that runs no more than n times resolves the loop instead:
    // with n 4, a trip of 3 is resolved into 3 copies and a trip of 10 is unrolled by 4. If
    // resolving is refused, unrolling by n is still tried. An unknown length, -1, goes straight to
    // unrolling.
    void set_level(int32_t i, int64_t n, int64_t length)
    {
        UnrollLevelInfo& L = levels[(size_t)i];
        if (length >= 0 && length <= n && carry_out(i, HOPT_RESOLVE, length)) {
            L.resolve = true;
            L.amount = (int32_t)length;
        } else if (carry_out(i, HOPT_UNROLL, n)) {
            L.unroll = true;
            L.amount = (int32_t)n;
        }
    }

    // Applies what the user asked for loop by loop. It returns true as soon as one request was
    // found, even one that could not be carried out or that asks for no unrolling, and the
    // estimate is then not made for any loop of the nest.
    bool directives()
    {
        bool seen = false;
        for (int32_t i = 0; i < depth; ++i) {
            UnrollLevelInfo& L = levels[(size_t)i];
            int32_t n = -1;
            // A shuffle request for a loop takes precedence over an ordinary unroll directive on
            // it. It marks the loop as shuffled even when the amount is 0 or 1 or the unrolling is
            // refused.
            if (opt_hopt_unroll_and_shuffle && L.can_unroll &&
                Hopt_LookupListOption(L.loop, opt_hopt_unroll_and_shuffle_loop, 0, &n) && n >= 0) {
                seen = true;
                if (n > 1 && carry_out(i, HOPT_UNROLL, n)) {
                    L.unroll = true;
                    L.amount = n;
                }
                L.shuffle = true;
                continue;
            }
            n = -1;
            if (!Hopt_GetUnrollDirective(L.loop, &n))
                continue;
            seen = true;
            if (n >= 2 && L.can_unroll)
                set_level(i, n, trip(i));
            else if (opt_hopt_loop_diag) {
                const int32_t line = Hopt_LoopSourceLine(L.loop);
                LoopMessageInfo info{};
                info.serial = L.loop->SerialNumber;
                info.statement_num = L.loop->StatementNum;
                info.statement_line = line;
                LogicalMsg_WriteLow(n == 0 ? 41 : 1000, line, &info, nullptr);
            }
        }
        // The general amount option counts only when no loop has a request of its own, and it
        // applies to the innermost loop alone. A value of 0 or 1 leaves the nest as it is but
        // still stops the estimate.
        if (!seen && opt_hopt_unroll_amount >= 0) {
            const int32_t n = opt_hopt_unroll_amount;
            seen = true;
            if (n > 1 && levels[0].can_unroll)
                set_level(0, n, trip(0));
        }
        return seen;
    }

    // Gives each level its scores. common holds the pairs of array elements that copies of a nest
    // level would share, indexed by nest level, where level i here is nest level depth - i. Scores
    // are relative weights, not times, and a level that cannot be unrolled gets none.
    void estimate(const std::vector<int64_t>& common)
    {
        const int32_t* w = body.w;
        const double L = w[B::FLD] + w[B::FST] + w[B::ILD] + w[B::IST];
        const double F = w[B::FLOP];
        const double T = L + F + w[B::IOP];
        // The ratio of memory accesses to floating operations, kept between two options: 6
        // accesses and 2 operations give 3. The more a body is dominated by memory, the more is
        // gained by sharing or pairing loads.
        double q = F == 0 ? (double)opt_hopt_unroll_effect_max_load_ratio : L / F;
        q = std::clamp(q, (double)opt_hopt_unroll_effect_min_load_ratio, (double)opt_hopt_unroll_effect_max_load_ratio);
        int64_t P = 1;
        for (int32_t i = 0; i < depth; ++i) {
            UnrollLevelInfo& l = levels[(size_t)i];
            const int64_t n = l.constant_length;
            if (!l.can_unroll || n <= 0)
                continue;
            // Resolutions are granted from the innermost level outwards while the product of the
            // trips stays within X. With X 8, trips of 3 and 2 both qualify (6); with 3 and 3 the
            // outer one does not (9).
            if (n <= opt_hopt_resolve_max_amount && n * P <= X) {
                l.resolution = i == 0 ? opt_hopt_resolve_high_effect : opt_hopt_resolve_low_effect;
                P *= n;
            }
        }
        const int64_t n0 = trip(0);
        // An innermost loop of unknown length, or a short one that will not be resolved, gains
        // little from its own unrolling, so the outer levels that can be unrolled are favoured
        // instead.
        if (levels[0].can_unroll &&
            (n0 < 0 || (n0 <= opt_hopt_unroll_short_loop_length && levels[0].resolution == 0)))
            for (int32_t i = 1; i < depth; ++i)
                if (levels[(size_t)i].can_unroll)
                    levels[(size_t)i].loop_length = opt_hopt_unroll_effect_loop_length;
        if (T > 0) {
            const double wt = q / T * opt_hopt_unroll_effect_common_array_factor;
            for (int32_t i = 0; i < depth; ++i) {
                UnrollLevelInfo& l = levels[(size_t)i];
                const int64_t c = common[(size_t)(depth - i)];
                if (!l.can_unroll || c == 0 || (i > 0 && !opt_hopt_outer_unrolling_for_common_array_element))
                    continue;
                // The fixed part of the score is doubled for an outer level, or made four times as
                // large on machine model 5 for a body that moves many bytes per floating
                // operation. The part that grows with the number of shared pairs is the same for
                // all levels.
                double b = opt_hopt_unroll_effect_common_array;
                if (i > 0)
                    b = (MD_GetMachineModel() == 5 && F > 0 && w[B::BYTES] / F >= opt_hopt_unroll_effect_byte_per_flop)
                            ? 4 * b
                            : 2 * b;
                l.common_array = (double)c * wt + b;
            }
        }
        if (opt_hopt_coalescing && T > 0) {
            const double wc = q / T * opt_hopt_unroll_effect_coalescing_factor;
            for (int32_t i = 0; i < depth; ++i) {
                UnrollLevelInfo& l = levels[(size_t)i];
                if (!l.can_unroll)
                    continue;
                const int64_t m = coalescing_members(depth - i);
                if (m > 0)
                    l.coalescing = (double)m * wc + opt_hopt_unroll_effect_coalescing;
            }
        }
        // Accumulators are looked for in the innermost loop, so only level 0 can earn this score.
        const int32_t mode = levels[0].accumulator_mode;
        if (levels[0].can_unroll && (mode == HOPT_ACC_EXPANSION || mode == HOPT_ACC_ADDITIVE))
            levels[0].accumulator = opt_hopt_unroll_effect_accumulator;
        // Must run after the body has been counted and before the totals, as it adds to a score of
        // every level.
        back_substitution();
        for (UnrollLevelInfo& l : levels)
            l.total = l.resolution + l.loop_length + l.common_array + l.coalescing + l.accumulator + l.back_substitution;
    }

    /* Some row of the set's access matrix moves with nest level k. */
    static bool moves_with(const UniformSet* s, int32_t k)
    {
        // Nest levels count from 1 at the top; a level the set's matrix does not cover moves
        // nothing.
        if (k < 1 || k > s->levels)
            return false;
        for (int32_t r = 1; r <= s->dimensions; ++r)
            if (Hopt_MatrixAt(s->matrix, r, k) != 0)
                return true;
        return false;
    }

    /* Double elements that level k walks one by one while the innermost
     * loop walks them too: neighbours the copies can load as one pair. */
    int64_t coalescing_members(int32_t k)
    {
        int64_t m = 0;
        for (const UniformSet* s = Hopt_GetUniformSets(top); s; s = s->next) {
            // Both conditions are needed: the level must step through neighbouring elements, and
            // the innermost loop must move through the set as well. An element that stands still
            // in the innermost loop is no candidate for a paired load.
            if (Hopt_SetStrideOfLevel(s, k) != 1 || !moves_with(s, depth))
                continue;
            for (const UniformSetMember* e = s->members; e; e = e->next)
                if (Hopt_NodeAttrCode(e->reference) == ATTR_FLOAT_8)
                    ++m;
        }
        return m;
    }

    /* Read streams the prefetcher follows: members whose innermost stride
     * is short and whose row (all but the last subscript) no earlier such
     * member of their set already reads.  level 0 counts the whole nest,
     * else only the sets that move with that nest level. */
    int32_t prefetch_streams(int32_t level) const
    {
        int32_t n = 0;
        for (const UniformSet* s = Hopt_GetUniformSets(top); s; s = s->next) {
            const int32_t stride = Hopt_SetStrideOfLevel(s, depth);
            if (stride < 1 || stride > opt_hopt_prefetch_max_stride || (level > 0 && !moves_with(s, level)))
                continue;
            std::vector<const UniformSetMember*> seen;
            for (const UniformSetMember* e = s->members; e; e = e->next) {
                if (!e->reference || !RP(e->reference) || RP_IsDef(RP(e->reference)))
                    continue;
                bool fresh = true;
                for (const UniformSetMember* o : seen) {
                    bool differs = false;
                    // The last subscript is left out, so elements of one row make one stream.
                    // Reading a[i][j], a[i][j+1] and a[i+1][j] gives 2 streams: the second read
                    // shares the first one's row and the third opens another.
                    for (int32_t r = 1; r < s->dimensions && !differs; ++r)
                        differs = Hopt_VectorAt(e->offset, r) != Hopt_VectorAt(o->offset, r);
                    fresh = fresh && differs;
                }
                seen.push_back(e);
                if (fresh)
                    ++n;
            }
        }
        return n;
    }

    // The streams one further copy of this level would add.
    int32_t level_streams(int32_t i) const { return prefetch_streams(depth - i); }

    int32_t nest_streams()
    {
        if (streams < 0)
            streams = prefetch_streams(0);
        return streams;
    }

    // Asks for a dependence that reaches another iteration. One whose upper distance is 0 stays
    // within an iteration and does not hinder interleaving.
    static bool carries(ILNode* r1, ILNode* r2, Loop* loop)
    {
        int32_t lo = 0, hi = 0;
        return Get_Array_Dependence_In_Loop(r1, r2, loop, &lo, &hi) != 0 && hi != 0;
    }

    /* A loop of one block whose copies may be interleaved freely: no array
     * carries a dependence and every other variable is private to an
     * iteration. */
    bool shuffle()
    {
        // Tries the interleaved unrolling for an innermost loop that the register bound would
        // leave alone. Level 0 is changed only after every condition has held, so a result of
        // false leaves it as it was.
        if (!opt_hopt_unroll_and_shuffle)
            return false;
        UnrollLevelInfo& l0 = levels[0];
        Loop* loop = l0.loop;
        int32_t blocks = 0;
        for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
            ++blocks;
        // Two blocks are the header and one body block. The loop also needs enough separate array
        // bases to make interleaving worthwhile, and neither a call nor a preload.
        if (blocks != 2 || body.w[B::ARRAY_BASE] < opt_hopt_unroll_and_shuffle_min_arrays || body.w[B::CALL] ||
            body.w[B::PRELOAD])
            return false;
        BBlock* b = Hopt_GetLoopBodyFirstBBlock(loop);
        if (!b || b == loop->LoopHeader || !b->Ext)
            return false;
        // The dependence tests below work on the subscript information, so it has to be there
        // first.
        Hopt_EnsureSubscriptInfo(loop);
        const Object* control = Hopt_GetLoopControlVar(loop);
        // Goes through each object referenced in the body block. The control variable is exempt,
        // although it is changed in every iteration, because the unrolling itself takes care of
        // its steps.
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            const Object* o = rb->Object;
            if (!o)
                continue;
            if (o->Kind == OBJ_ARRAY) {
                /* asked both ways, the distance being from the first to the
                 * second; without the analysis it comes back unbounded */
                for (ILNode* r1 = rb->FirstRefPoint; r1; r1 = RP(r1)->NextRef)
                    for (ILNode* r2 = RP(r1)->NextRef; r2; r2 = RP(r2)->NextRef)
                        if (carries(r1, r2, loop) || carries(r2, r1, loop))
                            return false;
            } else if (o != control && RB_Kind(rb) != USE_ONLY && !Hopt_IsPrivatizableInLoop(rb, loop)) {
                return false;
            }
        }
        const int32_t a = opt_hopt_unroll_and_shuffle_unroll_amount;
        // A known trip must allow at least two rounds of the unrolled loop: with an amount of 4 a
        // trip of 7 is refused and one of 8 is taken. An unknown trip passes.
        const int64_t n = trip(0);
        if ((n >= 0 && n < 2 * (int64_t)a) || !carry_out(0, HOPT_UNROLL, a))
            return false;
        l0.unroll = true;
        l0.amount = a;
        l0.shuffle = true;
        return true;
    }

    // Clears the flag together with freeing the chains, so that no later step takes the loop for
    // one with back substitution. It is also called when there are no chains.
    void drop_back_substitution()
    {
        levels[0].back_subst = false;
        Hopt_FreeBackSubstitution(&levels[0].chains);
    }

    /* Recurrences of the innermost loop that back substitution frees from
     * waiting on the previous copy: worth as much as the chains are long,
     * and an outer level whose copies the recurrence's element does not
     * share gains the same, one that shares it loses. */
    void back_substitution()
    {
        UnrollLevelInfo& l0 = levels[0];
        // Needs room for at least two copies and a loop without accumulator treatment; the two
        // techniques are not combined.
        if (!l0.can_unroll || X < 2 || l0.accumulator_mode != HOPT_ACC_NONE)
            return;
        l0.back_subst = Hopt_FindBackSubstitution(&l0.chains, l0.loop) != 0;
        if (!l0.back_subst)
            return;
        Hopt_SetBackSubstitutionAmounts(l0.chains, &body);
        // If the chains use up the registers so that fewer than two copies fit, the substitution
        // is given up before it can affect any score.
        if (body.w[B::BS_MAX_AMOUNT] < 2) {
            drop_back_substitution();
            return;
        }
        double E = 0;
        std::vector<int64_t> c((size_t)depth + 1, 0);
        for (const BackSubstChain* ch = l0.chains; ch; ch = ch->next) {
            // The target of the chain's last statement is the element that carries the recurrence.
            // This reads the last entry, so a chain must have at least one.
            const ILNode* last = ch->entries[ch->entry_count - 1].statement;
            const ILNode* target = IL_Op(last, 1);
            for (const UniformSet* set = Hopt_GetUniformSets(top); set; set = set->next) {
                const UniformSetMember* member = nullptr;
                // The set may refer to a node within the element rather than to the element
                // itself, so up to two parents are compared as well.
                for (const UniformSetMember* m = set->members; m && !member; m = m->next)
                    if (m->reference == target || IL_Parent(m->reference) == target ||
                        (IL_Parent(m->reference) && IL_Parent(IL_Parent(m->reference)) == target))
                        member = m;
                if (!member)
                    continue;
                for (const UniformSetMember* m = set->members; m; m = m->next)
                    if (m != member)
                        Hopt_CountCommonPair(set, member, m, top, depth, &c);
                // Grows with the length of the chain. With the option at 1, a chain of 2 entries
                // adds 4.2.
                E += opt_hopt_unroll_effect_back_substitute * ch->entry_count * 2.1;
            }
        }
        l0.back_substitution += opt_hopt_unroll_effect_back_substitute * E;
        for (int32_t i = 1; i < depth; ++i) {
            UnrollLevelInfo& l = levels[(size_t)i];
            if (!l.can_unroll)
                continue;
            // With the option at 1 and E at 4.2, an outer level whose copies share nothing with
            // the recurrence gains 4.2, and one that shares an element loses 2.1. The loss can
            // make a total negative, and choose() stops at such a level.
            l.back_substitution += c[(size_t)(depth - i)] == 0 ? E : -0.5 * opt_hopt_unroll_effect_back_substitute * E;
        }
    }

    // Puts the level numbers in order of falling total; the levels themselves stay in place, as
    // their index is their position in the nest. Equal totals are not exchanged with each other,
    // so when all are equal the innermost comes first.
    void sort()
    {
        order.resize((size_t)depth);
        for (int32_t i = 0; i < depth; ++i)
            order[(size_t)i] = i;
        for (int32_t p = 0; p < depth; ++p)
            for (int32_t q = p + 1; q < depth; ++q)
                if (levels[(size_t)order[(size_t)p]].total < levels[(size_t)order[(size_t)q]].total)
                    std::swap(order[(size_t)p], order[(size_t)q]);
    }

    // The smallest number of copies of level i at which some set of references conflicts in the
    // cache, or limit + 1 when none does up to there. A caller may therefore use one copy less
    // than the result: a conflict at 4 allows 3.
    int32_t conflict_free(int32_t i, int32_t limit)
    {
        int32_t least = limit + 1;
        for (const UniformSet* s = Hopt_GetUniformSets(top); s; s = s->next) {
            int32_t copies = 0;
            if (Hopt_UnrollConflictCopies(s, depth - i, limit + 1, &copies) == 1 && copies < least)
                least = copies;
        }
        return least;
    }

    // Chooses an amount from the reasons a level scored for. M is the hard limit and R the
    // reasonable one; the result is then fitted to the trip count.
    int32_t from_effects(int32_t M, int32_t R, int32_t i)
    {
        const UnrollLevelInfo& l = levels[(size_t)i];
        bool even = false;
        // When the hope of resolving was the level's whole score, unrolling it would gain nothing,
        // so the answer is 1 and the caller leaves it.
        if (l.resolution > 0 && l.resolution == l.total)
            return 1;
        // Pairs of neighbouring loads need an even number of copies, and at least two of them even
        // if the reasonable amount is 1.
        if (l.coalescing > 0) {
            even = true;
            R = std::max(R, 2);
        }
        int32_t a = std::min(R, M);
        if (l.common_array > 0) {
            a = M;
        } else if (l.accumulator > 0) {
            // A floating accumulator asks for at least 8 copies and another type for 2, as far as
            // M allows. The option for the type then caps the amount: with M 6 and R 4, a floating
            // sum gets 6 unless its option is lower.
            const bool floating = l.groups && l.groups->variable && Hopt_HasFloatType(l.groups->variable);
            a = std::min(std::max(a, floating ? 8 : 2), M);
            a = std::min(a, (int32_t)(floating ? opt_hopt_unroll_max_amount_for_float_accumulator
                                               : opt_hopt_unroll_max_amount_for_int_accumulator));
        }
        return Hopt_FitAmountToTrip(a, trip(i), even, i > 0);
    }

    // Finds the amount for the level at place pos, given that the levels before it already use P
    // copies. It returns false, leaving the loop alone, when no amount of 2 or more is possible.
    bool choose_amount(size_t pos, int64_t P, int32_t* out)
    {
        const int32_t i = order[pos];
        UnrollLevelInfo& l = levels[(size_t)i];
        if (!l.can_unroll)
            return false;
        if (opt_hopt_normal_unroll_set_loop_exit_value && l.accumulator_mode != HOPT_ACC_NONE &&
            !Hopt_CanKeepExitValue(l.loop, levels[0].loop))
            return false;
        // With back substitution the loop has its own pair of limits. They are not divided by P,
        // because choose() drops the substitution unless this level comes first, and P is then
        // still 1.
        if (i == 0 && l.back_subst) {
            *out = from_effects(body.w[B::BS_MAX_AMOUNT], body.w[B::BS_REASONABLE_AMOUNT], 0);
            return *out >= 2;
        }
        // What the levels chosen earlier leave over: with X 8 and P 2, four copies remain.
        int32_t M = (int32_t)(X / P), R = (int32_t)(Y / P);
        // Holds copies back for the next levels when they are nearly as valuable. With M 8, a
        // total of 10 against 8 and 6 for the next two and a ratio option of 0.5, M is halved to 4
        // and then to 2. A level worth less than the next, its coalescing left aside, gets 2 at
        // once.
        if (opt_hopt_multiple_loop_unrolling && M >= 4 && pos + 1 < order.size()) {
            const double t2 = levels[(size_t)order[pos + 1]].total;
            if (t2 > 0) {
                const double e = l.total - l.coalescing;
                if (e == 0 || e < t2)
                    M = 2;
                else if (t2 / e > opt_hopt_unroll_effect_ratio_of_loops || t2 >= opt_hopt_unroll_effect_standard_level) {
                    M /= 2;
                    if (M >= 4 && pos + 2 < order.size() &&
                        levels[(size_t)order[pos + 2]].total / e > opt_hopt_unroll_effect_ratio_of_loops)
                        M /= 2;
                }
            }
        }
        // Only outer levels are limited here, and R follows M down so that it does not exceed it.
        if (i > 0 && opt_hopt_unroll_estimate_cache_conflict) {
            M = std::min(M, conflict_free(i, M) - 1);
            R = std::min(R, M);
        }
        if (i > 0 && M < 2)
            return false;
        int32_t t = 0;
        if (i > 0 && opt_hopt_set_prefetch_info) {
            t = level_streams(i);
            if (t > 0) {
                // n copies add (n - 1) * t streams to those already there. With a maximum of 8, 4
                // streams in use and 2 per copy, 3 copies are allowed, which fills all 8. If no
                // room is left, M falls below 2 and the level is refused.
                M = std::min(M, (opt_hopt_unroll_max_prefetch_streams - nest_streams()) / t + 1);
                R = std::min(R, M);
            }
        }
        if (M < 2)
            return false;
        *out = from_effects(M, R, i);
        // Records the streams the new copies add, so the next level is measured against what
        // remains.
        if (t > 0)
            streams = nest_streams() + (*out - 1) * t;
        return *out >= 2;
    }

    /* Resolving outer level i by n copies the level's streams n - 1 times. */
    bool prefetch_fits(int32_t i, int64_t n)
    {
        const int64_t s = nest_streams() + (n - 1) * level_streams(i);
        if (s > opt_hopt_unroll_max_prefetch_streams)
            return false;
        streams = (int32_t)s;
        return true;
    }

    // Takes the levels from the best to the worst and resolves or unrolls them until the copies
    // are used up. P is the product of the amounts taken so far.
    void choose()
    {
        // Back substitution is worth its cost only if the innermost loop is the first to be
        // unrolled; otherwise the chains are freed and level 0 competes with its normal limits.
        if (!order.empty() && order[0] != 0 && levels[0].back_subst)
            drop_back_substitution();
        int64_t P = 1;
        for (size_t pos = 0; pos < order.size(); ++pos) {
            UnrollLevelInfo& l = levels[(size_t)order[pos]];
            const int32_t i = order[pos];
            // Stops once the reasonable number of copies is reached, unless the level scores at
            // least the standard level, and always at a negative total. Stopping for good is right
            // because the levels that follow score no higher.
            if (!((P < Y || l.total >= opt_hopt_unroll_effect_standard_level) && l.total >= 0))
                break;
            const int64_t n = l.constant_length;
            // prefetch_fits() stands last because it also records the added streams: a level
            // refused by one of the tests before it must not change the count.
            const bool resolve_ok = (!opt_hopt_normal_unroll_set_loop_exit_value ||
                                     Hopt_CanKeepExitValue(levels[0].loop, levels[0].loop)) &&
                                    l.resolution > 0 && n * P <= X &&
                                    (i == 0 || !opt_hopt_unroll_estimate_cache_conflict || n < conflict_free(i, (int32_t)n)) &&
                                    (i == 0 || !opt_hopt_set_prefetch_info || prefetch_fits(i, n));
            if (resolve_ok && carry_out(i, HOPT_RESOLVE, n)) {
                l.resolve = true;
                l.amount = (int32_t)n;
                if (n == 0)
                    break;
                P *= n;
                if (!opt_hopt_multiple_loop_unrolling)
                    break;
                continue;
            }
            int32_t a = 0;
            // A level that gets no amount, or whose unrolling is refused, is passed over, and the
            // next one is tried with the same P.
            if (choose_amount(pos, P, &a) && carry_out(i, HOPT_UNROLL, a)) {
                l.unroll = true;
                l.amount = a;
                P *= a;
                // Back substitution ties up the innermost loop's registers, so no outer level is
                // unrolled on top of it.
                if (!opt_hopt_multiple_loop_unrolling || (i == 0 && l.back_subst))
                    break;
            }
        }
    }

    // Builds the decision list from the outermost loop to the innermost and hands over what the
    // levels own. Groups and chains that no decision takes are freed here, so the Decider must not
    // be asked for decisions twice.
    UnrollDecision* decisions()
    {
        UnrollDecision* list = nullptr;
        bool groups_taken = false;
        for (int32_t i = depth - 1; i >= 0; --i) {
            UnrollLevelInfo& l = levels[(size_t)i];
            if (l.unroll || l.resolve) {
                int32_t mode = HOPT_ACC_NONE;
                void* groups = nullptr;
                if (i == 0) {
                    mode = l.accumulator_mode;
                    // A resolved loop keeps its accumulator treatment only for the additive form
                    // and with the option set; in the other cases the copies are simply laid out
                    // one after another.
                    if (l.resolve && !(mode == HOPT_ACC_ADDITIVE && opt_hopt_allow_accumulation_resolution))
                        mode = HOPT_ACC_NONE;
                    if (mode != HOPT_ACC_NONE) {
                        groups = l.groups;
                        groups_taken = true;
                    }
                }
                if (i == 0 && l.resolve)
                    drop_back_substitution();
                UnrollDecision* d = Hopt_AddUnrollDecision(l.loop, l.resolve ? HOPT_RESOLVE : HOPT_UNROLL,
                                                           l.resolve ? 0 : l.amount, 0, 0, mode, groups, &list);
                d->shuffle = l.shuffle ? 1 : 0;
                // The decision takes over the chains, and clearing the pointer leaves them with a
                // single owner.
                if (i == 0 && l.back_subst) {
                    d->back_substitution = l.chains;
                    l.chains = nullptr;
                }
            } else if (i == 0) {
                drop_back_substitution();
            }
            // Written for every level, chosen or not, so that a mark from an earlier decision does
            // not remain.
            if (ExtendedLoopHopt* e = Hopt_ExtendedLoop(l.loop))
                e->Nest.ShuffleUnrollApplied = l.shuffle ? 1 : 0;
        }
        if (!groups_taken)
            Hopt_FreeAccumulatorGroups(levels[0].groups);
        levels[0].groups = nullptr;
        return list;
    }

    // Puts together the part of the message that names the loop: shuffled, innermost or outer,
    // followed by the kind of accumulator. The accumulator is mentioned for level 0 only.
    static std::string prefix(const UnrollLevelInfo& l, int32_t i)
    {
        std::string t = l.shuffle ? "シャッフル型" : i == 0 ? "最内側" : "外側";
        const int32_t mode = i == 0 ? l.accumulator_mode : HOPT_ACC_NONE;
        return t + (mode == HOPT_ACC_EXPANSION ? "アキュムレータ変数" : mode == HOPT_ACC_ADDITIVE ? "足し込み型ループ" : "ループ");
    }

    static LowLevelLoopInfo* diagnosis_of(Loop* loop)
    {
        // Creates the loop's diagnosis record at first use. Its Transform part may still be null,
        // which the callers check.
        if (!loop->LowLevelLoopInfo_)
            loop->LowLevelLoopInfo_ = CflowNewLowLevelLoopInfo(CflowFuncMemSection);
        return loop->LowLevelLoopInfo_;
    }

    static const char* diag_text(const std::string& t)
    {
        // The record needs text that outlives the local string, so it is copied with its closing
        // zero, hence the size plus one.
        auto* copy = static_cast<char*>(DiagStrDup((int32_t)t.size() + 1));
        std::memcpy(copy, t.c_str(), t.size() + 1);
        return copy;
    }

    /* The loop-diagnosis file tells what became of each loop; a resolved
     * loop is gone, so its parent carries the note. */
    void write_diagnosis(const UnrollLevelInfo& l, int32_t i)
    {
        const std::string text = prefix(l, i);
        if (l.unroll) {
            auto* t = diagnosis_of(l.loop)->Transform;
            if (!t)
                return;
            t->UnrollDone |= 1;
            t->UnrollFactor = l.amount;
            t->UnrollText = diag_text(text);
            // Back substitution is noted for level 0 when it is unrolled and its chains are still
            // in use.
            if (i == 0 && l.back_subst)
                t->BackSubstitutionDone |= 1;
        } else if (l.loop->ParentLoop && l.loop->ParentLoop != CflowRootLoop()) {
            auto* t = diagnosis_of(l.loop->ParentLoop)->Transform;
            if (!t)
                return;
            t->ResolveDone |= 1;
            t->ResolveFactor = l.amount;
            t->ResolveText = diag_text(text);
        }
    }

    // Announces each loop that was unrolled or resolved, outermost first, through every channel
    // whose option is on. Loops left alone are not mentioned here.
    void report()
    {
        for (int32_t i = depth - 1; i >= 0; --i) {
            UnrollLevelInfo& l = levels[(size_t)i];
            if (!l.unroll && !l.resolve)
                continue;
            const std::string text = prefix(l, i) + (l.resolve ? "解消（" : "展開（") + std::to_string(l.amount) + "倍）" +
                                     (i == 0 && l.unroll && l.back_subst ? "と同次後退代入" : "");
            Hopt_ReportTransformation(text.c_str(), true, l.loop, nullptr);
            if (opt_back_logical_message)
                LogicalMsg_FormatLine(text.c_str(), nullptr, nullptr, nullptr, nullptr, "hopt", 1);
            write_diagnosis(l, i);
            const int32_t line = Hopt_LoopSourceLine(l.loop);
            if (opt_hopt_diag && line > 0) {
                if (l.resolve)
                    std::printf("loop is resolved, line = %d.\n", (int)line);
                else
                    std::printf("loop is unrolled %d times, line = %d.\n", (int)l.amount, (int)line);
            }
            if (opt_hopt_loop_diag && line > 0) {
                LoopMessageInfo info{};
                info.serial = l.loop->SerialNumber;
                info.statement_num = l.loop->StatementNum;
                info.statement_line = line;
                info.is_innermost = i == 0 ? 1 : 0;
                if (l.resolve)
                    LogicalMsg_WriteLow(31, line, &info, nullptr);
                else
                    LogicalMsg_WriteLow(32, line, &info, std::to_string(l.amount).c_str());
            }
        }
    }

    void dump()
    {
        // The report is part of every decision and comes before the option is tested; the tables
        // that follow are printed only on request.
        report();
        if (!opt_hopt_unroll_dump)
            return;
        FILE* f = Hopt_GetDumpFile(3);
        if (!f)
            return;
        // The options do not change from nest to nest, so they are printed once per run of the
        // program.
        static bool parameters_printed = false;
        if (!parameters_printed) {
            parameters_printed = true;
            Back_PrintSjis(f, "***** Unrolling Parameters *****\n");
            Back_PrintSjis(f, "unroll_max_amount = %d\n", (int)Hopt_UnrollMaxAmount());
            Back_PrintSjis(f, "unroll_loopbody_size = %d\n", (int)opt_hopt_unroll_loopbody_size);
            Back_PrintSjis(f, "max_fregs_for_op = %d\n", (int)opt_hopt_max_fregs_for_op);
            Back_PrintSjis(f, "max_gregs_for_op = %d\n", (int)opt_hopt_max_gregs_for_op);
            Back_PrintSjis(f, "unroll_effect_loop_length = %.2f\n", (double)opt_hopt_unroll_effect_loop_length);
            Back_PrintSjis(f, "unroll_effect_common_array = %.2f\n", (double)opt_hopt_unroll_effect_common_array);
            Back_PrintSjis(f, "unroll_effect_common_array_factor = %.2f\n", (double)opt_hopt_unroll_effect_common_array_factor);
            Back_PrintSjis(f, "unroll_effect_coalescing = %.2f\n", (double)opt_hopt_unroll_effect_coalescing);
            Back_PrintSjis(f, "unroll_effect_coalescing_factor = %.2f\n", (double)opt_hopt_unroll_effect_coalescing_factor);
            Back_PrintSjis(f, "unroll_effect_accumulator = %.2f\n", (double)opt_hopt_unroll_effect_accumulator);
            Back_PrintSjis(f, "resolve_high_effect = %.2f\n", (double)opt_hopt_resolve_high_effect);
            Back_PrintSjis(f, "resolve_low_effect = %.2f\n", (double)opt_hopt_resolve_low_effect);
            Back_PrintSjis(f, "unroll_effect_byte_per_flop = %.2f\n", (double)opt_hopt_unroll_effect_byte_per_flop);
            Back_PrintSjis(f, "unroll_max_prefetch_streams = %d\n", (int)opt_hopt_unroll_max_prefetch_streams);
            Back_PrintSjis(f, "unroll_factor_for_store_only = %.2f\n", (double)opt_hopt_unroll_factor_for_store_only);
            Back_PrintSjis(f, "unroll_effect_ratio_of_loops = %.2f\n", (double)opt_hopt_unroll_effect_ratio_of_loops);
            Back_PrintSjis(f, "unroll_effect_standard_level = %.2f\n", (double)opt_hopt_unroll_effect_standard_level);
            Back_PrintSjis(f, "unroll_effect_back_substitute = %.2f\n", (double)opt_hopt_unroll_effect_back_substitute);
        }
        Hopt_DumpUnrollBodyInfo(f, levels[0].loop, body);
        Back_PrintSjis(f, "Loop:\t\t\t");
        for (int32_t i = depth - 1; i >= 0; --i)
            Back_PrintSjis(f, "  No.%d\t", (int)levels[(size_t)i].loop->LoopNumber);
        Back_PrintSjis(f, "\nLength:\t\t\t");
        for (int32_t i = depth - 1; i >= 0; --i) {
            const int64_t n = trip(i);
            if (n >= 0)
                Back_PrintSjis(f, "\t%6d", (int)n);
            else
                Back_PrintSjis(f, "\t     -");
        }
        Back_PrintSjis(f, "\nConflict Free:\t\t");
        for (int32_t i = depth - 1; i >= 0; --i) {
            // The innermost level has no conflict figure, as the choice does not limit it by cache
            // conflicts; a dash also stands for no conflict up to the general maximum.
            const int32_t c = i > 0 ? conflict_free(i, Hopt_UnrollMaxAmount()) : 0;
            if (i == 0 || c > Hopt_UnrollMaxAmount())
                Back_PrintSjis(f, "\t     -");
            else
                Back_PrintSjis(f, "\t%6d", (int)c);
        }
        if (opt_hopt_set_prefetch_info && depth > 1) {
            Back_PrintSjis(f, "\nPrefetch Streams [%d]\t", (int)prefetch_streams(0));
            for (int32_t i = depth - 1; i >= 0; --i) {
                if (i == 0)
                    Back_PrintSjis(f, "\t     -");
                else
                    Back_PrintSjis(f, "\t%6d", (int)level_streams(i));
            }
        }
        // Prints one score for all levels, outermost first like the other rows. The score is
        // passed as a pointer to a member, so a new one needs a single further line below.
        auto row = [&](const char* name, double UnrollLevelInfo::*field) {
            Back_PrintSjis(f, "\n%s", name);
            for (int32_t i = depth - 1; i >= 0; --i)
                Back_PrintSjis(f, "\t%6.1f", levels[(size_t)i].*field);
        };
        row("Resolution:\t\t", &UnrollLevelInfo::resolution);
        row("Loop Length:\t\t", &UnrollLevelInfo::loop_length);
        row("Common Array:\t\t", &UnrollLevelInfo::common_array);
        row("Coalescing:\t\t", &UnrollLevelInfo::coalescing);
        row("Accumulator:\t\t", &UnrollLevelInfo::accumulator);
        row("Back Substitution:\t", &UnrollLevelInfo::back_substitution);
        row("Total:\t\t\t", &UnrollLevelInfo::total);
        Back_PrintSjis(f, "\n");
        for (int32_t i = depth - 1; i >= 0; --i) {
            const UnrollLevelInfo& l = levels[(size_t)i];
            Back_PrintSjis(f, "Loop: No.%d\t", (int)l.loop->LoopNumber);
            if (l.resolve)
                Back_PrintSjis(f, "解消（%d倍）\n", (int)l.amount);
            else if (l.unroll)
                Back_PrintSjis(f, "%s展開（%d倍）\n", prefix(l, i).c_str(), (int)l.amount);
            else
                Back_PrintSjis(f, "展開しない\n");
        }
        std::fflush(f);
    }
};

/* A multiply-accumulate of short or int factors into a four-byte integer,
 * which the target's MAC serves better left rolled. */
bool is_mac_loop(const UnrollLevelInfo& l)
{
    if (l.accumulator_mode != HOPT_ACC_EXPANSION && l.accumulator_mode != HOPT_ACC_ADDITIVE)
        return false;
    for (const AccumulatorGroup* g = l.groups; g; g = g->next) {
        const int32_t sc = g->variable ? Hopt_NodeAttrCode(g->variable) : -1;
        if (sc != ATTR_SIGNED_INT_4 && sc != ATTR_UNSIGNED_INT_4)
            continue;
        // Looks for s = s + x * y with the product as the second operand of the sum. Both factors
        // must have the same type, SIGNED_INT_2 or SIGNED_INT_4; one such statement in any group
        // is enough.
        for (const AccumulatorStmt* s = g->statements; s; s = s->next) {
            const ILNode* st = s->statement;
            const ILNode* add = st && IL_Kind(st) == IL_ASSIGN ? IL_Op(st, 2) : nullptr;
            const ILNode* mul = add && IL_Kind(add) == IL_ADD ? IL_Op(add, 2) : nullptr;
            if (!mul || IL_Kind(mul) != IL_MUL || !IL_Op(mul, 1) || !IL_Op(mul, 2))
                continue;
            const int32_t a = Hopt_NodeAttrCode(IL_Op(mul, 1)), b = Hopt_NodeAttrCode(IL_Op(mul, 2));
            if (a == b && (a == ATTR_SIGNED_INT_2 || a == ATTR_SIGNED_INT_4))
                return true;
        }
    }
    return false;
}

} // namespace

// Decides for a whole nest, from its top loop, which loops are unrolled or resolved and by how
// much, and returns the list of decisions for the caller to carry out. A null top, or a nest given
// up early, returns null.
UnrollDecision* Hopt_DecideNestUnrollingByEffect(Loop* top)
{
    if (!top)
        return nullptr;
    Decider d;
    d.top = top;
    d.depth = std::max(1, (int32_t)Hopt_GetNestDepth(top));
    d.levels.assign((size_t)d.depth, UnrollLevelInfo{});
    Loop* inner = Hopt_GetDeepestInnerLoop(top);
    Hopt_MakeUnrollBodyInfo(&d.body, inner);
    d.X = d.body.w[B::MAX_AMOUNT];
    d.Y = d.body.w[B::REASONABLE_AMOUNT];
    // Allocates groups for level 0 that have to reach decisions() or be freed on the way out.
    d.levels[0].accumulator_mode = Hopt_DecideAccumulatorMode(inner, &d.levels[0].groups);
    Loop* l = inner;
    // Fills the levels from the innermost loop outwards along the parents, so index 0 is the loop
    // whose body was just counted.
    for (int32_t i = 0; i < d.depth && l; ++i, l = l->ParentLoop) {
        UnrollLevelInfo& lv = d.levels[(size_t)i];
        lv.loop = l;
        lv.can_unroll = Hopt_IsUnrollApplicable(l, top) != 0;
        /* a trip no int holds is far beyond any resolution */
        lv.constant_length = lv.can_unroll && Hopt_IsLoopLengthConst(l)
                                 ? (int32_t)std::clamp<int64_t>(Hopt_GetConstLoopLength(l), 0, INT32_MAX)
                                 : 0;
    }
    // Done before the directives are read, and they respect can_unroll, so with this option even a
    // request by the user does not unroll such a loop.
    if (opt_hopt_not_unroll_mac_loop && is_mac_loop(d.levels[0]))
        d.levels[0].can_unroll = false;
    if (d.directives()) {
        // The amounts are already settled here. The call only looks for chains, so that an
        // innermost loop unrolled by request can still use back substitution.
        d.back_substitution();
    } else {
        // Shuffling is tried only where the register bound allows no second copy.
        if (d.X < 2 && d.shuffle()) {
            d.dump();
            return d.decisions();
        }
        // With no room for copies the estimate is skipped altogether and the groups are freed
        // here, as decisions() will not run. When a dump is wanted the estimate goes on, so that
        // the table of scores is printed.
        if (d.X < 2 && opt_hopt_no_resolution_when_max_amount_is_1 && !opt_hopt_unroll_dump) {
            Hopt_FreeAccumulatorGroups(d.levels[0].groups);
            return nullptr;
        }
        d.estimate(Hopt_CommonArrayCounts(Hopt_GetUniformSets(top), top));
        d.sort();
        d.choose();
    }
    // The report comes before decisions(), while the levels still hold their groups and chains.
    d.dump();
    return d.decisions();
}

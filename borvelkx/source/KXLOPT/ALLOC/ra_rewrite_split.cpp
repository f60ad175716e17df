/*
 * Splitting of double and accumulator memory accesses.  A double lives in a
 * double register after allocation, but the floating-point unit moves data to
 * and from memory 32 bits at a time, and an accumulator is loaded and stored in
 * two pieces.  Each such access becomes two half-size transfers in the
 * addressing forms the target has: a post-increment load or pre-decrement
 * store pair through the base register, the indexed form with the index in R0,
 * or the 12-bit displacement form of the KXM models.  Which half lies at the
 * lower address follows the target's byte order, except that a double from
 * the literal pool always has its more significant half first.
 */
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

#define RA_SPLIT_SOURCE "KXLOPT/ALLOC/alloc_main"

// Zero makes the next double load treat its data as a literal, with the RA_ID_EVEN half at the
// lower address on either byte order. splitDoubleLoad consumes the flag and puts it back to 1 on
// each exit, so a zero lasts for one load only.
int32_t RA_DoubleWordSwap = 1;

namespace {

[[noreturn]] void split_error(int line, const char* text) { LogicalError(RA_SPLIT_SOURCE, line, 1, text, nullptr); }

struct Half {
    int32_t no = -1, id = 0;
};
// Failing to find a register here is a fatal internal error, whereas is_reg just answers false for
// a null or non-register leaf. Use is_reg to probe and reg_of where a register is required.
Half reg_of(const ILNode* leaf)
{
    Half h;
    if (!leaf || !raRegOfAnyLeaf(leaf, &h.no, &h.id))
        split_error(__LINE__, "register number is strange");
    return h;
}
bool is_reg(const ILNode* leaf, int32_t no)
{
    int32_t n = -1, id = 0;
    return leaf && raRegOfAnyLeaf(leaf, &n, &id) && n == no;
}
// Only the register number is taken from the leaf, so a leaf that already names one half still
// serves to build the other half.
ILNode* half_leaf(const ILNode* whole, int32_t id) { return raRowRegLeaf(reg_of(whole).no, id); }
ILNode* r0(void) { return raRowRegLeaf(RA_NO_R0, RA_ID_WHOLE); }

bool big_endian(void) { return lilTargetIsBigEndian(); }

bool is_plain_immediate(const ILNode* o) { return raIsKind(o, IL_IMMEDIATE) && Lil_GetField(o, LF_KindOfImmediate) == 0; }
bool sp_offset(const ILNode* o) { return Lil_GetField(o, LF_ImmediateIsOffsetFromSP) != 0; }
// A zero marked as an SP offset does not count, because displacement_of still subtracts the SP
// change from it: raw 0 with a change of -8 is really 8. A set LF_NeedRevise field rules the zero
// out as well.
bool is_zero_offset(const ILNode* o)
{
    return is_plain_immediate(o) && Lil_ImmediateValue(o) == 0 && !sp_offset(o) && Lil_GetField(o, LF_NeedRevise) == 0;
}
// The effective displacement differs from the stored value only for SP offsets. A stored 140 with
// an SP change of 16 yields 124.
int64_t displacement_of(const ILNode* o)
{
    int64_t v = Lil_ImmediateValue(o);
    if (sp_offset(o))
        v -= raRewriteSpChange();
    return v;
}
// The test is made on the offset of the second half, 4 above the access, since both halves must be
// reachable. The limit 16380 is 4095 * 4, the largest 12-bit count of longwords: displacement
// 16376 passes with 16380, while 16380 fails with 16384.
bool disp12_usable(const ILNode* o)
{
    if (!MD_CpuIsKxm() || !opt_lopt_extend_displacement_to_12bit) return false;
    const int64_t v = displacement_of(o) + 4;
    return v >= 0 && v <= 16380 && v % 4 == 0;
}

void register_refs(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}

// Repeated calls with the same anchor leave the statements in call order, which the split
// sequences below rely on.
void before(ILNode* anchor, ILNode* stmt)
{
    BBlock_InsertStmt(anchor, stmt, IL_GetBBlockOfNode(anchor), 1);
    register_refs(stmt);
}
// The new statement is returned so that the next one can be chained behind it. Two insertions
// after the same anchor would come out in reverse order.
ILNode* after(ILNode* anchor, ILNode* stmt)
{
    BBlock_InsertStmt(anchor, stmt, IL_GetBBlockOfNode(anchor), 0);
    register_refs(stmt);
    return stmt;
}

// The order of the two members carries meaning: the double loads list the transfer and then the
// base step, the double stores list the base step and then the transfer.
ILNode* update_combine(ILNode* first, ILNode* second)
{
    ILNode* c = IL_NewNode(IL_COMBINE);
    Lil_SetField(c, LF_CombineType, 7);
    IL_ListAppend(c, first);
    IL_ListAppend(c, second);
    return c;
}

/* A 4-byte single-precision transfer made from a double access. */
ILNode* float_half_access(ILNode* access, bool sign_extend)
{
    // The node is changed in place, so callers pass a copy whenever the original access is still
    // needed. The sign-extension request has no effect on a store.
    raTypeOf(access, RA_TypeFloat);
    const bool load = IL_Kind(access) == IL_LOAD;
    Lil_SetField(access, load ? LF_LoadByteSize : LF_StoreByteSize, 4);
    if (load && sign_extend)
        Lil_SetField(access, LF_IsSignExtended, 1);
    return access;
}
// The third operand is copied because the caller passes the same ref for both halves, and each
// access needs a tree of its own. The base and offset are linked in as given, so the caller must
// supply fresh nodes.
ILNode* new_access(int32_t kind, ILNode* base, ILNode* offset, const ILNode* ref)
{
    ILNode* n = IL_NewNode(kind);
    raSetOp(n, 1, base);
    raSetOp(n, 2, offset);
    if (ref)
        raSetOp(n, 3, IL_CopyTree(ref));
    return float_half_access(n, true);
}
ILNode* raised_copy(const ILNode* o, int32_t by)
{
    ILNode* c = IL_CopyNode(o);
    Lil_SetImmediateValue(c, Lil_ImmediateValue(c) + by);
    return c;
}
void replace(ILNode* old_node, ILNode* replacement)
{
    IL_MoveOperandsAndReplace(old_node, replacement);
    register_refs(replacement);
}
void set_disp12(ILNode* access)
{
    Lil_SetField(access, IL_Kind(access) == IL_LOAD ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 1);
}

/* R0 = the offset: a copy of an index register, or the displacement as a
 * constant (an immediate when it fits the move, else a literal). */
} // namespace

// The choice between immediate and literal is made on the effective displacement v, but the node
// built carries the raw value together with its SP mark. With raw 200 and an SP change of 80, v is
// 120 and the short form is taken, though the constant still reads 200.
ILNode* raOffsetIntoR0(const ILNode* o)
{
    if (!raIsKind(o, IL_IMMEDIATE)) {
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        raTypeOf(copy, RA_TypeInt32);
        raSetOp(copy, 1, IL_CopyNode(o));
        return raAssign(r0(), copy);
    }
    const int64_t raw = Lil_ImmediateValue(o);
    const int64_t v = displacement_of(o);
    ILNode* c;
    if (v >= -128 && v <= 127) {
        c = IL_CopyNode(o);
    } else {
        // The raw value is passed as its low and high 32-bit words, and the SP mark is carried
        // over to the literal. Storing v here instead would apply the SP change to a constant
        // still marked as needing it.
        c = lilMakeLilConst((uint32_t)raw, (uint32_t)(raw >> 32), ATTR_SIGNED_INT_4);
        Lil_SetField(c, LF_LilConstIsOffsetFromSP, sp_offset(o) ? 1 : 0);
    }
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    raTypeOf(load, RA_TypeInt32);
    raSetOp(load, 1, c);
    return raAssign(r0(), load);
}

namespace {

ILNode* r0_plus(int32_t k)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    raTypeOf(add, RA_TypeInt32);
    raSetOp(add, 1, r0());
    raSetOp(add, 2, raImmediate(k));
    return raAssign(r0(), add);
}

/* The second transfer's offset P for an access at a non-zero offset; S itself
 * keeps or changes its offset as the form asks, and statements that belong
 * after S are placed there.  Returns the last statement placed after S. */
ILNode* second_offset(ILNode* s, ILNode* access, ILNode** p, bool* p_disp12)
{
    ILNode* o = IL_Op(access, 2);
    ILNode* last = s;
    *p_disp12 = false;
    const bool plain = is_plain_immediate(o);
    const int32_t revise = plain ? Lil_GetField(o, LF_NeedRevise) : 0;
    // An index register, or a constant that the 12-bit form cannot take, goes through R0 for both
    // halves. For offset 200, R0 is set to 200 before S, S transfers at base + R0, R0 becomes 204
    // after S, and the second transfer uses it again.
    if (!plain || (revise == 0 && !disp12_usable(o))) {
        before(s, raOffsetIntoR0(o));
        replace(o, r0());
        last = after(s, r0_plus(4));
        *p = r0();
    } else if (revise == 0) {
        // Both halves use the 12-bit form, so R0 is untouched and nothing has to be placed after
        // S. An offset of 40 gives 40 for S and 44 for the second transfer.
        set_disp12(access);
        *p = raised_copy(o, 4);
        *p_disp12 = true;
    } else if (disp12_usable(o)) {
        *p = raised_copy(o, 4);
    } else {
        // The offset has a revise mark and the second half is out of 12-bit reach. S keeps its own
        // offset operand, and only the second offset, 4 higher, is loaded into R0 once S is done.
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        raTypeOf(load, RA_TypeInt32);
        raSetOp(load, 1, raised_copy(o, 4));
        last = after(s, raAssign(r0(), load));
        *p = r0();
    }
    return last;
}

// The float kind alone is not enough, since a single-precision value has it too. The attribute
// code rebuilt from the type must be the 8-byte one.
bool is_double(const ILNode* n)
{
    if (!n || Lil_TypeKind(n) != ATTR_KIND_FLOAT)
        return false;
    const TypePair t = IL_GetNodeType(n);
    return Attr_ToAttrCode((int32_t)(t.TypeCode & 0x1F), t.Attribute) == ATTR_FLOAT_8;
}

/* The halves in memory order: at the address, then 4 bytes above it. */
void memory_order(bool literal_row, int32_t* first, int32_t* second)
{
    // RA_ID_EVEN is the more significant half. It comes first for a literal or a big-endian
    // target; otherwise RA_ID_ODD does.
    const bool even_first = literal_row || big_endian();
    *first = even_first ? RA_ID_EVEN : RA_ID_ODD;
    *second = even_first ? RA_ID_ODD : RA_ID_EVEN;
}

ILNode* base_update(const ILNode* base, int32_t k) { return raAddToBase(base, k); }

} // namespace

// R15 is copied to R0 and the post-increment is applied to the copy, so the stack pointer never
// moves between the two transfers. R0 ends at SP + 4 and its former value is lost. S itself is
// left in place for the caller to delete.
void splitDoubleLoadFromSP(ILNode* s, ILNode* load, ILNode* d)
{
    int32_t first, second;
    memory_order(RA_DoubleWordSwap == 0, &first, &second);
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    raTypeOf(copy, RA_TypeInt32);
    raSetOp(copy, 1, raRowRegLeaf(RA_NO_R15, RA_ID_WHOLE));
    before(s, raAssign(r0(), copy));
    ILNode* o = IL_Op(load, 2);
    ILNode* ref = IL_Op(load, 3);
    before(s, update_combine(raAssign(half_leaf(d, first), new_access(IL_LOAD, r0(), IL_CopyNode(o), ref)),
                             r0_plus(4)));
    before(s, raAssign(half_leaf(d, second), new_access(IL_LOAD, r0(), IL_CopyNode(o), ref)));
}

void splitDoubleLoad(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    ILNode* d = IL_Op(s, 1);
    ILNode* load = IL_Op(s, 2);
    ILNode* base = IL_Op(load, 1);
    ILNode* o = IL_Op(load, 2);
    const bool through_r0 = is_reg(base, RA_NO_R0);
    if (is_zero_offset(o)) {
        if (is_reg(base, RA_NO_R15)) {
            splitDoubleLoadFromSP(s, load, d);
        } else {
            // A pending literal mark is honoured only for an address held in R0; through another
            // base register the load is an ordinary one and follows the target's byte order.
            if (!through_r0)
                RA_DoubleWordSwap = 1;
            int32_t first, second;
            memory_order(RA_DoubleWordSwap == 0, &first, &second);
            // With the base at 1000, the first half is read at 1000, the base steps to 1004, and
            // the second half is read there. Both loads are copies, because the original tree goes
            // away with S.
            before(s, update_combine(raAssign(half_leaf(d, first), float_half_access(IL_CopyTree(load), true)),
                                     base_update(base, 4)));
            before(s, raAssign(half_leaf(d, second), float_half_access(IL_CopyTree(load), true)));
            // The base register may be used again later, so the step of 4 is undone. R0 is left 4
            // higher.
            if (!through_r0)
                before(s, base_update(base, -4));
        }
        BBlock_DeleteStmt(s, 1);
        raMarkBlockChanged(b);
        RA_DoubleWordSwap = 1;
        return;
    }
    if (!through_r0)
        RA_DoubleWordSwap = 1;
    int32_t first, second;
    memory_order(RA_DoubleWordSwap == 0, &first, &second);
    ILNode* ref = IL_Op(load, 3);
    ILNode* p = nullptr;
    bool p_disp12 = false;
    // This must run while the load still has its original offset, since it reads that operand and
    // may replace it by R0.
    ILNode* last = second_offset(s, load, &p, &p_disp12);
    // From here S is itself the load of the first half; only the second half needs a new
    // statement.
    replace(d, half_leaf(d, first));
    float_half_access(load, false);
    ILNode* second_load = new_access(IL_LOAD, IL_CopyNode(IL_Op(load, 1)), p, ref);
    if (p_disp12)
        set_disp12(second_load);
    // The destination is read again from S because d has been replaced by its first half.
    // Inserting after last keeps this load behind any update of R0 that its offset depends on.
    after(last, raAssign(half_leaf(IL_Op(s, 1), second), second_load));
    raMarkBlockChanged(b);
    RA_DoubleWordSwap = 1;
}

void splitDoubleStore(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    ILNode* store = IL_Op(s, 1);
    ILNode* x = IL_Op(s, 2);
    ILNode* base = IL_Op(store, 1);
    ILNode* o = IL_Op(store, 2);
    ILNode* ref = IL_Op(store, 3);
    int32_t first, second;
    // The literal mark plays no part in a store, so the order depends on the byte order alone.
    memory_order(false, &first, &second);
    if (is_zero_offset(o)) {
        const bool sp = is_reg(base, RA_NO_R15);
        if (sp) {
            ILNode* copy = IL_NewNode(IL_INT_COPY);
            raTypeOf(copy, RA_TypeInt32);
            raSetOp(copy, 1, raRowRegLeaf(RA_NO_R15, RA_ID_WHOLE));
            before(s, raAssign(r0(), copy));
        }
        // For a stack address the pre-decrements work on R0, leaving R15 unchanged; otherwise they
        // work on the base register itself.
        ILNode* a = sp ? r0() : base;
        // The halves are written from the top down. A base of 1000 goes to 1008, drops to 1004 for
        // the second half and to 1000 for the first, so it ends at its starting value and needs no
        // restoring step.
        before(s, base_update(a, 8));
        auto half_store = [&](int32_t id) {
            ILNode* st = sp ? new_access(IL_STORE, r0(), IL_CopyNode(o), ref) : float_half_access(IL_CopyTree(store), false);
            return update_combine(base_update(a, -4), raAssign(st, half_leaf(x, id)));
        };
        before(s, half_store(second));
        before(s, half_store(first));
        BBlock_DeleteStmt(s, 1);
        raMarkBlockChanged(b);
        return;
    }
    ILNode* p = nullptr;
    bool p_disp12 = false;
    ILNode* last = second_offset(s, store, &p, &p_disp12);
    ILNode* second_store = new_access(IL_STORE, IL_CopyNode(IL_Op(store, 1)), p, ref);
    if (p_disp12)
        set_disp12(second_store);
    // The second half must be taken from x before the replace below turns that operand into the
    // first half.
    after(last, raAssign(second_store, half_leaf(x, second)));
    replace(x, half_leaf(x, first));
    float_half_access(store, false);
    raMarkBlockChanged(b);
}

// Handles a double access already joined with its base update. For a load the transfer is the
// first member and the update the second; for a store it is the other way round. A statement with
// fewer than two members, or whose access is not a double, is left unchanged.
void splitDoubleUpdateCombine(ILNode* s, int32_t which)
{
    ILNode* m1 = IL_ListFirst(s);
    ILNode* m2 = m1 ? IL_NextElement(m1) : nullptr;
    if (!m1 || !m2)
        return;
    BBlock* b = IL_GetBBlockOfNode(s);
    if (which == RA_SPLIT_LOAD) {
        ILNode* load = IL_Op(m1, 2);
        if (!raIsKind(load, IL_LOAD) || !is_double(load))
            return;
        const ILNode* d = IL_Op(m1, 1);
        const ILNode* base = IL_Op(m2, 1);
        // Loads climb through memory: from base 1000 the halves are read at 1000 and 1004, and the
        // base ends at 1008. The two steps of 4 take the place of the whole update, so nothing is
        // restored.
        const int32_t order[2] = {big_endian() ? RA_ID_EVEN : RA_ID_ODD, big_endian() ? RA_ID_ODD : RA_ID_EVEN};
        for (int32_t id : order)
            before(s, update_combine(raAssign(half_leaf(d, id), float_half_access(IL_CopyTree(load), true)),
                                     base_update(base, 4)));
    } else {
        ILNode* store = IL_Op(m2, 1);
        if (!raIsKind(store, IL_STORE) || !is_double(store))
            return;
        const ILNode* x = IL_Op(m2, 2);
        const ILNode* base = IL_Op(m1, 1);
        // Stores descend, so the half for the higher address comes first: from base 1008 the
        // writes go to 1004 and then 1000, where the base stays.
        const int32_t order[2] = {big_endian() ? RA_ID_ODD : RA_ID_EVEN, big_endian() ? RA_ID_EVEN : RA_ID_ODD};
        for (int32_t id : order)
            before(s, update_combine(base_update(base, -4),
                                     raAssign(float_half_access(IL_CopyTree(store), false), half_leaf(x, id))));
    }
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

namespace {

/* The piece size and type of an accumulator access. */
void accum_pieces(const ILNode* access, int32_t* piece, const TypePair** type, bool load)
{
    // An 8-byte accumulator moves as two 4-byte pieces and a 4-byte one as two 2-byte pieces.
    // Another size ends in the fatal error, so the outputs are set whenever this returns.
    const int32_t size = Attr_ByteSize(IL_GetNodeType(access));
    if (size == 8) {
        *piece = 4;
        *type = &RA_TypeAccum64;
    } else if (size == 4) {
        *piece = 2;
        *type = &RA_TypeAccum32;
    } else {
        split_error(__LINE__, load ? "the size of an accumulator-type load is wrong"
                                   : "the size of an accumulator-type store is wrong");
    }
}

ILNode* piece_access(const ILNode* access, int32_t piece, const TypePair& type)
{
    // The copy keeps the offset of the original access; the callers reach the other piece by
    // moving the base register.
    ILNode* c = IL_CopyTree(access);
    raTypeOf(c, type);
    const bool load = IL_Kind(c) == IL_LOAD;
    Lil_SetField(c, load ? LF_LoadByteSize : LF_StoreByteSize, piece);
    if (load)
        Lil_SetField(c, LF_IsSignExtended, 1);
    return c;
}

} // namespace

void splitAccumLoad(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    ILNode* d = IL_Op(s, 1);
    ILNode* load = IL_Op(s, 2);
    const ILNode* base = IL_Op(load, 1);
    int32_t p = 0;
    const TypePair* t = nullptr;
    accum_pieces(load, &p, &t, true);
    ILNode* l1 = raAssign(half_leaf(d, RA_ID_DSP_ACCUM), piece_access(load, p, *t));
    ILNode* l2 = raAssign(half_leaf(d, RA_ID_DSP_CLASS0), piece_access(load, p, *t));
    // The RA_ID_DSP_ACCUM piece is loaded first in both byte orders. With base 1000 and pieces of
    // 4, little endian reads it at 1000 and the other at 1004, then steps back. Big endian first
    // raises the base to 1004, reads it there, and drops to 1000 for the other. Either way the
    // base ends where it began.
    if (!big_endian()) {
        before(s, update_combine(l1, base_update(base, p)));
        before(s, l2);
        before(s, base_update(base, -p));
    } else {
        before(s, base_update(base, p));
        before(s, l1);
        before(s, update_combine(base_update(base, -p), l2));
    }
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

void splitAccumStore(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    ILNode* store = IL_Op(s, 1);
    const ILNode* x = IL_Op(s, 2);
    const ILNode* base = IL_Op(store, 1);
    int32_t p = 0;
    const TypePair* t = nullptr;
    accum_pieces(store, &p, &t, false);
    // The placement must mirror splitAccumLoad: RA_ID_DSP_CLASS0 lies at the lower address on a
    // big-endian target and RA_ID_DSP_ACCUM on a little-endian one. Unlike the loads, the stores
    // always go upward, and the last step restores the base.
    const int32_t first = big_endian() ? RA_ID_DSP_CLASS0 : RA_ID_DSP_ACCUM;
    const int32_t second = big_endian() ? RA_ID_DSP_ACCUM : RA_ID_DSP_CLASS0;
    before(s, update_combine(raAssign(piece_access(store, p, *t), half_leaf(x, first)), base_update(base, p)));
    before(s, raAssign(piece_access(store, p, *t), half_leaf(x, second)));
    before(s, base_update(base, -p));
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

/* Without optimization the accumulators handed over in frame slots are
 * written and read in their two pieces, as after global allocation, once
 * the block-local allocation has given them their registers. */
void splitAccumAccessesOfFunction(void)
{
    // A temporary node is given the attribute just to read back the matching type pair, then
    // freed.
    auto typed = [](int32_t attr) {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    };
    // Both types must be set before the splitting starts, as accum_pieces hands out pointers to
    // them for the new accesses.
    RA_TypeAccum32 = typed(ATTR_SIGNED_ACCUM_4);
    RA_TypeAccum64 = typed(ATTR_SIGNED_ACCUM_8);
    auto accum = [](const ILNode* n) {
        return n && (lilGetNodeAttr(n) == ATTR_SIGNED_ACCUM_4 || lilGetNodeAttr(n) == ATTR_SIGNED_ACCUM_8);
    };
    // The statements are collected first and split afterwards, because a split deletes its
    // statement and inserts others, which would upset the walk over the list. Without a current
    // function the walk finds nothing.
    std::vector<ILNode*> loads, stores;
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            const ILNode* d = IL_Op(s, 1);
            const ILNode* v = IL_Op(s, 2);
            // The value side is tested first, so a statement goes into one list at most and is
            // split once.
            if (v && IL_Kind(v) == IL_LOAD && accum(v))
                loads.push_back(s);
            else if (d && IL_Kind(d) == IL_STORE && accum(d))
                stores.push_back(s);
        }
    for (ILNode* s : loads)
        splitAccumLoad(s);
    for (ILNode* s : stores)
        splitAccumStore(s);
}

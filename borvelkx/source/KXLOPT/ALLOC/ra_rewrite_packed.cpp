/*
 * Double accesses to members of structures packed to bytes.  Such a double
 * may lie at any address, and the floating-point unit moves data to and from
 * memory aligned only, so the split into single halves cannot carry it.
 * Inline, the double goes byte by byte between memory and a general register,
 * and between that register and each floating-point half through FPUL; a
 * constant is stored byte by byte from literal bytes without touching a
 * floating-point register.  When the unit asks for unaligned accesses at run
 * time, the halves are only pushed onto or popped from the stack: the code
 * around the access that moves them between the stack and the object is the
 * LIL generator's.
 *
 * Work registers: R0 (always free after allocation), R3 for the bytes of a
 * word, R1 for the byte being merged into it in a load through R0.
 */
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLilGen/lil_gen.h"
#include "MD/register_table.h"

#define RA_PACKED_SOURCE "KXLOPT/ALLOC/alloc_main"

namespace {

[[noreturn]] void packed_error(int line, const char* text) { LogicalError(RA_PACKED_SOURCE, line, 1, text, nullptr); }

bool little_endian(void) { return !lilTargetIsBigEndian(); }

ILNode* gr(int32_t no) { return raRowRegLeaf(no, RA_ID_WHOLE); }
ILNode* fpul(void) { return gr(RA_NO_FPUL); }

int32_t reg_no_of(const ILNode* leaf)
{
    int32_t n = -1, id = 0;
    if (!leaf || !raRegOfAnyLeaf(leaf, &n, &id))
        packed_error(__LINE__, "register number is strange");
    return n;
}
ILNode* half(const ILNode* whole, int32_t id) { return raRowRegLeaf(reg_no_of(whole), id); }

bool is_plain_immediate(const ILNode* o) { return raIsKind(o, IL_IMMEDIATE) && Lil_GetField(o, LF_KindOfImmediate) == 0; }
bool sp_offset(const ILNode* o) { return Lil_GetField(o, LF_ImmediateIsOffsetFromSP) != 0; }
int64_t frame_size(void) { return current_function ? current_function->AutoAreaSize : 0; }

void register_refs(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}
void before(ILNode* s, ILNode* stmt)
{
    BBlock_InsertStmt(s, stmt, IL_GetBBlockOfNode(s), 1);
    register_refs(stmt);
}

ILNode* add_imm(int32_t reg, int32_t k) { return raAssign(gr(reg), raTypedOp(IL_INT_ADD, RA_TypeInt32, gr(reg), raImmediate(k))); }
ILNode* special_copy(ILNode* to, ILNode* from) { return raAssign(to, raTypedOp(IL_SPECIAL_COPY, RA_TypeInt32, from)); }
ILNode* shift(int32_t kind, int32_t reg, bool logical)
{
    ILNode* sh = raTypedOp(kind, RA_TypeInt32, gr(reg), raImmediate(8));
    if (logical)
        Lil_SetField(sh, LF_RightShiftIsLogical, 1);
    return raAssign(gr(reg), sh);
}
ILNode* load_constant(int32_t reg, ILNode* c) { return raAssign(gr(reg), raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, c)); }

/* A byte access on copies of the base and the memory reference. */
ILNode* byte_access(int32_t kind, const ILNode* base, ILNode* offset, const ILNode* ref)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, (1u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    raSetOp(n, 1, IL_CopyNode(base));
    raSetOp(n, 2, offset);
    if (ref)
        raSetOp(n, 3, IL_CopyTree(ref));
    Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 1);
    if (kind == IL_LOAD)
        Lil_SetField(n, LF_IsSignExtended, 1);
    return n;
}

/* How the bytes of one packed double are addressed: the next byte's offset
 * is either R0, stepped after each access, or an immediate displacement. */
struct ByteWalk {
    const ILNode* base = nullptr;
    const ILNode* ref = nullptr;
    bool through_r0 = false;
    bool sp_relative = false;
    int64_t at = 0; /* the displacement of the next byte when not through R0 */
    int32_t step = 1;

    ILNode* offset(void) const
    {
        if (through_r0)
            return gr(RA_NO_R0);
        ILNode* o = raImmediate(at);
        Lil_SetField(o, LF_ImmediateIsOffsetFromSP, sp_relative ? 1 : 0);
        return o;
    }
    /* after a byte access: the next byte's offset */
    void advance(ILNode* s, bool last)
    {
        if (through_r0 && !last)
            before(s, add_imm(RA_NO_R0, step));
        at += step;
    }
};

/* The set-up common to the byte store and the byte load of S's access. */
ByteWalk set_up(ILNode* s, ILNode* access, bool store)
{
    ByteWalk w;
    w.base = IL_Op(access, 1);
    w.ref = IL_Op(access, 3);
    ILNode* o = IL_Op(access, 2);
    const bool indexed = !is_plain_immediate(o);
    int64_t start = 0;
    int32_t revise = 0;
    if (indexed) {
        if (!raIsKind(o, IL_REG) && !raIsKind(o, IL_OPT_REG))
            packed_error(__LINE__, "a node other than REG or OPT_REG came as the offset of a packed double access");
        if (reg_no_of(o) != RA_NO_R0)
            before(s, raAssign(gr(RA_NO_R0), raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyNode(o))));
    } else {
        start = Lil_ImmediateValue(o);
        revise = Lil_GetField(o, LF_NeedRevise);
        w.sp_relative = sp_offset(o);
    }
    const int64_t v = start;
    /* a store leaves the least significant byte first, a load takes the most
     * significant one first */
    const bool up = store == little_endian();
    w.step = up ? 1 : -1;
    if (!up)
        start += 7;
    bool needs_r0 = false;
    if (!indexed) {
        int64_t highest = up ? start + 7 : start;
        if (reg_no_of(w.base) == RA_NO_R15 && w.sp_relative)
            highest += frame_size();
        needs_r0 = highest < -16 || highest > 15 || v < 0 || revise != 0;
    }
    if (indexed && !up)
        before(s, add_imm(RA_NO_R0, 7));
    if (needs_r0) {
        ILNode* c = lilMakeLilConst((uint32_t)start, (uint32_t)((uint64_t)start >> 32), ATTR_SIGNED_INT_4);
        Lil_SetField(c, LF_LilConstIsOffsetFromSP, w.sp_relative ? 1 : 0);
        const int32_t k = revise ? RA_NO_R3 : RA_NO_R0;
        before(s, load_constant(k, c));
        if (revise) {
            ILNode* zero = raImmediate(0);
            Lil_SetField(zero, LF_NeedRevise, revise);
            before(s, raAssign(gr(RA_NO_R3), raTypedOp(IL_INT_ADD, RA_TypeInt32, gr(RA_NO_R3), zero)));
            before(s, raAssign(gr(RA_NO_R0), raTypedOp(IL_INT_COPY, RA_TypeInt32, gr(RA_NO_R3))));
        }
    }
    w.through_r0 = indexed || needs_r0;
    w.at = start;
    return w;
}

void finish(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

bool is_double_reg(int32_t no) { return no >= RA_NO_DR0 && no <= RA_NO_DR14; }

} // namespace

int32_t isPack1Access(const ILNode* ref, int32_t is_store)
{
    if (!ref)
        return 0;
    const Object* o = Get_Object_Of_Node(ref);
    if (!o || !o->Symbol)
        return 0;
    if (Sym_PackValue(o->Symbol) != 1)
        return 0;
    const int32_t kind = RP_Kind(RP(ref));
    if (kind == (is_store ? REF_DEFINE : REF_USE))
        return 1;
    packed_error(__LINE__, "the pack 1 setting was overlooked: a packed reference of another kind");
}

void storePackedDouble(ILNode* s)
{
    ILNode* store = IL_Op(s, 1);
    ILNode* x = IL_Op(s, 2);
    ByteWalk w = set_up(s, store, true);
    const int32_t data = w.through_r0 ? RA_NO_R3 : RA_NO_R0;
    for (int32_t h : {RA_ID_ODD, RA_ID_EVEN}) {
        before(s, special_copy(fpul(), half(x, h)));
        before(s, special_copy(gr(data), fpul()));
        for (int32_t i = 0; i < 4; ++i) {
            const bool last = h == RA_ID_EVEN && i == 3;
            before(s, raAssign(byte_access(IL_STORE, w.base, w.offset(), w.ref), gr(data)));
            if (!last)
                before(s, shift(IL_RIGHT_SHIFT, data, true));
            w.advance(s, last);
        }
    }
    finish(s);
}

void loadPackedDouble(ILNode* s)
{
    ILNode* d = IL_Op(s, 1);
    ILNode* load = IL_Op(s, 2);
    ByteWalk w = set_up(s, load, false);
    const int32_t word = w.through_r0 ? RA_NO_R3 : RA_NO_R0;
    const int32_t byte = w.through_r0 ? RA_NO_R1 : RA_NO_R0;
    for (int32_t h : {RA_ID_EVEN, RA_ID_ODD}) {
        before(s, raAssign(gr(word), byte_access(IL_LOAD, w.base, w.offset(), w.ref)));
        before(s, shift(IL_LEFT_SHIFT, word, false));
        if (w.through_r0)
            w.advance(s, false);
        else {
            before(s, raAssign(gr(RA_NO_R3), raTypedOp(IL_INT_COPY, RA_TypeInt32, gr(RA_NO_R0))));
            w.advance(s, false);
        }
        for (int32_t i = 0; i < 3; ++i) {
            const bool last = h == RA_ID_ODD && i == 2;
            before(s, raAssign(gr(byte), byte_access(IL_LOAD, w.base, w.offset(), w.ref)));
            ILNode* zx = makeZeroExtend(8, 4);
            raSetOp(zx, 1, gr(byte));
            before(s, raAssign(gr(byte), zx));
            before(s, raAssign(gr(RA_NO_R3), raTypedOp(IL_OR, RA_TypeInt32, gr(RA_NO_R3), gr(byte))));
            if (i < 2)
                before(s, shift(IL_LEFT_SHIFT, RA_NO_R3, false));
            w.advance(s, last);
        }
        before(s, special_copy(fpul(), gr(RA_NO_R3)));
        before(s, special_copy(half(d, h), fpul()));
    }
    finish(s);
}

void storePackedDoubleConst(ILNode* s, ILNode* c)
{
    double f = 0;
    bool single = false;
    if (!raIsKind(c, IL_LIL_CONST) || !lilGetFloatConstValue(c, &f, &single))
        packed_error(__LINE__, "not a floating-point constant");
    uint64_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    uint32_t low = (uint32_t)bits, high = (uint32_t)(bits >> 32);

    ILNode* store = IL_Op(s, 1);
    ILNode* b = IL_Op(store, 1);
    ILNode* o = IL_Op(store, 2);
    ILNode* ref = IL_Op(store, 3);
    if (is_plain_immediate(o)) {
        const int64_t v = Lil_ImmediateValue(o);
        const int32_t revise = Lil_GetField(o, LF_NeedRevise);
        const int64_t reach = v + (sp_offset(o) ? frame_size() : 0);
        ILNode* k;
        if (reach >= -128 && reach <= 127 && revise == 0) {
            k = IL_CopyNode(o);
        } else {
            k = lilMakeLilConst((uint32_t)v, (uint32_t)((uint64_t)v >> 32), ATTR_SIGNED_INT_4);
            Lil_SetField(k, LF_LilConstIsOffsetFromSP, sp_offset(o) ? 1 : 0);
        }
        before(s, load_constant(RA_NO_R3, k));
        if (revise) {
            ILNode* zero = raImmediate(0);
            Lil_SetField(zero, LF_NeedRevise, revise);
            before(s, raAssign(gr(RA_NO_R3), raTypedOp(IL_INT_ADD, RA_TypeInt32, gr(RA_NO_R3), zero)));
        }
    } else if (raIsKind(o, IL_OPT_REG) || raIsKind(o, IL_REG)) {
        /* an allocated index register is a REG leaf as well as an OPT_REG one */
        int32_t n = -1, id = 0;
        raRegOfAnyLeaf(o, &n, &id);
        before(s, raRegCopyStmt(n, id, RA_NO_R3, RA_ID_WHOLE, nullptr, nullptr));
    } else {
        packed_error(__LINE__, "the STORE's second operand is wrong");
    }
    before(s, raAssign(gr(RA_NO_R3), raTypedOp(IL_INT_ADD, RA_TypeInt32, gr(RA_NO_R3), IL_CopyNode(b))));
    for (int32_t i = 0; i < 8; ++i) {
        uint32_t& w = i < 4 ? low : high;
        before(s, load_constant(RA_NO_R0, lilMakeLilConst(w & 0xFFu, 0, ATTR_SIGNED_INT_4)));
        const int32_t p = little_endian() ? i : 7 - i;
        before(s, raAssign(byte_access(IL_STORE, gr(RA_NO_R3), raImmediate(p), ref), gr(RA_NO_R0)));
        w >>= 8;
    }
    finish(s);
}

/* The 4-byte stack slot a push or pop moves; only while the references of the
 * scope are tracked is there a data flow to tell. */
static ILNode* stack_slot_ref(int32_t use, int32_t offset, TypePair t)
{
    return Analyze_RefPointsActive ? Make_Ref_Node_Of_Stack_Object(use, 0, offset, t) : nullptr;
}

ILNode* makeStackPushPop(int32_t reg_no, int32_t identifier, int32_t is_pop)
{
    const TypePair t = is_double_reg(reg_no) ? RA_TypeFloat : RA_TypeInt32;
    auto value = [&] { return raRowRegLeaf(reg_no, identifier); };
    ILNode* c = IL_NewNode(IL_COMBINE);
    Lil_SetField(c, LF_CombineType, 7);
    if (is_pop) {
        ILNode* load = IL_NewNode(IL_LOAD);
        raTypeOf(load, t);
        raSetOp(load, 1, gr(RA_NO_R15));
        raSetOp(load, 2, raImmediate(0));
        if (ILNode* r = stack_slot_ref(1, 4, t))
            raSetOp(load, 3, r);
        Lil_SetField(load, LF_LoadByteSize, 4);
        Lil_SetField(load, LF_IsSignExtended, 1);
        IL_ListAppend(c, raAssign(value(), load));
        ILNode* up = add_imm(RA_NO_R15, 4);
        if (reg_no != RA_NO_R15)
            IL_SetWord32(IL_Op(up, 2), LIL_WORD_INT_ADD_STACK_SIZE, 4);
        IL_ListAppend(c, up);
    } else {
        ILNode* down = add_imm(RA_NO_R15, -4);
        IL_SetWord32(IL_Op(down, 2), LIL_WORD_INT_ADD_STACK_SIZE, -4);
        IL_ListAppend(c, down);
        ILNode* st = IL_NewNode(IL_STORE);
        raTypeOf(st, t);
        raSetOp(st, 1, gr(RA_NO_R15));
        raSetOp(st, 2, raImmediate(0));
        if (ILNode* r = stack_slot_ref(0, -4, t))
            raSetOp(st, 3, r);
        Lil_SetField(st, LF_StoreByteSize, 4);
        IL_ListAppend(c, raAssign(st, value()));
    }
    return c;
}

void pushDoubleForRuntime(ILNode* s)
{
    const int32_t no = reg_no_of(IL_Op(s, 2));
    /* the double then lies on the stack top in the target's byte order */
    const int32_t first = little_endian() ? RA_ID_EVEN : RA_ID_ODD;
    const int32_t second = little_endian() ? RA_ID_ODD : RA_ID_EVEN;
    before(s, makeStackPushPop(no, first, 0));
    before(s, makeStackPushPop(no, second, 0));
    finish(s);
}

void popDoubleFromRuntime(ILNode* s)
{
    const int32_t no = reg_no_of(IL_Op(s, 1));
    /* the routine leaves its result 4 bytes above the stack top */
    ILNode* skip = add_imm(RA_NO_R15, 4);
    IL_SetWord32(IL_Op(skip, 2), LIL_WORD_INT_ADD_STACK_SIZE, 4);
    before(s, skip);
    const int32_t first = little_endian() ? RA_ID_ODD : RA_ID_EVEN;
    const int32_t second = little_endian() ? RA_ID_EVEN : RA_ID_ODD;
    before(s, makeStackPushPop(no, first, 1));
    before(s, makeStackPushPop(no, second, 1));
    finish(s);
}

/*
 * Loads and stores: one LIL LOAD or STORE becomes one instruction or a short
 * fixed sequence.
 *
 * The form follows from the value's kind, the width, the base register, the
 * kind of offset (a constant displacement, a GBR-relative symbol, an index in
 * R0) and the processor: only the extended models have the 12-bit
 * displacements and the zero-extending loads.  A displacement from the stack
 * pointer that the frame-offset pass still corrects (a revised immediate) is
 * accepted whatever its value; its instruction is marked with the attribute 2
 * and names R0, through which the refiner may route a displacement that no
 * longer fits.  Double-precision and vector values move as their single
 * halves through post-increment and pre-decrement forms that leave the base
 * where it was.
 */
#include <cstring>
#include <initializer_list>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Translates memory accesses, constants, addresses and prefetches into pseudo instructions.
// PGLoadNode and PGStoreNode both start with Prepare, which finds the base register, sets the
// access mark and lets ClassifyOffset settle the form held in Access. That form leads to an
// indexed, a GBR-symbol or a displacement sequence, and the last is divided among integer,
// floating and DSP helpers. The access mark lives in PS_Emitter and covers the instructions
// emitted until the selector clears it at its end. Sequences that move R15 announce the change
// just before the instruction that makes it. Constant loads follow the class of the destination
// register instead.
#define PG_MEM_SOURCE "KXPseudoGen/load_store_node"

[[noreturn]] static void MemError(int line, const char* text) { LogicalError(PG_MEM_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* The memory access of one LOAD or STORE: what the two selectors share. */
struct Access {
    // Has to be filled in before ClassifyOffset runs, because the meaning of a constant offset
    // depends on whether the base is GBR.
    int32_t base = -1;
    int32_t size = 0;
    // The displacement in bytes, not yet scaled by the access size. For a GBR symbol it already
    // includes the member's offset in its aggregate.
    int32_t d = 0;
    // 1 while the displacement is still to be corrected, else 0. ClassifyOffset reduces the
    // several revise states of the immediate to this flag.
    int32_t revise = 0;
    // Kept whole beside the bare number because PGBaseStore takes the immediate together with its
    // revise state.
    PGImmediate immediate{};
    // The variable behind a constant offset, null for a plain number. In the GBR_SYMBOL form it
    // has been replaced by the outermost aggregate if it was a member.
    const DictSymbol* symbol = nullptr;
    // CONSTANT is a number off any base, GBR_CONSTANT a number without a symbol off GBR that fits
    // eight scaled bits, GBR_SYMBOL a variable off GBR, and INDEXED an offset that has to arrive
    // in R0.
    enum { CONSTANT, GBR_CONSTANT, GBR_SYMBOL, INDEXED } form = CONSTANT;
    // Set for INDEXED only; it is the offset node, which IndexRegister still has to turn into a
    // register.
    ILNode* index = nullptr;
};

// The displacement is given in bytes and judged after scaling: 20 counts as 10 for a 2-byte access
// and fits four bits, while for a 1-byte access it stays 20 and does not.
static bool F4(int32_t d, int32_t size) { return PGIsDisp4Scaled(d, size); }
static bool F8(int32_t d, int32_t size) { return PGIsDisp8Scaled(d, size); }
// False on a model without these forms. The remainder test refuses a displacement that cannot be
// scaled, such as 6 for a 4-byte access, where 2 is left over. The size is a divisor and must not
// be 0.
static bool F12(int32_t d, int32_t size) { return PG_IsKxmModel() && d % size == 0 && PGIsDisp12Scaled(d, size); }

static int32_t Attr(const Access& a) { return a.revise ? 2 : 0; }
static uint32_t ExtraR0(const Access& a) { return a.revise ? (uint32_t)PSR_R0 : (uint32_t)PS_NO_REG; }

/* The singles of a vector. */
static int32_t VectorSingle(int32_t fv, int32_t i) { return 4 * fv - 53 + i; }
// Decides which half of a double belongs to the lower address: the odd half on a little-endian
// target, the even half on a big-endian one. Loads and stores must follow the same rule, or a
// double would come back with its halves exchanged.
static bool LittleEndian(void) { return !lilTargetIsBigEndian(); }

// The value is the change that the next emitted instruction makes to R15, so the call goes
// directly before that instruction. For other bases nothing is recorded.
static void StackOffsetIfSp(int32_t base, int32_t value)
{
    if (base == PSR_R15)
        PS_set_stack_offset(value);
}

// Does not record a stack offset itself; a caller whose register may be R15 calls StackOffsetIfSp
// first.
static void AddImmediate(int32_t value, int32_t reg)
{
    PsOperand o1, o2;
    PS_emit(KXADDI, 0, PS_opnd_imm(&o1, value), PS_opnd_reg(&o2, (uint32_t)reg));
}

static const DictSymbol* Addressed(const DictSymbol* s, int32_t* offset);

/* Classifies the offset of a LOAD or STORE (both keep it as their second child). */
static void ClassifyOffset(ILNode* node, Access* a)
{
    // A number is taken as it is, and its range is tested later by the selectors. A constant node
    // gets a GBR form only with GBR as the base; under another base it becomes INDEXED like a
    // computed offset, and then its node must stand in a register.
    ILNode* offset = IL_Op(node, 2);
    if (IsKind(offset, IL_IMMEDIATE)) {
        a->immediate = PGImmediateValue(offset);
        a->d = a->immediate.value;
        a->revise = a->immediate.revise != 0;
        a->form = Access::CONSTANT;
    } else if (IsKind(offset, IL_LIL_CONST)) {
        if (opt_pseudo_pseudo_adjust_stack && (IL_Word(offset, LIL_WORD_CONST_MARKS) & CONST_SP_OFFSET))
            MemError(__LINE__, "a constant offset from the stack pointer while the emitter keeps stack offsets");
        const Csym* c = IL_WordPtr<Csym>(offset, IL_WORD_SYMBOL);
        a->d = (int32_t)Csym_Low(c);
        a->immediate.value = a->d;
        a->symbol = c->BaseSymbol;
        // For instance a constant of 2 on a member at location 8 becomes the outermost aggregate
        // with displacement 10.
        if (a->symbol && a->base == PSR_GBR) {
            /* the GBR forms name the variable that carries the marks: a
             * member is reached as its outermost aggregate plus its offset */
            int32_t o;
            a->symbol = Addressed(a->symbol, &o);
            a->d += o;
            a->form = Access::GBR_SYMBOL;
        }
        else if (!a->symbol && a->base == PSR_GBR && F8(a->d, a->size))
            a->form = Access::GBR_CONSTANT;
        else
            a->form = Access::INDEXED;
    } else {
        a->form = Access::INDEXED;
    }
    if (a->form == Access::INDEXED)
        a->index = offset;
}

// Indexed addresses have their index in R0. An index in another register means that allocator and
// selector disagree, so it is an error and not a reason to insert a copy.
static int32_t IndexRegister(ILNode* index, int32_t type)
{
    /* anything but a register node is refused by the register request */
    const int32_t x = pgOperandRegister(index, type, RTYPE_GENERAL);
    if (x != PSR_R0)
        MemError(__LINE__, "an instruction fixed to R0 without R0");
    return x;
}

// The argument names a register that the caller still needs, or is -1 when there is none. Nothing
// is spilled here to make room, so finding no free register is fatal.
static int32_t FreeGeneral(int32_t keep)
{
    const int32_t t = pgGetFreeRegister(RCLASS_GENERAL, keep);
    if (t == -1)
        MemError(__LINE__, "no free general register");
    return t;
}

// R0 counts as occupied when a node is recorded in its slot or when the busy flag is set. The
// sequences that name R0 as their extra register ask this to decide whether its value has to be
// pushed and popped around them.
static bool R0Occupied(void) { return PG_Slots[PSR_R0].node != nullptr || PGR0Busy; }

/* --- Loads ---------------------------------------------------------------------------- */

static uint32_t BySize(int32_t size, uint32_t b, uint32_t w, uint32_t l)
{
    // Widths other than 1, 2 and 4 end in an error, so callers may pass the size of the node
    // without testing it first.
    switch (size) {
    case 1: return b;
    case 2: return w;
    case 4: return l;
    default: MemError(__LINE__, "the load or store byte size is wrong");
    }
}

// Attribute and extra register both come from the same flag: a displacement awaiting correction
// gets attribute 2 and R0, a final one gets 0 and no register.
static void EmitLoad(uint32_t code, int32_t d, const PsOperand* address, const Access& a)
{
    PsOperand o1, o3;
    PS_emit(code, (uint32_t)Attr(a), PS_opnd_reg(&o1, (uint32_t)d), address, PS_opnd_reg(&o3, ExtraR0(a)));
}

static void MatrixLoad(int32_t base)
{
    PsOperand o1, o2, o3;
    // The first KXFRCHG brings the other bank in as FR0 to FR15, and the second one switches back;
    // without it the floating code that follows would work on the wrong bank. The sixteen
    // post-increment loads move the base by 16 * 4 = 64 bytes, which the closing add takes back.
    PS_emit(KXFRCHG, 0, nullptr);
    for (int32_t i = 0; i < 16; ++i)
        PS_emit(KXFLOADSP, 0, PS_opnd_reg(&o1, (uint32_t)(PSR_FR0 + i)), PS_opnd_reg(&o2, (uint32_t)base),
                PS_opnd_reg(&o3, PS_NO_REG));
    PS_emit(KXFRCHG, 0, nullptr);
    AddImmediate(-64, base);
}

static void IntegerLoad(ILNode* node, int32_t dest, const Access& a)
{
    PsOperand m;
    const int32_t b = a.base;
    // GBR accesses with a plain number leave early. R0 has GBR instructions of its own, while
    // another destination uses the ordinary displacement codes with GBR as their base register.
    if (a.form == Access::GBR_CONSTANT || (b == PSR_GBR && dest == PSR_R0)) {
        if (b != PSR_GBR)
            MemError(__LINE__, "a GBR constant with a base other than GBR");
        const uint32_t code = dest == PSR_R0 ? BySize(a.size, KXLOADGBRBD, KXLOADGBRWD, KXLOADGBRD)
                                             : BySize(a.size, KXLOADBD, KXLOADWD, KXLOADD);
        PsOperand o1, o3;
        PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)dest), PS_opnd_mem(&m, 0, PSR_GBR, PS_NO_REG, 0, a.d, nullptr),
                PS_opnd_reg(&o3, PS_NO_REG));
        return;
    }
    const bool s = Lil_GetField(node, LF_IsSignExtended) != 0;
    const bool d12 = Lil_GetField(node, LF_LoadIsDisp12) != 0;
    // Only the extended models can load a byte or word with zero extension. A 4-byte load, and any
    // load on another model, must therefore carry the sign-extension mark.
    if ((a.size == 4 || !PG_IsKxmModel()) && !s)
        MemError(__LINE__, "a load without its sign-extension mark");
    const bool f4 = F4(a.d, a.size), f12 = (a.size == 1 || a.size == 2 || a.size == 4) && F12(a.d, a.size);
    uint32_t code = NULL_PSCODE;
    if (a.size == 1 || a.size == 2) {
        const bool byte = a.size == 1;
        const uint32_t local = byte ? KXLOADLOCALB : KXLOADLOCALW, plain = byte ? KXLOADB : KXLOADW,
                       disp = byte ? KXLOADBD : KXLOADWD, disp12 = byte ? KXLOADBD12 : KXLOADWD12,
                       unsigned12 = byte ? KXMOVUB : KXMOVUW;
        // From the stack pointer a pending correction decides first, since a displacement that
        // fits now may not fit afterwards. Then come the short form, the 12-bit form and last the
        // local form, which takes any displacement. A byte at R15 + 20 is too far for four bits,
        // so it becomes a 12-bit load on an extended model and a local load elsewhere.
        if (b == PSR_R15) {
            if (a.revise) code = local;
            else if (f4 && s && !d12) code = a.d == 0 ? plain : disp;
            else if (f12) code = s ? disp12 : unsigned12;
            else code = local;
        } else if (b == PSR_GBR) {
            code = disp;
        } else if (a.d == 0 && s && !d12) {
            code = plain;
        } else if (f4 && s && !d12) {
            // The 4-bit forms sign-extend and give way when the node asks for the 12-bit form. A
            // zero-extending load therefore ends up in the 12-bit branch even at displacement 0.
            code = disp;
        } else if (f12) {
            code = s ? disp12 : unsigned12;
        }
    } else if (a.size == 4) {
        const uint32_t plain = Lil_GetField(node, LF_LoadIsUnaligned) ? KXLOADUA : KXLOAD;
        if (b == PSR_R15) {
            if (a.revise) code = KXLOADLOCAL;
            else if (f4 && !d12) code = a.d == 0 ? plain : (uint32_t)KXLOADD;
            else if (f12) code = KXLOADLD12;
            else code = KXLOADLOCAL;
        } else if (b == PSR_GBR) {
            code = KXLOADD;
        } else if (a.d == 0 && !d12) {
            code = plain;
        } else if (f4 && !d12) {
            code = KXLOADD;
        } else if (f12) {
            code = KXLOADLD12;
        }
    } else {
        MemError(__LINE__, "the load byte size is wrong");
    }
    // Two things are caught here. For GBR the code was chosen without looking at the range, so the
    // displacement is judged now; for other bases the code is still NULL_PSCODE when no
    // instruction suited the combination of width, extension and displacement.
    if (!(f4 || f12 || b == PSR_R15 || (b == PSR_GBR && F8(a.d, a.size)) || a.revise) || code == NULL_PSCODE)
        MemError(__LINE__, "a displacement not within 4 or 12 bits");
    PsOperand o2;
    switch (code) {
    case KXLOADB:
    case KXLOADW:
    case KXLOAD:
    case KXLOADUA:
        if (code == KXLOADUA && dest != PSR_R0)
            MemError(__LINE__, "an instruction fixed to R0 without R0");
        // The matrix register has no load of its own and is filled by a sequence, which exists for
        // displacement 0 only, because KXLOAD is chosen only there.
        if (code == KXLOAD && dest == PSR_XMTRX) {
            MatrixLoad(b);
            return;
        }
        EmitLoad(code, dest, PS_opnd_reg(&o2, (uint32_t)b), a);
        return;
    case KXLOADBD:
    case KXLOADWD:
        // The byte and word forms with a displacement can load R0 alone. The 4-byte KXLOADD is not
        // listed here: it goes straight to the default and may load other registers.
        if (dest != PSR_R0)
            MemError(__LINE__, "an instruction fixed to R0 without R0");
        [[fallthrough]];
    default:
        EmitLoad(code, dest, PS_opnd_mem(&o2, 0, (uint32_t)b, PS_NO_REG, 1, a.d, nullptr), a);
    }
}

static void FloatLoad(ILNode* node, int32_t dest, const Access& a)
{
    const int32_t b = a.base;
    const bool d12 = Lil_GetField(node, LF_LoadIsDisp12) != 0;
    PsOperand o1, o2, o3;
    auto d12_form = [&](uint32_t code) {
        if (PG_RegisterClass(dest) != RCLASS_SINGLE || PG_RegisterClass(b) != RCLASS_GENERAL)
            MemError(__LINE__, "the target or base of a 12-bit floating-point load is invalid");
        PS_emit(code, (uint32_t)Attr(a), PS_opnd_reg(&o1, (uint32_t)dest),
                PS_opnd_mem(&o2, 0, (uint32_t)b, PS_NO_REG, 1, a.d, nullptr));
    };
    auto single = [&](uint32_t code, int32_t to, int32_t from, uint32_t attr, uint32_t extra) {
        PS_emit(code, attr, PS_opnd_reg(&o1, (uint32_t)to), PS_opnd_reg(&o2, (uint32_t)from),
                PS_opnd_reg(&o3, extra));
    };
    switch (a.size) {
    case 4:
        // From the stack pointer a single goes out as a local load even at displacement 0, unless
        // the node asks for the 12-bit form and the displacement is final and fits.
        if (b == PSR_R15) {
            if (PG_IsKxmModel() && d12 && !a.revise && F12(a.d, 4))
                d12_form(KXFLOADD12FR);
            else
                EmitLoad(KXLOADLOCAL, dest, PS_opnd_mem(&o2, 0, PSR_R15, PS_NO_REG, 1, a.d, nullptr), a);
        } else if (a.d == 0 && !d12) {
            if (!a.revise)
                single(KXFLOADS, dest, b, 0, PS_NO_REG);
            else
                single(KXFLOADS, dest, b, 2, PSR_R0);
        } else if (PG_IsKxmModel() && d12 && F12(a.d, 4)) {
            d12_form(KXFLOADD12FR);
        } else {
            MemError(__LINE__, "a floating-point load supports only displacement 0");
        }
        return;
    case 8: {
        // The split into two single loads below works at displacement 0 only. A double off R15
        // whose displacement is still to be corrected stays one local load, so that the correction
        // has a single instruction to deal with.
        if (a.d != 0) {
            if (b == PSR_R15 && a.revise)
                EmitLoad(KXLOADLOCAL, dest, PS_opnd_mem(&o2, 0, PSR_R15, PS_NO_REG, 1, a.d, nullptr), a);
            else if (F12(a.d, 8))
                d12_form(KXFLOADD12DR);
            else
                MemError(__LINE__, "a floating-point load supports only displacement 0");
            return;
        }
        const int32_t first = LittleEndian() ? PGOddHalf(dest) : PGEvenHalf(dest);
        const int32_t second = LittleEndian() ? PGEvenHalf(dest) : PGOddHalf(dest);
        // With a base of 100 on a big-endian target the even half is read at 100, the
        // post-increment moves the base to 104, the odd half is read there, and the add of -4
        // brings the base back to 100.
        if (!a.revise) {
            StackOffsetIfSp(b, 4);
            single(KXFLOADSP, first, b, 0, PS_NO_REG);
            single(KXFLOADS, second, b, 0, PS_NO_REG);
            StackOffsetIfSp(b, -4);
            AddImmediate(-4, b);
        } else if (b != PSR_R0) {
            const bool push = R0Occupied();
            if (push) {
                PS_set_stack_offset(-4);
                PS_emit(KXSTOREM, 0, PS_opnd_reg(&o1, PSR_R15), PS_opnd_reg(&o2, PSR_R0), PS_opnd_reg(&o3, PS_NO_REG));
            }
            StackOffsetIfSp(b, 4);
            single(KXFLOADSP, first, b, 2, PSR_R0);
            single(KXFLOADS, second, b, 2, PSR_R0);
            StackOffsetIfSp(b, -4);
            AddImmediate(-4, b);
            if (push) {
                PS_set_stack_offset(4);
                PS_emit(KXLOADP, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_reg(&o2, PSR_R15), PS_opnd_reg(&o3, PS_NO_REG));
            }
        } else {
            // Here R0 is itself the base and cannot serve as the extra register of the same
            // instructions as well. The address moves to a free register, and the post-increment
            // and the add of -4 act on that copy, so R0 keeps the address.
            const int32_t t = FreeGeneral(PSR_R0);
            pgCopyRegToReg(RCLASS_GENERAL, PSR_R0, t, 1);
            single(KXFLOADSP, first, t, 2, PSR_R0);
            single(KXFLOADS, second, t, 2, PSR_R0);
            AddImmediate(-4, t);
        }
        return;
    }
    case 16:
        if (a.d != 0 || PG_RegisterClass(dest) != RCLASS_VECTOR)
            MemError(__LINE__, "a 16-byte load needs displacement 0 and a vector register");
        // Four post-increment loads advance the base by 16 bytes in all, and the add after the
        // loop takes them back. When the base is R15 the recorded stack offsets cancel in the same
        // way: four times 4, then -16.
        for (int32_t i = 0; i < 4; ++i) {
            if (!(a.revise && b == PSR_R0))
                StackOffsetIfSp(b, 4);
            single(KXFLOADSP, VectorSingle(dest, i), b, (uint32_t)Attr(a), ExtraR0(a));
        }
        if (!(a.revise && b == PSR_R0))
            StackOffsetIfSp(b, -16);
        AddImmediate(-16, b);
        return;
    default:
        MemError(__LINE__, "a floating-point load of neither 4, 8 nor 16 bytes");
    }
}

static bool IsOneOf(int32_t r, std::initializer_list<int32_t> set)
{
    for (int32_t s : set)
        if (r == s)
            return true;
    return false;
}

static void DspLoad(ILNode* node, int32_t dest, const Access& a)
{
    if (a.d != 0)
        MemError(__LINE__, "a DSP load with a displacement other than 0");
    uint32_t code = NULL_PSCODE;
    const int32_t b = a.base;
    // A load with one of the two flags is tested against the registers of that form alone and does
    // not fall back to the general one. A flagged load into A0 is refused, although an unflagged
    // load into A0 with a suitable base is accepted.
    if (Lil_HasFlag23(node)) {
        if (IsOneOf(dest, {PSR_X0, PSR_X1}) && IsOneOf(b, {PSR_R4, PSR_R5}) && a.size == 2)
            code = KXLOADXW;
    } else if (Lil_HasFlag24(node)) {
        if (IsOneOf(dest, {PSR_Y0, PSR_Y1}) && IsOneOf(b, {PSR_R6, PSR_R7}) && a.size == 2)
            code = KXLOADYW;
    } else if (IsOneOf(dest, {PSR_X0, PSR_X1, PSR_Y0, PSR_Y1, PSR_A0, PSR_A1, PSR_M0, PSR_M1, PSR_A0G, PSR_A1G}) &&
               IsOneOf(b, {PSR_R2, PSR_R3, PSR_R4, PSR_R5}) && (a.size == 2 || a.size == 4)) {
        code = a.size == 2 ? KXLOADSW : KXLOADS;
    }
    if (code == NULL_PSCODE)
        MemError(__LINE__, "the registers or the width of a DSP load do not fit");
    PsOperand o1, o2;
    PseudoCode* p = PS_emit(code, (uint32_t)Attr(a), PS_opnd_reg(&o1, (uint32_t)dest), PS_opnd_reg(&o2, (uint32_t)b));
    if (Lil_GetField(node, LF_LoadIsRegSaveRestoreCode))
        p->GenFlags |= GENFLAG_SAVE_RESTORE;
}

/* The address of a GBR variable loaded whole from the pool: GBR plus an
 * ADD #imm would reach only the first 128 bytes of $G0. */
static void GbrSymbolAddress(const Access& a, int32_t t)
{
    PsOperand o1, o2, o3;
    PS_emit(KXLOADPC, 0, PS_opnd_reg(&o1, (uint32_t)t), PS_opnd_symbol_mem(&o2, 0, a.symbol, a.d),
            PS_opnd_reg(&o3, PS_NO_REG));
}

/* The common start of a load or store: the node's base register and access. */
static Access Prepare(ILNode* node, int32_t size)
{
    Access a;
    a.size = size;
    ILNode* base = IL_Op(node, 1);
    a.base = pgOperandRegister(base, ATTR_UNSIGNED_INT_4, RTYPE_GENERAL);
    // The mark must be in place before the first instruction of the access is emitted. The third
    // child that it comes from may be absent, in which case no comment is made.
    PS_Emitter.mem_access_mark = PGAccessMarkOf(IL_Op(node, 3));
    if (IL_Op(node, 3))
        PGMakeAccessComment(IL_Op(node, 3));
    ClassifyOffset(node, &a);
    return a;
}

int32_t PGLoadNode(ILNode* expression, ILNode* destination, int32_t mode)
{
    if (!IsKind(expression, IL_LOAD))
        MemError(__LINE__, "a node of the wrong kind");
    if (mode != 0)
        MemError(__LINE__, "a load has no form with address update");
    const int32_t attr = PGGetAttrCode(expression);
    PGFlushRegisters();
    const int32_t type_kind = Lil_TypeKind(expression);
    /* the width field has four bits: the 16-byte floating type gives its width by its type */
    const int32_t size = attr == ATTR_FLOAT_16 ? 16 : Lil_GetField(expression, LF_LoadByteSize);
    Access a = Prepare(expression, size);
    int32_t x = -1;
    if (a.form == Access::INDEXED)
        x = IndexRegister(a.index, ATTR_UNSIGNED_INT_4);
    // By now the base and index registers have been released, so a load may overwrite its own
    // address register, as in reading R1 from the address in R1.
    const int32_t dest = PGDefineRegister(destination, attr);
    // Two cases are left out because they are judged elsewhere: R15, whose local forms accept any
    // displacement, and the 16-byte type, for which FloatLoad insists on displacement 0. On an
    // extended model the 12-bit test alone is enough, as it also covers what four bits can hold.
    if (a.form == Access::CONSTANT || a.form == Access::GBR_CONSTANT) {
        if (a.base == PSR_GBR) {
            if (!F8(a.d, a.size))
                MemError(__LINE__, "a displacement outside the 8-bit range");
        } else if (a.base != PSR_R15 && attr != ATTR_FLOAT_16) {
            if (!(PG_IsKxmModel() ? F12(a.d, a.size) : F4(a.d, a.size)))
                MemError(__LINE__, "a displacement outside the 4-bit or 12-bit range");
        }
    }
    PsOperand o1, o2, m;
    if (a.form == Access::INDEXED) {
        PS_opnd_mem(&m, 0, (uint32_t)a.base, (uint32_t)x, 1, 0, nullptr);
        if (type_kind == ATTR_KIND_INTEGER) {
            PS_emit(BySize(size, KXLOADBX, KXLOADWX, KXLOADX), 0, PS_opnd_reg(&o1, (uint32_t)dest), &m);
        } else if (type_kind == ATTR_KIND_FLOAT && size == 4) {
            PS_emit(KXFLOADSX, 0, PS_opnd_reg(&o1, (uint32_t)dest), &m);
        } else if (type_kind == ATTR_KIND_FLOAT && size == 8) {
            // An indexed address has no post-increment, so the base register itself is raised by 4
            // for the second half and lowered again afterwards. The memory operand can stay the
            // same for both loads because it names the registers and not their contents.
            const int32_t first = LittleEndian() ? PGOddHalf(dest) : PGEvenHalf(dest);
            const int32_t second = LittleEndian() ? PGEvenHalf(dest) : PGOddHalf(dest);
            PS_emit(KXFLOADSX, 0, PS_opnd_reg(&o1, (uint32_t)first), &m);
            StackOffsetIfSp(a.base, 4);
            AddImmediate(4, a.base);
            PS_emit(KXFLOADSX, 0, PS_opnd_reg(&o1, (uint32_t)second), &m);
            StackOffsetIfSp(a.base, -4);
            AddImmediate(-4, a.base);
        } else {
            MemError(__LINE__, "an indexed load of an invalid attribute or size");
        }
    } else if (a.form == Access::GBR_SYMBOL) {
        if (type_kind == ATTR_KIND_INTEGER) {
            PS_emit(BySize(size, KXLOADGBRB, KXLOADGBRW, KXLOADGBR), 0, PS_opnd_reg(&o1, (uint32_t)dest),
                    PS_opnd_symbol_mem(&o2, 0, a.symbol, a.d));
        } else if (type_kind == ATTR_KIND_FLOAT && (size == 4 || size == 8)) {
            // The floating loads have no GBR form, so the variable's address is first loaded into
            // a scratch register. The double's post-increment leaves that register 4 too high,
            // which needs no correction since nothing reads it after the second load.
            const int32_t t = FreeGeneral(-1);
            GbrSymbolAddress(a, t);
            PsOperand o3;
            if (size == 4) {
                PS_emit(KXFLOADS, 0, PS_opnd_reg(&o1, (uint32_t)dest), PS_opnd_reg(&o2, (uint32_t)t),
                        PS_opnd_reg(&o3, PS_NO_REG));
            } else {
                const int32_t first = LittleEndian() ? PGOddHalf(dest) : PGEvenHalf(dest);
                const int32_t second = LittleEndian() ? PGEvenHalf(dest) : PGOddHalf(dest);
                PS_emit(KXFLOADSP, 0, PS_opnd_reg(&o1, (uint32_t)first), PS_opnd_reg(&o2, (uint32_t)t),
                        PS_opnd_reg(&o3, PS_NO_REG));
                PS_emit(KXFLOADS, 0, PS_opnd_reg(&o1, (uint32_t)second), PS_opnd_reg(&o2, (uint32_t)t),
                        PS_opnd_reg(&o3, PS_NO_REG));
            }
        } else {
            MemError(__LINE__, "a GBR-relative load of an invalid attribute");
        }
    } else {
        switch (type_kind) {
        case ATTR_KIND_INTEGER: IntegerLoad(expression, dest, a); break;
        case ATTR_KIND_FLOAT: FloatLoad(expression, dest, a); break;
        case ATTR_KIND_FIXED:
        case ATTR_KIND_ACCUM: DspLoad(expression, dest, a); break;
        default: MemError(__LINE__, "an invalid attribute appeared");
        }
    }
    PGFreeRegister(dest);
    // Cleared so that the instructions of the next node do not inherit the mark of this access.
    PS_Emitter.mem_access_mark = 0;
    return 0;
}

/* --- Stores ------------------------------------------------------------------------------ */

/* A frame-local store may build a far offset in R0: a value that stands in
 * R0 moves to a free register first, or the offset would overwrite it. */
static int32_t OutOfR0(int32_t v)
{
    if (v != PSR_R0)
        return v;
    const int32_t t = FreeGeneral(PSR_R0);
    pgCopyRegToReg(RCLASS_GENERAL, PSR_R0, t, 1);
    return t;
}

// Stores a register at a base plus a constant displacement. Kind 0 takes the integer path and
// kinds 1 to 3 the floating one; PGStoreNode passes its register type for it. A non-zero d12 asks
// for the 12-bit form even where a shorter one would fit.
void PGBaseStore(int32_t kind, int32_t size, int32_t v, PGImmediate displacement, int32_t b,
                 const DictSymbol* symbol, int32_t /*extra*/, int32_t d12)
{
    const int32_t d = displacement.value;
    const bool revise = displacement.revise != 0;
    const bool f4 = F4(d, size);
    const bool f12 = size <= 8 && F12(d, size);
    // The wide exceptions are checked again or made harmless further down: the 16-byte case
    // insists on displacement 0, and the integer and single stores off R15 have a local form that
    // takes any displacement.
    if (!(f4 || f12 || revise || b == PSR_R15 || size == 16 || (b == PSR_GBR && F8(d, size))))
        MemError(__LINE__, "a store displacement outside the allowed range");
    if (kind < 0 || kind > 3)
        MemError(__LINE__, "a store of an invalid register type");
    const uint32_t attr = revise ? 2 : 0;
    const uint32_t extra = revise ? (uint32_t)PSR_R0 : (uint32_t)PS_NO_REG;
    PsOperand o1, o2, o3;
    auto memory = [&](uint32_t code) {
        PS_emit(code, attr, PS_opnd_mem(&o1, 0, (uint32_t)b, PS_NO_REG, 1, d, symbol), PS_opnd_reg(&o2, (uint32_t)v),
                PS_opnd_reg(&o3, extra));
    };
    auto plain = [&](uint32_t code, int32_t base, int32_t value, uint32_t a, uint32_t x) {
        PS_emit(code, a, PS_opnd_reg(&o1, (uint32_t)base), PS_opnd_reg(&o2, (uint32_t)value), PS_opnd_reg(&o3, x));
    };
    if (kind == 0) {
        if (size == 1 || size == 2) {
            const bool byte = size == 1;
            const uint32_t st = byte ? KXSTOREB : KXSTOREW, disp = byte ? KXSTOREBD : KXSTOREWD,
                           disp12 = byte ? KXSTOREBD12 : KXSTOREWD12, local = byte ? KXSTORELOCALB : KXSTORELOCALW;
            uint32_t code = NULL_PSCODE;
            // The same order of preference as in IntegerLoad: short form, 12-bit form, then local
            // form, with a pending correction going to the local form at once.
            if (b == PSR_R15) {
                if (!revise && f4 && !d12) code = d == 0 ? st : disp;
                else if (!revise && f12) code = disp12;
                else code = local;
            } else if (b == PSR_GBR) {
                code = disp;
            } else if (d == 0 && !d12) {
                code = st;
            } else if (f4 && !d12) {
                code = disp;
            } else if (f12) {
                code = disp12;
            }
            // The two forms want opposite things of R0. A local store must have its value
            // elsewhere, because R0 may be used for the offset, while the short displacement form
            // tested below can store R0 only.
            if (code == local)
                v = OutOfR0(v);
            if (code == st) {
                plain(code, b, v, attr, extra);
            } else {
                if (code == disp && v != PSR_R0)
                    MemError(__LINE__, "an instruction fixed to R0 without R0");
                memory(code);
            }
            return;
        }
        if (size == 4) {
            uint32_t code = NULL_PSCODE;
            if (b == PSR_R15) {
                if (!revise && f4 && !d12) code = d == 0 ? KXSTORE : KXSTORED;
                else if (!revise && f12) code = KXSTORELD12;
                else code = KXSTORELOCAL;
                // Only the local form may route its offset through R0, so the other 4-byte forms
                // can store R0 as it stands.
                if (code == KXSTORELOCAL)
                    v = OutOfR0(v);
            } else if (b == PSR_GBR) {
                code = KXSTORED;
            } else if (d == 0 && !d12) {
                code = KXSTORE;
            } else if (f4 && !d12) {
                code = KXSTORED;
            } else if (f12) {
                code = KXSTORELD12;
            }
            if (code == KXSTORE && v == PSR_XMTRX) {
                /* the other bank: FR0 at the base, FR15 at base + 60; the base ends unchanged */
                StackOffsetIfSp(b, 64);
                AddImmediate(64, b);
                PS_emit(KXFRCHG, 0, nullptr);
                // Pre-decrement stores run downwards, so FR15 goes first and FR0 ends at the
                // lowest address, where MatrixLoad starts reading. Sixteen steps of -4 use up the
                // 64 that was added before.
                for (int32_t i = 15; i >= 0; --i) {
                    StackOffsetIfSp(b, -4);
                    plain(KXFSTORESM, b, PSR_FR0 + i, 0, PS_NO_REG);
                }
                PS_emit(KXFRCHG, 0, nullptr);
            } else if (code == KXSTORE) {
                plain(code, b, v, attr, extra);
            } else {
                memory(code);
            }
            return;
        }
        MemError(__LINE__, "an integer store of neither 1, 2 nor 4 bytes");
    }
    switch (size) {
    case 4:
        // As with the loads, a single off R15 becomes a local store unless the 12-bit form was
        // asked for and its displacement is final and fits.
        if (b == PSR_R15) {
            if (PG_IsKxmModel() && d12 && !revise && f12)
                PS_emit(KXFSTORED12FR, attr, PS_opnd_mem(&o1, 0, PSR_R15, PS_NO_REG, 1, d, symbol),
                        PS_opnd_reg(&o2, (uint32_t)v));
            else
                memory(KXSTORELOCAL);
        } else if (d == 0 && !d12) {
            plain(KXFSTORES, b, v, attr, extra);
        } else if (PG_IsKxmModel() && d12 && f12) {
            PS_emit(KXFSTORED12FR, attr, PS_opnd_mem(&o1, 0, (uint32_t)b, PS_NO_REG, 1, d, symbol),
                    PS_opnd_reg(&o2, (uint32_t)v));
        } else {
            MemError(__LINE__, "a floating-point store supports displacement 0 only");
        }
        return;
    case 8: {
        if (b == PSR_R15)
            MemError(__LINE__, "a double store from the stack base is not handled");
        if (d != 0)
            MemError(__LINE__, "a floating-point store supports displacement 0 only");
        const int32_t first = LittleEndian() ? PGEvenHalf(v) : PGOddHalf(v);
        const int32_t second = LittleEndian() ? PGOddHalf(v) : PGEvenHalf(v);
        // With a base of 100 the add gives 104, the first half is stored there, and the
        // pre-decrement store lowers the base to 100 for the second half. The base is back at its
        // start without another add, which is why the half for the higher address goes first.
        if (!revise) {
            AddImmediate(4, b);
            plain(KXFSTORES, b, first, 0, PS_NO_REG);
            plain(KXFSTORESM, b, second, 0, PS_NO_REG);
        } else if (b != PSR_R0) {
            AddImmediate(4, b);
            const bool push = R0Occupied();
            if (push) {
                PS_set_stack_offset(-4);
                plain(KXSTOREM, PSR_R15, PSR_R0, 0, PS_NO_REG);
            }
            plain(KXFSTORES, b, first, 2, PSR_R0);
            plain(KXFSTORESM, b, second, 2, PSR_R0);
            if (push) {
                PS_set_stack_offset(4);
                PS_emit(KXLOADP, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_reg(&o2, PSR_R15), PS_opnd_reg(&o3, PS_NO_REG));
            }
        } else {
            AddImmediate(4, PSR_R0);
            const int32_t t = FreeGeneral(PSR_R0);
            pgCopyRegToReg(RCLASS_GENERAL, PSR_R0, t, 1);
            plain(KXFSTORES, t, first, 2, PSR_R0);
            plain(KXFSTORESM, t, second, 2, PSR_R0);
        }
        return;
    }
    case 16: {
        if (d != 0)
            MemError(__LINE__, "the displacement of a 16-byte store is not 0");
        if (PG_RegisterClass(v) != RCLASS_VECTOR)
            MemError(__LINE__, "the source of a 16-byte store is not a vector register");
        int32_t base = b;
        bool push = false;
        // R0 cannot be both the base and the extra register of these stores, so the address is
        // copied to a free register and only the copy is moved.
        if (revise && b == PSR_R0) {
            base = FreeGeneral(PSR_R0);
            pgCopyRegToReg(RCLASS_GENERAL, PSR_R0, base, 1);
            AddImmediate(16, base);
        } else {
            if (revise && R0Occupied()) {
                push = true;
                PS_set_stack_offset(-4);
                plain(KXSTOREM, PSR_R15, PSR_R0, 0, PS_NO_REG);
            }
            StackOffsetIfSp(b, 16);
            AddImmediate(16, b);
        }
        // The base was raised by 16, and each pre-decrement store takes 4 back, so the last single
        // goes to the highest address and the first one ends at the original base.
        for (int32_t i = 3; i >= 0; --i) {
            if (!(revise && b == PSR_R0))
                StackOffsetIfSp(base, -4);
            plain(KXFSTORESM, base, VectorSingle(v, i), attr, extra);
        }
        if (push) {
            PS_set_stack_offset(4);
            PS_emit(KXLOADP, 0, PS_opnd_reg(&o1, PSR_R0), PS_opnd_reg(&o2, PSR_R15), PS_opnd_reg(&o3, PS_NO_REG));
        }
        return;
    }
    default:
        MemError(__LINE__, "a floating-point store of neither 4, 8 nor 16 bytes");
    }
}

static void DspStore(ILNode* node, int32_t v, const Access& a)
{
    if (a.d != 0)
        MemError(__LINE__, "a DSP store with a displacement other than 0");
    uint32_t code = NULL_PSCODE;
    const int32_t b = a.base;
    // Like the loads, a flagged store has to fit its own form. It takes A0 or A1 as the source and
    // two bytes, so a flagged store of X0 is refused even though the general form below accepts
    // X0.
    if (Lil_HasFlag23(node)) {
        if (IsOneOf(v, {PSR_A0, PSR_A1}) && IsOneOf(b, {PSR_R4, PSR_R5}) && a.size == 2)
            code = KXSTOREXW;
    } else if (Lil_HasFlag24(node)) {
        if (IsOneOf(v, {PSR_A0, PSR_A1}) && IsOneOf(b, {PSR_R6, PSR_R7}) && a.size == 2)
            code = KXSTOREYW;
    } else if (IsOneOf(v, {PSR_X0, PSR_X1, PSR_Y0, PSR_Y1, PSR_A0, PSR_A1, PSR_M0, PSR_M1, PSR_A0G, PSR_A1G}) &&
               IsOneOf(b, {PSR_R2, PSR_R3, PSR_R4, PSR_R5}) && (a.size == 2 || a.size == 4)) {
        code = a.size == 2 ? KXSTORESW : KXSTORES;
    }
    if (code == NULL_PSCODE)
        MemError(__LINE__, "the registers or the width of a DSP store do not fit");
    PsOperand o1, o2;
    // The address comes first and the value second, the reverse of the order in DspLoad.
    PseudoCode* p = PS_emit(code, (uint32_t)Attr(a), PS_opnd_reg(&o1, (uint32_t)b), PS_opnd_reg(&o2, (uint32_t)v));
    if (Lil_GetField(node, LF_StoreIsRegSaveRestoreCode))
        p->GenFlags |= GENFLAG_SAVE_RESTORE;
}

int32_t PGStoreNode(ILNode* expression, ILNode* destination, int32_t mode)
{
    if (!IsKind(expression, IL_STORE))
        MemError(__LINE__, "a node of the wrong kind");
    if (mode != 0)
        MemError(__LINE__, "a store has no form with address update");
    PGReleaseAllRegisters(0, 0);
    const int32_t attr = PGGetAttrCode(expression);
    const int32_t reg_type = PGGetRegisterType(expression);
    if (Lil_GetField(expression, LF_StoreCompleter) > 3)
        MemError(__LINE__, "a store completer outside 0 to 3");
    const int32_t type_kind = Lil_TypeKind(expression);
    const int32_t size = attr == ATTR_FLOAT_16 ? 16 : Lil_GetField(expression, LF_StoreByteSize);
    Access a = Prepare(expression, size);
    if (a.form == Access::CONSTANT) {
        // A constant that no displacement form can hold is turned into an indexed access. Its
        // offset node then goes to IndexRegister, where an immediate that was not placed in a
        // register is refused.
        const bool constant = F4(a.d, size) || (size <= 8 && F12(a.d, size)) || a.base == PSR_R15 ||
                              attr == ATTR_FLOAT_16 || (a.base == PSR_GBR && F8(a.d, size));
        if (!constant) {
            a.form = Access::INDEXED;
            a.index = IL_Op(expression, 2);
        }
    }
    // Despite its name, the destination of a store is the register whose value is written to
    // memory. It is therefore read and released like an operand and never defined.
    const int32_t v = pgOperandRegister(destination, attr, reg_type);
    PsOperand o1, o2, m;
    if (a.form == Access::INDEXED) {
        const int32_t x = IndexRegister(a.index, ATTR_UNSIGNED_INT_4);
        PS_opnd_mem(&m, 0, (uint32_t)a.base, (uint32_t)x, 1, 0, nullptr);
        if (type_kind == ATTR_KIND_INTEGER) {
            PGPinnedRegister[0] = x;
            PGPinnedRegister[1] = a.base;
            const int32_t spare = pgGetFreeRegister(RCLASS_GENERAL, v);
            PGPinnedRegister[0] = PGPinnedRegister[1] = -1;
            if (spare == -1)
                MemError(__LINE__, "no free general register");
            PS_emit(BySize(size, KXSTOREBX, KXSTOREWX, KXSTOREX), 0, &m, PS_opnd_reg(&o2, (uint32_t)v));
        } else if (type_kind == ATTR_KIND_FLOAT && size == 4) {
            if (Lil_GetField(expression, LF_IsPoststore))
                MemError(__LINE__, "an indexed post-store of a 4-byte floating-point value");
            PS_emit(KXFSTORESX, 0, &m, PS_opnd_reg(&o2, (uint32_t)v));
        } else if (type_kind == ATTR_KIND_FLOAT && size == 8) {
            // The words higher and lower refer to the addresses. The base is raised by 4, the half
            // for the higher address is stored, the base is lowered again, and the other half goes
            // to the original address, so the base ends unchanged.
            const int32_t higher = LittleEndian() ? PGEvenHalf(v) : PGOddHalf(v);
            const int32_t lower = LittleEndian() ? PGOddHalf(v) : PGEvenHalf(v);
            StackOffsetIfSp(a.base, 4);
            AddImmediate(4, a.base);
            PS_emit(KXFSTORESX, 0, &m, PS_opnd_reg(&o2, (uint32_t)higher));
            StackOffsetIfSp(a.base, -4);
            AddImmediate(-4, a.base);
            PS_emit(KXFSTORESX, 0, &m, PS_opnd_reg(&o2, (uint32_t)lower));
        } else {
            MemError(__LINE__, "an indexed store of an invalid attribute or size");
        }
    } else if (a.form == Access::GBR_SYMBOL) {
        if (type_kind == ATTR_KIND_INTEGER) {
            PS_emit(BySize(size, KXSTOREGBRB, KXSTOREGBRW, KXSTOREGBR), 0, PS_opnd_symbol_mem(&o1, 0, a.symbol, a.d),
                    PS_opnd_reg(&o2, (uint32_t)v));
        } else if (type_kind == ATTR_KIND_FLOAT && (size == 4 || size == 8)) {
            // As for the loads, a floating store to a GBR variable needs the whole address in a
            // scratch register first.
            const int32_t t = FreeGeneral(-1);
            GbrSymbolAddress(a, t);
            PsOperand o3;
            if (size == 4) {
                PS_emit(KXFSTORES, 0, PS_opnd_reg(&o1, (uint32_t)t), PS_opnd_reg(&o2, (uint32_t)v),
                        PS_opnd_reg(&o3, PS_NO_REG));
            } else {
                // The scratch address is raised first so that the pre-decrement store can finish
                // on the variable's own address: the higher word is written at 4, the lower one at
                // 0.
                AddImmediate(4, t);
                const int32_t higher = LittleEndian() ? PGEvenHalf(v) : PGOddHalf(v);
                const int32_t lower = LittleEndian() ? PGOddHalf(v) : PGEvenHalf(v);
                PS_emit(KXFSTORES, 0, PS_opnd_reg(&o1, (uint32_t)t), PS_opnd_reg(&o2, (uint32_t)higher),
                        PS_opnd_reg(&o3, PS_NO_REG));
                PS_emit(KXFSTORESM, 0, PS_opnd_reg(&o1, (uint32_t)t), PS_opnd_reg(&o2, (uint32_t)lower),
                        PS_opnd_reg(&o3, PS_NO_REG));
            }
        } else {
            MemError(__LINE__, "a GBR-relative store of an invalid attribute");
        }
    } else {
        PsOperand o3;
        switch (type_kind) {
        case ATTR_KIND_INTEGER:
            // GBR stores of a plain number mirror the loads: a value in R0 uses the GBR
            // instructions, and another register uses the ordinary displacement codes with GBR as
            // the base.
            if (a.form == Access::GBR_CONSTANT || (a.base == PSR_GBR && v == PSR_R0)) {
                if (a.base != PSR_GBR)
                    MemError(__LINE__, "a GBR constant with a base other than GBR");
                const uint32_t code = v == PSR_R0 ? BySize(size, KXSTOREGBRBD, KXSTOREGBRWD, KXSTOREGBRD)
                                                  : BySize(size, KXSTOREBD, KXSTOREWD, KXSTORED);
                PS_emit(code, 0, PS_opnd_mem(&m, 0, PSR_GBR, PS_NO_REG, 0, a.d, nullptr),
                        PS_opnd_reg(&o2, (uint32_t)v), PS_opnd_reg(&o3, PS_NO_REG));
            } else if (a.immediate.operand_kind != 0) {
                MemError(__LINE__, "an invalid displacement type");
            } else {
                // The whole immediate is handed on, not just its number, so that PGBaseStore still
                // sees whether a correction is pending.
                PGBaseStore(reg_type, size, v, a.immediate, a.base, nullptr, 0,
                            Lil_GetField(expression, LF_StoreIsDisp12));
            }
            break;
        case ATTR_KIND_FLOAT:
            if (Lil_GetField(expression, LF_CacheHint) != 0)
                MemError(__LINE__, "an invalid cache hint");
            PGBaseStore(reg_type, size, v, a.immediate, a.base, nullptr, 3, Lil_GetField(expression, LF_StoreIsDisp12));
            break;
        case ATTR_KIND_FIXED:
        case ATTR_KIND_ACCUM: DspStore(expression, v, a); break;
        default: MemError(__LINE__, "an invalid attribute appeared");
        }
    }
    PS_Emitter.mem_access_mark = 0;
    return 0;
}

/* --- Constants, addresses and prefetches ------------------------------------------------- */

/* The two GBR-base marks of a variable, in the ExtraFlags word of its
 * dictionary entry as the unit file gives them. */
enum : uint32_t { SYM_GBR_BASE = 1u << 10, SYM_GBR_BASE_1 = 1u << 11 };

// Tells whether a constant lies outside the range of its narrow type, so that the register needs
// an extension after the load. The value 200 is such a case for a signed byte, where the extension
// yields -56, but not for an unsigned byte. Types of four bytes never need one.
static bool ExtendsAfterConstant(int32_t type, int32_t v)
{
    switch (type) {
    case ATTR_SIGNED_INT_1: return v < -128 || v > 127;
    case ATTR_UNSIGNED_INT_1: return v < 0 || v > 255;
    case ATTR_SIGNED_INT_2: return v < -32768 || v > 32767;
    case ATTR_UNSIGNED_INT_2: return v < 0 || v > 65535;
    default: return false;
    }
}

/* A member symbol is addressed through its outermost aggregate plus its offset. */
static const DictSymbol* Addressed(const DictSymbol* s, int32_t* offset)
{
    *offset = 0;
    // A symbol that is null or no member is returned as it came, with offset 0, so callers can add
    // the offset without testing first.
    if (s && PGIsMemberSymbol(s)) {
        *offset = s->Location;
        if (const DictSymbol* outer = PGOuterAggregateOf(s))
            return outer;
    }
    return s;
}

/* The load of a called function's address carries the call debug number of
 * the calls through it, by which the final output pairs them. */
static void KeepAddInfo(PseudoCode* p, const ILNode* node)
{
    // The word goes through an unsigned 32-bit type before it is widened, so a value with its top
    // bit set is not sign-extended on a 64-bit host. A word of 0 means that there is nothing to
    // pair, and no entry is then requested.
    const uintptr_t word = (uint32_t)IL_Word32(node, LIL_WORD_LOAD_CONSTANT_CALL_GROUP);
    if (p && word)
        PS_get_add_info_table(PS_get_add_info(p))->value = word;
}

int32_t PGLoadConstantNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_LOAD_CONSTANT))
        MemError(__LINE__, "a node of the wrong kind");
    const int32_t type = PGGetAttrCode(expression);
    const int32_t reg_type = PGGetRegisterType(expression);
    ILNode* operand = IL_Op(expression, 1);
    PsOperand o1, o2, o3;
    if (IsKind(operand, IL_IMMEDIATE)) {
        const PGImmediate v = PGImmediateValue(operand);
        const int32_t d = PGDefineRegister(destination, type);
        /* Into a general register any 32-bit value goes: the refiner loads what
         * does not fit the immediate form from a literal of its pool. */
        if (PG_RegisterClass(d) != RCLASS_GENERAL &&
            !(PGIsImmS8(v) || (PG_IsKxmModel() && PGIsImmS28(v)) || v.revise != 0))
            MemError(__LINE__, "an IMMEDIATE that does not fit 8 bits");
        switch (PG_RegisterClass(d)) {
        case RCLASS_GENERAL:
            PS_emit(KXMOVI, v.revise ? 2 : 0, PS_opnd_imm(&o1, v.value), PS_opnd_reg(&o2, (uint32_t)d));
            break;
        // The integer values 0 and 1 stand for 0.0 and 1.0 here, the two constants that have a
        // load instruction of their own; no other value can be put into a single register this
        // way.
        case RCLASS_SINGLE:
            if (v.value == 0)
                PS_emit(KXFLDI0, 0, PS_opnd_reg(&o1, (uint32_t)d));
            else if (v.value == 1)
                PS_emit(KXFLDI1, 0, PS_opnd_reg(&o1, (uint32_t)d));
            else
                MemError(__LINE__, "an invalid floating immediate");
            break;
        default:
            if (d == PSR_SR_T && v.value == 0)
                MemError(__LINE__, "the value 0 for the T bit");
            break;
        }
        // The extension follows the load because it works on the register's contents. It is left
        // out when the option says that the earlier optimizer already produces every extension
        // needed.
        if (opt_pseudo_pseudo_extend && ExtendsAfterConstant(type, v.value) &&
            !opt_lopt_generates_all_necessary_sign_extension)
            PGExtendSign(d, type);
        PGFreeRegister(d);
        return 0;
    }
    if (!IsKind(operand, IL_LIL_CONST))
        MemError(__LINE__, "the operand of a constant load is neither an IMMEDIATE nor a LIL_CONST");
    const int32_t d = pgResolveMemberAlias(PGSearchRegister(destination, reg_type), reg_type, destination, 1);
    if (opt_pseudo_pseudo_adjust_stack && Lil_GetField(operand, LF_LilConstIsOffsetFromSP))
        MemError(__LINE__, "a constant offset from the stack pointer while the emitter keeps stack offsets");
    const Csym* c = IL_WordPtr<Csym>(operand, IL_WORD_SYMBOL);
    int32_t v = (int32_t)Csym_Low(c);
    const DictSymbol* s = c->BaseSymbol;
    const COMINF* cominf = KX_Cominf;
    // Remembers the instruction that loads an address, for KeepAddInfo at the end. It stays null
    // on the paths that load a plain number, and KeepAddInfo then does nothing.
    PseudoCode* kept = nullptr;
    bool done = false;
    if (s && cominf && cominf->gbr && Lil_GetField(operand, LF_LilConstIsOffsetFromGBR)) {
        /* under -gbr=user GBR holds the start of $G0, so the offset of any
         * variable (a gbr_base one, a static under the logic of statics, or
         * one whose access the GBR memory operations converted) is its
         * address less that start */
        if (!Lil_GetField(operand, LF_LilConstIsGBRNoNameSymbol)) {
            int32_t o;
            const DictSymbol* a = Addressed(s, &o);
            /* MOV #imm,Rn sign-extends: a gbr_base variable past the first
             * 128 bytes of $G0 (its place is settled only at link time)
             * would get a negative offset, so its offset comes from the pool
             * like a gbr_base1 one */
            kept = PS_emit(KXMOVGBR1, 0, PS_opnd_symbol_mem(&o1, 0, a, o + v), PS_opnd_reg(&o2, (uint32_t)d));
        } else {
            /* a fixed address: its offset from the start of $G0, which GBR
             * holds under -gbr=user, whatever the logic of statics */
            kept = PS_emit(KXMOVGBR1, 0, PS_opnd_symbol_mem(&o1, 0, nullptr, v), PS_opnd_reg(&o2, (uint32_t)d));
            kept->GenFlags3 |= GENFLAG3_MOVGBR1;
        }
        // Tells the general-register case below that the value is already loaded; without it a
        // second load would overwrite the offset with the full address.
        done = true;
    } else if (s && Lil_GetField(operand, LF_LilConstIsGBRNoNameSymbol)) {
        /* an offset from GBR of a fixed address where GBR's value is not
         * known: the address itself would be right only when GBR holds 0 */
        MemError(__LINE__, "a GBR-relative address that the GBR settings do not allow");
    }
    switch (PG_RegisterClass(d)) {
    case RCLASS_SINGLE: {
        float f;
        // The constant is kept as raw bytes, so it is copied out instead of being read through a
        // cast pointer, which would break the aliasing rules.
        std::memcpy(&f, c->ConstValue, 4);
        if (f == 0.0f)
            PS_emit(KXFLDI0, 0, PS_opnd_reg(&o1, (uint32_t)d));
        else if (f == 1.0f)
            PS_emit(KXFLDI1, 0, PS_opnd_reg(&o1, (uint32_t)d));
        else
            MemError(__LINE__, "an invalid floating constant");
        break;
    }
    case RCLASS_DOUBLE: {
        /* a register pair of the single-precision unit takes 0.0 as two
         * zero halves; any other value, and any value on a unit that computes
         * in double precision, comes from its pool entry, which the allocator
         * loads through R0 */
        uint64_t bits = 0;
        std::memcpy(&bits, c->ConstValue, 8);
        const bool pair_of_singles = PG_FpuType() != 0 && PG_ProcessorKind() != 4 && !PG_IsKxmModel();
        // The test is on the bit pattern and not on the value, so -0.0, which has its sign bit
        // set, counts as a constant other than 0.0.
        if (bits != 0 || !pair_of_singles)
            MemError(__LINE__, "a double constant other than 0.0 that is not loaded from its pool entry");
        // Each double covers two neighbouring singles: the third one, PSR_DR0 + 2, gives FR4 and
        // FR5.
        const uint32_t first = (uint32_t)(PSR_FR0 + 2 * (d - PSR_DR0));
        PS_emit(KXFLDI0, 0, PS_opnd_reg(&o1, first));
        PS_emit(KXFLDI0, 0, PS_opnd_reg(&o1, first + 1));
        break;
    }
    case RCLASS_GENERAL:
        if (done)
            break;
        if (!s) {
            const int32_t own = Csym_AttrCode(c);
            // A 2-byte constant above the signed range gets its upper half filled with ones, the
            // form a sign-extending load would give. For instance 40000, which is 0x9C40, becomes
            // 0xFFFF9C40 or -25536.
            if ((own == ATTR_SIGNED_INT_2 || own == ATTR_UNSIGNED_INT_2) && (v < -32768 || v > 32767))
                v = (int32_t)((uint32_t)v | 0xFFFF0000u);
            PS_emit(Lil_GetField(operand, LF_LilConstAddressPart) == 1 ? KXMOVI20S : KXMOVI, 0,
                    PS_opnd_imm(&o1, v), PS_opnd_reg(&o2, (uint32_t)d));
        } else if (Sym_SectionKind(s) == 0 && cominf && cominf->pic) {
            // The position-independent load also needs R0, so the destination has to be a PAIR
            // whose second register is R0. Both conditions are tested before anything is emitted.
            if (!IsKind(destination, IL_PAIR))
                MemError(__LINE__, "a position-independent address load without a PAIR destination");
            ILNode* first = IL_ListFirst(destination);
            ILNode* second = first ? IL_NextElement(first) : nullptr;
            if (!second || PGRequiredRegNo(second) != PSR_R0)
                MemError(__LINE__, "a position-independent address load whose second register is not R0");
            /* the member offset and outermost aggregate as for the literal
             * load: a string of the literal area is an offset from its base */
            int32_t o;
            const DictSymbol* a = Addressed(s, &o);
            PS_emit(KXMOVAFC, 0, PS_opnd_symbol_mem(&o1, 0, a, o + v), PS_opnd_reg(&o2, (uint32_t)d),
                    PS_opnd_reg(&o3, PSR_R0));
        } else {
            int32_t o;
            const DictSymbol* a = Addressed(s, &o);
            uint32_t code = NULL_PSCODE;
            // The size of the literal picks the load: two bytes use the word form, four bytes the
            // long form, and other sizes cannot be read from the pool here.
            switch (c->ByteSize) {
            case 2: code = KXLOADWPC; break;
            case 4: code = KXLOADPC; break;
            default: MemError(__LINE__, "a literal of neither 2 nor 4 bytes");
            }
            kept = PS_emit(code, 0, PS_opnd_reg(&o1, (uint32_t)d), PS_opnd_symbol_mem(&o2, 0, a, o + v),
                           PS_opnd_reg(&o3, PS_NO_REG));
        }
        break;
    default:
        MemError(__LINE__, "an invalid pattern of a constant load");
    }
    KeepAddInfo(kept, expression);
    PGFreeRegister(d);
    return 0;
}

int32_t PGLoadAddressNode(ILNode* expression, ILNode* destination)
{
    if (!IsKind(expression, IL_LOAD_ADDRESS))
        MemError(__LINE__, "a node of the wrong kind");
    ILNode* operand = IL_Op(expression, 1);
    if (!IsKind(operand, IL_LIL_CONST))
        MemError(__LINE__, "the target of LOAD_ADDRESS is only a LIL_CONST node for now");
    const int32_t d = PGDefineRegister(destination, ATTR_UNSIGNED_INT_4);
    if (opt_pseudo_pseudo_adjust_stack && Lil_GetField(operand, LF_LilConstIsOffsetFromSP))
        MemError(__LINE__, "a constant offset from the stack pointer while the emitter keeps stack offsets");
    // This address load can deliver its result in R0 only, so a different choice by the allocator
    // is an error.
    if (d != PSR_R0)
        MemError(__LINE__, "an instruction fixed to R0 without R0");
    PsOperand o1, o2;
    // The pointer handed over is that of the constant itself, not of its base symbol; the cast
    // merely satisfies the type of the operand function's parameter.
    PS_emit(KXMOVA, 0, PS_opnd_reg(&o1, (uint32_t)d),
            PS_opnd_symbol_kind5(&o2, reinterpret_cast<const DictSymbol*>(IL_WordPtr<Csym>(operand, IL_WORD_SYMBOL))));
    PGFreeRegister(d);
    return 0;
}

int32_t PGPrefetchNode(ILNode* node)
{
    if (!IsKind(node, IL_PREFETCH))
        MemError(__LINE__, "a node of the wrong kind");
    PS_Emitter.mem_access_mark = PGAccessMarkOf(IL_Op(node, 3));
    // The address register is checked and released even if no instruction follows, so the register
    // state comes out the same on models without a prefetch.
    const int32_t a = pgOperandRegister(IL_Op(node, 1), ATTR_UNSIGNED_INT_4, RTYPE_GENERAL);
    /* A prefetch is only a hint: a model without the instruction gets none. */
    const int32_t kind = PG_ProcessorKind();
    // The two prefetches are available on different sets of models. Processor kind 3, for example,
    // gets the data prefetch but not the instruction one, which needs kind 2 or 4 and the matching
    // processor line as well.
    const bool has_pref = kind >= 2 || PG_IsKxmModel();
    const bool has_prefi = (kind == 2 || kind == 4) && MD_CpuRecordIsKxgLine();
    const bool for_instruction = Lil_GetField(node, LF_PrefetchIsForInstruction) != 0;
    PsOperand o;
    if (for_instruction ? has_prefi : has_pref)
        PS_emit(for_instruction ? KXPREFI : KXPREF, 0, PS_opnd_reg(&o, (uint32_t)a));
    PS_Emitter.mem_access_mark = 0;
    return 0;
}

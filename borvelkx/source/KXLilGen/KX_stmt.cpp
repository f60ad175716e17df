/*
 * Statement lowering: each MIL statement of a block becomes LIL statements of
 * the block's new list.  Assignments decide between a register move, a memory
 * store and the component-wise moves of multi-register values; RETURN moves
 * the value into the temporary of the result register and leaves the
 * LIL_RETURN to the epilogue unless the return is direct.  Conditions,
 * switches and expressions belong to expression lowering.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/il_make.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

#include "MD/gra_reg_effect.h"
void lilGenCondBranch(ILNode* condition, EvalContext context);

/* --- Predicates --------------------------------------------------------------- */

bool lilIsRegisterLeaf(const ILNode* v)
{
    if (!v)
        return false;
    switch (IL_Kind(v)) {
    case IL_BASE_ADDRESS: case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: return true;
    default: return false;
    }
}

bool lilIsRegisterTarget(const ILNode* t)
{
    if (lilNeedsMemoryAccess(t))
        return false;
    switch (IL_Kind(t)) {
    case IL_OPT_TEMP: case IL_TEMP: return true;
    case IL_ID: case IL_OPT_ID: {
        const DictSymbol* s = lilGetSymbolOfIdNode(t);
        return s && (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER);
    }
    default: return false;
    }
}

bool lilIsComplexAttr(int32_t attr) { return attr == 12 || attr == 13 || attr == 14; }

uint32_t lilBitFieldKeepMask(int32_t position, int32_t width, int32_t access_attr)
{
    int32_t unit;
    switch (access_attr) {
    case 1: case 2: unit = 8; break;
    case 3: case 4: unit = 16; break;
    case 5: case 6: unit = 32; break;
    default: LOGICAL_ERROR(1, "データ範囲がおかしい");
    }
    const int32_t p = unit == 32 ? position : position % unit;
    if (width < 1 || p < 0 || p + width > unit)
        LOGICAL_ERROR(1, "データ範囲がおかしい");
    const uint64_t unit_mask = (1ull << unit) - 1;
    const uint64_t low = (1ull << (unit - p - width)) - 1;          /* the bits after the field */
    const uint64_t high = p == 0 ? 0 : (unit_mask << (unit - p)) & unit_mask; /* the p bits before it */
    return (uint32_t)((low | high) & unit_mask);
}

/* --- Emitters ------------------------------------------------------------------ */

static void emit_assign(ILNode* target, ILNode* value, int32_t attr)
{
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, value, attr, &ignored, CONTEXT_NO_RESULT);
}

/* A constant assigned to a register of a 1- or 2-byte integer type: the
 * assignment converts it, and a register of such a type holds its value
 * extended (zero-extended for unsigned char and unsigned short, as INT_COPY
 * leaves it), so the constant loaded is the one the type can hold: -14 into
 * an unsigned short is 65522, 200 into a signed char is -56.  The pseudo-code
 * generator loads a constant as it stands. */
static ILNode* narrow_constant(ILNode* v, int32_t attr)
{
    int32_t value = 0;
    if (!lilGetImmediateValue(v, &value) &&
        !(IL_Kind(v) == IL_LIL_CONST && !lilGetConstDictField(v) && lilGetIntConstValue(v, &value)))
        return v;
    int32_t narrowed = value;
    switch (attr) {
    case ATTR_SIGNED_INT_1: narrowed = (int32_t)(int8_t)value; break;
    case ATTR_UNSIGNED_INT_1: narrowed = value & 0xFF; break;
    case ATTR_SIGNED_INT_2: narrowed = (int32_t)(int16_t)value; break;
    case ATTR_UNSIGNED_INT_2: narrowed = value & 0xFFFF; break;
    default: return v;
    }
    if (narrowed == value)
        return v;
    return lilIsImm8(narrowed, false) ? lilMakeImmediate((uint32_t)narrowed, (uint32_t)(narrowed >> 31))
                                      : lilMakeLilConst((uint32_t)narrowed, (uint32_t)(narrowed >> 31), attr);
}

static bool is_fixed_kind(const ILNode* n)
{
    if (!IL_KindTable[IL_Kind(n)].typed)
        return false;
    const int32_t k = Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode);
    return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
}

void lilGenMoveToTarget(const MemOperand& m, ILNode* v, int32_t a, int32_t b)
{
    ILNode* ignored = nullptr;
    int32_t e = a;
    /* an accumulator's integer representation is stored as integer words */
    if (dspIsAccumAttr(a) && !dspIsAccumAttr(lilGetNodeAttr(v)))
        e = ATTR_SIGNED_INT_4;
    if (m.flags & MEMOP_IN_MEMORY) {
        if (IL_Kind(v) == IL_IMMEDIATE)
            v = lilMakeNode(IL_LOAD_CONSTANT, v, nullptr, e, &ignored, CONTEXT_DEFAULT);
        /* a memory-to-memory copy goes through a temporary: with optimization
         * no instruction-level allocation gives the loaded value a register
         * between the load and the store */
        if (opt_back_is_optimize && IL_Kind(v) == IL_LOAD) {
            ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilGetNodeAttr(v));
            emit_assign(t, v, ATTR_VOID);
            v = lilCopyOperand(t);
        }
        lilGenStore(m, lilResultOf(v), e);
        return;
    }
    ILNode* target = m.base;
    if (IsLilConstOrImmediate(v)) {
        int32_t value = 0;
        if (IL_Kind(v) == IL_LIL_CONST && lilGetIntConstValue(v, &value) && lilIsImm8(value, false))
            v = lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
        v = narrow_constant(v, e);
        ILNode* load = lilMakeNode(IL_LOAD_CONSTANT, v, nullptr, e, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
        emit_assign(target, load, ATTR_VOID);
        return;
    }
    if (lilIsRegisterLeaf(v)) {
        if (is_fixed_kind(v)) {
            ILNode* dsp = lilMakeNode(IL_LIL_DSP, v, nullptr, e, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
            IL_SetWord32(dsp, 3, 6);
            ILNode* pair = lilMakeNode(IL_PAIR, lilGetConventionTemp(CONV_DSR), target, ATTR_VOID, &ignored,
                                       CONTEXT_NOT_REQUIRES_LEAF);
            emit_assign(pair, dsp, ATTR_VOID);
            return;
        }
        const bool integer = Attr_KindOfTypeCode(IL_GetNodeType(v).TypeCode) == ATTR_KIND_INTEGER;
        ILNode* copy = lilMakeNode(integer ? IL_INT_COPY : IL_FLOAT_COPY, v, nullptr, e, &ignored,
                                   CONTEXT_NOT_REQUIRES_LEAF);
        emit_assign(target, copy, ATTR_VOID);
        return;
    }
    ILNode* d = b != e ? lilNewTemp(TEMP_KIND_LOCAL, b) : target;
    emit_assign(d, v, ATTR_VOID);
    if (IL_Kind(v) == IL_MACHINE_CALL)
        lilBindCallResultReg(
            v, (lilGetNodeAttr(v) == ATTR_FLOAT_4 && !MD_CpuHasFpu()) ? ATTR_SIGNED_INT_4 : lilGetNodeAttr(v));
    if (b == 19 && e == 20) {
        ILNode* dsp = lilMakeNode(IL_LIL_DSP, lilCopyOperand(d), nullptr, 20, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
        IL_SetWord32(dsp, 3, 6);
        ILNode* pair = lilMakeNode(IL_PAIR, lilGetConventionTemp(CONV_DSR), target, ATTR_VOID, &ignored,
                                   CONTEXT_NOT_REQUIRES_LEAF);
        emit_assign(pair, dsp, ATTR_VOID);
    } else if (b != e) {
        if (is_fixed_kind(v))
            LOGICAL_ERROR(1, "固定小数点型の左辺と右辺の型が異なる");
        const bool integer = Attr_KindOfTypeCode(IL_GetNodeType(d).TypeCode) == ATTR_KIND_INTEGER;
        ILNode* copy = lilMakeNode(integer ? IL_INT_COPY : IL_FLOAT_COPY, lilCopyOperand(d), nullptr, e, &ignored,
                                   CONTEXT_NOT_REQUIRES_LEAF);
        emit_assign(target, copy, ATTR_VOID);
    }
}

void lilGenAssignStmt(ILNode* target, ILNode* value, int32_t attr)
{
    MemOperand m = {target, nullptr, nullptr, 0, 0};
    const int32_t value_attr = IL_KindTable[IL_Kind(value)].typed ? lilGetNodeAttr(value) : attr;
    lilGenMoveToTarget(m, value, attr, value_attr);
}

void lilGenAssignOp(ILNode* target, int32_t kind, ILNode* op1, ILNode* op2)
{
    ILNode* ignored = nullptr;
    const int32_t attr = lilGetNodeAttr(target);
    ILNode* op = lilMakeNode(kind, op1, op2, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    lilGenAssignStmt(target, op, attr);
}

/* --- ASSIGN ---------------------------------------------------------------------- */

static bool is_memory_reference(const ILNode* n) { return lilNeedsMemoryAccess(n); }

/* The two words of a double read back as one value through the stack: pushed
 * (or, with the fixed model, written to the bottom of the outgoing area) and
 * loaded whole. */
static ILNode* double_of_words(const Result& r)
{
    ILNode* sp = lilGetConventionTemp(CONV_SP);
    if (opt_lilgen_kxc_dynamic_stack) {
        lilPushValue(r.part[1]);
        lilPushValue(r.part[0]);
    } else {
        for (int32_t i = 0; i < 2; i++)
            lilGenStorePart(lilGetConventionTemp(CONV_SP), lilMakeImmediate((uint32_t)(4 * i), 0), r.part[i],
                            ATTR_SIGNED_INT_4, opt_back_is_optimize ? lilNewAnyObjectRefPoint() : nullptr);
    }
    const MemOperand m = {sp, lilMakeImmediate(0, 0), opt_back_is_optimize ? lilNewAnyObjectRefPoint() : nullptr, 8,
                          MEMOP_IN_MEMORY};
    ILNode* value = lilGenLoad(m, ATTR_FLOAT_8, CONTEXT_GLOBAL_TEMP).part[0];
    if (opt_lilgen_kxc_dynamic_stack)
        lilStackAdjustSP(8, CONTEXT_NO_RESULT);
    return value;
}

/* A double in memory on a model without double-precision registers: a
 * variable or an element reached through memory. */
static bool is_double_in_words(const ILNode* n)
{
    if (MD_CpuHasDoubleFpu() || !IL_KindTable[IL_Kind(n)].typed || lilGetExprAttrCode(n) != ATTR_FLOAT_8) return false;
    const int32_t k = IL_Kind(n);
    return (k == IL_ID || k == IL_OPT_ID || is_memory_reference(n)) && k != IL_BITFIELD;
}

static void lilGenAssign(ILNode* stmt)
{
    ILNode* t = IL_Op(stmt, 1);
    ILNode* s = IL_Op(stmt, 2);
    if (IL_Kind(t) == IL_OPT_TEMP && IL_Kind(s) == IL_MIL_PAIR)
        LOGICAL_ERROR(1, "代入の右辺がMIL_PAIRなのに左辺がTEMPになっている");
    if (IL_Kind(t) == IL_MIL_PAIR && IL_Kind(s) == IL_OPT_TEMP)
        LOGICAL_ERROR(1, "代入の左辺がMIL_PAIRなのに右辺がTEMPになっている");
    if (IL_Kind(t) == IL_BITFIELD) {
        lilGenBitFieldAssign(stmt);
        return;
    }
    ILNode* head = IL_GetStmtHead(stmt);
    if (head && IL_Word(head, 5) != 0) {
        Result r = lilGenExpr(s, CONTEXT_DEFAULT);
        ILNode* ignored = nullptr;
        lilMakeNode(IL_PREFETCH, lilMakeImmediate(0, 0), r.part[0], ATTR_SIGNED_INT_4, &ignored, CONTEXT_NO_RESULT);
        return;
    }
    if (is_double_in_words(t) && is_double_in_words(s) && !lilMayLiveInRegister(t) && !lilMayLiveInRegister(s)) {
        /* a double that no register of the model holds (a load of it would
         * take the floating-point unit's moves) is copied as its words; a
         * variable that may live in a register is read and written through
         * its own references only, never as words of its frame slot (which
         * the register would not see) */
        const MemOperand from = lilGenMemOperand(s, CONTEXT_STORAGE);
        const MemOperand to = lilGenMemOperand(t, CONTEXT_STORAGE);
        lilGenBlockCopy(from, to, 4);
        return;
    }
    /* x = x op c of a static byte: one logic instruction relative to GBR */
    const int32_t sk = IL_Kind(s);
    if ((IL_Kind(t) == IL_ID || IL_Kind(t) == IL_OPT_ID) && (sk == IL_BIT_AND || sk == IL_BIT_OR || sk == IL_BIT_XOR) &&
        lilGenGbrBitLogic(t, s, nullptr, nullptr))
        return;
    EvalContext c;
    const bool t_memory = is_memory_reference(t);
    if (!t_memory) {
        c = (lilHasVolatileReference(s) || opt_lilgen_kxc_assign_context_default) ? CONTEXT_DEFAULT
                                                                                 : CONTEXT_NOT_REQUIRES_LEAF;
    } else {
        c = CONTEXT_DEFAULT;
        if (is_memory_reference(s) && IL_Kind(s) != IL_BITFIELD && lilGetExprAttrCode(s) == lilGetExprAttrCode(t) &&
            lilHasVolatileReference(s) && lilHasVolatileReference(t)) {
            /* one volatile object into another: copied memory to memory, the
             * source read once and the target written once, in accesses of
             * the type's width (a scalar lies on its own alignment, up to a
             * word) */
            const MemOperand from = lilGenMemOperand(s, CONTEXT_STORAGE);
            const MemOperand to = lilGenMemOperand(t, CONTEXT_STORAGE);
            const int32_t n = lilGetTypeSize(lilGetExprAttrCode(t));
            lilGenBlockCopy(from, to, n < 4 ? n : 4);
            return;
        }
    }
    /* a complex-valued call is typed by its value, not by the place it goes to */
    const int32_t a = lilIsComplexCall(s) ? lilGetComplexCallAttrCode(s) : lilGetExprAttrCode(t);
    if ((a == 22 && opt_lilgen_dsp_accum_is_reg) || (a == 21 && opt_lilgen_dsp_accum4_is_reg))
        c |= CONTEXT_DSP_REGISTER;
    switch (lilGetTypeCategory(a)) {
    case CAT_INT:
    case CAT_FLOAT:
    case CAT_FIXED: {
        if (!opt_lilgen_gen_sign_extend && t_memory && a == ATTR_SIGNED_INT_1)
            c |= CONTEXT_NO_SIGN_EXTEND;
        if (lilIsRegisterTarget(t))
            c |= CONTEXT_REGISTER_TARGET;
        Result r = lilGenExpr(s, c);
        if ((r.flags & RESULT_STORED) || dspStoreAccumStmtValue(t, r))
            return;
        ILNode* value = r.part[0];
        const MemOperand m = lilGenMemOperand(t, CONTEXT_DEFAULT);
        if (r.part[1] && (r.flags & RESULT_FLOATING_IN_2_REGS)) {
            /* a double that a runtime routine left in two words: stored as
             * such, or joined through the stack for a register */
            if (m.flags & MEMOP_IN_MEMORY) {
                lilGenStore(m, r, a);
                return;
            }
            lilGenMoveToTarget(m, double_of_words(r), a, a);
            return;
        }
        /* a source that gave no value (a unit whose types disagree) must
         * not reach the move */
        if (!value)
            LOGICAL_ERROR(1, "ASSIGNの値がない");
        const int32_t b = IL_KindTable[IL_Kind(s)].typed ? lilGetExprAttrCode(s) : a;
        lilGenMoveToTarget(m, value, a, b);
        return;
    }
    case CAT_INT64:
    case CAT_INT128:
    case CAT_DOUBLE_PAIR:
    case CAT_QUAD: {
        Result r = lilGenExpr(s, c);
        if ((r.flags & RESULT_STORED) || dspStoreAccumStmtValue(t, r))
            return;
        const MemOperand m = lilGenMemOperand(t, CONTEXT_DEFAULT);
        if (m.flags & MEMOP_IN_MEMORY) {
            lilGenStore(m, r, a);
            return;
        }
        const int32_t n = lilGetRegisterCount(lilGetTypeCategory(a));
        Result target_parts = {};
        lilGenTempNode(&target_parts, t);
        for (int32_t i = 0; i < n; i++)
            lilGenAssignStmt(target_parts.part[i], r.part[i], lilGetNodeAttr(target_parts.part[i]));
        return;
    }
    default: LOGICAL_ERROR(1, "ASSIGNの型がおかしい");
    }
}

/* --- STR_ASSIGN -------------------------------------------------------------------- */

/* The alignment an address expression guarantees.  A pointer's target and an
 * element or member reached by subscript expansion carry the alignment of
 * their type in the node; the symbol the data flow names for the access can
 * only lower it (the object may sit at a smaller boundary than its type's). */
bool lilGetAddressAlignment(const ILNode* e, int32_t* a)
{
    *a = 1;
    bool known = false;
    switch (IL_Kind(e)) {
    case IL_ID:
    case IL_OPT_ID: {
        const DictSymbol* s = lilGetSymbolOfIdNode(e);
        if (!s)
            return false;
        *a = s->Boundary ? s->Boundary : 1;
        return true;
    }
    case IL_BYTE_INDEX: {
        const int32_t b = IL_Word32(e, 3) & 0xFF;
        if (b) {
            *a = b;
            known = true;
        }
        break;
    }
    case IL_INDIRECT: {
        const ILNode* type = IL_Op(e, 2);
        if (type && IL_Kind(type) == IL_ID && lilGetAddressAlignment(type, a))
            return true;
        *a = 1;
        const int32_t b = (int32_t)(((uint32_t)IL_Word32(e, 3) >> 4) & 0xFF);
        if (b) {
            *a = b;
            known = true;
        }
        break;
    }
    default: return false; /* an unknown alignment copies as bytes may lie */
    }
    const ILNode* ref = IL_Op(e, 3);
    if (ref && IL_Kind(ref) == IL_OPT_ID) {
        const DictSymbol* s = lilGetSymbolOfIdNode(ref);
        if (s && !(s->StorageFlags & SYM_IS_TOC_SYMBOL)) {
            const int32_t b = s->Boundary ? s->Boundary : 1;
            if (!known || b <= *a) {
                *a = b;
                known = true;
            }
        }
    }
    return known;
}

static void lilGenStrAssign(ILNode* stmt)
{
    ILNode* t = IL_Op(stmt, 1);
    ILNode* s = IL_Op(stmt, 2);
    /* a complex value is a value, not a block of bytes: it goes the way of
     * every other assignment, whose typing decides what becomes of it */
    if (lilIsComplexCall(s) || lilIsComplexAttr(lilGetExprAttrCode(t))) {
        lilGenAssign(stmt);
        return;
    }
    if (IL_Kind(s) == IL_LIB_CALL)
        LOGICAL_ERROR(1, "STR_ASSIGNにCALLが出現");
    int32_t align = (int32_t)((uint32_t)IL_Word(stmt, 2) & 0xFF);
    if (align == 0) {
        int32_t as = 1, at = 1;
        lilGetAddressAlignment(s, &as);
        lilGetAddressAlignment(t, &at);
        align = as < at ? as : at;
    }
    const MemOperand from = lilGenMemOperand(s, CONTEXT_STORAGE);
    const MemOperand to = lilGenMemOperand(t, CONTEXT_STORAGE);
    lilGenBlockCopy(from, to, align);
}

/* --- RETURN ------------------------------------------------------------------------ */

static void lilGenReturn(ILNode* stmt)
{
    BBlock* block = lilCurrentBlock();
    const bool epilogue_block = block->Kind == BB_FUNC_EPI || block->Kind == BB_ENTRY_EPI;
    ILNode* r;
    bool fresh = false;
    bool direct = false;
    if (epilogue_block || opt_lilgen_kxc_return_debug || !lilGenReturnTemplate()) {
        r = lilGenNewReturn();
        fresh = true;
        direct = epilogue_block || opt_lilgen_kxc_return_debug;
    } else {
        r = lilGenReturnTemplate();
    }
    ILNode* operand = IL_Op(stmt, 1);
    if (operand) {
        const DictSymbol* f = current_function->Symbol;
        int32_t attr = f ? lilGetSymbolAttrCode(f) : lilGetExprAttrCode(operand);
        if (current_function->ReturnSymbol)
            attr = lilGetSymbolAttrCode(current_function->ReturnSymbol);
        const int32_t category = lilGetTypeCategory(attr);
        if (category == CAT_AGGREGATE)
            LOGICAL_ERROR(1, "PowerPCではParamExpandの展開により、ここにはこないはず");
        if (category != CAT_INT && category != CAT_FLOAT)
            LOGICAL_ERROR(1, "return型がおかしい");
        Result v = lilGenExpr(operand, direct ? CONTEXT_DEFAULT : CONTEXT_NOT_REQUIRES_LEAF);
        /* a long long returned as a narrower integer (the conversion deleted)
         * returns its low word */
        if (v.part[1] && category == CAT_INT && (v.flags & RESULT_LOW_WORD_ONLY))
            v = lilResultLowWord(v);
        if (v.part[1])
            LOGICAL_ERROR(1, "返却値が複数レジスタになっている");
        int32_t index;
        if (category == CAT_INT)
            index = CONV_INT_RESULT;
        else if (attr == ATTR_FLOAT_4)
            index = MD_CpuHasFpu() ? CONV_FLOAT_RESULT : CONV_INT_RESULT;
        else if (MD_CpuHasDoubleFpu())
            index = CONV_DOUBLE_RESULT;
        else
            LOGICAL_ERROR(1, "ParamExpandの展開により、ここにはこないはず");
        ILNode* value = v.part[0];
        /* a char or short result leaves in R0 extended to the word by its
         * signedness, as the callers take it (a narrow temporary may still
         * hold the upper bits of the operation that made it) */
        if (category == CAT_INT && attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_UNSIGNED_INT_2 && value &&
            lilIsRegisterLeaf(value))
            value = lilExtendToWord(value, attr);
        ILNode* bound = value;
        if (!(direct && (!IL_KindTable[IL_Kind(value)].typed || lilGetNodeAttr(value) == attr))) {
            ILNode* temp = lilGetConventionTemp(index);
            lilSetNodeAttr(temp, attr);
            lilGenAssignStmt(temp, value, attr);
            bound = lilCopyOperand(temp);
        }
        if (fresh || IL_ListLength(r) == 0) {
            lilSetNodeRegister(bound, lilConventionRegister(index));
            if (opt_back_is_optimize)
                graGetRoutineRegEffect(current_function, 1, lilConventionRegister(index));
            IL_ListAppend(r, bound);
        }
    }
    if (direct) {
        lilGenEpilogueReturn(r);
    } else if (fresh) {
        lilGenSetReturnTemplate(r);
    }
}

/* --- Other statements ------------------------------------------------------------- */

static void lilGenExprStmt(ILNode* n)
{
    int32_t value = 0;
    if (IL_Kind(n) == IL_CONST && (lilGetNodeAttr(n) == 5 || lilGetNodeAttr(n) == 6) && lilGetIntConstValue(n, &value) &&
        value == 0) {
        ILNode* code = IL_NewNode(IL_MACHINE_CODE);
        IL_SetWord32(code, 3, 2);
        IL_SetHeader(code, IL_Header(code) | (1u << 22)); /* IsDummy */
        lilAppendStmt(code);
        return;
    }
    /* A statement that calls something is never dropped: its effect is the
     * call's, whatever the debugging and volatile settings. */
    const bool debug = CmdLine_DebugInfo != 0;
    if (!debug && !lilHasVolatileReference(n) && !lilTreeHasCall(n))
        return;
    switch (IL_Kind(n)) {
    case IL_CONST: case IL_TEMP: case IL_OPT_TEMP: case IL_ID: case IL_OPT_ID: {
        Result r = lilGenExpr(n, CONTEXT_DEFAULT);
        if (r.part[0] && !lilIsRegisterLeaf(r.part[0]))
            return;
        if (r.part[0])
            lilGenAssignStmt(lilNewTemp(TEMP_KIND_LOCAL, lilGetNodeAttr(r.part[0])), r.part[0],
                             lilGetNodeAttr(r.part[0]));
        return;
    }
    default: lilGenExpr(n, CONTEXT_VALUE_NOT_NEEDED); return;
    }
}

void lilGenStmt(ILNode* stmt)
{
    if (!stmt)
        LOGICAL_ERROR(1, "stmtがNULL");
    switch (IL_Kind(stmt)) {
    case IL_ASSIGN:
        /* read back from the C-source form: the optimizer's copy of a name */
        if (opt_lilgen_lil_make && ILMake_TakeTempCopy(stmt))
            return;
        lilGenAssign(stmt);
        return;
    case IL_RETURN: lilGenReturn(stmt); return;
    case IL_IF:
        if (IL_Word32(stmt, 2) == 2)
            lilCurrentBlock()->Words[0] |= 0x20u; /* the block flag word */
        lilGenCondBranch(IL_Op(stmt, 1), CONTEXT_DEFAULT);
        return;
    case IL_SWITCH: lilGenSwitch(stmt); return;
    case IL_ASSIGNED_GOTO: {
        Result r = lilGenExpr(IL_Op(stmt, 1), CONTEXT_DEFAULT);
        ILNode* ignored = nullptr;
        lilMakeNode(IL_LIL_ASSIGNED_GOTO, r.part[0], nullptr, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
        return;
    }
    case IL_MIL_PREFETCH: {
        Result r = lilGenExpr(IL_Op(stmt, 1), CONTEXT_DEFAULT);
        ILNode* prefetch = nullptr;
        lilMakeNode(IL_PREFETCH, lilMakeImmediate(0, 0), r.part[0], ATTR_SIGNED_INT_4, &prefetch, CONTEXT_NO_RESULT);
        return;
    }
    case IL_STR_ASSIGN: lilGenStrAssign(stmt); return;
    case IL_INFO_LIST: return;
    /* A fork and a barrier run only through the simulation runtime's
     * routines, which the parallel simulator's rewrite calls: this target
     * has no code of its own for them, so a parallelized program without
     * that rewrite is refused, not compiled. */
    case IL_BARRIER:
    case IL_FORK: {
        int32_t line = 0, file = 0;
        lilStatementPosition(stmt, &line, &file);
        Back_FatalMessageAt(KX_FindFunctionEntry((int16_t)file), line, 3999,
                            "-Ppar,exec=TRUE without -Ppsim,exec=TRUE");
    }
    case IL_BIT_ASSIGN: LOGICAL_ERROR(1, "BIT_ASSIGNノードは未サポート。");
    default: lilGenExprStmt(stmt); return;
    }
}

void lilGenStmtList(ILNode* list)
{
    /* the walk follows the list links: a split moves the rest of the list to the
     * continuation block without breaking them */
    for (ILNode* l = IL_ListFirst(list); l;) {
        ILNode* head = l;
        ILNode* next = IL_NextElement(l);
        if (IL_Kind(head) != IL_STMT_HEAD)
            LOGICAL_ERROR(1, "stmt_listの子供がstmt_headでない");
        lilSetStmtNumber(head);
        lilGenStmt(IL_Op(head, 1));
        l = next;
    }
}

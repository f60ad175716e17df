/*
 * Lowering of one MIL CALL to a LIL MACHINE_CALL: the arguments that travel
 * in registers become ARG_REGs bound to the registers that the parameter
 * expansion chose, the callee is the function's symbol (or a computed
 * address, or the TBR table), and the value lands in a temporary bound to the
 * result register of the convention.  Arguments that travel on the stack are
 * pushed just before the call (or, in the fixed model, stored at the offsets
 * the earlier phases chose), and a result returned in memory is written by the
 * callee into the assignment's target or into stack space reserved for it.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/type_sizes.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <cstring>

ILNode* lilCopyArgToTemp(ILNode* value, int32_t attr)
{
    ILNode* ignored = nullptr;
    switch (IL_Kind(value)) {
    case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: case IL_BASE_ADDRESS: {
        const bool integer = Attr_KindOfTypeCode(IL_GetNodeType(value).TypeCode) == ATTR_KIND_INTEGER;
        return lilMakeNode(integer ? IL_INT_COPY : IL_FLOAT_COPY, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    }
    case IL_LIL_CONST:
    case IL_IMMEDIATE: return lilMakeNode(IL_LOAD_CONSTANT, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    default: LOGICAL_ERROR(1, "ARGノード不正");
    }
}

void lilBindCallResultReg(ILNode* call, int32_t attr)
{
    ILNode* parent = IL_ParentThroughLinks(call);
    if (!parent || IL_Kind(parent) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(parent, 1);
    int32_t reg = 0;
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: reg = KXREG_R0; break;
    case CAT_FLOAT:
        if (attr == ATTR_FLOAT_8) {
            if (!MD_CpuHasDoubleFpu()) LOGICAL_ERROR(1, "関数戻り値の型がおかしい");
            reg = KXREG_DR0;
        } else {
            reg = MD_CpuHasFpu() ? KXREG_FR0 : KXREG_R0;
        }
        break;
    default: return;
    }
    if (IL_Kind(target) == IL_PAIR) {
        ILNode* first = IL_ListFirst(target);
        if (!first)
            LOGICAL_ERROR(1, "そんなに子供はない");
        target = first;
    }
    lilSetNodeRegister(target, reg);
}

static ILNode* lower_callee(ILNode* expr, DictSymbol** symbol)
{
    *symbol = nullptr;
    const int32_t k = IL_Kind(expr);
    if ((k == IL_ID || k == IL_OPT_ID)) {
        DictSymbol* s = lilGetSymbolOfIdNode(expr);
        if (s && Sym_Kind(s) == KIND_FUNCTION) {
            *symbol = s;
            ILNode* n = IL_NewNode(IL_LIL_ID);
            lilSetNodeAttr(n, ATTR_VOID);
            IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, s);
            return n;
        }
    }
    if (k == IL_ADDRESS && IL_Op(expr, 1) && IL_Kind(IL_Op(expr, 1)) == IL_ID)
        return lower_callee(IL_Op(expr, 1), symbol);
    /* a function designator cast to another pointer type
     * (((void (*)(int))f)(1)): the call is still a call of the function */
    if (k == IL_CONV) {
        const ILNode* inner = expr;
        while (inner && IL_Kind(inner) == IL_CONV)
            inner = IL_Op(inner, 1);
        if (inner && IL_Kind(inner) == IL_ADDRESS)
            inner = IL_Op(inner, 1);
        const int32_t ik = inner ? IL_Kind(inner) : 0;
        if (ik == IL_ID || ik == IL_OPT_ID) {
            const DictSymbol* s = lilGetSymbolOfIdNode(inner);
            if (s && Sym_Kind(s) == KIND_FUNCTION)
                return lower_callee(IL_Op(expr, 1), symbol);
        }
    }
    /* a pointer to a function: call through its value */
    return lilGenExpr(expr, CONTEXT_DEFAULT).part[0];
}

/* The per-call state: bytes to release from the stack after the call, and
 * the node that receives a result returned in memory directly (none: the
 * result area is on the stack).  Calls nest only inside argument lowering,
 * which ends before the outer call sets these. */
static int32_t pending_pop;
static ILNode* result_destination;

/* A temporary already bound to another register (the stack pointer, when the
 * argument is the address of a local at offset 0) keeps it: the argument
 * travels in a copy, or the binding would move the temporary itself. */
static bool bound_elsewhere(const ILNode* value, int32_t reg)
{
    const int32_t kind = IL_Kind(value);
    const int32_t bound = (kind == IL_LIL_TEMP || kind == IL_BASE_ADDRESS) ? lilGetNodeRegister(value) : 0;
    return bound != 0 && bound != reg;
}

static void add_arg_reg(ILNode* list, ILNode* value, int32_t reg, int32_t attr)
{
    if (opt_lilgen_kxc_arg_to_temp || !lilIsRegisterLeaf(value) || bound_elsewhere(value, reg))
        value = lilCopyArgToTemp(value, attr);
    lilSetNodeRegister(value, reg);
    ILNode* arg_reg = IL_NewNode(IL_ARG_REG);
    lilSetArgRegTypeKind(arg_reg, 3);
    IL_SetWord32(arg_reg, LIL_WORD_ARG_REG_ATTR, attr);
    IL_SetOp(arg_reg, 1, value);
    IL_SetParent(value, arg_reg);
    IL_ListAppend(list, arg_reg);
}

/* MIL generation drops an integer conversion below an ARG (the operand is
 * marked cast-deleted) and leaves the ARG in the parameter's type: the value
 * is converted here, as the CONV would have done it.  The callee takes the
 * register of a char or short parameter as extended to the whole word by the
 * parameter's signedness, and a temporary of a narrow type need not be (a
 * byte load extends by the sign, a copy keeps the upper bytes), so a narrow
 * parameter always gets its extension: else an unsigned char would reach
 * the callee negative and an int passed to a char parameter whole. */
static void convert_to_arg_type(ILNode* arg, Result* r, int32_t* attr)
{
    const int32_t want = lilGetExprAttrCode(arg);
    if (r->part[0] && lilGetTypeCategory(want) == CAT_INT && lilGetTypeCategory(*attr) == CAT_INT64 &&
        (r->flags & RESULT_LOW_WORD_ONLY)) {
        /* a long long value for a narrower parameter: its low word */
        *r = lilResultLowWord(*r);
        *attr = lilIsUnsignedAttr(*attr) ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    }
    if (!r->part[0] || lilGetTypeCategory(want) != CAT_INT || lilGetTypeCategory(*attr) != CAT_INT)
        return;
    if (want >= ATTR_SIGNED_INT_1 && want <= ATTR_UNSIGNED_INT_2) {
        r->part[0] = lilExtendToWord(r->part[0], want);
        *attr = want == ATTR_SIGNED_INT_1 || want == ATTR_SIGNED_INT_2 ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4;
    } else if (want != *attr) {
        *r = lilGenIntToInt(*r, want);
        *attr = want;
    }
}

/* A by-reference argument passes the address of its operand. */
static ILNode* argument_address(ILNode* expr)
{
    const MemOperand m = lilGenMemOperand(expr, CONTEXT_STORAGE);
    return lilMakeAddress(m, CONTEXT_DEFAULT);
}

static void record_slot_use(ILNode* call, ILNode* slot_ref)
{
    ILNode* ref = IL_Op(call, 3);
    if (ref && slot_ref && RP(slot_ref))
        lilNewRefPointFor(ref, RP(slot_ref)->Object, REF_DEFINE_AND_USE);
}

/* Copies a structure argument into its stack slot, which the call then uses. */
static void copy_structure(ILNode* call, ILNode* expr, const MemOperand& to, EvalContext context)
{
    int32_t align = 1;
    lilGetAddressAlignment(expr, &align);
    const MemOperand from = lilGenMemOperand(expr, context);
    lilGenBlockCopy(from, to, align);
    record_slot_use(call, to.ref);
}

/* A structure passed by value is copied into stack space of its own, rounded
 * up to whole words. */
static int32_t push_structure(ILNode* call, ILNode* arg, ILNode* expr)
{
    const int32_t size = IL_NodeByteSize(arg);
    if (size == -1)
        LOGICAL_ERROR(1, "引数のサイズが定数でない");
    const int32_t rounded = (size + 3) & ~3;
    lilStackAdjustSP(-rounded, CONTEXT_NO_RESULT);
    /* the slot is where the stack pointer now stands: no frame offset */
    ILNode* slot = lilNewStackRefPoint(lilStackTrackOffset(0), ATTR_SIGNED_INT_4);
    const MemOperand to = {lilGetConventionTemp(CONV_SP), lilMakeImmediate(0, 0), slot, (uintptr_t)size,
                           MEMOP_IN_MEMORY};
    copy_structure(call, expr, to, CONTEXT_STORAGE);
    return rounded;
}

/* The dynamic model: the arguments from the last to the first, so that the
 * first ends nearest the stack pointer; register arguments become ARG_REGs,
 * the others are pushed.  The list's word 1 counts the bytes pushed. */
static ILNode* lower_arguments_pushed(ILNode* call, ILNode* arg_list, EvalContext extra)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    int32_t pushed = 0;
    if (!arg_list) {
        IL_SetWord32(list, LIL_WORD_ARG_LIST_PUSHED, 0);
        return list;
    }
    const bool skip_last = (IL_Header(arg_list) & ARG_LIST_HAS_RETURN_TYPE) != 0;
    ILNode* last = IL_ListLast(arg_list);
    ILNode* first_arg = skip_last ? IL_PrevElement(last) : last;
    for (ILNode* arg = first_arg; arg; arg = IL_PrevElement(arg)) {
        ILNode* expr = IL_Op(arg, 1);
        const bool by_ref = Arg_IsPassedByRef(arg);
        int32_t attr = by_ref ? ATTR_POINTER : lilGetExprAttrCode(expr);
        const int32_t reg = Arg_RegNo(arg);
        Result r = {};
        int32_t reserved = 0;
        if (by_ref) {
            r.part[0] = argument_address(expr);
        } else {
            const int32_t category = lilGetTypeCategory(attr);
            /* a complex value has no category of its own, so no rule passes it */
            if (lilIsComplexAttr(attr))
                LOGICAL_ERROR(1, "引数の型がおかしい");
            /* a structure, or an element whose type is a block of bytes */
            if ((category == CAT_AGGREGATE || attr == ATTR_VOID || attr >= ATTR_OTHER) && IL_Kind(expr) != IL_CALL) {
                pushed += push_structure(call, arg, expr);
                continue;
            }
            /* a value for a register parameter never goes through the stack area */
            reserved = reg == 0 ? lilStackReserveArgResult(expr, attr) : 0;
            r = lilGenExpr(expr, reserved ? CONTEXT_TO_STACK_ARGS : (CONTEXT_DEFAULT | extra));
            if (reserved && r.part[0]) {
                /* the value came back in registers after all */
                lilStackAdjustSP(reserved, CONTEXT_NO_RESULT);
                reserved = 0;
            }
            pushed += reserved;
            convert_to_arg_type(arg, &r, &attr);
        }
        if (reg != 0) {
            if (!r.part[0])
                LOGICAL_ERROR(1, "パラメタ型不正");
            add_arg_reg(list, r.part[0], reg, attr);
            continue;
        }
        /* without double registers a double constant is pushed as its two
         * words, as the callee reads it, not loaded into a register first */
        if (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu() && r.part[0] && !r.part[1]
            && IL_Kind(r.part[0]) == IL_LIL_CONST)
            lilSplitWideConst(&r, r.part[0]);
        const bool two_words = ((attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8) &&
                                (r.flags & RESULT_LOW_WORD_ONLY)) ||
                               (attr == ATTR_FLOAT_8 && (r.flags & RESULT_FLOATING_IN_2_REGS)) ||
                               (attr == ATTR_SIGNED_ACCUM_8 && (r.flags & RESULT_ACCUM_IN_2_REGS));
        if (r.part[0] && two_words) {
            record_slot_use(call, lilPushValue(lilLoadConstToTemp(r.part[1])));
            record_slot_use(call, lilPushValue(lilLoadConstToTemp(r.part[0])));
            pushed += 8;
        } else if (r.part[0]) {
            record_slot_use(call, lilPushValue(r.part[0]));
            pushed += (attr == ATTR_FLOAT_8 || attr == ATTR_SIGNED_ACCUM_8) ? 8 : 4;
        } else if (reserved) {
            /* the value already stands in the reserved slot */
            record_slot_use(call, lilNewStackRefPoint(lilStackTrackOffset(0), attr));
        } else {
            LOGICAL_ERROR(1, "パラメタ型不正");
        }
    }
    IL_SetWord32(list, LIL_WORD_ARG_LIST_PUSHED, pushed);
    return list;
}

/* The fixed model: register arguments as the earlier phases assigned them,
 * stack arguments stored at the offsets their ARG nodes record. */
static ILNode* lower_arguments_fixed(ILNode* call, ILNode* arg_list, EvalContext extra)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    if (!arg_list)
        return list;
    IL_SetWord32(list, LIL_WORD_ARG_LIST_PUSHED, ArgList_StackSize(arg_list));
    const bool skip_last = (IL_Header(arg_list) & ARG_LIST_HAS_RETURN_TYPE) != 0;
    ILNode* last = IL_ListLast(arg_list);
    for (ILNode* arg = IL_ListFirst(arg_list); arg; arg = IL_NextElement(arg)) {
        if (skip_last && arg == last)
            break;
        ILNode* expr = IL_Op(arg, 1);
        const bool by_ref = Arg_IsPassedByRef(arg);
        int32_t attr = by_ref ? ATTR_POINTER : lilGetExprAttrCode(expr);
        const int32_t category = lilGetTypeCategory(attr);
        const int32_t offset = Arg_Location(arg);
        if (category == CAT_AGGREGATE) {
            const int32_t size = IL_NodeByteSize(arg);
            if (size == -1)
                LOGICAL_ERROR(1, "引数のサイズが定数でない");
            MemOperand to;
            lilMakeStackOperand(&to, offset, ATTR_SIGNED_INT_4);
            to.size = (uintptr_t)size;
            copy_structure(call, expr, to, CONTEXT_STORAGE | extra);
            continue;
        }
        if (category != CAT_INT && category != CAT_FLOAT && category != CAT_INT64 && category != CAT_DOUBLE_PAIR &&
            category != CAT_FIXED)
            LOGICAL_ERROR(1, "引数の型がおかしい");
        /* a stacked double without double registers is stored as its two
         * words: one in memory is read so, never into a floating register */
        const bool double_words = !by_ref && attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu() && Arg_RegNo(arg) == 0;
        Result r = by_ref         ? lilResultOf(argument_address(expr))
                   : double_words ? lilGenRuntimeOperand(expr)
                                  : lilGenExpr(expr, CONTEXT_DEFAULT | extra);
        if (!r.part[0])
            LOGICAL_ERROR(1, "パラメタ型不正");
        if (double_words && r.part[1] && (r.flags & RESULT_FLOATING_IN_2_REGS)) {
            for (int32_t i = 0; i < 2; i++)
                record_slot_use(call, lilStoreToStack(lilLoadConstToTemp(r.part[i]), offset + 4 * i));
            continue;
        }
        if (!by_ref)
            convert_to_arg_type(arg, &r, &attr);
        const int32_t reg = Arg_RegNo(arg);
        if (reg != 0 && !by_ref) {
            add_arg_reg(list, r.part[0], reg, attr);
            continue;
        }
        /* without double registers a double constant is stored as its two
         * words, as the callee reads it, not loaded into a register first */
        if (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu() && r.part[0] && !r.part[1]
            && IL_Kind(r.part[0]) == IL_LIL_CONST) {
            lilSplitWideConst(&r, r.part[0]);
            for (int32_t i = 0; i < 2; i++)
                record_slot_use(call, lilStoreToStack(lilLoadConstToTemp(r.part[i]), offset + 4 * i));
            continue;
        }
        const int32_t words = lilGetRegisterCount(category);
        for (int32_t i = 0; i < words && r.part[i]; i++)
            record_slot_use(call, lilStoreToStack(r.part[i], offset + 4 * i));
    }
    return list;
}

static bool args_need_global_temps(ILNode* arg_list)
{
    if (!arg_list)
        return false;
    for (ILNode* arg = IL_ListFirst(arg_list); arg; arg = IL_NextElement(arg))
        if (IL_Op(arg, 1) && lilGetExprAttrCode(IL_Op(arg, 1)) == ATTR_FLOAT_16)
            return true;
    return false;
}

/* The text's position in the front end's side file and its size travel in
 * the machine call; the call has no arguments and no value, and counts as a
 * call for the registers it may change. */
static Result lower_builtin_asm(ILNode* call, ILNode* callee, DictSymbol* symbol)
{
    if (!callee || IL_Kind(callee) != IL_LIL_ID)
        LOGICAL_ERROR(1, "インラインアセンブラの呼び出し先がLIL_IDでない");
    ILNode* machine_call = nullptr;
    Result r = {};
    r.part[0] = lilMakeNode(IL_MACHINE_CALL, IL_NewNode(IL_ARG_REG_LIST), callee, ATTR_VOID, &machine_call,
                            CONTEXT_NO_RESULT);
    uint32_t flags = (uint32_t)IL_Word(machine_call, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u);
    flags |= ((uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS) >> 1 & 0xFu) << 13;
    IL_SetWord(machine_call, LIL_WORD_CALL_FLAGS, flags);
    Lil_SetField(machine_call, LF_IsBuiltinAsm, 1);
    IL_SetWord32(machine_call, LIL_WORD_CALL_ASM_SEEK_OFFSET, IL_Word32(call, MIL_WORD_CALL_ASM_OFFSET));
    IL_SetWord32(machine_call, LIL_WORD_CALL_ASM_SIZE, IL_Word32(call, MIL_WORD_CALL_ASM_SIZE));
    IL_SetWordPtr(machine_call, LIL_WORD_CALL_SYMBOL, symbol);
    return r;
}

/* The address map of a previous link places the callee near enough for a
 * PC-relative BSR from anywhere in the current function: in its section,
 * within the branch's reach of the function's start when it lies above it,
 * and of the next function's start (the current one's end) when below.  A
 * function of the TBR table is called through the table unless
 * kxc_tbr_to_bsr lets the map decide. */
bool lilCalleeInBsrRange(const DictSymbol* symbol)
{
    constexpr uint32_t reach = 3414;
    if (!symbol)
        return false;
    const bool tbr = Sym_IsTbrFunction(symbol) || (KX_Cominf && KX_Option_Is_Tbr() == 1);
    if (!opt_lilgen_kxc_tbr_to_bsr && tbr)
        return false;
    const DictSymbol* self = current_function ? current_function->Symbol : nullptr;
    Map_PlaceSymbol(symbol);
    if (!self || symbol->MapSectionNo == 0 || symbol->MapSectionNo != self->MapSectionNo || symbol->MapAddress == 0 ||
        self->MapAddress == 0)
        return false;
    if (symbol->MapAddress >= self->MapAddress)
        return symbol->MapAddress - self->MapAddress < reach;
    const FunctionRecord* next = current_function->NextDecl;
    const DictSymbol* end = next ? next->Symbol : nullptr;
    return end && end->MapAddress != 0 && end->MapAddress > symbol->MapAddress &&
           end->MapAddress - symbol->MapAddress < reach;
}

/* How a named function is called: through the TBR function table, through
 * its address loaded into a temporary, or by its symbol (a BSR, or a BSRF
 * under pic for a function called no more than kxc_bsrf_call_ref_number
 * times).  A function of another unit reached through its address: loaded
 * into a temporary of its own, the load is an expression the low-level
 * passes can share between calls and keep out of loops. */
static ILNode* readdress_callee(ILNode* callee, DictSymbol* symbol)
{
    if (lilCalleeInBsrRange(symbol))
        return callee;
    const auto* record = static_cast<const FunctionRecord*>(symbol->Func);
    const bool tbr = Sym_IsTbrFunction(symbol) || (KX_Cominf && KX_Option_Is_Tbr() == 1);
    const bool inline_asm = record && (record->RegAttrFlags & FRA_INLINE_ASM);
    ILNode* to = nullptr;
    if (!opt_lilgen_kxc_tbr_to_jsr && !inline_asm && tbr) {
        to = lilGetConventionTemp(CONV_TBR);
    } else if (record && (record->ItemFlags & FR_ITEM_IS_EXTERNAL) &&
               (!(KX_Cominf && KX_Option_Is_Pic() == 1) || lilCallRefCount(record) > opt_lilgen_kxc_bsrf_call_ref_number)) {
        if (tbr) {
            to = lilGetConventionTemp(CONV_TBR);
        } else if (opt_lilgen_kx_temp_call) {
            ILNode* ignored = nullptr;
            to = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(symbol, 0, 0), nullptr, ATTR_POINTER, &ignored,
                             CONTEXT_DEFAULT);
        }
    }
    if (!to)
        return callee;
    IL_FreeTree(callee);
    return to;
}

/* The integer type a call's value is assigned to directly (the conversion
 * between them deleted), when it is wider than the result's own and the
 * callee's extension makes the register a value of it: a signed char
 * extended by its sign is no unsigned short. */
static int32_t wide_destination_attr(const ILNode* call, int32_t attr)
{
    const ILNode* parent = IL_ParentThroughLinks(call);
    if (!parent || IL_Kind(parent) != IL_ASSIGN || !IL_Op(parent, 1) || lilGetTypeCategory(attr) != CAT_INT)
        return attr;
    const int32_t d = lilGetExprAttrCode(IL_Op(parent, 1));
    if (lilGetTypeCategory(d) != CAT_INT || lilGetTypeSize(d) <= lilGetTypeSize(attr) ||
        (d == ATTR_UNSIGNED_INT_2 && attr == ATTR_SIGNED_INT_1))
        return attr;
    return d;
}

Result lilGenCall(ILNode* call, EvalContext context)
{
    if (IL_Kind(call) == IL_LIB_CALL)
        LOGICAL_ERROR(1, "LIB_CALLノード不正");
    ILNode* ref = IL_Op(call, 3);
    if (ref && IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    if (ref && IL_Op(call, 1))
        Make_Dummy_Refs_Of_Args(call, IL_Op(call, 1));
    /* a builtin that the front end marked for expansion */
    const uint32_t call_flags = (uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS);
    if ((opt_lilgen_kx_inline_all || (call_flags & CALL_IS_INLINE)) && !(call_flags & CALL_IS_BUILTIN_ASM)) {
        int32_t handled = 0;
        const Result r = lilGenBuiltin(call, context, &handled);
        if (handled == 1)
            return r;
        if (handled != 0)
            LOGICAL_ERROR(1, "組み込み関数の展開結果が不正");
    }
    DictSymbol* symbol = nullptr;
    ILNode* callee = lower_callee(IL_Op(call, 2), &symbol);
    /* the body of an inline-assembly function, or a block of inline assembly
     * inside a function: a call of _builtin_asm that becomes the copied text
     * where it stands, never a call of an external function */
    if (call_flags & CALL_IS_BUILTIN_ASM)
        return lower_builtin_asm(call, callee, symbol);
    const bool is_void = (context & CONTEXT_VALUE_NOT_NEEDED) != 0;
    const int32_t attr = is_void ? ATTR_VOID : lilGetExprAttrCode(call);
    const bool dynamic = opt_lilgen_kxc_dynamic_stack != 0;
    const int32_t category = lilGetTypeCategory(attr);
    if (category != CAT_INT && category != CAT_FLOAT && category != CAT_VOID &&
        !(dynamic && lilStackTypeInMemory(attr)))
        LOGICAL_ERROR(1, "関数戻り値の型がおかしい");

    /* the memory that receives a result returned in memory is reserved before
     * any argument is pushed, so that it lies above them */
    const bool in_memory = dynamic && lilStackTypeInMemory(attr);
    ILNode* destination = in_memory ? lilStackReserveCallResult(call, attr, context) : nullptr;
    const EvalContext extra = args_need_global_temps(IL_Op(call, 1)) ? CONTEXT_GLOBAL_TEMP : CONTEXT_DEFAULT;
    ILNode* list = dynamic ? lower_arguments_pushed(call, IL_Op(call, 1), extra)
                           : lower_arguments_fixed(call, IL_Op(call, 1), extra);
    const int32_t arg_bytes = dynamic ? IL_Word32(list, LIL_WORD_ARG_LIST_PUSHED) : 0;
    pending_pop = arg_bytes;
    result_destination = destination;

    /* a result returned in memory: its area's address is pushed last, nearest
     * the stack pointer, and the call itself is a statement */
    StackRefs refs = {};
    bool pushed_address = false;
    if (in_memory && !(category == CAT_AGGREGATE && !(IL_ParentThroughLinks(call) &&
                                                       IL_Kind(IL_ParentThroughLinks(call)) == IL_ARG))) {
        lilStackPushResultAddress(result_destination, pending_pop, &refs);
        pushed_address = true;
    }

    if (symbol && IL_Kind(callee) == IL_LIL_ID)
        callee = readdress_callee(callee, symbol);

    ILNode* machine_call = nullptr;
    Result r = {};
    const bool as_statement = category == CAT_VOID || in_memory;
    const int32_t call_attr = as_statement ? ATTR_VOID : attr;
    const EvalContext caller = context & ~(CONTEXT_VALUE_NOT_NEEDED | CONTEXT_TO_STACK_ARGS);
    /* Under -nortnext the callee leaves the upper bits of a char or short
     * result as they fall, and the caller extends it; under -rtnext the
     * callee has extended it, and a result assigned to a wider integer is
     * taken in a temporary of the wider type as it stands. */
    const bool narrow = !as_statement && attr >= ATTR_SIGNED_INT_1 && attr <= ATTR_UNSIGNED_INT_2;
    const bool caller_extends = narrow && !opt_lilgen_kxc_rtnext;
    const int32_t wide = !as_statement && opt_lilgen_kxc_rtnext ? wide_destination_attr(call, attr) : attr;
    /* the value lands in a temporary of its own: a variable that took it
     * straight from the result register would be bound to two registers in
     * one call when it is an argument of the call too */
    EvalContext c = as_statement ? CONTEXT_NO_RESULT : CONTEXT_DEFAULT;
    if (wide != attr)
        c = CONTEXT_NOT_REQUIRES_LEAF;
    r.part[0] = lilMakeNode(IL_MACHINE_CALL, list, callee, call_attr, &machine_call, c);
    if (wide != attr) {
        ILNode* temp = lilNewTemp(TEMP_KIND_LOCAL, wide);
        ILNode* ignored = nullptr;
        lilMakeNode(IL_LIL_ASSIGN, temp, machine_call, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
        r.part[0] = lilCopyOperand(temp);
    }
    uint32_t flags = (uint32_t)IL_Word(machine_call, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u);
    flags |= ((uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS) >> 1 & 0xFu) << 13;
    IL_SetWord(machine_call, LIL_WORD_CALL_FLAGS, flags);
    IL_SetWordPtr(machine_call, LIL_WORD_CALL_SYMBOL, symbol);
    if (ref) {
        ILNode* lil_ref = Convert_Ref_Node_To_LIL(IL_DetachNode(ref));
        lilSetThirdOperand(machine_call, lil_ref);
        lilStackRecordRefs(lil_ref, refs);
    }
    if (!as_statement)
        lilBindCallResultReg(machine_call, attr);
    if (caller_extends)
        r.part[0] = lilExtendNarrowValue(r.part[0], attr, caller);

    if (dynamic) {
        if (pushed_address)
            pending_pop += 4;
        lilStackAdjustSP(pending_pop, CONTEXT_NO_RESULT);
        pending_pop = 0;
    }
    result_destination = nullptr;
    if (in_memory) {
        r = {};
        if (destination) {
            r.flags = RESULT_STORED;
            return r;
        }
        if (context & CONTEXT_TO_STACK_ARGS)
            return r;
        return lilStackPopCallResult(attr);
    }
    return r;
}

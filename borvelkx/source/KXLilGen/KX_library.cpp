/*
 * Calls of the runtime routines.  Whatever the target cannot do in a few
 * instructions goes to a routine of the standard library, called as a
 * MACHINE_CALL whose ARG_REG_LIST binds the operands to the routine's own
 * argument registers (R0, R1, R2, or FR0/DR0 for one floating operand), which
 * differ from those of ordinary calls.  The routine's symbol is made in the
 * unit's dictionary on its first call and kept for the rest of the run.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

int32_t lilGetRuntimeResultType(int32_t id)
{
    if (id < 1 || id > RUNTIME_ROUTINE_COUNT)
        LOGICAL_ERROR(1, "実行時ルーチン種別不正");
    const int32_t t = RuntimeRoutineTable[id].result_type;
    if (opt_lilgen_kxc_64bit_runtime_p) {
        const int32_t c = lilGetTypeCategory(t);
        if (c == CAT_INT64 || c == CAT_DOUBLE_PAIR || c == CAT_FIXED || t == ATTR_SIGNED_ACCUM_4)
            return 0;
    }
    return t;
}

int32_t lilFindRuntimeRoutine(const char* name)
{
    for (int32_t id = 1; id <= RUNTIME_ROUTINE_COUNT; id++)
        if (std::strcmp(RuntimeRoutineTable[id].name, name) == 0)
            return id;
    return 0;
}

bool lilIsTbrRuntimeRoutine(int32_t id)
{
    if (id < 1 || id > RUNTIME_ROUTINE_COUNT)
        LOGICAL_ERROR(1, "実行時ルーチン種別不正");
    if (!KX_Cominf || KX_Option_Is_Tbr() != 1 || !opt_lilgen_kxc_tbr_library)
        return false;
    if (!MD_CpuIsKxm()) LOGICAL_ERROR(1, "CPU種別不正");
    const bool fpu = MD_CpuHasFpu();
    if ((id >= 25 && id <= 32) || (id >= 263 && id <= 268))
        return true;
    if ((id >= 37 && id <= 40) || (id >= 43 && id <= 56) || (id >= 59 && id <= 72))
        return !fpu;
    if (id >= 173 && id <= 226) {
        const int32_t fpu_only[] = {205, 206, 209, 210, 215, 216, 219, 220};
        const int32_t nofpu_only[] = {207, 208, 211, 212, 217, 218, 221, 222};
        for (int32_t x : fpu ? fpu_only : nofpu_only)
            if (id == x)
                return false;
        return true;
    }
    return false;
}

void lilResetRuntimeCallees(void)
{
    for (RuntimeRoutineEntry& e : RuntimeRoutineTable)
        e.callee = nullptr;
}

static DictSymbol* make_callee_symbol(int32_t id)
{
    DictSymbol templ = {};
    Sym_SetKind(&templ, KIND_FUNCTION);
    Sym_SetClass(&templ, CLASS_EXTERN_DECL);
    templ.TypeInfo |= TI_IS_COMPILER_GENERATED;
    templ.Ident = Dict_NewIdent(RuntimeRoutineTable[id].name);
    templ.LabelNo = id; /* the routine id */
    templ.BackFlags |= SYM3_RUNTIME_LIBRARY;
    templ.RunTimeNo = id;
    DictSymbol* s = Dict_NewSymbol(&templ);
    /* on the unit's list of external symbols, where the import list and the
     * label table of the final output find it */
    if (unit_root) {
        DictSymbol** at = &unit_root->ExternSymbolList;
        while (*at)
            at = &(*at)->Next;
        *at = s;
    }
    return s;
}

ILNode* lilGetRuntimeCallee(int32_t id)
{
    RuntimeRoutineEntry& e = RuntimeRoutineTable[id];
    if (!e.callee)
        e.callee = make_callee_symbol(id);
    if (lilIsTbrRuntimeRoutine(id))
        return lilGetConventionTemp(CONV_TBR);
    ILNode* n = IL_NewNode(IL_LIL_ID);
    lilSetNodeAttr(n, ATTR_VOID);
    IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, e.callee);
    return n;
}

void lilAssignRuntimeArgRegs(ILNode* list, bool first_absent)
{
    int32_t int_index = first_absent ? 1 : 0;
    int32_t float_index = 0;
    for (ILNode* l = IL_ListFirst(list); l; l = IL_NextElement(l)) {
        ILNode* arg = l;
        ILNode* value = IL_Op(arg, 1);
        const int32_t attr = lilGetNodeAttr(value);
        const bool floating = Attr_KindOfTypeCode(IL_GetNodeType(value).TypeCode) == ATTR_KIND_FLOAT &&
                              IL_KindTable[IL_Kind(value)].typed;
        if (floating && MD_CpuHasFpu()) {
            if (attr == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu()) LOGICAL_ERROR(1, "double型パラメタ異常。");
            const int32_t reg = lilFloatResultRegister(attr == ATTR_FLOAT_8 ? float_index + 1 : float_index);
            lilSetNodeRegister(value, reg);
            float_index += 2;
        } else {
            lilSetNodeRegister(value, lilRuntimeArgRegister(int_index++));
        }
    }
}

static ILNode* last_runtime_call = nullptr;

ILNode* lilLastRuntimeCall(void) { return last_runtime_call; }

Result lilGenRuntimeCall(int32_t id, ILNode* ref, EvalContext context, ILNode* a1, ILNode* a2, ILNode* a3,
                         ILNode* a4)
{
    const int32_t t = lilGetRuntimeResultType(id);
    const int32_t category = lilGetTypeCategory(t);
    ILNode* call = IL_NewNode(IL_MACHINE_CALL);
    last_runtime_call = call;
    uint32_t flags = (uint32_t)IL_Word(call, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 11) | (1u << 12)) & ~(2u | 4u);
    IL_SetWord(call, LIL_WORD_CALL_FLAGS, flags);
    const bool void_call = category == CAT_INT64 || category == CAT_DOUBLE_PAIR || category == CAT_FIXED ||
                           t == ATTR_SIGNED_ACCUM_4;
    lilSetNodeAttr(call, void_call ? ATTR_VOID : t);

    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    ILNode* args[4] = {a1, a2, a3, a4};
    int32_t position = 0;
    for (ILNode* a : args) {
        if (!a)
            continue;
        ILNode* arg = IL_NewNode(IL_ARG_REG);
        lilSetArgRegTypeKind(arg, 1);
        const int32_t own = IL_KindTable[IL_Kind(a)].typed ? lilGetNodeAttr(a) : ATTR_SIGNED_INT_4;
        int32_t widened = own;
        if (opt_lilgen_kxc_arg_to_4byte) {
            if (own == ATTR_SIGNED_INT_1 || own == ATTR_SIGNED_INT_2)
                widened = ATTR_SIGNED_INT_4;
            else if (own == ATTR_UNSIGNED_INT_1 || own == ATTR_UNSIGNED_INT_2)
                widened = ATTR_UNSIGNED_INT_4;
        }
        IL_SetWord32(arg, LIL_WORD_ARG_REG_ATTR, widened);
        /* a floating constant reaches its register by a load: no later phase
         * loads one that is bound to a register (an integral one becomes an
         * immediate or is loaded where allocation begins) */
        const bool floating_constant =
            IL_Kind(a) == IL_LIL_CONST && Attr_KindOfTypeCode(IL_GetNodeType(a).TypeCode) == ATTR_KIND_FLOAT;
        ILNode* value = (!opt_lilgen_kxc_arg_to_temp && own == widened && !floating_constant)
                            ? a
                            : lilCopyArgToTemp(a, widened);
        IL_SetOp(arg, 1, value);
        IL_SetParent(value, arg);
        IL_ListAppend(list, arg);
        if (id == 31 || id == 32) {
            if (Attr_KindOfTypeCode(IL_GetNodeType(value).TypeCode) == ATTR_KIND_FLOAT)
                LOGICAL_ERROR(1, "組み込み関数の引数の型が異なる。");
            lilSetNodeRegister(value, lilIntArgRegister(position));
        }
        position++;
    }
    if (id != 31 && id != 32)
        lilAssignRuntimeArgRegs(list, a1 == nullptr);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);

    ILNode* callee = lilGetRuntimeCallee(id);
    const bool is_tbr = IL_Kind(callee) == IL_LIL_TEMP && lilGetNodeRegister(callee) == KXREG_TBR;
    if (!is_tbr && opt_lilgen_kx_temp_call && !(KX_Cominf && KX_Option_Is_Pic() == 1)) {
        ILNode* ignored = nullptr;
        IL_FreeTree(callee);
        callee = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(RuntimeRoutineTable[id].callee, 0, 0), nullptr,
                             ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    }
    IL_SetOp(call, 2, callee);
    IL_SetParent(callee, call);

    if (ref && !IL_Op(call, 3)) {
        if (IL_Kind(ref) == IL_OPT_ID)
            ref = Convert_Ref_Node_To_LIL(IL_DetachNode(ref));
        else if (IL_Kind(ref) != IL_LIL_OPT_ID)
            LOGICAL_ERROR(1, "opt_idがOPT_IDでない");
        lilSetThirdOperand(call, ref);
    }
    IL_SetWordPtr(call, LIL_WORD_CALL_SYMBOL, RuntimeRoutineTable[id].callee);

    Result r = {};
    switch (category) {
    case CAT_INT:
    case CAT_FLOAT:
        if (t == ATTR_SIGNED_ACCUM_4) {
            lilAppendStmt(call);
        } else if (context & CONTEXT_NOT_REQUIRES_LEAF) {
            r.part[0] = call;
        } else if (context & CONTEXT_NO_RESULT) {
            lilAppendStmt(call);
        } else {
            ILNode* temp = lilNewTemp((context & CONTEXT_GLOBAL_TEMP) ? TEMP_KIND_GLOBAL : TEMP_KIND_LOCAL, t);
            ILNode* use = lilCopyOperand(temp);
            lilSetLastUse(use);
            ILNode* assign = nullptr;
            lilMakeNode(IL_LIL_ASSIGN, temp, call, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
            lilAppendStmt(assign);
            r.part[0] = use;
        }
        break;
    case CAT_INT64:
    case CAT_DOUBLE_PAIR:
    case CAT_FIXED:
    case CAT_VOID: lilAppendStmt(call); break;
    default: LOGICAL_ERROR(1, "実行時ルーチンの返却値の型がおかしい");
    }
    lilBindCallResultReg(call, (t == ATTR_FLOAT_4 && !MD_CpuHasFpu()) ? ATTR_SIGNED_INT_4 : t);
    return r;
}

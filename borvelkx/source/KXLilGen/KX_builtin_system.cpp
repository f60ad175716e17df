/*
 * The builtins of the control registers and the system instructions: the
 * interrupt mask, VBR, FPSCR, the traps, calls with a new SR, TBR, the cache
 * operations and sleep.
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

/* --- Control registers and system instructions ------------------------------------ */

void set_imask(ILNode* call)
{
    // SR is rewritten as a whole: the old value is read, its mask field (bits 4 to 7) cleared, the
    // new level merged in, and the result assigned back, so the other SR bits survive. A constant
    // level is folded here; otherwise code is emitted to compute it.
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    const int32_t w = lilWordAttr();
    int32_t value = 0;
    const bool constant = lilIsConstNode(arg) && lilGetIntConstValue(arg, &value);
    ILNode* mask = nullptr;
    // A constant is cut to four bits and placed in the field, so 3 gives 0x30 and 18 gives 0x20.
    // For 0 the mask stays null and the OR below is left out, since clearing the field already
    // gives level 0.
    if (constant) {
        if (value != 0)
            mask = lilMakeConstNode((uint32_t)(value & 15) << 4, 0, w);
    } else {
        // The AND and the shifts below work in place on their first operand, so the level needs a
        // temporary of its own; otherwise the caller's variable could be changed.
        mask = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
        make(IL_AND, mask, lilMakeConstNode(15, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
        // Two shifts by 2 move the level to bit 4: 5 becomes 20, then 80, which is 0x50.
        for (int i = 0; i < 2; i++)
            make(IL_LEFT_SHIFT, lilCopyOperand(mask), lilMakeImmediate(2, 0), w, CONTEXT_TARGET_1ST_OPERAND);
        mask = lilCopyOperand(mask);
    }
    // SR is read after the argument has been lowered, so evaluating the argument does not fall
    // between the read of SR and its write back.
    ILNode* s = make(IL_SPECIAL_COPY, reg(REG_SR), nullptr, w, CONTEXT_DEFAULT);
    // The old level must be cleared before the OR; with an old field of 0xF0, merging in 0x30
    // directly would leave 0xF0.
    make(IL_AND, s, lilMakeConstNode(0xFFFFFF0Fu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
    if (mask)
        make(IL_OR, lilCopyOperand(s), mask, w, CONTEXT_TARGET_1ST_OPERAND);
    ILNode* code = nullptr;
    sys_code(lilCopyOperand(s), w, call, CONTEXT_NOT_REQUIRES_LEAF, &code);
    emit_assign(reg(REG_SR), code);
}

ILNode* get_imask(ILNode* call)
{
    check_args(call, 0, false, nullptr);
    const int32_t w = lilWordAttr();
    // The reverse of set_imask: an SR of 0x400000F0 is shifted right by 4 in two steps to
    // 0x0400000F, and the AND with 15 leaves level 15. Each step works in place on the temporary
    // t, and operand copies are handed out because a node already used in one expression is not
    // put into another.
    ILNode* t = make(IL_SPECIAL_COPY, reg(REG_SR), nullptr, w, CONTEXT_DEFAULT);
    for (int i = 0; i < 2; i++) {
        ILNode* shift = nullptr;
        make(IL_RIGHT_SHIFT, lilCopyOperand(t), lilMakeImmediate(2, 0), w, CONTEXT_TARGET_1ST_OPERAND, &shift);
        lilSetShiftLogical(shift, true);
    }
    make(IL_AND, lilCopyOperand(t), lilMakeConstNode(15, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
    return lilCopyOperand(t);
}

ILNode* copy_of(ILNode* call, int32_t cls)
{
    check_args(call, 0, false, nullptr);
    return make(IL_SPECIAL_COPY, reg(cls), nullptr, lilWordAttr(), CONTEXT_DEFAULT);
}

void set_vbr(ILNode* call)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    ILNode* code = nullptr;
    sys_code(v, ATTR_POINTER, call, CONTEXT_NOT_REQUIRES_LEAF, &code);
    emit_assign(reg(REG_VBR), code);
}

ILNode* get_vbr(ILNode* call)
{
    check_args(call, 0, false, nullptr);
    // Reading passes the register itself as the operand and returns the value of the system code,
    // while set_vbr passes the new value and assigns the node delivered through the last parameter
    // to the register.
    ILNode* code = nullptr;
    return sys_code(reg(REG_VBR), ATTR_POINTER, call, CONTEXT_DEFAULT, &code);
}

void set_fpscr(ILNode* call)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    // Unlike VBR, this register is written through a plain special copy, with no system code node
    // and so no link to the builtin's call.
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    emit_assign(reg(REG_FPSCR), make(IL_SPECIAL_COPY, v, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

/* FSCA and FSRRA belong to the newest floating-point unit alone: elsewhere
 * the builtin is reported as not on the model (2804), which ends the
 * compilation as the other refused builtins do. */
void newest_unit_or_stop(void)
{
    // Both conditions on the CPU record must hold to go on; without a KX_Cominf nothing is checked
    // and the builtin passes.
    if (!KX_Cominf || (MD_CpuRecordLineIs(MD_CPU_LINE_KXE) && MD_CpuRecordIsKxgLine()))
        return;
    Back_IssueMessage(2804, nullptr);
    std::exit(BACK_EXIT_CANNOT_GO_ON);
}

/* --- Traps, calls with a new SR, control registers, caches --------------------------- */

enum { REG_TBR = 18, MEM_SLEEP_I = 5 };

/* A constant argument read from the MIL expression itself, so that a constant
 * stays recognisable whatever form its lowering would take: 2803 when it is
 * not a constant. */
int32_t required_constant(ILNode* arg)
{
    int32_t value = 0;
    // A negative constant arrives as MINUS over a positive one, so -5 is read as 5 and negated
    // here. One MINUS is looked through, and its operand must itself be a constant node.
    if (arg && IL_Kind(arg) == IL_MINUS && lilIsConstNode(IL_Op(arg, 1)) &&
        lilGetIntConstValue(IL_Op(arg, 1), &value))
        return -value;
    if (!(lilIsConstNode(arg) && lilGetIntConstValue(arg, &value))) {
        Back_IssueMessage(2803, nullptr);
        std::exit(BACK_EXIT_CANNOT_GO_ON);
    }
    return value;
}

/* A machine call of a system builtin or of the function that sr_jsr calls:
 * the trap number and the sr_jsr mark travel in the call node. */
ILNode* system_call(ILNode* list, ILNode* callee, DictSymbol* symbol, int32_t result_attr, ILNode* call,
                    int32_t trap, bool sr_jsr, bool builtin)
{
    // A result attribute of 0 stands for void. Such a call is emitted as a statement and the
    // function returns null, so a caller may use the returned value only when it passed a real
    // attribute.
    const int32_t attr = result_attr ? result_attr : ATTR_VOID;
    const bool as_statement = attr == ATTR_VOID;
    ILNode* node = nullptr;
    ILNode* value = lilMakeNode(IL_MACHINE_CALL, list, callee, attr, &node,
                                as_statement || sr_jsr ? CONTEXT_NOT_REQUIRES_LEAF : CONTEXT_DEFAULT);
    uint32_t flags = (uint32_t)IL_Word(node, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u);
    // Bits 1 to 4 of the builtin call's own flags move to bits 13 to 16 of the machine call: 0x0A
    // gives 5, stored as 0xA000. For sr_jsr they are not taken over, because that call node
    // describes the builtin and not the function being called.
    if (!sr_jsr)
        flags |= ((uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS) >> 1 & 0xFu) << 13;
    IL_SetWord(node, LIL_WORD_CALL_FLAGS, flags);
    Lil_SetField(node, LF_IsInline, builtin ? 1 : 0);
    Lil_SetField(node, LF_IsSrJsr, sr_jsr ? 1 : 0);
    IL_SetWord32(node, LIL_WORD_CALL_TRAP_NUMBER, trap);
    IL_SetWordPtr(node, LIL_WORD_CALL_SYMBOL, symbol);
    lilSetThirdOperand(node, take_reference(call));
    // The call becomes the source of an assignment to SR, which both places it in the statement
    // list and records SR as written by it. It must not be appended a second time, hence the
    // return before the statement case.
    if (sr_jsr) {
        emit_assign(reg(REG_SR), node);
        return nullptr;
    }
    if (as_statement) {
        lilAppendStmt(node);
        return nullptr;
    }
    lilBindCallResultReg(node, attr);
    return value;
}

void add_arg_reg(ILNode* list, ILNode* value, int32_t reg_code)
{
    // The ARG_REG node copies its attribute from the value, so an untyped value cannot be passed.
    // The value node itself is then fixed to the register, which is why callers hand in a
    // temporary or a node made for this argument.
    if (!IL_KindTable[IL_Kind(value)].typed)
        LOGICAL_ERROR(1, "型を持たないARG_REGの子ノードが出現。");
    lilSetNodeRegister(value, reg_code);
    ILNode* arg = IL_NewNode(IL_ARG_REG);
    lilSetArgRegTypeKind(arg, 3);
    IL_SetWord32(arg, LIL_WORD_ARG_REG_ATTR, lilGetNodeAttr(value));
    IL_SetOp(arg, 1, value);
    IL_SetParent(value, arg);
    IL_ListAppend(list, arg);
}

ILNode* builtin_callee(ILNode* call, DictSymbol** symbol)
{
    ILNode* expr = IL_Op(call, 2);
    *symbol = lilGetSymbolOfIdNode(expr);
    ILNode* id = IL_NewNode(IL_LIL_ID);
    const TypePair type = IL_GetNodeType(expr);
    IL_SetNodeType(id, type.Attribute, type.TypeCode);
    IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, *symbol);
    IL_SetWord32(id, LIL_WORD_ID_REG, 0);
    return id;
}

/* trapa(no), trapa_svc(no, code, a1..a4) and ldtlb(): calls of the builtin's
 * own symbol that the selector turns into TRAPA #no or LDTLB. */
ILNode* trap_call(ILNode* call, int32_t result_attr, int32_t id)
{
    DictSymbol* symbol = nullptr;
    ILNode* callee = builtin_callee(call, &symbol);
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    // The number stays 0 for ldtlb, which is also a valid trapa number, so the number alone does
    // not tell the two apart; the callee's symbol does.
    int32_t trap = 0;
    if (id == BUILTIN_LDTLB) {
        check_args(call, 0, false, nullptr);
    } else if (id == BUILTIN_TRAPA || id == BUILTIN_TRAPA_SVC) {
        ILNode* args[6] = {};
        const int32_t n = collect_args(call, id == BUILTIN_TRAPA ? 1 : 6, false, args);
        if (n < 1 || (id == BUILTIN_TRAPA_SVC && n < 2))
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        /* a constant that fits in 16 bits (a negated one too), of which the
         * instruction takes 0 to 255 */
        ILNode* number = args[0];
        // The sign is removed for the constant test and put back afterwards, so -3 is known as a
        // constant and refused by the range check with 2802, while -0 passes as 0.
        const bool negated = IL_Kind(number) == IL_MINUS;
        if (negated)
            number = IL_Op(number, 1);
        // A constant such as 300 passes this test and fails the range check with 2802; one too
        // large for 16 bits, such as 70000, already stops here with 2803.
        if (!(lilIsConstNode(number) && lilGetShortConstValue(number, &trap))) {
            Back_IssueMessage(2803, nullptr);
            std::exit(BACK_EXIT_CANNOT_GO_ON);
        }
        if (negated)
            trap = -trap;
        if (trap < 0 || trap > 255) {
            Back_IssueMessage(2802, nullptr);
            std::exit(BACK_EXIT_CANNOT_GO_ON);
        }
        // The trap number travels in the call node and takes no register. The code goes to R0 and
        // a1 to a4 go to integer argument registers 0 to 3, hence i - 2. For trapa n is 1 and the
        // list stays empty.
        for (int32_t i = 1; i < n; i++) {
            if (i == 1) {
                if (lilGetExprAttrCode(args[1]) == ATTR_POINTER)
                    LOGICAL_ERROR(1, "引数の型が異なる。");
                add_arg_reg(list, lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0], KXREG_R0);
            } else {
                add_arg_reg(list, lilCopyArgToTemp(lilGenExpr(args[i], CONTEXT_DEFAULT).part[0],
                                                   lilGetExprAttrCode(args[i])),
                            lilIntArgRegister(i - 2));
            }
        }
    } else {
        LOGICAL_ERROR(1, "組み込み関数が異なる。");
    }
    return system_call(list, callee, symbol, result_attr, call, trap, false, true);
}

/* sr_jsr(function, level): the function is called with SR's interrupt mask
 * set to the level and the bits 28 and 29 cleared. */
void sr_jsr(ILNode* call)
{
    ILNode* list_in = IL_Op(call, 1);
    if (!list_in)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    if (!IL_Op(call, 2) || !lilGetSymbolOfIdNode(IL_Op(call, 2)))
        LOGICAL_ERROR(1, "組み込み関数の引数がおかしい");
    ILNode* args[2] = {};
    int32_t n = 0;
    for (ILNode* arg = IL_ListFirst(list_in); arg; arg = IL_NextElement(arg)) {
        if (!IL_Op(arg, 1))
            LOGICAL_ERROR(1, "組み込み関数の引数がおかしい");
        // Checked before the store, since args has room for two.
        if (n == 2)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        args[n++] = IL_Op(arg, 1);
    }
    /* without a level there is no mask to set */
    if (n != 2)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* function = args[0];
    DictSymbol* symbol = nullptr;
    ILNode* callee;
    // A function named directly, or by its address in the next branch, is called through its
    // symbol. Any other expression is lowered to a value that serves as the callee, and symbol
    // then stays null.
    if ((IL_Kind(function) == IL_ID || IL_Kind(function) == IL_OPT_ID) && lilGetSymbolOfIdNode(function) &&
        Sym_Kind(lilGetSymbolOfIdNode(function)) <= KIND_ENTRY) {
        symbol = lilGetSymbolOfIdNode(function);
        callee = IL_NewNode(IL_LIL_ID);
        const TypePair type = IL_GetNodeType(function);
        IL_SetNodeType(callee, type.Attribute, type.TypeCode);
        IL_SetWordPtr(callee, LIL_WORD_ID_SYMBOL, symbol);
    } else if (IL_Kind(function) == IL_ADDRESS && IL_Op(function, 1) && IL_Kind(IL_Op(function, 1)) == IL_ID &&
               Sym_Kind(lilGetSymbolOfIdNode(IL_Op(function, 1))) <= KIND_ENTRY) {
        symbol = lilGetSymbolOfIdNode(IL_Op(function, 1));
        callee = IL_NewNode(IL_LIL_ID);
        lilSetNodeAttr(callee, ATTR_VOID);
        IL_SetWordPtr(callee, LIL_WORD_ID_SYMBOL, symbol);
    } else {
        callee = lilGenExpr(function, CONTEXT_DEFAULT).part[0];
    }
    const int32_t w = lilWordAttr();
    ILNode* s = make(IL_SPECIAL_COPY, reg(REG_SR), nullptr, w, CONTEXT_DEFAULT);
    if (IL_Kind(args[1]) == IL_CONST) {
        const int32_t level = lilGetSignedIntConst(args[1]) & 15;
        if (level == 0) {
            s = make(IL_AND, s, lilMakeConstNode(0xCFFFFFFFu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
        } else {
            // This constant clears the mask field as well as bits 28 and 29, so the OR below can
            // put in the level, for example 5 * 16 = 0x50.
            s = make(IL_AND, s, lilMakeConstNode(0xCFFFFF0Fu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
            ILNode* c = make(IL_LOAD_CONSTANT, lilMakeLilConst((uint32_t)level * 16, 0, w), nullptr, w,
                             CONTEXT_DEFAULT);
            s = make(IL_OR, s, c, w, CONTEXT_TARGET_1ST_OPERAND);
        }
    } else {
        ILNode* level = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
        s = make(IL_AND, s, lilMakeConstNode(0xCFFFFF0Fu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
        // The AND delivers a new value instead of working in place, so the level's source stays
        // unchanged; the shifts may then overwrite that value. A level of 0x25 becomes 5, then 20,
        // then 80.
        ILNode* l = make(IL_AND, level, lilMakeImmediate(15, 0), w, CONTEXT_DEFAULT);
        for (int i = 0; i < 2; i++)
            l = make(IL_LEFT_SHIFT, l, lilMakeImmediate(2, 0), w, CONTEXT_TARGET_1ST_OPERAND);
        s = make(IL_OR, s, l, w, CONTEXT_TARGET_1ST_OPERAND);
    }
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    // The new SR value travels in the first integer argument register and is the sole entry of the
    // list. The function gets no arguments of its own, and the attribute 0 below drops any result.
    add_arg_reg(list, s, lilIntArgRegister(0));
    system_call(list, callee, symbol, 0, call, 0, true, false);
}

/* set_gbr, the cache builtins, synco and dummy_inst: one SYS_CODE each, named
 * by the builtin's symbol. */
void sys_code_builtin(ILNode* call, int32_t id)
{
    ILNode* list = IL_Op(call, 1);
    ILNode* operand = nullptr;
    int32_t n = 0;
    // Each argument is checked, but only the first is lowered; a surplus one is caught by the
    // count after the loop. A missing list counts as no arguments.
    for (ILNode* arg = list ? IL_ListFirst(list) : nullptr; arg; arg = IL_NextElement(arg)) {
        ILNode* expr = IL_Op(arg, 1);
        if (lilGetTypeCategory(lilGetExprAttrCode(expr)) != CAT_INT)
            LOGICAL_ERROR(1, "引数の型が異なる。");
        /* the instruction takes a value, never an address of one */
        if (Arg_IsPassedByRef(arg))
            LOGICAL_ERROR(1, "引数がアドレス渡し。");
        /* LDC and the cache operations take their operand from a register */
        if (n++ == 0)
            operand = lilLoadConstToTemp(lilGenExpr(expr, CONTEXT_DEFAULT).part[0]);
    }
    // The range test relies on the order of the builtin numbers: an id placed between BUILTIN_ICBI
    // and BUILTIN_OCBWB is taken to need exactly one operand.
    const bool one = id == BUILTIN_SET_GBR || (id >= BUILTIN_ICBI && id <= BUILTIN_OCBWB);
    if (n != (one ? 1 : 0))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* code = nullptr;
    // Setting GBR yields a value that is assigned to the register; the other builtins have no
    // result, so their node is appended as a void statement, with an operand only if there is one.
    if (id == BUILTIN_SET_GBR) {
        make(IL_SYS_CODE, operand, nullptr, lilGetNodeAttr(reg(REG_GBR)), CONTEXT_NOT_REQUIRES_LEAF, &code);
        emit_assign(reg(REG_GBR), code);
    } else {
        code = IL_NewNode(IL_SYS_CODE);
        lilSetNodeAttr(code, ATTR_VOID);
        if (operand) {
            IL_SetOp(code, 1, operand);
            IL_SetParent(operand, code);
        }
        lilAppendStmt(code);
    }
    // Both branches have already emitted the node, which is completed in place here, so each of
    // them must leave it in code.
    lilSetThirdOperand(code, take_reference(call));
    IL_SetWordPtr(code, LIL_WORD_SYS_CODE_SYMBOL, lilGetSymbolOfIdNode(IL_Op(call, 2)));
}

void sleep_i(ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    ILNode* first = list ? IL_ListFirst(list) : nullptr;
    if (!first || IL_NextElement(first))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* arg = IL_Op(first, 1);
    if (lilGetTypeCategory(lilGetExprAttrCode(arg)) != CAT_INT)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    const int32_t n = required_constant(arg);
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, ATTR_POINTER);
    // The constant is passed as two words, the upper one filled with the sign: -4 gives 0xFFFFFFFC
    // and 0xFFFFFFFF. The temporary t is both the base of the address and the target of the
    // assignment below.
    ILNode* node = mem_direct(lilCopyOperandUnmarked(t), lilMakeImmediate((uint32_t)n, (uint32_t)(n >> 31)),
                              take_reference(call), MEM_SLEEP_I, 0);
    lilSetNodeAttr(node, ATTR_POINTER);
    emit_assign(t, node);
}

void set_tbr(ILNode* call)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    // The copy is left as a node of its own instead of being put into a temporary, so it stands
    // directly as the source of the assignment to TBR.
    emit_assign(reg(REG_TBR), make(IL_SPECIAL_COPY, v, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

} // namespace kxbuiltin

/*
 * The builtin functions: a call of a function whose name begins with
 * "_builtin_" and that the front end marked for expansion becomes the LIL of
 * the instruction behind it instead of a call.  The table below names every
 * builtin with its result type; the dispatcher checks the call's value type
 * against the row and hands the call to the family that expands it.  The
 * families read and write the system registers through their dedicated
 * temporaries, reach memory relative to GBR through ordinary loads and stores
 * or MEM_DIRECT operations, and carry the call's reference operand over to
 * the node that touches memory or a system register (an expansion that
 * touches memory several times gives each access a copy of its own).  The
 * multiply-and-accumulate steps are unrolled for small constant counts and
 * looped otherwise; strcpy of a short literal may be copied in line; the
 * vector and matrix builtins work on FR0-FR7 and XMTRX; the traps and sr_jsr
 * are machine calls that carry their trap number or SR mark.  A builtin whose
 * family is not built yet ends the compilation with an internal error that
 * names it; a name that is not in the table stays an ordinary call.
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/phase_services.h"
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/mil_fields.h"
#include "KXLilGen/KX_builtin.h"
#include "KXLilGen/lil_ops.h"

namespace {

struct BuiltinEntry {
    int32_t id;
    const char* name;
    int32_t type;
};

constexpr int32_t SI4 = ATTR_SIGNED_INT_4, UI4 = ATTR_UNSIGNED_INT_4;

const BuiltinEntry kBuiltins[] = {
#define KX_BUILTIN(id, name, type) {BUILTIN_##id, name, type},
#include "KXLilGen/KX_builtins.def"
#undef KX_BUILTIN
    {BUILTIN_COUNT, "", ATTR_VOID},
};

/* Dedicated temporaries of the system registers. */
enum { REG_T = 4, REG_CS = 6, REG_SR = 7, REG_MACH = 8, REG_MACL = 9, REG_FPSCR = 11, REG_GBR = 14, REG_VBR = 15 };

enum { MEM_AND = 0, MEM_OR = 1, MEM_XOR = 2, MEM_TST = 3, MEM_TAS = 4 };
enum { MACHINE_SLEEP = 0, MACHINE_NOP = 2, MACHINE_TRACE = 16 };

[[noreturn]] void not_available(const char* name)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of the builtin %s is not available yet", name);
}

ILNode* reg(int32_t cls) { return lilGetConventionTemp(cls); }

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where = nullptr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, flags);
}

void emit_assign(ILNode* target, ILNode* value)
{
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, value, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

/* The argument expressions of a builtin that takes at most `max` of them,
 * each of the integer category (floating when asked) and none passed by
 * address; the count found.  A builtin that takes arguments needs the list. */
int32_t collect_args(ILNode* call, int32_t max, bool floating, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    if (!list)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    int32_t n = 0;
    for (ILNode* arg = IL_ListFirst(list); arg; arg = IL_NextElement(arg)) {
        if (n == max)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        ILNode* expr = IL_Op(arg, 1);
        const int32_t category = lilGetTypeCategory(lilGetExprAttrCode(expr));
        const bool ok = floating ? lilIsFloatCategory(category) : category == CAT_INT;
        if (!ok)
            LOGICAL_ERROR(1, "引数の型が異なる。");
        if (Arg_IsPassedByRef(arg))
            LOGICAL_ERROR(1, "引数がアドレス渡し。");
        out[n++] = expr;
    }
    return n;
}

/* The same for a builtin of exactly `count` arguments. */
void check_args(ILNode* call, int32_t count, bool floating, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    if (count == 0) {
        if (list && IL_ListFirst(list))
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        return;
    }
    if (collect_args(call, count, floating, out) != count)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
}

/* The CALL's reference operand, detached; null without one. */
ILNode* detach_reference(ILNode* call)
{
    ILNode* ref = IL_Op(call, 3);
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    return IL_DetachNode(ref);
}

/* A leaf of its own for one more access of an expansion that touches memory
 * several times: a copy of the detached reference with its data-flow
 * information. */
ILNode* reference_copy(ILNode* detached)
{
    return detached ? Convert_Ref_Node_To_LIL(Copy_Tree_With_Dflow_Info(detached)) : nullptr;
}

/* A register list of the nodes given, in their order. */
ILNode* pair_of(std::initializer_list<ILNode*> nodes)
{
    ILNode* pair = IL_NewNode(IL_PAIR);
    for (ILNode* n : nodes)
        IL_ListAppend(pair, n);
    return pair;
}

/* The memory at base + displacement, accessed `size` bytes wide. */
MemOperand memory_at(ILNode* base, int32_t displacement, ILNode* leaf, int32_t size)
{
    return MemOperand{base, lilMakeImmediate((uint32_t)displacement, 0), leaf, (uintptr_t)size, MEMOP_IN_MEMORY};
}

/* The CALL's reference operand, detached and turned into its LIL leaf. */
ILNode* take_reference(ILNode* call)
{
    ILNode* ref = detach_reference(call);
    return ref ? Convert_Ref_Node_To_LIL(ref) : nullptr;
}

/* The leaf of a GBR-relative access, with the reference of the GBR area that
 * the access uses or defines chained to it. */
ILNode* gbr_reference(ILNode* call, bool uses, bool defines)
{
    ILNode* leaf = take_reference(call);
    if (leaf && opt_back_is_optimize) {
        ILNode* area = lilNewGbrMemRefPoint(uses, defines, lilGetNodeAttr(reg(REG_GBR)));
        if (area)
            Set_Alias_RefPoint(leaf, area, 1);
    }
    return leaf;
}

ILNode* sys_code(ILNode* operand, int32_t attr, ILNode* call, EvalContext flags, ILNode** where)
{
    ILNode* node = make(IL_SYS_CODE, operand, nullptr, attr, flags, where);
    ILNode* code = *where;
    lilSetThirdOperand(code, take_reference(call));
    IL_SetWordPtr(code, LIL_WORD_SYS_CODE_SYMBOL, lilGetSymbolOfIdNode(IL_Op(call, 2)));
    return node;
}

void emit_machine_code(int32_t code, ILNode* operand)
{
    ILNode* node = IL_NewNode(IL_MACHINE_CODE);
    lilSetNodeAttr(node, lilWordAttr());
    Lil_SetField(node, LF_MachineCodeOpCode, code);
    if (operand)
        IL_ListAppend(node, operand);
    lilAppendStmt(node);
}

/* --- Control registers and system instructions ------------------------------------ */

void set_imask(ILNode* call)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    const int32_t w = lilWordAttr();
    int32_t value = 0;
    const bool constant = lilIsConstNode(arg) && lilGetIntConstValue(arg, &value);
    ILNode* mask = nullptr;
    if (constant) {
        if (value != 0)
            mask = lilMakeConstNode((uint32_t)(value & 15) << 4, 0, w);
    } else {
        mask = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
        make(IL_AND, mask, lilMakeConstNode(15, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
        for (int i = 0; i < 2; i++)
            make(IL_LEFT_SHIFT, lilCopyOperand(mask), lilMakeImmediate(2, 0), w, CONTEXT_TARGET_1ST_OPERAND);
        mask = lilCopyOperand(mask);
    }
    ILNode* s = make(IL_SPECIAL_COPY, reg(REG_SR), nullptr, w, CONTEXT_DEFAULT);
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
    ILNode* code = nullptr;
    return sys_code(reg(REG_VBR), ATTR_POINTER, call, CONTEXT_DEFAULT, &code);
}

void set_fpscr(ILNode* call)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    emit_assign(reg(REG_FPSCR), make(IL_SPECIAL_COPY, v, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

/* FSCA and FSRRA belong to the newest floating-point unit alone: elsewhere
 * the builtin is reported as not on the model (2804), which ends the
 * compilation as the other refused builtins do. */
void newest_unit_or_stop(void)
{
    if (!KX_Cominf || (KX_Cominf->cpu_type == 4 && (KX_Cominf->advance_mode & 1)))
        return;
    Back_IssueMessage(2804, nullptr);
    std::exit(BACK_EXIT_CANNOT_GO_ON);
}

/* --- GBR-relative accesses, test-and-set, prefetch --------------------------------- */

/* A constant argument that the instruction holds: message 2803 when it is not
 * a constant, 2802 when it is out of range; either ends the compilation. */
int32_t checked_constant(ILNode* node, int32_t limit, int32_t step)
{
    int32_t value = 0;
    if (!(lilIsConstNode(node) && lilGetShortConstValue(node, &value))) {
        Back_IssueMessage(2803, nullptr);
        std::exit(BACK_EXIT_CANNOT_GO_ON);
    }
    if (value < 0 || value > limit || value % step != 0) {
        Back_IssueMessage(2802, nullptr);
        std::exit(BACK_EXIT_CANNOT_GO_ON);
    }
    return value;
}

void offset_limits(int32_t attr, int32_t* limit, int32_t* step)
{
    const int32_t size = lilGetTypeSize(attr);
    *limit = 255 * size;
    *step = size;
}

/* The offset of a GBR read or write: lowered, checked, and kept as an
 * immediate displacement. */
ILNode* gbr_offset(ILNode* arg, int32_t attr)
{
    int32_t limit = 0, step = 1;
    offset_limits(attr, &limit, &step);
    const int32_t offset = checked_constant(arg, limit, step);
    return lilMakeImmediate((uint32_t)offset, 0);
}

Result gbr_read(ILNode* call, int32_t attr, EvalContext context)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    MemOperand m = {reg(REG_GBR), gbr_offset(arg, attr), nullptr, (uintptr_t)lilGetTypeSize(attr), MEMOP_IN_MEMORY};
    m.ref = gbr_reference(call, true, false);
    return lilGenLoad(m, attr, context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
}

void gbr_write(ILNode* call, int32_t attr)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* offset = gbr_offset(args[0], attr);
    const Result value = lilGenExpr(args[1], CONTEXT_DEFAULT);
    MemOperand m = {reg(REG_GBR), offset, nullptr, (uintptr_t)lilGetTypeSize(attr), MEMOP_IN_MEMORY};
    m.ref = gbr_reference(call, false, true);
    lilGenStore(m, value, attr);
}

ILNode* mem_direct(ILNode* base, ILNode* index, ILNode* leaf, int32_t code, int32_t value)
{
    ILNode* node = IL_NewNode(IL_MEM_DIRECT);
    IL_SetOp(node, 1, base);
    IL_SetParent(base, node);
    IL_SetOp(node, 2, index);
    IL_SetParent(index, node);
    lilSetNodeAttr(node, ATTR_SIGNED_INT_1);
    lilSetThirdOperand(node, leaf);
    Lil_SetField(node, LF_MemDirectCode, code);
    Lil_SetField(node, LF_MemDirectValue, value);
    return node;
}

ILNode* gbr_logic(ILNode* call, int32_t result_attr, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* index = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    const int32_t value = checked_constant(args[1], 255, 1);
    int32_t code;
    switch (id) {
    case BUILTIN_GBR_AND_BYTE: code = MEM_AND; break;
    case BUILTIN_GBR_OR_BYTE: code = MEM_OR; break;
    case BUILTIN_GBR_XOR_BYTE: code = MEM_XOR; break;
    case BUILTIN_GBR_TST_BYTE: code = MEM_TST; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    index = lilMemDirectIndex(index);
    ILNode* node = mem_direct(reg(REG_GBR), index, gbr_reference(call, true, code != MEM_TST), code, value);
    if (code != MEM_TST) {
        lilAppendStmt(node);
        return nullptr;
    }
    emit_assign(reg(REG_T), node);
    if (!result_attr)
        return nullptr;
    ILNode* copy = make(IL_SPECIAL_COPY, reg(REG_T), nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    emit_assign(r, copy);
    make(IL_EXCLUSIVE_OR, lilCopyOperand(r), lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, CONTEXT_TARGET_1ST_OPERAND);
    return lilCopyOperand(r);
}

Result tas(ILNode* call, int32_t result_attr, EvalContext context)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* address = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    ILNode* node = mem_direct(address, lilMakeImmediate(0, 0), take_reference(call), MEM_TAS, 0);
    emit_assign(reg(REG_T), node);
    Result r = {};
    if (result_attr)
        r.part[0] = make(IL_SPECIAL_COPY, reg(REG_T), nullptr, ATTR_SIGNED_INT_4,
                         context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

void prefetch(ILNode* call, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* address = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    ILNode* node = IL_NewNode(IL_PREFETCH);
    IL_SetOp(node, 1, address);
    IL_SetParent(address, node);
    if (id == BUILTIN_PREFI)
        Lil_SetField(node, LF_PrefetchIsForInstruction, 1);
    lilAppendStmt(node);
}

/* --- Product halves, swaps, extract, clips ------------------------------------------- */

Result dmul_half(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    int32_t attr;
    switch (id) {
    case BUILTIN_DMULU_H:
    case BUILTIN_DMULU_L: attr = ATTR_UNSIGNED_INT_4; break;
    case BUILTIN_DMULS_H:
    case BUILTIN_DMULS_L: attr = ATTR_SIGNED_INT_4; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    lilAssignToPair(reg(REG_MACH), reg(REG_MACL), make(IL_INT_MPY, a, b, attr, CONTEXT_NOT_REQUIRES_LEAF));
    const bool high = id == BUILTIN_DMULU_H || id == BUILTIN_DMULS_H;
    Result r = {};
    r.part[0] = make(IL_SPECIAL_COPY, reg(high ? REG_MACH : REG_MACL), nullptr, lilGetExprAttrCode(call),
                     context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

Result swap(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    const EvalContext flags = context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP);
    Result r = {};
    switch (id) {
    case BUILTIN_TRACE: emit_machine_code(MACHINE_TRACE, v); break;
    case BUILTIN_SWAPB: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_2, flags); break;
    case BUILTIN_SWAPW: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_4, flags); break;
    case BUILTIN_END_CNVL: {
        ILNode* t = v;
        const int32_t steps[3] = {ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_2};
        for (int32_t attr : steps) {
            ILNode* temp = lilNewTemp(TEMP_KIND_LOCAL, ATTR_UNSIGNED_INT_4);
            emit_assign(temp, make(IL_SWAP, t, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF));
            t = lilCopyOperand(temp);
        }
        r.part[0] = t;
        break;
    }
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return r;
}

ILNode* xtrct(ILNode* call, int32_t result_attr)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    ILNode* v = make(IL_XTRCT, b, a, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
    return result_attr ? v : nullptr;
}

ILNode* clip(ILNode* call, int32_t result_attr, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    if (id < BUILTIN_CLIPSB || id > BUILTIN_CLIPUW)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const bool is_unsigned = id >= BUILTIN_CLIPUB;
    const int32_t size = (id == BUILTIN_CLIPSB || id == BUILTIN_CLIPUB) ? 1 : 2;
    const int32_t attr = is_unsigned ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4;
    ILNode* node = make(IL_CLIP, v, nullptr, attr, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(node, LF_ClipByteSize, size);
    Lil_SetField(node, LF_ClipIsLogical, is_unsigned ? 1 : 0);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, attr);
    lilAssignToPair(r, reg(REG_CS), node);
    return result_attr ? lilCopyOperand(r) : nullptr;
}

/* --- The T bit ------------------------------------------------------------------------ */

enum { MACHINE_DIV1 = 6, MACHINE_DIV0S = 7, MACHINE_DIV0U = 8, MACHINE_MOVT = 9 };

ILNode* t_bit_arith(ILNode* call, int32_t result_attr, int32_t id)
{
    struct Row {
        int32_t kind, count;
        bool reads_t, returns_t, logical;
        int32_t attr;
    };
    static const Row rows[] = {
        {IL_INT_ADD, 2, true, false, false, SI4},      {IL_INT_ADD, 2, true, true, false, SI4},
        {IL_INT_ADD, 2, false, false, false, SI4},     {IL_INT_ADD, 2, false, true, false, SI4},
        {IL_INT_SUB, 2, true, false, false, SI4},      {IL_INT_SUB, 2, true, true, false, SI4},
        {IL_INT_SUB, 2, false, false, false, SI4},     {IL_INT_SUB, 2, false, true, false, SI4},
        {IL_INT_SUB, 1, true, false, false, SI4},      {IL_LEFT_ROTATE, 1, false, false, false, UI4},
        {IL_RIGHT_ROTATE, 1, false, false, false, UI4}, {IL_LEFT_ROTATE, 1, true, false, false, UI4},
        {IL_RIGHT_ROTATE, 1, true, false, false, UI4}, {IL_LEFT_SHIFT, 1, false, false, true, UI4},
        {IL_RIGHT_SHIFT, 1, false, false, true, UI4},  {IL_RIGHT_SHIFT, 1, false, false, false, SI4},
    };
    if (id < BUILTIN_ADDC || id > BUILTIN_SHAR)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const Row& row = rows[id - BUILTIN_ADDC];
    ILNode* args[2] = {};
    check_args(call, row.count, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = row.count == 2 ? lilGenExpr(args[1], CONTEXT_DEFAULT).part[0] : nullptr;
    ILNode* first = a;
    ILNode* second = b;
    if (id == BUILTIN_NEGC) {
        first = lilMakeImmediate(0, 0);
        second = a;
    } else if (row.count == 1) {
        second = lilMakeImmediate(1, 0);
    }
    ILNode* node = make(row.kind, first, second, row.attr, CONTEXT_NOT_REQUIRES_LEAF);
    if (row.reads_t)
        lilSetThirdOperand(node, reg(REG_T));
    if (row.kind == IL_LEFT_SHIFT || row.kind == IL_RIGHT_SHIFT)
        lilSetShiftLogical(node, row.logical);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, row.attr);
    lilAssignToPair(r, reg(REG_T), node);
    if (!result_attr)
        return nullptr;
    if (row.returns_t)
        return make(IL_SPECIAL_COPY, reg(REG_T), nullptr, lilWordAttr(), CONTEXT_DEFAULT);
    return lilCopyOperand(r);
}

void set_clear_t(ILNode* call, int32_t id)
{
    check_args(call, 0, false, nullptr);
    if (id != BUILTIN_CLRT && id != BUILTIN_SETT)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    emit_assign(reg(REG_T), make(IL_SPECIAL_COPY, lilMakeImmediate(id == BUILTIN_SETT ? 1 : 0, 0), nullptr, lilWordAttr(),
                                 CONTEXT_NOT_REQUIRES_LEAF));
}

ILNode* machine_code(int32_t code, ILNode* a, ILNode* b, int32_t attr)
{
    ILNode* node = IL_NewNode(IL_MACHINE_CODE);
    lilSetNodeAttr(node, attr);
    Lil_SetField(node, LF_MachineCodeOpCode, code);
    if (a)
        IL_ListAppend(node, a);
    if (b)
        IL_ListAppend(node, b);
    return node;
}

ILNode* movt_get_tbr(ILNode* call, int32_t result_attr, int32_t id)
{
    check_args(call, 0, false, nullptr);
    ILNode* v;
    if (id == BUILTIN_MOVT) {
        ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
        emit_assign(t, machine_code(MACHINE_MOVT, reg(REG_T), nullptr, lilWordAttr()));
        v = lilCopyOperand(t);
    } else if (id == BUILTIN_GET_TBR) {
        v = make(IL_SPECIAL_COPY, reg(18), nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    } else {
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return result_attr ? v : nullptr;
}

ILNode* div_step(ILNode* call, int32_t result_attr, int32_t id)
{
    if (id == BUILTIN_DIV0U) {
        check_args(call, 0, false, nullptr);
        if (result_attr)
            LOGICAL_ERROR(1, "リターン型不正。");
        emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0U, nullptr, nullptr, lilWordAttr()));
        return nullptr;
    }
    if (id != BUILTIN_DIV1 && id != BUILTIN_DIV0S)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    if (id == BUILTIN_DIV1) {
        ILNode* t = make(IL_INT_COPY, a, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
        lilAssignToPair(lilCopyOperand(t), reg(REG_SR),
                        machine_code(MACHINE_DIV1, lilCopyOperand(t), b, lilWordAttr()));
        return result_attr ? make(IL_INT_COPY, lilCopyOperand(t), nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT)
                           : nullptr;
    }
    emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0S, a, b, lilWordAttr()));
    return result_attr ? make(IL_SPECIAL_COPY, reg(REG_T), nullptr, lilWordAttr(), CONTEXT_DEFAULT) : nullptr;
}

/* --- Multiply and accumulate ---------------------------------------------------------- */

enum { COMBINE_POST_INCREMENT = 7, COMBINE_CLEAR_MAC = 10 };
enum { ROUTINE_QUICK_STRCPY = 29, ROUTINE_SLOW_STRCPY = 30, ROUTINE_QUICK_STRCMP = 31, ROUTINE_SLOW_STRCMP = 32 };

/* One step: MACL and both pointers are written by it; a mask then keeps the
 * second pointer inside its ring buffer. */
void mac_step(ILNode* p1, ILNode* p2, ILNode* mask, ILNode* leaf, int32_t element)
{
    ILNode* source = pair_of({reg(REG_MACL), lilCopyOperandUnmarked(p1), lilCopyOperandUnmarked(p2)});
    ILNode* mac = make(IL_LIL_MAC, source, lilMakeImmediate(0, 0), element, CONTEXT_NOT_REQUIRES_LEAF);
    lilSetThirdOperand(mac, leaf);
    emit_assign(pair_of({reg(REG_MACL), p1, mask ? lilCopyOperandUnmarked(p2) : p2}), mac);
    if (mask)
        emit_assign(p2, make(IL_AND, lilCopyOperandUnmarked(p2), mask, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

ILNode* clear_assign(int32_t cls)
{
    ILNode* zero = make(IL_LOAD_CONSTANT, lilMakeImmediate(0, 0), nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, reg(cls), zero, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    return assign;
}

/* A constant count of up to 32 steps is unrolled; any other count runs a loop
 * that stops when the first pointer reaches the end of its array. */
ILNode* mac(ILNode* call, int32_t result_attr, int32_t id)
{
    if (id < BUILTIN_MACW || id > BUILTIN_MACLL)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[4] = {};
    const int32_t n = collect_args(call, 4, false, args);
    if (n == 4 && lilGetExprAttrCode(args[3]) == ATTR_POINTER)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    const bool ring = id == BUILTIN_MACWL || id == BUILTIN_MACLL;
    if (n != (ring ? 4 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    int32_t count = -1;
    if (!(lilIsConstNode(args[2]) && lilGetShortConstValue(args[2], &count)))
        count = -1;
    const int32_t element = id <= BUILTIN_MACWL ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4;
    lilAppendCombine(clear_assign(REG_MACL), clear_assign(REG_MACH), COMBINE_CLEAR_MAC);
    if (count >= 0 && count <= 32) {
        ILNode* p1 = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
        ILNode* p2 = lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0];
        ILNode* mask = ring ? lilGenExpr(args[3], CONTEXT_FRESH_TEMP).part[0] : nullptr;
        ILNode* ref = count > 0 ? detach_reference(call) : nullptr;
        for (int32_t i = 0; i < count; i++) {
            const bool more = i + 1 < count;
            ILNode* next1 = more ? lilCopyOperand(p1) : nullptr;
            ILNode* next2 = more ? lilCopyOperand(p2) : nullptr;
            ILNode* next_mask = more && mask ? lilCopyOperand(mask) : nullptr;
            mac_step(p1, p2, mask, reference_copy(ref), element);
            p1 = next1, p2 = next2, mask = next_mask;
        }
    } else {
        const EvalContext loop_value = CONTEXT_FRESH_TEMP | CONTEXT_GLOBAL_TEMP;
        BBlock* entry = lilCurrentBlock();
        ILNode* c = lilGenExpr(args[2], loop_value).part[0];
        lilGenCondition(lilResultOf(lilCopyOperandUnmarked(c)), lilResultOf(lilMakeImmediate(0, 0)), false, COND_EQ,
                        ATTR_SIGNED_INT_4);
        BBlock* exit = lilSplitBlockAfter(entry, call);
        BBlock* setup = BBlock_New();
        BBlock* body = BBlock_New();
        BBlock_Connect(entry, exit, EDGE_TAKEN);
        BBlock_Connect(entry, setup, EDGE_NOT_TAKEN);
        BBlock_Connect(setup, body, EDGE_UNCOND);
        BBlock_Connect(body, body, EDGE_TAKEN);
        BBlock_Connect(body, exit, EDGE_NOT_TAKEN);
        lilOrderBlockChain({entry, setup, body, exit});
        lilOpenBlock(setup);
        ILNode* p1 = lilGenExpr(args[0], loop_value).part[0];
        ILNode* p2 = lilGenExpr(args[1], loop_value).part[0];
        ILNode* mask = ring ? lilGenExpr(args[3], loop_value).part[0] : nullptr;
        ILNode* end = lilCopyOperandUnmarked(c);
        const int32_t attr = lilGetNodeAttr(end);
        if (element == ATTR_SIGNED_INT_4) {
            end = make(IL_LEFT_SHIFT, end, lilMakeImmediate(2, 0), attr, CONTEXT_TARGET_1ST_OPERAND);
        } else {
            /* the one-bit shift also writes T */
            ILNode* shift = nullptr;
            end = lilGenInPlaceWithT(IL_LEFT_SHIFT, end, lilMakeImmediate(1, 0), attr, false, &shift);
            lilSetShiftLogical(shift, false);
        }
        end = make(IL_INT_ADD, end, lilCopyOperandUnmarked(p1), attr, CONTEXT_TARGET_1ST_OPERAND);
        lilClearLastUse(end);
        lilCloseBlock(setup);
        lilOpenBlock(body);
        mac_step(lilCopyOperandUnmarked(p1), lilCopyOperandUnmarked(p2), mask ? lilCopyOperandUnmarked(mask) : nullptr,
                 take_reference(call), element);
        lilGenCondition(lilResultOf(lilCopyOperandUnmarked(end)), lilResultOf(lilCopyOperandUnmarked(p1)), true,
                        COND_GT, ATTR_SIGNED_INT_4);
        lilCloseBlock(body);
        lilOpenBlock(exit);
    }
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    emit_assign(r, make(IL_SPECIAL_COPY, reg(REG_MACL), nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
    return result_attr ? lilCopyOperand(r) : nullptr;
}

/* --- String copy and compare ---------------------------------------------------------- */

/* A character constant that the back end keeps: the bytes up to its first NUL
 * and the NUL itself count, never more than the constant holds. */
bool string_literal_length(const ILNode* node, int32_t* length)
{
    if (!node || IL_Kind(node) != IL_CONST || !Dict_CurrentUnit)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    bool found = false;
    for (const Csym* s = Dict_CurrentUnit->string_csym_chain; s && !found; s = s->Next)
        found = s == c;
    if (!found)
        return false;
    int32_t n = c->ByteSize;
    for (int32_t i = 0; i < c->ByteSize; i++)
        if (c->ConstValue[i] == 0) {
            n = i + 1;
            break;
        }
    if (length)
        *length = n;
    return true;
}

bool is_address_of_integer(const ILNode* arg)
{
    return arg && IL_Kind(arg) == IL_ADDRESS && lilGetTypeCategory(lilGetExprAttrCode(arg)) == CAT_INT && IL_Op(arg, 1);
}

bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

/* Both operands 4-byte aligned: an array variable on a word boundary, or a
 * character constant. */
bool is_quick_string_operand(const ILNode* arg, int32_t* length)
{
    if (!is_address_of_integer(arg))
        return false;
    const ILNode* x = IL_Op(arg, 1);
    if (IL_Kind(x) == IL_OPT_ID) {
        const DictSymbol* s = lilGetSymbolOfIdNode(x);
        if (!s || !Sym_Is(s, TI_IS_ARRAY))
            return false;
        const int32_t cls = Sym_Class(s);
        if (cls >= CLASS_EXTERN_DEF && cls <= CLASS_STATIC)
            return s->Boundary % 4 == 0;
        if (cls == CLASS_AUTO)
            return !is_member(s) || s->Location % 4 == 0;
        return false;
    }
    return string_literal_length(x, length);
}

bool is_word_aligned_dest(const ILNode* arg)
{
    if (!is_address_of_integer(arg))
        return false;
    const ILNode* x = IL_Op(arg, 1);
    if (IL_Kind(x) == IL_INDIRECT) {
        if (IL_Word32(x, IL_WORD_BYTE) % 4 != 0)
            return false;
        const ILNode* member = IL_Op(x, 2);
        if (member && (IL_Kind(member) == IL_ID || IL_Kind(member) == IL_OPT_ID)) {
            const DictSymbol* m = lilGetSymbolOfIdNode(member);
            if (m && m->Boundary % 4 != 0)
                return false;
        }
        x = IL_Op(x, 1);
        if (!x)
            return false;
    }
    if (IL_Kind(x) == IL_OPT_ID) {
        const DictSymbol* s = lilGetSymbolOfIdNode(x);
        if (!s)
            return false;
        const int32_t cls = Sym_Class(s);
        if (cls == CLASS_EXTERN_DEF || cls == CLASS_FORMAL_EXTERN || cls == CLASS_STATIC) {
            if (!is_member(s))
                return s->Boundary % 4 == 0;
            const DictSymbol* outer = s;
            while (outer->Parent)
                outer = outer->Parent;
            return outer->Boundary == 4 && s->Location % 4 == 0;
        }
        if (cls == CLASS_AUTO)
            return !is_member(s) || s->Location % 4 == 0;
        return false;
    }
    return string_literal_length(x, nullptr);
}

/* target := load through the pointer, and the pointer advanced past it, as
 * one instruction; or the load alone. */
void load_post_increment(ILNode* pointer, ILNode* target, ILNode* leaf, int32_t attr, bool post)
{
    const int32_t size = lilGetTypeSize(attr);
    ILNode* load = lilGenLoad(memory_at(lilCopyOperandUnmarked(pointer), 0, leaf, size), attr,
                              CONTEXT_NOT_REQUIRES_LEAF).part[0];
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, load, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    if (!post) {
        lilAppendStmt(assign);
        return;
    }
    ILNode* add = make(IL_INT_ADD, lilCopyOperandUnmarked(pointer), lilMakeImmediate((uint32_t)size, 0),
                       lilGetNodeAttr(pointer), CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* advance = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, lilCopyOperandUnmarked(pointer), add, ATTR_VOID, &advance, CONTEXT_NOT_REQUIRES_LEAF);
    lilAppendCombine(assign, advance, COMBINE_POST_INCREMENT);
}

void store_at(ILNode* base, int32_t displacement, ILNode* value, int32_t attr, ILNode* leaf)
{
    lilGenStore(memory_at(lilCopyOperandUnmarked(base), displacement, leaf, lilGetTypeSize(attr)),
                lilResultOf(value), attr);
}

void advance(ILNode* pointer, int32_t bytes, int32_t attr)
{
    make(IL_INT_ADD, lilCopyOperandUnmarked(pointer), lilMakeImmediate((uint32_t)bytes, 0), attr,
         CONTEXT_TARGET_1ST_OPERAND);
}

/* Word loads through the source with post-increment, word stores at growing
 * displacements from the destination (moved on by 64 bytes when the
 * displacement runs out); the tail in a halfword and the terminator from the
 * constant 0. */
void strcpy_words(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    ILNode* t0 = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
    const int32_t chunks = length / 8;
    ILNode* t1 = chunks > 0 ? lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr()) : nullptr;
    const bool has4 = length & 4, has2 = length & 2, has1 = length & 1;
    int32_t k = 0;
    bool post = true;
    for (int32_t i = 0; i < chunks; i++) {
        const bool last = i == chunks - 1 && !has4 && !has2;
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        if (last)
            post = false;
        load_post_increment(s, lilCopyOperandUnmarked(t1), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        for (ILNode* t : {t0, t1}) {
            store_at(d, k < 64 ? k : 0, lilCopyOperandUnmarked(t), ATTR_SIGNED_INT_4, reference_copy(ref));
            if (k >= 64 && !(t == t1 && last && !has1))
                advance(d, 4, ATTR_SIGNED_INT_4);
            k += 4;
        }
        if (k == 64 && !(last && !has1))
            advance(d, 64, ATTR_SIGNED_INT_4);
    }
    if (has4) {
        if (!has2)
            post = false;
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        store_at(d, k < 64 ? k : 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_4, reference_copy(ref));
        const int32_t step = k < 64 ? k + 4 : 4;
        k += 4;
        if (!has2 && !has1)
            goto done;
        advance(d, step, ATTR_SIGNED_INT_4);
    } else if (chunks > 0) {
        if (!has2 && !has1)
            goto done;
        if (k < 64)
            advance(d, k, ATTR_SIGNED_INT_4);
    }
    if (has2) {
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_2, false);
        store_at(d, 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_2, reference_copy(ref));
        k += 2;
        if (!has1)
            goto done;
        advance(d, 2, ATTR_SIGNED_INT_4);
    }
    if (has1) {
        emit_assign(lilCopyOperandUnmarked(t0), make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, ATTR_SIGNED_INT_4),
                                                     nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
        store_at(d, 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_1, reference_copy(ref));
        k += 1;
    }
done:
    if (k != length)
        LOGICAL_ERROR(1, "転送文字列長が異なる。");
}

/* Loads and stores at displacements from both pointers, which move on only
 * when a displacement would leave the 4-bit scaled range. */
void strcpy_displaced(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    int32_t done = 0, off = 0;
    const bool end_zero = opt_lilgen_kxc_strcpy_end_zero != 0;
    while (done < length) {
        const int32_t rest = length - done;
        const bool two = rest >= 8;
        const int32_t size = rest >= 4 ? 4 : rest >= 2 ? 2 : 1;
        const int32_t attr = size == 4 ? ATTR_SIGNED_INT_4 : size == 2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_1;
        const bool terminator_from_zero = end_zero && size == 1;
        if (off >= 16 * size) {
            if (!terminator_from_zero)
                s = make(IL_INT_ADD, s, lilMakeImmediate((uint32_t)off, 0), lilGetNodeAttr(s), CONTEXT_DEFAULT);
            d = make(IL_INT_ADD, d, lilMakeImmediate((uint32_t)off, 0), lilGetNodeAttr(d), CONTEXT_DEFAULT);
            off = 0;
        }
        ILNode* v;
        ILNode* w = nullptr;
        if (terminator_from_zero) {
            v = make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, ATTR_SIGNED_INT_4), nullptr, ATTR_SIGNED_INT_4,
                     CONTEXT_DEFAULT);
        } else {
            v = lilGenLoad(memory_at(lilCopyOperandUnmarked(s), off, reference_copy(ref), size), attr,
                           CONTEXT_DEFAULT).part[0];
            if (two)
                w = lilGenLoad(memory_at(lilCopyOperandUnmarked(s), off + 4, reference_copy(ref), size), attr,
                               CONTEXT_DEFAULT).part[0];
        }
        store_at(d, off, v, attr, reference_copy(ref));
        if (w)
            store_at(d, off + 4, w, attr, reference_copy(ref));
        const int32_t moved = two ? 2 * size : size;
        done += moved;
        off += moved;
    }
    if (done != length)
        LOGICAL_ERROR(1, "転送文字列長不正。");
}

/* Byte copies, the terminator among them, into a destination of any alignment. */
void strcpy_bytes(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_1);
    for (int32_t i = 0; i < length; i++) {
        const bool last = i == length - 1;
        load_post_increment(s, lilCopyOperandUnmarked(t), reference_copy(ref), ATTR_SIGNED_INT_1, !last);
        store_at(d, 0, lilCopyOperandUnmarked(t), ATTR_SIGNED_INT_1, reference_copy(ref));
        if (!last)
            advance(d, 1, lilGetNodeAttr(d));
    }
}

Result str_builtin(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    int32_t length = 0;
    const bool quick = is_quick_string_operand(args[1], &length) && is_quick_string_operand(args[0], nullptr);
    enum { NONE, WORDS, BYTES } form = NONE;
    if (id == BUILTIN_STRCPY && length >= 1 && length <= 128) {
        if (is_word_aligned_dest(args[0]))
            form = WORDS;
        else if (length <= 32)
            form = BYTES;
    }
    const EvalContext lowering = form != NONE ? CONTEXT_FRESH_TEMP : CONTEXT_DEFAULT;
    ILNode* d = lilGenExpr(args[0], lowering).part[0];
    ILNode* s = lilGenExpr(args[1], lowering).part[0];
    Result r = {};
    if ((opt_lilgen_kxc_blockcopy || opt_lilgen_kx_speed_strcpy) && form != NONE) {
        if (!(context & CONTEXT_VALUE_NOT_NEEDED))
            r.part[0] = make(IL_INT_COPY, lilCopyOperandUnmarked(d), nullptr, lilGetNodeAttr(d), CONTEXT_DEFAULT);
        ILNode* ref = detach_reference(call);
        const bool displaced = opt_lilgen_kxc_strcpy_disp_load && opt_back_kx_cpu >= 11 && opt_back_kx_cpu <= 13;
        if (form == BYTES)
            strcpy_bytes(ref, d, s, length);
        else if (displaced)
            strcpy_displaced(ref, d, s, length);
        else
            strcpy_words(ref, d, s, length);
        return r;
    }
    int32_t routine;
    switch (id) {
    case BUILTIN_STRCPY: routine = quick ? ROUTINE_QUICK_STRCPY : ROUTINE_SLOW_STRCPY; break;
    case BUILTIN_STRCMP: routine = quick ? ROUTINE_QUICK_STRCMP : ROUTINE_SLOW_STRCMP; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    /* an array's address reaches its argument register through a temporary */
    if (IsLilConstOrImmediate(d))
        d = make(IL_LOAD_CONSTANT, d, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    if (IsLilConstOrImmediate(s))
        s = make(IL_LOAD_CONSTANT, s, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    return lilGenRuntimeCall(routine, IL_Op(call, 3), context, d, s, nullptr, nullptr);
}

/* --- Bit manipulation ------------------------------------------------------------------- */

enum { BIT_OP_CLR = 4, BIT_OP_SET = 5, BIT_OP_ST = 6, BIT_OP_LD = 7, BIT_OP_LDNOT = 10 };

/* A bit number the instruction holds: a small constant from 0 to 7. */
ILNode* bit_number(ILNode* arg)
{
    int32_t n = 0;
    if (!(lilIsConstNode(arg) && lilGetShortConstValue(arg, &n)) || n < 0 || n > 7)
        LOGICAL_ERROR(1, "引数が定数値でない。");
    return lilMakeImmediate((uint32_t)n, 0);
}

/* A constant as the front end leaves it in an address: a number, or sums,
 * differences and products of numbers (&a[10] is a + 10 * 1). */
bool constant_term(const ILNode* n, int64_t* value)
{
    int32_t c = 0;
    if (lilIsConstNode(n) && lilGetIntConstValue(n, &c)) {
        *value = c;
        return true;
    }
    int64_t a = 0, b = 0;
    const int32_t k = IL_Kind(n);
    if ((k != IL_ADD && k != IL_SUB && k != IL_MUL) || !constant_term(IL_Op(n, 1), &a) ||
        !constant_term(IL_Op(n, 2), &b))
        return false;
    /* a byte displacement: nothing near the 32-bit range */
    const int64_t limit = 1 << 20;
    if (a <= -limit || a >= limit || b <= -limit || b >= limit)
        return false;
    *value = k == IL_ADD ? a + b : k == IL_SUB ? a - b : a * b;
    return true;
}

/* The byte that a bit builtin's address names: p + k with a constant k that
 * the bit instructions' 12-bit displacement holds is p's register and k. */
MemOperand bit_byte(ILNode* arg, ILNode* ref)
{
    int64_t k = 0;
    if (IL_Kind(arg) == IL_ADD && (IL_GetNodeType(IL_Op(arg, 1)).TypeCode & TYPECODE_IS_POINTER) &&
        constant_term(IL_Op(arg, 2), &k) && k >= 0 && k <= 4095)
        return memory_at(lilGenExpr(IL_Op(arg, 1), CONTEXT_FRESH_TEMP).part[0], (int32_t)k, ref, 1);
    return memory_at(lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0], 0, ref, 1);
}

void bit_builtin(ILNode* call, int32_t id)
{
    ILNode* args[4] = {};
    const int32_t n = collect_args(call, 4, false, args);
    /* the reference operand stays on the CALL: each byte gets a copy */
    ILNode* ref = IL_Op(call, 3);
    if (ref && IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    MemOperand bytes[2] = {};
    ILNode* values[4] = {};
    for (int32_t i = 0; i < n; i++) {
        if (i % 2 == 0)
            bytes[i / 2] = bit_byte(args[i], reference_copy(ref));
        else
            values[i] = bit_number(args[i]);
    }
    auto byte_at = [&](int32_t i) { return bytes[i / 2]; };
    switch (id) {
    case BUILTIN_BSET:
    case BUILTIN_BCLR: {
        if (n != 2)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        const MemOperand m = byte_at(0);
        lilGenBitOp(id == BUILTIN_BSET ? BIT_OP_SET : BIT_OP_CLR, nullptr, &m, values[1], nullptr, ATTR_UNSIGNED_INT_1,
                    CONTEXT_NO_RESULT);
        break;
    }
    case BUILTIN_BCOPY:
    case BUILTIN_BNOTCOPY: {
        if (n != 4)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        /* the memory form of BLD reads the source bit straight into T */
        const MemOperand from = byte_at(0);
        const int32_t saved = opt_lilgen_bit_load_lil_mem;
        opt_lilgen_bit_load_lil_mem = 1;
        lilGenBitOp(id == BUILTIN_BCOPY ? BIT_OP_LD : BIT_OP_LDNOT, nullptr, &from, values[1], nullptr, ATTR_UNSIGNED_INT_1,
                    CONTEXT_NO_RESULT);
        opt_lilgen_bit_load_lil_mem = saved;
        const MemOperand to = byte_at(2);
        lilGenBitOp(BIT_OP_ST, nullptr, &to, values[3], reg(REG_T), ATTR_UNSIGNED_INT_1, CONTEXT_NO_RESULT);
        break;
    }
    default: LOGICAL_ERROR(1, "組み込み関数番号不正。");
    }
}

/* --- Traps, calls with a new SR, control registers, caches --------------------------- */

enum { REG_TBR = 18, MEM_SLEEP_I = 5 };

/* A constant argument read from the MIL expression itself, so that a constant
 * stays recognisable whatever form its lowering would take: 2803 when it is
 * not a constant. */
int32_t required_constant(ILNode* arg)
{
    int32_t value = 0;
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
    const int32_t attr = result_attr ? result_attr : ATTR_VOID;
    const bool as_statement = attr == ATTR_VOID;
    ILNode* node = nullptr;
    ILNode* value = lilMakeNode(IL_MACHINE_CALL, list, callee, attr, &node,
                                as_statement || sr_jsr ? CONTEXT_NOT_REQUIRES_LEAF : CONTEXT_DEFAULT);
    uint32_t flags = (uint32_t)IL_Word(node, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u);
    if (!sr_jsr)
        flags |= ((uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS) >> 1 & 0xFu) << 13;
    IL_SetWord(node, LIL_WORD_CALL_FLAGS, flags);
    Lil_SetField(node, LF_IsInline, builtin ? 1 : 0);
    Lil_SetField(node, LF_IsSrJsr, sr_jsr ? 1 : 0);
    IL_SetWord32(node, LIL_WORD_CALL_TRAP_NUMBER, trap);
    IL_SetWordPtr(node, LIL_WORD_CALL_SYMBOL, symbol);
    lilSetThirdOperand(node, take_reference(call));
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
        const bool negated = IL_Kind(number) == IL_MINUS;
        if (negated)
            number = IL_Op(number, 1);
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
            s = make(IL_AND, s, lilMakeConstNode(0xCFFFFF0Fu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
            ILNode* c = make(IL_LOAD_CONSTANT, lilMakeLilConst((uint32_t)level * 16, 0, w), nullptr, w,
                             CONTEXT_DEFAULT);
            s = make(IL_OR, s, c, w, CONTEXT_TARGET_1ST_OPERAND);
        }
    } else {
        ILNode* level = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
        s = make(IL_AND, s, lilMakeConstNode(0xCFFFFF0Fu, 0, w), w, CONTEXT_TARGET_1ST_OPERAND);
        ILNode* l = make(IL_AND, level, lilMakeImmediate(15, 0), w, CONTEXT_DEFAULT);
        for (int i = 0; i < 2; i++)
            l = make(IL_LEFT_SHIFT, l, lilMakeImmediate(2, 0), w, CONTEXT_TARGET_1ST_OPERAND);
        s = make(IL_OR, s, l, w, CONTEXT_TARGET_1ST_OPERAND);
    }
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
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
    const bool one = id == BUILTIN_SET_GBR || (id >= BUILTIN_ICBI && id <= BUILTIN_OCBWB);
    if (n != (one ? 1 : 0))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* code = nullptr;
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
    emit_assign(reg(REG_TBR), make(IL_SPECIAL_COPY, v, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
}

/* --- Floating-point unary operations and the inner product --------------------------- */

Result float_unary(ILNode* call, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, true, &arg);
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    int32_t attr, kind;
    switch (id) {
    case BUILTIN_FABS: attr = ATTR_FLOAT_8, kind = IL_FLOAT_ABS; break;
    case BUILTIN_FABSF: attr = ATTR_FLOAT_4, kind = IL_FLOAT_ABS; break;
    case BUILTIN_SQRT: attr = ATTR_FLOAT_8, kind = IL_FLOAT_SQRT; break;
    case BUILTIN_SQRTF: attr = ATTR_FLOAT_4, kind = IL_FLOAT_SQRT; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    if (!v || lilGetNodeAttr(v) != attr || lilGetTypeCategory(attr) != CAT_FLOAT)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    Result r = {};
    r.part[0] = make(kind, v, nullptr, attr, CONTEXT_TARGET_1ST_OPERAND);
    return r;
}

/* Four single-precision temporaries bound to FR(first) .. FR(first + 3). */
void vector_registers(ILNode** regs, int32_t first)
{
    for (int32_t i = 0; i < 4; i++) {
        regs[i] = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
        lilSetNodeRegister(regs[i], KXREG_FR0 + first + i);
    }
}

ILNode* vector_list(ILNode* const* regs)
{
    return pair_of({lilCopyOperandUnmarked(regs[0]), lilCopyOperandUnmarked(regs[1]), lilCopyOperandUnmarked(regs[2]),
                    lilCopyOperandUnmarked(regs[3])});
}

/* The 16 bytes at the address into the vector registers. */
void load_vector(ILNode* address, ILNode* leaf, ILNode* const* regs)
{
    ILNode* load = lilGenLoad(memory_at(address, 0, leaf, 16), ATTR_FLOAT_16, CONTEXT_NOT_REQUIRES_LEAF).part[0];
    emit_assign(vector_list(regs), load);
}

void store_vector(ILNode* address, ILNode* leaf, ILNode* const* regs)
{
    lilGenStore(memory_at(address, 0, leaf, 16), lilResultOf(vector_list(regs)), ATTR_FLOAT_16);
}

ILNode* fipr(ILNode* call, int32_t result_attr)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* regs[2][4] = {};
    ILNode* ref = nullptr;
    for (int32_t j = 0; j < 2; j++) {
        ILNode* a = lilGenExpr(args[j], CONTEXT_FRESH_TEMP).part[0];
        if (j == 0)
            ref = detach_reference(call);
        vector_registers(regs[j], 4 * j);
        load_vector(a, reference_copy(ref), regs[j]);
    }
    ILNode* product = make(IL_FLOAT_MPY, vector_list(regs[0]), vector_list(regs[1]), ATTR_FLOAT_4,
                           CONTEXT_NOT_REQUIRES_LEAF);
    emit_assign(lilCopyOperandUnmarked(regs[0][3]), product);
    if (!result_attr)
        return nullptr;
    ILNode* v = lilCopyOperand(regs[0][3]);
    lilSetNodeRegister(v, 0);
    return v;
}

/* --- Sine, cosine and the reciprocal square root --------------------------------------- */

enum { CONVERT_FSCA = 6 };

/* FPUL := the angle; PAIR(FR0, FR1) := its sine and cosine. */
void sine_cosine(ILNode* angle, ILNode** regs)
{
    ILNode* fpul = reg(CONV_FPUL_INT);
    emit_assign(fpul, make(IL_SPECIAL_COPY, angle, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
    for (int32_t i = 0; i < 2; i++) {
        regs[i] = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
        lilSetNodeRegister(regs[i], KXREG_FR0 + i);
    }
    ILNode* convert = make(IL_FLOAT_CONVERT, reg(CONV_FPUL_INT), nullptr, ATTR_FLOAT_4, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(convert, LF_ConvertFormat, CONVERT_FSCA);
    emit_assign(pair_of({lilCopyOperandUnmarked(regs[0]), lilCopyOperandUnmarked(regs[1])}), convert);
}

void fsca(ILNode* call)
{
    ILNode* args[3] = {};
    check_args(call, 3, false, args);
    if (lilGetExprAttrCode(args[0]) == ATTR_POINTER)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    ILNode* regs[2] = {};
    sine_cosine(lilGenExpr(args[0], CONTEXT_DEFAULT).part[0], regs);
    ILNode* ref = nullptr;
    for (int32_t i = 0; i < 2; i++) {
        ILNode* p = lilGenExpr(args[1 + i], CONTEXT_FRESH_TEMP).part[0];
        if (i == 0)
            ref = detach_reference(call);
        lilGenStore(memory_at(p, 0, reference_copy(ref), 16), lilResultOf(lilCopyOperandUnmarked(regs[i])),
                    ATTR_FLOAT_4);
    }
}

Result fsin_fcos(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* regs[2] = {};
    sine_cosine(lilGenExpr(arg, CONTEXT_DEFAULT).part[0], regs);
    Result r = {};
    r.part[0] = make(IL_FLOAT_COPY, lilCopyOperandUnmarked(regs[id == BUILTIN_FSINA ? 0 : 1]), nullptr, ATTR_FLOAT_4,
                     context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

Result fsrra(ILNode* call, int32_t id)
{
    if (id != BUILTIN_FSRRA)
        LOGICAL_ERROR(1, "組み込み関数コード不正。");
    ILNode* list = IL_Op(call, 1);
    ILNode* first = list ? IL_ListFirst(list) : nullptr;
    if (!first || IL_NextElement(first))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* arg = IL_Op(first, 1);
    if (lilGetExprAttrCode(arg) != ATTR_FLOAT_4)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    if (Arg_IsPassedByRef(first))
        LOGICAL_ERROR(1, "引数がアドレス渡し。");
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    Result r = {};
    r.part[0] = make(IL_FLOAT_RECIPROCAL, v, nullptr, ATTR_FLOAT_4, CONTEXT_TARGET_1ST_OPERAND);
    return r;
}

/* --- Vectors and matrices ------------------------------------------------------------------- */

enum { KXREG_XMTRX = 52 };

ILNode* matrix_temp(void)
{
    ILNode* x = lilNewTemp(TEMP_KIND_GLOBAL, lilWordAttr());
    lilSetNodeRegister(x, KXREG_XMTRX);
    return x;
}

/* FRi := FRi op FR(4+i) for the four elements. */
void vector_add_sub(ILNode* const* a, ILNode* const* b, bool add)
{
    for (int32_t i = 0; i < 4; i++)
        make(add ? IL_FLOAT_ADD : IL_FLOAT_SUB, lilCopyOperandUnmarked(a[i]), lilCopyOperandUnmarked(b[i]),
             ATTR_FLOAT_4, CONTEXT_TARGET_1ST_OPERAND);
}

void transform(ILNode* const* regs)
{
    ILNode* product = make(IL_FLOAT_MPY, vector_list(regs), matrix_temp(), ATTR_FLOAT_4, CONTEXT_NOT_REQUIRES_LEAF);
    emit_assign(vector_list(regs), product);
}

/* The operation that follows the transform: none for the plain forms. */
bool adds(int32_t id, int32_t plain, int32_t add, int32_t sub)
{
    if (id == add)
        return true;
    if (id == sub || id == plain)
        return false;
    LOGICAL_ERROR(1, "ライブラリコード不正。");
}

void ftrv(ILNode* call, int32_t id)
{
    if (id < BUILTIN_FTRV || id > BUILTIN_FTRVSUB)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    const int32_t n = collect_args(call, 3, false, args);
    if (n != (id == BUILTIN_FTRV ? 2 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* f[4], *g[4];
    vector_registers(f, 0);
    ILNode* vec = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
    ILNode* ref = detach_reference(call);
    load_vector(vec, reference_copy(ref), f);
    transform(f);
    if (id != BUILTIN_FTRV) {
        const bool add = adds(id, -1, BUILTIN_FTRVADD, BUILTIN_FTRVSUB);
        vector_registers(g, 4);
        load_vector(lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), g);
        vector_add_sub(f, g, add);
    }
    store_vector(lilGenExpr(args[n - 1], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), f);
}

void mtrx4mul(ILNode* call, int32_t id)
{
    if (id < BUILTIN_MTRX4MUL || id > BUILTIN_MTRX4MULSUB)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    const int32_t n = collect_args(call, 3, false, args);
    if (n != (id == BUILTIN_MTRX4MUL ? 2 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* a = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
    ILNode* b = n == 3 ? lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0] : nullptr;
    ILNode* c = lilGenExpr(args[n - 1], CONTEXT_FRESH_TEMP).part[0];
    ILNode* f[4], *g[4];
    vector_registers(f, 0);
    vector_registers(g, 4);
    ILNode* ref = nullptr;
    auto step = [](ILNode* p) {
        return make(IL_INT_ADD, p, lilMakeImmediate(16, 0), lilGetNodeAttr(p),
                    CONTEXT_TARGET_1ST_OPERAND | CONTEXT_RETURN_TARGET);
    };
    for (int32_t k = 0; k < 4; k++) {
        if (k == 0)
            ref = detach_reference(call);
        load_vector(lilCopyOperandUnmarked(a), reference_copy(ref), f);
        a = step(lilCopyOperandUnmarked(a));
        transform(f);
        if (b) {
            const bool add = adds(id, -1, BUILTIN_MTRX4MULADD, BUILTIN_MTRX4MULSUB);
            load_vector(lilCopyOperandUnmarked(b), reference_copy(ref), g);
            b = step(lilCopyOperandUnmarked(b));
            vector_add_sub(f, g, add);
        }
        if (k > 0)
            c = step(lilCopyOperandUnmarked(c));
        store_vector(lilCopyOperandUnmarked(c), reference_copy(ref), f);
    }
}

/* ld_ext and st_ext: the whole extended matrix moves with one word-typed
 * access of the register XMTRX. */
void ext_matrix(ILNode* call, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* p = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    const int32_t w = lilWordAttr();
    ILNode* x = matrix_temp();
    const MemOperand m = memory_at(p, 0, take_reference(call), lilGetTypeSize(w));
    switch (id) {
    case BUILTIN_LD_EXT: emit_assign(x, lilGenLoad(m, w, CONTEXT_NOT_REQUIRES_LEAF).part[0]); break;
    case BUILTIN_ST_EXT: lilGenStore(m, lilResultOf(x), w); break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
}

void vec4_add_sub(ILNode* call, int32_t id)
{
    if (id != BUILTIN_ADD4 && id != BUILTIN_SUB4)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    check_args(call, 3, false, args);
    ILNode* regs[2][4];
    vector_registers(regs[0], 0);
    vector_registers(regs[1], 4);
    ILNode* ref = nullptr;
    for (int32_t j = 0; j < 2; j++) {
        ILNode* p = lilGenExpr(args[j], CONTEXT_FRESH_TEMP).part[0];
        if (j == 0)
            ref = detach_reference(call);
        load_vector(p, reference_copy(ref), regs[j]);
    }
    vector_add_sub(regs[0], regs[1], id == BUILTIN_ADD4);
    store_vector(lilGenExpr(args[2], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), regs[0]);
}

/* --- The expansion of each builtin ------------------------------------------------- */

/* One call being expanded: the CALL, the context of its value, the type its
 * value is wanted in (0 when it is not) and its row. */
struct BuiltinCall {
    ILNode* call;
    EvalContext context;
    int32_t result_attr;
    const BuiltinEntry* row;
};
typedef Result (*Expander)(const BuiltinCall& c);

Result value_result(ILNode* value)
{
    Result r = {};
    if (value)
        r.part[0] = value;
    return r;
}

/* get_vbr and get_gbr give a pointer of the row's type and no other. */
void check_pointer_result(const BuiltinCall& c)
{
    if (c.result_attr && c.result_attr != c.row->type) {
        LOGICAL_ERROR(1, "リターンが異なる。");
    }
}

Result x_set_imask(const BuiltinCall& c) { set_imask(c.call); return {}; }
Result x_get_imask(const BuiltinCall& c) { return value_result(get_imask(c.call)); }
Result x_get_cr(const BuiltinCall& c) { return value_result(copy_of(c.call, REG_SR)); }
Result x_set_vbr(const BuiltinCall& c) { set_vbr(c.call); return {}; }
Result x_get_vbr(const BuiltinCall& c) { check_pointer_result(c); return value_result(get_vbr(c.call)); }
Result x_get_gbr(const BuiltinCall& c) { check_pointer_result(c); return value_result(copy_of(c.call, REG_GBR)); }
Result x_gbr_read(const BuiltinCall& c) { return gbr_read(c.call, c.row->type, c.context); }
Result x_gbr_write_byte(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_1); return {}; }
Result x_gbr_write_word(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_2); return {}; }
Result x_gbr_write_long(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_4); return {}; }
Result x_gbr_logic(const BuiltinCall& c) { return value_result(gbr_logic(c.call, c.result_attr, c.row->id)); }
Result x_set_fpscr(const BuiltinCall& c) { set_fpscr(c.call); return {}; }
Result x_get_fpscr(const BuiltinCall& c) { return value_result(copy_of(c.call, REG_FPSCR)); }
Result x_sleep(const BuiltinCall& c)
{
    check_args(c.call, 0, false, nullptr);
    emit_machine_code(MACHINE_SLEEP, nullptr);
    return {};
}
Result x_tas(const BuiltinCall& c) { return tas(c.call, c.result_attr, c.context); }
Result x_trap(const BuiltinCall& c) { return value_result(trap_call(c.call, c.result_attr, c.row->id)); }
Result x_prefetch(const BuiltinCall& c) { prefetch(c.call, c.row->id); return {}; }
Result x_mac(const BuiltinCall& c) { return value_result(mac(c.call, c.result_attr, c.row->id)); }
Result x_string(const BuiltinCall& c) { return str_builtin(c.call, c.context, c.row->id); }
Result x_float_unary(const BuiltinCall& c) { return float_unary(c.call, c.row->id); }
Result x_fipr(const BuiltinCall& c) { return value_result(fipr(c.call, c.result_attr)); }
Result x_ftrv(const BuiltinCall& c) { ftrv(c.call, c.row->id); return {}; }
Result x_mtrx4mul(const BuiltinCall& c) { mtrx4mul(c.call, c.row->id); return {}; }
Result x_ext_matrix(const BuiltinCall& c) { ext_matrix(c.call, c.row->id); return {}; }
Result x_vec4_add_sub(const BuiltinCall& c) { vec4_add_sub(c.call, c.row->id); return {}; }
Result x_fsca(const BuiltinCall& c)
{
    newest_unit_or_stop();
    fsca(c.call);
    return {};
}
Result x_fsrra(const BuiltinCall& c)
{
    newest_unit_or_stop();
    return fsrra(c.call, c.row->id);
}
Result x_ldtlb(const BuiltinCall& c)
{
    trap_call(c.call, 0, c.row->id);
    emit_machine_code(MACHINE_NOP, nullptr);
    return {};
}
Result x_nop(const BuiltinCall& c)
{
    check_args(c.call, 0, false, nullptr);
    emit_machine_code(MACHINE_NOP, nullptr);
    return {};
}
Result x_swap(const BuiltinCall& c) { return swap(c.call, c.context, c.row->id); }
Result x_dmul_half(const BuiltinCall& c) { return dmul_half(c.call, c.context, c.row->id); }
Result x_fsin_fcos(const BuiltinCall& c)
{
    newest_unit_or_stop();
    return fsin_fcos(c.call, c.context, c.row->id);
}
Result x_sys_code(const BuiltinCall& c) { sys_code_builtin(c.call, c.row->id); return {}; }
Result x_dsp(const BuiltinCall& c) { return dspLowerBuiltin(c.call, c.result_attr, c.context, c.row->id, c.row->name); }
Result x_sleep_i(const BuiltinCall& c) { sleep_i(c.call); return {}; }
Result x_movt_get_tbr(const BuiltinCall& c) { return value_result(movt_get_tbr(c.call, c.result_attr, c.row->id)); }
Result x_xtrct(const BuiltinCall& c) { return value_result(xtrct(c.call, c.result_attr)); }
Result x_t_bit_arith(const BuiltinCall& c) { return value_result(t_bit_arith(c.call, c.result_attr, c.row->id)); }
Result x_set_clear_t(const BuiltinCall& c) { set_clear_t(c.call, c.row->id); return {}; }
Result x_div_step(const BuiltinCall& c) { return value_result(div_step(c.call, c.result_attr, c.row->id)); }
Result x_clip(const BuiltinCall& c) { return value_result(clip(c.call, c.result_attr, c.row->id)); }
Result x_set_tbr(const BuiltinCall& c) { set_tbr(c.call); return {}; }
Result x_sr_jsr(const BuiltinCall& c) { sr_jsr(c.call); return {}; }
Result x_bit(const BuiltinCall& c) { bit_builtin(c.call, c.row->id); return {}; }

/* The expander of every builtin, in the order of the numbers; set_cr has
 * none: its call stays an ordinary call. */
struct ExpanderRow {
    int32_t id;
    Expander expand;
};
constexpr ExpanderRow kExpanders[] = {
    {BUILTIN_SET_IMASK, x_set_imask},
    {BUILTIN_GET_IMASK, x_get_imask},
    {BUILTIN_SET_CR, nullptr},
    {BUILTIN_GET_CR, x_get_cr},
    {BUILTIN_SET_VBR, x_set_vbr},
    {BUILTIN_GET_VBR, x_get_vbr},
    {BUILTIN_SET_GBR, x_sys_code},
    {BUILTIN_GET_GBR, x_get_gbr},
    {BUILTIN_GBR_READ_BYTE, x_gbr_read},
    {BUILTIN_GBR_READ_WORD, x_gbr_read},
    {BUILTIN_GBR_READ_LONG, x_gbr_read},
    {BUILTIN_GBR_WRITE_BYTE, x_gbr_write_byte},
    {BUILTIN_GBR_WRITE_WORD, x_gbr_write_word},
    {BUILTIN_GBR_WRITE_LONG, x_gbr_write_long},
    {BUILTIN_GBR_AND_BYTE, x_gbr_logic},
    {BUILTIN_GBR_OR_BYTE, x_gbr_logic},
    {BUILTIN_GBR_XOR_BYTE, x_gbr_logic},
    {BUILTIN_GBR_TST_BYTE, x_gbr_logic},
    {BUILTIN_SET_FPSCR, x_set_fpscr},
    {BUILTIN_GET_FPSCR, x_get_fpscr},
    {BUILTIN_SLEEP, x_sleep},
    {BUILTIN_TAS, x_tas},
    {BUILTIN_TRAPA, x_trap},
    {BUILTIN_TRAPA_SVC, x_trap},
    {BUILTIN_PREFETCH, x_prefetch},
    {BUILTIN_MACW, x_mac},
    {BUILTIN_MACWL, x_mac},
    {BUILTIN_MACL, x_mac},
    {BUILTIN_MACLL, x_mac},
    {BUILTIN_STRCPY, x_string},
    {BUILTIN_STRCMP, x_string},
    {BUILTIN_FABS, x_float_unary},
    {BUILTIN_FABSF, x_float_unary},
    {BUILTIN_SQRT, x_float_unary},
    {BUILTIN_SQRTF, x_float_unary},
    {BUILTIN_FIPR, x_fipr},
    {BUILTIN_FTRV, x_ftrv},
    {BUILTIN_FTRVADD, x_ftrv},
    {BUILTIN_FTRVSUB, x_ftrv},
    {BUILTIN_MTRX4MUL, x_mtrx4mul},
    {BUILTIN_MTRX4MULADD, x_mtrx4mul},
    {BUILTIN_MTRX4MULSUB, x_mtrx4mul},
    {BUILTIN_LD_EXT, x_ext_matrix},
    {BUILTIN_ST_EXT, x_ext_matrix},
    {BUILTIN_ADD4, x_vec4_add_sub},
    {BUILTIN_SUB4, x_vec4_add_sub},
    {BUILTIN_FSCA, x_fsca},
    {BUILTIN_FSRRA, x_fsrra},
    {BUILTIN_LDTLB, x_ldtlb},
    {BUILTIN_NOP, x_nop},
    {BUILTIN_TRACE, x_swap},
    {BUILTIN_SWAPB, x_swap},
    {BUILTIN_SWAPW, x_swap},
    {BUILTIN_END_CNVL, x_swap},
    {BUILTIN_DMULU_H, x_dmul_half},
    {BUILTIN_DMULU_L, x_dmul_half},
    {BUILTIN_DMULS_H, x_dmul_half},
    {BUILTIN_DMULS_L, x_dmul_half},
    {BUILTIN_FSINA, x_fsin_fcos},
    {BUILTIN_FCOSA, x_fsin_fcos},
    {BUILTIN_DUMMY_INST, x_sys_code},
    {BUILTIN_PABS_LF, x_dsp},
    {BUILTIN_PABS_LA, x_dsp},
    {BUILTIN_PDMSB_LF, x_dsp},
    {BUILTIN_PDMSB_LA, x_dsp},
    {BUILTIN_PSHA_LF, x_dsp},
    {BUILTIN_PSHA_LA, x_dsp},
    {BUILTIN_LONG_AS_LFIXED, x_dsp},
    {BUILTIN_LFIXED_AS_LONG, x_dsp},
    {BUILTIN_RNDTOF, x_dsp},
    {BUILTIN_RNDTOA, x_dsp},
    {BUILTIN_SET_CIRC_X, x_dsp},
    {BUILTIN_SET_CIRC_Y, x_dsp},
    {BUILTIN_CLR_CIRC, x_dsp},
    {BUILTIN_SET_CS, x_dsp},
    {BUILTIN_ICBI, x_sys_code},
    {BUILTIN_OCBI, x_sys_code},
    {BUILTIN_OCBP, x_sys_code},
    {BUILTIN_OCBWB, x_sys_code},
    {BUILTIN_PREFI, x_prefetch},
    {BUILTIN_SLEEP_I, x_sleep_i},
    {BUILTIN_SYNCO, x_sys_code},
    {BUILTIN_MOVT, x_movt_get_tbr},
    {BUILTIN_XTRCT, x_xtrct},
    {BUILTIN_ADDC, x_t_bit_arith},
    {BUILTIN_OVF_ADDC, x_t_bit_arith},
    {BUILTIN_ADDV, x_t_bit_arith},
    {BUILTIN_OVF_ADDV, x_t_bit_arith},
    {BUILTIN_SUBC, x_t_bit_arith},
    {BUILTIN_UNF_SUBC, x_t_bit_arith},
    {BUILTIN_SUBV, x_t_bit_arith},
    {BUILTIN_UNF_SUBV, x_t_bit_arith},
    {BUILTIN_NEGC, x_t_bit_arith},
    {BUILTIN_ROTL, x_t_bit_arith},
    {BUILTIN_ROTR, x_t_bit_arith},
    {BUILTIN_ROTCL, x_t_bit_arith},
    {BUILTIN_ROTCR, x_t_bit_arith},
    {BUILTIN_SHLL, x_t_bit_arith},
    {BUILTIN_SHLR, x_t_bit_arith},
    {BUILTIN_SHAR, x_t_bit_arith},
    {BUILTIN_CLRT, x_set_clear_t},
    {BUILTIN_SETT, x_set_clear_t},
    {BUILTIN_DIV1, x_div_step},
    {BUILTIN_DIV0S, x_div_step},
    {BUILTIN_DIV0U, x_div_step},
    {BUILTIN_CLIPSB, x_clip},
    {BUILTIN_CLIPSW, x_clip},
    {BUILTIN_CLIPUB, x_clip},
    {BUILTIN_CLIPUW, x_clip},
    {BUILTIN_SET_TBR, x_set_tbr},
    {BUILTIN_GET_TBR, x_movt_get_tbr},
    {BUILTIN_SR_JSR, x_sr_jsr},
    {BUILTIN_BSET, x_bit},
    {BUILTIN_BCLR, x_bit},
    {BUILTIN_BCOPY, x_bit},
    {BUILTIN_BNOTCOPY, x_bit},
};
static_assert(sizeof kExpanders / sizeof kExpanders[0] == BUILTIN_COUNT, "one expander row per builtin");

constexpr bool expanders_in_order()
{
    for (int32_t i = 0; i < BUILTIN_COUNT; i++)
        if (kExpanders[i].id != i)
            return false;
    return true;
}
static_assert(expanders_in_order(), "the expander rows follow the builtin numbers");

const BuiltinEntry* find_row(const DictIdent* ident)
{
    for (const BuiltinEntry* e = kBuiltins; e->id != BUILTIN_COUNT; e++)
        if ((size_t)ident->length == std::strlen(e->name) && std::memcmp(ident->text, e->name, ident->length) == 0)
            return e;
    return nullptr;
}

} // namespace

int32_t lilBuiltinConstant(ILNode* arg, int32_t limit, int32_t step) { return checked_constant(arg, limit, step); }

int32_t lilGenTBitBuiltin(ILNode* node, bool test_only)
{
    if (!node || IL_Kind(node) != IL_CALL)
        return 0;
    const uint32_t flags = (uint32_t)IL_Word32(node, PE_WORD_CALL_FLAGS);
    if (!(opt_lilgen_kx_inline_all || (flags & CALL_IS_INLINE)) || (flags & CALL_IS_BUILTIN_ASM))
        return 0;
    ILNode* callee = IL_Op(node, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return 0;
    const DictSymbol* symbol = lilGetSymbolOfIdNode(callee);
    const DictIdent* ident = symbol ? symbol->Ident : nullptr;
    if (!ident || ident->length < 9 || std::memcmp(ident->text, "_builtin_", 9) != 0)
        return 0;
    const BuiltinEntry* row = find_row(ident);
    if (!row || (row->id != BUILTIN_OVF_ADDC && row->id != BUILTIN_OVF_ADDV && row->id != BUILTIN_UNF_SUBC && row->id != BUILTIN_UNF_SUBV && row->id != BUILTIN_DIV0S))
        return 0;
    if (!test_only) {
        if (row->id == BUILTIN_DIV0S)
            div_step(node, 0, row->id);
        else
            t_bit_arith(node, 0, row->id);
    }
    return 1;
}

Result lilGenBuiltin(ILNode* call, EvalContext context, int32_t* handled)
{
    *handled = 0;
    Result r = {};
    const int32_t result_attr = (context & CONTEXT_VALUE_NOT_NEEDED) ? 0 : lilGetExprAttrCode(call);
    ILNode* callee = IL_Op(call, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return r;
    const DictSymbol* symbol = lilGetSymbolOfIdNode(callee);
    const DictIdent* ident = symbol ? symbol->Ident : nullptr;
    if (!ident || ident->length < 9 || std::memcmp(ident->text, "_builtin_", 9) != 0)
        return r;
    const BuiltinEntry* row = find_row(ident);
    if (!row || row->id == BUILTIN_SET_CR)
        return r;
    if (result_attr && lilGetTypeCategory(result_attr) != lilGetTypeCategory(row->type))
        LOGICAL_ERROR(1, "リターンが異なる。");
    const Expander expand = kExpanders[row->id].expand;
    if (!expand)
        not_available(row->name);
    r = expand(BuiltinCall{call, context, result_attr, row});
    *handled = 1;
    return r;
}

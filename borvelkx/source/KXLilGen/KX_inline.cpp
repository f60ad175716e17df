/*
 * The builtin functions: a call of a function whose name begins with
 * "_builtin_" and that the front end marked for expansion becomes the LIL of
 * the instruction behind it instead of a call.  The table below names every
 * builtin with its result type; the dispatcher checks the call's value type
 * against the row and hands the call to the family that expands it.  The
 * families read and write the system registers through their dedicated
 * temporaries, reach memory relative to GBR through ordinary loads and stores
 * or MEM_DIRECT operations, and carry the call's reference operand over to
 * the node that touches memory or a system register.  A builtin whose family
 * is not built yet ends the compilation with an internal error that names it;
 * a name that is not in the table stays an ordinary call.
 */
#include <cstdlib>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/mil_fields.h"
#include "KXLilGen/lil_ops.h"

namespace {

struct BuiltinEntry {
    int32_t id;
    const char* name;
    int32_t type;
};

constexpr int32_t V = ATTR_VOID, SI4 = ATTR_SIGNED_INT_4, UI4 = ATTR_UNSIGNED_INT_4, PTR = ATTR_POINTER;

const BuiltinEntry kBuiltins[] = {
    {0, "_builtin_set_imask", V},        {1, "_builtin_get_imask", SI4},
    {2, "_builtin_set_cr", V},           {3, "_builtin_get_cr", SI4},
    {4, "_builtin_set_vbr", V},          {5, "_builtin_get_vbr", PTR},
    {6, "_builtin_set_gbr", V},          {7, "_builtin_get_gbr", PTR},
    {8, "_builtin_gbr_read_byte", ATTR_UNSIGNED_INT_1}, {9, "_builtin_gbr_read_word", ATTR_UNSIGNED_INT_2},
    {10, "_builtin_gbr_read_long", UI4}, {11, "_builtin_gbr_write_byte", V},
    {12, "_builtin_gbr_write_word", V},  {13, "_builtin_gbr_write_long", V},
    {14, "_builtin_gbr_and_byte", V},    {15, "_builtin_gbr_or_byte", V},
    {16, "_builtin_gbr_xor_byte", V},    {17, "_builtin_gbr_tst_byte", SI4},
    {18, "_builtin_set_fpscr", V},       {19, "_builtin_get_fpscr", SI4},
    {20, "_builtin_sleep", V},           {21, "_builtin_tas", SI4},
    {22, "_builtin_trapa", SI4},         {23, "_builtin_trapa_svc", SI4},
    {24, "_builtin_prefetch", V},        {25, "_builtin_macw", SI4},
    {26, "_builtin_macwl", SI4},         {27, "_builtin_macl", SI4},
    {28, "_builtin_macll", SI4},         {29, "_builtin_strcpy", PTR},
    {30, "_builtin_strcmp", SI4},        {31, "_builtin_fabs", ATTR_FLOAT_8},
    {32, "_builtin_fabsf", ATTR_FLOAT_4}, {33, "_builtin_sqrt", ATTR_FLOAT_8},
    {34, "_builtin_sqrtf", ATTR_FLOAT_4}, {35, "_builtin_fipr", ATTR_FLOAT_4},
    {36, "_builtin_ftrv", V},            {37, "_builtin_ftrvadd", V},
    {38, "_builtin_ftrvsub", V},         {39, "_builtin_mtrx4mul", V},
    {40, "_builtin_mtrx4muladd", V},     {41, "_builtin_mtrx4mulsub", V},
    {42, "_builtin_ld_ext", V},          {43, "_builtin_st_ext", V},
    {44, "_builtin_add4", V},            {45, "_builtin_sub4", V},
    {46, "_builtin_fsca", V},            {47, "_builtin_fsrra", ATTR_FLOAT_4},
    {48, "_builtin_ldtlb", V},           {49, "_builtin_nop", V},
    {50, "_builtin_trace", V},           {51, "_builtin_swapb", UI4},
    {52, "_builtin_swapw", UI4},         {53, "_builtin_end_cnvl", UI4},
    {54, "_builtin_dmulu_h", UI4},       {55, "_builtin_dmulu_l", UI4},
    {56, "_builtin_dmuls_h", SI4},       {57, "_builtin_dmuls_l", UI4},
    {58, "_builtin_fsina", ATTR_FLOAT_4}, {59, "_builtin_fcosa", ATTR_FLOAT_4},
    {60, "_builtin_dummy_inst", V},      {61, "_builtin_pabs_lf", ATTR_SIGNED_FIXED_4},
    {62, "_builtin_pabs_la", ATTR_SIGNED_ACCUM_8}, {63, "_builtin_pdmsb_lf", ATTR_SIGNED_FIXED_2},
    {64, "_builtin_pdmsb_la", ATTR_SIGNED_FIXED_2}, {65, "_builtin_psha_lf", ATTR_SIGNED_FIXED_4},
    {66, "_builtin_psha_la", ATTR_SIGNED_ACCUM_8}, {67, "_builtin_long_as_lfixed", ATTR_SIGNED_FIXED_4},
    {68, "_builtin_lfixed_as_long", SI4}, {69, "_builtin_rndtof", ATTR_SIGNED_FIXED_2},
    {70, "_builtin_rndtoa", ATTR_SIGNED_ACCUM_4}, {71, "_builtin_set_circ_x", V},
    {72, "_builtin_set_circ_y", V},      {73, "_builtin_clr_circ", V},
    {74, "_builtin_set_cs", V},          {75, "_builtin_icbi", V},
    {76, "_builtin_ocbi", V},            {77, "_builtin_ocbp", V},
    {78, "_builtin_ocbwb", V},           {79, "_builtin_prefi", V},
    {80, "_builtin_sleep_i", V},         {81, "_builtin_synco", V},
    {82, "_builtin_movt", SI4},          {83, "_builtin_xtrct", UI4},
    {84, "_builtin_addc", SI4},          {85, "_builtin_ovf_addc", SI4},
    {86, "_builtin_addv", SI4},          {87, "_builtin_ovf_addv", SI4},
    {88, "_builtin_subc", SI4},          {89, "_builtin_unf_subc", SI4},
    {90, "_builtin_subv", SI4},          {91, "_builtin_unf_subv", SI4},
    {92, "_builtin_negc", SI4},          {93, "_builtin_rotl", UI4},
    {94, "_builtin_rotr", UI4},          {95, "_builtin_rotcl", UI4},
    {96, "_builtin_rotcr", UI4},         {97, "_builtin_shll", UI4},
    {98, "_builtin_shlr", UI4},          {99, "_builtin_shar", SI4},
    {100, "_builtin_clrt", V},           {101, "_builtin_sett", V},
    {102, "_builtin_div1", UI4},         {103, "_builtin_div0s", SI4},
    {104, "_builtin_div0u", V},          {105, "_builtin_clipsb", SI4},
    {106, "_builtin_clipsw", SI4},       {107, "_builtin_clipub", UI4},
    {108, "_builtin_clipuw", UI4},       {109, "_builtin_set_tbr", V},
    {110, "_builtin_get_tbr", PTR},      {111, "_builtin_sr_jsr", V},
    {112, "_builtin_bset", V},           {113, "_builtin_bclr", V},
    {114, "_builtin_bcopy", V},          {115, "_builtin_bnotcopy", V},
    {116, "", V},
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

/* The argument expressions of a builtin after the checks of its argument
 * list: count arguments of the integer category (floating when asked). */
void check_args(ILNode* call, int32_t count, bool floating, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    if (count == 0) {
        if (list && IL_ListFirst(list))
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        return;
    }
    if (!list)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    int32_t n = 0;
    for (ILNode* arg = IL_ListFirst(list); arg; arg = IL_NextElement(arg)) {
        if (n == count)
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
    if (n != count)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
}

/* The CALL's reference operand, detached and turned into its LIL leaf. */
ILNode* take_reference(ILNode* call)
{
    ILNode* ref = IL_Op(call, 3);
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    return Convert_Ref_Node_To_LIL(IL_DetachNode(ref));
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
    case 14: code = MEM_AND; break;
    case 15: code = MEM_OR; break;
    case 16: code = MEM_XOR; break;
    case 17: code = MEM_TST; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    if (IL_Kind(index) == IL_IMMEDIATE || IL_Kind(index) == IL_LIL_CONST)
        index = make(IL_LOAD_CONSTANT, index, nullptr, lilWordAttr(), CONTEXT_DEFAULT);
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
    if (id == 79)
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
    case 54:
    case 55: attr = ATTR_UNSIGNED_INT_4; break;
    case 56:
    case 57: attr = ATTR_SIGNED_INT_4; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    lilAssignToPair(reg(REG_MACH), reg(REG_MACL), make(IL_INT_MPY, a, b, attr, CONTEXT_NOT_REQUIRES_LEAF));
    const bool high = id == 54 || id == 56;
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
    case 50: emit_machine_code(MACHINE_TRACE, v); break;
    case 51: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_2, flags); break;
    case 52: r.part[0] = make(IL_SWAP, v, nullptr, ATTR_UNSIGNED_INT_4, flags); break;
    case 53: {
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
    if (id < 105 || id > 108)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const bool is_unsigned = id >= 107;
    const int32_t size = (id == 105 || id == 107) ? 1 : 2;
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
    if (id < 84 || id > 99)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    const Row& row = rows[id - 84];
    ILNode* args[2] = {};
    check_args(call, row.count, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = row.count == 2 ? lilGenExpr(args[1], CONTEXT_DEFAULT).part[0] : nullptr;
    ILNode* first = a;
    ILNode* second = b;
    if (id == 92) {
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
    if (id != 100 && id != 101)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    emit_assign(reg(REG_T), make(IL_SPECIAL_COPY, lilMakeImmediate(id == 101 ? 1 : 0, 0), nullptr, lilWordAttr(),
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
    if (id == 82) {
        ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
        emit_assign(t, machine_code(MACHINE_MOVT, reg(REG_T), nullptr, lilWordAttr()));
        v = lilCopyOperand(t);
    } else if (id == 110) {
        v = make(IL_SPECIAL_COPY, reg(18), nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    } else {
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    return result_attr ? v : nullptr;
}

ILNode* div_step(ILNode* call, int32_t result_attr, int32_t id)
{
    if (id == 104) {
        check_args(call, 0, false, nullptr);
        if (result_attr)
            LOGICAL_ERROR(1, "リターン型不正。");
        emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0U, nullptr, nullptr, lilWordAttr()));
        return nullptr;
    }
    if (id != 102 && id != 103)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    ILNode* a = lilGenExpr(args[0], CONTEXT_DEFAULT).part[0];
    ILNode* b = lilGenExpr(args[1], CONTEXT_DEFAULT).part[0];
    if (id == 102) {
        ILNode* t = make(IL_INT_COPY, a, nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT);
        lilAssignToPair(lilCopyOperand(t), reg(REG_SR),
                        machine_code(MACHINE_DIV1, lilCopyOperand(t), b, lilWordAttr()));
        return result_attr ? make(IL_INT_COPY, lilCopyOperand(t), nullptr, ATTR_UNSIGNED_INT_4, CONTEXT_DEFAULT)
                           : nullptr;
    }
    emit_assign(reg(REG_SR), machine_code(MACHINE_DIV0S, a, b, lilWordAttr()));
    return result_attr ? make(IL_SPECIAL_COPY, reg(REG_T), nullptr, lilWordAttr(), CONTEXT_DEFAULT) : nullptr;
}

const BuiltinEntry* find_row(const DictIdent* ident)
{
    for (const BuiltinEntry* e = kBuiltins; e->id != 116; e++)
        if ((size_t)ident->length == std::strlen(e->name) && std::memcmp(ident->text, e->name, ident->length) == 0)
            return e;
    return nullptr;
}

} // namespace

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
    if (!row || row->id == 2)
        return r;
    if (result_attr && lilGetTypeCategory(result_attr) != lilGetTypeCategory(row->type))
        LOGICAL_ERROR(1, "リターンが異なる。");
    ILNode* value = nullptr;
    switch (row->id) {
    case 0: set_imask(call); break;
    case 1: value = get_imask(call); break;
    case 3: value = copy_of(call, REG_SR); break;
    case 4: set_vbr(call); break;
    case 5:
    case 7:
        if (result_attr && result_attr != row->type) {
            LOGICAL_ERROR(1, "リターンが異なる。");
        }
        value = row->id == 5 ? get_vbr(call) : copy_of(call, REG_GBR);
        break;
    case 8:
    case 9:
    case 10: r = gbr_read(call, row->type, context); break;
    case 11: gbr_write(call, ATTR_UNSIGNED_INT_1); break;
    case 12: gbr_write(call, ATTR_UNSIGNED_INT_2); break;
    case 13: gbr_write(call, ATTR_UNSIGNED_INT_4); break;
    case 14:
    case 15:
    case 16:
    case 17: value = gbr_logic(call, result_attr, row->id); break;
    case 18: set_fpscr(call); break;
    case 19: value = copy_of(call, REG_FPSCR); break;
    case 20:
        check_args(call, 0, false, nullptr);
        emit_machine_code(MACHINE_SLEEP, nullptr);
        break;
    case 21: r = tas(call, result_attr, context); break;
    case 24:
    case 79: prefetch(call, row->id); break;
    case 49:
        check_args(call, 0, false, nullptr);
        emit_machine_code(MACHINE_NOP, nullptr);
        break;
    case 50:
    case 51:
    case 52:
    case 53: r = swap(call, context, row->id); break;
    case 54:
    case 55:
    case 56:
    case 57: r = dmul_half(call, context, row->id); break;
    case 82:
    case 110: value = movt_get_tbr(call, result_attr, row->id); break;
    case 83: value = xtrct(call, result_attr); break;
    case 84: case 85: case 86: case 87: case 88: case 89: case 90: case 91:
    case 92: case 93: case 94: case 95: case 96: case 97: case 98: case 99:
        value = t_bit_arith(call, result_attr, row->id);
        break;
    case 100:
    case 101: set_clear_t(call, row->id); break;
    case 102:
    case 103:
    case 104: value = div_step(call, result_attr, row->id); break;
    case 105:
    case 106:
    case 107:
    case 108: value = clip(call, result_attr, row->id); break;
    default: not_available(row->name);
    }
    if (value)
        r.part[0] = value;
    *handled = 1;
    return r;
}

/*
 * The outgoing argument area.  For every call the arguments are given their
 * registers (R4-R7, FR4-FR11, DR4-DR10) in order until each class runs out, and
 * the rest their offsets in the area; a running maximum over all calls of the
 * function, and over the runtime routines that 64-bit, double and fixed-point
 * operations will call, becomes the function's argument area size.
 */
#include <cstring>
#include <initializer_list>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "Storage/storage_args.h"

// Seeds a per-function maximum in PE_InitArgArea, then raises it node by node through
// PE_RecordArgAreaNeed until PE_GetMaxArgAreaSize reads it. An argument list goes to
// PE_LayoutArgList, which hands out registers and sends the rest to PE_AllocStackArg; other nodes
// are sized by RuntimeNeed from fixed amounts. Both paths end in Raise. The running stack offset
// is held by the Location_ functions, so Location_BeginArgArea has to come before each list's
// layout.
#define AreaError(text) LogicalError("ParamExpand/MaxArgAreaSize", __LINE__, 1, (text), nullptr)

static int32_t pe_max_arg_area = 0;
int32_t PE_RuntimeCallFlag = 0;

// With no target option both target tests are false, and the callers that need a target then
// report a logical error.
bool PE_IsTargetPPC(void) { return opt_param_target && std::strcmp(opt_param_target, "PPC") == 0; }
bool PE_IsTargetPA(void) { return opt_param_target && std::strcmp(opt_param_target, "PA") == 0; }

namespace {

/* Register numbers of the argument registers: R0 is 1, FR0 68, DR0 60. */
enum { FIRST_INT_ARG = 4, LAST_INT_ARG = 7, FIRST_FLOAT_ARG = 4, LAST_FLOAT_ARG = 11, FR0 = 68, DR0 = 60 };

/* CPUs that pass doubles in the double registers. */
bool HasDoubleArgRegisters(void) { return MD_CpuHasDoubleFpu(); }
/* CPUs that pass floats in the float registers. */
bool HasFloatArgRegisters(void) { return MD_CpuHasFpu(); }

// With a dynamic stack the maximum stays at its initial value, which PE_GetMaxArgAreaSize then
// hides by returning 0.
void Raise(int32_t v)
{
    if (!opt_lilgen_kxc_dynamic_stack && v > pe_max_arg_area)
        pe_max_arg_area = v;
}

// True for values handled by runtime routines: 8-byte integers, and doubles when the CPU has no
// double registers. Pointers and structures are ruled out first by their type code, whatever their
// attribute code says.
bool IsWide(const ILNode* node)
{
    if (!node)
        return false;
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return false;
    const int32_t code = PE_NodeAttrCode(node);
    return code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8 || (code == ATTR_FLOAT_8 && !HasDoubleArgRegisters());
}

// The type kind is a five-bit field of the node header, bits 10 to 14.
int32_t NodeTypeKind(const ILNode* n) { return (int32_t)((IL_Header(n) >> 10) & 0x1F); }

// Picks the area by accumulator width; a node that is neither accumulator type needs none.
int32_t AccumulatorNeed(const ILNode* node, int32_t accum4, int32_t accum8)
{
    const int32_t code = PE_NodeAttrCode(node);
    return code == ATTR_SIGNED_ACCUM_4 ? accum4 : code == ATTR_SIGNED_ACCUM_8 ? accum8 : 0;
}

/* The runtime-routine area that a node's operation needs. */
int32_t RuntimeNeed(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    // Operand 1 is fetched only for shapes from unary to ternary; for other shapes op1 stays null,
    // which IsWide takes as not wide.
    ILNode* op1 = IL_Shape(node) >= IL_SHAPE_UNARY && IL_Shape(node) <= IL_SHAPE_TERNARY ? IL_Op(node, 1) : nullptr;
    // A comparison is judged by its operand, since the width of its own result says nothing about
    // the values compared.
    if (kind == IL_COMP)
        return IsWide(op1) ? 16 : 0;
    // Only 8-byte integer selectors count here, so the attribute code is tested directly instead
    // of through IsWide, which would also accept doubles.
    if (kind == IL_SWITCH) {
        const int32_t code = op1 ? PE_NodeAttrCode(op1) : ATTR_VOID;
        return code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8 ? 28 : 0;
    }
    if (kind == IL_DSP) {
        switch (Dsp_Code(node)) {
        // The operand and result parts add up: a wide operand with an 8-byte accumulator result
        // needs 8 + 12 = 20, a narrow operand with any other result 0 + 8 = 8.
        case 3: return (IsWide(op1) ? 8 : 0) + (PE_NodeAttrCode(node) == ATTR_SIGNED_ACCUM_8 ? 12 : 8);
        case 2: return 16;
        case 1:
        case 7: return AccumulatorNeed(node, 16, 28);
        case 4:
        case 6: return NodeTypeKind(node) == ATTR_KIND_FIXED ? 16 : AccumulatorNeed(node, 16, 28);
        default: return 0;
        }
    }
    // From here the node's own result is wide. A typed kind without a case below ends in a logical
    // error, so a new kind that can yield a wide value needs its size added here.
    if (IL_KindTable[kind].typed && IsWide(node)) {
        const bool is_double = PE_NodeAttrCode(node) == ATTR_FLOAT_8;
        switch (kind) {
        case IL_ABS:
        case IL_MINUS: return 20;
        case IL_ADD:
        case IL_SUB:
        case IL_MUL:
        case IL_DIV: return 28;
        case IL_MAX:
        case IL_MIN: return 16;
        case IL_BIT_AND:
        case IL_BIT_OR:
        case IL_BIT_XOR:
        case IL_LSHIFT:
        case IL_RSHIFT:
            if (is_double)
                AreaError("longlong演算実行時ルーチンでない。");
            return 28;
        case IL_BITFIELD:
            if (is_double)
                AreaError("longlong演算実行時ルーチンでない。");
            return 12;
        // Wide to wide needs 20, narrow to wide 12. Conversions from wide to narrow do not get
        // here and are sized after this block.
        case IL_CONV: return IsWide(op1) ? 20 : 12;
        default: AreaError("64bit演算実行時ルーチンでない。");
        }
    }
    // The result is narrow at this point, so only the source type can call for a routine: 8 for a
    // wide source, and 8 or 4 for an accumulator or fixed-point one.
    if (kind == IL_CONV && op1) {
        if (IsWide(op1))
            return 8;
        const int32_t type_kind = NodeTypeKind(op1);
        if (type_kind == ATTR_KIND_FIXED || type_kind == ATTR_KIND_ACCUM)
            return PE_NodeAttrCode(op1) == ATTR_SIGNED_ACCUM_8 ? 8 : 4;
    }
    return 0;
}

void CheckArg(const ILNode* arg)
{
    if (!arg || IL_Kind(arg) != IL_ARG)
        AreaError("処理対象がARGでない。");
}

} // namespace

// Has to run before the nodes of a function are recorded, because Raise only ever increases the
// value and a larger maximum from the previous function would remain.
void PE_InitArgArea(void)
{
    if (PE_IsTargetPPC())
        pe_max_arg_area = opt_param_mode64bit ? 64 : 0;
    else if (PE_IsTargetPA())
        pe_max_arg_area = 16;
    else
        AreaError("ターゲットCPUが指定されてない");
}

// A structure passed by value takes its alignment from the symbol behind the operand, not from the
// ARG node. Where no symbol can be found the result is 1, which asks for no alignment.
uint8_t PE_ArgBoundary(const ILNode* arg)
{
    const TypePair t = IL_GetNodeType(arg);
    if ((t.TypeCode & TYPECODE_IS_POINTER) || PE_NodeAttrCode(arg) != ATTR_STRUCTURE)
        return IL_NodeBoundary(arg);
    const ILNode* child = IL_Op(arg, 1);
    if (!child)
        return 1;
    switch (IL_Kind(child)) {
    case IL_ID:
    case IL_OPT_ID: {
        const DictSymbol* s = IL_Kind(child) == IL_ID ? IL_WordPtr<DictSymbol>(child, IL_WORD_SYMBOL) : nullptr;
        return s ? s->Boundary : 1;
    }
    case IL_INDIRECT: {
        // Operand 2 of an INDIRECT is the ID that carries the structure's symbol; the address in
        // operand 1 would not give its boundary.
        const ILNode* type_id = IL_Op(child, 2);
        const DictSymbol* s = type_id && IL_Kind(type_id) == IL_ID ? IL_WordPtr<DictSymbol>(type_id, IL_WORD_SYMBOL)
                                                                    : nullptr;
        return s ? s->Boundary : 1;
    }
    case IL_BIT_INDEX:
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX: {
        /* an element of an array (a C subscript is still one node here) is
         * aligned as the array is */
        const ILNode* base = IL_Op(child, 1);
        const DictSymbol* s = base && IL_Kind(base) == IL_ARRAY_BASE ? IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL)
                                                                      : nullptr;
        return s ? s->Boundary : 1;
    }
    default: return 1;
    }
}

void PE_AllocStackArg(ILNode* arg)
{
    CheckArg(arg);
    const bool store = PE_IsTargetPPC();
    // Offsets are stored for PPC only; on PA the space is still reserved but the ARG keeps its
    // location. The 48 added in 64-bit mode matches the -48 at which PE_RecordArgAreaNeed starts
    // the area.
    auto place = [&](int32_t offset) {
        if (store)
            Arg_SetLocation(arg, offset + (opt_param_mode64bit ? 48 : 0));
    };
    const TypePair t = IL_GetNodeType(arg);
    // What is passed is an address, so the size of the referenced object plays no part.
    if (Arg_IsPassedByRef(arg)) {
        if (store)
            place(Location_AllocArg(t, PointerSize, PointerSize));
        else
            Location_AllocArg(t, 4, 4);
        return;
    }
    const int32_t size = IL_NodeByteSize(arg);
    if (size > 8) {
        if (PE_IsTargetPA())
            AreaError("引数展開処理後に、8byteを越える値渡しの実引数が出現");
        if (!PE_IsTargetPPC())
            AreaError("ターゲットCPUが指定されていない");
    }
    /* The callee lays its stacked parameters out slot after slot, whatever
     * their boundary (a double, or a structure copied into a compiler
     * variable aligned to 8): where the arguments are stored at these
     * offsets, in the fixed outgoing area, the argument that follows one
     * must lie where the callee looks for it.  Pushed arguments do not
     * read the offsets. */
    int32_t alignment = PE_ArgBoundary(arg);
    // In 32-bit mode a double with boundary 8 is therefore requested with alignment 4, and in
    // 64-bit mode anything up to 8 is left as it is.
    const int32_t slot = opt_param_mode64bit ? 8 : 4;
    if (!opt_lilgen_kxc_dynamic_stack && PE_IsTargetPPC() && alignment > slot)
        alignment = slot;
    const int32_t offset = Location_AllocArg(t, size, alignment);
    place(offset);
}

// Walks the list once, in order, with separate counters for integer and float registers. Arguments
// that find no register take stack space in that same order, so their offsets depend on it. On an
// FPU with double registers, (int, float, double, float) gets R4, FR4, DR6 and FR5.
void PE_LayoutArgList(ILNode* arg_list)
{
    ILNode* call = IL_ParentThroughLinks(arg_list);
    if (!call || (IL_Kind(call) != IL_CALL && IL_Kind(call) != IL_LIB_CALL))
        AreaError("ArgListの親ノードがCALLでない。");
    // For a call with an ellipsis, value arguments from number Call_ArgNumber on go to the stack
    // even while registers are free: with 3, only the first two may use registers. By-reference
    // arguments are not counted in k.
    const bool limited = IL_Kind(call) == IL_CALL && (Call_Flags(call) & CALL_IS_ELLIPSIS_NOTATION);
    const int32_t limit = limited ? Call_ArgNumber(call) : 0;
    int32_t i = FIRST_INT_ARG, f = FIRST_FLOAT_ARG, pending = 0, k = 0;
    for (ILNode* arg = IL_ListFirst(arg_list); arg; arg = IL_NextElement(arg)) {
        CheckArg(arg);
        if (Arg_IsPassedByRef(arg)) {
            PE_AllocStackArg(arg);
            continue;
        }
        ++k;
        if (limited && k >= limit) {
            PE_AllocStackArg(arg);
            continue;
        }
        int32_t code = PE_NodeAttrCode(arg);
        // Without float registers a float competes for the integer registers like a 4-byte
        // integer.
        if (code == ATTR_FLOAT_4 && !HasFloatArgRegisters())
            code = ATTR_SIGNED_INT_4;
        if (code >= ATTR_SIGNED_INT_1 && code <= ATTR_POINTER) {
            if (i > LAST_INT_ARG) {
                PE_AllocStackArg(arg);
                continue;
            }
            // The increment comes first because R0 is number 1: i = 4 yields 5, which is R4, and i
            // = 7 yields 8, which is R7.
            ++i;
            Arg_SetRegNo(arg, i);
        } else if (code == ATTR_FLOAT_4) {
            // A single register skipped to align an earlier double is filled before a new one is
            // taken. At most one can be waiting, since f only turns odd again once this one has
            // been used.
            if (pending != 0) {
                Arg_SetRegNo(arg, pending + FR0);
                pending = 0;
            } else if (f > LAST_FLOAT_ARG) {
                PE_AllocStackArg(arg);
                continue;
            } else {
                Arg_SetRegNo(arg, f + FR0);
                ++f;
            }
        } else if (code == ATTR_FLOAT_8) {
            // A double needs two float registers, so f = 11 is already too late. It goes to the
            // stack and leaves f unchanged, and a later float can still take FR11.
            if (f > LAST_FLOAT_ARG - 1 || !HasDoubleArgRegisters()) {
                PE_AllocStackArg(arg);
                continue;
            }
            // Doubles start at an even register: with f = 5, FR5 is set aside, the double gets 6 /
            // 2 + 60 = 63 (DR6), and f moves on to 8.
            if (f % 2 != 0) {
                pending = f;
                ++f;
            }
            Arg_SetRegNo(arg, f / 2 + DR0);
            f += 2;
        } else {
            PE_AllocStackArg(arg);
            continue;
        }
        Arg_SetLocation(arg, 0);
    }
    // Read after the last argument, when the area covers every stacked one.
    ArgList_SetStackSize(arg_list, Location_ArgAreaSize());
}

void PE_RecordArgAreaNeed(ILNode* node)
{
    if (IL_Kind(node) == IL_ARG_LIST) {
        if (PE_IsTargetPPC())
            Location_BeginArgArea(opt_param_mode64bit ? -48 : 0);
        else if (PE_IsTargetPA())
            Location_BeginArgArea(-32);
        else
            AreaError("ターゲットCPUが指定されていない");
        PE_LayoutArgList(node);
        Raise(Location_ArgAreaSize());
        return;
    }
    const int32_t need = RuntimeNeed(node);
    Raise(need);
    // Only runtime routines set the flag; argument lists return above without touching it.
    if (need != 0 && !opt_lilgen_kxc_dynamic_stack)
        PE_RuntimeCallFlag = 1;
}

int32_t PE_GetMaxArgAreaSize(void) { return opt_lilgen_kxc_dynamic_stack ? 0 : pe_max_arg_area; }

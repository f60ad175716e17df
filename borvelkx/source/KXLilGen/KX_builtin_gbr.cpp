/*
 * The builtins of GBR-relative accesses, test-and-set and prefetch.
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
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

/* --- GBR-relative accesses, test-and-set, prefetch --------------------------------- */

/* A constant argument that the instruction holds: message 2803 when it is not
 * a constant, 2802 when it is out of range; either ends the compilation. */
int32_t checked_constant(ILNode* node, int32_t limit, int32_t step)
{
    // Callers receive the value as a signed number that is known to lie between 0 and limit and to
    // be a multiple of step, so they convert or encode it without testing it again.
    int32_t value = 0;
    if (!(lilIsConstNode(node) && lilGetShortConstValue(node, &value))) {
        Back_IssueMessage(2803, nullptr);
        std::exit(BACK_EXIT_CANNOT_GO_ON);
    }
    // The range is inclusive at both ends. With limit 1020 and step 4, the values 0 and 1020 pass,
    // while -4, 6 and 1024 end the compilation.
    if (value < 0 || value > limit || value % step != 0) {
        Back_IssueMessage(2802, nullptr);
        std::exit(BACK_EXIT_CANNOT_GO_ON);
    }
    return value;
}

// The limit grows with the access size because the offset is counted in units of that size: a
// 4-byte type gives limit 1020 and step 4, a 1-byte type gives 255 and 1.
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
    // The argument must already be a constant here, since no code is generated for it; the byte
    // offset goes into the immediate unscaled.
    const int32_t offset = checked_constant(arg, limit, step);
    return lilMakeImmediate((uint32_t)offset, 0);
}

// The load is addressed as GBR plus the checked displacement. The context is masked down to two
// bits, so any other request of the caller does not reach lilGenLoad.
Result gbr_read(ILNode* call, int32_t attr, EvalContext context)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    MemOperand m = {reg(REG_GBR), gbr_offset(arg, attr), nullptr, (uintptr_t)lilGetTypeSize(attr), MEMOP_IN_MEMORY};
    // The two flags follow the kind of access: a read passes true and false, a write false and
    // true, and gbr_logic passes both as true when it changes the byte.
    m.ref = gbr_reference(call, true, false);
    return lilGenLoad(m, attr, context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
}

void gbr_write(ILNode* call, int32_t attr)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    // The offset is checked before the value is lowered, so a bad constant ends the compilation
    // before code for the second argument exists.
    ILNode* offset = gbr_offset(args[0], attr);
    const Result value = lilGenExpr(args[1], CONTEXT_DEFAULT);
    MemOperand m = {reg(REG_GBR), offset, nullptr, (uintptr_t)lilGetTypeSize(attr), MEMOP_IN_MEMORY};
    m.ref = gbr_reference(call, false, true);
    lilGenStore(m, value, attr);
}

// Builds the node shared by the GBR byte operations and tas, and links both operands back to it.
// It does not append the node: the caller either appends it as a statement or makes it the source
// of an assignment to T.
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

// And, or and xor change memory and yield no value, so they return null whatever result_attr says.
// The test writes T and returns a value when result_attr is not zero.
ILNode* gbr_logic(ILNode* call, int32_t result_attr, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    // Unlike the offset of gbr_read and gbr_write, the index is lowered as an ordinary expression
    // and may be known only at run time; just the second argument has to be a constant.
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
    // The test is emitted through this assignment even if the caller wants no value, because the
    // node is not appended anywhere else.
    emit_assign(reg(REG_T), node);
    if (!result_attr)
        return nullptr;
    ILNode* copy = make(IL_SPECIAL_COPY, reg(REG_T), nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* r = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4);
    emit_assign(r, copy);
    // The result of make is not kept because the target is the first operand: the exclusive-or
    // rewrites r in place, and the copy returned below reads it. T equal to 1 gives 0, and T equal
    // to 0 gives 1.
    make(IL_EXCLUSIVE_OR, lilCopyOperand(r), lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4, CONTEXT_TARGET_1ST_OPERAND);
    return lilCopyOperand(r);
}

/* The address of tas's byte, and under kxc_indirect_refpoint (with
 * optimization) a reference that uses and defines the object it points at:
 * the object named by an address, or the one a pointer variable points at. */
ILNode* tas_address(ILNode* arg, ILNode** pointed)
{
    *pointed = nullptr;
    if (!opt_back_is_optimize || !opt_lilgen_kxc_indirect_refpoint)
        return lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
    if (IL_Kind(arg) == IL_ADDRESS) {
        const MemOperand m = lilGenName(IL_Op(arg, 1), CONTEXT_STORAGE);
        if (m.ref) {
            *pointed = Copy_RefPoints_Of_Tree(m.ref);
            // The instruction both reads the byte and sets it, so the copied reference has to
            // count as a use and as a definition.
            if (RP(*pointed))
                RP_SetKind(RP(*pointed), REF_DEFINE_AND_USE);
            // A reference that already hangs in a tree belongs to that tree, so just a parentless
            // one is freed, after its copy has been taken.
            if (!IL_ParentThroughLinks(m.ref))
                IL_FreeTree(m.ref);
        }
        return lilGenAddressValue(m, CONTEXT_DEFAULT);
    }
    if (IL_Kind(arg) == IL_OPT_ID || IL_Kind(arg) == IL_OPT_TEMP) {
        /* the object of *arg, asked of a scratch dereference that lends the
         * argument without taking it from its call */
        ILNode* scratch = IL_NewNode(IL_INDIRECT);
        IL_SetNodeType(scratch, IL_GetNodeType(arg).Attribute, IL_GetNodeType(arg).TypeCode);
        IL_SetOp(scratch, 1, arg);
        if (Object* object = Create_Object_Of_Node(scratch))
            *pointed = Make_Ref_Node_Of_Object(object, REF_DEFINE_AND_USE);
        // The argument is unhooked before the scratch node is freed, because it is still lowered
        // by the lilGenExpr below.
        IL_SetOp(scratch, 1, nullptr);
        IL_FreeNode(scratch);
    }
    return lilGenExpr(arg, CONTEXT_DEFAULT).part[0];
}

// Emits the operation as an assignment to T and copies T out when a result is wanted. The copy is
// returned as it stands, without the inversion that gbr_logic applies.
Result tas(ILNode* call, int32_t result_attr, EvalContext context)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* pointed = nullptr;
    ILNode* address = tas_address(arg, &pointed);
    ILNode* leaf = take_reference(call);
    // The alias is recorded when the call carried a reference and tas_address also found the
    // object; with either one absent, the leaf stays as it was taken.
    if (leaf && pointed)
        Set_Alias_RefPoint(leaf, pointed, 1);
    ILNode* node = mem_direct(address, lilMakeImmediate(0, 0), leaf, MEM_TAS, 0);
    emit_assign(reg(REG_T), node);
    Result r = {};
    if (result_attr)
        r.part[0] = make(IL_SPECIAL_COPY, reg(REG_T), nullptr, ATTR_SIGNED_INT_4,
                         context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

// Evaluates the address and appends the prefetch as a statement of its own, since it has no
// result. BUILTIN_PREFI marks the node as an instruction prefetch; for another id the field is
// left untouched.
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

} // namespace kxbuiltin

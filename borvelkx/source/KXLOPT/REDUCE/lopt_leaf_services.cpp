/*
 * Leaf services of the low-level passes.
 */
#include "KXLOPT/REDUCE/lopt_leaf_services.h"

#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_lil_fields.h"

namespace {
constexpr int32_t REG_R0 = 1, REG_R15 = 16;
constexpr int32_t REG_X0 = 84, REG_X1 = 85, REG_Y0 = 86, REG_Y1 = 87, REG_A0 = 88, REG_A1 = 89, REG_M0 = 90,
                  REG_M1 = 91;

/* The DSP operation codes of a LIL_DSP node. */
enum DspCode {
    PABS = 1, PADD, PAND, PCLR, PCMP, PCOPY, PDEC, PDMSB, PINC, PMULS, PNEG, POR, PRND, PSHA, PSHL, PSUB, PXOR
};

/* A whole register of a plain OPT_REG leaf (no plain register leaf naming
 * it), 0 for anything else. */
int32_t plain_register(const ILNode* leaf)
{
    if (!leaf || IL_Kind(leaf) != IL_OPT_REG || !RP(leaf) || Lil_OptRegPart(leaf) != DFLOW_WHOLE_REGISTER ||
        LoptHasHiddenReferences(leaf))
        return 0;
    return Lil_OptRegNo(leaf);
}

bool general(int32_t r) { return r >= REG_R0 && r <= REG_R15; }
bool dsp_data(int32_t r) { return r >= REG_X0 && r <= REG_M1 && r != REG_A0 && r != REG_A1; }

bool in(int32_t r, std::initializer_list<int32_t> group)
{
    for (int32_t g : group)
        if (r == g)
            return true;
    return false;
}

/* The statement of a leaf when the leaf may be renamed there at all: a
 * LIL_ASSIGN (or for R1-R14 a CONDITIONAL) outside a combined statement;
 * with pair_too the leaf may be a member of the statement's own PAIR
 * destination. */
const ILNode* stmt_of(ILNode* leaf, bool conditional_too, bool pair_too = false)
{
    ILNode* head = IL_GetStmtHead(leaf);
    if (!head || (!pair_too && isCombineStmt(leaf)))
        return nullptr;
    const ILNode* stmt = IL_Op(head, 1);
    if (!stmt || (IL_Kind(stmt) != IL_LIL_ASSIGN && !(conditional_too && IL_Kind(stmt) == IL_CONDITIONAL)))
        return nullptr;
    return stmt;
}

int32_t replace_general(ILNode* old_leaf)
{
    ILNode* parent = IL_ParentThroughLinks(old_leaf);
    if (!parent || !stmt_of(old_leaf, true))
        return 0;
    switch (IL_Kind(parent)) {
    case IL_PAIR:
    case IL_ARG_REG:
    case IL_LIL_RETURN:
    case IL_MACHINE_CALL:
    case IL_MACHINE_CODE:
    case IL_SYS_CODE:
    case IL_BRANCH_TABLE:
    case IL_LIL_DSP:
    case IL_BIT_OP:
        return 0;
    default:
        return 1;
    }
}

/* An operand of an operation that takes R0 or R15 like any register: a
 * reference leaf, or (for a copy, an add or a subtract) an immediate that
 * is not revised later. */
bool free_operand(const ILNode* op, bool immediate_allowed)
{
    if (!op)
        return true;
    if (IL_Kind(op) == IL_IMMEDIATE)
        return immediate_allowed && LIL_ImmediateReviseMark(op) == 0;
    return IL_IsLilRefLeaf(op) && IL_Kind(op) != IL_LIL_CONST;
}

/* The operation takes any general register as its operands and its result,
 * and its code uses R0 for nothing of its own. */
bool register_free_operation(const ILNode* op)
{
    if (!op)
        return false;
    switch (IL_Kind(op)) {
    case IL_INT_COPY:
    case IL_NOT:
        return free_operand(IL_Op(op, 1), IL_Kind(op) == IL_INT_COPY);
    case IL_INT_ADD:
        if (IL_Word32(op, LIL_WORD_INT_ADD_STACK_SIZE) != 0)
            return false;
        [[fallthrough]];
    case IL_INT_SUB:
        return free_operand(IL_Op(op, 1), false) && free_operand(IL_Op(op, 2), true);
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR: /* the immediate forms are fixed to R0 */
        return free_operand(IL_Op(op, 1), false) && free_operand(IL_Op(op, 2), false);
    default:
        return false;
    }
}

int32_t replace_r0_or_r15(ILNode* old_leaf, int32_t old_reg, int32_t new_reg)
{
    const ILNode* stmt = stmt_of(old_leaf, false);
    if (!stmt)
        return 0;
    const ILNode* source = IL_Op(stmt, 2);
    const bool is_destination = IL_Op(stmt, 1) == old_leaf;
    if (!is_destination && IL_ParentThroughLinks(old_leaf) != source)
        return 0;
    /* the stack pointer is only ever read here: a definition of it is a
     * frame change */
    if ((old_reg == REG_R15 || new_reg == REG_R15) && (is_destination || RP_Kind(RP(old_leaf)) != REF_USE))
        return 0;
    const ILNode* dest = IL_Op(stmt, 1);
    if (!dest || !IL_IsLilRefLeaf(dest) || plain_register(dest) == REG_R15)
        return 0;
    return register_free_operation(source) ? 1 : 0;
}

/* The register group a DSP operation takes at operand place `place` (0 the
 * destination, 1 and 2 the sources) holds the register. */
bool dsp_group_takes(const ILNode* dsp, int32_t place, int32_t r)
{
    const bool any = r >= REG_X0 && r <= REG_M1;
    const bool sx = in(r, {REG_X0, REG_X1, REG_A0, REG_A1});
    const bool sy = in(r, {REG_Y0, REG_Y1, REG_M0, REG_M1});
    const bool shift_by_immediate = IL_Op(dsp, 2) && IL_Kind(IL_Op(dsp, 2)) == IL_IMMEDIATE;
    switch (Lil_GetField(dsp, LF_LilDspCode)) {
    case PABS:
    case PCOPY:
    case PDEC:
    case PDMSB:
    case PINC:
    case PNEG:
    case PRND:
        return place <= 1 && any;
    case PCLR:
        return place == 0 && any;
    case PADD:
    case PAND:
    case POR:
    case PSUB:
    case PXOR:
        return place == 0 ? any : place == 1 ? sx : sy;
    case PCMP:
        return place == 1 ? sx : place == 2 && sy;
    case PSHA:
    case PSHL:
        if (shift_by_immediate)
            return place <= 1 && any;
        return place == 0 ? any : place == 1 ? sx : sy;
    case PMULS:
        return place == 0   ? in(r, {REG_M0, REG_M1, REG_A0, REG_A1})
               : place == 1 ? in(r, {REG_X0, REG_X1, REG_Y0, REG_A1})
                            : in(r, {REG_Y0, REG_Y1, REG_X0, REG_A1});
    default: /* the repeat-count forms and anything else */
        return false;
    }
}

int32_t replace_dsp(ILNode* old_leaf, int32_t new_reg)
{
    /* the statement head holds the LIL_ASSIGN itself: no COMBINE or
     * MULTIPLE around it */
    const ILNode* stmt = stmt_of(old_leaf, false, true);
    if (!stmt)
        return 0;
    const ILNode* dsp = IL_Op(stmt, 2);
    if (!dsp || IL_Kind(dsp) != IL_LIL_DSP || IL_Op(dsp, 3))
        return 0;
    const ILNode* parent = IL_ParentThroughLinks(old_leaf);
    int32_t place = -1;
    if (parent == dsp)
        place = IL_Op(dsp, 1) == old_leaf ? 1 : IL_Op(dsp, 2) == old_leaf ? 2 : -1;
    else if (IL_Op(stmt, 1) == old_leaf)
        place = 0;
    else if (parent && IL_Kind(parent) == IL_PAIR && IL_Op(stmt, 1) == parent && IL_ListFirst(parent) == old_leaf)
        place = 0; /* the value of the (value, DSR) pair the operation defines */
    return place >= 0 && dsp_group_takes(dsp, place, new_reg) ? 1 : 0;
}
/* The floating variable of a leaf before allocation: a LIL_OPT_ID or
 * LIL_OPT_TEMP of a single or double that is a local, a parameter or a
 * temporary of its own (no alias, nothing global or static, not exposed),
 * referenced whole and bound to no register.  A required register is left
 * alone: a single bound to one half of a DR pair names the pair and the
 * half, and a renamed reference keeps only the register number. */
const Object* floating_variable(const ILNode* leaf)
{
    if (!leaf || (IL_Kind(leaf) != IL_LIL_OPT_ID && IL_Kind(leaf) != IL_LIL_OPT_TEMP) || !RP(leaf))
        return nullptr;
    const Object* o = RP(leaf)->Object;
    if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY) || Lil_OptRegNo(leaf) != 0 ||
        RP_Type(RP(leaf)) != TRUE_REF)
        return nullptr;
    if (o->ObjectFlags & (OF_HasAlias | OF_IsExposed | OF_IsInvalid | OF_IsGlobalObject | OF_IsStaticInFunction |
                          OF_HasStaticAlias | OF_IsPartitioned | OF_IsPseudoMember | OF_IsOnGbr | OF_IsBitRegion))
        return nullptr;
    if (Attr_KindOfTypeCode(o->Type.TypeCode) != ATTR_KIND_FLOAT ||
        Attr_KindOfTypeCode(IL_GetNodeType(leaf).TypeCode) != ATTR_KIND_FLOAT)
        return nullptr;
    return o;
}

/* The operations of floating operands that take any floating register at
 * any operand before allocation. */
bool floating_operation(const ILNode* op)
{
    switch (IL_Kind(op)) {
    case IL_FLOAT_COPY:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_MPY:
    case IL_FLOAT_DIV:
    case IL_FLOAT_NEG:
    case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_COMP:
    case IL_FLOAT_MPY_ADDSUB:
        return true;
    default:
        return false;
    }
}

/* A floating variable for another of the same precision (a single for a
 * single, a double for a double: a double's pair stays one variable) in a
 * LIL_ASSIGN outside a combined statement: as its destination, as an
 * operand of a floating operation, or as the value a STORE writes. */
int32_t replace_floating(ILNode* old_leaf, const Object* old_o, const Object* new_o)
{
    /* the precision is the attribute's low three bits (0 single, 1 double,
     * 2 extended) */
    if ((old_o->Type.TypeCode & TYPECODE_KIND_MASK) != (new_o->Type.TypeCode & TYPECODE_KIND_MASK) ||
        (old_o->Type.Attribute & 7u) != (new_o->Type.Attribute & 7u))
        return 0;
    const ILNode* stmt = stmt_of(old_leaf, false);
    if (!stmt)
        return 0;
    const ILNode* dest = IL_Op(stmt, 1);
    const ILNode* source = IL_Op(stmt, 2);
    if (dest == old_leaf)
        return 1;
    if (source == old_leaf)
        return dest && IL_Kind(dest) == IL_STORE ? 1 : 0;
    const ILNode* parent = IL_ParentThroughLinks(old_leaf);
    return parent == source && source && floating_operation(source) ? 1 : 0;
}
} // namespace

int32_t isOptVariableLeaf(const ILNode* node)
{
    if (!node)
        return 0;
    switch (IL_Kind(node)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
        return 1;
    default:
        return 0;
    }
}

bool LoptIsPlainGeneralRegister(const ILNode* leaf)
{
    const int32_t r = plain_register(leaf);
    return r > REG_R0 && r < REG_R15;
}

bool LoptIsPlainGeneralRegisterOrR0(const ILNode* leaf)
{
    const int32_t r = plain_register(leaf);
    return r >= REG_R0 && r < REG_R15;
}

int32_t replaceOperandInStmt(ILNode* old_leaf, ILNode* new_leaf)
{
    const Object* old_float = floating_variable(old_leaf);
    const Object* new_float = floating_variable(new_leaf);
    if (old_float || new_float)
        return old_float && new_float ? replace_floating(old_leaf, old_float, new_float) : 0;
    const int32_t old_reg = plain_register(old_leaf);
    const int32_t new_reg = plain_register(new_leaf);
    if (!old_reg || !new_reg)
        return 0;
    if (general(old_reg) && general(new_reg)) {
        /* the address of a DSP memory access reaches only its address
         * registers (R2 to R5, or the X or Y bus pair): the allocator chose
         * one of them, and the register put in its place must be one too */
        if (!RA_RegFitsMask(new_reg - REG_R0, RA_RefDSPMask(old_leaf)))
            return 0;
        if (old_reg == REG_R0 || old_reg == REG_R15 || new_reg == REG_R0 || new_reg == REG_R15)
            return replace_r0_or_r15(old_leaf, old_reg, new_reg);
        return replace_general(old_leaf);
    }
    if (dsp_data(old_reg) && dsp_data(new_reg))
        return replace_dsp(old_leaf, new_reg);
    return 0;
}

int32_t replaceDspOperandInStmt(ILNode* old_leaf, ILNode* new_leaf)
{
    const int32_t old_reg = plain_register(old_leaf);
    const int32_t new_reg = plain_register(new_leaf);
    auto data = [](int32_t r) { return r >= REG_X0 && r <= REG_M1; };
    return data(old_reg) && data(new_reg) ? replace_dsp(old_leaf, new_reg) : 0;
}

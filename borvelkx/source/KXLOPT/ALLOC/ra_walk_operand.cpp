/*
 * Questions the statement walk asks of operands: does an immediate fit the
 * instruction that takes it, does a displacement fit the addressing form of
 * an access size, which callee-saved register a global register variable is
 * bound to, is a statement the frame's stack-pointer update; and the retyping
 * of integer operations to the widths the KX instructions really produce
 * (byte and word loads sign-extend, the ALU works on 32 bits).
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

/* The ATTR code of a node: 7 with the pointer flag, 16 with the structure flag. */
int32_t attr_code_of(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
}

bool is_sp_leaf(const ILNode* leaf)
{
    int32_t code = 0;
    return leaf && lilRegOfLeaf(leaf, &code, nullptr) && isStackPointerReg(code);
}

} // namespace

bool immediateFitsOperation(int64_t v, const ILNode* operation, const ILNode*)
{
    switch (IL_Kind(operation)) {
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR:
        return in(v, 0, 255);
    case IL_INT_COMP:
        return Lil_GetField(operation, LF_IntCompType) == 8 ? in(v, 0, 255) : in(v, -128, 127);
    case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT:
        return in(v, 0, 31);
    default:
        return in(v, -128, 127);
    }
}

bool displacementFits(int64_t d, int32_t size)
{
    if (MD_CpuIsKxm() && opt_lopt_extend_displacement_to_12bit) return displacementFits12(d, size);
    return displacementFits4(d, size);
}

bool displacementFits4(int64_t d, int32_t size)
{
    switch (size) {
    case 1: return in(d, 0, 15);
    case 2: return in(d, 0, 30);
    case 4: return in(d, 0, 60);
    case 8: return false;
    default: LOGICAL_ERROR(1, "the size is wrong");
    }
}

bool displacementFits12(int64_t d, int32_t size)
{
    switch (size) {
    case 1: case 2: case 4: return in(d, 0, 4095LL * size);
    case 8: return in(d, 0, opt_lopt_generate_double_load_store ? 8 * 4095 : 0x3FF8);
    default: LOGICAL_ERROR(1, "the size is wrong");
    }
}

bool gbrDisplacementFits(int64_t d, int32_t size)
{
    int64_t limit = 0;
    switch (size) {
    case 1: limit = 255; break;
    case 2: limit = 510; break;
    case 4: limit = 1020; break;
    default: LOGICAL_ERROR(1, "the size is wrong");
    }
    if (!in(d, 0, limit))
        LOGICAL_ERROR(1, "the Disp value is wrong");
    return true;
}

bool globalRegisterOfField(int32_t field, int32_t* reg_no, int32_t* identifier)
{
    int32_t n = -1, id = RA_ID_WHOLE;
    if (field >= 8 && field <= 14) {
        n = field;
    } else if (field == 28 || field == 29) {
        n = 65;
        id = field == 28 ? RA_ID_EVEN : RA_ID_ODD;
    } else if (field == 30 || field == 31) {
        n = 66;
        id = field == 30 ? RA_ID_EVEN : RA_ID_ODD;
    } else if (field == 44 || field == 46) {
        n = field == 44 ? 65 : 66;
        id = RA_ID_DOUBLE;
    } else {
        return false;
    }
    if (reg_no)
        *reg_no = n;
    if (identifier)
        *identifier = id;
    return true;
}

/* The register that #pragma global_register bound the leaf's variable to,
 * from the dictionary's field. */
bool globalRegisterOfVariable(const ILNode* leaf, int32_t* reg_no, int32_t* identifier)
{
    if (!leaf)
        LOGICAL_ERROR(1, "NULL has come");
    if (IL_Kind(leaf) != IL_LIL_ID && IL_Kind(leaf) != IL_LIL_OPT_ID)
        return false;
    const DictSymbol* s = RA_SymbolOfLeaf(leaf);
    if (!s)
        return false;
    return globalRegisterOfField(Sym_GlobalRegister(s), reg_no, identifier);
}

bool isStackPointerUpdate(const ILNode* stmt)
{
    if (!stmt)
        return false;
    if (opt_lopt_check_sp_update_in_prolog_epilog_only) {
        const BBlock* b = IL_GetBBlockOfNode(stmt);
        if (!b || b->Kind < BB_FUNC_PRO || b->Kind > BB_ENTRY_EPI)
            return false;
    }
    if (IL_Kind(stmt) == IL_COMBINE) {
        stmt = IL_ListFirst(stmt);
        if (!stmt)
            return false;
    }
    ILNode *d = nullptr, *s = nullptr;
    if (!assignParts(stmt, &d, &s) || !s || IL_Kind(s) != IL_INT_ADD)
        return false;
    const ILNode* imm = IL_Op(s, 2);
    if (!imm || IL_Kind(imm) != IL_IMMEDIATE)
        return false;
    const uint32_t adjust = ((uint32_t)IL_Word(imm, LIL_WORD_IMM_MARKS) >> IMM_STACK_ADJUST_SHIFT) & 7u;
    if (adjust == 0 && Lil_GetField(imm, LF_NeedRevise) == 0)
        return false;
    return is_sp_leaf(d) && is_sp_leaf(IL_Op(s, 1));
}

void widenOperationType(ILNode* e)
{
    if (!e || !IL_KindTable[IL_Kind(e)].typed)
        return;
    const int32_t t = attr_code_of(e);
    int32_t to = t;
    switch (IL_Kind(e)) {
    case IL_LOAD:
        if (t == ATTR_UNSIGNED_INT_1)
            to = ATTR_SIGNED_INT_1;
        else if (t == ATTR_UNSIGNED_INT_2)
            to = ATTR_SIGNED_INT_2;
        break;
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_COPY: case IL_INT_ADD: case IL_INT_SUB:
    case IL_SIGN_EXTEND: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: case IL_NOT: case IL_RIGHT_ROTATE:
    case IL_LEFT_ROTATE:
        if (t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2 || t == ATTR_SIGNED_INT_4)
            to = ATTR_SIGNED_INT_4;
        else if (t == ATTR_UNSIGNED_INT_1 || t == ATTR_UNSIGNED_INT_2 || t == ATTR_UNSIGNED_INT_4 ||
                 t == ATTR_POINTER)
            to = ATTR_UNSIGNED_INT_4;
        break;
    case IL_INT_MPY:
        if (t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2)
            to = ATTR_SIGNED_INT_2;
        else if (t == ATTR_UNSIGNED_INT_1 || t == ATTR_UNSIGNED_INT_2)
            to = ATTR_UNSIGNED_INT_2;
        else if (t == ATTR_POINTER)
            to = ATTR_UNSIGNED_INT_4;
        break;
    default:
        return;
    }
    if (to != t)
        lilSetNodeAttr(e, to);
}

void moveImmediateSecond(ILNode* e)
{
    ILNode *a = IL_Op(e, 1), *b = IL_Op(e, 2);
    if (!a || !b || IL_Kind(a) != IL_IMMEDIATE || IL_Kind(b) == IL_IMMEDIATE)
        return;
    IL_SwapNodes(a, b);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(e);
}

RA_CallListCell* addCallListEntry(RA_CallListCell* list, ILNode* node, int32_t position)
{
    auto* c = (RA_CallListCell*)AllocSectionMemZero(RA_MemCallList, sizeof(RA_CallListCell));
    c->node = node;
    c->position = position;
    c->next = list;
    return c;
}

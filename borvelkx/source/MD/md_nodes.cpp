/*
 * Node accessors of the machine description: operands by the shape of a kind,
 * the register and part of a leaf, the value type of a node, and the register
 * tests of the latency functions (which register a statement defines, loads or
 * stores).  The schedulers and the copy propagation use them as well.
 */
#include <initializer_list>

#include "IL_Tree/il_walk.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "MD/md_tables.h"

ILNode* MD_GetNthOperand(ILNode* node, int32_t n)
{
    return IL_NthChild(node, n);
}

static bool IsOptimizerLeaf(int32_t kind)
{
    return kind == IL_OPT_REG || kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP;
}

int32_t MD_GetRegisterNumberOfLeaf(const ILNode* leaf)
{
    if (!leaf)
        return 0;
    const int32_t kind = IL_Kind(leaf);
    switch (kind) {
    case IL_LIL_CONST: return Lil_GetField(leaf, LF_LilConstRequiredRegNo);
    case IL_LIL_ID: return Lil_GetField(leaf, LF_LilIdRequiredRegNo);
    case IL_LIL_TEMP: return Lil_GetField(leaf, LF_LilTempRequiredRegNo);
    case IL_REG: return Lil_GetField(leaf, LF_RegNo);
    default: break;
    }
    if (IsOptimizerLeaf(kind))
        return Lil_OptRegNo(leaf);
    return 0;
}

int32_t MD_GetRegisterPartOfLeaf(const ILNode* leaf)
{
    if (!leaf)
        return LILREG_PART_PAIR;
    const int32_t kind = IL_Kind(leaf);
    switch (kind) {
    case IL_LIL_ID: return Lil_GetField(leaf, LF_LilIdRequiredRegPart);
    case IL_LIL_TEMP: return Lil_GetField(leaf, LF_LilTempRequiredRegPart);
    case IL_REG: return Lil_GetField(leaf, LF_RegPart);
    default: break;
    }
    if (IsOptimizerLeaf(kind))
        return Lil_OptRegPart(leaf);
    return LILREG_PART_PAIR;
}

int32_t MD_GetValueAttrCode(const ILNode* node)
{
    if (!node)
        return ATTR_SIGNED_INT_4;
    const int32_t kind = IL_Kind(node);
    if (kind == IL_LIL_ASSIGN)
        return MD_GetValueAttrCode(IL_Op(node, 1));
    if (kind == IL_REG) {
        const int32_t reg = Lil_GetField(node, LF_RegNo);
        if (reg >= LILREG_FR0 && reg <= LILREG_FR15)
            return Lil_GetField(node, LF_RegPart) == LILREG_PART_PAIR ? ATTR_FLOAT_8 : ATTR_FLOAT_4;
        return ATTR_SIGNED_INT_4;
    }
    if (kind == IL_IMMEDIATE || !IL_KindTable[kind].typed)
        return ATTR_SIGNED_INT_4;
    return Attr_CodeOfType(IL_GetNodeType(node));
}

int32_t MD_IsSameObject(const ILNode* a, const ILNode* b)
{
    if (!a || !b || !IsOptimizerLeaf(IL_Kind(a)) || !IsOptimizerLeaf(IL_Kind(b)))
        return 0;
    const Object* oa = Lil_OptObject(a);
    return oa && oa == Lil_OptObject(b) ? 1 : 0;
}

/* --- Register tests of the latency functions -------------------------------- */

static bool IsAssign(const ILNode* n) { return n && IL_Kind(n) == IL_LIL_ASSIGN; }

/* The assignments a statement test looks at: the statement itself, or the first
 * and then the second element of a COMBINE. */
template <class Test> static int32_t FindInStatement(ILNode* statement, Test test)
{
    if (!statement)
        return 0;
    if (IL_Kind(statement) == IL_COMBINE) {
        if (test(MD_GetNthOperand(statement, 1)))
            return 1;
        return test(MD_GetNthOperand(statement, 2)) ? 1 : 0;
    }
    return test(statement) ? 1 : 0;
}

static bool InClasses(int32_t instr_class, std::initializer_list<int32_t> first_last_pairs)
{
    const int32_t* p = first_last_pairs.begin();
    for (; p != first_last_pairs.end(); p += 2)
        if (instr_class >= p[0] && instr_class <= p[1])
            return true;
    return false;
}

int32_t MD_GetStoredRegister(ILNode* statement, int32_t instr_class, ILNode** store, ILNode** reg)
{
    *store = nullptr;
    *reg = nullptr;
    if (!InClasses(instr_class, {21, 21, 23, 25, 27, 27, 31, 37}))
        return 0;
    return FindInStatement(statement, [&](ILNode* a) {
        if (!IsAssign(a) || !IL_Op(a, 1) || !IL_Op(a, 2))
            return false;
        if (IL_Kind(IL_Op(a, 1)) != IL_STORE || IL_Kind(IL_Op(a, 2)) != IL_OPT_REG)
            return false;
        *store = IL_Op(a, 1);
        *reg = IL_Op(a, 2);
        return true;
    });
}

int32_t MD_GetLoadedRegister(ILNode* statement, int32_t instr_class, ILNode** load, ILNode** reg)
{
    *load = nullptr;
    *reg = nullptr;
    if (!InClasses(instr_class, {1, 1, 4, 6, 8, 8, 13, 20}))
        return 0;
    return FindInStatement(statement, [&](ILNode* a) {
        if (!IsAssign(a) || !IL_Op(a, 1) || !IL_Op(a, 2))
            return false;
        if (IL_Kind(IL_Op(a, 2)) != IL_LOAD || IL_Kind(IL_Op(a, 1)) != IL_OPT_REG)
            return false;
        *load = IL_Op(a, 2);
        *reg = IL_Op(a, 1);
        return true;
    });
}

int32_t MD_GetDefinedRegister(ILNode* statement, int32_t /*instr_class*/, ILNode** reg)
{
    *reg = nullptr;
    if (!statement)
        return 0;
    if (IsAssign(statement)) {
        ILNode* dest = IL_Op(statement, 1);
        if (dest && IL_Kind(dest) == IL_PAIR)
            dest = MD_GetNthOperand(dest, 1);
        if (dest && IL_Kind(dest) == IL_OPT_REG) {
            *reg = dest;
            return 1;
        }
        return 0;
    }
    if (IL_Kind(statement) != IL_COMBINE)
        return 0;
    for (int32_t i = 1; i <= 2; ++i) {
        ILNode* a = MD_GetNthOperand(statement, i);
        if (IsAssign(a) && IL_Op(a, 1) && IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD &&
            IL_Kind(IL_Op(a, 1)) == IL_OPT_REG) {
            *reg = IL_Op(a, 1);
            return 1;
        }
    }
    return 0;
}

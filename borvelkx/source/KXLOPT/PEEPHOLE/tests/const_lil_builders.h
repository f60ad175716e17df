/*
 * Allocated LIL statements of constants, copies, additions and products, and
 * a listing of a block's assignments ("r5=#100", "r5=add(r5,#4)",
 * "macl=mul(r4,r5)", "r1=sts(macl)"), for the tests of the repeated
 * assignment and literal passes.
 */
#pragma once

#include <string>
#include <vector>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "MD/md_lil_fields.h"

namespace constlil {

// Statements are built bottom-up: reg, literal and immediate make the leaves, and link and typed
// wrap them into an assignment with the destination as operand 1 and the value as operand 2.
// Nothing here puts a statement in a block or registers its references; that is left to the
// caller. In the other direction, listing walks a block and spells each assignment through name
// and source. A shape those two do not know prints as "?" or "op", so a new builder usually needs
// a case there too.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6, R6 = 7, MACH = KXREG_MACH, MACL = KXREG_MACL;

// Sets the operand and the parent pointer together, so the tree can be walked both ways. With b
// null, operand 2 is not set, which is how the one-operand nodes are made.
inline ILNode* link(int32_t kind, ILNode* a, ILNode* b = nullptr)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    if (b) {
        IL_SetOp(n, 2, b);
        IL_SetParent(b, n);
    }
    return n;
}
inline ILNode* typed(ILNode* n, int32_t attr = ATTR_SIGNED_INT_4)
{
    lilSetNodeAttr(n, attr);
    return n;
}
inline ILNode* reg(bool define, int32_t r) { return AllocatedLilFixture::ref(define, r); }
/* An integer literal of the type (its dictionary constant of that type). */
inline ILNode* literal(int64_t v, int32_t attr = ATTR_SIGNED_INT_4)
{
    ILNode* c = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(c, attr);
    // The dictionary takes the value as two 32-bit halves: -1 passes 0xFFFFFFFF for both, 100
    // passes 100 and 0.
    IL_SetWordPtr(c, 3, Dict_LookupIntConst(attr, (uint32_t)v, (uint32_t)((uint64_t)v >> 32)));
    return c;
}
inline ILNode* immediate(int64_t v) { return lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32)); }
/* r := load_constant(k) */
inline ILNode* load(int32_t r, ILNode* k, int32_t attr = ATTR_SIGNED_INT_4)
{
    return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_LOAD_CONSTANT, k), attr));
}
inline ILNode* load(int32_t r, int64_t v) { return load(r, literal(v)); }
inline ILNode* copy(int32_t d, int32_t s) { return link(IL_LIL_ASSIGN, reg(true, d), typed(link(IL_INT_COPY, reg(false, s)))); }
inline ILNode* add(int32_t d, int32_t a, int32_t b)
{
    return link(IL_LIL_ASSIGN, reg(true, d), typed(link(IL_INT_ADD, reg(false, a), reg(false, b))));
}
inline ILNode* add_imm(int32_t d, int32_t a, int64_t v)
{
    return link(IL_LIL_ASSIGN, reg(true, d), typed(link(IL_INT_ADD, reg(false, a), immediate(v))));
}
/* MACL := x * y, or (MACH, MACL) := x * y */
inline ILNode* mul(int32_t x, int32_t y, bool dmul = false, int32_t attr = ATTR_SIGNED_INT_4)
{
    ILNode* p = typed(link(IL_INT_MPY, reg(false, x), reg(false, y)), attr);
    if (!dmul)
        return link(IL_LIL_ASSIGN, reg(true, MACL), p);
    // The double-width product has a list of two registers as its destination, MACH first and then
    // MACL. In a listing it reads "pair=mul(r4,r5)", without the register names.
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, reg(true, MACH));
    IL_ListAppend(pair, reg(true, MACL));
    return link(IL_LIL_ASSIGN, pair, p);
}
/* r := special_copy(m) (STS) */
inline ILNode* sts(int32_t r, int32_t m) { return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_SPECIAL_COPY, reg(false, m)))); }

inline std::string name(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_OPT_REG: {
        const int32_t r = Lil_OptRegNo(n);
        // MACH and MACL are register leaves like the others, so they must be picked out before the
        // numeric form. Codes are one above the printed number: R4 is 5 and prints "r4".
        if (r == MACH)
            return "mach";
        if (r == MACL)
            return "macl";
        return "r" + std::to_string(r - 1);
    }
    case IL_LIL_OPT_TEMP:
        return "t";
    case IL_PAIR:
        return "pair";
    case IL_IMMEDIATE:
        // The cast keeps the low 32 bits as a signed number, so 0xFFFFFFFF prints "#-1".
        return "#" + std::to_string((int32_t)Lil_ImmediateValue(n));
    case IL_LIL_CONST:
        return "#" + std::to_string((int32_t)Csym_Low(IL_WordPtr<Csym>(n, 3)));
    default:
        return "?";
    }
}
inline std::string source(const ILNode* s)
{
    switch (IL_Kind(s)) {
    case IL_LOAD_CONSTANT:
        return name(IL_Op(s, 1));
    case IL_INT_COPY:
        return "copy(" + name(IL_Op(s, 1)) + ")";
    case IL_SPECIAL_COPY:
        return "sts(" + name(IL_Op(s, 1)) + ")";
    case IL_INT_ADD:
        return "add(" + name(IL_Op(s, 1)) + "," + name(IL_Op(s, 2)) + ")";
    case IL_INT_MPY:
        return std::string(lilGetNodeAttr(s) == ATTR_UNSIGNED_INT_4 ? "mulu(" : "mul(") + name(IL_Op(s, 1)) + "," +
               name(IL_Op(s, 2)) + ")";
    default:
        return "op";
    }
}
/* A block's assignments in order. */
inline std::vector<std::string> listing(BBlock* b)
{
    std::vector<std::string> v;
    // A block without a statement list gives an empty listing and is not walked.
    if (!b->Stmt)
        return v;
    for (ILNode* h : IL_Stmts(b)) {
        const ILNode* s = IL_Op(h, 1);
        // Other statements, such as a return, are skipped, so positions in the listing count
        // assignments only.
        if (IL_Kind(s) == IL_LIL_ASSIGN)
            v.push_back(name(IL_Op(s, 1)) + "=" + source(IL_Op(s, 2)));
    }
    return v;
}

} // namespace constlil

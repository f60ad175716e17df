/*
 * Pattern matches for the immediate operations through R0, after register
 * allocation.  The target's 8-bit immediate forms of AND, OR, XOR, TST and
 * compare-equal take their register operand in R0 only, so the allocated
 * code copies values into R0 and back.  The rules here move the immediate
 * into R0 instead of the operand, turn MOVT arithmetic into SUBC and a
 * mask-and-compare of one bit into TST.
 */
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"

#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptfsel.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_internal.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace r0match {

// The leaf's dependence lists can be relied on in full: it is a true reference, has no hidden ones
// and full dependences. Null is accepted, and the kind tests come first because RP is read last.
bool fullRef(const ILNode* n)
{
    return n && IL_IsLilRefLeaf(n) && isRefPoint(n) && !LoptHasHiddenReferences(n) && isRefPointOfKind3(n) &&
           RP_Type(RP(n)) == TRUE_REF;
}

// A leaf that both reads and writes is refused, since its use would also depend on the older
// value. The use found must pass fullRef too.
ILNode* soleUse(ILNode* def)
{
    if (!fullRef(def) || RP_Kind(RP(def)) != REF_DEFINE)
        return nullptr;
    ILNode* u = getUniqUseRefPoint(def);
    return fullRef(u) ? u : nullptr;
}

ILNode* soleDef(ILNode* use)
{
    if (!fullRef(use) || RP_Kind(RP(use)) != REF_USE)
        return nullptr;
    ILNode* d = getUniqDefineRefPoint(use);
    return fullRef(d) && RP_Kind(RP(d)) == REF_DEFINE ? d : nullptr;
}

// Both directions are needed. If two branches each set x and one later statement reads it, either
// definition has that single use, but the use has two definitions and must not be tied to one of
// them.
bool exclusive(ILNode* def, ILNode* use)
{
    return use && def && soleUse(def) == use && soleDef(use) == def;
}

bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && isRefPoint(a) && isRefPoint(b) && RP(a)->Object == RP(b)->Object;
}

// Accepts a null statement, so the rules can pass on the result of a failed lookup and test only
// once, here.
ILNode* sourceOf(ILNode* s, int32_t kind)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != kind)
        return nullptr;
    return IL_Op(s, 2);
}

// Sets both the operand and the parent link, which must agree. Callers detach n from its old place
// first.
void put(ILNode* parent, int32_t i, ILNode* n)
{
    IL_SetOp(parent, i, n);
    IL_SetParent(n, parent);
}

// The old leaf is freed, so no pointer to it may be used afterwards. A new leaf taken from another
// statement leaves a gap there, and the rules that do so delete or refill that statement.
void replaceLeaf(ILNode* old_leaf, ILNode* new_leaf)
{
    if (IL_Parent(new_leaf))
        IL_DetachNode(new_leaf);
    IL_SwapNodes(old_leaf, new_leaf);
    IL_FreeTree(IL_DetachNode(old_leaf));
}

ILNode* newRegRef(bool define, int32_t reg, int32_t part, int32_t attr)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, reg, part);
    lilSetNodeAttr(n, attr);
    return n;
}

void deleteStmt(ILNode* s)
{
    // The references have to be registered while the tree still exists; after the deletion their
    // objects could not be found from it.
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
}

bool isMovt(ILNode* s, ILNode** x, ILNode** t)
{
    ILNode* c = sourceOf(s, IL_SPECIAL_COPY);
    // The inverting form yields 1 - T rather than T, which would break the arithmetic of
    // movtArithmeticToSubc.
    if (!c || Lil_GetField(c, LF_SpecialCopyInvertsResult))
        return false;
    ILNode* d = IL_Op(s, 1);
    ILNode* tb = IL_Op(c, 1);
    if (!d || !IL_IsLilRefLeaf(d) || !isRefPoint(d) || !tb || !IL_IsLilRefLeaf(tb) || !isTbitRegLeaf(tb) ||
        !isRefPoint(tb))
        return false;
    *x = d;
    *t = tb;
    return true;
}

} // namespace r0match

using namespace r0match;

namespace {

bool is_r0(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && isOptRegWithRequiredNo(n, 1); }

bool is_logical_immediate_kind(int32_t k) { return k == IL_AND || k == IL_EXCLUSIVE_OR || k == IL_OR; }

/* s0 is R0 := R0 op #imm8 with a logical op and R0's references full:
 * the operation, the two R0 leaves and the immediate */
bool r0_logical_immediate(ILNode* s0, ILNode** op, ILNode** d0, ILNode** u0, ILNode** k)
{
    *op = s0 ? IL_Op(s0, 2) : nullptr;
    if (!*op || IL_Kind(s0) != IL_LIL_ASSIGN || !is_logical_immediate_kind(IL_Kind(*op)))
        return false;
    *d0 = IL_Op(s0, 1);
    *u0 = IL_Op(*op, 1);
    *k = IL_Op(*op, 2);
    return is_r0(*d0) && is_r0(*u0) && isSigned8BitImmediate(*k) && fullRef(*d0) && fullRef(*u0);
}

/* a conditional branch of the block whose first operand is the leaf */
ILNode* conditional_of(ILNode* use, BBlock* block)
{
    ILNode* c = use ? IL_ParentThroughLinks(use) : nullptr;
    if (!c || IL_Kind(c) != IL_CONDITIONAL || IL_Op(c, 1) != use || IL_GetBBlockOfNode(c) != block)
        return nullptr;
    return c;
}

} // namespace

// With R4 as the register and 15 as the immediate, R0 := R4, R0 := R0 AND 15, R4 := R0 becomes R0
// := 15, R4 := R4 AND R0. One copy is saved, and R0 ends up holding the immediate instead of the
// result.
int32_t logicalOpThroughR0(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *op = nullptr, *d0 = nullptr, *u0 = nullptr, *k = nullptr;
    if (!r0_logical_immediate(s0, &op, &d0, &u0, &k))
        return 0;
    ILNode* s1 = IL_PrevStmt(s0);
    ILNode* s2 = *next;
    ILNode *d1 = nullptr, *ra = nullptr, *rb = nullptr, *u2 = nullptr;
    if (!s1 || !s2 || !getCopyPairOfStmt(s1, &d1, &ra) || !getCopyPairOfStmt(s2, &rb, &u2))
        return 0;
    if (!is_r0(d1) || !ra || !IL_IsLilRefLeaf(ra) || !LoptIsPlainGeneralRegister(ra) || sameObject(ra, d1))
        return 0;
    // The result must return to the register it came from, as the new operation overwrites its
    // first operand. The exclusive pair proves that no other statement reads the result in R0.
    if (!rb || !IL_IsLilRefLeaf(rb) || !sameObject(rb, ra) || !is_r0(u2) || soleDef(u0) != d1 ||
        !exclusive(d0, u2))
        return 0;
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s2);
    /* S1: R0 := #imm */
    ILNode* copy1 = IL_Op(s1, 2);
    // Both leaves are reused, so they are detached before copy1 is freed along with its operands.
    IL_DetachNode(ra);
    IL_DetachNode(k);
    ILNode* lc = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(lc, lilGetNodeAttr(d0));
    put(lc, 1, k);
    IL_SwapNodes(copy1, lc);
    IL_FreeTree(IL_DetachNode(copy1));
    /* S0: Rb := Ra op R0 */
    IL_DetachNode(u0);
    put(op, 1, ra);
    put(op, 2, u0);
    // This takes rb out of s2, which is then an assignment without destination and has to go.
    replaceLeaf(d0, rb);
    Register_RefPoints_Of_Tree(s1);
    Register_RefPoints_Of_Tree(s0);
    // The value of *next set on entry is this very statement, so it must be read again after the
    // deletion.
    deleteStmt(s2);
    *next = IL_NextStmt(s0);
    return 1;
}

// Matches x := T, y := x + -1, z := 0 - y, which gives z = 1 - T: for T = 1, y is 0 and z is 0;
// for T = 0, y is -1 and z is 1. The new code reaches the same through R0 = -T and then R0 + 1,
// that is -1 + 1 = 0 or 0 + 1 = 1.
int32_t movtArithmeticToSubc(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *x = nullptr, *t = nullptr;
    if (!isMovt(s0, &x, &t))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    ILNode* xu = soleUse(x);
    ILNode* s1 = stmtOfNode(xu);
    ILNode* add = sourceOf(s1, IL_INT_ADD);
    if (!add || IL_Op(add, 1) != xu || !isPlainImmediateOf(IL_Op(add, 2), -1) || !exclusive(x, xu) ||
        IL_GetBBlockOfNode(s1) != block)
        return 0;
    ILNode* y = IL_Op(s1, 1);
    ILNode* yu = soleUse(y);
    ILNode* s2 = stmtOfNode(yu);
    ILNode* sub = sourceOf(s2, IL_INT_SUB);
    if (!sub || IL_Op(sub, 2) != yu || !isPlainImmediateOf(IL_Op(sub, 1), 0) || !exclusive(y, yu) ||
        IL_GetBBlockOfNode(s2) != block)
        return 0;
    Object* r0 = nullptr;
    // The new sequence keeps its value in R0 from s0 to s2, so nothing there may need R0, and its
    // old value must not be wanted later.
    if (!isRegisterFreeBetween(s0, s2, 1, &r0) || !r0)
        return 0;
    const int32_t attr = lilGetNodeAttr(x);
    /* SUBC R0,R0: R0 := -T, and T keeps its value (the borrow) */
    ILNode* subc = zx_makeSubcStmt(newRegRef(true, KXREG_R0, DFLOW_WHOLE_REGISTER, attr),
                                   newRegRef(true, KXREG_SR, 0, lilGetNodeAttr(t)),
                                   newRegRef(false, KXREG_SR, 0, lilGetNodeAttr(t)));
    lilSetNodeAttr(IL_Op(subc, 2), attr);
    // Placed at the position of s0, so that it reads the same T as the copy it replaces.
    BBlock_InsertStmt(IL_GetStmtHead(s0), subc, block, 1);
    Register_RefPoints_Of_Tree(subc);
    // R0 had no part in the old statements, so registering their trees alone would not cover its
    // new references.
    RegisterObjectToReanalyze(r0);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s2);
    /* S1: R0 := R0 + 1 */
    replaceLeaf(y, newRegRef(true, KXREG_R0, DFLOW_WHOLE_REGISTER, lilGetNodeAttr(y)));
    replaceLeaf(xu, newRegRef(false, KXREG_R0, DFLOW_WHOLE_REGISTER, lilGetNodeAttr(xu)));
    ILNode* one = IL_Op(add, 2);
    replaceLeaf(one, makeIntImmediate(1));
    /* S2: z := R0 */
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, lilGetNodeAttr(sub));
    ILNode* zero = IL_Op(sub, 1);
    // The operands are freed before sub itself is replaced; the result needs neither the zero nor
    // y.
    IL_FreeTree(IL_DetachNode(zero));
    IL_FreeTree(IL_DetachNode(yu));
    put(copy, 1, newRegRef(false, KXREG_R0, DFLOW_WHOLE_REGISTER, attr));
    IL_SwapNodes(sub, copy);
    IL_FreeTree(IL_DetachNode(sub));
    Register_RefPoints_Of_Tree(s1);
    Register_RefPoints_Of_Tree(s2);
    deleteStmt(s0);
    *next = IL_NextStmt(s2);
    return 1;
}

// Turns d := x AND 8, T := (d cc 8) and a branch on T into a test of x against 8 and a branch of
// the opposite sense. The mask statement disappears, so x keeps its unmasked value.
int32_t maskCompareToTst(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode* cmp = sourceOf(s0, IL_INT_COMP);
    if (!cmp || Lil_GetField(cmp, LF_IntCompType) != 2)
        return 0;
    ILNode* r = IL_Op(s0, 1);
    ILNode* a = IL_Op(cmp, 1);
    ILNode* c = IL_Op(cmp, 2);
    int32_t cv = 0;
    // The constant must have a single bit. Masked with 8, a value is either 0 or 8, so equal to 8
    // and non-zero are the same; with 3 it could be 1, which is non-zero but not 3.
    if (!r || !IL_IsLilRefLeaf(r) || !isTbitRegLeaf(r) || !is_r0(a) || !isRefPoint(a) ||
        !isIntConstOrImmediate(c, &cv) || !isSingleBitOfByte(cv))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    ILNode* v = zx_skipCopyChain(a);
    ILNode* d = soleDef(v);
    ILNode* s1 = stmtOfNode(d);
    ILNode* mask = sourceOf(s1, IL_AND);
    int32_t kv = 0;
    if (!mask || IL_Op(s1, 1) != d || !exclusive(d, v) || IL_GetBBlockOfNode(s1) != block)
        return 0;
    ILNode* v1 = IL_Op(mask, 1);
    if (!v1 || !IL_IsLilRefLeaf(v1) || !isRefPoint(v1) || !sameObject(v1, d) ||
        !isIntConstOrImmediate(IL_Op(mask, 2), &kv) || kv != cv)
        return 0;
    if (!sameObject(v, v1) && !replaceOperandInStmt(v, v1))
        return 0;
    // R0 would have to keep its value across an immediate that may later need R0 as index
    // register.
    if (isR0Leaf(v) && hasReviseImmediateBetween(d, v))
        return 0;
    ILNode* ru = soleUse(r);
    // T changes its meaning, so its only reader must be a branch whose sense can be turned round.
    // A second reader would get the wrong value.
    if (!exclusive(r, ru) || !conditional_of(ru, block))
        return 0;
    ILNode* br = conditional_of(ru, block);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(stmtOfNode(v));
    registerTreeToReanalyze(s0);
    // Looked up before replaceLeaf frees v. It is s0 itself when no copy lies between mask and
    // compare, and otherwise the statement of the copy, hence the separate registration of s0.
    ILNode* vs = stmtOfNode(v);
    replaceLeaf(v, v1);
    Lil_SetField(cmp, LF_IntCompType, 8);
    Register_RefPoints_Of_Tree(vs);
    if (vs != s0)
        Register_RefPoints_Of_Tree(s0);
    deleteStmt(s1);
    // TST sets T when the masked bit is zero, the opposite of the old compare, so the branch has
    // to test for the other value.
    Lil_SetField(br, LF_IsBranchFalse, Lil_GetField(br, LF_IsBranchFalse) ? 0 : 1);
    registerTreeToReanalyze(br);
    return 1;
}

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* The destination a chain step writes (the value element of a PAIR) and
 * its first operand; false when the statement is no step of a chain. */
bool chainStepOperands(ILNode* s, ILNode** dest, ILNode** first)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        fail(__LINE__, "正しい文ではない。");
    ILNode* op = IL_Op(s, 2);
    ILNode* d = IL_Op(s, 1);
    if (!op || !d)
        return false;
    switch (IL_Kind(op)) {
    case IL_AND:
    case IL_EXCLUSIVE_OR:
    case IL_OR:
        // An immediate here would again need its operand in R0, while the chain is about to move
        // into another register.
        if (!IL_Op(op, 2) || !isRefPoint(IL_Op(op, 2)))
            return false;
        break;
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
        // With a PAIR as destination, the value is its first element; the chain follows that one.
        if (IL_Kind(d) == IL_PAIR)
            d = IL_ListFirst(d) ? IL_LinkElement(IL_ListFirst(d)) : nullptr;
        break;
    default:
        /* rotations through T are left alone */
        return false;
    }
    ILNode* a = IL_Op(op, 1);
    // The operation must overwrite its own first operand, so that one register can carry the value
    // through the whole chain.
    if (!d || !a || !IL_IsLilRefLeaf(d) || isDifferentRegNo(d, a))
        return false;
    *dest = d;
    *first = a;
    return true;
}

/* w := INT_COPY(u) right after the definition's statement, u its only use,
 * w of the Object of x. */
ILNode* findCopyBackOfChain(ILNode* def, ILNode* x)
{
    ILNode* u = soleUse(def);
    ILNode* s = stmtOfNode(u);
    ILNode *w = nullptr, *src = nullptr;
    // The copy must directly follow the definition and write to x's own register. Then the chain's
    // result ends where x began, and the copy can be dropped.
    if (!s || s != IL_NextStmt(stmtOfNode(def)) || !getCopyPairOfStmt(s, &w, &src) || src != u || !sameObject(w, x) ||
        soleDef(u) != def)
        return nullptr;
    return s;
}

/* The next step of the chain from the definition, or null. */
ILNode* chainStep(ILNode* def, ILNode* x, ILNode** use)
{
    ILNode* u = soleUse(def);
    ILNode* s = stmtOfNode(u);
    ILNode *d = nullptr, *a = nullptr;
    if (!s || s != IL_NextStmt(stmtOfNode(def)) || !chainStepOperands(s, &d, &a) || a != u || soleDef(u) != def ||
        !isRefPoint(d) || RP_Kind(RP(d)) != REF_DEFINE)
        return nullptr;
    ILNode* op2 = IL_Op(IL_Op(s, 2), 2);
    int32_t v = 0;
    const bool constant = op2 && (IL_Kind(op2) == IL_IMMEDIATE || IL_Kind(op2) == IL_LIL_CONST) &&
                          isIntConstOrImmediate(op2, &v);
    // After the rewrite x's register holds the running value and R0 the immediate. A second
    // operand in either of them would read something else than before, so only constants and other
    // registers are allowed.
    if (!constant && !(op2 && IL_IsLilRefLeaf(op2) && isRefPoint(op2) && isDifferentRegNo(op2, x) &&
                       !isOptRegWithRequiredNo(op2, 1)))
        return nullptr;
    *use = u;
    return d;
}

} // namespace

// Extends logicalOpThroughR0 to further operations before the copy back: R0 := R4, R0 := R0 AND
// 15, R0 := R0 + R5, R4 := R0 becomes R0 := 15, R4 := R4 AND R0, R4 := R4 + R5. Everything is
// checked before the first change, as a half-converted chain would mix the two registers.
int32_t logicalOpChainThroughR0(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *op = nullptr, *d0 = nullptr, *u0 = nullptr, *k = nullptr;
    if (!r0_logical_immediate(s0, &op, &d0, &u0, &k))
        return 0;
    ILNode* s1 = IL_PrevStmt(s0);
    ILNode *d1 = nullptr, *x = nullptr;
    if (!s1 || !getCopyPairOfStmt(s1, &d1, &x) || !is_r0(d1) || !x || !IL_IsLilRefLeaf(x) ||
        !LoptIsPlainGeneralRegister(x) || sameObject(x, d1) || soleDef(u0) != d1 || !exclusive(d1, u0))
        return 0;
    // uses[i] reads defs[i], so defs is longer by one; its last entry is the value that the copy
    // back reads.
    std::vector<ILNode*> defs{d0}, uses;
    ILNode* back = nullptr;
    // Looks for the copy back first and otherwise takes one more step. After 64 steps without it
    // the chain is given up.
    for (int32_t steps = 0; !(back = findCopyBackOfChain(defs.back(), x)); ++steps) {
        ILNode* u = nullptr;
        ILNode* d = steps < 64 ? chainStep(defs.back(), x, &u) : nullptr;
        if (!d)
            return 0;
        uses.push_back(u);
        defs.push_back(d);
    }
    ILNode* w = IL_Op(back, 1);
    if (hasReviseImmediateBetween(d1, w))
        return 0;
    // Every statement from s1 to back is registered before any leaf is replaced, while the old
    // references can still be found.
    for (ILNode* t = s1; t; t = t == back ? nullptr : IL_NextStmt(t))
        registerTreeToReanalyze(t);
    // Read now, because the last definition is freed in the loop below.
    const int32_t attr = lilGetNodeAttr(defs.back());
    Object* xo = RP(x)->Object;
    /* S1: R0 := #imm; S0: x := x op R0 */
    ILNode* copy1 = IL_Op(s1, 2);
    IL_DetachNode(x);
    IL_DetachNode(k);
    ILNode* lc = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(lc, attr);
    put(lc, 1, k);
    IL_SwapNodes(copy1, lc);
    IL_FreeTree(IL_DetachNode(copy1));
    IL_DetachNode(u0);
    put(op, 1, x);
    put(op, 2, u0);
    /* the chain's values live in x's register; the last one is w */
    ILNode* copy_use = IL_Op(IL_Op(back, 2), 1);
    for (size_t i = 0; i < defs.size(); ++i) {
        ILNode* nd = nullptr;
        // The last definition takes over w, the leaf the copy back wrote to, so later readers of x
        // see the chain's result. With a single definition this is the only replacement made.
        if (i + 1 == defs.size()) {
            nd = w;
        } else {
            nd = Make_Ref_Node_Of_Object_With_Alias(xo, REF_DEFINE);
            lilSetNodeAttr(nd, lilGetNodeAttr(x));
        }
        // A definition without a parent has already left its tree, and replacing it would have no
        // effect on a statement.
        if (!defs[i] || !IL_ParentThroughLinks(defs[i]))
            fail(__LINE__, "置き換え処理中の依存を辿る処理が不正");
        replaceLeaf(defs[i], nd);
        if (i < uses.size()) {
            ILNode* nu = Make_Ref_Node_Of_Object_With_Alias(xo, REF_USE);
            lilSetNodeAttr(nu, lilGetNodeAttr(x));
            replaceLeaf(uses[i], nu);
        }
    }
    (void)copy_use;
    // Stops before back, which has lost its destination to the chain and is deleted below.
    for (ILNode* t = s1; t && t != back; t = IL_NextStmt(t))
        Register_RefPoints_Of_Tree(t);
    *next = IL_NextStmt(back);
    deleteStmt(back);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("R0を介した論理演算の最適化(拡張版)", "KXC", "9.02", "06.18", "01", "lopt", 1);
    return 1;
}

// Handles R1 := R0, R0 := R4 and an access with base R1 and index R0. The address is a sum, so
// base R4 with the old R0 as index gives the same one, and both copies can go.
int32_t exchangeBaseAndIndex(ILNode* s, ILNode** next, BBlock* block)
{
    *next = IL_NextStmt(s);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return 0;
    ILNode* m = IL_Kind(IL_Op(s, 2)) == IL_LOAD ? IL_Op(s, 2) : IL_Kind(IL_Op(s, 1)) == IL_STORE ? IL_Op(s, 1) : nullptr;
    ILNode* b0 = m ? IL_Op(m, 1) : nullptr;
    ILNode* ix = m ? IL_Op(m, 2) : nullptr;
    // The base must lie outside R0: the index already occupies it, and the rule exists to bring
    // the two into exchanged places.
    if (!b0 || !ix || !fullRef(b0) || !is_r0(ix) || !fullRef(ix) || is_r0(b0))
        return 0;
    ILNode* d1 = soleDef(b0);
    ILNode* d2 = soleDef(ix);
    ILNode* s1 = stmtOfNode(d1);
    ILNode* s2 = stmtOfNode(d2);
    ILNode *x1 = nullptr, *a = nullptr, *x2 = nullptr, *b = nullptr;
    if (!s1 || !s2 || !getCopyPairOfStmt(s1, &x1, &a) || x1 != d1 || !getCopyPairOfStmt(s2, &x2, &b) ||
        x2 != d2)
        return 0;
    if (!is_r0(a) || !isRefPoint(a) || sameObject(a, b0) || !b || !IL_IsLilRefLeaf(b) ||
        !LoptIsPlainGeneralRegister(b) || sameObject(b, b0))
        return 0;
    /* both copies feed only this access */
    if (soleUse(d1) != b0 || soleUse(d2) != ix)
        return 0;
    // The order matters: s1 has to save R0 before s2 overwrites it, or the two copies would not
    // hold the values that the access is rewritten to use.
    if (IL_GetBBlockOfNode(s1) != block || IL_GetBBlockOfNode(s2) != block || !CflowIsStmtBefore(s1, s2) ||
        !CflowIsStmtBefore(s2, s))
        return 0;
    // The sources are now read at the access rather than at the copies, so their values must still
    // be the same there.
    if (checkDefineUseExist(a, s1, s2, 1) || checkDefineUseExist(b, s2, s, 1))
        return 0;
    // Once s2 is gone, the old value stays in R0 until the access, so no immediate on the way may
    // claim R0. The base register is no longer set, which requires that nothing reads it later.
    if (hasReviseImmediateBetween(d1, b0) || isCalleeSavedRegUsed(getRequiredRegNoOfOptLeaf(b0)) ||
        !isDeadAfterRefPoint(b0))
        return 0;
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s2);
    registerTreeToReanalyze(s);
    // The source leaves move out of the copies into the access; the copies are left without
    // operands and are deleted.
    replaceLeaf(b0, b);
    replaceLeaf(ix, a);
    Register_RefPoints_Of_Tree(s);
    deleteStmt(s1);
    deleteStmt(s2);
    *next = IL_NextStmt(s);
    return 1;
}

// Tries the rules on each statement in a fixed order, and the first that matches decides where the
// scan goes on. Some rules depend on an option, while the two compare rules and
// movtArithmeticToSubc are always tried.
void LoptPatternMatchForImmediateOp(void)
{
    LoptScanRegLeaves();
    // Must come before the scan, because compareR0SaveRestore picks a free register from this
    // table.
    makeGeneralRegisterTable();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = BBlock_GetEndStmt(b, 1); s;) {
            ILNode* next = nullptr;
            if (opt_lopt_pattern_match_of_logical_operation && logicalOpThroughR0(s, &next)) {
                s = next;
                continue;
            }
            // The second rule is tried only when the first fails, so next belongs to the one that
            // matched.
            if (compareR0SaveRestore(s, &next) || compareR0SinkDefinition(s, &next)) {
                s = next;
                continue;
            }
            // Comes after logicalOpThroughR0, which has then already taken the plain
            // three-statement case if its option is on.
            if (opt_lopt_pattern_match_of_logical_operation_improvement && logicalOpChainThroughR0(s, &next)) {
                s = next;
                continue;
            }
            if (movtArithmeticToSubc(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_of_base_index_exchange && exchangeBaseAndIndex(s, &next, b)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_cmp && maskCompareToTst(s, &next)) {
                s = next;
                continue;
            }
            // No rule matched. The successor is read from s itself, not from next, which the rules
            // also set when they fail.
            s = IL_NextStmt(s);
        }
    }
}

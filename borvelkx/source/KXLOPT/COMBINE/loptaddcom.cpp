/*
 * Add combining and its relatives, all within one basic block:
 *
 *  - x = x + c1 ... x = x + c2, where the second addition holds the first
 *    reference to x after the first, becomes one x = x + (c1 + c2) at the
 *    first one's place; additions of zero go, and two stack-pointer
 *    adjustments merge only with no call between them;
 *  - before allocation, x = x + c with c outside the 8-bit add-immediate but
 *    within two of them is split in two additions, so that no literal is
 *    needed;
 *  - after allocation, x = x op c1 followed by y = y op c2 (op one of AND, OR,
 *    XOR, y the value of x) folds both immediates into the first statement
 *    and leaves the second a copy; adjacent GBR-relative memory ANDs merge.
 *
 * The data flow sees only reference leaves: a register that plain register
 * leaves also name is left alone.
 */
#include "KXLOPT/COMBINE/loptaddcom.h"

#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/storage_main.h"
#include "Storage/toc_support.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t LIL_R0 = 1;
constexpr int32_t LIL_R15 = 16;
constexpr int32_t LIL_GBR = 56;

ILNode* first_operand(const ILNode* n)
{
    const int32_t shape = IL_Shape(n);
    return shape >= 2 && shape <= 4 ? IL_Op(n, 1) : nullptr;
}

bool immediate_is_plain(const ILNode* c)
{
    /* the revise mark of a frame adjustment (its value is the frame size,
     * known only at the end) counts as well as the field's */
    return IL_Kind(c) == IL_IMMEDIATE && isIntConstOrImmediate(c, nullptr) && LIL_ImmediateReviseMark(c) == 0 &&
           !(IL_Word(c, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
}

uint32_t const_marks(const ILNode* c) { return (uint32_t)IL_Word(c, LIL_WORD_CONST_MARKS); }

/* The value of a plain additive constant (for a symbol's address constant,
 * its offset from the symbol). */
bool additive_constant(const ILNode* c, int32_t* value, bool* symbol)
{
    *symbol = false;
    if (IL_Kind(c) == IL_IMMEDIATE) {
        if (!immediate_is_plain(c))
            return false;
        *value = (int32_t)(uint32_t)Lil_ImmediateValue(c);
        return true;
    }
    if (IL_Kind(c) != IL_LIL_CONST || (const_marks(c) & CONST_SP_OFFSET))
        return false;
    if (lilGetConstDictField(c)) {
        *symbol = true;
        *value = (int32_t)Csym_Low(IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM));
        return true;
    }
    return isIntConstOrImmediate(c, value) != 0;
}

/* A reference leaf the data flow sees whole (no plain register leaf names
 * its register). */
bool visible_ref(const ILNode* leaf) { return isRefPoint(leaf) && !LoptHasHiddenReferences(leaf); }

/* Some statement from a's through b's (one block, in order) may write GBR:
 * a leaf of GBR or a call. */
bool gbr_touched_from_to(ILNode* a, ILNode* b)
{
    struct Scan {
        static bool tree(const ILNode* n)
        {
            if (!n)
                return false;
            const int32_t k = IL_Kind(n);
            if (k == IL_MACHINE_CALL)
                return true;
            if (IL_IsLilRefLeaf(n) || k == IL_REG || k == IL_LIL_ID || k == IL_LIL_TEMP)
                return getRegNoOfLilLeaf(n) == LIL_GBR;
            return IL_AnyChild(n, [](const ILNode* c) { return tree(c); });
        }
    };
    for (ILNode* s = a; s; s = IL_NextStmt(s)) {
        if (Scan::tree(s))
            return true;
        if (s == b)
            return false;
    }
    return true;
}

bool from_gbr(const ILNode* sym) { return sym && (const_marks(sym) & CONST_FROM_GBR); }
bool named_from_gbr(const ILNode* sym) { return from_gbr(sym) && !(const_marks(sym) & CONST_GBR_NONAME); }

void replace_leaf(ILNode* old, ILNode* replacement)
{
    IL_SwapNodes(old, replacement);
    IL_FreeTree(IL_DetachNode(old));
}

void reanalyze_object_of(const ILNode* leaf)
{
    if (RP(leaf) && RP(leaf)->Object)
        RegisterObjectToReanalyze(RP(leaf)->Object);
}

void delete_stmt(ILNode* s) { BBlock_DeleteStmt(IL_GetStmtHead(s), 1); }

bool is_logical_kind(int32_t k) { return k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR; }

} // namespace

/* --- Integer add combining ---------------------------------------------------- */

ILNode* getIntAddNode(ILNode* assign, int32_t* value, ILNode** sym)
{
    if (!assign)
        fail(__LINE__, LOPT_EXCUSE "getIntAddNode : assign is null.");
    if (IL_Kind(assign) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "getIntAddNode : this is not assign node.");
    *sym = nullptr;
    ILNode* add = IL_Op(assign, 2);
    if (!add || IL_Kind(add) != IL_INT_ADD || IL_Op(add, 3))
        return nullptr;
    /* an addition that writes or reads the carry is more than x + c */
    if (IL_Word(add, 3) & (uintptr_t)((1u << 6) | (1u << 7) | (1u << 10)))
        return nullptr;
    ILNode* c = IL_Op(add, 2);
    bool symbol = false;
    if (!c || !additive_constant(c, value, &symbol))
        return nullptr;
    ILNode* dst = IL_Op(assign, 1);
    ILNode* x = IL_Op(add, 1);
    if (!dst || IL_Kind(dst) == IL_PAIR || !x)
        return nullptr;
    if (!isRefPoint(dst) || !isRefPoint(x) || !isSameVariable(dst, x))
        return nullptr;
    if (symbol)
        *sym = c;
    return add;
}

ILNode* getUseRefPointInBB(ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "getUseRefPointInBB : def_point is null.");
    if (RP_Kind(RP(def)) != REF_DEFINE)
        fail(__LINE__, LOPT_EXCUSE "getUseRefPointInBB : def_point is not define.");
    ILNode* next = RP(def)->NextRef;
    if (!next)
        return nullptr;
    const RefPoint* p = RP(next);
    if (RP_Kind(p) != REF_USE || RP_Type(p) != TRUE_REF || p->RefBlock != RP(def)->RefBlock)
        return nullptr;
    return next;
}

int32_t isMachineCallBetween(ILNode* first, ILNode* second)
{
    if (!first || !second)
        return 0;
    ILNode* a = stmtOfNode(first);
    ILNode* b = stmtOfNode(second);
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b))
        return 0;
    if (a != b && !CflowIsStmtBefore(a, b))
        return 0;
    for (ILNode* s = a; s; s = IL_NextStmt(s)) {
        if (treeHasMachineCall(s))
            return 1;
        if (s == b)
            break;
    }
    return 0;
}

int32_t isStackPointerAdjust(ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return 0;
    ILNode* dst = IL_Op(stmt, 1);
    ILNode* src = IL_Op(stmt, 2);
    if (!dst || !src || IL_Kind(src) == IL_INT_SUB)
        return 0;
    ILNode* x = first_operand(src);
    return x && getRegNoOfLilLeaf(dst) == LIL_R15 && getRegNoOfLilLeaf(x) == LIL_R15;
}

int32_t makeAddCombine(ILNode* A)
{
    if (!A)
        fail(__LINE__, LOPT_EXCUSE "makeAddCombine: assign is null.");
    if (IL_Kind(A) != IL_LIL_ASSIGN || isCombineStmt(A))
        return 0;
    int32_t c1 = 0;
    ILNode* s1 = nullptr;
    ILNode* add1 = getIntAddNode(A, &c1, &s1);
    if (!add1)
        return 0;
    ILNode* x = IL_Op(A, 1);
    if (!isRefPoint(IL_Op(add1, 1)) || !isRefPoint(x))
        return 0;
    /* a register that plain register leaves name as well (the stack pointer
     * that a runtime call's result address is made from) has references
     * the data flow does not see: B must then follow A at once, so that
     * none of them lies between the two additions */
    const bool hidden = LoptHasHiddenReferences(IL_Op(add1, 1)) || LoptHasHiddenReferences(x);
    if (hidden && !(c1 == 0 && !s1) && !isStackPointerAdjust(A))
        return 0;
    if (c1 == 0 && !s1) {
        reanalyze_object_of(x);
        delete_stmt(A);
        return 1;
    }
    ILNode* u = getUseRefPointInBB(x);
    if (!u || isCombineStmt(u))
        return 0;
    ILNode* parent = IL_Parent(u);
    if (!parent || IL_Shape(parent) < 2 || IL_Shape(parent) > 4 || IL_Op(parent, 1) != u)
        return 0;
    ILNode* B = IL_ParentThroughLinks(parent);
    if (!B || IL_Kind(B) != IL_LIL_ASSIGN || IL_Op(B, 2) != parent || isCombineStmt(B))
        return 0;
    int32_t c2 = 0;
    ILNode* s2 = nullptr;
    ILNode* add2 = getIntAddNode(B, &c2, &s2);
    if (!add2 || !isRefPoint(IL_Op(add2, 1)) || !isRefPoint(IL_Op(B, 1)))
        return 0;
    if ((hidden || LoptHasHiddenReferences(IL_Op(add2, 1)) || LoptHasHiddenReferences(IL_Op(B, 1))) &&
        IL_NextStmt(A) != B)
        return 0;

    const bool adjust_a = isStackPointerAdjust(A) != 0;
    const bool adjust_b = isStackPointerAdjust(B) != 0;
    if (adjust_a != adjust_b)
        return 0;
    if (adjust_a && isMachineCallBetween(x, u))
        return 0;
    if (named_from_gbr(s1) && !from_gbr(s2) && gbr_touched_from_to(A, B))
        return 0;
    if (named_from_gbr(s2) && !from_gbr(s1) && gbr_touched_from_to(A, B))
        return 0;
    if (s1 && s2)
        return 0;
    /* a literal's address (its pool's symbol and its place there) takes no
     * further offset: the displacement names the literal */
    if ((s1 && Toc_IsLiteralSectionSymbol(lilGetConstDictField(s1))) ||
        (s2 && Toc_IsLiteralSectionSymbol(lilGetConstDictField(s2))))
        return 0;

    const int32_t sum = (int32_t)((uint32_t)c1 + (uint32_t)c2);
    auto imm8 = [](int32_t v) { return v >= -128 && v <= 127; };
    if (!imm8(sum) && imm8(c1) && imm8(c2))
        return 0;
    ILNode* sym = s1 ? s1 : s2;
    if (!sym && sum == 0) {
        if (checkDefineUseExist(u, add1, add2, 1))
            return 0;
        reanalyze_object_of(x);
        delete_stmt(B);
        delete_stmt(A);
        return 1;
    }
    if (checkDefineUseExist(u, add1, add2, 1))
        return 0;
    ILNode* constant = sym ? lilMakeAddressConst(lilGetConstDictField(sym), (uint32_t)sum, 0) : makeIntImmediate(sum);
    replace_leaf(IL_Op(add1, 2), constant);
    if (adjust_a)
        IL_SetWord32(add1, LIL_WORD_INT_ADD_STACK_SIZE,
                     IL_Word32(add1, LIL_WORD_INT_ADD_STACK_SIZE) + IL_Word32(add2, LIL_WORD_INT_ADD_STACK_SIZE));
    reanalyze_object_of(x);
    delete_stmt(B);
    Register_RefPoints_Of_Tree(A);
    registerTreeToReanalyze(A);
    return 1;
}

void LoptCombineIntAddAfterGRA(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = IL_NextStmt(s);
            if (makeAddCombine(s)) {
                Reanalyze_Registered_Objects();
                next = firstStmtOf(b);
            }
            s = next;
        }
    }
}

/* --- Division of additions before allocation ---------------------------------- */

int32_t divideAddInstruction(ILNode* A, BBlock* bb)
{
    if (!A)
        fail(__LINE__, LOPT_EXCUSE "divideAddInstruction : assign is null.");
    if (!bb)
        fail(__LINE__, LOPT_EXCUSE "divideAddInstruction : bblock is null.");
    if (IL_Kind(A) != IL_LIL_ASSIGN || isCombineStmt(A))
        return 0;
    int32_t c = 0;
    ILNode* sym = nullptr;
    ILNode* add = getIntAddNode(A, &c, &sym);
    if (!add || sym)
        return 0;
    ILNode* dst = IL_Op(A, 1);
    if (setRequiredRegNo(dst, 0, 0) == LIL_R15 || getRegNoOfLilLeaf(dst) == LIL_R15)
        return 0;
    ILNode* k = IL_Op(add, 2);
    if (IL_Kind(k) == IL_LIL_CONST && (const_marks(k) & CONST_FROM_GBR))
        return 0;
    int32_t first = 0;
    int32_t second = 0;
    if (c >= -256 && c <= -129) {
        first = -128;
        second = c + 128;
    } else if (c >= 128 && c <= 254) {
        first = 127;
        second = c - 127;
    } else {
        return 0;
    }
    ILNode* copy = IL_CopyTree(A);
    BBlock_InsertStmt(A, copy, bb, 0);
    replace_leaf(IL_Op(add, 2), makeIntImmediate(first));
    ILNode* add2 = IL_Op(copy, 2);
    replace_leaf(IL_Op(add2, 2), makeIntImmediate(second));
    /* the first definition, with the dependences to the later uses, goes to
     * the copy, which computes the final value */
    IL_SwapNodes(IL_Op(A, 1), IL_Op(copy, 1));
    Register_RefPoints_Of_Tree(A);
    Register_RefPoints_Of_Tree(copy);
    /* the copy took the outside marks of the statement it copies: its use
     * now reads the first half only, and the first half's new definition
     * reaches that use alone */
    RP(IL_Op(add2, 1))->RefFlagWord &= ~(uint32_t)RF_HasDependenceFromOutside;
    RP(IL_Op(A, 1))->RefFlagWord &= ~(uint32_t)RF_HasDependenceToOutside;
    Add_Dependence(IL_Op(A, 1), IL_Op(add2, 1), FLOW_DEPENDENCE);
    registerTreeToReanalyze(A);
    registerTreeToReanalyze(copy);
    return 1;
}

void DivideAddInstructionBeforeGRA(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = IL_NextStmt(s);
            divideAddInstruction(s, b);
            s = next;
        }
    }
}

/* --- Logical immediates and memory-direct ANDs -------------------------------- */

ILNode* get_AndOrXor_Node(ILNode* S, int32_t* value)
{
    if (!S)
        fail(__LINE__, LOPT_EXCUSE "get_AndOrXor_Node : assign is null.");
    if (IL_Kind(S) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "get_AndOrXor_Node : this is not assign node.");
    if (isCombineStmt(S))
        return nullptr;
    ILNode* op = IL_Op(S, 2);
    ILNode* dst = IL_Op(S, 1);
    if (!op || !dst || !is_logical_kind(IL_Kind(op)) || IL_Kind(dst) == IL_PAIR)
        return nullptr;
    /* a NAND, NOR or an operation on the inverted operand folds otherwise */
    if (IL_Kind(op) != IL_EXCLUSIVE_OR && (IL_Word(op, 3) & (uintptr_t)((1u << 6) | (1u << 7))))
        return nullptr;
    ILNode* x = IL_Op(op, 1);
    ILNode* c = IL_Op(op, 2);
    if (!x || !c || !isRefPoint(x) || !isRefPoint(dst) || !isSameVariable(x, dst))
        return nullptr;
    if (!immediate_is_plain(c))
        return nullptr;
    *value = (int32_t)(uint32_t)Lil_ImmediateValue(c);
    return op;
}

int32_t combine_AndOrXor_instruction(ILNode* A)
{
    if (!A)
        fail(__LINE__, LOPT_EXCUSE "combine_AndOrXor_instruction : assign is null.");
    int32_t c1 = 0;
    ILNode* op1 = get_AndOrXor_Node(A, &c1);
    if (!op1)
        return 0;
    ILNode* d = IL_Op(A, 1);
    if (!visible_ref(d) || !visible_ref(IL_Op(op1, 1)))
        return 0;
    if (opt_lopt_skip_int_copy_for_combine_and_or_xor_optimize)
        d = forwardCopyChainEnd(d);
    ILNode* u = getUseRefPointInBB(d);
    if (!u || isCombineStmt(u))
        return 0;
    ILNode* op2 = IL_Parent(u);
    if (!op2 || IL_Shape(op2) < 2 || IL_Shape(op2) > 4 || IL_Op(op2, 1) != u || IL_Kind(op2) != IL_Kind(op1))
        return 0;
    ILNode* B = IL_ParentThroughLinks(op2);
    if (!B || IL_Kind(B) != IL_LIL_ASSIGN)
        return 0;
    int32_t c2 = 0;
    if (get_AndOrXor_Node(B, &c2) != op2 || !visible_ref(IL_Op(B, 1)))
        return 0;
    if (isMachineCallBetween(d, u))
        return 0;
    int32_t c = 0;
    switch (IL_Kind(op1)) {
    case IL_AND: c = c1 & c2; break;
    case IL_EXCLUSIVE_OR: c = c1 ^ c2; break;
    default: c = c1 | c2; break;
    }
    if (c < 0 || c > 255)
        return 0;
    replace_leaf(IL_Op(op1, 2), makeIntImmediate(c));
    Register_RefPoints_Of_Tree(A);
    registerTreeToReanalyze(A);

    ILNode* copy = IL_NewNode(IL_INT_COPY);
    const TypePair t = IL_GetNodeType(op2);
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    IL_SwapNodes(op2, copy);
    ILNode* operand = IL_DetachNode(u);
    IL_SetOp(copy, 1, operand);
    IL_SetParent(operand, copy);
    IL_FreeTree(IL_DetachNode(op2));
    Register_RefPoints_Of_Tree(B);
    registerTreeToReanalyze(B);
    return 1;
}

int32_t checkMemDirect(ILNode* M)
{
    if (!M)
        fail(__LINE__, LOPT_EXCUSE "checkMemDirect : node is null.");
    if (IL_Kind(M) != IL_MEM_DIRECT)
        fail(__LINE__, LOPT_EXCUSE "checkMemDirect : this is not assign node.");
    if (isCombineStmt(M) || Lil_GetField(M, LF_MemDirectCode) != 0)
        return 0;
    ILNode* base = IL_Op(M, 1);
    ILNode* index = IL_Op(M, 2);
    if (!base || IL_Kind(base) != IL_OPT_REG || setRequiredRegNo(base, 0, 0) != LIL_GBR)
        return 0;
    if (!index || IL_Kind(index) != IL_OPT_REG || setRequiredRegNo(index, 0, 0) != LIL_R0)
        return 0;
    if (ILNode* var = IL_Op(M, 3)) {
        const Object* o = Get_Object_Of_Node(var);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
            return 0;
    }
    return 1;
}

int32_t combineMemDirectInstruction(ILNode* M)
{
    if (!M)
        fail(__LINE__, LOPT_EXCUSE "combineMemDirectInstruction : memdirect_node is null.");
    ILNode* N = IL_NextStmt(M);
    if (!N || IL_Kind(N) != IL_MEM_DIRECT || IL_GetBBlockOfNode(N) != IL_GetBBlockOfNode(M))
        return 0;
    if (!checkMemDirect(M) || !checkMemDirect(N))
        return 0;
    const int32_t c = (Lil_GetField(M, LF_MemDirectValue) & Lil_GetField(N, LF_MemDirectValue)) & 0xFF;
    Lil_SetField(N, LF_MemDirectValue, c);
    registerTreeToReanalyze(M);
    delete_stmt(M);
    return 1;
}

void CombineAndOrXorMemDirectAfterGRA(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = IL_NextStmt(s);
            if (IL_Kind(s) == IL_LIL_ASSIGN) {
                while (combine_AndOrXor_instruction(s))
                    Reanalyze_Registered_Objects();
                next = IL_NextStmt(s);
            } else if (IL_Kind(s) == IL_MEM_DIRECT) {
                if (combineMemDirectInstruction(s))
                    Reanalyze_Registered_Objects();
            }
            s = next;
        }
    }
}

/*
 * Bit-operation patterns of the KXM models and subtraction from an all-ones
 * mask:
 *
 *  - a load, a bit set or clear of the loaded value and the store back to
 *    the same place become one bit set or clear of a byte in memory
 *    (BSET.B, BCLR.B); a load whose bit is loaded into T becomes BLD.B on the
 *    byte, and BLD followed by T = !T becomes BLDNOT; a load, an OR with a
 *    single bit and the store back become BSET.B;
 *  - d = x | (1 << n) with n in 0..7 becomes a register BSET;
 *  - d = m - b with m loaded with the all-ones mask of the operands' width
 *    becomes d = NOT b.
 *
 * The byte of bits 0..7 of a 2- or 4-byte access lies at its offset in
 * little-endian mode and at its last byte in big-endian mode; the memory
 * forms need a displacement the 12-bit field of the bit instructions holds.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

int32_t isSpOrGbrOffsetConst(const ILNode* node);
int32_t isSameOperand(const ILNode* a, const ILNode* b);
int32_t mayChangeBetween(ILNode* x, ILNode* first, ILNode* last);
// Each matcher that takes `next` sets *next before its first check, so the caller can go on from
// it whether or not the pattern matched. The int32_t results are flags: 1 means the statement was
// rewritten.
int32_t patternMatchLoadBitopStore(ILNode* stmt, ILNode** next);
int32_t patternMatchLoadBld(ILNode* stmt, ILNode** next);
void patternMatchBldNot(ILNode* stmt, ILNode** next);
int32_t patternMatchLoadOrStore(ILNode* stmt, ILNode** next);
int32_t convertOrIntoBset(ILNode* stmt, ILNode** next);
int32_t changeSubFromMaskToNot(ILNode* stmt);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t BIT_BCLR = 4, BIT_BSET = 5, BIT_BLD = 7, BIT_BLDNOT = 10;
// These are register numbers in the sense of setRequiredRegNo, whose result they are compared
// with.
constexpr int32_t LIL_SR = 18;
constexpr int32_t LIL_GBR = 56;

void message(const char* text, const char* number, const char* version, const char* id)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", version, number, id, "lopt", 1);
}

// An immediate that carries a revise mark or the stack-pointer offset mark is refused, so its
// number is not folded into a displacement, a bit number or a mask test.
bool plain_immediate(const ILNode* c)
{
    return c && IL_Kind(c) == IL_IMMEDIATE && isIntConstOrImmediate(c, nullptr) && LIL_ImmediateReviseMark(c) == 0 &&
           !(IL_Word(c, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
}

/* A plain constant operand: a LIL_CONST's signed value, an IMMEDIATE's low
 * word. */
bool const_value(const ILNode* c, int32_t* v)
{
    // *v is written only when the result is true; callers must not read it after a failure.
    if (!c)
        return false;
    if (IL_Kind(c) == IL_IMMEDIATE) {
        if (!plain_immediate(c))
            return false;
        *v = (int32_t)(uint32_t)Lil_ImmediateValue(c);
        return true;
    }
    if (IL_Kind(c) == IL_LIL_CONST && !lilGetConstDictField(c) && isIntConstOrImmediate(c, nullptr)) {
        *v = lilGetSignedIntConst(c);
        return true;
    }
    return false;
}

// The whole 32-bit value has to be one bit: 0x10 gives n = 4, while 0, 3 and 0x100 are refused. *n
// is left alone on failure.
bool single_bit_of_byte(int32_t v, int32_t* n)
{
    for (int32_t i = 0; i < 8; ++i)
        if (v == (1 << i)) {
            *n = i;
            return true;
        }
    return false;
}

ILNode* byte_immediate(int32_t v) { return makeIntImmediate(v); }

void free_tree(ILNode* n) { IL_FreeTree(IL_DetachNode(n)); }

/* The single certain definition (a TRUE_REF) of a use that reaches it
 * alone. */
ILNode* sole_definition(ILNode* use)
{
    // The dependence is followed both ways: from the use to its definition, and from that
    // definition back to the same use. Because nothing else reads the value, a caller may delete
    // the defining statement once the use has been rewritten.
    if (!isRefPoint(use) || !isRefPointOfKind3(use))
        return nullptr;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(use, &d) || !d || RP_Type(RP(d)) != TRUE_REF)
        return nullptr;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &back) || back != use)
        return nullptr;
    return d;
}

/* The operand followed back through the block's single-use copies to the
 * first one's source; the copies are collected in *copies. */
ILNode* skip_copies(ILNode* v, ILNode** copies, int32_t* count)
{
    *count = 0;
    // With no copy in between, x equals v, the loop does not run and the count stays 0. For c1 =
    // x; c2 = c1 and v = c2, the walk collects the statement of c2 first, then that of c1.
    ILNode* x = zx_skipCopyChain(v);
    ILNode* cur = v;
    while (cur != x) {
        ILNode* d = getUniqDefineRefPointInBB(cur);
        ILNode* s = d ? IL_ParentThroughLinks(d) : nullptr;
        // Every step has to be a plain INT_COPY assignment, and at most eight are taken, so the
        // caller's array needs room for eight. Anything else gives up the whole chain, since the
        // copies are deleted later and a partial list would not do.
        if (!s || *count == 8 || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_INT_COPY)
            return nullptr;
        copies[(*count)++] = s;
        cur = IL_Op(IL_Op(s, 2), 1);
    }
    return x;
}

/* The access of a load statement v = LOAD(...) or of a store. */
ILNode* load_of(ILNode* s)
{
    // A null statement is accepted and gives nullptr, so the result of IL_ParentThroughLinks can
    // be passed in directly.
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return nullptr;
    ILNode* src = IL_Op(s, 2);
    return src && IL_Kind(src) == IL_LOAD ? src : nullptr;
}

ILNode* store_of(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return nullptr;
    ILNode* dst = IL_Op(s, 1);
    return dst && IL_Kind(dst) == IL_STORE ? dst : nullptr;
}

/* The byte address of bits 0..7 of the access, or -1 when the access cannot
 * be taken (its displacement no plain IMMEDIATE, a stack-pointer or GBR
 * offset, or beyond the 12-bit field). */
int32_t byte_address(const ILNode* access, int32_t* inner)
{
    // Example: a 4-byte access at displacement 8 gives inner 0 and address 8 in little-endian
    // mode, inner 3 and address 11 in big-endian mode. The limit applies to the final address:
    // displacement 4092 with inner 3 gives 4095 and still fits, 4093 does not.
    const int32_t size = LoptAccessSize(access);
    ILNode* disp = IL_Op(access, 2);
    int32_t v = 0;
    if (!disp || IL_Kind(disp) != IL_IMMEDIATE || isSpOrGbrOffsetConst(disp) || !const_value(disp, &v))
        return -1;
    *inner = size == 1 || KX_Option_Is_EndianLittle() ? 0 : size - 1;
    const int32_t address = v + *inner;
    return address >= 0 && address <= 0xFFF ? address : -1;
}

/* The memory operand that replaces the access: the access's base, the byte
 * address, its variable (for a wider access, the reference of the byte). */
ILNode* make_lil_mem(ILNode* access, int32_t address, int32_t inner)
{
    // This takes the access apart: its base, and for a byte access its variable too, are moved
    // into the new node. Afterwards the access must not be read as a complete operand, and its
    // statement has to be deleted, as rewrite_memory does.
    ILNode* mem = IL_NewNode(IL_LIL_MEM);
    lilSetNodeAttr(mem, ATTR_SIGNED_INT_1);
    Lil_SetField(mem, LF_LilMemByteSize, 1);
    ILNode* base = IL_DetachNode(IL_Op(access, 1));
    IL_SetOp(mem, 1, base);
    IL_SetParent(base, mem);
    ILNode* disp = byte_immediate(address);
    IL_SetOp(mem, 2, disp);
    IL_SetParent(disp, mem);
    ILNode* var = IL_Op(access, 3);
    ILNode* moved = nullptr;
    if (LoptAccessSize(access) == 1) {
        moved = IL_DetachNode(var);
    } else {
        // A wider access keeps its own reference; the new operand gets one for the single byte at
        // offset inner. The object's references have changed by that, so it is registered for
        // reanalysis.
        moved = lilSplitConstRefPoint(var, 1, inner, ATTR_SIGNED_INT_1);
        if (RP(var) && RP(var)->Object)
            RegisterObjectToReanalyze(RP(var)->Object);
    }
    IL_SetOp(mem, 3, moved);
    IL_SetParent(moved, mem);
    return mem;
}

// Filled by access_pair and meaningful only after it returned true. One address and one inner
// offset serve both accesses, because the load and the store are required to agree in variable,
// size, base and displacement.
struct AccessPair {
    ILNode* L = nullptr; /* the load statement */
    ILNode* W = nullptr; /* the store statement, when the pattern writes back */
    ILNode* load = nullptr;
    ILNode* store = nullptr;
    int32_t address = 0;
    int32_t inner = 0;
};

/* The load that defines the operand v of S and (with write back) the store
 * of S's result w: one memory location, both in S's block around it. */
bool access_pair(ILNode* S, ILNode* v, ILNode* w, AccessPair* p)
{
    ILNode* d = sole_definition(v);
    if (!d)
        return false;
    p->L = IL_ParentThroughLinks(d);
    p->load = load_of(p->L);
    // The load has to be in S's block and ahead of it, and d must be its direct destination,
    // because the memory read is about to move down from L to S.
    if (!p->load || IL_Op(p->L, 1) != d || IL_GetBBlockOfNode(p->L) != IL_GetBBlockOfNode(S) ||
        !CflowIsStmtBefore(p->L, S))
        return false;
    // For write back, the result w must have the store as its only use, checked in both directions
    // as for the load. Otherwise another reader of w would lose its value when S starts writing to
    // memory instead.
    if (w) {
        if (!isRefPoint(w) || !isRefPointOfKind3(w))
            return false;
        ILNode* u = nullptr;
        if (!Get_Flow_Dep_Chain_Rev(w, &u) || !u || RP_Type(RP(u)) != TRUE_REF)
            return false;
        ILNode* back = nullptr;
        if (!Get_Flow_Dep_Chain(u, &back) || back != w)
            return false;
        p->W = IL_ParentThroughLinks(u);
        p->store = store_of(p->W);
        if (!p->store || IL_Op(p->W, 2) != u || IL_GetBBlockOfNode(p->W) != IL_GetBBlockOfNode(S) ||
            !CflowIsStmtBefore(S, p->W))
            return false;
        ILNode* m1 = IL_Op(p->load, 3);
        ILNode* m2 = IL_Op(p->store, 3);
        if (!m1 || !m2 || !isRefPoint(m1) || !isRefPoint(m2) || !isSameVariable(m1, m2))
            return false;
        if (LoptAccessSize(p->load) != LoptAccessSize(p->store))
            return false;
        // This only shows that both accesses name the same base. That the base still holds the
        // same value at the store is checked later, in memory_checks.
        if (!isSameOperand(IL_Op(p->load, 1), IL_Op(p->store, 1)))
            return false;
        int32_t a = 0, b = 0;
        // Equal numbers are not enough; both displacements must also be of the same node kind.
        if (!const_value(IL_Op(p->load, 2), &a) || !const_value(IL_Op(p->store, 2), &b) || a != b ||
            IL_Kind(IL_Op(p->load, 2)) != IL_Kind(IL_Op(p->store, 2)))
            return false;
    }
    const int32_t size = LoptAccessSize(p->load);
    if (size != 1 && size != 2 && size != 4)
        return false;
    if (Lil_GetField(p->load, LF_LoadIsUnaligned))
        return false;
    p->address = byte_address(p->load, &p->inner);
    return p->address >= 0;
}

/* The base of a memory bit operation is a register: a temporary or an
 * allocated register, never a named variable that may live in memory. */
bool register_base(const ILNode* base)
{
    return base && (IL_Kind(base) == IL_LIL_OPT_TEMP || IL_Kind(base) == IL_OPT_REG) && isRefPoint(base);
}

/* The checks both memory forms make before the rewrite. */
bool memory_checks(ILNode* S, const AccessPair& p)
{
    // The load moves down to S and the store moves up to S, so everything the two depend on must
    // stay unchanged from L to the last statement of the pattern.
    ILNode* base = IL_Op(p.load, 1);
    ILNode* last = p.W ? p.W : S;
    if (!register_base(base) || mayChangeBetween(base, p.L, last))
        return false;
    if (setRequiredRegNo(base, 0, 0) == LIL_GBR)
        return false;
    ILNode* var = IL_Op(p.load, 3);
    // When L, S and W follow each other directly, no statement can touch the memory in between,
    // and the variable checks are skipped. Copies standing between L and S make the pattern
    // non-adjacent.
    const bool adjacent = IL_PrevStmt(S) == p.L && (!p.W || IL_NextStmt(S) == p.W);
    if (!adjacent) {
        bool moves = mayChangeBetween(var, p.L, last) != 0;
        // The store takes effect earlier than before, at S. A read of the variable between S and W
        // would then see the new value instead of the old one, so uses matter here as well as
        // definitions. A variable without an object cannot be checked and counts as touched.
        if (!moves && p.W) {
            Object* o = Get_Object_Of_Node(var);
            moves = !o || Use_Exists_Between_Nodes(o, S, p.W);
        }
        if (moves)
            return false;
    }
    if (isR0Leaf(base) && hasReviseImmediateBetween(base, p.W ? IL_Op(p.store, 1) : S))
        return false;
    return true;
}

void delete_stmt(ILNode* s)
{
    // The tree has to be registered while it still exists; after the deletion its objects could no
    // longer be found from it.
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
}

/* S: w = BIT_OP(v, n) becomes LIL_MEM(W) = BIT_OP(LIL_MEM(L), n). */
void rewrite_memory(ILNode* S, ILNode* bitop, const AccessPair& p, ILNode** copies, int32_t ncopies)
{
    // S itself survives and is rebuilt in place, while the copies, the load and the store go. The
    // new operands are built first because they take their parts from the accesses inside L and W,
    // so those statements may be deleted only afterwards.
    ILNode* src_mem = make_lil_mem(p.load, p.address, p.inner);
    ILNode* old_operand = IL_Op(bitop, 1);
    IL_SwapNodes(old_operand, src_mem);
    free_tree(old_operand);
    // Without write back the destination of S stays as it is: for BLD, the T result.
    if (p.W) {
        ILNode* dst_mem = make_lil_mem(p.store, p.address, p.inner);
        ILNode* old_dest = IL_Op(S, 1);
        IL_SwapNodes(old_dest, dst_mem);
        free_tree(old_dest);
    }
    lilSetNodeAttr(bitop, ATTR_SIGNED_INT_1);
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(S);
    for (int32_t i = 0; i < ncopies; ++i)
        delete_stmt(copies[i]);
    delete_stmt(p.L);
    if (p.W)
        delete_stmt(p.W);
    // Reanalysis runs once, after the last deletion, so that it sees the final statements. Callers
    // have to fetch the statement after S again, since the one they noted may have been the
    // deleted store.
    Reanalyze_Registered_Objects();
}

/* OR(v, c), c a single bit n of a byte, becomes BIT_OP[BSET](v, n) in its
 * place; the OR and c go. */
ILNode* replace_or_by_bset(ILNode* orn, ILNode* v, int32_t n)
{
    // v must be an operand of the OR. It is detached before the OR is freed, so the node and its
    // reference live on as the operand of the BSET. The caller continues with the returned node,
    // as the OR no longer exists.
    ILNode* bitop = IL_NewNode(IL_BIT_OP);
    lilSetNodeAttr(bitop, ATTR_SIGNED_INT_1);
    Lil_SetField(bitop, LF_BitOpCode, BIT_BSET);
    ILNode* operand = IL_DetachNode(v);
    IL_SetOp(bitop, 1, operand);
    IL_SetParent(operand, bitop);
    ILNode* bit = byte_immediate(n);
    IL_SetOp(bitop, 2, bit);
    IL_SetParent(bit, bitop);
    IL_SwapNodes(orn, bitop);
    free_tree(orn);
    return bitop;
}

} // namespace

// An IMMEDIATE is tested only for the stack-pointer mark, a LIL_CONST for the stack-pointer and
// the GBR mark. Null and other kinds give 0.
int32_t isSpOrGbrOffsetConst(const ILNode* node)
{
    if (!node)
        return 0;
    if (IL_Kind(node) == IL_IMMEDIATE)
        return (IL_Word(node, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET) != 0;
    if (IL_Kind(node) == IL_LIL_CONST)
        return (IL_Word(node, LIL_WORD_CONST_MARKS) & (CONST_SP_OFFSET | CONST_FROM_GBR)) != 0;
    return 0;
}

// Two references are the same when they name one variable, two constants when kind and value
// agree; a 4 as IMMEDIATE and a 4 as LIL_CONST differ. For variables this says nothing about the
// value at two different points, which is what mayChangeBetween is for.
int32_t isSameOperand(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return 0;
    if (IL_IsLilRefLeaf(a) && IL_IsLilRefLeaf(b))
        return isRefPoint(a) && isRefPoint(b) && isSameVariable(a, b);
    int32_t x = 0, y = 0;
    return IL_Kind(a) == IL_Kind(b) && const_value(a, &x) && const_value(b, &y) && x == y;
}

// The answer leans to "may change": without an object only constants count as fixed, and an object
// marked UNOPTIMIZABLE is taken as changing without a look at the statements between.
int32_t mayChangeBetween(ILNode* x, ILNode* first, ILNode* last)
{
    Object* o = IL_IsLilRefLeaf(x) && RP(x) ? RP(x)->Object : nullptr;
    if (!o)
        return IL_Kind(x) == IL_LIL_CONST || IL_Kind(x) == IL_IMMEDIATE ? 0 : 1;
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        return 1;
    return Def_Exists_Between_Nodes(o, first, last) ? 1 : 0;
}

int32_t patternMatchLoadBitopStore(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (!MD_CpuIsKxm() || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S)) return 0;
    ILNode* bitop = IL_Op(S, 2);
    if (!bitop || IL_Kind(bitop) != IL_BIT_OP)
        return 0;
    const int32_t code = Lil_GetField(bitop, LF_BitOpCode);
    if (code != BIT_BCLR && code != BIT_BSET)
        return 0;
    ILNode* w = IL_Op(S, 1);
    ILNode* v = IL_Op(bitop, 1);
    int32_t n = 0;
    if (!w || !v || !IL_IsLilRefLeaf(w) || !IL_IsLilRefLeaf(v) || !isRefPoint(w) || !isRefPoint(v))
        return 0;
    // The bit number is limited to 0..7 because the memory form addresses just the byte that holds
    // these bits.
    if (!plain_immediate(IL_Op(bitop, 2)) || !const_value(IL_Op(bitop, 2), &n) || n < 0 || n > 7)
        return 0;
    // The size matches the limit of eight copies in skip_copies.
    ILNode* copies[8];
    int32_t ncopies = 0;
    ILNode* x = skip_copies(v, copies, &ncopies);
    if (!x || !isRefPointOfKind3(x))
        return 0;
    // The load is searched from x, the source of the copy chain, not from v; with copies present,
    // v is defined by a copy and not by the load.
    AccessPair p;
    if (!access_pair(S, x, w, &p) || !memory_checks(S, p))
        return 0;
    // Example: a 4-byte load and store at displacement 8 around a BSET of bit 3 become, in
    // big-endian mode, one BSET of bit 3 on the byte at 11.
    rewrite_memory(S, bitop, p, copies, ncopies);
    *next = IL_NextStmt(S);
    return 1;
}

int32_t patternMatchLoadBld(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (!MD_CpuIsKxm() || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S)) return 0;
    ILNode* bitop = IL_Op(S, 2);
    if (!bitop || IL_Kind(bitop) != IL_BIT_OP || Lil_GetField(bitop, LF_BitOpCode) != BIT_BLD)
        return 0;
    ILNode* t = IL_Op(S, 1);
    ILNode* v = IL_Op(bitop, 1);
    int32_t n = 0;
    // A BLD that already works on a LIL_MEM has no load left to absorb.
    if (!t || !v || IL_Kind(v) == IL_LIL_MEM || !IL_IsLilRefLeaf(v) || !isRefPoint(t) || !isRefPoint(v))
        return 0;
    if (!plain_immediate(IL_Op(bitop, 2)) || !const_value(IL_Op(bitop, 2), &n) || n < 0 || n > 7)
        return 0;
    AccessPair p;
    // There is no store in this pattern, so a null w is passed and the checks on the write back
    // are left out.
    if (!access_pair(S, v, nullptr, &p))
        return 0;
    // With this option set, only loads already flagged as having a 12-bit displacement are taken.
    if (opt_lopt_pattern_match_for_bitop_load_bld_check_load_offset && !Lil_GetField(p.load, LF_LoadIsDisp12))
        return 0;
    ILNode* var = IL_Op(p.load, 3);
    // A wider load needs a real reference here, because make_lil_mem splits the byte's reference
    // off it; for a byte load the operand is moved over whole.
    if (!var || (LoptAccessSize(p.load) != 1 && !isRefPoint(var)))
        return 0;
    ILNode* base = IL_Op(p.load, 1);
    if (!register_base(base) || mayChangeBetween(base, p.L, S) || setRequiredRegNo(base, 0, 0) == LIL_GBR)
        return 0;
    // The memory is read at S instead of at L, so with statements in between, none of them may
    // define the variable.
    if (IL_PrevStmt(S) != p.L && mayChangeBetween(var, p.L, S))
        return 0;
    rewrite_memory(S, bitop, p, nullptr, 0);
    *next = IL_NextStmt(S);
    return 1;
}

void patternMatchBldNot(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (IL_Kind(S) != IL_LIL_ASSIGN)
        return;
    ILNode* bitop = IL_Op(S, 2);
    // Only the memory form is taken, so this has to run after patternMatchLoadBld has rewritten S.
    if (!bitop || IL_Kind(bitop) != IL_BIT_OP || Lil_GetField(bitop, LF_BitOpCode) != BIT_BLD ||
        IL_Kind(IL_Op(bitop, 1)) != IL_LIL_MEM)
        return;
    ILNode* t = IL_Op(S, 1);
    if (!t || !IL_IsLilRefLeaf(t) || !isRefPoint(t) || !isRefPointOfKind3(t))
        return;
    ILNode* u = nullptr;
    // The NOT must be the only reader of this T: once BLDNOT is in place the uninverted bit is no
    // longer produced, and another reader would get nothing.
    if (!Get_Flow_Dep_Chain_Rev(t, &u) || !u || RP_Type(RP(u)) != TRUE_REF)
        return;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain(u, &back) || back != t)
        return;
    ILNode* notn = IL_Parent(u);
    ILNode* N = notn ? IL_ParentThroughLinks(notn) : nullptr;
    if (!notn || IL_Kind(notn) != IL_NOT || !N || IL_Kind(N) != IL_LIL_ASSIGN || IL_Op(N, 2) != notn)
        return;
    if (IL_GetBBlockOfNode(N) != IL_GetBBlockOfNode(S) || isCombineStmt(N))
        return;
    ILNode* t2 = IL_Op(N, 1);
    // Both the operand and the result of the NOT have to be bound to the register that holds T; a
    // NOT into some other register is not what BLDNOT computes.
    if (!t2 || !IL_IsLilRefLeaf(t2) || setRequiredRegNo(u, 0, 0) != LIL_SR || setRequiredRegNo(t2, 0, 0) != LIL_SR)
        return;
    /* T is written again between the two: the NOT reads another T */
    for (ILNode* s = IL_NextStmt(S); s && s != N; s = IL_NextStmt(s))
        if (treeTouchesTbitOrCall(s))
            return;
    Lil_SetField(bitop, LF_BitOpCode, BIT_BLDNOT);
    // S takes over the destination of the NOT, so later readers of the inverted T now find their
    // definition in S. The destination and u are both moved out of N before N is deleted.
    ILNode* new_dest = IL_DetachNode(t2);
    ILNode* old_dest = IL_Op(S, 1);
    IL_SwapNodes(old_dest, new_dest);
    free_tree(old_dest);
    ILNode* third = IL_DetachNode(u);
    IL_SetOp(bitop, 3, third);
    IL_SetParent(third, bitop);
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(S);
    *next = IL_NextStmt(S) == N ? IL_NextStmt(N) : IL_NextStmt(S);
    // *next is settled while N is still linked. When N directly follows S, the scan has to go on
    // behind N, or it would continue on a deleted statement.
    BBlock_DeleteStmt(IL_GetStmtHead(N), 1);
    Reanalyze_Registered_Objects();
}

int32_t patternMatchLoadOrStore(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (!MD_CpuIsKxm() || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S)) return 0;
    ILNode* orn = IL_Op(S, 2);
    if (!orn || IL_Kind(orn) != IL_OR || (IL_Word(orn, 3) & (uintptr_t)((1u << 6) | (1u << 7))))
        return 0;
    ILNode* w = IL_Op(S, 1);
    ILNode* v = IL_Op(orn, 1);
    ILNode* c = IL_Op(orn, 2);
    int32_t value = 0, n = 0;
    if (!w || !v || !IL_IsLilRefLeaf(w) || !IL_IsLilRefLeaf(v) || !isRefPoint(w) || !isRefPoint(v))
        return 0;
    // The constant is looked for only as the second operand. For example, an OR with 0x10 passes
    // with n = 4; an OR with 0x100 or with 0x11 is left alone.
    if (isSpOrGbrOffsetConst(c) || !const_value(c, &value) || !single_bit_of_byte(value, &n))
        return 0;
    AccessPair p;
    // All checks come before the first change to the tree, because replacing the OR is not undone
    // if the memory form turns out to be impossible. Unlike the BSET/BCLR pattern, no copies are
    // followed: v must be defined by the load itself.
    if (!access_pair(S, v, w, &p) || !memory_checks(S, p))
        return 0;
    /* OR(v, c) becomes BIT_OP[BSET](v, n), then the memory rewrite */
    ILNode* bitop = replace_or_by_bset(orn, v, n);
    rewrite_memory(S, bitop, p, nullptr, 0);
    message("LOAD + OR + STORE のBSET.B化", "06.28", "9.01", "01");
    *next = IL_NextStmt(S);
    return 1;
}

void PatternMatchForBitopBeforeGRA(void)
{
    if (!MD_CpuIsKxm()) return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = nullptr;
            // This call sets next even when it does not match, so the step at the end of the loop
            // has a valid successor whichever of the later matchers run.
            if (patternMatchLoadBitopStore(s, &next)) {
                s = next;
                continue;
            }
            bool bld = false;
            if (opt_lopt_pattern_match_for_bitop_load_bld && patternMatchLoadBld(s, &next)) {
                // S keeps its identity through the BLD rewrite, so s can be handed on; next is set
                // anew in case the NOT statement is deleted.
                patternMatchBldNot(s, &next);
                bld = true;
            }
            if (!bld && opt_lopt_pattern_match_for_bitop_load_or_store)
                patternMatchLoadOrStore(s, &next);
            s = next;
        }
    }
}

int32_t convertOrIntoBset(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    if (!MD_CpuIsKxm() || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S)) return 0;
    ILNode* orn = IL_Op(S, 2);
    if (!orn || IL_Kind(orn) != IL_OR || (IL_Word(orn, 3) & (uintptr_t)((1u << 6) | (1u << 7))))
        return 0;
    ILNode* d = IL_Op(S, 1);
    ILNode* x = IL_Op(orn, 1);
    ILNode* c = IL_Op(orn, 2);
    int32_t value = 0, n = 0;
    if (!d || !x || !c || !IL_IsLilRefLeaf(d) || !IL_IsLilRefLeaf(x) || !isRefPoint(d) || !isRefPoint(x))
        return 0;
    if (isSpOrGbrOffsetConst(c) || !const_value(c, &value) || !single_bit_of_byte(value, &n))
        return 0;
    // This is the register form: d and x may be different variables, and no statement is deleted.
    // Example: d = x | 0x20 becomes a BSET of bit 5 on x with the result in d.
    replace_or_by_bset(orn, x, n);
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(S);
    message("OR のBSET化", "06.28", "9.01", "02");
    return 1;
}

void PatternMatchForBitopConvOR(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        // The option is part of the loop condition, so with it off the blocks are walked but no
        // statement is looked at.
        for (ILNode* s = firstStmtOf(b); s && opt_lopt_pattern_match_for_bitop_convert_or_into_bset;) {
            ILNode* next = nullptr;
            convertOrIntoBset(s, &next);
            s = next;
        }
    }
}

int32_t changeSubFromMaskToNot(ILNode* S)
{
    // Subtracting from all ones never borrows, so each bit is simply inverted: for one byte, 0xFF
    // - 0x35 = 0xCA, which is NOT 0x35.
    if (!S || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return 0;
    ILNode* sub = IL_Op(S, 2);
    if (!sub || IL_Kind(sub) != IL_INT_SUB || IL_Op(sub, 3))
        return 0;
    /* a subtraction that writes or reads the borrow is more than m - b */
    if (IL_Word(sub, 3) & (uintptr_t)((1u << 6) | (1u << 7) | (1u << 10)))
        return 0;
    ILNode* d = IL_Op(S, 1);
    ILNode* a = IL_Op(sub, 1);
    ILNode* b = IL_Op(sub, 2);
    if (!d || !a || !b || !IL_IsLilRefLeaf(d) || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b))
        return 0;
    if (!isRefPoint(d) || !isRefPoint(a) || !isRefPoint(b) || !isRefPointOfKind3(a))
        return 0;
    ILNode* D = nullptr;
    // Only the definition of a is looked up, not whether a is its single use. The mask may have
    // other readers, which is why the statement that loads it is kept.
    if (!Get_Flow_Dep_Chain(a, &D) || !D || RP_Type(RP(D)) != TRUE_REF)
        return 0;
    ILNode* L = IL_ParentThroughLinks(D);
    if (!L || IL_Kind(L) != IL_LIL_ASSIGN || IL_Op(L, 1) != D || isCombineStmt(L))
        return 0;
    ILNode* lc = IL_Op(L, 2);
    if (!lc || IL_Kind(lc) != IL_LOAD_CONSTANT)
        return 0;
    ILNode* m = IL_Op(lc, 1);
    if (!m || !(plain_immediate(m) || (IL_Kind(m) == IL_LIL_CONST && !lilGetConstDictField(m) &&
                                        isIntConstOrImmediate(m, nullptr))))
        return 0;
    Object* o = RP(a)->Object;
    if (!o)
        fail(__LINE__, "ObjectがNULL");
    // With this option, a mask in a global object is accepted only if it is loaded in the same
    // block as the subtraction.
    if (Obj_Is(o, OF_IsGlobalObject) && opt_lopt_change_sub_to_neg_only_for_local_variable &&
        IL_GetBBlockOfNode(L) != IL_GetBBlockOfNode(S))
        return 0;
    const int32_t attr = lilGetNodeAttr(sub);
    // Mask, operands and result must share one attribute; otherwise the all-ones value of one
    // width would be applied to an operation of another. An IMMEDIATE m is exempt, a LIL_CONST is
    // checked below.
    for (ILNode* n : {D, lc, d, a, b})
        if (lilGetNodeAttr(n) != attr)
            return 0;
    if (IL_Kind(m) == IL_LIL_CONST && lilGetNodeAttr(m) != attr)
        return 0;
    const uint64_t mv = IL_Kind(m) == IL_IMMEDIATE ? (uint64_t)Lil_ImmediateValue(m)
                                                    : (uint64_t)lilGetUnsignedIntConst(m);
    bool mask = false;
    // Only the unsigned 1-, 2- and 4-byte attributes can match; anything else leaves mask false.
    switch (attr) {
    case ATTR_UNSIGNED_INT_1: mask = (mv & 0xFFFFFFFFu) == 0xFFu; break;
    case ATTR_UNSIGNED_INT_2: mask = (mv & 0xFFFFFFFFu) == 0xFFFFu; break;
    // A 4-byte IMMEDIATE has to have all 64 bits set, as a sign-extended -1 has, whereas a
    // LIL_CONST is compared in its low 32 bits.
    case ATTR_UNSIGNED_INT_4: mask = IL_Kind(m) == IL_IMMEDIATE ? mv == ~(uint64_t)0 : (mv & 0xFFFFFFFFu) == 0xFFFFFFFFu;
        break;
    default: break;
    }
    if (!mask)
        return 0;
    ILNode* notn = IL_NewNode(IL_NOT);
    lilSetNodeAttr(notn, attr);
    // b is taken out before the subtraction is freed; the reference to the mask goes away with it.
    ILNode* operand = IL_DetachNode(b);
    IL_SetOp(notn, 1, operand);
    IL_SetParent(operand, notn);
    IL_SwapNodes(sub, notn);
    free_tree(sub);
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(S);
    // The mask has lost a reader, so its object is registered too. The reanalysis itself is left
    // to the caller.
    if (RP(D)->Object)
        RegisterObjectToReanalyze(RP(D)->Object);
    message("255からの減算のNOT命令化を実施した", "03.77", "09.04", "00");
    return 1;
}

void ChangeSubToNeg(void)
{
    // This pass is valid only before register allocation; a later call ends in a logical error.
    if (Lopt_AfterGRA)
        fail(__LINE__, "Alloc後に呼んではならない");
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = IL_NextStmt(s);
            if (changeSubFromMaskToNot(s))
                Reanalyze_Registered_Objects();
            s = next;
        }
    }
}

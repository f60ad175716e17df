/*
 * GBR-relative memory logical operations before allocation: a byte load, a
 * logical operation with an immediate on the loaded value and the byte store
 * of the result back to the same GBR-relative place, three statements in a
 * row (copies of the loaded byte between the load and the operation go with
 * them), become one MEM_DIRECT AND.B, OR.B or XOR.B #imm,@(R0,GBR).  With
 * lopt,combine_for_gbr_user, or the automatic GBR choice (-gbr=auto: the
 * address map chose no GBR base and LIL generation counted more than one
 * candidate), an access through a base loaded with a symbol's address
 * becomes a GBR offset too, on the function's GBR temporary (made by the
 * first such conversion when the function names none); with the user
 * option, a base loaded with a fixed address too, its offset a constant of
 * the unit's anonymous GBR-relative symbol.  A converted base needs to know
 * what GBR holds: under -gbr=user the start-up sets it to the start of $G0,
 * and the offset (the address less that start) is settled by the linker;
 * under -gbr=auto nothing the compiler makes sets it, so no base is
 * converted there.  Only the value's low byte is stored, so the immediate is
 * the operation's constant cut to a byte.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

int32_t combineLoadOpStoreForGBR(ILNode* stmt, ILNode** next);
int32_t deleteZeroExtendBeforeTst(ILNode* stmt);
int32_t combineLoadTstForGBR(ILNode* stmt);
int32_t getGbrConstValue(const ILNode* node, int32_t* value);
int32_t isSameConstNode(const ILNode* a, const ILNode* b);
int32_t isByteIntNode(const ILNode* node);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t LIL_GBR = 56;

/* The function's GBR leaf, found at the pass's start: a MEM_DIRECT made
 * through a converted base takes a copy of it. */
ILNode* function_gbr_leaf = nullptr;

bool full_dependence(const ILNode* leaf)
{
    return leaf && IL_Kind(leaf) == IL_LIL_OPT_TEMP && isRefPoint(leaf) && isRefPointOfKind3(leaf);
}

bool bound_to_gbr(ILNode* leaf) { return IL_IsLilRefLeaf(leaf) && setRequiredRegNo(leaf, 0, 0) == LIL_GBR; }

ILNode* find_gbr_leaf(ILNode* n)
{
    if (!n)
        return nullptr;
    if (IL_IsLilRefLeaf(n))
        return IL_Kind(n) == IL_LIL_OPT_TEMP && setRequiredRegNo(n, 0, 0) == LIL_GBR ? n : nullptr;
    ILNode* g = nullptr;
    IL_AnyChild(n, [&](ILNode* c) { return (g = find_gbr_leaf(c)) != nullptr; });
    return g;
}

void look_up_gbr_leaf(void)
{
    function_gbr_leaf = nullptr;
    for (BBlock* b = current_scope->DFN_FirstBB; b && !function_gbr_leaf; b = Cflow_Ext(b)->DFN_Next)
        for (ILNode* s = firstStmtOf(b); s && !function_gbr_leaf; s = IL_NextStmt(s))
            function_gbr_leaf = find_gbr_leaf(s);
}

/* The function's GBR leaf when it has none yet: a temporary of a signed
 * 4-byte integer bound to the whole of GBR (registered with the statement
 * that takes it, and recorded then). */
ILNode* new_gbr_leaf(void)
{
    ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_4);
    lilSetNodeRegister(t, LIL_GBR);
    return t;
}

/* -gbr=user: the program's start-up sets GBR to the start of $G0, so an
 * offset from GBR is known (at link time) for any address. */
bool gbr_holds_start_of_g0(void) { return KX_Cominf && KX_Cominf->gbr != 0; }

/* The function's prologue sets GBR to 0 for the automatic choice, so that an
 * address itself is its offset from GBR.  No allocator step does so today
 * (the function record's count of GBR-relative candidates is never made), so
 * GBR holds what the caller left there. */
bool function_sets_gbr_to_zero(void) { return false; }

/* -gbr=auto: the address map chose no GBR base for the function, and LIL
 * generation counted more than one byte operation that could go through
 * GBR; and the function makes GBR 0 for it. */
bool automatic_gbr(void)
{
    if (!opt_lopt_combine_for_gbr_auto || !function_sets_gbr_to_zero())
        return false;
    DictSymbol* symbol = nullptr;
    int32_t offset = 0;
    return !Map_GetBaseAddress(&symbol, &offset) && lilGbrLogicCount > 1;
}

/* A fixed address: an unsigned constant that names no symbol. */
bool fixed_address(const ILNode* k, uint32_t* address)
{
    uint64_t v = 0;
    if (!k || (IL_Kind(k) == IL_IMMEDIATE && LIL_ImmediateReviseMark(k) != 0) || !getUnsignedConstOrImmediate(k, &v))
        return false;
    *address = (uint32_t)v;
    return true;
}

/* A byte load t = LOAD(base, disp, var) of size 1, not unaligned. */
ILNode* byte_load(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return nullptr;
    ILNode* ld = IL_Op(s, 2);
    if (!ld || IL_Kind(ld) != IL_LOAD || LoptAccessSize(ld) != 1 || !isByteIntNode(ld) ||
        Lil_GetField(ld, LF_LoadIsUnaligned))
        return nullptr;
    return ld;
}

ILNode* byte_store(ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return nullptr;
    ILNode* st = IL_Op(s, 1);
    if (!st || IL_Kind(st) != IL_STORE || LoptAccessSize(st) != 1)
        return nullptr;
    return st;
}

bool base_allowed(ILNode* base, bool user_or_auto)
{
    return base && IL_Kind(base) == IL_LIL_OPT_TEMP && isRefPoint(base) && (bound_to_gbr(base) || user_or_auto);
}

/* The constant that a converted base was loaded with, before the load L:
 * b = LOAD_CONSTANT(k), k a symbol's address (not compiler-made) or, with the
 * user option, an absolute address. */
ILNode* base_constant(ILNode* base, ILNode* L, bool automatic)
{
    ILNode* d = getUniqDefineRefPointInBB(base);
    if (!d)
        return nullptr;
    ILNode* s = IL_ParentThroughLinks(d);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || IL_Op(s, 1) != d || !CflowIsStmtBefore(s, L))
        return nullptr;
    ILNode* lc = IL_Op(s, 2);
    if (!lc || IL_Kind(lc) != IL_LOAD_CONSTANT)
        return nullptr;
    ILNode* k = IL_Op(lc, 1);
    if (!k)
        return nullptr;
    if (IL_Kind(k) == IL_LIL_CONST && lilGetConstDictField(k)) {
        const uint32_t marks = (uint32_t)IL_Word(k, LIL_WORD_CONST_MARKS);
        if (marks & (CONST_FROM_GBR | CONST_SP_OFFSET))
            return nullptr;
        if (Sym_Is(lilGetConstDictField(k), TI_IS_COMPILER_GENERATED))
            return nullptr;
        return k;
    }
    /* a fixed address becomes an offset of the anonymous GBR symbol, which
     * only the user option asks for (the automatic choice adds the address
     * itself to GBR) */
    uint32_t address = 0;
    if (opt_lopt_combine_for_gbr_user && !automatic && fixed_address(k, &address))
        return k;
    return nullptr;
}

void message(const char* text, const char* number, const char* version)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", version, number, "00", "lopt", 1);
}

void set_define_and_use(ILNode* var)
{
    if (!IL_IsLilRefLeaf(var) || !RP(var))
        return;
    Set_RefPoint_Kind(var, REF_DEFINE_AND_USE);
    for (ILNode* a = RP(var)->AliasChain; a; a = RP(a)->AliasChain) {
        Set_RefPoint_Kind(a, REF_DEFINE_AND_USE);
        if (RP(a)->Object)
            RegisterObjectToReanalyze(RP(a)->Object);
    }
    if (RP(var)->Object)
        RegisterObjectToReanalyze(RP(var)->Object);
}


/* T = INT_COMP(x, k) under TST with k an unsigned constant: x, or null. */
ILNode* tested_operand(ILNode* S, int64_t* k)
{
    if (!S || IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return nullptr;
    ILNode* c = IL_Op(S, 2);
    if (!c || IL_Kind(c) != IL_INT_COMP || Lil_GetField(c, LF_IntCompType) != 8)
        return nullptr;
    ILNode* x = IL_Op(c, 1);
    ILNode* kn = IL_Op(c, 2);
    if (!x || !kn)
        return nullptr;
    if (IL_Kind(kn) == IL_IMMEDIATE && isIntConstOrImmediate(kn, nullptr) && LIL_ImmediateReviseMark(kn) == 0)
        *k = Lil_ImmediateValue(kn);
    else if (IL_Kind(kn) == IL_LIL_CONST && isIntConstOrImmediate(kn, nullptr))
        *k = lilGetUnsignedIntConst(kn);
    else
        return nullptr;
    if (*k < 0)
        return nullptr;
    return x;
}

/* The single definition of a use whose single use it is. */
ILNode* definition_of_sole_use(ILNode* x)
{
    if (!isRefPoint(x) || RP_Kind(RP(x)) != REF_USE)
        return nullptr;
    ILNode* d = getUniqDefineRefPoint(x);
    if (!d || !isRefPoint(d) || getUniqUseRefPoint(d) != x)
        return nullptr;
    return d;
}

bool pointer_typed(const ILNode* n) { return (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER) != 0; }

} // namespace

int32_t deleteZeroExtendBeforeTst(ILNode* S)
{
    int64_t k = 0;
    ILNode* x = tested_operand(S, &k);
    if (!x || !IL_IsLilRefLeaf(x) || !isRefPoint(x) || pointer_typed(x) || lilGetNodeAttr(x) != ATTR_SIGNED_INT_4)
        return 0;
    ILNode* d = definition_of_sole_use(x);
    if (!d)
        return 0;
    ILNode* D = IL_ParentThroughLinks(d);
    if (!D || IL_Kind(D) != IL_LIL_ASSIGN || IL_Op(D, 1) != d || isCombineStmt(D))
        return 0;
    ILNode* ext = IL_Op(D, 2);
    if (!ext || (IL_Kind(ext) != IL_BITFIELD_GET && IL_Kind(ext) != IL_INT_COPY))
        return 0;
    ILNode* y = IL_Op(ext, 1);
    if (!y || !IL_IsLilRefLeaf(y) || !isRefPoint(y) || isSameVariable(y, d))
        return 0;
    if (IL_GetBBlockOfNode(D) != IL_GetBBlockOfNode(S) || !CflowIsStmtBefore(D, S) ||
        Def_Exists_Between_Nodes(RP(y)->Object, D, S))
        return 0;
    const int32_t ya = lilGetNodeAttr(y);
    int64_t limit = -1;
    if (IL_Kind(ext) == IL_BITFIELD_GET) {
        const int32_t pos = Lil_GetField(ext, LF_BitfieldGetBitPosition);
        const int32_t len = Lil_GetField(ext, LF_BitfieldGetBitLength);
        if (pos == 16 && len == 16 && ya == ATTR_UNSIGNED_INT_2)
            limit = 0xFFFF;
        else if (pos == 24 && len == 8 && ya == ATTR_UNSIGNED_INT_1)
            limit = 0xFF;
    } else if (lilGetNodeAttr(ext) == ATTR_SIGNED_INT_4) {
        limit = ya == ATTR_UNSIGNED_INT_2 ? 0xFFFF : ya == ATTR_UNSIGNED_INT_1 ? 0xFF : -1;
    }
    if (limit < 0 || k > limit)
        return 0;
    registerTreeToReanalyze(D);
    ILNode* moved = IL_DetachNode(y);
    IL_SwapNodes(x, moved);
    IL_FreeTree(IL_DetachNode(x));
    Register_RefPoints_Of_Tree(S);
    registerTreeToReanalyze(S);
    BBlock_DeleteStmt(IL_GetStmtHead(D), 1);
    message("GBR相対命令化の前のゼロ拡張削除", "06.63", "9.04");
    return 1;
}

int32_t combineLoadTstForGBR(ILNode* S)
{
    int64_t k = 0;
    ILNode* x = tested_operand(S, &k);
    if (!x || IL_Kind(x) != IL_LIL_OPT_TEMP || pointer_typed(x) || !isRefPoint(x))
        return 0;
    const int32_t xa = lilGetNodeAttr(x);
    if (!((xa == ATTR_UNSIGNED_INT_1 && k <= 0xFF) || (xa == ATTR_SIGNED_INT_1 && k <= 127)))
        return 0;
    ILNode* d = definition_of_sole_use(x);
    if (!d)
        return 0;
    ILNode* L = IL_ParentThroughLinks(d);
    ILNode* load = byte_load(L);
    if (!load || IL_Op(L, 1) != d || IL_NextStmt(L) != S)
        return 0;
    ILNode* b = IL_Op(load, 1);
    ILNode* disp = IL_Op(load, 2);
    ILNode* var = IL_Op(load, 3);
    int32_t dv = 0;
    if (!b || IL_Kind(b) != IL_LIL_OPT_TEMP || !isRefPoint(b) || setRequiredRegNo(b, 0, 0) != 0 || !var ||
        !getGbrConstValue(disp, &dv) || dv < 0)
        return 0;
    ILNode* bd = definition_of_sole_use(b);
    if (!bd)
        return 0;
    ILNode* bs = IL_ParentThroughLinks(bd);
    if (!bs || IL_Kind(bs) != IL_LIL_ASSIGN || IL_Op(bs, 1) != bd || !IL_Op(bs, 2) ||
        IL_Kind(IL_Op(bs, 2)) != IL_LOAD_CONSTANT)
        return 0;
    ILNode* k2 = IL_Op(IL_Op(bs, 2), 1);
    if (!k2 || !gbr_holds_start_of_g0())
        return 0;
    ILNode* offset = nullptr;
    uint32_t address = 0;
    if (IL_Kind(k2) == IL_LIL_CONST && lilGetConstDictField(k2)) {
        const uint32_t marks = (uint32_t)IL_Word(k2, LIL_WORD_CONST_MARKS);
        if (marks & CONST_GBR_NONAME)
            fail(__LINE__, "フィールドの値が不正");
        if ((marks & (CONST_FROM_GBR | CONST_SP_OFFSET)) || Sym_Is(lilGetConstDictField(k2), TI_IS_COMPILER_GENERATED))
            return 0;
        const int32_t kv = (int32_t)Csym_Low(IL_WordPtr<Csym>(k2, LIL_WORD_CONST_CSYM));
        offset = IL_CopyTree(k2);
        IL_SetWordPtr(offset, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(lilGetConstDictField(k2), kv + dv));
        IL_SetWord(offset, LIL_WORD_CONST_MARKS, IL_Word(offset, LIL_WORD_CONST_MARKS) | CONST_FROM_GBR);
    } else if (fixed_address(k2, &address)) {
        offset = lilMakeGbrAnonSymbol(address + (uint32_t)dv, 0);
    } else {
        return 0;
    }
    ILNode* M = IL_NewNode(IL_MEM_DIRECT);
    const TypePair type = IL_GetNodeType(load);
    IL_SetNodeType(M, type.Attribute, type.TypeCode);
    Lil_SetField(M, LF_MemDirectCode, 3);
    Lil_SetField(M, LF_MemDirectValue, (int32_t)(k & 0xFF));
    ILNode* g = function_gbr_leaf ? IL_CopyTree(function_gbr_leaf) : new_gbr_leaf();
    ILNode* moved = IL_DetachNode(var);
    ILNode* ops[3] = {g, offset, moved};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(M, i + 1, ops[i]);
        IL_SetParent(ops[i], M);
    }
    ILNode* comp = IL_Op(S, 2);
    IL_SwapNodes(comp, M);
    IL_FreeTree(IL_DetachNode(comp));
    Register_RefPoints_Of_Tree(S);
    if (!function_gbr_leaf)
        function_gbr_leaf = IL_Op(M, 1);
    registerTreeToReanalyze(S);
    registerTreeToReanalyze(L);
    BBlock_DeleteStmt(IL_GetStmtHead(L), 1);
    message("load+int_comp[TST]のGBR相対命令化", "06.63", "9.04");
    return 1;
}


int32_t isByteIntNode(const ILNode* node)
{
    if (!node)
        return 0;
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return 0;
    const int32_t a = lilGetNodeAttr(node);
    return a == ATTR_SIGNED_INT_1 || a == ATTR_UNSIGNED_INT_1;
}

int32_t getGbrConstValue(const ILNode* node, int32_t* value)
{
    if (!node)
        return 0;
    if (IL_Kind(node) == IL_LIL_CONST && isIntConstOrImmediate(node, nullptr)) {
        *value = lilGetSignedIntConst(node);
        return 1;
    }
    if (IL_Kind(node) == IL_IMMEDIATE && isIntConstOrImmediate(node, nullptr) && LIL_ImmediateReviseMark(node) == 0) {
        *value = (int32_t)(uint32_t)Lil_ImmediateValue(node);
        return 1;
    }
    return 0;
}

int32_t isSameConstNode(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return 0;
    if (IL_Kind(a) == IL_LIL_CONST)
        return IL_Word(a, LIL_WORD_CONST_CSYM) == IL_Word(b, LIL_WORD_CONST_CSYM) &&
               IL_Word(a, LIL_WORD_CONST_REG) == IL_Word(b, LIL_WORD_CONST_REG);
    if (IL_Kind(a) == IL_IMMEDIATE)
        return isIntConstOrImmediate(a, nullptr) && isIntConstOrImmediate(b, nullptr) &&
               LIL_ImmediateReviseMark(a) == LIL_ImmediateReviseMark(b) &&
               Lil_ImmediateValue(a) == Lil_ImmediateValue(b);
    return 0;
}

int32_t combineLoadOpStoreForGBR(ILNode* S, ILNode** next)
{
    *next = IL_NextStmt(S);
    const bool automatic = automatic_gbr();
    const bool user_or_auto = opt_lopt_combine_for_gbr_user || automatic;
    if (IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return 0;
    ILNode* op = IL_Op(S, 2);
    if (!op || (IL_Kind(op) != IL_OR && IL_Kind(op) != IL_AND && IL_Kind(op) != IL_EXCLUSIVE_OR) || !isByteIntNode(op))
        return 0;
    if (IL_Kind(op) != IL_EXCLUSIVE_OR && (IL_Word(op, 3) & (uintptr_t)((1u << 6) | (1u << 7))))
        return 0;
    ILNode* t2 = IL_Op(S, 1);
    ILNode* t1 = IL_Op(op, 1);
    int32_t c = 0;
    if (!full_dependence(t2) || !isByteIntNode(t2) || !full_dependence(t1) || !getGbrConstValue(IL_Op(op, 2), &c))
        return 0;

    /* the load, right before S or before a chain of copies t1 = t0 that
     * leads to S, each standing right before the statement that reads it */
    std::vector<ILNode*> copies;
    ILNode* reader = S;
    ILNode* L = nullptr;
    ILNode* load = nullptr;
    for (;;) {
        ILNode* d = getUniqDefineRefPointInBB(t1);
        if (!d)
            return 0;
        L = IL_ParentThroughLinks(d);
        if (!L || IL_Kind(L) != IL_LIL_ASSIGN || IL_Op(L, 1) != d || IL_NextStmt(L) != reader || isCombineStmt(L))
            return 0;
        if (!full_dependence(d) || getUniqUseRefPoint(d) != t1)
            return 0;
        if ((load = byte_load(L)))
            break;
        ILNode* src = IL_Op(L, 2);
        if (!src || IL_Kind(src) != IL_INT_COPY || !isByteIntNode(src) || !full_dependence(IL_Op(src, 1)) ||
            copies.size() >= 8)
            return 0;
        copies.push_back(L);
        reader = L;
        t1 = IL_Op(src, 1);
    }
    ILNode* b = IL_Op(load, 1);
    ILNode* disp = IL_Op(load, 2);
    ILNode* var = IL_Op(load, 3);
    if (!base_allowed(b, user_or_auto) || !disp || !var)
        return 0;
    if (!isRefPoint(var) && !opt_lopt_combine_for_gbr_for_volatile)
        return 0;
    ILNode* k = nullptr;
    if (!bound_to_gbr(b)) {
        /* the automatic choice has GBR 0; the user option needs GBR at the
         * start of $G0 */
        if (!user_or_auto || (!automatic && !gbr_holds_start_of_g0()))
            return 0;
        if (!(k = base_constant(b, L, automatic)))
            return 0;
    }

    /* the store of the result, right after S, to the same place */
    ILNode* u = getUniqUseRefPoint(t2);
    if (!u || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(S) || !full_dependence(u))
        return 0;
    ILNode* W = IL_ParentThroughLinks(u);
    ILNode* store = byte_store(W);
    if (!store || IL_Op(W, 2) != u || IL_NextStmt(S) != W)
        return 0;
    ILNode* wb = IL_Op(store, 1);
    ILNode* wvar = IL_Op(store, 3);
    if (!base_allowed(wb, user_or_auto) || !wvar || (!isRefPoint(wvar) && !opt_lopt_combine_for_gbr_for_volatile))
        return 0;
    if (Get_Object_Of_Node(wb) != Get_Object_Of_Node(b) || !isSameConstNode(IL_Op(store, 2), disp))
        return 0;
    if (getUniqDefineRefPoint(u) != t2)
        return 0;

    ILNode* M = IL_NewNode(IL_MEM_DIRECT);
    const TypePair type = IL_GetNodeType(op);
    IL_SetNodeType(M, type.Attribute, type.TypeCode);
    Lil_SetField(M, LF_MemDirectCode, IL_Kind(op) == IL_AND ? 0 : IL_Kind(op) == IL_OR ? 1 : 2);
    Lil_SetField(M, LF_MemDirectValue, c & 0xFF);
    ILNode* first = nullptr;
    ILNode* second = nullptr;
    if (!k) {
        first = IL_DetachNode(b);
        second = IL_DetachNode(disp);
    } else {
        int32_t dv = 0;
        if (!getGbrConstValue(disp, &dv))
            return 0;
        first = function_gbr_leaf ? IL_CopyTree(function_gbr_leaf) : new_gbr_leaf();
        uint32_t address = 0;
        if (!lilGetConstDictField(k) && fixed_address(k, &address)) {
            second = lilMakeGbrAnonSymbol(address + (uint32_t)dv, 0);
        } else {
            const int32_t kv = (int32_t)Csym_Low(IL_WordPtr<Csym>(k, LIL_WORD_CONST_CSYM));
            second = IL_CopyTree(k);
            IL_SetWordPtr(second, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(lilGetConstDictField(k), kv + dv));
            if (!automatic)
                IL_SetWord(second, LIL_WORD_CONST_MARKS, IL_Word(second, LIL_WORD_CONST_MARKS) | CONST_FROM_GBR);
        }
    }
    IL_SetOp(M, 1, first);
    IL_SetParent(first, M);
    IL_SetOp(M, 2, second);
    IL_SetParent(second, M);
    ILNode* moved = IL_DetachNode(var);
    IL_SetOp(M, 3, moved);
    IL_SetParent(moved, M);
    BBlock_InsertStmt(S, M, IL_GetBBlockOfNode(S), 1);
    Register_RefPoints_Of_Tree(M);
    if (k && !function_gbr_leaf)
        function_gbr_leaf = IL_Op(M, 1);
    set_define_and_use(moved);
    /* the copies go with the load: each read only what the load gave */
    copies.push_back(L);
    copies.push_back(W);
    copies.push_back(S);
    for (ILNode* gone : copies) {
        registerTreeToReanalyze(gone);
        BBlock_DeleteStmt(IL_GetStmtHead(gone), 1);
    }
    *next = IL_NextStmt(M);
    message("load+and/or/xor+storeのGBR相対命令化", "32.02", "7.00");
    return 1;
}

void CombineForGBR(void)
{
    if (Lopt_AfterGRA)
        fail(__LINE__, "Alloc前のみ呼び出し可能");
    look_up_gbr_leaf();
    if (opt_lopt_combine_for_gbr_delete_zero_extend)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
            for (ILNode* s = firstStmtOf(b); s;) {
                ILNode* next = IL_NextStmt(s);
                if (deleteZeroExtendBeforeTst(s))
                    Reanalyze_Registered_Objects();
                s = next;
            }
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        for (ILNode* s = firstStmtOf(b); s;) {
            ILNode* next = nullptr;
            if (combineLoadOpStoreForGBR(s, &next))
                Reanalyze_Registered_Objects();
            s = next;
        }
    }
    Reanalyze_Registered_Objects();
    if (opt_lopt_combine_for_gbr_user && opt_lopt_combine_for_gbr_for_tst)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
            for (ILNode* s = firstStmtOf(b); s;) {
                ILNode* next = IL_NextStmt(s);
                if (combineLoadTstForGBR(s))
                    Reanalyze_Registered_Objects();
                s = next;
            }
    function_gbr_leaf = nullptr;
}

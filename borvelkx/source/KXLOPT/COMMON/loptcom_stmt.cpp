/*
 * The rest of the low-level passes' toolbox (see loptcom_stmt.h).  The
 * searches with a match callback share one match-found flag: the search
 * clears it, the callback sets it, and it is tested after each statement, so
 * a callback never starts another search.
 */
#include "KXLOPT/COMMON/loptcom_stmt.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool match_found = false;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

/* An IMMEDIATE without type bits in its header. */
bool untyped_imm(const ILNode* n) { return is_kind(n, IL_IMMEDIATE) && ((IL_Header(n) >> 10) & 0x1F) == 0; }

BBlock* block_of(const ILNode* n)
{
    const ILNode* t = RP(n) && RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
    return IL_GetBBlockOfNode(t);
}

/* A statement visited with the callback: 1 once the flag is set. */
bool visit(ILNode* head, LoptMatchFunc match)
{
    if (ILNode* s = IL_Op(head, 1))
        IL_WalkTreePreOrder(s, match);
    return match_found;
}

bool defines_gbr(const ILNode* t)
{
    if (!t)
        return false;
    if (IL_Shape(t) == IL_SHAPE_LEAF) {
        if (!IL_IsLilRefLeaf(t) || !RP(t))
            return false;
        const int32_t k = RP_Kind(RP(t));
        return (k == REF_DEFINE || k == REF_DEFINE_AND_USE) && Lil_OptRegNo(t) == 56;
    }
    if (!IL_HasWalkableShape(t))
        fail(__LINE__, "子供の数がおかしい");
    return IL_AnyChild(t, defines_gbr);
}

} // namespace

ILNode* getLastChild(const ILNode* list)
{
    if (!list)
        fail(__LINE__, LOPT_EXCUSE "getLastChild: parent is null.");
    return IL_ListLast(list);
}

ILNode* zx_getUniqUseRefPointInBB(ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "zx_getUniqUseRefPointInBB : def_point is null.");
    ILNode* u = getUniqUseRefPoint(def);
    return u && block_of(u) == block_of(def) ? u : nullptr;
}

int32_t getUniqDefineRefPointOfUniqUse(ILNode* use, ILNode** out)
{
    if (!use || !IL_IsLilRefLeaf(use) || !RP(use) || RP_Kind(RP(use)) != REF_USE || RP_Type(RP(use)) != TRUE_REF ||
        !out)
        fail(__LINE__, "不正な引数");
    Object* o = Get_Object_Of_Node(use);
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE)
        return 0;
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    if (RP_Is(RP(use), RF_PartOfDependenceIsOmitted))
        return 0;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(use, &def) || !def || RP_Type(RP(def)) != TRUE_REF || !IL_Parent(def) ||
        RP_Is(RP(def), RF_PartOfDependenceIsOmitted))
        return 0;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(def, &back) || back != use)
        return 0;
    BBlock* b = block_of(use);
    if (!b || block_of(def) != b || IL_GetStmtHead(def) == IL_GetStmtHead(use) || !CflowIsStmtBefore(def, use))
        return 0;
    *out = def;
    return 1;
}

int32_t getUnsignedConstOrImmediate(const ILNode* n, uint64_t* value)
{
    if (!n || !value)
        fail(__LINE__, "引数が不正");
    if (untyped_imm(n)) {
        if (Lil_GetField(n, LF_ImmediateIsOffsetFromSP))
            return 0;
        *value = (uint64_t)Lil_ImmediateValue(n);
        return 1;
    }
    if (is_kind(n, IL_LIL_CONST) && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER &&
        !Lil_GetField(n, LF_LilConstIsOffsetFromSP) && !Lil_GetField(n, LF_LilConstIsOffsetFromGBR) &&
        !lilGetConstDictField(n)) {
        *value = (uint64_t)lilGetUnsignedIntConst(n);
        return 1;
    }
    return 0;
}

int32_t getIntTypeBitWidth(int32_t attr)
{
    switch (attr) {
    case ATTR_VOID:
        fail(__LINE__, "指定されている型情報が不正(VOID)");
    case 1:
    case 2:
        return 8;
    case 3:
    case 4:
        return 16;
    case 5:
    case 6:
    case 7:
        return 32;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        return 64;
    default:
        return 2147483647;
    }
}

ILNode* isCompareWithZero(const ILNode* node)
{
    if (!node)
        fail(__LINE__, LOPT_EXCUSE "isCompareWithZero: arg node is null.");
    const ILNode* c = node;
    if (IL_Kind(c) == IL_LIL_ASSIGN)
        c = IL_Op(c, 2);
    if (!is_kind(c, IL_INT_COMP))
        return nullptr;
    ILNode* a = IL_Op(c, 1);
    ILNode* b = IL_Op(c, 2);
    if (!a || !b)
        return nullptr;
    for (const ILNode* x : {a, b})
        if (IL_Kind(x) == IL_LIL_CONST || IL_Kind(x) == IL_IMMEDIATE)
            return nullptr;
    if (Lil_GetField(c, LF_IntCompType) != COND_TST || !isSameVariable(a, b))
        return nullptr;
    return b;
}

ILNode* isDecrementStmt(const ILNode* stmt, int32_t step, int32_t check)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "isDecrementStmt: node is null.");
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return nullptr;
    const ILNode* op = IL_Op(stmt, 2);
    if (!op || (IL_Kind(op) != IL_INT_ADD && IL_Kind(op) != IL_INT_SUB))
        return nullptr;
    const bool add = IL_Kind(op) == IL_INT_ADD;
    ILNode* var = nullptr;
    int32_t k = 0;
    if (add && IL_Op(op, 1) && IL_Op(op, 2) && isIntConstOrImmediate(IL_Op(op, 1), &k))
        var = IL_Op(op, 2);
    else if (IL_Op(op, 1) && IL_Op(op, 2) && isIntConstOrImmediate(IL_Op(op, 2), &k))
        var = IL_Op(op, 1);
    if (!var)
        return nullptr;
    if (check && k != (add ? step : -step))
        return nullptr;
    ILNode* dst = IL_Op(stmt, 1);
    if (!dst || !isRefPoint(var) || !isRefPoint(dst) || !isSameVariable(var, dst))
        return nullptr;
    return var;
}

ILNode* loptcomGetCompFromConditionalInBB(const ILNode* cond)
{
    if (!cond)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: node null");
    if (IL_Kind(cond) != IL_CONDITIONAL)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: this is not conditional.");
    ILNode* flag = IL_Op(cond, 1);
    if (!flag || IL_Op(cond, 2) || IL_Op(cond, 3))
        return nullptr;
    if (!isRefPoint(flag) || Obj_Is(RP(flag)->Object, OF_IsInvalid) || RP_Kind(RP(flag)) != REF_USE)
        return nullptr;
    ILNode* def = getUniqDefineRefPointInBB(flag);
    if (!def || RP_Is(RP(def), RF_HasDependenceToOutside))
        return nullptr;
    ILNode* assign = Dflow_ParentAboveLinks(def);
    if (!assign)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: def_cr node is bear.");
    if (IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != def)
        return nullptr;
    ILNode* src = IL_Op(assign, 2);
    if (!src)
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: assign not has second.");
    switch (IL_Kind(src)) {
    case IL_INT_COMP:
    case IL_FLOAT_COMP:
    case IL_BIT_OP:
        break;
    case IL_MEM_DIRECT: {
        const int32_t code = Lil_GetField(src, LF_MemDirectCode);
        if (code != 3 && code != 4) /* TST, TAS */
            return nullptr;
        break;
    }
    case IL_INT_COPY:
    case IL_NOT:
    case IL_SPECIAL_COPY:
    case IL_EXCLUSIVE_OR_BIT:
    case IL_OR_BIT:
    case IL_MACHINE_CODE:
        return nullptr;
    default:
        fail(__LINE__, LOPT_EXCUSE "getCompFromConditionalInBB: this is not compare.");
    }
    if (RP_Kind(RP(def)) != REF_DEFINE || zx_getUniqUseRefPointInBB(def) != flag)
        return nullptr;
    return src;
}

int32_t setRequiredRegPart(ILNode* leaf, int32_t part, int32_t set)
{
    if (!leaf)
        fail(__LINE__, LOPT_EXCUSE "setRequiredRegPart: node is null.");
    if (!IL_IsLilRefLeaf(leaf) || !RP(leaf))
        fail(__LINE__, LOPT_EXCUSE "setRequirdRegPart: invalid node.");
    const int32_t now = Lil_OptRegPart(leaf);
    if (!set)
        return now;
    if (IL_Kind(leaf) == IL_OPT_REG) {
        if ((part & 0xF) != now)
            fail(__LINE__, LOPT_EXCUSE "setRequiredRegPart: invalid RegType.");
        return 0;
    }
    /* a LIL_OPT_TEMP keeps its part above its temporary marks */
    RefPoint* r = RP(leaf);
    const int shift = IL_Kind(leaf) == IL_LIL_OPT_TEMP ? 13 : 10;
    r->SymbolWord = (r->SymbolWord & ~((uintptr_t)0xF << shift)) | ((uintptr_t)(part & 0xF) << shift);
    return 0;
}

void setMatchFound(void) { match_found = true; }

int32_t nodeIsContiainedInBB(BBlock* b, LoptMatchFunc match)
{
    if (!b || !match)
        fail(__LINE__, LOPT_EXCUSE "nodeIsContiainedInBB : bblock or match is null.");
    match_found = false;
    if (!b->Stmt)
        return 0;
    for (ILNode* h = IL_ListLast(b->Stmt); h; h = IL_PrevElement(h))
        if (visit(h, match))
            return 1;
    return 0;
}

int32_t nodeIsContainedBetween(ILNode* before, ILNode* after, LoptMatchFunc match)
{
    if (!match)
        fail(__LINE__, LOPT_EXCUSE "nodeIsContainedBetween: match is null.");
    if (!before && !after)
        fail(__LINE__, LOPT_EXCUSE "nodeIsContainedBetween: before and after are null.");
    match_found = false;
    if (before && !after) {
        for (ILNode* h = IL_NextElement(IL_GetStmtHead(before)); h; h = IL_NextElement(h))
            if (visit(h, match))
                return 1;
        return 0;
    }
    if (!before) {
        for (ILNode* h = IL_PrevElement(IL_GetStmtHead(after)); h; h = IL_PrevElement(h))
            if (visit(h, match))
                return 1;
        return 0;
    }
    if (IL_GetBBlockOfNode(IL_GetStmtHead(before)) != IL_GetBBlockOfNode(IL_GetStmtHead(after)))
        fail(__LINE__, LOPT_EXCUSE "nodeIsContainedBetween: stmts are not in same bblock.");
    ILNode* first = before;
    ILNode* last = after;
    if (CflowIsStmtBefore(after, before)) {
        first = after;
        last = before;
    }
    const ILNode* end = IL_GetStmtHead(last);
    for (ILNode* h = IL_NextElement(IL_GetStmtHead(first)); h && h != end; h = IL_NextElement(h))
        if (visit(h, match))
            return 1;
    return 0;
}

int32_t isGBRDefinedBetween(const ILNode* first, const ILNode* last)
{
    if (!first || !last)
        return 0;
    const ILNode* hf = IL_GetStmtHead(first);
    const ILNode* hl = IL_GetStmtHead(last);
    if (!hf || !hl || IL_GetBBlockOfNode(hf) != IL_GetBBlockOfNode(hl) || !IL_GetBBlockOfNode(hf))
        return 0;
    if (hf != hl && !CflowIsStmtBefore(first, last))
        return 0;
    for (const ILNode* h = hf; h; h = h == hl ? nullptr : IL_NextElement(h))
        if (defines_gbr(IL_Op(h, 1)))
            return 1;
    return 0;
}

void insertStmtWithHead(ILNode* stmt, ILNode* position, ILNode** head)
{
    ILNode* h = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetOp(h, 1, stmt);
    IL_SetParent(stmt, h);
    if (head)
        *head = h;
    BBlock_InsertStmt(position, stmt, IL_GetBBlockOfNode(position), 0);
    Register_RefPoints_Of_Tree(stmt);
}

void removeParentKeepNode(ILNode* node)
{
    ILNode* p = node ? IL_ParentThroughLinks(node) : nullptr;
    if (!p)
        return;
    IL_DetachNode(node);
    IL_DetachNode(p);
    IL_WalkTreePostOrder(p, IL_FreeNode);
}

void replaceTreeAndFree(ILNode* old_tree, ILNode* new_tree)
{
    if (IL_Parent(new_tree))
        IL_DetachNode(new_tree);
    IL_SwapNodes(old_tree, new_tree);
    IL_DetachNode(old_tree);
    IL_FreeTree(old_tree);
    Register_RefPoints_Of_Tree(new_tree);
}

void deleteEmptyStmtHeads(BBlock* b)
{
    if (!b || !b->Stmt)
        return;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        if (!IL_Op(h, 1))
            BBlock_DeleteStmt(h, 1);
        if (!b->Stmt)
            return;
        h = next;
    }
}

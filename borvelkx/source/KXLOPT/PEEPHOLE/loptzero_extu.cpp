/*
 * Zero extensions removed by changing what makes or reads the value.
 *
 * Before allocation (ZeroExtendRemovalGRA): an extension that exists only
 * to pass a narrow argument, x := zext(y) or x := (unsigned narrow) y read
 * once as an argument register of a call in the block, goes, and y is
 * passed in that register: the callee of a narrow parameter extends it
 * itself (this compiler's functions do at their entry), so only arguments
 * whose register is narrower than a word are taken.  y must still hold at
 * the call what the extension read, and must live only from its definition
 * in the block to the call, with no other call and no other use of that
 * register between.
 *
 * Near the end, on the KXM models, which alone have zero-extending loads
 * (LOPT_ChangeEXTU): a sign-extending load whose every use is a zero
 * extension of one width becomes the zero-extending load of that width (of
 * the low byte or halfword, whose address depends on the byte order), and
 * the extensions become copies.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "KXLOPT/PEEPHOLE/loptzero_extu.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_GBR = 56;

void check_dummy(const Object* o)
{
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

/* The byte size of an integer type (0 for another type, a pointer too) and
 * its signedness, from the node's ATTR code. */
int32_t byte_size(const ILNode* n)
{
    switch (lilGetNodeAttr(n)) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1: return 1;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: return 2;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4: return 4;
    case ATTR_SIGNED_INT_8: return 8;
    default: return 0;
    }
}
bool is_int(const ILNode* n) { return byte_size(n) != 0; }
bool is_signed(const ILNode* n)
{
    const int32_t a = lilGetNodeAttr(n);
    return a == ATTR_SIGNED_INT_1 || a == ATTR_SIGNED_INT_2 || a == ATTR_SIGNED_INT_4 || a == ATTR_SIGNED_INT_8;
}

/* Some reference leaf of the tree requires the register. */
bool names_register(const ILNode* n, int32_t reg)
{
    if (!n)
        return false;
    if (IL_IsLilRefLeaf(n))
        return getRegNoOfLilLeaf(n) == reg;
    return IL_AnyChild(n, [&](const ILNode* c) { return names_register(c, reg); });
}

/* The statements strictly between the two statement heads, but the one
 * statement skip, hold no call and no leaf of the register. */
bool quiet_between(const ILNode* from_head, const ILNode* to_head, const ILNode* skip, int32_t reg)
{
    for (const ILNode* h = IL_NextElement(from_head); h; h = IL_NextElement(h)) {
        if (h == to_head)
            return true;
        const ILNode* s = IL_Op(h, 1);
        if (s && s != skip && (treeHasMachineCall(s) || names_register(s, reg)))
            return false;
    }
    return false;
}

bool plain_displacement(const ILNode* d, int32_t* v)
{
    if (!d)
        return false;
    if (IL_Kind(d) == IL_IMMEDIATE) {
        if (Lil_GetField(d, LF_KindOfImmediate) || Lil_GetField(d, LF_NeedRevise) ||
            Lil_GetField(d, LF_ImmediateIsOffsetFromSP))
            return false;
    } else if (IL_Kind(d) == IL_LIL_CONST) {
        if (Lil_GetField(d, LF_LilConstIsOffsetFromSP) || Lil_GetField(d, LF_LilConstIsOffsetFromGBR))
            return false;
    } else {
        return false;
    }
    return isIntConstOrImmediate(d, v) != 0;
}

} // namespace

int32_t deleteSignExtendBeforeGRA(ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtendBeforeGRA: assign is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return 0;
    ILNode* e = IL_Op(s, 2);
    if (!e)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtendBeforeGRA: extend is null.");
    if (IL_Kind(e) != IL_INT_COPY && IL_Kind(e) != IL_BITFIELD_GET)
        return 0;
    ILNode* y = IL_Op(e, 1);
    ILNode* x = IL_Op(s, 1);
    if (!x)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtendBeforeGRA: dest_node is null.");
    if (!y)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtendBeforeGRA: src_node is null.");
    if (!IL_IsLilRefLeaf(x) || !IL_IsLilRefLeaf(y) || !is_int(x) || !is_int(y) || byte_size(y) < byte_size(x))
        return 0;
    int32_t width = 0;
    if (IL_Kind(e) == IL_INT_COPY) {
        if (!is_signed(y) || is_signed(x))
            return 0;
        width = byte_size(x) * 8;
    } else {
        const int32_t pos = Lil_GetField(e, LF_BitfieldGetBitPosition);
        const int32_t len = Lil_GetField(e, LF_BitfieldGetBitLength);
        if (Lil_GetField(e, LF_BitfieldGetLeftAligned) || !((pos == 16 && len == 16) || (pos == 24 && len == 8)))
            return 0;
        width = len;
    }
    if (!isRefPoint(x) || RP_Is(RP(x), RF_HasDependenceToOutside) || !isRefPoint(y) ||
        RP_Kind(RP(y)) != REF_USE)
        return 0;
    refreshObject(RP(x)->Object);
    ILNode* u = getUniqUseRefPoint(x);
    if (!u || !isRefPoint(u) || RP_Type(RP(u)) != TRUE_REF || getUniqDefineRefPoint(u) != x)
        return 0;
    ILNode* arg = IL_ParentThroughLinks(u);
    if (!arg || IL_Kind(arg) != IL_ARG_REG || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(x))
        return 0;
    /* the callee extends a narrow parameter itself; a word is taken whole */
    int32_t arg_bytes = 0;
    switch (IL_Word32(arg, LIL_WORD_ARG_REG_ATTR)) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1: arg_bytes = 1; break;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: arg_bytes = 2; break;
    default: break;
    }
    if (arg_bytes < 1 || arg_bytes >= 4 || arg_bytes * 8 > width)
        return 0;
    const int32_t reg = getRegNoOfLilLeaf(u);
    if (reg == 0 || getRegNoOfLilLeaf(y) != 0 || IL_Kind(y) != IL_LIL_OPT_TEMP)
        return 0;
    /* y holds at the call what the extension read: it is not written
     * between them; and it lives only from its own definition in the block,
     * read by the extension alone, with no call and no other leaf of the
     * argument register from there up to the call */
    if (checkDefineUseExist(y, x, u, 1) || checkDefineUseExist(x, x, u, 1))
        return 0;
    ILNode* d = getUniqDefineRefPointInBB(y);
    if (!d || getUniqUseRefPoint(d) != y)
        return 0;
    if (!quiet_between(IL_GetStmtHead(d), IL_GetStmtHead(u), s, reg))
        return 0;
    setRequiredRegNo(y, reg, 1);
    setRequiredRegNo(d, reg, 1);
    IL_DetachNode(y);
    IL_MoveOperandsAndReplace(u, y);
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
    Register_RefPoints_Of_Tree(arg);
    registerTreeToReanalyze(arg);
    return 1;
}

void ZeroExtendRemovalGRA(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListLast(b->Stmt); h;) {
            ILNode* prev = IL_PrevElement(h);
            if (ILNode* s = IL_Op(h, 1))
                deleteSignExtendBeforeGRA(s);
            h = prev;
        }
    }
}

int32_t zx_getExtendLengthOfUse(ILNode* u, int32_t* width)
{
    const ILNode* p = IL_ParentThroughLinks(u);
    if (!p || IL_Kind(p) != IL_BITFIELD_GET)
        return 0;
    /* another field picks bits from the middle of the value: no use of
     * this kind */
    const int32_t pos = Lil_GetField(p, LF_BitfieldGetBitPosition);
    const int32_t len = Lil_GetField(p, LF_BitfieldGetBitLength);
    if (Lil_GetField(p, LF_BitfieldGetLeftAligned) || !((pos == 16 && len == 16) || (pos == 24 && len == 8)))
        return 0;
    int32_t compare = 0;
    const int32_t n = demandedPrecision(p, nullptr, 0, &compare);
    if (n != 8 && n != 16)
        return 0;
    *width = n;
    return 1;
}

int32_t zx_checkUniqUseRefPointforEXTU(ILNode* x, int32_t* width)
{
    if (!x)
        fail(__LINE__, LOPT_EXCUSE "zx_checkUniqUseRefPointforEXTU : def_point is null.");
    if (RP_Kind(RP(x)) != REF_DEFINE)
        fail(__LINE__, LOPT_EXCUSE "zx_checkUniqUseRefPointforEXTU : def_point is not define.");
    Object* o = RP(x)->Object;
    if (!o)
        fail(__LINE__, LOPT_EXCUSE "zx_checkUniqUseRefPointforEXTU: object is null.");
    if (o->AnalysisLevel != FULL_DEPENDENCE || RP_Is(RP(x), RF_HasDependenceToOutside) ||
        RP_Is(RP(x), RF_PartOfDependenceIsOmitted) || LoptHasHiddenReferences(x))
        return 0;
    refreshObject(o);
    check_dummy(o);
    int32_t n = 0;
    bool any = false;
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = d->OppositeSide;
        if (!(d->DependFlagWord & DF_IsCertain) || !u || !IL_IsLilRefLeaf(u) || !RP(u))
            return 0;
        const int32_t type = RP_Type(RP(u));
        if (type == ALIAS_REF || type == DUMMY_REF || !isRefPoint(u) || RP_Kind(RP(u)) != REF_USE)
            return 0;
        int32_t w = 0;
        if (!zx_getExtendLengthOfUse(u, &w) || (any && w != n))
            return 0;
        /* the copy that replaces the extension must read only this load */
        ILNode* reaching = nullptr;
        if (!Get_Flow_Dep_Chain(u, &reaching) || reaching != x)
            return 0;
        n = w;
        any = true;
    }
    if (!any)
        return 0;
    *width = n;
    return 1;
}

int32_t zx_deleteZeroExtend_AndChangeExtu(ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "zx_deleteZeroExtend_AndChangeExtu: assign is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return 0;
    ILNode* l = IL_Op(s, 2);
    if (!l)
        fail(__LINE__, LOPT_EXCUSE "zx_deleteZeroExtend_AndChangeExtu: load is null.");
    if (IL_Kind(l) != IL_LOAD || !Lil_GetField(l, LF_IsSignExtended) || Lil_GetField(l, LF_LoadIsUnaligned) ||
        Lil_GetField(l, LF_LoadIsRegSaveRestoreCode) || Lil_GetField(l, LF_LoadIsBankReg))
        return 0;
    ILNode* base = IL_Op(l, 1);
    if (!base || getRegNoOfLilLeaf(base) == REG_GBR)
        return 0;
    ILNode* disp = IL_Op(l, 2);
    int32_t D = 0;
    if (!plain_displacement(disp, &D))
        return 0;
    const int32_t size = Lil_GetField(l, LF_LoadByteSize);
    ILNode* x = IL_Op(s, 1);
    int32_t n = 0;
    if (!x || !IL_IsLilRefLeaf(x) || !isRefPoint(x) || !zx_checkUniqUseRefPointforEXTU(x, &n))
        return 0;
    /* the low byte or halfword of a wider value lies at its end in
     * big-endian memory and at its start in little-endian */
    const bool big = lilTargetIsBigEndian();
    const ILNode* m = IL_Op(l, 3);
    int32_t new_disp = D, new_size = size, attr = 0;
    if (n == 8) {
        if (size == 2 || size == 4) {
            new_disp = D + (big ? size - 1 : 0);
            if (new_disp > 4095 || !m || !IL_IsLilRefLeaf(m) || !isRefPoint(m))
                return 0;
        } else if (size != 1) {
            return 0;
        }
        new_size = 1;
        attr = ATTR_UNSIGNED_INT_1;
    } else {
        if (size == 4) {
            new_disp = D + (big ? 2 : 0);
            if (new_disp > 8190 || !m || !IL_IsLilRefLeaf(m) || !isRefPoint(m))
                return 0;
        } else if (size != 2) {
            return 0;
        }
        new_size = 2;
        attr = ATTR_UNSIGNED_INT_2;
    }
    if (new_disp != D) {
        ILNode* k = IL_Kind(disp) == IL_IMMEDIATE ? makeIntImmediate(new_disp)
                                                  : lilMakeLilConst((uint32_t)new_disp, 0, ATTR_SIGNED_INT_4);
        IL_DetachNode(disp);
        IL_FreeTree(disp);
        IL_SetOp(l, 2, k);
        IL_SetParent(k, l);
    }
    lilSetNodeAttr(l, attr);
    Lil_SetField(l, LF_LoadByteSize, new_size);
    Lil_SetField(l, LF_IsSignExtended, 0);
    /* the KXM models' zero-extending loads take a 12-bit displacement */
    if (MD_CpuIsKxm()) Lil_SetField(l, LF_LoadIsDisp12, 1);
    check_dummy(RP(x)->Object);
    std::vector<ILNode*> uses;
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            uses.push_back(d->OppositeSide);
    for (ILNode* u : uses) {
        ILNode* ext = IL_ParentThroughLinks(u);
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        const TypePair t = IL_GetNodeType(ext);
        IL_SetNodeType(copy, t.Attribute, t.TypeCode);
        IL_MoveOperandsAndReplace(ext, copy);
        Register_RefPoints_Of_Tree(copy);
    }
    registerTreeToReanalyze(s);
    return 1;
}

void LOPT_ChangeEXTU(void)
{
    /* the zero-extending loads are instructions of the KXM models alone */
    if (!MD_CpuIsKxm()) return;
    LoptScanRegLeaves();
    LoptForEachStmt(zx_deleteZeroExtend_AndChangeExtu);
}
